// The editor's pen pressure page: a frame around the pressure gamma curve.
#pragma once

#include <QWidget>

#include "app/brush/widget_brush_gamma.h"

// The editor's "Pen Pressure Correction" page.
class WidgetBrushEditPressure : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPressure(QWidget* parent = nullptr);

    QSize sizeHint() const override;

    // The curve's gamma, redrawn when set.
    void setGamma(double g);
    double gamma() const { return gammaWidget->gamma; }

    WidgetBrushGamma* gammaWidget = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
};
