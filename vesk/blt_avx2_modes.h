// The blend modes whose blended value has an exact form on 16-bit words, for the vector roads of the mode
// kernels onto 64-bit rows.
#pragma once

#include "vesk/blend_formula_da.h"
#include "vesk/blt_avx2.h"

#if VESK_BLT_AVX2

namespace vesk::blt_avx2 {

// The modes whose blended value has a form on 16-bit words: Multiply div65535(s x d) and Screen
// 65535 - div65535((65535 - s)(65535 - d)), div65535 being the floor of the quotient in that range as
// MulDiv65535 takes it.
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

} // namespace vesk::blt_avx2

#endif
