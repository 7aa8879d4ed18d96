/*
 * Exercises futures, promises and their helpers from the caller's side: a promise gets a value or
 * an error, links are attached to its future, and the test checks what comes out at the end of the
 * chain and on which thread each step ran. WaitValue and WaitError block on the last link and hand
 * back its value or its FException. Lambdas record what they saw in captured locals, so a test
 * waits on the chain or joins a thread before reading what another thread may have written. The
 * thread running the tests also acts as the UI thread: main-thread tasks run on it, inside
 * FutureBlocker::Wait or through NMainThreadExecutor_RunAll.
 */
#include "vesk/runtime/future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// An error in f leaves here as the exception Wait raises, so a test that expected a value fails on
// it instead of reading a result that is not there.
template <class T> T WaitValue(Future<T>& f)
{
    FutureBlocker::Wait(f);
    return f.Result().Value();
}

// The FException that waiting on f raises; fails the test when there is none.
template <class T> FException WaitError(Future<T>& f)
{
    try {
        FutureBlocker::Wait(f);
    } catch (const FException& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    // No test here expects code -100, so the caller's own check of the code fails as well instead
    // of passing by chance.
    return FException("none", -100);
}

} // namespace

TEST(Future, ContinuationRunsWhereItsExecutorSays)
{
    struct Case
    {
        const char* name;
        NExecutorType executor;
        bool valueFirst; // the value is set (on the test thread) before the continuation is attached
        // The thread the continuation must run on: Attacher is the test thread, Producer the one
        // that calls SetValue, Pool neither of the two.
        enum { Attacher, Producer, Pool } where;
    };
    // The main-thread row expects Attacher although another thread sets the value: the task is
    // queued and runs only when the test thread waits.
    const Case cases[] = {
        {"inline, value first", NExecutor_Inline, true, Case::Attacher},
        {"inline, continuation first", NExecutor_Inline, false, Case::Producer},
        {"main thread", NExecutor_MainThread, false, Case::Attacher},
        {"CPU pool", NExecutor_CPUPool, false, Case::Pool},
        {"sequential pool", NExecutor_Sequential, false, Case::Pool},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Promise<int> p;
        Future<int> a = p.GetFuture();
        // Atomic because the producer reads it right after SetValue while a pool worker may be
        // writing it. ranOn can stay plain, as it is read only after the wait on b.
        std::atomic<bool> ran{false};
        std::thread::id ranOn;
        auto f = [&](int v) {
            ranOn = std::this_thread::get_id();
            ran = true;
            return std::to_string(v * 2);
        };
        // Holds for the value-first case, where the test thread sets the value itself; the other
        // branch replaces it.
        std::thread::id producer = std::this_thread::get_id();
        Future<std::string> b;
        if (c.valueFirst) {
            p.SetValue(21);
            b = std::move(a).ThenValue(f, c.executor);
            // With the result already there, an inline continuation runs inside ThenValue, so this
            // is checked before any wait could have run it.
            EXPECT_TRUE(ran) << "did not run during the attach";
        } else {
            b = std::move(a).ThenValue(f, c.executor);
            bool ranDuringSet = false;
            std::thread t([&] {
                p.SetValue(21);
                // Sampled on the producer as soon as SetValue returns: true for the inline case,
                // where the continuation runs inside that call, and false for the main-thread one.
                ranDuringSet = ran;
            });
            // Taken before the join, since a joined std::thread no longer reports the id of its
            // thread.
            producer = t.get_id();
            t.join();
            // A pool worker may or may not have reached the task by the time of the sample, so
            // neither answer can be demanded there.
            if (c.where != Case::Pool) {
                EXPECT_EQ(ranDuringSet, c.where == Case::Producer);
            }
        }
        // For the main-thread case, Wait itself runs the continuation: no event loop turns here.
        EXPECT_EQ(WaitValue(b), "42");
        // Attaching through std::move(a) used the future up; only b stands for the chain now.
        EXPECT_FALSE(a.Valid());
        switch (c.where) {
        case Case::Attacher:
            EXPECT_EQ(ranOn, std::this_thread::get_id());
            break;
        case Case::Producer:
            EXPECT_EQ(ranOn, producer);
            break;
        case Case::Pool:
            EXPECT_NE(ranOn, std::this_thread::get_id());
            EXPECT_NE(ranOn, producer);
            break;
        }
    }
}

