// The brush editor's hot paths: listing 50 texture documents with their names, building picker thumbnails
// (50 PNGs of 1024 x 1024, one PNG of 8000 x 8000 and a 1024 x 1024 document), and writing a classic brush
// back from the editor and publishing it. Beside the thumbnails, QImageReader with a scaled size and libpng
// with pixman's box-filter downscale make the same 64-pixel thumbnails of the same files. For a unified
// brush: loading its three stroke layers into the stroke editors and writing them back, the texture
// preview of a 4096 x 4096 texture (beside pixman's box filter on the same densities), and the layer list
// of a 20-layer tip document, first opened and then cached.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <pixman.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/brush/brush_editor_port.h"
#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_editor/brush_pickers.h"
#include "app/brush_editor/dialog_brush_edit.h"
#include "app/brush_editor/widget_brush_edit_option2.h"
#include "app/brush_editor/widget_brush_edit_stroke.h"
#include "app/brush_editor/widget_brush_edit_stroke_pages.h"
#include "app/brush_editor/widget_brush_edit_stroke_widgets.h"
#include "app/glue/glue_startup.h"
#include "app/widgets/panel_registry.h"
#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "formats/native/qvi_options.h"
#include "formats/native/qvp_file.h"

namespace {

constexpr int kCell = 64;

QImage Noise(int w, int h, uint32_t seed)
{
    QImage image(w, h, QImage::Format_ARGB32);
    uint32_t s = seed;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A linear congruential step; the low eight bits, the weakest, are dropped and the
            // other 24 become the colour under full alpha. The fixed seed gives the same picture
            // on each run.
            s = s * 1664525u + 1013904223u;
            line[x] = (s >> 8) | 0xff000000u;
        }
    }
    return image;
}

// Declared ahead because the post routine registered in TSetup's constructor calls Setup(). That
// routine runs after construction has finished, so the static is not entered again while it is
// being built.
struct TSetup;
TSetup& Setup();

struct TSetup
{
    // First member, so it is destroyed last and the folder outlives the dock.
    QTemporaryDir dir;
    std::unique_ptr<WidgetBrush> dock;
    QStringList pngs;
    QString bigPng;
    QString qvp;

    TSetup()
    {
        vesk::NInstallApplication();
        const QString root = dir.path() + QStringLiteral("/");
        // These two calls come before Folders(), whose answer decides where the sample files below
        // are written.
        WidgetBrushList::SetDataFolder(root);
        WidgetBrushList::SetPresetFolder(root + QStringLiteral("none/"));
        const TBrushFolders f = WidgetBrushList::Folders();
        QDir().mkpath(f.bitmap);
        QDir().mkpath(f.texture);
        // Writes tex0.qvp to tex49.qvp; OpenUnified later names tex0.qvp as the texture of its
        // strokes, so the file name pattern is shared.
        for (int i = 0; i < 50; ++i) {
            vesk::CDovidEngineParam param;
            vesk::CDovidEngine doc(param);
            doc.Initialize(256, 256);
            doc.AddLayer8(false, false, 0)->SetName(L"en:Paper " + std::to_wstring(i));
            doc.AddLayer8(false, false, 0)->SetName(L"ja:Kami " + std::to_wstring(i));
            vesk::CQVISaveInfo info;
            vesk::CDovidFileQVP::Save(&doc, (f.texture + QStringLiteral("tex%1.qvp").arg(i)).toStdWString(),
                                      &info);
        }
        const QImage tile = Noise(1024, 1024, 12345);
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("tip%1.png").arg(i);
            tile.save(f.bitmap + name, "PNG", 100);
            pngs << name;
        }
        // A large picture that compresses as a photograph would, without minutes of noise compression.
        QImage big(8000, 8000, QImage::Format_ARGB32);
        for (int y = 0; y < big.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(big.scanLine(y));
            for (int x = 0; x < big.width(); ++x)
                line[x] = 0xff000000u | uint32_t((x * 7) & 255) << 16 | uint32_t((y * 3) & 255) << 8 |
                          uint32_t((x ^ y) & 255);
        }
        bigPng = QStringLiteral("big.png");
        big.save(f.bitmap + bigPng, "PNG", 100);
        vesk::CDovidEngineParam param;
        vesk::CDovidEngine doc(param);
        doc.InitializeARGB(1024, 1024);
        doc.AddLayer32(false, false);
        vesk::CQVISaveInfo info;
        qvp = QStringLiteral("tip.qvp");
        vesk::CDovidFileQVP::Save(&doc, (f.bitmap + qvp).toStdWString(), &info);
        {
            vesk::CDovidEngineParam layeredParam;
            vesk::CDovidEngine layered(layeredParam);
            layered.Initialize(1024, 1024, vesk::kLayer32Bpp);
            // Adds 19 layers; with the one the document starts with, that makes the 20 that
            // TipLayers checks for.
            for (int i = 1; i < 20; ++i)
                layered.AddLayer32(false, false)->SetName(L"layer " + std::to_wstring(i));
            vesk::CQVISaveInfo layeredInfo;
            vesk::CDovidFileQVP::Save(&layered, (f.bitmap + QStringLiteral("layers20.qvp")).toStdWString(),
                                      &layeredInfo);
        }

