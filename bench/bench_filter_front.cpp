// The filter front's preview road beside the engine filter alone, and the time-lapse frame beside libpng.
//
// Preview: a 5000 x 5000 32-bit document shown in a 1280 x 800 view at zoom 1, 1/4 and 1/16; each preview
// rebuilds the work copy, filters it and redraws the view. The engine row runs the same filter over a
// work copy of the same shown area, so the difference is what the front adds.
// Time-lapse: one 720 x 720 frame (view cache, reduction, changed rectangle, encoding) each iteration,
// the view mirrored in turn so every frame differs whole; beside it libpng writes the same frame with
// filter none at zlib's default level.
#include <benchmark/benchmark.h>

#include <png.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/glue/vormel_lapse.h"
#include "app/glue/vormel_manager.h"
#include "engine/document/engine.h"
#include "engine/filter/box_blur.h"
#include "engine/filter/color_table.h"
#include "engine/filter/table_filter.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/string_convert.h"

using namespace vesk;

namespace {

constexpr int kSide = 5000;

// One controller over a painted document for the whole run.
struct TDoc
{
    std::unique_ptr<VormelManager> manager;
    std::unique_ptr<VormelCanvas> canvas;

    TDoc()
    {
        manager = std::make_unique<VormelManager>();
        canvas = std::make_unique<VormelCanvas>(manager.get());
        canvas->Initialize(kSide, kSide, 350);
        canvas->View()->Resize(1280, 800);
        CDovidLayer* layer = canvas->Engine()->ActiveLayer();
        CImageTile32& img = layer->Img32();
        // One painted tile repeated over the document.
        CImage32 tile;
        tile.Resize(128, 128);
        uint32_t seed = 7;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                seed = seed * 1664525u + 1013904223u;
                *tile.PixelAddressNC(x, y) = TBpp32(uint8_t(seed >> 24), uint8_t(x * 2), uint8_t(y * 2), 255);
            }
        for (int r = 0; r < img.rows; ++r)
            for (int c = 0; c < img.cols; ++c)
                if (CImage32* t = img.AllocTile(c, r)) t->Copy(tile);
        layer->OnUpdate();
    }
    void Zoom(double z)
    {
        CDovidViewInfo* info = canvas->View()->Info();
        info->SetZoom(z);
        info->SetView(0, 0);
    }
};

TDoc& Doc()
{
    static TDoc doc;
    return doc;
}

CLevelTableInfo Levels()
{
    CLevelTableInfo level;
    level.inputBlack = 0.08;
    level.inputWhite = 0.9;
    level.gamma = 1.4;
    return level;
}

void BM_FrontGauss(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0 / double(state.range(0)));
    for (auto _ : state)
        VormelFilter::Gauss_Preview(d.canvas.get(), 10);
    d.canvas->View()->Filter()->WorkClear();
}
BENCHMARK(BM_FrontGauss)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_EngineGauss(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0 / double(state.range(0)));
    CDovidViewFilter* f = d.canvas->View()->Filter();
    CDovidLayer* layer = d.canvas->Engine()->ActiveLayer();
    f->WorkUpdate(32);
    CFilterInfo info;
    SetFilterInfoPreview(info, f, layer);
    const double radius = 10.0 * (f->WorkScale() < 1.0 ? f->WorkScale() : 1.0);
    for (auto _ : state)
        GaussBlurBox(&info, f->Work(0)->work32.get(), radius);
    f->WorkClear();
}
BENCHMARK(BM_EngineGauss)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_FrontLevel(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0 / double(state.range(0)));
    const CLevelTableInfo level = Levels();
    for (auto _ : state)
        VormelFilter::Level_Preview(d.canvas.get(), &level);
    d.canvas->View()->Filter()->WorkClear();
}
BENCHMARK(BM_FrontLevel)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_EngineLevel(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0 / double(state.range(0)));
    const CLevelTableInfo level = Levels();
    CDovidViewFilter* f = d.canvas->View()->Filter();
    f->WorkUpdate(32);
    CFilterInfo info;
    SetFilterInfoPreview(info, f, d.canvas->Engine()->ActiveLayer());
    for (auto _ : state)
        FilterLevel(&info, f->Work(0)->work32.get(), &level, &level, &level);
    f->WorkClear();
}
BENCHMARK(BM_EngineLevel)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_LapseAdd(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0);
    QTemporaryDir dir;
    VormelLapse lapse;
    lapse.Begin(utf8_to_nstring((dir.path() + "/bench.png").toStdString()), 720, 720, 15, true, false, true);
    bool mirror = false;
    for (auto _ : state) {
        mirror = !mirror;
        d.canvas->View()->Info()->SetUseMirror(mirror);
        benchmark::DoNotOptimize(lapse.Add(d.canvas.get(), true, 1));
    }
    d.canvas->View()->Info()->SetUseMirror(false);
    lapse.End();
}
BENCHMARK(BM_LapseAdd)->Unit(benchmark::kMillisecond);

void BM_LibpngFrame(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0);
    QTemporaryDir dir;
    VormelLapse lapse;
    lapse.Begin(utf8_to_nstring((dir.path() + "/frame.png").toStdString()), 720, 720, 15, true, false, true);
    lapse.Add(d.canvas.get(), true, 1);
    const CImage32& frame = lapse.FrameImage();
    for (auto _ : state) {
        FILE* f = std::tmpfile();
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            state.SkipWithError("libpng failed");
            break;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, 720, 720, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_filter(png, 0, PNG_FILTER_NONE);
        png_set_compression_level(png, 6);
        png_write_info(png, info);
        png_set_bgr(png);
        std::vector<png_bytep> rows(720);
        for (int y = 0; y < 720; ++y)
            rows[size_t(y)] = reinterpret_cast<png_bytep>(const_cast<TBpp32*>(frame.PixelAddressNC(0, y)));
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    lapse.End();
}
BENCHMARK(BM_LibpngFrame)->Unit(benchmark::kMillisecond);

// The frame's own encoding, the part of BM_LapseAdd that libpng's row stands beside.
void BM_ApngFrameEncode(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Zoom(1.0);
    QTemporaryDir dir;
    VormelLapse lapse;
    lapse.Begin(utf8_to_nstring((dir.path() + "/encode.png").toStdString()), 720, 720, 15, true, false, true);
    lapse.Add(d.canvas.get(), true, 1);
    CApngEncoder encoder;
    for (auto _ : state) {
        uint8_t* out = nullptr;
        uint64_t size = 0;
        benchmark::DoNotOptimize(encoder.Encode(&out, &size, lapse.FrameImage(), NRECT(0, 0, 720, 720)));
        std::free(out);
    }
    lapse.End();
}
BENCHMARK(BM_ApngFrameEncode)->Unit(benchmark::kMillisecond);

} // namespace
