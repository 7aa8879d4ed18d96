// Clipping of blits, fills, stretched blits and lines against the images involved. Every area operation
// clips first; a false result means there is nothing to do.
#pragma once

#include "vesk/geometry/rect.h"

namespace vesk {

struct TClipSize
{
    int width = 0;
    int height = 0;
};

struct TClipFillInfo
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A copy of the source rectangle (srcX, srcY, width, height) to the destination position (dstX, dstY).
struct TClipBltInfo
{
    int srcX = 0;
    int srcY = 0;
    int width = 0;
    int height = 0;
    int dstX = 0;
    int dstY = 0;
};

// A stretched copy of the source rectangle onto the destination rectangle; the steps (source pixels per
// destination pixel) are written by ClipBltStrInfo.
struct TClipBltStrInfo
{
    double srcX = 0;
    double srcY = 0;
    double srcWidth = 0;
    double srcHeight = 0;
    double dstX = 0;
    double dstY = 0;
    double dstWidth = 0;
    double dstHeight = 0;
    double stepX = 0;
    double stepY = 0;
};

void SetClipBltInfo(TClipBltInfo* r, int srcX, int srcY, int width, int height, int dstX, int dstY);

// Clips so that the source rectangle lies inside the source and its placement inside the destination; a
// cut at a left or top edge moves both origins together. The early rejections leave the record unchanged.
bool ClipBltInfo(const TClipSize* src, const TClipSize* dst, TClipBltInfo* r);
// Clips the rectangle to the image; when true, the rectangle is not empty.
bool ClipFillInfo(const TClipSize* size, TClipFillInfo* f);
// Clips both rectangles, rounds the destination extents up to whole pixels and aligns the source origin
// to the first whole destination pixel.
bool ClipBltStrInfo(const TClipSize* src, const TClipSize* dst, TClipBltStrInfo* r);

// Clips the segment along its major axis only (the minor coordinate may still lie outside; the line
// drawers clip each pixel). The ends come out ordered along the major axis; swapped tells that they were
// exchanged. The right and bottom edges (x + width, y + height) count as inside.
bool ClipLine(double& x1, double& y1, double& x2, double& y2, const NRECT& rect, bool& swapped, bool& xMajor);
bool ClipLine(double& x1, double& y1, double& x2, double& y2, const NRECT& rect);
// Clips both coordinates against the four edges and truncates the result to integers; false when nothing
// is left or the segment lies along one edge.
bool ClipLine2(double& x1, double& y1, double& x2, double& y2, const NRECT& rect);

} // namespace vesk
