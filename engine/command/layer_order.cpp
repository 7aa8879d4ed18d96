// Layer order, duplicate, remove and folder commands (described in layer_order.h).
#include "engine/command/layer_order.h"

#include "engine/command/layer_add.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/input/edit_record.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

using TLock = std::lock_guard<CDrawMutex>;

// Whether giving the layer at index the parent parentID would make it its own ancestor: the parent is
// the layer itself or lies inside it.
bool ParentCycle(const CDovidEngine& e, int index, int parentID)
{
    // For folder 5 containing folder 7, giving folder 5 the parent 7 is a cycle, because layer 7
    // already has 5 among its ancestors. A parent of -1 means no folder and cannot close a loop.
    const CDovidLayer* layer = e.LayerAt(index);
    if (!layer || parentID == -1) return false;
    if (parentID == layer->ID()) return true;
    const int parent = e.FindLayerIndexByID(parentID);
    // An ID that no layer has counts as no cycle.
    return parent >= 0 && e.LayerTable().ExistsParent(parent, layer->ID());
}

int SelectedCount(const CDovidEngine& e)
{
    return int(e.LayerTable().SelectedLayerIndices().size());
}

} // namespace

// An explicit parent wins; -1 stands for "not given" and falls back to the parent of the layer
// passed in, or stays -1 without a layer.
int _LayerInsertParentID(const CDovidLayer* layer, int parentID)
{
    if (!layer || parentID != -1) return parentID;
    return layer->ParentID();
}

// The variant that records an undo step.
int EventLayerInsert(CDovidEvent* event, int to, int from, int parentID)
{
    return EventLayerInsert(event, to, from, parentID, true);
}

int EventLayerInsert(CDovidEvent* event, int to, int from, int parentID, bool pushUndo)
{
    CDovidEngine* e = event->Core();
    if (!e) return 0;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    const int count = e->LayerCount();
    // With exactly one selected layer, from names the layer to move. Otherwise the affected layers
    // move as a block, and from serves only the engine's check and the timelapse record.
    const bool single = SelectedCount(*e) == 1;
    // to is a gap between entries and not an entry, so it may equal count, meaning above the
    // topmost layer, while from must be an existing index.
    if (single && (from < 0 || from >= count || to < 0 || to > count)) return 0;
    if (!e->CanLayerInsert(to, from, parentID)) return 0;
    // The parent the moved layers take: the requested one or that of the layer they land on.
    const CDovidLayer* below = to >= 1 && to - 1 < count ? e->LayerAt(to - 1) : nullptr;
    const int parent = parentID != -1 ? parentID : (below ? below->ParentID() : -1);
    if (single) {
        // Checked before the timelapse entry and the undo step, so a refused move leaves no trace
        // in either.
        if (ParentCycle(*e, from, parent)) return 0;
    } else if (parent != -1) {
        // A folder that moves with the block cannot take the block in.
        for (const int i : e->AffectedLayerIndex())
            if (e->LayerAt(i)->ID() == parent) return 0;
    }
    // Recorded before the table changes, while from and below still refer to the old order. The
    // entry holds the requested parentID, which may be -1, and not the parent resolved above.
    if (e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        const CDovidLayer* moved = e->LayerAt(from);
        e->Timelapse().RecordLayerReordered(below ? below->ID() : -1, moved ? moved->ID() : -1, parentID);
    }
    if (single)
        EventLayerInsert_One(event, to, from, parentID, pushUndo);
    else
        EventLayerInsert_Many(event, to, parentID, pushUndo);
    return kLayerInsertUpdate;
}

int EventLayerInsert_One(CDovidEvent* event, int to, int from, int parentID, bool pushUndo)
{
    CDovidEngine* e = event->Core();
    CDovidLayerTable& table = e->LayerTable();
    CDovidLayer* moved = e->LayerAt(from);
    if (!moved) return 0;
    const CDovidLayer* below = to >= 1 && to - 1 < e->LayerCount() ? e->LayerAt(to - 1) : nullptr;
    // Resolved before the table is reordered, because afterwards the entry under the gap may be a
    // different layer.
    const int newParent = parentID != -1 ? parentID : (below ? below->ParentID() : -1);
    if (ParentCycle(*e, from, newParent)) return 0;
    table.UpdateLayerParentIndex();
    if (!moved->IsFolder()) {
        // Taking the entry out moves everything above it down by one. Moving B to gap 4 in A B C D
        // E turns to into 3 and gives A C D B E.
        if (from < to) --to;
        if (pushUndo) event->Undo()->PushUndoLayerInsert(e, to, from, "Layer (Insert)");
        table.MoveLayerEntry(to, from);
    } else {
        const int belowIndex = to - 1;
        // True when the gap lies among the folder's own contents. The block then stays where it is
        // and only the parent changes. This takes an explicit parentID, since the parent of a
        // layer inside the folder would have failed the cycle check.
        const bool landsInside = below && table.BelongFolder(belowIndex, moved->ID());
        // A parent change alone is still a step of its own, so it is recorded in both cases.
        if (pushUndo) event->Undo()->PushUndoLayerInserts(e, "Layer (Inserts)");
        if (!landsInside) {
            // A folder's contents lie directly beneath it in the table. A folder at index 5 with 3
            // contents is the block of 4 entries starting at index 2.
            const int n = int(table.BelongLayerIndex(from).size());
            table.MoveLayerBlock(to, from - n, n + 1);
        }
    }
    moved->SetParentID(newParent);
    event->View()->AddDirty();
    // Activated by ID because the layer's index may have changed.
    e->SetActiveByID(moved->ID());
    return kLayerInsertUpdate;
}

