// Saving a document into a page store: every layer becomes a description table plus the streams of its
// pixels, masks, materials and pen strokes, the document becomes the description in stream 0, and the
// store is committed. A full save writes into a fresh store; an attached document is saved again
// incrementally, rewriting only the tile groups whose tiles changed since the last committed save.
//
// A save commits only what it wrote: every task it starts is joined before it returns, a failed stream
// write fails the save, and the stream lists and tile marks that a save chose for the document take effect
// only when the commit that publishes them succeeds (CommitPXVSave). Until then they wait in the save info,
// so a failed save leaves the document as attached as it was and the next save rewrites what it could not.
//
// Threads: the save runs on the calling thread with the document's drawing lock held; its pool tasks never
// take that lock. The document's layers must stay until the save info is committed or discarded.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "engine/layer/tile_save_marks.h"
#include "formats/pagestore/page_pack.h"
#include "formats/pxvinfo_generated.h"
#include "vesk/core/path.h"
#include "vesk/core/progress.h"
#include "vesk/runtime/future.h"

namespace vesk {

class CDovidEngine;
class CDovidLayer;
class CDovidLayerTable;
class CDovidEngineCMS;

// The state of one save.
class PXVSaveInfo
{
public:
    PXVSaveInfo() = default;
    PXVSaveInfo(const PXVSaveInfo&) = delete;
    PXVSaveInfo& operator=(const PXVSaveInfo&) = delete;
    // Joins what is still pending (a save always joins its own tasks; this only guards a caller that
    // threw in between) and drops the uncommitted choices.
    ~PXVSaveInfo();

    // Leave the tile groups alone that no tile needing saving touches.
    bool onlyEdited = false;
    // The document stays attached to the store: its stream lists and tile marks follow this save (once
    // committed).
    bool attach = false;
    // Bytes of tile entries written so far.
    std::atomic<uint64_t> bytesWritten{0};
    // Every asynchronous write or release started by the save.
    std::vector<Future<bool>> futures;
    scoped_allocator::SegmentPool segmentPool;
    TProgressCallback progress = nullptr;
    bool hasRedrawId = false;
    std::string redrawId;
    // Set once any joined task failed: such a save is never committed.
    bool failed = false;
    // Set when the save failed because memory ran out, on this thread or on a worker.
    bool memoryShort = false;

    // What one stored image (a layer's pixels or its mask) will hold once the save is committed: the
    // stream list of its groups, the marks of the tiles written, and the streams newly taken for it.
    struct TPending
    {
        std::vector<int64_t>* streams = nullptr; // the layer's or mask's list
        CTileSaveMarks* marks = nullptr;         // the layer's or mask's marks
        std::vector<int64_t> newStreams;
        CTileSaveMarks newMarks;
        std::vector<int64_t> allocated;
    };
    // Stable addresses: the tile tasks write into newMarks.
    std::deque<TPending> pending;
    // Streams the new description no longer names; released after the commit.
    std::vector<int64_t> released;

    // After a successful commit: the document takes the stream lists and marks of this save.
    void ApplyCommitted();
    // After a failed save: the choices are dropped and the streams newly taken for them are handed to the
    // packer's release (with stream collection on, the next commit frees them).
    void DiscardPending(pxvpack::PXVPackerEncode& encoder);
};

// Joins every future of the save info, waiting with the main-thread queue running, and empties the list.
// True when all resolved true; a future that failed with an exception counts as false, and a false result
// marks the save failed.
bool WaitSaveFutures(PXVSaveInfo& saveInfo);

// A full save into a store just opened on a new file, which then backs the document: on success the store
// is committed and the document keeps the stream lists and marks of this save. The user's edited flags and
// the document's saved state are left alone (the user's own file was not written). False when anything
// could not be written; the store is left uncommitted for the caller to drop.
bool SaveAsPXVAndAttach(CDovidEngine* engine, pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo);

// The body of the save-as operations: every layer into fresh streams and the description into stream 0,
// nothing committed. False when a layer's writes failed.
bool SaveAsPXVInternal(CDovidEngine* engine, pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo);

// Every layer's table of a full save (fresh streams), the writes joined. PXVError "Binary save error" when a
// write failed.
flatbuffers::Offset<pxvinfo::Layers> CreateFLayersBlocking(flatbuffers::FlatBufferBuilder& builder,
                                                           CDovidLayerTable& table,
                                                           pxvpack::PXVPackerEncode& encoder,
                                                           PXVSaveInfo* saveInfo);

// The layers table over the given layer tables, in that order; active -1 for an empty table.
flatbuffers::Offset<pxvinfo::Layers>
CreateFLayers(flatbuffers::FlatBufferBuilder& builder, const CDovidLayerTable& table,
              const std::vector<flatbuffers::Offset<pxvinfo::Layer>>& offsets);

// Builds the description over the layers table and writes it into stream 0. previous (may be null) names
// the streams of the thumbnail and the profiles to rewrite in place, and the redraw id and meta stream to
// keep. False when a stream could not be written (the thumbnail or a profile).
bool CreateFPXVInfoAndSave(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                           flatbuffers::Offset<pxvinfo::Layers> layers, pxvpack::PXVPackerEncode& encoder,
                           const pxvinfo::PXVInfo* previous, PXVSaveInfo* saveInfo);

// The colour-management table; old profile streams no longer used go to saveInfo.released. ok becomes false
// when a profile stream could not be written.
flatbuffers::Offset<pxvinfo::ICCProfiles> CreateFICCProfiles(flatbuffers::FlatBufferBuilder& builder,
                                                             const CDovidEngineCMS* cms,
                                                             const pxvinfo::PXVInfo* previous,
                                                             pxvpack::PXVPackerEncode& encoder,
                                                             PXVSaveInfo* saveInfo, bool& ok);

// The second phase of an incremental save: the description over layer tables built earlier (in the given
// order) with the current description as the previous one. No commit. PXVError when the current
// description cannot be read or a stream cannot be written.
void SavePXVWithLayerVec(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                         const std::vector<flatbuffers::Offset<pxvinfo::Layer>>& offsets,
                         pxvpack::PXVPackerEncode& encoder, PXVSaveInfo* saveInfo);

// Rebuilds every layer table and the description over an attached store (the layers' writes joined) into
// saveInfo, whose onlyEdited and attach are set here. No commit: CommitPXVSave(encoder, saveInfo) follows.
// PXVError "StreamDelete error: IO error." when a write failed; errors reading the description pass on.
void OverwritePXVInfo(CDovidEngine* engine, flatbuffers::FlatBufferBuilder& builder,
                      pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo);

// The commit of a save into an attached store: joins the save's tasks, makes the store's collecting commit,
// releases the streams the save gave up, then the document takes the save's choices. When a task failed or
// the commit throws, the choices are dropped and PXVError (or the commit's exception) passes on.
void CommitPXVSave(pxvpack::PXVPackerEncode& encoder, PXVSaveInfo& saveInfo);

// A whole-file save that leaves the document detached: a unique temporary beside path, every write joined,
// a full synchronised commit, then the temporary replaces path. False on any failure, the previous file
// untouched and the temporary removed.
bool SaveAsPXVWithoutAttach(CDovidEngine* engine, const nstring& path, PXVSaveInfo* saveInfo);

} // namespace vesk
