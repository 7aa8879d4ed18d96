/*
 * Drives the curve editor with mouse positions and checks what becomes of the curve's points, then
 * does the same for the tone curve, which routes the mouse to one of four curves, and finally
 * reads back drawn pixels. Unless a test resizes it, the editor works on a 256 x 256 area. A drag
 * is a press that grabs or inserts a point, moves that carry it, and a release; the editor keeps
 * the grabbed index between these calls, while the curve itself is passed in each time.
 */
#include "engine/widget/curve_edit.h"

#include <gtest/gtest.h>

#include "vesk/image/image32.h"

using namespace vesk;

namespace {

using TPoint = CVector2<double>;

CInputOutputCurve Curve(std::vector<TPoint> points)
{
    CInputOutputCurve c;
    c.Clear(points);
    return c;
}

// Pixel of a 256 x 256 area that edits the point (u, v): x = u * 256, y = 255 - v * 256.
int PX(double u)
{
    // Both helpers truncate, so quarter steps survive the round trip: v = 0.75 gives row 255 - 192
    // = 63, and the editor reads (255 - 63) / 256 = 0.75 back. Values that are not multiples of
    // 1/256 would come back slightly off.
    return int(u * 256);
}
int PY(double v)
{
    return 255 - int(v * 256);
}

} // namespace

TEST(CurveEdit, LeftPressOnTheCurveInsertsAPoint)
{
    CInputOutputCurve curve;
    CCurveEdit edit;
    // The press reads as u = 128 / 256 and v = (255 - 127) / 256, so the new point is exactly
    // (0.5, 0.5). A fresh curve has its two end points only, which puts the insertion at index 1.
    edit.OnMouseDown(&curve, 128, 127, ButtonLeft);
    ASSERT_EQ(curve.points.size(), 3u);
    EXPECT_EQ(curve.points[1], TPoint(0.5, 0.5));
    EXPECT_FALSE(curve.linear);
    EXPECT_TRUE(edit.Dragging());
    EXPECT_TRUE(edit.ButtonDown());
    EXPECT_EQ(edit.Point(), 1);
    edit.OnMouseUp(&curve, 128, 127, ButtonLeft);
    EXPECT_FALSE(edit.Dragging());
    EXPECT_FALSE(edit.ButtonDown());
}

TEST(CurveEdit, OnlyPressesWithinSevenPixelsOfTheCurveEdit)
{
    // (137, 127) lies 9/256/sqrt(2) from the diagonal, just inside the tolerance; (138, 127) just outside.
    // Away from the curve a press changes nothing but still counts as a press.
    struct TCase
    {
        int x, y;
        TButtonType button;
        size_t points;
    };
    const TCase cases[] = {
        {137, 127, ButtonLeft, 3},  {138, 127, ButtonLeft, 2},   {200, 200, ButtonLeft, 2},
        {137, 127, ButtonRight, 2}, {137, 127, ButtonMiddle, 2},
    };
    // Each case gets a fresh curve and editor, since an inserted point would change both the count
    // and the distances for the next case. A count of 3 means the press inserted a point, and only
    // then may a drag begin.
    for (const TCase& c : cases) {
        CInputOutputCurve curve;
        CCurveEdit edit;
        edit.OnMouseDown(&curve, c.x, c.y, c.button);
        EXPECT_EQ(curve.points.size(), c.points) << c.x << " " << c.button;
        EXPECT_TRUE(edit.ButtonDown());
        EXPECT_EQ(edit.Dragging(), c.points == 3);
    }
}

TEST(CurveEdit, RightPressRemovesOnlyInnerPoints)
{
    CInputOutputCurve curve = Curve({{0, 0}, {0.5, 0.5}, {1, 1}});
    CCurveEdit edit;
    edit.OnMouseDown(&curve, 0, 255, ButtonRight);
    // Pixel (255, 0) reads as (255/256, 255/256), close enough to hit the end point (1, 1), so the
    // unchanged count shows a refusal and not a miss.
    edit.OnMouseDown(&curve, 255, 0, ButtonRight);
    EXPECT_EQ(curve.points.size(), 3u);
    edit.OnMouseDown(&curve, 128, 127, ButtonRight);
    EXPECT_EQ(curve.points.size(), 2u);
    // With only the end points left the curve counts as linear again.
    EXPECT_TRUE(curve.linear);
    EXPECT_FALSE(edit.Dragging());
}

