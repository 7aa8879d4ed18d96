/*
 * Blends rectangles straight into the memory of 128-pixel tiles, on the calling thread or as one
 * job per destination tile on the task runner. A plain source goes through P2TPlan, which cuts the
 * clipped rectangle into tile tasks; a tiled source goes through Tiled, which pairs whole tiles
 * and hands other offsets to TiledShifted. In the threaded forms the calling thread first creates
 * the destination tiles, pins the pixel memory and locks the mask, and only then starts the jobs.
 * Jobs write different tiles, and each works on its own copy of the request because the row
 * position is written into it.
 */
#include "vesk/image/tile_blit_mt.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "vesk/core/numbers.h"
#include "vesk/image/clip.h"
#include "vesk/image/image1.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

// Used for every CImageTile<..., 128> below, so it has to equal that 128.
constexpr int kTile = CImageTile32::kTile;
// Least height for the threaded plain-to-tile blit: 127 rows stay on the calling thread, 128 go to
// the workers.
constexpr int kP2TParallelRows = 128;
// Least number of tiles for the threaded tiled blit, such as a block of 4 by 4.
constexpr int kTiledParallelTiles = 16;

template <class P, class TImage> P* RowOf(TImage* image, int y)
{
    return reinterpret_cast<P*>(tile_detail::TileRow(image, y));
}
template <class P, class TImage> const P* RowOf(const TImage* image, int y)
{
    return reinterpret_cast<const P*>(tile_detail::TileRow(image, y));
}

// ---- plain to tile

template <class TSrc, class TDst> struct TP2TTask
{
    using D = typename TTileTraits<TDst>::TPixel;
    // Filled in only by P2TThreaded; the serial form leaves it at its default and passes the
    // caller's request to P2TRows instead.
    CBltInfo<D> request; // private copy: the worker writes its row position
    int srcX = 0;        // source pixel of the tile part's first pixel
    int srcY = 0;
    int originX = 0; // the tile's canvas position
    int originY = 0;
    NRECT local; // part of the tile to write, tile coordinates
    const TSrc* src = nullptr;
    TDst* tile = nullptr;
};

// Blends one task's rows. Source and destination x are handed to Blt as offsets beside the row
// starts, since the two differ: srcX counts in the source image, local.x within the tile.
template <class TSrc, class TDst>
void P2TRows(CBltInfo<typename TTileTraits<TDst>::TPixel>* info,
             TBltFunc<typename TTileTraits<TSrc>::TPixel, typename TTileTraits<TDst>::TPixel> kernel,
             const TP2TTask<TSrc, TDst>& t)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    for (int k = 0; k < t.local.height; ++k) {
        const int y = t.local.y + k;
        // The position is the pixel's place on the destination canvas, so a mask or falloff runs
        // on across tile borders. For the tile with originX 128 and local.x 10 it is 138.
        info->x = t.originX + t.local.x;
        info->y = t.originY + y;
        const S* srcRow = RowOf<S>(t.src, t.srcY + k);
        D* dstRow = RowOf<D>(t.tile, y);
        Blt<D, S>(info, kernel, srcRow, t.srcX, dstRow, t.local.x, t.local.width);
    }
}

