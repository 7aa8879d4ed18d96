// Width and height of flat and tiled images alike, for code written once over both kinds.
#pragma once

#include "vesk/image/image.h"
#include "vesk/image/tile_image.h"

namespace vesk {

inline int WidthOf(const CImageBase* image)
{
    return image->Width();
}
inline int HeightOf(const CImageBase* image)
{
    return image->Height();
}
template <class T, int K> int WidthOf(const CImageTile<T, K>* image)
{
    return image->width;
}
template <class T, int K> int HeightOf(const CImageTile<T, K>* image)
{
    return image->height;
}

} // namespace vesk
