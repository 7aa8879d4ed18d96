// Transforms of whole colour images. Rotate/zoom: a 4096 x 4096 canvas drawn into a 3840 x 2160 viewport
// at zoom 1 and 0, 33, 90, 180 and 270 degrees, nearest and bilinear, multi-threaded (BltRotZoom32MT) and on
// one thread, beside pixman's affine transform with the nearest and bilinear filters on the same images, on
// one thread and in bands of rows over the same workers. The view's merge alone: the canvas drawn bilinearly
// into a 1920 x 1080 client as the view does at view zoom 1 and 3 (30 degrees) and at view zoom 3 unturned,
// on one thread, beside pixman's bilinear affine transform of the same pixels. Thumbnail: an 8000 x 8000
// image reduced to 256 x 256 by area average, beside pixman's separable box convolution and QImage's smooth
// scaling. The images are opaque, so straight and premultiplied alpha hold the same values.
#include "vesk/image/image32.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/rotzoom.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if VESK_QT
#include <QImage>
#endif

namespace {

using namespace vesk;

constexpr int kViewW = 3840;
constexpr int kViewH = 2160;
constexpr int kCanvas = 4096;
constexpr int kBigSide = 8000;
constexpr int kThumb = 256;
constexpr double kPi = 3.14159265358979323846;
constexpr int kAngles[] = {0, 33, 90, 180, 270};

// Smooth gradients with some texture, so that bilinear taps differ and nothing is uniform.
void Paint(CImage32& image)
{
    for (int y = 0; y < image.Height(); ++y) {
        TBpp32* row = image.PixelAddressNC(0, y);
        for (int x = 0; x < image.Width(); ++x)
            row[x] = TBpp32(uint8_t(x * 3 + y), uint8_t(y * 5), uint8_t((x ^ y) * 7), 255);
    }
}

CImage32& Canvas()
{
    static CImage32* image = [] {
        auto* im = new CImage32(kCanvas, kCanvas);
        Paint(*im);
        return im;
    }();
    return *image;
}

CImage32& Big()
{
    static CImage32* image = [] {
        auto* im = new CImage32(kBigSide, kBigSide);
        Paint(*im);
        return im;
    }();
    return *image;
}

double Radians(int degrees)
{
    return degrees * kPi / 180.0;
}

void RotZoomArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"deg", "bilinear"});
    for (int a : kAngles)
        for (int f : {0, 1})
            b->Args({a, f});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void ViewCounters(benchmark::State& state)
{
    const double px = double(kViewW) * kViewH;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(px));
    state.counters["Mpx/s"] = benchmark::Counter(px / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RotZoom32MT(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kViewW, kViewH);
    const double angle = Radians(int(state.range(0)));
    const bool filter = state.range(1) != 0;
    for (auto _ : state) {
        BltRotZoom32MT(&dst, &src, angle, 1.0, filter, nullptr, kCanvas / 2, kCanvas / 2);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    ViewCounters(state);
    state.counters["workers"] = double(NMaxThread());
}
BENCHMARK(BM_RotZoom32MT)->Name("RotZoom/vesk_MT")->Apply(RotZoomArgs);

void BM_RotZoom32(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kViewW, kViewH);
    const double angle = Radians(int(state.range(0)));
    const bool filter = state.range(1) != 0;
    for (auto _ : state) {
        BltRotZoom32(&dst, &src, angle, 1.0, filter, nullptr, kCanvas / 2, kCanvas / 2);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    ViewCounters(state);
}
BENCHMARK(BM_RotZoom32)->Name("RotZoom/vesk_1thread")->Apply(RotZoomArgs);

#if KV_HAVE_PIXMAN

pixman_image_t* Wrap(CImage32& image, int top = 0, int rows = -1)
{
    const int h = rows < 0 ? image.Height() : rows;
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, image.Width(), h,
                                    reinterpret_cast<uint32_t*>(image.PixelAddressNC(0, top)),
                                    image.Width() * 4);
}

// The viewport's pixel centres mapped back into the canvas: rotation about the canvas centre, zoom 1.
// The view's mapping from a client of w x h around the canvas centre, turned by angle, k source pixels a
// client pixel.
void SetViewTransform(pixman_image_t* src, double angle, bool bilinear, double k = 1.0, int w = kViewW,
                      int h = kViewH)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double dcx = w / 2.0, dcy = h / 2.0, scx = kCanvas / 2.0, scy = kCanvas / 2.0;
    pixman_f_transform f;
    f.m[0][0] = k * c;
    f.m[0][1] = -k * s;
    f.m[0][2] = scx - k * (c * dcx - s * dcy);
    f.m[1][0] = k * s;
    f.m[1][1] = k * c;
    f.m[1][2] = scy - k * (s * dcx + c * dcy);
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
}

