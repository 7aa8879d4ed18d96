#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/input/event_path.h"

using namespace vesk;

namespace {

using P = CVector2<double>;

} // namespace

// An inner vertex of a 5-point stroke moves by the full delta, its neighbours by sin(pi/4) of it, the
// ends stay.
TEST(EventPath, InnerVertexPullsItsNeighboursBySineWeights)
{
    const std::vector<P> saved{{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    std::vector<P> out;
    NPathStrokeTransform(saved, 2, {20, 10}, out);
    ASSERT_EQ(out.size(), 5u);
    const double w = std::sin(std::acos(-1.0) / 4);
    const double expected[5][2] = {{0, 0}, {10, 10 * w}, {20, 10}, {30, 10 * w}, {40, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[size_t(i)].x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(out[size_t(i)].y, expected[i][1], 1e-12) << i;
    }
    EXPECT_NEAR(w, 0.70710678, 1e-8);
}

// Dragging an end point turns and stretches the line about its other end: along the line the offsets
// scale, across it they keep their length.
TEST(EventPath, EndPointRotatesAndStretchesAboutTheOtherEnd)
{
    const std::vector<P> saved{{0, 0}, {5, 2}, {10, 0}};
    std::vector<P> out;
    NPathStrokeTransform(saved, 2, {0, 20}, out); // a quarter turn, twice as long
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0].x, 0, 1e-12);
    EXPECT_NEAR(out[0].y, 0, 1e-12);
    EXPECT_NEAR(out[1].x, -2, 1e-12); // 2 across the line, unchanged
    EXPECT_NEAR(out[1].y, 10, 1e-12); // 5 along it, doubled
    EXPECT_NEAR(out[2].x, 0, 1e-12);
    EXPECT_NEAR(out[2].y, 20, 1e-12);

    // The first point as the taken one pivots on the last.
    NPathStrokeTransform(saved, 0, {10, -10}, out);
    EXPECT_NEAR(out[0].x, 10, 1e-12);
    EXPECT_NEAR(out[0].y, -10, 1e-12);
    EXPECT_NEAR(out[2].x, 10, 1e-12);
    EXPECT_NEAR(out[2].y, 0, 1e-12);
}

// Degenerate inputs leave the points as saved: a vertex index out of range, a single point, and a
// zero-length line (whose stretch is 0, never a division by zero).
TEST(EventPath, DegenerateTransformsKeepThePoints)
{
    std::vector<P> out;
    const std::vector<P> line{{1, 2}, {3, 4}};
    for (int h : {-1, 2, 7}) {
        NPathStrokeTransform(line, h, {50, 50}, out);
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].x, 1);
        EXPECT_EQ(out[1].y, 4);
    }
    NPathStrokeTransform({{5, 5}}, 0, {9, 9}, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].x, 5);
    NPathStrokeTransform({{5, 5}, {5, 5}}, 1, {9, 9}, out);
    for (const P& p : out) {
        EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y));
        EXPECT_EQ(p.x, 5);
    }
}

TEST(EventPath, PressureDragStaysInRange)
{
    const double cases[][3] = {{0.5, 10, 0.6}, {0.5, -10, 0.4}, {0.5, 1000, 1}, {0.5, -1000, 0}, {1, 0, 1}};
    for (const auto& c : cases)
        EXPECT_NEAR(NPathDragPressure(c[0], c[1]), c[2], 1e-12) << c[0] << " " << c[1];
}
