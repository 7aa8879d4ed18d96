// The last step of a stroke update: rebuilding a rectangle of the target layer from its stroke-start copy
// and the stroke's buffers, one member per target depth. The buffers live in document pixels and the
// layer in layer pixels, so every blit from a buffer reads the rectangle moved by the layer offset.

#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/brush/brush_info.h"
#include "engine/document/engine.h"
#include "engine/filter/box_blur.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/image/tile_blit_mt.h"

#include <climits>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace vesk {

namespace {

// The rectangle moved by the offset, in 64 bits; false when it leaves the int range (nothing is drawn).
bool Moved(const NRECT& r, int64_t ox, int64_t oy, NRECT& out)
{
    const int64_t x = int64_t(r.x) + ox;
    const int64_t y = int64_t(r.y) + oy;
    if (x < INT_MIN || y < INT_MIN || x + r.width > INT_MAX || y + r.height > INT_MAX) return false;
    out = NRECT(int(x), int(y), r.width, r.height);
    return true;
}

bool IsPen(int t)
{
    return t == kBrushPen || t > kBrushLiquify;
}
bool IsEdge(int t)
{
    return t == kBrushEdge || t == kBrushEdge2;
}
bool IsColourBuffer(int t)
{
    return t == kBrushWC || t == kBrushBitmap || t == kBrushBitmapWC || t == kBrushScatter ||
           t == kBrushScatterWC;
}
bool IsMixing(int t)
{
    return t == kBrushFinger || t == kBrushMix || t == kBrushScatterMix;
}

// The fore and back colours of the edge kinds, exchanged while the brush's colour swap (slot 1) is on.
std::pair<TBpp32, TBpp32> EdgeColours(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info)
{
    if (brush->property.slots[1].value == 1) return {info->backColor, info->foreColor};
    return {info->foreColor, info->backColor};
}

TBpp32 StrokeColour32(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info)
{
    return brush->unified.strokes[0].DrawColorBG() ? info->backColor : info->foreColor;
}

TBpp64 StrokeColour64(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info)
{
    return brush->unified.strokes[0].DrawColorBG() ? info->ColorBG64() : info->ColorFore64();
}

// The blurred stroke-start copy over rect into gauss: the copy over the rectangle grown by the blur's
// margin goes into a temporary image of the copy's size, is blurred there (only pixels inside the grown
// rectangle take part) and the rectangle of it is copied into gauss.
template <class TTile>
void BlurCopy(const CBrushInfo* brush, const NRECT& rect, const TTile* copy, TTile* gauss)
{
    double sigma = 0;
    int margin = 0;
    CDovidBrush::BlurParam(brush, brush->Size() * 0.5, sigma, margin);
    const int64_t ex = int64_t(rect.x) - margin;
    const int64_t ey = int64_t(rect.y) - margin;
    const int64_t ew = int64_t(rect.width) + 2 * int64_t(margin);
    const int64_t eh = int64_t(rect.height) + 2 * int64_t(margin);
    if (ex < INT_MIN || ey < INT_MIN || ex + ew > INT_MAX || ey + eh > INT_MAX) return;
    const NRECT grown{int(ex), int(ey), int(ew), int(eh)};
    bool ok = false;
    TTile temp(copy->width, copy->height, &ok);
    if (!ok) return;
    CBltInfo<typename TTile::P> reset;
    TTile::Blt(&reset, &temp, grown.x, grown.y, copy, grown.x, grown.y, grown.width, grown.height);
    CFilterInfo filter;
    filter.rect = grown;
    GaussBlurBox(&filter, &temp, sigma);
    gauss->Blt(&reset, rect.x, rect.y, &temp, rect.x, rect.y, rect.width, rect.height);
}

// The start every depth's update shares: the liquify and unified kinds hand over to their own blits (depth
// names the target to the unified one); the others need both layer buffers, the stroke's buffers and the
// rectangle moved by the layer offset (R) inside the int range. False when nothing more is to be done.
template <class TTile>
bool BltStart(CDovidBrush& e, CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect, int depth,
              const TTile* dst, const TTile* copy, NRECT& R)
{
    if (!brush || !info) return false;
    if (e.Type() == kBrushLiquify) {
        e.UpdateBlt_Liquify(brush, rect);
        return false;
    }
    if (e.Type() == kBrushUnified) {
        e.UpdateBlt_Unified(brush, info, rect, depth);
        return false;
    }
    return dst && copy && e.Buffer().density && Moved(rect, e.LayerOfsX(), e.LayerOfsY(), R);
}

// The eraser's step, and a script's erase mode: an erase-through eraser hands over to its own blit;
// otherwise rect is restored from the stroke-start copy and the eraser's 16-bit coverage (a script's 8-bit
// one) erases through kernel.
template <class TTile>
void EraserStep(CDovidBrush& e, CBrushInfo* brush, TTile* dst, const TTile* copy, const NRECT& rect,
                const NRECT& R, TBltType kernel)
{
    CDovidBrushDensity* d = e.Buffer().density;
    if (brush->TypeEraseThrough()) {
        e.UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        return;
    }
    dst->CopyRect(*copy, &rect);
    const CBltInfo<typename TTile::P> bi(kernel);
    if (e.Type() == kBrushEraser)
        BltRectTiled(&bi, dst, -e.LayerOfsX(), -e.LayerOfsY(), &d->densU16[0], R);
    else if constexpr (!std::is_same_v<TTile, CImageTile1>) // scripts paint nothing on one-bit layers
        BltRectTiled(&bi, dst, -e.LayerOfsX(), -e.LayerOfsY(), &d->dens8, R);
}

// What the colour depths differ in: their layer buffers, the width of the opacity, the working image of
// the colour-density, edge and roller steps, and the depth number of the unified blit.
struct TColour32
{
    using TTile = CImageTile32;
    static constexpr int kUnified = 4;
    static TTile* Dest(CDovidBrushBuffer& b) { return b.dest32; }
    static TTile* Copy(CDovidBrushBuffer& b) { return b.copy32; }
    static TTile& Work(CDovidBrushDensity* d) { return d->dens32; }
    static TTile& Gauss(CDovidBrushDensity* d) { return d->gauss32; }
    static TBpp8 Opacity(const CDovidBrushUpdateInfo* info) { return TBpp8(info->Alpha8()); }
    static TBpp32 Paint(TBpp32 c) { return c; }
    static TBpp32 Stroke(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info)
    {
        return StrokeColour32(brush, info);
    }
    static void AddDirty(CDovidBrush& e, const NRECT& r) { e.AddDirtyDensity32(r); }
};
struct TColour64
{
    using TTile = CImageTile64;
    static constexpr int kUnified = 5;
    static TTile* Dest(CDovidBrushBuffer& b) { return b.dest64; }
    static TTile* Copy(CDovidBrushBuffer& b) { return b.copy64; }
    static TTile& Work(CDovidBrushDensity* d) { return d->densU64[0]; }
    static TTile& Gauss(CDovidBrushDensity* d) { return d->gauss64; }
    static TBpp16 Opacity(const CDovidBrushUpdateInfo* info) { return TBpp16(info->Alpha16()); }
    static TBpp64 Paint(TBpp32 c) { return Bpp64(c); }
    static TBpp64 Stroke(const CBrushInfo* brush, const CDovidBrushUpdateInfo* info)
    {
        return StrokeColour64(brush, info);
    }
    static void AddDirty(CDovidBrush& e, const NRECT& r) { e.AddDirtyDensity64(r); }
};

// The 32- and 64-bit steps of CDovidBrush::UpdateBlt32 and UpdateBlt64.
template <class D>
void UpdateBltColour(CDovidBrush& e, CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    using TTile = typename D::TTile;
    using TInfo = CBltInfo<typename TTile::P>;
    constexpr bool k32 = std::is_same_v<TTile, CImageTile32>;
    TTile* dst = D::Dest(e.Buffer());
    TTile* copy = D::Copy(e.Buffer());
    NRECT R;
    if (!BltStart(e, brush, info, rect, D::kUnified, dst, copy, R)) return;
    const int t = e.Type();
    CDovidBrushDensity* d = e.Buffer().density;
    const int dx = -e.LayerOfsX();
    const int dy = -e.LayerOfsY();
    const CPixelLock<TTile> lockDst(dst), lockCopy(copy);
    const bool tmpEraser = e.TmpEraser();
    const TBltType K = e.BltType(brush);
    const bool G = CDovid::DrawGamma();
    const auto C = D::Stroke(brush, info);
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };

