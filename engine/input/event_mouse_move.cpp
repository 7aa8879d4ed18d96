// The pointer state machine's move and release, the cancel of a drag and the confirmation or abandonment
// of a pending Move-tool drag.
#include "engine/base/update_flags.h"
#include "engine/input/event_mouse.h"

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_brush.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"

#include <cmath>
#include <cstdlib>

namespace vesk {

namespace {

// The hand and rotate gestures and the continuous drag zoom step at most this often while a tablet pen
// hovers, so that a flood of pen samples does not redraw the view for every one.
constexpr uint64_t kHandPaceMs = 66;
// A double click that reset the rotation is often followed by a small unintended drag.
constexpr uint64_t kRotationLockMs = 500;

// Yields null when no layer is active, so callers test the result before using it. The engine is
// used without a test and must exist whenever the index is not negative.
CDovidLayer* ActiveLayer(CDovidEvent* event)
{
    const int i = event->ActiveLayerIndex();
    return i < 0 ? nullptr : event->Core()->LayerAt(i);
}

// floor(v + 0.5): the whole-pixel offset a commit moves by.
int RoundOffset(double v)
{
    // Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. A plain cast would cut
    // towards zero and turn 2.7 into 2.
    return int(std::floor(v + 0.5));
}

} // namespace

// A running brush stroke takes the move for itself and returns early. Otherwise the drag states
// set at the press are tested one after another, not as alternatives, and each adds its bits to
// the returned update flags.
int32_t CDovidEventMouse::OnMouseMove(TButtonType b, double x, double y, const CStylusParam& param)
{
    if (event->ModeWait()) return 0;
    CDovidView* view = event->View();
    CDovidViewInfo* info = view->Info();
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidSystem* system = event->System();
    CDovidKeyState* keys = event->KeyState();
    CVector2<double> moved = CanvasDelta();
    const bool editable = event->Editable();
    const bool selectable = event->Selectable();
    const bool space = IsKeydown(CDovidKeyState::kSpace);
    const bool floating = view->Floating() && view->Floating()->Active();
    const int strokePoints = control ? control->Brush().stroke.Num() : 0;

    // The smoothed copies feed the brush and the lasso points. The hand, zoom and size drags below
    // keep using the raw x and y.
    double sx = x, sy = y, sp = param.pressure;
    if (tool && tool->TypeStabilizer()) {
        // From zoom 2.0 upwards, or with low latency chosen, the sample passes unsmoothed. It is
        // still pushed below, so the stabilizer's history has no gap when smoothing comes back.
        if (!event->LowBrushLatency() && info->Zoom() < 2.0) {
            if (tool->TypeBrush()) {
                // For a brush, a jump of more than 3 is left as it is. Averaging also waits for
                // stroke points: one for the two-sample mean with mouse events, two for the
                // three-sample mean otherwise.
                if (stabilizer.LastDistance(sx, sy) <= 3.0) {
                    if (event->UseMouseEvent() && strokePoints >= 1)
                        stabilizer.ApplyAve2(sx, sy, sp);
                    else if (strokePoints >= 2)
                        stabilizer.ApplyAve3(sx, sy, sp);
                }
            } else {
                stabilizer.ApplyAve3(sx, sy, sp);
            }
        }
        stabilizer.Push(sx, sy, sp);
    }

    const bool selectPen = system && system->selectPen;
    CDovidEventBrush* driver = event->Brush();
    if (tool && (tool->IsBrush() || selectPen) && editable) {
        if (((tool->IsBrush() && control && control->brushShape == 0) || selectPen) && driver->Active()) {
            // Just the pressure is replaced in the copy; the other pen values reach the brush as
            // they were reported.
            CStylusParam smoothed = param;
            smoothed.pressure = sp;
            event->OnMouseBrushDraw(b, sx, sy, smoothed);
        }
        // Returns even when nothing was drawn, as with a non-zero brushShape and selectPen off, so
        // no other gesture runs in the middle of a stroke.
        if (driver->Active()) return 0;
    }

    int32_t flags = tool && tool->IsBrushStamp() ? DOVID_UPDATE_TOOL : 0;

    const uint64_t now = event->Now();
    // Without a hovering tablet pen each move passes. With one, after a step at 1000 ms a sample
    // at 1030 is skipped and one at 1066 passes, unless unpacedHand lifts the limit.
    const bool paced =
        !event->HoveringWintab() || (system && system->unpacedHand) || now - handTick >= kHandPaceMs;
    const int hand = HandMode();
    if (hand == 1 && paced) {
        handTick = now;
        info->AddViewOnWindow(x - lastHand.x, y - lastHand.y);
        // Moved on only when a step is taken, so the distance of skipped samples is not lost but
        // arrives with the next step.
        lastHand = {x, y};
        if (floating || (system && system->immediateHandRedraw))
            view->UpdateView(CUpdateViewState::Default());
        view->CorrectScrollBar();
    } else if (hand == 2 && now - rotationResetTick >= kRotationLockMs && paced) {
        handTick = now;
        const double cx = view->ClientWidth() / 2, cy = view->ClientHeight() / 2;
        // The turn is the difference between the pointer's angles about the middle of the window,
        // now and at the last step. How far the pointer is from the middle does not matter.
        const double d = Atan3(y - cy, x - cx) - Atan3(lastHand.y - cy, lastHand.x - cx);
        lastHand = {x, y};
        if (d != 0) {
            // The pointer turns the picture with it; a mirrored view shows the turn reversed.
            view->Event()->OnAddRot(info->UseMirror() ? d : -d);
            view->CorrectScrollBar();
        }
    }

    CDovidLayer* layer = ActiveLayer(event);
    // PathDragVector, PathDragPen and PathDragMaterialHandle check their own state and do nothing
    // when no such drag is running. The material move and turn rely on the flags tested here.
    if (editable) flags |= PathDragVector();
    if (layer && layer->IsPen()) PathDragPen();
    if (materialMoving) PathDragMaterialMove();
    if (materialRotating) PathDragMaterialRotate(x, y);
    PathDragMaterialHandle();

    // This is a preview: the commit goes through the layerMove command, at the release or in
    // OnLayerMoveDone. Holding space suspends the preview without clearing layerMoving, so the
    // drag can go on afterwards.
    if (mouseDown && editable && !space && tool && tool->IsMoveMove() && layerMoving) {
        if (auto moving = CDovidEventCommands::Get().layerMoveMoving) moving(event, moved, false);
        view->UpdateViewOperating();
        event->SetCaptionOffset();
        if (CDovid::DebugLayerID()) flags |= DOVID_UPDATE_LAYER;
    }

    CDovidViewFilter* filter = view->Filter();
    if (filter && filter->PatternMode() && mouseDown && !space) {
        CDovidViewFilter::CPatternParam& pattern = filter->Pattern();
        const double a = pattern.rotation, k = pattern.scale;
        // The movement is turned into the pattern's own axes and divided by its scale, then
        // subtracted. With rotation 0 and scale 2, a move of 10 to the right lowers offsetX by 5.
        // With a quarter turn and scale 1 the same move leaves offsetX alone and raises offsetY by
        // 10.
        pattern.offsetX -= moved.x / k * std::cos(a) + moved.y / k * std::sin(a);
        pattern.offsetY -= -moved.x / k * std::sin(a) + moved.y / k * std::cos(a);
        filter->Pattern_Preview();
    }

    if (mouseDown && editable && layer) {
        CAnchorInfo& anchor = event->AnchorInfo();
        // The object is shifted by a temporary offset that grows with each move. OnMouseUp fixes
        // it, and PathCancelDrag sets it back to zero.
        if (anchor.objectMove) {
            layer->AddMoving(moved.x, moved.y);
            layer->OnUpdateVectorMoving();
            view->AddDirty();
            view->UpdateView();
            event->SetCaptionOffset();
        }
        if (AnchorVertexMoving()) {
            // The edit itself needs the selection key state, but the redraw happens either way
            // while a vertex is being moved.
            if (event->SelectKeydown()) VectorOp();
            layer->OnUpdateVectorMoving();
            view->AddDirty();
            view->UpdateView();
            event->SetCaptionOffset();
        }
    }

    CBrushInfo* brush = control ? control->BrushInfo() : nullptr;
    if (sizeDrag && brush) {
        const int d = int(x) - sizeDragX;
        // The release reads this flag: a press without any horizontal movement puts the stored
        // size back.
        if (d != 0) sizeChanged = true;
        const double s = brush->Size();
        // Large brushes grow twice as fast, so that the drag stays short at any size.
        const double step = (s > 100 ? 0.5 : 0.25) / info->Zoom();
        // At zoom 1 a drag of 8 pixels takes a size of 40 to 42 and a size of 120 to 124. At zoom
        // 2 the change is half as large. Since sizeDragX follows the pointer, each move adds just
        // its own distance.
        brush->SetSizeTemp(s + d * step);
        sizeDragX = int(x);
        flags |= DOVID_UPDATE_BRUSHCONTROL;
    }

    const int keyMode = event->KeyMode();
    if (mouseDown && (keyMode == 6 || keyMode == 7) && system) {
        // The distance is measured from the last zoom step, not from the last move, so slow drags
        // add up until they pass the threshold.
        int o = system->zoomDir == 1 ? int(x - lastZoom.x) : int(y - lastZoom.y);
        if (system->wheelMode) o = -o;
        bool stepped = false;
        if (system->zoomType == 0) {
            // The first step needs a longer drag, so that a small wobble at the press does not zoom.
            const int limit = dragZoomed ? 30 : 60;
            // The first step comes at 61 pixels and later ones after another 31. All of them zoom
            // about the press point, so that spot stays the centre of the gesture while the
            // pointer travels.
            if (o < -limit || o > limit) {
                const int wait = BeginWaitCursor();
                if (o < -limit)
                    view->Event()->OnZoomOut(int(press.x), int(press.y));
                else
                    view->Event()->OnZoomIn(int(press.x), int(press.y));
                EndWaitCursor(wait);
                stepped = true;
            }
        } else if (system->zoomType == 1 && !(event->HoveringWintab() && now - handTick < kHandPaceMs)) {
            // The tick is shared with the hand and rotate gestures. It is also set when the
            // distance is still too short, so the next hovering sample waits its full interval.
            handTick = now;
            // Needs 16 pixels to start and 2 for each further change, which keeps a shaky press
            // from zooming.
            if (std::abs(o) > (dragZoomed ? 1 : 15)) {
                event->OnDragZoom(double(int(pressImage.x)), double(int(pressImage.y)), double(int(press.x)),
                                  double(int(press.y)), -o);
                stepped = true;
            }
        }
        if (stepped) {
            // Measuring starts again from here. It must stay inside this branch: moving it on
            // every sample would keep the distance below the threshold in a slow drag.
            lastZoom = {x, y};
            if (filter && filter->PatternMode()) view->UpdateViewPattern();
            dragZoomed = true;
            flags |= DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD_SCROLL;
        }
    }

    // The selecting lasso needs a selectable layer state and the filling lasso an editable one.
    // The points are kept in image coordinates, so they hold if the view scrolls, and
    // FinishPolygon uses them at the release.
    if (mouseDown && b == ButtonLeft && tool &&
        ((selectable && tool->IsSelectLasso() && keys->OnSelectable(tool)) ||
         (editable && tool->IsFillLasso() && keys->OnSelectable(tool)))) {
        CVector2<double> at;
        view->ClientToImage(sx, sy, at.x, at.y);
        event->PolygonPoints().push_back(at);
    }

    if (selectMoving && mouseDown) {
        event->SetCaptionOffset();
        // The outline is shown at whole-pixel offsets, rounded in the same way as RoundOffset: 3.5
        // is shown as 4.
        view->Event()->OnAnts(0, int(std::floor(event->SelectMoveX() + 0.5)),
                              int(std::floor(event->SelectMoveY() + 0.5)), true);
    }

    // The colour is picked again on each move while the button is held, from the image pixel under
    // the pointer.
    if (mouseDown && control && control->spoitDrag)
        flags |= Spoit(b, int(currentImage.x), int(currentImage.y));
    // The second argument names the phase: 1 during the drag, 2 from OnMouseUp.
    if (editable) flags |= DoBucket(b, 1);
    flags |= DisplayLines(b);
    return flags;
}

// Ends whatever the press began. Ruler drags are closed first because they can run without an
// accepted press; then come strokes, selections, fills and layer moves, and last the shared press
// state is reset, since the steps before still read it.
int32_t CDovidEventMouse::OnMouseUp(TButtonType b, double x, double y, const CStylusParam& param)
{
    int32_t flags = 0;
    // These three are set before the wait test, so a release during a wait still ends the press
    // and notes its time.
    pressed = false;
    pressTime = 0;
    lastPressTick = event->Now();
    if (event->ModeWait()) return 0;
    CDovidView* view = event->View();
    view->Event()->SetMouseDown(false);
    CDovidEngine* e = event->Core();
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidSystem* system = event->System();
    CDovidAlign* align = event->Align();

    if (align) {
        if (align->barDragging) {
            align->DoneCurveBar();
            view->UpdateView();
        }
        if (align->rotateDragging) {
            align->DoneCurveRotate();
            view->UpdateView();
        }
        if (align->stretchDraggingA || align->stretchDraggingB || align->curveDragging) {
            align->DoneCurveStretch();
            view->UpdateView();
        }
        align->EndCurveDragging();
        // Control pressed while the curve ruler is being set turns the curve into an ellipse. The
        // flags are still 0 at this point, so the assignment below drops nothing.
        if (align->setting && event->KeySequence().JustKeydown(CDovidKeyState::kControl) &&
            align->BrushCurve()) {
            if (event->SetSnapCurveEllipse(true)) align->AfterSetCurveEllipse(event->Now());
            view->UpdateView();
            flags = DOVID_UPDATE_ALIGN;
        }
    }

    // A press that was never accepted (outside the view, taken by the ruler editing) ends here.
    if (!mouseDown) {
        event->InitStates(false);
        return flags;
    }

    const bool editable = event->Editable();
    const bool selectable = event->Selectable();
    const bool selectPen = system && system->selectPen;
    CDovidEventBrush* driver = event->Brush();
    CVector2<double> at;
    view->ClientToImage(x, y, at.x, at.y);

    if (editable && driver->Active()) {
        // The closing point uses the raw release position and pressure, not the smoothed ones. A
        // speed of -1 marks a stroke ended with the right button.
        CStrokePoint point(at.x, at.y, param, event->Now());
        point.speed = b == ButtonRight ? -1 : 0;
        if ((tool && tool->IsBrush() && control && control->brushShape == 0) || selectPen)
            flags |= event->OnBrushClose(point);
    }

    flags |= DoFillSelectRect(b, editable, selectable);
    flags |= DoDivide();
    flags |= DoFillSelectEllipse(b, editable, selectable);
    if (editable && driver->ValidKeyState()) {
        DoStrokeLine();
        DoStrokeRect();
        DoStrokeEllipse();
    }

    if (selectable && tool) {
        if (tool->IsSelectLasso() && event->SelectKeydown()) flags |= event->FinishPolygon();
        DoWand(b);
        DoSelectMove();
    }

    if (editable && tool) {
        std::vector<CVector2<double>>& points = event->PolygonPoints();
        if (tool->IsFillLasso()) {
            // A click without a move has collected no points, so the release position stands in
            // and the polygon is not empty.
            if (points.empty()) points.push_back(at);
            flags |= event->FinishPolygon();
        } else if (tool->IsFillSingleLine()) {
            // The end point is the snapped position rounded to a whole pixel: 12.6 becomes 13.
            points.push_back({double(int(currentSnapImage.x + 0.5)), double(int(currentSnapImage.y + 0.5))});
            flags |= event->FinishPolygon();
        }
    }

    CDovidViewFloating* floating = view->Floating();
    // Read once and used again for the hit test further down, so both steps act on the same
    // answer.
    const bool floatingActive = floating && floating->Active();
    if (floatingActive) {
        const int wait = BeginWaitCursor();
        view->UpdateViewDirty();
        if (floating->movePart) {
            // The temporary offset is brought level with the one the drag has reached.
            floating->SetTransformOfsTmpX(floating->TransformOfsX());
            floating->SetTransformOfsTmpY(floating->TransformOfsY());
        }
        EndWaitCursor(wait);
    }

    if (tool && tool->IsViewRuler()) view->UpdateView();

    if (editable) {
        flags |= DoGrad();
        flags |= DoBucket(b, 2);
        flags |= DoLayerMove();
    }

    bool endHand = event->KeyDuringStroke();
    if (HandMode() != 0) {
        // Releasing the middle button ends the hand gesture at once. With another button it lasts
        // as long as a key is held, so several drags can follow each other.
        if (b == ButtonMiddle || event->NoKeydown()) endHand = true;
        flags |= DOVID_UPDATE_NAVI;
    }
    if (endHand) event->EndHandUpdate();

    if (sizeDrag) {
        sizeDrag = false;
        CBrushInfo* brush = control ? control->BrushInfo() : nullptr;
        // A click that changed nothing drops the temporary size in favour of the stored one.
        if (!sizeChanged && brush) brush->SetSizeTemp(brush->size);
        view->UpdateView();
        flags |= DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_BRUSHLIST;
    }

    CDovidLayer* layer = ActiveLayer(event);
    CAnchorInfo& anchor = event->AnchorInfo();
    // The edit is committed if the active layer still holds an active vector object. The hit test
    // is repeated in either case, because the vertex may now be somewhere else under the pointer.
    if (AnchorVertexEditing()) {
        if (layer && layer->IsVector()) {
            CDovidVector* object = layer->Vector().List().Get(layer->Vector().List().Active());
            if (object) {
                e->SetShowFrameMargin(false, -1);
                CDovidAct::VectorEdit(event, layer, object);
                view->UpdateView();
                flags |= DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT | DOVID_UPDATE_NAVI;
            }
        }
        AnchorHitTest(int(x), int(y));
    }

    if (anchor.objectMove && layer) {
        const int wait = BeginWaitCursor();
        // Must come before the offsets are read below, because they are the fixed ones.
        layer->FixMoving();
        TimelapseRecorder& lapse = e->Timelapse();
        if (lapse.Recording()) {
            const int dx = RoundOffset(layer->MovingFixedX()), dy = RoundOffset(layer->MovingFixedY());
            if (dx != 0 || dy != 0) {
                // The layer is recorded before its move so that the move applies to the right one.
                // A drag that rounds to 0, 0 leaves no record, though the move command below still
                // runs.
                lapse.RecordLayerActivated(layer->ID());
                lapse.RecordLayerMoveCommitted(dx, dy);
            }
        }
        if (auto move = CDovidEventCommands::Get().layerMove) flags |= move(event, true);
        EndWaitCursor(wait);
        AnchorHitTest(int(x), int(y));
    }

    if (floatingActive) TransformHitTest(int(x), int(y), false);

    // A pen move is recorded here, at its end. A corner drag was recorded at its press, so
    // clearing penCorner is enough.
    PathReleasePen();
    penCorner = -1;

    flags |= DoMaterialMove();
    flags |= DoMaterialStretch();
    flags |= DoClickZoom(b);

    flags |= DoRightSpoit(b);

    // Continuous zoom gets one more full redraw at its end. This has to run before dragZoomed is
    // cleared below.
    if (dragZoomed && system && system->zoomType == 1) view->UpdateView();
    if (event->KeyMode() == 12 && selectable) flags |= event->SetLayerActive(false);
    if (event->KeySequence().NoKeydownRT()) event->ClearKeyState();

    mouseDown = false;
    button = ButtonLeft;
    dragZoomed = false;
    if (e) e->SetShowFrameMargin(false, -1);
    event->SetKeyDuringStroke(false);
    // Ends the vertex and object drags. It comes after the commits above because they test the
    // anchor's state, objectMove among it.
    anchor.EndOperation();
    event->TransformInfo().EndOperation();
    return flags;
}

// For the Move tool this confirms a pending move first and then clears the live offsets, so the
// work confirmed earlier is kept. The path tool has its own rules in PathCancelDrag, and other
// tools are left alone.
void CDovidEventMouse::CancelDrag()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    if (tool && tool->IsMoveMove() && e) {
        // Confirm before the flag drops: the confirmation commits only while the flag is set. A move
        // committed by each drag has nothing pending but the live drag, which is dropped.
        if (layerMoving && !(control && control->moveUndoEach)) event->OnLayerMoveDone();
        layerMoving = false;
        // Every layer of the drag, not only the active one, so that no selected layer stays shown moved.
        bool moved = false;
        for (int i = 0; i < e->LayerCount(); ++i) {
            CDovidLayer* layer = e->LayerAt(i);
            if (!layer) continue;
            // Has to be read before the offset is zeroed on the next line. It limits the redraw to
            // cases where some layer was really shown shifted.
            moved = moved || layer->IsMoving();
            layer->SetMoving(0, 0);
        }
        if (moved) event->View()->UpdateView();
    }
    if (tool && tool->IsPath()) PathCancelDrag();
}

