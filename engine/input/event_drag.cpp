// The drag tools of the pointer state machine: each reads the press and current positions of the state
// record, checks that the current tool is its own and turns the finished gesture into one command (a fill,
// a selection, a brush stroke along a shape, a panel division, a gradient), an undo record or a view
// change. The fill and selection commands are reached through the controller's command table; every
// command that changes pixels runs under the wait cursor, and the time-lapse recorder hears about what was
// committed while it records.
#include "engine/base/update_flags.h"
#include "engine/input/event_mouse.h"

#include "engine/base/dovid.h"
#include "engine/base/progress_hooks.h"
#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_display.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/geometry/shape.h"

#include <cmath>

namespace vesk {

namespace {

using TPoints = std::vector<CVector2<double>>;

// Update masks the handlers return to their caller. A result of 0 does not mean that nothing
// happened: the wand, the selection move and the brush shapes return 0 after committing and rely
// on UpdateView alone.
constexpr int32_t kFlagsShape = DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT_R;
constexpr int32_t kFlagsBucket = DOVID_UPDATE_LAYER | DOVID_UPDATE_OBJECT | DOVID_UPDATE_NAVI_R;
constexpr int32_t kFlagsGrad =
    DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI | DOVID_UPDATE_OBJECT_R | DOVID_UPDATE_CHILD_R;
constexpr int32_t kFlagsDivide = DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI_R | DOVID_UPDATE_OBJECT_R;
constexpr int32_t kFlagsZoom = DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD_SCROLL;

bool Shift()
{
    return IsKeydown(CDovidKeyState::kShift);
}

// While a ruler vertex is being dragged, the gesture belongs to the ruler: the rectangle, ellipse
// and division handlers return 0 on it. No ruler counts as no drag.
bool CurveVertexDragged(const CDovidEvent* event)
{
    const CDovidAlign* align = event->Align();
    return align && align->vertexDragging;
}

// The selection outline was dragged rather than clicked: the press and current client positions differ
// after truncation.
bool OutlineMoved(const CDovidEventMouse& m)
{
    // A drag from 10.2 to 10.9 stays at 10 and is still a click, while 10.9 to 11.0 is a move.
    // When this is true, the rectangle and ellipse handlers make no new selection.
    return m.selectMoving && (int(m.current.x) != int(m.press.x) || int(m.current.y) != int(m.press.y));
}

// Operation of the path tool's rectangle: 2 subtract, 1 add, 0 new.
int PathOp(const CDovidEvent* event)
{
    // Subtract is asked first, so it wins when the keys for both operations report true.
    const CDovidKeyState* keys = event->KeyState();
    if (keys->OnSelectSub()) return 2;
    if (keys->OnSelectAdd()) return 1;
    return 0;
}

double RoundHalfAway(double v)
{
    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3. DoSelectMove rounds
    // differently, with halves going up.
    return std::round(v);
}

} // namespace

// Gives the finished drag as a rectangle in canvas units. The sides rw and rh are measured along
// the screen axes and divided by the zoom; x, y, w and h place the rectangle. For an upright, free
// drag from a corner these four come from AlignDrag; in the other cases they are rebuilt from rw
// and rh.
void CDovidEventMouse::GetDragRect(double& x, double& y, double& w, double& h, double& rw, double& rh,
                                   bool square, bool fromCentre) const
{
    const CDovidView* view = event->View();
    const double zoom = view->Info()->Zoom();
    const CVector2<double> a = pressSnapImage, b = currentSnapImage;
    x = a.x;
    y = a.y;
    w = b.x - a.x;
    h = b.y - a.y;
    CDovid::AlignDrag(x, y, w, h);
    double px = 0, py = 0, qx = 0, qy = 0;
    // In a turned view the canvas differences are not the sides of the rectangle seen on screen,
    // so both ends are also taken in client pixels. At zoom 2 a client drag of 200 by 100 gives rw
    // 100 and rh 50.
    view->ImageToClient(a.x, a.y, px, py);
    view->ImageToClient(b.x, b.y, qx, qy);
    rw = std::fabs(px - qx) / zoom;
    rh = std::fabs(py - qy) / zoom;
    // These differences are signed, unlike rw and rh, because the midpoint below has to lie on the
    // side the user dragged to.
    double dx = qx - px, dy = qy - py;
    if (square) {
        CDovid::FixAspect(w, h);
        // Squaring the client differences also shifts the midpoint used below, so the square grows
        // from the press corner and is not centred on the free drag.
        CDovid::FixAspect(dx, dy);
        rw = std::fabs(dx) / zoom;
        rh = std::fabs(dy) / zoom;
    }
    if (square || view->Info()->Rot() != 0) {
        // The rectangle is drawn along the screen axes: centre it on the drag's midpoint.
        double cx = 0, cy = 0;
        view->ClientToImage(px + dx * 0.5, py + dy * 0.5, cx, cy);
        x = cx - rw * 0.5;
        y = cy - rh * 0.5;
        w = rw;
        h = rh;
    }
    // This comes last because it replaces the placement made above: the press becomes the centre
    // and the drag counts as half the size. A press at (50, 50) with rw 20 and rh 10 gives 40 by
    // 20 at (30, 40).
    if (fromCentre) {
        rw *= 2;
        rh *= 2;
        x = a.x - rw * 0.5;
        y = a.y - rh * 0.5;
        w = rw;
        h = rh;
    }
}

// Ends the drag of the rectangle tools and of the path tool. The two permissions are separate:
// editable lets a fill change pixels, selectable lets a selection or path choice be made. A tool
// of neither kind returns 0 at once, so the caller can offer the event to every handler.
int32_t CDovidEventMouse::DoFillSelectRect(TButtonType b, bool editable, bool selectable)
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    CDovidView* view = event->View();
    if (!tool || !control || !e) return 0;
    const bool fillRect = tool->IsFillRect(), frameRect = tool->IsFillFrameRect();
    const bool selectRect = tool->IsSelectRect(), path = tool->IsPath();
    if (!(fillRect || frameRect || selectRect || path)) return 0;
    if (CurveVertexDragged(event)) return 0;
    // Selections answer to the left button only. Fills take other buttons too, and the right one
    // fills with the background colour.
    if (tool->IsSelect() && b != ButtonLeft) return 0;
    const uint32_t color = (b == ButtonRight ? control->ColorBG() : control->FillColor()).Word();
    const bool square = tool->IsFill() ? control->fillAspect : control->selectAspect;
    const bool fromCentre = tool->IsFill() ? control->fillCenter : control->selectCenter;