TEST(Future, ErrorsTravelAlongTheChain)
{
    // An error result skips ThenValue's function and keeps text and code.
    Promise<int> p;
    bool called = false;
    Future<int> b = p.GetFuture().ThenValue(
        [&](int v) {
            called = true;
            return v;
        },
        NExecutor_CPUPool);
    p.SetException(FException("disk full", 7));
    FException e = WaitError(b);
    EXPECT_FALSE(called);
    EXPECT_STREQ(e.what(), "disk full");
    EXPECT_EQ(e.Code(), 7);

    // ThenTry is handed the error; an FException raised by a function becomes the next link's error.
    Promise<int> q;
    int seenCode = 0;
    // Error 2 goes into ThenTry, whose function returns normally, so the chain recovers and the
    // next link gets an FUnit value. That link throws code 4, the last one is skipped, and the
    // wait raises 4, not 2.
    Future<FUnit> c =
        q.GetFuture()
            .ThenTry([&](FTry<int>&& r) { seenCode = r.Exception().Code(); }, NExecutor_Inline)
            .ThenValue([](FUnit) -> int { throw FException("bad record", 4); }, NExecutor_CPUPool)
            .ThenValue([](int) {}, NExecutor_Inline);
    q.SetException(FException("read error", 2));
    e = WaitError(c);
    EXPECT_EQ(seenCode, 2);
    EXPECT_STREQ(e.what(), "bad record");
    EXPECT_EQ(e.Code(), 4);

    // A refused allocation or a library error on a worker fails the chain instead of ending the program,
    // and the links after it are skipped.
    for (const bool memory : {true, false}) {
        bool after = false;
        Promise<FUnit> start;
        Future<FUnit> d = start.GetFuture()
                              .ThenValue(
                                  [memory](FUnit) {
                                      // Neither exception is an FException, so the chain has to
                                      // turn it into one: both arrive with code 1, bad_alloc under
                                      // the fixed text and system_error with its own message.
                                      if (memory) throw std::bad_alloc();
                                      throw std::system_error(
                                          std::make_error_code(std::errc::resource_unavailable_try_again));
                                  },
                                  NExecutor_CPUPool)
                              .ThenValue([&](FUnit) { after = true; }, NExecutor_CPUPool);
        start.SetValue(FUnit{});
        e = WaitError(d);
        EXPECT_FALSE(after);
        EXPECT_EQ(e.Code(), 1);
        // The wording of a system_error depends on the platform's library, so only one word of it
        // is looked for.
        if (memory)
            EXPECT_STREQ(e.what(), kFutureOutOfMemory);
        else
            EXPECT_NE(std::string(e.what()).find("unavailable"), std::string::npos) << e.what();
    }

    // An FTry given neither a value nor an error raises on access instead of handing out an unset
    // int.
    FTry<int> empty;
    try {
        empty.Value();
        ADD_FAILURE() << "no exception";
    } catch (const FException& x) {
        EXPECT_STREQ(x.what(), "Not resolved");
        EXPECT_EQ(x.Code(), 1);
    }
}

TEST(Promise, UsageErrorsAreRaisedToTheCaller)
{
    Promise<int> p;
    Future<int> f = p.GetFuture();
    try {
        p.GetFuture();
        ADD_FAILURE() << "no exception";
    } catch (const FException& e) {
        EXPECT_STREQ(e.what(), "Future retrieved twice. Illegal usage.");
        EXPECT_EQ(e.Code(), 1);
    }
    p.SetValue(1);
    try {
        // The second result is refused and the first one stays: the wait at the end still yields
        // 1.
        p.SetValue(2);
        ADD_FAILURE() << "no exception";
    } catch (const FException& e) {
        EXPECT_STREQ(e.what(), "Duplicate SetFTry call. Wrong usage.");
        EXPECT_EQ(e.Code(), 1);
    }
    EXPECT_EQ(WaitValue(f), 1);
}

