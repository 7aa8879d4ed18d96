/*
 * Tests the packer that stores compressed entries as streams of a page store, the decoder that
 * reads them back, and the pools of contexts and segments beside them. Data goes in through
 * AllocVidx and AddDataCompress and comes out through Get, either from the working state by way of
 * CurrentDecoder or from the file after CommitWithStreamGc. Further tests feed damaged entries,
 * follow deleted streams to the commit that collects them, check that snapshot pages are not
 * reused, run several threads at once and kill a writer midway.
 */
#include "formats/pagestore/page_pack.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <zstd.h>

#include "formats/pagestore/page_store_internal.h"
#include "formats/pagestore/page_timelapse.h"
#include "tests/formats/crash_harness.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore;
using namespace pxvpack;
using namespace pagestore_test;

namespace {

// One result of Get. The defaults differ from what a successful read reports, so an output that
// was not set is visible.
struct TEntry
{
    bool ok = false;
    uint8_t method = 0;
    int64_t size = -1;
    Bytes bytes;
};

// Get hands over a malloc'd block that the caller must free. It is copied and released here; when
// Get refuses an entry, method and size are still passed on and bytes stays empty.
TEntry GetEntry(PXVPackerDecode& decoder, int64_t vidx, int64_t maxSize = kMaxEntrySize)
{
    TEntry e;
    void* data = nullptr;
    e.ok = decoder.Get(vidx, e.method, e.size, data, maxSize);
    if (data) {
        e.bytes.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + e.size);
        std::free(data);
    }
    return e;
}

// Reads the packer's working state, including what is not committed yet. The adapter refers to the
// packer's store and does not copy it, so the packer must outlive the decoder, and later writes
// are visible through it.
PXVPackerDecode CurrentDecoder(PXVPackerEncode& packer)
{
    return PXVPackerDecode(std::make_unique<ReadOnlyPageStoreAdapter>(packer.Store()));
}

// Runs of 97 equal bytes that cycle through 0 to 4: bytes 0 to 96 are 0, bytes 97 to 193 are 1,
// and the cycle starts again at byte 485.
Bytes Compressible(size_t n)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t((i / 97) % 5);
    return out;
}

Bytes Zstd(const Bytes& raw)
{
    // Sized for the worst case first, then cut to the length that ZSTD_compress returns.
    Bytes out(ZSTD_compressBound(raw.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), raw.data(), raw.size(), 1));
    return out;
}

// A stream holding exactly the given bytes, as a crafted or foreign entry would.
int64_t PutRawStream(PXVPackerEncode& packer, const Bytes& bytes)
{
    return WriteStream(*packer.Store(), bytes);
}

// Lays out an entry as one method byte, the size in eight bytes and then the payload. Entry(3,
// 1000, frame) has 3 at offset 0, 1000 at offsets 1 to 8 and the frame from offset 9.
Bytes Entry(uint8_t method, int64_t size, const Bytes& payload)
{
    Bytes out(9);
    out[0] = method;
    StoreI64(out.data() + 1, size);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

} // namespace

// Entries of 0 bytes, a few bytes, compressible and random data over several pages round-trip through the
// uncommitted state and through a read-only open after the commit.
TEST(PXVPacker, EntriesRoundTrip)
{
    const Bytes inputs[] = {{}, Pattern(5, 1), Compressible(300000), Pattern(200000, 2)};
    StoreDir dir;
    std::vector<int64_t> vidx;
    {
        PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        for (const Bytes& in : inputs) {
            vidx.push_back(packer.AllocVidx());
            // The last argument is false for a vidx that has just been allocated; the tests pass
            // true when the stream already holds an entry to overwrite.
            ASSERT_TRUE(packer.AddDataCompress(in.data(), int(in.size()), vidx.back(), false));
        }
        EXPECT_TRUE(packer.Modified());
        PXVPackerDecode current = CurrentDecoder(packer);
        for (size_t i = 0; i < std::size(inputs); ++i) {
            const TEntry e = GetEntry(current, vidx[i]);
            // The method is the same for empty and for random input: data that does not shrink is
            // still stored as a zstd frame.
            EXPECT_TRUE(e.ok && e.method == kMethodZstd && e.size == int64_t(inputs[i].size())) << i;
            EXPECT_EQ(e.bytes, inputs[i]) << i;
        }
        packer.CommitWithStreamGc();
        EXPECT_FALSE(packer.Modified());
    }
    PXVPackerDecode decoder;
    ASSERT_TRUE(decoder.Open(dir.NFile()));
    for (size_t i = 0; i < std::size(inputs); ++i)
        EXPECT_EQ(GetEntry(decoder, vidx[i]).bytes, inputs[i]) << i;
}

