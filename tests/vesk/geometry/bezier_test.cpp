#include "vesk/geometry/bezier.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

using P = CVector2<double>;
using List = std::vector<P>;

CBezier B(double a, double b, double c, double d)
{
    CBezier z;
    z.SetParams(a, b, c, d);
    return z;
}

void ExpectSide(const CBezierPath& path, int i, const CBezier& x, const CBezier& y)
{
    ASSERT_NE(path.X(i), nullptr);
    const CBezier& px = *path.X(i);
    const CBezier& py = *path.Y(i);
    EXPECT_EQ(px.c0, x.c0);
    EXPECT_EQ(px.c1, x.c1);
    EXPECT_EQ(px.c2, x.c2);
    EXPECT_EQ(px.c3, x.c3);
    EXPECT_EQ(py.c0, y.c0);
    EXPECT_EQ(py.c1, y.c1);
    EXPECT_EQ(py.c2, y.c2);
    EXPECT_EQ(py.c3, y.c3);
}

// A path of one curved side along the x axis whose 5-step length is length (the x values rise
// monotonically, y is straight).
CBezierPath AxisCurve(double length)
{
    CBezierPath path;
    path.AddC(1, 0, 2, 0, length, 0);
    return path;
}

} // namespace

TEST(CBezier, PositionLinearityAndLength)
{
    EXPECT_EQ(B(0, 0, 10, 10).GetPos(0.5), 5);
    EXPECT_TRUE(B(3, 3, 7, 7).IsLinear());
    EXPECT_FALSE(B(3, 4, 7, 7).IsLinear());
    EXPECT_FALSE(B(3, 3, 6, 7).IsLinear());

    const CBezier x = B(0, 0, 30, 30);
    const CBezier y = B(0, 0, 40, 40);
    EXPECT_EQ(BezierLength(&x, &y, 0), 0);
    EXPECT_EQ(BezierLength(&x, &y, -3), 0);
    for (int count : {1, 5, 16, 100})
        EXPECT_NEAR(BezierLength(&x, &y, count), 50, 1e-9) << count;
}

TEST(CBezierPath, BuildsSidesAndSubpaths)
{
    CBezierPath path;
    path.SetM(0, 0);
    path.AddL(10, 0);
    path.AddL(10, 10);
    std::vector<List> lists;
    path.ExportVertex(lists);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0], (List{P(0, 0), P(10, 0), P(10, 10)}));
    EXPECT_FALSE(path.ManyPath());

    path.SetM(20, 20);
    path.SetM(20, 25); // several move-tos in a row add nothing
    path.AddL(30, 20);
    EXPECT_EQ(path.Num(), 3);
    EXPECT_TRUE(path.ManyPath());
    path.ExportVertex(lists);
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists[1], (List{P(20, 25), P(30, 20)}));
    // Into one list the subpaths run together; only the very first side contributes its start.
    List all;
    path.ExportVertex(all);
    EXPECT_EQ(all, (List{P(0, 0), P(10, 0), P(10, 10), P(30, 20)}));

    // The cubic forms from the current point (30, 20).
    path.AddC(1, 2, 3, 4, 5, 6);
    ExpectSide(path, 3, B(30, 1, 3, 5), B(20, 2, 4, 6));
    path.AddV(7, 8, 9, 10);
    ExpectSide(path, 4, B(5, 5, 7, 9), B(6, 6, 8, 10));
    path.AddY(11, 12, 13, 14);
    ExpectSide(path, 5, B(9, 11, 13, 13), B(10, 12, 14, 14));
    EXPECT_EQ(path.currentPoint, P(13, 14));
    EXPECT_EQ(path.startPoint, P(20, 25));

    // A side added before any move-to starts at the origin and opens a subpath.
    CBezierPath fresh;
    fresh.AddL(4, 5);
    ExpectSide(fresh, 0, B(0, 0, 4, 4), B(0, 0, 5, 5));
    EXPECT_EQ(fresh.subpathFlags, (std::vector<int32_t>{1}));
}

TEST(CBezierPath, CurvedSidesAreFlattenedByTheirLength)
{
    const struct
    {
        double length;
        int n;
    } cases[] = {{25.7, 25}, {3, 10}, {10.5, 10}, {12, 12}};
    for (const auto& c : cases) {
        const CBezierPath path = AxisCurve(c.length);
        EXPECT_EQ(path.SubdivNum(0), c.n) << c.length;
        List list;
        path.PushVertex(0, list);
        ASSERT_GE(list.size(), 2u);
        EXPECT_EQ(list[0], P(0, 0));
        EXPECT_EQ(list[1].x, path.X(0)->GetPos(1.0 / c.n)) << c.length;
        EXPECT_LT(list.back().x, c.length); // the end point itself is not appended
    }
    List ten;
    AxisCurve(3).PushVertex(0, ten);
    EXPECT_EQ(ten.size(), 11u); // the start and ten points

    // A straight side contributes only its end point.
    CBezierPath line;
    line.AddL(100, 0);
    List list = {P(-1, -1)};
    line.PushVertex(0, list);
    EXPECT_EQ(list, (List{P(-1, -1), P(100, 0)}));

    // Absurd coordinates (from path data) do not flatten into an absurd number of points.
    List huge;
    AxisCurve(1e15).PushVertex(0, huge);
    EXPECT_LE(huge.size(), 65537u);
}

