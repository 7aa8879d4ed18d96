/*
 * Builds paths out of cubic sides, transforms them in place and flattens them into points. Sides
 * drawn one by one go through AddSideWith, which turns a pending newPath into a subpath flag and
 * leaves currentPoint at the side's end, where the next one begins. CreateShape and CreateStroke
 * instead overwrite the sides through SmoothSide, as a single subpath. Index i must mean the same
 * side in xSides and ySides, so both arrays change size together. Flattening runs through
 * PushVertex, and Rect and Fit measure its points rather than the control points.
 */
#include "vesk/geometry/bezier.h"

#include "vesk/geometry/catmull_rom.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;
using TList = std::vector<TPoint>;

// A curved side is never flattened into more points than this, however long it claims to be: path data
// from brush files may carry absurd coordinates.
constexpr double kMaxSidePoints = 1 << 16;

double Distance2(double x0, double y0, double x1, double y1)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    return dx * dx + dy * dy;
}

// The smooth side from p to q with the neighbours r (before p) and s (after q).
void SmoothSide(const TPoint& r, const TPoint& p, const TPoint& q, const TPoint& s, double k, CBezier* x,
                CBezier* y)
{
    // Each tangent follows the line between a point's two neighbours but is rescaled to half the
    // side's length, so a distant r or s cannot stretch the handles. A side 10 long with k 0.7
    // gets handles of 5 * 0.7 = 3.5. When p equals q both tangents stay zero and the side
    // collapses to a point.
    const double d2 = Distance2(p.x, p.y, q.x, q.y);
    const double h = d2 != 0 ? std::sqrt(d2) * 0.5 : 0.0;
    TPoint a(0, 0);
    TPoint b(0, 0);
    if (h != 0) {
        a = q - r;
        b = s - p;
        for (TPoint* v : {&a, &b}) {
            const double l2 = v->x * v->x + v->y * v->y;
            // Here the two neighbours coincide and give no direction; the zero tangent leaves the
            // control on its end point and avoids a division by zero.
            if (l2 == 0) continue;
            if (h == 1) {
                const double l = std::sqrt(l2);
                v->x /= l;
                v->y /= l;
            } else {
                const double f = std::sqrt(h * h / l2);
                v->x *= f;
                v->y *= f;
            }
        }
    }
    x->SetParams(p.x, p.x + a.x * k, q.x - b.x * k, q.x);
    y->SetParams(p.y, p.y + a.y * k, q.y - b.y * k, q.y);
}

} // namespace

void CBezier::SetParams(double a, double b, double c, double d)
{
    c0 = a;
    c1 = b;
    c2 = c;
    c3 = d;
}

bool CBezier::IsLinear() const
{
    // The comparison is exact and covers one coordinate, so PushVertex asks it of both. Controls
    // that lie on the line but away from the ends still count as curved.
    return c0 == c1 && c3 == c2;
}

double CBezier::GetPos(double t) const
{
    const double u = 1 - t;
    return u * u * u * c0 + 3 * t * u * u * c1 + 3 * t * t * u * c2 + t * t * t * c3;
}

void CBezier::Move(double d)
{
    c0 += d;
    c1 += d;
    c2 += d;
    c3 += d;
}

double BezierLength(const CBezier* x, const CBezier* y, int count)
{
    if (count < 1 || !x || !y) return 0;
    const double step = 1.0 / count;
    double t = 0;
    double length = 0;
    for (int i = 0; i < count; ++i) {
        const double t1 = step + t;
        const double d2 = Distance2(x->GetPos(t), y->GetPos(t), x->GetPos(t1), y->GetPos(t1));
        if (d2 > 0) length += std::sqrt(d2);
        t = t1;
    }
    return length;
}

// Unlike SmoothSide, the tangents keep their full length, so tension 1/6 gives the uniform
// Catmull-Rom curve. For x values 0, 6, 12, 18 the controls are then 6 + 12/6 = 8 and 12 - 12/6 =
// 10.
void PointsToBezier(const CVector2<double>* p0, const CVector2<double>* p1, const CVector2<double>* p2,
                    const CVector2<double>* p3, CBezier* x, CBezier* y, double tension)
{
    x->SetParams(p1->x, p1->x + (p2->x - p0->x) * tension, p2->x - (p3->x - p1->x) * tension, p2->x);
    y->SetParams(p1->y, p1->y + (p2->y - p0->y) * tension, p2->y - (p3->y - p1->y) * tension, p2->y);
}

// With newPath set again, the next side opens a subpath even without a SetM, starting from (0, 0).
void CBezierPath::Clear()
{
    newPath = true;
    startPoint = TPoint(0, 0);
    currentPoint = TPoint(0, 0);
    xSides.clear();
    ySides.clear();
    subpathFlags.clear();
}

