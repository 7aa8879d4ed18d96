/*
 * Reduces a picture or a document to a bounded size by averaging boxes of source pixels, taking
 * the source one line at a time. CRowShrink adds each line into one row of running sums and writes
 * a target line out when the next source line falls in another one, so Begin has to come first and
 * the lines must follow in the order it was given. CPictureShrink puts this behind row callbacks
 * and keeps small pictures unshrunk. NShrinkDocument composites slices on several workers, but
 * feeds their rows to the shrinker on the calling thread, top to bottom.
 */
#include "app/panels/reference/reference_shrink.h"

#include <algorithm>

#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/document/engine_raster_fast.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// Line adds to these sums and Emit divides and clears them by index, so both must agree on their
// order.
constexpr int kSums = 5;

} // namespace

// Enlarging is refused: with the target no larger than the source, every target pixel gets at
// least one source pixel. All counters and sums are reset, so the object can be used again.
bool CRowShrink::Begin(int w, int h, int tw, int th, TBandOrder to)
{
    if (w < 1 || h < 1 || tw < 1 || th < 1 || tw > w || th > h) return false;
    if (!target.Resize(tw, th) || target.Width() != tw || target.Height() != th) return false;
    order = to;
    const bool columns = NBandColumns(order);
    lines = columns ? w : h;
    length = columns ? h : w;
    targetLines = columns ? tw : th;
    const int targetLength = columns ? th : tw;
    received = 0;
    targetLine = 0;
    along.resize(size_t(length));
    // Five pixels onto two give 0, 0, 0, 1, 1, so boxes may differ by one pixel. The product is
    // taken in 64 bits because it can exceed an int.
    for (int i = 0; i < length; ++i)
        along[size_t(i)] = int(int64_t(i) * targetLength / length);
    sum.assign(size_t(targetLength) * kSums, 0);
    return true;
}

void CRowShrink::Line(const TBpp32* line, size_t step)
{
    if (received >= lines) return;
    // The source line this is, and the target line it falls in: the lines before it in the order given
    // that fall in another have all been given, so that target line is complete.
    const bool backwards = order == TBandOrder::kBottomUp || order == TBandOrder::kRightFirst;
    // With five lines given bottom first, the first one received has index 4.
    const int index = backwards ? lines - 1 - received : received;
    const int to = int(int64_t(index) * targetLines / lines);
    // Emit writes to targetLine, so it must run before that changes. The test of received matters
    // for backwards orders, whose first line already maps to the last target line while the sums
    // are still empty.
    if (received > 0 && to != targetLine) Emit();
    targetLine = to;
    for (int i = 0; i < length; ++i) {
        const TBpp32 p = line[size_t(i) * step];
        uint64_t* s = &sum[size_t(along[size_t(i)]) * kSums];
        // A fully transparent pixel adds no colour but still counts for the alpha. Opaque red
        // (255) beside a transparent pixel gives alpha 128 and red 255, not a darkened red.
        s[0] += p.a;
        s[1] += uint64_t(p.b) * p.a;
        s[2] += uint64_t(p.g) * p.a;
        s[3] += uint64_t(p.r) * p.a;
        ++s[4];
    }
    // No further line arrives to push out the last target line, so it is written here.
    if (++received == lines) Emit();
}

void CRowShrink::Emit()
{
    CImageLockPixelGuard<CImage32> lock(&target);
    const bool columns = NBandColumns(order);
    const int count = columns ? target.Height() : target.Width();
    for (int i = 0; i < count; ++i) {
        uint64_t* s = &sum[size_t(i) * kSums];
        TBpp32 p;
        // A box with no alpha has no colour to recover; skipping it avoids dividing by zero.
        if (s[4] > 0 && s[0] > 0) {
            // Adding half the divisor rounds to the nearest value instead of down.
            p.a = uint8_t((s[0] + s[4] / 2) / s[4]);
            p.b = uint8_t((s[1] + s[0] / 2) / s[0]);
            p.g = uint8_t((s[2] + s[0] / 2) / s[0]);
            p.r = uint8_t((s[3] + s[0] / 2) / s[0]);
        }
        *(columns ? target.PixelAddressNC(targetLine, i) : target.PixelAddressNC(i, targetLine)) = p;
        // The next target line adds into the same sums.
        std::fill(s, s + kSums, 0);
    }
}

namespace {

// The size shown for a source of w x h under the limit.
void Fitted(int w, int h, int limit, int* tw, int* th)
{
    if (w <= limit && h <= limit) {
        *tw = w;
        *th = h;
        return;
    }
    // A very long, thin source could fit to less than one pixel: 1 x 10000 under 2048 would be 0.2
    // wide. The clamp keeps the size within what CRowShrink::Begin accepts.
    const NRECT fit = FitRect(limit, limit, w, h);
    *tw = std::clamp(fit.width, 1, w);
    *th = std::clamp(fit.height, 1, h);
}

} // namespace

namespace {

// One slice of the document composited into its own image by a worker of the task runner.
struct TShrinkSlice
{
    const CDovidEngine* engine = nullptr;
    const CRasterizeOption* option = nullptr;
    CImage32* image = nullptr;
    int slice = 0;

