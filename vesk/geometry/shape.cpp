/*
 * Builds polygon outlines for figures and thick lines, together with the line geometry they rest
 * on. CShape leaves its points in vertex: several centred figures are laid out around (0, 0) and
 * handed to Place, while lines are widened along the normal of their direction. For polylines
 * OffsetPass runs once per side, AppendJoin finds the corners through OffsetJoin and CLine::Cross,
 * and the second side is appended backwards so that both form one loop. CShape2 keeps the two
 * edges of a band as separate loops in outline. CLine::Cross works on endless lines; Between adds
 * the limits of a segment.
 */
#include "vesk/geometry/shape.h"

#include "vesk/geometry/catmull_rom.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;
using TList = std::vector<TPoint>;

constexpr double kPi = 3.14159265358979323846;
// The double value of cos(pi/2): normals are turned by the general rotation, so they keep it.
constexpr double kCosHalfPi = 6.123233995736766e-17;
// A thick polyline's join is bevelled once its mitre point lies farther than this many half-widths from
// the vertex, so that sharp turns do not throw long spikes.
constexpr double kMitreLimit = 10;

TPoint Unit(const TPoint& d)
{
    // A direction of length 0, or one so short that its squares underflow, is returned as it is
    // instead of being divided by 0. Two equal points therefore give a zero normal and no offset,
    // not NaN.
    const double l2 = d.x * d.x + d.y * d.y;
    if (l2 == 0) return d;
    const double l = std::sqrt(l2);
    if (l == 0) return d;
    return TPoint(d.x / l, d.y / l);
}

// A quarter turn from x towards y: (1, 0) becomes (0, 1) but for the tiny cosine term. This fixes
// which side of a line a positive offset lies on.
TPoint Normal(const TPoint& u)
{
    return TPoint(u.x * kCosHalfPi - u.y, u.y * kCosHalfPi + u.x);
}

// Turns u by the angle whose cosine and sine are given.
TPoint Turned(const TPoint& u, double c, double s)
{
    return TPoint(u.x * c - u.y * s, u.x * s + u.y * c);
}

// Places points given relative to the centre: turned by angle, then moved to (cx, cy).
void Place(TList& out, const TList& rel, double cx, double cy, double angle)
{
    // Appends to out without clearing it.
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (const TPoint& p : rel) {
        const TPoint t = Turned(p, c, s);
        out.emplace_back(cx + t.x, cy + t.y);
    }
}

// Clamps a point count, computed as a double, to lo ... hi (lo for NaN).
int PointCount(double k, int lo, int hi)
{
    // The limits are tested on the double because casting a value beyond the int range is
    // undefined.
    if (k >= hi) return hi;
    if (k > lo) return static_cast<int>(k);
    return lo;
}

// Where the offset lines of the edges prev -> cur (normal na) and cur -> next (normal nb) meet at offset
// h; false when they are parallel.
bool OffsetJoin(const TPoint& prev, const TPoint& cur, const TPoint& next, const TPoint& na, const TPoint& nb,
                double h, TPoint* join)
{
    const TPoint a1 = prev + na * h;
    const TPoint a2 = cur + na * h;
    const TPoint b1 = cur + nb * h;
    const TPoint b2 = next + nb * h;
    const CLine l1(&a1, &a2);
    const CLine l2(&b1, &b2);
    return l1.Cross(&l2, join);
}

// Appends the join of a thick polyline at cur: the mitre point, the offset along the incoming edge when
// the edges are parallel, or the two offset points (a bevel) past the mitre limit.
void AppendJoin(const TPoint& prev, const TPoint& cur, const TPoint& next, double h, TList& out)
{
    const TPoint na = Normal(Unit(cur - prev));
    const TPoint nb = Normal(Unit(next - cur));
    TPoint join;
    if (!OffsetJoin(prev, cur, next, na, nb, h, &join)) {
        out.push_back(cur + na * h);
        return;
    }
    const TPoint d = join - cur;
    // Squares make the sign of h irrelevant, which is needed because the second side is built with
    // a negative h. The mitre point lies |h| / cos(turn / 2) from the vertex: 1.41 |h| for a right
    // angle, past the limit of 10 for turns above about 168.5 degrees.
    if (d.x * d.x + d.y * d.y > kMitreLimit * kMitreLimit * (h * h)) {
        out.push_back(cur + na * h);
        out.push_back(cur + nb * h);
        return;
    }
    out.push_back(join);
}

