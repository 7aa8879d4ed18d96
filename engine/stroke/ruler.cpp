/*
 * Keeps the editing state of a ruler, snaps shape points to grid or metric steps, and walks brush
 * strokes along a guide path. During curve editing, curve holds the working points and curveSaved
 * the last finished state: the Done methods copy the first into the second, and RevertCurve copies
 * it back. CSnapData takes one ruler's geometry out with Get and puts it back with Set.
 * CDovidBrushSnap needs Init to build its path before pen samples arrive; Get and Gets then share
 * one cursor, so their results depend on the calls before them.
 */
#include "engine/stroke/ruler.h"

#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/catmull_rom.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// A NaN sum fails the comparison and gives 0, so the result is never NaN.
double Dist(const CVector2<double>& a, double x, double y)
{
    const double dx = a.x - x, dy = a.y - y;
    const double s = dx * dx + dy * dy;
    return s > 0 ? std::sqrt(s) : 0.0;
}

void MoveList(std::vector<CVector2<double>>& list, double dx, double dy)
{
    for (CVector2<double>& p : list)
        p += CVector2<double>(dx, dy);
}

void MulList(std::vector<CVector2<double>>& list, double sx, double sy)
{
    for (CVector2<double>& p : list) {
        p.x *= sx;
        p.y *= sy;
    }
}

// Truncation of a scaled coordinate, clamped so that no huge or NaN product reaches the conversion.
int32_t TruncI(double v)
{
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

// Fixed-point form used by SnapPx, truncated toward zero. NaN becomes 0, and products too large
// for the conversion are replaced by half the int64 limit.
int64_t Thousandths(double v)
{
    const double t = v * 1000;
    if (!(t > -9.0e18)) return t != t ? 0 : INT64_MIN / 2;
    if (t >= 9.0e18) return INT64_MAX / 2;
    return int64_t(t);
}

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2. std::round would give -3 for
// the latter.
double RoundPx(double v)
{
    return std::floor(v + 0.5);
}

} // namespace

CImage32 CDovidAlignImage::g_curveCloseImage;
CImage32 CDovidAlignImage::g_curveUpdownImage;
CImage32 CDovidAlignImage::g_curveMirrorImage;
CImage32 CDovidAlignImage::g_curveRotateImage;

bool CDovidAlign::TypeBrushRedraw() const
{
    return brush == BrushParaValue || brush == BrushXYValue || brush == Brush3DValue ||
           brush == BrushGridValue || brush == BrushGuideValue;
}

bool CDovidAlign::TypeBrushSettings() const
{
    // The last test relies on the enum order: it takes in the guide ruler and both custom kinds,
    // and would also take in a kind added after them.
    return brush == BrushParaValue || brush == BrushFourValue || brush == BrushRadialValue ||
           brush == BrushCircleValue || brush == BrushCurveValue || brush == Brush3DValue ||
           brush >= BrushGuideValue;
}

// Resets the curve flags and the handle drag but keeps the points in curve and curveSaved.
// AfterSetCurveEllipse and CSnapData::Set end the setup by clearing setting.
void CDovidAlign::BeginSetting()
{
    setting = true;
    curveClosed = false;
    curveEllipse = false;
    handleDragging = false;
    dragFlag = 0;
}

void CDovidAlign::Init3D()
{
    std::fill(std::begin(view3D), std::end(view3D), -1);
}

bool CDovidAlign::CurveDragging() const
{
    return barDragging || handleDragging || rotateDragging || stretchDraggingA || stretchDraggingB ||
           curveDragging;
}

// Leaves curveSaved alone, so RevertCurve can still undo the edit. Bar, rotation and stretch drags
// end through their own Done methods, which commit the points.
void CDovidAlign::EndCurveDragging()
{
    vertexDragging = false;
    dragVertex = -1;
    handleDragging = false;
}

void CDovidAlign::DoneCurveStretch()
{
    stretchDraggingA = stretchDraggingB = false;
    curveSaved = curve;
}

void CDovidAlign::DoneCurveRotate()
{
    rotateDragging = false;
    rotateValue = 0;
    curveSaved = curve;
}

void CDovidAlign::DoneCurveBar()
{
    barDragging = false;
    curveSaved = curve;
}

// The saved points stay in place, so reverting twice gives the same curve.
void CDovidAlign::RevertCurve()
{
    curve = curveSaved;
    curveEllipse = curveEllipseSaved;
}

// Reflects the points about the middle of their own vertical extent, so the curve keeps its
// bounding box: y values 10, 20, 40 become 40, 30, 10. Running it twice restores the curve. With
// fewer than two points nothing changes, curveSaved included.
void CDovidAlign::CurveUpdown()
{
    if (curve.size() < 2) return;
    double lo = curve[0].y, hi = curve[0].y;
    for (const CVector2<double>& p : curve) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    // Needs the final lo and hi, hence a second pass after the one that finds them.
    for (CVector2<double>& p : curve)
        p.y = lo + hi - p.y;
    curveSaved = curve;
}

