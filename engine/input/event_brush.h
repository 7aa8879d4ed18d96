// The brush stroke driver of one canvas: it prepares the shared stroke engine for a stroke, feeds it the
// smoothed and ruler-snapped samples of a press-drag-release gesture, picks the buffer the stroke paints
// into (the active layer, its mask or the pixel selection), refreshes the layer and the view around every
// newly painted rectangle, and commits the stroke as one undo step or throws it away.
//
// Samples reach Draw in canvas pixels; the driver works in target pixels (layer or mask) after
// ApplyOffset. Runs on the canvas input thread under the controller's document lock. While a stroke is
// open the process-wide event compression is held off (CEventCompression); every ending path releases it.
#pragma once

#include "engine/brush/stroke.h"
#include "engine/stroke/brush_fragment.h"
#include "vesk/geometry/rect.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vesk {

class CBrushInfo;
class CBrushStroke;
class CDovidBrush;
class CDovidControl;
class CDovidEvent;
class CDovidLayer;
class CDovidSystem;

class CDovidEventBrush
{
public:
    // View pixels a stroke must cover before a direction-dependent ruler decides its direction.
    static constexpr double SNAP_DISTANCE = 15.0;

    explicit CDovidEventBrush(CDovidEvent* owner);
    ~CDovidEventBrush();
    CDovidEventBrush(const CDovidEventBrush&) = delete;
    CDovidEventBrush& operator=(const CDovidEventBrush&) = delete;

    // Settings.
    void SetForceBrushFade(bool b) { forceBrushFade = b; }
    void SetUpdateSeedOnBrushDraw(bool b) { updateSeed = b; }
    bool DelayUpdate() const { return delayUpdate; }
    void UpdateSeedForBrushDraw(CDovidBrush& engine) const;

    // Stroke preparation.
    void SetBrushFeeling(CBrushStroke* stroke);
    void SetDovidBrush(CDovidBrush& engine, bool eraser) const;
    static void SetDovidBrushUpdateInfo(CDovidBrushUpdateInfo& info, const CBrushInfo* brush,
                                        const CDovidControl* control, const CDovidBrush& engine,
                                        const CDovidSystem* system, bool eraserKey);

    // Predicates. DrawableType: 0 drawable, 1 hidden, 2 locked, 3 busy, 4 brush type not drawable.
    int DrawableType() const;
    bool Drawable() const { return DrawableType() == 0; }
    bool BrushTypeOK() const;
    bool DoSnap() const;
    bool ValidKeyState();
    bool CanBeginBrush();

    // Coordinates and targets.
    void ApplyOffset(const CDovidSystem* system, const CDovidLayer* layer, CStrokePoint& point) const;
    void RevertOffset(const CDovidSystem* system, const CDovidLayer* layer, CStrokePoint& point) const;
    void DrawBuffer(const CDovidSystem* system, const CDovidLayer* layer, bool& toLayer, bool& toSelect,
                    bool& toMask) const;

    // Drawing.
    void Draw(CStrokePoint point, bool force, bool update);
    void DrawPoints(std::vector<CStrokePoint>& points, bool update);

    // Snapping of the samples to the active ruler.
    void Snap(CStrokePoint& point);
    void SnapXY(double x, double y, double* outX, double* outY);
    void SnapXY(CBrushStroke* stroke);
    void SnapGrid(double x, double y, double* outX, double* outY);
    void SnapGrid(CBrushStroke* stroke);
    void SnapGuide(double x, double y, double* outX, double* outY);
    void SnapGuide(CBrushStroke* stroke);
    void SnapPara(double x, double y, double* outX, double* outY);
    void SnapPara(CBrushStroke* stroke);
    void Snap3D(double x, double y, double* outX, double* outY);
    void Snap3D(CBrushStroke* stroke);
    static void ParaSnapAdjust(double dx, double dy, double& angle);
    void SnapRedraw();
    int NearestSnapCurveSubdiv() const;

    // Ending.
    void Close(CStrokePoint point);
    void Close();
    void CloseMany(CDovidLayer* layer, const NRECT& rect);
    void CloseManyLiquify(CDovidLayer* layer, const NRECT& rect);
    std::vector<int> RevertFromCopyMany(CDovidLayer* layer, const NRECT& rect, NRECT* canvasRect);
    void SyncCopy(CDovidLayer* layer, const NRECT& rect);
    void CancelDrag(bool& committed);
    void EndBrushing();

    // State.
    bool Active() const { return active; }
    bool SnapDecided() const { return snapDecided; }
    int DrawnCount() const { return drawnCount; }
    const CStrokePoint& LastSample() const { return lastSample; }
    const std::vector<CStrokePoint>& DrawnPoints() const { return drawnPoints; }
    const CDovidBrushUpdateInfo& UpdateInfo() const { return updateInfo; }
    double StrokeDirX() const { return strokeDirX; }
    double StrokeDirY() const { return strokeDirY; }
    // Whether this stroke holds a count of the event compression (released by EndBrushing).
    bool CompressionHeld() const { return compressionHeld; }

    // The record; public for the driver's own files (drawing, snapping, commit).
    CDovidEvent* event;
    bool forceBrushFade = true;
    bool snapDecided = false;
    bool updateSeed = true;
    double strokeDirX = 0;
    double strokeDirY = 0;
    CDovidBrushUpdateInfo updateInfo;
    // Written by the input thread, polled by the UI thread's command guard.
    std::atomic<bool> active{false};
    int32_t drawnCount = 0;
    uint64_t lastUpdateTick = 0;
    bool delayUpdate = false;
    CStrokePoint lastSample;
    std::vector<CStrokePoint> drawnPoints;
    bool compressionHeld = false;
};

} // namespace vesk
