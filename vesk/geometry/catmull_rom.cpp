/*
 * Interpolates and resamples point lists with Catmull-Rom curves, and answers geometric questions
 * about such lists. A segment needs four points, so the ends of an open list borrow neighbours
 * from ClampPoint, which repeats the end, or PredictPoint, which extrapolates past it; closed
 * lists wrap around. CreateStroke measures each segment with a few chords, picks a point count
 * from that length and then evaluates Interp at even parameter steps. The polygon tests work on
 * the signs of cross products, so their results depend on the direction of the y axis. Nothing is
 * stored between calls.
 */
#include "vesk/geometry/catmull_rom.h"

#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;
using TList = std::vector<TPoint>;

// Resampling never asks for more points per segment than this, whatever length or step it is handed.
constexpr double kMaxSegmentPoints = 1 << 20;

int Count(const TList& list)
{
    return static_cast<int>(list.size());
}

double Distance(const TPoint& a, const TPoint& b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double d2 = dx * dx + dy * dy;
    return d2 != 0 ? std::sqrt(d2) : 0.0;
}

// Turn value at cur; its sign tells the direction of the turn prev -> cur -> next.
double Turn(const TPoint& prev, const TPoint& cur, const TPoint& next)
{
    // This is the cross product of the two edges: (0,0), (1,0), (1,1) gives 1 * 1 - 0 * 0 = 1, so
    // a turn from +x towards +y is positive and a straight run gives 0.
    return (next.y - cur.y) * (cur.x - prev.x) - (next.x - cur.x) * (cur.y - prev.y);
}

// Truncates a non-negative point count, bounded, and 0 for NaN.
int PointCount(double v)
{
    if (!(v > 0)) return 0;
    if (v >= kMaxSegmentPoints) return static_cast<int>(kMaxSegmentPoints);
    return static_cast<int>(v);
}

} // namespace

double CCatmullRom::Interp(double p0, double p1, double p2, double p3, double t)
{
    return Eval(Cubic(p0, p1, p2, p3), t);
}

CVector2<double> CCatmullRom::Interp(const CVector2<double>& p0, const CVector2<double>& p1,
                                     const CVector2<double>& p2, const CVector2<double>& p3, double t)
{
    return CVector2<double>(Interp(p0.x, p1.x, p2.x, p3.x, t), Interp(p0.y, p1.y, p2.y, p3.y, t));
}

// Evaluates the segment from point i to i + 1. The result is true even for an empty list, where
// the four points are all (0, 0).
bool CCatmullRom::GetPosClamp(const std::vector<CVector2<double>>& list, int i, double t, double* x,
                              double* y)
{
    const TPoint p = Interp(CPoints::ClampPoint(list, i - 1), CPoints::ClampPoint(list, i),
                            CPoints::ClampPoint(list, i + 1), CPoints::ClampPoint(list, i + 2), t);
    *x = p.x;
    *y = p.y;
    return true;
}

bool CCatmullRom::GetPosPredict(const std::vector<CVector2<double>>& list, int i, double t, double* x,
                                double* y)
{
    const TPoint p = Interp(CPoints::PredictPoint(list, i - 1), CPoints::PredictPoint(list, i),
                            CPoints::PredictPoint(list, i + 1), CPoints::PredictPoint(list, i + 2), t);
    *x = p.x;
    *y = p.y;
    return true;
}

// Spacing widens with length: 100 gives 20 points, 20 gives 10, 10 gives 5 and 1 gives 1. Only the
// first branch can grow without limit, so it alone goes through PointCount.
int CCatmullRom::SubdivNum(double length)
{
    if (length > 30) return PointCount(std::trunc(length / 5));
    if (length > 15) return static_cast<int>(length * 0.5);
    if (length >= 2) return 5;
    return 1;
}

