// Rasterisation on a 2048 x 2048 canvas. Dabs per second into a 64-bit tile image at radius 2, 10, 50, 200
// and 600 (hard, anti-aliased and airbrush, each with and without a mask tile image), beside cairo's arcs
// (radial gradients for the airbrush, the mask through cairo_mask_surface) on an ARGB32 surface at the
// same positions. Polygon fill in megapixels (of the star's bounding box) per second for a 1000-vertex
// star, without oversampling and at oversampling 1 and 4, into 32- and 64-bit tile images, beside
// cairo_fill (CAIRO_ANTIALIAS_GRAY) and AGG's scanline rasteriser on the same geometry.
#include "bench/bench_raster/star.h"
#include "vesk/raster/dab_fill.h"
#include "vesk/raster/polygon_fill.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#if KV_HAVE_CAIRO
#include <cairo.h>
#endif
#if KV_HAVE_AGG
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 2048;
// Benchmarks receive an index into this table, not a radius; the loop bound of 5 in DabArgs must
// match its length.
constexpr double kRadii[] = {2, 10, 50, 200, 600};
// The values double as the benchmark's second argument, so they must stay in step with the range 0
// to 2 in DabArgs.
enum TDabKind { kHard = 0, kSmooth = 1, kAirbrush = 2 };
const char* const kKindNames[] = {"hard", "aa", "airbrush"};

// The same pseudo-random centres for every engine, fractional and spread over the whole canvas.
const std::vector<CVector2<double>>& Centres()
{
    static const std::vector<CVector2<double>> centres = [] {
        std::vector<CVector2<double>> v;
        // The fixed seed makes the sequence repeat from run to run; unsigned arithmetic wraps
        // modulo 2^32 by definition, as this generator needs.
        uint32_t s = 12345;
        auto next = [&s] {
            s = s * 1664525u + 1013904223u;
            // Drops the low eight bits, the weakest of such a generator, and scales the other 24
            // to [0, 1). A state of 0x80000000 gives 0.5, or 1024 on the canvas.
            return double(s >> 8) / double(1u << 24);
        };
        // The count must remain a power of two, because the dab loops wrap their index with &
        // 4095.
        for (int i = 0; i < 4096; ++i)
            v.emplace_back(next() * kSide, next() * kSide);
        return v;
    }();
    return centres;
}

// The shift by 7 gives the 128-pixel tile, and the parity of column plus row picks the case. Pixel
// (130, 5) is in tile (1, 0), an odd sum, so it is 200. Pixel (300, 10) is in tile (2, 0), an even
// sum, so it is 910 & 255 = 142.
uint8_t MaskValue(int x, int y)
{
    return uint8_t(((x >> 7) + (y >> 7)) % 2 ? 200 : (x * 3 + y) & 255);
}

// Half the tiles hold a gradient, the others a uniform 200.
const CImageTile8& MaskTiles()
{
    static const std::unique_ptr<CImageTile8> mask = [] {
        auto m = std::make_unique<CImageTile8>(kSide, kSide);
        for (int r = 0; r < m->rows; ++r)
            for (int c = 0; c < m->cols; ++c) {
                // Must use the same parity as MaskValue: the cairo mask is filled from that
                // function pixel by pixel, and the two masks would differ if only one changed.
                if ((r + c) % 2) {
                    m->SetTileColor(c, r, 200);
                    continue;
                }
                if (CImage8* t = m->AllocTile(c, r))
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 128; ++x)
                            t->PixelSet(x, y, MaskValue(c * 128 + x, r * 128 + y));
            }
        return m;
    }();
    return *mask;
}

// Each iteration draws one dab, so items per second are dabs per second.
void SetDabCounters(benchmark::State& state, double radius)
{
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("r " + std::to_string(int(radius)));
}

void BM_Dab64(benchmark::State& state)
{
    const double radius = kRadii[state.range(0)];
    const auto kind = TDabKind(state.range(1));
    const bool masked = state.range(2) != 0;
    // Not cleared between iterations, so dabs blend over earlier ones. BM_CairoDab keeps its
    // surface in the same way.
    CImageTile64 image(kSide, kSide);
    CCircleInfo<TBpp64> info;
    // The first component corresponds to blue: cairo is given 20000 as blue and 40000 as red. The
    // dab's opacity of 40000 is about 0.61 of the full 65535.
    info.color = TBpp64(20000, 30000, 40000, 65535);
    info.alpha = 40000;
    // The airbrush is anti-aliased too, which matches cairo's setting, where just the hard kind
    // turns anti-aliasing off.
    info.antiAlias = kind != kHard;
    info.airbrush = kind == kAirbrush;
    CDabMask mask;
    // The mask tiles are built on first use, here, ahead of the timed loop.
    if (masked) mask.tile = &MaskTiles();
    const auto& centres = Centres();
    size_t i = 0;
    for (auto _ : state) {
        const CVector2<double>& c = centres[i++ & 4095];
        // Centres fall anywhere on the canvas, so large dabs often run past its edge. A clipped
        // dab still counts as one, which makes the shared positions necessary for a fair
        // comparison.
        benchmark::DoNotOptimize(FillCircle_Auto(&info, &image, {c.x, c.y, radius}, mask));
    }
    SetDabCounters(state, radius);
}

