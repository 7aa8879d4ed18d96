/*
 * Instantiates the tile image for each depth, backing the header's extern template declarations.
 */
#include "vesk/image/tile_image.h"

namespace vesk {

template class CImageTile<CImage1>;
template class CImageTile<CImage8>;
template class CImageTile<CImage16>;
template class CImageTile<CImage32>;
template class CImageTile<CImage64>;

} // namespace vesk
