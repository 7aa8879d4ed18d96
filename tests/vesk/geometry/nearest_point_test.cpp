/*
 * Checks searches for the nearest place on a polyline, on a Bezier path and among vertices, then
 * the sampling of edge heights per integer x and the growing of polygons. The searches return the
 * distance and pass the place back through pointers, as an index with a foot point or as a side
 * with a parameter. Path results are checked by evaluating the path again at the reported place,
 * so distance and place have to agree.
 */
#include "vesk/geometry/nearest_point.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;

double DistanceAt(const CBezierPath& path, int side, double t, double x, double y)
{
    double px = 0, py = 0;
    EXPECT_TRUE(path.GetPos(side, t, &px, &py));
    return std::hypot(px - x, py - y);
}

} // namespace

TEST(NearestPos, OnAPolyline)
{
    const List list = {P(0, 0), P(10, 0), P(10, 10)};
    const struct
    {
        double x, y;
        bool closed;
        int index;
        double distance;
        P foot;
    } cases[] = {
        {5, 3, false, 0, 3, P(5, 0)},
        {12, 5, false, 1, 2, P(10, 5)},
        {-3, 5, false, 1, 13, P(10, 5)},
        {-3, 5, true, 2, std::sqrt(32.0), P(1, 1)}, // the closing segment is nearer
    };
    for (const auto& c : cases) {
        int index = -2;
        double fx = 0, fy = 0;
        EXPECT_NEAR(NearestPos(list, c.closed, c.x, c.y, &index, &fx, &fy), c.distance, 1e-9);
        EXPECT_EQ(index, c.index);
        EXPECT_NEAR(fx, c.foot.x, 1e-9);
        EXPECT_NEAR(fy, c.foot.y, 1e-9);
    }
    // Beyond the ends of every segment: no foot at all.
    int index = 5;
    // A result of 0 can mean a point on the line or no foot at all; only the index of -1 tells
    // them apart. The foot pointers may be null.
    EXPECT_EQ(NearestPos(list, false, -5, -5, &index, nullptr, nullptr), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(NearestPos(List{}, true, 1, 1, &index, nullptr, nullptr), 0);
    EXPECT_EQ(index, -1);
}

TEST(NearestPos, OnABezierPath)
{
    CBezierPath path;
    int side = -1;
    double t = -1;
    EXPECT_EQ(NearestPos(&path, 3, 4, &side, &t), 0);
    // An empty path reports side 0 rather than -1, unlike an empty polyline.
    EXPECT_EQ(side, 0);
    EXPECT_EQ(t, 0);

    path.SetM(0, 0);
    path.AddL(100, 0);
    path.AddC(150, 0, 150, 100, 100, 100);
    const struct
    {
        double x, y;
        int side;
        double maxDistance;
    } cases[] = {{140, 50, 1, 2.6}, {30, -2, 0, 2.1}, {70, 0, 0, 0.5}, {137.5, 50, 1, 0.5}};
    for (const auto& c : cases) {
        const double d = NearestPos(&path, c.x, c.y, &side, &t);
        EXPECT_EQ(side, c.side) << c.x << "," << c.y;
        EXPECT_LE(d, c.maxDistance) << c.x << "," << c.y;
        EXPECT_NEAR(d, DistanceAt(path, side, t, c.x, c.y), 1e-9) << c.x << "," << c.y;
    }

    // A side too short for refinement samples: the place reported is the one whose distance is reported.
    CBezierPath shortSide;
    shortSide.AddL(0.8, 0);
    const double d = NearestPos(&shortSide, 0.8, 0, &side, &t);
    EXPECT_NEAR(d, DistanceAt(shortSide, side, t, 0.8, 0), 1e-12);
    EXPECT_LT(d, 0.2);
}

TEST(NearestVertex, IndexAndDistance)
{
    int index = -1;
    EXPECT_EQ(NearestVertex({P(0, 0), P(10, 0), P(3, 4)}, 3, 7, &index), 3);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(NearestVertex({}, 6, 0, &index), 0);
    EXPECT_EQ(index, 0);
}

TEST(MappingEdgeY, WritesCoveredIntegers)
{
    std::vector<double> v(10, -1);
    // The line rises by 1 per step, so x = 1, 2 and 3 get 0.5, 1.5 and 2.5; entries outside the
    // segment keep their old value.
    MappingEdgeY(P(0.5, 0), P(3.5, 3), v.data(), 10, false);
    EXPECT_EQ(v, (std::vector<double>{-1, 0.5, 1.5, 2.5, -1, -1, -1, -1, -1, -1}));

    v.assign(10, 6);
    // With true the larger value stays: the segment gives 5, 6 and 7 at x = 2 to 4, and only the 7
    // exceeds the 6 already there.
    MappingEdgeY(P(2, 5), P(4, 7), v.data(), 10, true);
    EXPECT_EQ(v, (std::vector<double>{6, 6, 6, 6, 7, 6, 6, 6, 6, 6}));

    // Segments that do not lie within 0 <= a.x < b.x < width are skipped.
    const P skipped[][2] = {{P(-0.5, 1), P(3, 1)}, {P(3, 1), P(3, 2)},   {P(5, 1), P(2, 1)},
                            {P(5, 1), P(10, 1)},   {P(0.5, 1), P(1, 1)}, {P(NAN, 1), P(3, 1)}};
    for (const auto& s : skipped) {
        v.assign(10, -1);
        MappingEdgeY(s[0], s[1], v.data(), 10, false);
        EXPECT_EQ(v, std::vector<double>(10, -1)) << s[0].x << " " << s[1].x;
    }

    v.assign(4, 0);
    MappingEdgeY(List{P(0, 0), P(1, 10), P(3, 30)}, v.data(), 4, false);
    EXPECT_EQ(v, (std::vector<double>{0, 10, 20, 30}));
    // One point makes no segment, so the values of the previous call remain.
    MappingEdgeY(List{P(0, 5)}, v.data(), 4, false);
    EXPECT_EQ(v, (std::vector<double>{0, 10, 20, 30}));
}

TEST(CPoints, ExtendPointsGrowsAPolygon)
{
    List out;
    EXPECT_TRUE(CPoints::ExtendPoints({P(0, 0), P(10, 0), P(10, 10), P(0, 10)}, out, 2, 2));
    // Each edge moves outward and neighbours are intersected again. The result starts with the
    // corner that came from the second input point, so the order is shifted by one.
    EXPECT_EQ(out, (List{P(12, -2), P(12, 12), P(-2, 12), P(-2, -2)}));

    List self = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    EXPECT_TRUE(CPoints::ExtendPoints(self, self, 1, 3));
    EXPECT_EQ(self, (List{P(11, -3), P(11, 13), P(-1, 13), P(-1, -3)}));

    // Two neighbouring edges on one line stay parallel when moved: no corner between them.
    EXPECT_FALSE(CPoints::ExtendPoints({P(0, 0), P(5, 0), P(10, 0), P(10, 10), P(0, 10)}, out, 2, 2));
    // The list still has one entry per input point after a failure, so the return value must be
    // checked, not the size.
    EXPECT_EQ(out.size(), 5u);

    EXPECT_TRUE(CPoints::ExtendPoints({}, out, 2, 2));
    EXPECT_TRUE(out.empty());
}
