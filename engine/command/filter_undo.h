// What the built-in filters and the filter-language programs call around their pixel work: a before call
// records the undo data under the caller's label, the filter changes the layer's tile images, an after
// call collapses flat tiles and runs the after-edit bookkeeping. One pair serves the active layer alone,
// cut to the pixel selection; the other an explicit list of layers, recorded whole. Both calls of a pair
// run on the same thread with the same form.
#pragma once

#include <string>
#include <vector>

#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;
class CDovidLayer;

// With a mask, rect becomes the mask's tile-level bounds moved into the layer's image coordinates (not cut
// to the image: the undo history clips it); without one rect stays as it is.
void _GetFilterUndoRect(NRECT& rect, const CImageTile8* mask, const CDovidLayer* layer);

// Records the active layer's image under label: the whole image, or the part under a selection that holds
// allocated tiles. A selection of uniform tiles only (select all) records the whole image. Nothing without
// an active layer or for a layer kind without pixels.
void EventFilterBefore(CDovidEvent* event, const std::string& label);
// Collapses flat tiles of the active layer's image and refreshes what depends on the recorded part.
void EventFilterAfter(CDovidEvent* event);

// Records the listed layers whole as one step; false when that failed, and the caller then does not run
// the filter.
bool EventFilterBefore(CDovidEvent* event, const std::vector<int>& indices, const std::string& label);
// Frees what each listed layer no longer needs and refreshes its pixels, or its mask when the mask is the
// edit target.
void EventFilterAfter(CDovidEvent* event, const std::vector<int>& indices);

} // namespace vesk
