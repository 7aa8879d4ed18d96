// The client overlay pass, its composition over the client canvas image into the client image, and the
// hand-off of changed client rectangles to the UI thread.
//
// The client image is the one image a redraw shares with the UI thread: every write into it here happens
// with the display list's mutex held, and the UI thread paints it under the same mutex, so a paint never
// sees half a merge. The mutex is held only for the copy and blend themselves; nothing here waits for the
// UI thread, which only ever takes that one mutex.
#include "engine/view/view.h"

#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_pen.h"
#include "engine/layer/layer_visit.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_aux_rows_internal.h"
#include "engine/view/view_floating.h"

#include "vesk/core/numbers.h"
#include "vesk/image/slice_blit.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// The settings' defaults stand in for a document without engine settings.
const CDovidSystem& Settings(const CDovidEngine* e)
{
    static const CDovidSystem defaults;
    return e != nullptr && e->System() != nullptr ? *e->System() : defaults;
}

// A random opaque colour from the engine's generator, for the update-flashing developer switch.
TBpp32 FlashColor()
{
    return TBpp32::FromWord(0xFF000000u | (uint32_t(NRand()) & 0xFFFFFFu));
}

// Copies the part of a ruler bar (placed at the client origin) that falls inside r.
void CopyRuler(CImage32* target, const CImage32& bar, const NRECT& r)
{
    const NRECT place(0, 0, bar.Width(), bar.Height());
    const NRECT part = NRECT::And(&place, &r);
    if (part.IsNull() || part.width <= 0 || part.height <= 0) return;
    target->Blt(part.x, part.y, &bar, part.x, part.y, part.width, part.height);
}

} // namespace

bool CDovidView::ShowRuler() const
{
    const CDovidSystem& s = Settings(engine);
    return s.rulerShown && s.rulerAvailable;
}

void CDovidView::UpdateAux()
{
    UpdateAux(CUpdateViewState::Default());
}

void CDovidView::UpdateAux(const CUpdateViewState& state)
{
    UpdateAux(NRECT(0, 0, clientWidth, clientHeight), state);
}

