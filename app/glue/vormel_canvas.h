// The controller of one canvas window: binds a document of the manager's slots to a view and an input
// controller, and gives the canvas widget a toolkit-free surface. Pointers arrive as presses, moves and
// releases with a touch id and a touch type; one pointer becomes the input controller's mouse calls, two
// or more a pinch that zooms, pans and (when switched on) turns the view, and short two- and three-finger
// taps undo and redo. Every call that changes the document returns the refresh flags for the main
// window (0: nothing to refresh).
//
// Times are read from the input controller's clock (CDovidEvent::Now), so tests drive gestures by hand.
// Threads: the members that touch document, view or gesture state hold the document's drawing lock, so
// that the canvas input thread and the UI ticks never interleave; the counters and the pen-hovering flag
// polled by the main window's timer are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/brush/stroke.h"
#include "engine/layer/layer_prop.h"
#include "engine/view/view_misc.h"
#include "engine/widget/button_type.h"
#include "vesk/core/base.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"

class QPainter;
class QPaintEvent;
class QRect;
class QWidget;

namespace vesk {

class CDovidEngine;
class CDovidEvent;
class CDovidView;
class CFontList;
class PXVSaveInfo;
class TimelapseRecorder;
struct PXVOpenInfo;
class VormelData;
class VormelManager;

// Repaint requests of all canvases; every tenth is synchronous. The UI thread.
extern int gQtCheckRepaintCount;

// Out-record of the pointer operations; the caller zeroes it.
struct TouchResult
{
    bool dragEnded = false;       // the release lifted the last pointer of a mouse-button drag
    bool dragCancelled = false;   // a stroke was cancelled or a held button lifted
    bool multiTouchBegan = false; // the pointer count reached 2
    bool multiTouchEnded = false; // the pointer count fell below 2
    bool tapUndo = false;         // a two-finger tap undid an edit
    bool tapRedo = false;         // a three-finger tap redid an edit
};

class VormelCanvas
{
public:
    enum TouchType : int32_t {
        TouchFinger = 0,
        TouchPen = 1,
        TouchPenSecond = 2, // the pen with its second button
        TouchMouseLeft = 3, // also the pen when it comes through the tablet path
        TouchMouseMiddle = 4,
        TouchMouseRight = 5,
    };
    struct TouchRecord
    {
        double x = 0, y = 0;
        double pressure = 0;
        double pressX = 0, pressY = 0; // at the press, or where the pinch was last re-based
        double pressPressure = 0;
        uint64_t time = 0; // of the last press or move
        int32_t id = -1;   // -1 for the mouse and the tablet path
        TouchType type = TouchFinger;
    };

    // A new document from the manager's slots; a free slot is a precondition (CanCreateData).
    explicit VormelCanvas(VormelManager* manager);
    // A second window on an existing document.
    VormelCanvas(VormelManager* manager, VormelData* data);
    ~VormelCanvas();
    VormelCanvas(const VormelCanvas&) = delete;
    VormelCanvas& operator=(const VormelCanvas&) = delete;

    VormelManager* Manager() const { return manager; }
    VormelData* Data() const { return data; }
    CDovidEngine* Engine() const;
    CDovidEvent* Event() const { return event.get(); }
    CDovidView* View() const { return view.get(); }
    int CanvasId() const { return canvasId; }
    TimelapseRecorder& Timelapse() const;

    // Document.
    void Initialize(int width, int height, TLayerType kind, int dpi);
    void Initialize(int width, int height, int dpi);
    void SetCore(CDovidEngine* e);
    static bool CanOpenFile(const nstring& path);
    // Reads a QVP document into the engine; other files (QVZ among them) give false untouched.
    bool OpenFile(const nstring& path);

    // Client (device pixels of the widget) and image coordinates; during a pinch the pinch-applied view.
    void ClientToImage(double cx, double cy, double& x, double& y) const;
    void ImageToClient(double x, double y, double& cx, double& cy) const;

    // Auto-save of the document (the forms of auto_save_canvas.h on this canvas's document).
    bool SetupAutoSaveFromEngine(const nstring& pathFile, const nstring& autoSavePath, PXVSaveInfo* saveInfo);
    bool SetupAutoSaveFromPXV(const nstring& pathFile, const nstring& autoSavePath, const nstring& sourcePath,
                              CFontList* fonts, PXVOpenInfo* openInfo, TProgressCallback progress = nullptr);
    bool ResumeAutoSave(const nstring& pathFile, const nstring& autoSavePath, CFontList* fonts,
                        PXVOpenInfo* openInfo);
    void CloseAutoSaveAsFinalize();
    bool SaveQvzAs(const nstring& destPath);

