#include "vesk/draw/gradient_position.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesk;

namespace {

CGradParam Param(double x0, double y0, double x1, double y1, TGradType type, TGradSpread spread)
{
    CGradParam p;
    p.Set(x0, y0, x1, y1, type, spread);
    return p;
}

CGradGeometry Geometry(const CGradParam& p)
{
    CGradGeometry g;
    EXPECT_TRUE(g.Set(p));
    return g;
}

// Entry k below the split is `low`, the rest `high`.
template <class T> std::vector<T> TwoTone(int split, T low, T high)
{
    std::vector<T> e(kGradTableSize, high);
    for (int k = 0; k < split; ++k)
        e[size_t(k)] = low;
    return e;
}

} // namespace

TEST(CGradGeometry, FilledFromTheEndPoints)
{
    CGradGeometry g;
    ASSERT_TRUE(g.Set(Param(1, 2, 4, 6, GradLinear, GradPad)));
    EXPECT_EQ(g.x0, 1);
    EXPECT_EQ(g.y1, 6);
    EXPECT_EQ(g.lengthSq, 25);
    EXPECT_EQ(g.length, 5);
    EXPECT_EQ(g.invLength, 0.2);
    EXPECT_EQ(g.angle, std::atan2(4.0, 3.0));
    EXPECT_NEAR(g.dirX, 0.6 / 5, 1e-15);
    EXPECT_NEAR(g.dirY, 0.8 / 5, 1e-15);
    EXPECT_NEAR(g.offset, -(1 * 0.6 + 2 * 0.8) / 5, 1e-15);
    EXPECT_FALSE(g.Set(Param(3, 3, 3, 3, GradLinear, GradPad)));
}

TEST(GradIndex, ShapesAndSpreads)
{
    const CGradGeometry line = Geometry(Param(0, 0, 100, 0, GradLinear, GradPad));
    EXPECT_EQ(GradParameter(GradLinear, line, 50, 7), 32767);
    EXPECT_EQ(GradParameter(GradLinear, line, -10, 0), -6553);
    EXPECT_EQ(GradParameter(GradLinear, line, 100, 0), 65535);
    EXPECT_EQ(GradParameter(GradRadial, line, 0, 0), 0);
    EXPECT_EQ(GradParameter(GradRadial, line, 0, -50), 32767);
    EXPECT_EQ(GradParameter(TGradType(7), line, 50, 0), 0);
    // Conic: 0 along the drag direction, growing clockwise on screen (y down), back to 0 after a turn.
    EXPECT_EQ(GradParameter(GradConic, line, 10, 0), 0);
    EXPECT_EQ(GradParameter(GradConic, line, 0, 10), 16383);
    EXPECT_EQ(GradParameter(GradConic, line, -10, 0), 32767);
    EXPECT_GT(GradParameter(GradConic, line, 10, -1e-6), 65530);
    const CGradGeometry down = Geometry(Param(0, 0, 0, 10, GradConic, GradPad));
    EXPECT_EQ(GradParameter(GradConic, down, 0, 10), 0);
    EXPECT_EQ(GradParameter(GradConic, down, 10, 0), 49151);

    struct Case
    {
        TGradSpread spread;
        int64_t c;
        int index;
    };
    const Case cases[] = {
        {GradPad, -5, 0},
        {GradPad, 70000, 65535},
        {GradPad, 123, 123},
        {GradRepeat, 65536, 0},
        {GradRepeat, 70000, 4464},
        {GradRepeat, -1, 65535},
        {GradReflect, 65536, 65535},
        {GradReflect, 70000, 61071},
        {GradReflect, -10, 10},
        {GradReflect, 131072, 0},
        {TGradSpread(9), 70000, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GradSpreadIndex(c.spread, c.c), c.index) << c.spread << " " << c.c;

    // Far-off points and NaN stay in the table.
    const CGradGeometry tiny = Geometry(Param(0, 0, 1e-150, 0, GradLinear, GradRepeat));
    for (TGradSpread s : {GradPad, GradRepeat, GradReflect}) {
        const int i = GradIndex(Param(0, 0, 1e-150, 0, GradLinear, s), tiny, 1e300, 0);
        EXPECT_GE(i, 0);
        EXPECT_LE(i, 65535);
        const int n = GradIndex(Param(0, 0, 1e-150, 0, GradLinear, s), tiny, std::nan(""), 0);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, 65535);
    }
}

