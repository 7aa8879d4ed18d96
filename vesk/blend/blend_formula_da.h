// Blend formulas onto destination alpha: the source is composited over a partly transparent destination,
// the alpha becomes the union of both, and the colour is the alpha-weighted mix of destination, source and
// the mode's result, so that a mode only acts where there is destination to act on. The 16-bit form rounds
// the weights before dividing, the 8-bit form divides unrounded products; both are exact as written.
//
// The formula types at the end (TFormulaNormal, TFormulaMul, ...) carry each mode's keep-alpha and
// destination-alpha formulas of both depths as static members, for the row-kernel templates.
#pragma once

#include "vesk/blend/blend_formula.h"

namespace vesk {

namespace blend_detail {

// The floor of n / t through one reciprocal of t in double, so that a pixel divides its three channels by
// one division instead of three 64-bit ones. Exact for 1 <= t <= 2^kB and n / t < 2^A with A + kB <= 49:
// with u = 2^-53, r = fl(1 / t) and p = fl(n r) lie within q (2u + u^2) < 2^(A-52) x 1.01 of q = n / t,
// and the addition of e = 2^-(kB+2) rounds by at most half an ulp below 2^(A+1), 2^(A-53); together less
// than 0.76 e, since 2^(A-51) <= e. So s = fl(p + e) lies within (q + e/4, q + 1.76 e): above q, and below
// floor(q) + 1, because a q that is not whole lies at least 1 / t >= 4 e below floor(q) + 1. The
// conversion truncates, which is the floor of s > 0. Callers state their bounds beside the call; the
// test suite checks the boundary cases (n = k t - 1, k t, k t + 1) of every divisor below 2^17. Both
// conversions go through the signed type (n < 2^49): the unsigned ones cost a test and a branch each.
template <int kB> inline uint64_t FloorDivRecip(uint64_t n, double r)
{
    static_assert(kB >= 1 && kB <= 48);
    constexpr double e = 1.0 / double(uint64_t(1) << (kB + 2));
    return uint64_t(int64_t(double(int64_t(n)) * r + e));
}

// 8-bit destination-alpha frame. T is the new alpha times 255, unrounded; e the unrounded weight of the
// destination colour; G0 = (T + 510) >> 8 deliberately lies one or two above div255(T).
template <class Mode> inline void DA8(TBpp32* d, const TBpp32* s, uint8_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div255_64(x);
    const uint64_t t = x + 255 * da - w * da;
    if (t == 0) return;
    uint64_t y[3];
    if (!Mode::template Y<TBpp32>(*d, *s, w, y)) return;
    const uint64_t e = (255 - w) * da;
    const uint64_t g0 = (t + 510) >> 8;
    const uint64_t g = da == 255 ? g0 : div255_64(da * g0);
    // t = x + e <= 65279 (x = 255 w + r with r < 255, e <= 255 (255 - w)) and the quotient is at most 255.
    const double rt = 1.0 / double(int64_t(t));
    auto channel = [&](uint64_t dv, uint64_t sv, uint64_t yv) {
        if (g > 254) return uint8_t(yv);
        const uint64_t xv = FloorDivRecip<16>(e * dv + x * sv, rt);
        return uint8_t(div255_64(yv * g + xv * (255 - g)));
    };
    d->b = channel(d->b, s->b, y[0]);
    d->g = channel(d->g, s->g, y[1]);
    d->r = channel(d->r, s->r, y[2]);
    d->a = uint8_t(div255_64(t));
}

// 16-bit destination-alpha frame. Ra is the new alpha, m the rounded weight of the destination colour.
template <class Mode> inline void DA16(TBpp64* d, const TBpp64* s, uint16_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div65535_64(x);
    const uint64_t ra = div65535_64(x + da * 65535 - w * da);
    if (ra == 0) return;
    uint64_t y[3];
    if (!Mode::template Y<TBpp64>(*d, *s, w, y)) return;
    const uint64_t m = div65535_64(da * (65535 - w));
    const uint64_t g = da == 65535 ? ra : div65535_64(da * ra);
    // ra <= 65535 and the numerator, so the quotient, stays below 2 x 65535^2 < 2^33.
    const double rt = 1.0 / double(int64_t(ra));
    auto channel = [&](uint64_t dv, uint64_t sv, uint64_t yv) {
        if (g == 65535) return uint16_t(yv);
        const uint64_t xv = FloorDivRecip<16>(m * dv + w * sv, rt);
        return uint16_t(div65535_64(yv * g + xv * (65535 - g)));
    };
    d->b = channel(d->b, s->b, y[0]);
    d->g = channel(d->g, s->g, y[1]);
    d->r = channel(d->r, s->r, y[2]);
    d->a = uint16_t(ra);
}

// InvDA has its own truncating arithmetic; the 16-bit form is the same with 65535 for 255.
template <class P> inline void InvDA(P* d, const P* s, typename TPixelTraits<P>::TOpacity op)
{
    using TC = typename TPixelTraits<P>::TChannel;
    constexpr uint64_t M = kMax<P>;
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t t = x + M * da - da * (x / M);
    if (t == 0) return;
    const uint64_t w = TPixelTraits<P>::Div(x);
    // 255 minus x / 255 rounded up, where the other modes use 255 - w rounded down.
    const uint64_t e = da * ((M * M - x) / M);
    const uint64_t ra = t / M;
    const uint64_t g = (da * ra) / M;
    // t < 2 M^2 (below 2^17, or 2^33 for 16 bits) and e + x <= t, so the quotient is at most M.
    constexpr int kB = M == 255 ? 17 : 33;
    const double rt = 1.0 / double(int64_t(t));
    auto channel = [&](uint64_t dv, uint64_t sv) {
        const uint64_t xv = FloorDivRecip<kB>(e * dv + x * sv, rt);
        const uint64_t yv = InvChannel<P>(int64_t(dv), int64_t(sv), w);
        return TC((yv * g + (M - g) * xv) / M);
    };
    d->b = channel(d->b, s->b);
    d->g = channel(d->g, s->g);
    d->r = channel(d->r, s->r);
    d->a = TC(ra);
}

} // namespace blend_detail

// Normal source-over. Channels equal in destination and source keep their value, even where the weighted
// mean would round below it.
inline void PixelSetDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div255_64(x);
    const uint64_t t = x + 255 * da - w * da;
    if (t == 0) return;
    // A pixel already of the source's colour only takes the new alpha: no reciprocal to wait for.
    if (d->b == s->b && d->g == s->g && d->r == s->r) {
        d->a = uint8_t(div255_64(t));
        return;
    }
    const uint64_t e = (255 - w) * da;
    // t <= 65279 as in DA8, the quotient at most 255.
    const double rt = 1.0 / double(int64_t(t));
    using blend_detail::FloorDivRecip;
    if (d->b != s->b) d->b = uint8_t(FloorDivRecip<16>(e * d->b + x * s->b, rt));
    if (d->g != s->g) d->g = uint8_t(FloorDivRecip<16>(e * d->g + x * s->g, rt));
    if (d->r != s->r) d->r = uint8_t(FloorDivRecip<16>(e * d->r + x * s->r, rt));
    d->a = uint8_t(div255_64(t));
}
inline void PixelSetDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    const uint64_t da = d->a;
    const uint64_t x = uint64_t(s->a) * op;
    const uint64_t w = div65535_64(x);
    const uint64_t ra = div65535_64(x + da * 65535 - w * da);
    if (ra == 0) return;
    if (d->b == s->b && d->g == s->g && d->r == s->r) {
        d->a = uint16_t(ra);
        return;
    }
    const uint64_t m = div65535_64(da * (65535 - w));
    // The bounds of DA16: ra <= 65535, the numerator below 2^33.
    const double rt = 1.0 / double(int64_t(ra));
    using blend_detail::FloorDivRecip;
    if (d->b != s->b) d->b = uint16_t(FloorDivRecip<16>(m * d->b + w * s->b, rt));
    if (d->g != s->g) d->g = uint16_t(FloorDivRecip<16>(m * d->g + w * s->g, rt));
    if (d->r != s->r) d->r = uint16_t(FloorDivRecip<16>(m * d->r + w * s->r, rt));
    d->a = uint16_t(ra);
}

