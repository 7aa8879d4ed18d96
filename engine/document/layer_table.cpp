/*
 * Keeps the document's layer stack and answers questions about folders, visibility and clipping
 * groups. Layers and their selection flags sit in two parallel lists, bottom layer first, and must
 * be moved and deleted together. Nesting is stored as parent IDs; some methods climb by searching
 * for the ID, others by the parent index cached in each layer, which UpdateLayerParentIndex must
 * refresh after IDs, parents or positions change. A folder is expected directly above its members,
 * and RepairLayerRelation restores that order. Climbs are bounded by the layer count, so a cycle
 * of parents cannot hang them.
 */
#include "engine/document/layer_table.h"
#include "engine/document/layer_table_steps.h"
#include "engine/layer/layer_visit.h"

#include <algorithm>
#include <unordered_map>

namespace vesk {

namespace {
// Per thread, so that counting costs no synchronisation on the hot lookups.
thread_local uint64_t tSteps = 0;
} // namespace

// The count belongs to the calling thread and is only ever added to, so the cost of an operation
// is the difference between two readings.
uint64_t NLayerTableSteps()
{
    return tSteps;
}

// The index reported is the top of the stack; outIndex is left alone when no layer could be added.
CDovidLayer* CDovidLayerTable::Add(int* outIndex)
{
    CDovidLayer* layer = layers.Add(flags);
    if (layer && outIndex) *outIndex = layers.count - 1;
    return layer;
}

bool CDovidLayerTable::DeleteLayerAt(int index)
{
    if (!Valid(index)) return false;
    // Must come before the delete, while the layer still exists to hand over its streams.
    if (finalizeStreams) layers.items[index]->FinalizeStreams(pendingStreams);
    return layers.Delete(index, flags);
}

void CDovidLayerTable::DeleteAll()
{
    // Top first, as deleting one by one did, but without choosing a new selection after each layer: that
    // looked at every flag left each time, so emptying a full table cost the square of its layers.
    for (int i = layers.count - 1; i >= 0; --i) {
        if (finalizeStreams) layers.items[i]->FinalizeStreams(pendingStreams);
        // The top entry of either list closes no gap.
        layers.Delete(i);
        flags.Delete(i);
    }
    layers.active = 0;
    flags.active = 0;
}

// The old pointer is overwritten without being deleted, so the caller must still hold that layer.
// All flags are cleared before NormalizeSelection settles the selection again.
bool CDovidLayerTable::SetLayer(int index, CDovidLayer* layer)
{
    if (!Valid(index) || !layer) return false;
    layers.items[index] = layer;
    ClearSelected();
    NormalizeSelection();
    return true;
}

// Here to is the index the layer ends up at. With five layers, moving 1 to 3 asks for a place
// before entry 4, which is index 3 once the gap at 1 closes; moving 3 to 1 asks for a place before
// entry 1.
bool CDovidLayerTable::MoveLayerEntry(int to, int from)
{
    const int n = layers.count;
    if (to < 0 || to == from || n < 2 || to >= n || from < 0 || from >= n) return false;
    // The block form places the entry before the one at its target; moving up, that is one further on.
    const int before = to > from ? to + 1 : to;
    // Both lists make the same move, so each flag stays with its layer.
    layers.MoveBlock(before, from, 1);
    flags.MoveBlock(before, from, 1);
    SetActiveIndex(to);
    // The moved layer stays active, so an unselected one becomes the only selected layer.
    if (!Selected(to)) SelectOnly(to);
    return true;
}

void CDovidLayerTable::ClearSelected()
{
    for (int i = 0; i < flags.count; ++i)
        *flags.items[i] = 0;
}

std::vector<int> CDovidLayerTable::SelectedLayerIndices() const
{
    std::vector<int> out;
    for (int i = 0; i < layers.count; ++i) {
        if (Selected(i)) out.push_back(i);
    }
    return out;
}

// An empty table gives 9999999, which is also the largest value this can return.
int CDovidLayerTable::MinLayerID() const
{
    int m = 9999999;
    for (int i = 0; i < layers.count; ++i)
        m = std::min(m, layers.items[i]->ID());
    return m;
}

// Starting from 0 means that an empty table gives 0 and a negative ID is never returned.
int CDovidLayerTable::MaxLayerID() const
{
    int m = 0;
    for (int i = 0; i < layers.count; ++i)
        m = std::max(m, layers.items[i]->ID());
    return m;
}

// A linear search in which the lowest index wins if IDs repeat. -1 means no layer and is refused
// before the search. A hit at index 4 adds 5 to the step count, a miss adds the whole layer count.
int CDovidLayerTable::FindLayerIndexByID(int id) const
{
    if (id == -1) return -1;
    for (int i = 0; i < layers.count; ++i) {
        if (layers.items[i]->ID() == id) {
            tSteps += uint64_t(i) + 1;
            return i;
        }
    }
    tSteps += uint64_t(layers.count);
    return -1;
}

// Searches by ID instead of reading the cached index, so it is right even before
// UpdateLayerParentIndex has run. A parent ID that no layer has gives -1, just like having no
// parent.
int CDovidLayerTable::ParentByID(int index) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l || l->NoParent()) return -1;
    return FindLayerIndexByID(l->ParentID());
}

