/*
 * Marks in out the non-wall areas that walls close off inside the lasso, in two ways that share
 * the IsWall overloads. ClosedFlood builds a wall bitmap and starts Flood at unvisited lassoed
 * pixels, first with the gap plugs, then without. Flood drives ScanRow through a seed list and
 * reports leaks and counts in CBucketResult; accepted areas pass from a scratch region into out.
 * ClosedFast hands flat arrays to ClosedFill and paints the runs it returns. The region must be
 * clear before each flood, because its painted pixels are also the flood's record of what is done.
 */
#include "engine/fill/bucket_closed.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/perf_counter.h"
#include "engine/fill/bucket_gap.h"
#include "vesk/raster/closed_fill.h"

namespace vesk {

namespace {

constexpr int kBenchWalls = 69;
constexpr int kBenchGaps = 70;
// In the fast variant this slot times the whole ClosedFill call, whatever the gap width.
constexpr int kBenchGapPass = 71;
constexpr int kBenchGapFloods = 72;
constexpr int kBenchPlainPass = 73;
constexpr int kBenchPlainFloods = 74;

// The wall rule of each reference depth.
bool ColourWall(int a, int m, int full, int t, TFillLassoClosed type)
{
    switch (type) {
    case kFillLassoClosedAlpha:
        return a >= t;
    case kFillLassoClosedDark:
        return m <= full - t;
    // Types 0 and 3 share this rule; type 3 differs only later, when ClosedFlood and ClosedFast
    // also paint the walls.
    default:
        return a >= t && m <= full - t;
    }
}

// Scaling the tolerance by 256 lets one setting serve both colour depths: with t = 128 and both
// conditions in force, a 64-bit wall needs alpha >= 32768 and a mean <= 32767, a 32-bit one alpha
// >= 128 and a mean <= 127.
bool IsWall(TBpp64 p, TFillLassoClosed type, int t)
{
    return ColourWall(p.a, (int(p.b) + p.g + p.r) / 3, 65535, 256 * t, type);
}
bool IsWall(TBpp32 p, TFillLassoClosed type, int t)
{
    return ColourWall(p.a, (int(p.b) + p.g + p.r) / 3, 255, t, type);
}
bool IsWall(TBpp8 p, TFillLassoClosed, int t)
{
    return p >= t;
}
bool IsWall(TBpp1 p, TFillLassoClosed, int)
{
    return p.v != 0;
}

bool Inside(const CImageTile8& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}
bool Bit(const CImageTile1& image, int x, int y)
{
    return image.PixelGet(x, y).v != 0;
}
// Positions beyond the lasso image count as outside the lasso instead of being read.
bool Lassoed(const CImageTile8& lasso, int x, int y)
{
    return Inside(lasso, x, y) && lasso.PixelGet(x, y) != 0;
}
bool Painted(const CImageTile8& region, int x, int y)
{
    return Inside(region, x, y) && region.PixelGet(x, y) != 0;
}

// The two scans of one seed-list entry. The gap image (may be null) stops runs in front of its pixels
// and collects them in the gap list. Returns the painted run's length, -1 when the run could not be
// painted (refused tile memory): the flood must stop then, or its entries would never count as done.
int ScanRow(int px, int py, bool c, const CImageTile1& walls, const CImageTile1* gaps, CImageTile8& region,
            const CImageTile8& lasso, uint8_t alpha, CBucketResult& result, std::vector<NPOS>& seeds,
            std::vector<NPOS>& gapSeeds)
{
    const int w = walls.width, h = walls.height;
    // Starts as an empty run, so a seed pixel that visit refuses leaves lo > hi and the row
    // returns 0 without painting.
    int lo = px + 1, hi = px - 1;
    // While marker is true, the next pixel of class c begins a new run in that row. Without plugs
    // a run thus gets one seed instead of one per pixel: for c c x c the first and the fourth are
    // pushed. Pixels already painted are pushed too; Flood drops them later.
    auto neighbour = [&](int x, int y, bool& marker) {
        if (!Lassoed(lasso, x, y)) {
            result.leak = 1;
            marker = true;
        } else if (marker && Bit(walls, x, y) == c) {
            BucketPushSeed(seeds, x, y);
            marker = false;
        } else if (Bit(walls, x, y) != c) {
            marker = true;
        }
        if (gaps && Bit(*gaps, x, y)) BucketPushSeed(gapSeeds, x, y);
    };
    auto visit = [&](int x, bool& above, bool& below) {
        // The lasso is tested before plugs and walls, so reaching a lasso-0 pixel is a leak even
        // if that pixel is a wall. The walls that close an area must therefore lie inside the
        // lasso.
        if (!Lassoed(lasso, x, py)) {
            result.leak = 1;
            return false;
        }
        if (gaps && Bit(*gaps, x, py)) {
            BucketPushSeed(gapSeeds, x, py);
            return false;
        }
        if (Bit(walls, x, py) != c) return false;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
        if (py > 0) neighbour(x, py - 1, above);
        if (py + 1 < h) neighbour(x, py + 1, below);
        return true;
    };
    bool above = true, below = true;
    // The bounds are checked before visit, so the image border ends a run without a leak.
    for (int x = px; x >= 0 && visit(x, above, below); --x) {
    }
    // The scan to the right starts at px again with fresh markers. Seeds this repeats next to px
    // do no harm, as they are skipped once their pixels are painted.
    above = below = true;
    for (int x = px; x < w && visit(x, above, below); ++x) {
    }
    if (lo > hi) return 0;
    if (!region.FillSpan(lo, hi, py, alpha, 255)) return -1;
    if (lo == 0 || hi == w - 1 || py == 0 || py == h - 1) result.edge = 1;
    return hi - lo + 1;
}

bool Flood(int x, int y, const CImageTile1& walls, const CImageTile1* gaps, CImageTile8& region,
           const CImageTile8& lasso, uint8_t alpha, CBucketResult& result)
{
    // Alpha 0 has to be refused: painted pixels are recognised by a non-zero value, so with 0 two
    // adjoining rows would go on seeding each other.
    if (alpha == 0 || x < 0 || y < 0 || x >= walls.width || y >= walls.height) return false;
    const bool c = Bit(walls, x, y);
    std::vector<NPOS> seeds, gapSeeds;
    BucketPushSeed(seeds, x, y);
    // The list grows inside the loop, hence the index and the copy of the entry: a push may move
    // the storage. A leak does not end the flood, because ClosedFlood needs the whole area to mark
    // it as visited.
    for (size_t i = 0; i < seeds.size(); ++i) {
        const NPOS p = seeds[i];
        if (Painted(region, p.x, p.y)) continue;
        if (gaps && Bit(*gaps, p.x, p.y)) continue;
        const int run = ScanRow(p.x, p.y, c, walls, gaps, region, lasso, alpha, result, seeds, gapSeeds);
        if (run < 0) return false;
        result.count1 += uint64_t(run);
    }
    // The plugs of a leaking area stay unpainted, so this flood does not get them marked as
    // visited and the plain pass of ClosedFlood can still start from them.
    if (!gaps || result.leak) return true;
    // The plugs next to the area belong to it: runs of gap pixels, connected to where the area stopped.
    const int w = gaps->width, h = gaps->height;
    // Painting a plug pixel closes it, which ends the loop below although neighbouring runs push
    // each other and the list may hold duplicates.
    auto open = [&](int gx, int gy) { return Bit(*gaps, gx, gy) && !Painted(region, gx, gy); };
    for (size_t i = 0; i < gapSeeds.size(); ++i) {
        const NPOS p = gapSeeds[i];
        if (!open(p.x, p.y)) continue;
        int lo = p.x, hi = p.x;
        while (lo > 0 && open(lo - 1, p.y))
            --lo;
        while (hi + 1 < w && open(hi + 1, p.y))
            ++hi;
        for (int gx = lo; gx <= hi; ++gx) {
            if (p.y > 0 && open(gx, p.y - 1)) BucketPushSeed(gapSeeds, gx, p.y - 1);
            if (p.y + 1 < h && open(gx, p.y + 1)) BucketPushSeed(gapSeeds, gx, p.y + 1);
        }
        if (!region.FillSpan(lo, hi, p.y, alpha, 255)) return false;
        // Kept apart from count1 so that plugs do not lift an area over the narrow limit: 4 pixels
        // plus 10 plug pixels still count as 4.
        result.count2 += uint64_t(hi - lo + 1);
    }
    return true;
}

void OrInto(CImageTile8& target, const CImageTile8& region)
{
    // Blending only the rectangle with content matters because this runs up to twice per flood. A
    // flood that began on a plug painted nothing and ends here.
    const NRECT r = region.ColoredRect();
    if (r.width <= 0 || r.height <= 0) return;
    CBltInfo<TBpp8> info(kBltOr);
    info.opacity = 255;
    target.Blt(&info, r.x, r.y, &region, r.x, r.y, r.width, r.height);
}

// The lasso's tile rectangle grown by 2 pixels; empty for an empty lasso.
NRECT ScanRect(const CImageTile8& lasso)
{
    NRECT r = lasso.ColoredRect();
    if (r.width <= 0 || r.height <= 0) return NRECT();
    return NRECT(r.x - 2, r.y - 2, r.width + 4, r.height + 4);
}

template <class TImage>
bool ClosedFlood(CImageTile8& out, const TImage& ref, const CImageTile8& lasso, TFillLassoClosed type,
                 uint8_t alpha, int tolerance, bool skipNarrow, int gap)
{
    if (out.width != ref.width || out.height != ref.height) return false;
    const NRECT scan = ScanRect(lasso);
    // Flood answers false for alpha 0, which pass would report as a failure, so that case has to
    // leave here.
    if (scan.width <= 0 || alpha == 0) return true; // nothing to paint
    const int w = lasso.width, h = lasso.height;
    CImageTile1 walls(w, h), gaps;
    CImageTile8 region(w, h), visited(w, h);
    // Refused pixel memory shows as a width other than the one asked for. The gap image stays
    // empty until a gap width needs it.
    if (walls.width != w || region.width != w || visited.width != w) return false;
    CPixelLock<TImage> lockRef(&ref);
    CPixelLock<CImageTile8> lockLasso(&lasso), lockOut(&out), lockRegion(&region), lockVisited(&visited);
    CPixelLock<CImageTile1> lockWalls(&walls);
    const int x0 = std::max(scan.x, 0), y0 = std::max(scan.y, 0);
    const int x1 = std::min(scan.x + scan.width, w), y1 = std::min(scan.y + scan.height, h);
    {
        CDovidBenchBlock bench(kBenchWalls);
        // Wall bits outside the scan rectangle stay 0. The floods do not depend on them, since
        // they test the lasso before the wall bit.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (IsWall(ref.PixelGet(x, y), type, tolerance)) walls.PixelSet(x, y, TBpp1(1));
    }
    if (gap > 0) {
        CDovidBenchBlock bench(kBenchGaps);
        if (!gaps.Resize(w, h) || !CDovidBucketLeak::PrepareLasso(walls, gaps, gap)) return false;
    }
    auto pass = [&](const CImageTile1* plugs, int floods) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Floods start on non-wall pixels only, so here the class they follow is 0 and
                // walls bound the area. The visited test also carries the outcome of the plug pass
                // over to the plain one.
                if (visited.PixelGet(x, y) != 0 || lasso.PixelGet(x, y) == 0 || Bit(walls, x, y)) continue;
                DovidBench().Inc(floods);
                CBucketResult result;
                if (!Flood(x, y, walls, plugs, region, lasso, alpha, result)) return false;
                if (!result.leak && (!skipNarrow || result.count1 >= 5)) OrInto(out, region);
                // Rejected areas are recorded as well; otherwise a leaking area would be flooded
                // again from each of its remaining pixels.
                OrInto(visited, region);
                // Leftover pixels would make the next flood skip seeds, and would reach out
                // together with the next accepted area.
                region.Clear();
            }
        return true;
    };
    try {
        if (gap > 0) {
            CDovidBenchBlock bench(kBenchGapPass);
            if (!pass(&gaps, kBenchGapFloods)) return false;
        }
        CDovidBenchBlock bench(kBenchPlainPass);
        // With gap 0 this pass does all the work. After a plug pass it covers what that one left
        // unvisited, such as plugs beside leaking areas.
        if (!pass(nullptr, kBenchPlainFloods)) return false;
    } catch (const std::bad_alloc&) {
        return false; // a seed list could not grow
    }
    // This does not depend on the floods: lassoed walls get alpha even where no area was closed.
    if (type == kFillLassoClosedBothInner) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (lasso.PixelGet(x, y) != 0 && Bit(walls, x, y)) out.PixelSet(x, y, alpha);
    }
    return true;
}

