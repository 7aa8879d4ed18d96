/*
 * Wraps the gamma curve widget in a page of fixed width: the curve reports the end of a mouse drag
 * through a callback, and setGamma pushes a value into it from outside.
 */
#include "app/brush_editor/widget_brush_edit_pressure.h"

#include <QVBoxLayout>

#include "app/brush_editor/dialog_brush_edit.h"
#include "engine/base/dovid.h"

WidgetBrushEditPressure::WidgetBrushEditPressure(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(4, 4, 4, 4);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Minimum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    gammaWidget = new WidgetBrushGamma(this);
    gammaWidget->setMouseUpCallback(gBrushEditPressureTrackUp);
    column->addWidget(gammaWidget);
    column->addStretch();
}

QSize WidgetBrushEditPressure::sizeHint() const
{
    return QSize(vesk::CDovid::MagInt(350), vesk::CDovid::MagInt(50));
}

void WidgetBrushEditPressure::setGamma(double g)
{
    // The value goes in first, because updateView and the repaint work from it.
    gammaWidget->gamma = g;
    gammaWidget->updateView();
    gammaWidget->update();
}

void WidgetBrushEditPressure::paintEvent(QPaintEvent*) {}
