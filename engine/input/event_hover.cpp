// The pointer steps that do not belong to one press: the hover that follows every pointer position, the
// placing and reshaping of the rulers by the pointer, the rubber-band choice, the double click, the long
// hold and the buttons drawn over the canvas.
//
// The curve ruler's edit frame (bar, buttons, stretch handles) is hit-tested against what this view drew
// last (CDovidViewAux::CurveFrame), never against the shared ruler record: every document's view draws
// that one ruler, each at its own zoom and scroll. Changes of the ruler's point lists are made under the
// ruler's lock, which the views take while they copy them; the lock is never held across a redraw.
#include "engine/base/update_flags.h"
#include "engine/input/event_mouse.h"

#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_display.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/vector_list.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/symmetry.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/raster/view_overlay.h"

#include <cmath>
#include <mutex>
#include <numbers>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// Milliseconds on the clock of event->Now(), which OnMouseLongHoldCheck adds to lastPressTick.
constexpr uint64_t kLongHoldMs = 500;
constexpr double kPi = std::numbers::pi;

// Scope guard for the wait cursor: the id from BeginWaitCursor goes back to EndWaitCursor when the
// scope ends, by whatever path. Copying is deleted because two guards with one id would end it
// twice.
class TWaitCursor
{
public:
    TWaitCursor() : id(BeginWaitCursor()) {}
    ~TWaitCursor() { EndWaitCursor(id); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;

private:
    int id;
};

double Length(const TPoint& v)
{
    // The test s > 0 also fails for a NaN, so a broken coordinate yields length 0 instead of
    // spreading further.
    const double s = v.x * v.x + v.y * v.y;
    return s > 0 ? std::sqrt(s) : 0.0;
}

// Average of the points themselves, not of the outline they draw, so a side with many points pulls
// the result towards it. An empty list gives (0, 0) and avoids a division by zero.
TPoint Mean(const std::vector<TPoint>& points)
{
    TPoint c{0, 0};
    if (points.empty()) return c;
    for (const TPoint& p : points)
        c += p;
    return TPoint(c.x / double(points.size()), c.y / double(points.size()));
}

// |a - c| / |b - c|, 1 when the press lies on the centre.
double Ratio(const TPoint& a, const TPoint& b, const TPoint& c)
{
    // The distance below the line is the one at the press. With the press 10 from the centre and
    // the pointer now at 15, the result is 1.5. It cannot be negative, so scaling by it never
    // flips a shape.
    const double d = Length(b - c);
    return d > 0 ? Length(a - c) / d : 1.0;
}

// A view may have no floating object at all, so the pointer is tested before it is asked.
bool FloatingActive(const CDovidView* view)
{
    return view->Floating() && view->Floating()->Active();
}

// The parallel ruler's direction towards (dx, dy): a line has no sense, so the angle is kept in
// (-pi/2, pi/2]; with snap it goes to the nearest multiple of 15 degrees of its truncated degrees
// (halves upward), -90 being the same line as 90.
double ParallelAngle(double dx, double dy, bool snap)
{
    double a = Atan3(dy, dx);
    // The two tests must run in this order. An angle of exactly pi/2 first becomes -pi/2 and is
    // then lifted back to pi/2, so both senses of a vertical line end at the same value.
    if (a >= kPi / 2) a -= kPi;
    if (a <= -kPi / 2) a += kPi;
    if (!snap) return a;
    const int d = int(std::trunc(Deg(a)));
    // Adding 360 keeps the dividend positive so that integer division rounds down, and the further
    // 7 turns that into rounding to the nearest step. 52 gives 419 / 15 = 27, so 405 - 360 = 45;
    // 53 gives 420 / 15 = 28, so 60. -83 gives -90, which the next line turns into 90.
    int s = (d + 367) / 15 * 15 - 360;
    if (s <= -90) s += 180;
    return Rad(s);
}

} // namespace

// Turns the last pointer step from client pixels into canvas units: divide by the zoom, apply the
// mirror factors, then rotate by the view's angle. At zoom 2 without mirror, a step of (10, 0) is
// (5, 0), and with a quarter turn (0, 5). Scrolling plays no part, since this is a difference of
// positions. A zoom that is not positive gives no movement.
CVector2<double> CDovidEventMouse::CanvasDelta() const
{
    const CDovidViewInfo* info = event->View()->Info();
    const double z = info->Zoom();
    if (!(z > 0)) return {0, 0};
    const double x = delta.x / z * info->MirrorX(), y = delta.y / z * info->MirrorY();
    const double r = info->Rot(), c = std::cos(r), s = std::sin(r);
    return {x * c - y * s, x * s + y * c};
}

