/*
 * Picks the renderer for a brush kind from a table and supplies the helpers that renderers share:
 * the pixel area of a dab, the texture fields of blit and mask requests, rotation and colour
 * jitter, and sampling of the stroke. Brush settings reach the helpers through two guarded
 * readers, one for stroke layers and one for property slots. The jitter helpers draw from a
 * running random sequence, so how many draws they make, and in which order, decides what later
 * dabs look like.
 */
#include "engine/dab/brush_draw.h"

#include "engine/brush/stroke.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace vesk {

namespace {

constexpr double kPi = std::numbers::pi;

// Clamps the index instead of rejecting it: -1 reads layer 0 and 5 reads layer 2. The brush itself
// must not be null; callers check that first.
const CBrushUnifiedStroke& StrokeLayer(const CBrushInfo* brush, int layer)
{
    return brush->unified.strokes[layer < 0 ? 0 : layer > 2 ? 2 : layer];
}

// A slot number outside the table reads as 0. For an angle slot that means a half turn, since the
// neutral angle value is 50.
int Slot(const CBrushInfo* brush, int k)
{
    return k >= 0 && k < CBrushProperty::SlotNum ? brush->property.slots[k].value : 0;
}

// The random turn of the rotation helpers: the sign from one NRand (odd positive), then one FRand.
double RandomTurn(int jitter)
{
    // The two draws stand in separate statements so that their order is fixed. Both happen even
    // with a jitter of 0, which keeps the sequence independent of the setting. With jitter 50, an
    // odd NRand and an FRand of 0.5 the turn is 0.25 pi.
    const int s = (NRand() & 1) ? jitter : -jitter;
    const double f = FRand();
    return f * (s / 100.0) * kPi;
}

// One body for every pixel depth. A null brush leaves the request as it came; a null engine only
// sets the texture offset to 0.
template <class D>
void FillTexture(CBltInfo<D>& info, const CBrushInfo* brush, int layer, const CDovidBrush* engine,
                 bool inverted)
{
    if (!brush) return;
    const CBrushUnifiedStroke& s = StrokeLayer(brush, layer);
    info.mask = s.Texture2_Tip(inverted);
    info.maskMode = s.TextureOp();
    info.maskOpacity = s.TextureEffect8();
    info.maskX = engine ? engine->TexOffsetX(layer) : 0;
    info.maskY = engine ? engine->TexOffsetY(layer) : 0;
}

} // namespace

CDovidBrushDraw::TFuncDraw CDovidBrushDraw::GetFuncDraw(TBrushType type)
{
    struct TRow
    {
        TBrushType type;
        TFuncDraw draw;
    };
    // One row per brush kind, in the order of their values.
    static constexpr TRow kTable[] = {
        {kBrushPen, DrawPen},
        {kBrushAir, DrawAir},
        {kBrushWC, DrawWC},
        {kBrushEraser, DrawErase},
        {kBrushDot, DrawDotAA},
        {kBrushEdge, DrawEdge},
        {kBrushEdge2, DrawEdge2},
        {kBrushBlur, DrawBlur},
        {kBrushFinger, DrawFinger},
        {kBrushMix, DrawMix},
        {kBrushProgram, DrawProgram},
        {kBrushBitmap, DrawBitmap},
        {kBrushBitmapWC, DrawBitmapWC},
        {kBrushScatter, DrawScatter},
        {kBrushScatterWC, DrawScatterWC},
        {kBrushScatterMix, DrawScatterMix},
        {kBrushStamp, DrawStamp},
        {kBrushPattern, DrawPattern},
        {kBrushRoller, DrawRoller},
        {kBrushUnified, DrawUnified},
        {kBrushLiquify, DrawLiquify},
    };
    static_assert(std::size(kTable) == size_t(kBrushTypeCount), "one renderer per brush kind");
    // The lookup below indexes by value and does not compare the type column, so a row out of
    // place would silently give a brush another kind's renderer. This stops the build instead.
    static_assert(
        [] {
            for (size_t i = 0; i < std::size(kTable); ++i)
                if (kTable[i].type != TBrushType(i)) return false;
            return true;
        }(),
        "the renderer rows follow the brush kind values");
    // The unsigned cast turns a negative value into a huge one, so a single comparison catches
    // both ends.
    const uint32_t i = uint32_t(type);
    return i < uint32_t(kBrushTypeCount) ? kTable[i].draw : DrawPen;
}