    CWaitCursorScope wait;
    if (!event->SelectKeydown() || !event->RectEllipseEnabled()) return 0;
    const CDovidEventCommands& cmd = CDovidEventCommands::Get();
    TimelapseRecorder& lapse = e->Timelapse();
    const double rotation = view->Info()->Rot();
    int32_t r = 0;
    if (fillRect || frameRect || selectRect) {
        double x, y, w, h, rw, rh;
        GetDragRect(x, y, w, h, rw, rh, square, fromCentre);
        // A drag without area in both measures, such as 40 by 0, fills nothing.
        if (editable && tool->IsFill() && (w * h != 0 || rw * rh != 0)) {
            const int opacity = control->fillOpacity;
            // A frame as wide as half the rectangle leaves no hole: the rectangle is filled solid.
            const double frame = control->fillFrameWidth;
            // Both sides are tested, so the shorter one decides: in a rectangle of 100 by 40 a
            // width of 19 leaves a frame, while 20 fills it solid.
            const bool band = frameRect && frame < w * 0.5 && frame < h * 0.5;
            const CDovidEventCommands::TRectFill fill = band ? cmd.fillFrameRect : cmd.fillRect;
            if (fill) fill(event, x, y, w, h, rw, rh, color, opacity);
            // The recorder is told which tool was used, so a frame that was filled solid is still
            // reported as 3.
            if (lapse.Recording())
                lapse.RecordShapeDrawFromControl(frameRect ? 3 : 0, x, y, w, h, rw, rh, rotation, {}, color,
                                                 control);
            view->UpdateView();
            r = kFlagsShape;
        }
        // A drag that moved the existing outline must not select a new area. A press on the
        // outline that stayed on its pixel does get through and selects.
        if (selectable && selectRect && !OutlineMoved(*this)) {
            const TSelectOp op = event->SelectOp();
            if (cmd.selectRect) cmd.selectRect(event, x, y, w, h, rw, rh, op);
            lapse.RecordSelectRectCommitted(x, y, w, h, rw, rh, rotation, op);
            view->UpdateView();
        } else {
            // Fill tools come here too, as does a moved outline; the selection is left as it is.
            view->DisplayView();
        }
        // The gesture is over, so its rubber band is dropped; otherwise it would stay on screen
        // beside the result.
        event->Display()->ClearQueue();
    }
    if (path) {
        const int px = int(pressImage.x), py = int(pressImage.y);
        // The extent keeps its sign, negative for a drag to the left or up. It is cut after the
        // subtraction: from 10.6 to 13.4 px is 10 and dx is 2.
        const int dx = int(currentImage.x - pressImage.x), dy = int(currentImage.y - pressImage.y);
        const int op = PathOp(event);
        const CAnchorInfo& anchor = event->AnchorInfo();
        const CDovidLayer* layer = e->ActiveLayer();
        // The order decides who gets the rectangle: the vertex tool, then the layer selection
        // tool, then a pen layer. A tool whose permission call refuses falls through to the later
        // tests.
        if (tool->IsPathVertex() && cmd.canPathVertex && cmd.canPathVertex(event)) {
            // When the anchor state shows that an object was moved or an undo record was already
            // pushed, the gesture was an edit and must not change the vertex selection as well.
            if (selectable && !anchor.objectMove && !anchor.undoPushed) {
                if (cmd.pathVertex) cmd.pathVertex(event, px, py, dx, dy, op);
                view->UpdateView();
                r = kFlagsShape;
            }
        } else if (tool->IsPathLayerSelect() && cmd.canPathLayerSelect && cmd.canPathLayerSelect(event)) {
            if (selectable) {
                if (cmd.pathLayerSelect) r |= cmd.pathLayerSelect(event, px, py, dx, dy, op);
                view->UpdateView();
            }
        } else if (layer && layer->IsPen()) {
            // The rectangle selects strokes only when the drag was not used for moving them and
            // holds no corner; a penCorner of 0 or more counts as held. The view is refreshed
            // either way.
            if (!penMoving && selectable && penCorner < 0) e->ActiveLayer()->Pen().Select(px, py, dx, dy, op);
            view->UpdateView();
        }
    }
    return r;
}

