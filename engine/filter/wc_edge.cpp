/*
 * Derives an outline from the alpha channel of an image and paints it back by raising saturation
 * and darkening the pixels under it. One path keeps the strengths in a tiled 8-bit map: Get fills
 * it, ExtendBlur8 widens the lines in place and Apply recolours the image tile by tile through
 * ApplyTile. The other works on a flat buffer: EdgeRect computes and spreads the strengths of a
 * rectangle in one go, StoreRect copies such a buffer into a map and ApplyRect paints from it.
 * Both paths share the curve of MakeCurve, the weights of Falloff and the recolouring in
 * ApplyRows.
 */
#include "engine/filter/wc_edge.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/filter/table_rows_internal.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"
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
    // The shift comes after the subtraction, so 16-bit alphas closer than 256 count as equal: 300
    // and 100 give 200 >> 8 = 0, while shifting each first would give 1. The full span 65535 gives
    // 255.
    return std::abs(int(a.a) - int(b.a)) >> 8;
}

// Edge strength from the four direct neighbours; the pixel's own alpha is left to the callers,
// which return 0 for a transparent pixel before coming here. curve must hold the 256 entries
// written by MakeCurve.
template <class P> inline int EdgeOf(const P& l, const P& r, const P& u, const P& d, const int* curve)
{
    int g = AlphaDiff(l, r) + AlphaDiff(u, d);
    // This test has to come before the 255 is added: a pixel whose left and right match and whose
    // upper and lower match has no edge, even if some of those neighbours are transparent.
    if (g == 0) return 0;
    // Touching full transparency lifts a gradient of even 1 to 256, which the cap below turns into
    // 255, the strongest entry of the curve. Without it a soft outer rim would come out faint.
    if (l.a == 0 || r.a == 0 || u.a == 0 || d.a == 0) g += 255;
    return curve[std::min(g, 255)];
}

// The bounds-checked form of the detector, good for any coordinates: a position outside the image,
// a null image or a transparent pixel gives 0. It looks up each neighbour through the image, so it
// can cross tile borders, at the price of more work per pixel than DetectFastT.
template <class T> int DetectT(const CImageTile<T>* image, int x, int y, const int* curve, bool ignoreBorder)
{
    using P = typename CImageTile<T>::P;
    // The unsigned casts turn negative coordinates into huge values, so one comparison per axis
    // rejects both sides.
    if (!image || unsigned(x) >= unsigned(image->width) || unsigned(y) >= unsigned(image->height)) return 0;
    if (image->PixelGet(x, y).a == 0) return 0;
    if (ignoreBorder && (x == 0 || y == 0 || x == image->width - 1 || y == image->height - 1)) return 0;
    auto at = [&](int px, int py) {
        if (unsigned(px) >= unsigned(image->width) || unsigned(py) >= unsigned(image->height)) return P{};
        return image->PixelGet(px, py);
    };
    return EdgeOf(at(x - 1, y), at(x + 1, y), at(x, y - 1), at(x, y + 1), curve);
}

// Reads the neighbours straight from the tile without any check. x and y must lie in 1 to 126, or
// the reads leave the tile, and the tile must exist.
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
// The sums are taken in 64 bits so that a rectangle reaching past the int range cannot wrap before
// it is clipped. A negative width or height counts as 0 and gives an empty range, in which case
// the tile indices stay 0.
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
    // The end is exclusive and rounded up: x1 = 256 gives 383 / 128 = 2 tiles, x1 = 257 gives 3.
    g.c1 = (g.x1 + 127) / 128;
    g.r1 = (g.y1 + 127) / 128;
    return g;
}