// Compares parent IDs but climbs by cached index, which saves a search at each level. A stale
// cache can therefore lead the climb astray beyond the first level.
bool CDovidLayerTable::ChainReaches(int index, int folderID) const
{
    // Bounded by the table size, so that a cycle in a broken document ends the walk.
    int cur = index;
    for (int steps = 0; steps <= layers.count && Valid(cur); ++steps) {
        ++tSteps;
        const CDovidLayer* l = layers.items[cur];
        if (l->ParentID() == folderID) return true;
        cur = l->ParentIndex();
    }
    return false;
}

// A parent ID that is not found is cached as -1, so climbs by index end there. Each layer costs
// one search, so call this once after a batch of changes.
void CDovidLayerTable::UpdateLayerParentIndex()
{
    for (int i = 0; i < layers.count; ++i) {
        CDovidLayer* l = layers.items[i];
        l->SetParentIndex(l->NoParent() ? -1 : FindLayerIndexByID(l->ParentID()));
    }
}

int CDovidLayerTable::FolderIndex(int index) const
{
    return ParentByID(index);
}

// Asks the same as ChainReaches but looks up each parent by ID, so it does not depend on the cache
// and costs a search per level.
bool CDovidLayerTable::ExistsParent(int index, int folderID) const
{
    int cur = index;
    for (int steps = 0; steps <= layers.count && Valid(cur); ++steps) {
        ++tSteps;
        const CDovidLayer* l = layers.items[cur];
        if (l->NoParent()) return false;
        if (l->ParentID() == folderID) return true;
        cur = FindLayerIndexByID(l->ParentID());
    }
    return false;
}

bool CDovidLayerTable::BelongFolder(int index, int folderID) const
{
    return Valid(index) && ChainReaches(index, folderID);
}

// Collects members at any depth, nested folders included. The folder itself is left out even if a
// cycle makes it its own ancestor.
std::vector<int> CDovidLayerTable::BelongLayerIndex(int index) const
{
    std::vector<int> out;
    const CDovidLayer* folder = LayerAt(index);
    if (!folder || !folder->IsFolder()) return out;
    for (int i = 0; i < layers.count; ++i) {
        if (i != index && ChainReaches(i, folder->ID())) out.push_back(i);
    }
    return out;
}

// The range runs from the lowest member at any depth up to the folder itself, taking in whatever
// lies between. A folder without members returns false with first set to -1 and last untouched.
bool CDovidLayerTable::FolderRange(int index, int& first, int& last) const
{
    const CDovidLayer* folder = LayerAt(index);
    if (!folder || !folder->IsFolder()) return false;
    first = -1;
    for (int i = 0; i < layers.count; ++i) {
        if (i != index && ChainReaches(i, folder->ID())) {
            first = i;
            break;
        }
    }
    if (first < 0) return false;
    last = index;
    return true;
}

