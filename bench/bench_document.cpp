// The document's hot paths: the whole edit copy of a dense 8192 x 8192 32-bit layer (every tile
// allocated), beside a plain memcpy of the same bytes as the floor. Items are bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"

using namespace vesk;

namespace {

constexpr int kSize = 8192;
constexpr int64_t kBytes = int64_t(kSize) * kSize * 4;

struct DenseDocument
{
    CDovidEngineParam param;
    CDovidEngine engine{param};

    DenseDocument()
    {
        engine.Initialize(kSize, kSize, kLayer32Bpp);
        CImageTile32& img = engine.ActiveLayer()->Img32();
        // One pixel per tile allocates it; the copy moves whole tiles whatever they hold.
        for (int y = 0; y < kSize; y += 128)
            for (int x = 0; x < kSize; x += 128)
                img.PixelSet(x + 3, y + 5, TBpp32::FromWord(0xFF000000u | uint32_t(x * 31 + y)));
    }
};

DenseDocument& Document()
{
    static DenseDocument d;
    return d;
}

void BM_UpdateCopyDense32(benchmark::State& state)
{
    CDovidEngine& e = Document().engine;
    for (auto _ : state) {
        e.UpdateCopy();
        benchmark::DoNotOptimize(e.copy32.tiles);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_UpdateCopyDense32)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyPeer(benchmark::State& state)
{
    std::vector<uint8_t> src(size_t(kBytes), 1);
    std::vector<uint8_t> dst(size_t(kBytes), 0);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_MemcpyPeer)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
