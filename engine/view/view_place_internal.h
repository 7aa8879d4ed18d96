// Placement rules shared by the view's tile drawing, layer composition and transform preview, so that
// every stage puts a canvas position on the same image pixel.
#pragma once

#include "engine/layer/layer_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vesk {

// floor(v) as an image position, clamped before the cast so that far-away (or undefined) positions stay
// defined.
inline int PlaceFloor(double v)
{
    const double f = std::floor(v);
    if (!(f > -1e9)) return -1000000000;
    if (f > 1e9) return 1000000000;
    return int(f);
}

// Canvas position p on the image that shows the canvas from origin at scale: floor((p - origin) * scale).
inline int Place(double p, int origin, double scale)
{
    return PlaceFloor((p - origin) * scale);
}

// Truncation toward zero of a value clamped to the int range first.
inline int32_t TruncInt(double v)
{
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A mask's image at a mipmap level: its own image at 0, a reduction at 1 to 10, else none.
inline const CImageTile16* MaskAt(const CDovidLayerMask* m, int level)
{
    if (!m) return nullptr;
    if (level == 0) return &m->img;
    return level >= 1 && level <= 10 ? m->mipmap.levels[level - 1] : nullptr;
}

} // namespace vesk