// The clipped rectangle cut into destination tiles, each created before anything is blended.
template <class TSrc, class TDst>
bool P2TPlan(const CBltInfo<typename TTileTraits<TDst>::TPixel>* info, CImageTile<TDst, 128>& dst, int dx,
             int dy, const TSrc& src, int sx, int sy, int w, int h, std::vector<TP2TTask<TSrc, TDst>>& tasks)
{
    // Both callers read info->mask after the plan succeeds and rely on this test for it.
    if (!info) return false;
    TClipBltInfo clip;
    SetClipBltInfo(&clip, sx, sy, w, h, dx, dy);
    const TClipSize srcSize{src.Width(), src.Height()};
    const TClipSize dstSize{dst.width, dst.height};
    if (!ClipBltInfo(&srcSize, &dstSize, &clip) || clip.width <= 0 || clip.height <= 0) return false;
    NRECT range(clip.dstX, clip.dstY, clip.width, clip.height);
    // Keeps the rectangle in pixels, because range is turned into tile indices next. Pixels 100 to
    // 199 become tiles 0 and 1.
    const NRECT clipped(range);
    range.AlignDiv(kTile);
    for (int r = range.y; r < range.y + range.height; ++r) {
        for (int c = range.x; c < range.x + range.width; ++c) {
            const NRECT whole(c * kTile, r * kTile, kTile, kTile);
            NRECT part;
            part.GetAnd(&clipped, &whole);
            if (part.width <= 0 || part.height <= 0) continue;
            TDst* tile = dst.AllocTile(c, r);
            // A tile that could not be created is left out; the others are still blended and the
            // result stays true.
            if (!tile) continue;
            TP2TTask<TSrc, TDst> t;
            // The part's distance from the clipped left edge carries over to the source. With
            // clip.dstX 100 and width 100, tile 0 takes 28 pixels from clip.srcX on, and tile 1,
            // whose part starts at 128, takes 72 from clip.srcX + 28.
            t.srcX = clip.srcX + (part.x - clip.dstX);
            t.srcY = clip.srcY + (part.y - clip.dstY);
            t.originX = whole.x;
            t.originY = whole.y;
            t.local = NRECT(part.x - whole.x, part.y - whole.y, part.width, part.height);
            t.src = &src;
            t.tile = tile;
            tasks.push_back(t);
        }
    }
    return true;
}

// Blends the tasks one after another through the caller's request, which is left holding the
// position of the last row blended.
template <class TSrc, class TDst>
bool P2TSerial(CBltInfo<typename TTileTraits<TDst>::TPixel>* info, CImageTile<TDst, 128>& dst, int dx, int dy,
               const TSrc& src, int sx, int sy, int w, int h)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    std::vector<TP2TTask<TSrc, TDst>> tasks;
    if (!P2TPlan(info, dst, dx, dy, src, sx, sy, w, h, tasks)) return false;
    // Taken after P2TPlan, so the tiles it created already exist when the image is locked.
    CImageLockPixelGuard<CImageTile<TDst, 128>> lockDst(&dst);
    CImageLockPixelGuard<const TSrc> lockSrc(&src);
    CImageLockPixelGuard<const CImage8> lockMask(info->mask);
    const auto kernel = GetBltFunc(static_cast<const CBltInfo<typename TTileTraits<TDst>::TPixel>*>(info),
                                   static_cast<const S*>(nullptr));
    for (const auto& t : tasks)
        P2TRows(info, kernel, t);
    return true;
}

// Resets run, then either falls back to P2TSerial or gives each planned tile to a worker. False
// means a null request or a rectangle that is empty after clipping.
template <class TSrc, class TDst>
bool P2TThreaded(const CBltInfo<typename TTileTraits<TDst>::TPixel>* info, CImageTile<TDst, 128>& dst, int dx,
                 int dy, const TSrc& src, int sx, int sy, int w, int h, TTileBlitRun* run)
{
    // Stands in for a missing run, so the code below can write its results without testing for
    // null.
    TTileBlitRun defaults;
    if (!run) run = &defaults;
    run->parallel = false;
    run->jobs = 0;
    if (!info) return false;
    // A parallelFrom of 0 or more replaces the built-in limit; 0 threads even a low rectangle, and
    // a negative value keeps 128.
    const int from = run->parallelFrom >= 0 ? run->parallelFrom : kP2TParallelRows;
    // h is the height asked for, before clipping: 200 rows of which 5 lie inside the image still
    // take the threaded path.
    if (h < from) {
        // P2TSerial writes the row position, and the caller's request is const here. On this path
        // run keeps parallel false and jobs 0.
        CBltInfo<typename TTileTraits<TDst>::TPixel> local = *info;
        return P2TSerial(&local, dst, dx, dy, src, sx, sy, w, h);
    }
    std::vector<TP2TTask<TSrc, TDst>> tasks;
    if (!P2TPlan(info, dst, dx, dy, src, sx, sy, w, h, tasks)) return false;
    CImageLockPixelGuard<CImageTile<TDst, 128>> lockDst(&dst);
    CImageLockPixelGuard<const TSrc> lockSrc(&src);
    CImageLockPixelGuard<const CImage8> lockMask(info->mask);
    std::vector<void*> params;
    params.reserve(tasks.size());
    // The pointers go into tasks itself, so nothing may be added to that vector from here on.
    for (auto& t : tasks) {
        // Each task gets its own request; with a shared one the workers would overwrite each
        // other's row position.
        t.request = *info;
        params.push_back(&t);
    }
    run->parallel = true;
    run->jobs = int(tasks.size());
    NRunInfo runInfo(&CBltRectP2TThread<TSrc, TDst>::Func);
    // The tasks, the parameters and the three guards are locals of this call, so the run has to be
    // over when NRunTask returns.
    NRunTask(&runInfo, params);
    return true;
}