// Writes into the map the strengths that exceed the threshold and leaves the other pixels as they
// were; nothing is cleared, so values from an earlier run stay unless the caller resets the map
// first. Image and map are addressed with the same coordinates.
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
            // A uniform tile of alpha 0 holds no pixel that could carry an edge, because
            // transparent pixels yield 0. The edge along its border is recorded by the visible
            // pixels of the neighbouring tiles.
            if (!tile && image->tileColors[idx].a == 0) continue;
            // Tiles of the last column or row may reach past the image, so their inner pixels need
            // the bounds checks of DetectT too.
            const bool last = c == image->cols - 1 || r == image->rows - 1;
            const int ox = c * 128, oy = r * 128;
            const int ya = std::max(g.y0 - oy, 0), yb = std::min(g.y1 - oy, 128);
            const int xa = std::max(g.x0 - ox, 0), xb = std::min(g.x1 - ox, 128);
            for (int y = ya; y < yb; ++y) {
                const bool ringRow = y == 0 || y == 127;
                for (int x = xa; x < xb; ++x) {
                    int e;
                    // The fast road is for pixels whose four neighbours share the tile. It can do
                    // without ignoreBorder, since the outermost pixels of the image lie on a
                    // tile's ring or in the last column or row and so take the other road.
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

// i / 255 for the 8-bit channels and the saturation gain t / 255 x 0.25 of each edge strength, computed
// once with the very expressions they replace.
struct TColourTables
{
    double unit[256];
    // Strength 255 adds 0.25 to the saturation, which Colour then caps at 1.
    double gain[256];
    TColourTables()
    {
        for (int i = 0; i < 256; ++i) {
            unit[i] = i / 255.0;
            gain[i] = i / 255.0 * 0.25;
        }
    }
};
const TColourTables& ColourTables()
{
    // A function-local static is built once, on first use, and the language makes that
    // initialisation thread-safe.
    static const TColourTables tables;
    return tables;
}

// Pixel colour through the saturation boost and the darkening of edge strength t (1-255). The hue and
// sextant are chosen by selects rather than branches: edge pixels of painted colour take them at random.
template <class P> P Colour(P p, int t, int mode, const TColourTables& tables)
{
    using C = decltype(p.b);
    // The largest channel value, 255 or 65535, taken from the channel type so that one body serves
    // both depths.
    constexpr double kN = double(C(~C(0)));
    double r, gr, b;
    if constexpr (sizeof(C) == 1) {
        r = tables.unit[p.r], gr = tables.unit[p.g], b = tables.unit[p.b];
    } else {
        r = p.r / kN, gr = p.g / kN, b = p.b / kN;
    }
    const double mx = std::max({r, gr, b}), mn = std::min({r, gr, b});
    // Black has no defined saturation; the test avoids 0 / 0 and treats it as grey.
    const double s = mx > 0.0 ? (mx - mn) / mx : 0.0;
    // Grey pixels skip the whole hue part, which also keeps the division by d below away from
    // zero. With full strength, (200, 100, 50) has saturation 0.75, raised to 1, and hue 20, so it
    // comes out near (200, 66, 0) before the darkening.
    if (s != 0.0) {
        const double d = mx - mn;
        // On a tie red wins over green and green over blue. The vector form keeps the same
        // priority, which it needs to give the same hue.
        const bool rMax = r == mx, gMax = !rMax && gr == mx;
        // Red largest: 60 (g - b) / d; else 60 (2 + (b - r) / d) or 60 (4 + (r - g) / d).
        const double num = rMax ? 60.0 * (gr - b) : gMax ? b - r : r - gr;
        const double quo = num / d;
        double h = rMax ? quo : 60.0 * ((gMax ? 2.0 : 4.0) + quo);
        // Red as the maximum with more blue than green gives a negative hue: -20 becomes 340.
        h = h < 0.0 ? h + 360.0 : h;
        // A tiny negative hue plus 360 can round to exactly 360, which belongs to sextant 0 and
        // not to a seventh one.
        h = h >= 360.0 ? 0.0 : h;
        const double s2 = std::min(1.0, s + tables.gain[t]);
        const double v = mx;
        const double h6 = h / 60.0;
        const int k = std::clamp(int(h6), 0, 5);
        const double f = h6 - k;
        // v, q, p, t of the sextant formulas, and which of them each channel takes per sextant.
        const double vals[4] = {v, v * (1.0 - s2 * f), v * (1.0 - s2), v * (1.0 - s2 * (1.0 - f))};
        static constexpr uint8_t kPick[6][3] = {{0, 3, 2}, {1, 0, 2}, {2, 0, 3},
                                                {2, 1, 0}, {3, 2, 0}, {0, 2, 1}};
        // Scales back and truncates rather than rounds; Channel8Avx2 truncates as well, and the
        // two must stay alike.
        auto ch = [&](double x) { return C(std::clamp(x * kN, 0.0, kN)); };
        p.r = ch(vals[kPick[k][0]]);
        p.g = ch(vals[kPick[k][1]]);
        p.b = ch(vals[kPick[k][2]]);
    }
    // Opacity of the black on the 8-bit scale: strength 255 gives 25 in mode 0 and 85 otherwise.
    // Strengths under 10, or under 3, give 0.
    const int op = mode == 0 ? t / 10 : t / 3;
    if constexpr (sizeof(C) == 1) {
        const P black(0, 0, 0, 255);
        vesk::PixelSet(&p, &black, uint8_t(op));
    } else {
        const P black(0, 0, 0, 65535);
        // The opacity moves to the 16-bit scale by 256, so 85 becomes 21760.
        if (op > 0) vesk::PixelSet(&p, &black, uint16_t(op * 256));
    }
    return p;
}

// The darkening step of Colour alone, for a pixel whose colour part is done.
inline TBpp32 Darken(TBpp32 p, int t, int mode)
{
    const int op = mode == 0 ? t / 10 : t / 3;
    const TBpp32 black(0, 0, 0, 255);
    vesk::PixelSet(&p, &black, uint8_t(op));
    return p;
}

#if VESK_SIMD_AVX2
// C(clamp(x 255, 0, 255)) of Colour on four lanes.
VESK_AVX2_INLINE __m128i Channel8Avx2(__m256d x)
{
    const __m256d n = _mm256_set1_pd(255.0);
    return _mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(x, n), _mm256_setzero_pd()), n));
}

