// Small numeric helpers shared by the overlay painter's sources.
#pragma once

#include <cmath>
#include <cstdint>

namespace vesk {

// Truncation toward zero, clamped to the int range; NaN gives 0.
inline int32_t NAuxTrunc(double v)
{
    if (!(v == v)) return 0;
    if (v <= -2147483648.0) return INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// Rounding toward minus infinity, clamped likewise.
inline int32_t NAuxFloor(double v)
{
    return NAuxTrunc(std::floor(v));
}

} // namespace vesk
