// Ruler snapping of freehand brush strokes. Radial and custom-function rulers bend every sample from the
// first one on; the direction-dependent rulers (parallel, horizontal-or-vertical, 3D, grid, guide) wait
// until the stroke has shown its direction, then fix their line, snap the stroke drawn so far and draw it
// again. Every rule works in canvas pixels: points arrive in target pixels and go back to them.
#include "engine/input/event_brush.h"

#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"

#include <cmath>
#include <numbers>

namespace vesk {

namespace {

constexpr double kPi = std::numbers::pi;

// Moves p onto the line through the press position s at angle t, keeping its distance from s and its
// side of s.
void ParallelRule(double t, const CVector2<double>& s, double x, double y, double* outX, double* outY)
{
    // At the press position itself the distance is 0: the division is skipped and the result is
    // the press position again.
    const double d = std::hypot(x - s.x, y - s.y);
    double ux = s.x - x, uy = s.y - y;
    if (d != 0) {
        ux /= d;
        uy /= d;
    }
    // The unit vector points from the sample back to the press position, so a positive product
    // means the sample lies against direction t and the angle turns by half a circle. With s at
    // (0, 0), t = 0 and sample (-3, 4), d is 5, the product 0.6, and the result is (-5, 0).
    const double a = std::cos(t) * ux + std::sin(t) * uy > 0 ? t + kPi : t;
    *outX = s.x + d * std::cos(a);
    *outY = s.y + d * std::sin(a);
}

} // namespace

// Bends one sample with the active ruler. The point comes in and leaves in target pixels, and the
// rules in between compare it with the press position, which is in canvas pixels.
void CDovidEventBrush::Snap(CStrokePoint& point)
{
    CDovidAlign* align = event->Align();
    CDovidEngine* e = event->Core();
    if (!align || !e) return;
    const CDovidSystem* system = event->System();
    const CDovidLayer* layer = e->ActiveLayer();
    RevertOffset(system, layer, point);
    const double x = point.x, y = point.y;
    switch (align->Brush()) {
    case CDovidAlign::BrushFourValue:
    case CDovidAlign::BrushRadialValue: {
        // The sample keeps its distance from the centre but moves onto the ray from the centre
        // through the press position. With the centre at (0, 0) and a press at (10, 0), sample (3,
        // 4) becomes (5, 0). BrushFour uses its own centre.
        const CVector2<int32_t> c = align->BrushFour() ? align->center2 : align->center;
        const CVector2<double> s = event->Mouse()->PressImage();
        const double a = Atan3(s.y - c.y, s.x - c.x);
        const double r = std::hypot(x - c.x, y - c.y);
        point.x = c.x + r * std::cos(a);
        point.y = c.y + r * std::sin(a);
        break;
    }
    case CDovidAlign::BrushCustomXYValue:
        // The custom function changes the canvas point in place; without one the sample passes
        // unchanged.
        if (align->customXY) align->customXY(point.x, point.y);
        break;
    case CDovidAlign::BrushParaValue:
        // Until the direction is decided, this ruler and those below leave the sample where it is,
        // because their line is not fixed yet. SnapRedraw later moves the samples stored in the
        // meantime.
        if (snapDecided) SnapPara(x, y, &point.x, &point.y);
        break;
    case CDovidAlign::BrushXYValue:
        if (snapDecided) SnapXY(x, y, &point.x, &point.y);
        break;
    case CDovidAlign::Brush3DValue:
        if (snapDecided) Snap3D(x, y, &point.x, &point.y);
        break;
    case CDovidAlign::BrushGridValue:
        if (snapDecided) SnapGrid(x, y, &point.x, &point.y);
        break;
    case CDovidAlign::BrushGuideValue:
        if (snapDecided) SnapGuide(x, y, &point.x, &point.y);
        break;
    default:
        break;
    }
    // Has to run for the unsnapped cases too, since the offset was added to the point at the top
    // in each case.
    ApplyOffset(system, layer, point);
}

// Axis 0 locks the stroke to the height of the press and axis 1 to its column. A press at (50, 80)
// with axis 0 turns sample (90, 83) into (90, 80).
void CDovidEventBrush::SnapXY(double x, double y, double* outX, double* outY)
{
    const CDovidAlign* align = event->Align();
    const CVector2<double> s = event->Mouse()->PressImage();
    *outX = x;
    *outY = y;
    if (!align) return;
    if (align->snapAxis == 0)
        *outY = s.y;
    else
        *outX = s.x;
}

// Unlike a point-by-point grid snap, this snaps the press position and uses one coordinate of the
// result. The line therefore stays the same through the stroke while the sample moves freely along
// it.
void CDovidEventBrush::SnapGrid(double x, double y, double* outX, double* outY)
{
    const CDovidAlign* align = event->Align();
    const CDovidEngine* e = event->Core();
    const CDovidSystem* system = event->System();
    *outX = x;
    *outY = y;
    if (!align || !e || !system) return;
    const CVector2<double> s = event->Mouse()->PressImage();
    // Starting from the press position gives both outputs a defined value before the ruler's
    // SnapGrid writes to them.
    double gx = s.x, gy = s.y;
    align->SnapGrid(&system->grid, event->View()->Info()->Zoom(), e->Width(), e->Height(), e->Dpi(), s.x, s.y,
                    &gx, &gy);
    const CDovidTool* tool = event->Tool();
    if (tool && tool->IsBrushDot()) {
        // Dots land on pixel centres, and never on a centre beyond the canvas.
        gx = std::floor(gx + 0.5) + 0.5;
        // Rounds to the nearest whole pixel and then adds a half: 12.3 becomes 12.5 and 12.6
        // becomes 13.5. On a canvas 100 wide, 99.7 would give 100.5, which the next step brings
        // back to 99.5.
        gy = std::floor(gy + 0.5) + 0.5;
        if (gx >= e->Width()) gx = e->Width() - 0.5;
        if (gy >= e->Height()) gy = e->Height() - 0.5;
    }
    if (align->snapAxis == 1)
        *outX = gx;
    else
        *outY = gy;
}

// Works like SnapXY, but the fixed coordinate is guidePos, which SnapRedraw sets together with
// snapAxis. The two belong together: guidePos is a y for axis 0 and an x for axis 1.
void CDovidEventBrush::SnapGuide(double x, double y, double* outX, double* outY)
{
    const CDovidAlign* align = event->Align();
    *outX = x;
    *outY = y;
    if (!align) return;
    if (align->snapAxis == 0)
        *outY = align->guidePos;
    else
        *outX = align->guidePos;
}

void CDovidEventBrush::SnapPara(double x, double y, double* outX, double* outY)
{
    const CDovidAlign* align = event->Align();
    *outX = x;
    *outY = y;
    if (!align) return;
    double t = align->angle;
    // A stroke found to run across the ruler follows the perpendicular, if that is allowed. The
    // angle is brought back above zero: 30 degrees becomes -60 and then 300.
    if (align->paraPerpAllowed && align->paraPerp) {
        t -= kPi / 2;
        if (t < 0) t += 2 * kPi;
    }
    ParallelRule(t, event->Mouse()->PressImage(), x, y, outX, outY);
}

namespace {

// The slots of the ruler's 3D choice.
enum T3DChoice { k3DLayer = 0, k3DObject = 1, k3DMode = 2, k3DVanish = 3, k3DDirection = 4 };

// The 3D object the ruler's choice names, or null.
const CDovidVector* Chosen3D(const CDovidEngine* e, const CDovidAlign* align)
{
    // The choice is stored as indexes, so the layer, its kind and the object type are checked
    // again at each lookup in case the indexes no longer lead to a 3D object.
    const CDovidLayer* layer = e ? e->LayerAt(align->view3D[k3DLayer]) : nullptr;
    if (!layer || !layer->IsVector()) return nullptr;
    const CDovidVector* v = layer->Vector().List().Get(align->view3D[k3DObject]);
    return v && v->prop.type == Vector3D ? v : nullptr;
}

// The 3D object whose box holds the view's centre, else the one whose box centre lies nearest to it;
// then the vanishing point or parallel direction of its scene that the stroke follows best.
void Choose3D(CDovidEngine* e, CDovidView* view, CDovidAlign* align, const CVector2<double>& last,
              double dirX, double dirY)
{
    if (!e || !view) return;
    double cx = 0, cy = 0;
    // The middle of the window is turned into image pixels, the space the object boxes are
    // compared in.
    view->ClientToImage(view->ClientWidth() / 2, view->ClientHeight() / 2, cx, cy);
    double best = 999999.99;
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* layer = e->LayerAt(i);
        // Hidden layers and, below, hidden objects are passed over, so a stroke does not follow a
        // scene the user cannot see.
        if (!layer || !layer->IsVector() || !layer->Visible()) continue;
        const CDovidVectorList& list = layer->Vector().List();
        for (int k = 0; k < list.Count(); ++k) {
            const CDovidVector* v = list.Get(k);
            if (!v || v->prop.type != Vector3D || !v->prop.visible) continue;
            const NRECT& r = v->rect;
            const bool inside = cx >= r.x && cy >= r.y && cx < r.x + r.width && cy < r.y + r.height;
            const double d = inside ? 0 : std::hypot(r.x + r.width / 2 - cx, r.y + r.height / 2 - cy);
            // A box holding the centre counts as distance 0, and no outside box can beat that. If
            // several hold it, the last one in layer and list order wins, because inside replaces
            // the earlier choice without comparing distances.
            if (inside || d < best) {
                best = d;
                align->view3D[k3DLayer] = i;
                align->view3D[k3DObject] = k;
            }
        }
    }
    // Looks the choice up through the same checks as Snap3D. Without an object to follow, the
    // scoring below is skipped.
    const CDovidVector* v = Chosen3D(e, align);
    if (!v) return;
    double score = 0;
    for (size_t k = 0; k < v->scene.vanishPoints.size(); ++k) {
        // Vanishing points are stored relative to the object's box, so the box origin is added to
        // get canvas pixels. Snap3D has to add it in the same way.
        const CVector2<double> p = v->scene.vanishPoints[k] + CVector2<double>(v->rect.x, v->rect.y);
        double ux = last.x - p.x, uy = last.y - p.y;
        const double len = std::hypot(ux, uy);
        if (len != 0) {
            ux /= len;
            uy /= len;
        }
        // The score is the absolute cosine between the stroke's direction and the line from the
        // vanishing point to the pen: 1 is parallel and 0 is square to it. The absolute value lets
        // a stroke run toward the point or away from it.
        const double s = std::abs(ux * dirX + uy * dirY);
        if (s > score) {
            score = s;
            align->view3D[k3DMode] = 0;
            align->view3D[k3DVanish] = int(k);
        }
    }
    for (size_t k = 0; k < v->scene.parallelAngles.size(); ++k) {
        const double t = v->scene.parallelAngles[k];
        const double s = std::abs(std::cos(t) * dirX + std::sin(t) * dirY);
        // A parallel direction must score strictly higher than the best vanishing point, so a tie
        // keeps the vanishing point.
        if (s > score) {
            score = s;
            align->view3D[k3DMode] = 0;
            // Snap3D tries the vanishing point first, so it has to be set to -1 for the direction
            // to take effect. The reverse needs no clearing, for the same reason.
            align->view3D[k3DVanish] = -1;
            align->view3D[k3DDirection] = int(k);
        }
    }
}

} // namespace

