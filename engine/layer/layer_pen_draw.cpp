// The replay of a pen layer's strokes into its 32-bit image, a time-budgeted slice at a time: tile by tile
// on the task runner, or stroke by stroke on the calling thread.
#include "engine/layer/layer_pen.h"

#include <algorithm>

#include "engine/base/core.h"
#include "engine/base/perf_counter.h"
#include "engine/base/system_settings.h"
#include "engine/dab/brush_draw.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

constexpr int kUnit = CDovidLayerPen::kTileUnit;
// Long strokes are drawn over several calls, each resuming at fragPos, so a caller with a small
// time budget regains control between chunks.
constexpr int64_t kObjectChunkMs = 50; // the longest one DrawObject call draws
constexpr size_t kBatch = 64;          // tiles per task-runner run, so the budget is tested between runs

bool Meets(const NRECT& a, const NRECT& b)
{
    return !NRECT::And(&a, &b).IsNull();
}

// Every dirty tile of the map as one full square, rows outer.
std::vector<NRECT> TileRects(const CDirtyRect& map)
{
    std::vector<NRECT> out;
    map.GetRects(out);
    return out;
}

} // namespace

// The task record of one tile and the worker that draws it.
class CDrawPenThread
{
public:
    CDovidLayerPen* pen = nullptr;
    NRECT rect;

    static void Func(void* task)
    {
        auto* record = static_cast<CDrawPenThread*>(GetTaskFuncParam(task));
        if (record && record->pen) CDovidLayerPen::DrawTile(record->pen, record->rect);
    }

    // Draws the tiles on the task runner and waits for all of them.
    static void Run(CDovidLayerPen* pen, const NRECT* rects, size_t n)
    {
        // The task runner gets raw pointers to these records, so the vector takes its full size up
        // front: growing it while params is filled would move the records and leave earlier
        // pointers dangling.
        std::vector<CDrawPenThread> records(n);
        std::vector<void*> params(n);
        for (size_t i = 0; i < n; ++i) {
            records[i].pen = pen;
            records[i].rect = rects[i];
            params[i] = &records[i];
        }
        NRunInfo info(&Func);
        NRunTask(&info, params);
    }
};

uint64_t CDovidLayerPen::Now() const
{
    return tickSource ? tickSource() : NTick();
}

bool CDovidLayerPen::TileMode() const
{
    const CDovidCore* core = parent ? parent->Core() : nullptr;
    const CDovidSystem* system = core ? core->System() : nullptr;
    return system ? system->penLayerTile : true;
}

void CDovidLayerPen::SetTickSource(TTickSource clock)
{
    tickSource = clock;
    // The engine measures its own chunk limit, so it must read the same clock as the slice
    // budgets. The call also creates the engine if it does not exist yet.
    Engine().SetTickSource(clock);
}

void CDovidLayerPen::SetNeedsRefresh(bool b)
{
    needsRefresh = b;
    // Passing false withdraws the refresh request but leaves a redraw that is already running
    // alone.
    if (b) drawing = true;
}

void CDovidLayerPen::BeginDrawGradually(CImageTile32* image, CImageTile32* work, int d)
{
    if (!image || !work) return;
    drawTime = int64_t(Now());
    dpi = d;
    drawing = true;
    // Both positions restart together: a fragPos left over from an interrupted stroke would make
    // the first stroke begin in its middle.
    nextObject = 0;
    fragPos = 0;
    InitDraw(image, work);
}

