// The stroke path of one canvas on a 4096 x 4096 document with a hard round pen, through a real
// controller and a real (windowless) view:
//   BM_DriverSample - microseconds per pen sample from the driver's Draw to the view's UpdateViewPart
//                     (smoothing, snapping, the stroke engine's dabs, the layer refresh, the view update);
//                     the engine's own timing counters split it into the stroke engine, the layer refresh
//                     and the view update, and "driver_us" is what is left: the driver's own share.
//   BM_StrokeCommit  - the commit of one stroke through Close (undo push, Optimize, CopyTiles) whose
//                      rectangle is the whole canvas: a corner-to-corner diagonal (few dirty tiles) and a
//                      zigzag that touches every tile.
// Every timed stroke starts on an empty layer with an empty history.
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "platform/keystate/keystate.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using namespace vesk;

constexpr int kSide = 4096;
// A screen-sized client over the middle of the canvas at zoom 1.
constexpr int kClientW = 1600;
constexpr int kClientH = 1000;

// Engine timing counters of the stroke update (see stroke_driver.cpp): the stroke engine, the layer
// refresh (with its halftone) and the view update.
constexpr int kCounterEngine = 11;
constexpr int kCounterLayer = 12;
constexpr int kCounterView = 13;
constexpr int kCounterHalftone = 14;

// The time the benchmark's clock reports: the driver's throttle never engages on it.
uint64_t FixedClock()
{
    return 1000;
}

// One canvas: a 32-bit document, a view, a history and a controller driving a hard round pen.
class Canvas
{
public:
    CDovidEngineParam param;
    CDovidEngine engine{param};
    CDovidView view{&engine};
    CDovidUndo undo{&engine};
    CTablet tablet;
    // No held key reaches the driver from the machine's keyboard.
    kv::CFakeKeyState keys{0};
    CDovidEvent* event = nullptr;

    explicit Canvas(double penSize)
    {
        engine.Initialize(kSide, kSide, kLayer32Bpp);
        view.Resize(kClientW, kClientH);
        CDovidViewInfo* info = view.Info();
        info->SetZoom(1.0);
        info->SetRot(0);
        info->SetUseMirror(false);
        info->SetView(0, 0);
        CBrushInfo& pen = *param.control.PenBrush();
        pen.SetType(kBrushPen);
        pen.SetSize(penSize, true);
        param.control.SetBrushInfo(&pen);
        param.control.SetColor(TBpp32::FromWord(0xFF203040));
        param.control.brushCorrection = 0;
        param.tool.SetBrushPen();
        event = new CDovidEvent(&view, &undo, &param.control, &tablet);
        event->SetClock(&FixedClock);
        engine.SetActive(0);
        engine.UpdateCopy();
    }
    ~Canvas() { delete event; }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    CDovidEventBrush& Driver() { return *event->Brush(); }

    void Press(double x, double y)
    {
        event->Mouse()->button = ButtonLeft;
        event->Mouse()->SetMouseDown(true, x, y);
    }
    void Release() { event->Mouse()->SetMouseDown(false); }

    // Back to an empty layer, edit copy and history.
    void Reset()
    {
        undo.Clear();
        engine.ActiveLayer()->Img32().Clear();
        engine.UpdateCopy();
    }
};

// A wavy line across the visible middle of the canvas, about 3 canvas pixels between samples (a pen
// moved briskly at a few hundred samples per second).
std::vector<CStrokePoint> VisiblePath(int samples)
{
    std::vector<CStrokePoint> path;
    path.reserve(size_t(samples));
    const double x0 = kSide / 2.0 - kClientW / 2.0 + 80;
    const double cy = kSide / 2.0;
    for (int i = 0; i < samples; ++i) {
        const double x = x0 + 3.0 * (i % 480);
        const double y = cy + 300.0 * std::sin(i * 0.01) + 40.0 * (i / 480);
        path.emplace_back(x, y, 0.5 + 0.5 * std::sin(i * 0.037));
    }
    return path;
}

