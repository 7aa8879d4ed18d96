/*
 * Exercises a paged file whose first two pages are rival masters: the one with the higher counter
 * is the committed state, the other is the working copy that the next commit turns into the
 * committed one. Tests either craft raw bytes with PutMaster and PutEntry and then open them, or
 * write through PageStore and read the result back through a fresh reader or from the raw file.
 * FillPage and GenAt tie the two sides together, since a page's content proves which vidx and
 * generation it belongs to. The last test forks a writer, kills it at random moments and at chosen
 * commit steps, and checks that the file still holds one whole generation.
 */
#include "formats/pagestore/page_store.h"

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/vesk/core/temp_dir.h"
#include "vesk/core/string_convert.h"

using namespace pagestore;

namespace {

constexpr size_t kPage = size_t(kPageSize);

using Bytes = std::vector<uint8_t>;

// Goes through memcpy because the fields sit at offsets such as 4 and 20, which are not aligned
// for an 8-byte load. The value is taken in the machine's own byte order.
int64_t Get64(const uint8_t* p)
{
    int64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void Put64(uint8_t* p, int64_t v)
{
    std::memcpy(p, &v, 8);
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The stream is flushed and closed when it leaves scope, so the file is complete on disk for the
// open that follows.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A master page as a file would hold it.
void PutMaster(Bytes& file, int slot, int64_t counter, uint8_t version = 1)
{
    // Touches only the first 12 bytes: three of magic, the version at 3, the counter at 4. The
    // link at 20 and the entries from 28 keep what the buffer held, so a zeroed buffer gives an
    // empty table. The buffer must already cover the slot.
    uint8_t* m = file.data() + size_t(slot) * kPage;
    std::memcpy(m, "pxv", 3);
    m[3] = version;
    Put64(m + 4, counter);
}

// pageOffset is the byte offset of the table's first entry, not of the page. Entries are 16 bytes,
// page id first and fidx second: slot 4 of master 1 starts at kPage + 28 + 64.
void PutEntry(Bytes& file, size_t pageOffset, int64_t slot, int64_t pageId, int64_t fidx)
{
    Put64(file.data() + pageOffset + size_t(16 * slot), pageId);
    Put64(file.data() + pageOffset + size_t(16 * slot) + 8, fidx);
}

struct Dir : vesk_test::TTempDir
{
    Dir() : TTempDir("pagestore") {}
    std::string File() const { return *this / "store.qvz"; }
    vesk::nstring NFile() const { return vesk::utf8_to_nstring(File()); }
};

std::unique_ptr<PageStore> OpenWrite(const Dir& dir)
{
    return std::make_unique<PageStore>(RawPageMapper(dir.NFile(), false));
}

// The flag passed to the mapper is the read-only switch: true here, false in OpenWrite.
std::unique_ptr<RPageStore<RawPageMapper>> OpenRead(const Dir& dir)
{
    return RPageStoreFactory::Create(RawPageMapper(dir.NFile(), true));
}

// Writes a page whose bytes depend on (vidx, generation) only.
void FillPage(uint8_t* page, int64_t vidx, int64_t gen)
{
    // The generation goes first in plain form so that GenAt can read it from an unknown page and
    // then check the remaining bytes against it.
    Put64(page, gen);
    Put64(page + 8, vidx);
    uint32_t x = uint32_t(vidx * 2654435761u) ^ uint32_t(gen * 40503u) ^ 0x9E3779B9u;
    for (size_t i = 16; i < kPage; i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        std::memcpy(page + i, &x, 4);
    }
}

// Rebuilds the whole expected page and compares every byte, so a page mixed from two generations
// does not pass as either.
bool PageIs(const uint8_t* page, int64_t vidx, int64_t gen)
{
    Bytes want(kPage);
    FillPage(want.data(), vidx, gen);
    return std::memcmp(page, want.data(), kPage) == 0;
}

// Mapping through the writable store redirects vidx to a new file page when the current one is in
// use, so the whole page is filled here rather than patched.
void WriteVPage(PageStore& store, int64_t vidx, int64_t gen)
{
    uint8_t* p = store.MapVPage(vidx);
    FillPage(p, vidx, gen);
    store.UnmapVPage(p, vidx);
}

// The generation and vidx a readable store holds at vidx, or -1 when it holds no page.
int64_t GenAt(ReadablePageStore& store, int64_t vidx)
{
    if (!store.IsMappedVidx(vidx)) return -1;
    const uint8_t* p = store.MapVPage(vidx);
    // Yields -2 when the bytes are not what the stored generation and this vidx would produce, as
    // with a torn page or one that belongs to another vidx. No expected value equals -2, so the
    // comparison in the caller fails.
    const int64_t gen = PageIs(p, vidx, Get64(p)) ? Get64(p) : -2;
    store.UnmapVPage(p, vidx);
    return gen;
}

// Matches text as a substring of the message. An exception of another type is not caught here and
// fails the calling test by itself.
template <class F> void ExpectPXVError(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const vesk::PXVError& e) {
        EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
    }
}

} // namespace

TEST(PageStore, NewFileLayoutAndFirstCommit)
{
    Dir dir;
    {
        auto store = OpenWrite(dir);
        EXPECT_EQ(store->FormatVersion(), 1);
        // A new file starts with counter 1 in slot 0 and 0 in slot 1, so slot 0 counts as
        // committed, slot 1 is the one to work on, and the next id is 1 + 1 = 2.
        EXPECT_EQ(store->WorkingSlot(), 1);
        EXPECT_EQ(store->NextPageId(), 2);
        // Taking a vidx only reserves a number. No page is mapped for it, which is why the file is
        // still just the two masters below.
        EXPECT_EQ(store->TakeFreeVidx(), 0);
        EXPECT_EQ(store->TakeFreeVidx(), 1);
        Bytes f = ReadFile(dir.File());
        ASSERT_EQ(f.size(), 2 * kPage);
        EXPECT_EQ(std::memcmp(f.data(), "pxv\x01", 4), 0);
        EXPECT_EQ(std::memcmp(f.data() + kPage, "pxv\x01", 4), 0);
        EXPECT_EQ(Get64(f.data() + 4), 1);
        EXPECT_EQ(Get64(f.data() + kPage + 4), 0);
        store->Commit();
        f = ReadFile(dir.File());
        EXPECT_EQ(Get64(f.data() + kPage + 4), 2); // fidx 1 counts from now on
        EXPECT_EQ(Get64(f.data() + 4), 1);         // fidx 0 works on, a copy with its own counter
        // The comparison starts at byte 12, past the counter, because the counter is the one field
        // in which the two masters must differ after a commit.
        EXPECT_EQ(std::memcmp(f.data() + 12, f.data() + kPage + 12, kPage - 12), 0);
        EXPECT_EQ(store->WorkingSlot(), 0);
    }
    EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), 2);
    EXPECT_EQ(OpenRead(dir)->FormatVersion(), 1);
}