// One side of a thick polyline; vertex k takes prev(k) and next(k) as neighbours, or only one edge at an
// open end.
template <class Prev, class Next> TList OffsetPass(const TList& p, double h, bool open, Prev prev, Next next)
{
    // A bevel adds two points for one vertex, so side can grow longer than p. An open path needs
    // at least two points, since its ends read p[1] and p[k - 1].
    const int n = static_cast<int>(p.size());
    TList side;
    side.reserve(n);
    for (int k = 0; k < n; ++k) {
        if (open && k == 0)
            side.push_back(p[0] + Normal(Unit(p[1] - p[0])) * h);
        else if (open && k == n - 1)
            side.push_back(p[k] + Normal(Unit(p[k] - p[k - 1])) * h);
        else
            AppendJoin(p[prev(k)], p[k], p[next(k)], h, side);
    }
    return side;
}

} // namespace

void CLine::Set(const CLine* other)
{
    p1 = other->p1;
    p2 = other->p2;
}

void CLine::Set(const CVector2<double>* a, const CVector2<double>* b)
{
    p1 = *a;
    p2 = *b;
}

void CLine::Set(double x1, double y1, double x2, double y2)
{
    p1 = TPoint(x1, y1);
    p2 = TPoint(x2, y2);
}

// Tests whether v lies between the perpendiculars through p1 and p2; it need not be on the line.
// For (0, 0)-(10, 0), (5, 3) passes and (12, 0) fails at p2 with a product of -1. At an end itself
// the zero vector gives 0, which passes.
bool CLine::Between(const CVector2<double>* v) const
{
    const TPoint a = Unit(*v - p1);
    const TPoint b = Unit(p2 - p1);
    const TPoint c = Unit(*v - p2);
    const TPoint d = Unit(p1 - p2);
    return a.x * b.x + a.y * b.y >= 0 && c.x * d.x + c.y * d.y >= 0;
}

// Horizontal and vertical lines are split off first so that no slope has a zero run and no
// division uses a zero slope. Parallel lines, coinciding ones included, give false, and *out is
// written only on success.
bool CLine::Cross(const CLine* other, CVector2<double>* out) const
{
    const double ax1 = p1.x, ay1 = p1.y, ax2 = p2.x, ay2 = p2.y;
    const double bx1 = other->p1.x, by1 = other->p1.y, bx2 = other->p2.x, by2 = other->p2.y;
    const bool otherVertical = bx1 == bx2;
    const bool otherHorizontal = by1 == by2;
    double x = 0;
    double y = 0;
    if (ay1 == ay2) {
        if (otherVertical) {
            x = bx1;
            y = ay1;
        } else if (otherHorizontal)
            return false;
        else {
            const double sb = (by2 - by1) / (bx2 - bx1);
            x = (ay1 - by1) / sb + bx1;
            y = ay1;
        }
    } else if (ax1 == ax2) {
        if (otherHorizontal) {
            x = ax1;
            y = by1;
        } else if (otherVertical)
            return false;
        else {
            const double sb = (by2 - by1) / (bx2 - bx1);
            x = ax1;
            y = (ax1 - bx1) * sb + by1;
        }
    } else {
        const double sa = (ay2 - ay1) / (ax2 - ax1);
        if (otherHorizontal) {
            x = (by1 - ay1) / sa + ax1;
            y = by1;
        } else if (otherVertical) {
            x = bx1;
            y = (bx1 - ax1) * sa + ay1;
        } else {
            const double sb = (by2 - by1) / (bx2 - bx1);
            // Equal slopes would divide by 0 below. For y = x and the line through (0, 4) and (4,
            // 0): sa = 1, sb = -1, ca = 0, cb = 4, so x = 4 / 2 = 2 and y = 2.
            if (sa == sb) return false;
            const double ca = ay1 - ax1 * sa;
            const double cb = by1 - bx1 * sb;
            x = (cb - ca) / (sa - sb);
            y = x * sa + ca;
        }
    }
    // A slope that underflowed to 0 or overflowed gives no usable point: report no crossing.
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    *out = TPoint(x, y);
    return true;
}