        // The list makes its editor through the maker the main window installs at start-up.
        NSetBrushEditorMaker(NMakeBrushEditor);
        dock = std::make_unique<WidgetBrush>();
        // The widgets go with the application, not after it with the static set-up.
        qAddPostRoutine([] { Setup().dock.reset(); });
        Man()->Init(nullptr, nullptr, nullptr, dock.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr);
    }
    QString Path(const QString& name) const { return WidgetBrushList::Folders().bitmap + name; }
};

TSetup& Setup()
{
    static TSetup s;
    return s;
}

void BM_EnumTextureFiles50(benchmark::State& state)
{
    // Builds the sample files and the dock on first use, before the loop, so that their cost is
    // not timed.
    Setup();
    for (auto _ : state) {
        DialogBrushEdit::EnumTextureFiles();
        benchmark::DoNotOptimize(DialogBrushEdit::gTextureNames.size());
    }
    state.counters["files"] = double(DialogBrushEdit::gTextureFiles.size());
}
BENCHMARK(BM_EnumTextureFiles50)->Unit(benchmark::kMillisecond);

// The thumbnail of each file in turn, as the picker's timer builds them; "worst_ms" is the slowest single
// entry of the last pass.
template <class F> void Thumbs(benchmark::State& state, const QStringList& names, F make)
{
    double worst = 0;
    for (auto _ : state) {
        worst = 0;
        for (const QString& name : names) {
            // The interval includes joining the folder path, which is the same work for all three
            // makers, so the comparison is not tilted.
            const auto t0 = std::chrono::steady_clock::now();
            make(Setup().Path(name));
            worst = std::max(
                worst,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    state.counters["worst_ms"] = worst;
    state.counters["files"] = double(names.size());
}

void OurThumb(const QString& path)
{
    vesk::CImage32 thumb;
    int w = 0, h = 0;
    benchmark::DoNotOptimize(WidgetThumbList::MakeFileThumb(path, kCell, thumb, &w, &h));
}

void ReaderThumb(const QString& path)
{
    QImageReader reader(path);
    const QSize size = reader.size();
    // Must come before read(), which then delivers the picture already reduced. KeepAspectRatio
    // fits it within the cell: 8000 x 8000 becomes 64 x 64.
    reader.setScaledSize(size.scaled(kCell, kCell, Qt::KeepAspectRatio));
    QImage image;
    benchmark::DoNotOptimize(reader.read(&image));
}

// libpng decodes the whole picture; pixman's separable box filter reduces it to the cell.
void PixmanThumb(const QString& path)
{
    // libpng's simplified reader wants the structure zeroed and the version set before the first
    // call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const QByteArray file = path.toLocal8Bit();
    if (!png_image_begin_read_from_file(&image, file.constData())) return;
    // BGRA byte order in memory is what PIXMAN_a8r8g8b8 reads as 32-bit words on a little-endian
    // machine, so the pixels need no conversion between the two libraries.
    image.format = PNG_FORMAT_BGRA;
    const int w = int(image.width), h = int(image.height);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // A row stride of 0 means tightly packed rows, which matches the w * 4 given to pixman below.
    // This call also releases the decoder's state.
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    // The longer side decides, so the whole picture fits the cell: 1024 gives 16 and 8000 gives
    // 125. The short side of a narrow strip could come out as 0, hence the lower limit of 1 below.
    const double scale = double(std::max(w, h)) / kCell;
    const int dw = std::max(1, int(w / scale)), dh = std::max(1, int(h / scale));
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, pixels.data(), w * 4);
    std::vector<uint32_t> out(size_t(dw) * size_t(dh));
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, dw, dh, out.data(), dw * 4);
    pixman_transform_t t;
    // pixman's transform maps destination coordinates to source ones, so shrinking uses the factor
    // above 1: at 16, destination x = 2 maps to source x = 32.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
    pixman_image_set_transform(src, &t);
    int n = 0;
    // A box as wide as the scale averages the source pixels under a destination pixel; without the
    // filter pixman would sample single points. The last two arguments are subsample bits, 1
    // giving two filter phases per axis.
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_IMPULSE,
        PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 1, 1);
    // pixman copies the parameters into the image, so the allocated array can be freed straight
    // after.
    pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
    free(params);
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, dw, dh);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    benchmark::DoNotOptimize(out.data());
}