void CCatmullRom::CreateStroke(const std::vector<CVector2<double>>& in_, std::vector<CVector2<double>>& out,
                               double step, bool closed)
{
    // Resampling a list into itself works on a copy.
    TList copy;
    // Without the copy, clearing out would also empty the input.
    const TList& in = (&in_ == &out) ? (copy = in_) : in_;
    out.clear();
    const int n = Count(in);
    const int segments = closed ? n : n - 1;
    for (int i = 0; i < segments; ++i) {
        TPoint p0, p1, p2, p3;
        if (closed) {
            p0 = in[(i - 1 + n) % n];
            p1 = in[i];
            p2 = in[(i + 1) % n];
            p3 = in[(i + 2) % n];
        } else {
            p0 = CPoints::PredictPoint(in, i - 1);
            p1 = CPoints::PredictPoint(in, i);
            p2 = CPoints::PredictPoint(in, i + 1);
            p3 = CPoints::PredictPoint(in, i + 2);
        }
        // Five chords between these parameters estimate the segment's length.
        static const double kProbe[6] = {0, 0.2, 0.4, 0.6, 0.8, 1};
        double length = 0;
        TPoint prev = Interp(p0, p1, p2, p3, kProbe[0]);
        for (int j = 1; j < 6; ++j) {
            const TPoint cur = Interp(p0, p1, p2, p3, kProbe[j]);
            length += Distance(prev, cur);
            prev = cur;
        }
        // A zero-length segment (repeated points) adds nothing; so does one that is not a number.
        if (!(length > 0)) continue;
        // A step of 0 selects the automatic count. Otherwise length 10 with step 3 gives 3 + 1 = 4
        // points at t 0, 0.25, 0.5 and 0.75, even in t but not exactly in distance.
        const int k = step != 0 ? PointCount(std::trunc(length / step) + 1) : SubdivNum(length);
        if (k <= 0) continue;
        const double inv = 1.0 / k;
        for (int j = 0; j < k; ++j)
            out.push_back(Interp(p0, p1, p2, p3, j * inv));
    }
    // Each segment emits its start but not its end, which the next segment supplies, so the final
    // point is added here. A closed curve thus repeats its first point; a single input point gives
    // an empty result.
    if (n >= 2) out.push_back(closed ? in[0] : in[n - 1]);
}

CVector2<double> CPoints::ClampPoint(const std::vector<CVector2<double>>& list, int i)
{
    if (list.empty()) return TPoint(0, 0);
    if (i < 0) return list.front();
    if (i >= Count(list)) return list.back();
    return list[i];
}

// Past either end of three or more points, the last change of direction is repeated once more, at
// a quarter of the end segment's length: after headings of 0 and 10 degrees the next is 20, and a
// segment 8 long puts the point 2 away. The same point comes back however far i lies outside.
CVector2<double> CPoints::PredictPoint(const std::vector<CVector2<double>>& list, int i)
{
    const int n = Count(list);
    if (n == 0) return TPoint(0, 0);
    if (i >= 0 && i < n) return list[i];
    if (n < 3) return i < 0 ? list.front() : list.back();
    TPoint a, b, c;
    if (i >= n) {
        a = list[n - 3];
        b = list[n - 2];
        c = list[n - 1];
    } else {
        a = list[2];
        b = list[1];
        c = list[0];
    }
    const double a1 = Angle(&b, &a);
    const double a2 = Angle(&c, &b);
    const double theta = a2 + (a2 - a1);
    const double d = Distance(b, c) / 4;
    return TPoint(c.x + d * std::cos(theta), c.y + d * std::sin(theta));
}

// Each corner casts one vote whatever its angle. The square (0,0), (1,0), (1,1), (0,1) has four
// positive turns and returns -1, which is counterclockwise with y pointing up. Balanced votes or
// points on one line return 0.
int CPoints::ClockWise(const std::vector<CVector2<double>>& list)
{
    const int n = Count(list);
    if (n < 3) return 0;
    int sum = 0;
    for (int k = 1; k <= n; ++k) {
        const double v = Turn(list[k - 1], list[k % n], list[(k + 1) % n]);
        if (v > 0)
            ++sum;
        else if (v < 0)
            --sum;
    }
    return sum > 0 ? -1 : sum < 0 ? 1 : 0;
}