// The pointer leads into the vector, so adding sides or resizing can invalidate it.
CBezier* CBezierPath::X(int i)
{
    return i >= 0 && i < Num() ? &xSides[i] : nullptr;
}

CBezier* CBezierPath::Y(int i)
{
    return i >= 0 && i < Num() ? &ySides[i] : nullptr;
}

const CBezier* CBezierPath::X(int i) const
{
    return i >= 0 && i < Num() ? &xSides[i] : nullptr;
}

const CBezier* CBezierPath::Y(int i) const
{
    return i >= 0 && i < Num() ? &ySides[i] : nullptr;
}

double CBezierPath::Length(int i, int count) const
{
    if (i < 0 || i >= Num()) return 0;
    return BezierLength(&xSides[i], &ySides[i], count);
}

bool CBezierPath::ManyPath() const
{
    // Flags left over from sides that no longer exist (after Resize) open nothing.
    const size_t n = std::min(subpathFlags.size(), xSides.size());
    int opened = 0;
    for (size_t i = 0; i < n; ++i) {
        if (subpathFlags[i] == 1 && ++opened == 2) return true;
    }
    return false;
}

FRECT CBezierPath::Rect() const
{
    std::vector<TList> lists;
    ExportVertex(lists);
    FRECT r;
    for (const TList& list : lists) {
        for (const TPoint& p : list)
            r.Add(p.x, p.y);
    }
    return r;
}

void CBezierPath::ExportVertex(std::vector<std::vector<CVector2<double>>>& out) const
{
    out.clear();
    for (int i = 0; i < Num(); ++i) {
        // A side without a flag (sides set by Resize) continues the subpath before it.
        const bool opens = static_cast<size_t>(i) < subpathFlags.size() && subpathFlags[i] == 1;
        if (opens || out.empty()) out.emplace_back();
        PushVertex(i, out.back());
    }
}

// Appends without clearing and ignores the subpath flags, so all subpaths run together in one
// list. Points already in out also keep PushVertex from adding the first side's start.
void CBezierPath::ExportVertex(std::vector<CVector2<double>>& out) const
{
    for (int i = 0; i < Num(); ++i)
        PushVertex(i, out);
}

// Aims at one step per unit of length, estimated from five chords: 37.8 gives 37 and 4 gives the
// minimum of 10. The upper bound is tested before the cast because converting an infinite or
// oversized double to int is undefined.
int CBezierPath::SubdivNum(int i) const
{
    const double length = std::trunc(Length(i, 5));
    if (!(length > 10)) return 10;
    if (length >= kMaxSidePoints) return static_cast<int>(kMaxSidePoints);
    return static_cast<int>(length);
}

void CBezierPath::PushVertex(int i, std::vector<CVector2<double>>& list) const
{
    if (i < 0 || i >= Num()) return;
    const CBezier& x = xSides[i];
    const CBezier& y = ySides[i];
    if (list.empty()) list.emplace_back(x.c0, y.c0);
    if (x.IsLinear() && y.IsLinear()) {
        list.emplace_back(x.c3, y.c3);
        return;
    }
    const int n = SubdivNum(i);
    const double step = 1.0 / n;
    for (double t = step; t < 1; t += step)
        list.emplace_back(x.GetPos(t), y.GetPos(t));
}

// The flags are left alone, so CreateShape and CreateStroke call ResetFlags straight afterwards,
// once the new side count is known.
void CBezierPath::Resize(int n)
{
    n = std::max(n, 0);
    xSides.resize(n);
    ySides.resize(n);
}

void CBezierPath::AddSide()
{
    xSides.emplace_back();
    ySides.emplace_back();
    subpathFlags.push_back(newPath ? 1 : 0);
    newPath = false;
}

void CBezierPath::AddSideWith(double x0, double x1, double x2, double x3, double y0, double y1, double y2,
                              double y3)
{
    AddSide();
    xSides.back().SetParams(x0, x1, x2, x3);
    ySides.back().SetParams(y0, y1, y2, y3);
    currentPoint = TPoint(x3, y3);
}

// No side is stored yet, so of several moves in a row only the last has an effect.
void CBezierPath::SetM(double x, double y)
{
    newPath = true;
    startPoint = TPoint(x, y);
    currentPoint = startPoint;
}

// Doubling both end points makes IsLinear true, and the side then flattens to its end point alone.
void CBezierPath::AddL(double x, double y)
{
    const TPoint c = currentPoint;
    AddSideWith(c.x, c.x, x, x, c.y, c.y, y, y);
}

void CBezierPath::AddC(double x1, double y1, double x2, double y2, double x, double y)
{
    const TPoint c = currentPoint;
    AddSideWith(c.x, x1, x2, x, c.y, y1, y2, y);
}

void CBezierPath::AddV(double x2, double y2, double x, double y)
{
    const TPoint c = currentPoint;
    AddSideWith(c.x, c.x, x2, x, c.y, c.y, y2, y);
}

