// Combining layers into one: merge down blends the upper layer's pixels into the layer below, which keeps
// its own properties; flattening a folder or the selection composites them through the compositor and
// replaces them by a new layer.
#include <algorithm>
#include <vector>

#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "vesk/blend/blt_info.h"

namespace vesk {

namespace {

constexpr int kMaxLayers = CDovidLayerTable::kMaxLayers;

template <class TImage> bool Holds(const TImage& image)
{
    return image.width > 0 && image.height > 0;
}

// The whole of src at (dx, dy) of dst.
template <class TDst, class TSrc, class P>
void BltWhole(CBltInfo<P>& info, TDst& dst, int dx, int dy, const TSrc& src)
{
    if (Holds(src) && Holds(dst)) TDst::Blt(&info, &dst, dx, dy, &src, 0, 0, src.width, src.height);
}

// The kernel of a colour merge: the masking kernels erase (mask) or keep (stencil) the lower layer's
// alpha under the upper layer, whatever its clipping; otherwise the blend mode, keeping the lower
// layer's alpha when the upper layer clips onto it.
TBltType MergeKernel(const CDovidLayer& upper, bool clipRole)
{
    if (upper.Masking()) return upper.MaskingTypeStencil() ? kBltSubAlpha_I : kBltSubAlpha;
    return clipRole ? upper.ClipOp() : upper.MergeOp();
}

// Every folder above the layer, found by ID, is marked edited with it; a broken climb ends the walk.
void EditWithFolders(const CDovidLayerTable& table, CDovidLayer* layer)
{
    for (int steps = 0; layer && steps <= table.Count(); ++steps) {
        layer->Edit();
        if (layer->NoParent()) break;
        layer = table.FindLayerByID(layer->ParentID());
    }
}

// The folders the layer at index can belong to without cutting a folder off from its contents, innermost
// first: the layer above when it is a folder, then the folders around that layer outwards, down to the
// folder of the layer below (-1, the top level, when there is none). A layer between two others must share
// every folder of the one below, and can only be inside folders that the one above is in or is. Empty when
// the climb never reaches the lower layer's folder: the table was broken before.
std::vector<int> ParentsThatFit(const CDovidLayerTable& table, int index)
{
    const CDovidLayer* below = table.LayerAt(index - 1);
    const CDovidLayer* above = table.LayerAt(index + 1);
    const int outermost = below ? below->ParentID() : -1;
    std::vector<int> out;
    int cur = !above ? -1 : above->IsFolder() ? above->ID() : above->ParentID();
    for (int steps = 0; steps <= table.Count(); ++steps) {
        out.push_back(cur);
        if (cur == outermost) return out;
        if (cur == -1) break;
        const CDovidLayer* folder = table.FindLayerByID(cur);
        if (!folder) break;
        cur = folder->ParentID();
    }
    return {};
}

} // namespace

bool CDovidEngine::ConvertForMerge(CDovidLayer* u, TLayerType kind)
{
    if (u->Type() == kind) return true;
    const auto direct = [&] {
        switch (kind) {
        case kLayer64Bpp:
            return ConvertLayerTo64bpp(u);
        case kLayer32Bpp:
            return ConvertLayerTo32bpp(u);
        case kLayer8Bpp:
            return ConvertLayerTo8bpp(u, true);
        case kLayer1Bpp:
            return ConvertLayerTo1bpp(u);
        default:
            return false;
        }
    };
    if (direct()) return true;
    // Kinds without a direct rule for the target (pen layers onto 64 bits, text and vector layers onto grey
    // or one bit) go through their 32-bit form.
    return kind != kLayer32Bpp && !u->Is32Bpp() && ConvertLayerTo32bpp(u) && direct();
}

const CImageTile32* CDovidEngine::MergeSource32(CDovidLayer* u, const CDovidLayer* l, CImageTile32& scratch)
{
    const CImageTile32* source = u->UseEffect() && !l->UseEffect() ? &u->Effect().img32 : &u->Img32();
    if (!u->Overlay().Exists()) return source;
    if (!scratch.Copy(*source)) return source;
    // The overlay is in canvas coordinates.
    CBltInfo<TBpp32> info(kBltNormalDA);
    BltWhole(info, scratch, -u->OfsX(), -u->OfsY(), u->Overlay().img);
    return &scratch;
}

const CImageTile64* CDovidEngine::MergeSource64(CDovidLayer* u, const CDovidLayer* l, CImageTile64& scratch)
{
    const CImageTile64* source = u->UseEffect() && !l->UseEffect() ? &u->Effect().img64 : &u->Img64();
    if (!u->Overlay().Exists()) return source;
    if (!scratch.Copy(*source)) return source;
    CBltInfo<TBpp64> info(kBltNormalDA);
    BltWhole(info, scratch, -u->OfsX(), -u->OfsY(), u->Overlay().img);
    return &scratch;
}

bool CDovidEngine::CanMergeDownLayer() const
{
    const int a = layers.ActiveIndex();
    if (layers.Count() == 0 || a < 1) return false;
    const CDovidLayer* u = layers.LayerAt(a);
    const CDovidLayer* l = layers.LayerAt(a - 1);
    if (!u || !l) return false;
    if (u->ParentID() != l->ParentID() || u->Locked() || l->Locked()) return false;
    if (u->IsFolder() || l->IsFolder() || l->IsText() || l->IsVector()) return false;
    // A pen or adjustment layer has no pixels a merge could blend into.
    if (l->IsPen() || l->IsAdjust()) return false;
    const bool bitmapPair = u->TypeBitmap() && l->TypeBitmap();
    const bool objectsOntoBitmap = (u->IsText() || u->IsVector()) && l->TypeBitmap();
    if (!bitmapPair && !objectsOntoBitmap && u->Type() != l->Type()) return false;
    if (!l->TypeARGB() && u->Mode() != l->Mode()) return false;
    if (u->TypeARGB()) return true;
    return !u->ClippingOrMasking() || l->Is32Bpp();
}

void CDovidEngine::MergeDownLayer()
{
    MergeDownLayer(layers.Count() == 0 ? -1 : layers.ActiveIndex());
}

void CDovidEngine::MergeDownLayer(int index)
{
    if (index <= 0 || index >= layers.Count()) return;
    CDovidLayer* u = layers.LayerAt(index);
    CDovidLayer* l = layers.LayerAt(index - 1);
    if (!u || !l) return;
    const int dx = u->OfsX() - l->OfsX();
    const int dy = u->OfsY() - l->OfsY();
    const bool clipRole = u->Clipping() && !l->Clipping();
    const bool gamma = CDovid::LayerGamma();

    switch (l->Type()) {
    case kLayer64Bpp:
        if (ConvertForMerge(u, kLayer64Bpp)) {
            CBltInfo<TBpp64> info(MergeKernel(*u, clipRole));
            info.opacity = u->Alpha16();
            info.gamma = gamma;
            CImageTile64 scratch;
            BltWhole(info, l->Img64(), dx, dy, *MergeSource64(u, l, scratch));
        }
        break;
    case kLayer32Bpp:
        if (ConvertForMerge(u, kLayer32Bpp)) {
            CBltInfo<TBpp32> info(MergeKernel(*u, clipRole));
            info.opacity = u->Alpha();
            info.gamma = gamma;
            CImageTile32 scratch;
            BltWhole(info, l->Img32(), dx, dy, *MergeSource32(u, l, scratch));
        }
        break;
    case kLayer16Bpp: {
        // A 16-bit upper layer blends directly, any other through its density.
        CBltInfo<TBpp16> info(kBltNormal);
        info.color = 65535;
        info.opacity = u->Alpha16();
        if (u->Is16Bpp())
            BltWhole(info, l->Img16(), dx, dy, u->Img16());
        else if (ConvertForMerge(u, kLayer8Bpp))
            BltWhole(info, l->Img16(), dx, dy, u->Img8());
        break;
    }
    case kLayer8Bpp:
        if (ConvertForMerge(u, kLayer8Bpp)) {
            CBltInfo<TBpp8> info(kBltNormal);
            info.color = 255;
            info.opacity = u->Alpha();
            BltWhole(info, l->Img8(), dx, dy, u->Img8());
        }
        break;
    case kLayer1Bpp:
        if (ConvertForMerge(u, kLayer1Bpp)) {
            CBltInfo<TBpp1> info(kBltOr);
            BltWhole(info, l->Img1(), dx, dy, u->Img1());
        }
        break;
    default:
        break; // the guard keeps pen and adjustment layers out: they take no pixels
    }

    if (u->HasMask()) {
        CDovidLayerMask* lowerMask = l->HasMask() ? l->Mask() : l->CreateMask(CDovidLayerProp::kOpLayer);
        const CDovidLayerMask* upperMask = u->Mask();
        if (lowerMask && upperMask) {
            CBltInfo<TBpp16> info(kBltNormal);
            info.color = 65535;
            BltWhole(info, lowerMask->img, upperMask->OfsX() - lowerMask->OfsX(),
                     upperMask->OfsY() - lowerMask->OfsY(), upperMask->img);
            lowerMask->OnUpdate();
        }
    }

    l->OnUpdate();
    EditWithFolders(layers, l);
    DeleteLayerAt(index);
    if (layers.Count() > 0) SetActive(index - 1);
    Edit();
}

bool CDovidEngine::CanMergeFolder() const
{
    if (layers.Count() >= kMaxLayers) return false;
    const CDovidLayer* f = layers.ActiveLayer();
    if (!f || !f->IsFolder()) return false;
    for (int i = 0; i < layers.Count(); ++i) {
        const CDovidLayer* l = layers.LayerAt(i);
        if (l && l != f && l->ParentID() == f->ID()) return true;
    }
    return false;
}

void CDovidEngine::MergeFolder()
{
    CDovidLayer* f = layers.ActiveLayer();
    if (!f || !f->IsFolder()) return;
    const std::wstring name = f->Name();
    const bool clipping = f->Clipping();
    const bool masking = f->Masking();
    const int maskingType = f->MaskingType();
    const bool visible = f->Visible();
    const int parentID = f->ParentID();
    TBlendMode mode = f->Mode();

    // The folder is composited as if visible, whatever its own flag says.
    f->SetVisible(true);
    CImageTile32 composite;
    raster->RasterizeLayer(&composite, f);
    f->SetVisible(visible);

    // Directly above the folder, outside it, always 32-bit colour.
    CDovidLayer* merged = AddLayerInit(kLayer32Bpp, 0, false, false, nullptr);
    if (!merged) return;
    const int mergedID = merged->ID();
    merged->Img32().Copy(composite);
    merged->OnUpdate();
    merged->SetParentID(parentID);

    SetActive(FindLayerIndexByID(f->ID()));
    RemoveLayer(layers.ActiveIndex());
    SetActiveByID(mergedID);
    merged = FindLayerByID(mergedID);
    if (!merged) return;
    merged->SetName(name);
    if (mode == kBlendThrough) mode = kBlendNormal;
    merged->SetMode(mode);
    merged->SetClipping(clipping);
    if (masking) {
        merged->SetMasking(true);
        merged->SetMaskingType(maskingType);
    }
    merged->SetVisible(visible);
}

bool CDovidEngine::CanMergeSelected() const
{
    return AffectedLayerIndex().size() >= 2;
}

void CDovidEngine::MergeSelected()
{
    const std::vector<int> list = AffectedLayerIndex();
    if (list.size() < 2) return;

    // A single selected folder keeps its own clipping and visibility on the result.
    CDovidLayer* active = layers.ActiveLayer();
    const bool singleFolder = SelectedIndexSimple().size() == 1 && active && active->IsFolder();
    bool folderClipping = false;
    bool folderVisible = true;
    if (singleFolder) {
        folderClipping = active->Clipping();
        folderVisible = active->Visible();
        active->SetClipping(false);
        active->SetMasking(false);
        active->SetVisible(true);
    }

    const int first = list.front();
    const CDovidLayer* firstLayer = layers.LayerAt(first);
    const CDovidLayer* below = first > 0 ? layers.LayerAt(first - 1) : nullptr;
    const int belowID = below ? below->ID() : -1;
    const bool belowIsFolder = below && below->IsFolder();
    int parentID = layers.LayerAt(list.back())->ParentID();
    if (below && !below->NoParent() && GetLevel(first - 1) == GetLevel(first)) parentID = below->ParentID();

    // The folders the selected layers are in, at every depth: besides the top level, the only ones the
    // result may take. A folder the selection never reached (an empty one beside it, open to take a new
    // layer beneath it) holds none of what was merged.
    std::vector<int> around;
    for (int i : list)
        for (const CDovidLayer* l = layers.LayerAt(i); l && !l->NoParent();) {
            const int id = l->ParentID();
            if (std::find(around.begin(), around.end(), id) != around.end()) break;
            around.push_back(id);
            l = layers.FindLayerByID(id);
        }

    const bool clipResult = firstLayer->Clipping();
    if (clipResult)
        for (int i : list)
            layers.LayerAt(i)->SetClipping(false);

    CRasterizeOption opt;
    opt.BGColor = TBpp32::FromWord(0);
    opt.SelectedOnly = 1;
    const bool deep = LC16();
    CImageTile32 composite32;
    CImageTile64 composite64;
    if (deep) {
        composite64.Resize(width, height);
        raster->Rasterize(&composite64, opt);
    } else {
        composite32.Resize(width, height);
        raster->Rasterize(&composite32, opt);
    }

    const int newID = NextLayerID();
    RemoveLayerSelected(true);

    const TLayerType kind = deep ? kLayer64Bpp : kLayer32Bpp;
    CDovidLayer* merged = nullptr;
    if (layers.Count() == 0) {
        merged = AddLayerInit(kind, 0, true, false, nullptr);
    } else if (belowID == -1) {
        SetActive(0);
        merged = AddLayerInit(kind, 0, true, true, nullptr);
    } else {
        SetActive(FindLayerIndexByID(belowID));
        merged = AddLayerInit(kind, 0, !belowIsFolder, false, nullptr);
    }
    if (!merged) {
        SetActive();
        return;
    }
    if (deep)
        merged->Img64().Copy(composite64);
    else
        merged->Img32().Copy(composite32);
    merged->OnUpdate();
    merged->SetID(newID);
    // The parent chosen above (that of the layer beneath, or of the highest listed layer) holds only where
    // the result lands inside that folder; elsewhere (a selection mixing a folder's children with layers
    // outside it, or reaching into a nested folder) the result takes a folder of the place where it landed,
    // read from its neighbours by ID, so that every folder still stands directly above all it holds: the
    // one the insert gave it, or else the innermost, that a selected layer was in, or the top level. Only
    // where the place allows neither does it take the folder its neighbours force. The table's own
    // relation check would not do: it reads parent indexes cached before the insert moved them.
    int insertedParentID = merged->ParentID();
    // Beneath the bottom layer the insert takes the result into that layer when it is an open folder and
    // leaves it beside a closed one, at the same place; the open folder's answer counts either way, so that
    // whether a folder is open never decides where a merge lands.
    if (belowID == -1)
        if (const CDovidLayer* above = layers.LayerAt(FindLayerIndexByID(newID) + 1);
            above && above->IsFolder())
            insertedParentID = above->ID();
    const std::vector<int> fits = ParentsThatFit(layers, FindLayerIndexByID(newID));
    const auto fit = [&](int id) { return std::find(fits.begin(), fits.end(), id) != fits.end(); };
    const auto held = [&](int id) {
        return id == -1 || std::find(around.begin(), around.end(), id) != around.end();
    };
    if (!fits.empty() && !fit(parentID)) {
        parentID = fits.back();
        if (fit(insertedParentID) && held(insertedParentID))
            parentID = insertedParentID;
        else
            for (int id : fits)
                if (held(id)) {
                    parentID = id;
                    break;
                }
    }
    merged->SetParentID(parentID);
    if (clipResult) merged->SetClipping(true);
    if (singleFolder) {
        merged->SetClipping(folderClipping);
        merged->SetVisible(folderVisible);
    }
    SetActiveByID(newID);
}

} // namespace vesk
