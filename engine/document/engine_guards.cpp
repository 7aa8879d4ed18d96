// Capability guards: whether a layer command can act now. Menus ask them on every refresh and the layer
// list while the user drags, so they only read flags and climb parent chains; nothing here changes the
// document. Climbs by parent ID are linear searches, bounded by the layer count so that a cycle of
// parent IDs cannot hang a menu refresh.
#include <algorithm>
#include <vector>

#include "engine/document/engine.h"
#include "vesk/core/class_array.h"

namespace vesk {

namespace {

// Answers from the layer table, the active layer and the current selection. Many guards take the
// active layer, refuse when there is none, then test its kind, its mask, its place in the table or
// the slots left up to this limit. GetLevel, SelectedIndex and LayerLocked supply the tree facts
// that others build on. CanLayerInsert goes furthest: it screens a drop with cheap index tests,
// then InsertKeepsTree plays the move on a list of indexes and TreeHolds judges the resulting
// order.
constexpr int kMaxLayers = CDovidLayerTable::kMaxLayers;

// Both sides must be positive, so a rectangle of 5 by 0 counts as empty.
bool HasWidth(const NRECT& r)
{
    return r.width > 0 && r.height > 0;
}

} // namespace

// Counts the folders above the layer that can be found: 0 at the top level, 2 inside a folder
// within a folder. A parent ID that matches no layer ends the climb uncounted, and an index
// without a layer gives 0.
int CDovidEngine::GetLevel(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    int level = 0;
    for (int steps = 0; l && !l->NoParent() && steps < layers.Count(); ++steps) {
        l = layers.FindLayerByID(l->ParentID());
        if (l) ++level;
    }
    return level;
}

// Lists, bottom first, the layers that are selected or lie under a selected folder, so a selected
// folder with two plain members gives three entries. The climb follows ParentIndex instead of
// searching by ID, so the stored parent indexes must be current before the call.
std::vector<int> CDovidEngine::SelectedIndex() const
{
    std::vector<int> out;
    const int n = layers.Count();
    for (int i = 0; i < n; ++i) {
        int cur = i;
        for (int steps = 0; steps <= n && layers.Valid(cur); ++steps) {
            if (layers.Selected(cur)) {
                out.push_back(i);
                break;
            }
            const int up = layers.LayerAt(cur)->ParentIndex();
            // A layer recorded as its own parent stops here; longer cycles run out at the step
            // bound.
            if (up == cur) break;
            cur = up;
        }
    }
    return out;
}

// A lock is inherited: the layer counts as locked when it or a folder above it is. A parent that
// cannot be found ends the climb as unlocked.
bool CDovidEngine::LayerLocked(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    for (int steps = 0; l && steps <= layers.Count(); ++steps) {
        if (l->Locked()) return true;
        if (l->NoParent()) return false;
        l = layers.FindLayerByID(l->ParentID());
    }
    return false;
}

NRECT CDovidEngine::FolderRect(bool exact) const
{
    return layers.FolderRect(layers.Empty() ? -1 : layers.ActiveIndex(), exact);
}

bool CDovidEngine::CanAddLayer() const
{
    return layers.Count() != kMaxLayers;
}

bool CDovidEngine::CanCombineInFolder() const
{
    return layers.Count() != kMaxLayers;
}

bool CDovidEngine::CanRasterLayer() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && (a->IsVector() || a->IsFolder()) && layers.Count() != kMaxLayers;
}

bool CDovidEngine::CanAddQVP() const
{
    if (layers.Count() == kMaxLayers) return false;
    const CDovidLayer* a = ActiveLayer();
    // With no active layer the answer is yes just for an empty table.
    if (!a) return layers.Empty();
    if (!a->NoParent()) return false;
    // The neighbour is null when the active layer is topmost, and that passes.
    const CDovidLayer* above = layers.LayerAt(layers.ActiveIndex() + 1);
    return !above || !above->ClippingOrMasking();
}

bool CDovidEngine::CanDuplicateLayer() const
{
    const int n = layers.Count();
    const int selected = int(layers.SelectedLayerIndices().size());
    if (selected == 0) return true;
    if (selected > 1) return selected + n <= kMaxLayers;
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    if (!a->IsFolder() || layers.BelongLayerIndex(layers.ActiveIndex()).empty()) return n != kMaxLayers;
    int first = 0, last = 0;
    if (!layers.FolderRange(layers.ActiveIndex(), first, last)) return n != kMaxLayers;
    // A folder is copied with its contents, so the whole range needs room: a folder at 5 whose
    // contents start at 2 takes 5 - 2 + 1 = 4 free slots.
    return (last - first + 1) + n <= kMaxLayers;
}

