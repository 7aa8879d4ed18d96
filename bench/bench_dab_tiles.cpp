// Tile-parallel dab and blit primitives. Dabs per second of FillCircleTiled_MT at radius 4, 16, 64, 256 and
// 1024 (hard and soft; 16- and 64-bit; with and without a mask) on 1 and 8 workers, beside the row-band
// FillCircle_MT and cairo's arcs (radial gradients for soft dabs, cairo_mask_surface for the mask) on an
// ARGB32 surface at the same positions. Each row names the bytes it writes a pixel: the 16-bit rows paint one
// 16-bit channel (2 bytes) and are ours only; cairo's 4-byte rows are read against the 64-bit rows (8 bytes),
// which favours cairo. Megapixels per second of BltRectTiled 32 <- 16 and 32 <- 8 and of
// BltRectP2T 8 -> 16 and 8 -> 64 over 1024 x 1024 on 1 and 8 workers, beside pixman's OVER of a solid
// colour through an a8 mask onto a8r8g8b8 on one thread.
#include "vesk/image/tile_blit_mt.h"
#include "vesk/raster/dab_fill_mt.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "vesk/runtime/task.h"

#if KV_HAVE_CAIRO
#include <cairo.h>
#endif
#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

// The side is 32 tiles of 128 pixels, and the blit side is 8, so both divide into whole tiles and
// no row measures partly used edge tiles.
constexpr int kSide = 4096;
constexpr int kBlit = 1024;

// The seed is fixed and the list is built once, on the first call, so the tiled, row-band and
// cairo rows paint the same 1024 positions in the same order and their rates can be compared.
// Centres fall anywhere on the canvas, so dabs near an edge reach past it, as many do at radius
// 1024.
const std::vector<CVector2<double>>& Centres()
{
    static const std::vector<CVector2<double>> centres = [] {
        std::vector<CVector2<double>> v;
        uint32_t s = 2024;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            // The shift keeps the upper 24 bits, because the low bits of a generator that wraps at
            // a power of two repeat quickly. Dividing by 2^24 gives a value from 0 up to but not
            // including 1, so a centre stays below kSide.
            return double(s >> 8) / double(1u << 24);
        };
        for (int i = 0; i < 1024; ++i)
            v.emplace_back(next() * kSide, next() * kSide);
        return v;
    }();
    return centres;
}

uint8_t MaskValue(int x, int y)
{
    return uint8_t(((x >> 7) + (y >> 7)) % 3 == 0 ? 255 : (x * 3 + y) & 255);
}

// Two tiles in three uniform 255, the others a gradient.
const CImageTile8& Mask()
{
    static const CImageTile8 mask = [] {
        CImageTile8 m(kSide, kSide);
        for (int r = 0; r < m.rows; ++r)
            for (int c = 0; c < m.cols; ++c) {
                if ((c + r) % 3 == 0) {
                    CImage8* t = m.AllocTile(c, r);
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 128; ++x)
                            *t->PixelAddress(x, y) = MaskValue(c * 128 + x, r * 128 + y);
                } else {
                    m.SetTileColor(c, r, 255);
                }
            }
        return m;
    }();
    return mask;
}

// Scoped worker limit: the old value is read in the initialiser, before the body replaces it, and
// put back on destruction. Without that, a one-worker row would leave its limit in force for
// whatever runs next.
class CWorkers
{
public:
    explicit CWorkers(int n) : saved(g_maxThread.load()) { NSetMaxThread(n); }
    ~CWorkers() { NSetMaxThread(saved); }

private:
    int saved;
};

template <class P> CCircleInfo<P> DabRequest(bool soft)
{
    CCircleInfo<P> info;
    // The choice is made at compile time because the two pixel types are built differently, from
    // four channels or from one. BM_CairoDab uses the same 64-bit colour as fractions of 65535, so
    // keep the two in step.
    if constexpr (std::is_same_v<P, TBpp64>)
        info.color = TBpp64(20000, 40000, 60000, 65535);
    else
        info.color = P(50000);
    info.airbrush = soft;
    info.airbrushPower = 2.0;
    return info;
}

