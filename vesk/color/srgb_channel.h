// The sRGB transfer curve of one channel (0 to 1), single precision, for the colour-model comparisons.
#pragma once

namespace vesk {

// x / 12.92 up to 0.04045, else ((x + 0.055) / 1.055) to the power 2.4. NaN takes the power branch.
float SrgbToLinearChannel(float x);
// x * 12.92 up to 0.0031308, else 1.055 x to the power 1 / 2.4, minus 0.055. NaN takes the power branch.
float LinearToSrgbChannel(float x);

} // namespace vesk