// table[index[0 .. 4)] on four lanes.
VESK_AVX2_INLINE __m256d Gather4Avx2(const double* table, const int* index)
{
    // The intrinsic takes the highest lane first, so the indices are listed backwards to put
    // index[0] in lane 0.
    return _mm256_set_pd(table[index[3]], table[index[2]], table[index[1]], table[index[0]]);
}

// Colour of four 8-bit pixels of a row at once: the same double operations in the same order, lane by
// lane, so every result matches Colour bit for bit; the sextant's pick and the darkening stay per pixel.
VESK_AVX2 void Colour4Avx2(TBpp32* row, const int* xs, const int* ts, int mode, const TColourTables& tables)
{
    TBpp32 px[4];
    alignas(16) int ri[4], gi[4], bi[4];
    for (int j = 0; j < 4; ++j) {
        px[j] = row[xs[j]];
        ri[j] = px[j].r, gi[j] = px[j].g, bi[j] = px[j].b;
    }
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    const __m256d sixty = _mm256_set1_pd(60.0);
    const __m256d r = Gather4Avx2(tables.unit, ri), g = Gather4Avx2(tables.unit, gi),
                  b = Gather4Avx2(tables.unit, bi);
    const __m256d mx = _mm256_max_pd(_mm256_max_pd(r, g), b), mn = _mm256_min_pd(_mm256_min_pd(r, g), b);
    const __m256d d = _mm256_sub_pd(mx, mn);
    const __m256d lit = _mm256_cmp_pd(mx, zero, _CMP_GT_OQ);
    // Lanes with a maximum of 0 divide by 1 instead and are then masked to 0, the vector form of
    // the mx > 0 test in Colour.
    const __m256d s = _mm256_and_pd(_mm256_div_pd(d, _mm256_blendv_pd(one, mx, lit)), lit);
    const __m256d act = _mm256_cmp_pd(s, zero, _CMP_NEQ_OQ);
    const int actMask = _mm256_movemask_pd(act);
    if (actMask != 0) {
        // Grey lanes get a divisor of 1 so that no NaN or infinity arises in them; their results
        // are dropped later through actMask.
        const __m256d dSafe = _mm256_blendv_pd(one, d, act);
        const __m256d rMax = _mm256_cmp_pd(r, mx, _CMP_EQ_OQ);
        const __m256d gMax = _mm256_andnot_pd(rMax, _mm256_cmp_pd(g, mx, _CMP_EQ_OQ));
        const __m256d num = _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), gMax),
                                             _mm256_mul_pd(sixty, _mm256_sub_pd(g, b)), rMax);
        const __m256d quo = _mm256_div_pd(num, dSafe);
        const __m256d base = _mm256_blendv_pd(_mm256_set1_pd(4.0), _mm256_set1_pd(2.0), gMax);
        __m256d h = _mm256_blendv_pd(_mm256_mul_pd(sixty, _mm256_add_pd(base, quo)), quo, rMax);
        h = _mm256_blendv_pd(h, _mm256_add_pd(h, _mm256_set1_pd(360.0)), _mm256_cmp_pd(h, zero, _CMP_LT_OQ));
        h = _mm256_blendv_pd(h, zero, _mm256_cmp_pd(h, _mm256_set1_pd(360.0), _CMP_GE_OQ));
        const __m256d tq = Gather4Avx2(tables.gain, ts);
        const __m256d sum = _mm256_add_pd(s, tq);
        // Taking the sum only where it is below 1 reproduces std::min(1.0, sum) of the scalar
        // form.
        const __m256d s2 = _mm256_blendv_pd(one, sum, _mm256_cmp_pd(sum, one, _CMP_LT_OQ));
        const __m256d h6 = _mm256_div_pd(h, sixty);
        const __m128i k =
            _mm_min_epi32(_mm_max_epi32(_mm256_cvttpd_epi32(h6), _mm_setzero_si128()), _mm_set1_epi32(5));
        const __m256d f = _mm256_sub_pd(h6, _mm256_cvtepi32_pd(k));
        const __m256d v = mx;
        const __m256d q = _mm256_mul_pd(v, _mm256_sub_pd(one, _mm256_mul_pd(s2, f)));
        const __m256d pp = _mm256_mul_pd(v, _mm256_sub_pd(one, s2));
        const __m256d tt = _mm256_mul_pd(v, _mm256_sub_pd(one, _mm256_mul_pd(s2, _mm256_sub_pd(one, f))));
        // Indexed by formula first and lane second, so the pick selects a row and j the pixel
        // within it.
        alignas(16) int vals[4][4], kk[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(vals[0]), Channel8Avx2(v));
        _mm_store_si128(reinterpret_cast<__m128i*>(vals[1]), Channel8Avx2(q));
        _mm_store_si128(reinterpret_cast<__m128i*>(vals[2]), Channel8Avx2(pp));
        _mm_store_si128(reinterpret_cast<__m128i*>(vals[3]), Channel8Avx2(tt));
        _mm_store_si128(reinterpret_cast<__m128i*>(kk), k);
        // This table must stay equal to the one in Colour, or the result of a pixel would depend
        // on which road it took.
        static constexpr uint8_t kPick[6][3] = {{0, 3, 2}, {1, 0, 2}, {2, 0, 3},
                                                {2, 1, 0}, {3, 2, 0}, {0, 2, 1}};
        for (int j = 0; j < 4; ++j) {
            if (!(actMask >> j & 1)) continue;
            const uint8_t* pick = kPick[kk[j]];
            px[j].r = uint8_t(vals[pick[0]][j]);
            px[j].g = uint8_t(vals[pick[1]][j]);
            px[j].b = uint8_t(vals[pick[2]][j]);
        }
    }
    for (int j = 0; j < 4; ++j)
        row[xs[j]] = Darken(px[j], ts[j], mode);
}
#endif

