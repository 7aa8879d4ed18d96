// The compute backend and the device under it: thread groups, the wait's schedule and wake-up, commit
// order, cancellation that joins every band, the memory budget and empty grids.
#include "kfl/exec/metal_backend.h"

#include "kfl/ir/errors.h"
#include "tests/support/capped_child.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using kfl_runtime_metal::MetalBackend;
using namespace kv_metal;

// A kernel that holds every band until it is opened (or the dispatch is cancelled) and counts what ran.
class CGate : public CComputeFunction
{
public:
    // A band is counted on entry, held at the gate, then adds its area. The method is const and
    // bands on several threads may share one gate, hence the mutable members: sawCancel is written
    // under the mutex, while active and points are atomic so that tests can read them without it.
    bool Run(const TDispatch&, const void*, const TBand& band, int32_t,
             const std::atomic<bool>& cancel) const override
    {
        // Raised before the band blocks, so a test can spin on active to learn that the kernel has
        // really been entered.
        active.fetch_add(1);
        std::unique_lock<std::mutex> lock(mutex);
        // The wait gives up the mutex while it sleeps, so several bands can be held here at once.
        opened.wait(lock, [&] { return open || cancel.load(); });
        sawCancel = sawCancel || cancel.load();
        // The band is half open, so x0 = 0, x1 = 8, y0 = 0, y1 = 8 adds 64. A cancelled band adds
        // its whole area too, so a total below the grid's means that some bands never came this
        // far.
        points.fetch_add(int64_t(band.x1 - band.x0) * (band.y1 - band.y0));
        // Lowered after the other counters are written, so a reader that finds zero after entry
        // knows those writes are done.
        active.fetch_sub(1);
        return true;
    }
    // The flag changes under the mutex, so a band cannot check it, miss the notification and then
    // sleep on. The gate is not closed again, and bands that arrive later pass straight through.
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        opened.notify_all();
    }
    // Cancellation is seen by polling, as a kernel does at its loop back-edges.
    void Poke()
    {
        // Setting cancel does not notify this condition variable, so a held band notices it only
        // when something else wakes it. One call may come too early, which is why the cancellation
        // test repeats it.
        std::lock_guard<std::mutex> lock(mutex);
        opened.notify_all();
    }

    mutable std::mutex mutex;
    mutable std::condition_variable opened;
    bool open = false;
    mutable bool sawCancel = false;
    mutable std::atomic<int32_t> active{0};
    mutable std::atomic<int64_t> points{0};
};

struct TFixture
{
    // Declared first and so destroyed last: the pipeline below takes a plain pointer to this
    // backend's device.
    MetalBackend backend;
    std::shared_ptr<CGate> gate = std::make_shared<CGate>();
    kfl_runtime_metal::PipelineHolder pipeline;

    TFixture()
    {
        pipeline.device = backend.device.get();
        pipeline.function = gate;
        pipeline.pipelineState = std::make_shared<CComputePipelineState>(gate);
    }
    // Prepares a w by h command with the fixture's pipeline on the backend's own queue. The tests
    // pass the holder to DispatchAndCommit to get the buffer they wait on.
    kfl_runtime_metal::CommandHolder Begin(int32_t w, int32_t h)
    {
        return backend.BeginCommand(pipeline, w, h, backend.queue.get());
    }
};

TEST(KflMetalBackend, ThreadGroupsFollowTheExecutionWidth)
{
    struct TCase
    {
        int32_t w, h, tw, th;
    };
    // The expected sizes fit a width of min(w, 32) and a height of min(h, 1024 / width). For
    // 10x200 the width is 10 and 1024 / 10 gives 102 rows; for 1000x50 it is 32 and 1024 / 32
    // gives 32.
    for (const TCase& c :
         {TCase{1, 1, 1, 1}, TCase{1000, 50, 32, 32}, TCase{1000, 7, 32, 7}, TCase{10, 200, 10, 102}}) {
        // A new fixture for each case, because points adds up over the life of a gate.
        TFixture f;
        // Opened before the commit: this thread goes on to wait, and nobody else would open it.
        f.gate->Open();
        auto command = f.Begin(c.w, c.h);
        CCommandBuffer* b = f.backend.DispatchAndCommit(command);
        EXPECT_TRUE(f.backend.Wait(b, nullptr));
        EXPECT_EQ(command.encoder->ThreadsPerThreadgroup(), (TSize3{c.tw, c.th, 1})) << c.w << "x" << c.h;
        EXPECT_EQ(f.gate->points.load(), int64_t(c.w) * c.h);
    }
    // An empty grid dispatches nothing, and its buffer still completes behind what went before.
    TFixture f;
    f.gate->Open();
    auto command = f.Begin(0, 5);
    EXPECT_TRUE(f.backend.Wait(f.backend.DispatchAndCommit(command), nullptr));
    EXPECT_EQ(command.encoder->ThreadsPerThreadgroup(), (TSize3{0, 0, 0}));
    EXPECT_EQ(f.gate->points.load(), 0);
}

