#include "vesk/transform/sampler.h"

#include "vesk/image/image_size.h"

#include <algorithm>
#include <type_traits>

namespace vesk {

namespace {

// One tap; 0 outside the image. An absent tile gives its uniform value through the tile image's reader.
template <class TImage>
[[gnu::always_inline]] inline TSamplerPixelOf<TImage> Tap(const TImage* image, int64_t cx, int64_t cy)
{
    if (cx < 0 || cy < 0 || cx >= WidthOf(image) || cy >= HeightOf(image)) return TSamplerPixelOf<TImage>{};
    return image->PixelGet(int(cx), int(cy));
}

int64_t Wrap(int64_t v, int64_t size)
{
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

// A single-channel bilinear sum of 16-bit taps reaches 255 * 65535, where the shift form of the division
// by 255 falls one short (a full pixel would sample as 65534); the exact quotient agrees with it wherever
// that form is exact and keeps full at full.
uint32_t Div255Exact(uint64_t v)
{
    return uint32_t(v / 255);
}

template <class P> P BlendSingle(const TBilinearWeights& w, P p00, P p10, P p01, P p11)
{
    const uint64_t s =
        uint64_t(w.w00) * p00 + uint64_t(w.w10) * p10 + uint64_t(w.w01) * p01 + uint64_t(w.w11) * p11;
    if constexpr (std::is_same_v<P, TBpp8>)
        return P(div255(uint32_t(s)));
    else
        return P(Div255Exact(s));
}

// Colour taps: alpha-weighted colour, plain alpha; taps of alpha 0 lend nothing.
template <class P>
P BlendColour(const TBilinearWeights& w, const P& p00, const P& p10, const P& p01, const P& p11)
{
    using C = decltype(P{}.b);
    // Four taps of one alpha (opaque areas above all): the weights sum to 255, so the alpha cancels out of
    // each colour quotient, which becomes the plain weighted sum over 255, the same value without the
    // divisions by a varying sum.
    if (p00.a != 0 && p00.a == p10.a && p00.a == p01.a && p00.a == p11.a) {
        auto mix = [&w](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            return C((w.w00 * a + w.w10 * b + w.w01 * c + w.w11 * d) / 255u);
        };
        P out{};
        out.b = mix(p00.b, p10.b, p01.b, p11.b);
        out.g = mix(p00.g, p10.g, p01.g, p11.g);
        out.r = mix(p00.r, p10.r, p01.r, p11.r);
        const uint64_t v = uint64_t(255) * p00.a;
        if constexpr (std::is_same_v<P, TBpp32>)
            out.a = C(div255(uint32_t(v)));
        else
            out.a = C(Div255Exact(v));
        return out;
    }
    const P* taps[4] = {&p00, &p10, &p01, &p11};
    const uint32_t weights[4] = {w.w00, w.w10, w.w01, w.w11};
    uint64_t v = 0, sb = 0, sg = 0, sr = 0;
    for (int i = 0; i < 4; ++i) {
        const P& p = *taps[i];
        if (p.a == 0) continue;
        const uint64_t f = uint64_t(weights[i]) * p.a;
        v += f;
        sb += f * p.b;
        sg += f * p.g;
        sr += f * p.r;
    }
    P out{};
    if (v == 0) return out;
    out.b = C(sb / v);
    out.g = C(sg / v);
    out.r = C(sr / v);
    if constexpr (std::is_same_v<P, TBpp32>)
        out.a = C(div255(uint32_t(v)));
    else
        out.a = C(Div255Exact(v));
    return out;
}

template <class P> P Blend(const TBilinearWeights& w, const P& p00, const P& p10, const P& p01, const P& p11)
{
    if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        return BlendColour(w, p00, p10, p01, p11);
    else
        return BlendSingle(w, p00, p10, p01, p11);
}

TBilinearWeights WeightsAt(int64_t x, int64_t y)
{
    return BilinearWeights(uint32_t((x >> 8) & 255), uint32_t((y >> 8) & 255));
}

// t into [0, 1]; NaN becomes 0 so that no weight can turn NaN.
float ClampT(float t)
{
    if (!(t >= 0.0f)) return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

float Kernel(float s)
{
    if (s < 0.0f) s = -s;
    const float s2 = s * s;
    const float s3 = s2 * s;
    if (s <= 1.0f) return 1.25f * s3 - 2.25f * s2 + 1.0f;
    if (s <= 2.0f) return -0.75f * s3 + 3.75f * s2 - 6.0f * s + 3.0f;
    return 0.0f;
}

struct TWeights4
{
    float a, b, c, d;
};

TWeights4 Weights4(float t)
{
    t = ClampT(t);
    return TWeights4{Kernel(t + 1.0f), Kernel(t), Kernel(1.0f - t), Kernel(2.0f - t)};
}

float Sum4(const TWeights4& w, float a, float b, float c, float d)
{
    return ((a * w.a + b * w.b) + c * w.c) + d * w.d + 0.45f;
}

// Truncation toward zero; the bound and the NaN test only guard the conversion.
int64_t Trunc(float v)
{
    constexpr float kBound = 1.0e15f;
    if (v != v) return 0;
    return int64_t(std::clamp(v, -kBound, kBound));
}

template <class V> V Clamp4(int64_t v, V a, V b, V c, V d)
{
    const V lo = std::min(std::min(a, b), std::min(c, d));
    const V hi = std::max(std::max(a, b), std::max(c, d));
    return V(std::clamp<int64_t>(v, lo, hi));
}

// The four-tap blends take their weights ready-made, so that a bicubic sample works out the weights of
// each axis once rather than once per row.
template <class V> V Get4Single(V a, V b, V c, V d, const TWeights4& w)
{
    if (a == b && a == c && a == d) return a;
    return Clamp4(Trunc(Sum4(w, float(a), float(b), float(c), float(d))), a, b, c, d);
}

template <class P> P Get4Colour(const P& a, const P& b, const P& c, const P& d, const TWeights4& w)
{
    if (a == b && a == c && a == d) return a;
    using C = decltype(a.b);
    constexpr int64_t kFull = std::is_same_v<P, TBpp32> ? 255 : 65535;
    P out{};
    if (int64_t(a.a) + b.a + c.a + d.a == 4 * kFull) {
        out.b = Clamp4(Trunc(Sum4(w, a.b, b.b, c.b, d.b)), a.b, b.b, c.b, d.b);
        out.g = Clamp4(Trunc(Sum4(w, a.g, b.g, c.g, d.g)), a.g, b.g, c.g, d.g);
        out.r = Clamp4(Trunc(Sum4(w, a.r, b.r, c.r, d.r)), a.r, b.r, c.r, d.r);
        out.a = C(kFull);
        return out;
    }
    const int64_t m = Trunc(Sum4(w, a.a, b.a, c.a, d.a));
    const float fa = a.a, fb = b.a, fc = c.a, fd = d.a;
    // Colour weighted by alpha: terms (channel * weight) * alpha, divided by the blended alpha.
    auto channel = [&](C ca, C cb, C cc, C cd) {
        const float s = (((float(ca) * w.a) * fa + (float(cb) * w.b) * fb) + (float(cc) * w.c) * fc) +
                        (float(cd) * w.d) * fd + 0.45f;
        const int64_t v = Trunc(s);
        return Clamp4(m != 0 ? v / m : v, ca, cb, cc, cd);
    };
    out.b = channel(a.b, b.b, c.b, d.b);
    out.g = channel(a.g, b.g, c.g, d.g);
    out.r = channel(a.r, b.r, c.r, d.r);
    out.a = Clamp4(m, a.a, b.a, c.a, d.a);
    return out;
}

TBpp8 Get4W(TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d, const TWeights4& w)
{
    return Get4Single(a, b, c, d, w);
}
TBpp16 Get4W(TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d, const TWeights4& w)
{
    return Get4Single(a, b, c, d, w);
}
TBpp32 Get4W(const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d, const TWeights4& w)
{
    return Get4Colour(a, b, c, d, w);
}
TBpp64 Get4W(const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d, const TWeights4& w)
{
    return Get4Colour(a, b, c, d, w);
}

} // namespace

TBpp8 CBicubicFloat::Get4(TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d, float t)
{
    return Get4Single(a, b, c, d, Weights4(t));
}
TBpp16 CBicubicFloat::Get4(TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d, float t)
{
    return Get4Single(a, b, c, d, Weights4(t));
}
TBpp32 CBicubicFloat::Get4(const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d, float t)
{
    return Get4Colour(a, b, c, d, Weights4(t));
}
TBpp64 CBicubicFloat::Get4(const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d, float t)
{
    return Get4Colour(a, b, c, d, Weights4(t));
}

template <class TImage>
bool PixelGetAA(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    if (!image || x < -65536 || y < -65536) return false;
    const int64_t ix = x >> 16, iy = y >> 16;
    if (ix >= WidthOf(image) || iy >= HeightOf(image)) return false;
    out = Blend(WeightsAt(x, y), Tap(image, ix, iy), Tap(image, ix + 1, iy), Tap(image, ix, iy + 1),
                Tap(image, ix + 1, iy + 1));
    return true;
}

template <class TImage>
void PixelGetAALoop(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    if (!image || WidthOf(image) <= 0 || HeightOf(image) <= 0) return;
    const int64_t w = WidthOf(image), h = HeightOf(image);
    const int64_t ix = x >> 16, iy = y >> 16;
    const int c0 = int(Wrap(ix, w)), c1 = int(Wrap(ix + 1, w));
    const int r0 = int(Wrap(iy, h)), r1 = int(Wrap(iy + 1, h));
    out = Blend(WeightsAt(x, y), image->PixelGet(c0, r0), image->PixelGet(c1, r0), image->PixelGet(c0, r1),
                image->PixelGet(c1, r1));
}

template <class TImage>
bool PixelGetBC(const TImage* image, int64_t x, int64_t y, TSamplerPixelOf<TImage>& out, bool wrap)
{
    using P = TSamplerPixelOf<TImage>;
    out = P{};
    if (!image) return true;
    const int64_t w = WidthOf(image), h = HeightOf(image);
    const int64_t ix = x >> 16, iy = y >> 16;
    // One shift by the image size at most; anything still outside reads 0.
    auto shift = [wrap](int64_t v, int64_t size) {
        if (wrap) {
            if (v < 0)
                v += size;
            else if (v >= size)
                v -= size;
        }
        return v;
    };
    const float tx = float((x >> 8) & 255) / 255.0f;
    const float ty = float((y >> 8) & 255) / 255.0f;
    const TWeights4 wx = Weights4(tx);
    P rows[4];
    for (int j = 0; j < 4; ++j) {
        const int64_t r = shift(iy - 1 + j, h);
        P p[4];
        for (int i = 0; i < 4; ++i)
            p[i] = Tap(image, shift(ix - 1 + i, w), r);
        rows[j] = Get4W(p[0], p[1], p[2], p[3], wx);
    }
    out = Get4W(rows[0], rows[1], rows[2], rows[3], Weights4(ty));
    return true;
}

template bool PixelGetAA<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
template bool PixelGetAA<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
template bool PixelGetAA<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&);
template bool PixelGetAA<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&);
template bool PixelGetAA<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);
template bool PixelGetAA<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);
template bool PixelGetAA<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
template bool PixelGetAA<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

template void PixelGetAALoop<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&);
template void PixelGetAALoop<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&);

template void PixelGetAALoop<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&);
template void PixelGetAALoop<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&);
template void PixelGetAALoop<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&);

template void PixelGetAALoop<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&);

template bool PixelGetBC<CImage32>(const CImage32*, int64_t, int64_t, TBpp32&, bool);
template bool PixelGetBC<CImage8>(const CImage8*, int64_t, int64_t, TBpp8&, bool);
template bool PixelGetBC<CImage64>(const CImage64*, int64_t, int64_t, TBpp64&, bool);
template bool PixelGetBC<CImage16>(const CImage16*, int64_t, int64_t, TBpp16&, bool);
template bool PixelGetBC<CImageTile32>(const CImageTile32*, int64_t, int64_t, TBpp32&, bool);
template bool PixelGetBC<CImageTile64>(const CImageTile64*, int64_t, int64_t, TBpp64&, bool);
template bool PixelGetBC<CImageTile16>(const CImageTile16*, int64_t, int64_t, TBpp16&, bool);
template bool PixelGetBC<CImageTile8>(const CImageTile8*, int64_t, int64_t, TBpp8&, bool);

} // namespace vesk
