// Bitmap files arrive as brush tips and textures from anywhere, and as pictures the user opens: any bytes
// must be refused or read without a crash, a hang or an allocation the input cannot justify.
#include "engine/base/image_bands.h"
#include "engine/base/open_memory.h"
#include "formats/codec/bitmap_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"
#include "vesk/image/image32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CImage32 image;
    const bool ok = vesk::DecodeBitmapDIB(&image, data, size);
    // Every row read lies inside the input: at least one bit per pixel, rows padded to 4 bytes.
    if (ok && (int64_t(image.Width()) + 31) / 32 * 4 * image.Height() > int64_t(size)) __builtin_trap();

    // The picture-open road's band reader, run-length data included: the size it takes is the size declared,
    // and its time follows the bytes.
    vesk::CImageTile32 tiles;
    vesk::COpenBudget budget(uint64_t(64) << 20);
    vesk::CImageBands bands(tiles, budget, nullptr);
    vesk::TBitmapBandsInfo info;
    const vesk::TBitmapBands read = vesk::DecodeBitmapBands(data, size, bands, &info);
    if (read == vesk::TBitmapBands::kCut && (info.rowsLost <= 0 || info.rowsLost > tiles.height))
        __builtin_trap();
    // What the brush reader takes whole, the band reader takes whole too, or leaves to the toolkit.
    if (ok && read != vesk::TBitmapBands::kWhole && read != vesk::TBitmapBands::kOtherForm &&
        read != vesk::TBitmapBands::kStopped)
        __builtin_trap();

    // The open roads' check of the header against the file's length: a file the engine's reader takes whole
    // is never called cut short.
    static const std::string path = vesk::fuzz::ScratchPath("fuzz_bmp", "in.bmp");
    if (!vesk::fuzz::WriteScratch(path, data, size)) return 0;
    if (vesk::BitmapPixelsCutShort(vesk::utf8_to_nstring(path)) && ok) __builtin_trap();
    return 0;
}