void BM_Thumbs50Png1024(benchmark::State& state)
{
    Thumbs(state, Setup().pngs, OurThumb);
}
BENCHMARK(BM_Thumbs50Png1024)->Unit(benchmark::kMillisecond);

void BM_PeerReaderThumbs50Png1024(benchmark::State& state)
{
    Thumbs(state, Setup().pngs, ReaderThumb);
}
BENCHMARK(BM_PeerReaderThumbs50Png1024)->Unit(benchmark::kMillisecond);

void BM_PeerPixmanThumbs50Png1024(benchmark::State& state)
{
    Thumbs(state, Setup().pngs, PixmanThumb);
}
BENCHMARK(BM_PeerPixmanThumbs50Png1024)->Unit(benchmark::kMillisecond);

void BM_ThumbPng8000(benchmark::State& state)
{
    Thumbs(state, {Setup().bigPng}, OurThumb);
}
BENCHMARK(BM_ThumbPng8000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerReaderThumbPng8000(benchmark::State& state)
{
    Thumbs(state, {Setup().bigPng}, ReaderThumb);
}
BENCHMARK(BM_PeerReaderThumbPng8000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PeerPixmanThumbPng8000(benchmark::State& state)
{
    Thumbs(state, {Setup().bigPng}, PixmanThumb);
}
BENCHMARK(BM_PeerPixmanThumbPng8000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ThumbQvp1024(benchmark::State& state)
{
    Thumbs(state, {Setup().qvp}, OurThumb);
}
BENCHMARK(BM_ThumbQvp1024)->Unit(benchmark::kMillisecond);

// The write-back of every control of a classic brush and its publication to the list and the docks.
void BM_SetBrushInfoApplyClassic(benchmark::State& state)
{
    TSetup& s = Setup();
    WidgetBrushList* list = s.dock->List();
    // Replaces whatever an earlier benchmark left in the list, which they share through the one
    // dock. The brush type is set before OpenEditDialog, so the editor opens on a brush already of
    // that kind.
    list->Items(0).assign(2, vesk::CBrushListItem());
    list->Items(0)[0].brush.SetType(int(vesk::kBrushWC));
    list->SetViewType(0);
    list->SetBrush(0);
    list->OpenEditDialog();
    auto* d = dynamic_cast<DialogBrushEdit*>(list->GetEditDialog());
    // A failed cast, a hidden dialog or a dialog without a brush would leave the loop with nothing
    // useful to measure, so all three end the benchmark first; OpenUnified applies the same test.
    if (!d || !d->isVisible() || !d->BrushInfo()) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state)
        d->setBrushInfo();
    d->hide();
}
BENCHMARK(BM_SetBrushInfoApplyClassic)->Unit(benchmark::kMicrosecond);

// The editor opened on a unified brush of three stroke layers with four tips each.
DialogBrushEdit* OpenUnified()
{
    TSetup& s = Setup();
    WidgetBrushList* list = s.dock->List();
    list->Items(0).assign(2, vesk::CBrushListItem());
    vesk::CBrushInfo& b = list->Items(0)[0].brush;
    b.SetType(int(vesk::kBrushUnified));
    // Runs after SetType, and through a reference into the list's own item, so the strokes are in
    // place before SetBrush and OpenEditDialog are called.
    for (vesk::CBrushUnifiedStroke& stroke : b.unified.strokes) {
        stroke.SetEnabled(true);
        // Three additions, counted from 1: a stroke already has one tip, which makes four.
        for (int i = 1; i < 4; ++i)
            stroke.TipAdd();
        stroke.textureEnabled = true;
        stroke.textureFile = L"tex0.qvp";
    }
    list->SetViewType(0);
    list->SetBrush(0);
    list->OpenEditDialog();
    auto* d = dynamic_cast<DialogBrushEdit*>(list->GetEditDialog());
    // Returns null if the editor is not open on a brush, and the callers then skip with an error;
    // on success they hide the dialog when done.
    return d && d->isVisible() && d->BrushInfo() ? d : nullptr;
}

void BM_UnifiedLoadThreeStrokes(benchmark::State& state)
{
    DialogBrushEdit* d = OpenUnified();
    if (!d) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state)
        d->option2->init(*d->BrushInfo());
    d->hide();
}
BENCHMARK(BM_UnifiedLoadThreeStrokes)->Unit(benchmark::kMillisecond);

void BM_UnifiedWriteBackThreeStrokes(benchmark::State& state)
{
    DialogBrushEdit* d = OpenUnified();
    if (!d) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state)
        d->setBrushInfo(true, -1);
    d->hide();
}
BENCHMARK(BM_UnifiedWriteBackThreeStrokes)->Unit(benchmark::kMillisecond);

