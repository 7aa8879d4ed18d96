// The unified brush's blit: three stroke layers merged in the working image and composited into a 32-bit
// layer over a 1024 x 1024 rectangle, on one and eight workers; and one layer straight into the layer.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/brush/brush_density.h"
#include "engine/brush/brush_info.h"
#include "engine/brush/stroke_engine.h"
#include "engine/brush/unified_settings.h"
#include "engine/brush/unified_tip.h"
#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

constexpr int kSide = 1024;

struct CUnifiedScene
{
    CDovidBrushDensity density{kSide, kSide};
    CImageTile32 layer{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrush brush;
    CBrushInfo record;
    CDovidBrushUpdateInfo info;

    explicit CUnifiedScene(int layers)
    {
        record.SetType(kBrushUnified);
        brush.SetType(kBrushUnified);
        record.alpha = 0.8;
        record.unified.SetDest(CBrushUnified::kDestMono);
        info.foreColor = TBpp32(0x60, 0x40, 0x20, 0xFF);
        for (int L = 1; L < layers; ++L)
            record.unified.strokes[L].SetEnabled(true);
        if (layers > 1) record.unified.strokes[1].SetBlend(kBlendMul);
        if (layers > 2) record.unified.strokes[2].SetMerge(CBrushUnifiedStroke::kMergeMask);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                if (x < kSide / 2)
                    if (auto* t = layer.AllocTile(x / 128, y / 128))
                        t->PixelSet(x % 128, y % 128, TBpp32(uint8_t(x), 100, uint8_t(y), 255));
                for (int L = 0; L < layers; ++L)
                    if (auto* t = density.densU16[L].AllocTile(x / 128, y / 128))
                        t->PixelSet(x % 128, y % 128, TBpp16(((x * (5 + L) + y * (11 + 3 * L)) % 256) * 257));
            }
        copy.Copy(layer);
        brush.Set32(nullptr, &layer, &copy, nullptr, &density);
    }
};

void SetWorkers(int n)
{
    NSetMultiThread(n > 1);
    NSetMaxThread(n);
}

// args: stroke layers, workers.
void BM_UnifiedBlit32(benchmark::State& state)
{
    const int layers = int(state.range(0));
    SetWorkers(int(state.range(1)));
    static std::unique_ptr<CUnifiedScene> scenes[4];
    if (!scenes[layers]) scenes[layers] = std::make_unique<CUnifiedScene>(layers);
    CUnifiedScene& s = *scenes[layers];
    const NRECT rect(0, 0, kSide, kSide);
    for (auto _ : state) {
        s.brush.UpdateBlt32(&s.record, &s.info, rect);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}

} // namespace

BENCHMARK(BM_UnifiedBlit32)
    ->Args({3, 1})
    ->Args({3, 8})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
