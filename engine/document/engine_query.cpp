// The questions commands, dialogs, the compositor and the view ask about the layer table, and the loops
// over every layer. Climbs are bounded by the table size so that a cycle in a broken document ends them.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/document/engine.h"

namespace vesk {

namespace {

// A range test on the type enumerators: every type declared between kLayer1Bpp and kLayer64Bpp
// counts as a bitmap. Inserting another kind of layer between them would let it into the bitmap
// lists below.
bool IsBitmap(const CDovidLayer* l)
{
    return l->Type() >= kLayer1Bpp && l->Type() <= kLayer64Bpp;
}

bool IsColour(const CDovidLayer* l)
{
    return l->Is32Bpp() || l->Is64Bpp();
}

// Neither opaque black nor opaque white.
bool Tinted(TBpp32 c)
{
    // The whole word is compared, alpha included, so half-transparent black, 0x80000000, counts as
    // tinted.
    return c.Word() != 0xff000000u && c.Word() != 0xffffffffu;
}

} // namespace

// --- Selection lists --------------------------------------------------------------------------------

template <typename Pred> static std::vector<int> SelectedWhere(const CDovidEngine& e, Pred pred)
{
    // Goes through Selected(), so layers inside a selected folder are listed too, even when they
    // are not selected themselves. Indexes come out in ascending table order.
    std::vector<int> out;
    for (int i = 0; i < e.LayerCount(); ++i) {
        if (e.Selected(i) && pred(e.LayerAt(i))) out.push_back(i);
    }
    return out;
}

// Only the directly selected rows. The other SelectedIndex lists also take in the contents of
// selected folders.
std::vector<int> CDovidEngine::SelectedIndexSimple() const
{
    return layers.SelectedLayerIndices();
}

std::vector<int> CDovidEngine::SelectedIndexBitmap() const
{
    return SelectedWhere(*this, [](const CDovidLayer* l) { return !l->HiddenOrLocked() && IsBitmap(l); });
}

std::vector<int> CDovidEngine::SelectedIndexText() const
{
    return SelectedWhere(*this, [](const CDovidLayer* l) { return !l->HiddenOrLocked() && l->IsText(); });
}

// Lists the layers that a conversion to this kind would change; any kind other than 1, 8 or 32
// gives an empty list. Hidden, locked and masking layers are left out.
std::vector<int> CDovidEngine::SelectedIndexConvert(int kind) const
{
    if (kind != 1 && kind != 8 && kind != 32) return {};
    return SelectedWhere(*this, [kind](const CDovidLayer* l) {
        if (l->HiddenOrLocked() || l->Masking()) return false;
        // Text passes only for kind 32, where it can be turned into a colour bitmap; for kinds 1
        // and 8 it is dropped.
        if (!IsBitmap(l) && !(kind == 32 && l->IsText())) return false;
        if (kind == 1) return !l->Is1Bpp();
        // For kind 8 a 16bpp layer counts as already converted, just like an 8bpp one.
        if (kind == 8) return !l->Is8Bpp() && !l->Is16Bpp();
        return !IsColour(l);
    });
}

// Works only on colour layers, and kind names the target: 8 lists the 64bpp layers and 16 lists
// the 32bpp ones, so a layer already at the wanted depth is not offered.
std::vector<int> CDovidEngine::SelectedIndexConvertLC(int kind) const
{
    if (kind != 8 && kind != 16) return {};
    return SelectedWhere(*this, [kind](const CDovidLayer* l) {
        if (l->HiddenOrLocked() || l->Masking()) return false;
        return kind == 8 ? l->Is64Bpp() : l->Is32Bpp();
    });
}

std::vector<int> CDovidEngine::SelectedIndexConvertOpt() const
{
    return SelectedWhere(*this, [](const CDovidLayer* l) {
        if (l->HiddenOrLocked() || l->Masking()) return false;
        if (l->Is32Bpp()) {
            bool oneBit = false, eightBit = false;
            TBpp32 colour{};
            // Success alone is not enough: at least one of the two reduced formats must be
            // reported as possible. The colour is needed only to make the call and is dropped
            // here.
            return l->CanOptimizeType32(oneBit, eightBit, colour) && (oneBit || eightBit);
        }
        return l->Is8Bpp() && l->CanOptimizeType8();
    });
}

std::vector<int> CDovidEngine::SelectedIndexFilter() const
{
    // An active folder with an operation mask takes precedence and is returned alone, whatever
    // else is selected.
    if (const CDovidLayer* a = ActiveLayer(); a && a->IsFolder() && a->OpMask()) return {ActiveIndex()};
    return SelectedWhere(*this, [](const CDovidLayer* l) {
        // The hidden and locked test applies to bitmaps only; a selected folder with an operation
        // mask is listed regardless.
        return (!l->HiddenOrLocked() && IsBitmap(l)) || (l->IsFolder() && l->OpMask());
    });
}

// Reduces the selection to its topmost members. Copying a folder brings its contents along, so a
// layer with an ancestor in the list would otherwise be copied twice. With folder 5 selected and
// children 6 and 7 inside it, the list holds all three and the result only the folder.
std::vector<int> CDovidEngine::SelectedIndexCopy() const
{
    const std::vector<int> list = SelectedWhere(*this, [](const CDovidLayer*) { return true; });
    // IDs are counted rather than kept in a set so that a layer's own entry can be subtracted
    // during the climb.
    std::map<int, int> idCount;
    for (const int i : list)
        ++idCount[layers.LayerAt(i)->ID()];
    std::vector<int> out;
    for (const int i : list) {
        const int ownID = layers.LayerAt(i)->ID();
        bool covered = false;
        int cur = i;
        for (int steps = 0; steps <= layers.Count() && !covered; ++steps) {
            const CDovidLayer* l = layers.LayerAt(cur);
            if (!l || l->NoParent()) break;
            const int parentID = l->ParentID();
            const auto it = idCount.find(parentID);
            // A layer must not cover itself. If layer 5 names itself as parent, its count of 1
            // less 1 gives 0 and it stays in the result; a second listed layer with ID 5 would
            // leave 1 and cover it.
            if (it != idCount.end() && it->second - (parentID == ownID ? 1 : 0) > 0) covered = true;
            cur = layers.FindLayerIndexByID(parentID);
        }
        if (!covered) out.push_back(i);
    }
    return out;
}

// The selected layers plus everything beneath them at any depth, hidden and locked layers
// included. Matching is by ID, and the result is in ascending index order without repeats.
std::vector<int> CDovidEngine::AffectedLayerIndex() const
{
    std::unordered_set<int> ids;
    for (const int s : layers.SelectedLayerIndices())
        ids.insert(layers.LayerAt(s)->ID());
    std::vector<int> out;
    if (ids.empty()) return out;
    for (int i = 0; i < layers.Count(); ++i) {
        bool hit = ids.count(layers.LayerAt(i)->ID()) != 0;
        int cur = i;
        for (int steps = 0; steps <= layers.Count() && !hit; ++steps) {
            const CDovidLayer* l = layers.LayerAt(cur);
            if (!l || l->NoParent()) break;
            hit = ids.count(l->ParentID()) != 0;
            cur = layers.FindLayerIndexByID(l->ParentID());
        }
        if (hit) out.push_back(i);
    }
    return out;
}

// Returns 32 for any colour layer, 64bpp included, 1 for 1bpp and 8 for the remaining bitmap
// types. Zero means the selection has no visible, unlocked bitmap.
int CDovidEngine::SelectedMaxBpp() const
{
    int best = 0;
    for (const int i : SelectedIndexBitmap()) {
        const CDovidLayer* l = layers.LayerAt(i);
        best = std::max(best, IsColour(l) ? 32 : l->Is1Bpp() ? 1 : 8);
    }
    return best;
}

// --- Selection tests --------------------------------------------------------------------------------

bool CDovidEngine::Selected(int index) const
{
    return layers.Selected(index) || ParentSelected(index);
}

// Starts at the parent, so the layer's own selection does not count; Selected() adds that. The
// climb uses ParentIndex(), which therefore has to agree with the parent IDs that LayerSelected()
// follows.
bool CDovidEngine::ParentSelected(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return false;
    int cur = l->ParentIndex();
    for (int steps = 0; steps <= layers.Count() && layers.Valid(cur); ++steps) {
        if (layers.Selected(cur)) return true;
        cur = layers.LayerAt(cur)->ParentIndex();
    }
    return false;
}

// Asks about the layer itself or any ancestor, like Selected(), but looks each parent up by ID
// instead of using ParentIndex().
bool CDovidEngine::LayerSelected(int index) const
{
    if (!layers.Valid(index)) return false;
    int cur = index;
    for (int steps = 0; steps <= layers.Count() && layers.Valid(cur); ++steps) {
        if (layers.Selected(cur)) return true;
        const CDovidLayer* l = layers.LayerAt(cur);
        if (l->NoParent()) break;
        cur = layers.FindLayerIndexByID(l->ParentID());
    }
    return false;
}

bool CDovidEngine::IsLayerExistsByID(const std::vector<int>& indexes, int id) const
{
    return std::any_of(indexes.begin(), indexes.end(), [&](int i) {
        const CDovidLayer* l = layers.LayerAt(i);
        return l && l->ID() == id;
    });
}

// --- Visibility -------------------------------------------------------------------------------------

bool CDovidEngine::LayerVisible(int index) const
{
    // The layer and every folder above it must be visible. A missing parent or a cycle never
    // reaches a root and so answers false.
    int cur = index;
    for (int steps = 0; steps <= layers.Count(); ++steps) {
        const CDovidLayer* l = layers.LayerAt(cur);
        if (!l || !l->Visible()) return false;
        if (l->NoParent()) return true;
        cur = layers.FindLayerIndexByID(l->ParentID());
    }
    return false;
}

bool CDovidEngine::LayerDraft(int index) const
{
    // One draft folder makes everything below it draft. Here too a chain that cannot be finished
    // gives false.
    int cur = index;
    for (int steps = 0; steps <= layers.Count(); ++steps) {
        const CDovidLayer* l = layers.LayerAt(cur);
        if (!l) return false;
        if (l->Draft()) return true;
        if (l->NoParent()) return false;
        cur = layers.FindLayerIndexByID(l->ParentID());
    }
    return false;
}

// Looks only at the enclosing folders, not at the layer's own flag. A chain that breaks off counts
// as not hidden, whereas LayerVisible() treats it as not visible.
bool CDovidEngine::ParentFolderHidden(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return false;
    int cur = l->ParentIndex();
    for (int steps = 0; steps <= layers.Count() && layers.Valid(cur); ++steps) {
        const CDovidLayer* f = layers.LayerAt(cur);
        if (!f->Visible()) return true;
        cur = f->ParentIndex();
    }
    return false;
}

// Only ever sets draw to true, so the caller must initialise it and its earlier value survives
// when the conditions fail.
void CDovidEngine::ClippingLVF(int index, bool& draw) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l || !l->ClippingOrMasking() || ParentFolderHidden(index)) return;
    const CDovidLayer* above = layers.LayerAt(index + 1);
    // True for the top layer of a run of clipping or masking layers under one parent. With such
    // layers at 4 and 5 and a plain one at 6, index 4 leaves draw alone and index 5 sets it.
    if (!above || !above->ClippingOrMasking() || above->ParentID() != l->ParentID()) draw = true;
}

