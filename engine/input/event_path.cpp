// The path tool's gestures on the objects of the active layer: vector vertices and outlines, the
// materials of a pixel layer and the selected strokes of a pen layer.
#include "engine/input/event_path.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

void NPathStrokeTransform(const std::vector<CVector2<double>>& saved, int h, CVector2<double> q,
                          std::vector<CVector2<double>>& out)
{
    const int n = int(saved.size());
    out = saved;
    if (h < 0 || h >= n) return;
    if (h > 0 && h < n - 1) {
        const double dx = q.x - saved[size_t(h)].x;
        const double dy = q.y - saved[size_t(h)].y;
        for (int i = 1; i < n - 1; ++i) {
            double w = 1;
            if (i < h)
                w = std::sin(double(i) / h * std::numbers::pi / 2);
            else if (i > h)
                w = std::sin((1 - double(i - h) / (n - h)) * std::numbers::pi / 2);
            out[size_t(i)].x = saved[size_t(i)].x + dx * w;
            out[size_t(i)].y = saved[size_t(i)].y + dy * w;
        }
        return;
    }
    if (n < 2) return;
    const CVector2<double> o = saved[size_t(h == 0 ? n - 1 : 0)];
    const double ax = saved[size_t(h)].x - o.x, ay = saved[size_t(h)].y - o.y;
    const double bx = q.x - o.x, by = q.y - o.y;
    const double t0 = std::atan2(ay, ax), t1 = std::atan2(by, bx);
    const double len = std::hypot(ax, ay);
    const double s = len == 0 ? 0 : std::hypot(bx, by) / len;
    const double c0 = std::cos(t0), s0 = std::sin(t0), c1 = std::cos(t1), s1 = std::sin(t1);
    for (int i = 0; i < n; ++i) {
        const double vx = saved[size_t(i)].x - o.x, vy = saved[size_t(i)].y - o.y;
        const double along = (vx * c0 + vy * s0) * s;
        const double across = -vx * s0 + vy * c0;
        out[size_t(i)].x = o.x + along * c1 - across * s1;
        out[size_t(i)].y = o.y + along * s1 + across * c1;
    }
}

double NPathDragPressure(double pressure, double dx)
{
    return std::clamp(pressure + dx / 100, 0.0, 1.0);
}

} // namespace vesk