// False while the pointer is resizing the brush, turning the view or panning with Space.
// DisplayLines keeps the negated value and holds back most of its shapes with it.
bool CDovidEventMouse::CanDisplayLine() const
{
    return !(sizeDrag || handRotKey || IsKeydown(CDovidKeyState::kSpace));
}

// Hover

int32_t CDovidEventMouse::OnMouseHover(double x, double y, bool)
{
    // Leaving here keeps the old position untouched, so the first hover after the wait gets a
    // delta that spans the whole gap.
    if (event->ModeWait()) return 0;
    CDovidView* view = event->View();
    CDovidEngine* e = event->Core();
    CDovidAlign* align = event->Align();
    CDovidSystem* system = event->System();
    CDovidControl* control = event->Control();
    CDovidTool* tool = event->Tool();
    CDovidEventBrush* driver = event->Brush();
    const CKeySequence& keys = event->KeySequence();
    view->Event()->SetMousePos(int(x), int(y));

    // previous and delta both need the old value of current, so they are taken before it is
    // overwritten below. DragCurve later relies on all three.
    previous = current;
    delta = {x - current.x, y - current.y};
    // A fading sum of the recent steps, which smooths the stroke direction. Steady moves of 10
    // give 7, then 11.9, and settle near 23.3; when the pointer rests, the value shrinks by 0.7 at
    // every hover.
    driver->strokeDirX = (driver->strokeDirX + delta.x) * 0.7;
    driver->strokeDirY = (driver->strokeDirY + delta.y) * 0.7;

    current = {x, y};
    view->ClientToImage(x, y, currentImage.x, currentImage.y);
    // The plain position is the fallback: without an engine, ruler or system settings nothing
    // snaps, and currentSnapImage still holds a usable point.
    currentSnapImage = currentImage;
    if (e && align && system)
        align->SnapShape(&system->grid, view->Info()->Zoom(), e->Width(), e->Height(), e->Dpi(),
                         currentImage.x, currentImage.y, &currentSnapImage.x, &currentSnapImage.y);
    view->ImageToClient(currentSnapImage.x, currentSnapImage.y, currentSnap.x, currentSnap.y);

    CBrushInfo* brushInfo = control ? control->BrushInfo() : nullptr;
    if (brushInfo && brushInfo->property.ScriptBaseEnabled(brushInfo->Type())) {
        view->SetCurrentBrush(brushInfo);
        brushInfo->scriptPosX = currentImage.x;
        brushInfo->scriptPosY = currentImage.y;
    }

    // The general captions are set first, because steps further down set more specific ones for
    // colour, offset, rectangle or ruler.
    event->SetCaptionDefault();
    event->SetCaptionTemporary();
    if (align) {
        std::lock_guard<std::mutex> guard(align->lock.Get());
        align->pointer = currentImage;
    }

    // Placing a ruler: the pointer shows where the next press puts it.
    if (align && align->setting && (keys.NoKeydown() || keys.JustKeydown(CDovidKeyState::kControl))) {
        switch (align->Brush()) {
        case CDovidAlign::BrushParaValue: {
            // The direction is measured in canvas space from the fixed centre to the pointer, and
            // holding Control snaps it. The guide line drawn below uses client coordinates, so the
            // centre is converted first.
            align->angle = ParallelAngle(currentImage.x - align->center.x, currentImage.y - align->center.y,
                                         IsKeydown(CDovidKeyState::kControl));
            view->UpdateView();
            double ox = 0, oy = 0;
            view->ImageToClient(align->center.x, align->center.y, ox, oy);
            CViewDrawList& list = event->Display()->List();
            const CViewDrawTarget target(&list);
            // The list is emptied on every move so that one guide line remains instead of a fan of
            // old ones.
            list.Clear();
            CViewDraw::Line(int(ox), int(oy), int(x), int(y));
            return 0;
        }
        case CDovidAlign::BrushRadialValue:
        case CDovidAlign::BrushCircleValue:
            // The centre is stored in whole canvas pixels, cut towards zero: 12.9 becomes 12.
            align->center = {int32_t(currentImage.x), int32_t(currentImage.y)};
            view->UpdateView();
            return 0;
        case CDovidAlign::BrushFourValue:
            // The hover changes no corner here. Corners are stored at the press, in
            // CheckMouseDownSnap, and the redraw lets the view follow the pointer.
            view->UpdateView();
            return 0;
        case CDovidAlign::BrushCurveValue:
            if (pressed && keys.JustKeydown(CDovidKeyState::kControl)) event->SetSnapCurveEllipse(false);
            view->UpdateView();
            return 0;
        case CDovidAlign::Brush3DValue:
            // True means that another object was selected and redrawn, which ends this hover.
            // Otherwise the ordinary steps below still run.
            if (e && e->LayerCount() > 0 && HoverScene3D()) return 0;
            break;
        default:
            break;
        }
    }

    // A drag of the placed curve takes the whole hover, so hit tests and rubber bands are skipped
    // while it runs. DragCurve has released the ruler's lock by the time the view redraws.
    if (align && align->BrushCurve() && !align->setting && DragCurve()) {
        view->UpdateViewSnapCurve();
        return 0;
    }

    if (event->ScriptBase() && view->CurrentBrush() && view->CurrentBrush()->IsProgram()) {
        view->UpdateAux();
        view->MergeView();
    }

    HoverSymmetryCentre();

    if (tool &&
        (tool->IsViewSpoit() || ((event->KeyMode() == 3 || event->KeyMode() == 4) && !tool->IsBrushStamp())))
        event->SetCaptionColor();

    // The test is left out while an anchor operation runs, since the part being dragged must not
    // be chosen anew under the moving pointer.
    if (tool && tool->IsPath() && !event->AnchorInfo().Operating()) AnchorHitTest(int(x), int(y));

    const int active = event->ActiveLayerIndex();
    CDovidLayer* layer = e && active >= 0 ? e->LayerAt(active) : nullptr;
    if (layer && layer->IsPen() && tool && tool->IsPath() && !penMoving && penCorner < 0) {
        penHover = layer->Pen().AboveStroke(currentImage.x, currentImage.y, view->Info()->Zoom());
        // Redrawing happens when the hovered stroke changes, not at every move. penHoverPrev holds
        // what was last shown, so it is updated after the comparison.
        if (penHover != penHoverPrev) {
            CUpdateViewState state;
            state.hoveredPen = penHover;
            view->UpdateAux(state);
            view->MergeView();
        }
        penHoverPrev = penHover;
    }

    if (FloatingActive(view)) {
        if (!IsKeydown(CDovidKeyState::kSpace) && button == ButtonLeft) {
            // Between operations the hit test keeps track of the part under the pointer; once one
            // is running, that choice stays fixed. TransformOp receives the raw client step, not
            // the one from CanvasDelta.
            if (!event->TransformInfo().Operating()) TransformHitTest(int(x), int(y), false);
            if (mouseDown) TransformOp(x, y, delta.x, delta.y);
        }
        event->SetCaptionOffset();
    }

    // The ruler marks stand still during a brush stroke, which also saves their redraw. Tools that
    // snap to pixels show the snapped position, so the marks agree with where they will act.
    if (!driver->Active()) {
        const TPoint at = tool && tool->TypePixelSnap() ? currentSnap : current;
        view->Aux()->SetRulerPos(int(at.x), int(at.y));
        view->UpdateViewRuler();
    }

    // The hover passes 0 here, not the held button. DisplayLines compares this argument with
    // ButtonLeft for tools other than fills.
    DisplayLines(TButtonType(0));
    return 0;
}

