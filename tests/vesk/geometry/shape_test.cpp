/*
 * Checks the generators that fill a vertex list with rectangles, rounded rectangles, ellipses,
 * polygons, stars and thick lines, the two-outline frame band, and the line geometry for
 * crossings, distances and projections. Expected lists also fix the starting point and the
 * direction of travel, so reordering vertices fails even if the drawn shape is the same. Exact
 * comparison is used where the arithmetic gives exact values, and a small tolerance where angles
 * or square roots enter. Several tests reuse one shape for many calls and so also show which
 * generators replace the old vertices and which append.
 */
#include "vesk/geometry/shape.h"

#include "vesk/geometry/catmull_rom.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;

const double kPi = std::acos(-1.0);

// Compares lists point by point within eps. The size check must come first, as the loop indexes
// both lists by the length of got. A failing ASSERT leaves this helper alone; the calling test
// goes on.
void ExpectNear(const List& got, const List& want, double eps = 1e-9)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, eps) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, eps) << "point " << i;
    }
}

double Distance(const P& a, const P& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

TEST(CShape, Rectangles)
{
    CShape s;
    // Arguments are the centre, the full width and height, and the angle, so the corners lie at
    // plus and minus half the size.
    s.Rect(0, 0, 10, 4, 0);
    EXPECT_EQ(s.vertex, (List{P(-5, -2), P(5, -2), P(5, 2), P(-5, 2)}));
    // A quarter turn takes (x, y) to (-y, x), so the first corner (-5, -2) lands at (2, -5). The
    // vertex order turns with the shape and still starts at the same corner.
    s.Rect(0, 0, 10, 4, kPi / 2);
    EXPECT_NEAR(s.vertex[0].x, 2, 1e-12);
    EXPECT_NEAR(s.vertex[0].y, -5, 1e-12);

    // Corners alternate with side midpoints, starting at the top left.
    s.Rect8(10, 20, 4, 2, 0);
    EXPECT_EQ(s.vertex,
              (List{P(8, 19), P(10, 19), P(12, 19), P(12, 20), P(12, 21), P(10, 21), P(8, 21), P(8, 20)}));

    CShape r;
    // With a rounding ratio of 0 the result must equal the plain rectangle exactly, without extra
    // points at the corners.
    r.RoundRect(3, 4, 30, 20, 0.3, 0);
    s.Rect(3, 4, 30, 20, 0.3);
    EXPECT_EQ(r.vertex, s.vertex);
}

TEST(CShape, RoundRectangles)
{
    // An arc of 16 steps has 15 inner points and two ends. If the straight parts vanish,
    // neighbouring arcs share their ends, which gives 4 + 4 * 15 = 64 points. With straight parts
    // on all sides the ends stay separate, which gives 8 + 4 * 15 = 68.
    const struct
    {
        double w, h, ratio;
        size_t points;
    } cases[] = {
        {100, 100, 1, 4 + 4 * 15},   // quarter arcs of 16 steps, no straight parts
        {1000, 1000, 1, 4 + 4 * 97}, // 98 steps
        {200, 100, 0.5, 8 + 4 * 15}, // straight parts on all four sides
    };
    for (const auto& c : cases) {
        CShape s;
        s.RoundRect(0, 0, c.w, c.h, 0, c.ratio);
        EXPECT_EQ(s.vertex.size(), c.points) << c.w;
        // The outline starts where the top left arc meets the top edge. For 200 by 100 at ratio
        // 0.5 the radius is 50 * 0.5 = 25, so the first point is (-75, -50).
        EXPECT_EQ(s.vertex[0], P(-c.w / 2 + std::min(c.w, c.h) / 2 * c.ratio, -c.h / 2));
        EXPECT_EQ(CPoints::ClockWise(s.vertex), -1); // right along the top, then down
        EXPECT_EQ(CPoints::Convex(s.vertex), 1);
        for (const P& p : s.vertex) {
            EXPECT_LE(std::fabs(p.x), c.w / 2 + 1e-9);
            EXPECT_LE(std::fabs(p.y), c.h / 2 + 1e-9);
        }
    }
    // Turning moves the outline about its centre.
    CShape straight, turned;
    straight.RoundRect(50, 50, 40, 20, 0, 0.5);
    turned.RoundRect(50, 50, 40, 20, kPi, 0.5);
    ASSERT_EQ(straight.vertex.size(), turned.vertex.size());
    for (size_t i = 0; i < straight.vertex.size(); ++i) {
        EXPECT_NEAR(turned.vertex[i].x, 100 - straight.vertex[i].x, 1e-9);
        EXPECT_NEAR(turned.vertex[i].y, 100 - straight.vertex[i].y, 1e-9);
    }
}

TEST(CShape, Ellipses)
{
    // Larger shapes get more points. The long form takes two diameters and an angle, the short one
    // a radius, and both must choose the same count for the same circle.
    const struct
    {
        double diameter;
        size_t points;
    } cases[] = {{10, 32}, {200, 78}, {10000, 512}};
    for (const auto& c : cases) {
        CShape a, b;
        a.Ellipse(5, 6, c.diameter, c.diameter, 0);
        b.Ellipse(5, 6, c.diameter / 2);
        EXPECT_EQ(a.vertex.size(), c.points);
        EXPECT_EQ(b.vertex.size(), c.points);
        EXPECT_EQ(a.vertex[0], P(5 + c.diameter / 2, 6));
        EXPECT_GT(a.vertex[1].y, 6); // the angle grows toward +y
        for (const P& p : b.vertex)
            EXPECT_NEAR(Distance(p, P(5, 6)), c.diameter / 2, 1e-9);
    }
    CShape e;
    e.Ellipse(0, 0, 40, 20, kPi / 2);
    EXPECT_NEAR(e.vertex[0].x, 0, 1e-12);
    EXPECT_NEAR(e.vertex[0].y, 20, 1e-12);

    // n = 2 is an ellipse; a larger n pushes the diagonal point toward the corner.
    CShape round, square;
    round.SuperEllipse(0, 0, 20, 20, 2, 0);
    square.SuperEllipse(0, 0, 20, 20, 8, 0);
    ASSERT_EQ(round.vertex.size(), 512u);
    ASSERT_EQ(square.vertex.size(), 512u);
    // Point 64 of 512 is an eighth of the way round, on the diagonal. There a circle of radius 10
    // has x of about 7.07, while exponent 8 gives 10 / 2^(1/8), about 9.17.
    EXPECT_NEAR(Distance(round.vertex[64], P(0, 0)), 10, 1e-9);
    EXPECT_GT(square.vertex[64].x, round.vertex[64].x);
    EXPECT_EQ(square.vertex[0], P(10, 0));
}

TEST(CShape, PolygonsAndStars)
{
    CShape s;
    s.vertex = {P(1, 1)};
    // Fewer than three corners make no polygon, and the existing list is left alone.
    s.NAngle(0, 0, 2, 10, 0);
    EXPECT_EQ(s.vertex.size(), 1u);
    s.NAngle(0, 0, 3, 10, 0);
    ASSERT_EQ(s.vertex.size(), 4u); // appended to what was there
    EXPECT_NEAR(s.vertex[1].x, 0, 1e-12);
    EXPECT_NEAR(s.vertex[1].y, -10, 1e-12);

    // Gear replaces the list where NAngle appends: the four points from before are gone even
    // though zero teeth yield nothing.
    s.Gear(0, 0, 10, 0.5, 0);
    EXPECT_TRUE(s.vertex.empty());
    s.Gear(100, 100, 10, 0.5, 5);
    // Each tooth adds a tip and a notch, so five teeth give ten points, alternating between radius
    // 10 and 10 * 0.5 = 5.
    ASSERT_EQ(s.vertex.size(), 10u);
    EXPECT_NEAR(s.vertex[0].x, 100, 1e-12);
    EXPECT_NEAR(s.vertex[0].y, 90, 1e-12);
    for (size_t i = 0; i < s.vertex.size(); ++i)
        EXPECT_NEAR(Distance(s.vertex[i], P(100, 100)), i % 2 ? 5 : 10, 1e-9);

    // Closing appends a copy of the first point; an empty list has none to copy and stays empty.
    s.CloseVertex();
    EXPECT_EQ(s.vertex.size(), 11u);
    EXPECT_EQ(s.vertex.back(), s.vertex.front());
    CShape empty;
    empty.CloseVertex();
    EXPECT_TRUE(empty.vertex.empty());
}

TEST(CShape, ThickLines)
{
    CShape s;
    // Both ends coincide, so there is no direction to take a normal from. Four copies of the point
    // come back, which keeps the vertex count at four and avoids dividing by a zero length.
    s.NLine(3, 4, 2, 3, 4, 5);
    EXPECT_EQ(s.vertex, (List{P(3, 4), P(3, 4), P(3, 4), P(3, 4)}));

    // The normal of a line to the right points down the canvas.
    s.NLine(0, 0, 2, 10, 0, 3);
    ExpectNear(s.vertex, {P(0, 2), P(0, -2), P(10, -3), P(10, 3)});
    // Each end is pushed outward by its own half width: 0 - 2 = -2 at the start and 10 + 3 = 13 at
    // the end.
    s.NLineCap(0, 0, 2, 10, 0, 3);
    ExpectNear(s.vertex, {P(-2, 2), P(-2, -2), P(13, -3), P(13, 3)});
    s.NLineTri(0, 0, 10, 0, 2);
    ExpectNear(s.vertex, {P(0, 2), P(0, -2), P(10, 0)});
    // The widest place lies at the given fraction of the length, 0.25 * 10 = 2.5.
    s.NLineDia(0, 0, 10, 0, 2, 0.25);
    ExpectNear(s.vertex, {P(0, 0), P(2.5, 2), P(10, 0), P(2.5, -2)});

    // The full-width section of the hexagon keeps its length inside the segment.
    const struct
    {
        double c, l, a, b;
    } hexa[] = {{0.5, 0.2, 4, 6}, {0.05, 0.4, 0, 4}, {0.9, 0.4, 6, 10}};
    for (const auto& h : hexa) {
        s.NLineHexa(0, 0, 10, 0, 1, h.c, h.l);
        ExpectNear(s.vertex, {P(0, 0), P(h.a, 1), P(h.b, 1), P(10, 0), P(h.b, -1), P(h.a, -1)});
    }
}

TEST(CShape, ThickPolylines)
{
    CShape s;
    s.vertex = {P(1, 1)};
    // One point makes no line, and here the old list is cleared rather than kept.
    s.NLine(List{P(0, 0)}, 2);
    EXPECT_TRUE(s.vertex.empty());

    // For a polyline the number is the full width, so each side is offset by 1, unlike the half
    // widths of the form with two end points. The outline runs along one side to the end and back
    // along the other, with one joined point per vertex and side.
    s.NLine(List{P(0, 0), P(10, 0), P(10, 10)}, 2);
    ExpectNear(s.vertex, {P(0, 1), P(9, 1), P(9, 10), P(11, 10), P(11, -1), P(0, -1)});

    // Doubling back: the offset lines are parallel and the join falls back to the incoming edge's offset.
    s.NLine(List{P(0, 0), P(10, 0), P(0, 0)}, 2);
    ExpectNear(s.vertex, {P(0, 1), P(10, 1), P(0, -1), P(0, 1), P(10, -1), P(0, -1)});

    // A sharp turn is bevelled: two points at the vertex on each side and no spike.
    const List sharp = {P(0, 0), P(100, 0), P(0, 5)};
    // The lines meet at about 2.9 degrees, where a mitre would reach about 40 units from (100, 0).
    // Cutting it off costs one more point on each side, so 6 becomes 8. In the gentler turn below
    // the mitre is about 7 units long and stays.
    s.NLine(sharp, 2);
    EXPECT_EQ(s.vertex.size(), 8u);
    for (const P& p : s.vertex)
        EXPECT_LE(std::min({Distance(p, sharp[0]), Distance(p, sharp[1]), Distance(p, sharp[2])}), 10.0);
    // A gentle turn keeps its mitre.
    s.NLine(List{P(0, 0), P(100, 0), P(0, 30)}, 2);
    EXPECT_EQ(s.vertex.size(), 6u);

    // Start and end coincide, which leaves two distinct points and no area to frame.
    s.NFrame(List{P(0, 0), P(10, 0), P(0, 0)}, 2);
    EXPECT_TRUE(s.vertex.empty());
    // The result is one list: the inner ring closed by its first point, then the outer ring in the
    // opposite direction, also closed. That makes 5 + 5 points.
    s.NFrame(List{P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)}, 2);
    ExpectNear(s.vertex, {P(1, 1), P(9, 1), P(9, 9), P(1, 9), P(1, 1), P(-1, -1), P(-1, 11), P(11, 11),
                          P(11, -1), P(-1, -1)});
}

