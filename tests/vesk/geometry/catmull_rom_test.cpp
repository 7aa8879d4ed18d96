/*
 * Checks Catmull-Rom interpolation and stroke resampling, then the CPoints helpers for lists of
 * points, against values worked out by hand. The tests go from single interpolated values, through
 * the number of points for a length, to whole strokes. No test shares state with another, but
 * within a test an output list is often reused, which also shows that old contents do not leak
 * into the next result. ExpectNear serves the predicted points where rounding may creep in; other
 * results are compared with ==.
 */
#include "vesk/geometry/catmull_rom.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;

bool Contains(const List& list, const P& p)
{
    return std::find(list.begin(), list.end(), p) != list.end();
}

void ExpectNear(const P& a, const P& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
}

} // namespace

TEST(CCatmullRom, InterpolatesThroughItsControlValues)
{
    // Evenly spaced control values give a straight line, so t = 0.5 lands halfway between the two
    // middle values, 1 and 2.
    EXPECT_EQ(CCatmullRom::Interp(0.0, 1.0, 2.0, 3.0, 0.5), 1.5);
    for (double t : {0.0, 0.3, 0.7, 1.0})
        EXPECT_EQ(CCatmullRom::Interp(4.0, 4.0, 4.0, 4.0, t), 4.0);
    const P a(-3.5, 7), b(1.25, -2), c(9, 4.75), d(12, 30);
    // The segment runs from the second control point to the third. The outer two only bend it, so
    // t = 0 and t = 1 must give b and c whatever a and d are.
    EXPECT_EQ(CCatmullRom::Interp(a, b, c, d, 0), b);
    EXPECT_EQ(CCatmullRom::Interp(a, b, c, d, 1), c);
}

TEST(CCatmullRom, SubdivNumSteps)
{
    const struct
    {
        double length;
        // The count does not grow steadily with the length: 16 and 30 give half the length (8 and
        // 15), while 31 gives a fifth, rounded down to 6. The last case pins the upper limit of 1
        // << 20, without which 1e300 would not fit an int.
        int points;
    } cases[] = {{1.9, 1}, {2, 5}, {15, 5}, {16, 8}, {30, 15}, {31, 6}, {1e300, 1 << 20}};
    for (const auto& c : cases)
        EXPECT_EQ(CCatmullRom::SubdivNum(c.length), c.points) << c.length;
}

TEST(CCatmullRom, CreateStrokeWorkedExample)
{
    List out;
    // The output has samples at t = 0, 0.25, 0.5 and 0.75 plus the end point. With the end points
    // doubled as missing neighbours, t = 0.25 gives 0.5 * (10 * 0.25 + 30 * 0.0625 - 20 *
    // 0.015625) = 2.03125.
    CCatmullRom::CreateStroke({P(0, 0), P(10, 0)}, out, 3, false);
    const List expected = {P(0, 0), P(2.03125, 0), P(5, 0), P(7.96875, 0), P(10, 0)};
    EXPECT_EQ(out, expected);
}

TEST(CCatmullRom, CreateStrokePassesThroughEveryPoint)
{
    const List in = {P(0, 0), P(40, 10), P(60, 60), P(10, 80), P(-20, 30)};
    for (bool closed : {false, true}) {
        for (double step : {0.0, 1.0, 7.5}) {
            List out;
            // A step of 0 is among the inputs: the call must still end and keep every input point.
            CCatmullRom::CreateStroke(in, out, step, closed);
            for (const P& p : in)
                EXPECT_TRUE(Contains(out, p)) << "closed " << closed << " step " << step;
            // A closed stroke repeats its first point at the end, so the closing segment is
            // complete.
            EXPECT_EQ(out.back(), closed ? in.front() : in.back());
            EXPECT_EQ(out.front(), in.front());
        }
    }
    // Resampling a list into itself gives the same as into another list.
    List self = in, other;
    // Input and output are the same list here, so emptying the output before the input has been
    // read would lose the points.
    CCatmullRom::CreateStroke(self, self, 2, true);
    CCatmullRom::CreateStroke(in, other, 2, true);
    EXPECT_EQ(self, other);
}

TEST(CCatmullRom, CreateStrokeDegenerateLists)
{
    // The list starts non-empty so that the check below proves the call clears it even when there
    // is nothing to draw.
    List out = {P(1, 1)};
    CCatmullRom::CreateStroke({}, out, 1, false);
    EXPECT_TRUE(out.empty());
    for (bool closed : {false, true}) {
        CCatmullRom::CreateStroke({P(3, 4)}, out, 1, closed);
        EXPECT_TRUE(out.empty());
    }
    // A segment of zero length contributes nothing, not even its start; the end point still closes the list.
    CCatmullRom::CreateStroke({P(5, 5), P(5, 5)}, out, 1, false);
    EXPECT_EQ(out, (List{P(5, 5)}));
    CCatmullRom::CreateStroke({P(5, 5), P(5, 5), P(5, 5)}, out, 0, true);
    EXPECT_EQ(out, (List{P(5, 5)}));
}

