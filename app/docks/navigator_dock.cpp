/*
 * Shows a small preview of the active document, on which the mouse moves the view, together with
 * view buttons and bars for zoom and rotation. WidgetNavi stacks these parts, and the true state
 * stays in the active canvas's view: buttons and bars change the view, and updatePanel copies it
 * back into the widgets. The bars are also polled by a timer, so lastValue has to follow each
 * programmatic move, or the poll would write the slider's coarser value into the view. CheckDirty
 * redraws the preview pictures when the document has changed, while painting only shows them.
 * Input that would change the view is dropped while the canvas thread is processing.
 */
#include "app/docks/navigator_dock.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QSlider>
#include <QTimerEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

#include "app/canvas/widget_canvas.h"
#include "app/docks/layer_dock.h"
#include "app/docks/layer_property.h"
#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/strings/document_texts.h"
#include "app/strings/panel_texts.h"
#include "app/widgets/main_services.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/ui_icons.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_misc.h"
#include "vesk/core/numbers.h"

using vesk::CDovid;

namespace {

constexpr double kPi = std::numbers::pi;
// A preview redraw that takes at least this long is reported to the debug log.
constexpr uint64_t kSlowDrawMs = 101;
// The least time between the last applied value and the moment tick may apply another.
constexpr uint64_t kBarSettleMs = 300;

// Shared by both bars; while it is null, Now falls back to the system tick.
vesk::TTickSource gBarClock = nullptr;

WidgetCanvas* ActiveCanvas()
{
    CMainServices* main = MainServices();
    WidgetCanvas* c = main ? main->AC() : nullptr;
    return c && c->Canvas() ? c : nullptr;
}

// Needs a non-null canvas. One without a thread counts as idle.
bool Busy(const WidgetCanvas* c)
{
    return c->Thread() && c->Thread()->Processing();
}

// Half away from zero, as the pointer positions and the rotation are rounded.
int RoundAway(double v)
{
    // 2.5 becomes 3 and -2.5 becomes -3, so turning left and right round alike.
    return int(std::round(v));
}

QToolBar* NewToolBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(CDovid::MagInt(20), CDovid::MagInt(20)));
    return bar;
}

} // namespace

WidgetNaviMain::WidgetNaviMain(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends moves only while a button is held; the open hand and the status
    // caption need the others too.
    setMouseTracking(true);
}

void WidgetNaviMain::OnResize(bool force)
{
    WidgetCanvas* c = ActiveCanvas();
    vesk::CDovidView* view = c ? c->Canvas()->View() : nullptr;
    // The edit count tells the navigator which state of the document the request is for; 0 stands
    // in when no document is open.
    const uint64_t revision = c ? uint64_t(c->Canvas()->Data()->Undo()->EditCount()) : 0;
    const double ratio = devicePixelRatioF();
    // Sizes go over in device pixels: a widget of 300 by 200 at a ratio of 1.5 asks for 450 by
    // 300. devicePoint converts the mouse in the same way, so both share one scale.
    navigator.OnResize(view, int(width() * ratio), int(height() * ratio), true, revision, force);
    update();
}

void WidgetNaviMain::UpdateView()
{
    update();
}

// Redraws the document's preview pictures if something changed since the last time. The early
// returns leave the dirty rectangle as it is, so a postponed redraw is not lost but done by a
// later call.
void WidgetNaviMain::CheckDirty()
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    vesk::CDovidView* view = c->Canvas()->View();
    vesk::CDovidEngine* e = c->Canvas()->Engine();
    // The window's timer asks again on its next tick.
    if (NCanvasReaders::Held(c->Canvas()->Event()) || view->Floating()->TransformMode() != 0) return;
    // An opacity drag in the layer panel redraws the canvas on every step; the preview waits for its end.
    if (WidgetLayer* layer = Man()->Layer())
        if (layer->panel && layer->panel->alphaSliderChanging()) return;
    if (!e->Merged()) return;
    const vesk::NRECT* dirty = e->Merged()->DirtyRect();
    // An empty rectangle means that the previews are up to date.
    if (dirty->width <= 0 || dirty->height <= 0) return;
    QElapsedTimer timer;
    timer.start();
    // The paper colour of the view (the checker means for a transparent background); no selection tint.
    vesk::CDovidViewMisc::MipmapParam param(view, true);
    param.showSelect = false;
    param.draft = true;
    param.followMirror = true;
    vesk::CDovidViewMisc::DrawMipmap(view, e->Preview2(), e->PreviewScale(), param);
    vesk::CDovidNavigator::Draw(&e->Preview1(), &e->Preview2(), true);
    // Cleared only once both previews are drawn. Without this each later call would redraw them
    // although nothing had changed.
    e->Merged()->DirtyRect()->SetNull();
    update();
    const uint64_t ms = uint64_t(timer.elapsed());
    if (ms >= kSlowDrawMs)
        if (CMainServices* main = MainServices())
            main->addDebug(QStringLiteral("Navi DrawMipmap (Slow): %1 [ms]").arg(ms));
}

