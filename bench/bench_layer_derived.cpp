// What a layer derives from its pixels: the halftone screen of a 4000 x 4000 grey layer (plain and
// anti-aliased, on 1 and 8 workers) beside a plain single-threaded threshold-map loop as the floor, and the
// refresh latency of the screen and of the watercolour edge after a 256 x 256 brush fragment, the edge
// beside OpenCV's Sobel plus GaussianBlur on the same rectangle. Screening items are pixels.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/core.h"
#include "engine/layer/layer.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 4000;
constexpr int kFragment = 256;
constexpr int kFragX = 1700;
constexpr int kFragY = 1300;

class BenchCore : public CDovidCore
{
public:
    BenchCore() : CDovidCore(nullptr, nullptr, nullptr, nullptr)
    {
        Resize(kSize, kSize);
        SetDpi(600);
    }
};

BenchCore& Core()
{
    static BenchCore core;
    return core;
}

// Soft waves over the whole plane, 0 ... 255: every tile is mixed, the screen's worst case.
uint8_t Density(int x, int y)
{
    const double v =
        0.5 + 0.3 * std::sin(x * 0.011 + std::sin(y * 0.006) * 3) + 0.2 * std::cos(y * 0.009 - x * 0.004);
    return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

const std::vector<uint8_t>& Plane()
{
    static std::vector<uint8_t> p;
    if (p.empty()) {
        p.resize(size_t(kSize) * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                p[size_t(y) * kSize + x] = Density(x, y);
    }
    return p;
}

// A grey layer of the plane with a dot screen at 60 lines.
std::unique_ptr<CDovidLayer> GreyLayer(bool aa)
{
    auto layer = std::make_unique<CDovidLayer>();
    layer->Initialize(kLayer8Bpp, kSize, kSize, &Core());
    const std::vector<uint8_t>& p = Plane();
    CImageTile8& d = layer->Img8();
    for (int r = 0; r < d.rows; ++r)
        for (int c = 0; c < d.cols; ++c) {
            CImage8* t = d.AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const int px = std::min(c * 128 + x, kSize - 1), py = std::min(r * 128 + y, kSize - 1);
                    t->PixelSet(x, y, p[size_t(py) * kSize + px]);
                }
        }
    layer->SetHalftone(1, 60, true);
    layer->Prop().HalftoneAA = aa;
    return layer;
}

// Arguments: 0 plain / 1 anti-aliased, workers.
void BM_Screen(benchmark::State& state)
{
    const bool aa = state.range(0) != 0;
    const int saved = NMaxThread();
    NSetMaxThread(int(state.range(1)));
    const auto layer = GreyLayer(aa);
    for (auto _ : state) {
        if (aa)
            CDovidLayer::UpdateHalftoneAA(layer->Halftone(), layer->Img16(), layer->Img8(), 0, 0, kSize,
                                          kSize, 0, 0);
        else
            CDovidLayer::UpdateHalftone(layer->Halftone(), layer->Img1(), layer->Img8(), 0, 0, kSize, kSize,
                                        0, 0);
        benchmark::DoNotOptimize(layer->Img1().tiles);
    }
    NSetMaxThread(saved);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}
BENCHMARK(BM_Screen)->ArgsProduct({{0, 1}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one thread, a flat density plane against a 16 x 16 threshold map, bits packed as the screen.
void BM_ScreenFloor(benchmark::State& state)
{
    const std::vector<uint8_t>& p = Plane();
    uint8_t map[16][16];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            map[y][x] = uint8_t((y * 16 + x) * 37 % 256);
    const int rowBytes = (kSize + 7) / 8;
    std::vector<uint8_t> out(size_t(rowBytes) * kSize);
    for (auto _ : state) {
        for (int y = 0; y < kSize; ++y) {
            const uint8_t* d = p.data() + size_t(y) * kSize;
            const uint8_t* t = map[y & 15];
            uint8_t* o = out.data() + size_t(y) * rowBytes;
            for (int b = 0; b < rowBytes; ++b) {
                uint8_t byte = 0;
                for (int k = 0; k < 8 && b * 8 + k < kSize; ++k) {
                    const int x = b * 8 + k;
                    byte = uint8_t(byte | ((d[x] > t[x & 15]) << k));
                }
                o[b] = byte;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSize * kSize);
}
BENCHMARK(BM_ScreenFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The screen's refresh after a brush fragment: its tiles and the ten pyramid levels over it.
void BM_FragmentScreen(benchmark::State& state)
{
    const bool aa = state.range(0) != 0;
    const auto layer = GreyLayer(aa);
    layer->UpdateHalftone();
    for (auto _ : state)
        layer->UpdateHalftone(kFragX, kFragY, kFragment, kFragment);
}
BENCHMARK(BM_FragmentScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Opaque discs of colour over a transparent 4000 x 4000 layer, so that alpha edges cross the fragment.
std::unique_ptr<CDovidLayer> ColourLayer(int width)
{
    auto layer = std::make_unique<CDovidLayer>();
    layer->Initialize(kLayer32Bpp, kSize, kSize, &Core());
    CImageTile32& img = layer->Img32();
    const int cx = kFragX + kFragment / 2, cy = kFragY + kFragment / 2;
    for (int y = cy - 400; y < cy + 400; ++y)
        for (int x = cx - 400; x < cx + 400; ++x) {
            const double d = std::hypot(x - cx + 0.5, y - cy + 0.5);
            const double ring = std::fmod(d, 60.0);
            if (ring < 35) img.PixelSet(x, y, TBpp32(uint8_t(x), 90, uint8_t(y), 255));
        }
    layer->Effect().SetType(1);
    layer->Effect().SetWcPixel(width);
    layer->UpdateEffect(nullptr);
    return layer;
}

// Argument: edge width.
void BM_FragmentEdge(benchmark::State& state)
{
    const auto layer = ColourLayer(int(state.range(0)));
    const NRECT r(kFragX, kFragY, kFragment, kFragment);
    for (auto _ : state)
        layer->UpdateEffect(&r);
}
BENCHMARK(BM_FragmentEdge)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if KV_HAVE_OPENCV
// The same rectangle grown by the edge's reach: Sobel of the alpha along both axes, the gradient
// magnitude, then a Gaussian blur as wide as the edge.
void BM_FragmentEdgeOpenCV(benchmark::State& state)
{
    const int width = int(state.range(0));
    const auto layer = ColourLayer(width);
    const int m = width + 2;
    const int w = kFragment + 2 * m;
    cv::Mat alpha(w, w, CV_8UC1);
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < w; ++x)
            alpha.at<uint8_t>(y, x) = layer->Img32().PixelGet(kFragX - m + x, kFragY - m + y).a;
    cv::Mat gx, gy, ax, ay, mag, blurred;
    const int k = 2 * width + 1;
    for (auto _ : state) {
        cv::Sobel(alpha, gx, CV_16S, 1, 0);
        cv::Sobel(alpha, gy, CV_16S, 0, 1);
        cv::convertScaleAbs(gx, ax);
        cv::convertScaleAbs(gy, ay);
        cv::addWeighted(ax, 0.5, ay, 0.5, 0, mag);
        cv::GaussianBlur(mag, blurred, cv::Size(k, k), 0);
        benchmark::DoNotOptimize(blurred.data);
    }
}
BENCHMARK(BM_FragmentEdgeOpenCV)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

} // namespace
