/*
 * A point becomes a colour in three steps: GradParameter turns it into a signed position along the
 * gradient, GradSpreadIndex folds that into 0 ... 65535, and the table supplies the entry. Sample
 * does this for the corners of a pixel and averages a finer grid when they differ. The
 * CGradGeometry must have been set successfully first, since the shapes rely on its non-zero
 * length.
 */
#include "vesk/draw/gradient_position.h"

#include <cmath>
#include <cstdlib>

#include "vesk/core/numbers.h"

namespace vesk {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Truncation toward zero, clamped so that points far off (or a NaN from degenerate input) cannot make the
// conversion undefined.
int64_t TruncParameter(double v)
{
    constexpr double kLimit = 4503599627370496.0; // 2^52
    if (!(v == v)) return 0;
    // The limit also keeps INT64_MIN away from GradSpreadIndex, where it could not be negated.
    if (v <= -kLimit) return -int64_t(4503599627370496);
    if (v >= kLimit) return int64_t(4503599627370496);
    return int64_t(v);
}

template <class T> T Entry(const std::vector<T>& entries, int index)
{
    return size_t(index) < entries.size() ? entries[size_t(index)] : T();
}

template <class T> int64_t ChannelDiff(const T& a, const T& b, const T& c, const T& d, int ch)
{
    const auto get = [ch](const T& p) -> int64_t {
        return ch == 0 ? p.b : ch == 1 ? p.g : ch == 2 ? p.r : p.a;
    };
    const int64_t base = get(a);
    return std::llabs(get(b) - base) + std::llabs(get(c) - base) + std::llabs(get(d) - base);
}

template <class T>
T Sample(const CGradParam& param, const CGradGeometry& g, const std::vector<T>& entries, int x, int y)
{
    const double fx = double(x), fy = double(y);
    const T c0 = Entry(entries, GradIndex(param, g, fx, fy));
    const T c1 = Entry(entries, GradIndex(param, g, fx + 1.0, fy));
    const T c2 = Entry(entries, GradIndex(param, g, fx, fy + 1.0));
    const T c3 = Entry(entries, GradIndex(param, g, fx + 1.0, fy + 1.0));
    if (c0 == c1 && c0 == c2 && c0 == c3) return c0;
    bool close = true;
    // The limit applies to the sum per channel: corners 100, 104, 106 and 106 give 4 + 6 + 6 = 16
    // and still count as equal.
    for (int ch = 0; ch < 4 && close; ++ch)
        close = ChannelDiff(c0, c1, c2, c3, ch) <= 16;
    if (close) return c0;

    uint64_t sb = 0, sg = 0, sr = 0, sa = 0;
    for (int j = 0; j < 10; ++j) {
        const double py = fy + 0.1 * j;
        for (int k = 0; k < 10; ++k) {
            const T c = Entry(entries, GradIndex(param, g, fx + 0.1 * k, py));
            sa += c.a;
            // Weighting by alpha keeps transparent samples from tinting the result. With 50 opaque
            // red and 50 transparent 8-bit samples, red stays 12750 * 255 / 12750 = 255 and alpha
            // becomes 12750 / 100 = 127.
            sb += uint64_t(c.b) * c.a;
            sg += uint64_t(c.g) * c.a;
            sr += uint64_t(c.r) * c.a;
        }
    }
    if (sa == 0) return T();
    using TC = decltype(T().b);
    return T(TC(sb / sa), TC(sg / sa), TC(sr / sa), TC(sa / 100));
}

} // namespace

bool CGradGeometry::Set(const CGradParam& param)
{
    x0 = param.x0;
    y0 = param.y0;
    x1 = param.x1;
    y1 = param.y1;
    angle = Atan3(y1 - y0, x1 - x0);
    lengthSq = (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1);
    if (lengthSq == 0) {
        length = invLength = dirX = dirY = offset = 0;
        return false;
    }
    length = std::sqrt(lengthSq);
    invLength = 1 / length;
    const double c = std::cos(angle), s = std::sin(angle);
    dirX = c / length;
    dirY = s / length;
    // Moves the start to 0 and the end to 1. From (100, 100) to (200, 100) dirX is 0.01 and offset
    // -1, so x = 150 gives 0.5 and parameter 32767.
    offset = -(x0 * c + y0 * s) / length;
    return true;
}

int64_t GradParameter(TGradType type, const CGradGeometry& g, double px, double py)
{
    switch (type) {
    case GradLinear:
        return TruncParameter((px * g.dirX + py * g.dirY + g.offset) * 65535);
    case GradRadial: {
        const double dx = px - g.x0, dy = py - g.y0;
        const double d2 = dx * dx + dy * dy;
        if (d2 == 0) return 0;
        return TruncParameter(std::sqrt(d2) * 65535 / g.length);
    }
    case GradConic: {
        double a = Atan3(py - g.y0, px - g.x0) - g.angle;
        // The difference is brought into one turn, so a quarter turn past the start direction
        // gives 16383.
        if (a < 0) a += kTwoPi;
        if (a >= kTwoPi) a -= kTwoPi;
        return TruncParameter(a * 65535 / kTwoPi);
    }
    default:
        return 0;
    }
}

int GradSpreadIndex(TGradSpread spread, int64_t c)
{
    switch (spread) {
    case GradRepeat:
        // The low 16 bits wrap negative values too: -1 gives 65535 and 65536 gives 0.
        return int(uint64_t(c) & 0xFFFF);
    case GradReflect: {
        // Bit 16 tells the returning run: 65535 and 65536 both give 65535, 65537 gives 65534, and
        // 131072 is back at 0.
        const uint64_t m = uint64_t(c < 0 ? -c : c);
        return (m & 0x10000) ? int(65535 - (m & 0xFFFF)) : int(m & 0xFFFF);
    }
    case GradPad:
    default:
        return c < 0 ? 0 : c > 65535 ? 65535 : int(c);
    }
}

int GradIndex(const CGradParam& param, const CGradGeometry& geometry, double px, double py)
{
    return GradSpreadIndex(param.spread, GradParameter(param.type, geometry, px, py));
}

TBpp32 GradPosition(const CGradParam& param, const CGradGeometry& geometry,
                    const std::vector<TBpp32>& entries, int x, int y)
{
    return Sample(param, geometry, entries, x, y);
}

TBpp64 GradPosition(const CGradParam& param, const CGradGeometry& geometry,
                    const std::vector<TBpp64>& entries, int x, int y)
{
    return Sample(param, geometry, entries, x, y);
}

} // namespace vesk
