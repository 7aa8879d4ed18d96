/*
 * Checks how curve control points in the unit square become lookup tables of 256 and 65536
 * entries, and how a separate piecewise linear mapper converts positions to values and back. The
 * curve tests change the points through Clear, Add, Set, Invert and Remove, or write them directly
 * and call Edit, and then read the tables. ExpectTableWithin holds the shared rule that table
 * entries stay between 0 and the last index.
 */
#include "vesk/geometry/curve.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;

// A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well. A NaN entry fails both comparisons and is therefore caught too.
void ExpectTableWithin(const std::vector<double>& table, size_t n)
{
    ASSERT_EQ(table.size(), n);
    for (double v : table) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, static_cast<double>(n - 1));
    }
}

} // namespace

TEST(CInputOutputCurve, NewCurveIsTheIdentity)
{
    const CInputOutputCurve c;
    EXPECT_TRUE(c.linear);
    EXPECT_EQ(c.points, (List{P(0, 0), P(1, 1)}));
    EXPECT_EQ(c.curve, (List{P(0, 0), P(1, 1)}));
    std::vector<double> t8, t16;
    c.GetCurve8(t8);
    c.GetCurve16(t16);
    ASSERT_EQ(t8.size(), 256u);
    ASSERT_EQ(t16.size(), 65536u);
    for (size_t i = 0; i < t8.size(); ++i)
        EXPECT_EQ(t8[i], i);
    // ASSERT stops at the first wrong entry instead of printing up to 65536 failures.
    for (size_t i = 0; i < t16.size(); ++i)
        ASSERT_EQ(t16[i], i);
}

TEST(CInputOutputCurve, TablesOfARaisedStart)
{
    CInputOutputCurve c;
    c.Clear(List{P(0.2, 0.3), P(1, 1)});
    EXPECT_FALSE(c.linear);
    std::vector<double> t;
    c.GetCurve8(t);
    ASSERT_NO_FATAL_FAILURE(ExpectTableWithin(t, 256));
    // Entries before the first point hold its height, cut to a whole number: 0.3 * 255 = 76.5
    // becomes 76. The point itself sits at 0.2 * 255 = 51.
    for (int i = 0; i <= 50; ++i)
        EXPECT_EQ(t[i], 76) << i;
    EXPECT_EQ(t[51], 76.5); // the scaled curve starts at (51, 76.5) and the larger value wins
    EXPECT_EQ(t[255], 255);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(t[i], t[i - 1]) << i;

    c.GetCurve16(t);
    ASSERT_NO_FATAL_FAILURE(ExpectTableWithin(t, 65536));
    EXPECT_EQ(t[0], 19660);
    // 0.2 * 65535 = 13107, so 13106 is the last entry before the curve starts; 0.3 * 65535 =
    // 19660.5 is cut to 19660.
    EXPECT_EQ(t[13106], 19660);
    EXPECT_EQ(t[65535], 65535);
}

TEST(CInputOutputCurve, ClearInvertAndInnerPoints)
{
    CInputOutputCurve c;
    c.Clear(List{P(0.5, 0.5)});
    EXPECT_TRUE(c.linear);
    // Clear limits the coordinates to 0..1, which turns these two points into the identity again,
    // so linear is true.
    c.Clear(List{P(-0.5, 0), P(1, 2)});
    EXPECT_EQ(c.points, (List{P(0, 0), P(1, 1)}));
    EXPECT_TRUE(c.linear);

    c.Invert();
    EXPECT_EQ(c.points, (List{P(0, 1), P(1, 0)}));
    EXPECT_FALSE(c.linear);
    std::vector<double> t;
    c.GetCurve8(t);
    EXPECT_EQ(t[0], 255);
    EXPECT_NEAR(t[255], 0, 1e-9);
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(t[i], t[i - 1]) << i;

    c.Clear();
    // The new point lies on the diagonal, so the table stays the identity within rounding, yet
    // linear turns false: it does not describe the resulting shape.
    ASSERT_TRUE(c.Add(0.5, 0.5, 1));
    EXPECT_FALSE(c.linear);
    c.GetCurve8(t);
    for (int i = 0; i < 256; ++i)
        EXPECT_NEAR(t[i], i, 1e-6) << i;

    int i = -1;
    EXPECT_NEAR(c.VertexDistance(0.9, 0.9, &i), std::sqrt(0.02), 1e-12);
    EXPECT_EQ(i, 2);
    // The distance to the diagonal is 0.1 / sqrt(2) = sqrt(0.005).
    EXPECT_NEAR(c.LineDistance(0.25, 0.35, &i), std::sqrt(0.005), 1e-6);
    EXPECT_GE(i, 0);
}

