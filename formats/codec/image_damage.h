// Checks of the structure of pictures the toolkit decodes, for what its reader passes over in silence: a
// JPEG cut short decodes with its lower part grey, a GIF cut inside its first picture with its lower part
// empty. Each walks the blocks without decoding a pixel and reads nothing past the bytes it is given.
#pragma once

#include <cstdint>

namespace vesk {

// A JPEG whose bytes end before its end-of-image marker (the entropy-coded data of every scan skipped by
// its markers). False for a whole file and for bytes that are no JPEG at all.
bool NJpegEndsEarly(const uint8_t* data, uint64_t size);

// A GIF whose bytes end before the data of its first picture is complete. False for a whole first picture
// (later ones cut or not) and for bytes that are no GIF at all.
bool NGifFirstFrameCut(const uint8_t* data, uint64_t size);

} // namespace vesk
