// Row kernels whose source holds 16-bit single-channel values: the density a brush stroke accumulates,
// 16-bit masks and grey images. Onto colour pixels the value is the coverage of the request colour (0
// untouched, 65535 fully covered); onto single-channel pixels it is a value, a coverage or, onto one-bit
// rows, a coverage compared with the half point 32768.
//
// Every kernel composites count source values onto count destination pixels (bits from dstX for one-bit
// rows); a count of zero or less does nothing. The selectors map a request's identifier to a kernel through
// the pair's table (NBltTable16To64 ... NBltTable16To1) and never return null.
#pragma once

#include "vesk/blend/blt_info.h"

#include <cstdint>
#include <type_traits>

namespace vesk {

// The blend modes of the Blend and BlendDA templates with their formula types: X(Name, TFormula) yields
// the keep-alpha kernel Name and the destination-alpha kernel Name##DA on both colour depths.
#define VESK_BLT16_BLEND_MODES(X) VESK_BLEND_MODES(X)

class CBlt16
{
public:
    using TInfo64 = CBltInfo<TBpp64>;
    using TInfo32 = CBltInfo<TBpp32>;
    using TInfo16 = CBltInfo<TBpp16>;
    using TInfo8 = CBltInfo<TBpp8>;
    using TInfo1 = CBltInfo<TBpp1>;

    CBlt16() = delete;

    // Onto colour pixels. The opacity is 16-bit onto 64-bit pixels and 8-bit onto 32-bit pixels; onto
    // 32-bit pixels the coverage is narrowed to its high byte (values 1 to 255 give 0). Normal, NormalDA
    // and SubAlpha2 shape the coverage with the mask; the gamma flag is honoured by Normal and NormalDA on
    // both depths and by the templates onto 64-bit pixels.
    //
    // Copy writes the colour's B, G, R with the coverage as alpha, zero coverage included.
    static void Copy(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void Copy(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    // Keeps the destination alpha.
    static void Normal(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void Normal(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    // The over operator; a transparent pixel takes the colour with the coverage as alpha.
    static void NormalDA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void NormalDA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    // Erasers: SubAlpha subtracts the coverage from the alpha, SubAlpha2 scales the alpha down by it; the
    // _I forms use the inverted coverage. Onto 32-bit pixels an alpha that reaches 0 clears the pixel;
    // SubAlpha2_I at full strength clears the pixel on both depths.
    static void SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    static void SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    static void SubAlpha2(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    static void SubAlpha2_I(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    static void SubAlpha2_I(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);

#define VESK_BLT16_DECLARE(Name, TFormula)                                                                   \
    static void Name(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);                        \
    static void Name##DA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);                    \
    static void Name(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);                        \
    static void Name##DA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    VESK_BLT16_BLEND_MODES(VESK_BLT16_DECLARE)
#undef VESK_BLT16_DECLARE

    // The shared steps of the blend-mode kernels, F being a formula type of blend_formula_da.h. Both paint
    // the request colour with its alpha scaled by the opacity, the coverage being the formula's opacity.
    // Blend applies F's keep-alpha formula; BlendDA gives a transparent pixel the colour with its alpha
    // scaled by the coverage, applies the keep-alpha formula on opaque pixels and the destination-alpha
    // formula elsewhere. Instantiated in the kernel unit only; call the named kernels.
    template <class F> static void Blend(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    template <class F> static void Blend(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);
    template <class F> static void BlendDA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count);
    template <class F> static void BlendDA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count);

    // Onto 16-bit values (16-bit opacity). Copy and Or take the value as it is; Normal paints the request
    // value, Sub subtracts the coverage, Sub2 scales the value down by it (with the mask), Sub_I scales it
    // down by the inverted coverage at the opacity (no mask), keeping only what the coverage covers.
    static void Copy(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);
    static void Or(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);
    static void Normal(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);
    static void Sub(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);
    static void Sub2(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);
    static void Sub_I(const TInfo16* info, TBpp16* dst, const TBpp16* src, int count);

    // Onto 8-bit values (8-bit opacity): the high byte of the value or of the shaped coverage.
    static void Copy(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count);
    static void Normal(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count);
    static void Sub(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count);
    static void Sub2(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count);
    static void Sub_I(const TInfo8* info, TBpp8* dst, const TBpp16* src, int count);

    // Onto one-bit rows from bit dstX: Or (and Dot) sets, Sub (and DotErase) clears the bits whose shaped
    // coverage reaches 32768; Sub_I clears the bits whose raw value is below it.
    static void Or(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count);
    static void Sub(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count);
    static void Sub_I(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count);
    static void Dot(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count);
    static void DotErase(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp16* src, int count);

    // Identifiers a pair does not serve select Copy (Or onto one-bit rows).
    static TBltFunc<TBpp16, TBpp64> GetFunc64(const TInfo64* info);
    static TBltFunc<TBpp16, TBpp32> GetFunc32(const TInfo32* info);
    static TBltFunc<TBpp16, TBpp16> GetFunc16(const TInfo16* info);
    static TBltFunc<TBpp16, TBpp8> GetFunc8(const TInfo8* info);
    static TBltFunc<TBpp16, TBpp1> GetFunc1(const TInfo1* info);
};

namespace blt16_detail {

// The coverage order of the 16-bit kernels for the coverage v of row pixel i: the mask (before the opacity
// when maskFirst is set, after it otherwise) and the opacity step on the request's own opacity scale. The
// coverage stays on the 16-bit scale throughout. Instantiated where the mask image class is complete.
template <class D> inline uint32_t ShapeCoverage(const CBltInfo<D>* info, int i, uint32_t v)
{
    if (info->maskFirst) v = NBltMask16(info, i, v);
    if constexpr (std::is_same_v<typename CBltInfo<D>::TOpacity, uint16_t>) {
        if (info->opacity != 65535) v = uint32_t(div65535_64(uint64_t(v) * info->opacity));
    } else {
        if (info->opacity != 255) v = div255(v * info->opacity);
    }
    if (!info->maskFirst) v = NBltMask16(info, i, v);
    return v;
}

} // namespace blt16_detail

} // namespace vesk