TEST(CPoints, ClampAndPredictBeyondTheEnds)
{
    const List line = {P(0, 0), P(10, 0), P(20, 0)};
    // Past the end the prediction goes a quarter of the last segment further: 20 + 10 / 4 = 22.5.
    // How far the index lies outside makes no difference, so 3 and 7 agree.
    EXPECT_EQ(CPoints::PredictPoint(line, 3), P(22.5, 0));
    EXPECT_EQ(CPoints::PredictPoint(line, 7), P(22.5, 0));
    ExpectNear(CPoints::PredictPoint(line, -1), P(-2.5, 0));
    EXPECT_EQ(CPoints::PredictPoint(line, 1), P(10, 0));
    // Two points show no turn to continue, so the nearer end itself is returned.
    EXPECT_EQ(CPoints::PredictPoint({P(1, 2), P(5, 6)}, 2), P(5, 6));
    EXPECT_EQ(CPoints::PredictPoint({P(1, 2), P(5, 6)}, -1), P(1, 2));
    EXPECT_EQ(CPoints::PredictPoint({}, 0), P(0, 0));
    // A right turn continues turning: after (0,0) -> (10,0) -> (10,10) the next step heads left.
    ExpectNear(CPoints::PredictPoint({P(0, 0), P(10, 0), P(10, 10)}, 3), P(7.5, 10));

    EXPECT_EQ(CPoints::ClampPoint(line, -5), P(0, 0));
    EXPECT_EQ(CPoints::ClampPoint(line, 9), P(20, 0));
    EXPECT_EQ(CPoints::ClampPoint({}, 0), P(0, 0));
}

TEST(CPoints, OrientationAndConvexity)
{
    const List square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    const List reversed(square.rbegin(), square.rend());
    const List notch = {P(0, 0), P(10, 0), P(5, 3), P(10, 10), P(0, 10)};
    const struct
    {
        List list;
        // The sign follows the order of the points: the square's order gives -1 and its reverse 1.
        // The notch keeps the square's order but turns the other way at (5, 3), hence convex -1.
        // Points on one line, or fewer than three, give 0 for both.
        int clockWise;
        int convex;
    } cases[] = {
        {square, -1, 1},
        {reversed, 1, 1},
        {notch, -1, -1},
        {{P(0, 0), P(5, 0), P(10, 0)}, 0, 0},
        {{P(0, 0), P(5, 5)}, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CPoints::ClockWise(c.list), c.clockWise);
        EXPECT_EQ(CPoints::Convex(c.list), c.convex);
    }
}

TEST(CPoints, InsideOutside)
{
    const List square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    const List triangle = {P(0, 0), P(10, 0), P(0, 10)};
    const struct
    {
        const List* list;
        double x, y;
        int result;
    } cases[] = {
        {&square, 5, 5, 1},
        {&square, 15, 5, -1},
        {&square, 10, 5, 1},  // on an edge
        {&square, 0, 0, 1},   // on a corner
        {&square, 15, 0, -1}, // on the line of the top edge
        {&triangle, 2, 2, 1},
        // On the line of the hypotenuse, beyond the triangle: that edge says nothing, the others disagree.
        {&triangle, -10, 20, -1},
        {&triangle, 20, -10, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPoints::InsideOutside(*c.list, c.x, c.y), c.result) << c.x << ", " << c.y;
    EXPECT_EQ(CPoints::InsideOutside({P(0, 0), P(1, 1)}, 0.5, 0.5), 0);
}

TEST(CPoints, CullKeepsTheEnds)
{
    List list = {P(0, 0), P(0.5, 0), P(2, 0), P(2.2, 0)};
    // (0.5, 0) is closer than 1 to the kept start and goes. (2.2, 0) is only 0.2 from (2, 0) but
    // stays because it is the last point.
    CPoints::Cull(list, 1);
    EXPECT_EQ(list, (List{P(0, 0), P(2, 0), P(2.2, 0)}));
    List two = {P(0, 0), P(0.1, 0)};
    CPoints::Cull(two, 1);
    EXPECT_EQ(two.size(), 2u);
}

TEST(CPoints, LookupsAndBounds)
{
    const List list = {P(3, 4), P(-1, 2), P(3, 4), P(8, -6)};
    EXPECT_EQ(CPoints::SameCoord(list, P(3, 4)), 0);
    EXPECT_EQ(CPoints::SameCoord(list, P(8, -6)), 3);
    EXPECT_EQ(CPoints::SameCoord(list, P(8, 6)), -1);
    EXPECT_EQ(CPoints::SameCoord({}, P(0, 0)), -1);

    double d = -1;
    EXPECT_EQ(CPoints::NearestIndex(list, 3, 7, &d), 0); // tie with index 2: the earlier wins
    EXPECT_EQ(d, 3);
    // An empty list also reports index 0, so the index alone does not prove that a point exists.
    EXPECT_EQ(CPoints::NearestIndex({}, 3, 7, &d), 0);
    EXPECT_EQ(d, 0);

    const FRECT r = CPoints::MaxRect(list);
    EXPECT_EQ(r.x, -1);
    EXPECT_EQ(r.y, -6);
    EXPECT_EQ(r.width, 9);
    EXPECT_EQ(r.height, 10);
    EXPECT_TRUE(CPoints::MaxRect({}).IsNull());

    EXPECT_EQ(CPoints::Area(P(0, 0), P(4, 0), P(0, 3)), 6);
    // Swapping two corners reverses the winding, yet the area stays positive: 4 * 3 / 2 = 6.
    EXPECT_EQ(CPoints::Area(P(0, 0), P(0, 3), P(4, 0)), 6);
}
