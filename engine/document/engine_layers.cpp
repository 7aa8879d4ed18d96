// Adding, duplicating and removing layers: the engine half of the layer commands. Every operation keeps the
// table's invariants (unique IDs, folders directly above their contiguous contents); the callers re-apply
// the active layer afterwards unless the operation says it does.
#include <algorithm>
#include <memory>
#include <unordered_map>

#include "engine/base/strings.h"
#include "engine/document/engine.h"
#include "vesk/blend/blt_info.h"

namespace vesk {

// Creates, copies and deletes entries of the layer table. An add picks a place and parent with
// GetAddLayerPosition, takes a fresh ID from here, inserts, and then fills in the kind, name and
// parent; the methods named for a kind or depth mostly pass through AddLayerInit. Duplicates are
// copied first and then given new IDs, with parent links inside the copied group redirected to the
// copies. Removal deletes from the top index down. IDs and parent IDs carry the tree through all
// of this, because indexes shift with each insert or delete.
int CDovidEngine::NextLayerID() const
{
    // Counts on from the highest ID, so gaps are not refilled: IDs 1, 5 and 3 give 6. An empty
    // table starts at 1.
    return layers.Empty() ? 1 : layers.MaxLayerID() + 1;
}

// Returns the index to insert at and, through parent, the folder the new layer should join, or
// null for the top level. It changes nothing; the caller sets the parent ID after inserting.
int CDovidEngine::GetAddLayerPosition(bool below, bool folderAdd, bool placeInTree,
                                      CDovidLayer** parent) const
{
    if (parent) *parent = nullptr;
    const int active = layers.ActiveIndex();
    const int index = layers.Empty() ? 0 : active + 1;
    // Outside the tree logic the place is directly above the active layer and parent stays null,
    // even if that layer is inside a folder.
    if (!placeInTree) return index;
    CDovidLayer* a = layers.ActiveLayer();
    if (!a) return layers.Count();
    if (a->IsFolder() && a->OpenFolder()) {
        int first = 0, last = 0;
        // A new folder enters an open folder just when that one has a range of contents; otherwise
        // it goes beside it. Other layers enter an open folder either way. For a folder at 4,
        // inserting at 4 pushes it up to 5 and leaves the new layer directly beneath it.
        if (!folderAdd || layers.FolderRange(active, first, last)) {
            // Inserting at the folder's own index puts the new layer at the top of its contents.
            if (parent) *parent = a;
            return active;
        }
    }
    if (parent && !a->NoParent()) *parent = layers.FindLayerByID(a->ParentID());
    if (!below) return active + 1;
    // Beneath a folder that keeps its contents means beneath all of them: directly under the folder
    // itself would split it from what it holds.
    int first = 0, last = 0;
    if (a->IsFolder() && layers.FolderRange(active, first, last)) return first;
    return active;
}

// Tells whether a layer added above the active one would split a run of clipping layers. Ask
// before inserting, since the neighbours change afterwards, and hand the answer to
// ApplyAddLayerProp.
bool CDovidEngine::GetAddLayerProp() const
{
    const CDovidLayer* a = layers.ActiveLayer();
    const CDovidLayer* above = layers.LayerAt(layers.ActiveIndex() + 1);
    if (!a || !above || a->IsFolder() || above->IsFolder()) return false;
    return above->Clipping();
}

void CDovidEngine::ApplyAddLayerProp(CDovidLayer* layer, bool clip)
{
    if (layer && clip) layer->SetClipping(true);
}

// Chooses the place, inserts and initializes, but reports the parent through parentID instead of
// setting it, so each caller must apply it. The result is null when the table takes no more
// layers.
CDovidLayer* CDovidEngine::InsertNewLayer(TLayerType kind, bool placeInTree, bool below, int& parentID)
{
    CDovidLayer* parent = nullptr;
    const int index = GetAddLayerPosition(below, kind == kLayerFolder, placeInTree, &parent);
    // The parent's ID is read before the insert, which may move it.
    parentID = parent ? parent->ID() : -1;
    // Taken before the insert so that the new entry has no part in the search for the highest ID.
    const int id = NextLayerID();
    CDovidLayer* layer = layers.Insert(index);
    if (!layer) return nullptr;
    layer->Initialize(kind, width, height, this);
    layer->SetID(id);
    return layer;
}

CDovidLayer* CDovidEngine::AddLayerInit(TLayerType kind, int maskKind, bool placeInTree, bool below,
                                        int* outIndex)
{
    int parentID = -1;
    CDovidLayer* layer = InsertNewLayer(kind, placeInTree, below, parentID);
    if (!layer) return nullptr;
    TDovidString prefix = kStrLayer;
    // Kind 2 makes a stencil (masking type 1) and kind 1 a mask (masking type 0), for 8-bit
    // layers; anything else gets the plain layer prefix.
    if (kind == kLayer8Bpp && maskKind == 2) {
        prefix = kStrStencil;
        layer->SetMasking(true);
        layer->SetMaskingType(1);
    } else if (kind == kLayer8Bpp && maskKind == 1) {
        prefix = kStrMask;
        layer->SetMasking(true);
        layer->SetMaskingType(0);
    }
    layer->SetName(NextLayerName(S(prefix)));
    if (parentID != -1) layer->SetParentID(parentID);
    // Relies on the insert having left the active index on the new layer.
    if (outIndex) *outIndex = layers.ActiveIndex();
    return layer;
}

CDovidLayer* CDovidEngine::AddLayer1(bool placeInTree, bool below, int* outIndex)
{
    return AddLayerInit(kLayer1Bpp, 0, placeInTree, below, outIndex);
}

CDovidLayer* CDovidEngine::AddLayer8(bool placeInTree, bool below, int maskKind, int* outIndex)
{
    return AddLayerInit(kLayer8Bpp, maskKind, placeInTree, below, outIndex);
}

CDovidLayer* CDovidEngine::AddLayer16(bool placeInTree, bool below, int maskKind, int* outIndex)
{
    // A new layer starts empty at every depth.
    CDovidLayer* layer = AddLayerInit(kLayer16Bpp, maskKind, placeInTree, below, outIndex);
    if (layer) layer->OnUpdate(true);
    return layer;
}

CDovidLayer* CDovidEngine::AddLayer32(bool placeInTree, bool below, int* outIndex)
{
    return AddLayerInit(kLayer32Bpp, 0, placeInTree, below, outIndex);
}

CDovidLayer* CDovidEngine::AddLayer64(bool placeInTree, bool below, int* outIndex)
{
    return AddLayerInit(kLayer64Bpp, 0, placeInTree, below, outIndex);
}

// The document's depth picks the format, 32-bit for 8 bits and 64-bit for 16; at another depth
// nothing is added and the result is null.
CDovidLayer* CDovidEngine::AddLayerARGB(bool placeInTree, bool below, int* outIndex)
{
    if (LayerDepth8()) return AddLayer32(placeInTree, below, outIndex);
    if (LayerDepth16()) return AddLayer64(placeInTree, below, outIndex);
    return nullptr;
}

CDovidLayer* CDovidEngine::AddLayerDensity(bool placeInTree, bool below, int maskKind, int* outIndex)
{
    if (LayerDepth8()) return AddLayer8(placeInTree, below, maskKind, outIndex);
    if (LayerDepth16()) return AddLayer16(placeInTree, below, maskKind, outIndex);
    return nullptr;
}

CDovidLayer* CDovidEngine::AddLayerVector(bool placeInTree, bool below, int* outIndex)
{
    CDovidLayer* layer = AddLayerInit(kLayerVector, 0, placeInTree, below, outIndex);
    if (layer) ResizePreview(Preview1().Width(), Preview1().Height());
    return layer;
}

CDovidLayer* CDovidEngine::AddLayerText(bool placeInTree, bool below, int* outIndex)
{
    return AddLayerInit(kLayerText, 0, placeInTree, below, outIndex);
}

CDovidLayer* CDovidEngine::AddLayerPen(bool placeInTree, bool below, int* outIndex)
{
    CDovidLayer* layer = AddLayerInit(kLayerPen, 0, placeInTree, below, outIndex);
    if (layer) layer->UpdateHistogram();
    return layer;
}

// Follows the steps of InsertNewLayer without its Initialize call. The position is asked for as a
// plain layer, so an open folder takes the new one in even when it is empty. No numbered name is
// assigned here.
CDovidLayer* CDovidEngine::AddLayerAdjust(bool placeInTree, bool below, int* outIndex)
{
    CDovidLayer* parent = nullptr;
    const int index = GetAddLayerPosition(below, false, placeInTree, &parent);
    const int parentID = parent ? parent->ID() : -1;
    const int id = NextLayerID();
    CDovidLayer* layer = layers.Insert(index);
    if (!layer) return nullptr;
    // A default layer's properties give it the document without sizing any image.
    const CDovidLayer blank;
    layer->CopyProp(blank, this, false);
    layer->SetType(kLayerAdjust);
    layer->SetID(id);
    if (parentID != -1) layer->SetParentID(parentID);
    if (outIndex) *outIndex = layers.ActiveIndex();
    return layer;
}

CDovidLayer* CDovidEngine::AddLayerFolder(bool placeInTree, bool below, int* outIndex)
{
    const CDovidLayer* a = layers.ActiveLayer();
    // With animation on and a top-level folder active, the new folder is a frame: it goes directly
    // above that folder as a sibling, even if the folder is open and would otherwise take it in.
    const bool frame = animation->Enabled() && a && a->IsFolder() && a->NoParent();
    if (frame) placeInTree = false;
    int parentID = -1;
    CDovidLayer* layer = InsertNewLayer(kLayerFolder, placeInTree, below, parentID);
    if (!layer) return nullptr;
    layer->SetMode(kBlendThrough);
    if (frame)
        layer->SetName(S(kStrFrame) + L" " + std::to_wstring(FrameNum()));
    else
        layer->SetName(NextLayerName(S(kStrFolder)));
    layer->UpdateHistogram();
    if (parentID != -1) layer->SetParentID(parentID);
    if (outIndex) *outIndex = layers.ActiveIndex();
    return layer;
}

// Makes a solid background at the bottom of the table: a one-bit layer with every pixel set, so
// that its colour alone decides what it shows.
CDovidLayer* CDovidEngine::AddLayerForPSD(TBpp32 colour)
{
    const int id = NextLayerID();
    CDovidLayer* layer = layers.Insert(0);
    if (!layer) return nullptr;
    layer->Initialize(kLayer1Bpp, width, height, this);
    layer->Img1().Fill(1);
    layer->SetColor(colour);
    layer->SetID(id);
    layer->SetName(L"BG");
    layer->OnUpdate();
    return layer;
}

// The layer takes the size of the image, not of the document. The images are applied in turn, so
// if several are given the last one sets the type: 8-bit over 32-bit, and one-bit over both. With
// none, just the default properties remain.
CDovidLayer* CDovidEngine::AddLayerImage(int index, const CImageTile32* t32, const CImageTile8* t8,
                                         const CImageTile1* t1)
{
    const int id = NextLayerID();
    CDovidLayer* layer = layers.Insert(index);
    if (!layer) return nullptr;
    const CDovidLayer blank;
    layer->CopyProp(blank, this, false);
    layer->SetID(id);
    layer->SetName(NextLayerName(S(kStrLayer)));
    if (t32) {
        layer->SetType(kLayer32Bpp);
        layer->Resize(t32->width, t32->height);
        layer->Img32().Copy(*t32);
    }
    if (t8) {
        layer->SetType(kLayer8Bpp);
        layer->Resize(t8->width, t8->height);
        layer->Img8().Copy(*t8);
    }
    if (t1) {
        layer->SetType(kLayer1Bpp);
        layer->Resize(t1->width, t1->height);
        layer->Img1().Copy(*t1);
    }
    layer->UpdateHistogram();
    layer->ClearThumb();
    layer->OnUpdate();
    return layer;
}

namespace {
// Copies a flat image into a new tiled one of the same size that the caller owns; null stays null,
// so an absent format remains absent.
template <class TTile, class TImage> std::unique_ptr<TTile> TileOf(const TImage* src)
{
    if (!src) return nullptr;
    auto tile = std::make_unique<TTile>(src->Width(), src->Height());
    CBltInfo<typename TTile::P> info(kBltCopy);
    TTile::Blt(&info, tile.get(), 0, 0, src, 0, 0, src->Width(), src->Height());
    return tile;
}
} // namespace

// The temporary tiles live until this call returns, so the overload it calls must copy from them
// and keep no pointer.
CDovidLayer* CDovidEngine::AddLayerImage(int index, const CImage32* i32, const CImage8* i8, const CImage1* i1)
{
    const auto t32 = TileOf<CImageTile32>(i32);
    const auto t8 = TileOf<CImageTile8>(i8);
    const auto t1 = TileOf<CImageTile1>(i1);
    return AddLayerImage(index, t32.get(), t8.get(), t1.get());
}

// The copy goes above index, so 0 places it at 1. Unlike DuplicateLayer, this calls neither SetID
// nor SetActive and leaves both to the caller.
CDovidLayer* CDovidEngine::AddLayer(int index, const CDovidLayer& source)
{
    CDovidLayer* layer = layers.Insert(index + 1);
    if (layer) layer->Copy(source, this);
    return layer;
}

CDovidVector* CDovidEngine::AddVector(CDovidLayer* layer, int index)
{
    if (!layer || !layer->IsVector()) return nullptr;
    CDovidVector* v = layer->Vector().List().Insert(index);
    if (v) v->core = this;
    return v;
}

// Can be repeated: a layer that already has a mask gets the same one back instead of a new one.
CDovidLayerMask* CDovidEngine::AddLayerLM()
{
    CDovidLayer* a = layers.ActiveLayer();
    if (!a) return nullptr;
    return a->HasMask() ? a->Mask() : a->CreateMask();
}

void CDovidEngine::RemoveLayerLM()
{
    CDovidLayer* a = layers.ActiveLayer();
    if (!a || !a->HasMask()) return;
    a->RemoveMask();
    a->OnUpdate();
    // Runs once the mask is gone, so that the refresh of the active layer sees it without one.
    AfterSetActive(layers.ActiveIndex());
    SaveLastSelectedLayerID();
}

// Does not look at whether the mask is enabled; that condition is in CanApplyLayerMask, which
// callers should ask first.
void CDovidEngine::ApplyLayerLM()
{
    CDovidLayer* a = layers.ActiveLayer();
    if (!a || !a->HasMask()) return;
    a->ApplyMask();
    a->OnUpdate();
    AfterSetActive(layers.ActiveIndex());
    SaveLastSelectedLayerID();
}

// True when DuplicateLayer would make one copy: for a plain layer, an empty folder, or no active
// layer.
bool CDovidEngine::CanSimpleDuplicate() const
{
    const CDovidLayer* a = layers.ActiveLayer();
    if (!a || !a->IsFolder()) return true;
    // A folder has contents exactly when some layer names it as its parent.
    for (int i = 0; i < layers.Count(); ++i)
        if (layers.LayerAt(i)->ParentID() == a->ID() && layers.LayerAt(i) != a) return false;
    return true;
}

// Null does not always mean failure. A folder with contents is copied whole by the list overload,
// and then null is returned, outIndex is not written and the active layer is not set here.
CDovidLayer* CDovidEngine::DuplicateLayer(int* outIndex)
{
    CDovidLayer* a = layers.ActiveLayer();
    if (!a) return nullptr;
    const int active = layers.ActiveIndex();
    if (a->IsFolder()) {
        // Brings the stored parent indexes up to date before the range is read from them.
        layers.UpdateLayerParentIndex();
        int first = 0, last = 0;
        if (layers.FolderRange(active, first, last)) {
            std::vector<CDovidLayer*> list;
            for (int i = first; i <= last; ++i)
                list.push_back(layers.LayerAt(i));
            DuplicateLayer(list, last);
            return nullptr;
        }
    }
    const int id = NextLayerID();
    CDovidLayer* copy = layers.Insert(active + 1);
    if (!copy) return nullptr;
    copy->Copy(*a, this);
    // Must follow Copy, which would otherwise be free to overwrite the new ID with that of the
    // source.
    copy->SetID(id);
    copy->SetName(a->Name());
    copy->UpdateHistogram();
    copy->SetEdited(true);
    const int index = layers.ActiveIndex();
    if (outIndex) *outIndex = index;
    SetActive(index);
    return copy;
}

// Expects a folder's contents from the bottom up with the folder itself last, and inserts the
// copies in that order directly above index at.
void CDovidEngine::DuplicateLayer(const std::vector<CDovidLayer*>& list, int at)
{
    if (list.empty()) return;
    int low = list[0]->ID();
    for (const CDovidLayer* l : list)
        low = std::min(low, l->ID());
    // One offset for the whole group keeps the IDs distinct and above those in use: for IDs 4, 7
    // and 5 with 9 the highest in the table, the shift is 10 - 4 = 6 and the copies get 10, 13 and
    // 11.
    const int shift = NextLayerID() - low;
    for (size_t i = 0; i < list.size(); ++i) {
        const CDovidLayer* src = list[i];
        CDovidLayer* copy = layers.Insert(at + int(i) + 1);
        if (!copy) break;
        copy->Copy(*src, this);
        copy->SetID(src->ID() + shift);
        copy->SetEdited(true);
        // Members point to the copied folder through the same offset. The last entry, the folder
        // itself, is left out because its parent lies outside the group and was not copied.
        if (src->ParentID() != -1 && i + 1 < list.size()) copy->SetParentID(src->ParentID() + shift);
    }
}

void CDovidEngine::DuplicateLayerSelected()
{
    const std::vector<int> list = AffectedLayerIndex();
    if (list.empty()) {
        SetActive();
        return;
    }
    std::vector<int> ids;
    for (const int i : list)
        ids.push_back(layers.LayerAt(i)->ID());
    const int top = list.back();
    // Copies land above the highest affected layer, so those whose parent is not copied join that
    // layer's folder.
    const int topParent = layers.LayerAt(top)->ParentID();
    const int base = NextLayerID();
    for (size_t i = 0; i < ids.size(); ++i) {
        // Found again by ID on each pass, so no pointer has to survive the inserts.
        const CDovidLayer* src = layers.FindLayerByID(ids[i]);
        CDovidLayer* copy = layers.Insert(top + 1 + int(i));
        if (!src || !copy) break;
        copy->Copy(*src, this);
        copy->SetID(base + int(i));
        copy->SetEdited(true);
        const auto k = std::find(ids.begin(), ids.end(), src->ParentID());
        // With IDs 4 and 6, where 4 belongs to 6, and base 10, the copies are 10 and 11, and 10
        // gets 10 + 1 = 11 as its parent.
        copy->SetParentID(k != ids.end() ? base + int(k - ids.begin()) : topParent);
    }
    SetActive(layers.ActiveIndex());
}

void CDovidEngine::RemoveLayer(int index)
{
    const CDovidLayer* l = layers.LayerAt(index);
    if (!l) return;
    if (l->IsFolder()) {
        // The members are found by ID rather than assumed to be the block below, so that a document whose
        // relations were never repaired loses nothing else.
        layers.UpdateLayerParentIndex();
        std::vector<int> doomed = layers.BelongLayerIndex(index);
        doomed.push_back(index);
        std::sort(doomed.begin(), doomed.end());
        // Deleting from the highest index down keeps the remaining indexes valid: for 2, 3 and 5,
        // removing 5 first does not shift the other two.
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it)
            layers.DeleteLayerAt(*it);
    } else {
        layers.DeleteLayerAt(index);
    }
    SetActive(layers.ActiveIndex());
}

