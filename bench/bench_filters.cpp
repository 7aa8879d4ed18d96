// The blur family on 4096 x 4096 layers: the exact Gaussian (sigma 2 and 8), the box passes (sigma 20 and
// 50), the unsharp mask and the masked merge, on 32- and 64-bit layers, opaque, with alpha and as a sparse
// drawing (5 % of the tiles), on 1 and 8 workers; beside OpenCV's GaussianBlur, three box blurs per axis,
// GaussianBlur plus addWeighted and memcpy of the layer on the same pixels (the peers do not weight by
// alpha, so compare them on the opaque rows).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/filter/box_blur.h"
#include "engine/filter/unsharp_mask.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 4096;

enum TContent { kOpaque, kAlpha, kSparse };

uint8_t Noise(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
}

// Smooth gradients with noise; kAlpha gives every pixel a varying alpha; kSparse leaves 95 % of the
// tiles absent and transparent.
TBpp32 Pixel32(int x, int y, TContent c, uint32_t& s)
{
    const uint8_t n = Noise(s);
    const uint8_t a = c == kAlpha ? uint8_t((x ^ y) & 255) : 255;
    return TBpp32(uint8_t(x + n / 8), uint8_t(y + n / 8), uint8_t((x + y) / 2), a);
}

template <class T> std::unique_ptr<CImageTile<T>> MakeLayer(TContent c)
{
    auto img = std::make_unique<CImageTile<T>>(kSize, kSize);
    uint32_t s = 12345;
    const int tiles = kSize / 128;
    for (int r = 0; r < tiles; ++r)
        for (int col = 0; col < tiles; ++col) {
            if (c == kSparse && (r * 31 + col * 17) % 20 != 0) continue;
            T* tile = img->AllocTile(col, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const TBpp32 p = Pixel32(col * 128 + x, r * 128 + y, c == kSparse ? kOpaque : c, s);
                    if constexpr (CImageTile<T>::kDepth == 32)
                        tile->PixelSetNC(x, y, p);
                    else
                        tile->PixelSetNC(x, y,
                                         TBpp64(uint16_t(p.b * 257), uint16_t(p.g * 257), uint16_t(p.r * 257),
                                                uint16_t(p.a * 257)));
                }
        }
    return img;
}

template <class T> const CImageTile<T>& Layer(TContent c)
{
    static std::unique_ptr<CImageTile<T>> layers[3];
    if (!layers[c]) layers[c] = MakeLayer<T>(c);
    return *layers[c];
}

void SetWorkers(int n)
{
    NSetMultiThread(n > 1);
    NSetMaxThread(n);
}

const char* kContentName[] = {"opaque", "alpha", "sparse"};

// args: sigma x 10, content, workers; kind 0 Gaussian/box through GaussBlurBox, 1 unsharp (amount 100).
template <class T, int kKind> void BM_Filter(benchmark::State& state)
{
    const double sigma = state.range(0) / 10.0;
    const auto content = TContent(state.range(1));
    SetWorkers(int(state.range(2)));
    const CImageTile<T>& src = Layer<T>(content);
    for (auto _ : state) {
        state.PauseTiming();
        CImageTile<T> img(src);
        CFilterInfo info;
        info.Set(&img, nullptr);
        state.ResumeTiming();
        if (kKind == 0)
            GaussBlurBox(&info, &img, sigma);
        else
            FilterUnsharpMask(&info, &img, sigma, 100);
        benchmark::DoNotOptimize(img.tiles);
    }
    state.SetLabel(kContentName[content]);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSize) * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    SetWorkers(NProcessorNum());
}

