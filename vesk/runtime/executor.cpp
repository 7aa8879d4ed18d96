#include "vesk/runtime/executor.h"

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

void NCPUPoolExecutor_Post(std::function<void()> task)
{
    SizePoolsOnce();
    NCPUPool().Start(std::make_unique<Task>(std::move(task)));
}

void NSequentialExecutor_Post(std::function<void()> task)
{
    SizePoolsOnce();
    NSequentialPool().Start(std::make_unique<Task>(std::move(task)));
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