QSize WidgetNaviMain::minimumSizeHint() const
{
    return QSize(CDovid::MagInt(80), CDovid::MagInt(60));
}

void WidgetNaviMain::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    WidgetCanvas* c = ActiveCanvas();
    // The picture comes from the document's previews, which a long command may be rewriting.
    if (!NCanvasReaders::MayRead(c ? c->Canvas()->Event() : nullptr, this, [this] { update(); })) {
        navigator.ShowLast(&painter);
        return;
    }
    navigator.UpdateView(&painter, c ? c->Canvas()->View() : nullptr);
}

void WidgetNaviMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    OnResize(false);
}

// Rounds before it scales, then truncates: 10.6 at a ratio of 1.5 gives 11 * 1.5 = 16.5, so 16.
// Scaling first would give 15.
void WidgetNaviMain::devicePoint(const QPointF& p, int& x, int& y) const
{
    const double ratio = devicePixelRatioF();
    x = int(RoundAway(p.x()) * ratio);
    y = int(RoundAway(p.y()) * ratio);
}

void WidgetNaviMain::mousePressEvent(QMouseEvent* event)
{
    WidgetCanvas* c = ActiveCanvas();
    // A press refused here leaves button at 0, so the moves that follow count as hovering and not
    // as a drag.
    if (!c || Busy(c)) return;
    // The codes are 2 for right, 4 for middle and 1 for left or any other button; 0 means that no
    // drag is running. The code is kept because a move event does not name the button that began
    // the drag.
    button = event->button() == Qt::RightButton ? 2 : event->button() == Qt::MiddleButton ? 4 : 1;
    int x = 0, y = 0;
    devicePoint(event->position(), x, y);
    navigator.OnMouseDown(nullptr, c->Canvas()->Event(), x, y, int(button));
    update();
    c->update();
    setCursor(Qt::ClosedHandCursor);
}

void WidgetNaviMain::mouseMoveEvent(QMouseEvent* event)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    if (Busy(c)) return;
    if (button == 0) setCursor(Qt::OpenHandCursor);
    QElapsedTimer timer;
    timer.start();
    int x = 0, y = 0;
    devicePoint(event->position(), x, y);
    // Called for hovering too, with button 0; repainting and timing below are for drags alone.
    navigator.OnMouseMove(nullptr, c->Canvas()->Event(), x, y, int(button));
    if (button != 0) {
        c->update();
        vesk::AQ()->setFpsMs(uint64_t(timer.elapsed()));
        update();
    }
    c->updateStatusCaption();
}

void WidgetNaviMain::mouseReleaseEvent(QMouseEvent* event)
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c || Busy(c)) return;
    int x = 0, y = 0;
    devicePoint(event->position(), x, y);
    // Gets the code of the button that began the drag, so the reset to 0 has to come after it.
    navigator.OnMouseUp(nullptr, c->Canvas()->Event(), x, y, int(button));
    button = 0;
    update();
    setCursor(Qt::OpenHandCursor);
}

void WidgetNaviMain::wheelEvent(QWheelEvent* event)
{
    // Some devices send wheel events without any movement. They would count as not down below and
    // zoom the view.
    if (event->angleDelta().isNull() && event->pixelDelta().isNull()) return;
    WidgetCanvas* c = ActiveCanvas();
    if (!c) return;
    // A sideways turn counts as not down, as its vertical delta is 0.
    const bool down = event->angleDelta().y() < 0;
    // With wheelMode 0, down compares true with false and zooms in, while up zooms out. With
    // another mode the two are exchanged: down zooms out and up zooms in.
    if (down == (vesk::AM()->System()->wheelMode != 0))
        c->onViewZoomOut();
    else
        c->onViewZoomIn();
}

