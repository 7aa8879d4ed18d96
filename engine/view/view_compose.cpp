#include "engine/view/view_compose.h"

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_place_internal.h"
#include "engine/view/view_transform_preview.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/blit_outside.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/tile_image.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>

namespace vesk {

CDovidViewDraw::CDovidViewDraw(CDovidView* v) : view(v) {}

CDovidViewDraw::~CDovidViewDraw() = default;

void CDovidViewDraw::DrawLayers(CImage32& image, const NRECT& rect, int level, double scale, int slot)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e) return;
    const bool transforming = view->Floating() && view->Floating()->Active();
    CComposeOptions options;
    const bool filtering = view->Filter() && view->Filter()->WorkActive();
    options.previewing = filtering || transforming;
    if (transforming) options.transform = this;
    if (filtering) options.filter = view->Filter();
    options.frames = redrawFrames;
    DrawLayers(*e, image, rect, level, scale, slot, options);
}

void CDovidViewDraw::DrawOnion(CImage32& image, const NRECT& rect, int level, double scale, int slot)
{
    if (CDovidEngine* e = view ? view->Core() : nullptr) DrawOnion(*e, image, rect, level, scale, slot);
}

namespace {

// Times one stage of the slot's drawing (the per-worker counters of the view's layer drawing): 0 onion
// skin, 1 clip-buffer lookup, 2 folder destination, 3 clip-base clearing, 4 layer blit, 5 transform
// preview, 6 overlay blit, 7 folder merge, 8 clip-group merge.
class CStageTimer
{
public:
    CStageTimer(int slot, int id) : slot(slot), id(id) { DovidBenchMT().Begin(slot, id); }
    ~CStageTimer() { DovidBenchMT().End(slot, id); }
    CStageTimer(const CStageTimer&) = delete;
    CStageTimer& operator=(const CStageTimer&) = delete;

private:
    int slot, id;
};

// What a layer is drawn from.
enum TDrawKind { kDrawNone = 0, kDraw1 = 1, kDraw8 = 2, kDraw16 = 3, kDraw32 = 4, kDraw64 = 5 };

TDrawKind ChooseKind(const CDovidLayer& l, bool previewing)
{
    TDrawKind k = l.Type32() || l.IsVector() ? kDraw32 : kDrawNone;
    switch (l.Type()) {
    case kLayer64Bpp:
        k = kDraw64;
        break;
    case kLayer8Bpp:
        // The halftone screen stands in for the grey values, except while a preview edits the layer.
        k = l.HalftoneType() != 0 && !previewing ? (l.HalftoneAA() ? kDraw16 : kDraw1) : kDraw8;
        break;
    case kLayer16Bpp:
        // Coverage in the layer colour.
        k = kDraw16;
        break;
    case kLayer1Bpp:
        k = kDraw1;
        break;
    default:
        break;
    }
    if (l.UseEffect()) {
        if (l.Type() == kLayer32Bpp) k = kDraw32;
        if (l.Type() == kLayer64Bpp) k = kDraw64;
    }
    return k;
}

// The level's entry of a pyramid: the source at level 0, reduction level - 1 at 1-10, none otherwise.
template <class TMip> auto* LevelOf(TMip& mip, int level)
{
    using TLevel = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<decltype(mip.levels[0])>>>;
    if (level < 1 || level > 10) return static_cast<const TLevel*>(nullptr);
    return static_cast<const TLevel*>(mip.levels[level - 1]);
}

// The solo-mode visibility of one redraw: the layers' own flags with a forced set on top.
struct CSoloOverride
{
    bool on = false;   // solo mode with an active layer
    bool all = false;  // every layer counts as visible (a non-folder layer is active)
    int forced = -1;   // the active folder, which counts as visible
    int folderID = -1; // its ID
    int active = -1;

