#include "engine/dab/tip_kernels.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/cover_row.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/blend/radial_density.h"
#include "vesk/core/simd.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/disc_fill.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/transform/bilinear_row.h"
#include "vesk/transform/fixed_point.h"
#include "vesk/transform/sampler.h"
#include "vesk/transform/sampler_kernel.h"

namespace vesk {

namespace {

// A 16-bit density times an 8-bit factor over 255, exact (floor), so that a full factor keeps it whole.
inline uint32_t Scale16(uint32_t d, uint32_t f)
{
    return NScaleOpacity<true>(d, f);
}

// Half extents beyond this cannot meet any image; they are refused before they become integers.
constexpr double kMaxHalfExtent = 1073741824.0; // 2^30

// Bilinear samples of a tip at adjusted 16.16 positions, as PixelGetAA gives them (taps outside read 0,
// nothing beyond one texel outside); inner positions are read straight from the tip's rows.
template <class TImage> class CTipSampler
{
public:
    using TSample = std::conditional_t<std::is_same_v<TImage, CImage8>, TBpp8, TBpp32>;

    explicit CTipSampler(const TImage* tip) : tip(tip), w(tip->Width()), h(tip->Height())
    {
        if constexpr (std::is_same_v<TImage, CImage8>)
            base = tip->Pixels();
        else
            base = tip->Buffer();
    }

    bool Usable() const { return w > 0 && h > 0; }
    const TImage* Image() const { return tip; }
    int Width() const { return w; }
    int Height() const { return h; }

    [[gnu::always_inline]] TSample operator()(int64_t u, int64_t v) const
    {
        const int64_t ix = u >> 16, iy = v >> 16;
        if (base && ix >= 0 && iy >= 0 && ix + 1 < w && iy + 1 < h) [[likely]]
            return BilinearInBuffer(base, w, u, v);
        return Edge(u, v);
    }

    // The positions whose integer texel lies in -1 ... size - 1: the only ones with a sample.
    int64_t LowU() const { return -65536; }
    int64_t HighU() const { return int64_t(w) << 16; }
    int64_t LowV() const { return -65536; }
    int64_t HighV() const { return int64_t(h) << 16; }

    static bool Zero(TSample s)
    {
        if constexpr (std::is_same_v<TSample, TBpp8>)
            return s == 0;
        else
            return s.Word() == 0;
    }
    // (a (255 - m) + b m) / 255 per byte.
    static TSample Mix(TSample a, TSample b, uint32_t m)
    {
        const uint32_t n = 255 - m;
        if constexpr (std::is_same_v<TSample, TBpp8>)
            return TBpp8(div255(a * n + b * m));
        else
            return TBpp32(uint8_t(div255(a.b * n + b.b * m)), uint8_t(div255(a.g * n + b.g * m)),
                          uint8_t(div255(a.r * n + b.r * m)), uint8_t(div255(a.a * n + b.a * m)));
    }

private:
    // The sampler's value on and beyond the border: the taps outside the tip read 0.
    [[gnu::noinline]] TSample Edge(int64_t u, int64_t v) const
    {
        if (!base) {
            TSample out;
            PixelGetAA(tip, u, v, out);
            return out;
        }
        const int64_t ix = u >> 16, iy = v >> 16;
        if (ix < -1 || iy < -1 || ix >= w || iy >= h) return TSample{};
        auto tap = [&](int64_t x, int64_t y) {
            return x >= 0 && y >= 0 && x < w && y < h ? base[y * w + x] : TSample{};
        };
        return BilinearBlend(BilinearWeightsAt(u, v), tap(ix, iy), tap(ix + 1, iy), tap(ix, iy + 1),
                             tap(ix + 1, iy + 1));
    }

    const TImage* tip;
    const TSample* base = nullptr;
    int w, h;
};

// The texture step of the request on density d at texture value t.
inline uint32_t ApplyTexture(uint32_t d, uint32_t t, int mode, uint32_t e)
{
    switch (mode) {
    case 2: {
        const uint32_t q = Scale16(d, t);
        return e == 255 ? q : Scale16(q, e);
    }
    case 1: {
        uint32_t s = 255 - t;
        if (e != 255) s = div255(e * s);
        s *= 257;
        return d > s ? d - s : 0;
    }
    case 0: {
        const uint32_t q = Scale16(d, t);
        return uint32_t((uint64_t(e) * q + uint64_t(255 - e) * d) / 255);
    }
    default:
        return d;
    }
}

inline int WrapIndex(int64_t v, int n)
{
    const int64_t r = v % n;
    return int(r < 0 ? r + n : r);
}

// The steps i = 0 ... n - 1 at which b + a i lies in [lo, hi), as [first, last] (empty when first > last).
inline void StepRange(int64_t a, int64_t b, int64_t lo, int64_t hi, int64_t n, int64_t& first, int64_t& last)
{
    auto floorDiv = [](int64_t p, int64_t q) { return p >= 0 ? p / q : -((-p + q - 1) / q); }; // q > 0
    int64_t f = 0, l = n - 1;
    if (a > 0) {
        f = -floorDiv(b - lo, a); // ceil((lo - b) / a)
        l = floorDiv(hi - 1 - b, a);
    } else if (a < 0) {
        f = -floorDiv(hi - 1 - b, -a); // ceil((hi - 1 - b) / a)
        l = floorDiv(b - lo, -a);      // floor((lo - b) / a)
    } else if (b < lo || b >= hi) {
        l = -1;
    }
    first = std::max<int64_t>(f, 0);
    last = std::min<int64_t>(l, n - 1);
}

// A setter known at compile time, so that the rows call it inline.
template <class P, void (*F)(P*, const P*, uint16_t)> struct TFixedSetter
{
    void operator()(P* p, const P* c, uint16_t d) const { F(p, c, d); }
};
template <class P> struct TAnySetter
{
    void (*f)(P*, const P*, uint16_t);
    void operator()(P* p, const P* c, uint16_t d) const { f(p, c, d); }
};

// Calls run with the setter as a functor: the per-mode setters of the renderers by name, any other through
// its pointer.
template <class P, class TRun> void WithSetter(void (*setter)(P*, const P*, uint16_t), TRun&& run)
{
    using F = void (*)(P*, const P*, uint16_t);
    if constexpr (std::is_same_v<P, TBpp16>) {
        constexpr F above = &PixelSetAbove, normal = &PixelSet;
        if (setter == above) return run(TFixedSetter<P, above>());
        if (setter == normal) return run(TFixedSetter<P, normal>());
    } else {
        constexpr F above = &PixelSetAbove, abovePA = &PixelSetAbovePA, da = &PixelSetDA, normal = &PixelSet;
        if (setter == above) return run(TFixedSetter<P, above>());
        if (setter == abovePA) return run(TFixedSetter<P, abovePA>());
        if (setter == da) return run(TFixedSetter<P, da>());
        if (setter == normal) return run(TFixedSetter<P, normal>());
    }
    run(TAnySetter<P>{setter});
}

// The destination-alpha setter onto 64-bit pixels, which the rows lay a whole run at a time.
template <class TSet>
constexpr bool kRowSetter = std::is_same_v<
    TSet, TFixedSetter<TBpp64, static_cast<void (*)(TBpp64*, const TBpp64*, uint16_t)>(&PixelSetDA)>>;

// The colour at the samples of columns first ... last of one row, tile by tile, as the per-pixel loop lays
// them: a tile is only made where a sample is not 0. Named with the rows' setter so that the call stays
// unresolved until the rows are compiled for a setter that takes it.
template <class TSet>
inline void SetRowRun(CImageTile64* dst, int tileRow, int ty, int64_t first, int64_t last,
                      const TBpp8* samples, const TBpp64& colour, uint32_t opacity)
{
    for (int64_t x = first; x <= last;) {
        const int64_t end = std::min(last, x | 127);
        const TBpp8* run = samples + (x - first);
        const int n = int(end - x + 1);
        if (std::any_of(run, run + n, [](TBpp8 s) { return s != 0; })) {
            if (CImage64* tile = dst->AllocTile(int(x >> 7), tileRow))
                NSetDACoverRow64(tile->PixelAddress(0, ty) + (x & 127), colour, run, n, opacity,
                                 128 - int(x & 127));
        }
        x = end + 1;
    }
}

// What a kernel call needs besides its geometry.
template <class TImage, class TSampler> struct TTipCall
{
    using P = typename CImageTile<TImage, 128>::P;
    using TSetter = void (*)(P*, const P*, uint16_t);

    CBltInfo<P>* info;
    CImageTile<TImage, 128>* dst;
    const TSampler* tip;
    const TSampler* half; // the next smaller level, or null
    double mix;
    int mirror;
    const CImageTile8* mask;
    int maskX, maskY;
    double cx, cy, scale, angle;
    TSetter setter;
};

template <class TImage, class TSampler> void TipRotZoom(const TTipCall<TImage, TSampler>& k)
{
    using P = typename TTipCall<TImage, TSampler>::P;
    using TSample = typename TSampler::TSample;
    constexpr bool kColourTip = std::is_same_v<TSampler, CTipSampler<CImage32>>;

    CBltInfo<P>* info = k.info;
    CImageTile<TImage, 128>* dst = k.dst;
    if (k.scale == 0 || !info || !dst || !dst->tiles || !k.setter) return;
    if (!(k.scale > 0) || !std::isfinite(k.scale) || !std::isfinite(k.cx) || !std::isfinite(k.cy) ||
        !std::isfinite(k.angle))
        return;
    const TSampler& tip = *k.tip;
    if (!tip.Usable() || (k.half && !k.half->Usable())) return;
    const int w = tip.Width(), h = tip.Height();

    const NRECT tipRect(0, 0, w, h);
    double turnedW = 0, turnedH = 0;
    MinRotRect(&tipRect, k.angle, &turnedW, &turnedH);
    const double halfX = std::ceil(0.5 * k.scale * turnedW), halfY = std::ceil(0.5 * k.scale * turnedH);
    if (!(halfX <= kMaxHalfExtent && halfY <= kMaxHalfExtent)) return;
    const int64_t X = int64_t(halfX), Y = int64_t(halfY);
    const double R = double(int64_t(std::sqrt(double(X * X + Y * Y))));
    const double left = std::floor(k.cx - double(X)), top = std::floor(k.cy - double(Y));
    // A box this far out meets no image (and keeps every product below in 64 bits).
    if (!(std::fabs(left) < 4.0e12 && std::fabs(top) < 4.0e12)) return;
    const int64_t x0 = int64_t(left), y0 = int64_t(top);
    const int64_t xFirst = std::max<int64_t>(x0, 0), xLast = std::min<int64_t>(x0 + 2 * X, dst->width - 1);
    const int64_t yFirst = std::max<int64_t>(y0, 0), yLast = std::min<int64_t>(y0 + 2 * Y, dst->height - 1);
    if (xFirst > xLast || yFirst > yLast) return;

    // An unturned dab (angle 0 or -0) skips the library's cosine and sine: 1 and the angle are theirs.
    const bool turned = k.angle != 0;
    const double cs = turned ? std::cos(k.angle) : 1.0, sn = turned ? std::sin(k.angle) : k.angle;
    const double inv = 1.0 / k.scale;
    const int64_t du = Fixed16(cs * inv, kFixedStepLimit), dv = Fixed16(sn * inv, kFixedStepLimit);
    const int64_t tipU = Fixed16(w * 0.5, kFixedPosLimit), tipV = Fixed16(h * 0.5, kFixedPosLimit);
    const bool mirrorU = k.mirror == 1, mirrorV = k.mirror == 2;
    const int64_t flipU = int64_t(w) * 65536 + 32767, flipV = int64_t(h) * 65536 + 32767;
    const uint32_t m = uint32_t(std::trunc(std::clamp(k.mix, 0.0, 1.0) * 255));
    // The adjusted positions with a sample: the tip's, widened to the smaller level's (read at half the
    // position, rounded toward zero) when there is one.
    int64_t lowU = tip.LowU(), highU = tip.HighU(), lowV = tip.LowV(), highV = tip.HighV();
    if (k.half) {
        lowU = std::min(lowU, 2 * k.half->LowU() - 1);
        lowV = std::min(lowV, 2 * k.half->LowV() - 1);
        highU = std::max(highU, 2 * k.half->HighU());
        highV = std::max(highV, 2 * k.half->HighV());
    }

    const uint32_t opacity = info->opacity;
    const CImage8* texture = info->mask;
    const int textureMode = info->maskMode;
    const uint32_t strength = uint32_t(std::clamp(info->maskOpacity, 0, 255));
    const bool textureFirst = info->maskFirst;
    const CAirBrushTable* soft = info->falloff;
    const CImageTile8* mask = k.mask;

    CPixelLock<CImageTile<TImage, 128>> dstLock(dst);
    std::unique_ptr<CPixelLock<CImageTile8>> maskLock;
    if (mask) maskLock = std::make_unique<CPixelLock<CImageTile8>>(mask);
    CImageLockPixelGuard<const CImage8> textureLock(texture);
    if (texture && (texture->Width() <= 0 || texture->Height() <= 0 || !texture->HasPixels()))
        texture = nullptr;

    auto textureStep = [&](uint32_t d, int64_t x, int64_t y) {
        const int tx = WrapIndex(x + info->maskX, texture->Width());
        const int ty = WrapIndex(y + info->maskY, texture->Height());
        return ApplyTexture(d, texture->PixelGetLoop(tx, ty), textureMode, strength);
    };

    // A row whose tip row stays fixed along it (no turn but a half one) is sampled in one run per level
    // on the vector road; the per-pixel samples below are the plain road it matches.
    const bool rowRuns = !kColourTip && dv == 0 && NSimdAvx2();
    constexpr int64_t kSmallRow = 512;
    // Left unset: the samplers write every sample of a run before it is read, and a colour tip, which runs
    // no rows, would otherwise clear its samples one by one for every dab.
    union TRunBuffer {
        TRunBuffer() {}
        TSample samples[kSmallRow];
    } small;
    std::unique_ptr<TSample[]> large;
    TSample* run = small.samples;
    if (rowRuns && xLast - xFirst + 1 > kSmallRow) {
        large = std::make_unique<TSample[]>(size_t(xLast - xFirst + 1));
        run = large.get();
    }
    // The levels' tap rows are prepared once for all the rows (and kept for the stroke's next dabs); none
    // off the vector road. Built in place rather than in an optional, whose clearing cost a small dab more.
    const CImage8* levelTip = nullptr;
    const CImage8* levelHalf = nullptr;
    if constexpr (!kColourTip)
        if (rowRuns) {
            levelTip = tip.Image();
            levelHalf = k.half ? k.half->Image() : nullptr;
        }
    const CSampleRowLevels levels(levelTip, levelHalf);
    // The samples of columns 0 ... n - 1 from (su, sv) on, or null when the road is not taken.
    auto sampleRow = [&]<bool kTwo>(int64_t su, int64_t sv, int64_t n) -> const TSample* {
        if constexpr (kColourTip) {
            return nullptr;
        } else {
            const int64_t dsu = mirrorU ? -du : du;
            if constexpr (kTwo)
                return levels.TriLinear(run, su, dsu, sv, n, m) ? run : nullptr;
            else
                return levels.Bilinear(run, su, dsu, sv, n, false) ? run : nullptr;
        }
    };

    // Without a turn (sn a zero) the row's dy sn is a zero too, which leaves the sum it is taken from as it
    // is: every row then starts at the same u, worked out once for the dab.
    const bool rowsShareU = sn == 0;
    const int64_t sharedU =
        Fixed16((double(x0) - k.cx) * cs * inv, kFixedPosLimit) + tipU + (xFirst - x0) * du;
    // The tip's v at the first column of row y, in 16.16; the one formula both row roads lay by.
    auto rowStartV = [&](int64_t y) {
        const double rowV = ((double(x0) - k.cx) * sn + (double(y) - k.cy) * cs) * inv;
        return Fixed16(rowV, kFixedPosLimit) + tipV + (xFirst - x0) * dv;
    };

    // An unturned two-level dab laid by the run setter: every row has the same columns, so the rows'
    // heights on the tip are sampled in one call, checked once, and each row then laid as the loop below
    // lays it. False where that does not hold, leaving the dab to the loop.
    auto rowsAtOnce = [&]<class TSet>() -> bool {
        if constexpr (kColourTip) {
            return false;
        } else {
            constexpr int64_t kMaxRows = 64;
            if (!rowRuns || !rowsShareU || yLast - yFirst + 1 > kMaxRows) return false;
            const int64_t n = xLast - xFirst + 1;
            int64_t fu, lu;
            StepRange(mirrorU ? -du : du, mirrorU ? flipU - sharedU : sharedU - 32768, lowU, highU, n, fu,
                      lu);
            const int64_t len = lu - fu + 1;
            if (len > 0 && len * (yLast - yFirst + 1) > kSmallRow) return false;
            int64_t heights[kMaxRows], laid[kMaxRows];
            int64_t count = 0;
            if (len > 0)
                for (int64_t y = yFirst; y <= yLast; ++y) {
                    const int64_t v = rowStartV(y);
                    const int64_t sv = mirrorV ? flipV - v : v - 32768;
                    int64_t fv, lv;
                    StepRange(mirrorV ? -dv : dv, sv, lowV, highV, n, fv, lv);
                    if (std::max(fu, fv) > std::min(lu, lv)) continue;
                    heights[count] = sv;
                    laid[count++] = y;
                }
            const int64_t u = sharedU + fu * du;
            if (count > 0 && !levels.TriLinearRows(run, mirrorU ? flipU - u : u - 32768, mirrorU ? -du : du,
                                                   heights, count, len, m))
                return false;
            for (int64_t r = 0; r < count; ++r)
                SetRowRun<TSet>(dst, int(laid[r] >> 7), int(laid[r] & 127), xFirst + fu, xFirst + lu,
                                run + r * len, info->color, opacity);
            // What the loop leaves in the request: the last row's start.
            info->x = int(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX));
            info->y = int(yLast);
            return true;
        }
    };

