// The reference window's hot paths: adding a large picture (an 8000 x 6000 PNG, and a 4000 x 4000 QVP of
// 20 layers) with each step timed apart (read, flatten, shrink to 2048, PNG copy), and switching between
// two 2048 x 2048 entries in a 1920 x 1080 window (store the view, restore the other, redraw). Peers in
// the same program: libswscale's area scaler and pixman's separable box filter for the shrink, a scaled
// QPainter::drawImage for the redraw.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
#include <pixman.h>
}

#include "app/glue/glue_startup.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/reference/reference_main.h"
#include "app/panels/reference_view.h"
#include "engine/document/engine.h"
#include "engine/document/engine_raster.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

// kLimit plays two parts: the square that pictures are shrunk to fit, and the side of the two
// pictures the switching benchmarks load. The PNG's width comes down by 8000 / 2048 = 3.90625.
constexpr int kPngW = 8000, kPngH = 6000, kQvpSide = 4000, kQvpLayers = 20, kLimit = 2048;

// The fixture's files: a static of its own, so that it is removed at the program's end while the fixture
// itself (widgets and pictures) is never deleted.
QTemporaryDir& FixtureDir()
{
    static QTemporaryDir dir;
    return dir;
}

struct TFixture
{
    QTemporaryDir& dir = FixtureDir();
    QString png, qvp, small0, small1;
    CImage32 big; // the 8000 x 6000 picture
    int shrunkW = 0, shrunkH = 0;

    // Everything the benchmarks read is made here, with fixed seeds and formulas, so each run
    // measures the same pictures.
    TFixture()
    {
        NInstallApplication();
        big.Resize(kPngW, kPngH);
        uint32_t seed = 7;
        for (int y = 0; y < kPngH; ++y)
            for (int x = 0; x < kPngW; ++x) {
                // The unsigned arithmetic wraps modulo 2^32, and only the two top bits are used:
                // seed >> 30 adds 0 to 3 to the first channel, so neighbouring pixels differ
                // slightly over a slow gradient. The gradients wrap in the uint8_t casts as well:
                // at x = 7999, x / 31 is 258, which is stored as 2 before any noise.
                seed = seed * 1664525u + 1013904223u;
                big.PixelSet(
                    x, y,
                    TBpp32(uint8_t(x / 31 + (seed >> 30)), uint8_t(y / 23), uint8_t((x + y) / 50), 255));
            }
        QImage q(kPngW, kPngH, QImage::Format_ARGB32);
        SetQtImage(big, q, 0);
        png = dir.path() + "/big.png";
        q.save(png, "PNG");
        // The peers scale to this size, so it has to agree with what shrinkImage produces for
        // their rates to be comparable. With the aspect kept, 8000 x 6000 becomes 2048 x 1536.
        const NRECT fit = FitRect(kLimit, kLimit, kPngW, kPngH);
        shrunkW = fit.width;
        shrunkH = fit.height;

        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(kQvpSide, kQvpSide);
        for (int n = 0; n < kQvpLayers; ++n) {
            CDovidLayer* l = doc.AddLayer32(false, false);
            CImageTile32& img = l->Img32();
            // The two lowest layers cover the whole canvas with opaque pixels, so flattening has
            // full-size work to do there. The other 18 layers hold one half-transparent square
            // each.
            if (n < 2) {
                for (int y = 0; y < kQvpSide; ++y)
                    for (int x = 0; x < kQvpSide; ++x)
                        img.PixelSet(x, y,
                                     TBpp32(uint8_t(x / 16 + n * 60), uint8_t(y / 16), uint8_t(x ^ y), 255));
            } else {
                // The squares grow and move right and down with n. Layer 2 is 380 pixels wide from
                // (140, 100), and layer 19 is 1910 wide from (1330, 950), ending before x = 3240
                // and y = 2860, so they overlap in part and leave the rest of their layer
                // unpainted.
                const int s = 200 + n * 90;
                for (int y = n * 50; y < n * 50 + s && y < kQvpSide; ++y)
                    for (int x = n * 70; x < n * 70 + s && x < kQvpSide; ++x)
                        img.PixelSet(x, y, TBpp32(uint8_t(n * 12), 40, 200, 128));
            }
            // The pixels went straight into the tile image, so the layer is notified once, after
            // its last write and before the document is saved.
            l->OnUpdate();
        }
        qvp = dir.path() + "/doc.qvp";
        CQVISaveInfo info;
        CDovidFileQVP::Save(&doc, qvp.toStdWString(), &info);

        for (int i = 0; i < 2; ++i) {
            QImage s(kLimit, kLimit, QImage::Format_ARGB32);
            // Each picture is one opaque colour, a different one for each, so a switch changes
            // every pixel of the picture shown.
            s.fill(i ? 0xff3060a0 : 0xffa06030);
            (i ? small1 : small0) = dir.path() + QString("/s%1.png").arg(i);
            s.save(i ? small1 : small0, "PNG");
        }
    }
};

