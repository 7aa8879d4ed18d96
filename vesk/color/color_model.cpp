/*
 * Converts between RGB and integer HSV, evaluates single HLS channels, and maps linear RGB to
 * OKLab and back. The HSV pair works in scaled integers that truncate, so a round trip can lose a
 * step. The pixel overload of HSV2RGB_INT relies on the integer one and adds the clamping. The
 * functions share no state.
 */
#include "vesk/color/color_model.h"

#include <algorithm>
#include <cmath>

namespace vesk {

// Hue is built from k, in hundredths of a sextant, and so moves in steps of 6. For (255, 128, 0),
// d is 255, s is 1000, k is 12800 / 255 = 50 and h is 300, or 30 degrees.
bool RGB2HSV_INT(TBpp32 c, int* h, int* s, int* v)
{
    if (!h || !s || !v) return false;
    const int r = c.r, g = c.g, b = c.b;
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    *v = mx;
    if (mx == 0) {
        *s = 0;
        *h = 0;
        return true;
    }
    const int d = mx - mn;
    *s = d * 1000 / mx;
    // For d of 1 or more, s is at least 1000 / 255 = 3, so this catches exactly the greys and
    // keeps d from being a zero divisor below.
    if (*s == 0) {
        *h = 0;
        return true;
    }
    int k;
    if (r == mx)
        k = (g - b) * 100 / d;
    else if (g == mx)
        k = (b - r) * 100 / d + 200;
    else
        k = (r - g) * 100 / d + 400;
    *h = 6 * k;
    // Negative k arises in the red branch when blue exceeds green: k = -100 gives -600, which
    // becomes 3000.
    if (*h < 0) *h += 3600;
    return true;
}

// Does not clamp its results, unlike the pixel overload. Here n is the sextant and f the position
// in it in hundredths: h = 300, s = 1000, v = 255 give n = 0, f = 50 and t = 500 * 255 / 1000 =
// 127, hence (255, 127, 0).
bool HSV2RGB_INT(int h, int s, int v, int* r, int* g, int* b)
{
    if (!r || !g || !b) return false;
    if (s == 0) {
        *r = *g = *b = v;
        return true;
    }
    // 64-bit intermediates: out-of-range arguments must not overflow; in range the values are the same.
    int64_t hh = h == 3600 ? 0 : h;
    const int64_t ss = s, vv = v;
    const int64_t n = hh / 600;
    const int64_t f = hh / 6 - 100 * n;
    const int64_t p = (1000 - ss) * vv / 1000;
    const int64_t q = (1000 - (10 * f) * ss / 1000) * vv / 1000;
    const int64_t t = (1000 - (1000 - 10 * f) * ss / 1000) * vv / 1000;
    int64_t cr, cg, cb;
    switch (n) {
    case 0:
        cr = vv;
        cg = t;
        cb = p;
        break;
    case 1:
        cr = q;
        cg = vv;
        cb = p;
        break;
    case 2:
        cr = p;
        cg = vv;
        cb = t;
        break;
    case 3:
        cr = p;
        cg = q;
        cb = vv;
        break;
    case 4:
        cr = t;
        cg = p;
        cb = vv;
        break;
    case 5:
        cr = vv;
        cg = p;
        cb = q;
        break;
    // Reached for hues above 3600 or at -600 and below; hues from -599 to -1 truncate into sextant
    // 0.
    default:
        cr = cg = cb = 0;
        break;
    }
    *r = int(cr);
    *g = int(cg);
    *b = int(cb);
    return true;
}

bool HSV2RGB_INT(int h, int s, int v, TBpp32* c)
{
    if (!c) return false;
    int r, g, b;
    HSV2RGB_INT(h, s, v, &r, &g, &b);
    // Clamped before narrowing, since a value of 256 would otherwise wrap to 0.
    c->r = uint8_t(std::clamp(r, 0, 255));
    c->g = uint8_t(std::clamp(g, 0, 255));
    c->b = uint8_t(std::clamp(b, 0, 255));
    return true;
}

// Rises from p to q over 0 to 60 degrees, holds q up to 180, falls back to p at 240 and stays
// there. Only one turn is corrected, so hue should lie within -360 to 720.
float HLSValue(float p, float q, float hue)
{
    if (hue > 360.0f)
        hue -= 360.0f;
    else if (hue < 0.0f)
        hue += 360.0f;
    if (hue < 60.0f) return p + (q - p) * hue / 60.0f;
    if (hue < 180.0f) return q;
    if (hue < 240.0f) return p + (240.0f - hue) * (q - p) / 60.0f;
    return p;
}

namespace OKLab {

// The weights in each of these three rows sum to 1, so white gives l = m = s = 1 and ends near L =
// 1, a = b = 0.
Lab linear_srgb_to_oklab(RGB c)
{
    const float l = 0.4122214708f * c.r + 0.5363325363f * c.g + 0.0514459929f * c.b;
    const float m = 0.2119034982f * c.r + 0.6806995451f * c.g + 0.1073969566f * c.b;
    const float s = 0.0883024619f * c.r + 0.2817188376f * c.g + 0.6299787005f * c.b;

    const float l_ = std::cbrt(l);
    const float m_ = std::cbrt(m);
    const float s_ = std::cbrt(s);

    Lab out;
    out.L = 0.2104542553f * l_ + 0.7936177850f * m_ - 0.0040720468f * s_;
    out.a = 1.9779984951f * l_ - 2.4285922050f * m_ + 0.4505937099f * s_;
    out.b = 0.0259040371f * l_ + 0.7827717662f * m_ - 0.8086757660f * s_;
    return out;
}

// Runs the forward steps in reverse, cubing where the other took cube roots. With a = b = 0 and L
// = 0.5 all three cubes are 0.125, giving that grey. The result is not clamped to 0 to 1.
RGB oklab_to_linear_srgb(Lab c)
{
    const float l_ = c.L + 0.3963377774f * c.a + 0.2158037573f * c.b;
    const float m_ = c.L - 0.1055613458f * c.a - 0.0638541728f * c.b;
    const float s_ = c.L - 0.0894841775f * c.a - 1.2914855480f * c.b;

    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;

    RGB out;
    out.r = 4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s;
    out.g = -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s;
    out.b = -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s;
    return out;
}

} // namespace OKLab

} // namespace vesk
