// Pyramid rebuilds of an 8192 x 8192 layer. The full 10-level rebuild runs per depth from a dense source
// (every tile present, varied colour and alpha, so the 32- and 64-bit kernels take their weighted path)
// and from one with 10 % of its tiles present, on 1 and 8 workers, in GB/s of source; the levels are sized
// once, as a layer's are, so the timed passes rewrite allocated level tiles. Beside them: the latency of a
// pyramid update after a 64 x 64 and a 256 x 256 brush fragment, and, on the same 32-bit image as a flat
// buffer, OpenCV's pyrDown and resize(INTER_AREA) to half size, pixman's half-size scale and a memcpy of
// the source bytes of each depth as the bandwidth line.
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 8192;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

enum TSource { kDense = 0, kSparse = 1 };

// Restores the process-wide worker count after a run.
class CWorkers
{
public:
    explicit CWorkers(int n) : saved(g_maxThread.load()) { NSetMaxThread(n); }
    ~CWorkers() { g_maxThread.store(saved); }

private:
    int32_t saved;
};

TBpp32 Colour(uint32_t gx, uint32_t gy)
{
    return TBpp32(uint8_t(gx * 3), uint8_t(gy * 5), uint8_t(gx + gy), uint8_t((gx * 7 + gy * 3) | 1));
}

void Paint(TBpp8& p, uint32_t gx, uint32_t gy)
{
    p = uint8_t(gx * 3 + gy * 5);
}
void Paint(TBpp16& p, uint32_t gx, uint32_t gy)
{
    p = uint16_t(gx * 771 + gy * 1285);
}
void Paint(TBpp32& p, uint32_t gx, uint32_t gy)
{
    p = Colour(gx, gy);
}
void Paint(TBpp64& p, uint32_t gx, uint32_t gy)
{
    const TBpp32 c = Colour(gx, gy);
    p = TBpp64(uint16_t(c.b * 257), uint16_t(c.g * 257), uint16_t(c.r * 257), uint16_t(c.a * 257));
}

// One tile in ten, scattered over every tile row and column.
bool SparseTile(int c, int r)
{
    return (c * 3 + r * 7) % 10 == 0;
}

template <class TImage> std::unique_ptr<TImage> MakeSource(TSource kind)
{
    auto image = std::make_unique<TImage>(kSide, kSide);
    for (int r = 0; r < image->rows; ++r)
        for (int c = 0; c < image->cols; ++c)
            if (kind == kDense || SparseTile(c, r))
                if (auto* t = image->AllocTile(c, r))
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 128; ++x)
                            Paint(*t->PixelAddress(x, y), uint32_t(c * 128 + x), uint32_t(r * 128 + y));
    return image;
}

template <class TImage> const TImage& Source(TSource kind)
{
    static std::unique_ptr<TImage> sources[2];
    if (!sources[kind]) sources[kind] = MakeSource<TImage>(kind);
    return *sources[kind];
}

template <class TPyramid, class TImage> void BM_Rebuild(benchmark::State& state)
{
    const TSource kind = TSource(state.range(0));
    CWorkers scope(int(state.range(1)));
    const TImage& src = Source<TImage>(kind);
    TPyramid pyramid;
    pyramid.source = &src;
    pyramid.Resize();
    // Allocates the level tiles, so that the timed passes find them as a layer's refresh does.
    CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, kSide, kSide, false);
    for (auto _ : state) {
        auto done = CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, kSide, kSide, false);
        benchmark::DoNotOptimize(done.IsReady());
    }
    state.SetBytesProcessed(state.iterations() * kPixels * int64_t(sizeof(typename TImage::P)));
    state.counters["level tiles"] = double(pyramid.Size()) / (128.0 * 128 * sizeof(typename TImage::P));
}

void RebuildArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"source", "workers"});
    for (int kind : {kDense, kSparse})
        for (int workers : {1, 8})
            b->Args({kind, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_Rebuild, CMipmapTile8, CImageTile8)->Name("Rebuild8")->Apply(RebuildArgs);
BENCHMARK_TEMPLATE(BM_Rebuild, CMipmapTile16, CImageTile16)->Name("Rebuild16")->Apply(RebuildArgs);
BENCHMARK_TEMPLATE(BM_Rebuild, CMipmapTile32, CImageTile32)->Name("Rebuild32")->Apply(RebuildArgs);
BENCHMARK_TEMPLATE(BM_Rebuild, CMipmapTile64, CImageTile64)->Name("Rebuild64")->Apply(RebuildArgs);

// The asynchronous chain over the whole layer, waited for on the main thread.
void BM_Rebuild32Async(benchmark::State& state)
{
    CWorkers scope(8);
    const CImageTile32& src = Source<CImageTile32>(TSource(state.range(0)));
    CMipmapTile32 pyramid;
    pyramid.source = &src;
    pyramid.Resize();
    CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, kSide, kSide, false);
    for (auto _ : state) {
        auto done = CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, kSide, kSide, true);
        FutureBlocker::Wait(done);
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_Rebuild32Async)
    ->ArgName("source")
    ->Arg(kDense)
    ->Arg(kSparse)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The sequential whole rebuild of the 8-bit pyramid (resize included, as it always resizes).
