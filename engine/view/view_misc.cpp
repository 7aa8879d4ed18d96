/*
 * Draws flat pictures of a document or of one layer into a caller's image. The whole-document
 * entries end in DrawMipmapHeld, which fills the paper, lets Compose run the view's layer
 * composition at one mip level, puts the paper under a transparent result and tints the selection
 * last. Single layers and folders go through DrawMipmapLayer, which calls Compose with other
 * options. Thumbnails of documents and folders are first drawn at a power-of-two zoom into an
 * intermediate image and then resampled. Entries that hold the document's drawing lock call others
 * that take it again.
 */
#include "engine/view/view_misc.h"

#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image16.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/image_blit.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace vesk {

namespace {

const CDovidSystem& Settings(const CDovidEngine& e)
{
    // Shared fallback for a document without settings, so callers can read fields without a null
    // test.
    static const CDovidSystem kDefaults;
    return e.System() ? *e.System() : kDefaults;
}

// The largest 2^-k (k >= 1) at which the document fits in w x h; 1 when it fits unreduced.
double FitZoom(const CDovidEngine& e, int w, int h)
{
    if (e.Width() <= w && e.Height() <= h) return 1.0;
    // A 3000 x 2000 document in 800 x 600 fails at 0.5 (1500 x 1000) and fits at 0.25 (750 x 500).
    // The bound on k ends the search even when w or h is 0 and nothing can ever fit.
    double z = 0.5;
    for (int k = 1; k < 30; ++k, z *= 0.5)
        if (e.Width() * z <= w && e.Height() * z <= h) return z;
    return z;
}

// The selection over the picture as the view's tiles tint it, at the level's image.
void DrawSelectTint(CDovidEngine& e, CImage32& image, int level, int rowOffset, int slot)
{
    const CDovidSelect* select = e.CurrentSelect();
    if (!select || !select->HasContent() || level < 0 || level > 10) return;
    const CDovidSystem& sys = Settings(e);
    const bool highlight = sys.selectMode == 2 || sys.selectMode == 3;
    const bool tintSelected = sys.selectOverlay != 0;
    if (!highlight && !tintSelected) return;
    // Level 0 reads the full-size mask; the mipmap list starts at the first halving, so level L
    // sits at index L - 1.
    const CImageTile8* src = level == 0 ? &select->img : select->mipmap.levels[level - 1];
    if (!src || src->width <= 0 || src->height <= 0) return;
    CBltInfo<TBpp32> info;
    info.thread = slot;
    // The overlay setting wins: the highlight is requested only when selected areas are not
    // tinted.
    SetMaskBltInfo(info, e.System(), highlight && !tintSelected, tintSelected);
    // The mask is shifted by the same rowOffset as the layers, so a slice gets exactly its own
    // part of the tint.
    Blt(&info, &image, 0, rowOffset, src, 0, 0, src->width, src->height);
}

// Composes the document (or, with options, one layer's picture) into the image at the zoom's level.
void Compose(CDovidEngine& e, CImage32& image, double zoom, const CComposeOptions& options, int slot,
             int rowOffset, int& level)
{
    const TMipInfo mip = CDovidViewInfo::MipInfoOf(zoom);
    // Set before the early return, because DrawMipmapHeld hands the level to DrawSelectTint even
    // when no layer was drawn.
    level = mip.level;
    // The exact comparison works because MipInfoOf divides by an exact power of two. A zoom of 0.3
    // (residual 0.6) or 2 (level 0, residual 2) draws no layers.
    if (mip.level < 0 || mip.residual != 1.0 || image.Width() <= 0 || image.Height() <= 0) return;
    // Document row y lands on image row floor(y * zoom) + rowOffset: the image shows the canvas from
    // -rowOffset / zoom, which is whole for a power-of-two zoom.
    const double span = 1.0 / zoom;
    // At zoom 0.25 a rowOffset of -100 starts the rectangle at document row 400, and an image 200
    // wide covers 800 columns. The bounds of 1e9 keep the doubles within int range before the
    // casts.
    const NRECT rect(0, int(std::clamp(-rowOffset * span, -1.0e9, 1.0e9)),
                     int(std::min(std::ceil(image.Width() * span), 1.0e9)),
                     int(std::min(std::ceil(image.Height() * span), 1.0e9)));
    CDovidViewDraw::DrawLayers(e, image, rect, mip.level, zoom, slot, options);
}

// Base options for every picture drawn here; DrawMipmapLayer takes a copy and changes it for a
// folder or a single layer.
CComposeOptions MipmapOptions(bool drafts)
{
    CComposeOptions o;
    o.previewing = true; // grey layers show their grey values, not the halftone screen
    o.onion = false;
    o.solo = false;
    o.liveMove = false;
    o.drafts = drafts;
    return o;
}

CDrawMutex& LockOf(CDovidEngine& e)
{
    // GetViewCache, DrawThumbnail and the layer functions call other locking entries while they
    // hold this lock, so CDrawMutex must let its owning thread lock it again. A plain std::mutex
    // would not do.
    return e.DrawLock();
}

} // namespace

