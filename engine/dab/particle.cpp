// The particle renderers: the bitmap and scatter brushes stamp a rotated, scaled tip picture at each dab
// instead of a disc. Each dab builds one particle from the mip level of its tip material closest above the
// needed scale (so the resampling never reduces by more than half), masks it with the selection and
// composites it: in the foreground colour or the tip's own colours, in the copy's watercolour paint, or in
// the colour found under the particle.
//
// Colour targets paint into the stroke's 64-bit colour working image (in canvas pixels); grey and one-bit
// targets take the particle straight into the layer (in layer pixels), except the mix form, which works in
// the 16-bit density like the colour mix.
#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/tile_blit_mt.h"
#include "vesk/raster/circle_sample.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/rotzoom_mt.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace vesk {

namespace {

enum : int { kKind1 = 1, kKind8 = 2, kKind16 = 3, kKind32 = 4, kKind64 = 5 };

// Timing counters: the particle's placement, clearing and resampling, the composites, and one count per
// composite blit.
constexpr int kBenchPlace = 24;
constexpr int kBenchClear = 25;
constexpr int kBenchResample = 26;
constexpr int kBenchBlit = 27;
constexpr int kBenchBlitCount = 33;
constexpr int kBenchMixAverage = 19;

int Layer(const CDovidBrushFragment* frag)
{
    return std::clamp(int(frag->layerIndex), 0, 2);
}

int Slot(const CBrushInfo* brush, int k)
{
    return brush->property.slots[k].value;
}

const CStrokeMaterial* TipMaterial(const CBrushInfo* brush, const CDovidBrushFragment* frag, double* z)
{
    const CBrushUnifiedStroke& s = brush->unified.strokes[Layer(frag)];
    return brush->IsUnified() ? s.SM_Unified(frag->tipIndex, z) : s.SM_Old(frag->tipIndex, z);
}

// The mip level of a scale g and the scale left to apply on it: level 0 above one half, else the first
// level L whose reduction 2^-L leaves more than one half to do, level 10 below that.
void MipLevel(double g, int& level, double& residual)
{
    if (g > 0.5) {
        level = 0;
        residual = g;
        return;
    }
    // Powers of two divide and multiply exactly: the values ldexp gives, without a library call per level.
    for (int L = 1; L <= 9; ++L)
        if (g > 1.0 / double(2 << L)) {
            level = L;
            residual = g * double(1 << L);
            return;
        }
    level = 10;
    residual = 1024 * g;
}

void Clear(CImage8& image)
{
    image.Fill(TBpp8(0));
}
void Clear(CImage32& image)
{
    image.Fill(TBpp32());
}

// A side of n pixels squeezed by f (at most 1): at least one pixel.
int SqueezedSide(int n, double f)
{
    return std::max(1, int(std::lround(n * f)));
}

// The box and mask origin of a particle from a source of w x h pixels.
void Place(int w, int h, double angle, double scale, CDovidBrushDraw::CParticle& p,
           const CDovidBrushFragment* frag, const CDovidBrush* engine)
{
    CDovidBrushDraw::GetParticleSize(w, h, scale, angle, p.width, p.height);
    const CDovidBenchBlock bench(kBenchPlace);
    p.exactX = frag->x - p.width / 2.0;
    p.exactY = frag->y - p.height / 2.0;
    p.x = int(p.exactX);
    p.y = int(p.exactY);
    p.maskX = -p.x - (engine ? engine->LayerOfsX() : 0);
    p.maskY = -p.y - (engine ? engine->LayerOfsY() : 0);
}

// The particle's box and mask origin, then (unless only measured) its image resampled from the source.
template <class I>
void Render(const I* level, int flip, double angle, double scale, bool sizeOnly, bool filter,
            CDovidBrushDraw::CParticle& p, const CDovidBrushFragment* frag, const CDovidBrush* engine,
            std::unique_ptr<I>& out)
{
    Place(level->Width(), level->Height(), angle, scale, p, frag, engine);
    if (sizeOnly) return;
    std::unique_ptr<I> mirrored;
    I* source = const_cast<I*>(level); // the resampler only reads its source
    if (flip == 1 || flip == 2) {
        mirrored = std::make_unique<I>(*level);
        if (flip == 1)
            mirrored->InvertX();
        else
            mirrored->InvertY();
        source = mirrored.get();
    }
    out = std::make_unique<I>(p.width, p.height);
    if (out->Width() != p.width || out->Height() != p.height) {
        out.reset(); // memory refused: nothing to draw
        return;
    }
    {
        const CDovidBenchBlock bench(kBenchClear);
        Clear(*out);
    }
    const CDovidBenchBlock bench(kBenchResample);
    const double fx = p.exactX - std::trunc(p.exactX), fy = p.exactY - std::trunc(p.exactY);
    BltRotZoomMT(out.get(), source, AA2PGF_BL(filter), nullptr, 0, 0, angle, scale,
                 std::trunc(source->Width() * 0.5), std::trunc(source->Height() * 0.5), -fx, -fy, p.width,
                 p.height);
}

// The fragment and its brush record; null when there is nothing to draw with.
const CBrushInfo* BrushOf(CDovidBrush* engine, CDovidBrushFragment* frag)
{
    if (!engine || !frag || !frag->stroke || !frag->info) return nullptr;
    return frag->stroke->Info();
}

// The common frame of the five renderers: the particle, the update rectangle, the mask, the composite.
template <class F>
void Frame(CDovidBrush* engine, CDovidBrushFragment* frag, const CBrushInfo* brush, bool mono, bool& drew,
           F composite)
{
    CDovidBrushDraw::CParticle p;
    if (!CDovidBrushDraw::GetParticle(brush, frag, engine, mono, p, false, frag->info->antiAlias)) return;
    frag->Update(NRECT(p.x, p.y, p.width, p.height));
    CDovidBrushBuffer& b = engine->Buffer();
    CDovidBrushDraw::ApplyMaskParticle(b, p);
    composite(b, p);
    drew = true;
}

// A particle rendered for another renderer (the small unified dabs) has no image: nothing to composite.
bool HasImage(const CDovidBrushDraw::CParticle& p)
{
    return p.isMono ? bool(p.mono) : bool(p.colour);
}

// Blits the particle's image of its kind with the request onto a tile image.
template <class P, class D>
void BltParticleMT(const CBltInfo<P>* info, D& dst, int x, int y, const CDovidBrushDraw::CParticle& p)
{
    if (p.isMono)
        BltRectP2T_MT(info, dst, x, y, *p.mono, 0, 0, p.width, p.height);
    else
        BltRectP2T_MT(info, dst, x, y, *p.colour, 0, 0, p.width, p.height);
    DovidBench().Inc(kBenchBlitCount);
}

bool KindDrawsGrey(int kind)
{
    return kind >= kKind8 && kind <= kKind64;
}

} // namespace

