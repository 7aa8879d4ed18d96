#include "engine/filter/wc_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/filter/table_rows_internal.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/image/image.h"

namespace vesk {

using namespace table_detail;

namespace {

// clang-format off
// Falloff weights by band width b = 2 ... 11, distances 0 to b - 1.
constexpr int kFalloff[10][11] = {
    {255, 128},
    {255, 255, 127},
    {255, 255, 170, 85},
    {255, 255, 255, 170, 85},
    {255, 255, 255, 189, 126, 63},
    {255, 255, 255, 255, 189, 126, 63},
    {255, 255, 255, 255, 204, 153, 102, 51},
    {255, 255, 255, 255, 255, 204, 153, 102, 51},
    {255, 255, 255, 255, 255, 210, 168, 126, 84, 42},
    {255, 255, 255, 255, 255, 255, 210, 168, 126, 84, 42},
};
// clang-format on

// The alpha difference of two neighbours on the 8-bit scale.
inline int AlphaDiff(const TBpp32& a, const TBpp32& b)
{
    return std::abs(int(a.a) - int(b.a));
}
inline int AlphaDiff(const TBpp64& a, const TBpp64& b)
{
    return std::abs(int(a.a) - int(b.a)) >> 8;
}

template <class P> inline int EdgeOf(const P& l, const P& r, const P& u, const P& d, const int* curve)
{
    int g = AlphaDiff(l, r) + AlphaDiff(u, d);
    if (g == 0) return 0;
    if (l.a == 0 || r.a == 0 || u.a == 0 || d.a == 0) g += 255;
    return curve[std::min(g, 255)];
}

template <class T> int DetectT(const CImageTile<T>* image, int x, int y, const int* curve, bool ignoreBorder)
{
    using P = typename CImageTile<T>::P;
    if (!image || unsigned(x) >= unsigned(image->width) || unsigned(y) >= unsigned(image->height)) return 0;
    if (image->PixelGet(x, y).a == 0) return 0;
    if (ignoreBorder && (x == 0 || y == 0 || x == image->width - 1 || y == image->height - 1)) return 0;
    auto at = [&](int px, int py) {
        if (unsigned(px) >= unsigned(image->width) || unsigned(py) >= unsigned(image->height)) return P{};
        return image->PixelGet(px, py);
    };
    return EdgeOf(at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1), curve);
}

template <class T> int DetectFastT(const T* tile, int x, int y, const int* curve)
{
    const auto* row = tile->CacheMT(0, y);
    if (row[x].a == 0) return 0;
    return EdgeOf(row[x - 1], row[x + 1], tile->CacheMT(0, y - 1)[x], tile->CacheMT(0, y + 1)[x], curve);
}

// The rectangle clipped to the image (the whole image for null) and its tile range.
struct TRange
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // pixels
    int c0 = 0, r0 = 0, c1 = 0, r1 = 0; // tiles
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};
inline TRange RangeOf(const NRECT* rect, int w, int h)
{
    TRange g;
    if (rect) {
        g.x0 = int(std::max<int64_t>(rect->x, 0));
        g.y0 = int(std::max<int64_t>(rect->y, 0));
        g.x1 = int(std::min<int64_t>(int64_t(rect->x) + std::max(rect->width, 0), w));
        g.y1 = int(std::min<int64_t>(int64_t(rect->y) + std::max(rect->height, 0), h));
    } else {
        g.x1 = w;
        g.y1 = h;
    }
    if (g.Empty()) return g;
    g.c0 = g.x0 / 128;
    g.r0 = g.y0 / 128;
    g.c1 = (g.x1 + 127) / 128;
    g.r1 = (g.y1 + 127) / 128;
    return g;
}