// The store of a 32-bit image's destination-alpha setter: a clear pixel takes the colour with the alpha
// scaled by the opacity, an opaque source at full opacity replaces the pixel, an opaque pixel blends as
// source-over, and a partly transparent one composites onto its alpha. Inline so that row loops can
// call it per pixel.
inline void PixelSetDAStore(TBpp32* d, const TBpp32& c, uint8_t op)
{
    if (d->a != 0) {
        if (c.a == 255 && op == 255)
            *d = c;
        else if (d->a == 255)
            PixelSet(d, &c, op);
        else
            PixelSetDA(d, &c, op);
    } else {
        *d = c;
        if (op != 255) d->a = uint8_t(DivideBy255(uint32_t(c.a) * op));
    }
}

inline void PixelSetAddDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TAddMode>(d, s, op);
}
inline void PixelSetAddDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TAddMode>(d, s, op);
}
inline void PixelSetAdd2DA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TAddWeightedMode>(d, s, op);
}
inline void PixelSetAdd2DA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TAddWeightedMode>(d, s, op);
}
inline void PixelSetSubDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TSubMode>(d, s, op);
}
inline void PixelSetSubDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TSubMode>(d, s, op);
}
inline void PixelSetMulDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TMulMode>(d, s, op);
}
inline void PixelSetMulDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TMulMode>(d, s, op);
}
inline void PixelSetDivDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TDivMode>(d, s, op);
}
inline void PixelSetDivDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TDivMode>(d, s, op);
}
inline void PixelSetOverlayDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TOverlayMode>(d, s, op);
}
inline void PixelSetOverlayDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TOverlayMode>(d, s, op);
}
inline void PixelSetScreenDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TScreenMode>(d, s, op);
}
inline void PixelSetScreenDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TScreenMode>(d, s, op);
}
inline void PixelSetLightDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TLightMode>(d, s, op);
}
inline void PixelSetLightDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TLightMode>(d, s, op);
}
inline void PixelSetDarkDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TDarkMode>(d, s, op);
}
inline void PixelSetDarkDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TDarkMode>(d, s, op);
}
inline void PixelSetDiffDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TDiffMode>(d, s, op);
}
inline void PixelSetDiffDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TDiffMode>(d, s, op);
}
inline void PixelSetExclusionDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TExclusionMode>(d, s, op);
}
inline void PixelSetExclusionDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TExclusionMode>(d, s, op);
}
inline void PixelSetDodgeDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TDodgeMode>(d, s, op);
}
inline void PixelSetDodgeDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TDodgeMode>(d, s, op);
}
inline void PixelSetBurnDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TBurnMode>(d, s, op);
}
inline void PixelSetBurnDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TBurnMode>(d, s, op);
}
inline void PixelSetDodgeLinearDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TDodgeLinearMode>(d, s, op);
}
inline void PixelSetDodgeLinearDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TDodgeLinearMode>(d, s, op);
}
inline void PixelSetBurnLinearDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TBurnLinearMode>(d, s, op);
}
inline void PixelSetBurnLinearDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TBurnLinearMode>(d, s, op);
}
inline void PixelSetSoftLightDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::TSoftLightMode>(d, s, op);
}
inline void PixelSetSoftLightDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::TSoftLightMode>(d, s, op);
}
inline void PixelSetHardLightDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THardLightMode>(d, s, op);
}
inline void PixelSetHardLightDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THardLightMode>(d, s, op);
}
// The 8-bit HslHueDA has no hue test: a grey destination becomes the grey of its own luma. The 16-bit one
// leaves a grey destination entirely unchanged, alpha included.
inline void PixelSetHslHueDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THslMode<blend_detail::THsl::Hue, false>>(d, s, op);
}
inline void PixelSetHslHueDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THslMode<blend_detail::THsl::Hue, true>>(d, s, op);
}
inline void PixelSetHslSaturationDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THslMode<blend_detail::THsl::Saturation, false>>(d, s, op);
}
inline void PixelSetHslSaturationDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THslMode<blend_detail::THsl::Saturation, false>>(d, s, op);
}
inline void PixelSetHslColorDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THslMode<blend_detail::THsl::Color, false>>(d, s, op);
}
inline void PixelSetHslColorDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THslMode<blend_detail::THsl::Color, false>>(d, s, op);
}
inline void PixelSetHslLuminosityDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THslMode<blend_detail::THsl::Luminosity, false>>(d, s, op);
}
inline void PixelSetHslLuminosityDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THslMode<blend_detail::THsl::Luminosity, false>>(d, s, op);
}
inline void PixelSetHardmixDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::DA8<blend_detail::THardmixMode>(d, s, op);
}
inline void PixelSetHardmixDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::DA16<blend_detail::THardmixMode>(d, s, op);
}
inline void PixelSetInvDA(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::InvDA(d, s, op);
}
inline void PixelSetInvDA(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::InvDA(d, s, op);
}

