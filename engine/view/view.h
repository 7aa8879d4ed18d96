// One view of a document: its position record, its sub-objects (overlay painter, floating state, layer
// drawer, filter preview, navigation handler, tile cache) and its client-sized images, and the redraw
// that turns the document into the client image.
//
// A redraw clips the rectangle to redraw, splits the zoom into a power-of-two canvas zoom and a merge zoom,
// lists the 128-pixel view tiles that cover the rectangle, brings them up to date in the tile cache,
// copies them into the unrotated canvas image and rotates, mirrors and zooms that into the client canvas
// image; the overlay pass and the hand-off to the display follow.
//
// Threads: redraws run on the thread that drives the canvas (the input thread during strokes, the UI
// thread otherwise). Every redraw, dirty marking, resize and tile-cache change holds the document's
// drawing lock for its whole run, and never waits for the UI thread while holding it. Writes into the
// client image hold the display list's mutex; the UI thread paints under the same mutex. The scroll bars
// are touched only on the UI thread: a correction asked elsewhere is queued to it.
#pragma once

#include "engine/brush/brush_info.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class QScrollBar;

namespace vesk {

class CDovidEngine;
class CDovidViewAux;
class CDovidViewFloating;
class CDovidViewDraw;
class CDovidViewFilter;
class CDovidViewEvent;
class CDovidViewGPU;
class CAuxRowsBuffer32;

// What one redraw request asks for; built on the caller's stack.
struct CUpdateViewState
{
    bool live = false;       // quick redraw while the view turns or pans
    bool suppressAA = false; // no smoothing, unless the engine forces it
    bool permitAA = true;
    bool overlay = true;   // redraw the client overlay image
    uint64_t budgetMs = 0; // longest the tile rendering may take; 0 none
    bool refit = true;     // on whole-document redraws, size the unrotated canvas image anew
    bool snapCurve = true;
    bool penLine = false;
    int32_t hoveredPen = -1; // hovered pen segment, -1 none
    bool display = true;     // queue the redrawn client rectangle for display

    static CUpdateViewState Default() { return CUpdateViewState(); }
    static CUpdateViewState LiveRotation()
    {
        CUpdateViewState s;
        s.live = true;
        s.suppressAA = true;
        return s;
    }
    // The budget is the engine setting's.
    static CUpdateViewState Budgeted(uint64_t ms)
    {
        CUpdateViewState s;
        s.budgetMs = ms;
        s.refit = false;
        return s;
    }
};

// One tile to render on a worker.
struct CGPUCacheThread
{
    int32_t x = 0; // tile origin in canvas pixels
    int32_t y = 0;
    int32_t level = 0;
    double scale = 1.0;
    int32_t slot = -1; // slot index in the tile cache
    CDovidViewGPU* cache = nullptr;
    CDovidViewDraw* drawer = nullptr;
    // The time budget of the rasterisation (0 none) from its start, and how many records rendered so far:
    // once the budget is spent the remaining records leave their slots unrendered, but the first always
    // renders so that a budgeted redraw makes progress.
    uint64_t start = 0;
    uint64_t budgetMs = 0;
    std::atomic<int32_t>* rendered = nullptr;

    // Renders the record the task runner hands over into its slot, on the runner's worker index.
    static void Func(void* task);
};

// Undo and redo reach the view through CDovidUndoView: redraws, dirty marking and the after-edit bookkeeping
// of the layers they restore.
class CDovidView : public CDovidUndoView
{
public:
    explicit CDovidView(CDovidEngine* engine);
    ~CDovidView() override;
    CDovidView(const CDovidView&) = delete;
    CDovidView& operator=(const CDovidView&) = delete;

