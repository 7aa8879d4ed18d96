// Texture-mapped layer transforms of a 4096 x 4096 32-bit layer into a 4096 x 4096 destination: rotate-zoom
// (30 degrees, x 1.3; nearest, bilinear, bicubic), a free perspective transform (4096 quads) and a 5 x 5
// mesh at 40 subdivisions (25,600 quads), on one thread (direct Texmap calls) and through the tile-parallel
// program on 2, 4 and 8 workers. Peers on the same images and maps: pixman's transformed composite (OVER;
// nearest, bilinear) and OpenCV's warpAffine and warpPerspective (linear, cubic) on one thread.
// Throughput is in destination megapixels per second (the 4096 x 4096 frame drawn per run).
#include "engine/transform/tile_transform.h"
#include "vesk/runtime/task.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vesk;

// A multiple of the 128-pixel tile, so the layer is exactly 32 x 32 full tiles.
constexpr int kSide = 4096;
// In radians. BM_OpenCvAffine passes its angle as a literal 30.0 degrees, so the two have to be
// changed together.
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;
constexpr double kZoom = 1.3;
// Where the free transform sends the source's corners.
constexpr double kFree[4][2] = {{300, 200}, {3800, 500}, {4000, 3900}, {100, 3600}};

TBpp32 PatternAt(int x, int y)
{
    // The channels wrap at 256, so neighbouring pixels differ and a filter has real blending to
    // do. At (100, 50): red 350 wraps to 94, green is 250, and blue is 86 * 7 = 602, which wraps
    // to 90. Alpha is always 255.
    return TBpp32(uint8_t(x * 3 + y), uint8_t(y * 5), uint8_t((x ^ y) * 7), 255);
}

const CImageTile32& Layer()
{
    // Built once, on the first call, and kept until the process ends, so the benchmarks share one
    // source and don't pay for filling it again.
    static CImageTile32* image = [] {
        auto* im = new CImageTile32(kSide, kSide);
        for (int r = 0; r < (kSide + 127) / 128; ++r)
            for (int c = 0; c < (kSide + 127) / 128; ++c) {
                // The tile is filled to its full 128 x 128, with the tile's column and row turned
                // back into document coordinates.
                CImage32* t = im->AllocTile(c, r);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSetNC(x, y, PatternAt(c * 128 + x, r * 128 + y));
            }
        return im;
    }();
    return *image;
}

