/*
 * Checks pageable memory handles from the bottom up: the list of holes in the paging file, the
 * file itself, the allocators for whole blocks and for slots, and finally the image-memory entry
 * points. The usual path is to allocate a handle, write a pattern under Lock, force a page-out,
 * then Lock again and compare the bytes. The MemHandle tests work on a private folder and their
 * own counters, so they can expect absolute numbers, whereas the tests through the entry points
 * share process-wide counters and measure against a baseline. The last tests fork, because what
 * they check happens when a process ends or changes state for its whole lifetime.
 */
#include "vesk/memory/mem_handle_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/singleinstance/signal_end.h"
#include "vesk/core/file.h"
#include "vesk/core/string_convert.h"

using namespace vesk;
using namespace vesk::paged_allocator;

namespace {

constexpr int64_t kMiB = 1048576;

// Pageable handles are chosen once, before the first image allocation; small watermarks make paging start
// after a few MiB.
class HandleEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        NFLAGS_enable_tile_alloc = false;
        NFLAGS_enable_img_handle = true;
        NSetLowWatermark(1 * kMiB);
        NSetHighWatermark(4 * kMiB);
    }
};
// Registration happens during static initialisation, and googletest runs SetUp before the first
// test. The framework takes ownership of the object, so nothing here deletes it.
const ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new HandleEnvironment);

std::string Utf8(const nstring& s)
{
    return nstring_to_utf8(s);
}

// Narrows unit by unit, which is right only for ASCII text such as the reports. Paths go through
// Utf8 instead.
std::string Text(const std::basic_string<nchar>& s)
{
    return std::string(s.begin(), s.end());
}

template <class A> std::string Dump(A& allocator)
{
    std::basic_ostringstream<nchar> out;
    allocator.DebugDump(out);
    return Text(out.str());
}

// A private folder with a paging file of its own, and a statistics record that is current while the test
// runs and never asks for trimming.
class MemHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, hence the writable string. The slash
        // added afterwards matters because file names are appended directly to dir.
        std::string tmpl = Utf8(NTempPath()) + "pager-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl + "/";
        stats.reload = false;
        // No total in these tests comes near this value, and halving it leaves room to add to it
        // without overflow.
        stats.highWatermark = INT64_MAX / 2;
        NSetImageHeapStats(&stats);
    }
    void TearDown() override
    {
        // The record is a member of the fixture, so the global pointer to it has to be cleared
        // before the fixture goes away.
        NSetImageHeapStats(nullptr);
        // The mapper ends before the sweep, so its own file is already closed. The allocators are
        // locals of the test bodies and are gone by now, so none still points to this mapper. The
        // sweep must empty the folder because rmdir refuses one with entries.
        mapper.reset();
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    ::unlink((dir + e->d_name).c_str());
            ::closedir(d);
        }
        ::rmdir(dir.c_str());
    }
    // A second call destroys the previous mapper, so the returned reference holds only until then
    // or until TearDown. Open throws if the file cannot be created.
    PagerMapper& OpenMapper()
    {
        mapper = std::make_unique<PagerMapper>();
        mapper->Open(utf8_to_nstring(dir));
        return *mapper;
    }
    // The pattern depends on the position as well as the seed: i * 7 repeats every 256 bytes,
    // while i >> 9 adds one per 512 bytes. With seed 40, byte 513 is 40 + 3591 + 1 = 3632, stored
    // as 48. The same offset in the next 64 KiB page differs by 128, so swapped pages are noticed.
    static void Fill(NMemHandle* h, size_t n, uint8_t seed)
    {
        uint8_t* p = h->Lock();
        for (size_t i = 0; i < n; ++i)
            p[i] = uint8_t(seed + i * 7 + (i >> 9));
        h->Unlock();
    }
    // Must use the same formula as Fill. It locks the handle itself, so calling it brings a
    // paged-out block back into memory, and it stops comparing at the first difference but still
    // unlocks.
    static bool Holds(NMemHandle* h, size_t n, uint8_t seed)
    {
        uint8_t* p = h->Lock();
        bool ok = true;
        for (size_t i = 0; i < n && ok; ++i)
            ok = p[i] == uint8_t(seed + i * 7 + (i >> 9));
        h->Unlock();
        return ok;
    }

    std::string dir;
    HeapStats stats;
    std::unique_ptr<PagerMapper> mapper;
};

bool Exists(const std::string& path)
{
    // lstat examines the entry itself, so a symbolic link counts as existing whether or not its
    // target does.
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// A failed ASSERT returns only from this helper; the calling test is marked as failed but carries
// on.
void Touch(const std::string& path, const char* content = "x")
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::write(fd, content, std::strlen(content)), ssize_t(std::strlen(content)));
    ::close(fd);
}

} // namespace