// Applies the choice Choose3D stored. If the mode is -1, the object cannot be found or both
// indexes are out of range, the sample is returned as it came.
void CDovidEventBrush::Snap3D(double x, double y, double* outX, double* outY)
{
    *outX = x;
    *outY = y;
    const CDovidAlign* align = event->Align();
    if (!align || align->view3D[k3DMode] == -1) return;
    const CDovidVector* v = Chosen3D(event->Core(), align);
    if (!v) return;
    const CVector2<double> s = event->Mouse()->PressImage();
    const int vanish = align->view3D[k3DVanish], direction = align->view3D[k3DDirection];
    if (vanish >= 0 && size_t(vanish) < v->scene.vanishPoints.size()) {
        // Onto the line from the vanishing point through the press position.
        const CVector2<double> p =
            v->scene.vanishPoints[size_t(vanish)] + CVector2<double>(v->rect.x, v->rect.y);
        // Same idea as the radial ruler: the distance from the vanishing point is kept and the
        // angle comes from the press position, so the stroke stays on the press side of the
        // vanishing point.
        const double a = Atan3(s.y - p.y, s.x - p.x);
        const double d = std::hypot(x - p.x, y - p.y);
        *outX = p.x + d * std::cos(a);
        *outY = p.y + d * std::sin(a);
    } else if (direction >= 0 && size_t(direction) < v->scene.parallelAngles.size()) {
        ParallelRule(v->scene.parallelAngles[size_t(direction)], s, x, y, outX, outY);
    }
}

