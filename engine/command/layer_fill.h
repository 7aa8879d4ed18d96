// Fill, border fill and clear commands of the Edit menu. The current selection acts as an 8-bit coverage:
// the commands blit the selection image itself onto the layer (or its mask), so a soft selection edge
// gives a soft fill or a partial clear; without a selection the whole layer image is filled or cleared.
//
// Each holds the document's drawing lock, commits a pending liquify edit, refuses (0, nothing recorded)
// where it cannot work, records one undo step under its English label and ends with the layer or mask
// bookkeeping. The colour is written per destination: 64- and 32-bit layers the colour (NormalDA, or
// Normal over protected alpha), 8- and 16-bit grey layers and masks 255 - luma, 1-bit layers set pixels
// where the coverage is 128 or more whatever the colour. Results are DovidUpdateFlag bits.
#pragma once

#include "engine/input/event.h"
#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"

#include <vector>

namespace vesk {

// LAYER | NAVI_R | CHILD_R: what a fill or a clear of the active layer asks the main window to refresh.
constexpr int kLayerFillUpdate = 0x221;

// Where the band of EventLayerFillBorder lies against the selection edge.
enum TBorderPosition : int {
    BorderInside = 0,
    BorderOutside = 1,
    BorderCentre = 2,
};

// The selection (or the whole layer) of the active layer or its mask, "Fill (Selected)". Refused while a
// pointer button is down, on a hidden or locked layer and on a layer without pixels to fill (folder,
// vector, text, pen, adjustment) unless its mask is the operand.
int EventLayerFill(CDovidEvent* event, TBpp32 color);
// The same with the foreground colour of the shared tool state.
int EventLayerFill(CDovidEvent* event);

// A band of width pixels along the selection edge, "Fill (Border)"; round chooses circular growth and
// shrinking over square. Refused without a selection, on a hidden, locked or vector layer, for a width or
// position that gives no band, and when the callback cancels the growth or shrinking: the band is built
// in temporaries, so a cancel changes and records nothing.
int EventLayerFillBorder(CDovidEvent* event, TBpp32 color, int position, int width, bool round,
                         TProgressCallback callback);

// Clears the selection (or everything) on the active layer when at most one layer is selected, else on
// every selected layer (then 0 is returned). Refused while a pointer button is down.
int EventLayerClear(CDovidEvent* event);
// "Clear (Selected)". A mask operand loses the selection in proportion to its value (Sub2).
int EventLayerClear_One(CDovidEvent* event);
// One step for all listed layers: "ClearMany (Selected)" over the selection's rectangle or "ClearMany
// (Whole)". Hidden or locked layers are recorded and left alone. A mask operand loses the selection
// value widened (Sub). Always 0; nothing changes when the step cannot be recorded.
int EventLayerClear_Many(CDovidEvent* event, const std::vector<int>& indices);
bool CanEventLayerClear(const CDovidEvent* event);

// Clears the selection on every visible, unlocked raster layer that has pixels in the selection's
// rectangle, as one several-layer clear. Always 0.
int EventLayerClearThrough(CDovidEvent* event);
// True exactly when a selection is present.
bool CanEventLayerClearThrough(const CDovidEvent* event);

} // namespace vesk