TEST(FreeList, TakesTheFirstFittingHoleFromItsTailAndMergesFreedPages)
{
    // Offsets are in bytes and sizes in pages of 64 KiB, both in the calls and in the map that
    // Holes returns.
    const int64_t P = 65536;
    FreeList holes;
    EXPECT_EQ(holes.AllocFreePage(1), -1) << "no holes";

    holes.FreePage(0, 5);
    // Pages 0 to 4 are free. Taking two from the tail hands out pages 3 and 4, and the hole keeps
    // its start and shrinks to three pages.
    EXPECT_EQ(holes.AllocFreePage(2), 3 * P);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{0, 3}}));
    holes.FreePage(3 * P, 2);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{0, 5}}));

    EXPECT_EQ(holes.AllocFreePage(5), 0) << "an exact fit removes the hole";
    EXPECT_TRUE(holes.Holes().empty());

    // Holes at 0 (1 page) and 10 (4 pages): the first one that fits gives its tail.
    holes.FreePage(0, 1);
    holes.FreePage(10 * P, 4);
    // Five pages are free in total but the largest hole has four, and a request is never split
    // over two holes.
    EXPECT_EQ(holes.AllocFreePage(6), -1);
    // The hole at page 0 is too small for two pages, so the one at page 10 gives its last two, 12
    // and 13. The single page asked for next fits the first hole exactly.
    EXPECT_EQ(holes.AllocFreePage(2), 12 * P);
    EXPECT_EQ(holes.AllocFreePage(1), 0);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{10 * P, 2}}));

    // Freed pages join the holes on both sides; holes never touch.
    holes.FreePage(14 * P, 1);
    holes.FreePage(13 * P, 1);
    // Pages 10 to 11 and 13 to 14 are free at this point; page 12 closes the gap, and 2 + 1 + 2
    // makes one hole of five pages.
    holes.FreePage(12 * P, 1);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{10 * P, 5}}));
    // Page 9 is still in use, so page 8 stays a hole of its own. Once page 9 is freed too, 1 + 1 +
    // 5 pages become one hole of seven.
    holes.FreePage(8 * P, 1);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{8 * P, 1}, {10 * P, 5}}));
    holes.FreePage(9 * P, 1);
    EXPECT_EQ(holes.Holes(), (std::map<int64_t, size_t>{{8 * P, 7}}));
}

TEST_F(MemHandle, FileGrowsOnlyWhenNoHoleFits)
{
    PagerMapper& m = OpenMapper();
    std::vector<uint8_t> a(65536, 0xA1), b(2 * 65536, 0xB2), c(65536, 0xC3);
    EXPECT_EQ(m.StorePage(a.data(), 1), 0);
    EXPECT_EQ(m.FileLength(), 65536);
    EXPECT_EQ(m.StorePage(b.data(), 2), 65536);
    EXPECT_EQ(m.FileLength(), 3 * 65536);

    // Marks the first page as free without touching the file, whose old bytes stay there until the
    // next store overwrites them.
    m.Holes().FreePage(0, 1);
    EXPECT_EQ(m.StorePage(c.data(), 1), 0) << "the hole is reused";
    EXPECT_EQ(m.FileLength(), 3 * 65536);

    std::vector<uint8_t> back(3 * 65536);
    // Reads through the descriptor to see what was really written: the third block in page 0, then
    // the two-page block untouched behind it.
    ASSERT_EQ(::pread(m.Descriptor(), back.data(), back.size(), 0), ssize_t(back.size()));
    EXPECT_EQ(std::memcmp(back.data(), c.data(), 65536), 0);
    EXPECT_EQ(std::memcmp(back.data() + 65536, b.data(), b.size()), 0);
}

