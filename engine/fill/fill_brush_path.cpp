/*
 * Turns a path into stroke samples and runs them through the shared stroke engine in one pass,
 * straight into the active layer's image. The command sets up the engine from the canvas, view and
 * layer, builds the samples in canvas pixels, moves them into layer pixels and picks the image and
 * edit copy of the layer's depth. One routine then draws, records the undo step and reports the
 * changed rectangle; a null rectangle means there is nothing to show or to mark as edited. The
 * edit copy must hold the layer's old pixels before drawing starts, since both undo and rollback
 * read them from there.
 */
#include "engine/fill/fill_brush_path.h"

#include <cmath>
#include <mutex>
#include <string>

#include "engine/base/select.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/stroke/symmetry.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_info.h"
#include "vesk/core/numbers.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/dirty_rect.h"

namespace vesk {

namespace {

// The aux, speed and time values are the same for every sample, so a path stroke varies in
// position and pressure alone.
CStrokePoint Sample(double x, double y, double pressure)
{
    CStrokePoint p(x, y, pressure);
    p.aux = 1.0;
    p.speed = 1.0;
    p.time = 0;
    return p;
}

// Draws the samples into one depth of the layer and records the step from the edit copy. False when
// nothing could be drawn (the brush does not paint this depth) or the step could not be recorded; the
// pixels are then as before.
template <class TImage, class FSet>
bool DrawDepth(CDovidEvent* event, CDovidBrush& engine, CBrushStroke& stroke, CDovidBrushUpdateInfo& info,
               int last, int depth, TImage& image, TImage& copy, FSet set, NRECT& rect)
{
    CDovidEngine* e = event->Core();
    CDovidLayer* layer = e->ActiveLayer();
    const CBrushInfo* brush = stroke.Info();
    CDirtyRect dirty(layer->Width(), layer->Height(), 128);
    set();
    // Cleared before the first exit, so the caller sees "nothing changed" when this depth cannot
    // be drawn.
    rect.SetNull();
    if (!CDovidBrush::Drawable(engine.Type(), depth)) return false;
    {
        NRandomGuard random((unsigned long)engine.Seed());
        engine.UpdateShape(&stroke, &info, 0, last, &rect, &dirty);
    }
    const CDovidTool* tool = event->Tool();
    // A script brush gets a closing call at the last sample, after the normal pass. Its dab
    // rectangles are joined to rect, or the undo step and the redraw would miss what that call
    // drew. LastPoint is read only when the stroke has samples.
    if (tool && tool->TypeBrushScript() && brush->IsProgram() && stroke.stroke.Num() > 0) {
        const CStrokePoint end = stroke.stroke.LastPoint();
        engine.LastProgram(&stroke, &info, end.x, end.y, end.pressure);
        for (int k = 0; k < engine.LuaSize(); ++k) {
            const NRECT& r = engine.Lua(k).dabRect;
            if (!r.IsNull()) rect.Add(&r);
        }
    }
    // Dabs can reach past the layer's edge, so undo, rollback and redraw get just the part inside
    // the image. A stroke wholly outside counts as drawn but records no step.
    const NRECT bounds(0, 0, image.width, image.height);
    rect = NRECT::And(&rect, &bounds);
    if (rect.IsNull()) return true;
    // The image already holds the new pixels here, so the old ones come from the edit copy.
    // Without a history the stroke is kept and no step is recorded.
    if (CDovidUndo* undo = event->Undo();
        undo && !undo->PushUndoRect(copy, &rect, e->ActiveIndex(), "Brush (Shape)")) {
        // A stroke the user could not take back is not kept.
        image.CopyRect(copy, &rect);
        // The null rectangle keeps the caller from redrawing and from marking the document as
        // edited.
        rect.SetNull();
        return false;
    }
    image.Optimize(&rect);
    return true;
}

} // namespace

void BuildBrushPathSamples(const std::vector<CVector2<double>>& path, bool fade, bool curve, bool closed,
                           CStroke& out, int& last)
{
    out.Clear();
    last = 0;
    if (path.size() < 2) return;
    if (path.size() == 2) {
        out.Add(Sample(path[0].x, path[0].y, 1.0));
        if (path[1].x != path[0].x || path[1].y != path[0].y) out.Add(Sample(path[1].x, path[1].y, 1.0));
        last = 1;
        return;
    }
    std::vector<CVector2<double>> points;
    if (curve)
        CCatmullRom::CreateStroke(path, points, 0, closed);
    else
        points = path;
    const int n = int(points.size());
    // With n = 10, e is 4: samples 0 to 3 get pressure 0, 0.25, 0.5, 0.75, samples 4 and 5 get 1,
    // and samples 6 to 9 get 0.75, 0.5, 0.25, 0. Since e stays below half of n, the two ramps
    // cannot overlap.
    const int e = int(n * 0.4);
    for (int i = 0; i < n; ++i) {
        double pressure = 1.0;
        if (fade && e > 0) {
            if (i < e)
                pressure = double(i) / e;
            else if (i >= n - e)
                pressure = double(n - 1 - i) / e;
        }
        out.Add(Sample(points[size_t(i)].x, points[size_t(i)].y, pressure));
    }
    last = n - 1;
}

void EventFillBrush(CDovidEvent* event, const std::vector<CVector2<double>>& path, bool fade, bool curve,
                    bool closed)
{
    CDovidEngine* e = event ? event->Core() : nullptr;
    CDovidControl* control = event ? event->Control() : nullptr;
    CDovidView* view = event ? event->View() : nullptr;
    if (!e || !control || !view) return;
    auto lock = event->LockDocument();
    CDovidAct::EndLiquify(event);
    if (event->Busy() || path.size() < 2) return;
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer || layer->HiddenOrLocked()) return;
    const CDovidSelect* select = e->CurrentSelect();
    const CImageTile8* mask = select ? select->GetMask() : nullptr;
    CBrushStroke& stroke = control->Brush();
    CBrushInfo* brush = stroke.Info();
    if (!brush) return;
    // The shared stroke engine serves one stroke or command at a time; a held engine refuses this one
    // rather than wait under the document's lock.
    std::unique_lock<std::mutex> engineHold(control->StrokeLock(), std::try_to_lock);
    if (!engineHold.owns_lock()) return;
    CDovidEventBrush* driver = event->Brush();
    CDovidBrush& engine = *control->BrushEngine();

