// Fill, border fill and clear commands (described in layer_fill.h).
#include "engine/command/layer_fill.h"

#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/filter/mask_morph.h"
#include "engine/filter/morph_round.h"
#include "engine/input/edit_record.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/numbers.h"
#include "vesk/image/tile_blit_mt.h"
#include "vesk/runtime/task.h"

#include <string>
#include <type_traits>

namespace vesk {

namespace {

// Paints or erases pixels of a layer, or of its mask when the mask is the operand, using the
// selection image as coverage. The editing paths share one order: take the drawing lock, end a
// pending liquify edit, check for refusals, store the undo step, change the pixels, then notify
// the view. Templates choose the blend request for the pixel depth and BlitCoverage applies it,
// turning canvas coordinates into image coordinates. The public clear commands all end in ClearOne
// or ClearMany, which differ in how many layers share an undo step. The undo step must come before
// the first pixel write, because it has to hold the old pixels.
bool Empty(const NRECT& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The current selection when it holds anything, else null.
CDovidSelect* Selection(const CDovidEngine* e)
{
    // A selection object without content counts as no selection. Fill and clear then act on the
    // whole image, while the border fill and the clear through layers do nothing.
    CDovidSelect* s = e ? e->CurrentSelect() : nullptr;
    return s && s->HasContent() ? s : nullptr;
}

bool PointerDown(const CDovidEvent* event)
{
    // A missing mouse state counts as no button down. The event itself must not be null, so
    // callers test the engine they got from it first.
    return event->Mouse() && event->Mouse()->MouseDown();
}

TBpp8 Grey(TBpp32 color)
{
    // Grey planes store ink rather than light: black has luma 0 and gives 255, white has luma 255
    // and gives 0, so filling with white empties a grey layer or a mask.
    return TBpp8(255 - ARGB2Y(color));
}

// The request that paints the colour through a coverage onto pixels P. The border fill never keeps alpha.
template <class P> CBltInfo<P> PaintRequest(TBpp32 color, bool protectAlpha)
{
    CBltInfo<P> info;
    if constexpr (std::is_same_v<P, TBpp64>) {
        // Without alpha protection the blend may also raise the alpha of the destination, so that
        // transparent pixels become painted.
        info.type = protectAlpha ? kBltNormal : kBltNormalDA;
        info.color = Bpp64(color);
    } else if constexpr (std::is_same_v<P, TBpp32>) {
        info.type = protectAlpha ? kBltNormal : kBltNormalDA;
        info.color = color;
    } else if constexpr (std::is_same_v<P, TBpp16>) {
        info.type = kBltNormal;
        info.color = Bpp16(Grey(color));
    } else if constexpr (std::is_same_v<P, TBpp8>) {
        info.type = kBltNormal;
        info.color = Grey(color);
    } else {
        // One-bit pixels are only ever switched on here; the colour is ignored, so a white fill
        // sets pixels just as a black one does.
        info.type = kBltOr;
    }
    // Full opacity for the depth leaves the coverage image as the only thing that weakens the
    // paint.
    info.opacity = TPixelTraits<P>::kFull;
    return info;
}

// The value a whole image takes when filled without a selection.
template <class P> P UniformValue(TBpp32 color)
{
    if constexpr (std::is_same_v<P, TBpp64>)
        return Bpp64(color);
    else if constexpr (std::is_same_v<P, TBpp32>)
        return color;
    else if constexpr (std::is_same_v<P, TBpp16>)
        return Bpp16(Grey(color));
    else if constexpr (std::is_same_v<P, TBpp8>)
        return Grey(color);
    else
        return TBpp1(1);
}

// The request that removes the coverage from pixels P: alpha on the colour depths, the value on the others.
template <class P> CBltInfo<P> ClearRequest()
{
    CBltInfo<P> info;
    // Colour depths lose alpha, so a partly selected pixel becomes more transparent instead of
    // darker. Grey and one-bit pixels have no alpha, so their value itself is reduced.
    info.type = std::is_same_v<P, TBpp64> || std::is_same_v<P, TBpp32> ? kBltSubAlpha : kBltSub;
    info.opacity = TPixelTraits<P>::kFull;
    return info;
}

// The canvas rectangle of an 8-bit coverage onto an image at canvas offset (ofsX, ofsY): tile-parallel
// where the image sits on the tile grid (layer and mask offsets always do), else the plain tile blit.
template <class TTile>
void BlitCoverage(CBltInfo<typename TTile::P>& info, TTile& image, int ofsX, int ofsY,
                  const CImageTile8& coverage, const NRECT& canvas)
{
    // Both images stay locked until the function returns, which covers the tile-parallel path as
    // well as the plain one.
    CImageLockPixelGuard<TTile> lockImage(&image);
    CImageLockPixelGuard<const CImageTile8> lockCoverage(&coverage);
    if constexpr (TTile::kDepth != 1) {
        // The parallel path is compiled out for one-bit images. For the others, a false result
        // from BltRectTiled falls through to the plain blit below, so the coverage is still
        // applied.
        if (NMultiThread() && MTA_Aligned(ofsX, ofsY) &&
            BltRectTiled(&info, &image, -ofsX, -ofsY, &coverage, canvas))
            return;
    }
    // The coverage is read in canvas coordinates and the image written in its own. With an image
    // offset of -128, canvas x 10 is image x 10 - (-128) = 138.
    TTile::Blt(&info, &image, canvas.x - ofsX, canvas.y - ofsY, &coverage, canvas.x, canvas.y, canvas.width,
               canvas.height);
}

// One-layer undo of a rectangle of the layer's image; 16-bit grey images have no rectangle record and are
// recorded whole.
template <class TTile>
bool PushImageRect(CDovidUndo* undo, const CDovidLayer* layer, const TTile& image, const NRECT& rect,
                   int index, const std::string& label)
{
    // The test is made at compile time, so PushUndoRect is never instantiated for a 16-bit image.
    // Masks are 16-bit too but do not come through here: their callers use PushUndoMaskRect, which
    // does take a rectangle.
    if constexpr (TTile::kDepth == 16)
        return undo->PushUndoLayer(layer, index, label);
    else
        return undo->PushUndoRect(image, &rect, index, label);
}

// Runs f(image) on the pixel image of a raster layer (kinds 1 to 5); false for every other kind.
// Logs the command while the document is recorded. Called only once the command has passed its refusals
// and stored its undo step, so that a refused command leaves no trace in the log.
template <class F> void LogCommand(CDovidEvent* event, F log)
{
    CDovidEngine* e = event->Core();
    if (!e->Timelapse().Recording()) return;
    // The layer selection goes into the log ahead of the command, so that the entry that follows
    // is tied to the layers it acted on.
    CDovidAct::RecordLayerSelection(event);
    log(e->Timelapse());
}

using TLog = void (*)(CDovidEvent*);

void LogClear(CDovidEvent* event)
{
    LogCommand(event, [](TimelapseRecorder& t) { t.RecordLayerClear(); });
}

// Declared early because the public clear commands come before the definitions. A null log runs
// the same clear without a log entry, as EventLayerClear_One and EventLayerClear_Many do.
int ClearOne(CDovidEvent* event, TLog log);
int ClearMany(CDovidEvent* event, const std::vector<int>& indices, TLog log);

// The result tells whether the layer kind was handled, not whether f succeeded, since anything f
// returns is dropped. Callers whose f can fail therefore set a flag of their own.
template <class F> bool ForRaster(CDovidEngine* e, CDovidLayer* layer, F f)
{
    if (!layer->TypeBitmap()) return false;
    return ForLayerDepth(layer, *e, [&](auto& image, auto&) { f(image); });
}

} // namespace

int EventLayerFill(CDovidEvent* event, TBpp32 color)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    // This comes before the refusals, so a pending liquify edit is ended even when the fill then
    // returns 0.
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    const int index = e->ActiveIndex();
    if (!layer || layer->HiddenOrLocked() || PointerDown(event)) return 0;
    const CDovidSelect* sel = Selection(e);
    const NRECT selRect = sel ? sel->img.ColoredRect() : NRECT();
    const std::string label = "Fill (Selected)";
    CDovidUndo* undo = event->Undo();
    // Called only after an undo push has succeeded, and before the pixels change.
    auto log = [&] {
        LogCommand(event, [&](TimelapseRecorder& t) { t.RecordLayerFillCommitted(color.Word()); });
    };

