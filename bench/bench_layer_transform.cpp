// The commit of a floating transform (EventLayerTransform) of a whole 4096 x 4096 opaque 32-bit layer:
// rotate-zoom (30 degrees, x 1.3) with the nearest, bilinear and bicubic filters, the same frame as a free
// transform in perspective (top corners pulled in by 15 %) and as a 5 x 5 mesh (inner vertices bent), on 1
// and 8 workers. The timed part is the whole command: the lifted pixels put back, the undo record, the
// erase, the growth of the layer, the tile transform and the bookkeeping; the engine's own counters split
// it ("transform_ms" the tile transform with the layer's growth, "record_ms" the undo record, "putback_ms"
// the lifted pixels written back, "erase_ms" the source cleared, "move_ms" the layer's move and "edit_ms" the
// after-edit bookkeeping). Every iteration starts from the same floating state on the untouched layer: the
// lift before it and the undo after it are not timed. "TileTransform" rows time the tile transform alone
// (CDovidAct::RotZoom32, FreeTransform32, Mesh32) into a fresh destination of the same size.
//
// Peers on the same pixels and maps, into an image of the size the layer grows to (the bounding box of
// the transformed frame): OpenCV's warpAffine / warpPerspective (nearest, linear, cubic) with
// cv::setNumThreads(1 / 8), and pixman's transformed SRC composite (nearest, bilinear) on one thread
// and in 8 bands of rows over the engine's workers. The peers work on premultiplied pixels; the layer is
// opaque, so the values are the same and only the throughput compares. Every row reports megapixels per
// second of that bounding box, so ratios of Mpx/s within one run are ratios of time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/command/layer_transform.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/transform/tile_transform.h"
#include "engine/undo/undo_act.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_floating.h"
#include "engine/view/view_info.h"
#include "engine/view/view_transform_preview.h"
#include "platform/keystate/keystate.h"
#include "tests/engine/support/painted_layer_document.h"
#include "vesk/runtime/task.h"

#if KV_HAVE_PIXMAN
#include <pixman.h>
#endif
#if KV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using namespace vesk;

constexpr int kSide = 4096;
constexpr double kRot = 30.0 * std::numbers::pi / 180.0;
constexpr double kZoom = 1.3;

// Modes of the floating transform.
enum TMode { kRotZoom = 0, kFree = 1, kMesh = 2 };

// The engine's timing counters of the commit's phases.
constexpr int kCounterPutBack = 60;
constexpr int kCounterRecord = 61;
constexpr int kCounterErase = 62;
constexpr int kCounterTransform = 63;
constexpr int kCounterMove = 64;
constexpr int kCounterBookkeeping = 65;

using test::PatternAt;

uint64_t FixedClock()
{
    return 1000;
}

using CWorkers = test::WorkerScope;

// The destination box of a floating state: the integer bounding box of its frame, free corners or mesh.
struct TBox
{
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the source's top-left, top-right, bottom-right and bottom-left corners land.
void FrameOf(const CDovidViewFloating& f, int mode, CVector2<double> out[4])
{
    if (mode == kRotZoom)
        f.FrameCorners(out);
    else
        for (int k = 0; k < 4; ++k)
            out[k] = f.FreeV(k);
}

TBox BoxOf(const CDovidViewFloating& f, int mode)
{
    double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
    auto add = [&](const CVector2<double>& p) {
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    };
    if (mode == kMesh) {
        for (int j = 0; j < f.MeshRows(); ++j)
            for (int i = 0; i < f.MeshColumns(); ++i)
                add(f.Mesh(i, j));
    } else {
        CVector2<double> c[4];
        FrameOf(f, mode, c);
        for (const auto& p : c)
            add(p);
    }
    TBox box;
    box.x = int(std::floor(l));
    box.y = int(std::floor(t));
    box.w = int(std::ceil(r)) - box.x;
    box.h = int(std::ceil(b)) - box.y;
    return box;
}

// One document: a 4096 x 4096 canvas with one opaque 32-bit layer, a windowless view, a history and the
// controller the command runs through, as the command's tests build it.
class CDoc : public test::PaintedLayerDocument
{
public:
    CDoc() : PaintedLayerDocument(Setup()) {}

