#include "engine/view/view.h"

#include "engine/base/perf_counter.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_cms.h"
#include "engine/document/engine_merged.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/layer/vector_render.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_aux_rows_internal.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_event.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_place_internal.h"
#include "engine/view/view_tile_cache.h"

#include "vesk/core/simd.h"
#include "vesk/core/tick.h"
#include "vesk/image/clip.h"
#include "vesk/memory/streamed_copy.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/rotzoom.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>

namespace vesk {

namespace {

double DocW(const CDovidEngine* e)
{
    return e ? double(e->Width()) : 0.0;
}
double DocH(const CDovidEngine* e)
{
    return e ? double(e->Height()) : 0.0;
}

// A view without a document still serialises its own work.
CDrawMutex& DrawLockOf(const CDovidEngine* e)
{
    static CDrawMutex detached;
    return e ? e->DrawLock() : detached;
}

// Timing counters of the redraw stages (developer reports).
constexpr int kBenchRefit = 1;
constexpr int kBenchRulers = 2;
constexpr int kBenchRaster = 3;
constexpr int kBenchAllocate = 4;
constexpr int kBenchTiles = 5;
constexpr int kBenchTileCopy = 7;
constexpr int kBenchCanvasOverlays = 8;
constexpr int kBenchRotZoom = 9;
constexpr int kBenchOverlayMerge = 10;

// The transform preview's texture filter at 0 (nearest) for one draft or budgeted redraw.
class CDraftInterpolation
{
public:
    explicit CDraftInterpolation(CDovidViewDraw* d) : draw(d), saved(d->interpolation)
    {
        draw->interpolation = 0;
    }
    ~CDraftInterpolation() { draw->interpolation = saved; }
    CDraftInterpolation(const CDraftInterpolation&) = delete;
    CDraftInterpolation& operator=(const CDraftInterpolation&) = delete;

private:
    CDovidViewDraw* draw;
    int saved;
};

} // namespace

CDovidView::CDovidView(CDovidEngine* e) : engine(e)
{
    info = new CDovidViewInfo(this);
    aux = new CDovidViewAux(this);
    floating = new CDovidViewFloating(this);
    draw = new CDovidViewDraw(this);
    filter = new CDovidViewFilter(this);
    event = new CDovidViewEvent(this);
    gpu = new CDovidViewGPU(this);
    view = new CImageView();
    viewCache = new CImageView();
    viewCanvas = new CImage32();
    auxRows = new CAuxRowsBuffer32();
    viewAux = new CImage32(auxRows);
    viewAux->Resize(1, 1);
    viewTmp = new CImage32();
    points = new std::vector<std::pair<double, double>>();
}

CDovidView::~CDovidView()
{
    delete info;
    delete aux;
    delete floating;
    delete draw;
    delete filter;
    delete event;
    delete gpu;
    delete view;
    delete viewCache;
    delete viewCanvas;
    delete viewAux;
    delete viewTmp;
    delete points;
}

void CDovidView::Resize(int w, int h)
{
    std::lock_guard<CDrawMutex> drawing(DrawLockOf(engine));
    TakeCanvasFromView();
    {
        std::lock_guard<NMutex> display(displayDirty.mutex);
        view->Resize(w, h);
        viewCache->Resize(w, h);
        // Queued regions of the old image no longer describe its pixels.
        displayDirty.Clear(view);
    }
    SyncViewCanvas();
    viewCanvas->Resize(w, h);
    viewAux->Resize(w, h);
    auxSpansKnown = false;
    auxRowsKnown = false;
    aux->Resize(w, h);
    gpu->Resize(w, h);
    clientWidth = w;
    clientHeight = h;
}

CImage32* CDovidView::ViewCanvas()
{
    TakeCanvasFromView();
    SyncViewCanvas();
    return viewCanvas;
}

void CDovidView::TakeCanvasFromView() const
{
    if (!canvasInView) return;
    canvasInView = false;
    CImage32* canvas = canvasIsTmp ? viewTmp : viewCanvas;
    const int w = view->Width(), h = view->Height();
    if (canvas->Width() != w || canvas->Height() != h || canvasSpans.size() != size_t(h)) return;
    CImageLockPixelGuard<const CImage32> from(view);
    CImageLockPixelGuard<const CImage32> to(canvas);
    for (int y = 0; y < h; ++y) {
        const auto [lo, hi] = canvasSpans[size_t(y)];
        const TBpp32* row = view->PixelAddressNC(0, y);
        TBpp32* out = canvas->PixelAddressNC(0, y);
        if (hi <= lo) {
            std::copy(row, row + w, out);
            continue;
        }
        std::copy(row, row + lo, out);
        std::copy(row + hi, row + w, out + hi);
    }
}

bool CDovidView::ComposesIntoView(bool all, const CUpdateViewState& state) const
{
    const CDovidSystem* sys = engine != nullptr ? engine->System() : nullptr;
    const int w = view->Width(), h = view->Height();
    return all && state.refit && state.budgetMs == 0 && !plainFrames &&
           !(sys != nullptr && sys->debugUpdateFlash) && viewCanvas->Width() == w &&
           viewCanvas->Height() == h && viewAux->Width() == w && viewAux->Height() == h;
}

void CDovidView::SyncViewCanvas()
{
    TakeCanvasFromView();
    if (!canvasIsTmp) return;
    canvasIsTmp = false;
    if (viewCanvas->Width() == viewTmp->Width() && viewCanvas->Height() == viewTmp->Height())
        viewCanvas->Copy(viewTmp);
}

bool CDovidView::IdentityMerge(const CUpdateViewState& state, bool sized) const
{
    const bool identity = !plainFrames && mergeZoom == 1.0 && info->Rot() == 0.0 && info->MirrorX() == 1.0 &&
                          info->MirrorY() == 1.0 && !IsAA(mergeZoom, info->Rot(), state);
    return identity &&
           (!sized || (viewTmp->Width() == viewCanvas->Width() && viewTmp->Height() == viewCanvas->Height()));
}

void CDovidView::UpdateViewCache()
{
    std::lock_guard<NMutex> display(displayDirty.mutex);
    viewCache->Resize(view->Width(), view->Height());
    viewCache->Copy(view);
}

unsigned CDovidView::SizeView() const
{
    uint64_t n = 0;
    for (const CImage32* i : {static_cast<const CImage32*>(viewTmp), static_cast<const CImage32*>(viewAux),
                              static_cast<const CImage32*>(viewCanvas), static_cast<const CImage32*>(view),
                              static_cast<const CImage32*>(viewCache)})
        n += uint64_t(i->Height()) * uint64_t(i->RowBytes());
    n += uint64_t(filter->SelectTileNum()) * 16384u;
    return unsigned(std::min<uint64_t>(n, 0xFFFFFFFFu));
}

// Geometry.

void CDovidView::ClientToImage(double cx, double cy, double& x, double& y) const
{
    if (!info->UseRM()) {
        info->ClientToImageOld(cx, cy, x, y);
        return;
    }
    const double z = info->Zoom();
    const double th = info->Rot();
    const double u = (cx - view->Width() / 2.0) * info->MirrorX();
    const double v = (cy - view->Height() / 2.0) * info->MirrorY();
    const double c = std::cos(th);
    const double s = std::sin(th);
    x = (u * c - v * s - info->ViewX()) / z + DocW(engine) / 2.0;
    y = (u * s + v * c - info->ViewY()) / z + DocH(engine) / 2.0;
}

void CDovidView::ImageToClient(double x, double y, double& cx, double& cy) const
{
    if (!info->UseRM()) {
        info->ImageToClientOld(x, y, cx, cy);
        return;
    }
    const double z = info->Zoom();
    const double th = info->Rot();
    const double a = (x - DocW(engine) / 2.0) * z + info->ViewX();
    const double b = (y - DocH(engine) / 2.0) * z + info->ViewY();
    const double c = std::cos(th);
    const double s = std::sin(th);
    cx = view->Width() / 2.0 + (a * c + b * s) * info->MirrorX();
    cy = view->Height() / 2.0 + (b * c - a * s) * info->MirrorY();
}

void CDovidView::GetViewCenter(double& x, double& y) const
{
    ClientToImage(clientWidth * 0.5, clientHeight * 0.5, x, y);
}

void CDovidView::SetViewCenter(double x, double y)
{
    const double z = info->Zoom();
    info->SetView((DocW(engine) / 2.0 - x) * z, (DocH(engine) / 2.0 - y) * z);
}

void CDovidView::SetViewCenter()
{
    info->SetView(0.0, 0.0);
}

void CDovidView::SetViewAt(double x, double y, double cx, double cy)
{
    SetViewCenter(x, y);
    // Only the horizontal mirror exists in practice, and only it is honoured here.
    const double r = (info->MirrorX() != 1.0 ? clientWidth - cx : cx) - clientWidth / 2.0;
    const double t = cy - clientHeight / 2.0;
    const double c = std::cos(info->Rot());
    const double s = std::sin(info->Rot());
    info->AddView(r * c - t * s, t * c + r * s);
}

NRECT CDovidView::ShownCanvasRect() const
{
    double x0 = 0.0, y0 = 0.0;
    info->ClientToImageOld(0.0, 0.0, x0, y0);
    const double iz = 1.0 / info->Zoom();
    NRECT r(TruncInt(x0), TruncInt(y0), TruncInt(view->Width() * iz), TruncInt(view->Height() * iz));
    if (info->Rot() != 0.0) {
        double bw = 0.0, bh = 0.0;
        MinRotRect(&r, info->Rot(), &bw, &bh);
        r.Set(TruncInt(r.x + r.width * 0.5 - bw * 0.5), TruncInt(r.y + r.height * 0.5 - bh * 0.5),
              TruncInt(bw), TruncInt(bh));
    }
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    const int w = engine ? engine->Width() : 0;
    const int h = engine ? engine->Height() : 0;
    r.width = std::min(r.width, w);
    r.height = std::min(r.height, h);
    return r;
}

bool CDovidView::ImageToViewRect(double x, double y, double w, double h, NRECT* out) const
{
    const double s = canvasZoom;
    double cx = 0.0, cy = 0.0;
    ImageToClient(x + w * 0.5, y + h * 0.5, cx, cy);
    if (info->UseRM()) {
        const int d = TruncInt(std::max(w, h) * s * std::sqrt(2.0) + 2.0);
        const int half = d / 2;
        out->Set(TruncInt(cx - half), TruncInt(cy - half), d, d);
        return true;
    }
    out->Set(TruncInt(cx - TruncInt(s * w * 0.5) - 1), TruncInt(cy - TruncInt(s * h * 0.5) - 1),
             TruncInt(s * w) + 2, TruncInt(s * h) + 2);
    return false;
}

void CDovidView::ImageToCanvasMipmap(double x, double y, double scale, const NRECT& tile, double& px,
                                     double& py)
{
    px = x * scale - tile.x * scale;
    py = y * scale - tile.y * scale;
}

void CDovidView::GetCzMz(double scale, double residual, double zoom)
{
    if (zoom > 1.0) {
        double cz = 128.0;
        for (double p = 2.0; p <= 64.0; p *= 2.0) {
            if (p >= zoom) {
                cz = p;
                break;
            }
        }
        canvasZoom = cz;
        mergeZoom = zoom / cz;
        return;
    }
    canvasZoom = scale;
    mergeZoom = residual;
}

void CDovidView::GetTopleftView(double& x, double& y) const
{
    const double z = info->Zoom();
    x = DocW(engine) * z * 0.5 - clientWidth * 0.5;
    y = DocH(engine) * z * 0.5 - clientHeight * 0.5;
}

void CDovidView::GetCenterView(double& x, double& y) const
{
    x = 0.0;
    y = 0.0;
}

// Scroll bars.

void CDovidView::SetScrollBar(QScrollBar* horizontal, QScrollBar* vertical)
{
    scrollH = horizontal;
    scrollV = vertical;
}

// Redraw requests.

void CDovidView::UpdateView()
{
    UpdateView(CUpdateViewState::Default());
}

void CDovidView::UpdateView(const CUpdateViewState& state)
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (engine->Working()) {
        // A long operation owns the document: show the last picture again.
        std::lock_guard<NMutex> display(displayDirty.mutex);
        displayDirty.Push(view, 0, 0, view->Width(), view->Height());
        return;
    }
    if (engine->CMS() != nullptr && engine->CMS()->Enabled()) engine->CMS()->CreateTransformAll();
    for (int i = 0; i < engine->LayerCount(); ++i)
        UpdateVectorCacheAt(i);
    UpdateViewPart(0, 0, 0, 0, state);
}

