// File > Export of a large document, step by step as the command times them (composite, opaque over
// white, area-average reduction to a size limit, the toolkit image, the pixel copy, the PNG write), beside
// libpng at the same zlib level for the write and libswscale's area filter for the reduction; and the
// animated-GIF export's frame rate at full HD.
#include <benchmark/benchmark.h>

#include <png.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/commands/main_misc.h"
#include "app/glue/qt_image.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "formats/codec/gif_encoder.h"
#include "vesk/image/image_blit.h"
#include "vesk/transform/resample.h"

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

} // namespace

BENCHMARK(BM_ExportRasterize)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportOpaque)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportStretch)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerSwsArea)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportNewQImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSetQtImage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ExportSave)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PeerLibpng)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_AnimatedGifFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
