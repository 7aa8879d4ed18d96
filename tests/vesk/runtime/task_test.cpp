#include "vesk/runtime/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Puts the process-wide settings back after each test.
class SettingsGuard
{
public:
    SettingsGuard() : max_(g_maxThread.load()), multi_(g_multiThread.load()) {}
    ~SettingsGuard()
    {
        g_maxThread.store(max_);
        g_multiThread.store(multi_);
    }

private:
    int32_t max_;
    bool multi_;
};

// A hang here would block the whole suite, so a run that does not finish in time ends the process.
template <class F> void FinishesWithin(std::chrono::seconds limit, F fn)
{
    std::packaged_task<void()> task(std::move(fn));
    std::future<void> done = task.get_future();
    std::thread t(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "run did not finish within %lld s: deadlock\n", (long long)limit.count());
        std::_Exit(1);
    }
    t.join();
    done.get();
}

struct Shared
{
    std::atomic<int> busy[16] = {};
    std::atomic<bool> overlap{false};
    std::atomic<int> badIndex{0};
    std::atomic<int> processed{0};
    std::chrono::microseconds work{0};
};

struct Rec
{
    Shared* shared;
    std::atomic<int> runs{0};
};

void CountingWorker(void* task)
{
    Rec* rec = static_cast<Rec*>(GetTaskFuncParam(task));
    Shared& sh = *rec->shared;
    int32_t k = GetTaskFuncThreadIndex(task);
    if (k < 0 || k >= NMaxThread()) {
        sh.badIndex.fetch_add(1);
        return;
    }
    if (sh.busy[k].fetch_add(1) != 0) sh.overlap = true;
    rec->runs.fetch_add(1);
    if (sh.work.count() > 0) std::this_thread::sleep_for(sh.work);
    sh.processed.fetch_add(1);
    sh.busy[k].fetch_sub(1);
}

struct Records
{
    Shared shared;
    std::vector<Rec> recs;
    std::vector<void*> params;

    Records(size_t n, std::chrono::microseconds work) : recs(n)
    {
        shared.work = work;
        for (Rec& r : recs) {
            r.shared = &shared;
            params.push_back(&r);
        }
    }
};

bool NeverCalled(CCallbackInfo)
{
    ADD_FAILURE() << "callback called";
    return true;
}

// A progress clock that moves 1 s per read, so that no report is held back by the throttle.
uint64_t AdvancingClock()
{
    static std::atomic<uint64_t> t{0};
    return t.fetch_add(1000) + 1000;
}

class UnthrottledProgress
{
public:
    UnthrottledProgress() { CCallbackInfo::SetClock(&AdvancingClock); }
    ~UnthrottledProgress() { CCallbackInfo::SetClock(nullptr); }
};

std::atomic<int> g_reports{0};
std::atomic<double> g_lastPercent{-1};
std::atomic<bool> g_reportOffCaller{false};
std::thread::id g_caller;

void ResetReports()
{
    g_reports = 0;
    g_lastPercent = -1;
    g_reportOffCaller = false;
    g_caller = std::this_thread::get_id();
}

bool Record(CCallbackInfo info)
{
    g_reports.fetch_add(1);
    g_lastPercent = info.percent;
    if (std::this_thread::get_id() != g_caller) g_reportOffCaller = true;
    return true;
}

bool Cancel(CCallbackInfo info)
{
    Record(info);
    return false;
}

} // namespace

TEST(NRunTask, EmptyParamsLeaveStateAndCallNothing)
{
    NRunInfo info(&CountingWorker, &NeverCalled);
    info.state = 7;
    std::vector<void*> none;
    NRunTask(&info, none);
    EXPECT_EQ(info.state, 7);
}

