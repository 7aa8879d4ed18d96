#include "engine/filter/gauss_blur.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/filter/blur_passes_internal.h"
#include "vesk/core/pixel_traits.h"

namespace vesk {

using namespace filter_detail;

int FilterRadius(double reach, int cap)
{
    if (!(reach >= 0) || !std::isfinite(reach)) return -1;
    if (cap < 0) cap = 0;
    return reach >= double(cap) ? cap : int(int64_t(reach));
}

template <class T> int* CGaussBlurMisc<T>::CreateGaussTable(double sigma, int* radius, int cap)
{
    *radius = -1;
    if (!FilterSigmaValid(sigma)) return nullptr;
    const int r = FilterRadius(3.0 * sigma, cap);
    auto* table = static_cast<int*>(std::malloc(sizeof(int) * (size_t(r) + 1)));
    if (!table) return nullptr;
    for (int i = 0; i <= r; ++i)
        table[i] = int(64.0 * std::exp(-(double(i) * double(i)) / (2.0 * sigma * sigma)));
    *radius = r;
    return table;
}

namespace {

// 8-bit colour sums stay below 2^32 while the window has at most 1000 taps: 255 x 64 x 255 per tap.
constexpr int kNarrowRadius = 499;

// n / d for n < 2^32 and 0 < d < 2^32 through one reciprocal, corrected to the truncating quotient.
inline uint32_t DivBy(uint32_t n, uint32_t d, double inv)
{
    uint32_t q = uint32_t(double(n) * inv);
    if (uint64_t(q) * d > n)
        --q;
    else if (uint64_t(q + 1) * d <= n)
        ++q;
    return q;
}

// The 32-bit colour output at x in 32-bit sums; the same numbers as the 64-bit form below.
inline TBpp32 GaussPixel32(const TBpp32* in, int x, int lo, int hi, const int* table)
{
    uint32_t wt = 0, as = 0, bs = 0, gs = 0, rs = 0;
    auto tap = [&](int k, uint32_t w) {
        wt += w;
        const uint32_t a = w * in[k].a;
        as += a;
        bs += in[k].b * a;
        gs += in[k].g * a;
        rs += in[k].r * a;
    };
    for (int k = lo; k < x; ++k)
        tap(k, uint32_t(table[x - k]));
    for (int k = x; k <= hi; ++k)
        tap(k, uint32_t(table[k - x]));
    if (as == 0) return TBpp32();
    const double inv = 1.0 / double(as);
    return TBpp32(uint8_t(DivBy(bs, as, inv)), uint8_t(DivBy(gs, as, inv)), uint8_t(DivBy(rs, as, inv)),
                  uint8_t(as / wt));
}

// The kernel over [s0, s1): weight total over the in-range taps; colour alpha-weighted. Outputs whose
// window holds no pixel with weight (alpha, or the value itself) are 0 without touching the taps, so a
// sparse drawing costs in proportion to its content.
template <class P> void GaussCompute(const P* in, P* out, int s0, int s1, int r, const int* table)
{
    thread_local std::vector<int32_t> live;
    live.resize(size_t(s1 - s0) + 1);
    live[0] = 0;
    for (int x = s0; x < s1; ++x) {
        bool on;
        if constexpr (kColour<P>)
            on = in[x].a != 0;
        else
            on = in[x] != 0;
        live[size_t(x - s0) + 1] = live[size_t(x - s0)] + (on ? 1 : 0);
    }
    for (int x = s0; x < s1; ++x) {
        const int lo = int(std::max<int64_t>(int64_t(x) - r, s0));
        const int hi = int(std::min<int64_t>(int64_t(x) + r, s1 - 1));
        if (live[size_t(hi - s0) + 1] == live[size_t(lo - s0)]) {
            out[x] = P{};
            continue;
        }
        if constexpr (std::is_same_v<P, TBpp32>) {
            if (r <= kNarrowRadius) {
                out[x] = GaussPixel32(in, x, lo, hi, table);
                continue;
            }
        }
        uint64_t wt = 0;
        if constexpr (kColour<P>) {
            uint64_t as = 0, bs = 0, gs = 0, rs = 0;
            auto tap = [&](int k, uint64_t w) {
                wt += w;
                const uint64_t a = w * in[k].a; // a transparent tap adds 0 everywhere
                as += a;
                bs += in[k].b * a;
                gs += in[k].g * a;
                rs += in[k].r * a;
            };
            for (int k = lo; k < x; ++k)
                tap(k, uint64_t(table[x - k]));
            for (int k = x; k <= hi; ++k)
                tap(k, uint64_t(table[k - x]));
            using C = decltype(P{}.a);
            out[x] = as == 0 ? P{} : P(C(bs / as), C(gs / as), C(rs / as), C(as / wt));
        } else {
            uint64_t sum = 0;
            auto tap = [&](int k, uint64_t w) {
                wt += w;
                sum += w * in[k];
            };
            for (int k = lo; k < x; ++k)
                tap(k, uint64_t(table[x - k]));
            for (int k = x; k <= hi; ++k)
                tap(k, uint64_t(table[k - x]));
            out[x] = sum == 0 ? P{} : P(sum / wt);
        }
    }
}

template <class P, class TS, class TD> struct TGaussLine
{
    using TScratch = std::vector<P>;
    const CImageTile<TS>* src;
    CImageTile<TD>* dst;
    bool alongX;
    int s0, s1, radius, length;
    const int* table;
    NRECT tiles;

    bool Prepare(TScratch& s) const
    {
        try {
            s.resize(2 * size_t(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    void CreateTiles() const { filter_detail::CreateTiles(*dst, tiles); }
    void Run(int l, TScratch& s, bool alloc) const { Pass(l, s.data(), s.data() + length, alloc); }

    // Returns whether the source segment held a non-zero pixel.
    bool Pass(int l, P* in, P* out, bool alloc) const
    {
        ReadLine<P>(*src, alongX, l, s0, s1, in);
        if (AllZero(in, s0, s1)) {
            // A single-channel destination may still hold an older value there; colour ones keep theirs,
            // which can only be fully transparent.
            if constexpr (!kColour<P>) WriteLine(*dst, alongX, l, s0, s1, out, alloc, true);
            return false;
        }
        GaussCompute(in, out, s0, s1, radius, table);
        WriteLine(*dst, alongX, l, s0, s1, out, alloc);
        return true;
    }
};

template <class TD, class TS>
void GaussPass(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma,
               bool alongX)
{
    using P = typename CImageTile<TD>::P;
    if (!info || !dst || !src || !FilterSigmaValid(sigma)) return;
    const TSegment seg(info->rect, src->width, src->height);
    if (seg.Empty()) return;
    int radius = 0;
    int* table = CGaussBlurMisc<TD>::CreateGaussTable(sigma, &radius, std::max(src->width, src->height));
    if (!table) return;
    {
        CImageLockPixelGuard<const CImageTile<TS>> lockS(src);
        CImageLockPixelGuard<CImageTile<TD>> lockD(dst);
        TGaussLine<P, TS, TD> line{src,
                                   dst,
                                   alongX,
                                   alongX ? seg.x0 : seg.y0,
                                   alongX ? seg.x1 : seg.y1,
                                   radius,
                                   alongX ? src->width : src->height,
                                   table,
                                   seg.Rect()};
        const int first = alongX ? seg.y0 : seg.x0, end = alongX ? seg.y1 : seg.x1;
        const NRECT& R = info->rect;
        const double base = alongX ? 0 : 50;
        const double from = alongX ? R.y : R.x, size = alongX ? R.height : R.width;
        const int every = kColour<P> ? 100 : 10;
        constexpr bool threads = kColour<P> && std::is_same_v<TD, TS>;
        const bool mt = RunLines(line, first, end, threads, [&](int l) {
            if (l % every == 0) CallbackPercent(info->callback, (l - from) / size * 100 * 0.5 + base);
        });
        if (mt) CallbackStep(info->callback, alongX ? 1 : 2, 2);
    }
    std::free(table);
}

template <class T> void GaussInPlace(const CFilterInfo* info, CImageTile<T>* image, double sigma)
{
    if (!info || !image || !FilterSigmaValid(sigma)) return;
    CImageTile<T> t1;
    if (!t1.Resize(image->width, image->height)) return;
    GaussPass(info, &t1, image, sigma, true);
    if (info->mask) {
        CImageTile<T> t2;
        if (!t2.Resize(image->width, image->height)) return;
        GaussPass(info, &t2, &t1, sigma, false);
        FilterMerge(info, image, &t2);
    } else {
        GaussPass(info, image, &t1, sigma, false);
    }
}

} // namespace

template <class T>
void CGaussBlurMisc<T>::GaussFilterXLine(int y, int x0, int x1, int radius, P* buffer, const int* table,
                                         const CImageTile<T>* src, CImageTile<T>* dst)
{
    if (radius < 0 || x1 <= x0) return;
    std::vector<P> out(size_t(src->width));
    TGaussLine<P, T, T> line{src, dst, true, x0, x1, radius, src->width, table, NRECT()};
    line.Pass(y, buffer, out.data(), true);
}

template <class T>
void CGaussBlurMisc<T>::GaussFilterYLine(int x, int y0, int y1, int radius, P* buffer, const int* table,
                                         const CImageTile<T>* src, CImageTile<T>* dst)
{
    if (radius < 0 || y1 <= y0) return;
    std::vector<P> out(size_t(src->height));
    TGaussLine<P, T, T> line{src, dst, false, y0, y1, radius, src->height, table, NRECT()};
    line.Pass(x, buffer, out.data(), true);
}

#define KV_GAUSS_FORMS(TD, TS)                                                                               \
    void GaussBlurX(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma)   \
    {                                                                                                        \
        GaussPass(info, dst, src, sigma, true);                                                              \
    }                                                                                                        \
    void GaussBlurY(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma)   \
    {                                                                                                        \
        GaussPass(info, dst, src, sigma, false);                                                             \
    }
KV_GAUSS_FORMS(CImage32, CImage32)
KV_GAUSS_FORMS(CImage64, CImage64)
KV_GAUSS_FORMS(CImage64, CImage32)
KV_GAUSS_FORMS(CImage8, CImage8)
KV_GAUSS_FORMS(CImage16, CImage16)
#undef KV_GAUSS_FORMS

#define KV_GAUSS_MISC(T)                                                                                     \
    template int* CGaussBlurMisc<T>::CreateGaussTable(double, int*, int);                                    \
    template void CGaussBlurMisc<T>::GaussFilterXLine(int, int, int, int, P*, const int*,                    \
                                                      const CImageTile<T>*, CImageTile<T>*);                 \
    template void CGaussBlurMisc<T>::GaussFilterYLine(int, int, int, int, P*, const int*,                    \
                                                      const CImageTile<T>*, CImageTile<T>*);
KV_GAUSS_MISC(CImage8)
KV_GAUSS_MISC(CImage16)
KV_GAUSS_MISC(CImage32)
KV_GAUSS_MISC(CImage64)
#undef KV_GAUSS_MISC

#define KV_GAUSS_BLUR(n, P, I)                                                                               \
    void GaussBlur(const CFilterInfo* info, CImageTile<I, 128>* image, double sigma)                         \
    {                                                                                                        \
        GaussInPlace(info, image, sigma);                                                                    \
    }
VESK_FOR_EACH_COLOUR_DEPTH(KV_GAUSS_BLUR)
VESK_FOR_EACH_GREY_DEPTH(KV_GAUSS_BLUR)
#undef KV_GAUSS_BLUR

void GaussBlur(const CFilterInfo* info, CImage8& image, double sigma)
{
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile8& t) { GaussInPlace(info, &t, sigma); });
}
void GaussBlur(const CFilterInfo* info, CImage16& image, double sigma)
{
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile16& t) { GaussInPlace(info, &t, sigma); });
}

} // namespace vesk
