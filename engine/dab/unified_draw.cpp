// The unified brush renderer: its four small helpers (tip choice, rotation, interval compensation, flat
// or material colour), the set-up of one dab (size, offset, opacity, mode, rectangles, colour and the
// watercolour mixing with the canvas) and DrawUnified, which runs the drawing stages of
// unified_draw_stages.cpp on it.
#include "engine/dab/unified_draw.h"

#include "engine/base/perf_counter.h"
#include "engine/dab/brush_draw.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/core/numbers.h"
#include "vesk/raster/circle_sample.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

using unified::TUnifiedDab;

constexpr double kPi = std::numbers::pi;
constexpr int kBenchWcAverage = 28;

// Each per-layer array here is indexed through this clamp, so a layerIndex outside 0 to 2 falls on
// the nearest stroke layer instead of reading past the end.
int LayerOf(const CDovidBrushFragment* frag)
{
    return std::clamp(int(frag->layerIndex), 0, 2);
}

// Three FRand values in order (never as function arguments, whose order of evaluation is open).
void Rand3(double& r1, double& r2, double& r3)
{
    r1 = FRand();
    r2 = FRand();
    r3 = FRand();
}

// The gradient colour at the layer's gradient input: the activated record's table, else the one the
// engine built at the stroke's first dab.
TBpp64 GradColor(CDovidBrush* engine, const CDovidBrushFragment* frag, const TUnifiedDab& d)
{
    const CBrushUnifiedStroke& s = *d.stroke;
    const std::vector<TBpp64>* table = &s.gradMap64.entries;
    if (table->empty()) {
        std::vector<TBpp64>& own = engine->UnifiedGrad(d.layer);
        // The engine's table is rebuilt on the stroke's first dab, so new fore and back colours
        // take effect. A failed Make leaves it empty, which makes the next dab try again.
        if (frag->first || own.empty()) {
            CGradMap<TBpp64> map;
            if (s.grad.Make(&map, frag->info->foreColor, frag->info->backColor))
                own = std::move(map.entries);
            else
                own.clear();
        }
        table = &own;
    }
    if (table->empty()) return TBpp64();
    const double g = std::clamp(s.gradControl.Get(d.pressure, d.speed), 0.0, 1.0);
    // The input is scaled to 0 to 65535 and cut to the last entry: 0.5 reads entry 32767 of a full
    // table, but entry 255 of a table with 256 entries.
    const size_t i = std::min(size_t(int64_t(g * 65535)), table->size() - 1);
    return (*table)[i];
}

