/*
 * Checks the falloff tables of a round brush and the object that holds one with its radius and
 * centre. CreateGaussTable returns a bare array, so the helpers work out its length and copy it
 * into a vector before the tests compare entries. CAirBrushTable is then taken through its life in
 * order: empty, created, centred, created again, cleared and refused.
 */
#include "vesk/blend/radial_density.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

// Has to agree with the length CreateGaussTable allocates, since the pointer carries none and a
// larger count would read past the end. Radius 10 gives (10 + 5) * 4 = 60. The argument order of
// std::max matters: with 0.25 first, a NaN radius yields 0.25.
size_t EntryCount(double radius)
{
    return size_t(std::trunc((std::max(0.25, radius) + 5) * 4));
}

std::vector<uint64_t> Table(double radius, int scale, int kind, double power)
{
    // The caller owns the array and releases it with std::free. A null result becomes an empty
    // vector, which the size assertions reject.
    std::unique_ptr<uint64_t, decltype(&std::free)> p(
        CDistanceTable::CreateGaussTable(radius, scale, kind, power), &std::free);
    if (!p) return {};
    return std::vector<uint64_t>(p.get(), p.get() + EntryCount(radius));
}

} // namespace

TEST(CDistanceTable, WorkedTables)
{
    struct Case
    {
        int kind;
        std::vector<std::pair<size_t, uint64_t>> entries;
        size_t zeroFrom; // first index from which every entry equals tail
        uint64_t tail;
    };
    // Kind 7 rises where the others fall. Its entry 10 fits 255 * sqrt(10 / 40) = 127.5, cut to
    // 127: the index grows with the squared distance and reaches the rim at 4 * radius = 40.
    const Case cases[] = {
        {0, {{0, 255}, {1, 214}, {4, 128}, {10, 45}, {20, 8}}, 33, 0},
        {1, {{0, 255}, {4, 162}, {10, 82}}, 38, 0},
        {7, {{0, 0}, {10, 127}}, 40, 255},
    };
    for (const Case& c : cases) {
        const std::vector<uint64_t> t = Table(10, 255, c.kind, 1);
        ASSERT_EQ(t.size(), 60u);
        for (const auto& [i, v] : c.entries)
            EXPECT_EQ(t[i], v) << "kind " << c.kind << " entry " << i;
        // Together with the loop below this fixes the exact index where the tail begins, not just
        // that there is one.
        EXPECT_NE(t[c.zeroFrom - 1], c.tail) << "kind " << c.kind;
        for (size_t i = c.zeroFrom; i < t.size(); ++i)
            EXPECT_EQ(t[i], c.tail) << "kind " << c.kind << " entry " << i;
        for (size_t i = 1; i < t.size(); ++i) {
            if (c.kind == 7)
                EXPECT_GE(t[i], t[i - 1]);
            else
                EXPECT_LE(t[i], t[i - 1]);
        }
    }
}

TEST(CDistanceTable, TinyRadiusAndClampedPower)
{
    for (int kind : {0, 1}) {
        // Radius 0.1 is raised to 0.25, so the rim lies at index 4 * 0.25 = 1 and just the centre
        // entry is nonzero.
        const std::vector<uint64_t> t = Table(0.1, 65535, kind, 1);
        ASSERT_EQ(t.size(), 21u);
        EXPECT_EQ(t[0], 65535u);
        for (size_t i = 1; i < t.size(); ++i)
            EXPECT_EQ(t[i], 0u) << i;
    }
    // Powers are held between 1 and 100, and a NaN power counts as 1.
    EXPECT_EQ(Table(7.5, 255, 0, 0.5), Table(7.5, 255, 0, 1));
    EXPECT_EQ(Table(7.5, 255, 1, 500), Table(7.5, 255, 1, 100));
    EXPECT_NE(Table(7.5, 255, 0, 2), Table(7.5, 255, 0, 1));
    EXPECT_EQ(Table(7.5, 255, 5, 3), Table(7.5, 255, 5, 1)); // the linear kind ignores the power
    EXPECT_EQ(Table(std::nan(""), 255, 0, std::nan("")), Table(0.25, 255, 0, 1));
}

TEST(CDistanceTable, SingleValues)
{
    EXPECT_EQ(CDistanceTable::Gauss(0, 1), 1);
    EXPECT_EQ(CDistanceTable::Gauss(0, 3), 1);
    EXPECT_EQ(CDistanceTable::Gauss(0, 0), 0); // 0^0 puts x on the rim
    EXPECT_NEAR(CDistanceTable::Gauss(0.9, 1), 0.003866, 1e-6);
    // The curve itself is not cut at the rim, x = 1, and goes negative beyond it; the zero tails
    // of the unsigned tables depend on a cut made when they are built.
    EXPECT_LT(CDistanceTable::Gauss(1.2, 1), 0);
    EXPECT_EQ(CDistanceTable::Gauss2(0, 1), 1);
    EXPECT_GT(CDistanceTable::Gauss2(0.5, 1), CDistanceTable::Gauss(0.5, 1)); // the wide curve
}

TEST(CAirBrushTable, CreateSetCenterClear)
{
    CAirBrushTable t;
    EXPECT_EQ(t.values, nullptr);
    EXPECT_EQ(t.indexRange, 0);

    ASSERT_TRUE(t.Create(10.7, 255, 0, 2.5));
    // The integer fields are truncated: squaredRadius is 10 * 10, not 10.7 squared, and indexRange
    // is 10.7 * 4 = 42.8 cut to 42.
    EXPECT_EQ(t.radius, 10.7);
    EXPECT_EQ(t.intRadius, 10);
    EXPECT_EQ(t.squaredRadius, 100);
    EXPECT_EQ(t.indexRange, 42);
    EXPECT_EQ(t.power, 2.5);
    EXPECT_EQ(t.values[0], 255u);

    t.SetCenter(-0.5, 2.7);
    // Truncation goes toward zero, so -0.5 gives 0 where a floor would give -1. The exact centre
    // is kept beside it.
    EXPECT_EQ(t.intCenterX, 0);
    EXPECT_EQ(t.intCenterY, 2);
    EXPECT_EQ(t.centerX, -0.5);

    // A second Create replaces the values (the sanitizer build catches a leak) and resets the centre.
    ASSERT_TRUE(t.Create(0.1, 100, 1, 0.5));
    EXPECT_EQ(t.radius, 1);
    EXPECT_EQ(t.intRadius, 1);
    EXPECT_EQ(t.squaredRadius, 1);
    // The range follows the radius as passed, 0.1 * 4 cut to 0, although the stored radius was
    // raised to 1.
    EXPECT_EQ(t.indexRange, 0);
    EXPECT_EQ(t.power, 0.5);
    EXPECT_EQ(t.intCenterY, 0);
    EXPECT_EQ(t.values[0], 100u);

    t.Clear();
    EXPECT_EQ(t.values, nullptr);
    EXPECT_EQ(t.radius, 1);
    EXPECT_EQ(t.power, 1);

    // A radius no dab can have is refused instead of asking for an absurd allocation.
    EXPECT_FALSE(t.Create(1e300, 255, 0, 1));
    EXPECT_EQ(t.values, nullptr);
}