int CPoints::Convex(const std::vector<CVector2<double>>& list)
{
    const int n = Count(list);
    if (n < 3) return 0;
    int mask = 0;
    for (int k = 1; k <= n; ++k) {
        const double v = Turn(list[k - 1], list[k % n], list[(k + 1) % n]);
        if (v < 0)
            mask |= 1;
        else if (v > 0)
            mask |= 2;
        // Both turn directions have been seen, so the outline is not convex and later corners
        // cannot change that.
        if (mask == 3) return -1;
    }
    return mask != 0 ? 1 : 0;
}

// The list must be a convex outline, in either direction; in a concave one an inner point can lie
// across the extension of an edge and return -1. Points on the border return 1.
int CPoints::InsideOutside(const std::vector<CVector2<double>>& list, double x, double y)
{
    const int n = Count(list);
    if (n < 3) return 0;
    // Every edge must see the point on the same side. An edge whose line passes through the point says
    // nothing, so it is compared against the last edge that did decide; comparing only neighbouring edges
    // would let such an edge hide a change of side and report points on an edge's extension as inside.
    double last = 0;
    for (int i = 0; i < n; ++i) {
        const TPoint& a = list[i];
        const TPoint& b = list[(i + 1) % n];
        const double v = (y - b.y) * (b.x - a.x) - (b.y - a.y) * (x - b.x);
        if (v * last < 0) return -1;
        if (v != 0) last = v;
    }
    return 1;
}

FRECT CPoints::MaxRect(const std::vector<CVector2<double>>& list)
{
    FRECT r;
    for (const TPoint& p : list)
        r.Add(p.x, p.y);
    return r;
}

// Distances are taken from the last point kept, so short steps add up: x values 0, 1, 2, 3, 4, 10
// with distance 3 leave 0, 3, 10. Both end points stay even when the last lies closer than
// distance.
void CPoints::Cull(std::vector<CVector2<double>>& list, double distance)
{
    const int n = Count(list);
    if (n <= 2) return;
    TList kept;
    kept.push_back(list[0]);
    for (int i = 1; i < n - 1; ++i) {
        if (Distance(kept.back(), list[i]) >= distance) kept.push_back(list[i]);
    }
    kept.push_back(list[n - 1]);
    list.swap(kept);
}

int CPoints::SameCoord(const std::vector<CVector2<double>>& list, const CVector2<double>& p)
{
    for (int i = 0; i < Count(list); ++i) {
        if (list[i].x == p.x && list[i].y == p.y) return i;
    }
    return -1;
}

// Squared distances suffice for comparing, so one root is taken at the end. Ties keep the lowest
// index. An empty list returns 0 with distance 0, just like an exact hit on the first point, so
// callers must check for it themselves.
int CPoints::NearestIndex(const std::vector<CVector2<double>>& list, double x, double y, double* distance)
{
    int best = 0;
    double best2 = 0;
    for (int i = 0; i < Count(list); ++i) {
        const double dx = list[i].x - x;
        const double dy = list[i].y - y;
        const double d2 = dx * dx + dy * dy;
        if (i == 0 || d2 < best2) {
            best = i;
            best2 = d2;
        }
    }
    if (distance) *distance = best2 > 0 ? std::sqrt(best2) : 0.0;
    return best;
}

// The value is twice the signed area of the triangle: (0,0), (4,0), (0,3) gives 3 * 4 - 0 = 12,
// from which Area makes 6. Swapping b and c flips the sign.
double CPoints::CrossProduct(const CVector2<double>& a, const CVector2<double>& b, const CVector2<double>& c)
{
    return (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
}

double CPoints::CrossProductAbs(const CVector2<double>& a, const CVector2<double>& b,
                                const CVector2<double>& c)
{
    return std::fabs(CrossProduct(a, b, c));
}

double CPoints::Area(const CVector2<double>& a, const CVector2<double>& b, const CVector2<double>& c)
{
    return CrossProductAbs(a, b, c) * 0.5;
}

} // namespace vesk