bool CDovidEngine::CanRemoveLayer()
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    const int n = layers.Count();
    // When the mask is the target no layer goes away, so the tests that keep at least one layer in
    // the table are skipped. The lock test below applies to both cases.
    if (!a->OpMask()) {
        if (n == 1) return false;
        if (int(AffectedLayerIndex().size()) >= n) return false;
    }
    if (LayerLocked(layers.ActiveIndex())) return false;
    // At least one layer must lie outside the folder: with 4 layers and 3 members, 3 < 3 refuses;
    // with 5 layers, 3 < 4 allows.
    if (a->IsFolder() && !a->OpMask())
        return int(layers.BelongLayerIndex(layers.ActiveIndex()).size()) < n - 1;
    return true;
}

bool CDovidEngine::CanCancelFolder() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && layers.SelectedLayerIndices().size() <= 1 && a->IsFolder() && layers.Count() != 1;
}

bool CDovidEngine::CanAddLayerMask() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && !a->HasMask() && a->Type() != kLayerText;
}

bool CDovidEngine::CanRemoveLayerMask() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && a->HasMask();
}

bool CDovidEngine::CanEnableLayerMask() const
{
    return CanRemoveLayerMask();
}

bool CDovidEngine::CanApplyLayerMask() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && a->TypeBitmap() && a->HasMask() && a->Mask()->Enabled;
}

// A layer that already clips passes at once, so the flag can be turned off wherever it stands.
// Turning it on needs a layer below index that does not clip itself, so index 0 is refused.
bool CDovidEngine::CanClippingLayer(int index) const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    if (a->Clipping()) return true;
    if (a->Masking()) return false;
    const int end = std::min(index, layers.Count());
    for (int i = 0; i < end; ++i)
        if (!layers.LayerAt(i)->Clipping()) return true;
    return false;
}

// As with clipping, a layer that already masks passes whatever its place, and the conditions after
// that apply just to turning the flag on.
bool CDovidEngine::CanMaskLayer(int index) const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    if (a->Masking()) return true;
    return a->Type() == kLayer8Bpp && !a->Clipping() && index != 0;
}

bool CDovidEngine::CanLayerUpper() const
{
    return ActiveLayer() && layers.Count() > 1 && layers.ActiveIndex() != layers.Count() - 1;
}

bool CDovidEngine::CanLayerLower() const
{
    if (!ActiveLayer() || layers.Count() < 2) return false;
    // Index 0 stops a top-level layer, but a bottom layer inside a folder still passes, because
    // its level can change even though its index cannot.
    return layers.ActiveIndex() != 0 || !layers.LayerAt(0)->NoParent();
}