TEST(NRunTask, SingleRecordRunsOnCallerAsWorkerZero)
{
    struct P
    {
        std::thread::id id;
        int32_t index = -1;
    } p;
    NRunInfo info([](void* task) {
        P* q = static_cast<P*>(GetTaskFuncParam(task));
        q->id = std::this_thread::get_id();
        q->index = GetTaskFuncThreadIndex(task);
    });
    std::vector<void*> params{&p};
    NRunTask(&info, params);
    EXPECT_EQ(p.id, std::this_thread::get_id());
    EXPECT_EQ(p.index, 0);
    EXPECT_EQ(info.state, 2);
}

TEST(NRunTask, EveryRecordOnceOnDistinctWorkerIndices)
{
    UnthrottledProgress progress;
    for (int maxThread : {1, 4, 16})
        for (bool sliced : {false, true}) {
            SCOPED_TRACE(testing::Message() << maxThread << (sliced ? " sliced" : ""));
            SettingsGuard guard;
            NSetMaxThread(maxThread);
            ResetReports();
            Records r(200, 200us);
            NRunInfo info(&CountingWorker, &Record);
            info.sliced = sliced;
            NRunTask(&info, r.params);
            EXPECT_EQ(info.state, 2);
            EXPECT_DOUBLE_EQ(g_lastPercent, 100.0);
            EXPECT_FALSE(g_reportOffCaller) << "a pool worker reported progress";
            EXPECT_FALSE(r.shared.overlap) << "two records ran at once with one worker index";
            EXPECT_EQ(r.shared.badIndex, 0);
            for (const Rec& rec : r.recs)
                ASSERT_EQ(rec.runs, 1);
        }
}

// A refusal at the last report cancels the run on the shared road as on the sequential one, so a caller
// that undoes refused work never takes it for finished. 64 records: the sequential road's last report is
// 63/64, the shared road's 100 %, and only that one refuses.
TEST(NRunTask, ARefusalAtTheLastReportCancels)
{
    UnthrottledProgress progress;
    const struct
    {
        bool multi;
        TProgressCallback callback;
    } cases[] = {{false, [](CCallbackInfo info) { return info.percent < 98.4; }},
                 {true, [](CCallbackInfo info) { return info.percent < 100.0; }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.multi);
        SettingsGuard guard;
        NSetMaxThread(4);
        NSetMultiThread(c.multi);
        Records r(64, 0us);
        NRunInfo info(&CountingWorker, c.callback);
        NRunTask(&info, r.params);
        EXPECT_EQ(info.state, 1);
        for (const Rec& rec : r.recs)
            ASSERT_EQ(rec.runs, 1);
    }
}

TEST(NRunTask, CancelStopsWithStateOne)
{
    struct Case
    {
        const char* name;
        bool multi;
        bool warp;
    };
    UnthrottledProgress progress;
    for (Case c : {Case{"parallel", true, false}, Case{"sequential", false, false},
                   Case{"sequential warp", false, true}}) {
        SCOPED_TRACE(c.name);
        SettingsGuard guard;
        NSetMaxThread(4);
        NSetMultiThread(c.multi);
        ResetReports();
        const size_t n = 400;
        Records r(n, 1ms);
        int32_t state;
        if (c.warp) {
            NRunWarpInfo info;
            info.func = [](void* p, int32_t, int32_t) {
                Rec* rec = static_cast<Rec*>(p);
                rec->runs.fetch_add(1);
                std::this_thread::sleep_for(rec->shared->work);
                rec->shared->processed.fetch_add(1);
            };
            info.callback = &Cancel;
            info.threadLimit = 4;
            NRunWarp(&info, r.params);
            state = info.state;
        } else {
            NRunInfo info(&CountingWorker, &Cancel);
            NRunTask(&info, r.params);
            state = info.state;
        }
        EXPECT_EQ(state, 1);
        EXPECT_EQ(g_reports, 1) << "reports after the cancel";
        if (c.multi) {
            EXPECT_GE(r.shared.processed, 1);
            EXPECT_LT(r.shared.processed, static_cast<int>(n));
        } else {
            EXPECT_EQ(r.shared.processed, 1) << "the sequential form goes on after the cancel";
        }
        for (const Rec& rec : r.recs)
            ASSERT_LE(rec.runs, 1);
    }
}