// Colour over the listed pixels of one row. A grey pixel (the transparent ones included) has no saturation
// to raise and is only darkened, so the vector road takes the coloured ones alone.
inline void ColourRun(TBpp32* row, const int* xs, const int* ts, int count, int mode,
                      const TColourTables& tables)
{
    int i = 0;
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) {
        int cx[128], ct[128], n = 0;
        for (; i < count; ++i) {
            const TBpp32 p = row[xs[i]];
            // Grey pixels are finished here and the coloured ones packed together, so that groups
            // of four are full wherever possible. Finishing them out of order does no harm, as
            // each pixel depends on itself alone.
            if (p.r == p.g && p.g == p.b) {
                row[xs[i]] = Darken(p, ts[i], mode);
            } else {
                cx[n] = xs[i];
                ct[n++] = ts[i];
            }
        }
        int j = 0;
        for (; j + 4 <= n; j += 4)
            Colour4Avx2(row, cx + j, ct + j, mode, tables);
        // The one to three pixels left over go through the scalar Colour, which gives the same
        // values as the vector form.
        for (; j < n; ++j)
            row[cx[j]] = Colour(row[cx[j]], ct[j], mode, tables);
        return;
    }
#endif
    for (; i < count; ++i)
        row[xs[i]] = Colour(row[xs[i]], ts[i], mode, tables);
}
inline void ColourRun(TBpp64* row, const int* xs, const int* ts, int count, int mode,
                      const TColourTables& tables)
{
    for (int i = 0; i < count; ++i)
        row[xs[i]] = Colour(row[xs[i]], ts[i], mode, tables);
}

