// Rulers that make strokes and shapes follow guides: the active ruler of a document (its kind, geometry,
// the state of the on-canvas curve editor and the shape snapping of rectangles and ellipses), a saved copy
// of one ruler for lists of stored rulers, and the walk that makes a stroke follow a ruler whose guide is a
// path (circle, curve, custom vertices).
#pragma once

#include "engine/base/grid_settings.h"
#include "engine/brush/stroke.h"
#include "vesk/geometry/rect.h"
#include "vesk/geometry/vector2.h"
#include "vesk/image/image32.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {

class CDovidAlign
{
public:
    enum TShape { ShapeNoneValue = 0, ShapeGridValue = 1, ShapeCmValue = 2, ShapeMmValue = 3 };
    enum TBrush {
        BrushNoneValue = 0,
        BrushParaValue = 1,
        BrushXYValue = 2,
        BrushFourValue = 3,
        BrushRadialValue = 4,
        BrushCircleValue = 5,
        BrushCurveValue = 6,
        Brush3DValue = 7,
        BrushGridValue = 8,
        BrushGuideValue = 9,
        BrushCustomXYValue = 10,
        BrushCustomVertexValue = 11,
    };
    using TCustomXY = void (*)(double& x, double& y);

    TShape shape = ShapeNoneValue;
    TBrush brush = BrushNoneValue;
    CVector2<int32_t> center{10, 10}; // centre of the radial and circle rulers, canvas pixels
    uint32_t inputState = 0;          // kept for the canvas input
    double inputValue = 0;
    CVector2<double> quad[4];
    uint32_t quadState = 0;
    uint32_t vanishState = 0;
    double angle = 0.7853981633974483; // the parallel ruler's direction, radians
    int64_t paraValue = 0;
    int paraMode = 0;
    bool paraFlag = true;
    double paraScale = 1.0;
    std::vector<CVector2<double>> curve;
    std::vector<CVector2<double>> curveSaved; // taken when an edit is finished; RevertCurve restores it
    std::vector<CVector2<double>> curveAux;   // moves and scales with the curve
    NRECT barRect;
    bool barDragging = false;
    bool vertexDragging = false;
    int dragVertex = -1;
    double dragValue = 0;
    uint64_t dragTime = 0;
    uint8_t dragFlag = 0;
    bool curveClosed = false; // the Catmull-Rom path through the points is closed
    bool curveEllipse = false;
    bool curveEllipseSaved = false;
    bool handleDragging = false;
    uint64_t ellipseTime = 0;
    uint16_t editValue = 0;
    uint64_t editTime[2] = {0, 0};
    NRECT buttonRects[4]; // close, flip vertically, flip horizontally, rotate; laid out by the view
    bool rotateDragging = false;
    double rotateValue = 0;
    NRECT handleRects[3];
    bool stretchDraggingA = false;
    bool stretchDraggingB = false;
    bool curveDragging = false;
    // Pointer editing of the curve: Control was held at the last placing press; rotating keeps the size;
    // the rotation turns about rotateCenter instead of the saved points' mean; the last press met a
    // subdivision point of the drawn curve.
    bool curveControlAtPress = false;
    bool rotateNoScale = false;
    bool rotateCenterFixed = false;
    CVector2<double> rotateCenter{0, 0};
    bool nearSubdiv = false;
    int view3D[5] = {-1, -1, -1, -1, -1};
    TCustomXY customXY = nullptr;
    std::vector<CVector2<double>> vertices;
    bool setting = false; // a ruler is being set up on the canvas
    // Direction-dependent snapping of brush strokes, fixed when a stroke shows its direction.
    CVector2<int32_t> center2{10, 10};         // centre of the radial ruler around the second centre
    int snapAxis = 0;                          // 0: a horizontal line (y fixed); 1: a vertical line (x fixed)
    double guidePos = 0;                       // the guide ruler's line coordinate
    uint8_t paraPerpAllowed = 0;               // the parallel ruler may snap perpendicular to its direction
    int paraPerp = 0;                          // this stroke snaps perpendicular
    std::vector<CVector2<double>> curveSubdiv; // the curve's subdivision points as drawn, view pixels
    CVector2<double> pointer;                  // the pointer over the canvas, canvas pixels
    CVector2<int32_t> viewCenter{0, 0};        // the view's centre when the ruler menu last opened

    // Taken by views while they read the ruler and write back into it (the vanishing point, the reset of
    // a degenerate four-point ruler): every document's view draws this one ruler on its own thread. A copy
    // of the ruler gets a lock of its own.
    class TLock
    {
    public:
        TLock() = default;
        TLock(const TLock&) {}
        TLock& operator=(const TLock&) { return *this; }
        std::mutex& Get() const { return mutex; }

    private:
        mutable std::mutex mutex;
    };
    TLock lock;

    CDovidAlign() = default;

    TShape Shape() const { return shape; }
    void SetShape(TShape s) { shape = s; }
    bool ShapeNone() const { return shape == ShapeNoneValue; }
    bool ShapeGrid() const { return shape == ShapeGridValue; }
    bool ShapeCm() const { return shape == ShapeCmValue; }
    bool ShapeMm() const { return shape == ShapeMmValue; }

