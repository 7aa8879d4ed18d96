// The round-tip renderers: pen, eraser, airbrush, the two edge brushes, blur and the pixel dot. All but the
// dot describe a disc to the dab fills and write coverage, never colour; the blend step of the stroke
// engine turns the coverage into paint, erasure, blur or an outline. The airbrush on one-bit layers is the
// one that writes the layer itself.
#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "engine/dab/dab_request.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/raster/dab_fill_mt.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using namespace dab;

// What every round dab shares: the update square (grown before anything else, even when nothing is then
// drawn), the brush record and the dab in canvas pixels.
struct CDab
{
    // Stays null when BeginDab refuses the dab; the fields below are then unset as well, so a
    // caller has to leave as soon as Init fails.
    const CBrushInfo* brush = nullptr;
    const CDovidBrushUpdateInfo* info = nullptr;
    int kind = 0;
    CCirclePos pos;
    CDovidBrushBuffer* buffer = nullptr;
    CDovidBrushDensity* density = nullptr;

    // Fills the record from the engine and the fragment. Success promises a brush, an info and a
    // buffer, but not the planes to draw on: density and the 16-bit plane can still be null and
    // are tested at the point of use.
    bool Init(CDovidBrush* engine, CDovidBrushFragment* frag)
    {
        brush = BeginDab(engine, frag);
        if (!brush) return false;
        const double r = frag->radius;
        info = frag->info;
        kind = engine->LayerType();
        // The coverage planes and the mask are addressed in canvas pixels while the fragment is in
        // layer pixels, so the layer offset is added: x 10 on a layer offset by 5 gives 15.
        pos.x = frag->x + engine->LayerOfsX();
        pos.y = frag->y + engine->LayerOfsY();
        pos.radius = r;
        buffer = &engine->Buffer();
        density = buffer->density;
        return true;
    }

    bool SoftTip() const { return dab::SoftTip(brush); }

    CImageTile8* Dens8() const { return density ? &density->dens8 : nullptr; }
    CImageTile16* Dens16() const { return buffer->densU16[0]; }
};

// Lays the disc only when the plane exists. The result lets the caller leave its drew flag alone
// when there was nothing to draw on.
template <class P, class I>
bool FillMT(const CCircleInfo<P>& c, I* image, const CCirclePos& pos, const CMaskTexture<CImageTile8>& m)
{
    if (!image) return false;
    FillCircleTiled_MT(&c, image, pos, m);
    return true;
}

} // namespace

// Lays the pen disc in a 16-bit or an 8-bit coverage plane, chosen by the layer kind, with the
// pressure alpha scaled to match. drew is only ever raised here, never cleared, so a refused dab
// keeps what earlier dabs reported.
void CDovidBrushDraw::DrawPen(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    const CMaskTexture<CImageTile8> m = GetCircleMaskTexture(dab.brush, 0, false, dab.buffer->mask, engine);
    bool filled = false;
    if (dab.kind == kKind16 || dab.kind == kKind64) {
        CCircleInfo<TBpp16> c = Request<TBpp16>(dab.brush);
        c.color = 65535;
        c.alpha = uint16_t(frag->PressAlpha16());
        c.antiAlias = dab.info->antiAlias;
        FragmentGrid(c, frag);
        c.maxBlend = true;
        filled = FillMT(c, dab.Dens16(), dab.pos, m);
    } else if (dab.kind == kKind1 || dab.kind == kKind8 || dab.kind == kKind32) {
        CCircleInfo<TBpp8> c = Request<TBpp8>(dab.brush);
        c.color = 255;
        c.alpha = uint8_t(frag->PressAlpha8());
        // A one-bit layer cannot hold partial coverage, so its disc is cut hard whatever the
        // setting says.
        c.antiAlias = dab.info->antiAlias && dab.kind != kKind1;
        FragmentGrid(c, frag);
        c.maxBlend = true;
        filled = FillMT(c, dab.Dens8(), dab.pos, m);
    }
    // Reached with false for a missing plane or an unlisted layer kind; neither the counter nor
    // drew may then change.
    if (!filled) return;
    DovidBench().Inc(33);
    drew = true;
}

