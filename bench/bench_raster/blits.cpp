// The stroke engine's per-pixel blits over a 1024 x 1024 rectangle: the blur brush's Gaussian blend on 32-
// and 64-bit layers and the pattern brush's 32-bit blit, each beside a memcpy of as many bytes as the
// blit reads and writes (stroke-start copy, blurred copy or pattern, density, layer). Bytes per second of
// the blit against those of the memcpy give the bandwidth ratio.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

using namespace vesk;

namespace {

constexpr int kSide = 1024;
constexpr int64_t kPixels = int64_t(kSide) * kSide;

template <class TTile, class F> void Paint(TTile& image, F value)
{
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (auto* t = image.AllocTile(x / 128, y / 128)) t->PixelSet(x % 128, y % 128, value(x, y));
}

struct CBlitScene
{
    CDovidBrushDensity density{kSide, kSide};
    CDovidBrush engine;
    CBrushInfo brush;
    CDovidBrushUpdateInfo info;
    const NRECT rect{0, 0, kSide, kSide};

    CBlitScene()
    {
        Paint(density.dens8, [](int x, int y) { return TBpp8(uint8_t((x * 7 + y * 3) & 255)); });
    }
};

template <class TTile> typename TTile::P Pixel(int x, int y, int salt);
template <> TBpp32 Pixel<CImageTile32>(int x, int y, int salt)
{
    return TBpp32(uint8_t(x + salt), uint8_t(y), uint8_t(x ^ y), uint8_t((x + y + salt) % 7 ? 255 : 0));
}
template <> TBpp64 Pixel<CImageTile64>(int x, int y, int salt)
{
    return TBpp64(uint16_t(x * 61 + salt), uint16_t(y * 59), uint16_t((x ^ y) * 67),
                  uint16_t((x + y + salt) % 7 ? 65535 : 0));
}

template <class TTile> void BM_GaussBlend(benchmark::State& state)
{
    CBlitScene s;
    TTile dest(kSide, kSide), copy(kSide, kSide), gauss(kSide, kSide);
    Paint(copy, [](int x, int y) { return Pixel<TTile>(x, y, 0); });
    Paint(gauss, [](int x, int y) { return Pixel<TTile>(x, y, 3); });
    dest.Copy(copy);
    for (auto _ : state) {
        s.engine.GaussBlend(s.rect, &dest, &gauss, &copy, &s.density.dens8);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * kPixels * int64_t(3 * sizeof(typename TTile::P) + 1));
}

void BM_PatternBlt32(benchmark::State& state)
{
    CBlitScene s;
    CImageTile32 layer(kSide, kSide), copy(kSide, kSide);
    Paint(layer, [](int x, int y) { return Pixel<CImageTile32>(x, y, 1); });
    CImage32 pattern(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            pattern.PixelSet(x, y, TBpp32(uint8_t(x * 4), uint8_t(y * 4), 90, uint8_t(128 + x + y)));
    s.brush.SetType(kBrushPattern);
    s.engine.SetType(kBrushPattern);
    s.engine.SetStampPattern(&pattern, nullptr, nullptr);
    s.engine.Set32(nullptr, &layer, &copy, nullptr, &s.density);
    for (auto _ : state) {
        s.engine.PatternBlt32(&s.brush, &s.info, s.rect);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    // Layer read and written, density and pattern read.
    state.SetBytesProcessed(state.iterations() * kPixels * int64_t(4 + 4 + 1 + 4));
}

// A memcpy of as many bytes per pixel as a blit reads and writes.
void BM_MemcpyPeer(benchmark::State& state)
{
    const size_t bytes = size_t(kPixels) * size_t(state.range(0));
    std::vector<uint8_t> from(bytes, 7), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.SetBytesProcessed(state.iterations() * int64_t(bytes));
}

} // namespace

BENCHMARK_TEMPLATE(BM_GaussBlend, CImageTile32)->Name("GaussBlend32")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPeer)->Name("GaussBlend32/memcpy")->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_GaussBlend, CImageTile64)->Name("GaussBlend64")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPeer)->Name("GaussBlend64/memcpy")->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatternBlt32)->Name("PatternBlt32")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyPeer)->Name("PatternBlt32/memcpy")->Arg(13)->Unit(benchmark::kMillisecond);
