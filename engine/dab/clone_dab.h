// Round dabs that move existing pixels instead of putting a colour down: the clone stamp of grey and
// mono layers, which copies each covered pixel from a fixed offset in the same image, and the finger
// (smudge) kernel of 16-bit buffers, which pulls each covered pixel towards a source image.
//
// Both visit the dab's box floor(c - r) ... ceil(c + r) (clipped) row by row, on the calling thread, and
// share the coverage rules of the disc fills: pixels wholly inside count full, edge pixels and small dabs
// take the oversampled coverage of the request's grid (dropped below half without anti-aliasing), and the
// airbrush profile comes from a density table built for the dab, its indices clamped to the table.
// Positions and products are 64-bit, so any radius and centre the disc fills accept are exact.
//
// The mask (CMaskTexture's tile with its offset; the pattern is not read) gives pixel (x, y) the mask
// value at (x + mask x, y + mask y), 0 outside the mask.
#pragma once

#include "vesk/raster/dab_fill.h"

namespace vesk {

// Every covered pixel takes, with alpha B * G / 255 (B the opacity or the airbrush density, G that times
// the coverage and mask), the image's own pixel at (x + dx, y + dy) wrapped into the image, read when the
// pixel is reached. With dither, a pixel is either left or written at B = 255 before coverage and mask.
// False when r is not positive or the box misses the image.
bool FillCircleStamp(const CCircleInfo<TBpp8>* info, CImageTile8* image, const CCirclePos& pos,
                     const CMaskTexture<CImageTile8>& mask, int dx, int dy);
bool FillCircleStamp(const CCircleInfo<TBpp8>* info, CImageTile1* image, const CCirclePos& pos,
                     const CMaskTexture<CImageTile8>& mask, int dx, int dy);

// Every covered pixel moves towards the source pixel at (ox + x - trunc(cx), oy + y - trunc(cy)) (clamped
// into the source) by the airbrush density f (always on, the opacity its maximum): v' = (s f + (65535 - f)
// v) / 65535 rounded, so f = 65535 takes the source exactly. A row whose mask row lies outside the mask is
// left. Dabs under radius 2 draw nothing. False when r is not positive, the source is missing or empty, the
// box misses the destination or the destination's row cache could not be made.
bool FillCircleFinger(const CCircleInfo<TBpp16>* info, CImageTile16* dst, const CCirclePos& pos,
                      const CMaskTexture<CImageTile8>& mask, const CImageTile16* src, int ox, int oy);

} // namespace vesk
