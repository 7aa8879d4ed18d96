/*
 * Fills a frame template from fixed presets and looks up paper sizes in a table, all in
 * centimetres.
 */
#include "engine/base/comic_template.h"

namespace vesk {

void TComicTemplate::SetPreset(double iw, double ih, double ow, double oh)
{
    innerWidth = iw;
    innerHeight = ih;
    outerWidth = ow;
    outerHeight = oh;
    cutSize = 0.5;
    open = false;
    openOffset = 0.0;
}

void TComicTemplate::SetB4()
{
    // The outer size equals the PaperB4 row of the size table below.
    SetPreset(21.2, 30.0, 25.7, 36.4);
}

void TComicTemplate::SetA4()
{
    SetPreset(18.0, 26.8, 21.0, 29.7);
}

void TComicTemplate::SetA5()
{
    SetPreset(12.5, 18.0, 14.8, 21.0);
}

void TComicTemplate::SetB5()
{
    SetPreset(14.9, 21.9, 18.2, 25.7);
}

void GetPaperSizeCm(double& width, double& height, TPaperSize size)
{
    // clang-format off
    static constexpr double kSizes[][2] = {
        {84.1, 118.9}, {59.4, 84.1}, {42.0, 59.4}, {29.7, 42.0}, {21.0, 29.7},
        {14.8, 21.0}, {10.5, 14.8}, {7.4, 10.5}, {5.2, 7.4},
        {103.0, 145.6}, {72.8, 103.0}, {51.5, 72.8}, {36.4, 51.5}, {25.7, 36.4},
        {18.2, 25.7}, {12.8, 18.2}, {9.1, 12.8}, {6.4, 9.1},
    };
    // clang-format on
    const int32_t i = int32_t(size);
    // The value indexes the table directly, so the rows must keep the order of TPaperSize: PaperB4
    // is 13 and reads 25.7 x 36.4. The limit comes from the table itself, so added rows extend the
    // range.
    if (i < 0 || i >= int32_t(sizeof(kSizes) / sizeof(kSizes[0]))) {
        width = height = 10.0;
        return;
    }
    width = kSizes[i][0];
    height = kSizes[i][1];
}

} // namespace vesk
