// The end of a brush stroke: the closing tail, the ruler decision of a short stroke, the end call of a
// script brush, the optional redraw with post-processing, one undo record of the pre-stroke pixels under
// the stroke's label, the edit copies brought up to date for the next stroke, and the layer, document and
// view told what changed. Strokes that paint through several layers (erase-through brushes, liquify) are
// committed per layer as one many-layer record.
//
// The stroke engine's painted rectangle and dirty tiles are in target pixels (layer or mask); the edit
// copies hold the target as it was when the stroke began, so they are what undo records.
#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/raster/halftone.h"

#include <algorithm>
#include <string>

namespace vesk {

namespace {

// Timing counters of the developer view: the whole commit, the per-layer step of a many-layer stroke and
// the end call of a script brush.
constexpr int kBenchClose = 15;
constexpr int kBenchCloseMany = 20;
constexpr int kBenchScriptEnd = 21;

bool Empty(const NRECT& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The undo record of the pre-stroke pixels of a single layer, over the dirty tiles when dirty-tile undo is
// on and the map holds any, else over the rectangle (layer pixels).
template <class TImage>
void PushLayerUndo(CDovidUndo* undo, CDovidEngine* engine, CDovidLayer* layer, int index, TImage& image,
                   TImage& copy, const NRECT& rect, const CDirtyRect& dirty, const std::string& label)
{
    if (!undo) return;
    constexpr int kDepth = TImage::kDepth;
    if constexpr (kDepth == 16) {
        // The history keeps 16-bit layer pixels only in its layer records, which read the layer itself:
        // the pre-stroke tiles go into the layer for the push and the stroke's come back after it.
        TImage stroke(image.width, image.height);
        stroke.CopyTiles(image, &rect);
        image.CopyTiles(copy, &rect);
        const NRECT canvas(&rect, layer->OfsX(), layer->OfsY());
        undo->PushUndoLayerIndexRect(engine, {index}, canvas, false, label);
        image.CopyTiles(stroke, &rect);
    } else {
        (void)image;
        (void)engine;
        (void)layer;
        if (CDovid::UpdateDirty() && !dirty.IsNull())
            undo->PushUndoRect(copy, &dirty, index, label);
        else
            undo->PushUndoRect(copy, &rect, index, label);
    }
}

} // namespace

void CDovidEventBrush::Close()
{
    CStrokePoint point = lastSample;
    CDovidEngine* engine = event->Core();
    RevertOffset(event->System(), engine ? engine->ActiveLayer() : nullptr, point);
    Close(point);
}

void CDovidEventBrush::Close(CStrokePoint point)
{
    CDovidEngine* engine = event->Core();
    CDovidControl* control = event->Control();
    CDovidTool* tool = event->Tool();
    CDovidSystem* system = event->System();
    if (!active || !engine || !control || !tool) return;
    CDovidLayer* layer = engine->ActiveLayer();
    CBrushStroke& stroke = control->Brush();
    CBrushInfo* brush = stroke.Info();
    if (!layer || !brush) return;
    bool toLayer = false;
    bool toSelect = false;
    bool toMask = false;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    // A layer hidden or locked while the stroke was open ends the stroke as a cancel does, so that the
    // stroke never stays open over a layer that no longer takes it.
    const int drawable = DrawableType();
    if (drawable == 1 || drawable == 2 || (toLayer && layer->HiddenOrLocked())) {
        bool committed = false;
        CancelDrag(committed);
        return;
    }
    if (drawable != 0) return;
    if (toLayer && !tool->IsBrush()) return;

    const CDovidBenchBlock timing(kBenchClose);
    delayUpdate = false;
    const int layerOfsX = layer->OfsX();
    const int layerOfsY = layer->OfsY();
    const int maskOfsX = layer->HasMask() ? layer->Mask()->OfsX() : 0;
    const int maskOfsY = layer->HasMask() ? layer->Mask()->OfsY() : 0;
    CDovidBrush* strokeEngine = control->BrushEngine();
    CDovidKeyState* keys = event->KeyState();

    std::string label = "Brush";
    bool post = brush->strokePP.enabled;
    if (toMask || event->KeepEdgeBrush() || !brush->RedrawEnabled()) post = false;
    if (toSelect) {
        const bool erase = system && system->selectPenErase == 1;
        label = erase ? "SelectErase" : "SelectPen";
        updateInfo.foreColor =
            TBpp32::FromWord(erase || (keys && keys->OnBrushEraser()) ? 0xffffffff : 0xff000000);
        post = false;
    }

    // The stroke's points are in target pixels; the closing sample is compared there.
    CStrokePoint target = point;
    if (toLayer) {
        target.x -= layerOfsX;
        target.y -= layerOfsY;
    }

    // Closing tail: pulls the smoothed line all the way to the release point. Only a click that never left
    // its first point goes without: a closed shape ends where it began and still needs its last stretch.
    CStroke& samples = stroke.stroke;
    const auto leftStart = [&samples, &target] {
        const CStrokePoint& first = samples.Data(0);
        if (!first.SamePos(target)) return true;
        for (const CStrokePoint& p : samples.Data())
            if (!p.SamePos(first)) return true;
        return false;
    };
    if (forceBrushFade && samples.Num() > 0 && leftStart()) {
        double pressure = point.pressure == 1.0 ? 1.0 : 0.0;
        if (control->brushBothZero) pressure = 0;
        const int window = samples.windowSize;
        if (window >= -2) {
            const int n = std::max(1, window + 3);
            for (int i = 0; i < n; ++i) {
                CStrokePoint tail(point.x, point.y, pressure);
                tail.speed = point.speed;
                tail.altitude = point.altitude;
                tail.azimuth = point.azimuth;
                tail.time = point.time;
                tail.aux = 0;
                Draw(tail, true, true);
            }
        }
    }

    // A ruler stroke that ended before its direction was decided is decided now.
    const CDovidAlign* align = event->Align();
    if (!snapDecided && DoSnap() && align && align->TypeBrushRedraw()) {
        SnapRedraw();
        snapDecided = true;
    }

    NRECT& rect = strokeEngine->StrokeRect();
    CDirtyRect& dirty = strokeEngine->StrokeDirty();

    // The end call of a script brush may still paint.
    if (tool->TypeBrushScript() && brush->IsProgram() && samples.Num() > 0) {
        const CDovidBenchBlock scriptTiming(kBenchScriptEnd);
        const CStrokePoint last = samples.LastPoint();
        if (strokeEngine->LastProgram(&stroke, &updateInfo, last.x, last.y, last.pressure)) {
            NRECT drawn;
            for (int k = 0; k < strokeEngine->LuaNum(); ++k) {
                CDovidBrushLuaState& lua = strokeEngine->Lua(k);
                if (!lua.dabRect.IsNull()) drawn.Add(&lua.dabRect);
                dirty.Add(&lua.strokeDirty);
            }
            if (!Empty(drawn)) {
                rect.Add(&drawn);
                if (toSelect) {
                    if (CDovidSelect* select = engine->CurrentSelect()) select->OnUpdate(&drawn);
                    event->View()->AddDirty(drawn.x, drawn.y, drawn.width, drawn.height);
                } else {
                    layer->OnUpdate(&drawn);
                    event->View()->AddDirty(drawn.x + layerOfsX, drawn.y + layerOfsY, drawn.width,
                                            drawn.height);
                }
            }
        }
    }

    if (!Empty(rect)) {
        CDovidUndo* undo = event->Undo();
        const int index = engine->ActiveIndex();
        const bool liquify = tool->IsBrushLiquify();
        const bool through = brush->TypeEraseThrough();
        if (through || !post) {
            if (toLayer) {
                const bool many = liquify || (through && (layer->TypeBitmap() || layer->IsFolder()));
                if (many) {
                    if (through || brush->liquifyKeep != 0)
                        CloseMany(layer, rect);
                    else
                        CloseManyLiquify(layer, rect);
                    SyncCopy(layer, rect);
                } else {
                    if (layer->IsPen()) {
                        layer->Pen().Add(stroke, *strokeEngine, updateInfo, rect, dirty);
                        if (undo) undo->PushUndoPenRect(engine->copy32, &rect, index, label);
                    }
                    ForLayerDepth(layer, *engine, [&](auto& image, auto& copy) {
                        if (!layer->IsPen())
                            PushLayerUndo(undo, engine, layer, index, image, copy, rect, dirty, label);
                        image.Optimize(&rect);
                        copy.CopyTiles(image, &rect);
                    });
                    layer->OnUpdateBrushClose();
                }
            } else if (toMask) {
                if (CDovidLayerMask* mask = layer->Mask()) {
                    if (undo) undo->PushUndoMaskRect(engine->copyMask, &rect, index, label);
                    mask->img.Optimize(&rect);
                    engine->copyMask.CopyTiles(mask->img, &rect);
                }
            } else if (toSelect) {
                if (CDovidSelect* select = engine->CurrentSelect()) {
                    // The step keeps the kind from before the stroke: an undone stroke on an empty selection
                    // must leave no selection behind, not an empty free-form one.
                    if (undo)
                        undo->PushUndoSelectRect(engine->copySelect, &rect, engine->CurrentSelectIndex(),
                                                 CDovidSelect::TType(select->type), label);
                    select->img.Optimize(&rect);
                    engine->copySelect.CopyTiles(select->img, &rect);
                    select->OnUpdate();
                    select->type = CDovidSelect::TypeFree;
                }
            }
        } else {
            // Post-processing: the whole stroke is rendered again from the pre-stroke pixels with the
            // reshaped pressures.
            CDirtyRect redrawDirty;
            redrawDirty.Resize(layer->Width(), layer->Height(), 128, true);
            samples.ApplyPostProcess(brush->strokePP);
            samples.curve = true;
            CDovidBrushDensity* density = engine->Density();
            if (density) density->ClearDensity(true, false);
            NRECT redrawn;
            // The same mask the live stroke was clipped to: a selection without tiles restricts nothing, so
            // the redraw may not clip the stroke away where the live stroke painted.
            const CDovidSelect* current = engine->CurrentSelect();
            const CImageTile8* selectMask = current ? current->GetMask() : nullptr;
            if (layer->IsPen()) layer->Pen().Add(stroke, *strokeEngine, updateInfo, rect, dirty);
            ForLayerDepth(layer, *engine, [&](auto& image, auto& copy) {
                image.CopyRect(copy, &rect);
                NRECT fresh;
                using TImage = std::remove_cvref_t<decltype(image)>;
                constexpr int kDepth = TImage::kDepth;
                if constexpr (kDepth == 64) strokeEngine->Set64(engine, &image, &copy, selectMask, density);
                if constexpr (kDepth == 32) strokeEngine->Set32(engine, &image, &copy, selectMask, density);
                if constexpr (kDepth == 16) strokeEngine->Set16(engine, &image, &copy, selectMask, density);
                if constexpr (kDepth == 8) strokeEngine->Set8(engine, &image, &copy, selectMask, density);
                if constexpr (kDepth == 1) strokeEngine->Set1(engine, &image, &copy, selectMask, density);
                if (strokeEngine->UpdateAll(&stroke, &updateInfo, &fresh, &redrawDirty) && !Empty(fresh)) {
                    NRECT both = fresh;
                    both.Add(&rect);
                    if (layer->IsPen()) {
                        if (undo) undo->PushUndoPenRect(engine->copy32, &both, index, label);
                    } else {
                        PushLayerUndo(undo, engine, layer, index, image, copy, both, redrawDirty, label);
                    }
                    copy.CopyTiles(image, &both);
                    redrawn = both;
                }
            });
            // The restore changed the live rectangle even when the redraw painted nothing.
            if (!Empty(redrawn)) rect.Add(&redrawn);
            layer->OnUpdate(&rect);
            event->View()->AddDirty(rect.x + layerOfsX, rect.y + layerOfsY, rect.width, rect.height);
        }

        NRECT bound = rect;
        if (toLayer) bound.Move(layerOfsX, layerOfsY);
        if (toMask) bound.Move(maskOfsX, maskOfsY);
        event->View()->AddDirtyAfterStroke(bound.x, bound.y, bound.width, bound.height);
        layer->UpdateBoundRect();
        event->ClearDensityInBrush_Close(engine, brush);
        engine->Edit();
        if (!through && !liquify && (!layer->IsFolder() || toMask)) layer->Edit();

        const bool oneBit = layer->Is1Bpp() && (brush->type == 1 || brush->type == 2);
        if ((tool->IsBrushPen() && (brush->DitherEnabled() || (oneBit && brush->dither != 0))) ||
            (tool->IsBrushEraser() && brush->DitherEnabled()))
            CDitherTable::Update();
    }
    EndBrushing();
}

void CDovidEventBrush::CloseMany(CDovidLayer* layer, const NRECT& rect)
{
    CDovidEngine* engine = event->Core();
    if (!engine) return;
    NRECT canvas;
    const std::vector<int> layers = RevertFromCopyMany(layer, rect, &canvas);
    if (CDovidUndo* undo = event->Undo())
        undo->PushUndoLayerIndexRect(engine, layers, canvas, false, "Brushes");
    const CDovidBenchBlock timing(kBenchCloseMany);
    for (int i : layers) {
        CDovidLayer* l = engine->LayerAt(i);
        if (!l) continue;
        l->SwapImgCopy();
        l->CopyClear();
        l->OnUpdateBrushClose();
        if (!l->IsFolder()) l->Edit();
    }
}

void CDovidEventBrush::CloseManyLiquify(CDovidLayer* layer, const NRECT& rect)
{
    CDovidEngine* engine = event->Core();
    CDovidBrushDensity* density = engine ? engine->Density() : nullptr;
    if (!density) return;
    NRECT canvas = rect;
    canvas.Align(128);
    canvas.Move(layer->OfsX(), layer->OfsY());
    const std::vector<int> layers = engine->ThroughBrushIndex(&canvas, true, false);
    if (CDovidUndo* undo = event->Undo())
        undo->PushUndoLayerLiquify(engine, layers, density->liqB, canvas, "Liquify");
    for (int i : layers) {
        if (CDovidLayer* l = engine->LayerAt(i)) {
            l->OnUpdateBrushClose();
            l->Edit();
        }
    }
    // The next liquify stroke starts from the displacement left by this one.
    density->liqB.CopyTiles(density->liqA, &canvas);
}

std::vector<int> CDovidEventBrush::RevertFromCopyMany(CDovidLayer* layer, const NRECT& rect,
                                                      NRECT* canvasRect)
{
    CDovidEngine* engine = event->Core();
    NRECT canvas(&rect, layer->OfsX(), layer->OfsY());
    if (canvasRect) *canvasRect = canvas;
    if (!engine) return {};
    std::vector<int> layers = engine->ThroughBrushIndex(&canvas, false, true);
    for (int i : layers)
        if (CDovidLayer* l = engine->LayerAt(i)) l->SwapImgCopy();
    return layers;
}

void CDovidEventBrush::SyncCopy(CDovidLayer* layer, const NRECT& rect)
{
    CDovidEngine* engine = event->Core();
    if (!engine || !layer) return;
    ForLayerDepth(layer, *engine, [&rect](auto& image, auto& copy) {
        image.Optimize(&rect);
        copy.CopyTiles(image, &rect);
    });
}

} // namespace vesk
