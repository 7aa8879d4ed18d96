// Lifting the selected layers into floating images, putting them back, and the operation's lifecycle and
// private undo stack of parameter snapshots.
#include "engine/view/view_floating.h"

#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_visit.h"
#include "engine/view/view.h"
#include "vesk/image/tile_blit_mt.h"
#include "vesk/mipmap/mipmap_reduce.h"

#include <mutex>
#include <new>

namespace vesk {

CDovidViewFloating::LayerData::LayerData() = default;
CDovidViewFloating::LayerData::~LayerData() = default;
CDovidViewFloating::LayerData::LayerData(LayerData&&) noexcept = default;
CDovidViewFloating::LayerData& CDovidViewFloating::LayerData::operator=(LayerData&&) noexcept = default;

namespace {

template <class TImage, class TMipmap>
const TImage* LevelOf(const TImage* image, const TMipmap* mipmap, int level)
{
    if (level == 0) return image;
    if (!mipmap || level < 1 || level > 10) return nullptr;
    return mipmap->levels[level - 1];
}

} // namespace

const CImageTile64* CDovidViewFloating::LayerData::Level64(int level) const
{
    return LevelOf(float64.get(), mipmap64.get(), level);
}
const CImageTile32* CDovidViewFloating::LayerData::Level32(int level) const
{
    return LevelOf(float32.get(), mipmap32.get(), level);
}
const CImageTile16* CDovidViewFloating::LayerData::Level16(int level) const
{
    return LevelOf(float16.get(), mipmap16.get(), level);
}
const CImageTile8* CDovidViewFloating::LayerData::Level8(int level) const
{
    return LevelOf(float8.get(), mipmap8.get(), level);
}
const CImageTile1* CDovidViewFloating::LayerData::Level1(int level) const
{
    return level == 0 ? float1.get() : nullptr;
}
const CImageTile8* CDovidViewFloating::LayerData::Level1Reduced(int level) const
{
    if (!mipmap1 || level < 1 || level > 10) return nullptr;
    return mipmap1->levels[level - 1];
}
const CImageTile16* CDovidViewFloating::LayerData::LevelMask(int level) const
{
    return LevelOf(floatMask.get(), mipmapMask.get(), level);
}

CDovidViewFloating::CDovidViewFloating(CDovidView* v) : view(v) {}

CDovidViewFloating::~CDovidViewFloating() = default;

namespace {

// The document's drawing lock, when the floating state belongs to a view of a document: tile workers read
// the records and parameters while a redraw holds it.
std::unique_lock<CDrawMutex> DrawLockOf(CDovidView* view)
{
    return LockDrawing(view ? view->Core() : nullptr);
}

} // namespace

void CDovidViewFloating::BeginTransform()
{
    auto guard = DrawLockOf(view);
    transformMode = 1;
    CreateFloating(true);
    undoStack.clear();
    PushUndo();
}

void CDovidViewFloating::BeginTransformFree()
{
    auto guard = DrawLockOf(view);
    BeginTransform();
    state.type = 1;
    StoreVertexFree();
}

void CDovidViewFloating::BeginTransformMesh()
{
    auto guard = DrawLockOf(view);
    BeginTransform();
    state.type = 2;
    StoreVertexMesh();
}

void CDovidViewFloating::BeginMovePart(bool cutPart)
{
    auto guard = DrawLockOf(view);
    transformMode = 1;
    CreateFloating(cutPart);
    movePart = true;
    undoStack.clear();
    PushUndo();
}

void CDovidViewFloating::CancelMovePart()
{
    auto guard = DrawLockOf(view);
    RestoreFloating();
    ClearFloatingData();
}

void CDovidViewFloating::EndTransform()
{
    ClearFloatingData();
}

namespace {

// Timing counters of the lift's phases.
constexpr int kBenchRect = 53;
constexpr int kBenchCopy = 54;
constexpr int kBenchMask = 55;
constexpr int kBenchMipmap = 56;
constexpr int kBenchCut = 57;
constexpr int kBenchUpdate = 58;
constexpr int kBenchFolder = 59;

// A cleared image of the size; refused memory propagates as the memory manager's exception does.
template <class TImage> std::unique_ptr<TImage> NewImage(int width, int height)
{
    auto image = std::make_unique<TImage>();
    if (!image->Resize(width, height)) throw std::bad_alloc();
    return image;
}

template <class TImage> std::unique_ptr<TImage> CopyOf(const TImage& source)
{
    auto image = std::make_unique<TImage>();
    if (!image->Copy(source)) throw std::bad_alloc();
    return image;
}

// Any allocated tile or any non-zero uniform value.
template <class TImage> bool HoldsAnything(const TImage* image)
{
    return image && image->SomeTileColored();
}

template <class TMipmap, class TImage> std::unique_ptr<TMipmap> MipmapOf(const TImage& image)
{
    CDovidBenchBlock timing(kBenchMipmap);
    auto mipmap = std::make_unique<TMipmap>();
    mipmap->source = &image;
    if constexpr (std::is_same_v<TMipmap, CMipmapTile1>) {
        CMipmapBoost::Update(*mipmap);
    } else {
        mipmap->Resize();
        CMipmapBoost::UpdateParallelCommon(*mipmap, 0, 0, image.width, image.height, false);
        mipmap->Optimize(0, 0, image.width, image.height);
    }
    return mipmap;
}

// Kernels of the selection mask per depth: keep the selected part, erase it.
template <class TImage> constexpr TBltType kKeepKernel = TImage::kDepth >= 32 ? kBltSubAlpha_I : kBltSub_I;
template <class TImage> constexpr TBltType kEraseKernel = TImage::kDepth >= 32 ? kBltSubAlpha : kBltSub;

// Erases an unmasked cut: the whole image when all its content lies in r (layer coordinates), else only r,
// so that pixels the saved copy does not hold are never lost. An image emptied whole gives its tiles to
// kept (when given) rather than freeing them; kept stays null when there was nothing to give or the tiles
// could not be taken.
template <class TImage>
void EraseUnmasked(TImage& image, const NRECT& r, std::unique_ptr<TImage>* kept = nullptr)
{
    const NRECT tiles = image.ColoredRect();
    const NRECT content = tiles.IsNull() || r.Inside(&tiles) ? tiles : image.ColoredRectDetail();
    if (content.IsNull() || r.Inside(&content)) {
        if (kept && !content.IsNull()) {
            auto taken = std::make_unique<TImage>();
            // The hand-over leaves every slot absent with the zero pixel, as the clear does.
            if (taken->Resize(image.width, image.height) && taken->MoveTilesFrom(image, 0, 0)) {
                *kept = std::move(taken);
                return;
            }
        }
        image.Clear();
        return;
    }
    if (r.width <= 0 || r.height <= 0) return;
    CBltInfo<typename TImage::P> info(kBltCopy);
    info.color = typename TImage::P{};
    image.Fill(&info, r.x, r.y, r.width, r.height);
}

// One pixel plane of a layer: the saved copy of the rectangle (r in layer coordinates), the floating copy
// cut down to the mask (canvas coordinates, rect's origin at rect.x, rect.y), its mipmap, and the cut.
template <class TImage, class TMipmap>
void LiftPlane(TImage& layerImage, const NRECT& rect, const NRECT& r, const CImageTile8* mask, bool cutting,
               int ox, int oy, std::unique_ptr<TImage>& saved, std::unique_ptr<TImage>& floating,
               std::unique_ptr<TMipmap>& mipmap, std::unique_ptr<TImage>& lifted)
{
    const bool masked = HoldsAnything(mask);
    {
        CDovidBenchBlock timing(kBenchCopy);
        saved = NewImage<TImage>(rect.width, rect.height);
        BltWhole(kBltOr, *saved, -r.x, -r.y, layerImage);
        floating = CopyOf(*saved);
    }
    if (masked) {
        CDovidBenchBlock timing(kBenchMask);
        BltWhole(kKeepKernel<TImage>, *floating, -rect.x, -rect.y, *mask);
    }
    mipmap = MipmapOf<TMipmap>(*floating);
    if (cutting) {
        CDovidBenchBlock timing(kBenchCut);
        if (masked)
            BltWhole(kEraseKernel<TImage>, layerImage, -ox, -oy, *mask);
        else
            EraseUnmasked(layerImage, r, &lifted);
    }
}

// Locks a layer's tile edit counting for a scope, also when the scope is left by an exception.
class CTileEditLock
{
public:
    explicit CTileEditLock(CDovidLayer* l) : layer(l) { layer->LockTileEditCount(); }
    ~CTileEditLock() { layer->UnlockTileEditCount(); }
    CTileEditLock(const CTileEditLock&) = delete;
    CTileEditLock& operator=(const CTileEditLock&) = delete;

private:
    CDovidLayer* layer;
};

// Erases the selection (canvas coordinates) from every raster image of a layer inside a folder, or clears
// them when nothing is selected.
void CutFolderChild(CDovidLayer* l, const CImageTile8* selection, const NRECT& rect)
{
    const bool masked = HoldsAnything(selection);
    const NRECT r(rect.x - l->OfsX(), rect.y - l->OfsY(), rect.width, rect.height);
    auto cut = [&](auto& image) {
        using TImage = std::remove_reference_t<decltype(image)>;
        if (masked)
            BltWhole(kEraseKernel<TImage>, image, -l->OfsX(), -l->OfsY(), *selection);
        else
            EraseUnmasked(image, r);
    };
    NVisitLayerImage(*l, cut);
}

// A copy of a folder member's raster images and mask, restored later by id.
std::unique_ptr<CDovidLayer> CopyFolderChild(const CDovidLayer* l)
{
    auto copy = std::make_unique<CDovidLayer>();
    auto take = [](auto& dst, const auto& src) {
        if (!dst.Copy(src)) throw std::bad_alloc();
    };
    NVisitLayerImage<kVisitPen>(*l,
                                [&](const auto& image) { take(NLayerImage<decltype(image)>(*copy), image); });
    if (const CDovidLayerMask* m = l->Mask()) {
        CDovidLayerMask* own = copy->CreateMask(m->Width(), m->Height(), CDovidLayerProp::kOpMask);
        if (!own) throw std::bad_alloc();
        take(own->img, m->img);
    }
    copy->SetType(l->Type());
    copy->SetID(l->ID());
    return copy;
}

// Puts a saved copy back over the whole image, tile by tile.
template <class TImage> void RestoreWhole(TImage& dst, const TImage& src)
{
    if (!dst.Copy(src)) throw std::bad_alloc();
}

// The layer's own tiles back into the image they were taken from, which nothing has drawn into since;
// false, with nothing changed, otherwise.
template <class TImage> bool GiveBack(TImage& image, std::unique_ptr<TImage>& lifted)
{
    if (!lifted || lifted->width != image.width || lifted->height != image.height) return false;
    if (!image.MoveTilesFrom(*lifted, 0, 0)) return false;
    lifted.reset();
    return true;
}

} // namespace

void CDovidViewFloating::CreateFloating(bool cutPart)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    cut = cutPart;
    state.Init();
    if (!e) return;
    std::lock_guard<CDrawMutex> guard(e->DrawLock());
    const CDovidSelect* select = e->CurrentSelect();
    const CImageTile8* selection = select ? &select->img : nullptr;
    const bool selected = HoldsAnything(selection);
    {
        CDovidBenchBlock timing(kBenchRect);
        rect = e->TransformRect(true);
    }
    CDovidLayerTable& table = e->LayerTable();
    for (int w = 0; w < table.Count(); ++w) {
        CDovidLayer* l = table.LayerAt(w);
        if (!l || !table.Selected(w) || e->ParentSelected(w) || !l->TypeTransform()) continue;
        bool pixels = false, maskToo = false;
        l->OpLinked(pixels, maskToo);
        // The record goes into the list before anything is cut, so that refused memory part-way leaves
        // every lifted pixel restorable.
        layers.emplace_back();
        const size_t k = layers.size() - 1;
        layers[k].layerIndex = w;
        const int ox = l->OfsX(), oy = l->OfsY();
        const NRECT r(rect.x - ox, rect.y - oy, rect.width, rect.height);

        if (pixels && l->Type() != kLayerFolder) {
            CTileEditLock lock(l);
            LayerData& d = layers[k];
            // A pen layer is lifted whole inside the rectangle, whatever the selection's shape.
            std::unique_ptr<CImageTile8> whole;
            const CImageTile8* mask = selection;
            if (l->Type() == kLayerPen) {
                whole = NewImage<CImageTile8>(selection ? selection->width : e->Width(),
                                              selection ? selection->height : e->Height());
                CBltInfo<TBpp8> fill(kBltCopy);
                fill.color = TBpp8(255);
                whole->Fill(&fill, rect.x, rect.y, rect.width, rect.height);
                mask = whole.get();
            }
            const bool lifted = NVisitLayerImage<kVisitPen>(*l, [&](auto& image) {
                using I = decltype(image);
                LiftPlane(image, rect, r, mask, cutPart, ox, oy,
                          NPickDepth<I>(d.save1, d.save8, d.save16, d.save32, d.save64),
                          NPickDepth<I>(d.float1, d.float8, d.float16, d.float32, d.float64),
                          NPickDepth<I>(d.mipmap1, d.mipmap8, d.mipmap16, d.mipmap32, d.mipmap64),
                          NPickDepth<I>(d.lifted1, d.lifted8, d.lifted16, d.lifted32, d.lifted64));
            });
            if (lifted && cutPart) {
                CDovidBenchBlock timing(kBenchUpdate);
                l->OnUpdate(&r);
            }
        }

        if (pixels && l->Type() == kLayerFolder) {
            LayerData& d = layers[k];
            {
                CDovidBenchBlock timing(kBenchFolder);
                CImageTile32 raster;
                RasterizeFolderForTransformFast(w, &raster, e, nullptr);
                CDovidBenchBlock copying(kBenchCopy);
                d.float32 = NewImage<CImageTile32>(rect.width, rect.height);
                BltWhole(kBltOr, *d.float32, -r.x, -r.y, raster);
            }
            if (selected) {
                CDovidBenchBlock timing(kBenchMask);
                BltWhole(kBltSubAlpha_I, *d.float32, -rect.x, -rect.y, *selection);
            }
            d.mipmap32 = MipmapOf<CMipmapTile32>(*d.float32);
            int first = 0, last = 0;
            if (!e->FolderRange(w, first, last)) first = last = w;
            for (int i = first; i <= last; ++i)
                if (const CDovidLayer* m = table.LayerAt(i)) d.folderLayers.push_back(CopyFolderChild(m));
            if (cutPart) {
                CDovidBenchBlock timing(kBenchCut);
                for (int i = first; i <= last; ++i) {
                    CDovidLayer* m = table.LayerAt(i);
                    if (!m) continue;
                    CTileEditLock lock(m);
                    CutFolderChild(m, selection, rect);
                }
            }
            CDovidBenchBlock timing(kBenchUpdate);
            for (int i = first; i <= last; ++i) {
                CDovidLayer* m = table.LayerAt(i);
                if (!m) continue;
                const NRECT mr(rect.x - m->OfsX(), rect.y - m->OfsY(), rect.width, rect.height);
                m->OnUpdate(&mr);
            }
        }

        if (CDovidLayerMask* m = l->Mask(); m && maskToo) {
            LayerData& d = layers[k];
            {
                CDovidBenchBlock timing(kBenchCopy);
                d.saveMask = NewImage<CImageTile16>(rect.width, rect.height);
                BltWhole(kBltOr, *d.saveMask, -(rect.x - m->OfsX()), -(rect.y - m->OfsY()), m->img);
                d.floatMask = CopyOf(*d.saveMask);
            }
            if (selected) {
                CDovidBenchBlock timing(kBenchMask);
                BltWhole(kBltSub_I, *d.floatMask, -rect.x, -rect.y, *selection);
            }
            d.mipmapMask = MipmapOf<CMipmapTile16>(*d.floatMask);
        }
    }
}

