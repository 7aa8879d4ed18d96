// The layer table of a document: up to 1024 owned layers in stacking order (index 0 at the bottom), one
// selection flag per layer, one active index, and the page-store bookkeeping of removed layers.
//
// Folders and clipping groups are relations, not containers: a layer names its folder by ID (-1 at the top
// level), a folder stands directly above the contiguous block of its descendants, and a clipped or masked
// layer belongs to the group of the nearest unclipped layer below it at the same folder level.
//
// The cached parent index of each layer (ParentIndex) is valid only after UpdateLayerParentIndex; the
// queries say whether they walk it or look parents up by ID.
//
// Ownership: the table owns its layers. Every removal goes through DeleteLayerAt, which hands the layer's
// page-store streams to the pending set while the document is attached to its file; SetLayer is the one
// way to take a layer out without destroying it. Threads: none of its own; the document's owner thread.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "engine/layer/layer.h"
#include "vesk/core/class_array.h"
#include "vesk/geometry/rect.h"

namespace vesk {

// The fuzzing build holds far fewer layers: every reader's refusal of layers past the limit stays where it
// is, but reaching it no longer takes a thousand layers made and freed per input, each of which costs about
// as much as a whole ordinary input under the fuzzer's instrumentation.
#ifdef KV_FUZZ_MAX_LAYERS
constexpr int kBuildMaxLayers = KV_FUZZ_MAX_LAYERS;
#else
constexpr int kBuildMaxLayers = 1024;
#endif

class CDovidLayerTable
{
public:
    static constexpr int kMaxLayers = kBuildMaxLayers;
    using Layers = class_array<CDovidLayer, kMaxLayers>;

    CDovidLayerTable() = default;
    CDovidLayerTable(const CDovidLayerTable&) = delete;
    CDovidLayerTable& operator=(const CDovidLayerTable&) = delete;

    // Primitives. A new entry is a default layer (ID 0, top level) that ends active and alone selected;
    // the caller gives it its ID, name and parent. Null when the table is full.
    CDovidLayer* Insert(int index) { return layers.Insert(index, flags); }
    CDovidLayer* Add(int* outIndex = nullptr);
    // Hands the layer's streams to the pending set when the switch is set, then destroys it and closes the
    // gap. The flags move with their layers: deleting below the active layer keeps that layer active (at
    // its new index); deleting the active layer activates the one that slides into its index, or the new
    // top. False for an index outside the table.
    bool DeleteLayerAt(int index);
    // Every layer, top first, its streams handed over as DeleteLayerAt does; the table ends empty with
    // no flags.
    void DeleteAll();
    // Replaces the pointer at a valid index without destroying the old layer (the caller owns it) and
    // resets the selection to the active layer alone. False outside the table.
    bool SetLayer(int index, CDovidLayer* layer);
    // Moves the entry at `from` to `to` in both arrays and makes it active (alone selected unless it was
    // selected already). False, with nothing moved, for to < 0, to = from, fewer than two layers or an
    // index at or past the count.
    bool MoveLayerEntry(int to, int from);
    // The block and gather moves of class_array over both arrays, flags first; the active index and the
    // flags' meaning are the caller's to restore. False, with nothing moved, where class_array refuses.
    bool MoveLayerBlock(int to, int from, int n)
    {
        if (!flags.MoveBlock(to, from, n)) return false;
        return layers.MoveBlock(to, from, n);
    }
    bool MoveLayerGather(int to, const std::vector<int>& list)
    {
        if (!flags.MoveGather(to, list)) return false;
        return layers.MoveGather(to, list);
    }
    void NormalizeSelection() { layers.NormalizeSelection(flags); }
    void SelectOnly(int index) { layers.SelectOnly(index, flags); }

    int Count() const { return layers.count; }
    bool Empty() const { return layers.count == 0; }
    bool Valid(int index) const { return index >= 0 && index < layers.count; }
    CDovidLayer* LayerAt(int index) const { return layers.Get(index); }
    int ActiveIndex() const { return layers.active; }
    CDovidLayer* ActiveLayer() const { return layers.Get(layers.active); }
    // Stores the active index in both arrays; the flags are left alone.
    void SetActiveIndex(int index)
    {
        layers.active = index;
        flags.active = index;
    }
    bool Selected(int index) const { return Valid(index) && index < flags.count && *flags.items[index] == 1; }
    void SetSelected(int index, bool on)
    {
        if (Valid(index) && index < flags.count) *flags.items[index] = on ? 1 : 0;
    }
    void ClearSelected();
    // Indexes whose flag is set, ascending.
    std::vector<int> SelectedLayerIndices() const;
    int FlagCount() const { return flags.count; }
    int FlagActive() const { return flags.active; }

    // Page-store bookkeeping.
    std::set<int64_t>& PendingStreams() { return pendingStreams; }
    const std::set<int64_t>& PendingStreams() const { return pendingStreams; }
    bool FinalizeStreams() const { return finalizeStreams; }
    void SetFinalizeStreams(bool on) { finalizeStreams = on; }

    // IDs. The first match in index order counts when IDs repeat.
    int MinLayerID() const; // 9999999 without layers
    int MaxLayerID() const; // 0 without layers
    int FindLayerIndexByID(int id) const;
    CDovidLayer* FindLayerByID(int id) const { return LayerAt(FindLayerIndexByID(id)); }

    // Tree queries.
    void UpdateLayerParentIndex();
    int FolderIndex(int index) const; // by ID
    bool ExistsParent(int index, int folderID) const;
    bool BelongFolder(int index, int folderID) const; // by cached index
    std::vector<int> BelongLayerIndex(int index) const;
    bool FolderRange(int index, int& first, int& last) const;
    bool FolderRange2(int index, int& first, int& last) const;
    NRECT FolderRect(int index, bool exact) const;
    int LayerIndent(int index, bool& clipped) const;
    int RootLayerIndex(int index) const;
    CDovidLayer* FindRootFolderByID(int id) const;
    int FolderIndexThrough(int index, bool& visible, int& alpha, int skipIndex) const;
    void UILayerList(std::vector<CDovidLayer*>& out, std::vector<int>& indexes) const;
    void OpenBelongFolder(int index);
    bool CheckLayerRelation(int index) const;
    bool CheckLayerRelation() const;
    void RepairLayerRelation();
    void InitFirstFolder(int slot);
    // The layer and every folder above it visible, through cached parent indexes. broken is set (and the
    // answer false) for an index naming no layer or a layer cached as its own parent.
    bool LayerVisibleFast(int index, bool& broken) const;

    // Clipping queries.
    bool ClipBase(int index) const;
    int ClipBaseIndex(int index) const;
    int MergeClippingIndex(int index) const;
    CImage32* ClipBuffer32(int index, NRECT& rect, int& baseIndex, int slot) const;
    CImage64* ClipBuffer64(int index, NRECT& rect, int& baseIndex, int slot) const;

    // Bounds, properties, reference layers.
    // Union of ColoredRectCanvas of every non-folder layer, visible or not.
    NRECT ContentRect() const;
    void UpdateFolderBoundRect(int index);
    void UpdateFolderBoundRect();
    std::vector<CDovidLayerProp> GetLayerProperties() const;
    bool SetLayerProperties(const std::vector<CDovidLayerProp>& list);
    void BeforeReferenceRasterize();
    bool LayerReferenced(int index) const;

private:
    // The index of the layer whose ID is the parent ID of the layer at index, -1 at top level or missing.
    int ParentByID(int index) const;
    // Whether the cached parent chain of the layer at index reaches a layer whose ID is folderID.
    bool ChainReaches(int index, int folderID) const;

    // Destroyed in reverse: the pending set, then the flags, then the layers.
    Layers layers;
    Layers::Flags flags;
    std::set<int64_t> pendingStreams;
    bool finalizeStreams = false;
};

} // namespace vesk