// Climbs from the layer to the outermost entry of its chain; a root folder finds itself. Returns
// null for a root-level layer that is not a folder.
CDovidLayer* CDovidEngine::FindRootFolderByIDFast(int id) const
{
    if (id == -1) return nullptr;
    int cur = layers.FindLayerIndexByID(id);
    if (!layers.Valid(cur)) return nullptr;
    for (int steps = 0; steps <= layers.Count(); ++steps) {
        const int up = layers.LayerAt(cur)->ParentIndex();
        if (!layers.Valid(up) || up == cur) break;
        cur = up;
    }
    CDovidLayer* root = layers.LayerAt(cur);
    // The NoParent() test also rejects chains that stopped early: an entry whose parent is
    // missing, or any member of a cycle, still names a parent.
    return root->IsFolder() && root->NoParent() ? root : nullptr;
}

// Treats each root folder as one animation frame and shows only the frame that holds the active
// layer. Layers outside any root folder belong to no frame and are shown with all of them.
bool CDovidEngine::LayerVisibleAnime(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return false;
    const CDovidLayer* frame = FindRootFolderByIDFast(l->ID());
    if (!frame) return true;
    // The frame list holds layer indexes, so its front entry is resolved to a layer and compared
    // by ID. With this option on, the first frame stays visible behind whichever frame is active.
    if (animation->FirstFrameAlways() && !animation->FrameList().empty()) {
        const CDovidLayer* first = layers.LayerAt(animation->FrameList().front());
        if (first && first->ID() == frame->ID()) return true;
    }
    const CDovidLayer* active = ActiveLayer();
    const CDovidLayer* activeFrame = active ? FindRootFolderByIDFast(active->ID()) : nullptr;
    // With no active layer, or one outside every frame, there is nothing to restrict to and all
    // frames show.
    return !activeFrame || activeFrame->ID() == frame->ID();
}

