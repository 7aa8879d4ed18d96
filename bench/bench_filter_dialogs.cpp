// One preview tick of the filter dialogs (the dialog's UpdateChild: the front's preview and the canvas
// repaint request) for the Gaussian blur of radius 10, brightness and contrast, and levels, on a 5000 x 5000
// colour document in the real main window at zoom 1 and 1/4; beside each, the front's preview alone. Then
// the lens blur dialog's rows per 50 ms tick beside the lens-blur engine's slice alone; the tone curve's
// drag step (a model move, the four tables and the preview) beside its four tables and its preview alone;
// one focus-line preview beside the focus lines' rasteriser alone on the same work copy.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>

#include <memory>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/dialogs/dialog_filter_colour.h"
#include "app/dialogs/dialog_filter_level.h"
#include "app/dialogs/dialog_filter_lines.h"
#include "app/dialogs/dialog_filter_tone_curve.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_filter.h"
#include "app/shell/main_window.h"
#include "app/widgets/small_widgets.h"
#include "app/widgets/track_bar_widgets.h"
#include "engine/document/engine.h"
#include "engine/effect/line_effect.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"
#include "vesk/core/numbers.h"

using namespace vesk;

namespace {

constexpr int kSide = 5000;

struct TDoc
{
    MainWindow* window;
    WidgetCanvas* canvas;

