// The canvas view on a 7680 x 4320 document of 20 32-bit layers (each covering a quarter of the canvas;
// normal and multiply; a clip group; a closed folder) in a 1920 x 1080 client.
//
// (a) Frames per second of a scripted pan (and the zoom of each row) at zoom 0.25, 0.5, 1 and 3, rotation
//     0 and 30 degrees, with a cold cache (every tile rendered anew) and a warm one, each frame ending with
//     the client image painted by QPainter into a QImage. Peer: QPainter::drawImage of the pre-flattened
//     document with a smooth transform at the same zoom, rotation and pan. The same warm frames at zoom
//     0.25, 0.5 and 1 in a 3840 x 2160 client (a 4K screen), with the same peer at that size.
// (b) One stroke fragment to the screen: a 64-pixel dab into the top layer, its reductions refreshed,
//     AddDirty + UpdateViewPart, and the changed client rectangle painted. Ours only: the drawImage row
//     beside it paints the same rectangle from a flat picture and does none of the rest, so it is no
//     peer, only the floor the screen copy alone costs.
// The rotate-zoom stage alone (a 30-degree filtered merge at 0.75) beside pixman's affine bilinear
// composite of the same pixels.
// (c) Animation Mode on a 1920 x 1080 document in a client of its size at zoom 1 (135 view tiles): N
//     sparse frames (each a top-level 32-bit layer holding one 64 x 64 block; or each a folder holding
//     one such layer), the middle frame active, the onion skin off. The whole window redrawn cold after
//     the active frame changes, and one 64-pixel dab into the active frame to the screen, each beside the
//     same document with Animation Mode off, on one thread and with the view's workers. The times should
//     grow linearly in N. On the raster-frame documents also the compositor's whole canvas (the export's
//     and the merged image's road) and one eyedropper pick, with the workers.
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster_fast.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_info.h"
#include "vesk/blend/blt_info.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/rotzoom.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <utility>

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kDocW = 7680;
constexpr int kDocH = 4320;
constexpr int kClientW = 1920;
constexpr int kClientH = 1080;
constexpr int kLargeW = 3840;
constexpr int kLargeH = 2160;
constexpr double kZooms[] = {0.25, 0.5, 1.0, 3.0};
constexpr double kRot30 = 30.0 * std::numbers::pi / 180.0;

void EnsureGuiApp()
{
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_view";
    static char* argv[] = {name, nullptr};
    new QGuiApplication(argc, argv);
}

struct ViewDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    std::unique_ptr<CDovidView> large; // the same document in a 3840 x 2160 client
    QImage flat; // the document flattened by the view's own tile drawing, for the drawImage peer
    int nextID = 1;

    CDovidLayer* Add(TLayerType kind, int parentID, int w, int h, int x, int y)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, w, h, &e);
        l->SetID(nextID++);
        l->SetParentID(parentID);
        l->SetOffset(x, y);
        if (kind == kLayerFolder) l->SetMode(kBlendNormal);
        return l;
    }

    ViewDoc()
    {
        EnsureGuiApp();
        e.Initialize(kDocW, kDocH);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
        const int folderID = 100;
        for (int i = 0; i < 20; ++i) {
            // Layers 10-13 sit in the closed folder that follows them.
            const int parent = (i >= 10 && i < 14) ? folderID : -1;
            CDovidLayer* l = Add(kLayer32Bpp, parent, kDocW / 2, kDocH / 2, (i * 331) % (kDocW / 2),
                                 (i * 197) % (kDocH / 2));
            CBltInfo<TBpp32> fill(kBltCopy);
            fill.color = TBpp32::FromWord(0x90000000u | ((0x3F1F7Fu * uint32_t(i + 1)) & 0xFFFFFFu));
            l->Img32().Fill(&fill, 0, 0, kDocW / 2, kDocH / 2);
            if (i % 2 == 1) l->SetMode(kBlendMul);
            if (i == 5 || i == 6) l->SetClipping(true); // a clip group on layer 4
            if (i == 13) {
                CDovidLayer* folder = Add(kLayerFolder, -1, kDocW, kDocH, 0, 0);
                folder->SetID(folderID);
                folder->SetAlpha(220);
            }
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(e.LayerCount() - 1);
        e.CacheThroughFolderFast(false);
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerTable().LayerAt(i);
            l->UpdateBoundRect();
            l->ResizeMipmap();
            if (l->Type() == kLayer32Bpp) l->Mipmap32().UpdateAll();
        }
        view = std::make_unique<CDovidView>(&e);
        view->Resize(kClientW, kClientH);
        large = std::make_unique<CDovidView>(&e);
        large->Resize(kLargeW, kLargeH);

        flat = QImage(kDocW, kDocH, QImage::Format_ARGB32_Premultiplied);
        CImage32 tile(128, 128);
        for (int r = 0; r * 128 < kDocH; ++r)
            for (int c = 0; c * 128 < kDocW; ++c) {
                view->Draw()->RasterizeTile(&tile, c, r);
                for (int y = 0; y < 128 && r * 128 + y < kDocH; ++y)
                    for (int x = 0; x < 128 && c * 128 + x < kDocW; ++x)
                        reinterpret_cast<uint32_t*>(flat.scanLine(r * 128 + y))[c * 128 + x] =
                            tile.PixelGet(x, y).Word();
            }
    }
};

