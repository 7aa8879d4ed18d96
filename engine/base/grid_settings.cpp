/*
 * Holds the canvas grid's setters and one zoom test, with a separate pair of spacings kept for
 * each unit. The pair setters switch the unit and then go through the single setters, where the
 * range limits live, so out-of-range input is pulled to the nearest bound and not refused.
 */
#include "engine/base/grid_settings.h"

#include "vesk/core/numbers.h"

#include <algorithm>

namespace vesk {

namespace {

// NaN takes the lower bound, so no NaN reaches the snapping arithmetic.
double ClampD(double v, double lo, double hi)
{
    // Written as a negation because comparisons with NaN are false: a plain v < lo would let NaN
    // fall through and be returned.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

} // namespace

void CDovidGrid::SetGridPixel(int x, int y)
{
    unit = UnitPixelValue;
    SetPixelX(x);
    SetPixelY(y);
}

void CDovidGrid::SetGridCm(double x, double y)
{
    unit = UnitCmValue;
    SetCmX(x);
    SetCmY(y);
}

void CDovidGrid::SetGridMm(double x, double y)
{
    unit = UnitMmValue;
    SetMmX(x);
    SetMmY(y);
}

void CDovidGrid::SetGridDiv(int x, int y)
{
    unit = UnitDivValue;
    SetDivX(x);
    SetDivY(y);
}

void CDovidGrid::SetGridInch(double x, double y)
{
    unit = UnitInchValue;
    SetInchX(x);
    SetInchY(y);
}

void CDovidGrid::SetPixelX(int v)
{
    pixelX = std::clamp(v, 5, 1000);
}

void CDovidGrid::SetPixelY(int v)
{
    pixelY = std::clamp(v, 5, 1000);
}

void CDovidGrid::SetCmX(double v)
{
    cmX = ClampD(v, 0.1, 100);
}

void CDovidGrid::SetCmY(double v)
{
    cmY = ClampD(v, 0.1, 100);
}

void CDovidGrid::SetMmX(double v)
{
    mmX = ClampD(v, 1, 1000);
}

void CDovidGrid::SetMmY(double v)
{
    mmY = ClampD(v, 1, 1000);
}

void CDovidGrid::SetInchX(double v)
{
    inchX = ClampD(v, 0.1, 100);
}

void CDovidGrid::SetInchY(double v)
{
    inchY = ClampD(v, 0.1, 100);
}

void CDovidGrid::SetDivX(int v)
{
    divX = std::clamp(v, 1, 100);
}

void CDovidGrid::SetDivY(int v)
{
    divY = std::clamp(v, 1, 100);
}

void CDovidGrid::SetSubdiv(int v)
{
    subdiv = std::clamp(v, 1, 10);
}

bool CDovidGrid::ShowMiliGrid(double zoom, int dpi) const
{
    if (cmX != 1.0 || cmY != 1.0) return false;
    // Both spacings are exactly 1 here, so this asks whether one centimetre covers 100 pixels on
    // screen: if it converts to 40, the zoom must reach 2.5.
    return Cm2Pixel(std::min(cmX, cmY), dpi) * zoom >= 100;
}

} // namespace vesk
