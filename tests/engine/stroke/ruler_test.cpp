/*
 * Covers rulers in three roles: snapping shape coordinates, being edited and stored, and guiding a
 * stroke. For a stroke, Init turns the ruler into points in layer coordinates and sets the cursor
 * to -1; Gets then finds the point nearest the pen, returns the points between the cursor and it,
 * and moves the cursor there. Init therefore comes first, and the result of Gets depends on the
 * calls before it. In curve editing, curve is the working copy and curveSaved the committed one
 * that RevertCurve restores.
 */
#include "engine/stroke/ruler.h"

#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

TEST(DovidAlign, SnapPxRoundsToTheNearestMultipleOnBothSides)
{
    struct Case
    {
        double v, step;
        bool whole;
        double want;
    };
    // The expected 137.795 is compared within 1e-9, so Cm2Pixel has to deliver three decimals: the
    // bare quotient 350 / 2.54 = 137.79528 would not match.
    const double cm350 = Cm2Pixel(1, 350); // about 137.795
    // A tie goes to the lower multiple on either side of zero: 12.5 gives 10 and -7.5 gives -10.
    // The whole flag rounds the snapped result, not the step, and a step of 0 returns the value
    // unchanged instead of dividing by it.
    const Case cases[] = {
        {12.6, 5, false, 15},    {12.5, 5, false, 10},      {12.4, 5, false, 10},
        {-7, 5, false, -5},      {-8, 5, false, -10},       {-7.5, 5, false, -10},
        {-2.6, 5, false, -5},    {0, 5, false, 0},          {200, cm350, false, 137.795},
        {200, cm350, true, 138}, {-100, cm350, true, -138}, {-40, cm350, true, 0},
        {7, 0, false, 7},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CDovidAlign::SnapPx(c.v, c.step, c.whole), c.want, 1e-9) << c.v << " " << c.step;
}

TEST(DovidAlign, SnapShapeByModeAndGridUnit)
{
    CDovidAlign ruler;
    CDovidGrid grid;
    double x = -1, y = -1;
    ruler.SetShape(CDovidAlign::ShapeCmValue);
    ruler.SnapShape(nullptr, 1, 1000, 800, 350, 200, -100, &x, &y);
    EXPECT_EQ(x, -1); // no grid: nothing written
    // At 350 dpi a centimetre is 137.795 px: 200 is 1.45 steps and goes to 1, -100 is -0.73 steps
    // and goes to -1. The results are then rounded to whole pixels.
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 200, -100, &x, &y);
    EXPECT_EQ(x, 138);
    EXPECT_EQ(y, -138);
    grid.SetEnabled(false); // the cm and mm modes do not depend on the grid being shown
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 300, 20, &x, &y);
    EXPECT_EQ(x, 276);
    EXPECT_EQ(y, 0);
    ruler.SetShape(CDovidAlign::ShapeMmValue);
    // A millimetre is about 13.78 px, so 20 (1.45 steps) and 7.2 (0.52 steps) both end at one
    // step, rounded to 14.
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 20, 7.2, &x, &y);
    EXPECT_EQ(x, 14);
    EXPECT_EQ(y, 14);

    // Grid mode: the pixel spacing over the subdivision; a hidden grid only rounds.
    ruler.SetShape(CDovidAlign::ShapeGridValue);
    grid.SetGridPixel(100, 100);
    grid.SetSubdiv(4);
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 37.4, 13, &x, &y);
    EXPECT_EQ(x, 37);
    EXPECT_EQ(y, 13);
    grid.SetEnabled(true);
    // The step is 100 / 4 = 25: 37.4 is just under one and a half steps and 13 just over half a
    // step, so both land on 25.
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 37.4, 13, &x, &y);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(y, 25);
    // A divided grid takes its step from the canvas: 1000 / 2 = 500 and 800 / 4 = 200. The
    // subdivision of 4 set above plays no part here; with it, 300 would snap to 250.
    grid.SetGridDiv(2, 4);
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 300, 140, &x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 200);
    grid.SetGridInch(1, 1); // inch grids write nothing beyond the rounding
    ruler.SnapShape(&grid, 1, 1000, 800, 350, 300.4, 140.6, &x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 141);
    ruler.SetShape(CDovidAlign::ShapeNoneValue);
    // Plain rounding sends halves upwards, -2.5 to -2 and 2.5 to 3, whereas SnapPx sends its ties
    // downwards.
    ruler.SnapShape(&grid, 1, 1000, 800, 350, -2.5, 2.5, &x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, 3);

    // Centimetre grids snap to millimetres once millimetre lines show.
    grid.SetGridCm(1, 1);
    // At 600 dpi the steps are 23.622 px per millimetre and 236.22 per centimetre. Zoom 0.5 uses
    // the first, so 30 goes to 23.622; zoom 0.4 uses the second, so 30 falls to 0 and 130 rises to
    // 236.22. SnapGrid leaves the fractions in, unlike SnapShape.
    ruler.SnapGrid(&grid, 0.5, 1000, 800, 600, 30, 30, &x, &y);
    EXPECT_NEAR(x, 23.622, 1e-9);
    ruler.SnapGrid(&grid, 0.4, 1000, 800, 600, 30, 130, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_NEAR(y, 236.22, 1e-9);
    grid.SetGridMm(5, 10);
    // 254 dpi makes a millimetre exactly 10 px, so the steps are 50 across and 100 down.
    ruler.SnapGrid(&grid, 1, 1000, 800, 254, 60, 60, &x, &y);
    EXPECT_NEAR(x, 50, 1e-9);
    EXPECT_NEAR(y, 100, 1e-9);
}

