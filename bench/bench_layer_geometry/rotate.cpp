// Free rotation of a 4000 x 4000 opaque 32-bit layer by 45 degrees into its grown image, on one thread:
// the tile kernel alone (bilinear and bicubic), the whole layer turn (copy, kernel, collapse and the
// refresh of the derived data), and pixman's affine bilinear transform and OpenCV's warpAffine (bilinear
// and bicubic, one thread) on the same pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/layer/layer.h"
#include "vesk/geometry/rect.h"
#include "vesk/transform/tile_rotzoom.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

using namespace vesk;

namespace {

constexpr int kSide = 4000;
constexpr double kAngle = 3.14159265358979323846 / 4;

TBpp32 Pixel(int x, int y, uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    const uint8_t n = uint8_t(s >> 24);
    return TBpp32(uint8_t(x + n / 8), uint8_t(y + n / 8), uint8_t((x + y) / 2), 255);
}

// The same pixels as one flat buffer (rows of kSide) and as a tile image.
const std::vector<TBpp32>& Flat()
{
    static const std::vector<TBpp32> pixels = [] {
        std::vector<TBpp32> p(size_t(kSide) * kSide);
        uint32_t s = 7;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p[size_t(y) * kSide + x] = Pixel(x, y, s);
        return p;
    }();
    return pixels;
}

void FillTiles(CImageTile32& img)
{
    const std::vector<TBpp32>& p = Flat();
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c) {
            CImage32* t = img.AllocTile(c, r);
            for (int y = 0; y < 128 && r * 128 + y < kSide; ++y)
                for (int x = 0; x < 128 && c * 128 + x < kSide; ++x)
                    t->PixelSetNC(x, y, p[size_t(r * 128 + y) * kSide + c * 128 + x]);
        }
}

// The grown size of the turned layer: bounding box plus 4.
int Grown()
{
    const NRECT r(0, 0, kSide, kSide);
    double w = 0, h = 0;
    MinRotRect(&r, kAngle, &w, &h);
    return int(w + 4);
}

void BM_TileRotZoom45(benchmark::State& state)
{
    const int filter = int(state.range(0));
    CImageTile32 src(kSide, kSide);
    FillTiles(src);
    const int side = Grown();
    CImageTile32 dst(side, side);
    for (auto _ : state) {
        state.PauseTiming();
        dst.Resize(side, side);
        state.ResumeTiming();
        BltRotZoom(&dst, &src, filter, nullptr, 0, 0, kAngle, 1.0, kSide * 0.5, kSide * 0.5, 0, 0, side,
                   side);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_TileRotZoom45)
    ->Arg(PGF_BILINEAR)
    ->Arg(PGF_BICUBIC)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LayerRotate45(benchmark::State& state)
{
    const auto filter = TPixelGetFilter(state.range(0));
    CDovidLayer original;
    original.Initialize(kLayer32Bpp, kSide, kSide, nullptr);
    FillTiles(original.Img32());
    for (auto _ : state) {
        state.PauseTiming();
        auto layer = std::make_unique<CDovidLayer>();
        layer->Initialize(kLayer32Bpp, kSide, kSide, nullptr);
        layer->Img32().Copy(original.Img32());
        state.ResumeTiming();
        benchmark::DoNotOptimize(layer->Rotate(kAngle, filter));
        state.PauseTiming();
        layer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LayerRotate45)
    ->Arg(PGF_BILINEAR)
    ->Arg(PGF_BICUBIC)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if KV_HAVE_PIXMAN
// Destination pixel (x, y) samples the source at the same position as the layer turn: the rotation
// about the destination's centre onto the source's centre.
void BM_PixmanRotate45(benchmark::State& state)
{
    std::vector<uint32_t> srcBits(size_t(kSide) * kSide);
    const std::vector<TBpp32>& p = Flat();
    for (size_t i = 0; i < srcBits.size(); ++i)
        srcBits[i] = p[i].Word();
    const int side = Grown();
    std::vector<uint32_t> dstBits(size_t(side) * side);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, srcBits.data(), kSide * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dstBits.data(), side * 4);
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    const double hx = side / 2, cx = kSide * 0.5;
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    // u = c (x - hx) - s (y - hx) + cx, v = s (x - hx) + c (y - hx) + cx.
    t.matrix[0][0] = pixman_double_to_fixed(c);
    t.matrix[0][1] = pixman_double_to_fixed(-s);
    t.matrix[0][2] = pixman_double_to_fixed(cx - c * hx + s * hx);
    t.matrix[1][0] = pixman_double_to_fixed(s);
    t.matrix[1][1] = pixman_double_to_fixed(c);
    t.matrix[1][2] = pixman_double_to_fixed(cx - s * hx - c * hx);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, side, side);
        benchmark::DoNotOptimize(dstBits.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanRotate45)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

#if KV_HAVE_OPENCV
void BM_OpenCVWarpAffine45(benchmark::State& state)
{
    const int interpolation = state.range(0) == PGF_BICUBIC ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    const std::vector<TBpp32>& p = Flat();
    cv::Mat src(kSide, kSide, CV_8UC4, const_cast<TBpp32*>(p.data()));
    const int side = Grown();
    cv::Mat dst(side, side, CV_8UC4);
    const double c = std::cos(kAngle), s = std::sin(kAngle);
    const double hx = side / 2, cx = kSide * 0.5;
    // The map from destination to source, as the layer turn samples.
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, -s, cx - c * hx + s * hx, s, c, cx - s * hx - c * hx);
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    for (auto _ : state) {
        cv::warpAffine(src, dst, m, dst.size(), interpolation | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(threads);
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(BM_OpenCVWarpAffine45)
    ->Arg(PGF_BILINEAR)
    ->Arg(PGF_BICUBIC)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