void DabArgs(benchmark::internal::Benchmark* b)
{
    // Registers 5 x 3 x 2 = 30 runs. The order radius, kind, mask is the order in which the
    // benchmarks read range(0), range(1) and range(2).
    for (int r = 0; r < 5; ++r)
        for (int k = 0; k < 3; ++k)
            for (int m = 0; m < 2; ++m)
                b->Args({r, k, m});
    b->ArgNames({"radius", "kind", "mask"});
    // Dabs from radius 256 run on several threads: rates by the clock, not by the caller's CPU time.
    b->UseRealTime();
}
BENCHMARK(BM_Dab64)->Apply(DabArgs);

#if KV_HAVE_CAIRO
cairo_surface_t* CairoMask()
{
    static cairo_surface_t* mask = [] {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        // Rows are addressed through cairo's stride, which may exceed the width. After writing to
        // the pixels directly, mark_dirty is required so that cairo drops anything it has cached
        // about the surface.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                data[int64_t(y) * stride + x] = MaskValue(x, y);
        cairo_surface_mark_dirty(s);
        return s;
    }();
    return mask;
}

void BM_CairoDab(benchmark::State& state)
{
    const double radius = kRadii[state.range(0)];
    const auto kind = TDabKind(state.range(1));
    const bool masked = state.range(2) != 0;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, kind == kHard ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
    const double r = 40000.0 / 65535, g = 30000.0 / 65535, b = 20000.0 / 65535;
    const double a = 40000.0 / 65535;
    const auto& centres = Centres();
    size_t i = 0;
    for (auto _ : state) {
        const CVector2<double>& c = centres[i++ & 4095];
        cairo_pattern_t* gradient = nullptr;
        if (kind == kAirbrush) {
            // The centre is part of the pattern, so a gradient has to be made for each dab and its
            // cost is in the timing. Opacity falls linearly from a at the centre to 0 at the
            // radius.
            gradient = cairo_pattern_create_radial(c.x, c.y, 0, c.x, c.y, radius);
            cairo_pattern_add_color_stop_rgba(gradient, 0, r, g, b, a);
            cairo_pattern_add_color_stop_rgba(gradient, 1, r, g, b, 0);
            cairo_set_source(cr, gradient);
        } else {
            cairo_set_source_rgba(cr, r, g, b, a);
        }
        // Without a fresh path, cairo_arc would join the arc to any current point with a line.
        cairo_new_path(cr);
        cairo_arc(cr, c.x, c.y, radius, 0, 2 * M_PI);
        if (masked) {
            // A clip can only shrink within a saved state, so without the save and restore each
            // dab would be confined to the overlap of the earlier circles. cairo_clip also
            // consumes the path; the mask call then paints the source through what remains.
            cairo_save(cr);
            cairo_clip(cr);
            cairo_mask_surface(cr, CairoMask(), 0, 0);
            cairo_restore(cr);
        } else {
            cairo_fill(cr);
        }
        // cairo_set_source took its own reference, so this releases the caller's one while the
        // context can still use the pattern.
        if (gradient) cairo_pattern_destroy(gradient);
    }
    // Pending drawing must be finished before the pixel data is accessed directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetDabCounters(state, radius);
}
BENCHMARK(BM_CairoDab)->Apply(DabArgs);
#endif

// A 1000-vertex star around the canvas centre: 500 outer and 500 inner points.
const std::vector<CVector2<double>>& Star()
{
    static const std::vector<CVector2<double>> star = bench::StarOutline(1000, 1024.3, 1023.7, 900, 560);
    return star;
}
// The outer radius of 900 gives a box 1800 on a side, 3.24 megapixels a fill: 100 fills per second
// are reported as 324 Mpx/s. The engines share this figure, so their rates compare directly.
constexpr double kStarPixels = 1800.0 * 1800.0;

// Oversampling: 0 none (anti-aliased span ends), else the sub-row factor.
void SetPolygonInfo(CPolygonInfo& info, int oversample)
{
    // Anti-aliasing stays on at each setting. With oversample 0 the factor is not set at all,
    // since osaa is then false.
    info.SetAA(true);
    info.osaa = oversample > 0;
    if (oversample > 0) info.SetOSAA_Mag(oversample);
}

