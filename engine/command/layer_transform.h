// Commit of the view's floating transform (rotate-zoom, free, mesh, or a moved part of the layers): the
// pixels lifted from every affected layer, folder child, layer mask and pen layer are written into place
// with the per-depth tile transforms, as one undo step "Transform".
//
// A moved part that cuts erases its source (and carries the selection along); one that copies leaves the
// source pixels as they are, and so does its mask. Layers the result overflows grow: left and top in whole
// 128-pixel tiles (the offset moves with them), right and bottom by the exact amount. A cancel from the
// progress callback, or a layer that cannot grow, writes the pre-transform state back, forgets the step
// and returns 0. Every way out ends the floating operation.
#pragma once

#include <cstdint>

#include "engine/input/event.h"
#include "vesk/core/progress.h"

namespace vesk {

class CDovidLayer;
class CDovidLayerMask;
class CDovidViewFloating;

// DovidUpdateFlag result of a commit: LAYER | OBJECT | NAVI_R | CHILD.
constexpr int32_t kLayerTransformUpdate = 0x123;

// filter: the pixel filter (TPixelGetFilter: 0 nearest, 1 bilinear, 2 bicubic); 1-bit planes always sample
// nearest. includeHidden false leaves hidden layers as they are. progress reaches every tile transform;
// false from it cancels the whole commit. Returns kLayerTransformUpdate, or 0 when nothing was committed.
int32_t EventLayerTransform(CDovidEvent* event, int filter, bool includeHidden,
                            TProgressCallback progress = nullptr);

// Puts EventLayerTransform into the controller's command table.
void RegisterLayerTransformCommands();

// Growth of a layer (or mask) so that a transformed source fits. Each grows the layer when it is given,
// else the mask; false when the growth was refused (memory, a grid beyond the tile image's limits), with
// the image unchanged.
class CLayerTransformMisc
{
public:
    // The width x height rectangle centred on (cx, cy) in the image's coordinates, turned by angle
    // (radians); cx and cy move by the growth on the left and top.
    static bool RotateExpand(double& cx, double& cy, double width, double height, double angle,
                             CDovidLayer* layer, CDovidLayerMask* mask);
    // The bounding box of the four free corners or of every mesh vertex (already in the image's
    // coordinates); shift gets the growth on the left and top (0 when nothing grows), and every corner or
    // vertex moves by it.
    static bool FreeTransformExpand(CDovidViewFloating* floating, CDovidLayer* layer, CDovidLayerMask* mask,
                                    int& shiftX, int& shiftY);
    static bool MeshTransformExpand(CDovidViewFloating* floating, CDovidLayer* layer, CDovidLayerMask* mask,
                                    int& shiftX, int& shiftY);
};

} // namespace vesk
