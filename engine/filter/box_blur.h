// The blur the rest of the system calls: the exact Gaussian for trunc(sigma) up to 8, and above that three
// box passes of radius trunc(sigma) along each axis, whose cost per pixel does not grow with the radius.
// Every entry point returns without touching the image for a sigma that is not a positive finite number.
#pragma once

#include "engine/filter/gauss_blur.h"

namespace vesk {

// In place within the work rectangle, through the mask when the request has one.
void GaussBlurBox(const CFilterInfo* info, CImageTile32* image, double sigma);
void GaussBlurBox(const CFilterInfo* info, CImageTile64* image, double sigma);
void GaussBlurBox(const CFilterInfo* info, CImageTile8* image, double sigma);
void GaussBlurBox(const CFilterInfo* info, CImageTile16* image, double sigma);
// The same on a flat single-channel image, through a tiled copy that is written back whole.
void GaussBlurBox(const CFilterInfo* info, CImage8& image, double sigma);
void GaussBlurBox(const CFilterInfo* info, CImage16& image, double sigma);

// Blurs the source's area (with a margin of trunc(3 sigma) + 1 pixels that the blur may read, clipped to
// the source) and writes the area into dst with its top-left corner at (x, y); dst outside it is untouched.
void GaussBlurBox(CImageTile32* dst, int x, int y, const CImageTile32* src, const NRECT* area, double sigma);
void GaussBlurBox(CImageTile64* dst, int x, int y, const CImageTile64* src, const NRECT* area, double sigma);
void GaussBlurBox(CImageTile64* dst, int x, int y, const CImageTile32* src, const NRECT* area, double sigma);

} // namespace vesk
