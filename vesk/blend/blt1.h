// Row kernels whose source is a one-bit row: selections, stencils and text bitmaps painted with the
// request colour, converted to values, or combined with one-bit rows by raster operations.
//
// A set source bit covers its pixel fully; clear bits leave the destination alone except in the Copy
// kernels, which write both states, and in SubAlpha_I, which acts on them. Source rows are addressed by bit
// from srcX (bit b is bit b & 7 of byte b >> 3, least significant first); onto wider types dstX is a pixel
// index, onto one-bit rows a bit position. A count of zero or less does nothing. Onto colour pixels the
// kernels read the request's colour (its alpha included) and opacity, nothing else: a one-bit source is never
// masked and never gamma-corrected.
#pragma once

#include "vesk/blend/blt_info.h"

namespace vesk {

// The blend modes served by the Blend and BlendDA templates, with their formula types: X(Name, TFormula).
#define VESK_BLT1_BLEND_MODES(X) VESK_BLEND_MODES_BUT_INV(X)

class CBlt1
{
public:
    using TInfo64 = CBltInfo<TBpp64>;
    using TInfo32 = CBltInfo<TBpp32>;
    using TInfo16 = CBltInfo<TBpp16>;
    using TInfo8 = CBltInfo<TBpp8>;
    using TInfo1 = CBltInfo<TBpp1>;

    CBlt1() = delete;

    // Onto 64-bit pixels.
    static void Normal(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                       int count);
    static void NormalDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                         int count);
    static void Inv(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void InvDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                      int count);
    // SubAlpha and SubAlpha_I lower the alpha by the opacity under set or clear bits, as onto 32-bit pixels.
    static void SubAlpha(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                         int count);
    static void SubAlpha_I(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                           int count);

    // Onto 32-bit pixels. Copy writes the colour where set and transparent black where clear; Or the colour
    // where set; Xor inverts (below full opacity: blends towards the inversion); Inv inverts each channel as
    // far as the colour is dark; SubAlpha and SubAlpha_I lower the alpha under set or clear bits.
    static void Copy(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Or(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Xor(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Normal(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                       int count);
    static void NormalDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                         int count);
    static void Inv(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void InvDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                      int count);
    static void SubAlpha(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                         int count);
    static void SubAlpha_I(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                           int count);

#define VESK_BLT1_DECLARE(Name, TFormula)                                                                    \
    static void Name(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,           \
                     int count);                                                                             \
    static void Name##DA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,       \
                         int count);                                                                         \
    static void Name(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,           \
                     int count);                                                                             \
    static void Name##DA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,       \
                         int count);
    VESK_BLT1_BLEND_MODES(VESK_BLT1_DECLARE)
#undef VESK_BLT1_DECLARE

    // Onto single-channel values: full scale where set, 0 where clear (Or: only where set).
    static void Copy(const TInfo16* info, TBpp16* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Copy(const TInfo8* info, TBpp8* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Or(const TInfo8* info, TBpp8* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);

    // Onto one-bit rows: raster operations on the run's bits only (Above is Or, Sub clears under set bits).
    static void Copy(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void And(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Or(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Xor(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Sub(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);
    static void Above(const TInfo1* info, TBpp1* dstRow, int dstX, const TBpp1* srcRow, int srcX, int count);

    // The shared loops of the blend-mode kernels, one instance per formula type F of blend_formula_da.h:
    // Blend applies F's keep-alpha formula with the colour at the opacity under every set bit; BlendDA its
    // destination-alpha formula, the keep-alpha one on opaque pixels, and on transparent pixels writes the
    // colour with its alpha scaled by the opacity. Instantiated in the kernel unit only.
    template <class F>
    static void Blend(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                      int count);
    template <class F>
    static void BlendDA(const TInfo64* info, TBpp64* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                        int count);
    template <class F>
    static void Blend(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                      int count);
    template <class F>
    static void BlendDA(const TInfo32* info, TBpp32* dstRow, int dstX, const TBpp1* srcRow, int srcX,
                        int count);

    static TBltFunc<TBpp1, TBpp64> GetFunc64(const TInfo64* info);
    static TBltFunc<TBpp1, TBpp32> GetFunc32(const TInfo32* info);
    static TBltFunc<TBpp1, TBpp16> GetFunc16(const TInfo16* info);
    static TBltFunc<TBpp1, TBpp8> GetFunc8(const TInfo8* info);
    static TBltFunc<TBpp1, TBpp1> GetFunc1(const TInfo1* info);
};

} // namespace vesk