    const CDovidViewInfo* vi = view->Info();
    // The engine is shared between strokes, so the canvas, offset, alpha and symmetry settings
    // this one depends on are set again before drawing.
    engine.SetCanvas(e->Width(), e->Height(), e->Dpi(), vi->Rot(), vi->Zoom());
    engine.SetLayerOfs(layer->OfsX(), layer->OfsY());
    engine.SetProtectAlpha(layer->ProtectAlpha());
    {
        // The symmetry settings are static and have a lock of their own, held just while the
        // engine takes them over.
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        engine.SetSymmetry(CDovidControl::g_symmBrush);
    }
    // Must come before DrawDepth, which hands engine.Seed() to its random guard.
    driver->UpdateSeedForBrushDraw(engine);
    engine.ProgramParam().baseX = brush->property.baseA;
    engine.ProgramParam().baseY = brush->property.baseB;

    CStroke& samples = stroke.stroke;
    samples.windowSize = 0;
    samples.curve = false;
    int last = 0;
    BuildBrushPathSamples(path, fade, curve, closed, samples, last);
    // The engine draws in layer pixels: a canvas x of 300 on a layer at offset 100 becomes 200.
    for (CStrokePoint& p : samples.Data()) {
        p.x -= layer->OfsX();
        p.y -= layer->OfsY();
    }
    // Done before samples is emptied at the end of the command.
    view->Stroke(0).stroke.Copy(&samples);