CDovidBrushDraw::TTipStretch CDovidBrushDraw::TipStretch(const CBrushInfo* brush,
                                                         const CDovidBrushFragment* frag)
{
    TTipStretch t;
    if (!frag) return t;
    t.size = frag->particleSize;
    if (!brush || !brush->IsUnified()) return t;
    const double sx = frag->tipScaleX, sy = frag->tipScaleY;
    const double e = std::max(sx, sy);
    if (!(std::isfinite(e) && e > 0 && sx > 0 && sy > 0)) return t;
    t.size = e;
    t.fx = sx / e;
    t.fy = sy / e;
    return t;
}

namespace {

template <class I> std::unique_ptr<I> Squeeze(const I& tip, double fx, double fy)
{
    const int w = SqueezedSide(tip.Width(), fx), h = SqueezedSide(tip.Height(), fy);
    auto out = std::make_unique<I>(w, h);
    if (out->Width() != w || out->Height() != h) return nullptr;
    if constexpr (std::is_same_v<I, CImage32>)
        Resample(out.get(), &tip, 0, 0, w, h, StretchAverage);
    else
        Stretch(out.get(), &tip, 0, 0, w, h, StretchAverage);
    return out;
}

} // namespace

std::unique_ptr<CImage8> CDovidBrushDraw::SqueezeTip(const CImage8& tip, double fx, double fy)
{
    return Squeeze(tip, fx, fy);
}

std::unique_ptr<CImage32> CDovidBrushDraw::SqueezeTip(const CImage32& tip, double fx, double fy)
{
    return Squeeze(tip, fx, fy);
}