TEST(CurveEdit, DraggedPointsStayBetweenTheirNeighbours)
{
    CInputOutputCurve curve = Curve({{0, 0}, {0.25, 0.25}, {0.5, 0.5}, {1, 1}});
    CCurveEdit edit;
    edit.OnMouseDown(&curve, PX(0.25), PY(0.25), ButtonLeft);
    ASSERT_EQ(edit.Point(), 1);
    // x = 200 reads as 0.78, beyond the neighbour at 0.5, so the point stops 0.0001 short of it
    // while y still follows the mouse. The gap keeps the x values strictly increasing.
    edit.OnMouseMove(&curve, 200, PY(0.75));
    EXPECT_DOUBLE_EQ(curve.points[1].x, 0.5 - 0.0001);
    EXPECT_DOUBLE_EQ(curve.points[1].y, 0.75);
    edit.OnMouseMove(&curve, 0, PY(0.75));
    EXPECT_DOUBLE_EQ(curve.points[1].x, 0.0001);
    ASSERT_EQ(curve.points.size(), 4u);

    // Out of the area an inner point goes; later moves do nothing.
    edit.OnMouseMove(&curve, 60, 300);
    EXPECT_EQ(curve.points.size(), 3u);
    EXPECT_FALSE(edit.Dragging());
    // Row 300 reads as v = -45/256, outside the area, which removed the point and ended the drag.
    // A later move must not grab whichever point now has the old index.
    const auto before = curve.points;
    edit.OnMouseMove(&curve, 100, 100);
    EXPECT_EQ(curve.points, before);
}

TEST(CurveEdit, EndPointsArePinnedAtTheEdge)
{
    CInputOutputCurve curve = Curve({{0, 0}, {0.5, 0.5}, {1, 1}});
    CCurveEdit edit;
    edit.OnMouseDown(&curve, 255, 0, ButtonLeft);
    ASSERT_EQ(edit.Point(), 2);
    // Row 500 lies far below the area. An inner point would be dropped here, but an end point
    // stays, has its y limited to 0 and remains under the drag.
    edit.OnMouseMove(&curve, 255, 500);
    ASSERT_EQ(curve.points.size(), 3u);
    EXPECT_EQ(curve.points[2].y, 0.0);
    EXPECT_TRUE(edit.Dragging());
    edit.OnMouseMove(&curve, 900, 500);
    EXPECT_EQ(curve.points[2], TPoint(1, 0));
}

TEST(CurveEdit, EmptyAreaMapsNothing)
{
    CInputOutputCurve curve;
    CCurveEdit edit;
    // An area without size has no pixel-to-curve mapping, as that would divide by zero. Presses
    // and moves must leave the curve alone and both hover tests must answer false.
    edit.Resize(0, 0);
    edit.OnMouseDown(&curve, 0, 0, ButtonLeft);
    edit.OnMouseMove(&curve, 0, 0);
    EXPECT_TRUE(curve.linear);
    EXPECT_FALSE(edit.OnVertex(&curve, 0, 0));
    EXPECT_FALSE(edit.OnLine(&curve, 0, 0));
}

TEST(CurveEdit, HoverTestsMeasureInUnitsOf256)
{
    CInputOutputCurve curve;
    CCurveEdit edit;
    edit.Resize(512, 512);
    double d = -1;
    EXPECT_TRUE(edit.OnVertex(&curve, 0, 512, &d)); // exactly (0, 0)
    EXPECT_EQ(d, 0.0);
    // The distance is written even when the answer is false. From (0.5, 0.5) either end point is
    // sqrt(0.5) away, about 181 in units of 256, whatever the real size of the area.
    EXPECT_FALSE(edit.OnVertex(&curve, 256, 256, &d));
    EXPECT_NEAR(d, 256 * std::sqrt(0.5), 1e-9);
    EXPECT_TRUE(edit.OnLine(&curve, 256, 256, &d));
    EXPECT_EQ(d, 0.0);
    // The pixel is 44/512 to the right of the diagonal, about 15.6 units away from it and so
    // beyond the tolerance.
    EXPECT_FALSE(edit.OnLine(&curve, 300, 256, &d));
    EXPECT_NEAR(d, 256 * (44.0 / 512) / std::sqrt(2.0), 1e-9);
}

