// The point-wise filters on 4096 x 4096 layers, in GB/s of layer pixels: levels and tone curve on 32- and
// 64-bit layers (opaque, and sparse with 5 % of the tiles present), grey by luma and line extraction;
// beside OpenCV's LUT on the same BGRA pixels, cvtColor BGRA to GRAY and memcpy of the layer as the
// ceiling (OpenCV on one thread, like the filters). Then the texture fill (scale 1.7, 30 degrees, smooth,
// repeat) of a 2048 x 2048 layer in Mpx/s on 1 and 8 workers, beside pixman's bilinear, repeating,
// transformed OVER composite on one thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/filter/grey_filter.h"
#include "engine/filter/table_filter.h"
#include "engine/filter/texture_fill.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace vesk;

namespace {

// Benchmarks draw their input from deterministic generators, so every run of the program starts
// from the same pixels. Tile layers are built on first use and kept in a static cache that several
// benchmarks share and hand straight to the filters. Peer benchmarks build flat buffers from the
// same pixel and texture generators and take their settings from the same helpers as the filters.
// Worker and thread limits are process-wide, so the benchmarks that change them read the old
// values first and put them back after the timing loop.
constexpr int kSide = 4096;
constexpr int kFillSide = 2048;

// Linear congruential step modulo 2^32 through unsigned wraparound. The low bits of such a
// generator repeat quickly, so the shift drops eight of them and leaves a 24-bit result.
uint32_t Rand(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

TBpp32 Paper(int x, int y, uint32_t& s)
{
    // The cast keeps 8 of the random bits, so n / 8 adds noise of 0 to 31. The sums wrap at 256: x
    // = 250 with n = 80 gives 260, stored as 4.
    const uint8_t n = uint8_t(Rand(s));
    return TBpp32(uint8_t(x + n / 8), uint8_t(y + n / 8), uint8_t((x + y) / 2), 255);
}

// Opaque, or sparse: 95 % of the tiles absent and transparent.
template <class T> std::unique_ptr<CImageTile<T>> MakeLayer(bool sparse)
{
    auto img = std::make_unique<CImageTile<T>>(kSide, kSide);
    uint32_t s = 777;
    const int tiles = kSide / 128;
    for (int r = 0; r < tiles; ++r)
        for (int c = 0; c < tiles; ++c) {
            // 17 and 20 share no factor, so a row keeps the columns of a single residue modulo 20:
            // row 0 keeps columns 0 and 20, row 1 only column 17. That makes 51 of the 1024 tiles.
            // Skipped tiles are never allocated and draw no random numbers.
            if (sparse && (r * 31 + c * 17) % 20 != 0) continue;
            T* tile = img->AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const TBpp32 p = Paper(c * 128 + x, r * 128 + y, s);
                    if constexpr (CImageTile<T>::kDepth == 32)
                        tile->PixelSetNC(x, y, p);
                    else
                        tile->PixelSetNC(x, y, Bpp64(p));
                }
        }
    return img;
}

// Each pixel type has its own pair of layers, indexed by the flag (0 opaque, 1 sparse) and kept
// until the program exits. The reference is mutable, so whatever a filter writes into the layer is
// what the next caller gets.
template <class T> CImageTile<T>& Layer(bool sparse)
{
    static std::unique_ptr<CImageTile<T>> layers[2];
    if (!layers[sparse]) layers[sparse] = MakeLayer<T>(sparse);
    return *layers[sparse];
}

// Counts the full canvas whether or not its tiles exist, so a sparse layer's rate is per canvas
// byte, not per byte touched.
template <class T> int64_t LayerBytes()
{
    return int64_t(kSide) * kSide * int64_t(sizeof(typename CImageTile<T>::P));
}

CLevelTableInfo Levels()
{
    CLevelTableInfo l;
    l.inputBlack = 0.05;
    l.inputWhite = 0.95;
    l.gamma = 1.2;
    return l;
}

template <class T> void BM_Levels(benchmark::State& state)
{
    CImageTile<T>& img = Layer<T>(state.range(0) != 0);
    CFilterInfo info;
    info.Set(&img, nullptr);
    const CLevelTableInfo l = Levels();
    for (auto _ : state)
        FilterLevel(&info, &img, &l, &l, &l);
    state.SetBytesProcessed(state.iterations() * LayerBytes<T>());
}

template <class T> void BM_Curve(benchmark::State& state)
{
    CImageTile<T>& img = Layer<T>(state.range(0) != 0);
    CFilterInfo info;
    info.Set(&img, nullptr);
    // One entry per possible channel value, so the table length follows the layer depth.
    constexpr int kN = CImageTile<T>::kDepth == 32 ? 256 : 65536;
    std::vector<double> curve(kN);
    // A square-root curve that brightens the midtones and keeps both ends: with 256 entries 0
    // stays 0, 64 maps to about 127.75 and 255 stays 255.
    for (int i = 0; i < kN; ++i)
        curve[i] = (kN - 1) * std::sqrt(double(i) / (kN - 1));
    for (auto _ : state)
        FilterCurve(&info, &img, curve.data(), curve.data(), curve.data());
    state.SetBytesProcessed(state.iterations() * LayerBytes<T>());
}

template <class T> void BM_GreyLuma(benchmark::State& state)
{
    CImageTile<T>& img = Layer<T>(false);
    CFilterInfo info;
    info.Set(&img, nullptr);
    for (auto _ : state)
        FilterMonoY(&info, &img);
    state.SetBytesProcessed(state.iterations() * LayerBytes<T>());
}

// Line extraction turns paper transparent, so each pass starts from a fresh copy (not timed).
template <class T> void BM_ExtractLines(benchmark::State& state)
{
    const CImageTile<T>& src = Layer<T>(false);
    // Starts without contents and is filled by Copy, which is why the filter info is set inside
    // the loop, after the copy.
    CImageTile<T> img;
    const CLevelTableInfo l = Levels();
    for (auto _ : state) {
        state.PauseTiming();
        img.Copy(src);
        state.ResumeTiming();
        CFilterInfo info;
        info.Set(&img, nullptr);
        FilterExtractingLines(&info, &l, &img);
    }
    state.SetBytesProcessed(state.iterations() * LayerBytes<T>());
}

template <int kBytesPerPixel> void BM_MemcpyLayer(benchmark::State& state)
{
    const size_t n = size_t(kSide) * kSide * kBytesPerPixel;
    // Filling both vectors writes to all their pages before timing starts, so the loop doesn't pay
    // for first-touch page faults.
    std::vector<uint8_t> a(n, 1), b(n, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), n);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(n));
}