void CDovidEngine::RemoveLayerSelected(bool all)
{
    const std::vector<int> list = AffectedLayerIndex();
    // Unless all is set, a selection covering the whole table is left alone. MergeSelected passes
    // true because it adds its result afterwards.
    if (!all && int(list.size()) >= layers.Count()) return;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        layers.DeleteLayerAt(*it);
    if (layers.Empty()) return;
    for (int i = 0; i < layers.Count(); ++i) {
        CDovidLayer* l = layers.LayerAt(i);
        // A layer whose folder was deleted without it moves to the top level, so no parent ID is
        // left pointing at nothing.
        if (!l->NoParent() && !layers.FindLayerByID(l->ParentID())) l->SetParentID(-1);
    }
    SetActive(layers.ActiveIndex());
}

// Takes groups of three numbers: index, x offset, y offset. With negate, 2, 5, -3 moves layer 2 by
// -5 and 3, which undoes the plain call. Incomplete groups at the end and invalid indexes are
// skipped.
void CDovidEngine::MoveEach(const std::vector<int>& triples, bool negate)
{
    const int sign = negate ? -1 : 1;
    for (size_t i = 0; i + 2 < triples.size(); i += 3) {
        const int index = triples[i];
        if (!layers.Valid(index)) continue;
        CDovidLayer* layer = layers.LayerAt(index);
        if (!layer->TypeBitmap() && !layer->IsText() && !layer->IsVector()) continue;
        layer->Move(sign * triples[i + 1], sign * triples[i + 2]);
    }
    UpdateCopy();
}

bool CDovidEngine::IsFrame(int index) const
{
    const CDovidLayer* l = layers.LayerAt(index);
    return animation->Enabled() && l && l->IsFolder() && l->NoParent();
}

// Counts every top-level layer, folder or not, and does not ask whether animation is on, so it can
// exceed the number of layers IsFrame accepts.
int CDovidEngine::FrameNum() const
{
    int n = 0;
    for (int i = 0; i < layers.Count(); ++i)
        if (layers.LayerAt(i)->NoParent()) ++n;
    return n;
}

} // namespace vesk
