// Unified-brush tips. The rotated tip kernels (an 8-bit tip onto a 16-bit tile image, a 32-bit tip onto a
// 64-bit one; 33 degrees at scale 0.5, 1 and 2; one level and two) in megapixels of the dab box per second,
// beside pixman's affine bilinear composite of the same tip over the same box (an a8 tip over an a8
// surface, an ARGB32 tip over ARGB32). And the 16-bit path-tip fill of a 200-point star (even-odd and
// non-zero whole-pixel spans, and anti-aliased) in megapixels of the star's box per second, beside cairo
// filling the same path on an A8 surface (no anti-aliasing, and CAIRO_ANTIALIAS_GRAY).
#include "bench/bench_raster/star.h"
#include "engine/dab/tip_kernels.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/geometry/rect.h"
#include "vesk/raster/polygon_fill.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if KV_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace vesk;

constexpr int kTip = 128;
constexpr int kCanvas = 1024;
constexpr double kAngle = 33.0 * M_PI / 180.0;
constexpr double kCx = 512.3, kCy = 511.6;

// A soft round tip: full in the middle, falling to 0 at the rim (the corners stay empty, as in real tips).
const CImage8& Tip8(int side)
{
    static CImage8 tips[2];
    CImage8& t = tips[side == kTip ? 0 : 1];
    if (t.Width() != side) {
        t.Resize(side, side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double r = std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0) / (side / 2.0);
                *t.PixelAddress(x, y) = TBpp8(r >= 1 ? 0 : r < 0.6 ? 255 : int(255 * (1 - r) / 0.4));
            }
    }
    return t;
}

const CImage32& Tip32(int side)
{
    static CImage32 tips[2];
    CImage32& t = tips[side == kTip ? 0 : 1];
    if (t.Width() != side) {
        t.Resize(side, side);
        const CImage8& a = Tip8(side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const uint8_t v = *a.PixelAddress(x, y);
                *t.PixelAddressNC(x, y) = TBpp32(uint8_t(x * 2), uint8_t(y * 2), 200, v);
            }
    }
    return t;
}

// The dab box of the kernels: 2X + 1 by 2Y + 1 pixels.
void DabBox(double scale, int& w, int& h)
{
    const NRECT r(0, 0, kTip, kTip);
    double tw = 0, th = 0;
    MinRotRect(&r, kAngle, &tw, &th);
    w = 2 * int(std::ceil(0.5 * scale * tw)) + 1;
    h = 2 * int(std::ceil(0.5 * scale * th)) + 1;
}

void SetBoxRate(benchmark::State& state, double scale)
{
    int w = 0, h = 0;
    DabBox(scale, w, h);
    state.counters["Mpx/s"] =
        benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

double Scale(const benchmark::State& state)
{
    return double(state.range(0)) / 100.0;
}

// range(0): scale x 100; range(1): 0 one level, 1 two levels at mix 0.4.
void BM_TipRotZoom8To16(benchmark::State& state)
{
    const double scale = Scale(state);
    CImageTile16 image(kCanvas, kCanvas);
    CBltInfo<TBpp16> info;
    info.opacity = 50000;
    info.color = 65535;
    for (auto _ : state) {
        if (state.range(1))
            BltTipRotZoomTriLinear(&info, &image, &Tip8(kTip), &Tip8(kTip / 2), 0, nullptr, kCx, kCy, scale,
                                   kAngle, 0.4, 0, 0, &PixelSetAbove);
        else
            BltTipRotZoom(&info, &image, &Tip8(kTip), 0, nullptr, 0, kCx, kCy, scale, kAngle, 0,
                          &PixelSetAbove);
        benchmark::ClobberMemory();
    }
    SetBoxRate(state, scale);
}
BENCHMARK(BM_TipRotZoom8To16)->ArgsProduct({{50, 100, 200}, {0, 1}})->ArgNames({"scale%", "levels2"});

void BM_TipRotZoom32To64(benchmark::State& state)
{
    const double scale = Scale(state);
    CImageTile64 image(kCanvas, kCanvas);
    CBltInfo<TBpp64> info;
    info.opacity = 50000;
    for (auto _ : state) {
        if (state.range(1))
            BltTipRotZoomTriLinear(&info, &image, &Tip32(kTip), &Tip32(kTip / 2), 0, nullptr, kCx, kCy, scale,
                                   kAngle, 0.4, 0, 0, &PixelSetDA);
        else
            BltTipRotZoom(&info, &image, &Tip32(kTip), 0, nullptr, 0, kCx, kCy, scale, kAngle, 0,
                          &PixelSetDA);
        benchmark::ClobberMemory();
    }
    SetBoxRate(state, scale);
}
BENCHMARK(BM_TipRotZoom32To64)->ArgsProduct({{50, 100, 200}, {0, 1}})->ArgNames({"scale%", "levels2"});

#if KV_HAVE_PIXMAN
// Destination pixel centres mapped into the tip: the kernels' rotation and scale about the dab centre.
void SetTipTransform(pixman_image_t* src, double scale)
{
    const double c = std::cos(kAngle), s = std::sin(kAngle), k = 1 / scale;
    pixman_f_transform f;
    f.m[0][0] = c * k;
    f.m[0][1] = -s * k;
    f.m[0][2] = kTip / 2.0 - (c * kCx - s * kCy) * k;
    f.m[1][0] = s * k;
    f.m[1][1] = c * k;
    f.m[1][2] = kTip / 2.0 - (s * kCx + c * kCy) * k;
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
}

void PixmanTip(benchmark::State& state, pixman_format_code_t format, void* tip, int tipStride, int pixelBytes)
{
    const double scale = Scale(state);
    int w = 0, h = 0;
    DabBox(scale, w, h);
    std::vector<uint32_t> canvas(size_t(kCanvas) * kCanvas * size_t(pixelBytes) / 4, 0);
    pixman_image_t* src =
        pixman_image_create_bits(format, kTip, kTip, static_cast<uint32_t*>(tip), tipStride);
    pixman_image_t* dst =
        pixman_image_create_bits(format, kCanvas, kCanvas, canvas.data(), kCanvas * pixelBytes);
    SetTipTransform(src, scale);
    const int x0 = int(std::floor(kCx - (w - 1) / 2)), y0 = int(std::floor(kCy - (h - 1) / 2));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, x0, y0, 0, 0, x0, y0, w, h);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
    SetBoxRate(state, scale);
}

