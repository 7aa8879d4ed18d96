// The pressure response curve of the brush control panel. Its range bounds every pressure response a
// brush record takes, from the editor and from the lists of older versions alike.
#pragma once

class WidgetBrushGamma
{
public:
    static constexpr double MIN_GAMMA = 0.2;
    static constexpr double MAX_GAMMA = 4.0;
};
