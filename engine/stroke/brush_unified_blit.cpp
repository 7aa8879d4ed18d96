// The blit of the unified brush: up to three stroke layers, each drawn into its own density and colour
// buffers (document pixels), merged and composited into one rectangle of the target layer (layer pixels).
//
// Every update recomposes the rectangle from the stroke-start copy and the complete stroke buffers, so
// updating a rectangle twice gives the pixels of updating it once. One enabled layer painting above goes
// straight into the layer; several layers, or the below order, are merged in the working image of the
// target depth first, which is then composited once with the brush's blend mode and opacity.

#include "engine/base/dovid.h"
#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/unified_settings.h"
#include "engine/unified/unified_tip.h"
#include "vesk/image/tile_blit_mt.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace vesk {

namespace {

template <class P>
inline constexpr bool kColourPixel = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>;
template <class P>
inline constexpr bool kWideOpacity = std::is_same_v<P, TBpp16> || std::is_same_v<P, TBpp64>;
template <class P> inline constexpr bool kOneBit = std::is_same_v<P, TBpp1>;

// The brush opacity on the request's scale (8-bit onto 1-, 8- and 32-bit pixels, 16-bit onto the others).
template <class P> typename CBltInfo<P>::TOpacity BrushOpacity(const CBrushInfo* brush)
{
    using TOpacity = typename CBltInfo<P>::TOpacity;
    if constexpr (kWideOpacity<P>)
        return TOpacity(std::clamp(brush->Opacity16(), 0, 65535));
    else
        return TOpacity(std::clamp(brush->Opacity8(), 0, 255));
}

template <class P> TBltType PaintKernel(TBlendMode mode, bool keepAlpha)
{
    if constexpr (kOneBit<P>)
        return kBltOr;
    else if constexpr (kColourPixel<P>)
        return GetBltType(mode, keepAlpha);
    else
        return kBltNormal;
}

// Takes the coverage off (the mask merge and the erasing composite).
template <class P> TBltType MaskKernel()
{
    return kColourPixel<P> ? kBltSubAlpha2 : kBltSub;
}

// Keeps only what the coverage covers (the stencil merge).
template <class P> TBltType StencilKernel()
{
    return kColourPixel<P> ? kBltSubAlpha2_I : kBltSub_I;
}

// A single erasing layer straight into the layer.
template <class P> TBltType EraseKernel()
{
    if constexpr (kColourPixel<P>)
        return kBltSubAlpha2;
    else if constexpr (std::is_same_v<P, TBpp8>)
        return kBltSub2;
    else
        return kBltSub;
}

// The paint colour of a single-colour stroke layer in the pixel type.
template <class P> P PaintColour(const CDovidBrushUpdateInfo* info, const CBrushUnifiedStroke& s)
{
    const bool bg = s.DrawColorBG();
    const bool spec = s.DrawColorSpec();
    if constexpr (kOneBit<P>)
        return TBpp1(uint8_t(bg ? info->ColorBG1() : info->ColorFore1()));
    else if constexpr (std::is_same_v<P, TBpp8>)
        return TBpp8(spec ? 255 : bg ? info->ColorBG8() : info->ColorFore8());
    else if constexpr (std::is_same_v<P, TBpp16>)
        return TBpp16(spec ? 65535 : bg ? info->ColorBG16() : info->ColorFore16());
    else if constexpr (std::is_same_v<P, TBpp32>)
        return spec ? s.specColor : bg ? info->backColor : info->foreColor;
    else
        return spec ? Bpp64(s.specColor) : bg ? info->ColorBG64() : info->ColorFore64();
}

// The stroke texture of a layer; the texture that targets the tip was applied by the renderer.
template <class P>
void SetTexture(CBltInfo<P>& bi, const CBrushUnifiedStroke& s, const CDovidBrush* e, int L, bool erasing)
{
    bi.mask = s.Texture2_Stroke(erasing && s.TextureInvertErasing());
    bi.maskMode = s.TextureOp();
    bi.maskOpacity = s.TextureEffect8();
    bi.maskX = e->TexOffsetX(L);
    bi.maskY = e->TexOffsetY(L);
}

// Source rect of src onto dst moved by (dx, dy), through the tiled blit of the pair; one-bit images of
// the same depth go through the plain tile-image blit.
template <class TDst, class TSrc>
void Put(const CBltInfo<typename TDst::P>& bi, TDst* dst, int dx, int dy, const TSrc* src, const NRECT& r)
{
    std::optional<CPixelLock<CImage8>> texture;
    if (bi.mask) texture.emplace(bi.mask);
    if constexpr (std::is_same_v<TDst, CImageTile1> && std::is_same_v<TSrc, CImageTile1>)
        dst->Blt(&bi, r.x + dx, r.y + dy, src, r.x, r.y, r.width, r.height);
    else
        BltRectTiled(&bi, dst, dx, dy, src, r);
}

template <class TTile> void Clear(TTile* image, const NRECT& r)
{
    CBltInfo<typename TTile::P> fill(kBltCopy);
    fill.color = typename TTile::P{};
    image->Fill(&fill, r.x, r.y, r.width, r.height);
}

struct CUnifiedMode
{
    bool mono = false;
    bool colour = false;
    bool erasing = false;
    bool eraseThrough = false;
};

// The stroke layers of an erase-through with several layers, merged by their merge modes into the 16-bit
// working image (full density, no opacity), which the erase-through then erases with.
void MergeForEraseThrough(CDovidBrush* e, CBrushInfo* brush, CDovidBrushDensity* d, const NRECT& R)
{
    const CBrushUnified& u = brush->unified;
    CImageTile16* work = &d->uni16;
    const CPixelLock<CImageTile16> lock(work);
    Clear(work, R);
    CBltInfo<TBpp16> bi;
    bi.gamma = CDovid::DrawGamma();
    bool first = true;
    for (int L = 0; L < CDovidBrush::kLayerNum; ++L) {
        const CBrushUnifiedStroke& s = u.strokes[L];
        if (!s.Enabled()) continue;
        bi.type = kBltNormal;
        if (!first && s.MergeMask()) bi.type = MaskKernel<TBpp16>();
        if (!first && s.MergeStencil()) bi.type = StencilKernel<TBpp16>();
        first = false;
        SetTexture(bi, s, e, L, true);
        const CPixelLock<CImageTile16> lockDensity(&d->densU16[L]);
        Put(bi, work, 0, 0, &d->densU16[L], R);
    }
    e->UpdateBlt_EraseThrough(brush, R, work);
}

template <class TTile>
void UnifiedMain(CDovidBrush* e, CBrushInfo* brush, const CDovidBrushUpdateInfo* info, const NRECT& rect,
                 const NRECT& R, const CUnifiedMode& m, TTile* dst, TTile* copy, TTile* uni)
{
    using P = typename TTile::P;
    using TInfo = CBltInfo<P>;
    if (!dst || !copy || !uni) return;
    CDovidBrushDensity* d = e->Buffer().density;
    const CBrushUnified& u = brush->unified;
    const int strokeNum = u.StrokeNum();
    // Every eraser, the temporary one included, erases on top.
    const bool below = u.OrderBelow() && !m.erasing;
    const bool above = !below;
    const bool useWork = below || strokeNum != 1;
    const bool protectAlpha = e->ProtectAlpha();
    const bool gamma = CDovid::DrawGamma();
    const int layerDx = -e->LayerOfsX();
    const int layerDy = -e->LayerOfsY();
    const CPixelLock<TTile> lockDst(dst);
    const CPixelLock<TTile> lockCopy(copy);
    const CPixelLock<TTile> lockUni(uni);

    TTile* target = useWork ? uni : dst;
    const int dx = useWork ? 0 : layerDx;
    const int dy = useWork ? 0 : layerDy;
    if (useWork) Clear(uni, R);
    if (above) dst->CopyRect(*copy, &rect);
    if (below) Clear(dst, rect);

    if (m.eraseThrough && strokeNum != 1) return MergeForEraseThrough(e, brush, d, R);

    TInfo bi;
    bi.gamma = gamma;
    if (above && !useWork) bi.opacity = BrushOpacity<P>(brush);
    bool first = true;
    for (int L = 0; L < CDovidBrush::kLayerNum; ++L) {
        const CBrushUnifiedStroke& s = u.strokes[L];
        if (!s.Enabled()) continue;
        const bool keepAlpha = (useWork && !first && s.MergeClipping()) || (!useWork && protectAlpha);
        const TBlendMode mode = !useWork ? brush->blend : first ? kBlendNormal : s.Blend();
        bi.type = PaintKernel<P>(mode, keepAlpha);
        if (!first && s.MergeMask()) bi.type = MaskKernel<P>();
        if (!first && s.MergeStencil()) bi.type = StencilKernel<P>();
        if (m.erasing && !useWork) bi.type = EraseKernel<P>();
        SetTexture(bi, s, e, L, m.erasing);
        first = false;
        if (m.eraseThrough) {
            e->UpdateBlt_EraseThrough(brush, R, &d->densU16[L]);
            continue;
        }
        if (m.mono) {
            bi.color = PaintColour<P>(info, s);
            const CPixelLock<CImageTile16> lockDensity(&d->densU16[L]);
            Put(bi, target, dx, dy, &d->densU16[L], R);
        }
        if constexpr (!std::is_same_v<P, TBpp16> && !kOneBit<P>) {
            if (m.colour) {
                const CPixelLock<CImageTile64> lockColour(&d->densU64[L]);
                Put(bi, target, dx, dy, &d->densU64[L], R);
            }
        }
    }
    if (!useWork || m.eraseThrough) return;

    // The working image into the layer. The composites start from fresh requests, so the single-channel
    // kernels paint the merged densities at full value rather than at the last layer's colour again.
    TInfo ci;
    ci.gamma = gamma;
    if (above) {
        ci.type = m.erasing ? MaskKernel<P>() : PaintKernel<P>(brush->blend, protectAlpha);
        if constexpr (!kOneBit<P>) ci.opacity = BrushOpacity<P>(brush);
        Put(ci, dst, layerDx, layerDy, uni, R);
        return;
    }
    ci.type = PaintKernel<P>(brush->blend, protectAlpha);
    if constexpr (!kOneBit<P>) ci.opacity = BrushOpacity<P>(brush);
    Put(ci, dst, layerDx, layerDy, uni, R);
    // The stroke-start pixels over the new stroke.
    TInfo over(kColourPixel<P> ? kBltNormalDA : kOneBit<P> ? kBltOr : kBltNormal);
    over.gamma = gamma;
    Put(over, dst, 0, 0, copy, rect);
}

// The stroke paints the mixed colour of stroke layer 0 straight into a 64-, 32- or 8-bit layer.
template <class TTile>
void UnifiedDestLayer(CDovidBrush* e, CBrushInfo* brush, const NRECT& rect, const NRECT& R, int depth,
                      TTile* dst, TTile* copy)
{
    if (!dst || !copy) return;
    CDovidBrushDensity* d = e->Buffer().density;
    const CBrushUnifiedStroke& s = brush->unified.strokes[0];
    e->AddDirtyDensityU(R, 0, depth);
    CImageTile64* colour = &d->densU64[0];
    CImageTile64* scratch = &d->densU64[1];
    const CPixelLock<TTile> lockDst(dst);
    const CPixelLock<TTile> lockCopy(copy);
    const CPixelLock<CImageTile64> lockColour(colour);
    const CPixelLock<CImageTile64> lockScratch(scratch);
    const int layerDx = -e->LayerOfsX();
    const int layerDy = -e->LayerOfsY();
    using TInfo = CBltInfo<typename TTile::P>;
    const TInfo plain(kBltCopy);
    if (s.MixColorSmudge() || s.MixColorBlur() || brush->alpha == 1.0) {
        Put(plain, dst, layerDx, layerDy, colour, R);
        return;
    }
    CBltInfo<TBpp64> toScratch(kBltCopy);
    CImageTile64::Blt(&toScratch, scratch, R.x, R.y, copy, rect.x, rect.y, rect.width, rect.height);
    CBltInfo<TBpp64> mix(kBltMix);
    mix.opacity = TBpp16(std::clamp(brush->Opacity16(), 0, 65535));
    scratch->Blt(&mix, R.x, R.y, colour, R.x, R.y, R.width, R.height);
    Put(plain, dst, layerDx, layerDy, scratch, R);
}

} // namespace

