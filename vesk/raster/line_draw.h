// One-pixel, non-anti-aliased lines and rectangle outlines of one colour, composited with PixelSetDA.
// Pixel (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"

namespace vesk {

class CImage32;
template <class T, int kTileSize> class CImageTile;

// False (nothing drawn) when the segment misses the image or a coordinate is not finite.
bool DrawLine(CImage32* image, TBpp32 c, uint8_t opacity, double x1, double y1, double x2, double y2);
// The same on a tile image; absent tiles are created only where a write changes them.
bool DrawLine(CImageTile<CImage32, 128>* image, TBpp32 c, uint8_t opacity, double x1, double y1, double x2,
              double y2);
// An anti-aliased one-pixel line whose coverage ramps from alpha0 at (x0, y0) to alpha1 at (x1, y1); after
// clipping each end keeps its own alpha. Each step along the major axis covers two pixels across it by the
// fraction of the minor coordinate. False when nothing of the line lies in the image.
bool DrawLineAA(CImage32* image, int alpha0, int alpha1, TBpp32 c, double x0, double y0, double x1,
                double y1);
// thickness rings, outermost first; the sides stop one pixel short of the corners so that every corner
// pixel is composited once.
void DrawRectFrame(CImage32* image, int x, int y, int width, int height, TBpp32 c, uint8_t opacity,
                   int thickness);

} // namespace vesk