    if (layer->OpLayer()) {
        if (!layer->TypeBitmap()) return 0;
        // Set only at the end of the lambda. A failed undo push returns early and leaves it false,
        // so the command reports 0 with the pixels untouched.
        bool done = false;
        NRECT rect;
        ForRaster(e, layer, [&](auto& image) {
            using TTile = std::remove_reference_t<decltype(image)>;
            using P = typename TTile::P;
            if (sel) {
                // The selection rectangle is in canvas coordinates; subtracting the layer offset
                // gives the image rectangle that the undo step and LayerEdit take. The blit gets
                // the canvas rectangle instead, as it does its own conversion.
                rect = NRECT(&selRect, -layer->OfsX(), -layer->OfsY());
                if (!PushImageRect(undo, layer, image, rect, index, label)) return;
                log();
                CBltInfo<P> info = PaintRequest<P>(color, layer->ProtectAlpha());
                BlitCoverage(info, image, layer->OfsX(), layer->OfsY(), sel->img, selRect);
            } else {
                rect = NRECT(image.width, image.height);
                if (!PushImageRect(undo, layer, image, rect, index, label)) return;
                log();
                constexpr bool colour = TTile::kDepth == 64 || TTile::kDepth == 32;
                if (colour && layer->ProtectAlpha()) {
                    // Every pixel keeps its alpha, so the pixels are touched rather than replaced.
                    CBltInfo<P> info = PaintRequest<P>(color, true);
                    image.Fill(&info, 0, 0, image.width, image.height);
                } else {
                    // Replacing every pixel with one value needs no blend, as the old content and
                    // alpha do not matter here.
                    image.Fill(UniformValue<P>(color));
                }
            }
            image.Optimize();
            done = true;
        });
        if (!done) return 0;
        CDovidAct::LayerEdit(event->View(), layer, rect);
        return kLayerFillUpdate;
    }