TEST(CInputOutputCurve, EditingKeepsPointsInTheUnitSquare)
{
    CInputOutputCurve c;
    ASSERT_TRUE(c.Add(0.4, 0.6, 1));
    ASSERT_TRUE(c.Set(1.5, -2, 1));
    EXPECT_EQ(c.points[1], P(1, 0));
    // Add inserts before index 1, limits -1 to 0 and stores 0 for NaN.
    ASSERT_TRUE(c.Add(-1, NAN, 1));
    EXPECT_EQ(c.points[1], P(0, 0));
    ASSERT_TRUE(c.Add(0.7, 0.7, 4)); // appends
    EXPECT_EQ(c.points.size(), 5u);

    const List before = c.points;
    EXPECT_FALSE(c.Set(0.5, 0.5, 5));
    EXPECT_FALSE(c.Set(0.5, 0.5, -1));
    // With five points Add accepts index 5, which would append, so 6 is the first index refused;
    // Set already refuses 5.
    EXPECT_FALSE(c.Add(0.5, 0.5, 6));
    EXPECT_FALSE(c.Add(0.5, 0.5, -1));
    EXPECT_EQ(c.points, before);

    const struct
    {
        int i;
        // The first and last points must stay, so only inner indices can be removed.
        bool can;
    } removable[] = {{-1, false}, {0, false}, {1, true}, {3, true}, {4, false}, {5, false}};
    for (const auto& r : removable)
        EXPECT_EQ(c.CanRemove(r.i), r.can) << r.i;
    EXPECT_FALSE(c.Remove(0));
    EXPECT_FALSE(c.Remove(4));
    EXPECT_EQ(c.points, before);
    EXPECT_TRUE(c.Remove(2));
    EXPECT_EQ(c.points.size(), 4u);
}

TEST(CInputOutputCurve, PointsEditedDirectlyNeverWriteOutsideTheTable)
{
    const List cases[] = {
        {P(-3, -1), P(0.5, 7), P(4, 2)},
        {P(1.5, 0.5), P(-2, 0.5)},
        {P(NAN, 0.2), P(0.5, NAN), P(1, INFINITY)},
        {P(-1e300, 1e300), P(1e300, -1e300)},
    };
    for (const List& points : cases) {
        CInputOutputCurve c;
        c.points = points;
        // Writing to points bypasses the limits of Add and Set, so Edit has to cope with reversed,
        // huge, infinite and NaN coordinates.
        c.Edit();
        std::vector<double> t;
        c.GetCurve8(t);
        ASSERT_NO_FATAL_FAILURE(ExpectTableWithin(t, 256));
        c.GetCurve16(t);
        ASSERT_NO_FATAL_FAILURE(ExpectTableWithin(t, 65536));

        c.ForcePoints();
        for (const P& p : c.points) {
            // These comparisons are false for NaN, so ForcePoints must replace it too.
            EXPECT_TRUE(p.x >= 0 && p.x <= 1);
            EXPECT_TRUE(p.y >= 0 && p.y <= 1);
        }
    }
}

TEST(CLinearMapper, MapsBothWays)
{
    CLinearMapper m;
    // Without points the mapper returns its input unchanged.
    EXPECT_EQ(m.GetValue(37, 100), 37);
    EXPECT_EQ(m.GetPos(37, 100), 37);

    m.Add(0, 1);
    m.Add(0.5, 10);
    m.Add(1, 100);
    const struct
    {
        double x, value;
    } cases[] = {{50, 10}, {75, 55}, {150, 100}, {-10, 1}, {0, 1}, {100, 100}, {25, 5.5}};
    // Positions are stored as fractions of the range: 75 of 100 lies halfway between 0.5 and 1,
    // giving (10 + 100) / 2 = 55.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(m.GetValue(c.x, 100), c.value) << c.x;
        // Positions outside the range are held at the end values, so only those inside can be
        // recovered from the value.
        if (c.x >= 0 && c.x <= 100) {
            EXPECT_DOUBLE_EQ(m.GetPos(c.value, 100), c.x) << c.value;
        }
    }
    EXPECT_EQ(m.GetPos(500, 100), 100);
    EXPECT_EQ(m.GetPos(-5, 100), 0);

    m.Clear();
    EXPECT_EQ(m.GetValue(5, 10), 5);
}