int EventLayerInsert_Many(CDovidEvent* event, int to, int parentID, bool pushUndo)
{
    CDovidEngine* e = event->Core();
    CDovidLayerTable& table = e->LayerTable();
    if (pushUndo) event->Undo()->PushUndoLayerInserts(e, "Layer (Inserts)");
    const int count = e->LayerCount();
    const CDovidLayer* below = to >= 1 && to - 1 < count ? e->LayerAt(to - 1) : nullptr;
    const std::vector<int> affected = e->AffectedLayerIndex();
    if (affected.empty()) return kLayerInsertUpdate;
    const CDovidLayer* active = e->ActiveLayer();
    // IDs are noted for the active, affected and flagged layers because the reordering below makes
    // their indexes useless.
    const int activeID = active ? active->ID() : -1;
    const int parent = parentID != -1 ? parentID : (below ? below->ParentID() : -1);
    // The level of the last affected layer serves as the block's outer level when deciding which
    // layers change parent.
    const int topLevel = e->GetLevel(affected.back());
    std::vector<int> ids;
    ids.reserve(affected.size());
    for (const int i : affected)
        ids.push_back(e->LayerAt(i)->ID());
    // The layers flagged before the move are flagged after it; folder contents stay unflagged.
    std::vector<int> flagged;
    for (const int i : table.SelectedLayerIndices())
        flagged.push_back(e->LayerAt(i)->ID());
    for (const int i : affected) {
        CDovidLayer* l = e->LayerAt(i);
        // If a folder moves together with a layer inside it, the folder takes the new parent and
        // the inner layer keeps the folder, so the nesting survives.
        const bool parentMoves = std::find(ids.begin(), ids.end(), l->ParentID()) != ids.end();
        // Contents of a moved folder stay in that folder.
        if (!(parentMoves && e->GetLevel(i) > topLevel)) l->SetParentID(parent);
    }
    if (affected.size() >= 2) table.MoveLayerGather(to, affected);
    e->SetActiveByID(activeID);
    // The flags are rebuilt after the active layer is set, so the selection ends up as it was
    // before the move whatever the activation did to it.
    table.ClearSelected();
    for (const int id : flagged)
        table.SetSelected(e->FindLayerIndexByID(id), true);
    table.NormalizeSelection();
    e->AfterSetActive(e->ActiveIndex());
    event->View()->AddDirty();
    return kLayerInsertUpdate;
}

bool EventLayerDuplicate(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    if (!e->ActiveLayer() || !e->CanDuplicateLayer()) return false;
    const int cursor = BeginWaitCursor();
    // Recorded before duplicating, so the noted selection is that of the source layers.
    if (e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayerDupulicate();
    }
    const bool done =
        SelectedCount(*e) == 1 ? _EventLayerDuplicate_One(event) : _EventLayerDuplicate_Many(event);
    // A failed duplication skips both the edit mark and the view refresh, but the wait cursor is
    // still ended below.
    if (done) {
        e->Edit();
        event->View()->UpdateViewDirty();
    }
    EndWaitCursor(cursor);
    return done;
}

bool _EventLayerDuplicate_One(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    CDovidAct::EndLiquify(event);
    // The undo step needs the index that was active before the copy was added.
    const int previous = e->ActiveIndex();
    if (e->CanSimpleDuplicate()) {
        int index = -1;
        // In the simple case the step follows the duplication, because it needs the new layer's
        // index; a failure here therefore leaves no step.
        if (!e->DuplicateLayer(&index) || index < 0) return false;
        event->Undo()->PushUndoLayerAdd(index, previous, "Layer (Duplicate)");
        e->SetActive(index);
        return true;
    }
    // The other case takes a whole-document snapshot, which has to come before the change. If it
    // cannot be taken, nothing is duplicated.
    if (!event->Undo()->PushUndoCore(e, "Folder (Duplicate)")) return false;
    int index = -1;
    e->DuplicateLayer(&index);
    e->SetActive();
    return true;
}

bool _EventLayerDuplicate_Many(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    CDovidAct::EndLiquify(event);
    // Without the snapshot the duplication would have no step to undo it, so it is not started.
    if (!event->Undo()->PushUndoCore(e, "Layers (Duplicate)")) return false;
    e->DuplicateLayerSelected();
    return true;
}