struct TPixmanBand
{
    CImage32* src;
    CImage32* dst;
    double angle;
    bool bilinear;
    int top;
    int rows;
};

// Each band wraps its own images: pixman validates an image on use, which is not safe to share.
void PixmanBand(void* task)
{
    const auto* b = static_cast<const TPixmanBand*>(GetTaskFuncParam(task));
    pixman_image_t* s = Wrap(*b->src);
    pixman_image_t* d = Wrap(*b->dst, b->top, b->rows);
    SetViewTransform(s, b->angle, b->bilinear);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, b->top, 0, 0, 0, 0, kViewW, b->rows);
    pixman_image_unref(d);
    pixman_image_unref(s);
}

void BM_PixmanAffine(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kViewW, kViewH);
    pixman_image_t* s = Wrap(src);
    pixman_image_t* d = Wrap(dst);
    SetViewTransform(s, Radians(int(state.range(0))), state.range(1) != 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kViewW, kViewH);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    ViewCounters(state);
}
BENCHMARK(BM_PixmanAffine)->Name("RotZoom/pixman_1thread")->Apply(RotZoomArgs);

void BM_PixmanAffineMT(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kViewW, kViewH);
    const int n = std::max(1, int(NMaxThread()));
    const int rows = (kViewH + n - 1) / n;
    std::vector<TPixmanBand> bands;
    for (int top = 0; top < kViewH; top += rows)
        bands.push_back(TPixmanBand{&src, &dst, Radians(int(state.range(0))), state.range(1) != 0, top,
                                    std::min(rows, kViewH - top)});
    std::vector<void*> params;
    for (TPixmanBand& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        NRunInfo run(PixmanBand);
        NRunTask(&run, params);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    ViewCounters(state);
    state.counters["workers"] = double(n);
}
BENCHMARK(BM_PixmanAffineMT)->Name("RotZoom/pixman_MT")->Apply(RotZoomArgs);

#endif // KV_HAVE_PIXMAN

// The view's merge into a 1920 x 1080 client: at view zoom 1 the canvas image is turned at zoom 1, at view
// zoom 3 it is rendered at 4 and drawn at 0.75 (zoom in percent).
constexpr int kClientW = 1920;
constexpr int kClientH = 1080;

void ViewMergeArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"deg", "zoom%"});
    for (auto [deg, zoom] : {std::pair{30, 100}, std::pair{30, 75}, std::pair{0, 75}})
        b->Args({deg, zoom});
    b->UseRealTime()->Unit(benchmark::kMillisecond);
}