// Commits two independent things, a pending layer move and a moved floating part, and joins their
// flags. With neither pending it returns 0, and a second call finds layerMoving already false.
int32_t CDovidEventMouse::OnLayerMoveDone()
{
    int32_t flags = 0;
    CDovidEngine* e = event->Core();
    if (!e) return 0;
    if (layerMoving) {
        const int wait = BeginWaitCursor();
        TimelapseRecorder& lapse = e->Timelapse();
        CDovidLayer* layer = ActiveLayer(event);
        // Without an active layer the recording is skipped, but the move is still committed below.
        if (lapse.Recording() && layer) {
            const int dx = RoundOffset(layer->MovingFixedX()), dy = RoundOffset(layer->MovingFixedY());
            if (dx != 0 || dy != 0) {
                CDovidAct::RecordLayerSelection(event);
                lapse.RecordLayerMoveCommitted(dx, dy);
            }
        }
        flags = 0;
        if (auto move = CDovidEventCommands::Get().layerMove) flags = move(event, true);
        // Dropped after the command has run, so the flag is still set while the commit is under
        // way.
        layerMoving = false;
        EndWaitCursor(wait);
    }
    CDovidViewFloating* floating = event->View()->Floating();
    if (floating && floating->Active() && floating->movePart) {
        const CDovidEventCommands& commands = CDovidEventCommands::Get();
        const int wait = BeginWaitCursor();
        if (commands.layerTransform)
            flags |= commands.layerTransform(event, event->View()->SamplingFilter(), true);
        EndWaitCursor(wait);
    }
    return flags;
}

// Gives the move up without a commit: each layer loses its temporary offset, not just the active
// one. It does not redraw the view itself but tells the caller what to refresh through the flags.
int32_t CDovidEventMouse::OnLayerMoveCancel()
{
    if (!layerMoving) return 0;
    CDovidEngine* e = event->Core();
    for (int i = 0; e && i < e->LayerCount(); ++i)
        if (CDovidLayer* layer = e->LayerAt(i)) layer->SetMoving(0, 0);
    layerMoving = false;
    return DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD_R;
}

} // namespace vesk
