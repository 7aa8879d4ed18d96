// The pen pressure gamma curve (y = x^gamma, set from the horizontal pointer position) and the editor's
// pen pressure page that frames it. The brush environment dialog holds a curve of its own.
#pragma once

#include <QWidget>

#include <cstdint>

#include "vesk/core/tick.h"
#include "vesk/image/image_view.h"

namespace vesk {
class CImage32;
}

class WidgetBrushGamma : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushGamma(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    void setMouseUpCallback(void (*callback)()) { mouseUp = callback; }
    // Redraws the surface from gamma without scheduling a repaint.
    void updateView();
    // gamma from a widget x: 0.2 at the left edge, 1.0 at the centre, 4.0 at the right edge.
    void setGammaFromPos(int x);
    void gammaEvent(int x);
    void OnResize();

    // The gamma a position gives on a surface w pixels wide.
    static double GammaFromPos(int x, int w);
    // The background, the centre cross and the curve, without the caption.
    static void DrawCurve(vesk::CImage32* image, double gamma);
    static QString Caption(double gamma);
    // The clock of the double-click suppression; null restores the tick.
    static void SetClock(vesk::TTickSource clock);

    vesk::CImageView surface;
    double gamma = 1.0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void (*mouseUp)() = nullptr;
    uint64_t lastDoubleClick = 0;
};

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
