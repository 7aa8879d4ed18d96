// Keys, wheel and view navigation of the canvas input controller (declared in event.h): the key mode that
// lends the pointer a temporary tool while a chord is held, and the zoom, rotation and navigator entries.
#include "engine/base/update_flags.h"
#include "engine/input/event.h"

#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/caption.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_display.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/wait_cursor.h"

#include <cmath>

namespace vesk {

namespace {

constexpr int32_t kUpdateAlign = DOVID_UPDATE_ALIGN;
constexpr int32_t kUpdateNavi = DOVID_UPDATE_NAVI;
// Returned by each wheel and zoom entry below that reports flags; rotation reports the navigator
// flag alone, and the navigator entries report nothing.
constexpr int32_t kUpdateZoom = DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD_SCROLL;

// Values of keyMode, where 0 stands for no chord. CDovidEventMouse compares KeyMode() with the
// bare numbers 1, 2, 5, 8 and 10, so renumbering here means changing OnMouseDown and HandMode too.
constexpr int kKeyModeHand = 1;
constexpr int kKeyModeRotate = 2;
constexpr int kKeyModeSpoit = 3;
constexpr int kKeyModeSpoitShift = 4;
constexpr int kKeyModeStamp = 5;
constexpr int kKeyModeZoomIn = 6;
constexpr int kKeyModeZoomOut = 7;
constexpr int kKeyModeStraight = 8;
constexpr int kKeyModeBrushSize = 10;
constexpr int kKeyModeActive = 12;
constexpr int kKeyModePath = 13;

// Ties the wait cursor to a scope, so that early returns end it too, such as the one for a step of
// 0 in OnViewRotate. Copying is deleted because two copies would end the same id twice.
class WaitCursor
{
public:
    WaitCursor() : id(BeginWaitCursor()) {}
    ~WaitCursor() { EndWaitCursor(id); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    int id;
};

// A view without a floating object counts as inactive, so callers need no null test of their own.
bool FloatingActive(const CDovidView* view)
{
    return view->Floating() && view->Floating()->Active();
}

} // namespace

// Keys

int32_t CDovidEvent::OnKeyDown(uint64_t key)
{
    // ChangeKeyState takes this lock again on the same thread while it is held here, so the lock
    // has to stay re-entrant.
    auto lock = LockDocument();
    if (ModeWait()) return 0;
    CDovidEngine* e = Core();
    if (e) e->UpdateKeyState();
    brush->ValidKeyState();
    // A key the sequence does not accept ends here: key mode, captions and previews keep their
    // state, though the engine and brush key states were already refreshed above.
    if (!keySequence.OnKeyDown(key)) return 0;
    ChangeKeyState();
    CBrushInfo* current = control ? control->BrushInfo() : nullptr;
    view->SetCurrentBrush(current);

    CDovidTool* tool = Tool();
    const bool floating = FloatingActive(view);
    if (!floating && tool && tool->IsBrushPen() && current &&
        current->property.ScriptBaseEnabled(current->Type())) {
        // Control turns the script base on; the next accepted key that is not a fresh Control
        // press turns it off again, and OnKeyUp clears it as well.
        if (keySequence.JustKeydown(kKeyControl)) {
            scriptBase = true;
            view->UpdateView();
        } else if (scriptBase) {
            scriptBase = false;
            view->UpdateView();
        }
    }
    // The captions stay as they are while a stroke runs.
    if (!brush->Active()) {
        caption1 = CDovidCaption::Coord(this);
        caption2 = CDovidCaption::Default(this);
    }

    int32_t result = 0;
    CDovidAlign* align = Align();
    // Clearing drops the open polygon and also takes back a curve ruler still being set. Only the
    // ruler case reports a flag; the polygon alone needs just the redraw.
    if (CDovidKeyState::AtClearPoints()) {
        polygonPoints.clear();
        if (align && align->setting) {
            align->RevertCurve();
            align->setting = false;
            result = kUpdateAlign;
        }
        view->UpdateView();
    }
    if (brush->Active()) keyDuringStroke = true;

    // ChangeKeyState has already run, so the very press that completes the chord shows the
    // straight preview, without waiting for a pointer move.
    if (control && control->brushShape == 0 && tool && tool->IsBrush() && keyMode == kKeyModeStraight &&
        !floating && e) {
        const CDovidLayer* layer = e->ActiveLayer();
        if (layer && layer->TypeBitmap() && current &&
            e->CanBrush(current->TypeEraseThrough(), current->IsLiquify()))
            display->DisplayBrushStraight();
    }
    if (tool && tool->UIShiftSnap(control) && mouse->MouseDown()) display->DisplayLine();
    if (align && align->BrushRadial() && align->setting) view->UpdateView();
    if ((mouse->MouseDown() && tool && tool->IsMoveMove()) || floating || anchorInfo.objectMove)
        view->UpdateView();
    return result;
}

int32_t CDovidEvent::OnKeyUp(uint64_t key)
{
    auto lock = LockDocument();
    if (ModeWait()) return 0;
    CDovidEngine* e = Core();
    if (e) e->UpdateKeyState();
    brush->ValidKeyState();
    CBrushInfo* current = control ? control->BrushInfo() : nullptr;
    view->SetCurrentBrush(current);
    CDovidTool* tool = Tool();
    if (tool && tool->IsBrush() && current && current->property.ScriptBaseEnabled(current->Type()))
        view->UpdateView();
    // Cleared before the sequence is asked, so a release that the sequence rejects still ends the
    // script base.
    scriptBase = false;

    if (!keySequence.OnKeyUp(key)) return 0;
    text3.clear();
    // The kept edge outlives the key while a stroke is active: the density's edge is dropped at
    // the first accepted release that finds no stroke and no edge chord.
    if (keepEdge && !brush->Active() && !keyState->OnBrushEdge()) {
        if (e && e->Density()) e->Density()->ClearEdge();
        keepEdge = false;
    }
    // Has to come before ChangeKeyState, which replaces keyMode and would hide that a hand or
    // rotate gesture was under way.
    if (keyMode == kKeyModeHand || keyMode == kKeyModeRotate) EndHandUpdate();

    CDovidAlign* align = Align();
    if (align && align->BrushCurve() && align->curveDragging) {
        align->curve.clear();
        align->curveDragging = false;
        align->EndCurveDragging();
        view->UpdateView();
    } else if (align && align->BrushRadial() && align->setting) {
        view->UpdateView();
    }
    if ((mouse->MouseDown() && tool && tool->IsMoveMove()) || FloatingActive(view) || anchorInfo.objectMove)
        view->UpdateView();
    ChangeKeyState();
    if (!brush->Active()) {
        caption1 = CDovidCaption::Coord(this);
        caption2 = CDovidCaption::Default(this);
    }
    // A release the canvas never saw (the focus went elsewhere) leaves keys in the sequence that nobody
    // holds any more.
    if (keySequence.NoKeydownRT()) {
        // The mode derived a few lines up may rest on those stale keys, so it is derived once more
        // after the sequence is emptied.
        keySequence.Clear();
        ChangeKeyState();
    }
    view->DisplayView();
    if (tool && tool->UIShiftSnap(control) && mouse->MouseDown()) display->DisplayLine();
    return 0;
}

void CDovidEvent::ChangeKeyState()
{
    auto lock = LockDocument();
    // The tests below overwrite one another, so their order is the priority: hand is weakest, path
    // strongest. If hand and zoom-in both match, m goes from 1 to 6; if the active chord matches
    // too, it ends as 12.
    int m = 0;
    if (keyState->OnHandMove()) m = kKeyModeHand;
    if (keyState->OnHandRot()) m = kKeyModeRotate;
    if (keyState->OnZoomIn()) m = kKeyModeZoomIn;
    if (keyState->OnZoomOut()) m = kKeyModeZoomOut;
    // Runs ahead of the unchanged-mode return, so each call during a zoom chord moves the zoom
    // anchor to the pointer's current position.
    if (m == kKeyModeZoomIn || m == kKeyModeZoomOut) mouse->InitLastZoom();
    const CDovidTool* tool = Tool();
    // With the stamp tool the colour-pick chords are not tested at all, which leaves the source
    // chord free of competition from them.
    if (tool && tool->IsBrushStamp()) {
        if (keyState->OnStampGet()) m = kKeyModeStamp;
    } else {
        if (keyState->OnSpoit()) m = kKeyModeSpoit;
        if (keyState->OnSpoitShift()) m = kKeyModeSpoitShift;
    }
    if (view->CursorInside() && keyState->OnBrushStraight()) m = kKeyModeStraight;
    if (keyState->OnBrushSize()) m = kKeyModeBrushSize;
    if (keyState->OnActive()) m = kKeyModeActive;
    if (keyState->OnPath()) m = kKeyModePath;
    // An unchanged mode leaves the hand flags alone, so a flag lowered by
    // CDovidEventMouse::ClearStates stays down until the mode changes.
    if (m == keyMode) return;

    // The old mode is left before the new one is entered. Going from hand (1) to rotate (2) lowers
    // handMoveKey and then raises handRotKey, so both flags are not left up together.
    if (keyMode == kKeyModeHand || keyMode == kKeyModeRotate) {
        if (mouse->MouseDown()) {
            WaitCursor wait;
            view->UpdateView();
        }
        (keyMode == kKeyModeHand ? mouse->handMoveKey : mouse->handRotKey) = false;
    }
    if (m == kKeyModeRotate) mouse->handRotKey = true;
    if (m == kKeyModeHand) mouse->handMoveKey = true;
    keyMode = m;
}

void CDovidEvent::ClearKeyState()
{
    auto lock = LockDocument();
    // Emptying the sequence does not touch the mode; ChangeKeyState then derives it anew and
    // lowers the hand flag if the mode changes.
    keySequence.Clear();
    ChangeKeyState();
}

// View rotation and the end of a hand gesture

int32_t CDovidEvent::OnViewRotate(bool right, int step)
{
    auto lock = LockDocument();
    WaitCursor wait;
    CDovidViewInfo* info = view->Info();
    // The setting allows 1 to 90 degrees; a step of none would divide by zero.
    if (step <= 0) return kUpdateNavi;
    // Works in whole degrees and moves to the neighbouring multiple of step. At 50 degrees with a
    // step of 15, r is 5 and the result is 60 or 45; at exactly 45, r is 0 and it is 60 or 30.
    const int a = int(std::lround(info->Rot() * 180.0 / M_PI));
    const int r = a % step;
    int angle;
    // Mirroring reverses the sense on screen: right lowers the angle in a plain view and raises it
    // in a mirrored one.
    if (right == info->UseMirror())
        angle = a + step - r;
    else
        angle = r != 0 ? a - r : a - step;
    view->Event()->OnSetRot(angle * M_PI / 180.0, true);
    view->CorrectScrollBar();
    return kUpdateNavi;
}

// Common end of hand gestures, reached from a key release and from the navigator's button release.
void CDovidEvent::EndHandUpdate()
{
    auto lock = LockDocument();
    WaitCursor wait;
    view->Info()->AlignView();
    view->UpdateView();
}

// Wheel and zoom

void CDovidEvent::FollowZoomDrag(double x, double y)
{
    // Zooming shifts the canvas under a pointer that has not moved, so a running drag is given a
    // move at the same client position to catch up. Callers hold the document lock.
    if (view->Event()->MouseDown()) mouse->OnMouseMove(ButtonLeft, x, y, CStylusParam(0));
}

int32_t CDovidEvent::OnWheelDown()
{
    auto lock = LockDocument();
    const CVector2<double> p = mouse->Current();
    return OnWheelDown(p.x, p.y);
}

int32_t CDovidEvent::OnWheelDown(double x, double y)
{
    auto lock = LockDocument();
    // Zooming takes the position cut to whole pixels, while the drag that follows gets the full
    // fraction.
    view->Event()->OnZoomIn(int(x), int(y));
    FollowZoomDrag(x, y);
    return kUpdateZoom;
}

int32_t CDovidEvent::OnWheelUp()
{
    auto lock = LockDocument();
    const CVector2<double> p = mouse->Current();
    return OnWheelUp(p.x, p.y);
}

int32_t CDovidEvent::OnWheelUp(double x, double y)
{
    auto lock = LockDocument();
    view->Event()->OnZoomOut(int(x), int(y));
    FollowZoomDrag(x, y);
    return kUpdateZoom;
}

// Uses the last position the pointer record holds, for callers that have none of their own.
int32_t CDovidEvent::OnWheelDelta(int delta)
{
    auto lock = LockDocument();
    const CVector2<double> p = mouse->Current();
    return OnWheelDelta(delta, p.x, p.y);
}

int32_t CDovidEvent::OnWheelDelta(int delta, double x, double y)
{
    auto lock = LockDocument();
    view->Event()->OnZoomDelta(int(x), int(y), delta);
    FollowZoomDrag(x, y);
    return kUpdateZoom;
}

int32_t CDovidEvent::OnWheelDownCenter()
{
    auto lock = LockDocument();
    // No point is passed and no drag follows, unlike the wheel entries that take a position.
    view->Event()->OnZoomIn();
    return kUpdateZoom;
}

int32_t CDovidEvent::OnWheelUpCenter()
{
    auto lock = LockDocument();
    view->Event()->OnZoomOut();
    return kUpdateZoom;
}

int32_t CDovidEvent::OnSetZoom(double zoom)
{
    auto lock = LockDocument();
    view->Event()->OnZoom(zoom);
    return kUpdateZoom;
}

int32_t CDovidEvent::OnMulZoom(double factor)
{
    auto lock = LockDocument();
    // Relative to the zoom in force: a factor of 2.0 at zoom 0.5 asks for 1.0.
    view->Event()->OnZoom(view->Info()->Zoom() * factor);
    return kUpdateZoom;
}

// Navigator

void CDovidEvent::OnNaviMouseMove(double x, double y)
{
    auto lock = LockDocument();
    view->Event()->OnViewCenter(x, y);
    if (!ModeFilter() || !filterPreview) return;
    // The work copies cover only the shown part: follow the new centre.
    if (view->Filter()) view->Filter()->WorkUpdate(32);
    view->UpdateViewDirty();
}

void CDovidEvent::OnNaviMouseUp()
{
    auto lock = LockDocument();
    EndHandUpdate();
    // The preview itself is run on release only; during the drag OnNaviMouseMove just brings the
    // work copies up to date.
    if (ModeFilter() && filterPreview) filterPreview();
}

void CDovidEvent::OnNaviZoom(double x, double y, int d)
{
    auto lock = LockDocument();
    CDovidViewInfo* info = view->Info();
    // d is a percentage taken off the zoom: 25 turns 2.0 into 1.5, and a negative d zooms in. The
    // zoom is set first, so centring happens at the new scale.
    info->SetZoom(info->Zoom() * (1.0 - d / 100.0));
    view->Event()->OnViewCenter(x, y);
}

void CDovidEvent::OnDragZoom(double x1, double y1, double x2, double y2, int d)
{
    auto lock = LockDocument();
    CDovidViewInfo* info = view->Info();
    // A gentler rate than the navigator's: d of 25 multiplies the zoom by 0.8 here and by 0.75
    // there.
    info->SetZoom(info->Zoom() * (1.0 - d / 125.0));
    view->Event()->OnViewMoveNA(x1, y1, int(x2), int(y2));
}

} // namespace vesk
