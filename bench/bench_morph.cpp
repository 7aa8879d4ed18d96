// Grow and shrink of 8192 x 8192 masks: the square passes (N = 1, 10, 100, 200) on 8- and 1-bit masks
// and the disc (N = 5, 20, 50) on 8-bit masks, each on a sparse drawing (soft strokes over 4 % of the
// tiles) and a dense fill (soft content on every tile), on all workers and on 1; beside OpenCV's
// dilate and erode with a rectangle and an ellipse on the same 8-bit pixels. Items are pixels, so the
// items/s column reads as pixels per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/filter/mask_morph.h"
#include "engine/filter/morph_round.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

// Times in-place grow and shrink operations on tiled masks, next to OpenCV on the same pixels.
// Plane builds each 8-bit picture once and keeps it for the whole process; MakeMask turns it into
// a tile image, and BM_Tiles hands Run a fresh copy in each iteration. The OpenCV part reads the
// plane's bytes directly. The side has to stay a multiple of 128, since MakeMask reads whole 128 x
// 128 blocks: 8192 / 128 = 64 per axis.
constexpr int kSize = 8192;

// The values index the plane cache and also travel as integer benchmark arguments, so they must
// stay 0 and 1.
enum TContent { kSparse, kDense };

// Soft strokes (sparse) or soft waves over the whole plane (dense), 0 ... 255.
const std::vector<uint8_t>& Plane(TContent c)
{
    // An empty slot means not built yet. Each filled slot holds 64 MiB until exit; callers fetch
    // it before their timed loop, so building it is not measured.
    static std::vector<uint8_t> planes[2];
    std::vector<uint8_t>& p = planes[c];
    if (!p.empty()) return p;
    p.assign(size_t(kSize) * kSize, 0);
    if (c == kDense) {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                // The two waves add at most 0.25 each around 0.5, so v stays within 0 ... 1 and
                // the clamp only catches rounding.
                const double v = 0.5 + 0.25 * std::sin(x * 0.013 + std::sin(y * 0.007) * 3) +
                                 0.25 * std::cos(y * 0.011 - x * 0.003);
                p[size_t(y) * kSize + x] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
            }
        return p;
    }
    // A few dozen strokes of soft discs, staying within about 4 % of the tiles.
    uint32_t s = 99;
    // A linear congruential generator with a fixed seed gives the same strokes in every run. The
    // shift drops the low bits, which repeat with short periods.
    auto rnd = [&] { return (s = s * 1664525u + 1013904223u) >> 8; };
    for (int k = 0; k < 40; ++k) {
        double x = rnd() % kSize, y = rnd() % kSize;
        // Each direction component lies in -1 ... 0.99 (0 gives -1, 199 gives 0.99). A step moves
        // at most 4 pixels per axis, less than the disc's radius, so successive discs overlap into
        // a continuous stroke.
        const double dx = (rnd() % 200) / 100.0 - 1, dy = (rnd() % 200) / 100.0 - 1;
        for (int step = 0; step < 120; ++step, x += dx * 4, y += dy * 4) {
            for (int oy = -8; oy <= 8; ++oy)
                for (int ox = -8; ox <= 8; ++ox) {
                    const int px = int(x) + ox, py = int(y) + oy;
                    // A negative coordinate becomes a huge unsigned number, so one comparison per
                    // axis rejects both sides; strokes may run off the plane.
                    if (unsigned(px) >= unsigned(kSize) || unsigned(py) >= unsigned(kSize)) continue;
                    const double d = std::hypot(ox, oy);
                    // Full up to distance 4, then a linear rim to 0 at distance 8: d = 6 gives 2 /
                    // 4 * 255 = 127.5, stored as 128.
                    const uint8_t v = uint8_t(std::lround(std::clamp(8 - d, 0.0, 4.0) / 4 * 255));
                    uint8_t& o = p[size_t(py) * kSize + px];
                    // The maximum keeps a disc's soft rim from erasing the solid core of one drawn
                    // before it.
                    o = std::max(o, v);
                }
        }
    }
    return p;
}

template <class TImage> std::unique_ptr<TImage> MakeMask(TContent c)
{
    const std::vector<uint8_t>& p = Plane(c);
    auto img = std::make_unique<TImage>(kSize, kSize);
    for (int r = 0; r < img->rows; ++r)
        for (int col = 0; col < img->cols; ++col) {
            // Blocks of zeros get no PixelSet call at all, which keeps the sparse mask's work to
            // the tiles that hold a stroke.
            bool any = false;
            for (int y = 0; y < 128 && !any; ++y)
                for (int x = 0; x < 128 && !any; ++x)
                    any = p[size_t(r * 128 + y) * kSize + col * 128 + x] != 0;
            if (!any) continue;
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const uint8_t v = p[size_t(r * 128 + y) * kSize + col * 128 + x];
                    // One-bit masks take the soft values through a threshold: 127 becomes 0, 128
                    // becomes 1.
                    if constexpr (TImage::kDepth == 1)
                        img->PixelSet(col * 128 + x, r * 128 + y, TBpp1(v >= 128));
                    else
                        img->PixelSet(col * 128 + x, r * 128 + y, v);
                }
        }
    return img;
}

