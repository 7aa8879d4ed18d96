// The custom gradient fill of the gradient tool: the current gradient definition's table drawn with its
// own shape, spread and anti-aliasing into the active layer or its mask, and the tile-parallel renderer
// of a table into 64-bit and 32-bit tile images.
#pragma once

#include "vesk/core/progress.h"
#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidControl;
class CDovidEvent;

// Draws the table over the rectangle (image pixels) where the mask, read at pixel + (maskX, maskY), is
// not 0; the mask value does not weight the colour. Each pixel takes the table colour at full opacity,
// keeping its alpha with param.protectAlpha, else composited over it; with param.aa the colour is the
// pixel's anti-aliased one. A table of fewer than 65536 entries reads as transparent black beyond its end.
// False when the start and end points coincide or the progress callback cancelled.
bool DrawGradMap_MT(CImageTile64& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                    const CGradParam& param, const CGradMap<TBpp64>& map, TProgressCallback callback);
bool DrawGradMap_MT(CImageTile32& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
                    const CGradParam& param, const CGradMap<TBpp32>& map, TProgressCallback callback);

// Rebuilds the control's custom-gradient tables from its gradient definition (control.grad) and the
// current foreground and background colours, taking the tables' guard only to put the new ones in place.
// False when a table could not be built (the old ones then stay).
bool RebuildCustomGradient(CDovidControl& control);

// The gradient tool with the custom gradient as colour source: as EventFillGrad, but the colours come
// from a copy of the control's tables taken under their guard, with the table's shape, spread and
// anti-alias flag, and one undo step "Gradation2". 8-bit, 1-bit and mask targets receive the colours
// composited by their alpha (as density on 8-bit and mask targets, dithered on 1-bit layers; a 1-bit
// pixel the gradient leaves transparent keeps its bit); 16-bit grey layers are drawn on the mask scale.
void EventFillGrad2(CDovidEvent* event, double x1, double y1, double x2, double y2,
                    TProgressCallback callback);

} // namespace vesk