// Only range is taken as a segment. The crossing is stored before the range test, so *out can
// change although the answer is false.
bool CLine::CrossBetween(const CLine* other, const CLine* range, CVector2<double>* out) const
{
    if (!Cross(other, out)) return false;
    return range->Between(out);
}

// Measures to the endless line; foot_ may be null. Two equal points define no line: the foot is
// then that point and the distance DBL_MAX. foot_ must not point at v, which is read again after
// the foot has been written.
double CLine::VerticalDistance(const CVector2<double>* v, CVector2<double>* foot_) const
{
    TPoint local;
    TPoint& foot = foot_ ? *foot_ : local;
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double s = x1 != x2 ? (y2 - y1) / (x2 - x1) : 0.0;
    // A slope too steep to represent counts as vertical, one too flat as horizontal.
    if (x1 == x2 || !std::isfinite(s)) {
        foot.x = x1;
        if (y1 == y2) {
            foot.y = y1;
            return DBL_MAX;
        }
        foot.y = v->y;
        return std::fabs(x1 - v->x);
    }
    if (y1 == y2 || s == 0) {
        foot = TPoint(v->x, y1);
        return std::fabs(y1 - v->y);
    }
    const double c = y1 - s * x1;
    // The foot is where y = s x + c meets the line of slope q through v. For y = x and v = (2, 0),
    // q = -1 and the foot is (1, 1). s and q have opposite signs, so s - q is never 0.
    const double q = -1 / s;
    foot.x = (v->y - q * v->x - c) / (s - q);
    foot.y = s * foot.x + c;
    const double dx = v->x - foot.x;
    const double dy = v->y - foot.y;
    const double d2 = dx * dx + dy * dy;
    return d2 > 0 ? std::sqrt(d2) : 0.0;
}

// Mirrors v in the line by going on as far again beyond the foot. The foot is a local, so out may
// be v itself.
void CLine::VerticalOpposite(const CVector2<double>* v, CVector2<double>* out) const
{
    TPoint foot;
    VerticalDistance(v, &foot);
    *out = TPoint(2 * foot.x - v->x, 2 * foot.y - v->y);
}

void CLine::MoveParallel(double d)
{
    // Taken before either point moves, since p2 - p1 changes once p1 has been shifted.
    const TPoint n = Normal(Unit(p2 - p1));
    p1 += n * d;
    p2 += n * d;
}

bool CLine::CrossVertical(const CVector2<double>& a, const CVector2<double>& b, double x,
                          CVector2<double>& out)
{
    if (a.x == b.x) return false;
    const double y = (x - a.x) * ((b.y - a.y) / (b.x - a.x)) + a.y;
    if (!std::isfinite(y)) return false;
    out = TPoint(x, y);
    return true;
}

bool CLine::CrossHorizontal(const CVector2<double>& a, const CVector2<double>& b, double y,
                            CVector2<double>& out)
{
    if (a.y == b.y) return false;
    // A vertical line needs no case of its own: its slope is infinite, the quotient becomes 0 and
    // x = a.x.
    const double x = (y - a.y) / ((b.y - a.y) / (b.x - a.x)) + a.x;
    if (!std::isfinite(x)) return false;
    out = TPoint(x, y);
    return true;
}

void CShape::Rect(double cx, double cy, double w, double h, double angle)
{
    vertex.clear();
    const double hw = w / 2;
    const double hh = h / 2;
    Place(vertex, {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}}, cx, cy, angle);
}

// Follows the corner order of Rect with edge midpoints in between, so even indices are corners and
// odd ones midpoints.
void CShape::Rect8(double cx, double cy, double w, double h, double angle)
{
    vertex.clear();
    const double hw = w / 2;
    const double hh = h / 2;
    Place(vertex, {{-hw, -hh}, {0, -hh}, {hw, -hh}, {hw, 0}, {hw, hh}, {0, hh}, {-hw, hh}, {-hw, 0}}, cx, cy,
          angle);
}