    // From here the mask is the operand. It has its own offset, which can differ from the layer's,
    // so rectangles are shifted by the mask's offset.
    CDovidLayerMask* mask = layer->Mask();
    CImageTile16& image = mask->img;
    NRECT rect;
    if (sel) {
        rect = NRECT(&selRect, -mask->OfsX(), -mask->OfsY());
        if (!undo->PushUndoMaskRect(image, &rect, index, label)) return 0;
        log();
        CBltInfo<TBpp16> info = PaintRequest<TBpp16>(color, false);
        BlitCoverage(info, image, mask->OfsX(), mask->OfsY(), sel->img, selRect);
    } else {
        rect = NRECT(image.width, image.height);
        if (!undo->PushUndoMaskRect(image, &rect, index, label)) return 0;
        log();
        image.Fill(UniformValue<TBpp16>(color));
    }
    image.Optimize();
    CDovidAct::LayerMaskEdit(event->View(), layer, rect);
    return kLayerFillUpdate;
}

int EventLayerFill(CDovidEvent* event)
{
    // Only the tool state has to be tested here, because it supplies the colour; the overload
    // makes the remaining checks.
    if (!event || !event->Control()) return 0;
    return EventLayerFill(event, event->Control()->Color());
}

int EventLayerFillBorder(CDovidEvent* event, TBpp32 color, int position, int width, bool round,
                         TProgressCallback callback)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    const int index = e->ActiveIndex();
    // Vector layers are refused even when their mask is the operand, unlike in EventLayerFill,
    // which can fill such a mask.
    if (!layer || layer->HiddenOrLocked() || layer->IsVector()) return 0;
    if (layer->OpLayer() && !layer->TypeBitmap()) return 0;
    const CDovidSelect* sel = Selection(e);
    if (!sel || width <= 0) return 0;
    if (position != BorderInside && position != BorderOutside && position != BorderCentre) return 0;

