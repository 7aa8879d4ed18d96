// Gradient fills: the two-colour renderer into 8192 x 8192 32-bit and 64-bit tile images (linear and
// radial, on 1 and 16 threads) and the custom-gradient renderer with anti-aliasing over a repeating table
// (its worst case: every pixel near a seam supersamples). Peers in the same program: pixman's linear and
// radial gradients composited with SRC into an a8r8g8b8 image of the same size (one thread, and row bands
// on the task runner), and memset of the same bytes as the write-bandwidth line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/fill/fill_gradient.h"
#include "engine/fill/fill_gradient_custom.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 8192;
constexpr double kPixels = double(kSide) * kSide;

void SetRate(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(kPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

CGradParam Param(TGradType type, TGradSpread spread)
{
    CGradParam p;
    p.Set(1000.5, 2000.5, 7000.5, 5000.5, type, spread);
    return p;
}

// Arguments: 0 linear / 1 radial, thread count.
template <class TImage, class P> void BM_DrawGrad(benchmark::State& state, P first, P second)
{
    NSetMaxThread(int(state.range(1)));
    TImage image(kSide, kSide);
    const CGradParam p = Param(state.range(0) ? GradRadial : GradLinear, GradPad);
    for (auto _ : state) {
        DrawGrad_MT(image, nullptr, NRECT(0, 0, kSide, kSide), 0, 0, p, first, second, GradColorForeBack,
                    nullptr);
        benchmark::ClobberMemory();
    }
    SetRate(state);
    NSetMaxThread(0);
}

void BM_DrawGrad32(benchmark::State& state)
{
    BM_DrawGrad<CImageTile32>(state, TBpp32(0, 0, 0, 255), TBpp32(255, 255, 255, 255));
}
void BM_DrawGrad64(benchmark::State& state)
{
    BM_DrawGrad<CImageTile64>(state, TBpp64(0, 0, 0, 65535), TBpp64(65535, 65535, 65535, 65535));
}
BENCHMARK(BM_DrawGrad32)->ArgsProduct({{0, 1}, {1, 16}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrawGrad64)->ArgsProduct({{0, 1}, {1, 16}})->Unit(benchmark::kMillisecond)->UseRealTime();

// Anti-aliased custom gradient, repeating every 6 pixels along the drag: seams everywhere.
void BM_DrawGradMapAA(benchmark::State& state)
{
    NSetMaxThread(int(state.range(0)));
    CImageTile32 image(kSide, kSide);
    CGradMap<TBpp32> map;
    map.entries.resize(kGradTableSize);
    for (int i = 0; i < kGradTableSize; ++i)
        map.entries[size_t(i)] = TBpp32(uint8_t(i >> 8), uint8_t(255 - (i >> 8)), 64, 255);
    CGradParam p;
    p.Set(0.5, 0.5, 6.5, 3.5, GradLinear, GradRepeat);
    p.aa = true;
    for (auto _ : state) {
        DrawGradMap_MT(image, nullptr, NRECT(0, 0, kSide, kSide), 0, 0, p, map, nullptr);
        benchmark::ClobberMemory();
    }
    SetRate(state);
    NSetMaxThread(0);
}
BENCHMARK(BM_DrawGradMapAA)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemsetLine(benchmark::State& state)
{
    const size_t bytes = size_t(kSide) * kSide * size_t(state.range(0));
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    int v = 0;
    for (auto _ : state) {
        std::memset(buffer.get(), ++v & 255, bytes);
        benchmark::ClobberMemory();
    }
    SetRate(state);
}
BENCHMARK(BM_MemsetLine)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_PIXMAN
pixman_image_t* PeerGradient(bool radial)
{
    pixman_gradient_stop_t stops[2] = {{pixman_int_to_fixed(0), {0, 0, 0, 0xffff}},
                                       {pixman_int_to_fixed(1), {0xffff, 0xffff, 0xffff, 0xffff}}};
    const pixman_point_fixed_t p1 = {pixman_double_to_fixed(1000.5), pixman_double_to_fixed(2000.5)};
    const pixman_point_fixed_t p2 = {pixman_double_to_fixed(7000.5), pixman_double_to_fixed(5000.5)};
    if (!radial) return pixman_image_create_linear_gradient(&p1, &p2, stops, 2);
    const double dx = 6000, dy = 3000;
    return pixman_image_create_radial_gradient(
        &p1, &p1, 0, pixman_double_to_fixed(std::sqrt(dx * dx + dy * dy)), stops, 2);
}

struct CPeerBand
{
    pixman_image_t* src;
    pixman_image_t* dst;
    int y, rows;
    static void Func(void* task)
    {
        const auto& b = *static_cast<const CPeerBand*>(GetTaskFuncParam(task));
        pixman_image_composite32(PIXMAN_OP_SRC, b.src, nullptr, b.dst, 0, b.y, 0, 0, 0, b.y, kSide, b.rows);
    }
};

// Arguments: 0 linear / 1 radial, thread count (1 runs one composite, more run 128-row bands).
void BM_PixmanGradient(benchmark::State& state)
{
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, pixels.data(), kSide * 4);
    pixman_image_t* src = PeerGradient(state.range(0) != 0);
    NSetMaxThread(int(state.range(1)));
    std::vector<CPeerBand> bands;
    for (int y = 0; y < kSide; y += 128)
        bands.push_back({src, dst, y, 128});
    std::vector<void*> params;
    for (auto& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        if (state.range(1) == 1) {
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kSide, kSide);
        } else {
            NRunInfo run(&CPeerBand::Func);
            NRunTask(&run, params);
        }
        benchmark::ClobberMemory();
    }
    SetRate(state);
    NSetMaxThread(0);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanGradient)->ArgsProduct({{0, 1}, {1, 16}})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