TEST(NRunTask, TimeBudgetStopsWithStateZero)
{
    UnthrottledProgress progress;
    SettingsGuard guard;
    NSetMaxThread(4);
    ResetReports();
    Records r(100, 10ms);
    NRunInfo info(&CountingWorker, &Record);
    info.timeLimit = 1;
    NRunTask(&info, r.params);
    EXPECT_EQ(info.state, 0);
    EXPECT_GE(r.shared.processed, 1);
    EXPECT_LT(r.shared.processed, 100);
    EXPECT_NE(g_lastPercent, 100.0) << "a final report for an unfinished run";
}

TEST(NRunTask, AHelperArrivingAfterAnEarlyStopFindsNoRecord)
{
    // Every pool thread is held, so the run's helper is still queued when the time limit stops the caller.
    // The records' parameters belong to the caller: the helper, once it runs, must take none of them.
    SettingsGuard guard;
    NSetMaxThread(4);
    static std::atomic<bool> returned{false};
    static std::atomic<int> lateRuns{0};
    returned = false;
    lateRuns = 0;
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    const int poolSize = NGlobalThreadPool().MaxThreadCount();
    for (int i = 0; i < poolSize; ++i)
        NGlobalThreadPool().Start(std::make_unique<Task>([&] {
            held.fetch_add(1);
            while (!release.load())
                std::this_thread::sleep_for(100us);
        }));
    while (held.load() < poolSize)
        std::this_thread::sleep_for(100us);

    int dummy[3] = {};
    std::vector<void*> params{&dummy[0], &dummy[1], &dummy[2]};
    NRunInfo info([](void*) {
        if (returned.load()) lateRuns.fetch_add(1);
        std::this_thread::sleep_for(5ms);
    });
    info.timeLimit = 1;
    NRunTask(&info, params);
    returned = true;
    EXPECT_EQ(info.state, 0) << "records were left";
    release = true;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(lateRuns.load(), 0) << "a helper ran a record after the caller had returned";
}

TEST(NRunTask, ThrowingWorkerJoinsTheOthersBeforeRethrowing)
{
    // Two records on two workers; one throws while the other is still working on its record.
    struct Run
    {
        int32_t thrower;
        std::atomic<int> started{0};
        std::atomic<bool> otherFinished{false};
    };
    for (int32_t thrower : {0, 1}) {
        SCOPED_TRACE(thrower);
        SettingsGuard guard;
        NSetMaxThread(2);
        Run run;
        run.thrower = thrower;
        std::vector<void*> params{&run, &run};
        NRunInfo info([](void* task) {
            Run* r = static_cast<Run*>(GetTaskFuncParam(task));
            r->started.fetch_add(1);
            auto until = std::chrono::steady_clock::now() + 2s;
            while (r->started.load() < 2 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(100us);
            if (GetTaskFuncThreadIndex(task) == r->thrower) throw std::runtime_error("worker failed");
            std::this_thread::sleep_for(30ms);
            r->otherFinished = true;
        });
        try {
            NRunTask(&info, params);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "worker failed");
            EXPECT_TRUE(run.otherFinished) << "rethrown while a worker was still running";
        }
        EXPECT_NE(info.state, 2);
    }
}

