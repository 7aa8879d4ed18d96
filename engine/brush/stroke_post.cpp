/*
 * Reworks the pressure of a finished stroke's points in place; positions are left alone. CStrokePP
 * holds the settings and the curves, and CStroke::ApplyPostProcess runs them in a fixed order:
 * input factor, fade, ink pools, scaling back to a peak of 1. The fade overwrites each pressure,
 * so the pools have to come after it. Lengths are fractions of the stroke's arc length.
 */
#include "engine/brush/stroke_post.h"

#include "engine/brush/stroke.h"
#include "vesk/core/numbers.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// NaN (a damaged brush file) takes the lower bound, so it never reaches a pressure.
double ClampLow(double v, double lo, double hi)
{
    // The negated test is what catches NaN; written as v < lo it would let NaN through.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

double NotNaN(double v)
{
    return std::isnan(v) ? 0.0 : v;
}

double Dist(const CStrokePoint& a, const CStrokePoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double s = dx * dx + dy * dy;
    // Coordinates that give NaN add no distance, since s > 0 is false for them.
    return s > 0 ? std::sqrt(s) : 0.0;
}

} // namespace

std::string CStrokePP::FadeFunction2Str(int f)
{
    return f == FadeSmooth ? "smooth" : "linear";
}

CStrokePP::TFadeFunction CStrokePP::Str2FadeFunction(const std::string& s)
{
    // An unknown name falls back to linear, although Clear() and a new object start with smooth.
    return s == "smooth" ? FadeSmooth : FadeLinear;
}

std::string CStrokePP::InkFunction2Str(int f)
{
    return f == InkDrop ? "drop" : "linear";
}

CStrokePP::TInkFunction CStrokePP::Str2InkFunction(const std::string& s)
{
    return s == "drop" ? InkDrop : InkLinear;
}

void CStrokePP::Clear()
{
    // Neutral values, unlike a new object, which fades over half the stroke at both ends. The
    // enabled flag is left as it is.
    stylusMul = fingerMul = 1;
    fadeInLen = fadeOutLen = 0;
    fadeFunc = FadeSmooth;
    inkPoolInLen = inkPoolInAdd = inkPoolInRand = 0;
    inkPoolOutLen = inkPoolOutAdd = inkPoolOutRand = 0;
    inkFunc = InkDrop;
}

void CStrokePP::SetFadeInOut(double in, double out, TFadeFunction f)
{
    in = ClampLow(in, 0, 1);
    out = ClampLow(out, 0, 1);
    const double sum = in + out;
    // Keeps the two fades from overlapping: 0.9 and 0.6 add up to 1.5 and become 0.6 and 0.4.
    if (sum > 1) {
        in /= sum;
        out /= sum;
    }
    fadeInLen = in;
    fadeOutLen = out;
    fadeFunc = f;
}

void CStrokePP::SetInkPool(double inLen, double inAdd, double inRand, double outLen, double outAdd,
                           double outRand, TInkFunction f)
{
    inkPoolInLen = NotNaN(inLen);
    inkPoolInAdd = NotNaN(inAdd);
    inkPoolInRand = NotNaN(inRand);
    inkPoolOutLen = NotNaN(outLen);
    inkPoolOutAdd = NotNaN(outAdd);
    inkPoolOutRand = NotNaN(outRand);
    inkFunc = f;
}

double CStrokePP::Fade(double t) const
{
    // A length of 0 switches that fade off and avoids dividing by it. With fadeInLen 0.25, t =
    // 0.125 gives 0.5, which the smooth curve lifts to about 0.71.
    double v = 1;
    if (fadeInLen != 0 && t < fadeInLen) v = t / fadeInLen;
    if (fadeOutLen != 0 && t > 1 - fadeOutLen) v = 1 - (t - (1 - fadeOutLen)) / fadeOutLen;
    if (fadeFunc == FadeSmooth) v = std::sin(v * (M_PI / 2));
    return v;
}

double CStrokePP::GetFade(double t, double x) const
{
    return std::clamp(Fade(t) * x, 0.0, 1.0);
}

double CStrokePP::Pool(double u) const
{
    // The drop curve is flat at both ends: u = 0.25 gives about 0.16, where linear gives 0.25.
    return inkFunc == InkDrop ? (3 - 2 * u) * u * u : u;
}

void CStrokePP::SetFadeInOutPreset()
{
    SetMul(1, 1);
    fadeInLen = fadeOutLen = 0.5;
    fadeFunc = FadeSmooth;
    SetInkPool(0, 0, 0, 0, 0, 0, InkDrop);
}

void CStrokePP::SetInkPoolPreset()
{
    SetMul(0.8, 0.6);
    fadeInLen = fadeOutLen = 0;
    fadeFunc = FadeSmooth;
    SetInkPool(0.15, 0.3, 0, 0.15, 0.3, 0, InkDrop);
}

void CStrokePP::SetDrawingLetterPreset()
{
    SetMul(0.8, 0.6);
    fadeInLen = fadeOutLen = 0;
    fadeFunc = FadeSmooth;
    SetInkPool(0.75, 0.4, 0, 0.15, 0.2, 0, InkLinear);
}

void CStroke::ApplyPostProcess(const CStrokePP& pp)
{
    const int n = Num();
    // Dots and strokes of no length keep their pressure, without even the input factor; the
    // divisions by length below rely on this.
    if (n <= 1) return;
    const double length = Length();
    if (length == 0) return;

    // Even pressure (a mouse or a finger gives 1 throughout) is told from pen input by its mean.
    const double mul = AvePressure() >= 0.75 ? pp.fingerMul : pp.stylusMul;
    for (CStrokePoint& p : points)
        p.pressure *= mul;
    const double peak = MaxPressure();

    if ((pp.fadeInLen != 0 || pp.fadeOutLen != 0) && n >= 5) {
        // The envelope is scaled to the stroke's peak; a point sits at the arc length of the one before it.
        double s = 0;
        for (int i = 0; i < n; ++i) {
            // Five points 10 apart, length 40, sit at 0, 0, 10, 20 and 30.
            if (i >= 2) s += Dist(points[size_t(i - 2)], points[size_t(i - 1)]);
            points[size_t(i)].pressure = pp.GetFade(s / length, peak);
        }
    }

    if (pp.inkPoolInLen != 0 || pp.inkPoolOutLen != 0) {
        const double r1 = FRand();
        const double r2 = FRand();
        const double addIn = pp.inkPoolInAdd + pp.inkPoolInRand * r1;
        const double addOut = pp.inkPoolOutAdd + pp.inkPoolOutRand * r2;
        const double dIn = pp.inkPoolInLen * length;
        const double dOut = pp.inkPoolOutLen * length;
        double s = 0;
        for (int i = 0; i < n; ++i) {
            if (i >= 1) s += Dist(points[size_t(i - 1)], points[size_t(i)]);
            CStrokePoint& p = points[size_t(i)];
            // The boost is largest at the tip and fades inwards: for length 200, inLen 0.15 and
            // addIn 0.3, the point at s = 15 gains 0.15.
            if (s < dIn && dIn > 0) p.pressure += (1 - pp.Pool(s / dIn)) * addIn;
            if (length - dOut < s && dOut > 0) p.pressure += (1 - pp.Pool((length - s) / dOut)) * addOut;
        }
    }

    // Dividing all points by the peak keeps their proportions, where clipping would flatten the
    // pools.
    const double top = MaxPressure();
    if (top > 1)
        for (CStrokePoint& p : points)
            p.pressure /= top;
}

} // namespace vesk
