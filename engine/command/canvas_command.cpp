// Canvas-wide commands (described in canvas_command.h).
#include "engine/command/canvas_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/base/core.h"
#include "engine/base/dovid.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/base/update_flags.h"
#include "engine/command/command_scope.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_data.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/numbers.h"
#include "vesk/core/tick.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

// Finishes a whole-document change: edited and redrawn.
void AfterCanvas(CDovidEvent* event)
{
    // Commands reach this only once their change is complete; the paths that roll back return
    // earlier, so a refused command does not mark the document as edited. An event without a view
    // still gets the mark and merely has nothing to redraw.
    event->Core()->Edit();
    if (CDovidView* view = event->View()) view->UpdateViewDirty();
}

// One row per turn: what the undo step stores, what the engine carries out and the step's label.
// EventRotate indexes the table directly with TCanvasRotateType, so the rows must stay in the
// order of that enum, 0 to 4.
struct TRotateKind
{
    TUndoRotType record;
    TRotateType turn;
    const char* label;
};

// clang-format off
constexpr TRotateKind kRotateKinds[] = {
    {kUndoRotRight,      ROTATE_RIGHT,      "Rotate (Right)"},
    {kUndoRotLeft,       ROTATE_LEFT,       "Rotate (Left)"},
    {kUndoRot180,        ROTATE_180,        "Rotate (180deg)"},
    {kUndoRotMirror,     ROTATE_MIRROR,     "Rotate (Mirror)"},
    {kUndoRotUpsideDown, ROTATE_UPSIDEDOWN, "Rotate (Upside Down)"},
};
// clang-format on

// The bytes the process may still take: what its address-space limit leaves above the space in use, and
// no more than the system has available (free memory, the caches it can drop and free swap). The largest
// value when neither is known.
int64_t AllocatableBytes()
{
    // Starts at the largest value and is only ever lowered, so a limit that cannot be read simply
    // takes no part in the result.
    int64_t most = std::numeric_limits<int64_t>::max();
    const long page = ::sysconf(_SC_PAGESIZE);
    rlimit limit{};
    // RLIMIT_AS counts address space, and the first field of statm is the process's total virtual
    // size in pages, so the two can be subtracted. With 4096-byte pages, a 4 GiB limit and 262144
    // pages in use (1 GiB), 3 GiB remain.
    if (page > 0 && ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        unsigned long long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "re")) {
            if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
            std::fclose(f);
        }
        const int64_t used = int64_t(pages) * page;
        // The limit is unsigned and may exceed what int64_t holds, so it is clamped before the
        // signed subtraction. The outer max below turns a process already past its limit into 0
        // instead of a negative amount.
        const int64_t cap = int64_t(std::min<unsigned long long>(limit.rlim_cur, uint64_t(most)));
        most = std::max<int64_t>(0, cap - used);
    }
    if (FILE* f = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        // The -1 tells a missing MemAvailable line from a real zero; without that line the swap
        // figure is ignored too, since alone it says nothing about free memory.
        int64_t available = -1, swap = 0;
        while (std::fgets(line, sizeof line, f)) {
            long long kb = 0;
            // The literal text must match before the number is read, so sscanf returns 1 just on
            // the wanted line and other lines leave both values as they were. The figures are in
            // units of 1024 bytes.
            if (std::sscanf(line, "MemAvailable: %lld kB", &kb) == 1) available = kb * 1024;
            if (std::sscanf(line, "SwapFree: %lld kB", &kb) == 1) swap = kb * 1024;
        }
        std::fclose(f);
        if (available >= 0) most = std::min(most, available + swap);
    }
    return most;
}

// A canvas side the document can take. A size past it is refused before the undo step is recorded, so
// that a refusal keeps the history, its redo steps included, as it was.
bool CanvasSide(int64_t side)
{
    // Both ends are included, and the wide parameter lets a side be checked without being narrowed
    // first.
    return side >= 1 && side <= CDovid::kMaxResolution;
}

