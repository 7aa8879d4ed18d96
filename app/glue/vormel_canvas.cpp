/*
 * Ties one canvas window to a document held by the manager, and turns window events into calls on
 * the view, the input controller and the undo history. The constructors obtain the document and
 * InitViewEvent builds the view and then the controller on top of it; the destructor takes them
 * down in the opposite order. Operations on the document or view take the engine's drawing lock
 * first and then forward, handing back the refresh flags they receive. Some of them call each
 * other with the lock held, as CancelActiveDrag calls OnUndo, so the lock must allow the same
 * thread to take it again.
 */
#include "app/glue/vormel_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwctype>

#include "app/glue/canvas_readers.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_tile_cache.h"
#include "formats/autosave/auto_save_canvas.h"
#include "formats/native/qvi_open_info.h"
#include "formats/native/qvp_file.h"
#include "formats/oplog/oplog.h"
#include "vesk/core/wait_cursor.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"

namespace vesk {

namespace {

// Handed out to every controller built, never reused; the UI thread.
int g_canvasIds = 0;
// Shared by all canvases: with two of them ticking in turn, each sees every second value. Being
// unsigned, it wraps to 0 without harm.
unsigned g_ants = 0;

} // namespace

// CreateData and ReferenceData in the other constructor are both balanced by the one FreeData call
// in the destructor.
VormelCanvas::VormelCanvas(VormelManager* m) : manager(m), data(m->CreateData()), canvasId(g_canvasIds++)
{
    InitViewEvent();
}

VormelCanvas::VormelCanvas(VormelManager* m, VormelData* d)
    : manager(m), data(m->ReferenceData(d)), canvasId(g_canvasIds++)
{
    InitViewEvent();
}

void VormelCanvas::InitViewEvent()
{
    // The controller is given the raw view pointer, so the view has to exist first and outlive it.
    view = std::make_unique<CDovidView>(data->Engine());
    event = std::make_unique<CDovidEvent>(view.get(), data->Undo(), manager->Control(), manager->Tablet());
    touches.clear();
    // Gives the eyedropper a valid colour and tool to return to before it has been used for the
    // first time.
    savedColor = manager->Control()->Color().Word();
    savedToolKind = manager->Tool()->kind;
    // With pageable image memory the caches stay mapped for the controller's life: the pinch preview and
    // the time-lapse capture read them from different threads, and a lock per read could page them out
    // between the two.
    if (NImagePixelLockEnabled()) {
        viewCache.LockPixel();
        viewCacheClient.LockPixel();
    }
}

VormelCanvas::~VormelCanvas()
{
    // Balances the locks taken in InitViewEvent under the same condition, so the setting must not
    // change while a canvas lives.
    if (NImagePixelLockEnabled()) {
        viewCache.UnlockPixel();
        viewCacheClient.UnlockPixel();
    }
    // The readers are looked up by the controller's address, so this must run while the controller
    // still exists.
    NCanvasReaders::Forget(event.get());
    // The controller and the view point at the document, so they go before it can.
    event.reset();
    view.reset();
    manager->FreeData(data);
    // Runs after the view, the controller and the document reference are given up. The two cache
    // images are members and are released only after this body.
    TryReclaimTileSegment();
    NReleaseFreeImageMemory();
}

CDovidEngine* VormelCanvas::Engine() const
{
    return data->Engine();
}

TimelapseRecorder& VormelCanvas::Timelapse() const
{
    return data->Engine()->Timelapse();
}

uint64_t VormelCanvas::Now() const
{
    return event->Now();
}

void VormelCanvas::Initialize(int width, int height, TLayerType kind, int dpi)
{
    auto lock = LockDrawing(Engine());
    Engine()->Initialize(width, height, kind);
    Engine()->SetDpi(dpi);
    Engine()->SetLC(kind);
}

void VormelCanvas::Initialize(int width, int height, int dpi)
{
    Initialize(width, height, kLayer32Bpp, dpi);
}

void VormelCanvas::SetCore(CDovidEngine* e)
{
    // The lock lives in the engine that goes, so it is not held across the swap.
    data->SetCore(e);
    // The view keeps its own engine pointer, which would go on naming the old engine without this
    // call.
    view->SetCore(e);
}

bool VormelCanvas::CanOpenFile(const nstring& path)
{
    // The last dot counts and case does not: "A.B.QVP" gives ".qvp" and passes. A name without a
    // dot is refused.
    const size_t dot = path.rfind(L'.');
    if (dot == nstring::npos) return false;
    nstring ext = path.substr(dot);
    for (wchar_t& c : ext)
        c = wchar_t(std::towlower(wint_t(c)));
    return ext == L".qvp" || ext == L".qvz";
}

bool VormelCanvas::OpenFile(const nstring& path)
{
    if (!CanOpenFile(path)) return false;
    // CanOpenFile has already found a dot, so rfind cannot return npos here.
    nstring ext = path.substr(path.rfind(L'.'));
    for (wchar_t& c : ext)
        c = wchar_t(std::towlower(wint_t(c)));
    if (ext != L".qvp") return false;
    auto lock = LockDrawing(Engine());
    // The open info is local and dropped on return; the caller learns only whether the read
    // succeeded.
    CQVIOpenInfo info;
    return CDovidFileQVP::Open(Engine(), path, nullptr, &info, nullptr);
}

bool VormelCanvas::SetupAutoSaveFromEngine(const nstring& pathFile, const nstring& autoSavePath,
                                           PXVSaveInfo* saveInfo)
{
    auto lock = LockDrawing(Engine());
    // The vesk:: prefix is needed in these wrappers: inside the class the bare name finds the
    // member function, which hides the free one. The lock is held for the whole call, so drawing
    // waits until the auto-save work is done.
    return vesk::SetupAutoSaveFromEngine(*data->AutoSave(), Engine(), data->Undo(), pathFile, autoSavePath,
                                         saveInfo);
}

bool VormelCanvas::SetupAutoSaveFromPXV(const nstring& pathFile, const nstring& autoSavePath,
                                        const nstring& sourcePath, CFontList* fonts, PXVOpenInfo* openInfo,
                                        TProgressCallback progress)
{
    auto lock = LockDrawing(Engine());
    return vesk::SetupAutoSaveFromPXV(*data->AutoSave(), Engine(), data->Undo(), pathFile, autoSavePath,
                                      sourcePath, fonts, openInfo, progress);
}

bool VormelCanvas::ResumeAutoSave(const nstring& pathFile, const nstring& autoSavePath, CFontList* fonts,
                                  PXVOpenInfo* openInfo)
{
    auto lock = LockDrawing(Engine());
    return vesk::ResumeAutoSave(*data->AutoSave(), Engine(), data->Undo(), pathFile, autoSavePath, fonts,
                                openInfo);
}

void VormelCanvas::CloseAutoSaveAsFinalize()
{
    vesk::CloseAutoSaveAsFinalize(*data->AutoSave());
}

bool VormelCanvas::SaveQvzAs(const nstring& destPath)
{
    auto lock = LockDrawing(Engine());
    return vesk::SaveQvzAs(*data->AutoSave(), Engine(), data->Undo(), destPath);
}

void VormelCanvas::ClientToImage(double cx, double cy, double& x, double& y) const
{
    auto lock = LockDrawing(Engine());
    if (!mtTransforming) {
        view->ClientToImage(cx, cy, x, y);
        return;
    }
    // During a pinch the view still holds its settings from before the gesture. The pinch
    // transform is put in for one conversion and the saved zoom, rotation and position are then
    // written back. The lock keeps other lock holders from seeing the borrowed values, and an
    // early return in between would leave them in the view.
    CDovidViewInfo* info = view->Info();
    const double zoom = info->Zoom(), rot = info->Rot();
    const double vx = info->ViewX(), vy = info->ViewY();
    double z, r, ax, ay, ccx, ccy;
    GetMtApply(z, r, ax, ay, ccx, ccy);
    info->SetZoom(z);
    info->SetRot(r);
    view->SetViewAt(ax, ay, ccx, ccy);
    view->ClientToImage(cx, cy, x, y);
    info->SetZoom(zoom);
    info->SetRot(rot);
    info->SetView(vx, vy);
}

void VormelCanvas::ImageToClient(double x, double y, double& cx, double& cy) const
{
    auto lock = LockDrawing(Engine());
    if (!mtTransforming) {
        view->ImageToClient(x, y, cx, cy);
        return;
    }
    CDovidViewInfo* info = view->Info();
    const double zoom = info->Zoom(), rot = info->Rot();
    const double vx = info->ViewX(), vy = info->ViewY();
    double z, r, ax, ay, ccx, ccy;
    // Same borrow and restore as in ClientToImage; the two must use the same transform, or
    // converting a point there and back would not return it.
    GetMtApply(z, r, ax, ay, ccx, ccy);
    info->SetZoom(z);
    info->SetRot(r);
    view->SetViewAt(ax, ay, ccx, ccy);
    view->ImageToClient(x, y, cx, cy);
    info->SetZoom(zoom);
    info->SetRot(rot);
    info->SetView(vx, vy);
}

int32_t VormelCanvas::EndFloating(bool liquify)
{
    auto lock = LockDrawing(Engine());
    // Open anchor and layer moves are finished before the liquify session is closed. The returned
    // flags come from the layer move alone, and with liquify false the session stays open.
    event->AnchorInfo().EndOperation();
    const int32_t flags = event->OnLayerMoveDone();
    if (liquify) CDovidAct::EndLiquify(event.get());
    return flags;
}

void VormelCanvas::EndLiquify()
{
    auto lock = LockDrawing(Engine());
    CDovidAct::EndLiquify(event.get());
}

void VormelCanvas::EndLiquifyBeforeEdit()
{
    auto lock = LockDrawing(Engine());
    CDovidAct::EndLiquifyBeforeEdit(event.get());
}

void VormelCanvas::HeapSecure()
{
    auto lock = LockDrawing(Engine());
    if (view->GPU()) view->GPU()->Clear();
    // The history belongs to the document, so another canvas on the same data loses its undo steps
    // too, whereas the GPU data cleared above is this view's.
    data->Undo()->Clear();
}

void VormelCanvas::OnResize(int width, int height)
{
    auto lock = LockDrawing(Engine());
    view->Event()->OnResize(width, height);
    view->UpdateView();
}

void VormelCanvas::ResetPointers()
{
    // Forgets presses whose releases may never arrive, so that no button or finger stays stuck
    // down. An active eyedropper is ended with its colour restored. Takes no lock itself;
    // OnActivate and OnDeactivate hold it.
    event->Mouse()->mouseDown = false;
    mouseDownCount = 0;
    touches.clear();
    mouseMultiTouch = false;
    if (spoitActive) RestoreSpoit(true);
    ClearHold();
}

void VormelCanvas::OnActivate()
{
    auto lock = LockDrawing(Engine());
    // Without a pen in proximity, activation leaves the pointers alone, so a press already in
    // progress survives it.
    if (manager->Tablet()->inProximity) ResetPointers();
}

void VormelCanvas::OnDeactivate()
{
    auto lock = LockDrawing(Engine());
    ResetPointers();
}

int32_t VormelCanvas::OnTimer(bool& longHold, bool& repaint)
{
    auto lock = LockDrawing(Engine());
    const int32_t flags = event->OnTimer(longHold, repaint);
    bool fired = false;
    LongHoldTimer(fired);
    // The canvas's own hold timer can only raise longHold; a true set by the controller is kept.
    if (fired) longHold = true;
    return flags;
}

bool VormelCanvas::OnAnts(unsigned counter)
{
    auto lock = LockDrawing(Engine());
    CDovidEventMouse* mouse = event->Mouse();
    // With a selection tool the ants keep moving during a drag. With other tools they pause while
    // the user pans, paints, presses, pinches or drags a curve, or while the engine is working.
    if (!manager->Tool()->IsSelect()) {
        if (!mouse->HandModeNone() || Engine()->Working() || manager->Align()->CurveDragging() ||
            touches.size() >= 2 || mouse->mouseDown || Brushing())
            return false;
    }
    // Rounds to the nearest pixel for negative offsets too: -0.6 becomes -1, where a plain cast
    // would give 0.
    int x = int(std::floor(event->SelectMoveX() + 0.5));
    int y = int(std::floor(event->SelectMoveY() + 0.5));
    CDovidViewFloating* floating = view->Floating();
    // A rotate-zoom transform in progress carries its own offset, added so that the outline
    // follows the floating pixels. The cast drops the fraction.
    if (floating && floating->TypeRotZoom() && floating->Active()) {
        x += int(floating->TransformOfsX_Align());
        y += int(floating->TransformOfsY_Align());
    }
    return view->Event()->OnAnts(counter, x, y, false);
}

bool VormelCanvas::OnAnts()
{
    return OnAnts(++g_ants);
}

int32_t VormelCanvas::OnKeyDown(uint64_t key)
{
    return event->OnKeyDown(key);
}

int32_t VormelCanvas::OnKeyUp(uint64_t key)
{
    return event->OnKeyUp(key);
}

int32_t VormelCanvas::OnDoubleClick(bool& redraw)
{
    return event->OnMouseDouble(redraw);
}

int32_t VormelCanvas::OnDoubleClick()
{
    return event->OnMouseDouble();
}

bool VormelCanvas::OnOverlayButton(double cx, double cy)
{
    auto lock = LockDrawing(Engine());
    return event->Mouse()->OnOverlayButton(cx, cy) != 0;
}

int32_t VormelCanvas::OnLongHoldCheck()
{
    auto lock = LockDrawing(Engine());
    return event->Mouse()->OnMouseLongHoldCheck();
}

void VormelCanvas::OnUpdateView()
{
    auto lock = LockDrawing(Engine());
    view->UpdateView();
}

void VormelCanvas::OnUpdateViewDirty()
{
    auto lock = LockDrawing(Engine());
    view->UpdateViewDirty();
}

void VormelCanvas::OnDisplay()
{
    auto lock = LockDrawing(Engine());
    view->DisplayView();
}

int32_t VormelCanvas::OnMouseWheel(int delta)
{
    auto lock = LockDrawing(Engine());
    int32_t flags = 0;
    if (manager->System()->wheelSmooth) {
        flags = event->OnWheelDelta(delta);
    } else {
        // Fine-grained wheels send small deltas that add up: three of 40 reach 120 and make one
        // step up, while 80 followed by -40 leaves 40. One call makes at most one step, after
        // which the sum starts again at 0.
        wheelAccum += delta;
        if (wheelAccum <= -120) {
            CWaitCursorScope wait;
            flags = event->OnWheelDown();
        } else if (wheelAccum >= 120) {
            CWaitCursorScope wait;
            flags = event->OnWheelUp();
        }
        if (std::abs(wheelAccum) >= 120) wheelAccum = 0;
    }
    // Called whether or not a step was made.
    event->CallModeFilterPreview();
    return flags;
}

int32_t VormelCanvas::OnMouseWheel(double cx, double cy, int delta)
{
    auto lock = LockDrawing(Engine());
    int32_t flags = 0;
    if (manager->System()->wheelSmooth) {
        CWaitCursorScope wait;
        flags = event->OnWheelDelta(delta, cx, cy);
    } else {
        // The same sum as in the other overload, so deltas arriving through either form count
        // towards one step.
        wheelAccum += delta;
        if (wheelAccum <= -120) {
            CWaitCursorScope wait;
            flags = event->OnWheelDown(cx, cy);
        } else if (wheelAccum >= 120) {
            CWaitCursorScope wait;
            flags = event->OnWheelUp(cx, cy);
        }
        if (std::abs(wheelAccum) >= 120) wheelAccum = 0;
    }
    event->CallModeFilterPreview();
    return flags;
}

int32_t VormelCanvas::OnMouseWheelCenter(int delta)
{
    // Integer halves: a client width of 801 gives x = 400.
    return OnMouseWheel(double(view->ClientWidth() / 2), double(view->ClientHeight() / 2), delta);
}

int32_t VormelCanvas::OnUndo()
{
    int type = 0;
    return OnUndo(type);
}

int32_t VormelCanvas::OnUndo(int& outType)
{
    auto lock = LockDrawing(Engine());
    CDovidViewFloating* floating = view->Floating();
    // While a floating transform is open, undo steps back through the transform's own history and
    // leaves the document's alone. outType is not written on this path, so the caller has to
    // initialise it.
    if (floating && floating->TransformMode() != 0) {
        // Read before Undo, which may change the answer.
        const bool started = floating->Transformed();
        bool atStart = false;
        floating->Undo(atStart);
        // Nothing is left to step back to, so the floating pixels are restored and the transform
        // ends. The view is redrawn only if something had been transformed.
        if (atStart) {
            floating->RestoreFloating();
            floating->EndTransform();
            if (started) view->UpdateViewDirty();
        } else {
            view->UpdateViewDirty();
        }
        return DOVID_UPDATE_CHILD;
    }
    return CDovidUndoAct::Undo(Engine(), view.get(), data->Undo(), outType);
}

int32_t VormelCanvas::OnRedo()
{
    int type = 0;
    return OnRedo(type);
}

int32_t VormelCanvas::OnRedo(int& outType)
{
    auto lock = LockDrawing(Engine());
    return CDovidUndoAct::Redo(Engine(), view.get(), data->Undo(), outType);
}

bool VormelCanvas::CanUndo() const
{
    auto lock = LockDrawing(Engine());
    // Without an active layer undo is reported unavailable even when the history holds steps.
    if (!Engine()->ActiveLayer()) return false;
    // An unfinished layer move or transform can be undone before it has become a step in the
    // history.
    return data->Undo()->CanUndo() || event->LayerMoving() || CanTransformUndo();
}

bool VormelCanvas::CanRedo() const
{
    auto lock = LockDrawing(Engine());
    // OnUndo serves the open transform but OnRedo works on the document's history alone, so redo
    // is reported unavailable until the transform ends.
    if (CanTransformUndo()) return false;
    return data->Undo()->CanRedo();
}

bool VormelCanvas::CanTransformUndo() const
{
    return view->Floating() && view->Floating()->TransformMode() != 0;
}

bool VormelCanvas::CanBeginTransformLayer() const
{
    auto lock = LockDrawing(Engine());
    // A polygon still being clicked together blocks the transform.
    return Engine()->CanBeginTransformLayer() && event->PolygonPoints().empty();
}

void VormelCanvas::DiscardStroke()
{
    // The cast gives null when there is no log or it is of another type, and then nothing is
    // discarded.
    if (auto* log = dynamic_cast<CTimelapseOpLog*>(Timelapse().Log())) log->DiscardActiveStroke();
}

int32_t VormelCanvas::CancelActiveDrag()
{
    auto lock = LockDrawing(Engine());
    // Counted before OnCancelDrag, which can end the stroke and make Brushing false.
    if (Brushing()) ++brushCancelCount;
    bool undone = false;
    event->OnCancelDrag(undone);
    // The drag left no undo step, so only the stroke still open in the log has to be dropped.
    if (!undone) {
        DiscardStroke();
        return 0;
    }
    // Here the drag did become a step. The recording's stroke is closed first, so that the undo
    // comes after a complete stroke, and DropUndone then removes the redo entry the undo leaves
    // behind.
    if (Timelapse().Recording()) Timelapse().RecordStrokeEnd();
    const int32_t flags = OnUndo();
    data->Undo()->DropUndone();
    return flags;
}

int32_t VormelCanvas::OnReceiveLayer(int layerId, const CImage32& image, int x, int y)
{
    auto lock = LockDrawing(Engine());
    CDovidEngine* e = Engine();
    CDovidLayer* layer = e->FindLayerByID(layerId);
    // An unknown id and the active layer are both refused, with nothing changed and no undo step.
    if (!layer || layer == e->ActiveLayer()) return 0;
    const int index = e->FindLayerIndexByID(layerId);
    CImageTile32& tiles = layer->Img32();
    // Only the part inside the layer is kept in the step: outside it the blit writes nothing.
    const NRECT place(x, y, image.Width(), image.Height()), bounds(0, 0, tiles.width, tiles.height);
    // A 100 x 100 image placed at (-20, 10) on a 500 x 500 layer gives the rectangle (0, 10, 80,
    // 100). An image wholly outside gives a null one and the call ends.
    const NRECT r = NRECT::And(&place, &bounds);
    if (r.IsNull()) return 0;
    // Must come before the blit, since the step has to keep the old pixels.
    data->Undo()->PushUndoRect(tiles, &r, index, "Receive layer");
    CBltInfo<TBpp32> info;
    CImageTile32::Blt(&info, &tiles, x, y, &image, 0, 0, image.Width(), image.Height());
    layer->OnUpdate(x, y, image.Width(), image.Height());
    layer->Edit();
    // The unclipped rectangle is passed on here. The area is marked dirty first and then that part
    // of the view is rebuilt.
    view->AddDirty(x, y, image.Width(), image.Height());
    view->UpdateViewPart(x, y, image.Width(), image.Height());
    // The layer's thumbnail and the navigator show the new pixels.
    return DOVID_UPDATE_LAYER | DOVID_UPDATE_NAVI;
}

bool VormelCanvas::Brushing() const
{
    return event->Brush()->Active();
}

bool VormelCanvas::MouseDown() const
{
    return event->Mouse()->mouseDown;
}

} // namespace vesk
