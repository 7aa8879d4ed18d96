#include "engine/undo/undo_act.h"

#include <iterator>
#include <new>

#include "engine/base/progress_hooks.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_history.h"
#include "engine/undo/undo_push.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

namespace {

// Refresh flags by record type, and whether the kind redraws only the rectangle it wrote.
// clang-format off
constexpr int kRowFlags[] = {
    0,                                     // empty
    0xAA0, 0x200, 0x220, 0xA1, 0x220, 0x200, // whole document, resolution, background, rotation, depth, guides
    0x11, 0x11, 0x11, 0x11, 0x100, 0x11,   // rectangles 64, 32, 8, 1, selection, mask
    0x8A0, 0x8A0, 0x8A0,                   // one layer, two layers, layer and selection
    0xAA0, 0xAA0, 0xAA0, 0xAA0,            // listed layers, their rectangle, liquify step and stroke
    0x8A0, 0x8A0, 0x8A0, 0x820, 0x820,     // layer add, delete, folder dissolve, move, reorder
    0x8A0, 0x8A0, 0x820,                   // mask add, mask remove, merge down
    0xAA0, 0xAA0, 0xAA0, 0xAA0, 0xAA0,     // properties, many properties, mask enable, visibility, grouping
    0x21, 0xA1, 0xA1,                      // layer move, many, each
    0xA1, 0x81, 0x81, 0xA1, 0xA1, 0xA1, 0xA1, // vector object, add, delete, properties, reorder, move, rotate
    0x21, 0x21, 0x20, 0x21,                // material add, delete, placement, reorder
    0x11, 0x11, 0x11,                      // pen rectangles 32 and 64, pen stroke move
};
// clang-format on
static_assert(std::size(kRowFlags) == size_t(kUndoTypeCount) + 1,
              "one row per record type and the empty slot");

void BeforeRestore()
{
    if (CDovidUndoAct::restoreHook) CDovidUndoAct::restoreHook();
}

void ClearStrokeDensity(CDovidEngine& e)
{
    if (CDovidBrushDensity* d = e.Density()) d->ClearDensity(true, false);
}

// A packed tile set written into its image; a missing set leaves the image alone.
template <class TPacked, class TImage> bool Unpack(const std::unique_ptr<TPacked>& packed, TImage& image)
{
    if (!packed) return true;
    BeforeRestore();
    return packed->Decode(image);
}

// The rectangle kinds: the record's pixels of one depth back into the layer, flat tiles collapsed, and a
// redraw of what they cover.
bool ApplyRect(const CUndoData& r, int direction, CDovidEngine& e, CDovidUndoView* view)
{
    CDovidLayer* layer = e.LayerAt(r.num0);
    if (!layer) return true;
    NRECT rect = r.rect;
    rect.Align(128);
    bool ok = true;
    switch (r.type) {
    case UNDO_RECT_64:
    case UNDO_PEN_64:
        ok = Unpack(r.packed64, layer->Img64());
        layer->Img64().Optimize(&rect);
        break;
    case UNDO_RECT_32:
    case UNDO_PEN_32:
        ok = Unpack(r.packed32, layer->Img32());
        layer->Img32().Optimize(&rect);
        break;
    case UNDO_RECT_8:
        ok = Unpack(r.packed8, layer->Img8());
        layer->Img8().Optimize(&rect);
        break;
    case UNDO_RECT_1:
        ok = Unpack(r.packed1, layer->Img1());
        layer->Img1().Optimize(&rect);
        break;
    default:
        break;
    }
    if (r.type == UNDO_PEN_32 || r.type == UNDO_PEN_64) {
        CDovidLayerPen& pen = layer->Pen();
        if (direction == 1) {
            if (r.penObject) pen.AppendObject(*r.penObject);
        } else {
            pen.RemoveLastObject();
        }
    }
    if (view) {
        view->LayerEdit(layer, rect);
        view->UpdateViewPart(rect.x + layer->OfsX(), rect.y + layer->OfsY(), rect.width, rect.height);
    }
    return ok;
}

bool ApplySelection(const CUndoData& r, CDovidEngine& e)
{
    CDovidSelect* sel = e.SelectAt(r.num0);
    if (!sel) return true;
    sel->type = r.selectType;
    // The kind alone does not say which pixels were selected: a whole-canvas selection no longer covers
    // the canvas after a resize. Recorded pixels are written back as they are.
    if (r.selectType == CDovidSelect::TypeAll && !r.packed8) {
        sel->img.Fill(TBpp8(255));
        sel->OnUpdateFill();
        sel->ants.GetRegionAll(&sel->img);
        e.UpdateCopySelect();
        return true;
    }
    if (r.selectType == CDovidSelect::TypeNone && !r.packed8) {
        sel->img.Clear();
        sel->ants.Clear();
        sel->OnUpdateClear();
        e.UpdateCopySelect();
        return true;
    }
    const bool ok = Unpack(r.packed8, sel->img);
    const NRECT& rc = r.rect;
    if (rc.x == 0 && rc.y == 0 && rc.width == sel->img.width && rc.height == sel->img.height) {
        const NRECT colored = sel->img.ColoredRect();
        sel->OnUpdateNew(colored.x, colored.y, colored.width, colored.height);
    } else {
        sel->OnUpdate(&rc);
    }
    sel->ants.GetRegion(&sel->img);
    e.UpdateCopySelect(rc.x, rc.y, rc.width, rc.height);
    return ok;
}

bool ApplyMaskRect(const CUndoData& r, CDovidEngine& e, CDovidUndoView* view)
{
    CDovidLayer* layer = e.LayerAt(r.num0);
    if (!layer || !layer->HasMask()) return true;
    CDovidLayerMask* mask = layer->Mask();
    NRECT rect = r.rect;
    rect.Align(128);
    const bool ok = Unpack(r.packed16, mask->img);
    mask->img.Optimize(&rect);
    if (view) {
        view->LayerMaskEdit(layer, rect);
        view->UpdateViewPart(rect.x + mask->OfsX(), rect.y + mask->OfsY(), rect.width, rect.height);
    }
    e.UpdateCopyLM();
    return ok;
}

bool RestoreLayer(CDovidEngine& e, int index, const std::unique_ptr<CDovidLayerPacked>& packed)
{
    CDovidLayer* layer = e.LayerAt(index);
    if (!layer || !packed) return true;
    BeforeRestore();
    const bool ok = packed->Decode(layer, &e);
    layer->UpdateHistogram();
    return ok;
}

bool Rotate(const CUndoData& r, int direction, CDovidEngine& e)
{
    BeforeProgress(false);
    const TProgressCallback cb = DovidCallback();
    // Turning back is exact, and the recorded places lay the images out as they were: a lay-out on the way
    // could only lose pixels. A redo replays the turn with its lay-out, as it was done.
    const bool fit = direction != 0;
    switch (r.rotType) {
    case kUndoRotRight:
        e.Rotate(direction == 0 ? ROTATE_LEFT : ROTATE_RIGHT, cb, fit);
        break;
    case kUndoRotLeft:
        e.Rotate(direction == 0 ? ROTATE_RIGHT : ROTATE_LEFT, cb, fit);
        break;
    case kUndoRot180:
        e.Rotate(ROTATE_180, cb, fit);
        break;
    case kUndoRotMirror:
        e.Rotate(ROTATE_MIRROR, cb, fit);
        break;
    case kUndoRotUpsideDown:
        e.Rotate(ROTATE_UPSIDEDOWN, cb, fit);
        break;
    default:
        break;
    }
    AfterProgress();
    // The turn lays images that do not cover the canvas out anew; the record knows where each lay.
    const bool ok = undo_capture::PutPlaces(r.places, e);
    for (const TUndoLayerPlace& p : r.places)
        if (CDovidLayer* layer = e.LayerAt(p.index)) e.SetLayerEdit(layer);
    // The turn made the edit copies from the images it laid out; the next stroke starts from its layer's
    // copy and records it for its undo, so the copies follow the images put back.
    if (!r.places.empty()) {
        e.UpdateCopy();
        e.UpdateCopyLM();
    }
    return ok;
}

// One record of the kinds outside the layer-structure block; false when a restore failed.
bool ApplyStep(const CUndoData& r, int direction, CDovidEngine& e, CDovidUndoView* view, int width,
               int height)
{
    switch (r.type) {
    case UNDO_ALL: {
        bool ok = true;
        if (r.enginePacked) {
            BeforeRestore();
            ok = r.enginePacked->Decode(&e, nullptr);
        }
        e.Edit();
        if (view && (e.Width() != width || e.Height() != height)) view->SetViewCenter();
        return ok;
    }
    case UNDO_DPI:
        e.SetDpiAndUpdate(r.num0);
        return true;
    case UNDO_BG: {
        e.SetCheckerBG(r.num0 == 1);
        TBpp32 c = e.BackgroundColor();
        c.r = uint8_t(r.num1);
        c.g = uint8_t(r.num2);
        c.b = uint8_t(r.num3);
        e.SetBackgroundColor(c);
        return true;
    }
    case UNDO_ROT:
        return Rotate(r, direction, e);
    case UNDO_LC:
        if (r.num0 == 0) e.SetLC(kLayerChannel8);
        if (r.num0 == 1) e.SetLC(kLayerChannel16);
        return true;
    case UNDO_GUIDE:
        e.guides = r.guides;
        return true;
    case UNDO_RECT_64:
    case UNDO_RECT_32:
    case UNDO_RECT_8:
    case UNDO_RECT_1:
    case UNDO_PEN_32:
    case UNDO_PEN_64:
        return ApplyRect(r, direction, e, view);
    case UNDO_RECT_S:
        return ApplySelection(r, e);
    case UNDO_RECT_LM:
        return ApplyMaskRect(r, e, view);
    case UNDO_LAYER: {
        const bool ok = RestoreLayer(e, r.num0, r.layerPacked);
        e.SetActive();
        return ok;
    }
    case UNDO_LAYER2: {
        bool ok = RestoreLayer(e, r.num0, r.layerPacked);
        ok = RestoreLayer(e, r.num1, r.layerPacked2) && ok;
        e.SetActive();
        return ok;
    }
    case UNDO_LAYER_SELECT: {
        bool ok = RestoreLayer(e, r.num0, r.layerPacked);
        if (CDovidSelect* sel = e.CurrentSelect()) {
            ok = Unpack(r.packed8, sel->img) && ok;
            sel->ants.GetRegion(&sel->img);
            sel->OnUpdate();
        }
        e.SetActive();
        return ok;
    }
    case UNDO_LAYER_INDEX:
    case UNDO_LAYER_INDEX_RECT: {
        bool ok = true;
        if (r.enginePacked) {
            const std::vector<int> indices(r.list.begin(), r.list.end());
            BeforeRestore();
            ok = r.type == UNDO_LAYER_INDEX ? r.enginePacked->DecodeIndexed(&e, indices)
                                            : r.enginePacked->DecodeIndexedRect(&e, indices, false);
        }
        e.SetActive();
        return ok;
    }
    case UNDO_LAYER_LIQUIFY:
    case UNDO_LAYER_LIQUIFY_DONE: {
        const std::vector<int> indices(r.list.begin(), r.list.end());
        e.SetActive(r.num0);
        e.AddSelected(indices);
        bool ok = true;
        CDovidBrushDensity* d = e.Density();
        const bool reapply = r.type == UNDO_LAYER_LIQUIFY || direction == 0;
        if (r.type == UNDO_LAYER_LIQUIFY_DONE && r.enginePacked) {
            BeforeRestore();
            ok = r.enginePacked->DecodeIndexedRect(&e, indices, true);
        }
        if (!reapply) {
            e.ClearLiquifyBuffer();
        } else if (d) {
            ok = Unpack(r.packed64, d->liqA) && ok;
            d->liqB.CopyTiles(d->liqA, nullptr);
            // The liquify brush of the shared tool settings picks the resampling filter (without settings the
            // engine uses its bilinear default); it is read under the stroke lock, so a stroke of another
            // canvas finishes first.
            CDovidControl* control = e.Control();
            CDovidStrokeHold hold(control);
            e.ApplyLiquify(control ? control->LiquifyBrush() : nullptr, &r.rect,
                           r.type == UNDO_LAYER_LIQUIFY && direction == 1, true);
        }
        e.UpdateCopy();
        return ok;
    }
    case UNDO_PEN_MOVE: {
        if (CDovidLayer* layer = e.LayerAt(r.num0)) {
            const double sign = direction == 1 ? 1.0 : -1.0;
            const std::vector<int> indexes(r.list.begin(), r.list.end());
            layer->Pen().Move(indexes, sign * r.real0, sign * r.real1);
            layer->OnUpdatePenRefresh();
        }
        return true;
    }
    default:
        if (r.type >= UNDO_LAYER_ADD && r.type <= UNDO_MAT_INSERT)
            return CDovidUndoAct::ApplyLayerStep(r, direction, e, view);
        return true;
    }
}

} // namespace