bool EventLayerRemove(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    if (!e->CanRemoveLayer()) return false;
    const int cursor = BeginWaitCursor();
    if (e->Timelapse().Recording()) {
        // The selection must be recorded while the layers to be removed still exist.
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayersRemoved();
    }
    const bool done = SelectedCount(*e) == 1 ? _EventLayerRemove_One(event) : _EventLayerRemove_Many(event);
    if (done) {
        e->Edit();
        event->View()->UpdateViewDirty();
    }
    EndWaitCursor(cursor);
    return done;
}

bool _EventLayerRemove_One(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return false;
    // When the mask is the edit target, the request goes to EventLayerRemoveLM and RemoveLayer
    // below is not reached.
    if (layer->OpMask()) return EventLayerRemoveLM(event);
    const int index = e->ActiveIndex();
    // A folder is covered by a whole-document snapshot, which can fail and stop the removal; any
    // other layer gets a delete step of its own, pushed while the layer is still in the table.
    if (layer->IsFolder()) {
        if (!event->Undo()->PushUndoCore(e, "Layer (Deletes)")) return false;
    } else {
        event->Undo()->PushUndoLayerDelete(layer, index, "Layer (Delete)");
    }
    e->RemoveLayer(index);
    return true;
}

bool _EventLayerRemove_Many(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    CDovidAct::EndLiquify(event);
    // The snapshot comes first, and without it no layer is removed.
    if (!event->Undo()->PushUndoCore(e, "Layer (Deletes)")) return false;
    e->RemoveLayerSelected();
    return true;
}

bool EventLayerCombineInFolder(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    const std::vector<int> affected = e->AffectedLayerIndex();
    // The new folder needs a table entry of its own, so a document that cannot take another layer
    // is refused before the undo step.
    if (affected.empty() || !e->CanAddLayer()) return false;
    const int cursor = BeginWaitCursor();
    event->Undo()->PushUndoLayerCombineInFolder(e, "Combine In Folder");
    if (e->Timelapse().Recording()) {
        CDovidAct::RecordLayerSelection(event);
        e->Timelapse().RecordLayerCombineInFolder();
    }
    // Adding the folder and gathering the layers changes indexes, so the layers are found again by
    // ID when their parents are set.
    std::vector<int> ids;
    ids.reserve(affected.size());
    for (const int i : affected)
        ids.push_back(e->LayerAt(i)->ID());
    const int top = affected.back();
    // The new folder takes the place of the topmost affected layer in the hierarchy: if that layer
    // was inside a folder, the new one is created in the same folder.
    const int topParent = e->LayerAt(top)->ParentID();
    e->SetActive(top);
    int folderIndex = -1;
    CDovidLayer* folder = e->AddLayerFolder(false, false, &folderIndex);
    folder->SetParentID(topParent);
    if (event->System() && event->System()->layerFolderType == 1) folder->SetMode(kBlendNormal);
    CDovidLayerTable& table = e->LayerTable();
    // affected was collected before the folder existed. Its indexes still fit as long as the
    // folder was inserted above top, the last of them.
    table.MoveLayerGather(folderIndex, affected);
    table.SetActiveIndex(folderIndex);
    for (const int id : ids) {
        CDovidLayer* l = e->FindLayerByID(id);
        // With folder F, its content C and a separate layer L affected, F and L go into the new
        // folder while C stays in F. Reparenting all of them would flatten F.
        const bool keeps = std::find(ids.begin(), ids.end(), l->ParentID()) != ids.end();
        if (!keeps) l->SetParentID(folder->ID());
    }
    table.OpenBelongFolder(e->FindLayerIndexByID(folder->ID()));
    e->SetActive();
    CDovidAct::RecordActiveLayer(event);
    e->Edit();
    event->View()->UpdateViewDirty();
    EndWaitCursor(cursor);
    return true;
}

bool EventLayerCancelFolder(CDovidEvent* event)
{
    CDovidEngine* e = event->Core();
    if (!e) return false;
    TLock lock(e->DrawLock());
    CDovidAct::EndLiquify(event);
    const CDovidLayer* active = e->ActiveLayer();
    if (!active || !active->IsFolder()) return false;
    const int index = e->ActiveIndex();
    // The step is given the folder and its index, so it must be pushed before CancelFolder; the
    // active pointer is not used after that call.
    event->Undo()->PushUndoLayerCancelFolder(e, active, index, "Cancel Folder");
    e->CancelFolder(index);
    e->Edit();
    event->View()->UpdateViewDirty();
    return true;
}

void EventLayerOpenFolder(CDovidEvent* event, int index, bool open)
{
    CDovidEngine* e = event->Core();
    if (!e) return;
    TLock lock(e->DrawLock());
    CDovidLayer* layer = e->LayerAt(index);
    // Setting the state the folder already has adds nothing to the timelapse.
    if (!layer || layer->OpenFolder() == open) return;
    e->Timelapse().RecordLayerFolderOpenChanged(layer->ID(), open);
    // Opening or closing records no undo step and does not mark the document as edited.
    layer->SetOpenFolder(open);
}

} // namespace vesk