bool CDovidBrushDraw::GetParticle(const CBrushInfo* brush, const CDovidBrushFragment* frag,
                                  const CDovidBrush* engine, bool mono, CParticle& particle, bool sizeOnly,
                                  bool antiAlias)
{
    if (!brush || !frag) return false;
    const int flip = frag->mirror;
    const double angle = flip == 1 || flip == 2 ? -frag->angle : frag->angle;
    const TTipStretch stretch = TipStretch(brush, frag);
    const CStrokeMaterial* m = TipMaterial(brush, frag, nullptr);
    if (!m) return false;
    const double g = stretch.size / std::max(m->Width(), m->Height());
    int level = 0;
    double scale = g;
    if (antiAlias) MipLevel(g, level, scale);
    particle.isMono = mono;
    // Small unified dabs are drawn by the unified renderer's own blit; their particle is only measured.
    const bool measureOnly = sizeOnly || UseBltRectAA(brush, frag->particleSize);
    auto render = [&](auto* source, auto& out) {
        using I = std::remove_const_t<std::remove_pointer_t<decltype(source)>>;
        if (source && stretch.Squeezed() && measureOnly) {
            Place(SqueezedSide(source->Width(), stretch.fx), SqueezedSide(source->Height(), stretch.fy),
                  angle, scale, particle, frag, engine);
            return true;
        }
        std::unique_ptr<I> squeezed;
        if (source && stretch.Squeezed()) {
            squeezed = SqueezeTip(*source, stretch.fx, stretch.fy);
            if (!squeezed) return false;
            source = squeezed.get();
        }
        if (!source) return false;
        Render(source, flip, angle, scale, measureOnly, antiAlias, particle, frag, engine, out);
        return true;
    };
    return mono ? render(m->DensityLevel(level), particle.mono)
                : render(m->ImageLevel(level), particle.colour);
}

void CDovidBrushDraw::GetParticleMat(double& size, double& angle, double& scale, const CBrushInfo* brush,
                                     const CDovidBrushFragment* frag)
{
    scale = 0;
    if (!brush || !frag) return;
    size = frag->particleSize;
    angle = frag->mirror > 0 ? -frag->angle : frag->angle;
    double z = 1;
    const CStrokeMaterial* m = TipMaterial(brush, frag, &z);
    if (!m) return;
    scale = size / std::max(m->Width(), m->Height());
    if (!brush->IsUnified()) scale *= z;
}

void CDovidBrushDraw::ApplyMaskParticle(const CDovidBrushBuffer& target, CParticle& particle)
{
    const CImageTile8* mask = target.mask;
    if (!mask) return;
    if (particle.mono) {
        CBltInfo<TBpp8> info(kBltSub_I);
        Blt(&info, particle.mono.get(), particle.maskX, particle.maskY, mask, 0, 0, mask->width,
            mask->height);
    }
    if (particle.colour) {
        CBltInfo<TBpp32> info(kBltSubAlpha_I);
        Blt(&info, particle.colour.get(), particle.maskX, particle.maskY, mask, 0, 0, mask->width,
            mask->height);
    }
}