// Without a view or a document the member defaults stay: white paper, no selection tint, drafts
// drawn.
CDovidViewMisc::MipmapParam::MipmapParam(const CDovidView* view, bool follow) : followMirror(follow)
{
    const CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e) return;
    if (!e->CheckerBG()) {
        color = e->BackgroundColor();
    } else {
        const CDovidSystem& s = Settings(*e);
        const TBpp32 a = e->CheckerDark() ? s.checkerDark0 : s.checkerLight0;
        const TBpp32 b = e->CheckerDark() ? s.checkerDark1 : s.checkerLight1;
        // Each channel is averaged in int and rounded down, so 255 and 204 give 229.
        color = TBpp32(uint8_t((a.b + b.b) / 2), uint8_t((a.g + b.g) / 2), uint8_t((a.r + b.r) / 2), a.a);
    }
    showSelect = ShowSelectRegion(view->Floating());
    draft = true;
}

// Doubling the fitting zoom leaves at least one side larger than the target, so a later resample
// has detail to average. For 3000 x 2000 in 800 x 600 the fit is 0.25 and the result 0.5, a
// picture of 1500 x 1000.
double CDovidViewMisc::GetSuitableMipmapZoom(const CDovidEngine& e, int w, int h)
{
    const double z = FitZoom(e, w, h);
    return z >= 1.0 ? 1.0 : std::min(1.0, 2 * z);
}

double CDovidViewMisc::GetSuitableMipmapZoom(const CDovidView* view, int w, int h)
{
    const CDovidEngine* e = view ? view->Core() : nullptr;
    return e ? GetSuitableMipmapZoom(*e, w, h) : 1.0;
}

// DrawMipmap without the lock, which the caller (or, for a slice, the thread that started it) holds.
static void DrawMipmapHeld(CDovidEngine& e, CImage32& image, double zoom,
                           const CDovidViewMisc::MipmapParam& param, int slot, int rowOffset)
{
    if (slot < 0) slot = 0;
    const bool transparent = e.CheckerBG();
    // Layers of a transparent document are composed onto an empty image, so the paper takes no
    // part in their blending; otherwise the paper is the base they are drawn on.
    image.Fill(transparent ? TBpp32() : param.color);
    int level = -1;
    Compose(e, image, zoom, MipmapOptions(param.draft), slot, rowOffset, level);
    // Comes after Compose, to put the paper beneath the finished layers, and before the tint, so
    // that the tint also covers bare paper.
    if (transparent) image.MergeColor(param.color);
    if (param.showSelect) DrawSelectTint(e, image, level, rowOffset, slot);
}

void CDovidViewMisc::DrawMipmap(CDovidEngine& e, CImage32& image, double zoom, const MipmapParam& param,
                                int slot, int rowOffset)
{
    std::lock_guard<CDrawMutex> lock(LockOf(e));
    DrawMipmapHeld(e, image, zoom, param, slot, rowOffset);
}

