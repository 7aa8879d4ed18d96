// The command frame shared by the two gradient fills: target, selection mask, rectangle and the edit copy
// the renderers draw into.
#pragma once

#include "vesk/draw/gradient.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidLayer;

struct CGradFillFrame
{
    CDovidEngine* engine = nullptr;
    CDovidLayer* layer = nullptr;
    int index = -1;
    // The current selection's image when it holds anything (canvas pixels), read at target pixel + offset.
    const CImageTile8* mask = nullptr;
    int maskX = 0, maskY = 0;
    // In the target's pixels, clipped to it.
    NRECT rect;
    CGradParam param;
};

// Fills the frame for a drag from (x1, y1) to (x2, y2) in canvas pixels with the shape, spread and
// anti-alias flag given. False when the command must not run: equal points, no active layer, a hidden or
// locked one, or nothing of the selection on the target. Call under the document's lock.
bool PrepareGradFill(CDovidEvent* event, double x1, double y1, double x2, double y2, TGradType type,
                     TGradSpread spread, bool aa, CGradFillFrame& frame);

// Makes the document's edit copy of the active layer's depth (or of its mask) match the target, where the
// bookkeeping left it for another layer or size.
void SyncGradEditCopy(CDovidEngine* engine, CDovidLayer* layer);

} // namespace vesk