template <class T>
void GetT(const CImageTile<T>* image, CImageTile8* edge, const NRECT* rect, int threshold,
          const CWcEdgeParam& param)
{
    if (!image || !edge || !image->tiles || !edge->tiles) return;
    int curve[256];
    CWcEdge::MakeCurve(curve);
    const TRange g = RangeOf(rect, image->width, image->height);
    if (g.Empty()) return;
    CImageLockPixelGuard<const CImageTile<T>> lock(image);
    CImageLockPixelGuard<CImageTile8> lockE(edge);
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) {
            const int idx = r * image->cols + c;
            const T* tile = image->tiles[idx];
            if (!tile && image->tileColors[idx].a == 0) continue;
            const bool last = c == image->cols - 1 || r == image->rows - 1;
            const int ox = c * 128, oy = r * 128;
            const int ya = std::max(g.y0 - oy, 0), yb = std::min(g.y1 - oy, 128);
            const int xa = std::max(g.x0 - ox, 0), xb = std::min(g.x1 - ox, 128);
            for (int y = ya; y < yb; ++y) {
                const bool ringRow = y == 0 || y == 127;
                for (int x = xa; x < xb; ++x) {
                    int e;
                    if (!last && !ringRow && x != 0 && x != 127)
                        // Inside a uniform tile every neighbour equals the pixel: no gradient.
                        e = tile ? DetectFastT(tile, x, y, curve) : 0;
                    else
                        e = DetectT(image, ox + x, oy + y, curve, param.ignoreBorder);
                    if (e > threshold) edge->PixelSet(ox + x, oy + y, uint8_t(std::min(e, 255)));
                }
            }
        }
}

// Pixel colour through the saturation boost and the darkening of edge strength t (1-255).
template <class P> P Colour(P p, int t, int mode)
{
    using C = decltype(p.b);
    constexpr double kN = double(C(~C(0)));
    const double r = p.r / kN, gr = p.g / kN, b = p.b / kN;
    const double mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    const double s = mx > 0.0 ? (mx - mn) / mx : 0.0;
    if (s != 0.0) {
        const double d = mx - mn;
        double h;
        if (r == mx)
            h = 60.0 * (gr - b) / d;
        else if (gr == mx)
            h = 60.0 * (2.0 + (b - r) / d);
        else
            h = 60.0 * (4.0 + (r - gr) / d);
        if (h < 0.0) h += 360.0;
        if (h >= 360.0) h = 0.0;
        const double s2 = std::min(1.0, s + t / 255.0 * 0.25);
        const double v = mx;
        const int k = std::clamp(int(h / 60.0), 0, 5);
        const double f = h / 60.0 - k;
        const double pp = v * (1.0 - s2), q = v * (1.0 - s2 * f), tt = v * (1.0 - s2 * (1.0 - f));
        double o[3];
        switch (k) {
        case 0:
            o[0] = v, o[1] = tt, o[2] = pp;
            break;
        case 1:
            o[0] = q, o[1] = v, o[2] = pp;
            break;
        case 2:
            o[0] = pp, o[1] = v, o[2] = tt;
            break;
        case 3:
            o[0] = pp, o[1] = q, o[2] = v;
            break;
        case 4:
            o[0] = tt, o[1] = pp, o[2] = v;
            break;
        default:
            o[0] = v, o[1] = pp, o[2] = q;
            break;
        }
        auto ch = [&](double x) { return C(std::clamp(x * kN, 0.0, kN)); };
        p.r = ch(o[0]);
        p.g = ch(o[1]);
        p.b = ch(o[2]);
    }
    const int op = mode == 0 ? t / 10 : t / 3;
    if constexpr (sizeof(C) == 1) {
        const P black(0, 0, 0, 255);
        vesk::PixelSet(&p, &black, uint8_t(op));
    } else {
        const P black(0, 0, 0, 65535);
        if (op > 0) vesk::PixelSet(&p, &black, uint16_t(op * 256));
    }
    return p;
}

