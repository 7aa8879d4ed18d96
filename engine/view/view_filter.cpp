/*
 * Builds reduced copies of layers for a preview and decides when a tile may be drawn from them.
 * ShownMipmapRect is the base: it maps the visible canvas to a plane's pixels at the current level
 * and leaves the selection image, scale and offsets behind as shared state. PreviewRect, MaskOfs,
 * SelectTileNum and the pattern preview read that state, and the last call wins. WorkUpdate also
 * goes through it while rebuilding the records, then stores the scale they were made at.
 * Substitute compares a tile's level with that scale, and WorkClear drops everything.
 */
#include "engine/view/view_filter.h"

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/filter/texture_fill.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vesk {

namespace {

// The level's image of a pyramid: the source at 0, reduction level - 1 at 1 to 10.
template <class TImage, class TMipmap> TImage* AtLevel(TImage* full, TMipmap& mipmap, int level)
{
    // The result can be null, for a level outside 0 to 10 or a reduction that is not there, so
    // callers check it.
    if (level == 0) return full;
    if (level >= 1 && level <= 10) return mipmap.levels[level - 1];
    return nullptr;
}

// A work image of the source's size holding the part r of it.
template <class TImage> std::unique_ptr<TImage> CopyPart(const TImage* src, const NRECT& r)
{
    // The copy keeps the source's full size although just r is filled, so both share one
    // coordinate system. A null source or a refused allocation gives null, and the record simply
    // lacks that image.
    if (!src) return nullptr;
    auto work = std::make_unique<TImage>();
    if (!work->Resize(src->width, src->height)) return nullptr;
    work->CopyRect(*src, &r);
    return work;
}

int32_t Trunc(double v)
{
    // Rounds towards zero, and the clamp keeps the cast within the range of an int.
    return int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

// A canvas rectangle in the pixels of a plane at (ox, oy), at scale s; width and height grow by 128.
NRECT ToLevel(const NRECT& r, int ox, int oy, double s)
{
    // The 128 is added in canvas pixels before scaling and widens the right and bottom only. At
    // scale 0.25 a rectangle at x 100, 1000 wide, on a plane at x 20 becomes x = 80 * 0.25 = 20
    // and width = 1128 * 0.25 = 282.
    return NRECT(Trunc((r.x - ox) * s), Trunc((r.y - oy) * s), Trunc((r.width + 128.0) * s),
                 Trunc((r.height + 128.0) * s));
}

} // namespace

// Drops the images but keeps layerIndex, so the record still belongs to its layer.
void CDovidViewFilter::Data::Clear()
{
    work64.reset();
    work32.reset();
    work8.reset();
    work1.reset();
    work16.reset();
    workMask.reset();
}

CDovidViewFilter::CDovidViewFilter(CDovidView* v) : view(v) {}

CDovidViewFilter::~CDovidViewFilter() = default;

NRECT CDovidViewFilter::ShownMipmapRect(const CDovidLayer* layer, int kind)
{
    const TMipInfo mip = view->Info()->MipInfo();
    CDovidEngine* e = view->Core();
    // Cleared before the early return, so that no pointer from an earlier call or another
    // selection survives. The scale and offsets do keep their previous values when there is no
    // level.
    selectImage = nullptr;
    if (mip.level < 0 || !e) return NRECT();
    const double s = mip.scale;
    if (CDovidSelect* select = e->CurrentSelect())
        selectImage = AtLevel(&select->img, select->mipmap, mip.level);
    shownScale = s;
    int ox = 0, oy = 0;
    if (layer) {
        if (kind == 1) {
            ox = layer->OfsX();
            oy = layer->OfsY();
        } else if (kind == 2 && layer->Mask()) {
            // A mask asked for on a layer that has none falls through to the offset of what the
            // layer edits.
            ox = layer->Mask()->OfsX();
            oy = layer->Mask()->OfsY();
        } else {
            ox = layer->OpOfsX();
            oy = layer->OpOfsY();
        }
    }
    maskOfsX = Trunc(ox * s);
    maskOfsY = Trunc(oy * s);
    return ToLevel(view->ShownCanvasRect(), ox, oy, s);
}

NRECT CDovidViewFilter::PreviewRect(const CDovidLayer* layer, int reach)
{
    // Kind 0 also records the offsets that move the selection's tiles into the plane further down.
    NRECT r = ShownMipmapRect(layer, 0);
    if (reach <= 0 || !layer || r.IsNull()) return r;
    const double s = shownScale;
    r.Extend(reach, reach);
    // Rounded up so that a partly covered last pixel still counts: a plane 1001 wide at scale 0.25
    // gives 251, not 250.
    NRECT bound(int(std::ceil(layer->OpWidth() * s)), int(std::ceil(layer->OpHeight() * s)));
    const CDovidEngine* e = view->Core();
    const CDovidSelect* select = e ? e->CurrentSelect() : nullptr;
    if (select && select->GetMask() && selectImage) {
        // The run on the layer itself filters the selection's tiles only; the preview stops where it does.
        NRECT tiles = selectImage->ColoredRect();
        // The selection lies in canvas coordinates, the bound in those of the plane. Tiles
        // starting at x 300 on a plane offset by 50 start at 250.
        tiles.Move(-maskOfsX, -maskOfsY);
        bound = NRECT::And(&bound, &tiles);
    }
    return NRECT::And(&r, &bound);
}

int CDovidViewFilter::LevelReach(double reach) const
{
    const TMipInfo mip = view->Info()->MipInfo();
    // Written as a negated comparison so that a NaN reach also gives 0.
    if (!(reach > 0.0) || mip.level < 0) return 0;
    // Far past any canvas: what a filter reads stops at the plane anyway.
    constexpr double kMost = 1 << 20;
    // The limit is applied before the cast, so a huge reach cannot overflow. A reach of 10 at
    // scale 0.25 gives ceil(2.5) + 1 = 4.
    return int(std::min(std::ceil(reach * mip.scale), kMost)) + 1;
}

// The level passed must be the view's current one: the image is picked by this argument, but the
// rectangle comes from ShownMipmapRect, which looks the level up itself. Layers that are not
// bitmaps, or whose pixels are not being edited, get no copy.
void CDovidViewFilter::SetupOneWorkLayer(Data& data, int level, CDovidLayer* layer, int margin)
{
    if (!layer || !layer->TypeBitmap() || !layer->OpLayer() || level < 0 || level > 10) return;
    // Kind 1, because the copy is taken from the layer's own pixels even when its mask is edited
    // too. This overwrites the recorded offsets.
    NRECT r = ShownMipmapRect(layer, 1);
    r.Extend(margin, margin);
    switch (layer->Type()) {
    case kLayer64Bpp:
        data.work64 = CopyPart<CImageTile64>(AtLevel(&layer->Img64(), layer->Mipmap64(), level), r);
        break;
    case kLayer32Bpp:
        data.work32 = CopyPart<CImageTile32>(AtLevel(&layer->Img32(), layer->Mipmap32(), level), r);
        break;
    case kLayer16Bpp:
        data.work16 = CopyPart<CImageTile16>(AtLevel(&layer->Img16(), layer->Mipmap16(), level), r);
        break;
    case kLayer8Bpp:
        data.work8 = CopyPart<CImageTile8>(AtLevel(&layer->Img8(), layer->Mipmap8(), level), r);
        break;
    case kLayer1Bpp:
        // The reductions of a 1-bit layer are 8-bit.
        if (level == 0)
            data.work1 = CopyPart<CImageTile1>(&layer->Img1(), r);
        else
            data.work8 = CopyPart<CImageTile8>(layer->Mipmap1().levels[level - 1], r);
        break;
    default:
        break;
    }
}

void CDovidViewFilter::WorkUpdate(const std::vector<int>& layers, int margin)
{
    CDovidEngine* e = view->Core();
    if (!e) return;
    // The old records are destroyed below while tile workers may want to read them, so the lock
    // comes before any change.
    std::lock_guard<CDrawMutex> lock(e->DrawLock());
    workActive = true;
    const TMipInfo mip = view->Info()->MipInfo();
    ClearData();
    for (int index : layers) {
        // A record is added even when the layer is missing or there is no level, so record i keeps
        // matching entry i of the list.
        auto data = std::make_unique<Data>();
        data->layerIndex = index;
        CDovidLayer* layer = e->LayerTable().LayerAt(index);
        if (layer && mip.level >= 0) {
            SetupOneWorkLayer(*data, mip.level, layer, margin);
            if (CDovidLayerMask* m = layer->Mask(); m && layer->OpMask()) {
                NRECT r = ShownMipmapRect(layer, 2);
                r.Extend(margin, margin);
                data->workMask = CopyPart<CImageTile16>(AtLevel(&m->img, m->mipmap, mip.level), r);
            }
        }
        records.push_back(std::move(data));
    }
    // With no level the scale becomes 0, which makes Substitute refuse the empty records and
    // WorkUpdateNeeded try again next time.
    workScale = mip.level >= 0 ? mip.scale : 0.0;
}

void CDovidViewFilter::WorkUpdate(int margin)
{
    const CDovidEngine* e = view->Core();
    // An empty document passes -1 as the index.
    const int active = e && e->LayerCount() > 0 ? e->LayerTable().ActiveIndex() : -1;
    WorkUpdate(std::vector<int>{active}, margin);
}

bool CDovidViewFilter::WorkUpdateNeeded(const std::vector<int>& layers, int margin)
{
    const TMipInfo mip = view->Info()->MipInfo();
    // Just the scale is compared. A different list, a larger margin or a scrolled view keeps the
    // existing copies, so a caller that changes one of these has to use WorkUpdate. The exact
    // comparison works because both values come from the same level table of powers of two.
    if (workScale != 0.0 && mip.level >= 0 && workScale == mip.scale) return false;
    WorkUpdate(layers, margin);
    return true;
}

bool CDovidViewFilter::WorkUpdateNeeded(int margin)
{
    const TMipInfo mip = view->Info()->MipInfo();
    if (workScale != 0.0 && mip.level >= 0 && workScale == mip.scale) return false;
    WorkUpdate(margin);
    return true;
}

// The copies start blank, since the filter is expected to write every pixel. Other depths get
// none, and a refused allocation drops the image again, so users of the record must check for
// null.
void CDovidViewFilter::SetupOneWorkLayerFull(Data& data, CDovidLayer* layer)
{
    if (!layer || !layer->TypeBitmap() || !layer->OpLayer()) return;
    if (layer->Type() == kLayer64Bpp) {
        data.work64 = std::make_unique<CImageTile64>();
        if (!data.work64->Resize(layer->Width(), layer->Height())) data.work64.reset();
    } else if (layer->Type() == kLayer32Bpp) {
        data.work32 = std::make_unique<CImageTile32>();
        if (!data.work32->Resize(layer->Width(), layer->Height())) data.work32.reset();
    }
}

void CDovidViewFilter::WorkUpdateFull(const std::vector<int>& layers)
{
    CDovidEngine* e = view->Core();
    if (!e) return;
    std::lock_guard<CDrawMutex> lock(e->DrawLock());
    workActive = true;
    // Makes Substitute accept level 0 alone, whatever scale is stored.
    workFull = true;
    ClearData();
    for (int index : layers) {
        auto data = std::make_unique<Data>();
        data->layerIndex = index;
        SetupOneWorkLayerFull(*data, e->LayerTable().LayerAt(index));
        records.push_back(std::move(data));
    }
}

void CDovidViewFilter::WorkUpdateFull()
{
    const CDovidEngine* e = view->Core();
    const int active = e && e->LayerCount() > 0 ? e->LayerTable().ActiveIndex() : -1;
    WorkUpdateFull(std::vector<int>{active});
}

void CDovidViewFilter::WorkClear()
{
    CDovidEngine* e = view->Core();
    auto lock = LockDrawing(e);
    // Has to run before workFull is reset. The layers come from the document's current filter
    // selection, not from the records.
    if (workFull && e) {
        for (int index : e->SelectedIndexFilter())
            if (CDovidLayer* l = e->LayerTable().LayerAt(index)) l->OnUpdate();
    }
    // Flags, scale and records change together under the lock, so a redraw that holds it cannot
    // meet an active preview without its records.
    workActive = false;
    workFull = false;
    patternMode = false;
    workScale = 0.0;
    ClearData();
}

void CDovidViewFilter::ClearData()
{
    records.clear();
}

int CDovidViewFilter::LayerIndex(int i) const
{
    return i >= 0 && i < WorkNum() ? records[size_t(i)]->layerIndex : -1;
}

int CDovidViewFilter::WorkIndex(int layer) const
{
    for (int i = 0; i < WorkNum(); ++i)
        if (records[size_t(i)]->layerIndex == layer) return i;
    return -1;
}

const CDovidViewFilter::Data* CDovidViewFilter::Substitute(int layer, int level) const
{
    if (!workActive || level < 0) return nullptr;
    // A copy of another level has another size: drawn in its place it would misplace the layer.
    if (workFull ? level != 0 : (workScale == 0.0 || std::ldexp(1.0, -level) != workScale)) return nullptr;
    // A record found here can still hold no image of the layer's depth, so the caller tests the
    // pointer it needs. The level test above is exact: level 2 gives 0.25, the very value stored
    // for copies made there.
    const int k = WorkIndex(layer);
    return k < 0 ? nullptr : records[size_t(k)].get();
}

const CImageTile16* CDovidViewFilter::SubstituteMask(int layer, int level) const
{
    // Full-size previews have no branch of their own here, because they make no mask copies.
    if (!workActive || workScale == 0.0 || level < 0 || std::ldexp(1.0, -level) != workScale) return nullptr;
    const int k = WorkIndex(layer);
    return k < 0 ? nullptr : records[size_t(k)]->workMask.get();
}

void CDovidViewFilter::MaskOfs(int* x, int* y) const
{
    // The values are those of the latest ShownMipmapRect call, which may have been for another
    // layer or plane. Either pointer may be null.
    if (x) *x = maskOfsX;
    if (y) *y = maskOfsY;
}

NRECT CDovidViewFilter::FilterRect() const
{
    const CDovidEngine* e = view->Core();
    const TMipInfo mip = view->Info()->MipInfo();
    if (!e || mip.level < 0) return NRECT();
    NRECT r = view->ShownCanvasRect();
    // The intersection is done in full-resolution canvas pixels, hence the unreduced selection
    // image. The growth by 128 comes afterwards, so the result may reach past the tiles: 256
    // selected pixels at scale 0.5 give (256 + 128) * 0.5 = 192, not 128.
    if (const CDovidSelect* select = e->CurrentSelect(); select && select->img.SomeTileColored()) {
        const NRECT bounds = select->img.ColoredRect();
        r = NRECT::And(&r, &bounds);
    }
    const CDovidLayer* layer = e->ActiveLayer();
    int ox = 0, oy = 0;
    if (layer) {
        // The offset follows the plane being edited, and the mask goes first when both are.
        ox = layer->OpMask() ? layer->Mask()->OfsX() : layer->OfsX();
        oy = layer->OpMask() ? layer->Mask()->OfsY() : layer->OfsY();
    }
    return ToLevel(r, ox, oy, mip.scale);
}

void CDovidViewFilter::Pattern_Preview(CPatternParam* param)
{
    CDovidEngine* e = view->Core();
    if (!e || !param) return;
    {
        std::lock_guard<CDrawMutex> lock(e->DrawLock());
        // Starts again from the layer's pixels, so that moving a slider does not lay one pattern
        // over another. WorkUpdate takes the drawing lock again, which relies on that lock being
        // re-entrant.
        WorkUpdate(32);
        const TMipInfo mip = view->Info()->MipInfo();
        CDovidLayer* layer = e->ActiveLayer();
        // Must come after WorkUpdate, whose own calls leave the layer's or the mask's offsets and
        // selection image recorded.
        const NRECT area = ShownMipmapRect(layer, 0);
        const CDovidSelect* select = e->CurrentSelect();
        // A selection with nothing in it counts as no selection: the fill then runs without a
        // mask.
        const CImageTile8* mask = select && select->img.SomeTileColored() ? selectImage : nullptr;
        const CImageTile32* texture =
            mip.level >= 0 ? AtLevel(&param->image, param->mipmap, mip.level) : nullptr;
        // WorkUpdate was given the active layer alone, so its record is the first.
        Data* data = Work(0);
        if (layer && data && texture && texture->width > 0 && texture->height > 0) {
            const double s = mip.scale;
            CFilterTextureInfo info;
            info.levelScale = s;
            info.angle = param->rotation;
            info.scale = param->scale;
            // An unturned, unscaled pattern maps texels onto pixels: nothing to smooth.
            info.smooth = param->antialias && !(param->rotation == 0.0 && param->scale == 1.0);
            info.alphaLock = layer->ProtectAlpha();
            info.offsetX = Trunc(layer->OfsX() * s);
            info.offsetY = Trunc(layer->OfsY() * s);
            // Panel offsets are in canvas pixels and become whole pixels of the level: 101 at
            // scale 0.25 gives 25.
            info.textureOffsetX = Trunc(param->offsetX * s);
            info.textureOffsetY = Trunc(param->offsetY * s);
            info.centering = param->centre;
            info.lightnessToAlpha = param->tone;
            info.hue = param->hue;
            // Stands in for the dither settings when the document has none.
            static const CDovidSystem kDefaults;
            const CDither& dither = e->System() ? e->System()->dither : kDefaults.dither;
            // A 1-bit layer fills its 1-bit copy at full resolution and its 8-bit copy at reduced
            // levels, never both.
            CImageTile8* eight = data->work8.get();
            CImageTile1* one = layer->Type() == kLayer1Bpp && mip.level == 0 ? data->work1.get() : nullptr;
            if (layer->Type() == kLayer1Bpp && mip.level == 0) eight = nullptr;
            // A layer with none of these copies, such as a 16-bit grey one, is left unfilled. The
            // pattern size is passed unrounded, as a reduced image has a whole number of pixels:
            // 101 wide at scale 0.25 is 25.25.
            if (data->work64 || data->work32 || eight || one)
                FilterTexture32(data->work64.get(), data->work32.get(), eight, one, area, mask, texture,
                                param->image.width * s, param->image.height * s, &info, dither);
        }
    }
    // Outside the block above, so this function's hold on the drawing lock has ended when the
    // redraw starts. It also runs when nothing was filled, to show the fresh copies.
    view->UpdateViewDirty();
}

unsigned CDovidViewFilter::SelectTileNum() const
{
    // Counts on the image recorded by the last ShownMipmapRect, so that call has to come first and
    // the selection must still exist.
    if (!selectImage) return 0;
    unsigned n = 0;
    // Rounded up to take in a partial last tile: a width of 300 gives 427 / 128 = 3 columns.
    const int cols = (selectImage->width + 127) / 128, rows = (selectImage->height + 127) / 128;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TBpp8 v{};
            if (selectImage->GetTile(c, r, &v)) ++n;
        }
    return n;
}

} // namespace vesk
