#include "vesk/memory/image_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;

namespace {

struct TCounters
{
    int64_t total;
    int64_t malloced;
};

TCounters Now()
{
    HeapStats* s = NImageHeapStats();
    return {s->total.load(), s->malloced.load()};
}

} // namespace

TEST(NImageMalloc, CountsRoundedSizeAndGivesItBackOnFree)
{
    const struct
    {
        size_t n;
        int64_t r;
    } cases[] = {{1, 8}, {8, 8}, {13, 16}, {16380, 16384}, {32768, 32768}, {65529, 65536}};
    for (const auto& c : cases) {
        TCounters before = Now();
        void* p = NImageMalloc(c.n);
        ASSERT_NE(p, nullptr) << c.n;
        std::memset(p, 0xAB, size_t(c.r)); // the whole rounded block is usable
        TCounters mid = Now();
        EXPECT_EQ(mid.total - before.total, c.r) << c.n;
        EXPECT_EQ(mid.malloced - before.malloced, c.r) << c.n;
        // Any size with the same rounding frees the block.
        NImageFree(p, size_t(c.r));
        TCounters after = Now();
        EXPECT_EQ(after.total, before.total) << c.n;
        EXPECT_EQ(after.malloced, before.malloced) << c.n;
    }
}

TEST(NImageMalloc, FailedAllocationIsFlaggedAndNotCounted)
{
    TCounters before = Now();
    EXPECT_EQ(NImageMalloc(std::numeric_limits<size_t>::max()), nullptr);
    EXPECT_TRUE(NImageMallocFailed());
    TCounters after = Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.malloced, before.malloced);
    // Freeing what a failed allocation returned changes nothing either.
    NImageFree(nullptr, 64);
    NImageHFree(nullptr, 64);
    EXPECT_EQ(Now().total, before.total);
}

TEST(NImageMalloc, CountersStayExactUnderConcurrentUse)
{
    TCounters before = Now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                size_t n = size_t(1 + (i * 37 + t) % 70000);
                void* p = NImageMalloc(n);
                NImageFree(p, n);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    TCounters after = Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.malloced, before.malloced);
}

TEST(NImageHMalloc, WithHandlesOffGivesPlainMemoryAndFlagsStayFixed)
{
    void* first = NImageMalloc(8);
    NImageFree(first, 8);

    // Asking for handles after the first allocation takes effect only at the next start.
    NFLAGS_enable_img_handle = true;
    EXPECT_FALSE(NIsImageHandleEnabled());
    TCounters before = Now();
    NMemHandle* h = NImageHMalloc(100);
    ASSERT_NE(h, nullptr);
    auto* bytes = reinterpret_cast<uint8_t*>(h);
    for (int i = 0; i < 100; ++i)
        bytes[i] = uint8_t(i);
    EXPECT_EQ(bytes[99], 99);
    EXPECT_EQ(Now().total - before.total, 104);
    NImageHFree(h, 100);
    EXPECT_EQ(Now().total, before.total);
    NFLAGS_enable_img_handle = false;
}

TEST(NImageHMalloc, TrimIsANoOpWithoutPageableMemory)
{
    EXPECT_EQ(NTrimImageMemoryForAvailableMemory(0x20000000), 0u);
    EXPECT_EQ(NTrimImageMemoryForAvailableMemory(0x10000000), 0u);
}

TEST(HeapStats, PagingTargetsBySize)
{
    HeapStats s;
    EXPECT_TRUE(s.IsPagingTarget(65536));
    EXPECT_FALSE(s.IsPagingTarget(256));
    EXPECT_FALSE(s.IsPagingTarget(1024));
    EXPECT_EQ(s.sizeTable.count(1024), 1u); // looked-up sizes are entered with 0
    EXPECT_EQ(s.sizeTable.count(256), 0u);
    s.sizeTable[2048] = 0x9FFFFF;
    EXPECT_FALSE(s.IsPagingTarget(2048));
    s.sizeTable[2048] = 0xA00000;
    EXPECT_TRUE(s.IsPagingTarget(2048));
}

