// The input controller of one canvas view: it receives pointer, pen and timer events in client pixels of
// the view, keeps the event mode, the modifier keys held on the canvas, the polygon being built and the
// caption texts, and routes each event to the part that handles it (the pointer state machine, the stroke
// driver, the rubber-band display). Every layer, fill and selection command takes the controller and
// reaches the view, the document, the undo history and the shared tool settings through it.
//
// Threads: pointer press, move and release arrive on the canvas input thread; pen samples, keys, wheel,
// timer and cursor queries on the UI thread. Every entry point holds the document's re-entrant drawing
// lock (CDovidEngine::DrawLock) for its whole run, so that the two threads never run a stroke on the
// controller at the same time; the display mutex of the view is only ever taken after it. Every time the
// controller and its parts read comes from the controller's clock (NTick unless a test sets another).
#pragma once

#include "engine/base/draw_mutex.h"
#include "engine/base/update_flags.h"
#include "engine/brush/stroke.h"
#include "engine/input/event_anchor.h"
#include "engine/input/key_sequence.h"
#include "engine/widget/button_type.h"
#include "vesk/core/pixel.h"
#include "vesk/core/progress.h"
#include "vesk/core/tick.h"
#include "vesk/geometry/vector2.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

class CBrushInfo;
class CDovidAlign;
class CDovidBrushDensity;
class CDovidControl;
class CDovidEngine;
class CDovidEvent;
class CDovidEventBrush;
class CDovidEventDisplay;
class CDovidEventMouse;
class CDovidKeyState;
class CDovidSystem;
class CDovidTool;
class CDovidUndo;
class CDovidView;

// Selection operation of a gesture.
enum TSelectOp : int32_t { SelectOpNew = 0, SelectOpAdd = 1, SelectOpSub = 2, SelectOpAnd = 3 };

// The process-wide switch of the toolkit's compression of high-frequency and tablet events. Compression
// is off while any canvas has a brush stroke open: every stroke that opens takes one count and every
// path that ends it gives its count back. Without a running application only the count is kept.
class CEventCompression
{
public:
    // Takes one count; the first one switches compression off.
    static void Hold();
    // Gives one count back (never below 0); the last one switches compression on again.
    static void Release();
    // Open strokes right now.
    static int Count();
    // Whether the toolkit compresses events now (true without an application once the count is 0).
    static bool On() { return Count() == 0; }
};

