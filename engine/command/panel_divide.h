// Comic panel division: splitting panel frames (frame rectangles and frame polygons of a vector layer,
// or the frame items among a bitmap layer's materials) with a drawn line, into a grid of cells, or at a
// point. Each command holds the document's lock for its whole run, records one whole-layer undo step
// before its first change and finishes with the vector after-edit bookkeeping; every refusal (the busy
// flag, no active layer, nothing crossed or found) is silent and changes nothing.
#pragma once

#include "engine/input/event.h"

namespace vesk {

// The divide tool: every frame of the active layer that the segment (x1, y1)-(x2, y2) crosses exactly
// twice is split in two, separated by the panel gap (a steep line, |dx| < |dy|, splits left and right
// with the horizontal gap, any other top and bottom with the vertical one). Vector layers go to the
// vector division (with noGap the two parts touch), any other layer to the material division.
void EventDivFrame(CDovidEvent* event, int x1, int y1, int x2, int y2, bool noGap);
// Puts the divide tool's division into the controller's command table (the other entries stay).
void RegisterDivideCommand();
void _EventDivFrameVector(CDovidEvent* event, int x1, int y1, int x2, int y2, bool noGap);
// The material division always keeps the divide tool's gap; the flag is not used.
void _EventDivFrameLayer(CDovidEvent* event, int x1, int y1, int x2, int y2, bool unused);

// Grid division into rows x columns equal cells; what the division leaves over stays empty at the right
// and bottom. On a vector layer the frame rectangle under (x, y) is divided with the given gaps (unit 0:
// millimetres, any other value: pixels); on any other layer the active frame material with the divide
// tool's gaps.
void EventDivFrameRectN(CDovidEvent* event, int x, int y, int rows, int columns, int gapX, int gapY,
                        int unit);
void _EventDivFrameRectN_Vector(CDovidEvent* event, int x, int y, int rows, int columns, int gapX, int gapY,
                                int unit);
void _EventDivFrameRectN_Layer(CDovidEvent* event, int rows, int columns);

// The first frame rectangle (lowest index) of the active vector layer containing (x, y), left and top
// edges inclusive, right and bottom exclusive; false with index -1 when there is none.
bool CanEventDivFrameRect(CDovidEvent* event, int x, int y, int* index);
// Splits the frame rectangle under (x, y) at that point, across (horizontalCut) or down.
void EventDivFrameRect(CDovidEvent* event, int x, int y, bool horizontalCut);

} // namespace vesk