TEST(PXVPacker, OpenCreatesAStoreOrKeepsThePreviousOne)
{
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    const Bytes file = [&] {
        std::ifstream in(dir.File(), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }();
    // A new store consists of two pages, and the eight-byte number at offset 4 tells them apart: 1
    // in the first, 0 in the second.
    ASSERT_EQ(file.size(), 2 * size_t(kPageSize));
    EXPECT_EQ(LoadI64(file.data() + 4), 1);
    EXPECT_EQ(LoadI64(file.data() + kPageSize + 4), 0);

    PageStore* before = packer.Store();
    // The folder does not exist, so the open fails. The packer must keep the store it had, which
    // is why the pointers are compared.
    EXPECT_FALSE(packer.Open(vesk::utf8_to_nstring(dir / "missing/folder/x.qvz")));
    EXPECT_EQ(packer.Store(), before);
    PXVPackerDecode decoder;
    EXPECT_FALSE(decoder.Open(vesk::utf8_to_nstring(dir / "missing.qvz")));
}

TEST(PXVPacker, EmptyVidxAndDamagedStreamsThrow)
{
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    const int64_t fresh = packer.AllocVidx();
    PXVPackerDecode current = CurrentDecoder(packer);
    // Three ways to have no stream: a vidx that was allocated but not written, a negative one, and
    // one far beyond the table. All must give the same error and not an out-of-range access.
    for (int64_t v : {fresh, int64_t(-1), int64_t(1) << 40}) {
        try {
            GetEntry(current, v);
            ADD_FAILURE() << v;
        } catch (const EmptyVidxError& e) {
            EXPECT_STREQ(e.what(), "Empty Vidx in Get");
        }
    }
    // A stream whose head cannot be read gives the store's error followed by its DebInfo lines.
    const int64_t v = PutRawStream(packer, Pattern(100, 1));
    // Damages the head in place through its mapping, which is undone before the decoder reads the
    // stream again.
    uint8_t* head = packer.Store()->MapVPage(v);
    StoreI64(head + pagestream::kHeadLengthOffset, -5);
    packer.Store()->UnmapVPage(head, v);
    try {
        GetEntry(current, v);
        ADD_FAILURE();
    } catch (const EmptyVidxError&) {
        ADD_FAILURE() << "not an empty vidx";
    } catch (const vesk::PXVError& e) {
        std::ostringstream tail;
        packer.Store()->DebInfo(v, tail);
        const std::string text = e.what();
        // The message must begin with the store's own error and end with the DebInfo text, so both
        // ends are compared and whatever lies between them is left open.
        EXPECT_EQ(text.rfind("stream: negative length", 0), 0u) << text;
        EXPECT_EQ(text.substr(text.size() - tail.str().size()), tail.str()) << text;
    }
}

// Crafted entries fail cleanly: nothing huge is allocated, and a frame must decode to exactly its size.
TEST(PXVPacker, CraftedEntriesAreRefused)
{
    const Bytes raw = Pattern(1000, 3);
    const Bytes frame = Zstd(raw);
    // Both frames are valid, but together they decode to 2000 bytes while the entry's size says
    // 1000.
    Bytes twoFrames = frame;
    twoFrames.insert(twoFrames.end(), frame.begin(), frame.end());
    Bytes flipped = frame;
    // Changes the first byte of the magic number that a zstd frame starts with.
    flipped[0] ^= 0x5A;
    const Bytes cut(frame.begin(), frame.end() - 5);
    struct Case
    {
        const char* name;
        Bytes stream;
        bool ok;
        uint8_t method;
        int64_t size;
        // The limit passed to Get for this case.
        int64_t maxSize;
    };
    // Expected method and size are what could be read before the refusal: {3, 1, 2} ends inside
    // the size and gives method 3 with size 0, and method 7 is refused with its size of 42
    // reported. Method 255 has no size field: its payload is the rest of the stream, so {255, 1,
    // 2, 3} has size 3.
    const Case cases[] = {
        {"sound", Entry(3, 1000, frame), true, 3, 1000, kMaxEntrySize},
        {"size below content", Entry(3, 999, frame), false, 3, 999, kMaxEntrySize},
        {"size above content", Entry(3, 1001, frame), false, 3, 1001, kMaxEntrySize},
        {"huge size", Entry(3, int64_t(1) << 40, frame), false, 3, int64_t(1) << 40, kMaxEntrySize},
        {"size above what a frame that small holds", Entry(3, 1 << 26, frame), false, 3, 1 << 26,
         kMaxEntrySize},
        {"negative size", Entry(3, -1, frame), false, 3, -1, kMaxEntrySize},
        {"above the caller's limit", Entry(3, 1000, frame), false, 3, 1000, 999},
        {"two frames", Entry(3, 1000, twoFrames), false, 3, 1000, kMaxEntrySize},
        {"corrupted frame", Entry(3, 1000, flipped), false, 3, 1000, kMaxEntrySize},
        {"cut frame", Entry(3, 1000, cut), false, 3, 1000, kMaxEntrySize},
        {"no frame", Entry(3, 1000, {}), false, 3, 1000, kMaxEntrySize},
        {"cut in the size", Bytes{3, 1, 2}, false, 3, 0, kMaxEntrySize},
        {"unknown method", Entry(7, 42, frame), false, 7, 42, kMaxEntrySize},
        {"empty stream", Bytes{}, false, 0, 0, kMaxEntrySize},
        {"raw", Bytes{255, 1, 2, 3}, true, 255, 3, kMaxEntrySize},
        {"raw, empty", Bytes{255}, true, 255, 0, kMaxEntrySize},
        {"raw above the limit", Bytes{255, 1, 2, 3}, false, 255, 3, 2},
    };
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    PXVPackerDecode current = CurrentDecoder(packer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TEntry e = GetEntry(current, PutRawStream(packer, c.stream), c.maxSize);
        EXPECT_EQ(e.ok, c.ok);
        EXPECT_EQ(e.method, c.method);
        EXPECT_EQ(e.size, c.size);
        // A refused entry must not hand out a buffer, not even a partly decoded one.
        if (!c.ok) {
            EXPECT_TRUE(e.bytes.empty());
        }
    }
    // The table compares flags and sizes; the decoded bytes of one zstd and one raw entry are
    // checked here.
    EXPECT_EQ(GetEntry(current, PutRawStream(packer, Entry(3, 1000, frame))).bytes, raw);
    EXPECT_EQ(GetEntry(current, PutRawStream(packer, Bytes{255, 1, 2, 3})).bytes, (Bytes{1, 2, 3}));
}

// Overwriting an entry frees its old pages first; a negative size fails and leaves the stream empty.
TEST(PXVPacker, OverwriteFreesTheOldPages)
{
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    const int64_t v = packer.AllocVidx();
    const Bytes big = Pattern(200000, 4);
    ASSERT_TRUE(packer.AddDataCompress(big.data(), int(big.size()), v, false));
    ReadOnlyPageStoreAdapter view(packer.Store());
    std::vector<int64_t> old;
    {
        pagestream::StreamReader reader(&view, v);
        // More than 196608 bytes need at least four pages of 65536, so the four list entries read
        // below exist.
        ASSERT_GT(reader.Length(), 65536 * 3);
        // The block ends the reader and the mapping of the head before the stream is overwritten.
        pagestream::VPage head(&view, v, view.MapVPage(v));
        pagestream::RStreamVidxes list;
        list.Load(&view, head.Data());
        for (int64_t i = 0; i < 4; ++i)
            old.push_back(list.GetVidxAt(i));
    }
    const Bytes small = Pattern(10, 5);
    ASSERT_TRUE(packer.AddDataCompress(small.data(), int(small.size()), v, true));
    // No commit has happened, yet the old pages are unmapped already: overwriting gives them up at
    // once.
    for (int64_t p : old)
        EXPECT_FALSE(packer.Store()->IsMappedVidx(p)) << p;
    PXVPackerDecode current = CurrentDecoder(packer);
    EXPECT_EQ(GetEntry(current, v).bytes, small);

    // The old contents are dropped before the size is refused, so a failed call does not bring the
    // previous entry back.
    EXPECT_FALSE(packer.AddDataCompress(small.data(), -1, v, true));
    EXPECT_EQ(ReadStream(view, v).size(), 0u);
}

// With collection on, a deleted stream stays readable until the commit whose description no longer names
// it; with it off, deleting frees at once. The statistics and verification lists follow.
TEST(PXVPacker, DeletedStreamsGoAtTheCollectingCommit)
{
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    // Both switches make the packer record vidx in the lists checked below.
    packer.keepDeletedForVerify = true;
    packer.statsLog = true;
    const Bytes a = Pattern(70000, 6), b = Pattern(30, 7);
    const int64_t va = packer.AllocVidx(), vb = packer.AllocVidx();
    ASSERT_TRUE(packer.AddDataCompress(a.data(), int(a.size()), va, false));
    ASSERT_TRUE(packer.AddDataCompress(b.data(), int(b.size()), vb, false));
    EXPECT_EQ(packer.allocatedVidx, (std::vector<int64_t>{va, vb}));
    // Names the streams that the description about to be committed refers to. The commit turns
    // this set into the committed one and empties it, so it has to be filled again before the next
    // commit.
    packer.Tracker().current = {va, vb};
    packer.CommitWithStreamGc();
    EXPECT_EQ(packer.Tracker().committed, (std::set<int64_t>{va, vb}));

    // With collection on this just records the request; the entry must still be readable from the
    // working state.
    packer.DeleteStream(va);
    EXPECT_EQ(packer.deletedForVerify, std::set<int64_t>{va});
    PXVPackerDecode current = CurrentDecoder(packer);
    EXPECT_EQ(GetEntry(current, va).bytes, a);
    // va is in the committed set but missing here, and that difference is what makes the commit
    // free it.
    packer.Tracker().current = {vb};
    packer.CommitWithStreamGc();
    EXPECT_FALSE(packer.Store()->IsMappedVidx(va));
    EXPECT_EQ(packer.gcDeletedForVerify, std::set<int64_t>{va});
    EXPECT_EQ(packer.deletedVidx, std::vector<int64_t>{va});
    EXPECT_TRUE(packer.Tracker().current.empty());
    {
        PXVPackerDecode decoder;
        ASSERT_TRUE(decoder.Open(dir.NFile()));
        // The deletion has reached the file: a fresh decoder finds nothing at va, while vb is
        // intact.
        EXPECT_THROW(GetEntry(decoder, va), EmptyVidxError);
        EXPECT_EQ(GetEntry(decoder, vb).bytes, b);
    }

    packer.streamGc = false;
    packer.DeleteStream(vb);
    EXPECT_FALSE(packer.Store()->IsMappedVidx(vb));
    EXPECT_EQ(packer.deletedVidx, (std::vector<int64_t>{va, vb}));
}

namespace {

// The snapshot of these tests lies in the stream at vidx 1.
SnapshotEntries SnapshotAtVidx1(ReadablePageStore& store)
{
    SnapshotEntries entries;
    // A store without vidx 1 has no snapshot, so the list stays empty and the open is not
    // disturbed.
    if (store.IsMappedVidx(1)) vesk::ReadSnapshotEntryStream(entries, store, 1);
    return entries;
}

// Stands for a file whose snapshot cannot be read; the open must go on regardless.
SnapshotEntries FailingLoader(ReadablePageStore&)
{
    throw vesk::PXVError("damaged meta description");
}

// The loader is shared by the whole process. Resetting it in the destructor keeps it out of later
// tests, even when an ASSERT leaves the test early.
struct LoaderScope
{
    explicit LoaderScope(SnapshotEntryLoader loader) { SetSnapshotEntryLoader(loader); }
    ~LoaderScope() { SetSnapshotEntryLoader(nullptr); }
};

} // namespace

// The pages of a time-lapse snapshot survive rewrites and deletions of their streams after an open for
// writing; pairs whose vidx moved on are not protected, and a damaged snapshot protects nothing.
TEST(PXVPacker, SnapshotPagesSurviveRewrites)
{
    StoreDir dir;
    const Bytes kept = Pattern(40, 8);
    int64_t fidx = 0, moved = 0;
    Bytes before;
    {
        PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        PageStore& store = *packer.Store();
        // The first two vidx are pinned down because SnapshotAtVidx1 looks for the snapshot at
        // vidx 1.
        ASSERT_EQ(packer.AllocVidx(), 0);
        ASSERT_EQ(packer.AllocVidx(), 1);
        ASSERT_TRUE(packer.AddDataCompress("d", 1, 0, false));
        const int64_t v = packer.AllocVidx(), w = packer.AllocVidx();
        ASSERT_TRUE(packer.AddDataCompress(kept.data(), int(kept.size()), v, false));
        ASSERT_TRUE(packer.AddDataCompress(kept.data(), int(kept.size()), w, false));
        fidx = store.WorkingEntries().EntryFidx(v);
        moved = store.WorkingEntries().EntryFidx(w);
        // Two pairs of vidx and page. The one for v stays true; the one for w becomes outdated
        // when w is rewritten below.
        const Bytes snapshot = vesk::EncodeSnapshotEntries({{v, fidx}, {w, moved}});
        pagestream::StreamWriter(&store, 1, pagestream::StreamWriter::TStart::Fresh)
            .Write(snapshot.data(), int(snapshot.size()));
        store.Commit();
        // Copied after the commit, as the reference for the comparison at the end of the test.
        const uint8_t* page = store.GetMapper().MapPageAsRead(fidx);
        before.assign(page, page + kPageSize);
        RawPageMapper::UnmapPage(page);
        ASSERT_TRUE(packer.AddDataCompress("x", 1, w, true)); // w leaves its snapshot page
        store.Commit();
    }
    {
        LoaderScope scope(FailingLoader);
        PXVPackerEncode packer;
        // The open succeeds although the loader throws, and then no page is protected.
        ASSERT_TRUE(packer.Open(dir.NFile()));
        EXPECT_TRUE(packer.Store()->WorkingEntries().protectedFidx.empty());
    }
    // Must be set before Open, which calls the loader to find the pages to protect.
    LoaderScope scope(SnapshotAtVidx1);
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    PageStore& store = *packer.Store();
    // The page in moved is absent: w no longer lies on it, so its pair does not describe the
    // current table.
    EXPECT_EQ(store.WorkingEntries().protectedFidx, std::set<int64_t>{fidx});
    // The vidx from the first block is out of scope, so the stream is found again by the page it
    // lies on.
    const int64_t v = [&] {
        for (int64_t i = 0; i < 10; ++i)
            if (store.WorkingEntries().EntryFidx(i) == fidx) return i;
        return int64_t(-1);
    }();
    ASSERT_GE(v, 0);
    // Deletes the same stream both ways: first with collection on, which defers it, then with
    // collection off, which frees it at once. The snapshot page has to survive both.
    packer.DeleteStream(v);
    packer.streamGc = false;
    packer.DeleteStream(v);
    // Fill the file with new streams: the snapshot's page is never reused, and a vidx still reaches it.
    for (int i = 0; i < 6; ++i) {
        const Bytes noise = Pattern(65536, uint32_t(20 + i));
        ASSERT_TRUE(packer.AddDataCompress(noise.data(), int(noise.size()), packer.AllocVidx(), false));
        // Committing after each stream gives freed pages a chance to be handed out again; an
        // unprotected snapshot page would be overwritten here.
        store.Commit();
    }
    int reached = 0;
    for (int64_t i = 0; i <= store.WorkingEntries().LastVidx(); ++i)
        reached += store.WorkingEntries().EntryFidx(i) == fidx;
    // v was deleted, so some vidx must have taken over the page. None would mean the page is lost
    // to the table, two that it has two owners.
    EXPECT_EQ(reached, 1);
    const uint8_t* page = store.GetMapper().MapPageAsRead(fidx);
    EXPECT_EQ(Bytes(page, page + kPageSize), before);
    RawPageMapper::UnmapPage(page);
}

TEST(PXVPacker, ProtectableSnapshotPairs)
{
    StoreDir dir;
    auto store = dir.OpenWrite();
    const int64_t v = WriteStream(*store, Pattern(10, 1));
    const int64_t f = store->WorkingEntries().EntryFidx(v);
    // Only the first pair matches the table. The others have a wrong page, a negative vidx, page
    // 0, a vidx beyond the table, and a neighbouring vidx that does not lie on f.
    const SnapshotEntries pairs = {{v, f}, {v, f + 1}, {-1, f}, {v, 0}, {1 << 20, f}, {v + 1, f}};
    EXPECT_EQ(ProtectableSnapshotFidx(*store, pairs), std::vector<int64_t>{f});
}

TEST(PXVPacker, ContextPoolReusesTheOldestContext)
{
    ZstdDecoder pool;
    ZSTD_DCtx* a = pool.AcquireContext();
    ZSTD_DCtx* b = pool.AcquireContext();
    ASSERT_TRUE(a && b && a != b);
    // b goes back before a, so b is the oldest idle context and must be handed out first.
    pool.ReleaseContext(b);
    pool.ReleaseContext(a);
    EXPECT_EQ(pool.AcquireContext(), b);
    EXPECT_EQ(pool.AcquireContext(), a);
    EXPECT_EQ(pool.Created(), 2u);
    {
        // Both earlier contexts are in use again, so the guard makes the pool create a third.
        CPGuard<ZSTD_DCtx> guard(pool);
        EXPECT_EQ(pool.Created(), 3u);
    }
}

// Readers on several threads share one read-only decoder, each with its own reader and context.
TEST(PXVPacker, ParallelGetOverOneReadOnlyStore)
{
    StoreDir dir;
    std::vector<int64_t> vidx;
    {
        PXVPackerEncode packer;
        ASSERT_TRUE(packer.Open(dir.NFile()));
        for (int i = 0; i < 8; ++i) {
            const Bytes in = Pattern(size_t(30000 + 20000 * i), uint32_t(i));
            vidx.push_back(packer.AllocVidx());
            ASSERT_TRUE(packer.AddDataCompress(in.data(), int(in.size()), vidx.back(), false));
        }
        packer.CommitWithStreamGc();
    }
    PXVPackerDecode decoder;
    ASSERT_TRUE(decoder.Open(dir.NFile()));
    // The threads count mismatches here, and the main thread checks the sum after joining them.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 6; ++round) {
                // The ranges overlap, so threads share entries: thread 0 reads 0 to 5, thread 3
                // reads 3 to 7 and then 0.
                const int i = (t + round) % 8;
                if (GetEntry(decoder, vidx[size_t(i)]).bytes !=
                    Pattern(size_t(30000 + 20000 * i), uint32_t(i)))
                    ++bad;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    // At most one context per thread. Fewer are possible when the threads do not decode at the
    // same moment.
    EXPECT_LE(decoder.DecompressionPool().Created(), 4u);
}

// Segments come back through their leases, the last returned is reused first, and the pool's destructor
// waits for a lease that another thread still holds.
TEST(SegmentPool, LeasesReturnSegmentsAndTheDestructorWaits)
{
    using vesk::scoped_allocator::SegmentPool;
    // Both are declared outside the block: the pool has to be destroyed while the thread is still
    // running, and released must outlive the thread that sets it.
    std::thread holder;
    std::atomic<bool> released{false};
    {
        SegmentPool pool;
        void* first = nullptr;
        {
            SegmentPool::Lease a = pool.Take();
            SegmentPool::Lease b = pool.Take();
            ASSERT_TRUE(a && b);
            first = b.Data();
            EXPECT_EQ(pool.Outstanding(), 2u);
        }
        EXPECT_EQ(pool.Outstanding(), 0u);
        pool.AssertAllBack();
        SegmentPool::Lease again = pool.Take();
        EXPECT_NE(again.Data(), first); // b went back first, a last: a is reused first
        EXPECT_EQ(pool.Created(), 2u);
        // The lease moves into the thread, which leaves again empty, so the segment is still out
        // when the block ends. The lambda is mutable because Reset changes the captured lease.
        holder = std::thread([lease = std::move(again), &released]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            // Set before the lease is given back: once the pool's destructor has seen the segment
            // return, the flag must be true.
            released = true;
            lease.Reset();
        });
    }
    // Checked before the join, which would make the flag true even if the destructor had not
    // waited.
    EXPECT_TRUE(released.load());
    holder.join();
}