    bool Visible(const CDovidLayerTable& table, int i) const
    {
        if (all || i == forced) return true;
        const CDovidLayer* l = table.LayerAt(i);
        return l && l->Visible();
    }
    // The layer and every enclosing folder visible.
    bool ChainVisible(const CDovidLayerTable& table, int i) const
    {
        int cur = i;
        for (int steps = 0; steps <= table.Count() && table.Valid(cur); ++steps) {
            if (!Visible(table, cur)) return false;
            const int up = table.LayerAt(cur)->ParentIndex();
            if (up == -1) return true;
            if (up == cur) return false;
            cur = up;
        }
        return false;
    }
};

// The four requests of a layer.
struct CRequests
{
    CBltInfo<TBpp32> merge, clip, mask, base;

    CBltInfo<TBpp32>& For(int mergeType)
    {
        switch (mergeType) {
        case 1:
            return clip;
        case 2:
            return mask;
        case 3:
            return base;
        default:
            return merge;
        }
    }
};

struct CTileWalk
{
    CDovidEngine* engine = nullptr;
    CImage32* image = nullptr;
    NRECT rect;
    int level = 0;
    double scale = 1;
    int slot = 0;
    std::vector<TBltRectMask> masks;

    int X(double p) const { return Place(p, rect.x, scale); }
    int Y(double p) const { return Place(p, rect.y, scale); }
};

template <class TTile>
bool BlitTile(CBltInfo<TBpp32>& info, CImage32* dst, int x, int y, const TTile* src,
              const std::vector<TBltRectMask>* masks)
{
    if (!dst || !src || src->width <= 0 || src->height <= 0) return false;
    if (masks && masks->empty()) masks = nullptr;
    const bool drawn = Blt(&info, dst, x, y, src, 0, 0, src->width, src->height, masks);
    // A stencil cuts where its layer has no pixels, also beyond the layer's image.
    if (info.type == kBltSubAlpha_I) BltTransparentOutside<TTile>(&info, dst, x, y, src->width, src->height);
    return drawn;
}

// Draws the filter preview's copy of the draw kind's source; false when the record holds none, so that
// the layer's own image is drawn (the 16-bit coverage kind has no copy).
bool BlitWork(const CDovidViewFilter::Data& work, TDrawKind kind, int level, CBltInfo<TBpp32>& info,
              CImage32* dst, int x, int y, const std::vector<TBltRectMask>* masks, bool& drawn)
{
    auto blit = [&](const auto* src) {
        if (!src) return false;
        drawn = BlitTile(info, dst, x, y, src, masks);
        return true;
    };
    switch (kind) {
    case kDraw1:
        // Below full resolution a 1-bit layer shows its 8-bit reduction, and its copy is 8-bit too.
        return level == 0 ? blit(work.work1.get()) : blit(work.work8.get());
    case kDraw8:
        return blit(work.work8.get());
    case kDraw32:
        return blit(work.work32.get());
    case kDraw64:
        return blit(work.work64.get());
    default:
        return false;
    }
}

// Draws the layer's source of the draw kind at (x, y), or the filter preview's copy of it when work is
// given and holds one; false when there is nothing to draw.
bool BlitSource(CDovidLayer& l, TDrawKind kind, int level, CBltInfo<TBpp32>& info, CImage32* dst, int x,
                int y, const std::vector<TBltRectMask>* masks, const CDovidViewFilter::Data* work = nullptr)
{
    bool drawn = false;
    if (work && BlitWork(*work, kind, level, info, dst, x, y, masks, drawn)) return drawn;
    switch (kind) {
    case kDraw1:
        if (level == 0) return BlitTile(info, dst, x, y, &l.Img1(), masks);
        if (const CImageTile8* r = LevelOf(l.Mipmap1(), level)) return BlitTile(info, dst, x, y, r, masks);
        return BlitTile(info, dst, x, y, &l.Img1(), masks);
    case kDraw8:
        return BlitTile(info, dst, x, y, level == 0 ? &l.Img8() : LevelOf(l.Mipmap8(), level), masks);
    case kDraw16:
        return BlitTile(info, dst, x, y, level == 0 ? &l.Img16() : LevelOf(l.Mipmap16(), level), masks);
    case kDraw32:
        return BlitTile(info, dst, x, y, l.Img32View(level), masks);
    case kDraw64:
        return BlitTile(info, dst, x, y, l.Img64View(level), masks);
    default:
        return false;
    }
}

const CDovidSystem& Settings(const CDovidEngine& e)
{
    static const CDovidSystem kDefaults;
    return e.System() ? *e.System() : kDefaults;
}

void SetRequest(CBltInfo<TBpp32>& info, TBltType type, int opacity, bool gamma, TBpp32 colour, int slot)
{
    info = CBltInfo<TBpp32>(type);
    info.thread = slot;
    info.opacity = uint8_t(std::clamp(opacity, 0, 255));
    info.gamma = gamma;
    info.color = colour;
}

// Resizes a slot buffer to the tile and empties it.
void Prepare(CImage32* buffer, const CImage32& tile)
{
    if (!buffer) return;
    buffer->Resize(tile.Width(), tile.Height());
    buffer->Fill(TBpp32::FromWord(0));
}

} // namespace

