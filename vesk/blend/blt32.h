// Row kernels whose source holds 32-bit colour pixels: layers composited onto the 64-bit canvas and onto
// one another, and the single-channel conversions of colour images into ink amounts, alpha masks, bucket
// region maps and one-bit images.
//
// Every kernel composites count source pixels onto count destination pixels (bits for one-bit rows) under
// one request; a count of zero or less does nothing and the source is never written. The selectors map a
// request's identifier to a kernel through the pair's table and never return null.
#pragma once

#include "vesk/blend/blt_info.h"

namespace vesk {

// The blend modes served by the Blend and BlendDA templates, with their formula types: X(Name, TFormula).
// Each yields the keep-alpha kernel Name and the destination-alpha kernel Name##DA on both colour depths.
#define VESK_BLT32_BLEND_MODES(X) VESK_BLEND_MODES(X)

class CBlt32
{
public:
    using TInfo64 = CBltInfo<TBpp64>;
    using TInfo32 = CBltInfo<TBpp32>;
    using TInfo16 = CBltInfo<TBpp16>;
    using TInfo8 = CBltInfo<TBpp8>;
    using TInfo1 = CBltInfo<TBpp1>;

    CBlt32() = delete;

    // Onto 64-bit pixels. Colour is widened by 257 (0xFF becomes 0xFFFF) everywhere, so opaque stays
    // opaque. NormalDA and Above honour the mask; NormalDA also the falloff; only Normal the gamma flag.
    static void Copy(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    static void Normal(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    static void NormalDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    static void Above(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    // Erasers: the widened source alpha (SubAlpha_I: its inverse), scaled by the opacity, taken off the
    // destination alpha. The colour channels stay.
    static void SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    static void SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);

    // Onto 32-bit pixels.
    static void Copy(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void And(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void Or(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void Normal(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void NormalDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void Key(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    static void A_Color(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);

#define VESK_BLT32_DECLARE(Name, TFormula)                                                                   \
    static void Name(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);                        \
    static void Name##DA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);                    \
    static void Name(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);                        \
    static void Name##DA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    VESK_BLT32_BLEND_MODES(VESK_BLT32_DECLARE)
#undef VESK_BLT32_DECLARE

    // Single-channel destinations take the ink value of a pixel: (255 - luma) scaled by its alpha.
    static void Copy(const TInfo16* info, TBpp16* dst, const TBpp32* src, int count);
    static void Copy(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count);
    static void Normal(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count);
    static void Sub(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count);
    static void CopyA(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count);
    // 0 where the pixel counts as the request's ref colour, 255 elsewhere.
    static void Bucket(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count);

    // Onto one-bit rows from bit dstX: mostly opaque pixels (alpha 128 or more) set their bit where dark
    // (R + G + B below 384) and clear it where light; Sub only clears it where dark.
    static void Normal(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp32* src, int count);
    static void Sub(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp32* src, int count);

    // The shared steps of the blend-mode kernels, each kernel being one instance with the formula type F of
    // blend_formula_da.h: Blend applies F's keep-alpha formula, BlendDA its destination-alpha formula and,
    // on opaque pixels, the keep-alpha one. Transparent source pixels are left out. Instantiated in the
    // kernel unit only; call the named kernels.
    template <class F> static void Blend(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    template <class F> static void BlendDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count);
    template <class F> static void Blend(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);
    template <class F> static void BlendDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count);

    static TBltFunc<TBpp32, TBpp64> GetFunc64(const TInfo64* info);
    static TBltFunc<TBpp32, TBpp32> GetFunc32(const TInfo32* info);
    static TBltFunc<TBpp32, TBpp16> GetFunc16(const TInfo16* info);
    static TBltFunc<TBpp32, TBpp8> GetFunc8(const TInfo8* info);
    static TBltFunc<TBpp32, TBpp1> GetFunc1(const TInfo1* info);
};

} // namespace vesk
