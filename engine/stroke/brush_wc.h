// The paint a watercolour stroke carries, per symmetric copy: picked up from the canvas at the stroke
// start, mixed with the canvas under every dab, drifting back to the brush colour and losing water.
//
// Colour depths (32-bit, 64-bit) keep red, green and blue in the channel range of the depth (0..255 or
// 0..65535); grey depths (16-bit, 8-bit) keep one density value in red. Colour mixing is plain RGB
// interpolation (mode 0) or pigment mixing of seven-band reflectances (mode 1); any other mode only uses
// up water. Grey samples and picks carry their value in the red channel of the colour record.
#pragma once

#include "vesk/color/paint_mix.h"
#include "vesk/core/pixel.h"

#include <cstdint>

namespace vesk {

struct CDovidBrushWC
{
    int32_t mode = 0;
    double water = 0; // paint left on the brush, 0..1: the alpha of the painted colour
    double red = 0;
    double green = 0;
    double blue = 0;
    TReflect7 mix;   // the paint as reflectance (pigment mode)
    TBpp32 base32{}; // the brush colour the paint drifts back to, by target depth
    TBpp64 base64{};
    double baseGrey = 0;   // 16-bit or 8-bit density of the brush colour
    TReflect7 baseReflect; // reflectance of the brush colour (pigment mode)
    int32_t colorMode = 0; // spectral model of the reflectance conversions
    int32_t kmMode = 0;    // mixing mode of the reflectance blend

    // Start from the brush colour base and the picked-up colour pick: ratio is how much of the pick the
    // brush takes (scaled by the pick's alpha on colour depths).
    void Initialize32(TBpp32 pick, TBpp32 base, double ratio, double water);
    void Initialize64(TBpp64 pick, TBpp64 base, double ratio, double water);
    // base is a colour (its luma gives the density); the pick's value is its red channel.
    void Initialize16(TBpp64 pick, TBpp64 base, double ratio, double water);
    void Initialize8(TBpp32 pick, TBpp32 base, double ratio, double water);

    // One dab: mixes in amount of the alpha-weighted mean of four canvas samples, then back of the brush
    // colour, then uses up water.
    void Mix32(TBpp32 c0, TBpp32 c1, TBpp32 c2, TBpp32 c3, double amount, double back, double use);
    void Mix64(TBpp64 c0, TBpp64 c1, TBpp64 c2, TBpp64 c3, double amount, double back, double use);
    // Grey: the plain mean of the samples' red channels, no alpha weighting.
    void Mix16(TBpp64 c0, TBpp64 c1, TBpp64 c2, TBpp64 c3, double amount, double back, double use);
    void Mix8(TBpp32 c0, TBpp32 c1, TBpp32 c2, TBpp32 c3, double amount, double back, double use);
    // water = max(0, water - clamp(use, 0, 1)).
    void ApplyWater(double use);

    // The paint to put down: the colour with the water as alpha, or the density times the water.
    TBpp32 Color32() const;
    TBpp64 Color64() const;
    TBpp16 Color16() const;
    TBpp8 Color8() const;
};

} // namespace vesk
