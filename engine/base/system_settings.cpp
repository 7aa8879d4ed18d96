#include "engine/base/system_settings.h"

#include <algorithm>

namespace vesk {

namespace {

// clang-format off
// Powers of two and 1.33 times them below 1; alternately x 1.5 and x 4/3 from 1 up.
const double kZoomSteps[] = {
    0.015625, 0.02078125, 0.03125, 0.0415625, 0.0625, 0.083125, 0.125, 0.16625, 0.25, 0.3325, 0.5, 0.665,
    1.0, 1.5, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64,
};

// Each interval a < b of the list above gives a, a + (b - a) x 0.2 and a + (b - a) x 0.5; 64 closes it.
const double kZoomStepsFine[] = {
    0.015625, 0.01665625, 0.018203125, 0.02078125, 0.022875, 0.026015625, 0.03125, 0.0333125, 0.03640625,
    0.0415625, 0.04575, 0.05203125, 0.0625, 0.066625, 0.0728125, 0.083125, 0.0915, 0.1040625, 0.125,
    0.13325, 0.145625, 0.16625, 0.183, 0.208125, 0.25, 0.2665, 0.29125, 0.3325, 0.366, 0.41625, 0.5, 0.533,
    0.5825, 0.665, 0.732, 0.8325, 1, 1.1, 1.25, 1.5, 1.6, 1.75, 2, 2.2, 2.5, 3, 3.2, 3.5, 4, 4.4, 5, 6, 6.4,
    7, 8, 8.8, 10, 12, 12.8, 14, 16, 17.6, 20, 24, 25.6, 28, 32, 35.2, 40, 48, 51.2, 56, 64,
};
// clang-format on

} // namespace

void CDovidSystem::SetZoomConstant()
{
    zoomSteps.assign(std::begin(kZoomSteps), std::end(kZoomSteps));
}

void CDovidSystem::SetZoomConstant2()
{
    zoomSteps.assign(std::begin(kZoomStepsFine), std::end(kZoomStepsFine));
}

void CDovidSystem::GetCopyPos(int* x, int* y, const CDovidCore* document) const
{
    const bool same = document == copyDocument;
    if (x) *x = same ? copyX : 0;
    if (y) *y = same ? copyY : 0;
}

void CDovidSystem::SetLongHoldSpoitMs(uint64_t ms)
{
    longHoldSpoitMs = std::clamp<uint64_t>(ms, 50, 5000);
}

void CDovidSystem::SetLongHoldSpoitMovePx(double px)
{
    // NaN takes the lower bound.
    longHoldSpoitMovePx = !(px >= 0) ? 0.0 : std::min(px, 200.0);
}

TBpp32 CDovidSystem::FormColor()
{
    return TBpp32::FromWord(0xFF808080);
}

void CDovidSystem::SetTabletAPI(int api)
{
    tabletAPI = std::clamp(api, 0, 2);
}

} // namespace vesk