// At most 32 idle segments are kept: one given back beyond them is freed and no longer counted.
TEST(SegmentPool, KeepsAtMostThirtyTwoIdleSegments)
{
    using vesk::scoped_allocator::SegmentPool;
    SegmentPool pool;
    {
        std::vector<SegmentPool::Lease> leases;
        for (int i = 0; i < 34; ++i)
            leases.push_back(pool.Take());
        EXPECT_EQ(pool.Created(), 34u);
    }
    // Of the 34 segments given back, 32 are kept and two are freed, so the count falls from 34 to
    // 32.
    EXPECT_EQ(pool.Created(), SegmentPool::kMaxFreeSegments);
    EXPECT_EQ(pool.Outstanding(), 0u);
}

// A writer killed at random moments while it rewrites entries and commits leaves the last reported
// generation or the next, every entry byte-exact.
TEST(PXVPacker, KilledWriterLeavesTheLastCommitOrTheNext)
{
    StoreDir dir;
    // Generation g: an entry at vidx 1 holding g and a pattern whose length depends on g (inline or over
    // several pages), and a second entry that moves to a new vidx each time and names itself in vidx 2.
    auto content = [](int g) {
        // For g = 3 this gives 40 bytes, for g = 4 it gives 150000 + 3108 = 153108. The first
        // eight bytes are then overwritten with g, so a reader can tell which generation it found.
        Bytes b = Pattern(size_t(g % 3 == 0 ? 40 : 150000 + 777 * g), uint32_t(g));
        StoreI64(b.data(), g);
        return b;
    };
    // Kept between saves, so the file is opened on the first call to save and later generations
    // reuse the same packer.
    std::unique_ptr<PXVPackerEncode> child;
    int64_t moving = -1;
    auto save = [&](int g) {
        if (!child) {
            child = std::make_unique<PXVPackerEncode>();
            if (!child->Open(dir.NFile())) return false;
            // vidx 2 being mapped means an earlier writer got a commit through; its entry names
            // the second entry that the next save has to replace.
            if (child->Store()->IsMappedVidx(2)) {
                PXVPackerDecode current(std::make_unique<ReadOnlyPageStoreAdapter>(child->Store()));
                moving = LoadI64(GetEntry(current, 2).bytes.data());
            } else {
                // Nothing was committed yet: start from a new file, whose first vidx are 0, 1, 2.
                child = std::make_unique<PXVPackerEncode>();
                // The assignment above has already destroyed the old packer, so the file is no
                // longer open when it is removed.
                std::remove(dir.File().c_str());
                if (!child->Open(dir.NFile())) return false;
                for (int64_t v = 0; v < 3; ++v)
                    if (child->AllocVidx() != v) return false;
            }
        }
        const Bytes c = content(g);
        if (!child->AddDataCompress(c.data(), int(c.size()), 1, true)) return false;
        const int64_t next = child->AllocVidx();
        if (!child->AddDataCompress(c.data(), int(c.size()), next, false)) return false;
        Bytes self(8);
        StoreI64(self.data(), next);
        if (!child->AddDataCompress(self.data(), 8, 2, true)) return false;
        // Tells the commit that the previous second entry is no longer named, so the commit that
        // makes next durable also frees it.
        child->Tracker().committed = {moving};
        child->Tracker().current = {next};
        moving = next;
        child->CommitWithStreamGc();
        return true;
    };
    // Returns the generation found, 0 when nothing has been committed, and -1 when the file is
    // damaged or mixes generations.
    auto open = [&]() -> int {
        PXVPackerDecode decoder;
        if (!decoder.Open(dir.NFile())) {
            // A new file cut before its second master page holds no commit yet.
            std::ifstream in(dir.File(), std::ios::binary | std::ios::ate);
            return !in || in.tellg() < 2 * kPageSize ? 0 : -1;
        }
        if (!decoder.Store()->IsMappedVidx(1)) return 0;
        const TEntry a = GetEntry(decoder, 1);
        // Eight bytes are needed before the generation can be read from the entry.
        if (!a.ok || a.bytes.size() < 8) return -1;
        const int g = int(LoadI64(a.bytes.data()));
        const TEntry self = GetEntry(decoder, 2);
        if (!self.ok || a.bytes != content(g)) return -1;
        // The second entry, reached through vidx 2, must equal the one at vidx 1, so a commit that
        // took effect for some of the three streams is caught.
        return GetEntry(decoder, LoadI64(self.bytes.data())).bytes == a.bytes ? g : -1;
    };
    EXPECT_EQ(vesk::test::RunCrashHarness(save, open, {16, 80, 7}), "");
}

