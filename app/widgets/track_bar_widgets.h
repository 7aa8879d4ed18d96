// Qt hosts of the engine-drawn track-bar models. The model owns the values, the mapping and the drawing;
// the widget sizes it, hands it the painter and whole-pixel pointer input, repaints and calls its owner
// back through plain function pointers (null: no call). Owners configure `bar` directly and read it back
// inside their callbacks; the widgets emit no signals.
#pragma once

#include <QWidget>

#include "engine/widget/track_bar.h"

using TTrackbarCallback = void (*)();

// What every bar does alike: the press, move and release go to the model in whole pixels, the widget
// repaints and the matching callback follows; the paint is the model's. A bar that fills its width (all
// but the level bar) gives the model its size on every resize. Built for the three model kinds.
template <class TBar> class WidgetTrackbarBase : public QWidget
{
public:
    QSize sizeHint() const override;

    TBar bar;
    TTrackbarCallback pressCallback = nullptr;
    TTrackbarCallback releaseCallback = nullptr;
    TTrackbarCallback moveCallback = nullptr;

protected:
    WidgetTrackbarBase(QWidget* parent, bool fillsWidth);

    // After the model took the press.
    virtual void afterPress() {}
    // After the model took a move: whether the move callback follows.
    virtual bool afterMove() { return true; }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool stretching;
};

extern template class WidgetTrackbarBase<vesk::CMultiTrackBar>;
extern template class WidgetTrackbarBase<vesk::CSingleTrackBar>;
extern template class WidgetTrackbarBase<vesk::CStepTrackBar>;

// Two handles (mode 2: output black and white) or three (mode 3: input black, gamma, white) on 0 ... 255;
// in mode 3 the middle handle follows the outer ones while they are dragged. Any other mode has no
// handles. The model keeps the size set at construction.
class WidgetLevelTrackbar : public WidgetTrackbarBase<vesk::CMultiTrackBar>
{
public:
    WidgetLevelTrackbar(int mode, QWidget* parent);

    QSize sizeHint() const override;
    // Handle 1 moves to the midpoint of handles 0 and 2 while an outer handle of a mode 3 bar is dragged.
    void correctGamma();

    int levelMode;

protected:
    void afterPress() override;
    // Only a drag calls back.
    bool afterMove() override;
};

// One handle on 0 ... 255 (opacity and similar), starting at 255; the wheel only calls back.
class WidgetTrackbarSimple : public WidgetTrackbarBase<vesk::CMultiTrackBar>
{
public:
    explicit WidgetTrackbarSimple(QWidget* parent);

    TTrackbarCallback wheelUpCallback = nullptr;
    TTrackbarCallback wheelDownCallback = nullptr;

protected:
    void wheelEvent(QWheelEvent* event) override;
};

// One value through the model's position-to-value table (brush sizes); a resize re-places the handle.
class WidgetTrackbarSimple2 : public WidgetTrackbarBase<vesk::CSingleTrackBar>
{
public:
    explicit WidgetTrackbarSimple2(QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

// A row of integer cells.
class WidgetTrackbarStep : public WidgetTrackbarBase<vesk::CStepTrackBar>
{
public:
    explicit WidgetTrackbarStep(QWidget* parent);
};