// 16-bit source-over with shortcuts for transparent and opaque destinations; o is on the 0 to 65535 scale
// (larger values count as 65535).
inline void PixelSetFastDA_Inline(TBpp64* d, const TBpp64& s, unsigned long o)
{
    const uint64_t op = o < 65535 ? o : 65535;
    if (d->a == 0) {
        *d = s;
        if (op != 65535) d->a = uint16_t(div65535_64(uint64_t(s.a) * op));
        return;
    }
    if (s.a == 65535 && op == 65535) {
        *d = s;
        return;
    }
    if (d->a == 65535) {
        const uint64_t w = div65535_64(uint64_t(s.a) * op);
        const uint64_t k = 65535 - w;
        d->b = uint16_t(div65535_64(d->b * k + s.b * w));
        d->g = uint16_t(div65535_64(d->g * k + s.g * w));
        d->r = uint16_t(div65535_64(d->r * k + s.r * w));
        return;
    }
    PixelSetDA(d, &s, uint16_t(op));
}

// a is both the target alpha and the opacity. Above only ever raises the alpha, to a; AbovePA never
// changes it.
inline void PixelSetAbove(TBpp64* d, const TBpp64* s, uint16_t a)
{
    const uint16_t da = d->a;
    if (da < a) {
        d->b = s->b;
        d->g = s->g;
        d->r = s->r;
        d->a = a;
        return;
    }
    PixelSetFastDA_Inline(d, *s, a);
    d->a = da;
}
inline void PixelSetAbovePA(TBpp64* d, const TBpp64* s, uint16_t a)
{
    const uint16_t da = d->a;
    if (da < a) {
        d->b = s->b;
        d->g = s->g;
        d->r = s->r;
        return;
    }
    PixelSetFastDA_Inline(d, *s, a);
    d->a = da;
}