TEST(CShape2, FrameBand)
{
    const List square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    const List reversed(square.rbegin(), square.rend());
    CShape2 s;
    // With true the polygon itself is the outer edge and the whole width of 2 goes inward. With
    // false, further down, the width is split into 1 inward and 1 outward. The inner ring runs
    // opposite to the outer one.
    s.Frame(square, 2, true);
    ASSERT_EQ(s.outline.size(), 2u);
    EXPECT_EQ(s.outline[1], square);
    ExpectNear(s.outline[0], {P(2, 8), P(8, 8), P(8, 2), P(2, 2)});

    // The inset points into the polygon whatever its orientation.
    s.Frame(reversed, 2, true);
    ExpectNear(s.outline[1], reversed);
    ExpectNear(s.outline[0], {P(2, 2), P(8, 2), P(8, 8), P(2, 8)});

    // Inset joins that fall outside the polygon are dropped.
    s.Frame(square, 12, true);
    EXPECT_TRUE(s.outline[0].empty());
    EXPECT_EQ(s.outline[1].size(), 4u);

    s.Frame(square, 2, false);
    ExpectNear(s.outline[0], {P(1, 9), P(9, 9), P(9, 1), P(1, 1)});
    ExpectNear(s.outline[1], {P(-1, -1), P(11, -1), P(11, 11), P(-1, 11)});

    // Both outlines exist even for an empty polygon, so indexing 0 and 1 stays valid.
    s.Frame({}, 2, true);
    ASSERT_EQ(s.outline.size(), 2u);
    EXPECT_TRUE(s.outline[0].empty() && s.outline[1].empty());
}