// Makes the object under the pointer the active one of its 3D vector. The scan does not stop at
// the first match, so the last matching vector in layer and list order wins, together with its
// index. If that one reports -1, an earlier match does not count either.
bool CDovidEventMouse::HoverScene3D()
{
    CDovidEngine* e = event->Core();
    const int px = int(currentImage.x), py = int(currentImage.y);
    CDovidLayer* foundLayer = nullptr;
    CDovidVector* found = nullptr;
    int index = -1;
    for (int i = 0; i < e->LayerCount(); ++i) {
        CDovidLayer* layer = e->LayerAt(i);
        if (!layer || !layer->IsVector()) continue;
        CDovidVectorList& list = layer->Vector().List();
        for (int k = 0; k < list.Count(); ++k) {
            CDovidVector* v = list.Get(k);
            if (!v || v->prop.type != Vector3D || !v->objects3D || !v->rect.Inside(px, py)) continue;
            // The object lookup works in the vector's own frame, starting at (0, 0). For a rect at
            // (100, 50), a pointer at (130, 60) is asked about as (30, 10).
            const NRECT show(0, 0, v->rect.width, v->rect.height);
            found = v;
            foundLayer = layer;
            index = v->scene.ObjectIndex(&show, px - v->rect.x, py - v->rect.y);
        }
    }
    // An object that is already active counts as no change. Without this, every small move over it
    // would repeat the 3D update under a wait cursor.
    if (!found || index == -1 || index == found->objects3D->active) return false;
    found->objects3D->SelectOnly(index);
    {
        const TWaitCursor wait;
        found->Update3D();
        foundLayer->OnUpdate();
        event->View()->UpdateViewDirty();
    }
    return true;
}

