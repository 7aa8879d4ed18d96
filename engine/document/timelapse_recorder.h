// The operation log of a drawing's time-lapse: while recording, commands append their records. The
// document engine holds one and hands it out.
//
// The stroke, shape, selection and layer appenders forward to a log that the file-format side provides:
// start-up code installs a factory (NSetTimelapseLogFactory) and every recorder made afterwards owns a log
// from it and starts recording; with no factory a recorder has no log and does not record. Tests may point
// a recorder at a log of their own (SetLog). Callers test Recording() before they build a record.
#pragma once

#include "engine/base/draw_mutex.h"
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
    // History, clipboard, layer, document, tool and filter edits (formats/oplog/oplog_edit.cpp).
    // Records of the ruler and symmetry settings; the log narrows their doubles to floats.
    struct BrushAlignChangedData
    {
        int32_t kind = 0;
        double angle = 0;
        int32_t count = 0;
        bool enabled = false;
        double x = 0;
        double y = 0;
    };
    struct BrushSymmetryChangedData
    {
        uint64_t flags = 0; // copied unchanged
        int32_t kind = 0;
        double x = 0;
        double y = 0;
        int32_t count = 0;
        bool enabled = false;
        uint64_t options = 0; // copied unchanged
        bool mirror = false;
        double values[6] = {0, 0, 0, 0, 0, 0};
    };
    virtual void CutCommitted(bool /*wholeLayer*/) {}
    virtual void CopyCommitted() {}
    virtual void SelectAllCommitted() {}
    virtual void DeselectCommitted() {}
    virtual void SelectInverseCommitted() {}
    virtual void LayerCreated(int /*addType*/, int /*referenceID*/) {}
    virtual void LayerRenamed(int /*id*/, const std::string& /*utf8Name*/) {}
    virtual void LayerFillCommitted(uint32_t /*color*/) {}
    virtual void LayerMergedDown() {}
    virtual void LayerMergedSelected() {}
    virtual void LayerClear() {}
    virtual void LayerVisibilityChanged(bool /*visible*/) {}
    virtual void LayerOpacityChanged(int /*opacity*/) {}
    virtual void LayerBlendModeChanged(int /*mode*/) {}
    virtual void LayerClippingChanged(bool /*on*/) {}
    virtual void LayerProtectAlphaChanged(bool /*on*/) {}
    virtual void LayerLockedChanged(bool /*on*/) {}
    virtual void LayerReferenceChanged(int /*id*/) {}
    virtual void LayerEffectChanged(int /*a*/, int /*b*/, int /*c*/, int /*d*/) {}
    virtual void LayerMaskChanged(int /*value*/, bool /*flag*/) {}
    virtual void LayerOperationChanged(int /*a*/, int /*b*/) {}
    virtual void BackgroundColorChanged(uint32_t /*color*/) {}
    virtual void BackgroundVisibilityChanged(bool /*visible*/) {}
    virtual void MirrorChanged(bool /*on*/) {}
    virtual void CanvasResize(int /*a*/, int /*b*/, int /*c*/, int /*d*/, int /*e*/, bool /*flag*/) {}
    // lasso false: the form without the lasso values (they are stored as 0).
    virtual void ToolChanged(int /*a*/, int /*b*/, int /*c*/, bool /*lasso*/, bool /*lassoFlag*/,
                             int /*lassoValue*/)
    {
    }
    virtual void BrushAlignChanged(const BrushAlignChangedData& /*d*/) {}
    virtual void BrushSymmetryChanged(const BrushSymmetryChangedData& /*d*/) {}
    virtual void FilterBrightness(double /*a*/, double /*b*/) {}
    virtual void FilterHSV(double /*h*/, double /*s*/, double /*v*/) {}
    virtual void FilterGaussBlur(double /*radius*/) {}
    virtual void FilterUnsharpMask(double /*a*/, double /*b*/) {}
    virtual void FilterChromaticAberration(double /*a*/, double /*b*/) {}

    // Selection, transform and shape edits (formats/oplog/oplog_geometry.cpp). Geometry is the drag's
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

    // Fill, gradient, text and image edits (formats/oplog/oplog_fill.cpp).
    virtual void FillBucket(int /*x*/, int /*y*/, uint32_t /*color*/, const CDovidControl* /*c*/) {}
    virtual void FillLassoFast(const TPoints& /*points*/, uint32_t /*color*/, const CDovidControl* /*c*/,
                               const TPoints& /*exclusion*/)
    {
    }
    virtual void Gradient(double /*x0*/, double /*y0*/, double /*x1*/, double /*y1*/,
                          const CDovidControl* /*c*/)
    {
    }
    virtual void FilterGradientMap(const CGradMapMaker& /*maker*/, const CDovidControl* /*c*/) {}
    // clipboardType: 0 the document's clipboard image, 1 the application's own layer clipboard.
    virtual void PasteCommitted(const CImage32* /*image*/, int /*clipboardType*/, int /*x*/, int /*y*/) {}
    virtual void ImageLayerAdded(const CImage32* /*image*/) {}
    virtual void TextLayerRasterized(int /*value*/, const CImageTile<CImage32, 128>& /*image*/) {}
    // Move-tool commits of the pointer (engine/input/event_mouse_move.cpp), in whole pixels.
    virtual void LayerMoveCommitted(int /*dx*/, int /*dy*/) {}
};

