// The navigator's thumbnail redraw (WidgetNaviMain::CheckDirty) of a 10000 x 10000 document whose layer
// mipmaps are built, into navigators of 200 x 150 and 400 x 300 pixels at device-pixel ratios 1 and 2.
// Beside it, the same down-scale of the merged image by QImage::scaled with smooth transformation and by
// pixman's bilinear composite with a scale transform. The slow-log threshold of the redraw is 101 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "engine/document/engine.h"
#include "engine/document/engine_merged.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "vesk/image/image32.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace vesk;

namespace {

constexpr int kDoc = 10000;

struct TNaviSize
{
    int w, h;
};
const TNaviSize kSizes[] = {{200, 150}, {400, 300}};

// One main window with the document open; the flat picture is the layer's content and the peers' source.
struct NaviDoc
{
    std::unique_ptr<MainWindow> window;
    WidgetCanvas* canvas = nullptr;
    CImage32 flat{kDoc, kDoc};

    NaviDoc()
    {
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
        canvas = window->newCanvas(kDoc, kDoc, 72, kLayer32Bpp);
        for (int y = 0; y < kDoc; ++y) {
            TBpp32* row = flat.PixelAddressNC(0, y);
            for (int x = 0; x < kDoc; ++x)
                row[x] = TBpp32(uint8_t(x * 7 + y), uint8_t(x ^ y), uint8_t(y * 3), 255);
        }
        CDovidEngine* e = canvas->Canvas()->Engine();
        CDovidLayer* l = e->ActiveLayer();
        l->Img32().Set(flat);
        l->UpdateBoundRect();
        l->ResizeMipmap();
        l->Mipmap32().UpdateAll();
        if (e->Merged()) {
            e->Merged()->UpdateMerged();
            e->Merged()->BuildMergedAll();
        }
        QApplication::processEvents();
    }

    QImage Source() const
    {
        const qsizetype stride = kDoc > 1 ? reinterpret_cast<const uchar*>(flat.PixelAddressNC(0, 1)) -
                                                reinterpret_cast<const uchar*>(flat.PixelAddressNC(0, 0))
                                          : qsizetype(kDoc) * 4;
        return QImage(reinterpret_cast<const uchar*>(flat.PixelAddressNC(0, 0)), kDoc, kDoc, stride,
                      QImage::Format_ARGB32_Premultiplied);
    }
};

NaviDoc& Doc()
{
    static NaviDoc* doc = new NaviDoc; // kept: it must not outlive the application object at exit
    return *doc;
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int size = 0; size < 2; ++size)
        for (int ratio = 1; ratio <= 2; ++ratio)
            b->Args({size, ratio});
}

// The navigator's panel in device pixels, and the fitted size of the document's square in it.
void PanelOf(const benchmark::State& state, int& w, int& h, int& fit)
{
    const TNaviSize s = kSizes[state.range(0)];
    w = s.w * int(state.range(1));
    h = s.h * int(state.range(1));
    fit = std::min(w, h);
}

void BM_NaviCheckDirty(benchmark::State& state)
{
    NaviDoc& d = Doc();
    WidgetNavi* navi = d.window->naviPanel();
    int w = 0, h = 0, fit = 0;
    PanelOf(state, w, h, fit);
    CDovidView* view = d.canvas->Canvas()->View();
    CDovidEngine* e = d.canvas->Canvas()->Engine();
    navi->thumbnail->navigator.OnResize(view, w, h, true, 0, true);
    for (auto _ : state) {
        e->Merged()->DirtyRect()->Set(0, 0, kDoc, kDoc);
        navi->thumbnail->CheckDirty();
        benchmark::DoNotOptimize(e->Preview1().PixelAddressNC(0, 0));
    }
    state.counters["preview_w"] = double(e->Preview1().Width());
}
BENCHMARK(BM_NaviCheckDirty)->Apply(Args)->Unit(benchmark::kMillisecond);

void BM_QImageScaledSmooth(benchmark::State& state)
{
    const QImage source = Doc().Source();
    int w = 0, h = 0, fit = 0;
    PanelOf(state, w, h, fit);
    for (auto _ : state) {
        QImage scaled = source.scaled(fit, fit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
}
BENCHMARK(BM_QImageScaledSmooth)->Apply(Args)->Unit(benchmark::kMillisecond);

#if KV_HAVE_PIXMAN
void BM_PixmanBilinear(benchmark::State& state)
{
    NaviDoc& d = Doc();
    int w = 0, h = 0, fit = 0;
    PanelOf(state, w, h, fit);
    const int stride = int(reinterpret_cast<const uint8_t*>(d.flat.PixelAddressNC(0, 1)) -
                           reinterpret_cast<const uint8_t*>(d.flat.PixelAddressNC(0, 0)));
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, kDoc, kDoc, reinterpret_cast<uint32_t*>(d.flat.PixelAddressNC(0, 0)), stride);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, fit, fit, nullptr, 0);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kDoc) / fit),
                                pixman_double_to_fixed(double(kDoc) / fit));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, fit, fit);
        benchmark::DoNotOptimize(pixman_image_get_data(dst));
    }
    pixman_image_unref(dst);
    pixman_image_unref(src);
}
BENCHMARK(BM_PixmanBilinear)->Apply(Args)->Unit(benchmark::kMillisecond);
#endif

} // namespace
