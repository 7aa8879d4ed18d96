// The pen pressure gamma curve: a square showing y = x^gamma whose gamma follows the horizontal pointer
// position. The brush editor's pressure page and the brush environment dialog each hold one.
#pragma once

#include <QString>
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
    // The range of every pressure gamma a brush record takes, from the curve and from older lists alike.
    static constexpr double MIN_GAMMA = 0.2;
    static constexpr double MAX_GAMMA = 4.0;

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