    // Life and access.
    void Resize(int w, int h);
    CDovidEngine* Core() const { return engine; }
    void SetCore(CDovidEngine* e) { engine = e; }
    CDovidViewInfo* Info() const { return info; }
    CDovidViewAux* Aux() const { return aux; }
    CDovidViewFloating* Floating() const { return floating; }
    CDovidViewDraw* Draw() const { return draw; }
    CDovidViewFilter* Filter() const { return filter; }
    CDovidViewEvent* Event() const { return event; }
    CDovidViewGPU* GPU() const { return gpu; }
    CImageView* View() const { return view; }
    CImageView* ViewCache() const { return viewCache; }
    // The client canvas image, brought up to date first when the merges took the unrotated canvas image
    // itself (see canvasIsTmp).
    CImage32* ViewCanvas();
    // Handing the overlay image out for writing forgets where its pixels were (see auxSpans, auxRowsKnown).
    CImage32* ViewAux()
    {
        auxSpansKnown = false;
        auxRowsKnown = false;
        return viewAux;
    }
    const CImage32* ViewAux() const { return viewAux; }
    // Handing the unrotated canvas image out forgets where it holds the outside colour (see outsideKnown).
    CImage32* ViewTmp()
    {
        if (tmpStale) RefillViewTmp();
        TakeCanvasFromView();
        outsideKnown = false;
        return viewTmp;
    }
    CImageViewDirty& DisplayDirty() { return displayDirty; }
    void SetCurrentBrush(CBrushInfo* b) { currentBrush = b; }
    CBrushInfo* CurrentBrush() const { return currentBrush; }
    // The pixel filter a commit of the floating transform samples with (the transform panel's choice).
    TPixelGetFilter SamplingFilter() const { return samplingFilter; }
    void SetSamplingFilter(TPixelGetFilter f) { samplingFilter = f; }
    void UpdateViewCache();
    // Bytes held by the view's images (and the filter preview's selection tiles).
    unsigned SizeView() const;
    CBrushStroke& Stroke(int i) { return i == 0 ? stroke0 : stroke1; }
    std::vector<std::pair<double, double>>& Points() { return *points; }

    // Geometry: canvas pixels <-> client pixels.
    void ClientToImage(double cx, double cy, double& x, double& y) const;
    void ImageToClient(double x, double y, double& cx, double& cy) const;
    void GetViewCenter(double& x, double& y) const;
    void SetViewCenter(double x, double y);
    void SetViewCenter() override;
    // Puts canvas point (x, y) under client point (cx, cy).
    void SetViewAt(double x, double y, double cx, double cy);
    int ClientWidth() const { return clientWidth; }
    int ClientHeight() const { return clientHeight; }
    NRECT ShownCanvasRect() const;
    // A client rectangle covering the canvas rectangle; true when it was sized for a turned view.
    bool ImageToViewRect(double x, double y, double w, double h, NRECT* out) const;
    static void ImageToCanvasMipmap(double x, double y, double scale, const NRECT& tile, double& px,
                                    double& py);
    void GetCzMz(double scale, double residual, double zoom);
    double CanvasZoom() const { return canvasZoom; }
    double MergeZoom() const { return mergeZoom; }
    int CanvasOriginX() const { return originX; }
    int CanvasOriginY() const { return originY; }
    void GetTopleftView(double& x, double& y) const;
    void GetCenterView(double& x, double& y) const;

    // Scroll bars (UI thread only; none act unless both bars are attached).
    void SetScrollBar(QScrollBar* horizontal, QScrollBar* vertical);
    void InitScrollBar();
    void CorrectScrollBar();
    void EffectScrollBar();
    void ResizeScrollBar() {}

    // Redraw requests.
    void UpdateView() override;
    void UpdateView(const CUpdateViewState& state);
    void UpdateViewPart(int x, int y, int w, int h) override;
    void UpdateViewPart(int x, int y, int w, int h, const CUpdateViewState& state);
    void UpdateViewPart(const NRECT* r, const CUpdateViewState& state);
    void UpdateViewPart(const NRECT* r);
    void UpdateViewDirty();
    void UpdateViewDraft();
    // The number of dirty cached tiles after the redraw.
    int UpdateViewOperating();
    // True when the redraw changed the number of dirty cached tiles (it made progress).
    bool UpdateViewDelay(bool keep);
    void UpdateViewPattern();
    void UpdateViewRoting();

    // Dirty marking: the document's merged image and the tile cache.
    void AddDirty() override;
    void AddDirty(int x, int y, int w, int h);
    void AddDirty(const NRECT* r);
    void AddDirtyAfterStroke(int x, int y, int w, int h);
    void AddDirtyDelay();

    // After-edit bookkeeping of a layer restored or changed outside a stroke: the layer (and its folders)
    // marked edited, its reductions and derived images refreshed, the view's dirt added. Rectangles are in
    // layer (or mask) coordinates; the redraw is the caller's.
    void LayerEdit(CDovidLayer* layer) override;
    void LayerEdit(CDovidLayer* layer, const NRECT& rect) override;
    void LayerEdit(CDovidLayer* layer, bool active) override;
    void LayerMaskEdit(CDovidLayer* layer) override;
    void LayerMaskEdit(CDovidLayer* layer, const NRECT& rect) override;