TEST(DovidAlign, KindSetsCurveEditingAndTransforms)
{
    CDovidAlign r;
    // The tables are indexed by the numeric value of TBrush, so reordering the enumerators means
    // reordering all three rows.
    const bool precalc[12] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};
    const bool redraw[12] = {0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0};
    const bool settings[12] = {0, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1};
    for (int k = 0; k < 12; ++k) {
        r.SetBrush(CDovidAlign::TBrush(k));
        EXPECT_EQ(r.TypeBrushPrecalc(), precalc[k]) << k;
        EXPECT_EQ(r.TypeBrushRedraw(), redraw[k]) << k;
        EXPECT_EQ(r.TypeBrushSettings(), settings[k]) << k;
    }

    r.SetEllipse(100, 50, 20, 10);
    // 64 segments plus the start point repeated at the end, which closes the outline. It starts at
    // (100, 50 + 10), and entry 16 is a quarter turn on, at x = 100 + 20.
    ASSERT_EQ(r.curve.size(), 65u);
    EXPECT_EQ(r.curve.front(), CVector2<double>(100, 60));
    EXPECT_EQ(r.curve.back(), r.curve.front());
    EXPECT_NEAR(r.curve[16].x, 120, 1e-12);
    EXPECT_EQ(r.curveSaved, r.curve);
    EXPECT_TRUE(r.curveEllipse);
    r.AfterSetCurveEllipse(4321);
    EXPECT_EQ(r.ellipseTime, 4321u);
    EXPECT_TRUE(r.curveEllipseSaved);
    EXPECT_FALSE(r.curveClosed);

    r.curve = {{0, 0}, {10, 2}, {4, 8}};
    // The flip stays within the curve's own bounds: y runs from 0 to 8, so each y becomes 8 - y.
    // CurveMirror does the same with x, here 10 - x.
    r.CurveUpdown();
    EXPECT_EQ(r.curve[0], CVector2<double>(0, 8));
    EXPECT_EQ(r.curve[2], CVector2<double>(4, 0));
    r.CurveMirror();
    EXPECT_EQ(r.curve[0], CVector2<double>(10, 8));
    EXPECT_EQ(r.curveSaved, r.curve);
    r.curve = {{5, 5}};
    r.CurveMirror(); // fewer than two points: nothing
    EXPECT_EQ(r.curve[0], CVector2<double>(5, 5));
    r.curveEllipse = false;
    // The refused mirror above left curveSaved alone, so the three-point curve comes back,
    // together with the ellipse flag from curveEllipseSaved.
    r.RevertCurve();
    EXPECT_EQ(r.curve.size(), 3u);
    EXPECT_TRUE(r.curveEllipse);

    r.stretchDraggingB = true;
    EXPECT_TRUE(r.CurveDragging());
    r.curve.push_back({1, 1});
    // Finishing a drag commits the working curve, so the point added during it is now in
    // curveSaved too.
    r.DoneCurveStretch();
    EXPECT_FALSE(r.CurveDragging());
    EXPECT_EQ(r.curveSaved.size(), 4u);
    r.rotateDragging = true;
    r.rotateValue = 0.3;
    r.DoneCurveRotate();
    EXPECT_EQ(r.rotateValue, 0);
    r.vertexDragging = true;
    r.dragVertex = 2;
    r.EndCurveDragging();
    EXPECT_EQ(r.dragVertex, -1);
    r.curveClosed = true;
    r.BeginSetting();
    EXPECT_TRUE(r.setting);
    EXPECT_FALSE(r.curveClosed);

    r.barRect = NRECT(10, 10, 5, 5);
    r.handleRects[2] = NRECT(100, 0, 4, 4);
    EXPECT_TRUE(r.OnCurveUI(14, 14));
    // Right edges are exclusive: the bar covers x from 10 to 14, so 15 misses it.
    EXPECT_FALSE(r.OnCurveUI(15, 10));
    EXPECT_TRUE(r.OnCurveUI(103, 3));

    r.center = CVector2<int32_t>(11, 11);
    r.quad[1] = {2, 4};
    r.vertices = {{3, 3}};
    // The centre is an integer and loses its fraction, 11 x 0.5 = 5.5 to 5, while the quad and
    // curve points keep theirs. Scaling and moving also reach curveSaved, so a later revert does
    // not jump back to the old place.
    r.Mul(0.5, 0.5);
    EXPECT_EQ(r.center, CVector2<int32_t>(5, 5));
    EXPECT_EQ(r.quad[1], CVector2<double>(1, 2));
    EXPECT_EQ(r.curve[0], CVector2<double>(5, 4));
    r.Move(3, -1);
    EXPECT_EQ(r.center, CVector2<int32_t>(8, 4));
    EXPECT_EQ(r.curveSaved[0], CVector2<double>(8, 3));
    EXPECT_EQ(r.vertices[0], CVector2<double>(3, 3)); // custom vertices stay
    r.quadState = r.vanishState = 3;
    r.InitVanish();
    EXPECT_EQ(r.quadState, 0u);
    r.view3D[2] = 4;
    r.Init3D();
    EXPECT_EQ(r.view3D[2], -1);
}

