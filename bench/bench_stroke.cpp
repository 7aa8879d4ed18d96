// The stroke engine's hot path: one 2,000-sample Catmull-Rom stroke across a 4096 x 4096 document with
// the hard pen brush (pressure 1) at radius 2, 10, 50 and 200, on 64- and 32-bit layers: dabs per second,
// whole-stroke time, the time of each sample's update (median and 99th percentile, blit included; in wall
// time and in the thread's own processor time, which a loaded machine's pre-emption leaves out), and the
// walk alone. Beside it, when the peer library is installed, a hard round brush of the same radius fed the
// same samples into its fixed tiled surface, laying as many dabs per stroke as ours: as the pen's (match 0),
// or as the unified brush's rows (match 1, bench_stroke/unified_draw.cpp), which space theirs wider.
//
// The two spacings mean different things, so the peer's is set from ours rather than from the same number.
// The pen lays a dab at the first walk step that lies a tenth of the radius or more past the last dab, and
// the walk steps a tenth of the radius in curve parameter below radius 15 (a fiftieth from 15 up), so a
// step falls short of the tenth wherever the curve runs slower than its parameter and the dab comes a
// step later: about 0.13 of the radius apart below 15 and 0.11 above. The peer spaces its dabs exactly by
// arc length, "dabs per actual radius" of them per radius travelled; the row sets that number so that its
// stroke lays our stroke's count (both in its counters, within a few tenths of a percent).
//
// A sample's time on a loaded machine is its work plus whatever befell it that time (a lost processor, a
// cold cache, a slower clock); only the work comes back at the same sample in every stroke. The floor
// counters take each sample's least processor time over all the strokes of the run, so that their 99th
// percentile over the median is the burst the work itself has (a new tile, many dabs at one sample), and
// the gap up to the plain percentile is what the machine added. Beside each spread, the per-dab and fit
// spreads take out the dabs each sample laid, so a burst that the count does not explain shows by itself
// (ReportSampleTimes). cpu_us/dab and instr/dab give the whole process's work per dab (work_meter.h), the
// ratio to read beside the peer's row across rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "bench/bench_stroke/stroke_path.h"
#include "bench/bench_stroke/work_meter.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

using bench::StrokeSamples;
using Sample = bench::TStrokeSample;
constexpr int kDoc = bench::kStrokeDoc;

// Microseconds of processor time the calling thread has used.
double ThreadCpuUs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Per sample: wall time and the thread's processor time of the last stroke, the least processor time
// each sample took over every stroke so far, and the dabs the sample laid (the same in every stroke).
struct TSampleTimes
{
    std::vector<double> wall, cpu, least;
    std::vector<int64_t> dabs;
    void clear()
    {
        wall.clear();
        cpu.clear();
        dabs.clear();
    }
    // After each stroke.
    void KeepFloor()
    {
        if (least.size() != cpu.size()) {
            least = cpu;
            return;
        }
        for (size_t i = 0; i < cpu.size(); ++i)
            least[i] = std::min(least[i], cpu[i]);
    }
};

// Each spread is the 99th percentile over the median. Samples are even in curve parameter, so the slowest
// are mostly the ones laying the most dabs; two spreads take the count out. The per-dab spread divides each
// sample's time by the dabs it laid, over the samples that laid any; a sample also has a fixed cost, so
// the samples of one dab lead it wherever a dab is cheap beside that cost. The fit spread divides each
// sample's time by what the row's own straight line through (dabs, time) gives for its count (least
// squares over the stroke): what is left there is work that the count does not explain (a new tile, a
// dearer dab, a cold cache, the machine), on both sides alike.
double FitSpread(const std::vector<double>& v, const std::vector<int64_t>& dabs)
{
    const size_t n = v.size();
    double sd = 0, st = 0, sdd = 0, sdt = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(dabs[i]);
        sd += d;
        st += v[i];
        sdd += d * d;
        sdt += d * v[i];
    }
    const double det = double(n) * sdd - sd * sd;
    if (n < 2 || det <= 0) return 0;
    const double slope = (double(n) * sdt - sd * st) / det, base = (st - slope * sd) / double(n);
    std::vector<double> q;
    for (size_t i = 0; i < n; ++i) {
        const double fit = base + slope * double(dabs[i]);
        if (fit > 0) q.push_back(v[i] / fit);
    }
    if (q.empty()) return 0;
    std::sort(q.begin(), q.end());
    const double med = q[q.size() / 2];
    return med > 0 ? q[std::min(q.size() - 1, q.size() * 99 / 100)] / med : 0;
}