// Whole 128-pixel tiles over [from, from + length).
double TilesOver(double from, double length)
{
    // Written as a negated comparison so that a NaN length also counts as no tiles.
    if (!(length > 0)) return 0;
    // Index of the tile with the last pixel, minus that of the first, plus one. From 100 over 100
    // pixels the last is 199, giving 1 - 0 + 1 = 2 tiles. Using floor rather than truncation keeps
    // negative starts right: from -1 over 2 pixels also gives 2.
    return std::floor((from + length - 1) / 128) - std::floor(from / 128) + 1;
}

// What resampling an image of w x h by (sx, sy) takes at most: the tiles its painted part covers at the
// new size, with their pyramid levels, the copy of the old image kept until the layer is done, and the
// new tile tables. bytesPerPixel may be a fraction (one-bit images).
template <class TTile>
double ImageResampleBytes(const TTile& image, double sx, double sy, double bytesPerPixel)
{
    if (image.width <= 0 || image.height <= 0) return 0;
    // Rounded to whole pixels and never below one. The ratios that follow are taken from these
    // rounded sizes, not from sx and sy: a width of 101 at 0.5 becomes 51, so rx is 51 / 101 and
    // not exactly one half.
    const double w = std::max(1.0, std::round(image.width * sx)),
                 h = std::max(1.0, std::round(image.height * sy));
    const double rx = w / image.width, ry = h / image.height;
    const double tile = 128.0 * 128.0 * bytesPerPixel;
    // Counts 32 bytes for each tile position of the new size, painted or not, which is why an
    // image without painted pixels still costs this much.
    const double tables = std::ceil(w / 128) * std::ceil(h / 128) * 32;
    const NRECT painted = image.ColoredRect();
    if (painted.width <= 0 || painted.height <= 0) return tables;
    const double before = TilesOver(painted.x, painted.width) * TilesOver(painted.y, painted.height);
    // Truncation can drop a fraction at either end of the scaled rectangle, so the length gets one
    // pixel more. Painted from x 100 over 300 pixels at one half: start 50, length 151, last pixel
    // 200, hence 2 columns of tiles.
    const double after = TilesOver(std::trunc(painted.x * rx), std::trunc(painted.width * rx) + 1) *
                         TilesOver(std::trunc(painted.y * ry), std::trunc(painted.height * ry) + 1);
    // Each pyramid level has a quarter of the pixels of the one below, and 1 + 1/4 + 1/16 and so
    // on stays under 4/3. For a 32-bit image a tile is 65536 bytes, so 4 old and 16 new tiles come
    // to about 1.66 million bytes plus the tables.
    return tables + before * tile + after * tile * 4 / 3;
}

// What resampling every layer of the document by (sx, sy) takes at most.
double ResampleBytes(CDovidEngine& e, double sx, double sy)
{
    double bytes = 0;
    for (int i = 0; i < e.LayerCount(); ++i) {
        const CDovidLayer* l = e.LayerAt(i);
        if (!l) continue;
        // The last argument is the bytes per pixel of the layer's depth. Kinds without a case of
        // their own, such as text, vector and folder layers, are counted by their 32-bit image.
        switch (l->Type()) {
        case kLayer1Bpp:
            bytes += ImageResampleBytes(l->Img1(), sx, sy, 1.0 / 8);
            break;
        case kLayer8Bpp:
            bytes += ImageResampleBytes(l->Img8(), sx, sy, 1);
            break;
        case kLayer16Bpp:
            bytes += ImageResampleBytes(l->Img16(), sx, sy, 2);
            break;
        case kLayer64Bpp:
            bytes += ImageResampleBytes(l->Img64(), sx, sy, 8);
            break;
        default:
            bytes += ImageResampleBytes(l->Img32(), sx, sy, 4);
            break;
        }
        // A mask has 16-bit pixels of its own and is counted on top of its layer, whatever the
        // layer's depth.
        if (const CDovidLayerMask* m = l->Mask()) bytes += ImageResampleBytes(m->img, sx, sy, 2);
    }
    return bytes;
}

