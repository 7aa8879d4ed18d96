// Memory refused on a pool worker, in a task's body or in the library's own links between futures, reaches
// the future that waits on it; the program goes on.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/alloc_refusal.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// The error that waiting on f raises; fails the test when there is none.
template <class T> FException WaitError(Future<T>& f)
{
    try {
        FutureBlocker::Wait(f);
    } catch (const FException& e) {
        return e;
    }
    ADD_FAILURE() << "no error";
    return FException("none", -100);
}

} // namespace

TEST(WorkerRefusal, WhatAWorkerRaisesReachesTheFutureThatWaits)
{
    const std::string longText(200, 'x');
    struct Case
    {
        const char* name;
        std::function<Future<int>(std::atomic<bool>& go)> chain;
        const char* error;
        int code;
    };
    const Case cases[] = {
        // A task's own allocation.
        {"task body",
         [](std::atomic<bool>&) {
             return NAsync(
                 [] {
                     test::RefuseAllocationAfter(0);
                     std::vector<int> rows(1000);
                     return int(rows.size());
                 },
                 NExecutor_CPUPool);
         },
         kFutureOutOfMemory, 1},
        // Something other than a library error.
        {"not a library error",
         [](std::atomic<bool>&) { return NAsync([]() -> int { throw 7; }, NExecutor_CPUPool); },
         kFutureUnknownError, 1},
        // The flattening link, run on the worker that completes the outer future: it takes memory to hang
        // itself on the inner one, which is ready with a value that must not arrive.
        {"unwrap's inner link",
         [](std::atomic<bool>& go) {
             auto inner = std::make_shared<Promise<int>>();
             Future<Future<int>> outer = NAsync(
                 [inner, &go] {
                     while (!go.load())
                         std::this_thread::yield();
                     Future<int> f = inner->GetFuture();
                     inner->SetValue(7);
                     test::RefuseAllocationAfter(0);
                     return f;
                 },
                 NExecutor_CPUPool);
             return std::move(outer).Unwrap();
         },
         kFutureOutOfMemory, 1},
        // The error itself cannot be copied for its waiter: it arrives as memory that ran out.
        {"an error's long text",
         [&longText](std::atomic<bool>&) {
             std::vector<Future<int>> parts;
             parts.push_back(NAsync(
                 [longText]() -> int {
                     FException e(longText, 3);
                     test::RefuseAllocationAfter(0);
                     throw std::move(e);
                 },
                 NExecutor_CPUPool));
             return CollectAll(parts).ThenValue([](std::vector<int> v) { return int(v.size()); },
                                                NExecutor_Inline);
         },
         kFutureOutOfMemory, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> go{false};
        Future<int> f = c.chain(go);
        go.store(true);
        const FException e = WaitError(f);
        EXPECT_STREQ(e.what(), c.error);
        EXPECT_EQ(e.Code(), c.code);
    }
}

// A continuation whose task cannot be made (the memory for posting it refused on the worker that completes
// its future) is dropped: its chain breaks, and the waiter hears of it instead of waiting for ever.
TEST(WorkerRefusal, AContinuationThatCannotBePostedBreaksItsChain)
{
    Promise<int> start;
    bool ran = false;
    Future<int> f = start.GetFuture().ThenValue(
        [&ran](int v) {
            ran = true;
            return v;
        },
        NExecutor_CPUPool);
    Future<FUnit> producer = NAsync(
        [&start] {
            test::RefuseAllocationAfter(0);
            start.SetValue(1);
        },
        NExecutor_Sequential);
    FutureBlocker::Wait(producer);
    const FException e = WaitError(f);
    EXPECT_FALSE(ran);
    EXPECT_STREQ(e.what(), kFutureBrokenPromise);
}

// A plain pool task that raises leaves its worker running: the pool's one worker takes the next task.
TEST(WorkerRefusal, ATaskThatRaisesLeavesItsWorkerRunning)
{
    CThreadPool pool(1);
    std::atomic<int> ran{0};
    pool.Start(std::make_unique<Task>([] { throw std::bad_alloc(); }));
    pool.Start(std::make_unique<Task>([] { throw 1; }));
    pool.Start(std::make_unique<Task>([&ran] { ran.fetch_add(1); }));
    while (ran.load() == 0)
        std::this_thread::yield();
    pool.Shutdown();
    EXPECT_EQ(ran.load(), 1);
}
