// The brush list's hot paths: making a brush current (a bitmap brush with a 1024 x 1024 PNG tip and
// texture; a unified brush with three strokes of 10-layer document tips and three textures), the search
// over 1000 brushes and saving a list of 1000 brushes. Beside the switch, libpng and QImageReader decode
// the bitmap brush's two files (tip and texture), which is the floor of what loading that brush can cost.
// The dock's stroke preview (the sample stroke and the size view, 512 x 256) per brush kind, with
// libmypaint painting the same 65-sample stroke of a round brush of the same size beside it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <png.h>

#include <QResizeEvent>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/glue/glue_startup.h"
#include "app/widgets/panel_registry.h"
#include "engine/document/engine.h"
#include "engine/stroke/brush_preview.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"

namespace {

// Builds a temporary folder of brush files once, then times the list and preview widgets against
// it. Setup() has to run before a widget or a brush folder is touched, because it installs the
// application and points the list at that folder; the benchmarks call it themselves or reach it
// through DockPreview. Switch, the search and the save work on one shared list, so they refill its
// items before their timed loops, while DockPreview fills the list of a dock of its own. The peers
// at the two ends of the comparison decode the same PNG files or paint the same stroke.
struct TSetup
{
    // Declared ahead of the list so that it is destroyed after it: the folder and its files are
    // removed only once the list is gone.
    QTemporaryDir dir;
    std::unique_ptr<WidgetBrushList> list;
    QString tipPng;
    QString texPng;

    TSetup()
    {
        // Comes first because the widgets made below and in the benchmarks need a running
        // application object.
        vesk::NInstallApplication();
        const QString root = dir.path() + QStringLiteral("/");
        WidgetBrushList::SetDataFolder(root);
        WidgetBrushList::SetPresetFolder(root + QStringLiteral("none/"));
        // Read after both folder setters, as the paths below have to lie under the temporary root.
        const TBrushFolders f = WidgetBrushList::Folders();
        // Noise, so that the PNG does not compress to nothing.
        QImage image(1024, 1024, QImage::Format_ARGB32);
        uint32_t h = 12345;
        for (int y = 0; y < 1024; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < 1024; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, so the noise is the same on every run.
                // The first step takes 12345 to 0x05391c44.
                h = h * 1664525u + 1013904223u;
                // The shift leaves 24 bits for the colour and an empty top byte, which the mask
                // fills with full alpha: 0x05391c44 becomes the pixel 0xff05391c.
                line[x] = (h >> 8) | 0xff000000u;
            }
        }
        tipPng = f.bitmap + QStringLiteral("tip.png");
        image.save(tipPng, "PNG");
        texPng = f.texture + QStringLiteral("tex.png");
        image.save(texPng, "PNG");
        for (int i = 0; i < 3; ++i)
            image.save(f.texture + QStringLiteral("tex%1.png").arg(i), "PNG");
        vesk::CDovidEngineParam param;
        vesk::CDovidEngine doc(param);
        doc.InitializeARGB(256, 256);
        // Starts at 1 because the document counts as one layer already; nine more make the ten of
        // the tip.
        for (int i = 1; i < 10; ++i)
            doc.AddLayer32(false, false);
        vesk::CQVISaveInfo info;
        vesk::CDovidFileQVP::Save(&doc, (f.bitmap + QStringLiteral("tip10.qvp")).toStdWString(), &info);
        // Made last, when the folders are set and the files are written.
        list = std::make_unique<WidgetBrushList>();
    }
};

TSetup& Setup()
{
    // Built on the first call and kept to the end of the process, so the file writing is paid once
    // and not by each benchmark.
    static TSetup s;
    return s;
}

// Two copies of a brush in the list; switching between them loads its files every time.
void Switch(benchmark::State& state, const vesk::CBrushInfo& brush)
{
    WidgetBrushList& list = *Setup().list;
    // Replaces whatever an earlier benchmark left in the shared list; the items have to be in
    // place before the view is set and a brush is chosen.
    list.Items(0).assign(2, vesk::CBrushListItem(brush));
    list.SetViewType(0);
    int i = 0;
    for (auto _ : state) {
        list.SetBrush(i);
        // Alternates 0, 1, 0, 1, so no pass asks for the index that is already current.
        i ^= 1;
    }
}

void BM_SetCurrentBrushBitmap(benchmark::State& state)
{
    // Called ahead of Switch so that the folders and tip.png exist when InitBitmapBrush runs.
    Setup();
    vesk::CBrushInfo b;
    WidgetBrush::InitBitmapBrush(&b, QStringLiteral("tip.png"), QStringLiteral("bitmap"));
    b.unified.strokes[0].textureFile = L"tex.png";
    Switch(state, b);
}
BENCHMARK(BM_SetCurrentBrushBitmap)->Unit(benchmark::kMillisecond);