TEST(SnapData, SavesOnlyTheStoredKinds)
{
    CDovidAlign para;
    para.SetBrush(CDovidAlign::BrushParaValue);
    para.angle = 1.0;
    CSnapData d;
    d.Get(&para);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.angle, 1.0);
    CDovidAlign xy;
    xy.SetBrush(CDovidAlign::BrushXYValue);
    xy.angle = 2.0;
    // The XY kind is not stored: Get leaves the data as it was, so the angle is still 1.0 from the
    // ruler before.
    d.Get(&xy);
    EXPECT_EQ(d.kind, 0);
    EXPECT_EQ(d.angle, 1.0);

    CDovidAlign curve;
    curve.SetBrush(CDovidAlign::BrushCurveValue);
    curve.curve = {{1, 2}, {3, 4}};
    curve.curveClosed = true;
    d.Get(&curve);
    EXPECT_EQ(d.kind, 3);
    // The order matters: (3, 4) moves to (4, 5) and then doubles to (8, 10).
    d.Move(1, 1);
    d.Mul(2, 2);
    CDovidAlign target;
    target.setting = true;
    d.Set(&target);
    EXPECT_TRUE(target.BrushCurve());
    EXPECT_FALSE(target.setting);
    EXPECT_TRUE(target.curveClosed);
    EXPECT_EQ(target.curve[1], CVector2<double>(8, 10));
    EXPECT_EQ(target.curveSaved, target.curve);

    CDovidAlign circle;
    circle.SetBrush(CDovidAlign::BrushCircleValue);
    circle.center = CVector2<int32_t>(11, 11);
    d.Get(&circle);
    d.Mul(0.5, 0.5);
    EXPECT_EQ(d.center, CVector2<int32_t>(5, 5));
    d.Set(&target);
    EXPECT_TRUE(target.BrushCircle());
    EXPECT_EQ(target.center, CVector2<int32_t>(5, 5));
}

