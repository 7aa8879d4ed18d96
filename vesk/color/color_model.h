// Conversions between RGB and the colour models used by the HSL blend modes, the hue/saturation filters and
// the colour jitter of brushes: integer HSV with fixed ranges, the channel function of HLS, hue-chroma-luma
// (HCL, which keeps luma when it has to give up chroma) and OKLab.
#pragma once

#include "vesk/core/pixel.h"

#include <cmath>
#include <cstdint>

namespace vesk {

// Integer HSV: hue in tenths of a degree (0 to 3599, 3600 read as 0), saturation 0 to 1000, value 0 to 255.
// All divisions truncate toward zero. The results are false only for null output pointers.
bool RGB2HSV_INT(TBpp32 c, int* h, int* s, int* v);
// Writes R, G and B (clamped to 0 to 255) and leaves alpha.
bool HSV2RGB_INT(int h, int s, int v, TBpp32* c);
bool HSV2RGB_INT(int h, int s, int v, int* r, int* g, int* b);

// One channel of the HLS-to-RGB conversion; hue in degrees.
float HLSValue(float p, float q, float hue);

// HCL: hue in degrees 0 to 360 or -1 for no hue (greys), chroma = max - min of the channels, luma =
// 0.3 R + 0.59 G + 0.11 B; all in single precision, channels 0 to 1.
namespace hcl_detail {

inline void ToHCL(float r, float g, float b, float& h, float& c, float& l)
{
    if (r == 1.0f && g == 1.0f && b == 1.0f) {
        h = -1.0f;
        c = 0.0f;
        l = 1.0f;
        return;
    }
    if (r == 0.0f && g == 0.0f && b == 0.0f) {
        h = -1.0f;
        c = 0.0f;
        l = 0.0f;
        return;
    }
    l = 0.11f * b + (0.3f * r + 0.59f * g);
    float mx = r > g ? r : g;
    mx = mx > b ? mx : b;
    float mn = r < g ? r : g;
    mn = mn < b ? mn : b;
    if (mx == mn) {
        c = 0.0f;
        h = -1.0f;
        return;
    }
    c = mx - mn;
    if (r == mx)
        h = (g - b) * 60.0f / c;
    else if (g == mx)
        h = (b - r) * 60.0f / c + 120.0f;
    else
        h = (r - g) * 60.0f / c + 240.0f;
    if (h < 0.0f) h += 360.0f;
}

// A channel value on the scale 0 to max, truncated; clamped first so that rounding noise, out-of-range
// input or NaN can never wrap or reach an undefined conversion.
inline unsigned long ToScale(float v, unsigned long max)
{
    const float f = v * float(max);
    if (!(f > 0.0f)) return 0;
    if (f >= float(max)) return max;
    return static_cast<unsigned long>(f);
}

inline void FromHCL(float h, float c, float l, unsigned long& r, unsigned long& g, unsigned long& b,
                    unsigned long max)
{
    if (h == -1.0f || c == 0.0f) {
        r = g = b = ToScale(l, max);
        return;
    }
    // Sextants outside 0 to 5 give black; hues from -60 to 0 truncate into sextant 0. Testing the range
    // before the conversion keeps NaN and huge hues away from it.
    if (!(h > -60.0f && h < 360.0f)) {
        r = g = b = 0;
        return;
    }
    const int n = static_cast<int>(h / 60.0f);
    const float x = 1.0f - std::abs(h / 60.0f - float(2 * (n / 2)) - 1.0f);
    // Luma weights of the largest, the middle and the smallest channel of the sextant.
    static constexpr float kWr = 0.3f, kWg = 0.59f, kWb = 0.11f;
    float wM, wX;
    switch (n) {
    case 0:
        wM = kWr;
        wX = kWg;
        break;
    case 1:
        wM = kWg;
        wX = kWr;
        break;
    case 2:
        wM = kWg;
        wX = kWb;
        break;
    case 3:
        wM = kWb;
        wX = kWg;
        break;
    case 4:
        wM = kWb;
        wX = kWr;
        break;
    default:
        wM = kWr;
        wX = kWb;
        break;
    }
    float vM, vX;
    float vm = l - (wM * c + wX * x * c);
    if (vm < 0.0f) {
        vM = c + vm / (wM + wX * x);
        vX = x * vM;
        vm = 0.0f;
    } else {
        vM = c + vm;
        if (vM > 1.0f) {
            const float c2 = (1.0f - l) / (1.0f - wM - wX * x);
            vm = l - (wM * c2 + wX * x * c2);
            vM = c2 + vm;
            vX = x * c2 + vm;
        } else {
            vX = x * c + vm;
        }
    }
    const unsigned long iM = ToScale(vM, max), iX = ToScale(vX, max), im = ToScale(vm, max);
    switch (n) {
    case 0:
        r = iM;
        g = iX;
        b = im;
        break;
    case 1:
        g = iM;
        r = iX;
        b = im;
        break;
    case 2:
        g = iM;
        b = iX;
        r = im;
        break;
    case 3:
        b = iM;
        g = iX;
        r = im;
        break;
    case 4:
        b = iM;
        r = iX;
        g = im;
        break;
    default:
        r = iM;
        b = iX;
        g = im;
        break;
    }
}

} // namespace hcl_detail

inline void RGB2HCL(float r, float g, float b, float* h, float* c, float* l)
{
    float th, tc, tl;
    hcl_detail::ToHCL(r, g, b, th, tc, tl);
    if (h) *h = th;
    if (c) *c = tc;
    if (l) *l = tl;
}
inline void RGB2HCL(const TBpp32& p, float* h, float* c, float* l)
{
    RGB2HCL(float(p.r) / 255.0f, float(p.g) / 255.0f, float(p.b) / 255.0f, h, c, l);
}
inline void RGB2HCL(const TBpp64& p, float* h, float* c, float* l)
{
    RGB2HCL(float(p.r) / 65535.0f, float(p.g) / 65535.0f, float(p.b) / 65535.0f, h, c, l);
}

// Channels on the scale 0 to max. Hues of 360 or more give black, -1 the grey of the luma.
inline void HCL2RGB(float h, float c, float l, unsigned long* r, unsigned long* g, unsigned long* b,
                    unsigned long max)
{
    unsigned long tr, tg, tb;
    hcl_detail::FromHCL(h, c, l, tr, tg, tb, max);
    if (r) *r = tr;
    if (g) *g = tg;
    if (b) *b = tb;
}
// Writes R, G and B; leaves alpha.
inline void HCL2RGB(float h, float c, float l, TBpp32& p)
{
    unsigned long r, g, b;
    hcl_detail::FromHCL(h, c, l, r, g, b, 255);
    p.r = uint8_t(r);
    p.g = uint8_t(g);
    p.b = uint8_t(b);
}
inline void HCL2RGB(float h, float c, float l, TBpp64& p)
{
    unsigned long r, g, b;
    hcl_detail::FromHCL(h, c, l, r, g, b, 65535);
    p.r = uint16_t(r);
    p.g = uint16_t(g);
    p.b = uint16_t(b);
}

// OKLab over linear sRGB, single precision.
namespace OKLab {

struct RGB
{
    float r = 0, g = 0, b = 0;
};
struct Lab
{
    float L = 0, a = 0, b = 0;
};

// Out-of-gamut input (negative channels) is carried through: the cube root accepts negative values.
Lab linear_srgb_to_oklab(RGB c);
RGB oklab_to_linear_srgb(Lab c);

} // namespace OKLab

} // namespace vesk
