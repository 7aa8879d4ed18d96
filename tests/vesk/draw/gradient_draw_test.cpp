#include "vesk/draw/gradient_draw.h"

#include <gtest/gtest.h>

#include <climits>

#include "vesk/draw/gradient_position.h"
#include "vesk/draw/gradient_preset.h"

using namespace vesk;

namespace {

constexpr TBpp32 kRed(0, 0, 255, 255);
constexpr TBpp32 kBlue(255, 0, 0, 255);
constexpr TBpp32 kGrey(10, 10, 10, 100);

// Entry k carries k in its blue and green bytes, so a pixel tells which entry it took.
CGradMap<TBpp32> IndexTable()
{
    CGradMap<TBpp32> map;
    map.entries.resize(kGradTableSize);
    for (int k = 0; k < kGradTableSize; ++k)
        map.entries[size_t(k)] = TBpp32(uint8_t(k), uint8_t(k >> 8), 7, 255);
    return map;
}

int IndexOf(const TBpp32& c)
{
    return c.b | (c.g << 8);
}

CGradParam Param(double x0, double y0, double x1, double y1, TGradType type, TGradSpread spread, bool aa)
{
    CGradParam p;
    p.Set(x0, y0, x1, y1, type, spread);
    p.aa = aa;
    return p;
}

} // namespace

TEST(DrawGradMap, LinearPadWithOffset)
{
    CImage32 image(120, 2);
    image.Fill(TBpp32());
    CGradMap<TBpp32> map = IndexTable();
    // The offset moves the start of the line to pixel 10.
    ASSERT_TRUE(DrawGradMap(image, nullptr, NRECT(0, 0, 120, 2), -10, 0,
                            Param(0, 0, 100, 0, GradLinear, GradPad, false), map));
    EXPECT_EQ(IndexOf(image.PixelGet(60, 1)), 32767);
    EXPECT_EQ(IndexOf(image.PixelGet(0, 0)), 0);
    EXPECT_EQ(IndexOf(image.PixelGet(9, 0)), 0);
    EXPECT_EQ(IndexOf(image.PixelGet(110, 0)), 65535);
    EXPECT_EQ(IndexOf(image.PixelGet(119, 0)), 65535);
    EXPECT_EQ(image.PixelGet(60, 1).a, 255);
}

TEST(DrawGradMap, RadialStartUsesTheFirstEntry)
{
    CImage32 image(20, 20);
    image.Fill(TBpp32());
    CGradMap<TBpp32> map = IndexTable();
    ASSERT_TRUE(DrawGradMap(image, nullptr, NRECT(0, 0, 20, 20), 0, 0,
                            Param(5, 5, 15, 5, GradRadial, GradPad, false), map));
    EXPECT_EQ(IndexOf(image.PixelGet(5, 5)), 0);
    EXPECT_EQ(IndexOf(image.PixelGet(5, 10)), 32767);
    EXPECT_EQ(IndexOf(image.PixelGet(19, 5)), 65535);
}

TEST(DrawGradMap, RepeatedStripes)
{
    CGradMap<TBpp32> map;
    ASSERT_TRUE(CGradMapPreset::Stripe(nstring()).Make(&map, kRed, kBlue));
    CImage32 image(40, 1);
    image.Fill(TBpp32());
    const CGradParam p = Param(0, 0, 20, 0, GradLinear, GradRepeat, false);
    ASSERT_TRUE(DrawGradMap(image, nullptr, NRECT(0, 0, 40, 1), 0, 0, p, map));
    // Red for the first half of every 20-pixel period, blue for the second.
    for (int x : {1, 8, 22, 28})
        EXPECT_EQ(image.PixelGet(x, 0), kRed) << x;
    for (int x : {11, 18, 32, 38})
        EXPECT_EQ(image.PixelGet(x, 0), kBlue) << x;

    // With anti-aliasing the pixel across a stripe edge is the supersampled mix.
    CGradParam aa = p;
    aa.aa = true;
    ASSERT_TRUE(DrawGradMap(image, nullptr, NRECT(0, 0, 40, 1), 0, 0, aa, map));
    CGradGeometry g;
    ASSERT_TRUE(g.Set(aa));
    const TBpp32 edge = image.PixelGet(20, 0);
    EXPECT_EQ(edge, GradPosition(aa, g, map.entries, 20, 0));
    EXPECT_GT(edge.r, 0);
    EXPECT_GT(edge.b, 0);
    EXPECT_EQ(image.PixelGet(4, 0), kRed);
}