int CDovidUndoAct::RowFlags(int type, bool* full)
{
    const bool part = (type >= UNDO_RECT_64 && type <= UNDO_RECT_1) || type == UNDO_RECT_LM ||
                      type == UNDO_PEN_32 || type == UNDO_PEN_64;
    if (full) *full = !part;
    return type >= 0 && type <= kUndoTypeCount ? kRowFlags[type] : 0;
}

int CDovidUndoAct::Undo(CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history, int& outType,
                        TStatus* status)
{
    return UndoRedo(0, engine, view, history, outType, status);
}

int CDovidUndoAct::Redo(CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history, int& outType,
                        TStatus* status)
{
    return UndoRedo(1, engine, view, history, outType, status);
}

int CDovidUndoAct::UndoRedo(int direction, CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history,
                            int& outType, TStatus* status)
{
    outType = -1;
    if (status) *status = kNothing;
    if (!engine || !history || (!history->CanUndo() && !history->CanRedo())) return 0;
    CDovidEngine& e = *engine;
    CUndoData* record = nullptr;
    if (direction == 0) {
        record = history->PopUndo(engine);
    } else if (direction == 1) {
        record = history->PopRedo();
    } else {
        ClearStrokeDensity(e);
        return 0;
    }
    if (record) {
        TimelapseRecorder& lapse = e.Timelapse();
        if (direction == 0)
            lapse.RecordUndoCommitted();
        else
            lapse.RecordRedoCommitted();
    }
    ClearStrokeDensity(e);
    if (!record) return 0;

    const int cursor = BeginWaitCursor();
    outType = record->type;
    const int width = e.Width();
    const int height = e.Height();

    bool full = true;
    const int flags = RowFlags(record->type, &full);
    bool ok = true;
    try {
        ok = ApplyStep(*record, direction, e, view, width, height);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // After a failed restore whatever the step managed to write stays; the whole view is redrawn so that
    // it shows it, and the kind's flags still go to the panels.
    if (!ok) full = true;

    if (record->type != UNDO_LAYER_LIQUIFY && record->type != UNDO_LAYER_LIQUIFY_DONE) e.LayerCopyClear();
    e.InitCutState();
    if (full && view) {
        view->AddDirty();
        view->UpdateView();
    }
    EndWaitCursor(cursor);
    if (status) *status = ok ? kApplied : kRestoreFailed;
    return flags;
}

} // namespace vesk
