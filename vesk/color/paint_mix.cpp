/*
 * Mixes two colours as paints by the Kubelka-Munk relation between reflectance and the ratio K/S
 * of absorption to scattering. A pixel is spread into seven or three reflectance bands, the bands
 * of both colours are turned into ratios and mixed, and the result goes back through reflectances
 * to a pixel. The same structs carry reflectances at one stage and ratios at another, so callers
 * must keep track of which they hold. In the seven-band form, the kind used for spreading must
 * also be used for reading back.
 */
#include "vesk/color/paint_mix.h"

#include <cmath>

namespace vesk {

namespace {

// Limits v to [lo, hi]; NaN becomes lo, so nothing undefined reaches an integer conversion.
float Limit(float v, float lo, float hi)
{
    // Written as a negated test because NaN fails comparisons: v < lo would let it through.
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// K/S = (1 - r)^2 / 2r, so 0.5 gives 0.25. The limits keep the divisor off zero and the ratio
// below about 500; they also mean that a band of 1 returns from a blend as 0.999, which is 254 in
// 8 bits.
float KMRatio(float r)
{
    r = Limit(r, 0.001f, 0.999f);
    const float d = 1.0f - r;
    return d * d / (2.0f * r);
}

// Solves the KMRatio formula for r: 0.25 gives 1.25 - sqrt(0.5625) = 0.5. Negative or NaN ratios
// count as 0, which is full reflectance.
float ReflectOfRatio(float ks)
{
    const float k = ks > 0.0f ? ks : 0.0f;
    const float q = k * k + 2.0f * k;
    return Limit(k + 1.0f - std::sqrt(q > 0.0f ? q : 0.0f), 0.0f, 1.0f);
}

// Mixed K/S of one band of both colours (their reflectances), t already prepared for the mode.
float MixBand(float r1, float r2, float t, int mode)
{
    const float k1 = KMRatio(r1), k2 = KMRatio(r2);
    if (mode == 0) return (1.0f - t) * k1 + t * k2;
    // Mode 1 takes a weighted geometric mean of 4k + 1, an offset that keeps the logarithms finite
    // and is undone below. Ratios 0.25 and 1.75 at t = 0.5 give sqrt(2 * 8) = 4 and so 0.75, where
    // mode 0 gives 1.
    const float q1 = (k1 > 0.0f ? k1 : 0.0f) * 4.0f + 1.0f;
    const float q2 = (k2 > 0.0f ? k2 : 0.0f) * 4.0f + 1.0f;
    const float m = std::exp((1.0f - t) * std::log(q1) + t * std::log(q2));
    const float ks = (m - 1.0f) * 0.25f;
    return ks > 0.0f ? ks : 0.0f;
}

// Truncates rather than rounds, so 0.5 becomes 127 in 8 bits. Limiting comes first because
// converting an out-of-range float to an integer is undefined.
template <class P, int kFull> P ToPixel(float a, float r, float g, float b)
{
    using C = decltype(P{}.b);
    constexpr float full = float(kFull);
    auto conv = [](float v) { return C(Limit(v * full, 0.0f, full)); };
    return P(conv(b), conv(g), conv(r), conv(a));
}

} // namespace

// The factor before each bracket makes the band's weights sum to 1, so white fills the bands with
// 1, up to rounding. For kinds 0 and 1 the inner weights are the ones GetARGB applies to the same
// band, so the two tables must change together.
TReflect7 Reflect7(float a, float r, float g, float b, int kind)
{
    TReflect7 s;
    s.alpha = a;
    float* o = s.band;
    switch (kind) {
    case 0:
        o[0] = 4.0f * (0.25f * b);
        o[1] = 2.0f * (0.45f * b + 0.05f * g);
        o[2] = 2.0f * (0.25f * b + 0.25f * g);
        o[3] = 1.8181817531585693f * (0.05f * r + 0.05f * b + 0.45f * g);
        o[4] = 2.222222328186035f * (0.2f * g + 0.25f * r);
        o[5] = 2.0f * (0.05f * g + 0.45f * r);
        o[6] = r;
        break;
    case 1:
        o[0] = 5.0f * (0.2f * b);
        o[1] = 1.6666666269302368f * (0.6f * b);
        o[2] = 2.5f * (0.2f * b + 0.2f * g);
        o[3] = 1.6666666269302368f * (0.6f * g);
        o[4] = 2.5f * (0.2f * g + 0.2f * r);
        o[5] = 1.6666666269302368f * (0.6f * r);
        o[6] = 5.0f * (0.2f * r);
        break;
    // Fills just the three bands that GetARGB reads for this kind.
    case 2:
        o[1] = b;
        o[3] = g;
        o[5] = r;
        break;
    case 3:
        o[0] = b;
        o[1] = b;
        o[2] = g;
        o[3] = g;
        o[4] = g;
        o[5] = r;
        o[6] = r;
        break;
    default:
        break;
    }
    return s;
}

TReflect7 Reflect7(const TBpp32& c, int kind)
{
    return Reflect7(c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, kind);
}

TReflect7 Reflect7(const TBpp64& c, int kind)
{
    return Reflect7(c.a / 65535.0f, c.r / 65535.0f, c.g / 65535.0f, c.b / 65535.0f, kind);
}

// The weights of each channel sum to 1, so equal bands give grey. Kinds 0 and 1 overlap the
// channels and do not return the input exactly: pure blue in kind 1 spreads to 1, 1, 0.5 and reads
// back as blue 0.9, green 0.1.
void GetARGB(const TReflect7& s, float& a, float& r, float& g, float& b, int kind)
{
    const float* v = s.band;
    a = s.alpha;
    switch (kind) {
    case 0:
        b = 0.25f * v[0] + 0.45f * v[1] + 0.25f * v[2] + 0.05f * v[3];
        g = 0.05f * v[1] + 0.25f * v[2] + 0.45f * v[3] + 0.2f * v[4] + 0.05f * v[5];
        r = 0.05f * v[3] + 0.25f * v[4] + 0.45f * v[5] + 0.25f * v[6];
        break;
    case 1:
        b = 0.2f * v[0] + 0.6f * v[1] + 0.2f * v[2];
        g = 0.2f * v[2] + 0.6f * v[3] + 0.2f * v[4];
        r = 0.2f * v[4] + 0.6f * v[5] + 0.2f * v[6];
        break;
    case 2:
        b = v[1];
        g = v[3];
        r = v[5];
        break;
    case 3:
        b = 0.5f * v[0] + 0.5f * v[1];
        g = 0.15f * v[2] + 0.7f * v[3] + 0.15f * v[4];
        r = 0.5f * v[5] + 0.5f * v[6];
        break;
    // An unknown kind yields black but keeps the alpha.
    default:
        r = g = b = 0.0f;
        break;
    }
}

TBpp32 Bpp32(const TReflect7& s, int kind)
{
    float a, r, g, b;
    GetARGB(s, a, r, g, b, kind);
    return ToPixel<TBpp32, 255>(a, r, g, b);
}

TBpp64 Bpp64(const TReflect7& s, int kind)
{
    float a, r, g, b;
    GetARGB(s, a, r, g, b, kind);
    return ToPixel<TBpp64, 65535>(a, r, g, b);
}

TReflect7 KMRatio7(const TReflect7& s)
{
    TReflect7 o;
    for (int i = 0; i < 7; ++i)
        o.band[i] = KMRatio(s.band[i]);
    o.alpha = s.alpha;
    return o;
}

// Expects ratios from KMRatio7 or a mix of them, not reflectances; the shared type means the
// compiler cannot catch a mix-up.
TReflect7 Reflect7(const TReflect7& ks)
{
    TReflect7 o;
    for (int i = 0; i < 7; ++i)
        o.band[i] = ReflectOfRatio(ks.band[i]);
    o.alpha = ks.alpha;
    return o;
}

TReflect7 BlendKM7(const TReflect7& s1, const TReflect7& s2, float t, int mode)
{
    if (mode != 0 && mode != 1) return s1;
    // Mode 0 leaves t as given, so values outside 0 to 1 extrapolate, and ratios driven negative
    // end as reflectance 1.
    if (mode == 1) t = Limit(t, 0.0f, 1.0f);
    TReflect7 ks;
    for (int i = 0; i < 7; ++i)
        ks.band[i] = MixBand(s1.band[i], s2.band[i], t, mode);
    // Alpha is mixed linearly in both modes, apart from the ratios, so a transparent colour still
    // tints the result by its full share t.
    ks.alpha = (1.0f - t) * s1.alpha + t * s2.alpha;
    return Reflect7(ks);
}

// Here the channels themselves serve as the bands, so no kind is needed and spreading loses
// nothing.
TReflect3 Reflect3(float a, float r, float g, float b)
{
    TReflect3 s;
    s.b = b;
    s.g = g;
    s.r = r;
    s.a = a;
    return s;
}

TReflect3 Reflect3(const TBpp32& c)
{
    return Reflect3(c.a / 255.0f, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

TReflect3 Reflect3(const TBpp64& c)
{
    return Reflect3(c.a / 65535.0f, c.r / 65535.0f, c.g / 65535.0f, c.b / 65535.0f);
}

void GetARGB(const TReflect3& s, float& a, float& r, float& g, float& b)
{
    a = s.a;
    r = s.r;
    g = s.g;
    b = s.b;
}

TBpp32 Bpp32(const TReflect3& s)
{
    return ToPixel<TBpp32, 255>(s.a, s.r, s.g, s.b);
}

TBpp64 Bpp64(const TReflect3& s)
{
    return ToPixel<TBpp64, 65535>(s.a, s.r, s.g, s.b);
}

// The result holds ratios, so it must pass through Reflect3 before Bpp32 or Bpp64 can read it as
// colour.
TReflect3 KMRatio3(const TReflect3& s)
{
    TReflect3 o;
    o.b = KMRatio(s.b);
    o.g = KMRatio(s.g);
    o.r = KMRatio(s.r);
    o.a = s.a;
    return o;
}

TReflect3 Reflect3(const TReflect3& ks)
{
    TReflect3 o;
    o.b = ReflectOfRatio(ks.b);
    o.g = ReflectOfRatio(ks.g);
    o.r = ReflectOfRatio(ks.r);
    o.a = ks.a;
    return o;
}

// Follows the steps and the rules for t of BlendKM7, with one band per channel; an unknown mode
// returns s1 unchanged.
TReflect3 BlendKM3(const TReflect3& s1, const TReflect3& s2, float t, int mode)
{
    if (mode != 0 && mode != 1) return s1;
    if (mode == 1) t = Limit(t, 0.0f, 1.0f);
    TReflect3 ks;
    ks.b = MixBand(s1.b, s2.b, t, mode);
    ks.g = MixBand(s1.g, s2.g, t, mode);
    ks.r = MixBand(s1.r, s2.r, t, mode);
    ks.a = (1.0f - t) * s1.a + t * s2.a;
    return Reflect3(ks);
}

} // namespace vesk
