// Pen and mouse input of the canvas widget: tablet samples and mouse events become presses, moves and
// releases of the document's input thread (or, on the tablet route with the thread off, samples of the
// controller's stylus entry), followed by the refreshes the controller asks for.
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include <cmath>

#include "app/canvas/widget_canvas.h"
#include "app/canvas/widget_canvas_host.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_canvas_thread.h"
#include "app/glue/vormel_host.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/widgets/main_services.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/tick.h"

using namespace vesk;

// Turns Qt tablet and mouse events into presses, moves and releases on mThread, then passes the
// returned update flags to the main window. A pen sample goes from tabletEvent to onWintab, and
// from there through onStylusThread to the onMouse functions, or straight to the controller's
// OnStylus while the thread is off. Mouse events reach the same onMouse functions unless
// penBrushing says a pen stroke is running. mPenDown turns pressure into press and release edges,
// mRightDrag blocks other presses during a right drag, and mPressUndoCount lets a release see
// whether an edit was made since the press.
extern bool gCanvasButtonRepaint;

namespace {

// At zero, tabletEvent sends its samples on as stroke points. At any other value it only records
// the pen's state in CTablet and sets the control's mouseCoord.
int gBrushCoordinate = 0;
uint64_t gTabletEventCount = 0;

// Packs two counters into one value that is only compared for inequality. With an edit count of 3
// and a record count of 2 the result is 2 * 2^32 + 3 = 8589934595, so a change in either counter
// shows up.
uint64_t UndoPushCount(VormelCanvas* canvas)
{
    const CDovidUndo* undo = canvas->Data()->Undo();
    // Records since the last save only ever grow while edits are pushed; a change means an edit was made.
    return uint64_t(int64_t(undo->EditCount())) + (uint64_t(undo->Count()) << 32);
}

} // namespace

void WidgetCanvas::SetBrushCoordinate(int value)
{
    gBrushCoordinate = value;
}

int WidgetCanvas::BrushCoordinate()
{
    return gBrushCoordinate;
}

void WidgetCanvas::cursorCheck()
{
    updateCursor();
}

// Tells the mouse handlers to drop events that arrive while the pen is already drawing through the
// thread. With the thread off it is always false, so the direct stylus route does not hold mouse
// events back.
bool WidgetCanvas::penBrushing() const
{
    if (!mCanvas || !mThread || !mThread->Enabled()) return false;
    const CDovidSystem* system = mCanvas->Manager()->System();
    return system->WintabEnabled() && mCanvas->Event()->HoveringWintab() && mCanvas->Brushing();
}

void WidgetCanvas::tabletEvent(QTabletEvent* event)
{
    if (!mCanvas) return;
    CDovidEvent* ev = mCanvas->Event();
    if (CDovidControl* control = ev->Control()) control->mouseCoord = gBrushCoordinate != 0;
    const QPointingDevice* device = event->pointingDevice();
    const bool eraser = device && device->pointerType() == QPointingDevice::PointerType::Eraser;
    if (CMainServices* m = MainServices()) m->SetTailMode(eraser);

    CStylusParam pen;
    const QEvent::Type type = event->type();
    const bool pressOrRelease = type == QEvent::TabletPress || type == QEvent::TabletRelease;
    // Press and release samples are forced to zero pressure, so a stroke opens at the first move
    // that has pressure and closes at the release. A press, a move at 0.3 and a release become 0,
    // 0.3, 0, which onStylusThread turns into a hover move, a press and a release.
    pen.pressure = pressOrRelease              ? 0.0
                   : event->points().isEmpty() ? 0.0
                                               : event->points().first().pressure();
    CDovid::TiltToAzimuthAltitudeQt(int(event->xTilt()), int(event->yTilt()), pen.azimuth, pen.altitude);
    // During a right drag the altitude is replaced by -1, both in the CTablet and in the stroke
    // point. onMouseUp puts 1.0 back in the CTablet when the right button is released.
    if (mRightDrag) pen.altitude = -1;

    const QPointF pos = event->points().isEmpty() ? event->position() : event->points().first().position();
    // CTablet keeps logical widget coordinates, while the stroke point below is in device pixels.
    // At a ratio of 2, a pen at x 100 is stored here as 100 and sent on as 200; onTabletLeave
    // relies on this when it scales the stored position itself.
    if (CTablet* tablet = ev->Tablet()) {
        tablet->SetPos(pos.x(), pos.y(), pen.pressure, pen.altitude);
        tablet->SetAzimuth(pen.azimuth);
    }
    if ((type == QEvent::TabletMove || pressOrRelease) && gBrushCoordinate == 0) {
        const double r = devicePixelRatioF();
        CStrokePoint point(pos.x() * r, pos.y() * r, pen, NTick());
        ++gTabletEventCount;
        // Formatting five numbers for every pen sample costs more than the sample's own handling, so the
        // text is made only while a panel shows it.
        const bool debugShown = NCanvasDebugShown(), logShown = NCanvasStrokeLogShown();
        if (debugShown || logShown) {
            const QString values = QStringLiteral("[x] %1 [y] %2 [p] %3 [alt] %4 [azi] %5")
                                       .arg(point.x, 0, 'g', 6)
                                       .arg(point.y, 0, 'g', 6)
                                       .arg(point.pressure, 0, 'g', 6)
                                       .arg(point.altitude, 0, 'g', 6)
                                       .arg(point.azimuth, 0, 'g', 6);
            if (debugShown)
                NCanvasSetDebug(6, QStringLiteral("tabletEvent: [%1] ").arg(gTabletEventCount) + values);
            if (logShown) NCanvasAddStrokeLog(QStringLiteral("tabletEvent: ") + values);
        }
        onWintab(point);
    }
    // Qt can synthesise a mouse event from a tablet event left unaccepted, and that would enter
    // the mouse handlers as a second input for the same sample.
    event->accept();
    cursorCheck();
}

