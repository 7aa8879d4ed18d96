// After-edit bookkeeping and record helpers of the layer commands. The steps of every function run in a
// fixed order: derived data of the layer first, then the edit copy, the view, the edited flags and the
// content rectangle, so that each later step sees the results of the earlier ones.
#include "engine/input/edit_record.h"

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/timelapse_recorder.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/brush_density.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {

// The rectangle is in layer pixels. OnUpdate and UpdateCopy take it as it is, and only the view
// needs it moved onto the canvas: with a layer offset of (10, 20), the rectangle (5, 5, 8, 8) is
// marked dirty at (15, 25, 8, 8). UpdateBoundRect comes last because it has to see the updated
// layer.
void CDovidAct::LayerEdit(CDovidView* view, CDovidLayer* layer, int x, int y, int w, int h)
{
    CDovidEngine* engine = view->Core();
    layer->OnUpdate(x, y, w, h);
    engine->UpdateCopy(x, y, w, h);
    view->AddDirty(x + layer->OfsX(), y + layer->OfsY(), w, h);
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateBoundRect();
}

void CDovidAct::LayerEdit(CDovidView* view, CDovidLayer* layer, const NRECT& rect)
{
    LayerEdit(view, layer, rect.x, rect.y, rect.width, rect.height);
}

void CDovidAct::LayerEdit(CDovidView* view, CDovidLayer* layer)
{
    LayerEdit(view, layer, true);
}

// With refreshCopy false the edit copy keeps the pixels it had before the edit, while every other
// step still runs. The whole view is marked dirty, so no offset is needed.
void CDovidAct::LayerEdit(CDovidView* view, CDovidLayer* layer, bool refreshCopy)
{
    CDovidEngine* engine = view->Core();
    layer->ClearThumb();
    layer->OnUpdate();
    if (refreshCopy) engine->UpdateCopy();
    view->AddDirty();
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateBoundRect();
}

// Differs from the whole-layer form in calling OnUpdateClear in place of ClearThumb and OnUpdate,
// and it always refreshes the edit copy.
void CDovidAct::LayerEditClear(CDovidView* view, CDovidLayer* layer)
{
    CDovidEngine* engine = view->Core();
    layer->OnUpdateClear();
    engine->UpdateCopy();
    view->AddDirty();
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateBoundRect();
}

// Runs only the engine's closing steps. No derived layer data is rebuilt and no view is marked
// dirty, so a caller that changed pixels has to do both itself.
void CDovidAct::LayerEditFin(CDovidEngine* engine, CDovidLayer* layer)
{
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateBoundRect();
}

// A layer without a mask returns before the document is marked edited. The content rectangle is
// not recomputed here, unlike in the layer forms.
void CDovidAct::LayerMaskEdit(CDovidView* view, CDovidLayer* layer, int x, int y, int w, int h)
{
    CDovidLayerMask* mask = layer->Mask();
    if (!mask) return;
    CDovidEngine* engine = view->Core();
    mask->OnUpdate(x, y, w, h);
    // The mask has its own offset, which may differ from the layer's, so the canvas position must
    // come from the mask.
    view->AddDirty(x + mask->OfsX(), y + mask->OfsY(), w, h);
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateCopyLM(x, y, w, h);
}

void CDovidAct::LayerMaskEdit(CDovidView* view, CDovidLayer* layer, const NRECT& rect)
{
    LayerMaskEdit(view, layer, rect.x, rect.y, rect.width, rect.height);
}

void CDovidAct::LayerMaskEdit(CDovidView* view, CDovidLayer* layer)
{
    // Only for a layer with a mask; without one the rectangle form refuses as well.
    const CDovidLayerMask* mask = layer->Mask();
    if (!mask) return;
    LayerMaskEdit(view, layer, 0, 0, mask->Width(), mask->Height());
}

// No step here reads the mask itself, so unlike LayerMaskEdit this runs, and marks the document
// edited, even for a layer without one. Both edit copies are refreshed whole, the mask's through
// UpdateCopyLM and the layer's through UpdateCopy.
void CDovidAct::LayerMaskEditClear(CDovidView* view, CDovidLayer* layer)
{
    CDovidEngine* engine = view->Core();
    layer->OnUpdate();
    engine->UpdateCopyLM();
    layer->OnUpdateClear();
    engine->UpdateCopy();
    view->AddDirty();
    engine->Edit();
    engine->SetLayerEdit(layer);
    engine->UpdateBoundRect();
}

void CDovidAct::SelectEdit(CDovidView* view, CDovidSelect* select, int x, int y, int w, int h)
{
    // Comes first so that OnUpdate and the selection copy work from the optimized image.
    select->img.Optimize();
    select->OnUpdate(x, y, w, h);
    view->Core()->UpdateCopySelect(x, y, w, h);
    // The marching ants and the masked display may change anywhere, not only inside the rectangle.
    view->AddDirty();
}

// A null rectangle is a caller's error. Where the assert lets execution go on, the call returns
// without updating anything.
void CDovidAct::SelectEdit(CDovidView* view, CDovidSelect* select, const NRECT* rect)
{
    VESK_ASSERT(rect);
    if (!rect) return;
    SelectEdit(view, select, rect->x, rect->y, rect->width, rect->height);
}

void CDovidAct::SelectEdit(CDovidView* view, CDovidSelect* select)
{
    SelectEdit(view, select, 0, 0, select->img.width, select->img.height);
}

// The rectangle reaches only OnUpdateNew. The selection copy is refreshed whole, because replacing
// a selection also changes the pixels outside the new one.
void CDovidAct::SelectEditNew(CDovidView* view, CDovidSelect* select, int x, int y, int w, int h)
{
    select->img.Optimize();
    select->OnUpdateNew(x, y, w, h);
    view->Core()->UpdateCopySelect();
    view->AddDirty();
}

void CDovidAct::SelectEditNew(CDovidView* view, CDovidSelect* select, const NRECT* rect)
{
    VESK_ASSERT(rect);
    if (!rect) return;
    SelectEditNew(view, select, rect->x, rect->y, rect->width, rect->height);
}

// A clear can change any pixel of the selection, so there is no rectangle form, and the copy and
// the view are refreshed whole.
void CDovidAct::SelectEditClear(CDovidView* view, CDovidSelect* select)
{
    select->OnUpdateClear();
    view->Core()->UpdateCopySelect();
    view->AddDirty();
}

void CDovidAct::SelectEditFill(CDovidView* view, CDovidSelect* select)
{
    select->OnUpdateFill();
    view->Core()->UpdateCopySelect();
    view->AddDirty();
}

namespace {

// The shared steps of both vector forms; whole marks the whole document dirty, else the rectangle.
void VectorEditSteps(CDovidEvent* event, CDovidLayer* layer, CDovidVector* object, bool render3D,
                     const NRECT* rect)
{
    CDovidView* view = event->View();
    CDovidEngine* engine = view->Core();
    // The cache is told the active layer's index, or -1 when the document has no layers.
    view->UpdateVectorCache(engine->LayerCount() > 0 ? engine->ActiveIndex() : -1);
    // The object may be null, and then only the layer's own data is rebuilt. The layer itself must
    // not be null. Object data comes before the layer buffer so that the buffer is built from the
    // updated object.
    if (object) {
        if (render3D && object->prop.type == Vector3D) object->Update3D();
        object->ResizeThumb();
        object->UpdateThumb();
    }
    layer->UpdateVectorBuffer();
    layer->UpdateThumb();
    engine->SetLayerEdit(layer);
    if (rect)
        view->AddDirty(rect->x, rect->y, rect->width, rect->height);
    else
        view->AddDirty();
    engine->Edit();
}

} // namespace

// Renders a 3D object again and marks the whole document dirty, so this is the form to use when
// the extent of the change is not known.
void CDovidAct::VectorEdit(CDovidEvent* event, CDovidLayer* layer, CDovidVector* object)
{
    VectorEditSteps(event, layer, object, true, nullptr);
}

// The rectangle goes to the view unchanged, so it must already be in canvas pixels. A 3D object is
// not rendered again here, though its thumbnail still is.
void CDovidAct::VectorEdit(CDovidEvent* event, CDovidLayer* layer, CDovidVector* object, int x, int y, int w,
                           int h)
{
    const NRECT r(x, y, w, h);
    VectorEditSteps(event, layer, object, false, &r);
}

// Takes only the engine, so no view is marked dirty and the caller has to see to the redraw.
// Without an active vector layer that has an active object, nothing happens and the document is
// not marked edited.
void CDovidAct::AfterEdit3D(CDovidEngine* engine)
{
    CDovidLayer* layer = engine->ActiveLayer();
    if (!layer || !layer->IsVector()) return;
    CDovidVectorList& list = layer->Vector().List();
    CDovidVector* object = list.Get(list.Active());
    if (!object) return;
    object->Update3D();
    object->ResizeThumb();
    object->UpdateThumb();
    layer->UpdateVectorBuffer();
    layer->OnUpdate();
    engine->Edit();
}

// Commits the gathered displacements as one undo step, then brings the edit copy into line and
// empties the buffer. Every way out after BeginWaitCursor has to pass its value to EndWaitCursor.
void CDovidAct::EndLiquify(CDovidEvent* event)
{
    CDovidEngine* engine = event->Core();
    const int cursor = BeginWaitCursor();
    CDovidLayer* layer = engine ? engine->ActiveLayer() : nullptr;
    CDovidBrushDensity* density = engine ? engine->Density() : nullptr;
    if (!layer || !density) {
        EndWaitCursor(cursor);
        return;
    }
    CImageTile64& buffer = density->liqA;
    const NRECT b = buffer.ColoredRectDetail();
    const bool emptyB = b.width <= 0 || b.height <= 0;
    // An empty buffer alone is no reason to stop: while an edit copy exists, the steps below still
    // have to sync it and clear the buffer.
    if (emptyB && !layer->CopyExists()) {
        EndWaitCursor(cursor);
        return;
    }
    // Pixels pulled in from outside b are covered by growing it by the largest displacement inside.
    NRECT r = b;
    int dx = 0;
    int dy = 0;
    CDovidEngine::LiquifyMax(buffer, r, dx, dy);
    r.Extend(dx, dy);
    // Collects the layers the commit applies to, using the grown rectangle, so the undo step
    // covers all of them and not just the active one.
    const std::vector<int> layers = engine->ThroughBrushIndex(&r, true, false);
    if (CDovidUndo* undo = event->Undo())
        undo->PushUndoLayerLiquifyDone(engine, layers, buffer, r, "Liquify Done");
    // The edit copy is in layer pixels: b is a canvas rectangle.
    const NRECT local(&b, -layer->OfsX(), -layer->OfsY());
    // Follows the undo push, which needs the displacements, and precedes ClearLiquifyBuffer, which
    // drops them.
    event->Brush()->SyncCopy(layer, local);
    engine->ClearLiquifyBuffer();
    if (engine->Timelapse().Recording()) {
        // The selection is logged first so that the commit that follows it in the recording refers
        // to the right layers.
        RecordLayerSelection(event);
        engine->Timelapse().RecordLiquifyCommitted();
    }
    EndWaitCursor(cursor);
}

void CDovidAct::EndLiquifyBeforeEdit(CDovidEvent* event)
{
    // Successive liquify strokes gather in one pending edit while the liquify brush stays the tool.
    const CDovidTool* tool = event->Tool();
    if (tool && tool->IsBrushLiquify()) return;
    CDovidEngine* engine = event->Core();
    if (!engine) return;
    // Either sign is enough: a pending flag or an edit copy still held by the engine.
    if (engine->LiquifyPending() || engine->LayerCopyExists()) {
        EndLiquify(event);
        // EndLiquify makes no such call itself. The flag is cleared even when it returned early
        // with nothing to commit.
        engine->SetLiquifyPending(false);
    }
}

// The active layer goes first and is skipped in the loop, so its ID is logged once. With 4 layers,
// active index 2 and selected indexes 0, 2 and 5, the IDs of layers 2 and 0 are logged, and 5 is
// dropped as out of range. An empty list is not logged.
void CDovidAct::RecordLayerSelection(CDovidEvent* event)
{
    CDovidEngine* engine = event->Core();
    if (!engine || !engine->Timelapse().Recording()) return;
    std::vector<int> ids;
    const int active = engine->ActiveIndex();
    const int count = engine->LayerCount();
    if (active >= 0 && active < count)
        if (const CDovidLayer* layer = engine->LayerAt(active)) ids.push_back(layer->ID());
    for (int i : engine->SelectedIndexSimple()) {
        if (i == active || i < 0 || i >= count) continue;
        if (const CDovidLayer* layer = engine->LayerAt(i)) ids.push_back(layer->ID());
    }
    if (!ids.empty()) engine->Timelapse().RecordLayerSelected(ids);
}

void CDovidAct::RecordActiveLayer(CDovidEvent* event)
{
    CDovidEngine* engine = event->Core();
    if (!engine || !engine->Timelapse().Recording()) return;
    const int active = engine->ActiveIndex();
    if (active < 0 || active >= engine->LayerCount()) return;
    if (const CDovidLayer* layer = engine->LayerAt(active))
        engine->Timelapse().RecordLayerActivated(layer->ID());
}

// canvasRect is the full extent of the coverage, and a selection does not narrow it. opRect is the
// same area in the layer's operation pixels, cut to the selection if that has content: coverage at
// (100, 50) with an operation offset of (10, 20) gives an opRect starting at (90, 30).
void CDovidAct::GetFillRect(const CDovidLayer* layer, const CDovidSelect* select, const CImageTile8* coverage,
                            NRECT& canvasRect, NRECT& opRect)
{
    canvasRect = coverage->ColoredRectDetail();
    opRect = NRECT(&canvasRect, -layer->OpOfsX(), -layer->OpOfsY());
    if (select && select->HasContent()) {
        const NRECT s = select->img.ColoredRect();
        const NRECT moved(&s, -layer->OpOfsX(), -layer->OpOfsY());
        const NRECT both = NRECT::And(&opRect, &moved);
        opRect = both;
    }
}

namespace {

// Walks rect in row order and hands each pixel whose mask position lies inside the mask to f with the
// mask value. Pageable pixel memory is pinned for the walk and released in reverse order.
template <class TImage, class F>
void MaskedWalk(const NRECT& rect, const TImage* src, TImage* dst, const CImageTile8* mask, int mx, int my,
                F f)
{
    src->LockPixel();
    dst->LockPixel();
    mask->LockPixel();
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        // mx and my lead from image to mask positions: with mx = -4, image column 10 reads mask
        // column 6. The sum is made in 64 bits so that large offsets cannot overflow an int.
        const int64_t masky = int64_t(y) + my;
        if (masky < 0 || masky >= mask->height) continue;
        for (int x = rect.x; x < rect.x + rect.width; ++x) {
            const int64_t maskx = int64_t(x) + mx;
            if (maskx < 0 || maskx >= mask->width) continue;
            // Only the destination's size is checked here, so the source must cover the same
            // positions.
            if (x < 0 || y < 0 || x >= dst->width || y >= dst->height) continue;
            f(x, y, uint8_t(mask->PixelGet(int(maskx), int(masky))));
        }
    }
    mask->UnlockPixel();
    dst->UnlockPixel();
    src->UnlockPixel();
}

} // namespace

void CDovidAct::ApplyWithMask1(const NRECT& rect, const CImageTile1* src, CImageTile1* dst,
                               const CImageTile8* mask, int mx, int my)
{
    MaskedWalk(rect, src, dst, mask, mx, my, [&](int x, int y, uint8_t m) {
        // A 1-bit pixel cannot be blended, so the mask is cut at half: 127 leaves the destination
        // alone and 128 copies the source.
        if (m >= 128) dst->PixelSet(x, y, src->PixelGet(x, y));
    });
}

void CDovidAct::ApplyWithMask8(const NRECT& rect, const CImageTile8* src, CImageTile8* dst,
                               const CImageTile8* mask, int mx, int my)
{
    MaskedWalk(rect, src, dst, mask, mx, my, [&](int x, int y, uint8_t m) {
        // The mask value goes along as the strength of the write, and a zero skips the pixel
        // altogether.
        if (m != 0) dst->PixelSet(x, y, src->PixelGet(x, y), m);
    });
}

} // namespace vesk
