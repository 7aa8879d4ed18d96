// The menu state that runs before every shortcut: the thirteen menu refreshes over an active canvas whose
// document has 1024 layers (every other one selected) and a 10000 x 10000 selection (79 x 79 tiles) with
// pixels in its last tile only, so that every scan of the tile table runs to its end. The floor, in the same
// program, is a plain loop over the same layer selection flags and the same tile table.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/shell/main_window.h"
#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/document/layer_table.h"

using namespace vesk;

namespace {

struct TFixture
{
    MainWindow* window = nullptr;
    WidgetCanvas* canvas = nullptr;
};

// Kept for the run: it must not outlive the application object at exit.
TFixture& Fixture()
{
    static TFixture f = [] {
        TFixture t;
        t.window = new MainWindow();
        t.window->resize(1280, 800);
        t.window->show();
        t.canvas = t.window->newCanvas(10000, 10000, 350, kLayer32Bpp);
        CDovidEngine* e = t.canvas->Canvas()->Engine();
        while (e->LayerCount() < 1024)
            e->AddLayer32(true, false);
        for (int i = 0; i < e->LayerCount(); ++i)
            e->LayerTable().SetSelected(i, i % 2 == 0);
        CDovidSelect* s = e->CurrentSelect();
        s->img.PixelSet(9999, 9999, TBpp8(255));
        s->type = CDovidSelect::TypeFree;
        QApplication::processEvents();
        return t;
    }();
    return f;
}

void BM_MenuRefreshBeforeShortcut(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state)
        f.window->updateMenus();
}

// Each refresh alone, in the order the shortcut runs them.
void BM_OneMenu(benchmark::State& state)
{
    using Update = void (MainWindow::*)();
    static constexpr Update kMenus[] = {
        &MainWindow::updateFileMenu,   &MainWindow::updateEditMenu,   &MainWindow::updateLayerMenu,
        &MainWindow::updateFilterMenu, &MainWindow::updateSelectMenu, &MainWindow::updateSnapMenu,
        &MainWindow::updateColorMenu,  &MainWindow::updateBrushMenu,  &MainWindow::updateToolMenu,
        &MainWindow::updateViewMenu,   &MainWindow::updateAnimeMenu,  &MainWindow::updateWindowMenu,
        &MainWindow::updateHelpMenu,
    };
    TFixture& f = Fixture();
    const Update update = kMenus[state.range(0)];
    for (auto _ : state)
        (f.window->*update)();
}

void BM_FloorFlagsAndTiles(benchmark::State& state)
{
    TFixture& f = Fixture();
    CDovidEngine* e = f.canvas->Canvas()->Engine();
    const CImageTile8& img = e->CurrentSelect()->img;
    for (auto _ : state) {
        int selected = 0;
        const CDovidLayerTable& table = e->LayerTable();
        for (int i = 0; i < e->LayerCount(); ++i)
            selected += table.Selected(i) ? 1 : 0;
        int colored = 0;
        for (int i = 0; i < img.tileCount; ++i)
            if (img.tiles[i] || img.tileColors[i] != 0) ++colored;
        benchmark::DoNotOptimize(selected);
        benchmark::DoNotOptimize(colored);
    }
}

} // namespace

BENCHMARK(BM_MenuRefreshBeforeShortcut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneMenu)->DenseRange(0, 12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FloorFlagsAndTiles)->Unit(benchmark::kMicrosecond);