TEST(DovidBrushSnap, CircleRulerPointCounts)
{
    CDovidAlign r;
    r.SetBrush(CDovidAlign::BrushCircleValue);
    r.center = CVector2<int32_t>(138, 10);
    CDovidBrushSnap snap;
    // The layer offset is taken off the centre, 138 - 128 = 10, which makes the radius 1. Two
    // points per pixel of circumference give 12.57, cut to 12.
    snap.Init(&r, 11, 10, 128, 0); // 1 px from the centre in layer coordinates
    EXPECT_EQ(snap.points.size(), 12u);
    EXPECT_NEAR(snap.points[3].x, 10, 1e-12);
    EXPECT_NEAR(snap.points[3].y, 11, 1e-12);
    snap.Init(&r, 10.1, 10, 128, 0);
    // A radius of 0.1 would give a single point, so a fixed 20 is used. It replaces counts that
    // are too small and is not a minimum, as the 12 above shows.
    EXPECT_EQ(snap.points.size(), 20u);
    snap.Init(&r, 60, 10, 128, 0);
    EXPECT_EQ(snap.points.size(), size_t(50 * 2 * M_PI * 2));
    EXPECT_TRUE(snap.DoLoop(&r));
    EXPECT_EQ(snap.cursor, -1);
    snap.Init(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(snap.points.empty());
}

TEST(DovidBrushSnap, GetsCatchesTheCursorUpWithThePen)
{
    std::vector<CVector2<double>> line;
    for (int i = 0; i <= 20; ++i)
        line.emplace_back(i + 100.0, 50.0);
    CDovidAlign r;
    r.SetBrushCustomVertex(line);
    CDovidBrushSnap snap;
    // The offset (100, 50) brings the line to x = 0 .. 20 at y = 0. Its ends lie far apart, so the
    // path is open.
    snap.Init(&r, 0, 0, 100, 50);
    ASSERT_EQ(snap.points.size(), 21u);
    EXPECT_FALSE(snap.DoLoop(&r));

    CStrokePoint pen(5.2, 0.3, 0.5);
    pen.time = 40;
    // With the cursor still at -1 there is nothing to walk from, so only the nearest point is
    // returned, carrying the pen's pressure.
    auto got = snap.Gets(&r, pen, pen);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 5);
    EXPECT_EQ(got[0].y, 0);
    EXPECT_EQ(got[0].pressure, 0.5);

    // The pen stays on the nearest point: the nearer neighbour (the next on a tie), then that point again.
    got = snap.Gets(&r, CStrokePoint(5, 0, 0.5), pen);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 6);
    EXPECT_EQ(got[1].x, 5);

    // A jump walks every point on the way, the inputs running from the previous sample to this one.
    CStrokePoint prev(5, 0, 0.2);
    prev.azimuth = 0.9;
    prev.speed = 0.1;
    CStrokePoint next(12, 0.4, 1.0);
    next.azimuth = 0.1;
    next.speed = 0.8;
    next.time = 77;
    got = snap.Gets(&r, next, prev);
    ASSERT_EQ(got.size(), 7u);
    for (size_t j = 0; j < got.size(); ++j) {
        // The cursor stood at 5, so the points are 6 to 12. The first takes the previous sample's
        // inputs in full and the last stops at t = 6/7, where pressure is about 0.886 and not yet
        // 1.0. Time is not blended.
        const double t = j / 7.0;
        EXPECT_EQ(got[j].x, 6 + double(j));
        EXPECT_EQ(got[j].y, 0);
        EXPECT_NEAR(got[j].pressure, 0.2 + t * 0.8, 1e-12);
        EXPECT_NEAR(got[j].speed, 0.1 + t * 0.7, 1e-12);
        EXPECT_NEAR(got[j].azimuth, CStylusParam::AzimuthInterpolate(0.9, 0.1, t), 1e-12);
        EXPECT_EQ(got[j].time, 77u);
    }
    EXPECT_EQ(snap.cursor, 12);
    // An open path stops at its end.
    got = snap.Gets(&r, CStrokePoint(40, 0, 1), next);
    EXPECT_EQ(got.back().x, 20);
    EXPECT_EQ(snap.Get(&r, 40, 0).x, 20);

    // Other rulers leave the sample alone.
    CDovidAlign para;
    para.SetBrush(CDovidAlign::BrushParaValue);
    got = snap.Gets(&para, next, prev);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].y, 0.4);
    EXPECT_EQ(snap.Get(&para, 3, 4), CVector2<double>(3, 4));
}

TEST(DovidBrushSnap, ClosedPathsWalkPastTheirEnd)
{
    CDovidAlign r;
    r.SetBrushCustomVertex({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.5}});
    CDovidBrushSnap snap;
    snap.Init(&r, 0, 0, 0, 0);
    // The last point lies only 0.5 from the first, which is near enough to count as closed.
    EXPECT_TRUE(snap.DoLoop(&r));
    auto got = snap.Gets(&r, CStrokePoint(0, 0.6, 1), CStrokePoint(0, 0.6, 1));
    EXPECT_EQ(snap.cursor, 4);
    // From point 4 to point 1 the way forward over the end takes two steps, 0 and 1, against three
    // steps back through 3 and 2, so the walk wraps round.
    got = snap.Gets(&r, CStrokePoint(10, 0, 1), CStrokePoint(0, 0.6, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].x, 0);
    EXPECT_EQ(got[0].y, 0);
    EXPECT_EQ(got[1].x, 10);
    EXPECT_EQ(snap.cursor, 1);

    // A curve ruler samples its Catmull-Rom path every half pixel; fewer than two points give no path.
    CDovidAlign c;
    c.SetBrush(CDovidAlign::BrushCurveValue);
    c.curve = {{0, 0}, {10, 0}};
    snap.Init(&c, 0, 0, 0, 0);
    ASSERT_GE(snap.points.size(), 20u);
    EXPECT_EQ(snap.points.front(), CVector2<double>(0, 0));
    EXPECT_NEAR(snap.points.back().x, 10, 1e-9);
    EXPECT_FALSE(snap.DoLoop(&c));
    c.curve.resize(1);
    snap.Init(&c, 0, 0, 0, 0);
    EXPECT_TRUE(snap.points.empty());
    // Init has dropped the earlier path, and with no points to snap to, the sample passes through
    // unchanged.
    got = snap.Gets(&c, CStrokePoint(3, 4, 1), CStrokePoint(3, 4, 1));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].x, 3);
}