    static TSetup Setup()
    {
        TSetup s;
        s.width = s.height = kSide;
        s.type = kLayer32Bpp;
        s.viewWidth = 1600;
        s.viewHeight = 1000;
        s.clock = &FixedClock;
        s.thumbnails = false;
        s.paint = [](CDovidLayer& l) { test::PaintPattern(l.Img32(), kSide, kSide); };
        return s;
    }

    CDovidViewFloating& F() { return *view.Floating(); }

    // The whole layer lifted into the floating transform of the mode.
    void Float(int mode)
    {
        CDovidViewFloating& f = F();
        f.BeginTransform();
        f.SetTransformRot(kRot);
        f.SetTransformZoomX(kZoom);
        f.SetTransformZoomY(kZoom);
        if (mode == kFree) {
            f.StoreVertexFree();
            f.SetTransformFree();
            f.SetTransformPerspective(true);
            const CVector2<double> left = f.FreeV(0), right = f.FreeV(1);
            f.FreeV(0) = left + (right - left) * 0.15;
            f.FreeV(1) = right + (left - right) * 0.15;
        } else if (mode == kMesh) {
            f.MeshResize(5, 5);
            for (int j = 1; j < 4; ++j)
                for (int i = 1; i < 4; ++i)
                    f.Mesh(i, j) = f.Mesh(i, j) + CVector2<double>(60.0 * ((i + j) % 2), -45.0 * (j % 2));
        }
    }

