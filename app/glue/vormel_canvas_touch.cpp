// The pointer table, one pointer as mouse calls, pinches and taps.
#include <algorithm>
#include <cmath>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"

namespace vesk {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kSnapRad = 3.0 * 3.141592653589793 / 180.0;
// A tap: the gesture lasted at most this long and no pointer moved further than 25 px.
constexpr uint64_t kTapMs = 199;
// Squared, 25 * 25, so that it compares with maxMove2 without a square root.
constexpr double kTapMove2 = 625.0;

// Indices into the system settings' touchOptions array, read through Setting, so the values must
// match its layout.
enum TTouchOption { kTapUndo = 0, kTapRedo = 1, kPenCancelsTouch = 2, kTouchCancel = 3 };

} // namespace

bool VormelCanvas::Setting(int option) const
{
    return manager->System()->touchOptions[option] != 0;
}

const VormelCanvas::TouchRecord* VormelCanvas::FindTouch(int32_t id) const
{
    const int i = TouchIndex(id);
    return i < 0 ? nullptr : &touches[size_t(i)];
}

int VormelCanvas::TouchIndex(int32_t id) const
{
    for (size_t i = 0; i < touches.size(); ++i)
        if (touches[i].id == id) return int(i);
    return -1;
}

bool VormelCanvas::TouchExists(TouchType type) const
{
    return std::any_of(touches.begin(), touches.end(),
                       [type](const TouchRecord& r) { return r.type == type; });
}

void VormelCanvas::TouchRemove(int32_t id)
{
    const int i = TouchIndex(id);
    if (i >= 0) touches.erase(touches.begin() + i);
}

const VormelCanvas::TouchRecord* VormelCanvas::FindMouse() const
{
    for (const TouchRecord& r : touches)
        if (IsMouse(r.type)) return &r;
    return nullptr;
}

// A finger counts as the left button only while single-touch painting is on; otherwise the result
// is 0, which press and release take as no button to send. An id that is not in the table gets the
// finger's answer, so the lookup has to happen before the record is removed.
TButtonType VormelCanvas::GetButtonType(int32_t id) const
{
    const TButtonType fingerButton = manager->GetSingleTouchPaint() ? ButtonLeft : TButtonType(0);
    TButtonType b = fingerButton;
    for (const TouchRecord& r : touches) {
        if (r.id != id) continue;
        switch (r.type) {
        case TouchFinger:
            b = fingerButton;
            break;
        case TouchPen:
        case TouchMouseLeft:
            b = ButtonLeft;
            break;
        case TouchPenSecond:
        case TouchMouseRight:
            b = ButtonRight;
            break;
        case TouchMouseMiddle:
            b = ButtonMiddle;
            break;
        }
    }
    return b;
}

void VormelCanvas::StartGesture(uint64_t ageMs)
{
    const uint64_t now = Now();
    // Clamped because the times are unsigned: an age of 50 at clock 30 would otherwise wrap to a
    // huge start time.
    gestureStart = ageMs > now ? 0 : now - ageMs;
}

// The first two records alone define the centre; a third pointer does not shift it. One pointer is
// its own centre, and an empty table gives 0, 0.
void VormelCanvas::GetPinchCenterFirst(double& x, double& y) const
{
    x = y = 0;
    if (touches.empty()) return;
    if (touches.size() == 1) {
        x = touches[0].pressX;
        y = touches[0].pressY;
        return;
    }
    x = (touches[0].pressX + touches[1].pressX) / 2;
    y = (touches[0].pressY + touches[1].pressY) / 2;
}

void VormelCanvas::GetPinchCenterCurrent(double& x, double& y) const
{
    x = y = 0;
    if (touches.empty()) return;
    if (touches.size() == 1) {
        x = touches[0].x;
        y = touches[0].y;
        return;
    }
    x = (touches[0].x + touches[1].x) / 2;
    y = (touches[0].y + touches[1].y) / 2;
}

void VormelCanvas::GetPinchOffset(double& x, double& y) const
{
    double fx, fy, cx, cy;
    GetPinchCenterFirst(fx, fy);
    GetPinchCenterCurrent(cx, cy);
    x = cx - fx;
    y = cy - fy;
}

