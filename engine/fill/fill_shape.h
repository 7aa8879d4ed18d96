// The fill tool's shapes: a rectangle, an ellipse, an ellipse outline, a super-ellipse, a polygon, a thick
// polyline, a polygon outline and a rectangle outline, painted in one colour into the active layer (or its
// mask while the mask is edited) as one undo step. Each shape and the copies the shape symmetry asks for
// are drawn into a canvas-sized 8-bit coverage with the keep-the-larger rule (overlapping copies never add
// up) and filled through the coverage fill of the layer's depth.
//
// Rectangle-like commands take the drag rectangle (x, y, w, h) in canvas pixels and the shape's size along
// the view's axes (sw, sh); the shape is turned by the view's rotation about its centre. Point-list
// commands take canvas points and empty the list once they have filled it (or found it too short).
//
// Every command holds the document's lock for its whole run and does nothing while the canvas is busy,
// without an active layer, on a hidden or locked layer, on a layer without pixels (vector, text, pen,
// adjustment) or on a folder whose mask is not being edited. With the anti-aliasing switch off the edges
// are hard: a pixel covered by half or more takes the full opacity, any other none.
#pragma once

#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/tile_image.h"

namespace vesk {

class CDovidEvent;
class CDovidLayer;
struct CDovidEventCommands;

void EventFillRect(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                   TBpp32 color, uint8_t opacity);
void EventFillEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                      TBpp32 color, uint8_t opacity);
// A band of the frame width inside the ellipse; solid when the frame is at least half the width or height.
void EventFillFrameEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                           TBpp32 color, uint8_t opacity);
void EventFillSuperEllipse(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                           TBpp32 color, uint8_t opacity, double exponent);
// A band of the frame width inside the rectangle; the caller sends frames as wide as half the rectangle
// to EventFillRect instead.
void EventFillFrameRect(CDovidEvent* event, double x, double y, double w, double h, double sw, double sh,
                        TBpp32 color, uint8_t opacity);
// A closed polygon under the non-zero rule (a closing repeat of the first point is dropped), rounded into a
// smooth curve when the round corners are on. Symmetric copies only for the fill tool's polygon mode.
// True when it painted (and recorded one step).
bool EventFillPolygon(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color,
                      uint8_t opacity, bool antialias);
bool EventFillPolygon(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color,
                      uint8_t opacity);
// A band of the frame width centred on the polyline.
void EventFillLine(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t opacity);
// A band of the frame width inside the closed polygon.
void EventFillFrame(CDovidEvent* event, std::vector<CVector2<double>>& points, TBpp32 color, uint8_t opacity);

// The common end: fills the layer (or its mask) through the coverage as one step and books the edit; a
// coverage that paints nothing records and marks nothing (and gives false).
bool EventFillTmp(CDovidEvent* event, CDovidLayer* layer, CImageTile8& coverage, TBpp32 color);
// The first layer test of the shape fills: the active layer is a folder or a bitmap layer.
bool CanEventFill(const CDovidEvent* event);
// The integer rectangle of the coverage painted with the value at the opacity (8-bit Normal), clipped.
void FillCoverageRect(CImageTile8& coverage, int left, int top, int width, int height, uint8_t value,
                      uint8_t opacity);

// Puts the polygon, line, polygon-outline and rectangle-like fills into the controller's command table (the
// other entries stay).
void RegisterShapeFillCommands();

} // namespace vesk
