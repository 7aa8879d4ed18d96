// The walk helpers of the particle kinds: the per-fragment particle set-up the stroke engine runs while it
// cuts a stroke into dabs (size, angle, tip and scatter offset), whether the walk needs the stroke
// direction, and how many particles a scatter dab throws.
#include "engine/dab/brush_draw.h"
#include "engine/stroke/brush_fragment.h"
#include "engine/stroke/stroke_engine.h"
#include "vesk/core/numbers.h"

#include <cmath>
#include <numbers>

namespace vesk {

namespace {

constexpr double kPi = std::numbers::pi;

bool IsScatterKind(TBrushType t)
{
    return t == kBrushScatter || t == kBrushScatterWC || t == kBrushScatterMix;
}

bool IsBitmapKind(TBrushType t)
{
    return t == kBrushBitmap || t == kBrushBitmapWC;
}

// The random turn of up to `percent` of a half turn: the sign from one NRand, then one FRand.
double RandomTurn(int percent)
{
    const int s = (NRand() & 1) ? percent : -percent;
    const double f = FRand();
    return f * s / 100 * kPi;
}

} // namespace

void CDovidBrushDraw::GetParticleParam(const CBrushInfo* brush, const CDovidBrush* engine,
                                       CDovidBrushFragment* frag)
{
    if (!brush || !frag) return;
    const double r = frag->radius;
    const TBrushType type = brush->Type();
    const int layer = frag->layerIndex < 0 ? 0 : frag->layerIndex > 2 ? 2 : frag->layerIndex;
    auto v = [brush](int k) { return brush->property.slots[k].value; };
    double size = 2 * r;
    double angle = frag->angle;
    // The direction of travel, or -0 when the brush does not follow it.
    auto direction = [frag](bool follow) {
        return follow ? Atan3(frag->y - frag->prevY, frag->x - frag->prevX) : -0.0;
    };

    if (IsScatterKind(type)) {
        size = v(1) * 2 * r / 100;
        if (v(2) > 0) size *= 1 - v(2) / 100.0 * FRand();
        const double d = direction(v(3) == 1);
        angle = (v(4) - 50) / -50.0 * kPi - d;
        angle += RandomTurn(v(5));
    } else if (IsBitmapKind(type)) {
        const double d = direction(v(1) == 1);
        angle = (v(2) - 50) / -50.0 * kPi - d;
        angle += RandomTurn(v(3));
        const double u = engine ? engine->StrokeRand() : 0.0;
        const int k = type == kBrushBitmap ? v(7) : v(6);
        if (k > 0) angle += k * (0.5 - u) * 2 * kPi / 100;
    }

    if (IsScatterKind(type) || IsBitmapKind(type)) {
        const int num = brush->unified.strokes[layer].MaterialNum();
        if (num != 0) {
            const bool random = IsScatterKind(type) || (type == kBrushBitmap && v(8) == 1) ||
                                (type == kBrushBitmapWC && v(7) == 1);
            frag->tipIndex = random ? NRand() % num : frag->dabIndex % num;
        }
    }

    if (type == kBrushUnified) {
        // The tip of this dab, its size and stretch, its rotation and the jitter values of its colour; a
        // scattering layer also throws the dab off the stroke. The record is the stroke's own, whose tip
        // shuffle advances here.
        CBrushUnifiedStroke& s = const_cast<CBrushInfo*>(brush)->unified.strokes[layer];
        const uint64_t seed = engine ? engine->Seed() : 0;
        if (s.TipNum() != 0)
            frag->tipIndex = UnifiedTipIndex(frag->dabIndex, frag->stylus.pressure, frag->speed, seed, s);
        const bool scatter = s.DrawNormalScatter();
        double base = 2 * r * (scatter ? int(s.scatterSizePer) : 100) / 100;
        const int q = scatter ? int(s.scatterRandomPer) : 0;
        if (q > 0) base *= 1 - q / 100.0 * FRand();
        const CBrushUnifiedTip* tip = s.Tip(frag->tipIndex);
        if (!tip) tip = s.Tip(0);
        size = tip ? tip->mul * base / 100 : base;
        frag->tipScaleX = size * (tip ? tip->transformX : 100) / 100;
        frag->tipScaleY = size * (tip ? tip->transformY : 100) / 100;
        angle = GetUnifiedRotate(brush, frag, layer, seed);
        frag->random0 = FRand();
        frag->random1 = FRand();
        frag->random2 = FRand();
        frag->random3 = FRand();
        if (scatter) {
            const double e = FRand() * r * s.scatterSpread;
            const double theta = FRand() * 2 * kPi;
            frag->x += e * std::cos(theta);
            frag->y += e * std::sin(theta);
        }
        frag->particleSize = size;
        frag->angle = angle;
        return;
    }

    if (IsScatterKind(type)) {
        const double e = FRand() * r;
        const double theta = FRand() * 2 * kPi;
        frag->x += e * std::cos(theta);
        frag->y += e * std::sin(theta);
    }

    frag->particleSize = size;
    if (IsScatterKind(type) || IsBitmapKind(type)) frag->angle = angle;
}

bool CDovidBrushDraw::NeedsDir(const CBrushInfo* brush, const CDovidBrush* engine, int layer)
{
    if (!brush) return false;
    const TBrushType type = brush->Type();
    if (type == kBrushProgram) return true;
    if (type == kBrushUnified)
        return brush->unified.strokes[layer < 0 ? 0 : layer > 2 ? 2 : layer].NeedsDir();
    if (type == kBrushLiquify) return brush->property.liquify[0] == 2;
    const bool follow = engine && engine->UseDirection();
    if (IsBitmapKind(type)) return follow && brush->property.slots[1].value > 0;
    if (IsScatterKind(type)) return follow && brush->property.slots[3].value > 0;
    return false;
}

double CDovidBrushDraw::ScatterStrong(const CBrushProperty& property, int slot)
{
    if (slot < 0 || slot >= CBrushProperty::SlotNum) return 0;
    return ScatterStrong(double(property.slots[slot].value));
}

double CDovidBrushDraw::ScatterStrong(double value)
{
    return value / 100 * 121;
}

double CDovidBrushDraw::ScatterDelta(const CDovidBrushFragment* frag, double x)
{
    if (!frag) return 0;
    const double d = 2 * frag->radius;
    return d == 0 ? 0 : frag->distance / d * x;
}

double CDovidBrushDraw::ParticleSize(double r, double p, double q)
{
    double size = p * 2 * r / 100;
    if (q > 0) size *= 1 - q / 100 * FRand();
    return size;
}

void CDovidBrushDraw::GetParticleSize(int w, int h, double scale, double angle, int& width, int& height)
{
    const NRECT box(0, 0, w, h);
    double rw = 0, rh = 0;
    MinRotRect(&box, angle, &rw, &rh);
    width = (int(std::ceil(rw * scale)) | 1) + 2;
    height = (int(std::ceil(rh * scale)) | 1) + 2;
}

} // namespace vesk
