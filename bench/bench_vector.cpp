// Vector layers: 1,000 anti-aliased polygons, ellipses or polylines rendered into a 4000 x 3000 tile
// image, by bands on 1 and 8 workers and by the sequential renderer, beside cairo filling the same
// outlines (CAIRO_ANTIALIAS_GRAY) on one thread. Items are objects.
// One even-odd polygon of 10,000, 30,000 or 75,000 random points over a 4096 x 4096 tile image on one
// thread, filled by the scan that keeps its edges in crossing order from line to line, beside the scan
// that sorted every line's crossings afresh. Items are points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/layer/vector_list.h"
#include "engine/layer/vector_render.h"
#include "vesk/geometry/polygon.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/runtime/task.h"

#ifdef KV_HAVE_CAIRO
#include <cairo.h>
#endif

using namespace vesk;

namespace {

// Times two separate workloads. The first renders seeded vector objects through CDovidLayerVector
// with two renderers, and cairo, where built in, fills the outlines taken from the same objects.
// The second fills one many-pointed random polygon with FillPolygonTile or with the local
// FillSortedAfresh. Layers and polygons sit in function statics, built on first use before the
// timed loop, so competing rows draw identical shapes. Each round starts from an empty target,
// because paint left from the round before would change what is blended.
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kObjects = 1000;

// The values are benchmark arguments and also index the arrays in Layer and Name, so the order
// must match in all three places.
enum TKind { kPolygon = 0, kEllipse = 1, kPolyline = 2 };

// Sets the global thread limit for one scope. The old value is read in the member initialiser,
// before the constructor's body changes it, and the destructor writes it back.
class CWorkers
{
public:
    explicit CWorkers(int n) : saved(g_maxThread.load()) { NSetMaxThread(n); }
    ~CWorkers() { g_maxThread.store(saved); }

private:
    int32_t saved;
};

// The same seeded objects for every row of one kind.
std::unique_ptr<CDovidLayerVector> MakeLayer(TKind kind)
{
    auto layer = std::make_unique<CDovidLayerVector>();
    // Seeding by kind gives each kind its own fixed sequence, 1234 for polygons up to 1236 for
    // polylines, whichever row runs first.
    std::mt19937 rng(1234 + kind);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (int n = 0; n < kObjects; ++n) {
        CDovidVector* v = layer->List().Add();
        // Origins begin 50 pixels outside the left and top edges, and points lie up to 300 further
        // on, so some outlines cross the border: x = 3900 plus 250 is 4150 on a 4000-pixel width.
        const double x = uni(-50, kWidth), y = uni(-50, kHeight);
        std::vector<CVector2<double>> p;
        switch (kind) {
        case kPolygon:
            for (int k = 0; k < 6; ++k)
                p.emplace_back(x + uni(0, 300), y + uni(0, 300));
            v->SetPolygon(p, false, 1);
            break;
        case kEllipse:
            v->SetEllipse(x, y, uni(20, 300), uni(20, 300));
            break;
        case kPolyline:
            for (int k = 0; k < 6; ++k)
                p.emplace_back(x + uni(0, 300), y + uni(0, 300));
            v->SetLine(p, false, 1, uni(2, 12));
            break;
        }
        v->prop.color = TBpp32::FromWord(0xFF000000u | (uint32_t(rng()) & 0xFFFFFFu));
        // The range is 80 to 80 + 175 = 255, which just fits uint8_t. No object is fully
        // transparent, and most are blended with what lies below.
        v->prop.alpha = uint8_t(80 + rng() % 176);
        v->prop.aa = 1;
    }
    return layer;
}

CDovidLayerVector& Layer(TKind kind)
{
    // The first call builds all three kinds, whichever one is asked for. Both renderers and
    // Outlines then use these same objects.
    static std::unique_ptr<CDovidLayerVector> layers[3] = {MakeLayer(kPolygon), MakeLayer(kEllipse),
                                                           MakeLayer(kPolyline)};
    return *layers[kind];
}

void Name(benchmark::State& state, TKind kind)
{
    static const char* names[] = {"polygons", "ellipses", "polylines"};
    state.SetLabel(names[kind]);
    // Must run after the timed loop, when the iteration count is final: 50 rounds count as 50,000
    // objects.
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_RenderObjects(benchmark::State& state)
{
    const TKind kind = TKind(state.range(0));
    // Stays in scope for the whole loop; the earlier limit returns when the function ends.
    const CWorkers workers(int(state.range(1)));
    CDovidLayerVector& layer = Layer(kind);
    for (auto _ : state) {
        // Made anew inside the loop, so creating and freeing the image is part of the measured
        // time.
        CImageTile32 target(kWidth, kHeight);
        layer.RenderObjects(kWidth, kHeight, &target, kLayerAAOn);
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
    }
    Name(state, kind);
}
BENCHMARK(BM_RenderObjects)
    ->ArgsProduct({{kPolygon, kEllipse, kPolyline}, {1, 8}})
    ->ArgNames({"kind", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_RenderObjectsOld(benchmark::State& state)
{
    const TKind kind = TKind(state.range(0));
    CDovidLayerVector& layer = Layer(kind);
    for (auto _ : state) {
        CImageTile32 target(kWidth, kHeight);
        layer.RenderObjectsOld(kWidth, kHeight, &target, kLayerAAOn);
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
    }
    Name(state, kind);
}
BENCHMARK(BM_RenderObjectsOld)
    ->Arg(kPolygon)
    ->Arg(kEllipse)
    ->Arg(kPolyline)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr int kFillSide = 4096;

const std::vector<CVector2<double>>& RandomPolygon(int n)
{
    static std::vector<CVector2<double>> lists[3];
    // There is one slot for each registered size. Any n other than 10000 and 30000 lands in the
    // third and gets the polygon first made there, so a further size needs a slot of its own.
    std::vector<CVector2<double>>& p = lists[n == 10000 ? 0 : n == 30000 ? 1 : 2];
    if (p.empty()) {
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<double> u(0, kFillSide);
        for (int i = 0; i < n; ++i)
            p.emplace_back(u(rng), u(rng));
    }
    return p;
}

// The earlier scan, for the ratio: the edges near a band of 16 rows gathered every 16 rows, and each scan
// line's crossings found among them and sorted afresh; whole spans as the fast even-odd fill writes them.
void FillSortedAfresh(CImageTile32* image, const std::vector<CVector2<double>>& points, TBpp32 c)
{
    CPolySides all;
    // Add takes pointers to mutable points, hence the cast; this function itself writes nothing
    // through p.
    auto* p = const_cast<CVector2<double>*>(points.data());
    // The remainder closes the outline: with 10,000 points the last side runs from point 9999 to
    // point 0.
    for (size_t i = 0; i < points.size(); ++i)
        all.Add(p + i, p + (i + 1) % points.size());
    // Held until the function returns, so it covers each FillSpan below.
    CImageLockPixelGuard<CImageTile32> guard(image);
    CPolySides band;
    struct TCrossing
    {
        double x;
        int dir;
    };
    std::vector<TCrossing> xs;
    for (int y = -1; y <= image->height; ++y) {
        // The first line needs its own test, since -1 % 16 is -1 in C++ and not 0. The band is
        // then gathered again at 0, 16, 32 and so on.
        if (y == -1 || y % 16 == 0) {
            band.Clear();
            all.AddInside(band, y, 16);
            band.CalcSideInfo();
        }
        xs.clear();
        bool xLong = false;
        for (int i = 0; i < band.Num(); ++i) {
            double x;
            // A NaN must not reach the sort, because it breaks the strict ordering that std::sort
            // requires of its comparison.
            if (band.FindIntersection(i, y, &x, xLong) && !std::isnan(x))
                xs.push_back({x, band.Upper(i) ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const TCrossing& a, const TCrossing& b) { return a.x < b.x; });
        // Even-odd filling needs crossings in pairs, so a line with an odd count is left empty
        // rather than filled from a wrong pairing.
        if (xs.size() < 2 || xs.size() % 2 != 0) continue;
        // Crossings at 10, 20, 30 and 40 fill 10 to 20 and 30 to 40 and leave the gap between
        // them.
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            double l = xs[i].x, r = xs[i + 1].x;
            if (r < 0 || l >= image->width || l == r) continue;
            // Clamping comes before rounding, because int(l + 0.5) rounds to the nearest pixel
            // only for values that are not negative.
            l = std::max(l, 0.0);
            r = std::min(r, double(image->width));
            // b is one past the last pixel. From 2.3 to 5.6 gives a = 2 and b = 6, so pixels 2 to
            // 5 are passed; from 2.6 to 3.2 both round to 3, and pixel 3 is passed alone instead
            // of an empty span.
            const int a = int(l + 0.5), b = int(r + 0.5);
            image->FillSpan(a, a == b ? a : b - 1, y, c, 255);
        }
    }
}

void BM_FillManyPoints(benchmark::State& state)
{
    const int n = int(state.range(0));
    const bool afresh = state.range(1) != 0;
    const std::vector<CVector2<double>>& points = RandomPolygon(n);
    const TBpp32 colour = TBpp32::FromWord(0xff2060a0);
    for (auto _ : state) {
        // Both branches pay for this image, which pulls the ratio between them slightly towards 1.
        CImageTile32 target(kFillSide, kFillSide);
        if (afresh) {
            FillSortedAfresh(&target, points, colour);
        } else {
            CPolygonInfo info;
            info.SetEvenOdd();
            FillPolygonTile(&info, &target, points, colour, 255);
        }
        benchmark::DoNotOptimize(&target);
        benchmark::ClobberMemory();
    }
    state.SetLabel(afresh ? "sorted afresh" : "kept in order");
    // Items are polygon points, so equal rates at 10,000 and 75,000 points would mean time growing
    // linearly with n.
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FillManyPoints)
    ->ArgsProduct({{10000, 30000, 75000}, {0, 1}})
    ->ArgNames({"points", "afresh"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef KV_HAVE_CAIRO
// The outlines our renderer fills, taken from the objects' caches, with each object's fill rule.
struct TOutline
{
    std::vector<CVector2<double>> points;
    bool evenOdd;
    double r, g, b, a;
};

std::vector<TOutline> Outlines(TKind kind)
{
    CDovidLayerVector& layer = Layer(kind);
    std::vector<TOutline> out;
    for (int i = 0; i < layer.List().Count(); ++i) {
        const CDovidVector* v = layer.List()[i];
        CDovidVectorCache c;
        v->GetVectorCache(&c);
        const TBpp32 col = v->prop.color;
        // The points are copied, so they outlive the cache c. Polylines get the winding rule,
        // under which parts of an outline that overlap in the same direction stay filled. Channels
        // go from 0..255 to cairo's 0..1, so 51 becomes 0.2, and opacity comes from prop.alpha,
        // not from the colour's own top byte.
        out.push_back({c.points2, kind == kEllipse || (kind == kPolygon && v->prop.oddEven), col.r / 255.0,
                       col.g / 255.0, col.b / 255.0, v->prop.alpha / 255.0});
    }
    return out;
}

void BM_CairoFill(benchmark::State& state)
{
    const TKind kind = TKind(state.range(0));
    // Gathered before the loop, so cairo is timed on clearing, building paths and filling, not on
    // deriving the outlines.
    const std::vector<TOutline> outlines = Outlines(kind);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    for (auto _ : state) {
        // Our renderer starts from a fresh, empty target every time; so does cairo.
        cairo_surface_flush(surface);
        // Clears by stride and not by width, since cairo may pad its rows.
        std::memset(cairo_image_surface_get_data(surface), 0,
                    size_t(cairo_image_surface_get_stride(surface)) * kHeight);
        // Cairo must be told that its pixels were changed directly, just as the flush above had to
        // come before touching them.
        cairo_surface_mark_dirty(surface);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
        for (const TOutline& o : outlines) {
            // Fewer than three points enclose no area, and an empty list has no points[0] to start
            // from.
            if (o.points.size() < 3) continue;
            cairo_set_fill_rule(cr, o.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_set_source_rgba(cr, o.r, o.g, o.b, o.a);
            cairo_new_path(cr);
            cairo_move_to(cr, o.points[0].x, o.points[0].y);
            for (size_t k = 1; k < o.points.size(); ++k)
                cairo_line_to(cr, o.points[k].x, o.points[k].y);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        // Finishes any pending drawing inside the timed round, before the pixel data is looked at.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    cairo_surface_destroy(surface);
    Name(state, kind);
}
BENCHMARK(BM_CairoFill)
    ->Arg(kPolygon)
    ->Arg(kEllipse)
    ->Arg(kPolyline)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

} // namespace