TEST_F(MemHandle, FileFailuresRaiseTheirTextsAndGiveThePagesBack)
{
    PagerMapper unopened; // no file: it can neither grow nor be written
    std::vector<uint8_t> block(65536, 1);
    try {
        unopened.StorePage(block.data(), 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "fail to enlarge paging file.");
    }
    // With a hole at hand the file need not grow, so the call gets past the first failure and
    // reaches the write.
    unopened.Holes().FreePage(0, 1);
    try {
        unopened.StorePage(block.data(), 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "fail to write paging file.");
    }
    // The page had already been taken from the hole when the write failed. It must be put back, or
    // every failed write would lose space in the file.
    EXPECT_EQ(unopened.Holes().Holes(), (std::map<int64_t, size_t>{{0, 1}}));

    PagerMapper nowhere;
    try {
        nowhere.Open(utf8_to_nstring(dir + "missing/"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 is a starts-with test; whatever follows the path in the message is
        // left open.
        EXPECT_EQ(std::string(e.what()).rfind("can't open file " + dir + "missing/_libvesk_pager_.dat", 0),
                  0u)
            << e.what();
    }
}

TEST_F(MemHandle, FileIsPrivateUniqueAndRemovedAtTheEnd)
{
    // Left behind: a run that has ended, the bare name, and a link planted at this process's name.
    pid_t dead = ::fork();
    // _exit ends the child at once, without running the rest of the tests or flushing the parent's
    // copied buffers. After waitpid has reaped it, its number no longer belongs to a process,
    // which is what marks a file as left behind.
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ::waitpid(dead, nullptr, 0);
    const std::string prefix = dir + "_libvesk_pager_.dat";
    const std::string own = prefix + "." + std::to_string(::getpid());
    Touch(prefix + "." + std::to_string(dead));
    Touch(prefix);
    Touch(dir + "victim", "keep me");
    // Opening the name through this link would write into the victim file. The checks on the file
    // type and on the victim's content below rule that out.
    ASSERT_EQ(::symlink((dir + "victim").c_str(), own.c_str()), 0);
    // Kept: a file of a running process and an unrelated file.
    const std::string live = prefix + "." + std::to_string(::getppid());
    Touch(live);
    // This name shares the prefix but lacks the dot and process number, so matching the prefix
    // alone would remove too much.
    Touch(dir + "_libvesk_pager_.dat-notes");

    PagerMapper& m = OpenMapper();
    const std::string path = Utf8(m.Path());
    EXPECT_EQ(path, own);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a fresh file, not the planted link";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_FALSE(Exists(prefix + "." + std::to_string(dead)));
    EXPECT_FALSE(Exists(prefix));
    EXPECT_TRUE(Exists(live));
    EXPECT_TRUE(Exists(dir + "_libvesk_pager_.dat-notes"));
    CFileRead victim;
    ASSERT_TRUE(victim.Open(utf8_to_nstring(dir + "victim")));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(victim.Buffer()), victim.Length()), "keep me");

    // A second paging file of the same process does not take the first one's name.
    {
        // The first file carries the number of a running process, this one, so opening the second
        // mapper must neither reuse it nor sweep it away.
        PagerMapper second;
        second.Open(utf8_to_nstring(dir));
        EXPECT_NE(Utf8(second.Path()), path);
        EXPECT_EQ(Utf8(second.Path()).rfind(prefix + ".", 0), 0u);
        EXPECT_TRUE(Exists(path));
    }
    mapper.reset();
    EXPECT_FALSE(Exists(path));
}

