// A pen sample to pixels on screen through the canvas widget: a synthesized tablet move sent to the widget
// until the repainted widget holds the new pixels, on a 7680 x 4320 document at fit and at 100 % zoom,
// brush sizes 5 and 60, input thread off and on. Peers in the same program: the controller road alone for
// the same samples (controller move, repaint request, the dirty part painted) and a bare QWidget that
// receives the same events and draws the same rectangle with QPainter::drawImage. Per sample: the median
// and the 99th percentile in microseconds.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"

using namespace vesk;

namespace {

constexpr int kDocW = 7680, kDocH = 4320;
constexpr int kWidgetW = 1600, kWidgetH = 1000;
constexpr int kStrokeSamples = 300;

const QPointingDevice* Pen()
{
    static QPointingDevice* pen =
        new QPointingDevice(QStringLiteral("bench pen"), 4444, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    return pen;
}

void Send(QWidget* w, QEvent::Type type, QPointF pos, double pressure)
{
    QTabletEvent e(type, Pen(), pos, pos, pressure, 0, 0, 0, 0, 0, Qt::NoModifier, Qt::LeftButton,
                   Qt::LeftButton);
    QApplication::sendEvent(w, &e);
}

void SendMouse(QWidget* w, QEvent::Type type, QPointF pos)
{
    QMouseEvent e(type, pos, pos, Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPointF Sample(int i)
{
    const double a = i * 0.02;
    return QPointF(800 + 450 * std::cos(a), 500 + 300 * std::sin(a * 1.3));
}

void Report(benchmark::State& state, std::vector<double>& us)
{
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    state.counters["median_us"] = us[us.size() / 2];
    state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

struct Bench
{
    std::unique_ptr<WidgetCanvas> canvas;
    Bench()
    {
        canvas = std::make_unique<WidgetCanvas>(nullptr);
        canvas->Initialize(kDocW, kDocH, 350, kLayer32Bpp);
        canvas->mReady = true;
        canvas->resize(kWidgetW, kWidgetH);
        canvas->show();
        QApplication::processEvents();
        VormelManager* m = canvas->Canvas()->Manager();
        m->Tool()->SetBrushPen();
        m->Control()->SetColor(TBpp32::FromWord(0xFF203040));
    }
    void Setup(int size, bool fit, bool thread)
    {
        VormelManager* m = canvas->Canvas()->Manager();
        CBrushInfo& b = *m->Control()->PenBrush();
        b.SetType(kBrushPen);
        b.SetSize(size, true);
        m->Control()->SetBrushInfo(&b);
        m->System()->eventThread = thread ? 1 : 0;
        if (fit)
            canvas->Canvas()->View()->Event()->OnZoomAdjust();
        else
            canvas->Canvas()->View()->Event()->OnZoom(1.0);
        canvas->Canvas()->OnUpdateView();
        canvas->repaint();
    }
    // The press and the release between strokes, run and shown untimed, so that every timed sample holds
    // the work of one move: the input thread would otherwise run the queued press (the stroke's set-up)
    // and the widget show the last stroke's commit inside the next stroke's first sample, one or two
    // samples in 300, which is where the 99th percentile lies.
    void Flush()
    {
        Settle();
        canvas->Canvas()->QtCheckRepaint(canvas.get());
        QApplication::sendPostedEvents(canvas.get(), QEvent::UpdateRequest);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Until the input thread has run every queued event (bounded, so a stuck queue shows as a slow sample).
    void Settle()
    {
        VormelCanvasThread* t = canvas->Thread();
        if (!t || !t->Enabled()) return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (t->QueueIndex() < t->QueueSize() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }
};

Bench& B()
{
    static Bench* b = new Bench();
    return *b;
}

void BM_Widget(benchmark::State& state)
{
    Bench& b = B();
    const bool fit = state.range(0) != 0;
    const int size = int(state.range(1));
    const bool thread = state.range(2) != 0;
    b.Setup(size, fit, thread);
    WidgetCanvas* w = b.canvas.get();
    std::vector<double> us;
    int i = 0;
    auto press = [&] {
        Send(w, QEvent::TabletPress, Sample(i), 0);
        SendMouse(w, QEvent::MouseButtonPress, Sample(i));
        b.Flush();
    };
    auto release = [&] {
        Send(w, QEvent::TabletMove, Sample(i), 0);
        Send(w, QEvent::TabletRelease, Sample(i), 0);
        SendMouse(w, QEvent::MouseButtonRelease, Sample(i));
        b.Settle();
        w->Canvas()->Data()->Undo()->Clear();
    };
    press();
    for (auto _ : state) {
        if (++i % kStrokeSamples == 0) {
            state.PauseTiming();
            release();
            press();
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        Send(w, QEvent::TabletMove, Sample(i), 0.8);
        b.Settle();
        w->Canvas()->QtCheckRepaint(w);
        QApplication::sendPostedEvents(w, QEvent::UpdateRequest);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    release();
    b.canvas->Canvas()->Manager()->System()->eventThread = 0;
    Report(state, us);
}
BENCHMARK(BM_Widget)
    ->Name("PenSample/widget")
    ->ArgNames({"fit", "size", "thread"})
    ->ArgsProduct({{1, 0}, {5, 60}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The same samples into the widget's controller, painted into an image: the road without the widget.
void BM_Controller(benchmark::State& state)
{
    Bench& b = B();
    const bool fit = state.range(0) != 0;
    b.Setup(int(state.range(1)), fit, false);
    VormelCanvas& c = *b.canvas->Canvas();
    QImage screen(kWidgetW, kWidgetH, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&screen);
    QWidget idle;
    std::vector<double> us;
    int i = 0;
    CStylusParam pen(0.8);
    // What the release and the press left to show, painted untimed as the widget road does.
    auto flush = [&] {
        NRECT dirty;
        const bool need = c.NeedRepaint(&dirty);
        c.QtCheckRepaint(&idle);
        if (need) c.QtRepaint(&painter, QRect(dirty.x, dirty.y, dirty.width, dirty.height), false);
    };
    auto press = [&] {
        const QPointF p = Sample(i);
        c.OnTouchPress(p.x(), p.y(), pen, 1, VormelCanvas::TouchPen, 0);
        flush();
    };
    auto release = [&] {
        const QPointF p = Sample(i);
        c.OnTouchRelease(p.x(), p.y(), pen, 1, VormelCanvas::TouchPen);
        c.Data()->Undo()->Clear();
    };
    press();
    for (auto _ : state) {
        if (++i % kStrokeSamples == 0) {
            state.PauseTiming();
            release();
            press();
            state.ResumeTiming();
        }
        const QPointF p = Sample(i);
        const auto t0 = std::chrono::steady_clock::now();
        c.OnTouchMove(p.x(), p.y(), pen, 1, VormelCanvas::TouchPen);
        NRECT dirty;
        const bool need = c.NeedRepaint(&dirty);
        c.QtCheckRepaint(&idle);
        if (need) c.QtRepaint(&painter, QRect(dirty.x, dirty.y, dirty.width, dirty.height), false);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    release();
    Report(state, us);
}
BENCHMARK(BM_Controller)
    ->Name("PenSample/controller")
    ->ArgNames({"fit", "size"})
    ->ArgsProduct({{1, 0}, {5, 60}})
    ->Unit(benchmark::kMicrosecond);

// A bare widget taking the same events and drawing the sample's rectangle of an image.
class BareWidget : public QWidget
{
public:
    BareWidget() : image(kWidgetW, kWidgetH, QImage::Format_ARGB32_Premultiplied) { image.fill(Qt::white); }
    QImage image;
    QRect rect;
    int side = 5;

protected:
    void tabletEvent(QTabletEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        rect = QRect(p.x() - side, p.y() - side, 2 * side + 1, 2 * side + 1);
        e->accept();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(rect.topLeft(), image, rect);
    }
};

void BM_BareWidget(benchmark::State& state)
{
    static BareWidget* w = [] {
        auto* b = new BareWidget();
        b->resize(kWidgetW, kWidgetH);
        b->show();
        QApplication::processEvents();
        return b;
    }();
    w->side = int(state.range(0));
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        ++i;
        const auto t0 = std::chrono::steady_clock::now();
        Send(w, QEvent::TabletMove, Sample(i), 0.8);
        w->update(w->rect);
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    Report(state, us);
}
BENCHMARK(BM_BareWidget)
    ->Name("PenSample/bare_qwidget")
    ->ArgName("size")
    ->Arg(5)
    ->Arg(60)
    ->Unit(benchmark::kMicrosecond);

} // namespace
