// Opening the 8K document of qvz_doc.h, saved into a QVZ page store, with OpenPXVWithoutAttach at 1 and 8
// CPU workers, beside the same tiles as zstd level-1 frames decoded with ZSTD_decompressDCtx on as many
// threads (one context each, frames in memory, no image built, which favours the peer). Closing the opened
// document is left out of the timed region. Rates are MB/s of raw pixels; each row also gives the CPU time
// of the whole process per open. KV_BENCH_FILES_SCALE=n divides the sides.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>
#include <zstd.h>

#include "bench/bench_files/bench_threads.h"
#include "bench/bench_files/qvz_doc.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/pagedoc/doc_open.h"
#include "formats/pagedoc/doc_save.h"
#include "vesk/core/string_convert.h"
#include "vesk/memory/image_memory.h"
#include "vesk/memory/tile_alloc.h"
#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kTile = CImageTile32::kTile;

struct TQvzOpen
{
    std::string dir;
    nstring path;
    // The peer's input: one level-1 frame per stored tile of the same document.
    std::vector<std::vector<char>> frames;

    TQvzOpen()
    {
        vesk_bench::TBenchDocument& doc = vesk_bench::BenchDocument();
        char tmpl[] = "/tmp/kv_bench_qvz_open_XXXXXX";
        if (::mkdtemp(tmpl)) dir = std::string(tmpl) + "/";
        path = utf8_to_nstring(dir + "doc.qvz");
        PXVSaveInfo save;
        if (!SaveAsPXVWithoutAttach(&doc.engine, path, &save)) path.clear();
        ZSTD_CCtx* cctx = ZSTD_createCCtx();
        std::vector<char> raw(kTile * kTile * 4);
        for (int n = 0; n < doc.engine.LayerCount(); ++n) {
            const CImageTile32& img = doc.engine.LayerAt(n)->Img32();
            for (int i = 0; i < img.tileCount; ++i) {
                const CImage32* tile = img.tiles[i];
                if (!tile) continue;
                for (int y = 0; y < kTile; ++y)
                    std::memcpy(raw.data() + y * kTile * 4, tile->PixelAddressNC(0, y), kTile * 4);
                std::vector<char> frame(ZSTD_compressBound(raw.size()));
                const size_t size =
                    ZSTD_compressCCtx(cctx, frame.data(), frame.size(), raw.data(), raw.size(), 1);
                frame.resize(ZSTD_isError(size) ? 0 : size);
                frames.push_back(std::move(frame));
            }
        }
        ZSTD_freeCCtx(cctx);
    }
    ~TQvzOpen()
    {
        if (!dir.empty()) std::system(("rm -rf " + dir).c_str());
    }
    int64_t RawBytes() const { return vesk_bench::BenchDocument().RawBytes(); }
};

TQvzOpen& OpenBench()
{
    static TQvzOpen bench;
    return bench;
}

// Page faults and CPU time (user and system, in milliseconds) of the whole process, the workers' included,
// since it started. On a loaded machine the CPU time of a row varies far less than its real time.
struct TProcessUse
{
    int64_t faults = 0;
    double cpuMs = 0;

    static TProcessUse Now()
    {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return {int64_t(u.ru_minflt), ms(u.ru_utime) + ms(u.ru_stime)};
    }
};

void BM_QvzOpen(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    const vesk_bench::CPoolWorkers workers(int(state.range(0)));
    int64_t faults = 0;
    double cpuMs = 0;
    for (auto _ : state) {
        const TProcessUse before = TProcessUse::Now();
        CDovidEngineParam param;
        auto e = std::make_unique<CDovidEngine>(param);
        PXVOpenInfo info;
        if (!OpenPXVWithoutAttach(e.get(), b.path, nullptr, &info, nullptr) ||
            e->LayerCount() != vesk_bench::kBenchLayers)
            state.SkipWithError("open failed");
        const TProcessUse after = TProcessUse::Now();
        faults += after.faults - before.faults;
        cpuMs += after.cpuMs - before.cpuMs;
        // The peer frees nothing comparable: closing the document is not part of opening it. The second
        // argument closes it as a canvas does, giving the free memory back, so the next open starts cold.
        state.PauseTiming();
        e.reset();
        if (state.range(1)) {
            TryReclaimTileSegment();
            NReleaseFreeImageMemory();
        }
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

void BM_QvzOpenZstdPeer(benchmark::State& state)
{
    TQvzOpen& b = OpenBench();
    const int threads = int(state.range(0));
    double cpuMs = 0;
    for (auto _ : state) {
        const TProcessUse before = TProcessUse::Now();
        std::atomic<size_t> next{0};
        vesk_bench::NRunOnThreads(threads, [&b, &next](int) {
            ZSTD_DCtx* dctx = ZSTD_createDCtx();
            std::vector<char> raw(kTile * kTile * 4);
            for (size_t i = next++; i < b.frames.size(); i = next++)
                benchmark::DoNotOptimize(ZSTD_decompressDCtx(dctx, raw.data(), raw.size(), b.frames[i].data(),
                                                             b.frames[i].size()));
            ZSTD_freeDCtx(dctx);
        });
        cpuMs += TProcessUse::Now().cpuMs - before.cpuMs;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(int64_t(state.iterations()) * b.RawBytes());
}

} // namespace

BENCHMARK(BM_QvzOpen)
    ->Args({1, 0})
    ->Args({8, 0})
    ->Args({8, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
BENCHMARK(BM_QvzOpenZstdPeer)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
