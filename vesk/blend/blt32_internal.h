// What the kernel units of 32-bit sources onto 32-bit pixels share: the entry points of the AVX2 roads
// (blt32_32_avx2.cpp) that the plain kernels (blt32_32.cpp) hand their rows to.
#pragma once

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/lanes_avx2.h"

#include <type_traits>

#if VESK_SIMD_AVX2

namespace vesk::blt32_internal {

// Normal and NormalDA eight pixels at a time, without gamma; each returns how many pixels it did, the
// rest being left to the plain loop. kFull: the opacity is 255.
VESK_AVX2 int NormalAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op);
template <bool kFull> VESK_AVX2 int NormalDAAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op);

// The modes whose blended value has a vector form on the 32-bit lanes of pixels (on bytes, SoftLight on
// words, or HslColor in float lanes), the only ones ModeBytesAvx2 is made for.
template <class F>
inline constexpr bool kByteMode =
    std::is_same_v<F, TFormulaMul> || std::is_same_v<F, TFormulaScreen> || std::is_same_v<F, TFormulaSub> ||
    std::is_same_v<F, TFormulaLight> || std::is_same_v<F, TFormulaDark> || std::is_same_v<F, TFormulaDiff> ||
    std::is_same_v<F, TFormulaOverlay> || std::is_same_v<F, TFormulaSoftLight> ||
    std::is_same_v<F, TFormulaHslColor>;

// The plain row of a mode kernel (opacity, dst, src, count), which the vector road hands the pixels it
// leaves.
using TModeRow = void (*)(uint8_t, TBpp32*, const TBpp32*, int);

// Blend (kDA false) or BlendDA of the byte mode F over the whole row, without gamma.
template <class F, bool kDA>
VESK_AVX2 void ModeBytesAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op, TModeRow plain);

} // namespace vesk::blt32_internal

#endif
