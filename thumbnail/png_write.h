// The thumbnail as a PNG file: 8-bit RGBA with straight alpha, as the engine's pixels are.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// Encodes w x h pixels of bytes B, G, R, A (rows without padding) into out; false when libpng refuses.
bool NEncodeThumbnailPNG(const uint8_t* bgra, int w, int h, std::vector<uint8_t>& out);

// Writes bytes to a new file in path's folder and renames it over path, so a reader sees the old file or
// the whole new one. False, with the temporary file removed and path untouched, on any failure.
bool NWriteFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

} // namespace kv