// Compares the line between the first two pointers now with the same line at press time. Pointers
// 100 px apart at the press and 150 px apart now give a zoom of 1.5. If either distance is zero
// the zoom stays 1, which avoids a division by zero. The rotation is not wrapped here and may be
// negative; SnapRot brings the final angle into range.
void VormelCanvas::GetPinchZoomRot(double& zoom, double& rotation) const
{
    zoom = 1.0;
    rotation = 0;
    if (touches.size() < 2) return;
    const TouchRecord& a = touches[0];
    const TouchRecord& b = touches[1];
    const double cdx = a.x - b.x, cdy = a.y - b.y;
    const double pdx = a.pressX - b.pressX, pdy = a.pressY - b.pressY;
    const double current = std::sqrt(cdx * cdx + cdy * cdy);
    const double press = std::sqrt(pdx * pdx + pdy * pdy);
    if (manager->GetMultiTouchRotate()) {
        rotation = Atan3(pdy, pdx) - Atan3(cdy, cdx);
        if (view->Info()->UseMirror()) rotation = -rotation;
    }
    if (current > 0 && press > 0) zoom = current / press;
}

void VormelCanvas::SnapRot(double& r) const
{
    if (r < 0) r += (std::trunc(-r / kTwoPi) + 1) * kTwoPi;
    if (r > kTwoPi) r -= (std::trunc((r - kTwoPi) / kTwoPi) + 1) * kTwoPi;
    if (manager->GetSnapRotation() && (r < kSnapRad || kTwoPi - r < kSnapRad)) r = 0;
}

// Works out the view a pinch leads to without changing it: the stored zoom is multiplied by the
// pinch's, the rotations are added, and the image point under the starting centre is paired with
// the current centre.
void VormelCanvas::GetMtApply(double& zoom, double& rotation, double& anchorX, double& anchorY,
                              double& centerX, double& centerY) const
{
    const CDovidViewInfo* info = view->Info();
    zoom = info->Zoom() * mtZoom;
    rotation = info->Rot() + mtRot;
    SnapRot(rotation);
    double fx, fy;
    GetPinchCenterFirst(fx, fy);
    view->ClientToImage(fx, fy, anchorX, anchorY);
    GetPinchCenterCurrent(centerX, centerY);
}

void VormelCanvas::MtApply(double zoom, double rotation, double anchorX, double anchorY, double centerX,
                           double centerY)
{
    view->Info()->SetZoom(zoom);
    view->Info()->SetRot(rotation);
    view->SetViewAt(anchorX, anchorY, centerX, centerY);
}

void VormelCanvas::InitMtPos()
{
    mtOffsetX = mtOffsetY = 0;
    mtZoom = 1.0;
    mtRot = 0;
}

// While this holds, OnTouchMove leaves the pinch values alone and FinishMultiTouch does not move
// the view, so a quick tap with slight jitter changes nothing. With both tap options off it is
// false from the start and pinching responds immediately.
bool VormelCanvas::IsTapCandidate() const
{
    if (!Setting(kTapUndo) && !Setting(kTapRedo)) return false;
    return Now() - gestureStart <= kTapMs && maxMove2 <= kTapMove2;
}

void VormelCanvas::UpdatePinch()
{
    GetPinchOffset(mtOffsetX, mtOffsetY);
    GetPinchZoomRot(mtZoom, mtRot);
}

// Must run before a pinching pointer leaves the table, because GetMtApply reads the centres from
// the records. A second call does nothing, since mtTransforming is already false. Callers here
// hold the drawing lock already, so the code relies on a lock that the same thread can take again.
void VormelCanvas::FinishMultiTouch()
{
    auto lock = LockDrawing(Engine());
    if (!mtTransforming) return;
    if (!IsTapCandidate()) {
        double z, r, ax, ay, cx, cy;
        GetMtApply(z, r, ax, ay, cx, cy);
        MtApply(z, r, ax, ay, std::trunc(cx), std::trunc(cy));
    }
    view->UpdateView();
    mtTransforming = false;
    InitMtPos();
}

