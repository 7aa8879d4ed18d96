/*
 * Turns drags and point lists into selection coverage and combines it with the current selection.
 * The public commands lead to SelectShape or EventSelectPolygon, which open a CSelectFrame, work
 * out the bounds the shape can touch and pass a drawing lambda to Apply. Apply records the undo
 * step before it changes a pixel, then either draws into the cleared selection or draws a separate
 * mask and blends that in. The bounds matter for correctness: for adding and subtracting they
 * alone decide which pixels undo can restore.
 */
#include "engine/select/select_shape.h"

#include <cmath>
#include <string>

#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/bezier.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"
#include "vesk/image/clip.h"
#include "vesk/raster/polygon_fill.h"

namespace vesk {

namespace {

enum TShapeKind { ShapeRect, ShapeEllipse, ShapeSuperEllipse };

// The prefixes are indexed by the operation's value, so their order must match the enum. Value 1
// with "Rect" gives "Select (+Rect)"; a value out of range gets no prefix.
std::string Label(const char* name, TSelectOp op)
{
    static const char* const kPrefix[] = {"", "+", "-", "&"};
    const int i = op >= SelectOpNew && op <= SelectOpAnd ? int(op) : 0;
    return std::string("Select (") + kPrefix[i] + name + ")";
}

// The commands' common frame: the document's lock for the whole run, a pending liquify committed, and
// nothing at all while the canvas is busy or without a current selection.
struct CSelectFrame
{
    // A null select after construction is the one sign to stop, whatever the cause, and callers
    // must test it before using the control or the view. The lock lives in the frame, so the frame
    // has to outlive the drawing.
    explicit CSelectFrame(CDovidEvent* e) : event(e)
    {
        engine = event ? event->Core() : nullptr;
        if (!engine) return;
        lock = event->LockDocument();
        CDovidAct::EndLiquify(event);
        if (event->Busy() || !event->Control() || !event->View()) return;
        select = engine->CurrentSelect();
    }
    CDovidEvent* event;
    CDovidEngine* engine = nullptr;
    CDovidSelect* select = nullptr;
    std::unique_lock<CDrawMutex> lock;
};

CPolygonInfo PolygonSettings(const CDovidControl& control)
{
    CPolygonInfo info(true);
    // With anti-aliasing off the polygon fill yields hard edges, so the coverage is either 0 or
    // 255.
    if (!control.selectAA) info.binarise = 1;
    return info;
}

// Pushes the step, then draws the shape (by draw, into the target it is given) and combines it with the
// selection. B is the shape's bounding rectangle. False when the step could not be recorded: the
// selection then stays as it was.
template <class TDraw>
bool Apply(CSelectFrame& f, const std::string& label, TSelectOp op, NRECT bounds, int kind,
           const NRECT* axisRect, bool refreshOldOnNew, TDraw draw)
{
    CImageTile8& image = f.select->img;
    const NRECT whole(0, 0, image.width, image.height);
    const NRECT old = image.ColoredRect();
    NRECT undoRect = bounds;
    // A new selection clears the whole image, so undo must hold all of it. An intersection also
    // erases selected pixels outside the shape, so the old coloured area joins the bounds. Adding
    // and subtracting stay within the shape.
    if (op == SelectOpNew)
        undoRect = whole;
    else if (op == SelectOpAnd)
        undoRect.Add(&old);
    if (CDovidUndo* undo = f.event->Undo();
        undo && !undo->PushUndoSelectRect(image, &undoRect, f.engine->CurrentSelectIndex(),
                                          CDovidSelect::TType(f.select->type), label))
        return false;
    CDovidView* view = f.event->View();
    if (op == SelectOpNew) {
        image.Clear();
        draw(image);
        // Set only after the undo step has stored the previous type.
        f.select->type = kind;
        NRECT refresh = bounds;
        if (refreshOldOnNew) refresh.Add(&old);
        CDovidAct::SelectEditNew(view, f.select, &refresh);
        // For a plain rectangle the outline follows directly from its coordinates; other shapes
        // have theirs traced from the pixels.
        if (axisRect)
            f.select->ants.GetRegionRect(&image, axisRect->x, axisRect->y, axisRect->width, axisRect->height);
        else
            f.select->ants.GetRegion(&image);
        return true;
    }
    // The shape needs a mask of its own, because the blend has to see its coverage apart from the
    // selection's. Where selection 200 meets shape 128, adding gives about 228, subtracting 72 and
    // intersecting about 100.
    CImageTile8 shape(image.width, image.height);
    draw(shape);
    CBltInfo<TBpp8> info(SelectBltType(op));
    info.color = 255;
    info.opacity = 255;
    // Blends the full canvas, not just the bounds: an intersection must also multiply by the zeros
    // outside the shape.
    image.Blt(&info, 0, 0, &shape, 0, 0, shape.width, shape.height);
    f.select->type = CDovidSelect::TypeFree;
    // Only an intersection changes the selection outside the shape.
    CDovidAct::SelectEdit(view, f.select, &undoRect);
    f.select->ants.GetRegion(&image);
    return true;
}

void SelectShape(CDovidEvent* event, TShapeKind shape, double x, double y, double w, double h, double rw,
                 double rh, double exponent, TSelectOp op)
{
    CSelectFrame f(event);
    if (!f.select) return;
    const CDovidControl& control = *event->Control();
    // Must come first: the code below takes (x, y) as the top left corner and w and h as not
    // negative.
    CDovid::AlignDrag(x, y, w, h);
    CPolygonInfo polygon = PolygonSettings(control);
    const double a = event->View()->Info()->Rot();
    // Only an unturned rectangle with square corners can be filled as whole pixels; the others go
    // through the polygon fill.
    const bool axisRect = shape == ShapeRect && a == 0 && !control.selectRound;
    const CImageTile8& image = f.select->img;

    // Position and size are truncated separately: x = 10.7 with w = 5.6 gives columns 10 to 14.
    TClipFillInfo clipped{int(x), int(y), int(w), int(h)};
    // Both sizes must vanish. On a turned view a drag straight along a canvas axis has w * h = 0
    // but still spans a real shape in rw and rh.
    bool empty = w * h == 0 && rw * rh == 0;
    if (axisRect) {
        const TClipSize size{image.width, image.height};
        // The whole-pixel rectangle is judged after truncation and clipping, so a drag 0.6 pixels
        // wide or one entirely off the canvas also counts as empty.
        empty = !ClipFillInfo(&size, &clipped) || clipped.width <= 0 || clipped.height <= 0;
    }
    if (empty) {
        // A click without a drag: the canvas controller's deselect, whatever the operation.
        if (f.select->HasContent()) {
            // The table entry may be unset, and then an empty drag does nothing. The call runs
            // while f still holds the document's lock.
            if (auto deselect = CDovidEventCommands::Get().selectDeselect) deselect(event);
        }
        return;
    }

    // Turning the view does not move the centre of the drag, so the outlines are built around it
    // for any rotation.
    const double cx = x + w / 2, cy = y + h / 2;
    NRECT bounds;
    if (a != 0) {
        // A square around the centre that holds the shape at any angle: its side is the diagonal
        // of rw by rh times the square root of 2, plus 10. For 60 by 80 the corners lie 50 from
        // the centre and the square reaches about 75.
        const double side = 2.8284271247461903 * std::sqrt((rw / 2) * (rw / 2) + (rh / 2) * (rh / 2)) + 10;
        bounds.Set(int(cx - side / 2), int(cy - side / 2), int(side), int(side));
    } else if (axisRect) {
        bounds.Set(clipped.x, clipped.y, clipped.width, clipped.height);
    } else if (shape == ShapeRect) {
        // The anti-aliased edge of a fractional rectangle reaches one pixel past the truncated one: the
        // undo step must hold it.
        bounds.Set(int(x), int(y), int(w), int(h));
        bounds.Extend(1, 1);
    } else {
        // Two pixels on each side make up for the truncation. With x = 10.5 and w = 20.9 the edge
        // is at 31.4, and the box covers columns 8 to 31.
        bounds.Set(int(x) - 2, int(y) - 2, int(w) + 4, int(h) + 4);
    }

    const char* name = shape == ShapeRect ? "Rect" : shape == ShapeEllipse ? "Ellipse" : "SuperEllipse";
    // A new super-ellipse carries the label of a new ellipse.
    if (shape == ShapeSuperEllipse && op == SelectOpNew) name = "Ellipse";
    // The rectangle type is kept for a new whole-pixel rectangle only; Apply marks combined
    // results as free by itself.
    const int kind = axisRect && op == SelectOpNew ? CDovidSelect::TypeRect : CDovidSelect::TypeFree;
    const NRECT axis(clipped.x, clipped.y, clipped.width, clipped.height);
    // The lambda captures locals by reference, which works because Apply calls it before
    // returning. If the undo step is refused, it is not called at all.
    Apply(f, Label(name, op), op, bounds, kind, axisRect ? &axis : nullptr, false, [&](CImageTile8& target) {
        if (axisRect) {
            CBltInfo<TBpp8> fill(kBltCopy);
            fill.color = 255;
            target.Fill(&fill, axis.x, axis.y, axis.width, axis.height);
            return;
        }
        CShape outline;
        if (shape == ShapeRect) {
            if (control.selectRound)
                outline.RoundRect(cx, cy, rw, rh, a, control.selectRoundness);
            else
                outline.Rect(cx, cy, rw, rh, a);
        } else if (shape == ShapeEllipse) {
            if (a == 0)
                outline.Ellipse(cx, cy, w, h, 0);
            else
                outline.Ellipse(cx, cy, rw, rh, a);
        } else {
            if (a == 0)
                outline.SuperEllipse(cx, cy, w, h, exponent, 0);
            else
                outline.SuperEllipse(cx, cy, rw, rh, exponent, a);
        }
        FillPolygonTile(&polygon, &target, outline.vertex, TBpp8(255), 255);
    });
}

} // namespace

TBltType SelectBltType(TSelectOp op)
{
    switch (op) {
    case SelectOpAnd:
        return kBltMul;
    case SelectOpSub:
        return kBltSub;
    // Covers new and add; a value outside the enum also combines as a union.
    default:
        return kBltNormal;
    }
}

void EventSelectRect(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                     TSelectOp op)
{
    SelectShape(event, ShapeRect, x, y, w, h, rw, rh, 0, op);
}

void EventSelectEllipse(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                        TSelectOp op)
{
    SelectShape(event, ShapeEllipse, x, y, w, h, rw, rh, 0, op);
}

void EventSelectSuperEllipse(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                             double exponent, TSelectOp op)
{
    SelectShape(event, ShapeSuperEllipse, x, y, w, h, rw, rh, exponent, op);
}

// Unlike SelectShape, an empty outline is not treated as a deselect: the step is still recorded.
// Intersecting with fewer than three vertices multiplies the selection by an empty mask and so
// clears it.
void EventSelectPolygon(CDovidEvent* event, const std::vector<CVector2<double>>& points, TSelectOp op,
                        bool allowRound)
{
    CSelectFrame f(event);
    if (!f.select) return;
    const CDovidControl& control = *event->Control();
    CPolygonInfo polygon = PolygonSettings(control);
    if (!control.selectEvenOdd) polygon.SetNonZero();
    std::vector<CVector2<double>> vertices;
    // Two points or fewer enclose no area, so there is no closed curve to build from them.
    if (allowRound && control.selectRound && points.size() > 2) {
        CBezierPath path;
        path.CreateShape(points, control.selectRoundness);
        path.ExportVertex(vertices);
    } else {
        vertices = points;
    }
    NRECT bounds;
    // Measured on the final vertices, not the given points, because a smoothed curve can swing out
    // past them.
    if (!vertices.empty()) {
        double x0 = vertices[0].x, y0 = vertices[0].y, x1 = x0, y1 = y0;
        for (const CVector2<double>& p : vertices) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        bounds.Set(int(x0), int(y0), int(x1) - int(x0), int(y1) - int(y0));
        // Vertices from 10.6 to 20.3 give columns 10 to 19 after truncation; the margin brings in
        // column 20, which the shape still touches.
        bounds.Extend(1, 1);
    }
    Apply(f, Label("Polygon", op), op, bounds, CDovidSelect::TypeFree, nullptr, true,
          [&](CImageTile8& target) {
              if (vertices.size() >= 3) FillPolygonTile(&polygon, &target, vertices, TBpp8(255), 255);
          });
}

// The points are already a curve here, so rounding is switched off to avoid smoothing them twice.
// The undo step carries the polygon's label.
void EventSelectLasso(CDovidEvent* event, const std::vector<CVector2<double>>& points, TSelectOp op)
{
    std::vector<CVector2<double>> curve;
    CCatmullRom::CreateStroke(points, curve, 0.0, false);
    EventSelectPolygon(event, curve, op, false);
}

// Copies the current table, replaces five entries and registers the copy, so commands set earlier
// by other modules survive. The handlers return 0 even when nothing was selected, so the result
// tells the caller nothing about success.
void RegisterShapeSelectCommands()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.selectPolygon = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, TSelectOp op,
                             bool allowRound) -> int32_t {
        EventSelectPolygon(e, points, op, allowRound);
        return 0;
    };
    table.selectLasso = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points,
                           TSelectOp op) -> int32_t {
        EventSelectLasso(e, points, op);
        return 0;
    };
    table.selectRect = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                          TSelectOp op) -> int32_t {
        EventSelectRect(e, x, y, w, h, rw, rh, op);
        return 0;
    };
    table.selectEllipse = [](CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                             TSelectOp op) -> int32_t {
        EventSelectEllipse(e, x, y, w, h, rw, rh, op);
        return 0;
    };
    table.selectSuperEllipse = [](CDovidEvent* e, double x, double y, double w, double h, double rw,
                                  double rh, double exponent, TSelectOp op) -> int32_t {
        EventSelectSuperEllipse(e, x, y, w, h, rw, rh, exponent, op);
        return 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
