// Commands that change the structure of the layer stack: moving layers with their folder membership,
// duplicating, deleting, gathering layers into a new folder, dissolving a folder and opening or closing one
// in the layer list.
//
// Each public command ends a pending liquify edit, checks its refusals (which leave no undo step and no
// time-lapse event), records one undo step under a fixed English label, does the table surgery through the
// engine and marks the view. The public forms count the selected layers: exactly one runs the single-layer
// variant, any other number the selected-layers variant. All hold the document's drawing lock for their
// whole run and are called on the thread that drives the canvas.
#pragma once

namespace vesk {

class CDovidEvent;
class CDovidLayer;

// What the layer panel refreshes after a move: navigator, child windows and the layer list.
constexpr int kLayerInsertUpdate = 0x920;

// Moves the layer at from (or every affected layer) so that it lands directly above the layer that was at
// to - 1 (at the bottom for to 0), inside the folder parentID (-1: the folder of that layer below). 0 when
// refused: the engine's guard, a layer outside the table, or a move that would make a layer its own
// ancestor (a folder into itself or its contents).
int EventLayerInsert(CDovidEvent* event, int to, int from, int parentID, bool pushUndo);
int EventLayerInsert(CDovidEvent* event, int to, int from, int parentID);
int EventLayerInsert_One(CDovidEvent* event, int to, int from, int parentID, bool pushUndo);
int EventLayerInsert_Many(CDovidEvent* event, int to, int parentID, bool pushUndo);
// parentID, or the layer's own parent for -1 (parentID itself for a null layer).
int _LayerInsertParentID(const CDovidLayer* layer, int parentID);

// Copies the active layer (a folder with its contents) or the selected layers. False when refused (no
// room) or when the copy or its undo snapshot could not be made; the document is then unchanged.
bool EventLayerDuplicate(CDovidEvent* event);
bool _EventLayerDuplicate_One(CDovidEvent* event);
bool _EventLayerDuplicate_Many(CDovidEvent* event);

// Deletes the active layer (only its mask while the mask is the edit target) or the selected layers.
bool EventLayerRemove(CDovidEvent* event);
bool _EventLayerRemove_One(CDovidEvent* event);
bool _EventLayerRemove_Many(CDovidEvent* event);

// Puts the affected layers into a new folder standing directly above them. False, with nothing recorded,
// without affected layers or without room for the folder.
bool EventLayerCombineInFolder(CDovidEvent* event);
// Dissolves the active folder; its contents stay where they are. False without an active folder.
bool EventLayerCancelFolder(CDovidEvent* event);
// Opens or closes the folder at index in the layer list; no undo step (the open state is a view of the
// list, not part of the drawing).
void EventLayerOpenFolder(CDovidEvent* event, int index, bool open);

} // namespace vesk