    // The band is built whole before anything is recorded or drawn, so that a cancel leaves no trace.
    CImageTile8 band, inner;
    // Two copies of the selection become the two edges of the band: band is only ever grown and
    // inner only ever shrunk. Whichever one the position leaves alone stays at the selection edge.
    if (!band.Copy(sel->img) || !inner.Copy(sel->img)) return 0;
    auto grow = [&](int n) {
        // A step of zero pixels succeeds without running the filter or the callback. A centred
        // band of width 1 relies on this, as its shrink is 1 / 2 = 0.
        return n <= 0 || (round ? ExtendRound(&band, n, callback) : Extend(&band, n, callback));
    };
    auto shrink = [&](int n) {
        return n <= 0 || (round ? ShrinkRound(&inner, n, 1, callback) : Shrink(&inner, n, callback));
    };
    const int half = width / 2;
    bool built = false;
    switch (position) {
    case BorderInside:
        built = shrink(width);
        break;
    case BorderOutside:
        built = grow(width);
        break;
    default:
        // An odd width puts the extra pixel outside: width 5 gives half = 2, so the band grows by
        // 3 and shrinks by 2, 5 pixels in all. A cancelled growth skips the shrinking.
        built = grow(width - half) && shrink(half);
        break;
    }
    if (!built) return 0;
    {
        CBltInfo<TBpp8> sub;
        // Taking the inner shape away from the outer one leaves the band. Soft edge values are
        // subtracted too, so the band keeps intermediate coverage there.
        sub.type = kBltSub;
        sub.opacity = 255;
        CImageTile8::Blt(&sub, &band, 0, 0, &inner, 0, 0, band.width, band.height);
    }
    const NRECT r = band.ColoredRect();
    // Without any coverage left there is nothing to paint, so the command stops before it records
    // an empty undo step.
    if (Empty(r)) return 0;
    const std::string label = "Fill (Border)";
    CDovidUndo* undo = event->Undo();

    if (layer->OpLayer()) {
        bool done = false;
        // The band has the selection's canvas coordinates, so its bounds are shifted to the image
        // in the same way as a selection rectangle.
        NRECT rect(&r, -layer->OfsX(), -layer->OfsY());
        ForRaster(e, layer, [&](auto& image) {
            using P = typename std::remove_reference_t<decltype(image)>::P;
            if (!PushImageRect(undo, layer, image, rect, index, label)) return;
            CBltInfo<P> info = PaintRequest<P>(color, false);
            BlitCoverage(info, image, layer->OfsX(), layer->OfsY(), band, r);
            done = true;
        });
        if (!done) return 0;
        CDovidAct::LayerEdit(event->View(), layer, rect);
        return kLayerFillUpdate;
    }

    CDovidLayerMask* mask = layer->Mask();
    const NRECT rect(&r, -mask->OfsX(), -mask->OfsY());
    if (!undo->PushUndoMaskRect(mask->img, &rect, index, label)) return 0;
    CBltInfo<TBpp16> info = PaintRequest<TBpp16>(color, false);
    BlitCoverage(info, mask->img, mask->OfsX(), mask->OfsY(), band, r);
    CDovidAct::LayerMaskEdit(event->View(), layer, rect);
    return kLayerFillUpdate;
}

int EventLayerClear(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    // The engine test comes first because PointerDown needs a valid event.
    if (!e || PointerDown(event)) return 0;
    // ClearOne and ClearMany take the drawing lock again while this one is held, so the lock has
    // to allow nesting.
    auto lock = LockDrawing(e);
    // A clear ends whatever stroke the view and the stroke engine still hold.
    if (event->View()) event->View()->Stroke(0).stroke.Clear();
    if (event->Control()) event->Control()->BrushEngine()->FragList(0).clear();
    const std::vector<int> selected = e->LayerTable().SelectedLayerIndices();
    // With no or one layer selected, ClearOne works on the active layer and does not use the list.
    // With two or more, the result of ClearMany is not passed on and the command returns 0.
    if (selected.size() < 2) return ClearOne(event, LogClear);
    ClearMany(event, selected, LogClear);
    return 0;
}

