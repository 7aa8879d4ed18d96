// The bucket fill: a click with the bucket tool finds the region connected to the point whose reference
// pixels are alike within the tool's tolerance (on the composited canvas, on the layers marked as
// reference, or on the active layer or its mask), and fills the active layer (or its mask) through it as
// one undo step. With gap closing on, the region is found as if the openings in the lines were drawn shut.
#pragma once

#include "vesk/core/pixel.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;

// The bucket at canvas point (x, y) with the fill colour (transparent when the tool erases). Every call ORs
// its final region into the accumulation image (canvas-sized, may be null), so that a drag can tell which
// pixels it has filled already. Refused without any change or undo step: a hidden or locked active layer,
// a layer kind without pixels (a folder only while its mask is edited), a click on black with skip black
// on and Control up, a click outside a non-empty selection, a point off the canvas, or memory running out.
// The document's lock is held for the whole run; with the reference layers chosen, the visibility of
// every layer is restored on every way out. True when the layer was filled.
bool EventFillBucket(CDovidEvent* event, int x, int y, TBpp32 color, CImageTile8* accumulation);

// Puts EventFillBucket into the controller's command table (the other entries stay as registered).
void RegisterBucketFillCommand();

// Test hook: runs once the reference is set up, just before the region search; a throw (std::bad_alloc)
// stands for memory running out in the middle of the search.
inline void (*g_bucketSearchHook)() = nullptr;

} // namespace vesk
