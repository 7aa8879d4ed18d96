// Helpers of the AVX2 row loops of the 32-bit source kernels, shared by their two units. The loops are
// compiled for AVX2 function by function and chosen at run time, so the library still runs on any x86-64
// machine; elsewhere the plain loops do all the work. Every helper is exact: the vector loops give the same
// values as the plain ones, bit for bit.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_BLT32_AVX2 1
#else
#define VESK_BLT32_AVX2 0
#endif

#if VESK_BLT32_AVX2

#include <immintrin.h>

#include <cstdint>

#define VESK_AVX2 __attribute__((target("avx2")))
#define VESK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vesk::blt32_avx2 {

inline bool Available()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

VESK_AVX2_INLINE __m256i Set(uint32_t v)
{
    return _mm256_set1_epi32(int(v));
}

// div255 on 32-bit lanes holding at most 2^24.
VESK_AVX2_INLINE __m256i Div255(__m256i x)
{
    const __m256i x1 = _mm256_add_epi32(x, Set(1));
    return _mm256_srli_epi32(_mm256_add_epi32(x1, _mm256_srli_epi32(x1, 8)), 8);
}

// div65535 on 32-bit lanes holding at most 65535 x 65536 - 1, where x + 1 + ((x + 1) >> 16) still fits.
VESK_AVX2_INLINE __m256i Div65535(__m256i x)
{
    const __m256i x1 = _mm256_add_epi32(x, Set(1));
    return _mm256_srli_epi32(_mm256_add_epi32(x1, _mm256_srli_epi32(x1, 16)), 16);
}

// Unsigned 32-bit lanes to float, rounded (the lanes may exceed the signed range).
VESK_AVX2_INLINE __m256 ToFloat(__m256i x)
{
    const __m256 hi = _mm256_cvtepi32_ps(_mm256_srli_epi32(x, 16));
    const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(x, Set(0xFFFF)));
    return _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(65536.0f)), lo);
}

// The truncating quotient n / d for n < 2^32, 0 < d < 2^17 and a quotient below 2^16. The float estimate
// is within one of the quotient; one correction step each way against the exact remainder (taken modulo
// 2^32, where it is small enough to read as a signed number) makes it exact. rd is 1 / d in float.
VESK_AVX2_INLINE __m256i Correct(__m256i q, __m256i n, __m256i d)
{
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
    const __m256i low = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
    const __m256i high = _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, Set(1)));
    return _mm256_sub_epi32(_mm256_add_epi32(q, low), high);
}

VESK_AVX2_INLINE __m256i DivExact(__m256i n, __m256i d, __m256 rd)
{
    return Correct(_mm256_cvttps_epi32(_mm256_mul_ps(ToFloat(n), rd)), n, d);
}

// The same for n < 2^24, which converts to float exactly.
VESK_AVX2_INLINE __m256i DivExactSmall(__m256i n, __m256i d, __m256 rd)
{
    return Correct(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), rd)), n, d);
}

VESK_AVX2_INLINE bool None(__m256i m)
{
    return _mm256_testz_si256(m, m) != 0;
}

VESK_AVX2_INLINE __m256i Select(__m256i a, __m256i b, __m256i takeB)
{
    return _mm256_blendv_epi8(a, b, takeB);
}

} // namespace vesk::blt32_avx2

#endif