TEST(CLine, Cross)
{
    const CLine horizontal(0, 5, 10, 5), vertical(3, 0, 3, 10), diagonal(0, 0, 10, 10), anti(0, 10, 10, 0),
        parallel(0, 1, 10, 11), horizontal2(0, 7, 4, 7), vertical2(8, 1, 8, 2), point(2, 2, 2, 2);
    // Nearly horizontal: its slope underflows to 0 and would divide by zero.
    const CLine flat(0, 0, 1e300, 1e-300);
    const struct
    {
        const CLine* a;
        const CLine* b;
        bool crosses;
        P at;
    } cases[] = {
        {&horizontal, &vertical, true, P(3, 5)}, {&vertical, &horizontal, true, P(3, 5)},
        {&diagonal, &anti, true, P(5, 5)},       {&horizontal, &diagonal, true, P(5, 5)},
        {&diagonal, &horizontal, true, P(5, 5)}, {&vertical, &diagonal, true, P(3, 3)},
        {&diagonal, &vertical, true, P(3, 3)},   {&diagonal, &parallel, false, {}},
        {&horizontal, &horizontal2, false, {}},  {&vertical, &vertical2, false, {}},
        {&point, &vertical, true, P(3, 2)}, // a single point counts as a horizontal line
        {&flat, &horizontal, false, {}},
    };
    for (const auto& c : cases) {
        // The marker value shows that the output is left untouched when there is no crossing.
        P out(-7, -7);
        EXPECT_EQ(c.a->Cross(c.b, &out), c.crosses);
        EXPECT_EQ(out, c.crosses ? c.at : P(-7, -7)) << c.a->p1.x << "," << c.a->p1.y;
    }

    P out;
    const CLine range(4, 0, 6, 0);
    EXPECT_TRUE(diagonal.CrossBetween(&anti, &range, &out));
    const CLine farRange(20, 0, 30, 0);
    // The crossing (5, 5) falls outside 20 to 30, so the answer is false, yet out holds the
    // crossing afterwards. Callers must go by the return value.
    EXPECT_FALSE(diagonal.CrossBetween(&anti, &farRange, &out));
    EXPECT_EQ(out, P(5, 5));
}

