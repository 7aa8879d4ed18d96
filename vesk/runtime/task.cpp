#include "vesk/runtime/task.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <new>
#include <utility>

#include <cxxabi.h>
#include <sched.h>
#include <sys/resource.h>

#if VESK_QT
#include <QtCore/QThread>
#endif

#include "vesk/core/tick.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/pool_spin.h"

namespace vesk {

// ---- thread pool

CThreadPool::CThreadPool(int maxThreads) : max_(std::max(1, maxThreads)) {}

CThreadPool::~CThreadPool()
{
    Shutdown();
}

void CThreadPool::Stop()
{
    std::deque<std::unique_ptr<Task>> dropped;
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
        dropped.swap(queue_);
        queued_.store(0, std::memory_order_relaxed);
    }
    cv_.notify_all();
    // Destroyed outside the lock: a dropped task may post again (to this pool, which then refuses it).
    dropped.clear();
}

void CThreadPool::Shutdown()
{
    Stop();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) {
        if (t.get_id() == std::this_thread::get_id())
            t.detach();
        else
            t.join();
    }
}

std::exception_ptr CThreadPool::AddWorkerLocked()
{
    // A thread that could not be made never runs WorkerLoop to take its count back; without this the pool
    // would count it as starting for ever and leave queued work undispatched.
    ++starting_;
    try {
        threads_.emplace_back([this] { WorkerLoop(); });
    } catch (...) {
        --starting_;
        return std::current_exception();
    }
    return nullptr;
}

int CThreadPool::DispatchLocked()
{
    // Make sure every queued task is covered by a thread that will look at the queue, within the maximum.
    int wake = 0;
    if (stop_) return 0;
    // A spinning thread re-checks the queue before it sleeps, so it covers one task without a wake-up.
    while (!queue_.empty() && active_ + wakeups_ + starting_ < max_ &&
           queue_.size() > static_cast<size_t>(wakeups_ + starting_ + spinning_)) {
        if (idle_ > wakeups_) {
            ++wakeups_;
            ++wake;
        } else if (threads_.size() < static_cast<size_t>(max_)) {
            if (std::exception_ptr refused = AddWorkerLocked()) {
                // Out of threads or of address space for a stack: the workers there are take the queue
                // after their present task, so the work is only slower. With none at all nothing would
                // ever run it, and the caller must hear of it.
                if (threads_.empty()) std::rethrow_exception(refused);
                break;
            }
        } else {
            break;
        }
    }
    return wake;
}

void CThreadPool::Wake(int n)
{
    // Outside the lock, so that a woken thread does not block on it at once.
    for (int i = 0; i < n; ++i)
        cv_.notify_one();
}

void CThreadPool::Start(std::unique_ptr<Task> task)
{
    std::unique_lock<std::mutex> lock(m_);
    if (stop_) {
        lock.unlock();
        task.reset();
        return;
    }
    queue_.push_back(std::move(task));
    queued_.store(queue_.size(), std::memory_order_relaxed);
    int wake = 0;
    try {
        wake = DispatchLocked();
    } catch (...) {
        // No worker at all could be made: the caller hears of it and does the work some other way, so the
        // task must not stay queued for a worker made later to run behind its back, nor keep what it holds
        // (a waiter's token, a future's state) alive for ever. It is destroyed here, unrun, outside the lock.
        std::unique_ptr<Task> refused = std::move(queue_.back());
        queue_.pop_back();
        queued_.store(queue_.size(), std::memory_order_relaxed);
        lock.unlock();
        refused.reset();
        throw;
    }
    lock.unlock();
    Wake(wake);
}

bool CThreadPool::EnsureWorker()
{
    std::lock_guard<std::mutex> lock(m_);
    if (stop_) return false;
    return !threads_.empty() || !AddWorkerLocked();
}

void CThreadPool::SetMaxThreadCount(int n)
{
    std::unique_lock<std::mutex> lock(m_);
    max_ = std::max(1, n);
    int wake = DispatchLocked();
    lock.unlock();
    Wake(wake);
}

int CThreadPool::MaxThreadCount() const
{
    std::lock_guard<std::mutex> lock(m_);
    return max_;
}

