// Whole-layer mirror and upside-down of an 8192 x 8192 layer at 64, 32, 8 and 1 bits, dense (every tile
// painted) and sparse (one tile in ten present), as the flip commands run them, beside OpenCV's cv::flip of
// a flat buffer of the same bytes (for 1 bit the packed bytes, a bandwidth line only: a byte flip does not
// mirror bits). Rates are Mpx/s of the layer.
#include <benchmark/benchmark.h>

#include <memory>
#include <type_traits>

#include "tests/engine/support/paint.h"
#include "vesk/image/tile_rotate.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 8192;

template <class TImage> typename TImage::P Ink()
{
    using P = typename TImage::P;
    if constexpr (std::is_same_v<P, TBpp64>)
        return TBpp64(1000, 2000, 3000, 65535);
    else if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(10, 20, 30, 255);
    else if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(1);
    else
        return P(200);
}

// A layer whose present tiles each hold a small gradient of marks, so no tile is uniform.
template <class TImage> std::unique_ptr<TImage> Layer(bool sparse)
{
    auto image = std::make_unique<TImage>(kSize, kSize);
    const auto ink = Ink<TImage>();
    int n = 0;
    for (int r = 0; r < image->rows; ++r)
        for (int c = 0; c < image->cols; ++c, ++n) {
            if (sparse && n % 10 != 0) continue;
            test::Paint(*image, c * 128 + (n % 7), r * 128 + (n % 5), 100, 3, ink);
            test::Paint(*image, c * 128 + 40, r * 128 + 20, 3, 90, ink);
        }
    return image;
}

template <class TImage> void BM_Flip(benchmark::State& state)
{
    const bool sparse = state.range(0) != 0;
    const bool mirror = state.range(1) != 0;
    auto image = Layer<TImage>(sparse);
    for (auto _ : state) {
        const bool ok = mirror ? RotateMirror(image.get()) : RotateUpsideDown(image.get());
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
    state.SetLabel(std::string(sparse ? "sparse" : "dense") + (mirror ? " mirror" : " upside-down"));
}

#define FLIP_ARGS                                                                                            \
    ->Args({0, 1})->Args({0, 0})->Args({1, 1})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_Flip<CImageTile64>) FLIP_ARGS;
BENCHMARK(BM_Flip<CImageTile32>) FLIP_ARGS;
BENCHMARK(BM_Flip<CImageTile8>) FLIP_ARGS;
BENCHMARK(BM_Flip<CImageTile1>) FLIP_ARGS;

#if KV_HAVE_OPENCV
// cv::flip of the same bytes: bytes per pixel 8, 4, 1 or 1/8 (arg 0: 64, 32, 8, 1 bits).
void BM_CvFlip(benchmark::State& state)
{
    const int bits = int(state.range(0));
    const bool mirror = state.range(1) != 0;
    const int type = bits == 64 ? CV_16UC4 : bits == 32 ? CV_8UC4 : CV_8UC1;
    const int width = bits == 1 ? kSize / 8 : kSize;
    cv::Mat src(kSize, width, type, cv::Scalar::all(7));
    cv::Mat dst(kSize, width, type);
    for (auto _ : state) {
        cv::flip(src, dst, mirror ? 1 : 0);
        benchmark::DoNotOptimize(dst.data);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
    state.SetLabel(std::to_string(bits) + " bit" + (mirror ? " mirror" : " upside-down"));
}
BENCHMARK(BM_CvFlip)
    ->Args({64, 1})
    ->Args({64, 0})
    ->Args({32, 1})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