void CDovidView::UpdateViewPart(int x, int y, int w, int h, const CUpdateViewState& state)
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    bool all = false;
    if (Clipping(x, y, w, h, all)) return;

    const TMipInfo mip = info->MipInfo();
    GetCzMz(mip.scale, mip.residual, info->Zoom());
    const double magnification = std::max(canvasZoom, 1.0);
    // A part redraw reads the unrotated canvas image around its part too.
    if (tmpStale && !all) RefillViewTmp();
    // A whole redraw composes into the client image: at the identity geometry the tiles go straight there
    // (the unrotated canvas image is left alone), else the rotate-zoom writes there. Every other road, and
    // the rotate-zoom after a composed identity frame, reads the canvas image the last frame left.
    const bool identity = IdentityMerge(state, false);
    const bool compose = ComposesIntoView(all, state);
    const bool tilesIntoView = compose && identity;
    if (!compose || (!identity && canvasIsTmp)) TakeCanvasFromView();
    // Leaving the identity geometry: the client canvas image takes up what it skipped, before the refit
    // below changes the unrotated canvas image.
    if (canvasIsTmp && !identity) SyncViewCanvas();

    if (all) {
        if (state.refit) {
            CDovidBenchBlock timing(kBenchRefit);
            FitViewTmp(mergeZoom);
        }
        const CDovidSystem* sys = engine->System();
        if (sys != nullptr && sys->rulerShown && sys->rulerAvailable) {
            CDovidBenchBlock timing(kBenchRulers);
            aux->UpdateRuler();
        }
    }

    draw->PrepareTransformCache(mip.level);

    std::vector<NRECT>& sources = gpu->SourceTiles();
    std::vector<NRECT>& placements = gpu->Placements();
    PrepareCanvasMipmap(NRECT(0, 0, viewTmp->Width(), viewTmp->Height()), sources, placements, x, y, w, h,
                        mip.scale, magnification, mergeZoom);
    if (all && state.refit && !tilesIntoView) FillViewTmpOutside();
    {
        // Solo mode needs no bracket here: the drawer forces visibility for each tile itself.
        CDovidBenchBlock timing(kBenchRaster);
        RasterCanvasMipmap(state, sources, mip.scale, mip.level);
    }
    std::unique_lock<NMutex> display(displayDirty.mutex, std::defer_lock);
    MergeCanvasMipmap(x, y, w, h, all, magnification, sources, placements, state,
                      tilesIntoView || (compose && !identity) ? &display : nullptr);

    NRECT client(0, 0, clientWidth, clientHeight);
    if (!all) ImageToViewRect(x, y, w, h, &client);
    CDovidBenchBlock timing(kBenchOverlayMerge);
    UpdateAux(client, state);
    if (display.owns_lock())
        BlendAuxOverCanvas(state);
    else
        MergeView(client, state);
}

void CDovidView::UpdateViewPart(int x, int y, int w, int h)
{
    UpdateViewPart(x, y, w, h, CUpdateViewState::Default());
}

