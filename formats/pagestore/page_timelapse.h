// Time-lapse snapshot pages and the records of the meta description that name them.
//
// Snapshot-entry stream: count n (int64 at 0), then n pairs (vidx, fidx) of int64 from 8. It reads as no
// entries at all unless it is at least 8 bytes long, n is between 0 and (length - 8) / 16, and every pair
// has vidx >= 0 and fidx >= 2 (fidx 0 and 1 are the masters): one bad pair empties the whole list.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <flatbuffers/flatbuffers.h>

#include "formats/pagestore/page_pack.h"

namespace vesk {

// Fills entries with the pairs of the snapshot-entry stream vidx (emptied first; left empty when the
// stream is not acceptable). Errors of the store while mapping the stream pass through.
void ReadSnapshotEntryStream(pxvpack::SnapshotEntries& entries, pagestore::ReadablePageStore& store,
                             int64_t vidx);
// The stream's bytes for entries (count, then the pairs in the order given).
std::vector<uint8_t> EncodeSnapshotEntries(const pxvpack::SnapshotEntries& entries);

// The font record of the meta description: field 0 and field 1, each a string. Strings are added before.
flatbuffers::Offset<flatbuffers::Table> CreateFontMetaRecord(flatbuffers::FlatBufferBuilder& builder,
                                                             flatbuffers::Offset<flatbuffers::String> first,
                                                             flatbuffers::Offset<flatbuffers::String> second);
// The time-lapse record: field 0 the enabled flag (bool), field 1 a vector of int64 (0 = absent), field 2
// the snapshot-entry stream's vidx (int64, default -1). Defaults are left out unless the builder forces
// them.
flatbuffers::Offset<flatbuffers::Table>
CreateTimelapseRecord(flatbuffers::FlatBufferBuilder& builder, bool enabled,
                      flatbuffers::Offset<flatbuffers::Vector<int64_t>> timelapseVidxes,
                      int64_t snapshotEntriesVidx);

} // namespace vesk
