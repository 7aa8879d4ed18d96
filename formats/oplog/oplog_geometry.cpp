// The operation log's selection, transform and shape events: the geometry in canvas pixels with the
// settings the command used.
#include "engine/document/dovid_control.h"
#include "engine/view/view_floating.h"
#include "formats/oplog/oplog.h"
#include "vesk/core/saturate.h"

#include <cmath>

namespace vesk {

// Shared by the selection, shape, transform and fill events. It allocates the new list and may
// throw, so the recorders call it inside a try. A float keeps whole numbers exact up to 16777216,
// and near 10000 its steps are about 0.001, so canvas positions lose very little.
TTimelapsePoints CTimelapseOpLog::NarrowPoints(const std::vector<PointF>& points)
{
    TTimelapsePoints out;
    out.reserve(points.size());
    for (const PointF& p : points)
        out.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
    return out;
}

namespace {

// The six box coordinates and the rotation into any of the box payloads.
template <class T>
void SetBox(T& r, double x, double y, double w, double h, double rw, double rh, double rotation)
{
    // The payload types share these field names but no base class, which is why this is a
    // template. A new box payload must use the same names.
    r.x = static_cast<float>(x);
    r.y = static_cast<float>(y);
    r.w = static_cast<float>(w);
    r.h = static_cast<float>(h);
    r.screenW = static_cast<float>(rw);
    r.screenH = static_cast<float>(rh);
    // Rotation stays a double, while the six coordinates are narrowed to floats.
    r.rotation = rotation;
}

} // namespace

void CTimelapseOpLog::SelectPolygon(const TPoints& points, int op, bool rounding)
{
    // Stamped before the outline is copied, so its length has no effect on the recorded time.
    const int64_t t = Now();
    try {
        SelectPolygonPayload r;
        r.points = NarrowPoints(points);
        r.op = op;
        r.rounding = rounding;
        Append(TimelapseEventType::SelectPolygon, t, std::move(r));
    } catch (...) {
    }
}

void CTimelapseOpLog::SelectLasso(const TPoints& points, int op)
{
    const int64_t t = Now();
    try {
        SelectLassoPayload r;
        r.points = NarrowPoints(points);
        r.op = op;
        Append(TimelapseEventType::SelectLasso, t, std::move(r));
    } catch (...) {
    }
}

// The payload is a fixed set of numbers with no list to copy, so the timestamp can be taken
// directly in the Append call.
void CTimelapseOpLog::SelectRect(double x, double y, double w, double h, double rw, double rh,
                                 double rotation, int op)
{
    SelectRectPayload r;
    SetBox(r, x, y, w, h, rw, rh, rotation);
    r.op = op;
    Append(TimelapseEventType::SelectRect, Now(), std::move(r));
}

void CTimelapseOpLog::SelectEllipse(double x, double y, double w, double h, double rw, double rh,
                                    double rotation, int op)
{
    SelectEllipsePayload r;
    SetBox(r, x, y, w, h, rw, rh, rotation);
    r.op = op;
    Append(TimelapseEventType::SelectEllipse, Now(), std::move(r));
}

void CTimelapseOpLog::SelectSuperEllipse(double x, double y, double w, double h, double rw, double rh,
                                         double rotation, double rounding, int op)
{
    SelectSuperEllipsePayload r;
    SetBox(r, x, y, w, h, rw, rh, rotation);
    // SetBox covers only the fields that the box payloads have in common, so the corner rounding
    // is set here.
    r.rounding = static_cast<float>(rounding);
    r.op = op;
    Append(TimelapseEventType::SelectSuperEllipse, Now(), std::move(r));
}

// Copies the wand settings that were in force for this click and passes them on. Without a control
// nothing is recorded.
void CTimelapseOpLog::SelectWand(int x, int y, int op, const CDovidControl* c)
{
    if (!c) return;
    SelectWandParam param;
    param.expand = c->wandExtend;
    param.tolerance = c->wandThreshold;
    param.gap = c->wandLeak;
    param.reference = c->wandReference;
    param.antiAlias = c->wandAA;
    RecordSelectWandCommitted(x, y, op, param);
}

void CTimelapseOpLog::RecordSelectWandCommitted(int x, int y, int op, const SelectWandParam& param)
{
    SelectWandPayload r;
    r.x = x;
    r.y = y;
    r.op = op;
    r.param = param;
    Append(TimelapseEventType::SelectWand, Now(), std::move(r));
}

void CTimelapseOpLog::SelectMove(int dx, int dy)
{
    Append(TimelapseEventType::SelectMove, Now(), SelectMovePayload{dx, dy});
}

// Records a floating transform as up to two events: the Transform with its geometry, then a
// TransformMove with the offset if the view reports that it was transformed.
void CTimelapseOpLog::TransformFromFloating(const CDovidViewFloating* f, int filter)
{
    if (!f) return;
    try {
        const int kind = f->State().type;
        // Both flags build on each other: moving a part needs a non-zero transform mode, and
        // created also needs the cut. Mode 0 gives false for both, whatever the view's own flags
        // say.
        const bool movePart = f->TransformMode() != 0 && f->movePart;
        const bool created = movePart && f->cut;
        std::vector<PointF> corners, mesh;
        // Only the free-corner kind has corners, and then there are four. For other kinds the list
        // stays empty.
        if (kind == 1)
            for (int i = 0; i < 4; ++i)
                corners.push_back({f->FreeV(i).x, f->FreeV(i).y});
        const int columns = f->MeshColumns(), rows = f->MeshRows();
        // Testing both counts before the reserve matters, because a negative count cast to size_t
        // would ask for an enormous list.
        if (kind == 2 && columns >= 1 && rows >= 1) {
            mesh.reserve(size_t(columns) * size_t(rows));
            // Points go in row by row, so point (i, j) is at index j * columns + i. With 4
            // columns, column 1 of row 2 is at index 9. A reader needs the recorded column count
            // to rebuild the grid.
            for (int j = 0; j < rows; ++j)
                for (int i = 0; i < columns; ++i)
                    mesh.push_back({f->Mesh(i, j).x, f->Mesh(i, j).y});
        }
        const NRECT& rect = f->Rect();
        RecordTransformCommitted(kind, f->TransformRot(), f->TransformFlipX(), f->TransformFlipY(),
                                 f->TransformZoomX(), f->TransformZoomY(), filter, f->TransformCenter(),
                                 movePart, created, columns, rows, f->TransformPerspective(), corners, mesh,
                                 rect.x, rect.y, rect.width, rect.height);
    } catch (...) {
        // Recording never reaches the command: a list that cannot be had drops the event.
        return;
    }
    // The return in the catch skips this call, so when the lists cannot be gathered the move is
    // left out along with the transform.
    TransformMove(f);
}

void CTimelapseOpLog::RecordTransformCommitted(int kind, double rotation, bool flipX, bool flipY,
                                               double zoomX, double zoomY, int filter, bool center,
                                               bool movePart, bool created, int meshColumns, int meshRows,
                                               bool perspective, const std::vector<PointF>& corners,
                                               const std::vector<PointF>& mesh, double x, double y, double w,
                                               double h)
{
    const int64_t t = Now();
    try {
        TransformPayload r;
        r.kind = kind;
        // Narrowed to a float here, unlike the rotation of the box payloads.
        r.angle = static_cast<float>(rotation);
        r.flipX = flipX;
        r.flipY = flipY;
        r.zoomX = static_cast<float>(zoomX);
        r.zoomY = static_cast<float>(zoomY);
        r.filter = filter;
        r.center = center;
        r.movePart = movePart;
        r.created = created;
        r.meshColumns = meshColumns;
        r.meshRows = meshRows;
        r.perspective = perspective;
        // Either list may be empty. From TransformFromFloating at most one is filled, according to
        // the kind.
        r.corners = NarrowPoints(corners);
        r.mesh = NarrowPoints(mesh);
        r.x = static_cast<float>(x);
        r.y = static_cast<float>(y);
        r.w = static_cast<float>(w);
        r.h = static_cast<float>(h);
        Append(TimelapseEventType::Transform, t, std::move(r));
    } catch (...) {
    }
}

void CTimelapseOpLog::TransformMove(const CDovidViewFloating* f)
{
    // The null test is needed for direct calls, since this is also a hook of its own. A view that
    // was not transformed adds no event.
    if (!f || !f->Transformed()) return;
    Append(
        TimelapseEventType::TransformMove, Now(),
        TransformMovePayload{NTruncInt32(f->TransformOfsX_Align()), NTruncInt32(f->TransformOfsY_Align())});
}

// Takes the shape settings from the control and leaves the geometry as passed. Without a control
// the shape is not recorded.
void CTimelapseOpLog::ShapeDraw(int kind, double x, double y, double w, double h, double rw, double rh,
                                double rotation, const TPoints& points, uint32_t color,
                                const CDovidControl* c)
{
    if (!c) return;
    ShapeDrawParam param;
    param.frameWidth = static_cast<float>(c->fillFrameWidth);
    param.fromCenter = c->fillCenter;
    param.constrain = c->fillAspect;
    param.roundCorner = c->fillRound;
    param.roundness = static_cast<float>(c->fillRoundness);
    // Stored at full integer width, with no masking to a byte as the lasso fill does.
    param.opacity = c->fillOpacity;
    RecordShapeDrawCommitted(kind, x, y, w, h, rw, rh, rotation, points, color, param);
}

void CTimelapseOpLog::RecordShapeDrawCommitted(int kind, double x, double y, double w, double h, double rw,
                                               double rh, double rotation, const std::vector<PointF>& points,
                                               uint32_t color, const ShapeDrawParam& param)
{
    const int64_t t = Now();
    try {
        ShapeDrawPayload r;
        r.kind = kind;
        // Uses the same box layout as the selection events, so a shape and a selection over the
        // same area store equal coordinates.
        SetBox(r, x, y, w, h, rw, rh, rotation);
        r.points = NarrowPoints(points);
        r.color = color;
        // Fills the optional, so a shape recorded here comes with its settings.
        r.param = param;
        Append(TimelapseEventType::ShapeDraw, t, std::move(r));
    } catch (...) {
    }
}

} // namespace vesk
