// The pattern placement's preview: a 256 x 256 picture, turned by 30 degrees and scaled by 1.5, tiled into
// the preview copy of the active layer of a 4000 x 3000 document seen through a 1920 x 1080 view, at zoom 1
// and 0.25, in draft (no smoothing) and full quality; beside it pixman's affine composite of the same
// picture with PIXMAN_REPEAT_NORMAL and bilinear filtering into a 1920 x 1080 image. Every row reports
// frames per second, so ratios are read in one run.
//
// The font picker's redraw: 20 visible rows of a list of 500 family names, each row drawn in its face.
#include <benchmark/benchmark.h>

#include <QFontDatabase>
#include <QScrollBar>

#include <cmath>
#include <numbers>
#include <vector>

#include "app/text/text_dialog.h"
#include "app/text/text_font.h"
#include "engine/base/dovid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kViewW = 1920, kViewH = 1080, kPicture = 256;
constexpr double kAngle = 30.0 * std::numbers::pi / 180.0, kScale = 1.5;

uint32_t PicturePixel(int x, int y)
{
    const uint32_t r = uint32_t(x * 255 / (kPicture - 1)), g = uint32_t(y * 255 / (kPicture - 1));
    const uint32_t b = ((x / 16 + y / 16) & 1) ? 200 : 40;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

class PatternDoc
{
public:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView view{&e};

    explicit PatternDoc(double zoom)
    {
        e.Initialize(4000, 3000);
        CDovidLayer* layer = e.LayerTable().Add();
        layer->Initialize(kLayer32Bpp, 4000, 3000, &e);
        layer->SetID(1);
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(0);
        e.LayerTable().SetSelected(0, true);
        layer->OnUpdate(false);
        view.Resize(kViewW, kViewH);
        view.Info()->SetZoom(zoom);
        view.SetViewCenter(2000, 1500);
        CDovidViewFilter::CPatternParam& p = view.Filter()->Pattern();
        p.image.Resize(kPicture, kPicture);
        for (int y = 0; y < kPicture; ++y)
            for (int x = 0; x < kPicture; ++x)
                p.image.PixelSet(x, y, TBpp32::FromWord(PicturePixel(x, y)));
        p.mipmap.Resize();
        p.mipmap.UpdateAll();
        p.rotation = kAngle;
        p.scale = kScale;
        view.Filter()->SetPatternMode(true);
        view.Filter()->WorkUpdate(32);
    }
};

void BM_PatternPreview(benchmark::State& state)
{
    const double zoom = state.range(0) == 100 ? 1.0 : 0.25;
    const bool full = state.range(1) != 0;
    PatternDoc doc(zoom);
    CDovidViewFilter* f = doc.view.Filter();
    f->Pattern().antialias = full;
    for (auto _ : state) {
        f->Pattern_Preview();
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(full ? "full" : "draft") + (zoom == 1.0 ? " zoom 1" : " zoom 0.25"));
}
BENCHMARK(BM_PatternPreview)
    ->Args({100, 0})
    ->Args({100, 1})
    ->Args({25, 0})
    ->Args({25, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#if KV_HAVE_PIXMAN
void BM_PixmanAffineRepeat(benchmark::State& state)
{
    std::vector<uint32_t> picture(size_t(kPicture) * kPicture), out(size_t(kViewW) * kViewH);
    for (int y = 0; y < kPicture; ++y)
        for (int x = 0; x < kPicture; ++x)
            picture[size_t(y) * kPicture + size_t(x)] = PicturePixel(x, y);
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kPicture, kPicture, picture.data(), kPicture * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kViewW, kViewH, out.data(), kViewW * 4);
    pixman_f_transform forward, back;
    pixman_f_transform_init_scale(&forward, kScale, kScale);
    pixman_f_transform_rotate(&forward, nullptr, std::cos(kAngle), std::sin(kAngle));
    pixman_f_transform_invert(&back, &forward);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &back);
    pixman_image_set_transform(s, &t);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_NORMAL);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kViewW, kViewH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(d);
    pixman_image_unref(s);
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixmanAffineRepeat)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// 500 names from the machine's families, repeated in turn: every row is drawn in a real face.
void BM_FontPickerRedraw(benchmark::State& state)
{
    CDovid::SetUIMag(1.0);
    const QStringList families = QFontDatabase::families();
    if (families.isEmpty()) {
        state.SkipWithError("no fonts installed");
        return;
    }
    WidgetTextFont list(nullptr);
    for (int i = 0; i < 500; ++i) {
        list.names.push_back(families[i % families.size()].toStdWString());
        list.charsets.push_back(0);
    }
    list.resize(500, 20 * list.H());
    list.view.Resize(500 - list.SW(), 20 * list.H());
    list.ResizeScrollBar();
    int top = 0;
    for (auto _ : state) {
        list.scrollBar->setValue(top * list.H());
        top = (top + 20) % 480;
        list.DrawView();
        benchmark::ClobberMemory();
    }
    state.counters["redraws/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FontPickerRedraw)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
