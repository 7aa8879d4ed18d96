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

#include "engine/undo/undo_data.h"

namespace vesk {

class CDovidEngine;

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
