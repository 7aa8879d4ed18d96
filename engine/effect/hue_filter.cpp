/*
 * Recolours pixels by converting each to hue-based components, changing those and converting back.
 * An entry point first rejects parameters that are not finite, then builds a model whose
 * constructor reduces them to the ranges Apply relies on. The tile forms pass a prototype record
 * holding the model to RunTileFront, and Func applies the record's own copy of it to one tile on a
 * worker. The flat forms run the same models through FlatModel on the calling thread. Apply
 * changes no model state, so workers share nothing mutable through it.
 */
#include "engine/effect/hue_filter.h"

#include <algorithm>
#include <cmath>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_model.h"

namespace vesk {

namespace {

using effect_detail::MixRGB;

template <class P> constexpr unsigned long kFull = sizeof(P) == 8 ? 65535ul : 255ul;

template <class P> float Unit(uint16_t v)
{
    return float(v) / float(kFull<P>);
}
template <class P> auto Channel(float v)
{
    using C = decltype(P().r);
    return C(hcl_detail::ToScale(v, kFull<P>));
}

// A shift into (-360, 360), which the single wrap of a hue sum brings back into 0 to below 360.
double HueShift(double hue)
{
    // fmod keeps the sign: 725 becomes 5 and -400 becomes -40. Added to a hue from 0 to below 360,
    // the sum stays above -360 and below 720.
    return std::fmod(hue, 360.0);
}
// Factors are never negative; above the cap every product is already capped at 1.
double Factor(double f)
{
    return std::clamp(f, 0.0, 1.0e6);
}

// Wraps only once, so h must lie above -360 and below 720. A tiny negative h can come back as
// exactly 360, because 360 - 1e-9 rounds to 360 in a float; THSVModel64::Apply handles that value
// itself.
float WrapHue(float h)
{
    if (h >= 360.0f)
        h -= 360.0f;
    else if (h < 0.0f)
        h += 360.0f;
    return h;
}

// Hue in degrees (0 to below 360) of channels whose maximum and minimum differ; red, green and blue are
// tested against the maximum in that order.
float HueOf(float r, float g, float b, float mx, float d)
{
    // The == tests are exact because mx is a copy of one of the three channels. With r = 1, g = 0,
    // b = 0.5 and d = 1 the first branch gives -0.5, so -30 degrees, which the last step turns
    // into 330.
    float h;
    if (r == mx)
        h = (g - b) / d;
    else if (g == mx)
        h = (b - r) / d + 2.0f;
    else
        h = (r - g) / d + 4.0f;
    h *= 60.0f;
    return h < 0.0f ? h + 360.0f : h;
}

struct TRGBf
{
    float r, g, b;
};

// m1 and m2 lie at equal distances from l: l = 0.75 with s = 0.5 gives m2 = 0.875 and m1 = 0.625.
// At l = 0 or 1 both equal l, so the saturation has no effect there.
TRGBf HLSColor(float h, float l, float s)
{
    if (s == 0.0f) return {l, l, l};
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    return {HLSValue(m1, m2, h + 120.0f), HLSValue(m1, m2, h), HLSValue(m1, m2, h - 120.0f)};
}

// Hue, lightness and saturation of a pixel.
template <class P> void ToHLS(const P& c, float& h, float& l, float& s)
{
    const float r = Unit<P>(c.r), g = Unit<P>(c.g), b = Unit<P>(c.b);
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    l = (mx + mn) * 0.5f;
    // Greys leave early: d would be 0, and for black and white so would the divisor of s. Past
    // this point both divisors are above 0.
    if (mx == mn) {
        s = 0.0f;
        h = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = l <= 0.5f ? d / (mx + mn) : d / (2.0f - mx - mn);
    h = HueOf(r, g, b, mx, d);
}

// The entry points call this before they build a model: a NaN would pass through std::clamp, and
// converting it to int in THSVModel32 is undefined.
bool Finite(double a, double b, double c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

// Fixed-point parameters: the shift in tenths of a degree, the factors in thousandths, all
// truncated. The limit of 1000 keeps the conversion within int and changes no result, as the
// smallest non-zero s or v times 1000 already reaches its maximum.
THSVModel32::THSVModel32(double hue, double saturation, double value)
    : shift10(int(HueShift(hue) * 10.0)), sat1000(int(std::min(Factor(saturation), 1000.0) * 1000.0)),
      val1000(int(std::min(Factor(value), 1000.0) * 1000.0))
{
}

TBpp32 THSVModel32::Apply(TBpp32 c) const
{
    int h, s, v;
    RGB2HSV_INT(c, &h, &s, &v);
    // Hues count tenths of a degree: h = 100 with a shift of -30 degrees gives -200, which wraps
    // to 3400.
    h += shift10;
    if (h >= 3600)
        h -= 3600;
    else if (h < 0)
        h += 3600;
    s = std::min(1000, int(int64_t(sat1000) * s / 1000));
    v = std::min(255, int(int64_t(val1000) * v / 1000));
    HSV2RGB_INT(h, s, v, &c);
    return c;
}

THSVModel64::THSVModel64(double hue, double saturation, double value)
    : hue(HueShift(hue)), saturation(Factor(saturation)), value(Factor(value))
{
}

TBpp64 THSVModel64::Apply(TBpp64 c) const
{
    using P = TBpp64;
    const float r = Unit<P>(c.r), g = Unit<P>(c.g), b = Unit<P>(c.b);
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    const float s = mx == 0.0f ? 0.0f : (mx - mn) / mx;
    const float h = s != 0.0f ? HueOf(r, g, b, mx, mx - mn) : 0.0f;
    float h2 = WrapHue(float(double(h) + hue));
    const float s2 = float(std::min(1.0, double(s) * saturation));
    const float v2 = float(std::min(1.0, double(mx) * value));
    TRGBf o{v2, v2, v2};
    if (s2 != 0.0f) {
        // WrapHue may return exactly 360, which would give sector 6 and end in the black default.
        if (h2 == 360.0f) h2 = 0.0f;
        // h2 = 90 gives sector 1 and f = 0.5; with v2 = 1 and s2 = 1 that makes p = 0 and q = 0.5,
        // so the colour becomes (0.5, 1, 0).
        const int i = int(std::floor(h2 / 60.0f));
        const float f = h2 / 60.0f - float(i);
        const float p = v2 * (1.0f - s2), q = v2 * (1.0f - s2 * f), t = v2 * (1.0f - s2 * (1.0f - f));
        switch (i) {
        case 0:
            o = {v2, t, p};
            break;
        case 1:
            o = {q, v2, p};
            break;
        case 2:
            o = {p, v2, t};
            break;
        case 3:
            o = {p, q, v2};
            break;
        case 4:
            o = {t, p, v2};
            break;
        case 5:
            o = {v2, p, q};
            break;
        default:
            o = {0.0f, 0.0f, 0.0f};
            break;
        }
    }
    c.r = Channel<P>(o.r);
    c.g = Channel<P>(o.g);
    c.b = Channel<P>(o.b);
    return c;
}

THLSModel::THLSModel(double hue, double lightness, double saturation)
    : hue(HueShift(hue)), lightness(Factor(lightness)), saturation(Factor(saturation))
{
}

template <class P> P THLSModel::Apply(P c) const
{
    float h, l, s;
    ToHLS(c, h, l, s);
    const float h2 = WrapHue(float(double(h) + hue));
    const float l2 = float(std::min(1.0, double(l) * lightness));
    const float s2 = float(std::min(1.0, double(s) * saturation));
    const TRGBf o = HLSColor(h2, l2, s2);
    c.r = Channel<P>(o.r);
    c.g = Channel<P>(o.g);
    c.b = Channel<P>(o.b);
    return c;
}

// Lightness has its own range because Apply uses it as a blend position, not as a factor on l: 0
// gives black, 1 no change and 2 full white.
THLS2Model::THLS2Model(double hue, double lightness, double saturation)
    : hue(HueShift(hue)), lightness(std::clamp(lightness, 0.0, 2.0)), saturation(Factor(saturation))
{
}

template <class P> P THLS2Model::Apply(P c) const
{
    float h, l, s;
    ToHLS(c, h, l, s);
    const float h2 = WrapHue(float(double(h) + hue));
    const float s2 = float(std::min(1.0, double(s) * saturation));
    const TRGBf o = HLSColor(h2, l, s2);
    const double k = lightness, full = double(kFull<P>);
    using C = decltype(P().r);
    // Works on the channel already reduced to an integer, and truncates. For an 8-bit 200, k = 0.5
    // gives 100 and k = 1.5 gives 200 + 55 * 0.5 = 227.5, stored as 227. With k from 0 to 2 the
    // result stays within 0 to full.
    auto light = [&](float v) {
        const double ch = double(Channel<P>(v));
        return C(k <= 1.0 ? ch * k : ch + (full - ch) * (k - 1.0));
    };
    c.r = light(o.r);
    c.g = light(o.g);
    c.b = light(o.b);
    return c;
}

THCLModel::THCLModel(float hue, float chroma, float luma)
    : hue(std::fmod(hue, 360.0f)), chroma(std::clamp(chroma, -1.0f, 1.0f)),
      luma(std::clamp(luma, -1.0f, 1.0f))
{
}

template <class P> P THCLModel::Apply(P c) const
{
    float h, ch, y;
    RGB2HCL(c, &h, &ch, &y);
    // The -1 of a grey is shifted like any hue; it matters once chroma is added.
    const float h2 = WrapHue(h + hue);
    // Positive amounts move ch part of the way to 1, negative ones scale it towards 0: 0.4 becomes
    // 0.7 at +0.5 and 0.2 at -0.5. A value from 0 to 1 stays there without a clamp; luma follows
    // the same rule.
    if (chroma > 0.0f)
        ch += (1.0f - ch) * chroma;
    else if (chroma < 0.0f)
        ch *= 1.0f + chroma;
    if (luma > 0.0f)
        y += (1.0f - y) * luma;
    else if (luma < 0.0f)
        y *= 1.0f + luma;
    HCL2RGB(h2, ch, y, c);
    return c;
}

template <class T, class TModel> void CColorModelThread<T, TModel>::Func(void* task)
{
    auto* rec = static_cast<CColorModelThread*>(GetTaskFuncParam(task));
    using P = typename TTileTraits<T>::TPixel;
    const TTileSpan sp = rec->span;
    // Indexed by tile x. MaskRow fills only x0 to x1 - 1, so entries outside the span are
    // uninitialised.
    uint8_t m[128];
    // Runs of one colour are converted once.
    P lastIn{}, lastOut{};
    bool have = false;
    for (int y = sp.y0; y < sp.y1; ++y) {
        if (!effect_detail::MaskRow(rec->mask, rec->maskOfsX, rec->maskOfsY, rec->originX, rec->originY, y,
                                    sp.x0, sp.x1, m))
            continue;
        P* row = effect_detail::RowOf(rec->tile, y);
        for (int x = sp.x0; x < sp.x1; ++x) {
            const P p = row[x];
            if (m[x] == 0 || p.a == 0) continue;
            if (!have || !(p == lastIn)) {
                lastIn = p;
                lastOut = rec->model.Apply(p);
                have = true;
            }
            // With a mask value of 128, an old 100 and a new 200 mix to (200 * 128 + 100 * 127) /
            // 255 = 150. MixRGB takes alpha from p.
            row[x] = m[x] == 255 ? lastOut : MixRGB(m[x], lastOut, p);
        }
    }
}

// Func is defined here and not in the header, so a new pairing of image and model needs its own
// line to link from other sources.
template struct CColorModelThread<CImage32, THSVModel32>;
template struct CColorModelThread<CImage64, THSVModel64>;
template struct CColorModelThread<CImage32, THLSModel>;
template struct CColorModelThread<CImage64, THLSModel>;
template struct CColorModelThread<CImage32, THLS2Model>;
template struct CColorModelThread<CImage64, THLS2Model>;
template struct CColorModelThread<CImage32, THCLModel>;
template struct CColorModelThread<CImage64, THCLModel>;

namespace {

template <class TThread, class TImage, class TModel>
bool RunModel(const CFilterInfo* info, CImageTile<TImage>* image, const TModel& model)
{
    // The temporary record is a prototype: RunTileFront copies it for each tile, then fills in the
    // tile, origin, span and mask.
    return effect_detail::RunTileFront(info, image, &TThread::Func, TThread(model));
}

} // namespace

bool FilterHSV(const CFilterInfo* info, CImageTile32* image, double hue, double saturation, double value)
{
    if (!Finite(hue, saturation, value)) return false;
    return RunModel<CFilterHSVThread32>(info, image, THSVModel32(hue, saturation, value));
}
bool FilterHSV(const CFilterInfo* info, CImageTile64* image, double hue, double saturation, double value)
{
    if (!Finite(hue, saturation, value)) return false;
    return RunModel<CFilterHSVThread64>(info, image, THSVModel64(hue, saturation, value));
}
bool FilterHLS(const CFilterInfo* info, CImageTile32* image, double hue, double lightness, double saturation)
{
    if (!Finite(hue, lightness, saturation)) return false;
    return RunModel<CFilterHLSThread<CImage32>>(info, image, THLSModel(hue, lightness, saturation));
}
bool FilterHLS(const CFilterInfo* info, CImageTile64* image, double hue, double lightness, double saturation)
{
    if (!Finite(hue, lightness, saturation)) return false;
    return RunModel<CFilterHLSThread<CImage64>>(info, image, THLSModel(hue, lightness, saturation));
}
bool FilterHLS2(const CFilterInfo* info, CImageTile32* image, double hue, double lightness, double saturation)
{
    if (!Finite(hue, lightness, saturation)) return false;
    return RunModel<CFilterHLS2Thread32>(info, image, THLS2Model(hue, lightness, saturation));
}
bool FilterHLS2(const CFilterInfo* info, CImageTile64* image, double hue, double lightness, double saturation)
{
    if (!Finite(hue, lightness, saturation)) return false;
    return RunModel<CFilterHLS2Thread64>(info, image, THLS2Model(hue, lightness, saturation));
}
bool FilterHCL(const CFilterInfo* info, CImageTile32* image, float hue, float chroma, float luma)
{
    if (!Finite(hue, chroma, luma)) return false;
    return RunModel<CFilterHCLThread32>(info, image, THCLModel(hue, chroma, luma));
}
bool FilterHCL(const CFilterInfo* info, CImageTile64* image, float hue, float chroma, float luma)
{
    if (!Finite(hue, chroma, luma)) return false;
    return RunModel<CFilterHCLThread64>(info, image, THCLModel(hue, chroma, luma));
}

namespace {

// The flat forms: every pixel, the last result reused for an equal pixel; with a mask the new colour is
// composited over the old at the mask's opacity (widened to 16 bits for 64-bit images).
template <class TImage, class TModel> void FlatModel(TImage* image, const CImage8* mask, const TModel& model)
{
    if (!image) return;
    // The loops index the mask with image coordinates, so a smaller mask would be read past its
    // end.
    if (mask && (mask->Width() != image->Width() || mask->Height() != image->Height())) return;
    using P = std::remove_cvref_t<decltype(*effect_detail::RowOf(image, 0))>;
    CImageLockPixelGuard<TImage> lockImage(image);
    CImageLockPixelGuard<const CImage8> lockMask(mask);
    P lastIn{}, lastOut{};
    // A default lastIn may equal the first pixel, so this flag tells whether lastOut holds a
    // result yet.
    bool have = false;
    for (int y = 0; y < image->Height(); ++y) {
        P* row = effect_detail::RowOf(image, y);
        const TBpp8* mrow = mask ? effect_detail::RowOf(mask, y) : nullptr;
        for (int x = 0; x < image->Width(); ++x) {
            const P p = row[x];
            if (mrow && mrow[x] == 0) continue;
            if (!have || !(p == lastIn)) {
                lastIn = p;
                lastOut = model.Apply(p);
                have = true;
            }
            if (!mrow) {
                row[x] = lastOut;
            } else if constexpr (sizeof(P) == 8) {
                // The factor 257 maps the 8-bit range exactly onto 16 bits: 255 * 257 = 65535 and
                // 128 * 257 = 32896.
                PixelSet(&row[x], &lastOut, uint16_t(mrow[x] * 257u));
            } else {
                PixelSet(&row[x], &lastOut, uint8_t(mrow[x]));
            }
        }
    }
}

} // namespace

void FilterHSV(CImage32* image, const CImage8* mask, double hue, double saturation, double value)
{
    if (Finite(hue, saturation, value)) FlatModel(image, mask, THSVModel32(hue, saturation, value));
}
void FilterHSV(CImage64* image, const CImage8* mask, double hue, double saturation, double value)
{
    if (Finite(hue, saturation, value)) FlatModel(image, mask, THSVModel64(hue, saturation, value));
}
void FilterHLS(CImage32* image, const CImage8* mask, double hue, double lightness, double saturation)
{
    if (Finite(hue, lightness, saturation)) FlatModel(image, mask, THLSModel(hue, lightness, saturation));
}

} // namespace vesk
