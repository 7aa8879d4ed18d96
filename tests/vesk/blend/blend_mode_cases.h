// The blend modes that the mode-row tests of the 64-bit destinations run: those with word roads of their
// own (Multiply, Screen, Overlay, Sub, Light, Dark, Diff) and one without (Soft Light), each with its kernel
// ids and its two pixel formulas.
#pragma once

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/blt_info.h"

namespace vesk_test {

struct TModeCase
{
    int keep, da;
    void (*keepPixel)(vesk::TBpp64*, const vesk::TBpp64*, uint16_t);
    void (*daPixel)(vesk::TBpp64*, const vesk::TBpp64*, uint16_t);
};

inline const TModeCase kModeCases[] = {
    {vesk::kBltMul, vesk::kBltMulDA, vesk::PixelSetMul, vesk::PixelSetMulDA},
    {vesk::kBltScreen, vesk::kBltScreenDA, vesk::PixelSetScreen, vesk::PixelSetScreenDA},
    {vesk::kBltOverlay, vesk::kBltOverlayDA, vesk::PixelSetOverlay, vesk::PixelSetOverlayDA},
    {vesk::kBltSub, vesk::kBltSubDA, vesk::PixelSetSub, vesk::PixelSetSubDA},
    {vesk::kBltLight, vesk::kBltLightDA, vesk::PixelSetLight, vesk::PixelSetLightDA},
    {vesk::kBltDark, vesk::kBltDarkDA, vesk::PixelSetDark, vesk::PixelSetDarkDA},
    {vesk::kBltDiff, vesk::kBltDiffDA, vesk::PixelSetDiff, vesk::PixelSetDiffDA},
    {vesk::kBltSoftLight, vesk::kBltSoftLightDA, vesk::PixelSetSoftLight, vesk::PixelSetSoftLightDA}};

} // namespace vesk_test
