/*
 * Keeps the paint a brush carries: a colour that picks up what lies on the layer, and a water
 * amount that runs down. InitWC averages the layer under the dab and starts one entry of wc from
 * that pick and the drawing colour. Each Mix call then pulls the paint towards four samples, pulls
 * it back towards the base and uses up water; the Color methods read the result. Initialize must
 * come before Mix at the same depth, because it stores the base that Mix returns to. Colour depths
 * can mix as pigment, while the grey depths use only red and baseGrey.
 */
#include "engine/stroke/brush_wc.h"

#include "engine/brush/brush_info.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/color/color_convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

// A paint value as a channel: NaN and values outside 0..full are clamped before the truncation.
template <class TOut> TOut Channel(double v, double full)
{
    // The negated test also catches NaN, which fails every ordered comparison; converting NaN or
    // an out-of-range double to an integer is undefined.
    if (!(v > 0)) return TOut(0);
    if (v >= full) return TOut(full);
    return TOut(v);
}

double Clamp01(double v)
{
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

// Colours are summed multiplied by alpha, so a fully transparent sample adds nothing: red 200 at
// alpha 255 and red 0 at alpha 0 average to 200.
template <class P> struct TMixSum
{
    double red = 0, green = 0, blue = 0, alpha = 0;

    void Add(const P& c)
    {
        red += double(c.r) * c.a;
        green += double(c.g) * c.a;
        blue += double(c.b) * c.a;
        alpha += c.a;
    }
    // The alpha-weighted mean colour, black without any alpha.
    void Mean(double& r, double& g, double& b) const
    {
        r = g = b = 0;
        // Avoids 0 / 0. In the plain mode the black result has no effect, since MixColour's weight
        // is then 0 too.
        if (alpha == 0) return;
        r = red / alpha;
        g = green / alpha;
        b = blue / alpha;
    }
};

} // namespace

// Colour depths share one body per channel range; pigment mode then replaces the interpolated colour with
// the mix of reflectances.
template <class P, class Fn>
static void InitializeColour(CDovidBrushWC& wc, const P& pick, const P& base, double ratio, double water,
                             double full, Fn toColour)
{
    // The pick counts by its coverage as well as by ratio, so a transparent pick leaves the base
    // colour. Base 100, an opaque pick of 200 and ratio 0.5 give 150.
    const double k = pick.a / full * ratio;
    wc.red = base.r + (double(pick.r) - base.r) * k;
    wc.green = base.g + (double(pick.g) - base.g) * k;
    wc.blue = base.b + (double(pick.b) - base.b) * k;
    wc.water = water;
    if (wc.mode != 1) return;
    // Pigment mode keeps two reflectances for later: baseReflect, which MixColour pulls back to,
    // and mix, the running paint. The channels are only derived from mix.
    wc.baseReflect = Reflect7(base, wc.colorMode);
    wc.mix = BlendKM7(wc.baseReflect, Reflect7(pick, wc.colorMode), float(k), wc.kmMode);
    const P c = toColour(wc.mix, wc.colorMode);
    wc.red = c.r;
    wc.green = c.g;
    wc.blue = c.b;
}

template <class P>
static void MixColour(CDovidBrushWC& wc, const P* samples, double amount, double back, double use,
                      double full, const P& base)
{
    TMixSum<P> sum;
    for (int i = 0; i < 4; ++i)
        sum.Add(samples[i]);
    double sr, sg, sb;
    sum.Mean(sr, sg, sb);
    // Mean coverage of the four samples times amount: two opaque and two transparent samples with
    // amount 0.4 give 0.2.
    const double k = sum.alpha / 4 / full * amount;
    if (wc.mode == 0) {
        wc.red += (sr - wc.red) * k;
        wc.green += (sg - wc.green) * k;
        wc.blue += (sb - wc.blue) * k;
        // The pull back acts on the already mixed value, so the order matters. Red 100 mixed
        // towards 200 at k = 0.2 becomes 120, then back = 0.5 towards base 100 gives 110.
        wc.red += (base.r - wc.red) * back;
        wc.green += (base.g - wc.green) * back;
        wc.blue += (base.b - wc.blue) * back;
    } else if (wc.mode == 1) {
        // Coverage already counts through k, so the mean colour goes in with a fixed 1.0f.
        const TReflect7 s =
            Reflect7(1.0f, float(sr / full), float(sg / full), float(sb / full), wc.colorMode);
        // Continues from mix, not from the channels, so the entry must have been initialised in
        // mode 1.
        wc.mix = BlendKM7(wc.mix, s, float(k), wc.kmMode);
        wc.mix = BlendKM7(wc.mix, wc.baseReflect, float(back), wc.kmMode);
        float a, r, g, b;
        GetARGB(wc.mix, a, r, g, b, wc.colorMode);
        wc.red = double(r) * full;
        wc.green = double(g) * full;
        wc.blue = double(b) * full;
    }
    wc.ApplyWater(use);
}

template <class P>
static void MixGrey(CDovidBrushWC& wc, const P* samples, double amount, double back, double use)
{
    // A plain mean of the r channels; the samples' alpha is not read. Red 100, samples 200, 200,
    // 100, 100 and amount 0.5 give 125, then back = 0.2 towards baseGrey 100 gives 120.
    const double mean = (double(samples[0].r) + samples[1].r + samples[2].r + samples[3].r) / 4;
    wc.red += (mean - wc.red) * amount;
    wc.red += (wc.baseGrey - wc.red) * back;
    wc.ApplyWater(use);
}

void CDovidBrushWC::Initialize32(TBpp32 pick, TBpp32 base, double ratio, double water_)
{
    base32 = base;
    InitializeColour(*this, pick, base, ratio, water_, 255.0,
                     [](const TReflect7& s, int kind) { return Bpp32(s, kind); });
}

