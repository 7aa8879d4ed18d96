// Nearest places on Bezier paths, polylines and point lists, and the mapping of a polyline onto a table of
// values indexed by integer x. (Polygon growth, CPoints::ExtendPoints, is defined with these.)
#pragma once

#include "vesk/geometry/bezier.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

// The nearest place on the path: its side and parameter, and its distance (0 for a path without sides).
double NearestPos(const CBezierPath* path, double x, double y, int* side, double* t);

// The nearest point of the list: its index (0 for an empty list) and its distance.
double NearestVertex(const std::vector<CVector2<double>>& list, double x, double y, int* index);

// The nearest foot of a perpendicular on a segment of the polyline (closed: also from the last point back to
// the first): the segment index and the foot, and the distance. Index -1 and distance 0 when (x, y)
// projects onto no segment.
double NearestPos(const std::vector<CVector2<double>>& list, bool closed, double x, double y, int* index,
                  double* fx, double* fy);

// Writes the y of the segment a-b, interpolated linearly, into values[x] for every integer x the segment
// covers within 0 ... width - 1 (maximum: keeps the larger of the present value and the new one).
void MappingEdgeY(const CVector2<double>& a, const CVector2<double>& b, double* values, int width,
                  bool maximum);
void MappingEdgeY(const std::vector<CVector2<double>>& list, double* values, int width, bool maximum);

} // namespace vesk
