// The brush thumbnail service: the pending list really tracks what is still to run, the renders and
// completions run off the UI thread, and the list items keep their ids.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <thread>

#include "app/panels/brush_thumb_worker.h"
#include "engine/brush/brush_list_item.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Waits (without the UI loop, which nothing here needs) until the pending count reaches n; generous, as
// sanitizer builds render slowly.
bool WaitCount(int n)
{
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < end) {
        if (BrushThumbAsyncCount() == n) return true;
        std::this_thread::sleep_for(2ms);
    }
    return BrushThumbAsyncCount() == n;
}

struct Gate
{
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, open = false;

    void Hold()
    {
        std::unique_lock<std::mutex> lock(m);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, 20s, [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

TEST(BrushThumbWorker, PendingListFollowsRequestsInOrder)
{
    test::InstallOnce();
    ASSERT_TRUE(WaitCount(0));
    BrushThumbWorker worker;
    CBrushInfo gate, a, b;
    CImage32 ig, ia1, ib, ia2;
    for (CImage32* i : {&ig, &ia1, &ib, &ia2})
        ASSERT_TRUE(i->Resize(24, 12));
    Gate g;
    std::vector<const CBrushInfo*> seenByFirstA;
    std::atomic<int> done{0};
    std::atomic<bool> offUiThread{true};
    QThread* ui = QThread::currentThread();
    const auto mark = [&] {
        if (QThread::currentThread() == ui) offUiThread = false;
        ++done;
    };
    GetBrushThumbAsync(&worker, &gate, &ig, 1, [&] { mark(), g.Hold(); });
    GetBrushThumbAsync(&worker, &a, &ia1, 1, [&] {
        std::lock_guard<std::mutex> lock(gBrushThumbAsyncMutex);
        seenByFirstA = gBrushThumbAsync;
        mark();
    });
    GetBrushThumbAsync(&worker, &b, &ib, 1, mark);
    GetBrushThumbAsync(&worker, &a, &ia2, 1, mark);
    g.WaitEntered();
    // The gate's own entry left before its completion ran; the three behind it wait.
    EXPECT_EQ(BrushThumbAsyncCount(), 3);
    g.Open();
    ASSERT_TRUE(WaitCount(0));
    worker.requestStop();
    EXPECT_EQ(done.load(), 4);
    EXPECT_TRUE(offUiThread.load());
    // The first completion of a removed the earlier entry and left b and the later a in order.
    ASSERT_EQ(seenByFirstA.size(), 2u);
    EXPECT_EQ(seenByFirstA[0], &b);
    EXPECT_EQ(seenByFirstA[1], &a);
    // The thumbnails were rendered at the size the caller gave.
    EXPECT_EQ(ia2.Width(), 24);
    EXPECT_EQ(ia2.Height(), 12);
}

TEST(BrushThumbWorker, NoRequestStaysPendingForEver)
{
    test::InstallOnce();
    ASSERT_TRUE(WaitCount(0));
    CBrushInfo brush;
    CImage32 image;
    ASSERT_TRUE(image.Resize(16, 8));

    // An empty completion still leaves the list, in both request forms.
    {
        BrushThumbWorker worker;
        GetBrushThumbAsync(&worker, &brush, &image, 3, nullptr);
        EXPECT_TRUE(WaitCount(0));
    }
    GetBrushThumbAsync(&brush, &image, 3, nullptr);
    EXPECT_TRUE(WaitCount(0));

    // Tasks still queued when the worker stops are dropped with their entries.
    BrushThumbWorker worker;
    Gate g;
    std::atomic<int> runs{0};
    GetBrushThumbAsync(&worker, &brush, &image, 3, [&] { g.Hold(); });
    for (int k = 0; k < 5; ++k)
        GetBrushThumbAsync(&worker, &brush, &image, 3, [&] { ++runs; });
    g.WaitEntered();
    std::thread opener([&] {
        std::this_thread::sleep_for(50ms);
        g.Open();
    });
    worker.requestStop();
    opener.join();
    EXPECT_EQ(BrushThumbAsyncCount(), 0);
    EXPECT_TRUE(worker.Stopped());

    // A stopped worker records nothing and never calls back; stopping again is harmless.
    bool called = false;
    GetBrushThumbAsync(&worker, &brush, &image, 3, [&] { called = true; });
    EXPECT_EQ(BrushThumbAsyncCount(), 0);
    worker.requestStop();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(called);
    EXPECT_LE(runs.load(), 5);
}

TEST(BrushThumbWorker, PoolFormCompletesOffTheUiThread)
{
    test::InstallOnce();
    ASSERT_TRUE(WaitCount(0));
    CBrushInfo brush;
    CImage32 image;
    ASSERT_TRUE(image.Resize(20, 10));
    image.Fill(TBpp32::FromWord(0xFF123456));
    std::atomic<QThread*> where{nullptr};
    GetBrushThumbAsync(&brush, &image, 5, [&] { where = QThread::currentThread(); });
    ASSERT_TRUE(WaitCount(0));
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!where.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    ASSERT_NE(where.load(), nullptr);
    EXPECT_NE(where.load(), QThread::currentThread());
    // The render cleared the caller's fill before it drew.
    EXPECT_NE(image.PixelGet(0, 0).Word(), 0xFF123456u);
}

// In a process of its own: a pool form request that the pool destroys unrun (shut down, as at exit, or
// without a worker and with no thread to be had) leaves the list at once, so that an edit of the brush
// lists, which waits for the list to empty, does not wait for ever.
int PoolFormRefused()
{
    NShutdownThreadPools();
    CBrushInfo brush;
    CImage32 image;
    if (!image.Resize(16, 8)) return 2;
    bool called = false;
    GetBrushThumbAsync(&brush, &image, 3, [&] { called = true; });
    if (called) return 3;
    return BrushThumbAsyncCount() == 0 ? 0 : 4;
}

TEST(BrushThumbWorker, APoolFormRequestThePoolRefusesLeavesTheList)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 3: the completion ran, 4: the entry stayed in the list.
    EXPECT_EXIT(std::_Exit(PoolFormRefused()), ::testing::ExitedWithCode(0), "");
}

TEST(BrushThumbWorker, ManyThreadsRequestAndComplete)
{
    test::InstallOnce();
    ASSERT_TRUE(WaitCount(0));
    BrushThumbWorker worker;
    constexpr int kThreads = 8, kEach = 2;
    std::vector<CBrushInfo> brushes(kThreads);
    std::vector<CImage32> images(kThreads * kEach * 2);
    for (CImage32& i : images)
        ASSERT_TRUE(i.Resize(8, 4));
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < kEach; ++k) {
                GetBrushThumbAsync(&worker, &brushes[size_t(t)], &images[size_t((t * kEach + k) * 2)], k,
                                   [&] { ++done; });
                GetBrushThumbAsync(&brushes[size_t(t)], &images[size_t((t * kEach + k) * 2 + 1)], k,
                                   [&] { ++done; });
                (void)BrushThumbAsyncCount();
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(WaitCount(0));
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (done.load() < kThreads * kEach * 2 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(2ms);
    EXPECT_EQ(done.load(), kThreads * kEach * 2);
}

TEST(BrushListItem, IdsIncreaseAndCopiesKeepThem)
{
    CBrushListItem first;
    CBrushListItem second;
    EXPECT_EQ(second.id, first.id + 1);
    EXPECT_FALSE(first.selected);
    CBrushListItem copy = second;
    EXPECT_EQ(copy.id, second.id);
    CBrushListItem third;
    EXPECT_EQ(third.id, second.id + 1);
}

} // namespace
} // namespace vesk
