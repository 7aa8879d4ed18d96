// The star outlines the polygon-fill rows of the raster benchmarks draw: n vertices alternating between an
// outer and an inner radius around a centre slightly off the pixel grid, so edges cross pixels at every
// phase.
#pragma once

#include "vesk/geometry/vector2.h"

#include <cmath>
#include <vector>

namespace vesk::bench {

inline std::vector<CVector2<double>> StarOutline(int n, double cx, double cy, double outer, double inner)
{
    std::vector<CVector2<double>> v;
    v.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const double t = 2 * M_PI * i / n, rr = i % 2 ? inner : outer;
        v.emplace_back(cx + rr * std::cos(t), cy + rr * std::sin(t));
    }
    return v;
}

} // namespace vesk::bench
