#include "vesk/memory/tile_runs_internal.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

using namespace vesk;

namespace {

constexpr size_t kRun = CTileRuns::kRunSize;
constexpr size_t kSizes[] = {16384, 65536, 131072};

// Pages of [p, p + n) the system holds for the process.
size_t ResidentPages(const void* p, size_t n)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((n + page - 1) / page);
    if (mincore(const_cast<void*>(p), n, in.data()) != 0) return size_t(-1);
    size_t count = 0;
    for (unsigned char c : in)
        count += c & 1;
    return count;
}

// Takes blocks of one size until the runs refuse.
std::vector<void*> TakeAll(CTileRuns& runs, size_t size)
{
    std::vector<void*> out;
    while (void* p = runs.Take(size))
        out.push_back(p);
    return out;
}

} // namespace

// Every size gets distinct blocks aligned to it that hold what is written into them, exactly as many as the
// reserved runs have room for; a block given back is taken again before new room, and only served sizes
// are served.
TEST(CTileRuns, ServesEachSizeFromDistinctAlignedBlocksOfTheReservedRuns)
{
    for (size_t size : kSizes) {
        SCOPED_TRACE(testing::Message() << size << " bytes");
        CTileRuns runs(2 * kRun, int64_t(64) << 20);
        std::vector<void*> blocks = TakeAll(runs, size);
        ASSERT_EQ(blocks.size(), 2 * kRun / size);
        std::set<void*> distinct(blocks.begin(), blocks.end());
        EXPECT_EQ(distinct.size(), blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_TRUE(runs.Owns(blocks[i]));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % size, 0u);
            std::memset(blocks[i], int(i & 255), size);
        }
        for (size_t i = 0; i < blocks.size(); ++i) {
            const auto* b = static_cast<const uint8_t*>(blocks[i]);
            ASSERT_TRUE(b[0] == uint8_t(i) && b[size - 1] == uint8_t(i))
                << "block " << i << " was overwritten";
        }
        runs.Give(blocks[5], size);
        EXPECT_EQ(runs.Take(size), blocks[5]);
        for (void* p : blocks)
            runs.Give(p, size);
        EXPECT_EQ(runs.FreeBytes(), int64_t(2 * kRun));
    }
    CTileRuns runs(kRun, 0);
    EXPECT_FALSE(CTileRuns::Serves(4096));
    EXPECT_EQ(runs.Take(4096), nullptr);
    int local = 0;
    EXPECT_FALSE(runs.Owns(&local));
    EXPECT_FALSE(CTileRuns(0, 0).Take(65536)) << "no range, no blocks: the caller uses the C heap";
}

// A run serves one size until it is wholly free and given back; then its room serves any size.
TEST(CTileRuns, AGivenBackRunServesAnotherSize)
{
    CTileRuns runs(kRun, int64_t(64) << 20);
    std::vector<void*> small = TakeAll(runs, 16384);
    ASSERT_EQ(small.size(), kRun / 16384);
    EXPECT_EQ(runs.Take(65536), nullptr) << "the only run serves the small size";
    for (void* p : small)
        runs.Give(p, 16384);
    EXPECT_EQ(runs.Take(65536), nullptr) << "a free run is kept for its size until given back";
    EXPECT_EQ(runs.ReleaseFree(), int64_t(kRun));
    EXPECT_EQ(TakeAll(runs, 131072).size(), kRun / 131072);
}

