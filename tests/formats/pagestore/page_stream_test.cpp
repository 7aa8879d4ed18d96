#include "formats/pagestore/page_stream.h"

#include <algorithm>
#include <set>

#include <unistd.h>

#include <gtest/gtest.h>

#include "formats/pagestore/page_store_internal.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore;
using namespace pagestream;
using namespace pagestore_test;

namespace {

// The data and index vidx of a stream, read through the uncommitted tables.
std::vector<int64_t> ListedPages(PageStore& store, int64_t vidx)
{
    ReadOnlyPageStoreAdapter view(&store);
    VPage head(&view, vidx, view.MapVPage(vidx));
    std::vector<int64_t> out;
    if (head.Data()[0] == kInline) return out;
    RStreamVidxes list;
    list.Load(&view, head.Data());
    const int64_t length = HeadLength(head.Data());
    for (int64_t i = 0; i < (length + kPageSize - 1) / kPageSize; ++i)
        out.push_back(list.GetVidxAt(i));
    for (int64_t v : list.IndexPageVidxes())
        out.push_back(v);
    return out;
}

uint8_t* MapForEdit(PageStore& store, int64_t vidx)
{
    return store.MapVPage(vidx);
}

} // namespace

// Lengths around the inline limit and over several pages, written in pieces that straddle page edges, read
// back through the uncommitted tables and after a commit through a read-only store.
TEST(PageStream, RoundTripAroundTheInlineLimitAndPageEdges)
{
    struct Case
    {
        size_t length;
        size_t chunk;
        uint8_t kind;
    };
    const Case cases[] = {
        {0, 1, kInline},
        {1, 1, kInline},
        {65527, 65527, kInline},
        {65527, 1000, kInline},
        {65528, 65528, kPaged},
        {65528, 65527, kPaged}, // the 65528th byte converts a full inline head
        {65536, 4096, kPaged},
        {65537, 65536, kPaged},
        {3 * 65536 + 5, 99999, kPaged},
    };
    StoreDir dir;
    std::vector<int64_t> vidx;
    {
        auto store = dir.OpenWrite();
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            const Bytes bytes = Pattern(cases[i].length, uint32_t(i));
            vidx.push_back(WriteStream(*store, bytes, cases[i].chunk));
            ReadOnlyPageStoreAdapter view(store.get());
            VPage head(&view, vidx.back(), view.MapVPage(vidx.back()));
            EXPECT_EQ(head.Data()[0], cases[i].kind);
            EXPECT_EQ(HeadLength(head.Data()), int64_t(cases[i].length));
            EXPECT_EQ(ReadStream(view, vidx.back()), bytes);
            if (cases[i].kind == kPaged) {
                // The bytes that were inline moved unchanged to the start of data page 0.
                RStreamVidxes list;
                list.Load(&view, head.Data());
                VPage first(&view, list.GetVidxAt(0), view.MapVPage(list.GetVidxAt(0)));
                EXPECT_EQ(0, std::memcmp(first.Data(), bytes.data(), std::min<size_t>(bytes.size(), 65536)));
            }
        }
        store->Commit();
    }
    auto reader = dir.OpenRead();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(ReadStream(*reader, vidx[i]), Pattern(cases[i].length, uint32_t(i))) << i;
}

TEST(PageStream, ReadsStopAtTheEnd)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    for (size_t length : {size_t(10), size_t(70000)}) {
        const Bytes bytes = Pattern(length, 7);
        const int64_t v = WriteStream(*store, bytes);
        ReadOnlyPageStoreAdapter view(store.get());
        StreamReader reader(&view, v);
        Bytes out(length + 100);
        EXPECT_EQ(reader.Read(out.data(), int(length - 3)), int(length - 3));
        EXPECT_EQ(reader.Read(out.data() + length - 3, 100), 3); // only the remainder
        EXPECT_EQ(reader.Read(out.data(), 100), 0);
        out.resize(length);
        EXPECT_EQ(out, bytes);
    }
}

// Reads of a committed store mix mapped pages (short reads) with copies straight from the file (long
// ones), in every order, and land the same bytes; a file cut short under an open store makes the long
// read fail with PXVError instead of touching a mapping past its end.
TEST(PageStream, LongAndShortReadsOfOneStreamAgree)
{
    StoreDir dir;
    const Bytes bytes = Pattern(4 * 65536 + 777, 3);
    int64_t v = -1;
    {
        auto store = dir.OpenWrite();
        v = WriteStream(*store, bytes);
        store->Commit();
    }
    auto reader = dir.OpenRead();
    for (const std::vector<int>& steps :
         {std::vector<int>{1, 16384, 16383, 70001}, {65535, 2, 65536}, {16384, 1, 16384, 3, 200000}}) {
        StreamReader r(reader.get(), v);
        Bytes out(bytes.size());
        size_t at = 0;
        for (size_t k = 0; at < out.size(); ++k) {
            const int n =
                r.Read(out.data() + at, int(std::min<size_t>(steps[k % steps.size()], out.size() - at)));
            ASSERT_GT(n, 0);
            at += size_t(n);
        }
        EXPECT_EQ(out, bytes);
    }

    StreamReader r(reader.get(), v);
    ASSERT_EQ(::truncate(dir.File().c_str(), 3 * 65536), 0);
    Bytes out(bytes.size());
    EXPECT_THROW(ReadExactly(r, out.data(), int64_t(out.size())), vesk::PXVError);
}

