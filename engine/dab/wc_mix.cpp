// The renderers that work with the colour already on the canvas: the watercolour brush picks canvas colour
// up into its paint and lays the paint down, the colour mix lays down the average found under the dab, the
// finger pulls the pixels under the dab from where the previous dab was, and the liquify brush pushes the
// displacement map along the stroke.
//
// Colour targets paint into the stroke's 64-bit colour working image (liquify into its own displacement
// map); on grey targets the watercolour brush paints the layer itself and the mix and finger brushes the
// 16-bit density. The stroke engine blends those into the layer.
//
// The finger and liquify dabs read a snapshot taken before the fill, never the image being written, so the
// fill's workers see only pixels from before the dab whichever tile they run first.
#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "engine/dab/clone_dab.h"
#include "engine/dab/dab_request.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/raster/circle_sample.h"
#include "vesk/raster/dab_fill_mt.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vesk {

using namespace dab;

namespace {

// Counter of the colour-mix sampling.
constexpr int kBenchMixAverage = 19;
// The finger never takes the source fully: 250 of 255 steps, in 16 bits.
constexpr int kFingerOpacityCap = 250;

// The request every dab of this family starts from: the update info's anti-aliasing and a fixed sample
// grid on top of the plain request.
template <class T>
CCircleInfo<T> Request(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info, int grid)
{
    CCircleInfo<T> c = dab::Request<T>(brush);
    c.antiAlias = info->antiAlias;
    FixedGrid(c, grid);
    return c;
}

int Slot(const CBrushInfo* brush, int k)
{
    return brush->property.slots[k].value;
}

// The 1 x 1 box at the truncated point grown by trunc(r + 2), moved onto the canvas.
NRECT DabBox(const CDovidBrush* engine, double x, double y, double r)
{
    const int g = int(r + 2);
    return NRECT(int(x) - g + engine->LayerOfsX(), int(y) - g + engine->LayerOfsY(), 2 * g + 1, 2 * g + 1);
}

// The first dab of a stroke starts the map of tiles taken from the layer afresh.
template <class I> void ResetDensityDirty(CDovidBrush* engine, const I& work)
{
    engine->DensityDirty().Resize(work.width, work.height, 128, true);
}

// The working image of the mix and finger kinds (densU64[0] on the colour depths, densU16[0] on the grey
// ones) with the target's tiles under the dab box brought in, after starting the map afresh when reset is
// set. Null without the image.
template <class I> I* MixWork(CDovidBrush* engine, I* work, int kind, const NRECT& box, bool reset)
{
    if (!work) return nullptr;
    if (reset) ResetDensityDirty(engine, *work);
    if constexpr (std::is_same_v<I, CImageTile64>) {
        if (kind == kKind64)
            engine->AddDirtyDensity64(box);
        else
            engine->AddDirtyDensity32(box);
    } else {
        if (kind == kKind16)
            engine->AddDirtyDensity16(box);
        else
            engine->AddDirtyDensity8(box);
    }
    return work;
}

// The working image as it stands before a finger dab, over the dab box: what the dab drags along.
template <class I> bool FingerSnapshot(const I& work, const NRECT& box, I& snapshot)
{
    if (!snapshot.Resize(work.width, work.height)) return false;
    CBltInfo<typename I::P> copy;
    I::Blt(&copy, &snapshot, box.x, box.y, &work, box.x, box.y, box.width, box.height);
    return true;
}

// The four sampling points (x -+ a, y -+ a), truncated: top-left, top-right, bottom-right, bottom-left.
struct CCorners
{
    int x[4];
    int y[4];
    CCorners(const CDovidBrushFragment* frag, double a)
        : x{int(frag->x - a), int(frag->x + a), int(frag->x + a), int(frag->x - a)}, y{int(frag->y - a),
                                                                                       int(frag->y - a),
                                                                                       int(frag->y + a),
                                                                                       int(frag->y + a)}
    {
    }
};

// A grey layer's values at the four points, carried in red of otherwise empty colours; nothing is read
// without a layer.
template <class I, class P> void GreyCorners(const I* layer, const CCorners& k, P (&c)[4])
{
    if (!layer) return;
    CImageLockPixelGuard<const I> lock(layer);
    for (int i = 0; i < 4; ++i)
        c[i].r = decltype(c[i].r)(layer->PixelGet(k.x[i], k.y[i]));
}

// A point outside the image, or of a missing image, reads transparent black.
template <class I> typename I::P Sample(const I* image, int x, int y)
{
    return image ? image->PixelGet(x, y) : typename I::P{};
}

// A colour layer's pixels at the four points with the stroke's working image (densU64[0], at the layer
// offset) laid over them.
template <class I, class P>
void ColourCorners(const CDovidBrush* engine, const I* layer, const CCorners& k, P (&c)[4])
{
    const CImageTile64* work = engine->Buffer().densU64[0];
    const int ox = engine->LayerOfsX(), oy = engine->LayerOfsY();
    CImageLockPixelGuard<const I> l1(layer);
    CImageLockPixelGuard<const CImageTile64> l2(work);
    for (int i = 0; i < 4; ++i) {
        c[i] = Sample(layer, k.x[i], k.y[i]);
        const TBpp64 w = Sample(work, k.x[i] + ox, k.y[i] + oy);
        if constexpr (std::is_same_v<P, TBpp64>) {
            PixelSetDA(&c[i], &w, uint16_t(65535));
        } else {
            const TBpp32 w32 = Bpp32(w);
            PixelSetDA(&c[i], &w32, uint8_t(255));
        }
    }
}

} // namespace

