// The state record of the pointer state machine and its readers, and the press.
#include "engine/input/event_mouse.h"

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_display.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/symmetry.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

#include <mutex>

namespace vesk {

namespace {

// Gives null for a missing engine and for an index below 0 or past the last layer, so callers may
// pass the -1 that means no layer and test only the result.
CDovidLayer* LayerOf(CDovidEngine* e, int index)
{
    return e && index >= 0 && index < e->LayerCount() ? e->LayerAt(index) : nullptr;
}

// The symmetry axis of a free-line symmetry is placed by two presses: the first drops a short vertical
// axis at the press, the second ends the placement (a degenerate axis is stretched so it has a direction).
void PlaceSymmetryAxis(CDovidControl* control, CDovidBrushSymmetry* symmetry, const CVector2<double>& at)
{
    // Held to the end of the function, since the axis points and the symmetry's axis are changed
    // together.
    std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
    // A symmetry without a free line has no axis to place, so the setting mode simply ends.
    if (!symmetry->TypeLine() || !symmetry->LineTypeFree()) {
        control->brushSymmSetting = false;
        return;
    }
    // The number of points is the state. A first press at (10, 20) stores (10, 20) and (10, 22),
    // so the next press finds two points and ends the placement; the position of that second press
    // is not used here.
    std::vector<CVector2<double>>& points = control->brushSymmPoints;
    if (points.size() == 2) {
        control->brushSymmSetting = false;
        CLine& axis = symmetry->LineAxis();
        // If both ends lie at (10, 20), the second moves to (10, 22).
        if (axis.p1.x == axis.p2.x && axis.p1.y == axis.p2.y) axis.p2.y += 2.0;
    } else if (points.empty()) {
        points.push_back(at);
        points.push_back({at.x, at.y + 2.0});
        symmetry->LineAxis().Set(&points[0], &points[1]);
    }
}

} // namespace

// Runs the stages of a press in a fixed order, collecting update flags, and may leave early when a
// stage takes the press for itself. layer, layerIndex and editable are local copies: a stage that
// can switch the active layer has to refresh those that later stages read.
int32_t CDovidEventMouse::OnMouseDown(TButtonType b, double x, double y, const CStylusParam& param)
{
    int32_t flags = 0;
    // Set for each press, even in wait mode or outside the view, whereas mouseDown is raised only
    // once the press has passed the checks further down.
    pressed = true;
    autoScroll = {0, 0};
    lastHand = {x, y};
    lastPressTick = event->Now();
    if (event->ModeWait()) return 0;

    CDovidView* view = event->View();
    // Raised ahead of the bounds test, so the view's own flag can be up while mouseDown is not.
    view->Event()->SetMouseDown(true);
    CDovidEngine* e = event->Core();
    int layerIndex = event->ActiveLayerIndex();
    CDovidLayer* layer = LayerOf(e, layerIndex);
    CDovidTool* tool = event->Tool();
    CDovidKeyState* keys = event->KeyState();
    CDovidControl* control = event->Control();
    CDovidAlign* align = event->Align();
    CDovidSystem* system = event->System();
    const bool floating = view->Floating() && view->Floating()->Active();
    const bool shift = IsKeydown(CDovidKeyState::kShift);
    const bool ctrl = IsKeydown(CDovidKeyState::kControl);
    const bool space = IsKeydown(CDovidKeyState::kSpace);
    const CDovidEventCommands& commands = CDovidEventCommands::Get();

    // Recorded before this press can add or remove a point, so it tells whether a polygon was
    // already open.
    polygonAtPress = !event->PolygonPoints().empty();
    spaceAtPress = space;
    stabilizer.Init(x, y, param.pressure);
    // Fills pressImage and the snapped positions that the stages below read, so it has to precede
    // them.
    SetMouseDownCoord(x, y);
    OnMouseHover(x, y, false);

    // The view is half-open: its right and bottom edges lie outside.
    if (x < 0 || y < 0 || x >= view->ClientWidth() || y >= view->ClientHeight()) return 0;

    bool editable = event->Editable();
    const bool selectable = event->Selectable();
    if (!floating) event->SetCaptionDefault();

    bool consumed = false;
    // A press consumed here returns before mouseDown is raised, and none of the gestures below
    // begins.
    CheckMouseDownSnap(b, flags, consumed);
    if (consumed) return flags;

    // While an axis is being placed, the press belongs to the placement and starts no stroke.
    if (control && control->brushSymmSetting && layer && tool) {
        CDovidBrushSymmetry* symmetry = tool->GetSymmetryPtr(layer->IsPen());
        if (symmetry) {
            PlaceSymmetryAxis(control, symmetry, pressImage);
            view->UpdateView();
            return flags;
        }
    }

    mouseDown = true;
    button = b;
    pressTime = event->Now();
    longHold = false;

    const bool selectPen = system && system->selectPen;
    // Strokes start under the edit mode and CanBeginBrush, not under the editable flag that
    // governs the later stages.
    if (event->ModeEdit() && tool && control && (tool->IsBrush() || selectPen)) {
        if (control->brushShape == 0 && event->Brush()->CanBeginBrush())
            event->OnMouseBrushDraw(b, x, y, param);
        // The size drag measures from this whole client x; sizeChanged starts false so that a
        // press alone does not count as a change.
        if (event->KeyMode() == 10 && control->BrushInfo()->Type() != kBrushDot) {
            sizeDrag = true;
            sizeChanged = false;
            sizeDragX = int(x);
            event->SetCaptionDefault();
        }
    }

    if (editable && tool && control) {
        if (tool->IsBrushStamp()) {
            // The first press, with the source chord held, takes the source; the next one without
            // keys fixes the offset. Source (100, 40) and destination (130, 60) give (-30, -20),
            // which added to a destination point leads back to the source. stampWaiting then
            // drops, so later presses keep that offset.
            if (event->KeyMode() == 5) {
                stampSourceX = int(pressImage.x);
                stampSourceY = int(pressImage.y);
                stampSource = true;
                stampWaiting = true;
                flags |= DOVID_UPDATE_TOOL;
            } else if (event->NoKeydown() && stampWaiting) {
                stampDestX = int(pressImage.x);
                stampDestY = int(pressImage.y);
                stampWaiting = false;
                control->BrushInfo()->stampOfsX = stampSourceX - stampDestX;
                control->BrushInfo()->stampOfsY = stampSourceY - stampDestY;
            }
        }
        // Draws from the end of the last stroke to the press and makes the press the new end, so
        // repeated presses chain into a polyline. Not done while a ruler is being set.
        if (tool->IsBrush() && event->KeyMode() == 8 && control->brushShape == 0 && b == ButtonLeft &&
            !(align && align->setting)) {
            const int wait = BeginWaitCursor();
            if (commands.fillBrush) commands.fillBrush(event, {lastBrush, pressImage}, false, true, false);
            EndWaitCursor(wait);
            view->UpdateView();
            lastBrush = pressImage;
        }
    }

    CAnchorInfo& anchor = event->AnchorInfo();
    // With Space held the press does not take the object under the pointer.
    if (anchor.objectHit && !space) anchor.objectMove = true;

    bool textLayer = false;
    if (tool && tool->IsText()) {
        int textIndex = -1;
        if (event->CanEditTextLayer(textIndex) && e) {
            textLayer = true;
            e->SetMoveShift(shift || (control && control->moveShiftDefault));
            anchor.objectMove = true;
            // The text layer becomes the active one, so the index and layer are read again for the
            // stages below.
            e->SetActive(textIndex);
            flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT | DOVID_UPDATE_CHILD;
            layerIndex = event->ActiveLayerIndex();
            layer = LayerOf(e, layerIndex);
        }
    }

    if (layer && layer->IsVector()) flags |= PathPressVector(editable);
    if (layer && layer->TypeBitmap()) flags |= PathPressMaterial(b);
    if (layer && layer->IsPen()) PathPressPen();

    // The hit test yields 0 for a handle, 1 for a move and 2 for a rotation; another result starts
    // no transform drag. Control on a handle first turns a rotate-and-zoom transform into a free
    // one, so the drag already works on the free form.
    if (floating) {
        CTransformInfo& info = event->TransformInfo();
        const int r = TransformHitTest(int(x), int(y), true);
        if (r == 0) {
            info.handleDrag = true;
            if (ctrl && view->Floating()->TypeRotZoom()) {
                view->Floating()->SetTransformFree();
                view->UpdateView();
            }
        } else if (r == 1) {
            info.moveDrag = true;
        } else if (r == 2) {
            info.rotateDrag = true;
        }
    }

    int vectorLayer = -1, vectorObject = -1;
    if (event->CanEditTextVector(vectorLayer, vectorObject, true)) {
        layerIndex = event->ActiveLayerIndex();
        layer = LayerOf(e, layerIndex);
        // The object is selected in the layer the hit test named, whatever layer is active.
        CDovidLayer* owner = LayerOf(e, vectorLayer);
        if (owner && owner->IsVector()) owner->Vector().List().SelectOnly(vectorObject);
        anchor.objectMove = true;
        flags |= DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R;
    }

    lastZoom = {x, y};
    flags |= Spoit(b, int(pressImage.x), int(pressImage.y));

    // Picking comes before the move stage so that the drag takes the layer just picked. Whether
    // that layer can be edited may differ, hence the fresh editable.
    if (tool && tool->IsMove() && keys->OnSelectable(tool) && control && control->moveLayerPick &&
        selectable) {
        flags |= event->SetLayerActive(false);
        layerIndex = event->ActiveLayerIndex();
        layer = LayerOf(e, layerIndex);
        editable = event->Editable();
    }

    if (editable && tool && tool->IsMove() && keys->OnMovable(tool) && b == ButtonLeft && e) {
        if (layer && layer->IsVector()) layer->Vector().Center(&vectorCenter.x, &vectorCenter.y);
        const bool moveShift = shift || (control && control->moveShiftDefault);
        const bool moveCtrl = ctrl || (control && control->moveCtrlDefault);
        // A pending move was built under the other axis lock: commit it before this drag changes the lock.
        if (moveShift != e->MoveShift()) event->OnLayerMoveDone();
        e->SetMoveShift(moveShift);
        e->SetMoveCtrl(moveCtrl);
        // Decides between lifting the selected part into the floating object and moving the whole
        // layer. Layers that are neither bitmap nor folder move whole even with a selection, and
        // movePart widens the choice for bitmap layers only. A locked layer starts neither.
        if (!layerMoving && tool->IsMoveMove() && layer && !layer->Locked()) {
            const NRECT rect = e->TransformRect(false);
            const bool part = event->SelectPixelExists() && rect.width > 0 && rect.height > 0;
            bool take = part && (layer->TypeBitmap() || layer->IsFolder());
            const CDovidSelect* select = e->CurrentSelect();
            if (control && control->movePart && select && select->HasContent() && layer->TypeBitmap())
                take = true;
            if (take) {
                const int wait = BeginWaitCursor();
                view->Floating()->BeginMovePart(!ctrl);
                EndWaitCursor(wait);
                view->UpdateView();
                event->TransformInfo().moveDrag = true;
            } else {
                layerMoving = true;
            }
        }
        event->SetCaptionOffset();
    } else if (!textLayer && e) {
        e->SetMoveShift(false);
        e->SetMoveCtrl(false);
    }

    // Moves the selection outline, not pixels. It needs a plain left press, selection mode 0,
    // selected pixels and no open polygon, so adding points or using a locked add or subtract mode
    // takes precedence.
    if (selectable && tool && tool->IsSelect() && b == ButtonLeft && event->NoKeydown() && control &&
        control->selectMode == 0 && system && !system->selectAddLock && !system->selectSubLock &&
        !system->selectPen && event->SelectPixelExists() && !control->restrictedMode &&
        event->PolygonPoints().empty()) {
        selectMoving = true;
        event->SetCaptionOffset();
    }

    if (tool && control) {
        bool polygon = tool->UIPolygon(control), curve = tool->UICurve(control);
        // The selection tool needs only a selectable state; other tools need an editable layer,
        // and Shift with a brush suspends point placing.
        const bool keep = tool->IsSelect() ? selectable : editable && !(tool->IsBrush() && shift);
        if (!keep) polygon = curve = false;
        std::vector<CVector2<double>>& points = event->PolygonPoints();
        if ((polygon || curve) && keys->OnSelectable(tool)) {
            // The right button takes back the last point and is harmless to an empty list.
            if (b == ButtonRight) {
                if (!points.empty()) points.pop_back();
                event->Display()->ClearQueue();
            } else if (b == ButtonLeft) {
                // Whole pixels, centred: the brush on its pixel's centre, the shapes on the nearest corner.
                const CVector2<double> at =
                    tool->IsBrush()
                        ? CVector2<double>{double(int(pressImage.x)) + 0.5, double(int(pressImage.y)) + 0.5}
                        : CVector2<double>{double(int(pressSnapImage.x + 0.5)),
                                           double(int(pressSnapImage.y + 0.5))};
                // Exact comparison works because stored points are already rounded: a press at
                // 12.7 is kept as 12.5 for the brush and 13.0 for a shape. A second press on the
                // same spot therefore adds no duplicate.
                const bool repeated = !points.empty() && points.back().x == at.x && points.back().y == at.y;
                const bool lockedLayer = !tool->IsSelect() && layer && layer->Locked();
                // selectMoving blocks only the first point, since the same press may just have
                // begun an outline move; an open polygon goes on.
                if (!repeated && !(points.empty() && selectMoving) &&
                    !(tool->IsFill() && !event->NoKeydown()) && !lockedLayer) {
                    points.push_back(at);
                    if (curve) event->Display()->ClearQueue();
                }
            }
        }
    }

    if (editable) flags |= DoBucket(b, 0);
    flags |= DisplayLines(b);
    return flags;
}

// State access.

void CDovidEventMouse::InitStates()
{
    // Resets the press itself. The drags and hand flags are reset in ClearStates, so a new gesture
    // flag has to be added to the one whose callers should end it.
    pressed = false;
    mouseDown = false;
    button = ButtonLeft;
    stylusDown = false;
    longHold = false;
    selectMoving = false;
    stampSource = false;
}

void CDovidEventMouse::ClearStates()
{
    // Lowering these stops a key-driven hand gesture even if the key mode stays, because HandMode
    // asks for both.
    handMoveKey = false;
    handRotKey = false;
    layerMoving = false;
    vectorCenter = {0, 0};
    materialMoving = false;
    materialRotating = false;
    penMoving = false;
    penCorner = -1;
    penHover = -1;
    penHoverPrev = -1;
    sizeDrag = false;
    sizeChanged = false;
}

void CDovidEventMouse::SetMouseDown(bool down, double x, double y)
{
    mouseDown = down;
    SetMouseDownCoord(x, y);
}

void CDovidEventMouse::SetMouseDownCoord(double x, double y)
{
    CDovidView* view = event->View();
    press = {x, y};
    view->ClientToImage(x, y, pressImage.x, pressImage.y);
    // The unsnapped point is the fallback when the engine, ruler or system settings are absent, so
    // the snapped position is valid either way.
    pressSnapImage = pressImage;
    CDovidEngine* e = event->Core();
    CDovidAlign* align = event->Align();
    CDovidSystem* system = event->System();
    if (e && align && system) {
        align->SnapShape(&system->grid, view->Info()->Zoom(), e->Width(), e->Height(), e->Dpi(), pressImage.x,
                         pressImage.y, &pressSnapImage.x, &pressSnapImage.y);
    }
    // Snapping works in canvas pixels; the result is turned back into client pixels so that press
    // and pressSnap can be compared on screen.
    view->ImageToClient(pressSnapImage.x, pressSnapImage.y, pressSnap.x, pressSnap.y);
}

void CDovidEventMouse::SetStylusDown(bool down)
{
    stylusDown = down;
    // Only contact renews the tick; lifting the stylus leaves the time of the last press in place.
    if (down) lastPressTick = event->Now();
}

bool CDovidEventMouse::ObjectMoving() const
{
    return layerMoving || event->AnchorInfo().objectMove;
}

int CDovidEventMouse::HandMode() const
{
    // These tests come first: a selection move, Control or a raised button rules out each hand
    // mode, even with the middle button or a hand tool.
    if (selectMoving || IsKeydown(CDovidKeyState::kControl) || !mouseDown) return 0;
    const bool shift = IsKeydown(CDovidKeyState::kShift);
    // The middle button wins over key mode and tool, and Shift turns its hand into a rotation.
    if (button == ButtonMiddle) return shift ? 2 : 1;
    const int keyMode = event->KeyMode();
    // The mode number and its flag must both hold, so clearing the flag alone ends the gesture.
    if (keyMode == 1 && handMoveKey) return 1;
    if (keyMode == 2 && handRotKey) return 2;
    const CDovidTool* tool = event->Tool();
    if (!tool) return 0;
    // An active floating object keeps the pointer for its own transform, so the view tools give 0;
    // the middle button and the key chords above still move the view.
    const bool floating = event->View()->Floating() && event->View()->Floating()->Active();
    if (tool->IsViewMove()) return floating ? 0 : (shift ? 2 : 1);
    if (tool->IsViewRot()) return floating ? 0 : 2;
    return 0;
}

} // namespace vesk