// Carries on whichever drag PressCurveFrame started and returns false when there is none. The bar
// comes before a vertex, a vertex before rotation, and rotation before stretching. Bar and vertex
// drags add the latest step to the points; rotation and stretching recompute them from curveSaved,
// so rounding errors do not build up.
bool CDovidEventMouse::DragCurve()
{
    CDovidAlign* align = event->Align();
    const TPoint d = CanvasDelta();
    std::lock_guard<std::mutex> guard(align->lock.Get());
    if (align->barDragging) {
        for (TPoint& p : align->curve)
            p += d;
        return true;
    }
    if (align->vertexDragging) {
        // An index outside the present list moves nothing, but the drag still counts as running
        // and the hover ends.
        if (align->dragVertex >= 0 && align->dragVertex < int(align->curve.size()))
            align->curve[size_t(align->dragVertex)] += d;
        return true;
    }
    const bool stretchX = align->stretchDraggingA, stretchY = align->stretchDraggingB;
    if (!align->rotateDragging && !stretchX && !stretchY) return false;
    const std::vector<TPoint>& saved = align->curveSaved;
    if (align->rotateDragging) {
        const TPoint c = align->rotateCenterFixed ? align->rotateCenter : Mean(saved);
        TPoint cc;
        event->View()->ImageToClient(c.x, c.y, cc.x, cc.y);
        // The turn is summed from step to step in client space. When the pointer crosses the
        // angle's seam, the step is off by a full circle: 179 to -179 degrees adds -358 instead of
        // 2. Sine and cosine are the same for both, so no correction is needed.
        align->rotateValue +=
            Atan3(current.y - cc.y, current.x - cc.x) - Atan3(previous.y - cc.y, previous.x - cc.x);
        // Moving away from the centre also enlarges the curve: twice the press distance doubles
        // it. Control or rotateNoScale leaves a pure rotation.
        const double s = IsKeydown(CDovidKeyState::kControl) || align->rotateNoScale
                             ? 1.0
                             : Ratio(currentImage, pressImage, c);
        const double cs = std::cos(align->rotateValue) * s, sn = std::sin(align->rotateValue) * s;
        align->curve.resize(saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            const TPoint v = saved[i] - c;
            align->curve[i] = TPoint(c.x + v.x * cs - v.y * sn, c.y + v.x * sn + v.y * cs);
        }
        return true;
    }
    // The first handle stretches across, the second down, the third (both flags) both ways.
    const TPoint c = Mean(saved);
    // One factor from the full distance serves both axes, whichever way the pointer moved. At 1.5,
    // a point 4 to the right of the mean goes to 6. A pointer on the centre flattens the curve,
    // yet the next move restores it because the saved points are untouched.
    const double f = Ratio(currentImage, pressImage, c);
    const double fx = stretchX ? f : 1.0, fy = stretchY ? f : 1.0;
    align->curve.resize(saved.size());
    for (size_t i = 0; i < saved.size(); ++i)
        align->curve[i] = TPoint(c.x + (saved[i].x - c.x) * fx, c.y + (saved[i].y - c.y) * fy);
    return true;
}