// The changes of ApplyTile inside tile (c, r) of the image over tile-local [xa, xb) x [ya, yb); edgeRow(y)
// points at the edge value of column xa in row y.
template <class T, class TRow>
void ApplyRows(TRow edgeRow, CImageTile<T>* image, int c, int r, int xa, int xb, int ya, int yb,
               const CWcEdgeParam& param)
{
    T* tile = image->tiles[r * image->cols + c];
    const int strength = std::clamp(param.strength, 0, 255);
    const TColourTables& tables = ColourTables();
    int xs[128], ts[128];
    for (int y = ya; y < yb; ++y) {
        // Shifting the row pointer back by xa lets e be indexed by the tile-local column, like the
        // pixel row.
        const uint8_t* e = edgeRow(y) - xa;
        int count = 0;
        for (int x = xa; x < xb; ++x) {
            const uint32_t u = e[x];
            if (u == 0) continue;
            xs[count] = x;
            // Strength scales the edge value: 128 on an edge of 200 gives 25600 / 255, about 100.
            // At 255 the value passes unchanged and the division is saved.
            ts[count++] = strength == 255 ? int(u) : int(DivideBy255(uint32_t(strength) * u));
        }
        if (count == 0) continue;
        // A uniform tile gets pixels of its own only once a row with an edge value is met, so a
        // tile without edges under it stays uniform. The pointer is kept for the rows that follow.
        if (!tile) {
            // A uniform transparent tile shows nothing that darkening could change.
            if (image->tileColors[r * image->cols + c].a == 0) return;
            if (!(tile = image->AllocTile(c, r))) return;
        }
        ColourRun(tile->CacheMT(0, y), xs, ts, count, param.mode, tables);
    }
}

// tileLeft and tileTop are the image position of the tile, while left to bottom is the painted
// area in image pixels with exclusive right and bottom ends. Only the edge tile is locked here;
// ApplyT holds the lock on the image around its calls.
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
    ApplyRows([&](int y) { return edgeTile->CacheMT(0, y) + xa; }, image, c, r, xa, xb, ya, yb, param);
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
            // The map may have a smaller grid than the image; tiles it lacks are left unpainted,
            // as are those with no pixels of their own in the map.
            if (!edge->InGrid(c, r)) continue;
            const CImage8* et = edge->tiles[r * edge->cols + c];
            if (et) CWcEdge::ApplyTile(et, image, c * 128, r * 128, g.x0, g.y0, g.x1, g.y1, param);
        }
}

// Alpha of the image over [x0, x0 + w) x [y0, y0 + h) into out (row-major, w wide); 0 outside the image.
template <class T> void AlphaBlock(const CImageTile<T>* image, int x0, int y0, int w, int h, uint16_t* out)
{
    using P = typename CImageTile<T>::P;
    std::fill(out, out + size_t(w) * h, uint16_t(0));
    const int xa = std::max(x0, 0), xb = std::min(x0 + w, image->width);
    if (xb <= xa) return;
    for (int j = 0; j < h; ++j) {
        const int y = y0 + j;
        if (y < 0 || y >= image->height) continue;
        uint16_t* o = out + size_t(j) * w;
        // The loop has no step of its own: each round handles the part of the row within one tile,
        // and the inner loops move x to the tile's end. A tile without pixels supplies its uniform
        // alpha through u.
        for (int x = xa; x < xb;) {
            const int c = x / 128, e = std::min(xb, (c + 1) * 128);
            P u{};
            const T* tile = image->GetTile(c, y / 128, &u);
            if (tile) {
                const P* row = tile->CacheMT(0, y & 127);
                for (; x < e; ++x)
                    o[x - x0] = row[x - c * 128].a;
            } else {
                for (; x < e; ++x)
                    o[x - x0] = u.a;
            }
        }
    }
}