// ---- tile to tile

template <class TSrc, class TDst> struct TTiledJob
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    // Shared by all jobs and only read; the task function blends through a copy.
    const CBltInfo<D>* request = nullptr;
    const TSrc* srcTile = nullptr; // null: absent or outside the source's grid
    // The uniform value that stands for every pixel when srcTile is null.
    S srcValue{};
    TDst* dstTile = nullptr;
    NRECT tile; // the whole tile, source coordinates
    NRECT part; // the part inside the blitted rectangle, tile coordinates
};

// Blends one tile pair. The offset is a whole number of tiles, so the same tile coordinates
// address the matching pixels in both tiles, and one x serves source and destination.
template <class TSrc, class TDst>
void BlendTile(CBltInfo<typename TTileTraits<TDst>::TPixel>* info,
               TBltFunc<typename TTileTraits<TSrc>::TPixel, typename TTileTraits<TDst>::TPixel> kernel,
               const TTiledJob<TSrc, TDst>& job)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    std::array<S, kTile> flat;
    // An absent source tile is replaced by one row of its uniform value, reused for every y. Only
    // the columns blended get the value: part.x 20 with width 30 sets 20 to 49.
    if (!job.srcTile) {
        flat.fill(S{});
        std::fill(flat.begin() + job.part.x, flat.begin() + job.part.x + job.part.width, job.srcValue);
    }
    for (int y = job.part.y; y < job.part.y + job.part.height; ++y) {
        // Here the position is in source coordinates, since job.tile is the source tile's
        // rectangle; P2TRows uses the destination's.
        info->x = job.part.x + job.tile.x;
        info->y = y + job.tile.y;
        const S* srcRow = job.srcTile ? RowOf<S>(job.srcTile, y) : flat.data();
        Blt<D, S>(info, kernel, srcRow, job.part.x, RowOf<D>(job.dstTile, y), job.part.x, job.part.width);
    }
}

// One destination tile of an offset that is not a whole number of tiles: each row of the part gathers its
// source pixels, from up to two source tiles or their uniform values, into a row buffer first.
template <class TSrc, class TDst> struct TShiftedJob
{
    const CBltInfo<typename TTileTraits<TDst>::TPixel>* request = nullptr;
    // The whole image, not one tile: a job's rows can cross a tile border of the source both
    // across and down.
    const CImageTile<TSrc, 128>* src = nullptr;
    TDst* dstTile = nullptr;
    NRECT tile; // the whole destination tile, destination coordinates
    NRECT part; // the part to blend, tile coordinates
    // Destination minus source, so subtracting it leads from a destination pixel back to its
    // source.
    int dx = 0, dy = 0;
};

// Division rounded down, for u above zero. Source coordinates may be negative: -1 gives -1, -128
// gives -1 and -129 gives -2 for u = 128. Plain division would put -1 in tile 0 and make the
// offset within the tile negative.
inline int FloorDiv(int v, int u)
{
    return v >= 0 ? v / u : -((-v + u - 1) / u);
}

