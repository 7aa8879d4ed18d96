// The pointer state machine of one canvas: the press (button, where in client and canvas pixels, raw and
// shape-snapped, when) and the gesture it started, the pointer's current position, the hand and rotate
// gestures, the brush-size drag, the selection-outline move, the Move-tool drag, pen-stroke and material
// drags, and the stamp source. Owned by the canvas input controller, which forwards every pointer event.
//
// Threads: press, move and release run on the canvas input thread under the controller's document lock;
// MouseDown, MouseButton and HandMode are also polled by the main window's timers and command guard
// (the down flag is atomic for that; the others are plain reads).
#pragma once

#include "engine/input/event.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk {

class CDovidEventMouse
{
public:
    explicit CDovidEventMouse(CDovidEvent* owner) : event(owner) {}

    // Pointer entry points (client pixels); each returns update flags.
    int32_t OnMouseDown(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseMove(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseUp(TButtonType button, double x, double y, const CStylusParam& param);
    int32_t OnMouseHover(double x, double y, bool redraw);
    int32_t OnMouseDouble(bool& redraw);
    int32_t OnMouseDouble();
    int32_t OnMouseLongHoldCheck();
    int32_t OnOverlayButton(double x, double y);
    int32_t DisplayLines(TButtonType button);
    int32_t CheckMouseDownSnap(TButtonType button, int32_t& flags, bool& consumed);
    void CancelDrag();
    int32_t OnLayerMoveDone();
    int32_t OnLayerMoveCancel();

    // Drag tools (event_drag.cpp)
    // The drag rectangle from the snapped press and current canvas points: (x, y, w, h) in canvas pixels
    // with w, h >= 0, (rw, rh) its size along the screen axes divided by the zoom.
    void GetDragRect(double& x, double& y, double& w, double& h, double& rw, double& rh, bool square,
                     bool fromCentre) const;
    // Each finishes a gesture of its own tool and returns update flags, 0 when the tool does not apply.
    int32_t DoFillSelectRect(TButtonType button, bool editable, bool selectable);
    int32_t DoFillSelectEllipse(TButtonType button, bool editable, bool selectable);
    // phase: 0 press, 1 move, 2 release.
    int32_t DoBucket(TButtonType button, int phase);
    int32_t DoWand(TButtonType button);
    int32_t DoSelectMove();
    int32_t DoGrad();
    int32_t DoStrokeLine();
    int32_t DoStrokeRect();
    int32_t DoStrokeEllipse();
    int32_t DoDivide();
    int32_t DoLayerMove();
    int32_t DoMaterialMove();
    int32_t DoMaterialStretch();
    int32_t DoClickZoom(TButtonType button);
    int32_t Spoit(TButtonType button, int x, int y);
    int32_t DoRightSpoit(TButtonType button);

    // Hover, ruler editing, double click and long hold (event_hover.cpp)
    // Whether a rubber band may show: not while the brush size is dragged, the rotate chord turns the view
    // or Space is held.
    bool CanDisplayLine() const;
    // The pointer delta of the last hover in canvas pixels: divided by the zoom, mirrored per axis and
    // turned by the view rotation. Drags that follow the pointer move by it.
    CVector2<double> CanvasDelta() const;
    // Steps of the hover and the press: the 3-D ruler's pick of a scene object under the pointer (true when
    // the active object changed), the curve ruler's bar, point, rotate and stretch drags (true when one
    // runs), the symmetry centre following the pointer, and a press on the curve ruler's edit frame.
    bool HoverScene3D();
    bool DragCurve();
    void HoverSymmetryCentre();
    void PressCurveFrame(int32_t& flags, bool& consumed);

    // Transform handles, anchors and path-tool gestures (later)
    // Placeholders: they find nothing and change nothing until the floating-transform handles, the vector
    // and material anchors and the path-tool object gestures land.
    // The floating transform's hit test at client (x, y): -1 nothing, 0 a handle, 1 move, 2 rotate.
    int TransformHitTest(int x, int y, bool push);
    // The vector anchor hit test at client (x, y): true when a vertex, handle or body was found.
    bool AnchorHitTest(int x, int y);
    // Press edits of the path tool: vector anchors (add, move, remove, transform), materials, pen strokes.
    int32_t PathPressVector(bool editable);
    int32_t PathPressMaterial(TButtonType button);
    void PathPressPen();
    // Drags of those gestures (client x, y of the move).
    int32_t PathDragVector();
    void PathDragPen();
    void PathDragMaterialMove();
    void PathDragMaterialRotate(double x, double y);
    void PathDragMaterialHandle();
    // The anchor record's vertex-move, stroke-transform or pressure-drag gesture runs.
    bool AnchorVertexEditing() const;
    // The anchor record's vertex-move gesture runs.
    bool AnchorVertexMoving() const;
    // Release and cancel of the path-tool gestures.
    void PathReleasePen();
    void PathCancelDrag();

    // Transform handles and vector anchors (event_transform.cpp, event_anchor.cpp)
    // Applies the pointer's client position (x, y) and its client movement since the previous move to what
    // the floating transform's record took: a move, a rotation or a handle drag.
    void TransformOp(double x, double y, double dx, double dy);
    // Applies the pointer's current position to the anchor record's taken vertex or rectangle handle.
    void VectorOp();

    // State access.
    void InitStates();
    void ClearStates();
    void SetMouseDown(bool down) { mouseDown = down; }
    void SetMouseDown(bool down, double x, double y);
    void SetMouseDownCoord(double x, double y);
    void SetStylusDown(bool down);
    void InitLastZoom() { lastZoom = current; }
    void AddAutoScroll(double dx, double dy)
    {
        autoScroll.x += dx;
        autoScroll.y += dy;
    }

    // Readers.
    bool MouseDown() const { return mouseDown; }
    TButtonType MouseButton() const { return button; }
    uint64_t MouseDownTime() const { return pressTime; }
    bool StylusDown() const { return stylusDown; }
    bool PenMoving() const { return penMoving; }
    int PenHover() const { return penHover; }
    int PenTransform() const { return penCorner; }
    bool HandEnabled() const { return !selectMoving; }
    bool ObjectMoving() const;
    bool Pressed() const { return pressed; }
    bool LongHold() const { return longHold; }
    bool SelectMoving() const { return selectMoving; }
    bool LayerMovingFlag() const { return layerMoving; }
    bool StrokeWithdrawn() const { return strokeWithdrawn; }
    void SetStrokeWithdrawn(bool b) { strokeWithdrawn = b; }

    // Hand mode: 0 none, 1 hand, 2 rotate.
    int HandMode() const;
    bool HandModeNone() const { return HandMode() == 0; }
    bool HandModeMove() const { return HandMode() == 1; }
    bool HandModeRot() const { return HandMode() == 2; }

    // Positions.
    CVector2<double> Current() const { return current; }
    CVector2<double> CurrentImage() const { return currentImage; }
    CVector2<double> Press() const { return press; }
    CVector2<double> PressImage() const { return pressImage; }
    CVector2<double> PressSnap() const { return pressSnap; }
    CVector2<double> PressSnapImage() const { return pressSnapImage; }
    CVector2<double> LastBrush() const { return lastBrush; }
    void SetLastBrush(double x, double y) { lastBrush = {x, y}; }
    CVector2<double> AutoScroll() const { return autoScroll; }

    CMouseStabilizer& Stabilizer() { return stabilizer; }

    // The state record; public so that the gesture code of the pointer parts can reach it directly.
    bool layerMoving = false;
    CMouseStabilizer stabilizer;
    CDovidEvent* event;
    bool pressed = false;
    std::atomic<bool> mouseDown{false};
    TButtonType button = ButtonLeft;
    bool stylusDown = false;
    bool polygonAtPress = false;
    bool spaceAtPress = false;
    uint64_t pressTime = 0;
    uint64_t lastPressTick = 0;
    bool longHold = false;
    uint64_t rotationResetTick = 0;
    uint64_t handTick = 0;
    bool dragZoomed = false;
    bool strokeWithdrawn = false;
    bool bucketDrag = false;
    uint32_t bucketSeed = 0;
    CImageTile8 bucketMask;
    CVector2<double> lastBrush{0, 0};
    CVector2<double> vectorCenter{0, 0};
    bool materialMoving = false;
    bool materialRotating = false;
    bool penMoving = false;
    CVector2<double> penMoveTotal{0, 0};
    int penHover = -1;
    int penHoverPrev = -1;
    int penCorner = -1;
    NRECT penRect;
    std::vector<CPenObject> penObjects;
    CDovidLayerOverlayProp materialAtPress;
    CVector2<double> lastZoom{0, 0};
    CVector2<double> delta{0, 0};
    CVector2<double> current{0, 0};
    CVector2<double> currentImage{0, 0};
    CVector2<double> press{0, 0};
    CVector2<double> pressImage{0, 0};
    CVector2<double> lastHand{0, 0};
    CVector2<double> currentSnap{0, 0};
    CVector2<double> currentSnapImage{0, 0};
    CVector2<double> pressSnap{0, 0};
    CVector2<double> pressSnapImage{0, 0};
    CVector2<double> previous{0, 0};
    CVector2<double> autoScroll{0, 0};
    bool sizeDrag = false;
    bool sizeChanged = false;
    int sizeDragX = 0;
    bool selectMoving = false;
    bool handMoveKey = false;
    bool handRotKey = false;
    bool stampSource = false;
    int stampSourceX = 0;
    int stampSourceY = 0;
    int stampDestX = 0;
    int stampDestY = 0;
    bool stampWaiting = false;
};

} // namespace vesk
