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
class CDovidViewFloating;
class CGradMapMaker;
class CImage32;
class CTextBalloon;
template <class T, int kTileSize> class CImageTile;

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

    // Selection, transform and shape edits (formats/pagestore/oplog_geometry.cpp). Geometry is the drag's
    // box (x, y, w, h), its extent along the screen axes (rw, rh) and the view rotation in radians.
    virtual void SelectRect(double /*x*/, double /*y*/, double /*w*/, double /*h*/, double /*rw*/,
                            double /*rh*/, double /*rotation*/, int /*op*/)
    {
    }
    virtual void SelectEllipse(double /*x*/, double /*y*/, double /*w*/, double /*h*/, double /*rw*/,
                               double /*rh*/, double /*rotation*/, int /*op*/)
    {
    }
    virtual void SelectSuperEllipse(double /*x*/, double /*y*/, double /*w*/, double /*h*/, double /*rw*/,
                                    double /*rh*/, double /*rotation*/, double /*rounding*/, int /*op*/)
    {
    }
    virtual void SelectWand(int /*x*/, int /*y*/, int /*op*/, const CDovidControl* /*c*/) {}
    virtual void SelectMove(int /*dx*/, int /*dy*/) {}
    virtual void TransformFromFloating(const CDovidViewFloating* /*f*/, int /*filter*/) {}
    virtual void TransformMove(const CDovidViewFloating* /*f*/) {}

    // Fill, gradient, text and image edits (formats/pagestore/oplog_fill.cpp).
    virtual void FillBucket(int /*x*/, int /*y*/, uint32_t /*color*/, const CDovidControl* /*c*/) {}
    virtual void FillLassoFast(const TPoints& /*points*/, uint32_t /*color*/, const CDovidControl* /*c*/,
                               const TPoints& /*exclusion*/)
    {
    }
    virtual void Gradient(double /*x0*/, double /*y0*/, double /*x1*/, double /*y1*/,
                          const CDovidControl* /*c*/)
    {
    }
    // Move-tool commits of the pointer (engine/input/event_mouse_move.cpp), in whole pixels.
    virtual void LayerMoveCommitted(int /*dx*/, int /*dy*/) {}
    virtual void FilterGradientMap(const CGradMapMaker& /*maker*/, const CDovidControl* /*c*/) {}
    // clipboardType: 0 the document's clipboard image, 1 the application's own layer clipboard.
    virtual void PasteCommitted(const CImage32* /*image*/, int /*clipboardType*/, int /*x*/, int /*y*/) {}
    virtual void ImageLayerAdded(const CImage32* /*image*/) {}
    virtual void TextLayerRasterized(int /*value*/, const CImageTile<CImage32, 128>& /*image*/) {}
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

    // Selection, transform and shape edits (formats/pagestore/oplog_geometry.cpp).
    void RecordSelectRectCommitted(double x, double y, double w, double h, double rw, double rh,
                                   double rotation, int op)
    {
        if (Forward()) log->SelectRect(x, y, w, h, rw, rh, rotation, op);
    }
    void RecordSelectEllipseCommitted(double x, double y, double w, double h, double rw, double rh,
                                      double rotation, int op)
    {
        if (Forward()) log->SelectEllipse(x, y, w, h, rw, rh, rotation, op);
    }
    void RecordSelectSuperEllipseCommitted(double x, double y, double w, double h, double rw, double rh,
                                           double rotation, double rounding, int op)
    {
        if (Forward()) log->SelectSuperEllipse(x, y, w, h, rw, rh, rotation, rounding, op);
    }
    // The clicked pixel, the operation and the shared tool settings (nothing logged without them).
    void RecordSelectWandFromControl(int x, int y, int op, const CDovidControl* c)
    {
        if (Forward()) log->SelectWand(x, y, op, c);
    }
    void RecordSelectMoveCommitted(int dx, int dy)
    {
        if (Forward()) log->SelectMove(dx, dy);
    }
    // A committed floating transform: its parameters, then its aligned offset (nothing without one).
    void RecordTransformFromFloating(const CDovidViewFloating* f, int filter)
    {
        if (Forward()) log->TransformFromFloating(f, filter);
    }
    void RecordTransformMoveCommitted(const CDovidViewFloating* f)
    {
        if (Forward()) log->TransformMove(f);
    }

    // Fill, gradient, text and image edits (formats/pagestore/oplog_fill.cpp).
    void RecordFillBucketFromControl(int x, int y, uint32_t color, const CDovidControl* c)
    {
        if (Forward()) log->FillBucket(x, y, color, c);
    }
    // exclusion: the document's exclusion points, logged when the settings use them.
    void RecordFillLassoFastFromControl(const CTimelapseLog::TPoints& points, uint32_t color,
                                        const CDovidControl* c, const CTimelapseLog::TPoints& exclusion)
    {
        if (Forward()) log->FillLassoFast(points, color, c, exclusion);
    }
    void RecordGradientFromControl(double x0, double y0, double x1, double y1, const CDovidControl* c)
    {
        if (Forward()) log->Gradient(x0, y0, x1, y1, c);
    }
    void RecordFilterGradientMap(const CGradMapMaker& maker, const CDovidControl* c)
    {
        if (Forward()) log->FilterGradientMap(maker, c);
    }
    void RecordPasteCommitted(const CImage32* image, int clipboardType, int x, int y)
    {
        if (Forward()) log->PasteCommitted(image, clipboardType, x, y);
    }
    void RecordImageLayerAdded(const CImage32* image)
    {
        if (Forward()) log->ImageLayerAdded(image);
    }
    void RecordTextLayerRasterized(int value, const CImageTile<CImage32, 128>& image)
    {
        if (Forward()) log->TextLayerRasterized(value, image);
    }
    // Move-tool commits of the pointer (engine/input/event_mouse_move.cpp).
    void RecordLayerMoveCommitted(int dx, int dy)
    {
        if (Forward()) log->LayerMoveCommitted(dx, dy);
    }

private:
    bool Forward() const { return recording && log != nullptr; }

    std::unique_ptr<CTimelapseLog> owned; // from the factory
    CTimelapseLog* log = nullptr;
    bool recording = false;
    std::vector<Record> records;
};

} // namespace vesk