void BM_Rebuild8Sequential(benchmark::State& state)
{
    const CImageTile8& src = Source<CImageTile8>(TSource(state.range(0)));
    CMipmapTile8 pyramid;
    pyramid.source = &src;
    for (auto _ : state)
        CMipmapBoost::Update(pyramid);
    state.SetBytesProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Rebuild8Sequential)
    ->ArgName("source")
    ->Arg(kDense)
    ->Arg(kSparse)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A brush fragment of side n at a tile corner of the dense layer, then the pyramid update over it, as a
// layer's change notification runs it after each stroke fragment.
template <class TPyramid, class TImage> void BM_Fragment(benchmark::State& state)
{
    const int side = int(state.range(0));
    CWorkers scope(8);
    const TImage& src = Source<TImage>(kDense);
    TPyramid pyramid;
    pyramid.source = &src;
    pyramid.Resize();
    CMipmapBoost::UpdateParallelCommon(pyramid, 0, 0, kSide, kSide, false);
    const int x = 4096 - side / 2 + 3;
    const int y = 4096 - side / 2 + 5;
    for (auto _ : state) {
        auto done = CMipmapBoost::UpdateParallelCommon(pyramid, x, y, side, side, state.range(1) != 0);
        FutureBlocker::Wait(done);
    }
}

void FragmentArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "async"});
    for (int side : {64, 256})
        for (int async : {0, 1})
            b->Args({side, async});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(BM_Fragment, CMipmapTile8, CImageTile8)->Name("Fragment8")->Apply(FragmentArgs);
BENCHMARK_TEMPLATE(BM_Fragment, CMipmapTile32, CImageTile32)->Name("Fragment32")->Apply(FragmentArgs);
BENCHMARK_TEMPLATE(BM_Fragment, CMipmapTile64, CImageTile64)->Name("Fragment64")->Apply(FragmentArgs);

// The bandwidth line: one memcpy of the source bytes of a depth.
void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(kPixels) * size_t(state.range(0)) / 8;
    std::vector<uint8_t> from(bytes, 0x55);
    std::vector<uint8_t> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}
BENCHMARK(BM_Memcpy)->ArgName("depth")->Arg(8)->Arg(16)->Arg(32)->Arg(64)->UseRealTime()->Unit(
    benchmark::kMillisecond);

#if KV_HAVE_PIXMAN || KV_HAVE_OPENCV
// The dense 32-bit source as one flat buffer, B, G, R, A in memory.
const std::vector<uint32_t>& FlatSource()
{
    static const std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(static_cast<size_t>(kPixels));
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p[size_t(y) * kSide + x] = Colour(uint32_t(x), uint32_t(y)).Word();
        return p;
    }();
    return pixels;
}
#endif

#if KV_HAVE_OPENCV
void BM_OpenCVPyrDown(benchmark::State& state)
{
    cv::setNumThreads(8);
    const cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint32_t*>(FlatSource().data()));
    cv::Mat dst(kSide / 2, kSide / 2, CV_8UC4);
    for (auto _ : state) {
        cv::pyrDown(src, dst);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_OpenCVPyrDown)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenCVResizeArea(benchmark::State& state)
{
    cv::setNumThreads(8);
    const cv::Mat src(kSide, kSide, CV_8UC4, const_cast<uint32_t*>(FlatSource().data()));
    cv::Mat dst(kSide / 2, kSide / 2, CV_8UC4);
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(kSide / 2, kSide / 2), 0, 0, cv::INTER_AREA);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_OpenCVResizeArea)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

#if KV_HAVE_PIXMAN
// Half-size scale by a 2x transform: the bilinear sample at every destination centre falls midway between
// four source pixels, which is their 2 x 2 average.
void BM_PixmanHalfScale(benchmark::State& state)
{
    std::vector<uint32_t> dst(size_t(kPixels) / 4);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide,
                                                 const_cast<uint32_t*>(FlatSource().data()), kSide * 4);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide / 2, kSide / 2, dst.data(), kSide * 2);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_int_to_fixed(2), pixman_int_to_fixed(2));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide / 2, kSide / 2);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
}
BENCHMARK(BM_PixmanHalfScale)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

} // namespace