TFixture& F()
{
    // The first call builds the whole fixture, including the encoding of the big PNG and the
    // saving of the QVP. Later calls return the same object.
    static TFixture* f = new TFixture;
    return *f;
}

void CleanReferenceFolder()
{
    QDir(WidgetReferenceMain::referenceFolder()).removeRecursively();
}

// Call this after the timing loop, when the iteration count is known. Pass the pixels of the
// source, not of the result: one 8000 x 6000 shrink counts as 48 MP, so 5 iterations taking 2
// seconds in total show as 120 MP/s.
void Megapixels(benchmark::State& state, int64_t pixels)
{
    state.counters["MP/s"] =
        benchmark::Counter(double(pixels) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// The whole add of a file, as the add commands run it, into an empty reference folder.
void AddWhole(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        // The folder is emptied and a new viewer made with the clock stopped, so that every add
        // starts from the same state and does not meet the entry of the iteration before.
        state.PauseTiming();
        CleanReferenceFolder();
        auto viewer = std::make_unique<WidgetReferenceMain>();
        viewer->resize(800, 600);
        state.ResumeTiming();
        viewer->importImageAndInit(path);
        benchmark::DoNotOptimize(viewer->model().entries.size());
    }
}

void BM_AddPng8000x6000(benchmark::State& state)
{
    AddWhole(state, F().png);
}
BENCHMARK(BM_AddPng8000x6000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddPngStepRead(benchmark::State& state)
{
    for (auto _ : state) {
        QImage q;
        // The step has two parts, both timed: decoding the file into a QImage and converting that
        // into the engine's own picture type.
        ReadQImage(q, F().png);
        CImage32 picture;
        GetQtImage(q, picture);
        benchmark::DoNotOptimize(picture.Width());
    }
}
BENCHMARK(BM_AddPngStepRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ShrinkOurs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        CImage32 picture;
        // shrinkImage replaces the picture it is given, so each iteration needs a fresh full-size
        // copy. Without it the second pass would start from a picture already shrunk. The copy is
        // made with the clock stopped.
        picture.Copy(F().big);
        state.ResumeTiming();
        WidgetReferenceMain::shrinkImage(picture);
        benchmark::DoNotOptimize(picture.Width());
    }
    Megapixels(state, int64_t(kPngW) * kPngH);
}
BENCHMARK(BM_ShrinkOurs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShrinkPeerSwsArea(benchmark::State& state)
{
    TFixture& f = F();
    std::vector<uint8_t> out(size_t(f.shrunkW) * size_t(f.shrunkH) * 4);
    // The context is made once, before the loop, so only the scaling itself is timed.
    SwsContext* sws = sws_getContext(kPngW, kPngH, AV_PIX_FMT_BGRA, f.shrunkW, f.shrunkH, AV_PIX_FMT_BGRA,
                                     SWS_AREA, nullptr, nullptr, nullptr);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(f.big.PixelAddress(0, 0))};
    const int srcStride[1] = {kPngW * 4};
    uint8_t* dst[1] = {out.data()};
    const int dstStride[1] = {f.shrunkW * 4};
    for (auto _ : state)
        benchmark::DoNotOptimize(sws_scale(sws, src, srcStride, 0, kPngH, dst, dstStride));
    sws_freeContext(sws);
    Megapixels(state, int64_t(kPngW) * kPngH);
}
BENCHMARK(BM_ShrinkPeerSwsArea)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShrinkPeerPixmanBox(benchmark::State& state)
{
    TFixture& f = F();
    std::vector<uint32_t> out(size_t(f.shrunkW) * size_t(f.shrunkH));
    // Pixman's transform maps destination to source, so a shrink has a factor above 1. One factor
    // serves both axes, which holds because the fit keeps the aspect: 8000 / 2048 = 6000 / 1536 =
    // 3.90625, exact in 16.16 fixed point.
    const double scale = double(kPngW) / f.shrunkW;
    for (auto _ : state) {
        pixman_image_t* src = pixman_image_create_bits(
            PIXMAN_a8r8g8b8, kPngW, kPngH, reinterpret_cast<uint32_t*>(f.big.PixelAddress(0, 0)), kPngW * 4);
        pixman_image_t* dst =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, f.shrunkW, f.shrunkH, out.data(), f.shrunkW * 4);
        pixman_transform_t t;
        pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
        pixman_image_set_transform(src, &t);
        int n = 0;
        // An impulse for reconstruction with a box for sampling averages the source pixels under
        // each destination pixel. The last two arguments are subsample bits, giving two filter
        // phases per axis.
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        // The image keeps its own copy of the filter values, so the block can be freed before the
        // composite.
        free(params);
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, f.shrunkW, f.shrunkH);
        pixman_image_unref(src);
        pixman_image_unref(dst);
        benchmark::DoNotOptimize(out.data());
    }
    Megapixels(state, int64_t(kPngW) * kPngH);
}
BENCHMARK(BM_ShrinkPeerPixmanBox)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AddPngStepCopy(benchmark::State& state)
{
    // The picture is shrunk and converted once beforehand. The loop times only encoding and
    // writing, over the same file each time.
    CImage32 picture;
    picture.Copy(F().big);
    WidgetReferenceMain::shrinkImage(picture);
    QImage q(picture.Width(), picture.Height(), QImage::Format_ARGB32);
    SetQtImage(picture, q, 0);
    const QString path = F().dir.path() + "/copy.png";
    for (auto _ : state)
        benchmark::DoNotOptimize(q.save(path, "PNG"));
}
BENCHMARK(BM_AddPngStepCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AddQvp4000x20(benchmark::State& state)
{
    AddWhole(state, F().qvp);
}
BENCHMARK(BM_AddQvp4000x20)->Unit(benchmark::kMillisecond)->Iterations(3);

// The QVP steps on one private document: read, flatten, shrink.
void BM_AddQvpSteps(benchmark::State& state)
{
    const int step = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        CDovidReferenceView model;
        VormelCanvas* canvas = model.Canvas();
        // The steps before the measured one run with the clock stopped: step 1 finds the document
        // already open, and step 2 finds it open and flattened. Step 0 opens it only after
        // ResumeTiming. Each iteration has a new model, so no step meets the document of an
        // earlier one.
        if (step > 0) canvas->OpenFile(F().qvp.toStdWString());
        CDovidEngine* e = canvas->Engine();
        CImage32 flat;
        if (step > 1) {
            flat.Resize(e->Width(), e->Height());
            CRasterizeOption option;
            option.SetBGColor(*e);
            e->Raster()->Rasterize(&flat, option, nullptr);
        }
        state.ResumeTiming();
        if (step == 0) canvas->OpenFile(F().qvp.toStdWString());
        if (step == 1) {
            flat.Resize(e->Width(), e->Height());
            CRasterizeOption option;
            option.SetBGColor(*e);
            e->Raster()->Rasterize(&flat, option, nullptr);
        }
        if (step == 2) WidgetReferenceMain::shrinkImage(flat);
        benchmark::DoNotOptimize(flat.Width());
    }
}
BENCHMARK(BM_AddQvpSteps)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("read_flatten_shrink")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Switching entries in a 1920 x 1080 window: store this view, read and show the other, redraw.
void BM_Switch2048At1920x1080(benchmark::State& state)
{
    // The loop addresses entries by index, so the folder is emptied first to keep entries 0 and 1
    // the two pictures added below.
    CleanReferenceFolder();
    WidgetReferenceMain viewer;
    viewer.resize(1920, 1080);
    viewer.importImageAndInit(F().small0);
    viewer.importImageAndInit(F().small1);
    viewer.updateView();
    // Entry 1 was added last, so the loop starts with entry 0 and then alternates 0, 1, 0, 1,
    // making every pass a real change of entry.
    int next = 0;
    for (auto _ : state) {
        const QString path = QString::fromStdWString(viewer.model().entries[size_t(next)].path);
        viewer.importImage(path, false, false, true, next);
        viewer.updateView();
        next ^= 1;
    }
    CleanReferenceFolder();
}
BENCHMARK(BM_Switch2048At1920x1080)->Unit(benchmark::kMillisecond);