int EventLayerClear_One(CDovidEvent* event)
{
    return ClearOne(event, nullptr);
}

int EventLayerClear_Many(CDovidEvent* event, const std::vector<int>& indices)
{
    return ClearMany(event, indices, nullptr);
}

namespace {

// Clears the active layer or its mask. A selection is applied as coverage through a blend, whereas
// without one the image is emptied outright and only its painted rectangle is recorded. The
// pointer state is not tested here; EventLayerClear does that before calling.
int ClearOne(CDovidEvent* event, TLog log)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    CDovidLayer* layer = e->ActiveLayer();
    const int index = e->ActiveIndex();
    if (!layer || layer->HiddenOrLocked()) return 0;
    const CDovidSelect* sel = Selection(e);
    const NRECT selRect = sel ? sel->img.ColoredRect() : NRECT();
    const std::string label = "Clear (Selected)";
    CDovidUndo* undo = event->Undo();

    if (layer->OpLayer()) {
        if (!layer->TypeBitmap()) return 0;
        bool done = false;
        NRECT rect;
        ForRaster(e, layer, [&](auto& image) {
            using P = typename std::remove_reference_t<decltype(image)>::P;
            if (sel) {
                rect = NRECT(&selRect, -layer->OfsX(), -layer->OfsY());
                if (!PushImageRect(undo, layer, image, rect, index, label)) return;
                if (log) log(event);
                CBltInfo<P> info = ClearRequest<P>();
                BlitCoverage(info, image, layer->OfsX(), layer->OfsY(), sel->img, selRect);
                // Only the rectangle the blit could change needs optimizing.
                image.Optimize(&rect);
            } else {
                // Nothing painted: nothing to record or clear.
                rect = image.ColoredRect();
                // An image without painted pixels leaves done false, so the command returns 0 and
                // adds neither an undo step nor a log entry.
                if (Empty(rect) || !PushImageRect(undo, layer, image, rect, index, label)) return;
                if (log) log(event);
                image.Clear();
            }
            done = true;
        });
        if (!done) return 0;
        if (sel)
            CDovidAct::LayerEdit(event->View(), layer, rect);
        else
            CDovidAct::LayerEditClear(event->View(), layer);
        return kLayerFillUpdate;
    }

    CDovidLayerMask* mask = layer->Mask();
    CImageTile16& image = mask->img;
    if (sel) {
        const NRECT rect(&selRect, -mask->OfsX(), -mask->OfsY());
        if (!undo->PushUndoMaskRect(image, &rect, index, label)) return 0;
        if (log) log(event);
        // The one-layer mask clear takes away in proportion to the mask value.
        CBltInfo<TBpp16> info;
        info.type = kBltSub2;
        info.opacity = 65535;
        BlitCoverage(info, image, mask->OfsX(), mask->OfsY(), sel->img, selRect);
        image.Optimize(&rect);
        CDovidAct::LayerMaskEdit(event->View(), layer, rect);
    } else {
        const NRECT rect = image.ColoredRect();
        // An already empty mask is treated like an empty layer: no step, no log entry and a result
        // of 0.
        if (Empty(rect) || !undo->PushUndoMaskRect(image, &rect, index, label)) return 0;
        if (log) log(event);
        image.Clear();
        CDovidAct::LayerMaskEditClear(event->View(), layer);
    }
    return kLayerFillUpdate;
}

