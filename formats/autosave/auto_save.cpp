#include "formats/autosave/auto_save.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/document/draw_lock.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/layer_overlay.h"
#include "engine/undo/undo_history.h"
#include "formats/native/safe_save.h"
#include "formats/pagedoc/doc_describe.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_store.h"
#include "formats/pagestore/page_stream.h"
#include "formats/pagestore/qvz_check.h"
#include "formats/pagestore/schema.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"
#include "vesk/core/tick.h"

namespace vesk {

std::atomic<bool> NFLAGS_pxv_enable_stream_gc{true};
std::atomic<bool> NFLAGS_pxv_keep_delete_vidx_for_verify{false};

bool PrepareAutoSaveFolder(const nstring& folder)
{
    if (!NMakePrivateFolder(folder)) return false;
    // Side files and stores of auto-save passes that were killed half-way.
    NSweepTemporaries(folder);
    return true;
}

namespace {

// Two names of one file (a link, or the same path spelt apart).
bool SameFile(const nstring& a, const nstring& b)
{
    std::error_code error;
    return std::filesystem::equivalent(std::filesystem::u8path(nstring_to_utf8(a)),
                                       std::filesystem::u8path(nstring_to_utf8(b)), error);
}

// The store publishes the working state as it is; used only when no pass is half done.
void CommitStore(pxvpack::PXVPackerEncode& packer)
{
    std::lock_guard<std::mutex> lock(packer.Mutex());
    packer.SetModified(false);
    if (pagestore::PageStore* store = packer.Store()) store->Commit();
}

} // namespace

DovidPXVAutoSave::DovidPXVAutoSave() : DovidPXVAutoSave(TClock()) {}

DovidPXVAutoSave::DovidPXVAutoSave(TClock clock) : clock(std::move(clock))
{
    const int64_t now = int64_t(Now());
    lastSaveTick = now;
    lastActivityTick = now;
    passStartTick = now;
    packer.streamGc = NFLAGS_pxv_enable_stream_gc.load();
    packer.keepDeletedForVerify = NFLAGS_pxv_keep_delete_vidx_for_verify.load();
}

DovidPXVAutoSave::~DovidPXVAutoSave()
{
    // The pass's choices go first: they may name the store's streams.
    passInfo.reset();
    packer.Close();
}

void DovidPXVAutoSave::SetClock(TClock c)
{
    clock = std::move(c);
}

uint64_t DovidPXVAutoSave::Now() const
{
    return clock ? clock() : NTick();
}

void DovidPXVAutoSave::MarkAttached(CDovidUndo* undo, const nstring& path)
{
    autoSavePath = path;
    attached = 1;
    failed = 0;
    nextLayer = -1;
    layerRecords.clear();
    passLayers.clear();
    builder.Clear();
    passId = savedId = undo->Serial();
    const int64_t now = int64_t(Now());
    lastSaveTick = now;
    lastActivityTick = now;
}

void DovidPXVAutoSave::DropStore()
{
    passInfo.reset();
    nextLayer = -1;
    layerRecords.clear();
    passLayers.clear();
    builder.Clear();
    attached = 0;
    packer.Close();
}

bool DovidPXVAutoSave::SetupFromEngineAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& path,
                                                PXVSaveInfo* saveInfo)
{
    if (engine == nullptr || undo == nullptr || path.empty() || attached) return false;
    PXVSaveInfo scratch;
    if (saveInfo == nullptr) saveInfo = &scratch;
    const bool existed = IsFileExists(path);
    packer.Close();
    // A file made here holds nothing committed worth keeping, whether the store could not even be laid out
    // in it or the save failed; one found there is left alone.
    if (!packer.Open(path)) {
        if (!existed) NRemoveFile(path);
        return false;
    }
    if (!SaveAsPXVAndAttach(engine, packer, saveInfo)) {
        packer.Close();
        if (!existed) NRemoveFile(path);
        return false;
    }
    MarkAttached(undo, path);
    discardOnClose = 1;
    return true;
}

bool DovidPXVAutoSave::AttachOpened(CDovidEngine* engine, CDovidUndo* undo, const nstring& path,
                                    CFontList* fontList, PXVOpenInfo* openInfo, TProgressCallback progress)
{
    NInstallSnapshotEntryLoader();
    packer.Close();
    if (!packer.Open(path)) return false;
    PXVOpenInfo scratch;
    if (openInfo == nullptr) openInfo = &scratch;
    pagestore::ReadOnlyPageStoreAdapter view(packer.Store());
    if (!AttachPXV(engine, &view, packer.streamGc, packer.Tracker(), fontList, openInfo, progress)) {
        packer.Close();
        return false;
    }
    MarkAttached(undo, path);
    return true;
}