void BM_SetCurrentBrushUnified(benchmark::State& state)
{
    Setup();
    vesk::CBrushInfo b;
    b.SetUnified();
    for (int k = 0; k < 3; ++k) {
        vesk::CBrushUnifiedStroke& s = b.unified.strokes[k];
        s.SetEnabled(true);
        // The three strokes name the same tip file but different textures, tex0.png to tex2.png.
        s.TipAlloc(0)->SetFile(L"tip10.qvp");
        s.textureEnabled = true;
        s.textureFile = QStringLiteral("tex%1.png").arg(k).toStdWString();
    }
    Switch(state, b);
}
BENCHMARK(BM_SetCurrentBrushUnified)->Unit(benchmark::kMillisecond);

void BM_PeerDecodeLibpng(benchmark::State& state)
{
    // The converted paths are held here for the whole run, which keeps the constData() pointers
    // valid and the conversion out of the timing.
    const QByteArray paths[] = {Setup().tipPng.toLocal8Bit(), Setup().texPng.toLocal8Bit()};
    // Four bytes a pixel, 4194304 in all, allocated once and reused for both files in every pass.
    std::vector<uint8_t> pixels(size_t(1024) * 1024 * 4);
    for (auto _ : state)
        for (const QByteArray& path : paths) {
            png_image image{};
            // libpng checks the version in the zeroed structure before it reads, so it has to be
            // set first.
            image.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_file(&image, path.constData())) {
                state.SkipWithError("libpng failed");
                return;
            }
            // Set between the two calls: the first fills in the file's own format, the second
            // converts to the one found here. The row stride of 0 below means tightly packed rows.
            image.format = PNG_FORMAT_BGRA;
            png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
            benchmark::DoNotOptimize(pixels.data());
        }
}
BENCHMARK(BM_PeerDecodeLibpng)->Unit(benchmark::kMillisecond);

void BM_PeerDecodeQImageReader(benchmark::State& state)
{
    const QString paths[] = {Setup().tipPng, Setup().texPng};
    for (auto _ : state)
        for (const QString& path : paths) {
            QImageReader reader(path);
            // Allocates a new image for each file, unlike the libpng loop with its one buffer.
            QImage image = reader.read();
            benchmark::DoNotOptimize(image.constBits());
        }
}
BENCHMARK(BM_PeerDecodeQImageReader)->Unit(benchmark::kMillisecond);

void Thousand(WidgetBrushList& list)
{
    list.Items(0).clear();
    for (int i = 0; i < 1000; ++i) {
        vesk::CBrushListItem item;
        // Every third brush is a Pencil, 334 of the 1000 (0, 3, ... 999); the name Marker does not
        // contain the search text "pen".
        item.brush.name = (i % 3 == 0 ? L"Pencil " : L"Marker ") + std::to_wstring(i);
        list.Items(0).push_back(item);
    }
    list.SetViewType(0);
}

void BM_ApplySearch1000(benchmark::State& state)
{
    WidgetBrushList& list = *Setup().list;
    Thousand(list);
    list.SetSearchSource([] { return QStringLiteral("pen"); });
    for (auto _ : state)
        list.ApplySearch();
    // The list outlives this benchmark, so the search text is taken away again before others use
    // it.
    list.SetSearchSource({});
}
BENCHMARK(BM_ApplySearch1000)->Unit(benchmark::kMillisecond);

void BM_SaveList1000(benchmark::State& state)
{
    WidgetBrushList& list = *Setup().list;
    Thousand(list);
    const QString path = WidgetBrushList::Folders().BrushNewTmp();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            WidgetBrushList::saveSettingsBrushNew(path, list.Items(0), list.Groups(0), 0));
}
BENCHMARK(BM_SaveList1000)->Unit(benchmark::kMillisecond);

// The size of the sample brushes of the preview benchmarks.
constexpr double kPreviewSize = 20;

// The dock with one brush, current, and its preview at 768 x 256 (a 512 x 256 stroke part).
void DockPreview(benchmark::State& state, vesk::CBrushInfo brush)
{
    TSetup& s = Setup();
    // The benchmark library may call a benchmark function several times, and five benchmarks share
    // this helper; the static dock is created and registered with Man() once for all of them.
    static WidgetBrush* dock = [] {
        auto* d = new WidgetBrush;
        Man()->Init(nullptr, nullptr, nullptr, d, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr);
        return d;
    }();
    (void)s;
    // The brush was passed by value, so the common size changes only this copy.
    brush.SetSize(kPreviewSize, true);
    WidgetBrushList* list = dock->List();
    list->Items(0).assign(1, vesk::CBrushListItem(brush));
    list->SetViewType(0);
    list->SetBrush(0);
    WidgetBrushPreview preview;
    preview.resize(768, 256);
    QResizeEvent resize(QSize(768, 256), QSize());
    // Qt holds back the resize event of a widget that has not been shown, so it is sent by hand to
    // have the preview lay out its parts.
    QApplication::sendEvent(&preview, &resize);
    // Guards the comparison: the libmypaint peer paints 512 x 256, and another size here would
    // make the times incomparable.
    if (preview.StrokePart().Width() != 512 || preview.StrokePart().Height() != 256) {
        state.SkipWithError("the stroke part is not 512 x 256");
        return;
    }
    for (auto _ : state) {
        preview.UpdateBrush();
        preview.UpdateView();
        // Reads the centre pixel of the stroke part, so the result of the drawing is used.
        benchmark::DoNotOptimize(preview.StrokePart().PixelGet(256, 128));
    }
}

