// Shape selections: a rectangle, ellipse, super-ellipse, polygon or lasso drawn on the canvas replaces,
// adds to, subtracts from or intersects the document's current selection, as one undo step. On a rotated
// view the shapes turn with the view, so that they follow what the user drew on screen.
#pragma once

#include <vector>

#include "engine/input/event.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/geometry/vector2.h"

namespace vesk {

// The kernel that combines a drawn shape s with the selection d: add Normal with fill value 255 (the
// union), subtract Sub (max(d - s, 0)), intersect Mul (s d / 255); new draws straight into the cleared
// selection and takes Normal here as well.
TBltType SelectBltType(TSelectOp op);

// (x, y, w, h): the dragged rectangle in canvas pixels (any sign of w and h); (rw, rh): the shape's size
// along the view's axes. A drag without extent deselects (when anything is selected) whatever the
// operation. A new rectangle on an unturned view without rounded corners is the clipped integer
// rectangle with hard edges (kind 1); every other shape is rasterised as a polygon (kind 3),
// anti-aliased unless the selection anti-aliasing is off (then thresholded at 128). Nothing happens while
// the canvas is busy or when the document has no current selection.
void EventSelectRect(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                     TSelectOp op);
void EventSelectEllipse(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                        TSelectOp op);
void EventSelectSuperEllipse(CDovidEvent* event, double x, double y, double w, double h, double rw, double rh,
                             double exponent, TSelectOp op);
// A closed polygon of canvas points, under the non-zero rule unless the even-odd setting is on; with
// allowRound and rounded corners on, a smooth closed curve through the points. Fewer than three points
// fill nothing (a new selection is still cleared, as one step).
void EventSelectPolygon(CDovidEvent* event, const std::vector<CVector2<double>>& points, TSelectOp op,
                        bool allowRound);
// The traced points smoothed into a curve through them, selected as a polygon.
void EventSelectLasso(CDovidEvent* event, const std::vector<CVector2<double>>& points, TSelectOp op);

// Puts the polygon, lasso, rectangle, ellipse and super-ellipse selections into the controller's command
// table (the other entries stay).
void RegisterShapeSelectCommands();

} // namespace vesk
