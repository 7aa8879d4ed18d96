// The structure checks of JPEG and GIF pictures the user opens walk bytes from anywhere: they must answer
// for any input without reading past it or looping.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/codec/image_damage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's length, so a read past its end is seen.
    const std::vector<uint8_t> bytes(data, data + size);
    const bool jpeg = vesk::NJpegEndsEarly(bytes.data(), bytes.size());
    const bool gif = vesk::NGifFirstFrameCut(bytes.data(), bytes.size());
    // One file is never both.
    if (jpeg && gif) __builtin_trap();
    return 0;
}