    // The commit undone and forgotten: the layer is 4096 x 4096 at (0, 0) again.
    bool Reset()
    {
        Undo();
        undo.Clear();
        const CDovidLayer* l = e.LayerAt(0);
        return l->Width() == kSide && l->Height() == kSide && l->OfsX() == 0 && l->OfsY() == 0;
    }
};

CDoc& Doc()
{
    static CDoc* doc = new CDoc();
    return *doc;
}

void BoxCounters(benchmark::State& state, const TBox& box)
{
    const double px = double(box.w) * box.h;
    state.counters["Mpx/s"] = benchmark::Counter(px / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// args: mode, filter (0 nearest, 1 bilinear, 2 bicubic), workers.
void BM_Commit(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const int filter = int(state.range(1));
    CWorkers workers(int(state.range(2)));
    CDoc& d = Doc();
    CDovidBench& counters = DovidBench();
    const bool countersWere = counters.Enabled();
    counters.SetEnabled(true);
    counters.ClearTrans();
    TBox box;
    for (auto _ : state) {
        d.Float(mode);
        box = BoxOf(d.F(), mode);
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = EventLayerTransform(d.event.get(), filter, true, nullptr);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (result != kLayerTransformUpdate) {
            state.SkipWithError("the commit drew nothing");
            break;
        }
        if (d.e.LayerAt(0)->Width() < box.w - 1) {
            state.SkipWithError("the layer did not grow to the transformed frame");
            break;
        }
        if (!d.Reset()) {
            state.SkipWithError("undo did not restore the layer");
            break;
        }
    }
    const double n = double(std::max<int64_t>(1, int64_t(state.iterations())));
    auto ms = [&](int id) { return double(counters.Ms(id)) / n; };
    state.counters["transform_ms"] = ms(kCounterTransform);
    state.counters["record_ms"] = ms(kCounterRecord);
    state.counters["putback_ms"] = ms(kCounterPutBack);
    state.counters["erase_ms"] = ms(kCounterErase);
    state.counters["move_ms"] = ms(kCounterMove);
    state.counters["edit_ms"] = ms(kCounterBookkeeping);
    counters.SetEnabled(countersWere);
    BoxCounters(state, box);
    state.counters["workers"] = double(state.range(2));
}
BENCHMARK(BM_Commit)
    ->Name("Commit/vesk")
    ->ArgNames({"mode", "filter", "workers"})
    ->Args({kRotZoom, 0, 1})
    ->Args({kRotZoom, 1, 1})
    ->Args({kRotZoom, 2, 1})
    ->Args({kFree, 1, 1})
    ->Args({kMesh, 1, 1})
    ->Args({kRotZoom, 0, 8})
    ->Args({kRotZoom, 1, 8})
    ->Args({kRotZoom, 2, 8})
    ->Args({kFree, 1, 8})
    ->Args({kMesh, 1, 8})
    ->UseManualTime()
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The tile transform alone, as the commit draws it: the layer's pixels into a fresh destination of the
// transformed frame's box (tiles created as they are drawn), the layer's growth and the rest of the
// command left out. args: mode, filter, workers.
void BM_TileTransform(benchmark::State& state)
{
    const int mode = int(state.range(0));
    CTexmapInfo info;
    info.filter = int(state.range(1));
    info.opacity = 255;
    CWorkers workers(int(state.range(2)));
    CDoc& d = Doc();
    d.Float(mode);
    const TBox box = BoxOf(d.F(), mode);
    d.F().MoveOffset(-box.x, -box.y);
    const TFloatingTransform t = FloatingTransformOf(d.F());
    const NRECT r = d.F().Rect();
    const double cx = d.F().TransformOfsX_Align() + r.x + r.width / 2.0 - box.x;
    const double cy = d.F().TransformOfsY_Align() + r.y + r.height / 2.0 - box.y;
    d.F().RestoreFloating();
    d.F().EndTransform();
    const CImageTile32& src = d.e.LayerAt(0)->Img32();
    for (auto _ : state) {
        state.PauseTiming();
        auto dst = std::make_unique<CImageTile32>(box.w, box.h);
        state.ResumeTiming();
        if (mode == kRotZoom)
            CDovidAct::RotZoom32(&info, dst.get(), &src, cx, cy, kRot, kZoom, kZoom, false, false);
        else if (mode == kFree)
            CDovidAct::FreeTransform32(&info, dst.get(), &src, t);
        else
            CDovidAct::Mesh32(&info, dst.get(), &src, t, 40);
        benchmark::ClobberMemory();
        state.PauseTiming();
        dst.reset();
        state.ResumeTiming();
    }
    BoxCounters(state, box);
    state.counters["workers"] = double(state.range(2));
}
BENCHMARK(BM_TileTransform)
    ->Name("TileTransform/vesk")
    ->ArgNames({"mode", "filter", "workers"})
    ->ArgsProduct({{kRotZoom}, {0, 1, 2}, {1, 8}})
    ->ArgsProduct({{kFree, kMesh}, {1}, {1, 8}})
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The peers' source: the layer's pixels in one flat buffer.
std::vector<uint32_t>& FlatSource()
{
    static std::vector<uint32_t> pixels = [] {
        std::vector<uint32_t> p(size_t(kSide) * kSide);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                p[size_t(y) * kSide + size_t(x)] = PatternAt(x, y);
        return p;
    }();
    return pixels;
}

// The source-to-box map of a mode's frame as a 3 x 3 matrix (row major): affine for the rotate-zoom, the
// homography of the source rectangle onto the free corners otherwise.
struct TMap
{
    TBox box;
    double m[9] = {};
};

TMap MapOf(int mode)
{
    CDoc& d = Doc();
    d.Float(mode);
    TMap map;
    map.box = BoxOf(d.F(), mode);
    CVector2<double> c[4];
    FrameOf(d.F(), mode, c);
    d.F().RestoreFloating();
    d.F().EndTransform();
    for (auto& p : c)
        p -= CVector2<double>(map.box.x, map.box.y);
    const double w = kSide, h = kSide;
    double* m = map.m;
    // The unit square onto the quad c[0..3] (closed form), then source pixels onto the unit square.
    const double dx1 = c[1].x - c[2].x, dx2 = c[3].x - c[2].x, dx3 = c[0].x - c[1].x + c[2].x - c[3].x;
    const double dy1 = c[1].y - c[2].y, dy2 = c[3].y - c[2].y, dy3 = c[0].y - c[1].y + c[2].y - c[3].y;
    double g = 0, k = 0;
    if (mode != kRotZoom && (dx3 != 0 || dy3 != 0)) {
        const double den = dx1 * dy2 - dx2 * dy1;
        g = (dx3 * dy2 - dx2 * dy3) / den;
        k = (dx1 * dy3 - dx3 * dy1) / den;
    }
    m[0] = (c[1].x - c[0].x + g * c[1].x) / w;
    m[1] = (c[3].x - c[0].x + k * c[3].x) / h;
    m[2] = c[0].x;
    m[3] = (c[1].y - c[0].y + g * c[1].y) / w;
    m[4] = (c[3].y - c[0].y + k * c[3].y) / h;
    m[5] = c[0].y;
    m[6] = g / w;
    m[7] = k / h;
    m[8] = 1;
    return map;
}

const TMap& Map(int mode)
{
    static TMap maps[2] = {MapOf(kRotZoom), MapOf(kFree)};
    return maps[mode == kRotZoom ? 0 : 1];
}

#if KV_HAVE_OPENCV

// args: mode (rotate-zoom: warpAffine, free: warpPerspective), interpolation (0 nearest, 1 linear, 2
// cubic), threads.
void BM_OpenCv(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const int interp = state.range(1) == 0   ? cv::INTER_NEAREST
                       : state.range(1) == 1 ? cv::INTER_LINEAR
                                             : cv::INTER_CUBIC;
    const int threads = cv::getNumThreads();
    cv::setNumThreads(int(state.range(2)));
    const TMap& map = Map(mode);
    cv::Mat src(kSide, kSide, CV_8UC4, FlatSource().data());
    cv::Mat dst(map.box.h, map.box.w, CV_8UC4, cv::Scalar::all(0));
    const cv::Mat m(mode == kRotZoom ? 2 : 3, 3, CV_64F, const_cast<double*>(map.m));
    for (auto _ : state) {
        if (mode == kRotZoom)
            cv::warpAffine(src, dst, m, dst.size(), interp, cv::BORDER_CONSTANT);
        else
            cv::warpPerspective(src, dst, m, dst.size(), interp, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
    cv::setNumThreads(threads);
    BoxCounters(state, map.box);
    state.counters["workers"] = double(state.range(2));
}
BENCHMARK(BM_OpenCv)
    ->Name("Commit/opencv")
    ->ArgNames({"mode", "filter", "workers"})
    ->ArgsProduct({{kRotZoom}, {0, 1, 2}, {1, 8}})
    ->ArgsProduct({{kFree}, {1, 2}, {1, 8}})
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

#endif

#if KV_HAVE_PIXMAN

struct TPixmanBand
{
    const TMap* map;
    uint32_t* dst;
    bool bilinear;
    int top;
    int rows;
};

// Each band wraps its own images: pixman validates an image on use, which is not safe to share.
void PixmanBand(const TPixmanBand& b)
{
    pixman_image_t* s =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, FlatSource().data(), kSide * 4);
    pixman_image_t* d =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, b.map->box.w, b.rows,
                                 b.dst + size_t(b.top) * size_t(b.map->box.w), b.map->box.w * 4);
    // Box pixels back to the source.
    pixman_f_transform forward, back;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            forward.m[r][c] = b.map->m[r * 3 + c];
    pixman_f_transform_invert(&back, &forward);
    pixman_transform t;
    pixman_transform_from_pixman_f_transform(&t, &back);
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, b.bilinear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, b.top, 0, 0, 0, 0, b.map->box.w, b.rows);
    pixman_image_unref(d);
    pixman_image_unref(s);
}

void PixmanBandTask(void* task)
{
    PixmanBand(*static_cast<const TPixmanBand*>(GetTaskFuncParam(task)));
}

// args: mode, filter (0 nearest, 1 bilinear), threads (1: the calling thread; 8: 8 bands of rows).
void BM_Pixman(benchmark::State& state)
{
    const int mode = int(state.range(0));
    const bool bilinear = state.range(1) != 0;
    const int n = int(state.range(2));
    CWorkers workers(n);
    const TMap& map = Map(mode);
    std::vector<uint32_t> dst(size_t(map.box.w) * size_t(map.box.h), 0);
    std::vector<TPixmanBand> bands;
    const int rows = (map.box.h + n - 1) / n;
    for (int top = 0; top < map.box.h; top += rows)
        bands.push_back(TPixmanBand{&map, dst.data(), bilinear, top, std::min(rows, map.box.h - top)});
    std::vector<void*> params;
    for (TPixmanBand& b : bands)
        params.push_back(&b);
    for (auto _ : state) {
        if (n == 1) {
            PixmanBand(bands[0]);
        } else {
            NRunInfo run(PixmanBandTask);
            NRunTask(&run, params);
        }
        benchmark::DoNotOptimize(dst.data());
    }
    BoxCounters(state, map.box);
    state.counters["workers"] = double(n);
}
BENCHMARK(BM_Pixman)
    ->Name("Commit/pixman")
    ->ArgNames({"mode", "filter", "workers"})
    ->ArgsProduct({{kRotZoom}, {0, 1}, {1, 8}})
    ->ArgsProduct({{kFree}, {1}, {1, 8}})
    ->UseRealTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

#endif

} // namespace
