#include "vesk/transform/tile_rotzoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vesk/transform/fixed_point.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

constexpr int kTile = CImageTile32::kTile;
constexpr double kNegligible = 1e-12;

// The source tile last sampled from, so that neighbourhoods inside one tile read its flat image directly
// (the same taps PixelGet would give) instead of looking up a tile per tap.
template <class T> struct TSourceTile
{
    using P = typename CImageTile<T>::P;
    int c = INT32_MIN, r = INT32_MIN;
    const T* tile = nullptr;
    P uniform{};
    // Pixels of the tile that lie inside the image: [0, validW) x [0, validH).
    int validW = 0, validH = 0;

    void Select(const CImageTile<T>* src, int nc, int nr)
    {
        if (nc == c && nr == r) return;
        c = nc;
        r = nr;
        tile = src->GetTile(c, r, &uniform);
        validW = std::clamp(src->width - c * kTile, 0, kTile);
        validH = std::clamp(src->height - r * kTile, 0, kTile);
    }
};

// The sample at the 16.16 position (u, v), or false when nothing is to be written there.
template <class T>
bool Sample(const CImageTile<T>* src, TSourceTile<T>& cache, int filter, int64_t u, int64_t v,
            typename CImageTile<T>::P& out)
{
    using P = typename CImageTile<T>::P;
    constexpr bool kOneBit = CImageTile<T>::kDepth == 1;
    const int64_t ix = u >> 16, iy = v >> 16;
    const int64_t sw = src->width, sh = src->height;
    if (kOneBit || filter == PGF_NEAREST) {
        if (ix < 0 || iy < 0 || ix >= sw || iy >= sh) return false;
        cache.Select(src, int(ix >> 7), int(iy >> 7));
        const int lx = int(ix) - cache.c * kTile, ly = int(iy) - cache.r * kTile;
        out = cache.tile ? cache.tile->PixelGet(lx, ly) : cache.uniform;
        return !(out == P{});
    }
    if constexpr (!kOneBit) {
        // The taps span [ix - lo, ix + hi] by [iy - lo, iy + hi]; all outside the image read 0.
        const int lo = filter == PGF_BICUBIC ? 1 : 0;
        const int hi = filter == PGF_BICUBIC ? 2 : 1;
        if (ix + hi < 0 || iy + hi < 0 || ix - lo >= sw || iy - lo >= sh) return false;
        if (ix >= lo && iy >= lo) {
            cache.Select(src, int(ix >> 7), int(iy >> 7));
            const int lx = int(ix) - cache.c * kTile, ly = int(iy) - cache.r * kTile;
            if (lx >= lo && ly >= lo && lx + hi < cache.validW && ly + hi < cache.validH) {
                if (!cache.tile) {
                    if (cache.uniform == P{}) return false;
                } else {
                    const int64_t du = int64_t(cache.c) * kTile * 65536,
                                  dv = int64_t(cache.r) * kTile * 65536;
                    if (filter == PGF_BILINEAR)
                        PixelGetAA(cache.tile, u - du, v - dv, out);
                    else
                        PixelGetBC(cache.tile, u - du, v - dv, out, false);
                    return !(out == P{});
                }
            }
        }
        if (filter == PGF_BILINEAR)
            PixelGetAA(src, u, v, out);
        else
            PixelGetBC(src, u, v, out, false);
        return !(out == P{});
    }
    return false;
}