void CDovidBrushDraw::BltJitterOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                                   CParticle& particle, int colourJitter, int hueJitter)
{
    if (!engine || !frag || !frag->info || !HasImage(particle)) return;
    const CBrushInfo* brush = frag->stroke ? frag->stroke->Info() : nullptr;
    const CDovidBrushUpdateInfo* info = frag->info;
    const int layer = Layer(frag);
    const bool eraser = engine->TmpEraser();
    const int kind = engine->LayerType();
    const CDovidBenchBlock bench(kBenchBlit);
    TBpp32 colour = info->foreColor;

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = target.densU64[0];
        if (!work) return;
        ApplyColorJitter(colour, info->backColor, colourJitter);
        ApplyHueJitter(colour, hueJitter);
        CBltInfo<TBpp64> bi(kBltNormalDA);
        bi.opacity = uint16_t(frag->Opacity16());
        bi.color = Bpp64(colour);
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltParticleMT(&bi, *work, particle.x + engine->LayerOfsX(), particle.y + engine->LayerOfsY(),
                      particle);
    } else if (kind == kKind16) {
        CImageTile16* dest = target.dest16;
        if (!dest) return;
        ApplyColorJitter(colour, info->backColor, colourJitter);
        CBltInfo<TBpp16> bi(eraser ? kBltSub : kBltNormal);
        bi.opacity = uint16_t(frag->Opacity16());
        bi.color = TBpp16(uint16_t((255 - ARGB2Y(colour)) * 257));
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltParticleMT(&bi, *dest, particle.x, particle.y, particle);
    } else if (kind == kKind8) {
        CImageTile8* dest = target.dest8;
        if (!dest) return;
        ApplyColorJitter(colour, info->backColor, colourJitter);
        CBltInfo<TBpp8> bi(eraser ? kBltSub : kBltNormal);
        bi.opacity = uint8_t(frag->Opacity8());
        bi.color = TBpp8(uint8_t(255 - ARGB2Y(colour)));
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltParticleMT(&bi, *dest, particle.x, particle.y, particle);
    } else if (kind == kKind1) {
        CImageTile1* dest = target.dest1;
        if (!dest) return;
        // A light foreground erases with the particle's shape; a colour tip paints its own dark parts.
        TBltType type = particle.isMono ? (ARGB2Y(colour) >= 128 ? kBltSub : kBltOr) : kBltNormal;
        if (eraser) type = kBltSub;
        CBltInfo<TBpp1> bi(type);
        bi.opacity = uint8_t(frag->Opacity8());
        if (particle.isMono)
            BltRectP2T(&bi, *dest, particle.x, particle.y, *particle.mono, 0, 0, particle.width,
                       particle.height);
        else
            BltRectP2T(&bi, *dest, particle.x, particle.y, *particle.colour, 0, 0, particle.width,
                       particle.height);
        DovidBench().Inc(kBenchBlitCount);
    }
}

void CDovidBrushDraw::BltWcOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                               CParticle& particle, CDovidBrushWC* paint)
{
    if (!engine || !frag || !paint || !particle.mono) return;
    const CBrushInfo* brush = frag->stroke ? frag->stroke->Info() : nullptr;
    const int layer = Layer(frag);
    const bool eraser = engine->TmpEraser();
    const int kind = engine->LayerType();
    const CImage8& mono = *particle.mono;
    const CDovidBenchBlock bench(kBenchBlit);

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = target.densU64[0];
        if (!work) return;
        CBltInfo<TBpp64> bi(kBltNormalDA);
        bi.color = kind == kKind64 ? paint->Color64() : Bpp64(paint->Color32());
        bi.opacity = uint16_t(frag->Opacity16());
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltRectP2T(&bi, *work, particle.x + engine->LayerOfsX(), particle.y + engine->LayerOfsY(), mono, 0, 0,
                   particle.width, particle.height);
    } else if (kind == kKind16) {
        CImageTile16* dest = target.dest16;
        if (!dest) return;
        CBltInfo<TBpp16> bi(eraser ? kBltSub : kBltNormal);
        bi.color = paint->Color16();
        bi.opacity = uint16_t(frag->Opacity16());
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltRectP2T(&bi, *dest, particle.x, particle.y, mono, 0, 0, particle.width, particle.height);
    } else if (kind == kKind8) {
        CImageTile8* dest = target.dest8;
        if (!dest) return;
        CBltInfo<TBpp8> bi(eraser ? kBltSub : kBltNormal);
        bi.color = paint->Color8();
        bi.opacity = uint8_t(frag->Opacity8());
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltRectP2T(&bi, *dest, particle.x, particle.y, mono, 0, 0, particle.width, particle.height);
    } else {
        return;
    }
    DovidBench().Inc(kBenchBlitCount);
}

