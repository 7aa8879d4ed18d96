/*
 * Turns pointer, pen and timer input into strokes, shapes, selections and captions for one view.
 * The input handlers take the document lock and pass the work to the mouse and brush helpers,
 * which the event owns. A pen sample is smoothed in client pixels, converted to image pixels and
 * then drawn, and zero pressure ends the stroke through OnBrushClose. Points of polygon, line and
 * lasso shapes gather in polygonPoints until FinishPolygon runs the command for the current tool.
 * Handlers call one another with the lock held, so it must allow the same thread to take it again.
 */
#include "engine/input/event.h"

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/draw_lock.h"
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
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_tile_cache.h"
#include "vesk/core/key_state.h"
#include "vesk/raster/halftone.h"

#include <cmath>

namespace vesk {

namespace {

// True for 12.5 and false for 12.0. Callers use a fractional coordinate as the sign that raises
// brushLatency.
bool Fractional(double v)
{
    return v != std::floor(v);
}

} // namespace

// Averager

void CMouseStabilizer::Init(double x, double y, double pressure)
{
    // Both history slots get the starting sample, so an average taken right afterwards leans on it
    // twice: after a start at 10, ApplyAve3 turns 16 into (16 + 10 + 10) / 3 = 12.
    last.SetXYP(x, y, pressure);
    prev.SetXYP(x, y, pressure);
}

void CMouseStabilizer::Push(double x, double y, double pressure)
{
    // The older slot must be filled first, or the sample before the last would be lost.
    prev = last;
    last.SetXYP(x, y, pressure);
}

double CMouseStabilizer::LastDistance(double x, double y) const
{
    double dx = x - last.x, dy = y - last.y;
    double d2 = dx * dx + dy * dy;
    return d2 > 0 ? std::sqrt(d2) : 0;
}

// Averages in place and leaves the history alone, so the caller has to Push the result itself.
void CMouseStabilizer::ApplyAve2(double& x, double& y, double& pressure) const
{
    x = (x + last.x) / 2;
    y = (y + last.y) / 2;
    pressure = (pressure + last.pressure) / 2;
}

void CMouseStabilizer::ApplyAve3(double& x, double& y, double& pressure) const
{
    x = (x + last.x + prev.x) / 3;
    y = (y + last.y + prev.y) / 3;
    pressure = (pressure + last.pressure + prev.pressure) / 3;
}

// Construction

CDovidEvent::CDovidEvent(CDovidView* view_, CDovidUndo* undo_, CDovidControl* control_, CTablet* tablet_)
    : view(view_), undo(undo_), control(control_), tablet(tablet_)
{
    keyState = new CDovidKeyState(&keySequence);
    brush = new CDovidEventBrush(this);
    display = new CDovidEventDisplay(this);
    mouse = new CDovidEventMouse(this);
    // Uses both the mouse and the brush helper, so it has to come after their creation.
    ResetStroke();
    keyMode = 0;
    keySequence.Clear();
    CDitherTable::Update();
}

// The four helpers belong to the event. The view, undo, control and tablet pointers are borrowed
// and stay alive.
CDovidEvent::~CDovidEvent()
{
    delete keyState;
    delete brush;
    delete display;
    delete mouse;
}

// Null without a view. Tool, Align and System pass that null on, which is why their callers test
// the result.
CDovidEngine* CDovidEvent::Core() const
{
    return view ? view->Core() : nullptr;
}

CDovidTool* CDovidEvent::Tool() const
{
    CDovidEngine* e = Core();
    return e ? e->Tool() : nullptr;
}

CDovidAlign* CDovidEvent::Align() const
{
    CDovidEngine* e = Core();
    return e ? e->Align() : nullptr;
}

CDovidSystem* CDovidEvent::System() const
{
    CDovidEngine* e = Core();
    return e ? e->System() : nullptr;
}

// The lock lasts as long as the returned object, so the caller must keep it in a named variable. A
// discarded result would unlock at once.
std::unique_lock<CDrawMutex> CDovidEvent::LockDocument() const
{
    return LockDrawing(Core());
}

// The key sequence gets the same clock, so that key times and stroke times can be compared.
void CDovidEvent::SetClock(TTickSource c)
{
    clock = c;
    keySequence.SetClock(c);
}

CMouseStabilizer& CDovidEvent::Stabilizer()
{
    return mouse->Stabilizer();
}

// Gives -1 without an engine or when the engine's index lies outside the layer list, so a result
// of 0 or more can be used as an index.
int CDovidEvent::ActiveLayerIndex() const
{
    CDovidEngine* e = Core();
    if (!e) return -1;
    int i = e->ActiveIndex();
    return i >= 0 && i < e->LayerCount() ? i : -1;
}

// Drops the stroke without closing it and empties the polygon. It takes no lock itself: InitStates
// holds the lock around it, and the constructor calls it directly.
void CDovidEvent::ResetStroke()
{
    mouse->InitStates();
    brush->active = false;
    if (control) control->Brush().stroke.Clear();
    polygonPoints.clear();
    mouse->ClearStates();
}

void CDovidEvent::InitStates(bool clearKeys)
{
    auto lock = LockDocument();
    ResetStroke();
    if (clearKeys) {
        keyMode = 0;
        keySequence.Clear();
    }
}

// Milder than InitStates: the brush stroke and the polygon points are left as they are, and only
// the mouse states and, on request, the keys are reset.
void CDovidEvent::ClearStates(bool clearKeys)
{
    auto lock = LockDocument();
    mouse->ClearStates();
    if (clearKeys) {
        keyMode = 0;
        keySequence.Clear();
    }
}

// Mode

void CDovidEvent::SetMode(TModeType m)
{
    auto lock = LockDocument();
    mode = m;
    // Dropped on every call, even when the mode stays the same, so a filter has to install its
    // preview after SetMode.
    filterPreview = nullptr;
}

// Takes no lock, unlike CallModeFilterOrigin. Outside filter mode, or with no preview installed,
// nothing happens.
void CDovidEvent::CallModeFilterPreview()
{
    if (mode == ModeTypeFilter && filterPreview) filterPreview();
}

void CDovidEvent::CallModeFilterOrigin()
{
    auto lock = LockDocument();
    if (mode != ModeTypeFilter || !filterPreview) return;
    // The work copies go back to the unfiltered pixels of what is shown now, then the view redraws them.
    if (view->Filter()) view->Filter()->WorkUpdate(32);
    view->UpdateViewDirty();
}

// Pointer entry points

int32_t CDovidEvent::OnMouseHover(double x, double y, bool redraw)
{
    auto lock = LockDocument();
    return mouse->OnMouseHover(x, y, redraw);
}

int32_t CDovidEvent::OnMouseDown(TButtonType button, double x, double y, const CStylusParam& param)
{
    auto lock = LockDocument();
    return mouse->OnMouseDown(button, x, y, param);
}

int32_t CDovidEvent::OnMouseMove(TButtonType button, double x, double y, const CStylusParam& param)
{
    auto lock = LockDocument();
    return mouse->OnMouseMove(button, x, y, param);
}

int32_t CDovidEvent::OnMouseUp(TButtonType button, double x, double y, const CStylusParam& param)
{
    auto lock = LockDocument();
    // Both flags last for one press. They are lowered before the mouse handler runs, so everything
    // it calls already sees them cleared.
    brushLatency = false;
    pressConsumed = false;
    return mouse->OnMouseUp(button, x, y, param);
}

int32_t CDovidEvent::OnMouseDouble(bool& redraw)
{
    auto lock = LockDocument();
    // Set before the wait test so that the caller has a valid answer even when the click is
    // ignored.
    redraw = false;
    if (ModeWait()) return 0;
    return mouse->OnMouseDouble(redraw);
}

int32_t CDovidEvent::OnMouseDouble()
{
    auto lock = LockDocument();
    if (ModeWait()) return 0;
    return mouse->OnMouseDouble();
}

void CDovidEvent::OnCancelDrag(bool& undone)
{
    auto lock = LockDocument();
    undone = false;
    // Without a press there is nothing to cancel, and undone stays false. Otherwise the button
    // state is lowered first, then the brush reports through undone, and the polygon points go
    // last.
    if (!mouse->MouseDown()) return;
    mouse->SetMouseDown(false);
    brush->CancelDrag(undone);
    mouse->CancelDrag();
    polygonPoints.clear();
}

int32_t CDovidEvent::OnLayerMoveDone()
{
    auto lock = LockDocument();
    return mouse->OnLayerMoveDone();
}

int32_t CDovidEvent::OnLayerMoveCancel()
{
    auto lock = LockDocument();
    return mouse->OnLayerMoveCancel();
}

bool CDovidEvent::LayerMoving() const
{
    if (mouse->LayerMovingFlag()) return true;
    // A selected part the move tool carried away waits to be set down just as a moved layer does.
    const CDovidViewFloating* floating = view ? view->Floating() : nullptr;
    // A part lying at offset (0, 0) has not been carried anywhere, so it does not count as
    // waiting.
    return floating && floating->Active() && floating->movePart && floating->TypeRotZoom() &&
           (floating->TransformOfsX() != 0 || floating->TransformOfsY() != 0);
}

// Pen entry points

int32_t CDovidEvent::OnStylus(CStrokePoint& point, bool& closed)
{
    auto lock = LockDocument();
    if (ModeWait()) return 0;
    closed = false;
    CDovidAlign* align = Align();
    CDovidSystem* system = System();
    // Refuses the sample in every case where UseMouseEvent answers true, so a press handled as
    // mouse input is not drawn a second time from the pen.
    if (!brush->CanBeginBrush() || !control || control->mouseCoord || pressConsumed ||
        (system && system->eventThread) || (align && align->setting))
        return 0;
    // Stays raised for the rest of the stroke, even if later samples fall on whole pixels.
    if (Fractional(point.x) || Fractional(point.y)) brushLatency = true;
    const int n = control->Brush().stroke.Num();
    const double sampled = point.pressure;
    double x = point.x, y = point.y;
    // The first point of a stroke is drawn with pressure 0 so that the line starts thin. The
    // measured value stays in sampled: a first sample of 0.6 is drawn as 0 but still counts as
    // contact below.
    double pressure = n == 0 ? 0 : sampled;
    CMouseStabilizer& st = mouse->Stabilizer();
    if (!(control->brushLowLatency && brushLatency)) {
        // Averaging needs two earlier samples, and it is applied only to short steps at low zoom,
        // where jitter shows most. Samples at 100 and 101 followed by 103 give a step of 2 and an
        // x of about 101.3.
        if (n >= 2 && st.LastDistance(x, y) <= 3.0 && view->Info()->Zoom() < 2.0)
            st.ApplyAve3(x, y, pressure);
    }
    // The averaged sample enters the history, not the raw one, so each average builds on the ones
    // before. The history is in client pixels, so this has to come before the conversion.
    st.Push(x, y, pressure);
    double cx = 0, cy = 0;
    view->ClientToImage(x, y, cx, cy);
    point.x = cx;
    point.y = cy;
    point.pressure = pressure;
    // Any measured pressure continues the stroke. Zero means the pen is up, and everything below
    // ends the stroke.
    if (sampled != 0) {
        brush->Draw(point, false, true);
        return 0;
    }
    // A lifted pen with no points drawn, as when hovering, reports no closed stroke and does not
    // call OnBrushClose.
    closed = n != 0;
    int32_t r = 0;
    if (n != 0) r = OnBrushClose(point);
    brushLatency = false;
    return r;
}

int32_t CDovidEvent::OnMouseBrushDraw(TButtonType button, double x, double y, const CStylusParam& param)
{
    auto lock = LockDocument();
    if (button != ButtonLeft && button != ButtonRight) return 0;
    CDovidSystem* system = System();
    CDovidAlign* align = Align();
    const bool separate = system && system->eventThread;
    const bool placing = align && align->setting;
    // While a Wintab pen hovers, OnStylus draws the stroke, so the matching mouse sample is
    // dropped. The other conditions let it through in the cases where OnStylus refuses.
    if (system && system->WintabEnabled() && HoveringWintab() && !(control && control->mouseCoord) &&
        !pressConsumed && !separate && !placing)
        return 0;
    CStylusParam p = param;
    // The secondary button marks its samples with a negative speed (set below on the point).
    double cx = 0, cy = 0;
    view->ClientToImage(x, y, cx, cy);
    CStrokePoint point(cx, cy, p, Now());
    if (button == ButtonRight) point.speed = -1;
    brush->Draw(point, false, true);
    CDovidEngine* e = Core();
    // Logged only during a press that has not been withdrawn, and in image pixels, so the
    // recording does not depend on zoom or scrolling.
    if (e && mouse->MouseDown() && !mouse->StrokeWithdrawn() && e->Timelapse().Recording())
        e->Timelapse().RecordBrushStroke(cx, cy, p.pressure, control);
    return 0;
}

// The end is logged before the brush closes the stroke. A withdrawn stroke is left out of the
// recording but still has to be closed.
int32_t CDovidEvent::OnBrushClose(const CStrokePoint& point)
{
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    if (e && !mouse->StrokeWithdrawn() && e->Timelapse().Recording())
        e->Timelapse().RecordStrokeEnd(point.x, point.y, point.pressure);
    brush->Close(point);
    return 0;
}

int32_t CDovidEvent::OnBrushClose()
{
    auto lock = LockDocument();
    CDovidEngine* e = Core();
    if (e && !mouse->StrokeWithdrawn() && e->Timelapse().Recording()) e->Timelapse().RecordStrokeEnd();
    brush->Close();
    return 0;
}

// Only raises the flag. Lowering it is left to OnMouseUp and to the end of a pen stroke in
// OnStylus.
void CDovidEvent::CheckThroughTablet(double x, double y)
{
    if (Fractional(x) || Fractional(y)) brushLatency = true;
}

// Periodic tick

int32_t CDovidEvent::OnTimer(bool& longHold, bool& repaint)
{
    auto lock = LockDocument();
    if (ModeWait()) return 0;
    longHold = false;
    repaint = false;
    int32_t r = mouse->OnMouseLongHoldCheck();
    if (r != 0) longHold = true;
    CDovidSystem* system = System();
    // Tiles held back by viewDelay are brought up to date only while no stroke is active, so the
    // catching up does not slow down drawing.
    if (system && system->viewDelay && !brush->Active() && view->GPU() && view->GPU()->HasDirtyTile() &&
        view->UpdateViewDelay(true))
        repaint = true;
    // While a floating part is active, pen layers do not advance.
    if (view->Floating() && view->Floating()->Active()) return r;
    CDovidEngine* e = Core();
    if (!e) return r;
    for (int i = 0; i < e->LayerCount(); ++i) {
        CDovidLayer* layer = e->LayerAt(i);
        if (!layer || !layer->IsPen() || !layer->Pen().Drawing()) continue;
        NRECT drawn;
        bool done = false;
        layer->OnUpdatePenTimer(100, drawn, done);
        // The canvas is marked dirty and updated at once, so the repaint requested below shows the
        // new state.
        view->AddDirty(0, 0, e->Width(), e->Height());
        view->UpdateViewPart(0, 0, e->Width(), e->Height(), CUpdateViewState::Default());
        repaint = true;
        if (done) {
            layer->UpdateThumb();
            // Flags are gathered with OR because several pen layers may finish in the same tick,
            // and the long-hold result must survive.
            r |= DOVID_UPDATE_LAYER_R | DOVID_UPDATE_CHILD;
        }
    }
    return r;
}

// Predicates

bool CDovidEvent::Editable() const
{
    CDovidEngine* e = Core();
    CDovidTool* tool = Tool();
    CDovidSystem* system = System();
    if (!e || !ModeEdit()) return false;
    if (view->Floating() && view->Floating()->Active()) return false;
    if (mouse->MouseDown() && mouse->MouseButton() == ButtonMiddle) return false;
    if (tool && tool->IsView()) return false;
    // With selectPen on, the answer comes before any layer test, so a hidden or locked layer, or
    // none at all, does not stop the pen.
    if (system && system->selectPen) return true;
    const int i = ActiveLayerIndex();
    if (i < 0) return false;
    const CDovidLayer* layer = e->LayerAt(i);
    if (!layer || !e->LayerVisible(i) || layer->Locked()) return false;
    // With rightSpoit on, a right press blocks editing only while no polygon is under
    // construction.
    if (polygonPoints.empty() && system && system->rightSpoit && mouse->MouseDown() &&
        mouse->MouseButton() == ButtonRight)
        return false;
    return true;
}

// With forNew the active layer decides and layerIndex is ignored. Otherwise layerIndex must name a
// visible, unlocked layer. Unlike Editable, neither the mode nor a view tool is tested here.
bool CDovidEvent::EditableText(bool forNew, int layerIndex) const
{
    CDovidEngine* e = Core();
    CDovidSystem* system = System();
    if (!e) return false;
    if (view->Floating() && view->Floating()->Active()) return false;
    if (mouse->MouseDown() && mouse->MouseButton() == ButtonMiddle) return false;
    if (system && system->selectPen) return true;
    if (system && system->rightSpoit && mouse->MouseDown() && mouse->MouseButton() == ButtonRight)
        return false;
    if (forNew) {
        const int i = ActiveLayerIndex();
        if (i < 0) return false;
        const CDovidLayer* layer = e->LayerAt(i);
        // A vector layer that is visible and unlocked takes the text directly. For any other layer
        // CanAddText decides.
        if (layer && layer->IsVector() && e->LayerVisible(i) && !layer->Locked()) return true;
        return e->CanAddText(i);
    }
    if (layerIndex < 0 || layerIndex >= e->LayerCount()) return false;
    const CDovidLayer* layer = e->LayerAt(layerIndex);
    return layer && e->LayerVisible(layerIndex) && !layer->Locked();
}

// No layer is examined, so a selection can be made while the active layer is hidden or locked.
bool CDovidEvent::Selectable() const
{
    CDovidSystem* system = System();
    if (!ModeEdit()) return false;
    if (view->Floating() && view->Floating()->Active()) return false;
    if (mouse->MouseDown() && mouse->MouseButton() == ButtonMiddle) return false;
    if (system && system->rightSpoit && mouse->MouseDown() && mouse->MouseButton() == ButtonRight)
        return false;
    return true;
}

// Held keys win over the control's setting, in the order and, subtract, add. A stored mode outside
// 0 to 3, such as 4, falls back to a new selection.
TSelectOp CDovidEvent::SelectOp() const
{
    if (keyState->OnSelectAnd()) return SelectOpAnd;
    if (keyState->OnSelectSub()) return SelectOpSub;
    if (keyState->OnSelectAdd()) return SelectOpAdd;
    int op = control ? control->selectMode : 0;
    return op >= 0 && op <= 3 ? TSelectOp(op) : SelectOpNew;
}

bool CDovidEvent::SelectKeydown() const
{
    return keyState->OnSelectable(Tool());
}

bool CDovidEvent::NoKeydown() const
{
    return keySequence.NoKeydown();
}

bool CDovidEvent::EllipseKeyDown() const
{
    return keySequence.JustKeydown(kKeyControl);
}

// False only on a vector layer while UseRM() holds, and then just for the rectangle and ellipse
// tools, filled or framed, and the filled super ellipse.
bool CDovidEvent::RectEllipseEnabled() const
{
    CDovidEngine* e = Core();
    CDovidTool* tool = Tool();
    const int i = ActiveLayerIndex();
    if (!e || i < 0) return false;
    const CDovidLayer* layer = e->LayerAt(i);
    if (!layer->IsVector() || !view->Info()->UseRM()) return true;
    if (!tool) return true;
    if (tool->IsFillRect() || tool->IsFillEllipse() || tool->IsFillSuperEllipse()) return false;
    return !(tool->IsFillFrameRect() || tool->IsFillFrameEllipse());
}

// The same conditions as the delayed redraw in OnTimer, but without triggering it.
bool CDovidEvent::DelayProcessing() const
{
    CDovidSystem* system = System();
    return system && system->viewDelay && !brush->Active() && view->GPU() && view->GPU()->HasDirtyTile();
}

bool CDovidEvent::UseMouseEvent() const
{
    CDovidSystem* system = System();
    CDovidAlign* align = Align();
    if ((control && control->mouseCoord) || pressConsumed || (system && system->eventThread)) return true;
    return align && align->setting;
}

// Needs both the user's setting and a fractional coordinate seen in the current stroke.
bool CDovidEvent::LowBrushLatency() const
{
    return control && control->brushLowLatency ? brushLatency : false;
}

bool CDovidEvent::HoveringWintab() const
{
    return tablet && tablet->inUse && tablet->hovering;
}

// The right and bottom edges are outside: on a canvas 100 wide, x = 99.9 is inside and x = 100 is
// not.
bool CDovidEvent::CursorIsInsideCanvas() const
{
    CDovidEngine* e = Core();
    if (!e) return false;
    const CVector2<double> p = mouse->CurrentImage();
    return p.x >= 0 && p.x < e->Width() && p.y >= 0 && p.y < e->Height();
}

// The distance dragged in image pixels: a press at 40 and a pointer at 55 give 15. Outside a
// selection move it is 0.
double CDovidEvent::SelectMoveX() const
{
    return mouse->SelectMoving() ? mouse->CurrentImage().x - mouse->PressImage().x : 0;
}

double CDovidEvent::SelectMoveY() const
{
    return mouse->SelectMoving() ? mouse->CurrentImage().y - mouse->PressImage().y : 0;
}

// The view is redrawn only on a real change, and the result tells the caller whether there was
// one.
bool CDovidEvent::ChangeActiveObject(int layer, int object)
{
    auto lock = LockDocument();
    if (layer == activeLayer && object == activeObject) return false;
    activeLayer = layer;
    activeObject = object;
    view->UpdateView();
    return true;
}

void CDovidEvent::OnSnapCurveVertex(int& index, double& distance) const
{
    index = -1;
    distance = 0;
    CDovidAlign* align = Align();
    if (!align || align->setting || !align->BrushCurve() || align->curveEllipse || !IsKeydown(kKeyControl) ||
        align->curve.empty())
        return;
    // The search radius is 8 client pixels, so it feels the same at any zoom. It shrinks to each
    // nearer vertex, and the first one wins a tie: distances of 6, 3 and 3 give index 1. With no
    // vertex in reach, index stays -1 and distance comes back as 8.
    double bound = 8.0;
    // The pointer's last hover position, in client pixels.
    const double px = mouse->Current().x, py = mouse->Current().y;
    for (size_t i = 0; i < align->curve.size(); ++i) {
        double vx = 0, vy = 0;
        view->ImageToClient(align->curve[i].x, align->curve[i].y, vx, vy);
        const double d = std::hypot(vx - px, vy - py);
        if (d < bound) {
            bound = d;
            index = int(i);
        }
    }
    distance = bound;
}

bool CDovidEvent::SetSnapCurveEllipse(bool rejectSmall)
{
    auto lock = LockDocument();
    CDovidAlign* align = Align();
    if (!align) return false;
    // The old curve goes even if the new ellipse is then rejected as too small.
    align->curve.clear();
    const CVector2<double> p = mouse->PressImage(), c = mouse->CurrentImage();
    const double cx = (p.x + c.x) / 2, cy = (p.y + c.y) / 2;
    // Half the dragged extent, negative for a drag to the left or upwards, hence the fabs below. A
    // press at (10, 10) released at (16, 16) gives radii of 3 and 3, whose product 9 is rejected;
    // (18, 16) gives 4 and 3, and 12 passes.
    const double rx = c.x - cx, ry = c.y - cy;
    if (rejectSmall && std::fabs(rx * ry) <= 9) return false;
    align->SetEllipse(cx, cy, rx, ry);
    return true;
}

// Captions

void CDovidEvent::SetCaptionDefault()
{
    // Keeps the captions shown during a stroke from being overwritten.
    if (brush->Active()) return;
    caption1 = CDovidCaption::Coord(this);
    caption2 = CDovidCaption::Default(this);
}

void CDovidEvent::SetCaptionRect()
{
    caption1 = CDovidCaption::Rect(this);
}

void CDovidEvent::SetCaptionRuler()
{
    caption1 = CDovidCaption::Ruler(this);
}

void CDovidEvent::SetCaptionColor()
{
    caption1 = CDovidCaption::Coord(this);
    caption2 = CDovidCaption::Color(this);
}

void CDovidEvent::SetCaptionOffset()
{
    std::wstring s = CDovidCaption::Offset(this);
    // An empty offset text leaves the caption as it was.
    if (!s.empty()) caption1 = s;
}

// Polygon and density

int32_t CDovidEvent::FinishPolygon()
{
    auto lock = LockDocument();
    CDovidTool* tool = Tool();
    CDovidEngine* e = Core();
    if (!tool || !e) return 0;
    // The selection lasso goes on even without points, because a lasso with too few points removes
    // the selection below.
    if (polygonPoints.empty() && !tool->IsSelectLasso()) return 0;
    // Each command in this table may be absent and is tested before its call, so a missing one
    // just does nothing.
    const CDovidEventCommands& cmd = CDovidEventCommands::Get();
    TimelapseRecorder& lapse = e->Timelapse();
    // Read once, so the command and the recorder get the same operation even if a key changes in
    // between.
    const TSelectOp op = SelectOp();
    const uint32_t color = control ? control->FillColor().Word() : 0;
    const int shapeOpacity = control ? control->fillOpacity : 255;
    const int lassoOpacity = control ? control->fillLassoOpacity : 255;
    if (tool->IsFillPolygon()) {
        if (cmd.fillPolygon) cmd.fillPolygon(this, polygonPoints, color, shapeOpacity);
    } else if (tool->IsFillLine() || tool->IsFillSingleLine()) {
        if (tool->IsFillSingleLine() && lapse.Recording())
            lapse.RecordShapeDrawFromControl(2, 0, 0, 0, 0, 0, 0, 0, polygonPoints, color, control);
        if (cmd.fillLine) cmd.fillLine(this, polygonPoints, color, shapeOpacity);
    } else if (tool->IsFillFrame()) {
        if (cmd.fillFrame) cmd.fillFrame(this, polygonPoints, color, shapeOpacity);
    } else if (tool->IsFillLasso()) {
        // When the tap test answers true, the lasso is neither filled nor logged.
        if (!(cmd.fillLassoExcludeTap && cmd.fillLassoExcludeTap(this, polygonPoints))) {
            // Copied before the command gets the list, so the recording holds the points as they
            // were drawn. The copy is skipped when nothing is recorded.
            const std::vector<CVector2<double>> logged =
                lapse.Recording() ? polygonPoints : std::vector<CVector2<double>>();
            if (cmd.fillLasso) cmd.fillLasso(this, polygonPoints, color, lassoOpacity);
            if (lapse.Recording()) {
                if (control && control->fillLassoClosed && control->fillLassoFast)
                    lapse.RecordFillLassoFastFromControl(logged, color, control, e->LassoExcludes());
                else
                    lapse.RecordFillLassoFromControl(logged, color, control);
            }
        }
    } else if ((tool->IsSelectLasso() || tool->IsSelectPolygon()) && !mouse->SelectMoving()) {
        if (tool->IsSelectPolygon()) {
            if (cmd.selectPolygon) cmd.selectPolygon(this, polygonPoints, op, true);
            if (lapse.Recording()) lapse.RecordSelectPolygonCommitted(polygonPoints, op, true);
        } else if (polygonPoints.size() > 2) {
            // Three points are the least that enclose an area. One or two, as from a simple click,
            // deselect instead.
            if (cmd.selectLasso) cmd.selectLasso(this, polygonPoints, op);
            if (lapse.Recording()) lapse.RecordSelectLassoCommitted(polygonPoints, op);
        } else if (cmd.selectDeselect) {
            cmd.selectDeselect(this);
        }
        polygonPoints.clear();
    } else if (tool->IsBrush() && control) {
        const int shape = control->brushShape;
        // Closes the outline by repeating its first point: A, B, C becomes A, B, C, A.
        if (shape == 3 && !polygonPoints.empty()) polygonPoints.push_back(polygonPoints.front());
        if (cmd.fillBrush) {
            if (shape == 2 || shape == 3)
                cmd.fillBrush(this, polygonPoints, false, false, false);
            else if (shape == 7 || shape == 8)
                cmd.fillBrush(this, polygonPoints, false, true, shape == 8);
        }
    }
    // Emptied whichever branch ran, so the next shape cannot pick up old points.
    polygonPoints.clear();
    view->UpdateView();
    display->ClearQueue();
    return DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT | DOVID_UPDATE_NAVI;
}

// keepEdge carries the edge from one stroke to the next while Control is held. An edge kept
// earlier is cleared as soon as a stroke begins without the key, and the flag is then decided anew
// for this brush.
bool CDovidEvent::ClearDensityInBrush_Begin(CDovidEngine* engine, const CBrushInfo* brushInfo)
{
    const bool ctrl = IsKeydown(kKeyControl);
    if (keepEdge && !ctrl && engine && engine->Density()) engine->Density()->ClearEdge();
    keepEdge = false;
    if (brushInfo && brushInfo->CanKeepEdge()) keepEdge = ctrl;
    return keepEdge;
}

void CDovidEvent::ClearDensityInBrush_Close(CDovidEngine* engine, const CBrushInfo* brushInfo)
{
    if (!engine) return;
    CDovidTool* tool = Tool();
    const bool liquify = tool && tool->IsBrushLiquify();
    CDovidBrushDensity* density = engine->Density();
    // The edge outlives the stroke only if it was kept at the start and Control is still down at
    // the end.
    if (!(keepEdge && IsKeydown(kKeyControl))) {
        if (density) density->ClearEdge();
        keepEdge = false;
    }
    // Only a liquify brush without liquifyKeep passes false to ClearDensity. Every other tool
    // passes true.
    const bool keep = liquify ? (brushInfo && brushInfo->liquifyKeep != 0) : true;
    if (density) density->ClearDensity(false, keep);
    if (brushInfo && (brushInfo->TypeEraseThrough() || (liquify && brushInfo->liquifyKeep != 0)))
        engine->LayerCopyClear();
}

} // namespace vesk
