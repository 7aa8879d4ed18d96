/*
 * Checks how a list of number pairs is read from a page stream, what the writer factories leave in
 * a store, and which fields the record builders put into a flatbuffer. The stream tests write to a
 * temporary store and read through an adapter over that same open store, so nothing has to be
 * committed first. The record test needs no store: it builds buffers in memory and inspects them
 * by vtable offset.
 */
#include "formats/pagestore/page_timelapse.h"

#include <gtest/gtest.h>

#include "formats/pagestore/page_store_internal.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore;
using namespace pagestore_test;
using pxvpack::SnapshotEntries;

namespace {

// Packs the fields back to back, eight bytes each, so a case can spell out a count followed by its
// pairs. The extra bytes are zero because the vector value-initialises them: Stream({1, 5, 9}, 11)
// is 24 + 11 = 35 bytes long.
Bytes Stream(std::initializer_list<int64_t> fields, size_t extra = 0)
{
    Bytes out(8 * fields.size() + extra);
    size_t at = 0;
    for (int64_t f : fields) {
        StoreI64(out.data() + at, f);
        at += 8;
    }
    return out;
}

} // namespace

// The snapshot-entry stream yields every pair or none: short streams, impossible counts and one bad pair all
// give an empty list.
TEST(TimelapseSnapshot, EntryStreamIsReadWholeOrNotAtAll)
{
    struct Case
    {
        const char* name;
        Bytes stream;
        SnapshotEntries expected;
    };
    // A pair takes 16 bytes after the 8-byte count, so 40 bytes hold exactly two pairs and a count
    // of 3 would need 56. The pair (6, 1) makes the good pair before it vanish too, while (6, 2)
    // passes. A count of 1 << 60 times 16 is 2^64, which wraps to 0 in 64 bits, so a size test
    // that multiplies first would let it through.
    const Case cases[] = {
        {"count 0", Stream({0}), {}},
        {"count 1 in 8 bytes", Stream({1}), {}},
        {"shorter than a count", Bytes(7, 0), {}},
        {"empty", Bytes{}, {}},
        {"negative count", Stream({-1, 5, 9}), {}},
        {"a master page named", Stream({2, 5, 9, 6, 1}), {}},
        {"two good pairs", Stream({2, 5, 9, 6, 2}), {{5, 9}, {6, 2}}},
        {"40 bytes, count 2", Stream({2, 5, 9, 6, 2}), {{5, 9}, {6, 2}}},
        {"40 bytes, count 3", Stream({3, 5, 9, 6, 2}), {}},
        {"negative vidx", Stream({1, -3, 9}), {}},
        {"bytes after the last pair", Stream({1, 5, 9}, 11), {{5, 9}}},
        {"count far beyond the stream", Stream({int64_t(1) << 60, 5, 9}), {}},
    };
    StoreDir dir;
    auto store = dir.OpenWrite();
    ReadOnlyPageStoreAdapter view(store.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t v = WriteStream(*store, c.stream);
        SnapshotEntries entries = {{77, 77}}; // emptied first
        vesk::ReadSnapshotEntryStream(entries, view, v);
        EXPECT_EQ(entries, c.expected);
    }
    // A large snapshot over several pages reads back as written.
    SnapshotEntries many;
    // The stream is 8 + 9000 * 16 = 144008 bytes, which needs three pages of 65536. Pair 4095
    // starts at byte 65528, so its two numbers lie on different pages. The second numbers start at
    // 2 because 1 is refused above.
    for (int64_t i = 0; i < 9000; ++i)
        many.emplace_back(i, i + 2);
    const int64_t v = WriteStream(*store, vesk::EncodeSnapshotEntries(many));
    SnapshotEntries entries;
    vesk::ReadSnapshotEntryStream(entries, view, v);
    EXPECT_EQ(entries, many);
    // The store's own errors pass through.
    EXPECT_THROW(vesk::ReadSnapshotEntryStream(entries, view, store->TakeFreeVidx()), vesk::PXVError);
}

