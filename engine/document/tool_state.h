// The current tool: which kind is chosen and, for each kind that has modes, the mode last chosen for it, with
// the predicates that tell the canvas input, the views and the commands which options, snapping, symmetry
// and cursor behaviour apply. A plain copyable record of ints.
#pragma once

namespace vesk {

class CDovidBrushSymmetry;
class CDovidControl;

class CDovidTool
{
public:
    enum TKind {
        KindBrush = 0,
        KindFill = 1,
        KindNone = 2,
        KindPath = 3,
        KindDiv = 4,
        KindSelect = 5,
        KindMove = 6,
        KindView = 7,
        KindText = 8,
        KindGrad = 9,
        KindAlign = 10,
    };

    int kind = KindBrush;
    int brushMode = 0;  // 0 pen, 1 eraser, 2 dot, 3 stamp, 4 liquify
    int fillMode = 0;   // 0 rect, 1 ellipse, 2 super ellipse, 3 polygon, 4 line, 5 single line, 6 bucket,
                        // 7 frame, 8 frame rect, 9 frame ellipse, 10 lasso
    int selectMode = 0; // 0 rect, 1 ellipse, 2 super ellipse, 3 polygon, 4 lasso, 5 wand, 6 pen
    int pathMode = 0;   // 0 vertex, 1 layer select, 2 add, 3 delete, 4 pick
    int moveMode = 0;   // 0 move, 1 rotate
    int viewMode = 0;   // 0 move, 1 rotate, 2 eyedropper, 3 zoom in, 4 zoom out, 5 ruler
    int reserved = 0;   // copied with the rest
    int selectOp = 0;   // forced selection operation: 0 none, 1 add, 2 subtract, 3 intersect

    CDovidTool() = default;

    void Copy(const CDovidTool* other) { *this = *other; }
    void SetMode(int mode);
    int GetMode(int k) const;

    bool IsBrush() const { return kind == KindBrush; }
    bool IsBrushPen() const { return IsBrush() && brushMode == 0; }
    bool IsBrushEraser() const { return IsBrush() && brushMode == 1; }
    bool IsBrushDot() const { return IsBrush() && brushMode == 2; }
    bool IsBrushStamp() const { return IsBrush() && brushMode == 3; }
    bool IsBrushLiquify() const { return IsBrush() && brushMode == 4; }
    void SetBrushPen() { Set(KindBrush, &brushMode, 0); }
    void SetBrushEraser() { Set(KindBrush, &brushMode, 1); }
    void SetBrushDot() { Set(KindBrush, &brushMode, 2); }
    void SetBrushStamp() { Set(KindBrush, &brushMode, 3); }
    void SetBrushLiquify() { Set(KindBrush, &brushMode, 4); }

    bool IsFill() const { return kind == KindFill; }
    bool IsFillRect() const { return IsFill() && fillMode == 0; }
    bool IsFillEllipse() const { return IsFill() && fillMode == 1; }
    bool IsFillSuperEllipse() const { return IsFill() && fillMode == 2; }
    bool IsFillPolygon() const { return IsFill() && fillMode == 3; }
    bool IsFillLine() const { return IsFill() && fillMode == 4; }
    bool IsFillSingleLine() const { return IsFill() && fillMode == 5; }
    bool IsFillBucket() const { return IsFill() && fillMode == 6; }
    bool IsFillFrame() const { return IsFill() && fillMode == 7; }
    bool IsFillFrameRect() const { return IsFill() && fillMode == 8; }
    bool IsFillFrameEllipse() const { return IsFill() && fillMode == 9; }
    bool IsFillLasso() const { return IsFill() && fillMode == 10; }
    void SetFillRect() { Set(KindFill, &fillMode, 0); }
    void SetFillEllipse() { Set(KindFill, &fillMode, 1); }
    void SetFillSuperEllipse() { Set(KindFill, &fillMode, 2); }
    void SetFillPolygon() { Set(KindFill, &fillMode, 3); }
    void SetFillLine() { Set(KindFill, &fillMode, 4); }
    void SetFillSingleLine() { Set(KindFill, &fillMode, 5); }
    void SetFillBucket() { Set(KindFill, &fillMode, 6); }
    void SetFillFrame() { Set(KindFill, &fillMode, 7); }
    void SetFillFrameRect() { Set(KindFill, &fillMode, 8); }
    void SetFillFrameEllipse() { Set(KindFill, &fillMode, 9); }
    void SetFillLasso() { Set(KindFill, &fillMode, 10); }