namespace {

// Snaps every point of the stroke in canvas pixels with one of the driver's position rules.
template <class TRule> void SnapStroke(CDovidEventBrush& driver, CBrushStroke* stroke, TRule rule)
{
    if (!stroke) return;
    CDovidEngine* e = driver.event->Core();
    const CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
    const CDovidSystem* system = driver.event->System();
    // The stored samples are rewritten in place, so a following UpdateAll paints the snapped
    // positions. The offset goes on and comes off around the rule because the rules expect canvas
    // pixels.
    for (CStrokePoint& p : stroke->stroke.points) {
        driver.RevertOffset(system, layer, p);
        const double x = p.x, y = p.y;
        rule(x, y, &p.x, &p.y);
        driver.ApplyOffset(system, layer, p);
    }
}

} // namespace

void CDovidEventBrush::SnapXY(CBrushStroke* stroke)
{
    // The lambda's four arguments select the position overload of the same name, not this one.
    SnapStroke(*this, stroke, [this](double x, double y, double* ox, double* oy) { SnapXY(x, y, ox, oy); });
}

void CDovidEventBrush::SnapGrid(CBrushStroke* stroke)
{
    SnapStroke(*this, stroke, [this](double x, double y, double* ox, double* oy) { SnapGrid(x, y, ox, oy); });
}