    // Editing state.
    int32_t EndFloating(bool liquify);
    int32_t EndFloating() { return EndFloating(true); }
    void EndLiquify();
    void EndLiquifyBeforeEdit();
    void HeapSecure();
    void OnResize(int width, int height);
    void OnActivate();
    void OnDeactivate();

    // Ticks.
    int32_t OnTimer(bool& longHold, bool& repaint);
    bool OnAnts(unsigned counter);
    bool OnAnts();

    // Forwarders.
    int32_t OnKeyDown(uint64_t key);
    int32_t OnKeyUp(uint64_t key);
    int32_t OnDoubleClick(bool& redraw);
    int32_t OnDoubleClick();
    bool OnOverlayButton(double cx, double cy);
    int32_t OnLongHoldCheck();
    void OnUpdateView();
    void OnUpdateViewDirty();
    void OnDisplay();

    // Wheel: steps of 120, residues carry over; smooth wheel goes to the input controller as is.
    int32_t OnMouseWheel(int delta);
    int32_t OnMouseWheel(double cx, double cy, int delta);
    int32_t OnMouseWheelCenter(int delta);

    // Undo and redo.
    int32_t OnUndo();
    int32_t OnUndo(int& outType);
    int32_t OnRedo();
    int32_t OnRedo(int& outType);
    bool CanUndo() const;
    bool CanRedo() const;
    bool CanTransformUndo() const;
    bool CanBeginTransformLayer() const;
    // Cancels the drag in progress leaving no trace: no undo step, no redo step, no open stroke in the log.
    int32_t CancelActiveDrag();

    // Pixels from elsewhere into a layer other than the active one, kept as an undo step.
    int32_t OnReceiveLayer(int layerId, const CImage32& image, int x, int y);

    // State.
    bool Brushing() const;
    bool MouseDown() const;
    uint32_t MouseDownCount() const { return mouseDownCount.load(); }
    uint32_t BrushCancelCount() const { return brushCancelCount.load(); }
    uint32_t IgnoreMouseCount() const { return ignoreMouseCount.load(); }

    // Pointers.
    int32_t OnTouchPress(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                         uint64_t ageMs, TouchResult* result = nullptr);
    int32_t OnTouchMove(double x, double y, const CStylusParam& pen, int32_t id, TouchType type);
    int32_t OnTouchRelease(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                           TouchResult* result = nullptr);
    int32_t OnTouchCancel(int32_t id, TouchResult* result = nullptr);
    int32_t OnTouchReleaseAll(TouchResult* result = nullptr);
    int32_t OnStylus(double x, double y, const CStylusParam& pen, int32_t id, TouchType type, bool& released,
                     TouchResult* result = nullptr);

    const TouchRecord* FindTouch(int32_t id) const;
    const TouchRecord& GetTouch(int index) const { return touches[size_t(index)]; }
    int TouchIndex(int32_t id) const;
    bool TouchExists(int32_t id) const { return TouchIndex(id) >= 0; }
    bool TouchExists(TouchType type) const;
    void TouchRemove(int32_t id);
    const TouchRecord* FindMouse() const;
    int GetTouchCount() const { return int(touches.size()); }
    int32_t LastTouchId() const { return touches.empty() ? -1 : touches.back().id; }
    bool SingleTouching() const { return touches.size() == 1; }
    bool MultiTouching() const { return touches.size() > 1; }
    bool FingerTouching() const { return TouchExists(TouchFinger); }
    bool PenTouching() const { return TouchExists(TouchPen); }
    bool StylusTouching() const { return TouchExists(TouchPen) || TouchExists(TouchPenSecond); }
    bool PenHovering() const { return penHovering.load(); }
    static bool IsMouse(TouchType t) { return t >= TouchMouseLeft && t <= TouchMouseRight; }
    static bool IsStylus(TouchType t) { return t == TouchPen || t == TouchPenSecond; }
    static bool IsFinger(TouchType t) { return t == TouchFinger; }
    // 0 (none) for a finger while single-touch paint is off.
    TButtonType GetButtonType(int32_t id) const;
    void OnPointerDown() { ++pointerCount; }
    void OnPointerLeave() { --pointerCount; }
    int GetPointerCount() const { return pointerCount.load(); }
    // Tools ignore pointer actions while more than one pointer is down.
    bool MouseMultiTouch() const { return mouseMultiTouch; }
    // The mouse-type press guard after a finger or pen was lifted.
    uint64_t MouseGuardMs() const { return mouseGuardMs; }