TEST(HeapStats, TrimGoalAndWatermarkReload)
{
    const int64_t GiB = int64_t(1) << 30;
    HeapStats s;
    s.RefreshWatermarks();
    EXPECT_EQ(s.lowWatermark.load(), 0x60000000);
    EXPECT_EQ(s.highWatermark.load(), 5 * GiB);

    // Later watermark changes reach only a record created afterwards.
    NSetHighWatermark(6 * GiB);
    s.RefreshWatermarks();
    EXPECT_EQ(s.highWatermark.load(), 5 * GiB);
    HeapStats fresh;
    fresh.RefreshWatermarks();
    EXPECT_EQ(fresh.highWatermark.load(), 6 * GiB);
    NSetHighWatermark(0x140000000);

    s.total = 5 * GiB;
    EXPECT_EQ(s.TrimGoal(), 0); // at the watermark, not above it
    s.total = 6 * GiB;
    EXPECT_EQ(s.TrimGoal(), 2 * GiB); // back to 80 % of 5 GiB
    s.purged = GiB;
    EXPECT_EQ(s.TrimGoal(), 0); // only resident bytes count
}

TEST(HeapStats, CurrentRecordCanBeReplacedAndRestored)
{
    HeapStats* builtIn = NImageHeapStats();
    HeapStats other;
    NSetImageHeapStats(&other);
    EXPECT_EQ(NImageHeapStats(), &other);
    NSetImageHeapStats(nullptr);
    EXPECT_EQ(NImageHeapStats(), builtIn);
}

TEST(HeapHandle, LocksToItsHeapBlock)
{
    auto* data = static_cast<uint8_t*>(std::malloc(16));
    HeapHandle h(data);
    EXPECT_EQ(h.Lock(), data);
    h.Unlock();
    EXPECT_FALSE(h.IsPagedHandle()); // the block is released by the destructor
}

TEST(NAlignedMalloc, HonoursAlignment)
{
    for (size_t align : {size_t(1), size_t(16), size_t(64), size_t(4096)}) {
        void* p = NAlignedMalloc(1000, align);
        ASSERT_NE(p, nullptr) << align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
        NAlignedFree(p);
    }
    EXPECT_EQ(NAlignedMalloc(64, 48), nullptr); // not a power of two
}

TEST(NDebugMemoryDump, ReportFollowsTheModeFixedAtStart)
{
    const bool tiles = NIsTileAllocEnabled();
    const bool before = NFLAGS_enable_tile_alloc;
    NFLAGS_enable_tile_alloc = !tiles; // too late: the report keeps showing the mode in force
    std::basic_ostringstream<nchar> out;
    out << nchar('>');
    NDebugMemoryDump(out);
    NFLAGS_enable_tile_alloc = before;
    if (NIsImageHandleEnabled()) GTEST_SKIP() << "pageable memory report";

    std::string text; // the report is ASCII
    for (nchar c : out.str().substr(1))
        text += char(c);
    if (!tiles) {
        EXPECT_EQ(text, "No stats available for standard malloc.");
        return;
    }
    size_t manage = text.find("Total manage: ");
    ASSERT_NE(manage, std::string::npos) << text;
    EXPECT_TRUE(manage == 0 || text[manage - 1] == '\n');
    size_t freeList = text.find("\nTotal freeList: ", manage);
    size_t used = text.find("\nTotal tilealloc used: ", freeList);
    size_t app = text.find("\nTotal app used: ", used);
    EXPECT_TRUE(freeList != std::string::npos && used != std::string::npos && app != std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n");
}

namespace {

// Whether the kernel takes huge-page advice at all (a kernel built without them refuses it).
bool HugePagesKnown()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    std::getline(f, modes);
    return !modes.empty();
}

struct TSpan
{
    uintptr_t begin, end;
};

// The stretches of [p, p + n) that the kernel has marked as advised for huge pages: its own record of the
// advice ("hg" among a mapping's flags), which holds whatever pages it grants under memory pressure.
std::vector<TSpan> AdvisedSpans(const void* p, size_t n)
{
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p), hi = lo + n;
    std::vector<TSpan> out;
    std::ifstream smaps("/proc/self/smaps");
    TSpan mapping{0, 0};
    for (std::string line; std::getline(smaps, line);) {
        unsigned long long b = 0, e = 0;
        if (std::sscanf(line.c_str(), "%llx-%llx ", &b, &e) == 2 && line.find(':') > line.find(' ')) {
            mapping = {uintptr_t(b), uintptr_t(e)};
        } else if (line.rfind("VmFlags:", 0) == 0) {
            std::istringstream flags(line.substr(8));
            for (std::string f; flags >> f;)
                if (f == "hg" && mapping.end > lo && mapping.begin < hi)
                    out.push_back({std::max(mapping.begin, lo), std::min(mapping.end, hi)});
        }
    }
    return out;
}

} // namespace

