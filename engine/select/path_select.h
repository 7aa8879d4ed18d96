// The path tool's picks, called on release with the press point and the signed drag: the vertex mode
// selects objects of the active vector layer by their handle points (then by shape, then by the nearest
// handle), the layer-select mode selects the layers whose painted bounds meet the band. Operations: 0 a
// new selection, 1 add, 2 toggle (objects) or remove (layers). Both hold the document's lock for their
// whole run and record no undo step.
#pragma once

#include "engine/input/event.h"

namespace vesk {

// True when the active layer is a vector layer.
bool CanEventPathVertex(CDovidEvent* event);
void EventPathVertex(CDovidEvent* event, int x, int y, int w, int h, int operation);

bool CanEventPathLayerSelect(CDovidEvent* event);
// The refresh flags for the caller, always with bit 0 set.
int32_t EventPathLayerSelect(CDovidEvent* event, int x, int y, int w, int h, int operation);

// Puts both picks and their guards into the controller's command table (the other entries stay).
void RegisterPathSelectCommands();

} // namespace vesk