void CDovidBrushDraw::MixWC64(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                              double pickup, double back, double use)
{
    if (!engine || !frag || !paint) return;
    TBpp64 c[4];
    ColourCorners(engine, engine->Buffer().dest64, CCorners(frag, a), c);
    paint->Mix64(c[0], c[1], c[2], c[3], pickup, back, use);
}

void CDovidBrushDraw::MixWC32(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                              double pickup, double back, double use)
{
    if (!engine || !frag || !paint) return;
    TBpp32 c[4];
    ColourCorners(engine, engine->Buffer().dest32, CCorners(frag, a), c);
    paint->Mix32(c[0], c[1], c[2], c[3], pickup, back, use);
}

void CDovidBrushDraw::MixWC16(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                              double pickup, double back, double use)
{
    if (!engine || !frag || !paint) return;
    TBpp64 c[4];
    GreyCorners(engine->Buffer().dest16, CCorners(frag, a), c);
    paint->Mix16(c[0], c[1], c[2], c[3], pickup, back, use);
}

void CDovidBrushDraw::MixWC8(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushWC* paint, double a,
                             double pickup, double back, double use)
{
    if (!engine || !frag || !paint) return;
    TBpp32 c[4];
    GreyCorners(engine->Buffer().dest8, CCorners(frag, a), c);
    paint->Mix8(c[0], c[1], c[2], c[3], pickup, back, use);
}