void SetPolygonCounters(benchmark::State& state)
{
    // kIsRate divides by the elapsed time, so the value passed is the total over the iterations,
    // not the amount for one.
    state.counters["Mpx/s"] =
        benchmark::Counter(kStarPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PolygonTile32(benchmark::State& state)
{
    CImageTile32 image(kSide, kSide);
    CPolygonInfo info;
    SetPolygonInfo(info, int(state.range(0)));
    // Opacity 160 is passed apart from the colour, whose own alpha is full. cairo and AGG get the
    // same paint as red 160, green 80, blue 40 with alpha 160.
    for (auto _ : state)
        benchmark::DoNotOptimize(FillPolygonTile(&info, &image, Star(), TBpp32(40, 80, 160, 255), 160));
    SetPolygonCounters(state);
}
BENCHMARK(BM_PolygonTile32)->Arg(0)->Arg(1)->Arg(4)->ArgName("osaa");

void BM_PolygonTile64(benchmark::State& state)
{
    CImageTile64 image(kSide, kSide);
    CPolygonInfo info;
    SetPolygonInfo(info, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            FillPolygonTile(&info, &image, Star(), TBpp64(10000, 20000, 40000, 65535), 40000));
    SetPolygonCounters(state);
}
BENCHMARK(BM_PolygonTile64)->Arg(0)->Arg(1)->Arg(4)->ArgName("osaa");

// Keep-larger at oversampling 1: every covered pixel goes through the target's PixelSetAbove.
template <class TImg, class P> void PolygonAbove(benchmark::State& state, P colour, uint32_t opacity)
{
    // One body serves both depths: the opacity arrives as uint32_t and is converted to the
    // target's TOpacity at the call. The image is kept between iterations, so from the second one
    // on the star lands on pixels it has already covered.
    CImageTile<TImg, 128> image(kSide, kSide);
    CPolygonInfo info;
    SetPolygonInfo(info, 1);
    info.keepLarger = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(FillPolygonTile(&info, &image, Star(), colour,
                                                 typename CImageTile<TImg, 128>::TOpacity(opacity)));
    SetPolygonCounters(state);
}
void BM_PolygonTileAbove32(benchmark::State& state)
{
    PolygonAbove<CImage32>(state, TBpp32(40, 80, 160, 255), 160);
}
void BM_PolygonTileAbove64(benchmark::State& state)
{
    PolygonAbove<CImage64>(state, TBpp64(10000, 20000, 40000, 65535), 40000);
}
BENCHMARK(BM_PolygonTileAbove32);
BENCHMARK(BM_PolygonTileAbove64);

#if KV_HAVE_CAIRO
void BM_CairoPolygon(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    // Even-odd is also set for AGG below, so both libraries decide what is inside by the same
    // rule.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgba(cr, 160 / 255.0, 80 / 255.0, 40 / 255.0, 160 / 255.0);
    for (auto _ : state) {
        cairo_new_path(cr);
        const auto& star = Star();
        cairo_move_to(cr, star[0].x, star[0].y);
        // Starts at 1 because move_to has already placed vertex 0; closing the path adds the edge
        // from the last vertex back to it.
        for (size_t i = 1; i < star.size(); ++i)
            cairo_line_to(cr, star[i].x, star[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetPolygonCounters(state);
}
BENCHMARK(BM_CairoPolygon);
#endif

#if KV_HAVE_AGG
void BM_AggPolygon(benchmark::State& state)
{
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4, 0);
    // The buffer wraps the vector's memory without owning it, and each later layer refers to the
    // one before. The declaration order therefore matters, and the vector must not be resized
    // while they are in use.
    agg::rendering_buffer buffer(pixels.data(), kSide, kSide, kSide * 4);
    agg::pixfmt_bgra32 format(buffer);
    agg::renderer_base<agg::pixfmt_bgra32> base(format);
    agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_bgra32>> renderer(base);
    renderer.color(agg::rgba8(160, 80, 40, 160));
    agg::rasterizer_scanline_aa<> rasterizer;
    rasterizer.filling_rule(agg::fill_even_odd);
    agg::scanline_p8 scanline;
    for (auto _ : state) {
        // Discards the previous outline; otherwise its edges would accumulate and the even-odd
        // rule would act on several stars at once.
        rasterizer.reset();
        const auto& star = Star();
        rasterizer.move_to_d(star[0].x, star[0].y);
        for (size_t i = 1; i < star.size(); ++i)
            rasterizer.line_to_d(star[i].x, star[i].y);
        rasterizer.close_polygon();
        agg::render_scanlines(rasterizer, scanline, renderer);
    }
    benchmark::DoNotOptimize(pixels.data());
    SetPolygonCounters(state);
}
BENCHMARK(BM_AggPolygon);
#endif

} // namespace