int32_t VormelCanvas::OnTouchPress(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                                   uint64_t ageMs, TouchResult* result)
{
    auto lock = LockDrawing(Engine());
    const size_t before = touches.size();
    const bool wasDown = MouseDown();
    const bool wasBrushing = Brushing();
    const uint64_t now = Now();
    KeepHoldLast(x, y, pen.pressure, type);
    hold.prepared = false;
    if (touches.empty()) {
        mostTouches = 0;
        maxMove2 = 0;
        gestureCancelled = false;
    }
    if (type == TouchPen) penHovering = true;
    CDovidAct::EndLiquifyBeforeEdit(event.get());
    if (manager->Tool()->IsBrushLiquify()) Engine()->SetLiquifyPending(true);

    // 0 means no finger or pen was lifted yet: a clock that starts with the process must not guard its
    // first half second.
    const bool fingerGuard = lastFingerRelease != 0 && now - lastFingerRelease < mouseGuardMs;
    const bool penGuard = lastPenRelease != 0 && now - lastPenRelease < mouseGuardMs;
    // Drops a mouse press that follows a finger or pen lift within mouseGuardMs, as systems
    // commonly send mouse events that merely echo a touch.
    if (IsMouse(type) && (fingerGuard || penGuard)) return 0;
    const int existing = TouchIndex(id);
    if (existing >= 0) {
        TouchRecord& r = touches[size_t(existing)];
        r.x = x;
        r.y = y;
        r.pressure = pen.pressure;
        r.time = now;
    }
    // Once a pen is in the table, no further press gets past this point, so a palm or finger
    // cannot disturb the stroke.
    if (TouchExists(TouchPen)) return 0;

    int32_t flags = 0;
    if (FingerTouching()) {
        if (IsMouse(type)) {
            ++ignoreMouseCount;
            return 0;
        }
        if (IsStylus(type)) {
            if (!Setting(kPenCancelsTouch)) return 0;
            if (hold.active) CancelLongHoldSpoit();
            flags |= CancelActiveDrag();
            // The order matters: the drag is cancelled and the pinch applied while the finger
            // records still exist, and then they are erased so the pen can start a gesture of its
            // own.
            FinishMultiTouch();
            const size_t n = touches.size();
            touches.erase(std::remove_if(touches.begin(), touches.end(),
                                         [](const TouchRecord& r) { return r.type == TouchFinger; }),
                          touches.end());
            // The later releases of these fingers find no record and return before they could set
            // this time, so the mouse guard is started here.
            if (touches.size() != n) lastFingerRelease = now;
            mouseMultiTouch = false;
            mostTouches = 0;
            maxMove2 = 0;
            gestureCancelled = false;
            StartGesture(ageMs);
        }
    }
    if (IsFinger(type)) flags |= CancelActiveDrag();

    if (TouchIndex(id) < 0) {
        if (!touches.empty()) {
            DiscardStroke();
            mouseMultiTouch = true;
        } else {
            StartGesture(ageMs);
        }
        TouchRecord r;
        r.x = r.pressX = x;
        r.y = r.pressY = y;
        r.pressure = r.pressPressure = pen.pressure;
        r.time = now;
        r.id = id;
        r.type = type;
        touches.push_back(r);
    }

    if (!CanLongHoldSpoit())
        ClearHold();
    else if (touches.size() == 1) {
        // A hold already running for this pointer and not yet fired keeps its start; a fired one,
        // or one of another pointer, starts anew.
        if (!(hold.active && !hold.fired && hold.id == id)) StartHold(x, y, pen.pressure, id, type, false);
    } else {
        CancelLongHoldSpoit();
    }

    if (touches.size() == 1) {
        const TButtonType b = GetButtonType(id);
        // Button 0, a finger with single-touch painting off, sends no mouse press; the finger
        // still stays in the table and can become half of a pinch.
        if (b != 0) {
            flags |= event->OnMouseDown(b, x, y, pen);
            ++mouseDownCount;
        }
    } else {
        if (touches.size() == 2) {
            DiscardStroke();
            // The pinch is measured from the moment the second pointer lands. If the first was
            // pressed at x 100 and has drifted to 140, its pressX becomes 140, so the pinch begins
            // with zoom 1 and no offset. A third pointer does not reset this.
            for (TouchRecord& r : touches) {
                r.pressX = r.x;
                r.pressY = r.y;
                r.pressPressure = r.pressure;
            }
            double fx, fy;
            GetPinchCenterFirst(fx, fy);
            view->ClientToImage(fx, fy, mtAnchorX, mtAnchorY);
        }
        UpdatePinch();
        mtTransforming = true;
    }
    if (touches.size() == 2) twoTouchTime = now;
    if (touches.size() == 3) threeTouchTime = now;
    mostTouches = std::max(mostTouches, int(touches.size()));

    if (result) {
        if ((wasBrushing && !Brushing()) || (wasDown && !MouseDown())) result->dragCancelled = true;
        if (before < 2 && touches.size() >= 2) result->multiTouchBegan = true;
        // Possible on a press when a pen replaces two or more fingers: the count goes from 2 to 0
        // and then to 1.
        if (before >= 2 && touches.size() < 2) result->multiTouchEnded = true;
    }
    return flags;
}