void CDovidBrush::UpdateBlt_Unified(CBrushInfo* brush, CDovidBrushUpdateInfo* info, const NRECT& rect,
                                    int layerType)
{
    CDovidBrushDensity* d = buffer.density;
    if (!brush || !info || !d) return;
    const int64_t rx = int64_t(rect.x) + layerOfsX;
    const int64_t ry = int64_t(rect.y) + layerOfsY;
    if (rx < INT_MIN || ry < INT_MIN || rx + rect.width > INT_MAX || ry + rect.height > INT_MAX) return;
    const NRECT R(int(rx), int(ry), rect.width, rect.height);
    const CBrushUnified& u = brush->unified;

    CUnifiedMode m;
    m.erasing = tmpEraser || u.Eraser();
    m.eraseThrough = m.erasing && u.EraseThrough() && buffer.engine;
    if (buffer.dest16 || buffer.dest1 || m.erasing) {
        m.mono = true;
    } else {
        if (u.DestLayer()) {
            if (layerType == 5) UnifiedDestLayer(this, brush, rect, R, 5, buffer.dest64, buffer.copy64);
            if (layerType == 4) UnifiedDestLayer(this, brush, rect, R, 4, buffer.dest32, buffer.copy32);
            if (layerType == 2) UnifiedDestLayer(this, brush, rect, R, 2, buffer.dest8, buffer.copy8);
            return;
        }
        m.mono = u.DestMono();
        m.colour = u.DestColor();
        if (!m.mono && !m.colour) return;
    }

    switch (layerType) {
    case 5:
        return UnifiedMain(this, brush, info, rect, R, m, buffer.dest64, buffer.copy64, &d->uni64);
    case 4:
        return UnifiedMain(this, brush, info, rect, R, m, buffer.dest32, buffer.copy32, &d->uni32);
    case 3:
        return UnifiedMain(this, brush, info, rect, R, m, buffer.dest16, buffer.copy16, &d->uni16);
    case 2:
        return UnifiedMain(this, brush, info, rect, R, m, buffer.dest8, buffer.copy8, &d->uni8);
    case 1:
        return UnifiedMain(this, brush, info, rect, R, m, buffer.dest1, buffer.copy1, &d->uni1);
    default:
        return;
    }
}

} // namespace vesk
