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

} // namespace

void CDovidBrush::UpdateBlt32(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    if (!brush || !info) return;
    const int t = type;
    if (t == kBrushLiquify) return UpdateBlt_Liquify(brush, rect);
    if (t == kBrushUnified) return UpdateBlt_Unified(brush, info, rect, 4);
    CImageTile32* dst = buffer.dest32;
    CImageTile32* copy = buffer.copy32;
    CDovidBrushDensity* d = buffer.density;
    NRECT R;
    if (!dst || !copy || !d || !Moved(rect, layerOfsX, layerOfsY, R)) return;
    const int dx = -layerOfsX;
    const int dy = -layerOfsY;
    const CPixelLock<CImageTile32> lockDst(dst), lockCopy(copy);
    const TBltType K = BltType(brush);
    const bool G = CDovid::DrawGamma();
    const TBpp32 C = StrokeColour32(brush, info);
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };
    using TInfo = CBltInfo<TBpp32>;

    if (IsPen(t) || BsPen()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.color = C;
        bi.opacity = TBpp8(info->Alpha8());
        bi.gamma = G;
        BltRectTiledSerial(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (t == kBrushEraser || BsEraser()) {
        if (brush->TypeEraseThrough()) {
            UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        } else {
            restore();
            const TInfo bi(kBltSubAlpha2);
            if (t == kBrushEraser)
                BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
            else
                BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
        }
    }
    if (BsColorDensity()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha2 : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->dens32, R);
    }
    if (t == kBrushDot) {
        restore();
        TInfo bi(info->antiAlias ? (tmpEraser ? kBltSubAlpha2 : K)
                                 : (tmpEraser      ? kBltDotErase
                                    : protectAlpha ? kBltDot
                                                   : kBltDotDA));
        bi.color = C;
        bi.opacity = TBpp8(info->Alpha8());
        CImageTile32::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo paint(kBltNormalDA);
        paint.color = c1;
        BltRectTiled(&paint, &d->dens32, 0, 0, &d->edgeA, R);
        paint.color = c2;
        BltRectTiled(&paint, &d->dens32, 0, 0, &d->edgeB, R);
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->dens32, R);
        d->dens32.Clear();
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
    if (t == kBrushStamp) {
        restore();
        BltStamp(dst, copy, rect, &d->dens8, brush->stampOfsX, brush->stampOfsY, layerOfsX, layerOfsY);
    }
    if (IsMixing(t)) {
        AddDirtyDensity32(R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
    }
    if (t == kBrushBlur) {
        const CDovidBenchBlock bench(22);
        BlurCopy(brush, rect, copy, &d->gauss32);
        GaussBlend(rect, dst, &d->gauss32, copy, &d->dens8);
    }
    if (t == kBrushPattern) {
        restore();
        PatternBlt32(brush, info, rect);
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.opacity = TBpp8(info->Alpha8());
        CImageTile32::Blt(&bi, dst, rect.x, rect.y, &d->dens32, R.x, R.y, R.width, R.height);
    }
}

void CDovidBrush::UpdateBlt64(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    if (!brush || !info) return;
    const int t = type;
    if (t == kBrushLiquify) return UpdateBlt_Liquify(brush, rect);
    if (t == kBrushUnified) return UpdateBlt_Unified(brush, info, rect, 5);
    CImageTile64* dst = buffer.dest64;
    CImageTile64* copy = buffer.copy64;
    CDovidBrushDensity* d = buffer.density;
    NRECT R;
    if (!dst || !copy || !d || !Moved(rect, layerOfsX, layerOfsY, R)) return;
    const int dx = -layerOfsX;
    const int dy = -layerOfsY;
    const CPixelLock<CImageTile64> lockDst(dst), lockCopy(copy);
    const TBltType K = BltType(brush);
    const bool G = CDovid::DrawGamma();
    const TBpp64 C = StrokeColour64(brush, info);
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };
    using TInfo = CBltInfo<TBpp64>;

    const bool pen = IsPen(t);
    if (pen || BsPen()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.color = C;
        bi.opacity = TBpp16(info->Alpha16());
        bi.gamma = G;
        if (pen)
            BltRectTiledSerial(&bi, dst, dx, dy, &d->densU16[0], R);
        else
            BltRectTiledSerial(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (t == kBrushEraser || BsEraser()) {
        if (brush->TypeEraseThrough()) {
            UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        } else {
            restore();
            const TInfo bi(kBltSubAlpha2);
            if (t == kBrushEraser)
                BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
            else
                BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
        }
    }
    if (BsColorDensity()) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha2 : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
    }
    if (t == kBrushDot) {
        restore();
        TInfo bi(info->antiAlias ? (tmpEraser ? kBltSubAlpha2 : K)
                                 : (tmpEraser      ? kBltDotErase
                                    : protectAlpha ? kBltDot
                                                   : kBltDotDA));
        bi.color = C;
        bi.opacity = TBpp16(info->Alpha16());
        CImageTile64::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo paint(kBltNormalDA);
        paint.color = Bpp64(c1);
        BltRectTiled(&paint, &d->densU64[0], 0, 0, &d->edgeA, R);
        paint.color = Bpp64(c2);
        BltRectTiled(&paint, &d->densU64[0], 0, 0, &d->edgeB, R);
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.gamma = G;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
        d->densU64[0].Clear();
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
    if (IsMixing(t)) {
        AddDirtyDensity64(R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU64[0], R);
    }
    if (t == kBrushBlur) {
        const CDovidBenchBlock bench(22);
        BlurCopy(brush, rect, copy, &d->gauss64);
        GaussBlend(rect, dst, &d->gauss64, copy, &d->dens8);
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(tmpEraser ? kBltSubAlpha : K);
        bi.opacity = TBpp16(info->Alpha16());
        CImageTile64::Blt(&bi, dst, rect.x, rect.y, &d->densU64[0], R.x, R.y, R.width, R.height);
    }
}

void CDovidBrush::UpdateBlt16(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    if (!brush || !info) return;
    const int t = type;
    if (t == kBrushLiquify) return UpdateBlt_Liquify(brush, rect);
    if (t == kBrushUnified) return UpdateBlt_Unified(brush, info, rect, 3);
    CImageTile16* dst = buffer.dest16;
    CImageTile16* copy = buffer.copy16;
    CDovidBrushDensity* d = buffer.density;
    NRECT R;
    if (!dst || !copy || !d || !Moved(rect, layerOfsX, layerOfsY, R)) return;
    const int dx = -layerOfsX;
    const int dy = -layerOfsY;
    const CPixelLock<CImageTile16> lockDst(dst), lockCopy(copy);
    const TBpp16 C = TBpp16(CBrushInfo::Color16(info->foreColor));
    const TBltType paintOrErase = tmpEraser ? kBltSub : kBltNormal;
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };
    using TInfo = CBltInfo<TBpp16>;

    if (IsPen(t) || BsPen()) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        bi.opacity = TBpp16(info->Alpha16());
        BltRectTiledSerial(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (t == kBrushEraser || BsEraser()) {
        if (brush->TypeEraseThrough()) {
            UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        } else {
            restore();
            const TInfo bi(kBltSub);
            if (t == kBrushEraser)
                BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
            else
                BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
        }
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo bi(paintOrErase);
        bi.color = TBpp16(CBrushInfo::Color16(c1));
        BltRectTiled(&bi, dst, dx, dy, &d->edgeA, R);
        bi.color = TBpp16(CBrushInfo::Color16(c2));
        BltRectTiled(&bi, dst, dx, dy, &d->edgeB, R);
    }
    if (t == kBrushAir) {
        restore();
        TInfo bi(kBltNormalDA);
        bi.color = tmpEraser ? TBpp16(0) : C;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (IsMixing(t)) {
        AddDirtyDensity16(R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        CImageTile16::Blt(&bi, dst, rect.x, rect.y, &d->densU16[0], R.x, R.y, R.width, R.height);
    }
}

void CDovidBrush::UpdateBlt8(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    if (!brush || !info) return;
    const int t = type;
    if (t == kBrushLiquify) return UpdateBlt_Liquify(brush, rect);
    if (t == kBrushUnified) return UpdateBlt_Unified(brush, info, rect, 2);
    CImageTile8* dst = buffer.dest8;
    CImageTile8* copy = buffer.copy8;
    CDovidBrushDensity* d = buffer.density;
    NRECT R;
    if (!dst || !copy || !d || !Moved(rect, layerOfsX, layerOfsY, R)) return;
    const int dx = -layerOfsX;
    const int dy = -layerOfsY;
    const CPixelLock<CImageTile8> lockDst(dst), lockCopy(copy);
    const TBpp8 C = TBpp8(CBrushInfo::Color8(info->foreColor));
    const TBpp8 O = TBpp8(info->Alpha8());
    const TBltType paintOrErase = tmpEraser ? kBltSub : kBltNormal;
    const auto restore = [&] { dst->CopyRect(*copy, &rect); };
    using TInfo = CBltInfo<TBpp8>;

    if (IsPen(t) || BsPen()) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        bi.opacity = O;
        BltRectTiledSerial(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (t == kBrushEraser || BsEraser()) {
        if (brush->TypeEraseThrough()) {
            UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        } else {
            restore();
            const TInfo bi(kBltSub2);
            if (t == kBrushEraser)
                BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
            else
                BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
        }
    }
    if (t == kBrushDot) {
        restore();
        TInfo bi(info->antiAlias ? paintOrErase : (tmpEraser ? kBltDotErase : kBltDot));
        bi.color = C;
        bi.opacity = O;
        BltRectTiled(&bi, dst, dx, dy, &d->dens8, R);
    }
    if (IsEdge(t)) {
        restore();
        const auto [c1, c2] = EdgeColours(brush, info);
        TInfo bi(paintOrErase);
        bi.color = TBpp8(CBrushInfo::Color8(c1));
        BltRectTiled(&bi, dst, dx, dy, &d->edgeA, R);
        bi.color = TBpp8(CBrushInfo::Color8(c2));
        BltRectTiled(&bi, dst, dx, dy, &d->edgeB, R);
    }
    if (t == kBrushAir) {
        restore();
        TInfo bi(kBltNormal);
        bi.color = tmpEraser ? TBpp8(0) : C;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (IsMixing(t)) {
        AddDirtyDensity8(R);
        const TInfo bi;
        BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
    }
    if (t == kBrushBlur) {
        const CDovidBenchBlock bench(22);
        BlurCopy(brush, rect, copy, &d->gauss8);
        GaussBlend(rect, dst, &d->gauss8, copy, &d->dens8);
    }
    if (t == kBrushPattern) {
        restore();
        PatternBlt8(brush, rect);
    }
    if (t == kBrushRoller) {
        restore();
        TInfo bi(paintOrErase);
        bi.color = C;
        bi.opacity = O;
        CImageTile8::Blt(&bi, dst, rect.x, rect.y, &d->dens8, R.x, R.y, R.width, R.height);
    }
}

void CDovidBrush::UpdateBlt1(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect)
{
    if (!brush || !info) return;
    const int t = type;
    if (t == kBrushLiquify) return UpdateBlt_Liquify(brush, rect);
    if (t == kBrushUnified) return UpdateBlt_Unified(brush, info, rect, 1);
    CImageTile1* dst = buffer.dest1;
    CImageTile1* copy = buffer.copy1;
    CDovidBrushDensity* d = buffer.density;
    NRECT R;
    // A script brush paints nothing on one-bit layers, in any mode.
    if (!dst || !copy || !d || t == kBrushProgram || !Moved(rect, layerOfsX, layerOfsY, R)) return;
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
    if (t == kBrushEraser) {
        if (brush->TypeEraseThrough()) {
            UpdateBlt_EraseThrough(brush, R, &d->densU16[0]);
        } else {
            restore();
            const TInfo bi(kBltSub);
            BltRectTiled(&bi, dst, dx, dy, &d->densU16[0], R);
        }
    }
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
