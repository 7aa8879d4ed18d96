// The 16.16 source positions and steps of the rotating and zooming resamplers, held in 64 bits.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vesk {

// Bounds of the 16.16 values. With |X|, |Y| below 2^31 a position stays below 2^63: positions far beyond
// any image are clamped to 2^42 pixels, steps to 16384 source pixels per destination pixel.
constexpr double kFixedStepLimit = 1073741824.0;        // 2^30
constexpr double kFixedPosLimit = 288230376151711744.0; // 2^58

// 65536 * v truncated toward zero and clamped to the limit; NaN gives 0.
inline int64_t Fixed16(double v, double limit)
{
    double f = v * 65536.0;
    if (!(f == f)) return 0;
    f = std::clamp(f, -limit, limit);
    return int64_t(f);
}

} // namespace vesk
