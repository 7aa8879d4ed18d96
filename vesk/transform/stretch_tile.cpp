/*
 * Scales one tile image onto a region of another, either by repeating source pixels or by
 * averaging them. StretchTileAsync checks its arguments, clips the region and locks both images,
 * then runs NearestRows on the calling thread or starts one AverageTile task per destination tile.
 * Work or reports still pending are collected as futures in parts; Conclude joins them and lets
 * Settle turn the outcome into a value, a failure or a cancel. The ProgressChecker's cancelled
 * flag is the shared stop signal, and a shared pointer keeps the image locks alive across threads.
 * StretchTileNearest drives the same row loop synchronously, without a checker.
 */
#include "vesk/transform/stretch_tile.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <utility>
#include <vector>

#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"

namespace vesk {

const char* const kStretchCancelled = "Stretch cancelled";
const char* const kStretchBadImage = "Stretch of a missing image or of an image onto itself";

namespace {

constexpr int kTile = CImageTile32::kTile;

// The region clipped to the destination; 64-bit so that x + w cannot overflow.
struct TRegion
{
    int64_t x = 0, y = 0, w = 0, h = 0;
};

TRegion ClipRegion(int x, int y, int w, int h, int dw, int dh)
{
    TRegion r{x, y, w, h};
    // A negative start moves to 0 and its cut part comes off the size: x = -10, w = 100 on a
    // destination 64 wide gives w = 90 here and 64 after the next test.
    if (r.x < 0) {
        r.w += r.x;
        r.x = 0;
    }
    if (r.x + r.w > dw) r.w = dw - r.x;
    if (r.y < 0) {
        r.h += r.y;
        r.y = 0;
    }
    if (r.y + r.h > dh) r.h = dh - r.y;
    // A region beyond the far edge has a negative size by now: x = 80, w = 10 on a width of 64
    // gives -16. Zero lets later loops and tests treat it as empty.
    r.w = std::max<int64_t>(r.w, 0);
    r.h = std::max<int64_t>(r.h, 0);
    return r;
}

// Distance in source pixels between two destination pixels, 16.16, truncated.
int64_t Step(int source, int destination)
{
    // 100 source pixels onto 300 give 21845 (a third of 65536, cut down). Cutting down rather than
    // rounding keeps the stepped positions from running past the end of the source.
    return int64_t(double(source) / double(destination) * 65536.0);
}

// Narrows a 64-bit tile count for the callback's int; a larger count sticks at INT_MAX instead of
// turning negative.
int ToInt(uint64_t v)
{
    return int(std::min<uint64_t>(v, INT_MAX));
}

// Source column (or row) of a destination column under the nearest rule. A whole multiple maps exactly;
// the truncated 16.16 step would drift by a pixel past 32768 destination pixels.
struct TNearestAxis
{
    int64_t factor = 0;
    int64_t step = 0;