TEST(PageStore, MasterChoice)
{
    // The version byte tells the slots apart: the read-only store reports the chosen master's.
    struct Case
    {
        int64_t c0, c1;
        int committed;
        // The next page id a writer should start from, one above the larger counter: 7 and 6 give
        // 8. A negative value marks the case in which the writable open must throw.
        int64_t next;
    } cases[] = {{5, 5, 1, 6}, {7, 6, 0, 8}, {6, 7, 1, 8}, {-3, -4, 0, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.c0) + "/" + std::to_string(c.c1));
        Dir dir;
        Bytes f(2 * kPage, 0);
        PutMaster(f, 0, c.c0, 0);
        PutMaster(f, 1, c.c1, 1);
        WriteFile(dir.File(), f);
        EXPECT_EQ(OpenRead(dir)->FormatVersion(), c.committed);
        EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), std::max(c.c0, c.c1));
        if (c.next < 0) {
            EXPECT_THROW(OpenWrite(dir), vesk::PXVError); // counters below zero are never written
            continue;
        }
        auto store = OpenWrite(dir);
        EXPECT_EQ(store->WorkingSlot(), c.committed ^ 1);
        EXPECT_EQ(store->NextPageId(), c.next);
        EXPECT_EQ(store->FormatVersion(), c.committed);
        // The working slot became a copy of the committed one but kept its own counter.
        f = ReadFile(dir.File());
        const uint8_t* w = f.data() + size_t(c.committed ^ 1) * kPage;
        // With 6/7, slot 1 is committed and slot 0 becomes the working copy: it still shows 6,
        // while its version byte has changed from 0 to 1. Keeping the lower counter is what stops
        // the copy from counting before a commit.
        EXPECT_EQ(Get64(w + 4), c.committed ? c.c0 : c.c1);
        EXPECT_EQ(w[3], c.committed);
    }
}