vesk::CImage8& Texture4096()
{
    // Built by the first caller and kept, so both preview benchmarks reduce the same densities;
    // both fetch it before their timed loops.
    static vesk::CImage8 t = [] {
        vesk::CImage8 image;
        image.Resize(4096, 4096);
        uint32_t seed = 7;
        for (int y = 0; y < 4096; ++y)
            for (int x = 0; x < 4096; ++x) {
                seed = seed * 1664525u + 1013904223u;
                image.PixelSetNC(x, y, vesk::TBpp8(seed >> 24));
            }
        return image;
    }();
    return t;
}

void BM_TexturePreview4096(benchmark::State& state)
{
    DialogBrushEdit* d = OpenUnified();
    if (!d) {
        state.SkipWithError("the editor did not open");
        return;
    }
    WidgetTexture* t = d->option2->Stroke(0)->texturePage->texture;
    const vesk::CImage8& texture = Texture4096();
    for (auto _ : state)
        t->updateTextureWidget(0, &texture, &t->imageSource, t->viewSource);
    d->hide();
}
BENCHMARK(BM_TexturePreview4096)->Unit(benchmark::kMillisecond);

// The same densities reduced to the same box by pixman's separable box filter.
void BM_PeerPixmanTexturePreview4096(benchmark::State& state)
{
    const vesk::CImage8& texture = Texture4096();
    const int w = texture.Width(), h = texture.Height(), side = vesk::CDovid::MagInt(196);
    // pixman needs rows that are a multiple of 4 bytes: a width of 4096 stays 4096, 4097 would
    // become 4100. Rounding also makes the division by 4 in the next line exact.
    const int stride = (w + 3) / 4 * 4;
    std::vector<uint32_t> bits(size_t(stride) * h / 4);
    auto* bytes = reinterpret_cast<uint8_t*>(bits.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bytes[size_t(y) * stride + x] = *texture.PixelAddress(x, y);
    std::vector<uint32_t> out(size_t(side) * side);
    // The images, the transform and the filter table are made anew in each pass, so their cost is
    // part of the peer's time.
    for (auto _ : state) {
        pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, w, h, bits.data(), stride);
        // Despite its name this is the destination: in the composite call below, ink is the
        // source, src with its densities is the mask and this image receives the result.
        pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, out.data(), side * 4);
        // With a side of 196 the factor is about 20.9, not a whole number, so destination pixels
        // fall at different offsets within the source pixels; 4 subsample bits give the filter 16
        // phases per axis to follow that.
        const double scale = double(w) / side;
        pixman_transform_t tr;
        pixman_transform_init_scale(&tr, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale));
        pixman_image_set_transform(src, &tr);
        int n = 0;
        pixman_fixed_t* params = pixman_filter_create_separable_convolution(
            &n, pixman_double_to_fixed(scale), pixman_double_to_fixed(scale), PIXMAN_KERNEL_IMPULSE,
            PIXMAN_KERNEL_IMPULSE, PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
        pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
        free(params);
        // White, then black through the reduced densities: the preview the editor draws.
        std::fill(out.begin(), out.end(), 0xffffffffu);
        pixman_color_t black = {0, 0, 0, 0xffff};
        pixman_image_t* ink = pixman_image_create_solid_fill(&black);
        pixman_image_composite32(PIXMAN_OP_OVER, ink, src, mask, 0, 0, 0, 0, 0, 0, side, side);
        pixman_image_unref(ink);
        pixman_image_unref(src);
        pixman_image_unref(mask);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PeerPixmanTexturePreview4096)->Unit(benchmark::kMillisecond);