TEST(NRunTask, QuickRunsKeepIndicesExceptionsAndCancellation)
{
    // Records that take next to no time run mostly or wholly on the caller; whoever runs them, the
    // indices, the rethrow and the cancel behave as in a run shared out among the helpers.
    UnthrottledProgress progress;
    SettingsGuard guard;
    NSetMaxThread(8);
    for (size_t n : {size_t(2), size_t(16), size_t(1000)}) {
        SCOPED_TRACE(n);
        ResetReports();
        Records r(n, 0us);
        NRunInfo info(&CountingWorker, &Record);
        NRunTask(&info, r.params);
        EXPECT_EQ(info.state, 2);
        EXPECT_EQ(r.shared.badIndex, 0);
        EXPECT_FALSE(r.shared.overlap);
        EXPECT_FALSE(g_reportOffCaller);
        for (const Rec& rec : r.recs)
            ASSERT_EQ(rec.runs, 1);

        // In a two-record run the helper may take both records, leaving the caller nothing to report on.
        if (n > 2) {
            ResetReports();
            Records c(n, 0us);
            NRunInfo cancel(&CountingWorker, &Cancel);
            NRunTask(&cancel, c.params);
            EXPECT_EQ(cancel.state, 1);
            EXPECT_EQ(g_reports, 1);
        }

        static std::atomic<int> calls;
        calls = 0;
        std::vector<void*> params(n, nullptr);
        NRunInfo thrower([](void*) {
            if (calls.fetch_add(1) == 0) throw std::runtime_error("first record failed");
        });
        EXPECT_THROW(NRunTask(&thrower, params), std::runtime_error);
        EXPECT_NE(thrower.state, 2);
        EXPECT_LE(calls.load(), static_cast<int>(n));
    }
}

namespace {

// Records that keep their worker busy for a set time, noting which worker indices ran one.
struct TBusyRecords
{
    std::chrono::microseconds work;
    std::atomic<uint32_t> indices{0}; // bit k: worker k ran a record
    std::atomic<int> runs{0};
    std::vector<void*> params;

    TBusyRecords(size_t n, std::chrono::microseconds w) : work(w), params(n, this) {}