    // source is a divisor here and must not be zero; both callers of NearestRows return early for
    // an empty source.
    TNearestAxis(int source, int destination)
    {
        if (destination % source == 0)
            factor = destination / source;
        else
            step = Step(source, destination);
    }
    // A factor of 0 marks the stepped case. The half step aims at the middle of the destination
    // pixel: 3 source pixels onto 2 give step 98304, so d = 0 reads 49152 >> 16 = 0 and d = 1
    // reads 147456 >> 16 = 2.
    int64_t operator()(int64_t d) const { return factor ? d / factor : (step / 2 + d * step) >> 16; }
};

// The returned future has already failed, so a refused call reaches the caller by the same route
// as a failure during the work.
Future<FUnit> Failed(const char* text, int32_t code)
{
    Promise<FUnit> p;
    Future<FUnit> out = p.GetFuture();
    p.SetException(FException(text, code));
    return out;
}

template <class TImage> struct TStretchLocks
{
    // Destination first, then source.
    CImageLockPixelGuard<TImage> dstLock;
    // Members are destroyed in reverse order, so the source is released before the destination.
    CImageLockPixelGuard<const TImage> srcLock;

    TStretchLocks(TImage* dst, const TImage* src) : dstLock(dst), srcLock(src) {}
};

// The result once all work of a stretch has run. A cancel (of this stretch or of another one sharing the
// checker) or a failure leaves the destination cleared rather than partly drawn.
template <class TImage>
void Settle(TImage* dst, const ProgressChecker* checker, const FException* failure, Promise<FUnit>& p)
{
    // A cancel outranks a failure, so a stretch that met both reports the cancel. The image is
    // cleared before the promise is resolved, so whoever waits on the future never sees the
    // partial drawing.
    if (checker->cancelled.load()) {
        dst->Clear();
        p.SetException(FException(kStretchCancelled, kStretchCancelledCode));
    } else if (failure) {
        dst->Clear();
        p.SetException(*failure);
    } else {
        p.SetValue(FUnit{});
    }
}

// Turns the pending parts into the stretch's single future. With no parts the work has already
// ended on this thread, so the result is settled before returning, while the locks parameter still
// holds the images. locks may be null when nothing was drawn.
template <class TImage>
Future<FUnit> Conclude(TImage* dst, ProgressChecker* checker, std::vector<Future<FUnit>>& parts,
                       std::shared_ptr<TStretchLocks<TImage>> locks)
{
    if (parts.empty()) {
        Promise<FUnit> p;
        Future<FUnit> out = p.GetFuture();
        Settle(dst, checker, nullptr, p);
        return out;
    }
    // The locks stay held until the destination has been settled.
    return CollectAll(parts).template ThenTryInternal<FUnit>(
        [dst, checker, locks](FTry<std::vector<FUnit>>&& r, Promise<FUnit>& p) {
            if (r.HasException()) {
                const FException e = r.Exception();
                Settle(dst, checker, &e, p);
            } else {
                Settle(dst, checker, nullptr, p);
            }
        },
        NExecutor_Inline);
}

// Writes the nearest source pixel into every pixel of the region. An absent destination tile stays absent
// while the values equal its uniform value. report(rows done, rows) after each row; false stops.
template <class TImage, class FReport>
void NearestRows(TImage* dst, const TImage* src, const TRegion& rg, FReport&& report)
{
    using T = typename TImage::TTile;
    using P = typename TImage::P;
    // The maps span the whole images, not the region, so a clipped region receives the same pixels
    // as that part of a full stretch would.
    const TNearestAxis mapX(src->width, dst->width), mapY(src->height, dst->height);
    const CImageTile<T>& view = *dst;
    for (int64_t i = 0; i < rg.h; ++i) {
        const int64_t y = rg.y + i;
        const int64_t sy = mapY(y);
        const int r = int(y / kTile);
        // No column has this number, so the first pixel of each row looks its tile up; later
        // pixels reuse the result until the column changes.
        int current = -1;
        T* tile = nullptr;
        bool refused = false;
        P uniform{};
        for (int64_t x = rg.x; x < rg.x + rg.w; ++x) {
            const int64_t sx = mapX(x);
            const P v = sx < src->width && sy < src->height ? src->PixelGet(int(sx), int(sy)) : P{};
            const int c = int(x / kTile);
            if (c != current) {
                current = c;
                refused = false;
                // The lookup goes through the const view, and only a tile that is already there is
                // requested for writing at once. For an absent tile, uniform is the value the
                // pixels are compared with below.
                tile = view.GetTile(c, r, &uniform) ? dst->AllocTileNC(c, r) : nullptr;
            }
            if (!tile) {
                if (refused || v == uniform) continue;
                tile = dst->AllocTileNC(c, r);
                if (!tile) {
                    // Remembered for the rest of this tile's stretch of the row, so a failed
                    // allocation is not repeated for each pixel. The next row tries again.
                    refused = true;
                    continue;
                }
            }
            tile->PixelSetNC(int(x % kTile), int(y % kTile), v);
        }
        if (!report(i, rg.h)) return;
    }
}

template <class TImage>
void AverageTile(typename TImage::TTile* tile, int64_t ox, int64_t oy, const TImage* src, const TRegion& rg,
                 int64_t stepX, int64_t stepY, const std::atomic<bool>& cancelled)
{
    // The part of this tile that lies in the region: with ox = 128 and a region from 100 to 200,
    // x0 = 128 and x1 = 200, so 72 columns are written.
    const int64_t x0 = std::max(ox, rg.x), x1 = std::min(ox + kTile, rg.x + rg.w);
    const int64_t y0 = std::max(oy, rg.y), y1 = std::min(oy + kTile, rg.y + rg.h);
    CImageLockPixelGuard<typename TImage::TTile> lock(tile);
    if (x1 <= x0) return;
    std::vector<typename TImage::P> line(size_t(x1 - x0));
    for (int64_t y = y0; y < y1; ++y) {
        // Relaxed order is enough because the flag only ends the work early and guards no data;
        // Settle reads it again once the tasks are done.
        if (cancelled.load(std::memory_order_relaxed)) return;
        // The row is requested in destination coordinates; the loop below subtracts ox and oy to
        // get positions inside the tile.
        RowGetAverage(src, stepX, stepY, int(x0), int(y), int(x1 - x0), line.data());
        for (int64_t x = x0; x < x1; ++x)
            tile->PixelSetNC(int(x - ox), int(y - oy), line[size_t(x - x0)]);
    }
}

} // namespace

template <class TImage>
Future<FUnit> StretchTileAsync(TImage* dst, const TImage* src, int x, int y, int w, int h,
                               ProgressChecker& checker)
{
    using T = typename TImage::TTile;
    if (!dst || !src || dst == src) return Failed(kStretchBadImage, 1);
    ProgressChecker* pc = &checker;
    std::vector<Future<FUnit>> parts;
    if (checker.cancelled.load()) return Failed(kStretchCancelled, kStretchCancelledCode);

    const TRegion rg = ClipRegion(x, y, w, h, dst->width, dst->height);
    // Nothing to scale from: the cleared destination is the result.
    if (src->width <= 0 || src->height <= 0 || rg.h == 0) return Conclude<TImage>(dst, pc, parts, nullptr);

    // Held jointly by this call, the tile tasks and the continuation in Conclude; the images are
    // unlocked when the last holder lets go.
    auto locks = std::make_shared<TStretchLocks<TImage>>(dst, src);
    const int64_t stepX = Step(src->width, dst->width), stepY = Step(src->height, dst->height);

    // Both axes must divide evenly: 100 x 100 onto 200 x 300 repeats pixels, while 100 x 100 onto
    // 200 x 250 is averaged on both axes.
    if (dst->width % src->width == 0 && dst->height % src->height == 0) {
        if (NUIThread()) {
            NearestRows(dst, src, rg, [pc](int64_t done, int64_t rows) {
                // Reading the flag back afterwards also stops this stretch when another one
                // sharing the checker was cancelled.
                if (!CallbackPercent(pc->callback, int(done), int(rows))) pc->cancelled.store(true);
                return !pc->cancelled.load();
            });
        } else {
            // Off the UI thread the reports go to the main-thread queue, at most one per percent; the
            // stretch resolves only after they have run, so the checker outlives them.
            int64_t lastPercent = -1;
            // Capturing parts and lastPercent by reference works because NearestRows calls the
            // lambda before it returns; the queued task below runs later and therefore copies its
            // values.
            NearestRows(dst, src, rg, [pc, &parts, &lastPercent](int64_t done, int64_t rows) {
                // With 1000 rows, done values 10 to 19 all give percent 1, so only the first of
                // them queues a report.
                const int64_t percent = done * 100 / rows;
                if (pc->callback && percent != lastPercent) {
                    lastPercent = percent;
                    parts.push_back(NAsync(
                        [pc, done, rows] {
                            if (!CallbackPercent(pc->callback, int(done), int(rows)))
                                pc->cancelled.store(true);
                        },
                        NExecutor_MainThread));
                }
                return !pc->cancelled.load();
            });
        }
        return Conclude(dst, pc, parts, std::move(locks));
    }

    // Every tile of the region exists before the first task starts, so the tile table stays fixed while
    // the tasks write, each into its own tile.
    struct TJob
    {
        T* tile;
        int64_t ox, oy;
    };
    std::vector<TJob> jobs;
    if (rg.w > 0) {
        // The last column and row are inclusive, hence the - 1: x = 100, w = 100 ends at pixel 199
        // and covers columns 0 and 1. An empty region would break this, which the test above
        // prevents.
        const int c0 = int(rg.x / kTile), c1 = int((rg.x + rg.w - 1) / kTile);
        const int r0 = int(rg.y / kTile), r1 = int((rg.y + rg.h - 1) / kTile);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                if (T* tile = dst->AllocTile(c, r))
                    jobs.push_back(TJob{tile, int64_t(c) * kTile, int64_t(r) * kTile});
    }
    parts.reserve(jobs.size());
    for (const TJob& job : jobs) {
        // Counted before the task is queued, so the finished count can never overtake the
        // scheduled one.
        checker.tilesScheduled.fetch_add(1);
        parts.push_back(NAsync(
                            [locks, job, src, rg, stepX, stepY, pc]() mutable {
                                AverageTile(job.tile, job.ox, job.oy, src, rg, stepX, stepY, pc->cancelled);
                                // Gives up this task's share as soon as its pixels are written,
                                // without waiting for the task object to be destroyed.
                                locks.reset();
                            },
                            NExecutor_CPUPool)
                            .ThenValue(
                                [pc](FUnit) {
                                    // A plain increment is enough because these continuations run
                                    // on the main thread. parts holds the continuation's future,
                                    // not the pixel task's, so Conclude waits for the report too.
                                    ++pc->tilesFinished;
                                    // Both counts span every stretch on this checker, so the
                                    // reported share can drop when another stretch adds tiles: 10
                                    // of 20 may become 10 of 60.
                                    if (!CallbackPercent(pc->callback, ToInt(pc->tilesFinished),
                                                         ToInt(pc->tilesScheduled.load())))
                                        pc->cancelled.store(true);
                                },
                                NExecutor_MainThread));
    }
    return Conclude(dst, pc, parts, std::move(locks));
}

bool StretchTileNearest(CImageTile1* dst, const CImageTile1* src, int x, int y, int w, int h,
                        TProgressCallback callback)
{
    if (!dst || !src || dst == src) return false;
    const TRegion rg = ClipRegion(x, y, w, h, dst->width, dst->height);
    if (src->width <= 0 || src->height <= 0) return true;
    // Held until the return, so the Clear after a cancel also happens under the locks.
    TStretchLocks<CImageTile1> locks(dst, src);
    bool cancelled = false;
    NearestRows(dst, src, rg, [callback, &cancelled](int64_t done, int64_t rows) {
        cancelled = !CallbackPercent(callback, int(done), int(rows));
        return !cancelled;
    });
    if (cancelled) dst->Clear();
    return !cancelled;
}

// The template body is visible only here, and the header declares these instances extern.
// Supporting another image type takes a line in both places.
template Future<FUnit> StretchTileAsync<CImageTile8>(CImageTile8*, const CImageTile8*, int, int, int, int,
                                                     ProgressChecker&);
template Future<FUnit> StretchTileAsync<CImageTile16>(CImageTile16*, const CImageTile16*, int, int, int, int,
                                                      ProgressChecker&);
template Future<FUnit> StretchTileAsync<CImageTile32>(CImageTile32*, const CImageTile32*, int, int, int, int,
                                                      ProgressChecker&);
template Future<FUnit> StretchTileAsync<CImageTile64>(CImageTile64*, const CImageTile64*, int, int, int, int,
                                                      ProgressChecker&);

} // namespace vesk
