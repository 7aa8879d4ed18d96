/*
 * Draws round dabs whose colour comes from pixels that already exist: an 8-bit or one-bit image
 * copied onto itself at an offset, or a 16-bit image blended towards a separate source. Both
 * kernels clip the dab to a box, prepare their fixed-point values once, then walk the rows and
 * turn density, coverage and mask into one blend weight per pixel. TDensity only points at its
 * table, so the table has to stay alive for the whole walk. The stamp writes straight to its
 * image, while the finger edits rows through the destination's cache.
 */
#include "engine/dab/clone_dab.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "vesk/blend/radial_density.h"
#include "vesk/core/pixel.h"
#include "vesk/raster/halftone.h"

namespace vesk {

namespace {

// The oversampled coverage of pixel (x, y), 0 ... 255: the share of the grid's sample points (n x + i -
// trunc(n cx), n y + j - trunc(n cy)) strictly inside trunc(n r).
struct TCoverage
{
    int64_t n = 1, stepX = 1, stepY = 1;
    int64_t cx = 0, cy = 0, r2 = 0;
    bool antiAlias = true;

    template <class P> TCoverage(const CCircleInfo<P>& info, const CCirclePos& pos)
    {
        // Request grids may hold zeros; raising n and both steps to at least 1 lets the loops in
        // Of end and gives them at least one sample.
        n = std::clamp(info.oversample, 1, kCircleMaxOversample);
        stepX = std::max(info.stepX, 1);
        stepY = std::max(info.stepY, 1);
        cx = int64_t(double(n) * pos.x);
        cy = int64_t(double(n) * pos.y);
        const int64_t r = int64_t(double(n) * pos.radius);
        r2 = r * r;
        antiAlias = info.antiAlias;
    }

    // 0 drops the pixel.
    uint32_t Of(int64_t x, int64_t y) const
    {
        int64_t inside = 0, total = 0;
        for (int64_t j = 0; j < n; j += stepY) {
            const int64_t Y = n * y - cy + j;
            for (int64_t i = 0; i < n; i += stepX) {
                const int64_t X = n * x - cx + i;
                ++total;
                inside += X * X + Y * Y < r2;
            }
        }
        const uint32_t c = total ? uint32_t(inside * 255 / total) : 0;
        if (antiAlias) return c;
        // With a 4 x 4 grid, 8 samples inside give 8 * 255 / 16 = 127 and the pixel is dropped; 9
        // give 143 and it counts as full.
        return c < 128 ? 0 : 255;
    }
};

// The airbrush density at squared distance d2 (in units of 1/unit pixel) from the centre, for a table of
// radius r: 0 outside the disc or when the disc is too small for the table's step.
struct TDensity
{
    const CAirBrushTable* table = nullptr;
    int64_t rsq = 0;   // trunc(unit r)²
    int64_t scale = 0; // trunc(4 r)
    uint32_t most = 0;

    uint32_t At(int64_t d2) const
    {
        // The bound of 256 also keeps the divisor rsq / 256 below at 1 or more.
        if (rsq < 256 || d2 >= rsq || !table->values) return 0;
        // The index grows with the squared distance. For r = 10 in 1/32 pixels, rsq is 102400 and
        // scale 40; halfway out d2 is 25600, so the index is 40 * 100 / 400 = 10, a quarter of the
        // scale.
        int64_t index = scale * (d2 >> 8) / (rsq / 256);
        index = std::clamp<int64_t>(index, 0, std::max<int64_t>(table->indexRange, 0));
        const uint64_t v = table->values[index] & 0xFFFFFFFFu;
        return uint32_t(std::min<uint64_t>(v, most));
    }
};

int64_t Wrap(int64_t v, int64_t size)
{
    // The remainder takes the sign of v, so -1 with size 10 gives -1 and is moved up to 9. The
    // size must be positive.
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

uint32_t MaskAt(const CMaskTexture<CImageTile8>& mask, int64_t x, int64_t y)
{
    const int64_t mx = x + mask.x, my = y + mask.y;
    if (mx < 0 || my < 0 || mx >= mask.tile->width || my >= mask.tile->height) return 0;
    return mask.tile->PixelGet(int(mx), int(my));
}

template <class TImage>
bool Stamp(const CCircleInfo<TBpp8>* info, TImage* image, const CCirclePos& pos,
           const CMaskTexture<CImageTile8>& mask, int dx, int dy)
{
    // Written as a negated comparison so that a NaN radius is refused too.
    if (!info || !image || !(pos.radius > 0)) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, image->width, image->height, box)) return false;
    const double r = pos.radius;
    const bool smallDab = r <= 3;
    const int64_t r32 = int64_t(32 * r), r32sq = r32 * r32;
    const int64_t c32x = int64_t(32 * pos.x), c32y = int64_t(32 * pos.y);
    const uint32_t alpha = info->alpha;

