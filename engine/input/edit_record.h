// The housekeeping every edit of a layer, its mask, the selection or a vector object ends with, and the
// small helpers most commands call first or last: committing a pending liquify edit, logging the layer
// selection to the time-lapse recorder, the rectangles of a coverage fill and copies through an 8-bit mask.
//
// They are static members of CDovidAct (declared with the rest of the class in tile_transform.h); this
// header is what a command includes to call them.
//
// Layer forms take layer-local rectangles and mark the canvas rectangle (shifted by the layer's offset)
// dirty in the view; mask forms take mask-local rectangles. The rectangle forms refresh only the tiles
// they meet; the whole forms rebuild every derived image and empty the view's tile cache. Every layer,
// mask and vector form marks the document edited; the selection forms never do. All run on the thread
// that owns the document and take no lock.
#pragma once

#include "engine/transform/tile_transform.h"
