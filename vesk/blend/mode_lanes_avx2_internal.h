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

} // namespace vesk::lanes_avx2

#endif