void CDovidBrushDraw::DrawWC(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BeginDab(engine, frag);
    if (!brush) return;
    const int kind = engine->LayerType();
    const int k = frag->symmIndex;
    if (kind < kKind8 || kind > kKind64 || k < 0 || k >= engine->WCNum()) return;
    CDovidBrushWC& paint = engine->WC(k);
    double pickup = 0, back = 0, unused = 0;
    GetOldWC(Slot(brush, 0), Slot(brush, 1), 0, pickup, back, unused);
    const double r = frag->radius;
    const double a = r / engine->Extend();
    CDovidBrushBuffer& b = engine->Buffer();
    const int ox = engine->LayerOfsX(), oy = engine->LayerOfsY();
    const bool soft = SoftTip(brush);
    const bool eraser = engine->TmpEraser();

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = b.densU64[0];
        if (!work) return;
        CCircleInfo<TBpp64> c = Request<TBpp64>(brush, frag->info, 5);
        if (kind == kKind64) {
            MixWC64(engine, frag, &paint, a, pickup, back, 0);
            c.color = paint.Color64();
        } else {
            MixWC32(engine, frag, &paint, a, pickup, back, 0);
            c.color = Bpp64(paint.Color32());
        }
        c.alpha = uint16_t(frag->Opacity16());
        c.airbrush = soft;
        const CCirclePos pos{frag->x + ox, frag->y + oy, r};
        FillCircleTiled_MT(&c, work, pos, GetCircleMaskTexture(brush, 0, false, b.mask, engine));
    } else if (kind == kKind16) {
        CImageTile16* layer = b.dest16;
        if (!layer) return;
        MixWC16(engine, frag, &paint, a, pickup, back, 0);
        CCircleInfo<TBpp16> c = Request<TBpp16>(brush, frag->info, 5);
        c.color = eraser ? TBpp16(0) : paint.Color16();
        c.alpha = uint16_t(frag->Opacity16());
        c.airbrush = soft;
        const CCirclePos pos{frag->x, frag->y, r};
        FillCircleTiled_MT(&c, layer, pos, GetCircleMaskTexture(brush, 0, false, b.mask, ox, oy, engine));
    } else {
        CImageTile8* layer = b.dest8;
        if (!layer) return;
        MixWC8(engine, frag, &paint, a, pickup, back, 0);
        CCircleInfo<TBpp8> c = Request<TBpp8>(brush, frag->info, 5);
        c.color = eraser ? TBpp8(0) : paint.Color8();
        c.alpha = uint8_t(frag->Opacity8());
        c.airbrush = soft;
        const CCirclePos pos{frag->x, frag->y, r};
        FillCircleTiled_MT(&c, layer, pos, GetCircleMaskTexture(brush, 0, false, b.mask, ox, oy, engine));
    }
    drew = true;
}

int CDovidBrushDraw::MixSampleRadius(double r)
{
    return std::max(1, int(r / 1.5 + 0.5));
}

void CDovidBrushDraw::DrawMix(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BeginDab(engine, frag);
    if (!brush) return;
    const int kind = engine->LayerType();
    if (kind < kKind8 || kind > kKind64) return;
    CDovidBrushBuffer& b = engine->Buffer();
    const double r = frag->radius;
    const NRECT box = DabBox(engine, frag->x, frag->y, r);
    const double cx = frag->x + engine->LayerOfsX(), cy = frag->y + engine->LayerOfsY();
    const int m = MixSampleRadius(r);
    const CCirclePos pos{cx, cy, r};

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = MixWork(engine, b.densU64[0], kind, box, frag->first);
        if (!work) return;
        CCircleInfo<TBpp64> c = Request<TBpp64>(brush, frag->info, 3);
        c.alpha = uint16_t(frag->Opacity16());
        c.airbrush = SoftTip(brush);
        c.keepAlpha = engine->ProtectAlpha();
        c.mix = true;
        DovidBench().Begin(kBenchMixAverage);
        const TBpp64 average = GetCircleAverage(work, int(cx), int(cy), m);
        DovidBench().End(kBenchMixAverage);
        if (average.a != 0) {
            c.color = average;
            FillCircleTiled_MT(&c, work, pos, PlainMask(b.mask));
        }
    } else {
        CImageTile16* dens = MixWork(engine, b.densU16[0], kind, box, frag->first);
        if (!dens) return;
        CCircleInfo<TBpp16> c = Request<TBpp16>(brush, frag->info, 3);
        c.alpha = uint16_t(frag->Opacity16());
        c.airbrush = SoftTip(brush);
        DovidBench().Begin(kBenchMixAverage);
        const TBpp16 average = GetCircleAverage(dens, int(cx), int(cy), m);
        DovidBench().End(kBenchMixAverage);
        if (average != 0) {
            c.color = average;
            FillCircle_Auto(&c, dens, pos, PlainMask(b.mask));
        }
    }
    // A dab over nothing to mix still counts as drawn: its square is part of the stroke.
    drew = true;
}