    CAirBrushTable table;
    TDensity density;
    if (info->airbrush) {
        // A table that cannot be built ends the dab before the first pixel, so the image is
        // unchanged.
        if (!table.Create(r, int(alpha), info->airbrushKind, info->airbrushPower)) return false;
        density = TDensity{&table, r32sq, int64_t(4 * r), alpha};
    }
    const TCoverage coverage(*info, pos);
    const int64_t w = image->width, h = image->height;

    for (int64_t y = box.y; y < int64_t(box.y) + box.height; ++y) {
        const int64_t ey0 = 32 * y - c32y, ey1 = ey0 + 32;
        for (int64_t x = box.x; x < int64_t(box.x) + box.width; ++x) {
            bool full = false;
            // A small disc can lie inside a pixel without reaching any of its corners, so the
            // corner test would lose it; these dabs sample every pixel instead.
            if (!smallDab) {
                const int64_t ex0 = 32 * x - c32x, ex1 = ex0 + 32;
                const int corners = int(ex0 * ex0 + ey0 * ey0 < r32sq) + int(ex1 * ex1 + ey0 * ey0 < r32sq) +
                                    int(ex0 * ex0 + ey1 * ey1 < r32sq) + int(ex1 * ex1 + ey1 * ey1 < r32sq);
                if (corners == 0) continue;
                // A disc is convex: with all four corners inside, the whole pixel is, and sampling
                // can be skipped.
                full = corners == 4;
            }
            uint32_t b = alpha;
            if (info->airbrush) {
                const int64_t ex = 32 * x + 4 - c32x, ey = 32 * y + 4 - c32y;
                b = density.At(ex * ex + ey * ey);
                if (b == 0) continue;
                // In larger airbrush dabs the density alone shapes the rim, so edge pixels skip
                // the coverage as well.
                full = !smallDab;
            }
            if (info->dither) {
                // Opacity becomes a share of written pixels: at b = 64 a threshold of 64 writes
                // and 65 skips.
                if (CDitherTable::Get(int(x), int(y)) > b) continue;
                b = 255;
            }
            // Rows run downwards and pixels rightwards, so an offset pointing up or left can read
            // pixels this same dab has already changed.
            const auto v = image->PixelGet(int(Wrap(x + dx, w)), int(Wrap(y + dy, h)));
            uint32_t g = b;
            if (!full) {
                const uint32_t c = coverage.Of(x, y);
                if (c == 0) continue;
                g = div255(b * c);
            }
            if (mask.tile) g = div255(g * MaskAt(mask, x, y));
            // b enters twice, since g already contains it: b = 128 on a full pixel without a mask
            // gives 128 * 128 / 255, about 64.
            const uint32_t a = div255(b * g);
            if (a == 0) continue;
            image->PixelSetDA(int(x), int(y), v, uint8_t(a));
        }
    }
    return true;
}

} // namespace

bool FillCircleStamp(const CCircleInfo<TBpp8>* info, CImageTile8* image, const CCirclePos& pos,
                     const CMaskTexture<CImageTile8>& mask, int dx, int dy)
{
    return Stamp(info, image, pos, mask, dx, dy);
}