void CDovidBrushWC::Initialize64(TBpp64 pick, TBpp64 base, double ratio, double water_)
{
    base64 = base;
    InitializeColour(*this, pick, base, ratio, water_, 65535.0,
                     [](const TReflect7& s, int kind) { return Bpp64(s, kind); });
}

void CDovidBrushWC::Initialize16(TBpp64 pick, TBpp64 base, double ratio, double water_)
{
    // Grey depths hold paint as the inverse of brightness, so a dark drawing colour gives a high
    // value. Only pick.r is read, and the mode plays no part.
    baseGrey = 65535.0 - ARGB2Y(base);
    red = baseGrey + (double(pick.r) - baseGrey) * ratio;
    water = water_;
}

void CDovidBrushWC::Initialize8(TBpp32 pick, TBpp32 base, double ratio, double water_)
{
    baseGrey = 255.0 - ARGB2Y(base);
    // With baseGrey 255, pick.r 55 and ratio 0.25 the paint starts at 255 - 50 = 205.
    red = baseGrey + (double(pick.r) - baseGrey) * ratio;
    water = water_;
}

void CDovidBrushWC::Mix32(TBpp32 c0, TBpp32 c1, TBpp32 c2, TBpp32 c3, double amount, double back, double use)
{
    const TBpp32 s[4] = {c0, c1, c2, c3};
    MixColour(*this, s, amount, back, use, 255.0, base32);
}

void CDovidBrushWC::Mix64(TBpp64 c0, TBpp64 c1, TBpp64 c2, TBpp64 c3, double amount, double back, double use)
{
    const TBpp64 s[4] = {c0, c1, c2, c3};
    MixColour(*this, s, amount, back, use, 65535.0, base64);
}

void CDovidBrushWC::Mix16(TBpp64 c0, TBpp64 c1, TBpp64 c2, TBpp64 c3, double amount, double back, double use)
{
    const TBpp64 s[4] = {c0, c1, c2, c3};
    MixGrey(*this, s, amount, back, use);
}

void CDovidBrushWC::Mix8(TBpp32 c0, TBpp32 c1, TBpp32 c2, TBpp32 c3, double amount, double back, double use)
{
    const TBpp32 s[4] = {c0, c1, c2, c3};
    MixGrey(*this, s, amount, back, use);
}

void CDovidBrushWC::ApplyWater(double use)
{
    // Water never rises here and stops at 0: 0.3 left with use 0.5 gives 0.
    water = std::max(0.0, water - std::clamp(use, 0.0, 1.0));
}

TBpp32 CDovidBrushWC::Color32() const
{
    // The remaining water becomes the alpha, so the paint fades as it runs out; water 0.5 gives
    // 127 after truncation.
    return TBpp32(Channel<uint8_t>(blue, 255), Channel<uint8_t>(green, 255), Channel<uint8_t>(red, 255),
                  Channel<uint8_t>(Clamp01(water) * 255, 255));
}

TBpp64 CDovidBrushWC::Color64() const
{
    return TBpp64(Channel<uint16_t>(blue, 65535), Channel<uint16_t>(green, 65535),
                  Channel<uint16_t>(red, 65535), Channel<uint16_t>(Clamp01(water) * 65535, 65535));
}

TBpp16 CDovidBrushWC::Color16() const
{
    // A single channel has no alpha, so water scales the value itself.
    return Channel<TBpp16>(red * Clamp01(water), 65535);
}

TBpp8 CDovidBrushWC::Color8() const
{
    return Channel<TBpp8>(red * Clamp01(water), 255);
}

void CDovidBrush::InitWC(int k, const CBrushStroke* stroke, const CDovidBrushUpdateInfo* info, double x,
                         double y)
{
    // wc must already be sized to hold k; otherwise nothing is initialised.
    if (k < 0 || size_t(k) >= wc.size() || !stroke || !stroke->Info() || !info) return;
    const CBrushInfo* brush = stroke->Info();
    // How easily the paint mixes, per kind; kinds without the option take all of the pick.
    int option = -1;
    if (brush->type == kBrushWC) option = 1;
    if (brush->type == kBrushBitmapWC) option = 5;
    if (brush->type == kBrushScatterWC) option = 7;
    // An option value of 0 takes the pick in full, 25 gives ratio 0.75, and 100 starts from the
    // drawing colour alone.
    const double ratio = option < 0 ? 1.0 : 1.0 - brush->property.slots[option].value / 100.0;
    std::vector<CVector2<double>> points;
    SetAveragePos(points, x, y, brush->Size() / 2);
    CDovidBrushWC& paint = wc[size_t(k)];
    // The layer type selects the buffer and the matching Initialize, each with water full at 1. If
    // that buffer is absent or the type is not listed, the entry keeps its previous paint.
    switch (layerType) {
    case 5:
        if (buffer.dest64)
            paint.Initialize64(PixelGetAverage(buffer.dest64, points), info->ColorFore64(), ratio, 1);
        break;
    case 4:
        if (buffer.dest32)
            paint.Initialize32(PixelGetAverage(buffer.dest32, points), info->foreColor, ratio, 1);
        break;
    case 3:
        if (buffer.dest16) {
            TBpp64 pick;
            // The grey average travels in r, the one channel Initialize16 reads from the pick.
            pick.r = PixelGetAverage(buffer.dest16, points);
            paint.Initialize16(pick, info->ColorFore64(), ratio, 1);
        }
        break;
    case 2:
        if (buffer.dest8) {
            TBpp32 pick;
            pick.r = PixelGetAverage(buffer.dest8, points);
            paint.Initialize8(pick, info->foreColor, ratio, 1);
        }
        break;
    default:
        break;
    }
}

} // namespace vesk
