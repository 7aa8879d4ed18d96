/*
 * Tests conversions between RGB and three other models: an integer HSV, a float HCL and OKLab.
 * Each is checked forward and back on known colours and then by a round trip over a grid of
 * inputs, where the worst channel error is collected and bounded once at the end. The fixed cases
 * also set down the edge rules, such as hue -1 for greys, alpha left alone when a pixel is
 * written, and the outcome of NaN or out-of-range input.
 */
#include "vesk/color/color_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace vesk;

namespace {

TBpp32 Rgb(int r, int g, int b, int a = 255)
{
    return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a));
}

// The largest single channel error, with alpha left out. The byte channels are promoted to int
// before the subtraction, so negative differences reach std::abs intact.
int MaxChannelDiff(const TBpp32& a, const TBpp32& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

} // namespace

TEST(ColorModel, RGB2HSV_INT)
{
    struct TCase
    {
        TBpp32 c;
        int h, s, v;
    };
    // Hue is in tenths of a degree, saturation in thousandths, value in 0 to 255. For (200, 100,
    // 50) the position within the sector is (100 - 50) * 100 / 150 = 33 percent, which gives hue
    // 33 * 6 = 198; saturation is 150 * 1000 / 200 = 750.
    const TCase cases[] = {
        {Rgb(255, 0, 0), 0, 1000, 255},
        {Rgb(0, 255, 0), 1200, 1000, 255},
        {Rgb(0, 0, 255), 2400, 1000, 255},
        {Rgb(255, 0, 128), 3300, 1000, 255}, // k = -12800 / 255 = -50
        {Rgb(255, 0, 1), 0, 1000, 255},      // -100 / 255 truncates to 0
        {Rgb(0, 0, 0), 0, 0, 0},
        {Rgb(128, 128, 128), 0, 0, 128},
        {Rgb(200, 100, 50), 198, 750, 200},
    };
    for (const TCase& c : cases) {
        // None of the conversions can yield -7, so an output that was not written shows up.
        int h = -7, s = -7, v = -7;
        EXPECT_TRUE(RGB2HSV_INT(c.c, &h, &s, &v));
        EXPECT_EQ(h, c.h) << c.c.Word();
        EXPECT_EQ(s, c.s) << c.c.Word();
        EXPECT_EQ(v, c.v) << c.c.Word();
    }
    int h;
    // One null output is enough for the call to be refused.
    EXPECT_FALSE(RGB2HSV_INT(Rgb(1, 2, 3), &h, nullptr, &h));
}

TEST(ColorModel, HSV2RGB_INT)
{
    struct TCase
    {
        int h, s, v;
        TBpp32 want;
    };
    // Hue 3600 is accepted as a full turn and equals 0, but 4000 gives black. Hue 300 is halfway
    // from red to yellow, so green is 127.5 cut to 127. With saturation 0 the hue has no effect.
    const TCase cases[] = {
        {1200, 1000, 255, Rgb(0, 255, 0)},  {3600, 1000, 255, Rgb(255, 0, 0)},
        {0, 1000, 255, Rgb(255, 0, 0)},     {4000, 1000, 255, Rgb(0, 0, 0)},
        {600, 1000, 255, Rgb(255, 255, 0)}, {300, 1000, 255, Rgb(255, 127, 0)},
        {1234, 0, 77, Rgb(77, 77, 77)},     {2400, 500, 200, Rgb(100, 100, 200)},
    };
    for (const TCase& c : cases) {
        TBpp32 out = Rgb(1, 2, 3, 42);
        EXPECT_TRUE(HSV2RGB_INT(c.h, c.s, c.v, &out));
        // The pixel form writes colour and keeps the destination's alpha, so the expected pixel is
        // rebuilt with 42 in place of the table's 255.
        EXPECT_EQ(out, TBpp32(c.want.b, c.want.g, c.want.r, 42)) << c.h << " " << c.s << " " << c.v;
        int r, g, b;
        EXPECT_TRUE(HSV2RGB_INT(c.h, c.s, c.v, &r, &g, &b));
        EXPECT_EQ(r, c.want.r);
        EXPECT_EQ(g, c.want.g);
        EXPECT_EQ(b, c.want.b);
    }
    EXPECT_FALSE(HSV2RGB_INT(0, 0, 0, static_cast<TBpp32*>(nullptr)));
    // Out-of-range input neither overflows nor wraps the bytes.
    TBpp32 out;
    // A value of 100000 must be clamped; keeping its low byte would leave 160 in red.
    EXPECT_TRUE(HSV2RGB_INT(100, 1000, 100000, &out));
    EXPECT_EQ(out.r, 255);
}

