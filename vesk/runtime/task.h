// Data-parallel task runner, the worker pools under it and the process-wide thread settings.
//
// Both library builds use the same pool of std::threads, so the Qt-free build runs tile work in parallel
// too. The global pool plays the part of a toolkit-wide pool shared by the whole process: tasks start in
// posting order on up to MaxThreadCount threads, and waiting for a task that has not started yet runs it
// on the waiting thread. That last rule is what lets a worker function start a nested run while every
// pool thread is busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>

#include "vesk/core/progress.h"

namespace vesk {

// One unit of work for a CThreadPool; the pool deletes it after running it.
class Task
{
public:
    explicit Task(std::function<void()> fn) : fn_(std::move(fn)) {}
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // An empty function raises std::bad_function_call.
    virtual void run() { fn_(); }

private:
    std::function<void()> fn_;
};

// A pool of worker threads that grows on demand up to its maximum. Tasks start in posting order.
// An exception that leaves a task is dropped on its worker, which goes on with the next task: a task that
// has a waiter keeps what it raises for it (as the runner's and the futures' tasks do).
class CThreadPool
{
public:
    explicit CThreadPool(int maxThreads);
    // Shutdown, then the pool's memory goes.
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    // A worker that cannot be made (no thread or stack to be had) leaves the task to the workers the pool
    // has; only a pool without any throws the std::system_error, the task then destroyed unrun.
    void Start(std::unique_ptr<Task> task);
    // Whether work posted now will run: the pool has a worker, or could make one (it is made now, idle).
    // False for a stopped pool and for one without a worker when none can be made (no thread or stack to
    // be had), whose Start would refuse the task.
    bool EnsureWorker();
    // At least 1. Lowering it lets running tasks finish; no more than the new maximum start afterwards.
    void SetMaxThreadCount(int n);
    int MaxThreadCount() const;

    // What the workers did between tasks since the pool was made, for tests and measurements: how often a
    // worker stayed awake after a task for the next one, and how often it went to sleep.
    struct TIdleCounts
    {
        int64_t spins = 0;
        int64_t sleeps = 0;
    };
    TIdleCounts IdleCounts() const;

