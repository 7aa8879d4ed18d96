// The document's hot paths: the whole edit copy of a dense 8192 x 8192 32-bit layer (every tile
// allocated), beside a plain memcpy of the same bytes as the floor, in bytes; the refresh after a
// change of the active layer on an A4 600 dpi document of 100 layers, per call; emptying a full layer
// table (as closing or re-opening a document of 1,024 layers does) at once beside layer by layer, and
// making and freeing a layer pyramid with its levels inside it beside levels allocated one by one, in
// layers and pyramids per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "vesk/mipmap/mipmap.h"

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

// 4961 x 7016 with 100 32-bit layers, each holding one pixel so that the bounds have work; the middle
// layer is active and, when dense, has every tile allocated.
constexpr int kPageW = 4961;
constexpr int kPageH = 7016;
constexpr int kPageLayers = 100;

struct PageDocument
{
    CDovidEngineParam param;
    CDovidEngine engine{param};

    explicit PageDocument(bool dense)
    {
        engine.Initialize(kPageW, kPageH, kLayer32Bpp);
        for (int i = 1; i < kPageLayers; ++i)
            engine.AddLayer32(true, false);
        for (int i = 0; i < engine.LayerCount(); ++i)
            engine.LayerAt(i)->Img32().PixelSet((i * 97) % kPageW, (i * 131) % kPageH,
                                                TBpp32::FromWord(0xFF000000u | uint32_t(i)));
        const int active = kPageLayers / 2;
        if (dense) {
            CImageTile32& img = engine.LayerAt(active)->Img32();
            for (int y = 0; y < kPageH; y += 128)
                for (int x = 0; x < kPageW; x += 128)
                    img.PixelSet(x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x + y)));
        }
        engine.SetActive(active);
    }
};

void AfterSetActiveRow(benchmark::State& state, bool dense)
{
    // Built once per kind: the runner calls a row several times while it settles the iteration count.
    static PageDocument denseDoc(true);
    static PageDocument sparseDoc(false);
    PageDocument& d = dense ? denseDoc : sparseDoc;
    const int active = d.engine.ActiveIndex();
    for (auto _ : state) {
        d.engine.AfterSetActive(active);
        benchmark::DoNotOptimize(d.engine.copy32.tiles);
    }
}

void BM_AfterSetActiveDense(benchmark::State& state)
{
    AfterSetActiveRow(state, true);
}
BENCHMARK(BM_AfterSetActiveDense)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AfterSetActiveSparse(benchmark::State& state)
{
    AfterSetActiveRow(state, false);
}
BENCHMARK(BM_AfterSetActiveSparse)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class F> void DeleteLayersRow(benchmark::State& state, F empty)
{
    CDovidLayerTable table;
    for (auto _ : state) {
        state.PauseTiming();
        // Added one by one, as a file is read: the top layer ends active and alone selected.
        while (table.Add()) {
        }
        state.ResumeTiming();
        empty(table);
        benchmark::DoNotOptimize(table.Count());
    }
    state.SetItemsProcessed(state.iterations() * CDovidLayerTable::kMaxLayers);
}

void BM_DeleteAllLayers(benchmark::State& state)
{
    DeleteLayersRow(state, [](CDovidLayerTable& t) { t.DeleteAll(); });
}
BENCHMARK(BM_DeleteAllLayers)->Unit(benchmark::kMillisecond)->UseRealTime();

// The earlier road: each layer through DeleteLayerAt, top first, the selection re-chosen after each.
void BM_DeleteLayersOneByOne(benchmark::State& state)
{
    DeleteLayersRow(state, [](CDovidLayerTable& t) {
        for (int i = t.Count() - 1; i >= 0; --i)
            t.DeleteLayerAt(i);
    });
}
BENCHMARK(BM_DeleteLayersOneByOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// A pyramid over a 64 x 64 layer image, sized as a new layer's are, then freed.
constexpr int kPyramidSource = 64;

void BM_PyramidMakeFree(benchmark::State& state)
{
    const CImageTile32 source(kPyramidSource, kPyramidSource);
    for (auto _ : state) {
        CMipmapTile32 pyramid;
        pyramid.source = &source;
        pyramid.Resize();
        benchmark::DoNotOptimize(pyramid.levels[9]->tiles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PyramidMakeFree);

// The earlier road on the same work: each of the ten levels a block of its own.
void BM_PyramidMakeFreeSeparateLevels(benchmark::State& state)
{
    const CImageTile32 source(kPyramidSource, kPyramidSource);
    for (auto _ : state) {
        CImageTile32* levels[10];
        for (auto*& level : levels)
            level = new CImageTile32();
        for (int k = 0; k < 10; ++k)
            levels[k]->Resize(NMipmapLevelSize(source.width, k), NMipmapLevelSize(source.height, k));
        benchmark::DoNotOptimize(levels[9]->tiles);
        for (auto* level : levels)
            delete level;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PyramidMakeFreeSeparateLevels);

} // namespace