double Us(int counter)
{
    return double(DovidBench().Ms(counter)) * 1000.0;
}

// Args: pen diameter (canvas pixels).
void BM_DriverSample(benchmark::State& state)
{
    constexpr int kSamples = 960;
    Canvas canvas(double(state.range(0)));
    const std::vector<CStrokePoint> path = VisiblePath(kSamples);
    CDovidBench& counters = DovidBench();
    const bool countersWere = counters.Enabled();
    counters.SetEnabled(true);
    // One untimed stroke first, so that the view's and the engine's first-use set-up is not counted.
    canvas.Press(path[0].x, path[0].y);
    for (const CStrokePoint& p : path)
        canvas.Driver().Draw(p, false, true);
    canvas.Release();
    bool warmed = false;
    canvas.Driver().CancelDrag(warmed);
    canvas.Reset();
    counters.ClearBrush();
    double strokeUs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        canvas.Press(path[0].x, path[0].y);
        for (const CStrokePoint& p : path)
            canvas.Driver().Draw(p, false, true);
        strokeUs +=
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        canvas.Release();
        bool committed = false;
        canvas.Driver().CancelDrag(committed);
        canvas.Reset();
        state.ResumeTiming();
    }
    const double samples = double(state.iterations()) * kSamples;
    // Seconds per sample, shown in microseconds with the unit prefix.
    state.counters["per_sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The counters accumulate whole milliseconds per block: over thousands of samples their sums are fair
    // estimates, not exact figures.
    const double engineUs = Us(kCounterEngine) / samples;
    const double layerUs = (Us(kCounterLayer) + Us(kCounterHalftone)) / samples;
    const double viewUs = Us(kCounterView) / samples;
    state.counters["engine_us"] = engineUs;
    state.counters["layer_us"] = layerUs;
    state.counters["view_us"] = viewUs;
    state.counters["driver_us"] = strokeUs / samples - engineUs - layerUs - viewUs;
    state.counters["samples"] = samples;
    counters.SetEnabled(countersWere);
}
BENCHMARK(BM_DriverSample)
    ->ArgName("pen")
    ->Arg(8)
    ->Arg(32)
    ->Arg(128)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Paints a stroke whose rectangle is the whole canvas. kind 0: the diagonal from corner to corner;
// kind 1: horizontal runs 128 pixels apart joined at the ends, so that every tile is painted (samples 64
// pixels apart: the engine lays the dabs between them).
void PaintFullCanvas(Canvas& canvas, int kind)
{
    std::vector<CStrokePoint> path;
    if (kind == 0) {
        for (int i = 0; i <= kSide / 4; ++i)
            path.emplace_back(i * 4.0, i * 4.0, 1.0);
    } else {
        for (int row = 0; row < kSide / 128; ++row) {
            const double y = 64.0 + 128.0 * row;
            for (int i = 0; i <= kSide / 64; ++i) {
                const double t = i * 64.0;
                path.emplace_back(row % 2 == 0 ? t : kSide - t, y, 1.0);
            }
        }
    }
    canvas.Press(path[0].x, path[0].y);
    for (const CStrokePoint& p : path)
        canvas.Driver().Draw(p, false, true);
    canvas.Release();
}

// Args: 0 diagonal, 1 every tile.
void BM_StrokeCommit(benchmark::State& state)
{
    const int kind = int(state.range(0));
    // The zigzag's pen covers its 128-pixel rows from edge to edge.
    Canvas canvas(kind == 0 ? 32.0 : 160.0);
    // The commit alone: no closing tail is drawn.
    canvas.Driver().SetForceBrushFade(false);
    size_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        canvas.Reset();
        PaintFullCanvas(canvas, kind);
        state.ResumeTiming();
        canvas.Driver().Close();
        state.PauseTiming();
        steps += size_t(canvas.undo.Count());
        state.ResumeTiming();
    }
    state.counters["undo_steps_per_commit"] = double(steps) / double(state.iterations());
}
BENCHMARK(BM_StrokeCommit)
    ->ArgName("every_tile")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