void CDovidEventMouse::HoverSymmetryCentre()
{
    CDovidEngine* e = event->Core();
    CDovidControl* control = event->Control();
    CDovidTool* tool = event->Tool();
    const int active = event->ActiveLayerIndex();
    if (!e || !control || !tool || !control->brushSymmSetting || active < 0) return;
    // The symmetry record is looked up separately for pen layers and other layers.
    CDovidBrushSymmetry* symm = tool->GetSymmetryPtr(e->LayerAt(active)->IsPen());
    if (!symm) return;
    CDovidView* view = event->View();
    const double zoom = view->Info()->Zoom();
    control->brushSymmSettingPoint = currentImage;
    // The centre is stored as an offset from the middle of the canvas, so (0, 0) means centred. v
    // is the exact offset of the pointer, o the one that may be stored.
    const TPoint v(currentImage.x - e->Width() * 0.5, currentImage.y - e->Height() * 0.5);
    TPoint o(AlignOfsHalf(v.x), AlignOfsHalf(v.y));
    if (zoom <= 1 && zoom > 0) {
        // The tolerance is 2 client pixels expressed in canvas units: at zoom 0.5 an offset below
        // 4 counts as zero. Each axis snaps by itself.
        if (std::fabs(v.x) < 2 / zoom) o.x = 0;
        if (std::fabs(v.y) < 2 / zoom) o.y = 0;
    }
    double snap = CDovid::MagDouble(7);
    // Dividing by the zoom keeps the release distance the same on screen when the view is zoomed
    // out; at 0.5 it is twice as many canvas pixels.
    if (zoom < 1 && zoom > 0) snap /= zoom;
    {
        // The lock covers the changes to the symmetry record and is released before the redraw at
        // the end.
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        // The centred flag keeps the centre on the canvas centre until the pointer has left it by the snap
        // distance.
        bool& centred = symm->mark;
        // For the rotating type both axes must be near the middle; then the offset becomes exactly
        // zero, which sets the centred flag again below.
        if (symm->TypeRotate() && std::fabs(v.x) <= snap && std::fabs(v.y) <= snap) o = {0, 0};
        if (symm->TypeLine() && symm->LineTypeCenterX()) {
            if (std::fabs(o.x) >= snap) centred = false;
        } else if (symm->TypeLine() && symm->LineTypeCenterY()) {
            if (std::fabs(o.y) >= snap) centred = false;
        } else if (symm->TypeRotate()) {
            if (std::fabs(o.x) >= snap || std::fabs(o.y) >= snap) centred = false;
        } else {
            centred = false;
        }
        // Once released, the centre follows the pointer along the axes its type allows, and
        // landing on exactly zero locks it again. A line type bound to one axis leaves the other
        // offset as it was.
        if (!centred) {
            if (symm->TypeLine() && symm->LineTypeCenterX()) {
                symm->CenterOfs().x = o.x;
                centred = o.x == 0;
            } else if (symm->TypeLine() && symm->LineTypeCenterY()) {
                symm->CenterOfs().y = o.y;
                centred = o.y == 0;
            } else if (symm->TypeLine() && symm->LineTypeFree()) {
                if (control->brushSymmPoints.size() == 2) symm->LineAxis().p2 = currentImage;
            } else if (symm->TypeRotate()) {
                symm->CenterOfs() = o;
                centred = o.x == 0 && o.y == 0;
            }
        }
    }
    view->UpdateAux();
    view->MergeView();
}

// Ruler editing at a press

int32_t CDovidEventMouse::CheckMouseDownSnap(TButtonType pressButton, int32_t& flags, bool& consumed)
{
    // consumed tells the caller that the ruler took this press; flags collects update bits on top
    // of those passed in. Both early and late exits return flags, so bits set by the caller
    // survive.
    consumed = false;
    CDovidView* view = event->View();
    CDovidAlign* align = event->Align();
    CDovidSystem* system = event->System();
    CDovidControl* control = event->Control();
    CDovidTool* tool = event->Tool();
    const CKeySequence& keys = event->KeySequence();
    if (!align || !tool) return flags;
    const bool controlAlone = keys.JustKeydown(CDovidKeyState::kControl);

    CBrushInfo* brushInfo = control ? control->BrushInfo() : nullptr;
    if (brushInfo) {
        if (tool->IsBrushPen() && brushInfo->property.ScriptBaseEnabled(brushInfo->Type()) && controlAlone &&
            !FloatingActive(view)) {
            brushInfo->property.baseA = currentImage.x;
            brushInfo->property.baseB = currentImage.y;
            view->UpdateView();
        }
        view->SetCurrentBrush(brushInfo);
    }

    // Any key other than Control alone suspends the placing, and the press is then not consumed
    // here.
    const bool other = !keys.NoKeydown() && !controlAlone;
    // Call this with the ruler's lock released: it redraws, and the views take the same lock to
    // copy the points. The inner scopes in the branches below exist for that reason.
    const auto finishPlacing = [&] {
        event->Display()->ClearQueue();
        view->UpdateView();
        flags |= DOVID_UPDATE_ALIGN;
        consumed = true;
    };

    if (align->BrushCurve()) {
        if (align->setting && !other) {
            if (tool->BrushSnappable()) {
                std::lock_guard<std::mutex> guard(align->lock.Get());
                std::vector<TPoint>& curve = align->curve;
                if (!controlAlone) {
                    const TPoint p = currentImage;
                    if (pressButton == ButtonRight) {
                        if (!curve.empty()) curve.pop_back();
                    } else if (pressButton == ButtonLeft) {
                        bool close = false;
                        // Closing needs at least three points. The gap to the first point is
                        // measured in client pixels, so the catch distance feels the same at any
                        // zoom.
                        if (curve.size() > 2) {
                            TPoint a, b;
                            view->ImageToClient(curve.front().x, curve.front().y, a.x, a.y);
                            view->ImageToClient(p.x, p.y, b.x, b.y);
                            const double hit = system ? system->anchorDistance : 7.0;
                            close = Length(b - a) <= hit;
                        }
                        if (close) {
                            // The closing press adds no point of its own; the first point already
                            // ends the outline.
                            align->curveClosed = true;
                            align->setting = false;
                        } else if (curve.empty() || curve.back().x != p.x || curve.back().y != p.y) {
                            // A press exactly on the last point is ignored, such as the second
                            // press of a double click, which would otherwise leave a segment of
                            // zero length.
                            curve.push_back(p);
                        }
                    }
                }
                align->curveControlAtPress = controlAlone;
            }
            finishPlacing();
        } else if (tool->BrushSnappable() && !align->setting && !IsKeydown(CDovidKeyState::kSpace)) {
            PressCurveFrame(flags, consumed);
        }
        return flags;
    }

    if (align->BrushFour()) {
        if (align->setting && !other) {
            {
                std::lock_guard<std::mutex> guard(align->lock.Get());
                // quadState is the number of corners set, and 4 means complete. Resetting it first
                // keeps the index below within 0 to 3: a left press on a complete quad starts
                // again at corner 0, and a right press just clears the count.
                if (align->quadState > 3) align->quadState = 0;
                if (pressButton == ButtonRight) {
                    if (align->quadState != 0) --align->quadState;
                } else if (pressButton == ButtonLeft) {
                    align->quad[align->quadState] = currentImage;
                    ++align->quadState;
                }
            }
            finishPlacing();
        }
        return flags;
    }

    // The remaining rulers got their angle or centre from the hover, so the press has no point to
    // store and just reports the change.
    if (align->setting && !other) finishPlacing();
    return flags;
}

