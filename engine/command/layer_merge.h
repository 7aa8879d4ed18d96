// Commands that merge layers: everything into one layer (with or without the merge dialog's options), the
// active layer into the one below, the active folder into one layer and the selected layers into one.
//
// Each ends a pending liquify edit, holds the document's drawing lock for its whole run and records one
// undo step before anything changes: merge down the two layers involved, the others a whole-document
// snapshot. A snapshot that cannot be taken leaves the document as it was and the command answers false.
// The engine does the compositing; these decide the undo step, the order of the steps and, for merging
// everything with options, which layers survive.
#pragma once

namespace vesk {

class CDovidEngine;
class CDovidEvent;

// The options of merging everything, filled by the merge dialog.
struct CLayerMergeInfo
{
    // Hidden layers stay unmerged, and so does every folder holding one.
    bool Hidden = false;
    // Text layers stay out of the merged image and in the document, with every folder holding a text
    // layer or a vector layer with a text object; vector layers keep only their text objects.
    bool Text = false;
    // The document background goes into the merged layer and the document becomes transparent; otherwise
    // the merged layer has a transparent background.
    bool BG = false;
};

// Flattens the document under the options; the merged layer lands at index 0, beneath the layers that
// stay, and is made active. False, with no step, when the options keep every layer (nothing to merge) or
// the table has no room for the merged layer beside the layers that stay.
bool EventLayerMergeAll(CDovidEvent* event, const CLayerMergeInfo* info);
// Whether merging everything under the options merges at least one layer and the merged layer has room
// beside the layers that stay.
bool CanLayerMergeAll(const CDovidEngine& e, const CLayerMergeInfo& info);
// Flattens the document with its background into its only layer.
bool EventLayerMergeAll(CDovidEvent* event);
// Merges the active layer into the one below; nothing (and no step) at the bottom, without an active layer
// or for a pair the engine cannot merge (a folder, a locked layer, different folders, ...).
void EventLayerMergeDown(CDovidEvent* event);
// Flattens the active folder into one layer. False, with no step, when the active layer is not a folder
// with contents or the table has no room for the merged layer.
bool EventLayerMergeFolder(CDovidEvent* event);
// Merges the selected layers into one. False, with no step, when fewer than two layers are affected.
bool EventLayerMergeSelected(CDovidEvent* event);

} // namespace vesk
