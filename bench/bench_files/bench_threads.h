// The threads of the file benchmarks: the task runner held at a number of workers for one run, and the plain
// threads the peers run on, so that every row of the program starts its workers the same way.
#pragma once

#include <cstdint>
#include <thread>
#include <vector>

#include "vesk/runtime/executor.h"
#include "vesk/runtime/future.h"
#include "vesk/runtime/task.h"

namespace vesk_bench {

// The CPU pool and the process-wide thread count at n for the scope, both restored after.
class CPoolWorkers
{
public:
    explicit CPoolWorkers(int n) : savedMax(vesk::g_maxThread.load())
    {
        // The pool sizes itself once, at its first task: that must not undo the count set here.
        vesk::Future<bool> warm = vesk::NAsync([] { return true; }, vesk::NExecutor_CPUPool);
        vesk::FutureBlocker::Wait(warm);
        savedPool = vesk::NCPUPool().MaxThreadCount();
        vesk::NSetMaxThread(n);
        vesk::NCPUPool().SetMaxThreadCount(n);
    }
    ~CPoolWorkers()
    {
        vesk::NCPUPool().SetMaxThreadCount(savedPool);
        vesk::NSetMaxThread(savedMax);
    }
    CPoolWorkers(const CPoolWorkers&) = delete;
    CPoolWorkers& operator=(const CPoolWorkers&) = delete;

private:
    int32_t savedMax;
    int savedPool = 0;
};

// Runs work(t) for every t from 0 to threads - 1, each on a thread of its own (the calling thread takes 0),
// and returns once all have finished.
template <class F> void NRunOnThreads(int threads, const F& work)
{
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back([&work, t] { work(t); });
    work(0);
    for (std::thread& th : pool)
        th.join();
}

} // namespace vesk_bench