// A reader needs both masters and cannot add one, so it refuses the file. A writer appends the
// second with counter 0, which loses against the 3 in slot 0, so the committed state does not
// change.
TEST(PageStore, OnePageFileGetsSecondMaster)
{
    Dir dir;
    Bytes f(kPage, 0);
    PutMaster(f, 0, 3);
    WriteFile(dir.File(), f);
    ExpectPXVError([&] { OpenRead(dir); }, "MapPageAsRead: fidx out of file: 1");
    {
        auto store = OpenWrite(dir);
        EXPECT_EQ(store->WorkingSlot(), 1);
        EXPECT_EQ(store->NextPageId(), 4);
    }
    f = ReadFile(dir.File());
    ASSERT_EQ(f.size(), 2 * kPage);
    EXPECT_EQ(std::memcmp(f.data() + kPage, "pxv\x01", 4), 0);
    EXPECT_EQ(Get64(f.data() + kPage + 4), 0);
    EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), 3);
}

TEST(PageStore, EntriesInMasterAndPageEntryPages)
{
    Dir dir;
    // These sit on both sides of the table borders: the master holds vidx 0 to 4093, the first
    // entry page 4094 to 8188, and the second starts at 8189.
    const int64_t vidxes[] = {0, 4093, 4094, 8188, 8189};
    {
        auto store = OpenWrite(dir);
        ExpectPXVError([&] { store->MapVPage(4094); }, "vidx out of range: 4094");
        {
            // AddPEPage is called with the store's mutex held by the caller. TakeFreeVidx, in
            // contrast, is called without it and grows the table by itself.
            std::lock_guard<std::mutex> lock(store->Mutex());
            store->AddPEPage();
            store->AddPEPage();
        }
        // 4094 entries in the master and 4095 in each entry page make the last vidx 4093 + 8190 =
        // 12283.
        EXPECT_EQ(store->WorkingEntries().LastVidx(), 4093 + 2 * 4095);
        for (int64_t v : vidxes)
            WriteVPage(*store, v, 1);
        store->Commit();
    }
    // Follow the committed tables in the raw file.
    const Bytes f = ReadFile(dir.File());
    const uint8_t* master = f.data() + kPage; // the first commit of a new file lands in fidx 1
    ASSERT_GT(Get64(master + 4), Get64(f.data() + 4));
    // The chain of entry pages starts at offset 20 of the master and goes on at offset 8 of each
    // entry page. A link of 0 ends it, which is free for that use because page 0 is a master.
    const int64_t pe1 = Get64(master + 20);
    ASSERT_GE(pe1, 2);
    const int64_t pe2 = Get64(f.data() + size_t(pe1) * kPage + 8);
    ASSERT_GE(pe2, 2);
    EXPECT_EQ(Get64(f.data() + size_t(pe2) * kPage + 8), 0);
    struct Where
    {
        int64_t vidx;
        const uint8_t* entry;
    } where[] = {{0, master + 28},
                 {4093, master + 28 + 16 * 4093},
                 {4094, f.data() + size_t(pe1) * kPage + 16},
                 {8188, f.data() + size_t(pe1) * kPage + 16 + 16 * 4094},
                 {8189, f.data() + size_t(pe2) * kPage + 16}};
    for (const Where& w : where) {
        SCOPED_TRACE(w.vidx);
        const int64_t fidx = Get64(w.entry + 8);
        ASSERT_GT(fidx, 1);
        ASSERT_LT(size_t(fidx), f.size() / kPage);
        EXPECT_GT(Get64(w.entry), 1); // page ids come from the running counter
        EXPECT_TRUE(PageIs(f.data() + size_t(fidx) * kPage, w.vidx, 1));
    }
    auto reader = OpenRead(dir);
    for (int64_t v : vidxes)
        EXPECT_EQ(GenAt(*reader, v), 1);
    // 8190 lies inside the table but has no page, so it is simply unmapped. 12284 and -1 lie
    // outside the table and make mapping throw.
    EXPECT_FALSE(reader->IsMappedVidx(8190));
    ExpectPXVError([&] { reader->MapVPage(4093 + 2 * 4095 + 1); }, "MapVPage: vidx out of range: 12284");
    ExpectPXVError([&] { reader->MapVPage(-1); }, "MapVPage: vidx out of range: -1");
}