// Free blocks stay mapped for the next tile; a wholly free run goes back to the system at the release, or at
// once when more than the limit is free, and a run with a block still in use keeps its pages and content.
// The bytes the runs hold mapped follow, as the open budgets count them beside the heap.
TEST(CTileRuns, GivesBackWhollyFreeRunsAtTheReleaseOrPastItsLimit)
{
    constexpr size_t kSize = 65536;
    const size_t runPages = kRun / size_t(sysconf(_SC_PAGESIZE));
    {
        CTileRuns runs(2 * kRun, int64_t(64) << 20);
        EXPECT_EQ(runs.MappedBytes(), 0);
        std::vector<void*> blocks = TakeAll(runs, kSize);
        EXPECT_EQ(runs.MappedBytes(), int64_t(2 * kRun));
        for (void* p : blocks)
            std::memset(p, 0x5a, kSize);
        auto* first = static_cast<uint8_t*>(blocks.front());
        auto* second = static_cast<uint8_t*>(blocks.back());
        ASSERT_NE(reinterpret_cast<uintptr_t>(first) / kRun, reinterpret_cast<uintptr_t>(second) / kRun);
        for (void* p : blocks)
            if (p != first) runs.Give(p, kSize);
        EXPECT_EQ(ResidentPages(second - (kRun - kSize), kRun), runPages) << "kept until the release";
        EXPECT_EQ(runs.MappedBytes(), int64_t(2 * kRun));
        EXPECT_EQ(runs.ReleaseFree(), int64_t(kRun));
        EXPECT_EQ(runs.MappedBytes(), int64_t(kRun));
        EXPECT_EQ(ResidentPages(second - (kRun - kSize), kRun), 0u);
        EXPECT_EQ(first[0], 0x5a);
        EXPECT_EQ(first[kSize - 1], 0x5a);
        EXPECT_GT(ResidentPages(first, kRun), 0u) << "a run in use stays";
        runs.Give(first, kSize);
        EXPECT_EQ(runs.ReleaseFree(), int64_t(kRun));
        EXPECT_EQ(runs.FreeBytes(), 0);
        EXPECT_EQ(runs.MappedBytes(), 0);
    }
    {
        CTileRuns runs(kRun, 0);
        std::vector<void*> blocks = TakeAll(runs, kSize);
        for (void* p : blocks)
            std::memset(p, 1, kSize);
        for (void* p : blocks)
            runs.Give(p, kSize);
        EXPECT_EQ(ResidentPages(blocks.front(), kRun), 0u) << "past the limit the run went back at once";
        EXPECT_EQ(runs.FreeBytes(), 0);
        EXPECT_EQ(runs.MappedBytes(), 0);
        EXPECT_EQ(TakeAll(runs, kSize).size(), kRun / kSize) << "and its room is taken again";
        EXPECT_EQ(runs.MappedBytes(), int64_t(kRun));
    }
}

// Workers taking and giving blocks of all sizes side by side never get a block another one holds.
TEST(CTileRuns, WorkersNeverShareABlock)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 400;
    // Room for less than the workers would hold at once: some takes fail, and runs change size.
    CTileRuns runs(6 * kRun, int64_t(2) << 20);
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            struct THeld
            {
                void* p;
                size_t size;
                uint8_t stamp;
            };
            std::vector<THeld> mine;
            for (int round = 0; round < kRounds; ++round) {
                const size_t size = kSizes[size_t(round + t) % 3];
                if (void* p = runs.Take(size)) {
                    const auto stamp = uint8_t(t * 31 + round);
                    std::memset(p, stamp, size);
                    mine.push_back({p, size, stamp});
                }
                if (mine.size() == 8 || round == kRounds - 1) {
                    for (const THeld& h : mine) {
                        const auto* b = static_cast<const uint8_t*>(h.p);
                        for (size_t i = 0; i < h.size; i += 4096)
                            if (b[i] != h.stamp) ++bad[size_t(t)];
                        runs.Give(h.p, h.size);
                    }
                    mine.clear();
                }
                if (t == 0 && round % 50 == 0) runs.ReleaseFree();
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(bad[size_t(t)], 0) << "worker " << t;
    runs.ReleaseFree();
    EXPECT_EQ(runs.FreeBytes(), 0) << "every block came back";
}

#if defined(__SANITIZE_ADDRESS__)
// A free block stays with the process, but a tile read or written after it was given back is reported.
TEST(CTileRuns, FreeBlocksArePoisonedUntilTaken)
{
    CTileRuns runs(kRun, int64_t(64) << 20);
    void* p = runs.Take(65536);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(__asan_address_is_poisoned(p));
    runs.Give(p, 65536);
    EXPECT_TRUE(__asan_address_is_poisoned(p));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(p) + 65535));
    EXPECT_EQ(runs.Take(65536), p);
    EXPECT_FALSE(__asan_address_is_poisoned(static_cast<char*>(p) + 65535));
    runs.Give(p, 65536);
}
#endif
