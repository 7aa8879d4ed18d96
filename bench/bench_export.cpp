// File > Export of a large document, step by step as the command times them (composite, opaque over
// white, area-average reduction to a size limit, the toolkit image, the pixel copy, the PNG write), beside
// libpng at the same zlib level for the write and libswscale's area filter for the reduction; and the
// animated-GIF export's frame rate at full HD, and the APNG-to-GIF conversion's step for a frame of one
// changed pixel. The PNG write of the exports (ours, the toolkit's that it
// replaced, and ImageMagick's at its default settings) on a 4096 x 4096 part of the composite and on
// 2048 x 2048 pictures of other kinds, with the file sizes.
#include <benchmark/benchmark.h>

#include <png.h>
#include <sys/resource.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/glue/png_write.h"
#include "app/glue/qt_image.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "formats/codec/gif_encoder.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image_blit.h"
#include "vesk/transform/resample.h"
// Last: its headers define macros that clash with engine names.
#if KV_HAVE_MAGICKPP
#include <Magick++.h>
#endif

using namespace vesk;

namespace {

constexpr int kSide = 8192;
constexpr int kLayers = 20;
constexpr int kLimit = 2048;
constexpr double kMpx = double(kSide) * kSide / 1e6;

uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    return x ^ (x >> 16);
}

// A transparent-background document: a dense painted bottom layer and 19 layers of scattered shapes.
struct CDocument
{
    CDovidEngineParam param;
    CDovidEngine e{param};

    CDocument()
    {
        e.Initialize(kSide, kSide);
        e.SetCheckerBG(true);
        CImage32 row(kSide, 128);
        int id = 1;
        uint32_t seed = 99;
        for (int i = 0; i < kLayers; ++i) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(kLayer32Bpp, kSide, kSide, &e);
            l->SetID(id++);
            if (i == 0) {
                // Soft gradients with a little noise: what a painted background compresses like.
                for (int band = 0; band < kSide / 128; ++band) {
                    for (int y = 0; y < 128; ++y) {
                        TBpp32* p = row.PixelAddressNC(0, y);
                        const int gy = band * 128 + y;
                        for (int x = 0; x < kSide; ++x) {
                            const uint8_t n = uint8_t(Hash(uint32_t(x * 31 + gy * 7919)) & 7);
                            p[x] = TBpp32(uint8_t(x >> 5) + n, uint8_t(gy >> 5) + n, uint8_t((x + gy) >> 6),
                                          0xC0);
                        }
                    }
                    CBltInfo<TBpp32> info(kBltCopy);
                    CImageTile32::Blt(&info, &l->Img32(), 0, band * 128, &row, 0, 0, kSide, 128);
                }
                continue;
            }
            for (int k = 0; k < 24; ++k) {
                seed = Hash(seed + 0x9e3779b9u);
                CBltInfo<TBpp32> info(kBltCopy);
                info.color = TBpp32(uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16),
                                    uint8_t(128 + (seed >> 25)));
                const int x = int(Hash(seed) % (kSide - 600)), y = int(Hash(seed ^ 5) % (kSide - 600));
                l->Img32().Fill(&info, x, y, 600, 400);
            }
        }
        e.SetActive(e.LayerCount() - 1);
    }

    static CDocument& Get()
    {
        static CDocument document;
        return document;
    }
};

CRasterizeOption Option()
{
    CRasterizeOption opt;
    opt.SetBGColor(CDocument::Get().e, TBpp32::FromWord(0));
    opt.ColorTransform = 1;
    return opt;
}

// The composite the later steps start from, flattened over white as an opaque PNG export makes it.
CImageTile32& Composite()
{
    static std::unique_ptr<CImageTile32> image = [] {
        auto out = std::make_unique<CImageTile32>(kSide, kSide);
        RasterizeFast(out.get(), nullptr, &CDocument::Get().e, Option(), nullptr);
        for (int r = 0; r < out->rows; ++r)
            for (int c = 0; c < out->cols; ++c)
                if (CImage32* t = out->AllocTile(c, r))
                    t->Filter(FilterFlatten, TBpp32::FromWord(0xFFFFFFFF));
        return out;
    }();
    return *image;
}

QImage& Picture()
{
    static QImage picture = [] {
        QImage q(kSide, kSide, QImage::Format_RGB888);
        SetQtImage24(Composite(), q, 350);
        return q;
    }();
    return picture;
}