    // Stages of UpdateViewPart, in the order it runs them.
    bool Clipping(int& x, int& y, int& w, int& h, bool& all);
    static bool IsAll(int x, int y, int w, int h) { return x == 0 && y == 0 && w == 0 && h == 0; }
    void InitViewTmp(const CImage32* client, double mergeZoom);
    void GetViewTmpSize(int w, int h, int& outW, int& outH, double mergeZoom) const;
    void PrepareCanvasMipmap(const NRECT& imageRect, std::vector<NRECT>& sources,
                             std::vector<NRECT>& placements, int x, int y, int w, int h, double scale,
                             double magnification, double mergeZoom);
    void RasterCanvasMipmap(const CUpdateViewState& state, const std::vector<NRECT>& sources, double scale,
                            int level);
    void RasterCanvasMipmap(const CUpdateViewState& state);
    // With display (the display list's lock, not yet held), a whole redraw composes into the client image
    // itself: the tiles straight into it at the identity geometry, else the rotate-zoom; the lock is taken
    // before the first write into it and left held for the overlay's blend (see ComposesIntoView).
    void MergeCanvasMipmap(int x, int y, int w, int h, bool all, double magnification,
                           const std::vector<NRECT>& sources, const std::vector<NRECT>& placements,
                           const CUpdateViewState& state, std::unique_lock<NMutex>* display = nullptr,
                           bool placeOnly = false);
    // Places every tile of the shown part into the unrotated canvas image again (with its marks), after
    // frames that zoomed from the tiles directly left it out of date (see tmpStale).
    void RefillViewTmp();
    static bool RotAA(double angle);
    bool IsAA(double mergeZoom, double angle, const CUpdateViewState& state) const;

    // Vector layers.
    void UpdateVectorCacheAt(int index);
    void UpdateVectorCache(int index);
    void UpdateVectorCache();

    // Frames built the plain way, every pass over the whole client (the overlay cleared in full, the
    // client canvas image copied through the rotate-zoom at any geometry, the grid drawn after all tiles):
    // the reference for the tests of the short cuts.
    void SetPlainFrames(bool on) { plainFrames = on; }

    // The client overlay pass and the merge into the client image, over a client rectangle.
    void UpdateAux(const NRECT& rect, const CUpdateViewState& state);
    void MergeView(const NRECT& rect, const CUpdateViewState& state);

    // Highlight and hover state read by the overlay pass.
    const NRECT& Highlight() const { return highlight; }
    void SetHighlight(const NRECT& r) { highlight = r; }
    bool CursorInside() const { return cursorInside; }
    void SetCursorInside(bool on)
    {
        cursorInside = on;
        hover.SetNull();
    }
    const NRECT& Hover() const { return hover; }
    void SetHover(const NRECT& r) { hover = r; }

    // Overlay pass and display hand-off (view_overlay.cpp)
    void UpdateAux(const CUpdateViewState& state);
    void UpdateAux();
    void MergeView();
    // Queue a client image's rectangle for the UI thread's next repaint; empty rectangles queue nothing.
    void DisplayView();
    void DisplayView(const NRECT& r);
    void PushDisplay(CImageView* image);
    void PushDisplay(CImageView* image, const NRECT& r);
    void PushDisplay(CImageView* image, int x, int y, int w, int h);
    // Shows an image over the client at (x, y) until that area is redrawn.
    void DisplayOverlay(int x, int y, const CImage32* image);
    void UpdateViewRuler();
    void UpdateViewSnapCurve();
    bool ShowRuler() const;
    CImageViewDirty& Dirty() { return displayDirty; }
    // The edge, in tiles, of the square tile groups that split a w x h tile map into the given number of
    // groups (0: one group over everything). False, with the reason in *message, when no power-of-two edge
    // gives that number.
    static bool TileGroupEdge(int w, int h, int groups, int* edge, const char** message);

private:
    // State of the overlay pass and display hand-off (view_overlay.cpp)
    void DrawTransformHandles();
    void DrawDeveloperOverlays();
    void DrawChangeRects(const CDovidLayer& layer, int list);
    void DrawTileLabels(const CDovidLayer& layer);
    // Empties r of the overlay image (only the known spans when r is all of it).
    void ClearAux(const NRECT& r);
    // Whether the view's geometry maps the unrotated canvas image onto the client pixel for pixel (zoom 1,
    // no turn, mirror or filter); with sized, whether the two images also have the same size.
    bool IdentityMerge(const CUpdateViewState& state, bool sized) const;
    // Copies the unrotated canvas image into the client canvas image when the merges skipped that copy.
    void SyncViewCanvas();
    const CImage32* ShownCanvas() const { return canvasIsTmp ? viewTmp : viewCanvas; }
    // Whether a whole redraw in this state composes into the client image (see canvasInView).
    bool ComposesIntoView(bool all, const CUpdateViewState& state) const;
    // Copies the client canvas image's pixels back from the client image after a composed frame.
    void TakeCanvasFromView() const;
    // The overlay image blended over the whole client image, which holds the client canvas image already:
    // the canvas pixels under the overlay's row spans are kept in the client canvas image first. The
    // display list's mutex is held by the caller.
    void BlendAuxOverCanvas(const CUpdateViewState& state);