bool DovidPXVAutoSave::SetupFromPXVAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& autoSave,
                                             const nstring& sourcePath, CFontList* fontList,
                                             PXVOpenInfo* openInfo, TProgressCallback progress)
{
    if (engine == nullptr || undo == nullptr || autoSave.empty() || attached) return false;
    if (!IsValidPXVFile(sourcePath)) return false;
    // The copy is deleted when attaching fails: it must never be the source itself.
    if (sourcePath == autoSave || SameFile(sourcePath, autoSave)) return false;
    if (!NCopyFileWritable(sourcePath, autoSave)) return false;
    if (!AttachOpened(engine, undo, autoSave, fontList, openInfo, progress)) {
        NRemoveFile(autoSave);
        return false;
    }
    return true;
}

bool DovidPXVAutoSave::ResumeAndAttach(CDovidEngine* engine, CDovidUndo* undo, const nstring& path,
                                       CFontList* fontList, PXVOpenInfo* openInfo, TProgressCallback progress)
{
    if (engine == nullptr || undo == nullptr || attached) return false;
    if (!IsValidPXVFile(path)) return false;
    if (!AttachOpened(engine, undo, path, fontList, openInfo, progress)) return false;
    discardOnClose = 0;
    return true;
}

void DovidPXVAutoSave::Detach(CDovidEngine* engine)
{
    if (engine != nullptr) {
        const auto documentLock = LockDrawing(engine);
        CDovidLayerTable& table = engine->LayerTable();
        for (int i = 0; i < table.Count(); ++i) {
            CDovidLayer* layer = table.LayerAt(i);
            if (layer == nullptr) continue;
            layer->Streams().clear();
            layer->SavedTiles().Clear();
            if (CDovidLayerMask* mask = layer->Mask()) {
                mask->streams.clear();
                mask->savedTiles.Clear();
            }
            CDovidLayerOverlay& overlay = layer->Overlay();
            for (int k = 0; k < overlay.Count(); ++k)
                if (CDovidLayerOverlayData* item = overlay.Item(k)) item->stream.Forget();
        }
        // The streams given up name pages of the file that is closed: nothing is released.
        engine->HasPendingDelete();
        table.PendingStreams().clear();
        table.SetFinalizeStreams(false);
    }
    DropStore();
}

void DovidPXVAutoSave::CloseStore()
{
    DropStore();
}

bool DovidPXVAutoSave::HasChanges(CDovidEngine* engine, CDovidUndo* undo)
{
    if (savedId != undo->Serial()) return true;
    const auto documentLock = LockDrawing(engine);
    return engine->HasPendingDelete();
}

bool DovidPXVAutoSave::TimingMet() const
{
    const uint64_t now = Now();
    return now - uint64_t(lastSaveTick) >= kSaveIntervalMs && now - uint64_t(lastActivityTick) >= kQuietMs;
}

bool DovidPXVAutoSave::NeedProcess(CDovidEngine* engine, CDovidUndo* undo)
{
    if (failed || !attached || engine == nullptr || undo == nullptr) return false;
    if (!HasChanges(engine, undo)) return false;
    if (packer.Modified()) return true;
    return TimingMet();
}

int DovidPXVAutoSave::Process(CDovidEngine* engine, CDovidUndo* undo)
{
    if (!failed && attached && engine != nullptr && undo != nullptr && HasChanges(engine, undo) &&
        (packer.Modified() || TimingMet()))
        return InternalProcess(engine, undo);
    if (!failed && attached && packer.Modified()) {
        CommitPending();
        return kSliceCommitted;
    }
    return kSliceNothing;
}

void DovidPXVAutoSave::CommitPending()
{
    try {
        CommitStore(packer);
    } catch (...) {
        failed = 1;
        throw;
    }
}

int DovidPXVAutoSave::InternalProcess(CDovidEngine* engine, CDovidUndo* undo)
{
    const auto documentLock = LockDrawing(engine);
    const int64_t undoId = undo->Serial();
    // A pass that is not in progress (next layer -1) is started, never continued.
    if (undoId != passId || nextLayer < 0 || !SameLayersAsPass(engine) || engine->HasPendingDelete())
        return StartPass(engine, undoId);
    if (nextLayer < engine->LayerTable().Count()) return LayerChunk(engine);
    return EndPass(engine, undoId);
}