WidgetNaviPanel::WidgetNaviPanel(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toolBar = NewToolBar(this);
    layout->addWidget(toolBar);
    // The actions have no text of their own; the name appears as tool tip and status tip. The slot
    // is connected to triggered, which setChecked does not emit, so updatePanel can set the flip
    // tick without turning the view over.
    const auto make = [this](const char* icon, int text, void (WidgetNaviPanel::*slot)()) {
        QAction* a = CreateAction(QString::fromLatin1(icon), QString(), this, true);
        a->setToolTip(Str(text));
        a->setStatusTip(Str(text));
        connect(a, &QAction::triggered, this, slot);
        toolBar->addAction(a);
        return a;
    };
    zoomIn = make(":/images/icon_zoomin", 0, &WidgetNaviPanel::onZoomIn);
    zoomOut = make(":/images/icon_zoomout", 1, &WidgetNaviPanel::onZoomOut);
    zoomFit = make(":/images/icon_zoomfit", 2, &WidgetNaviPanel::onZoomInit);
    toolBar->addSeparator();
    rotateLeft = make(":/images/icon_rotate_left", 3, &WidgetNaviPanel::onLeft);
    clearRotation = make(":/images/icon_reset", 4, &WidgetNaviPanel::onNorot);
    rotateRight = make(":/images/icon_rotate_right", 5, &WidgetNaviPanel::onRight);
    toolBar->addSeparator();
    flip = make(":/images/icon_inversion", 6, &WidgetNaviPanel::onFlip);
    flip->setCheckable(true);
}

QString WidgetNaviPanel::Str(int id)
{
    return Trans_StrNavi(id);
}

namespace {

// A panel button: optionally ends what floats (even while the canvas is busy), then the canvas command,
// which brings the bars and the tool bar's ticks to the view it left.
void PanelCommand(bool commit, void (WidgetCanvas::*command)(), bool statusTitle)
{
    CMainServices* main = MainServices();
    // Comes before the canvas lookup and the busy test, so a floating selection is ended even when
    // the command itself is then dropped.
    if (commit && main) main->endFloating(true);
    WidgetCanvas* c = ActiveCanvas();
    if (!c || Busy(c)) return;
    (c->*command)();
    // Asked for by the three zoom buttons; the rotation and flip buttons pass false.
    if (statusTitle) vesk::AQ()->updateStatusTitle();
}

} // namespace

void WidgetNaviPanel::onZoomIn()
{
    PanelCommand(true, &WidgetCanvas::onViewZoomIn, true);
}

void WidgetNaviPanel::onZoomOut()
{
    PanelCommand(true, &WidgetCanvas::onViewZoomOut, true);
}

void WidgetNaviPanel::onZoomInit()
{
    PanelCommand(true, &WidgetCanvas::onViewZoomAdjust, true);
}

// Turning left keeps a floating selection floating, so that it can be placed on the turned view.
void WidgetNaviPanel::onLeft()
{
    PanelCommand(false, &WidgetCanvas::onViewLeft, false);
}

void WidgetNaviPanel::onNorot()
{
    PanelCommand(true, &WidgetCanvas::onViewFlipInit, false);
}

void WidgetNaviPanel::onRight()
{
    PanelCommand(true, &WidgetCanvas::onViewRight, false);
}

void WidgetNaviPanel::onFlip()
{
    PanelCommand(true, &WidgetCanvas::onViewFlip, false);
}

// Brings the buttons in line with the view. Reset is left out of the loop because it depends on
// the view's state as well as on an open document.
void WidgetNaviPanel::updatePanel()
{
    WidgetCanvas* c = ActiveCanvas();
    for (QAction* a : {zoomIn, zoomOut, zoomFit, rotateLeft, rotateRight, flip})
        a->setEnabled(c != nullptr);
    if (!c) {
        clearRotation->setEnabled(false);
        flip->setChecked(false);
        return;
    }
    const vesk::CDovidViewInfo* info = c->Canvas()->View()->Info();
    clearRotation->setEnabled(info->UseRM());
    flip->setChecked(info->UseMirror());
}

// Builds what both bars share. The subclass gives the range and sets the first label, and
// applySlider carries the value to the view.
WidgetNaviBar::WidgetNaviBar(WidgetNavi* navi, int minimum, int maximum, QWidget* parent)
    : QWidget(parent), m_navi(navi)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = NewToolBar(this);
    layout->addWidget(m_bar);
    slider = new QSlider(Qt::Horizontal, m_bar);
    slider->setRange(minimum, maximum);
    AdjustSliderHeight(slider);
    label = new QLabel(m_bar);
    m_bar->addWidget(slider);
    m_bar->addWidget(label);
    // Qt emits these two signals for dragging the handle only. A value changed by keyboard or
    // wheel is noticed by the timer below, which compares it with lastValue.
    connect(slider, &QSlider::sliderMoved, this, &WidgetNaviBar::onSlider);
    connect(slider, &QSlider::sliderReleased, this, &WidgetNaviBar::onSlider2);
    m_timerId = startTimer(100, Qt::CoarseTimer);
}

