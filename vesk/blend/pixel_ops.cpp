#include "vesk/blend/pixel_ops.h"

#include <cmath>

namespace vesk {

namespace {

// The integer part of a table value, kept inside the table's range so that no rounding noise or
// out-of-range gamma can reach an invalid conversion.
template <class T> T Truncate(double v, double max)
{
    if (!(v > 0.0)) return 0;
    if (v >= max) return T(max);
    return T(v);
}

} // namespace

CBlendTable::CBlendTable()
{
    sqrtTable[0] = 0;
    for (int i = 1; i < 256; ++i)
        sqrtTable[i] = Truncate<uint8_t>(std::sqrt(i / 255.0) * 255, 255.0);
    SetGamma(kDefaultGamma);
}

bool CBlendTable::SetGamma(double g)
{
    if (!std::isfinite(g) || !(g > 0.0)) return false;
    const double inv = 1.0 / g;
    toLinear8[0] = fromLinear8[0] = 0;
    for (int i = 1; i < 256; ++i) {
        toLinear8[i] = Truncate<uint8_t>(std::pow(i / 255.0, g) * 255.0, 255.0);
        fromLinear8[i] = Truncate<uint8_t>(std::pow(i / 255.0, inv) * 255.0, 255.0);
    }
    toLinear16[0] = fromLinear16[0] = 0;
    for (int i = 1; i < 65536; ++i) {
        toLinear16[i] = Truncate<uint64_t>(std::pow(i / 65535.0, g) * 65535.0, 65535.0);
        fromLinear16[i] = Truncate<uint64_t>(std::pow(i / 65535.0, inv) * 65535.0, 65535.0);
    }
    return true;
}

namespace {
// Builds the tables during static initialisation, before main, whenever this unit is linked in.
[[maybe_unused]] CBlendTable* const kBuiltAtStart = BlendTable();
} // namespace

} // namespace vesk