    TBrush Brush() const { return brush; }
    void SetBrush(TBrush b) { brush = b; }
    bool BrushNone() const { return brush == BrushNoneValue; }
    bool BrushPara() const { return brush == BrushParaValue; }
    bool BrushXY() const { return brush == BrushXYValue; }
    bool BrushFour() const { return brush == BrushFourValue; }
    bool BrushRadial() const { return brush == BrushRadialValue; }
    bool BrushCircle() const { return brush == BrushCircleValue; }
    bool BrushCurve() const { return brush == BrushCurveValue; }
    bool Brush3D() const { return brush == Brush3DValue; }
    bool BrushGrid() const { return brush == BrushGridValue; }
    bool BrushGuide() const { return brush == BrushGuideValue; }
    bool BrushCustomXY() const { return brush == BrushCustomXYValue; }
    bool BrushCustomVertex() const { return brush == BrushCustomVertexValue; }
    // Kinds whose guide path is precomputed from the ruler alone; kinds that redraw; kinds with settings.
    bool TypeBrushPrecalc() const { return brush == BrushCircleValue || brush == BrushCurveValue; }
    bool TypeBrushRedraw() const;
    bool TypeBrushSettings() const;

    void SetBrushCustomXY(TCustomXY f)
    {
        brush = BrushCustomXYValue;
        customXY = f;
    }
    void SetBrushCustomVertex(const std::vector<CVector2<double>>& points)
    {
        brush = BrushCustomVertexValue;
        vertices = points;
    }

    void BeginSetting();
    void InitVanish() { quadState = vanishState = 0; }
    void Init3D();
    bool CurveDragging() const;
    void EndCurveDragging();
    void DoneCurveStretch();
    void DoneCurveRotate();
    void DoneCurveBar();
    void RevertCurve();
    void CurveUpdown();
    void CurveMirror();
    void SetEllipse(double cx, double cy, double r) { SetEllipse(cx, cy, r, r); }
    void SetEllipse(double cx, double cy, double rx, double ry);
    // now: the time of the controller's clock, which also times the rest of the gesture.
    void AfterSetCurveEllipse(uint64_t now);
    bool OnCurveUI(int x, int y) const;
    void Move(double dx, double dy);
    void Mul(double sx, double sy);

    // v snapped to the nearest multiple of step (in thousandths; half a step rounds down, on both sides of
    // the origin); whole rounds the result to a whole pixel.
    static double SnapPx(double v, double step, bool whole);
    // Snaps a shape point to the grid lines of its unit (inch grids write nothing).
    void SnapGrid(const CDovidGrid* grid, double zoom, int width, int height, int dpi, double x, double y,
                  double* outX, double* outY) const;
    // Snaps a shape point by the shape mode; without a grid nothing is written.
    void SnapShape(const CDovidGrid* grid, double zoom, int width, int height, int dpi, double x, double y,
                   double* outX, double* outY) const;
};

// Icons of the curve editor's buttons, filled by the main window and drawn by the view.
class CDovidAlignImage
{
public:
    static CImage32 g_curveCloseImage;
    static CImage32 g_curveUpdownImage;
    static CImage32 g_curveMirrorImage;
    static CImage32 g_curveRotateImage;
};

// A saved copy of one ruler: parallel (kind 0), radial (1), circle (2), curve (3) or four-point (4).
class CSnapData
{
public:
    int kind = 0;
    std::wstring name;
    double angle = 0;
    CVector2<int32_t> center;
    std::vector<CVector2<double>> curve;
    bool curveEllipse = false;
    bool curveClosed = false;
    CVector2<double> quad[4];
    uint32_t quadState = 0;

    CSnapData() = default;

    void Get(const CDovidAlign* ruler); // other ruler kinds leave the data unchanged
    void Set(CDovidAlign* ruler) const;
    void Move(double dx, double dy);
    void Mul(double sx, double sy);
};

// Walks a stroke along a precomputed guide path, one step towards the pen per call.
class CDovidBrushSnap
{
public:
    std::vector<CVector2<double>> points; // canvas-layer coordinates
    int cursor = -1;                      // -1: not yet placed on the path

    CDovidBrushSnap() = default;

    void Clear()
    {
        points.clear();
        cursor = -1;
    }
    // Builds the path from the ruler and the stroke's first point (x, y) on a layer at (layerX, layerY).
    void Init(const CDovidAlign* ruler, double x, double y, int layerX, int layerY);
    CVector2<double> Next(double x, double y, bool loop);
    bool DoLoop(const CDovidAlign* ruler) const;
    CVector2<double> Get(const CDovidAlign* ruler, double x, double y);
    // The run of path points that catches the cursor up with the pen, its inputs interpolated from the
    // previous sample.
    std::vector<CStrokePoint> Gets(const CDovidAlign* ruler, const CStrokePoint& point,
                                   const CStrokePoint& previous);

private:
    static bool IsPathRuler(const CDovidAlign* ruler);
};

} // namespace vesk