void BM_SwitchStepRedraw(benchmark::State& state)
{
    CleanReferenceFolder();
    WidgetReferenceMain viewer;
    viewer.resize(1920, 1080);
    viewer.importImageAndInit(F().small0);
    for (auto _ : state) {
        // Nothing in the picture changes between passes, so the view is marked dirty to give
        // updateView something to redraw.
        viewer.model().Canvas()->View()->AddDirty();
        viewer.updateView();
    }
    CleanReferenceFolder();
}
BENCHMARK(BM_SwitchStepRedraw)->Unit(benchmark::kMillisecond);

void BM_SwitchPeerDrawImageScaled(benchmark::State& state)
{
    QImage picture(kLimit, kLimit, QImage::Format_ARGB32);
    picture.fill(0xff3060a0);
    QImage screen(1920, 1080, QImage::Format_ARGB32);
    for (auto _ : state) {
        QPainter p(&screen);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The square picture is fitted to the window's height and centred: (1920 - 1080) / 2 = 420
        // pixels stay free on each side. The scale is 1080 / 2048, about 0.53.
        p.drawImage(QRectF(420, 0, 1080, 1080), picture);
    }
}
BENCHMARK(BM_SwitchPeerDrawImageScaled)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The parts of a switch: reading the other entry's file, taking it into a picture, making the private
// document of it.
void BM_SwitchSteps(benchmark::State& state)
{
    const int step = int(state.range(0));
    CDovidReferenceView model;
    QImage q;
    // The decoded image and the converted picture are prepared before the loop, so steps 1 and 2
    // each time their own work alone. Step 0 reads the file again on every pass.
    ReadQImage(q, F().small1);
    CImage32 picture;
    GetQtImage(q, picture);
    for (auto _ : state) {
        if (step == 0) {
            QImage r;
            ReadQImage(r, F().small1);
            benchmark::DoNotOptimize(r.width());
        } else if (step == 1) {
            CImage32 p;
            GetQtImage(q, p);
            benchmark::DoNotOptimize(p.Width());
        } else {
            // The same engine is initialised again on every pass, so each pass after the first
            // replaces the document made by the one before.
            model.Canvas()->Engine()->Initialize(&picture);
        }
    }
}
BENCHMARK(BM_SwitchSteps)->Arg(0)->Arg(1)->Arg(2)->ArgName("read_take_init")->Unit(benchmark::kMillisecond);

} // namespace