WidgetNaviBar::~WidgetNaviBar()
{
    if (m_timerId) killTimer(m_timerId);
}

void WidgetNaviBar::setTickSource(vesk::TTickSource clock)
{
    gBarClock = clock;
}

uint64_t WidgetNaviBar::Now()
{
    return gBarClock ? gBarClock() : vesk::NTick();
}

void WidgetNaviBar::onSlider(int)
{
    applySlider();
}

// The release applies the value the slider ended on.
void WidgetNaviBar::onSlider2()
{
    applySlider();
}

// Applies a value that no drag signal delivered, once the bar has settled. After an apply at 1000
// ms, a tick at 1200 waits and one at 1300 goes on. If the canvas is busy, applySlider returns
// before it records lastValue, so the next tick tries again.
void WidgetNaviBar::tick()
{
    if (Now() - lastApply < kBarSettleMs) return;
    if (slider->value() != lastValue) applySlider();
}

void WidgetNaviBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        tick();
    else
        QWidget::timerEvent(event);
}

WidgetCanvas* WidgetNaviBar::idleCanvas()
{
    WidgetCanvas* c = ActiveCanvas();
    return c && !Busy(c) ? c : nullptr;
}

WidgetNaviZoom::WidgetNaviZoom(WidgetNavi* navi, QWidget* parent) : WidgetNaviBar(navi, 0, 100, parent)
{
    // Each pair ties a fraction of the slider's travel to a zoom factor. On the range 0 to 100,
    // position 50 is a zoom of 1, 65 is 2 and 100 is 8, so half of the travel serves the zooms up
    // to 100 %.
    const double points[][2] = {{0, 0.1}, {0.25, 0.5}, {0.5, 1}, {0.65, 2}, {0.85, 4}, {1, 8}};
    for (const auto& p : points)
        mapper.Add(p[0], p[1]);
    label->setText(QStringLiteral("100 %"));
}

double WidgetNaviZoom::zoomOf(int value) const
{
    return mapper.GetValue(value, slider->maximum());
}

int WidgetNaviZoom::valueOf(double zoom) const
{
    // A small allowance keeps a zoom that lies exactly on a slider step from truncating to the one below.
    return int(mapper.GetPos(zoom, slider->maximum()) + 1e-9);
}

void WidgetNaviZoom::applySlider()
{
    WidgetCanvas* c = idleCanvas();
    if (!c) return;
    const int v = slider->value();
    // Recorded so that tick sees this value as done.
    lastValue = v;
    const double zoom = zoomOf(v);
    vesk::CDovidView* view = c->Canvas()->View();
    view->Event()->OnZoom(zoom);
    c->checkRepaint();
    m_navi->update();
    label->setText(QStringLiteral("%1 %").arg(int(zoom * 100)));
    // The scroll bars depend on the zoom, so they are set up after OnZoom has changed it.
    view->InitScrollBar();
    lastApply = Now();
    vesk::AQ()->updateStatusTitle();
}

void WidgetNaviZoom::updatePanel()
{
    WidgetCanvas* c = ActiveCanvas();
    label->setEnabled(c != nullptr);
    if (!c) {
        slider->setValue(50);
        slider->setEnabled(false);
        // Matches the position set above, which stands for 100 %, so the reset is not taken for a
        // user's change.
        lastValue = 50;
        label->setText(QStringLiteral("100 %"));
        return;
    }
    const double zoom = c->Canvas()->View()->Info()->Zoom();
    const int v = valueOf(zoom);
    slider->setValue(v);
    slider->setEnabled(true);
    // The slider has only whole steps, and valueOf may fall below the real zoom. Storing the step
    // as already applied keeps tick from forcing the view onto it; the label shows the real zoom,
    // cut to a whole percent.
    lastValue = v;
    label->setText(QStringLiteral("%1 %").arg(int(zoom * 100)));
}

WidgetNaviRot::WidgetNaviRot(WidgetNavi* navi, QWidget* parent) : WidgetNaviBar(navi, -180, 180, parent)
{
    label->setText(labelOf(0));
}

// Turns slider degrees into the view's angle, brought into -pi to pi. The sign is reversed unless
// the view is mirrored. For 270 the angle is 1.5 pi, one full turn is taken off to give -0.5 pi,
// and an unmirrored view gets 0.5 pi.
double WidgetNaviRot::rotationOf(int value, bool mirrored)
{
    double r = vesk::Rad(value);
    if (r < -kPi) r += (std::floor((-kPi - r) / (2 * kPi)) + 1) * 2 * kPi;
    if (r > kPi) r -= (std::floor((r - kPi) / (2 * kPi)) + 1) * 2 * kPi;
    return mirrored ? r : -r;
}

