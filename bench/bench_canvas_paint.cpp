// The canvas widget's repaint road: a dirty rectangle of the view through QtCheckRepaint, the widget's
// paint and the copy of the view image to the window, for rectangles of 128 and 512 pixels and the full
// view, at 1920 x 1080 and 3840 x 2160 (device pixels). Beside it, the same rectangle composited with
// pixman (SRC and OVER, a8r8g8b8) and copied row by row with memcpy, the floor. Then the refresh dispatcher
// with the flag sets 33, 2080 and 2720 over an active canvas.
//
// Offscreen; the device pixel ratio is the process's: run with QT_SCALE_FACTOR=2 for ratio 2.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <cstring>
#include <memory>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "engine/view/view.h"
#include "vesk/image/image_view.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace vesk;

namespace {

struct TViewSize
{
    int w, h;
};
const TViewSize kSizes[] = {{1920, 1080}, {3840, 2160}};

// One canvas widget per view size, shown, with a document larger than the view.
struct CanvasAt
{
    std::unique_ptr<WidgetCanvas> widget;

    explicit CanvasAt(TViewSize s)
    {
        widget = std::make_unique<WidgetCanvas>(nullptr);
        widget->Canvas()->Initialize(4096, 4096, 350);
        const double r = widget->devicePixelRatioF();
        widget->resize(int(s.w / r), int(s.h / r));
        widget->show();
        widget->mReady = true;
        QApplication::processEvents();
        widget->onResize();
        QApplication::processEvents();
    }
};

// Kept for the run: they must not outlive the application object at exit.
CanvasAt& Canvas(int size)
{
    static CanvasAt* canvases[2] = {};
    if (!canvases[size]) canvases[size] = new CanvasAt(kSizes[size]);
    return *canvases[size];
}

// Side 0: the full view.
void RectOf(int side, TViewSize s, int& x, int& y, int& w, int& h)
{
    if (side == 0) {
        x = y = 0;
        w = s.w;
        h = s.h;
        return;
    }
    w = h = side;
    x = (s.w - side) / 2;
    y = (s.h - side) / 2;
}

void BM_RepaintRoad(benchmark::State& state)
{
    const int size = int(state.range(0)), side = int(state.range(1));
    CanvasAt& c = Canvas(size);
    CDovidView* view = c.widget->Canvas()->View();
    int x, y, w, h;
    RectOf(side, {view->View()->Width(), view->View()->Height()}, x, y, w, h);
    for (auto _ : state) {
        view->Dirty().Push(view->View(), x, y, w, h);
        c.widget->checkRepaint();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
    state.counters["ratio"] = c.widget->devicePixelRatioF();
}

void BM_Memcpy(benchmark::State& state)
{
    const TViewSize s = kSizes[state.range(0)];
    int x, y, w, h;
    RectOf(int(state.range(1)), s, x, y, w, h);
    std::vector<uint32_t> src(size_t(s.w) * s.h, 0xFF808080u), dst(size_t(s.w) * s.h);
    for (auto _ : state) {
        for (int row = y; row < y + h; ++row)
            std::memcpy(&dst[size_t(row) * s.w + x], &src[size_t(row) * s.w + x], size_t(w) * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

#if KV_HAVE_PIXMAN
void PixmanComposite(benchmark::State& state, pixman_op_t op)
{
    const TViewSize s = kSizes[state.range(0)];
    int x, y, w, h;
    RectOf(int(state.range(1)), s, x, y, w, h);
    std::vector<uint32_t> src(size_t(s.w) * s.h, 0xC0806040u), dst(size_t(s.w) * s.h, 0xFFFFFFFFu);
    pixman_image_t* ps = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, src.data(), s.w * 4);
    pixman_image_t* pd = pixman_image_create_bits(PIXMAN_a8r8g8b8, s.w, s.h, dst.data(), s.w * 4);
    for (auto _ : state) {
        pixman_image_composite32(op, ps, nullptr, pd, x, y, 0, 0, x, y, w, h);
        benchmark::DoNotOptimize(dst.data());
    }
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
void BM_PixmanSrc(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_SRC);
}
void BM_PixmanOver(benchmark::State& state)
{
    PixmanComposite(state, PIXMAN_OP_OVER);
}
#endif

void BM_DovidUpdate(benchmark::State& state)
{
    static MainWindow* window = [] {
        auto* w = new MainWindow();
        w->resize(1280, 800);
        w->show();
        auto* c = new WidgetCanvas(nullptr);
        c->Canvas()->Initialize(2048, 2048, 350);
        QMdiSubWindow* sub = w->Central()->mdiArea->addSubWindow(c);
        sub->showMaximized();
        c->mReady = true;
        QApplication::processEvents();
        return w;
    }();
    const int flags = int(state.range(0));
    for (auto _ : state) {
        window->dovidUpdate(flags);
        QApplication::processEvents();
    }
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int size = 0; size < 2; ++size)
        for (int side : {128, 512, 0})
            b->Args({size, side});
}

} // namespace

BENCHMARK(BM_RepaintRoad)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#if KV_HAVE_PIXMAN
BENCHMARK(BM_PixmanSrc)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PixmanOver)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
#endif
BENCHMARK(BM_Memcpy)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DovidUpdate)->Arg(33)->Arg(2080)->Arg(2720)->Unit(benchmark::kMicrosecond);