// Tasks allocate vidx and write entries at once: compression runs unlocked, the writes under the packer's
// mutex, and every entry reads back.
TEST(PXVPacker, EntriesWrittenFromSeveralThreads)
{
    StoreDir dir;
    PXVPackerEncode packer;
    ASSERT_TRUE(packer.Open(dir.NFile()));
    // Sized before the threads start: each thread appends to its own inner vector, so no lock is
    // needed.
    std::vector<std::vector<int64_t>> vidx(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // The seed 10 * t + i differs for each pair of t and i, so entries that were
                // swapped between threads would not compare equal.
                const Bytes in = Pattern(size_t(20000 * (i + 1)), uint32_t(10 * t + i));
                const int64_t v = packer.AllocVidx();
                // A failed write is left out of the list and shows up later as a count below 5.
                if (packer.AddDataCompress(in.data(), int(in.size()), v, false)) vidx[size_t(t)].push_back(v);
            }
        });
    for (auto& t : threads)
        t.join();
    // Runs after the joins, so one commit covers the entries of all four threads.
    packer.CommitWithStreamGc();
    PXVPackerDecode decoder;
    ASSERT_TRUE(decoder.Open(dir.NFile()));
    for (int t = 0; t < 4; ++t) {
        ASSERT_EQ(vidx[size_t(t)].size(), 5u);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(GetEntry(decoder, vidx[size_t(t)][size_t(i)]).bytes,
                      Pattern(size_t(20000 * (i + 1)), uint32_t(10 * t + i)));
    }
}