TEST(Promise, DestroyedWithoutResultBreaksItsFuture)
{
    {
        Future<int> f;
        {
            // The inner scope destroys the promise before the wait, while its future lives on
            // outside.
            Promise<int> p;
            f = p.GetFuture();
        }
        FException e = WaitError(f);
        EXPECT_STREQ(e.what(), "Broken promise: destroyed without a result.");
        EXPECT_EQ(e.Code(), 1);
    }
    {
        // The continuation was attached first: it is run with the error.
        auto p = std::make_unique<Promise<int>>();
        int code = 0;
        Future<FUnit> f =
            p->GetFuture().ThenTry([&](FTry<int>&& r) { code = r.Exception().Code(); }, NExecutor_Inline);
        // The inline link runs inside the promise's destruction, so code can be read on the next
        // line without a wait.
        p.reset();
        EXPECT_EQ(code, 1);
        // Does not raise: the function given to ThenTry took the error and returned normally, so f
        // ends with a value.
        FutureBlocker::Wait(f);
    }
    {
        // An executor that drops the task drops the promise with it.
        Future<int> f = NAsync([] { return 1; }, static_cast<NExecutorType>(7));
        EXPECT_EQ(WaitError(f).Code(), 1);
    }
}

TEST(Future, UnwrapFlattensAFutureOfAFuture)
{
    struct Case
    {
        const char* name;
        int outerCode; // 0: the outer link succeeds
        int innerCode; // 0: the inner future succeeds
    };
    for (Case c : {Case{"both succeed", 0, 0}, Case{"outer fails", 3, 0}, Case{"inner fails", 0, 6}}) {
        SCOPED_TRACE(c.name);
        Promise<int> p;
        Future<int> f = p.GetFuture()
                            .ThenValue(
                                [c](int v) {
                                    // Returning a future makes the link a Future<Future<int>>,
                                    // which Unwrap turns into a Future<int>. With 41 set on the
                                    // promise, the inner task returns 42.
                                    return NAsync(
                                        [c, v] {
                                            if (c.innerCode) throw FException("inner", c.innerCode);
                                            return v + 1;
                                        },
                                        NExecutor_CPUPool);
                                },
                                NExecutor_CPUPool)
                            .Unwrap();
        // An outer error skips the function above, so no inner future is ever made and the outer
        // code, 3, must come through Unwrap.
        if (c.outerCode)
            p.SetException(FException("outer", c.outerCode));
        else
            p.SetValue(41);
        if (c.outerCode || c.innerCode)
            EXPECT_EQ(WaitError(f).Code(), c.outerCode ? c.outerCode : c.innerCode);
        else
            EXPECT_EQ(WaitValue(f), 42);
    }
}

TEST(CollectAll, KeepsInputOrderWhateverTheArrivalOrder)
{
    std::vector<Promise<int>> p(3);
    std::vector<Future<int>> in;
    for (Promise<int>& q : p)
        in.push_back(q.GetFuture());
    Future<std::vector<int>> all = CollectAll(in);
    // Joining at once fixes the arrival order as index 2, then 0, then 1, while the result must
    // still read 1, 2, 3.
    std::thread([&] { p[2].SetValue(3); }).join();
    p[0].SetValue(1);
    EXPECT_FALSE(all.IsReady());
    std::thread([&] { p[1].SetValue(2); }).join();
    EXPECT_EQ(WaitValue(all), (std::vector<int>{1, 2, 3}));

    std::vector<Future<int>> none;
    // With no input there is no arrival that could complete the result, so it has to be ready on
    // return.
    Future<std::vector<int>> empty = CollectAll(none);
    EXPECT_TRUE(empty.IsReady());
    EXPECT_TRUE(WaitValue(empty).empty());
}

