// Per-pixel blend formulas that composite one colour pixel onto another while the destination keeps its
// alpha: TBpp32 with an 8-bit opacity and TBpp64 with a 16-bit opacity. Every rounding step, clamp and
// threshold below is part of what stored images and the screen show.
//
// Each formula is an inline free function (PixelSet, PixelSetMul, ...). The row kernels bind them at compile
// time, either as a function-pointer template argument or through the formula types of blend_formula_da.h,
// so the inner loops never make an indirect call.
#pragma once

#include "vesk/blend/pixel_ops.h"
#include "vesk/color/color_model.h"
#include "vesk/core/pixel.h"
#include "vesk/core/pixel_traits.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace vesk {

namespace blend_detail {

// The colour depth's channel maximum on the 64-bit scale the formulas compute in.
template <class P> inline constexpr uint64_t kMax = TPixelTraits<P>::kFull;

template <class P> inline constexpr bool kIs32 = std::is_same_v<P, TBpp32>;

// The blended value f(d, s) of one channel per mode, on the depth's scale.
struct FNormal
{
    template <class P> static uint64_t F(uint64_t, uint64_t s) { return s; }
};

struct FAdd
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d + s < kMax<P> ? d + s : kMax<P>; }
};

struct FSub
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d > s ? d - s : 0; }
};

struct FMul
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return TPixelTraits<P>::Div(s * d); }
};

struct FDiv
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        constexpr uint64_t M = kMax<P>;
        const uint64_t v = (d * (M + 1)) / (s + 1);
        return v < M ? v : M;
    }
};

// The bright branch multiplies by 2M + 1 - 2d, one more than 2 (M - d): white under black gives M - 1.
struct FOverlay
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        constexpr uint64_t M = kMax<P>;
        if (d < (M + 1) / 2) return TPixelTraits<P>::Div(2 * d * s);
        return M - TPixelTraits<P>::Div((2 * M + 1 - 2 * d) * (M - s));
    }
};

struct FScreen
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        constexpr uint64_t M = kMax<P>;
        return M - TPixelTraits<P>::Div((M - s) * (M - d));
    }
};

struct FLight
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d > s ? d : s; }
};

struct FDark
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d < s ? d : s; }
};

struct FDiff
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d > s ? d - s : s - d; }
};

// The rounding division of 2 d s runs one below the quotient at the top: 255 onto 255 gives 1.
struct FExclusion
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        return d + s - TPixelTraits<P>::Div(2 * d * s);
    }
};

struct FDodge
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        constexpr uint64_t M = kMax<P>;
        const uint64_t v = (d * (M + 1)) / (M + 1 - s);
        return v < M ? v : M;
    }
};

struct FBurn
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        constexpr uint64_t M = kMax<P>;
        const uint64_t h = ((M - d) * (M + 1)) / (s + 1);
        return h < M ? M - h : 0;
    }
};

struct FDodgeLinear
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d + s < kMax<P> ? d + s : kMax<P>; }
};

struct FBurnLinear
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        return d + s > kMax<P> ? d + s - kMax<P> : 0;
    }
};

// A float result on the 16-bit scale, truncated. Clamped first so that rounding noise can never wrap.
inline uint64_t FloatTo16(float r)
{
    const float f = r * 65535.0f;
    if (!(f > 0.0f)) return 0;
    if (f >= 65535.0f) return 65535;
    return uint64_t(f);
}

struct FSoftLight
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        if constexpr (kIs32<P>) {
            if (s < 128) return div255_64(2 * s * d) + div255_64(div255_64((255 - 2 * s) * d * d));
            return div255_64(2 * (255 - s) * d) + div255_64((2 * s - 255) * BlendTable()->sqrtTable[d]);
        } else {
            const float dn = float(d) / 65535.0f;
            const float sn = float(s) / 65535.0f;
            float r;
            if (sn < 0.5f) {
                r = (1.0f - (sn + sn)) * (dn * dn) + (dn + dn) * sn;
            } else {
                const float q = dn == 0.0f ? dn : std::sqrt(dn);
                r = ((sn + sn) + (-1.0f)) * q + (1.0f - sn) * (dn + dn);
            }
            return FloatTo16(r);
        }
    }
};

