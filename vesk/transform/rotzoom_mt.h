// Rotated and zoomed copies of a particle's tip image, the destination rows split into slices for the task
// runner's workers: an 8-bit coverage tip into an 8-bit particle and a 32-bit colour tip into a 32-bit one.
//
// Geometry (both depths): with k = 1 / zoom, s = sin(angle), c = cos(angle), (sx, sy) the axis factors
// (1, 1 without) and W / 2, H / 2 the destination image's integer half sizes, destination pixel (X, Y)
// samples the source at
//   u = cx + 0.5 + ox c - oy s + k ((X - W/2) sx c - (Y - H/2) sy s)
//   v = cy + 0.5 + ox s + oy c + k ((X - W/2) sx s + (Y - H/2) sy c)
// stepped in 16.16 fixed point held in 64 bits from the clipped rectangle's top-left pixel. Filter 0 copies
// the nearest source pixel and leaves pixels that map outside unchanged; 1 samples bilinearly and 2
// bicubically (outside reads 0); other values write nothing, and so does zoom 0. A negative w or h extends
// the rectangle left of x or above y.
//
// Threads. Slices are disjoint row ranges of the destination, each stepping from the same top-left value as
// the whole rectangle, so the threaded call gives the single call's pixels bit for bit.
#pragma once

#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk {

// The 8-bit resampler of one rectangle, on the calling thread; the 32-bit one is vesk/transform/rotzoom.h's.
void BltRotZoom(CImage8* dst, CImage8* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h);

// The same on slices of at least 128 rows, at most NMaxThread() of them; under 256 rows on the calling
// thread.
void BltRotZoomMT(CImage8* dst, CImage8* src, int filter, const CVector2<double>* axis, int x, int y,
                  double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h);
void BltRotZoomMT(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                  double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h);

// The number of slices BltRotZoomMT cuts h rows into (1: the calling thread alone).
int BltRotZoomSlices(int h);

// The task entry of one slice of BltRotZoomMT.
template <class TDst, class TSrc> class CBltRotZoomThread
{
public:
    static void Func(void* task);
};

} // namespace vesk
