// A colour laid along a row of 8-bit coverages: the destination-alpha setter of each pixel at its coverage
// scaled by the opacity, the whole row in one call rather than one call per pixel, with a vector road beside
// the plain one.
#pragma once

#include "vesk/core/pixel.h"

#include <cstdint>

namespace vesk {

// PixelSetDA(row + i, &colour, cover[i] x opacity / 255 (floor)) for each i below count whose coverage is
// not 0; pixels of coverage 0 are left as they are. opacity is at most 65535. room, when it is more than
// count, is how many pixels from row on the call may read and store back unchanged (the rest of a tile's
// row that no other thread touches meanwhile), which lets a short run's last pixels go through the vector
// road in place.
void NSetDACoverRow64(TBpp64* row, const TBpp64& colour, const uint8_t* cover, int count, uint32_t opacity,
                      int room = 0);

} // namespace vesk