TEST(CollectAll, AnyFailureFailsAndTheGreatestCodeWins)
{
    struct Case
    {
        const char* name;
        std::vector<std::optional<int>> codes; // in arrival order; none: resolves with a value
        // Built as "e", the code, "#" and the input's index, so "e5#2" is code 5 from the third
        // input. The index shows which of two equal codes won.
        const char* text;
        int code;
    };
    // A later error replaces the kept one only when its code is strictly greater: of 4 and 4 the
    // first stays, and -1 beats -2. Code 0 and negative codes still count as failures.
    const Case cases[] = {
        {"codes 2 and 5", {2, std::nullopt, 5}, "e5#2", 5},
        {"code 5 first", {5, 2}, "e5#0", 5},
        {"equal codes: the first", {std::nullopt, 4, 4}, "e4#1", 4},
        {"code 0", {std::nullopt, 0, std::nullopt}, "e0#1", 0},
        {"codes below 1 only", {-2, -1}, "e-1#1", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Promise<int>> p(c.codes.size());
        std::vector<Future<int>> in;
        for (Promise<int>& q : p)
            in.push_back(q.GetFuture());
        Future<std::vector<int>> all = CollectAll(in);
        for (size_t i = 0; i < c.codes.size(); ++i) {
            if (!c.codes[i]) {
                p[i].SetValue(1);
                continue;
            }
            std::string text("e");
            text.append(std::to_string(*c.codes[i])).append("#").append(std::to_string(i));
            p[i].SetException(FException(text, *c.codes[i]));
        }
        FException e = WaitError(all);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.Code(), c.code);
    }
}

namespace {

struct AsyncRec
{
    // Copies of a record share this counter, which must outlive the runs that use it.
    std::atomic<int>* runs;
    int code; // thrown as an FException when not 0
};

void AsyncWorker(AsyncRec* r)
{
    // Counted before the throw, so a failing record counts as run too.
    r->runs->fetch_add(1);
    if (r->code) throw FException("record failed", r->code);
}

} // namespace

TEST(NRunTaskAsync, RunsEveryRecordAndReducesToOneResult)
{
    std::atomic<int> runs{0};
    Future<bool> none = NRunTaskAsync(&AsyncWorker, std::vector<AsyncRec>());
    EXPECT_TRUE(none.IsReady());
    EXPECT_TRUE(WaitValue(none));

    std::vector<AsyncRec> ok(20, AsyncRec{&runs, 0});
    Future<bool> all = NRunTaskAsync(&AsyncWorker, ok);
    EXPECT_TRUE(WaitValue(all));
    EXPECT_EQ(runs, 20);

    std::vector<AsyncRec> minor = ok;
    // A record failing with code 1 turns the result into false, without an error; code 3 below
    // reaches the waiter as an exception.
    minor[7].code = 1;
    Future<bool> f1 = NRunTaskAsync(&AsyncWorker, minor);
    EXPECT_FALSE(WaitValue(f1));

    std::vector<AsyncRec> major = ok;
    major[3].code = 3;
    Future<bool> f3 = NRunTaskAsync(&AsyncWorker, major);
    EXPECT_EQ(WaitError(f3).Code(), 3);
}

TEST(Future, DroppedFutureStillRunsItsChainAndFreesIt)
{
    Promise<int> p;
    auto token = std::make_shared<int>(0);
    std::atomic<int> seen{0};
    // The returned future is a temporary that dies at the end of this statement, so only the
    // promise's side keeps the chain alive.
    p.GetFuture().ThenValue([token, &seen](int v) { seen = v; }, NExecutor_Inline);
    // One reference here and one in the stored function: attaching leaves no further copy of the
    // lambda behind.
    EXPECT_EQ(token.use_count(), 2);
    p.SetValue(5);
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(token.use_count(), 1) << "the continuation outlived its chain";
}

