/*
 * Fills a rectangle with noise in two passes: one float per pixel goes into a buffer while its
 * lowest and highest values are tracked, then WriteValues stretches that range over a colour ramp
 * and writes through mask and alpha lock. The Perlin fill evaluates its noise directly, while the
 * value fill first draws random lattices, each twice as wide as the one before, and sums samples
 * of them. The range is known only after the last pixel, so the passes cannot be merged. Random
 * draws happen under a seeded guard, and their order determines the picture.
 */
#include "engine/effect/noise_fill.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <vector>

#include "engine/effect/effect_tiles_internal.h"
#include "vesk/core/numbers.h"
#include "vesk/core/progress.h"
#include "vesk/draw/perlin.h"
#include "vesk/image/image8.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

// One float per pixel beyond this many is refused like memory that is not there (16 GB).
constexpr int64_t kMaxValues = int64_t(1) << 32;

// Value buffer with its running range. The contents are uninitialised after Allocate, so each
// entry has to be written before the write pass reads it.
struct CValues
{
    std::unique_ptr<float[]> data;
    // The limits start crossed, so that the first ordinary value tracked sets both of them.
    float lo = 99999.0f, hi = -99999.0f;

    bool Allocate(int64_t n)
    {
        // Refuses empty and oversized counts before the conversion to size_t; the non-throwing new
        // turns lack of memory into false as well.
        if (n <= 0 || n > kMaxValues) return false;
        data.reset(new (std::nothrow) float[size_t(n)]);
        return data != nullptr;
    }
    void Track(float v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
};

// Full alpha at the pixel's channel depth.
template <class P> constexpr int64_t kFull = sizeof(P) == 8 || sizeof(P) == 2 ? 65535 : 255;

// Entry i runs from the second colour at 0 to the first at the end; colour entries are opaque.
template <class P> std::vector<P> Ramp(const P& first, const P& second)
{
    // 64-bit pixels get a ramp of 65536 entries, the others 256, matching their channel depth.
    constexpr int64_t n = sizeof(P) == 8 ? 65535 : 255;
    std::vector<P> t(size_t(n) + 1);
    // With first = 200 and second = 100, entry 51 of 255 is (100 * 204 + 200 * 51) / 255 = 120.
    // The 64-bit arithmetic matters for 16-bit channels, whose products exceed 32 bits.
    auto lerp = [](int64_t a, int64_t b, int64_t i) { return (b * (n - i) + a * i) / n; };
    for (int64_t i = 0; i <= n; ++i) {
        if constexpr (sizeof(P) == 1) {
            t[size_t(i)] = P(lerp(first, second, i));
        } else {
            using C = decltype(P().r);
            P& e = t[size_t(i)];
            e.r = C(lerp(first.r, second.r, i));
            e.g = C(lerp(first.g, second.g, i));
            e.b = C(lerp(first.b, second.b, i));
            e.a = C(kFull<P>);
        }
    }
    return t;
}

// A composite applied to one pixel of a tile image that leaves absent tiles absent when the result
// equals their value: the composite is first tried on a one-pixel image holding that value.
template <class TImage, class F> void Composite(CImageTile<TImage>* image, int x, int y, F op)
{
    using P = typename CImageTile<TImage>::P;
    P uniform;
    const TImage* present = static_cast<const CImageTile<TImage>*>(image)->GetTile(x >> 7, y >> 7, &uniform);
    // The trial on a one-pixel image avoids allocating a whole tile for a composite that would
    // change nothing, such as an alpha-locked write on transparent pixels.
    if (!present) {
        TImage probe(1, 1);
        probe.PixelSetNC(0, 0, uniform);
        op(probe, 0, 0);
        if (probe.PixelGet(0, 0) == uniform) return;
    }
    // Splits the position into tile and offset: x = 300 is pixel 44 of tile column 2. If the tile
    // cannot be allocated, the pixel is left out.
    if (TImage* t = image->AllocTile(x >> 7, y >> 7)) op(*t, x & 127, y & 127);
}

// The write pass shared by both fills.
template <class TImage>
void WriteValues(const CFilterInfo* info, CImageTile<TImage>* image, const CValues& values,
                 const std::vector<typename CImageTile<TImage>::P>& ramp, bool alphaLock, bool progress)
{
    using P = typename CImageTile<TImage>::P;
    constexpr bool kGrey = sizeof(P) == 1;
    const NRECT& rc = info->rect;
    // A flat buffer would divide by zero; with a range of 1 each pixel maps to index 0, the second
    // colour.
    const float range = values.hi - values.lo == 0.0f ? 1.0f : values.hi - values.lo;
    // The extra half lets the highest value truncate to the last index even if the float
    // arithmetic falls slightly short of it: 1.0 * 255.5 gives 255.
    const float factor = sizeof(P) == 8 ? 65535.5f : 255.5f;
    const int64_t last = int64_t(ramp.size()) - 1;
    std::optional<effect_detail::CMaskReader> maskReader;
    if (info->mask) maskReader.emplace(info->mask);
    effect_detail::CTileWriter<TImage> writer(image);
    for (int row = 0; row < rc.height; ++row) {
        const int64_t y = int64_t(rc.y) + row;
        // The buffer covers the unclipped rectangle, so parts outside the image are skipped here
        // without shifting the pattern. Progress is still reported for skipped rows.
        if (y >= 0 && y < image->height) {
            const float* v = values.data.get() + size_t(row) * size_t(rc.width);
            for (int col = 0; col < rc.width; ++col) {
                const int64_t x = int64_t(rc.x) + col;
                if (x < 0 || x >= image->width) continue;
                const int64_t index =
                    std::clamp<int64_t>(int64_t((v[col] - values.lo) / range * factor), 0, last);
                const P c = ramp[size_t(index)];
                const int ix = int(x), iy = int(y);
                // Without a mask or an effective alpha lock the opaque ramp colour simply replaces
                // the pixel. Grey layers have no alpha, so the lock does not affect them.
                if (!maskReader && !(alphaLock && !kGrey)) {
                    writer.Set(ix, iy, c);
                    continue;
                }
                const unsigned m = maskReader ? maskReader->At(x + info->maskOfsX, y + info->maskOfsY) : 255;
                if (m == 0) continue;
                if constexpr (kGrey) {
                    Composite(image, ix, iy,
                              [&](CImage8& t, int tx, int ty) { t.PixelSet(tx, ty, c, uint8_t(m)); });
                } else if constexpr (sizeof(P) == 8) {
                    // Widens the mask value to 16 bits exactly: 0 stays 0, 128 becomes 32896 and
                    // 255 becomes 65535.
                    const uint16_t o = uint16_t(m * 257u);
                    Composite(image, ix, iy, [&](CImage64& t, int tx, int ty) {
                        alphaLock ? t.PixelSetPA(tx, ty, c, o) : t.PixelSetDA(tx, ty, c, o);
                    });
                } else {
                    Composite(image, ix, iy, [&](CImage32& t, int tx, int ty) {
                        alphaLock ? t.PixelSetPA(tx, ty, c, uint8_t(m)) : t.PixelSetDA(tx, ty, c, uint8_t(m));
                    });
                }
            }
        }
        if (progress) CallbackPercent(info->callback, int(y), rc.y, rc.y + rc.height);
    }
}

// Computes the noise for the whole rectangle, then writes it. Every failure returns before the
// write pass, so the image is unchanged on false.
template <class TImage>
bool Perlin(const CFilterInfo* info, CImageTile<TImage>* image, const typename CImageTile<TImage>::P& first,
            const typename CImageTile<TImage>::P& second, const CPerlinNoiseInfo* settings)
{
    if (!info || !image || !settings) return false;
    const NRECT& rc = info->rect;
    if (std::min(rc.width, rc.height) <= 0) return false;
    CValues values;
    if (!values.Allocate(int64_t(rc.width) * rc.height)) return false;
    // Pixels per noise unit: the shorter side, at most 512. A 300 x 200 rectangle uses 200 and
    // spans 1.5 units across and 1 down.
    const double scale = double(std::min({rc.width, rc.height, 512}));
    const auto ramp = Ramp(first, second);
    // The guard must come before the two draws below, which shift the noise origin by whole units
    // so that different seeds show different regions.
    const NRandomGuard guard(static_cast<unsigned long>(uint32_t(uint64_t(settings->seed))));
    const double ox = NRand() % 255;
    const double oy = NRand() % 255;
    // Unusable settings do not fail; they give a flat buffer and thus a fill in the second colour.
    const bool any = settings->octaves >= 1 && std::isfinite(settings->persistence);
    for (int row = 0; row < rc.height; ++row) {
        float* v = values.data.get() + size_t(row) * size_t(rc.width);
        const double fy = oy + row / scale;
        // fx restarts in each row and accumulates the same additions, so a column has the same
        // coordinate in all rows.
        double fx = ox;
        for (int col = 0; col < rc.width; ++col) {
            const double n = any ? OctavePerlin(fx, fy, 0.0, settings->octaves, settings->persistence) : 0.0;
            // Replacing non-finite values keeps the tracked range usable; a single infinity would
            // spoil the scaling of the whole rectangle.
            v[col] = std::isfinite(n) ? float(n) : 0.0f;
            values.Track(v[col]);
            fx += 1.0 / scale;
        }
        CallbackPercent(info->callback, int(std::min<int64_t>(int64_t(rc.y) + row, INT32_MAX)), rc.y,
                        rc.y + rc.height);
    }
    CImageLockPixelGuard<CImageTile<TImage>> lockImage(image);
    CImageLockPixelGuard<const CImageTile8> lockMask(info->mask);
    WriteValues(info, image, values, ramp, settings->alphaLock, true);
    return true;
}

} // namespace

