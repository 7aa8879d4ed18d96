// The canvas's touch screens, trackpad gestures and pixel scrolling, the wheel and the keys the main window
// forwards. Touches go to the controller one point at a time; gestures and pixel scrolling move the view
// directly; wheel steps and keys go to the controller.
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QWheelEvent>

#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_manager.h"
#include "app/widgets/main_services.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;

namespace {

// Anything that is not reported as a pen, including an event without a device, counts as a finger.
VormelCanvas::TouchType TouchTypeOf(const QTouchEvent* e)
{
    const QPointingDevice* device = e->pointingDevice();
    return device && device->pointerType() == QPointingDevice::PointerType::Pen ? VormelCanvas::TouchPen
                                                                                : VormelCanvas::TouchFinger;
}

// Fingers get full pressure whatever the device reports; only a pen's own pressure is used.
CStylusParam ParamOf(const QEventPoint& p, VormelCanvas::TouchType type)
{
    return CStylusParam(type == VormelCanvas::TouchPen ? p.pressure() : 1.0);
}

} // namespace

// A gesture that is not handled, and touches while the tablet setting is off, go on to QWidget.
// The canvas check here is also what touchEvent() relies on, as it makes none itself.
bool WidgetCanvas::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::NativeGesture:
        if (nativeGestureEvent(e)) return true;
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        if (mCanvas && mCanvas->Manager()->System()->TabletPCEnabled()) return touchEvent(e);
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// Returns false for everything it does not use, which lets event() pass the gesture on. Both
// handled gestures change the view's info, recompose, and then call repaint(), which paints at
// once instead of queueing.
bool WidgetCanvas::nativeGestureEvent(QEvent* event)
{
    if (!mCanvas || !NCanvasSetting(TCanvasSetting::TrackPad)) return false;
    auto* e = static_cast<QNativeGestureEvent*>(event);
    CDovidView* view = mCanvas->View();
    const double v = e->value();
    if (e->gestureType() == Qt::RotateNativeGesture) {
        // Qt gives the rotation step in degrees; it is converted and its sign turned before being
        // added to the view's rotation.
        view->Info()->AddRot(-Rad(v));
        view->UpdateView();
        repaint();
        NCanvasAddDebug(QStringLiteral("RotateNativeGesture: %1").arg(v));
        return true;
    }
    if (e->gestureType() == Qt::ZoomNativeGesture) {
        const CVector2<double> at = mCanvas->Event()->Mouse()->Current();
        double x = 0, y = 0;
        // The image point under the pointer has to be read before the zoom changes; SetViewAt()
        // then puts that same point back under the pointer, so the picture grows or shrinks around
        // it. The gesture value is a relative step: zoom 2.0 with a value of 0.1 becomes 2.2.
        view->ClientToImage(at.x, at.y, x, y);
        view->Info()->SetZoom(view->Info()->Zoom() * (1 + v));
        view->SetViewAt(x, y, int(at.x), int(at.y));
        view->UpdateView();
        repaint();
        NCanvasAddDebug(QStringLiteral("ZoomNativeGesture: %1").arg(v));
        return true;
    }
    return false;
}