// A frame length in whole pixels.
int FramePixels(double value, int32_t unit, int dpi)
{
    return int(CDovidComicGuide::ToPixel(value, unit, dpi));
}

// The 32-bit result grown or cut to w x h with its old content at (x, y).
void Recanvas(CImageTile32& image, int w, int h, int x, int y)
{
    // The content is set aside first, because the image is both source and destination here. If
    // the copy cannot be made the image is left at its old size. A negative x or y cuts the old
    // content instead of adding a margin.
    CImageTile32 old;
    const NRECT all(0, 0, image.width, image.height);
    if (!old.Resize(image.width, image.height) || !old.CopyTiles(image, &all)) return;
    if (!image.Resize(w, h)) return;
    CBltInfo<TBpp32> copy(kBltCopy);
    CImageTile32::Blt(&copy, &image, x, y, &old, 0, 0, old.width, old.height);
}

} // namespace

// The lock comes before the busy flag, and an open liquify is finished before the selection is
// read, so the bounds and the snapshot both describe the settled document.
bool EventTrim(CDovidEvent* event, bool deleteCropped, TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    auto lock = event->LockDocument();
    CDovidBusyScope busy(event);
    if (!busy.Held()) return false;
    CDovidAct::EndLiquify(event);
    CDovidSelect* select = e->CurrentSelect();
    // A crop to nothing would leave a canvas without pixels.
    if (!select || !select->HasContent()) return false;
    // Held by value, because a rectangular selection is cleared below before the document is
    // trimmed to these bounds.
    const NRECT rect = select->img.ColoredRectDetail();
    if (rect.width <= 0 || rect.height <= 0) return false;
    // The snapshot precedes both the clearing of the selection and the trim, so that rolling back
    // the step covers everything the command touches.
    if (!event->Undo()->PushUndoCore(e, "Trimming")) return false;
    if (select->type == CDovidSelect::TypeRect) select->Clear();
    if (!e->Trim(&rect, deleteCropped, progress)) {
        NRollBackStep(event);
        return false;
    }
    AfterCanvas(event);
    return true;
}

void EventRotate(CDovidEvent* event, TCanvasRotateType kind, TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    // The enum has an int32_t base and can carry any number, so the range is checked before it
    // becomes a table index.
    if (!e || kind < 0 || kind > 4) return;
    auto lock = event->LockDocument();
    CDovidBusyScope busy(event);
    if (!busy.Held()) return;
    CDovidAct::EndLiquify(event);
    const TRotateKind& k = kRotateKinds[kind];
    const int cursor = BeginWaitCursor();
    // The step is given the kind of turn and not the document, unlike the snapshot that the
    // resampling and resizing commands take.
    event->Undo()->PushUndoRotate(k.record, k.label);
    e->Rotate(k.turn, progress);
    AfterCanvas(event);
    EndWaitCursor(cursor);
}

bool EventCanvasResample(CDovidEvent* event, int width, int height, int dpi, TResampleType type,
                         uint64_t* snapshotMs, uint64_t* resampleMs, TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    // The current size is checked as well because it divides the new one to give the scale
    // factors.
    if (!e || !CanvasSide(width) || !CanvasSide(height) || e->Width() <= 0 || e->Height() <= 0) return false;
    auto lock = event->LockDocument();
    CDovidBusyScope busy(event);
    if (!busy.Held()) return false;
    // Layers may reach far past the canvas (a trim that kept what it cropped): a resample whose layers
    // would take more memory than the process can have is refused before anything changes.
    const double sx = double(width) / e->Width(), sy = double(height) / e->Height();
    // The estimate covers all layers and masks together. AllocatableBytes gives the largest value
    // when no limit is known, and then the comparison refuses no realistic size.
    if (ResampleBytes(*e, sx, sy) > double(AllocatableBytes())) return false;
    const uint64_t start = NTick();
    // Declared outside the try block so that the code after the catch can tell two failures apart:
    // an exception while the snapshot is taken leaves recorded false, and there is then no step of
    // this command to roll back.
    bool recorded = false, done = false;
    try {
        recorded = event->Undo()->PushUndoCore(e, "Resolution", progress);
        if (!recorded) return false;
        // Set after the snapshot, so that the resolution change belongs to the step and is undone
        // with the resampling.
        e->SetDpi(dpi);
        const uint64_t middle = NTick();
        // Either output may be null. This one is written before the resampling starts, so it is
        // filled even when the resampling then fails; a command refused earlier writes neither.
        if (snapshotMs) *snapshotMs = middle - start;
        done = e->Resample(width, height, type, progress);
        if (resampleMs) *resampleMs = NTick() - middle;
    } catch (const std::exception&) {
        // Memory refused on the way: the step puts back what was changed.
        done = false;
    }
    if (!done) {
        if (recorded) NRollBackStep(event);
        return false;
    }
    AfterCanvas(event);
    return true;
}

