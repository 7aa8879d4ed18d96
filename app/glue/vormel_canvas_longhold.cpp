// The long-hold eyedropper: the candidate a single press starts, the timer check that fires it, and the
// switch of tool and colour that the release undoes.
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"

namespace vesk {

// Turns a press that stays nearly still into a temporary eyedropper. A press is recorded in hold,
// moves refresh its last position, and LongHoldTimer tries TryBeginLongHoldSpoit until the wait is
// over, the pointer strays or the press is gone. On firing, the colour and tool kind are saved,
// the tool is switched and a mouse-down may be sent; RestoreSpoit later puts the tool, and if
// asked the colour, back. Steps call one another while holding the drawing lock, so that lock must
// allow re-entry on one thread.
bool VormelCanvas::CanLongHoldSpoit() const
{
    const CDovidSystem* s = manager->System();
    const CDovidControl* c = manager->Control();
    const CDovidTool* t = manager->Tool();
    if (!s->longHoldSpoit || !c->spoitDrag) return false;
    if (CanTransformUndo() || event->ModeFilter()) return false;
    if (t->IsBrushEraser() || t->IsBrushLiquify()) return false;
    // A pen tool whose current brush erases is turned down too; without brush info the tool kind
    // alone decides.
    const CBrushInfo* b = c->BrushInfo();
    if (b && b->IsEraser()) return false;
    if (t->IsBrushPen() || t->IsFill() || t->IsGrad()) return true;
    return t->IsViewSpoit();
}

void VormelCanvas::KeepHoldLast(double x, double y, double pressure, TouchType type)
{
    hold.lastX = x;
    hold.lastY = y;
    hold.lastPressure = pressure;
    hold.lastType = type;
}

void VormelCanvas::StartHold(double x, double y, double pressure, int32_t id, TouchType type, bool prepared)
{
    hold.active = true;
    hold.fired = false;
    hold.id = id;
    hold.start = Now();
    hold.startX = hold.lastX = x;
    hold.startY = hold.lastY = y;
    hold.lastPressure = pressure;
    hold.lastType = type;
    hold.prepared = prepared;
}

// Returns 0 while waiting, after a cancel, and also when the start yields no flags, so a caller
// must look at hold.fired to learn whether it fired.
int32_t VormelCanvas::TryBeginLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id)
{
    auto lock = LockDrawing(Engine());
    if (!hold.active || hold.fired || hold.id != id) return 0;
    const double dx = x - hold.startX, dy = y - hold.startY;
    const double reach = manager->System()->longHoldSpoitMovePx;
    // Squared lengths are compared, and the limit itself still passes: with a reach of 10, a move
    // of 6 and 8 gives 100 > 100, which is false, while 7 and 8 gives 113 and cancels.
    if (!CanLongHoldSpoit() || dx * dx + dy * dy > reach * reach) {
        CancelLongHoldSpoit();
        return 0;
    }
    if (Now() - hold.start < manager->System()->longHoldSpoitMs) return 0;
    // Marking the hold first keeps later ticks from starting it again. The touch record is brought
    // up to date before the start, which looks up the button by this id.
    hold.fired = true;
    ApplyLongHoldToTouchEvent(id);
    const int32_t flags = StartLongHoldSpoit(x, y, pen, id);
    SetLongHoldPhase(LongHoldStarted, true, x, y);
    return flags;
}

void VormelCanvas::ApplyLongHoldToTouchEvent(int32_t id)
{
    const int i = TouchIndex(id);
    if (i >= 0) {
        TouchRecord& r = touches[size_t(i)];
        r.x = hold.lastX;
        r.y = hold.lastY;
        r.pressure = hold.lastPressure;
        r.time = Now();
        if (r.type == TouchFinger) r.type = TouchMouseLeft;
    } else {
        TouchRecord r;
        r.x = hold.lastX;
        r.y = hold.lastY;
        r.pressure = hold.lastPressure;
        r.pressX = hold.startX;
        r.pressY = hold.startY;
        // The hold keeps no pressure from the moment of the press, so the latest one is used.
        r.pressPressure = hold.lastPressure;
        r.time = Now();
        r.id = id;
        r.type = hold.lastType == TouchFinger ? TouchMouseLeft : hold.lastType;
        touches.push_back(r);
    }
    hold.prepared = false;
}