// Formula types: each mode's keep-alpha formula (Keep) and its destination-alpha twin (DA) for both depths,
// so that a row-kernel template written once over the formula type binds both at compile time.
#define VESK_BLEND_FORMULA_TYPE(TName, keepFn, daFn)                                                         \
    struct TName                                                                                             \
    {                                                                                                        \
        static void Keep(TBpp32* d, const TBpp32* s, uint8_t op) { keepFn(d, s, op); }                       \
        static void Keep(TBpp64* d, const TBpp64* s, uint16_t op) { keepFn(d, s, op); }                      \
        static void DA(TBpp32* d, const TBpp32* s, uint8_t op) { daFn(d, s, op); }                           \
        static void DA(TBpp64* d, const TBpp64* s, uint16_t op) { daFn(d, s, op); }                          \
    };

VESK_BLEND_FORMULA_TYPE(TFormulaNormal, PixelSet, PixelSetDA)
VESK_BLEND_FORMULA_TYPE(TFormulaAdd, PixelSetAdd, PixelSetAddDA)
VESK_BLEND_FORMULA_TYPE(TFormulaAdd2, PixelSetAdd2, PixelSetAdd2DA)
VESK_BLEND_FORMULA_TYPE(TFormulaSub, PixelSetSub, PixelSetSubDA)
VESK_BLEND_FORMULA_TYPE(TFormulaMul, PixelSetMul, PixelSetMulDA)
VESK_BLEND_FORMULA_TYPE(TFormulaDiv, PixelSetDiv, PixelSetDivDA)
VESK_BLEND_FORMULA_TYPE(TFormulaOverlay, PixelSetOverlay, PixelSetOverlayDA)
VESK_BLEND_FORMULA_TYPE(TFormulaScreen, PixelSetScreen, PixelSetScreenDA)
VESK_BLEND_FORMULA_TYPE(TFormulaLight, PixelSetLight, PixelSetLightDA)
VESK_BLEND_FORMULA_TYPE(TFormulaDark, PixelSetDark, PixelSetDarkDA)
VESK_BLEND_FORMULA_TYPE(TFormulaDiff, PixelSetDiff, PixelSetDiffDA)
VESK_BLEND_FORMULA_TYPE(TFormulaExclusion, PixelSetExclusion, PixelSetExclusionDA)
VESK_BLEND_FORMULA_TYPE(TFormulaDodge, PixelSetDodge, PixelSetDodgeDA)
VESK_BLEND_FORMULA_TYPE(TFormulaBurn, PixelSetBurn, PixelSetBurnDA)
VESK_BLEND_FORMULA_TYPE(TFormulaDodgeLinear, PixelSetDodgeLinear, PixelSetDodgeLinearDA)
VESK_BLEND_FORMULA_TYPE(TFormulaBurnLinear, PixelSetBurnLinear, PixelSetBurnLinearDA)
VESK_BLEND_FORMULA_TYPE(TFormulaSoftLight, PixelSetSoftLight, PixelSetSoftLightDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHardLight, PixelSetHardLight, PixelSetHardLightDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHslHue, PixelSetHslHue, PixelSetHslHueDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHslSaturation, PixelSetHslSaturation, PixelSetHslSaturationDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHslColor, PixelSetHslColor, PixelSetHslColorDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHslLuminosity, PixelSetHslLuminosity, PixelSetHslLuminosityDA)
VESK_BLEND_FORMULA_TYPE(TFormulaHardmix, PixelSetHardmix, PixelSetHardmixDA)
VESK_BLEND_FORMULA_TYPE(TFormulaInv, PixelSetInv, PixelSetInvDA)