bool EventCanvasResample(CDovidEvent* event, int width, int height, int dpi, TResampleType type,
                         TProgressCallback progress)
{
    return EventCanvasResample(event, width, height, dpi, type, nullptr, nullptr, progress);
}

bool EventCanvasResize(CDovidEvent* event, int anchor, int width, int height, bool deleteCropped,
                       TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || !CanvasSide(width) || !CanvasSide(height)) return false;
    auto lock = event->LockDocument();
    CDovidBusyScope busy(event);
    if (!busy.Held()) return false;
    // Both sizes were checked before this point, so an impossible size never gets as far as
    // recording a step.
    if (!event->Undo()->PushUndoCore(e, "Resize", progress)) return false;
    if (!e->Resize(width, height, anchor, deleteCropped, progress)) {
        NRollBackStep(event);
        return false;
    }
    AfterCanvas(event);
    return true;
}

bool EventCanvasResize(CDovidEvent* event, const NRECT& rect, bool deleteCropped, TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || !CanvasSide(rect.width) || !CanvasSide(rect.height)) return false;
    auto lock = event->LockDocument();
    CDovidBusyScope busy(event);
    if (!busy.Held()) return false;
    if (!event->Undo()->PushUndoCore(e, "Resize")) return false;
    // The trim takes any rectangle, so the same call crops and expands. On a 1000 x 800 canvas,
    // the rectangle (-50, -50, 1100, 900) adds 50 pixels on each side.
    if (!e->Trim(&rect, deleteCropped, progress)) {
        NRollBackStep(event);
        return false;
    }
    AfterCanvas(event);
    return true;
}

bool EventCanvasLC(CDovidEvent* event, TLayerChannel channel, bool convert)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    auto lock = event->LockDocument();
    // Compared under the lock and before a step is recorded, so choosing the current mode leaves
    // the undo history alone.
    if (e->LC() == channel) return true;
    if (convert) {
        if (!event->Undo()->PushUndoCore(e, "Canvas LC (convert)")) return false;
        e->ConvertLC(channel);
    } else {
        // A mode switch changes no pixels; it goes ahead even without its record.
        event->Undo()->PushUndoLC(e, "Canvas LC");
        e->SetLC(channel);
    }
    AfterCanvas(event);
    return true;
}

void EventGuideAdd(CDovidEvent* event, CDovidGuideData guide)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    // Recorded before the list grows, so that the step holds the guides as they were.
    event->Undo()->PushUndoGuide(e, "Guide Add");
    e->guides.push_back(guide);
    AfterCanvas(event);
}

void EventGuideClear(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    event->Undo()->PushUndoGuide(e, "Guide Clear");
    e->guides.clear();
    AfterCanvas(event);
}