void CDovidViewDraw::DrawLayers(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                                int slot, bool previewing)
{
    CComposeOptions options;
    options.previewing = previewing;
    DrawLayers(e, image, rect, level, scale, slot, options);
}

void CDovidViewDraw::DrawLayers(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                                int slot, const CComposeOptions& options)
{
    const bool previewing = options.previewing;
    if (slot < 0) slot = 0;
    if (slot >= 16) return;
    const CDovidSystem& settings = Settings(e);
    const bool onionBeneath = settings.onionBeneath != 0;
    if (onionBeneath && options.onion) {
        CStageTimer t(slot, 0);
        DrawOnion(e, image, rect, level, scale, slot);
    }

    CDovidLayerTable& table = e.LayerTable();
    table.InitFirstFolder(slot);
    const int count = table.Count();
    const int activeIndex = table.Valid(table.ActiveIndex()) ? table.ActiveIndex() : -1;
    const CDovidLayer* active = activeIndex >= 0 ? table.LayerAt(activeIndex) : nullptr;
    const CDovidEngineAnimation* anim = e.Animation();
    const bool animation = anim && anim->Enabled();
    // Each layer's frame test answered from one pass over the table, not from a walk of it per layer; the
    // view's redraw makes that pass once for all its tiles.
    std::optional<CAnimeFrameTest> own;
    const CAnimeFrameTest* frames = nullptr;
    if (animation) frames = options.frames ? options.frames : &own.emplace(e);

    // Solo mode forces visibility for this redraw only; the layers' flags are never written.
    CSoloOverride solo;
    if (options.solo && e.SoloMode() && active) {
        solo.on = true;
        solo.active = activeIndex;
        if (active->IsFolder()) {
            solo.forced = activeIndex;
            solo.folderID = active->ID();
        } else {
            solo.all = true;
        }
    }
    auto ownVisible = [&](int j) {
        if (j == options.shownIndex) return true;
        return solo.on ? solo.Visible(table, j) : table.LayerAt(j) && table.LayerAt(j)->Visible();
    };

    const CDovidViewFloating* floating =
        options.transform && options.transform->View() ? options.transform->View()->Floating() : nullptr;

    CTileWalk walk;
    walk.engine = &e;
    walk.image = &image;
    walk.rect = rect;
    walk.level = level;
    walk.scale = scale;
    walk.slot = slot;

    for (int i = 0; i < count; ++i) {
        CDovidLayer& l = *table.LayerAt(i);
        // Visit: visible with its folders, or the topmost member of a clipping group.
        bool visited = false;
        if (solo.on) {
            visited = solo.ChainVisible(table, i);
        } else {
            bool broken = false;
            visited = table.LayerVisibleFast(i, broken);
        }
        e.ClippingLVF(i, visited);
        if (visited && frames) visited = i == activeIndex || frames->Visited(i);
        if (i == options.shownIndex) visited = true;
        if (options.folderIndex != -1 && i != options.folderIndex) {
            const CDovidLayer* folder = table.LayerAt(options.folderIndex);
            if (!folder || !table.BelongFolder(i, folder->ID())) visited = false;
        }
        if (!visited) continue;

        bool opLayer = false, opMaskToo = false;
        l.OpLinked(opLayer, opMaskToo);
        bool visible = ownVisible(i);
        // A draft layer left out still closes its clipping group below.
        if (!options.drafts && e.LayerDraft(i)) visible = false;
        int alpha = l.Alpha();

        // The clip group's buffer and its base.
        NRECT clipRect;
        int baseIndex = -1;
        CImage32* clip = nullptr;
        {
            CStageTimer t(slot, 1);
            clip = table.ClipBuffer32(i, clipRect, baseIndex, slot);
        }
        if (!clip && !l.Base()) continue;
        if (baseIndex >= 0 && !ownVisible(baseIndex)) continue;

        // Destination: the nearest closed folder's buffer, or the tile.
        CImage32* dst = &image;
        {
            CStageTimer t(slot, 2);
            bool throughVisible = true;
            const int d = table.FolderIndexThrough(i, throughVisible, alpha, -1);
            if (!solo.on && !throughVisible) visible = false;
            if (d != -1) {
                CDovidLayer& folder = *table.LayerAt(d);
                dst = folder.FolderBuffer32(slot);
                if (folder.FirstFolder(slot)) {
                    Prepare(dst, image);
                    folder.SetFirstFolder(false, slot);
                }
            }
        }
        if (solo.on && !solo.all) {
            // Pass-through folders between the layer and the active folder keep their own flags.
            visible = visible && solo.ChainVisible(table, i);
        }

        // Requests.
        CRequests req;
        const bool gamma = CDovid::LayerGamma();
        const TBpp32 colour = l.Color();
        SetRequest(req.merge, l.MergeOp(), alpha, gamma, colour, slot);
        SetRequest(req.clip, l.ClipOp(), alpha, gamma, colour, slot);
        SetRequest(req.mask, l.MaskingTypeStencil() ? kBltSubAlpha_I : kBltSubAlpha, l.Alpha(), false, colour,
                   slot);
        SetRequest(req.base, kBltNormalDA, alpha, false, colour, slot);
        if (frames && !frames->Shown(i)) visible = false;

        // A group base opens its buffer.
        bool groupBase = false;
        if (l.Base() && table.ClipBase(i)) {
            CStageTimer t(slot, 3);
            Prepare(clip, image);
            if (NRECT* dirty = l.DirtyRect(slot)) dirty->SetNull();
            l.SetFirstClip(false, slot);
            groupBase = true;
        }
        const CDovidLayer* base = table.LayerAt(baseIndex);
        CImage32* group = base && !base->FirstClip(slot) ? clip : nullptr;
        NRECT* groupDirty = base ? const_cast<CDovidLayer*>(base)->DirtyRect(slot) : nullptr;

        // Position on the canvas, with the live move when the image takes part.
        const bool bitmap = l.Type() >= kLayer1Bpp && l.Type() <= kLayer64Bpp;
        int posX = l.OfsX(), posY = l.OfsY();
        if (l.IsText()) {
            posX += l.Text().OfsX();
            posY += l.Text().OfsY();
        }
        int moveX = 0, moveY = 0;
        if (options.liveMove && opLayer && !l.IsVector()) {
            moveX = l.MovingX_Int();
            moveY = l.MovingY_Int();
        }
        posX += moveX;
        posY += moveY;
        int maskMoveX = 0, maskMoveY = 0;
        if (options.liveMove && opMaskToo && !l.IsVector()) {
            maskMoveX = l.MovingX_Int();
            maskMoveY = l.MovingY_Int();
        }

        const int mergeType =
            solo.on || options.plain ? 0 : CDovid::MergeType(l.Clipping(), l.Masking(), groupBase);
        const TDrawKind kind = visible ? ChooseKind(l, previewing) : kDrawNone;
        CImage32* target = mergeType == 0 ? dst : group;
        CBltInfo<TBpp32>& info = req.For(mergeType);

        // A filter preview shows its copies in place of what it edits: the layer's image, or its mask.
        const CDovidViewFilter* filter = options.filter;
        const CDovidViewFilter::Data* work =
            filter && l.OpLayer() && !l.IsVector() && !l.IsText() ? filter->Substitute(i, level) : nullptr;
        auto maskOf = [&](const CDovidLayer& owner, int index) {
            const CImageTile16* copy =
                filter && owner.OpMask() ? filter->SubstituteMask(index, level) : nullptr;
            return copy ? copy : MaskAt(owner.Mask(), level);
        };

        // Mask list: the applied masks of the enclosing pass-through folders, then the layer's own.
        walk.masks.clear();
        const int imageX = walk.X(l.OfsX() + (bitmap ? moveX : 0));
        const int imageY = walk.Y(l.OfsY() + (bitmap ? moveY : 0));
        if (!l.IsFolder()) {
            for (const CDovidLayer* f : e.GetThroughFolderFast(i, false)) {
                if (!f->MergeMask()) continue;
                const CDovidLayerMask* m = f->Mask();
                const int folderIndex = filter && f->OpMask() ? e.FindLayerIndexByID(f->ID()) : -1;
                if (const CImageTile16* mi = folderIndex >= 0 ? maskOf(*f, folderIndex) : MaskAt(m, level))
                    walk.masks.push_back({mi, imageX - walk.X(m->OfsX()), imageY - walk.Y(m->OfsY())});
            }
        }
        const int layerX = walk.X(posX), layerY = walk.Y(posY);
        // A mask that a transform moves without its layer is shown by the preview's grey pass, not applied
        // here.
        const bool transformTarget = floating && Transforming(e, floating, i);
        const bool maskAlone = transformTarget && NTransformMaskAlone(e, floating, i);
        if (l.MergeMask() && !l.IsFolder() && !maskAlone) {
            const CDovidLayerMask* m = l.Mask();
            if (const CImageTile16* mi = maskOf(l, i))
                walk.masks.push_back(
                    {mi, layerX - walk.X(m->OfsX() + maskMoveX), layerY - walk.Y(m->OfsY() + maskMoveY)});
        }

        // Gate: solo membership, then layers whose content misses the tile.
        bool gate = true;
        if (solo.on) gate = i == activeIndex || (solo.folderID != -1 && table.BelongFolder(i, solo.folderID));
        const bool member = gate;
        const bool stencil = l.Masking() && l.MaskingTypeStencil();
        // A preview's copy may hold pixels beyond the layer's painted bounds (a blur spreads them).
        if (gate && visible && bitmap && !groupBase && i != activeIndex && !l.Overlay().Exists() &&
            !stencil && !work) {
            NRECT content = l.ColoredRectLayer();
            content.Move(l.OfsX() + moveX, l.OfsY() + moveY);
            const NRECT hit = NRECT::And(&content, &rect);
            if (hit.width <= 0 || hit.height <= 0) gate = false;
        }

        // The layer's pixels.
        if (gate && kind != kDrawNone && target) {
            CStageTimer t(slot, 4);
            info.dirty.SetNull();
            BlitSource(l, kind, level, info, target, layerX, layerY, &walk.masks, work);
            if (mergeType == 3 && groupDirty) groupDirty->Add(&info.dirty);
        }
        // The transformed floating pixels, whatever is left of the layer's own content.
        if (transformTarget && member && visible && target) {
            CStageTimer t(slot, 5);
            if (NTransformPreviewLayer(*options.transform, e, i, target, info, rect, level, scale, slot) &&
                mergeType == 3 && groupDirty)
                groupDirty->Set(0, 0, image.Width(), image.Height());
        }
        // The overlay, in canvas coordinates.
        if (gate && visible && l.Overlay().Exists() && target) {
            CStageTimer t(slot, 6);
            const CDovidLayerOverlay& o = l.Overlay();
            const CImageTile32* src = level == 0 ? &o.img : LevelOf(o.mipmap, level);
            info.dirty.SetNull();
            BlitTile(info, target, walk.X(0), walk.Y(0), src, nullptr);
            if (mergeType == 3 && groupDirty) groupDirty->Add(&info.dirty);
        }
        // A closed folder merges its buffer once it is reached.
        if (l.IsFolder() && visible && !l.FirstFolder(slot) && target) {
            CImage32* buffer = l.FolderBuffer32(slot);
            if (buffer) {
                CStageTimer t(slot, 7);
                if (l.MergeMask() && !maskAlone && maskOf(l, i)) {
                    CImageTile32 wrapped;
                    if (wrapped.Set(*buffer)) {
                        const CDovidLayerMask* m = l.Mask();
                        std::vector<TBltRectMask> own{
                            {maskOf(l, i), -walk.X(m->OfsX() + maskMoveX), -walk.Y(m->OfsY() + maskMoveY)}};
                        BlitTile(info, target, 0, 0, &wrapped, &own);
                    }
                } else {
                    Blt(&info, target, 0, 0, buffer, 0, 0, buffer->Width(), buffer->Height());
                }
                if (mergeType == 3 && groupDirty) groupDirty->Set(0, 0, image.Width(), image.Height());
            }
        }
        // The last member of a clipping group merges the group within what was drawn into it.
        const int b = table.MergeClippingIndex(i);
        if (b != -1) {
            CDovidLayer& gb = *table.LayerAt(b);
            if (!gb.FirstClip(slot) && dst) {
                const CImage32* src = gb.ClipBuffer32(slot);
                const NRECT* dirty = gb.DirtyRect(slot);
                NRECT r(0, 0, src->Width(), src->Height());
                if (dirty) r = NRECT::And(&r, dirty);
                if (r.width > 0 && r.height > 0) {
                    CStageTimer t(slot, 8);
                    CBltInfo<TBpp32> merge(gb.MergeOp());
                    merge.thread = slot;
                    Blt(&merge, dst, r.x, r.y, src, r.x, r.y, r.width, r.height);
                }
            }
        }
    }

    if (floating) {
        CStageTimer t(slot, 5);
        NTransformPreviewMaskOnly(*options.transform, e, image, rect, level, scale, slot);
    }

    if (!onionBeneath && options.onion) {
        CStageTimer t(slot, 0);
        DrawOnion(e, image, rect, level, scale, slot);
    }
}

