// The editor's pen pressure page: the pressure response of the brush. Until its curve is built the page
// keeps the response it was shown, so that a write-back stores what the brush had.
#pragma once

#include <QWidget>

class WidgetBrushEditPressure : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushEditPressure(QWidget* parent = nullptr) : QWidget(parent) {}

    void setGamma(double g) { gammaValue = g; }
    double gamma() const { return gammaValue; }

private:
    double gammaValue = 1.0;
};