void WidgetCanvas::onWintab(CStrokePoint point)
{
    // CanBeginBrushUpdate runs before the test below when a new contact starts. If CanBeginBrush
    // refuses, the sample is dropped and mPenDown stays false, so the next sample with pressure is
    // again treated as a first contact.
    if (!mPenDown && point.pressure > 0) mThread->CanBeginBrushUpdate();
    if (!mThread->CanBeginBrush()) return;
    if (mThread->Enabled()) {
        onStylusThread(point, -1, VormelCanvas::TouchMouseLeft);
        return;
    }
    bool closed = false;
    const int32_t flags = mCanvas->Event()->OnStylus(point, closed);
    // The controller's stylus entry keeps the pen-down state of the direct route itself; the widget's copy
    // follows it so that a proximity leave knows a stroke is open.
    if (closed)
        mPenDown = false;
    else if (point.pressure > 0)
        mPenDown = true;
    if (flags != 0) NCanvasDovidUpdate(flags);
    mCanvas->QtCheckRepaint(this);
}

// Derives button edges from pressure alone, with mPenDown as its memory. Pressures 0, 0.2, 0.5, 0,
// 0 become move, press, move, release, move. The calls pass physical as true because the point is
// already in device pixels and must not be scaled twice.
void WidgetCanvas::onStylusThread(const CStrokePoint& point, int index, VormelCanvas::TouchType type)
{
    CStylusParam pen;
    pen.pressure = point.pressure;
    pen.altitude = point.altitude;
    pen.azimuth = point.azimuth;
    pen.aux = point.aux;
    const double p = point.pressure;
    if (!mPenDown) {
        if (p > 0) {
            mPenDown = true;
            onMouseDown(point.x, point.y, pen, index, type, true);
        } else {
            onMouseMove(point.x, point.y, pen, index, type, true);
        }
    } else if (p != 0) {
        onMouseMove(point.x, point.y, pen, index, type, true);
    } else {
        mPenDown = false;
        onMouseUp(point.x, point.y, pen, index, type, true);
    }
}

void WidgetCanvas::onMouseDown(double x, double y, const CStylusParam& pen, int index,
                               VormelCanvas::TouchType type, bool physical)
{
    // Mouse positions are logical and are scaled here; pen samples arrive scaled. At a ratio of
    // 1.5, a mouse press at 150, 80 becomes 225, 120.
    const double r = physical ? 1.0 : devicePixelRatioF();
    const double X = x * r, Y = y * r;
    // The overlay buttons are asked first, even during a right drag. A press they take, or one
    // that falls within a right drag, never reaches the thread.
    if (mCanvas->OnOverlayButton(X, Y) || mRightDrag) return;
    if (type == VormelCanvas::TouchMouseRight) mRightDrag = true;
    const int32_t flags = mThread->OnTouchPress(X, Y, pen, index, type);
    mCanvas->QtCheckRepaint(this);
    NCanvasUpdateStatusTitle();
    NCanvasDovidUpdate(flags);
    cursorCheck();
}