void BM_DockPreviewPen(benchmark::State& state)
{
    vesk::CBrushInfo b;
    b.SetType(int(vesk::kBrushPen));
    DockPreview(state, b);
}
BENCHMARK(BM_DockPreviewPen)->Unit(benchmark::kMillisecond);

void BM_DockPreviewWatercolour(benchmark::State& state)
{
    vesk::CBrushInfo b;
    b.SetType(int(vesk::kBrushWC));
    DockPreview(state, b);
}
BENCHMARK(BM_DockPreviewWatercolour)->Unit(benchmark::kMillisecond);

void BM_DockPreviewBitmap(benchmark::State& state)
{
    Setup();
    vesk::CBrushInfo b;
    WidgetBrush::InitBitmapBrush(&b, QStringLiteral("tip.png"), QStringLiteral("bitmap"));
    DockPreview(state, b);
}
BENCHMARK(BM_DockPreviewBitmap)->Unit(benchmark::kMillisecond);

void BM_DockPreviewScript(benchmark::State& state)
{
    Setup();
    // A false return is accepted when the script is already in the folder, as it can be on a
    // repeated call; the benchmark is skipped only if the file is absent too.
    if (!WidgetBrushList::InstallResource(QStringLiteral(":/bs/marker.bs"),
                                          WidgetBrushList::Folders().script) &&
        !QFile::exists(WidgetBrushList::Folders().script + QStringLiteral("marker.bs"))) {
        state.SkipWithError("the marker script is not installed");
        return;
    }
    vesk::CBrushInfo b;
    WidgetBrush::InitProgramBrush(&b, QStringLiteral("marker.bs"), QStringLiteral("marker"));
    DockPreview(state, b);
}
BENCHMARK(BM_DockPreviewScript)->Unit(benchmark::kMillisecond);

void BM_DockPreviewUnified(benchmark::State& state)
{
    vesk::CBrushInfo b;
    b.SetUnified();
    b.unified.strokes[0].SetEnabled(true);
    DockPreview(state, b);
}
BENCHMARK(BM_DockPreviewUnified)->Unit(benchmark::kMillisecond);

} // namespace

#ifdef KV_HAVE_MYPAINT
extern "C" {
#include <libmypaint/mypaint-brush.h>
#include <libmypaint/mypaint-fixed-tiled-surface.h>
}

namespace {

// A hard round brush of the preview's size painting the preview's 65 samples into a 512 x 256 surface.
void BM_PeerDockPreviewMyPaint(benchmark::State& state)
{
    vesk::CStroke stroke;
    vesk::CBrushPreview::CreatePreviewStroke(stroke, 512, 256);
    MyPaintFixedTiledSurface* fixed = mypaint_fixed_tiled_surface_new(512, 256);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(fixed);
    MyPaintBrush* brush = mypaint_brush_new();
    mypaint_brush_from_defaults(brush);
    // The radius setting is a natural logarithm: size 20 gives radius 10, and log(10) is about
    // 2.303.
    auto set = [&](MyPaintBrushSetting setting, float v) { mypaint_brush_set_base_value(brush, setting, v); };
    set(MYPAINT_BRUSH_SETTING_RADIUS_LOGARITHMIC, float(std::log(kPreviewSize / 2)));
    set(MYPAINT_BRUSH_SETTING_HARDNESS, 1.0f);
    set(MYPAINT_BRUSH_SETTING_OPAQUE, 1.0f);
    set(MYPAINT_BRUSH_SETTING_SLOW_TRACKING, 0.0f);
    set(MYPAINT_BRUSH_SETTING_TRACKING_NOISE, 0.0f);
    for (auto _ : state) {
        // Clears the state left by the last pass, so each stroke starts from the same brush.
        mypaint_brush_reset(brush);
        mypaint_brush_new_stroke(brush);
        mypaint_surface_begin_atomic(surface);
        // Each sample advances the brush's clock by 0.01 s, about 0.65 s for the 65 samples.
        for (const vesk::CStrokePoint& p : stroke.Data())
            mypaint_brush_stroke_to(brush, surface, float(p.x), float(p.y), float(p.pressure), 0.0f, 0.0f,
                                    0.01);
        MyPaintRectangle roi;
        // Has to stay inside the timed loop: the tiled surface queues the dabs and draws the
        // pending ones here.
        mypaint_surface_end_atomic(surface, &roi);
        benchmark::DoNotOptimize(roi);
    }
    mypaint_brush_unref(brush);
    // The interface pointer refers to the same object as fixed, so this one release covers both.
    mypaint_surface_unref(surface);
}
BENCHMARK(BM_PeerDockPreviewMyPaint)->Unit(benchmark::kMillisecond);

} // namespace
#endif