// Makes the log of a new recorder; null (or throwing std::bad_alloc) leaves that recorder without one.
using TTimelapseLogFactory = std::unique_ptr<CTimelapseLog> (*)();
// Set once at start-up, before documents are made; null removes it. Recorders made before keep their log.
void NSetTimelapseLogFactory(TTimelapseLogFactory factory);
TTimelapseLogFactory NTimelapseLogFactory();

// Hooks run without their document's drawing lock, over the whole process (every recorder adds to it).
void NCountUnlockedLogHook();
uint64_t NUnlockedLogHooks();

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
    // The drawing lock of the document the recorder belongs to; hooks called without it held are counted
    // by NCountUnlockedLogHook.
    void SetDocumentLock(const CDrawMutex* lock) { documentLock = lock; }
    void SetRecording(bool on) { recording = on; }
    // Only while recording.
    void RecordLayerActivated(int layerID)
    {
        if (!recording) return;
        CheckLocked();
        records.push_back({Record::kLayerActivated, layerID});
        if (log) log->LayerActivated(layerID);
    }
    // An applied undo or redo step, only while recording.
    void RecordUndoCommitted()
    {
        if (!recording) return;
        CheckLocked();
        records.push_back({Record::kUndoCommitted, 0});
        if (log) log->UndoCommitted();
    }
    void RecordRedoCommitted()
    {
        if (!recording) return;
        CheckLocked();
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
    // History, clipboard, layer, document, tool and filter edits (formats/oplog/oplog_edit.cpp).
    using BrushAlignChangedData = CTimelapseLog::BrushAlignChangedData;
    using BrushSymmetryChangedData = CTimelapseLog::BrushSymmetryChangedData;
    void RecordCutCommitted(bool wholeLayer)
    {
        if (Forward()) log->CutCommitted(wholeLayer);
    }
    void RecordCopyCommitted()
    {
        if (Forward()) log->CopyCommitted();
    }
    void RecordSelectAllCommitted()
    {
        if (Forward()) log->SelectAllCommitted();
    }
    void RecordDeselectCommitted()
    {
        if (Forward()) log->DeselectCommitted();
    }
    void RecordSelectInverseCommitted()
    {
        if (Forward()) log->SelectInverseCommitted();
    }
    // Logged before the layer exists: referenceID is the layer active when the command started, or -1.
    void RecordLayerCreated(int addType, int referenceID)
    {
        if (Forward()) log->LayerCreated(addType, referenceID);
    }
    void RecordLayerRenamed(int id, const std::string& utf8Name)
    {
        if (Forward()) log->LayerRenamed(id, utf8Name);
    }
    void RecordLayerFillCommitted(uint32_t color)
    {
        if (Forward()) log->LayerFillCommitted(color);
    }
    void RecordLayerMergedDown()
    {
        if (Forward()) log->LayerMergedDown();
    }
    void RecordLayerMergedSelected()
    {
        if (Forward()) log->LayerMergedSelected();
    }
    void RecordLayerClear()
    {
        if (Forward()) log->LayerClear();
    }
    // The toggles pass the state after the toggle.
    void RecordLayerVisibilityChanged(bool visible)
    {
        if (Forward()) log->LayerVisibilityChanged(visible);
    }
    void RecordLayerOpacityChanged(int opacity)
    {
        if (Forward()) log->LayerOpacityChanged(opacity);
    }
    void RecordLayerBlendModeChanged(int mode)
    {
        if (Forward()) log->LayerBlendModeChanged(mode);
    }
    void RecordLayerClippingChanged(bool on)
    {
        if (Forward()) log->LayerClippingChanged(on);
    }
    void RecordLayerProtectAlphaChanged(bool on)
    {
        if (Forward()) log->LayerProtectAlphaChanged(on);
    }
    void RecordLayerLockedChanged(bool on)
    {
        if (Forward()) log->LayerLockedChanged(on);
    }
    void RecordLayerReferenceChanged(int id)
    {
        if (Forward()) log->LayerReferenceChanged(id);
    }
    void RecordLayerEffectChanged(int a, int b, int c, int d)
    {
        if (Forward()) log->LayerEffectChanged(a, b, c, d);
    }
    void RecordLayerMaskChanged(int value, bool flag)
    {
        if (Forward()) log->LayerMaskChanged(value, flag);
    }
    void RecordLayerOperationChanged(int a, int b)
    {
        if (Forward()) log->LayerOperationChanged(a, b);
    }
    void RecordBackgroundColorChanged(uint32_t color)
    {
        if (Forward()) log->BackgroundColorChanged(color);
    }
    void RecordBackgroundVisibilityChanged(bool visible)
    {
        if (Forward()) log->BackgroundVisibilityChanged(visible);
    }
    void RecordMirrorChanged(bool on)
    {
        if (Forward()) log->MirrorChanged(on);
    }
    void RecordCanvasResize(int a, int b, int c, int d, int e, bool flag)
    {
        if (Forward()) log->CanvasResize(a, b, c, d, e, flag);
    }
    void RecordToolChanged(int a, int b, int c)
    {
        if (Forward()) log->ToolChanged(a, b, c, false, false, 0);
    }
    void RecordToolChangedWithLasso(int a, int b, int c, bool lassoFlag, int lassoValue)
    {
        if (Forward()) log->ToolChanged(a, b, c, true, lassoFlag, lassoValue);
    }
    void RecordBrushAlignChanged(const BrushAlignChangedData& d)
    {
        if (Forward()) log->BrushAlignChanged(d);
    }
    void RecordBrushSymmetryChanged(const BrushSymmetryChangedData& d)
    {
        if (Forward()) log->BrushSymmetryChanged(d);
    }
    void RecordFilterBrightness(double a, double b)
    {
        if (Forward()) log->FilterBrightness(a, b);
    }
    void RecordFilterHSV(double h, double s, double v)
    {
        if (Forward()) log->FilterHSV(h, s, v);
    }
    void RecordFilterGaussBlur(double radius)
    {
        if (Forward()) log->FilterGaussBlur(radius);
    }
    void RecordFilterUnsharpMask(double a, double b)
    {
        if (Forward()) log->FilterUnsharpMask(a, b);
    }
    void RecordFilterChromaticAberration(double a, double b)
    {
        if (Forward()) log->FilterChromaticAberration(a, b);
    }

    // Selection, transform and shape edits (formats/oplog/oplog_geometry.cpp).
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

    // Fill, gradient, text and image edits (formats/oplog/oplog_fill.cpp).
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
    bool Forward() const
    {
        if (!recording || log == nullptr) return false;
        CheckLocked();
        return true;
    }
    // The log takes no lock of its own: every hook must run under the document's drawing lock. A hook that
    // does not is counted, not refused: tests of single engine calls drive documents on one thread without
    // the lock, while the program's paths are checked through the count.
    void CheckLocked() const
    {
        if (documentLock == nullptr || documentLock->HeldByThisThread()) return;
        NCountUnlockedLogHook();
    }

    const CDrawMutex* documentLock = nullptr;

    std::unique_ptr<CTimelapseLog> owned; // from the factory
    CTimelapseLog* log = nullptr;
    bool recording = false;
    std::vector<Record> records;
};

} // namespace vesk
