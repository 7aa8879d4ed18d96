// TIFF files are pictures the user opens, from anywhere: the band reader must refuse or read any bytes
// without a crash, a hang or memory the input cannot justify, and stay inside the size it declares.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/picture_read.h"
#include "vesk/image/image32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CImageTile32 tiles;
    // A budget of its own keeps the fuzzer's memory to what a file of this size can fill.
    vesk::COpenBudget budget(uint64_t(64) << 20);
    vesk::CImageBands bands(tiles, budget, nullptr);
    vesk::TPictureInfo info;
    const vesk::TPictureRead read = vesk::NReadTiffBands(data, size, bands, &info);
    const bool made = read == vesk::TPictureRead::kWhole || read == vesk::TPictureRead::kCut;
    if (made && (tiles.width != info.width || tiles.height != info.height)) __builtin_trap();
    // The rows are the stored picture's: its columns when it is stored turned a quarter.
    if (made && (info.rowsRead < 0 || info.rowsRead > std::max(info.width, info.height))) __builtin_trap();
    if (read == vesk::TPictureRead::kWhole && info.rowsRead != info.height && info.rowsRead != info.width)
        __builtin_trap();
    // A refused file keeps no tile.
    if (read == vesk::TPictureRead::kBad || read == vesk::TPictureRead::kOtherForm)
        for (int i = 0; i < tiles.tileCount; ++i)
            if (tiles.tiles[i]) __builtin_trap();
    return 0;
}