// Walks down from the folder and stops at the first layer that is not a member. With the folder at
// 5 and members at 1, 3 and 4, this gives 3 to 5, where FolderRange gives 1 to 5. An empty folder
// succeeds with a range of just itself.
bool CDovidLayerTable::FolderRange2(int index, int& first, int& last) const
{
    const CDovidLayer* folder = LayerAt(index);
    if (!folder || !folder->IsFolder()) return false;
    first = last = index;
    while (first > 0) {
        const CDovidLayer* below = layers.items[first - 1];
        if (below->ParentID() != folder->ID() && !ChainReaches(first - 1, folder->ID())) break;
        --first;
    }
    return true;
}

NRECT CDovidLayerTable::FolderRect(int index, bool exact) const
{
    NRECT out;
    int first = 0, last = 0;
    if (!FolderRange(index, first, last)) return out;
    for (int i = first; i <= last; ++i) {
        const CDovidLayer* l = layers.items[i];
        NRECT r;
        // 16-bit grey layers count like the others, so that a folder holding one can be transformed.
        if (!NVisitLayerImage(
                *l, [&](auto& image) { r = exact ? image.ColoredRectDetail() : image.ColoredRect(); }))
            continue;
        // Tested before the offset is added, since an empty rectangle that has been moved could
        // stretch the union.
        if (r.IsNull()) continue;
        r.Move(l->OfsX(), l->OfsY());
        out.Add(&r);
    }
    return out;
}

// The depth is the number of parents found above the layer: 0 at the top level, 2 inside a folder
// within a folder.
int CDovidLayerTable::LayerIndent(int index, bool& clipped) const
{
    clipped = false;
    const CDovidLayer* l = LayerAt(index);
    if (!l) return 0;
    clipped = l->ClippingOrMasking();
    int depth = 0;
    for (int cur = ParentByID(index); cur >= 0 && depth <= layers.count; cur = ParentByID(cur))
        ++depth;
    return depth;
}

// A top-level layer is its own root. A parent ID that is not found, or a cycle, gives -1.
int CDovidLayerTable::RootLayerIndex(int index) const
{
    if (!Valid(index)) return -1;
    int cur = index;
    for (int steps = 0; steps <= layers.count; ++steps) {
        const CDovidLayer* l = layers.items[cur];
        if (l->NoParent()) return cur;
        cur = FindLayerIndexByID(l->ParentID());
        if (cur < 0) return -1;
    }
    return -1;
}

// A top-level folder finds itself, while a top-level layer that is not a folder gives null.
CDovidLayer* CDovidLayerTable::FindRootFolderByID(int id) const
{
    const int root = RootLayerIndex(FindLayerIndexByID(id));
    CDovidLayer* l = LayerAt(root);
    return l && l->IsFolder() ? l : nullptr;
}

// Finds the nearest enclosing folder that is not in through mode, or -1 if there is none. Through
// folders passed on the way are folded into visible and alpha, which the caller must set
// beforehand; the returned folder's own values are not included. The folder at skipIndex is
// climbed past without contributing.
int CDovidLayerTable::FolderIndexThrough(int index, bool& visible, int& alpha, int skipIndex) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l) return -1;
    int cur = l->ParentIndex();
    for (int steps = 0; steps <= layers.count && Valid(cur) && cur != index; ++steps) {
        const CDovidLayer* f = layers.items[cur];
        if (!f->ModeThrough()) return cur;
        if (cur != skipIndex) {
            if (!f->Visible()) visible = false;
            // Integer division drops the fraction: starting at 255, two through folders of alpha
            // 128 give 128 and then 64.
            alpha = alpha * f->Alpha() / 255;
        }
        cur = f->ParentIndex();
    }
    return -1;
}