struct FHardLight
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s)
    {
        if constexpr (kIs32<P>) {
            if (s < 128) return div255_64(2 * s * d);
            return 255 - div255_64(2 * (255 - s) * (255 - d));
        } else {
            const float dn = float(d) / 65535.0f;
            const float sn = float(s) / 65535.0f;
            float r;
            if (sn < 0.5f)
                r = sn * (dn + dn);
            else
                r = ((1.0f - dn) * (-2.0f)) * (1.0f - sn) + 1.0f;
            return FloatTo16(r);
        }
    }
};

struct FHardmix
{
    template <class P> static uint64_t F(uint64_t d, uint64_t s) { return d + s < kMax<P> ? 0 : kMax<P>; }
};

// Step 4 of the frame: the blended value mixed back at weight w.
template <class P> [[gnu::always_inline]] inline uint64_t Mix(uint64_t d, uint64_t b, uint64_t w)
{
    constexpr uint64_t M = kMax<P>;
    return w == M ? b : TPixelTraits<P>::Div(d * (M - w) + b * w);
}

// A mode gives, through Y, the three mixed values Y (B, G, R) at weight w; false leaves the destination
// unchanged. The keep-alpha formulas write Y, the destination-alpha formulas mix it with the coverage.
template <class F> struct TChannelMode
{
    template <class P> static bool Y(const P& d, const P& s, uint64_t w, uint64_t* y)
    {
        y[0] = Mix<P>(d.b, F::template F<P>(d.b, s.b), w);
        y[1] = Mix<P>(d.g, F::template F<P>(d.g, s.g), w);
        y[2] = Mix<P>(d.r, F::template F<P>(d.r, s.r), w);
        return true;
    }
};

// The older additive form: the weighted source added without a mixing step.
struct TAddWeightedMode
{
    template <class P> static uint64_t Add(uint64_t d, uint64_t s, uint64_t w)
    {
        const uint64_t v = d + TPixelTraits<P>::Div(s * w);
        return v < kMax<P> ? v : kMax<P>;
    }
    template <class P> static bool Y(const P& d, const P& s, uint64_t w, uint64_t* y)
    {
        y[0] = Add<P>(d.b, s.b, w);
        y[1] = Add<P>(d.g, s.g, w);
        y[2] = Add<P>(d.r, s.r, w);
        return true;
    }
};

// Add follows the process-wide old-add switch; it must not change while blits run.
struct TAddMode
{
    template <class P> static bool Y(const P& d, const P& s, uint64_t w, uint64_t* y)
    {
        if (UseOldPixelAdd()) return TAddWeightedMode::Y<P>(d, s, w, y);
        return TChannelMode<FAdd>::Y<P>(d, s, w, y);
    }
};

enum class THsl { Hue, Saturation, Color, Luminosity };

// The HSL modes through the HCL model. With hueTest, Hue leaves a destination without hue (a grey) unchanged.
template <THsl K, bool hueTest> struct THslMode
{
    template <class P> static bool Y(const P& d, const P& s, uint64_t w, uint64_t* y)
    {
        float hd, cd, ld, hs, cs, ls;
        RGB2HCL(d, &hd, &cd, &ld);
        RGB2HCL(s, &hs, &cs, &ls);
        float h = hd, c = cd, l = ld;
        if constexpr (K == THsl::Hue) {
            if (hueTest && hd == -1.0f) return false;
            h = hs;
        } else if constexpr (K == THsl::Saturation) {
            c = cs;
        } else if constexpr (K == THsl::Color) {
            h = hs;
            c = cs;
        } else {
            l = ls;
        }
        unsigned long r, g, b;
        HCL2RGB(h, c, l, &r, &g, &b, static_cast<unsigned long>(kMax<P>));
        y[0] = Mix<P>(d.b, b, w);
        y[1] = Mix<P>(d.g, g, w);
        y[2] = Mix<P>(d.r, r, w);
        return true;
    }
};

// The common keep-alpha frame: weight, zero-weight exit, mode values, colour channels only.
template <class Mode, class P> inline void Keep(P* d, const P* s, typename TPixelTraits<P>::TOpacity op)
{
    using TC = typename TPixelTraits<P>::TChannel;
    const uint64_t w = TPixelTraits<P>::Div(uint64_t(s->a) * op);
    if (w == 0) return;
    uint64_t y[3];
    if (!Mode::template Y<P>(*d, *s, w, y)) return;
    d->b = TC(y[0]);
    d->g = TC(y[1]);
    d->r = TC(y[2]);
}

