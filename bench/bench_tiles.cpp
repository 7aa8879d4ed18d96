// Tile image blits and fills on an 8192 x 8192 canvas. The 32-bit NormalDA blits run from a dense source,
// a source with 10 % of its tiles present and an empty one (the skip path), onto 32- and 64-bit tile
// images, on 1 and 8 workers in bands of 128 rows. Beside them, in the same program: the tile fill against
// memset and pixman_fill over the same bytes, pixman's OVER over the same pixel count as flat images, and
// a memcpy line for the machine's bandwidth.
#include "vesk/image/tile_blit.h"
#include "vesk/image/tile_image_ops.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 8192;
constexpr int64_t kPixels = int64_t(kSide) * kSide;
constexpr int kBand = 128;

enum TSource { kDense = 0, kSparse = 1, kEmpty = 2 };

// Varied alpha and colour, so the kernels take their general path on most pixels.
void PaintTile(CImage32* tile, int c, int r)
{
    for (int y = 0; y < 128; ++y) {
        TBpp32* row = tile->PixelAddressNC(0, y);
        for (int x = 0; x < 128; ++x) {
            const uint32_t gx = uint32_t(c * 128 + x);
            const uint32_t gy = uint32_t(r * 128 + y);
            row[x] =
                TBpp32(uint8_t(gx * 3), uint8_t(gy * 5), uint8_t(gx + gy), uint8_t((gx * 7 + gy * 3) | 1));
        }
    }
}

// One tile in ten, scattered over every tile row and column.
bool SparseTile(int c, int r)
{
    return (c * 3 + r * 7) % 10 == 0;
}

std::unique_ptr<CImageTile32> MakeSource(TSource kind)
{
    auto image = std::make_unique<CImageTile32>(kSide, kSide);
    if (kind == kEmpty) return image;
    for (int r = 0; r < image->rows; ++r)
        for (int c = 0; c < image->cols; ++c)
            if (kind == kDense || SparseTile(c, r))
                if (CImage32* t = image->AllocTile(c, r)) PaintTile(t, c, r);
    return image;
}

const CImageTile32& Source(TSource kind)
{
    static std::unique_ptr<CImageTile32> sources[3];
    if (!sources[kind]) sources[kind] = MakeSource(kind);
    return *sources[kind];
}

// An opaque canvas with every tile present, so that no timed pass pays for allocating tiles.
template <class TImage> TImage& Destination()
{
    static TImage image(kSide, kSide);
    static const bool filled = [] {
        CBltInfo<typename TImage::P> fill(kBltCopy);
        if constexpr (std::is_same_v<TImage, CImageTile64>)
            fill.color = TBpp64(10000, 20000, 30000, 65535);
        else
            fill.color = TBpp32(40, 80, 120, 255);
        return image.Fill(&fill, 0, 0, kSide, kSide);
    }();
    benchmark::DoNotOptimize(filled);
    return image;
}

template <class TDst> struct TBand
{
    CBltInfo<typename TDst::P> info;
    TDst* dst;
    const CImageTile32* src;
    int top;
};

template <class TDst> void RunBand(void* task)
{
    TBand<TDst>* b = static_cast<TBand<TDst>*>(GetTaskFuncParam(task));
    b->info.thread = GetTaskFuncThreadIndex(task);
    TDst::Blt(&b->info, b->dst, 0, b->top, b->src, 0, b->top, kSide, kBand);
}

// Restores the process-wide worker count after a run.
class CWorkers
{
public:
    explicit CWorkers(int n) : saved(g_maxThread.load()) { NSetMaxThread(n); }
    ~CWorkers() { g_maxThread.store(saved); }

private:
    int32_t saved;
};

