/*
 * Turns a barrier density and a seed pixel into a filled mask, treating narrow openings in the
 * barriers as shut. Bucket drives the chain: Prepare grows and shrinks a copy of the density,
 * floods it with BucketFloodLines to learn which side the seed is on, and leaves the closed and
 * bank images that BucketFloodLeak reads beside the density. Both floods read their sources
 * through CBucketLineCache and write whole row spans. They share one scheme: a growing list of
 * seeds worked by index, with the non-zero pixels of the output serving as the visited marks.
 */
#include "engine/fill/bucket_gap.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/base/debug_image.h"
#include "engine/base/perf_counter.h"
#include "engine/filter/mask_morph.h"
#include "vesk/raster/closed_fill.h"

namespace vesk {

namespace {

constexpr int kBenchGrow = 46;
constexpr int kBenchShrink = 47;
constexpr int kBenchRegion = 48;
constexpr int kBenchShrinkOne = 49;
constexpr int kBenchFlood = 50;
constexpr int kBenchBank = 51;

// Blocks are aligned to this size: asking for row 70 brings in rows 64 to 127, or fewer when the
// image ends sooner.
constexpr int kCacheBlock = 64;

bool InRows(const NRECT* clip, int y)
{
    // The clip is half open: y = 10 with height 5 admits rows 10 to 14. A null clip admits every
    // row.
    return !clip || (y >= clip->y && y < clip->y + clip->height);
}
bool InColumns(const NRECT* clip, int x)
{
    return !clip || (x >= clip->x && x < clip->x + clip->width);
}

// Writes value over columns a to b of row y of the output; false when the span did not land.
bool WriteSpan(CImageTile8& out, int a, int b, int y, uint8_t value)
{
    if (a > b) return true;
    if (!out.FillSpan(a, b, y, value, 255)) return false;
    // A non-zero value is confirmed by reading back both ends, because the floods take non-zero
    // output as "already visited"; a span that left no mark could be seeded again and again.
    // Writing 0 leaves nothing to confirm this way.
    return value == 0 || (out.PixelGet(a, y) != 0 && out.PixelGet(b, y) != 0);
}

// dst = dst kernel src over the tiles of rect (the tile bounds outside which the operation changes
// nothing), at opacity 255. False when a tile of dst could not be written.
bool BltOver(CImageTile8& dst, const CImageTile8& src, TBltType kernel, const NRECT& rect)
{
    if (rect.width <= 0 || rect.height <= 0) return true;
    CBltInfo<TBpp8> info(kernel);
    info.opacity = 255;
    return dst.Blt(&info, rect.x, rect.y, &src, rect.x, rect.y, rect.width, rect.height);
}

bool TileHasContent(const CImageTile8& image, int c, int r)
{
    // A cell off the grid has no content, so callers can probe the neighbours of border tiles
    // without their own range test.
    if (!image.InGrid(c, r)) return false;
    const int i = r * image.cols + c;
    // A tile without pixels still counts when its uniform colour differs from the default, as a
    // wholly filled tile may be stored that way.
    return image.tiles[i] != nullptr || image.tileColors[i] != image.defaultColor;
}

void DumpIf(bool debug, const CImageTile8& image, const std::string& name)
{
    if (debug) CDovidDebugImage::Dump(image, name);
}

} // namespace

CBucketLineCache::CBucketLineCache(const CImageTile8& image) : image(image)
{
    lines.resize(size_t(std::max(image.height, 0)));
}

CBucketLineCache::~CBucketLineCache()
{
    // Must be the same size CacheBlock allocated with. It is asked of the image again here, which
    // is one reason the image has to outlive the cache.
    const size_t bytes = image.LineBytes();
    for (TRow& line : lines) {
        if (!line.handle) continue;
        // Mirrors the Lock in CacheBlock under the same switch. With image handles disabled the
        // handle was used directly as the data address and never locked.
        if (NIsImageHandleEnabled()) line.handle->Unlock();
        NImageHFree(line.handle, bytes);
    }
}

const uint8_t* CBucketLineCache::Line(int row)
{
    if (row < 0 || size_t(row) >= lines.size()) return nullptr;
    // A row whose buffer was refused keeps a null data pointer, so each later request for it tries
    // its block again.
    if (!lines[size_t(row)].data) CacheBlock(row);
    return lines[size_t(row)].data;
}

// The rows stay locked while cached: a scan may hold a row pointer for as long as the cache lives.
void CBucketLineCache::CacheBlock(int row)
{
    const size_t bytes = image.LineBytes();
    // Rounds down to the start of the block: row 130 gives first = 128 and last = 192, or the
    // image height if that is smaller.
    const int first = row - row % kCacheBlock;
    const int last = std::min(first + kCacheBlock, image.height);
    CPixelLock<CImageTile8> lock(&image);
    for (int r = first; r < last; ++r) {
        TRow& line = lines[size_t(r)];
        // Rows that an earlier, partly refused pass did cache keep their buffers, since a scan may
        // be holding pointers into them.
        if (line.data) continue;
        NMemHandle* handle = NImageHMalloc(bytes);
        if (!handle) continue;
        uint8_t* data = NIsImageHandleEnabled() ? handle->Lock() : reinterpret_cast<uint8_t*>(handle);
        if (!data) {
            NImageHFree(handle, bytes);
            continue;
        }
        image.CachePush(data, 0, r, image.width);
        // Stored only after both the allocation and the lock have worked, so handle and data are
        // either both set or both null. The destructor and Line each rely on that by testing just
        // one of them.
        line.handle = handle;
        line.data = data;
    }
}

bool BucketFloodLines(CBucketLineCache& source, CImageTile8& region, int x, int y, int value, int tolerance,
                      const NRECT* clip, const int64_t* areaLimit)
{
    const CImageTile8& image = source.Image();
    const int width = image.width, height = image.height;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const uint8_t* seedRow = source.Line(y);
    if (!seedRow) return false;
    const int s = seedRow[x];
    // With s = 100 and tolerance 1 the values 99 to 101 are open. The equality test keeps the
    // seed's own value open whatever the tolerance.
    auto open = [&](int u) { return u == s || std::abs(u - s) <= tolerance; };
    const uint8_t fill = uint8_t(value);
    CPixelLock<CImageTile8> lockRegion(&region);
    std::vector<NPOS> seeds;
    BucketPushSeed(seeds, x, y);
    NRECT bound;
    bool any = false;
    // The scans append to this list while it is being worked, so it is walked by index and the
    // coordinates are copied out before a push can move the storage. The flood is over when no
    // scan has added anything beyond k.
    for (size_t k = 0; k < seeds.size(); ++k) {
        const int sx = seeds[k].x, sy = seeds[k].y;
        // Several seeds can fall into one run; the first fills it and the visited test drops the
        // rest. The clip is tested here because look pushes seeds into the neighbouring rows
        // without asking for it.
        if (region.PixelGet(sx, sy) != 0 || !InRows(clip, sy) || !InColumns(clip, sx)) continue;
        const uint8_t* here = source.Line(sy);
        if (!here || !open(here[sx])) continue;
        const uint8_t* above = sy > 0 ? source.Line(sy - 1) : nullptr;
        const uint8_t* below = sy + 1 < height ? source.Line(sy + 1) : nullptr;
        // A neighbour row pushes a seed at the start of every open run it shows along the scan.
        auto look = [&](const uint8_t* line, int n, int ny, bool& flag) {
            if (line && open(line[n])) {
                // The flag is true while the next open pixel would begin a new run. For open,
                // open, shut, open, seeds go in at the first and the fourth pixel.
                if (flag) {
                    BucketPushSeed(seeds, n, ny);
                    flag = false;
                }
            } else {
                flag = true;
            }
        };
        // The clip is cut to the image, so the scans index only columns that the cached row has.
        const int left = clip ? std::max(clip->x, 0) : 0;
        const int right = clip ? std::min(clip->x + clip->width, width) : width;
        int lo = sx;
        bool up = true, down = true;
        for (int n = sx; n >= left && open(here[n]); --n) {
            look(above, n, sy - 1, up);
            look(below, n, sy + 1, down);
            lo = n;
        }
        int hi = sx;
        // The second scan begins at sx again, heading the other way, so it needs fresh flags. The
        // neighbours of sx may be seeded twice, and the visited test absorbs that.
        up = down = true;
        for (int n = sx; n < right && open(here[n]); ++n) {
            look(above, n, sy - 1, up);
            look(below, n, sy + 1, down);
            hi = n;
        }
        if (!WriteSpan(region, lo, hi, sy, fill)) return false;
        const NRECT span(lo, sy, hi - lo + 1, 1);
        // The first span replaces the bound instead of being added to it, so the initial rectangle
        // has no influence on the measured area.
        if (any) {
            bound.Add(&span);
        } else {
            bound = span;
            any = true;
        }
        // Measures the bounding rectangle, not the filled pixels: a thin diagonal staircase across
        // 2048 by 2048 pixels already counts as 4,194,304. The product is formed in 64 bits to
        // keep it from overflowing.
        if (areaLimit && int64_t(bound.width) * bound.height >= *areaLimit) return false;
    }
    return true;
}

bool BucketFloodLeak(const CImageTile8& density, CImageTile8& out, const CImageTile8& bank,
                     const CImageTile8& closed, int x, int y, int value, const NRECT* clip,
                     CBucketResult& result)
{
    const int width = density.width, height = density.height;
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    // Closed and bank may be larger than the density but not smaller, because their rows are
    // indexed with the density's coordinates.
    if (closed.width < width || closed.height < height || bank.width < width || bank.height < height)
        return false;
    CPixelLock<CImageTile8> lockD(&density), lockO(&out), lockB(&bank), lockC(&closed);
    // The three sources are read as plain byte rows; a row that cannot be cached ends the flood.
    CBucketLineCache dCache(density), cCache(closed), bCache(bank);
    // Phase 1 follows pixels equal to this value, whichever it is: a seed placed on a barrier
    // pixel of 255 spreads along the barrier and not through the open area.
    const uint8_t f = density.PixelGet(x, y);
    const uint8_t fill = uint8_t(value);
    const int left = clip ? std::max(clip->x, 0) : 0;
    // Added in 64 bits, so a clip that reaches towards the largest int cannot overflow before it
    // is cut to the width.
    const int right = clip ? int(std::min<int64_t>(int64_t(clip->x) + clip->width, width)) : width;

    std::vector<NPOS> seeds, deferred;
    BucketPushSeed(seeds, x, y);
    for (size_t k = 0; k < seeds.size(); ++k) {
        const int px = seeds[k].x, py = seeds[k].y;
        if (out.PixelGet(px, py) != 0 || !InRows(clip, py) || !InColumns(clip, px)) continue;
        const uint8_t* d = dCache.Line(py);
        const uint8_t* c = cCache.Line(py);
        const uint8_t* b = bCache.Line(py);
        const uint8_t* dUp = py > 0 ? dCache.Line(py - 1) : nullptr;
        const uint8_t* cUp = py > 0 ? cCache.Line(py - 1) : nullptr;
        const uint8_t* dDown = py + 1 < height ? dCache.Line(py + 1) : nullptr;
        const uint8_t* cDown = py + 1 < height ? cCache.Line(py + 1) : nullptr;
        // A null neighbour is expected only above the first row and below the last; anywhere else
        // it means that a buffer was refused.
        if (!d || !c || !b || (py > 0 && (!dUp || !cUp)) || (py + 1 < height && (!dDown || !cDown)))
            return false;
        struct TNeighbour
        {
            bool flag = true;
            uint8_t closedValue = 0;
        };
        // A seed wherever an open run starts in the neighbouring row, and wherever the closed image
        // changes value along it, so that each stretch that the closed image splits off gets its own.
        auto look = [&](const uint8_t* dRow, const uint8_t* cRow, int n, int ny, TNeighbour& state) {
            // The row is null only beyond the top or bottom of the image, so getting here means
            // that the fill touches that border.
            if (!dRow) {
                result.edge = 1;
                return;
            }
            const uint8_t a = dRow[n];
            const uint8_t cv = cRow[n];
            // With f = 0, a density row of 0 0 0 0 over closed values 255 255 0 0 gets seeds at
            // the first and the third pixel. The third one then meets the closed zero in its own
            // scan and reports the leak.
            if (a == f && (state.flag || cv != state.closedValue)) BucketPushSeed(seeds, n, ny);
            state.flag = a != f;
            state.closedValue = cv;
        };
        // One pixel of a scan: true fills it and goes on.
        auto step = [&](int n, TNeighbour& upState, TNeighbour& downState) {
            // The order of the tests decides the outcome: a differing density is a plain wall, a
            // closed zero is a leak only on an otherwise open pixel, and a bank pixel is deferred
            // only where the closed image admits it.
            if (d[n] != f) return false;
            if (c[n] == 0) {
                result.leak = 1;
                return false;
            }
            if (b[n] != 0) {
                BucketPushSeed(deferred, n, py);
                return false;
            }
            look(dUp, cUp, n, py - 1, upState);
            look(dDown, cDown, n, py + 1, downState);
            return true;
        };
        // Starts as an empty span, lo > hi, which stays empty unless a scan accepts px.
        int lo = px + 1, hi = px - 1;
        {
            TNeighbour upState, downState;
            for (int n = px; n >= left; --n) {
                if (!step(n, upState, downState)) break;
                lo = n;
                if (n == 0) {
                    result.edge = 1;
                    break;
                }
            }
        }
        {
            TNeighbour upState, downState;
            for (int n = px;; ++n) {
                // Tested before the clip's right end, which is never beyond width: in the other
                // order the scan would always leave through the plain break and the right border
                // would go unreported.
                if (n >= width) {
                    result.edge = 1;
                    break;
                }
                if (n >= right) break;
                if (!step(n, upState, downState)) break;
                hi = n;
            }
        }
        // Both scans test the entry's own pixel first, so either both filled it or neither did.
        if (lo > hi) continue;
        if (!WriteSpan(out, lo, hi, py, fill)) return false;
        // The ends of the filled span also seed straight up and down.
        auto endSeeds = [&](int n) {
            if (dUp && dUp[n] == f) BucketPushSeed(seeds, n, py - 1);
            if (dDown && dDown[n] == f) BucketPushSeed(seeds, n, py + 1);
        };
        endSeeds(lo);
        endSeeds(hi);
    }

    // Phase 2: only the bank pixels connected to where phase 1 stopped.
    seeds = deferred;
    for (size_t k = 0; k < seeds.size(); ++k) {
        const int px = seeds[k].x, py = seeds[k].y;
        if (out.PixelGet(px, py) != 0 || !InRows(clip, py) || !InColumns(clip, px)) continue;
        const uint8_t* b = bCache.Line(py);
        const uint8_t* bUp = py > 0 ? bCache.Line(py - 1) : nullptr;
        const uint8_t* bDown = py + 1 < height ? bCache.Line(py + 1) : nullptr;
        if (!b || (py > 0 && !bUp) || (py + 1 < height && !bDown)) return false;
        auto look = [&](const uint8_t* row, int n, int ny, bool& flag) {
            if (!row) {
                result.edge = 1;
                return;
            }
            // Only a full 255 is followed here, while phase 1 defers any non-zero bank value. A
            // deferred pixel with a value in between therefore fills nothing.
            if (row[n] == 255) {
                if (flag) {
                    BucketPushSeed(seeds, n, ny);
                    flag = false;
                }
            } else {
                flag = true;
            }
        };
        int lo = px + 1, hi = px - 1;
        bool up = true, down = true;
        for (int n = px; n >= left && b[n] == 255; --n) {
            look(bUp, n, py - 1, up);
            look(bDown, n, py + 1, down);
            ++result.count1;
            lo = n;
            if (n == 0) result.edge = 1;
        }
        up = down = true;
        for (int n = px; n < right && b[n] == 255; ++n) {
            look(bUp, n, py - 1, up);
            look(bDown, n, py + 1, down);
            ++result.count1;
            hi = n;
            // These loops end at right without stepping past the image, so touching the border is
            // read from the filled column itself.
            if (n == width - 1) result.edge = 1;
        }
        if (lo <= hi && !WriteSpan(out, lo, hi, py, fill)) return false;
    }
    return true;
}

bool CDovidBucketLeak::Bucket(int x, int y, const NRECT* clip, CImageTile8& density, CImageTile8& out,
                              int gap)
{
    if (gap < 1) return false;
    bool ran = false;
    {
        // The work images live only inside this block, so they are gone before the density is
        // cleared. The flood's result flags are dropped with them; BucketLasso is the way to
        // receive those.
        CImageTile8 closed, bank;
        if (Prepare(x, y, density, closed, bank, gap)) {
            CDovidBenchBlock bench(kBenchFlood);
            CBucketResult result;
            ran = BucketFloodLeak(density, out, bank, closed, x, y, 255, clip, result);
        }
    }
    density.Clear();
    return ran;
}

bool CDovidBucketLeak::Prepare(int x, int y, const CImageTile8& density, CImageTile8& closed,
                               CImageTile8& bank, int gap)
{
    if (!closed.Copy(density)) return false;
    CPixelLock<CImageTile8> lockClosed(&closed);
    {
        // The growth is taken back in two parts. With gap 4 the barriers grow by 4 and shrink by
        // 3, which leaves them one pixel thicker for the flood below; the last shrink by 1, after
        // the region has been joined in, completes the closing.
        CDovidBenchBlock bench(kBenchGrow);
        closed.Optimize();
        if (!Extend(&closed, gap)) return false;
    }
    {
        CDovidBenchBlock bench(kBenchShrink);
        closed.Optimize();
        if (!Shrink2(&closed, gap - 1)) return false;
    }
    // Serves twice: it is joined into closed, then tells GetBank which tiles matter. GetBank
    // empties it, so that call has to come last.
    CImageTile8 region;
    {
        CDovidBenchBlock bench(kBenchRegion);
        if (!region.Resize(closed.width, closed.height)) return false;
        // Confined to this block because closed is rewritten by the Blt that follows, and rows
        // cached earlier would not show the change.
        CBucketLineCache cache(closed);
        // A region cut short by a refused tile write would let the flood leak through the gaps it
        // closes: the whole finder gives up instead.
        if (!BucketFloodLines(cache, region, x, y, 255, 1, nullptr, nullptr)) return false;
    }
    // OR with the region: only where the region holds anything.
    if (!BltOver(closed, region, kBltOr, region.ColoredRect())) return false;
    {
        CDovidBenchBlock bench(kBenchShrinkOne);
        closed.Optimize();
        if (!Shrink2(&closed, 1)) return false;
    }
    return GetBank(density, region, bank, 2, false);
}

bool CDovidBucketLeak::GetBank(const CImageTile8& density, CImageTile8& region, CImageTile8& bank, int radius,
                               bool debug)
{
    CDovidBenchBlock bench(kBenchBank);
    if (!bank.Copy(density)) return false;
    DumpIf(debug, bank, "bankImg");
    // Only the tiles within one tile of the region keep their barriers.
    for (int r = 0; r < bank.rows; ++r)
        for (int c = 0; c < bank.cols; ++c) {
            bool near = false;
            for (int dr = -1; dr <= 1 && !near; ++dr)
                for (int dc = -1; dc <= 1 && !near; ++dc)
                    near = TileHasContent(region, c + dc, r + dr);
            // Has to happen before the region is cleared and before the closing, so that barriers
            // far from the region add nothing to the bank.
            if (!near) bank.FreeTile(c, r);
        }
    DumpIf(debug, bank, "bankImg (Optimize)");
    region.Clear();
    bank.Optimize();
    if (!Extend(&bank, radius)) return false;
    DumpIf(debug, bank, "bankImg, Extend " + std::to_string(radius));
    bank.Optimize();
    // A slit 4 pixels wide is covered by 2 pixels from each side and stays covered after the
    // shrink. Subtracting the density then removes the barriers themselves and leaves just the
    // plug.
    if (!Shrink2(&bank, radius)) return false;
    DumpIf(debug, bank, "bankImg, Shrink " + std::to_string(radius));
    // Minus the density: where the bank is already 0 nothing changes.
    if (!BltOver(bank, density, kBltSub, bank.ColoredRect())) return false;
    DumpIf(debug, bank, "bankImg Done (BltRect)");
    return true;
}

bool CDovidBucketLeak::BucketLasso(int x, int y, const NRECT* clip, const CImageTile8& density,
                                   const CImageTile8& closed, const CImageTile8& bank, CImageTile8& out,
                                   CBucketResult& result)
{
    // Neither clears out nor touches the three source images, so several seeds can be run over one
    // prepared set; what an earlier run filled counts as visited.
    return BucketFloodLeak(density, out, bank, closed, x, y, 255, clip, result);
}

bool CDovidBucketLeak::PrepareLasso(const CImageTile1& lines, CImageTile1& gaps, int r)
{
    if (!gaps.Copy(lines)) return false;
    CPixelLock<CImageTile1> lock(&gaps);
    {
        CDovidBenchBlock bench(kBenchGrow);
        gaps.Optimize();
        if (!Extend(&gaps, r)) return false;
    }
    {
        CDovidBenchBlock bench(kBenchShrink);
        gaps.Optimize();
        // Unlike Prepare, the full radius is taken back at once, since no region has to be flooded
        // in between.
        if (!Shrink2(&gaps, r)) return false;
    }
    // Subtracting the original lines leaves only the pixels that the closing added.
    CBltInfo<TBpp1> info(kBltSub);
    gaps.Blt(&info, 0, 0, &lines, 0, 0, lines.width, lines.height);
    return true;
}

} // namespace vesk
