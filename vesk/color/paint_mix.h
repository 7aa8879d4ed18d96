// Mixing two colours like paint: each colour becomes a reflectance spectrum of seven bands (or three), the
// Kubelka-Munk absorption-to-scattering ratios K/S of the bands are mixed, and the mix is turned back into
// reflectance and RGB. All arithmetic is single precision; the build's -ffp-contract=off keeps the
// results identical on every machine.
#pragma once

#include "vesk/core/pixel.h"

namespace vesk {

// Bands 0 (blue end) to 6 (red end), nominally 0 to 1, and alpha 0 to 1. Between the conversions the
// same record carries the seven K/S ratios.
struct TReflect7
{
    float band[7] = {};
    float alpha = 0.0f;
};

// Bands B, G, R (0 to 1) and alpha.
struct TReflect3
{
    float b = 0.0f, g = 0.0f, r = 0.0f, a = 0.0f;
};

// RGB to seven bands by the spectral model kind (0 to 3: how RGB spreads over the bands and sums back);
// another kind gives bands 0 with the alpha kept.
TReflect7 Reflect7(float a, float r, float g, float b, int kind);
TReflect7 Reflect7(const TBpp32& c, int kind);
TReflect7 Reflect7(const TBpp64& c, int kind);
// Seven bands to RGB; a kind outside 0 to 3 gives R = G = B = 0.
void GetARGB(const TReflect7& s, float& a, float& r, float& g, float& b, int kind);
// Channels times 255 or 65535, truncated; values outside 0 to 1 are limited to the range first.
TBpp32 Bpp32(const TReflect7& s, int kind);
TBpp64 Bpp64(const TReflect7& s, int kind);

// K/S = (1 - r)^2 / (2 r) per band, r limited to [0.001, 0.999]; alpha copied.
TReflect7 KMRatio7(const TReflect7& s);
// Reflectance of K/S ratios: r = k + 1 - sqrt(k^2 + 2k) with k = max(0, K/S), limited to [0, 1].
TReflect7 Reflect7(const TReflect7& ks);
// t is the share of the second colour. Mode 0 mixes K/S linearly with t as given (it may extrapolate);
// mode 1 mixes ln(4 K/S + 1) with t limited to [0, 1]. Another mode returns the first colour unchanged.
TReflect7 BlendKM7(const TReflect7& s1, const TReflect7& s2, float t, int mode);

TReflect3 Reflect3(float a, float r, float g, float b);
TReflect3 Reflect3(const TBpp32& c);
TReflect3 Reflect3(const TBpp64& c);
void GetARGB(const TReflect3& s, float& a, float& r, float& g, float& b);
TBpp32 Bpp32(const TReflect3& s);
TBpp64 Bpp64(const TReflect3& s);
TReflect3 KMRatio3(const TReflect3& s);
TReflect3 Reflect3(const TReflect3& ks);
TReflect3 BlendKM3(const TReflect3& s1, const TReflect3& s2, float t, int mode);

} // namespace vesk
