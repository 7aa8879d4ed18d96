/*
 * Checks how colours turn into seven-band or three-band reflectances and back into pixels, and how
 * two reflectances mix through the Kubelka-Munk ratio. Conversions that must lose nothing are
 * compared exactly, while results that pass through the ratio get a small tolerance. The mixing
 * tests run the seven-band and three-band forms on the same numbers, so the two must agree.
 */
#include "vesk/color/paint_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {

// Equal bands let one expected number stand for the whole mixed result.
TReflect7 Uniform7(float r, float alpha)
{
    TReflect7 s;
    for (float& b : s.band)
        b = r;
    s.alpha = alpha;
    return s;
}

} // namespace

TEST(PaintMix, WhiteIsExactInTheSpreadModels)
{
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind);
        const TReflect7 s = Reflect7(1.0f, 1.0f, 1.0f, 1.0f, kind);
        for (float b : s.band)
            EXPECT_EQ(b, 1.0f);
        float a, r, g, bl;
        GetARGB(s, a, r, g, bl, kind);
        EXPECT_EQ(a, 1.0f);
        EXPECT_EQ(r, 1.0f);
        EXPECT_EQ(g, 1.0f);
        EXPECT_EQ(bl, 1.0f);
        EXPECT_EQ(Bpp32(s, kind), TBpp32(255, 255, 255, 255));
        EXPECT_EQ(Bpp64(s, kind), TBpp64(65535, 65535, 65535, 65535));
        EXPECT_EQ(Bpp32(Reflect7(TBpp32(255, 255, 255, 255), kind), kind), TBpp32(255, 255, 255, 255));
    }
}

TEST(PaintMix, PeakModelKeepsThreeBandsAndRoundTrips)
{
    // The float arguments run alpha, red, green, blue. Blue 0.125 lands in band 1, green 0.75 in
    // band 3 and red 0.25 in band 5; the other four stay 0.
    const TReflect7 s = Reflect7(0.5f, 0.25f, 0.75f, 0.125f, 2);
    const float expected[7] = {0.0f, 0.125f, 0.0f, 0.75f, 0.0f, 0.25f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(s.band[i], expected[i]) << i;
    for (int v = 0; v < 256; ++v) {
        const TBpp32 c(uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), uint8_t(v));
        ASSERT_EQ(Bpp32(Reflect7(c, 2), 2), c) << v;
    }
    // A kind outside the models gives no colour but keeps alpha.
    float a, r, g, b;
    GetARGB(Reflect7(1.0f, 1.0f, 1.0f, 1.0f, 0), a, r, g, b, 7);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(r + g + b, 0.0f);
}

TEST(PaintMix, ThreeBandPixelsRoundTripExactly)
{
    for (int v = 0; v < 256; ++v) {
        const TBpp32 c(uint8_t(v), uint8_t(255 - v), uint8_t((v * 7) & 255), uint8_t(v));
        ASSERT_EQ(Bpp32(Reflect3(c)), c) << v;
    }
    for (int v = 0; v < 65536; v += 257 * 3 + 1) {
        const TBpp64 c(uint16_t(v), uint16_t(65535 - v), uint16_t(v / 3), uint16_t(v));
        ASSERT_EQ(Bpp64(Reflect3(c)), c) << v;
    }
}

TEST(PaintMix, PixelConversionTruncatesAndLimits)
{
    // 0.999 * 255 = 254.7 becomes 254, so rounding to nearest would fail here. In 16 bits 0.999 *
    // 65535 = 65469.5 becomes 65469.
    EXPECT_EQ(Bpp32(Reflect3(0.999f, 0.999f, 0.999f, 0.999f)), TBpp32(254, 254, 254, 254));
    EXPECT_EQ(Bpp64(Reflect3(0.999f, 0.0f, 0.0f, 0.0f)).a, 65469);
    // Out-of-range and NaN values are limited before the integer conversion.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Reflect3 takes alpha first, but the pixel constructor takes blue first and alpha last: the
    // leading 255 is blue 2.0 and the last one is alpha 1.5.
    EXPECT_EQ(Bpp32(Reflect3(1.5f, -0.5f, nan, 2.0f)), TBpp32(255, 0, 0, 255));
    EXPECT_EQ(Bpp64(Reflect3(1.5f, -0.5f, nan, 2.0f)), TBpp64(65535, 0, 0, 65535));
}