// Blends one destination tile row by row: the source pixels are gathered into row first, then the
// kernel runs once over the whole part.
template <class TSrc, class TDst>
void BlendShifted(CBltInfo<typename TTileTraits<TDst>::TPixel>* info,
                  TBltFunc<typename TTileTraits<TSrc>::TPixel, typename TTileTraits<TDst>::TPixel> kernel,
                  const TShiftedJob<TSrc, TDst>& job)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    std::array<S, kTile> row;
    row.fill(S{});
    // With dx 10, tile.x 128 and part.x 0 this is 118: the first 10 pixels come from source tile
    // 0, columns 118 to 127, and the other 118 from tile 1.
    const int x0 = job.tile.x + job.part.x - job.dx; // source x of the part's first column
    for (int y = job.part.y; y < job.part.y + job.part.height; ++y) {
        const int sy = job.tile.y + y - job.dy;
        const int r = FloorDiv(sy, kTile), ty = sy - r * kTile;
        for (int i = 0; i < job.part.width;) {
            const int sx = x0 + i;
            const int c = FloorDiv(sx, kTile), tx = sx - c * kTile;
            // The run stops at the source tile's right edge or the part's end. tx is at most 127,
            // so n is at least 1 and the loop moves on.
            const int n = std::min(job.part.width - i, kTile - tx);
            // Starts from zero for every run, so the value of an earlier tile cannot carry over.
            S value{};
            const TSrc* t = job.src->GetTile(c, r, &value);
            // row is indexed by the destination tile's columns, which lets Blt take part.x for
            // both sides.
            S* out = row.data() + job.part.x + i;
            if (t)
                std::copy_n(RowOf<S>(t, ty) + tx, n, out);
            else {
                std::fill_n(out, n, value);
            }
            i += n;
        }
        // Source coordinates, as in BlendTile, so a mask lines up the same way whether or not the
        // offset is aligned.
        info->x = x0;
        info->y = sy;
        Blt<D, S>(info, kernel, row.data(), job.part.x, RowOf<D>(job.dstTile, y), job.part.x, job.part.width);
    }
}

template <class TSrc, class TDst> void ShiftedTask(void* task)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    auto* job = static_cast<TShiftedJob<TSrc, TDst>*>(GetTaskFuncParam(task));
    if (!job || !job->request) return;
    // All jobs point at one request, and BlendShifted writes the row position, so each job works
    // on its own copy.
    auto request = *job->request;
    const auto kernel = GetBltFunc(&request, static_cast<const S*>(nullptr));
    BlendShifted(&request, kernel, *job);
}

// Whether every source tile under the source rectangle r is absent and 0.
template <class TSrc> bool SourceEmpty(const CImageTile<TSrc, 128>* src, const NRECT& r)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    // The last pixel itself is divided, not the one past it: a rectangle ending at pixel 127 stays
    // in tile 0. r must have at least one pixel each way.
    const int c0 = FloorDiv(r.x, kTile), c1 = FloorDiv(r.x + r.width - 1, kTile);
    const int r0 = FloorDiv(r.y, kTile), r1 = FloorDiv(r.y + r.height - 1, kTile);
    for (int row = r0; row <= r1; ++row)
        for (int c = c0; c <= c1; ++c) {
            S value{};
            // A tile that is present counts as not empty, even if all its pixels are zero; its
            // memory is not looked at.
            if (src->GetTile(c, row, &value) || !(value == S{})) return false;
        }
    return true;
}