void Rate(benchmark::State& state)
{
    state.counters["Mpx/s"] =
        benchmark::Counter(kMpx * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ExportRasterize(benchmark::State& state)
{
    CDocument& d = CDocument::Get();
    for (auto _ : state) {
        CImageTile32 out(kSide, kSide);
        RasterizeFast(&out, nullptr, &d.e, Option(), nullptr);
        benchmark::DoNotOptimize(out.tiles);
    }
    Rate(state);
}

void BM_ExportOpaque(benchmark::State& state)
{
    CDocument& d = CDocument::Get();
    CImageTile32 out(kSide, kSide);
    for (auto _ : state) {
        state.PauseTiming();
        RasterizeFast(&out, nullptr, &d.e, Option(), nullptr);
        state.ResumeTiming();
        for (int r = 0; r < out.rows; ++r)
            for (int c = 0; c < out.cols; ++c)
                if (CImage32* t = out.AllocTile(c, r)) t->Filter(FilterFlatten, TBpp32::FromWord(0xFFFFFFFF));
    }
    Rate(state);
}

void BM_ExportStretch(benchmark::State& state)
{
    CImageTile32& src = Composite();
    for (auto _ : state) {
        CImageTile32 small(kLimit, kLimit);
        ResampleTile(&small, &src, 0, 0, kLimit, kLimit, StretchAverage, nullptr);
        benchmark::DoNotOptimize(small.tiles);
    }
    Rate(state);
}

void BM_PeerSwsArea(benchmark::State& state)
{
    CImage32 flat;
    Composite().CopyTo(flat);
    std::vector<uint8_t> out(size_t(kLimit) * kLimit * 4);
    SwsContext* sws = sws_getContext(kSide, kSide, AV_PIX_FMT_BGRA, kLimit, kLimit, AV_PIX_FMT_BGRA, SWS_AREA,
                                     nullptr, nullptr, nullptr);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(flat.Buffer())};
    const int srcStride[1] = {kSide * 4};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {kLimit * 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, src, srcStride, 0, kSide, dst, dstStride));
    sws_freeContext(sws);
    Rate(state);
}

void BM_ExportNewQImage(benchmark::State& state)
{
    for (auto _ : state) {
        QImage q(kSide, kSide, QImage::Format_RGB888);
        benchmark::DoNotOptimize(q.bits());
    }
}

void BM_ExportSetQtImage(benchmark::State& state)
{
    CImageTile32& src = Composite();
    QImage q(kSide, kSide, QImage::Format_RGB888);
    for (auto _ : state) {
        SetQtImage24(src, q, 350);
        benchmark::DoNotOptimize(q.bits());
    }
    Rate(state);
}

void BM_ExportSave(benchmark::State& state)
{
    const QImage& q = Picture();
    for (auto _ : state) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        benchmark::DoNotOptimize(q.save(&buffer, "png", -1));
        state.counters["bytes"] = double(bytes.size());
    }
    Rate(state);
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// The same RGB rows through libpng at zlib's default level, with its default filter choice.
void BM_PeerLibpng(benchmark::State& state)
{
    const QImage& q = Picture();
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(q.constScanLine(y));
    for (auto _ : state) {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_write_fn(png, &out, &WriteToVector, nullptr);
        png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        state.counters["bytes"] = double(out.size());
    }
    Rate(state);
}

// The PNG pictures: the composite's top-left 4096 x 4096 and 2048 x 2048 pictures of other kinds.
enum TPngPicture { kPngComposite, kPngLineArt, kPngFlats, kPngGradient, kPngNoise, kPngRampNoise, kPngAlpha };