void Counters(benchmark::State& state)
{
    // The library multiplies this value by the iteration count and divides by the elapsed time.
    // One frame is 16.78 megapixels, so 100 ms a run reads as about 168 Mpx/s. The whole frame
    // counts, including pixels that the transformed source doesn't cover.
    state.counters["Mpx/s"] =
        benchmark::Counter(double(kSide) * kSide / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Workers 1 draws directly on the calling thread; more go through the tile-parallel program.
struct TThreads
{
    // These initialisers run before the constructor body, so they catch the settings as they were.
    // The object must be a named local: a temporary would restore them before the benchmark had
    // run.
    bool multi = NMultiThread();
    int max = NMaxThread();
    explicit TThreads(int workers)
    {
        NSetMultiThread(workers > 1);
        // With one worker the maximum is left alone, since multithreading is already off.
        if (workers > 1) NSetMaxThread(workers);
    }
    ~TThreads()
    {
        NSetMultiThread(multi);
        NSetMaxThread(max);
    }
};

void BM_RotZoom(benchmark::State& state)
{
    const int filter = int(state.range(0));
    TThreads threads(int(state.range(1)));
    const CImageTile32& src = Layer();
    CImageTile32 dst(kSide, kSide);
    CTexmapInfo info;
    // The argument goes through unchanged: 0 is nearest, 1 bilinear and 2 bicubic.
    info.filter = filter;
    // One untimed run creates the destination tiles.
    CDovidAct::RotZoom32(&info, &dst, &src, kSide / 2.0, kSide / 2.0, kAngle, kZoom, kZoom, false, false);
    for (auto _ : state) {
        CDovidAct::RotZoom32(&info, &dst, &src, kSide / 2.0, kSide / 2.0, kAngle, kZoom, kZoom, false, false);
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_RotZoom)
    ->Name("RotZoom/vesk")
    ->ArgNames({"filter", "workers"})
    ->ArgsProduct({{0, 1, 2}, {1, 2, 4, 8}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Uses the same kFree corners as BM_OpenCvPerspective, in the order top left, top right, bottom
// right, bottom left, so both draw the same map.
TFloatingTransform FreeQuad()
{
    TFloatingTransform f;
    f.SetRect(0, 0, kSide, kSide);
    for (int k = 0; k < 4; ++k)
        f.SetFreeV(k, CVector2<double>(kFree[k][0], kFree[k][1]));
    f.SetPerspective(true);
    return f;
}

void BM_FreePerspective(benchmark::State& state)
{
    TThreads threads(int(state.range(0)));
    const CImageTile32& src = Layer();
    CImageTile32 dst(kSide, kSide);
    CTexmapInfo info;
    info.filter = PGF_BILINEAR;
    const TFloatingTransform f = FreeQuad();
    // An untimed first run, as in BM_RotZoom, so that creating destination tiles isn't measured.
    CDovidAct::FreeTransform32(&info, &dst, &src, f);
    for (auto _ : state) {
        CDovidAct::FreeTransform32(&info, &dst, &src, f);
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_FreePerspective)
    ->Name("FreePersp/vesk_bilinear")
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_Mesh(benchmark::State& state)
{
    TThreads threads(int(state.range(0)));
    const CImageTile32& src = Layer();
    CImageTile32 dst(kSide, kSide);
    CTexmapInfo info;
    info.filter = PGF_BILINEAR;
    TFloatingTransform f;
    f.SetRect(0, 0, kSide, kSide);
    // Moves only the inner 3 x 3 points of the 5 x 5 mesh, so the outline stays put. Offsets are
    // multiples of 80 from -160 to 160, added to each point's present position. Point (1, 1) gets
    // (10 % 5 - 2) * 80 = -160 across and (8 % 5 - 2) * 80 = 80 down.
    for (int j = 1; j < 4; ++j)
        for (int i = 1; i < 4; ++i)
            f.Mesh(i, j) +=
                CVector2<double>(((i * 7 + j * 3) % 5 - 2) * 80.0, ((i * 3 + j * 5) % 5 - 2) * 80.0);
    // With 40 subdivisions the 4 x 4 cells become 160 x 160 = 25,600 quads.
    CDovidAct::Mesh32(&info, &dst, &src, f, 40);
    for (auto _ : state) {
        CDovidAct::Mesh32(&info, &dst, &src, f, 40);
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_Mesh)
    ->Name("Mesh5x5n40/vesk_bilinear")
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The peers read and write flat buffers of the same pixels.
std::vector<uint32_t>& FlatLayer()
{
    // Shared by the pixman and OpenCV rows, which wrap this buffer without copying it, so it must
    // not be resized. The pixels are opaque, so straight and premultiplied colour are the same.
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p[size_t(y) * kSide + x] = PatternAt(x, y).Word();
        return p;
    }();
    return pixels;
}

#if KV_HAVE_PIXMAN

void BM_PixmanRotZoom(benchmark::State& state)
{
    const bool bilinear = state.range(0) != 0;
    std::vector<uint32_t>& srcPixels = FlatLayer();
    std::vector<uint32_t> dstPixels(size_t(kSide) * kSide, 0);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, srcPixels.data(), kSide * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dstPixels.data(), kSide * 4);
    // Destination pixels back to the source: the inverse of the turn and zoom about the two centres.
    const double c = std::cos(kAngle) / kZoom, sn = std::sin(kAngle) / kZoom, mid = kSide / 2.0;
    pixman_f_transform f;
    // One step right in the destination moves about (0.67, -0.38) in the source. The last column
    // keeps the centre fixed: for x it is 2048 - 2152 = -104, which brings (2048, 2048) back to
    // 2048.
    f.m[0][0] = c;
    f.m[0][1] = sn;
    f.m[0][2] = mid - (c * mid + sn * mid);
    f.m[1][0] = -sn;
    f.m[1][1] = c;
    f.m[1][2] = mid - (-sn * mid + c * mid);
    f.m[2][0] = 0;
    f.m[2][1] = 0;
    f.m[2][2] = 1;
    pixman_transform t;
    // Converts to pixman's 16.16 fixed point, whose range of about 32,768 either way leaves room
    // for these offsets.
    pixman_transform_from_pixman_f_transform(&t, &f);
    // The transform belongs to the source image. No repeat mode is set, so samples outside the
    // source are transparent and OVER leaves the destination as it was there.
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
        benchmark::ClobberMemory();
    }
    // The images only borrow the pixel buffers, so they are released while dstPixels is still
    // alive.
    pixman_image_unref(d);
    pixman_image_unref(s);
    Counters(state);
}
BENCHMARK(BM_PixmanRotZoom)
    ->Name("RotZoom/pixman_1thread")
    ->ArgName("bilinear")
    ->Arg(0)
    ->Arg(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif

#if KV_HAVE_OPENCV

void BM_OpenCvAffine(benchmark::State& state)
{
    // Holds OpenCV to the calling thread, as the row's name promises.
    cv::setNumThreads(1);
    const int interp = state.range(0) == 2 ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    cv::Mat src(kSide, kSide, CV_8UC4, FlatLayer().data());
    cv::Mat dst(kSide, kSide, CV_8UC4, cv::Scalar::all(0));
    // This is the forward map from source to destination, and warpAffine inverts it itself. The
    // pixman row has to supply the inverse.
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(kSide / 2.0f, kSide / 2.0f), 30.0, kZoom);
    for (auto _ : state) {
        // BORDER_TRANSPARENT leaves destination pixels alone where the source doesn't reach. The
        // size passed is that of dst, so its buffer is reused and no allocation is timed.
        cv::warpAffine(src, dst, m, dst.size(), interp, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_OpenCvAffine)
    ->Name("RotZoom/opencv_1thread")
    ->ArgName("filter")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_OpenCvPerspective(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int interp = state.range(0) == 2 ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    cv::Mat src(kSide, kSide, CV_8UC4, FlatLayer().data());
    cv::Mat dst(kSide, kSide, CV_8UC4, cv::Scalar::all(0));
    const cv::Point2f from[4] = {{0, 0}, {float(kSide), 0}, {float(kSide), float(kSide)}, {0, float(kSide)}};
    cv::Point2f to[4];
    for (int k = 0; k < 4; ++k)
        to[k] = cv::Point2f(float(kFree[k][0]), float(kFree[k][1]));
    // Solves the 3 x 3 matrix from the four corner pairs, so from and to must list the corners in
    // the same order. It is computed once, outside the timed loop.
    const cv::Mat h = cv::getPerspectiveTransform(from, to);
    for (auto _ : state) {
        cv::warpPerspective(src, dst, h, dst.size(), interp, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
    Counters(state);
}
BENCHMARK(BM_OpenCvPerspective)
    ->Name("FreePersp/opencv_1thread")
    ->ArgName("filter")
    ->Arg(1)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif

} // namespace