void CDovidAlign::CurveMirror()
{
    if (curve.size() < 2) return;
    double lo = curve[0].x, hi = curve[0].x;
    for (const CVector2<double>& p : curve) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    for (CVector2<double>& p : curve)
        p.x = lo + hi - p.x;
    curveSaved = curve;
}

void CDovidAlign::SetEllipse(double cx, double cy, double rx, double ry)
{
    curve.clear();
    for (int i = 0; i < 64; ++i) {
        const double t = RadByIndex(i, 64);
        curve.emplace_back(cx + rx * std::sin(t), cy + ry * std::cos(t));
    }
    // Repeating the first point makes 65 points and closes the outline in the list itself, without
    // curveClosed.
    curve.push_back(curve.front());
    curveSaved = curve;
    curveEllipse = true;
}

// Commits the ellipse and ends the setup. Both ellipse flags are set together so that a later
// RevertCurve does not turn the ellipse back into an ordinary curve.
void CDovidAlign::AfterSetCurveEllipse(uint64_t now)
{
    setting = false;
    barDragging = false;
    curveSaved = curve;
    ellipseTime = now;
    curveClosed = false;
    curveEllipse = curveEllipseSaved = true;
}

bool CDovidAlign::OnCurveUI(int x, int y) const
{
    if (barRect.Inside(x, y)) return true;
    for (const NRECT& r : handleRects)
        if (r.Inside(x, y)) return true;
    return false;
}

void CDovidAlign::Move(double dx, double dy)
{
    center.x = TruncI(center.x + dx);
    center.y = TruncI(center.y + dy);
    MoveList(curve, dx, dy);
    MoveList(curveSaved, dx, dy);
    MoveList(curveAux, dx, dy);
    for (CVector2<double>& q : quad)
        q += CVector2<double>(dx, dy);
}

// Scales about the coordinate origin, not about the ruler's centre, so positions change along with
// sizes.
void CDovidAlign::Mul(double sx, double sy)
{
    center.x = TruncI(center.x * sx);
    center.y = TruncI(center.y * sy);
    MulList(curve, sx, sy);
    MulList(curveSaved, sx, sy);
    MulList(curveAux, sx, sy);
    for (CVector2<double>& q : quad) {
        q.x *= sx;
        q.y *= sy;
    }
}

// Works in whole thousandths so the remainder is exact. With step 5, v = 8 gives r = 3000, above
// 2500, hence 8000 - 3000 + 5000 = 10. For v = -8 the remainder -3000 becomes 2000, hence -8000 -
// 2000 = -10.
double CDovidAlign::SnapPx(double v, double step, bool whole)
{
    const int64_t a = Thousandths(v), s = Thousandths(step);
    // A step below 0.001 truncates to 0 and would make the modulo below divide by zero; such a
    // step, like a negative or NaN one, means no snapping.
    if (s <= 0) return whole ? RoundPx(v) : v;
    // The remainder is taken non-negative, so points left of or above the origin snap to the nearest
    // multiple as well.
    int64_t r = a % s;
    if (r < 0) r += s;
    const double out = double(a - r + (r > s / 2 ? s : 0)) / 1000;
    return whole ? RoundPx(out) : out;
}

// Turns the grid's unit into a step in pixels per axis and snaps to it without rounding to whole
// pixels. On the early returns the outputs keep the caller's values, so the caller must have set
// them.
void CDovidAlign::SnapGrid(const CDovidGrid* grid, double zoom, int width, int height, int dpi, double x,
                           double y, double* outX, double* outY) const
{
    if (!grid) return;
    double sx, sy;
    if (grid->UnitPixel()) {
        // Converting to double first keeps fractional steps: 50 pixels in 4 subdivisions give
        // 12.5.
        sx = double(grid->PixelX()) / grid->Subdiv();
        sy = double(grid->PixelY()) / grid->Subdiv();
    } else if (grid->UnitCm()) {
        const double h = grid->ShowMiliGrid(zoom, dpi) ? 0.1 : 1.0;
        sx = Cm2Pixel(grid->CmX() * h, dpi);
        sy = Cm2Pixel(grid->CmY() * h, dpi);
    } else if (grid->UnitMm()) {
        sx = Mm2Pixel(grid->MmX(), dpi);
        sy = Mm2Pixel(grid->MmY(), dpi);
    } else if (grid->UnitDiv()) {
        sx = double(width) / grid->DivX();
        sy = double(height) / grid->DivY();
    } else {
        return;
    }
    *outX = SnapPx(x, sx, false);
    *outY = SnapPx(y, sy, false);
}

