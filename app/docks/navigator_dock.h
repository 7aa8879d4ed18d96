// The navigator dock: a thumbnail of the active document with the part the view shows, dragged to pan and
// zoom; a tool bar of view buttons; and a zoom bar and a rotation bar that show while the pointer is over
// the dock. The dock keeps no document state: it reads the active canvas on every event and changes the
// view only through the canvas's view commands.
//
// Threads: the UI thread.
#pragma once

#include <QWidget>

#include <cstdint>

#include "app/panels/navigator.h"
#include "app/widgets/dock_panel_state.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/curve.h"

class QAction;
class QLabel;
class QSlider;
class QToolBar;
class WidgetCanvas;
class WidgetNavi;

class WidgetNaviMain : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetNaviMain(QWidget* parent = nullptr);

    // Refits the thumbnail to the widget; redraws when forced or when the document, scale or view changed.
    void OnResize(bool force);
    void UpdateView();
    // Redraws the thumbnail from the merged image when that has changed, never during engine work, a
    // transform or an opacity drag.
    void CheckDirty();
    // Enough height for the preview to show the document when the docks beside it crowd the column.
    QSize minimumSizeHint() const override;

    vesk::CDovidNavigator navigator;
    uint32_t button = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void devicePoint(const QPointF& p, int& x, int& y) const;
};

class WidgetNaviPanel : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetNaviPanel(QWidget* parent = nullptr);
    void updatePanel();
    static QString Str(int id);

    QToolBar* toolBar = nullptr;
    QAction* zoomIn = nullptr;
    QAction* zoomOut = nullptr;
    QAction* zoomFit = nullptr;
    QAction* rotateLeft = nullptr;
    QAction* clearRotation = nullptr;
    QAction* rotateRight = nullptr;
    QAction* flip = nullptr;

public Q_SLOTS:
    void onZoomIn();
    void onZoomOut();
    void onZoomInit();
    void onLeft();
    void onNorot();
    void onRight();
    void onFlip();
};

// What the two bars share: a slider and a label in a tool bar, and a coarse timer that applies a value set
// without a drag (a click on the track, a key) once 300 ms have passed since the last one applied.
class WidgetNaviBar : public QWidget
{
    Q_OBJECT
public:
    WidgetNaviBar(WidgetNavi* navi, int minimum, int maximum, QWidget* parent);
    ~WidgetNaviBar() override;

    virtual void updatePanel() = 0;
    virtual void applySlider() = 0;
    // The timer's body.
    void tick();

    QSlider* slider = nullptr;
    QLabel* label = nullptr;
    int lastValue = 0;
    uint64_t lastApply = 0;

    // The clock of the 300 ms rule (null: NTick).
    static void setTickSource(vesk::TTickSource clock);
    static uint64_t Now();

public Q_SLOTS:
    void onSlider(int value);
    void onSlider2();

protected:
    void timerEvent(QTimerEvent* event) override;
    // The active canvas when its input thread is idle, else null.
    static WidgetCanvas* idleCanvas();

    WidgetNavi* m_navi;
    QToolBar* m_bar = nullptr;
    int m_timerId = 0;
};

class WidgetNaviZoom : public WidgetNaviBar
{
    Q_OBJECT
public:
    explicit WidgetNaviZoom(WidgetNavi* navi, QWidget* parent = nullptr);
    void updatePanel() override;
    void applySlider() override;
    // The zoom factor of a slider value, and the slider value of a zoom factor.
    double zoomOf(int value) const;
    int valueOf(double zoom) const;

    vesk::CLinearMapper mapper;
};

class WidgetNaviRot : public WidgetNaviBar
{
    Q_OBJECT
public:
    explicit WidgetNaviRot(WidgetNavi* navi, QWidget* parent = nullptr);
    void updatePanel() override;
    void applySlider() override;
    // The view rotation a slider value gives, folded into -pi..pi and turned for an unmirrored view.
    static double rotationOf(int value, bool mirrored);
    // The slider value that shows a view rotation.
    static int valueOf(double rotation, bool mirrored);
    static QString labelOf(int value);
};

class WidgetNavi : public QWidget
{
    Q_OBJECT
public:
    explicit WidgetNavi(QWidget* parent = nullptr);

    void updatePanel();
    // The rotation bar shows and works exactly while the always-show-rotation setting is on.
    void refreshRotBar();
    // "env/showNaviRot", read from the main window's settings.
    static bool showRotAlways();
    QSize sizeHint() const override;

    CDockPanelState& state() { return m_state; }

    WidgetNaviPanel* panel = nullptr;
    WidgetNaviMain* thumbnail = nullptr;
    WidgetNaviZoom* zoomBar = nullptr;
    WidgetNaviRot* rotBar = nullptr;

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CDockPanelState m_state;
};
