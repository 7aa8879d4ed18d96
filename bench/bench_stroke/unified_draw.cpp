// The unified brush through the stroke engine on the program's benchmark stroke (stroke_path.h: the
// 2,000-sample Catmull-Rom zigzag across a 4096 x 4096 document, spacing a tenth of the radius) into a 32-bit
// layer (and, in the 64 rows, a 64-bit one): a circle tip, a 64 x 64 bitmap tip sampled tri-linearly, and a
// roller laying that bitmap, in dabs per second at radius 2, 10, 50 and 200, to read beside the peer's rows
// (BM_PeerStroke/radius/match:1, whose spacing is set so that it lays as many dabs as these rows) at the
// same radii, per dab: dabs/s, and the process's processor time and instructions per dab (cpu_us/dab,
// instr/dab: work_meter.h), which hold across rounds where the wall time does not.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/bench_stroke/stroke_path.h"
#include "bench/bench_stroke/work_meter.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"

using namespace vesk;

namespace {

constexpr int kDoc = bench::kStrokeDoc;
using TPoint = bench::TStrokeSample;

enum TTip : int { kCircle = 0, kBitmap = 1, kRoller = 2 };

struct CUnifiedStroke
{
    CDovidEngineParam param;
    CDovidEngine engine{param};
    CDovidBrushDensity density{kDoc, kDoc};
    CDovidBrush brush;
    CBrushInfo info;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo update;
    CDirtyRect dirty;
    CStrokeMaterialMulti tips;

    CUnifiedStroke(double radius, TTip tip, bool deep)
    {
        engine.Initialize(kDoc, kDoc, deep ? kLayer64Bpp : kLayer32Bpp);
        engine.SetActive(0);
        engine.UpdateCopy();
        info.SetUnified();
        info.SetSize(radius * 2, true);
        info.alpha = 1.0;
        CBrushUnifiedStroke& s = info.unified.strokes[0];
        s.SetInterval(0.1);
        if (tip != kCircle) {
            CImage32 image(64, 64);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const int d = (x - 32) * (x - 32) + (y - 32) * (y - 32);
                    image.PixelSet(x, y, TBpp32(0, 0, 0, uint8_t(d < 900 ? 255 - d / 4 : 0)));
                }
            tips.Set(image, 0, 0);
            s.SetMaterial(&tips);
            s.Tip(0)->SetType(CBrushUnifiedTip::kTypeBmp);
            s.Tip(0)->rotType = CBrushUnifiedTip::kRotNone;
            info.unified.SetTriLinear(true);
        }
        if (tip == kRoller) s.SetDraw(CBrushUnifiedStroke::kDrawRoller);
        info.Activate(TBpp32::FromWord(0xFFFF0000), TBpp32::FromWord(0xFFFFFFFF));
        stroke.SetInfo(&info);
        update = CDovidBrushUpdateInfo(info);
        update.foreColor = TBpp32::FromWord(0xFFFF0000);
        brush.SetCanvas(kDoc, kDoc, 600, 0, 1);
        brush.SetType(kBrushUnified);
        CDovidLayer* layer = engine.ActiveLayer();
        if (deep)
            brush.Set64(&engine, &layer->Img64(), &engine.copy64, nullptr, &density);
        else
            brush.Set32(&engine, &layer->Img32(), &engine.copy32, nullptr, &density);
        dirty.Resize(kDoc, kDoc, 128, true);
    }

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

    int64_t Stroke(const std::vector<TPoint>& samples)
    {
        stroke.stroke.Clear();
        NRECT rect;
        for (const TPoint& p : samples) {
            const int before = stroke.stroke.Num();
            stroke.stroke.Add(CStrokePoint(p.x, p.y, 1.0));
            rect = NRECT();
            dirty.Clear();
            brush.UpdateCurrent(&stroke, &update, before, &rect, &dirty);
        }
        return int64_t(brush.FragList(0).size());
    }
};

// args: tip (0 circle, 1 bitmap, 2 roller), radius.
void RunUnifiedStroke(benchmark::State& state, bool deep)
{
    static const std::vector<TPoint> samples = bench::StrokeSamples();
    CUnifiedStroke s(double(state.range(1)), TTip(state.range(0)), deep);
    int64_t dabs = 0, last = 0;
    bench::CWorkMeter work;
    for (auto _ : state) {
        state.PauseTiming();
        s.Reset();
        state.ResumeTiming();
        work.Start();
        last = s.Stroke(samples);
        work.Stop();
        dabs += last;
    }
    state.counters["dabs/s"] = benchmark::Counter(double(dabs), benchmark::Counter::kIsRate);
    state.counters["dabs"] = double(last);
    work.Report(state, dabs);
}
void BM_UnifiedStroke(benchmark::State& state)
{
    RunUnifiedStroke(state, false);
}
void BM_UnifiedStroke64(benchmark::State& state)
{
    RunUnifiedStroke(state, true);
}
BENCHMARK(BM_UnifiedStroke)
    ->ArgNames({"tip", "radius"})
    ->ArgsProduct({{kCircle, kBitmap, kRoller}, {2, 10, 50, 200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UnifiedStroke64)
    ->ArgNames({"tip", "radius"})
    ->ArgsProduct({{kCircle, kBitmap, kRoller}, {2, 10, 50, 200}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

long long vesk::bench::UnifiedStrokeDabs(double radius)
{
    CUnifiedStroke s(radius, kCircle, true);
    return s.Stroke(bench::StrokeSamples());
}