CThreadPool::TIdleCounts CThreadPool::IdleCounts() const
{
    std::lock_guard<std::mutex> lock(m_);
    return idleCounts_;
}

namespace {
// How long the calling worker stays awake for the next task; WorkerLoop sets it from the gaps it meets.
thread_local std::chrono::microseconds tSpin{50};
} // namespace

void NSpinForQueued(const std::atomic<size_t>& queued, std::chrono::microseconds spin)
{
    // Between its checks of the queue the thread offers its processor to any other that waits for one: on
    // a loaded machine the threads this one would keep waiting are as likely the helpers of the run it
    // waits for, or the thread that is about to post it, while on an idle machine the offer comes straight
    // back and the thread still answers the next run at once.
    if (spin.count() <= 0) return;
    const auto until = std::chrono::steady_clock::now() + spin;
    for (unsigned i = 1;; ++i) {
        if (queued.load(std::memory_order_relaxed) > 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if ((i & 63) == 0) {
            if (std::chrono::steady_clock::now() >= until) return;
            sched_yield();
        }
    }
}

void CThreadPool::SpinForWork() const
{
    NSpinForQueued(queued_, tSpin);
}

namespace {
thread_local const CThreadPool* tWorkerOf = nullptr;

// Runs a task on a worker. The tasks of the runner and of the futures keep what they raise for whoever waits
// on them; whatever another task raises stops here, since out of the worker it would end the whole program
// (a memory refusal above all, which any task can meet). The thread's cancellation unwinding passes on.
void RunGuarded(Task& task)
{
    try {
        task.run();
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
    }
}
} // namespace

bool NOnCPUPoolThread()
{
    return tWorkerOf != nullptr && tWorkerOf == &NCPUPool();
}

void CThreadPool::WorkerLoop()
{
    tWorkerOf = this;
    std::unique_lock<std::mutex> lock(m_);
    --starting_;
    using TClock = std::chrono::steady_clock;
    // Parallel runs come in bursts: a thread stays awake a moment after a task before it sleeps, which
    // saves the next run the cost of waking it. That pays only while the next task comes within the
    // moment, so each thread sets its own from the gaps it meets: twice as long after a gap the spin would
    // have covered, half as long after one it would not. A thread that spins in vain is a runnable thread
    // of this process all the same, and on a loaded machine it takes its share of the processors from the
    // threads that do the work, which is where the gaps grow and the spin shrinks.
    constexpr std::chrono::microseconds kMostSpin{50}, kLeastSpin{2};
    std::chrono::microseconds& spin = tSpin;
    spin = kMostSpin;
    TClock::time_point freed{};
    bool spun = false;
    for (;;) {
        if (stop_) return;
        if (!queue_.empty() && active_ < max_) {
            std::unique_ptr<Task> task = std::move(queue_.front());
            queue_.pop_front();
            queued_.store(queue_.size(), std::memory_order_relaxed);
            ++active_;
            lock.unlock();
            if (freed != TClock::time_point{}) {
                if (TClock::now() - freed < kMostSpin)
                    spin = std::min(kMostSpin, std::max(kLeastSpin, spin * 2));
                else
                    spin = spin / 2 < kLeastSpin ? std::chrono::microseconds(0) : spin / 2;
            }
            RunGuarded(*task);
            task.reset();
            freed = TClock::now();
            lock.lock();
            --active_;
            spun = false;
            continue;
        }
        if (!spun && spin.count() > 0) {
            ++spinning_;
            ++idleCounts_.spins;
            lock.unlock();
            SpinForWork();
            lock.lock();
            --spinning_;
            spun = true;
            continue;
        }
        spun = false;
        ++idle_;
        ++idleCounts_.sleeps;
        cv_.wait(lock, [this] { return stop_ || wakeups_ > 0; });
        if (wakeups_ > 0) --wakeups_;
        --idle_;
    }
}

namespace {

struct TProcessPools
{
    CThreadPool global{NProcessorNum()};
    CThreadPool cpu{NProcessorNum()};
    CThreadPool sequential{1};
};

TProcessPools& ProcessPools()
{
    // Never deleted (see NShutdownThreadPools); the handler is registered once the pools exist.
    static TProcessPools* pools = [] {
        auto* p = new TProcessPools;
        std::atexit(&NShutdownThreadPools);
        return p;
    }();
    return *pools;
}

} // namespace

CThreadPool& NGlobalThreadPool()
{
    return ProcessPools().global;
}

CThreadPool& NCPUPool()
{
    return ProcessPools().cpu;
}

CThreadPool& NSequentialPool()
{
    return ProcessPools().sequential;
}

void NShutdownThreadPools()
{
    TProcessPools& p = ProcessPools();
    CThreadPool* const all[] = {&p.cpu, &p.sequential, &p.global};
    for (CThreadPool* pool : all)
        pool->Stop();
    for (CThreadPool* pool : all)
        pool->Shutdown();
}

// ---- platform threads

namespace detail {

// One task of the global pool, runnable by exactly one thread: whichever claims it first.
struct CPlatformJob
{
    void (*fn)(void*) = nullptr;
    void* param = nullptr;
    std::atomic<int> phase{0}; // 0 queued, 1 running, 2 finished
    std::exception_ptr error;

    bool Claim()
    {
        int expected = 0;
        return phase.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
    }

    void Run()
    {
        try {
            fn(param);
        } catch (...) {
            error = std::current_exception();
        }
        phase.store(2, std::memory_order_release);
        phase.notify_all();
    }

    void WaitFinished()
    {
        int p;
        while ((p = phase.load(std::memory_order_acquire)) != 2)
            phase.wait(p, std::memory_order_acquire);
    }
};

} // namespace detail

static std::unique_ptr<Task> PlatformTask(const std::shared_ptr<detail::CPlatformJob>& job)
{
    return std::make_unique<Task>([job] {
        if (job->Claim()) job->Run();
    });
}

void CreatePlatformThread(CPlatformThread* out, void (*fn)(void*), void* param)
{
    auto job = std::make_shared<detail::CPlatformJob>();
    job->fn = fn;
    job->param = param;
    NGlobalThreadPool().Start(PlatformTask(job));
    out->job_ = std::move(job);
}

void WaitPlatformThreads(CPlatformThread* threads, int count)
{
    std::exception_ptr first;
    for (int i = 0; i < count; ++i) {
        detail::CPlatformJob* job = threads[i].job_.get();
        if (!job) continue;
        // Not started yet: run it here, so that a wait never depends on a free pool thread.
        if (job->Claim())
            job->Run();
        else
            job->WaitFinished();
        // Taken out of the job: the pool thread's copy of the job may be the last one and go on that
        // thread, and an exception it still held would then be released there while this thread throws it.
        std::exception_ptr error = std::exchange(job->error, nullptr);
        if (error && !first) first = std::move(error);
    }
    if (first) std::rethrow_exception(first);
}

// ---- settings

std::atomic<int32_t> g_maxThread{0};
std::atomic<bool> g_multiThread{true};

pthread_t NMainThreadObject::g_id{};

NMainThreadObject::NMainThreadObject()
{
    g_id = pthread_t{};
    g_id = pthread_self();
}

static NMainThreadObject s_mainThreadObject;

static constexpr int32_t kMaxWorkers = 16;

int32_t NProcessorNum()
{
#if VESK_QT
    int n = QThread::idealThreadCount();
#else
    int n = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
#endif
    return std::max(1, n);
}

void NLimitThreadStacks()
{
    constexpr size_t kLimitedStack = size_t(2) << 20;
    if (NAddressSpaceLimit() == 0 || NThreadStackBytes() <= kLimitedStack) return;
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) != 0) return;
    if (::pthread_attr_setstacksize(&attr, kLimitedStack) == 0) (void)::pthread_setattr_default_np(&attr);
    ::pthread_attr_destroy(&attr);
}