// The reverse of rotationOf, to the nearest degree. It takes off or adds one turn at most, so it
// expects an angle within one and a half turns. An angle of 3.5 is 201 degrees, which becomes -159
// and, unmirrored, 159.
int WidgetNaviRot::valueOf(double rotation, bool mirrored)
{
    int r = RoundAway(vesk::Deg(rotation));
    if (r < -180) r += 360;
    if (r > 180) r -= 360;
    return mirrored ? r : -r;
}

QString WidgetNaviRot::labelOf(int value)
{
    // Pads the number with spaces to four characters, the length of -180.
    return QStringLiteral("%1 ").arg(value, 4) + Trans_StrRotate(2);
}

void WidgetNaviRot::applySlider()
{
    WidgetCanvas* c = idleCanvas();
    if (!c) return;
    const int v = slider->value();
    lastValue = v;
    vesk::CDovidView* view = c->Canvas()->View();
    // The mirror flag is read at the time of applying, since the same slider position means
    // opposite angles with and without it.
    view->Info()->SetRot(rotationOf(v, view->Info()->UseMirror()));
    c->onUpdate();
    m_navi->update();
    label->setText(labelOf(v));
    // The reset button's state follows the view, which has just been turned.
    m_navi->panel->updatePanel();
    view->InitScrollBar();
    lastApply = Now();
}

void WidgetNaviRot::updatePanel()
{
    WidgetCanvas* c = ActiveCanvas();
    if (!c) {
        if (slider->value() != 0) slider->setValue(0);
        slider->setEnabled(false);
        label->setText(QStringLiteral("0 ") + Trans_StrRotate(2));
        label->setEnabled(false);
        return;
    }
    const vesk::CDovidViewInfo* info = c->Canvas()->View()->Info();
    const int v = valueOf(info->Rot(), info->UseMirror());
    if (slider->value() != v) slider->setValue(v);
    // The view's angle can lie between two degrees. Treating the rounded one as applied keeps tick
    // from turning the view to a whole degree.
    lastValue = v;
    slider->setEnabled(true);
    label->setEnabled(true);
    label->setText(labelOf(v));
}

// The bars start hidden and appear when the pointer enters. The stretch factors leave nearly all
// of the height to the thumbnail.
WidgetNavi::WidgetNavi(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    panel = new WidgetNaviPanel(this);
    zoomBar = new WidgetNaviZoom(this, this);
    rotBar = new WidgetNaviRot(this, this);
    thumbnail = new WidgetNaviMain(this);
    zoomBar->hide();
    rotBar->hide();
    layout->addWidget(panel, 1);
    layout->addWidget(zoomBar, 1);
    layout->addWidget(rotBar, 1);
    layout->addWidget(thumbnail, 100);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WidgetNavi::updatePanel()
{
    panel->updatePanel();
    zoomBar->updatePanel();
    rotBar->updatePanel();
}

// Read from the settings on each call, so a change is seen without a restart. Missing services or
// settings count as off.
bool WidgetNavi::showRotAlways()
{
    CMainServices* main = MainServices();
    QSettings* settings = main ? main->appSettings() : nullptr;
    return settings && settings->value(QStringLiteral("env/showNaviRot"), false).toBool();
}

void WidgetNavi::refreshRotBar()
{
    const bool on = showRotAlways();
    rotBar->setVisible(on);
    rotBar->setEnabled(on);
}

QSize WidgetNavi::sizeHint() const
{
    return QSize(CDovid::MagInt(260), CDovid::MagInt(160));
}

void WidgetNavi::hideEvent(QHideEvent* event)
{
    m_state.OnHide();
    QWidget::hideEvent(event);
}

void WidgetNavi::showEvent(QShowEvent* event)
{
    m_state.OnShow();
    QWidget::showEvent(event);
}

void WidgetNavi::enterEvent(QEnterEvent* event)
{
    for (QWidget* bar : {static_cast<QWidget*>(zoomBar), static_cast<QWidget*>(rotBar)}) {
        bar->setEnabled(true);
        bar->show();
    }
    // The loop has enabled both bars whatever the document; this reads the view again and disables
    // the zoom slider if no document is open.
    zoomBar->updatePanel();
    QWidget::enterEvent(event);
}

void WidgetNavi::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // The setting keeps both bars open after the pointer has left, not the rotation bar alone.
    if (showRotAlways()) return;
    for (QWidget* bar : {static_cast<QWidget*>(zoomBar), static_cast<QWidget*>(rotBar)}) {
        bar->setEnabled(false);
        bar->hide();
    }
}
