/*
 * Shows and edits one response curve, the one that source selects in the control bic points to.
 * Press, move and release first ask ActiveCurve for the curve and do nothing without one;
 * otherwise edit changes the curve in place and the widget repaints at once. Only a release calls
 * callback, so a drag reports once, at its end. The other two classes draw nothing of their own.
 */
#include "app/brush_editor/widget_brush_input.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

#include "engine/base/dovid.h"
#include "engine/brush/input_control.h"

namespace {

// Halves go away from zero: 12.5 becomes 13 and -0.5 becomes -1.
int Round(double v)
{
    return int(std::round(v));
}

} // namespace

WidgetBrushInput::WidgetBrushInput(QWidget* parent) : QWidget(parent)
{
    // Without tracking, moves arrive only while a button is held, and the cursor would not change
    // on hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize WidgetBrushInput::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(128), vesk::CDovid::MagInt(128));
}

vesk::CInputOutputCurve* WidgetBrushInput::ActiveCurve() const
{
    // The range test must come before enabled[source], which it keeps inside the array.
    if (!bic || source < 0 || source >= vesk::CBrushInputControl::SourceNum || !bic->enabled[source])
        return nullptr;
    return &bic->curves[source];
}

void WidgetBrushInput::paintEvent(QPaintEvent*)
{
    if (!bic || source < 0 || source >= vesk::CBrushInputControl::SourceNum) return;
    if (bic->enabled[source] && isEnabled()) {
        const vesk::CInputOutputCurve* curve = &bic->curves[source];
        vesk::CCurveDraw::DrawBG(&surface);
        vesk::CCurveDraw::DrawCurve(&surface, curve, vesk::TBpp32::FromWord(0xff000000), 128);
        vesk::CCurveDraw::DrawAnchor(&surface, curve);
    } else {
        surface.Fill(vesk::TBpp32::FromWord(0xff808080));
    }
    QPainter painter(this);
    surface.Display(&painter, 0, 0, false);
}

// Every button edits as the left one: a point goes only by being dragged out of the square.
void WidgetBrushInput::mousePressEvent(QMouseEvent* event)
{
    vesk::CInputOutputCurve* curve = ActiveCurve();
    if (!curve) return;
    edit.OnMouseDown(curve, Round(event->position().x()), Round(event->position().y()), vesk::ButtonLeft);
    repaint();
}

void WidgetBrushInput::mouseMoveEvent(QMouseEvent* event)
{
    vesk::CInputOutputCurve* curve = ActiveCurve();
    if (!curve) return;
    const int x = Round(event->position().x()), y = Round(event->position().y());
    edit.OnMouseMove(curve, x, y);
    repaint();
    // Asked after the move has been applied, so the cursor fits the changed curve; a vertex is
    // tried before the line and wins where both match.
    if (edit.OnVertex(curve, x, y))
        setCursor(Qt::SizeAllCursor);
    else if (edit.OnLine(curve, x, y))
        setCursor(Qt::CrossCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void WidgetBrushInput::mouseReleaseEvent(QMouseEvent* event)
{
    vesk::CInputOutputCurve* curve = ActiveCurve();
    if (!curve) return;
    edit.OnMouseUp(curve, Round(event->position().x()), Round(event->position().y()), vesk::ButtonLeft);
    repaint();
    if (callback) callback();
}

void WidgetBrushInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Drawing and hit testing share widget coordinates, so both take the same size.
    surface.Resize(width(), height());
    edit.Resize(width(), height());
}

WidgetBrushInputView::WidgetBrushInputView(QWidget* parent) : QWidget(parent) {}

QSize WidgetBrushInputView::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(128), vesk::CDovid::MagInt(128));
}

WidgetBrushInputData::WidgetBrushInputData(QWidget* parent) : QWidget(parent)
{
    check = new QCheckBox(QStringLiteral("Input"));
    view = new WidgetBrushInputView(nullptr);
}

WidgetBrushInputData::~WidgetBrushInputData()
{
    // Both were created without a parent, so Qt would not delete them along with this widget.
    delete check;
    delete view;
}