uint64_t NThreadStackBytes()
{
    // The C library's own default where it cannot say: the stack limit, 8 MiB where that is unlimited.
    uint64_t stack = uint64_t(8) << 20;
    struct rlimit limit
    {
    };
    if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur > 0)
        stack = uint64_t(limit.rlim_cur);
    pthread_attr_t attr;
    if (::pthread_getattr_default_np(&attr) == 0) {
        size_t size = 0;
        if (::pthread_attr_getstacksize(&attr, &size) == 0 && size > 0) stack = uint64_t(size);
        ::pthread_attr_destroy(&attr);
    }
    return stack;
}

uint64_t NWorkerStackBytes()
{
    return 2 * uint64_t(NProcessorNum()) * NThreadStackBytes();
}

uint64_t NAddressSpaceLimit()
{
    struct rlimit limit
    {
    };
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return uint64_t(limit.rlim_cur);
}

int32_t NMaxThread()
{
    int32_t n = g_maxThread.load(std::memory_order_relaxed);
    if (n == 0) n = NProcessorNum();
    return std::clamp<int32_t>(n, 1, kMaxWorkers);
}

int32_t NMaxThread(int limit)
{
    int32_t max = NMaxThread();
    return (limit <= 0 || limit > max) ? max : limit;
}

void NSetMaxThread(int n)
{
    g_maxThread.store(n > 0 ? std::min(n, kMaxWorkers) : 0, std::memory_order_relaxed);
}

