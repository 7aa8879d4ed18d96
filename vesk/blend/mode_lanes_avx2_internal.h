// The blend modes whose blended value has an exact form on 16-bit words, for the vector roads of the mode
// kernels onto 64-bit rows.
#pragma once

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/lanes_avx2.h"

#if VESK_SIMD_AVX2

namespace vesk::lanes_avx2 {

// The modes whose blended value has a form on 16-bit words: Multiply div65535(s x d), Screen
// 65535 - div65535((65535 - s)(65535 - d)) and Overlay (below), div65535 being the floor of the quotient in
// that range as MulDiv65535 takes it.
template <class F> struct TWordMode
{
    static constexpr bool kHas = false;
};

template <> struct TWordMode<TFormulaMul>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s) { return MulDiv65535(s, d); }
};

template <> struct TWordMode<TFormulaScreen>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s)
    {
        const __m256i ones = _mm256_set1_epi16(-1);
        return _mm256_xor_si256(MulDiv65535(_mm256_xor_si256(s, ones), _mm256_xor_si256(d, ones)), ones);
    }
};

// Overlay: div65535(2 d s) below d = 32768, else 65535 - div65535((131071 - 2 d)(65535 - s)). Both
// products stay within 65535^2 (2 d <= 65534 in the first, 131071 - 2 d <= 65535 in the second), and in
// 16-bit words 131071 - 2 d is ~(2 d) there.
template <> struct TWordMode<TFormulaOverlay>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s)
    {
        const __m256i ones = _mm256_set1_epi16(-1);
        const __m256i twice = _mm256_add_epi16(d, d);
        const __m256i dark = MulDiv65535(twice, s);
        const __m256i bright =
            _mm256_xor_si256(MulDiv65535(_mm256_xor_si256(twice, ones), _mm256_xor_si256(s, ones)), ones);
        return Select(dark, bright, _mm256_srai_epi16(d, 15));
    }
};

// The modes that compare or subtract: Sub max(d - s, 0), Light max(d, s), Dark min(d, s) and Diff |d - s|,
// each one saturating or comparing instruction on words.
template <> struct TWordMode<TFormulaSub>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s) { return _mm256_subs_epu16(d, s); }
};

template <> struct TWordMode<TFormulaLight>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s) { return _mm256_max_epu16(d, s); }
};

template <> struct TWordMode<TFormulaDark>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s) { return _mm256_min_epu16(d, s); }
};

template <> struct TWordMode<TFormulaDiff>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s)
    {
        return _mm256_or_si256(_mm256_subs_epu16(d, s), _mm256_subs_epu16(s, d));
    }
};

// The 16-bit destination-alpha frame (blend_detail::DA16) on four pixels in words, one pixel per 64-bit
// lane, with every intermediate in its lane as wide as the formula has it. Small helpers first: div65535 on
// 64-bit lanes, and the exact conversions between 64-bit lanes below 2^52 and doubles (through the bits of
// 2^52 + v).
VESK_AVX2_INLINE __m256i Div65535x64(__m256i v)
{
    const __m256i v1 = _mm256_add_epi64(v, _mm256_set1_epi64x(1));
    return _mm256_srli_epi64(_mm256_add_epi64(v1, _mm256_srli_epi64(v1, 16)), 16);
}

VESK_AVX2_INLINE __m256d WholeToDouble(__m256i v)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, magic)), _mm256_set1_pd(0x1p52));
}

VESK_AVX2_INLINE __m256i DoubleToWhole(__m256d v)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);
    return _mm256_xor_si256(_mm256_castpd_si256(_mm256_add_pd(v, _mm256_set1_pd(0x1p52))), magic);
}

// One colour channel of FrameDA16 (the word at bit kShift), placed in its word.
template <int kShift>
VESK_AVX2_INLINE __m256i ChannelDA16(__m256i d, __m256i s, __m256i keep, __m256i m, __m256i w, __m256i g,
                                     __m256i gRest, __m256d rr)
{
    const __m256i full = _mm256_set1_epi64x(65535);
    const __m256i dv = _mm256_and_si256(_mm256_srli_epi64(d, kShift), full);
    const __m256i sv = _mm256_and_si256(_mm256_srli_epi64(s, kShift), full);
    const __m256i yv = _mm256_and_si256(_mm256_srli_epi64(keep, kShift), full);
    const __m256i n = _mm256_add_epi64(_mm256_mul_epu32(m, dv), _mm256_mul_epu32(w, sv));
    const __m256d q = _mm256_add_pd(_mm256_mul_pd(WholeToDouble(n), rr), _mm256_set1_pd(0x1p-18));
    const __m256i mean = DoubleToWhole(_mm256_round_pd(q, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
    const __m256i v = Div65535x64(_mm256_add_epi64(_mm256_mul_epu32(yv, g), _mm256_mul_epu32(mean, gRest)));
    return _mm256_slli_epi64(_mm256_and_si256(v, full), kShift);
}

// d: the destination pixels; s: the source, of which only the colour words count; keep: the keep-alpha
// result (the mode's value mixed at weight w, the destination alpha kept); x: sA x op in 64-bit lanes. As
// DA16: w = div65535(x), ra = div65535(x + dA (65535 - w)), m = div65535(dA (65535 - w)),
// g = div65535(dA ra), the mean colour floor((m d + w s) / ra) (below 2^33 over ra >= 1, through one
// reciprocal in double exactly as FloorDivRecip<16> takes it) and the colour div65535(y g + mean (65535 - g))
// truncated to its word, the alpha ra. The mean stays below 2^18 (m + w <= ra + 3, each div65535 lying within
// one of its quotient). Every product is of two factors below 2^32, as _mm256_mul_epu32
// takes them. Opaque destinations take keep, transparent ones the source colour at alpha w, and
// transparent sources (sClear) leave the pixel; lanes of dA = 0 divide by 1 and are selected away.
VESK_AVX2_INLINE __m256i FrameDA16(__m256i d, __m256i s, __m256i keep, __m256i x, __m256i sClear)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi64x(65535);
    const __m256i da = _mm256_srli_epi64(d, 48);
    const __m256i w = Div65535x64(x);
    const __m256i dm = _mm256_mul_epu32(da, _mm256_sub_epi64(full, w));
    const __m256i ra = Div65535x64(_mm256_add_epi64(x, dm));
    const __m256i m = Div65535x64(dm);
    const __m256i g = Div65535x64(_mm256_mul_epu32(da, ra));
    const __m256i gRest = _mm256_sub_epi64(full, g);
    const __m256i daZero = _mm256_cmpeq_epi64(da, zero);
    const __m256d rr = _mm256_div_pd(_mm256_set1_pd(1.0), WholeToDouble(_mm256_sub_epi64(ra, daZero)));
    __m256i r = _mm256_slli_epi64(ra, 48);
    r = _mm256_or_si256(r, ChannelDA16<0>(d, s, keep, m, w, g, gRest, rr));
    r = _mm256_or_si256(r, ChannelDA16<16>(d, s, keep, m, w, g, gRest, rr));
    r = _mm256_or_si256(r, ChannelDA16<32>(d, s, keep, m, w, g, gRest, rr));
    const __m256i taken = _mm256_or_si256(_mm256_andnot_si256(AlphaWords(), s), _mm256_slli_epi64(w, 48));
    r = Select(r, keep, _mm256_cmpeq_epi64(da, full));
    r = Select(r, taken, daZero);
    return Select(r, d, sClear);
}

} // namespace vesk::lanes_avx2

#endif