void EventDraftDelete(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    // Checked after the liquify has ended and before the snapshot, so that a document with no
    // drafts, or with nothing else, gets no empty step.
    if (!CanEventDraftDelete(event)) return;
    const int cursor = BeginWaitCursor();
    if (!event->Undo()->PushUndoCore(e, "Delete Draft")) {
        EndWaitCursor(cursor);
        return;
    }
    CDovidSystem* system = event->System();
    // Raised for the removals and the update that follows, and lowered again after AfterCanvas.
    // The early returns above come before this line, so none of them can leave it raised.
    if (system) system->antsPause = 1;
    // A removed folder takes its contents with it, so the scan restarts after every removal.
    for (bool removed = true; removed;) {
        // Each further pass needs a removal in the one before, so the loop ends after at most one
        // pass per layer plus a last one that finds no draft.
        removed = false;
        for (int i = 0; i < e->LayerCount(); ++i) {
            const CDovidLayer* layer = e->LayerAt(i);
            if (layer && layer->Draft()) {
                e->RemoveLayer(i);
                removed = true;
                break;
            }
        }
    }
    // Removals shift the indices, so the active one is set anew. The count can be zero: a draft
    // folder whose sole content is an ordinary layer passes the check with 1 draft of 2 layers,
    // yet both go with the folder.
    if (e->LayerCount() > 0) e->SetActive(e->LayerCount() - 1);
    AfterCanvas(event);
    if (system) system->antsPause = 0;
    EndWaitCursor(cursor);
}

bool CanEventDraftDelete(const CDovidEvent* event)
{
    const CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return false;
    int drafts = 0;
    for (int i = 0; i < e->LayerCount(); ++i)
        if (const CDovidLayer* layer = e->LayerAt(i); layer && layer->Draft()) ++drafts;
    // With 3 layers, 1 or 2 drafts give true; 0 or 3 give false, the latter because deleting them
    // would leave no layer.
    return drafts > 0 && drafts < e->LayerCount();
}

int32_t EventRemoveLayerRelation(CDovidEvent* event)
{
    constexpr int32_t kFlags = DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R;
    CDovidEngine* e = event ? event->Core() : nullptr;
    // The same flags are returned without a document or when the snapshot is refused, so the
    // result does not tell whether anything changed.
    if (!e) return kFlags;
    auto lock = event->LockDocument();
    const int cursor = BeginWaitCursor();
    if (event->Undo()->PushUndoCore(e, "Remove Layer Relation")) {
        for (int i = 0; i < e->LayerCount(); ++i)
            if (CDovidLayer* layer = e->LayerAt(i)) layer->SetParentID(-1);
        // The canvas and every composite walk the cached tree; the frames follow the top level too.
        e->SetActive();
        AfterCanvas(event);
    }
    EndWaitCursor(cursor);
    return kFlags;
}