// Uses the 16-bit plane for every layer kind, unlike the pen, and takes the opacity rather than
// the pressure alpha.
void CDovidBrushDraw::DrawErase(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    // The range test relies on the kind constants being numbered in order from kKind1 to kKind64.
    if (dab.kind < kKind1 || dab.kind > kKind64) return;
    const bool soft = dab.SoftTip();
    CCircleInfo<TBpp16> c = Request<TBpp16>(dab.brush);
    c.color = 65535;
    c.alpha = uint16_t(frag->Opacity16());
    c.antiAlias = dab.info->antiAlias && dab.kind != kKind1;
    FragmentGrid(c, frag);
    // A soft tip takes the airbrush rule and a hard one the maximum rule; exactly one of the two
    // is set.
    c.airbrush = soft;
    c.maxBlend = !soft;
    CImageTile16* dens = dab.Dens16();
    if (!dens) return;
    const bool high = dab.kind == kKind16 || dab.kind == kKind64;
    // Only a dithered request on a layer of low depth takes this road, which uses the plain mask;
    // all others go through the tiled fill with the brush's circle mask texture.
    if (!high && c.dither)
        FillCircle_Auto(&c, dens, dab.pos, PlainMask(dab.buffer->mask));
    else
        FillCircleTiled_MT(&c, dens, dab.pos,
                           GetCircleMaskTexture(dab.brush, 0, false, dab.buffer->mask, engine));
    drew = true;
}

// Layers of 8 bits and more get 16-bit coverage for the later blend. A one-bit layer skips the
// coverage plane and is painted here at once, dithered.
void CDovidBrushDraw::DrawAir(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    if (dab.kind >= kKind8 && dab.kind <= kKind64) {
        CCircleInfo<TBpp16> c = Request<TBpp16>(dab.brush);
        c.color = 65535;
        c.alpha = uint16_t(frag->Opacity16());
        c.antiAlias = dab.info->antiAlias;
        FixedGrid(c, 5);
        c.screen = true;
        c.airbrush = true;
        const CMaskTexture<CImageTile8> m =
            GetCircleMaskTexture(dab.brush, 0, false, dab.buffer->mask, engine);
        if (FillMT(c, dab.Dens16(), dab.pos, m)) drew = true;
    } else if (dab.kind == kKind1) {
        CImageTile1* dest = dab.buffer->dest1;
        if (!dest) return;
        int bit = CBrushInfo::Color1(dab.info->foreColor);
        // The temporary eraser clears the lowest bit, so a colour bit of 1 becomes 0 and 0 stays
        // 0.
        if (engine->TmpEraser()) bit &= ~1;
        CCircleInfo<TBpp1> c = Request<TBpp1>(dab.brush);
        c.color = TBpp1(uint8_t(bit));
        c.alpha = uint8_t(frag->Opacity8());
        c.antiAlias = true;
        FixedGrid(c, 5);
        c.airbrush = true;
        c.dither = true;
        // The layer itself: the bare centre, the mask read at the layer's place on the canvas.
        const CCirclePos at{frag->x, frag->y, frag->radius};
        FillCircle_Auto(&c, dest, at, PlainMask(dab.buffer->mask, engine->LayerOfsX(), engine->LayerOfsY()));
        drew = true;
    }
}

namespace {

// Lays the same request twice, at full radius in one plane and at a reduced radius in the other,
// so that the two together bound the outline. `pixels` decides how slot 0 is read.
void DrawEdgeDiscs(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew, bool pixels)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    if (dab.kind < kKind1 || dab.kind > kKind64) return;
    CImageTile8* outer = dab.buffer->edgeA;
    CImageTile8* inner = dab.buffer->edgeB;
    // Both planes are checked before the first fill, so a dab never lands in only one of them for
    // want of the other.
    if (!outer || !inner) return;
    CCircleInfo<TBpp8> c = Request<TBpp8>(dab.brush);
    c.color = 255;
    c.alpha = uint8_t(frag->Opacity8());
    c.antiAlias = dab.info->antiAlias;
    FragmentGrid(c, frag);
    c.maxBlend = true;
    const CMaskTexture<CImageTile8> m = PlainMask(dab.buffer->mask);
    FillCircleTiled_MT(&c, outer, dab.pos, m);
    const int width = dab.brush->property.slots[0].value;
    CCirclePos in = dab.pos;
    if (pixels) {
        // The width is in pixels: radius 20 and width 4 give 16. A width of 25 would give -5, is
        // held at 0, and no inner disc is laid.
        in.radius = std::max(0.0, dab.pos.radius - width);
        if (in.radius != 0) FillCircleTiled_MT(&c, inner, in, m);
    } else {
        // The width is a percentage of the radius: radius 20 and width 25 give 15.
        in.radius = dab.pos.radius * (1 - width / 100.0);
        FillCircleTiled_MT(&c, inner, in, m);
    }
    drew = true;
}

} // namespace

void CDovidBrushDraw::DrawEdge(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    DrawEdgeDiscs(engine, frag, drew, false);
}

