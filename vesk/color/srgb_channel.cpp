/*
 * Converts one channel in either direction without clamping; negative input takes the straight
 * segment, so powf never sees it.
 */
#include "vesk/color/srgb_channel.h"

#include <cmath>

namespace vesk {

float SrgbToLinearChannel(float x)
{
    if (x <= 0.04045f) return x / 12.92f;
    return powf((x + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgbChannel(float x)
{
    if (x <= 0.0031308f) return x * 12.92f;
    return 1.055f * powf(x, 0.41666666f) - 0.055f;
}

} // namespace vesk
