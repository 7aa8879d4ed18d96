// The document thumbnail: a 7680 x 4320 document of 20 32-bit layers drawn into 256 x 256 from its
// mipmaps, beside Qt's smooth scaling of the same document flattened beforehand (the flattening is not
// timed). The thumbnail should win: it reads a level at most twice the target size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view_misc.h"
#include "vesk/blend/blt_info.h"

// After the engine's headers: Qt's keyword macros would clash with their names.
#include <QImage>

namespace {

using namespace vesk;

constexpr int kDocW = 7680, kDocH = 4320, kLayers = 20, kThumb = 256;

// Each layer a translucent 1920 x 1080 block at its own place, pyramids built.
struct CThumbDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};

    CThumbDoc()
    {
        e.Initialize(kDocW, kDocH);
        e.SetCheckerBG(false);
        for (int i = 0; i < kLayers; ++i) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(kLayer32Bpp, kDocW, kDocH, &e);
            l->SetID(i + 1);
            CBltInfo<TBpp32> fill(kBltCopy);
            fill.color =
                TBpp32(uint8_t(40 + 10 * i), uint8_t(200 - 7 * i), uint8_t(13 * i), uint8_t(160 + 4 * i));
            l->Img32().Fill(&fill, (i % 5) * 1440, (i / 5) * 1000, 1920, 1080);
            l->OnUpdate(false);
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(0);
        e.CacheThroughFolderFast(false);
    }
};

CThumbDoc& Doc()
{
    static CThumbDoc* doc = new CThumbDoc();
    return *doc;
}

void BM_ThumbnailDrawThumbnail(benchmark::State& state)
{
    CThumbDoc& doc = Doc();
    CImage32 thumb(kThumb, kThumb);
    for (auto _ : state) {
        CDovidViewMisc::DrawThumbnail(&doc.e, thumb);
        benchmark::DoNotOptimize(thumb.PixelAddress(0, 0));
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kDocW) * kDocH * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThumbnailDrawThumbnail)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ThumbnailQImageScaled(benchmark::State& state)
{
    CThumbDoc& doc = Doc();
    static std::unique_ptr<QImage> flat;
    if (!flat) {
        CImage32 full(kDocW, kDocH);
        CDovidViewMisc::MipmapParam param;
        param.color = doc.e.BackgroundColor();
        CDovidViewMisc::DrawMipmap(doc.e, full, 1.0, param, -1, 0);
        flat = std::make_unique<QImage>(kDocW, kDocH, QImage::Format_ARGB32);
        for (int y = 0; y < kDocH; ++y)
            std::memcpy(flat->scanLine(y), full.PixelAddress(0, y), size_t(kDocW) * 4);
    }
    for (auto _ : state) {
        QImage thumb = flat->scaled(kThumb, kThumb, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(thumb.constBits());
    }
    state.counters["Mpx/s"] = benchmark::Counter(double(kDocW) * kDocH * 1e-6 * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ThumbnailQImageScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