TEST(PageStore, CopyOnWriteAndFreePages)
{
    Dir dir;
    auto store = OpenWrite(dir);
    WriteVPage(*store, 0, 1);
    store->Commit();
    // After the commit the working table still points at the committed page. The entry moves only
    // when the vidx is written again.
    const int64_t firstFidx = store->WorkingEntries().EntryFidx(0);
    EXPECT_EQ(ReadFile(dir.File()).size(), 3 * kPage);

    // Ten rewrites take ten new pages; the committed page stays as it was.
    for (int g = 2; g <= 11; ++g)
        WriteVPage(*store, 0, g);
    // Two masters and one page make 3, and ten rewrites add ten. The replaced copies cannot be
    // reused before a commit, so the file grows each time.
    EXPECT_EQ(ReadFile(dir.File()).size(), 13 * kPage);
    const int64_t lastFidx = store->WorkingEntries().EntryFidx(0);
    EXPECT_NE(lastFidx, firstFidx);
    EXPECT_EQ(GenAt(*OpenRead(dir), 0), 1);
    // The adapter reads the store's working state and thus sees generation 11, while the reader
    // opened from the file one line earlier still sees the committed 1.
    ReadOnlyPageStoreAdapter current(store.get());
    EXPECT_EQ(GenAt(current, 0), 11);

    // After the commit the nine earlier copies and the page from before are free again.
    store->Commit();
    // A copy, so that sorting does not disturb the order of the store's own free list.
    std::vector<int64_t> freeFidx = store->WorkingEntries().freeFidx;
    std::sort(freeFidx.begin(), freeFidx.end());
    std::vector<int64_t> expected;
    // Pages 2 to 12 hold the eleven versions written so far. All but the newest are free: the nine
    // in between and the one from the first commit.
    for (int64_t fidx = 2; fidx < 13; ++fidx)
        if (fidx != lastFidx) expected.push_back(fidx);
    EXPECT_EQ(freeFidx, expected);
    WriteVPage(*store, 1, 1);
    EXPECT_EQ(ReadFile(dir.File()).size(), 13 * kPage); // reused, not appended
    EXPECT_EQ(GenAt(*OpenRead(dir), 0), 11);
}

TEST(PageStore, UncommittedChangesAreDroppedOnClose)
{
    Dir dir;
    {
        auto store = OpenWrite(dir);
        WriteVPage(*store, 0, 1);
        WriteVPage(*store, 1, 1);
        store->Commit();
        // From here on nothing is committed: a rewrite, a free and a new page are all lost when
        // the store closes at the end of the block.
        WriteVPage(*store, 0, 2);
        store->FreeVPage(1);
        WriteVPage(*store, 2, 2);
    }
    // The second pass repeats the checks after the first pass has opened and closed the store for
    // writing without a commit.
    for (int pass = 0; pass < 2; ++pass) {
        auto reader = OpenRead(dir);
        EXPECT_EQ(GenAt(*reader, 0), 1);
        EXPECT_EQ(GenAt(*reader, 1), 1);
        EXPECT_FALSE(reader->IsMappedVidx(2));
        OpenWrite(dir); // a writable open alone changes nothing that counts
    }
}