TEST(CreateHandleAllocator, ChoosesTheAllocatorBySize)
{
    // The mapper is never opened: the allocators are only created and asked for their report, so
    // no page is stored.
    PagerMapper mapper;
    // Masters are made of whole 64 KiB pages. For 1000 bytes one page holds 65536 / 1000 = 65
    // slots. For 98304 bytes ten slots need 983040 bytes, exactly 15 pages or 960 KB. For 655352
    // bytes ten slots need 6553520 bytes, rounded up to 100 pages or 6400 KB.
    const struct
    {
        size_t size;
        // In the rows below, sizes of whole pages, such as 131072, get blocks of their own, and so
        // does 700000, which lies above 655360 and is rounded up to 11 pages or 704 KB.
        int type;
        const char* report;
    } cases[] = {
        {1000, HandleAllocator::kSlave,
         "- MasterSlave\n  SlaveSize:1000B\n  SlaveNumPerMaster: 65\n  Master: 64KB\n  FreeListLen: 0\n"
         "  BookedPaged: 0KB\n  LiveListLen: 0\n  FreeTotalInLiveList: 0B\n"},
        {4096, HandleAllocator::kSlave,
         "- MasterSlave\n  SlaveSize:4096B\n  SlaveNumPerMaster: 16\n  Master: 64KB\n  FreeListLen: 0\n"
         "  BookedPaged: 0KB\n  LiveListLen: 0\n  FreeTotalInLiveList: 0B\n"},
        {98304, HandleAllocator::kSlave,
         "- MasterSlave\n  SlaveSize:98304B\n  SlaveNumPerMaster: 10\n  Master: 960KB\n  FreeListLen: 0\n"
         "  BookedPaged: 0KB\n  LiveListLen: 0\n  FreeTotalInLiveList: 0B\n"},
        {655352, HandleAllocator::kSlave,
         "- MasterSlave\n  SlaveSize:655352B\n  SlaveNumPerMaster: 10\n  Master: 6400KB\n  FreeListLen: 0\n"
         "  BookedPaged: 0KB\n  LiveListLen: 0\n  FreeTotalInLiveList: 0B\n"},
        {131072, HandleAllocator::kNormal, "- Normal 128KB\n  FreeListLen: 0\n  BookedPaged: 0KB\n"},
        {655360, HandleAllocator::kNormal, "- Normal 640KB\n  FreeListLen: 0\n  BookedPaged: 0KB\n"},
        {700000, HandleAllocator::kNormal, "- Normal 704KB\n  FreeListLen: 0\n  BookedPaged: 0KB\n"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<HandleAllocator> a = CreateHandleAllocator(&mapper, c.size);
        EXPECT_EQ(a->GetAllocatorType(), c.type) << c.size;
        EXPECT_EQ(Dump(*a), c.report) << c.size;
    }
}

TEST_F(MemHandle, PagedOutBlocksComeBackIntactOnLock)
{
    // Each handle spans two pages, that is 128 KiB, which matches n.
    NormalHandleAllocator alloc(&OpenMapper(), 2);
    const size_t n = 131072;
    NormalHandle* h[3];
    for (int i = 0; i < 3; ++i) {
        h[i] = alloc.AllocNormalHandle(stats);
        Fill(h[i], n, uint8_t(i * 40));
    }
    EXPECT_EQ(stats.total.load(), int64_t(3 * n));
    EXPECT_EQ(stats.malloced.load(), int64_t(3 * n));

    // A goal of one byte pages out one handle, the lowest-addressed.
    NormalHandle* lowest = std::min({h[0], h[1], h[2]});
    // The goal is met in whole handles, so asking for one byte releases 131072. These bytes move
    // from malloced to purged, while total does not change.
    EXPECT_EQ(alloc.PurgeHandles(stats, 1), int64_t(n));
    EXPECT_EQ(lowest->State(), NormalHandle::kPagedOut);
    EXPECT_EQ(stats.purged.load(), int64_t(n));
    EXPECT_EQ(stats.malloced.load(), int64_t(2 * n));
    EXPECT_EQ(mapper->FileLength(), int64_t(n));

    // Locking maps it back; changes made while mapped survive the next page-out.
    uint8_t* p = lowest->Lock();
    EXPECT_EQ(lowest->State(), NormalHandle::kMapped);
    EXPECT_EQ(stats.purged.load(), 0);
    p[5] = 0x5A;
    lowest->Unlock();

    // The handle mapped from the file is paged out again together with the two heap blocks, so the
    // result counts all three.
    EXPECT_EQ(alloc.PurgeHandles(stats, INT64_MAX), int64_t(3 * n));
    EXPECT_EQ(alloc.ResidentCount(), 0u);
    EXPECT_EQ(alloc.PagedOutCount(), 3u);
    EXPECT_EQ(stats.malloced.load(), 0);
    EXPECT_EQ(stats.purged.load(), int64_t(3 * n));
    EXPECT_EQ(stats.total.load(), int64_t(3 * n));
    for (int i = 0; i < 3; ++i) {
        if (h[i] == lowest) {
            p = h[i]->Lock();
            EXPECT_EQ(p[5], 0x5A);
            // Puts back the byte that Fill had written at this place, i * 40 + 5 * 7 with 5 >> 9
            // being 0, so that Holds can compare the whole block.
            p[5] = uint8_t(i * 40 + 5 * 7);
            h[i]->Unlock();
        }
        EXPECT_TRUE(Holds(h[i], n, uint8_t(i * 40))) << i;
    }
    EXPECT_EQ(stats.purged.load(), 0);
    EXPECT_EQ(stats.malloced.load(), 0) << "mapped views are not heap memory";

    // Parked handles keep counting until released; releasing frees their file pages too.
    for (NormalHandle* x : h)
        alloc.FreeNormalHandle(x);
    EXPECT_EQ(stats.total.load(), int64_t(3 * n));
    EXPECT_EQ(alloc.CleanFreeList(stats, INT64_MAX), int64_t(3 * n));
    EXPECT_EQ(stats.total.load(), 0);
    EXPECT_EQ(stats.purged.load(), 0);
    // Three handles of two pages each leave six adjacent free pages, which have merged into one
    // hole.
    EXPECT_EQ(mapper->Holes().Holes(), (std::map<int64_t, size_t>{{0, 6}}));
    EXPECT_TRUE(alloc.TryCleanUp(stats));
}

TEST_F(MemHandle, LockedHandleIsNeverPagedOut)
{
    NormalHandleAllocator alloc(&OpenMapper(), 1);
    NormalHandle* h = alloc.AllocNormalHandle(stats);
    Fill(h, 65536, 3);
    h->Lock();
    // Locks are counted. After two locks and one unlock one holder is left, so the handle has to
    // stay where it is and the purge reports 0 bytes.
    h->Lock();
    h->Unlock();
    EXPECT_EQ(alloc.PurgeHandles(stats, INT64_MAX), 0);
    EXPECT_EQ(h->State(), NormalHandle::kHeap);
    h->Unlock();
    EXPECT_EQ(alloc.PurgeHandles(stats, INT64_MAX), 65536);
    EXPECT_EQ(h->State(), NormalHandle::kPagedOut);
    EXPECT_TRUE(Holds(h, 65536, 3));
    alloc.FreeNormalHandle(h);
}

TEST_F(MemHandle, HandleStaysInMemoryWhenTheFileFails)
{
    PagerMapper broken; // never opened
    NormalHandleAllocator alloc(&broken, 1);
    NormalHandle* a = alloc.AllocNormalHandle(stats);
    NormalHandle* b = alloc.AllocNormalHandle(stats);
    Fill(a, 65536, 1);
    Fill(b, 65536, 2);
    // StorePage throws on a file that was never opened, but the purge does not pass that on: it
    // reports 0 bytes and leaves states and counters as they were, with both blocks still
    // readable.
    EXPECT_EQ(alloc.PurgeHandles(stats, INT64_MAX), 0);
    EXPECT_EQ(a->State(), NormalHandle::kHeap);
    EXPECT_EQ(b->State(), NormalHandle::kHeap);
    EXPECT_EQ(stats.purged.load(), 0);
    EXPECT_EQ(stats.malloced.load(), 2 * 65536);
    EXPECT_EQ(alloc.PagedOutCount(), 0u);
    EXPECT_TRUE(Holds(a, 65536, 1));
    EXPECT_TRUE(Holds(b, 65536, 2));
    alloc.FreeNormalHandle(a);
    alloc.FreeNormalHandle(b);
}

TEST_F(MemHandle, SlavesShareMastersThatJoinAndLeaveTheLiveSet)
{
    // One page divided into slots of 16384 bytes gives four slots per master, so the loop below
    // fills exactly one.
    SlaveHandleAllocator alloc(&OpenMapper(), 1, 16384);
    SlaveHandle* s[4];
    for (int i = 0; i < 4; ++i) {
        s[i] = alloc.AllocSlave(stats);
        EXPECT_EQ(s[i]->master, s[0]->master);
        // Slots are handed out from the lowest offset up: 0, 16384, 32768, 49152.
        EXPECT_EQ(s[i]->offset, i * 16384);
        EXPECT_EQ(alloc.LiveCount(), i < 3 ? 1u : 0u) << "a master without a free slot leaves the live set";
        Fill(s[i], 16384, uint8_t(i * 50));
    }
    MasterHandle* master = s[0]->master;
    // Memory is counted per master and not per slot, so four slots in one page add 65536 once.
    EXPECT_EQ(stats.total.load(), 65536);

    // Paging the master out and back keeps every slot.
    EXPECT_EQ(alloc.PurgeHandles(stats, INT64_MAX), 65536);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Holds(s[i], 16384, uint8_t(i * 50))) << i;

    alloc.FreeSlave(s[2]);
    EXPECT_EQ(alloc.LiveCount(), 1u);
    SlaveHandle* again = alloc.AllocSlave(stats);
    EXPECT_EQ(again->master, master);
    EXPECT_EQ(again->offset, 2 * 16384) << "the freed slot is the lowest free one";

    // A slot freed twice is refused and changes nothing.
    alloc.FreeSlave(again);
    // Names the same slot through a separate object, because the handle freed just above has been
    // given back and must not be used again.
    SlaveHandle twice(master, 2 * 16384);
    EXPECT_THROW(alloc.FreeSlave(&twice), std::runtime_error);
    EXPECT_EQ(master->FreeSlotCount(), 1u);

    alloc.FreeSlave(s[0]);
    alloc.FreeSlave(s[1]);
    // Slots 0, 1 and 2 are free but slot 3 is still in use, so the master may not be parked yet.
    EXPECT_EQ(alloc.Masters().FreeListLength(), 0u);
    alloc.FreeSlave(s[3]);
    EXPECT_EQ(alloc.LiveCount(), 0u);
    EXPECT_EQ(alloc.Masters().FreeListLength(), 1u) << "a master with no slot in use is parked";
    EXPECT_EQ(stats.total.load(), 65536);

    // A parked master is taken before a new one is allocated, which is why the same master comes
    // back and the free list empties.
    SlaveHandle* reused = alloc.AllocSlave(stats);
    EXPECT_EQ(reused->master, master);
    EXPECT_EQ(alloc.Masters().FreeListLength(), 0u);
    alloc.FreeSlave(reused);
    // The only master is parked again by now; cleaning up releases it, and the total drops to
    // zero.
    EXPECT_TRUE(alloc.TryCleanUp(stats));
    EXPECT_EQ(stats.total.load(), 0);
}