// The canvas mixer of a watercolour stroke layer: the average under the dab mixed with the dab colour,
// thinned by water and carried on by the extension colour. False when the mix has no alpha.
bool MixCanvas(CDovidBrush* engine, const CDovidBrushFragment* frag, TUnifiedDab& d)
{
    const CBrushUnifiedStroke& s = *d.stroke;
    const CImageTile64* K = engine->Buffer().densU64[d.layer];
    // Water 0 counts as 1, so the water step below still runs and sets the alpha. Only pAA turns w
    // to 0 and skips that step.
    int w = s.wcWater == 0 ? 1 : s.wcWater;
    if (d.pAA) w = 0;
    const int m = s.wcMix;
    // The average reaches a tenth beyond the dab: r 10 gives 11. Results below 2 become 1, so a
    // tiny dab still gets a radius of one pixel.
    int radius = int(1.1 * d.r);
    if (radius < 2) radius = 1;
    TBpp64 A;
    if (K) {
        CDovidBenchBlock bench(kBenchWcAverage);
        A = GetCircleAverage(K, int(d.qx), int(d.qy), radius);
    }
    TBpp64& E = engine->UnifiedExtColor(d.layer);
    double& amount = engine->UnifiedExtAmount(d.layer);
    // The extension colour is picked up once, from under the first dab, and then held for the
    // whole stroke; only its amount changes afterwards.
    if (frag->first) {
        E = A;
        amount = s.wcExt != 0 ? 1.0 : 0.0;
    }
    if (s.wcExt != 0) {
        const double e = s.wcExtControl.Get(d.pressure, d.speed);
        // Each dab, the first included, takes e / (5 x wcExt) off the amount. With wcExt 10 and e
        // 1 that is 0.02, so the extension is used up after about 50 dabs.
        amount = std::clamp(amount + e * (-1.0 / s.wcExt / 5), 0.0, 1.0);
    }
    // A full mix would leave nothing of the dab's own colour, so 100 becomes 0.99 unless water is
    // 100 too.
    float mu = (w != 100 && m == 100) ? 0.99f : float(m / 100.0);
    mu *= float(s.wcMixControl.Get(d.pressure, d.speed));
    mu = std::clamp(mu, 0.0f, 1.0f);
    TBpp64 a1 = A, c1 = d.color;
    // The mix ratio travels in the alphas: mu of the canvas alpha against 1 - mu of the dab's, so
    // an empty canvas adds no weight.
    a1.a = uint16_t(A.a * mu);
    c1.a = uint16_t((1 - mu) * d.color.a);
    TBpp64 M = PixelMix(&a1, &c1);
    if (w > 0) {
        // Water replaces the mixed alpha with one between the canvas alpha and full. Water 30 with
        // the curve at 1 gives f 0.7 and v 45874: alpha 45874 over empty canvas, 65535 over opaque
        // canvas. Water 100 leaves exactly the canvas alpha.
        const double f = (w / -100.0) * s.wcWaterControl.Get(d.pressure, d.speed) + 1;
        const uint64_t v = uint64_t(std::clamp(f, 0.0, 1.0) * 65535);
        M.a = uint16_t(div65535_64(v * 65535 + (65535 - v) * A.a));
    }
    if (amount > 0) {
        const uint64_t e16 = uint64_t(amount * 65535);
        const uint64_t h = div65535_64(E.a * e16);
        // With no mixed paint to blend into, the extension colour stands alone at its reduced
        // alpha.
        if (M.a == 0) {
            M = E;
            M.a = uint16_t(h);
        } else {
            // The colour is blended as E laid over M, weighted by h and by what h leaves of M. The
            // test on u keeps the divisions from a zero divisor.
            const uint64_t hm = div65535_64((65535 - h) * M.a);
            const uint64_t u = uint64_t(h) + hm;
            if (u > 0) {
                M.r = uint16_t((uint64_t(M.r) * hm + uint64_t(E.r) * h) / u);
                M.g = uint16_t((uint64_t(M.g) * hm + uint64_t(E.g) * h) / u);
                M.b = uint16_t((uint64_t(M.b) * hm + uint64_t(E.b) * h) / u);
            }
            // The alpha is interpolated rather than accumulated: M at 30000 and E at 60000 with
            // amount 0.5 give about 45000.
            M.a = uint16_t(div65535_64(uint64_t(M.a) * (65535 - e16) + uint64_t(E.a) * e16));
        }
    }
    d.color = M;
    return M.a != 0;
}

} // namespace

