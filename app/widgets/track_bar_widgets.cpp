#include "app/widgets/track_bar_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "app/widgets/pointer_round.h"
#include "engine/base/dovid.h"

using vesk::CDovid;

namespace {

void NCall(TTrackbarCallback callback)
{
    if (callback) callback();
}

// The bars fill the width and keep a fixed height.
void NInitStretchingBar(QWidget* widget)
{
    widget->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

} // namespace

WidgetLevelTrackbar::WidgetLevelTrackbar(int mode, QWidget* parent) : QWidget(parent), levelMode(mode)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar.InitPos(0, 0, CDovid::MagInt(200), CDovid::MagInt(20));
    bar.InitRange(0, 255, 255);
    if (mode == 2) {
        bar.AddPos(0);
        bar.AddPos(255);
    } else if (mode == 3) {
        bar.AddPos(0);
        bar.AddPos(128);
        bar.AddPos(255);
    }
}

QSize WidgetLevelTrackbar::sizeHint() const
{
    return QSize(CDovid::MagInt(200), CDovid::MagInt(20));
}

void WidgetLevelTrackbar::correctGamma()
{
    if (levelMode == 3 && bar.Dragging() && bar.Selected() != 1) bar.SetMiddle(1);
}

void WidgetLevelTrackbar::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseDown(p.x(), p.y());
    correctGamma();
    update();
    NCall(pressCallback);
}

void WidgetLevelTrackbar::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseUp(p.x(), p.y());
    update();
    NCall(releaseCallback);
}

void WidgetLevelTrackbar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseMove(p.x(), p.y());
    if (bar.Dragging()) {
        correctGamma();
        NCall(moveCallback);
    }
    update();
}

void WidgetLevelTrackbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bar.Display(&painter, CDovid::UIMag());
}

WidgetTrackbarSimple::WidgetTrackbarSimple(QWidget* parent) : QWidget(parent)
{
    NInitStretchingBar(this);
    bar.InitRange(0, 255, 255);
    bar.AddPos(255);
}

QSize WidgetTrackbarSimple::sizeHint() const
{
    return QSize(1, CDovid::MagInt(16));
}

void WidgetTrackbarSimple::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseDown(p.x(), p.y());
    update();
    NCall(pressCallback);
}

void WidgetTrackbarSimple::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseUp(p.x(), p.y());
    update();
    NCall(releaseCallback);
}

void WidgetTrackbarSimple::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseMove(p.x(), p.y());
    update();
    NCall(moveCallback);
}

void WidgetTrackbarSimple::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta > 0)
        NCall(wheelUpCallback);
    else if (delta < 0)
        NCall(wheelDownCallback);
}

void WidgetTrackbarSimple::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bar.Display(&painter, CDovid::UIMag());
}

void WidgetTrackbarSimple::resizeEvent(QResizeEvent*)
{
    bar.InitPos(0, 0, width(), height());
}

WidgetTrackbarSimple2::WidgetTrackbarSimple2(QWidget* parent) : QWidget(parent)
{
    NInitStretchingBar(this);
}

QSize WidgetTrackbarSimple2::sizeHint() const
{
    return QSize(1, CDovid::MagInt(16));
}

void WidgetTrackbarSimple2::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseDown(p.x(), p.y());
    update();
    NCall(pressCallback);
}

void WidgetTrackbarSimple2::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseUp(p.x(), p.y());
    update();
    NCall(releaseCallback);
}

void WidgetTrackbarSimple2::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseMove(p.x(), p.y());
    update();
    NCall(moveCallback);
}

void WidgetTrackbarSimple2::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bar.Display(&painter);
}

void WidgetTrackbarSimple2::resizeEvent(QResizeEvent*)
{
    bar.InitPos(0, 0, width(), height());
    // The handle's pixel position depends on the width; the value stays.
    bar.UpdateValue();
}

WidgetTrackbarStep::WidgetTrackbarStep(QWidget* parent) : QWidget(parent)
{
    NInitStretchingBar(this);
}

QSize WidgetTrackbarStep::sizeHint() const
{
    return QSize(1, CDovid::MagInt(16));
}

void WidgetTrackbarStep::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseDown(p.x(), p.y());
    update();
    NCall(pressCallback);
}

void WidgetTrackbarStep::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseUp(p.x(), p.y());
    update();
    NCall(releaseCallback);
}

void WidgetTrackbarStep::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseMove(p.x(), p.y());
    update();
    NCall(moveCallback);
}

void WidgetTrackbarStep::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    bar.Display(&painter);
}

void WidgetTrackbarStep::resizeEvent(QResizeEvent*)
{
    bar.InitPos(0, 0, width(), height());
}