template <class TImage>
bool ClosedFast(CImageTile8& out, const TImage& ref, const CImageTile8& lasso, TFillLassoClosed type,
                uint8_t alpha, int tolerance, bool skipNarrow, int gap, const CClosedLassoOptions& options)
{
    if (out.width != ref.width || out.height != ref.height) return false;
    const NRECT tiles = lasso.ColoredRect();
    if (tiles.width <= 0 || tiles.height <= 0) return true;
    // The arrays cover the lasso's tile rectangle plus 2 pixels, cut at the canvas. Tiles spanning
    // x 128 to 255 on a lasso 1000 wide give left = 126, right = 258 and w = 132.
    const int left = std::max(0, tiles.x - 2), top = std::max(0, tiles.y - 2);
    const int right = std::min(tiles.x + tiles.width + 2, lasso.width);
    const int bottom = std::min(tiles.y + tiles.height + 2, lasso.height);
    const int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return true;
    // Both factors are widened first, so the product is not computed in int.
    const size_t n = size_t(w) * size_t(h);
    std::vector<uint8_t> wall, inLasso, output;
    try {
        wall.resize(n);
        inLasso.resize(n);
        output.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    CPixelLock<TImage> lockRef(&ref);
    CPixelLock<CImageTile8> lockLasso(&lasso), lockOut(&out);
    {
        CDovidBenchBlock bench(kBenchWalls);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                wall[i] = IsWall(ref.PixelGet(left + x, top + y), type, tolerance) ? 1 : 0;
                inLasso[i] = lasso.PixelGet(left + x, top + y) != 0 ? 1 : 0;
            }
    }
    CClosedFillParams params;
    params.gapLevel = gap;
    params.connectEnds = options.flag != 0;
    params.lineMode = options.mode;
    params.skipSmall = skipNarrow;
    // The flood variant drops areas of up to 4 painted pixels; the same number is passed on here.
    params.smallSize = 4;
    for (const CVector2<double>& p : options.excludes) {
        // Canvas points become positions in the arrays: with left = 126, x = 130.7 gives 4. The
        // range is tested while the values are still doubles, so NaN or a huge coordinate is
        // dropped before the cast to int32_t.
        const double ex = std::trunc(p.x - left), ey = std::trunc(p.y - top);
        if (ex >= 0 && ey >= 0 && ex < w && ey < h) params.excludes.push_back(NPOS{int32_t(ex), int32_t(ey)});
    }
    {
        CDovidBenchBlock bench(kBenchGapPass);
        CClosedFillResult result;
        // Nothing has been written to out up to this call, so a failure here leaves it as it was.
        if (!ClosedFill(wall.data(), inLasso.data(), w, h, params, output.data(), &result)) return false;
    }
    // Any non-zero mark would do, because output is only tested for zero below and the painting
    // uses alpha.
    if (type == kFillLassoClosedBothInner)
        for (size_t i = 0; i < n; ++i)
            if (wall[i] && inLasso[i]) output[i] = 255;
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = output.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            // FillSpan takes an inclusive end, hence x - 1. For a row 0 1 1 1 0 with left = 126, s
            // is 1 and x stops at 4, so columns 127 to 129 are painted.
            const int s = x;
            while (x < w && row[x])
                ++x;
            out.FillSpan(left + s, left + x - 1, top + y, alpha, 255);
        }
    }
    return true;
}

} // namespace

