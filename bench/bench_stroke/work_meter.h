// What a stroke row costs in work rather than in wall time, which a loaded machine stretches by pre-emption
// and a clock that changes speed between rounds: the processor time of the whole process (the painting
// thread and every worker it hands tiles to, and the peer's own threads) and, where the kernel counts them
// for us, the instructions the process retired in user mode, both per dab. Instruction counts barely move
// with the load, so a ratio read from them holds from one round to the next; where the processor offers
// no counter (most virtual machines) the row reports processor time alone, and the instruction figure is
// read under callgrind instead. Each measured stretch is then a dump of its own, of every thread's work
// (the workers' and the peer's threads included), named "measured":
//   valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.%p
//     build-bench/bench/bench_stroke --benchmark_filter='UnifiedStroke64/tip:0/radius:2/'
//     --benchmark_min_time=0.01
//   grep -l 'Client Request: measured' /tmp/cg.* | xargs grep -h '^summary:'
// the sum divided by the row's "dabs" times its iterations.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define KV_CALLGRIND_DUMP(name) CALLGRIND_DUMP_STATS_AT(name)
#else
#define KV_CALLGRIND_DUMP(name) ((void)0)
#endif

#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <ctime>

namespace vesk::bench {

// The process's instruction counter, opened before main so that every thread started later, the task
// runner's workers and the peer's, is counted in it.
class CInstructionCounter
{
public:
    CInstructionCounter()
    {
        perf_event_attr attr;
        std::memset(&attr, 0, sizeof attr);
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.inherit = 1;
        fd_ = int(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~CInstructionCounter()
    {
        if (fd_ >= 0) close(fd_);
    }
    CInstructionCounter(const CInstructionCounter&) = delete;
    CInstructionCounter& operator=(const CInstructionCounter&) = delete;

    bool Counts() const { return fd_ >= 0; }
    // This thread's count and those of the threads it started, live or ended.
    uint64_t Read() const
    {
        uint64_t v = 0;
        if (fd_ < 0 || read(fd_, &v, sizeof v) != ssize_t(sizeof v)) return 0;
        return v;
    }

private:
    int fd_ = -1;
};

inline CInstructionCounter g_instructions;

// The work of a row's measured stretches, summed.
class CWorkMeter
{
public:
    // Opens a measured stretch; Stop closes it and adds it to the totals.
    void Start()
    {
        KV_CALLGRIND_DUMP("unmeasured");
        cpu0_ = ProcessCpuUs();
        instr0_ = g_instructions.Read();
    }
    void Stop()
    {
        cpuUs_ += ProcessCpuUs() - cpu0_;
        instructions_ += g_instructions.Read() - instr0_;
        KV_CALLGRIND_DUMP("measured");
    }

    // cpu_us/dab and, where counted, instr/dab over every stretch measured.
    void Report(benchmark::State& state, int64_t dabs) const
    {
        if (dabs <= 0) return;
        state.counters["cpu_us/dab"] = cpuUs_ / double(dabs);
        if (g_instructions.Counts()) state.counters["instr/dab"] = double(instructions_) / double(dabs);
    }

private:
    static double ProcessCpuUs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
    }

    double cpu0_ = 0, cpuUs_ = 0;
    uint64_t instr0_ = 0, instructions_ = 0;
};

} // namespace vesk::bench