ViewDoc& Doc()
{
    static ViewDoc doc;
    return doc;
}

// The client image into the window's QImage, as the canvas widget paints it.
void Paint(CDovidView& v, QImage& target, bool whole)
{
    QPainter p(&target);
    std::lock_guard<NMutex> lock(v.DisplayDirty().mutex);
    const NRECT r = v.DisplayDirty().Rect(v.View());
    if (whole)
        v.View()->Display(&p, false);
    else if (!r.IsNull())
        v.View()->Display(&p, r.x, r.y, r.x, r.y, r.width, r.height, false);
    v.DisplayDirty().Clear();
}

// The pan of frame k: a 96-pixel step to and fro, so a warm cache keeps nearly every tile.
double PanX(int64_t k)
{
    return (k & 1) ? 96.0 : 0.0;
}

void RunFrames(benchmark::State& state, CDovidView& v, int width, int height, double zoom, bool rotated,
               bool warm)
{
    v.Info()->SetZoom(zoom);
    v.Info()->SetRot(rotated ? kRot30 : 0.0);
    v.Info()->SetView(0.0, 0.0);
    v.AddDirty();
    v.UpdateView();
    v.Info()->SetView(PanX(1), 0.0);
    v.UpdateView();
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    int64_t k = 0;
    for (auto _ : state) {
        v.Info()->SetView(PanX(k++), 0.0);
        if (!warm) v.AddDirty();
        v.UpdateView();
        Paint(v, target, true);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames/s as items/s");
}

void RunDrawImage(benchmark::State& state, int width, int height, double zoom, double degrees)
{
    ViewDoc& d = Doc();
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    int64_t k = 0;
    for (auto _ : state) {
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.fillRect(target.rect(), QColor(0x70, 0x70, 0x70));
        p.translate(width / 2.0 + PanX(k++), height / 2.0);
        p.rotate(degrees);
        p.scale(zoom, zoom);
        p.translate(-kDocW / 2.0, -kDocH / 2.0);
        p.drawImage(0, 0, d.flat);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames/s as items/s");
}

void BM_ViewFrames(benchmark::State& state)
{
    RunFrames(state, *Doc().view, kClientW, kClientH, kZooms[state.range(0)], state.range(1) != 0,
              state.range(2) != 0);
}
BENCHMARK(BM_ViewFrames)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {0, 1}})
    ->ArgNames({"zoom", "rot30", "warm"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrawImagePeer(benchmark::State& state)
{
    RunDrawImage(state, kClientW, kClientH, kZooms[state.range(0)], state.range(1) ? 30.0 : 0.0);
}
BENCHMARK(BM_DrawImagePeer)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"zoom", "rot30"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Warm frames of the 3840 x 2160 client at zoom 0.25, 0.5 and 1, unturned.
void BM_ViewFrames4K(benchmark::State& state)
{
    RunFrames(state, *Doc().large, kLargeW, kLargeH, kZooms[state.range(0)], false, true);
}
BENCHMARK(BM_ViewFrames4K)->DenseRange(0, 2)->ArgName("zoom")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawImagePeer4K(benchmark::State& state)
{
    RunDrawImage(state, kLargeW, kLargeH, kZooms[state.range(0)], 0.0);
}
BENCHMARK(BM_DrawImagePeer4K)
    ->DenseRange(0, 2)
    ->ArgName("zoom")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// (b): the dab walks over the visible canvas so every fragment touches fresh pixels.
// One 64 x 64 dab a round into the layer at a place that walks over area (canvas coordinates), then its
// part redraw and the screen's paint of it.
void Dabs(benchmark::State& state, CDovidView& v, QImage& target, CDovidLayer* layer, const NRECT& area)
{
    CUpdateViewState stroke;
    stroke.overlay = false;
    CBltInfo<TBpp32> dab(kBltNormal);
    dab.color = TBpp32::FromWord(0xFF2050A0);
    dab.opacity = 128;
    int64_t k = 0;
    for (auto _ : state) {
        const int cx = area.x + int((k * 97) % (area.width - 64));
        const int cy = area.y + int((k * 61) % (area.height - 64));
        ++k;
        const int lx = cx - layer->OfsX();
        const int ly = cy - layer->OfsY();
        layer->Img32().Fill(&dab, lx, ly, 64, 64);
        layer->OnUpdate(lx, ly, 64, 64, false);
        v.AddDirty(cx, cy, 64, 64);
        v.UpdateViewPart(cx, cy, 64, 64, stroke);
        Paint(v, target, false);
    }
}

void BM_FragmentToScreen(benchmark::State& state)
{
    ViewDoc& d = Doc();
    CDovidView& v = *d.view;
    v.Info()->SetZoom(1.0);
    v.Info()->SetRot(0.0);
    v.Info()->SetView(0.0, 0.0);
    v.AddDirty();
    v.UpdateView();
    QImage target(kClientW, kClientH, QImage::Format_ARGB32_Premultiplied);
    Paint(v, target, true);
    Dabs(state, v, target, d.e.LayerAt(d.e.LayerCount() - 1), v.ShownCanvasRect());
    state.SetLabel("ours only: ms per fragment");
}
BENCHMARK(BM_FragmentToScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FragmentDrawImageFloor(benchmark::State& state)
{
    ViewDoc& d = Doc();
    QImage target(kClientW, kClientH, QImage::Format_ARGB32_Premultiplied);
    NRECT r;
    d.view->ImageToViewRect(0, 0, 64, 64, &r);
    int64_t k = 0;
    for (auto _ : state) {
        const int x = int((k * 97) % (kClientW - r.width));
        const int y = int((k * 61) % (kClientH - r.height));
        ++k;
        QPainter p(&target);
        p.drawImage(QPoint(x, y), d.flat, QRect(x + 2000, y + 1000, r.width, r.height));
    }
    state.SetLabel("the screen copy alone, not equal work");
}
BENCHMARK(BM_FragmentDrawImageFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// (c) The animation documents, one per kind and frame count, made on first use.
constexpr int kAnimW = 1920;
constexpr int kAnimH = 1080;

struct AnimDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    std::vector<int> roots; // table index of each frame's top-level layer, bottom first
    int nextID = 1;

    CDovidLayer* Add(TLayerType kind, int parentID)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, kAnimW, kAnimH, &e);
        l->SetID(nextID++);
        l->SetParentID(parentID);
        if (kind == kLayerFolder) l->SetMode(kBlendNormal);
        return l;
    }

    AnimDoc(bool folders, int frames)
    {
        EnsureGuiApp();
        e.Initialize(kAnimW, kAnimH);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
        // Initialize made one layer; the frames replace it.
        e.LayerTable().DeleteAll();
        for (int k = 0; k < frames; ++k) {
            // A folder stands above its contents: its one layer first, then the folder, which gets its ID
            // before the layer names it.
            const int folderID = folders ? nextID++ : -1;
            CDovidLayer* l = Add(kLayer32Bpp, folderID);
            CBltInfo<TBpp32> fill(kBltCopy);
            fill.color = TBpp32::FromWord(0xFF000000u | ((0x3F1F7Fu * uint32_t(k + 1)) & 0xFFFFFFu));
            l->Img32().Fill(&fill, (k * 331) % (kAnimW - 64), (k * 197) % (kAnimH - 64), 64, 64);
            if (folders) {
                CDovidLayer* folder = Add(kLayerFolder, -1);
                folder->SetID(folderID);
            }
            roots.push_back(e.LayerCount() - 1);
        }
        e.LayerTable().UpdateLayerParentIndex();
        e.CacheThroughFolderFast(false);
        for (int i = 0; i < e.LayerCount(); ++i) {
            CDovidLayer* l = e.LayerTable().LayerAt(i);
            l->UpdateBoundRect();
            l->ResizeMipmap();
            if (l->Type() == kLayer32Bpp) l->Mipmap32().UpdateAll();
        }
        e.LayerTable().UpdateFolderBoundRect();
        view = std::make_unique<CDovidView>(&e);
        view->Resize(kAnimW, kAnimH);
        CDovidEngineAnimation* a = e.Animation();
        a->SetShowOnion(false);
        a->FrameList() = a->GetFrameLayerIndex();
        Activate(frames / 2);
    }

    // Frame k's top layer active, as the frame steps leave it (the onion skin is off).
    void Activate(int k)
    {
        const int index = roots[size_t(k)];
        e.LayerTable().SetActiveIndex(index);
        e.LayerTable().SelectOnly(index);
        e.Animation()->SetActiveFromLayer(index);
    }
    // The layer of the active frame that holds the pixels.
    CDovidLayer* ActivePixels() const
    {
        const int index = e.ActiveIndex();
        return e.LayerAt(e.LayerAt(index)->IsFolder() ? index - 1 : index);
    }
};

AnimDoc& Anim(bool folders, int frames)
{
    static std::map<std::pair<bool, int>, std::unique_ptr<AnimDoc>> docs;
    std::unique_ptr<AnimDoc>& d = docs[{folders, frames}];
    if (!d) d = std::make_unique<AnimDoc>(folders, frames);
    return *d;
}

// The rows' arguments: kind (0 raster frames, 1 folder frames), frames, Animation Mode, workers.
struct AnimArgs
{
    AnimDoc& doc;
    bool workers;
    bool previous;
    AnimArgs(benchmark::State& state)
        : doc(Anim(state.range(0) != 0, int(state.range(1)))), workers(state.range(3) != 0),
          previous(NMultiThread())
    {
        doc.e.Animation()->SetEnabled(state.range(2) != 0);
        NSetMultiThread(workers);
        CDovidView& v = *doc.view;
        v.Info()->SetZoom(1.0);
        v.Info()->SetRot(0.0);
        v.Info()->SetView(0.0, 0.0);
        doc.Activate(int(state.range(1)) / 2);
    }
    ~AnimArgs()
    {
        NSetMultiThread(previous);
        doc.e.Animation()->SetEnabled(false);
    }
};

void BM_AnimeRedraw(benchmark::State& state)
{
    AnimArgs args(state);
    AnimDoc& d = args.doc;
    CDovidView& v = *d.view;
    QImage target(kAnimW, kAnimH, QImage::Format_ARGB32_Premultiplied);
    const int mid = int(d.roots.size()) / 2;
    int64_t k = 0;
    for (auto _ : state) {
        // The frame step between the middle frame and the one below it, then the cold redraw it needs.
        d.Activate(mid - int(k++ & 1));
        v.AddDirty();
        v.UpdateView();
        Paint(v, target, true);
    }
    state.SetLabel("ms per whole-window redraw");
}

void BM_AnimeDab(benchmark::State& state)
{
    AnimArgs args(state);
    AnimDoc& d = args.doc;
    CDovidView& v = *d.view;
    v.AddDirty();
    v.UpdateView();
    QImage target(kAnimW, kAnimH, QImage::Format_ARGB32_Premultiplied);
    Paint(v, target, true);
    Dabs(state, v, target, d.ActivePixels(), NRECT(0, 0, kAnimW, kAnimH));
    state.SetLabel("ms per dab to the screen");
}

void AnimRows(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"folders", "frames", "anim", "workers"});
    for (int workers : {0, 1})
        for (int anim : {0, 1}) {
            for (int n : {100, 300, 1000})
                b->Args({0, n, anim, workers});
            for (int n : {100, 500})
                b->Args({1, n, anim, workers});
        }
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_AnimeRedraw)->Apply(AnimRows);
BENCHMARK(BM_AnimeDab)->Apply(AnimRows);