// For 1000 x 600 the size is 1024, the half-size 1024 / 512 = 2, side0 4 and step0 3 * 65536 /
// 1024 = 192. Levels are capped at log2 + 1, here 11, and an octave count below 1 gives none. The
// size is limited before the conversion to int because it can reach 2^31.
TValueNoiseGrid ValueNoiseGrid(int w, int h, int octaves)
{
    TValueNoiseGrid g;
    const int64_t side = std::max<int64_t>({w, h, 1});
    int log2 = 0;
    while ((int64_t(1) << log2) < side)
        ++log2;
    g.size = int64_t(1) << log2;
    g.levels = std::max(0, std::min(log2 + 1, octaves));
    g.halfSize =
        std::max<int64_t>(1, g.size / CValueNoiseInfo::GetTileSize(int(std::min<int64_t>(g.size, 1 << 30))));
    g.side0 = 2 * g.halfSize;
    g.step0 = (g.side0 - 1) * 65536 / g.size;
    return g;
}

namespace {

// Unlike the Perlin fill, an empty rectangle counts as success with nothing to do. The lattices
// are all built before the image is locked, so a failed allocation leaves it unchanged.
template <class TImage>
bool Value(const CFilterInfo* info, CImageTile<TImage>* image, const typename CImageTile<TImage>::P& first,
           const typename CImageTile<TImage>::P& second, const CValueNoiseInfo* settings)
{
    if (!info || !image || !settings) return false;
    const NRECT& rc = info->rect;
    if (rc.width <= 0 || rc.height <= 0) return true;
    CValues values;
    if (!values.Allocate(int64_t(rc.width) * rc.height)) return false;
    const TValueNoiseGrid grid = ValueNoiseGrid(rc.width, rc.height, settings->octaves);
    const auto ramp = Ramp(first, second);
    const NRandomGuard guard(static_cast<unsigned long>(uint32_t(settings->seed)));
    // One octave: a square lattice of random bytes, its side, and the 16.16 lattice distance per
    // output pixel.
    struct TLevel
    {
        std::unique_ptr<CImage8> lattice;
        int64_t side, step;
    };
    std::vector<TLevel> levels;
    for (int k = 0; k < grid.levels; ++k) {
        const int64_t s = grid.side0 << k;
        // Sides double per level, so this stops the loop before the side no longer suits an int or
        // the lattice becomes too large.
        if (s > 65536 || s * s > kMaxValues) return false;
        TLevel level{std::make_unique<CImage8>(), s, (s - 1) * 65536 / grid.size};
        if (!level.lattice->Resize(int(s), int(s))) return false;
        CImageLockPixelGuard<CImage8> lock(level.lattice.get());
        // Draws run row by row and level by level; changing this order changes the picture a seed
        // produces.
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x)
                level.lattice->PixelSetNC(x, y, TBpp8(NRand() % 255));
        levels.push_back(std::move(level));
        CallbackStep(info->callback, k, grid.levels);
    }
    // Eases the 8-bit fraction so that cells join smoothly: 0 maps to 0, 64 to 38, 128 to 128 and
    // 255 to 255.
    float cosine[256];
    for (int i = 0; i < 256; ++i)
        cosine[i] = std::trunc(
            255.0f * (1.0f - std::cos(std::numbers::pi_v<float> * float(i) / 255.0f)) / 2.0f + 0.5f);
    // Division by 255 without a divide, rounding down over the range used here: 100 and 200 mixed
    // at weight 38 give 29300, which becomes 114.
    auto r255 = [](int64_t v) { return (v + ((v + 1) >> 8) + 1) >> 8; };
    // The locks stay held over the whole sampling loop, which reads raw pixel pointers. They are
    // released by hand after it, so an early return in between would leave them held.
    for (auto& level : levels)
        level.lattice->LockPixel();
    for (int row = 0; row < rc.height; ++row) {
        float* v = values.data.get() + size_t(row) * size_t(rc.width);
        for (int col = 0; col < rc.width; ++col) {
            float sum = 0.0f, weight = 1.0f;
            for (const TLevel& level : levels) {
                const CImage8& lat = *level.lattice;
                const TBpp8* px = lat.Pixels();
                const int64_t stride = lat.RowBytes();
                auto at = [px, stride](int x, int y) { return int64_t(px[y * stride + x]); };
                const int64_t fx = level.step * col, fy = level.step * row;
                int64_t q;
                if (settings->bicubic) {
                    TBpp8 out = 0;
                    PixelGetBC(&lat, fx, fy, out, true);
                    q = out;
                } else {
                    const int64_t s = level.side;
                    // The second modulo makes negative indices wrap: in the first column the left
                    // neighbour is -1, which becomes s - 1.
                    auto wrap = [s](int64_t i) { return int(((i % s) + s) % s); };
                    const int x0 = wrap((fx >> 16) - 1), x1 = wrap(fx >> 16);
                    const int y0 = wrap((fy >> 16) - 1), y1 = wrap(fy >> 16);
                    // Takes the upper eight bits of the 16-bit fraction as an index into the
                    // cosine table.
                    const int64_t wx = int64_t(cosine[(fx >> 8) & 255]),
                                  wy = int64_t(cosine[(fy >> 8) & 255]);
                    const int64_t top = r255(at(x0, y0) * (255 - wx) + at(x1, y0) * wx);
                    const int64_t bottom = r255(at(x0, y1) * (255 - wx) + at(x1, y1) * wx);
                    q = r255(top * (255 - wy) + bottom * wy);
                }
                // Samples are centred around zero before weighting. With persistence 0.5, samples
                // 200 and 100 add up to 72 - 14 = 58. With no levels the sum stays 0 and the fill
                // is flat.
                sum += weight * float(q - 128);
                weight *= settings->persistence;
            }
            v[col] = std::isfinite(sum) ? sum : 0.0f;
            values.Track(v[col]);
        }
        CallbackPercent(info->callback, row, rc.height);
    }
    for (auto& level : levels)
        level.lattice->UnlockPixel();
    CImageLockPixelGuard<CImageTile<TImage>> lockImage(image);
    CImageLockPixelGuard<const CImageTile8> lockMask(info->mask);
    // No progress is reported while writing, as the sampling loop has already reported all rows;
    // the Perlin fill reports in both passes.
    WriteValues(info, image, values, ramp, settings->alphaLock, false);
    return true;
}

} // namespace

