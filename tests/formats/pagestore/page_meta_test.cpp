/*
 * Exercises the meta stream that the description names through metaVidx: how the segment, switch
 * and font writers create it, rewrite it and keep each other's fields, and how readers judge it.
 * Tests start from MetaStore, a store whose description has no meta stream, and compare page ids
 * and mapped vidx to see which streams a call touched. The time-lapse tests follow a snapshot from
 * the reset that stores it to the release that gives up its entries stream, its page protection
 * and the vidx that kept old pages reachable. Damaged lists and streams are fed in as well.
 */
#include "formats/pagestore/page_meta.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/pagedoc/doc_save.h"
#include "formats/pagestore/page_copier.h"
#include "formats/pagestore/page_font.h"
#include "formats/pagestore/page_timelapse.h"
#include "tests/formats/pagestore/stream_fixture.h"

using namespace pagestore_test;

namespace {

// A packer over a new store whose description has a few fields and no meta stream.
struct MetaStore
{
    // Declared before packer so that it is destroyed after it; the packer must not outlive the
    // folder it works in.
    StoreDir dir;
    pxvpack::PXVPackerEncode packer;

    explicit MetaStore(bool thumbnail = true)
    {
        // Non-fatal checks, because gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(packer.Open(dir.NFile()));
        EXPECT_TRUE(packer.Store()->TakeVidx(0)); // the description's, as the savers keep it
        flatbuffers::FlatBufferBuilder b(1024);
        // The string has to be finished before the table is started: FlatBuffers does not allow an
        // object to be built inside another. The thumbnail below is a struct, stored inline, and
        // needs no such step.
        const auto redraw = b.CreateString("redraw-7");
        pxvinfo::PXVInfoBuilder root(b);
        root.add_width(7);
        root.add_redrawId(redraw);
        const pxvinfo::Thumbnail thumb(30, 40, -1);
        if (thumbnail) root.add_thumbnail(&thumb);
        b.Finish(root.Finish());
        vesk::SavePXVInfo(packer, b, false);
    }

    pagestore::PageStore& Store() { return *packer.Store(); }
    const pagestore::PageEntries& Table() { return Store().WorkingEntries(); }
    // The page id of the description's head changes whenever stream 0 is written.
    int64_t DescriptionPageId() { return Table().EntryPageId(0); }
    // Returns 0 while the description names no meta stream. That value cannot be mistaken for a
    // real one, since vidx 0 belongs to the description.
    int64_t MetaVidx()
    {
        const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&packer);
        const pagestream::MallocBuffer hold(info.buffer);
        EXPECT_EQ(info.root->width(), 7); // the rest of the description survives every rewrite
        return info.root->metaVidx();
    }
    vesk::PXVMetaFields Fields() { return vesk::LoadPXVMetaFields(&packer); }
    // Sets every meta field at once, the way the writers store them.
    void StoreFields(const vesk::PXVMetaFields& fields)
    {
        const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&packer);
        // Keeps the old description alive until the end, because RewritePXVInfo still reads
        // info.root after the meta stream has been written.
        const pagestream::MallocBuffer hold(info.buffer);
        const pxvpack::SVidx meta = vesk::ChooseMetaVidx(&packer, info.root);
        vesk::WritePXVMetaFields(&packer, meta.vidx, meta.existing, fields);
        // Comes last, so that the description names the meta stream after its contents are in
        // place.
        vesk::copypxvinfo::RewritePXVInfo(&packer, info.root, meta.vidx);
    }
    void Commit() { packer.CommitWithStreamGc(); }
};

} // namespace