int32_t VormelCanvas::OnTouchMove(double x, double y, const CStylusParam& pen, int32_t id, TouchType type)
{
    auto lock = LockDrawing(Engine());
    KeepHoldLast(x, y, pen.pressure, type);
    int32_t flags = 0;
    if (hold.active && hold.id == id) {
        if (hold.fired)
            SetLongHoldPhase(LongHoldMoved, true, x, y);
        else
            flags = TryBeginLongHoldSpoit(x, y, pen, id);
    }
    if (type == TouchPen) penHovering = true;
    const int i = TouchIndex(id);
    // A pointer without a record, such as a mouse with no button pressed, merely hovers.
    if (i < 0) return flags | event->OnMouseHover(x, y, false);
    if (i == 0) flags |= event->OnMouseHover(x, y, true);
    TouchRecord& r = touches[size_t(i)];
    r.x = x;
    r.y = y;
    r.pressure = pen.pressure;
    r.time = Now();
    const double dx = x - r.pressX, dy = y - r.pressY;
    // Keeps the furthest distance of the gesture, so a pointer that goes 30 px out and comes back
    // leaves 900, above 625, and can no longer count as a tap.
    maxMove2 = std::max(maxMove2, dx * dx + dy * dy);
    if (touches.size() == 1) {
        flags |= event->OnMouseMove(GetButtonType(id), x, y, pen);
    } else if (!IsTapCandidate()) {
        UpdatePinch();
        // Drawing on the last pointer's moves alone gives one redraw for a round of moves, not one
        // for each finger.
        if (manager->System()->liveRedraw && id == touches.back().id) {
            DrawMultiTouchMoveCPU();
            mtRedrawTime = Now();
        }
    }
    event->CallModeFilterOrigin();
    return flags;
}

int32_t VormelCanvas::OnTouchRelease(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                                     TouchResult* result)
{
    auto lock = LockDrawing(Engine());
    KeepHoldLast(x, y, pen.pressure, type);
    if (type == TouchPen) penHovering = false;
    const int i = TouchIndex(id);
    if (i < 0) {
        if (hold.active && hold.id == id) CancelLongHoldSpoit();
        if (touches.empty()) {
            event->Mouse()->mouseDown = false;
            mouseMultiTouch = false;
            DiscardStroke();
        }
        return 0;
    }
    const size_t before = touches.size();
    const bool wasDown = MouseDown();
    const uint64_t now = Now();
    const TouchRecord r = touches[size_t(i)];
    if (IsFinger(r.type)) lastFingerRelease = now;
    if (IsStylus(r.type)) lastPenRelease = now;

    int32_t flags = 0;
    if (before <= 1) {
        mouseMultiTouch = false;
        // Needs the record still in the table; after TouchRemove a pen or right button would come
        // out as the finger's button.
        const TButtonType b = GetButtonType(id);
        if (b != 0) flags |= event->OnMouseUp(b, x, y, pen);
        // The test keeps the count from going below zero, since a press with button 0 did not
        // raise it.
        if (mouseDownCount > 0) --mouseDownCount;
    } else if (before == 2) {
        mouseMultiTouch = false;
    }
    if (before <= 2) {
        DiscardStroke();
        FinishMultiTouch();
    }
    event->CallModeFilterPreview();
    TouchRemove(id);
    bool endedHold = false;
    if (hold.active && hold.id == id) {
        if (hold.fired) {
            // The picked colour stays; only the tool goes back.
            RestoreSpoit(false);
            SetLongHoldPhase(LongHoldReleased, false, x, y);
            endedHold = true;
        }
        ClearHold();
    }

    // Judged once the last pointer is up, which is why the largest number of pointers is used and
    // not the current one. Two fingers that moved 10 px and were up after 120 ms pass both limits
    // (100 against 625, 120 against 199) and undo; three redo.
    if (touches.empty() && !gestureCancelled && Now() - gestureStart <= kTapMs && maxMove2 <= kTapMove2) {
        if (Setting(kTapUndo) && mostTouches == 2) {
            const int32_t f = OnUndo();
            flags |= f;
            if (f && result) result->tapUndo = true;
        } else if (Setting(kTapRedo) && mostTouches == 3) {
            int type3 = 0;
            const int32_t f = CDovidUndoAct::Redo(Engine(), view.get(), data->Undo(), type3);
            flags |= f;
            if (f && result) result->tapRedo = true;
        }
    }
    if (result) {
        // A release that ends a fired long hold is not reported as the end of a drag, because the
        // pointer was picking a colour.
        if (before == 1 && wasDown && !MouseDown() && !endedHold) result->dragEnded = true;
        if (before >= 2 && touches.size() < 2) result->multiTouchEnded = true;
    }
    return flags;
}

