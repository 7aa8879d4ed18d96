// Tile-group data comes from page-store files of unknown origin: any bytes must decode into a tile image
// without a crash, a hang, a write outside the image or an allocation beyond what the data justifies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <zstd.h>

#include "formats/pagedoc/tile_group.h"

namespace {

void Put(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char(v >> (8 * i)));
}

// Three valid entries of 8-bit tiles of a 2 x 2-tile image, so that edits reach past the headers.
const std::string& SeedGroup()
{
    static const std::string bytes = [] {
        std::string out;
        Put(out, 3);
        std::vector<uint8_t> raw(128 * 128);
        std::vector<uint8_t> frame(ZSTD_compressBound(raw.size()));
        for (uint32_t t = 0; t < 3; ++t) {
            for (size_t i = 0; i < raw.size(); ++i)
                raw[i] = uint8_t(i * (t + 3) / 7);
            const size_t n = ZSTD_compress(frame.data(), frame.size(), raw.data(), raw.size(), 1);
            Put(out, t % 2);
            Put(out, t / 2);
            Put(out, 3);
            Put(out, uint32_t(n));
            out.append(reinterpret_cast<const char*>(frame.data()), n);
            while (out.size() % 4 != 0)
                out.push_back('\0');
        }
        return out;
    }();
    return bytes;
}

template <class TI> void Decode(int cols, int rows, const std::string& data)
{
    TI image;
    if (!image.Resize(cols * 128 - 3, rows * 128 - 1)) return;
    pxvpack::ZstdDecoder decoder;
    int tenths = 0;
    vesk::Future<bool> f =
        vesk::DecodeTileGroup(vesk::CImageTileX(&image), reinterpret_cast<const uint8_t*>(data.data()),
                              int64_t(data.size()), decoder, [&tenths](int n) { tenths += n; });
    vesk::FutureBlocker::Wait(f);
    if (tenths != 10) __builtin_trap();
}

} // namespace

// Byte 0: depth (mod 5) and, when odd after the shift, whether the rest edits the seed group instead of
// being the data; byte 1: the grid, 1 to 4 tiles each way.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const int kind = data[0] % 5;
    const bool edit = (data[0] / 5) & 1;
    const int cols = 1 + data[1] % 4, rows = 1 + data[1] / 4 % 4;
    std::string group;
    if (!edit) {
        group.assign(reinterpret_cast<const char*>(data + 2), size - 2);
    } else {
        group = SeedGroup();
        for (size_t i = 2; i + 2 < size && !group.empty(); i += 3) {
            const size_t at = (size_t(data[i]) << 8 | data[i + 1]) % (group.size() + 1);
            if (at == group.size())
                group.resize(group.size() - std::min<size_t>(group.size(), data[i + 2]));
            else
                group[at] = char(group[at] ^ data[i + 2]);
        }
    }
    switch (kind) {
    case 0:
        Decode<vesk::CImageTile1>(cols, rows, group);
        break;
    case 1:
        Decode<vesk::CImageTile8>(cols, rows, group);
        break;
    case 2:
        Decode<vesk::CImageTile16>(cols, rows, group);
        break;
    case 3:
        Decode<vesk::CImageTile32>(cols, rows, group);
        break;
    default:
        Decode<vesk::CImageTile64>(cols, rows, group);
        break;
    }
    return 0;
}