TEST(GradPosition, FlatAreaReturnsTheEntryExactly)
{
    const CGradParam p = Param(0, 0, 100, 0, GradLinear, GradPad);
    const CGradGeometry g = Geometry(p);
    std::vector<TBpp32> e(kGradTableSize);
    for (int k = 0; k < kGradTableSize; ++k)
        e[size_t(k)] = TBpp32(uint8_t(k >> 12), 0, 0, 255); // changes by 1 every 4096 entries
    // Corners a pixel apart differ by at most 1 per channel: the top-left corner's entry.
    EXPECT_EQ(GradPosition(p, g, e, 50, 3), e[size_t(GradIndex(p, g, 50, 3))]);
    EXPECT_EQ(GradPosition(p, g, e, 200, 3), e[65535]);
    EXPECT_EQ(GradPosition(p, g, e, -20, 3), e[0]);
}

TEST(GradPosition, EdgesAreAlphaWeightedMeans)
{
    // Opaque red up to the middle, transparent blue beyond: pixel 10 of a 20-pixel ramp has one column of
    // ten samples on the red side.
    const CGradParam p = Param(0, 0, 20, 0, GradLinear, GradPad);
    const CGradGeometry g = Geometry(p);
    const auto e = TwoTone(32768, TBpp32(0, 0, 255, 255), TBpp32(255, 0, 0, 0));
    EXPECT_EQ(GradPosition(p, g, e, 10, 0), TBpp32(0, 0, 255, 25));
    const auto deep = TwoTone(32768, TBpp64(0, 0, 65535, 65535), TBpp64(65535, 0, 0, 0));
    EXPECT_EQ(GradPosition(p, g, deep, 10, 0), TBpp64(0, 0, 65535, 6553));

    // Two opaque colours split at x = 10.5: six columns of red (200) and four of blue (100).
    const auto two = TwoTone(34406, TBpp32(0, 0, 200, 255), TBpp32(100, 0, 0, 255));
    EXPECT_EQ(GradPosition(p, g, two, 10, 0), TBpp32(40, 0, 120, 255));

    // A step of at most 16 per channel summed over the three other corners is not supersampled.
    const auto soft = TwoTone(32768, TBpp32(100, 100, 100, 255), TBpp32(108, 100, 100, 255));
    EXPECT_EQ(GradPosition(p, g, soft, 10, 0), TBpp32(100, 100, 100, 255));
    const auto harder = TwoTone(32768, TBpp32(100, 100, 100, 255), TBpp32(109, 100, 100, 255));
    EXPECT_EQ(GradPosition(p, g, harder, 10, 0), TBpp32(108, 100, 100, 255));
}

TEST(GradPosition, TransparentSamplesGiveTransparentBlack)
{
    const CGradParam p = Param(0, 0, 20, 0, GradLinear, GradPad);
    const CGradGeometry g = Geometry(p);
    const auto e = TwoTone(32768, TBpp32(0, 0, 255, 0), TBpp32(255, 90, 0, 0));
    EXPECT_EQ(GradPosition(p, g, e, 10, 0), TBpp32());
    const auto deep = TwoTone(32768, TBpp64(0, 0, 65535, 0), TBpp64(65535, 9, 0, 0));
    EXPECT_EQ(GradPosition(p, g, deep, 10, 0), TBpp64());
}

TEST(GradPosition, RepeatSeamIsAveraged)
{
    // A black-to-white ramp repeated every 10 pixels. The pixel at x = 10 starts on the ramp's last entry
    // (white, what it gets without anti-aliasing) and runs into the next period's dark start.
    const CGradParam p = Param(0, 0, 10, 0, GradLinear, GradRepeat);
    const CGradGeometry g = Geometry(p);
    std::vector<TBpp32> e(kGradTableSize);
    for (int k = 0; k < kGradTableSize; ++k)
        e[size_t(k)] = TBpp32(uint8_t(k >> 8), uint8_t(k >> 8), uint8_t(k >> 8), 255);
    EXPECT_EQ(e[size_t(GradIndex(p, g, 10, 0))], TBpp32(255, 255, 255, 255));
    // Samples 255, 2, 5, 7, 10, 12, 15, 17, 20, 23 in each row: mean 36.
    EXPECT_EQ(GradPosition(p, g, e, 10, 0), TBpp32(36, 36, 36, 255));
}

TEST(GradPosition, ShortTablesReadAsTransparent)
{
    const CGradParam p = Param(0, 0, 20, 0, GradLinear, GradPad);
    const CGradGeometry g = Geometry(p);
    const std::vector<TBpp32> shortTable(100, TBpp32(1, 2, 3, 255));
    // Only the first column of samples finds an entry.
    EXPECT_EQ(GradPosition(p, g, shortTable, 0, 0), TBpp32(1, 2, 3, 25));
    EXPECT_EQ(GradPosition(p, g, shortTable, 15, 0), TBpp32());
    EXPECT_EQ(GradPosition(p, g, std::vector<TBpp64>(), 5, 0), TBpp64());
}
