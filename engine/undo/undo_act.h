// Undo and redo of one step of a document: the step's record is popped from the history, written back into
// the document and its view, and the refresh flags for the main window are returned.
//
// An undo record holds the state before its step and a redo record the state after it, so one routine
// applies a record whichever direction popped it; only a few kinds look at the direction (rotations,
// additions and deletions, moves).
//
// Threads: the caller's thread, which must be the only one using the document and its history meanwhile.
// Whole-document restores and canvas rotations spread their pixel work over the engine's workers.
#pragma once

#include <cstdint>

#include "vesk/geometry/rect.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidUndo;
class CUndoData;

// What undo and redo need of the canvas view and of the after-edit bookkeeping. The canvas view implements
// it; partial redraws use the same redraw request as a full UpdateView.
class CDovidUndoView
{
public:
    virtual ~CDovidUndoView() = default;
    // The whole view marked for redrawing.
    virtual void AddDirty() = 0;
    virtual void UpdateView() = 0;
    // Redraws a rectangle in canvas coordinates now.
    virtual void UpdateViewPart(int x, int y, int w, int h) = 0;
    // Centres the view on the canvas (after the canvas size changed).
    virtual void SetViewCenter() = 0;
    // After-edit bookkeeping of a changed layer (edit mark, derived images, view dirt): the whole layer, a
    // rectangle in layer coordinates, or the whole layer telling whether it is the active one.
    virtual void LayerEdit(CDovidLayer* layer) = 0;
    virtual void LayerEdit(CDovidLayer* layer, const NRECT& rect) = 0;
    virtual void LayerEdit(CDovidLayer* layer, bool active) = 0;
    // The same for a layer's mask.
    virtual void LayerMaskEdit(CDovidLayer* layer) = 0;
    virtual void LayerMaskEdit(CDovidLayer* layer, const NRECT& rect) = 0;
};

class CDovidUndoAct
{
public:
    // How the last applied record went.
    enum TStatus : int32_t {
        kApplied = 0,       // written back (or nothing to write: an empty or unknown record)
        kNothing = 1,       // nothing to undo or redo
        kRestoreFailed = 2, // a snapshot could not be restored (memory ran out); the view was redrawn whole
    };

    // Direction 0 undoes, 1 redoes. Returns the refresh flags (0 when nothing was applied); outType gets the
    // applied record's type, -1 when nothing was popped. The view may be null (no redraws). status, when
    // given, tells whether a restore failed; the failure never escapes.
    static int Undo(CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history, int& outType,
                    TStatus* status = nullptr);
    static int Redo(CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history, int& outType,
                    TStatus* status = nullptr);
    static int UndoRedo(int direction, CDovidEngine* engine, CDovidUndoView* view, CDovidUndo* history,
                        int& outType, TStatus* status = nullptr);

    // Inserts a new layer at index and restores it from the record's layer snapshot, marked edited. False
    // when the table is full or the snapshot could not be restored.
    static bool LayerReviveByUndoRedo(CDovidEngine* engine, const CUndoData& record, int index);

    // Applies a record of the layer-structure, property, vector and material kinds (20-46); false when a
    // restore failed.
    static bool ApplyLayerStep(const CUndoData& record, int direction, CDovidEngine& engine,
                               CDovidUndoView* view);
    // The refresh flags of a record type (0 outside 1-49); full receives whether the whole view is redrawn
    // afterwards rather than only the rectangle the record wrote.
    static int RowFlags(int type, bool* full);

    // Test hook: runs before every snapshot restore; a throw (std::bad_alloc) stands for memory running out.
    static inline void (*restoreHook)() = nullptr;
};

} // namespace vesk