// Maps the running piece number n to a tip index from 0 to TipNum() - 1, or 0 when there are no
// tips. The stroke is not const because the shuffled order is redrawn here.
int CDovidBrushDraw::UnifiedTipIndex(int n, double pressure, double speed, uint64_t seed,
                                     CBrushUnifiedStroke& s)
{
    const int c = s.TipNum();
    if (c <= 0) return 0;
    if (n < 0) n = 0;
    const int q = n % c;
    int e = q;
    switch (s.tipIndex) {
    case CBrushUnifiedStroke::kIndexPad:
        // Pieces past the end hold the last tip: with 3 tips, n 7 gives 2.
        e = n < c ? q : c - 1;
        break;
    case CBrushUnifiedStroke::kIndexReflect:
        if (c >= 2) {
            // The period is 2c - 2, so the end tips are not doubled: 4 tips run 0 1 2 3 2 1 0. A
            // single tip would make the period 0, hence the test above.
            const int m = n % (2 * c - 2);
            e = m < c ? m : 2 * c - 2 - m;
        }
        break;
    case CBrushUnifiedStroke::kIndexRandom: {
        CRandWeight weights;
        for (const CBrushUnifiedTip& t : s.tips)
            weights.Add(uint32_t(std::max(0, t.weight)));
        // The pick is keyed by n and the seed, with negative weights counted as 0.
        e = weights.Index(uint32_t(NRandHashPosi(uint64_t(n), uint32_t(seed))));
        break;
    }
    case CBrushUnifiedStroke::kIndexShuffle:
        // A new order is drawn whenever a round starts, so reading n out of sequence or skipping a
        // piece changes the tips that follow. This is why the roller asks for every index even
        // when it reuses its strip.
        if (q == 0 || int(s.tipShuffle.size()) != c) s.UpdateTipShuffleIndex();
        e = int(s.tipShuffle.size()) == c ? s.tipShuffle[size_t(q)] : q;
        break;
    case CBrushUnifiedStroke::kIndexInput: {
        const double f = s.tipIndexControl.Get(pressure, speed);
        // With 4 tips, 0.6 gives 2, and 1.0 gives 4, which is cut to 3. Non-finite values are
        // caught first because converting them to int is undefined.
        e = std::isfinite(f) ? int(std::clamp(c * f, 0.0, double(c - 1))) : 0;
        break;
    }
    default:
        break;
    }
    e = std::clamp(e, 0, c - 1);
    // Descending order mirrors the finished index, whichever mode chose it: with 4 tips, 1 becomes
    // 2.
    return s.tipOrder == CBrushUnifiedStroke::kOrderDescend ? c - 1 - e : e;
}

// Returns the tip's turn in radians, built from stroke direction or pen azimuth, then a random
// turn, then the tip's own rotation settings. A missing brush, fragment or tip gives 0.
double CDovidBrushDraw::GetUnifiedRotate(const CBrushInfo* brush, const CDovidBrushFragment* frag, int layer,
                                         uint64_t seed)
{
    if (!brush || !frag) return 0;
    const CBrushUnifiedStroke& s = brush->unified.strokes[std::clamp(layer, 0, 2)];
    const CBrushUnifiedTip* t = s.Tip(frag->tipIndex);
    if (!t) t = s.Tip(0);
    if (!t) return 0;
    double angle = 0;
    if (t->RotAlong())
        angle = -Atan3(frag->y - frag->prevY, frag->x - frag->prevX);
    else if (t->RotAzimuth())
        angle = -2 * kPi * frag->stylus.azimuth - kPi;
    const double p = t->rotStrokeRandomPer;
    // This random turn is keyed by the seed and not by the dab. At 100 percent it spans half a
    // turn to either side, at 50 a quarter turn.
    if (p > 0) angle += (FRandHash(0, uint32_t(seed)) - 0.5) * 2 * kPi * p / 100;
    ApplyRotParamU(t->rotDeg, int(t->rotRandomPer), angle);
    return angle;
}

void CDovidBrushDraw::ApplyIntervalAlpha(double& opacity, double interval)
{
    if (!(interval < 1)) return;
    // At full opacity the remainder would be 0 and no power could thin it, so 0.001 stands in:
    // interval 0.5 then gives about 0.968.
    const double b = opacity < 1 ? 1 - opacity : 0.001;
    opacity = 1 - std::pow(b, interval);
}

// True when the dab is laid in a flat colour, false when the colours come from a material image. A
// tip that follows the stroke colour leaves the decision to its layer.
bool CDovidBrushDraw::ApplyColorTip(const CBrushUnifiedStroke& layer, const CBrushUnifiedTip& tip)
{
    return tip.DrawColorStroke() ? !layer.DrawColorMat() : !tip.DrawColorMat();
}