// The tiled blit at any offset: the destination tiles under the moved rectangle, each created before it is
// blended; fully transparent source areas are passed over for the kernels that allow it, as in the aligned
// walk. From 16 destination tiles on the threaded form hands one job per tile to the workers.
template <class TDst, class TSrc>
bool TiledShifted(CBltInfo<typename TTileTraits<TDst>::TPixel>* info,
                  const CBltInfo<typename TTileTraits<TDst>::TPixel>* request, CImageTile<TDst, 128>* dst,
                  int dx, int dy, const CImageTile<TSrc, 128>* src, const NRECT& rect, bool threaded,
                  TTileBlitRun* run)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    // Added in 64 bits, as the int sum could overflow. A position beyond half the int range is
    // dropped with nothing blended and counts as success; the limit leaves room for the int
    // arithmetic below.
    const int64_t mx = int64_t(rect.x) + dx, my = int64_t(rect.y) + dy;
    if (mx < INT32_MIN / 2 || mx > INT32_MAX / 2 || my < INT32_MIN / 2 || my > INT32_MAX / 2) return true;
    NRECT moved(rect);
    moved.Move(dx, dy);
    NRECT range(moved);
    range.AlignDiv(kTile);
    const int from = run && run->parallelFrom >= 0 ? run->parallelFrom : kTiledParallelTiles;
    // Below the limit the loop blends each tile at once, on the calling thread.
    threaded = threaded && int64_t(range.width) * range.height >= from;
    CBltInfo<D> local = *request;
    // info is null when the call came through the threaded entry; the copy then takes the row
    // positions and the caller's request stays unchanged.
    if (!info) info = &local;

    CImageLockPixelGuard<const CImage8> lockMask(request->mask);
    const bool skippable = SkipableOp(request->type) && kBltServed<S, D>.Has(request->type);
    const auto kernel = GetBltFunc(request, static_cast<const S*>(nullptr));
    // The source tiles are pinned here, once, since several destination tiles read each of them.
    std::vector<std::unique_ptr<CImageLockPixelGuard<const TSrc>>> srcLocks;
    // Covers rect as it was asked for; places where GetTile returns null add no guard.
    NRECT srcRange(rect);
    srcRange.AlignDiv(kTile);
    for (int r = srcRange.y; r < srcRange.y + srcRange.height; ++r)
        for (int c = srcRange.x; c < srcRange.x + srcRange.width; ++c)
            if (const TSrc* t = src->GetTile(c, r, nullptr))
                srcLocks.push_back(std::make_unique<CImageLockPixelGuard<const TSrc>>(t));
    std::vector<TShiftedJob<TSrc, TDst>> jobs;
    for (int r = range.y; r < range.y + range.height; ++r) {
        for (int c = range.x; c < range.x + range.width; ++c) {
            TShiftedJob<TSrc, TDst> job;
            job.request = request;
            job.src = src;
            job.dx = dx;
            job.dy = dy;
            job.tile = NRECT(c * kTile, r * kTile, kTile, kTile);
            NRECT part;
            part.GetAnd(&job.tile, &moved);
            // Tiles outside the destination's grid are dropped here, before AllocTile is asked for
            // them.
            if (part.width <= 0 || part.height <= 0 || !dst->InGrid(c, r)) continue;
            // The part moved back into the source. With dx 10, a part from 128 to 255 reads 118 to
            // 245, so source tiles 0 and 1 are tested.
            NRECT source(part);
            source.Move(-dx, -dy);
            // Comes before AllocTile, so an empty source area does not create a destination tile.
            if (skippable && SourceEmpty(src, source)) continue;
            // Has to follow the source test, which needs the part in canvas coordinates; the job
            // wants it in tile coordinates.
            part.Move(-job.tile.x, -job.tile.y);
            job.part = part;
            job.dstTile = dst->AllocTile(c, r);
            // The lost tile is not reported: the result is still true.
            if (!job.dstTile) continue;
            if (threaded) {
                // Blending waits until the walk is over, so no tile is created while workers run.
                jobs.push_back(job);
                continue;
            }
            const CImageLockPixelGuard<TDst> lockDst(job.dstTile);
            BlendShifted(info, kernel, job);
            if (run) ++run->jobs;
        }
    }
    if (!threaded) return true;
    std::vector<std::unique_ptr<CImageLockPixelGuard<TDst>>> dstLocks;
    std::vector<void*> params;
    params.reserve(jobs.size());
    // jobs is complete, so the addresses stay valid. Each destination tile belongs to one job and
    // is pinned once, here rather than in the worker.
    for (auto& job : jobs) {
        dstLocks.push_back(std::make_unique<CImageLockPixelGuard<TDst>>(job.dstTile));
        params.push_back(&job);
    }
    if (run) {
        run->parallel = true;
        run->jobs = int(jobs.size());
    }
    NRunInfo runInfo(&ShiftedTask<TSrc, TDst>);
    NRunTask(&runInfo, params);
    return true;
}

