// The write side of the meta stream (the second buffer of a page store, named by the description's
// metaVidx): the time-lapse switches and snapshots, video segment streams, and the small questions asked
// of a closed file (thumbnail size, redraw id, presence of time-lapse data).
//
// The meta stream does not exist until the first write: that write takes a new vidx for it and rewrites the
// description once (the description copier) to name it; later writes rewrite the same stream in place and
// leave the description alone. Every write rewrites the whole meta stream with the fields it does not
// change read back from the store, so segments, switches and font records survive each other's writes.
// Nothing here commits: the packer's driver does.
//
// Lists read from the file are untrusted: no segment list, snapshot or snapshot entry ever makes these
// writers free the description (stream 0) or the meta stream itself.
//
// A video segment is an ordinary stream whose bytes belong to the caller; a new one holds the start marker
// EF BE AD DE 00 00 00 00 until it is opened for writing, which discards everything from offset 0.
//
// Threads: run on the thread that drives the packer; store changes are made under the packer's mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pagestore/page_pack.h"
#include "formats/pagestore/schema.h"
#include "vesk/core/base.h"

namespace vesk {

// The int64 DEADBEEF, little-endian: the first bytes of a new video segment.
constexpr uint8_t kSegmentStartMarker[8] = {0xEF, 0xBE, 0xAD, 0xDE, 0, 0, 0, 0};

// Builds the meta buffer of fields and writes it as the whole content of stream vidx: rewritten when
// existing, else vidx has just been taken and gets a fresh head. Marks the packer modified.
void WritePXVMetaFields(pxvpack::PXVPackerEncode* packer, int64_t vidx, bool existing,
                        const PXVMetaFields& fields);
// The meta stream a write goes to: the description's metaVidx when it is neither 0 nor -1 (existing),
// otherwise a vidx just taken from the packer.
pxvpack::SVidx ChooseMetaVidx(pxvpack::PXVPackerEncode* packer, const pxvinfo::PXVInfo* info);

// The description's thumbnail size; false without touching the outputs when the file cannot be opened,
// its description is damaged or holds no thumbnail.
bool GetPXVThumbSize(const nstring& path, int* width, int* height);
// The description's redraw id ("" when absent); false on the same failures, out untouched.
bool ReadRedrawId(std::string& out, const nstring& path);
// Whether the file holds time-lapse data: a video segment, a time-lapse list entry or a snapshot (the
// stored switch alone does not count). PXVError "failed to open pxv file" when it cannot be opened; a
// damaged description or meta stream passes its PXVError on.
bool ContainsTimelapseV2(const nstring& path);

// Every (vidx, fidx) of the store's working table that holds a page, in ascending vidx order.
pxvpack::SnapshotEntries CollectMappedEntries(pagestore::PageStore* store);
// Drops the snapshot whose entries stream is entriesVidx: no page is protected any more, the keep-alive
// vidx that hold snapshot pages their own vidx gave up are freed, then the entries stream itself. A
// snapshot page still held by its recorded vidx is left alone; a malformed entries stream frees only the
// stream. PXVError when the description cannot be read (nothing is changed then).
void ReleaseTimelapseSnapshot(pxvpack::PXVPackerEncode* packer, int64_t entriesVidx);

// Reads segments and switches of a store (a read-only store, or a ReadOnlyPageStoreAdapter of a packer's).
class VideoSegmentReader
{
public:
    explicit VideoSegmentReader(pagestore::ReadablePageStore* store) : store(store) {}

    // The segments in the order they were added. PXVError passes through.
    std::vector<int64_t> ReadSegmentVidxes();
    // A new reader on the segment, owned by the caller (CloseStream). PXVError passes through.
    pagestream::StreamReader* OpenStream(int64_t vidx);
    // Up to size bytes from the reader's position; 0 at the end.
    int Read(pagestream::StreamReader* reader, uint8_t* buffer, int size);
    // Destroys the reader; null is accepted.
    void CloseStream(pagestream::StreamReader* reader);

    // These never throw: a damaged store answers false, false and no entries.
    bool ContainsTimelapseV2();
    bool ReadTimelapseV2Enabled();
    pxvpack::SnapshotEntries ReadTimelapseSnapshotEntries();

private:
    pagestore::ReadablePageStore* store;
};

// Writes segments and switches through a packer open for writing.
class VideoSegmentWriter
{
public:
    explicit VideoSegmentWriter(pxvpack::PXVPackerEncode* packer) : packer(packer) {}

    // A new segment stream holding the start marker; not yet listed (AddSegmentVidxesToPXVInfo).
    int64_t AllocNewSegment();
    // A new writer, owned by the caller (CloseStream), that rewrites the segment from offset 0.
    pagestream::StreamWriter* OpenStream(int64_t vidx);
    void Write(pagestream::StreamWriter* writer, const uint8_t* data, int size);
    // Finishes and deletes the writer; null is accepted.
    void CloseStream(pagestream::StreamWriter* writer);

    // Stores vidxes as the segment list in the meta stream chosen from info; the meta stream's vidx.
    int64_t WriteVSVidxesToPXVMeta(const pxvinfo::PXVInfo* info, const std::vector<int64_t>& vidxes);
    // The same from the current description, which is rewritten when the meta stream is new.
    void WriteVSVidxesToPXVInfo(const std::vector<int64_t>& vidxes);
    // Appends to the stored list (no duplicate check).
    void AddSegmentVidxesToPXVInfo(const std::vector<int64_t>& vidxes);
    // Deletes every listed segment stream and stores an empty list.
    void DeleteAllSegments();
    // The four list operations above pass PXVError on.

    // Turns the stored switch on or off; off also drops the snapshot. Nothing is written when the switch
    // already is as asked (and, for off, no snapshot exists). false on a PXVError (what was written
    // before it stays written).
    bool WriteTimelapseV2Enabled(bool enable);
    // Deletes every segment and drops the snapshot; with enable, takes a new snapshot of every mapped page
    // (false, with the switch stored off, when the store maps none). false on a PXVError.
    bool ResetTimelapseV2(bool enable);

private:
    pxvpack::PXVPackerEncode* packer;
};

} // namespace vesk
