// The per-pixel effects on 4096 x 4096 layers in Mpx/s, on 32- and 64-bit layers, dense and as a sparse
// drawing (5 % of the tiles present), on 1 and 8 workers: HSV, HLS2 and HCL, gradient map, channel
// operation, mosaic (cell 16) and swirl (calling thread). Beside them OpenCV at the same thread count on
// the dense pixels: cvtColor BGR to HSV_FULL and back, the HLS round trip, cvtColor to grey plus LUT,
// mixChannels, resize INTER_AREA down by 16 and INTER_NEAREST up, remap INTER_LINEAR with its map built
// in the loop; memcpy of the layer (peer/memcpy) is the ceiling of the channel operation. Motion blur at
// 10, 100 and 300 pixels over a 1024 x 1024 part, beside filter2D with a line kernel of the same taps;
// lens blur in rows per 100 ms call at radius 10 and 40, exponent 2 and 3, beside filter2D with a disc
// kernel on the squared float layer; the 222 anti-aliased triangles of the concentrated lines beside
// cairo_fill of the same triangles; the Perlin and value-noise cloud fills in Mpx/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/effect/color_filter.h"
#include "engine/effect/hue_filter.h"
#include "engine/effect/lens_blur.h"
#include "engine/effect/line_effect.h"
#include "engine/effect/mosaic_noise.h"
#include "engine/effect/motion_blur.h"
#include "engine/effect/noise_fill.h"
#include "engine/effect/swirl.h"
#include "vesk/core/numbers.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_CAIRO
#include <cairo.h>
#endif
#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSize = 4096;

uint8_t Noise(uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return uint8_t(s >> 24);
}

TBpp32 Pixel(int x, int y, uint32_t& s)
{
    const uint8_t n = Noise(s);
    return TBpp32(uint8_t(x + n / 8), uint8_t(y + n / 8), uint8_t((x + y) / 2 + n), 255);
}

// Dense, or sparse with one tile in twenty present.
template <class T> const CImageTile<T>& Layer(bool sparse)
{
    static std::unique_ptr<CImageTile<T>> layers[2];
    auto& l = layers[sparse];
    if (l) return *l;
    l = std::make_unique<CImageTile<T>>(kSize, kSize);
    uint32_t s = 777;
    for (int r = 0; r < kSize / 128; ++r)
        for (int c = 0; c < kSize / 128; ++c) {
            if (sparse && (r * 31 + c * 17) % 20 != 0) continue;
            T* tile = l->AllocTile(c, r);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const TBpp32 p = Pixel(c * 128 + x, r * 128 + y, s);
                    if constexpr (CImageTile<T>::kDepth == 32)
                        tile->PixelSetNC(x, y, p);
                    else
                        tile->PixelSetNC(
                            x, y,
                            TBpp64(uint16_t(p.b * 257), uint16_t(p.g * 257), uint16_t(p.r * 257), 65535));
                }
        }
    return *l;
}

void SetWorkers(int n)
{
    NSetMultiThread(n > 1);
    NSetMaxThread(n);
}

CGradMapMaker Gradient()
{
    CGradMapMaker g;
    g.AddAnchor(TBpp32(80, 0, 20, 255), 1.0, CGradMapMaker::InterpLinear, 0.0);
    g.AddAnchor(TBpp32(0, 200, 255, 255), 1.0, CGradMapMaker::InterpSmooth, 0.6);
    g.AddAnchor(TBpp32(255, 255, 255, 255), 1.0, CGradMapMaker::InterpLinear, 1.0);
    return g;
}

enum TEffect { kHSV, kHLS2, kHCL, kGradmap, kChannelOp, kMosaic, kSwirl };
const char* kEffectName[] = {"HSV", "HLS2", "HCL", "gradmap", "channelop", "mosaic16", "swirl"};

