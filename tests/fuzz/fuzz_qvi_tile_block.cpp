// Pixel entries of native documents come from files of unknown origin: any payload must decode as a tile
// block or a row layout without a crash, a hang, a write outside the image or an allocation beyond what
// the payload justifies.
#include "formats/native/qvi_file.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class TImage> void Decode(int w, int h, bool rows, const uint8_t* data, size_t size)
{
    TImage image;
    if (!image.Resize(w, h)) return;
    std::string error;
    if (rows) {
        if constexpr (TImage::kDepth != 16)
            vesk::CDovidFileQVI::OpenRowBlock(image, data, int64_t(size), &error);
    } else {
        vesk::CDovidFileQVI::OpenTileBlock(image, data, int64_t(size), &error);
    }
    // Whatever was decoded must read back whole.
    if constexpr (TImage::kDepth != 16) {
        vesk::CBitBuffer out(0x10000, true);
        vesk::CDovidFileQVI::SaveRowBlock(image, out);
    }
}

} // namespace

// Byte 0 picks the depth (bits 0-2) and the layout (bit 3); bytes 1 and 2 the image size; the rest is the
// payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const int depth = data[0] & 7;
    const bool rows = (data[0] & 8) != 0;
    const int w = 1 + data[1] * 4;
    const int h = 1 + data[2] * 4;
    const uint8_t* payload = data + 3;
    const size_t length = size - 3;
    switch (depth % 5) {
    case 0:
        Decode<vesk::CImageTile64>(w, h, rows, payload, length);
        break;
    case 1:
        Decode<vesk::CImageTile32>(w, h, rows, payload, length);
        break;
    case 2:
        Decode<vesk::CImageTile16>(w, h, rows, payload, length);
        break;
    case 3:
        Decode<vesk::CImageTile8>(w, h, rows, payload, length);
        break;
    default:
        Decode<vesk::CImageTile1>(w, h, rows, payload, length);
        break;
    }
    return 0;
}
