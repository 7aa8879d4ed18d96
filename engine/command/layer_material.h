// Commands on the materials of a bitmap layer (pasted images and comic panel frames kept as a list beside
// the pixels and drawn into the layer's overlay image until they are merged), and the commands that add an
// image, a text block or a comic page template to a vector layer. Each holds the document's drawing lock,
// ends a pending liquify edit, records one undo step under its English label (or the caller's) and marks
// the document edited; a refused step changes and records nothing.
#pragma once

#include "engine/input/event.h"
#include "vesk/core/base.h"

#include <string>

namespace vesk {

class CDovidLayerOverlay;
class CImage32;
class CTextBalloon;
struct TComicTemplate;

// The list operations of the commands below. Delete drops the active item and its flag; an active (or
// last-selected) index left at or past the end moves back by one, never below 0, and the selection is
// made consistent. Move puts the active item (and its flag) at target, the others keeping their order,
// and makes target the active and last-selected index; nothing for a negative target, the active index
// itself, a target outside the list or a list of fewer than two items.
void DeleteActiveMaterialItem(CDovidLayerOverlay& overlay);
void MoveActiveMaterialItem(CDovidLayerOverlay& overlay, int target);

// An image material placed at (x, y) on the active bitmap layer, grey on one-bit and grey layers (the
// caller's image is never changed). False when nothing was added (no bitmap layer, a full list).
bool EventAddMaterial(CDovidEvent* event, const CImage32* image, int x, int y);
// A panel frame from (x, y) to (x + width, y + height): black or the foreground colour, the luma of the
// foreground on grey layers, white on one-bit layers unless the one-bit drawing colour is black.
bool EventAddMaterialKoma(CDovidEvent* event, int x, int y, int width, int height, int lineWidth,
                          bool useForeground);
// The active item removed; false without items. The result of the overlay's redraw otherwise.
bool EventDeleteMaterial(CDovidEvent* event);
// The active item's scale back to 1 and/or its rotation to 0; false without an active item.
bool EventResetMaterial(CDovidEvent* event, bool resetScale, bool resetRotation, const std::string& label);
// The active item one place up (towards the top, drawn later) or down; false when it cannot move.
bool EventUpperMaterial(CDovidEvent* event, const std::string& label);
bool EventLowerMaterial(CDovidEvent* event, const std::string& label);
// Every item composited into the layer's pixels (every bitmap depth), then the list emptied, as one
// whole-layer undo step.
void EventMergeMaterial(CDovidEvent* event, const std::string& label);

// Objects added to the active vector layer at its insertion index; false (or nothing) when the layer is
// not a vector layer or its object list is full.
bool EventVectorAddImage(CDovidEvent* event, const CImage32& image, const nstring& name);
void EventVectorAddText(CDovidEvent* event, const CTextBalloon& style, int x, int y, const nstring& text);
bool EventVectorAddComicGuide(CDovidEvent* event, const TComicTemplate& page, const nstring& name);

// Installs the material bar's reorder and delete commands into the controller's command table (start-up).
void RegisterMaterialCommands();

} // namespace vesk
