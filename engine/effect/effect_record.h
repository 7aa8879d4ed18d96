// The record head that every tile worker of the effects carries: its tile, the tile's origin, the part of
// the tile inside the request, and the request's mask with its offset.
#pragma once

#include <cstdint>

#include "vesk/image/tile_image.h"

namespace vesk {

// Pixels [x0, x1) x [y0, y1) of a tile, in tile coordinates.
struct TTileSpan
{
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

template <class T> struct TTileRecord
{
    T* tile = nullptr;
    int32_t originX = 0;
    int32_t originY = 0;
    TTileSpan span;
    const CImageTile8* mask = nullptr;
    int32_t maskOfsX = 0;
    int32_t maskOfsY = 0;
};

} // namespace vesk
