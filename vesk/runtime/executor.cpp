#include "vesk/runtime/executor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace vesk {

CMainThreadExecutor g_mainExecutor;

CMainThreadExecutor* NGetMainThreadExecutor()
{
    return &g_mainExecutor;
}

static void SizePoolsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        NCPUPool().SetMaxThreadCount(NMaxThread());
        NSequentialPool().SetMaxThreadCount(1);
    });
}

namespace {

// A pool that cannot take the task (it has no worker and none can be made, or no memory for the task)
// destroys it unrun, as a stopped pool does: a future's link then breaks and its waiter sees the failure,
// where an exception out of the post would leave the chain from whatever continuation posted it.
void PostOrDrop(CThreadPool& pool, std::function<void()>&& task)
{
    (void)NStartRefused([&] { pool.Start(std::make_unique<Task>(std::move(task))); });
}

} // namespace

bool NPoolsCanRun()
{
    SizePoolsOnce();
    return NCPUPool().EnsureWorker() && NSequentialPool().EnsureWorker();
}

void NCPUPoolExecutor_Post(std::function<void()> task)
{
    SizePoolsOnce();
    PostOrDrop(NCPUPool(), std::move(task));
}

void NCPUPoolForEach(size_t count, int threads, const std::function<void(size_t)>& work)
{
    const size_t tasks = std::min(count, size_t(std::max(1, threads)));
    if (tasks <= 1 || NOnCPUPoolThread()) {
        for (size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<size_t> next{0};
    std::mutex mutex;
    std::condition_variable done;
    size_t pending = 0; // tasks not yet run or destroyed
    std::exception_ptr error;
    auto drain = [&] {
        try {
            for (size_t i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            next = count;
            std::lock_guard<std::mutex> lock(mutex);
            if (!error) error = std::current_exception();
        }
    };
    // Each task holds a token whose last copy, going with the task, counts it done: after the task has run,
    // or when a stopped pool destroys it unrun. Waiting for a flag set at the end of the task itself would
    // wait for ever on a refused one.
    auto release = [&](void*) {
        std::lock_guard<std::mutex> lock(mutex);
        --pending;
        done.notify_one();
    };
    for (size_t t = 1; t < tasks; ++t) {
        try {
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++pending;
            }
            // A token that cannot be made is released at once.
            std::shared_ptr<void> token(nullptr, release);
            NCPUPoolExecutor_Post([token, &drain] { drain(); });
        } catch (...) {
            break; // without memory for more tasks, the ones posted and this thread do the work
        }
    }
    drain();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return pending == 0; });
    if (error) std::rethrow_exception(error);
}

void NSequentialExecutor_Post(std::function<void()> task)
{
    SizePoolsOnce();
    PostOrDrop(NSequentialPool(), std::move(task));
}

void NMainThreadExecutor_Post(CMainThreadExecutor* executor, std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(executor->mutex);
        executor->queue.push_back(std::move(task));
    }
    // All waiters: the UI thread draining the queue and other threads waiting in RunUntil share the
    // condition, and a single wake-up could land on one that has nothing to do with this task.
    executor->cond.notify_all();
}

bool NMainThreadExecutor_PopFront(CMainThreadExecutor* executor, std::function<void()>& out)
{
    if (executor->queue.empty()) {
        out = nullptr;
        return false;
    }
    out = std::move(executor->queue.front());
    executor->queue.pop_front();
    return true;
}

void NMainThreadExecutor_RunAll(CMainThreadExecutor* executor)
{
    if (!NUIThread()) return;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(executor->mutex);
            if (!NMainThreadExecutor_PopFront(executor, task)) return;
        }
        // Run and destroy without the lock: either may post again.
        task();
    }
}

void NMainThreadExecutor_RunUntil(CMainThreadExecutor* executor, std::function<bool()> done)
{
    if (!done) throw std::bad_function_call();
    std::unique_lock<std::mutex> lock(executor->mutex);
    if (!NUIThread()) {
        executor->cond.wait(lock, [&] { return done(); });
        return;
    }
    for (;;) {
        for (;;) {
            std::function<void()> task;
            if (!NMainThreadExecutor_PopFront(executor, task)) break;
            lock.unlock();
            task();
            task = nullptr;
            lock.lock();
        }
        if (done()) return;
        executor->cond.wait(lock);
    }
}

void NExecutor_Post(NExecutorType type, std::function<void()> task)
{
    switch (type) {
    case NExecutor_Sequential:
        NSequentialExecutor_Post(std::move(task));
        break;
    case NExecutor_CPUPool:
        NCPUPoolExecutor_Post(std::move(task));
        break;
    case NExecutor_MainThread:
        NMainThreadExecutor_Post(NGetMainThreadExecutor(), std::move(task));
        break;
    case NExecutor_Inline:
        task();
        break;
    default:
        break;
    }
}

} // namespace vesk
