// Helpers of the AVX2 row loops of the compositing kernels, shared by their units. The loops are
// compiled for AVX2 function by function and chosen at run time, so the library still runs on any x86-64
// machine; elsewhere the plain loops do all the work. Every helper is exact: the vector loops give the same
// values as the plain ones, bit for bit.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK_BLT_AVX2 1
#else
#define VESK_BLT_AVX2 0
#endif

#if VESK_BLT_AVX2

#include <immintrin.h>

#include "vesk/pixel.h"

#include <cstdint>

#define VESK_AVX2 __attribute__((target("avx2")))
#define VESK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vesk::blt_avx2 {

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

// Eight 64-bit pixels as four vectors of one channel each, in 32-bit lanes. The lanes hold the pixels in
// the order 0 1 4 5 2 3 6 7, which the source and coverage loads follow (Order).
struct TChannels
{
    __m256i b, g, r, a;
};

VESK_AVX2_INLINE __m256i Order()
{
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

VESK_AVX2_INLINE TChannels Load64(const TBpp64* p)
{
    // Within each 128-bit half: group the channels of two pixels, pair the groups of two halves, and
    // widen against zero. No lane crossing.
    const __m256i group = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i t0 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), group);
    const __m256i t1 =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4)), group);
    const __m256i bg = _mm256_unpacklo_epi32(t0, t1);
    const __m256i ra = _mm256_unpackhi_epi32(t0, t1);
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi16(bg, zero), _mm256_unpackhi_epi16(bg, zero), _mm256_unpacklo_epi16(ra, zero),
            _mm256_unpackhi_epi16(ra, zero)};
}

VESK_AVX2_INLINE void Store64(TBpp64* p, const TChannels& c)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5,
                                            8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i lo = _mm256_shuffle_epi32(_mm256_packus_epi32(c.b, c.g), 0xD8);
    const __m256i hi = _mm256_shuffle_epi32(_mm256_packus_epi32(c.r, c.a), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_shuffle_epi8(_mm256_unpacklo_epi64(lo, hi), spread));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4),
                        _mm256_shuffle_epi8(_mm256_unpackhi_epi64(lo, hi), spread));
}

// x x 65535 without a multiply.
VESK_AVX2_INLINE __m256i Times65535(__m256i x)
{
    return _mm256_sub_epi32(_mm256_slli_epi32(x, 16), x);
}

// div65535(d x (65535 - k) + s x k): the mix onto opaque pixels and the Normal kernel.
VESK_AVX2_INLINE __m256i Mix16(__m256i d, __m256i s, __m256i k, __m256i m)
{
    return Div65535(_mm256_add_epi32(_mm256_mullo_epi32(d, m), _mm256_mullo_epi32(s, k)));
}

VESK_AVX2_INLINE TChannels Choose(const TChannels& a, const TChannels& b, __m256i takeB)
{
    return {Select(a.b, b.b, takeB), Select(a.g, b.g, takeB), Select(a.r, b.r, takeB),
            Select(a.a, b.a, takeB)};
}

} // namespace vesk::blt_avx2

#endif