TEST(CLine, DistanceMirrorAndProjection)
{
    P foot;
    const P u(9, 9);
    // A line without length has no direction; the distance is then the largest finite double and
    // the foot is the point itself.
    EXPECT_EQ(CLine(2, 3, 2, 3).VerticalDistance(&u, &foot), 1.7976931348623157e308);
    EXPECT_EQ(foot, P(2, 3));
    const P v(7, 100);
    // The foot (3, 100) lies far beyond the segment's end at y = 10, so the distance is measured
    // to the endless line.
    EXPECT_EQ(CLine(3, 0, 3, 10).VerticalDistance(&v, &foot), 4);
    EXPECT_EQ(foot, P(3, 100));
    EXPECT_EQ(CLine(0, 1, 10, 1).VerticalDistance(&v, &foot), 99);
    EXPECT_EQ(foot, P(7, 1));
    const P w(0, 10);
    EXPECT_NEAR(CLine(0, 0, 10, 10).VerticalDistance(&w, &foot), std::sqrt(50.0), 1e-12);
    EXPECT_NEAR(foot.x, 5, 1e-12);
    EXPECT_NEAR(foot.y, 5, 1e-12);

    P mirror;
    CLine(0, 0, 10, 10).VerticalOpposite(&w, &mirror);
    EXPECT_NEAR(mirror.x, 10, 1e-12);
    EXPECT_NEAR(mirror.y, 0, 1e-12);
    // The mirror image is twice the foot minus the point: 2 * 3 - 7 = -1.
    CLine(3, 0, 3, 10).VerticalOpposite(&v, &mirror);
    EXPECT_EQ(mirror, P(-1, 100));

    const CLine seg(0, 0, 10, 0);
    // What counts is the projection onto the line, ends included: (5, 30) is far away but projects
    // to 5, while (11, 5) projects past the end.
    for (const P& p : {P(0, 0), P(10, 0), P(5, 0), P(5, 30)})
        EXPECT_TRUE(seg.Between(&p)) << p.x << "," << p.y;
    for (const P& p : {P(-0.1, 0), P(10.1, 0), P(11, 5)})
        EXPECT_FALSE(seg.Between(&p)) << p.x << "," << p.y;

    CLine moved(0, 0, 10, 0);
    moved.MoveParallel(2);
    EXPECT_NEAR(moved.p1.y, 2, 1e-12);
    EXPECT_NEAR(moved.p2.y, 2, 1e-12);
    EXPECT_NEAR(moved.p2.x, 10, 1e-12);
}