    // The rows, compiled once per setter the renderers pass (so that it inlines) and per set of steps.
    auto rows = [&]<bool kTwo, bool kExtras, class TSet>(TSet set) __attribute__((flatten))
    {
        if constexpr (kTwo && kRowSetter<TSet> && !kExtras && !kColourTip)
            if (rowsAtOnce.template operator()<TSet>()) return;
        // Without a turn every row starts at the same u: its column range (two divisions) is the last row's.
        int64_t lastSu0 = 0, fu = 0, lu = -1;
        bool haveU = false;
        for (int64_t y = yFirst; y <= yLast; ++y) {
            info->x = int(std::clamp<int64_t>(x0, INT32_MIN, INT32_MAX));
            info->y = int(y);
            const double dy = double(y) - k.cy;
            int64_t u = rowsShareU ? sharedU
                                   : Fixed16(((double(x0) - k.cx) * cs - dy * sn) * inv, kFixedPosLimit) +
                                         tipU + (xFirst - x0) * du;
            int64_t v = rowStartV(y);
            // Only the columns whose position falls on the tip (either level) can have a sample.
            const int64_t n = xLast - xFirst + 1;
            const int64_t su0 = mirrorU ? flipU - u : u - 32768, sv0 = mirrorV ? flipV - v : v - 32768;
            if (!haveU || su0 != lastSu0) {
                StepRange(mirrorU ? -du : du, su0, lowU, highU, n, fu, lu);
                lastSu0 = su0;
                haveU = true;
            }
            int64_t fv, lv;
            StepRange(mirrorV ? -dv : dv, sv0, lowV, highV, n, fv, lv);
            const int64_t first = std::max(fu, fv), last = std::min(lu, lv);
            if (first > last) continue;
            u += first * du;
            v += first * dv;
            const int tileRow = int(y >> 7), ty = int(y & 127);
            int tileCol = -1;
            P* row = nullptr;
            const TSample* samples = nullptr;
            if (rowRuns)
                samples = sampleRow.template operator()<kTwo>(
                    mirrorU ? flipU - u : u - 32768, mirrorV ? flipV - v : v - 32768, last - first + 1);
            if constexpr (kRowSetter<TSet> && !kExtras && !kColourTip) {
                // Even a run shorter than a block: a stroke of one colour lays a block without dividing.
                if (samples) {
                    SetRowRun<TSet>(dst, tileRow, ty, xFirst + first, xFirst + last, samples, info->color,
                                    opacity);
                    continue;
                }
            }
            for (int64_t x = xFirst + first; x <= xFirst + last; ++x, u += du, v += dv) {
                TSample s;
                if (samples) {
                    s = samples[x - xFirst - first];
                } else {
                    const int64_t su = mirrorU ? flipU - u : u - 32768;
                    const int64_t sv = mirrorV ? flipV - v : v - 32768;
                    s = tip(su, sv);
                    if constexpr (kTwo) s = TSampler::Mix(s, (*k.half)(su / 2, sv / 2), m);
                }
                if (TSampler::Zero(s)) continue;
                if (int(x >> 7) != tileCol) {
                    tileCol = int(x >> 7);
                    TImage* tile = dst->AllocTile(tileCol, tileRow);
                    row = tile ? tile->PixelAddress(0, ty) : nullptr;
                }
                if (!row) continue;
                uint32_t d;
                P colour;
                if constexpr (kColourTip) {
                    d = opacity;
                    colour = Bpp64(s);
                } else {
                    d = Scale16(s, opacity);
                    colour = info->color;
                }
                if constexpr (kExtras) {
                    if (mask) {
                        const int64_t mx = x + k.maskX, my = y + k.maskY;
                        if (uint64_t(mx) >= uint64_t(mask->width) || uint64_t(my) >= uint64_t(mask->height)) {
                            d = 0;
                        } else {
                            const uint32_t mv = mask->PixelGet(int(mx), int(my));
                            if (mv != 255) d = Scale16(d, mv);
                        }
                    }
                    if (texture && textureFirst) d = textureStep(d, x, y);
                    if (soft) {
                        const double ex = double(x) + 0.5 - k.cx, ey = double(y) + 0.5 - k.cy;
                        const double q = ex * ex + ey * ey;
                        const double r = q == 0 ? 0.0 : std::sqrt(q) / R;
                        if (r < 1) {
                            const double g = CDistanceTable::Gauss(r, soft->power) * double(d);
                            d = g > 0 ? uint32_t(std::min(g, 65535.0)) : 0u;
                        } else {
                            d = 0;
                        }
                    }
                    if (texture && !textureFirst) d = textureStep(d, x, y);
                }
                set(row + (x & 127), &colour, uint16_t(kExtras ? std::min<uint32_t>(d, 65535) : d));
            }
        }
    };
    auto steps = [&](auto set) {
        const bool extras = mask || texture || soft;
        if (k.half) {
            if (extras)
                rows.template operator()<true, true>(set);
            else
                rows.template operator()<true, false>(set);
        } else if (extras) {
            rows.template operator()<false, true>(set);
        } else {
            rows.template operator()<false, false>(set);
        }
    };
    WithSetter<P>(k.setter, steps);
    // The last row's start stays in the request, also when the rows below the image were not visited.
    if (y0 + 2 * Y > yLast && y0 + 2 * Y <= INT32_MAX) info->y = int(y0 + 2 * Y);
}

template <class TImage, class TTip, class TSetter>
void RunTip(CBltInfo<typename CImageTile<TImage, 128>::P>* info, CImageTile<TImage, 128>* dst,
            const TTip* tip, const TTip* half, double mix, int mirror, const CImageTile8* mask, int maskX,
            int maskY, double cx, double cy, double scale, double angle, TSetter setter)
{
    if (!tip) return;
    using TSampler = CTipSampler<TTip>;
    CImageLockPixelGuard<const TTip> tipLock(tip);
    CImageLockPixelGuard<const TTip> halfLock(half);
    const TSampler first(tip);
    // On the stack: a dab is too small a piece of work to take memory from the heap for its second level.
    std::optional<TSampler> second;
    if (half) second.emplace(half);
    TipRotZoom<TImage, TSampler>({info, dst, &first, second ? &*second : nullptr, mix, mirror, mask, maskX,
                                  maskY, cx, cy, scale, angle, setter});
}

} // namespace

