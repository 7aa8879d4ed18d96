// Conversions of doubles to 32-bit integers that never overflow: coordinates from pointers, files and
// transforms can be huge or NaN, and a plain cast of those is undefined.
#pragma once

#include <cmath>
#include <cstdint>

namespace vesk {

// Truncation toward zero, clamped to the int32 range; NaN gives 0.
inline int32_t NTruncInt32(double v)
{
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// Rounding toward minus infinity, clamped likewise.
inline int32_t NFloorInt32(double v)
{
    return NTruncInt32(std::floor(v));
}

} // namespace vesk
