// Edge smoothing of hard 0/255 coverage masks: wherever a clear stretch of a row (or column) lies against
// a full stretch of the neighbouring one, the clear pixels get a linear ramp of partial coverage, so that
// stair steps of the outline read as straight lines between the steps. Coverage is only ever added to the
// mask (OR), never taken away.
#pragma once

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Smooths the mask in place; rect (inside the image) bounds the rows scanned by the row pass and the
// columns scanned by the column pass. A ramp starting inside it may run on past its right or bottom edge;
// pixels above or left of it get nothing. Flat tiles of the mask are collapsed first. Always true.
bool SmoothMaskEdges(CImageTile8* mask, const NRECT* rect);

// The two passes: read the mask, write ramps into coverage (of the mask's size), each combined with what
// coverage already holds by the union a + old (255 - a) / 255.
void SmoothMaskEdgesRows(const NRECT* rect, const CImageTile8& mask, CImageTile8& coverage);
void SmoothMaskEdgesColumns(const NRECT* rect, const CImageTile8& mask, CImageTile8& coverage);

} // namespace vesk