// Whether the layer has a row in the layer list: every enclosing folder must be open. The layer's
// own open state and its visibility in the picture play no part.
bool CDovidEngine::LayerVisibleUI(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return false;
    for (int steps = 0; steps <= layers.Count() && !l->NoParent(); ++steps) {
        l = layers.FindLayerByID(l->ParentID());
        if (!l) return true; // a broken climb answers with what it has seen
        if (!l->OpenFolder()) return false;
    }
    return true;
}

// Rows are counted from the top of the table, so the highest index comes first. With five layers,
// where 4 is a closed folder holding 3, layer 4 is row 0, layer 3 gives -1 and layer 2 is row 1.
int CDovidEngine::LayerIndexUI(int index) const
{
    if (!layers.Valid(index)) return -1;
    int row = 0;
    for (int i = layers.Count() - 1; i >= 0; --i) {
        const bool shown = LayerVisibleUI(i);
        if (i == index) return shown ? row : -1;
        if (shown) ++row;
    }
    return -1;
}

// Appends one entry per layer, so the vector must start empty for positions to match layer indexes
// on restore. It stores each layer's own flag, not the effective visibility through folders.
void CDovidEngine::SaveLayerVisibles(std::vector<int>& out) const
{
    for (int i = 0; i < layers.Count(); ++i)
        out.push_back(layers.LayerAt(i)->Visible() ? 1 : 0);
}

