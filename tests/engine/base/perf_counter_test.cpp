/*
 * Checks two sets of timing counters, one with a single start per id and one with a start per
 * thread and id. Begin notes the tick, End adds the milliseconds since then, and Ms reads the sum,
 * while Inc counts in both accumulators. The switch stops counting but not reading.
 */
#include "engine/base/perf_counter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "vesk/core/tick.h"

namespace vesk {
namespace {

// The wait lasts at least this long, so the tests put lower limits on measured times and a slow
// machine does not fail them.
void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Heap instances keep the tests away from the process-wide sets, which other suites may switch on.
std::unique_ptr<CDovidBench> Enabled()
{
    auto b = std::make_unique<CDovidBench>();
    b->SetEnabled(true);
    return b;
}

TEST(DovidBench, IdsOutsideTheRangeChangeNothing)
{
    auto b = Enabled();
    for (int id : {-1, CDovidBench::kCount, 1000}) {
        b->Begin(id);
        b->End(id);
        b->Inc(id);
        b->Clear(id);
        EXPECT_EQ(b->Ms(id), 0u) << id;
        EXPECT_EQ(b->Clock(id), 0u) << id;
    }
    // A bad id might also land in the slot of a valid one, so all valid ids are read too.
    for (int id = 0; id < CDovidBench::kCount; ++id) {
        EXPECT_EQ(b->Ms(id), 0u) << id;
        EXPECT_EQ(b->Clock(id), 0u) << id;
    }
}

TEST(DovidBench, IncCountsInBothAccumulatorsOnlyWhileEnabled)
{
    auto b = Enabled();
    b->Inc(33);
    b->Inc(33);
    EXPECT_EQ(b->Ms(33), 2u);
    EXPECT_EQ(b->Clock(33), 2u);

    b->SetEnabled(false);
    b->Inc(33);
    b->Begin(33);
    b->End(33);
    EXPECT_EQ(b->Ms(33), 2u) << "reads still see what was counted";
    EXPECT_EQ(b->Clock(33), 2u);
    // The neighbour stays at 0: counting on 33 does not spill over.
    EXPECT_EQ(b->Ms(32), 0u);
}

TEST(DovidBench, BeginEndAddsElapsedMillisecondsAndNoClock)
{
    auto b = Enabled();
    b->Begin(81);
    Sleep(20);
    b->End(81);
    const uint32_t first = b->Ms(81);
    EXPECT_GE(first, 20u);
    EXPECT_EQ(b->Clock(81), 0u) << "no cycle clock here: only Inc counts";

    b->Begin(81);
    Sleep(10);
    b->End(81);
    EXPECT_GE(b->Ms(81), first + 10) << "accumulates";

    // Without a Begin the start is the tick origin, so End adds the whole tick.
    const uint64_t before = NTick();
    // End reads the tick after before was taken, and the last check reads it later still, so the
    // sum must lie between the two.
    b->End(82);
    EXPECT_GE(uint64_t(b->Ms(82)), before);
    EXPECT_LE(uint64_t(b->Ms(82)), NTick());
}

TEST(DovidBench, EachGroupClearZeroesExactlyItsIds)
{
    struct Group
    {
        void (CDovidBench::*clear)();
        // Both ends are included. The groups follow each other without a gap from 0 to 90, so an
        // id added in the middle shifts the ranges after it.
        int first, last;
    };
    // clang-format off
    const Group groups[] = {
        {&CDovidBench::ClearUV, 0, 10},      {&CDovidBench::ClearBrush, 11, 15},
        {&CDovidBench::ClearMB, 16, 22},     {&CDovidBench::ClearMBD, 23, 33},
        {&CDovidBench::ClearWCE, 34, 38},    {&CDovidBench::ClearPen, 39, 40},
        {&CDovidBench::ClearQvp, 41, 43},    {&CDovidBench::ClearBucket, 44, 52},
        {&CDovidBench::ClearFloat, 53, 59},  {&CDovidBench::ClearTrans, 60, 65},
        {&CDovidBench::ClearLasso, 66, 68},  {&CDovidBench::ClearClosed, 69, 74},
        {&CDovidBench::ClearFill, 75, 80},   {&CDovidBench::ClearActive, 81, 86},
        {&CDovidBench::ClearLoadTip, 87, 90}, {&CDovidBench::ClearAll, 0, 90},
    };
    // clang-format on
    for (const Group& g : groups) {
        // All ids start a round at 1. After the clear a 0 marks an id that was reached, so a
        // missed id shows as well as one cleared by mistake.
        auto b = Enabled();
        for (int id = 0; id < CDovidBench::kCount; ++id)
            b->Inc(id);
        ((*b).*(g.clear))();
        for (int id = 0; id < CDovidBench::kCount; ++id) {
            const uint32_t want = id >= g.first && id <= g.last ? 0 : 1;
            EXPECT_EQ(b->Ms(id), want) << "group " << g.first << "-" << g.last << ", id " << id;
            EXPECT_EQ(b->Clock(id), want) << "group " << g.first << "-" << g.last << ", id " << id;
        }
    }
}

TEST(DovidBench, ConcurrentIncrementsAreNotLost)
{
    auto b = Enabled();
    std::vector<std::thread> threads;
    // Four threads add 1000 each to the same id. The sum is exactly 4000 only if no increment
    // overwrites another.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i)
                b->Inc(6);
        });
    for (int i = 0; i < 100; ++i)
        (void)b->Ms(6); // a report reading while the engine counts
    for (std::thread& t : threads)
        t.join();
    // The exact value is read after the joins, when no thread is counting any more.
    EXPECT_EQ(b->Ms(6), 4000u);
    EXPECT_EQ(b->Clock(6), 4000u);
}