void BltTipRotZoom(CBltInfo<TBpp16>* info, CImageTile16* dst, const CImage8* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter16 setter)
{
    RunTip(info, dst, tip, static_cast<const CImage8*>(nullptr), 0.0, mirror, mask, maskX, maskY, cx, cy,
           scale, angle, setter);
}

void BltTipRotZoom(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage8* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter64 setter)
{
    RunTip(info, dst, tip, static_cast<const CImage8*>(nullptr), 0.0, mirror, mask, maskX, maskY, cx, cy,
           scale, angle, setter);
}

void BltTipRotZoom(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage32* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter64 setter)
{
    RunTip(info, dst, tip, static_cast<const CImage32*>(nullptr), 0.0, mirror, mask, maskX, maskY, cx, cy,
           scale, angle, setter);
}

void BltTipRotZoomTriLinear(CBltInfo<TBpp16>* info, CImageTile16* dst, const CImage8* tip,
                            const CImage8* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY, TTipSetter16 setter)
{
    if (!half) return;
    RunTip(info, dst, tip, half, mix, mirror, mask, maskX, maskY, cx, cy, scale, angle, setter);
}

void BltTipRotZoomTriLinear(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage8* tip,
                            const CImage8* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY, TTipSetter64 setter)
{
    if (!half) return;
    RunTip(info, dst, tip, half, mix, mirror, mask, maskX, maskY, cx, cy, scale, angle, setter);
}

