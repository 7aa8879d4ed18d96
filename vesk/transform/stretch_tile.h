// Scaling of a region of one tile image into another of a different size, the pixel engine of the layer
// resample. The sizes alone choose the filter: when the destination's width and height are whole
// multiples of the source's (equal sizes included) every destination pixel repeats the nearest source
// pixel, on the calling thread; otherwise every pixel is the area average of its footprint
// (PixelGetAverage of resample.h), one CPU-pool task per 128 x 128 destination tile.
//
// The caller hands in a destination already resized (every tile absent) and a source that nobody writes
// meanwhile, and leaves both, and the ProgressChecker, alive and untouched until the returned future has
// resolved. Positions and steps are 16.16 fixed point in 64-bit arithmetic, so canvases wider than 32767
// pixels stretch correctly.
//
// Progress reaches the callback on the UI thread only: the tile path reports from continuations on the
// main-thread queue, so its future resolves only while the UI thread drains that queue (as it does while
// it waits in FutureBlocker::Wait); the nearest path
// reports directly when it runs on the UI thread and hands its reports to the main-thread queue when it
// does not. Worker threads never call the callback. A false answer cancels every stretch that shares the
// checker: its future then fails with kStretchCancelled and its destination is cleared again (every tile
// absent with the default value).
#pragma once

#include <atomic>
#include <cstdint>

#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/future.h"

namespace vesk {

// Failure texts of a stretch future. Cancelling has code 2, so that it passes IsAllTrue and CollectAll as
// a failure rather than as a plain false; refused arguments have code 1.
extern const char* const kStretchCancelled;
extern const char* const kStretchBadImage;
constexpr int32_t kStretchCancelledCode = 2;

// The progress record of one canvas resample, shared by all its layer stretches. The document engine
// keeps it alive until every stretch has finished.
struct ProgressChecker
{
    explicit ProgressChecker(TProgressCallback cb = nullptr) : callback(cb) {}
    ProgressChecker(const ProgressChecker&) = delete;
    ProgressChecker& operator=(const ProgressChecker&) = delete;

    TProgressCallback callback = nullptr;
    // Tile tasks created so far by all stretches.
    std::atomic<uint64_t> tilesScheduled{0};
    // Tile tasks finished so far; changed on the UI thread only.
    uint64_t tilesFinished = 0;
    // Set once the callback has answered false; every stretch of the resample then stops.
    std::atomic<bool> cancelled{false};
};

// Stretches src onto the region (x, y, w, h) of dst, clipped to dst. For CImageTile8, CImageTile16,
// CImageTile32 and CImageTile64. The future resolves once every pixel of the region has been written
// (and every progress report has run); it fails with kStretchBadImage for a null image or src == dst,
// and with kStretchCancelled after a cancel. An empty source or region writes nothing. A destination
// tile that cannot be allocated is skipped and keeps its uniform value. The nearest path creates no tile
// for pixels that equal the destination tile's uniform value; flat tiles made by the average path are
// left for the caller to collapse (Optimize).
template <class TImage>
Future<FUnit> StretchTileAsync(TImage* dst, const TImage* src, int x, int y, int w, int h,
                               ProgressChecker& checker);

// The one-bit form: always the nearest pixel, always on the calling thread, with the callback (may be
// null) called there after each row. True when done; false for a null image, src == dst, or a cancel,
// which leaves dst cleared.
bool StretchTileNearest(CImageTile1* dst, const CImageTile1* src, int x, int y, int w, int h,
                        TProgressCallback callback = nullptr);

extern template Future<FUnit> StretchTileAsync<CImageTile8>(CImageTile8*, const CImageTile8*, int, int, int,
                                                            int, ProgressChecker&);
extern template Future<FUnit> StretchTileAsync<CImageTile16>(CImageTile16*, const CImageTile16*, int, int,
                                                             int, int, ProgressChecker&);
extern template Future<FUnit> StretchTileAsync<CImageTile32>(CImageTile32*, const CImageTile32*, int, int,
                                                             int, int, ProgressChecker&);
extern template Future<FUnit> StretchTileAsync<CImageTile64>(CImageTile64*, const CImageTile64*, int, int,
                                                             int, int, ProgressChecker&);

} // namespace vesk