    // The undo step takes the old pixels from the edit copy: it must be this layer's.
    if (e->copyLayerId != layer->ID()) {
        e->UpdateCopy();
        e->UpdateCopyLM();
    }
    driver->SetDovidBrush(engine, false);
    CDovidBrushUpdateInfo info;
    CDovidEventBrush::SetDovidBrushUpdateInfo(info, brush, control, engine, event->System(), false);
    event->ClearDensityInBrush_Begin(e, brush);

    CDovidBrushDensity* density = e->Density();
    NRECT rect;
    // The branches differ in depth, image, edit copy and Set call. DrawDepth runs the lambda
    // first, which binds the engine to that depth's images; its outcome is read from rect, not
    // from its return value.
    bool matched = true;
    if (layer->Is64Bpp())
        DrawDepth(
            event, engine, stroke, info, last, 64, layer->Img64(), e->copy64,
            [&] { engine.Set64(e, &layer->Img64(), &e->copy64, mask, density); }, rect);
    else if (layer->Is32Bpp())
        DrawDepth(
            event, engine, stroke, info, last, 32, layer->Img32(), e->copy32,
            [&] { engine.Set32(e, &layer->Img32(), &e->copy32, mask, density); }, rect);
    else if (layer->Is8Bpp())
        DrawDepth(
            event, engine, stroke, info, last, 8, layer->Img8(), e->copy8,
            [&] { engine.Set8(e, &layer->Img8(), &e->copy8, mask, density); }, rect);
    else if (layer->Is1Bpp())
        DrawDepth(
            event, engine, stroke, info, last, 1, layer->Img1(), e->copy1,
            [&] { engine.Set1(e, &layer->Img1(), &e->copy1, mask, density); }, rect);
    else
        matched = false;
    if (!matched) {
        // Grey 16-bit, folder, vector, text, pen and adjustment layers have no brush path.
        samples.Clear();
        return;
    }
    if (!rect.IsNull()) {
        // LayerEdit takes rect in layer pixels, AddDirty in canvas pixels: x 20 on a layer at
        // offset 100 is reported as 120.
        CDovidAct::LayerEdit(view, layer, rect);
        view->AddDirty(rect.x + layer->OfsX(), rect.y + layer->OfsY(), rect.width, rect.height);
    }
    event->ClearDensityInBrush_Close(e, brush);
    if (!rect.IsNull()) e->Edit();
    // These are the control's own stroke points, so they are emptied before the next user of that
    // stroke.
    samples.Clear();
}

void EventFillBrush_Debug(CDovidEvent* event, const std::vector<CVector2<double>>& path)
{
    // Sets single pixels along the curve instead of running the brush, so it needs neither the
    // stroke engine nor its lock.
    CDovidEngine* e = event ? event->Core() : nullptr;
    CDovidView* view = event ? event->View() : nullptr;
    if (!e || !view) return;
    auto lock = event->LockDocument();
    if (event->Busy() || path.size() < 2) return;
    CDovidLayer* layer = e->ActiveLayer();
    if (!layer) return;
    if (layer->Is32Bpp()) {
        std::vector<CVector2<double>> points;
        CCatmullRom::CreateStroke(path, points, 0, false);
        for (const CVector2<double>& p : points)
            layer->Img32().PixelSetDA(int(p.x), int(p.y), TBpp32::FromWord(0xff000000), 255);
        layer->OnUpdate();
    }
    CDovidAct::LayerEdit(view, layer);
    e->Edit();
}

void RegisterBrushPathCommand()
{
    CDovidEventCommands table = CDovidEventCommands::Get();
    table.fillBrush = [](CDovidEvent* e, const CDovidEventCommands::TPoints& points, bool fade, bool curve,
                         bool closed) -> int32_t {
        EventFillBrush(e, points, fade, curve, closed);
        return 0;
    };
    CDovidEventCommands::Register(table);
}

} // namespace vesk
