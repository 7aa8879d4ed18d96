// The undo history of one open document: a ring of at most 128 steps, each an undo record and a redo
// record in two parallel rings, bounded by a process-wide size limit.
//
// Step i (0 = newest) lives in slot (head - 1 - i) mod 128 of both rings, for i below count. The newest
// -undone steps are undone: their redo records are valid and their effect is not in the document. Every
// slot that does not hold one of the count steps is empty, so Size is what the held steps take: dropping
// steps (a push after undos, DropUndone, the size limit) frees their snapshots at once.
//
// Commands capture a step with BeforePush, fill the returned record and call AfterPush. PopUndo writes the
// step's redo record from the document's current state before handing back the undo record, so no command
// needs code of its own for redo.
//
// Threads: no lock; the callers serialise all calls for one document (the canvas's input thread). The size
// limit is written by the UI thread and read by every push, hence atomic.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/layer/layer_effect.h"
#include "engine/layer/layer_prop.h"
#include "engine/undo/undo_data.h"
#include "vesk/core/progress.h"
#include "vesk/geometry/dirty_rect.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidVector;
class CDovidVectorProp;

class CDovidUndo
{
public:
    static constexpr int kSlots = 128;
    static constexpr int64_t kBaseCutSize = int64_t(64) << 20;

    // The size limit shared by all histories: 64 MiB shifted left by the setting "env/undoCutIndex".
    static std::atomic<int64_t> g_cutSize;
    // The index is clamped to 0..3 (64, 128, 256 or 512 MiB).
    static void SetCutIndex(int index);

    explicit CDovidUndo(CDovidEngine* core);
    ~CDovidUndo();
    CDovidUndo(const CDovidUndo&) = delete;
    CDovidUndo& operator=(const CDovidUndo&) = delete;

    // Every record of both rings emptied; count, head, undone and the edit count back to 0. The serial,
    // the storage mode and the timings stay.
    void Clear();
    CDovidEngine* Core() const { return core; }
    void SetCore(CDovidEngine* c) { core = c; }
    // Storage mode of every packed tile set the history makes: 0 raw pixels, 2 snappy-compressed.
    int Compress() const { return compress; }
    void SetCompress(int mode) { compress = mode; }

    bool CanUndo() const { return count != 0 && count + undone != 0; }
    bool CanRedo() const { return undone != 0; }
    // The record PopUndo or PopRedo would take next; null when there is none.
    CUndoData* NextUndo();
    CUndoData* NextRedo();
    // The records of a slot, 0..127, unchecked.
    CUndoData* DataUndo(int slot) { return &undoData[size_t(slot)]; }
    const CUndoData* DataUndo(int slot) const { return &undoData[size_t(slot)]; }
    CUndoData* DataRedo(int slot) { return &redoData[size_t(slot)]; }
    const CUndoData* DataRedo(int slot) const { return &redoData[size_t(slot)]; }