template <class T>
void RotZoom(CImageTile<T>* dst, const CImageTile<T>* src, int filter, const CVector2<double>* axis, int x,
             int y, double angle, double zoom, double cx, double cy, double ex, double ey, int w, int h,
             TProgressCallback callback)
{
    using P = typename CImageTile<T>::P;
    if (!dst || !src || dst == src || zoom == 0) return;
    if (filter < PGF_NEAREST || filter > PGF_BICUBIC) return;
    const int64_t rx0 = std::max<int64_t>(int64_t(x) + std::min(w, 0), 0);
    const int64_t ry0 = std::max<int64_t>(int64_t(y) + std::min(h, 0), 0);
    const int64_t rx1 = std::min<int64_t>(int64_t(x) + std::min(w, 0) + std::abs(int64_t(w)), dst->width);
    const int64_t ry1 = std::min<int64_t>(int64_t(y) + std::min(h, 0) + std::abs(int64_t(h)), dst->height);
    if (rx0 >= rx1 || ry0 >= ry1) return;
    const int x0 = int(rx0), y0 = int(ry0), x1 = int(rx1), y1 = int(ry1);

    CPixelLock<CImageTile<T>> lockDst(dst);
    CPixelLock<CImageTile<T>> lockSrc(src);

    // cos(pi / 2) and sin(pi) come out near 1e-16, not 0; taken as they are, they shift positions that lie
    // exactly on a pixel edge to the pixel before in some rows, and right-angle turns lose their exactness.
    double c = std::cos(angle), s = std::sin(angle);
    if (std::abs(c) < kNegligible) c = 0;
    if (std::abs(s) < kNegligible) s = 0;
    const double k = 1.0 / zoom;
    const double ax = axis ? axis->x : 1.0, ay = axis ? axis->y : 1.0;
    const int64_t stepU = Fixed16(k * ax * c, kFixedStepLimit);
    const int64_t stepV = Fixed16(k * ax * s, kFixedStepLimit);
    const double baseU = cx + 0.5 + ex * c - ey * s;
    const double baseV = cy + 0.5 + ex * s + ey * c;
    const double hw = double(dst->width / 2), hh = double(dst->height / 2);
    const double colX = (double(x0) - hw) * ax;

    TSourceTile<T> cache;
    constexpr auto kFull = TPixelTraits<P>::kFull;
    std::vector<int64_t> startU(kTile), startV(kTile);
    const int rows = y1 - y0;
    // Destination tile by destination tile, one band of tile rows at a time, so that each destination tile
    // is looked up once and written through its own flat image.
    for (int bandY = y0; bandY < y1;) {
        const int tileRow = bandY / kTile;
        const int bandEnd = std::min(y1, (tileRow + 1) * kTile);
        for (int yy = bandY; yy < bandEnd; ++yy) {
            const double rowY = (double(yy) - hh) * ay;
            startU[size_t(yy - bandY)] = Fixed16(baseU + (colX * c - rowY * s) * k, kFixedPosLimit);
            startV[size_t(yy - bandY)] = Fixed16(baseV + (colX * s + rowY * c) * k, kFixedPosLimit);
        }
        for (int tileX = x0; tileX < x1;) {
            const int tileCol = tileX / kTile;
            const int tileEnd = std::min(x1, (tileCol + 1) * kTile);
            T* out = nullptr;
            bool refused = false;
            for (int yy = bandY; yy < bandEnd && !refused; ++yy) {
                const int64_t first = int64_t(tileX - x0);
                int64_t u = startU[size_t(yy - bandY)] + first * stepU;
                int64_t v = startV[size_t(yy - bandY)] + first * stepV;
                const int ly = yy - tileRow * kTile;
                for (int xx = tileX; xx < tileEnd; ++xx, u += stepU, v += stepV) {
                    P sample{};
                    if (!Sample(src, cache, filter, u, v, sample)) continue;
                    if (!out) {
                        P uniform{};
                        out = dst->GetTile(tileCol, tileRow, &uniform);
                        if (!out) out = dst->AllocTile(tileCol, tileRow);
                        if (!out) {
                            refused = true;
                            break;
                        }
                    }
                    const int lx = xx - tileCol * kTile;
                    if constexpr (CImageTile<T>::kDepth == 32) {
                        // PixelSetDA at full opacity over a transparent pixel is the sample itself.
                        TBpp32* p = out->PixelAddressNC(lx, ly);
                        if (p->a == 0) {
                            *p = sample;
                            continue;
                        }
                    }
                    out->PixelSetDA(lx, ly, sample, kFull);
                }
            }
            tileX = tileEnd;
        }
        if (callback)
            for (int yy = bandY; yy < bandEnd; ++yy)
                CallbackPercent(callback, yy - y0, rows);
        bandY = bandEnd;
    }
}

} // namespace

#define VESK_TILE_ROTZOOM_DEF(n, P, I)                                                                       \
    void BltRotZoom(CImageTile<I>* dst, const CImageTile<I>* src, int filter, const CVector2<double>* axis,  \
                    int x, int y, double angle, double zoom, double cx, double cy, double ex, double ey,     \
                    int w, int h, TProgressCallback callback)                                                \
    {                                                                                                        \
        RotZoom(dst, src, filter, axis, x, y, angle, zoom, cx, cy, ex, ey, w, h, callback);                  \
    }
VESK_FOR_EACH_DEPTH(VESK_TILE_ROTZOOM_DEF)
#undef VESK_TILE_ROTZOOM_DEF

} // namespace vesk