void CDovidEventBrush::SnapGuide(CBrushStroke* stroke)
{
    SnapStroke(*this, stroke,
               [this](double x, double y, double* ox, double* oy) { SnapGuide(x, y, ox, oy); });
}

void CDovidEventBrush::SnapPara(CBrushStroke* stroke)
{
    SnapStroke(*this, stroke, [this](double x, double y, double* ox, double* oy) { SnapPara(x, y, ox, oy); });
}

void CDovidEventBrush::Snap3D(CBrushStroke* stroke)
{
    SnapStroke(*this, stroke, [this](double x, double y, double* ox, double* oy) { Snap3D(x, y, ox, oy); });
}

// Turns the angle by half a circle when the movement runs along it, leaving it pointing against
// the movement. Movement (1, 0) with angle 0 gives 180 degrees, while (-1, 0) leaves it at 0. A
// zero movement changes nothing.
void CDovidEventBrush::ParaSnapAdjust(double dx, double dy, double& angle)
{
    const double len = std::hypot(dx, dy);
    if (len != 0) {
        dx /= len;
        dy /= len;
    }
    if (dx * std::cos(angle) + dy * std::sin(angle) > 0) angle += kPi;
}

// Called from DrawPoints once the stroke has moved far enough. It fixes the ruler's line from the
// stroke's direction, snaps the stored samples, restores the pixels under the old dabs from the
// edit copy and paints the stroke anew.
void CDovidEventBrush::SnapRedraw()
{
    CDovidEngine* e = event->Core();
    CDovidControl* control = event->Control();
    CDovidAlign* align = event->Align();
    if (!e || !control || !align) return;
    CBrushStroke& stroke = control->Brush();
    CBrushInfo* brush = stroke.Info();
    CDovidLayer* layer = e->ActiveLayer();
    if (stroke.stroke.Num() == 0 || !brush || !layer) return;
    CDovidBrush& engine = *control->BrushEngine();
    const CDovidSystem* system = event->System();
    CDovidView* view = event->View();

    // Taken before anything is redrawn: this is the area the unsnapped samples painted, and it has
    // to be restored even where the snapped stroke no longer passes. It is in target pixels.
    NRECT old = engine.StrokeRect();
    old.Extend(8, 8);

    CStrokePoint first = stroke.stroke.Data(0);
    CStrokePoint last = stroke.stroke.LastPoint();
    RevertOffset(system, layer, first);
    RevertOffset(system, layer, last);
    const double dx = last.x - first.x, dy = last.y - first.y;
    const double len = std::hypot(dx, dy);
    // If the first and last samples coincide, the direction stays at what it was, which is zero
    // from the start of the stroke.
    if (len != 0) {
        strokeDirX = dx / len;
        strokeDirY = dy / len;
    }

    switch (align->Brush()) {
    case CDovidAlign::Brush3DValue:
        // The choice is reset, then made, then applied. Snap3D reads the stored choice, so it
        // cannot come earlier.
        align->Init3D();
        Choose3D(e, view, align, CVector2<double>(last.x, last.y), strokeDirX, strokeDirY);
        Snap3D(&stroke);
        break;
    case CDovidAlign::BrushXYValue:
    case CDovidAlign::BrushGridValue:
    case CDovidAlign::BrushGuideValue:
        // The larger component decides: direction (0.8, 0.6) gives axis 0, a horizontal line. An
        // exact diagonal falls to axis 1.
        align->snapAxis = std::abs(strokeDirX) > std::abs(strokeDirY) ? 0 : 1;
        if (align->BrushXY()) {
            SnapXY(&stroke);
        } else if (align->BrushGrid()) {
            SnapGrid(&stroke);
        } else {
            // Without guide snapping, or without guides, the line runs through the last sample.
            // The guides below may replace both the position and the axis.
            align->guidePos = align->snapAxis == 0 ? last.y : last.x;
            if (system && system->guideSnap == 1) {
                double best = 999999;
                for (const CDovidGuideData& g : e->guides) {
                    // Guides with dir 1 are compared by y and those with dir 0 by x, and the
                    // nearest wins regardless of the stroke's direction. With the last sample at
                    // (200, 100), a dir 1 guide at 108 is 8 away and a dir 0 guide at 195 is 5
                    // away, so the stroke locks to x = 195.
                    if (g.dir == 1 && std::abs(g.pos - last.y) < best) {
                        best = std::abs(g.pos - last.y);
                        align->snapAxis = 0;
                        align->guidePos = g.pos;
                    } else if (g.dir == 0 && std::abs(g.pos - last.x) < best) {
                        best = std::abs(g.pos - last.x);
                        align->snapAxis = 1;
                        align->guidePos = g.pos;
                    }
                }
            }
            SnapGuide(&stroke);
        }
        break;
    case CDovidAlign::BrushParaValue:
        // Further than 60 degrees from the ruler's direction, the stroke runs across it.
        align->paraPerp =
            std::abs(std::cos(align->angle) * strokeDirX + std::sin(align->angle) * strokeDirY) < 0.5;
        SnapPara(&stroke);
        break;
    default:
        break;
    }

    // Draw the snapped stroke again in place of what the undecided samples painted.
    e->ClearBrushDensity(brush->TypeEraseThrough());
    // The density left by the unsnapped samples has to go before UpdateAll, so that the new stroke
    // does not build on top of it.
    engine.ClearDirtyDensity();
    const bool fading = brush->Fading();
    CDovidBrushDensity* density = e->Density();
    const CDovidSelect* selection = e->CurrentSelect();
    const CImageTile8* selMask = selection ? selection->GetMask() : nullptr;
    bool toLayer, toSelect, toMask;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    NRECT rect;
    if (toSelect) {
        CDovidSelect* select = e->CurrentSelect();
        if (!select) return;
        CDirtyRect dirty(e->Width(), e->Height(), 128);
        // The copy still holds the pixels from before the stroke, so copying the old rectangle
        // back removes the unsnapped dabs. This must precede UpdateAll, or it would wipe out parts
        // of the new stroke.
        if (!old.IsNull()) select->img.CopyRect(e->copySelect, &old);
        // A fading brush gets its pixels restored but is not painted again; rect then stays empty
        // until the old area is added.
        if (!fading) {
            engine.SetLayerOfs(0, 0);
            engine.SetProtectAlpha(false);
            engine.Set8(e, &select->img, &e->copySelect, nullptr, density);
            engine.UpdateAll(&stroke, &updateInfo, &rect, &dirty);
        }
        // The refresh must cover both the new stroke and the restored area, or old dabs outside
        // the new path would stay on screen.
        rect.Add(&old);
        if (!rect.IsNull()) {
            select->OnUpdate(&rect);
            view->AddDirty(&rect);
            view->UpdateViewPart(&rect, CUpdateViewState::Default());
        }
    } else if (toMask) {
        CDovidLayerMask* mask = layer->Mask();
        CDirtyRect dirty(mask->Width(), mask->Height(), 128);
        if (!old.IsNull()) mask->img.CopyRect(e->copyMask, &old);
        if (!fading) {
            engine.SetLayerOfs(mask->OfsX(), mask->OfsY());
            engine.SetProtectAlpha(false);
            engine.Set16(e, &mask->img, &e->copyMask, selMask, density);
            engine.UpdateAll(&stroke, &updateInfo, &rect, &dirty);
        }
        rect.Add(&old);
        if (!rect.IsNull()) {
            mask->OnUpdate(&rect);
            // Shifts by the difference of the two offsets. With the mask at (30, 20) and the layer
            // at (10, 10), mask pixel (5, 5) is layer pixel (25, 15).
            const NRECT inLayer(&rect, mask->OfsX() - layer->OfsX(), mask->OfsY() - layer->OfsY());
            layer->OnUpdateBrush(&inLayer);
            const NRECT canvas(&rect, mask->OfsX(), mask->OfsY());
            view->AddDirty(&canvas);
            view->UpdateViewPart(&canvas, CUpdateViewState::Default());
        }
    } else {
        CDirtyRect dirty(layer->Width(), layer->Height(), 128);
        engine.SetLayerOfs(layer->OfsX(), layer->OfsY());
        engine.SetProtectAlpha(layer->ProtectAlpha());
        // One restore and repaint for each depth; set is the engine's matching setter as a member
        // pointer. The image, copy and setter given to a call must agree in depth.
        auto redo = [&](auto& image, auto& copy, auto set) {
            if (!old.IsNull()) image.CopyRect(copy, &old);
            if (fading) return;
            (engine.*set)(e, &image, &copy, selMask, density);
            engine.UpdateAll(&stroke, &updateInfo, &rect, &dirty);
        };
        // The same layer tests as in DrawPoints, so the buffers restored here are the ones the
        // samples were painted into.
        if (layer->Is1Bpp()) redo(layer->Img1(), e->copy1, &CDovidBrush::Set1);
        if (layer->Is8Bpp()) redo(layer->Img8(), e->copy8, &CDovidBrush::Set8);
        if (layer->Is16Bpp()) redo(layer->Img16(), e->copy16, &CDovidBrush::Set16);
        if (layer->Is32Bpp() || layer->IsPen32() || layer->IsFolder())
            redo(layer->Img32(), e->copy32, &CDovidBrush::Set32);
        if (layer->Is64Bpp()) redo(layer->Img64(), e->copy64, &CDovidBrush::Set64);
        rect.Add(&old);
        if (!rect.IsNull()) {
            layer->OnUpdate(&rect);
            const NRECT canvas(&rect, layer->OfsX(), layer->OfsY());
            view->AddDirty(&canvas);
            view->UpdateViewPart(&canvas, CUpdateViewState::Default());
        }
    }
    // The whole stroke is drawn (or, for a fading brush, given up): later updates continue after it.
    drawnCount = stroke.stroke.Num();
}

// Returns the index of the curve point nearest to the pointer, or -1 if the curve ruler is off,
// being set up, without points or too far away. A caller must test for -1 before using it as an
// index.
int CDovidEventBrush::NearestSnapCurveSubdiv() const
{
    const CDovidAlign* align = event->Align();
    if (!align || align->setting || !align->BrushCurve() || align->curveSubdiv.empty()) return -1;
    double cx = 0, cy = 0;
    // The pointer is converted to client pixels first, so the distance limit below is measured on
    // screen and does not shrink or grow with the zoom.
    event->View()->ImageToClient(align->pointer.x, align->pointer.y, cx, cy);
    double distance = 0;
    const int i = CPoints::NearestIndex(align->curveSubdiv, cx, cy, &distance);
    return i >= 0 && distance < CDovid::MagDouble(100) ? i : -1;
}

} // namespace vesk