// The flood follows the class of its seed, so a seed on a wall spreads through the connected wall
// pixels. Seeds on pixels already painted in region are skipped, so leftovers there change the
// result and the counts.
bool LassoRegionFlood(int x, int y, const CImageTile1& walls, CImageTile8& region, const CImageTile8& lasso,
                      uint8_t alpha, CBucketResult& result)
{
    return Flood(x, y, walls, nullptr, region, lasso, alpha, result);
}

bool LassoRegionFloodGap(int x, int y, const CImageTile1& walls, const CImageTile1& gaps, CImageTile8& region,
                         const CImageTile8& lasso, uint8_t alpha, CBucketResult& result)
{
    return Flood(x, y, walls, &gaps, region, lasso, alpha, result);
}

// The reference type selects the IsWall overload at compile time; apart from that, the four flood
// members behave alike.
bool CEventFillLassoMisc::Closed64(CImageTile8& out, const CImageTile64& ref, const CImageTile8& lasso,
                                   TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                   int gap)
{
    return ClosedFlood(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap);
}
bool CEventFillLassoMisc::Closed32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso,
                                   TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                   int gap)
{
    return ClosedFlood(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap);
}
bool CEventFillLassoMisc::Closed8(CImageTile8& out, const CImageTile8& ref, const CImageTile8& lasso,
                                  TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                  int gap)
{
    return ClosedFlood(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap);
}
bool CEventFillLassoMisc::Closed1(CImageTile8& out, const CImageTile1& ref, const CImageTile8& lasso,
                                  TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                  int gap)
{
    return ClosedFlood(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap);
}
// The fast members differ from the flood ones in taking options, which only ClosedFill acts on.
bool CEventFillLassoMisc::ClosedFast64(CImageTile8& out, const CImageTile64& ref, const CImageTile8& lasso,
                                       TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                       int gap, const CClosedLassoOptions& options)
{
    return ClosedFast(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap, options);
}
bool CEventFillLassoMisc::ClosedFast32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso,
                                       TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                       int gap, const CClosedLassoOptions& options)
{
    return ClosedFast(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap, options);
}
bool CEventFillLassoMisc::ClosedFast8(CImageTile8& out, const CImageTile8& ref, const CImageTile8& lasso,
                                      TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                      int gap, const CClosedLassoOptions& options)
{
    return ClosedFast(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap, options);
}
bool CEventFillLassoMisc::ClosedFast1(CImageTile8& out, const CImageTile1& ref, const CImageTile8& lasso,
                                      TFillLassoClosed type, uint8_t alpha, int tolerance, bool skipNarrow,
                                      int gap, const CClosedLassoOptions& options)
{
    return ClosedFast(out, ref, lasso, type, alpha, tolerance, skipNarrow, gap, options);
}

} // namespace vesk