// The head lists 8189 data pages; the 8190th opens the first index page, whose last slot is page 16380;
// page 16381 needs a second index page. Only the lists are built: the data pages stay unmapped.
TEST(PageStream, PageListFillsTheHeadThenIndexPages)
{
    struct Case
    {
        int64_t pages;
        size_t indexPages;
    };
    for (const Case c : {Case{8189, 0}, Case{8190, 1}, Case{16380, 1}, Case{16381, 2}}) {
        SCOPED_TRACE(c.pages);
        StoreDir dir;
        auto store = dir.OpenWrite();
        const int64_t headVidx = store->TakeFreeVidx();
        uint8_t* head = MapForEdit(*store, headVidx);
        InitEmptyHead(head);
        head[0] = kPaged;
        std::vector<int64_t> listed;
        {
            WStreamVidxes list(store.get(), head);
            listed.push_back(store->TakeFreeVidx());
            list.StartWith(listed.back());
            while (int64_t(listed.size()) < c.pages)
                listed.push_back(list.AllocNextVidx());
            StoreI64(head + kHeadLengthOffset, c.pages * kPageSize);
            ReadOnlyPageStoreAdapter view(store.get());
            RStreamVidxes read;
            read.Load(&view, head);
            EXPECT_EQ(read.IndexPageVidxes().size(), c.indexPages);
            for (int64_t i = 0; i < c.pages; ++i)
                ASSERT_EQ(read.GetVidxAt(i), listed[size_t(i)]) << i;
            EXPECT_EQ(std::set<int64_t>(listed.begin(), listed.end()).size(), listed.size());
        }
        store->UnmapVPage(head, headVidx);
    }
}

// A rewrite frees every old data and index page before its first byte, and a deletion frees the head too;
// the freed vidx are reused instead of growing the table.
TEST(PageStream, RewriteAndDeleteFreeEveryPage)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    const int64_t v = WriteStream(*store, Pattern(3 * 65536 + 1, 1));
    const std::vector<int64_t> old = ListedPages(*store, v);
    ASSERT_EQ(old.size(), 4u);
    {
        auto writer = NewStreamWriterOver(store.get(), v);
        for (int64_t p : old)
            EXPECT_FALSE(store->IsMappedVidx(p)) << p;
        const Bytes again = Pattern(2 * 65536, 2);
        writer->Write(again.data(), int(again.size()));
    }
    ReadOnlyPageStoreAdapter view(store.get());
    EXPECT_EQ(ReadStream(view, v), Pattern(2 * 65536, 2));
    for (int64_t p : ListedPages(*store, v))
        EXPECT_NE(std::find(old.begin(), old.end(), p), old.end()) << "new page " << p << " did not reuse";

    const std::vector<int64_t> pages = ListedPages(*store, v);
    DeleteStream(store.get(), v);
    EXPECT_FALSE(store->IsMappedVidx(v));
    for (int64_t p : pages)
        EXPECT_FALSE(store->IsMappedVidx(p));

    // An empty stream frees nothing; deleting a vidx that is free already lists it once.
    const int64_t empty = WriteStream(*store, {});
    EXPECT_TRUE(ListedPages(*store, empty).empty());
    DeleteStream(store.get(), empty);
    DeleteStream(store.get(), empty);
    const auto& free = store->WorkingEntries().freeVidx;
    EXPECT_EQ(std::count(free.begin(), free.end(), empty), 1);
}