    const bool pen = IsPen(t);
    if (pen || e.BsPen()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.color = C;
        bi.opacity = D::Opacity(info);
        bi.gamma = G;
        // A 64-bit pen lays its 16-bit coverage; a script's pen mode and the 32-bit pen the 8-bit one.
        if (!k32 && pen)
            BltRectTiledSerial(&bi, dst, dx, dy, &d->densU16[0], R);
        else
            BltRectTiledSerial(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (t == kBrushEraser || e.BsEraser()) EraserStep(e, brush, dst, copy, rect, R, kBltSubAlpha2);
    if (e.BsColorDensity()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha2 : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &D::Work(d), R);
    }
    if (t == kBrushDot) {
        restore();
        TInfo bi(info->antiAlias ? (tmpEraser ? kBltSubAlpha2 : K)
                                 : (tmpEraser          ? kBltDotErase
                                    : e.ProtectAlpha() ? kBltDot
                                                       : kBltDotDA));
        bi.color = C;
        bi.opacity = D::Opacity(info);
        TTile::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo paint(kBltNormalDA);
        paint.color = D::Paint(c1);
        BltRectTiled(&paint, &D::Work(d), 0, 0, &d->edgeA, R);
        paint.color = D::Paint(c2);
        BltRectTiled(&paint, &D::Work(d), 0, 0, &d->edgeB, R);
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &D::Work(d), R);
        D::Work(d).Clear();
    }
    if (t == kBrushAir) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha2 : K);
        bi.color = C;
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (IsColourBuffer(t)) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha2 : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
    }
    if constexpr (k32) {
        if (t == kBrushStamp) {
            restore();
            e.BltStamp(dst, copy, rect, &d->dens8, brush->stampOfsX, brush->stampOfsY, e.LayerOfsX(),
                       e.LayerOfsY());
        }
    }
    if (IsMixing(t)) {
        D::AddDirty(e, R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
    }
    if (t == kBrushBlur) {
        const CDovidBenchBlock bench(22);
        BlurCopy(brush, rect, copy, &D::Gauss(d));
        e.GaussBlend(rect, dst, &D::Gauss(d), copy, &d->dens8);
    }
    if constexpr (k32) {
        if (t == kBrushPattern) {
            restore();
            e.PatternBlt32(brush, info, rect);
        }
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.opacity = D::Opacity(info);
        TTile::Blt(&bi, dst, rect.x, rect.y, &D::Work(d), R.x, R.y, R.width, R.height);
    }
}

