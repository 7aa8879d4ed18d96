// Closed-area fill on synthetic line art (a random mesh of thick strokes with small gaps inside an
// elliptical region), whole and by phase, beside OpenCV's distance transform, flood fill and
// Zhang-Suen thinning on the same images.
//
// Peak memory is the fill's own count of its working allocations (ClosedFillStatsGet().bytesPeak),
// reported as bytes per pixel; phase times come from the fill's per-phase timing of the same calls.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "vesk/raster/closed_fill.h"

#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif
#if KV_HAVE_OPENCV_XIMGPROC
#include <opencv2/ximgproc.hpp>
#endif

using namespace vesk;

namespace {

struct TArt
{
    int size = 0;
    std::vector<uint8_t> lines;  // 1 = line
    std::vector<uint8_t> region; // 1 = inside
};

void Stamp(TArt& a, double cx, double cy, int half)
{
    const int x0 = int(cx) - half, y0 = int(cy) - half;
    for (int y = std::max(y0, 0); y <= std::min(y0 + 2 * half, a.size - 1); ++y) {
        for (int x = std::max(x0, 0); x <= std::min(x0 + 2 * half, a.size - 1); ++x) {
            a.lines[size_t(y) * a.size + x] = 1;
        }
    }
}

void Stroke(TArt& a, std::mt19937& rng, double x, double y, double angle, double len)
{
    const int half = 1 + int(rng() % 3); // 3 to 7 pixels thick
    const double c = std::cos(angle), s = std::sin(angle);
    double nextGap = 60 + rng() % 200;
    for (double t = 0; t < len; t += 0.5) {
        if (t >= nextGap) {
            t += 2 + rng() % 7; // a gap of 2 to 8 pixels
            nextGap = t + 60 + rng() % 200;
        }
        Stamp(a, x + c * t, y + s * t, half);
    }
}

const TArt& Art(int size)
{
    static std::map<int, TArt> cache;
    auto it = cache.find(size);
    if (it != cache.end()) return it->second;
    TArt& a = cache[size];
    a.size = size;
    const size_t n = size_t(size) * size;
    a.lines.assign(n, 0);
    a.region.assign(n, 0);
    const double r = size / 2.0 - 3;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
            a.region[size_t(y) * size + x] = dx * dx + dy * dy <= r * r;
        }
    }
    std::mt19937 rng(7);
    // Panel-like grid lines, then random strokes across them.
    const int step = 96;
    for (int p = step / 2; p < size; p += step) {
        Stroke(a, rng, 0, p + int(rng() % 20), 0.0, size);
        Stroke(a, rng, p + int(rng() % 20), 0, M_PI / 2, size);
    }
    const int strokes = int(n / 12000);
    for (int k = 0; k < strokes; ++k) {
        Stroke(a, rng, rng() % size, rng() % size, (rng() % 6283) / 1000.0, 40 + rng() % 300);
    }
    return a;
}

CClosedFillParams Params(int gapLevel, uint32_t lineMode)
{
    CClosedFillParams p;
    p.gapLevel = gapLevel;
    p.connectEnds = gapLevel > 0;
    p.lineMode = lineMode;
    p.skipSmall = true;
    p.smallSize = 4;
    return p;
}

void Fill(benchmark::State& state, const CClosedFillParams& p, std::vector<uint8_t>& out,
          CClosedFillStats& sum)
{
    const TArt& a = Art(int(state.range(0)));
    ClosedFillStatsReset();
    CClosedFillResult result;
    if (!ClosedFill(a.lines.data(), a.region.data(), a.size, a.size, p, out.data(), &result)) {
        state.SkipWithError("fill failed");
        return;
    }
    const CClosedFillStats& s = ClosedFillStatsGet();
    sum.bytesPeak = std::max(sum.bytesPeak, s.bytesPeak);
    for (int k = 0; k < ClosedFillPhaseCount; ++k)
        sum.phaseSeconds[k] += s.phaseSeconds[k];
    state.counters["areas"] = double(result.filledAreas);
}

