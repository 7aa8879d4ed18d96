// The operation log of a drawing's time-lapse: while recording, commands append their records. The
// document engine holds one and hands it out.
//
// The stroke, shape, selection and layer appenders forward to a log that the file-format side installs
// (SetLog); with none installed they record nothing. Callers test Recording() before they build a record.
#pragma once

#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

class CDovidControl;
class CTextBalloon;

// What the operation log receives; every entry does nothing unless overridden.
class CTimelapseLog
{
public:
    using TPoints = std::vector<CVector2<double>>;
    virtual ~CTimelapseLog() = default;
    virtual void BrushStroke(double /*x*/, double /*y*/, double /*pressure*/, const CDovidControl* /*c*/) {}
    // hasPoint false: the stroke ended without a closing sample.
    virtual void StrokeEnd(bool /*hasPoint*/, double /*x*/, double /*y*/, double /*pressure*/) {}
    virtual void ShapeDraw(int /*kind*/, double /*x*/, double /*y*/, double /*w*/, double /*h*/,
                           double /*rw*/, double /*rh*/, double /*rotation*/, const TPoints& /*points*/,
                           uint32_t /*color*/, const CDovidControl* /*c*/)
    {
    }
    virtual void FillLasso(const TPoints& /*points*/, uint32_t /*color*/, const CDovidControl* /*c*/) {}
    virtual void SelectPolygon(const TPoints& /*points*/, int /*op*/, bool /*close*/) {}
    virtual void SelectLasso(const TPoints& /*points*/, int /*op*/) {}
    virtual void LayerSelected(const std::vector<int>& /*ids*/) {}
    virtual void LiquifyCommitted() {}
    // Layer order, duplicate, remove and folder commands (engine/command/layer_order.cpp).
    virtual void LayerReordered(int /*belowID*/, int /*movedID*/, int /*parentID*/) {}
    virtual void LayerDupulicate() {}
    virtual void LayersRemoved() {}
    virtual void LayerCombineInFolder() {}
    virtual void LayerFolderOpenChanged(int /*id*/, bool /*open*/) {}
    // Material and vector-object commands (engine/command/layer_material.cpp); text in UTF-8.
    virtual void TextFromBalloon(int /*kind*/, double /*x*/, double /*y*/, const CTextBalloon& /*style*/,
                                 const std::string& /*text*/)
    {
    }
    // Drag tools (engine/input/event_drag.cpp).
    virtual void SelectRect(int /*op*/, double /*x*/, double /*y*/, double /*w*/, double /*h*/, double /*rw*/,
                            double /*rh*/, double /*rotation*/)
    {
    }
    virtual void SelectEllipse(int /*op*/, double /*x*/, double /*y*/, double /*w*/, double /*h*/,
                               double /*rw*/, double /*rh*/, double /*rotation*/)
    {
    }
    virtual void SelectSuperEllipse(int /*op*/, double /*x*/, double /*y*/, double /*w*/, double /*h*/,
                                    double /*rw*/, double /*rh*/, double /*rotation*/, double /*roundness*/)
    {
    }
    virtual void FillBucket(int /*x*/, int /*y*/, uint32_t /*color*/, const CDovidControl* /*c*/) {}
    virtual void SelectWand(int /*x*/, int /*y*/, int /*op*/, const CDovidControl* /*c*/) {}
    virtual void SelectMove(int /*dx*/, int /*dy*/) {}
    virtual void Gradient(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                          const CDovidControl* /*c*/)
    {
    }
    // Move-tool commits of the pointer (engine/input/event_mouse_move.cpp), in whole pixels.
    virtual void LayerMoveCommitted(int /*dx*/, int /*dy*/) {}
};

class TimelapseRecorder
{
public:
    struct Record
    {
        enum Kind : int32_t { kLayerActivated = 1, kUndoCommitted = 2, kRedoCommitted = 3 };
        Kind kind = kLayerActivated;
        int32_t value = 0;
    };

    bool Recording() const { return recording; }
    void SetRecording(bool on) { recording = on; }
    // Only while recording.
    void RecordLayerActivated(int layerID)
    {
        if (recording) records.push_back({Record::kLayerActivated, layerID});
    }
    // An applied undo or redo step, only while recording.
    void RecordUndoCommitted()
    {
        if (recording) records.push_back({Record::kUndoCommitted, 0});
    }
    void RecordRedoCommitted()
    {
        if (recording) records.push_back({Record::kRedoCommitted, 0});
    }
    const std::vector<Record>& Records() const { return records; }

