// Executors: where a piece of asynchronous work runs.
//
// Two private pools (CPU workers and a one-thread sequential pool) kept apart from the global pool of
// the data-parallel runner, the main-thread queue, and "inline". The main-thread queue has no event loop
// of its own: its tasks run only when the UI thread drains it (RunAll, RunUntil), for instance while
// FutureBlocker::Wait blocks or from a polling timer of the UI.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "vesk/runtime/task.h"

namespace vesk {

enum NExecutorType : int32_t {
    NExecutor_Sequential = 0,
    NExecutor_CPUPool = 1,
    NExecutor_MainThread = 2,
    NExecutor_Inline = 3,
};

class CMainThreadExecutor
{
public:
    std::mutex mutex;
    std::condition_variable cond; // woken for every post and for every completion a Wait watches
    std::deque<std::function<void()>> queue;
};

extern CMainThreadExecutor g_mainExecutor;

CMainThreadExecutor* NGetMainThreadExecutor();

// The pools are sized once, on the first post to either: the CPU pool to NMaxThread, the other to 1. A
// task that the pool cannot take (stopped, or with no worker and none to be made) is destroyed unrun; a
// post never throws for it.
void NCPUPoolExecutor_Post(std::function<void()> task);
void NSequentialExecutor_Post(std::function<void()> task);
CThreadPool& NCPUPool();
CThreadPool& NSequentialPool();
// Whether work posted to the CPU and sequential pools will run (see CThreadPool::EnsureWorker): a caller
// that may choose runs its work on its own thread instead when they cannot.
bool NPoolsCanRun();
// True on a worker thread of the CPU pool: a task there that waits for other CPU-pool tasks may wait for
// ever (every worker waiting), and so does their work itself.
bool NOnCPUPoolThread();
// Runs work(0) .. work(count - 1) on the calling thread and on up to threads - 1 tasks of the CPU pool, each
// taking the next index until none is left, and returns when all have run. A task the pool refuses (shut
// down, as at exit) is destroyed without running, and the calling thread then does its share: the work
// always gets done. On a CPU-pool worker, or with one thread, it all runs here one after the other. The
// first exception a call of work raises stops the handing out, and is rethrown here once every task is done.
void NCPUPoolForEach(size_t count, int threads, const std::function<void(size_t)>& work);

// Any thread may post to the main-thread queue.
void NMainThreadExecutor_Post(CMainThreadExecutor* executor, std::function<void()> task);
// The caller holds executor->mutex. False, with an empty out, when the queue is empty.
bool NMainThreadExecutor_PopFront(CMainThreadExecutor* executor, std::function<void()>& out);
// Runs queued tasks until the queue is empty, also those posted meanwhile. Only the UI thread drains the
// queue; on any other thread this does nothing. An exception from a task passes out, the rest stay queued.
void NMainThreadExecutor_RunAll(CMainThreadExecutor* executor);
// Drains the queue and sleeps on its condition until done answers true (asked with the mutex held).
// On a thread other than the UI thread it only waits for done, leaving the queue to the UI thread.
void NMainThreadExecutor_RunUntil(CMainThreadExecutor* executor, std::function<bool()> done);

// 0 sequential pool, 1 CPU pool, 2 main-thread queue, 3 at once on this thread; any other value
// destroys the task without running it.
void NExecutor_Post(NExecutorType type, std::function<void()> task);

} // namespace vesk