TEST(PaintMix, KubelkaMunkRatioWorkedValues)
{
    // The ratio is (1 - R)^2 / (2R), so 0.2 gives 0.64 / 0.4 = 1.6. R is first held to 0.001 ...
    // 0.999, which avoids a division by zero: black gives 0.998001 / 0.002 = 499.0005 and comes
    // back as 0.001, not 0.
    TReflect7 s = Uniform7(0.5f, 0.25f);
    s.band[0] = 0.0f;
    s.band[1] = 1.0f;
    s.band[2] = 0.2f;
    const TReflect7 k = KMRatio7(s);
    EXPECT_NEAR(k.band[0], 499.0005f, 1e-3f);
    EXPECT_NEAR(k.band[1], 5.005e-7f, 1e-9f);
    EXPECT_NEAR(k.band[2], 1.6f, 1e-6f);
    EXPECT_EQ(k.band[3], 0.25f);
    EXPECT_EQ(k.alpha, 0.25f);
    const TReflect7 r = Reflect7(k);
    EXPECT_NEAR(r.band[0], 0.001f, 1e-4f);
    EXPECT_NEAR(r.band[1], 0.999f, 1e-4f);
    EXPECT_NEAR(r.band[2], 0.2f, 1e-5f);
    EXPECT_EQ(r.band[3], 0.5f);
    EXPECT_EQ(r.alpha, 0.25f);
    // A negative ratio is taken as 0: full reflectance.
    TReflect3 neg;
    neg.b = -3.0f;
    EXPECT_EQ(Reflect3(neg).b, 1.0f);
    EXPECT_NEAR(KMRatio3(Reflect3(1, 0.2f, 0.5f, 0.8f)).r, 1.6f, 1e-6f);
}

TEST(PaintMix, MixWorkedValues)
{
    struct
    {
        int mode;
        float t, band, alpha;
    } cases[] = {
        {0, 0.5f, 0.3008267f, 0.5f},
        {1, 0.5f, 0.3950206f, 0.5f},
        {0, 0.0f, 0.2f, 0.0f},
        {1, 1.0f, 0.8f, 1.0f},
        // Geometric mixing limits t; linear mixing extrapolates to a negative ratio, full reflectance.
        {1, 1.5f, 0.8f, 1.0f},
        {0, 1.5f, 1.0f, 1.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " t=" << c.t);
        // Mode 0 averages the ratios: 0.2 and 0.8 give 1.6 and 0.025, their mean 0.8125 turns back
        // into 0.3008. With t = 1.5 the ratio is 1.6 - 1.5 * 1.575 = -0.7625, hence 1. The alphas
        // 0 and 1 make the mixed alpha show the t that was really applied.
        const TReflect7 m = BlendKM7(Uniform7(0.2f, 0.0f), Uniform7(0.8f, 1.0f), c.t, c.mode);
        for (float b : m.band)
            EXPECT_NEAR(b, c.band, 2e-6f);
        EXPECT_EQ(m.alpha, c.alpha);
        const TReflect3 m3 =
            BlendKM3(Reflect3(0.0f, 0.2f, 0.2f, 0.2f), Reflect3(1.0f, 0.8f, 0.8f, 0.8f), c.t, c.mode);
        EXPECT_NEAR(m3.r, c.band, 2e-6f);
        EXPECT_NEAR(m3.g, c.band, 2e-6f);
        EXPECT_NEAR(m3.b, c.band, 2e-6f);
        EXPECT_EQ(m3.a, c.alpha);
    }
    // An unknown mode mixes nothing.
    const TReflect7 first = Uniform7(0.3f, 0.7f);
    const TReflect7 u = BlendKM7(first, Uniform7(0.9f, 0.1f), 0.5f, 2);
    EXPECT_EQ(u.band[4], 0.3f);
    EXPECT_EQ(u.alpha, 0.7f);
}

TEST(PaintMix, MixingWithItselfKeepsTheColour)
{
    const TReflect7 s = Reflect7(TBpp32(30, 140, 220, 255), 0);
    for (int mode : {0, 1})
        for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
            const TReflect7 m = BlendKM7(s, s, t, mode);
            for (int i = 0; i < 7; ++i)
                EXPECT_NEAR(m.band[i], s.band[i], 1e-4f) << mode << " " << t << " " << i;
            EXPECT_FLOAT_EQ(m.alpha, 1.0f);
        }
}