// args: sparse, workers.
template <class T, TEffect kEffect> void BM_Effect(benchmark::State& state)
{
    const bool sparse = state.range(0) != 0;
    SetWorkers(int(state.range(1)));
    const CImageTile<T>& src = Layer<T>(sparse);
    const CGradMapMaker gradient = Gradient();
    for (auto _ : state) {
        state.PauseTiming();
        CImageTile<T> img(src);
        CFilterInfo info;
        info.Set(&img, nullptr);
        state.ResumeTiming();
        if constexpr (kEffect == kHSV)
            FilterHSV(&info, &img, 40.0, 1.3, 0.9);
        else if constexpr (kEffect == kHLS2)
            FilterHLS2(&info, &img, 40.0, 1.2, 1.3);
        else if constexpr (kEffect == kHCL)
            FilterHCL(&info, &img, 40.0f, 0.2f, -0.1f);
        else if constexpr (kEffect == kGradmap)
            FilterGradmap(&info, &img, &gradient, TBpp32(0, 0, 0, 255), TBpp32(255, 255, 255, 255));
        else if constexpr (kEffect == kChannelOp)
            FilterChannelOp(&info, &img, 0, 3, 2, 1);
        else if constexpr (kEffect == kMosaic)
            FilterMosaic(&info, &src, &img, 16, 16, 0);
        else if constexpr (kEffect == kSwirl)
            FilterSwirl(&info, &src, &img, 2.0);
        benchmark::DoNotOptimize(img.tiles);
    }
    state.SetLabel(sparse ? "sparse" : "dense");
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSize) * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    SetWorkers(NProcessorNum());
}

