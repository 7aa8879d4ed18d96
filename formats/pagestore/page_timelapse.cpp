/*
 * Turns snapshot pairs into stream bytes and back, and builds two flatbuffer tables. The encoder
 * only returns bytes, so the caller has to store them in a stream before the reader can take its
 * vidx. The table builders share one set of field offsets and return offsets that hold only within
 * the builder they were given.
 */
#include "formats/pagestore/page_timelapse.h"

#include "formats/pagestore/page_store_internal.h"
#include "formats/pagestore/page_stream.h"

namespace vesk {

namespace {

// Field ids of the two meta-description records, as vtable offsets.
constexpr flatbuffers::voffset_t kField0 = 4;
// A vtable opens with two 16-bit sizes, so field n has its entry at 4 + 2 * n.
constexpr flatbuffers::voffset_t kField1 = 6;
constexpr flatbuffers::voffset_t kField2 = 8;

} // namespace

void ReadSnapshotEntryStream(pxvpack::SnapshotEntries& entries, pagestore::ReadablePageStore& store,
                             int64_t vidx)
{
    // Cleared before the reader is constructed, so entries are empty even when that throws.
    entries.clear();
    pagestream::StreamReader reader(&store, vidx);
    const int64_t length = reader.Length();
    uint8_t field[16];
    if (length < 8 || reader.Read(field, 8) != 8) return;
    const int64_t count = pagestore::LoadI64(field);
    // Dividing the length avoids overflow in 16 * count and bounds the reserve below: 40 bytes
    // allow (40 - 8) / 16 = 2 pairs.
    if (count < 0 || count > (length - 8) / 16) return;
    pxvpack::SnapshotEntries read;
    read.reserve(size_t(count));
    for (int64_t i = 0; i < count; ++i) {
        if (reader.Read(field, 16) != 16) return;
        const int64_t page = pagestore::LoadI64(field);
        const int64_t filePage = pagestore::LoadI64(field + 8);
        // One bad pair makes the whole snapshot untrustworthy: nothing of it is kept.
        if (page < 0 || filePage < 2) return;
        read.emplace_back(page, filePage);
    }
    entries = std::move(read);
}

std::vector<uint8_t> EncodeSnapshotEntries(const pxvpack::SnapshotEntries& entries)
{
    // Two pairs take 40 bytes, the second at 24 and 32; no pairs still give the 8-byte count.
    std::vector<uint8_t> out(8 + 16 * entries.size());
    pagestore::StoreI64(out.data(), int64_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        pagestore::StoreI64(out.data() + 8 + 16 * i, entries[i].first);
        pagestore::StoreI64(out.data() + 16 + 16 * i, entries[i].second);
    }
    return out;
}

flatbuffers::Offset<flatbuffers::Table> CreateFontMetaRecord(flatbuffers::FlatBufferBuilder& builder,
                                                             flatbuffers::Offset<flatbuffers::String> first,
                                                             flatbuffers::Offset<flatbuffers::String> second)
{
    const flatbuffers::uoffset_t start = builder.StartTable();
    builder.AddOffset(kField1, second);
    builder.AddOffset(kField0, first);
    return flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start));
}

flatbuffers::Offset<flatbuffers::Table>
CreateTimelapseRecord(flatbuffers::FlatBufferBuilder& builder, bool enabled,
                      flatbuffers::Offset<flatbuffers::Vector<int64_t>> timelapseVidxes,
                      int64_t snapshotEntriesVidx)
{
    const flatbuffers::uoffset_t start = builder.StartTable();
    // Added from widest to narrowest to keep alignment padding small; the ids, not this order,
    // identify the fields.
    builder.AddElement<int64_t>(kField2, snapshotEntriesVidx, -1);
    builder.AddOffset(kField1, timelapseVidxes);
    builder.AddElement<uint8_t>(kField0, uint8_t(enabled ? 1 : 0), 0);
    return flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(start));
}

} // namespace vesk