// The advice keeps what a block holds, whatever its size and alignment, and leaves small blocks alone.
TEST(NAdviseHugePages, KeepsContents)
{
    for (const size_t n : {size_t(0), size_t(100), size_t(1) << 20, (size_t(40) << 20) + 12345}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> expected(n);
        for (size_t i = 0; i < n; ++i)
            expected[i] = uint8_t(i * 7 + 3);
        auto* p = static_cast<uint8_t*>(std::malloc(n + 1));
        ASSERT_NE(p, nullptr);
        if (n) std::memcpy(p, expected.data(), n);
        NAdviseHugePages(p, n);
        NAdviseHugePages(p + 1, n > 0 ? n - 1 : 0);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), p));
        std::free(p);
    }
    NAdviseHugePages(nullptr, size_t(64) << 20);
}

// A block of at least 32 MiB asks the kernel for huge pages over every whole 2 MiB stretch inside it, and
// only there; a smaller block, which may share its mapping with later tiles, is not advised at all. What is
// read is the advice the kernel records, not how many huge pages a busy machine hands out.
TEST(NAdviseHugePages, AdvisesTheWhole2MiBStretchesOfALargeBlock)
{
    constexpr size_t kMiB = size_t(1) << 20;
    constexpr uintptr_t kHuge = 2 * kMiB;
    const struct
    {
        size_t size;
        size_t offset; // where the advised block starts inside the allocation
        bool advised;
    } cases[] = {
        {64 * kMiB, 0, true},      {40 * kMiB + 12345, 1, true}, {32 * kMiB, 4096 + 7, true},
        {32 * kMiB - 1, 0, false}, {16 * kMiB, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto* block = static_cast<uint8_t*>(std::malloc(c.size + c.offset));
        ASSERT_NE(block, nullptr);
        uint8_t* p = block + c.offset;
        ASSERT_TRUE(AdvisedSpans(p, c.size).empty()) << "a fresh block comes advised";
        NAdviseHugePages(p, c.size);
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const TSpan whole{(at + kHuge - 1) & ~(kHuge - 1), (at + c.size) & ~(kHuge - 1)};
        const std::vector<TSpan> expected =
            c.advised && HugePagesKnown() ? std::vector<TSpan>{whole} : std::vector<TSpan>{};
        const std::vector<TSpan> got = AdvisedSpans(p, c.size);
        EXPECT_EQ(got.size(), expected.size());
        if (got.size() == 1 && expected.size() == 1) {
            EXPECT_EQ(got[0].begin - at, expected[0].begin - at);
            EXPECT_EQ(got[0].end - at, expected[0].end - at);
        }
        std::free(block);
    }
    NAdviseHugePages(nullptr, size_t(64) << 20);
}