bool FillCircleStamp(const CCircleInfo<TBpp8>* info, CImageTile1* image, const CCirclePos& pos,
                     const CMaskTexture<CImageTile8>& mask, int dx, int dy)
{
    return Stamp(info, image, pos, mask, dx, dy);
}

bool FillCircleFinger(const CCircleInfo<TBpp16>* info, CImageTile16* dst, const CCirclePos& pos,
                      const CMaskTexture<CImageTile8>& mask, const CImageTile16* src, int ox, int oy)
{
    if (!info || !dst || !(pos.radius > 0)) return false;
    if (!src || src->width <= 0 || src->height <= 0) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, dst->width, dst->height, box)) return false;
    const double r = pos.radius;
    const int64_t r8 = int64_t(8 * r), r8sq = r8 * r8;
    if (r8sq < 256) return true; // under radius 2 the table has no step: nothing to draw
    CAirBrushTable table;
    if (!table.Create(r, int(info->alpha), info->airbrushKind, info->airbrushPower)) return false;
    const TDensity density{&table, r8sq, int64_t(4 * r), info->alpha};
    const TCoverage coverage(*info, pos);
    const bool full = r > 3;
    const int64_t c8x = int64_t(8 * pos.x), c8y = int64_t(8 * pos.y);
    // The pixel at the truncated centre reads source pixel (ox, oy). With a centre at 10.7 and ox
    // = 50, pixel 12 reads column 52, or the last column if the source is narrower.
    const int64_t tcx = int64_t(std::trunc(pos.x)), tcy = int64_t(std::trunc(pos.y));
    const int64_t sw = src->width, sh = src->height;

    CImageTileCacheGuard<CImageTile16> cache(dst);
    TBpp16* lineBase = dst->CacheLine(0);
    if (!lineBase) return false; // the row cache could not be made: nothing was drawn
    for (int y = box.y; y < box.y + box.height; ++y) {
        int64_t my = 0;
        if (mask.tile) {
            // Tested before the row is fetched, so a skipped row never enters the cache and needs
            // no CachePop.
            my = int64_t(y) + mask.y;
            if (my < 0 || my >= mask.tile->height) continue;
        }
        // The returned pointer is indexed by the image's own x, not from the left of the box.
        TBpp16* line = dst->CachePush(lineBase, box.x, y, box.width);
        if (!line) continue;
        const int64_t sy = std::clamp<int64_t>(oy + int64_t(y) - tcy, 0, sh - 1);
        const int64_t ey = 8 * int64_t(y) + 4 - c8y;
        for (int x = box.x; x < box.x + box.width; ++x) {
            const int64_t ex = 8 * int64_t(x) + 4 - c8x;
            uint64_t f = density.At(ex * ex + ey * ey);
            if (f == 0) continue;
            if (mask.tile) {
                const int64_t mx = int64_t(x) + mask.x;
                if (mx < 0 || mx >= mask.tile->width) continue;
                const uint64_t m = mask.tile->PixelGet(int(mx), int(my));
                if (m == 0) continue;
                // Scales the 16-bit density by the 8-bit mask: f = 65535 with m = 128 gives 128 *
                // 65536 >> 8 = 32768.
                f = m * (f + 1) >> 8;
            }
            const int64_t sx = std::clamp<int64_t>(ox + int64_t(x) - tcx, 0, sw - 1);
            const uint64_t s = src->PixelGet(int(sx), int(sy));
            if (!full) {
                f = f * coverage.Of(x, y) / 255;
                if (f == 0) continue;
            }
            const uint64_t v = line[x];
            // The weights add up to 65535, so the sum is at most 65535 * 65535.
            const uint64_t p = s * f + (65535 - f) * v;
            // Divides by 65535 without a division, rounding down: p = 65534 gives 0 and p = 65535
            // gives 1. A weight of 0 returns v unchanged.
            line[x] = TBpp16(((p >> 16) + p + 1) >> 16);
        }
        // The changes live in the cached row until this call hands the span back.
        dst->CachePop(reinterpret_cast<unsigned char*>(line), box.x, y, box.width);
    }
    return true;
}

} // namespace vesk
