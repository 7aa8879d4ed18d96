// The plain bucket floods on 8192 x 8192 references, 32- and 8-bit, over a large open region and over a
// maze of line art, at tolerance 1 and 32, beside OpenCV's 4-connected fixed-range flood fill on the same
// pixels (writing a mask, as ours writes a coverage image). The 32-bit peer runs on the three colour
// channels (OpenCV floods no four-channel images); the maze's walls are opaque black on opaque white.
// The canvas flood reads the same 32-bit pixels as a document's only layer, composited 64 rows at a time
// on demand (the compositing is part of each run: the row cache is emptied after it).
// Then the whole gap-closing bucket on the 32-bit maze (density, closing, region and bank images, the
// two-phase flood) at gap widths 4 and 15, in canvas megapixels per second, and the 32-bit density
// comparison in gigabytes of reference read per second beside memcpy of the same bytes and OpenCV's
// inRange on the three colour channels.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/document/engine.h"
#include "engine/fill/bucket_flood.h"
#include "engine/fill/bucket_gap.h"
#include "engine/layer/layer.h"
#include "engine/select/select_layer.h"
#include "tests/engine/support/paint.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 8192;

// Walls every 64 pixels, 2 wide, each cell wall opened by a 6-pixel door at a position that shifts from
// cell to cell: one winding region through the whole canvas.
template <class TImage> void DrawMaze(TImage& image, typename TImage::P wall)
{
    for (int k = 64; k < kSize; k += 64) {
        for (int c = 0; c < kSize; c += 64) {
            const int door = 8 + (k * 7 + c * 13) % 48;
            test::Paint(image, c, k, door, 2, wall);
            test::Paint(image, c + door + 6, k, 64 - door - 6, 2, wall);
            test::Paint(image, k, c, 2, door, wall);
            test::Paint(image, k, c + door + 6, 2, 64 - door - 6, wall);
        }
    }
}

// Open: pixel tiles everywhere (a scanned white page), a few small marks. Maze: line art.
template <class TImage> const TImage& Reference(bool maze)
{
    static std::unique_ptr<TImage> cache[2];
    std::unique_ptr<TImage>& slot = cache[maze ? 1 : 0];
    if (slot) return *slot;
    using P = typename TImage::P;
    P white, black;
    if constexpr (std::is_same_v<P, TBpp32>) {
        white = TBpp32::FromWord(0xFFFFFFFF);
        black = TBpp32::FromWord(0xFF000000);
    } else {
        white = 255;
        black = 0;
    }
    slot = std::make_unique<TImage>(kSize, kSize);
    test::Paint(*slot, 0, 0, kSize, kSize, white);
    for (int r = 0; r < slot->rows; ++r)
        for (int c = 0; c < slot->cols; ++c)
            slot->AllocTile(c, r);
    if (maze) {
        DrawMaze(*slot, black);
    } else {
        for (int y = 100; y < kSize; y += 977)
            for (int x = 100; x < kSize; x += 1231)
                test::Paint(*slot, x, y, 5, 5, black);
    }
    return *slot;
}