// Follows the same path as DoFillSelectRect for the ellipse family: the same button rules,
// permissions and drag rectangle, with the super ellipse adding a roundness from the fill or
// selection settings.
int32_t CDovidEventMouse::DoFillSelectEllipse(TButtonType b, bool editable, bool selectable)
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    CDovidView* view = event->View();
    if (!tool || !control || !e) return 0;
    const bool ellipse = tool->IsFillEllipse(), frame = tool->IsFillFrameEllipse();
    const bool superEllipse = tool->IsFillSuperEllipse();
    const bool selectEllipse = tool->IsSelectEllipse(), selectSuper = tool->IsSelectSuperEllipse();
    if (!(ellipse || frame || superEllipse || selectEllipse || selectSuper)) return 0;
    if (CurveVertexDragged(event)) return 0;
    if (tool->IsSelect() && b != ButtonLeft) return 0;
    const uint32_t color = (b == ButtonRight ? control->ColorBG() : control->FillColor()).Word();
    const bool square = tool->IsFill() ? control->fillAspect : control->selectAspect;
    const bool fromCentre = tool->IsFill() ? control->fillCenter : control->selectCenter;

    CWaitCursorScope wait;
    if (!event->SelectKeydown() || !event->RectEllipseEnabled()) return 0;
    const CDovidEventCommands& cmd = CDovidEventCommands::Get();
    TimelapseRecorder& lapse = e->Timelapse();
    const double rotation = view->Info()->Rot();
    int32_t r = 0;
    double x, y, w, h, rw, rh;
    GetDragRect(x, y, w, h, rw, rh, square, fromCentre);
    // As with rectangles, a drag that is flat in both measures is not filled, and r then stays 0.
    if (editable && tool->IsFill() && (w * h != 0 || rw * rh != 0)) {
        const int opacity = control->fillOpacity;
        if (superEllipse) {
            if (cmd.fillSuperEllipse)
                cmd.fillSuperEllipse(event, x, y, w, h, rw, rh, color, opacity,
                                     control->FillSuperEllipseRound());
        } else {
            // The tool alone chooses between frame and solid here; the frame width is not compared
            // with the size of the drag, as it is for rectangles.
            const CDovidEventCommands::TRectFill fill = frame ? cmd.fillFrameEllipse : cmd.fillEllipse;
            if (fill) fill(event, x, y, w, h, rw, rh, color, opacity);
            if (lapse.Recording())
                lapse.RecordShapeDrawFromControl(frame ? 4 : 1, x, y, w, h, rw, rh, rotation, {}, color,
                                                 control);
        }
        view->UpdateView();
        r = kFlagsShape;
    }
    // A moved outline is left to DoSelectMove; only a drag that did not carry the outline along
    // makes a new selection.
    if (selectable && (selectEllipse || selectSuper) && !OutlineMoved(*this)) {
        const TSelectOp op = event->SelectOp();
        // The roundness is read once, so the command and the recorder get the same value.
        if (selectEllipse) {
            if (cmd.selectEllipse) cmd.selectEllipse(event, x, y, w, h, rw, rh, op);
            lapse.RecordSelectEllipseCommitted(x, y, w, h, rw, rh, rotation, op);
        } else {
            const double roundness = control->SelectSuperEllipseRound();
            if (cmd.selectSuperEllipse) cmd.selectSuperEllipse(event, x, y, w, h, rw, rh, roundness, op);
            lapse.RecordSelectSuperEllipseCommitted(x, y, w, h, rw, rh, rotation, roundness, op);
        }
        view->UpdateView();
    } else {
        view->DisplayView();
    }
    // Runs after a fill, a selection or neither, so the rubber band goes away in all three cases.
    event->Display()->ClearQueue();
    return r;
}

