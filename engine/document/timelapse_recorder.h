// The operation log of a drawing's time-lapse: while recording, commands append their records. The
// document engine holds one and hands it out.
//
// The stroke, shape, selection and layer appenders forward to a log that the file-format side provides:
// start-up code installs a factory (NSetTimelapseLogFactory) and every recorder made afterwards owns a log
// from it and starts recording; with no factory a recorder has no log and does not record. Tests may point
// a recorder at a log of their own (SetLog). Callers test Recording() before they build a record.
#pragma once

#include "vesk/geometry/vector2.h"

#include <cstdint>
#include <memory>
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
    // The active layer, undo and redo (engine.cpp, engine/undo).
    virtual void LayerActivated(int /*layerID*/) {}
    virtual void UndoCommitted() {}
    virtual void RedoCommitted() {}
    // History, clipboard, layer, document, tool and filter edits (formats/pagestore/oplog_edit.cpp).
};

// Makes the log of a new recorder; null (or throwing std::bad_alloc) leaves that recorder without one.
using TTimelapseLogFactory = std::unique_ptr<CTimelapseLog> (*)();
// Set once at start-up, before documents are made; null removes it. Recorders made before keep their log.
void NSetTimelapseLogFactory(TTimelapseLogFactory factory);
TTimelapseLogFactory NTimelapseLogFactory();

class TimelapseRecorder
{
public:
    struct Record
    {
        enum Kind : int32_t { kLayerActivated = 1, kUndoCommitted = 2, kRedoCommitted = 3 };
        Kind kind = kLayerActivated;
        int32_t value = 0;
    };

    // With a factory installed: owns a log from it and records.
    TimelapseRecorder();
    ~TimelapseRecorder();
    TimelapseRecorder(const TimelapseRecorder&) = delete;
    TimelapseRecorder& operator=(const TimelapseRecorder&) = delete;

    bool Recording() const { return recording; }
    void SetRecording(bool on) { recording = on; }
    // Only while recording.
    void RecordLayerActivated(int layerID)
    {
        if (!recording) return;
        records.push_back({Record::kLayerActivated, layerID});
        if (log) log->LayerActivated(layerID);
    }
    // An applied undo or redo step, only while recording.
    void RecordUndoCommitted()
    {
        if (!recording) return;
        records.push_back({Record::kUndoCommitted, 0});
        if (log) log->UndoCommitted();
    }
    void RecordRedoCommitted()
    {
        if (!recording) return;
        records.push_back({Record::kRedoCommitted, 0});
        if (log) log->RedoCommitted();
    }
    const std::vector<Record>& Records() const { return records; }

    // The log the appenders below forward to; not owned, null for none. The factory's log stays owned
    // (and unused) while another is set.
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
    // History, clipboard, layer, document, tool and filter edits (formats/pagestore/oplog_edit.cpp).

private:
    bool Forward() const { return recording && log != nullptr; }

    std::unique_ptr<CTimelapseLog> owned; // from the factory
    CTimelapseLog* log = nullptr;
    bool recording = false;
    std::vector<Record> records;
};

} // namespace vesk
