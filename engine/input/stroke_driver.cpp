// The brush stroke driver: stroke preparation, the predicates asked before a stroke, the choice of the
// target buffer, the sample path from a raw pen sample to the stroke engine and the refresh of the layer
// and the view after every update, and the cancel and end of a stroke. The commit lives with the undo
// records (stroke_commit.cpp), the ruler snapping in stroke_snap.cpp.
#include "engine/input/event_brush.h"

#include "engine/base/dovid.h"
#include "engine/base/key_names.h"
#include "engine/base/perf_counter.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/input/key_state.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "vesk/core/key_state.h"
#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string>

namespace vesk {

namespace {

// Timing counters of the stroke update.
constexpr int kBenchEngine = 11;
constexpr int kBenchLayer = 12;
constexpr int kBenchView = 13;
constexpr int kBenchHalftone = 14;

// Updates slower than this switch on the throttle; throttled updates come at most this often.
constexpr uint64_t kSlowUpdateMs = 50;
constexpr uint64_t kThrottleMs = 100;
// The curve ruler refuses strokes this long after the curve changed.
constexpr uint64_t kCurveSettleMs = 300;

// Returns null when there is no current selection, and the layer and mask branches pass that null
// straight on as the selection argument of their Set calls.
const CImageTile8* SelectionMask(const CDovidEngine* e)
{
    const CDovidSelect* s = e->CurrentSelect();
    return s ? s->GetMask() : nullptr;
}

// The rectangle must already be in canvas pixels. Callers that painted a layer or a mask add that
// target's offset first, while a selection needs no shift.
void RedrawView(CDovidView* view, const NRECT& canvasRect)
{
    // An update that painted nothing leaves a null rectangle, which must neither mark the view
    // dirty nor count in the view timing.
    if (canvasRect.IsNull()) return;
    CDovidBenchBlock bench(kBenchView);
    view->AddDirty(&canvasRect);
    view->UpdateViewPart(&canvasRect, CUpdateViewState::Default());
}

bool HeldKey(const CKeySequence& keys, uint64_t key)
{
    const std::vector<uint64_t>& held = keys.KeyState(0);
    return std::find(held.begin(), held.end(), key) != held.end();
}

} // namespace

// The seed is ten times the event clock, so a stroke begun at tick 1234 gets 12340. With
// updateSeed off the engine keeps the seed it has, and Draw then leaves the global random
// generator alone too.
void CDovidEventBrush::UpdateSeedForBrushDraw(CDovidBrush& engine) const
{
    if (updateSeed) engine.SetSeed(event->Now() * 10);
}

// Stroke preparation

void CDovidEventBrush::SetBrushFeeling(CBrushStroke* stroke)
{
    const CDovidControl* control = event->Control();
    if (!stroke || !control) return;
    const CBrushInfo* brush = stroke->Info() ? stroke->Info() : control->BrushInfo();
    // A brush with a correction of zero or more overrides the control's value; a negative one
    // means the brush has no setting of its own. A brush value of 0 is therefore a real choice and
    // does not fall back.
    int window = brush->correction >= 0 ? brush->correction : control->brushCorrection;
    // Wintab input widens the window by one step, so a correction of 4 becomes 5.
    if (event->HoveringWintab()) ++window;
    const CDovidAlign* align = event->Align();
    // With a ruler active on a freehand stroke the window drops to 0, whatever was worked out
    // above, since the ruler decides where the samples go. This has to stay after the Wintab step,
    // which would otherwise raise it to 1 again.
    if (control->brushShape == 0 && align && !align->BrushNone()) window = 0;
    CStroke& s = stroke->stroke;
    s.windowSize = window;
    s.SetSmoothCoord(true);
    s.SetSmoothPressure(true);
    // A brushCurve other than 0 or 1 leaves the curve flag as the stroke already had it.
    if (control->brushCurve == 0)
        s.curve = false;
    else if (control->brushCurve == 1)
        s.curve = true;
    // The brush's own interpolation comes last so that it wins over the control: with brushCurve 1
    // and interpolation 1 the stroke ends up without curves.
    if (brush->interpolation == 1)
        s.curve = false;
    else if (brush->interpolation == 2)
        s.curve = true;
}

// Settles the engine's brush type and eraser flag for one stroke. The steps override one another
// in order: brush type, stamp tool, eraser, then selection pen, so moving one changes which
// setting wins.
void CDovidEventBrush::SetDovidBrush(CDovidBrush& engine, bool eraser) const
{
    const CDovidControl* control = event->Control();
    if (!control) return;
    const CBrushInfo* brush = control->BrushInfo();
    const CDovidTool* tool = event->Tool();
    const CDovidSystem* system = event->System();
    // Both are reset first because the engine outlives the stroke: a pattern or eraser flag from
    // the stroke before would otherwise carry over when no branch below sets it.
    engine.SetStampPattern(nullptr, nullptr, nullptr);
    engine.SetTmpEraser(false);
    {
        // g_symmBrush is shared static state, so it is read under its lock, and the scope ends the
        // lock before the rest of the setup.
        std::lock_guard<std::mutex> guard(CDovidControl::SymmetryLock());
        engine.SetSymmetry(CDovidControl::g_symmBrush);
    }
    // Either control setting forces erasing on its own. Without them the caller's eraser argument
    // or the brush eraser key decides.
    const bool erase = control->TransparentFore() || control->brushForceEraser
                           ? true
                           : eraser || event->KeyState()->OnBrushEraser();
    engine.SetType(brush->Type());
    if (tool && tool->IsBrushStamp()) {
        // Stamp mode 0 stamps without a pattern, mode 1 supplies the three pattern depths, and
        // another mode keeps the brush's own type.
        if (control->stampMode == 0) {
            engine.SetType(kBrushStamp);
        } else if (control->stampMode == 1) {
            engine.SetType(kBrushPattern);
            engine.SetStampPattern(control->stampPattern32, control->stampPattern8, control->stampPattern1);
        }
    }
    const bool transparent = brush->IsUnified() && brush->unified.strokes[0].DrawColorTrans();
    if (erase || transparent) {
        engine.SetTmpEraser(true);
        // The type changes to the eraser only if TypeTmpEraser says so for the type set above.
        // Otherwise the type stays and the flag alone carries the erasing.
        if (engine.TypeTmpEraser()) engine.SetType(kBrushEraser);
    }
    // The selection pen goes back to the brush's plain type, undoing a stamp, pattern or eraser
    // type chosen above. An eraser flag already raised stays raised.
    if (system && system->selectPen) {
        engine.SetType(brush->Type());
        if (system->selectPenErase == 1) engine.SetTmpEraser(true);
    }
}

// Fills the colours, size and opacity the engine reads with each update. It copies the eraser flag
// out of the engine, so SetDovidBrush has to run first; on a missing brush or control the info is
// left untouched.
void CDovidEventBrush::SetDovidBrushUpdateInfo(CDovidBrushUpdateInfo& info, const CBrushInfo* brush,
                                               const CDovidControl* control, const CDovidBrush& engine,
                                               const CDovidSystem* system, bool eraserKey)
{
    if (!brush || !control) return;
    const CDovidBrushUpdateInfo own(*brush);
    info.foreColor = control->Color();
    info.backColor = control->ColorBG();
    info.tmpEraser = engine.TmpEraser();
    info.antiAlias = control->brushAA;
    info.pressurePower = control->brushPressPower;
    // Dot brushes carry their size in a separate field, so the common Size() is not used for them.
    info.size = brush->Type() == kBrushDot ? double(brush->dotSize) : brush->Size();
    info.opacity = own.opacity;
    if (!brush->IsUnified() && brush->unified.strokes[0].DrawColorSpec())
        info.foreColor = brush->unified.strokes[0].specColor;
    // The selection pen ignores the drawing colour and paints one of two fixed colours, one for
    // erasing and one for adding. Its antialiasing setting likewise replaces the brush's.
    if (system && system->selectPen) {
        const bool erase = system->selectPenErase == 1 || eraserKey;
        info.foreColor = TBpp32::FromWord(erase ? 0xFFFFFFFF : 0xFF000000);
        info.antiAlias = control->selectPenAA;
    }
}

// Predicates

int CDovidEventBrush::DrawableType() const
{
    const CDovidEngine* e = event->Core();
    if (!e) return 1;
    const int index = e->ActiveIndex();
    if (!e->LayerVisible(index)) return 1;
    if (e->LayerLocked(index)) return 2;
    const CDovidLayer* layer = e->ActiveLayer();
    if (layer && layer->Processing()) return 3;
    if (!BrushTypeOK()) return 4;
    return 0;
}

bool CDovidEventBrush::BrushTypeOK() const
{
    const CDovidControl* control = event->Control();
    const CBrushInfo* brush = control ? control->Brush().Info() : nullptr;
    if (!brush) return false;
    const CDovidSystem* system = event->System();
    const CDovidTool* tool = event->Tool();
    int depth = 0;
    if (system && system->selectPen) {
        // A selection is an 8 bit image, so the active layer's format does not matter to the
        // selection pen. This agrees with the Set8 call that DrawPoints makes for it.
        depth = 8;
    } else {
        // The depth check concerns brush pens alone; with another tool, or none, the type passes
        // without a look at the layer.
        if (!tool || !tool->IsBrushPen()) return true;
        const CDovidEngine* e = event->Core();
        const CDovidLayer* layer = e ? e->ActiveLayer() : nullptr;
        if (!layer)
            depth = 0;
        else if (layer->OpMask() || layer->Is16Bpp())
            depth = 16;
        else if (layer->Is64Bpp() || layer->IsPen64())
            depth = 64;
        else if (layer->Is32Bpp() || layer->IsPen32())
            depth = 32;
        else if (layer->Is8Bpp())
            depth = 8;
        else if (layer->Is1Bpp())
            depth = 1;
    }
    return CDovidBrush::Drawable(brush->Type(), depth);
}

// True for a freehand shape with a ruler switched on. It also proves that the align pointer is
// set, which DrawPoints relies on when it uses the pointer without a test of its own.
bool CDovidEventBrush::DoSnap() const
{
    const CDovidControl* control = event->Control();
    const CDovidAlign* align = event->Align();
    return control && align && control->brushShape == 0 && !align->BrushNone();
}

// Tells whether the held keys leave room for a stroke. It has a side effect: when it refuses
// because of held keys, it also shows their names as text.
bool CDovidEventBrush::ValidKeyState()
{
    const CDovidAlign* align = event->Align();
    const CDovidControl* control = event->Control();
    if (align && align->BrushCurve()) {
        if (IsKeydown(CDovidKeyState::kControl)) return false;
        if (align->curve.empty()) return false;
        // With the curve last edited at tick 10000, a stroke is refused up to 10299 and accepted
        // from 10300. This keeps the press that finishes an edit from starting a stroke as well.
        if (event->Now() < align->editTime[0] + kCurveSettleMs) return false;
    }
    const CKeySequence& keys = event->KeySequence();
    std::wstring text;
    // Appends a held key in brackets, so two held keys come out as two bracketed names side by
    // side, and text stays empty when none of them is down.
    auto collect = [&](uint64_t key) {
        if (HeldKey(keys, key))
            text += L"[" + (key == CDovidKeyState::kA ? std::wstring(L"A") : NKString(key)) + L"]";
    };
    collect(CDovidKeyState::kSpace);
    collect(CDovidKeyState::kAlt);
    collect(CDovidKeyState::kA);
    // Shift blocks only the freehand shape; with other shapes it is left free.
    if (control && control->brushShape == 0) collect(CDovidKeyState::kShift);
    if (text.empty()) return true;
    event->SetText3(text);
    return false;
}

// Asked before a stroke starts. It accepts the freehand shape alone, and either the selection pen
// or a brush tool has to be active.
bool CDovidEventBrush::CanBeginBrush()
{
    if (!ValidKeyState()) return false;
    const CDovidSystem* system = event->System();
    const CDovidTool* tool = event->Tool();
    const CDovidControl* control = event->Control();
    if (!(system && system->selectPen) && !(tool && tool->IsBrush())) return false;
    if (!control || control->brushShape != 0) return false;
    const TButtonType button = event->Mouse()->MouseButton();
    // With rightSpoit set to 1 the right button is taken and cannot start a stroke; with other
    // values it may draw.
    if (system && system->rightSpoit == 1 && button == ButtonRight) return false;
    if (int(button) == 0 || button == ButtonMiddle) return false;
    const CDovidViewFloating* floating = event->View()->Floating();
    // An active floating object in the view blocks new strokes until it is finished.
    if (floating && floating->Active()) return false;
    return event->Editable();
}

// Coordinates and targets

void CDovidEventBrush::ApplyOffset(const CDovidSystem* system, const CDovidLayer* layer,
                                   CStrokePoint& point) const
{
    bool toLayer, toSelect, toMask;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    // A selection covers the canvas from its origin, so its points need no shift; without a layer
    // there is no offset to take.
    if (!layer || toSelect) return;
    // Mask() can be used here because toMask is set only for a layer that has a mask.
    const int ox = toMask ? layer->Mask()->OfsX() : layer->OfsX();
    const int oy = toMask ? layer->Mask()->OfsY() : layer->OfsY();
    point.x -= ox;
    point.y -= oy;
}

// The exact inverse of ApplyOffset, as long as the layer, mask mode and selection pen have not
// changed between the two calls. Ruler code relies on this for its round trip through canvas
// pixels.
void CDovidEventBrush::RevertOffset(const CDovidSystem* system, const CDovidLayer* layer,
                                    CStrokePoint& point) const
{
    bool toLayer, toSelect, toMask;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    if (!layer || toSelect) return;
    const int ox = toMask ? layer->Mask()->OfsX() : layer->OfsX();
    const int oy = toMask ? layer->Mask()->OfsY() : layer->OfsY();
    point.x += ox;
    point.y += oy;
}

// Sets exactly one of the three flags. The selection pen goes before the mask, and the mask before
// the layer. Without a layer it still reports toLayer, so callers have to test the layer pointer
// themselves.
void CDovidEventBrush::DrawBuffer(const CDovidSystem* system, const CDovidLayer* layer, bool& toLayer,
                                  bool& toSelect, bool& toMask) const
{
    toLayer = toSelect = toMask = false;
    if (system && system->selectPen)
        toSelect = true;
    else if (layer && layer->HasMask() && layer->OpMask())
        toMask = true;
    else
        toLayer = true;
}

// Drawing

void CDovidEventBrush::Draw(CStrokePoint point, bool force, bool update)
{
    CDovidEngine* e = event->Core();
    CDovidControl* control = event->Control();
    if (!e || !control) return;
    const CDovidEventMouse* mouse = event->Mouse();
    // Hover samples are dropped here. The force argument lets a caller draw without a button or
    // pen being down.
    if (!force && !mouse->MouseDown() && !mouse->StylusDown()) return;
    CDovidLayer* layer = e->ActiveLayer();
    CBrushInfo* brush = control->Brush().Info();
    if (!layer || !brush || DrawableType() != 0) return;
    CDovidSystem* system = event->System();
    const bool selectPen = system && system->selectPen;
    // CanBrush judges the layer, so it is skipped for the selection pen, which paints the
    // selection instead.
    if (!selectPen && !e->CanBrush(brush->TypeEraseThrough(), brush->IsLiquify())) return;
    if (brush->property.ScriptBaseEnabled(brush->Type()) && IsKeydown(CDovidKeyState::kControl)) return;

    CDovidBrush& engine = *control->BrushEngine();
    CDovidAlign* align = event->Align();
    engine.SetAlign(align);
    CBrushStroke& stroke = control->Brush();
    CDovidView* view = event->View();
    // An empty stroke is the sole sign of a new one, which is why EndBrushing clears it. Samples
    // left behind would make the next press continue the old stroke and skip the setup below.
    const bool first = stroke.stroke.Num() == 0;
    if (first) {
        // The flag pairs one Hold with one Release: EndBrushing releases only if this stroke took
        // the hold.
        if (!compressionHeld) {
            CEventCompression::Hold();
            compressionHeld = true;
        }
        // The per-stroke state is reset here and not at the end, so a slow earlier stroke does not
        // throttle this one and its ruler decision is not reused.
        delayUpdate = false;
        active = true;
        snapDecided = false;
        strokeDirX = strokeDirY = 0;
        view->Stroke(0).stroke.Clear();
        lastSample = point;
        drawnPoints.clear();
        drawnCount = 0;
        SetBrushFeeling(&stroke);
        // A negative speed on the first sample asks for the eraser. It is looked at just here, so
        // the choice holds for the whole stroke. The next call reads the engine's eraser flag and
        // has to come second.
        SetDovidBrush(engine, point.speed < 0);
        SetDovidBrushUpdateInfo(updateInfo, brush, control, engine, system,
                                event->KeyState()->OnBrushEraser());
        event->ClearDensityInBrush_Begin(e, brush);
        if (updateSeed) {
            UpdateSeedForBrushDraw(engine);
            NRandSeed((unsigned long)engine.Seed());
        }
        // The edit copies are what a cancel restores and the undo step records: they must be this
        // layer's (its mask's too) before the first dab lands.
        if (e->copyLayerId != layer->ID()) {
            e->UpdateCopy();
            e->UpdateCopyLM();
        }
        bool toLayer, toSelect, toMask;
        DrawBuffer(system, layer, toLayer, toSelect, toMask);
        const int ox = toSelect ? 0 : toMask ? layer->Mask()->OfsX() : layer->OfsX();
        const int oy = toSelect ? 0 : toMask ? layer->Mask()->OfsY() : layer->OfsY();
        control->brushSnap.Init(align, point.x, point.y, ox, oy);
    }
    // The view's own stroke keeps the sample as it came in, in canvas pixels and with full
    // pressure, so it must be added before the changes below.
    view->Stroke(0).stroke.Add(point);
    if (first) {
        // Soft start scales the first pressure, for example 0.8 to 0.28. If brushBothZero is set
        // too, the zero wins because it is assigned last.
        if (control->brushSoftStart) point.pressure *= 0.35;
        if (control->brushBothZero) point.pressure = 0;
    }
    event->Mouse()->SetLastBrush(point.x, point.y);
    ApplyOffset(system, layer, point);
    // aux holds the pen speed as a fraction from 0 to 1 and is 0 for the first sample. Distance
    // counts in screen pixels: 20 target pixels at zoom 0.5 are 10, which gives 0.25 for a
    // brushMaxSpeed of 40. A maximum of zero would divide by zero, so it leaves aux at 0.
    point.aux = 0;
    if (!drawnPoints.empty() && control->brushMaxSpeed != 0) {
        const CStrokePoint& prev = drawnPoints.back();
        const double d = std::hypot(point.x - prev.x, point.y - prev.y) * view->Info()->Zoom();
        point.aux = std::clamp(d / control->brushMaxSpeed, 0.0, 1.0);
    }
    std::vector<CStrokePoint> points = control->brushSnap.Gets(align, point, lastSample);
    lastSample = point;
    DrawPoints(points, update);
}

namespace {

// Refreshes the layer, its halftone and the view over the rectangles one update painted (layer pixels).
void RefreshLayer(CDovidEngine* e, CDovidView* view, CDovidLayer* layer, const CBrushInfo* brush,
                  const CDovidBrush& engine, NRECT rect, const CDirtyRect& dirty)
{
    if (layer->Is32Bpp() && layer->UseEffect())
        rect.Extend(layer->Effect().WcPixel(), layer->Effect().WcPixel());
    const bool through = brush->TypeEraseThrough();
    std::vector<NRECT> rects;
    // Separate dirty chunks save work when the painted area is scattered. A brush that erases
    // through layers takes the single whole rectangle instead.
    if (!through && CDovid::UseUpdateDirty(&dirty, engine.SingleSymm()))
        rects = dirty.GetRectsMinChunk();
    else
        rects.push_back(rect);
    for (const NRECT& r : rects) {
        // The layer refresh works in layer pixels and the view in canvas pixels: a chunk at (10,
        // 10) on a layer offset by (100, 50) is redrawn at (110, 60).
        const NRECT canvas(&r, layer->OfsX(), layer->OfsY());
        {
            CDovidBenchBlock bench(kBenchLayer);
            if (through)
                e->OnUpdateBrush(&canvas);
            else
                layer->OnUpdateBrush(&r);
        }
        // The halftone of an 8 bit layer is derived from its pixels, so it is rebuilt after the
        // layer update and before the view shows the result.
        if (layer->Is8Bpp() && !through) {
            CDovidBenchBlock bench(kBenchHalftone);
            layer->UpdateHalftone(&r);
        }
        RedrawView(view, canvas);
    }
}

} // namespace

// Adds target-pixel samples to the stroke and paints the part not yet painted. Storing and
// painting are separate steps: with update false, or while throttled, samples are still kept and a
// later call catches up.
void CDovidEventBrush::DrawPoints(std::vector<CStrokePoint>& points, bool update)
{
    CDovidEngine* e = event->Core();
    CDovidControl* control = event->Control();
    if (points.empty() || !e || !control) return;
    CDovidLayer* layer = e->ActiveLayer();
    CBrushInfo* brush = control->Brush().Info();
    if (!layer || !brush) return;
    CDovidSystem* system = event->System();
    CDovidAlign* align = event->Align();
    CDovidView* view = event->View();
    CBrushStroke& stroke = control->Brush();
    CDovidBrush& engine = *control->BrushEngine();

    if (DoSnap() && !align->TypeBrushPrecalc()) {
        // The direction is judged once there are at least three stored samples and the pen has
        // moved SNAP_DISTANCE on screen. Multiplying by the zoom keeps that feel the same at each
        // scale: 30 pixels at zoom 0.5 count as 15.
        if (align->TypeBrushRedraw() && stroke.stroke.Num() > 2 && !snapDecided) {
            CStrokePoint a = stroke.stroke.Data(0);
            CStrokePoint b = points.back();
            const double d = std::hypot(b.x - a.x, b.y - a.y) * view->Info()->Zoom();
            if (d >= SNAP_DISTANCE) {
                SnapRedraw();
                // From here on Snap bends samples for the direction-dependent rulers too.
                // SnapRedraw calls the position rules directly, so it does not need the flag set
                // beforehand.
                snapDecided = true;
            }
        }
        // Comes after the redraw so that the sample which settled the direction already lands on
        // the fixed line.
        Snap(points.back());
    }

    engine.SetCanvas(e->Width(), e->Height(), e->Dpi(), view->Info()->Rot(), view->Info()->Zoom());
    const uint64_t start = event->Now();
    bool render = update;
    // Throttling needs both the viewDelay setting and an earlier slow update in this stroke. If
    // the last update began at 1000, a sample at 1060 is just stored and one at 1100 paints.
    if (system && system->viewDelay == 1 && delayUpdate)
        render = update && start - lastUpdateTick >= kThrottleMs;

    bool accepted = false;
    for (const CStrokePoint& p : points) {
        CStrokePoint smoothed;
        // Add may turn a sample down; a smoothed position is recorded only for those it accepts.
        if (stroke.stroke.Add(p, &smoothed)) {
            drawnPoints.push_back(smoothed);
            accepted = true;
        }
    }
    if (!accepted || !render) return;

    lastUpdateTick = start;
    // Painting resumes at the first sample not yet painted. If 12 were done and three more were
    // stored while throttled, the engine is told to start from 12 and the count moves to 15.
    const int from = drawnCount;
    drawnCount = stroke.stroke.Num();
    bool toLayer, toSelect, toMask;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    CDovidBrushDensity* density = e->Density();
    NRECT rect;

    if (toSelect) {
        CDovidSelect* select = e->CurrentSelect();
        if (select) {
            CDirtyRect dirty(e->Width(), e->Height(), 128);
            engine.SetLayerOfs(0, 0);
            engine.SetProtectAlpha(false);
            // No selection mask is passed here, because the selection is itself the image being
            // painted and must not limit its own changes.
            engine.Set8(e, &select->img, &e->copySelect, nullptr, density);
            bool drew;
            {
                CDovidBenchBlock bench(kBenchEngine);
                drew = engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
            if (drew) {
                if (view->Info()->Zoom() < 1) select->OnUpdate(&rect);
                RedrawView(view, rect);
            }
        }
    } else if (toMask) {
        CDovidLayerMask* mask = layer->Mask();
        CDirtyRect dirty(mask->Width(), mask->Height(), 128);
        // The engine gets the mask's offset and not the layer's, matching the coordinates
        // ApplyOffset gave the points.
        engine.SetLayerOfs(mask->OfsX(), mask->OfsY());
        engine.SetProtectAlpha(false);
        engine.Set16(e, &mask->img, &e->copyMask, SelectionMask(e), density);
        bool drew;
        {
            CDovidBenchBlock bench(kBenchEngine);
            drew = engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
        }
        if (drew && !rect.IsNull()) {
            mask->OnUpdate(&rect);
            // The mask and the layer may sit at different offsets: the layer refreshes the same canvas
            // pixels in its own coordinates.
            const NRECT inLayer(&rect, mask->OfsX() - layer->OfsX(), mask->OfsY() - layer->OfsY());
            {
                CDovidBenchBlock bench(kBenchLayer);
                layer->OnUpdateBrush(&inLayer);
            }
            RedrawView(view, NRECT(&rect, mask->OfsX(), mask->OfsY()));
        }
    } else {
        CDirtyRect dirty(layer->Width(), layer->Height(), 128);
        engine.SetLayerOfs(layer->OfsX(), layer->OfsY());
        engine.SetProtectAlpha(layer->ProtectAlpha());
        const CImageTile8* sel = SelectionMask(e);
        bool drew = false;
        {
            CDovidBenchBlock bench(kBenchEngine);
            // These tests are independent, not a chain, so a layer answering to more than one of
            // them is painted in each matching buffer. The image and its copy must be of the same
            // depth, and drew collects the results.
            if (layer->Is64Bpp()) {
                engine.Set64(e, &layer->Img64(), &e->copy64, sel, density);
                drew |= engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
            if (layer->Is32Bpp() || layer->IsPen32() || layer->IsFolder()) {
                engine.Set32(e, &layer->Img32(), &e->copy32, sel, density);
                drew |= engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
            if (layer->Is16Bpp()) {
                engine.Set16(e, &layer->Img16(), &e->copy16, sel, density);
                drew |= engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
            if (layer->Is8Bpp()) {
                engine.Set8(e, &layer->Img8(), &e->copy8, sel, density);
                drew |= engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
            if (layer->Is1Bpp()) {
                engine.Set1(e, &layer->Img1(), &e->copy1, sel, density);
                drew |= engine.UpdateCurrent(&stroke, &updateInfo, from, &rect, &dirty);
            }
        }
        if (drew && !rect.IsNull()) RefreshLayer(e, view, layer, brush, engine, rect, dirty);
    }
    // The time covers painting and the refresh together. Exactly 50 ms does not count as slow.
    // Once set, the flag stays on until the next stroke begins.
    if (event->Now() - start > kSlowUpdateMs) delayUpdate = true;
}

// Cancel and end

void CDovidEventBrush::CancelDrag(bool& committed)
{
    committed = false;
    if (!active) return;
    CDovidEngine* e = event->Core();
    CDovidControl* control = event->Control();
    if (!e || !control) {
        EndBrushing();
        return;
    }
    CDovidBrush& engine = *control->BrushEngine();
    const CBrushInfo* brush = control->Brush().Info();
    const CDovidTool* tool = event->Tool();
    const bool liquify = (brush && brush->IsLiquify()) || (tool && tool->IsBrushLiquify());
    // A liquify stroke that painted nothing has a null rectangle and takes the ordinary path
    // below.
    if (liquify && !engine.StrokeRect().IsNull()) {
        // The displacement a liquify stroke left cannot be taken back pixel by pixel: it is kept.
        committed = true;
        Close();
        return;
    }
    // The rectangle is copied and the target buffer chosen before EndBrushing, which sets the
    // engine's stroke rectangle to null. Read afterwards, it would look as if nothing had been
    // painted.
    NRECT rect = engine.StrokeRect();
    CDovidLayer* layer = e->ActiveLayer();
    const CDovidSystem* system = event->System();
    bool toLayer, toSelect, toMask;
    DrawBuffer(system, layer, toLayer, toSelect, toMask);
    EndBrushing();
    if (rect.IsNull()) return;
    if (toSelect || (tool && tool->IsSelectPen())) {
        e->UnsyncCopySelect(&rect);
        e->ClearBrushDensity(false);
    } else if (toMask && layer) {
        // The layer copy holds the layer's pixels, not the mask's: the mask comes back from its own copy.
        CDovidLayerMask* mask = layer->Mask();
        mask->img.CopyRect(e->copyMask, &rect);
        mask->OnUpdate(&rect);
        const NRECT inLayer(&rect, mask->OfsX() - layer->OfsX(), mask->OfsY() - layer->OfsY());
        layer->OnUpdateBrush(&inLayer);
        e->ClearBrushDensity(false);
        // Up to this point rect is in mask pixels, as the copy and the mask update need; the
        // redraw at the end expects canvas pixels.
        rect.Move(mask->OfsX(), mask->OfsY());
    } else if (e->LayerCopyExists()) {
        // When a layer copy exists it is the source for the restore and is dropped afterwards, so
        // the rectangle serves just the redraw here.
        e->LayerCopyRevert();
        e->LayerCopyClear();
        if (layer) rect.Move(layer->OfsX(), layer->OfsY());
    } else {
        e->UnsyncCopy(&rect);
        e->ClearBrushDensity(false);
        if (layer) rect.Move(layer->OfsX(), layer->OfsY());
    }
    RedrawView(event->View(), rect);
}

// Returns the driver and the engine to the state Draw takes for a new stroke. Repeated calls do no
// harm to the compression count, since the release depends on the flag. It does not restore
// pixels; CancelDrag does that itself.
void CDovidEventBrush::EndBrushing()
{
    active = false;
    CDovidControl* control = event->Control();
    if (control) {
        // This clears what Draw tests for its first sample, and the engine's rectangle and dirty
        // area go with it so that a later cancel does not reach back into this stroke.
        control->Brush().stroke.Clear();
        CDovidBrush& engine = *control->BrushEngine();
        engine.StrokeRect().SetNull();
        engine.StrokeDirty().Clear();
        engine.SetFirstDraw(true);
    }
    drawnCount = 0;
    if (compressionHeld) {
        compressionHeld = false;
        CEventCompression::Release();
    }
}

} // namespace vesk