namespace {

// Whether every layer with a parent stands below that folder with only the folder's contents between
// them; ids, parents and folder flags are given bottom first.
bool TreeHolds(const std::vector<int>& ids, const std::vector<int>& parents, const std::vector<bool>& folder)
{
    const int n = int(ids.size());
    auto indexOf = [&](int id) {
        for (int i = 0; i < n; ++i)
            if (ids[size_t(i)] == id) return i;
        return -1;
    };
    // Whether the chain of parents from i reaches the folder id, bounded against cycles.
    auto inside = [&](int i, int id) {
        for (int steps = 0; steps <= n && i >= 0; ++steps) {
            if (parents[size_t(i)] == -1) return false;
            if (parents[size_t(i)] == id) return true;
            i = indexOf(parents[size_t(i)]);
        }
        return false;
    };
    for (int i = 0; i < n; ++i) {
        const int p = parents[size_t(i)];
        if (p == -1) continue;
        const int f = indexOf(p);
        // One comparison covers three failures: a parent that is missing (f is -1), the layer
        // itself, or a folder standing below it.
        if (f <= i || !folder[size_t(f)]) return false;
        // For IDs 1, 2, 3 from the bottom, where 1 belongs to folder 3 and 2 is at the top level,
        // layer 2 lies between them without a chain to 3, so the tree is refused.
        for (int j = i + 1; j < f; ++j)
            if (!inside(j, p)) return false;
    }
    return true;
}

// Whether the folder tree still holds after the move EventLayerInsert makes for these arguments: one
// layer, one folder with its contents, or the gathered selection.
bool InsertKeepsTree(const CDovidEngine& e, int to, int from, int parentID)
{
    const CDovidLayerTable& layers = e.LayerTable();
    const int n = layers.Count();
    // Holds original indexes in their new order. The parents list stays keyed by original index
    // until the end, so reordering and reparenting do not disturb each other.
    class_array<int, kMaxLayers> order;
    std::vector<int> parents(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        *order.Add() = i;
        parents[size_t(i)] = layers.LayerAt(i)->ParentID();
    }
    // The layer just under the gap being dropped into: to = 3 gives 2, and to = 0 gives -1, as
    // does a target past the top.
    const int below = to >= 1 && to - 1 < n ? to - 1 : -1;
    // An explicit parentID wins; otherwise the moved layer joins the folder of the layer beneath
    // it, or the top level if nothing is beneath.
    const int parent = parentID != -1 ? parentID : (below >= 0 ? parents[size_t(below)] : -1);
    const std::vector<int> affected = e.AffectedLayerIndex();
    const CDovidLayer* moved = layers.LayerAt(from);
    if (layers.SelectedLayerIndices().size() == 1) {
        if (!moved) return true;
        if (!moved->IsFolder()) {
            // Taking the layer out lowers the places above it by one: from 1, to 4 lands at 3. The
            // next line adds that one back for an upward move, and from 1, to 2 becomes 1, which
            // leaves the order alone.
            const int at = from < to ? to - 1 : to;
            order.MoveBlock(at > from ? at + 1 : at, from, 1);
        } else if (below < 0 || !layers.BelongFolder(below, moved->ID())) {
            // The contents are taken to be the block directly under the folder: a folder at 5 with
            // 3 members moves as 4 entries starting at 2.
            const int members = int(layers.BelongLayerIndex(from).size());
            order.MoveBlock(to, from - members, members + 1);
        }
        // Also set when a folder is dropped among its own contents and the block stayed put.
        // Without an explicit parentID it then takes itself or an inner folder as parent, which
        // TreeHolds refuses.
        parents[size_t(from)] = parent;
    } else {
        if (affected.empty()) return true;
        const int topLevel = e.GetLevel(affected.back());
        std::vector<int> ids;
        for (const int i : affected)
            ids.push_back(layers.LayerAt(i)->ID());
        for (const int i : affected) {
            const bool parentMoves = std::find(ids.begin(), ids.end(), parents[size_t(i)]) != ids.end();
            // A layer keeps its parent just when that parent moves too and the layer is deeper
            // than the highest affected one; the others join the destination folder.
            if (!(parentMoves && e.GetLevel(i) > topLevel)) parents[size_t(i)] = parent;
        }
        if (affected.size() >= 2) order.MoveGather(to, affected);
    }
    std::vector<int> ids(static_cast<size_t>(n)), newParents(static_cast<size_t>(n));
    std::vector<bool> folder(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Translates back from new place to original index, so that the three lists describe the
        // table as it would stand after the move.
        const int i = *order.items[k];
        ids[size_t(k)] = layers.LayerAt(i)->ID();
        newParents[size_t(k)] = parents[size_t(i)];
        folder[size_t(k)] = layers.LayerAt(i)->IsFolder();
    }
    return TreeHolds(ids, newParents, folder);
}

} // namespace

bool CDovidEngine::CanLayerInsert(int to, int from, int parentID)
{
    if (layers.Count() == 1) return false;
    const CDovidLayer* moved = layers.LayerAt(from);
    // Dropping a layer where it already is, under the parent it already has, changes nothing and
    // is refused; the same place with another parent goes on to the tests below.
    if (to == from && moved && moved->ParentID() == parentID) return false;
    const std::vector<int> affected = AffectedLayerIndex();
    bool allowed = true;
    if (affected.size() >= 2) {
        // The gathered layers cannot land within their own span: for indexes 2 and 4, targets 2 to
        // 4 are refused while 1 and 5 pass. This relies on the list being in ascending order.
        allowed = to < affected.front() || to > affected.back();
    } else if (moved && (to == from || to == from + 1 || !moved->IsFolder())) {
        allowed = true;
    } else if (const CDovidLayer* target = layers.LayerAt(to); target && !target->NoParent()) {
        const std::vector<int> members = layers.BelongLayerIndex(from);
        allowed = std::find(members.begin(), members.end(), to) == members.end();
    }
    // A folder stands directly above its contents: no move may leave a layer outside them.
    return allowed && InsertKeepsTree(*this, to, from, parentID);
}

bool CDovidEngine::CanFillLayer() const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    const int i = layers.ActiveIndex();
    // Exactly one selected layer is required, so an empty selection refuses as well.
    if (!LayerVisible(i) || LayerLocked(i) || layers.SelectedLayerIndices().size() != 1) return false;
    return a->TypeBitmap() || (a->IsFolder() && a->OpMask());
}

