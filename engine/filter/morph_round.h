// Round (disc-shaped) grow and shrink of 8- and 1-bit masks in tile images: a pixel takes the largest
// (ExtendRound) or smallest (ShrinkRound) value within the disc of radius r around it; pixels outside the
// image count as 0.
//
// The disc result lies between two cheap separable ones, so only the pixels where they disagree are
// walked with the sliding disc windows of the flat form (vesk/raster/extend_round.h): for the extend the
// square result above and the cross result below, for the shrink the square shrink below and the image
// itself above. The walk runs one band of 128 rows per job (windows restart at every row anyway, so the
// result is the same for any number of workers). A negative radius counts as 0. False, with the image and its
// edit counts unchanged, when the progress callback refused or memory ran out.
#pragma once

#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/extend_round.h"

namespace vesk {

// The disc window over one-bit values is the 8-bit one: the values are 0 and 1.
using CSlideWindow1 = CSlideWindow8;

bool ExtendRound(CImageTile8* image, int radius, TProgressCallback callback = nullptr);
bool ExtendRound(CImageTile1* image, int radius, TProgressCallback callback = nullptr);
// prePass 1 takes the square Shrink as the lower bound, 2 the edge-keeping Shrink2 (which may settle
// pixels at the image edges as full); any other value evaluates every non-zero pixel.
bool ShrinkRound(CImageTile8* image, int radius, int prePass = 1, TProgressCallback callback = nullptr);
bool ShrinkRound(CImageTile1* image, int radius, int prePass = 1, TProgressCallback callback = nullptr);

} // namespace vesk
