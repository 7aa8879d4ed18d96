/*
 * Builds the outline of a gesture in progress and publishes it to the canvas's overlay list. Each
 * drawing runs the same cycle: Begin empties scratch, a CViewDrawTarget directs the CViewDraw
 * calls of this thread into it, and End swaps the result in. Refusals leave through End as well,
 * so a drawing that finds nothing to show erases the previous outline instead of leaving it on
 * screen. Positions start as canvas coordinates, are repeated for each symmetric copy and reach
 * CViewDraw in client pixels.
 */
#include "engine/input/event_display.h"

#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view.h"
#include "engine/view/view_snap.h"
#include "vesk/core/key_state.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"

#include <cmath>
#include <mutex>

namespace vesk {

namespace {

using TPoint = CVector2<double>;

// Cuts toward zero, whereas Floor goes down: -0.5 becomes 0 here and -1 there. The two differ only
// left of or above the canvas origin.
TPoint Trunc(const TPoint& p)
{
    return TPoint(std::trunc(p.x), std::trunc(p.y));
}

TPoint Floor(const TPoint& p)
{
    return TPoint(std::floor(p.x), std::floor(p.y));
}

TPoint ToClient(const CDovidView* view, const TPoint& p)
{
    TPoint c;
    view->ImageToClient(p.x, p.y, c.x, c.y);
    return c;
}

// The option-bar settings of the tool's family (fill, selection or brush shape) that shape a dragged
// rectangle or ellipse.
struct TShapeOptions
{
    bool aspect = false;
    bool center = false;
};

// brushShape: the brush's shape mode is the one this outline draws (4 the rectangle; 5, 6 the ellipses).
TShapeOptions ShapeOptions(const CDovidTool& tool, const CDovidControl& control, bool brushShape)
{
    // Shift forces the aspect only for a brush or dot tool whose shape mode matches the outline.
    // Fill and selection tools take it from their own option alone.
    TShapeOptions o;
    const bool toolAspect =
        tool.IsFill() ? control.fillAspect : (tool.IsSelect() ? control.selectAspect : false);
    if ((tool.TypeBrush() || tool.IsBrushDot()) && brushShape)
        o.aspect = IsKeydown(CDovidEvent::kKeyShift) || control.brushShapeAspect || toolAspect;
    else
        o.aspect = toolAspect;
    // The first matching family decides, fill before selection before brush; a tool of none of
    // them keeps center false.
    if (tool.IsFill())
        o.center = control.fillCenter;
    else if (tool.IsSelect())
        o.center = control.selectCenter;
    else if (tool.IsBrush())
        o.center = control.brushShapeCenter;
    return o;
}

// Applies the fixed aspect and the from-centre option to the client origin and the signed size w, h.
void ShapeBox(const TShapeOptions& o, TPoint& origin, double& w, double& h)
{
    // The aspect has to be fixed before the centre step, because the origin is moved by the same w
    // and h that are then doubled. With press (100, 100), w 30 and h -20, the centre option gives
    // origin (70, 120) and size 60 by -40, whose middle is still (100, 100).
    if (o.aspect) CDovid::FixAspect(w, h);
    if (o.center) {
        origin.x -= w;
        origin.y -= h;
        w *= 2;
        h *= 2;
    }
}

} // namespace

// End publishes all that scratch holds, so it has to be emptied before the first line of a new
// drawing is queued.
void CDovidEventDisplay::Begin()
{
    event->View()->DisplayView();
    scratch.Clear();
}

void CDovidEventDisplay::End()
{
    // The outline is built apart and replaces the previous one in one locked step, so that the painter
    // never meets a half-built outline nor none between two.
    last = scratch.Take();
    list.Replace(last);
}

void CDovidEventDisplay::ClearQueue()
{
    scratch.Clear();
    list.Clear();
    last.Clear();
}

CDovidBrushSymmetry CDovidEventDisplay::ToolSymmetry() const
{
    const CDovidTool* tool = event->Tool();
    // Without a tool the default symmetry is returned, so callers can loop over its copies without
    // a null test.
    if (!tool) return CDovidBrushSymmetry();
    const CDovidEngine* e = event->Core();
    const int i = event->ActiveLayerIndex();
    // The index is tested before LayerAt, so a negative one, meaning no active layer, counts as
    // not being a pen layer.
    const bool pen = e && i >= 0 && e->LayerAt(i)->IsPen();
    return tool->GetSymmetry(pen);
}

// The symmetry works in canvas coordinates with the canvas size, so it has to be applied before
// the view transform. Copy 0, or a missing engine, gets the view transform alone.
CVector2<double> CDovidEventDisplay::MapToClient(const CVector2<double>& p, const CDovidBrushSymmetry& symm,
                                                 int i, const CVector2<double>& ref) const
{
    TPoint q = p;
    const CDovidEngine* e = event->Core();
    if (i != 0 && e) symm.Apply(q.x, q.y, i, e->Width(), e->Height(), ref);
    return ToClient(event->View(), q);
}

// Used for shapes built directly in client pixels, such as rectangles that follow the screen axes.
// Each point goes back to the canvas, is mapped there and returns to client pixels, so the number
// and order of the points are kept. Without an engine there is no canvas size to map with, and the
// outline comes back unchanged.
CDovidEventDisplay::TPoints CDovidEventDisplay::MapClient(const TPoints& client,
                                                          const CDovidBrushSymmetry& symm, int i,
                                                          const CVector2<double>& ref) const
{
    // Copy 0 is the shape itself: it skips the round trip through canvas coordinates.
    const CDovidEngine* e = event->Core();
    if (i == 0 || !e) return client;
    const CDovidView* view = event->View();
    TPoints out;
    out.reserve(client.size());
    for (const TPoint& c : client) {
        TPoint p;
        view->ClientToImage(c.x, c.y, p.x, p.y);
        symm.Apply(p.x, p.y, i, e->Width(), e->Height(), ref);
        out.push_back(ToClient(view, p));
    }
    return out;
}

void CDovidEventDisplay::DisplayBrushStraight()
{
    Begin();
    const CDovidAlign* align = event->Align();
    const CDovidEngine* e = event->Core();
    // While the ruler's setting flag is on, an empty drawing is published, which removes the line.
    if (!e || (align && align->setting)) return End();
    CViewDrawTarget bind(&scratch);
    const CDovidEventMouse* mouse = event->Mouse();
    const TPoint a = mouse->LastBrush(), b = mouse->CurrentImage();
    // The shared brush symmetry is copied under its lock, so the loop below works on one steady
    // state and the lock is not held while drawing.
    CDovidBrushSymmetry symm;
    {
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        symm = CDovidControl::g_symmBrush;
    }
    for (int i = 0; i < symm.StrokeNum(); ++i) {
        const TPoint ca = MapToClient(a, symm, i, a), cb = MapToClient(b, symm, i, b);
        CViewDraw::Line(int(ca.x), int(ca.y), int(cb.x), int(cb.y));
    }
    End();
}

void CDovidEventDisplay::DisplayRect()
{
    Begin();
    const CDovidTool* tool = event->Tool();
    const CDovidControl* control = event->Control();
    if (!tool || !control || !event->RectEllipseEnabled()) return End();
    const CDovidEventMouse* mouse = event->Mouse();
    const CDovidView* view = event->View();
    TPoint a, b;
    // The path tool follows the raw pointer, the other tools the snapped positions cut to whole
    // canvas pixels.
    if (tool->IsPath()) {
        a = mouse->PressImage();
        b = mouse->CurrentImage();
    } else {
        a = Trunc(mouse->PressSnapImage());
        b = Trunc(mouse->currentSnapImage);
    }
    TPoint o = ToClient(view, a);
    const TPoint c = ToClient(view, b);
    if (mouse->SelectMoving()) return End();
    // The sizes keep their sign, so o plus half of them is the middle whichever way the drag went:
    // from 200 to 140 gives w -60 and the middle 170. Only the shape calls below take absolute
    // sizes.
    double w = c.x - o.x, h = c.y - o.y;
    ShapeBox(ShapeOptions(*tool, *control, control->brushShape == 4), o, w, h);

    // The rounding comes from the family of the current tool, each with its own switch and amount.
    // Without a match the plain rectangle is drawn and the initial roundness is not used.
    bool round = false;
    double roundness = 1;
    if (tool->IsFillRect() && control->fillRound) {
        round = true;
        roundness = control->fillRoundness;
    } else if (tool->IsSelectRect() && control->selectRound) {
        round = true;
        roundness = control->selectRoundness;
    } else if (tool->IsBrush() && control->brushShape == 4 && control->brushShapeRound) {
        round = true;
        roundness = control->brushShapeRoundness;
    }
    CShape shape;
    const double cx = o.x + w / 2, cy = o.y + h / 2;
    if (round)
        shape.RoundRect(cx, cy, std::fabs(w), std::fabs(h), 0, roundness);
    else
        shape.Rect(cx, cy, std::fabs(w), std::fabs(h), 0);
    shape.CloseVertex();

    CViewDrawTarget bind(&scratch);
    const CDovidBrushSymmetry symm = ToolSymmetry();
    // The symmetric copies are mapped about the unsnapped press position, even where the outline
    // itself starts from the snapped one.
    const TPoint ref = mouse->PressImage();
    for (int i = 0; i < symm.StrokeNum(); ++i)
        CViewDraw::Polygon(MapClient(shape.vertex, symm, i, ref));
    End();
}

void CDovidEventDisplay::DisplayRectPath()
{
    Begin();
    const CDovidEventMouse* mouse = event->Mouse();
    const CDovidView* view = event->View();
    const TPoint p = mouse->PressImage(), q = mouse->CurrentImage();
    // The corners are laid out on the canvas and converted one at a time, so in a turned view the
    // sides stay parallel to the canvas edges, not to the screen.
    const TPoint corners[4] = {ToClient(view, TPoint(p.x, p.y)), ToClient(view, TPoint(q.x, p.y)),
                               ToClient(view, TPoint(q.x, q.y)), ToClient(view, TPoint(p.x, q.y))};
    CViewDrawTarget bind(&scratch);
    for (int i = 0; i < 4; ++i) {
        const TPoint& s = corners[i];
        // The remainder leads from corner 3 back to corner 0, which draws the closing side.
        const TPoint& t = corners[(i + 1) % 4];
        CViewDraw::Line(int(s.x), int(s.y), int(t.x), int(t.y));
    }
    End();
}

void CDovidEventDisplay::DisplayEllipse(bool superEllipse)
{
    Begin();
    const CDovidTool* tool = event->Tool();
    const CDovidControl* control = event->Control();
    const CDovidEventMouse* mouse = event->Mouse();
    if (!tool || !control || !event->RectEllipseEnabled() || mouse->SelectMoving()) return End();
    const CDovidView* view = event->View();
    TPoint o = ToClient(view, Floor(mouse->PressSnapImage()));
    const TPoint c = ToClient(view, Floor(mouse->currentSnapImage));
    double w = c.x - o.x, h = c.y - o.y;
    const bool brushEllipse = control->brushShape == 5 || control->brushShape == 6;
    ShapeBox(ShapeOptions(*tool, *control, brushEllipse), o, w, h);
    const double cx = o.x + w / 2, cy = o.y + h / 2;
    w = std::fabs(w);
    h = std::fabs(h);

    CShape shape;
    if (superEllipse) {
        // The fill roundness is the starting value; a selection tool, or a brush in one of the
        // ellipse modes, replaces it with its own.
        double n = control->FillSuperEllipseRound();
        if (tool->IsSelect()) n = control->SelectSuperEllipseRound();
        if (tool->IsBrush() && brushEllipse) n = control->BrushSuperEllipseRound();
        shape.SuperEllipse(cx, cy, w, h, n, 0);
    } else {
        shape.Ellipse(cx, cy, w, h, 0);
    }
    shape.CloseVertex();

    CViewDrawTarget bind(&scratch);
    const CDovidBrushSymmetry symm = ToolSymmetry();
    const TPoint ref = mouse->PressImage();
    for (int i = 0; i < symm.StrokeNum(); ++i) {
        // MapClient returns a new vector, so culling one copy leaves shape.vertex whole for the
        // next. Outlines of 16 points or fewer are not culled.
        TPoints outline = MapClient(shape.vertex, symm, i, ref);
        if (outline.size() > 16) CPoints::Cull(outline, 4);
        CViewDraw::Polygon(outline);
    }
    End();
}

void CDovidEventDisplay::DisplayPolygon(bool closed)
{
    Begin();
    const CDovidTool* tool = event->Tool();
    const CDovidEventMouse* mouse = event->Mouse();
    const TPoints& points = event->PolygonPoints();
    if (!tool || mouse->SelectMoving() || points.empty()) return End();
    // A brush polygon ends at the raw pointer, the other polygon tools at the snapped one.
    const TPoint end = tool->IsBrush() ? mouse->CurrentImage() : mouse->currentSnapImage;
    // The first point built is the reference of the symmetry, so it has to exist; that is why an
    // empty list left above.
    const TPoint ref = points.front();
    CViewDrawTarget bind(&scratch);
    const CDovidBrushSymmetry symm = ToolSymmetry();
    for (int i = 0; i < symm.StrokeNum(); ++i) {
        TPoints client;
        client.reserve(points.size() + 2);
        for (const TPoint& p : points)
            client.push_back(MapToClient(p, symm, i, ref));
        client.push_back(MapToClient(end, symm, i, ref));
        // The start is repeated after the pointer's point: three built points give five client
        // points when closed and four when open. Both extra points are in the reserve above.
        if (closed) client.push_back(client.front());
        CViewDraw::Polygon(client);
    }
    End();
}

void CDovidEventDisplay::DisplayLine()
{
    Begin();
    const CDovidTool* tool = event->Tool();
    const CDovidEngine* e = event->Core();
    if (!tool || !e) return End();
    const CDovidEventMouse* mouse = event->Mouse();
    const TPoint press = mouse->PressImage(), current = mouse->CurrentImage();
    bool snap = false;
    // Only tools that offer the Shift snap take part. The division tool reverses the key: it snaps
    // while Shift is up and runs free while it is down.
    if (tool->UIShiftSnap(event->Control())) {
        const bool shift = e->ShiftKeyDown();
        snap = tool->IsDiv() ? !shift : shift;
    }
    CViewDrawTarget bind(&scratch);
    const CDovidBrushSymmetry symm = ToolSymmetry();
    for (int i = 0; i < symm.StrokeNum(); ++i) {
        const TPoint a = MapToClient(press, symm, i, press);
        TPoint b = MapToClient(current, symm, i, press);
        // The snap is applied after the mapping, to each copy in client pixels, so the angle is
        // judged as seen on screen. The press end stays fixed and only b moves.
        if (snap) SnapStraightClient(a.x, a.y, b.x, b.y);
        CViewDraw::Line(int(a.x), int(a.y), int(b.x), int(b.y));
    }
    End();
}

void CDovidEventDisplay::DisplayCurve(bool closed)
{
    Begin();
    const TPoints& points = event->PolygonPoints();
    if (points.empty()) return End();
    // Unlike DisplayPolygon, the curve takes the raw pointer position for every tool.
    const TPoint current = event->Mouse()->CurrentImage();
    const TPoint ref = points.front();
    CViewDrawTarget bind(&scratch);
    const CDovidBrushSymmetry symm = ToolSymmetry();
    for (int i = 0; i < symm.StrokeNum(); ++i) {
        TPoints client;
        client.reserve(points.size() + 1);
        for (const TPoint& p : points)
            client.push_back(MapToClient(p, symm, i, ref));
        client.push_back(MapToClient(current, symm, i, ref));
        TPoints curve;
        // The points are mapped first and the curve is computed from the client points of each
        // copy, so its shape is worked out in screen space. The closed flag is handed on, and no
        // start point is repeated here.
        CCatmullRom::CreateStroke(client, curve, 0, closed);
        CViewDraw::Polygon(curve);
    }
    End();
}

} // namespace vesk