int CDovidBrushDraw::FingerOpacity(double opacity)
{
    const int o = int(uint16_t(int(opacity * 255)));
    return std::min(o, kFingerOpacityCap) * 256;
}

void CDovidBrushDraw::DrawFinger(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BeginDab(engine, frag);
    if (!brush) return;
    const int kind = engine->LayerType();
    if (kind < kKind8 || kind > kKind64) return;
    CDovidBrushBuffer& b = engine->Buffer();
    const double r = frag->radius;
    const NRECT box = DabBox(engine, frag->prevX, frag->prevY, r);
    const int sx = int(frag->prevX) + engine->LayerOfsX(), sy = int(frag->prevY) + engine->LayerOfsY();
    const CCirclePos pos{frag->x + engine->LayerOfsX(), frag->y + engine->LayerOfsY(), r};
    const bool reset = frag->first && engine->IsFirstSymm();

    auto request = [&](auto& c) {
        c.alpha = uint16_t(FingerOpacity(frag->opacity));
        c.airbrush = true;
        c.airbrushPower = 1 + 2 * Slot(brush, 0) / 100.0;
    };

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = MixWork(engine, b.densU64[0], kind, box, reset);
        CImageTile64 snapshot;
        if (!work || !FingerSnapshot(*work, box, snapshot)) return;
        CCircleInfo<TBpp64> c = Request<TBpp64>(brush, frag->info, 3);
        request(c);
        c.source = &snapshot;
        c.sourceX = sx;
        c.sourceY = sy;
        c.sourceKeepAlpha = engine->ProtectAlpha();
        FillCircleTiled_MT(&c, work, pos, PlainMask(b.mask));
    } else {
        CImageTile16* dens = MixWork(engine, b.densU16[0], kind, box, reset);
        CImageTile16 snapshot;
        if (!dens || !FingerSnapshot(*dens, box, snapshot)) return;
        CCircleInfo<TBpp16> c = Request<TBpp16>(brush, frag->info, 3);
        request(c);
        FillCircleFinger(&c, dens, pos, PlainMask(b.mask), &snapshot, sx, sy);
    }
    drew = true;
}

void CDovidBrushDraw::DrawLiquify(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BeginDab(engine, frag);
    if (!brush) return;
    CDovidBrushBuffer& b = engine->Buffer();
    CImageTile64* liq = b.liq64;
    if (!liq) return;
    const double r = frag->radius;
    const CCirclePos pos{frag->x + engine->LayerOfsX(), frag->y + engine->LayerOfsY(), r};
    const double x0 = std::floor(pos.x - r), y0 = std::floor(pos.y - r);
    const double x1 = std::ceil(pos.x + r), y1 = std::ceil(pos.y + r);
    if (!(x0 >= -2147483648.0 && x1 < 2147483647.0 && y0 >= -2147483648.0 && y1 < 2147483647.0)) return;
    const NRECT box(int(x0), int(y0), int(x1 - x0) + 1, int(y1 - y0) + 1);
    CImageTile64 snapshot;
    if (!snapshot.Resize(liq->width, liq->height)) return;
    snapshot.CopyTiles(*liq, &box);

    CCircleInfo<TBpp64> c = Request<TBpp64>(brush, frag->info, 5);
    c.color = Bpp64(TBpp32(0, 0, 0, 255));
    c.alpha = uint16_t(frag->Opacity16());
    c.screen = true;
    c.airbrush = true;
    c.warp = &snapshot;
    c.warpMode = brush->property.liquify[0];
    c.warpStrength = brush->property.liquify[1];
    c.direction = CVector2<double>(frag->x - frag->prevX, frag->y - frag->prevY);
    FillCircleTiled_MT(&c, liq, pos, PlainMask(b.mask));
    drew = true;
}

} // namespace vesk