// The fill and selection commands the controller calls on a built polygon or at a press. The command
// code registers them at start-up; a missing entry does nothing (the controller treats it as refused).
struct CDovidEventCommands
{
    using TPoints = std::vector<CVector2<double>>;
    int32_t (*fillBrush)(CDovidEvent* e, const TPoints& points, bool taper, bool curve,
                         bool closed) = nullptr;
    int32_t (*fillPolygon)(CDovidEvent* e, const TPoints& points, uint32_t color, int opacity) = nullptr;
    int32_t (*fillLine)(CDovidEvent* e, const TPoints& points, uint32_t color, int opacity) = nullptr;
    int32_t (*fillFrame)(CDovidEvent* e, const TPoints& points, uint32_t color, int opacity) = nullptr;
    int32_t (*fillLasso)(CDovidEvent* e, const TPoints& points, uint32_t color, int opacity) = nullptr;
    bool (*fillLassoExcludeTap)(CDovidEvent* e, const TPoints& points) = nullptr;
    int32_t (*selectPolygon)(CDovidEvent* e, const TPoints& points, TSelectOp op, bool close) = nullptr;
    int32_t (*selectLasso)(CDovidEvent* e, const TPoints& points, TSelectOp op) = nullptr;
    int32_t (*selectDeselect)(CDovidEvent* e) = nullptr;
    // The bucket at a canvas point with the fill colour; it accumulates into the pointer state's bucket mask.
    int32_t (*fillBucket)(CDovidEvent* e, int x, int y, uint32_t color) = nullptr;
    // Drag tools (event_drag.cpp)
    // Rectangle-like shapes: the drag rectangle (x, y, w, h) in canvas pixels and its size along the view's
    // axes (rw, rh).
    using TRectFill = int32_t (*)(CDovidEvent* e, double x, double y, double w, double h, double rw,
                                  double rh, uint32_t color, int opacity);
    using TRectSelect = int32_t (*)(CDovidEvent* e, double x, double y, double w, double h, double rw,
                                    double rh, TSelectOp op);
    TRectFill fillRect = nullptr;
    TRectFill fillFrameRect = nullptr;
    TRectFill fillEllipse = nullptr;
    TRectFill fillFrameEllipse = nullptr;
    int32_t (*fillSuperEllipse)(CDovidEvent* e, double x, double y, double w, double h, double rw, double rh,
                                uint32_t color, int opacity, double exponent) = nullptr;
    TRectSelect selectRect = nullptr;
    TRectSelect selectEllipse = nullptr;
    int32_t (*selectSuperEllipse)(CDovidEvent* e, double x, double y, double w, double h, double rw,
                                  double rh, double exponent, TSelectOp op) = nullptr;
    int32_t (*selectWand)(CDovidEvent* e, int x, int y, TSelectOp op, int expand,
                          TProgressCallback progress) = nullptr;
    int32_t (*selectMove)(CDovidEvent* e, int dx, int dy) = nullptr;
    // The two-colour gradient and the one through the custom gradient table, press to release point.
    int32_t (*fillGrad)(CDovidEvent* e, double x1, double y1, double x2, double y2,
                        TProgressCallback progress) = nullptr;
    int32_t (*fillGrad2)(CDovidEvent* e, double x1, double y1, double x2, double y2,
                         TProgressCallback progress) = nullptr;
    int32_t (*divFrame)(CDovidEvent* e, int x1, int y1, int x2, int y2, bool noGap) = nullptr;
    // The path tool's rectangle: its guards (a missing guard refuses) and commands, operation 0 new, 1 add,
    // 2 subtract.
    bool (*canPathVertex)(CDovidEvent* e) = nullptr;
    int32_t (*pathVertex)(CDovidEvent* e, int x, int y, int w, int h, int op) = nullptr;
    bool (*canPathLayerSelect)(CDovidEvent* e) = nullptr;
    int32_t (*pathLayerSelect)(CDovidEvent* e, int x, int y, int w, int h, int op) = nullptr;
    // Pointer move and release (event_mouse_move.cpp)
    // Writes the floating transform into the layers with that pixel filter, as one undo step (the layer
    // transform command registers it).
    int32_t (*layerTransform)(CDovidEvent* e, int filter, bool record) = nullptr;
    // The move tool's layer move (the layer move command registers them): the offset dragged so far, shown
    // while the pointer moves, and the release that writes it as one undo step (update flags, 0 refused).
    void (*layerMoveMoving)(CDovidEvent* e, const CVector2<double>& offset, bool set) = nullptr;
    int (*layerMove)(CDovidEvent* e, bool snap) = nullptr;
    // The material bar's reorder and delete buttons on the selected material (the material commands
    // register them).
    bool (*materialUpper)(CDovidEvent* e, const std::string& label) = nullptr;
    bool (*materialLower)(CDovidEvent* e, const std::string& label) = nullptr;
    bool (*materialDelete)(CDovidEvent* e) = nullptr;

    // The registered table (all entries null until Register).
    static const CDovidEventCommands& Get();
    static void Register(const CDovidEventCommands& table);
};