// Arguments: radius, soft, depth (16 or 64), mask, workers.
template <bool kRowBands> void BM_Dab(benchmark::State& state)
{
    const double radius = double(state.range(0));
    const bool soft = state.range(1) != 0;
    const bool deep = state.range(2) == 64;
    CMaskTexture<CImageTile8> mask;
    // The mask is a function-local static, so the pointer stays valid for the whole run. Building
    // it here also keeps that cost out of the timed loop.
    if (state.range(3)) mask.tile = &Mask();
    CWorkers workers(int(state.range(4)));
    // Both depths are constructed because the choice is made at run time, but the unused one
    // shrinks to a single pixel, so a 16-bit row does not also carry a 4096 x 4096 64-bit image.
    CImageTile64 image64(deep ? kSide : 1, deep ? kSide : 1);
    CImageTile16 image16(deep ? 1 : kSide, deep ? 1 : kSide);
    const CCircleInfo<TBpp64> info64 = DabRequest<TBpp64>(soft);
    const CCircleInfo<TBpp16> info16 = DabRequest<TBpp16>(soft);
    const auto& centres = Centres();
    // Each run restarts at the first centre and wraps after 1024 dabs. The image is not cleared
    // between dabs, so later ones land on what earlier ones left.
    size_t i = 0;
    for (auto _ : state) {
        const CCirclePos pos{centres[i].x, centres[i].y, radius};
        i = (i + 1) % centres.size();
        bool done;
        if constexpr (kRowBands)
            done = deep ? FillCircle_MT(&info64, &image64, pos, mask)
                        : FillCircle_MT(&info16, &image16, pos, mask);
        else
            done = deep ? FillCircleTiled_MT(&info64, &image64, pos, mask)
                        : FillCircleTiled_MT(&info16, &image16, pos, mask);
        benchmark::DoNotOptimize(done);
    }
    // The value is what one iteration does. The flag multiplies it by the iteration count and
    // divides by the elapsed time: 2000 dabs in 0.5 s show as 4000.
    state.counters["dabs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/px"] = deep ? 8 : 2;
}

// Registers 5 x 2 x 2 x 2 x 2 = 80 rows for each benchmark that applies it. The order of the
// values must match both the names and the state.range indices that BM_Dab reads.
void DabArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"r", "soft", "bits", "mask", "workers"});
    for (int r : {4, 16, 64, 256, 1024})
        for (int soft : {0, 1})
            for (int bits : {16, 64})
                for (int mask : {0, 1})
                    for (int workers : {1, 8})
                        b->Args({r, soft, bits, mask, workers});
    // Wall-clock time is needed with several workers: the default is the processor time of the
    // calling thread, which would miss work done on the others.
    b->UseRealTime();
}

void BM_FillCircleTiledMT(benchmark::State& state)
{
    BM_Dab<false>(state);
}
BENCHMARK(BM_FillCircleTiledMT)->Apply(DabArgs);

void BM_FillCircleMT(benchmark::State& state)
{
    BM_Dab<true>(state);
}
BENCHMARK(BM_FillCircleMT)->Apply(DabArgs);

#if KV_HAVE_CAIRO

cairo_surface_t* CairoMask()
{
    static cairo_surface_t* mask = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
        unsigned char* data = cairo_image_surface_get_data(s);
        // Cairo chooses the row stride and may pad rows, so pixels are addressed through it and
        // not through the width.
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                data[y * stride + x] = ((x >> 7) + (y >> 7)) % 3 == 0 ? MaskValue(x, y) : 255;
        // Cairo has to be told about pixels written directly into its buffer, or it may go on
        // using what it had cached for the surface.
        cairo_surface_mark_dirty(s);
        return s;
    }();
    return mask;
}