// Walks the source tiles under rect and blends each onto the destination tile at the same offset.
// The single-thread form passes info, whose row position is written; the threaded form passes
// shared and a null info, which is enough because only the single-thread path blends through info.
template <class TDst, class TSrc>
bool Tiled(CBltInfo<typename TTileTraits<TDst>::TPixel>* info,
           const CBltInfo<typename TTileTraits<TDst>::TPixel>* shared, CImageTile<TDst, 128>* dst, int dx,
           int dy, const CImageTile<TSrc, 128>* src, const NRECT& rect, bool threaded, TTileBlitRun* run)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    using D = typename TTileTraits<TDst>::TPixel;
    const CBltInfo<D>* request = info ? info : shared;
    if (!request || !dst || !src) return false;
    // An empty rectangle is success here, while the plain-to-tile blits return false for one.
    if (rect.width <= 0 || rect.height <= 0) return true;
    if (!MTA_Aligned(dx, dy))
        return TiledShifted<TDst, TSrc>(info, request, dst, dx, dy, src, rect, threaded, run);
    NRECT range(rect);
    range.AlignDiv(kTile);
    const int from = run && run->parallelFrom >= 0 ? run->parallelFrom : kTiledParallelTiles;
    // Counts all tiles that rect touches, empty ones too: 512 by 512 pixels at the origin make 16
    // and are threaded, 384 by 512 make 12 and are not.
    if (threaded && int64_t(range.width) * range.height < from) {
        // The single-thread form writes the row position; the caller's request is only read here.
        CBltInfo<D> local = *request;
        // Passes threaded as false, so it recurses once at most. run still counts the tiles
        // blended, with parallel left false.
        return Tiled<TDst, TSrc>(&local, nullptr, dst, dx, dy, src, rect, false, run);
    }

    CImageLockPixelGuard<const CImage8> lockMask(request->mask);
    // Exact for negative offsets too, because only whole multiples of the tile size get this far:
    // -256 gives -2.
    const int tdx = dx / kTile, tdy = dy / kTile;
    const bool skippable = SkipableOp(request->type) && kBltServed<S, D>.Has(request->type);
    // Without a mask or falloff the result does not depend on where a pixel lies, so one blended
    // value can stand for a whole uniform tile.
    const bool positionFree = !request->mask && !request->falloff;
    const auto kernel = GetBltFunc(request, static_cast<const S*>(nullptr));

    std::vector<TTiledJob<TSrc, TDst>> jobs;
    for (int r = range.y; r < range.y + range.height; ++r) {
        for (int c = range.x; c < range.x + range.width; ++c) {
            TTiledJob<TSrc, TDst> job;
            job.request = request;
            job.tile = NRECT(c * kTile, r * kTile, kTile, kTile);
            NRECT part;
            part.GetAnd(&job.tile, &rect);
            if (part.width <= 0 || part.height <= 0) continue;
            // From here on part is in tile coordinates, valid in the source and the destination
            // tile alike.
            part.Move(-job.tile.x, -job.tile.y);
            job.part = part;
            const bool full = part.width == kTile && part.height == kTile;
            job.srcTile = src->GetTile(c, r, &job.srcValue);
            // Passed over only when the tile is covered whole; a partly covered one goes on to the
            // steps below.
            if (skippable && !job.srcTile && job.srcValue == S{} && full) continue;
            const int dc = c + tdx, dr = r + tdy;
            D value{};
            job.dstTile = dst->GetTile(dc, dr, &value);
            if (!job.dstTile) {
                // A uniform source over a uniform destination stays uniform, so a single BlendTest
                // gives the new tile colour and no pixel memory is needed. The tile must be
                // covered whole, or its other pixels would change too. The single-thread form
                // creates the tile and blends its pixels.
                if (threaded && !job.srcTile && full && positionFree) {
                    if (dst->InGrid(dc, dr))
                        dst->SetTileColor(dc, dr,
                                          tile_detail::Normalized(BlendTest(request, &value, &job.srcValue)));
                    // Also leaves the tile when it lies outside the grid, without setting a
                    // colour.
                    continue;
                }
                job.dstTile = dst->AllocTile(dc, dr);
                // As in TiledShifted, a tile that cannot be had is passed over and the result
                // stays true.
                if (!job.dstTile) continue;
            }
            if (threaded) {
                jobs.push_back(job);
                continue;
            }
            CImageLockPixelGuard<const TSrc> lockSrc(job.srcTile);
            CImageLockPixelGuard<TDst> lockDst(job.dstTile);
            BlendTile(info, kernel, job);
            if (run) ++run->jobs;
        }
    }
    if (!threaded) return true;

    std::vector<std::unique_ptr<CImageLockPixelGuard<const TSrc>>> srcLocks;
    std::vector<std::unique_ptr<CImageLockPixelGuard<TDst>>> dstLocks;
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (auto& job : jobs) {
        // A job without a source tile carries its value in srcValue and has nothing to pin. The
        // other source tiles are each read by one job, so each is pinned once.
        if (job.srcTile) srcLocks.push_back(std::make_unique<CImageLockPixelGuard<const TSrc>>(job.srcTile));
        dstLocks.push_back(std::make_unique<CImageLockPixelGuard<TDst>>(job.dstTile));
        params.push_back(&job);
    }
    if (run) {
        run->parallel = true;
        // Counts only the jobs handed out; tiles settled by a colour alone are not among them.
        run->jobs = int(jobs.size());
    }
    NRunInfo runInfo(&CBltRectTiledThread<TSrc, TDst>::Func);
    NRunTask(&runInfo, params);
    return true;
}

} // namespace