void CDovidBrushDraw::DrawEdge2(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    DrawEdgeDiscs(engine, frag, drew, true);
}

void CDovidBrushDraw::DrawBlur(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    // The update area has already grown in Init, even for the kinds turned away here.
    if (dab.kind != kKind8 && dab.kind != kKind32 && dab.kind != kKind64) return;
    CCircleInfo<TBpp8> c = Request<TBpp8>(dab.brush);
    c.color = 255;
    c.alpha = uint8_t(frag->Opacity8());
    c.antiAlias = dab.info->antiAlias;
    FixedGrid(c, 3);
    c.airbrush = true;
    // Overrides whatever the shared request set.
    c.dither = false;
    if (FillMT(c, dab.Dens8(), dab.pos, PlainMask(dab.buffer->mask))) drew = true;
}

// Spreads a square of n by n pixels over n + 1 columns and rows, the outer ones weighted by the
// fraction of the corner. With n = 1, fx = 0.25 and fy = 0 the two pixels of the first row get 192
// and 64.
void CDovidBrushDraw::DrawDotAA(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    CDab dab;
    if (!dab.Init(engine, frag)) return;
    if (dab.kind != kKind1 && dab.kind != kKind8 && dab.kind != kKind32 && dab.kind != kKind64) return;
    CImageTile8* dens = dab.Dens8();
    if (!dens) return;
    const int n = dab.brush->dotSize;
    const bool snap = frag->symmNum == 1;
    double cx = dab.pos.x, cy = dab.pos.y;
    // Without symmetry the dot sits on a 1/17-pixel grid, so that a slow stroke does not shimmer.
    if (snap) {
        // The half step of 1/34 puts the centre in the middle of its cell: 10.3 becomes 175/17 +
        // 1/34, about 10.324.
        cx = std::trunc(17 * cx) / 17 + 1.0 / 34;
        cy = std::trunc(17 * cy) / 17 + 1.0 / 34;
    }
    const double ox = cx - n / 2.0, oy = cy - n / 2.0;
    double fx = ox - std::floor(ox), fy = oy - std::floor(oy);
    if (snap) {
        // For an even n the half step is still in the fraction and is cut off again: centre 10.324
        // with n = 2 leaves 0.324, which becomes 5/17.
        fx = std::trunc(17 * fx) / 17;
        fy = std::trunc(17 * fy) / 17;
    }
    drew = true;
    // These values must not reach the integer conversion below. drew is already set, so such a dab
    // still counts as drawn.
    if (n < 0 || !std::isfinite(ox) || !std::isfinite(oy)) return;
    // Far outside the image the corner is clamped; the visit below stays within the image either way.
    const int64_t x0 = int64_t(std::clamp(std::floor(ox), -4e9, 4e9));
    const int64_t y0 = int64_t(std::clamp(std::floor(oy), -4e9, 4e9));
    const CImageTile8* mask = dab.buffer->mask;
    // The weights along one axis add up to n: for n = 3 and f = 0.25 they are 0.75, 1, 1 and 0.25.
    auto weight = [n](int64_t i, double f) { return i == n ? f : i == 0 ? 1 - f : 1.0; };
    // Clips the steps to the image, so the loop needs no bounds test: y0 = -2 starts at j = 2. A
    // dot wholly outside gives j0 > j1 and no pass.
    const int64_t j0 = std::max<int64_t>(0, -y0), j1 = std::min<int64_t>(n, dens->height - 1 - y0);
    const int64_t i0 = std::max<int64_t>(0, -x0), i1 = std::min<int64_t>(n, dens->width - 1 - x0);
    for (int64_t j = j0; j <= j1; ++j) {
        const int64_t y = y0 + j;
        const double wy = weight(j, fy);
        for (int64_t i = i0; i <= i1; ++i) {
            const int64_t x = x0 + i;
            int64_t a = int64_t(wy * weight(i, fx) * 256);
            if (mask) {
                TBpp8 value = 0;
                const TBpp8* p = PixelAddressOrValue(*mask, int(x), int(y), &value);
                const int64_t mv = p ? *p : value;
                const int64_t am = a * mv;
                // Divides by 255 with shifts. A mask of 255 keeps the weight (128 stays 128) and a
                // mask of 0 gives 0.
                a = (am + ((am + 1) >> 8) + 1) >> 8;
            }
            // Full weight is 256, one more than a byte holds.
            a = std::clamp<int64_t>(a, 0, 255);
            dens->PixelSetAbove(int(x), int(y), TBpp8(a), 255);
        }
    }
}

} // namespace vesk