namespace unified {

void TriLinearLevel(double ratio, int& level, double& scale)
{
    // Enlarged tips stay on level 0 with a scale above 1. Below that, 0.3 passes the test for
    // level 1 (above 1/4) and keeps scale 0.6, and exactly 0.5 gives level 1 at scale 1.
    if (ratio > 0.5) {
        level = 0;
        scale = ratio;
        return;
    }
    // Powers of two divide and multiply exactly: the values ldexp gives, without a library call per level.
    for (int k = 1; k <= 9; ++k)
        if (ratio > 1.0 / double(2 << k)) {
            level = k;
            scale = ratio * double(1 << k);
            return;
        }
    // Ratios up to 1/1024 end here, and only on this level can the scale drop to one half or less.
    level = 10;
    scale = ratio * 1024;
}

// The steps build on each other through d, so their order matters. A false return leaves d partly
// filled, and by then the fragment's rectangle, the roller and the random sequence may already
// have moved on.
bool SetupDab(CDovidBrush* engine, CDovidBrushFragment* frag, TUnifiedDab& d)
{
    if (!engine || !frag || !frag->stroke || !frag->info) return false;
    CBrushInfo* brush = frag->stroke->Info();
    if (!brush) return false;
    d.brush = brush;
    d.layer = LayerOf(frag);
    CBrushUnifiedStroke& S = brush->unified.strokes[d.layer];
    if (S.TipNum() <= 0) return false;
    d.stroke = &S;
    d.tip = S.Tip(frag->tipIndex);
    if (!d.tip) d.tip = S.Tip(0);
    const CBrushUnifiedTip& T = *d.tip;
    const CDovidBrushUpdateInfo* info = frag->info;
    d.kind = engine->LayerType();
    const int lox = engine->LayerOfsX(), loy = engine->LayerOfsY();

    // 1. The pen inputs of the layer's curves.
    d.pressure = frag->stylus.pressure;
    d.speed = frag->speed;
    S.SetInput(d.pressure, d.speed);

    // 2, 3. Radius and offset.
    double r = S.DrawNormalScatter() ? frag->particleSize * 0.5 : frag->radius;
    d.rx = d.ry = r;
    // A roller keeps the plain radius. Other dabs take the tip's percentages: radius 20 with mul
    // 50 and transformX 200 gives r 10 and rx 20.
    if (!S.DrawRoller()) {
        r = r * T.mul / 100;
        d.rx = r * T.transformX / 100;
        d.ry = r * T.transformY / 100;
    }
    d.r = r;
    const double f = S.ofsControl.Get(d.pressure, d.speed);
    const double size = brush->SizeU(d.layer);
    // The offset goes into P and Q while frag->x and frag->y stay as they are; the bitmap stages
    // add it to the fragment themselves while they draw.
    d.ox = size * f * S.ofsXPer / 100;
    d.oy = size * f * S.ofsYPer / 100;
    d.px = frag->x + d.ox;
    d.py = frag->y + d.oy;
    d.qx = d.px + lox;
    d.qy = d.py + loy;

    // 4, 5. Anti-aliasing and opacity.
    d.aa = S.GetAA(info->antiAlias);
    d.pAA = S.prioritizeAA;
    double o = T.opacity * S.opacity / 100;
    // Dabs composited by maximum do not build up where they overlap, so thinning them would only
    // make the stroke weaker.
    if (S.opacityByInterval && !d.pAA && S.DrawNormal() && S.Interval() < 1)
        CDovidBrushDraw::ApplyIntervalAlpha(o, S.Interval());
    // The pen opacity is cut to a whole 16-bit step before the brush opacity scales it: 0.5 and
    // 0.5 give 32767, then 16383.
    const double a = std::trunc(std::clamp(frag->opacity, 0.0, 1.0) * 65535) * std::clamp(o, 0.0, 1.0);
    uint16_t a16 = uint16_t(std::clamp(a, 0.0, 65535.0));
    S.colorJitter.ApplyAlpha(a16, engine->LayerRand(d.layer));
    T.colorJitter.ApplyAlpha(a16, frag->random3);
    d.a = a16;
    d.a8 = uint8_t(a16 >> 8);

    // 6. The roller's quad.
    if (S.DrawRoller()) {
        CDovidBrushRoller* roller = engine->Roller(d.layer, frag->symmIndex);
        // The missing quad is only noted here. The remaining steps still run, and the dab ends
        // near the bottom of the set-up.
        d.rollerStop = !roller || !roller->AddPos(d.qx, d.qy, frag->radius, d.corners, d.advance);
    }

    // 7. Rectangles.
    if (!S.DrawRoller()) {
        // The margin g widens the box once for the fragment, in layer pixels, and again for dirty,
        // in canvas pixels. With r 10, g is 12, the box is 25 wide and dirty 49.
        const int g = int(2 + r);
        const NRECT box(int(d.px) - g, int(d.py) - g, 1 + 2 * g, 1 + 2 * g);
        frag->Update(box);
        d.dirty = NRECT(box.x - g + lox, box.y - g + loy, box.width + 2 * g, box.height + 2 * g);
    } else if (d.corners.size() == 4) {
        frag->UpdatePoints(d.corners, -lox, -loy);
        int x0 = int(d.corners[0].x), y0 = int(d.corners[0].y), x1 = x0, y1 = y0;
        for (const CVector2<double>& c : d.corners) {
            x0 = std::min(x0, int(c.x));
            y0 = std::min(y0, int(c.y));
            x1 = std::max(x1, int(c.x));
            y1 = std::max(y1, int(c.y));
        }
        // Two spare pixels on every side: the width x1 - x0 + 5 starting at x0 - 2 ends on pixel
        // x1 + 2.
        d.dirty = NRECT(x0 - 2, y0 - 2, x1 - x0 + 5, y1 - y0 + 5);
    }

    // 8. The outline of a path tip, fitted to the dab and turned.
    if (T.TypePath() && !S.DrawRoller() && T.path.enabled) {
        CBezierPath path = T.path.path;
        const double theta = CDovidBrushDraw::GetUnifiedRotate(brush, frag, d.layer, engine->Seed());
        // Works on a copy, and in this order: scaling after the turn would skew the outline, and
        // moving it first would scale and turn its position as well.
        path.Mul(2 * d.rx, 2 * d.ry);
        path.Rotate(-theta);
        path.Move(d.qx, d.qy);
        path.ExportVertex(d.points);
    }

    // 9, 10. Mode.
    const CBrushUnified& U = brush->unified;
    d.eraser = U.Eraser() || engine->TmpEraser();
    d.texInverted = d.eraser && S.TextureInvertErasing();
    const bool mono = d.eraser || U.DestMono() || d.kind == 1 || d.kind == 3;
    d.monoNormal = mono && S.DrawNormal();
    d.monoRoller = mono && S.DrawRoller();
    d.colorNormal = !mono && S.DrawNormal();
    d.colorRoller = !mono && S.DrawRoller();
    // Must be worked out before the switch below clears the colour flags, since it depends on them
    // and has to stay true for the smudge and blur stages.
    d.destLayer = U.DestLayer() && (d.colorNormal || d.colorRoller);
    d.smudge = S.MixColorSmudge();
    d.blur = S.MixColorBlur() && d.destLayer;
    if ((d.smudge && d.destLayer) || d.blur) {
        // The dab is coverage; its colour reaches the colour image through the smudge or blur stage.
        d.monoNormal = S.DrawNormal();
        d.monoRoller = S.DrawRoller();
        d.colorNormal = d.colorRoller = false;
    }
    d.scatterRadius = r * S.scatterPointDensityPer / 100;

    // 11. A brush painting onto the layer starts its colour image from the layer.
    if (d.destLayer) {
        if (d.layer != 0) return false;
        if (frag->first) {
            const CImageTile64* K = engine->Buffer().densU64[d.layer];
            if (K) engine->UnifiedDirty(d.layer).Resize(K->width, K->height, 128, true);
        }
        // Needs the dirty rectangle of step 7 and the blur flag of step 10, so it cannot move
        // above either.
        if (d.kind == 2 || d.kind == 4 || d.kind == 5) {
            if (d.blur)
                engine->AddDirtyDensityUG(d.dirty, d.layer, 20.0, d.kind);
            else
                engine->AddDirtyDensityU(d.dirty, d.layer, d.kind);
        }
    }

    // 12. Colour.
    d.materialColor = !CDovidBrushDraw::ApplyColorTip(S, T);
    d.color = engine->StrokeColor(d.layer);
    double r1 = 0, r2 = 0, r3 = 0;
    if (S.DrawColorGrad()) {
        d.color = GradColor(engine, frag, d);
        S.colorOfs.Apply(d.color);
        Rand3(r1, r2, r3);
        S.colorJitter.Apply(d.color, r1, r2, r3);
    }
    // The tip's own colour overrides the stroke or gradient colour chosen above. When none of the
    // four tests holds, that colour stays and only the jitter is applied.
    if (!T.DrawColorStroke()) {
        if (T.DrawColorFore())
            d.color = Bpp64(info->foreColor);
        else if (T.DrawColorBG())
            d.color = Bpp64(info->backColor);
        else if (T.DrawColorSpec())
            d.color = Bpp64(T.colorSpec);
        else if (T.DrawColorGrad())
            d.color = GradColor(engine, frag, d);
        Rand3(r1, r2, r3);
        T.colorJitter.Apply(d.color, r1, r2, r3);
    }

    // 13. Watercolour.
    d.wcMix = false;
    if (S.MixColorWC() && d.destLayer) {
        if (S.wcAroundEnabled) {
            const int k = frag->symmIndex;
            // An index without a mixer, or a kind other than 4 and 5, leaves the colour as picked
            // above.
            if (k >= 0 && k < engine->WCNum()) {
                CDovidBrushWC* wc = &engine->WC(k);
                const double sr = frag->radius / engine->Extend();
                double p = 0, q = 0, unused = 0;
                CDovidBrushDraw::GetOldWC(S.wcAround, S.wcBrush, 0, p, q, unused);
                if (d.kind == 4) {
                    CDovidBrushDraw::MixWC32(engine, frag, wc, sr, p, q, 0);
                    d.color = Bpp64(wc->Color32());
                } else if (d.kind == 5) {
                    CDovidBrushDraw::MixWC64(engine, frag, wc, sr, p, q, 0);
                    d.color = wc->Color64();
                }
            }
        } else {
            if (!MixCanvas(engine, frag, d)) return false;
            // The stages test wcMix before pAA, so it must stay off here for maximum compositing
            // to be chosen.
            d.wcMix = !d.pAA;
        }
    }

    // 14, 15.
    if (S.DrawRoller() && d.rollerStop) return false;
    // Comes after the mixing so that a watercolour result is jittered too, and uses the numbers
    // stored in the fragment instead of drawing new ones.
    T.colorJitter.Apply(d.color, frag->random0, frag->random1, frag->random2);
    return true;
}

} // namespace unified

// Sets drew to true only when the dab got through every stage and never clears it, so the caller
// must give it its starting value.
void CDovidBrushDraw::DrawUnified(CDovidBrush* engine, CDovidBrushFragment* frag, bool& drew)
{
    unified::TUnifiedDab d;
    if (!unified::SetupDab(engine, frag, d)) return;
    if (d.monoNormal && !unified::MonoNormal(engine, frag, d)) return;
    if (d.monoRoller && !unified::MonoRoller(engine, frag, d)) return;
    if (d.colorNormal && !unified::ColorNormal(engine, frag, d)) return;
    if (d.colorRoller && !unified::ColorRoller(engine, frag, d)) return;
    // Smudge and blur read the coverage the mono stages have just written, so they must run last.
    // Smudge also clears that coverage inside the dirty rectangle when it is done.
    if (d.smudge && d.destLayer) unified::Smudge(engine, frag, d);
    if (d.blur) unified::Blur(engine, d);
    drew = true;
}

} // namespace vesk