template <class TDst> void BM_BltNormalDA(benchmark::State& state)
{
    const TSource kind = TSource(state.range(0));
    const int workers = int(state.range(1));
    const CImageTile32& src = Source(kind);
    TDst& dst = Destination<TDst>();
    CWorkers scope(workers);

    std::vector<TBand<TDst>> bands;
    for (int top = 0; top < kSide; top += kBand)
        bands.push_back(TBand<TDst>{CBltInfo<typename TDst::P>(kBltNormalDA), &dst, &src, top});
    std::vector<void*> params;
    for (TBand<TDst>& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        NRunInfo run(RunBand<TDst>);
        NRunTask(&run, params);
        benchmark::DoNotOptimize(run.state);
    }
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["src tiles"] = double(GetAllocatedTileRects(src).size());
}

void BltArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"source", "workers"});
    for (int kind : {kDense, kSparse, kEmpty})
        for (int workers : {1, 8})
            b->Args({kind, workers});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK_TEMPLATE(BM_BltNormalDA, CImageTile32)->Name("Blt32To32_NormalDA")->Apply(BltArgs);
BENCHMARK_TEMPLATE(BM_BltNormalDA, CImageTile64)->Name("Blt32To64_NormalDA")->Apply(BltArgs);

constexpr TBpp32 kFillColor(40, 80, 120, 255);

// A rectangle fill through the row cache over tiles that are all present (allocated before timing).
void BM_TileFillRect(benchmark::State& state)
{
    CImageTile32 image(kSide, kSide);
    CBltInfo<TBpp32> info(kBltCopy);
    info.color = kFillColor;
    // A fill covering uniform tiles whole leaves them uniform, so the tiles are allocated first.
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            image.AllocTile(c, r);
    image.Fill(&info, 0, 0, kSide, kSide);
    for (auto _ : state) {
        info.color.b ^= 1;
        image.Fill(&info, 0, 0, kSide, kSide);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TileFillRect)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole image as one uniform value: no pixel memory at all.
void BM_TileFillUniform(benchmark::State& state)
{
    CImageTile32 image(kSide, kSide);
    TBpp32 c = kFillColor;
    for (auto _ : state) {
        image.Fill(c);
        c.b ^= 1;
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TileFillUniform)->Unit(benchmark::kMicrosecond);

struct TFlatBuffer
{
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kPixels));
};

void BM_Memset(benchmark::State& state)
{
    TFlatBuffer buffer;
    int v = 0x28;
    for (auto _ : state) {
        std::memset(buffer.pixels.data(), v, buffer.pixels.size() * 4);
        benchmark::ClobberMemory();
        v ^= 1;
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Memcpy(benchmark::State& state)
{
    TFlatBuffer from;
    TFlatBuffer to;
    std::memset(from.pixels.data(), 0x55, from.pixels.size() * 4);
    for (auto _ : state) {
        std::memcpy(to.pixels.data(), from.pixels.data(), from.pixels.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPixels * 4);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_PIXMAN

void BM_PixmanFill(benchmark::State& state)
{
    TFlatBuffer buffer;
    uint32_t v = kFillColor.Word();
    for (auto _ : state) {
        pixman_fill(buffer.pixels.data(), kSide, 32, 0, 0, kSide, kSide, v);
        benchmark::ClobberMemory();
        v ^= 1;
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PixmanFill)->Unit(benchmark::kMillisecond)->UseRealTime();

// OVER of a dense flat source onto a flat destination, same pixels as the dense blits (premultiplied, as
// pixman composites).
void BM_PixmanOver(benchmark::State& state)
{
    TFlatBuffer src;
    TFlatBuffer dst;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const uint32_t a = ((uint32_t(x) * 7 + uint32_t(y) * 3) & 0xFF) | 1;
            const uint32_t b = ((uint32_t(x) * 3) & 0xFF) * a / 255;
            const uint32_t g = ((uint32_t(y) * 5) & 0xFF) * a / 255;
            const uint32_t r = (uint32_t(x + y) & 0xFF) * a / 255;
            src.pixels[size_t(y) * kSide + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    std::fill(dst.pixels.begin(), dst.pixels.end(), 0xFF406080u);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.pixels.data(), kSide * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.pixels.data(), kSide * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * kPixels);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kPixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PixmanOver)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

} // namespace