TEST_F(MemHandle, HandlesRacingLockAndUnlockUnderPagingStayConsistent)
{
    NormalHandleAllocator alloc(&OpenMapper(), 1);
    NormalHandle* h[2] = {alloc.AllocNormalHandle(stats), alloc.AllocNormalHandle(stats)};
    uint8_t expected[2] = {0, 0};
    std::mutex content[2]; // one writer at a time per block
    for (NormalHandle* x : h) {
        // Both blocks start as zeros to agree with expected, which the workers check on their very
        // first turn.
        std::memset(x->Lock(), 0, 65536);
        x->Unlock();
    }
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};

    std::atomic<int> pageOuts{0};
    std::thread purger([&] {
        // Keeps paging out whatever is unlocked, so the workers meet handles in memory, on their
        // way out and in the file.
        while (!stop)
            if (alloc.PurgeHandles(stats, INT64_MAX) > 0) ++pageOuts;
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < 2; ++w) {
        workers.emplace_back([&, w] {
            // A fixed seed per worker makes its choice of blocks repeatable; only the timing
            // between the threads varies.
            std::mt19937 rng(unsigned(w + 1));
            // Until the blocks have gone out and come back often enough: counted, so that a loaded machine
            // that gives the purger few turns only makes the loop longer. The time limit is for a purger that
            // never runs.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            for (int i = 0; (i < 1500 || pageOuts < 200) && std::chrono::steady_clock::now() < end; ++i) {
                const int k = int(rng() & 1);
                // Both workers may hold a lock period of the same block at once.
                uint8_t* p = h[k]->Lock();
                // Gives up the processor while the handle is locked but the mutex is not held,
                // which lets the other threads in at the most delicate moment.
                std::this_thread::yield();
                {
                    // Lock only keeps the block in memory and does not exclude other holders, so
                    // the bytes and expected[k] need this mutex.
                    std::lock_guard<std::mutex> lock(content[k]);
                    // The check samples 65 bytes spread over the page, from offset 0 to 64 * 1021
                    // = 65344, which keeps each turn short.
                    for (size_t j = 0; j < 65536; j += 1021)
                        if (p[j] != expected[k]) ++bad;
                    // The value wraps from 255 to 0; only its agreement with the bytes matters.
                    expected[k] = uint8_t(expected[k] + 1);
                    std::memset(p, expected[k], 65536);
                }
                h[k]->Unlock();
            }
        });
    }
    for (auto& t : workers)
        t.join();
    // The purger is stopped after the workers have finished, so that it races them to their last
    // lock. After its join the counters and handles are read by this thread alone.
    stop = true;
    purger.join();

    EXPECT_EQ(bad.load(), 0);
    // Every transition has been met: the loop ran until 200 page-outs had raced the locks.
    EXPECT_GE(pageOuts.load(), 200);
    for (int k = 0; k < 2; ++k) {
        uint8_t* p = h[k]->Lock();
        EXPECT_EQ(p[0], expected[k]);
        EXPECT_EQ(p[65535], expected[k]);
        h[k]->Unlock();
        EXPECT_EQ(h[k]->LockCount(), 0);
    }
    // Counters agree with the states the handles ended in.
    alloc.PurgeHandles(stats, INT64_MAX);
    // With nothing locked the last purge puts both blocks into the file, so purged equals total at
    // 131072 bytes and no heap memory is left.
    EXPECT_EQ(stats.purged.load(), 2 * 65536);
    EXPECT_EQ(stats.total.load(), 2 * 65536);
    EXPECT_EQ(stats.malloced.load(), 0);
    for (NormalHandle* x : h)
        alloc.FreeNormalHandle(x);
    alloc.CleanFreeList(stats, INT64_MAX);
    EXPECT_EQ(stats.total.load(), 0);
    EXPECT_EQ(stats.purged.load(), 0);
}