void CDovidAlign::SnapShape(const CDovidGrid* grid, double zoom, int width, int height, int dpi, double x,
                            double y, double* outX, double* outY) const
{
    if (!grid) return;
    *outX = RoundPx(x);
    *outY = RoundPx(y);
    // The outputs already hold the rounded point, which remains the answer when the grid is off or
    // its unit is not handled by SnapGrid. Snapping starts again from the original x and y, and
    // its result may be fractional, so it is rounded afterwards.
    if (shape == ShapeGridValue && grid->Enabled()) {
        SnapGrid(grid, zoom, width, height, dpi, x, y, outX, outY);
        *outX = RoundPx(*outX);
        *outY = RoundPx(*outY);
    } else if (shape == ShapeCmValue || shape == ShapeMmValue) {
        const double step = Cm2Pixel(shape == ShapeCmValue ? 1.0 : 0.1, dpi);
        *outX = SnapPx(x, step, true);
        *outY = SnapPx(y, step, true);
    }
}

// Copies just the fields that belong to the ruler's kind; the others keep what an earlier Get
// left, and kind tells Set which ones count.
void CSnapData::Get(const CDovidAlign* ruler)
{
    switch (ruler->brush) {
    case CDovidAlign::BrushParaValue:
        kind = 0;
        angle = ruler->angle;
        break;
    case CDovidAlign::BrushRadialValue:
        kind = 1;
        center = ruler->center;
        break;
    case CDovidAlign::BrushCircleValue:
        kind = 2;
        center = ruler->center;
        break;
    case CDovidAlign::BrushCurveValue:
        kind = 3;
        curve = ruler->curve;
        curveEllipse = ruler->curveEllipse;
        curveClosed = ruler->curveClosed;
        break;
    case CDovidAlign::BrushFourValue:
        kind = 4;
        std::copy(std::begin(ruler->quad), std::end(ruler->quad), std::begin(quad));
        quadState = ruler->quadState;
        break;
    default:
        break;
    }
}

void CSnapData::Set(CDovidAlign* ruler) const
{
    switch (kind) {
    case 0:
        ruler->brush = CDovidAlign::BrushParaValue;
        ruler->angle = angle;
        break;
    case 1:
    case 2:
        ruler->brush = kind == 1 ? CDovidAlign::BrushRadialValue : CDovidAlign::BrushCircleValue;
        ruler->center = center;
        break;
    case 3:
        ruler->brush = CDovidAlign::BrushCurveValue;
        ruler->curve = curve;
        // Keeps RevertCurve from bringing back the points of the ruler that was active before.
        ruler->curveSaved = curve;
        ruler->curveEllipse = curveEllipse;
        ruler->curveClosed = curveClosed;
        break;
    case 4:
        ruler->brush = CDovidAlign::BrushFourValue;
        std::copy(std::begin(quad), std::end(quad), std::begin(ruler->quad));
        ruler->quadState = quadState;
        break;
    default:
        // An unknown kind leaves the ruler untouched, its setting flag included.
        return;
    }
    ruler->setting = false;
}

// Shifts the positions whatever the kind is; the parallel ruler's angle is a direction and does
// not depend on place.
void CSnapData::Move(double dx, double dy)
{
    center.x = TruncI(center.x + dx);
    center.y = TruncI(center.y + dy);
    MoveList(curve, dx, dy);
    for (CVector2<double>& q : quad)
        q += CVector2<double>(dx, dy);
}

void CSnapData::Mul(double sx, double sy)
{
    center.x = TruncI(center.x * sx);
    center.y = TruncI(center.y * sy);
    MulList(curve, sx, sy);
    for (CVector2<double>& q : quad) {
        q.x *= sx;
        q.y *= sy;
    }
}

bool CDovidBrushSnap::IsPathRuler(const CDovidAlign* ruler)
{
    return ruler && (ruler->BrushCircle() || ruler->BrushCurve() || ruler->BrushCustomVertex());
}

