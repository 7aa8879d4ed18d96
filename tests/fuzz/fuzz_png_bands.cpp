// PNG files are pictures the user opens, from anywhere: the row reader must refuse or read any bytes without
// a crash, a hang or memory the input cannot justify, and stay inside the size it declares.
#include <cstddef>
#include <cstdint>

#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/png_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CImageTile32 tiles;
    // A budget of its own keeps the fuzzer's memory to what a file of this size can fill.
    vesk::COpenBudget budget(uint64_t(64) << 20);
    vesk::CImageBands bands(tiles, budget, nullptr);
    vesk::TPngBandsInfo info;
    const vesk::TPngBands read = vesk::NReadPngBands(data, size, bands, &info);
    if (read == vesk::TPngBands::kWhole && info.rowsRead != info.height) __builtin_trap();
    if (read == vesk::TPngBands::kCut && (info.rowsRead <= 0 || info.rowsRead >= info.height))
        __builtin_trap();
    if ((read == vesk::TPngBands::kWhole || read == vesk::TPngBands::kCut) &&
        (tiles.width != info.width || tiles.height != info.height))
        __builtin_trap();
    return 0;
}