// Flags are matched by table position, not by ID, so the layer order must be the same as when they
// were saved. The size is clamped to kMaxLayers before it is narrowed to int.
void CDovidEngine::RestoreLayerVisibles(const std::vector<int>& in)
{
    // A shorter list (the table grew since it was saved) leaves the layers past its end alone.
    const int n = std::min(layers.Count(), int(std::min<size_t>(in.size(), CDovidLayerTable::kMaxLayers)));
    // Only the value 1 shows a layer; any other value hides it.
    for (int i = 0; i < n; ++i)
        layers.LayerAt(i)->SetVisible(in[size_t(i)] == 1);
}

// --- Content queries --------------------------------------------------------------------------------

template <typename Pred> static bool AnyLayer(const CDovidLayerTable& t, Pred pred)
{
    // Stops at the first match. Hidden layers are passed to the predicate as well, so the Include
    // queries built on this cover the whole document.
    for (int i = 0; i < t.Count(); ++i) {
        if (pred(t.LayerAt(i))) return true;
    }
    return false;
}

bool CDovidEngine::IncludeClip() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->Clipping(); });
}

bool CDovidEngine::IncludeMask() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->Masking(); });
}

bool CDovidEngine::IncludeVectorLayer() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->IsVector(); });
}

bool CDovidEngine::IncludeTextLayer() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->IsText(); });
}

bool CDovidEngine::Include64bpp() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->Is64Bpp(); });
}

bool CDovidEngine::IncludeHalftone() const
{
    return AnyLayer(layers, [](const CDovidLayer* l) { return l->Is8Bpp() && l->HalftoneType() != 0; });
}

bool CDovidEngine::IncludeColoredLayer() const
{
    return AnyLayer(layers,
                    [](const CDovidLayer* l) { return (l->Is1Bpp() || l->Is8Bpp()) && Tinted(l->Color()); });
}

// For a single layer of any type this is its own flag. For a folder only the bitmaps in its range
// are checked: the folder's own flag, nested folders, text and vector layers do not affect the
// answer.
bool CDovidEngine::IncludeHiddenLayer(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return false;
    if (!l->IsFolder()) return !l->Visible();
    int first = 0, last = 0;
    if (!layers.FolderRange(index, first, last)) return false;
    // Both ends of the folder range are inclusive.
    for (int i = first; i <= last; ++i) {
        const CDovidLayer* m = layers.LayerAt(i);
        if (IsBitmap(m) && !m->Visible()) return true;
    }
    return false;
}