void ReportSampleTimes(benchmark::State& state, TSampleTimes times)
{
    auto percentiles = [](std::vector<double> v, double& med, double& p99) {
        std::sort(v.begin(), v.end());
        med = v[v.size() / 2];
        p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    };
    auto report = [&](const std::vector<double>& v, const char* med, const char* p99, const char* spread,
                      const char* dabSpread, const char* fitSpread) {
        if (v.empty()) return;
        double m = 0, p = 0;
        percentiles(v, m, p);
        state.counters[med] = m;
        state.counters[p99] = p;
        if (m > 0) state.counters[spread] = p / m;
        if (times.dabs.size() != v.size()) return;
        if (const double f = FitSpread(v, times.dabs); f > 0) state.counters[fitSpread] = f;
        std::vector<double> perDab;
        for (size_t i = 0; i < v.size(); ++i)
            if (times.dabs[i] > 0) perDab.push_back(v[i] / double(times.dabs[i]));
        if (perDab.empty()) return;
        percentiles(perDab, m, p);
        if (m > 0) state.counters[dabSpread] = p / m;
    };
    report(times.wall, "sample_med_us", "sample_p99_us", "p99/med", "dab_p99/med", "fit_p99/med");
    report(times.cpu, "sample_cpu_med_us", "sample_cpu_p99_us", "cpu_p99/med", "dab_cpu_p99/med",
           "fit_cpu_p99/med");
    report(times.least, "sample_floor_med_us", "sample_floor_p99_us", "floor_p99/med", "dab_floor_p99/med",
           "fit_floor_p99/med");
}

} // namespace

// ---- the engine: the pen brush through the stroke engine into a 64- or 32-bit layer ----
namespace {

struct OurStroke
{
    CDovidEngineParam param;
    CDovidEngine engine{param};
    CDovidBrushDensity density;
    CDovidBrush brush;
    CBrushInfo info;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo update;
    CDirtyRect dirty;

    OurStroke(double radius, bool deep) : density(kDoc, kDoc)
    {
        engine.Initialize(kDoc, kDoc, deep ? kLayer64Bpp : kLayer32Bpp);
        engine.SetActive(0);
        engine.UpdateCopy();
        info.SetPen();
        info.SetSize(radius * 2, true);
        info.alpha = 1.0;
        stroke.SetInfo(&info);
        update = CDovidBrushUpdateInfo(info);
        update.foreColor = TBpp32::FromWord(0xFFFF0000);
        brush.SetCanvas(kDoc, kDoc, 600, 0, 1);
        brush.SetType(kBrushPen);
        CDovidLayer* layer = engine.ActiveLayer();
        if (deep)
            brush.Set64(&engine, &layer->Img64(), &engine.copy64, nullptr, &density);
        else
            brush.Set32(&engine, &layer->Img32(), &engine.copy32, nullptr, &density);
        dirty.Resize(kDoc, kDoc, 128, true);
    }

    // What the canvas does between strokes: empty the stroke buffers and put the layer back.
    void Reset()
    {
        density.ClearDensity(true, false);
        brush.ClearDirtyDensity();
        brush.StrokeRect().SetNull();
        brush.StrokeDirty().Clear();
        CDovidLayer* layer = engine.ActiveLayer();
        if (layer->Is64Bpp())
            layer->Img64().Clear();
        else
            layer->Img32().Clear();
    }