// A layer is listed when every folder above it is open, so a closed folder still appears but its
// contents do not. Entries are appended in matching pairs, and neither vector is cleared first.
void CDovidLayerTable::UILayerList(std::vector<CDovidLayer*>& out, std::vector<int>& indexes) const
{
    for (int i = 0; i < layers.count; ++i) {
        bool shown = true;
        int cur = ParentByID(i);
        for (int steps = 0; shown && cur >= 0 && steps <= layers.count; ++steps) {
            if (layers.items[cur]->IsFolder() && !layers.items[cur]->OpenFolder()) shown = false;
            cur = ParentByID(cur);
        }
        if (shown) {
            out.push_back(layers.items[i]);
            indexes.push_back(i);
        }
    }
}

// Opens the folders above the layer so that UILayerList will show it; if the layer is itself a
// folder, its own state stays as it was.
void CDovidLayerTable::OpenBelongFolder(int index)
{
    int cur = ParentByID(index);
    for (int steps = 0; cur >= 0 && steps <= layers.count; ++steps) {
        if (layers.items[cur]->IsFolder()) layers.items[cur]->SetOpenFolder(true);
        cur = ParentByID(cur);
    }
}

// A layer with a parent passes only if that parent exists, is a folder and has the layer within
// its unbroken run of members. FolderRange2 reads cached parent indexes, so they must be current.
bool CDovidLayerTable::CheckLayerRelation(int index) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l) return false;
    if (l->NoParent()) return true;
    const int parent = FindLayerIndexByID(l->ParentID());
    if (parent < 0 || !layers.items[parent]->IsFolder()) return false;
    int first = 0, last = 0;
    FolderRange2(parent, first, last);
    return first <= index && index <= last;
}

bool CDovidLayerTable::CheckLayerRelation() const
{
    for (int i = 0; i < layers.count; ++i) {
        if (!CheckLayerRelation(i)) return false;
    }
    return true;
}

void CDovidLayerTable::RepairLayerRelation()
{
    if (Empty()) return;
    for (int i = 0; i < layers.count; ++i) {
        CDovidLayer* l = layers.items[i];
        // An orphaned folder becomes top-level where it stands, which keeps it above its members.
        // Other orphans fail the check below and are moved instead.
        if (l->IsFolder() && !l->NoParent() && FindLayerIndexByID(l->ParentID()) < 0) l->SetParentID(-1);
    }
    UpdateLayerParentIndex();
    // Gathered as pointers before any move, because each move shifts the indexes of other layers.
    std::vector<CDovidLayer*> broken;
    for (int i = 0; i < layers.count; ++i) {
        if (!CheckLayerRelation(i)) broken.push_back(layers.items[i]);
    }
    for (CDovidLayer* l : broken) {
        l->SetParentID(-1);
        // Found by pointer: a broken document may repeat IDs.
        const int at =
            int(std::find(layers.items.get(), layers.items.get() + layers.count, l) - layers.items.get());
        MoveLayerEntry(layers.count - 1, at);
        // MoveLayerEntry does nothing for a layer already at the top, so the active index is set
        // here as well.
        SetActiveIndex(layers.count - 1);
    }
    // The moves have changed positions, so the indexes cached above are out of date.
    UpdateLayerParentIndex();
}

void CDovidLayerTable::InitFirstFolder(int slot)
{
    for (int i = 0; i < layers.count; ++i) {
        layers.items[i]->SetFirstFolder(true, slot);
        layers.items[i]->SetFirstClip(true, slot);
    }
}

// Climbs cached indexes only, with no ID searches. A hidden layer or folder ends the climb at
// once, so broken staying false does not prove that the whole chain is sound. A parent index
// outside the table other than -1 returns false without setting broken.
bool CDovidLayerTable::LayerVisibleFast(int index, bool& broken) const
{
    broken = false;
    if (!Valid(index)) {
        broken = true;
        return false;
    }
    int cur = index;
    for (int steps = 0; steps <= layers.count; ++steps) {
        const CDovidLayer* l = layers.items[cur];
        if (!l->Visible()) return false;
        const int up = l->ParentIndex();
        if (up == -1) return true;
        if (up == cur) {
            broken = true;
            return false;
        }
        if (!Valid(up)) return false;
        cur = up;
    }
    // A longer climb than the table has layers goes round a loop.
    broken = true;
    return false;
}