// The compositor on the same raster-frame documents: the whole canvas as File > Export and Save's merged
// image composite it, and one eyedropper pick of the composite, each beside Animation Mode off.
void BM_AnimeComposite(benchmark::State& state)
{
    AnimArgs args(state);
    CDovidEngine& e = args.doc.e;
    CRasterizeOption opt;
    opt.SetBGColor(e);
    CImageTile32 out(kAnimW, kAnimH);
    for (auto _ : state) {
        RasterizeFast(&out, nullptr, &e, opt, nullptr);
        benchmark::DoNotOptimize(out.PixelGet(kAnimW / 2, kAnimH / 2));
    }
    state.SetLabel("ms per whole-canvas composite");
}

void BM_AnimeEyedropper(benchmark::State& state)
{
    AnimArgs args(state);
    CDovidEngine& e = args.doc.e;
    int64_t k = 0;
    for (auto _ : state) {
        const int x = int((k * 97) % kAnimW), y = int((k * 61) % kAnimH);
        ++k;
        benchmark::DoNotOptimize(e.PixelGetSpoit(x, y, false, false, false));
    }
    state.SetLabel("ms per pick of the composite");
}

void AnimCompositeRows(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"folders", "frames", "anim", "workers"});
    for (int anim : {0, 1})
        for (int n : {100, 300, 1000})
            b->Args({0, n, anim, 1});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_AnimeComposite)->Apply(AnimCompositeRows);