void CDovidLayerPen::InitDraw(CImageTile32* image, CImageTile32* work)
{
    if (!image || !work) return;
    // The mode is fixed here for the whole redraw. If the document's switch changed between
    // slices, reading it live would mix tile progress in redrawMap with stroke progress in
    // nextObject and fragPos.
    tileMode = TileMode();
    const int w = image->width, h = image->height;
    img32.Resize(w, h);
    img64.Resize(w, h);
    canvasRect = NRECT(0, 0, w, h);
    if (work->width != w || work->height != h) work->Resize(w, h);
    if (!tileMode) {
        // The whole layer is replayed from empty.
        image->Clear();
        work->Clear();
        if (parent) parent->Mipmap32().Clear();
    }
    drawnMap.Resize(w, h, kUnit, true);
    moveMap.Resize(w, h, kUnit, false);
    redrawMap.Resize(w, h, kUnit, false);
    // Stroke density accumulates while dabs are drawn, so the replay has to start with an empty
    // buffer of the canvas size.
    if (!Density().Matches(w, h))
        Density().ResizeDensity(w, h);
    else
        Density().ClearDensity(true, false);
    Engine().SetCanvas(w, h, dpi, 0.0, 1.0);
    Engine().Set32(nullptr, &img32, work, nullptr, &Density());
    // Without the refresh flag, tile mode keeps the fragments and adds nothing to redrawMap here;
    // the slices then work on whatever tiles other calls, such as UpdateMoveDirty, have queued.
    if (tileMode) {
        if (needsRefresh) {
            needsRefresh = false;
            UpdateFragments();
            redrawMap.Clear();
            for (const CPenObject& o : objects)
                redrawMap.Add(&o.dirtyMap);
        }
    } else {
        // Every stroke is replayed, so none may be replayed from stale fragments.
        needsRefresh = false;
        UpdateFragments();
    }
}

void CDovidLayerPen::DrawGradually(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget)
{
    done = false;
    if (!drawing) {
        done = true;
        return;
    }
    if (tileMode)
        DrawGraduallyTile(image, work, done, budget);
    else
        DrawGraduallyStroke(image, work, done, budget);
}

void CDovidLayerPen::DrawGraduallyStroke(CImageTile32* image, CImageTile32* work, bool& done)
{
    done = false;
    if (!drawing) {
        done = true;
        return;
    }
    // The end is noticed on the call after the last stroke: two strokes that each fit in one chunk
    // take three calls, the third setting done. drawTime held the start tick until now and becomes
    // a duration.
    if (nextObject >= Num()) {
        drawing = false;
        drawTime = int64_t(Now()) - drawTime;
        done = true;
        return;
    }
    // A half-drawn stroke keeps nextObject where it is, so the next call continues the same object
    // from fragPos.
    if (DrawObject(image, work, objects[size_t(nextObject)])) ++nextObject;
}

void CDovidLayerPen::DrawGraduallyStroke(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget)
{
    const uint64_t t0 = Now();
    // The budget is tested after a step, so even a budget of 0 makes progress. A slice can overrun
    // by about one chunk: with a budget of 60 and steps of 50 ms, the second step still starts at
    // 50 and the slice ends near 100.
    do {
        DrawGraduallyStroke(image, work, done);
    } while (!done && Now() - t0 < budget);
}

int64_t CDovidLayerPen::DrawOnce(CImageTile32* image, CImageTile32* work, int d)
{
    const uint64_t t0 = Now();
    BeginDrawGradually(image, work, d);
    bool done = false;
    while (!done)
        DrawGradually(image, work, done, 1000000);
    drawTime = int64_t(Now() - t0);
    return drawTime;
}