// Decides what a press on the placed curve ruler grabs and sets the flags that DragCurve reads at
// later hovers. The frame rectangles are in whole client pixels, so the press position is
// converted and truncated to match.
void CDovidEventMouse::PressCurveFrame(int32_t& flags, bool& consumed)
{
    CDovidView* view = event->View();
    CDovidAlign* align = event->Align();
    TPoint client;
    view->ImageToClient(currentImage.x, currentImage.y, client.x, client.y);
    const int x = int(client.x), y = int(client.y);

    int vertex = -1;
    double distance = 0;
    event->OnSnapCurveVertex(vertex, distance);
    if (vertex >= 0) {
        align->vertexDragging = true;
        align->dragVertex = vertex;
    }
    align->nearSubdiv = event->Brush()->NearestSnapCurveSubdiv() >= 0;

    const CDovidViewAux::TCurveFrame& frame = view->Aux()->CurveFrame();
    if (frame.bar.Inside(x, y)) {
        if (frame.close.Inside(x, y)) {
            align->SetBrush(CDovidAlign::BrushNoneValue);
            flags |= DOVID_UPDATE_CHILD | DOVID_UPDATE_ALIGN;
            event->SetPressConsumed(true);
        } else if (frame.flip.Inside(x, y)) {
            std::lock_guard<std::mutex> guard(align->lock.Get());
            align->CurveUpdown();
            flags |= DOVID_UPDATE_CHILD;
        } else if (frame.mirror.Inside(x, y)) {
            std::lock_guard<std::mutex> guard(align->lock.Get());
            align->CurveMirror();
            flags |= DOVID_UPDATE_CHILD;
        } else if (frame.rotate.Inside(x, y)) {
            std::lock_guard<std::mutex> guard(align->lock.Get());
            align->rotateDragging = true;
            align->rotateValue = 0;
            // The points are copied at the start of the rotation because DragCurve computes every
            // later position from this copy and the summed angle.
            align->curveSaved = align->curve;
        } else if (x >= frame.mirror.x + frame.mirror.width) {
            align->barDragging = true;
        }
        view->UpdateViewSnapCurve();
        consumed = true;
    }
    // The loop goes on after a hit, so where handles overlap their flags combine and the curve
    // stretches both ways.
    for (int i = 0; i < 3; ++i) {
        if (!frame.handles[i].Inside(x, y)) continue;
        {
            std::lock_guard<std::mutex> guard(align->lock.Get());
            if (i != 1) align->stretchDraggingA = true;
            if (i != 0) align->stretchDraggingB = true;
            align->curveSaved = align->curve;
        }
        view->UpdateViewSnapCurve();
        consumed = true;
    }
}

// Rubber band

