// The colour swatches of the palettes and of the colour history, and the panel model that shows them.
#pragma once

#include <string>

#include "vesk/core/pixel.h"

namespace vesk {

// One swatch: a colour and its name.
class CDovidPalette
{
public:
    TBpp32 color;
    std::wstring name = L"NONAME";

    CDovidPalette() = default;
    CDovidPalette(TBpp32 c, const std::wstring& n) : color(c), name(n) {}
};

} // namespace vesk