void BltTipRotZoomTriLinear(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage32* tip,
                            const CImage32* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY, TTipSetter64 setter)
{
    if (!half) return;
    RunTip(info, dst, tip, half, mix, mirror, mask, maskX, maskY, cx, cy, scale, angle, setter);
}

// Roller tip images

namespace {

// The empty tip: nothing to lay down.
template <class TImage, class TValue> bool EmptyTip(TImage& image, TValue clear)
{
    image.Resize(1, 1);
    image.Fill(clear);
    return false;
}

constexpr double kMaxTipSide = 16384;

// trunc(2r) + 2, or 0 when that is not a size the roller takes.
int TipHeight(double r)
{
    const double e = std::trunc(2 * r) + 2;
    return r >= 0 && e <= kMaxTipSide ? int(e) : 0;
}

template <class T> CCircleInfo<T> TipDisc(T colour, typename CCircleInfo<T>::TAlpha alpha, bool antiAlias)
{
    CCircleInfo<T> c;
    c.color = colour;
    c.alpha = alpha;
    c.gamma = false;
    c.antiAlias = antiAlias;
    c.softEdge = 0;
    c.oversample = 5;
    c.stepX = 1;
    c.stepY = 1;
    c.blendDA = true;
    c.airbrushPower = 1.0;
    return c;
}

// The path fitted into its tip image: the width follows the path's aspect. False for an empty tip.
bool FitPath(const CStrokePath& path, double r, int& width, int& height,
             std::vector<std::vector<CVector2<double>>>& lists)
{
    CBezierPath bezier = path.BezierPath();
    const FRECT box = bezier.Rect();
    height = TipHeight(r);
    if (height == 0 || !(box.height > 0) || !(box.width > 0) || !std::isfinite(box.width) ||
        !std::isfinite(box.height))
        return false;
    const double f = std::trunc(box.width / box.height * height);
    if (!(f >= 1 && f <= kMaxTipSide)) return false;
    width = int(f);
    bezier.Fit(width * 0.5, height * 0.5, width, height);
    bezier.ExportVertex(lists);
    return true;
}

} // namespace

