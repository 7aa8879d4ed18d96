// Outline shapes (rectangles, round rectangles, ellipses, polygons, stars, thick lines and polylines, frame
// bands) as point lists for the polygon fills, and the straight line with its crossing and projection
// questions.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

// The infinite line through p1 and p2; the segment is the part between them. p1 may equal p2.
class CLine
{
public:
    CVector2<double> p1;
    CVector2<double> p2;

    CLine() = default;
    explicit CLine(const CLine* other) { Set(other); }
    CLine(const CVector2<double>* a, const CVector2<double>* b) { Set(a, b); }
    CLine(double x1, double y1, double x2, double y2) { Set(x1, y1, x2, y2); }

    void Set(const CLine* other);
    void Set(const CVector2<double>* a, const CVector2<double>* b);
    void Set(double x1, double y1, double x2, double y2);

    // Whether v projects onto the closed segment.
    bool Between(const CVector2<double>* v) const;
    // Where the two infinite lines meet. False, with out unchanged, for parallel lines and wherever the
    // meeting point cannot be computed as a finite point.
    bool Cross(const CLine* other, CVector2<double>* out) const;
    // Cross, and the meeting point projects onto the segment range (out holds the point in that case too).
    bool CrossBetween(const CLine* other, const CLine* range, CVector2<double>* out) const;
    // Distance from v to the infinite line and the foot of the perpendicular; the largest double when the
    // line is a single point.
    double VerticalDistance(const CVector2<double>* v, CVector2<double>* foot) const;
    // The mirror image of v across the line.
    void VerticalOpposite(const CVector2<double>* v, CVector2<double>* out) const;
    // Shifts both points by d along the normal of the line's direction.
    void MoveParallel(double d);

    // The point of line a-b at abscissa x (or ordinate y). False, with out unchanged, when a-b runs parallel
    // to the cut or is a single point.
    static bool CrossVertical(const CVector2<double>& a, const CVector2<double>& b, double x,
                              CVector2<double>& out);
    static bool CrossHorizontal(const CVector2<double>& a, const CVector2<double>& b, double y,
                                CVector2<double>& out);
};

class CShape
{
public:
    std::vector<CVector2<double>> vertex;
    NRECT rect;

    CShape() = default;

    void Rect(double cx, double cy, double w, double h, double angle);
    void Rect8(double cx, double cy, double w, double h, double angle);
    void RoundRect(double cx, double cy, double w, double h, double angle, double ratio);
    static void SetRoundRect(std::vector<CVector2<double>>& list, double cx, double cy, double w, double h,
                             double ratio);
    void Ellipse(double cx, double cy, double w, double h, double angle);
    void Ellipse(double cx, double cy, double r);
    void SuperEllipse(double cx, double cy, double w, double h, double n, double angle);
    // Appends a regular polygon (vertex is not emptied first); the first vertex is straight above the
    // centre before turning.
    void NAngle(double cx, double cy, int count, double r, double angle);

    // Thick straight lines; w, w1, w2 are the distances of the outline from the centre line.
    void NLine(double x1, double y1, double w1, double x2, double y2, double w2);
    void NLineCap(double x1, double y1, double w1, double x2, double y2, double w2);
    void NLineTri(double x1, double y1, double x2, double y2, double w);
    void NLineDia(double x1, double y1, double x2, double y2, double w, double t);
    void NLineHexa(double x1, double y1, double x2, double y2, double w, double c, double l);

    // Outlines of a thick open polyline and of a thick closed polyline (whose last point repeats the first)
    // of full width w: out along one side and back along the other, one point per vertex and side. A join
    // sharper than the mitre limit is bevelled and contributes two points instead of one.
    void NLine(const std::vector<CVector2<double>>& points, double w);
    void NFrame(const std::vector<CVector2<double>>& points, double w);

    // Star of 2 * count points alternating radius r and k * r, the first straight above the centre.
    void Gear(double cx, double cy, double r, double k, int count);
    void CloseVertex();
};

// The two outlines of a frame band around a closed polygon: outline[0] the inner (offset) one, reversed,
// outline[1] the outer one.
class CShape2
{
public:
    std::vector<std::vector<CVector2<double>>> outline;

    CShape2() = default;

    void Frame(const std::vector<CVector2<double>>& points, double w, bool inner);
};

} // namespace vesk