TEST(Future, SetValueRacingTheAttachRunsTheContinuationOnce)
{
    const int rounds = 10000;
    std::vector<Promise<int>> promises(rounds);
    // Taken before the race starts, so that a round holds little besides the set and the attach.
    std::vector<Future<int>> futures;
    for (Promise<int>& p : promises)
        futures.push_back(p.GetFuture());
    // Either thread may run the continuation, whichever comes second. A count of 0 would be a lost
    // run, 2 a double one.
    std::vector<std::atomic<int>> runs(rounds);
    // Starts at -1 because round 0 delivers the value 0, which must differ from a slot never
    // written.
    std::vector<int> got(rounds, -1);
    // Both threads arrive once per round and are let go together, so SetValue and ThenValue on the
    // same index start close to each other. The two loops must make the same number of rounds, or
    // one thread would be left waiting.
    std::barrier sync(2);

    std::thread producer([&] {
        for (int i = 0; i < rounds; ++i) {
            sync.arrive_and_wait();
            // A varying head start moves the two calls across each other's critical window.
            for (int spin = i % 32; spin > 0; --spin)
                std::atomic_signal_fence(std::memory_order_seq_cst);
            promises[i].SetValue(i);
        }
    });
    std::vector<Future<FUnit>> tails;
    for (int i = 0; i < rounds; ++i) {
        sync.arrive_and_wait();
        tails.push_back(std::move(futures[i])
                            .ThenValue(
                                [&, i](int v) {
                                    runs[i].fetch_add(1);
                                    got[i] = v;
                                },
                                NExecutor_Inline));
    }
    // The join also makes what the producer wrote to got visible here before the checks.
    producer.join();
    // Inline continuations have run by the time both sides are done.
    for (int i = 0; i < rounds; ++i) {
        ASSERT_TRUE(tails[i].IsReady()) << i;
        ASSERT_EQ(runs[i], 1) << i;
        ASSERT_EQ(got[i], i);
    }
}

TEST(FutureBlocker, WaitOffTheUIThreadLeavesMainThreadTasksToIt)
{
    Promise<int> p;
    std::thread::id ranOn;
    Future<int> f = p.GetFuture().ThenValue(
        [&](int v) {
            ranOn = std::this_thread::get_id();
            return v + 1;
        },
        NExecutor_MainThread);
    // Set after value is written. The UI loop polls this flag, while value itself is read only
    // after the join.
    std::atomic<bool> finished{false};
    int value = 0;
    std::thread waiter([&] {
        value = WaitValue(f);
        finished = true;
    });
    p.SetValue(1);
    // Gives the waiter time to run the queued continuation itself, which it must not do; the UI
    // thread runs nothing from the queue meanwhile.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(finished) << "the continuation ran off the UI thread";

    auto until = std::chrono::steady_clock::now() + 5s;
    while (!finished && std::chrono::steady_clock::now() < until) {
        // Runs the queued continuation on this thread, which completes f with 1 + 1 = 2 and
        // releases the waiter.
        NMainThreadExecutor_RunAll(NGetMainThreadExecutor());
        std::this_thread::sleep_for(1ms);
    }
    waiter.join();
    EXPECT_EQ(value, 2);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

// A main-thread task that raises while the UI thread waits does not end the wait early: the caller, who may
// free what the chain works on once the wait returns, hears of the task's error only when the future has its
// result. The value comes from a worker only after a second task, queued behind the one that raises, ran.
TEST(FutureBlocker, ATaskThatRaisesDuringTheWaitIsRaisedOnceTheFutureIsReady)
{
    Promise<int> p;
    Future<int> f = p.GetFuture();
    std::atomic<bool> second{false};
    NExecutor_Post(NExecutor_MainThread, [] { throw std::runtime_error("task failed"); });
    NExecutor_Post(NExecutor_MainThread, [&second] { second = true; });
    // The value is held back until the second task has run, so f cannot be ready when the first
    // one raises. A wait that ended at the exception would leave readyWhenRaised false.
    std::thread producer([&] {
        while (!second)
            std::this_thread::yield();
        p.SetValue(5);
    });
    bool readyWhenRaised = false;
    try {
        FutureBlocker::Wait(f);
        ADD_FAILURE() << "the task's error was lost";
    } catch (const std::runtime_error& e) {
        readyWhenRaised = f.IsReady();
        EXPECT_STREQ(e.what(), "task failed");
    }
    // Had the wait ended early, the second task would still be queued and the producer would spin
    // on it; running the queue lets the join below return.
    NMainThreadExecutor_RunAll(NGetMainThreadExecutor());
    producer.join();
    EXPECT_TRUE(readyWhenRaised);
    // Raising the task's error did not use up the future's own result.
    EXPECT_EQ(f.Result().Value(), 5);
}

TEST(NFinally, RunsItsActionUnlessDismissed)
{
    int runs = 0;
    {
        NFinally guard([&] { ++runs; });
    }
    {
        NFinally guard([&] { ++runs; });
        // Dismissed before its scope ends, so only the first guard adds to runs.
        guard.Dismiss();
    }
    EXPECT_EQ(runs, 1);
}
