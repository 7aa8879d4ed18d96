// The canvas controller's hot path, a pen sample to the screen: on an 8192 x 8192 document shown in a
// 2000 x 2000 view, one sample through the controller (OnTouchMove, QtCheckRepaint, QtRepaint of the dirty
// part) beside the same sample sent straight to the input controller and the same dirty part of the view
// image drawn with QPainter::drawImage. Per sample: the median and the 99th percentile in microseconds. A
// pinch frame (the full view redraw at the pinch transform) beside pixman's affine nearest composite of the
// same output.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/image/image_view.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace vesk;

namespace {

constexpr int kDoc = 8192;
constexpr int kClient = 2000;
constexpr int kStrokeSamples = 400; // a new stroke after this many samples

struct Bench
{
    VormelManager manager;
    VormelCanvas canvas{&manager};
    QImage screen{kClient, kClient, QImage::Format_ARGB32_Premultiplied};
    QWidget widget; // never shown: requests cost only their bookkeeping

    Bench()
    {
        canvas.Initialize(kDoc, kDoc, 350);
        canvas.OnResize(kClient, kClient);
        canvas.View()->Resize(kClient, kClient);
        CDovidViewInfo* info = canvas.View()->Info();
        info->SetZoom(1.0);
        info->SetRot(0);
        info->SetView(3000, 3000);
        CDovidControl* c = manager.Control();
        CBrushInfo& b = *c->PenBrush();
        b.SetType(kBrushPen);
        b.SetSize(20, true);
        c->SetBrushInfo(&b);
        c->SetColor(TBpp32::FromWord(0xFF203040));
        manager.Tool()->SetBrushPen();
        canvas.OnUpdateView();
    }
};

Bench& B()
{
    static Bench* b = new Bench();
    return *b;
}

// A circle of samples in client pixels.
void Sample(int i, double& x, double& y)
{
    const double a = i * 0.02;
    x = 1000 + 600 * std::cos(a);
    y = 1000 + 600 * std::sin(a * 1.3);
}

void Report(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

template <class FSample> void RunStroke(benchmark::State& state, FSample&& sample, bool controller)
{
    Bench& b = B();
    std::vector<double> us;
    int i = 0;
    double x, y;
    CStylusParam pen(0.8);
    auto press = [&] {
        Sample(i, x, y);
        if (controller)
            b.canvas.OnTouchPress(x, y, pen, 1, VormelCanvas::TouchPen, 0);
        else
            b.canvas.Event()->OnMouseDown(ButtonLeft, x, y, pen);
    };
    auto release = [&] {
        if (controller)
            b.canvas.OnTouchRelease(x, y, pen, 1, VormelCanvas::TouchPen);
        else
            b.canvas.Event()->OnMouseUp(ButtonLeft, x, y, pen);
        b.canvas.Data()->Undo()->Clear();
    };
    press();
    QPainter painter(&b.screen);
    for (auto _ : state) {
        if (++i % kStrokeSamples == 0) {
            state.PauseTiming();
            release();
            press();
            state.ResumeTiming();
        }
        Sample(i, x, y);
        const auto t0 = std::chrono::steady_clock::now();
        sample(painter, x, y, pen);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    release();
    Report(state, us);
}

void BM_SampleController(benchmark::State& state)
{
    Bench& b = B();
    RunStroke(
        state,
        [&](QPainter& p, double x, double y, const CStylusParam& pen) {
            b.canvas.OnTouchMove(x, y, pen, 1, VormelCanvas::TouchPen);
            // What the widget's timer and paint event do: a request, then the painted part.
            NRECT dirty;
            const bool need = b.canvas.NeedRepaint(&dirty);
            b.canvas.QtCheckRepaint(&b.widget);
            if (need) b.canvas.QtRepaint(&p, QRect(dirty.x, dirty.y, dirty.width, dirty.height), false);
        },
        true);
}
BENCHMARK(BM_SampleController)->Name("PenSample/controller")->Unit(benchmark::kMicrosecond);

void BM_SampleEngine(benchmark::State& state)
{
    Bench& b = B();
    RunStroke(
        state,
        [&](QPainter& p, double x, double y, const CStylusParam& pen) {
            b.canvas.Event()->OnMouseMove(ButtonLeft, x, y, pen);
            // The same part of the view image painted straight, without the controller.
            CImageViewDirty& dirty = b.canvas.View()->DisplayDirty();
            if (dirty.Size() > 0) {
                const NRECT r = dirty.Rect();
                b.canvas.View()->View()->Display(&p, r.x, r.y, r.x, r.y, r.width, r.height, false);
                dirty.Clear();
            }
        },
        false);
}
BENCHMARK(BM_SampleEngine)->Name("PenSample/event_and_drawImage")->Unit(benchmark::kMicrosecond);

void BM_PinchFrame(benchmark::State& state)
{
    Bench& b = B();
    VormelCanvas& c = b.canvas;
    b.manager.System()->touchOptions[0] = b.manager.System()->touchOptions[1] = 0; // no taps
    CStylusParam pen(1.0);
    c.OnTouchPress(900, 1000, pen, 11, VormelCanvas::TouchFinger, 0);
    c.OnTouchPress(1100, 1000, pen, 12, VormelCanvas::TouchFinger, 0);
    c.OnTouchMove(850, 1000, pen, 11, VormelCanvas::TouchFinger);
    c.OnTouchMove(1150, 1010, pen, 12, VormelCanvas::TouchFinger);
    for (auto _ : state) {
        c.DrawMultiTouchMoveCPU();
        benchmark::ClobberMemory();
    }
    // Put the pointers away without applying the pinch.
    c.OnDeactivate();
    c.InitMtPos();
}
BENCHMARK(BM_PinchFrame)->Name("PinchFrame/controller")->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_PIXMAN
void BM_PinchPixman(benchmark::State& state)
{
    static std::vector<uint32_t> src(size_t(kDoc) * kDoc / 16, 0xFF808080u); // a 2048 x 2048 source
    std::vector<uint32_t> dst(size_t(kClient) * kClient);
    const int side = kDoc / 4;
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, src.data(), side * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kClient, kClient, dst.data(), kClient * 4);
    pixman_f_transform f;
    pixman_f_transform_init_identity(&f);
    pixman_f_transform_rotate(&f, nullptr, std::cos(0.05), std::sin(0.05));
    pixman_f_transform_scale(&f, nullptr, 1 / 1.5, 1 / 1.5);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kClient, kClient);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_PinchPixman)
    ->Name("PinchFrame/pixman_affine_nearest")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