// Called through one press with phase 0 at its start, 1 while it goes on and 2 at its end. Phase 0
// prepares the mask and the seed colour, phase 1 fills further areas during a drag, and phase 2
// does the single fill of a plain click and resets the state. The members bucketMask, bucketSeed
// and bucketDrag carry the gesture between the calls.
int32_t CDovidEventMouse::DoBucket(TButtonType b, int phase)
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    if (!tool || !control || !e) return 0;
    if (strokeWithdrawn || !tool->IsFillBucket() || b != ButtonLeft || !event->SelectKeydown() ||
        spaceAtPress)
        return 0;
    const uint32_t color = control->FillColor().Word();
    int cx = int(currentImage.x), cy = int(currentImage.y);
    uint32_t canvas = e->PixelGet(cx, cy).Word();
    if (phase == 0) {
        // The mask collects what the fills of this press covered, so that a continuous drag never fills
        // an area twice; a mask that cannot be sized stays empty and is never read.
        if (!bucketMask.Resize(e->Width(), e->Height())) bucketMask.Resize(0, 0);
        // The colour under the pointer at the start is kept, because the first fill changes the
        // canvas and it could not be read again later.
        bucketSeed = canvas;
    }
    if (phase == 1 && !bucketDrag) {
        const double d = std::hypot(current.x - press.x, current.y - press.y);
        // The drag begins 10 client pixels from the press, whatever the zoom: from (100, 100) to
        // (106, 108) is exactly 10 and is enough.
        if (d >= 10) {
            bucketDrag = true;
            // No fill has happened yet when the drag is recognised, so this call is turned back to
            // the press point, with the seed as its colour. Later calls use the pointer's own
            // position.
            cx = int(pressImage.x);
            cy = int(pressImage.y);
            canvas = bucketSeed;
        }
    }
    // With the option off the flag is cleared again in every call, after the detection above, so
    // no fill happens before phase 2.
    if (!control->bucketDrag) bucketDrag = false;

    bool fill = false;
    // A continuous drag fills only where the canvas still shows the seed colour, so it passes over
    // areas of other colours.
    if (phase == 1 && bucketDrag && canvas == bucketSeed) {
        const bool inside = cx >= 0 && cy >= 0 && cx < e->Width() && cy < e->Height();
        const bool maskSized = bucketMask.width == e->Width() && bucketMask.height == e->Height();
        // A mask value of 0 marks a pixel that no fill of this press has covered. The size test
        // comes first, so a mask that does not match the canvas is not read.
        fill = !inside || (maskSized && bucketMask.PixelGet(cx, cy) == 0);
    }
    // A press that never became a drag fills here, at the press point and not at the release.
    // After a drag the release adds no further fill.
    if (phase == 2 && !bucketDrag) {
        cx = int(pressImage.x);
        cy = int(pressImage.y);
        fill = true;
    }
    int32_t r = 0;
    if (fill) {
        {
            CWaitCursorScope wait;
            if (auto bucket = CDovidEventCommands::Get().fillBucket) bucket(event, cx, cy, color);
        }
        event->View()->UpdateView();
        // Each fill is recorded on its own, so one drag can leave several records.
        e->Timelapse().RecordFillBucketFromControl(cx, cy, color, control);
        r = kFlagsBucket;
    }
    // The reset runs whether or not this call filled, so the next press starts without a drag and
    // the mask's pixels are not kept between gestures.
    if (phase == 2) {
        bucketDrag = false;
        bucketMask.Resize(0, 0);
        e->ClearCache();
    }
    return r;
}