// The public functions fix the pixel depth and forward to the shared templates; the order of the
// colours matters, as first belongs to the highest value.
bool PerlinNoise64(const CFilterInfo* info, CImageTile64* image, TBpp64 first, TBpp64 second,
                   const CPerlinNoiseInfo* settings)
{
    return Perlin(info, image, first, second, settings);
}
bool PerlinNoise32(const CFilterInfo* info, CImageTile32* image, TBpp32 first, TBpp32 second,
                   const CPerlinNoiseInfo* settings)
{
    return Perlin(info, image, first, second, settings);
}
bool PerlinNoise8(const CFilterInfo* info, CImageTile8* image, TBpp8 first, TBpp8 second,
                  const CPerlinNoiseInfo* settings)
{
    return Perlin(info, image, first, second, settings);
}
bool ValueNoise64(const CFilterInfo* info, CImageTile64* image, TBpp64 first, TBpp64 second,
                  const CValueNoiseInfo* settings)
{
    return Value(info, image, first, second, settings);
}
bool ValueNoise32(const CFilterInfo* info, CImageTile32* image, TBpp32 first, TBpp32 second,
                  const CValueNoiseInfo* settings)
{
    return Value(info, image, first, second, settings);
}
bool ValueNoise8(const CFilterInfo* info, CImageTile8* image, TBpp8 first, TBpp8 second,
                 const CValueNoiseInfo* settings)
{
    return Value(info, image, first, second, settings);
}

} // namespace vesk