// Computes the strengths of the clipped rectangle into out, row by row without gaps, and returns
// that clipped rectangle; an empty one means nothing was computed and out was not touched. With
// spread set, edges outside the rectangle count as well, as far as their band reaches into it.
template <class T>
NRECT EdgeRectT(const CImageTile<T>* image, const NRECT& rect, int threshold, const CWcEdgeParam& param,
                bool spread, std::vector<uint8_t>* out)
{
    if (!image || !image->tiles || !out) return NRECT();
    const TRange g = RangeOf(&rect, image->width, image->height);
    if (g.Empty()) return NRECT();
    int w[11];
    const int b = CWcEdge::Falloff(param, w);
    const int pad = spread && b > 1 ? b - 1 : 0;
    const int W = image->width, H = image->height;
    // For a 100 x 50 rectangle and a band of 4, pad is 3, the edge block 106 x 56 and the alpha
    // block 108 x 58.
    const int nw = g.x1 - g.x0, nh = g.y1 - g.y0;
    // Edges over the rectangle padded by the spread (0 outside the image), alpha one pixel beyond that.
    const int ex0 = g.x0 - pad, ey0 = g.y0 - pad, ew = nw + 2 * pad, eh = nh + 2 * pad;
    const int aw = ew + 2, ah = eh + 2;
    std::vector<uint16_t> alpha(size_t(aw) * ah);
    {
        CImageLockPixelGuard<const CImageTile<T>> lock(image);
        AlphaBlock(image, ex0 - 1, ey0 - 1, aw, ah, alpha.data());
    }
    constexpr int kShift = sizeof(typename CImageTile<T>::P) == 8 ? 8 : 0;
    int curve[256];
    CWcEdge::MakeCurve(curve);
    std::vector<uint8_t> edge(size_t(ew) * eh, 0);
    const int xa = std::max(ex0, 0), xb = std::min(ex0 + ew, W);
    const int ya = std::max(ey0, 0), yb = std::min(ey0 + eh, H);
    // Per row: the gradient of every pixel in a loop without branches, then the curve where it is not 0.
    std::vector<uint16_t> grad(size_t(std::max(xb - xa, 0)));
    for (int y = ya; y < yb; ++y) {
        // Row y of the alpha block; column i there is image column ex0 - 1 + i.
        const uint16_t* m = alpha.data() + size_t(y - ey0 + 1) * aw + (xa - ex0 + 1);
        // The rows above and below, and m[-1] and m[n], exist because the alpha block is one pixel
        // wider on every side than the edge block.
        const uint16_t* up = m - aw;
        const uint16_t* dn = m + aw;
        const int n = xb - xa;
        uint16_t* gv = grad.data();
        for (int i = 0; i < n; ++i) {
            const uint16_t l = m[i - 1], r = m[i + 1], u = up[i], d = dn[i];
            const uint16_t dx = uint16_t((l > r ? l - r : r - l) >> kShift);
            const uint16_t dy = uint16_t((u > d ? u - d : d - u) >> kShift);
            const uint16_t sum = uint16_t(dx + dy);
            const bool open = l == 0 || r == 0 || u == 0 || d == 0;
            // Cannot overflow 16 bits: two differences of at most 255 each plus 255 make 765.
            const uint16_t gr = uint16_t(sum + (open ? 255 : 0));
            // The same rule as EdgeOf together with its callers' alpha test: no edge on a
            // transparent pixel or where the differences are 0, even beside transparency.
            gv[i] = m[i] != 0 && sum != 0 ? gr : 0;
        }
        uint8_t* o = edge.data() + size_t(y - ey0) * ew + (xa - ex0);
        const bool borderRow = param.ignoreBorder && (y == 0 || y == H - 1);
        // Skipped rows keep the zeros the block was created with.
        if (borderRow) continue;
        for (int i = 0; i < n; ++i) {
            if (gv[i] == 0) continue;
            const int x = xa + i;
            if (param.ignoreBorder && (x == 0 || x == W - 1)) continue;
            const int e = curve[std::min<int>(gv[i], 255)];
            if (e > threshold) o[i] = uint8_t(std::min(e, 255));
        }
    }
    out->assign(size_t(nw) * nh, 0);
    if (pad == 0) {
        for (int y = 0; y < nh; ++y)
            std::memcpy(out->data() + size_t(y) * nw, edge.data() + size_t(y) * ew, size_t(nw));
        return NRECT(g.x0, g.y0, nw, nh);
    }
    // The two passes of ExtendBlur8 as gathers: along the rows into every padded row, then along the
    // columns; each weighted value is truncated as there.
    std::vector<uint8_t> along(size_t(nw) * eh, 0);
    for (int y = 0; y < eh; ++y) {
        const uint8_t* s = edge.data() + size_t(y) * ew;
        uint8_t* t = along.data() + size_t(y) * nw;
        for (int j = 0; j <= 2 * pad; ++j) {
            // j = pad is the pixel itself, and the weight depends on the distance to either side.
            // The product fits 16 bits, as 255 x 255 = 65025.
            const uint16_t wd = uint16_t(w[std::abs(j - pad)]);
            const uint8_t* sj = s + j;
            if (wd == 255)
                for (int x = 0; x < nw; ++x)
                    t[x] = std::max(t[x], sj[x]);
            else
                for (int x = 0; x < nw; ++x)
                    t[x] = std::max(t[x], uint8_t(uint16_t(sj[x] * wd) / 255));
        }
    }
    for (int y = 0; y < nh; ++y) {
        uint8_t* o = out->data() + size_t(y) * nw;
        // Starts from the unspread strengths and then only raises them. With weights 255, 255,
        // 170, 85 an edge of 255 gives 170 two columns away, and two rows further 170 x 170 / 255
        // = 113.
        std::memcpy(o, edge.data() + size_t(y + pad) * ew + pad, size_t(nw));
        for (int l = 0; l <= 2 * pad; ++l) {
            const uint16_t wd = uint16_t(w[std::abs(l - pad)]);
            const uint8_t* t = along.data() + size_t(y + l) * nw;
            if (wd == 255)
                for (int x = 0; x < nw; ++x)
                    o[x] = std::max(o[x], t[x]);
            else
                for (int x = 0; x < nw; ++x)
                    o[x] = std::max(o[x], uint8_t(uint16_t(t[x] * wd) / 255));
        }
    }
    return NRECT(g.x0, g.y0, nw, nh);
}