BENCHMARK(BM_AnimeEyedropper)->Apply(AnimCompositeRows);

// The rotate-zoom stage alone: a 30-degree filtered merge at 0.75 of an unrotated canvas image.
struct RotZoomImages
{
    CImage32 src;
    CImage32 dst{kClientW, kClientH};
    RotZoomImages()
    {
        int w = 0, h = 0;
        Doc().view->Info()->SetRot(kRot30);
        Doc().view->GetViewTmpSize(kClientW, kClientH, w, h, 0.75);
        src.Resize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                src.PixelSetNC(x, y, TBpp32::FromWord(0xFF000000u | uint32_t(x * 2654435761u ^ y * 40503u)));
    }
};

RotZoomImages& RotZoom()
{
    static RotZoomImages images;
    return images;
}

void BM_RotZoomStage(benchmark::State& state)
{
    RotZoomImages& im = RotZoom();
    const bool workers = state.range(0) != 0;
    const CVector2<double> axis(1.0, 1.0);
    for (auto _ : state) {
        if (workers)
            BltRotZoom32MT(&im.dst, &im.src, kRot30, 0.75, true, &axis, im.src.Width() / 2,
                           im.src.Height() / 2);
        else
            BltRotZoom32(&im.dst, &im.src, kRot30, 0.75, true, &axis, im.src.Width() / 2,
                         im.src.Height() / 2);
        benchmark::DoNotOptimize(im.dst.PixelAddress(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kClientW) * kClientH);
}
BENCHMARK(BM_RotZoomStage)->Arg(0)->Arg(1)->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_PIXMAN
void BM_RotZoomPixmanPeer(benchmark::State& state)
{
    RotZoomImages& im = RotZoom();
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, im.src.Width(), im.src.Height(),
                                 reinterpret_cast<uint32_t*>(im.src.PixelAddress(0, 0)), im.src.RowBytes());
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kClientW, kClientH,
                                 reinterpret_cast<uint32_t*>(im.dst.PixelAddress(0, 0)), im.dst.RowBytes());
    // Destination to source: centre on the client, turn back, undo the zoom, centre on the source.
    pixman_f_transform_t f;
    pixman_f_transform_init_translate(&f, -kClientW / 2.0, -kClientH / 2.0);
    pixman_f_transform_rotate(&f, nullptr, std::cos(-kRot30), std::sin(-kRot30));
    pixman_f_transform_scale(&f, nullptr, 1.0 / 0.75, 1.0 / 0.75);
    pixman_f_transform_translate(&f, nullptr, im.src.Width() / 2.0, im.src.Height() / 2.0);
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &f);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kClientW, kClientH);
        benchmark::DoNotOptimize(im.dst.PixelAddress(0, 0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kClientW) * kClientH);
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_RotZoomPixmanPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