void FilterArgs(benchmark::internal::Benchmark* b, std::initializer_list<int> sigmas10, bool allContent)
{
    for (int s : sigmas10)
        for (int c : {kOpaque, kAlpha, kSparse}) {
            if (!allContent && c != kOpaque) continue;
            for (int w : {1, 8})
                b->Args({s, c, w});
        }
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK_TEMPLATE(BM_Filter, CImage32, 0)->Name("Gauss32")->Apply([](auto* b) {
    FilterArgs(b, {20, 80}, true);
});
BENCHMARK_TEMPLATE(BM_Filter, CImage64, 0)->Name("Gauss64")->Apply([](auto* b) {
    FilterArgs(b, {20, 80}, true);
});
BENCHMARK_TEMPLATE(BM_Filter, CImage32, 0)->Name("Box32")->Apply([](auto* b) {
    FilterArgs(b, {200, 500}, true);
});
BENCHMARK_TEMPLATE(BM_Filter, CImage64, 0)->Name("Box64")->Apply([](auto* b) {
    FilterArgs(b, {200, 500}, true);
});
BENCHMARK_TEMPLATE(BM_Filter, CImage32, 1)->Name("Unsharp32")->Apply([](auto* b) {
    FilterArgs(b, {50}, false);
});

// FilterMerge of a filtered 32-bit layer into another under a soft mask (every mask value 1 to 254).
void BM_Merge(benchmark::State& state)
{
    const CImageTile32& f = Layer<CImage32>(kOpaque);
    CImageTile32 t(Layer<CImage32>(kAlpha));
    CImageTile8 mask(kSize, kSize);
    for (int r = 0; r < kSize / 128; ++r)
        for (int c = 0; c < kSize / 128; ++c) {
            CImage8* tile = mask.AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    tile->PixelSetNC(x, y, uint8_t(1 + (x + y + c) % 254));
        }
    CFilterInfo info;
    info.Set(&t, 0, 0, &mask, nullptr);
    for (auto _ : state) {
        FilterMerge(&info, &t, &f);
        benchmark::DoNotOptimize(t.tiles);
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(kSize) * kSize * 4 * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Merge)->Name("FilterMerge32/soft")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(size_t(kSize) * kSize * 4, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["MB/s"] =
        benchmark::Counter(double(a.size()) * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy)->Name("peer/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_OPENCV
template <int kType> cv::Mat CvLayer()
{
    cv::Mat m(kSize, kSize, kType);
    uint32_t s = 12345;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const TBpp32 p = Pixel32(x, y, kOpaque, s);
            if constexpr (kType == CV_8UC4)
                m.at<cv::Vec4b>(y, x) = cv::Vec4b(p.b, p.g, p.r, p.a);
            else
                m.at<cv::Vec4w>(y, x) = cv::Vec4w(uint16_t(p.b * 257), uint16_t(p.g * 257),
                                                  uint16_t(p.r * 257), uint16_t(p.a * 257));
        }
    return m;
}

// args: sigma x 10, threads; kind 0 GaussianBlur, 1 three box blurs per axis of radius trunc(sigma),
// 2 GaussianBlur plus addWeighted.
template <int kType, int kKind> void BM_Cv(benchmark::State& state)
{
    static const cv::Mat src = CvLayer<kType>();
    const double sigma = state.range(0) / 10.0;
    cv::setNumThreads(int(state.range(1)));
    cv::Mat a, b;
    const int r = int(sigma);
    // OpenCV sizes its own kernel at 3 sigma for 8 bits but 4 sigma for 16 bits; ours reaches trunc(3 sigma)
    // on every depth, so the peer gets exactly our taps.
    const int reach = int(3.0 * sigma);
    const cv::Size taps(2 * reach + 1, 2 * reach + 1);
    for (auto _ : state) {
        if (kKind == 0) {
            cv::GaussianBlur(src, a, taps, sigma, sigma, cv::BORDER_REPLICATE);
        } else if (kKind == 1) {
            cv::blur(src, a, cv::Size(2 * r + 1, 1));
            cv::blur(a, b, cv::Size(2 * r + 1, 1));
            cv::blur(b, a, cv::Size(2 * r + 1, 1));
            cv::blur(a, b, cv::Size(1, 2 * r + 1));
            cv::blur(b, a, cv::Size(1, 2 * r + 1));
            cv::blur(a, b, cv::Size(1, 2 * r + 1));
        } else {
            cv::GaussianBlur(src, a, taps, sigma, sigma, cv::BORDER_REPLICATE);
            cv::addWeighted(src, 2.0, a, -1.0, 0, b);
        }
        benchmark::DoNotOptimize(a.data);
        benchmark::DoNotOptimize(b.data);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSize) * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

void CvArgs(benchmark::internal::Benchmark* b, std::initializer_list<int> sigmas10)
{
    for (int s : sigmas10)
        for (int w : {1, 8})
            b->Args({s, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

BENCHMARK_TEMPLATE(BM_Cv, CV_8UC4, 0)->Name("peer/cvGauss8UC4")->Apply([](auto* b) { CvArgs(b, {20, 80}); });
BENCHMARK_TEMPLATE(BM_Cv, CV_16UC4, 0)->Name("peer/cvGauss16UC4")->Apply([](auto* b) {
    CvArgs(b, {20, 80});
});
BENCHMARK_TEMPLATE(BM_Cv, CV_8UC4, 1)->Name("peer/cvBox3x8UC4")->Apply([](auto* b) {
    CvArgs(b, {200, 500});
});
BENCHMARK_TEMPLATE(BM_Cv, CV_16UC4, 1)->Name("peer/cvBox3x16UC4")->Apply([](auto* b) {
    CvArgs(b, {200, 500});
});
BENCHMARK_TEMPLATE(BM_Cv, CV_8UC4, 2)->Name("peer/cvUnsharp8UC4")->Apply([](auto* b) { CvArgs(b, {50}); });
#endif

} // namespace
