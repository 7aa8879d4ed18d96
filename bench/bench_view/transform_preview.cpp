// Live transform preview: a 4096 x 4096 opaque 32-bit layer lifted whole into a floating operation and
// shown in a 1920 x 1080 client at zoom 0.5 and 1, every frame re-rendering every visible tile as a drag
// does: rotate-zoom (30 degrees, zoom 1.3, bilinear), free with perspective (the same frame with its top
// corners pulled in) and a 5 x 5 mesh (the same frame, inner vertices bent). Peers: pixman's affine and
// projective bilinear OVER composite of the same quad into a 1920 x 1080 image, single-threaded; the
// frames run on the view's workers (workers:1) and inline (workers:0). Also CreateFloating of that layer
// (lift, cut and mipmaps), its restore not timed.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "tests/engine/support/painted_layer_document.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 4096;
constexpr int kClientW = 1920, kClientH = 1080;
constexpr double kRot = 30.0 * std::numbers::pi / 180.0;
constexpr double kZoom = 1.3;
constexpr double kViewZooms[] = {0.5, 1.0};

using test::PatternAt;

struct CPreviewDoc
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    std::unique_ptr<CDovidView> view;
    CDovidLayer* layer = nullptr;

    CPreviewDoc()
    {
        e.Initialize(kSide, kSide);
        e.SetCheckerBG(false);
        e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
        layer = e.LayerTable().Add();
        layer->Initialize(kLayer32Bpp, kSide, kSide, &e);
        layer->SetID(1);
        test::PaintPattern(layer->Img32(), kSide, kSide);
        layer->OnUpdate(false);
        e.LayerTable().UpdateLayerParentIndex();
        e.SetActive(0);
        e.CacheThroughFolderFast(false);
        view = std::make_unique<CDovidView>(&e);
        view->Resize(kClientW, kClientH);
    }

    // The floating operation in one of the three modes, on the rotate-zoom frame.
    void Float(int mode)
    {
        CDovidViewFloating& f = *view->Floating();
        if (f.Active()) {
            f.RestoreFloating();
            f.EndTransform();
        }
        f.BeginTransform();
        f.SetTransformRot(kRot);
        f.SetTransformZoomX(kZoom);
        f.SetTransformZoomY(kZoom);
        if (mode == 1) {
            f.StoreVertexFree();
            f.SetTransformFree();
            f.SetTransformPerspective(true);
            const CVector2<double> left = f.FreeV(0), right = f.FreeV(1);
            f.FreeV(0) = left + (right - left) * 0.15;
            f.FreeV(1) = right + (left - right) * 0.15;
        } else if (mode == 2) {
            f.MeshResize(5, 5);
            for (int j = 1; j < 4; ++j)
                for (int i = 1; i < 4; ++i)
                    f.Mesh(i, j) = f.Mesh(i, j) + CVector2<double>(60.0 * ((i + j) % 2), -45.0 * (j % 2));
        }
        view->Draw()->interpolation = 1;
    }
};

CPreviewDoc& Doc()
{
    static CPreviewDoc* doc = new CPreviewDoc();
    return *doc;
}