void CDovidViewFloating::RestoreFloating()
{
    PutBack(false);
}

void CDovidViewFloating::RestoreFloatingForCommit()
{
    PutBack(true);
}

void CDovidViewFloating::PutBack(bool spend)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e) return;
    std::lock_guard<CDrawMutex> guard(e->DrawLock());
    CDovidLayerTable& table = e->LayerTable();
    CBltInfo<TBpp64> copy64(kBltCopy);
    CBltInfo<TBpp32> copy32(kBltCopy);
    CBltInfo<TBpp16> copy16(kBltCopy);
    CBltInfo<TBpp8> copy8(kBltCopy);
    CBltInfo<TBpp1> copy1(kBltCopy);
    for (LayerData& d : layers) {
        CDovidLayer* l = table.LayerAt(d.layerIndex);
        if (!l) continue;
        bool pixels = false, maskToo = false;
        l->OpLinked(pixels, maskToo);
        const int ox = l->OfsX(), oy = l->OfsY();
        const int dx = rect.x - ox, dy = rect.y - oy;
        if (pixels && l->Type() != kLayerFolder) {
            CTileEditLock lock(l);
            bool put = true;
            // The saved part goes back tile by tile on the workers: a whole layer lifted is large.
            const NRECT saved(0, 0, rect.width, rect.height);
            const bool given =
                spend && NVisitLayerImage<kVisitPen>(
                             *l,
                             [&](auto& image) {
                                 using I = decltype(image);
                                 return GiveBack(image, NPickDepth<I>(d.lifted1, d.lifted8, d.lifted16,
                                                                      d.lifted32, d.lifted64));
                             },
                             [](TLayerType) { return false; });
            if (!given) {
                if (l->Type() == kLayer64Bpp && d.save64)
                    BltRectTiled(&copy64, &l->Img64(), dx, dy, d.save64.get(), saved);
                else if ((l->Type() == kLayer32Bpp || l->Type() == kLayerPen) && d.save32)
                    BltRectTiled(&copy32, &l->Img32(), dx, dy, d.save32.get(), saved);
                else if (l->Type() == kLayer16Bpp && d.save16)
                    BltRectTiled(&copy16, &l->Img16(), dx, dy, d.save16.get(), saved);
                else if (l->Type() == kLayer8Bpp && d.save8)
                    BltRectTiled(&copy8, &l->Img8(), dx, dy, d.save8.get(), saved);
                else if (l->Type() == kLayer1Bpp && d.save1)
                    CImageTile1::Blt(&copy1, &l->Img1(), dx, dy, d.save1.get(), 0, 0, rect.width,
                                     rect.height);
                else
                    put = false;
            }
            if (put) l->OnUpdate(dx, dy, rect.width, rect.height);
        }
        if (pixels && l->Type() == kLayerFolder) {
            for (const auto& saved : d.folderLayers) {
                CDovidLayer* m = table.FindLayerByID(saved->ID());
                if (!m) continue;
                CTileEditLock lock(m);
                NVisitLayerImage<kVisitPen>(
                    *m, [&](auto& image) { RestoreWhole(image, NLayerImage<decltype(image)>(*saved)); });
                m->OnUpdate();
            }
        }
        if (CDovidLayerMask* m = l->Mask(); m && maskToo && d.saveMask) {
            const int mx = rect.x - m->OfsX(), my = rect.y - m->OfsY();
            BltRectTiled(&copy16, &m->img, mx, my, d.saveMask.get(), NRECT(0, 0, rect.width, rect.height));
            m->OnUpdate(mx, my, rect.width, rect.height);
        }
    }
}

void CDovidViewFloating::ClearFloatingData()
{
    auto guard = DrawLockOf(view);
    layers.clear();
    transformMode = 0;
    movePart = false;
}

void CDovidViewFloating::PushUndo()
{
    undoStack.push_back(state);
}

void CDovidViewFloating::Undo(bool& exhausted)
{
    auto guard = DrawLockOf(view);
    exhausted = false;
    if (undoStack.size() <= 1) {
        exhausted = true;
        return;
    }
    state = std::move(undoStack.back());
    undoStack.pop_back();
}

int CDovidViewFloating::IndexByLayerIndex(int layer) const
{
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].layerIndex == layer) return int(i);
    return -1;
}

} // namespace vesk