// Without a fragment the result is a default rectangle. A scattered tip whose particle can't be
// measured falls through to the disc calculation below.
NRECT CDovidBrushDraw::FragmentRect(const CDovidBrush* engine, const CDovidBrushFragment* frag, int layer)
{
    if (!frag) return NRECT();
    const CBrushInfo* brush = frag->stroke ? frag->stroke->Info() : nullptr;
    if (brush && brush->IsUnified() && StrokeLayer(brush, layer).DrawNormalScatter()) {
        // A scattered tip reaches as far as its rotated particle, not the dab's disc.
        CParticle p;
        // The size-only flag is on, so the particle is measured without rendering its picture.
        if (GetParticle(brush, frag, engine, true, p, true, frag->info ? frag->info->antiAlias : true))
            return NRECT(p.x - 2, p.y - 2, p.width + 4, p.height + 4);
    }
    // With radius 5.3 and x = 100.7, d is 11 and x is 95, so the rectangle starts at 93 and is 15
    // wide.
    const int d = int(std::ceil(2 * frag->radius));
    const int x = int(frag->x) - d / 2, y = int(frag->y) - d / 2;
    NRECT rect(x - 2, y - 2, d + 4, d + 4);
    if (brush && brush->IsUnified()) {
        // The unified set-up moves the dab by the layer's offset and, off the roller, scales it by the
        // tip's size multiplier and stretch; a stretched tip turned reaches as far as its corners.
        const CBrushUnifiedStroke& S = StrokeLayer(brush, layer);
        // A tip index without a tip falls back to the first tip; if that is missing too, the plain
        // radius is kept.
        const CBrushUnifiedTip* T = S.Tip(frag->tipIndex);
        if (!T) T = S.Tip(0);
        double reach = frag->radius;
        if (T && !S.DrawRoller()) {
            const double r = frag->radius * T->mul / 100;
            // The maximum keeps the unstretched radius when both stretches are small. With radius
            // 10, mul 200 and stretches 100 and 50, r is 20 and the corner distance about 22.4, so
            // the reach is 22.4.
            reach = std::max(r, std::hypot(r * T->transformX / 100, r * T->transformY / 100));
        }
        // The offset is a percentage of the layer's brush size, scaled by pen pressure and speed,
        // so the centre can move from dab to dab.
        const double f = S.ofsControl.Get(frag->stylus.pressure, frag->speed);
        const double size = brush->SizeU(std::clamp(layer, 0, 2));
        const double cx = frag->x + size * f * S.ofsXPer / 100, cy = frag->y + size * f * S.ofsYPer / 100;
        // The extra 2 in the side makes up for the fraction lost when the centre is floored. A
        // reach of 22.4 gives g = 25 and a side of 52.
        const double g = std::ceil(reach) + 2;
        const double x0 = std::floor(cx) - g, y0 = std::floor(cy) - g, side = 2 * g + 2;
        // Converting a double that doesn't fit an int is undefined, so a non-finite or huge result
        // is dropped and the first square stands alone. Below this limit corner plus side still
        // fits an int.
        constexpr double kLimit = 1 << 29;
        if (std::isfinite(x0) && std::isfinite(y0) && std::abs(x0) < kLimit && std::abs(y0) < kLimit &&
            side < kLimit) {
            const NRECT unifiedRect{int(x0), int(y0), int(side), int(side)};
            rect.Add(&unifiedRect);
        }
    }
    return rect;
}

void CDovidBrushDraw::ApplyTextureTip(CBltInfo<TBpp64>& info, const CBrushInfo* brush, int layer,
                                      const CDovidBrush* engine, bool inverted)
{
    FillTexture(info, brush, layer, engine, inverted);
}

