// Rotated and zoomed copies of one tile image into another of the same depth, by inverse mapping: every
// destination pixel of the rectangle computes the source position that lands on it and samples there.
// Layer rotation turns pixels and masks with it.
//
// Geometry: with k = 1 / zoom, c = cos(angle), s = sin(angle) (either taken as 0 below 1e-12, so that
// right angles map pixel edges exactly), (sx, sy) the axis factors ((1, 1) without)
// and W / 2, H / 2 the destination image's integer half sizes, destination pixel (X, Y) samples the source
// at
//   u = cx + 0.5 + ex c - ey s + k ((X - W/2) sx c - (Y - H/2) sy s)
//   v = cy + 0.5 + ex s + ey c + k ((X - W/2) sx s + (Y - H/2) sy c)
// Each row's start is computed in double precision and converted to 16.16 fixed point held in 64 bits; the
// row then steps by the column step in integer additions, so sources and destinations beyond 32767 pixels
// map correctly.
//
// Sampling: filter 0 takes the pixel under the position (nothing is written where it falls outside the
// source), 1 PixelGetAA and 2 PixelGetBC without wrapping (0 outside); the one-bit form samples nearest
// whatever the filter; any other filter value writes nothing, and so does zoom 0. A sample of 0 is never
// written, so transparent areas allocate no tile; any other sample is put with PixelSetDA at full opacity.
//
// Progress: after each row of the rectangle the callback gets CallbackPercent(rows done, rows); its answer
// is ignored. Both images are pixel-locked for the run; the source must not be the destination.
#pragma once

#include "vesk/core/progress.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// (x, y, w, h) is the destination rectangle; a negative w or h extends it left of x or above y.
#define VESK_TILE_ROTZOOM_DECL(n, P, I)                                                                      \
    void BltRotZoom(CImageTile<I>* dst, const CImageTile<I>* src, int filter, const CVector2<double>* axis,  \
                    int x, int y, double angle, double zoom, double cx, double cy, double ex, double ey,     \
                    int w, int h, TProgressCallback callback = nullptr);
VESK_FOR_EACH_DEPTH(VESK_TILE_ROTZOOM_DECL)
#undef VESK_TILE_ROTZOOM_DECL

} // namespace vesk
