// Liquify of a 512 x 512 area of a 1024 x 1024 32-bit layer through a smooth swirl of fractional
// displacements (up to 8 pixels), bilinear and bicubic, on 1 and 8 workers; beside OpenCV's remap of the
// same pixels through the same field on 8 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layer/layer.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

// Layer and area sides and origins are whole multiples of the 128-pixel tile, because the fill
// loops divide by 128 without rounding up: the layer is 8 x 8 tiles and the area is tiles 2 to 5
// each way.
constexpr int kLayer = 1024;
constexpr int kArea = 512;
constexpr int kAreaX = 256;
constexpr int kAreaY = 256;

// Depends on the position alone, so the tiled layer and OpenCV's flat source get equal pixels
// although they are filled in different orders. Noise of 0 to 15 from the hash's top byte rides on
// a gradient that wraps at 256.
TBpp32 Pixel(int x, int y)
{
    uint32_t s = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
    s = s * 1664525u + 1013904223u;
    return TBpp32(uint8_t(x + (s >> 28)), uint8_t(y + (s >> 24 & 15)), uint8_t((x + y) / 2), 255);
}

// Displacement in pixels at canvas (x, y): a swirl about the area's centre.
void Swirl(int x, int y, double& dx, double& dy)
{
    const double cx = kAreaX + kArea / 2.0;
    const double cy = kAreaY + kArea / 2.0;
    const double rx = (x - cx) / (kArea / 2.0);
    const double ry = (y - cy) / (kArea / 2.0);
    // With rho the distance from the centre in half-areas, the shift is 8 * rho * exp(-2 * rho *
    // rho) long: zero at the centre, about 2.4 pixels at its peak (rho = 0.5) and about 1.1 at the
    // middle of an edge.
    const double f = 8.0 * std::exp(-2.0 * (rx * rx + ry * ry));
    dx = -ry * f;
    dy = rx * f;
}

struct TLiquifyCase
{
    CDovidLayer layer;
    CImageTile64 field;
    std::vector<NRECT> saved;

    TLiquifyCase() : field(kLayer, kLayer)
    {
        layer.Initialize(kLayer32Bpp, kLayer, kLayer, nullptr);
        for (int r = 0; r < kLayer / 128; ++r)
            for (int c = 0; c < kLayer / 128; ++c) {
                CImage32* t = layer.Img32().AllocTile(c, r);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSetNC(x, y, Pixel(c * 128 + x, r * 128 + y));
            }
        // The field gets tiles under the area only, 16 of them.
        for (int r = kAreaY / 128; r < (kAreaY + kArea) / 128; ++r)
            for (int c = kAreaX / 128; c < (kAreaX + kArea) / 128; ++c) {
                CImage64* t = field.AllocTile(c, r);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x) {
                        double dx, dy;
                        Swirl(c * 128 + x, r * 128 + y, dx, dy);
                        // 16.16 fixed point. The step through int32_t keeps a negative shift in 32
                        // bits, -1.5 becoming 0xFFFE8000, so that widening it to 64 bits cannot
                        // spill sign bits into the y half.
                        const uint32_t fx = uint32_t(int32_t(std::lround(dx * 65536)));
                        const uint32_t fy = uint32_t(int32_t(std::lround(dy * 65536)));
                        t->PixelSetNC(x, y, TBpp64::FromWord(uint64_t(fx) | uint64_t(fy) << 32));
                    }
            }
        // The first update saves the reach (the area grown by the largest shift); later ones only resample.
        NRECT reach(kAreaX - 128, kAreaY - 128, kArea + 256, kArea + 256);
        // One tile of margin on each side: 768 pixels square from 128, still inside the layer.
        layer.copyDirty.Add(&reach);
        layer.copyDirty.GetRectsOnce(saved);
        layer.OnUpdateLiquify(saved, &field, PGF_BILINEAR, NRECT(kAreaX, kAreaY, kArea, kArea));
    }
};

// Built on first use and shared by every row, so filling the tiles and the first update stay
// outside the timed loop.
TLiquifyCase& Case()
{
    static std::unique_ptr<TLiquifyCase> c;
    if (!c) c = std::make_unique<TLiquifyCase>();
    return *c;
}

void SetWorkers(int n)
{
    NSetMultiThread(n > 1);
    NSetMaxThread(n);
}

// args: filter, workers.
void BM_Liquify(benchmark::State& state)
{
    TLiquifyCase& c = Case();
    const auto filter = TPixelGetFilter(state.range(0));
    SetWorkers(int(state.range(1)));
    const std::vector<NRECT> none;
    for (auto _ : state) {
        c.layer.OnUpdateLiquify(none, &c.field, filter, NRECT(kAreaX, kAreaY, kArea, kArea));
        benchmark::DoNotOptimize(c.layer.Img32().tiles);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kArea) * kArea * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    // Later benchmarks get one worker per processor, not the count set before this row.
    SetWorkers(NProcessorNum());
}
BENCHMARK(BM_Liquify)
    ->Name("Liquify32")
    ->ArgNames({"filter", "workers"})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({2, 1})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if KV_HAVE_OPENCV
// args: interpolation (1 linear, 2 cubic), threads.
void BM_CvRemap(benchmark::State& state)
{
    // Kept across calls, since the library may run this function several times per row to settle
    // the iteration count.
    static cv::Mat src, map;
    if (src.empty()) {
        src.create(kLayer, kLayer, CV_8UC4);
        for (int y = 0; y < kLayer; ++y)
            for (int x = 0; x < kLayer; ++x) {
                const TBpp32 p = Pixel(x, y);
                src.at<cv::Vec4b>(y, x) = cv::Vec4b(p.b, p.g, p.r, p.a);
            }
        map.create(kArea, kArea, CV_32FC2);
        for (int y = 0; y < kArea; ++y)
            for (int x = 0; x < kArea; ++x) {
                double dx, dy;
                Swirl(kAreaX + x, kAreaY + y, dx, dy);
                // remap wants absolute source positions, not shifts: entry (0, 0) holds 256 + dx,
                // 256 + dy. The map's size also sets the 512 x 512 output.
                map.at<cv::Vec2f>(y, x) = cv::Vec2f(float(kAreaX + x + dx), float(kAreaY + y + dy));
            }
    }
    cv::setNumThreads(int(state.range(1)));
    const int interpolation = state.range(0) == 2 ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    cv::Mat dst;
    for (auto _ : state) {
        // Shifts stay under 3 pixels and the area lies 256 from the border, so the constant border
        // is never sampled.
        cv::remap(src, dst, map, cv::noArray(), interpolation, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kArea) * kArea * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CvRemap)
    ->Name("peer/cvRemap8UC4")
    ->ArgNames({"interp", "threads"})
    ->Args({1, 8})
    ->Args({2, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