void CDovidBrushDraw::ApplyTextureTip(CBltInfo<TBpp32>& info, const CBrushInfo* brush, int layer,
                                      const CDovidBrush* engine, bool inverted)
{
    FillTexture(info, brush, layer, engine, inverted);
}

void CDovidBrushDraw::ApplyTextureTip(CBltInfo<TBpp16>& info, const CBrushInfo* brush, int layer,
                                      const CDovidBrush* engine, bool inverted)
{
    FillTexture(info, brush, layer, engine, inverted);
}

void CDovidBrushDraw::ApplyTextureTip(CBltInfo<TBpp8>& info, const CBrushInfo* brush, int layer,
                                      const CDovidBrush* engine, bool inverted)
{
    FillTexture(info, brush, layer, engine, inverted);
}

CMaskTexture<CImageTile8> CDovidBrushDraw::GetCircleMaskTexture(const CBrushInfo* brush, int layer,
                                                                bool inverted, const CImageTile8* mask,
                                                                const CDovidBrush* engine)
{
    return GetCircleMaskTexture(brush, layer, inverted, mask, 0, 0, engine);
}

CMaskTexture<CImageTile8> CDovidBrushDraw::GetCircleMaskTexture(const CBrushInfo* brush, int layer,
                                                                bool inverted, const CImageTile8* mask, int x,
                                                                int y, const CDovidBrush* engine)
{
    // The mask and its position are set before the brush is checked, so a null brush still yields
    // a usable mask request, just without texture.
    CMaskTexture<CImageTile8> m;
    m.tile = mask;
    m.x = x;
    m.y = y;
    if (!brush) return m;
    const CBrushUnifiedStroke& s = StrokeLayer(brush, layer);
    m.pattern = s.Texture2_Tip(inverted);
    m.patternMode = s.TextureOp();
    m.patternStrength = s.TextureEffect8();
    m.patternX = engine ? engine->TexOffsetX(layer) : 0;
    m.patternY = engine ? engine->TexOffsetY(layer) : 0;
    return m;
}

void CDovidBrushDraw::ApplyRotParam(const CBrushInfo* brush, int followSlot, int angleSlot, int jitterSlot,
                                    double& angle)
{
    if (!brush) return;
    ApplyRotParam(Slot(brush, followSlot) == 1, Slot(brush, angleSlot), Slot(brush, jitterSlot), angle);
}

void CDovidBrushDraw::ApplyRotParam(bool follow, int angleValue, int jitterValue, double& angle)
{
    // Value 50 gives no turn, 0 gives pi, 25 gives half pi and 100 gives -pi. Without follow the
    // incoming angle is discarded, not added to.
    angle = (angleValue - 50) / -50.0 * kPi + (follow ? angle : 0.0);
    angle += RandomTurn(jitterValue);
}

void CDovidBrushDraw::ApplyRotParamStroke(const CBrushInfo* brush, int slot, double u, double& angle)
{
    if (!brush) return;
    const int v = Slot(brush, slot);
    // No random draw here: dabs that pass the same u get the same turn. With v = 100, u = 0 turns
    // by pi, 0.5 by nothing and 1 by -pi.
    if (v > 0) angle += v * ((0.5 - u) * 2 * kPi) / 100;
}

void CDovidBrushDraw::ApplyRotParamU(double degrees, int j, double& angle)
{
    // Unlike ApplyRotParam, this turns the incoming angle further and does not replace it.
    angle -= Rad(degrees);
    angle += RandomTurn(j);
}

void CDovidBrushDraw::ApplyColorJitter(TBpp32& colour, const TBpp32& other, int j)
{
    if (j <= 0) return;
    const double f = FRand();
    // The blend amount on a 0 to 255 scale: j = 40 and a draw of 0.5 give 51.
    const int64_t op = int64_t(j * f * 255 / 100);
    PixelSet(&colour, &other, uint8_t(op & 255));
}