    static void Func(void* task)
    {
        const auto* r = static_cast<const TShrinkSlice*>(GetTaskFuncParam(task));
        // The image still holds a slice of the previous group, so it is cleared before
        // compositing.
        r->image->Fill(TBpp32());
        r->engine->Raster()->RasterizeSlice(r->image, nullptr, *r->option, r->slice, 0,
                                            GetTaskFuncThreadIndex(task));
    }
};

} // namespace

bool NShrinkDocument(CDovidEngine& engine, int limit, CImage32& out, TProgressCallback progress,
                     bool* canceled)
{
    constexpr int kSlice = 128;
    if (canceled) *canceled = false;
    const int w = engine.Width(), h = engine.Height();
    if (w < 1 || h < 1) return false;
    int tw = 0, th = 0;
    Fitted(w, h, limit, &tw, &th);
    CRowShrink shrink;
    if (!shrink.Begin(w, h, tw, th)) return false;
    // A slice image per worker, at most eight: the slices of a wide canvas are large (16 MB at 32760).
    const int n = (h + kSlice - 1) / kSlice;
    // n is at least 1 here, so the clamp's bounds are in order. A canvas of 300 rows has n = 3 and
    // uses at most three images.
    const int group = std::clamp(NMaxThread(), 1, std::min(8, n));
    std::vector<CImage32> slices(static_cast<size_t>(group));
    for (CImage32& slice : slices)
        if (!slice.Resize(w, kSlice) || slice.Width() != w) return false;
    CRasterizeOption option;
    option.SetBGColor(engine);
    const CDovidEngineRaster* raster = engine.Raster();
    CRasterTargetScope target(raster, option);
    CRasterParallelScope parallel(raster);
    std::vector<TShrinkSlice> records(static_cast<size_t>(group));
    std::vector<void*> params;
    for (int first = 0; first < n; first += group) {
        params.clear();
        for (int k = 0; k < group && first + k < n; ++k) {
            // records keeps its size throughout, so the pointers put in params stay valid during
            // the run.
            records[size_t(k)] = TShrinkSlice{&engine, &option, &slices[size_t(k)], first + k};
            params.push_back(&records[size_t(k)]);
        }
        NRunInfo run(&TShrinkSlice::Func);
        NRunTask(&run, params);
        // Workers may finish in any order, but the rows have to reach the shrinker from the top
        // down, so they are fed only after the run.
        for (size_t k = 0; k < params.size(); ++k) {
            CImageLockPixelGuard<CImage32> lock(&slices[k]);
            const int top = (first + int(k)) * kSlice;
            // The last slice can reach past the canvas: at 300 rows it starts at 256 and only its
            // first 44 rows are fed.
            for (int y = 0; y < kSlice && top + y < h; ++y)
                shrink.Row(slices[k].PixelAddressNC(0, y));
        }
        if (!CallbackPercent(progress, first + int(params.size()), n)) {
            if (canceled) *canceled = true;
            return false;
        }
    }
    // out is written only here, so a refused or canceled call leaves it as it was.
    return out.Copy(shrink.Result());
}

// The callbacks capture this, so the object must stay at its address while its rows are being fed.
CPictureShrink::CPictureShrink(int limit) : limit(limit), rows(std::make_unique<TBandRows>())
{
    rows->begin = [this](int w, int h, TBandOrder order) { return Begin(w, h, order); };
    rows->row = [this](const TBpp32* line, size_t step) { Row(line, step); };
}

const TBandRows& CPictureShrink::Rows() const
{
    return *rows;
}

bool CPictureShrink::Begin(int w, int h, TBandOrder to)
{
    if (w < 1 || h < 1) return false;
    int tw = 0, th = 0;
    Fitted(w, h, limit, &tw, &th);
    // Also decides which image Result returns and which path Row takes.
    copy = tw == w && th == h;
    order = to;
    received = 0;
    if (copy) return whole.Resize(w, h) && whole.Width() == w && whole.Height() == h;
    return shrink.Begin(w, h, tw, th, order);
}

void CPictureShrink::Row(const TBpp32* line, size_t step)
{
    if (!copy) {
        shrink.Line(line, step);
        return;
    }
    const bool columns = NBandColumns(order);
    const int lines = columns ? whole.Width() : whole.Height();
    // Surplus lines are ignored, as CRowShrink does; received counts only on this copying path.
    if (received >= lines) return;
    const bool backwards = order == TBandOrder::kBottomUp || order == TBandOrder::kRightFirst;
    const int index = backwards ? lines - 1 - received : received;
    ++received;
    CImageLockPixelGuard<CImage32> lock(&whole);
    if (!columns) {
        TBpp32* d = whole.PixelAddressNC(0, index);
        for (int x = 0; x < whole.Width(); ++x)
            d[x] = line[size_t(x) * step];
        return;
    }
    for (int y = 0; y < whole.Height(); ++y)
        *whole.PixelAddressNC(index, y) = line[size_t(y) * step];
}