// The writer factories start an empty inline stream at the vidx; the rewrite form first gives back the
// pages of the stream that was there.
TEST(TimelapseSnapshot, StreamWriterFactories)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    const int64_t v = store->TakeFreeVidx();
    {
        auto writer = pagestream::NewStreamWriter(store.get(), v);
        EXPECT_EQ(writer->Total(), 0);
        // The head is inspected while the writer is open and before its first Write, so the
        // factory itself must have set it up.
        ReadOnlyPageStoreAdapter view(store.get());
        pagestream::VPage head(&view, v, view.MapVPage(v));
        EXPECT_EQ(head.Data()[0], pagestream::kInline);
        EXPECT_EQ(pagestream::HeadLength(head.Data()), 0);
        EXPECT_EQ(LoadI64(head.Data() + 9), -1);
        // These three bytes still fit inline. The next write brings the total to 140003, past the
        // inline limit of 65527, so the stream becomes paged and takes three data pages, few
        // enough for the head to list without an index page.
        const uint8_t marker[] = {0xFF, 1, 2};
        writer->Write(marker, 3);
        const Bytes big = Pattern(140000, 1);
        writer->Write(big.data(), int(big.size()));
    }
    const int64_t before = int64_t(store->WorkingEntries().freeVidx.size());
    {
        auto writer = pagestream::NewStreamWriterOver(store.get(), v);
        // Counted before the first Write, so creating the writer is what must free the pages. The
        // head is not among them, as the new stream keeps it.
        EXPECT_EQ(int64_t(store->WorkingEntries().freeVidx.size()), before + 3); // three data pages back
        writer->Write("ab", 2);
    }
    ReadOnlyPageStoreAdapter view(store.get());
    EXPECT_EQ(ReadStream(view, v), (Bytes{'a', 'b'}));
}

// The meta-description records leave out default fields unless the builder forces them.
TEST(TimelapseSnapshot, MetaRecordBuilders)
{
    // Returns a copy of the finished bytes, because the builder that owns them dies with the call.
    // The vector is made before the record since flatbuffers cannot build one while a table is
    // open; without a vector, a null offset is passed.
    auto timelapse = [](bool force, bool enabled, bool withVector, int64_t vidx) {
        flatbuffers::FlatBufferBuilder b(1024);
        b.ForceDefaults(force);
        const std::vector<int64_t> list = {4, 5};
        const auto vec =
            withVector ? b.CreateVector(list) : flatbuffers::Offset<flatbuffers::Vector<int64_t>>();
        b.Finish(vesk::CreateTimelapseRecord(b, enabled, vec, vidx));
        return Bytes(b.GetBufferPointer(), b.GetBufferPointer() + b.GetSize());
    };
    {
        const Bytes buf = timelapse(false, false, false, -1);
        const auto* t = flatbuffers::GetRoot<flatbuffers::Table>(buf.data());
        // Vtable offsets start at 4 and go up by 2 per field: 4 is the flag, 6 the vector, 8 the
        // vidx. An offset of 0 means the field is not stored, and GetField then returns the
        // fallback given by its caller.
        for (flatbuffers::voffset_t f : {4, 6, 8})
            EXPECT_EQ(t->GetOptionalFieldOffset(f), 0) << f;
        EXPECT_EQ(t->GetField<int64_t>(8, -1), -1);
    }
    {
        const Bytes buf = timelapse(true, false, false, -1);
        const auto* t = flatbuffers::GetRoot<flatbuffers::Table>(buf.data());
        EXPECT_NE(t->GetOptionalFieldOffset(4), 0);
        EXPECT_NE(t->GetOptionalFieldOffset(8), 0);
        EXPECT_EQ(t->GetOptionalFieldOffset(6), 0); // an absent vector stays absent
    }
    {
        const Bytes buf = timelapse(false, true, true, 42);
        const auto* t = flatbuffers::GetRoot<flatbuffers::Table>(buf.data());
        EXPECT_EQ(t->GetField<uint8_t>(4, 0), 1);
        EXPECT_EQ(t->GetField<int64_t>(8, -1), 42);
        const auto* vec = t->GetPointer<const flatbuffers::Vector<int64_t>*>(6);
        ASSERT_NE(vec, nullptr);
        EXPECT_EQ(std::vector<int64_t>(vec->begin(), vec->end()), (std::vector<int64_t>{4, 5}));
    }
    flatbuffers::FlatBufferBuilder b(1024);
    // The explicit length keeps the bytes from the NUL on; built from the bare literal, the string
    // would be just "a".
    const auto first = b.CreateString(std::string("a\0b", 3));
    const auto second = b.CreateString("font");
    b.Finish(vesk::CreateFontMetaRecord(b, first, second));
    const auto* t = flatbuffers::GetRoot<flatbuffers::Table>(b.GetBufferPointer());
    EXPECT_EQ(t->GetPointer<const flatbuffers::String*>(4)->str(), std::string("a\0b", 3));
    EXPECT_EQ(t->GetPointer<const flatbuffers::String*>(6)->str(), "font");
}