template <class T>
void ApplyTileT(const CImage8* edgeTile, CImageTile<T>* image, int tileLeft, int tileTop, int left, int top,
                int right, int bottom, const CWcEdgeParam& param)
{
    if (!edgeTile || !image || param.mode < 0 || param.mode > 1) return;
    const int c = tileLeft / 128, r = tileTop / 128;
    if (!image->InGrid(c, r)) return;
    const int xa = std::max(left - tileLeft, 0), xb = std::min(right - tileLeft, 128);
    const int ya = std::max(top - tileTop, 0), yb = std::min(bottom - tileTop, 128);
    if (xb <= xa || yb <= ya) return;
    CImageLockPixelGuard<const CImage8> lockE(edgeTile);
    T* tile = image->tiles[r * image->cols + c];
    const int strength = std::clamp(param.strength, 0, 255);
    for (int y = ya; y < yb; ++y) {
        const uint8_t* e = edgeTile->CacheMT(0, y);
        for (int x = xa; x < xb; ++x) {
            const uint32_t u = e[x];
            if (u == 0) continue;
            if (!tile) {
                // A uniform transparent tile shows nothing that darkening could change.
                if (image->tileColors[r * image->cols + c].a == 0) return;
                if (!(tile = image->AllocTile(c, r))) return;
            }
            const int t = strength == 255 ? int(u) : int(DivideBy255(uint32_t(strength) * u));
            auto* row = tile->CacheMT(0, y);
            row[x] = Colour(row[x], t, param.mode);
        }
    }
}

template <class T>
void ApplyT(const CImageTile8* edge, CImageTile<T>* image, const CWcEdgeParam& param, const NRECT* rect)
{
    if (!edge || !image || !edge->tiles || !image->tiles || param.mode < 0) return;
    const TRange g = RangeOf(rect, image->width, image->height);
    if (g.Empty()) return;
    CImageLockPixelGuard<const CImageTile8> lockE(edge);
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    for (int r = g.r0; r < g.r1; ++r)
        for (int c = g.c0; c < g.c1; ++c) {
            if (!edge->InGrid(c, r)) continue;
            const CImage8* et = edge->tiles[r * edge->cols + c];
            if (et) CWcEdge::ApplyTile(et, image, c * 128, r * 128, g.x0, g.y0, g.x1, g.y1, param);
        }
}

} // namespace

void CWcEdge::MakeCurve(int* curve)
{
    for (int i = 0; i < 256; ++i)
        curve[i] = int(255.0 * std::pow(i / 255.0, 2.5));
}

int CWcEdge::Falloff(const CWcEdgeParam& param, int* weights)
{
    const int b = std::clamp(param.width, 1, 11);
    for (int i = 0; i < b; ++i)
        weights[i] = b == 1 || !param.fade ? 255 : kFalloff[b - 2][i];
    return b;
}

int CWcEdge::Detect(const CImageTile32* image, int x, int y, const int* curve, bool ignoreBorder)
{
    return DetectT(image, x, y, curve, ignoreBorder);
}
int CWcEdge::Detect(const CImageTile64* image, int x, int y, const int* curve, bool ignoreBorder)
{
    return DetectT(image, x, y, curve, ignoreBorder);
}
int CWcEdge::DetectFast(const CImage32* tile, int x, int y, const int* curve)
{
    return DetectFastT(tile, x, y, curve);
}
int CWcEdge::DetectFast(const CImage64* tile, int x, int y, const int* curve)
{
    return DetectFastT(tile, x, y, curve);
}

void CWcEdge::Get(const CImageTile32* image, CImageTile8* edge, const NRECT* rect, int threshold,
                  const CWcEdgeParam& param)
{
    GetT(image, edge, rect, threshold, param);
}
void CWcEdge::Get(const CImageTile64* image, CImageTile8* edge, const NRECT* rect, int threshold,
                  const CWcEdgeParam& param)
{
    GetT(image, edge, rect, threshold, param);
}

