// JPEG files are pictures the user opens, from anywhere: the band reader must refuse or read any bytes
// without a crash, a hang or memory the input cannot justify, and stay inside the size it declares. What its
// header alone says the reader holds beside the bands is what the reader held, where it held any.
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
    const vesk::TPictureRead read = vesk::NReadJpegBands(data, size, bands, &info);
    const bool made = read == vesk::TPictureRead::kWhole || read == vesk::TPictureRead::kCut ||
                      read == vesk::TPictureRead::kScans;
    if (made && (tiles.width != info.width || tiles.height != info.height)) __builtin_trap();
    if (made && (info.rowsRead < 0 || info.rowsRead > info.height)) __builtin_trap();
    if (read == vesk::TPictureRead::kWhole && info.rowsRead != info.height) __builtin_trap();
    const uint64_t held = vesk::NJpegHeldOnHeader(data, size);
    if (bands.HeldBesidePeak() > 0 && bands.HeldBesidePeak() != held) __builtin_trap();
    // A refused file keeps no tile.
    if (read == vesk::TPictureRead::kBad)
        for (int i = 0; i < tiles.tileCount; ++i)
            if (tiles.tiles[i]) __builtin_trap();
    return 0;
}