void CShape::RoundRect(double cx, double cy, double w, double h, double angle, double ratio)
{
    // With a radius of 0 the arcs would still put a run of equal points at each corner.
    if (ratio == 0) {
        Rect(cx, cy, w, h, angle);
        return;
    }
    SetRoundRect(vertex, cx, cy, w, h, ratio);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    for (TPoint& p : vertex) {
        const TPoint t = Turned(TPoint(p.x - cx, p.y - cy), c, s);
        p = TPoint(cx + t.x, cy + t.y);
    }
}

void CShape::SetRoundRect(std::vector<CVector2<double>>& list, double cx, double cy, double w, double h,
                          double ratio)
{
    const double r = std::min(w / 2, h / 2) * ratio;
    const double x0 = cx - w / 2;
    const double x1 = cx + w / 2;
    const double y0 = cy - h / 2;
    const double y1 = cy + h / 2;
    // One step per 8 units of quarter arc, held to 16..256: r = 100 has an arc of 157 and gets 19
    // steps, r = 50 would get 9 and is raised to 16.
    const int n = PointCount(std::trunc(2 * kPi * r * 0.25 * 0.125), 16, 256);
    // Where two arcs meet there is no straight part, and its second end would repeat the first.
    // For w = 100, h = 60, ratio = 1 the radius is 30: flatX holds, flatY does not.
    const bool flatX = x1 - r > x0 + r;
    const bool flatY = y1 - r > y0 + r;
    list.clear();
    // One quarter arc about (ox, oy), its end points left out; sx, sy pick the quadrant and sineAlongX
    // whether the sine of the angle runs along x or along y.
    auto arc = [&](double ox, double oy, double sx, double sy, bool sineAlongX) {
        for (int t = 1; t < n; ++t) {
            const double a = (static_cast<double>(t) / n) * (kPi / 2);
            const double along = r * std::sin(a);
            const double across = r * std::cos(a);
            if (sineAlongX)
                list.emplace_back(ox + sx * along, oy + sy * across);
            else
                list.emplace_back(ox + sx * across, oy + sy * along);
        }
    };
    // Runs along the y0, x1, y1 and x0 sides in turn. Sine along x and along y alternate so that
    // each arc starts where the side before it ended.
    list.emplace_back(x0 + r, y0);
    if (flatX) list.emplace_back(x1 - r, y0);
    arc(x1 - r, y0 + r, 1, -1, true);
    list.emplace_back(x1, y0 + r);
    if (flatY) list.emplace_back(x1, y1 - r);
    arc(x1 - r, y1 - r, 1, 1, false);
    list.emplace_back(x1 - r, y1);
    if (flatX) list.emplace_back(x0 + r, y1);
    arc(x0 + r, y1 - r, -1, 1, true);
    list.emplace_back(x0, y1 - r);
    if (flatY) list.emplace_back(x0, y0 + r);
    arc(x0 + r, y0 + r, -1, -1, false);
}

void CShape::Ellipse(double cx, double cy, double w, double h, double angle)
{
    vertex.clear();
    const double rx = w / 2;
    const double ry = h / 2;
    // One point per 8 units of the circle with the larger radius, within 32..512: w = 400, h = 100
    // gives 157. The start is not repeated at the end.
    const int n = PointCount(std::trunc(std::max(ry, rx) * (2 * kPi) * 0.125), 32, 512);
    TList rel;
    rel.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = (static_cast<double>(i) / n) * 2 * kPi;
        rel.emplace_back(rx * std::cos(a), ry * std::sin(a));
    }
    Place(vertex, rel, cx, cy, angle);
}

void CShape::Ellipse(double cx, double cy, double r)
{
    vertex.clear();
    const int n = PointCount(std::trunc((2 * kPi) * r * 0.125), 32, 512);
    vertex.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double a = (static_cast<double>(i) / n) * 2 * kPi;
        vertex.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
    }
}

