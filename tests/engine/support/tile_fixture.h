// Small pixel fixtures for tile-image tests: setting one pixel (making its tile), filling a rectangle, and
// naming the first pixel where two images differ.
#pragma once

#include <string>

#include "vesk/geometry/rect.h"

namespace vesk::test {

template <class TTile> void Put(TTile& image, int x, int y, typename TTile::P v)
{
    if (auto* t = image.AllocTile(x / 128, y / 128)) t->PixelSet(x % 128, y % 128, v);
}

template <class TTile> void FillRect(TTile& image, const NRECT& r, typename TTile::P v)
{
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            Put(image, x, y, v);
}

// The first pixel where the two differ ("(x, y)"), "size" for different sizes, or an empty string.
template <class TTile> std::string Diff(const TTile& a, const TTile& b)
{
    if (a.width != b.width || a.height != b.height) return "size";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y)))
                return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
}

} // namespace vesk::test
