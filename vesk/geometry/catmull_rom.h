// Uniform Catmull-Rom interpolation of point lists, and questions about point lists: orientation,
// convexity, containment, bounds, extrapolation beyond the ends and thinning.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

class CCatmullRom
{
public:
    // One coordinate of the segment from p1 to p2 with neighbours p0 and p3; C(0) = p1, C(1) = p2.
    static double Interp(double p0, double p1, double p2, double p3, double t);
    static CVector2<double> Interp(const CVector2<double>& p0, const CVector2<double>& p1,
                                   const CVector2<double>& p2, const CVector2<double>& p3, double t);

    // The same coordinate as a cubic in t, for many values of t on one segment: Eval(Cubic(p0, p1, p2,
    // p3), t) is Interp(p0, p1, p2, p3, t) bit for bit (the same operations in the same order).
    struct TCubic
    {
        double c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    };
    static TCubic Cubic(double p0, double p1, double p2, double p3)
    {
        const double m1 = (p2 - p0) / 2;
        const double m2 = (p3 - p1) / 2;
        return TCubic{p1, m1, -3 * p1 + 3 * p2 - 2 * m1 - m2, 2 * p1 - 2 * p2 + m1 + m2};
    }
    static double Eval(const TCubic& c, double t)
    {
        const double t2 = t * t;
        const double t3 = t2 * t;
        return c.c0 + c.c1 * t + c.c2 * t2 + c.c3 * t3;
    }

    // The segment from list[i] to list[i + 1]; neighbours by CPoints::ClampPoint or CPoints::PredictPoint.
    static bool GetPosClamp(const std::vector<CVector2<double>>& list, int i, double t, double* x, double* y);
    static bool GetPosPredict(const std::vector<CVector2<double>>& list, int i, double t, double* x,
                              double* y);

    // Points per segment of the given length when no step is given.
    static int SubdivNum(double length);

    // Resamples in into out: about one point per step of length along every segment (step 0: SubdivNum),
    // through every point of in, ending on the last point (open) or back on the first (closed).
    static void CreateStroke(const std::vector<CVector2<double>>& in, std::vector<CVector2<double>>& out,
                             double step, bool closed);
};

class CPoints
{
public:
    static CVector2<double> ClampPoint(const std::vector<CVector2<double>>& list, int i);
    // The point at i, or for i beyond either end one extrapolated point that continues the last turn.
    static CVector2<double> PredictPoint(const std::vector<CVector2<double>>& list, int i);

    // 1 or -1 by the majority of turns (a square running right, down, left on the canvas gives -1); 0 with
    // fewer than 3 points or no majority.
    static int ClockWise(const std::vector<CVector2<double>>& list);
    // 1 convex, -1 not convex, 0 with fewer than 3 points or all points collinear.
    static int Convex(const std::vector<CVector2<double>>& list);
    // 1 inside, -1 outside a convex polygon; 0 with fewer than 3 points. Points on an edge count as inside.
    static int InsideOutside(const std::vector<CVector2<double>>& list, double x, double y);

    static FRECT MaxRect(const std::vector<CVector2<double>>& list);
    // Drops every inner point closer than distance to the previously kept one; the ends always stay.
    static void Cull(std::vector<CVector2<double>>& list, double distance);
    static int SameCoord(const std::vector<CVector2<double>>& list, const CVector2<double>& p);
    static int NearestIndex(const std::vector<CVector2<double>>& list, double x, double y, double* distance);

    static double CrossProduct(const CVector2<double>& a, const CVector2<double>& b,
                               const CVector2<double>& c);
    static double CrossProductAbs(const CVector2<double>& a, const CVector2<double>& b,
                                  const CVector2<double>& c);
    static double Area(const CVector2<double>& a, const CVector2<double>& b, const CVector2<double>& c);

    // Grows a closed polygon by dx horizontally and dy vertically (moves each edge outward and crosses
    // neighbouring edges); false when two neighbouring edges are parallel. Defined in nearest.cpp.
    static bool ExtendPoints(const std::vector<CVector2<double>>& in, std::vector<CVector2<double>>& out,
                             int dx, int dy);
};

} // namespace vesk
