// The engine-drawn panels' repaints: the layer list at 1920 x 1080 device pixels for a short and a long
// document (the cost should follow the visible rows, not the layer count), and the navigator's preview
// refill from a 2048 x 2048 render beside the toolkit's smooth scaling of the same picture.
#include <benchmark/benchmark.h>

#include <QImage>

#include <memory>

#include "app/glue/qt_image.h"
#include "app/panels/layer_list.h"
#include "app/panels/navigator.h"
#include "app/widgets/app_resources.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "vesk/image/image32.h"

namespace {

using namespace vesk;

void LoadIcons(CDovidViewLayer& m)
{
    NInitAppResources();
    const auto icon = [](const char* name) {
        CImage32 out;
        GetQtResource(QString(":/images/%1.png").arg(name), out);
        return out;
    };
    m.SetDraftIcon(icon("layer_draft"));
    m.SetLockIcon(icon("layer_lock"));
    m.SetClipIcon(icon("layer_clip"));
    m.SetFolderIcon(icon("folder_41_open"), 0);
    m.SetFolderIcon(icon("folder_41_close"), 1);
    m.SetGearIcon(icon("gear_18"));
    m.SetPlusIcon(icon("plus_18"));
    m.SetMinusIcon(icon("minus_18"));
}

// A 512 x 512 document of n empty 32-bit layers, each with its thumbnail made, viewed by a windowless view.
struct Document
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};

    explicit Document(int n)
    {
        e.Initialize(512, 512, kLayer32Bpp);
        for (int i = 1; i < n; ++i) {
            e.SetActive(i - 1);
            e.AddLayer32(false, false)->SetName(L"Layer " + std::to_wstring(i));
        }
        view.Resize(512, 512);
        for (int i = 0; i < e.LayerCount(); ++i) {
            e.LayerAt(i)->UpdateThumb();
        }
    }
};

void BM_LayerListUpdateView(benchmark::State& state)
{
    Document doc(int(state.range(0)));
    CDovidViewLayer m;
    LoadIcons(m);
    m.SetDevicePixelRatio(1.0);
    m.OnResize(nullptr, &doc.view, 1920, 1080);
    m.OnMouseMove(&doc.view, 600, 300);
    for (auto _ : state) {
        m.UpdateView(nullptr, nullptr, &doc.view);
        benchmark::DoNotOptimize(m.Panel().PixelGet(10, 10));
    }
}
BENCHMARK(BM_LayerListUpdateView)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond);

CImage32& Render()
{
    static CImage32 render = [] {
        CImage32 r;
        r.Resize(2048, 2048);
        for (int y = 0; y < 2048; ++y)
            for (int x = 0; x < 2048; ++x)
                r.PixelSetNC(x, y, TBpp32(uint8_t(x ^ y), uint8_t(x >> 3), uint8_t(y >> 3), 255));
        return r;
    }();
    return render;
}

void BM_NavigatorDraw(benchmark::State& state)
{
    const int side = int(state.range(0));
    CImage32 preview;
    preview.Resize(side, side);
    const CImage32& render = Render();
    for (auto _ : state) {
        CDovidNavigator::Draw(&preview, &render, true);
        benchmark::DoNotOptimize(preview.PixelGet(1, 1));
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NavigatorDraw)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

void BM_QtSmoothScaled(benchmark::State& state)
{
    const int side = int(state.range(0));
    QImage source(2048, 2048, QImage::Format_ARGB32);
    SetQtImage(Render(), source, 72);
    for (auto _ : state) {
        QImage scaled = source.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(scaled.constBits());
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(double(side) * side / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_QtSmoothScaled)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

} // namespace
