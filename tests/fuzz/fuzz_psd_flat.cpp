// PSD files arrive as brush tips, textures and pattern images: the flat readers, the thumbnail reader and
// the header probes must answer any bytes without a crash, a hang or an allocation the input cannot justify.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/codec/psd_open.h"
#include "formats/codec/psd_util.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vesk/core/string_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = vesk::fuzz::ScratchPath("fuzz_psd_flat", "in.psd");
    vesk::fuzz::WriteScratch(file, data, size);
    const vesk::nstring path = vesk::utf8_to_nstring(file);
    vesk::CImage32 colour;
    vesk::OpenPSD(path, &colour);
    vesk::CImage8 grey;
    vesk::CImage1 bits;
    vesk::OpenPSD(path, &grey, &bits);
    vesk::CImage32 thumb;
    int w = 0, h = 0;
    const bool got = vesk::OpenPSDThumb(path, &thumb, &w, &h, nullptr);
    // A thumbnail is at most 4096 on a side; without one, the checkerboard.
    if (got && (thumb.Width() > 4096 || thumb.Height() > 4096)) __builtin_trap();
    if (!got && (thumb.Width() != 128 || thumb.Height() != 128)) __builtin_trap();
    int b = 0;
    vesk::CPSDUtil::CheckPSDHeader(path, b);
    vesk::CPSDUtil::CheckPSDGray(path);
    return 0;
}