TEST(PageStore, FreedVidxKeepsPageIdAndFailsToMap)
{
    Dir dir;
    auto store = OpenWrite(dir);
    WriteVPage(*store, 5, 1);
    const int64_t pageId = store->WorkingEntries().EntryPageId(5);
    store->Commit();
    // Freeing clears the fidx to 0 but leaves the page id in the entry. The freed vidx is then
    // handed out ahead of 0 to 4, which were never used.
    store->FreeVPage(5);
    EXPECT_FALSE(store->IsMappedVidx(5));
    EXPECT_EQ(store->WorkingEntries().EntryPageId(5), pageId);
    EXPECT_EQ(store->TakeFreeVidx(), 5);
    store->Commit();
    auto reader = OpenRead(dir);
    EXPECT_FALSE(reader->IsMappedVidx(5));
    ExpectPXVError([&] { reader->MapVPage(5); }, "MapVPage: invalid fidx: 0, vidx: 5");
    std::ostringstream info;
    reader->DebInfo(5, info);
    EXPECT_EQ(info.str(), "vidx: 5, fidx: 0\npageNum: 3\n");
}

TEST(PageStore, ProtectedPagesOutliveTheirEntries)
{
    Dir dir;
    auto store = OpenWrite(dir);
    WriteVPage(*store, 0, 1);
    WriteVPage(*store, 1, 1);
    store->Commit();
    const int64_t kept = store->WorkingEntries().EntryFidx(1);
    // The list names file pages, not vidx. It may hold 0 and repeats: the doubled page must still
    // end up with exactly one holder below.
    store->ResetSnapshotPages({0, kept, kept});
    WriteVPage(*store, 1, 2);
    store->FreeVPage(0);
    // A commit is the point at which replaced pages become free, so the protected page has to
    // survive two of them without reaching the free list.
    store->Commit();
    store->Commit();
    // The old page of vidx 1 lives on under a vidx of its own and is never handed out again.
    const PageEntries& e = store->WorkingEntries();
    EXPECT_EQ(std::count(e.freeFidx.begin(), e.freeFidx.end(), kept), 0);
    const Bytes f = ReadFile(dir.File());
    EXPECT_TRUE(PageIs(f.data() + size_t(kept) * kPage, 1, 1));
    int holders = 0;
    for (int64_t v = 0; v <= e.LastVidx(); ++v)
        holders += e.EntryFidx(v) == kept;
    EXPECT_EQ(holders, 1);
    EXPECT_EQ(GenAt(*OpenRead(dir), 1), 2);
}

// Each thread appends to its own list, so only the store is shared. 4 times 3000 is 12000 numbers,
// more than the 8189 that the master and one entry page hold, so the table has to grow twice while
// threads compete, and two entry pages are expected.
TEST(PageStore, VidxTakenFromSeveralThreadsAreDistinct)
{
    // Stream tasks take vidx while others hold the packer's lock; the table grows under the store's mutex.
    Dir dir;
    auto store = OpenWrite(dir);
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<std::vector<int64_t>> taken(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                taken[size_t(t)].push_back(store->TakeFreeVidx());
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<int64_t> all;
    for (const auto& list : taken)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 0);
    EXPECT_LE(all.back(), store->WorkingEntries().LastVidx());
    EXPECT_EQ(store->WorkingEntries().pePages.size(), 2u);
}

TEST(PageStore, GetLastCommitedPageIdOfShortOrMissingFiles)
{
    Dir dir;
    EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), -1);
    // One byte short of two full pages: the counter 9 in slot 0 is complete, yet the answer is -1
    // until push_back adds the missing byte.
    Bytes f(2 * kPage - 1, 0);
    PutMaster(f, 0, 9);
    WriteFile(dir.File(), f);
    EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), -1);
    f.push_back(0);
    WriteFile(dir.File(), f);
    EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), 9);
}