int32_t VormelCanvas::StartLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id)
{
    auto lock = LockDrawing(Engine());
    if (!CanLongHoldSpoit()) return 0;
    // Both values must be taken before SetViewSpoit changes the tool, or RestoreSpoit would have
    // nothing to go back to.
    savedColor = manager->Control()->Color().Word();
    savedToolKind = manager->Tool()->kind;
    spoitActive = true;
    int32_t flags = 0;
    if (!touches.empty()) flags |= CancelActiveDrag();
    manager->Tool()->SetViewSpoit();
    const TButtonType b = GetButtonType(id);
    if (b != 0) {
        flags |= event->OnMouseDown(b, x, y, pen);
        ++mouseDownCount;
    }
    return flags;
}

void VormelCanvas::RestoreSpoit(bool color)
{
    if (color) manager->Control()->SetColor(TBpp32::FromWord(savedColor));
    manager->Tool()->kind = savedToolKind;
    spoitActive = false;
}

void VormelCanvas::CancelLongHoldSpoit()
{
    auto lock = LockDrawing(Engine());
    const bool wasActive = spoitActive || hold.active;
    if (spoitActive) {
        if (hold.active) {
            // The mouse-up has to go out while the eyedropper is still the tool, so it comes
            // before RestoreSpoit.
            const TButtonType b = GetButtonType(hold.id);
            if (b != 0) event->OnMouseUp(b, hold.lastX, hold.lastY, CStylusParam(hold.lastPressure));
            if (mouseDownCount > 0) --mouseDownCount;
        }
        RestoreSpoit(true);
    }
    // Copied before ClearHold because the phase report below still needs the place.
    const double x = hold.lastX, y = hold.lastY;
    ClearHold();
    if (wasActive) SetLongHoldPhase(LongHoldCancelled, false, x, y);
}

// Undoes only the switch: false keeps the picked colour but still brings back the tool kind. It
// sends no mouse-up and leaves hold alone, and a second call does nothing because spoitActive is
// already false.
void VormelCanvas::EndLongHoldSpoit(bool restoreColor)
{
    auto lock = LockDrawing(Engine());
    if (spoitActive) RestoreSpoit(restoreColor);
}

void VormelCanvas::PrepareLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id,
                                        TouchType type)
{
    auto lock = LockDrawing(Engine());
    if (CanLongHoldSpoit())
        StartHold(x, y, pen.pressure, id, type, true);
    else
        ClearHold();
}

// Does not check whether a long hold is allowed; TryBeginLongHoldSpoit does that on its next call
// and cancels if not.
void VormelCanvas::BeginLongHoldGesture(double x, double y, const CStylusParam& pen, int32_t id,
                                        TouchType type, bool prepared)
{
    auto lock = LockDrawing(Engine());
    StartHold(x, y, pen.pressure, id, type, prepared);
}

void VormelCanvas::MoveLongHoldGesture(double x, double y, const CStylusParam& pen, TouchType type)
{
    auto lock = LockDrawing(Engine());
    KeepHoldLast(x, y, pen.pressure, type);
}

void VormelCanvas::EndLongHoldGesture()
{
    auto lock = LockDrawing(Engine());
    ClearHold();
}

void VormelCanvas::SetLongHoldPhase(LongHoldPhase phase, bool active, double x, double y)
{
    holdState.phase = phase;
    holdState.active = active;
    holdState.x = x;
    holdState.y = y;
    // Counts every change, so a reader can tell two reports with the same phase and place apart.
    ++holdState.serial;
}

VormelCanvas::LongHoldState VormelCanvas::GetLongHoldState() const
{
    auto lock = LockDrawing(Engine());
    return holdState;
}

// Leaves fired untouched when there is no hold or it fired earlier, so the caller must set it
// beforehand.
void VormelCanvas::LongHoldTimer(bool& fired)
{
    if (!hold.active || hold.fired) return;
    // Only a hold that fires in this tick counts.
    if (const TouchRecord* r = FindTouch(hold.id)) {
        const TouchRecord copy = *r;
        TryBeginLongHoldSpoit(copy.x, copy.y, CStylusParam(copy.pressure), hold.id);
    } else if (hold.prepared) {
        TryBeginLongHoldSpoit(hold.lastX, hold.lastY, CStylusParam(hold.lastPressure), hold.id);
    } else {
        // No touch record and not prepared means the press is gone, so nothing is left to wait
        // for.
        CancelLongHoldSpoit();
    }
    fired = hold.active && hold.fired;
}

} // namespace vesk
