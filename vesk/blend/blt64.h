// Row kernels whose source holds 64-bit colour pixels: deep-colour layers and buffers composited onto one
// another, narrowed onto 32-bit colour, and reduced to densities on the single-channel types.
//
// Every kernel composites count source pixels onto count destination pixels under one request; a count of
// zero or less does nothing and the source is never written. The coverage kernels build a 16-bit coverage
// from the source alpha, the mask and the opacity, and leave pixels of source alpha 0 alone. The selectors
// map a request's identifier to a kernel through the pair's table and never return null.
#pragma once

#include "vesk/blend/blt_info.h"

namespace vesk {

// The blend modes served by the Blend and BlendDA templates, with their formula types: X(Name, TFormula).
// Each yields the keep-alpha kernel Name and the destination-alpha kernel Name##DA on both colour depths.
#define VESK_BLT64_BLEND_MODES(X) VESK_BLEND_MODES(X)

class CBlt64
{
public:
    using TInfo64 = CBltInfo<TBpp64>;
    using TInfo32 = CBltInfo<TBpp32>;
    using TInfo16 = CBltInfo<TBpp16>;
    using TInfo8 = CBltInfo<TBpp8>;

    CBlt64() = delete;

    // Onto 64-bit pixels. Copy and Or read nothing of the request; Mix ignores mask and gamma.
    static void Copy(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void Or(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void Normal(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void NormalDA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void Mix(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    // Erasers: the source alpha (SubAlpha_I: its inverse), scaled by the opacity, taken off the destination
    // alpha, outright or in proportion to it (SubAlpha2, with the mask). The colour channels stay.
    static void SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    static void SubAlpha2(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    // The inverse of the source alpha, scaled by the opacity, scales the destination alpha down.
    static void SubAlpha2_I(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);

    // Onto 32-bit pixels: channels narrowed to their high byte, the coverage to its high byte.
    static void Copy(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void Normal(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void NormalDA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    static void SubAlpha2_I(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);

#define VESK_BLT64_DECLARE(Name, TFormula)                                                                   \
    static void Name(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);                        \
    static void Name##DA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);                    \
    static void Name(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);                        \
    static void Name##DA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    VESK_BLT64_BLEND_MODES(VESK_BLT64_DECLARE)
#undef VESK_BLT64_DECLARE

    // Single-channel destinations take the density of a pixel: 65535 minus its luma, scaled by its alpha
    // (the high byte of that onto 8-bit values).
    static void Copy(const TInfo16* info, TBpp16* dst, const TBpp64* src, int count);
    static void NormalDA(const TInfo16* info, TBpp16* dst, const TBpp64* src, int count);
    static void Copy(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count);
    static void Normal(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count);
    static void Sub(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count);
    static void Sub_I(const TInfo8* info, TBpp8* dst, const TBpp64* src, int count);

    // The shared steps of the blend-mode kernels, each kernel being one instance with the formula type F of
    // blend_formula_da.h: Blend applies F's keep-alpha formula, BlendDA its destination-alpha formula and,
    // on opaque pixels, the keep-alpha one. Instantiated in the kernel unit only; call the named kernels.
    template <class F> static void Blend(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    template <class F> static void BlendDA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count);
    template <class F> static void Blend(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);
    template <class F> static void BlendDA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count);

    static TBltFunc<TBpp64, TBpp64> GetFunc64(const TInfo64* info);
    static TBltFunc<TBpp64, TBpp32> GetFunc32(const TInfo32* info);
    static TBltFunc<TBpp64, TBpp16> GetFunc16(const TInfo16* info);
    static TBltFunc<TBpp64, TBpp8> GetFunc8(const TInfo8* info);
};

} // namespace vesk