// Rebuilds the path and unplaces the cursor, so call it at the start of a stroke. When no path can
// be built, points stays empty and Get and Gets return the pen position as it came.
void CDovidBrushSnap::Init(const CDovidAlign* ruler, double x, double y, int layerX, int layerY)
{
    Clear();
    if (!ruler) return;
    const CVector2<double> c(double(ruler->center.x) - layerX, double(ruler->center.y) - layerY);
    if (ruler->BrushCircle()) {
        // The circle passes through the stroke's first point: the ruler supplies the centre, the
        // pen the radius.
        const double r = Dist(c, x, y);
        int n = int(r * 2 * M_PI * 2); // two samples per pixel of circumference
        // Keeps small circles from having too few samples: radius 0.5 gives n = 6, raised to 70,
        // and radius 0 gives 10 equal points, so the path is not empty.
        if (n < 10) n = n * 10 + 10;
        points.reserve(size_t(n));
        for (int k = 0; k < n; ++k) {
            const double t = RadByIndex(k, n);
            points.emplace_back(c.x + r * std::cos(t), c.y + r * std::sin(t));
        }
    } else if (ruler->BrushCurve()) {
        if (ruler->curve.size() >= 2)
            CCatmullRom::CreateStroke(ruler->curve, points, 0.5, ruler->curveClosed);
    } else if (ruler->BrushCustomVertex()) {
        points = ruler->vertices;
        MoveList(points, -layerX, -layerY);
    }
}

// Circle samples run once round without repeating the first, so they wrap unconditionally. Other
// paths wrap when their ends lie less than one pixel apart.
bool CDovidBrushSnap::DoLoop(const CDovidAlign* ruler) const
{
    if (!ruler) return false;
    if (ruler->BrushCircle()) return true;
    if (ruler->BrushCurve() || ruler->BrushCustomVertex())
        return points.size() > 1 && Dist(points.front(), points.back().x, points.back().y) < 1;
    return false;
}

// The first call places the cursor on the path point nearest to the pen. Later calls step to the
// nearer neighbour, without comparing the current point, so a resting pen makes the cursor swing
// back and forth.
CVector2<double> CDovidBrushSnap::Next(double x, double y, bool loop)
{
    if (points.empty()) return CVector2<double>(x, y);
    const int n = int(points.size());
    if (cursor < 0 || cursor >= n) {
        cursor = CPoints::NearestIndex(points, x, y, nullptr);
        return points[size_t(cursor)];
    }
    // At the ends of an open path the missing neighbour is the end point itself, so the cursor can
    // stay there. On a loop of 8 points, index 7 is followed by 0.
    const int prev = cursor > 0 ? cursor - 1 : (loop ? n - 1 : 0);
    const int next = cursor + 1 < n ? cursor + 1 : (loop ? cursor + 1 - n : n - 1);
    const double dp = Dist(points[size_t(prev)], x, y), dn = Dist(points[size_t(next)], x, y);
    cursor = dp < dn ? prev : next;
    return points[size_t(cursor)];
}

CVector2<double> CDovidBrushSnap::Get(const CDovidAlign* ruler, double x, double y)
{
    if (!IsPathRuler(ruler) || points.empty()) return CVector2<double>(x, y);
    return Next(x, y, DoLoop(ruler));
}

std::vector<CStrokePoint> CDovidBrushSnap::Gets(const CDovidAlign* ruler, const CStrokePoint& point,
                                                const CStrokePoint& previous)
{
    if (!IsPathRuler(ruler) || points.empty()) return {point};
    const bool loop = DoLoop(ruler);
    std::vector<CStrokePoint> out;
    auto push = [&](const CVector2<double>& v) {
        CStrokePoint p = point;
        p.x = v.x;
        p.y = v.y;
        out.push_back(p);
    };
    // The first step is taken even if it leads away from the pen, so the result holds at least one
    // point.
    const CVector2<double> first = Next(point.x, point.y, loop);
    push(first);
    double d = Dist(first, point.x, point.y);
    // Each step moves one point along the path; distances fall strictly, so the walk ends.
    for (;;) {
        const int saved = cursor;
        const CVector2<double> c = Next(point.x, point.y, loop);
        const double dc = Dist(c, point.x, point.y);
        if (!(dc < d)) {
            // The rejected step has already moved the cursor; putting it back keeps it on the last
            // point that was output.
            cursor = saved;
            break;
        }
        push(c);
        d = dc;
    }
    const size_t k = out.size();
    if (k >= 2)
        for (size_t j = 0; j < k; ++j) {
            // t starts at 0 and stops short of 1: four points get 0, 0.25, 0.5 and 0.75, so the
            // run starts with the previous sample's inputs. A single point keeps the pen's own.
            const double t = double(j) / double(k);
            CStrokePoint& p = out[j];
            p.pressure = previous.pressure + t * (point.pressure - previous.pressure);
            p.altitude = previous.altitude + t * (point.altitude - previous.altitude);
            p.aux = previous.aux + t * (point.aux - previous.aux);
            p.speed = previous.speed + t * (point.speed - previous.speed);
            // Azimuth is an angle that wraps round, so it has its own interpolation instead of the
            // linear blend used above.
            p.azimuth = CStylusParam::AzimuthInterpolate(previous.azimuth, point.azimuth, t);
        }
    return out;
}

} // namespace vesk
