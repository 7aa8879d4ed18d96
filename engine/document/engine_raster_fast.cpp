// The parallel forms of the compositor and the scopes that restore what a composition changes.
#include "engine/document/engine_raster_fast.h"

#include "engine/document/engine.h"
#include "vesk/core/assert.h"
#include "vesk/image/image_blit.h"
#include "vesk/runtime/task.h"

#include <algorithm>
#include <optional>

namespace vesk {

namespace {

// Splits a composition into 128-row bands or 128 x 128 tiles, composites each in a worker's
// temporary image and copies the result to the output. The Rasterize functions check their input,
// build one record per band or tile and pass the list to RunRecords, which starts the record
// type's Func. Scopes opened before the run change layer state and put it back afterwards, so
// their order matters. The animation functions sit on top and choose between a plain copy and
// ComposeFrames. RasterFastSliceCount divides by the same 128, so this constant cannot change
// alone.
constexpr int kSlice = 128;

// The workers share the document's colour transforms: they are made here, on the calling thread, before
// any worker needs them.
void PrepareColorTransform(CDovidEngine* engine, const CRasterizeOption& opt)
{
    // A document without a colour management object skips this step even when the request asks for
    // the transform.
    if (opt.ColorTransform && engine->CMS()) engine->CMS()->CreateTransformAll();
}

// The runner gets a pointer to each record, so the list must be complete before this call and must
// not grow during the run: a reallocation would leave the workers with dangling pointers.
template <class TRecord> void RunRecords(std::vector<TRecord>& records, TProgressCallback progress)
{
    if (records.empty()) return;
    std::vector<void*> params(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        params[i] = &records[i];
    // Func is static in each record type, so the template argument alone decides which worker body
    // runs.
    NRunInfo info(&TRecord::Func, progress);
    NRunTask(&info, params);
}

// A folder's or frame layer's opacity (and, for a pass-through folder, its mode) changed for one run,
// restored on the way out, the mode first.
class CFolderLookScope
{
public:
    // The initialisers read the layer before the body overwrites it, so alpha and mode hold the
    // look to bring back: a folder at alpha 90 is composited at 255 and gets 90 again on the way
    // out. The layer is not owned and must outlive the scope.
    CFolderLookScope(CDovidLayer* f, bool throughAsNormal) : folder(f), alpha(f->Alpha()), mode(f->Mode())
    {
        folder->SetAlpha(255);
        // Other blend modes stay as they are even when throughAsNormal is set.
        if (throughAsNormal && folder->ModeThrough()) folder->SetMode(kBlendNormal);
    }
    ~CFolderLookScope()
    {
        folder->SetMode(mode);
        folder->SetAlpha(alpha);
    }
    CFolderLookScope(const CFolderLookScope&) = delete;
    CFolderLookScope& operator=(const CFolderLookScope&) = delete;

private:
    CDovidLayer* folder;
    uint8_t alpha;
    TBlendMode mode;
};

} // namespace

// Each worker touches only its own array element, so no lock is needed. The image is not cleared
// here, so a worker's next slice finds the pixels of its previous one.
CImage32* CRasterScratch::Get(int worker)
{
    VESK_ASSERT(worker >= 0 && worker < int(images.size()), return nullptr);
    CImage32& im = images[size_t(worker)];
    if (im.Width() != width || im.Height() != height) {
        // The size is compared again after Resize, so an image of the wrong size is never handed
        // out; the next call for that worker tries again.
        if (!im.Resize(width, height) || im.Width() != width || im.Height() != height) return nullptr;
    }
    return &im;
}

// The request is held by reference, so it must outlive the scope: the destructor passes the same
// request back together with the three saved flags.
CRasterTargetScope::CRasterTargetScope(const CDovidEngineRaster* r, const CRasterizeOption& o)
    : raster(r), opt(o)
{
    raster->BeforeRasterizeSlice(opt, &clipping, &masking, &draft);
}

CRasterTargetScope::~CRasterTargetScope()
{
    raster->AfterRasterizeSlice(opt, clipping, masking, draft);
}

CRasterFolderScope::CRasterFolderScope(CDovidEngine* e, int folderIndex)
    : engine(e), saved(CDovidEngineRaster::BeforeRasterizeFolder(e, folderIndex))
{
}

CRasterFolderScope::~CRasterFolderScope()
{
    CDovidEngineRaster::AfterRasterizeFolder(saved, engine);
}

// Composites one full-width band and copies it to the outputs that are present. Bands do not
// overlap, as slice 3 starts at row 384 and slice 4 at row 512, so workers need no lock between
// them. When the scratch image is refused, the band is left as it was.
void CRasterFastThread::Func(void* task)
{
    const int worker = GetTaskFuncThreadIndex(task);
    const auto* r = static_cast<const CRasterFastThread*>(GetTaskFuncParam(task));
    CImage32* tmp = r->scratch->Get(worker);
    if (!tmp) return;
    r->engine->Raster()->RasterizeSlice(tmp, nullptr, *r->opt, r->slice, 0, worker);
    const int y = kSlice * r->slice;
    if (r->out32) {
        CBltInfo<TBpp32> info(kBltCopy);
        info.thread = worker;
        CImageTile32::Blt(&info, r->out32, 0, y, tmp, 0, 0, tmp->Width(), kSlice);
    }
    if (r->out8) {
        CBltInfo<TBpp8> info(kBltCopy);
        info.thread = worker;
        Blt(&info, r->out8, 0, y, tmp, 0, 0, tmp->Width(), kSlice);
    }
}

// Composites one tile of the grid that starts at the canvas origin, not at the requested
// rectangle.
void CRasterRectFastThread::Func(void* task)
{
    const int worker = GetTaskFuncThreadIndex(task);
    const auto* r = static_cast<const CRasterRectFastThread*>(GetTaskFuncParam(task));
    CImage32* tmp = r->scratch->Get(worker);
    if (!tmp) return;
    // The negative offset moves the tile's left edge to column 0 of the scratch image: for column
    // 2 it is -256, so canvas x 256 lands on 0.
    r->engine->Raster()->RasterizeSlice(tmp, nullptr, *r->opt, r->row, -kSlice * r->column, worker);
    const int x = kSlice * r->column;
    const int y = kSlice * r->row;
    // Tiles at the right and bottom edge are cut to the output: with a width of 300, column 2
    // starts at 256 and copies 44 pixels.
    const int w = std::min(kSlice, r->out->Width() - x);
    const int h = std::min(kSlice, r->out->Height() - y);
    if (w <= 0 || h <= 0) return;
    CBltInfo<TBpp32> info(kBltCopy);
    info.thread = worker;
    Blt(&info, r->out, x, y, tmp, 0, 0, w, h);
}

// Works like the band worker, but the copy is a bucket blit: it compares against key with the
// request's tolerance instead of storing the density.
void CRasterBucketFastThread::Func(void* task)
{
    const int worker = GetTaskFuncThreadIndex(task);
    const auto* r = static_cast<const CRasterBucketFastThread*>(GetTaskFuncParam(task));
    CImage32* tmp = r->scratch->Get(worker);
    if (!tmp) return;
    r->engine->Raster()->RasterizeSlice(tmp, nullptr, *r->opt, r->slice, 0, worker);
    if (!r->out) return;
    CBltInfo<TBpp8> info(kBltBucket);
    info.ref = r->key;
    info.tolerance = r->opt->Tolerance;
    info.thread = worker;
    Blt(&info, r->out, 0, kSlice * r->slice, tmp, 0, 0, tmp->Width(), kSlice);
}

// Checks the size first, then prepares the transforms, opens the scopes and runs one record per
// band. A canvas of height 300 gives three bands, the last one only partly covered by the canvas.
void RasterizeFast(CImageTile32* out32, CImageTile8* out8, CDovidEngine* engine, const CRasterizeOption& opt,
                   TProgressCallback progress)
{
    if (!engine) return;
    const int n = RasterFastSliceCount(engine->Height());
    if (n == 0 || engine->Width() <= 0) return;
    PrepareColorTransform(engine, opt);
    const CDovidEngineRaster* raster = engine->Raster();
    // Locals end in reverse order: the parallel mark is lifted first, and only then are the target
    // layer's flags restored, when no worker reads them any more.
    CRasterTargetScope target(raster, opt);
    CRasterParallelScope run(raster);
    CRasterScratch scratch(engine->Width(), kSlice);
    std::vector<CRasterFastThread> records(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CRasterFastThread& r = records[size_t(i)];
        r.out32 = out32;
        r.out8 = out8;
        r.engine = engine;
        // The records keep the address of the caller's request, so it must stay unchanged until
        // the run is over.
        r.opt = &opt;
        r.slice = i;
        r.scratch = &scratch;
    }
    RunRecords(records, progress);
}

// Clips the rectangle to the area shared by canvas and output, then queues each tile the clipped
// part meets. An empty or fully outside rectangle returns before any layer state changes.
void RasterizeRectFast(CImage32* out, CDovidEngine* engine, const CRasterizeOption& opt, const NRECT& rect,
                       TProgressCallback progress)
{
    if (!out || !engine) return;
    const int64_t usableW = std::min(engine->Width(), out->Width());
    const int64_t usableH = std::min(engine->Height(), out->Height());
    // The sums are made in 64 bits, since x plus width of a very large rectangle would overflow an
    // int.
    const int64_t x0 = std::max<int64_t>(rect.x, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(rect.x) + rect.width, usableW);
    const int64_t y0 = std::max<int64_t>(rect.y, 0);
    const int64_t y1 = std::min<int64_t>(int64_t(rect.y) + rect.height, usableH);
    if (x1 <= x0 || y1 <= y0) return;
    PrepareColorTransform(engine, opt);
    const CDovidEngineRaster* raster = engine->Raster();
    CRasterTargetScope target(raster, opt);
    CRasterParallelScope run(raster);
    CRasterScratch scratch(kSlice, kSlice);
    std::vector<CRasterRectFastThread> records;
    // The end is exclusive, hence the minus one: rows 100 to 160 meet tile rows 0 and 1, while an
    // end of exactly 128 stays in row 0.
    for (int64_t r = y0 / kSlice; r <= (y1 - 1) / kSlice; ++r) {
        for (int64_t c = x0 / kSlice; c <= (x1 - 1) / kSlice; ++c) {
            CRasterRectFastThread rec;
            rec.out = out;
            rec.engine = engine;
            rec.opt = &opt;
            rec.column = int(c);
            rec.row = int(r);
            rec.scratch = &scratch;
            records.push_back(rec);
        }
    }
    RunRecords(records, progress);
}

// Layers that are not folders are drawn by one direct call on this thread, without progress
// reports. A folder goes through the parallel compositor as the request's target.
void RasterizeLayerFast(CDovidLayer* layer, CImageTile32* out, CDovidEngine* engine,
                        TProgressCallback progress)
{
    if (!layer || !out || !engine) return;
    if (!layer->IsFolder()) {
        engine->Raster()->RasterizeLayer(out, layer);
        return;
    }
    // The folder's blend kernel applies, its opacity does not.
    CFolderLookScope look(layer, false);
    CRasterizeOption opt;
    opt.BGColor = TBpp32::FromWord(0);
    opt.TargetID = layer->ID();
    // RasterizeFast does not size its outputs, so this has to come first.
    out->Resize(engine->Width(), engine->Height());
    RasterizeFast(out, nullptr, engine, opt, progress);
}

// Answers false whenever the plain copy might differ. A needless false only sends the frame down
// the slower compositor road, while a wrong true would change the picture.
bool FrameIsOwnPixels(const CDovidLayer& layer, const CDovidEngine& engine)
{
    switch (layer.Type()) {
    case kLayer1Bpp:
    case kLayer8Bpp:
    case kLayer32Bpp:
    case kLayer64Bpp:
        break;
    default:
        // The 16-bit kind is coverage in the layer colour; folders, text, vector and pen layers show what
        // the compositor renders of them.
        return false;
    }
    if (!layer.Visible() || layer.ClippingOrMasking() || layer.MergeMask() || layer.UseEffect() ||
        layer.Overlay().Exists())
        return false;
    // The plain copy draws coverage in black, and grey values without their screen.
    if (layer.TypeLayerColor() && !(layer.Color() == TBpp32(0, 0, 0, 255))) return false;
    if (layer.Type() == kLayer8Bpp && layer.HalftoneType() != 0) return false;
    const CDovidLayerTable& table = engine.LayerTable();
    const int index = table.FindLayerIndexByID(layer.ID());
    // A layer that serves as the base of a clipping group shows more than its own pixels; one
    // missing from the table cannot be checked, so it is refused too.
    if (index < 0 || table.ClipBase(index)) return false;
    const CDovidEngineOverlay* overlays = engine.Overlays();
    return !overlays || overlays->OverlayNum() == 0;
}

namespace {

// The frame number of a layer of the document, -1 when it is not in the table.
int FrameOf(const CDovidEngine& engine, const CDovidLayer& layer)
{
    const int index = engine.LayerTable().FindLayerIndexByID(layer.ID());
    return index >= 0 ? engine.Animation()->FrameIndex(index) : -1;
}

// The canvas's composition in animation mode of the frame of layer, with the background frame of back
// when given: the whole table is walked and only those frames' layers are drawn, so that the clipping
// groups, masks and folders they belong to take part as on the canvas. The frame layers are drawn at full
// strength; draft layers are drawn as on the canvas unless drafts leaves them out.
void ComposeFrames(CDovidLayer* layer, CDovidLayer* back, CImageTile32* out, CDovidEngine* engine,
                   TProgressCallback progress, TFrameDrafts drafts)
{
    out->Resize(engine->Width(), engine->Height());
    CRasterizeOption opt;
    opt.BGColor = TBpp32::FromWord(0);
    opt.Draft = drafts == TFrameDrafts::kShown ? 1 : 0;
    opt.Frame = FrameOf(*engine, *layer);
    opt.BackFrame = back ? FrameOf(*engine, *back) : -1;
    // The output already has the canvas size here, even though nothing is drawn.
    if (opt.Frame < 0) return;
    CFolderLookScope look(layer, false);
    std::optional<CFolderLookScope> backLook;
    if (back && back != layer) backLook.emplace(back, false);
    RasterizeFast(out, nullptr, engine, opt, progress);
}

} // namespace

// A forced plain road skips both the draft and the own-pixels test. On the automatic road folders
// always reach ComposeFrames, because FrameIsOwnPixels refuses them.
void RasterizeFrameFast(CDovidLayer* layer, CImageTile32* out, CDovidEngine* engine,
                        TProgressCallback progress, TFrameRoad road, TFrameDrafts drafts)
{
    if (!layer || !out || !engine) return;
    // The plain copy knows nothing of drafts: a draft frame left out goes through the compositor, which
    // leaves it out.
    const bool plainAllowed = drafts == TFrameDrafts::kShown || !layer->Draft();
    if (road == TFrameRoad::kPlain ||
        (road == TFrameRoad::kAuto && plainAllowed && FrameIsOwnPixels(*layer, *engine))) {
        RasterizeLayerFast(layer, out, engine, progress);
        return;
    }
    ComposeFrames(layer, nullptr, out, engine, progress, drafts);
}

void RasterizeFolderForTransformFast(int folderIndex, CImageTile32* out, CDovidEngine* engine,
                                     TProgressCallback progress)
{
    if (!out || !engine) return;
    CDovidLayer* folder = engine->LayerAt(folderIndex);
    if (!folder || !folder->IsFolder()) return;
    // Declared before props so that it ends after it: props records the layers when this folder
    // already has its temporary look, and the real opacity and mode must be written last.
    CFolderLookScope look(folder, true);
    CRasterFolderScope props(engine, folderIndex);
    CRasterizeOption opt;
    opt.BGColor = TBpp32::FromWord(0);
    opt.Tolerance = 1;
    opt.TargetID = folder->ID();
    opt.ForTransform = 1;
    out->Resize(engine->Width(), engine->Height());
    RasterizeFast(out, nullptr, engine, opt, progress);
}

// Selects the bands first, so a rectangle that meets none returns before transforms or the
// parallel mark are touched.
void RasterizeBucketFast(CImageTile8* out, CDovidEngine* engine, const CRasterizeOption& opt, TBpp32 key,
                         const NRECT* rect, TProgressCallback progress)
{
    if (!engine || engine->Width() <= 0) return;
    const int n = RasterFastSliceCount(engine->Height());
    CRasterScratch scratch(engine->Width(), kSlice);
    std::vector<CRasterBucketFastThread> records;
    for (int i = 0; i < n; ++i) {
        const int64_t top = int64_t(kSlice) * i;
        // A band touching the rectangle at its edge counts.
        if (rect && !(int64_t(rect->y) + rect->height >= top && top + kSlice >= rect->y)) continue;
        CRasterBucketFastThread rec;
        rec.out = out;
        rec.engine = engine;
        rec.opt = &opt;
        rec.key = key;
        rec.slice = i;
        rec.scratch = &scratch;
        records.push_back(rec);
    }
    if (records.empty()) return;
    PrepareColorTransform(engine, opt);
    CRasterParallelScope run(engine->Raster());
    RunRecords(records, progress);
}

// An invalid frame number or a missing layer leaves out untouched. A visible background is
// composed together with the frame, even when the frame itself is hidden; a hidden one is ignored.
void RasterAnimation(CImageTile32* out, CDovidEngine* engine, const std::vector<int>& frames, int frame,
                     int background, TFrameDrafts drafts)
{
    if (!out || !engine || frame < 0 || size_t(frame) >= frames.size()) return;
    const int index = frames[size_t(frame)];
    CDovidLayer* layer = engine->LayerAt(index);
    if (!layer) return;
    // The background counts only when it is a different layer from the frame, so the first frame
    // is not paired with itself.
    CDovidLayer* back = background != index && engine->Animation()->FirstFrameAlways()
                            ? engine->LayerAt(background)
                            : nullptr;
    if (back && back->Visible()) {
        // One composition of both, as the canvas draws them: the frame may clip to the background.
        ComposeFrames(layer, back, out, engine, nullptr, drafts);
        return;
    }
    if (!layer->Visible()) {
        out->Resize(engine->Width(), engine->Height());
        out->Fill(TBpp32::FromWord(0));
        return;
    }
    RasterizeFrameFast(layer, out, engine, nullptr, TFrameRoad::kAuto, drafts);
}

void RasterAnimationBG(CImageTile32* out, CDovidEngine* engine)
{
    if (!out || !engine) return;
    const TBpp32 colour = engine->CheckerBG() ? TBpp32::FromWord(0xFFFFFFFF) : engine->BackgroundColor();
    for (int r = 0; r < out->rows; ++r) {
        for (int c = 0; c < out->cols; ++c) {
            // AllocTile takes the column first. Going through it for the whole grid lets empty
            // areas receive the background colour too.
            CImage32* tile = out->AllocTile(c, r);
            if (tile) tile->Filter(FilterFlatten, colour);
        }
    }
}

} // namespace vesk