    TBpp32 OutsideColor() const;
    // The refit of a whole redraw in two halves: the unrotated canvas image sized first, and once the
    // canvas origin is known only its part beyond the document painted with the outside colour (the tiles
    // cover the rest).
    void FitViewTmp(double mergeZoom);
    void FillViewTmpOutside();
    // Forgets the outside colour of the unrotated canvas image under r (see outsideKnown).
    void NoteOutsideWrite(const NRECT& r);

    double canvasZoom = 1.0;
    double mergeZoom = 1.0;
    int32_t originX = 0;
    int32_t originY = 0;
    CDovidEngine* engine; // not owned
    CDovidViewInfo* info = nullptr;
    CDovidViewAux* aux = nullptr;
    CDovidViewFloating* floating = nullptr;
    CDovidViewDraw* draw = nullptr;
    CDovidViewFilter* filter = nullptr;
    CDovidViewEvent* event = nullptr;
    CDovidViewGPU* gpu = nullptr;
    QScrollBar* scrollH = nullptr; // not owned
    QScrollBar* scrollV = nullptr; // not owned
    CImageViewDirty displayDirty;
    CBrushInfo* currentBrush = nullptr; // not owned
    TPixelGetFilter samplingFilter = PGF_BILINEAR;
    CImageView* view = nullptr;
    CImageView* viewCache = nullptr;
    CImage32* viewTmp = nullptr; // unrotated canvas image
    CImage32* viewCanvas = nullptr;
    CImage32* viewAux = nullptr;
    // Per overlay row, the first and one past the last pixel that is not zero, as the last whole-client
    // merge found them: the next whole overlay pass clears only these. Unknown (the pass clears everything)
    // after anything else may have written into the overlay image.
    std::vector<std::pair<int32_t, int32_t>> auxSpans;
    bool auxSpansKnown = false;
    // The overlay image's store, which marks the rows written through it (owned by viewAux). Set after a
    // whole overlay pass that found the image empty: since then only the marked rows and the rectangles
    // of auxRects (the ruler bars, copied without marks) hold pixels, so a whole merge reads only those.
    CAuxRowsBuffer32* auxRows = nullptr;
    bool auxRowsKnown = false;
    std::vector<NRECT> auxRects;
    // Set while the client image is merged from the unrotated canvas image directly: where the geometry is
    // the identity the client canvas image would be the same pixels, so the copy into it is left out (and
    // made when anything needs that image again).
    bool canvasIsTmp = false;
    // Set after a whole frame zoomed the tiles into the client image without the unrotated canvas image
    // (which then holds the document part of an older frame); whatever reads that image next places the
    // tiles there again first.
    bool tmpStale = false;
    // Set after a whole frame composed straight into the client image (the tiles or the rotate-zoom written
    // there, the overlay blended over them): the client canvas image (ShownCanvas) then holds its own pixels
    // only under canvasSpans, the overlay's row spans, where the blend changed the client image; everywhere
    // else the client image holds them. Anything that reads or partly writes the client canvas image takes
    // them back first (TakeCanvasFromView); a composed frame writes every pixel afresh.
    mutable bool canvasInView = false;
    std::vector<std::pair<int32_t, int32_t>> canvasSpans;
    // Set after a refit painted the unrotated canvas image beyond the document part outsideInside with
    // outsideColour, at outsideWidth x outsideHeight: those pixels still hold it, except in the rectangles of
    // outsideWritten that the merges wrote since. The next refit paints only what may differ.
    mutable bool outsideKnown = false;
    NRECT outsideInside;
    TBpp32 outsideColour;
    int32_t outsideWidth = 0;
    int32_t outsideHeight = 0;
    std::vector<NRECT> outsideWritten;
    bool plainFrames = false;
    // The grid's look the tile cache's placement images were last drawn with, and its id there.
    CDovidViewAux::TGridLook shownLook;
    uint64_t shownLookId = 1;
    NRECT highlight;
    int32_t clientWidth = 1;
    int32_t clientHeight = 1;
    bool cursorInside = true;
    NRECT hover;
    CBrushStroke stroke0;
    CBrushStroke stroke1;
    std::vector<std::pair<double, double>>* points = nullptr;
};

} // namespace vesk