    // The stroke is fed sample by sample as the pen delivers it; per-sample times go into `times`.
    int64_t Stroke(const std::vector<Sample>& samples, TSampleTimes* times)
    {
        stroke.stroke.Clear();
        NRECT rect;
        int64_t laid = 0;
        for (const Sample& s : samples) {
            const int before = stroke.stroke.Num();
            stroke.stroke.Add(CStrokePoint(s.x, s.y, 1.0));
            // The canvas takes each update's rectangle and tiles and clears them for the next.
            rect = NRECT();
            dirty.Clear();
            const double c0 = times ? ThreadCpuUs() : 0;
            const auto t0 = Clock::now();
            brush.UpdateCurrent(&stroke, &update, before, &rect, &dirty);
            const auto t1 = Clock::now();
            if (times) {
                times->wall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                times->cpu.push_back(ThreadCpuUs() - c0);
                const int64_t now = Dabs();
                times->dabs.push_back(now - laid);
                laid = now;
            }
        }
        return Dabs();
    }

    // The dabs laid since the stroke began.
    int64_t Dabs()
    {
        int64_t dabs = 0;
        for (int L = 0; L < CDovidBrush::kLayerNum; ++L)
            dabs += int64_t(brush.FragList(L).size());
        return dabs;
    }
};

// args: radius, depth (64 or 32).
void BM_Stroke(benchmark::State& state)
{
    const std::vector<Sample> samples = StrokeSamples();
    OurStroke s(double(state.range(0)), state.range(1) == 64);
    int64_t dabs = 0, last = 0;
    TSampleTimes times;
    bench::CWorkMeter work;
    for (auto _ : state) {
        state.PauseTiming();
        s.Reset();
        times.clear();
        state.ResumeTiming();
        work.Start();
        last = s.Stroke(samples, &times);
        work.Stop();
        times.KeepFloor();
        dabs += last;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
    state.counters["dabs"] = double(last);
    work.Report(state, dabs);
    ReportSampleTimes(state, times);
}
BENCHMARK(BM_Stroke)
    ->ArgNames({"radius", "depth"})
    ->ArgsProduct({{2, 10, 50, 200}, {64, 32}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The walk alone: the dabs of the whole stroke, nothing drawn.
void BM_Walk(benchmark::State& state)
{
    const std::vector<Sample> samples = StrokeSamples();
    OurStroke s(double(state.range(0)), true);
    s.stroke.stroke.Clear();
    for (const Sample& p : samples)
        s.stroke.stroke.Add(CStrokePoint(p.x, p.y, 1.0));
    std::vector<CDovidBrushFragment> list;
    int64_t dabs = 0;
    for (auto _ : state) {
        list.clear();
        s.brush.GetFragList(list, &s.stroke, &s.update, &s.dirty, 0);
        dabs += int64_t(list.size());
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Walk)
    ->ArgName("radius")
    ->Arg(2)
    ->Arg(10)
    ->Arg(50)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

// ---- the peer: a hard round brush of the same radius and spacing into a fixed tiled surface ----
#ifdef KV_HAVE_MYPAINT
extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

namespace {

struct PeerCounter
{
    MyPaintSurfaceDrawDabFunction inner = nullptr;
    int64_t dabs = 0;
};
PeerCounter g_peer;

int CountingDrawDab(MyPaintSurface* self, float x, float y, float radius, float r, float g, float b,
                    float opaque, float hardness, float eraser, float aspect, float angle, float lockAlpha,
                    float colorize)
{
    ++g_peer.dabs;
    return g_peer.inner(self, x, y, radius, r, g, b, opaque, hardness, eraser, aspect, angle, lockAlpha,
                        colorize);
}

struct PeerBrush
{
    MyPaintFixedTiledSurface* fixed;
    MyPaintSurface* surface;
    MyPaintBrush* brush;

    explicit PeerBrush(double radius, double dabsPerRadius)
    {
        fixed = mypaint_fixed_tiled_surface_new(kDoc, kDoc);
        surface = mypaint_fixed_tiled_surface_interface(fixed);
        g_peer.inner = surface->draw_dab;
        surface->draw_dab = CountingDrawDab;
        brush = mypaint_brush_new();
        mypaint_brush_from_defaults(brush);
        auto set = [&](MyPaintBrushSetting s, float v) { mypaint_brush_set_base_value(brush, s, v); };
        set(MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, float(std::log(radius)));
        set(MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
        set(MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_ACTUAL_RADIUS, float(dabsPerRadius));
        set(MYPAINT_BRUSH_SETTING_DABS_PER_BASIC_RADIUS, 0.0f);
        set(MYPAINT_BRUSH_SETTING_DABS_PER_SECOND, 0.0f);
        set(MYPAINT_BRUSH_SETTING_RADIUS_BY_RANDOM, 0.0f);
        set(MYPAINT_BRUSH_SETTING_OFFSET_BY_RANDOM, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
        set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING_PER_DAB, 0.0f);
        set(MYPAINT_BRUSH_SETTING_TRACKING_NOISE, 0.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_H, 0.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_S, 1.0f);
        set(MYPAINT_BRUSH_SETTING_COLOR_V, 1.0f);
    }
    ~PeerBrush()
    {
        mypaint_brush_unref(brush);
        surface->draw_dab = g_peer.inner;
        mypaint_surface_unref(surface);
    }
    // Draws the whole stroke, one atomic block per sample; per-sample times go into `times` when given.
    void Stroke(const std::vector<Sample>& samples, TSampleTimes* times)
    {
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        int64_t laid = g_peer.dabs;
        for (const Sample& s : samples) {
            const double c0 = times ? ThreadCpuUs() : 0;
            const auto t0 = Clock::now();
            mypaint_surface_begin_atomic(surface);
            mypaint_brush_stroke_to(brush, surface, float(s.x), float(s.y), 1.0f, 0.0f, 0.0f, 0.01);
            MyPaintRectangle roi;
            mypaint_surface_end_atomic(surface, &roi);
            const auto t1 = Clock::now();
            if (times) {
                times->wall.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
                times->cpu.push_back(ThreadCpuUs() - c0);
                times->dabs.push_back(g_peer.dabs - laid);
                laid = g_peer.dabs;
            }
        }
    }
};

// The peer's spacing that lays `target` dabs on `samples`: its count is the travelled length times the
// dabs per radius over the radius, less at most one carried fraction, so one probe stroke gives the scale
// and a second corrects what the carry and the float spacing left.
double PeerDabsPerRadius(double radius, const std::vector<Sample>& samples, int64_t target)
{
    double perRadius = 10;
    for (int round = 0; round < 2; ++round) {
        PeerBrush probe(radius, perRadius);
        g_peer.dabs = 0;
        probe.Stroke(samples, nullptr);
        if (g_peer.dabs <= 0) break;
        perRadius *= double(target) / double(g_peer.dabs);
    }
    return perRadius;
}

// args: radius, match (0 the pen's dab count, 1 the unified brush's).
void BM_PeerStroke(benchmark::State& state)
{
    const double radius = double(state.range(0));
    const std::vector<Sample> samples = StrokeSamples();
    // Our count on the same samples, stroked the way our own row strokes them.
    int64_t ours = 0;
    if (state.range(1) == 1) {
        ours = bench::UnifiedStrokeDabs(radius);
    } else {
        OurStroke s(radius, true);
        ours = s.Stroke(samples, nullptr);
    }
    const double perRadius = PeerDabsPerRadius(radius, samples, ours);
    PeerBrush peer(radius, perRadius);
    int64_t dabs = 0;
    TSampleTimes times;
    bench::CWorkMeter work;
    for (auto _ : state) {
        g_peer.dabs = 0;
        times.clear();
        work.Start();
        peer.Stroke(samples, &times);
        work.Stop();
        times.KeepFloor();
        dabs += g_peer.dabs;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
    state.counters["dabs"] = double(g_peer.dabs);
    state.counters["our_dabs"] = double(ours);
    state.counters["dabs_per_radius"] = perRadius;
    work.Report(state, dabs);
    ReportSampleTimes(state, times);
}
BENCHMARK(BM_PeerStroke)
    ->ArgNames({"radius", "match"})
    ->ArgsProduct({{2, 10, 50, 200}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
#endif
