// Canvas-wide commands (described in canvas_command.h).
#include "engine/command/canvas_command.h"

#include <string>
#include <vector>

#include "engine/base/core.h"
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
    event->Core()->Edit();
    if (CDovidView* view = event->View()) view->UpdateViewDirty();
}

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

// A frame length in whole pixels.
int FramePixels(double value, int32_t unit, int dpi)
{
    return int(CDovidComicGuide::ToPixel(value, unit, dpi));
}

// The 32-bit result grown or cut to w x h with its old content at (x, y).
void Recanvas(CImageTile32& image, int w, int h, int x, int y)
{
    CImageTile32 old;
    const NRECT all(0, 0, image.width, image.height);
    if (!old.Resize(image.width, image.height) || !old.CopyTiles(image, &all)) return;
    if (!image.Resize(w, h)) return;
    CBltInfo<TBpp32> copy(kBltCopy);
    CImageTile32::Blt(&copy, &image, x, y, &old, 0, 0, old.width, old.height);
}

} // namespace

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
    const NRECT rect = select->img.ColoredRectDetail();
    if (rect.width <= 0 || rect.height <= 0) return false;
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
    if (!e || kind < 0 || kind > 4) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    const TRotateKind& k = kRotateKinds[kind];
    const int cursor = BeginWaitCursor();
    event->Undo()->PushUndoRotate(k.record, k.label);
    e->Rotate(k.turn, progress);
    AfterCanvas(event);
    EndWaitCursor(cursor);
}

bool EventCanvasResample(CDovidEvent* event, int width, int height, int dpi, TResampleType type,
                         uint64_t* snapshotMs, uint64_t* resampleMs, TProgressCallback progress)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || width <= 0 || height <= 0) return false;
    auto lock = event->LockDocument();
    const uint64_t start = NTick();
    if (!event->Undo()->PushUndoCore(e, "Resolution", progress)) return false;
    e->SetDpi(dpi);
    const uint64_t middle = NTick();
    if (snapshotMs) *snapshotMs = middle - start;
    const bool done = e->Resample(width, height, type, progress);
    if (resampleMs) *resampleMs = NTick() - middle;
    if (!done) {
        NRollBackStep(event);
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
    if (!e || width <= 0 || height <= 0) return false;
    auto lock = event->LockDocument();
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
    if (!e || rect.width <= 0 || rect.height <= 0) return false;
    auto lock = event->LockDocument();
    if (!event->Undo()->PushUndoCore(e, "Resize")) return false;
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
    if (!CanEventDraftDelete(event)) return;
    const int cursor = BeginWaitCursor();
    if (!event->Undo()->PushUndoCore(e, "Delete Draft")) {
        EndWaitCursor(cursor);
        return;
    }
    CDovidSystem* system = event->System();
    if (system) system->antsPause = 1;
    // A removed folder takes its contents with it, so the scan restarts after every removal.
    for (bool removed = true; removed;) {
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
    return drafts > 0 && drafts < e->LayerCount();
}

int32_t EventRemoveLayerRelation(CDovidEvent* event)
{
    constexpr int32_t kFlags = DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD | DOVID_UPDATE_LAYER_R;
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return kFlags;
    auto lock = event->LockDocument();
    const int cursor = BeginWaitCursor();
    if (event->Undo()->PushUndoCore(e, "Remove Layer Relation")) {
        for (int i = 0; i < e->LayerCount(); ++i)
            if (CDovidLayer* layer = e->LayerAt(i)) layer->SetParentID(-1);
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
    const NRECT b = select && select->HasContent() ? select->img.ColoredRectDetail() : NRECT();
    if (b.width > 0 && b.height > 0) {
        // The selection's cut-out keeps only what the selection covers, at its strength.
        if (deep) {
            CImageTile64 whole;
            if (!whole.Resize(w, h) || !info.image64.Resize(b.width, b.height)) return;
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
        if (info.area == 1) {
            const int d = Cm2PixelI(2.0, dpi);
            Recanvas(info.image32, w + 2 * d, h + 2 * d, d, d);
            guide.DrawTombo(info.image32, dpi);
        } else if ((info.area == 2 || info.area == 3) && !guide.spread) {
            const bool outer = info.area == 2;
            const int tw = outer ? FramePixels(guide.outerWidth, guide.outerWidthUnit, dpi)
                                 : FramePixels(guide.innerWidth, guide.innerWidthUnit, dpi);
            const int th = outer ? FramePixels(guide.outerHeight, guide.outerHeightUnit, dpi)
                                 : FramePixels(guide.innerHeight, guide.innerHeightUnit, dpi);
            if (tw > 0 && th > 0) Recanvas(info.image32, tw, th, tw / 2 - w / 2, th / 2 - h / 2);
        }
    }

    if (info.outputKind == kLayer8Bpp) {
        if (info.image8.Resize(info.image32.width, info.image32.height)) {
            CBltInfo<TBpp8> grey(kBltNormalDA);
            CImageTile8::Blt(&grey, &info.image8, 0, 0, &info.image32, 0, 0, info.image32.width,
                             info.image32.height);
        }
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
    if (!e || !target || target == e) return;
    auto lock = event->LockDocument();
    target->SetDpi(e->Dpi());
    target->comicGuide = e->comicGuide;
    target->comicGuide.visible = false;
}

} // namespace vesk
