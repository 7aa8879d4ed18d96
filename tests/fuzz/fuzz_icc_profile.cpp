// Embedded ICC profiles arrive inside PNG and JPEG files from anywhere: any bytes must be scanned without
// a crash, a hang or an allocation the input cannot justify. The first byte picks the scanner, so one
// corpus serves both.
#include "engine/base/icc_profile.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    vesk::CIccMemoryInput in(data + 1, size - 1);
    std::vector<uint8_t> profile;
    if (data[0] & 1) {
        const vesk::TPngIcc found = vesk::NFindPngIcc(in, profile);
        if (found != vesk::kPngIccProfile && !profile.empty()) __builtin_trap();
    } else if (vesk::NFindJpegIcc(in, profile) && profile.size() > size) {
        // Gathered profile data is copied out of the input, never made up.
        __builtin_trap();
    }
    if (profile.size() > vesk::kIccProfileMax) __builtin_trap();
    return 0;
}