// Through the image-memory entry points, with the 4 MiB high watermark set at start-up.
TEST(PagedHandleAllocator, HandlesArePagedOutAboveTheHighWatermarkAndComeBackIntact)
{
    ASSERT_TRUE(NIsImageHandleEnabled());
    HeapStats& g = *NImageHeapStats();
    NTrimImageMemoryForAvailableMemory(0); // nothing parked from earlier tests
    // The counters belong to the whole process, so other tests may have left something in them.
    // The totals below are checked against this value.
    const int64_t totalBefore = g.total.load();

    // A freed 64 KiB handle changes no counter and is the next one handed out.
    NMemHandle* first = NImageHMalloc(65536);
    NImageHFree(first, 65536);
    EXPECT_EQ(g.total.load() - totalBefore, 65536);
    // 65529 bytes fall into the same size class as 65536, so the parked handle serves this request
    // as well. The size passed when freeing must lead to that class too.
    EXPECT_EQ(NImageHMalloc(65529), first);
    NImageHFree(first, 65529);

    std::vector<NMemHandle*> handles;
    for (int i = 0; i < 100; ++i) {
        // One hundred handles of 64 KiB make 6.25 MiB, more than the 4 MiB watermark allows in
        // memory, so some must be paged out along the way. The first call reuses the parked
        // handle, which keeps the total at exactly 100 blocks.
        NMemHandle* h = NImageHMalloc(65536);
        ASSERT_TRUE(h->IsPagedHandle());
        uint8_t* p = h->Lock();
        std::memset(p, i, 65536);
        // Each block gets one odd byte at its own position: block 3 is filled with 3 but holds 252
        // at offset 3.
        p[i] = uint8_t(~i);
        h->Unlock();
        handles.push_back(h);
    }
    EXPECT_GT(g.purged.load(), 0);
    // One handle more than the watermark is tolerated.
    EXPECT_LE(g.Resident(), 4 * kMiB + 65536);
    EXPECT_EQ(g.total.load() - totalBefore, 100 * 65536);

    for (int i = 0; i < 100; ++i) {
        uint8_t* p = handles[size_t(i)]->Lock();
        bool ok = p[i] == uint8_t(~i);
        // Once the odd byte has been checked it is set to the fill value, so that the loop can
        // compare the whole block with i.
        p[i] = uint8_t(i);
        for (size_t j = 0; j < 65536 && ok; ++j)
            ok = p[j] == uint8_t(i);
        handles[size_t(i)]->Unlock();
        ASSERT_TRUE(ok) << i;
    }
    EXPECT_LE(g.Resident(), 4 * kMiB + 65536) << "locking paged-out handles trims again";

    const int64_t total = g.total.load();
    for (NMemHandle* h : handles)
        NImageHFree(h, 65536);
    // Freed handles are parked and stay in the total until something trims them.
    EXPECT_EQ(g.total.load(), total);
    // Short of memory: the parked handles go first, with their file pages.
    NTrimImageMemoryForAvailableMemory(0x10000000);
    EXPECT_EQ(g.total.load(), totalBefore);

    const std::string path = Utf8(PagedHandleAllocator::Get()->Mapper().Path());
    // Only the start of the name is fixed, up to the process number, so a further suffix is
    // accepted.
    EXPECT_EQ(path.rfind(Utf8(NTempPath()) + "_libvesk_pager_.dat." + std::to_string(::getpid()), 0), 0u);
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PagedHandleAllocator, EverySizeClassKeepsItsContent)
{
    const size_t sizes[] = {100, 4096, 5000, 98304, 131072, 700000};
    std::vector<std::pair<NMemHandle*, size_t>> handles;
    for (size_t n : sizes) {
        for (int copy = 0; copy < 3; ++copy) {
            NMemHandle* h = NImageHMalloc(n);
            // In this set only the 100-byte requests stay below the 4096-byte limit and get a
            // handle that is not pageable; their content is checked all the same.
            EXPECT_EQ(h->IsPagedHandle(), n >= 4096) << n;
            uint8_t* p = h->Lock();
            ASSERT_NE(p, nullptr);
            // memset stores the low byte only: for 5000 bytes and copy 1 that is 714 + 1 = 715,
            // stored as 203. The three copies of a size differ, so slots that overlapped inside
            // one master would show.
            std::memset(p, int(n / 7 + size_t(copy)), n);
            h->Unlock();
            handles.emplace_back(h, n);
        }
    }
    // Page out what can be, then check nothing overlapped or got lost.
    HeapStats& g = *NImageHeapStats();
    // Asks for as many bytes as are resident, so that every handle that can be paged out is a
    // candidate.
    PagedHandleAllocator::Get()->TrimUnlockedMemory(g, size_t(g.Resident()), {});
    for (size_t i = 0; i < handles.size(); ++i) {
        auto [h, n] = handles[i];
        // Three handles were stored per size, so i % 3 recovers the copy number: index 7 is the
        // second copy of 5000 bytes, again 203.
        const uint8_t v = uint8_t(n / 7 + i % 3);
        uint8_t* p = h->Lock();
        bool ok = true;
        for (size_t j = 0; j < n && ok; ++j)
            ok = p[j] == v;
        h->Unlock();
        EXPECT_TRUE(ok) << n;
    }
    for (auto [h, n] : handles)
        NImageHFree(h, n);
}