enum TOp { kExtend, kShrink, kExtendRound, kShrinkRound };

template <class TImage> bool Run(TOp op, TImage* image, int n)
{
    switch (op) {
    case kExtend:
        return Extend(image, n);
    case kShrink:
        return Shrink(image, n);
    case kExtendRound:
        return ExtendRound(image, n);
    case kShrinkRound:
        return ShrinkRound(image, n);
    }
    return false;
}

// Arguments: operation, content, N, workers (0: all).
template <class TImage> void BM_Tiles(benchmark::State& state)
{
    const TOp op = TOp(state.range(0));
    const TContent c = TContent(state.range(1));
    const int n = int(state.range(2));
    const int saved = NMaxThread();
    if (state.range(3) > 0) NSetMaxThread(int(state.range(3)));
    const auto source = MakeMask<TImage>(c);
    for (auto _ : state) {
        // The operation changes its image, so without a new copy a second pass at N = 10 would
        // start from a mask already grown by 10. Copying and freeing both happen with the clock
        // stopped.
        state.PauseTiming();
        auto image = std::make_unique<TImage>(*source);
        state.ResumeTiming();
        if (!Run(op, image.get(), n)) state.SkipWithError("refused");
        benchmark::DoNotOptimize(image->tiles);
        state.PauseTiming();
        image.reset();
        state.ResumeTiming();
    }
    // The worker limit outlives this function; restoring it keeps a one-worker case from slowing
    // the benchmarks that follow.
    NSetMaxThread(saved);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void SquareArgs(benchmark::internal::Benchmark* b)
{
    for (int op : {kExtend, kShrink})
        for (int c : {kSparse, kDense})
            for (int n : {1, 10, 100, 200})
                for (int w : {0, 1})
                    b->Args({op, c, n, w});
    // Wall-clock time is needed because the work is spread over worker threads, which the main
    // thread's CPU time would miss.
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

void RoundArgs(benchmark::internal::Benchmark* b)
{
    for (int op : {kExtendRound, kShrinkRound})
        for (int c : {kSparse, kDense})
            for (int n : {5, 20, 50})
                b->Args({op, c, n, 0});
    // One iteration per case, so each reported time is a single sample.
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

BENCHMARK_TEMPLATE(BM_Tiles, CImageTile8)->Apply(SquareArgs);
BENCHMARK_TEMPLATE(BM_Tiles, CImageTile1)->Apply(SquareArgs);
BENCHMARK_TEMPLATE(BM_Tiles, CImageTile8)->Apply(RoundArgs);

#if KV_HAVE_OPENCV
// Arguments: 0 dilate / 1 erode, content, N, 0 rectangle / 1 ellipse.
void BM_OpenCV(benchmark::State& state)
{
    const std::vector<uint8_t>& p = Plane(TContent(state.range(1)));
    // The matrix wraps the cached plane without copying it. The cast only satisfies the
    // constructor: results go to dst, so the shared plane stays unchanged.
    const cv::Mat src(kSize, kSize, CV_8UC1, const_cast<uint8_t*>(p.data()));
    cv::Mat dst;
    const int n = int(state.range(2));
    // N pixels to each side of the centre give a side of 2N + 1, so N = 100 means a 201 x 201
    // kernel.
    const cv::Mat k = cv::getStructuringElement(state.range(3) ? cv::MORPH_ELLIPSE : cv::MORPH_RECT,
                                                cv::Size(2 * n + 1, 2 * n + 1));
    for (auto _ : state) {
        // Outside the picture counts as 0, so erosion also eats inwards from the edges. dst is
        // allocated in the first pass and reused, as its size and type stay the same.
        if (state.range(0) == 0)
            cv::dilate(src, dst, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        else
            cv::erode(src, dst, k, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}

void OpenCVArgs(benchmark::internal::Benchmark* b)
{
    for (int op : {0, 1})
        for (int c : {kSparse, kDense}) {
            for (int n : {1, 10, 100, 200})
                b->Args({op, c, n, 0});
            for (int n : {5, 20, 50})
                b->Args({op, c, n, 1});
        }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_OpenCV)->Apply(OpenCVArgs);
#endif

} // namespace