// Inv: the source darkness k inverts the destination, e = (M - 2d) k divided by M rounding toward minus
// infinity; d + q stays within 0 to M.
template <class P> inline uint64_t InvChannel(int64_t d, int64_t s, uint64_t w)
{
    constexpr int64_t M = int64_t(kMax<P>);
    const int64_t k = int64_t(TPixelTraits<P>::Div(uint64_t(M - s) * w));
    const int64_t e = (M - 2 * d) * k;
    int64_t q;
    if constexpr (kIs32<P>)
        q = (e + 1 + ((e + 1) >> 8)) >> 8;
    else
        q = (e + 1 + ((e + 1) >> 16)) >> 16;
    return uint64_t(d + q);
}

struct TInvMode
{
    template <class P> static bool Y(const P& d, const P& s, uint64_t w, uint64_t* y)
    {
        y[0] = InvChannel<P>(d.b, s.b, w);
        y[1] = InvChannel<P>(d.g, s.g, w);
        y[2] = InvChannel<P>(d.r, s.r, w);
        return true;
    }
};

// Inv has no zero-weight exit (k is 0 then, which leaves the destination as well).
template <class P> inline void KeepInv(P* d, const P* s, typename TPixelTraits<P>::TOpacity op)
{
    using TC = typename TPixelTraits<P>::TChannel;
    const uint64_t w = TPixelTraits<P>::Div(uint64_t(s->a) * op);
    uint64_t y[3];
    TInvMode::Y<P>(*d, *s, w, y);
    d->b = TC(y[0]);
    d->g = TC(y[1]);
    d->r = TC(y[2]);
}

using TNormalMode = TChannelMode<FNormal>;
using TSubMode = TChannelMode<FSub>;
using TMulMode = TChannelMode<FMul>;
using TDivMode = TChannelMode<FDiv>;
using TOverlayMode = TChannelMode<FOverlay>;
using TScreenMode = TChannelMode<FScreen>;
using TLightMode = TChannelMode<FLight>;
using TDarkMode = TChannelMode<FDark>;
using TDiffMode = TChannelMode<FDiff>;
using TExclusionMode = TChannelMode<FExclusion>;
using TDodgeMode = TChannelMode<FDodge>;
using TBurnMode = TChannelMode<FBurn>;
using TDodgeLinearMode = TChannelMode<FDodgeLinear>;
using TBurnLinearMode = TChannelMode<FBurnLinear>;
using TSoftLightMode = TChannelMode<FSoftLight>;
using THardLightMode = TChannelMode<FHardLight>;
using THardmixMode = TChannelMode<FHardmix>;

} // namespace blend_detail

// Normal. The shortcuts give the same values as the frame.
inline void PixelSet(TBpp32* d, const TBpp32* s, uint8_t op)
{
    if (op == 0 || s->a == 0) return;
    if (op == 255 && s->a == 255) {
        d->b = s->b;
        d->g = s->g;
        d->r = s->r;
        return;
    }
    const uint32_t c = op == 255 ? s->a : div255(uint32_t(op) * s->a);
    if (c == 0) return;
    const uint32_t k = 255 - c;
    d->b = uint8_t(div255(d->b * k + c * s->b));
    d->g = uint8_t(div255(d->g * k + c * s->g));
    d->r = uint8_t(div255(d->r * k + c * s->r));
}
inline void PixelSet(TBpp64* d, const TBpp64* s, uint16_t op)
{
    if (op == 65535 && s->a == 65535) {
        d->b = s->b;
        d->g = s->g;
        d->r = s->r;
        return;
    }
    blend_detail::Keep<blend_detail::TNormalMode>(d, s, op);
}

// Normal of a 16-bit source onto an 8-bit destination: the high bytes of the source, no early exit.
inline void PixelSet(TBpp32* d, const TBpp64* s, uint8_t op)
{
    const uint32_t w = div255((uint32_t(s->a) * op) >> 8);
    const uint32_t k = 255 - w;
    d->b = uint8_t(div255(d->b * k + (uint32_t(s->b) >> 8) * w));
    d->g = uint8_t(div255(d->g * k + (uint32_t(s->g) >> 8) * w));
    d->r = uint8_t(div255(d->r * k + (uint32_t(s->r) >> 8) * w));
}