// area has to be the rectangle that values was computed for, since its width is the row length and
// its corner the first value. Parts of it outside the grid are skipped, and a mode other than 0 or
// 1 paints nothing.
template <class T>
void ApplyRectT(const uint8_t* values, const NRECT& area, CImageTile<T>* image, const CWcEdgeParam& param)
{
    if (!values || !image || !image->tiles || param.mode < 0 || param.mode > 1) return;
    if (area.width <= 0 || area.height <= 0) return;
    const int x0 = area.x, y0 = area.y, x1 = area.x + area.width, y1 = area.y + area.height;
    CImageLockPixelGuard<CImageTile<T>> lock(image);
    for (int r = y0 / 128; r <= (y1 - 1) / 128; ++r)
        for (int c = x0 / 128; c <= (x1 - 1) / 128; ++c) {
            if (!image->InGrid(c, r)) continue;
            const int ox = c * 128, oy = r * 128;
            const int xa = std::max(x0 - ox, 0), xb = std::min(x1 - ox, 128);
            const int ya = std::max(y0 - oy, 0), yb = std::min(y1 - oy, 128);
            auto row = [&](int y) {
                // Points at the value of tile column xa, as ApplyRows expects of its row function.
                return values + size_t(oy + y - y0) * size_t(area.width) + size_t(ox + xa - x0);
            };
            ApplyRows(row, image, c, r, xa, xb, ya, yb, param);
        }
}

} // namespace

void CWcEdge::MakeCurve(int* curve)
{
    // The power 2.5 holds weak gradients down: 128 maps to 45, anything below 28 truncates to 0,
    // and 255 stays 255.
    for (int i = 0; i < 256; ++i)
        curve[i] = int(255.0 * std::pow(i / 255.0, 2.5));
}

