// The finished pixels of one view tile: paper, the composed layers (or the document's merged image when it
// is up to date), the document overlays, the display colour transform, the greyscale view, the
// transparency checkerboard, the selection tint and the colour beyond the canvas. The view's drawing
// object (CDovidViewDraw) answers its tile requests with these through members of the same names; the
// layers come from its composition and the selection is hidden while its view shows a floating operation.
//
// Nothing here keeps state: the document's flags and the settings are read on every call. Calls on
// different worker slots (0 to 15, -1 counting as 0) may run at once; everything written belongs to the
// destination image and the slot.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidViewDraw;

// One tile drawn completely; nothing for a null image. rect is the canvas part the image shows, level 0 the
// full resolution and 1 to 10 a reduction, scale image pixels per canvas pixel. The document is the
// drawer's view's; nothing without one.
void NViewDrawCanvasMipmap(CDovidViewDraw& drawer, CImage32* image, const NRECT& rect, int level,
                           double scale, int slot);
// NViewDrawCanvasMipmap, then NViewFillCanvasOuter.
void NViewGetMipmapTile(CDovidViewDraw& drawer, CImage32* image, const NRECT& rect, int level, double scale,
                        int slot);
// Paints the part of a 128 x 128 tile right of or below the canvas with the outside colour.
void NViewFillCanvasOuter(CDovidEngine* doc, CImage32* image, const NRECT& rect, double scale);
// The document overlays at their canvas offsets.
void NViewDrawOverlay(CDovidEngine* doc, CImage32* image, const NRECT& rect, int level, double scale,
                      int slot);
// Canvas tile (column, row) at full resolution, slot 0.
void NViewRasterizeTile(CDovidViewDraw& drawer, CImage32* image, int column, int row);
// The whole canvas at full resolution into the tiled image, tile by tile; fully transparent tiles are given
// back as uniform. Slot 0: must not overlap tile drawing on that slot.
void NViewRasterize(CDovidViewDraw& drawer, CImageTile<CImage32, 128>* out);

} // namespace vesk
