// The animation playback window of a 3840 x 2160 animation with 24 and 120 frames (one 32-bit top-level
// layer each, a 960 x 540 block of content per frame; base frame off and on), its picture area at
// 1920 x 1080 and 3840 x 2160:
// - the render of one frame for the cache (composite, area-average scale, flatten, border), beside
//   pixman's OVER chain of the same layers onto white and pixman's separable box downscale;
// - one cached tick (cache copy, gradient, blend, widget paint), beside a memcpy of the picture and
//   QPainter::drawImage;
// - the sustained rate at the 60 fps setting over 10 s, every frame cached;
// - the cache held after a 300-frame loop at 1920 x 1080 against its budget (lowered to 512 MiB here, so
//   that the run stays small on a shared machine);
// - the onion-skin rebuild that a click on a layer of an animation document costs, on a 4000 x 3000
//   canvas of 11 sparse 32-bit frames with one and three onion frames a side: as the document chooses
//   each frame's road, beside every frame taken by the plain copy of its pixels and every frame taken by
//   the compositor.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_onion_play.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "vesk/image/image32.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace vesk;

namespace {

constexpr int kW = 3840, kH = 2160;
constexpr int kBlockW = 960, kBlockH = 540;

// The content of frame k: an opaque block at a place of its own over a transparent layer.
void Block(int k, int& x, int& y)
{
    x = (k * 397) % (kW - kBlockW);
    y = (k * 211) % (kH - kBlockH);
}

TBpp32 Pixel(int k, int x, int y)
{
    return TBpp32(uint8_t(x + k), uint8_t(y * 3), uint8_t(x ^ y), 255);
}

struct TPlayDoc
{
    std::unique_ptr<MainWindow> window;
    WidgetCanvas* canvas = nullptr;
    DialogOnionPlay* play = nullptr;
    int frames = 0;
    // Flat copies of the first two frames for the peers.
    std::vector<uint32_t> flat[2];

    TPlayDoc()
    {
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->show();
        QApplication::processEvents();
    }

    void Open(int n)
    {
        if (frames == n) return;
        if (canvas) {
            // Marked saved, the old document's window closes without a question.
            canvas->Canvas()->Engine()->Save();
            if (QWidget* sub = canvas->parentWidget()) sub->close();
            QApplication::processEvents();
        }
        canvas = window->newCanvas(kW, kH, 72, kLayer32Bpp);
        CDovidEngine* e = canvas->Canvas()->Engine();
        for (int k = 1; k < n; ++k)
            e->AddLayer32(false, false);
        for (int k = 0; k < n; ++k) {
            CDovidLayer* layer = e->LayerAt(k);
            int bx = 0, by = 0;
            Block(k, bx, by);
            CImageTile32& img = layer->Img32();
            for (int y = by; y < by + kBlockH; ++y)
                for (int x = bx; x < bx + kBlockW; ++x)
                    img.PixelSet(x, y, Pixel(k, x, y));
            e->SetLayerEdit(layer);
            if (k < 2) {
                flat[k].assign(size_t(kW) * kH, 0);
                for (int y = by; y < by + kBlockH; ++y)
                    for (int x = bx; x < bx + kBlockW; ++x)
                        flat[k][size_t(y) * kW + x] = Pixel(k, x, y).Word();
            }
        }
        e->Animation()->SetEnabled(true);
        frames = n;
        if (!play) {
            window->form()->action_AnimeOnionPlay->trigger();
            play = gDialogOnionPlay;
        } else if (!play->isVisible()) {
            play->show();
        }
        play->timer->stop();
        // The edits above are fresh; the window's clock runs ahead so that none of them holds playback.
        WidgetOnionFrame::SetClock([] { return NTick() + 10000; });
    }

    // The picture area at a size in device pixels.
    void Area(int w, int h)
    {
        play->frame->setFixedSize(w, h);
        play->resize(w + 40, h + 120);
        QApplication::processEvents();
        play->frame->ResizeNow();
    }

