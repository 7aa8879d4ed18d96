// The data-parallel runner: its own cost per record, and how a memory-bound and a compute-bound job
// scale over 1 to 8 workers, beside oneTBB's parallel_for on the same slices when it is available.
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if KV_HAVE_TBB
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#endif

namespace {

using vesk::GetTaskFuncParam;

// Streaming job: 2 x 64 MiB, cut into 256 slices of 64 Ki pixels (about one 128-row band of a wide image).
constexpr size_t kStreamPixels = size_t(16) << 20;
constexpr size_t kStreamSlices = 256;

// Compute job: 64 slices that each stay within 64 KiB and do a fixed amount of integer division work.
constexpr size_t kComputeSlices = 64;
constexpr size_t kComputeInts = 16384;
constexpr int kComputePasses = 40;

struct StreamData
{
    std::vector<uint32_t> src, dst;
    StreamData() : src(kStreamPixels), dst(kStreamPixels)
    {
        for (size_t i = 0; i < kStreamPixels; ++i)
            src[i] = static_cast<uint32_t>(i * 2654435761u);
    }
};

StreamData& Stream()
{
    static StreamData data;
    return data;
}

// Halves every channel of a 32-bit pixel: one read and one write per pixel, no reuse.
void StreamSlice(size_t s)
{
    StreamData& d = Stream();
    const size_t per = kStreamPixels / kStreamSlices;
    const uint32_t* src = d.src.data() + s * per;
    uint32_t* dst = d.dst.data() + s * per;
    for (size_t i = 0; i < per; ++i)
        dst[i] = (src[i] >> 1) & 0x7f7f7f7fu;
}

struct ComputeData
{
    std::vector<std::vector<int32_t>> buf;
    std::vector<int32_t> sums;
    ComputeData() : buf(kComputeSlices, std::vector<int32_t>(kComputeInts)), sums(kComputeSlices)
    {
        for (size_t s = 0; s < kComputeSlices; ++s)
            for (size_t i = 0; i < kComputeInts; ++i)
                buf[s][i] = static_cast<int32_t>((i * 7 + s) & 1023);
    }
};

ComputeData& Compute()
{
    static ComputeData data;
    return data;
}

void ComputeSlice(size_t s)
{
    ComputeData& d = Compute();
    int32_t* b = d.buf[s].data();
    int32_t sum = 0;
    for (int p = 0; p < kComputePasses; ++p)
        for (size_t i = 0; i < kComputeInts; ++i) {
            int32_t x = b[i];
            int32_t q = (x * 3 + p + 1) / (p + 3);
            int32_t r = (q * q + 7) % (p + 11);
            b[i] = (x + r) & 1023;
            sum += r;
        }
    d.sums[s] = sum;
}

void EmptyWorker(void*) {}

template <void (*Slice)(size_t)> void SliceWorker(void* task)
{
    Slice(*static_cast<size_t*>(GetTaskFuncParam(task)));
}

// Restores the worker setting that a benchmark changed.
class WorkerSetting
{
public:
    explicit WorkerSetting(int n) : saved_(vesk::g_maxThread.load()) { vesk::NSetMaxThread(n); }
    ~WorkerSetting() { vesk::g_maxThread.store(saved_); }

private:
    int32_t saved_;
};

void BM_NRunTask_EmptyRecord(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    static char dummy;
    std::vector<void*> params(n, &dummy);
    for (auto _ : state) {
        vesk::NRunInfo info(&EmptyWorker);
        vesk::NRunTask(&info, params);
        benchmark::DoNotOptimize(info.state);
    }
    // Time per record, all workers of the machine's default count.
    state.counters["per_record"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NRunTask_EmptyRecord)->Arg(16)->Arg(1000)->Arg(100000)->UseRealTime();

template <void (*Slice)(size_t), size_t Slices> void RunVesk(benchmark::State& state)
{
    WorkerSetting workers(static_cast<int>(state.range(0)));
    std::vector<size_t> index(Slices);
    std::vector<void*> params(Slices);
    for (size_t s = 0; s < Slices; ++s) {
        index[s] = s;
        params[s] = &index[s];
    }
    for (auto _ : state) {
        vesk::NRunInfo info(&SliceWorker<Slice>);
        vesk::NRunTask(&info, params);
        benchmark::DoNotOptimize(info.state);
    }
}

// Memory-bound: bytes read and written per second. Compute-bound: integer steps per second.
void SetStreamRate(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 2 * kStreamPixels * sizeof(uint32_t)));
}
void SetComputeRate(benchmark::State& state)
{
    state.SetItemsProcessed(
        static_cast<int64_t>(state.iterations() * kComputeSlices * kComputeInts * kComputePasses));
}

void BM_Stream_Vesk(benchmark::State& state)
{
    Stream();
    RunVesk<&StreamSlice, kStreamSlices>(state);
    SetStreamRate(state);
}
void BM_Compute_Vesk(benchmark::State& state)
{
    Compute();
    RunVesk<&ComputeSlice, kComputeSlices>(state);
    SetComputeRate(state);
}
BENCHMARK(BM_Stream_Vesk)->DenseRange(1, 8)->UseRealTime();
BENCHMARK(BM_Compute_Vesk)->DenseRange(1, 8)->UseRealTime();

#if KV_HAVE_TBB
void BM_TBB_EmptyRecord(benchmark::State& state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, n, 1), [](const tbb::blocked_range<size_t>&) {},
            tbb::simple_partitioner());
    state.counters["per_record"] = benchmark::Counter(
        double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TBB_EmptyRecord)->Arg(16)->Arg(1000)->Arg(100000)->UseRealTime();

template <void (*Slice)(size_t), size_t Slices> void RunTBB(benchmark::State& state)
{
    // An arena of k threads counts the calling thread, as the runner's worker 0 does.
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    for (auto _ : state)
        arena.execute([] {
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, Slices, 1),
                [](const tbb::blocked_range<size_t>& r) {
                    for (size_t s = r.begin(); s != r.end(); ++s)
                        Slice(s);
                },
                tbb::simple_partitioner());
        });
}

void BM_Stream_TBB(benchmark::State& state)
{
    Stream();
    RunTBB<&StreamSlice, kStreamSlices>(state);
    SetStreamRate(state);
}
void BM_Compute_TBB(benchmark::State& state)
{
    Compute();
    RunTBB<&ComputeSlice, kComputeSlices>(state);
    SetComputeRate(state);
}
BENCHMARK(BM_Stream_TBB)->DenseRange(1, 8)->UseRealTime();
BENCHMARK(BM_Compute_TBB)->DenseRange(1, 8)->UseRealTime();
#endif

} // namespace
