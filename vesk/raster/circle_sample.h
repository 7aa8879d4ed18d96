// Pixel discs row by row, and sampling of tile images over a disc: the average pixel and whether
// anything is set. A disc of radius r around (cx, cy) holds the rows cy - r ... cy + r, row dy spanning
// cx - w ... cx + w with w = floor(sqrt(r^2 - dy^2)).
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

#include <cstdint>
#include <vector>

namespace vesk {

class CCircleMisc
{
public:
    // Whether (x, y) lies in the disc; the rows dy = +-r hold no point here, unlike the span list.
    static bool IsInsideCircle(int cx, int cy, int r, int x, int y);
    // Appends two entries per row dy = -r ... r: (-w, dy) then (w, dy). Nothing for a negative radius.
    static void GetCircleEdge(std::vector<NPOS>& list, int r);
    // The same with w = sqrt(r^2 - dy^2) not truncated.
    static void GetCircleEdgeAA(std::vector<CVector2<double>>& list, int r);
};

// Mean pixel over the disc's pixels inside the image. Colour channels are weighted by alpha, while the
// alpha is the plain mean over every pixel used, transparent ones included. The zero pixel for a radius
// of 0 or less (the image may then be null) or when no pixel of the disc lies in the image.
TBpp64 GetCircleAverage(const CImageTile<CImage64, 128>* image, int cx, int cy, int r);
TBpp32 GetCircleAverage(const CImageTile<CImage32, 128>* image, int cx, int cy, int r);
TBpp16 GetCircleAverage(const CImageTile<CImage16, 128>* image, int cx, int cy, int r);
TBpp8 GetCircleAverage(const CImageTile<CImage8, 128>* image, int cx, int cy, int r);
// 1 when at least half of the pixels used are set.
TBpp1 GetCircleAverage(const CImageTile<CImage1, 128>* image, int cx, int cy, int r);

// Whether any pixel of the disc inside the image is not zero; false for a radius of 0 or less.
bool GetCircleExists(const CImageTile<CImage64, 128>* image, int cx, int cy, int r);
bool GetCircleExists(const CImageTile<CImage16, 128>* image, int cx, int cy, int r);

} // namespace vesk