QImage MakePngPicture(int kind)
{
    if (kind == kPngComposite) return Picture().copy(0, 0, 4096, 4096);
    constexpr int s = 2048;
    QImage q(s, s, kind == kPngAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    q.setDotsPerMeterX(13780);
    q.setDotsPerMeterY(13780);
    for (int y = 0; y < s; ++y) {
        uint8_t* row = q.scanLine(y);
        for (int x = 0; x < s; ++x) {
            const uint32_t h = Hash(uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u);
            // Distance to the nearest of a few ink strokes: anti-aliased black lines on white.
            const double wave = std::fmod(std::fabs(std::sin(x * 0.01) * 80 + y * 0.7 - x * 0.3), 40.0);
            const double ring = std::fabs(std::hypot(x - s / 2.0, y - s / 2.0) - s / 3.0);
            const double d = std::min(wave, ring);
            const int ink = d < 1.5 ? 0 : d < 2.5 ? int((d - 1.5) * 255) : 255;
            uint8_t r = 0, g = 0, b = 0, a = 255;
            switch (kind) {
            case kPngLineArt:
                r = g = b = uint8_t(ink);
                break;
            case kPngFlats: {
                // Flat colours per cell of the strokes, the ink over them.
                const uint32_t cell = Hash(uint32_t(x / 300 + 7 * (y / 260)));
                r = uint8_t((cell & 0xFF) * ink / 255);
                g = uint8_t(((cell >> 8) & 0xFF) * ink / 255);
                b = uint8_t(((cell >> 16) & 0xFF) * ink / 255);
                break;
            }
            case kPngGradient:
                r = uint8_t(x * 255 / s), g = uint8_t(y * 255 / s), b = uint8_t((x + y) * 255 / (2 * s));
                break;
            case kPngNoise:
                r = uint8_t(h), g = uint8_t(h >> 8), b = uint8_t(h >> 16);
                break;
            case kPngRampNoise:
                r = uint8_t(x * 255 / s), g = uint8_t(h), b = uint8_t(y * 255 / s);
                break;
            default: {
                const double e = std::hypot(x - s / 2.0, y - s / 2.0) / (s / 2.5);
                a = e < 1 ? uint8_t(255 * (1 - e * e)) : 0;
                r = a ? uint8_t(200 + (h & 3)) : 0, g = a ? uint8_t(x * 255 / s) : 0,
                b = a ? uint8_t(y * 255 / s) : 0;
                break;
            }
            }
            if (kind == kPngAlpha)
                reinterpret_cast<uint32_t*>(row)[x] =
                    uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            else
                row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
        }
    }
    return q;
}

const QImage& PngPicture(int kind)
{
    static QImage made[kPngAlpha + 1];
    if (made[kind].isNull()) made[kind] = MakePngPicture(kind);
    return made[kind];
}

const char* const kPngNames[] = {"composite 4096", "line art",   "flats", "gradient",
                                 "noise",          "ramp+noise", "alpha"};

// Processor time of every thread of the process: the writer's helpers on the CPU pool count too.
double ProcessCpuMs()
{
    rusage use{};
    ::getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-3;
}

void PngRate(benchmark::State& state, const QImage& q, size_t bytes, double cpuMs)
{
    state.counters["bytes"] = double(bytes);
    state.counters["all_threads_cpu_ms"] = cpuMs / double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["Mpx/s"] = benchmark::Counter(
        double(q.width()) * q.height() * 1e-6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kPngNames[state.range(0)]);
}

// One writer over the picture of the row's kind, into memory.
template <class TWrite> void PngWrite(benchmark::State& state, TWrite write)
{
    const QImage& q = PngPicture(int(state.range(0)));
    QByteArray bytes;
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        bytes.clear();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!write(q, buffer)) state.SkipWithError("write failed");
    }
    PngRate(state, q, size_t(bytes.size()), ProcessCpuMs() - cpu);
}

// The exports' PNG writer.
void BM_PngOurs(benchmark::State& state)
{
    PngWrite(state, [](const QImage& q, QBuffer& buffer) { return NWritePng(q, buffer); });
}

// The toolkit's writer the exports used before: libpng's filter choice at zlib level 6.
void BM_PngQt(benchmark::State& state)
{
    PngWrite(state, [](const QImage& q, QBuffer& buffer) { return q.save(&buffer, "png", -1); });
}

#if KV_HAVE_MAGICKPP
// ImageMagick's PNG writer at its defaults on the same pixels, read into its image before the clock starts.
void BM_PngMagick(benchmark::State& state)
{
    Magick::InitializeMagick(nullptr);
    const QImage& q = PngPicture(int(state.range(0)));
    const bool alpha = q.format() == QImage::Format_ARGB32;
    const QImage rgb = q.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::vector<uint8_t> packed;
    const size_t line = size_t(q.width()) * (alpha ? 4 : 3);
    for (int y = 0; y < q.height(); ++y)
        packed.insert(packed.end(), rgb.constScanLine(y), rgb.constScanLine(y) + line);
    Magick::Image image(size_t(q.width()), size_t(q.height()), alpha ? "RGBA" : "RGB", Magick::CharPixel,
                        packed.data());
    image.magick("PNG");
    size_t size = 0;
    const double cpu = ProcessCpuMs();
    for (auto _ : state) {
        Magick::Blob blob;
        image.write(&blob);
        size = blob.length();
    }
    PngRate(state, q, size, ProcessCpuMs() - cpu);
}
#endif