TEST(PXVMetaWrite, FirstWriteCreatesTheStreamSecondRewritesItInPlace)
{
    struct TCase
    {
        const char* name;
        std::function<void(MetaStore&, int)> write; // the n-th write (0, 1)
        // Tells whether the loaded fields show the n-th write.
        std::function<bool(const vesk::PXVMetaFields&, int)> written;
    };
    // In each case the second write leaves a result different from the first, so a second write
    // that did nothing would be noticed: one segment then two, switch on then off, "font0" then
    // "font1".
    const std::vector<TCase> cases = {
        {"segment",
         [](MetaStore& s, int n) {
             vesk::VideoSegmentWriter writer(&s.packer);
             writer.AddSegmentVidxesToPXVInfo({writer.AllocNewSegment()});
             (void)n;
         },
         [](const vesk::PXVMetaFields& f, int n) { return f.vsVidxes.size() == size_t(n + 1); }},
        {"switch",
         [](MetaStore& s, int n) {
             EXPECT_TRUE(vesk::VideoSegmentWriter(&s.packer).WriteTimelapseV2Enabled(n == 0));
         },
         [](const vesk::PXVMetaFields& f, int n) { return f.timelapseV2Enabled == (n == 0); }},
        {"font",
         [](MetaStore& s, int n) {
             EXPECT_TRUE(
                 vesk::FontMetaManager::WriteFontMetaVec(&s.packer, {{"font" + std::to_string(n), "x"}}));
         },
         [](const vesk::PXVMetaFields& f, int n) {
             return f.fontMetas.size() == 1 && f.fontMetas[0].first == "font" + std::to_string(n);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        MetaStore s;
        EXPECT_EQ(s.MetaVidx(), 0);
        EXPECT_EQ(s.Fields().vsVidxes.size(), 0u);

        // Page ids stand in for a write counter here: an equal id before and after a call means
        // the description was not written in between.
        int64_t pageId = s.DescriptionPageId();
        c.write(s, 0);
        const int64_t meta = s.MetaVidx();
        EXPECT_GT(meta, 0);
        EXPECT_TRUE(s.Store().IsMappedVidx(meta));
        EXPECT_NE(s.DescriptionPageId(), pageId); // rewritten once, to name the new stream
        EXPECT_TRUE(c.written(s.Fields(), 0));

        pageId = s.DescriptionPageId();
        c.write(s, 1);
        EXPECT_EQ(s.MetaVidx(), meta);
        EXPECT_EQ(s.DescriptionPageId(), pageId); // left alone
        EXPECT_TRUE(c.written(s.Fields(), 1));
        EXPECT_TRUE(s.packer.Modified());
    }
}

TEST(PXVMetaWrite, WritersKeepTheFieldsTheyDoNotChange)
{
    MetaStore s;
    vesk::PXVMetaFields all;
    // Each field gets a value other than its default, so one that a writer drops shows up as a
    // difference. The vidx are plain numbers here, as the writers under test copy them without
    // opening the streams.
    all.vsVidxes = {11, 12};
    all.fontMetas = {{std::string("a\0b", 3), ""}, {"second", std::string(2, '\0')}};
    all.timelapseV2Enabled = true;
    all.timelapseVidxes = {7, 8, 9};
    all.snapshotEntriesVidx = 42;
    s.StoreFields(all);

    // Covers the three fields that neither of the two writers below has any business changing.
    const auto expectOthers = [&](const vesk::PXVMetaFields& f) {
        EXPECT_EQ(f.timelapseVidxes, all.timelapseVidxes);
        EXPECT_EQ(f.snapshotEntriesVidx, 42);
        EXPECT_TRUE(f.timelapseV2Enabled);
    };
    EXPECT_TRUE(vesk::FontMetaManager::WriteFontMetaVec(&s.packer, {{"only", "one"}}));
    vesk::PXVMetaFields f = s.Fields();
    EXPECT_EQ(f.vsVidxes, all.vsVidxes);
    expectOthers(f);

    vesk::VideoSegmentWriter(&s.packer).AddSegmentVidxesToPXVInfo({12}); // a duplicate is stored twice
    f = s.Fields();
    EXPECT_EQ(f.vsVidxes, (std::vector<int64_t>{11, 12, 12}));
    // The font list from the previous write must survive the segment append, not the longer list
    // stored at the start.
    ASSERT_EQ(f.fontMetas.size(), 1u);
    EXPECT_EQ(f.fontMetas[0].second, "one");
    expectOthers(f);
}

TEST(PXVMetaWrite, SegmentsStartWithTheMarkerAndAreRewrittenFromTheStart)
{
    MetaStore s;
    vesk::VideoSegmentWriter writer(&s.packer);
    const int64_t a = writer.AllocNewSegment();
    const int64_t b = writer.AllocNewSegment();
    EXPECT_EQ(s.MetaVidx(), 0); // allocating does not list
    // Reads the packer's working state, so the marker is visible before any commit.
    pagestore::ReadOnlyPageStoreAdapter view(s.packer.Store());
    EXPECT_EQ(ReadStream(view, a), Bytes(vesk::kSegmentStartMarker, vesk::kSegmentStartMarker + 8));

    const Bytes big = Pattern(70000, 3); // longer than a head holds inline
    pagestream::StreamWriter* w = writer.OpenStream(b);
    // Two calls on one open stream append to each other: 60000 + 10000 bytes must read back as one
    // run of 70000.
    writer.Write(w, big.data(), 60000);
    writer.Write(w, big.data() + 60000, 10000);
    writer.CloseStream(w);
    writer.CloseStream(nullptr);
    w = writer.OpenStream(a);
    writer.Write(w, big.data(), 3); // shorter than the marker: nothing of it stays
    writer.CloseStream(w);
    // Listing is a separate step after writing; until then the description names no meta stream
    // and a reader would not find either segment.
    writer.AddSegmentVidxesToPXVInfo({a, b});
    s.Commit();

    auto store = s.dir.OpenRead();
    vesk::VideoSegmentReader reader(store.get());
    ASSERT_EQ(reader.ReadSegmentVidxes(), (std::vector<int64_t>{a, b}));
    // A listed segment is enough to count as time-lapse content, even though the switch was not
    // turned on.
    EXPECT_TRUE(reader.ContainsTimelapseV2());
    EXPECT_FALSE(reader.ReadTimelapseV2Enabled());
    pagestream::StreamReader* r = reader.OpenStream(b);
    // Ten spare bytes let a stream that is slightly too long show up in the comparison instead of
    // being cut to the expected size.
    Bytes back(big.size() + 10);
    size_t at = 0;
    // Adds up what each call delivered, until a return of 0 marks the end of the stream.
    while (int n = reader.Read(r, back.data() + at, 4096))
        at += size_t(n);
    reader.CloseStream(r);
    reader.CloseStream(nullptr);
    back.resize(at);
    EXPECT_EQ(back, big);
    EXPECT_EQ(ReadStream(*store, a), Bytes(big.begin(), big.begin() + 3));
}

TEST(PXVMetaWrite, DeleteAllSegments)
{
    {
        // Without a meta stream: one is created, holding an empty list.
        MetaStore s;
        vesk::VideoSegmentWriter(&s.packer).DeleteAllSegments();
        EXPECT_GT(s.MetaVidx(), 0);
        EXPECT_TRUE(s.Fields().vsVidxes.empty());
    }
    MetaStore s;
    vesk::VideoSegmentWriter writer(&s.packer);
    const int64_t a = writer.AllocNewSegment();
    const int64_t b = writer.AllocNewSegment();
    writer.AddSegmentVidxesToPXVInfo({a, b, a});
    writer.DeleteAllSegments();
    // There is no commit in between: the segments are unmapped at once, unlike
    // PXVPackerEncode::DeleteStream with streamGc on, which leaves a stream readable until the
    // collecting commit.
    EXPECT_FALSE(s.Store().IsMappedVidx(a));
    EXPECT_FALSE(s.Store().IsMappedVidx(b));
    EXPECT_TRUE(s.Fields().vsVidxes.empty());
    // Listed twice, freed once: the vidx cannot be handed to two streams.
    const auto& free = s.Table().freeVidx;
    EXPECT_EQ(std::count(free.begin(), free.end(), a), 1);
}

TEST(PXVMetaWrite, DamagedListsNeverDeleteTheDescriptionOrTheMetaStream)
{
    MetaStore s;
    vesk::VideoSegmentWriter writer(&s.packer);
    writer.DeleteAllSegments(); // creates the meta stream
    const int64_t meta = s.MetaVidx();
    // A stale snapshot: its one entry names the description's page under another vidx.
    const int64_t stale = WriteStream(s.Store(), vesk::EncodeSnapshotEntries({{77, s.Table().EntryFidx(0)}}));
    // Three snapshot values that must not cause harm: the description's vidx, the meta stream's
    // own vidx, and a well-formed entries stream whose pair no longer matches the table.
    for (int64_t snapshot : {int64_t(0), meta, stale}) {
        SCOPED_TRACE(snapshot);
        vesk::PXVMetaFields f;
        // The segment list names the same two streams, so both the segment deletion and the
        // snapshot release have to skip them.
        f.vsVidxes = {0, meta};
        f.snapshotEntriesVidx = snapshot;
        s.StoreFields(f);
        EXPECT_TRUE(writer.ResetTimelapseV2(false));
        EXPECT_TRUE(s.Store().IsMappedVidx(0));
        EXPECT_EQ(s.MetaVidx(), meta);
        const vesk::PXVMetaFields after = s.Fields(); // still loads: the meta stream is whole
        EXPECT_TRUE(after.vsVidxes.empty());
        EXPECT_EQ(after.snapshotEntriesVidx, -1);
    }
    // The stale entries stream is an ordinary stream and does go; what stays is the page its
    // outdated pair pointed at.
    EXPECT_FALSE(s.Store().IsMappedVidx(stale));
}

TEST(PXVMetaRead, ContainsTimelapseV2)
{
    struct TCase
    {
        const char* name;
        bool writeMeta;
        std::vector<int64_t> segments;
        bool enabled;
        std::vector<int64_t> timelapse;
        // -1 means no snapshot.
        int64_t snapshot;
        // True when there is a segment, a time-lapse list entry or a snapshot. The switch alone
        // does not count, because it says nothing about recorded content.
        bool contains;
    };
    // clang-format off
    const std::vector<TCase> cases = {
        {"no meta stream",          false, {},  false, {},  -1, false},
        {"empty meta stream",       true,  {},  false, {},  -1, false},
        {"one segment, switch off", true,  {5}, false, {},  -1, true},
        {"switch on only",          true,  {},  true,  {},  -1, false},
        {"time-lapse list entry",   true,  {},  false, {3}, -1, true},
        {"snapshot",                true,  {},  false, {},  9,  true},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        MetaStore s;
        // Without this step the description names no meta stream at all, which must give the same
        // answer as a stream with empty lists.
        if (c.writeMeta) {
            vesk::PXVMetaFields f;
            f.vsVidxes = c.segments;
            f.timelapseV2Enabled = c.enabled;
            f.timelapseVidxes = c.timelapse;
            f.snapshotEntriesVidx = c.snapshot;
            s.StoreFields(f);
        }
        // ContainsTimelapseV2 opens the file by name, so it sees committed data and not the
        // packer's working state.
        s.Commit();
        EXPECT_EQ(vesk::ContainsTimelapseV2(s.dir.NFile()), c.contains);
        auto store = s.dir.OpenRead();
        EXPECT_EQ(vesk::VideoSegmentReader(store.get()).ContainsTimelapseV2(), c.contains);
    }
    // A folder in which no store was created, so the open itself fails.
    StoreDir missing;
    try {
        vesk::ContainsTimelapseV2(missing.NFile());
        ADD_FAILURE() << "no exception";
    } catch (const vesk::PXVError& e) {
        EXPECT_STREQ(e.what(), "failed to open pxv file");
    }
}

TEST(PXVMetaRead, ThumbSizeAndRedrawId)
{
    for (bool thumbnail : {true, false}) {
        MetaStore s(thumbnail);
        s.Commit();
        // Values no thumbnail has: without one, the call must return false and leave both outputs
        // as they were.
        int w = -5, h = -6;
        EXPECT_EQ(vesk::GetPXVThumbSize(s.dir.NFile(), &w, &h), thumbnail);
        EXPECT_EQ(w, thumbnail ? 30 : -5);
        EXPECT_EQ(h, thumbnail ? 40 : -6);
        std::string id = "untouched";
        EXPECT_TRUE(vesk::ReadRedrawId(id, s.dir.NFile()));
        EXPECT_EQ(id, "redraw-7");
    }
    StoreDir missing;
    int w = -5, h = -6;
    std::string id = "untouched";
    // On a file that cannot be opened these two return false and keep their outputs, where
    // ContainsTimelapseV2 throws.
    EXPECT_FALSE(vesk::GetPXVThumbSize(missing.NFile(), &w, &h));
    EXPECT_FALSE(vesk::ReadRedrawId(id, missing.NFile()));
    EXPECT_EQ(w, -5);
    EXPECT_EQ(id, "untouched");
}

TEST(PXVMetaWrite, ADamagedMetaStreamIsNeverOverwritten)
{
    // The description names a stream that is not a meta buffer (a crafted or damaged file): every writer
    // fails before it writes, and the stream keeps its bytes.
    MetaStore s;
    const Bytes junk = Pattern(11, 9);
    const int64_t other = WriteStream(s.Store(), junk);
    {
        const vesk::PXVInfoBuffer info = vesk::LoadPXVInfo(&s.packer);
        const pagestream::MallocBuffer hold(info.buffer);
        // Links the junk stream as the meta stream, which is the state a damaged file would be in
        // when opened.
        vesk::copypxvinfo::RewritePXVInfo(&s.packer, info.root, other);
    }
    vesk::VideoSegmentWriter writer(&s.packer);
    // Writers with a bool result turn the load error into false; the two without one let the
    // exception through. Either way the old fields could not be read, so writing would lose them.
    EXPECT_FALSE(writer.WriteTimelapseV2Enabled(true));
    EXPECT_FALSE(writer.ResetTimelapseV2(true));
    EXPECT_FALSE(vesk::FontMetaManager::WriteFontMetaVec(&s.packer, {{"a", "b"}}));
    EXPECT_THROW(writer.AddSegmentVidxesToPXVInfo({1}), vesk::PXVError);
    EXPECT_THROW(writer.DeleteAllSegments(), vesk::PXVError);
    pagestore::ReadOnlyPageStoreAdapter view(s.packer.Store());
    EXPECT_EQ(ReadStream(view, other), junk);
    // Readers fall back to defaults: switch off and no snapshot entries.
    EXPECT_FALSE(vesk::VideoSegmentReader(&view).ReadTimelapseV2Enabled());
    EXPECT_TRUE(vesk::VideoSegmentReader(&view).ReadTimelapseSnapshotEntries().empty());
}

TEST(PXVTimelapseSwitch, OnOffAndSnapshots)
{
    MetaStore s;
    vesk::VideoSegmentWriter writer(&s.packer);
    // Off and no snapshot: nothing is written, no meta stream appears.
    int64_t pageId = s.DescriptionPageId();
    EXPECT_TRUE(writer.WriteTimelapseV2Enabled(false));
    EXPECT_EQ(s.DescriptionPageId(), pageId);
    EXPECT_EQ(s.MetaVidx(), 0);

    EXPECT_TRUE(writer.WriteTimelapseV2Enabled(true));
    EXPECT_TRUE(s.Fields().timelapseV2Enabled);
    EXPECT_EQ(s.Fields().snapshotEntriesVidx, -1);

    // A snapshot of every mapped page; the segments go.
    const int64_t segment = writer.AllocNewSegment();
    writer.AddSegmentVidxesToPXVInfo({segment});
    // Taken before the reset, so it still contains the segment and serves as the reference for the
    // stored snapshot.
    const pxvpack::SnapshotEntries mapped = vesk::CollectMappedEntries(&s.Store());
    EXPECT_TRUE(writer.ResetTimelapseV2(true));
    vesk::PXVMetaFields f = s.Fields();
    EXPECT_TRUE(f.timelapseV2Enabled);
    EXPECT_TRUE(f.vsVidxes.empty());
    ASSERT_GE(f.snapshotEntriesVidx, 0);
    pagestore::ReadOnlyPageStoreAdapter view(s.packer.Store());
    pxvpack::SnapshotEntries stored;
    vesk::ReadSnapshotEntryStream(stored, view, f.snapshotEntriesVidx);
    pxvpack::SnapshotEntries expected; // the segment's page was given up first
    // Equality with this list also shows that the stream holding the snapshot does not list
    // itself.
    for (const auto& e : mapped)
        if (e.first != segment) expected.push_back(e);
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(vesk::VideoSegmentReader(&view).ReadTimelapseSnapshotEntries(), stored);
    // The snapshot's pages are now protected, so later rewrites of their streams must not reuse
    // them.
    EXPECT_FALSE(s.Table().protectedFidx.empty());

    // Switching on again keeps the snapshot; off drops it and every page it kept alive.
    pageId = s.DescriptionPageId();
    EXPECT_TRUE(writer.WriteTimelapseV2Enabled(true));
    EXPECT_EQ(s.DescriptionPageId(), pageId);
    const int64_t entries = f.snapshotEntriesVidx;
    EXPECT_TRUE(writer.WriteTimelapseV2Enabled(false));
    f = s.Fields();
    EXPECT_FALSE(f.timelapseV2Enabled);
    EXPECT_EQ(f.snapshotEntriesVidx, -1);
    EXPECT_FALSE(s.Store().IsMappedVidx(entries));
    EXPECT_TRUE(s.Table().protectedFidx.empty());
    // Only the streams the store names stay mapped: the description and the meta stream.
    const pxvpack::SnapshotEntries left = vesk::CollectMappedEntries(&s.Store());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].first, 0);
    EXPECT_EQ(left[1].first, s.MetaVidx());

    // Off without a meta stream creates one, switched off with empty lists.
    MetaStore fresh;
    // ResetTimelapseV2(false) writes even when there is nothing to drop, whereas
    // WriteTimelapseV2Enabled(false) on a store like this one writes nothing.
    EXPECT_TRUE(vesk::VideoSegmentWriter(&fresh.packer).ResetTimelapseV2(false));
    EXPECT_GT(fresh.MetaVidx(), 0);
    EXPECT_FALSE(fresh.Fields().timelapseV2Enabled);
}

