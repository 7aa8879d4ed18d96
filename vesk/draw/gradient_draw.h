// Drawing a gradient table into a plain colour image: the swatches and previews of the gradient panels.
#pragma once

#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Draws the table over the rectangle of the image, only where the mask (when given) is not 0; (ox, oy) is
// added to each pixel's coordinates before the gradient is evaluated. Each pixel takes the table colour at
// full opacity, keeping its alpha when param.protectAlpha is set. An empty table is first given 65536
// transparent entries. False when the start and end points coincide (nothing drawn).
bool DrawGradMap(CImage32& image, const CImageTile8* mask, const NRECT& rect, int ox, int oy,
                 const CGradParam& param, CGradMap<TBpp32>& map);

} // namespace vesk