TEST(DovidBenchMT, ThreadAndIdRanges)
{
    auto b = std::make_unique<CDovidBenchMT>();
    b->SetEnabled(true);

    // A negative thread is thread 0: its End closes thread 0's Begin.
    b->Begin(0, 2);
    Sleep(20);
    b->End(-3, 2);
    EXPECT_GE(b->Ms(2), 20u);

    // Thread 16 and id 9 are ignored, so neither End adds the time since the tick origin.
    b->Begin(16, 3);
    b->End(16, 3);
    b->End(CDovidBenchMT::kThreads, 4);
    b->End(0, CDovidBenchMT::kCount);
    EXPECT_EQ(b->Ms(3), 0u);
    EXPECT_EQ(b->Ms(4), 0u);
    EXPECT_EQ(b->Ms(CDovidBenchMT::kCount), 0u);
    EXPECT_EQ(b->Clock(-1), 0u);

    b->SetEnabled(false);
    b->Begin(0, 5);
    b->End(0, 5);
    EXPECT_EQ(b->Ms(5), 0u);
}

TEST(DovidBenchMT, ReadsSumThreadsAndClearsCoverAllThreads)
{
    auto b = std::make_unique<CDovidBenchMT>();
    b->SetEnabled(true);
    // The thread number is an argument, so one real thread can play two of them. 15 is the last
    // valid number.
    for (int t : {1, 15}) {
        b->Begin(t, 8);
        b->Begin(t, 0);
    }
    Sleep(20);
    for (int t : {1, 15}) {
        b->End(t, 8);
        b->End(t, 0);
    }
    // About 20 ms passed, but each of the two threads adds its own 20, so the sum is at least 40.
    EXPECT_GE(b->Ms(8), 40u);
    EXPECT_GE(b->Ms(0), 40u);

    // Had the clear missed a thread, its 20 ms would remain here, while id 0 must keep its time.
    b->Clear(8);
    EXPECT_EQ(b->Ms(8), 0u);
    EXPECT_GE(b->Ms(0), 40u);
    b->ClearDL();
    EXPECT_EQ(b->Ms(0), 0u);
}

} // namespace
} // namespace vesk
