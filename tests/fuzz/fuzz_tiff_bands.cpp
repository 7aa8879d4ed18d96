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
    // The same bytes for a road that takes the lines as they are read (the Reference dock's): every line of
    // the picture exactly once, in the order the reader gives, each as long as the picture's side.
    vesk::CImageTile32 unused;
    vesk::COpenBudget lineBudget(uint64_t(64) << 20);
    vesk::CImageBands lines(unused, lineBudget, nullptr);
    int width = 0, height = 0, given = 0;
    vesk::TBandOrder order = vesk::TBandOrder::kTopDown;
    uint32_t seen = 0;
    vesk::TBandRows to;
    to.begin = [&](int w, int h, vesk::TBandOrder o) {
        width = w;
        height = h;
        order = o;
        return true;
    };
    to.row = [&](const vesk::TBpp32* line, size_t step) {
        const int length = vesk::NBandColumns(order) ? height : width;
        seen ^= line[0].Word() ^ line[size_t(length - 1) * step].Word();
        ++given;
    };
    lines.SendRows(&to);
    vesk::TPictureInfo lineInfo;
    const vesk::TPictureRead lineRead = vesk::NReadTiffBands(data, size, lines, &lineInfo);
    if (lineRead == vesk::TPictureRead::kWhole || lineRead == vesk::TPictureRead::kCut) {
        lines.FinishRows();
        if (given != (vesk::NBandColumns(order) ? width : height)) __builtin_trap();
    } else if (lineRead != vesk::TPictureRead::kStopped && given != 0) {
        __builtin_trap();
    }
    // Read, so that each line's first and last pixel are touched.
    static volatile uint32_t sink;
    sink = seen;
    return 0;
}
