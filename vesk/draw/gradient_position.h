// Per-pixel evaluation of a gradient table: the geometry record filled once per drawing, the table index of
// a point, and the anti-aliased colour of a pixel that supersamples only where the colours across the pixel
// differ. Shared by the gradient previews and the tiled gradient fill of layers.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/draw/gradient.h"

namespace vesk {

struct CGradGeometry
{
    // Fills the record from the parameter's start and end points; false when they coincide (the record is
    // then filled as far as it can be and must not be used).
    bool Set(const CGradParam& param);

    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // cos(angle) / length and sin(angle) / length.
    double dirX = 0, dirY = 0;
    // -(x0 cos(angle) + y0 sin(angle)) / length.
    double offset = 0;
    double lengthSq = 0;
    double length = 0;
    double invLength = 0;
    // Direction from the start to the end point.
    double angle = 0;
};

// The gradient parameter of the point (px, py) for the shape, before the spread: the position along the
// 65535 steps from start to end (it may lie outside 0 ... 65535). Unknown shapes give 0.
int64_t GradParameter(TGradType type, const CGradGeometry& geometry, double px, double py);
// The table index 0 ... 65535 of a parameter; unknown spreads clamp like pad.
int GradSpreadIndex(TGradSpread spread, int64_t c);
// Both steps with the parameter's shape and spread.
int GradIndex(const CGradParam& param, const CGradGeometry& geometry, double px, double py);

// The anti-aliased colour of the pixel whose top-left corner is (x, y). Only the parameter's shape and spread
// are read. Missing table entries (a table shorter than 65536) read as transparent black.
TBpp32 GradPosition(const CGradParam& param, const CGradGeometry& geometry,
                    const std::vector<TBpp32>& entries, int x, int y);
TBpp64 GradPosition(const CGradParam& param, const CGradGeometry& geometry,
                    const std::vector<TBpp64>& entries, int x, int y);

} // namespace vesk
