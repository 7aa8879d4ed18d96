// The view's scroll bars: their ranges follow the canvas, and their values follow the view's scroll.
#include "engine/view/view.h"

#include "engine/document/engine.h"
#include "engine/view/view_info.h"
#include "engine/view/view_place_internal.h"
#include "vesk/geometry/rect.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QThread>

#include <cmath>

namespace vesk {

namespace {

// Runs f now on the scroll bar's own (UI) thread, or queues it there from any other thread: a correction
// asked by the input thread must never wait for the UI thread, which may itself wait for the drawing lock.
template <class F> void OnBarThread(QScrollBar* bar, F f)
{
    if (QThread::currentThread() == bar->thread())
        f();
    else
        QMetaObject::invokeMethod(bar, f, Qt::QueuedConnection);
}

} // namespace

void CDovidView::InitScrollBar()
{
    if (scrollH == nullptr || scrollV == nullptr) return;
    const NRECT doc(0, 0, engine ? engine->Width() : 0, engine ? engine->Height() : 0);
    double bw = 0.0, bh = 0.0;
    MinRotRect(&doc, info->Rot(), &bw, &bh);
    const double z = info->Zoom();
    const int hmax = TruncInt(bw * z + 2.0 * clientWidth);
    const int vmax = TruncInt(bh * z + 2.0 * clientHeight);
    const int cw = clientWidth;
    const int ch = clientHeight;
    QScrollBar* h = scrollH;
    QScrollBar* v = scrollV;
    OnBarThread(h, [h, hmax, cw] {
        h->setMinimum(0);
        h->setMaximum(hmax);
        h->setPageStep(cw);
    });
    OnBarThread(v, [v, vmax, ch] {
        v->setMinimum(0);
        v->setMaximum(vmax);
        v->setPageStep(ch);
    });
    CorrectScrollBar();
}

void CDovidView::CorrectScrollBar()
{
    if (scrollH == nullptr || scrollV == nullptr) return;
    const double th = info->Rot();
    const double vx = info->ViewX();
    const double vy = info->ViewY();
    const double f = vx * std::cos(th) + vy * std::sin(th);
    const double g = vy * std::cos(th) - vx * std::sin(th);
    const bool mirrored = info->UseMirror();
    QScrollBar* hb = scrollH;
    QScrollBar* vb = scrollV;
    // The maxima are read where the values are set, so a queued range change is seen first.
    OnBarThread(hb, [hb, f, mirrored] {
        const int hmax = hb->maximum();
        int h = TruncInt(hmax / 2 - f);
        if (mirrored) h = hmax - h;
        if (hb->value() != h) hb->setValue(h);
    });
    OnBarThread(vb, [vb, g] {
        const int v = TruncInt(vb->maximum() / 2 - g);
        if (vb->value() != v) vb->setValue(v);
    });
}

void CDovidView::EffectScrollBar()
{
    if (scrollH == nullptr || scrollV == nullptr) return;
    double f = double(scrollH->maximum() / 2 - scrollH->value());
    const double g = double(scrollV->maximum() / 2 - scrollV->value());
    if (info->UseMirror()) f = -f;
    const double th = info->Rot();
    info->SetView(f * std::cos(th) - g * std::sin(th), g * std::cos(th) + f * std::sin(th));
}

} // namespace vesk