    // Stops taking tasks: Start destroys what it is given from now on, and the tasks still queued are
    // destroyed without running. Running tasks go on. Later calls do nothing.
    void Stop();
    // Stop, then waits for the running tasks and joins every worker (a worker calling it is detached
    // instead). The pool stays usable as a pool that refuses every task.
    void Shutdown();

private:
    void WorkerLoop();
    void SpinForWork() const;
    int DispatchLocked(); // the number of idle threads to wake
    // Makes one more worker; what refused it (no thread or stack to be had), null when it was made.
    std::exception_ptr AddWorkerLocked();
    void Wake(int n);

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::unique_ptr<Task>> queue_;
    std::vector<std::thread> threads_;
    int max_;
    int active_ = 0;   // threads running a task
    int idle_ = 0;     // threads waiting for work
    int wakeups_ = 0;  // idle threads told to look at the queue and not yet awake
    int starting_ = 0; // threads created and not yet in their loop
    int spinning_ = 0; // idle threads still awake, watching queued_
    TIdleCounts idleCounts_;
    std::atomic<size_t> queued_{0};
    bool stop_ = false;
};

// The process-wide pool that NRunTask and NRunWarp draw their helpers from; its maximum is NProcessorNum.
CThreadPool& NGlobalThreadPool();

// The process's pools (this one and the executors' CPU and sequential pools) are made together on first
// use and are never destroyed, so that no static destructor can meet a pool that is gone. At exit they are
// shut down in order: every pool stops taking tasks first, so that a continuation still running on one
// cannot queue onto another, then each joins its workers. NShutdownThreadPools does that; it is registered
// with atexit when the pools are made, so every normal exit runs it before static destruction, and a
// program may call it earlier on its own exit path. Later calls do nothing; tasks posted afterwards are
// destroyed without running, and NRunTask does its work on the calling thread alone.
void NShutdownThreadPools();

namespace detail {
struct CPlatformJob;
}

// Handle of one task started by CreatePlatformThread.
class CPlatformThread
{
public:
    CPlatformThread() = default;
    bool IsStarted() const { return job_ != nullptr; }

private:
    friend void CreatePlatformThread(CPlatformThread* out, void (*fn)(void*), void* param);
    friend void WaitPlatformThreads(CPlatformThread* threads, int count);
    std::shared_ptr<detail::CPlatformJob> job_;
};

// Starts fn(param) as a task of the global pool; *out tracks it (replacing what it tracked before).
void CreatePlatformThread(CPlatformThread* out, void (*fn)(void*), void* param);
// Waits for threads[0 .. count-1] in that order. A task that has not started yet runs on the calling
// thread. An exception raised by a task is rethrown (the first one) once all of them have finished.
void WaitPlatformThreads(CPlatformThread* threads, int count);

// Runs start, which hands work to a thread or a pool; true when no thread, stack or memory could be had for
// it (std::system_error, std::bad_alloc), which a caller answers by doing the work itself. Any other
// exception passes on.
template <class F> bool NStartRefused(F&& start)
{
    try {
        start();
        return false;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return true;
}

// Run request of NRunTask; filled by the caller, valid for one run.
struct NRunInfo
{
    void (*func)(void*) = nullptr;
    TProgressCallback callback = nullptr;
    void* reserved = nullptr;
    uint64_t timeLimit = 0;  // milliseconds, 0 = none
    int32_t threadLimit = 0; // most workers, the caller included; 0 = NMaxThread()
    int32_t state = 0;       // 0 not finished, 1 cancelled, 2 done
    // The records are slices of one long job, a few per worker: the helpers are called in at once (the
    // first posts the others, so the caller starts on its share straight away), and the slices left by a
    // helper that starts late or is held off its processor are taken by the others.
    bool sliced = false;

    NRunInfo() = default;
    explicit NRunInfo(void (*worker)(void*)) : func(worker) {}
    NRunInfo(void (*worker)(void*), TProgressCallback cb) : func(worker), callback(cb) {}
    void Init() { *this = NRunInfo(); }
};

// Runs info->func once per element of params on the calling thread (worker 0) and up to 15 pool threads,
// fewer under info->threadLimit.
// Returns when no worker is running any more; the result is in info->state. If a worker throws, the
// remaining records are not handed out, every worker is joined, and the first exception is rethrown. A
// helper the pool cannot start (no thread to be had) leaves its share to the caller and the others.
void NRunTask(NRunInfo* info, std::vector<void*>& params);

// Access to the task record that NRunTask hands to the worker function.
void* GetTaskFuncParam(void* task);
int32_t GetTaskFuncThreadIndex(void* task);

// Request of NRunWarp: one cooperating worker per record, given (param, index, worker count).
struct NRunWarpInfo
{
    void (*func)(void*, int32_t, int32_t) = nullptr;
    TProgressCallback callback = nullptr;
    int32_t threadLimit = 0;
    int32_t state = 0; // 1 cancelled, 2 done
};

void NRunWarp(NRunWarpInfo* info, std::vector<void*>& params);

// Process-wide settings, written from the UI thread and read by any worker.
extern std::atomic<int32_t> g_maxThread;
extern std::atomic<bool> g_multiThread;

// Records the thread that ran static initialisation: the main (UI) thread.
class NMainThreadObject
{
public:
    NMainThreadObject();
    static pthread_t g_id;
};

int32_t NProcessorNum();
// Under a limit on the address space (ulimit -v), makes the stack of every thread made from now on that
// asks for no size of its own (the pools' workers, the toolkit's threads, the libraries') no larger than
// 2 MiB: at the C library's default of the stack limit, 8 MiB each, the program's fifty threads hold 400
// MiB of a limit of one or two GiB while they use a few hundred KiB each. Without a limit it does nothing.
// Called before the first thread is made.
void NLimitThreadStacks();
// The stack a thread made now gets where it asks for no size of its own.
uint64_t NThreadStackBytes();
// The address space that the stacks of the two pools' workers (NProcessorNum each) take once all run.
uint64_t NWorkerStackBytes();
// The process's limit on its address space (ulimit -v) in bytes; 0 when there is none.
uint64_t NAddressSpaceLimit();
int32_t NMaxThread();
int32_t NMaxThread(int limit);
void NSetMaxThread(int n);
bool NMaxThreadAuto();
bool NMultiThread();
void NSetMultiThread(bool on);
int32_t NProperThread(int n);
int32_t NProperSliceNum(int count, int minPerSlice);
bool NUIThread();
bool NMainThread();

// The runner's own overhead: count empty records through NRunTask, in milliseconds.
int64_t NRunThreadMs(unsigned long count);
// The compute benchmark of the developer dialog: mode 0 streams memory, mode 1 stays in cache.
int64_t NRunTheoretical(int mode);
void ShutdownAllThreadPoolForUnitTest();

class CNRunVoidTread
{
public:
    static void Func(void* task);
};

class CNRunTheoreticalTread
{
public:
    int32_t mode = 0;
    int32_t* buffer = nullptr;
    int32_t result = 0;

    static void Func(void* task);
};

} // namespace vesk