// Animated GIF frames of 1920 x 1080: the pixel data and one encoded frame each, over a moving picture.
void BM_AnimatedGifFrame(benchmark::State& state)
{
    constexpr int w = 1920, h = 1080;
    CImage32 frame(w, h);
    msf_gif_alpha_threshold = 0;
    msf_gif_repeat_count = 0;
    msf_gif_state gif = {};
    msf_gif_begin(&gif, w, h);
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int y = 0; y < h; ++y) {
            TBpp32* p = frame.PixelAddressNC(0, y);
            for (int x = 0; x < w; ++x)
                p[x] = TBpp32(uint8_t(x + k), uint8_t(y), uint8_t((x ^ y) + 3 * k), 0xFF);
        }
        ++k;
        state.ResumeTiming();
        std::vector<uint8_t> data = MainMisc::GetGifData(frame);
        benchmark::DoNotOptimize(msf_gif_frame(&gif, data.data(), 12, 16, w * 4));
    }
    msf_gif_free(msf_gif_end(&gif));
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The APNG-to-GIF conversion's step for one frame of a recording that changes one pixel a frame on a
// 4000 x 4000 canvas: the kept picture brought up to date from the reader's canvas, the encoder's pixels
// made of it and the frame encoded. Whole is the step as it was (the canvas copied, every pixel read one at
// a time, the frame cooked and written whole); Changed does the same frames' work on the changed pixel only.
// The GIFs of the two decode to the same frames.
constexpr int kGifSide = 4000;

struct CRecordingFrames
{
    CImage32 canvas{kGifSide, kGifSide};
    CImage32 picture{kGifSide, kGifSide};
    msf_gif_state gif = {};
    int k = 0;

    CRecordingFrames()
    {
        canvas.Fill(TBpp32(0x80, 0x80, 0x80, 0xFF));
        picture.Copy(canvas);
        msf_gif_alpha_threshold = 0;
        msf_gif_repeat_count = 0;
        msf_gif_begin(&gif, kGifSide, kGifSide);
        std::vector<uint8_t> first = MainMisc::GetGifData(picture);
        msf_gif_frame(&gif, first.data(), 7, 16, kGifSide * 4);
    }
    ~CRecordingFrames() { msf_gif_free(msf_gif_end(&gif)); }

    // The next frame's pixel on the reader's canvas.
    NRECT Next()
    {
        ++k;
        const NRECT r(k % kGifSide, k / kGifSide % kGifSide, 1, 1);
        canvas.PixelSetNC(r.x, r.y, TBpp32(uint8_t(k), uint8_t(k >> 8), 0x40, 0xFF));
        return r;
    }
};

void BM_GifConversionFrameWhole(benchmark::State& state)
{
    CRecordingFrames frames;
    for (auto _ : state) {
        frames.Next();
        frames.picture.Copy(frames.canvas);
        std::vector<uint8_t> data(size_t(kGifSide) * kGifSide * 4);
        uint8_t* out = data.data();
        for (int y = 0; y < kGifSide; ++y)
            for (int x = 0; x < kGifSide; ++x) {
                const TBpp32 c = frames.picture.PixelGet(x, y);
                *out++ = c.r;
                *out++ = c.g;
                *out++ = c.b;
                *out++ = c.a;
            }
        benchmark::DoNotOptimize(msf_gif_frame(&frames.gif, data.data(), 7, 16, kGifSide * 4));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GifConversionFrameChanged(benchmark::State& state)
{
    CRecordingFrames frames;
    std::vector<uint8_t> data = MainMisc::GetGifData(frames.picture);
    for (auto _ : state) {
        const NRECT r = frames.Next();
        frames.picture.Blt(&frames.canvas, &r);
        MainMisc::PutGifData(frames.picture, r, data.data());
        benchmark::DoNotOptimize(
            msf_gif_frame_rect(&frames.gif, data.data(), 7, 16, kGifSide * 4, r.x, r.y, r.width, r.height));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ExportRasterize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportOpaque)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportStretch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerSwsArea)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportNewQImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSetQtImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerLibpng)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PngOurs)
    ->DenseRange(kPngComposite, kPngAlpha)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_PngQt)
    ->DenseRange(kPngComposite, kPngAlpha)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
#if KV_HAVE_MAGICKPP
BENCHMARK(BM_PngMagick)
    ->DenseRange(kPngComposite, kPngAlpha)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
#endif
BENCHMARK(BM_AnimatedGifFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_GifConversionFrameWhole)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_GifConversionFrameChanged)->Unit(benchmark::kMillisecond)->Iterations(1000);