// What the grey depths differ in: their layer buffers, colours and opacities of their width, the coverage
// the pen and roller lay, the eraser's and airbrush's kernels, and the depth number of the unified blit.
struct TGrey16
{
    using TTile = CImageTile16;
    static constexpr int kUnified = 3;
    static constexpr TBltType kErase = kBltSub;
    static constexpr TBltType kAir = kBltNormalDA;
    static TTile* Dest(CDovidBrushBuffer& b) { return b.dest16; }
    static TTile* Copy(CDovidBrushBuffer& b) { return b.copy16; }
    static CImageTile16& Pen(CDovidBrushDensity* d) { return d->densU16[0]; }
    static TBpp16 Opacity(const CDovidBrushUpdateInfo* info) { return TBpp16(info->Alpha16()); }
    static TBpp16 Paint(TBpp32 c) { return TBpp16(CBrushInfo::Color16(c)); }
    static void AddDirty(CDovidBrush& e, const NRECT& r) { e.AddDirtyDensity16(r); }
};
struct TGrey8
{
    using TTile = CImageTile8;
    static constexpr int kUnified = 2;
    static constexpr TBltType kErase = kBltSub2;
    static constexpr TBltType kAir = kBltNormal;
    static TTile* Dest(CDovidBrushBuffer& b) { return b.dest8; }
    static TTile* Copy(CDovidBrushBuffer& b) { return b.copy8; }
    static CImageTile8& Pen(CDovidBrushDensity* d) { return d->dens8; }
    static TBpp8 Opacity(const CDovidBrushUpdateInfo* info) { return TBpp8(info->Alpha8()); }
    static TBpp8 Paint(TBpp32 c) { return TBpp8(CBrushInfo::Color8(c)); }
    static void AddDirty(CDovidBrush& e, const NRECT& r) { e.AddDirtyDensity8(r); }
};