int32_t CDovidEventMouse::DisplayLines(TButtonType pressButton)
{
    // Queues the rubber-band shape for the present tool. The blocks are separate tests, not
    // alternatives, and what is drawn depends on tool, layer, brush shape and button state.
    CDovidEngine* e = event->Core();
    CDovidTool* tool = event->Tool();
    CDovidControl* control = event->Control();
    CDovidEventDisplay* display = event->Display();
    if (!e || !tool) return 0;
    const bool b = !CanDisplayLine();
    const bool editable = event->Editable();
    const bool selectable = event->Selectable();
    const bool keys = event->SelectKeydown();
    const std::vector<TPoint>& polygon = event->PolygonPoints();
    const int active = event->ActiveLayerIndex();
    const CDovidLayer* layer = active >= 0 ? e->LayerAt(active) : nullptr;
    const int shape = control ? control->brushShape : 0;
    const auto caption = [&] {
        if (selectMoving)
            event->SetCaptionOffset();
        else
            event->SetCaptionRect();
    };

    if (editable) {
        if (tool->IsBrush() && layer && layer->TypeBitmap() && !b) {
            // The straight-line preview is shown before the button goes down, unlike the shapes
            // below, which need a press to start from.
            if (shape == 0 && event->KeyMode() == 8) display->DisplayBrushStraight();
            if (mouseDown) {
                if (shape == 1)
                    display->DisplayLine();
                else if (shape == 4)
                    display->DisplayRect();
                else if (shape == 5)
                    display->DisplayEllipse(false);
                else if (shape == 6)
                    display->DisplayEllipse(true);
            }
        }
        if (tool->UICurve(control) && !b && !polygon.empty()) display->DisplayCurve(shape == 8);
    }

    // Fill tools accept a drag with any button, other tools only one reported as the left button.
    const bool down = mouseDown && (tool->IsFill() || pressButton == ButtonLeft);
    // Moving a pen stroke or one of its corners uses the same path tool as the selection
    // rectangle, so the rectangle is held back during that gesture.
    const bool penGesture = tool->IsPath() && layer && layer->IsPen() && (penMoving || penCorner >= 0);
    if (!penGesture && !selectMoving && selectable && down && keys &&
        (tool->IsFillRect() || tool->IsFillFrameRect() || tool->IsSelectRect() ||
         (tool->IsPath() && !event->AnchorInfo().Operating()))) {
        // The vertex mode selects objects of a vector layer only; the layer-select mode always may.
        const bool refused = tool->IsPathVertex() && !(layer && layer->IsVector());
        if (!b && !tool->IsDiv() && !refused && !materialMoving) {
            if (tool->IsPath())
                display->DisplayRectPath();
            else
                display->DisplayRect();
            caption();
        }
    }

    if (selectable && down && !selectMoving && keys && !b) {
        if (tool->IsFillEllipse() || tool->IsFillFrameEllipse() || tool->IsSelectEllipse()) {
            display->DisplayEllipse(false);
            caption();
        } else if (tool->IsFillSuperEllipse() || tool->IsSelectSuperEllipse()) {
            display->DisplayEllipse(true);
            caption();
        }
    }

    // The points come from separate presses, so the polygon is drawn even with no button held. The
    // closed forms also join the last point to the first.
    if (tool->UIPolygon(control) && !polygon.empty() && !b) {
        const bool closed = (tool->IsBrush() && shape == 3) || tool->IsFillPolygon() || tool->IsFillFrame() ||
                            tool->IsSelectPolygon();
        display->DisplayPolygon(closed);
        if (selectMoving) event->SetCaptionOffset();
    }

    if (editable && down && keys && tool->IsDiv()) display->DisplayLine();

    if (tool->IsGrad() && editable && mouseDown && !spaceAtPress && keys && layer &&
        (layer->TypeBitmap() || layer->OpMask())) {
        display->DisplayLine();
        event->SetCaptionRuler();
    }

    if (mouseDown) {
        if (selectable && tool->IsSelectLasso() && keys && !selectMoving) display->DisplayPolygon(false);
        if (editable && tool->IsFillLasso()) display->DisplayPolygon(false);
        // The ruler is a view tool, which never edits: it measures whatever the layer.
        if (tool->IsViewRuler() && keys) {
            display->DisplayLine();
            event->SetCaptionRuler();
        }
    }
    return 0;
}

// Double click and long hold