// The integer model loses at most 3 levels per channel on the way there and back.
TEST(ColorModel, HSVRoundTrip)
{
    int worst = 0;
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 3)
            for (int b = 0; b < 256; b += 7) {
                const TBpp32 c = Rgb(r, g, b);
                int h, s, v;
                RGB2HSV_INT(c, &h, &s, &v);
                ASSERT_GE(h, 0);
                ASSERT_LT(h, 3600);
                TBpp32 back;
                HSV2RGB_INT(h, s, v, &back);
                // Hue holds the position within a sector as a whole percentage, and at full chroma
                // one percent is 2.55 levels, which accounts for nearly all of the bound of 3.
                worst = std::max(worst, MaxChannelDiff(c, back));
            }
    EXPECT_LE(worst, 3);
}

TEST(ColorModel, HLSValue)
{
    struct TCase
    {
        float hue, want;
    };
    // A hue curve in degrees between the two levels: up to 60 it climbs, 0.2 + 0.6 * 30 / 60 =
    // 0.5, stays high to 180, falls until 240 and is low for the rest. Hues outside the circle
    // wrap, -30 to 330 and 390 to 30.
    const TCase cases[] = {{30, 0.5f},  {120, 0.8f}, {210, 0.5f}, {300, 0.2f},
                           {-30, 0.2f}, {390, 0.5f}, {0, 0.2f}};
    for (const TCase& c : cases)
        EXPECT_NEAR(HLSValue(0.2f, 0.8f, c.hue), c.want, 1e-6f) << c.hue;
}

TEST(ColorModel, HCL)
{
    struct TCase
    {
        TBpp32 c;
        float h, c2, l;
    };
    // Hue -1 marks a colour without hue. Chroma is the largest channel minus the smallest, and
    // luma weighs red 0.3, green 0.59 and blue 0.11, so magenta has 0.41.
    const TCase cases[] = {
        {Rgb(255, 255, 255), -1, 0, 1},    {Rgb(0, 0, 0), -1, 0, 0},        {Rgb(255, 0, 0), 0, 1, 0.3f},
        {Rgb(0, 255, 0), 120, 1, 0.59f},   {Rgb(0, 0, 255), 240, 1, 0.11f}, {Rgb(51, 51, 51), -1, 0, 0.2f},
        {Rgb(255, 0, 255), 300, 1, 0.41f},
    };
    for (const TCase& c : cases) {
        float h, ch, l;
        RGB2HCL(c.c, &h, &ch, &l);
        EXPECT_NEAR(h, c.h, 1e-4f) << c.c.Word();
        EXPECT_NEAR(ch, c.c2, 1e-6f) << c.c.Word();
        EXPECT_NEAR(l, c.l, 1e-6f) << c.c.Word();
        RGB2HCL(Bpp64(c.c), &h, &ch, &l);
        EXPECT_NEAR(h, c.h, 1e-4f) << c.c.Word();
        EXPECT_NEAR(l, c.l, 1e-6f) << c.c.Word();
    }

    unsigned long r, g, b;
    // The last argument is the channel maximum, which lets one routine serve both depths.
    HCL2RGB(0, 1, 0.3f, &r, &g, &b, 255);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(g, 0u);
    EXPECT_EQ(b, 0u);
    // Too bright for full chroma: luma is kept and chroma drops to 1/7 (0.857 x 255 = 218.6).
    HCL2RGB(0, 1, 0.9f, &r, &g, &b, 255);
    EXPECT_EQ(r, 255u);
    EXPECT_EQ(g, 218u);
    EXPECT_EQ(b, 218u);
    // Too dark for it: the smallest channel is 0 and luma is kept.
    HCL2RGB(120, 1, 0.3f, &r, &g, &b, 65535);
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(b, 0u);
    // Just green carries the luma here: 0.3 * 65535 / 0.59 is about 33323, and the tolerance
    // covers the truncation.
    EXPECT_NEAR(0.59 * g, 0.3 * 65535, 2);
    // Hues of 360 or more give black; no hue gives the grey of the luma.
    HCL2RGB(360, 0.5f, 0.5f, &r, &g, &b, 255);
    EXPECT_EQ(r + g + b, 0u);
    TBpp64 p(1, 2, 3, 4);
    HCL2RGB(-1, 0.5f, 0.5f, p);
    // 0.5 * 65535 = 32767.5 is cut, and the old alpha of 4 remains.
    EXPECT_EQ(p, TBpp64(32767, 32767, 32767, 4));
    // Bad input cannot reach an undefined conversion.
    TBpp32 q = Rgb(9, 9, 9, 7);
    HCL2RGB(NAN, 0.5f, 0.5f, q);
    // A NaN hue ends as black, like a hue of 360 or more.
    EXPECT_EQ(q, Rgb(0, 0, 0, 7));
    HCL2RGB(90, NAN, NAN, q);
    // With NaN chroma and luma the colour is left open; the test requires just that the call
    // returns and alpha is kept.
    EXPECT_EQ(q.a, 7);
    // Luma is limited to 1 before scaling, so 7.0 gives white instead of an overflowing channel.
    HCL2RGB(-1, 0, 7.0f, q);
    EXPECT_EQ(q, Rgb(255, 255, 255, 7));
}