TEST(PXVTimelapseSwitch, ReleaseSnapshotWithAndWithoutKeepAlive)
{
    // Without a rewrite, v still owns the snapshot page f. With one, v moves to a new page and
    // another vidx takes over f, so the release has one more vidx to free.
    for (bool rewritten : {false, true}) {
        SCOPED_TRACE(rewritten ? "keep-alive" : "still its own page");
        MetaStore s;
        pagestore::PageStore& store = s.Store();
        const Bytes kept = Pattern(100, 1);
        const int64_t v = WriteStream(store, kept);
        const int64_t f = s.Table().EntryFidx(v);
        const int64_t entries = WriteStream(store, vesk::EncodeSnapshotEntries({{v, f}}));
        // Protects f directly, standing in for what a reset with a snapshot does.
        store.ResetSnapshotPages({f});
        int64_t keepAlive = -1;
        if (rewritten) {
            // The writer is a temporary, destroyed at the end of this statement, so the rewrite is
            // finished before the table is searched for f.
            pagestream::StreamWriter(&store, v, pagestream::StreamWriter::TStart::Rewrite).Write("new", 3);
            for (const auto& [vidx, fidx] : vesk::CollectMappedEntries(&store))
                if (fidx == f) keepAlive = vidx;
            ASSERT_NE(keepAlive, -1);
            ASSERT_NE(keepAlive, v);
        }
        const size_t before = vesk::CollectMappedEntries(&store).size();

        vesk::ReleaseTimelapseSnapshot(&s.packer, entries);
        EXPECT_TRUE(s.Table().protectedFidx.empty());
        EXPECT_FALSE(store.IsMappedVidx(entries));
        // v is a live stream, not part of the snapshot's upkeep: releasing must lift the
        // protection of its page without unmapping it.
        EXPECT_TRUE(store.IsMappedVidx(v));
        if (rewritten) {
            EXPECT_FALSE(store.IsMappedVidx(keepAlive));
        }
        // The entries stream goes in both rounds, which makes 1; after a rewrite the keep-alive
        // vidx goes too, which makes 2.
        EXPECT_EQ(vesk::CollectMappedEntries(&store).size(), before - (rewritten ? 2 : 1));
        pagestore::ReadOnlyPageStoreAdapter view(&store);
        EXPECT_EQ(ReadStream(view, v), rewritten ? Bytes({'n', 'e', 'w'}) : kept);
    }
    // A malformed entries stream: only the stream goes.
    MetaStore s;
    const int64_t v = WriteStream(s.Store(), Pattern(10, 2));
    Bytes bad = vesk::EncodeSnapshotEntries({{v, s.Table().EntryFidx(v)}});
    // The first eight bytes hold the number of pairs; with all bits set they read as -1 in two's
    // complement.
    for (size_t i = 0; i < 8; ++i)
        bad[i] = 0xFF; // count -1
    const int64_t entries = WriteStream(s.Store(), bad);
    s.Store().ResetSnapshotPages({s.Table().EntryFidx(v)});
    vesk::ReleaseTimelapseSnapshot(&s.packer, entries);
    EXPECT_FALSE(s.Store().IsMappedVidx(entries));
    EXPECT_TRUE(s.Store().IsMappedVidx(v));
    // Protection is lifted even though the list of pages could not be read.
    EXPECT_TRUE(s.Table().protectedFidx.empty());
}
