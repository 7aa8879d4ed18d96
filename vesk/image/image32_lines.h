// Several vertical lines of the colour image drawn together.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/image/image32.h"

#include <cstddef>
#include <cstdint>

namespace vesk {

struct TYLine
{
    int x = 0;
    TBpp32 c;
    uint8_t o = 0;
};

// Vertical lines over the rows y1 to y2, drawn row by row (a column walk touches a cache line per pixel):
// each pixel gets the lines at its column in the order given, as CImage32::DrawYLine of each in turn would.
// False when none of them reaches the image.
bool NDrawYLines(CImage32* image, const TYLine* lines, size_t n, int y1, int y2);

} // namespace vesk