void CDovidViewMisc::DrawMipmap(CDovidView* view, CImage32& image, double zoom, const MipmapParam& param,
                                int slot, int rowOffset)
{
    if (CDovidEngine* e = view ? view->Core() : nullptr) DrawMipmap(*e, image, zoom, param, slot, rowOffset);
}

void CDovidViewMisc::DrawMipmap(CDovidView* view, CImage32& image, double zoom, const MipmapParam& param)
{
    DrawMipmap(view, image, zoom, param, -1, 0);
}

void CDovidViewMisc::DrawMipmapViewCache(CDovidView* view, CImage32& image, double zoom,
                                         const MipmapParam& param)
{
    DrawMipmap(view, image, zoom, param, -1, 0);
}

void CDrawMipmapTread::Func(void* task)
{
    auto* p = static_cast<CDrawMipmapTread*>(GetTaskFuncParam(task));
    if (!p || !p->engine || !p->image) return;
    // Calls the form without the lock: the thread that started the slices holds it while it waits
    // for them, so a worker asking for it would never get it.
    DrawMipmapHeld(*p->engine, *p->image, p->zoom, p->param, GetTaskFuncThreadIndex(task), p->rowOffset);
}

void CDovidViewMisc::DrawMipmapMT(CDovidEngine& e, CImage32& image, double zoom, const MipmapParam& param)
{
    std::lock_guard<CDrawMutex> lock(LockOf(e));
    // Sets the number of slices: one per available thread, at least 1 and at most 16.
    const int n = std::clamp(int(NMaxThread()), 1, 16);
    const int w = image.Width(), h = image.Height();
    if (w <= 0 || h <= 0) return;
    // Rounded up so that the slices cover every row. With h 1000 and n 16, b is 63; the last slice
    // starts at row 945 and reaches 8 rows past the end.
    const int b = (h + n - 1) / n;
    std::vector<CImage32> slices(static_cast<size_t>(n));
    // Sized once up front, since params and the tasks keep pointers to these elements; growing
    // either vector later would leave them dangling.
    std::vector<CDrawMipmapTread> tasks(static_cast<size_t>(n));
    std::vector<void*> params;
    for (int i = 0; i < n; ++i) {
        // The target has not been written yet, so a failed allocation leaves it as it was.
        if (!slices[size_t(i)].Resize(w, b)) return;
        CDrawMipmapTread& t = tasks[size_t(i)];
        t.engine = &e;
        t.image = &slices[size_t(i)];
        t.zoom = zoom;
        t.param = param;
        // Negative, as slice row 0 shows row i * b of the whole picture. For i 2, b 63 and zoom
        // 0.5 that is -126, which Compose maps to document row 252.
        t.rowOffset = -i * b;
        params.push_back(&t);
    }
    NRunInfo info(&CDrawMipmapTread::Func);
    // Must return only after every slice is finished: the copies below read the slices, and the
    // tasks live on this stack frame.
    NRunTask(&info, params);
    // The last slice may reach below the image; the copy clips it.
    for (int i = 0; i < n; ++i)
        image.Blt(0, i * b, &slices[size_t(i)]);
}

void CDovidViewMisc::DrawMipmapViewCacheMT(CDovidView* view, CImage32& image, double zoom,
                                           const MipmapParam& param)
{
    if (CDovidEngine* e = view ? view->Core() : nullptr) DrawMipmapMT(*e, image, zoom, param);
}