void BM_TransformPreviewFrame(benchmark::State& state)
{
    CPreviewDoc& d = Doc();
    const int mode = int(state.range(0));
    const double zoom = kViewZooms[state.range(1)];
    const bool workers = state.range(2) != 0;
    d.Float(mode);
    CDovidView& v = *d.view;
    v.Info()->SetZoom(zoom);
    v.Info()->SetRot(0.0);
    v.Info()->SetView(0.0, 0.0);
    const bool saved = NMultiThread();
    NSetMultiThread(workers);
    CUpdateViewState frame;
    frame.display = false;
    for (auto _ : state) {
        v.AddDirty();
        v.UpdateView(frame);
        benchmark::DoNotOptimize(v.View());
    }
    NSetMultiThread(saved);
    state.SetItemsProcessed(state.iterations() * int64_t(kClientW) * kClientH);
    state.SetLabel(mode == 0 ? "rotate-zoom" : mode == 1 ? "free perspective" : "mesh 5x5");
}
BENCHMARK(BM_TransformPreviewFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"mode", "zoom", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CreateFloating(benchmark::State& state)
{
    CPreviewDoc& d = Doc();
    CDovidViewFloating& f = *d.view->Floating();
    if (f.Active()) {
        f.RestoreFloating();
        f.EndTransform();
    }
    for (auto _ : state) {
        f.BeginTransform();
        state.PauseTiming();
        f.RestoreFloating();
        f.EndTransform();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
}
BENCHMARK(BM_CreateFloating)->Unit(benchmark::kMillisecond)->UseRealTime();

#if KV_HAVE_PIXMAN
// Solves the 8 x 8 system of the homography taking the four points from[] onto to[] (h33 = 1).
bool Homography(const double from[4][2], const double to[4][2], double h[9])
{
    double a[8][9] = {};
    for (int k = 0; k < 4; ++k) {
        const double x = from[k][0], y = from[k][1], u = to[k][0], v = to[k][1];
        double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        for (int c = 0; c < 9; ++c) {
            a[2 * k][c] = r0[c];
            a[2 * k + 1][c] = r1[c];
        }
    }
    for (int c = 0; c < 8; ++c) {
        int p = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        if (std::fabs(a[p][c]) < 1e-12) return false;
        for (int k = 0; k < 9; ++k)
            std::swap(a[c][k], a[p][k]);
        for (int r = 0; r < 8; ++r) {
            if (r == c) continue;
            const double m = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k)
                a[r][k] -= m * a[c][k];
        }
    }
    for (int c = 0; c < 8; ++c)
        h[c] = a[c][8] / a[c][c];
    h[8] = 1;
    return true;
}

// The peer: the floating image (the whole layer) composited OVER a white client image through the
// client-to-source map of the same quad.
void BM_TransformPreviewPixmanPeer(benchmark::State& state)
{
    CPreviewDoc& d = Doc();
    const bool projective = state.range(0) != 0;
    const double zoom = kViewZooms[state.range(1)];
    static std::unique_ptr<uint32_t[]> source;
    if (!source) {
        source.reset(new uint32_t[size_t(kSide) * kSide]);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                source[size_t(y) * kSide + size_t(x)] = PatternAt(x, y);
    }
    std::unique_ptr<uint32_t[]> client(new uint32_t[size_t(kClientW) * kClientH]);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, source.get(), kSide * 4);
    pixman_image_t* dst =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kClientW, kClientH, client.get(), kClientW * 4);
    // The quad's corners on the client: the rotate-zoom frame about the canvas centre, seen at the zoom
    // with the canvas centre on the client's centre; the free form pulls the top corners in.
    d.Float(projective ? 1 : 0);
    const CDovidViewFloating& f = *d.view->Floating();
    double to[4][2], from[4][2];
    CVector2<double> corners[4];
    f.FrameCorners(corners);
    for (int k = 0; k < 4; ++k) {
        const CVector2<double> p = projective ? f.FreeV(k) : corners[k];
        from[k][0] = (p.x - kSide / 2.0) * zoom + kClientW / 2.0;
        from[k][1] = (p.y - kSide / 2.0) * zoom + kClientH / 2.0;
    }
    const NRECT& r = f.Rect();
    const double texture[4][2] = {
        {0, 0}, {double(r.width), 0}, {double(r.width), double(r.height)}, {0, double(r.height)}};
    for (int k = 0; k < 4; ++k) {
        to[k][0] = texture[k][0];
        to[k][1] = texture[k][1];
    }
    double h[9] = {};
    if (!Homography(from, to, h)) {
        state.SkipWithError("no homography for the quad");
        return;
    }
    pixman_f_transform_t ft;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            ft.m[row][col] = h[row * 3 + col];
    pixman_transform_t t;
    pixman_transform_from_pixman_f_transform(&t, &ft);
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        for (size_t i = 0; i < size_t(kClientW) * kClientH; ++i)
            client[i] = 0xFFFFFFFFu;
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kClientW, kClientH);
        benchmark::DoNotOptimize(client.get());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kClientW) * kClientH);
    state.SetLabel(projective ? "projective" : "affine");
    pixman_image_unref(src);
    pixman_image_unref(dst);
}
BENCHMARK(BM_TransformPreviewPixmanPeer)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"projective", "zoom"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
