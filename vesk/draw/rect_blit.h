// Sub-pixel placement of a small image onto a 32-bit image, anti-aliased by bilinear sampling: unrotated,
// turned and scaled about a centre, and turned and scaled with a blend towards a half-size level of the
// source. Each comes for a colour source and for a coverage source painted in the request's colour. The
// developer test dialog draws with them.
//
// The request supplies the opacity, the paint colour of the coverage forms, an optional repeating mask
// (mode, opacity, offset, before or after the falloff) and an optional radial falloff; the row being drawn
// is written into its x and y, which the mask reads. A source sample of 0 leaves its destination pixel
// alone. A non-finite position, centre, scale or angle draws nothing, as does a scale of 0.
#pragma once

#include <cstdint>

#include "vesk/blend/blt_info.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Blends one source colour into one destination pixel at an alpha of 0 to 255 (PixelSetDA, say).
using TRectPixelFn = void (*)(TBpp32* dst, const TBpp32* src, uint8_t alpha);

// The source with its top-left corner at (x, y); one more column and row than the source are touched.
void BltRectAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, TRectPixelFn fn, double x,
               double y);
void BltRectAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, TRectPixelFn fn, double x,
               double y);

// The source centred on (cx, cy), scaled by scale and turned by angle (radians). mirror 1 flips it left to
// right, 2 top to bottom. Outside the optional tile mask (read at the destination position plus its
// offset) nothing is drawn; inside, the mask scales the alpha.
void BltRectRotAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, int mirror,
                  const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx, double cy,
                  double scale, double angle, TRectPixelFn fn);
void BltRectRotAA(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, int mirror,
                  const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx, double cy,
                  double scale, double angle, TRectPixelFn fn);

// As BltRectRotAA, each sample mixed with the sample of half, the source's half-size level, at the same
// place: t 0 gives the source alone, 1 half alone.
void BltRectRotTri(CBltInfo<TBpp32>* info, CImage32* dst, const CImage32* src, const CImage32* half, double t,
                   int mirror, const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx,
                   double cy, double scale, double angle, TRectPixelFn fn);
void BltRectRotTri(CBltInfo<TBpp32>* info, CImage32* dst, const CImage8* src, const CImage8* half, double t,
                   int mirror, const CImageTile<CImage8, 128>* mask, int maskX, int maskY, double cx,
                   double cy, double scale, double angle, TRectPixelFn fn);

} // namespace vesk
