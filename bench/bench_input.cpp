// Coverage fills over an 8192 x 8192 canvas, in megapixels of canvas per second: Fill32_ and Fill8_ into
// the active layer of a document through a soft coverage (every tile allocated, values 0 to 255) and a
// uniform 255 coverage (no tile allocated), each on the workers and on the calling thread only. Every
// iteration is the whole edit primitive (undo push, blit, collapse of flat tiles) onto an emptied layer
// with an emptied history. Beside them pixman's OVER of a solid colour through an a8 mask of the same
// coverage onto an a8r8g8b8 image (and, for the 8-bit rows, onto an a8 image). BM_TiledBlit is the blit
// part alone, onto a destination whose tiles exist.
#include "engine/base/perf_counter.h"
#include "engine/document/engine.h"
#include "engine/input/coverage_fill.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 8192;
constexpr double kPixels = double(kSide) * kSide;

// A soft value per pixel that no tile repeats flatly.
uint8_t SoftValue(int x, int y)
{
    return uint8_t((x * 7 + y * 13 + (x ^ y)) & 0xFF);
}

const CImageTile8& Coverage(bool soft)
{
    static std::unique_ptr<CImageTile8> images[2];
    std::unique_ptr<CImageTile8>& image = images[soft ? 1 : 0];
    if (!image) {
        image = std::make_unique<CImageTile8>(kSide, kSide);
        for (int r = 0; r < image->rows; ++r)
            for (int c = 0; c < image->cols; ++c) {
                if (!soft) {
                    image->SetTileColor(c, r, 255);
                    continue;
                }
                CImage8* t = image->AllocTile(c, r);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSet(x, y, SoftValue(c * 128 + x, r * 128 + y));
            }
    }
    return *image;
}

void SetCounters(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(kPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Args: kind (32 or 8), soft (1) or uniform (0), workers on (1) or off (0).
void BM_Fill(benchmark::State& state)
{
    const bool is32 = state.range(0) == 32;
    const bool soft = state.range(1) != 0;
    const bool before = NMultiThread();
    NSetMultiThread(state.range(2) != 0);
    CDovidEngineParam param;
    CDovidEngine engine(param);
    engine.Initialize(kSide, kSide, is32 ? kLayer32Bpp : kLayer8Bpp);
    CDovidUndo undo(&engine);
    const CImageTile8& source = Coverage(soft);
    const TBpp32 color = TBpp32::FromWord(0xFFC08040);
    // The fill's own step counters (undo push, blit, collapse) give the breakdown per fill.
    CDovidBench& steps = DovidBench();
    const bool stepsWere = steps.Enabled();
    steps.SetEnabled(true);
    steps.ClearFill();
    for (auto _ : state) {
        state.PauseTiming();
        undo.Clear();
        CDovidLayer* layer = engine.ActiveLayer();
        if (is32)
            layer->Img32().Clear();
        else
            layer->Img8().Clear();
        // The fills cut the coverage to the selection in place; a copy keeps the source for every round.
        CImageTile8 coverage(source);
        state.ResumeTiming();
        const NRECT r = is32 ? CDovidAct::Fill32_(color, coverage, &engine, &undo, "Fill")
                             : CDovidAct::Fill8_(color, coverage, &engine, &undo, "Fill");
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        coverage.Free();
        state.ResumeTiming();
    }
    NSetMultiThread(before);
    SetCounters(state);
    const double n = double(state.iterations());
    state.counters["undo_ms"] = steps.Ms(76) / n;
    state.counters["blit_ms"] = steps.Ms(78) / n;
    state.counters["collapse_ms"] = steps.Ms(79) / n;
    steps.SetEnabled(stepsWere);
}
BENCHMARK(BM_Fill)
    ->ArgNames({"bpp", "soft", "mt"})
    ->Args({32, 1, 1})
    ->Args({32, 1, 0})
    ->Args({32, 0, 1})
    ->Args({32, 0, 0})
    ->Args({8, 1, 1})
    ->Args({8, 1, 0})
    ->Args({8, 0, 1})
    ->Args({8, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The blit alone, for the breakdown: the fill's request through the tiled blit onto a destination whose
// tiles all exist already (no allocation, no undo, no collapse). Args as BM_Fill.
template <class TTile> void TiledBlit(benchmark::State& state, TTile& dst, CBltInfo<typename TTile::P>& info)
{
    const CImageTile8& source = Coverage(state.range(1) != 0);
    for (int r = 0; r < dst.rows; ++r)
        for (int c = 0; c < dst.cols; ++c)
            dst.AllocTile(c, r);
    const NRECT all(0, 0, kSide, kSide);
    const bool threaded = state.range(2) != 0;
    for (auto _ : state) {
        if (threaded)
            BltRectTiled(&info, &dst, 0, 0, &source, all);
        else
            BltRectTiledSequential(&info, &dst, 0, 0, &source, all);
        benchmark::ClobberMemory();
    }
    SetCounters(state);
}

void BM_TiledBlit(benchmark::State& state)
{
    const bool before = NMultiThread();
    NSetMultiThread(true);
    if (state.range(0) == 32) {
        CImageTile32 dst(kSide, kSide);
        CBltInfo<TBpp32> info(kBltNormalDA);
        info.color = TBpp32::FromWord(0xFFC08040);
        TiledBlit(state, dst, info);
    } else {
        CImageTile8 dst(kSide, kSide);
        CBltInfo<TBpp8> info(kBltNormal);
        info.color = 191;
        TiledBlit(state, dst, info);
    }
    NSetMultiThread(before);
}
BENCHMARK(BM_TiledBlit)
    ->ArgNames({"bpp", "soft", "mt"})
    ->Args({32, 1, 1})
    ->Args({32, 1, 0})
    ->Args({8, 1, 1})
    ->Args({8, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if KV_HAVE_PIXMAN
// Args: destination a8r8g8b8 (32) or a8 (8), soft (1) or uniform 255 (0) mask.
void BM_PixmanOver(benchmark::State& state)
{
    const bool is32 = state.range(0) == 32;
    const bool soft = state.range(1) != 0;
    const int maskStride = kSide;
    std::vector<uint8_t> mask(size_t(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            mask[size_t(y) * kSide + x] = soft ? SoftValue(x, y) : 255;
    const int dstStride = is32 ? kSide * 4 : kSide;
    std::vector<uint32_t> dst(size_t(dstStride / 4) * kSide);
    pixman_image_t* d =
        pixman_image_create_bits(is32 ? PIXMAN_a8r8g8b8 : PIXMAN_a8, kSide, kSide, dst.data(), dstStride);
    pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kSide, kSide,
                                                 reinterpret_cast<uint32_t*>(mask.data()), maskStride);
    const pixman_color_t c = {uint16_t(0xC0 * 257), uint16_t(0x80 * 257), uint16_t(0x40 * 257), 0xFFFF};
    pixman_image_t* s = pixman_image_create_solid_fill(&c);
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(dst.begin(), dst.end(), 0u);
        state.ResumeTiming();
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(m);
    pixman_image_unref(d);
    SetCounters(state);
}
BENCHMARK(BM_PixmanOver)
    ->ArgNames({"bpp", "soft"})
    ->Args({32, 1})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