TEST(PagedHandleAllocator, MemoryReportShowsEachPart)
{
    // A live 64 KiB handle makes sure that this size has an entry in the report.
    NMemHandle* h = NImageHMalloc(65536);
    std::basic_ostringstream<nchar> out;
    NDebugMemoryDump(out);
    const std::string text = Text(out.str());
    // The figures depend on the tests that ran before, so only the fixed labels around them are
    // compared.
    EXPECT_EQ(text.rfind("== Overall ==\ntotal: ", 0), 0u) << text;
    EXPECT_NE(text.find("MB\n\n== Mapper ==\nFileSize: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nFreeListLen: "), std::string::npos) << text;
    EXPECT_NE(text.find("MB\n\n== Each Size ==\n- Normal 64KB\n  FreeListLen: "), std::string::npos) << text;
    EXPECT_NE(text.find("  Alloced: 0MB\n"), std::string::npos) << text;
    NImageHFree(h, 65536);
}

// The program asks its end to take the private temporary folder with it: the paging file goes last, and
// its folder goes with it once nothing else is left there. Without the ask (any other user of the library)
// the folder stays. The ask holds for the whole process: it is made in a child.
TEST(PagerMapperEnd, TheProgramsEndTakesTheEmptyFolderWithThePagingFile)
{
    char base[] = "/tmp/kv-pager-end-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    // The folder under test sits one level down, so the parent keeps a directory it can clean up
    // whatever happens to the inner one.
    const std::string folder = std::string(base) + "/private/";
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A failed expectation in the child would not reach the parent's test result, so the child
        // reports through its exit code.
        auto present = [&] { return ::access(folder.c_str(), F_OK) == 0; };
        {
            PagerMapper m;
            m.Open(utf8_to_nstring(folder));
        }
        if (!present()) ::_exit(1); // gone without the ask
        NRemoveTempFolderAtExit();
        const std::string other = folder + "other";
        {
            PagerMapper m;
            m.Open(utf8_to_nstring(folder));
            // The extra file is created while the mapper is open, so it is there when the mapper
            // ends and tries to remove the folder.
            const int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) ::_exit(2);
            ::close(fd);
        }
        if (!present()) ::_exit(3); // gone with a file still in it
        ::unlink(other.c_str());
        {
            // The previous mapper left the folder standing because of the extra file. With that
            // gone, the paging file is the only entry, and the folder has to go with it.
            PagerMapper m;
            m.Open(utf8_to_nstring(folder));
        }
        ::_exit(present() ? 4 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::unlink((folder + "other").c_str());
    ::rmdir(folder.c_str());
    ::rmdir(base);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: gone without the ask, 3: gone with a file in it, 4: stayed";
}

// A program ended by a signal (a logout, a kill) takes its paging file with it: nothing else removes it until
// another run happens to open a paging file in the same folder.
TEST(PagerMapperEnd, ASignalEndTakesThePagingFile)
{
    char base[] = "/tmp/kv-pager-signal-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string folder = std::string(base) + "/";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Called in the child before the paging file is opened, so the signal handling of the test
        // program itself is not changed.
        kv::NRemoveOwnedFilesOnSignalEnd();
        PagerMapper m;
        m.Open(utf8_to_nstring(folder));
        // Shows that the file existed; without this an empty folder at the end would prove
        // nothing.
        if (::access(nstring_to_utf8(m.Path()).c_str(), F_OK) != 0) ::_exit(1);
        ::raise(SIGTERM);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The names are collected first and unlinked afterwards, so the folder is not changed while it
    // is being read and the list is still there for the last check. Skipping names that start with
    // a dot leaves out the two directory entries.
    std::vector<std::string> left;
    if (DIR* dir = ::opendir(base)) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') left.push_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : left)
        ::unlink((folder + name).c_str());
    ::rmdir(base);
    // The child must really die of the signal. A handler that removed the file and then exited
    // normally would hide the cause from the parent and fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(left.empty()) << left.front();
}