bool DovidPXVAutoSave::SameLayersAsPass(CDovidEngine* engine) const
{
    // The records and the stream lists the commit hands over belong to these layers: a change of the
    // layer list that bypassed the history (it changes the undo id otherwise) restarts the pass.
    const CDovidLayerTable& table = engine->LayerTable();
    if (size_t(table.Count()) < passLayers.size()) return false;
    for (size_t i = 0; i < passLayers.size(); ++i)
        if (table.LayerAt(int(i)) != passLayers[i]) return false;
    return true;
}

int DovidPXVAutoSave::StartPass(CDovidEngine* engine, int64_t undoId)
{
    // Records of an interrupted pass are dropped with the streams they took.
    if (passInfo) passInfo->DiscardPending(packer);
    passInfo.reset();
    passId = undoId;
    savedId = 0;
    nextLayer = 0;
    passTime = 0;
    passStartTick = int64_t(Now());
    layerRecords.clear();
    passLayers.clear();
    builder.Clear();
    passBytes = 0;

    if (packer.streamGc && packer.Store() != nullptr) {
        // The pass names its streams afresh: those an interrupted pass named (a layer deleted since among
        // them) must not outlive the commit.
        std::lock_guard<std::mutex> lock(packer.Mutex());
        packer.Tracker().current.clear();
    }
    CDovidLayerTable& table = engine->LayerTable();
    engine->HasPendingDelete();
    const std::vector<int64_t> ids(table.PendingStreams().begin(), table.PendingStreams().end());
    ReleaseStreams(ids);
    engine->HasPendingDelete();
    table.PendingStreams().clear();
    return kSlicePassStarted;
}

void DovidPXVAutoSave::ReleaseStreams(const std::vector<int64_t>& ids)
{
    if (ids.empty() || packer.Store() == nullptr) return;
    std::lock_guard<std::mutex> lock(packer.Mutex());
    if (packer.streamGc) {
        // The commit frees what its description no longer names.
        if (packer.keepDeletedForVerify)
            for (int64_t id : ids)
                if (id != -1) verifySet.insert(id);
        return;
    }
    if (packer.statsLog) packer.deletedVidx.insert(packer.deletedVidx.end(), ids.begin(), ids.end());
    for (int64_t id : ids) {
        if (id == -1) continue;
        try {
            // A vidx without a page is only made free again.
            pagestream::DeleteStream(packer.Store(), id);
        } catch (const PXVError&) {
            // A damaged stream keeps its pages rather than stop every later pass.
        }
    }
    packer.SetModified(true);
}

void DovidPXVAutoSave::AbandonPass()
{
    if (passInfo) passInfo->DiscardPending(packer);
    passInfo.reset();
    nextLayer = -1;
    passId = 0; // no undo id is 0: the next slice starts a new pass
    savedId = 0;
    layerRecords.clear();
    passLayers.clear();
    builder.Clear();
    // What the pass wrote is never published on its own: only a later complete pass commits.
    packer.SetModified(false);
    // The retry waits as after activity, so that a lasting fault does not rewrite layers on every tick.
    lastActivityTick = int64_t(Now());
}

int DovidPXVAutoSave::LayerChunk(CDovidEngine* engine)
{
    const uint64_t start = Now();
    if (!passInfo) {
        passInfo = std::make_unique<PXVSaveInfo>();
        passInfo->onlyEdited = true;
        passInfo->attach = true;
    }
    passInfo->progress = nullptr;
    const uint64_t before = passInfo->bytesWritten.load();
    CDovidLayerTable& table = engine->LayerTable();
    int next = nextLayer;
    std::vector<flatbuffers::Offset<pxvinfo::Layer>> built;
    std::vector<const CDovidLayer*> layers;
    try {
        while (next < table.Count()) {
            CDovidLayer* layer = table.LayerAt(next);
            built.push_back(CreateFLayerOneAsync(builder, layer, false, &packer, passInfo.get()));
            layers.push_back(layer);
            ++next;
            if (passInfo->bytesWritten.load() - before > kSliceBytes) break;
        }
    } catch (...) {
        failed = 1;
        WaitSaveFutures(*passInfo);
        AbandonPass();
        throw;
    }
    if (!WaitSaveFutures(*passInfo)) {
        AbandonPass();
        throw PXVError("Fail to wait all future.");
    }
    // Only now, every task of these layers done, do they count as written.
    layerRecords.insert(layerRecords.end(), built.begin(), built.end());
    passLayers.insert(passLayers.end(), layers.begin(), layers.end());
    nextLayer = next;
    passBytes += passInfo->bytesWritten.load() - before;
    passTime += int64_t(Now() - start);
    return kSliceLayers;
}

