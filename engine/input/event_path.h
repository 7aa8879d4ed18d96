// The arithmetic of the path tool's reshaping drags, kept apart from the pointer state so that it reads
// like the formulas it follows.
#pragma once

#include "vesk/geometry/vector2.h"

#include <vector>

namespace vesk {

// A brush stroke or line whose points were `saved` at the press, with vertex h dragged to q. An inner
// vertex (0 < h < n - 1, n >= 3) moves by the full delta and pulls the other inner points with a sine
// weight falling to 0 towards each end, the end points staying put; an end point turns and stretches
// the whole line about the other end (offsets across the line keep their length). Any other h leaves
// the points as saved. out receives n points (it may not be saved itself).
void NPathStrokeTransform(const std::vector<CVector2<double>>& saved, int h, CVector2<double> q,
                          std::vector<CVector2<double>>& out);

// A stroke point's pressure after a pressure drag of dx client pixels: 1 per 100 pixels, kept in 0 ... 1.
double NPathDragPressure(double pressure, double dx);

} // namespace vesk