void CDovidView::UpdateViewPart(const NRECT* r, const CUpdateViewState& state)
{
    UpdateViewPart(r->x, r->y, r->width, r->height, state);
}

void CDovidView::UpdateViewPart(const NRECT* r)
{
    UpdateViewPart(r, CUpdateViewState::Default());
}

void CDovidView::UpdateViewDirty()
{
    std::lock_guard<CDrawMutex> drawing(DrawLockOf(engine));
    AddDirty();
    UpdateView();
}

void CDovidView::UpdateViewDraft()
{
    std::lock_guard<CDrawMutex> drawing(DrawLockOf(engine));
    CDraftInterpolation nearest(draw);
    AddDirty();
    UpdateView();
}

int CDovidView::UpdateViewOperating()
{
    if (engine == nullptr) return 0;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    CDraftInterpolation nearest(draw);
    const CDovidSystem* sys = engine->System();
    if (sys != nullptr && sys->viewDelay) {
        // Every tile stays on show until its turn comes.
        AddDirtyDelay();
        UpdateView(CUpdateViewState::Budgeted(sys->viewDelayMs));
    } else {
        AddDirty();
        UpdateView();
    }
    return gpu->DirtyTileNum();
}

bool CDovidView::UpdateViewDelay(bool keep)
{
    if (engine == nullptr) return false;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (!keep) AddDirtyDelay();
    const int before = gpu->DirtyTileNum();
    CDraftInterpolation nearest(draw);
    const CDovidSystem* sys = engine->System();
    UpdateView(CUpdateViewState::Budgeted(sys != nullptr ? sys->viewDelayMs : 20));
    return gpu->DirtyTileNum() != before;
}

void CDovidView::UpdateViewPattern()
{
    if (filter->WorkActive() && filter->PatternMode() && filter->WorkUpdateNeeded(32)) {
        filter->Pattern_Preview();
        return;
    }
    UpdateView();
}

void CDovidView::UpdateViewRoting()
{
    UpdateView(CUpdateViewState::LiveRotation());
}

// Dirty marking.

void CDovidView::AddDirty()
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (engine->Merged() != nullptr) engine->Merged()->AddDirty();
    gpu->Clear();
}

void CDovidView::AddDirty(int x, int y, int w, int h)
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (engine->Merged() != nullptr) engine->Merged()->AddDirty(x, y, w, h);
    // Tiles of the level on show are refreshed part by part; those of other levels are dropped.
    gpu->Dirt(NRECT(x, y, w, h), info->MipInfo().scale);
}

void CDovidView::AddDirty(const NRECT* r)
{
    AddDirty(r->x, r->y, r->width, r->height);
}

void CDovidView::AddDirtyAfterStroke(int x, int y, int w, int h)
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (engine->Merged() != nullptr) engine->Merged()->AddDirty(x, y, w, h);
}

void CDovidView::AddDirtyDelay()
{
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    if (engine->Merged() != nullptr) engine->Merged()->AddDirty();
    gpu->ClearDelay();
}

namespace {

// Undo and redo write a layer's pixels behind the edit copies' back. The next stroke on the layer starts
// from its copy and records the copy as the pixels it changed, so a copy left holding what the undo took
// away would bring it back with the stroke and with the stroke's own undo.
void FollowEditCopy(CDovidEngine* engine, CDovidLayer* layer, const NRECT* rect)
{
    if (engine->copyLayerId != layer->ID()) return;
    if (engine->ActiveLayer() != layer) {
        engine->copyLayerId = -1; // made again from the layer when it is next drawn on
        return;
    }
    if (rect)
        engine->UpdateCopy(rect->x, rect->y, rect->width, rect->height);
    else
        engine->UpdateCopy();
}

} // namespace