void DovidPXVAutoSave::Finalize(PXVSaveInfo& saveInfo)
{
    const bool keep = packer.keepDeletedForVerify;
    if (keep) {
        std::lock_guard<std::mutex> lock(packer.Mutex());
        verifySet.clear();
        packer.deletedForVerify.clear();
        packer.gcDeletedForVerify.clear();
    }
    // Joins the save's tasks, collects the streams the new description no longer names, commits; the
    // layers take the save's stream lists and tile marks only after the commit succeeded.
    CommitPXVSave(packer, saveInfo);
    if (keep) {
        std::lock_guard<std::mutex> lock(packer.Mutex());
        verifySet.insert(packer.gcDeletedForVerify.begin(), packer.gcDeletedForVerify.end());
        packer.gcDeletedForVerify.clear();
    }
}

int DovidPXVAutoSave::EndPass(CDovidEngine* engine, int64_t undoId)
{
    if (!passInfo) {
        passInfo = std::make_unique<PXVSaveInfo>();
        passInfo->attach = true;
    }
    // The description is written whole.
    passInfo->onlyEdited = false;
    try {
        SavePXVWithLayerVec(engine, builder, layerRecords, packer, passInfo.get());
        Finalize(*passInfo);
    } catch (...) {
        failed = 1;
        AbandonPass();
        throw;
    }
    passInfo.reset();
    nextLayer = -1;
    layerRecords.clear();
    passLayers.clear();
    builder.Clear();
    discardOnClose = 0;
    passId = savedId = undoId;
    const int64_t now = int64_t(Now());
    lastSaveTick = now;
    lastActivityTick = now;
    return kSliceCommitted;
}

bool DovidPXVAutoSave::UpdateAutoSaveFileForCopyBlocking(CDovidEngine* engine, CDovidUndo* undo)
{
    if (failed || !attached || engine == nullptr || undo == nullptr) return false;
    // Whatever way this ends, a commit still pending is made (never after a failure: the file then stays
    // at its last commit).
    struct TCommitGuard
    {
        DovidPXVAutoSave* self;
        ~TCommitGuard()
        {
            if (self->failed || !self->packer.Modified()) return;
            try {
                CommitStore(self->packer);
            } catch (...) {
                self->failed = 1;
            }
        }
    } guard{this};

    const auto documentLock = LockDrawing(engine);
    const int64_t undoId = undo->Serial();
    if (savedId == undoId) {
        // The layers are as saved: their tables and the description are rewritten from the document
        // as it is (streams given up since are collected by the commit).
        PXVSaveInfo saveInfo;
        try {
            OverwritePXVInfo(engine, builder, packer, saveInfo);
            Finalize(saveInfo);
        } catch (...) {
            saveInfo.DiscardPending(packer);
            failed = 1;
            builder.Clear();
            throw;
        }
        builder.Clear();
        return true;
    }
    int result = InternalProcess(engine, undo);
    if (result == kSlicePassStarted) result = InternalProcess(engine, undo);
    while (result == kSliceLayers)
        result = InternalProcess(engine, undo);
    return result == kSliceCommitted;
}

bool DovidPXVAutoSave::CopyAs(CDovidEngine* engine, CDovidUndo* undo, const nstring& destPXVPath)
{
    if (destPXVPath.empty()) throw std::runtime_error("destPXVPath is not set");
    if (!UpdateAutoSaveFileForCopyBlocking(engine, undo)) return false;
    return NCopyFileSafe(autoSavePath, destPXVPath);
}

bool DovidPXVAutoSave::IsIdle(CDovidEngine* engine, CDovidUndo* undo)
{
    if (!attached || engine == nullptr || undo == nullptr) return false;
    if (HasChanges(engine, undo)) return false;
    return Now() - uint64_t(lastActivityTick) >= kQuietMs;
}

void DovidPXVAutoSave::Postponement()
{
    lastActivityTick = int64_t(Now());
}

void DovidPXVAutoSave::UpdateLastSavedID(CDovidUndo* undo)
{
    if (undo == nullptr) return;
    passId = savedId = undo->Serial();
    const int64_t now = int64_t(Now());
    lastSaveTick = now;
    lastActivityTick = now;
}

int64_t DovidPXVAutoSave::CurrentAutoSavedPageId() const
{
    // The file's masters are what a crash would leave: the committed one's counter is read from them,
    // with the store open or not.
    return GetLastCommitedPageId(autoSavePath);
}

} // namespace vesk