// Starts from the pixel of the press, so a small slip before the release does not change the area.
// It stands back while the outline is being moved, since that click belongs to DoSelectMove.
int32_t CDovidEventMouse::DoWand(TButtonType b)
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    if (!tool || !control || !e || !tool->IsSelectWand()) return 0;
    if (!event->SelectKeydown() || b != ButtonLeft || spaceAtPress || selectMoving) return 0;
    const TSelectOp op = event->SelectOp();
    const int x = int(pressImage.x), y = int(pressImage.y);
    {
        // The inner block ends the wait cursor before the recording and the view update.
        CWaitCursorScope wait;
        if (auto wand = CDovidEventCommands::Get().selectWand)
            wand(event, x, y, op, control->wandExtend, DovidCallback());
    }
    e->Timelapse().RecordSelectWandFromControl(x, y, op, control);
    event->View()->UpdateView();
    return 0;
}

// Commits the offset gathered while the selection outline was dragged, in whole pixels.
int32_t CDovidEventMouse::DoSelectMove()
{
    CDovidTool* tool = event->Tool();
    CDovidEngine* e = event->Core();
    if (!tool || !e || !tool->IsSelect() || !selectMoving) return 0;
    // Adding a half and taking the floor sends halves up: 2.5 becomes 3 and -2.5 becomes -2.
    const int dx = int(std::floor(event->SelectMoveX() + 0.5));
    const int dy = int(std::floor(event->SelectMoveY() + 0.5));
    // An offset that rounds to zero in both directions runs no command and leaves no record.
    if (dx != 0 || dy != 0) {
        {
            CWaitCursorScope wait;
            if (auto move = CDovidEventCommands::Get().selectMove) move(event, dx, dy);
        }
        e->Timelapse().RecordSelectMoveCommitted(dx, dy);
        event->View()->UpdateView();
    }
    // The flag is cleared even when nothing moved. OutlineMoved and DoWand read it, so clearing it
    // before they have seen this gesture would let the drag of an outline also make a new
    // selection.
    selectMoving = false;
    return 0;
}

// Returns 0 only when the tool is not a gradient tool; when a gradient tool is refused below, the
// update mask is still returned.
int32_t CDovidEventMouse::DoGrad()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    CDovidView* view = event->View();
    if (!tool || !tool->IsGrad()) return 0;
    if (!control || !e || !mouseDown || spaceAtPress || !event->SelectKeydown()) return kFlagsGrad;
    // Both ends on pixel centres, so that the ramp is symmetric about the pixels the user clicked.
    const double ax = std::floor(pressSnapImage.x) + 0.5, ay = std::floor(pressSnapImage.y) + 0.5;
    double bx = std::floor(currentSnapImage.x) + 0.5, by = std::floor(currentSnapImage.y) + 0.5;
    // Snapping follows the centring and moves only the far end, so the start stays on its pixel
    // centre.
    ShiftSnap(e->ShiftKeyDown(), view, ax, ay, bx, by);
    // The test above requires mouseDown, so clearing it before the command keeps a second call for
    // the same press from drawing the gradient twice.
    mouseDown = false;
    {
        CWaitCursorScope wait;
        const CDovidEventCommands& cmd = CDovidEventCommands::Get();
        // The colour map option has a command of its own; every other gradient option shares
        // fillGrad.
        const auto grad = control->gradOption == GradColorMap ? cmd.fillGrad2 : cmd.fillGrad;
        if (grad) grad(event, ax, ay, bx, by, DovidCallback());
    }
    e->Timelapse().RecordGradientFromControl(ax, ay, bx, by, control);
    view->UpdateView();
    return kFlagsGrad;
}