TEST(CBezierPath, OutOfRangeSides)
{
    CBezierPath path;
    path.AddL(1, 1);
    EXPECT_EQ(path.X(-1), nullptr);
    EXPECT_EQ(path.Y(-1), nullptr);
    EXPECT_EQ(path.X(1), nullptr);
    EXPECT_EQ(path.Y(1), nullptr);
    EXPECT_EQ(path.Length(1, 5), 0);
    double x = 42, y = 43;
    EXPECT_FALSE(path.GetPos(1, 0.5, &x, &y));
    EXPECT_FALSE(path.GetPos(-1, 0.5, &x, &y));
    EXPECT_EQ(x, 42);
    EXPECT_EQ(y, 43);
    EXPECT_TRUE(path.GetPos(0, 0.5, &x, &y));
    EXPECT_EQ(x, 0.5);
}

TEST(CBezierPath, TransformsAndFit)
{
    CBezierPath path;
    path.SetM(100, 0);
    path.AddL(110, 0);
    path.AddL(110, 20);
    path.AddL(100, 20);
    const P start = path.startPoint, current = path.currentPoint;

    path.Fit(0, 0, 100, 100);
    FRECT r = path.Rect();
    EXPECT_EQ(r.x, -25);
    EXPECT_EQ(r.y, -50);
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 100);
    EXPECT_EQ(path.startPoint, start);
    EXPECT_EQ(path.currentPoint, current);

    path.Move(5, 50);
    path.MoveCenter();
    double sx = 0, sy = 0;
    for (int i = 0; i < path.Num(); ++i) {
        sx += path.X(i)->c0 + path.X(i)->c1 + path.X(i)->c2 + path.X(i)->c3;
        sy += path.Y(i)->c0 + path.Y(i)->c1 + path.Y(i)->c2 + path.Y(i)->c3;
    }
    EXPECT_NEAR(sx, 0, 1e-9);
    EXPECT_NEAR(sy, 0, 1e-9);

    CBezierPath turn;
    turn.AddL(10, 0);
    turn.Rotate(std::acos(-1.0) / 2);
    EXPECT_NEAR(turn.X(0)->c3, 0, 1e-12);
    EXPECT_NEAR(turn.Y(0)->c3, 10, 1e-12);
    turn.Mul(2, -3);
    EXPECT_NEAR(turn.Y(0)->c3, -30, 1e-12);

    // A path without height cannot be fitted and stays as it was.
    CBezierPath flat;
    flat.SetM(0, 5);
    flat.AddL(10, 5);
    flat.Fit(0, 0, 100, 100);
    ExpectSide(flat, 0, B(0, 0, 10, 10), B(5, 5, 5, 5));

    flat.Clear();
    EXPECT_EQ(flat.Num(), 0);
    EXPECT_TRUE(flat.Rect().IsNull());
    EXPECT_TRUE(flat.newPath);
}

TEST(CBezierPath, SmoothCurvesThroughPoints)
{
    const List square = {P(0, 0), P(10, 0), P(10, 10), P(0, 10)};
    CBezierPath path;
    path.SetM(50, 50);
    path.AddL(60, 60);
    path.SetM(70, 70);
    path.AddL(80, 80);

    // Too few points leave the path as it was.
    path.CreateShape({P(0, 0), P(1, 1)}, 1);
    path.CreateStroke({P(0, 0)}, 1);
    EXPECT_EQ(path.Num(), 2);

    path.CreateShape(square, 1);
    ASSERT_EQ(path.Num(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(P(path.X(i)->c0, path.Y(i)->c0), square[i]);
        EXPECT_EQ(P(path.X(i)->c3, path.Y(i)->c3), square[(i + 1) % 4]);
        EXPECT_FALSE(path.X(i)->IsLinear() && path.Y(i)->IsLinear());
    }
    // The shape replaces the old subpaths: it flattens as one closed outline.
    std::vector<List> lists;
    path.ExportVertex(lists);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_FALSE(path.ManyPath());
    EXPECT_EQ(lists[0].front(), square[0]);

    path.CreateStroke({P(0, 0), P(30, 40)}, 1);
    ASSERT_EQ(path.Num(), 1);
    ExpectSide(path, 0, B(0, 0, 30, 30), B(0, 0, 40, 40));

    const List three = {P(0, 0), P(10, 10), P(20, 0)};
    path.CreateStroke(three, 0.5);
    ASSERT_EQ(path.Num(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(P(path.X(i)->c0, path.Y(i)->c0), three[i]);
        EXPECT_EQ(P(path.X(i)->c3, path.Y(i)->c3), three[i + 1]);
    }
    // The tangent at the middle point is shared by both sides (a smooth join).
    const double inX = path.X(0)->c3 - path.X(0)->c2, inY = path.Y(0)->c3 - path.Y(0)->c2;
    const double outX = path.X(1)->c1 - path.X(1)->c0, outY = path.Y(1)->c1 - path.Y(1)->c0;
    EXPECT_NEAR(inX * outY - inY * outX, 0, 1e-9);
}