// The whole fill as the lasso fill runs it at gap setting 8, with every option on.
void BM_ClosedFill(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    std::vector<uint8_t> out(a.lines.size());
    CClosedFillStats sum;
    const CClosedFillParams p = Params(8, 2);
    for (auto _ : state)
        Fill(state, p, out, sum);
    const double it = double(state.iterations());
    const char* names[ClosedFillPhaseCount] = {"setup_ms", "gap_ms",   "thin_ms", "bridge_ms",
                                               "leak_ms",  "areas_ms", "lines_ms"};
    for (int k = 0; k < ClosedFillPhaseCount; ++k)
        state.counters[names[k]] = sum.phaseSeconds[k] * 1000 / it;
    state.counters["bytes/px"] = double(sum.bytesPeak) / double(a.lines.size());
    state.counters["MPix/s"] =
        benchmark::Counter(double(a.lines.size()) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ClosedFill)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// One distance map: the fill's depth map of the line pixels, set up from the line image and transformed.
void BM_Chamfer(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    std::vector<uint16_t> map(a.lines.size());
    for (auto _ : state) {
        for (size_t i = 0; i < map.size(); ++i)
            map[i] = a.lines[i] ? 65535 : 0;
        ClosedFillChamfer(map.data(), a.size, a.size);
        benchmark::DoNotOptimize(map.data());
    }
}
BENCHMARK(BM_Chamfer)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// The floods of a fill without gap closing: the flood from outside and the area floods (manual time).
void BM_Floods(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    std::vector<uint8_t> out(a.lines.size());
    const CClosedFillParams p = Params(0, 0);
    for (auto _ : state) {
        CClosedFillStats sum;
        Fill(state, p, out, sum);
        state.SetIterationTime(sum.phaseSeconds[ClosedFillPhaseLeak] +
                               sum.phaseSeconds[ClosedFillPhaseAreas]);
    }
}
BENCHMARK(BM_Floods)->Arg(2048)->Arg(8192)->UseManualTime()->Unit(benchmark::kMillisecond);

// The thinning inside a fill with line-end bridging (manual time).
void BM_Thinning(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    std::vector<uint8_t> out(a.lines.size());
    const CClosedFillParams p = Params(8, 0);
    for (auto _ : state) {
        CClosedFillStats sum;
        Fill(state, p, out, sum);
        state.SetIterationTime(sum.phaseSeconds[ClosedFillPhaseThin]);
    }
}
BENCHMARK(BM_Thinning)->Arg(2048)->Arg(8192)->UseManualTime()->Unit(benchmark::kMillisecond);

#if KV_HAVE_OPENCV
cv::Mat LinesMat(const TArt& a, uint8_t on)
{
    cv::Mat m(a.size, a.size, CV_8U);
    for (size_t i = 0; i < a.lines.size(); ++i)
        m.data[i] = a.lines[i] ? on : 0;
    return m;
}

void BM_CvDistanceTransform(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    const cv::Mat src = LinesMat(a, 1);
    cv::Mat dst;
    for (auto _ : state) {
        cv::distanceTransform(src, dst, cv::DIST_L2, cv::DIST_MASK_3, CV_32F);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvDistanceTransform)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);

// The same floods by cv::floodFill: every free pixel next to the outside floods as leak, then every
// remaining free pixel starts a new area, in raster order, 4-connected. One mask is kept for all the calls:
// without it each call would clear a mask of the whole image.
void BM_CvFloodFill(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    const int size = a.size;
    cv::Mat start(size, size, CV_8U);
    for (size_t i = 0; i < a.lines.size(); ++i)
        start.data[i] = a.region[i] == 0 ? 254 : a.lines[i] ? 255 : 0;
    cv::Mat img, mask(size + 2, size + 2, CV_8U);
    for (auto _ : state) {
        state.PauseTiming();
        start.copyTo(img);
        mask.setTo(0);
        state.ResumeTiming();
        const uint8_t* l = img.data;
        const int flags = 4 | cv::FLOODFILL_FIXED_RANGE | (1 << 8);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const size_t i = size_t(y) * size + x;
                if (l[i] != 0) continue;
                const bool leak = (x > 0 && l[i - 1] == 254) || (x < size - 1 && l[i + 1] == 254) ||
                                  (y > 0 && l[i - size] == 254) || (y < size - 1 && l[i + size] == 254);
                if (leak) cv::floodFill(img, mask, cv::Point(x, y), cv::Scalar(1), nullptr, 0, 0, flags);
            }
        }
        int areas = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (l[size_t(y) * size + x] != 0) continue;
                cv::floodFill(img, mask, cv::Point(x, y), cv::Scalar(2 + areas % 250), nullptr, 0, 0, flags);
                ++areas;
            }
        }
        state.counters["areas"] = areas;
    }
}
BENCHMARK(BM_CvFloodFill)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);
#endif

#if KV_HAVE_OPENCV_XIMGPROC
void BM_CvThinning(benchmark::State& state)
{
    const TArt& a = Art(int(state.range(0)));
    const cv::Mat src = LinesMat(a, 255);
    cv::Mat dst;
    for (auto _ : state) {
        cv::ximgproc::thinning(src, dst, cv::ximgproc::THINNING_ZHANGSUEN);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvThinning)->Arg(2048)->Arg(8192)->Unit(benchmark::kMillisecond);
#endif

} // namespace