void CDovidViewMisc::DrawThumbnail(CDovidEngine* e, CImage32& image)
{
    if (!e || image.Width() <= 0 || image.Height() <= 0) return;
    std::lock_guard<CDrawMutex> lock(LockOf(*e));
    CImage32 saved1, saved2;
    double savedScale = 1.0;
    // The engine's preview image serves as the drawing surface here, so its content and size are
    // saved before ResizePreview changes them.
    e->StorePreviewCache(saved1, saved2, savedScale);
    const int oldW = e->Preview1().Width(), oldH = e->Preview1().Height();

    MipmapParam param;
    param.color = e->CheckerBG() ? TBpp32::FromWord(0xFFFFFFFF) : e->BackgroundColor();
    param.showSelect = false;
    param.draft = true;
    param.followMirror = true;
    e->ResizePreview(image.Width(), image.Height());
    CImage32& preview = e->Preview2();
    // ResizePreview has settled the scale that fits the requested size, and the drawing has to use
    // that same scale to match the preview image.
    DrawMipmap(*e, preview, e->PreviewScale(), param, -1, 0);
    Resample(&image, &preview, 0, 0, image.Width(), image.Height(), StretchAverage);

    // The old size comes back first and the old pixels second, so this resize cannot disturb the
    // restored content.
    e->ResizePreview(oldW, oldH);
    e->RestorePreviewCache(saved1, saved2, savedScale);
}

void CDovidViewMisc::DrawMipmapLayer(CDovidView* view, CImage32& image, int index, double zoom,
                                     TBpp32 background)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e) return;
    std::lock_guard<CDrawMutex> lock(LockOf(*e));
    const CDovidLayer* layer = e->LayerTable().LayerAt(index);
    const bool transparent = e->CheckerBG();
    image.Fill(transparent ? TBpp32() : background);
    // An index without a layer leaves just the background.
    if (layer) {
        CComposeOptions options = MipmapOptions(true);
        options.liveMove = true; // a dragged layer shows where it is going
        int level = -1;
        if (layer->IsFolder()) {
            // Only the folder's content takes part: nothing outside it clips into it or is clipped by it.
            const std::vector<CDovidLayerProp> saved = CDovidEngineRaster::BeforeRasterizeFolder(e, index);
            options.folderIndex = index;
            Compose(*e, image, zoom, options, -1, 0, level);
            // Puts back the layer properties saved by BeforeRasterizeFolder. An early return added
            // between the two calls would leave the document changed; the lock held here covers
            // the temporary state.
            CDovidEngineRaster::AfterRasterizeFolder(saved, e);
        } else {
            options.plain = true;
            options.shownIndex = index;
            Compose(*e, image, zoom, options, -1, 0, level);
        }
    }
    if (transparent) image.MergeColor(background);
}

void CDovidViewMisc::DrawMipmapLayer(CDovidView* view, CImage32& image, int index)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e || image.Width() <= 0 || image.Height() <= 0) return;
    const double z = GetSuitableMipmapZoom(*e, image.Width(), image.Height());
    CImage32 tmp;
    // A very flat document can truncate to 0 pixels: 3000 x 2 for a 100 x 100 image gets zoom 1/16
    // and height 0, which is raised to 1.
    if (!tmp.Resize(std::max(1, int(e->Width() * z)), std::max(1, int(e->Height() * z)))) return;
    DrawMipmapLayer(view, tmp, index, z, TBpp32::FromWord(0xFFFFFFFF));
    Resample(&image, &tmp, 0, 0, image.Width(), image.Height(), StretchAverage);
}