int32_t VormelCanvas::OnTouchCancel(int32_t id, TouchResult* result)
{
    auto lock = LockDrawing(Engine());
    // With the option off the record stays in the table until a release arrives for it.
    if (!Setting(kTouchCancel)) return 0;
    if (hold.active && hold.id == id) CancelLongHoldSpoit();
    const int i = TouchIndex(id);
    if (i < 0) return 0;
    const size_t before = touches.size();
    int32_t flags = 0;
    bool cancelled = false;
    if (Brushing() || MouseDown()) {
        flags = CancelActiveDrag();
        cancelled = true;
    }
    if (touches.size() <= 2) FinishMultiTouch();
    // Keeps the remaining pointers' releases from passing as an undo or redo tap. It is reset when
    // a press finds the table empty or a pen takes over from fingers.
    gestureCancelled = true;
    if (IsFinger(touches[size_t(i)].type))
        lastFingerRelease = Now();
    else if (IsStylus(touches[size_t(i)].type))
        lastPenRelease = Now();
    TouchRemove(id);
    if (touches.size() <= 1) mouseMultiTouch = false;
    event->CallModeFilterPreview();
    if (result) {
        if (cancelled) result->dragCancelled = true;
        if (before >= 2 && touches.size() < 2) result->multiTouchEnded = true;
    }
    return flags;
}

int32_t VormelCanvas::OnTouchReleaseAll(TouchResult* result)
{
    auto lock = LockDrawing(Engine());
    if (touches.empty()) return 0;
    // The ids are collected first because OnTouchRelease erases from touches, which would
    // invalidate a loop over it. Each record is looked up again and copied for the same reason.
    std::vector<int32_t> ids;
    for (const TouchRecord& r : touches)
        ids.push_back(r.id);
    int32_t flags = 0;
    for (int32_t id : ids) {
        const TouchRecord* r = FindTouch(id);
        if (!r) continue;
        const TouchRecord copy = *r;
        TouchResult one;
        flags |= OnTouchRelease(copy.x, copy.y, CStylusParam(copy.pressure), id, copy.type, &one);
        if (result) {
            result->dragEnded |= one.dragEnded;
            result->dragCancelled |= one.dragCancelled;
            result->multiTouchBegan |= one.multiTouchBegan;
            result->multiTouchEnded |= one.multiTouchEnded;
            result->tapUndo |= one.tapUndo;
            result->tapRedo |= one.tapRedo;
        }
    }
    if (hold.active) CancelLongHoldSpoit();
    return flags;
}

// Derives press, move and release from the pressure. Successive pressures of 0, 0.3, 0.5 and 0
// give a hover, a press, a move and a release. The caller's type is used for the press, while
// moves and the release are passed on as TouchPen; released tells the caller that this sample
// lifted the pen.
int32_t VormelCanvas::OnStylus(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                               bool& released, TouchResult* result)
{
    auto lock = LockDrawing(Engine());
    released = false;
    int32_t flags = event->OnMouseHover(x, y, false);
    if (TouchExists(id)) {
        if (pen.pressure == 0) {
            released = true;
            return flags | OnTouchRelease(x, y, pen, id, TouchPen, result);
        }
        return flags | OnTouchMove(x, y, pen, id, TouchPen);
    }
    if (pen.pressure == 0) return flags;
    CStylusParam first = pen;
    // The stroke begins at zero pressure, and the first real value arrives with the next move, so
    // the contact sample does not leave a heavy dot.
    first.pressure = 0;
    return flags | OnTouchPress(x, y, first, id, type, 0, result);
}

} // namespace vesk
