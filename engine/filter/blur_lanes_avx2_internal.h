// AVX2 helpers of the blur passes' vector roads, taken only at the process's vector level
// (vesk/core/simd.h); the plain loops are the reference they match bit for bit.
#pragma once

#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

#if VESK_SIMD_AVX2

namespace vesk::filter_detail {

// The truncating quotient n / d for 0 <= n < 2^31, 0 < d < 2^30 and a quotient below 256: the float
// estimate is within one of it, and one step each way against the exact remainder makes it exact. rd is
// 1 / d in float; lanes with d = 0 give some value the caller masks.
VESK_AVX2_INLINE __m256i DivSmallQuotient(__m256i n, __m256i d, __m256 rd)
{
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), rd));
    const __m256i rem = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
    const __m256i low = _mm256_cmpgt_epi32(_mm256_setzero_si256(), rem);
    const __m256i high = _mm256_cmpgt_epi32(rem, _mm256_sub_epi32(d, _mm256_set1_epi32(1)));
    return _mm256_sub_epi32(_mm256_add_epi32(q, low), high);
}

// Eight 32-bit colour pixels from their sums: colour channel sums over the alpha sum, the alpha sum over
// the count, every quotient truncating; 0 where the alpha sum is 0.
VESK_AVX2_INLINE __m256i MeanPixels32(__m256i as, __m256i bs, __m256i gs, __m256i rs, __m256i count,
                                      __m256 rc)
{
    const __m256i none = _mm256_cmpeq_epi32(as, _mm256_setzero_si256());
    const __m256 ra = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(as));
    __m256i px = DivSmallQuotient(bs, as, ra);
    px = _mm256_or_si256(px, _mm256_slli_epi32(DivSmallQuotient(gs, as, ra), 8));
    px = _mm256_or_si256(px, _mm256_slli_epi32(DivSmallQuotient(rs, as, ra), 16));
    px = _mm256_or_si256(px, _mm256_slli_epi32(DivSmallQuotient(as, count, rc), 24));
    return _mm256_andnot_si256(none, px);
}

} // namespace vesk::filter_detail

#endif