// For positive n the points satisfy |x / (w/2)|^n + |y / (h/2)|^n = 1: n = 2 is the plain ellipse,
// larger values approach the rectangle. The sign is put back after the power because a negative
// base with a fractional exponent gives NaN.
void CShape::SuperEllipse(double cx, double cy, double w, double h, double n, double angle)
{
    vertex.clear();
    auto sgn = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
    const double e = 2 / n;
    TList rel;
    rel.reserve(512);
    for (int i = 0; i < 512; ++i) {
        const double a = i * (1.0 / 512) * 2 * kPi;
        const double c = std::cos(a);
        const double s = std::sin(a);
        rel.emplace_back(sgn(c) * std::pow(std::fabs(c), e) * (w / 2),
                         sgn(s) * std::pow(std::fabs(s), e) * (h / 2));
    }
    Place(vertex, rel, cx, cy, angle);
}

void CShape::NAngle(double cx, double cy, int count, double r, double angle)
{
    if (count < 3) return;
    TList rel;
    rel.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Subtracting a quarter turn puts the first corner at (0, -r) before angle is applied.
        const double a = (static_cast<double>(i) / count) * 2 * kPi - kPi / 2;
        rel.emplace_back(r * std::cos(a), r * std::sin(a));
    }
    Place(vertex, rel, cx, cy, angle);
}

// w1 and w2 are offsets to either side, so the ends are twice as wide. (0, 0)-(10, 0) with 1 and 2
// gives (0, 1), (0, -1), (10, -2), (10, 2).
void CShape::NLine(double x1, double y1, double w1, double x2, double y2, double w2)
{
    const TPoint a(x1, y1);
    const TPoint b(x2, y2);
    const TPoint n = Normal(Unit(b - a));
    vertex = {a + n * w1, a - n * w1, b - n * w2, b + n * w2};
}

// Each end is also pushed outwards by its own offset, giving square caps: the same line with 1 and
// 2 reaches from x = -1 to 12.
void CShape::NLineCap(double x1, double y1, double w1, double x2, double y2, double w2)
{
    const TPoint a(x1, y1);
    const TPoint b(x2, y2);
    const TPoint u = Unit(b - a);
    const TPoint n = Normal(u);
    vertex = {a + n * w1 - u * w1, a - n * w1 - u * w1, b - n * w2 + u * w2, b + n * w2 + u * w2};
}

void CShape::NLineTri(double x1, double y1, double x2, double y2, double w)
{
    const TPoint a(x1, y1);
    const TPoint b(x2, y2);
    const TPoint n = Normal(Unit(b - a));
    vertex = {a + n * w, a - n * w, b};
}

// t places the widest point as a fraction of the segment and is not clamped.
void CShape::NLineDia(double x1, double y1, double x2, double y2, double w, double t)
{
    const TPoint a(x1, y1);
    const TPoint b(x2, y2);
    const TPoint d = b - a;
    const TPoint n = Normal(Unit(d));
    const TPoint m = a + d * t;
    vertex = {a, m + n * w, b, m - n * w};
}

void CShape::NLineHexa(double x1, double y1, double x2, double y2, double w, double c, double l)
{
    // The full-width section keeps its length but is pushed back inside the segment.
    const double a = c - l * 0.5;
    const double b = c + l * 0.5;
    // c and l are fractions of the segment. c = 0.9, l = 0.4 asks for 0.7..1.1 and gets 0.6..1; c
    // = 0.1 asks for -0.1..0.3 and gets 0..0.4. The section fits only while l is at most 1.
    const double b1 = a < 0 ? b - a : b;
    const double a1 = std::max(0.0, a);
    const double a2 = b1 > 1 ? a1 - (b1 - 1) : a1;
    const double b2 = std::min(1.0, b1);
    const TPoint p(x1, y1);
    const TPoint q(x2, y2);
    const TPoint d = q - p;
    const TPoint n = Normal(Unit(d));
    const TPoint pa = p + d * a2;
    const TPoint pb = p + d * b2;
    vertex = {p, pa + n * w, pb + n * w, q, pb - n * w, pa - n * w};
}

// Here w is the full width, unlike in the two-point form. The second pass uses the same normals
// with a negative offset, and its reversal lets the outline go out along one side and return along
// the other. Fewer than two points leave vertex empty.
void CShape::NLine(const std::vector<CVector2<double>>& points_, double w)
{
    const TList points = points_; // vertex may be the input
    vertex.clear();
    const int n = static_cast<int>(points.size());
    if (n < 2) return;
    auto prev = [](int k) { return k - 1; };
    auto next = [](int k) { return k + 1; };
    const TList out = OffsetPass(points, w / 2, true, prev, next);
    const TList back = OffsetPass(points, -w / 2, true, prev, next);
    vertex = out;
    vertex.insert(vertex.end(), back.rbegin(), back.rend());
}