    static void Func(void* task)
    {
        auto* r = static_cast<TBusyRecords*>(GetTaskFuncParam(task));
        const int32_t k = GetTaskFuncThreadIndex(task);
        if (k >= 0 && k < 32) r->indices.fetch_or(uint32_t(1) << k);
        r->runs.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + r->work;
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    int Workers() const { return __builtin_popcount(indices.load()); }
};

} // namespace

// A run takes no more workers than its request allows, the caller included, and still runs every record.
TEST(NRunTask, ThreadLimitBoundsTheWorkers)
{
    SettingsGuard guard;
    NSetMaxThread(16);
    for (int32_t limit : {1, 3}) {
        SCOPED_TRACE(limit);
        TBusyRecords r(48, 200us);
        NRunInfo info(&TBusyRecords::Func);
        info.threadLimit = limit;
        NRunTask(&info, r.params);
        EXPECT_EQ(info.state, 2);
        EXPECT_EQ(r.runs, 48);
        EXPECT_EQ(r.indices.load() >> limit, 0u) << "a worker index at or above the limit";
    }
}

// The caller calls in helpers as the work left needs them, about one per 50 us of it: a run that takes the
// caller alone some 40 us (longer in an instrumented build, which the bound follows with room for the
// helpers slowing the caller) takes a helper or two, even with every pool thread awake from the run
// before, and one of about 160 ms takes them all.
// Another process's load can slow the caller and inflate its estimate, so the short run is tried a few
// times and must stay small once.
TEST(NRunTask, HelpersFollowTheWorkLeft)
{
    SettingsGuard guard;
    NSetMaxThread(16);
    bool small = false;
    for (int attempt = 0; attempt < 5 && !small; ++attempt) {
        TBusyRecords alone(40, 1us);
        NRunInfo one(&TBusyRecords::Func);
        one.threadLimit = 1;
        const auto t0 = std::chrono::steady_clock::now();
        NRunTask(&one, alone.params);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();

        TBusyRecords warm(16, 300us);
        NRunInfo wake(&TBusyRecords::Func);
        NRunTask(&wake, warm.params);
        TBusyRecords r(40, 1us);
        NRunInfo info(&TBusyRecords::Func);
        NRunTask(&info, r.params);
        ASSERT_EQ(r.runs, 40);
        small = r.Workers() <= 2 + int(us / 25);
    }
    EXPECT_TRUE(small) << "a short run called in more helpers than its work needs";

    TBusyRecords r(160, 1000us);
    NRunInfo info(&TBusyRecords::Func);
    NRunTask(&info, r.params);
    EXPECT_EQ(r.runs, 160);
    EXPECT_GE(r.Workers(), std::min(8, int(NProcessorNum())));
}

// Slices of one long job are shared from the start: a helper takes the second slice while the caller is
// still on the first, where a run left to the caller's own pace would call helpers in only after it.
TEST(NRunTask, SlicedRunsCallHelpersInAtOnce)
{
    SettingsGuard guard;
    NSetMaxThread(4);
    struct TSlices
    {
        std::atomic<int> taken{0};
        std::atomic<int> secondBeforeFirstEnded{0};
        std::atomic<bool> firstDone{false};
        std::vector<void*> params;
    } s;
    s.params.assign(8, &s);
    NRunInfo info([](void* task) {
        auto* t = static_cast<TSlices*>(GetTaskFuncParam(task));
        const int order = t->taken.fetch_add(1);
        if (order == 1 && !t->firstDone.load()) t->secondBeforeFirstEnded = 1;
        std::this_thread::sleep_for(order == 0 ? 200ms : 2ms);
        if (order == 0) t->firstDone = true;
    });
    info.sliced = true;
    NRunTask(&info, s.params);
    EXPECT_EQ(info.state, 2);
    EXPECT_EQ(s.taken, 8);
    EXPECT_EQ(s.secondBeforeFirstEnded, 1) << "no helper shared the job until the caller's first slice ended";
}

// A worker stays awake for the next task only as long as tasks follow closely: between tasks that come
// more than a millisecond apart it soon sleeps at once instead of spinning out its moment after each. Each
// task is given only once the worker has gone to sleep after the one before and a millisecond more has
// passed, so every gap the worker measures is long whatever the machine's load; what is counted is how
// often it stayed awake.
TEST(CThreadPool, WorkersStopSpinningBetweenSparseTasks)
{
    CThreadPool pool(1);
    constexpr int kTasks = 100;
    for (int i = 0; i < kTasks; ++i) {
        const int64_t slept = pool.IdleCounts().sleeps;
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        pool.Start(std::make_unique<Task>([&] { done.set_value(); }));
        ASSERT_EQ(ran.wait_for(10s), std::future_status::ready) << "task " << i << " did not run";
        // Only a worker that never sleeps makes this give up.
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (pool.IdleCounts().sleeps == slept && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(100us);
        ASSERT_GT(pool.IdleCounts().sleeps, slept) << "the worker stayed awake after task " << i;
        std::this_thread::sleep_for(1ms);
    }
    const CThreadPool::TIdleCounts counts = pool.IdleCounts();
    pool.Shutdown();
    EXPECT_LT(counts.spins, kTasks / 10) << "the worker spun after most of the sparse tasks";
    EXPECT_GE(counts.sleeps, kTasks);
}

TEST(NRunTask, NestedRunsFinishWhileThePoolIsSaturated)
{
    // With two pool threads, the outer run's helpers occupy the pool and every inner run's helpers stay
    // queued behind them: the inner waits must run those helpers themselves.
    SettingsGuard guard;
    NSetMaxThread(8);
    CThreadPool& pool = NGlobalThreadPool();
    const int poolMax = pool.MaxThreadCount();
    pool.SetMaxThreadCount(2);

    struct Outer
    {
        std::atomic<int>* total;
    };
    std::atomic<int> total{0};
    std::vector<Outer> outer(8, Outer{&total});
    std::vector<void*> params;
    for (Outer& o : outer)
        params.push_back(&o);

    FinishesWithin(20s, [&] {
        NRunInfo info([](void* task) {
            Outer* o = static_cast<Outer*>(GetTaskFuncParam(task));
            std::vector<void*> inner(16, o->total);
            NRunInfo innerInfo([](void* t) {
                static_cast<std::atomic<int>*>(GetTaskFuncParam(t))->fetch_add(1);
                std::this_thread::sleep_for(200us);
            });
            NRunTask(&innerInfo, inner);
            EXPECT_EQ(innerInfo.state, 2);
        });
        NRunTask(&info, params);
        EXPECT_EQ(info.state, 2);
    });
    pool.SetMaxThreadCount(poolMax);
    EXPECT_EQ(total, 8 * 16);
}

TEST(NRunWarp, GivesEachRecordItsIndexAndTheWorkerCount)
{
    struct Pair
    {
        int32_t index = -1;
        int32_t count = -1;
        std::atomic<int> calls{0};
    };
    for (bool multi : {true, false}) {
        SCOPED_TRACE(multi);
        SettingsGuard guard;
        NSetMaxThread(8);
        NSetMultiThread(multi);
        std::vector<Pair> pairs(4);
        std::vector<void*> params;
        for (Pair& p : pairs)
            params.push_back(&p);
        NRunWarpInfo info;
        info.func = [](void* p, int32_t index, int32_t count) {
            Pair* q = static_cast<Pair*>(p);
            q->index = index;
            q->count = count;
            q->calls.fetch_add(1);
        };
        info.threadLimit = 4;
        NRunWarp(&info, params);
        EXPECT_EQ(info.state, 2);
        for (int32_t j = 0; j < 4; ++j) {
            EXPECT_EQ(pairs[j].calls, 1);
            EXPECT_EQ(pairs[j].index, j);
            EXPECT_EQ(pairs[j].count, 4);
        }
    }
}

TEST(NRunWarp, ThrowingWorkerIsRethrownAfterAllFinished)
{
    SettingsGuard guard;
    NSetMaxThread(4);
    std::atomic<int> finished{0};
    std::vector<void*> params(4, &finished);
    NRunWarpInfo info;
    info.func = [](void* p, int32_t index, int32_t) {
        if (index == 0) throw std::runtime_error("warp failed");
        std::this_thread::sleep_for(20ms);
        static_cast<std::atomic<int>*>(p)->fetch_add(1);
    };
    EXPECT_THROW(NRunWarp(&info, params), std::runtime_error);
    EXPECT_EQ(finished, 3);
}

TEST(NMaxThread, SettingsAndLimits)
{
    SettingsGuard guard;
    const int32_t automatic = std::min(16, NProcessorNum());

    NSetMaxThread(100);
    EXPECT_EQ(NMaxThread(), 16);
    EXPECT_FALSE(NMaxThreadAuto());
    NSetMaxThread(-3);
    EXPECT_TRUE(NMaxThreadAuto());
    EXPECT_EQ(NMaxThread(), automatic);

    NSetMaxThread(6);
    EXPECT_EQ(NMaxThread(0), 6);
    EXPECT_EQ(NMaxThread(99), 6);
    EXPECT_EQ(NMaxThread(3), 3);
    EXPECT_EQ(NProperThread(0), 1);
    EXPECT_EQ(NProperThread(40), 6);
    EXPECT_EQ(NProperThread(5), 5);
}

TEST(NProperSliceNum, HalvesTheWorkerCountUntilSlicesAreLargeEnough)
{
    struct Case
    {
        int workers, count, minPerSlice, slices;
    };
    const Case cases[] = {
        {16, 1000, 100, 8}, {8, 250, 100, 2},  {6, 250, 100, 1},    {16, 50, 100, 1},
        {16, 100, 100, 1},  {4, 1000, 100, 4}, {16, 1600, 100, 16}, {1, 1000, 10, 1},
    };
    SettingsGuard guard;
    for (const Case& c : cases) {
        NSetMaxThread(c.workers);
        EXPECT_EQ(NProperSliceNum(c.count, c.minPerSlice), c.slices)
            << c.workers << " workers, " << c.count << " items, " << c.minPerSlice << " per slice";
    }
}

TEST(NUIThread, OnlyTheThreadThatRanStaticInitialisation)
{
    EXPECT_TRUE(NUIThread());
    EXPECT_TRUE(NMainThread());
    bool other = true;
    std::thread([&] { other = NUIThread() || NMainThread(); }).join();
    EXPECT_FALSE(other);
}