void TipLayers(benchmark::State& state, bool cached)
{
    DialogBrushEdit* d = OpenUnified();
    if (!d) {
        state.SkipWithError("the editor did not open");
        return;
    }
    WidgetBES_Tip* page = d->option2->Stroke(0)->tip;
    vesk::CBrushUnifiedTip tip;
    tip.SetType(vesk::CBrushUnifiedTip::kTypeBmp);
    tip.SetFile(L"layers20.qvp");
    // This first, untimed call fills the cache, so the cached variant has no slow first pass. The
    // other variant clears the cache ahead of each call, and the clearing is timed with it.
    page->updateTipMaterialLayerIndex(tip);
    for (auto _ : state) {
        if (!cached) WidgetBES_Tip::ClearLayerNameCache();
        page->updateTipMaterialLayerIndex(tip);
    }
    // Checked after the loop: a list of the wrong length marks the run as failed, as its time
    // would not be that of 20 layers.
    if (page->comboTipMaterialLayer->count() != 20) state.SkipWithError("the layers were not listed");
    d->hide();
}

void BM_TipLayerList20First(benchmark::State& state)
{
    TipLayers(state, false);
}
BENCHMARK(BM_TipLayerList20First)->Unit(benchmark::kMillisecond);

void BM_TipLayerList20Cached(benchmark::State& state)
{
    TipLayers(state, true);
}
BENCHMARK(BM_TipLayerList20Cached)->Unit(benchmark::kMicrosecond);

} // namespace