// Expects the last point to repeat the first, as CloseVertex leaves it, hence at least 4 points
// for a triangle. Both sides then end where they began, so the two steps joining them run over one
// seam in opposite directions and enclose no area.
void CShape::NFrame(const std::vector<CVector2<double>>& points_, double w)
{
    const TList points = points_; // vertex may be the input
    vertex.clear();
    const int n = static_cast<int>(points.size());
    if (n < 4) return;
    // The last point repeats the first, so the neighbours around the closing vertex skip it.
    auto prev = [n](int k) { return k == 0 ? n - 2 : k - 1; };
    // For a square held as 5 points, vertex 0 has 3 before it and vertex 4 has 1 after it. Taking
    // the repeated point as neighbour would give an edge without length or normal.
    auto next = [n](int k) { return k == n - 1 ? 1 : k + 1; };
    const TList out = OffsetPass(points, w / 2, false, prev, next);
    const TList back = OffsetPass(points, -w / 2, false, prev, next);
    vertex = out;
    vertex.insert(vertex.end(), back.rbegin(), back.rend());
}

// Radius r alternates with k * r half a step later, starting at the angle -pi/2. count = 4 gives 8
// points, 45 degrees apart.
void CShape::Gear(double cx, double cy, double r, double k, int count)
{
    vertex.clear();
    if (count <= 0) return;
    const double step = 2 * kPi / count;
    vertex.reserve(2 * static_cast<size_t>(count));
    for (int i = 0; i < 2 * count; ++i) {
        double a = (i / 2) * step;
        if (i % 2 == 1) a += step / 2;
        const double radius = i % 2 == 0 ? r : k * r;
        vertex.emplace_back(cx + radius * std::cos(a - kPi / 2), cy + radius * std::sin(a - kPi / 2));
    }
}

void CShape::CloseVertex()
{
    if (!vertex.empty()) vertex.push_back(vertex.front());
}

// Builds a band along a closed polygon whose first point is not repeated; the modulo wraps the
// neighbours. The input is copied before outline is reset, so it may be one of outline's own
// lists. No points give two empty loops.
void CShape2::Frame(const std::vector<CVector2<double>>& points_, double w, bool inner)
{
    const TList points = points_;
    outline.assign(2, TList());
    const int n = static_cast<int>(points.size());
    if (n == 0) return;
    const int orientation = CPoints::ClockWise(points);
    // w = 6 gives offsets 6 and 0 for the inner band, whose second loop follows the polygon
    // itself, and 3 and -3 otherwise.
    const double h[2] = {inner ? w : w / 2, inner ? 0.0 : -w / 2};
    // Normals point into the polygon for the inner band, whatever its orientation.
    const double turn = inner && orientation == 1 ? -kPi / 2 : kPi / 2;
    const double c = std::cos(turn);
    const double s = std::sin(turn);
    for (int i = 0; i < n; ++i) {
        const TPoint& pred = points[(i - 1 + n) % n];
        const TPoint& cur = points[i];
        const TPoint& succ = points[(i + 1) % n];
        const TPoint na = Turned(Unit(cur - pred), c, s);
        const TPoint nb = Turned(Unit(succ - cur), c, s);
        for (int o = 0; o < 2; ++o) {
            TPoint join;
            if (!OffsetJoin(pred, cur, succ, na, nb, h[o], &join)) join = cur + na * h[o];
            // The first loop keeps a join only where InsideOutside answers 1, so it can have fewer
            // points than the polygon; the second keeps them all.
            if (o == 1 || CPoints::InsideOutside(points, join.x, join.y) == 1) outline[o].push_back(join);
        }
    }
    // Both loops were built in the same order. Reversing one makes them run against each other, so
    // their windings can cancel under a non-zero rule.
    std::reverse(outline[0].begin(), outline[0].end());
}

} // namespace vesk
