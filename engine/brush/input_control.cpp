/*
 * Turns pen input into a factor, shifts a colour by fixed or random amounts, and holds a script's
 * parameter slots. Curves are edited first, then tabulated by Activate; Get reads those tables
 * until Deactivate frees them, so a reshaped curve needs another Activate. Both colour classes
 * convert the colour to HCL or HLS, move its components and write it back in place. Random numbers
 * come from the caller, so equal draws give equal colours.
 */
#include "engine/brush/input_control.h"

#include "vesk/color/color_model.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

const char* const kSourceNames[CBrushInputControl::SourceNum] = {"pressure", "speed", "altitude", "azimuth"};

// The integer part of v * 65535, clamped first so that rounding noise or NaN never wraps.
uint16_t To16(double v)
{
    const double f = v * 65535.0;
    // Written as a negated test because NaN fails every ordered comparison and would otherwise
    // reach the cast, which is undefined for it.
    if (!(f > 0)) return 0;
    if (f >= 65535.0) return 65535;
    return uint16_t(f);
}

double Wrap360(double h)
{
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360.0;
    return h;
}

// A percentage q moves v towards 1 (q > 0) or towards 0 (q < 0).
double Offset(double v, int q)
{
    // With v = 0.4, q = 50 gives 0.7 and q = -50 gives 0.2; at 100 and -100 the result is 1 and 0.
    const double f = q / 100.0;
    if (f > 0) return v + (1 - v) * f;
    if (f < 0) return v * (1 + f);
    return v;
}

// HCL keeps -1 as the hue of a grey: a grey has no hue to turn.
void ToHCL(const TBpp64& c, float* h, float* ch, float* l)
{
    RGB2HCL(c, h, ch, l);
}

void FromHCL(float h, float ch, float l, TBpp64& c)
{
    HCL2RGB(h, ch, l, c);
}

float TurnHue(float h, double degrees)
{
    // The negative marker passes through untouched; wrapping it would turn -1 into 359, a real
    // hue.
    return h < 0 ? h : float(Wrap360(h + degrees));
}

} // namespace

std::string CBrushInputControl::String(int source)
{
    return source >= 0 && source < SourceNum ? kSourceNames[source] : "";
}

int CBrushInputControl::Source(const std::string& name)
{
    for (int k = 0; k < SourceNum; ++k)
        if (name == kSourceNames[k]) return k;
    return SourcePressure;
}

void CBrushInputControl::Clear()
{
    for (int k = 0; k < SourceNum; ++k) {
        enabled[k] = false;
        curves[k].Clear();
    }
}

void CBrushInputControl::Invert()
{
    for (CInputOutputCurve& c : curves)
        c.Invert();
}

void CBrushInputControl::Activate()
{
    // Only enabled sources are tabulated, so one switched on later has no table, or an old one,
    // until the next call.
    for (int k = 0; k < SourceNum; ++k)
        if (enabled[k]) curves[k].GetCurve16(tables[k]);
}

void CBrushInputControl::Deactivate()
{
    for (std::vector<double>& t : tables)
        std::vector<double>().swap(t);
}

double CBrushInputControl::Factor(int k, double v) const
{
    if (!enabled[k]) return 1;
    if (!(v >= 0 && v <= 1)) return 1;
    if (curves[k].linear) return v;
    // The index reaches 65535 at v = 1, so a shorter table counts as not built and gives the
    // neutral 1.
    if (tables[k].size() < 65536) return 1;
    return tables[k][size_t(int(v * 65535))] / 65535;
}

double CBrushInputControl::Get(double p, double s) const
{
    // Without a pressure table the raw pressure is the answer and speed is not applied; a missing
    // speed table only makes its own factor 1.
    if (enabled[SourcePressure] && tables[SourcePressure].empty()) return p;
    const double speed = enabled[SourceSpeed] && tables[SourceSpeed].empty() ? 1.0 : Factor(SourceSpeed, s);
    return Factor(SourcePressure, p) * speed;
}

void CBrushColorOfs::ToHLS(const TBpp64& c, double* h, double* l, double* s)
{
    const double r = c.r / 65535.0, g = c.g / 65535.0, b = c.b / 65535.0;
    const double mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    *l = (mx + mn) / 2;
    if (mx == mn) {
        *s = 0;
        *h = 0;
        return;
    }
    const double d = mx - mn;
    *s = *l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    double hue;
    if (r == mx)
        hue = 60 * ((g - b) / d);
    else if (g == mx)
        hue = 60 * (2 + (b - r) / d);
    else
        hue = 60 * (4 + (r - g) / d);
    // Only the red branch can go negative: channels 1, 0, 0.5 give 60 * -0.5 = -30, stored as 330.
    if (hue < 0) hue += 360;
    *h = hue;
}

