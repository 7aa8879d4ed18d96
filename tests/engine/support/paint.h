// Fills a rectangle of a tile image with one value through the copy kernel, the way the engine's tests
// paint their fixtures at any depth.
#pragma once

#include "vesk/blend/blt_info.h"
#include "vesk/image/tile_image.h"

namespace vesk::test {

template <class TImage> void Paint(TImage& image, int x, int y, int w, int h, typename TImage::P v)
{
    CBltInfo<typename TImage::P> info(kBltCopy);
    info.color = v;
    image.Fill(&info, x, y, w, h);
}

} // namespace vesk::test