TEST(CLine, CutsAtAbscissaAndOrdinate)
{
    P out(-1, -1);
    // On the line y = 2x, the cut at x = 5 gives y = 10, and the cut at y = 5 gives x = 2.5.
    EXPECT_TRUE(CLine::CrossVertical(P(0, 0), P(10, 20), 5, out));
    EXPECT_EQ(out, P(5, 10));
    EXPECT_TRUE(CLine::CrossHorizontal(P(0, 0), P(10, 20), 5, out));
    EXPECT_EQ(out, P(2.5, 5));
    EXPECT_TRUE(CLine::CrossHorizontal(P(4, 0), P(4, 20), 5, out)); // vertical line
    EXPECT_EQ(out, P(4, 5));

    // Parallel to the cut, or a single point: no result, out untouched.
    out = P(-1, -1);
    EXPECT_FALSE(CLine::CrossVertical(P(4, 0), P(4, 20), 5, out));
    EXPECT_FALSE(CLine::CrossHorizontal(P(0, 3), P(10, 3), 5, out));
    EXPECT_FALSE(CLine::CrossVertical(P(1, 1), P(1, 1), 5, out));
    EXPECT_FALSE(CLine::CrossHorizontal(P(1, 1), P(1, 1), 5, out));
    EXPECT_EQ(out, P(-1, -1));
}