    // Pinch.
    void GetPinchCenterFirst(double& x, double& y) const;
    void GetPinchCenterCurrent(double& x, double& y) const;
    void GetPinchOffset(double& x, double& y) const;
    void GetPinchZoomRot(double& zoom, double& rotation) const;
    void GetMtApply(double& zoom, double& rotation, double& anchorX, double& anchorY, double& centerX,
                    double& centerY) const;
    void MtApply(double zoom, double rotation, double anchorX, double anchorY, double centerX,
                 double centerY);
    void SnapRot(double& rotation) const;
    void FinishMultiTouch();
    void InitMtPos();
    bool MultiTouchTransforming() const { return mtTransforming && !IsTapCandidate(); }
    bool IsTapCandidate() const;

    // Long-hold eyedropper: a single pointer resting still turns into the view eyedropper until lifted.
    enum LongHoldPhase : int32_t {
        LongHoldNone = 0,
        LongHoldStarted = 1,
        LongHoldMoved = 2,
        LongHoldReleased = 3,
        LongHoldCancelled = 4,
    };
    struct LongHoldState
    {
        LongHoldPhase phase = LongHoldNone;
        bool active = false; // the eyedropper is on
        double x = 0, y = 0; // where the phase last changed
        uint64_t serial = 0; // rises on every phase change
    };
    bool CanLongHoldSpoit() const;
    int32_t TryBeginLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id);
    int32_t StartLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id);
    void ApplyLongHoldToTouchEvent(int32_t id);
    void CancelLongHoldSpoit();
    void EndLongHoldSpoit(bool restoreColor);
    void PrepareLongHoldSpoit(double x, double y, const CStylusParam& pen, int32_t id, TouchType type);
    void BeginLongHoldGesture(double x, double y, const CStylusParam& pen, int32_t id, TouchType type,
                              bool prepared);
    void MoveLongHoldGesture(double x, double y, const CStylusParam& pen, TouchType type);
    void EndLongHoldGesture();
    void SetLongHoldPhase(LongHoldPhase phase, bool active, double x, double y);
    LongHoldState GetLongHoldState() const;

    // View cache: a reduced image of the whole document, rebuilt only when the document's edit id, the
    // selection display, the mirroring or the requested size changed (or reuse is not allowed).
    CImage32& GetViewCache(int width, int height, const CDovidViewMisc::MipmapParam& param, bool reuse);
    CImage32& GetViewCache(int width, int height, bool reuse);
    CImage32& GetViewCache(int width, int height) { return GetViewCache(width, height, true); }
    CImage32& GetViewCache() { return viewCache; }
    int64_t GetViewCacheMs() const { return viewCacheMs; }
    double GetViewCacheScale() const { return viewCacheScale; }
    // How often the cache was drawn (a rebuild that the key did not spare).
    uint64_t ViewCacheBuilds() const { return viewCacheBuilds; }
    // The pinch preview: the whole view redrawn at the pinch transform, the view's own settings kept.
    void DrawMultiTouchMoveCPU();
    // A copy of the view's current image, taken when a pinch starts.
    CImage32& GetViewCacheClient();

    // A view transform set from outside instead of by fingers: the image point under (cx, cy) is kept as
    // the anchor (the first call of a series), the zoom factor and added rotation are the pinch's, and
    // the pinch preview centres on (cx, cy). Apply commits it to the view and clears it.
    void SetViewTransform(double cx, double cy, double zoom, double rotation);
    void ApplyViewTransform();
    bool ViewTransformSet() const { return viewTransform; }

    // Filter preview: the input controller in filter mode with the callback as the preview redraw, and
    // work copies of the active layer over the shown area (32-pixel margin) or, in the full form, of the
    // whole layer. End drops the copies and goes back to editing.
    void BeginFilterMode(void (*preview)());
    void BeginFilterModeFull(void (*preview)());
    void EndFilterMode();

    // Client positions of the floating transform's handles appended to `out`: the eight frame anchors of
    // a rotate-zoom transform, the four corners of a free one, every mesh point row by row. False when no
    // transform of that kind is in progress.
    bool GetTransformAnchorRotate(std::vector<CVector2<double>>& out) const;
    bool GetTransformAnchorFree(std::vector<CVector2<double>>& out) const;
    bool GetTransformAnchorMesh(std::vector<CVector2<double>>& out) const;

    // Repaint (vormel_canvas_qt.cpp). Paints the view image for the event's rectangle and returns the
    // painted rectangle in image pixels.
    NRECT QtRepaint(QPainter* painter, const QPaintEvent* paint, bool hiDpi);
    NRECT QtRepaint(QPainter* painter, const QRect& rect, bool hiDpi);
    // Requests a repaint of the dirty part of the view; true when something was dirty.
    bool QtCheckRepaint(QWidget* widget);
    // Draws the queued line, ellipse and point commands of the view (device pixels, drawn in logical ones)
    // once: afterwards the list keeps them as its saved copy and is empty. Returns how many were queued; with
    // no painter it only counts them.
    size_t QtDrawLines(QPainter* painter) const;
    static void QtRepaintUpdate(QWidget* widget, int x, int y, int w, int h, int mode);
    bool NeedRepaint(NRECT* rect, bool clear = false);

    // Memory used by the canvas, cached for the status bar; recomputed when the undo head moved.
    bool UpdateSizeCache();
    void UpdateSizeCacheForce();
    uint64_t SizeCache() const { return sizeCache; }
    uint64_t Size() const;

    // Memory reports (vormel_canvas_report.cpp): a byte count with a decimal unit ("999 B", "1.5 MB"), the
    // status line of document, view, tile cache and undo sizes, and the sectioned debug report.
    static nstring MemoryString(uint64_t bytes);

    // Timing reports of the process-wide counters, fixed English lines; the Get forms only read the
    // counters, the Clear forms reset one group. The stroke report reads the canvas's document, the stroke
    // engine and the view's stroke record, and empties the brush-script log.
    static std::vector<nstring> GetStrokeBenchResult(VormelCanvas* canvas);
    static void ClearStrokeBenchResult();
    static std::vector<nstring> GetViewBenchResult();
    static void ClearViewBenchResult();
    static std::vector<nstring> GetBucketBenchResult();
    static void ClearBucketBenchResult();
    static std::vector<nstring> GetLassoBenchResult();
    static void ClearLassoBenchResult();
    static std::vector<nstring> GetTransBenchResult();
    static void ClearTransBenchResult();
    static std::vector<nstring> GetFillBenchResult();
    static void ClearFillBenchResult();
    static std::vector<nstring> GetLayerActiveBenchResult();
    static void ClearLayerActiveBenchResult();
    nstring UsedMemoryString() const;
    std::vector<nstring> UsedMemoryStrings() const;