void CDovidViewDraw::DrawOnion(CDovidEngine& e, CImage32& image, const NRECT& rect, int level, double scale,
                               int slot)
{
    CDovidEngineAnimation* anim = e.Animation();
    if (!anim || !anim->Enabled() || !anim->ShowOnion()) return;
    const CDovidSystem& settings = Settings(e);
    const int x = Place(0, rect.x, scale), y = Place(0, rect.y, scale);
    auto side = [&](bool prev) {
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.thread = slot < 0 ? 0 : slot;
        info.color = prev ? settings.onionColorPrev : settings.onionColorNext;
        int opacity = std::clamp(settings.onionOpacity, 0, 255);
        for (int k = 0; k < anim->OnionNum(); ++k) {
            info.opacity = uint8_t(opacity);
            if (anim->OnionMode() == kOnionColor) {
                CMipmapTile32* mm = prev ? anim->PrevMM32(k) : anim->NextMM32(k);
                const CImageTile32* src = level == 0 ? mm->source : LevelOf(*mm, level);
                BlitTile(info, &image, x, y, src, nullptr);
            } else {
                CMipmapTile8* mm = prev ? anim->PrevMM(k) : anim->NextMM(k);
                const CImageTile8* src = level == 0 ? mm->source : LevelOf(*mm, level);
                BlitTile(info, &image, x, y, src, nullptr);
            }
            opacity = int(opacity * 0.55);
        }
    };
    side(true);
    side(false);
}

} // namespace vesk