// Compares rectangles and reads no pixels. Any bitmap layer whose offset or size differs from the
// canvas gives true, including one that is smaller and lies fully inside it.
bool CDovidEngine::HasOutsideCanvasPixel() const
{
    return AnyLayer(layers, [this](const CDovidLayer* l) {
        return IsBitmap(l) &&
               (l->OfsX() != 0 || l->OfsY() != 0 || l->Width() != Width() || l->Height() != Height());
    });
}

// Visits vector objects in layer order, then list order, skipping empty slots. The visibility
// option checks the layer's own flag only, not its folders, and object flags are left to the
// callback.
template <typename Fn> static void ForEachObject(const CDovidLayerTable& t, bool visibleLayersOnly, Fn fn)
{
    for (int i = 0; i < t.Count(); ++i) {
        const CDovidLayer* l = t.LayerAt(i);
        if (!l->IsVector() || (visibleLayersOnly && !l->Visible())) continue;
        const CDovidVectorList& list = l->Vector().List();
        for (int k = 0; k < list.Count(); ++k) {
            if (const CDovidVector* v = list.Get(k)) fn(v);
        }
    }
}

// Answers 32 as soon as something visible needs colour, otherwise 8. A colour bitmap counts by its
// format alone, so a 32bpp layer holding only greys still gives 32.
int CDovidEngine::UsedColor() const
{
    for (int i = 0; i < layers.Count(); ++i) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (!l->Visible()) continue;
        if (IsColour(l)) return 32;
        // These formats take their colour from a single layer setting, so testing that setting is
        // enough.
        if ((l->Is1Bpp() || l->Is8Bpp()) && Tinted(l->Color())) return 32;
        if (l->IsVector()) {
            const CDovidVectorList& list = l->Vector().List();
            for (int k = 0; k < list.Count(); ++k) {
                const CDovidVector* v = list.Get(k);
                // An image object counts as colour without its pixels being looked at.
                if (v && v->prop.visible && (Tinted(v->prop.color) || v->prop.type == VectorImage)) return 32;
            }
        }
    }
    return 8;
}

// Adds each font once, in order of first use, and keeps what the list already holds; names passed
// in are not repeated. Text objects in hidden layers are included.
void CDovidEngine::UsedFonts(std::vector<nstring>& out) const
{
    ForEachObject(layers, false, [&out](const CDovidVector* v) {
        if (v->prop.type != VectorText) return;
        const nstring& font = v->Text().font;
        if (std::find(out.begin(), out.end(), font) == out.end()) out.push_back(font);
    });
}

int CDovidEngine::ComicTemplateNum() const
{
    int n = 0;
    ForEachObject(layers, false, [&n](const CDovidVector* v) { n += v->prop.type == VectorComic ? 1 : 0; });
    return n;
}

// An object counts only if both it and its layer are marked visible; a hidden folder around the
// layer is not considered.
int CDovidEngine::VisibleVectorObjectNum() const
{
    int n = 0;
    ForEachObject(layers, true, [&n](const CDovidVector* v) { n += v->prop.visible ? 1 : 0; });
    return n;
}

int CDovidEngine::LayerNumWithoutFolder() const
{
    int n = 0;
    for (int i = 0; i < layers.Count(); ++i)
        n += layers.LayerAt(i)->IsFolder() ? 0 : 1;
    return n;
}

// Two cases with different rules: a vector layer receives the text itself, while for any other
// layer only the place where a new layer would go matters.
bool CDovidEngine::CanAddText(int index) const
{
    const CDovidLayer* layer = layers.LayerAt(index);
    if (!layer) return false;
    const int n = layers.Count();
    if (layer->IsVector()) {
        // The text becomes an object of this layer: it and its folders must be visible and unlocked.
        if (!LayerVisible(index)) return false;
        const CDovidLayer* l = layer;
        for (int steps = 0; steps <= n && l; ++steps) {
            // LayerVisible() has already covered visibility for the whole chain, so only locks
            // remain to be checked, starting with the layer itself.
            if (l->Locked()) return false;
            if (l->NoParent()) break;
            l = layers.FindLayerByID(l->ParentID());
        }
        return true;
    }
    // A new text layer goes above this one: a hidden or locked folder, itself or enclosing, refuses it.
    if (layer->IsFolder() && layer->HiddenOrLocked()) return false;
    // The climb tests parents only, so a hidden or locked plain layer does not prevent a text
    // layer from being added above it.
    const CDovidLayer* l = layer;
    for (int steps = 0; steps <= n && !l->NoParent(); ++steps) {
        l = layers.FindLayerByID(l->ParentID());
        if (!l) return true;
        if (l->HiddenOrLocked()) return false;
    }
    return true;
}