    void Base(bool on) { canvas->Canvas()->Engine()->Animation()->SetFirstFrameAlways(on); }
};

TPlayDoc& Doc()
{
    static TPlayDoc* doc = new TPlayDoc; // kept: it must not outlive the application object at exit
    return *doc;
}

const int kAreas[2][2] = {{1920, 1080}, {3840, 2160}};

void Args(benchmark::internal::Benchmark* b)
{
    for (int n : {24, 120})
        for (int base = 0; base < 2; ++base)
            for (int area = 0; area < 2; ++area)
                b->Args({n, base, area});
}

void Setup(const benchmark::State& state)
{
    TPlayDoc& d = Doc();
    d.Open(int(state.range(0)));
    d.Base(state.range(1) != 0);
    d.Area(kAreas[state.range(2)][0], kAreas[state.range(2)][1]);
}

// One frame rendered for the cache, the cache emptied before each so that every iteration renders.
void BM_CacheBuildFrame(benchmark::State& state)
{
    Setup(state);
    WidgetOnionFrame* f = Doc().play->frame;
    for (auto _ : state) {
        f->InitCache();
        f->SetFrameIndex(1);
        f->UpdateFrame(true, false);
        benchmark::DoNotOptimize(f->Picture().Width());
    }
    state.counters["pic_w"] = f->Picture().Width();
}
BENCHMARK(BM_CacheBuildFrame)->Apply(Args)->Unit(benchmark::kMillisecond);

#if KV_HAVE_PIXMAN
// The same frame by pixman: white, the base layer OVER it when the base frame is on, the frame layer OVER
// that, then the separable box reduction into the picture.
void BM_PixmanCompositeScale(benchmark::State& state)
{
    Setup(state);
    TPlayDoc& d = Doc();
    const int pw = d.play->frame->Picture().Width(), ph = d.play->frame->Picture().Height();
    std::vector<uint32_t> work(size_t(kW) * kH), out(size_t(pw) * ph);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, work.data(), kW * 4);
    pixman_image_t* layers[2];
    for (int k = 0; k < 2; ++k)
        layers[k] = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, d.flat[k].data(), kW * 4);
    pixman_image_t* small = pixman_image_create_bits(PIXMAN_a8r8g8b8, pw, ph, out.data(), pw * 4);
    const double scale = double(kW) / pw;
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(dst, &t);
    int n = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    pixman_image_set_filter(dst, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    const bool base = state.range(1) != 0;
    for (auto _ : state) {
        std::fill(work.begin(), work.end(), 0xFFFFFFFFu);
        if (base) pixman_image_composite32(PIXMAN_OP_OVER, layers[0], nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, layers[1], nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_SRC, dst, nullptr, small, 0, 0, 0, 0, 0, 0, pw, ph);
        benchmark::DoNotOptimize(out.data());
    }
    for (pixman_image_t* image : {dst, layers[0], layers[1], small})
        pixman_image_unref(image);
}
BENCHMARK(BM_PixmanCompositeScale)->Apply(Args)->Unit(benchmark::kMillisecond);
#endif

// One playback tick with every frame cached: the picture from the cache, then the area's repaint.
void BM_CachedTick(benchmark::State& state)
{
    Setup(state);
    TPlayDoc& d = Doc();
    WidgetOnionFrame* f = d.play->frame;
    for (int k = 0; k < d.frames; ++k)
        f->UpdateFrame(true, true);
    for (auto _ : state) {
        f->UpdateFrame(true, true);
        f->repaint();
    }
    state.counters["cached"] = f->AllCached() ? 1 : 0;
    state.counters["from_cache"] = f->FromCache() ? 1 : 0;
}
// 120 pictures of 3840 x 2160 exceed the budget, so that loop never plays from the cache: left out.
void CachedArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {24, 120})
        for (int base = 0; base < 2; ++base)
            for (int area = 0; area < 2; ++area)
                if (n == 24 || area == 0) b->Args({n, base, area});
}
BENCHMARK(BM_CachedTick)->Apply(CachedArgs)->Unit(benchmark::kMillisecond);

