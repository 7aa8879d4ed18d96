// One-pixel lines (plain, or anti-aliased with an alpha ramp) and rectangle outlines of one colour,
// composited with PixelSetDA.
// Pixel (x, y) covers [x, x + 1) x [y, y + 1).
#pragma once

#include <cstdint>

#include "vesk/core/pixel.h"

namespace vesk {

class CImage1;
class CImage8;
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
// The same on a 1-bit tile image.
bool DrawLine(CImageTile<CImage1, 128>* image, TBpp1 c, uint8_t opacity, double x1, double y1, double x2,
              double y2);
// Anti-aliased one-pixel line on a tile image: each step along the major axis shares its alpha between the
// two pixels beside the line, and the alpha runs linearly from alpha1 at (x1, y1) to alpha2 at (x2, y2)
// (where the image cuts the line, the ends take the alpha of the line there). False (nothing drawn) when
// the segment misses the image or a coordinate is not finite.
bool DrawLineAA(CImageTile<CImage32, 128>* image, uint8_t alpha1, uint8_t alpha2, TBpp32 c, double x1,
                double y1, double x2, double y2);
bool DrawLineAA(CImageTile<CImage8, 128>* image, uint8_t alpha1, uint8_t alpha2, TBpp8 c, double x1,
                double y1, double x2, double y2);
// thickness rings, outermost first; the sides stop one pixel short of the corners so that every corner
// pixel is composited once.
void DrawRectFrame(CImage32* image, int x, int y, int width, int height, TBpp32 c, uint8_t opacity,
                   int thickness);

} // namespace vesk