// The pointer shape the canvas should show, as a value the canvas widget maps to an image or a platform
// shape.
enum TToolCursor : int32_t {
    CursorArrow = 0,
    CursorForbidden = 1,
    CursorBusy = 2,
    CursorNull = 3,
    CursorEraser = 4,
    CursorMove = 5,
    CursorRotate = 6,
    CursorTextNew = 7,
    CursorDivide = 8,
    CursorBucket = 9,
    CursorSpoit = 10,
    CursorRuler = 11,
    CursorGrad = 12,
    CursorCross = 13,
    CursorBrush = 14,
    CursorBrushStraight = 15,
    CursorBrushRuler = 16,
    CursorBrushDisabled = 17,
    CursorHand = 18,
    CursorHandRotate = 19,
    CursorZoomIn = 20,
    CursorZoomOut = 21,
    CursorSelectRect = 22, // 22, then 24 to 26 for add, subtract, intersect
    CursorSelectMove = 23,
    CursorWand = 27,    // to 30: new, add, subtract, intersect
    CursorLasso = 31,   // to 34
    CursorPolygon = 35, // to 38
    CursorEllipse = 39, // to 42
    CursorStamp = 43,
    CursorStampGet = 44,
    CursorPattern = 45,
    CursorMoveMany = 46,
    CursorMoveSelect = 47,
    CursorMoveSelectControl = 48,
    CursorPath = 49,
    CursorSizeAll = 50,
    CursorPathAdd = 51,
    CursorPathSub = 52,
    CursorBrushSizeVertex = 53,
    CursorSizeHorizontal = 54,
    CursorSizeVertical = 55,
    CursorVertex = 56,
    CursorVertexInsert = 57,
    CursorVertexRemove = 58,
    CursorLayer = 59,
    CursorLayerAdd = 60,
    CursorLayerSub = 61,
};

// Pen-sample averager of the pointer state machine: the last and the previous sample (x, y, pressure).
class CMouseStabilizer
{
public:
    CStrokePoint last{0, 0, 0};
    CStrokePoint prev{0, 0, 0};

    void Init(double x, double y, double pressure);
    void Push(double x, double y, double pressure);
    double LastDistance(double x, double y) const;
    void ApplyAve2(double& x, double& y, double& pressure) const;
    void ApplyAve3(double& x, double& y, double& pressure) const;
};

class CDovidEvent;

// Holds a canvas's busy flag for a scope when it was free: Held() says whether the command may run; the
// flag is given back on every way out, exceptions included.
class CDovidBusyScope
{
public:
    explicit CDovidBusyScope(CDovidEvent* event);
    ~CDovidBusyScope();
    CDovidBusyScope(const CDovidBusyScope&) = delete;
    CDovidBusyScope& operator=(const CDovidBusyScope&) = delete;
    bool Held() const { return event != nullptr; }

private:
    CDovidEvent* event;
};

class CDovidEvent
{
public:
    // Event mode.
    enum TModeType : int32_t { ModeTypeEdit = 0, ModeTypeFilter = 1, ModeTypeView = 2, ModeTypeWait = 3 };
    using TFilterPreview = void (*)();

    // Key codes of the toolkit.
    static constexpr uint64_t kKeyShift = 0x1000020;
    static constexpr uint64_t kKeyControl = 0x1000021;
    static constexpr uint64_t kKeyAlt = 0x1000023;
    static constexpr uint64_t kKeyEscape = 0x1000000;
    static constexpr uint64_t kKeySpace = 0x20;

    // The tablet may be null; the control may be null (no stroke engine: pen samples are dropped).
    CDovidEvent(CDovidView* view, CDovidUndo* undo, CDovidControl* control, CTablet* tablet);
    ~CDovidEvent();
    CDovidEvent(const CDovidEvent&) = delete;
    CDovidEvent& operator=(const CDovidEvent&) = delete;