void CDovidView::UpdateAux(const NRECT& rect, const CUpdateViewState& state)
{
    auto drawing = LockDrawing(engine);
    const CDovidSystem& sys = Settings(engine);
    const NRECT whole(0, 0, viewAux->Width(), viewAux->Height());
    const NRECT r = NRECT::And(&rect, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;
    if (!sys.overlayShown) {
        // With overlays switched off none may linger from earlier passes.
        ClearAux(r);
        return;
    }
    if (!state.overlay) return;

    ClearAux(r);
    CDovidLayer* layer = engine != nullptr ? engine->ActiveLayer() : nullptr;
    CDovidTool* tool = engine != nullptr ? engine->Tool() : nullptr;

    if (!state.live) {
        if (layer != nullptr && engine->LayerVisible(engine->ActiveIndex()) && aux->ShowVectorAnchors())
            aux->DrawAnchorVector(viewAux, layer);
        if (floating->TransformMode() != 0 && sys.transformHandleShown) DrawTransformHandles();
    }
    if (layer != nullptr) aux->DrawAnchorMaterial(viewAux, layer);

    if (!state.live) {
        const bool pen = layer != nullptr && layer->IsPen();
        const CDovidBrushSymmetry symmetry =
            tool != nullptr && layer != nullptr ? tool->GetSymmetry(pen) : CDovidBrushSymmetry();
        if (engine != nullptr && engine->comicGuide.visible) {
            aux->SetComicTemplateRect(&r);
            aux->DrawComicTemplate(viewAux);
        }
        if (pen && tool != nullptr && tool->IsPath()) {
            if (state.penLine) aux->DrawPenLine(viewAux, symmetry);
            aux->DrawPenRegion(viewAux, symmetry);
            if (layer->Pen().SelectedNum() == 1) aux->DrawPenAnchor(viewAux, symmetry);
            if (state.hoveredPen != -1) {
                aux->DrawPenLineHover(viewAux, symmetry, state.hoveredPen);
                aux->DrawPenAnchor(viewAux, symmetry, state.hoveredPen);
            }
            aux->DrawPenTileRemain(viewAux);
        }
        aux->DrawSymmetry(viewAux, r, symmetry);
        aux->DrawBrushScript(viewAux, r, 1);
        if (tool != nullptr && tool->IsFillLasso()) aux->DrawFillLassoExcludes(viewAux);
        if (state.snapCurve) aux->DrawBrushSnapCurve(viewAux, r);
        aux->DrawGuide(viewAux, r);
        DrawDeveloperOverlays();
    }

    if (!highlight.IsNull()) aux->DrawAnchorLineRect(viewAux, highlight);
    aux->DrawOverlayButton(viewAux);
    if (ShowRuler()) {
        // The bars cover every row: their rectangles are noted instead of marking the rows.
        const bool noted = auxRowsKnown && r.Same(viewAux->Width(), viewAux->Height());
        if (noted) auxRows->SetMarking(false);
        for (const CImage32* bar : {&aux->ShownRulerH(), &aux->ShownRulerV()}) {
            CopyRuler(viewAux, *bar, r);
            const NRECT place(0, 0, bar->Width(), bar->Height());
            const NRECT part = NRECT::And(&place, &r);
            if (noted && part.width > 0 && part.height > 0) auxRects.push_back(part);
        }
        auxRows->SetMarking(true);
    }
}

void CDovidView::ClearAux(const NRECT& r)
{
    const bool whole = r.Same(viewAux->Width(), viewAux->Height());
    if (whole && auxSpansKnown && !plainFrames && auxSpans.size() == size_t(r.height)) {
        CImageLockPixelGuard<const CImage32> guard(viewAux);
        for (int32_t y = 0; y < r.height; ++y) {
            const auto [lo, hi] = auxSpans[size_t(y)];
            if (hi > lo) std::fill(viewAux->PixelAddressNC(lo, y), viewAux->PixelAddressNC(hi, y), TBpp32());
        }
    } else {
        viewAux->Fill(&r, TBpp32());
    }
    // The passes that follow draw where they like; the next whole merge finds the spans again, and reads
    // only the rows they write.
    auxSpansKnown = false;
    if (whole && !plainFrames) {
        auxRows->ClearMarks();
        auxRects.clear();
        auxRowsKnown = true;
    }
}

void CDovidView::DrawTransformHandles()
{
    using TPoint = CDovidViewFloating::TPoint;
    const CDovidViewFloating& f = *floating;
    if (f.TypeRotZoom()) {
        if (f.movePart) return;
        std::vector<TPoint> a;
        f.GetTransformAnchor8(a);
        const size_t n = a.size();
        for (size_t i = 0; i < n; ++i)
            aux->DrawAnchorLine(viewAux, a[i].x, a[i].y, a[(i + 1) % n].x, a[(i + 1) % n].y);
        for (const TPoint& p : a)
            aux->DrawAnchorRect(viewAux, p.x, p.y, false);
    } else if (f.TypeFree()) {
        for (int i = 0; i < 4; ++i)
            aux->DrawAnchorLine(viewAux, f.FreeV(i).x, f.FreeV(i).y, f.FreeV((i + 1) % 4).x,
                                f.FreeV((i + 1) % 4).y);
        for (int i = 0; i < 4; ++i)
            aux->DrawAnchorRect(viewAux, f.FreeV(i).x, f.FreeV(i).y, false);
        for (int i = 0; i < 4; ++i) {
            const TPoint& p = f.FreeV(i);
            const TPoint& q = f.FreeV((i + 1) % 4);
            aux->DrawAnchorRect(viewAux, (p.x + q.x) * 0.5, (p.y + q.y) * 0.5, false);
        }
    } else if (f.TypeMesh()) {
        const int cols = f.MeshColumns();
        const int rows = f.MeshRows();
        std::vector<TPoint> line;
        for (int j = 0; j < rows; ++j) {
            line.clear();
            for (int i = 0; i < cols; ++i)
                line.push_back(f.Mesh(i, j));
            aux->DrawAnchorLineCat(viewAux, line);
        }
        for (int i = 0; i < cols; ++i) {
            line.clear();
            for (int j = 0; j < rows; ++j)
                line.push_back(f.Mesh(i, j));
            aux->DrawAnchorLineCat(viewAux, line);
        }
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i)
                aux->DrawAnchorRect(viewAux, f.Mesh(i, j).x, f.Mesh(i, j).y, false);
    }
}