// The nearest layer above with the same parent decides alone; layers between them that belong to
// other folders are passed over.
bool CDovidLayerTable::ClipBase(int index) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l || l->ClippingOrMasking()) return false;
    for (int j = index + 1; j < layers.count; ++j) {
        const CDovidLayer* above = layers.items[j];
        if (above->ParentID() == l->ParentID()) return !above->Base();
    }
    return false;
}

// With siblings 2 unclipped and 3 and 4 clipped, both 3 and 4 give 2. An unclipped layer, or a
// clipped one with no unclipped sibling below, gives -1.
int CDovidLayerTable::ClipBaseIndex(int index) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l || !l->ClippingOrMasking()) return -1;
    for (int j = index; j >= 0; --j) {
        const CDovidLayer* below = layers.items[j];
        if (below->ParentID() == l->ParentID() && !below->ClippingOrMasking()) return j;
    }
    return -1;
}

// Gives the base only for the topmost clipped layer of a group. With base 2 and clipped siblings 3
// and 4, index 4 gives 2, but index 3 gives -1 because 4 still follows.
int CDovidLayerTable::MergeClippingIndex(int index) const
{
    const CDovidLayer* l = LayerAt(index);
    if (!l || !l->ClippingOrMasking()) return -1;
    const int base = ClipBaseIndex(index);
    if (base >= 0) {
        // Only layers of the same folder level can share the base; the first unclipped one closes the group.
        for (int j = index + 1; j < layers.count; ++j) {
            const CDovidLayer* above = layers.items[j];
            if (above->ParentID() != l->ParentID()) continue;
            if (!above->ClippingOrMasking()) return base;
            // A clipped through folder does not count as a later member, so a layer with only such
            // folders above it in the group is still the last.
            if (above->IsFolder() && above->ModeThrough()) continue;
            return -1;
        }
        return base;
    }
    // No base: any clipped layer above that has no base either shares the (missing) group.
    for (int j = index + 1; j < layers.count; ++j) {
        const CDovidLayer* above = layers.items[j];
        if (!above->ClippingOrMasking() || ClipBaseIndex(j) != base) continue;
        if (above->IsFolder() && above->ModeThrough()) continue;
        return -1;
    }
    return base;
}

namespace {
// The clipping base at or below the layer in its own folder: its buffer of the slot and its dirty rectangle.
template <class TBuffer>
TBuffer* BaseClipBuffer(const CDovidLayerTable& table, int index, NRECT& rect, int& baseIndex, int slot,
                        TBuffer* (CDovidLayer::*buffer)(int))
{
    baseIndex = -1;
    const CDovidLayer* l = table.LayerAt(index);
    if (!l) return nullptr;
    // The search starts at the layer itself, so a base finds its own buffer.
    for (int j = index; j >= 0; --j) {
        CDovidLayer* b = table.LayerAt(j);
        if (b->ParentID() != l->ParentID() || !b->Base()) continue;
        TBuffer* found = (b->*buffer)(slot);
        // Without a dirty rectangle for the slot, rect keeps the value the caller passed in.
        if (const NRECT* d = b->DirtyRect(slot)) rect = *d;
        baseIndex = j;
        return found;
    }
    return nullptr;
}
} // namespace

CImage32* CDovidLayerTable::ClipBuffer32(int index, NRECT& rect, int& baseIndex, int slot) const
{
    return BaseClipBuffer(*this, index, rect, baseIndex, slot, &CDovidLayer::ClipBuffer32);
}

CImage64* CDovidLayerTable::ClipBuffer64(int index, NRECT& rect, int& baseIndex, int slot) const
{
    return BaseClipBuffer(*this, index, rect, baseIndex, slot, &CDovidLayer::ClipBuffer64);
}

NRECT CDovidLayerTable::ContentRect() const
{
    NRECT out;
    for (int i = 0; i < layers.count; ++i) {
        const CDovidLayer* l = layers.items[i];
        // Folders add nothing of their own, since their members are in this list too. Hidden
        // layers are counted.
        if (l->IsFolder()) continue;
        // An empty layer with an offset has a moved empty rectangle, which must not stretch the union.
        const NRECT r = l->ColoredRectCanvas();
        if (r.width > 0 && r.height > 0) out.Add(&r);
    }
    return out;
}

