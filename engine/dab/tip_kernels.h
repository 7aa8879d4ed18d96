// Rotated tip dabs of the unified brush: a tip image, turned by the dab angle and scaled by the dab size,
// laid onto one of the brush's working tile images through a per-pixel setter the caller picks (so the
// blend rule is the caller's). An 8-bit tip gives coverage in the request's colour; a 32-bit tip gives the
// colour, its coverage being the request's opacity. The two-level forms sample a tip and its next smaller
// level (half the size) and mix the two, so that a dab between two levels changes smoothly with size.
//
// Geometry. With (w, h) the tip's size, the box is the turned tip's bounding box (MinRotRect) scaled: half
// extents X = ceil(scale W' / 2), Y = ceil(scale H' / 2), columns floor(cx - X) ... + 2X, rows floor(cy - Y)
// ... + 2Y. Destination pixel corner (x, y) maps to the tip at
//   u = ((x - cx) cos a - (y - cy) sin a) / scale + w / 2,  v = ((x - cx) sin a + (y - cy) cos a) / scale + h
//   / 2
// in 16.16 fixed point held in 64 bits: the rotated part of each row's first column is truncated once, the
// tip centre added, and each column adds the truncated step. A mirrored axis then becomes
// (size x 65536 + 32767) - position (mirror 1 mirrors u, 2 mirrors v); an axis not mirrored loses half a
// texel. 8-bit tips are sampled bilinearly from the 2 x 2 block at the integer texel (-1 ... size - 1, else
// 0) with 8-bit weights; colour tips with PixelGetAA. The smaller level is sampled at half the adjusted
// position (rounded toward zero) and mixed in by trunc(mix x 255) / 255.
//
// Per pixel with a non-zero sample: the destination tile is created, the density d is the sample times the
// opacity (8-bit tips) or the opacity (colour tips), then the mask tile image (pixel + its offset; 0
// outside it, a factor m / 255 inside), the texture of the request before or after the soft edge (its
// maskFirst switch), the soft edge of the request's falloff table (Gauss of the distance of the pixel
// centre over R = trunc(sqrt(X^2 + Y^2)), its power as parameter; 0 from R on), and the setter with the
// request colour (8-bit tips) or the sample widened to 16 bits (colour tips). The texture is the request's
// mask image repeated over the destination, read at (x + maskX, y + maskY); maskMode 2 multiplies, 1
// subtracts 257 (255 - t) (times maskOpacity / 255), 0 blends the multiplied density in by maskOpacity;
// other modes leave d. A 16-bit density scaled by an 8-bit factor is divided by 255 exactly (full stays
// full). Before each row the request's position (x, y) receives the row's first column and the row.
//
// Only pixels inside the destination image are visited; a zero sample touches no tile. A scale that is not
// a positive finite number, a non-finite centre or angle, an empty tip or a missing destination draws
// nothing and leaves the request alone, as does a box that misses the image. The kernels run on the calling
// thread and keep no state; the caller keeps other threads off the destination tiles meanwhile.
#pragma once

#include <cstdint>

#include "vesk/blend/blt_info.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The per-pixel setters (PixelSetAbove, PixelSetDA and their kin): pixel, colour, 16-bit density.
using TTipSetter16 = void (*)(TBpp16* pixel, const TBpp16* colour, uint16_t density);
using TTipSetter64 = void (*)(TBpp64* pixel, const TBpp64* colour, uint16_t density);

void BltTipRotZoom(CBltInfo<TBpp16>* info, CImageTile16* dst, const CImage8* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter16 setter);
void BltTipRotZoom(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage8* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter64 setter);
void BltTipRotZoom(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage32* tip, int mirror,
                   const CImageTile8* mask, int maskX, double cx, double cy, double scale, double angle,
                   int maskY, TTipSetter64 setter);

// tip is the larger level, half the next smaller one; scale is relative to tip; mix 0 takes tip alone,
// towards 1 half alone (clamped to 0 ... 1).
void BltTipRotZoomTriLinear(CBltInfo<TBpp16>* info, CImageTile16* dst, const CImage8* tip,
                            const CImage8* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY,
                            TTipSetter16 setter);
void BltTipRotZoomTriLinear(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage8* tip,
                            const CImage8* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY,
                            TTipSetter64 setter);
void BltTipRotZoomTriLinear(CBltInfo<TBpp64>* info, CImageTile64* dst, const CImage32* tip,
                            const CImage32* half, int mirror, const CImageTile8* mask, double cx, double cy,
                            double scale, double angle, double mix, int maskX, int maskY,
                            TTipSetter64 setter);

} // namespace vesk