TEST(ColorModel, HCLRoundTrip)
{
    int worst32 = 0, worst64 = 0;
    for (int r = 0; r < 256; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7) {
                const TBpp32 c = Rgb(r, g, b, 99);
                float h, ch, l;
                RGB2HCL(c, &h, &ch, &l);
                TBpp32 back = c;
                HCL2RGB(h, ch, l, back);
                EXPECT_EQ(back.a, 99);
                worst32 = std::max(worst32, MaxChannelDiff(c, back));

                const TBpp64 c64 = Bpp64(c);
                RGB2HCL(c64, &h, &ch, &l);
                TBpp64 back64 = c64;
                HCL2RGB(h, ch, l, back64);
                // The bound of 1 is far tighter here than above, one step in 65535 rather than in
                // 255.
                worst64 = std::max({worst64, std::abs(back64.r - c64.r), std::abs(back64.g - c64.g),
                                    std::abs(back64.b - c64.b)});
            }
    EXPECT_LE(worst32, 1);
    EXPECT_LE(worst64, 1);
}

TEST(ColorModel, OKLab)
{
    const OKLab::Lab white = OKLab::linear_srgb_to_oklab({1, 1, 1});
    EXPECT_NEAR(white.L, 1.0f, 1e-6f);
    EXPECT_NEAR(white.a, 0.0f, 1e-6f);
    EXPECT_NEAR(white.b, 0.0f, 1e-6f);
    const OKLab::Lab black = OKLab::linear_srgb_to_oklab({0, 0, 0});
    EXPECT_EQ(black.L, 0.0f);
    const OKLab::Lab red = OKLab::linear_srgb_to_oklab({1, 0, 0});
    EXPECT_NEAR(red.L, 0.627955f, 1e-5f);
    EXPECT_NEAR(red.a, 0.224863f, 1e-5f);
    EXPECT_NEAR(red.b, 0.125846f, 1e-5f);
    const OKLab::RGB grey = OKLab::oklab_to_linear_srgb({0.5f, 0, 0});
    // Without a and b the way back is a cube: 0.5 * 0.5 * 0.5 = 0.125 in each channel.
    EXPECT_NEAR(grey.r, 0.125f, 1e-6f);
    EXPECT_NEAR(grey.g, 0.125f, 1e-6f);
    EXPECT_NEAR(grey.b, 0.125f, 1e-6f);
}

// There and back within 1e-5, also for out-of-gamut (negative) linear values.
TEST(ColorModel, OKLabRoundTrip)
{
    float worst = 0;
    for (int r = -4; r <= 12; ++r)
        for (int g = -4; g <= 12; ++g)
            for (int b = -4; b <= 12; ++b) {
                // Inputs run from -0.4 to 1.2. Negative ones need a cube root that keeps the sign,
                // since std::pow with a fractional exponent returns NaN for them.
                const OKLab::RGB c{r / 10.0f, g / 10.0f, b / 10.0f};
                const OKLab::Lab lab = OKLab::linear_srgb_to_oklab(c);
                // Checked before the maximum is taken: comparisons with NaN are false, so std::max
                // could pass over a NaN and leave worst looking small.
                ASSERT_TRUE(std::isfinite(lab.L) && std::isfinite(lab.a) && std::isfinite(lab.b))
                    << r << " " << g << " " << b;
                const OKLab::RGB back = OKLab::oklab_to_linear_srgb(lab);
                worst = std::max(
                    {worst, std::fabs(back.r - c.r), std::fabs(back.g - c.g), std::fabs(back.b - c.b)});
            }
    EXPECT_LE(worst, 1e-5f);
}