bool CWcEdge::ExtendBlur8(CImageTile8* edge, const CWcEdgeParam& param, const NRECT* rect)
{
    if (!edge || !edge->tiles) return true;
    int w[11];
    const int b = Falloff(param, w);
    const int W = edge->width, H = edge->height;
    const TRange g = RangeOf(rect, W, H);
    if (g.Empty() || b <= 1) return true;
    // The work block: the tile range, padded by the spread and clipped to the image.
    const int pad = b - 1;
    const int bx0 = std::max(g.c0 * 128 - pad, 0), by0 = std::max(g.r0 * 128 - pad, 0);
    const int bx1 = std::min(g.c1 * 128 + pad, W), by1 = std::min(g.r1 * 128 + pad, H);
    const int bw = bx1 - bx0, bh = by1 - by0;
    const int sx0 = std::min(g.c0 * 128, W), sx1 = std::min(g.c1 * 128, W);
    CImageLockPixelGuard<CImageTile8> lock(edge);
    std::vector<uint8_t> src(size_t(bw) * bh), tmp(size_t(bw) * bh, 0);
    for (int y = 0; y < bh; ++y)
        MaskRow(*edge, by0 + y, bx0, bw, src.data() + size_t(y) * bw);
    auto weigh = [&](uint32_t v, int d) { return w[d] == 255 ? v : v * uint32_t(w[d]) / 255; };
    // Rows inside the rectangle, every column of the tile range.
    for (int y = g.y0; y < g.y1; ++y) {
        const uint8_t* s = src.data() + size_t(y - by0) * bw;
        uint8_t* t = tmp.data() + size_t(y - by0) * bw;
        for (int x = sx0; x < sx1; ++x) {
            const uint32_t v = s[x - bx0];
            if (v == 0) continue;
            for (int j = -pad; j <= pad; ++j) {
                const int px = x + j;
                if (px < bx0 || px >= bx1) continue;
                const uint32_t cand = weigh(v, std::abs(j));
                if (cand > t[px - bx0]) t[px - bx0] = uint8_t(cand);
            }
        }
    }
    // Columns inside the rectangle back into the map.
    std::vector<uint8_t> out(src);
    for (int y = g.y0; y < g.y1; ++y) {
        const uint8_t* t = tmp.data() + size_t(y - by0) * bw;
        for (int x = g.x0; x < g.x1; ++x) {
            const uint32_t v = t[x - bx0];
            if (v == 0) continue;
            for (int l = -pad; l <= pad; ++l) {
                const int py = y + l;
                if (py < by0 || py >= by1) continue;
                const uint32_t cand = weigh(v, std::abs(l));
                uint8_t& o = out[size_t(py - by0) * bw + size_t(x - bx0)];
                if (cand > o) o = uint8_t(cand);
            }
        }
    }
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            const size_t i = size_t(y) * bw + size_t(x);
            if (out[i] != src[i]) edge->PixelSet(bx0 + x, by0 + y, out[i]);
        }
    return true;
}

void CWcEdge::Apply(const CImageTile8* edge, CImageTile32* image, const CWcEdgeParam& param,
                    const NRECT* rect)
{
    ApplyT(edge, image, param, rect);
}
void CWcEdge::Apply(const CImageTile8* edge, CImageTile64* image, const CWcEdgeParam& param,
                    const NRECT* rect)
{
    ApplyT(edge, image, param, rect);
}
void CWcEdge::ApplyTile(const CImage8* edgeTile, CImageTile32* image, int tileLeft, int tileTop, int left,
                        int top, int right, int bottom, const CWcEdgeParam& param)
{
    ApplyTileT(edgeTile, image, tileLeft, tileTop, left, top, right, bottom, param);
}
void CWcEdge::ApplyTile(const CImage8* edgeTile, CImageTile64* image, int tileLeft, int tileTop, int left,
                        int top, int right, int bottom, const CWcEdgeParam& param)
{
    ApplyTileT(edgeTile, image, tileLeft, tileTop, left, top, right, bottom, param);
}

} // namespace vesk