void WidgetCanvas::onMouseMove(double x, double y, const CStylusParam& pen, int index,
                               VormelCanvas::TouchType type, bool physical)
{
    mBrushPosX = x;
    mBrushPosY = y;
    // A one-shot request: the next move schedules one repaint and clears the flag, so later moves
    // do not repeat it.
    if (gCanvasButtonRepaint) {
        update();
        gCanvasButtonRepaint = false;
        NCanvasAddDebug(QStringLiteral("Canvas Button transitioned"));
    }
    const double r = physical ? 1.0 : devicePixelRatioF();
    const double X = x * r, Y = y * r;
    // The time covers the thread call and the repaint check, in milliseconds. It is reported only
    // while the button is down; hover moves report 0.
    const uint64_t t0 = NTick();
    const int32_t flags = mThread->OnTouchMove(X, Y, pen, index, type);
    mCanvas->QtCheckRepaint(this);
    const uint64_t elapsed = NTick() - t0;
    NCanvasSetFpsMs(mCanvas->MouseDown() ? int(elapsed) : 0);
    NCanvasUpdateStatusTitle();
    // A drag about a transform's box turns it: the bar reads the angle as it goes.
    if (CVormelHost* host = AQ()->Host()) host->RefreshTransformPanel(false);

    CDovidEvent* ev = mCanvas->Event();
    // Most moves do not refresh the main window. A brush control change does, and a colour change
    // does only when the control's spoitDrag is set and either the tool is a view spoit or the key
    // mode is 3 or 4.
    bool apply = (flags & DOVID_UPDATE_BRUSHCONTROL) != 0;
    if (!apply && (flags & DOVID_UPDATE_COLOR_CHANGE) != 0) {
        const CDovidControl* control = ev->Control();
        const CDovidTool* tool = ev->Tool();
        const bool eyedropper = (tool && tool->IsViewSpoit()) || ev->KeyMode() == 3 || ev->KeyMode() == 4;
        apply = control && control->spoitDrag && eyedropper;
    }
    if (apply) NCanvasDovidUpdate(flags);
    cursorCheck();
    if (showBrushSize()) onBrushSizeCursorForce();
}

void WidgetCanvas::onMouseUp(double x, double y, const CStylusParam& pen, int index,
                             VormelCanvas::TouchType type, bool physical)
{
    // onMouseDown swallows a left press made during a right drag, so the matching release is
    // dropped here too. The test has to come before mRightDrag is cleared below.
    if (type == VormelCanvas::TouchMouseLeft && mRightDrag) return;
    const double r = physical ? 1.0 : devicePixelRatioF();
    const double X = x * r, Y = y * r;
    if (type == VormelCanvas::TouchMouseRight) mRightDrag = false;
    const int32_t flags = mThread->OnTouchRelease(X, Y, pen, index, type);
    mCanvas->QtCheckRepaint(this);
    updateCanvasCaption();
    NCanvasUpdateStatusTitle();
    NCanvasDovidUpdate(flags);
    cursorCheck();
    if (CVormelHost* host = AQ()->Host()) host->RefreshTransformPanel(true);

    const CDovidTool* tool = mCanvas->Event()->Tool();
    // The colour joins the history only if the undo counters differ from those taken at the mouse
    // press, so a click that edits nothing adds nothing. Selecting, moving and liquifying can push
    // undo records too, but are left out because they apply no colour. With no tool set, a changed
    // count still adds the colour.
    const bool noColour = tool && (tool->IsSelect() || tool->IsMove() || tool->IsBrushLiquify());
    if (UndoPushCount(mCanvas.get()) != mPressUndoCount && !noColour)
        if (CMainServices* m = MainServices()) m->colorHistoryAdd();
    if (type == VormelCanvas::TouchMouseRight) {
        // Undoes the altitude of -1 that tabletEvent stored during the right drag, keeping
        // position and pressure. The cursor is checked a second time because the check above still
        // saw the old altitude.
        if (CTablet* t = mCanvas->Event()->Tablet()) t->SetPos(t->x, t->y, t->pressure, 1.0);
        cursorCheck();
    }
}

void WidgetCanvas::onTabletEnter(bool eraser)
{
    if (mCanvas)
        if (CDovidControl* control = mCanvas->Event()->Control()) control->mouseCoord = gBrushCoordinate == 1;
    if (CMainServices* m = MainServices()) m->SetTailMode(eraser);
    NCanvasAddDebug(QStringLiteral("WidgetCanvas::onTabletEnter"));
    NCanvasAddStrokeLog(QStringLiteral("WidgetCanvas::onTabletEnter"));
}

