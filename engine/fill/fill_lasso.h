// The lasso fill tool: the traced outline is smoothed and filled like a polygon, or, in the closed-area
// mode, only the areas inside it that the lines of a reference image enclose are painted (the finder of
// bucket_closed.h), grown or shrunk, smoothed and filled as one undo step. In the fast closed-area mode a
// short tap adds or removes an exclusion point of the document instead of filling.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

class CDovidEvent;

// A tap of the fast closed-area mode: when the closed-area, fast and exclusion settings are all on and the
// points span at most max(4, 20 / zoom) canvas pixels in both directions, the first exclusion point of the
// document within max(12, 24 / zoom) pixels of the tap's centre is removed, or the centre is added when
// none is that close; the points are then emptied and the result is true. False (points untouched) for
// anything else, which is then a real lasso.
bool EventFillLassoExcludeTap(CDovidEvent* event, std::vector<CVector2<double>>& points);

// The end of a lasso gesture: the points are replaced by their smoothed curve, then filled in the plain
// mode by the shape fill's polygon command (its labels, round corners and layer tests), or (emptied) used
// as the lasso of the closed-area fill. Colour 0 with the transparent setting on. The closed-area fill
// does nothing without a document, an active bitmap layer that is visible and unlocked, or a lasso that
// covers a canvas pixel. True when a step was recorded.
bool EventFillLasso(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t alpha);

// Puts the lasso fill and the exclusion tap into the controller's command table.
void RegisterFillLassoCommands();

} // namespace vesk