// The peer of a cached tick: the picture copied and the view drawn by QPainter.
void BM_MemcpyDrawImage(benchmark::State& state)
{
    Setup(state);
    const int w = kAreas[state.range(2)][0], h = kAreas[state.range(2)][1];
    std::vector<uint32_t> picture(size_t(w) * h, 0xFF808080u), copy(picture.size());
    QImage view(w, h, QImage::Format_RGB32), target(w, h, QImage::Format_RGB32);
    for (auto _ : state) {
        std::memcpy(copy.data(), picture.data(), picture.size() * 4);
        QPainter p(&target);
        p.drawImage(0, 0, view);
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_MemcpyDrawImage)->Apply(CachedArgs)->Unit(benchmark::kMillisecond);

// The window's own timer at 60 fps for 10 s with every frame cached: ticks that showed a frame per second.
void BM_SustainedRate60(benchmark::State& state)
{
    Setup(state);
    TPlayDoc& d = Doc();
    WidgetOnionFrame* f = d.play->frame;
    for (int k = 0; k < d.frames; ++k)
        f->UpdateFrame(true, true);
    d.play->SetFps(60);
    double rate = 0;
    for (auto _ : state) {
        int shown = 0;
        QMetaObject::Connection c = QObject::connect(d.play->timer, &QTimer::timeout, [&shown] { ++shown; });
        QElapsedTimer clock;
        clock.start();
        d.play->timer->start();
        while (clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        d.play->timer->stop();
        QObject::disconnect(c);
        rate = shown * 1000.0 / double(clock.elapsed());
    }
    state.counters["fps"] = rate;
    state.counters["all_cached"] = f->AllCached() ? 1 : 0;
}
BENCHMARK(BM_SustainedRate60)->Args({24, 0, 1})->Args({120, 1, 0})->Iterations(1)->Unit(benchmark::kSecond);

// A 300-frame loop at 1920 x 1080 under a 512 MiB budget: what the cache holds afterwards.
void BM_CacheMemory300(benchmark::State& state)
{
    TPlayDoc& d = Doc();
    d.Open(300);
    d.Base(false);
    d.Area(1920, 1080);
    constexpr int64_t kBudget = int64_t(512) << 20;
    WidgetOnionFrame::SetCacheBudget(kBudget);
    WidgetOnionFrame* f = d.play->frame;
    int64_t most = 0;
    for (auto _ : state) {
        f->InitCache();
        for (int k = 0; k < 300; ++k) {
            f->UpdateFrame(false, true);
            most = std::max(most, f->CacheBytes());
        }
    }
    WidgetOnionFrame::SetCacheBudget(-1);
    state.counters["held_MiB"] = double(f->CacheBytes()) / 1048576.0;
    state.counters["most_MiB"] = double(most) / 1048576.0;
    state.counters["budget_MiB"] = double(kBudget) / 1048576.0;
}
BENCHMARK(BM_CacheMemory300)->Iterations(1)->Unit(benchmark::kSecond);

// 11 frames of line work: a handful of strokes 6 pixels wide each, a few per cent of the canvas.
struct TOnionDoc
{
    static constexpr int kOnionW = 4000, kOnionH = 3000, kFrameCount = 11;
    CDovidEngineParam param;
    CDovidEngine e{param};

    TOnionDoc()
    {
        e.Initialize(kOnionW, kOnionH, kLayer32Bpp);
        e.LayerAt(0)->SetID(1);
        for (int k = 1; k < kFrameCount; ++k) {
            CDovidLayer* l = e.LayerTable().Add();
            l->Initialize(kLayer32Bpp, kOnionW, kOnionH, &e);
            l->SetID(k + 1);
        }
        for (int k = 0; k < kFrameCount; ++k) {
            CImageTile32& img = e.LayerAt(k)->Img32();
            for (int s = 0; s < 6; ++s) {
                const int x0 = 300 + (k * 151 + s * 577) % 3000, y0 = 200 + (k * 97 + s * 419) % 2400;
                for (int t = 0; t < 900; ++t) {
                    const int x = x0 + t * (s % 2 ? 1 : -1) / 2, y = y0 + t * ((s + k) % 3) / 3;
                    for (int d = 0; d < 6; ++d)
                        img.PixelSet(std::clamp(x + d, 0, kOnionW - 1), std::clamp(y, 0, kOnionH - 1),
                                     TBpp32(20, 20, 20, 255));
                }
            }
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.Animation()->SetEnabled(true);
        e.SetActive(kFrameCount / 2);
    }
};

TOnionDoc& OnionDoc()
{
    static TOnionDoc* doc = new TOnionDoc;
    return *doc;
}

// Arguments: the road (0 as chosen per frame, 1 every frame copied plainly, 2 every frame composited) and
// the onion frames a side. A click on the middle frame's layer: the frame list and the onion images.
void BM_OnionRebuild(benchmark::State& state)
{
    TOnionDoc& d = OnionDoc();
    CDovidEngineAnimation* a = d.e.Animation();
    static const TFrameRoad kRoads[] = {TFrameRoad::kAuto, TFrameRoad::kPlain, TFrameRoad::kComposed};
    a->SetFrameRoad(kRoads[state.range(0)]);
    a->SetOnionNum(int(state.range(1)));
    const int middle = TOnionDoc::kFrameCount / 2;
    for (auto _ : state) {
        a->AfterSetActive(middle);
        benchmark::DoNotOptimize(a->Next(0)->tileCount);
    }
    a->SetFrameRoad(TFrameRoad::kAuto);
    state.counters["plain_frames"] = FrameIsOwnPixels(*d.e.LayerAt(middle), d.e) ? 1 : 0;
}
BENCHMARK(BM_OnionRebuild)
    ->ArgsProduct({{0, 1, 2}, {1, 3}})
    ->ArgNames({"road", "onion"})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace
