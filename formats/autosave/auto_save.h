// The incremental auto-save of one open document: a page-store file that follows the document while the
// user pauses. A timer asks NeedProcess on every tick and calls Process while it answers true; a pass
// writes the changed layers in slices of bounded size, then the description, then commits. Until that
// commit the file keeps its previous committed state, so a crash at any moment loses at most the pass in
// progress.
//
// A pass commits only complete state: a layer counts as written only once its tile tasks have all
// succeeded, a failed wait drops the pass (the next slice starts a new one), and a failed description write
// or commit stops the auto-save of that document for good, the file left at its last commit. The auto-save
// never marks the document saved nor touches the user's edited flags: the user's own file was not written.
// Which tiles the next pass may skip is kept in each layer's save marks, which a pass's commit updates.
//
// Threads: every operation runs on the UI thread. A slice holds the document's drawing lock while it reads
// the document and waits for every tile task it started before it returns; the tile tasks run on the CPU
// pool and never take that lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "formats/autosave/path_file.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pxvinfo_generated.h"
#include "vesk/core/base.h"
#include "vesk/core/progress.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidUndo;
class CFontList;
class PXVSaveInfo;
struct PXVOpenInfo;

// Read by every auto-save state when it is constructed. Stream collection (on at start): streams the new
// description no longer names are released by the commit that publishes it. Keep-for-verify (off at start):
// the ids released are also kept in the state's verify set, which every commit empties first.
extern std::atomic<bool> NFLAGS_pxv_enable_stream_gc;
extern std::atomic<bool> NFLAGS_pxv_keep_delete_vidx_for_verify;

// Makes the auto-save folder (with missing parents) or checks the one there: it must be a real folder, not
// a link, owned by this user; group and world access is taken away. False when it cannot be made private.
// Temporaries that killed auto-save passes left there are removed (NSweepTemporaries).
bool PrepareAutoSaveFolder(const nstring& folder);

class DovidPXVAutoSave
{
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<uint64_t()>;

    // Results of Process.
    enum TSlice : int {
        kSlicePassStarted = 0, // a new pass began; the streams given up were released
        kSliceLayers = 1,      // layer records were written
        kSliceCommitted = 2,   // the description was written and committed, or a pending commit was made
        kSliceNothing = 3,     // nothing to do
    };

    static constexpr uint64_t kSaveIntervalMs = 10000; // since the last completed pass
    static constexpr uint64_t kQuietMs = 5000;         // since the last activity
    static constexpr uint64_t kSliceBytes = 0x320000;  // a slice stops adding layers past this many bytes

    // The clock behind the timing rules; NTick when none is given.
    DovidPXVAutoSave();
    explicit DovidPXVAutoSave(TClock clock);
    // Closes an open file without a commit.
    ~DovidPXVAutoSave();
    DovidPXVAutoSave(const DovidPXVAutoSave&) = delete;
    DovidPXVAutoSave& operator=(const DovidPXVAutoSave&) = delete;

    // A new auto-save file at path: the whole document saved into it and committed, the document attached
    // to it. False when the file cannot be created or the save fails (the store is then closed).
    bool SetupFromEngineAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& autoSavePath,
                                  PXVSaveInfo* saveInfo);
    // Opens the QVZ document at sourcePath through a copy at autoSavePath that becomes the auto-save file.
    // False, with nothing copied, when the source is no valid QVZ file; false, with the copy deleted, when
    // it cannot be opened or loaded.
    bool SetupFromPXVAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& autoSavePath,
                               const nstring& sourcePath, CFontList* fontList, PXVOpenInfo* openInfo,
                               TProgressCallback progress = nullptr);
    // Reopens the auto-save file an earlier run left and goes on saving into it; the file is kept when the
    // document is closed. False when it is no valid QVZ file or cannot be loaded (nothing is deleted).
    bool ResumeAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& autoSavePath,
                         CFontList* fontList, PXVOpenInfo* openInfo, TProgressCallback progress = nullptr);
    // Ends auto-saving: the layers forget their streams, the file is closed without a commit.
    void Detach(CDovidEngine* engine);
    // Closes the file without a further commit and counts as detached; the layers are left alone (the
    // document is going away).
    void CloseStore();

    // Whether a slice is due now.
    bool NeedProcess(CDovidEngine* engine, CDovidUndo* undo);
    // One slice (TSlice). Exceptions: PXVError "Fail to wait all future." when tile tasks failed (the pass
    // is dropped and a later one, due kQuietMs later, starts afresh); any error building a layer's record,
    // writing the description or committing sets failed and passes on. Nothing is committed after either.
    int Process(CDovidEngine* engine, CDovidUndo* undo);
    // Brings the file completely up to date, blocking; true when it is. Errors of the slices pass on, after
    // any commit still pending was made.
    bool UpdateAutoSaveFileForCopyBlocking(CDovidEngine* engine, CDovidUndo* undo);
    // Brings the file up to date, then copies it to destPXVPath through a temporary beside it.
    // std::runtime_error "destPXVPath is not set" for an empty destination, with the file untouched.
    bool CopyAs(CDovidEngine* engine, CDovidUndo* undo, const nstring& destPXVPath);
    // Attached, nothing new since the state the file holds, and quiet for at least kQuietMs.
    bool IsIdle(CDovidEngine* engine, CDovidUndo* undo);
    // The user is active: the next pass waits kQuietMs from now.
    void Postponement();
    // The file holds the state of the undo id as it is now.
    void UpdateLastSavedID(CDovidUndo* undo);
    // The commit counter of the open store; of the file at the auto-save path when none is open.
    int64_t CurrentAutoSavedPageId() const;

    bool Attached() const { return attached != 0; }
    bool Failed() const { return failed != 0; }
    bool DiscardOnClose() const { return discardOnClose != 0; }
    void SetDiscardOnClose(bool on) { discardOnClose = on ? 1 : 0; }
    const nstring& AutoSavePath() const { return autoSavePath; }
    DovidPXVPathFile& PathFile() { return pathFile; }
    const DovidPXVPathFile& PathFile() const { return pathFile; }
    pxvpack::PXVPackerEncode& Packer() { return packer; }
    // Released stream ids kept for verification (keep-for-verify on): those of the last commit.
    const std::set<int64_t>& VerifySet() const { return verifySet; }
    // Statistics of released and allocated stream ids, set by the driver before every tick.
    void SetStatistics(bool on) { packer.statsLog = on; }

    int64_t PassId() const { return passId; }
    int64_t SavedId() const { return savedId; }
    int32_t NextLayer() const { return nextLayer; }
    uint64_t PassBytes() const { return passBytes; }
    int64_t PassTime() const { return passTime; }
    // Milliseconds of the clock since the pass in progress (or the last one) began.
    int64_t SincePassStart() const { return int64_t(Now()) - passStartTick; }
    void SetClock(TClock clock);

private:
    uint64_t Now() const;
    bool HasChanges(CDovidEngine* engine, CDovidUndo* undo);
    bool TimingMet() const;
    int InternalProcess(CDovidEngine* engine, CDovidUndo* undo);
    bool SameLayersAsPass(CDovidEngine* engine) const;
    int StartPass(CDovidEngine* engine, int64_t undoId);
    int LayerChunk(CDovidEngine* engine);
    int EndPass(CDovidEngine* engine, int64_t undoId);
    void AbandonPass();
    void ReleaseStreams(const std::vector<int64_t>& ids);
    void Finalize(PXVSaveInfo& saveInfo);
    void CommitPending();
    bool AttachOpened(CDovidEngine* engine, CDovidUndo* undo, const nstring& path, CFontList* fontList,
                      PXVOpenInfo* openInfo, TProgressCallback progress);
    void MarkAttached(CDovidUndo* undo, const nstring& path);
    void DropStore();

    int64_t passId = 0;
    int64_t savedId = 0;
    int64_t lastSaveTick = 0;
    int64_t lastActivityTick = 0;
    int64_t passTime = 0;
    int64_t passStartTick = 0;
    pxvpack::PXVPackerEncode packer;
    std::set<int64_t> verifySet;
    uint8_t failed = 0;
    uint64_t passBytes = 0;
    int32_t nextLayer = -1;
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> layerRecords;
    flatbuffers::FlatBufferBuilder builder{1024};
    uint8_t attached = 0;
    nstring autoSavePath;
    uint8_t discardOnClose = 1;
    DovidPXVPathFile pathFile;

    TClock clock;
    // The choices of the pass in progress (the streams and tile marks of the layers written so far); the
    // layers take them only when the pass's commit succeeds.
    std::unique_ptr<PXVSaveInfo> passInfo;
    // The layers whose records the pass holds, in order.
    std::vector<const CDovidLayer*> passLayers;
};

} // namespace vesk