// Every case starts from masters with counters 1 and 2, so slot 1 is the committed one and the
// damage goes to kPage and beyond. A broken chain stops the open itself, as the table cannot be
// built, while a bad entry costs only its own vidx.
TEST(PageStore, CraftedFilesFailFast)
{
    struct Case
    {
        const char* name;
        size_t pages;
        size_t extraBytes;
        void (*craft)(Bytes&);
        const char* readError;  // nullptr: opens, and every mapped vidx reads or fails cleanly
        const char* writeError; // the same for a writable open
    } cases[] = {
        {"chain cycle", 4, 0,
         [](Bytes& f) {
             // Page 2 links to 3 and 3 back to 2. Without a check for repeated pages, following
             // the chain would never end.
             Put64(f.data() + kPage + 20, 2);
             Put64(f.data() + 2 * kPage + 8, 3);
             Put64(f.data() + 3 * kPage + 8, 2);
         },
         "repeated page", "repeated page"},
        {"chain into a master", 3, 0, [](Bytes& f) { Put64(f.data() + kPage + 20, 1); },
         "fidx out of file: 1", "fidx out of file: 1"},
        {"chain past the end", 3, 0, [](Bytes& f) { Put64(f.data() + kPage + 20, 3); }, "fidx out of file: 3",
         "fidx out of file: 3"},
        {"chain link negative", 3, 0,
         [](Bytes& f) {
             Put64(f.data() + kPage + 20, 2);
             Put64(f.data() + 2 * kPage + 8, -7);
         },
         "fidx out of file: -7", "fidx out of file: -7"},
        {"ragged last page", 2, 100, [](Bytes& f) { PutEntry(f, kPage + 28, 4, 5, 9); }, nullptr,
         "not a whole number of pages"},
        {"entry fidx past the end", 3, 0, [](Bytes& f) { PutEntry(f, kPage + 28, 4, 5, 9); }, nullptr,
         nullptr},
        {"entry fidx negative", 3, 0, [](Bytes& f) { PutEntry(f, kPage + 28, 4, 5, -2); }, nullptr, nullptr},
        // Readable through its tables, but a writer would copy the damaged header into every later master.
        {"counting master's header damaged", 3, 0,
         [](Bytes& f) {
             f[kPage] = 'q';
             PutEntry(f, kPage + 28, 4, 5, 9);
         },
         nullptr, "no valid header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir dir;
        Bytes f(c.pages * kPage + c.extraBytes, 0);
        PutMaster(f, 0, 1);
        PutMaster(f, 1, 2);
        c.craft(f);
        WriteFile(dir.File(), f);
        if (c.readError) {
            ExpectPXVError([&] { OpenRead(dir); }, c.readError);
        } else {
            auto reader = OpenRead(dir);
            // A vidx counts as mapped as soon as its fidx is not 0, even with 9 or -2 stored
            // there. The range is checked only when the page is mapped.
            EXPECT_TRUE(reader->IsMappedVidx(4));
            ExpectPXVError([&] { reader->MapVPage(4); }, "MapVPage: invalid fidx");
        }
        if (c.writeError) {
            ExpectPXVError([&] { OpenWrite(dir); }, c.writeError);
        } else {
            auto store = OpenWrite(dir);
            ReadOnlyPageStoreAdapter current(store.get());
            ExpectPXVError([&] { current.MapVPage(4); }, "MapVPage: invalid fidx");
            // The writable store reports the bad page with a text of its own, different from that
            // of the two reading paths.
            ExpectPXVError([&] { store->MapVPage(4); }, "fidx out of file");
            store->Commit(); // the damaged entry is still refused, nothing else breaks
        }
        // Neither a refused open nor the commit above may change the file's length. The ragged
        // file keeps its 100 extra bytes.
        EXPECT_EQ(ReadFile(dir.File()).size(), f.size());
    }
}

TEST(PageStore, FailedSyncLeavesThePreviousCommit)
{
    for (CommitStep failing : {CommitStep::FSyncFile, CommitStep::MSyncPEPages, CommitStep::MSyncMaster}) {
        SCOPED_TRACE(int(failing));
        Dir dir;
        {
            auto store = OpenWrite(dir);
            {
                std::lock_guard<std::mutex> lock(store->Mutex());
                // Gives vidx 4094 an entry, so the commit has to write an entry page as well as
                // the master.
                store->AddPEPage();
            }
            WriteVPage(*store, 0, 1);
            WriteVPage(*store, 4094, 1);
            store->Commit();
            const int64_t before = vesk::GetLastCommitedPageId(dir.NFile());
            WriteVPage(*store, 0, 2);
            WriteVPage(*store, 4094, 2);
            // A probe that returns false makes Commit fail at that step with an exception. One
            // that returns true lets it go on.
            store->SetCommitProbe([failing](CommitStep step) { return step != failing; });
            EXPECT_THROW(store->Commit(), std::runtime_error);
            // The counter must still be the old one even when the master's own sync is the step
            // that failed. Otherwise a reader would pick a state whose commit was reported as
            // failed.
            EXPECT_EQ(vesk::GetLastCommitedPageId(dir.NFile()), before);
            EXPECT_EQ(store->FormatVersion(), 1);
        }
        {
            auto reader = OpenRead(dir);
            EXPECT_EQ(GenAt(*reader, 0), 1);
            EXPECT_EQ(GenAt(*reader, 4094), 1);
        }
        // A store whose commit failed can try again.
        auto store = OpenWrite(dir);
        WriteVPage(*store, 0, 3);
        store->SetCommitProbe([failing](CommitStep step) { return step != failing; });
        EXPECT_THROW(store->Commit(), std::runtime_error);
        store->SetCommitProbe(nullptr);
        store->Commit();
        auto reader = OpenRead(dir);
        EXPECT_EQ(GenAt(*reader, 0), 3);
        // Still generation 1, since the rewrite of 4094 to generation 2 was lost with the first
        // store.
        EXPECT_EQ(GenAt(*reader, 4094), 1);
    }
}

namespace {

// The crash test's generations: vidx 0 always holds the generation; the others are rewritten, skipped or
// freed in a pattern that needs the whole history to reproduce.
const int64_t kCrashVidx[] = {0, 1, 2, 3, 4094, 8188};

// Gives the generation that vidx must show once gen is committed, or -1 for no page. vidx 3 is
// freed in every fourth generation. The others skip one in three and then show the one before:
// vidx 1 skips generation 2 and shows 1, while vidx 2 skips generation 1 and has no page yet. Two
// skips never follow each other, so gen - 1 was always written.
int64_t ExpectedGen(int64_t vidx, int64_t gen)
{
    if (gen <= 0) return -1;
    if (vidx == 0) return gen;
    if (vidx == 3) return gen % 4 == 0 ? -1 : gen;
    if ((gen + vidx) % 3 != 0) return gen;
    return gen > 1 ? gen - 1 : -1;
}

// Writes only the pages that change in gen, in step with ExpectedGen. It relies on the store
// holding gen - 1, because skipped pages are carried over from there.
void WriteGeneration(PageStore& store, int64_t gen)
{
    for (int64_t v : kCrashVidx) {
        if (v == 3 && gen % 4 == 0) {
            if (store.IsMappedVidx(3)) store.FreeVPage(3);
        } else if (ExpectedGen(v, gen) == gen) {
            WriteVPage(store, v, gen);
        }
    }
}

// Runs in the child: opens the store, then writes and commits generations until killed, reporting each
// commit on fd. killAt: the step at which the probe kills the process in the second generation.
[[noreturn]] void CrashChild(const Dir& dir, int fd, int killAt)
{
    ::alarm(30); // a child that is never killed must not hang the test
    try {
        auto store = OpenWrite(dir);
        ReadOnlyPageStoreAdapter current(store.get());
        // Resumes from what the file holds. A store without a page at vidx 0 gives -1, which is
        // raised to 0 so that the first generation is 1.
        int64_t gen = std::max<int64_t>(GenAt(current, 0), 0);
        if (store->WorkingEntries().pePages.empty()) {
            std::lock_guard<std::mutex> lock(store->Mutex());
            store->AddPEPage();
        }
        // With gen 4 the child commits and reports 5, then dies during the commit of 6. So there
        // is a reported commit to fall back to.
        const int64_t killGen = gen + 2;
        // The probe captures gen by reference and sees it advance with the loop. A killAt of -1
        // matches no step and leaves the kill to the parent.
        store->SetCommitProbe([&](CommitStep step) {
            if (gen + 1 == killGen && int(step) == killAt) ::raise(SIGKILL);
            return true;
        });
        for (;;) {
            WriteGeneration(*store, gen + 1);
            store->Commit();
            ++gen;
            // Reported only after Commit has returned, so a number in the pipe stands for a
            // finished commit. _exit leaves the child without running the exit handlers it
            // inherited from the test process.
            if (::write(fd, &gen, sizeof gen) != sizeof gen) ::_exit(3);
        }
    } catch (...) {
        ::_exit(2);
    }
}

// Every stream page of the store is exactly that of generation gen.
void ExpectGeneration(ReadablePageStore& store, int64_t gen)
{
    for (int64_t v : kCrashVidx)
        EXPECT_EQ(GenAt(store, v), ExpectedGen(v, gen)) << "vidx " << v;
}

} // namespace

// Each round forks a writer on the same file, lets it die and checks the state it left, which the
// next round continues from. Death by SIGKILL loses the process but not what it has already
// written to the kernel's cache, so this covers a killed writer, not a power failure.
TEST(PageStore, KilledWriterReopensAtLastReportedCommitOrNext)
{
    Dir dir;
    std::mt19937 rng(20261220);
    int64_t last = 0;
    // Random moments first, then a kill before every step of a commit.
    const int kSteps = int(CommitStep::PrepareWorking) + 1;
    for (int round = 0; round < 12 + kSteps; ++round) {
        const int killAt = round >= 12 ? round - 12 : -1;
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            CrashChild(dir, fds[1], killAt);
        }
        ::close(fds[1]);
        if (killAt < 0) {
            // Wait for at least one report most rounds, so kills land inside later generations too.
            int64_t gen = 0;
            // In rounds 0, 3, 6 and 9 the parent does not wait for a report, so the kill may come
            // before the child has committed anything.
            if (round % 3 != 0 && ::read(fds[0], &gen, sizeof gen) == sizeof gen) last = gen;
            ::usleep(useconds_t(std::uniform_int_distribution<int>(0, 15000)(rng)));
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child that left through _exit was not killed and fails here with its code. One ended
        // by the alarm fails on the next line.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
        ASSERT_EQ(WTERMSIG(status), SIGKILL);
        int64_t gen = 0;
        // Reports stay in the pipe after the child is dead. The loop ends at end of file, which
        // comes only because the parent has closed its own write end.
        while (::read(fds[0], &gen, sizeof gen) == sizeof gen)
            last = gen;
        ::close(fds[0]);

        int64_t found = 0;
        {
            auto reader = OpenRead(dir);
            found = std::max<int64_t>(GenAt(*reader, 0), 0);
            // One more than reported is right too: the child may die after the commit took effect
            // but before it wrote the number to the pipe.
            EXPECT_TRUE(found == last || found == last + 1)
                << "found " << found << ", last reported " << last;
            ExpectGeneration(*reader, found);
        }
        {
            auto store = OpenWrite(dir);
            ReadOnlyPageStoreAdapter current(store.get());
            ExpectGeneration(current, found);
        }
        // Killed before the master was written, the commit is lost; once it is synced, it counts.
        if (killAt >= 0 && killAt < int(CommitStep::MSyncMaster)) {
            // Death right at the MSyncMaster step is in neither branch. There the check above
            // applies, which accepts both outcomes.
            EXPECT_EQ(found, last);
        } else if (killAt >= int(CommitStep::Publish)) {
            EXPECT_EQ(found, last + 1);
        }
        // The next child resumes from what is in the file, so an unreported commit has to be
        // counted here.
        last = found;
        if (HasFailure()) break;
    }
    // Guards against rounds that commit nothing: the eight random rounds that wait for a report
    // and the rounds with a chosen step each add at least one generation.
    EXPECT_GT(last, 12);
}