int CWcEdge::Falloff(const CWcEdgeParam& param, int* weights)
{
    const int b = std::clamp(param.width, 1, 11);
    // Testing b == 1 first keeps the index b - 2 from becoming negative. Without fade the band has
    // full strength over its whole width. weights needs room for 11 entries, of which the first b
    // are written.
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

// Spreads the map in place, first along rows and then along columns, keeping the larger value
// where bands meet. Only rows inside the rectangle act as sources, but the bands may run up to b -
// 1 rows above and below it; columns outside it are not changed.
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
    // Reading from a snapshot keeps a freshly spread value from being spread again, which would
    // widen the band beyond b.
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
            // Writing back just the changed pixels leaves the tiles the bands do not reach alone.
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

NRECT CWcEdge::EdgeRect(const CImageTile32* image, const NRECT& rect, int threshold,
                        const CWcEdgeParam& param, bool spread, std::vector<uint8_t>* out)
{
    return EdgeRectT(image, rect, threshold, param, spread, out);
}
NRECT CWcEdge::EdgeRect(const CImageTile64* image, const NRECT& rect, int threshold,
                        const CWcEdgeParam& param, bool spread, std::vector<uint8_t>* out)
{
    return EdgeRectT(image, rect, threshold, param, spread, out);
}

// Makes the map inside rect equal to values where area covers it and 0 elsewhere. An empty area
// therefore clears the rectangle, and values may then be null; a null buffer with a non-empty area
// changes nothing.
void CWcEdge::StoreRect(CImageTile8* edge, const NRECT& rect, const NRECT& area, const uint8_t* values)
{
    if (!edge || !edge->tiles || rect.width <= 0 || rect.height <= 0) return;
    if (!values && area.width > 0 && area.height > 0) return;
    // Tiles of the grid the rectangle meets, in 64 bits: the rectangle may reach far beyond the image.
    const int64_t rx0 = rect.x, ry0 = rect.y, rx1 = rx0 + rect.width, ry1 = ry0 + rect.height;
    const int64_t gw = int64_t(edge->cols) * 128, gh = int64_t(edge->rows) * 128;
    if (rx1 <= 0 || ry1 <= 0 || rx0 >= gw || ry0 >= gh) return;
    const int c0 = int(std::max<int64_t>(rx0, 0) / 128), c1 = int((std::min(rx1, gw) - 1) / 128);
    const int r0 = int(std::max<int64_t>(ry0, 0) / 128), r1 = int((std::min(ry1, gh) - 1) / 128);
    const int ax0 = area.x, ay0 = area.y, ax1 = area.x + std::max(area.width, 0),
              ay1 = area.y + std::max(area.height, 0);
    CImageLockPixelGuard<CImageTile8> lock(edge);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int64_t ox = int64_t(c) * 128, oy = int64_t(r) * 128;
            const int qx0 = int(std::max<int64_t>(rx0 - ox, 0)), qx1 = int(std::min<int64_t>(rx1 - ox, 128));
            const int qy0 = int(std::max<int64_t>(ry0 - oy, 0)), qy1 = int(std::min<int64_t>(ry1 - oy, 128));
            // The values' part of the tile, tile-local.
            const int vx0 = std::clamp(int(ax0 - ox), qx0, qx1), vx1 = std::clamp(int(ax1 - ox), vx0, qx1);
            const int vy0 = std::clamp(int(ay0 - oy), qy0, qy1), vy1 = std::clamp(int(ay1 - oy), vy0, qy1);
            const bool some = values && vx1 > vx0 && vy1 > vy0;
            auto src = [&](int y) {
                return values + size_t(oy + y - ay0) * size_t(area.width) + size_t(ox + vx0 - ax0);
            };
            uint8_t u = 0;
            CImage8* d = edge->GetTile(c, r, &u);
            // Only a wholly covered tile may stay without pixels: in a partly covered one the rest
            // has to keep its present value.
            if (!d && qx0 == 0 && qy0 == 0 && qx1 == 128 && qy1 == 128) {
                bool zero = true;
                for (int y = vy0; some && y < vy1 && zero; ++y) {
                    const uint8_t* s = src(y);
                    for (int x = 0; x < vx1 - vx0; ++x)
                        zero = zero && s[x] == 0;
                }
                if (zero) {
                    // Wholly covered by zeros: absent as a copy from an empty map leaves it.
                    if (u != 0) edge->SetTileColor(c, r, 0);
                    continue;
                }
            }
            if (!d && !(d = edge->AllocTile(c, r))) continue;
            CImageLockPixelGuard<CImage8> dl(d);
            for (int y = qy0; y < qy1; ++y) {
                uint8_t* o = d->CacheMT(0, y);
                if (!some || y < vy0 || y >= vy1) {
                    std::memset(o + qx0, 0, size_t(qx1 - qx0));
                    continue;
                }
                // The three pieces join without gap or overlap, so old strengths to the left and
                // right of the values are cleared as well.
                std::memset(o + qx0, 0, size_t(vx0 - qx0));
                std::memcpy(o + vx0, src(y), size_t(vx1 - vx0));
                std::memset(o + vx1, 0, size_t(qx1 - vx1));
            }
        }
}

void CWcEdge::ApplyRect(const uint8_t* values, const NRECT& area, CImageTile32* image,
                        const CWcEdgeParam& param)
{
    ApplyRectT(values, area, image, param);
}
void CWcEdge::ApplyRect(const uint8_t* values, const NRECT& area, CImageTile64* image,
                        const CWcEdgeParam& param)
{
    ApplyRectT(values, area, image, param);
}

} // namespace vesk