int32_t CDovidEventMouse::DoStrokeLine()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    if (!tool || !control || !tool->IsBrush() || control->brushShape != 1) return 0;
    // Both ends sit on pixel centres: 12.7 becomes 12.5. The start is constant, so the Shift snap
    // below can move only the end.
    const CVector2<double> a{int(pressImage.x) + 0.5, int(pressImage.y) + 0.5};
    CVector2<double> b{int(currentImage.x) + 0.5, int(currentImage.y) + 0.5};
    if (Shift()) SnapStraightImage(event->View(), a.x, a.y, b.x, b.y);
    {
        CWaitCursorScope wait;
        if (auto brush = CDovidEventCommands::Get().fillBrush) brush(event, {a, b}, false, true, false);
    }
    event->View()->UpdateView();
    return 0;
}

// Turns the drag into a closed path and lets the brush stroke along it. The path is built upright
// about its middle and then turned by the view's rotation, since GetDragRect measures the sides
// along the screen axes.
int32_t CDovidEventMouse::DoStrokeRect()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    if (!tool || !control || !tool->IsBrush() || control->brushShape != 4) return 0;
    double x, y, w, h, rw, rh;
    GetDragRect(x, y, w, h, rw, rh, Shift() || control->brushShapeAspect, control->brushShapeCenter);
    CVector2<double> p0{x, y}, p2{x + w, y + h};
    // The middle is taken before the corners are inset, and it serves as the centre of the rounded
    // shape and of the rotation.
    const CVector2<double> m{(p0.x + p2.x) * 0.5, (p0.y + p2.y) * 0.5};
    const double r = event->View()->Info()->Rot();
    TPoints points;
    if (control->brushShapeRound) {
        CShape s;
        // The path is one pixel smaller than the drag and keeps its centre, so each side moves in
        // by half a pixel: a width of 100 from x 0 runs from 0.5 to 99.5.
        s.RoundRect(m.x, m.y, w - 1, h - 1, r, control->brushShapeRoundness);
        s.CloseVertex();
        points = std::move(s.vertex);
    } else {
        const CBrushInfo* brush = control->BrushInfo();
        if (brush && brush->Type() == kBrushDot) {
            // The dots are centred on the path: inset it by half a dot so that they stay inside the drag.
            const double k = brush->dotSize * 0.5;
            // The corners are rounded first, then inset: with a dot size of 3, sides at 10 and 30
            // become 11.5 and 28.5. This has to happen before the rotation, while the sides are
            // still parallel to the axes.
            p0 = {RoundHalfAway(p0.x) + k, RoundHalfAway(p0.y) + k};
            p2 = {RoundHalfAway(p2.x) - k, RoundHalfAway(p2.y) - k};
        }
        // The first corner is repeated as the fifth point, so the stroke also covers the last
        // side.
        points = {p0, {p2.x, p0.y}, p2, {p0.x, p2.y}, p0};
        if (r != 0) {
            const double c = std::cos(r), s = std::sin(r);
            for (CVector2<double>& p : points) {
                // Both offsets are read before p is overwritten, because each new coordinate needs
                // both old ones. At a quarter turn the offset (10, 0) becomes (0, 10).
                const double ux = p.x - m.x, uy = p.y - m.y;
                p = {m.x + ux * c - uy * s, m.y + ux * s + uy * c};
            }
        }
    }
    {
        CWaitCursorScope wait;
        if (auto fill = CDovidEventCommands::Get().fillBrush) fill(event, points, false, false, false);
    }
    event->View()->UpdateView();
    return 0;
}