// A pen that leaves proximity while down never sends its zero-pressure sample: the stroke is ended here
// with one at the last position, or the next contact would continue it as a drag.
void WidgetCanvas::onTabletLeave()
{
    // Must be cleared before the stroke is ended below: onMouseUp ignores a left release while
    // mRightDrag is set, and the stroke would stay open.
    mRightDrag = false;
    if (mPenDown && mCanvas) {
        const CTablet* t = mCanvas->Event()->Tablet();
        const double r = devicePixelRatioF();
        CStylusParam pen;
        pen.pressure = 0;
        // The stored position is logical, so it is scaled here to match the points tabletEvent
        // sends.
        CStrokePoint last(t ? t->x * r : 0, t ? t->y * r : 0, pen, NTick());
        if (mThread->Enabled()) {
            // Calls onStylusThread directly rather than onWintab, so the CanBeginBrush test cannot
            // refuse the sample that closes the stroke.
            onStylusThread(last, -1, VormelCanvas::TouchMouseLeft);
        } else {
            bool closed = false;
            const int32_t flags = mCanvas->Event()->OnStylus(last, closed);
            if (flags != 0) NCanvasDovidUpdate(flags);
            mCanvas->QtCheckRepaint(this);
        }
    }
    mPenDown = false;
    if (CMainServices* m = MainServices()) m->SetTailMode(false);
    NCanvasAddDebug(QStringLiteral("WidgetCanvas::onTabletLeave"));
    NCanvasAddStrokeLog(QStringLiteral("WidgetCanvas::onTabletLeave"));
}

void WidgetCanvas::mousePressEvent(QMouseEvent* event)
{
    if (!mCanvas) return;
    const CDovidSystem* system = mCanvas->Manager()->System();
    if (system->TabletPCEnabled() && mCanvas->FingerTouching()) {
        NCanvasAddDebug(QStringLiteral("mousePress Canceled (Multi Touching)"));
        return;
    }
    // Taken before the press is handled, so that an edit made by the press itself also counts as a
    // change at the release.
    mPressUndoCount = UndoPushCount(mCanvas.get());
    if (!penBrushing()) {
        const VormelCanvas::TouchType type = VormelCanvas::TouchType(GetTouchType(event));
        CStylusParam pen;
        // A press that comes while a pen hovers carries no pressure, since the real value arrives
        // with the tablet samples. A plain mouse presses at full pressure.
        pen.pressure = mCanvas->Event()->HoveringWintab() ? 0.0 : 1.0;
        const QPointF p = event->position();
        NCanvasAddDebug(QStringLiteral("mousePressEvent [%1,%2]").arg(p.x()).arg(p.y()));
        onMouseDown(p.x(), p.y(), pen, -1, type);
    }
}

void WidgetCanvas::mouseMoveEvent(QMouseEvent* event)
{
    mPointerMoved = true;
    if (!mCanvas) return;
    const CDovidSystem* system = mCanvas->Manager()->System();
    if (system->TabletPCEnabled() && mCanvas->FingerTouching()) {
        NCanvasAddDebug(QStringLiteral("mouseMove Canceled (Multi Touching)"));
        return;
    }
    if (!penBrushing()) {
        const CDovidEvent* ev = mCanvas->Event();
        CStylusParam pen;
        // With a pen in range the move takes the pressure tabletEvent last stored in CTablet;
        // otherwise a mouse moves at full pressure.
        pen.pressure = ev->HoveringWintab() && ev->Tablet() ? ev->Tablet()->pressure : 1.0;
        const QPointF p = event->position();
        if (NCanvasStrokeLogShown())
            NCanvasAddStrokeLog(QStringLiteral("mouseMoveEvent: x %1 y %2 p %3")
                                    .arg(p.x(), 0, 'g', 6)
                                    .arg(p.y(), 0, 'g', 6)
                                    .arg(pen.pressure, 0, 'g', 6));
        onMouseMove(p.x(), p.y(), pen, -1, VormelCanvas::TouchMouseLeft);
    }
    event->accept();
}

void WidgetCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    mReleaseMs = NTick();
    if (!mCanvas) return;
    // Only the left release is dropped during a pen stroke. A right release still goes through,
    // because onMouseUp has to clear mRightDrag.
    if (penBrushing() && event->button() == Qt::LeftButton) return;
    const VormelCanvas::TouchType type = VormelCanvas::TouchType(GetTouchType(event));
    CStylusParam pen;
    pen.pressure = mCanvas->Event()->HoveringWintab() ? 0.0 : 1.0;
    const QPointF p = event->position();
    NCanvasAddDebug(QStringLiteral("mouseReleaseEvent [%1,%2]").arg(p.x()).arg(p.y()));
    onMouseUp(p.x(), p.y(), pen, -1, type);
    if (CMainServices* m = MainServices()) m->patternUpdateControl();
    if (NCanvasStrokeLogShown()) logLatestStroke();
    if (event->button() == Qt::LeftButton) newTextAt(p.x(), p.y());
}

// A release of the text tool where a new text may start opens the text dialog on a new text layer.
void WidgetCanvas::newTextAt(double x, double y)
{
    CMainServices* m = MainServices();
    if (!m || !mCanvas) return;
    const CDovidTool* tool = mCanvas->Event()->Tool();
    if (!tool || !tool->IsText()) return;
    const double r = devicePixelRatioF();
    double ix = 0, iy = 0;
    mCanvas->View()->ClientToImage(x * r, y * r, ix, iy);
    // Converting a NaN, an infinity or a value beyond the int range to int is undefined behaviour.
    // The limit of 1e9 lies inside the 32-bit range, so the conversions below are well defined.
    if (!std::isfinite(ix) || !std::isfinite(iy) || std::abs(ix) > 1e9 || std::abs(iy) > 1e9) return;
    if (!mCanvas->Event()->CanAddText(int(ix), int(iy))) return;
    m->newText(this, int(ix), int(iy));
}

// A double click of the text tool over an editable text layer or text object opens its text dialog.
bool WidgetCanvas::editTextUnder()
{
    CMainServices* m = MainServices();
    CDovidEvent* ev = mCanvas->Event();
    int layer = -1, object = -1;
    if (!m) return false;
    // Text objects are tried before text layers. An object is opened by its layer and object
    // index, a plain text layer by its layer with -1 for the object.
    if (ev->CanEditTextVector(layer, object, true)) {
        m->editText(layer, object);
        return true;
    }
    if (ev->CanEditTextLayer(layer)) {
        m->editText(layer, -1);
        return true;
    }
    return false;
}

void WidgetCanvas::logLatestStroke()
{
    CDovidView* view = mCanvas->View();
    if (!view) return;
    const CStroke& stroke = view->Stroke(0).stroke;
    NCanvasAddStrokeLog(QString());
    NCanvasAddStrokeLog(QStringLiteral("Latest Stroke:"));
    // Times are listed relative to the first point, so stamps 5000 and 5008 print as 0 and 8. An
    // empty stroke has no first point to read and gives only the heading.
    const uint64_t t0 = stroke.Num() > 0 ? stroke.Data(0).time : 0;
    for (int i = 0; i < stroke.Num(); ++i) {
        const CStrokePoint& s = stroke.Data(i);
        NCanvasAddStrokeLog(QStringLiteral("[%1]  x: %2  y: %3  p: %4  alt: %5  speed: %6  time: %7")
                                .arg(i)
                                .arg(s.x, 0, 'g', 6)
                                .arg(s.y, 0, 'g', 6)
                                .arg(s.pressure, 0, 'g', 6)
                                .arg(s.altitude, 0, 'g', 6)
                                .arg(s.speed, 0, 'g', 6)
                                .arg(qlonglong(s.time - t0)));
    }
}

// Qt delivers a double click in place of the second press, so mousePressEvent does not see it.
// When neither a text nor OnDoubleClick takes the click, it is passed on as an ordinary press, and
// a quick second click can still start a stroke.
void WidgetCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!mCanvas) return;
    int32_t flags = 0;
    if (event->button() == Qt::LeftButton) {
        if (editTextUnder()) return;
        bool done = false;
        flags = mCanvas->OnDoubleClick(done);
        if (done) {
            NCanvasAddDebug(QStringLiteral("OnDoubleClick: somethingDone (true)"));
        } else {
            CStylusParam pen;
            pen.pressure = mCanvas->Event()->HoveringWintab() ? 0.0 : 1.0;
            const QPointF p = event->position();
            onMouseDown(p.x(), p.y(), pen, -1, VormelCanvas::TouchType(GetTouchType(event)));
        }
    }
    // After the fallback press the flags are still 0 here, because onMouseDown has already passed
    // on its own.
    NCanvasDovidUpdate(flags);
}