std::atomic<uint64_t> g_fakeTick{0};
uint64_t FakeTick()
{
    return g_fakeTick.load();
}
int g_callbacks = 0;
// Returning true lets the wait go on; the callback below returns false, which makes Wait cancel
// the buffer and return false.
bool CountingCallback(vesk::CCallbackInfo)
{
    ++g_callbacks;
    return true;
}
bool CancellingCallback(vesk::CCallbackInfo)
{
    return false;
}

TEST(KflMetalBackend, WaitPollsWithBackOffAndServesTheCallback)
{
    // The clock is static state shared with other tests, so it is put back at the end. The checks
    // in between are EXPECT and not ASSERT, so a failed one still reaches that reset.
    vesk::CCallbackInfo::SetClock(&FakeTick);
    g_fakeTick = 100000;
    g_callbacks = 0;
    TFixture f;
    std::vector<uint32_t> pauses;
    // Stands in for the real sleep: it records the pause asked for and moves the fake clock, so
    // the long schedule costs no real time.
    f.backend.sleep = [&](CCommandBuffer& b, uint32_t ms) {
        pauses.push_back(ms);
        // Every poll passes the progress throttle on this clock.
        g_fakeTick += 1000;
        // 27 pauses are five full steps of five plus two of the sixth. The last one opens the gate
        // and waits for the buffer itself, so the next poll finds it completed and no 28th pause
        // is asked for.
        if (pauses.size() == 27) {
            f.gate->Open();
            EXPECT_TRUE(b.WaitFor(60000));
        }
    };
    auto command = f.Begin(64, 64);
    EXPECT_TRUE(f.backend.Wait(f.backend.DispatchAndCommit(command), &CountingCallback));
    std::vector<uint32_t> expected;
    // The pause starts at 1 ms and grows by 100 ms after every fifth poll.
    for (uint32_t step : {1u, 101u, 201u, 301u, 401u})
        expected.insert(expected.end(), 5, step);
    expected.insert(expected.end(), {501u, 501u});
    EXPECT_EQ(pauses, expected);
    // One callback for each pause, since the fake clock moves by 1000 between polls.
    EXPECT_EQ(g_callbacks, 27);
    vesk::CCallbackInfo::SetClock(nullptr);
}

TEST(KflMetalBackend, CompletionWakesASleepingWait)
{
    TFixture f;
    auto command = f.Begin(8, 8);
    CCommandBuffer* b = f.backend.DispatchAndCommit(command);
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.gate->Open();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(b->WaitFor(30000));
    // The gate opens after about 20 ms while the wait may last 30 s. A bound of 10 s tells a
    // wake-up by completion from a wait that slept out its time, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Joined before the fixture goes, because the thread uses its gate.
    opener.join();
    EXPECT_EQ(b->Status(), CommandBufferCompleted);
}