    // Opens a push: drops (and frees) the undone steps and returns the emptied undo record of the new step.
    CUndoData* BeforePush();
    // Closes the push: the step is counted, the document's edit id raised, the size limit enforced.
    void AfterPush();
    // Keeps the newest steps whose records together stay within g_cutSize (the newest one always) and
    // frees the rest.
    void CutBySize();
    // The rule CutBySize applies to count steps, newest first: the number of steps before the one at
    // which the running 64-bit sum of sizeOf(i) first exceeds limit (at least 1), or count when it never
    // does.
    template <class FSize> static int KeptSteps(int count, uint64_t limit, FSize&& sizeOf)
    {
        uint64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += uint64_t(sizeOf(i));
            if (sum > limit) return std::max(i, 1);
        }
        return count;
    }

    // Marks the next step undone, writes its redo record from the engine's current state and returns its
    // undo record; null when nothing can be undone. A redo record that could not be completed (memory ran
    // out) is left empty (type 0), and RedoIncomplete tells so until the next PopUndo.
    CUndoData* PopUndo(CDovidEngine* engine);
    // Marks the next undone step redone and returns its redo record; null when nothing is undone.
    CUndoData* PopRedo();
    // Forgets the undone steps, freeing their records; nothing can be redone afterwards.
    void DropUndone();

    // Capture of one step per kind (undo_push.cpp). A command calls one of these with the state it is
    // about to change (or, after adding a layer, object or material, the new item's index) and a label of
    // its own, then edits. Every push returns true once its step is recorded. When memory runs out while
    // capturing, the record is emptied and the step is still closed, as an empty step (type 0) that undo
    // and redo pass over, and the push returns false. The rectangle and dirty-map pushes other than the
    // selection ones record nothing (true, undone steps left redoable) for a null rectangle or a dirty map
    // without a dirty tile. Indexes are not checked: they must name existing layers, selections and objects.
    bool PushUndoCore(CDovidEngine* engine, const std::string& label, TProgressCallback progress = nullptr);
    bool PushUndoDpi(int before, int after, const std::string& label);
    bool PushUndoBG(const CDovidEngine* engine, const std::string& label);
    bool PushUndoRotate(TUndoRotType rot, const std::string& label);
    bool PushUndoLC(const CDovidEngine* engine, const std::string& label);
    bool PushUndoGuide(const CDovidEngine* engine, const std::string& label);
    // The tiles of a layer's image that meet rect (layer-image coordinates), or its dirty tiles.
    bool PushUndoRect(const CImageTile64& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoRect(const CImageTile32& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoRect(const CImageTile8& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoRect(const CImageTile1& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoRect(const CImageTile64& image, const CDirtyRect* dirty, int layer,
                      const std::string& label);
    bool PushUndoRect(const CImageTile32& image, const CDirtyRect* dirty, int layer,
                      const std::string& label);
    bool PushUndoRect(const CImageTile8& image, const CDirtyRect* dirty, int layer, const std::string& label);
    bool PushUndoRect(const CImageTile1& image, const CDirtyRect* dirty, int layer, const std::string& label);
    bool PushUndoSelectRect(const CImageTile8& image, const NRECT* rect, int select, CDovidSelect::TType type,
                            const std::string& label);
    bool PushUndoSelectRect(const CImageTile8& image, const CDirtyRect* dirty, int select,
                            CDovidSelect::TType type, const std::string& label);
    bool PushUndoMaskRect(const CImageTile16& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoMaskRect(const CImageTile16& image, const CDirtyRect* dirty, int layer,
                          const std::string& label);
    bool PushUndoPenRect(const CImageTile64& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoPenRect(const CImageTile32& image, const NRECT* rect, int layer, const std::string& label);
    bool PushUndoPenRect(const CImageTile64& image, const CDirtyRect* dirty, int layer,
                         const std::string& label);
    bool PushUndoPenRect(const CImageTile32& image, const CDirtyRect* dirty, int layer,
                         const std::string& label);
    bool PushUndoPenMove(int layer, double dx, double dy, const std::vector<int32_t>& objects,
                         const std::string& label);
    bool PushUndoLayer(const CDovidLayer* layer, int index, const std::string& label);
    bool PushUndoLayer2(const CDovidLayer* layer, const CDovidLayer* second, int index, int secondIndex,
                        const std::string& label);
    bool PushUndoLayerSelect(const CDovidLayer* layer, int index, const CDovidSelect* select,
                             const std::string& label);
    bool PushUndoLayerIndex(CDovidEngine* engine, const std::vector<int>& indices, bool withSelect,
                            const std::string& label);
    bool PushUndoLayerIndexRect(CDovidEngine* engine, const std::vector<int>& indices, const NRECT& rect,
                                bool withCopy, const std::string& label);
    // buffer: the document's liquify displacement map; rect in document coordinates.
    bool PushUndoLayerLiquify(CDovidEngine* engine, const std::vector<int>& indices,
                              const CImageTile64& buffer, const NRECT& rect, const std::string& label);
    bool PushUndoLayerLiquifyDone(CDovidEngine* engine, const std::vector<int>& indices,
                                  const CImageTile64& buffer, const NRECT& rect, const std::string& label);
    bool PushUndoLayerAdd(int index, int activeIndex, const std::string& label);
    bool PushUndoLayerDelete(const CDovidLayer* layer, int index, const std::string& label);
    bool PushUndoLayerCancelFolder(const CDovidEngine* engine, const CDovidLayer* folder, int index,
                                   const std::string& label);
    bool PushUndoLayerInsert(const CDovidEngine* engine, int dst, int src, const std::string& label);
    bool PushUndoLayerInserts(const CDovidEngine* engine, const std::string& label);
    bool PushUndoLayerAddLM(int index, const std::string& label);
    bool PushUndoLayerRemoveLM(const CDovidLayer* layer, int index, const std::string& label);
    bool PushUndoLayerMerge(const CDovidLayer* upper, int upperIndex, const CDovidLayer* lower,
                            int lowerIndex, int flag, const std::string& label);
    bool PushUndoLayerProp(int index, const CDovidLayerProp& prop, const CDovidLayerEffect::Property& effect,
                           const std::string& label);
    bool PushUndoLayerProps(const CDovidEngine* engine, const std::vector<int>& indices,
                            const std::string& label);
    bool PushUndoLayerPropLM(const CDovidLayer* layer, int index, const std::string& label);
    bool PushUndoLayerVisibles(const CDovidEngine* engine, const std::string& label);
    bool PushUndoLayerCombineInFolder(const CDovidEngine* engine, const std::string& label);
    // The layer itself is not read.
    bool PushUndoLayerMove(const CDovidLayer* layer, int index, int dx, int dy, const std::string& label);
    bool PushUndoLayerMoveMany(const std::vector<int>& indices, int dx, int dy, const std::string& label);
    // triples: index, dx, dy per moved layer. Undone as CDovidEngine::MoveEach moves, or with moveTool
    // as the Move tool's commit moves each kind (pen layers, folder masks and all objects of a vector
    // layer included).
    bool PushUndoLayerMoveEach(const std::vector<int32_t>& triples, const std::string& label,
                               bool moveTool = false);
    bool PushUndoVector(const CDovidVector* object, int layer, int index, const std::string& label);
    bool PushUndoVectorAdd(int layer, int index, const std::string& label);
    bool PushUndoVectorDelete(const CDovidVector* object, int layer, int index, const std::string& label);
    bool PushUndoVectorProp(const CDovidVectorProp& prop, int layer, int index, const std::string& label);
    bool PushUndoVectorInsert(int layer, int dst, int src, const std::string& label);
    // The objects moved or turned are the layer's visible selected ones at the time of the push.
    bool PushUndoVectorMoves(const CDovidLayer* layer, int index, double dx, double dy,
                             const std::string& label);
    bool PushUndoVectorRotates(const CDovidLayer* layer, int index, double angle, double cx, double cy,
                               const std::string& label);
    // Material steps keep the layer's active material: its index, colour, kind and placement.
    bool PushUndoMatAdd(const CDovidLayer* layer, int index, const CImageTile32& image,
                        const std::string& label);
    bool PushUndoMatDelete(const CDovidLayer* layer, int index, const std::string& label);
    bool PushUndoMatMove(const CDovidLayer* layer, int index, const std::string& label);
    // The layer itself is not read.
    bool PushUndoMatInsert(const CDovidLayer* layer, int index, int src, int dst, const std::string& label);

    // Bytes held by both records of every slot.
    uint64_t Size() const;

    int Count() const { return count; }
    int Head() const { return head; }
    int Undone() const { return undone; }
    int64_t Serial() const { return serial; }
    int EditCount() const { return editCount; }
    void SetEditCount(int n) { editCount = n; }
    int64_t PushStart() const { return pushStart; }
    // During a push its start tick, afterwards its duration in milliseconds.
    int64_t PushTime() const { return pushTime; }
    bool RedoIncomplete() const { return redoIncomplete; }

private:
    static int Wrap(int slot) { return slot < 0 ? slot + kSlots : slot >= kSlots ? slot - kSlots : slot; }
    // Both records of n slots from first forward, wrapping past 127.
    void ClearSlots(int first, int n);
    // The part of the redo record that reads the document; false when a snapshot could not be made.
    bool FillRedo(CDovidEngine* engine, const CUndoData& undo, CUndoData& redo) const;

    CDovidEngine* core; // not owned
    int32_t compress = kPackedStoreSnappy;
    int64_t serial = 1;
    std::unique_ptr<CUndoData[]> undoData;
    std::unique_ptr<CUndoData[]> redoData;
    int32_t count = 0;
    int32_t head = 0;
    int32_t undone = 0;
    int64_t pushStart = 0;
    int64_t pushTime = 0;
    int32_t editCount = 0;
    bool redoIncomplete = false;
};

} // namespace vesk