bool NMaxThreadAuto()
{
    return g_maxThread.load(std::memory_order_relaxed) == 0;
}

bool NMultiThread()
{
    return g_multiThread.load(std::memory_order_relaxed);
}

void NSetMultiThread(bool on)
{
    g_multiThread.store(on, std::memory_order_relaxed);
}

int32_t NProperThread(int n)
{
    return std::clamp<int32_t>(n, 1, NMaxThread());
}

int32_t NProperSliceNum(int count, int minPerSlice)
{
    if (count <= minPerSlice) return 1;
    int64_t c = NMaxThread();
    for (;;) {
        if ((count + c - 1) / c >= minPerSlice) return static_cast<int32_t>(c);
        if (c <= 3) return 1;
        c /= 2;
    }
}

bool NUIThread()
{
    return pthread_equal(pthread_self(), NMainThreadObject::g_id) != 0;
}

bool NMainThread()
{
    return NUIThread();
}

// ---- the runner

namespace {

struct CTaskRecord
{
    int32_t index;
    void* param;
};

// The state of one parallel run. Helper tasks share it with the caller, so that a helper the pool starts
// only after the run has ended finds it intact (and no record left). Nothing in it points into the
// caller's request except params, which is read only for a record that has been taken, and the caller
// does not return while a taken record is still running.
struct CRun
{
    void (*func)(void*) = nullptr;
    const std::vector<void*>* params = nullptr;
    size_t n = 0;
    int workers = 1; // the caller and its helpers
    uint64_t start = 0;
    uint64_t timeLimit = 0;
    std::atomic<size_t> next{0};
    std::atomic<int> busy{0};       // helpers between their check-in and their last record
    std::atomic<int32_t> posted{1}; // helpers 1 .. posted-1 have been posted
    bool helperRecruits = false;    // helper 1 was posted at once and posts the rest
    std::atomic<bool> abort{false};
    std::atomic<bool> cancelled{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    bool Aborted() const { return abort.load(std::memory_order_relaxed); }
    bool Cancelled() const { return cancelled.load(std::memory_order_relaxed); }

    // Index of the next record, or n when none is left.
    size_t Take()
    {
        size_t i = next.fetch_add(1);
        return i < n ? i : n;
    }
    size_t Remaining() const
    {
        size_t i = next.load(std::memory_order_relaxed);
        return i < n ? n - i : 0;
    }
    bool BudgetOver() const { return timeLimit != 0 && NTick() - start >= timeLimit; }

    // Runs one record; false when the worker threw (the run then stops handing out records).
    bool Call(int32_t index, size_t i)
    {
        CTaskRecord task{index, (*params)[i]};
        try {
            func(&task);
            return true;
        } catch (...) {
            Fail(std::current_exception());
            return false;
        }
    }

    void Fail(std::exception_ptr e)
    {
        std::lock_guard<std::mutex> lock(errorMutex);
        if (!error) error = std::move(e);
        abort.store(true, std::memory_order_relaxed);
    }
};

void RunHelper(const std::shared_ptr<CRun>& run, int32_t index);

// Runs of fewer records start a helper at once.
constexpr size_t kFewRecords = 4;

// Posts helper k. A pool that can make no worker at all (no thread or stack to be had) or no memory for the
// task leaves the records to the caller and the helpers already posted: the run asks for no more, and is
// only slower.
bool PostHelper(const std::shared_ptr<CRun>& run, int32_t k)
{
    if (!NStartRefused(
            [&] { NGlobalThreadPool().Start(std::make_unique<Task>([run, k] { RunHelper(run, k); })); }))
        return true;
    run->posted.store(run->workers);
    return false;
}

// Posts the helpers not posted yet below 'upto' (at most workers-1), each index once, whoever asks.
void Recruit(const std::shared_ptr<CRun>& run, int32_t upto)
{
    upto = std::min(upto, run->workers);
    int32_t from = run->posted.load();
    do {
        if (from >= upto) return;
    } while (!run->posted.compare_exchange_weak(from, upto));
    for (int32_t k = from; k < upto; ++k)
        if (!PostHelper(run, k)) return;
}

void RunHelper(const std::shared_ptr<CRun>& run, int32_t index)
{
    CRun& r = *run;
    // Checked in before the first take: a caller that has seen every record taken and busy at zero knows
    // that no helper will start a record any more.
    r.busy.fetch_add(1);
    if (index == 1 && r.helperRecruits && r.Remaining() > 1) {
        try {
            Recruit(run, r.workers);
        } catch (...) {
            // The records are shared out among those already running; this helper goes on with them.
        }
    }
    while (!r.Aborted() && !r.Cancelled()) {
        size_t i = r.Take();
        if (i == r.n) break;
        if (!r.Call(index, i)) break;
        if (r.BudgetOver()) break;
    }
    if (r.busy.fetch_sub(1) == 1) r.busy.notify_all();
}

// The caller's share: worker 0, which alone reports progress. Until the inline budget is spent it works
// alone (with at most the first helper of a short run on its way), so a run whose records take next to no
// time wakes nobody. After that it calls in as many helpers as the work left can keep busy, judged by its
// own pace so far, and more as the estimate grows: every helper costs a wake-up on this thread and on a
// loaded machine each one is another thread that can be held off its processor with a record in hand,
// while the caller waits for it.
void RunCallerLoop(const std::shared_ptr<CRun>& run, TProgressCallback callback, int32_t& state)
{
    CRun& r = *run;
    // A pool wake-up costs some microseconds: work that fits in about as much is done sooner here.
    constexpr auto kInlineBudget = std::chrono::microseconds(4);
    // The work left that one more helper is worth: several wake-ups.
    constexpr double kWorkPerHelperUs = 50;
    const auto begin = std::chrono::steady_clock::now();
    const auto inlineUntil = begin + kInlineBudget;
    size_t done = 0;
    for (;;) {
        if (r.Aborted()) return;
        size_t i = r.Take();
        if (i == r.n) return;
        if (!r.Call(0, i)) return;
        if (r.BudgetOver()) return;
        ++done;
        size_t left = r.Remaining();
        if (!CallbackPercent(callback, static_cast<int>(r.n - left), static_cast<int>(r.n))) {
            r.cancelled.store(true, std::memory_order_relaxed);
            state = 1;
            return;
        }
        if (left == 0 || r.posted.load(std::memory_order_relaxed) >= r.workers) continue;
        const auto now = std::chrono::steady_clock::now();
        if (now < inlineUntil) continue;
        const double spentUs = std::chrono::duration<double, std::micro>(now - begin).count();
        const double leftUs = spentUs / double(done) * double(left);
        const double helpers = std::min(leftUs / kWorkPerHelperUs, double(r.workers - 1));
        Recruit(run, 1 + std::max(1, int(helpers)));
    }
}

// Waits until no helper is inside the run. Records are short: spin a little before sleeping.
void JoinHelpers(CRun& r)
{
    for (int spin = 0; spin < 2000; ++spin) {
        if (r.busy.load() == 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (int b; (b = r.busy.load()) != 0;)
        r.busy.wait(b);
}

} // namespace

void* GetTaskFuncParam(void* task)
{
    return static_cast<CTaskRecord*>(task)->param;
}

int32_t GetTaskFuncThreadIndex(void* task)
{
    return static_cast<CTaskRecord*>(task)->index;
}

void NRunTask(NRunInfo* info, std::vector<void*>& params)
{
    const size_t n = params.size();
    if (n == 0) return;
    // The state is the result of this run, whatever an earlier run left in the request.
    info->state = 0;

    const int w = static_cast<int>(std::min<size_t>(static_cast<size_t>(NMaxThread(info->threadLimit)), n));
    if (n == 1 || !NMultiThread()) {
        for (size_t i = 0; i < n; ++i) {
            CTaskRecord task{0, params[i]};
            info->func(&task);
            if (!CallbackPercent(info->callback, static_cast<int>(i), static_cast<int>(n))) {
                info->state = 1;
                return;
            }
        }
        info->state = 2;
        return;
    }

    auto run = std::make_shared<CRun>();
    run->func = info->func;
    run->params = &params;
    run->n = n;
    run->workers = w;
    run->timeLimit = info->timeLimit;
    if (run->timeLimit != 0) run->start = NTick();

    int32_t state = 0;
    try {
        // Two or three records are the halves or thirds of one job, each worth a thread: one helper is
        // asked for at once (it calls in the rest when it finds work left), and records that wait for
        // each other still meet. Slices of one long job start the same way. Other longer runs start on
        // the caller alone; see RunCallerLoop.
        if ((n < kFewRecords || info->sliced) && w > 1) {
            run->helperRecruits = true;
            run->posted.store(2);
            PostHelper(run, 1);
        } else if (w > 1 && n <= size_t(w)) {
            Recruit(run, w); // a record per worker: slices cut for a thread each, too long to wait for
        }
        RunCallerLoop(run, info->callback, state);
    } catch (...) {
        // A throwing progress callback: stop the others before anything unwinds.
        run->Fail(std::current_exception());
    }
    // Close the queue before waiting: a helper still on its way when the caller stopped early (time limit,
    // cancel, failure) must find no record, since the records' parameters belong to the caller. Records
    // handed out before this point are running, and JoinHelpers waits for them.
    const size_t handedOut = run->next.exchange(n);
    JoinHelpers(*run);

    // The run's last reference may be a pool task's, dropped on its thread after this one returns: the
    // stored exception leaves the run before it is thrown, so that no other thread holds or releases it
    // while the caller's handlers read it. Every helper that could store one has left the run by now.
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(run->errorMutex);
        error = std::exchange(run->error, nullptr);
    }
    if (error) std::rethrow_exception(std::move(error));
    info->state = state;
    // The last report's answer counts as every other one does (on the sequential road the report after the
    // last record decides too), so a caller that refuses there sees a cancelled run.
    if (state != 1 && handedOut >= n && !run->Cancelled())
        info->state = CallbackPercent(info->callback, static_cast<int>(n), static_cast<int>(n)) ? 2 : 1;
}

namespace {

struct CWarpWorker
{
    NRunWarpInfo* info;
    void* param;
    int32_t index;
    int32_t count;
};

void RunWarpWorker(void* p)
{
    CWarpWorker* w = static_cast<CWarpWorker*>(p);
    w->info->func(w->param, w->index, w->count);
}

} // namespace

void NRunWarp(NRunWarpInfo* info, std::vector<void*>& params)
{
    const size_t n = params.size();
    if (n == 0) return;
    const int32_t t = NMaxThread(info->threadLimit);

    if (n == 1 || !NMultiThread()) {
        for (size_t i = 0; i < n; ++i) {
            info->func(params[i], static_cast<int32_t>(i), t);
            if (!CallbackPercent(info->callback, static_cast<int>(i), static_cast<int>(n))) {
                info->state = 1;
                return;
            }
        }
        info->state = 2;
        return;
    }

    // One handle per record, however many the caller passes; the waits below run any that did not start.
    // Once the pool refuses a record (it has no worker and cannot make one, or no memory for the task),
    // that record and the ones after it run here on the caller: the records share their work through
    // their own counters and never wait for each other, so fewer threads only take longer.
    std::vector<CWarpWorker> workers(n);
    std::vector<CPlatformThread> threads(n);
    for (size_t i = 0; i < n; ++i)
        workers[i] = CWarpWorker{info, params[i], static_cast<int32_t>(i), t};
    size_t posted = 0;
    while (posted < n &&
           !NStartRefused([&] { CreatePlatformThread(&threads[posted], &RunWarpWorker, &workers[posted]); }))
        ++posted;
    std::exception_ptr first;
    for (size_t i = posted; i < n; ++i) {
        try {
            RunWarpWorker(&workers[i]);
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    try {
        WaitPlatformThreads(threads.data(), static_cast<int>(posted));
    } catch (...) {
        // A posted record comes first in the order the caller gave them.
        first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
    info->state = CallbackPercent(info->callback, 1, 1) ? 2 : 1;
}

// ---- benchmarks

void CNRunVoidTread::Func(void*) {}

namespace {

constexpr int kTheoreticalSide = 1500;
constexpr size_t kTheoreticalInts = size_t(kTheoreticalSide) * kTheoreticalSide;

// Wrapping signed 32-bit arithmetic, division truncating toward zero.
inline int32_t WAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t WDiv(int32_t a, int32_t b)
{
    if (b == 0) return 0;
    if (b == -1) return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}

inline int32_t TheoreticalStep(int32_t x, int32_t p, int32_t& sum)
{
    int32_t a = WMul(WAdd(x, p + 2), x);
    int32_t q1 = WDiv(a, WAdd(p + 1, a));
    int32_t b = WMul(q1, WAdd(p + 20, q1));
    int32_t q2 = WDiv(b, WAdd(p + 10, b));
    sum = WAdd(sum, q2);
    return q2;
}

} // namespace

void CNRunTheoreticalTread::Func(void* task)
{
    CNRunTheoreticalTread* rec = static_cast<CNRunTheoreticalTread*>(GetTaskFuncParam(task));
    int32_t sum = 0;
    int32_t* buf = rec->buffer;
    if (rec->mode == 0) {
        for (int32_t p = 0; p < 30; ++p)
            for (int y = 0; y < kTheoreticalSide; ++y) {
                int32_t* row = buf + size_t(y) * kTheoreticalSide;
                for (int x = 0; x < kTheoreticalSide; ++x)
                    row[x] = TheoreticalStep(row[x], p, sum);
            }
    } else if (rec->mode == 1) {
        for (int32_t p = 0; p < 3000; ++p)
            for (int y = 0; y < 128; ++y) {
                int32_t* row = buf + size_t(y) * 128;
                for (int x = 0; x < 128; ++x)
                    row[x] = TheoreticalStep(row[x], p, sum);
            }
    }
    rec->result = sum;
}

int64_t NRunThreadMs(unsigned long count)
{
    uint64_t start = NTick();
    static char dummy;
    std::vector<void*> params(count, &dummy);
    NRunInfo info(&CNRunVoidTread::Func);
    NRunTask(&info, params);
    return static_cast<int64_t>(NTick() - start);
}

int64_t NRunTheoretical(int mode)
{
    std::array<int32_t*, kMaxWorkers> buffers{};
    for (int32_t*& b : buffers) {
        b = static_cast<int32_t*>(std::calloc(kTheoreticalInts, sizeof(int32_t)));
        if (!b) {
            for (int32_t* f : buffers)
                std::free(f);
            return -1;
        }
    }
    const int w = NMaxThread();
    std::vector<CNRunTheoreticalTread> records(w);
    std::vector<void*> params(w);
    for (int k = 0; k < w; ++k) {
        records[k].mode = mode;
        records[k].buffer = buffers[k];
        params[k] = &records[k];
    }
    NRunInfo info(&CNRunTheoreticalTread::Func);
    uint64_t start = NTick();
    NRunTask(&info, params);
    uint64_t end = NTick();
    for (int32_t* b : buffers)
        std::free(b);
    return static_cast<int64_t>(end - start);
}

void ShutdownAllThreadPoolForUnitTest() {}

} // namespace vesk
