// The scalar functions of the kernel language as the CPU executor computes them, with the exact results
// it promises where C++ itself leaves them undefined: integer division and remainder by zero give 0,
// INT_MIN / -1 gives INT_MIN, shift counts are taken modulo 32, signed arithmetic wraps, and a float that
// becomes an integer saturates (NaN gives 0). Header-only, so that any translation unit that reproduces a
// kernel computes the same numbers.
#pragma once

#include <cmath>
#include <cstdint>

namespace kfl_msl {

inline int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
inline int32_t WrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}
inline int32_t WrapMul(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}
// Unsigned words wrap of themselves; these let one loop serve both kinds of integer.
inline uint32_t WrapAdd(uint32_t a, uint32_t b)
{
    return a + b;
}
inline uint32_t WrapSub(uint32_t a, uint32_t b)
{
    return a - b;
}
inline uint32_t WrapMul(uint32_t a, uint32_t b)
{
    return a * b;
}
inline int32_t Div(int32_t a, int32_t b)
{
    if (b == 0) return 0;
    if (b == -1) return int32_t(0u - uint32_t(a));
    return a / b;
}
inline int32_t Mod(int32_t a, int32_t b)
{
    if (b == 0 || b == -1) return 0;
    return a % b;
}
inline uint32_t Div(uint32_t a, uint32_t b)
{
    return b == 0 ? 0 : a / b;
}
inline uint32_t Mod(uint32_t a, uint32_t b)
{
    return b == 0 ? 0 : a % b;
}
inline int32_t Shl(int32_t a, uint32_t count)
{
    return int32_t(uint32_t(a) << (count & 31));
}
inline int32_t Shr(int32_t a, uint32_t count)
{
    return a >> (count & 31);
}
inline uint32_t Shl(uint32_t a, uint32_t count)
{
    return a << (count & 31);
}
inline uint32_t Shr(uint32_t a, uint32_t count)
{
    return a >> (count & 31);
}

// Float to integer, saturating; NaN gives 0.
inline int32_t FloatToInt(float v)
{
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}
inline uint32_t FloatToUInt(float v)
{
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 4294967296.0f) return UINT32_MAX;
    return uint32_t(v);
}
// Into a narrow integer type: the value saturated into [lo, hi].
inline int32_t FloatToRange(float v, int32_t lo, int32_t hi)
{
    if (std::isnan(v)) return 0;
    if (v <= float(lo)) return lo;
    if (v >= float(hi)) return hi;
    return int32_t(v);
}

inline int32_t abs(int32_t v)
{
    return v < 0 ? int32_t(0u - uint32_t(v)) : v;
}
inline float abs(float v)
{
    return std::fabs(v);
}
inline int32_t min(int32_t a, int32_t b)
{
    return b < a ? b : a;
}
inline uint32_t min(uint32_t a, uint32_t b)
{
    return b < a ? b : a;
}
inline float min(float a, float b)
{
    return std::fmin(a, b);
}
inline int32_t max(int32_t a, int32_t b)
{
    return a < b ? b : a;
}
inline uint32_t max(uint32_t a, uint32_t b)
{
    return a < b ? b : a;
}
inline float max(float a, float b)
{
    return std::fmax(a, b);
}
inline int32_t clamp(int32_t x, int32_t lo, int32_t hi)
{
    return min(max(x, lo), hi);
}
inline uint32_t clamp(uint32_t x, uint32_t lo, uint32_t hi)
{
    return min(max(x, lo), hi);
}
inline float clamp(float x, float lo, float hi)
{
    return std::fmin(std::fmax(x, lo), hi);
}
inline float saturate(float x)
{
    return clamp(x, 0.0f, 1.0f);
}
inline float mix(float x, float y, float a)
{
    return x + (y - x) * a;
}
inline float step(float edge, float x)
{
    return x < edge ? 0.0f : 1.0f;
}
inline float smoothstep(float e0, float e1, float x)
{
    const float t = clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
inline float sign(float x)
{
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}
inline float fract(float x)
{
    return std::fmin(x - std::floor(x), 0x1.fffffep-1f);
}
inline float fmod(float a, float b)
{
    return std::fmod(a, b);
}
inline float ceil(float x)
{
    return std::ceil(x);
}
inline float floor(float x)
{
    return std::floor(x);
}
inline float round(float x)
{
    return std::round(x);
}
inline float trunc(float x)
{
    return std::trunc(x);
}
inline float sqrt(float x)
{
    return std::sqrt(x);
}
inline float exp(float x)
{
    return std::exp(x);
}
inline float exp2(float x)
{
    return std::exp2(x);
}
inline float log(float x)
{
    return std::log(x);
}
inline float log2(float x)
{
    return std::log2(x);
}
inline float sin(float x)
{
    return std::sin(x);
}
inline float cos(float x)
{
    return std::cos(x);
}
inline float tan(float x)
{
    return std::tan(x);
}
inline float pow(float a, float b)
{
    return std::pow(a, b);
}
inline float atan2(float y, float x)
{
    return std::atan2(y, x);
}
inline bool isinf(float x)
{
    return std::isinf(x);
}
inline bool isnan(float x)
{
    return std::isnan(x);
}

// One step of the per-pixel random generator and its value in [0, 1]: the division by the integer
// 4294967295 happens in float, where that divisor is 2^32.
inline uint32_t RandomNext(uint32_t x)
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
inline float RandomToFloat(uint32_t x)
{
    return float(x) / 4294967296.0f;
}

} // namespace kfl_msl
