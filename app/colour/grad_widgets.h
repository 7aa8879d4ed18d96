// The three small widgets of the gradient editor: the gradient list (pick, scroll, reorder by dragging),
// the bar of the current gradient with one mark per anchor (pick and drag the active anchor), and the
// swatch of the active anchor's colour. Drawing and hit testing are the panel models'; these widgets add
// geometry, the device pixel ratio, event forwarding and the refreshes of the editor. UI thread only.
#pragma once

#include <QWidget>

#include "app/panels/gradient_list.h"

class DialogGradEdit;
class QScrollBar;

class WidgetGradList : public QWidget
{
    Q_OBJECT
public:
    WidgetGradList(QWidget* parent, DialogGradEdit* owner);

    QSize sizeHint() const override;
    // Selects row i in the model and makes it the current gradient; nothing is repainted.
    void SetIndex(int i);
    // The layout of a resize without the repaint; it also empties the preview cache.
    void doResize();

    vesk::CDovidGradList& Model() { return model; }
    QScrollBar* ScrollBar() const { return bar; }

    // The scroll position while no list is shown, shared by every editor of the run.
    static int gScrollPos;

public Q_SLOTS:
    void onSliderChanged(int value);
    void onSliderReleased();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The model's selection becomes current and the editor follows it.
    void afterPick();

    DialogGradEdit* owner;
    vesk::CDovidGradList model;
    QScrollBar* bar = nullptr;
};

class WidgetGradEdit : public QWidget
{
    Q_OBJECT
public:
    WidgetGradEdit(QWidget* parent, DialogGradEdit* owner);

    QSize sizeHint() const override;
    vesk::CDovidGradEdit& Model() { return model; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    DialogGradEdit* owner;
    vesk::CDovidGradEdit model;
};

class WidgetGradColor : public QWidget
{
    Q_OBJECT
public:
    WidgetGradColor(QWidget* parent, DialogGradEdit* owner);

    QSize sizeHint() const override;
    // The colour shown for the active anchor: fore or background colour, or its own; none without one.
    static bool EffectiveColour(const vesk::CGradMapMaker::Anchor* anchor, uint32_t* argb);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    DialogGradEdit* owner;
};