void EffectArgs(benchmark::internal::Benchmark* b, bool parallel)
{
    for (int sparse : {0, 1})
        for (int w : {1, 8})
            if (parallel || w == 1) b->Args({sparse, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
}

#define KV_EFFECT(T, depth, effect, parallel)                                                                \
    BENCHMARK_TEMPLATE(BM_Effect, T, effect)                                                                 \
        ->Name(std::string("effect/") + kEffectName[effect] + #depth)                                        \
        ->Apply([](auto* b) { EffectArgs(b, parallel); });
KV_EFFECT(CImage32, 32, kHSV, true)
KV_EFFECT(CImage64, 64, kHSV, true)
KV_EFFECT(CImage32, 32, kHLS2, true)
KV_EFFECT(CImage64, 64, kHLS2, true)
KV_EFFECT(CImage32, 32, kHCL, true)
KV_EFFECT(CImage64, 64, kHCL, true)
KV_EFFECT(CImage32, 32, kGradmap, true)
KV_EFFECT(CImage64, 64, kGradmap, true)
KV_EFFECT(CImage32, 32, kChannelOp, true)
KV_EFFECT(CImage64, 64, kChannelOp, true)
KV_EFFECT(CImage32, 32, kMosaic, false)
KV_EFFECT(CImage64, 64, kMosaic, false)
KV_EFFECT(CImage32, 32, kSwirl, false)
#undef KV_EFFECT

// Motion blur over a 1024 x 1024 part of the layer (the longer reaches cost 4 samples per pixel of
// distance), at 10, 100 and 300 pixels, 30 degrees. args: distance, sparse, workers.
constexpr int kBlurSize = 1024;
template <class T> void BM_Motion(benchmark::State& state)
{
    const double distance = double(state.range(0));
    const bool sparse = state.range(1) != 0;
    SetWorkers(int(state.range(2)));
    const CImageTile<T>& src = Layer<T>(sparse);
    for (auto _ : state) {
        state.PauseTiming();
        CImageTile<T> img(src);
        CFilterInfo info;
        info.rect.Set(0, 0, kBlurSize, kBlurSize);
        state.ResumeTiming();
        MotionBlur(&info, src, img, distance, 0.5236);
        benchmark::DoNotOptimize(img.tiles);
    }
    state.SetLabel(sparse ? "sparse" : "dense");
    state.counters["Mpx/s"] = benchmark::Counter(double(kBlurSize) * kBlurSize * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
    SetWorkers(NProcessorNum());
}
void MotionArgs(benchmark::internal::Benchmark* b)
{
    for (int d : {10, 100, 300})
        for (int sparse : {0, 1})
            for (int w : {1, 8})
                b->Args({d, sparse, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK_TEMPLATE(BM_Motion, CImage32)->Name("effect/motion32")->Apply(MotionArgs);
BENCHMARK_TEMPLATE(BM_Motion, CImage64)->Name("effect/motion64")->Apply(MotionArgs);

// Lens blur: rows of a 4096-wide layer per 100 ms call. args: radius, exponent x 10, workers.
template <class T> void BM_Lens(benchmark::State& state)
{
    const int r = int(state.range(0));
    const double p = state.range(1) / 10.0;
    const int workers = int(state.range(2));
    SetWorkers(workers);
    const CImageTile<T>& src = Layer<T>(false);
    CFilterInfo info;
    info.Set(&src, nullptr);
    double rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CLensBlur blur;
        blur.Init(&info, src, r, p);
        state.ResumeTiming();
        workers > 1 ? blur.ProcessMT(100) : blur.Process(100);
        rows += blur.currentRow;
    }
    state.counters["rows/100ms"] = rows / double(state.iterations());
    SetWorkers(NProcessorNum());
}
void LensArgs(benchmark::internal::Benchmark* b)
{
    for (int r : {10, 40})
        for (int p : {20, 30})
            for (int w : {1, 8})
                b->Args({r, p, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
BENCHMARK_TEMPLATE(BM_Lens, CImage32)->Name("effect/lens32")->Apply(LensArgs);
BENCHMARK_TEMPLATE(BM_Lens, CImage64)->Name("effect/lens64")->Apply(LensArgs);

// The concentrated lines of a 4096 x 4096 frame (radius 2896, 222 strokes at width 82), anti-aliased.
void BM_Radial(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CImageTile32 img(kSize, kSize);
        state.ResumeTiming();
        const NRandomGuard guard(7);
        CFilterLineRadial radial;
        radial.mWidth = 82;
        NRECT frame(0, 0, kSize, kSize);
        radial.Rasterlize(&img, &frame, 1.0, kSize / 2, kSize / 2, TBpp32(0, 0, 0, 255));
        benchmark::DoNotOptimize(img.tiles);
    }
}
BENCHMARK(BM_Radial)->Name("effect/radial32")->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_CAIRO
// The same 222 triangles (base across the outer end, apex inside) filled anti-aliased by cairo on a
// 4096 x 4096 ARGB surface.
void BM_CairoRadial(benchmark::State& state)
{
    const double c = kSize / 2.0, r = std::sqrt(2.0) * c, w = 82;
    const int n = int(2 * 3.14159265358979 * r / w * 0.5);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        const NRandomGuard guard(7);
        const double step = 2 * 3.14159265358979 / n;
        for (int i = 0; i < n; ++i) {
            const double u1 = FRand(), u2 = FRand();
            FRand();
            const double th = i * step + u1 * step * 0.2, t = 1 - 0.5 * (1 - u2 * 0.1);
            const double cs = std::cos(th), sn = std::sin(th);
            cairo_move_to(cr, c + r * cs - w * sn, c + r * sn + w * cs);
            cairo_line_to(cr, c + r * cs + w * sn, c + r * sn - w * cs);
            cairo_line_to(cr, c + t * r * cs, c + t * r * sn);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoRadial)->Name("peer/cairoRadial")->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The cloud fills over the whole layer, in Mpx/s. args: 0 Perlin, 1 value noise.
void BM_Cloud(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CImageTile32 img(kSize, kSize);
        CFilterInfo info;
        info.Set(&img, nullptr);
        state.ResumeTiming();
        if (state.range(0) == 0) {
            CPerlinNoiseInfo s;
            PerlinNoise32(&info, &img, TBpp32(255, 255, 255, 255), TBpp32(0, 0, 0, 255), &s);
        } else {
            CValueNoiseInfo s;
            ValueNoise32(&info, &img, TBpp32(255, 255, 255, 255), TBpp32(0, 0, 0, 255), &s);
        }
        benchmark::DoNotOptimize(img.tiles);
    }
    state.SetLabel(state.range(0) == 0 ? "perlin" : "value");
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSize) * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Cloud)
    ->Name("effect/cloud32")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

#if KV_HAVE_OPENCV
// The dense layer's pixels as BGRA, 8 bits per channel.
const cv::Mat& CvLayer()
{
    static const cv::Mat m = [] {
        cv::Mat out(kSize, kSize, CV_8UC4);
        uint32_t s = 777;
        for (int r = 0; r < kSize / 128; ++r)
            for (int c = 0; c < kSize / 128; ++c)
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x) {
                        const TBpp32 p = Pixel(c * 128 + x, r * 128 + y, s);
                        out.at<cv::Vec4b>(r * 128 + y, c * 128 + x) = cv::Vec4b(p.b, p.g, p.r, p.a);
                    }
        return out;
    }();
    return m;
}

enum TCvPeer { kCvHSV, kCvHLS, kCvGreyLut, kCvMix, kCvMosaic, kCvRemap };
const char* kCvName[] = {"cvHSVFull",     "cvHLSFull",       "cvGreyLUT",
                         "cvMixChannels", "cvAreaNearest16", "cvRemap"};

// args: threads.
template <TCvPeer kPeer> void BM_CvEffect(benchmark::State& state)
{
    const cv::Mat& src = CvLayer();
    cv::setNumThreads(int(state.range(0)));
    cv::Mat bgr, a, b, lut(1, 256, CV_8UC4), mapX, mapY;
    cv::cvtColor(src, bgr, cv::COLOR_BGRA2BGR);
    for (int i = 0; i < 256; ++i)
        lut.at<cv::Vec4b>(0, i) = cv::Vec4b(uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 255);
    for (auto _ : state) {
        if constexpr (kPeer == kCvHSV) {
            cv::cvtColor(bgr, a, cv::COLOR_BGR2HSV_FULL);
            cv::cvtColor(a, b, cv::COLOR_HSV2BGR_FULL);
        } else if constexpr (kPeer == kCvHLS) {
            cv::cvtColor(bgr, a, cv::COLOR_BGR2HLS_FULL);
            cv::cvtColor(a, b, cv::COLOR_HLS2BGR_FULL);
        } else if constexpr (kPeer == kCvGreyLut) {
            cv::cvtColor(src, a, cv::COLOR_BGRA2GRAY);
            cv::cvtColor(a, b, cv::COLOR_GRAY2BGRA);
            cv::LUT(b, lut, a);
        } else if constexpr (kPeer == kCvMix) {
            b.create(src.size(), src.type());
            const int fromTo[] = {0, 2, 1, 1, 2, 0, 3, 3};
            cv::mixChannels(&src, 1, &b, 1, fromTo, 4);
        } else if constexpr (kPeer == kCvMosaic) {
            cv::resize(src, a, cv::Size(kSize / 16, kSize / 16), 0, 0, cv::INTER_AREA);
            cv::resize(a, b, src.size(), 0, 0, cv::INTER_NEAREST);
        } else {
            // The swirl's own map, built each time as the filter computes it.
            mapX.create(src.size(), CV_32F);
            mapY.create(src.size(), CV_32F);
            const double c = kSize / 2.0, angle = 2.0;
            for (int y = 0; y < kSize; ++y) {
                float* mx = mapX.ptr<float>(y);
                float* my = mapY.ptr<float>(y);
                for (int x = 0; x < kSize; ++x) {
                    const double dx = x - c, dy = y - c, r = std::sqrt(dx * dx + dy * dy);
                    if (r >= c) {
                        mx[x] = float(x);
                        my[x] = float(y);
                        continue;
                    }
                    const double t = r / c, phi = std::atan2(dy, dx) + (1 - t) * angle;
                    mx[x] = float(r * std::cos(phi) + c);
                    my[x] = float(r * std::sin(phi) + c);
                }
            }
            cv::remap(src, b, mapX, mapY, cv::INTER_LINEAR);
        }
        benchmark::DoNotOptimize(a.data);
        benchmark::DoNotOptimize(b.data);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSize) * kSize * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}

#define KV_CV_EFFECT(peer, parallel)                                                                         \
    BENCHMARK_TEMPLATE(BM_CvEffect, peer)->Name(std::string("peer/") + kCvName[peer])->Apply([](auto* b) {   \
        b->Arg(1);                                                                                           \
        if (parallel) b->Arg(8);                                                                             \
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);                                      \
    });
KV_CV_EFFECT(kCvHSV, true)
KV_CV_EFFECT(kCvHLS, true)
KV_CV_EFFECT(kCvGreyLut, true)
KV_CV_EFFECT(kCvMix, true)
KV_CV_EFFECT(kCvMosaic, false)
KV_CV_EFFECT(kCvRemap, false)
#undef KV_CV_EFFECT

// filter2D with the motion blur's own taps as a line kernel, on a 1024 x 1024 part. args: distance,
// threads.
void BM_CvMotion(benchmark::State& state)
{
    const cv::Mat src = CvLayer()(cv::Rect(0, 0, kBlurSize, kBlurSize)).clone();
    cv::setNumThreads(int(state.range(1)));
    const int n = int(state.range(0)) * 2;
    const std::vector<int> w = MotionBlurWeights(n);
    const int64_t sx = int64_t(std::cos(0.5236) * 32768), sy = int64_t(std::sin(0.5236) * 32768);
    // The floored offsets reach one pixel further on the negative side.
    const int64_t reachX = ((int64_t(n) * sx) >> 16) + 1, reachY = ((int64_t(n) * sy) >> 16) + 1;
    cv::Mat kernel = cv::Mat::zeros(int(2 * reachY + 1), int(2 * reachX + 1), CV_32F);
    double total = 0;
    for (int k = -n; k <= n; ++k) {
        const int64_t x = (int64_t(k) * sx) >> 16, y = (int64_t(k) * sy) >> 16;
        kernel.at<float>(int(y + reachY), int(x + reachX)) += float(w[size_t(std::abs(k))]);
        total += w[size_t(std::abs(k))];
    }
    kernel /= total;
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(src, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kBlurSize) * kBlurSize * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}
// filter2D with a disc kernel on the pre-powered float layer: the same power mean as the lens blur, per
// 100 ms (rows of the layer that fit). args: radius, threads.
void BM_CvLens(benchmark::State& state)
{
    const int r = int(state.range(0));
    cv::setNumThreads(int(state.range(1)));
    cv::Mat f;
    CvLayer().convertTo(f, CV_32FC4);
    cv::multiply(f, f, f);
    cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * r + 1, 2 * r + 1));
    kernel.convertTo(kernel, CV_32F, 1.0 / cv::sum(kernel)[0]);
    cv::Mat out;
    for (auto _ : state) {
        cv::filter2D(f, out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        cv::sqrt(out, out);
        benchmark::DoNotOptimize(out.data);
    }
    state.counters["rows/100ms"] =
        benchmark::Counter(double(kSize) * 0.1 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CvLens)->Name("peer/cvFilter2DDisc")->Apply([](auto* b) {
    for (int r : {10, 40})
        for (int w : {1, 8})
            b->Args({r, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
});

BENCHMARK(BM_CvMotion)->Name("peer/cvFilter2DLine")->Apply([](auto* b) {
    for (int d : {10, 100, 300})
        for (int w : {1, 8})
            b->Args({d, w});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
});
#endif

} // namespace
