// PNG images of filter packages decoded into the engine's tiled 32-bit images.
#pragma once

#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <vector>

namespace kfl_pal {

// The most decoded pixel bytes (at four bytes a pixel) an image may claim in its header.
constexpr uint64_t kMaxDecodedPngBytes = uint64_t(256) << 20;

// Decodes PNG bytes of any colour type and depth into non-premultiplied 32-bit pixels (B, G, R, A) and
// makes the image a tiled copy of them at the decoded size. False, the image unchanged, for bytes that do
// not decode, and for a header that claims more than kMaxDecodedPngBytes, refused before decoding.
bool DecodePng32(const std::vector<uint8_t>& bytes, vesk::CImageTile<vesk::CImage32, 128>& image);

} // namespace kfl_pal