void CBrushColorOfs::FromHLS(double h, double l, double s, TBpp64& c)
{
    if (s == 0) {
        c.r = c.g = c.b = To16(l);
        return;
    }
    // m1 and m2 are the lowest and highest channel with l halfway between: l = 0.5 and s = 1 give
    // 0 and 1.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    c.r = To16(HLSValue(float(m1), float(m2), float(h + 120)));
    c.g = To16(HLSValue(float(m1), float(m2), float(h)));
    c.b = To16(HLSValue(float(m1), float(m2), float(h - 120)));
}

void CBrushColorOfs::Apply(TBpp64& c) const
{
    if (hue == 0 && light == 0 && sat == 0) return;
    if (space == SpaceHCL) {
        float h, ch, l;
        ToHCL(c, &h, &ch, &l);
        h = TurnHue(h, hue);
        ch = float(Offset(ch, sat));
        l = float(Offset(l, light));
        FromHCL(h, ch, l, c);
    } else if (space == SpaceHLS) {
        double h, l, s;
        ToHLS(c, &h, &l, &s);
        l = Offset(l, light);
        s = Offset(s, sat);
        if (s == 0) {
            FromHLS(0, l, 0, c);
            return;
        }
        FromHLS(Wrap360(h + hue), l, s, c);
    }
}

double CBrushColorJitter::ApplyJitterLS(double v, double amount, double r)
{
    // For v = 0.9 and amount 40 the window 0.7..1.1 slides to 0.6..1, so r = 0.5 gives 0.8.
    // Sliding instead of clipping keeps the full width, so results do not pile up at the ends. Up
    // to amount 100 the width is at most 1, so the second shift cannot push lo below 0.
    const double g = amount / 100 * 0.5;
    double lo = v - g, hi = v + g;
    if (lo < 0) {
        hi += -lo;
        lo = 0;
    }
    if (hi > 1) {
        lo -= hi - 1;
        hi = 1;
    }
    return lo + (hi - lo) * r;
}

void CBrushColorJitter::Apply(TBpp64& c, double r1, double r2, double r3) const
{
    if (space == CBrushColorOfs::SpaceHCL)
        ApplyHCL(c, r1, r2, r3);
    else if (space == CBrushColorOfs::SpaceHLS)
        ApplyHLS(c, r1, r2, r3);
}

void CBrushColorJitter::ApplyHCL(TBpp64& c, double r1, double r2, double r3) const
{
    float h, ch, l;
    if (hue != 0) {
        ToHCL(c, &h, &ch, &l);
        // r1 = 0.5 leaves the hue alone; with hue = 50, r1 in 0..1 covers -90 to +90 degrees.
        FromHCL(TurnHue(h, (r1 - 0.5) * (hue / 100.0) * 360), ch, l, c);
    }
    if (light >= 1 || sat >= 1) {
        ToHCL(c, &h, &ch, &l);
        if (light > 0) l = float(ApplyJitterLS(l, light, r2));
        if (sat > 0) ch = float(ApplyJitterLS(ch, sat, r3));
        FromHCL(h, ch, l, c);
    }
}

void CBrushColorJitter::ApplyHLS(TBpp64& c, double r1, double r2, double r3) const
{
    double h, l, s;
    if (hue > 0) {
        CBrushColorOfs::ToHLS(c, &h, &l, &s);
        if (s != 0) CBrushColorOfs::FromHLS(Wrap360(h + (r1 - 0.5) * (hue / 100.0) * 360), l, s, c);
    }
    if (light > 0 || sat > 0) {
        CBrushColorOfs::ToHLS(c, &h, &l, &s);
        if (light > 0) l = ApplyJitterLS(l, light, r2);
        if (sat > 0) s = ApplyJitterLS(s, sat, r3);
        CBrushColorOfs::FromHLS(h, l, s, c);
    }
}

void CBrushColorJitter::ApplyAlpha(uint16_t& a, double r) const
{
    if (alpha == 0) return;
    a = To16(ApplyJitterLS(a / 65535.0, alpha, r));
}

void CBrushProperty::Clear()
{
    for (int i = 0; i < SlotNum; ++i)
        Clear(i);
    count = 0;
    mode = 1;
    scriptBase = false;
    baseA = baseB = -1;
    eraseFlag = false;
}

void CBrushProperty::Clear(int i)
{
    if (i < 0 || i >= SlotNum) return;
    // A fresh slot also restores the default name and empties the text, both of which Init leaves
    // as they are.
    slots[i] = TSlot();
}

void CBrushProperty::Init(int i, int min, int max, int def)
{
    if (i < 0 || i >= SlotNum) return;
    TSlot& s = slots[i];
    s.min = min;
    s.max = max;
    s.def = def;
    s.value = def;
    s.ref = 0;
    s.link = -1;
    s.fixed = false;
}

void CBrushProperty::ForceValue()
{
    // The upper bound is applied last, so with min above max the value ends at max.
    for (TSlot& s : slots) {
        if (s.value < s.min) s.value = s.min;
        if (s.value > s.max) s.value = s.max;
    }
}

bool CBrushProperty::TypeCheck(int i) const
{
    return i >= 0 && i < SlotNum && slots[i].min == 0 && slots[i].max == 1;
}

} // namespace vesk
