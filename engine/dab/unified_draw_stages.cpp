// The drawing stages of the unified brush. Mono stages write coverage into the stroke layer's 16-bit
// density D, colour stages colour into its 64-bit colour image K: a normal dab is a disc (circle tip), a
// filled outline (path tip) or a turned and scaled bitmap (bitmap tip); a roller step maps a strip of
// consecutive tips onto the quad the roller built between the last dabs. Smudge and blur turn the coverage
// of a brush that paints onto the layer into colour in K.
#include "engine/base/dovid.h"
#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "engine/dab/dab_request.h"
#include "engine/dab/tip_kernels.h"
#include "engine/dab/unified_draw.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/brush_roller.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/transform/texmap.h"
#include "engine/unified/material.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image_blit.h"
#include "vesk/image/tile_blit_mt.h"
#include "vesk/raster/circle_sample.h"
#include "vesk/raster/dab_fill_mt.h"
#include "vesk/raster/polygon_fill.h"
#include "vesk/transform/resample.h"
#include "vesk/transform/sampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace vesk {

namespace unified {

namespace {

using namespace dab;

// Timing counters of the stages.
constexpr int kBenchBitmap = 27;
constexpr int kBenchRollerMap = 29;
constexpr int kBenchPath = 30;
constexpr int kBenchDisc = 31;
constexpr int kBenchRollerResample = 32;
constexpr int kBenchKernel = 33;

bool KindDrawsColour(int kind)
{
    return kind == kKind8 || kind == kKind32 || kind == kKind64;
}

CMaskTexture<CImageTile8> MaskTexture(CDovidBrush* engine, const TUnifiedDab& d)
{
    return CDovidBrushDraw::GetCircleMaskTexture(d.brush, d.layer, d.texInverted, engine->Buffer().mask,
                                                 engine);
}

template <class P> CCircleInfo<P> DiscRequest(const CDovidBrushFragment* frag, const TUnifiedDab& d, P colour)
{
    CCircleInfo<P> c = Request<P>(d.brush);
    c.color = colour;
    c.alpha = d.a;
    c.antiAlias = d.aa;
    c.softEdge = d.stroke->aaSoftness;
    FragmentGrid(c, frag);
    c.blendDA = true;
    c.dither = false;
    c.maxBlend = d.pAA;
    if (d.tip->softEdge) {
        FixedGrid(c, 5);
        c.airbrush = true;
        c.airbrushKind = d.tip->softEdgeKind;
        c.airbrushPower = d.tip->softEdgeHardness;
    }
    return c;
}

// The polygon request of a path tip; the soft-edge table, when the tip has one, lives in `table`.
CPolygonInfo PolygonRequest(CDovidBrush* engine, const TUnifiedDab& d, CAirBrushTable& table)
{
    CPolygonInfo p(d.aa);
    p.keepLarger = d.pAA ? 1 : 0;
    p.rule = d.tip->path.rule;
    if (d.tip->softEdge && table.Create(d.r, 255, d.tip->softEdgeKind, d.tip->softEdgeHardness)) {
        table.SetCenter(d.qx, d.qy);
        p.density = &table;
    }
    p.mask = engine->Buffer().mask;
    p.texture = d.stroke->Texture2_Tip(d.texInverted);
    p.textureMode = d.stroke->TextureOp();
    p.textureStrength = d.stroke->TextureEffect8();
    p.textureX = engine->TexOffsetX(d.layer);
    p.textureY = engine->TexOffsetY(d.layer);
    return p;
}

// The scatter point test: a scattered particle is dropped where the image already has coverage nearby.
template <class I> bool ScatterTaken(const CImageTile<I, 128>* image, const TUnifiedDab& d)
{
    return d.stroke->DrawNormalScatter() && d.stroke->scatterPoint &&
           GetCircleExists(image, int(d.qx), int(d.qy), int(d.scatterRadius));
}

// The fields a bitmap request shares between the depths: soft edge, texture and the texture order.
template <class P>
void BitmapRequest(CBltInfo<P>& bi, CDovidBrush* engine, const TUnifiedDab& d, CAirBrushTable& table)
{
    if (d.tip->softEdge && table.Create(d.r, 65535, d.tip->softEdgeKind, d.tip->softEdgeHardness)) {
        table.SetCenter(d.qx, d.qy);
        bi.falloff = &table;
    }
    CDovidBrushDraw::ApplyTextureTip(bi, d.brush, d.layer, engine, d.texInverted);
    bi.maskFirst = d.brush->unified.OldTextureApply();
}

// Moves the fragment by the dab offset while a particle is built and drawn.
class COffsetGuard
{
public:
    COffsetGuard(CDovidBrushFragment* f, const TUnifiedDab& d) : frag(f), x(f->x), y(f->y)
    {
        frag->x += d.ox;
        frag->y += d.oy;
    }
    ~COffsetGuard()
    {
        frag->x = x;
        frag->y = y;
    }
    COffsetGuard(const COffsetGuard&) = delete;
    COffsetGuard& operator=(const COffsetGuard&) = delete;

private:
    CDovidBrushFragment* frag;
    double x, y;
};

// The two levels of the material's mip chain a small dab samples and how: the level and its scale, and
// the weight of the next smaller level (negative: that level alone is not mixed in).
struct TLevels
{
    int level = 0;
    double scale = 1;
    bool twoLevels = false;
    double mix = 0;
};

TLevels LevelsOf(const CStrokeMaterial& m, double size)
{
    TLevels l;
    const double ratio = size / std::max(m.Width(), m.Height());
    TriLinearLevel(ratio, l.level, l.scale);
    l.twoLevels = l.scale <= 1 && l.level < CStrokeMaterial::LevelNum;
    l.mix = (1 - l.scale) * 2;
    return l;
}

// A mip level and the next smaller one as a stretched tip draws them: squeezed along the tip's axes
// (TipStretch), or the material's own levels when the tip is not stretched. A null tip draws nothing.
template <class I> struct TStretchedLevels
{
    const I* tip = nullptr;
    const I* half = nullptr;
    std::unique_ptr<I> ownTip, ownHalf;

    TStretchedLevels(const I* t, const I* h, const CDovidBrushDraw::TTipStretch& s)
    {
        if (!s.Squeezed()) {
            tip = t;
            half = h;
            return;
        }
        if (t) ownTip = CDovidBrushDraw::SqueezeTip(*t, s.fx, s.fy);
        if (h) ownHalf = CDovidBrushDraw::SqueezeTip(*h, s.fx, s.fy);
        tip = ownTip.get();
        half = ownHalf.get();
    }
};

double ParticleAngle(const CDovidBrushFragment* frag)
{
    return frag->mirror > 0 ? -frag->angle : frag->angle;
}

// The particle's tip drawn rotated and zoomed from the mip levels of the dab's material (its density
// levels, or its colour levels for a colour tip on the 64-bit image), stretched as the tip is: from a level
// and the next smaller one where the dab is small enough, else from the one. False when there is no
// material or no tip to draw.
template <class P, class TDst, class TSetter>
bool BltMaterialTip(CBltInfo<P>& bi, TDst* dst, CDovidBrushFragment* frag, const TUnifiedDab& d,
                    const CImageTile8* mask, bool colourTip, TSetter setter)
{
    const CStrokeMaterial* m = d.stroke->SM_Unified(frag->tipIndex, nullptr);
    if (!m) return false;
    const CDovidBrushDraw::TTipStretch stretch = CDovidBrushDraw::TipStretch(d.brush, frag);
    const TLevels l = LevelsOf(*m, stretch.size);
    const auto draw = [&](const auto* level, const auto* next) {
        using I = std::remove_const_t<std::remove_pointer_t<decltype(level)>>;
        TStretchedLevels<I> levels(level, next, stretch);
        if (!levels.tip) return false;
        const double angle = ParticleAngle(frag);
        if (l.twoLevels && levels.half)
            BltTipRotZoomTriLinear(&bi, dst, levels.tip, levels.half, frag->mirror, mask, d.qx, d.qy, l.scale,
                                   angle, l.mix, 0, 0, setter);
        else
            BltTipRotZoom(&bi, dst, levels.tip, frag->mirror, mask, 0, d.qx, d.qy, l.scale, angle, 0, setter);
        return true;
    };
    if constexpr (std::is_same_v<P, TBpp64>) {
        if (colourTip) return draw(m->ImageLevel(l.level), m->ImageLevel(l.level + 1));
    }
    return draw(m->DensityLevel(l.level), m->DensityLevel(l.level + 1));
}

// A circle tip's disc at the dab's point, through the tip's mask texture.
template <class P, class I>
void FillDisc(CCircleInfo<P>& c, I* image, CDovidBrush* engine, const TUnifiedDab& d)
{
    const CCirclePos pos{d.qx, d.qy, d.r};
    {
        CDovidBenchBlock bench(kBenchDisc);
        FillCircleTiled_MT(&c, image, pos, MaskTexture(engine, d));
    }
    DovidBench().Inc(kBenchKernel);
}

// A path tip's polygons at the dab's points, moved into the layer; adjust adds what the depth's request
// needs to the shared one.
template <class I, class P, class O, class FAdjust>
void FillPath(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d, I* image, P colour, O alpha,
              FAdjust adjust)
{
    if (d.points.empty()) return;
    frag->UpdatePoints(d.points, -engine->LayerOfsX(), -engine->LayerOfsY());
    CAirBrushTable table;
    CPolygonInfo p = PolygonRequest(engine, d, table);
    adjust(p);
    CDovidBenchBlock bench(kBenchPath);
    FillPolygonsTile(&p, image, d.points, colour, alpha);
}

// A tip of the roller strip: copied, or resampled to the strip's height first.
template <class TImage> void PutTip(TImage& strip, int x, const TImage& tip)
{
    strip.Blt(x, 1, &tip);
}

// A circle or path tip rendered and put into the roller strip at x; colour tips pass the colour they are
// rendered in (fore), coverage tips nothing.
template <class I, class... TFore>
void RollerShape(I& strip, int x, const CBrushUnifiedTip& U, const CDovidBrushFragment* frag,
                 const TUnifiedDab& d, TFore... fore)
{
    I image;
    if (U.TypeCircle())
        CDovidBrushDraw::GetRollerTipCircle(image, frag->radius, fore..., d.a8, d.aa);
    else
        CDovidBrushDraw::GetRollerTipPath(image, U.path, frag->radius, fore..., d.a8, d.aa);
    PutTip(strip, x, image);
}

// A bitmap tip's mip level put into the roller strip by lay: as it stands on a simple roller, otherwise
// resampled to the strip's height h first, and the first piece (x 0) then takes the resampled width. False
// without a level or when memory is refused.
template <class I, class FLay>
bool RollerBitmap(const I* img, bool simple, int x, int h, int& pieceW, FLay lay)
{
    if (!img || img->Height() <= 0) return false;
    if (simple) {
        lay(*img);
        return true;
    }
    CDovidBenchBlock bench(kBenchRollerResample);
    const int nw = int(int64_t(img->Width()) * h / img->Height());
    I scaled;
    if (nw <= 0 || !scaled.Resize(nw, h)) return false;
    if constexpr (std::is_same_v<I, CImage32>)
        Resample(&scaled, img, 0, 0, nw, h, StretchAverage);
    else
        Stretch(&scaled, img, 0, 0, nw, h, StretchAverage);
    lay(scaled);
    if (x == 0) pieceW = nw;
    return true;
}

} // namespace

bool MonoNormal(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d)
{
    CDovidBrushBuffer& b = engine->Buffer();
    CImageTile16* D = b.densU16[d.layer];
    if (!D) return false;
    const CBrushUnifiedTip& T = *d.tip;
    const CDovidBrushUpdateInfo* info = frag->info;

    // A tip of a flat colour other than the foreground lays coverage by how dark that colour is.
    uint32_t a = d.a;
    if (T.DrawColorBG() || T.DrawColorSpec()) {
        const TBpp32 w = T.DrawColorBG() ? info->backColor : T.colorSpec;
        a = (255 - uint32_t(ARGB2Y(w))) * a / 255;
    }
    if (ScatterTaken(D, d)) return false;

    if (T.TypeCircle()) {
        CCircleInfo<TBpp16> c = DiscRequest<TBpp16>(frag, d, TBpp16(65535));
        c.alpha = uint16_t(a);
        if (T.softEdge) c.screen = true;
        FillDisc(c, D, engine, d);
    } else if (T.TypePath()) {
        FillPath(engine, frag, d, D, TBpp16(65535), uint16_t(a), [](CPolygonInfo&) {});
    } else if (T.TypeBmp()) {
        COffsetGuard moved(frag, d);
        CDovidBrushDraw::CParticle particle;
        if (!CDovidBrushDraw::GetParticle(d.brush, frag, engine, true, particle, false, d.aa)) return false;
        frag->Update(NRECT(particle.x, particle.y, particle.width, particle.height));
        CDovidBrushDraw::ApplyMaskParticle(b, particle);
        CDovidBenchBlock bench(kBenchBitmap);
        CBltInfo<TBpp16> bi(kBltNormal);
        bi.color = TBpp16(65535);
        bi.opacity = uint16_t(a);
        TTipSetter16 setter = PixelSet;
        if (d.pAA) {
            bi.type = kBltAbove;
            bi.color = TBpp16(uint16_t(a));
            bi.opacity = 65535;
            setter = PixelSetAbove;
        }
        CAirBrushTable table;
        BitmapRequest(bi, engine, d, table);
        if (CDovidBrushDraw::UseBltRectAA(d.brush, frag->particleSize)) {
            if (!BltMaterialTip(bi, D, frag, d, b.mask, false, setter)) return true;
            DovidBench().Inc(kBenchKernel);
        } else if (particle.mono) {
            BltRectP2T_MT(&bi, *D, engine->LayerOfsX() + particle.x, engine->LayerOfsY() + particle.y,
                          *particle.mono, 0, 0, particle.width, particle.height);
            DovidBench().Inc(kBenchKernel);
        }
    }
    return true;
}

bool ColorNormal(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d)
{
    if (!KindDrawsColour(d.kind)) return true;
    CDovidBrushBuffer& b = engine->Buffer();
    CImageTile64* K = b.densU64[d.layer];
    if (!K) return false;
    if (ScatterTaken(K, d)) return false;
    const CBrushUnifiedTip& T = *d.tip;
    const bool protect = engine->ProtectAlpha();

    if (T.TypeCircle()) {
        CCircleInfo<TBpp64> c = DiscRequest<TBpp64>(frag, d, d.color);
        c.gamma = CDovid::DrawGamma();
        c.keepAlpha = d.destLayer && protect;
        c.mix = d.wcMix;
        FillDisc(c, K, engine, d);
    } else if (T.TypePath()) {
        FillPath(engine, frag, d, K, d.color, d.a, [&](CPolygonInfo& p) {
            if (d.wcMix) {
                p.mix = 1;
                p.mixOption = protect ? 1 : 0;
            }
        });
    } else if (T.TypeBmp()) {
        COffsetGuard moved(frag, d);
        CDovidBrushDraw::CParticle particle;
        const bool mono = !d.materialColor || d.wcMix;
        if (!CDovidBrushDraw::GetParticle(d.brush, frag, engine, mono, particle, false, d.aa)) return false;
        frag->Update(NRECT(particle.x, particle.y, particle.width, particle.height));
        CDovidBrushDraw::ApplyMaskParticle(b, particle);
        CDovidBenchBlock bench(kBenchBitmap);
        const bool keepA = d.destLayer && protect;
        TTipSetter64 setter =
            keepA ? static_cast<TTipSetter64>(PixelSet) : static_cast<TTipSetter64>(PixelSetDA);
        CBltInfo<TBpp64> bi(GetBltType(d.stroke->Blend(), keepA));
        bi.opacity = d.a;
        bi.color = d.color;
        if (d.wcMix) {
            bi.type = protect ? kBltMixPA : kBltMix;
        } else if (d.pAA) {
            bi.type = protect ? kBltAbovePA : kBltAbove;
            setter = protect ? static_cast<TTipSetter64>(PixelSetAbovePA)
                             : static_cast<TTipSetter64>(PixelSetAbove);
        }
        CAirBrushTable table;
        BitmapRequest(bi, engine, d, table);
        if (CDovidBrushDraw::UseBltRectAA(d.brush, frag->particleSize)) {
            if (!BltMaterialTip(bi, K, frag, d, b.mask, !particle.isMono, setter)) return true;
            DovidBench().Inc(kBenchKernel);
        } else {
            const int x = engine->LayerOfsX() + particle.x, y = engine->LayerOfsY() + particle.y;
            if (particle.mono) {
                BltRectP2T_MT(&bi, *K, x, y, *particle.mono, 0, 0, particle.width, particle.height);
                DovidBench().Inc(kBenchKernel);
            }
            if (particle.colour) {
                BltRectP2T_MT(&bi, *K, x, y, *particle.colour, 0, 0, particle.width, particle.height);
                DovidBench().Inc(kBenchKernel);
            }
        }
    }
    return true;
}

namespace {

// The roller step shared by both depths: the strip of consecutive tips from the roller's running length
// on, advanced by the quad's length and mapped onto the quad. `tipImage` renders tip i (ribbon piece n)
// into the strip at x and may set the piece width on the first piece; false stops the strip. A roller of
// one bitmap tip passes that tip image as `source` (null otherwise) and the paint colour it is laid in: its
// strip is then kept in the roller and built again only when either changes.
template <class TStrip, class TDst, class FTip>
bool RollerStep(CDovidBrush* engine, const CDovidBrushFragment* frag, TUnifiedDab& d, TDst* dst, int w, int h,
                const void* source, uint64_t colour, FTip tipImage)
{
    CDovidBrushRoller* R = engine->Roller(d.layer, frag->symmIndex);
    if (!R || w <= 0 || h <= 0) return false;
    const int m = int(R->total);
    CDovidBrushRoller::TStripCache<TStrip>* kept = nullptr;
    if constexpr (std::is_same_v<TStrip, CImage8>)
        kept = &R->strip8;
    else
        kept = &R->strip32;
    TStrip own;
    TStrip& strip = source ? kept->strip : own;
    const double frac = R->total - m;
    const int width = 2 * w;
    if (source && kept->source == source && kept->colour == colour && strip.Width() == width &&
        strip.Height() == h + 2) {
        // The tip index is still drawn for every piece: a shuffled order advances as it is read.
        for (int x = 0, n = m; x < width; ++n, x += w)
            CDovidBrushDraw::UnifiedTipIndex(n, d.pressure, d.speed, 0, *d.stroke);
    } else {
        kept->source = nullptr;
        if (!strip.Resize(width, h + 2)) return false;
        if constexpr (std::is_same_v<TStrip, CImage8>)
            strip.Fill(TBpp8(0));
        else
            strip.Fill(TBpp32{});
        bool whole = true;
        for (int x = 0, n = m; x < width; ++n) {
            const int i = CDovidBrushDraw::UnifiedTipIndex(n, d.pressure, d.speed, 0, *d.stroke);
            if (!tipImage(strip, x, i, n, w) || w <= 0) {
                whole = false;
                break;
            }
            x += w;
        }
        if (source && whole && w == width / 2) {
            kept->source = source;
            kept->colour = colour;
        }
    }
    const double adv = d.advance * h / w;
    R->total += adv;
    if (d.corners.size() != 4) return true;
    double vTop = 0, vBottom = strip.Height();
    if (frag->mirror != 0) std::swap(vTop, vBottom);
    const double u0 = frac * w + 0.5, u1 = u0 + adv * w;
    CTexmapVertex quad;
    quad.Add(d.corners[0].x, d.corners[0].y, u0, vTop);
    quad.Add(d.corners[1].x, d.corners[1].y, u1, vTop);
    quad.Add(d.corners[2].x, d.corners[2].y, u1, vBottom);
    quad.Add(d.corners[3].x, d.corners[3].y, u0, vBottom);
    CTexmapInfo map;
    map.filter = AA2PGF_BL(d.aa);
    map.wrap = true;
    map.opacity = d.a8;
    map.mask = d.stroke->Texture2_Tip(d.texInverted);
    map.maskMode = d.stroke->TextureOp();
    map.maskOpacity = d.stroke->TextureEffect8();
    map.maskX = engine->TexOffsetX(d.layer);
    map.maskY = engine->TexOffsetY(d.layer);
    CDovidBenchBlock bench(kBenchRollerMap);
    Texmap(&map, dst, &strip, engine->Buffer().mask, &quad);
    return true;
}

// Whether the roller has laid its tips its draw count of times, or has no material to lay.
bool RollerDone(CDovidBrush* engine, const CDovidBrushFragment* frag, const TUnifiedDab& d)
{
    const CDovidBrushRoller* R = engine->Roller(d.layer, frag->symmIndex);
    if (!R) return true;
    const int64_t m = int64_t(R->total);
    const int count = d.stroke->tipDrawCount;
    if (count > 0 && int64_t(count) * d.stroke->TipNum() <= m) return true;
    return !d.stroke->Material();
}

// The tip height of a roller strip: the first material image of a simple roller, else the dab's size.
// `source` receives the image of a simple roller, null otherwise.
bool RollerTipSize(CDovidBrush* engine, const CDovidBrushFragment* frag, const TUnifiedDab& d, bool colour,
                   int& w, int& h, const void*& source)
{
    const double d2 = 2 * d.r;
    source = nullptr;
    if (d.stroke->IsSimpleRoller()) {
        const CDovidBrushRoller* R = engine->Roller(d.layer, frag->symmIndex);
        const CStrokeMaterial* m = d.stroke->SM_Unified(0, nullptr);
        double ratio = 0;
        int iw = 0, ih = 0;
        if (colour && d.materialColor) {
            const CImage32* img = CDovidBrushRoller::Mipmap32(m, d2, d.aa, &ratio);
            if (img) iw = img->Width(), ih = img->Height();
            source = img;
        } else {
            const CImage8* img = CDovidBrushRoller::Mipmap8(m, d2, d.aa, &ratio);
            if (img) iw = img->Width(), ih = img->Height();
            source = img;
        }
        if (!R || iw <= 0 || ih <= 0) return false;
        w = iw;
        h = ih;
        return true;
    }
    w = h = int(std::ceil(d2)) + 2;
    return true;
}

} // namespace

bool MonoRoller(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d)
{
    if (RollerDone(engine, frag, d)) return false;
    CImageTile16* D = engine->Buffer().densU16[d.layer];
    int w = 0, h = 0;
    const void* source = nullptr;
    if (!D || !RollerTipSize(engine, frag, d, false, w, h, source)) return false;
    const bool simple = d.stroke->IsSimpleRoller();
    const double d2 = 2 * d.r;
    auto tip = [&](CImage8& strip, int x, int i, int, int& pieceW) {
        const CBrushUnifiedTip* U = d.stroke->Tip(i);
        if (!U) return false;
        if (U->TypeCircle() || U->TypePath()) {
            RollerShape(strip, x, *U, frag, d);
        } else if (U->TypeBmp()) {
            double ratio = 0;
            const CImage8* img =
                CDovidBrushRoller::Mipmap8(d.stroke->SM_Unified(i, nullptr), d2, d.aa, &ratio);
            return RollerBitmap(img, simple, x, h, pieceW,
                                [&](const CImage8& image) { PutTip(strip, x, image); });
        }
        return true;
    };
    RollerStep<CImage8>(engine, frag, d, D, w, h, source, 0, tip);
    return true;
}

bool ColorRoller(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d)
{
    if (RollerDone(engine, frag, d)) return false;
    if (!KindDrawsColour(d.kind)) return true;
    CImageTile64* K = engine->Buffer().densU64[d.layer];
    int w = 0, h = 0;
    const void* source = nullptr;
    if (!K || !RollerTipSize(engine, frag, d, true, w, h, source)) return false;
    const bool simple = d.stroke->IsSimpleRoller();
    const double d2 = 2 * d.r;
    const TBpp32 fore = frag->info->foreColor;
    const TBpp32 paint = Bpp32(d.color);
    auto tip = [&](CImage32& strip, int x, int i, int, int& pieceW) {
        const CBrushUnifiedTip* U = d.stroke->Tip(i);
        if (!U) return false;
        if (U->TypeCircle() || U->TypePath()) {
            RollerShape(strip, x, *U, frag, d, fore);
        } else if (U->TypeBmp()) {
            const CStrokeMaterial* m = d.stroke->SM_Unified(i, nullptr);
            double ratio = 0;
            CBltInfo<TBpp32> bi(kBltNormalDA);
            const auto lay = [&](const auto& image) {
                Blt(&bi, &strip, x, 1, &image, 0, 0, image.Width(), image.Height());
            };
            if (d.materialColor)
                return RollerBitmap(CDovidBrushRoller::Mipmap32(m, d2, d.aa, &ratio), simple, x, h, pieceW,
                                    lay);
            bi.color = paint;
            return RollerBitmap(CDovidBrushRoller::Mipmap8(m, d2, d.aa, &ratio), simple, x, h, pieceW, lay);
        }
        return true;
    };
    // A material-coloured strip is the tip image itself; otherwise the tip is laid in the paint colour.
    const uint64_t colour = d.materialColor ? 0 : (uint64_t(1) << 32 | paint.Word());
    RollerStep<CImage32>(engine, frag, d, K, w, h, source, colour, tip);
    return true;
}

namespace {

// Lays colour s over t with weight g (0 .. 65535): the colour moves towards s by s.alpha x g, the alpha
// towards s.alpha by g unless it is protected. False when nothing would be there.
bool LayOver(const TBpp64& s, TBpp64& t, uint32_t g, bool protect)
{
    const uint64_t w = div65535_64(uint64_t(s.a) * g);
    const uint64_t u = uint64_t(w) + t.a - div65535_64(uint64_t(w) * t.a);
    if (u == 0) return false;
    const uint64_t wt = div65535_64((65535 - w) * t.a);
    TBpp64 o;
    o.r = uint16_t((uint64_t(t.r) * wt + uint64_t(s.r) * w) / u);
    o.g = uint16_t((uint64_t(t.g) * wt + uint64_t(s.g) * w) / u);
    o.b = uint16_t((uint64_t(t.b) * wt + uint64_t(s.b) * w) / u);
    o.a = protect ? t.a : uint16_t(div65535_64(uint64_t(t.a) * (65535 - g) + uint64_t(s.a) * g));
    t = o;
    return true;
}

void Store(CImageTile64* K, int x, int y, const TBpp64& v)
{
    TBpp64 uniform;
    const CImage64* tile = static_cast<const CImageTile64*>(K)->GetTile(x >> 7, y >> 7, &uniform);
    if (!tile && v == uniform) return;
    if (CImage64* t = K->AllocTile(x >> 7, y >> 7)) t->PixelSet(x & 127, y & 127, v);
}

// The dirty rectangle cut to the image.
NRECT Clip(const NRECT& r, int w, int h)
{
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, w), y1 = std::min(r.y + r.height, h);
    return x1 > x0 && y1 > y0 ? NRECT(x0, y0, x1 - x0, y1 - y0) : NRECT();
}

} // namespace