template <class TImage> void BM_BucketFlood(benchmark::State& state)
{
    const TImage& ref = Reference<TImage>(state.range(0) != 0);
    const int tolerance = int(state.range(1));
    uint64_t pixels = 0;
    for (auto _ : state) {
        CImageTile8 coverage(kSize, kSize);
        CBucketResult result;
        BucketFlood(ref, coverage, 1, 1, 255, tolerance, nullptr, &result);
        pixels += result.count1;
        benchmark::DoNotOptimize(coverage.tiles);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_BucketFlood, CImageTile32)
    ->ArgsProduct({{0, 1}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_BucketFlood, CImageTile8)
    ->ArgsProduct({{0, 1}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A document whose one layer holds the 32-bit reference.
CDovidEngine& Document(bool maze)
{
    static std::unique_ptr<CDovidEngineParam> params[2];
    static std::unique_ptr<CDovidEngine> docs[2];
    const int which = maze ? 1 : 0;
    if (docs[which]) return *docs[which];
    params[which] = std::make_unique<CDovidEngineParam>();
    docs[which] = std::make_unique<CDovidEngine>(*params[which]);
    CDovidEngine& e = *docs[which];
    e.Initialize(kSize, kSize);
    CDovidLayer* l = e.LayerTable().Add();
    l->Initialize(kLayer32Bpp, kSize, kSize, &e);
    l->SetID(1);
    l->SetParentID(-1);
    e.SetActive(e.LayerCount() - 1);
    l->Img32().Copy(Reference<CImageTile32>(maze));
    return e;
}

void BM_BucketFloodCanvas(benchmark::State& state)
{
    const bool maze = state.range(0) != 0;
    const int tolerance = int(state.range(1));
    CDovidEngine& e = Document(maze);
    // The region's size, from the tile flood over the same pixels.
    uint64_t area = 0;
    {
        CImageTile8 coverage(kSize, kSize);
        CBucketResult result;
        BucketFlood(Reference<CImageTile32>(maze), coverage, 1, 1, 255, tolerance, nullptr, &result);
        area = result.count1;
    }
    uint64_t pixels = 0;
    for (auto _ : state) {
        CImageTile8 coverage(kSize, kSize);
        if (BucketFloodCanvas(&e, coverage, 1, 1, 255, tolerance, false, nullptr, nullptr)) pixels += area;
        e.ClearCache();
        benchmark::DoNotOptimize(coverage.tiles);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BucketFloodCanvas)->ArgsProduct({{0, 1}, {1, 32}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole gap-closing bucket from a seed in the maze: the doors (6 pixels) are closed at both widths, so
// the cost is that of the canvas-wide density and morphology.
void BM_GapBucket(benchmark::State& state)
{
    const CImageTile32& ref = Reference<CImageTile32>(true);
    const int gap = int(state.range(0));
    for (auto _ : state) {
        CImageTile8 out(kSize, kSize);
        benchmark::DoNotOptimize(CDovidBucketLeak::Get32(&ref, 10, 10, out, 1, gap));
        benchmark::DoNotOptimize(out.tiles);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kSize) * kSize * double(state.iterations()) / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GapBucket)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr double kReferenceBytes = double(kSize) * kSize * 4;

void BM_LayerDif32(benchmark::State& state)
{
    const CImageTile32& ref = Reference<CImageTile32>(false);
    const int t = int(state.range(0));
    for (auto _ : state) {
        CImageTile8 density(kSize, kSize);
        benchmark::DoNotOptimize(CDovidBucketLeak::LayerDif32(&ref, density, 1, 1, t));
        benchmark::DoNotOptimize(density.tiles);
    }
    state.counters["GB/s"] =
        benchmark::Counter(kReferenceBytes * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LayerDif32)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();

// The selection-from-layer import of a 32-bit layer (opacity and brightness modes) into an 8-bit selection,
// every tile of the reference holding pixels.
void BM_SelectImport32(benchmark::State& state)
{
    const CImageTile32& ref = Reference<CImageTile32>(false);
    const int mode = int(state.range(0));
    CImageTile8 selection(kSize, kSize);
    for (auto _ : state) {
        CDovidSelectImport::Import(&selection, &ref, 0, 0, false, mode);
        benchmark::DoNotOptimize(selection.tiles);
    }
    state.counters["GB/s"] =
        benchmark::Counter(kReferenceBytes * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
    state.SetLabel(mode == 0 ? "opacity" : "brightness");
}
BENCHMARK(BM_SelectImport32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyReference(benchmark::State& state)
{
    const size_t bytes = size_t(kReferenceBytes);
    std::vector<uint8_t> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["GB/s"] =
        benchmark::Counter(kReferenceBytes * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_OPENCV
template <class TImage> cv::Mat PeerImage(bool maze)
{
    const TImage& ref = Reference<TImage>(maze);
    constexpr bool kColour = std::is_same_v<typename TImage::P, TBpp32>;
    cv::Mat m(kSize, kSize, kColour ? CV_8UC3 : CV_8UC1);
    for (int y = 0; y < kSize; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        for (int x = 0; x < kSize; ++x) {
            if constexpr (kColour) {
                const TBpp32 p = ref.PixelGet(x, y);
                row[3 * x] = p.b;
                row[3 * x + 1] = p.g;
                row[3 * x + 2] = p.r;
            } else {
                row[x] = ref.PixelGet(x, y);
            }
        }
    }
    return m;
}

template <class TImage> void BM_CvFloodFill(benchmark::State& state)
{
    static cv::Mat images[2];
    const int which = state.range(0) != 0 ? 1 : 0;
    if (images[which].empty()) images[which] = PeerImage<TImage>(which != 0);
    // The same acceptance where the rules meet: 8-bit within t; colour exact at 1, else t per channel.
    constexpr bool kColour = std::is_same_v<typename TImage::P, TBpp32>;
    const int t = kColour && state.range(1) < 2 ? 0 : int(state.range(1));
    const cv::Scalar diff(t, t, t);
    uint64_t pixels = 0;
    for (auto _ : state) {
        cv::Mat mask = cv::Mat::zeros(kSize + 2, kSize + 2, CV_8UC1);
        pixels +=
            uint64_t(cv::floodFill(images[which], mask, cv::Point(1, 1), cv::Scalar(), nullptr, diff, diff,
                                   4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (255 << 8)));
        benchmark::DoNotOptimize(mask.data);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK_TEMPLATE(BM_CvFloodFill, CImageTile32)
    ->ArgsProduct({{0, 1}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_CvFloodFill, CImageTile8)
    ->ArgsProduct({{0, 1}, {1, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
void BM_CvInRange(benchmark::State& state)
{
    static cv::Mat image;
    if (image.empty()) image = PeerImage<CImageTile32>(false);
    const int t = int(state.range(0)) < 2 ? 0 : int(state.range(0));
    const cv::Scalar lo(255 - t, 255 - t, 255 - t), hi(255, 255, 255);
    for (auto _ : state) {
        cv::Mat mask;
        cv::inRange(image, lo, hi, mask);
        benchmark::DoNotOptimize(mask.data);
    }
    // Counted in the bytes of our 32-bit reference, so the rates compare.
    state.counters["GB/s"] =
        benchmark::Counter(kReferenceBytes * double(state.iterations()) / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CvInRange)->Arg(1)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
