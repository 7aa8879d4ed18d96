// The two-colour gradient fill of the gradient tool: the command that fills the active layer (or its mask)
// with a ramp between the dragged points, and its renderers into the edit copies, tile-parallel and row by
// row.
#pragma once

#include "engine/base/ui_draw.h"
#include "vesk/core/progress.h"
#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDither;
class CDovidEvent;

// Renderers of a two-colour ramp into a work image. rect is in the image's pixels; the mask (or null) is
// read at each pixel plus (maskX, maskY) and weights the fill, 0 and outside leaving the pixel alone.
// first and second are the ramp's end values; position 0 lies at the parameter's start point and the
// depth's maximum (65535 for 64-bit and 16-bit images, 255 otherwise) at its end point. Linear and radial
// shapes are drawn; other shapes draw nothing and still succeed. False when the start and end points
// coincide or the progress callback cancelled: the image must then be reset by the caller.
// One pair per grey and colour depth: DrawGrad_MT runs tile-parallel; DrawGrad runs on the calling thread
// alone, rows top to bottom, and its radial positions use the unrounded start point.
#define VESK_GRAD_RENDERERS_DECL(n, P, I)                                                                    \
    bool DrawGrad_MT(CImageTile<I>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY, \
                     const CGradParam& param, P first, P second, TGradColor source,                          \
                     TProgressCallback callback);                                                            \
    bool DrawGrad(CImageTile<I>& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,    \
                  const CGradParam& param, P first, P second, TGradColor source,                             \
                  TProgressCallback callback);
VESK_FOR_EACH_GREY_DEPTH(VESK_GRAD_RENDERERS_DECL)
VESK_FOR_EACH_COLOUR_DEPTH(VESK_GRAD_RENDERERS_DECL)
#undef VESK_GRAD_RENDERERS_DECL
// 1-bit layers: first and second are densities (0 white .. 255 black) turned into bits by the dither; the
// mask draws where it is 128 or more.
bool DrawGrad(CImageTile1& image, const CImageTile8* mask, const NRECT& rect, int maskX, int maskY,
              const CGradParam& param, uint8_t first, uint8_t second, TGradColor source,
              const CDither& dither, TProgressCallback callback);

// Fills the active layer (or its mask when the mask is edited) with the tool's shape, spread and colour
// source (CDovidControl::gradOption, GradColorForeBack to GradColorClearFore), inside the current selection,
// as one undo step "Gradation". (x1, y1) and (x2, y2) are the press and release points in canvas pixels.
// Nothing happens for equal points, a hidden or locked layer, a layer kind without a renderer (folder,
// vector, text, pen) or a busy canvas; a cancelled run leaves the layer as it was.
void EventFillGrad(CDovidEvent* event, double x1, double y1, double x2, double y2,
                   TProgressCallback callback);
// Puts the two-colour and the custom gradient into the controller's command table (the other entries stay).
void RegisterGradientCommands();

} // namespace vesk