TEST(KflMetalBackend, CommandBuffersRunInCommitOrder)
{
    TFixture f;
    auto second = std::make_shared<CGate>();
    // Open from the start, so nothing but the queue's order can hold the second buffer back.
    second->Open();
    kfl_runtime_metal::PipelineHolder p2{f.backend.device.get(), second,
                                         std::make_shared<CComputePipelineState>(second)};
    auto c1 = f.Begin(4, 4);
    auto c2 = f.backend.BeginCommand(p2, 4, 4, f.backend.queue.get());
    CCommandBuffer* b1 = f.backend.DispatchAndCommit(c1);
    CCommandBuffer* b2 = f.backend.DispatchAndCommit(c2);
    // Both statuses are settled only once the first kernel has been entered and is held at its
    // gate.
    while (f.gate->active.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(b1->Status(), CommandBufferScheduled);
    EXPECT_EQ(b2->Status(), CommandBufferEnqueued);
    EXPECT_EQ(second->points.load(), 0);
    f.gate->Open();
    // Waiting for the second buffer alone is enough: the first must have completed before it could
    // run.
    EXPECT_TRUE(f.backend.Wait(b2, nullptr));
    EXPECT_EQ(b1->Status(), CommandBufferCompleted);
    EXPECT_EQ(second->points.load(), 16);
}

TEST(KflMetalBackend, CancelJoinsEveryBandBeforeWaitReturns)
{
    // Lives outside the backend's scope, so its counters can still be read after the backend is
    // destroyed.
    auto gate = std::make_shared<CGate>();
    {
        MetalBackend backend;
        backend.device->SetWorkerCount(4);
        kfl_runtime_metal::PipelineHolder p{backend.device.get(), gate,
                                            std::make_shared<CComputePipelineState>(gate)};
        auto command = backend.BeginCommand(p, 512, 512, backend.queue.get());
        CCommandBuffer* b = backend.DispatchAndCommit(command);
        while (gate->active.load() == 0)
            std::this_thread::yield();
        // Wakes the held bands again and again until the buffer reports the error, because the
        // cancel flag may be set after any single wake-up.
        std::thread poker([&] {
            while (b->Status() != CommandBufferError)
                gate->Poke();
        });
        EXPECT_FALSE(backend.Wait(b, &CancellingCallback));
        // Nothing runs any more: the run may free what the bands used.
        EXPECT_EQ(gate->active.load(), 0);
        EXPECT_TRUE(gate->sawCancel);
        EXPECT_LT(gate->points.load(), int64_t(512) * 512);
        // The thread reads the buffer's status, so it must end before the backend leaves scope.
        poker.join();
        EXPECT_EQ(b->Status(), CommandBufferError);
    }
    EXPECT_EQ(gate->active.load(), 0);
}

TEST(KflMetalBackend, BuffersStayWithinTheMemoryBudget)
{
    MetalBackend backend;
    backend.device->SetMemoryBudget(1000);
    // A length of zero gives a real, empty buffer, not null and not an error.
    auto empty = backend.NewBuffer(0);
    EXPECT_EQ(empty->Length(), 0u);
    auto a = backend.NewBuffer(600);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a->Contents()) % 64, 0u);
    try {
        // 600 + 600 is 1200, over the budget of 1000, so this must throw. The check after the
        // catch shows that the refused buffer was not charged: the use stays at 600.
        backend.NewBuffer(600);
        ADD_FAILURE() << "the budget was passed";
    } catch (const kfl_internal::SystemError& e) {
        EXPECT_EQ(std::string(e.what()),
                  kfl_internal::ResString(kfl_resource::GPU_BUFFER_ALLOCATION_FAILURE));
    }
    EXPECT_EQ(backend.device->BytesInUse(), 600u);
    a.reset();
    EXPECT_EQ(backend.device->BytesInUse(), 0u);
    // A request for exactly the whole budget passes, so the limit is inclusive.
    EXPECT_EQ(backend.NewBuffer(1000)->Length(), 1000u);
    // The default budget is 4 GiB, 4294967296 bytes; the operand is widened before the shift
    // because the result does not fit in 32 bits.
    EXPECT_EQ(kv_metal::CMetalDevice().MemoryBudget(), uint64_t(4) << 30);
}

TEST(KflMetalBackend, WaitingOnABufferNeverCommittedIsAnError)
{
    TFixture f;
    auto command = f.Begin(2, 2);
    try {
        // The buffer was begun but not committed, so nothing would ever complete it; Wait must
        // throw instead of polling on.
        f.backend.Wait(command.commandBuffer, nullptr);
        ADD_FAILURE() << "an uncommitted buffer was waited for";
    } catch (const kfl_internal::SystemError& e) {
        EXPECT_EQ(std::string(e.what()),
                  kfl_internal::ResFormat(kfl_resource::METAL_COMMAND_BUFFER_ERROR, "0"));
    }
    EXPECT_THROW(f.backend.MakePipeline(f.backend.device.get(), nullptr, "_k_none"),
                 kfl_internal::SystemError);
}

// These are the child's exit codes. The text given to ExpectChildExits explains 3, 4 and 5, so the
// two must change together.
enum TRefusedRunner { kRan = 0, kCapNotSet = 3, kCommitThrew = 4, kNotCompleted = 5 };

// A commit that finds no runner to be had (the process pool has no worker yet and the address space has
// no room for one): the committing thread runs the queue, and this buffer and the next complete.
int CommitWithoutARunner()
{
    TFixture f;
    // The committing thread may run the kernel itself here, and at a closed gate it would block
    // with nobody left to open it.
    f.gate->Open();
    // Checks that a thread really cannot start now. If one still could, the runs below would prove
    // nothing, hence a code of its own.
    if (!vesk::test::CapAddressSpace(1u << 20) || !vesk::test::NoThreadStarts()) return kCapNotSet;
    // The second round shows that a commit without a runner leaves the queue fit for the next one.
    for (int k = 0; k < 2; ++k) {
        auto command = f.Begin(64, 64);
        CCommandBuffer* b = nullptr;
        try {
            b = f.backend.DispatchAndCommit(command);
        } catch (...) {
            return kCommitThrew;
        }
        // Bounded only so that a buffer left for a runner that never comes fails the test.
        if (!b->WaitFor(60000) || b->Status() != CommandBufferCompleted) return kNotCompleted;
    }
    return f.gate->points.load() == 2 * 64 * 64 ? kRan : kNotCompleted;
}

TEST(KflMetalBackend, ACommitThatCanHaveNoRunnerRunsOnTheCommittingThread)
{
    // Run in a child, so that the capped address space does not reach the other tests of this
    // process.
    vesk::test::ExpectChildExits(&CommitWithoutARunner, kRan,
                                 "3: a thread still starts under the cap, 4: the commit threw, 5: a buffer "
                                 "did not complete or ran short");
}

} // namespace