// Keeps the controller's touch list in step with Qt's. A begin presses new points, an update first
// releases vanished ones and then presses or moves the rest, and an end releases everything. Every
// path accepts the event and returns true. The canvas must exist.
bool WidgetCanvas::touchEvent(QEvent* event)
{
    auto* e = static_cast<QTouchEvent*>(event);
    const VormelCanvas::TouchType type = TouchTypeOf(e);
    const double ratio = devicePixelRatioF();
    // Qt's positions are logical while the controller is given device pixels: (100, 50) at ratio 2
    // becomes (200, 100).
    auto pos = [ratio](const QEventPoint& p, double& x, double& y) {
        x = p.position().x() * ratio;
        y = p.position().y() * ratio;
    };
    VormelCanvas* c = mCanvas.get();
    const QString tt = QString::number(int(type));
    if (e->type() == QEvent::TouchBegin) {
        NCanvasAddDebug(QStringLiteral("TouchBegin"));
        NCanvasAddStrokeLog(QStringLiteral("TouchBegin"));
        for (const QEventPoint& p : e->points()) {
            const int id = p.id();
            // A point the controller already knows is not pressed a second time.
            if (!c->FindTouch(id)) {
                double x = 0, y = 0;
                pos(p, x, y);
                c->OnTouchPress(x, y, ParamOf(p, type), id, type, 0, nullptr);
                NCanvasAddDebug(QStringLiteral("AC::OnTouchPress: id %1 tt %2").arg(id).arg(tt));
                NCanvasAddDebug(QStringLiteral("AC::TouchCount: %1").arg(c->GetTouchCount()));
            }
            NCanvasAddDebug(QStringLiteral("pointerPressEvent: id %1 tt %2").arg(id).arg(tt));
        }
    } else if (e->type() == QEvent::TouchUpdate) {
        const uint64_t t0 = NTick();
        // Touches the event no longer carries were lifted without an end: release them before anything
        // else moves. A touch without an id (-1) never matches a point.
        std::vector<int32_t> gone;
        // The ids are gathered first and released in a second loop, so that no release happens
        // while the list is being walked by index.
        for (int i = 0; i < c->GetTouchCount(); ++i) {
            const int32_t id = c->GetTouch(i).id;
            bool carried = false;
            if (id != -1)
                for (const QEventPoint& p : e->points())
                    if (p.id() == id) carried = true;
            if (!carried) {
                gone.push_back(id);
                NCanvasAddDebug(QStringLiteral("eraseID: id %1").arg(id));
            }
        }
        for (int32_t id : gone) {
            // The touch is looked up again because an earlier release in this loop may have ended
            // it too. The record is then copied, so the release works from the last known position
            // and pressure without leaning on an entry of the controller's own list.
            const VormelCanvas::TouchRecord* t = c->FindTouch(id);
            if (!t) continue;
            const VormelCanvas::TouchRecord r = *t;
            c->OnTouchRelease(r.x, r.y, CStylusParam(r.pressure), id, r.type, nullptr);
            NCanvasAddDebug(QStringLiteral("AC::OnTouchRelease (TouchUpdate): id %1").arg(id));
            NCanvasAddDebug(QStringLiteral("AC::TouchCount: %1").arg(c->GetTouchCount()));
        }
        for (const QEventPoint& p : e->points()) {
            const int id = p.id();
            double x = 0, y = 0;
            pos(p, x, y);
            // A point whose begin was not seen is pressed here, so that a move always follows a
            // press.
            if (!c->FindTouch(id)) {
                c->OnTouchPress(x, y, ParamOf(p, type), id, type, 0, nullptr);
                NCanvasAddDebug(
                    QStringLiteral("AC::OnTouchPress (TouchUpdate): id %1 tt %2").arg(id).arg(tt));
            }
            c->OnTouchMove(x, y, ParamOf(p, type), id, type);
            const QString line = QStringLiteral("TouchUpdate: id %1 tt %2").arg(id).arg(tt);
            NCanvasAddDebug(line);
            NCanvasAddStrokeLog(line);
        }
        // One check after all points are handled, so several fingers in one event do not each ask
        // for a repaint. The time since the start of the update is reported only during
        // multi-touch.
        c->QtCheckRepaint(this);
        if (c->MultiTouching()) {
            NCanvasSetFpsMs(int(NTick() - t0));
            NCanvasUpdateStatusTitle();
        }
        e->accept();
        return true;
    } else {
        NCanvasAddDebug(QStringLiteral("QEvent::TouchEnd"));
        NCanvasAddDebug(QStringLiteral("TouchEnd"));
        NCanvasAddStrokeLog(QStringLiteral("TouchEnd"));
        for (const QEventPoint& p : e->points()) {
            const int id = p.id();
            double x = 0, y = 0;
            pos(p, x, y);
            c->OnTouchRelease(x, y, ParamOf(p, type), id, type, nullptr);
            NCanvasAddDebug(QStringLiteral("AC::OnTouchRelease: id %1 tt %2").arg(id).arg(tt));
            NCanvasAddDebug(QStringLiteral("AC::TouchCount: %1").arg(c->GetTouchCount()));
            NCanvasAddDebug(QStringLiteral("pointerReleaseEvent: id %1 tt %2").arg(id).arg(tt));
        }
        // Ends any touch the event did not list, so none stays held after the end.
        c->OnTouchReleaseAll(nullptr);
    }
    c->QtCheckRepaint(this);
    e->accept();
    return true;
}