    // Access.
    CDovidView* View() const { return view; }
    CDovidEngine* Core() const;
    CDovidUndo* Undo() const { return undo; }
    CDovidControl* Control() const { return control; }
    CTablet* Tablet() const { return tablet; }
    CDovidEventBrush* Brush() const { return brush; }
    CDovidEventDisplay* Display() const { return display; }
    CDovidEventMouse* Mouse() const { return mouse; }
    CDovidKeyState* KeyState() const { return keyState; }
    CKeySequence& KeySequence() { return keySequence; }
    const CKeySequence& KeySequence() const { return keySequence; }
    // The document's tool, ruler and engine settings (null without a document).
    CDovidTool* Tool() const;
    CDovidAlign* Align() const;
    CDovidSystem* System() const;
    // The drawing lock every entry point holds; a lock of nothing without a document.
    std::unique_lock<CDrawMutex> LockDocument() const;

    // The clock of the controller and its parts (the key sequence included); null reads NTick.
    void SetClock(TTickSource clock);
    TTickSource Clock() const { return clock; }
    uint64_t Now() const { return clock ? clock() : NTick(); }

    // Reset.
    void InitStates(bool clearKeys);
    void ClearStates(bool clearKeys);

    // Mode.
    void SetMode(TModeType m);
    TModeType GetMode() const { return mode; }
    bool ModeEdit() const { return mode == ModeTypeEdit; }
    bool ModeFilter() const { return mode == ModeTypeFilter; }
    bool ModeView() const { return mode == ModeTypeView; }
    bool ModeWait() const { return mode == ModeTypeWait; }
    void SetModeFilterPreviewCallback(TFilterPreview cb) { filterPreview = cb; }
    // Opens the properties of the selected material (the last button of the material bar). Called from a
    // pointer press, on the canvas input thread with the drawing lock held: a callback that shows a dialog
    // hands the work to the UI thread. Empty by default, when the button does nothing.
    void SetMaterialPropertyCallback(std::function<void()> cb) { materialProperty = std::move(cb); }
    const std::function<void()>& MaterialPropertyCallback() const { return materialProperty; }
    void CallModeFilterPreview();
    void CallModeFilterOrigin();