#if KV_HAVE_OPENCV
cv::Mat OpenCvLayer()
{
    cv::Mat m(kSide, kSide, CV_8UC4);
    uint32_t s = 777;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const TBpp32 p = Paper(x, y, s);
            // Channels are stored in b, g, r, a order, as COLOR_BGRA2GRAY reads them.
            m.at<cv::Vec4b>(y, x) = cv::Vec4b(p.b, p.g, p.r, p.a);
        }
    return m;
}

void BM_OpenCvLut(benchmark::State& state)
{
    cv::Mat src = OpenCvLayer(), dst;
    cv::Mat lut(1, 256, CV_8UC4);
    uint8_t t[256];
    const CLevelTableInfo l = Levels();
    CColorTable::MakeLevel(t, &l);
    // The lookup uses a separate table column per channel. The alpha column maps i to i, so alpha
    // passes through while the three colours take the level table.
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(t[i], t[i], t[i], uint8_t(i));
    // One thread, as the table filters run on the calling thread.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::LUT(src, lut, dst);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(threads);
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}

void BM_OpenCvGrey(benchmark::State& state)
{
    cv::Mat src = OpenCvLayer(), dst;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::cvtColor(src, dst, cv::COLOR_BGRA2GRAY);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(threads);
    // Counts the four source bytes per pixel, though the output has one, to match how the layer
    // benchmarks count.
    state.SetBytesProcessed(state.iterations() * int64_t(kSide) * kSide * 4);
}
#endif