    // The log the appenders below forward to; not owned, null for none.
    void SetLog(CTimelapseLog* l) { log = l; }
    CTimelapseLog* Log() const { return log; }
    // Each forwards only while recording and with a log installed.
    void RecordBrushStroke(double x, double y, double pressure, const CDovidControl* c)
    {
        if (Forward()) log->BrushStroke(x, y, pressure, c);
    }
    void RecordStrokeEnd(double x, double y, double pressure)
    {
        if (Forward()) log->StrokeEnd(true, x, y, pressure);
    }
    void RecordStrokeEnd()
    {
        if (Forward()) log->StrokeEnd(false, 0, 0, 0);
    }
    void RecordShapeDrawFromControl(int kind, double x, double y, double w, double h, double rw, double rh,
                                    double rotation, const CTimelapseLog::TPoints& points, uint32_t color,
                                    const CDovidControl* c)
    {
        if (Forward()) log->ShapeDraw(kind, x, y, w, h, rw, rh, rotation, points, color, c);
    }
    void RecordFillLassoFromControl(const CTimelapseLog::TPoints& points, uint32_t color,
                                    const CDovidControl* c)
    {
        if (Forward()) log->FillLasso(points, color, c);
    }
    void RecordSelectPolygonCommitted(const CTimelapseLog::TPoints& points, int op, bool close)
    {
        if (Forward()) log->SelectPolygon(points, op, close);
    }
    void RecordSelectLassoCommitted(const CTimelapseLog::TPoints& points, int op)
    {
        if (Forward()) log->SelectLasso(points, op);
    }
    void RecordLayerSelected(const std::vector<int>& ids)
    {
        if (Forward()) log->LayerSelected(ids);
    }
    void RecordLiquifyCommitted()
    {
        if (Forward()) log->LiquifyCommitted();
    }
    // Layer order, duplicate, remove and folder commands (engine/command/layer_order.cpp).
    void RecordLayerReordered(int belowID, int movedID, int parentID)
    {
        if (Forward()) log->LayerReordered(belowID, movedID, parentID);
    }
    void RecordLayerDupulicate()
    {
        if (Forward()) log->LayerDupulicate();
    }
    void RecordLayersRemoved()
    {
        if (Forward()) log->LayersRemoved();
    }
    void RecordLayerCombineInFolder()
    {
        if (Forward()) log->LayerCombineInFolder();
    }
    void RecordLayerFolderOpenChanged(int id, bool open)
    {
        if (Forward()) log->LayerFolderOpenChanged(id, open);
    }
    // Material and vector-object commands (engine/command/layer_material.cpp).
    void RecordTextFromBalloon(int kind, double x, double y, const CTextBalloon& style,
                               const std::string& text)
    {
        if (Forward()) log->TextFromBalloon(kind, x, y, style, text);
    }
    // Drag tools (engine/input/event_drag.cpp).
    void RecordSelectRectCommitted(int op, double x, double y, double w, double h, double rw, double rh,
                                   double rotation)
    {
        if (Forward()) log->SelectRect(op, x, y, w, h, rw, rh, rotation);
    }
    void RecordSelectEllipseCommitted(int op, double x, double y, double w, double h, double rw, double rh,
                                      double rotation)
    {
        if (Forward()) log->SelectEllipse(op, x, y, w, h, rw, rh, rotation);
    }
    void RecordSelectSuperEllipseCommitted(int op, double x, double y, double w, double h, double rw,
                                           double rh, double rotation, double roundness)
    {
        if (Forward()) log->SelectSuperEllipse(op, x, y, w, h, rw, rh, rotation, roundness);
    }
    void RecordFillBucketFromControl(int x, int y, uint32_t color, const CDovidControl* c)
    {
        if (Forward()) log->FillBucket(x, y, color, c);
    }
    void RecordSelectWandFromControl(int x, int y, int op, const CDovidControl* c)
    {
        if (Forward()) log->SelectWand(x, y, op, c);
    }
    void RecordSelectMoveCommitted(int dx, int dy)
    {
        if (Forward()) log->SelectMove(dx, dy);
    }
    void RecordGradientFromControl(double x1, double y1, double x2, double y2, const CDovidControl* c)
    {
        if (Forward()) log->Gradient(x1, y1, x2, y2, c);
    }
    // Move-tool commits of the pointer (engine/input/event_mouse_move.cpp).
    void RecordLayerMoveCommitted(int dx, int dy)
    {
        if (Forward()) log->LayerMoveCommitted(dx, dy);
    }

private:
    bool Forward() const { return recording && log != nullptr; }

    CTimelapseLog* log = nullptr;
    bool recording = false;
    std::vector<Record> records;
};

} // namespace vesk
