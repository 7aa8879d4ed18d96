// The benchmark stroke of the stroke programs: a Catmull-Rom spline through a zigzag of control points
// spanning a 4096 x 4096 document, sampled evenly in its parameter, so that the sample spacing varies
// along the curve as a pen's does. Every row that reads beside the peer's rows draws these samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vesk::bench {

constexpr int kStrokeDoc = 4096;
constexpr int kStrokeSamples = 2000;

struct TStrokeSample
{
    double x, y;
};

// The unified brush's dab count on these samples with a circle tip of this radius, stroked the way its
// rows stroke them (unified_draw.cpp), for the peer's row that lays as many.
long long UnifiedStrokeDabs(double radius);

inline std::vector<TStrokeSample> StrokeSamples()
{
    const std::vector<TStrokeSample> ctl = {{200, 300},  {900, 3600},  {1700, 500}, {2500, 3500},
                                            {3300, 600}, {3900, 3800}, {3950, 3900}};
    std::vector<TStrokeSample> out;
    out.reserve(kStrokeSamples);
    const int segs = int(ctl.size()) - 1;
    for (int i = 0; i < kStrokeSamples; ++i) {
        const double u = double(i) * segs / (kStrokeSamples - 1);
        const int k = std::min(int(u), segs - 1);
        const double t = u - k;
        const TStrokeSample& p0 = ctl[size_t(std::max(k - 1, 0))];
        const TStrokeSample& p1 = ctl[size_t(k)];
        const TStrokeSample& p2 = ctl[size_t(k + 1)];
        const TStrokeSample& p3 = ctl[size_t(std::min(k + 2, segs))];
        auto cr = [t](double a, double b, double c, double d) {
            return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t +
                          (-a + 3 * b - 3 * c + d) * t * t * t);
        };
        out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)});
    }
    return out;
}

} // namespace vesk::bench