#undef VESK_BLEND_FORMULA_TYPE

// The blend modes that kernels build from the formula types, as X(Name, TFormula): each gives a keep-alpha
// kernel Name and a destination-alpha kernel Name##DA. One list, so every kernel family serves the same
// modes.
#define VESK_BLEND_MODES_BUT_INV(X)                                                                          \
    X(Add, TFormulaAdd)                                                                                      \
    X(Add2, TFormulaAdd2)                                                                                    \
    X(Sub, TFormulaSub)                                                                                      \
    X(Mul, TFormulaMul)                                                                                      \
    X(Div, TFormulaDiv)                                                                                      \
    X(Overlay, TFormulaOverlay)                                                                              \
    X(Screen, TFormulaScreen)                                                                                \
    X(Light, TFormulaLight)                                                                                  \
    X(Dark, TFormulaDark)                                                                                    \
    X(Diff, TFormulaDiff)                                                                                    \
    X(Exclusion, TFormulaExclusion)                                                                          \
    X(Dodge, TFormulaDodge)                                                                                  \
    X(Burn, TFormulaBurn)                                                                                    \
    X(DodgeLinear, TFormulaDodgeLinear)                                                                      \
    X(BurnLinear, TFormulaBurnLinear)                                                                        \
    X(SoftLight, TFormulaSoftLight)                                                                          \
    X(HardLight, TFormulaHardLight)                                                                          \
    X(HslHue, TFormulaHslHue)                                                                                \
    X(HslSaturation, TFormulaHslSaturation)                                                                  \
    X(HslColor, TFormulaHslColor)                                                                            \
    X(HslLuminosity, TFormulaHslLuminosity)                                                                  \
    X(Hardmix, TFormulaHardmix)
#define VESK_BLEND_MODES(X) VESK_BLEND_MODES_BUT_INV(X) X(Inv, TFormulaInv)

} // namespace vesk