private:
    CImage32 viewCache;
    CImage32 viewCacheClient;
    bool viewTransform = false;
    double viewTransformX = 0, viewTransformY = 0;
    int64_t viewCacheMs = 0;
    int64_t viewCacheEditId = -1;
    uint8_t viewCacheSelect = 1;
    uint8_t viewCacheMirror = 0;
    double viewCacheScale = 1.0;
    int viewCacheWidth = 0, viewCacheHeight = 0;
    uint64_t viewCacheBuilds = 0;
    uint64_t sizeCache = 0;
    int32_t sizeUndoHead = -1;

    struct LongHoldCandidate
    {
        bool active = false;
        bool fired = false;
        int32_t id = -1;
        uint64_t start = 0;
        double startX = 0, startY = 0;
        double lastX = 0, lastY = 0;
        double lastPressure = 1.0;
        TouchType lastType = TouchFinger;
        bool prepared = false; // no pointer record stands behind it
    };
    LongHoldCandidate hold;
    LongHoldState holdState;
    bool spoitActive = false;
    void KeepHoldLast(double x, double y, double pressure, TouchType type);
    void ClearHold() { hold = LongHoldCandidate(); }
    void StartHold(double x, double y, double pressure, int32_t id, TouchType type, bool prepared);
    void RestoreSpoit(bool color);
    void LongHoldTimer(bool& fired);

    VormelManager* manager;
    VormelData* data;
    std::unique_ptr<CDovidView> view;
    std::unique_ptr<CDovidEvent> event;
    int canvasId;

    std::vector<TouchRecord> touches;
    bool mouseMultiTouch = false;
    // Pinch.
    bool mtTransforming = false;
    uint64_t mtRedrawTime = 0;
    double mtOffsetX = 0, mtOffsetY = 0;
    double mtZoom = 1.0;
    double mtRot = 0;
    double mtAnchorX = 0, mtAnchorY = 0;
    // Gesture timing.
    std::atomic<bool> penHovering{false};
    std::atomic<int> pointerCount{0};
    uint64_t lastFingerRelease = 0;
    uint64_t lastPenRelease = 0;
    uint64_t mouseGuardMs = 500;
    uint64_t gestureStart = 0;
    uint64_t twoTouchTime = 0;
    uint64_t threeTouchTime = 0;
    int mostTouches = 0;
    double maxMove2 = 0;
    bool gestureCancelled = false;
    // Counters.
    std::atomic<uint32_t> mouseDownCount{0};
    std::atomic<uint32_t> brushCancelCount{0};
    std::atomic<uint32_t> ignoreMouseCount{0};
    int wheelAccum = 0;
    // The eyedropper's saved state: the colour and tool kind to give back.
    uint32_t savedColor = 0;
    int savedToolKind = 0;

    void InitViewEvent();
    uint64_t Now() const;
    void ResetPointers();
    void StartGesture(uint64_t ageMs);
    void DiscardStroke();
    bool Setting(int option) const;
    void UpdatePinch();
};

} // namespace vesk