bool CDovidBrushDraw::GetRollerTipCircle(CImage8& image, double r, int value, bool antiAlias)
{
    const int s = TipHeight(r);
    if (s == 0) return EmptyTip(image, TBpp8(0));
    if (!image.Resize(s, s)) return EmptyTip(image, TBpp8(0));
    image.Fill(TBpp8(0));
    const CCircleInfo<TBpp8> disc = TipDisc(TBpp8(std::clamp(value, 0, 255)), uint8_t(255), antiAlias);
    const CCirclePos pos{s * 0.5, s * 0.5, r};
    CDovidBenchBlock timing(31);
    DovidBench().Inc(33);
    FillCircle8(&disc, &image, pos);
    return true;
}

bool CDovidBrushDraw::GetRollerTipCircle(CImage32& image, double r, TBpp32 colour, int opacity,
                                         bool antiAlias)
{
    const int s = TipHeight(r);
    if (s == 0) return EmptyTip(image, TBpp32());
    if (!image.Resize(s, s)) return EmptyTip(image, TBpp32());
    image.Fill(TBpp32());
    const CCircleInfo<TBpp32> disc = TipDisc(colour, uint8_t(std::clamp(opacity, 0, 255)), antiAlias);
    const CCirclePos pos{s * 0.5, s * 0.5, r};
    CDovidBenchBlock timing(31);
    DovidBench().Inc(33);
    FillCircle32(&disc, &image, pos);
    return true;
}