// Converts to hue, saturation and value, turns the hue and converts back with saturation and value
// unchanged. Alpha is not touched.
void CDovidBrushDraw::ApplyHueJitter(TBpp32& colour, int j)
{
    if (j <= 0) return;
    const float r = colour.r / 255.0f, g = colour.g / 255.0f, b = colour.b / 255.0f;
    const float v = std::max(r, std::max(g, b));
    const float d = v - std::min(r, std::min(g, b));
    // Black has v = 0 and would divide by zero, so it counts as grey. Past the grey check d is
    // above 0, which the hue divisions rely on.
    const float s = v == 0 ? 0.0f : d / v;
    if (s == 0) {
        // Grey has no hue to turn, but the draw keeps the sequence of the following dabs.
        FRand();
        return;
    }
    float sixths;
    if (r == v)
        sixths = (g - b) / d;
    else if (g == v)
        sixths = (b - r) / d + 2;
    else
        sixths = (r - g) / d + 4;
    float h = 60 * sixths;
    // The hue is negative when red is largest and blue exceeds green: (255, 0, 128) gives about
    // -30, which becomes 330.
    if (h < 0) h += 360;
    // Integer arithmetic, so the turn is in whole degrees. With j = 50, a is 180 and half is 90; a
    // draw of 0.25 turns by 45 - 90 = -45 degrees.
    const int a = j * 360 / 100, half = j * 360 / 200;
    const double f = FRand();
    float hue = float(int64_t(a * f) - half) + h;
    // For j up to 100 the turn is at most 180 degrees either way, so one correction brings the hue
    // back into 0 to 360.
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;
    int k = 0;
    float t = 0;
    // A hue of exactly 360 keeps sector 0 and comes out red. Computed normally it would be sector
    // 6, land in the default case with t = 0 and come out magenta.
    if (hue != 360) {
        k = int(std::floor(hue / 60));
        t = hue / 60 - float(k);
    }
    const float p = (1 - s) * v, q = (1 - s * t) * v, u = (1 - s * (1 - t)) * v;
    float rr, gg, bb;
    switch (k) {
    case 0:
        rr = v, gg = u, bb = p;
        break;
    case 1:
        rr = q, gg = v, bb = p;
        break;
    case 2:
        rr = p, gg = v, bb = u;
        break;
    case 3:
        rr = p, gg = q, bb = v;
        break;
    case 4:
        rr = u, gg = p, bb = v;
        break;
    default:
        rr = v, gg = p, bb = q;
        break;
    }
    auto store = [](float c) { return uint8_t(std::clamp(int(c * 255), 0, 255)); };
    colour.r = store(rr);
    colour.g = store(gg);
    colour.b = store(bb);
}

void CDovidBrushDraw::GetSp(const CStroke* stroke, int index, double t, CStrokePoint& first,
                            CStrokePoint& second)
{
    if (!stroke) return;
    double len = 0;
    stroke->GetInterpolate(index, t, &first, &len);
    // The second point may lie in the next segment: index 3 with t = 0.995 reads index 4 at 0.005.
    double t2 = t + 0.01;
    int i2 = index;
    if (t2 >= 1) {
        ++i2;
        t2 -= 1;
    }
    stroke->GetInterpolate(i2, t2, &second, &len);
    first.pressure = std::clamp(first.pressure, 0.0, 1.0);
    second.pressure = std::clamp(second.pressure, 0.0, 1.0);
}

void CDovidBrushDraw::GetOldWC(int a, int b, int c, double& pickup, double& back1, double& back2)
{
    // With inputs up to 100 the three shares add up to at most 0.5. For example 50, 20 and 100
    // give 0.1, 0.03 and 0.15.
    pickup = a / 100.0 * 0.2;
    back1 = b / 100.0 * 0.15;
    back2 = c / 100.0 * 0.15;
}

bool CDovidBrushDraw::UseBltRectAA(const CBrushInfo* brush, double size)
{
    if (!brush || !brush->IsUnified() || !brush->unified.TriLinear()) return false;
    // A brush that paints onto the layer and mixes colour in its first stroke layer is kept off
    // the small-dab path at any size.
    if (brush->unified.DestLayer() && !brush->unified.strokes[0].MixColorNone()) return false;
    return size < 30;
}

} // namespace vesk
