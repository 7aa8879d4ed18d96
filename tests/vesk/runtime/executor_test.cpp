/*
 * Exercises the executors that a posted task can go to: inline on the caller, a sequential pool, a
 * CPU pool and a queue drained by the main thread. Pool tests wait on a Latch that their tasks
 * count down, while main thread tests drain the queue themselves and then look at what ran. The
 * pools, the main queue and the thread limit are shared by the whole process, so a test must leave
 * no task behind that refers to its locals.
 */
#include "vesk/runtime/executor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Blocks until count tasks have called Done, or fails after a generous limit.
class Latch
{
public:
    explicit Latch(int count) : left_(count) {}
    // Notifies under the lock: the waiter may destroy the latch as soon as it is released.
    void Done()
    {
        std::lock_guard<std::mutex> lock(m_);
        --left_;
        cv_.notify_all();
    }
    bool Wait(std::chrono::milliseconds limit = 5000ms)
    {
        std::unique_lock<std::mutex> lock(m_);
        // The predicate is checked before sleeping and after each wake-up, so a Done that came
        // before Wait is not lost. Returns false if the limit passes first.
        return cv_.wait_for(lock, limit, [this] { return left_ <= 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int left_;
};

void DrainMainQueue()
{
    NMainThreadExecutor_RunAll(NGetMainThreadExecutor());
}

} // namespace

TEST(Executor, InlineRunsAtOnceAndUnknownTypesNever)
{
    std::thread::id ranOn;
    NExecutor_Post(NExecutor_Inline, [&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());

    // The posted lambda holds a second reference to the token; a count back at 1 shows that the
    // task was destroyed and not kept in some queue.
    auto token = std::make_shared<int>(0);
    bool ran = false;
    NExecutor_Post(static_cast<NExecutorType>(7), [&ran, token] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_EQ(token.use_count(), 1) << "the dropped task was not destroyed";

    EXPECT_THROW(NExecutor_Post(NExecutor_Inline, std::function<void()>()), std::bad_function_call);
}

TEST(Executor, SequentialPoolRunsInPostingOrderOneAtATime)
{
    const int n = 50;
    // Needs no lock of its own, because the sequential pool runs one task at a time and the
    // latch's mutex makes the writes visible to the test.
    std::vector<int> order;
    std::atomic<int> inFlight{0};
    std::atomic<bool> overlap{false};
    Latch latch(n);
    for (int i = 0; i < n; ++i)
        NExecutor_Post(NExecutor_Sequential, [&, i] {
            // fetch_add returns the previous value, so anything but 0 means another task is still
            // between the two counter updates. The sleep widens that window.
            if (inFlight.fetch_add(1) != 0) overlap = true;
            std::this_thread::sleep_for(100us);
            order.push_back(i);
            inFlight.fetch_sub(1);
            latch.Done();
        });
    ASSERT_TRUE(latch.Wait());
    EXPECT_FALSE(overlap);
    std::vector<int> expected(n);
    for (int i = 0; i < n; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(Executor, CPUPoolIsSizedOnceOnFirstPost)
{
    const int32_t saved = g_maxThread.load();
    Latch first(1);
    NExecutor_Post(NExecutor_CPUPool, [&] { first.Done(); });
    ASSERT_TRUE(first.Wait());
    // Read and not assumed, since an earlier test in the same process may already have started the
    // pool.
    const int size = NCPUPool().MaxThreadCount();
    EXPECT_EQ(NSequentialPool().MaxThreadCount(), 1);

    // Picks a limit that differs from the current size (3 if it is 2, otherwise 2), so a pool that
    // followed the new limit would show.
    NSetMaxThread(size == 2 ? 3 : 2);
    Latch second(1);
    NExecutor_Post(NExecutor_CPUPool, [&] { second.Done(); });
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(NCPUPool().MaxThreadCount(), size);
    g_maxThread.store(saved);
}

TEST(Executor, CPUPoolRunsTasksConcurrently)
{
    // Two tasks that each wait for the other: they can only finish side by side.
    if (NProcessorNum() < 2) GTEST_SKIP() << "one processor";
    std::atomic<int> arrived{0};
    Latch latch(2);
    for (int i = 0; i < 2; ++i)
        NExecutor_Post(NExecutor_CPUPool, [&] {
            arrived.fetch_add(1);
            auto until = std::chrono::steady_clock::now() + 5s;
            while (arrived.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(100us);
            latch.Done();
        });
    ASSERT_TRUE(latch.Wait(10000ms));
    EXPECT_EQ(arrived, 2);
}

// A call of the work that throws: the others already handed out finish on the pool before the exception
// reaches the caller, whose frame they use; the pool stays usable.
TEST(Executor, ForEachPassesTheFirstExceptionOnOnceEveryTaskIsDone)
{
    // Built at its final size, because atomics can be neither copied nor moved when a vector
    // grows.
    std::vector<std::atomic<int>> runs(256);
    std::atomic<int> running{0};
    bool raised = false;
    try {
        NCPUPoolForEach(runs.size(), 8, [&](size_t i) {
            running.fetch_add(1);
            std::this_thread::sleep_for(100us);
            runs[i].fetch_add(1);
            // Must come before the throw; otherwise call 3 would leave the counter at 1 and look
            // like a task still running.
            running.fetch_sub(1);
            if (i == 3) throw std::runtime_error("three");
        });
    } catch (const std::runtime_error& e) {
        raised = std::string(e.what()) == "three";
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(running.load(), 0) << "a task still ran after the exception reached the caller";
    // The exception may keep some indices from running at all, so 0 is accepted, but no index may
    // run twice. Index 3 must have run, as it threw.
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_LE(runs[i].load(), 1) << i;
    EXPECT_EQ(runs[3].load(), 1);
    std::atomic<int> after{0};
    NCPUPoolForEach(100, 8, [&](size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 100);
}

TEST(MainThreadExecutor, TasksWaitForTheUIThreadToDrain)
{
    std::vector<std::thread::id> ran;
    NExecutor_Post(NExecutor_MainThread, [&] { ran.push_back(std::this_thread::get_id()); });
    // Gives a background drain, if there were one, time to show itself.
    std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ran.empty()) << "nothing drains the queue on its own";

    // Only the UI thread drains it.
    std::thread([] { DrainMainQueue(); }).join();
    EXPECT_TRUE(ran.empty());

    DrainMainQueue();
    ASSERT_EQ(ran.size(), 1u);
    EXPECT_EQ(ran[0], std::this_thread::get_id());
}

TEST(MainThreadExecutor, RunAllAlsoRunsWhatItsTasksPost)
{
    // New tasks join the back of the queue: it starts as 1, 2; task 1 adds 3 behind 2, and task 3
    // adds 4. One RunAll call covers all four.
    std::vector<int> order;
    NExecutor_Post(NExecutor_MainThread, [&] {
        order.push_back(1);
        NExecutor_Post(NExecutor_MainThread, [&] {
            order.push_back(3);
            NExecutor_Post(NExecutor_MainThread, [&] { order.push_back(4); });
        });
    });
    NExecutor_Post(NExecutor_MainThread, [&] { order.push_back(2); });
    DrainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    // The queue is guarded by this mutex, which stays held until the test ends, so nothing may be
    // posted or drained below.
    std::lock_guard<std::mutex> lock(NGetMainThreadExecutor()->mutex);
    EXPECT_TRUE(NGetMainThreadExecutor()->queue.empty());
}

TEST(MainThreadExecutor, ThrowingTaskLeavesTheRestQueued)
{
    std::vector<int> order;
    NExecutor_Post(NExecutor_MainThread, [&] { order.push_back(1); });
    NExecutor_Post(NExecutor_MainThread, [] { throw std::runtime_error("task failed"); });
    NExecutor_Post(NExecutor_MainThread, [&] { order.push_back(3); });
    // The throwing task has already left the queue when the exception gets out; otherwise the
    // second drain would throw again instead of reaching task 3.
    EXPECT_THROW(DrainMainQueue(), std::runtime_error);
    EXPECT_EQ(order, std::vector<int>{1});
    // The mutex was released on the way out: draining again works and runs the rest.
    DrainMainQueue();
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(MainThreadExecutor, RunUntilDrainsAndWaitsForDone)
{
    CMainThreadExecutor* ex = NGetMainThreadExecutor();
    int ran = 0;
    NExecutor_Post(NExecutor_MainThread, [&] { ++ran; });
    // The condition is true from the start, yet the queued task still runs: the queue is drained
    // before RunUntil returns.
    NMainThreadExecutor_RunUntil(ex, [] { return true; });
    EXPECT_EQ(ran, 1);

    // Tasks posted from another thread run here while RunUntil waits; the last one makes done true.
    bool done = false;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(1ms);
            NExecutor_Post(NExecutor_MainThread, [&] { ++ran; });
        }
        // Posted after the five increments and run in order, so ran has reached 1 + 5 = 6 by the
        // time done is set. Both are plain variables because the tasks that change them run on the
        // waiting thread, not on the poster.
        NExecutor_Post(NExecutor_MainThread, [&] { done = true; });
    });
    NMainThreadExecutor_RunUntil(ex, [&] { return done; });
    poster.join();
    EXPECT_EQ(ran, 6);

    EXPECT_THROW(NMainThreadExecutor_RunUntil(ex, std::function<bool()>()), std::bad_function_call);
}