bool CDovidBrushDraw::GetRollerTipPath(CImage8& image, const CStrokePath& path, double r, int value,
                                       bool antiAlias)
{
    int w = 0, h = 0;
    std::vector<std::vector<CVector2<double>>> lists;
    if (!FitPath(path, r, w, h, lists) || !image.Resize(w, h)) return EmptyTip(image, TBpp8(0));
    image.Fill(TBpp8(0));
    CPolygonInfo info(antiAlias);
    info.rule = path.Rule();
    CDovidBenchBlock timing(30);
    DovidBench().Inc(33);
    FillPolygons(&info, &image, lists, TBpp8(std::clamp(value, 0, 255)), uint8_t(255));
    return true;
}

bool CDovidBrushDraw::GetRollerTipPath(CImage32& image, const CStrokePath& path, double r, TBpp32 colour,
                                       int opacity, bool antiAlias)
{
    int w = 0, h = 0;
    std::vector<std::vector<CVector2<double>>> lists;
    if (!FitPath(path, r, w, h, lists) || !image.Resize(w, h)) return EmptyTip(image, TBpp32());
    image.Fill(TBpp32());
    CPolygonInfo info(antiAlias);
    info.rule = path.Rule();
    CDovidBenchBlock timing(30);
    DovidBench().Inc(33);
    FillPolygons(&info, &image, lists, colour, uint8_t(std::clamp(opacity, 0, 255)));
    return true;
}

} // namespace vesk
