// The thumbnail as a PNG file: 8-bit RGBA with straight alpha, as the engine's pixels are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Encodes w x h pixels of bytes B, G, R, A (rows without padding) into out; false when libpng refuses.
bool NEncodeThumbnailPNG(const uint8_t* bgra, int w, int h, std::vector<uint8_t>& out);

// Writes bytes into the file at path itself (made if missing), in one go and synced: a thumbnail factory
// may create the output, keep its descriptor and read the picture back through it, so the picture must
// land in that same file, never in a new one renamed over it. False on any failure, with the file cut
// back to nothing so that no half picture passes for a thumbnail.
bool NWriteFileInPlace(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace kv