void CDovidBrushDraw::BltMixOld(CDovidBrush* engine, CDovidBrushFragment* frag, CDovidBrushBuffer& target,
                                CParticle& particle)
{
    if (!engine || !frag || !particle.mono) return;
    const CBrushInfo* brush = frag->stroke ? frag->stroke->Info() : nullptr;
    const int layer = Layer(frag);
    const int kind = engine->LayerType();
    const int px = particle.x + engine->LayerOfsX(), py = particle.y + engine->LayerOfsY();
    const int w = particle.width, h = particle.height;
    const NRECT box(px, py, w, h);
    const int m = std::max(1, (w + h) / 4);
    const int cx = px + w / 2, cy = py + h / 2;
    const CImage8& mono = *particle.mono;

    if (kind == kKind64 || kind == kKind32) {
        CImageTile64* work = target.densU64[0];
        if (!work) return;
        if (frag->first) engine->DensityDirty().Resize(work->width, work->height, 128, true);
        if (kind == kKind64)
            engine->AddDirtyDensity64(box);
        else
            engine->AddDirtyDensity32(box);
        DovidBench().Begin(kBenchMixAverage);
        const TBpp64 average = GetCircleAverage(work, cx, cy, m);
        DovidBench().End(kBenchMixAverage);
        // Over transparency there is nothing to mix in.
        if (average.a == 0) return;
        CBltInfo<TBpp64> bi(engine->ProtectAlpha() ? kBltMixPA : kBltMix);
        bi.color = average;
        bi.opacity = uint16_t(frag->Opacity16());
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltRectP2T_MT(&bi, *work, px, py, mono, 0, 0, w, h);
    } else if (kind == kKind16 || kind == kKind8) {
        CImageTile16* dens = target.densU16[0];
        if (!dens) return;
        if (frag->first) engine->DensityDirty().Resize(dens->width, dens->height, 128, true);
        if (kind == kKind16)
            engine->AddDirtyDensity16(box);
        else
            engine->AddDirtyDensity8(box);
        const TBpp16 average = GetCircleAverage(dens, cx, cy, m);
        CBltInfo<TBpp16> bi(kBltMix);
        bi.color = average;
        bi.opacity = uint16_t(frag->Opacity16());
        ApplyTextureTip(bi, brush, layer, engine, false);
        BltRectP2T_MT(&bi, *dens, px, py, mono, 0, 0, w, h);
    }
}

void CDovidBrushDraw::DrawBitmap(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BrushOf(engine, frag);
    if (!brush) return;
    Frame(engine, frag, brush, brush->ApplyColor(), drew, [&](CDovidBrushBuffer& b, CParticle& p) {
        BltJitterOld(engine, frag, b, p, Slot(brush, 5), Slot(brush, 6));
    });
}

void CDovidBrushDraw::DrawScatter(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BrushOf(engine, frag);
    if (!brush) return;
    Frame(engine, frag, brush, brush->ApplyColor(), drew, [&](CDovidBrushBuffer& b, CParticle& p) {
        BltJitterOld(engine, frag, b, p, Slot(brush, 7), Slot(brush, 8));
    });
}

namespace {

// The watercolour particle renderers differ only in the slots of paint pickup and brush-colour return.
void DrawParticleWC(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew, int pickupSlot, int backSlot)
{
    const CBrushInfo* brush = BrushOf(engine, frag);
    if (!brush) return;
    const int kind = engine->LayerType();
    const int k = frag->symmIndex;
    if (!KindDrawsGrey(kind) || k < 0 || k >= engine->WCNum()) return;
    CDovidBrushWC* paint = &engine->WC(k);
    double pickup = 0, back = 0, unused = 0;
    CDovidBrushDraw::GetOldWC(Slot(brush, pickupSlot), Slot(brush, backSlot), 0, pickup, back, unused);
    const double a = frag->radius / engine->Extend();
    Frame(engine, frag, brush, true, drew, [&](CDovidBrushBuffer& b, CDovidBrushDraw::CParticle& p) {
        switch (kind) {
        case kKind64:
            CDovidBrushDraw::MixWC64(engine, frag, paint, a, pickup, back, 0);
            break;
        case kKind32:
            CDovidBrushDraw::MixWC32(engine, frag, paint, a, pickup, back, 0);
            break;
        case kKind16:
            CDovidBrushDraw::MixWC16(engine, frag, paint, a, pickup, back, 0);
            break;
        default:
            CDovidBrushDraw::MixWC8(engine, frag, paint, a, pickup, back, 0);
            break;
        }
        CDovidBrushDraw::BltWcOld(engine, frag, b, p, paint);
    });
}

} // namespace

void CDovidBrushDraw::DrawBitmapWC(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    DrawParticleWC(engine, frag, drew, 4, 5);
}

void CDovidBrushDraw::DrawScatterWC(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    DrawParticleWC(engine, frag, drew, 6, 7);
}

void CDovidBrushDraw::DrawScatterMix(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    const CBrushInfo* brush = BrushOf(engine, frag);
    if (!brush || !KindDrawsGrey(engine->LayerType())) return;
    Frame(engine, frag, brush, true, drew,
          [&](CDovidBrushBuffer& b, CParticle& p) { BltMixOld(engine, frag, b, p); });
}

} // namespace vesk