void CBezierPath::AddY(double x1, double y1, double x, double y)
{
    const TPoint c = currentPoint;
    AddSideWith(c.x, x1, x, x, c.y, y1, y, y);
}

void CBezierPath::ResetFlags()
{
    subpathFlags.assign(xSides.size(), 0);
    if (!subpathFlags.empty()) subpathFlags[0] = 1;
}

// Point i starts side i, and the indices wrap so that the last side returns to the first point:
// with 4 points, side 3 runs from point 3 to point 0 with neighbours 2 and 1. Fewer than 3 points
// leave the existing path unchanged.
void CBezierPath::CreateShape(const std::vector<CVector2<double>>& points, double tension)
{
    const int n = static_cast<int>(points.size());
    if (n < 3) return;
    Resize(n);
    ResetFlags();
    const double k = tension * 0.7;
    for (int i = 0; i < n; ++i) {
        const TPoint& p = points[i];
        const TPoint& q = points[(i + 1) % n];
        const TPoint& r = points[(i - 1 + n) % n];
        const TPoint& s = points[(i + 2) % n];
        SmoothSide(r, p, q, s, k, &xSides[i], &ySides[i]);
    }
}

void CBezierPath::CreateStroke(const std::vector<CVector2<double>>& points, double tension)
{
    const int n = static_cast<int>(points.size());
    if (n < 2) return;
    Resize(n - 1);
    ResetFlags();
    // Two points have no bend to smooth; k 0 puts the controls on the ends and makes the side
    // straight.
    const double k = n == 2 ? 0.0 : tension * 0.6;
    for (int i = 0; i + 1 < n; ++i) {
        SmoothSide(CPoints::PredictPoint(points, i - 1), CPoints::PredictPoint(points, i),
                   CPoints::PredictPoint(points, i + 1), CPoints::PredictPoint(points, i + 2), k, &xSides[i],
                   &ySides[i]);
    }
}

bool CBezierPath::GetPos(int i, double t, double* x, double* y) const
{
    if (i < 0 || i >= Num()) return false;
    *x = xSides[i].GetPos(t);
    *y = ySides[i].GetPos(t);
    return true;
}

void CBezierPath::Move(double dx, double dy)
{
    for (int i = 0; i < Num(); ++i) {
        xSides[i].Move(dx);
        ySides[i].Move(dy);
    }
}

// The centre is the mean of all stored coordinates, controls included, not the middle of the
// bounds that Fit uses. A line from x 0 to 10 stores 0, 0, 10, 10, so it moves by -5.
void CBezierPath::MoveCenter()
{
    if (Num() == 0) return;
    double sx = 0;
    double sy = 0;
    for (int i = 0; i < Num(); ++i) {
        const CBezier& x = xSides[i];
        const CBezier& y = ySides[i];
        sx += x.c0;
        sx += x.c1;
        sx += x.c2;
        sx += x.c3;
        sy += y.c0;
        sy += y.c1;
        sy += y.c2;
        sy += y.c3;
    }
    const double count = 4.0 * Num();
    Move(-sx / count, -sy / count);
}

void CBezierPath::Mul(double sx, double sy)
{
    for (int i = 0; i < Num(); ++i) {
        CBezier& x = xSides[i];
        CBezier& y = ySides[i];
        x.SetParams(x.c0 * sx, x.c1 * sx, x.c2 * sx, x.c3 * sx);
        y.SetParams(y.c0 * sy, y.c1 * sy, y.c2 * sy, y.c3 * sy);
    }
}

void CBezierPath::Rotate(double angle)
{
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (int i = 0; i < Num(); ++i) {
        CBezier& bx = xSides[i];
        CBezier& by = ySides[i];
        double* xs[4] = {&bx.c0, &bx.c1, &bx.c2, &bx.c3};
        double* ys[4] = {&by.c0, &by.c1, &by.c2, &by.c3};
        for (int j = 0; j < 4; ++j) {
            // Both old values are read first because the new y still needs the old x.
            const double x = *xs[j];
            const double y = *ys[j];
            *xs[j] = x * c - y * s;
            *ys[j] = x * s + y * c;
        }
    }
}

void CBezierPath::Fit(double cx, double cy, double w, double h)
{
    const FRECT r = Rect();
    // A flat outline, such as a horizontal line, has no usable scale and stays where it is.
    if (r.width * r.height == 0) return;
    // Mul scales about the origin, so the bounds are centred there first and moved to (cx, cy)
    // last. The smaller ratio keeps the proportions: 20 by 10 fitted into 100 by 100 takes min(10,
    // 5) = 5 and becomes 100 by 50.
    Move(-(r.x + r.width / 2), -(r.y + r.height / 2));
    const double scale = std::min(h / r.height, w / r.width);
    Mul(scale, scale);
    Move(cx, cy);
}

} // namespace vesk
