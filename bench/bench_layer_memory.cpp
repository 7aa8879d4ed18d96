// What layers cost in resident memory: a document of 1,024 empty 1920 x 1080 layers, and the 1,024 frames of
// a 1280 x 400 recording loaded as layers (a grey canvas on which each frame sets one more pixel of the
// top row, as a screen recording of a cursor would), the frames handed to the document one by one as the
// animation load does. Each row reports the growth of the process's resident set (VmRSS) over the
// document's build, the peak above the start (VmHWM) and what the layers say they hold (Size), in MiB;
// the time is that of the build.
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "vesk/image/image32.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <memory>

namespace {

using namespace vesk;

constexpr int kLayers = CDovidLayerTable::kMaxLayers;

int64_t StatusKiB(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "re");
    if (!f) return -1;
    char line[256];
    long long kib = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            if (std::sscanf(line + n + 1, "%lld", &kib) != 1) kib = -1;
            break;
        }
    std::fclose(f);
    return kib;
}

void ResetPeak()
{
    if (FILE* f = std::fopen("/proc/self/clear_refs", "we")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

uint64_t Held(const CDovidEngine& doc)
{
    uint64_t held = 0;
    for (int i = 0; i < doc.LayerCount(); ++i)
        held += doc.LayerAt(i)->Size();
    return held;
}

// Runs build once per iteration on a fresh document and reports the memory of the last one.
template <class F> void Measure(benchmark::State& state, F build)
{
    double rss = 0, peak = 0, held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const int64_t before = StatusKiB("VmRSS");
        ResetPeak();
        state.ResumeTiming();
        CDovidEngineParam param;
        auto doc = std::make_unique<CDovidEngine>(param);
        build(*doc);
        state.PauseTiming();
        rss = double(StatusKiB("VmRSS") - before) / 1024.0;
        peak = double(StatusKiB("VmHWM") - before) / 1024.0;
        held = double(Held(*doc)) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize(doc->LayerCount());
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["rss_MiB"] = rss;
    state.counters["peak_MiB"] = peak;
    state.counters["held_MiB"] = held;
}

void BM_EmptyLayers(benchmark::State& state)
{
    Measure(state, [](CDovidEngine& doc) {
        doc.Initialize(1920, 1080, kLayer32Bpp);
        while (doc.LayerCount() < kLayers)
            if (!doc.AddLayer32(false, false)) break;
    });
}
BENCHMARK(BM_EmptyLayers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecordingFrames(benchmark::State& state)
{
    constexpr int kW = 1280, kH = 400;
    Measure(state, [](CDovidEngine& doc) {
        CImage32 canvas(kW, kH);
        canvas.Fill(TBpp32(0x80, 0x80, 0x80, 0xFF));
        int k = 0;
        doc.InitializeFrames(
            [&]() -> const CImage32* {
                if (k > 0)
                    canvas.PixelSetNC(k % kW, k / kW % kH, TBpp32(uint8_t(k), uint8_t(k >> 8), 0x40, 0xFF));
                ++k;
                return &canvas;
            },
            false);
    });
}
BENCHMARK(BM_RecordingFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
