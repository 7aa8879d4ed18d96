// Throughput of the base library's per-pixel helpers.
#include "vesk/pixel.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_Widen32To64(benchmark::State& state)
{
    std::vector<vesk::TBpp32> src(4096, vesk::TBpp32(10, 20, 30, 200));
    std::vector<vesk::TBpp64> dst(src.size());
    for (auto _ : state) {
        for (size_t i = 0; i < src.size(); ++i)
            dst[i] = vesk::Bpp64(src[i]);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_Widen32To64);