void CDovidViewMisc::GetLayerPropertyThumb(CDovidView* view, CDovidLayer* layer, CImage32& image)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    const int w = image.Width(), h = image.Height();
    if (!e || !layer || w <= 0 || h <= 0) return;
    std::lock_guard<CDrawMutex> lock(LockOf(*e));
    if (layer->IsFolder()) {
        // The layer arrives as a pointer but DrawMipmapLayer needs an index; a negative one means
        // the layer is not in the document, and the image stays untouched.
        const int index = e->FindLayerIndexByID(layer->ID());
        const double z = GetSuitableMipmapZoom(*e, w, h);
        CImage32 tmp;
        if (index < 0 || !tmp.Resize(std::max(1, int(e->Width() * z)), std::max(1, int(e->Height() * z))))
            return;
        DrawMipmapLayer(view, tmp, index, z, TBpp32::FromWord(0xFFFFFFFF));
        Resample(&image, &tmp, 0, 0, w, h, StretchAverage);
        return;
    }
    // One scratch image per pixel format, as UpdateThumb takes all four; the switch below then
    // reads the one that ThumbDepth names.
    CImage64 t64(w, h);
    CImage32 t32(w, h);
    CImage16 t16(w, h);
    CImage8 t8(w, h);
    layer->UpdateThumb(t64, t32, t16, t8, true);
    const CDovidSystem& s = Settings(*e);
    const bool dark = e->CheckerDark();
    const TBpp32 c0 = dark ? s.checkerDark0 : s.checkerLight0, c1 = dark ? s.checkerDark1 : s.checkerLight1;
    // At least 1, so that a small setting cannot produce an empty checker cell.
    const int cell = std::max(1, CDovid::MagShift(dark ? s.checkerDarkSize : s.checkerLightSize) / 2);
    switch (layer->ThumbDepth()) {
    case 32:
        // The 32-bit picture is copied first and the checkerboard merged in afterwards, while the
        // other depths draw over a checkerboard already in place.
        image.Copy(t32);
        image.MergeChecker(c0, c1, cell);
        break;
    case 64: {
        image.FillChecker(c0, c1, cell);
        CBltInfo<TBpp32> info(kBltNormalDA);
        Blt(&info, &image, 0, 0, &t64, 0, 0, w, h);
        break;
    }
    case 16:
    case 8:
    case 1: {
        // Grey coverage in the layer colour; a 16-bit thumbnail by its high byte.
        if (layer->ThumbDepth() == 16)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    *t8.PixelAddress(x, y) = TBpp8(*t16.PixelAddress(x, y) >> 8);
        // All three grey depths meet here, since the 16-bit values have been reduced into t8 by
        // now.
        image.FillChecker(c0, c1, cell);
        CBltInfo<TBpp32> info(kBltNormal);
        info.color = layer->Color();
        Blt(&info, &image, 0, 0, &t8, 0, 0, w, h);
        break;
    }
    default:
        image.FillChecker(c0, c1, cell);
        break;
    }
    // The document's extent within the layer's thumbnail.
    const int lw = std::max(1, layer->Width()), lh = std::max(1, layer->Height());
    if (layer->OfsX() == 0 && layer->OfsY() == 0 && lw == e->Width() && lh == e->Height()) return;
    // Maps layer pixels to thumbnail pixels. For a layer 2000 wide at offset -500, a document 1000
    // wide and w 200, sx is 0.1, so the outline starts at x0 50 and is 100 wide.
    const double sx = double(w) / lw, sy = double(h) / lh;
    const int x0 = int(std::floor(-layer->OfsX() * sx)), y0 = int(std::floor(-layer->OfsY() * sy));
    auto outline = [&](int x, int y, int ow, int oh, TBpp32 c) {
        image.DrawXLine(x, x + ow - 1, y, c, 192);
        image.DrawXLine(x, x + ow - 1, y + oh - 1, c, 192);
        // The vertical lines leave out the top and bottom rows, so no corner pixel is blended
        // twice.
        image.DrawYLine(x, y + 1, y + oh - 2, c, 192);
        image.DrawYLine(x + ow - 1, y + 1, y + oh - 2, c, 192);
    };
    const int ow = std::max(2, int(std::ceil(e->Width() * sx))),
              oh = std::max(2, int(std::ceil(e->Height() * sy)));
    outline(x0, y0, ow, oh, TBpp32::FromWord(0xFFFF0000));
    outline(x0 + 1, y0 + 1, std::max(4, ow - 2), std::max(4, oh - 2), TBpp32::FromWord(0xFFFFFFFF));
}