// Arguments: radius, soft, mask.
void BM_CairoDab(benchmark::State& state)
{
    const double radius = double(state.range(0));
    const bool soft = state.range(1) != 0;
    const bool masked = state.range(2) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    const auto& centres = Centres();
    size_t i = 0;
    // The colour of DabRequest as fractions, 20000 / 65535 being about 0.305, with its full alpha
    // passed as 1.
    const double r = 20000 / 65535.0, g = 40000 / 65535.0, b = 60000 / 65535.0;
    for (auto _ : state) {
        const CVector2<double> c = centres[i];
        i = (i + 1) % centres.size();
        cairo_pattern_t* gradient = nullptr;
        if (soft) {
            // The centre is part of the pattern, so a soft dab needs a new gradient each time, and
            // making it counts in the measured time. Both stops share one colour and only alpha
            // falls, linearly, from 1 at the centre through 0.5 at half the radius to 0 at the
            // rim.
            gradient = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, radius);
            cairo_pattern_add_color_stop_rgba(gradient, 0, r, g, b, 1);
            cairo_pattern_add_color_stop_rgba(gradient, 1, r, g, b, 0);
            cairo_set_source(cr, gradient);
        } else {
            cairo_set_source_rgba(cr, r, g, b, 1);
        }
        // cairo_arc joins the arc to the current point with a line if there is one, so the path
        // must start empty for the circle to stand alone.
        cairo_new_path(cr);
        cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
        if (masked) {
            // A clip can only shrink, so without the save and restore each dab would be cut to its
            // overlap with the earlier ones and soon nothing would be painted. The clip gives the
            // circle, and the mask surface then scales the source inside it.
            cairo_save(cr);
            cairo_clip(cr);
            cairo_mask_surface(cr, CairoMask(), 0, 0);
            cairo_restore(cr);
        } else {
            cairo_fill(cr);
        }
        // The context holds its own reference to its source, so this releases just the loop's
        // reference, and the pattern lives until another source replaces it.
        if (gradient) cairo_pattern_destroy(gradient);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    state.counters["dabs/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes/px"] = 4;
}

// Registers 5 x 2 x 2 = 40 rows. There is no depth or worker argument, so the mask is index 2
// here, not 3 as in BM_Dab.
void CairoArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"r", "soft", "mask"});
    for (int r : {4, 16, 64, 256, 1024})
        for (int soft : {0, 1})
            for (int mask : {0, 1})
                b->Args({r, soft, mask});
    b->UseRealTime();
}
BENCHMARK(BM_CairoDab)->Apply(CairoArgs);

#endif

// Dense coverage with a varied value, every tile present.
template <class I> void Dense(CImageTile<I, 128>& image)
{
    using P = typename CImageTile<I, 128>::P;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            I* t = image.AllocTile(c, r);
            for (int y = 0; y < 128; ++y) {
                P* row = reinterpret_cast<P*>(tile_detail::TileRow(t, y));
                for (int x = 0; x < 128; ++x) {
                    // The value depends on the position in the image, not in the tile, so the
                    // pattern runs on across tile borders. At c = 1, x = 2, r = 0, y = 10 it is
                    // 130 * 7 + 10 * 3 = 940: an 8-bit pixel keeps 172, and a 16-bit one keeps 940
                    // * 257 modulo 65536 = 44972.
                    const uint32_t v = uint32_t((c * 128 + x) * 7 + (r * 128 + y) * 3);
                    if constexpr (std::is_same_v<P, TBpp8>)
                        row[x] = P(uint8_t(v));
                    else
                        row[x] = P(uint16_t(v * 257));
                }
            }
        }
}

// The same formula as Dense at 8 bits and as the mask in BM_PixmanOverA8, so the rates compare
// over equal coverage. Change the three together.
CImage8 Coverage()
{
    CImage8 image(kBlit, kBlit);
    for (int y = 0; y < kBlit; ++y)
        for (int x = 0; x < kBlit; ++x)
            *image.PixelAddress(x, y) = TBpp8(uint8_t(x * 7 + y * 3));
    return image;
}