void ClientCounters(benchmark::State& state)
{
    const double px = double(kClientW) * kClientH;
    state.counters["Mpx/s"] = benchmark::Counter(px / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ViewMerge(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kClientW, kClientH);
    const double angle = Radians(int(state.range(0)));
    const double zoom = double(state.range(1)) / 100;
    for (auto _ : state) {
        BltRotZoom32(&dst, &src, angle, zoom, true, nullptr, kCanvas / 2, kCanvas / 2);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    ClientCounters(state);
}
BENCHMARK(BM_ViewMerge)->Name("ViewMerge/vesk_1thread")->Apply(ViewMergeArgs);

#if KV_HAVE_PIXMAN
void BM_ViewMergePixman(benchmark::State& state)
{
    CImage32& src = Canvas();
    CImage32 dst(kClientW, kClientH);
    pixman_image_t* s = Wrap(src);
    pixman_image_t* d = Wrap(dst);
    SetViewTransform(s, Radians(int(state.range(0))), true, 100.0 / double(state.range(1)), kClientW,
                     kClientH);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kClientW, kClientH);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    ClientCounters(state);
}
BENCHMARK(BM_ViewMergePixman)->Name("ViewMerge/pixman_1thread")->Apply(ViewMergeArgs);
#endif

void ThumbCounters(benchmark::State& state)
{
    const double px = double(kBigSide) * kBigSide;
    state.counters["source Mpx/s"] =
        benchmark::Counter(px / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ThumbAverage(benchmark::State& state)
{
    const CImage32& src = Big();
    CImage32 dst(kThumb, kThumb);
    for (auto _ : state) {
        benchmark::DoNotOptimize(Resample(&dst, &src, 0, 0, kThumb, kThumb, StretchAverage));
        benchmark::DoNotOptimize(dst.Buffer());
    }
    ThumbCounters(state);
}
BENCHMARK(BM_ThumbAverage)->Name("Thumb/vesk_average")->UseRealTime()->Unit(benchmark::kMillisecond);

#if KV_HAVE_PIXMAN
void BM_ThumbPixmanBox(benchmark::State& state)
{
    CImage32& src = Big();
    CImage32 dst(kThumb, kThumb);
    pixman_image_t* s = Wrap(src);
    pixman_image_t* d = Wrap(dst);
    const double scale = double(kBigSide) / kThumb;
    pixman_transform t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(s, &t);
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_BOX,
        PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 0, 0);
    pixman_image_set_filter(s, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kThumb, kThumb);
        benchmark::DoNotOptimize(dst.Buffer());
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    ThumbCounters(state);
}
BENCHMARK(BM_ThumbPixmanBox)->Name("Thumb/pixman_box")->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

#if VESK_QT
void BM_ThumbQImage(benchmark::State& state)
{
    CImage32& src = Big();
    const QImage image(reinterpret_cast<const uchar*>(src.PixelAddressNC(0, 0)), kBigSide, kBigSide,
                       qsizetype(kBigSide) * 4, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QImage thumb = image.scaled(kThumb, kThumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb.constBits());
    }
    ThumbCounters(state);
}
BENCHMARK(BM_ThumbQImage)->Name("Thumb/qimage_smooth")->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

// The compositing rotate/zoom (the rotate dialog's preview and a layer-sized image) at 33 degrees, over a
// destination that already holds pixels, beside pixman's OVER composite of the same transform. The source
// is translucent (alpha 200, colour at most the alpha, so premultiplied and straight readings are both
// valid), so every pixel blends.
void CompositeArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"side", "bilinear"});
    for (int side : {280, 4000})
        for (int f : {0, 1})
            b->Args({side, f});
    b->UseRealTime()->Unit(benchmark::kMicrosecond);
}

void PaintTranslucent(CImage32& image)
{
    for (int y = 0; y < image.Height(); ++y) {
        TBpp32* row = image.PixelAddressNC(0, y);
        for (int x = 0; x < image.Width(); ++x)
            row[x] =
                TBpp32(uint8_t((x * 3 + y) % 200), uint8_t((y * 5) % 200), uint8_t(((x ^ y) * 7) % 200), 200);
    }
}

struct TCompositeImages
{
    CImage32 src, dst;
    explicit TCompositeImages(int side) : src(side - 20, side - 20), dst(side, side)
    {
        PaintTranslucent(src);
        Paint(dst);
    }
};

void CompositeCounters(benchmark::State& state, int side)
{
    const double px = double(side) * side;
    state.counters["Mpx/s"] = benchmark::Counter(px / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RotZoomComposite(benchmark::State& state)
{
    const int side = int(state.range(0));
    TCompositeImages im(side);
    const int filter = state.range(1) != 0 ? 1 : 0;
    for (auto _ : state) {
        BltRotZoom(&im.dst, &im.src, filter, nullptr, 0, 0, -Radians(33), 1.0, im.src.Width() / 2,
                   im.src.Height() / 2, 0, 0, side, side, nullptr);
        benchmark::DoNotOptimize(im.dst.Buffer());
    }
    CompositeCounters(state, side);
}
BENCHMARK(BM_RotZoomComposite)->Name("RotZoomOver/vesk")->Apply(CompositeArgs);

#if KV_HAVE_PIXMAN
void BM_PixmanOver(benchmark::State& state)
{
    const int side = int(state.range(0));
    TCompositeImages im(side);
    pixman_image_t* s = Wrap(im.src);
    pixman_image_t* d = Wrap(im.dst);
    const double angle = -Radians(33), c = std::cos(angle), sn = std::sin(angle);
    const double dc = side / 2, scx = im.src.Width() / 2, scy = im.src.Height() / 2;
    pixman_f_transform f;
    f.m[0][0] = c;
    f.m[0][1] = -sn;
    f.m[0][2] = scx - (c * dc - sn * dc);
    f.m[1][0] = sn;
    f.m[1][1] = c;
    f.m[1][2] = scy - (sn * dc + c * dc);
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, state.range(1) != 0 ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr,
                            0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::DoNotOptimize(im.dst.Buffer());
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    CompositeCounters(state, side);
}
BENCHMARK(BM_PixmanOver)->Name("RotZoomOver/pixman")->Apply(CompositeArgs);
#endif

} // namespace
