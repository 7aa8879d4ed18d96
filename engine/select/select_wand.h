// The magic wand: selects the region connected to a canvas point whose reference pixels are alike within
// the wand's tolerance, and combines it with the current selection as a new selection, an addition, a
// subtraction or an intersection, as one undo step. The reference is the composited canvas, only the
// layers marked as reference, or the active layer (its mask while the mask is edited), read in the
// layer's own coordinates; hidden and locked layers can serve. With gap closing on, the region is found
// as if the openings in the lines were drawn shut.
#pragma once

#include "engine/input/event.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;

// The wand at canvas point (x, y). expand (clamped to -3..3) grows (shrinks) the region by that many
// pixels through progress; anti-aliasing then smooths its edges. Labels "Select (Auto)", "(+Auto)",
// "(-Auto)", "(&Auto)". The controller's busy flag is held for the run, the drawing lock too. True when the
// selection changed (one step); false, with the selection and the history unchanged, for a busy
// controller, a point outside the reference, a layer kind without pixels, a vector layer with gap closing
// on, a cancelled grow or shrink, or memory running out.
bool EventSelectWand(CDovidEvent* event, int x, int y, TSelectOp op, int expand, TProgressCallback progress);
// Puts the wand into the controller's command table (the other entries stay).
void RegisterSelectWandCommand();

// The wand's gap-closing route over the finder of the bucket (CDovidBucketLeak::Bucket), with the wand's
// tolerance and gap width from the control record.
class CDovidWandLeak
{
public:
    // The region around canvas point (x, y) into the canvas-sized coverage; mark makes the selected pixels
    // walls. False when the point is off the canvas or memory ran out.
    static bool GetCanvas(CDovidEvent* event, int x, int y, CImageTile8& coverage, bool mark);
    // The region around operand point (x, y) of the layer's edited image (pixels or mask) into a coverage
    // of that image's size, within the clip (may be null). False when the point is outside, for a kind
    // without pixels (vector layers included) or when memory ran out.
    static bool GetLayer(CDovidEvent* event, int x, int y, CDovidLayer* layer, const NRECT* clip,
                         CImageTile8& coverage);
    // 255 where the composite on the document background differs from the colour under (x, y), and with
    // mark on every selected pixel too (the selection added in). False when memory ran out.
    static bool GetCanvasDensity(CDovidEngine* engine, CImageTile8& density, int x, int y, bool mark,
                                 int tolerance);
    // 255 where the edited image differs from its value at operand point (x, y) by the depth's rule; a
    // 32-bit layer's materials and panel frames are drawn in. False for a kind without pixels or when
    // memory ran out.
    static bool GetLayerDensity(CDovidLayer* layer, CImageTile8& density, int x, int y, int tolerance);
};

} // namespace vesk
