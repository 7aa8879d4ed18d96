// The redraw of a pen layer holding 200 strokes on a 2048 x 2048 canvas: tile mode (every tile a stroke
// touches rebuilt from its strokes, DrawOnceTile) on 1, 4 and 8 workers, beside object mode (the strokes
// replayed one after another through the stroke engine, DrawOnce). Strokes per second of redraw; real
// time, as the tile mode runs on the task runner.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "engine/base/system_settings.h"
#include "engine/layer/layer.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/test_core.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kSide = 2048;
constexpr int kStrokes = 200;

struct CPenScene
{
    CDovidSystem system;
    test::TestCore core{nullptr, nullptr, nullptr, &system};
    CDovidLayer layer;

    explicit CPenScene(bool tileMode)
    {
        system.penLayerTile = tileMode;
        core.Resize(kSide, kSide);
        layer.Initialize(kLayerPen, kSide, kSide, &core);
        CDovidBrush recorder;
        recorder.SetType(kBrushPen);
        CBrushInfo brush;
        brush.SetType(kBrushPen);
        // Strokes of five points each, spread over the canvas in a fixed pattern, 6 to 30 pixels wide.
        for (int i = 0; i < kStrokes; ++i) {
            brush.SetSize(6 + (i * 7) % 25, true);
            CBrushStroke s;
            s.SetInfo(&brush);
            s.stroke.curve = false;
            const double cx = 100 + (i * 373) % (kSide - 200), cy = 100 + (i * 619) % (kSide - 200);
            for (int k = 0; k < 5; ++k) {
                const double a = i * 0.7 + k * 0.9;
                s.stroke.points.emplace_back(cx + 40 * k * std::cos(a), cy + 40 * k * std::sin(a), 1.0);
            }
            CDovidBrushUpdateInfo info(brush);
            info.foreColor = TBpp32::FromWord(0xFF000000u | uint32_t(i * 2654435761u >> 8));
            layer.Pen().Add(s, recorder, info);
        }
        // Fragments built once, outside the measured loop.
        layer.Pen().SetNeedsRefresh(true);
        layer.Pen().DrawOnce(&layer.Img32(), &layer.Pen().preStroke32, 600);
    }
};

void BM_PenRedrawTile(benchmark::State& state)
{
    NSetMaxThread(int(state.range(0)));
    auto scene = std::make_unique<CPenScene>(true);
    CDovidLayerPen& pen = scene->layer.Pen();
    for (auto _ : state) {
        pen.BeginDrawGradually(&scene->layer.Img32(), &pen.preStroke32, 600);
        bool done = false;
        pen.DrawOnceTile(&scene->layer.Img32(), &pen.preStroke32, done);
        benchmark::DoNotOptimize(done);
    }
    state.SetItemsProcessed(state.iterations() * kStrokes);
    NSetMaxThread(0);
}
BENCHMARK(BM_PenRedrawTile)->Arg(1)->Arg(4)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PenRedrawObject(benchmark::State& state)
{
    auto scene = std::make_unique<CPenScene>(false);
    CDovidLayerPen& pen = scene->layer.Pen();
    for (auto _ : state)
        benchmark::DoNotOptimize(pen.DrawOnce(&scene->layer.Img32(), &pen.preStroke32, 600));
    state.SetItemsProcessed(state.iterations() * kStrokes);
}
BENCHMARK(BM_PenRedrawObject)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