void CDovidView::DrawDeveloperOverlays()
{
    if (engine == nullptr) return;
    const CDovidSystem& sys = Settings(engine);
    if (sys.debugFragmentMark && engine->Control() != nullptr)
        aux->DrawFragment(viewAux, engine->Control()->BrushEngine());
    if (sys.debugStrokeMark) aux->DrawStroke(viewAux, &stroke0);
    if (sys.debugBoundRect) {
        const NRECT doc = engine->BoundRect();
        if (!doc.IsNull()) aux->DrawAnchorLineRect(viewAux, doc, TBpp32::FromWord(0xFF808080));
        if (const CDovidLayer* layer = engine->ActiveLayer()) {
            NRECT painted = layer->ColoredRectLayer();
            if (!painted.IsNull()) {
                painted.Move(layer->OfsX(), layer->OfsY());
                aux->DrawAnchorLineRect(viewAux, painted, TBpp32::FromWord(0xFF000000));
            }
        }
    }
    const CDovidLayer* layer = engine->ActiveLayer();
    if (layer == nullptr) return;
    if (sys.debugLayerRect) DrawChangeRects(*layer, 0);
    if (sys.debugTileLabel) DrawTileLabels(*layer);
    if (sys.debugSecondRect) DrawChangeRects(*layer, 1);
}

void CDovidView::DrawChangeRects(const CDovidLayer& layer, int list)
{
    const TLayerKindInfo* kind = LayerKindInfo(layer.Type());
    if (kind == nullptr) return;
    for (NRECT r : layer.ChangeList(list).Rects(kind->ownDepth)) {
        r.Move(layer.OfsX(), layer.OfsY());
        aux->DrawAnchorLineRect(viewAux, r);
    }
}

