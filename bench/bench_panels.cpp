// The engine-drawn panels' repaints: the layer list at 1920 x 1080 device pixels for a short and a long
// document (the cost should follow the visible rows, not the layer count), the navigator's preview refill
// from a 2048 x 2048 render beside the toolkit's smooth scaling of the same picture, and the brush list's
// repaint for a short and a long list in both row styles with its thumbnails cached, beside one timer tick
// that finds 40 visible rows without thumbnails.
#include <benchmark/benchmark.h>

#include <QImage>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/glue/glue_startup.h"
#include "app/glue/qt_image.h"
#include "app/panels/brush_list.h"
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

// n brushes in 20 open groups, viewed through a panel 300 wide.
struct BrushListFixture
{
    std::vector<CBrushListItem> items;
    std::vector<CBrushListGroup> groups;
    int active = 0;
    CDovidBrushListView m;

    BrushListFixture(int n, int mode, int height = 1000)
    {
        static const bool installed = [] {
            NInstallApplication();
            return true;
        }();
        (void)installed;
        for (int g = 0; g < 20; ++g)
            groups.push_back({true, L"group " + std::to_wstring(g)});
        for (int i = 0; i < n; ++i) {
            CBrushListItem it;
            it.brush.name = L"brush " + std::to_wstring(i);
            it.brush.group = i % 20;
            it.brush.UpdateUniqueID();
            items.push_back(it);
        }
        m.rowMode = mode;
        m.Initialize(0, &items, &groups, &active, nullptr);
        m.OnResize(300, height, 0, 0);
    }
    // Thumbnails for the rows the panel shows.
    void CacheVisible()
    {
        const auto rows = m.GetUIList();
        const int shown = std::min<int>(int(rows.size()), m.Panel().Height() / m.HL() + 1);
        for (int r = 0; r < shown; ++r)
            if (rows[size_t(r)].kind == 0) {
                int slot = -1;
                bool created = false;
                m.GetCache(&items[size_t(rows[size_t(r)].item)].brush, &slot, true, &created);
            }
    }
};

void BM_BrushListUpdateView(benchmark::State& state)
{
    BrushListFixture f(int(state.range(0)), int(state.range(1)));
    if (f.m.rowMode != 0) f.CacheVisible();
    for (auto _ : state) {
        f.m.UpdateView(nullptr, false);
        benchmark::DoNotOptimize(f.m.Panel().PixelGet(0, 0));
    }
}
BENCHMARK(BM_BrushListUpdateView)
    ->Args({40, 0})
    ->Args({1000, 0})
    ->Args({40, 1})
    ->Args({1000, 1})
    ->Unit(benchmark::kMillisecond);

uint64_t g_timerOffset = 0;
uint64_t OffsetClock()
{
    return NTick() + g_timerOffset;
}

void BM_BrushListTimerTick(benchmark::State& state)
{
    // The first group's header and 40 of its rows.
    BrushListFixture f(1000, 1, 41 * 35);
    f.m.SetClock(OffsetClock);
    for (auto _ : state) {
        state.PauseTiming();
        f.m.ClearThumbCache();
        g_timerOffset = 0;
        f.m.UpdateView(nullptr, false);
        g_timerOffset = 400; // every row has been on screen long enough
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.m.OnTimer());
    }
}
BENCHMARK(BM_BrushListTimerTick)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