// Only a layer's own visible flag is checked, so visible layers inside a hidden subfolder still
// count. A folder with no visible layers gets a default rectangle.
void CDovidLayerTable::UpdateFolderBoundRect(int index)
{
    CDovidLayer* folder = LayerAt(index);
    if (!folder || !folder->IsFolder()) return;
    NRECT r;
    for (const int i : BelongLayerIndex(index)) {
        const CDovidLayer* l = layers.items[i];
        if (!l->IsFolder() && l->Visible()) r.Add(&l->boundRect);
    }
    folder->SetBoundRect(r);
}

void CDovidLayerTable::UpdateFolderBoundRect()
{
    // One walk up each layer's cached parent chain instead of a membership test per folder and layer: a
    // document of deeply nested folders would otherwise pay about the cube of its depth at every
    // activation. Each layer reaches the folders whose ID names a parent along its chain, as BelongFolder
    // sees it, and adds its rectangle in index order as the per-folder form does.
    std::unordered_map<int, std::vector<int>> foldersByID;
    // Each ID maps to a list because a broken document may give several folders the same one; all
    // of them then receive the rectangle.
    for (int i = 0; i < layers.count; ++i)
        if (layers.items[i]->IsFolder()) foldersByID[layers.items[i]->ID()].push_back(i);
    if (foldersByID.empty()) return;
    // Indexed like the layer list, though only the folders' slots are filled and read.
    std::vector<NRECT> bounds(size_t(layers.count));
    for (int i = 0; i < layers.count; ++i) {
        const CDovidLayer* l = layers.items[i];
        if (l->IsFolder() || !l->Visible()) continue;
        int cur = i;
        for (int steps = 0; steps <= layers.count && Valid(cur); ++steps) {
            ++tSteps;
            const CDovidLayer* c = layers.items[cur];
            const auto it = foldersByID.find(c->ParentID());
            if (it != foldersByID.end())
                for (const int f : it->second)
                    bounds[size_t(f)].Add(&l->boundRect);
            cur = c->ParentIndex();
        }
    }
    // Folders that no layer reached are written too, which replaces a bound left from earlier
    // content.
    for (const auto& [id, list] : foldersByID)
        for (const int f : list)
            layers.items[f]->SetBoundRect(bounds[size_t(f)]);
}

std::vector<CDovidLayerProp> CDovidLayerTable::GetLayerProperties() const
{
    std::vector<CDovidLayerProp> out;
    out.reserve(size_t(layers.count));
    for (int i = 0; i < layers.count; ++i)
        out.push_back(layers.items[i]->Prop());
    return out;
}

// Properties are matched by position, not by ID. A list of another length is refused, but a
// reordering since the list was taken goes unnoticed, so apply it before any layer moves.
bool CDovidLayerTable::SetLayerProperties(const std::vector<CDovidLayerProp>& list)
{
    if (list.empty() || int64_t(list.size()) != layers.count) return false;
    for (int i = 0; i < layers.count; ++i)
        layers.items[i]->SetProp(list[size_t(i)]);
    return true;
}

// Folders keep their visibility, so that referenced layers inside them are not hidden along with
// them. The previous state is not saved here; a caller that needs it back must keep it.
void CDovidLayerTable::BeforeReferenceRasterize()
{
    for (int i = 0; i < layers.count; ++i) {
        if (!layers.items[i]->IsFolder() && !LayerReferenced(i)) layers.items[i]->SetVisible(false);
    }
}

// A mark on any enclosing folder counts for everything inside it. Parents are found by ID, so the
// cached indexes need not be current.
bool CDovidLayerTable::LayerReferenced(int index) const
{
    int cur = index;
    for (int steps = 0; steps <= layers.count && Valid(cur); ++steps) {
        if (layers.items[cur]->Referenced()) return true;
        cur = ParentByID(cur);
    }
    return false;
}

} // namespace vesk