int ClearMany(CDovidEvent* event, const std::vector<int>& indices, TLog log)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e || indices.empty()) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    // Every index is checked before anything is recorded, so one index without a layer refuses the
    // whole command instead of leaving it half done. The loop below relies on this and uses
    // LayerAt without a test.
    for (const int i : indices)
        if (!e->LayerAt(i)) return 0;
    const CDovidSelect* sel = Selection(e);
    const NRECT selRect = sel ? sel->img.ColoredRect() : NRECT();
    // One step covers all the layers. The rectangle is passed in canvas coordinates because each
    // layer has its own offset; the loop below shifts it for each layer.
    const bool recorded =
        sel ? event->Undo()->PushUndoLayerIndexRect(e, indices, selRect, false, "ClearMany (Selected)")
            : event->Undo()->PushUndoLayerIndex(e, indices, false, "ClearMany (Whole)");
    if (!recorded) return 0;
    if (log) log(event);

    for (const int i : indices) {
        CDovidLayer* layer = e->LayerAt(i);
        // The undo step above was given the full list, so skipped layers are part of it although
        // their pixels stay the same.
        if (layer->HiddenOrLocked()) continue;
        if (layer->OpLayer()) {
            if (sel) {
                const NRECT rect(&selRect, -layer->OfsX(), -layer->OfsY());
                // For a layer that is not raster ForRaster returns false, so neither its pixels
                // nor its bookkeeping are touched and the loop moves on.
                if (ForRaster(e, layer, [&](auto& image) {
                        using P = typename std::remove_reference_t<decltype(image)>::P;
                        CBltInfo<P> info = ClearRequest<P>();
                        BlitCoverage(info, image, layer->OfsX(), layer->OfsY(), sel->img, selRect);
                        image.Optimize(&rect);
                    }))
                    CDovidAct::LayerEdit(event->View(), layer, rect);
            } else if (ForRaster(e, layer, [](auto& image) { image.Clear(); })) {
                CDovidAct::LayerEditClear(event->View(), layer);
            }
            continue;
        }
        CDovidLayerMask* mask = layer->Mask();
        if (sel) {
            const NRECT rect(&selRect, -mask->OfsX(), -mask->OfsY());
            // Unlike the one-layer clear, the several-layer form takes away the selection value itself.
            CBltInfo<TBpp16> info;
            info.type = kBltSub;
            info.opacity = 65535;
            BlitCoverage(info, mask->img, mask->OfsX(), mask->OfsY(), sel->img, selRect);
            mask->img.Optimize(&rect);
            CDovidAct::LayerMaskEdit(event->View(), layer, rect);
        } else {
            mask->img.Clear();
            CDovidAct::LayerMaskEditClear(event->View(), layer);
        }
    }
    return 0;
}

} // namespace

bool CanEventLayerClear(const CDovidEvent* event)
{
    const CDovidEngine* e = event ? event->Core() : nullptr;
    return e && e->CanClearLayer();
}

// Gathers the layers worth clearing and hands them to EventLayerClear_Many, so that one undo step
// covers them all. That route passes no log function, so nothing is written to the recorder. Which
// layers are selected or active plays no part.
int EventLayerClearThrough(CDovidEvent* event)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    if (!e) return 0;
    auto lock = LockDrawing(e);
    CDovidAct::EndLiquify(event);
    const CDovidSelect* sel = Selection(e);
    if (!sel) return 0;
    const NRECT s = sel->img.ColoredRect();
    std::vector<int> list;
    for (int i = 0; i < e->LayerCount(); ++i) {
        const CDovidLayer* layer = e->LayerAt(i);
        // Only raster layers hold pixels a clear takes away.
        if (!layer || layer->HiddenOrLocked() || !layer->TypeBitmap()) continue;
        // The painted bounds are taken in canvas coordinates, so that they can be compared
        // directly with the selection bounds.
        const NRECT painted = layer->ColoredRectCanvas();
        if (Empty(painted)) continue;
        // Only bounding rectangles are compared. A layer whose bounds cross those of an irregular
        // selection is listed and recorded even if none of its painted pixels lies under the
        // selection.
        if (!Empty(NRECT::And(&painted, &s))) list.push_back(i);
    }
    if (!list.empty()) EventLayerClear_Many(event, list);
    return 0;
}

bool CanEventLayerClearThrough(const CDovidEvent* event)
{
    const CDovidEngine* e = event ? event->Core() : nullptr;
    return e && e->CanClearThroughLayer();
}

} // namespace vesk
