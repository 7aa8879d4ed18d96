/*
 * Connects Qt's mouse, paint and resize events to track-bar models that hold the values and draw
 * themselves. One template carries the shared path: round the pointer, pass it to the model, run
 * the subclass hook, schedule a repaint and call the owner. The hooks run before the callback, so
 * an owner reading the bar there gets corrected values. The subclasses set up handles and ranges
 * and add what their kind needs, such as the wheel or the gamma correction.
 */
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

// The multi-handle model draws at the UI scale; the single-value and step models draw in pixels.
void NDisplay(vesk::CMultiTrackBar& bar, QPainter* painter)
{
    bar.Display(painter, CDovid::UIMag());
}

// Overloads let the one paintEvent template serve the three models, whose Display calls differ.
void NDisplay(vesk::CSingleTrackBar& bar, QPainter* painter)
{
    bar.Display(painter);
}

void NDisplay(vesk::CStepTrackBar& bar, QPainter* painter)
{
    bar.Display(painter);
}

} // namespace

template <class TBar>
WidgetTrackbarBase<TBar>::WidgetTrackbarBase(QWidget* parent, bool fillsWidth)
    : QWidget(parent), stretching(fillsWidth)
{
    // The stretching bars fill the width and keep a fixed height.
    if (stretching) setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
}

template <class TBar> QSize WidgetTrackbarBase<TBar>::sizeHint() const
{
    // With MinimumExpanding the hint is also the least width, so 1 lets a stretching bar shrink
    // almost to nothing.
    return QSize(1, CDovid::MagInt(16));
}

template <class TBar> void WidgetTrackbarBase<TBar>::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseDown(p.x(), p.y());
    afterPress();
    // update() only schedules the paint, so changes the callback makes to the bar are drawn in the
    // same repaint.
    update();
    NCall(pressCallback);
}

template <class TBar> void WidgetTrackbarBase<TBar>::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseUp(p.x(), p.y());
    update();
    NCall(releaseCallback);
}

template <class TBar> void WidgetTrackbarBase<TBar>::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = NRoundPointer(event->position());
    bar.OnMouseMove(p.x(), p.y());
    // Where afterMove is not overridden the callback follows each move event, whether or not a
    // handle is being dragged.
    if (afterMove()) NCall(moveCallback);
    update();
}

template <class TBar> void WidgetTrackbarBase<TBar>::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    NDisplay(bar, &painter);
}

template <class TBar> void WidgetTrackbarBase<TBar>::resizeEvent(QResizeEvent*)
{
    if (stretching) bar.InitPos(0, 0, width(), height());
}

// The template bodies live in this source file, so another model kind needs a line here, an extern
// declaration in the header and an NDisplay overload.
template class WidgetTrackbarBase<vesk::CMultiTrackBar>;
template class WidgetTrackbarBase<vesk::CSingleTrackBar>;
template class WidgetTrackbarBase<vesk::CStepTrackBar>;

WidgetLevelTrackbar::WidgetLevelTrackbar(int mode, QWidget* parent)
    : WidgetTrackbarBase(parent, false), levelMode(mode)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The same size as sizeHint; with the Fixed policy and no resizing of the model, the two must
    // agree.
    bar.InitPos(0, 0, CDovid::MagInt(200), CDovid::MagInt(20));
    bar.InitRange(0, 255, 255);
    if (mode == 2) {
        bar.AddPos(0);
        bar.AddPos(255);
    } else if (mode == 3) {
        // The order of adding gives the indices that correctGamma relies on: 0 black, 1 gamma, 2
        // white.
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
    // A drag of handle 1 itself is left alone, or the gamma could not be set by hand. With the
    // outer handles at 0 and 200 the middle one goes to 100.
    if (levelMode == 3 && bar.Dragging() && bar.Selected() != 1) bar.SetMiddle(1);
}

void WidgetLevelTrackbar::afterPress()
{
    correctGamma();
}

bool WidgetLevelTrackbar::afterMove()
{
    if (!bar.Dragging()) return false;
    correctGamma();
    return true;
}

WidgetTrackbarSimple::WidgetTrackbarSimple(QWidget* parent) : WidgetTrackbarBase(parent, true)
{
    bar.InitRange(0, 255, 255);
    bar.AddPos(255);
}

void WidgetTrackbarSimple::wheelEvent(QWheelEvent* event)
{
    // One call per event whatever its size: a delta of 240 calls once, and a purely sideways
    // scroll, with 0 here, not at all.
    const int delta = event->angleDelta().y();
    if (delta > 0)
        NCall(wheelUpCallback);
    else if (delta < 0)
        NCall(wheelDownCallback);
}

WidgetTrackbarSimple2::WidgetTrackbarSimple2(QWidget* parent) : WidgetTrackbarBase(parent, true) {}

void WidgetTrackbarSimple2::resizeEvent(QResizeEvent* event)
{
    // The base passes the new size to the model first; UpdateValue then works from it.
    WidgetTrackbarBase::resizeEvent(event);
    // The handle's pixel position depends on the width; the value stays.
    bar.UpdateValue();
}

WidgetTrackbarStep::WidgetTrackbarStep(QWidget* parent) : WidgetTrackbarBase(parent, true) {}
