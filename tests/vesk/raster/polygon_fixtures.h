// What the plain and the tiled polygon fill suites share: rectangles in either winding, a cleared colour
// image, and the expected coverage of a filled block (compared with the pixel lists).
#pragma once

#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

#include "tests/vesk/image/pixel_lists.h"

#include <vector>

namespace vesk_test {

using P = vesk::CVector2<double>;
using TList = std::vector<P>;

inline const vesk::TBpp32 kRed(0, 0, 255, 255);

inline TList Rect(double x1, double y1, double x2, double y2, bool clockwise = true)
{
    if (clockwise) return {P(x1, y1), P(x2, y1), P(x2, y2), P(x1, y2)};
    return {P(x1, y1), P(x1, y2), P(x2, y2), P(x2, y1)};
}

inline vesk::CImage32 Clear32(int w, int h)
{
    vesk::CImage32 img(w, h);
    img.Fill(vesk::TBpp32());
    return img;
}

// v inside the rectangle of columns c0..c1 and rows r0..r1 of a w x h image, 0 elsewhere.
inline std::vector<int> Block(int w, int h, int c0, int r0, int c1, int r1, int v = 255)
{
    std::vector<int> a;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a.push_back(x >= c0 && x <= c1 && y >= r0 && y <= r1 ? v : 0);
    return a;
}

} // namespace vesk_test