// The 16- and 8-bit steps of CDovidBrush::UpdateBlt16 and UpdateBlt8; dots, blur and pattern are 8-bit
// steps only.
template <class D>
void UpdateBltGrey(CDovidBrush& e, CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    using TTile = typename D::TTile;
    using P = typename TTile::P;
    using TInfo = CBltInfo<P>;
    constexpr bool k8 = std::is_same_v<TTile, CImageTile8>;
    TTile* dst = D::Dest(e.Buffer());
    TTile* copy = D::Copy(e.Buffer());
    NRECT R;
    if (!BltStart(e, brush, info, rect, D::kUnified, dst, copy, R)) return;
    const int t = e.Type();
    CDovidBrushDensity* d = e.Buffer().density;
    const int dx = -e.LayerOfsX();
    const int dy = -e.LayerOfsY();
    const CPixelLock<TTile> lockDst(dst), lockCopy(copy);
    const bool tmpEraser = e.TmpEraser();
    const P C = D::Paint(info->foreColor);
    const auto O = D::Opacity(info);
    const TBltType paintOrErase = tmpEraser ? kBltSub : kBltNormal;
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };

    if (IsPen(t) || e.BsPen()) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        bi.opacity = O;
        BltRectTiledSerial(&bi, dst, dx, dy, &D::Pen(d), R);
    }
    if (t == kBrushEraser || e.BsEraser()) EraserStep(e, brush, dst, copy, rect, R, D::kErase);
    if constexpr (k8) {
        if (t == kBrushDot) {
            restore();
            TInfo bi(info->antiAlias ? paintOrErase : (tmpEraser ? kBltDotErase : kBltDot));
            bi.color = C;
            bi.opacity = O;
            BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
        }
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo bi(paintOrErase);
        bi.color = D::Paint(c1);
        BltRectTiled(&bi, dst, dx, dy, &d->edgeA, R);
        bi.color = D::Paint(c2);
        BltRectTiled(&bi, dst, dx, dy, &d->edgeB, R);
    }
    if (t == kBrushAir) {
        restore();
        TInfo bi(D::kAir);
        bi.color = tmpEraser ? P(0) : C;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (IsMixing(t)) {
        D::AddDirty(e, R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if constexpr (k8) {
        if (t == kBrushBlur) {
            const CDovidBenchBlock bench(22);
            BlurCopy(brush, rect, copy, &d->gauss8);
            e.GaussBlend(rect, dst, &d->gauss8, copy, &d->dens8);
        }
        if (t == kBrushPattern) {
            restore();
            e.PatternBlt8(brush, rect);
        }
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        // Only the 8-bit roller takes the brush opacity here.
        if constexpr (k8) bi.opacity = O;
        TTile::Blt(&bi, dst, rect.x, rect.y, &D::Pen(d), R.x, R.y, R.width, R.height);
    }
}

} // namespace

void CDovidBrush::UpdateBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    UpdateBltColour<TColour32>(*this, brush, info, rect);
}

void CDovidBrush::UpdateBlt64(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    UpdateBltColour<TColour64>(*this, brush, info, rect);
}

void CDovidBrush::UpdateBlt16(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    UpdateBltGrey<TGrey16>(*this, brush, info, rect);
}

void CDovidBrush::UpdateBlt8(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    UpdateBltGrey<TGrey8>(*this, brush, info, rect);
}

void CDovidBrush::UpdateBlt1(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    CImageTile1* dst = buffer.dest1;
    CImageTile1* copy = buffer.copy1;
    NRECT R;
    // A script brush paints nothing on one-bit layers, in any mode.
    if (!BltStart(*this, brush, info, rect, 1, dst, copy, R) || type == kBrushProgram) return;
    const int t = type;
    CDovidBrushDensity* d = buffer.density;
    const int dx = -layerOfsX;
    const int dy = -layerOfsY;
    const CPixelLock<CImageTile1> lockDst(dst), lockCopy(copy);
    const auto inkOrClear = [this](TBpp32 c) {
        return CBrushInfo::Color1(c) && !tmpEraser ? kBltOr : kBltSub;
    };
    const TBltType penKernel = inkOrClear(info->foreColor);
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };
    using TInfo = CBltInfo<TBpp1>;

    if (IsPen(t)) {
        restore();
        TInfo bi(penKernel);
        BltRectTiledSerial(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (t == kBrushEraser) EraserStep(*this, brush, dst, copy, rect, R, kBltSub);
    if (t == kBrushDot) {
        restore();
        TInfo bi(penKernel == kBltOr ? kBltDot : kBltDotErase);
        CImageTile1::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo bi(inkOrClear(c1));
        CImageTile1::Blt(&bi, dst, rect.x, rect.y, &d->edgeA, R.x, R.y, R.width, R.height);
        bi = TInfo(inkOrClear(c2));
        CImageTile1::Blt(&bi, dst, rect.x, rect.y, &d->edgeB, R.x, R.y, R.width, R.height);
    }
    if (t == kBrushPattern) {
        restore();
        PatternBlt1(brush, rect);
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(penKernel);
        CImageTile1::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
}

} // namespace vesk