void BM_PixmanTipA8(benchmark::State& state)
{
    CImage8& tip = const_cast<CImage8&>(Tip8(kTip));
    PixmanTip(state, PIXMAN_a8, tip.Pixels(), kTip, 1);
}
BENCHMARK(BM_PixmanTipA8)->Arg(50)->Arg(100)->Arg(200)->ArgName("scale%");

void BM_PixmanTipARGB32(benchmark::State& state)
{
    CImage32& tip = const_cast<CImage32&>(Tip32(kTip));
    PixmanTip(state, PIXMAN_a8r8g8b8, tip.PixelAddressNC(0, 0), kTip * 4, 4);
}
BENCHMARK(BM_PixmanTipARGB32)->Arg(50)->Arg(100)->Arg(200)->ArgName("scale%");
#endif

// A 200-point star, 100 outer and 100 inner points, about 800 pixels across.
const std::vector<CVector2<double>>& Star()
{
    static const std::vector<CVector2<double>> star = bench::StarOutline(200, 512.3, 511.7, 400, 250);
    return star;
}
constexpr double kStarPixels = 800.0 * 800.0;

void SetStarRate(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(kStarPixels * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// range(0): 0 even-odd, 1 non-zero, 2 anti-aliased (even-odd, four sub-rows).
void BM_PathTip16(benchmark::State& state)
{
    CImageTile16 image(kCanvas, kCanvas);
    CPolygonInfo info(state.range(0) == 2);
    info.rule = state.range(0) == 1 ? 1 : 0;
    const std::vector<std::vector<CVector2<double>>> lists = {Star()};
    for (auto _ : state)
        benchmark::DoNotOptimize(FillPolygonsTile(&info, &image, lists, TBpp16(65535), 50000));
    SetStarRate(state);
}
BENCHMARK(BM_PathTip16)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode");

#if KV_HAVE_CAIRO
void BM_CairoPathTip(benchmark::State& state)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kCanvas, kCanvas);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, state.range(0) == 2 ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, state.range(0) == 1 ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_set_source_rgba(cr, 0, 0, 0, 50000 / 65535.0);
    for (auto _ : state) {
        cairo_new_path(cr);
        const auto& star = Star();
        cairo_move_to(cr, star[0].x, star[0].y);
        for (size_t i = 1; i < star.size(); ++i)
            cairo_line_to(cr, star[i].x, star[i].y);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    SetStarRate(state);
}
BENCHMARK(BM_CairoPathTip)->Arg(0)->Arg(1)->Arg(2)->ArgName("mode");
#endif

} // namespace
