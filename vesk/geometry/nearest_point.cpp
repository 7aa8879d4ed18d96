/*
 * Finds the nearest place on a Bezier path, a point list or a polyline, writes polylines into
 * tables indexed by integer x, and grows polygons. The path search samples all sides coarsely and
 * then the best one finely, while the polyline search measures perpendiculars. The list form of
 * MappingEdgeY hands each pair of neighbours to the segment form, which skips those it cannot
 * place.
 */
#include "vesk/geometry/nearest_point.h"

#include "vesk/geometry/shape.h"

#include <cmath>

namespace vesk {

namespace {

using TPoint = CVector2<double>;
using TList = std::vector<TPoint>;

double Distance2At(const CBezierPath* path, int side, double t, double x, double y)
{
    double px = 0;
    double py = 0;
    path->GetPos(side, t, &px, &py);
    const double dx = px - x;
    const double dy = py - y;
    return dx * dx + dy * dy;
}

} // namespace

double NearestPos(const CBezierPath* path, double x, double y, int* side_, double* t_)
{
    int side = 0;
    double t = 0;
    double best = 0;
    if (path && path->Num() > 0) {
        static const double kCoarse[6] = {0,   0.16666666666666666, 0.3333333333333333,
                                          0.5, 0.6666666666666666,  0.8333333333333334};
        best = Distance2At(path, 0, 0, x, y);
        for (int i = 0; i < path->Num(); ++i) {
            for (int j = i == 0 ? 1 : 0; j < 6; ++j) {
                const double d2 = Distance2At(path, i, kCoarse[j], x, y);
                if (d2 < best) {
                    best = d2;
                    side = i;
                    t = kCoarse[j];
                }
            }
        }
        // Refine on the chosen side about twice per unit of length. The coarse candidate stays in the
        // running, so the place reported is always the one whose distance is reported.
        const double m = std::trunc(2 * path->Length(side, 16));
        // A side of length 10 gets 20 steps, t = 0, 0.05 and so on to 0.95. The upper limit bounds
        // the work and keeps the cast in range; if the length is not a number, the coarse result
        // stands.
        if (m >= 1 && m < (1 << 20)) {
            const int steps = static_cast<int>(m);
            for (int j = 0; j < steps; ++j) {
                const double tj = j / m;
                const double d2 = Distance2At(path, side, tj, x, y);
                if (d2 < best) {
                    best = d2;
                    t = tj;
                }
            }
        }
    }
    if (side_) *side_ = side;
    if (t_) *t_ = t;
    return best > 0 ? std::sqrt(best) : 0.0;
}

double NearestVertex(const std::vector<CVector2<double>>& list, double x, double y, int* index)
{
    double distance = 0;
    const int i = CPoints::NearestIndex(list, x, y, &distance);
    if (index) *index = i;
    return distance;
}

double NearestPos(const std::vector<CVector2<double>>& list, bool closed, double x, double y, int* index_,
                  double* fx, double* fy)
{
    const int n = static_cast<int>(list.size());
    // An empty list gives no segment in either mode, so the remainder by n is never taken with n =
    // 0.
    const int segments = closed ? n : n - 1;
    const TPoint v(x, y);
    int index = -1;
    double best = 0;
    for (int i = 0; i < segments; ++i) {
        const CLine line(&list[i], &list[(i + 1) % n]);
        if (!line.Between(&v)) continue;
        TPoint foot;
        const double d = line.VerticalDistance(&v, &foot);
        // Index -1 means nothing found yet; it is tested first because best starts at 0, which no
        // distance could undercut.
        if (index == -1 || d < best) {
            index = i;
            best = d;
            if (fx) *fx = foot.x;
            if (fy) *fy = foot.y;
        }
    }
    if (index_) *index_ = index;
    return best;
}

void MappingEdgeY(const CVector2<double>& a, const CVector2<double>& b, double* values, int width,
                  bool maximum)
{
    // Written as a negation so that coordinates that are not numbers are turned away too. A
    // segment that is vertical, runs leftwards or has an end outside the table is skipped whole.
    if (!values || !(a.x >= 0 && a.x < b.x && b.x < width)) return;
    const double slope = (b.y - a.y) / (b.x - a.x);
    double y = a.y;
    double x0 = a.x;
    const double f = a.x - std::trunc(a.x);
    // Moves the start to the next integer x: from (1.5, 10) to (4.5, 40) the slope is 10, so x0 is
    // 2 with y = 15, and entries 2, 3 and 4 get 15, 25 and 35.
    if (f != 0) {
        x0 = a.x + (1 - f);
        if (b.x <= x0) return;
        y += (1 - f) * slope;
    }
    const int last = static_cast<int>(b.x);
    for (int x = static_cast<int>(x0); x <= last; ++x) {
        if (!maximum || y > values[x]) values[x] = y;
        y += slope;
    }
}

void MappingEdgeY(const std::vector<CVector2<double>>& list, double* values, int width, bool maximum)
{
    for (size_t k = 0; k + 1 < list.size(); ++k)
        MappingEdgeY(list[k], list[k + 1], values, width, maximum);
}

bool CPoints::ExtendPoints(const std::vector<CVector2<double>>& in_, std::vector<CVector2<double>>& out,
                           int dx, int dy)
{
    TList copy;
    const TList& in = (&in_ == &out) ? (copy = in_) : in_;
    const int n = static_cast<int>(in.size());
    TPoint c(0, 0);
    for (const TPoint& p : in)
        c += p;
    if (n > 0) c /= static_cast<double>(n);
    std::vector<CLine> edges;
    edges.reserve(n);
    for (int i = 0; i < n; ++i) {
        TPoint a = in[i];
        TPoint b = in[(i + 1) % n];
        const double mx = (a.x + b.x) / 2;
        const double my = (a.y + b.y) / 2;
        // Each edge moves along one axis, away from the mean of the corners. For a square from (0,
        // 0) to (10, 10) with dx = 2 and dy = 3, the edge at y = 0 goes to -3 and the one at x =
        // 10 to 12.
        if (std::fabs(b.y - a.y) <= std::fabs(b.x - a.x)) {
            const double d = c.y <= my ? dy : -dy;
            a.y += d;
            b.y += d;
        } else {
            const double d = c.x <= mx ? dx : -dx;
            a.x += d;
            b.x += d;
        }
        edges.emplace_back(&a, &b);
    }
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        // Edges i and i + 1 meet at the corner that was in[i + 1], so out is shifted by one
        // against in. On false, the corners after the failing one are not computed.
        if (!edges[i].Cross(&edges[(i + 1) % n], &out[i])) return false;
    }
    return true;
}

} // namespace vesk
