// Capability guards: whether a layer command can act now. Menus ask them on every refresh and the layer
// list while the user drags, so they only read flags and climb parent chains; nothing here changes the
// document. Climbs by parent ID are linear searches, bounded by the layer count so that a cycle of
// parent IDs cannot hang a menu refresh.
#include <algorithm>
#include <vector>

#include "engine/document/engine.h"

namespace vesk {

namespace {

constexpr int kMaxLayers = 1024;

bool HasWidth(const NRECT& r)
{
    return r.width > 0 && r.height > 0;
}

} // namespace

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
            if (up == cur) break;
            cur = up;
        }
    }
    return out;
}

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
    if (!a) return layers.Empty();
    if (!a->NoParent()) return false;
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
    return (last - first + 1) + n <= kMaxLayers;
}

bool CDovidEngine::CanRemoveLayer()
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    const int n = layers.Count();
    if (!a->OpMask()) {
        if (n == 1) return false;
        if (int(AffectedLayerIndex().size()) >= n) return false;
    }
    if (LayerLocked(layers.ActiveIndex())) return false;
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
    return layers.ActiveIndex() != 0 || !layers.LayerAt(0)->NoParent();
}

bool CDovidEngine::CanLayerInsert(int to, int from, int parentID)
{
    if (layers.Count() == 1) return false;
    const CDovidLayer* moved = layers.LayerAt(from);
    if (to == from && moved && moved->ParentID() == parentID) return false;
    const std::vector<int> affected = AffectedLayerIndex();
    if (affected.size() >= 2) return to < affected.front() || to > affected.back();
    if (moved) {
        if (to == from || to == from + 1) return true;
        if (!moved->IsFolder()) return true;
    }
    const CDovidLayer* target = layers.LayerAt(to);
    if (!target || target->NoParent()) return true;
    const std::vector<int> members = layers.BelongLayerIndex(from);
    if (members.empty()) return true;
    return std::find(members.begin(), members.end(), to) == members.end();
}

bool CDovidEngine::CanFillLayer() const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a) return false;
    const int i = layers.ActiveIndex();
    if (!LayerVisible(i) || LayerLocked(i) || layers.SelectedLayerIndices().size() != 1) return false;
    return a->TypeBitmap() || (a->IsFolder() && a->OpMask());
}

bool CDovidEngine::CanClearLayer(const CDovidLayer* layer) const
{
    if (!layer) return false;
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

bool CDovidEngine::CanFill() const
{
    const CDovidLayer* a = ActiveLayer();
    if (!a || a->HiddenOrLocked()) return false;
    return a->TypeBitmap() || a->IsVector() || (a->IsFolder() && a->OpMask());
}

bool CDovidEngine::CanEditCut(bool anyway) const
{
    if (SelectedIndex().size() > 1) return false;
    const CDovidSelect* s = CurrentSelect();
    const bool ants = s && s->ants.Enabled();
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