// The ellipse counterpart of DoStrokeRect. Here CShape applies the view's rotation itself for both
// shapes, so no points are turned by hand.
int32_t CDovidEventMouse::DoStrokeEllipse()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    if (!tool || !control || !tool->IsBrush() || (control->brushShape != 5 && control->brushShape != 6))
        return 0;
    double x, y, w, h, rw, rh;
    GetDragRect(x, y, w, h, rw, rh, Shift() || control->brushShapeAspect, control->brushShapeCenter);
    const double cx = x + w * 0.5, cy = y + h * 0.5;
    const double r = event->View()->Info()->Rot();
    CShape s;
    // Mode 5 is the plain ellipse and mode 6 the super ellipse; as in DoStrokeRect, the path is
    // one pixel smaller than the drag in both directions.
    if (control->brushShape == 5)
        s.Ellipse(cx, cy, w - 1, h - 1, r);
    else
        s.SuperEllipse(cx, cy, w - 1, h - 1, control->BrushSuperEllipseRound(), r);
    s.CloseVertex();
    TPoints points = std::move(s.vertex);
    // A roller turns its tip along the path: the repeated start gives the closing segment a direction.
    const CBrushInfo* brush = control->BrushInfo();
    // The path runs on through points 1 and 2 once more. At least three points are needed for
    // that, hence the size test.
    if (brush && brush->DrawRoller() && points.size() > 2) {
        const CVector2<double> p1 = points[1], p2 = points[2];
        points.push_back(p1);
        points.push_back(p2);
    }
    {
        CWaitCursorScope wait;
        if (auto fill = CDovidEventCommands::Get().fillBrush) fill(event, points, false, false, false);
    }
    event->View()->UpdateView();
    return 0;
}

// Divides the panel along the line from the press to the pointer, with both ends cut to whole
// pixels.
int32_t CDovidEventMouse::DoDivide()
{
    CDovidTool* tool = event->Tool();
    CDovidEngine* e = event->Core();
    if (!tool || !e || !tool->IsDiv() || CurveVertexDragged(event)) return 0;
    {
        CWaitCursorScope wait;
        const int ax = int(pressImage.x), ay = int(pressImage.y);
        int bx = int(currentImage.x), by = int(currentImage.y);
        // The Shift state goes to NoShiftSnap because division snaps with the key up, as the
        // preview line in DisplayLine does. Only the far end can move.
        NoShiftSnap(e->ShiftKeyDown(), event->View(), ax, ay, bx, by);
        // The Control key is read at this moment, at the end of the gesture, and handed to the
        // command.
        if (auto divide = CDovidEventCommands::Get().divFrame)
            divide(event, ax, ay, bx, by, IsKeydown(CDovidKeyState::kControl));
    }
    event->View()->UpdateView();
    return kFlagsDivide;
}

int32_t CDovidEventMouse::DoLayerMove()
{
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEngine* e = event->Core();
    if (!tool || !e || !(tool->IsMoveMove() || tool->IsMoveRot())) return 0;
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return 0;
    // The movement is fixed in the layer first, before the choice between finishing now and
    // leaving the move open.
    layer->FixMoving();
    // A move ends right here, through OnLayerMoveDone, when Shift moving is on, the layer is a
    // vector layer or the settings ask for an undo record per move. Otherwise only the view is
    // refreshed and OnLayerMoveDone is not called here.
    if (e->MoveShift() || layer->IsVector() || (control && control->moveUndoEach)) return OnLayerMoveDone();
    event->View()->UpdateView();
    return 0;
}

namespace {

// Pushes the material move or stretch of the active layer's selected item as it was at the press: the
// item is put back to its press placement for the push, then given its new one again.
int32_t PushMaterialRecord(CDovidEvent* event, const CDovidLayerOverlayProp& atPress,
                           const std::string& label, bool push = true)
{
    CDovidEngine* e = event->Core();
    CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    if (!layer) return 0;
    CDovidLayerOverlay& overlay = layer->Overlay();
    CDovidLayerOverlayData* item = overlay.Item(overlay.Active());
    if (!item) return 0;
    if (push) {
        // The undo record is taken from the layer as it stands, so the item has to be at its old
        // place during the push. An item dragged from x 10 to x 40 is set to 10, pushed and set
        // back to 40; without the swap, undo would lead back to the new place.
        const CDovidLayerOverlayProp now = item->prop;
        item->prop = atPress;
        event->Undo()->PushUndoMatMove(layer, event->ActiveLayerIndex(), label);
        item->prop = now;
    }
    // These steps also run when push is false, so a turn that was recorded earlier is aligned and
    // shown in the same way.
    item->Align();
    overlay.Update();
    event->View()->UpdateViewDirty();
    e->Edit();
    return DOVID_UPDATE_NAVI_R;
}

} // namespace

