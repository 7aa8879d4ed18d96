// Canvas-wide operations on one 8192 x 8192 32-bit layer: the exact quarter turn of a dense and of a
// sparse image (one tile in ten present), and the conversion of the dense layer to grey density and to one
// bit, beside OpenCV's rotate and grey conversion of the same pixels and a plain copy of their bytes.
// Items are pixels.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/document/engine.h"
#include "vesk/image/tile_rotate.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 8192;
constexpr int64_t kPixels = int64_t(kSize) * kSize;

// A colour that changes along both axes, with varying alpha, so that no tile is flat.
TBpp32 Colour(int x, int y)
{
    return TBpp32(uint8_t(x * 3 + y), uint8_t(x ^ y), uint8_t(y * 5 - x), uint8_t(64 + ((x + y) & 127)));
}

// The dense image, or with sparse only every tenth tile in reading order present.
void FillImage(CImageTile32& image, bool sparse)
{
    image.Resize(kSize, kSize);
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            if (sparse && (r * image.cols + c) % 10 != 0) continue;
            CImage32* t = image.AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    t->PixelSetNC(x, y, Colour(c * 128 + x, r * 128 + y));
        }
}

void BM_QuarterTurn(benchmark::State& state)
{
    const bool sparse = state.range(0) != 0;
    CImageTile32 image;
    FillImage(image, sparse);
    for (auto _ : state) {
        RotateRight(&image);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetLabel(sparse ? "sparse 10 %" : "dense");
}
BENCHMARK(BM_QuarterTurn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One engine with one dense 32-bit layer, rebuilt before each timed conversion.
void BM_Convert(benchmark::State& state)
{
    const int bits = int(state.range(0));
    CDovidEngineParam param;
    CDovidEngine engine(param);
    for (auto _ : state) {
        engine.Initialize(kSize, kSize, kLayer32Bpp);
        CDovidLayer* layer = engine.LayerAt(0);
        FillImage(layer->Img32(), false);
        const auto start = std::chrono::steady_clock::now();
        if (bits == 8)
            engine.ConvertLayerTo8bpp(layer, false);
        else
            engine.ConvertLayerTo1bpp(layer);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetLabel(bits == 8 ? "to 8 bits" : "to 1 bit");
}
BENCHMARK(BM_Convert)->Arg(8)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// The same pixels as one flat block, for the peers.
std::vector<uint32_t>& Flat()
{
    static std::vector<uint32_t> flat;
    if (flat.empty()) {
        flat.resize(size_t(kPixels));
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                flat[size_t(y) * kSize + x] = Colour(x, y).Word();
    }
    return flat;
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint32_t>& src = Flat();
    std::vector<uint32_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

#if KV_HAVE_OPENCV
void BM_OpenCVRotate(benchmark::State& state)
{
    cv::Mat src(kSize, kSize, CV_8UC4, Flat().data());
    cv::Mat dst;
    for (auto _ : state) {
        cv::rotate(src, dst, cv::ROTATE_90_CLOCKWISE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_OpenCVRotate)->Unit(benchmark::kMillisecond);

void BM_OpenCVGrey(benchmark::State& state)
{
    cv::Mat src(kSize, kSize, CV_8UC4, Flat().data());
    cv::Mat dst;
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_OpenCVGrey)->Unit(benchmark::kMillisecond);
#endif

} // namespace