bool CDovidLayerPen::DrawObject(CImageTile32* image, CImageTile32* work, CPenObject& o)
{
    if (!image || !work) return true;
    const uint64_t t0 = Now();
    o.drawTime = int64_t(t0);
    o.stroke.SetInfo(&o.brush);

    // The stroke's materials come from the pen part's own resource; strokes sharing the files only rebind.
    const std::wstring files = o.brush.FileNameString();
    CBrushUnifiedStroke& first = o.brush.unified.strokes[0];
    // Only the last loaded set is remembered: strokes using files A, A, B load twice, while A, B,
    // A loads three times.
    if (files != loadedBrushFiles) {
        Resource().LoadBrushFiles(&o.brush);
        loadedBrushFiles = files;
    } else {
        // Each stroke owns a copy of its brush, so its material and texture pointers must be set
        // even when the files are already loaded. They are cleared first so that a brush naming no
        // file ends up with none.
        first.SetMaterial(nullptr);
        first.SetTexture(nullptr, nullptr, nullptr);
        if (!first.tips.empty() && !first.tips[0].File().empty()) first.SetMaterial(&Resource().Material(0));
        if (!first.textureFile.empty())
            first.SetTexture(&Resource().Texture(0), &Resource().Texture2(0), &Resource().Texture2Inv(0));
    }

    // Type, eraser and symmetry are set once per stroke; later chunks continue with the engine's
    // state from the first.
    if (fragPos == 0) {
        Engine().SetType(o.brushType);
        Engine().SetTmpEraser(o.info.tmpEraser);
        Engine().SetSymmetry(o.symmetry);
    }
    // Size and opacity are taken from the stroke's own brush on each call, so edits that scale the
    // brush show in the replay.
    o.info.size = o.brush.Size();
    o.info.opacity = o.brush.alpha;

    // A stroke the engine cannot draw from here is complete, so the replay never stalls on it.
    const bool drawable = !o.frags.empty() && o.stroke.stroke.Num() > 0 && size_t(fragPos) < o.frags.size() &&
                          Density().Matches(Engine().CanvasWidth(), Engine().CanvasHeight()) &&
                          Meets(o.bounds, canvasRect);
    if (drawable) {
        NRECT drawn;
        CDirtyRect dirty(img32.width, img32.height, kUnit);
        // DrawFragList advances fragPos and leaves it at 0 once the last fragment is drawn. The
        // partial result is copied to the image after each chunk, so the stroke appears as it
        // grows.
        if (Engine().DrawFragList(o.frags, &o.stroke, &o.info, &drawn, &dirty, fragPos, kObjectChunkMs)) {
            image->CopyTiles(img32, &o.bounds);
            drawnMap.Add(&o.dirtyMap);
        }
    } else {
        fragPos = 0;
    }
    // Until the stroke is complete, work must stay as it was before the stroke and the density
    // must survive: the remaining chunks composite over that same base, and taking over half the
    // stroke early would apply that half twice.
    const bool complete = fragPos == 0;
    if (complete) {
        // The next stroke composites over this one.
        work->CopyTiles(img32, &o.bounds);
        Density().ClearDensity(true, false);
    }
    o.drawTime = int64_t(Now() - t0);
    return complete;
}

void CDovidLayerPen::DrawTile(const NRECT& rect)
{
    CDovidBrush* e = &Engine();
    // The tile is rebuilt from nothing, so drawing it again does not stack strokes on their
    // earlier pixels. Workers share the object list, which must not change while they run.
    CDovidBrushDraw::ClearUnifiedTile(e, rect);
    for (CPenObject& o : objects) {
        if (o.frags.empty() || !Meets(o.bounds, rect)) continue;
        // A stroke's dabs are gathered first and merged once afterwards, so the next stroke in the
        // list composites over the finished result of this one.
        for (CDovidBrushFragment& f : o.frags)
            if (Meets(CDovidBrushDraw::FragmentRect(e, &f, 0), rect))
                CDovidBrushDraw::DrawUnifiedTile(e, &f, rect);
        CDovidBrushDraw::MergeUnifiedTile(e, &o.frags[0], rect);
    }
}

void CDovidLayerPen::DrawTile(CDovidLayerPen* pen, const NRECT& rect)
{
    if (pen) pen->DrawTile(rect);
}

void CDovidLayerPen::CopyMarkedTiles(const CDirtyRect& map, CImageTile32* dst) const
{
    if (!dst || map.Unit() != kUnit || dst->width != img32.width || dst->height != img32.height) return;
    // Tile indexes come from pixel corners: a square at x = 256, y = 128 is tile (2, 1). This
    // holds only for maps of the same tile unit, hence the check above.
    for (const NRECT& r : TileRects(map))
        dst->CopyTile(r.x / kUnit, r.y / kUnit, img32);
}