// Add follows the old-add switch; Add2 always adds the weighted source.
inline void PixelSetAdd(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TAddMode>(d, s, op);
}
inline void PixelSetAdd(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TAddMode>(d, s, op);
}
inline void PixelSetAdd2(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TAddWeightedMode>(d, s, op);
}
inline void PixelSetAdd2(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TAddWeightedMode>(d, s, op);
}
inline void PixelSetSub(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TSubMode>(d, s, op);
}
inline void PixelSetSub(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TSubMode>(d, s, op);
}
inline void PixelSetMul(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TMulMode>(d, s, op);
}
inline void PixelSetMul(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TMulMode>(d, s, op);
}
inline void PixelSetDiv(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TDivMode>(d, s, op);
}
inline void PixelSetDiv(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TDivMode>(d, s, op);
}
inline void PixelSetOverlay(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TOverlayMode>(d, s, op);
}
inline void PixelSetOverlay(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TOverlayMode>(d, s, op);
}
inline void PixelSetScreen(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TScreenMode>(d, s, op);
}
inline void PixelSetScreen(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TScreenMode>(d, s, op);
}
inline void PixelSetLight(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TLightMode>(d, s, op);
}
inline void PixelSetLight(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TLightMode>(d, s, op);
}
inline void PixelSetDark(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TDarkMode>(d, s, op);
}
inline void PixelSetDark(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TDarkMode>(d, s, op);
}
inline void PixelSetDiff(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TDiffMode>(d, s, op);
}
inline void PixelSetDiff(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TDiffMode>(d, s, op);
}
inline void PixelSetExclusion(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TExclusionMode>(d, s, op);
}
inline void PixelSetExclusion(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TExclusionMode>(d, s, op);
}
inline void PixelSetDodge(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TDodgeMode>(d, s, op);
}
inline void PixelSetDodge(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TDodgeMode>(d, s, op);
}
inline void PixelSetBurn(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TBurnMode>(d, s, op);
}
inline void PixelSetBurn(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TBurnMode>(d, s, op);
}
inline void PixelSetDodgeLinear(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TDodgeLinearMode>(d, s, op);
}
inline void PixelSetDodgeLinear(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TDodgeLinearMode>(d, s, op);
}
inline void PixelSetBurnLinear(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TBurnLinearMode>(d, s, op);
}
inline void PixelSetBurnLinear(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TBurnLinearMode>(d, s, op);
}
inline void PixelSetSoftLight(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::TSoftLightMode>(d, s, op);
}
inline void PixelSetSoftLight(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::TSoftLightMode>(d, s, op);
}
inline void PixelSetHardLight(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THardLightMode>(d, s, op);
}
inline void PixelSetHardLight(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THardLightMode>(d, s, op);
}
inline void PixelSetHslHue(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Hue, true>>(d, s, op);
}
inline void PixelSetHslHue(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Hue, true>>(d, s, op);
}
inline void PixelSetHslSaturation(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Saturation, true>>(d, s, op);
}
inline void PixelSetHslSaturation(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Saturation, true>>(d, s, op);
}
inline void PixelSetHslColor(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Color, true>>(d, s, op);
}
inline void PixelSetHslColor(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Color, true>>(d, s, op);
}
inline void PixelSetHslLuminosity(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Luminosity, true>>(d, s, op);
}
inline void PixelSetHslLuminosity(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THslMode<blend_detail::THsl::Luminosity, true>>(d, s, op);
}
inline void PixelSetHardmix(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::Keep<blend_detail::THardmixMode>(d, s, op);
}
inline void PixelSetHardmix(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::Keep<blend_detail::THardmixMode>(d, s, op);
}
// Inv on both depths: a white source leaves the destination, a black one at full weight gives M - d.
inline void PixelSetInv(TBpp32* d, const TBpp32* s, uint8_t op)
{
    blend_detail::KeepInv(d, s, op);
}
inline void PixelSetInv(TBpp64* d, const TBpp64* s, uint16_t op)
{
    blend_detail::KeepInv(d, s, op);
}

} // namespace vesk