CImageTile32 FillTexture()
{
    CImageTile32 t;
    t.Resize(256, 256);
    uint32_t s = 4242;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            t.PixelSet(x, y, TBpp32::FromWord(Rand(s) | 0xFF000000u));
    return t;
}

CFilterTextureInfo FillSettings()
{
    CFilterTextureInfo fi;
    fi.scale = 1.7;
    fi.angle = M_PI / 6;
    fi.smooth = true;
    fi.repeat = true;
    return fi;
}

void BM_TextureFill(benchmark::State& state)
{
    const int workers = int(state.range(0));
    const bool multi = NMultiThread();
    const int limit = NMaxThread();
    // Both settings are global. One worker also switches multithreading off.
    NSetMultiThread(workers > 1);
    NSetMaxThread(workers);
    static const CImageTile32 tex = FillTexture();
    CImageTile32 dst(kFillSide, kFillSide);
    const CFilterTextureInfo fi = FillSettings();
    CDither dither;
    for (auto _ : state)
        FilterTexture32(nullptr, &dst, nullptr, nullptr, NRECT(0, 0, kFillSide, kFillSide), nullptr, &tex,
                        256, 256, &fi, dither);
    NSetMultiThread(multi);
    NSetMaxThread(limit);
    // One pass is 2048 x 2048 / 1e6 = 4.19 Mpx, so a pass of 10 ms reports about 419 Mpx/s.
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kFillSide * kFillSide / 1e6,
                                                 benchmark::Counter::kIsRate);
}

#if KV_HAVE_PIXMAN
void BM_PixmanTextureFill(benchmark::State& state)
{
    const CImageTile32 tex = FillTexture();
    std::vector<uint32_t> sp(256 * 256), dp(size_t(kFillSide) * kFillSide, 0);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            sp[size_t(y) * 256 + x] = tex.PixelGet(x, y).Word();
    // Pixman uses the caller's memory here without taking ownership, so both vectors must outlive
    // the images. The last argument is the row stride in bytes.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, sp.data(), 256 * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kFillSide, kFillSide, dp.data(), kFillSide * 4);
    // Destination to texture: rotate by the angle and divide by the scale, as the fill's steps do.
    const CFilterTextureInfo fi = FillSettings();
    // c is about 0.509 and s about 0.294: one pixel to the right in the destination moves the
    // sample by +0.509 in x and -0.294 in y, a step of 1 / 1.7 texel.
    const double c = std::cos(fi.angle) / fi.scale, s = std::sin(fi.angle) / fi.scale;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(s);
    t.matrix[1][0] = pixman_double_to_fixed(-s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    pixman_image_set_transform(src, &t);
    // Samples run far outside the 256 x 256 texture, to about x = 1645 and y = -602; without the
    // repeat they would read as transparent.
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kFillSide, kFillSide);
        benchmark::DoNotOptimize(dp.data());
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.counters["Mpx/s"] = benchmark::Counter(double(state.iterations()) * kFillSide * kFillSide / 1e6,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixmanTextureFill)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_TEMPLATE(BM_Levels, CImage32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Levels, CImage64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Curve, CImage32)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Curve, CImage64)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GreyLuma, CImage32)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GreyLuma, CImage64)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ExtractLines, CImage32)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ExtractLines, CImage64)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MemcpyLayer, 4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_MemcpyLayer, 8)->Unit(benchmark::kMillisecond);
#if KV_HAVE_OPENCV
BENCHMARK(BM_OpenCvLut)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvGrey)->Unit(benchmark::kMillisecond);
#endif
// Wall time is needed because the default CPU time covers the calling thread and would leave out
// work done on other workers.
BENCHMARK(BM_TextureFill)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