// Damaged heads and lists are refused with PXVError before anything is read or freed.
TEST(PageStream, DamagedStreamsAreRefused)
{
    enum Damage {
        kNextZero,
        kNextNegative,
        kIndexCycle,
        kChainTooLong,
        kNegativeLength,
        kInlineTooLong,
        kLengthBeyondSlots,
        kLengthBeyondFile,
        kUnmappedSlot,
        kSlotIsHead,
        kRepeatedSlot,
    };
    struct Case
    {
        Damage damage;
        const char* message; // the start of the reader's text, or of the text freeing gives
        bool readerRefuses;  // else the reader opens and only reading or freeing fails
    };
    const Case cases[] = {
        {kNextZero, "Invalid nextVidx: 0x0\nhead: 02 ", true},
        {kNextNegative, "Invalid nextVidx: 0xfffffffffffffffe\nhead: 02 ", true},
        {kIndexCycle, "stream: repeated index page", true},
        {kChainTooLong, "stream: index chain longer than its length needs", true},
        {kNegativeLength, "stream: negative length", true},
        {kInlineTooLong, "stream: inline length too large", true},
        {kLengthBeyondSlots, "stream: length", true},
        {kLengthBeyondFile, "stream: length 6553600 is beyond the file", true},
        {kUnmappedSlot, "stream: page list names vidx", false},
        {kSlotIsHead, "stream: page list names vidx", false},
        {kRepeatedSlot, "stream: page list names vidx", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        StoreDir dir;
        auto store = dir.OpenWrite();
        const int64_t keep = WriteStream(*store, Pattern(100, 3));
        const int64_t v = WriteStream(*store, Pattern(2 * 65536 + 10, 4));
        const std::vector<int64_t> pages = ListedPages(*store, v);
        uint8_t* head = store->MapVPage(v);
        switch (c.damage) {
        case kNextZero:
            StoreI64(head + kHeadNextOffset, 0);
            break;
        case kNextNegative:
            StoreI64(head + kHeadNextOffset, -2);
            break;
        case kIndexCycle:
        case kChainTooLong: {
            const int64_t index = store->TakeFreeVidx();
            uint8_t* page = store->MapVPage(index);
            StoreI64(page, c.damage == kIndexCycle ? index : -1);
            store->UnmapVPage(page, index);
            StoreI64(head + kHeadNextOffset, index);
            // The cycle's length asks for two index pages, so the second step meets the repeat.
            if (c.damage == kIndexCycle)
                StoreI64(head + kHeadLengthOffset, (kHeadSlots + kIndexSlots + 1) * kPageSize);
            break;
        }
        case kNegativeLength:
            StoreI64(head + kHeadLengthOffset, -1);
            break;
        case kInlineTooLong:
            head[0] = kInline;
            StoreI64(head + kHeadLengthOffset, kInlineCapacity + 1);
            break;
        case kLengthBeyondSlots:
            StoreI64(head + kHeadLengthOffset, (kHeadSlots + 1) * kPageSize);
            break;
        case kLengthBeyondFile:
            StoreI64(head + kHeadLengthOffset, 100 * kPageSize);
            break;
        case kUnmappedSlot:
            StoreI64(head + kHeadSlotOffset + 8, store->TakeFreeVidx());
            break;
        case kSlotIsHead:
            StoreI64(head + kHeadSlotOffset + 8, v);
            break;
        case kRepeatedSlot:
            StoreI64(head + kHeadSlotOffset + 16, pages[0]);
            break;
        }
        store->UnmapVPage(head, v);

        ReadOnlyPageStoreAdapter view(store.get());
        if (c.readerRefuses) {
            try {
                StreamReader reader(&view, v);
                ADD_FAILURE() << "reader opened";
            } catch (const vesk::PXVError& e) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        } else if (c.damage == kUnmappedSlot) {
            StreamReader reader(&view, v);
            Bytes out(3 * 65536);
            EXPECT_THROW(reader.Read(out.data(), int(out.size())), vesk::PXVError);
        }
        // An inline head lists no pages: deleting it frees just the head.
        if (c.damage == kInlineTooLong) continue;
        try {
            DeleteStream(store.get(), v);
            ADD_FAILURE() << "deleted";
        } catch (const vesk::PXVError& e) {
            if (!c.readerRefuses) {
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
            }
        }
        // Nothing was freed: the damaged stream's head and pages and the other stream are all still there.
        EXPECT_TRUE(store->IsMappedVidx(v));
        for (int64_t p : pages)
            EXPECT_TRUE(store->IsMappedVidx(p)) << p;
        EXPECT_EQ(ReadStream(view, keep), Pattern(100, 3));

        // Rewriting it keeps the pages it cannot free safely and writes the new content all the same.
        NewStreamWriterOver(store.get(), v)->Write("new", 3);
        EXPECT_EQ(ReadStream(view, v), (Bytes{'n', 'e', 'w'}));
        for (int64_t p : pages)
            EXPECT_TRUE(store->IsMappedVidx(p)) << p;
    }
}

// A writer dropped part way leaves a head whose length covers what it wrote.
TEST(PageStream, WriterKeepsTheLengthCurrentAndRefusesWritesAfterClose)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    const int64_t v = store->TakeFreeVidx();
    auto writer = NewStreamWriter(store.get(), v);
    const Bytes a = Pattern(70000, 5);
    writer->Write(a.data(), int(a.size()));
    writer->Write(a.data(), 0);
    writer->Close();
    EXPECT_THROW(writer->Write(a.data(), 1), vesk::PXVError);
    ReadOnlyPageStoreAdapter view(store.get());
    EXPECT_EQ(ReadStream(view, v), a);
}