void CDovidView::LayerEdit(CDovidLayer* layer)
{
    if (engine == nullptr || layer == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    engine->SetLayerEdit(layer);
    layer->OnUpdate();
    FollowEditCopy(engine, layer, nullptr);
    // A whole-layer change (its look, its place, its kind) can reach any tile.
    AddDirty();
}

void CDovidView::LayerEdit(CDovidLayer* layer, const NRECT& rect)
{
    if (engine == nullptr || layer == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    engine->SetLayerEdit(layer);
    layer->OnUpdate(&rect);
    FollowEditCopy(engine, layer, &rect);
    AddDirty(rect.x + layer->OfsX(), rect.y + layer->OfsY(), rect.width, rect.height);
}

void CDovidView::LayerEdit(CDovidLayer* layer, bool active)
{
    (void)active; // the active layer needs nothing more here
    LayerEdit(layer);
}

void CDovidView::LayerMaskEdit(CDovidLayer* layer)
{
    if (engine == nullptr || layer == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    engine->SetLayerEdit(layer);
    if (CDovidLayerMask* mask = layer->Mask()) mask->OnUpdate();
    // The mask's edit copy is the active layer's; a stroke on the mask starts from it.
    if (engine->ActiveLayer() == layer) engine->UpdateCopyLM();
    AddDirty();
}

void CDovidView::LayerMaskEdit(CDovidLayer* layer, const NRECT& rect)
{
    if (engine == nullptr || layer == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    engine->SetLayerEdit(layer);
    CDovidLayerMask* mask = layer->Mask();
    if (mask == nullptr) {
        AddDirty();
        return;
    }
    mask->OnUpdate(&rect);
    if (engine->ActiveLayer() == layer) engine->UpdateCopyLM(rect.x, rect.y, rect.width, rect.height);
    AddDirty(rect.x + mask->OfsX(), rect.y + mask->OfsY(), rect.width, rect.height);
}

// Stages.

bool CDovidView::Clipping(int& x, int& y, int& w, int& h, bool& all)
{
    all = false;
    if (engine == nullptr) return true;
    const int dw = engine->Width();
    const int dh = engine->Height();
    if (IsAll(x, y, w, h)) {
        x = 0;
        y = 0;
        w = dw;
        h = dh;
        // The client canvas image would be filled with the outside colour here, but the whole-document
        // merge that follows writes every one of its pixels from the unrotated canvas image (which holds
        // that colour beyond the document): the fill would be a dead pass over the client.
        all = true;
        return false;
    }
    const TClipSize size{dw, dh};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return true;
    x = f.x;
    y = f.y;
    w = f.width;
    h = f.height;
    return false;
}

TBpp32 CDovidView::OutsideColor() const
{
    const CDovidSystem* sys = engine != nullptr ? engine->System() : nullptr;
    return sys != nullptr ? sys->outsideColor : TBpp32::FromWord(0xFF707070);
}

void CDovidView::InitViewTmp(const CImage32* client, double mz)
{
    int w = 0, h = 0;
    GetViewTmpSize(client->Width(), client->Height(), w, h, mz);
    viewTmp->Resize(w, h);
    viewTmp->Fill(OutsideColor());
    outsideKnown = false;
}

void CDovidView::FitViewTmp(double mz)
{
    int w = 0, h = 0;
    GetViewTmpSize(view->Width(), view->Height(), w, h, mz);
    if (w != viewTmp->Width() || h != viewTmp->Height()) outsideKnown = false;
    viewTmp->Resize(w, h);
}

void CDovidView::FillViewTmpOutside()
{
    const NRECT whole(0, 0, viewTmp->Width(), viewTmp->Height());
    const NRECT extent(originX, originY, TruncInt(DocW(engine) * canvasZoom),
                       TruncInt(DocH(engine) * canvasZoom));
    const NRECT inside = NRECT::And(&extent, &whole);
    const TBpp32 c = OutsideColor();
    // Pixels beyond the last refit's document part hold the colour already unless a merge wrote them since;
    // only the rest of each band is painted. (Painting a pixel of that colour again changes nothing.)
    const bool known = !plainFrames && outsideKnown && outsideColour == c && outsideWidth == whole.width &&
                       outsideHeight == whole.height;
    auto fill = [&](const NRECT& b) {
        if (b.width <= 0 || b.height <= 0) return;
        if (!known) {
            viewTmp->Fill(&b, c);
            return;
        }
        const NRECT old = NRECT::And(&b, &outsideInside);
        if (old.width > 0 && old.height > 0) viewTmp->Fill(&old, c);
        for (const NRECT& w : outsideWritten) {
            const NRECT part = NRECT::And(&b, &w);
            if (part.width > 0 && part.height > 0) viewTmp->Fill(&part, c);
        }
    };
    if (inside.width <= 0 || inside.height <= 0) {
        fill(whole);
    } else {
        // Above, below, left and right of the document's part.
        const NRECT bands[] = {NRECT(0, 0, whole.width, inside.y),
                               NRECT(0, inside.Bottom(), whole.width, whole.height - inside.Bottom()),
                               NRECT(0, inside.y, inside.x, inside.height),
                               NRECT(inside.Right(), inside.y, whole.width - inside.Right(), inside.height)};
        for (const NRECT& b : bands)
            fill(b);
    }
    outsideKnown = !plainFrames;
    outsideInside = inside.width > 0 && inside.height > 0 ? inside : NRECT();
    outsideColour = c;
    outsideWidth = whole.width;
    outsideHeight = whole.height;
    outsideWritten.clear();
}

void CDovidView::NoteOutsideWrite(const NRECT& r)
{
    if (!outsideKnown || r.width <= 0 || r.height <= 0 || outsideInside.Inside(&r)) return;
    // Past a few hundred rectangles (many partial redraws between refits) the next refit paints it all.
    if (outsideWritten.size() >= 512) {
        outsideKnown = false;
        outsideWritten.clear();
        return;
    }
    outsideWritten.push_back(r);
}

void CDovidView::GetViewTmpSize(int w, int h, int& outW, int& outH, double mz) const
{
    if (mz == 1.0 && info->Rot() == 0.0) {
        outW = w;
        outH = h;
        return;
    }
    const NRECT r(0, 0, w + 2, h + 2);
    double bw = 0.0, bh = 0.0;
    MinRotRect(&r, info->Rot(), &bw, &bh);
    outW = TruncInt(bw / mz + 1.0);
    outH = TruncInt(bh / mz + 1.0);
    if (outW & 1) ++outW;
    if (outH & 1) ++outH;
}

void CDovidView::PrepareCanvasMipmap(const NRECT& imageRect, std::vector<NRECT>& src, std::vector<NRECT>& dst,
                                     int x, int y, int w, int h, double scale, double magnification,
                                     double mz)
{
    src.clear();
    dst.clear();
    if (engine == nullptr) return;
    const int g = TruncInt(128.0 / scale);
    if (g <= 0) return;
    NRECT range(x, y, w, h);
    range.AlignDiv(g);
    const double r = scale * magnification;
    const double dw = engine->Width();
    const double dh = engine->Height();
    const int iw = imageRect.width;
    const int ih = imageRect.height;
    originX = TruncInt(iw * 0.5 - r * dw * 0.5 + info->ViewX() / mz);
    originY = TruncInt(ih * 0.5 - r * dh * 0.5 + info->ViewY() / mz);
    const int a = int(std::ceil(128.0 * magnification));
    for (int j = range.y; j < range.y + range.height; ++j) {
        const int py = originY + TruncInt(j * 128.0 * magnification);
        if (py < -a) continue;
        if (py >= ih) break;
        for (int i = range.x; i < range.x + range.width; ++i) {
            const int px = originX + TruncInt(i * 128.0 * magnification);
            if (px < -a) continue;
            if (px >= iw) break;
            dst.emplace_back(px, py, a, a);
            src.emplace_back(g * i, g * j, g, g);
        }
    }
}

void CDovidView::RasterCanvasMipmap(const CUpdateViewState& state, const std::vector<NRECT>& list,
                                    double scale, int level)
{
    if (list.empty()) return;
    // Every tile of this pass asks the same frame test of every layer: it is made once here, not per tile.
    std::optional<CAnimeFrameTest> frames;
    if (engine && engine->Animation() && engine->Animation()->Enabled()) frames.emplace(*engine);
    struct CShared
    {
        CDovidViewDraw* d;
        ~CShared() { d->redrawFrames = nullptr; }
    } shared{draw};
    draw->redrawFrames = frames ? &*frames : nullptr;
    int hits = 0;
    if (NMultiThread() && list.size() >= 16) {
        std::vector<CGPUCacheThread> records;
        records.reserve(list.size());
        std::atomic<int32_t> rendered{0};
        const uint64_t start = NTick();
        {
            CDovidBenchBlock timing(kBenchAllocate);
            // A slot handed out twice in one pass (its first tile was evicted for a later one) is rendered
            // once, for the later tile: two workers must never share a slot.
            std::vector<int> recordOfSlot(size_t(gpu->SlotNum()), -1);
            for (const NRECT& r : list) {
                const int slot = gpu->Allocate(r.x, r.y, scale);
                if (slot < 0) {
                    ++hits;
                    continue;
                }
                CGPUCacheThread t;
                t.x = r.x;
                t.y = r.y;
                t.level = level;
                t.scale = scale;
                t.slot = slot;
                t.cache = gpu;
                t.drawer = draw;
                t.start = start;
                t.budgetMs = state.budgetMs;
                t.rendered = &rendered;
                int& index = recordOfSlot[size_t(slot)];
                if (index >= 0) {
                    records[size_t(index)] = t;
                } else {
                    index = int(records.size());
                    records.push_back(t);
                }
            }
        }
        if (!records.empty()) {
            CDovidBenchBlock timing(kBenchTiles);
            std::vector<void*> params(records.size());
            for (size_t i = 0; i < records.size(); ++i)
                params[i] = &records[i];
            // The budget is kept by the records themselves, not by the runner's time limit: every record is
            // taken before the runner returns, so no late worker can reach this stack afterwards.
            NRunInfo run(&CGPUCacheThread::Func);
            NRunTask(&run, params);
        }
    } else {
        CDovidBenchBlock timing(kBenchTiles);
        const uint64_t t0 = NTick();
        for (const NRECT& r : list) {
            bool hit = false;
            gpu->Get(draw, r.x, r.y, level, scale, hit, false);
            if (hit) ++hits;
            // The tiles left over stay dirty or missing for a later redraw. Only a rendered tile ends the
            // run, so that every budgeted redraw makes progress however coarse the clock.
            if (!hit && state.budgetMs != 0 && NTick() - t0 >= state.budgetMs) break;
        }
    }
    gpu->SetHitPercent(int(int64_t(hits) * 100 / int64_t(list.size())));
}

void CDovidView::RasterCanvasMipmap(const CUpdateViewState& state)
{
    const TMipInfo mip = info->MipInfo();
    GetCzMz(mip.scale, mip.residual, info->Zoom());
    RasterCanvasMipmap(state, gpu->SourceTiles(), mip.scale, mip.level);
}

namespace {

// Whether the rectangles cover r exactly without overlapping, as bands: rows of equal top and height, each
// running edge to edge across r, the bands stacked from r's top to its bottom. (Any other layout answers
// false, though it may tile r.)
bool NTilesRect(std::vector<NRECT>& parts, const NRECT& r)
{
    std::sort(parts.begin(), parts.end(),
              [](const NRECT& a, const NRECT& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    int y = r.y;
    for (size_t i = 0; i < parts.size();) {
        const NRECT& first = parts[i];
        if (first.y != y || first.x != r.x) return false;
        int x = r.x;
        for (; i < parts.size() && parts[i].y == first.y; ++i) {
            if (parts[i].x != x || parts[i].height != first.height) return false;
            x += parts[i].width;
        }
        if (x != r.x + r.width) return false;
        y += first.height;
    }
    return y == r.y + r.height;
}

// Whether no two of the rectangles share a pixel, read as bands: rows of equal top and height whose parts
// follow each other left to right, each band below the last. (Any other layout answers false, though its
// parts may be apart.)
bool NApartAsBands(std::vector<NRECT> parts)
{
    std::sort(parts.begin(), parts.end(),
              [](const NRECT& a, const NRECT& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    int64_t below = INT64_MIN;
    for (size_t i = 0; i < parts.size();) {
        const NRECT& first = parts[i];
        if (first.y < below) return false;
        int64_t right = INT64_MIN;
        for (; i < parts.size() && parts[i].y == first.y; ++i) {
            if (parts[i].height != first.height || parts[i].x < right) return false;
            right = int64_t(parts[i].x) + parts[i].width;
        }
        below = int64_t(first.y) + first.height;
    }
    return true;
}

// Whether the rectangle, grown by margin on every side, meets the convex quadrilateral.
bool NRectMeetsQuad(const NRECT& r, const double q[4][2], double margin)
{
    const double x0 = r.x - margin, y0 = r.y - margin;
    const double x1 = double(r.x) + r.width + margin, y1 = double(r.y) + r.height + margin;
    const double rect[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Separated along one of the rectangle's axes or one of the quadrilateral's edge normals, or not at all.
    double qx0 = q[0][0], qx1 = q[0][0], qy0 = q[0][1], qy1 = q[0][1];
    for (int i = 1; i < 4; ++i) {
        qx0 = std::min(qx0, q[i][0]);
        qx1 = std::max(qx1, q[i][0]);
        qy0 = std::min(qy0, q[i][1]);
        qy1 = std::max(qy1, q[i][1]);
    }
    if (qx1 < x0 || qx0 > x1 || qy1 < y0 || qy0 > y1) return false;
    for (int e = 0; e < 4; ++e) {
        const double* a = q[e];
        const double* b = q[(e + 1) % 4];
        const double nx = a[1] - b[1], ny = b[0] - a[0];
        const double* inner = q[(e + 2) % 4];
        const double side = nx * (inner[0] - a[0]) + ny * (inner[1] - a[1]);
        if (side == 0.0) continue;
        bool apart = true;
        for (const auto& c : rect)
            if ((nx * (c[0] - a[0]) + ny * (c[1] - a[1])) * side >= 0.0) apart = false;
        if (apart) return false;
    }
    return true;
}

// Below this many pixels a merge's copies stay on the redrawing thread: the workers would take longer to
// wake than the copies take.
constexpr int64_t kWorkersPixels = 262144;

// One placement of a merge, copied on a worker.
struct TPlaceJob
{
    const std::function<void(size_t)>* copy = nullptr;
    size_t index = 0;

    static void Func(void* task)
    {
        const TPlaceJob* j = static_cast<const TPlaceJob*>(GetTaskFuncParam(task));
        (*j->copy)(j->index);
    }
};

// The unrotated canvas image as a whole frame's placements would leave it, a row at a time: where a
// placement writes, its tile's pixels magnified 2^shift times (the nearest stretch of the copy), elsewhere
// the canvas image's own pixels; a later placement over an earlier one wins, as in the copies.
class CPlacedRows final : public CRotZoomRowSource
{
public:
    struct TPart
    {
        NRECT written;      // inside the canvas image
        int px = 0, py = 0; // the placement's top-left, where the image's pixel (0, 0) lands
        const CImage32* image = nullptr;
        int shift = 0; // the image magnified 2^shift times
    };

    CPlacedRows(const CImage32* c, std::vector<TPart> p) : canvas(c), parts(std::move(p)) {}
    int Width() const override { return canvas->Width(); }
    int Height() const override { return canvas->Height(); }

    const TBpp32* Row(int y, int first, int count, TBpp32* buffer) const override
    {
        const int end = first + count;
        thread_local std::vector<std::pair<int, int>> spans;
        spans.clear();
        for (const TPart& p : parts) {
            const NRECT& w = p.written;
            if (y < w.y || y >= w.Bottom()) continue;
            const int a = std::max(w.x, first), b = std::min(w.Right(), end);
            if (a < b) spans.emplace_back(a, b);
        }
        const TBpp32* own = canvas->PixelAddressNC(first, y);
        if (spans.empty()) return own;
        std::sort(spans.begin(), spans.end());
        int at = first;
        for (const auto& [a, b] : spans) {
            if (a > at) std::copy(own + (at - first), own + (a - first), buffer + (at - first));
            at = std::max(at, b);
        }
        if (at < end) std::copy(own + (at - first), own + count, buffer + (at - first));
        TBpp32* out = buffer - first;
        for (const TPart& p : parts) {
            const NRECT& w = p.written;
            if (y < w.y || y >= w.Bottom()) continue;
            const int a = std::max(w.x, first), b = std::min(w.Right(), end);
            if (a >= b) continue;
            const TBpp32* from = p.image->PixelAddressNC(0, (y - p.py) >> p.shift);
            if (p.shift == 0) {
                std::copy(from + (a - p.px), from + (b - p.px), out + a);
                continue;
            }
            for (int x = a; x < b; ++x)
                out[x] = from[(x - p.px) >> p.shift];
        }
        return buffer;
    }

private:
    const CImage32* canvas;
    std::vector<TPart> parts;
};

} // namespace

void CDovidView::MergeCanvasMipmap(int x, int y, int w, int h, bool all, double magnification,
                                   const std::vector<NRECT>& list, const std::vector<NRECT>& places,
                                   const CUpdateViewState& state, std::unique_lock<NMutex>* display,
                                   bool placeOnly)
{
    const CDovidSystem* sys = engine != nullptr ? engine->System() : nullptr;
    const bool overlays = !state.live && sys != nullptr && sys->overlayShown;
    const NRECT whole(0, 0, viewTmp->Width(), viewTmp->Height());
    NRECT extent;
    if (engine != nullptr)
        extent.Set(originX, originY, TruncInt(engine->Width() * canvasZoom),
                   TruncInt(engine->Height() * canvasZoom));
    const NRECT onCanvas = NRECT::And(&extent, &whole);
    const bool identity = IdentityMerge(state, true);
    // The image the tiles are copied into: the client image itself when this whole redraw composes there at
    // the identity geometry (it is the same size as the unrotated canvas image then).
    CImage32* canvas = viewTmp;

    NRECT updated;
    bool gridDrawn = false;
    if (engine != nullptr) {
        CDovidBenchBlock timing(kBenchTileCopy);
        const TMipInfo mip = info->MipInfo();
        const double scale = mip.scale;
        const NRECT clipped(x, y, w, h);
        const int k = TruncInt(magnification);
        const CBltInfo<TBpp32> stretch;
        const size_t n = std::min(list.size(), places.size());
        // Where placement i lands in the unrotated canvas image (null when it is left as it was); with draw,
        // its tile is copied there too.
        // Stale tiles are shown until their turn comes; missing ones leave the placement as it was.
        std::vector<const CImage32*> tiles(n);
        std::vector<int> slotOf(n, -1);
        bool missing = false;
        for (size_t i = 0; i < n; ++i) {
            slotOf[i] = gpu->CachedSlot(list[i].x, list[i].y, scale);
            tiles[i] = gpu->SlotImage(slotOf[i]);
            missing = missing || tiles[i] == nullptr;
        }
        if (display != nullptr && identity && all) {
            if (missing) {
                // What a missing tile leaves is the canvas image's own: composed the plain way.
                display = nullptr;
                TakeCanvasFromView();
                FillViewTmpOutside();
            } else {
                display->lock();
                canvas = view;
                // The composed frame writes every pixel of the client image: the document's part from the
                // tiles, the rest in the outside colour first (as the refit paints the canvas image).
                outsideKnown = false;
                const NRECT inside = NRECT::And(&extent, &whole);
                const TBpp32 c = OutsideColor();
                if (inside.width <= 0 || inside.height <= 0) {
                    view->Fill(&whole, c);
                } else {
                    const NRECT bands[] = {
                        NRECT(0, 0, whole.width, inside.y),
                        NRECT(0, inside.Bottom(), whole.width, whole.height - inside.Bottom()),
                        NRECT(0, inside.y, inside.x, inside.height),
                        NRECT(inside.Right(), inside.y, whole.width - inside.Right(), inside.height)};
                    for (const NRECT& b : bands)
                        if (b.width > 0 && b.height > 0) view->Fill(&b, c);
                }
            }
        }
        auto place = [&](size_t i, bool draw) -> NRECT {
            const NRECT& s = list[i];
            const NRECT& p = places[i];
            const CImage32* tile = tiles[i];
            if (tile == nullptr) return NRECT();
            NRECT written;
            if (scale >= 1.0 && !clipped.Inside(&s)) {
                const NRECT in = NRECT::And(&s, &clipped);
                if (in.IsNull()) return NRECT();
                const int ox = in.x % 128;
                const int oy = in.y % 128;
                if (magnification <= 1.0) {
                    written.Set(p.x + ox, p.y + oy, in.width, in.height);
                    if (draw) canvas->Blt(written.x, written.y, tile, ox, oy, in.width, in.height);
                } else {
                    written.Set(p.x + ox * k, p.y + oy * k, in.width * k, in.height * k);
                    if (draw)
                        canvas->BltStr(&stretch, written.x, written.y, written.width, written.height, tile,
                                       ox, oy, in.width, in.height);
                }
            } else if (magnification <= 1.0) {
                written.Set(p.x, p.y, tile->Width(), tile->Height());
                if (draw) canvas->Blt(p.x, p.y, tile);
            } else {
                written = p;
                if (draw) canvas->BltStr(&stretch, p.x, p.y, p.width, p.height, tile);
            }
            return written;
        };
        // The grid is drawn over each placement right after its copy, while its pixels are in cache, when the
        // placements tile what they span without a gap: every pixel then gets the grid once over its final
        // copy, as the grid over their bounding rectangle afterwards would give it.
        std::vector<NRECT> parts, written(n);
        for (size_t i = 0; i < n; ++i) {
            written[i] = place(i, false);
            updated.Add(&written[i]);
            if (overlays && !plainFrames && !onCanvas.IsNull()) {
                const NRECT part = NRECT::And(&written[i], &onCanvas);
                if (!part.IsNull()) parts.push_back(part);
            }
        }
        // What the copies write beyond the last refit's document part no longer holds the outside colour.
        for (size_t i = 0; i < n && outsideKnown; ++i)
            NoteOutsideWrite(written[i]);
        const NRECT span = NRECT::And(&updated, &onCanvas);
        const bool gridEach = !parts.empty() && NTilesRect(parts, span);
        // A whole frame places each tile as the cache keeps it beside the tile: magnified, with the grid
        // over it (each pixel gets the same writes as over the canvas image), so that a frame whose tiles
        // did not change since the last one copies them and nothing more. The grid's lines keep their
        // distance from the canvas origin, so a panned frame finds them where they were.
        uint64_t look = 0;
        if (gridEach) {
            const CDovidViewAux::TGridLook now = aux->GridLook();
            if (!(now == shownLook)) {
                shownLook = now;
                ++shownLookId;
            }
            if (now.drawn) look = shownLookId;
        }
        const bool aa = IsAA(mergeZoom, info->Rot(), state);
        const CVector2<double> axis(info->MirrorX(), info->MirrorY());
        const int cx = TruncInt(viewTmp->Width() * 0.5);
        const int cy = TruncInt(viewTmp->Height() * 0.5);
        bool direct = display != nullptr && all && !identity && !missing && !plainFrames && !placeOnly &&
                      k >= 2 && (k & (k - 1)) == 0 && double(k) == magnification &&
                      (!overlays || (!aux->CanvasMarksShown() && (look != 0 || !aux->GridLook().drawn))) &&
                      RotZoomReadsRows(view, viewTmp->Width(), viewTmp->Height(), info->Rot(), mergeZoom, aa,
                                       &axis, cx, cy);
        // A composed whole frame that turns or zooms the unrotated canvas image reads only its part under the
        // client turned back: the placements wholly outside that part are left out, and the image counts
        // as out of date for whatever reads it next (see tmpStale).
        std::vector<uint8_t> unseen(n, 0);
        bool anyUnseen = false;
        double corners[4][2];
        if (display != nullptr && all && !identity && !missing && !plainFrames && !placeOnly && !direct &&
            RotZoomSourceCorners(view, info->Rot(), mergeZoom, &axis, cx, cy, corners)) {
            for (size_t i = 0; i < n; ++i)
                if (!written[i].IsNull() && !NRectMeetsQuad(written[i], corners, 4.0)) {
                    unseen[i] = 1;
                    anyUnseen = true;
                }
        }
        std::vector<CImage32*> shown(n, nullptr);
        std::vector<uint8_t> shownCurrent(n, 0);
        // Read magnified straight from the tiles, a frame without the grid keeps no placement images.
        const bool placeShown =
            all && !plainFrames && (look != 0 || (magnification > 1.0 && !(direct && look == 0)));
        if (placeShown) {
            for (size_t i = 0; i < n; ++i) {
                if (tiles[i] == nullptr || written[i].IsNull() || unseen[i]) continue;
                bool current = false;
                // Every road reads a placement's image only where the placement is written.
                const NRECT& p = places[i];
                const int width = std::min(p.width, written[i].Right() - p.x);
                const int height = std::min(p.height, written[i].Bottom() - p.y);
                shown[i] = gpu->Shown(slotOf[i], k, look, width, height, current);
                shownCurrent[i] = current ? 1 : 0;
            }
        }
        // Brings placement i's kept image up to date: its tile as placed (magnified), and the grid over its
        // part inside the document when the frame shows one.
        const auto refreshOne = [&](size_t i) {
            const NRECT& p = places[i];
            if (magnification <= 1.0)
                shown[i]->Blt(0, 0, tiles[i]);
            else
                shown[i]->BltStr(&stretch, 0, 0, p.width, p.height, tiles[i]);
            if (look == 0) return;
            NRECT local = NRECT::And(&p, &extent);
            local.Move(-p.x, -p.y);
            const NRECT image(0, 0, shown[i]->Width(), shown[i]->Height());
            local = NRECT::And(&local, &image);
            if (!local.IsNull() && local.width > 0 && local.height > 0)
                aux->DrawShapeGridUnrecorded(shown[i], local, p.x, p.y);
        };
        // The stale kept images of the roads that read them in place, refreshed on the workers when they
        // are pixels enough to be worth waking them for (each image is its own and is written once).
        const auto refreshShown = [&](const std::vector<size_t>& stale) {
            int64_t pixels = 0;
            for (size_t i : stale)
                pixels += int64_t(places[i].width) * places[i].height;
            if (!NMultiThread() || stale.size() < 2 || pixels < kWorkersPixels) {
                for (size_t i : stale)
                    refreshOne(i);
                return;
            }
            const std::function<void(size_t)> refresh = [&](size_t j) { refreshOne(stale[j]); };
            std::vector<TPlaceJob> jobs(stale.size());
            std::vector<void*> params;
            for (size_t j = 0; j < stale.size(); ++j) {
                jobs[j].copy = &refresh;
                jobs[j].index = j;
                params.push_back(&jobs[j]);
            }
            NRunInfo run(&TPlaceJob::Func);
            NRunTask(&run, params);
        };
        // A composed whole frame magnified by a power of two and zoomed at 0 or 180 degrees, with nothing
        // drawn over the canvas image but the grid of the placement images, reads its rows from the tiles
        // (or those images) themselves: the rotate-zoom gets the pixels the copies would have left, without
        // the canvas image being written and read back.
        for (size_t i = 0; i < n && direct; ++i)
            direct = tiles[i]->Width() * k == places[i].width && tiles[i]->Height() * k == places[i].height &&
                     (look == 0 || written[i].IsNull() || shown[i] != nullptr);
        if (direct) {
            int shift = 0;
            while ((1 << shift) < k)
                ++shift;
            std::vector<CPlacedRows::TPart> from;
            std::vector<size_t> stale;
            from.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const NRECT in = NRECT::And(&written[i], &whole);
                if (written[i].IsNull() || in.IsNull() || in.width <= 0 || in.height <= 0) continue;
                // Without the grid the tiles are read magnified; with it, the placement images that hold it.
                if (look == 0) {
                    from.push_back({in, places[i].x, places[i].y, tiles[i], shift});
                    continue;
                }
                from.push_back({in, places[i].x, places[i].y, shown[i], 0});
                if (!shownCurrent[i]) stale.push_back(i);
            }
            refreshShown(stale);
            gpu->TrimShown(look != 0 ? 2 * n : 0);
            tmpStale = true;
            if (!canvasIsTmp)
                canvasInView = false;
            else
                SyncViewCanvas();
            display->lock();
            const CPlacedRows rows(viewTmp, std::move(from));
            CImageLockPixelGuard<const CImage32> tmpLock(viewTmp);
            BltZoomRows32MT(view, rows, info->Rot(), mergeZoom, &axis, cx, cy, NMultiThread());
            return;
        }
        // A composed whole frame turned at an angle reads the placements where they lie: the rotate-zoom
        // samples each one's image (the tile itself, or the image kept beside it, magnified and with the
        // grid) in place of the canvas image it would have been copied into, and between them the canvas
        // image's own pixels, the outside colour the refit painted. Only magnified frames go this way: an
        // unmagnified tile is small enough that a turned row crosses a seam every hundred samples or so, and
        // the samples there, whose taps are gathered one by one, cost more than the copy they save.
        const bool turned =
            display != nullptr && all && !identity && !missing && !plainFrames && !placeOnly && !direct &&
            aa && magnification > 1.0 &&
            (!overlays || (!aux->CanvasMarksShown() && (look != 0 || !aux->GridLook().drawn))) &&
            RotZoomTurns(view, viewTmp->Width(), viewTmp->Height(), info->Rot(), mergeZoom, &axis, cx, cy);
        if (turned) {
            std::vector<TRotZoomPart> from;
            std::vector<size_t> stale;
            bool placed = true;
            from.reserve(n);
            for (size_t i = 0; i < n && placed; ++i) {
                const NRECT in = NRECT::And(&written[i], &whole);
                if (unseen[i] || written[i].IsNull() || in.IsNull() || in.width <= 0 || in.height <= 0)
                    continue;
                // Without kept images the frame is neither magnified nor gridded: the tile is what lands.
                const CImage32* image = placeShown ? shown[i] : tiles[i];
                placed = image != nullptr;
                from.push_back({in, places[i].x, places[i].y, image});
                if (shown[i] != nullptr && !shownCurrent[i]) stale.push_back(i);
            }
            CRotZoomParts parts;
            if (placed && parts.Set(viewTmp, from)) {
                refreshShown(stale);
                gpu->TrimShown(placeShown ? 2 * n : 0);
                tmpStale = true;
                if (!canvasIsTmp)
                    canvasInView = false;
                else
                    SyncViewCanvas();
                display->lock();
                BltRotZoomParts32MT(view, parts, info->Rot(), mergeZoom, &axis, cx, cy, NMultiThread());
                return;
            }
        }
        // A composed frame at the identity geometry writes every pixel of the client image from the tiles
        // as they are (no grid shown over them, nothing magnified): those copies go around the caches.
        bool streamed = false;
        if (canvas == view && magnification <= 1.0 && look == 0 && !plainFrames &&
            NSimdLevel() != TSimdLevel::Plain) {
            int64_t pixels = 0;
            for (size_t i = 0; i < n; ++i)
                if (!written[i].IsNull()) pixels += int64_t(written[i].width) * written[i].height;
            streamed = pixels >= kWorkersPixels;
        }
        const std::function<void(size_t)> copy = [&](size_t i) {
            if (unseen[i]) return;
            if (CImage32* image = shown[i]) {
                const NRECT& p = places[i];
                if (!shownCurrent[i]) refreshOne(i);
                const NRECT& w = written[i];
                canvas->Blt(w.x, w.y, image, w.x - p.x, w.y - p.y, w.width, w.height);
                return;
            }
            if (streamed) {
                // Straight into the client image, whose next reader is the display's copy, from memory.
                const NRECT& p = places[i];
                const CImage32* tile = tiles[i];
                const NRECT client(0, 0, view->Width(), view->Height());
                const NRECT onTile(p.x, p.y, tile->Width(), tile->Height());
                NRECT d = NRECT::And(&written[i], &client);
                d = NRECT::And(&d, &onTile);
                if (d.IsNull() || d.width <= 0 || d.height <= 0) return;
                CImageLockPixelGuard<const CImage32> tileLock(tile);
                CImageLockPixelGuard<CImage32> viewLock(view);
                for (int r = 0; r < d.height; ++r)
                    NCopyStreamed(view->PixelAddressNC(d.x, d.y + r),
                                  tile->PixelAddressNC(d.x - p.x, d.y - p.y + r),
                                  size_t(d.width) * sizeof(TBpp32));
                NStreamFence();
                return;
            }
            if (gridEach && magnification <= 1.0 && !written[i].IsNull()) {
                // An unstretched placement is copied a band of rows at a time with the grid drawn over the
                // band at once, while its rows are still in the first-level cache: the grid's lines touch
                // every row, so over a whole tile each of their pixels would be a cache miss. Each pixel
                // gets the same copy and the same grid writes in the same order as over the whole tile.
                const NRECT& w = written[i];
                const int sx = w.x - places[i].x, sy = w.y - places[i].y;
                constexpr int kBand = 16;
                for (int r = 0; r < w.height; r += kBand) {
                    const int rows = std::min(kBand, w.height - r);
                    canvas->Blt(w.x, w.y + r, tiles[i], sx, sy + r, w.width, rows);
                    const NRECT band(w.x, w.y + r, w.width, rows);
                    const NRECT part = NRECT::And(&band, &onCanvas);
                    if (!part.IsNull() && part.width > 0 && part.height > 0)
                        aux->DrawShapeGridUnrecorded(canvas, part);
                }
                return;
            }
            if (place(i, true).IsNull() || !gridEach) return;
            const NRECT part = NRECT::And(&written[i], &onCanvas);
            if (!part.IsNull() && part.width > 0 && part.height > 0)
                aux->DrawShapeGridUnrecorded(canvas, part);
        };
        // Placements that share no pixel are copied on the workers, each with its grid: every pixel gets
        // the same writes in the same order as on one thread.
        std::vector<NRECT> drawn;
        int64_t area = 0;
        if (NMultiThread() && !plainFrames && n >= 2) {
            drawn.reserve(n);
            for (size_t i = 0; i < n; ++i)
                if (const NRECT& r = written[i]; !r.IsNull() && !unseen[i]) {
                    drawn.push_back(r);
                    area += int64_t(r.width) * r.height;
                }
        }
        if (drawn.size() >= 2 && area >= kWorkersPixels && NApartAsBands(drawn)) {
            std::vector<TPlaceJob> jobs(n);
            std::vector<void*> params;
            params.reserve(n);
            for (size_t i = 0; i < n; ++i)
                if (!written[i].IsNull() && !unseen[i]) {
                    jobs[i].copy = &copy;
                    jobs[i].index = i;
                    params.push_back(&jobs[i]);
                }
            CImageLockPixelGuard<CImage32> lock(canvas);
            NRunInfo run(&TPlaceJob::Func);
            // Plain copies fill the memory's bandwidth with a few threads; more only cost wake-ups, and on a
            // loaded machine chances of one held off its processor with a placement in hand.
            if (magnification <= 1.0 && (!gridEach || streamed)) run.threadLimit = 4;
            NRunTask(&run, params);
        } else {
            for (size_t i = 0; i < n; ++i)
                copy(i);
        }
        if (gridEach) gridDrawn = true;
        // The placement images of the frames panned to and fro stay; older ones go.
        if (all) gpu->TrimShown(placeShown ? 2 * n : 0);
        if (all && !missing) tmpStale = anyUnseen;
    }

    // Canvas-space overlays, inside the document's extent in the unrotated canvas image.
    if (overlays && !updated.IsNull()) {
        CDovidBenchBlock timing(kBenchCanvasOverlays);
        const NRECT onImage = NRECT::And(&updated, &whole);
        const NRECT clip = NRECT::And(&extent, &onImage);
        if (!clip.IsNull()) {
            NoteOutsideWrite(clip);
            if (!gridDrawn) aux->DrawShapeGrid(canvas, clip);
            aux->DrawBrushSnap(canvas, clip);
            aux->DrawBrushScript(canvas, clip, 0);
        }
    }

    if (placeOnly) return;
    NRECT client(0, 0, clientWidth, clientHeight);
    if (!all) ImageToViewRect(x, y, w, h, &client);

    // The unrotated canvas image's centre lands on the client centre, turned and mirrored.
    CDovidBenchBlock timing(kBenchRotZoom);
    if (identity) {
        canvasIsTmp = true;
        return;
    }
    // Composed, the rotate-zoom below writes the client image in place of the client canvas image, which
    // takes its pixels back from there when asked: what the last composed frame left for it to take back
    // is out of date, and is not copied first.
    if (all && display != nullptr && !canvasIsTmp)
        canvasInView = false;
    else
        SyncViewCanvas();
    const bool aa = IsAA(mergeZoom, info->Rot(), state);
    const int cx = TruncInt(viewTmp->Width() * 0.5);
    const int cy = TruncInt(viewTmp->Height() * 0.5);
    const CVector2<double> axis(info->MirrorX(), info->MirrorY());
    if (all) {
        // Composed, the rotate-zoom writes every pixel of the client image in place of the client canvas
        // image's.
        CImage32* target = viewCanvas;
        if (display != nullptr) {
            display->lock();
            target = view;
        }
        if (NMultiThread())
            BltRotZoom32MT(target, viewTmp, info->Rot(), mergeZoom, aa, &axis, cx, cy);
        else
            BltRotZoom32(target, viewTmp, info->Rot(), mergeZoom, aa, &axis, cx, cy);
        return;
    }
    if (NMultiThread() && int64_t(client.width) * client.height >= kWorkersPixels)
        BltRotZoom32MT(viewCanvas, viewTmp, info->Rot(), mergeZoom, aa, &axis, client.x, client.y,
                       client.width, client.height, cx, cy);
    else
        BltRotZoom32(viewCanvas, viewTmp, info->Rot(), mergeZoom, aa, &axis, client.x, client.y, client.width,
                     client.height, cx, cy);
}

void CDovidView::RefillViewTmp()
{
    tmpStale = false;
    if (engine == nullptr) return;
    std::lock_guard<CDrawMutex> drawing(engine->DrawLock());
    const TMipInfo mip = info->MipInfo();
    GetCzMz(mip.scale, mip.residual, info->Zoom());
    const double magnification = std::max(canvasZoom, 1.0);
    const CUpdateViewState& state = CUpdateViewState::Default();
    draw->PrepareTransformCache(mip.level);
    std::vector<NRECT> sources, placements;
    const int dw = engine->Width(), dh = engine->Height();
    PrepareCanvasMipmap(NRECT(0, 0, viewTmp->Width(), viewTmp->Height()), sources, placements, 0, 0, dw, dh,
                        mip.scale, magnification, mergeZoom);
    RasterCanvasMipmap(state, sources, mip.scale, mip.level);
    MergeCanvasMipmap(0, 0, dw, dh, true, magnification, sources, placements, state, nullptr, true);
}

bool CDovidView::RotAA(double angle)
{
    if (angle == 0.0) return false;
    const double d = angle * 180.0 / std::numbers::pi;
    for (double right : {90.0, 180.0, 270.0, 360.0})
        if (std::fabs(d - right) <= 0.1) return false;
    return true;
}

bool CDovidView::IsAA(double mz, double angle, const CUpdateViewState& state) const
{
    const double d = angle * 180.0 / std::numbers::pi;
    bool base = RotAA(angle) || mz != 1.0;
    if (state.live && !(std::fabs(d - 360.0) <= 0.1)) {
        bool right = angle == 0.0;
        for (double r : {90.0, 180.0, 270.0})
            if (std::fabs(d - r) <= 0.1) right = true;
        if (!right) base = false;
    }
    const CDovidSystem* sys = engine != nullptr ? engine->System() : nullptr;
    const bool noFilter = sys != nullptr && sys->viewNoFilter;
    const bool forceFilter = sys != nullptr && sys->viewForceFilter;
    return (base && state.permitAA && !state.suppressAA && !noFilter) ||
           ((state.suppressAA || state.live) && forceFilter);
}

void CDovidView::UpdateVectorCacheAt(int index)
{
    if (engine == nullptr) return;
    CDovidLayer* layer = engine->LayerAt(index);
    if (layer == nullptr || !layer->IsVector()) return;
    CDovidVectorList& list = layer->Vector().List();
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* o = list.Get(i);
        if (o == nullptr) continue;
        o->cache.points.clear();
        o->cache.points2.clear();
        o->cache.outlines.clear();
    }
    if (!layer->Visible()) return;
    // Objects being dragged by the move tool are drawn at the drag offset: every object when its folder
    // is the one moved, else when several layers move together or the object itself is selected.
    const CDovidLayer* active = engine->ActiveLayer();
    const bool inMovedFolder =
        active != nullptr && active->IsFolder() && engine->LayerTable().BelongFolder(index, active->ID());
    const bool severalLayers = engine->SelectedIndexSimple().size() > 1;
    for (int i = 0; i < list.Count(); ++i) {
        CDovidVector* o = list.Get(i);
        if (o == nullptr || !o->prop.visible) continue;
        CRenderVectorInfo r;
        r.aa = layer->AA();
        if (inMovedFolder || severalLayers || list.Selected(i)) {
            r.movingOffsetX = layer->MovingX_Int();
            r.movingOffsetY = layer->MovingY_Int();
        }
        o->GetVectorCache(&o->cache, &r);
    }
}

void CDovidView::UpdateVectorCache(int index)
{
    if (engine == nullptr) return;
    if (index >= 0) {
        UpdateVectorCacheAt(index);
        return;
    }
    for (int i = 0; i < engine->LayerCount(); ++i)
        UpdateVectorCacheAt(i);
}
void CDovidView::UpdateVectorCache()
{
    UpdateVectorCache(-1);
}

void CGPUCacheThread::Func(void* task)
{
    const CGPUCacheThread* t = static_cast<const CGPUCacheThread*>(GetTaskFuncParam(task));
    if (t->budgetMs != 0 && t->rendered != nullptr) {
        // Past the budget the slot stays unrendered (never shown, still dirty) for a later redraw.
        if (NTick() - t->start >= t->budgetMs && t->rendered->load() > 0) return;
        t->rendered->fetch_add(1);
    }
    t->cache->Rasterize(t->drawer, t->slot, t->x, t->y, t->level, t->scale, GetTaskFuncThreadIndex(task));
}

} // namespace vesk