    bool IsPath() const { return kind == KindPath; }
    bool IsPathVertex() const { return IsPath() && pathMode == 0; }
    bool IsPathLayerSelect() const { return IsPath() && pathMode == 1; }
    bool IsPathAdd() const { return IsPath() && pathMode == 2; }
    bool IsPathDelete() const { return IsPath() && pathMode == 3; }
    bool IsPathPick() const { return IsPath() && pathMode == 4; }
    void SetPath() { kind = KindPath; }
    void SetPathVertex() { Set(KindPath, &pathMode, 0); }
    void SetPathLayerSelect() { Set(KindPath, &pathMode, 1); }

    bool IsDiv() const { return kind == KindDiv; }
    void SetDiv() { kind = KindDiv; }

    bool IsSelect() const { return kind == KindSelect; }
    bool IsSelectRect() const { return IsSelect() && selectMode == 0; }
    bool IsSelectEllipse() const { return IsSelect() && selectMode == 1; }
    bool IsSelectSuperEllipse() const { return IsSelect() && selectMode == 2; }
    bool IsSelectPolygon() const { return IsSelect() && selectMode == 3; }
    bool IsSelectLasso() const { return IsSelect() && selectMode == 4; }
    bool IsSelectWand() const { return IsSelect() && selectMode == 5; }
    bool IsSelectPen() const { return IsSelect() && selectMode == 6; }
    void SetSelectRect() { Set(KindSelect, &selectMode, 0); }
    void SetSelectEllipse() { Set(KindSelect, &selectMode, 1); }
    void SetSelectSuperEllipse() { Set(KindSelect, &selectMode, 2); }
    void SetSelectPolygon() { Set(KindSelect, &selectMode, 3); }
    void SetSelectLasso() { Set(KindSelect, &selectMode, 4); }
    void SetSelectWand() { Set(KindSelect, &selectMode, 5); }
    void SetSelectPen() { Set(KindSelect, &selectMode, 6); }

    bool IsMove() const { return kind == KindMove; }
    bool IsMoveMove() const { return IsMove() && moveMode == 0; }
    bool IsMoveRot() const { return IsMove() && moveMode == 1; }
    void SetMove() { Set(KindMove, &moveMode, 0); }
    void SetRot() { Set(KindMove, &moveMode, 1); }

    bool IsView() const { return kind == KindView; }
    bool IsViewMove() const { return IsView() && viewMode == 0; }
    bool IsViewRot() const { return IsView() && viewMode == 1; }
    bool IsViewSpoit() const { return IsView() && viewMode == 2; }
    bool IsViewZoomIn() const { return IsView() && viewMode == 3; }
    bool IsViewZoomOut() const { return IsView() && viewMode == 4; }
    bool IsViewRuler() const { return IsView() && viewMode == 5; }
    void SetViewMove() { Set(KindView, &viewMode, 0); }
    void SetViewRot() { Set(KindView, &viewMode, 1); }
    void SetViewSpoit() { Set(KindView, &viewMode, 2); }
    void SetViewZoomIn() { Set(KindView, &viewMode, 3); }
    void SetViewZoomOut() { Set(KindView, &viewMode, 4); }
    void SetViewRuler() { Set(KindView, &viewMode, 5); }

    bool IsText() const { return kind == KindText; }
    void SetText() { kind = KindText; }
    bool IsGrad() const { return kind == KindGrad; }
    void SetGrad() { kind = KindGrad; }
    bool IsAlign() const { return kind == KindAlign; }
    void SetAlign() { kind = KindAlign; }

    // Capabilities; those with a control read its brush shape mode (0 without a control).
    bool UIPolygon(const CDovidControl* control) const;
    bool UICurve(const CDovidControl* control) const;
    bool UIRect() const;
    bool UIShiftSnap(const CDovidControl* control) const;
    bool TypeEdit() const;
    bool TypeBrush() const;
    bool TypeBrushScript() const;
    bool TypeBrushSize() const { return TypeBrush(); }
    bool TypeSpoitable() const;
    bool TypeBrushSymmetry(bool b) const;
    bool TypeShapeSymmetry() const;
    bool TypeStabilizer() const;
    bool TypePixelSnap() const;
    bool BrushSnappable() const;
    bool ShapeSnappable() const;
    bool TypeRound(const CDovidControl* control) const;
    bool TypeCenter(const CDovidControl* control) const;
    bool TypeAspect() const;

    // The symmetry of the current tool: a copy taken under the symmetry lock (for strokes on input threads),
    // or, for the UI thread, a pointer to the shared record; none (default, or null) for other tools.
    CDovidBrushSymmetry GetSymmetry(bool b) const;
    CDovidBrushSymmetry* GetSymmetryPtr(bool b) const;

private:
    void Set(int k, int* mode, int m)
    {
        kind = k;
        *mode = m;
    }
    int* ModeOf(int k);
};

} // namespace vesk