    // Pointer entry points (client pixels); each returns update flags.
    int32_t OnMouseHover(double x, double y, bool redraw);
    int32_t OnMouseDown(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseMove(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseUp(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseDouble(bool& redraw);
    int32_t OnMouseDouble();
    void OnCancelDrag(bool& undone);
    int32_t OnLayerMoveDone();
    int32_t OnLayerMoveCancel();
    bool LayerMoving() const;

    // Pen entry points. OnStylus takes a sample in client pixels and leaves it in canvas pixels.
    int32_t OnStylus(CStrokePoint& point, bool& closed);
    int32_t OnMouseBrushDraw(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnBrushClose(const CStrokePoint& point);
    int32_t OnBrushClose();
    void CheckThroughTablet(double x, double y);

    // Periodic tick, about every 100 ms.
    int32_t OnTimer(bool& longHold, bool& repaint);

    // Predicates the tools ask.
    bool Editable() const;
    bool EditableText(bool forNew, int layerIndex) const;
    bool Selectable() const;
    TSelectOp SelectOp() const;
    bool SelectKeydown() const;
    bool NoKeydown() const;
    bool EllipseKeyDown() const;
    bool RectEllipseEnabled() const;
    bool DelayProcessing() const;
    bool UseMouseEvent() const;
    bool UseStylusEvent() const { return !UseMouseEvent(); }
    bool LowBrushLatency() const;
    bool HoveringWintab() const;
    bool CursorIsInsideCanvas() const;
    double SelectMoveX() const;
    double SelectMoveY() const;
    bool KeepEdgeBrush() const { return keepEdge; }
    void SetKeepEdgeBrush(bool b) { keepEdge = b; }
    bool ChangeActiveObject(int layer, int object);
    void OnSnapCurveVertex(int& index, double& distance) const;
    bool SetSnapCurveEllipse(bool rejectSmall);

    // Caption texts.
    void SetCaptionDefault();
    void SetCaptionRect();
    void SetCaptionRuler();
    void SetCaptionColor();
    void SetCaptionOffset();
    void SetCaptionTemporary() {}
    const std::wstring& Caption1() const { return caption1; }
    const std::wstring& Caption2() const { return caption2; }
    const std::wstring& Text3() const { return text3; }
    void SetText3(const std::wstring& s) { text3 = s; }

    // Layer pick, hit tests and eyedropper (event_pick.cpp)
    // Canvas pixel (x, y) or the press position: picks the topmost layer with a pixel there (and the
    // material and vector object under it); LAYERACTIVE | CHILD_R | OBJECT when one was found, else 0.
    int32_t SetLayerActive(int x, int y, bool toggle);
    int32_t SetLayerActive(bool toggle);
    // The layers with a pixel at (x, y), topmost first.
    std::vector<int> ExistsLayerIndex(int x, int y) const;
    // A text object (or text layer) of a visible, unlocked layer under the pointer, for the text tool.
    bool CanEditTextVector(int& layer, int& object, bool activate);
    bool CanEditTextLayer(int& layer) const;
    // Whether a text-tool click at canvas (x, y) starts a new text.
    bool CanAddText(int x, int y) const;
    // The topmost material of the active layer under the pointer; -1 when none.
    int InsideMaterial() const;
    // The current selection at the pointer: 255 without a stored selection tile, 0 outside the canvas.
    int SelectPixelGet() const;
    // The current selection holds something and is non-zero at the pointer.
    bool SelectPixelExists() const;
    // Whether the eyedropper can take a colour at (x, y), or at the pointer (rounded down).
    bool CanSpoit(int x, int y, bool swap) const;
    bool CanSpoit(bool swap) const;
    // The canvas colour at (x, y), averaged over the eyedropper's radius.
    TBpp32 SpoitColorCanvas(int x, int y) const;
    // Takes the colour into the foreground colour; COLOR_CHANGE when one was taken, else 0.
    int32_t DoSpoit(int x, int y, bool swap);

    // The built polygon and the stroke density.
    int32_t FinishPolygon();
    bool ClearDensityInBrush_Begin(CDovidEngine* engine, const CBrushInfo* brush);
    void ClearDensityInBrush_Close(CDovidEngine* engine, const CBrushInfo* brush);

    // Plain state.
    std::vector<CVector2<double>>& PolygonPoints() { return polygonPoints; }
    const std::vector<CVector2<double>>& PolygonPoints() const { return polygonPoints; }
    CAnchorInfo& AnchorInfo() { return anchorInfo; }
    const CAnchorInfo& AnchorInfo() const { return anchorInfo; }
    CTransformInfo& TransformInfo() { return transformInfo; }
    const CTransformInfo& TransformInfo() const { return transformInfo; }
    int KeyMode() const { return keyMode; }
    void SetKeyMode(int m) { keyMode = m; }
    bool BrushLatency() const { return brushLatency; }
    void SetBrushLatency(bool b) { brushLatency = b; }
    bool PressConsumed() const { return pressConsumed; }
    void SetPressConsumed(bool b) { pressConsumed = b; }
    // The busy flag: a long-running command of this canvas (trim, grow, shrink, blur, wand, gradient ...)
    // holds it for its whole run, and a command that finds it held returns at once. Commands of one
    // canvas run on its input thread and on the UI thread, so taking it is one atomic test-and-set.
    bool Busy() const { return busy.load(std::memory_order_acquire); }
    // Takes the flag; false (and nothing changed) when it was already held.
    bool TryBusy() { return !busy.exchange(true, std::memory_order_acq_rel); }
    void EndBusy() { busy.store(false, std::memory_order_release); }
    bool KeyDuringStroke() const { return keyDuringStroke; }
    void SetKeyDuringStroke(bool b) { keyDuringStroke = b; }
    bool ScriptBase() const { return scriptBase; }
    void SetScriptBase(bool b) { scriptBase = b; }
    bool LayerPicked() const { return layerPicked; }
    void SetLayerPicked(bool b) { layerPicked = b; }
    int ActiveObjectLayer() const { return activeLayer; }
    int ActiveObjectIndex() const { return activeObject; }
    // The active layer's index, -1 when out of range.
    int ActiveLayerIndex() const;

    // The pen-sample averager of the pointer state machine.
    CMouseStabilizer& Stabilizer();

    // Keys, wheel and view navigation (event_key.cpp)
    // Key press and release (toolkit key codes, no auto-repeats); update flags (0, or ALIGN 64 when a
    // ruler placement was abandoned with Escape).
    int32_t OnKeyDown(uint64_t key);
    int32_t OnKeyUp(uint64_t key);
    // Recomputes the key mode from the held keys.
    void ChangeKeyState();
    // Forgets every held key and recomputes the key mode.
    void ClearKeyState();
    // Snaps the view rotation to the next step (degrees) to the right or left; NAVI (16).
    int32_t OnViewRotate(bool right, int step);
    // Aligns the view to whole device pixels and redraws it, under the wait cursor.
    void EndHandUpdate();
    // Wheel and zoom, each 0x40014 (BRUSHCONTROL | NAVI | CHILD_SCROLL). The wheel takes the engine's
    // sign: Down (a sum of -120) zooms one step in, Up one step out, about the pointer's last client
    // position or the given one; Delta zooms smoothly by the raw delta.
    int32_t OnWheelDown();
    int32_t OnWheelDown(double x, double y);
    int32_t OnWheelUp();
    int32_t OnWheelUp(double x, double y);
    int32_t OnWheelDelta(int delta);
    int32_t OnWheelDelta(int delta, double x, double y);
    int32_t OnWheelDownCenter();
    int32_t OnWheelUpCenter();
    int32_t OnSetZoom(double zoom);
    int32_t OnMulZoom(double factor);
    // The navigator (canvas pixels): centre on a point, end its drag, zoom by d percent about a point.
    void OnNaviMouseMove(double x, double y);
    void OnNaviMouseUp();
    void OnNaviZoom(double x, double y, int d);
    // The zoom drag: zoom x (1 - d / 125), the drag's start kept under the pointer.
    void OnDragZoom(double x1, double y1, double x2, double y2, int d);

    // Cursor choice (event_cursor.cpp)
    // The pointer shape for the current tool, keys, layer, pointer and transform state; changes nothing.
    TToolCursor Cursor() const;

private:
    // Runs the reset shared by the constructor and InitStates.
    void ResetStroke();

    CDovidView* view;
    CDovidUndo* undo;
    CDovidControl* control;
    CTablet* tablet;
    bool brushLatency = false;
    bool pressConsumed = false;
    std::atomic<bool> busy{false};
    CDovidEventBrush* brush = nullptr;
    CDovidEventDisplay* display = nullptr;
    CDovidEventMouse* mouse = nullptr;
    TModeType mode = ModeTypeEdit;
    TFilterPreview filterPreview = nullptr;
    std::function<void()> materialProperty;
    std::wstring caption1;
    std::wstring text3;
    std::wstring caption2;
    CKeySequence keySequence;
    CDovidKeyState* keyState = nullptr;
    int keyMode = 0;
    bool keyDuringStroke = false;
    bool scriptBase = false;
    bool keepEdge = false;
    CAnchorInfo anchorInfo;
    CTransformInfo transformInfo;
    std::vector<CVector2<double>> polygonPoints;
    int activeLayer = -1;
    int activeObject = -1;
    bool layerPicked = false;
    TTickSource clock = nullptr;

    // State of the layer pick and hit tests (event_pick.cpp)

    // State of the keys, wheel and view navigation (event_key.cpp)
    // After a wheel or zoom step: a drag in progress follows the new zoom.
    void FollowZoomDrag(double x, double y);
};

inline CDovidBusyScope::CDovidBusyScope(CDovidEvent* e) : event(e && e->TryBusy() ? e : nullptr) {}
inline CDovidBusyScope::~CDovidBusyScope()
{
    if (event) event->EndBusy();
}

} // namespace vesk
