/*
 * Pins the noise functions down by exact comparison. The built-in permutation is verified first,
 * then Perlin is checked at whole and fractional coordinates with that table, with tables supplied
 * by the test and with a repeat period, and OctavePerlin is rebuilt from single Perlin calls.
 */
#include "vesk/draw/perlin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace vesk;

TEST(Perlin, PermutationTable)
{
    const int start[] = {151, 160, 137, 91, 90, 15};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(PerlinsPermuration[i], start[i]);
    EXPECT_EQ(PerlinsPermuration[255], 180);
    const std::set<int> values(PerlinsPermuration, PerlinsPermuration + 256);
    // 256 distinct values with minimum 0 and maximum 255 can only be each number of that range
    // once.
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(PerlinsPermuration[k + 256], PerlinsPermuration[k]);
}

TEST(Perlin, HalfOnEveryLatticePoint)
{
    int reversed[512];
    // At whole coordinates the offset into the cell is zero, so the result is 0.5 whatever the
    // table holds; a descending permutation, doubled to 512 entries, shows that.
    for (int k = 0; k < 512; ++k)
        reversed[k] = 255 - (k & 255);
    for (int x = -3; x <= 300; x += 17) {
        for (int y : {-1, 0, 5, 255, 256}) {
            for (int z : {0, 7, -40}) {
                EXPECT_EQ(Perlin(x, y, z), 0.5);
                EXPECT_EQ(Perlin(x, y, z, 4), 0.5);
                EXPECT_EQ(Perlin(x, y, z, 0, reversed), 0.5);
            }
        }
    }
    EXPECT_EQ(Perlin(4e9, -5e12, 1e300), 0.5); // beyond the range of int
}

TEST(Perlin, TablesRangeAndTiling)
{
    int copy[512];
    for (int k = 0; k < 512; ++k)
        copy[k] = PerlinsPermuration[k];
    bool differs = false;
    // Coordinates in 1/64 steps, so that shifting them by a period is exact.
    for (double x = 0.0625; x < 8; x += 0.375) {
        for (double y = 0.125; y < 3; y += 0.625) {
            const double v = Perlin(x, y, 0.75);
            EXPECT_EQ(v, Perlin(x, y, 0.75, 0, copy));
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
            // With repeat 4 the noise has period 4 on every axis.
            EXPECT_EQ(Perlin(x, y, 0.75, 4), Perlin(x + 4, y, 0.75, 4));
            EXPECT_EQ(Perlin(x, y, 0.75, 4), Perlin(x, y + 8, 0.75, 4));
            EXPECT_EQ(Perlin(x, y, 0.75, 4), Perlin(x, y, 4.75, 4));
            // At least one sample must change under the same shift without a repeat, otherwise the
            // period checks above would say nothing about that argument.
            differs = differs || Perlin(x, y, 0.75) != Perlin(x + 4, y, 0.75);
        }
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(Perlin(0.5, 0.25, 0.75, 4), Perlin(4.5, 0.25, 0.75, 4));
    EXPECT_NE(Perlin(0.5, 0.25, 0.75), Perlin(4.5, 0.25, 0.75));
}

TEST(Perlin, Octaves)
{
    for (double x : {0.3, 1.7, 12.25}) {
        EXPECT_EQ(OctavePerlin(x, 0.4, 0.9, 1, 0.5), Perlin(x, 0.4, 0.9));
        EXPECT_EQ(OctavePerlin(x, 0.4, 0.9, 6, 0), Perlin(x, 0.4, 0.9));
        // Persistence 1 weights both octaves equally, hence the division by 2; the second octave
        // doubles every coordinate, so 0.4 becomes 0.8 and 0.9 becomes 1.8.
        EXPECT_EQ(OctavePerlin(x, 0.4, 0.9, 2, 1), (Perlin(x, 0.4, 0.9) + Perlin(2 * x, 0.8, 1.8)) / 2);
        EXPECT_TRUE(std::isnan(OctavePerlin(x, 0.4, 0.9, 0, 0.5)));
        EXPECT_TRUE(std::isnan(OctavePerlin(x, 0.4, 0.9, -2, 0.5)));
    }
}