// The mask is the layer directly above in the table, and it qualifies only if it is masking and
// 8bpp. The stencil value is written only when it is 1, so the caller must set it to 0 beforehand.
CDovidLayer* CDovidEngine::GetPsdLayerMask(const CDovidLayer* layer, int* stencil) const
{
    if (!layer) return nullptr;
    const int index = layers.FindLayerIndexByID(layer->ID());
    if (!layers.Valid(index)) return nullptr;
    CDovidLayer* above = layers.LayerAt(index + 1);
    if (!above || !above->Masking() || !above->Is8Bpp()) return nullptr;
    if (stencil && above->MaskingTypeStencil()) *stencil = 1;
    return above;
}

// Renders the whole canvas and returns its distinct colours, most used first. The cost grows with
// the canvas area. The integer argument is ignored.
std::vector<TBpp32> CDovidEngine::UsedPalette(int) const
{
    std::vector<TBpp32> out;
    if (!raster || Width() <= 0 || Height() <= 0) return out;
    CImageTile32 composite(Width(), Height());
    // Checks that the image really got the requested size before rendering; otherwise the palette
    // is empty.
    if (composite.width != Width() || composite.height != Height()) return out;
    CRasterizeOption opt;
    opt.SetBGColor(*this);
    raster->Rasterize(&composite, opt);

    // Uniform tiles count as a whole, so a large plain canvas costs one entry per tile.
    std::unordered_map<uint32_t, uint64_t> counts;
    constexpr int kTile = CImageTile32::kTile;
    for (int row = 0; row < composite.rows; ++row) {
        for (int col = 0; col < composite.cols; ++col) {
            const int x0 = col * kTile, y0 = row * kTile;
            // Tiles in the last column and row may reach past the canvas and must be cut to it, or
            // padding would be counted. With 128-pixel tiles and a width of 300, the third column
            // starts at 256 and counts 44 pixels.
            const int w = std::min(kTile, composite.width - x0);
            const int h = std::min(kTile, composite.height - y0);
            TBpp32 uniform;
            // A null tile means one colour fills it, which the call stores in uniform; the clipped
            // area is then added in one step.
            if (!composite.GetTile(col, row, &uniform)) {
                counts[uniform.Word()] += uint64_t(w) * uint64_t(h);
                continue;
            }
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    ++counts[composite.PixelGet(x, y).Word()];
        }
    }
    std::vector<std::pair<uint32_t, uint64_t>> sorted(counts.begin(), counts.end());
    // The hash map has no defined order, so equal counts are ordered by colour word to give the
    // same palette on every run.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    out.reserve(sorted.size());
    for (const auto& entry : sorted)
        out.push_back(TBpp32::FromWord(entry.first));
    return out;
}

// --- Document-wide loops ----------------------------------------------------------------------------

void CDovidEngine::EditAllLayer()
{
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->Edit();
}

void CDovidEngine::ClearLayerReferenced()
{
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->SetReferenced(false);
}

void CDovidEngine::SetLayerReferenced(int index)
{
    // Leaves at most one layer referenced, since every other flag is cleared in the same pass. An
    // index outside the table clears them all.
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->SetReferenced(i == index);
}

void CDovidEngine::ResizeLayerThumb()
{
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->UpdateThumb();
}

void CDovidEngine::FreeLayerMipmap()
{
    // Clears the mipmaps of all three depths on every layer without looking at its type.
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        l->Mipmap32().Clear();
        l->Mipmap8().Clear();
        l->Mipmap1().Clear();
    }
}

void CDovidEngine::RevertLayerMipmap()
{
    for (int i = 0; i < layers.Count(); ++i)
        layers.LayerAt(i)->OnUpdate();
}

// Resets the cut state of every vector object in the document, including those in hidden or locked
// layers.
void CDovidEngine::InitCutState()
{
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        if (!l->IsVector()) continue;
        CDovidVectorList& list = l->Vector().List();
        for (int k = 0; k < list.Count(); ++k) {
            if (CDovidVector* v = list.Get(k)) v->prop.cut = 0;
        }
    }
}

} // namespace vesk