int32_t CDovidEventMouse::DoMaterialMove()
{
    if (!materialMoving && !materialRotating) return 0;
    // A turn was recorded ("Rot Material") when its button was pressed; its release only finishes it.
    const bool turned = materialRotating && !materialMoving;
    // Both flags are cleared before the push, so a further call for the same gesture returns 0. If
    // both were set, the gesture counts as a move and is recorded.
    materialMoving = materialRotating = false;
    return PushMaterialRecord(event, materialAtPress, "Move Material", !turned);
}

// Uses the same press placement as the move, under its own label. Clearing anchor.material makes
// the stretch count once, and without it the call returns 0.
int32_t CDovidEventMouse::DoMaterialStretch()
{
    CAnchorInfo& anchor = event->AnchorInfo();
    if (!anchor.material) return 0;
    anchor.material = false;
    return PushMaterialRecord(event, materialAtPress, "Stretch Material");
}

// Zooms on a click, either through a key mode with any tool or through the zoom tools themselves.
// A press that already zoomed by dragging is left alone, so its release does not add another step.
int32_t CDovidEventMouse::DoClickZoom(TButtonType b)
{
    if (dragZoomed) return 0;
    CDovidView* view = event->View();
    CDovidViewEvent* navigation = view->Event();
    if (!navigation) return 0;
    const int keyMode = event->KeyMode();
    // Mode 7 zooms out and mode 6 zooms in, both about the pointer. This comes before the tool and
    // button tests, so the keys work whatever tool is chosen.
    if (keyMode == 7 || keyMode == 6) {
        {
            CWaitCursorScope wait;
            if (keyMode == 7)
                navigation->OnZoomOut(int(current.x), int(current.y));
            else
                navigation->OnZoomIn(int(current.x), int(current.y));
        }
        // The position of this zoom is kept in lastZoom, here and in the tool branch below.
        lastZoom = current;
        dragZoomed = false;
        return kFlagsZoom;
    }
    const CDovidTool* tool = event->Tool();
    // The tool branch needs the left button and no held keys, and unlike the key branch it passes
    // no position to the zoom.
    if (!tool || !(tool->IsViewZoomIn() || tool->IsViewZoomOut()) || b != ButtonLeft || !event->NoKeydown())
        return 0;
    // An active floating view blocks the zoom tools, but not the key modes handled above.
    if (view->Floating() && view->Floating()->Active()) return 0;
    if (tool->IsViewZoomIn())
        navigation->OnZoomIn();
    else
        navigation->OnZoomOut();
    lastZoom = current;
    dragZoomed = false;
    return kFlagsZoom;
}

int32_t CDovidEventMouse::Spoit(TButtonType b, int x, int y)
{
    const CDovidTool* tool = event->Tool();
    const CDovidControl* control = event->Control();
    if (!tool || b != ButtonLeft) return 0;
    const int keyMode = event->KeyMode();
    // There are two ways in: the picker tool itself while the key state permits it, or another
    // tool that allows picking while key mode 3 or 4 is on.
    const bool allowed = (tool->IsViewSpoit() && event->KeyState()->CanToolSpoit()) ||
                         (tool->TypeSpoitable() && (keyMode == 3 || keyMode == 4));
    if (!allowed) return 0;
    // Outside the canvas a colour is picked only with the transparent option on; missing settings
    // count as off.
    if (!event->CursorIsInsideCanvas() && !(control && control->spoitTransparent)) return 0;
    return event->DoSpoit(x, y, Shift());
}

int32_t CDovidEventMouse::DoRightSpoit(TButtonType b)
{
    const CDovidSystem* system = event->System();
    if (!system || !system->rightSpoit || b != ButtonRight) return 0;
    // The right button must not pick a colour while it serves another gesture. The polygon is
    // tested twice because its points may already be gone when this runs, while polygonAtPress
    // still tells that it was there at the press.
    if (event->Brush()->Active() || polygonAtPress || !event->PolygonPoints().empty()) return 0;
    // The pixel is the one under the pointer now, not the one of the press, and Shift is handed on
    // as in Spoit.
    return event->DoSpoit(int(currentImage.x), int(currentImage.y), Shift());
}

} // namespace vesk