// Pixel deltas pan the view directly when the trackpad setting is on. Otherwise the vertical angle
// delta goes to the controller as a wheel step, even if pixel deltas came along with it.
void WidgetCanvas::wheelEvent(QWheelEvent* e)
{
    if (!mCanvas) return;
    const QPoint pixel = e->pixelDelta(), angle = e->angleDelta();
    if (pixel.isNull() && angle.isNull()) return;
    if (!pixel.isNull() && NCanvasSetting(TCanvasSetting::TrackPad)) {
        // With the inverted setting a delta of (0, -15) moves the view by (0, 15).
        const int sign = NCanvasSetting(TCanvasSetting::TrackPadPanInvert) ? -1 : 1;
        CDovidView* view = mCanvas->View();
        view->Info()->AddViewOnWindow(sign * pixel.x(), sign * pixel.y());
        view->UpdateView();
        repaint();
        return;
    }
    int d = angle.y();
    // One notch of a common wheel is 120, which this mode turns into -120.
    if (mCanvas->Manager()->System()->wheelMode) d = -d;
    onMouseWheel(d);
}

// The canvas must exist, as it is used here without a check. Steps are dropped, not kept for
// later, while the main window forbids the wheel or the canvas thread is processing.
void WidgetCanvas::onMouseWheel(int delta)
{
    CMainServices* m = MainServices();
    if (m && m->isWheelForbidden()) return;
    if (mThread && mThread->Processing()) return;
    const int flags = mCanvas->OnMouseWheel(delta);
    // The navigator's zoom bar and buttons show the zoom the wheel left.
    if (m) m->updateNaviPanel();
    NCanvasDovidUpdate(flags);
    NCanvasUpdateWindowTitle(this);
    NCanvasUpdateStatusTitle();
    cursorCheck();
}

// Ignores auto-repeat, and any key during a stroke or while the thread is processing. Return and
// Escape do their own work and then still reach the controller's OnKeyDown(); only the zoom
// shortcut returns early.
void WidgetCanvas::onKeyPress(QKeyEvent* e)
{
    if (!mCanvas || (mThread && mThread->Processing()) || e->isAutoRepeat() || mCanvas->Brushing()) return;
    const int key = e->key();
    CDovidEvent* ev = mCanvas->Event();
    CMainServices* m = MainServices();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        ApplyTransform();
        ev->OnLayerMoveDone();
        if (m) m->patternApply();
        NCanvasDovidUpdate(DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
    } else if (key == Qt::Key_Escape) {
        if (m) m->patternCancel();
        // Escape cancels an active transform and leaves layer moves and the mouse alone. Without a
        // transform it cancels the layer move and the right-button drag.
        if (mCanvas->View()->Floating()->TransformMode() != 0) {
            CancelTransform();
        } else {
            ev->OnLayerMoveCancel();
            NCanvasDovidUpdate(DOVID_UPDATE_NAVI_R | DOVID_UPDATE_CHILD_R);
            mRightDrag = false;
            if (m) m->SetTailMode(false);
            CDovidEventMouse* mouse = ev->Mouse();
            // A button still held is released with zero pressure, so the controller does not go on
            // treating it as down after the cancel.
            if (mouse->MouseDown()) ev->OnMouseUp(mouse->MouseButton(), 0, 0, CStylusParam(0.0));
        }
    } else if (key == Qt::Key_Semicolon && IsKeydown(uint64_t(Qt::Key_Control))) {
        // The zoom changes first, then the scroll bars are set from it, then the view is
        // recomposed. Returning here keeps the same key press from also reaching OnKeyDown().
        BeginWaitCursor();
        mCanvas->View()->Event()->OnZoomIn();
        mCanvas->View()->InitScrollBar();
        onUpdate();
        NCanvasDovidUpdate(DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI);
        EndWaitCursor(0);
        return;
    }
    const int flags = ev->OnKeyDown(uint64_t(key));
    NCanvasDovidUpdate(flags);
    // The view is recomposed only if the key changed the cursor.
    if (updateCursor()) {
        NCanvasAddDebug(QStringLiteral("onKeyPress update"));
        onUpdate();
    }
    if (m) m->layerListKeyDown(mCanvas->View());
    NCanvasUpdateWindowTitle(this);
    NCanvasUpdateStatusTitle();
}

// Unlike a press, a release is let through during a stroke, so a key held before the stroke began
// does not stay down in the controller. Auto-repeat releases are skipped because the key is still
// held.
void WidgetCanvas::onKeyRelease(QKeyEvent* e)
{
    if (!mCanvas || (mThread && mThread->Processing()) || e->isAutoRepeat()) return;
    const int flags = mCanvas->Event()->OnKeyUp(uint64_t(e->key()));
    NCanvasDovidUpdate(flags);
    if (CMainServices* m = MainServices()) m->updateSnapButton();
    cursorCheck();
    if (CMainServices* m = MainServices()) m->layerListKeyUp();
    NCanvasUpdateWindowTitle(this);
    NCanvasUpdateStatusTitle();
}
