// TIFF files arrive as brush tips, textures and patterns from anywhere: any bytes must be refused or read
// without a crash, a hang or an allocation the input cannot justify (every row must lie inside it).
#include "engine/base/tiff_reader.h"

#include <cstddef>
#include <cstdint>

#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vesk::CImage32 colour;
    vesk::CImage8 grey;
    vesk::CImage1 bits;
    int dpi = 0, depth = 0;
    const bool ok = vesk::OpenTIFFMemory(&colour, &grey, &bits, &dpi, &depth, data, size);
    // A successful read of pixels never holds more of them than the input had bytes for.
    if (ok && depth == 24 && int64_t(colour.Width()) * colour.Height() * 3 > int64_t(size)) __builtin_trap();
    return 0;
}