void MpxCounter(benchmark::State& state)
{
    // One iteration is 1024 * 1024 / 1e6 = 1.048576 megapixels, so 500 iterations in a second show
    // as about 524. Callers must therefore process exactly one kBlit square per iteration.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kBlit) * kBlit / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: workers.
template <class SI> void BM_Tiled32(benchmark::State& state)
{
    CWorkers workers(int(state.range(0)));
    CImageTile<SI, 128> src(kBlit, kBlit);
    Dense(src);
    CImageTile32 dst(kBlit, kBlit);
    // Filled once, outside the timing. Later iterations blend onto the result of earlier ones, as
    // they also do in the pixman row, which starts from the same numbers 10, 20, 30 and 255.
    dst.Fill(TBpp32(10, 20, 30, 255));
    CBltInfo<TBpp32> info(kBltNormal);
    info.color = TBpp32(200, 100, 50, 255);
    for (auto _ : state) {
        const bool done = BltRectTiled(&info, &dst, 0, 0, &src, NRECT(0, 0, kBlit, kBlit));
        benchmark::DoNotOptimize(done);
    }
    MpxCounter(state);
}
void BM_BltRectTiled32From16(benchmark::State& state)
{
    BM_Tiled32<CImage16>(state);
}
void BM_BltRectTiled32From8(benchmark::State& state)
{
    BM_Tiled32<CImage8>(state);
}
BENCHMARK(BM_BltRectTiled32From16)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime();
BENCHMARK(BM_BltRectTiled32From8)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime();

template <class DI> void BM_P2T(benchmark::State& state)
{
    using D = typename CImageTile<DI, 128>::P;
    CWorkers workers(int(state.range(0)));
    const CImage8 src = Coverage();
    CImageTile<DI, 128> dst(kBlit, kBlit);
    CBltInfo<D> info(kBltNormal);
    // Only the 64-bit destination sets a colour; the 16-bit one runs with the colour CBltInfo is
    // constructed with.
    if constexpr (std::is_same_v<D, TBpp64>) info.color = TBpp64(50000, 20000, 10000, 65535);
    for (auto _ : state) {
        const bool done = BltRectP2T_MT(&info, dst, 0, 0, src, 0, 0, kBlit, kBlit);
        benchmark::DoNotOptimize(done);
    }
    MpxCounter(state);
}
void BM_BltRectP2T16From8(benchmark::State& state)
{
    BM_P2T<CImage16>(state);
}
void BM_BltRectP2T64From8(benchmark::State& state)
{
    BM_P2T<CImage64>(state);
}
BENCHMARK(BM_BltRectP2T16From8)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime();
BENCHMARK(BM_BltRectP2T64From8)->Arg(1)->Arg(8)->ArgName("workers")->UseRealTime();

#if KV_HAVE_PIXMAN

// OVER of a solid colour through an a8 mask onto an opaque a8r8g8b8 image, one thread.
void BM_PixmanOverA8(benchmark::State& state)
{
    std::vector<uint32_t> dstPixels(size_t(kBlit) * kBlit, 0xFF1E140Au);
    std::vector<uint8_t> maskPixels(size_t(kBlit) * kBlit);
    for (int y = 0; y < kBlit; ++y)
        for (int x = 0; x < kBlit; ++x)
            maskPixels[size_t(y) * kBlit + x] = uint8_t(x * 7 + y * 3);
    // Pixman uses the caller's memory without owning it, so the vectors must outlive the images,
    // which are released before the function ends. Strides are in bytes and must be multiples of
    // 4, which the a8 mask's 1024 is.
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kBlit, kBlit, dstPixels.data(), kBlit * 4);
    pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8, kBlit, kBlit,
                                                    reinterpret_cast<uint32_t*>(maskPixels.data()), kBlit);
    // Channels are 16 bits wide, so an 8-bit value is repeated in both bytes: 200 * 257 = 0xC8C8.
    // These are the numbers 50, 100 and 200 that BM_Tiled32 paints with.
    const pixman_color_t colour{0x3232, 0x6464, 0xC8C8, 0xFFFF};
    pixman_image_t* src = pixman_image_create_solid_fill(&colour);
    for (auto _ : state) {
        // Where the mask is 128, a destination blue of 10 moves towards 200 by 190 * 128 / 255, to
        // about 105, on the first pass. Where it is 0 the pixel is unchanged.
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 0, 0, kBlit, kBlit);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
    MpxCounter(state);
}
BENCHMARK(BM_PixmanOverA8)->UseRealTime();

#endif

} // namespace