bool CDovidViewMisc::GetViewCache(CDovidView* view, CImage32& image, int w, int h, const MipmapParam& param,
                                  double* zoom)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e) return false;
    std::lock_guard<CDrawMutex> lock(LockOf(*e));
    const double z = FitZoom(*e, w, h);
    // Stored before the size checks, so the caller gets the zoom even when the picture is refused
    // as too small.
    if (zoom) *zoom = z;
    const int iw = int(std::trunc(e->Width() * z)), ih = int(std::trunc(e->Height() * z));
    if (iw < 2 || ih < 2) return false;
    if (!image.Resize(iw, ih)) return false;
    DrawMipmapMT(*e, image, z, param);
    // Mirroring is applied to the finished picture, because the drawing functions do not look at
    // followMirror.
    if (view->Info() && view->Info()->UseMirror() && param.followMirror) image.InvertX();
    return true;
}

bool CDovidViewMisc::GetViewCache(CDovidView* view, CImage32& image, int w, int h, double* zoom)
{
    return GetViewCache(view, image, w, h, MipmapParam(view, true), zoom);
}

void CDovidViewMisc::DisplayLayerPreview(CDovidView* view, int index, int position, int size)
{
    CDovidEngine* e = view ? view->Core() : nullptr;
    if (!e || !view->View() || !view->ViewCache()) return;
    std::lock_guard<CDrawMutex> lock(LockOf(*e));
    CImage32& cache = *view->ViewCache();
    // Starting from a fresh copy wipes any earlier preview, so a call whose index names no layer
    // simply removes it.
    cache.Copy(*view->View());
    const CDovidLayer* layer = e->LayerTable().LayerAt(index);
    if (!layer) return;
    const double scale = std::clamp(size, 10, 100) / 100.0;
    const NRECT box =
        FitRect(int(cache.Width() * scale), int(cache.Height() * scale), e->Width(), e->Height());
    if (box.width <= 0 || box.height <= 0) return;
    // Corner positions keep a margin of 10 pixels. In an 800 x 600 cache a 150 x 150 box at
    // position 5 lands at x 640, y 225.
    int x = 10, y = 10;
    if (position == 1 || position == 4 || position == 7) x = (cache.Width() - box.width) / 2;
    if (position == 2 || position == 5 || position == 8) x = cache.Width() - box.width - 10;
    if (position == 3 || position == 4 || position == 5) y = (cache.Height() - box.height) / 2;
    if (position == 6 || position == 7 || position == 8) y = cache.Height() - box.height - 10;

    if (layer->IsFolder() || layer->IsText() || layer->TypeBitmap() || layer->IsVector()) {
        CDovidEngineAnimation* anim = e->Animation();
        const bool animation = anim && anim->Enabled();
        // Animation is switched off while the layer is drawn and then set back to its earlier
        // state; the lock is held throughout.
        if (anim) anim->SetEnabled(false);
        CImage32 picture(box.width, box.height);
        DrawMipmapLayer(view, picture, index);
        if (anim) anim->SetEnabled(animation);
        CBltInfo<TBpp32> info(kBltNormal);
        info.opacity = 240;
        cache.Blt(&info, x, y, &picture);
    }
    // The frame, and two red ones inside it for the active layer.
    auto frame = [&](int inset, TBpp32 c, uint8_t alpha) {
        // Inset 0 runs one pixel outside the picture, and insets 1 and 2 cover its two outermost
        // rings. With x 10 and width 150 the columns are 9 and 160, then 10 and 159, then 11 and
        // 158.
        const int x0 = x - 1 + inset, y0 = y - 1 + inset;
        const int x1 = x + box.width - inset, y1 = y + box.height - inset;
        // On a tiny box the inner frames would cross over, so they are left out.
        if (x1 < x0 || y1 < y0) return;
        cache.DrawXLine(x0, x1, y0, c, alpha);
        cache.DrawXLine(x0, x1, y1, c, alpha);
        cache.DrawYLine(x0, y0 + 1, y1 - 1, c, alpha);
        cache.DrawYLine(x1, y0 + 1, y1 - 1, c, alpha);
    };
    frame(0, TBpp32::FromWord(0xFF000000), 192);
    if (index == e->LayerTable().ActiveIndex()) {
        frame(1, TBpp32::FromWord(0xFFFF0000), 96);
        frame(2, TBpp32::FromWord(0xFFFF0000), 96);
    }
}

} // namespace vesk
