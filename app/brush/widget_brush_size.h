// The brush size palette: a grid of preset sizes. Pointing at a size previews it on the canvas, clicking
// makes it the current brush's size through the size controls, and the previous-size and next-size
// commands step through the list.
#pragma once

#include <QWidget>

#include <vector>

#include "app/panels/brush_size.h"
#include "app/widgets/dock_panel_state.h"

class QAction;
class QScrollBar;

class WidgetBrushSize : public QWidget
{
    Q_OBJECT

public:
    explicit WidgetBrushSize(QWidget* parent = nullptr);
    ~WidgetBrushSize() override;

    QSize sizeHint() const override;
    CDockPanelState& state() { return m_state; }

    static std::vector<double> DefaultBrushSizeList();
    // The sizes the palette offers, in the order stored or typed; the main window's settings load and
    // store them ("BrushSize.ini").
    static std::vector<double>& SizeList();

    double hoveringBrushSize() const;
    void applyBrushSize();
    void prevSize();
    void nextSize();
    void updateCanvas();
    void OnResize();
    static QString Str(int n);

    vesk::CDovidBrushSizeView model;
    QScrollBar* bar = nullptr;
    QAction* editAction = nullptr;

public Q_SLOTS:
    void onMenuEdit();
    void onScroll(int) { update(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // True while the active canvas's input thread works on a stroke.
    static bool CanvasBusy();

    CDockPanelState m_state;
    int wheelSum = 0;
};