int32_t CDovidEventMouse::OnMouseDouble(bool& handled)
{
    // Several steps below may act on the same double click, each adding its bits to flags. handled
    // becomes true as soon as one of them has acted.
    int32_t flags = 0;
    handled = false;
    CDovidView* view = event->View();
    CDovidEngine* e = event->Core();
    CDovidAlign* align = event->Align();
    CDovidControl* control = event->Control();
    CDovidTool* tool = event->Tool();
    if (!e || !tool) return 0;

    if ((tool->UIPolygon(control) || tool->UICurve(control)) && event->SelectKeydown()) {
        // This plain assignment would drop earlier bits, so it has to stay the first step.
        flags = event->FinishPolygon();
        handled = true;
    }

    if (align && align->BrushCurve() && align->setting && event->NoKeydown() &&
        !IsKeydown(CDovidKeyState::kControl)) {
        {
            std::lock_guard<std::mutex> guard(align->lock.Get());
            align->setting = false;
            align->barDragging = false;
            // A curve needs three points: fewer give the previous curve back.
            if (align->curve.size() < 3) {
                align->RevertCurve();
            } else {
                // The finished curve becomes the saved one, with a fresh edit time. The lock ends
                // with this scope, before the view redraws.
                align->curveSaved = align->curve;
                align->editTime[0] = event->Now();
                align->curveEllipse = align->curveEllipseSaved = false;
            }
        }
        view->UpdateView();
        handled = true;
        flags |= DOVID_UPDATE_ALIGN;
    }

    if (tool->IsSelectLasso() && event->SelectKeydown() && !FloatingActive(view)) {
        event->PolygonPoints().clear();
        const CDovidEventCommands& commands = CDovidEventCommands::Get();
        // The table entry may be empty if no command was registered. The lasso points are cleared
        // either way.
        if (commands.selectDeselect) commands.selectDeselect(event);
        view->UpdateView();
        handled = true;
    }

    if (tool->IsViewRot() || handRotKey || (tool->IsViewMove() && IsKeydown(CDovidKeyState::kShift))) {
        {
            // The wait cursor spans the rotation reset and the scroll bar correction that follows
            // from it, then ends before the remaining bookkeeping.
            const TWaitCursor wait;
            view->Event()->OnSetRot(0, true);
            view->CorrectScrollBar();
        }
        event->EndHandUpdate();
        rotationResetTick = event->Now();
        handled = true;
        flags |= DOVID_UPDATE_NAVI;
    }

    const int active = event->ActiveLayerIndex();
    // This step does not look at the tool: on a pen layer any double click that gets here clears
    // the stroke selection.
    if (active >= 0 && e->LayerAt(active)->IsPen()) {
        e->LayerAt(active)->Pen().ClearSelect();
        view->UpdateView();
        handled = true;
    }
    return flags;
}

int32_t CDovidEventMouse::OnMouseDouble()
{
    bool handled = false;
    return OnMouseDouble(handled);
}

// Lets a press held still long enough do the work of a double click. With a press at tick 1000,
// checks before 1500 return 0. longHold is set once it has fired, so the same hold does not fire
// again; a check that finds nothing to finish leaves it unset and the next one tries anew.
int32_t CDovidEventMouse::OnMouseLongHoldCheck()
{
    if (longHold || (!pressed && !stylusDown) || event->Now() < lastPressTick + kLongHoldMs) return 0;
    const CDovidTool* tool = event->Tool();
    const CDovidAlign* align = event->Align();
    // A lasso gathers its points while the button is held, and dragging the curve bar is a long
    // press by nature, so neither may be ended by the timer.
    if (!tool || tool->IsSelectLasso() || (align && align->barDragging)) return 0;
    const bool points = !event->PolygonPoints().empty();
    const bool fillOrSelect = (tool->IsFill() || tool->IsSelect()) && points;
    bool fire = fillOrSelect;
    // For brushes the earlier result is replaced: a running stroke blocks the hold, while open
    // polygon points or a ruler being placed allow it.
    if (tool->IsBrush())
        fire = !event->Brush()->Active() && (points || fillOrSelect || (align && align->setting));
    if (!fire) return 0;
    const int32_t flags = OnMouseDouble();
    longHold = true;
    return flags | DOVID_UPDATE_CHILD;
}

// Overlay buttons

int32_t CDovidEventMouse::OnOverlayButton(double x, double y)
{
    // Takes client coordinates, cut to whole pixels. The result is 1 when a button's callback ran,
    // and 0 when no button was hit or it has no callback.
    CDovidViewOverlayButton* b = event->View()->Aux()->OverlayButtons().Inside(int(x), int(y));
    if (!b || !b->HasCallback()) return 0;
    b->DoCallback();
    return 1;
}

} // namespace vesk