TEST(DrawGradMap, ThroughATileMask)
{
    CImage32 image(140, 140);
    image.Fill(kGrey);
    CImageTile8 mask(135, 130);
    mask.Fill(255);
    mask.PixelSet(5, 5, 0);
    mask.PixelSet(6, 5, 1);
    mask.SetTileColor(0, 1, 0);
    CGradMap<TBpp32> map;
    map.entries.assign(kGradTableSize, kRed);
    ASSERT_TRUE(DrawGradMap(image, &mask, NRECT(0, 0, 140, 140), 0, 0,
                            Param(0, 0, 50, 50, GradLinear, GradPad, true), map));
    struct Case
    {
        int x, y;
        bool drawn;
    };
    const Case cases[] = {
        {5, 5, false},   // mask pixel 0
        {6, 5, true},    // any non-zero mask value draws at full strength
        {130, 5, true},  // absent tile, uniform 255
        {5, 129, false}, // absent tile, uniform 0
        {137, 5, false}, // beyond the mask's width
        {5, 135, false}, // beyond the mask's height
    };
    for (const Case& c : cases)
        EXPECT_EQ(image.PixelGet(c.x, c.y), c.drawn ? kRed : kGrey) << c.x << "," << c.y;
}

TEST(DrawGradMap, ProtectAlphaKeepsThePixelsAlpha)
{
    CGradMap<TBpp32> map;
    map.entries.assign(kGradTableSize, kRed);
    for (bool protect : {false, true}) {
        CImage32 image(4, 4);
        image.Fill(kGrey);
        CGradParam p = Param(0, 0, 4, 0, GradLinear, GradPad, false);
        p.protectAlpha = protect;
        ASSERT_TRUE(DrawGradMap(image, nullptr, NRECT(0, 0, 4, 4), 0, 0, p, map));
        EXPECT_EQ(image.PixelGet(2, 2), protect ? TBpp32(0, 0, 255, 100) : kRed);
    }
}

TEST(DrawGradMap, RefusalsAndEmptyWork)
{
    CImage32 image(8, 8);
    image.Fill(kGrey);
    CGradMap<TBpp32> map = IndexTable();
    // Coincident points: false and nothing drawn.
    EXPECT_FALSE(DrawGradMap(image, nullptr, NRECT(0, 0, 8, 8), 0, 0,
                             Param(3, 3, 3, 3, GradLinear, GradPad, true), map));
    EXPECT_EQ(image.PixelGet(3, 3), kGrey);
    // Empty or outside rectangles draw nothing and succeed.
    const CGradParam p = Param(0, 0, 8, 0, GradLinear, GradPad, false);
    for (const NRECT& r : {NRECT(0, 0, 0, 8), NRECT(0, 0, 8, -3), NRECT(50, 50, 4, 4), NRECT(-20, -20, 5, 5)})
        EXPECT_TRUE(DrawGradMap(image, nullptr, r, 0, 0, p, map));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(image.PixelGet(x, y), kGrey);
    // A rectangle reaching past the image draws its inside part; huge offsets cannot overflow.
    EXPECT_TRUE(DrawGradMap(image, nullptr, NRECT(-100, 4, INT_MAX, 1), INT_MAX, INT_MIN, p, map));
    EXPECT_EQ(IndexOf(image.PixelGet(7, 4)), 65535);
    EXPECT_EQ(image.PixelGet(7, 3), kGrey);

    // An empty table becomes 65536 transparent entries, which change nothing on an opaque image.
    CImage32 opaque(4, 4);
    opaque.Fill(kRed);
    CGradMap<TBpp32> empty;
    EXPECT_TRUE(DrawGradMap(opaque, nullptr, NRECT(0, 0, 4, 4), 0, 0, p, empty));
    EXPECT_EQ(empty.entries.size(), size_t(kGradTableSize));
    EXPECT_EQ(opaque.PixelGet(1, 1), kRed);
}