// Blends through the task's own request without a further copy, since P2TThreaded gave each task
// one.
template <class TSrc, class TDst> void CBltRectP2TThread<TSrc, TDst>::Func(void* task)
{
    using S = typename TTileTraits<TSrc>::TPixel;
    auto* t = static_cast<TP2TTask<TSrc, TDst>*>(GetTaskFuncParam(task));
    if (!t) return;
    const auto kernel = GetBltFunc(&t->request, static_cast<const S*>(nullptr));
    P2TRows(&t->request, kernel, *t);
}

// Copies the request first, unlike the plain-to-tile worker, because all tiled jobs share one.
template <class TSrcTile, class TDstTile> void CBltRectTiledThread<TSrcTile, TDstTile>::Func(void* task)
{
    using S = typename TTileTraits<TSrcTile>::TPixel;
    auto* job = static_cast<TTiledJob<TSrcTile, TDstTile>*>(GetTaskFuncParam(task));
    if (!job || !job->request) return;
    auto request = *job->request;
    const auto kernel = GetBltFunc(&request, static_cast<const S*>(nullptr));
    BlendTile(&request, kernel, *job);
}

// Defines the single-thread function for one source and destination pair as an overload, so
// callers need no template arguments.
#define VESK_P2T_SERIAL(S, D)                                                                                \
    bool BltRectP2T(CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>& dst, int dx, int dy,         \
                    const S& src, int sx, int sy, int w, int h)                                              \
    {                                                                                                        \
        return P2TSerial(info, dst, dx, dy, src, sx, sy, w, h);                                              \
    }
// Adds the threaded function to the serial one and instantiates the worker class, whose Func is
// defined only in this source file.
#define VESK_P2T_THREADED(S, D)                                                                              \
    VESK_P2T_SERIAL(S, D)                                                                                    \
    bool BltRectP2T_MT(const CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>& dst, int dx,        \
                       int dy, const S& src, int sx, int sy, int w, int h, TTileBlitRun* run)                \
    {                                                                                                        \
        return P2TThreaded(info, dst, dx, dy, src, sx, sy, w, h, run);                                       \
    }                                                                                                        \
    template class CBltRectP2TThread<S, D>;
// The list is handed both macros and picks one for each pair: the first gives both forms, the
// second the serial one alone.
VESK_FOR_EACH_P2T_PAIR(VESK_P2T_THREADED, VESK_P2T_SERIAL)
#undef VESK_P2T_THREADED
#undef VESK_P2T_SERIAL

#define VESK_TILED_SERIAL(D, S)                                                                              \
    bool BltRectTiledSerial(CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>* dst, int dx, int dy, \
                            const CImageTile<S, 128>* src, const NRECT& rect)                                \
    {                                                                                                        \
        if (!info) return false;                                                                             \
        return Tiled<D, S>(info, nullptr, dst, dx, dy, src, rect, false, nullptr);                           \
    }
#define VESK_TILED_THREADED(D, S)                                                                            \
    VESK_TILED_SERIAL(D, S)                                                                                  \
    bool BltRectTiled(const CBltInfo<TTileTraits<D>::TPixel>* info, CImageTile<D, 128>* dst, int dx, int dy, \
                      const CImageTile<S, 128>* src, const NRECT& rect, TTileBlitRun* run)                   \
    {                                                                                                        \
        if (run) {                                                                                           \
            run->parallel = false;                                                                           \
            run->jobs = 0;                                                                                   \
        }                                                                                                    \
        return Tiled<D, S>(nullptr, info, dst, dx, dy, src, rect, true, run);                                \
    }                                                                                                        \
    template class CBltRectTiledThread<S, D>;
VESK_FOR_EACH_TILED_PAIR(VESK_TILED_THREADED, VESK_TILED_SERIAL)
#undef VESK_TILED_THREADED
#undef VESK_TILED_SERIAL

} // namespace vesk
