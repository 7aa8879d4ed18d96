// The program's cap of eight heap arenas against the C library's default (eight per processor) on an
// allocation-heavy threaded road: every worker of the task runner makes dab-sized images one after another
// (32 to 224 pixels square, from the C heap), draws an antialiased disc into each and frees it, as the
// brush roads do with their dab and band buffers. Dabs per second on 1, 4, 8 and 16 workers, and the
// address space the process holds afterwards.
//
// The arena count is fixed for a process at its threads' first allocations, so each measurement runs in a
// child forked from this single-threaded program: the child sets the program's memory policy, raises the
// arena cap back to the default for the default rows, and reports its own time.
#include "vesk/image/image32.h"
#include "vesk/memory/image_memory.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRecords = 256;
constexpr int kDabsPerRecord = 64;

struct TRecord
{
    int seed = 0;
};

void DrawDabs(void* task)
{
    const auto* record = static_cast<const TRecord*>(vesk::GetTaskFuncParam(task));
    for (int i = 0; i < kDabsPerRecord; ++i) {
        const int side = 32 + ((record->seed * 7 + i * 13) % 7) * 32;
        vesk::CImage32 dab(side, side);
        dab.FillCircle(side / 2.0, side / 2.0, side / 2.0 - 1, vesk::TBpp32{10, 20, 30, 255}, 255, true);
        benchmark::DoNotOptimize(dab.PixelGetNC(side / 2, side / 2));
    }
}

struct TResult
{
    double seconds = 0;
    double addressMiB = 0;
};

double AddressMiB()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atof(line + 7);
    std::fclose(f);
    return kb / 1024;
}

// In a fresh child: the program's policy, the arena cap (0 keeps the program's eight), one warm-up run
// and one timed run of the road.
TResult RunInChild(int workers, int arenas)
{
    int pipeFds[2];
    TResult result;
    if (::pipe(pipeFds) != 0) return result;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        vesk::NInitImageMemory();
        if (arenas > 0) mallopt(M_ARENA_MAX, arenas);
        std::vector<TRecord> records(kRecords);
        std::vector<void*> params;
        for (int i = 0; i < kRecords; ++i) {
            records[size_t(i)].seed = i;
            params.push_back(&records[size_t(i)]);
        }
        vesk::NRunInfo info(&DrawDabs);
        info.threadLimit = workers;
        vesk::NRunTask(&info, params);
        const auto t0 = std::chrono::steady_clock::now();
        vesk::NRunTask(&info, params);
        const auto t1 = std::chrono::steady_clock::now();
        TResult r;
        r.seconds = std::chrono::duration<double>(t1 - t0).count();
        r.addressMiB = AddressMiB();
        const ssize_t written = ::write(pipeFds[1], &r, sizeof r);
        ::_exit(written == ssize_t(sizeof r) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    if (pid > 0 && ::read(pipeFds[0], &result, sizeof result) != ssize_t(sizeof result)) result = TResult();
    ::close(pipeFds[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return result;
}

void Road(benchmark::State& state, bool defaultArenas)
{
    const int workers = int(state.range(0));
    const int arenas = defaultArenas ? 8 * int(sysconf(_SC_NPROCESSORS_ONLN)) : 0;
    double address = 0;
    for (auto _ : state) {
        const TResult r = RunInChild(workers, arenas);
        if (r.seconds <= 0) {
            state.SkipWithError("the child did not report");
            return;
        }
        state.SetIterationTime(r.seconds);
        address = r.addressMiB;
    }
    state.SetItemsProcessed(state.iterations() * kRecords * kDabsPerRecord);
    state.counters["addressMiB"] = address;
}

void BM_DabsEightArenas(benchmark::State& state)
{
    Road(state, false);
}

void BM_DabsDefaultArenas(benchmark::State& state)
{
    Road(state, true);
}

void Workers(benchmark::internal::Benchmark* b)
{
    for (int n : {1, 4, 8, 16})
        b->Arg(n);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

} // namespace

BENCHMARK(BM_DabsEightArenas)->Apply(Workers);
BENCHMARK(BM_DabsDefaultArenas)->Apply(Workers);
