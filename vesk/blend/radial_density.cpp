#include "vesk/blend/radial_density.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vesk {

namespace {

constexpr double kNarrow = -0.1458;
constexpr double kWide = -0.22217778;

// Largest table accepted: far beyond any dab, small enough that a nonsense radius cannot ask for an
// absurd allocation.
constexpr double kMaxEntries = 1 << 24;

double Falloff(double x, double power, double k)
{
    if (power != 1) x = std::pow(x, power);
    const double g = std::exp(x * x / k);
    return x < 0.9 ? g : (1 - x) * 10 * g;
}

// Truncation toward zero that cannot overflow: NaN gives 0, out-of-range values clamp.
int32_t TruncToInt(double v)
{
    if (std::isnan(v)) return 0;
    if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

} // namespace

double CDistanceTable::Gauss(double x, double power)
{
    return Falloff(x, power, kNarrow);
}

double CDistanceTable::Gauss2(double x, double power)
{
    return Falloff(x, power, kWide);
}

uint64_t* CDistanceTable::CreateGaussTable(double radius, int scale, int kind, double power)
{
    const double r = std::max(0.25, radius); // NaN falls to 0.25
    const double countD = std::trunc((r + 5) * 4);
    if (!(countD <= kMaxEntries)) return nullptr;
    const size_t count = size_t(countD);
    auto* out = static_cast<uint64_t*>(std::malloc(count * sizeof(uint64_t)));
    if (!out) return nullptr;

    const double p = std::min(100.0, std::max(1.0, power)); // NaN falls to 1
    const double n = std::trunc(4 * r);
    // A negative scale would turn into a negative product, which has no unsigned value.
    const double s = double(std::max(0, scale));
    for (size_t i = 0; i < count; ++i) {
        const double x = std::sqrt(double(i) / n);
        double v;
        if (kind == 0 || kind == 1)
            v = std::min(1.0, std::max(0.0, Falloff(x, p, kind == 0 ? kNarrow : kWide)));
        else
            v = std::min(1.0, x);
        out[i] = uint64_t(v * s);
    }
    return out;
}

CAirBrushTable::~CAirBrushTable()
{
    Clear();
}

bool CAirBrushTable::Create(double r, int scale, int kind, double pw)
{
    std::free(values);
    values = CDistanceTable::CreateGaussTable(r, scale, kind, pw);
    centerX = centerY = 0;
    intCenterX = intCenterY = 0;
    indexRange = TruncToInt(4 * r);
    power = pw;
    radius = std::max(1.0, r);
    intRadius = TruncToInt(radius);
    // 64-bit first: a radius past 46340 would overflow the 32-bit square.
    const int64_t sq = int64_t(intRadius) * intRadius;
    squaredRadius = int32_t(std::min<int64_t>(sq, std::numeric_limits<int32_t>::max()));
    return values != nullptr;
}

void CAirBrushTable::SetCenter(double x, double y)
{
    centerX = x;
    centerY = y;
    intCenterX = TruncToInt(x);
    intCenterY = TruncToInt(y);
}

void CAirBrushTable::Clear()
{
    std::free(values);
    values = nullptr;
    power = 1;
    centerX = centerY = 0;
    intCenterX = intCenterY = 0;
    radius = 1;
    intRadius = 1;
    squaredRadius = 1;
}

} // namespace vesk