TEST(ToneCurve, ColourCurvesFollowTheMasterOneMoveBehind)
{
    CToneCurve tone;
    tone.OnMouseDown(128, 127, ButtonLeft);
    tone.OnMouseMove(128, 60, ButtonLeft);
    tone.OnMouseUp(128, 60, ButtonLeft);
    ASSERT_EQ(tone.curves[0].points.size(), 3u);
    // The colour curves receive the master as it was before the latest move: they hold the
    // inserted point (0.5, 0.5), while the master has already gone to v = 195/256. The release
    // does not catch them up; ApplyToRGB does.
    EXPECT_EQ(tone.curves[1].points[1], TPoint(0.5, 0.5));
    EXPECT_NE(tone.curves[0].points, tone.curves[1].points);
    tone.ApplyToRGB();
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(tone.curves[i].points, tone.curves[0].points);
        EXPECT_EQ(tone.curves[i].curve, tone.curves[0].curve);
        EXPECT_EQ(tone.curves[i].linear, tone.curves[0].linear);
    }

    // A colour curve is edited alone.
    tone.channel = CToneCurve::Green;
    const TPoint master = tone.curves[0].points[1];
    // After ApplyToRGB the green curve has its own point under (128, 60), so this press grabs it
    // instead of inserting one. The move to row 100 then gives (255 - 100) / 256.
    tone.OnMouseDown(128, 60, ButtonLeft);
    tone.OnMouseMove(128, 100, ButtonLeft);
    EXPECT_EQ(tone.curves[2].points[1], TPoint(0.5, 155.0 / 256));
    EXPECT_EQ(tone.curves[1].points[1], master);
    EXPECT_EQ(tone.curves[0].points[1], master);

    tone.Init();
    EXPECT_EQ(tone.channel, 0);
    for (const auto& c : tone.curves)
        EXPECT_TRUE(c.linear);
}

TEST(CurveDraw, SteepCurveLeavesNoGapBetweenColumns)
{
    // The curve climbs from 0.12 to 0.88 within a tenth of the width, less than one of the 8
    // columns. That is about 49 of the 64 rows, so single dots per column would leave a hole.
    const CInputOutputCurve curve = Curve({{0, 0.1}, {0.45, 0.12}, {0.55, 0.88}, {1, 0.9}});
    const int w = 8, h = 64;
    CImage32 image(w, h);
    image.Fill(TBpp32::FromWord(0xFFFFFFFF));
    CCurveDraw::DrawCurve(&image, &curve, TBpp32::FromWord(0xFF000000), 255);
    std::vector<double> table;
    curve.GetCurve8(table);
    int prevTop = -1, prevBottom = -1;
    for (int x = 0; x < w; ++x) {
        int top = h, bottom = -1;
        for (int y = 0; y < h; ++y) {
            if (image.PixelGet(x, y).Word() != 0xFF000000) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        ASSERT_LE(top, bottom) << "column " << x << " is empty";
        for (int y = top; y <= bottom; ++y)
            EXPECT_EQ(image.PixelGet(x, y).Word(), 0xFF000000u) << x << " " << y;
        // The curve's own row must be one end of the black run, the rest being the link to a
        // neighbouring column. The limit to h - 1 allows for a position just below the image.
        const int row = std::min(CCurveDraw::PosY(table, x, w, h), h - 1);
        EXPECT_TRUE(row == top || row == bottom) << x;
        if (x > 0) {
            // Runs of adjacent columns must overlap or at least touch, with no empty row between
            // them.
            EXPECT_TRUE(top <= prevBottom + 1 && bottom >= prevTop - 1) << x;
        }
        prevTop = top;
        prevBottom = bottom;
    }
    // Near the right end the value is about 0.9, so the run has to finish close to row 7.
    EXPECT_LT(prevTop, 10);
}

TEST(CurveDraw, AnchorsAndBackground)
{
    CToneCurve tone;
    tone.curves[0].Clear({{0, 0}, {0.5, 0.5}, {1, 1}});
    CImage32 image(256, 256);
    tone.Draw(&image);
    EXPECT_EQ(image.PixelGet(10, 200).Word(), 0xFFFFFFFFu);
    // The middle column carries a grid line: opaque light grey, clearly apart from the white
    // background.
    const TBpp32 cross = image.PixelGet(128, 10);
    EXPECT_TRUE(cross.r == cross.g && cross.r < 255 && cross.r > 200 && cross.a == 255);
    // Inner point solid at (128, 128), end points hollow at (0, 256) and (256, 0).
    for (int x = 125; x <= 130; ++x)
        EXPECT_EQ(image.PixelGet(x, 126).Word(), 0xFF000000u);
    // A hollow anchor keeps its centre white and has only its outline black, which the pixel two
    // columns in and three rows up shows.
    EXPECT_EQ(image.PixelGet(0, 255).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(image.PixelGet(2, 253).Word(), 0xFF000000u);
    EXPECT_EQ(image.PixelGet(255, 0).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(image.PixelGet(253, 2).Word(), 0xFF000000u);
    // Away from the anchors the selected master is drawn at full strength and the colour curves faintly.
    std::vector<double> table;
    tone.curves[0].GetCurve8(table);
    const TBpp32 onCurve = image.PixelGet(64, CCurveDraw::PosY(table, 64, 256, 256));
    EXPECT_LT(onCurve.r, 40);
    EXPECT_GT(onCurve.b, onCurve.g); // blue is drawn last
}
