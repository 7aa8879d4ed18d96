/*
 * Collects polygon sides as pairs of point pointers and finds where a scan line crosses them. The
 * points are not copied, so they have to outlive the list. CalcSideInfo has to run once the sides
 * are added, and again if points move, since FindIntersection and Get read the values it stores.
 * AddInside passes on only the end points, so its output needs a CalcSideInfo of its own.
 */
#include "vesk/geometry/polygon.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vesk {

void CPolygonInfo::Init()
{
    osaaMag = 1;
    fill = 1;
    rule = 0;
    aa = osaa = binarise = keepLarger = mix = mixOption = 0;
    density = nullptr;
}

bool CPolySides::Add(CVector2<double>* p1, CVector2<double>* p2)
{
    try {
        TPolySide s;
        s.p1 = p1;
        s.p2 = p2;
        sides.push_back(s);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CPolySides::CalcSideInfo()
{
    for (TPolySide& s : sides) {
        const double dx = s.p2->x - s.p1->x;
        const double dy = s.p2->y - s.p1->y;
        s.xIsLong = std::fabs(dx) > std::fabs(dy) ? 1 : 0;
        s.slope = dy != 0 ? dx / dy : 0.0;
        s.upper = s.p1->y < s.p2->y ? 1 : 0;
    }
}

void CPolySides::AddInside(CPolySides& out, double y, double h) const
{
    const double bottom = y + h;
    for (const TPolySide& s : sides) {
        const double y1 = s.p1->y, y2 = s.p2->y;
        // The two halves serve the two directions: with y = 10 and h = 5, a side from 20 to 12
        // passes the first, one from 12 to 20 the second.
        if ((y1 >= y && y2 <= bottom) || (y1 <= bottom && y2 >= y)) out.Add(s.p1, s.p2);
    }
}

bool CPolySides::FindIntersection(int i, double y, double* x, bool& xLong) const
{
    const TPolySide& s = sides[size_t(i)];
    const double y1 = s.p1->y, y2 = s.p2->y;
    if (y1 == y2) return false;
    // Set before the range test, so xLong can turn true even when no crossing is found; it is
    // never reset here.
    if (s.xIsLong) xLong = true;
    const double ys = y + kScanOffset;
    const double lo = std::min(y1, y2), hi = std::max(y1, y2);
    if (ys < lo || ys > hi) return false;
    const double x0 = y1 > y2 ? s.p2->x : s.p1->x;
    *x = (ys - lo) * s.slope + x0;
    return true;
}

void CPolySides::Get(int i, CVector2<double>** p1, CVector2<double>** p2, double* slope) const
{
    const TPolySide& s = sides[size_t(i)];
    *p1 = s.p1;
    *p2 = s.p2;
    *slope = s.slope;
}

void CPolySides::Get(int i, CVector2<double>** p1, CVector2<double>** p2, bool* upper) const
{
    const TPolySide& s = sides[size_t(i)];
    *p1 = s.p1;
    *p2 = s.p2;
    *upper = s.upper != 0;
}

} // namespace vesk
