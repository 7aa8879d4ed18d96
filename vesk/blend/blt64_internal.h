// Helpers shared by the kernel units of 64-bit sources (blt64_colour.cpp, blt64_single.cpp).
#pragma once

#include "vesk/blend/blt_info.h"

#include <cstdint>

namespace vesk::blt64_internal {

constexpr uint32_t kFull16 = 65535;

// The 16-bit coverage of source alpha e at row pixel i onto destinations with an 8-bit opacity: the alpha
// through the mask step and the opacity in the order maskFirst says, on the 16-bit scale.
template <class D> inline uint32_t Coverage8(const CBltInfo<D>* info, int i, uint32_t e, uint32_t op)
{
    if (info->maskFirst) e = NBltMask16(info, i, e);
    if (op != 255) e = div255(e * op);
    if (!info->maskFirst) e = NBltMask16(info, i, e);
    return e;
}

// d less k, floored at 0.
inline uint8_t SubClamp(uint32_t d, uint32_t k)
{
    return uint8_t(k >= d ? 0 : d - k);
}

} // namespace vesk::blt64_internal