void EventRasterize(CDovidEvent* event, CRasterizeInfo& info)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || !e->Raster()) return;
    auto lock = event->LockDocument();
    CRasterizeOption opt;
    opt.Solo = e->SoloMode() ? 1 : 0;
    opt.MonoColor = info.forceLayerColor ? 1 : 0;
    opt.NoHalftone = info.noHalftone ? 1 : 0;
    opt.ExcludeText = info.excludeText ? 1 : 0;
    opt.SetBGColor(*e);
    const bool deep = info.outputKind == kLayer64Bpp;
    const int w = e->Width();
    const int h = e->Height();

    const CDovidSelect* select = e->CurrentSelect();
    // An empty rectangle stands for no selection as well as for one whose tiles hold only zeros;
    // both lead to the whole canvas being composited.
    const NRECT b = select && select->HasContent() ? select->img.ColoredRectDetail() : NRECT();
    if (b.width > 0 && b.height > 0) {
        // The selection's cut-out keeps only what the selection covers, at its strength.
        if (deep) {
            CImageTile64 whole;
            if (!whole.Resize(w, h) || !info.image64.Resize(b.width, b.height)) return;
            // Only the rows of the selection are composited, while the scratch image stays
            // canvas-sized so that canvas coordinates hold. For bounds (300, 200, 50, 40) that is
            // rows 200 to 239, and the copy at (-300, -200) puts canvas pixel (300, 200) at the
            // result's corner.
            e->Raster()->Rasterize(&whole, opt, b.y, b.height, nullptr);
            CBltInfo<TBpp64> copy(kBltCopy);
            CImageTile64::Blt(&copy, &info.image64, -b.x, -b.y, &whole, 0, 0, w, h);
            CBltInfo<TBpp64> cut(kBltSubAlpha_I);
            CImageTile64::Blt(&cut, &info.image64, -b.x, -b.y, &select->img, 0, 0, w, h);
        } else {
            CImageTile32 whole;
            if (!whole.Resize(w, h) || !info.image32.Resize(b.width, b.height)) return;
            e->Raster()->Rasterize(&whole, opt, b.y, b.height, nullptr);
            CBltInfo<TBpp32> copy(kBltCopy);
            CImageTile32::Blt(&copy, &info.image32, -b.x, -b.y, &whole, 0, 0, w, h);
            // The selection image is placed with the same shift as the pixels, since both are in
            // canvas coordinates; a different shift would cut along the wrong edge.
            CBltInfo<TBpp32> cut(kBltSubAlpha_I);
            CImageTile32::Blt(&cut, &info.image32, -b.x, -b.y, &select->img, 0, 0, w, h);
        }
    } else if (deep) {
        if (!info.image64.Resize(w, h)) return;
        e->Raster()->Rasterize(&info.image64, opt);
    } else {
        if (!info.image32.Resize(w, h)) return;
        e->Raster()->Rasterize(&info.image32, opt);
        const int dpi = e->Dpi();
        const CDovidComicGuide& guide = e->comicGuide;
        // The area is honoured here alone: for a composite without a selection that is not 64-bit.
        // Grey and one-bit output pass through here too, so they get the same frame before being
        // converted.
        if (info.area == 1) {
            // A margin of 2 cm on each side, about 200 pixels at 254 dpi, which makes 1000 x 800
            // about 1400 x 1200. The marks are drawn after the enlargement, as they need the
            // margin to exist.
            const int d = Cm2PixelI(2.0, dpi);
            Recanvas(info.image32, w + 2 * d, h + 2 * d, d, d);
            guide.DrawTombo(info.image32, dpi);
        } else if ((info.area == 2 || info.area == 3) && !guide.spread) {
            const bool outer = info.area == 2;
            const int tw = outer ? FramePixels(guide.outerWidth, guide.outerWidthUnit, dpi)
                                 : FramePixels(guide.innerWidth, guide.innerWidthUnit, dpi);
            const int th = outer ? FramePixels(guide.outerHeight, guide.outerHeightUnit, dpi)
                                 : FramePixels(guide.innerHeight, guide.innerHeightUnit, dpi);
            // Centred on the canvas: a frame 80 wide on a canvas 100 wide gives x = 40 - 50 = -10,
            // which cuts ten columns from each side. A frame without a positive size leaves the
            // canvas uncut.
            if (tw > 0 && th > 0) Recanvas(info.image32, tw, th, tw / 2 - w / 2, th / 2 - h / 2);
        }
    }

    if (info.outputKind == kLayer8Bpp) {
        if (info.image8.Resize(info.image32.width, info.image32.height)) {
            CBltInfo<TBpp8> grey(kBltNormalDA);
            CImageTile8::Blt(&grey, &info.image8, 0, 0, &info.image32, 0, 0, info.image32.width,
                             info.image32.height);
        }
        // Emptied even if the grey image could not be sized, so the caller never finds the working
        // pixels in place of the requested result. The one-bit branch does the same.
        info.image32.Clear();
    } else if (info.outputKind == kLayer1Bpp) {
        if (info.image1.Resize(info.image32.width, info.image32.height)) {
            CBltInfo<TBpp1> mono(kBltNormal);
            CImageTile1::Blt(&mono, &info.image1, 0, 0, &info.image32, 0, 0, info.image32.width,
                             info.image32.height);
        }
        info.image32.Clear();
    }
}

void EventRasterizeFinalize(CDovidEvent* event, CDovidEngine* target)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    // A target equal to the source is refused, since hiding the copied guide would then hide the
    // source's own.
    if (!e || !target || target == e) return;
    auto lock = event->LockDocument();
    target->SetDpi(e->Dpi());
    target->comicGuide = e->comicGuide;
    target->comicGuide.visible = false;
}

} // namespace vesk