// Asks whether there is something to clear. A bitmap layer is judged by its current target alone,
// mask or pixels, so coloured pixels do not count while the mask is targeted. A folder qualifies
// just through its mask.
bool CDovidEngine::CanClearLayer(const CDovidLayer* layer) const
{
    if (!layer) return false;
    // The lookup turns the pointer into an index for the visibility and lock tests, and refuses a
    // layer that is not in the table.
    const int i = layers.FindLayerIndexByID(layer->ID());
    if (!layers.Valid(i)) return false;
    if (!LayerVisible(i) || LayerLocked(i)) return false;
    const bool maskContent = layer->HasMask() && layer->Mask()->img.SomeTileColored();
    if (layer->TypeBitmap()) return layer->OpMask() ? maskContent : layer->SomeTileColored();
    if (layer->IsVector() && layer->Vector().List().Count() == 0) return false;
    if (layer->IsFolder()) return layer->OpMask() && maskContent;
    return layer->Type() != kLayerText;
}

bool CDovidEngine::CanClearLayer() const
{
    // With several layers selected, one clearable layer is enough to enable the command.
    if (layers.SelectedLayerIndices().size() > 1) {
        for (const int i : AffectedLayerIndex())
            if (CanClearLayer(layers.LayerAt(i))) return true;
        return false;
    }
    return CanClearLayer(ActiveLayer());
}

bool CDovidEngine::CanClearThroughLayer() const
{
    const CDovidSelect* s = CurrentSelect();
    return s && s->img.SomeTileColored();
}

bool CDovidEngine::CanLayerToSelect() const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a || layers.SelectedLayerIndices().size() > 1) return false;
    // A targeted mask or a vector layer is accepted without looking for content; the kinds below
    // must have some.
    if (a->OpMask() || a->IsVector()) return true;
    if (a->TypeBrush() && a->SomeTileColored()) return true;
    return a->IsFolder() && HasWidth(FolderRect(false));
}

bool CDovidEngine::HasTransformPixel(const CDovidLayer* layer) const
{
    if (!layer) return false;
    if (layer->TypeBrush() && layer->SomeTileColored()) return true;
    return layer->IsFolder() && HasWidth(FolderRect(false));
}

bool CDovidEngine::CanBeginTransformLayer() const
{
    const CDovidSelect* s = CurrentSelect();
    const bool selection = s && s->img.SomeTileColored();
    for (const int i : layers.SelectedLayerIndices()) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (LayerLocked(i)) continue;
        // Pen layers do not count while a selection has coloured tiles, but another selected layer
        // can still give a yes.
        if (l->Type() == kLayerPen && selection) continue;
        if (HasTransformPixel(l)) return true;
    }
    return false;
}

bool CDovidEngine::CanBrush(bool folderOk, bool vectorOk) const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a || a->HiddenOrLocked()) return false;
    if (a->TypeBrush()) return true;
    return (folderOk || vectorOk || a->OpMask()) && (a->IsFolder() || a->IsVector());
}

// Wider than CanFillLayer: vector layers pass and the number of selected layers does not matter.
bool CDovidEngine::CanFill() const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a || a->HiddenOrLocked()) return false;
    return a->TypeBitmap() || a->IsVector() || (a->IsFolder() && a->OpMask());
}

bool CDovidEngine::CanEditCut(bool anyway) const
{
    // SelectedIndex includes the contents of selected folders, so one selected folder holding a
    // layer already counts as two and refuses.
    if (SelectedIndex().size() > 1) return false;
    const CDovidSelect* s = CurrentSelect();
    const bool ants = s && s->ants.Enabled();
    // Without an active layer there is no lock to ask about, so the selection outline or the
    // caller's override decides alone.
    if (!ActiveLayer()) return anyway || ants;
    return !LayerLocked(layers.ActiveIndex()) && (anyway || ants);
}

bool CDovidEngine::CanMaterialUpper() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && a->Overlay().Exists() && a->Overlay().Active() != a->Overlay().Count() - 1;
}

bool CDovidEngine::CanMaterialLower() const
{
    const CDovidLayer* a = ActiveLayer();
    return a && a->Overlay().Exists() && a->Overlay().Active() != 0;
}

// Both answers are cleared first, so the early returns leave them false. A rectangular frame
// allows both operations, a polygonal one just the first.
void CDovidEngine::CanMaterialOp(bool& first, bool& second) const
{
    first = second = false;
    const CDovidLayer* a = ActiveLayer();
    if (!a || !a->Overlay().Exists()) return;
    const CDovidLayerOverlayData* item = a->Overlay().Item(a->Overlay().Active());
    if (!item) return;
    if (item->Kind == CDovidLayerOverlayData::kFrameRect) {
        first = second = true;
    } else if (item->Kind == CDovidLayerOverlayData::kFramePoly) {
        first = true;
    }
}

} // namespace vesk