void Smudge(CDovidBrush* engine, const CDovidBrushFragment* frag, const TUnifiedDab& d)
{
    CDovidBrushBuffer& b = engine->Buffer();
    CImageTile64* K = b.densU64[d.layer];
    CImageTile16* D = b.densU16[d.layer];
    if (!K || !D || d.dirty.width <= 0 || d.dirty.height <= 0) return;
    const float dx = float(frag->x - frag->prevX), dy = float(frag->y - frag->prevY);
    // K as it was under the dab, moved by the motion: pixel (i, j) of the copy is K at (i, j) minus d.
    CImageTile64 shifted(d.dirty.width, d.dirty.height);
    if (shifted.width != d.dirty.width) return;
    CBltInfo<TBpp64> copy(kBltCopy);
    CImageTile64::Blt(&copy, &shifted, int(dx) - d.dirty.x, int(dy) - d.dirty.y, K, 0, 0, K->width,
                      K->height);
    const float nx = -dx, ny = -dy;
    const int64_t fx = int64_t((nx - std::trunc(nx)) * 65535.0f);
    const int64_t fy = int64_t((ny - std::trunc(ny)) * 65535.0f);
    const bool protect = engine->ProtectAlpha();
    const NRECT r = Clip(d.dirty, std::min(K->width, D->width), std::min(K->height, D->height));
    for (int j = r.y; j < r.y + r.height; ++j)
        for (int i = r.x; i < r.x + r.width; ++i) {
            const uint32_t g = D->PixelGet(i, j);
            if (g == 0) continue;
            const int64_t u = std::clamp(i - d.dirty.x, 0, d.dirty.width - 1) * int64_t(65536) + fx;
            const int64_t v = std::clamp(j - d.dirty.y, 0, d.dirty.height - 1) * int64_t(65536) + fy;
            TBpp64 s;
            PixelGetAA(&shifted, u, v, s);
            TBpp64 t = K->PixelGet(i, j);
            const TBpp64 before = t;
            if (LayOver(s, t, g, protect) && !(t == before)) Store(K, i, j, t);
        }
    CBltInfo<TBpp16> clear(kBltCopy);
    clear.color = TBpp16(0);
    D->Fill(&clear, d.dirty.x, d.dirty.y, d.dirty.width, d.dirty.height);
}

void Blur(CDovidBrush* engine, const TUnifiedDab& d)
{
    CDovidBrushBuffer& b = engine->Buffer();
    CImageTile64* K = b.densU64[0];
    const CImageTile16* D = b.densU16[d.layer];
    const CImageTile64* G = b.densUG;
    if (!K || !D || !G) return;
    const bool protect = engine->ProtectAlpha();
    const NRECT r = Clip(d.dirty, std::min(K->width, D->width), std::min(K->height, D->height));
    for (int j = r.y; j < r.y + r.height; ++j)
        for (int i = r.x; i < r.x + r.width; ++i) {
            const uint32_t g = D->PixelGet(i, j);
            if (g == 0) continue;
            const TBpp64 s = G->PixelGet(i, j);
            TBpp64 t = K->PixelGet(i, j);
            const TBpp64 before = t;
            if (LayOver(s, t, g, protect) && !(t == before)) Store(K, i, j, t);
        }
}

} // namespace unified

} // namespace vesk
