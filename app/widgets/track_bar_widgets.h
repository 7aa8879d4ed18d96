// Qt hosts of the engine-drawn track-bar models. The model owns the values, the mapping and the drawing;
// the widget sizes it, hands it the painter and whole-pixel pointer input, repaints and calls its owner
// back through plain function pointers (null: no call). Owners configure `bar` directly and read it back
// inside their callbacks; the widgets emit no signals.
#pragma once

#include <QWidget>

#include "engine/widget/track_bar.h"

using TTrackbarCallback = void (*)();

// Two handles (mode 2: output black and white) or three (mode 3: input black, gamma, white) on 0 ... 255;
// in mode 3 the middle handle follows the outer ones while they are dragged. Any other mode has no
// handles. The model keeps the size set at construction.
class WidgetLevelTrackbar : public QWidget
{
public:
    WidgetLevelTrackbar(int mode, QWidget* parent);

    QSize sizeHint() const override;
    // Handle 1 moves to the midpoint of handles 0 and 2 while an outer handle of a mode 3 bar is dragged.
    void correctGamma();

    vesk::CMultiTrackBar bar;
    int levelMode;
    TTrackbarCallback pressCallback = nullptr;
    TTrackbarCallback releaseCallback = nullptr;
    TTrackbarCallback moveCallback = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// One handle on 0 ... 255 (opacity and similar), starting at 255; the wheel only calls back.
class WidgetTrackbarSimple : public QWidget
{
public:
    explicit WidgetTrackbarSimple(QWidget* parent);

    QSize sizeHint() const override;

    vesk::CMultiTrackBar bar;
    TTrackbarCallback pressCallback = nullptr;
    TTrackbarCallback releaseCallback = nullptr;
    TTrackbarCallback moveCallback = nullptr;
    TTrackbarCallback wheelUpCallback = nullptr;
    TTrackbarCallback wheelDownCallback = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// One value through the model's position-to-value table (brush sizes); a resize re-places the handle.
class WidgetTrackbarSimple2 : public QWidget
{
public:
    explicit WidgetTrackbarSimple2(QWidget* parent);

    QSize sizeHint() const override;

    vesk::CSingleTrackBar bar;
    TTrackbarCallback pressCallback = nullptr;
    TTrackbarCallback releaseCallback = nullptr;
    TTrackbarCallback moveCallback = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// A row of integer cells.
class WidgetTrackbarStep : public QWidget
{
public:
    explicit WidgetTrackbarStep(QWidget* parent);

    QSize sizeHint() const override;

    vesk::CStepTrackBar bar;
    TTrackbarCallback pressCallback = nullptr;
    TTrackbarCallback releaseCallback = nullptr;
    TTrackbarCallback moveCallback = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};