void CDovidView::DrawTileLabels(const CDovidLayer& layer)
{
    // The tiles of the image of the layer's own depth, with what the page store it is attached to holds of
    // them: a tile whose count moved since it was stored is marked "*", else "+" when it holds pixels and
    // "#" when it is uniform.
    struct TMap
    {
        int cols = 0, rows = 0;
        std::vector<uint64_t> counts;
        std::vector<bool> present;
    } map;
    NVisitLayerImage<kVisitPen | kVisitText | kVisitVector>(
        layer,
        [&](const auto& image) {
            map.cols = image.cols;
            map.rows = image.rows;
            map.counts.assign(image.editCounts.begin(), image.editCounts.end());
            map.present.resize(size_t(image.tileCount));
            for (int i = 0; i < image.tileCount; ++i)
                map.present[size_t(i)] = image.tiles != nullptr && image.tiles[i] != nullptr;
        },
        [](TLayerType) {});
    const size_t n = size_t(map.cols) * size_t(map.rows);
    if (n == 0 || map.counts.size() < n) return;
    const CTileSaveMarks& marks = layer.SavedTiles();
    const bool recorded = marks.Covers(int(n));
    constexpr int kTile = 128;
    for (int r = 0; r < map.rows; ++r)
        for (int c = 0; c < map.cols; ++c) {
            const size_t i = size_t(r) * size_t(map.cols) + size_t(c);
            const NRECT tile(layer.OfsX() + c * kTile, layer.OfsY() + r * kTile, kTile, kTile);
            // Off-screen tiles are skipped: a large layer has thousands. The view may be turned, so all four
            // corners bound the tile on the client.
            double x0 = 0, y0 = 0;
            ImageToClient(tile.x, tile.y, x0, y0);
            double left = x0, right = x0, top = y0, bottom = y0;
            for (const auto& [cx, cy] : {std::pair{kTile, 0}, {0, kTile}, {kTile, kTile}}) {
                double x = 0, y = 0;
                ImageToClient(tile.x + cx, tile.y + cy, x, y);
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            if (right < 0 || left >= clientWidth || bottom < 0 || top >= clientHeight) continue;
            aux->DrawAnchorLineRect(viewAux, tile);
            const uint64_t now = map.counts[i];
            const uint64_t stored = recorded ? marks.savedRevision[i] : 0;
            const char* mark = stored != now ? " *" : map.present[i] ? " +" : " #";
            const std::string label = std::to_string(now) + " - " + std::to_string(stored) + mark;
            aux->DrawTileLabel(viewAux, int(std::floor(x0)) + 4, int(std::floor(y0)) + 4,
                               nstring(label.begin(), label.end()));
        }
    int edge = 0;
    if (!TileGroupEdge(map.cols, map.rows, int(layer.Streams().size()), &edge, nullptr)) return;
    const int side = edge * kTile;
    for (int gr = 0; gr * edge < map.rows; ++gr)
        for (int gc = 0; gc * edge < map.cols; ++gc)
            aux->DrawAnchorLineRect(viewAux,
                                    NRECT(layer.OfsX() + gc * side, layer.OfsY() + gr * side, side, side),
                                    TBpp32::FromWord(0xFFFF0000));
}

bool CDovidView::TileGroupEdge(int w, int h, int groups, int* edge, const char** message)
{
    if (w <= 0 || h <= 0) {
        if (message != nullptr) *message = "Never reached here.";
        return false;
    }
    int e = 1;
    while (e < std::max(w, h))
        e *= 2;
    const auto count = [w, h](int64_t s) { return ((w + s - 1) / s) * ((h + s - 1) / s); };
    while (groups != 0 && count(e) != groups) {
        if (count(e) > groups || e == 1) {
            if (message != nullptr) *message = "target TGNum not found. Wrong tgnum.";
            return false;
        }
        e /= 2;
    }
    if (edge != nullptr) *edge = e;
    return true;
}

void CDovidView::MergeView()
{
    MergeView(NRECT(0, 0, clientWidth, clientHeight), CUpdateViewState::Default());
}

namespace {

// One slice of rows of BlendAuxOverCanvas.
struct TAuxOverCanvas
{
    const CImage32* aux = nullptr;
    CImageView* view = nullptr;
    CImage32* canvas = nullptr;
    std::pair<int32_t, int32_t>* spans = nullptr; // indexed by row
    int32_t width = 0;
    int32_t y0 = 0;
    int32_t y1 = 0;
    // With rows, only the rows it marks are read; the rectangles (the unmarked writes) widen the spans.
    const CAuxRowsBuffer32* rows = nullptr;
    const std::vector<NRECT>* rects = nullptr;

    static void Func(void* task) { static_cast<const TAuxOverCanvas*>(GetTaskFuncParam(task))->Run(); }

    void Run() const
    {
        const CBltInfo<TBpp32> over(kBltNormalDA);
        const auto kernel = GetBltFunc(&over, static_cast<const TBpp32*>(nullptr));
        for (int32_t row = y0; row < y1; ++row) {
            const TBpp32* s = rows != nullptr ? rows->PixelAddressNC(0, row) : aux->PixelAddressNC(0, row);
            std::pair<int32_t, int32_t> span(width, width);
            if (rows == nullptr || rows->Marked(row))
                span = CBltRectSliceThread<CImage32, CImageView>::NonzeroSpan(s, width);
            if (rects != nullptr)
                for (const NRECT& r : *rects) {
                    if (row < r.y || row >= r.y + r.height) continue;
                    const int32_t lo = std::max(r.x, 0), hi = std::min(r.x + r.width, width);
                    if (hi <= lo) continue;
                    span = span.second <= span.first
                               ? std::pair(lo, hi)
                               : std::pair(std::min(span.first, lo), std::max(span.second, hi));
                }
            spans[row] = span;
            if (span.second <= span.first) continue;
            TBpp32* d = view->PixelAddressNC(span.first, row);
            std::copy(d, d + (span.second - span.first), canvas->PixelAddressNC(span.first, row));
            Blt(&over, kernel, s + span.first, 0, d, 0, span.second - span.first);
        }
    }
};

} // namespace

void CDovidView::BlendAuxOverCanvas(const CUpdateViewState& state)
{
    const int w = view->Width(), h = view->Height();
    CImage32* canvas = canvasIsTmp ? viewTmp : viewCanvas;
    canvasSpans.resize(size_t(h));
    {
        CImageLockPixelGuard<const CImage32> auxGuard(viewAux);
        CImageLockPixelGuard<const CImage32> viewGuard(view);
        CImageLockPixelGuard<const CImage32> canvasGuard(canvas);
        const bool known = auxRowsKnown && !plainFrames;
        // Where the overlay is known to hold only a few rows, the blend is little more than the bookkeeping
        // of the empty ones, and the workers would cost more to wake than the work itself.
        int64_t busyRows = h;
        if (known) {
            busyRows = auxRows->MarkedRows();
            for (const NRECT& r : auxRects)
                busyRows += std::max(r.height, 0);
        }
        const bool few = known && busyRows * w < 262144;
        const int n = NMultiThread() && !few ? NProperSliceNum(h, 128) : 1;
        const int slices = n > 1 ? NProperThread(n) : 1;
        const int32_t step = (h + slices - 1) / slices;
        std::vector<TAuxOverCanvas> jobs;
        for (int32_t y = 0; y < h; y += step)
            jobs.push_back({viewAux, view, canvas, canvasSpans.data(), w, y, std::min(y + step, int32_t(h)),
                            known ? auxRows : nullptr, known ? &auxRects : nullptr});
        if (jobs.size() == 1) {
            jobs[0].Run();
        } else {
            std::vector<void*> params;
            for (TAuxOverCanvas& j : jobs)
                params.push_back(&j);
            NRunInfo run(&TAuxOverCanvas::Func);
            NRunTask(&run, params);
        }
    }
    canvasInView = true;
    // The spans are the overlay's too: the next whole pass clears only them.
    auxSpans = canvasSpans;
    auxSpansKnown = true;
    if (state.display) displayDirty.Push(view, 0, 0, w, h);
}

void CDovidView::MergeView(const NRECT& rect, const CUpdateViewState& state)
{
    auto drawing = LockDrawing(engine);
    TakeCanvasFromView();
    const NRECT whole(0, 0, view->Width(), view->Height());
    const NRECT inside = NRECT::And(&rect, &whole);
    const CImage32* canvas = ShownCanvas();
    const NRECT images(0, 0, std::min(canvas->Width(), viewAux->Width()),
                       std::min(canvas->Height(), viewAux->Height()));
    const NRECT r = NRECT::And(&inside, &images);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;

    // The whole client is sliced over the workers; partial merges are small and stay here.
    int slices = 1;
    if (NMultiThread() && r.Same(view->Width(), view->Height())) {
        const int n = NProperSliceNum(r.height, 128);
        if (n > 1) slices = NProperThread(n);
    }
    const CBltInfo<TBpp32> over(kBltNormalDA);
    const CDovidSystem& sys = Settings(engine);

    // A merge of the whole overlay image learns where its pixels are, for the next pass's clear.
    const bool wholeAux = !plainFrames && r.Same(viewAux->Width(), viewAux->Height());
    if (wholeAux) auxSpans.resize(size_t(r.height));

    std::lock_guard<NMutex> display(displayDirty.mutex);
    {
        // The canvas image is copied into the client row by row as the overlay is blended over it.
        CImageLockPixelGuard<const CImage32> baseGuard(canvas);
        CImageLockPixelGuard<const CImage32> srcGuard(viewAux);
        CImageLockPixelGuard<const CImage32> dstGuard(view);
        CBltRectSliceThread<CImage32, CImageView>::Run(&over, viewAux, view, r, slices, canvas,
                                                       wholeAux ? auxSpans.data() : nullptr);
    }
    if (wholeAux) auxSpansKnown = true;
    if (sys.debugUpdateFlash) view->Fill(&r, FlashColor(), 64);
    if (state.display) displayDirty.Push(view, &r);
}

void CDovidView::DisplayOverlay(int x, int y, const CImage32* image)
{
    if (image == nullptr) return;
    auto drawing = LockDrawing(engine);
    const NRECT place(x, y, image->Width(), image->Height());
    MergeView(place, CUpdateViewState::Default());
    const NRECT whole(0, 0, view->Width(), view->Height());
    const NRECT r = NRECT::And(&place, &whole);
    if (r.IsNull() || r.width <= 0 || r.height <= 0) return;
    const CBltInfo<TBpp32> normal(kBltNormal);
    std::lock_guard<NMutex> display(displayDirty.mutex);
    view->Blt(&normal, x, y, image, 0, 0, image->Width(), image->Height());
    displayDirty.Push(view, &r);
}

void CDovidView::DisplayView()
{
    PushDisplay(view);
}

void CDovidView::DisplayView(const NRECT& r)
{
    PushDisplay(view, r);
}

void CDovidView::PushDisplay(CImageView* image)
{
    if (image != nullptr) PushDisplay(image, 0, 0, image->Width(), image->Height());
}

void CDovidView::PushDisplay(CImageView* image, const NRECT& r)
{
    PushDisplay(image, r.x, r.y, r.width, r.height);
}

void CDovidView::PushDisplay(CImageView* image, int x, int y, int w, int h)
{
    if (image == nullptr) return;
    std::lock_guard<NMutex> display(displayDirty.mutex);
    displayDirty.Push(image, x, y, w, h);
}

void CDovidView::UpdateViewRuler()
{
    if (!ShowRuler()) return;
    auto drawing = LockDrawing(engine);
    aux->UpdateRulerCurrent();
    for (const CImage32* bar : {&aux->ShownRulerH(), &aux->ShownRulerV()}) {
        const NRECT r(0, 0, bar->Width(), bar->Height());
        UpdateAux(r, CUpdateViewState::Default());
        MergeView(r, CUpdateViewState::Default());
    }
}

void CDovidView::UpdateViewSnapCurve()
{
    auto drawing = LockDrawing(engine);
    UpdateAux();
    MergeView();
}

} // namespace vesk