void CDovidLayerPen::DrawGraduallyTile(CImageTile32* image, CImageTile32* work, bool& done, uint64_t budget)
{
    done = false;
    const uint64_t t0 = Now();
    // The list is a snapshot, since the loop removes tiles from redrawMap as it takes them.
    const std::vector<NRECT> rects = TileRects(redrawMap);
    CDirtyRect local(img32.width, img32.height, kUnit);
    size_t next = 0;
    while (next < rects.size()) {
        // With 150 pending tiles and threads on, the batches are 64, 64 and 22. Without threads
        // the budget is tested after each tile.
        const size_t n = NMultiThread() ? std::min(kBatch, rects.size() - next) : 1;
        for (size_t i = next; i < next + n; ++i) {
            local.Add(&rects[i]);
            redrawMap.ClearTile(rects[i].x / kUnit, rects[i].y / kUnit);
        }
        if (n == 1)
            DrawTile(rects[next]);
        else
            CDrawPenThread::Run(this, &rects[next], n);
        next += n;
        // Testing after the batch guarantees progress with a budget of 0; unreached tiles are
        // still marked in redrawMap.
        if (Now() - t0 >= budget) break;
    }
    if (next == rects.size()) done = true;
    drawnMap.Copy(local);
    CopyMarkedTiles(local, image);
    CopyMarkedTiles(local, work);
    if (done) {
        drawing = false;
        drawTime = int64_t(Now()) - drawTime;
    }
}

void CDovidLayerPen::DrawOnceTile(CImageTile32* image, CImageTile32* work, bool& done)
{
    const uint64_t t0 = Now();
    // Without a redraw begun on this layer the engine would draw nowhere and the copy below would empty it.
    if (image && work &&
        (Engine().Buffer().dest32 != &img32 || img32.width != image->width || img32.height != image->height))
        InitDraw(image, work);
    // InitDraw may have been skipped, so stale strokes are rebuilt here. It has to precede the
    // merged map, which is built from the strokes' dirty maps.
    UpdateFragments();
    const CDirtyRect merged = MergedDirtyRect(img32.width, img32.height);
    const std::vector<NRECT> rects = TileRects(merged);
    if (NMultiThread())
        CDrawPenThread::Run(this, rects.data(), rects.size());
    else
        for (const NRECT& r : rects)
            DrawTile(r);
    drawTime = int64_t(Now() - t0);
    drawnMap.Copy(merged);
    if (image) {
        image->Copy(img32);
        if (work) work->Copy(*image);
    }
    drawing = false;
    done = true;
}

// ---------------------------------------------------------------------------------------------------------
// The layer's side of the redraw

void CDovidLayer::OnUpdatePen()
{
    if (core) pen.BeginDrawGradually(&img32, &pen.preStroke32, CoreDpi());
}

void CDovidLayer::OnUpdatePenRefresh()
{
    pen.SetNeedsRefresh(true);
    // Strokes must be marked stale before OnUpdatePen, whose InitDraw rebuilds the marked ones.
    pen.SetStrokesStale();
    OnUpdatePen();
    // This comes after OnUpdatePen because InitDraw clears the map in tile mode. Queuing the whole
    // canvas also redraws tiles that no stroke touches any more, which removes old pixels there.
    pen.redrawMap.Add(0, 0, Width(), Height());
}

void CDovidLayer::OnUpdatePenTimer(uint64_t budget, NRECT& rect, bool& done)
{
    done = false;
    // An idle layer leaves done false and rect unchanged, so completion is reported once, by the
    // slice that reaches it.
    if (!pen.Drawing()) return;
    CDovidBench& bench = DovidBench();
    bench.Begin(CDovidBench::kPenDraw);
    pen.DrawGradually(&img32, &pen.preStroke32, done, budget);
    bench.End(CDovidBench::kPenDraw);
    if (!pen.drawnMap.IsNull()) {
        rect = pen.drawnMap.GetRectMin();
        bench.Begin(CDovidBench::kPenUpdate);
        OnUpdate(&rect, true);
        bench.End(CDovidBench::kPenUpdate);
        // Clearing after the update lets the next slice report only its own tiles; the object loop
        // adds to this map and does not replace it.
        pen.drawnMap.Clear();
    }
    if (!done) return;
    ThumbRefresh();
    // The document's edit copy of this layer must show the replayed pixels before the next stroke reads it.
    if (core && core->copyLayerId == ID()) core->copy32.Copy(img32);
}

} // namespace vesk
