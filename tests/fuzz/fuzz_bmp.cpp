// Bitmap files arrive as brush tips and textures from anywhere: any bytes must be refused or read without
// a crash, a hang or an allocation the input cannot justify.
#include "formats/codec/bitmap_file.h"

#include <cstddef>
#include <cstdint>

#include "vesk/image/image32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CImage32 image;
    const bool ok = vesk::DecodeBitmapDIB(&image, data, size);
    // Every row read lies inside the input: at least one bit per pixel, rows padded to 4 bytes.
    if (ok && (int64_t(image.Width()) + 31) / 32 * 4 * image.Height() > int64_t(size)) __builtin_trap();
    return 0;
}