    TDoc()
    {
        window = new MainWindow; // kept for the run: it must not outlive the application at exit
        window->resize(1280, 800);
        window->show();
        canvas = window->newCanvas(kSide, kSide, 350, kLayer32Bpp);
        CDovidLayer* layer = C()->Engine()->ActiveLayer();
        CImageTile32& img = layer->Img32();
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
        QApplication::processEvents();
    }
    VormelCanvas* C() const { return canvas->Canvas(); }
    // The zoom, then filter-preview mode as the command starts it.
    void Begin(double zoom)
    {
        CDovidViewInfo* info = C()->View()->Info();
        info->SetZoom(zoom);
        info->SetView(0, 0);
        C()->BeginFilterMode(nullptr);
    }
    void End()
    {
        VormelFilter::EndModelessPreview(C());
        QApplication::processEvents();
    }
};

TDoc& Doc()
{
    static TDoc* doc = new TDoc;
    return *doc;
}

double ZoomOf(const benchmark::State& state)
{
    return 1.0 / double(state.range(0));
}

void BM_DialogGauss(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    {
        DialogFilterGauss dialog(nullptr);
        dialog.valueSlider->setValue(80); // radius 10
        for (auto _ : state)
            dialog.UpdateChild();
    }
    d.End();
}
BENCHMARK(BM_DialogGauss)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_FrontGauss(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    for (auto _ : state)
        VormelFilter::Gauss_Preview(d.C(), 10);
    d.End();
}
BENCHMARK(BM_FrontGauss)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DialogBright(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    {
        DialogFilterBright dialog(nullptr);
        dialog.brightSlider->setValue(30);
        dialog.contrastSlider->setValue(20);
        for (auto _ : state)
            dialog.UpdateChild();
    }
    d.End();
}
BENCHMARK(BM_DialogBright)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_FrontBright(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    for (auto _ : state)
        VormelFilter::Brightness_Preview(d.C(), 30, 20);
    d.End();
}
BENCHMARK(BM_FrontBright)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

CLevelTableInfo LevelRequest()
{
    CLevelTableInfo level;
    level.inputBlack = 20 / 255.0;
    level.inputMiddle = 100 / 255.0;
    level.gamma = 0.7;
    return level;
}

void BM_DialogLevel(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    {
        DialogFilterLevel dialog(0, nullptr);
        dialog.inputBar->bar.SetPos(0, 20);
        dialog.inputBar->bar.SetPos(1, 100);
        for (auto _ : state)
            dialog.UpdateChild();
    }
    d.End();
}
BENCHMARK(BM_DialogLevel)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_FrontLevel(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(ZoomOf(state));
    const CLevelTableInfo level = LevelRequest();
    for (auto _ : state)
        VormelFilter::Level_Preview(d.C(), &level);
    d.End();
}
BENCHMARK(BM_FrontLevel)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Rows of the visible work copy blurred per tick of the dialog (one 100 ms slice and the copy into the
// work copy), restarted when done.
void BM_DialogLensBlurTick(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(1.0);
    {
        DialogFilterLensBlur dialog(nullptr);
        dialog.radiusSlider->setValue(80); // radius 10
        dialog.InitProgressPreview();
        int64_t rows = 0;
        for (auto _ : state) {
            const int before = dialog.lens.currentRow;
            dialog.UpdateChild();
            rows += dialog.lens.currentRow - before;
            if (!dialog.previewInProgress()) {
                state.PauseTiming();
                dialog.InitProgressPreview();
                state.ResumeTiming();
            }
        }
        state.counters["rows_per_tick"] = benchmark::Counter(double(rows) / double(state.iterations()));
    }
    d.End();
}
BENCHMARK(BM_DialogLensBlurTick)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EngineLensBlurSlice(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(1.0);
    CDovidViewFilter* f = d.C()->View()->Filter();
    f->WorkUpdate(32);
    CDovidViewFilter::Data* data = f->Work(0);
    CFilterInfo info;
    SetFilterInfoPreview(info, f, d.C()->Engine()->ActiveLayer());
    CLensBlur lens;
    lens.Init(&info, *data->work32, 10, 2.0);
    int64_t rows = 0;
    for (auto _ : state) {
        const int before = lens.currentRow;
        lens.ProcessMT(100);
        rows += lens.currentRow - before;
        if (lens.done) {
            state.PauseTiming();
            lens.Init(&info, *data->work32, 10, 2.0);
            state.ResumeTiming();
        }
    }
    state.counters["rows_per_tick"] = benchmark::Counter(double(rows) / double(state.iterations()));
    d.End();
}
BENCHMARK(BM_EngineLensBlurSlice)->Unit(benchmark::kMillisecond)->Iterations(10);

// One drag step in the tone-curve editor at zoom 1/4: the model's move, the four 65536-entry tables and
// the front's preview, as a pointer move under the response priority runs them.
void BM_DialogToneCurveDrag(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(0.25);
    {
        DialogFilterToneCurve dialog(nullptr);
        CToneCurve& m = dialog.curveWidget->model;
        m.Resize(256, 256);
        m.OnMouseDown(128, 127, ButtonLeft);
        int k = 0;
        for (auto _ : state) {
            m.OnMouseMove(128, 60 + (k++ & 31), ButtonLeft);
            dialog.UpdateChild();
        }
        m.OnMouseUp(128, 60, ButtonLeft);
    }
    d.End();
}
BENCHMARK(BM_DialogToneCurveDrag)->Unit(benchmark::kMillisecond);

void BM_ToneCurveTables(benchmark::State& state)
{
    CToneCurve m;
    m.curves[0].Add(0.5, 0.7, 1);
    std::vector<double> tables[4];
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
            m.curves[i].GetCurve16(tables[i]);
}
BENCHMARK(BM_ToneCurveTables)->Unit(benchmark::kMillisecond);

void BM_FrontToneCurve(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(0.25);
    CToneCurve m;
    m.curves[0].Add(0.5, 0.7, 1);
    m.ApplyToRGB();
    std::vector<double> tables[4];
    for (int i = 0; i < 4; ++i)
        m.curves[i].GetCurve16(tables[i]);
    for (auto _ : state)
        VormelFilter::ToneCurve16_Preview(d.C(), tables[0].data(), tables[1].data(), tables[2].data(),
                                          tables[3].data());
    d.End();
}
BENCHMARK(BM_FrontToneCurve)->Unit(benchmark::kMillisecond);

// One focus-line preview at zoom 1/4: the work copies refreshed, the lines drawn into the layer's copy and
// the canvas repaint request.
void BM_DialogLinePreview(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(0.25);
    {
        DialogFilterLineConcent dialog(nullptr);
        dialog.InitParam(false);
        for (auto _ : state)
            dialog.UpdateChild();
    }
    d.End();
}
BENCHMARK(BM_DialogLinePreview)->Unit(benchmark::kMillisecond);

// The same lines drawn by the rasteriser alone into the same work copy.
void BM_LineRadialRaster(benchmark::State& state)
{
    TDoc& d = Doc();
    d.Begin(0.25);
    {
        DialogFilterLineConcent dialog(nullptr);
        dialog.InitParam(false);
        dialog.UpdateChild();
        CDovidView* view = d.C()->View();
        CDovidViewFilter::Data* data = view->Filter()->Work(0);
        CDovidLayer* layer = d.C()->Engine()->ActiveLayer();
        const double scale = NLinePreviewScale(view->Info()->Zoom());
        for (auto _ : state) {
            const NRandomGuard guard{static_cast<unsigned long>(dialog.seed())};
            CFilterLineRadial r;
            dialog.GetLineInfo(r);
            r.mOffsetX = layer->OfsX();
            r.mOffsetY = layer->OfsY();
            r.mRect = view->ShownCanvasRect();
            NRECT frame(0, 0, kSide, kSide);
            r.Rasterlize(data->work32.get(), &frame, scale, dialog.centreX, dialog.centreY,
                         TBpp32(0, 0, 0, 255));
        }
    }
    d.End();
}
BENCHMARK(BM_LineRadialRaster)->Unit(benchmark::kMillisecond);

} // namespace
