#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "engine/document/dovid_control.h"
#include "engine/input/event_display.h"
#include "engine/stroke/symmetry.h"
#include "tests/engine/support/input_fixture.h"
#include "vesk/geometry/catmull_rom.h"
#include "vesk/geometry/shape.h"
#include "vesk/raster/view_overlay.h"

using namespace vesk;
using namespace vesk::test;

namespace {

using TPoints = std::vector<CVector2<double>>;

class EventDisplay : public ::testing::Test, protected InputFixture
{
protected:
    ~EventDisplay() override
    {
        CDovidControl::SetSymmShape(CDovidBrushSymmetry());
        CDovidControl::SetSymmBrush(CDovidBrushSymmetry());
    }

    CDovidEventDisplay& D() { return *event->Display(); }

    // The drag as the drag tools keep it: press and current, raw and snapped alike (canvas pixels).
    void Drag(double x1, double y1, double x2, double y2)
    {
        Mouse().pressImage = Mouse().pressSnapImage = {x1, y1};
        Mouse().currentImage = Mouse().currentSnapImage = {x2, y2};
    }

    // The black lines of the last drawing (every two-tone line queues white first, then black).
    std::vector<TViewDrawLine> Black() const
    {
        std::vector<TViewDrawLine> out;
        for (const TViewDrawLine& l : event->Display()->Last().lines)
            if (l.color.Word() == CViewDraw::kBlack.Word()) out.push_back(l);
        return out;
    }
    struct TBox
    {
        int x0, y0, x1, y1;
    };
    TBox Box(const std::vector<TViewDrawLine>& lines) const
    {
        TBox b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        for (const TViewDrawLine& l : lines) {
            b.x0 = std::min({b.x0, l.x1, l.x2});
            b.y0 = std::min({b.y0, l.y1, l.y2});
            b.x1 = std::max({b.x1, l.x1, l.x2});
            b.y1 = std::max({b.y1, l.y1, l.y2});
        }
        return b;
    }
    static bool Same(const std::vector<TViewDrawLine>& a, const std::vector<TViewDrawLine>& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].x1 != b[i].x1 || a[i].y1 != b[i].y1 || a[i].x2 != b[i].x2 || a[i].y2 != b[i].y2)
                return false;
        return true;
    }
};

// The outline depends on the two corners only, not on the direction of the drag; the from-centre option
// makes the press the centre of a box twice the drag; Shift squares the brush's rectangle shape even with
// every fixed-aspect option off.
TEST_F(EventDisplay, RectangleCornersCentreAndSquare)
{
    Tool().SetFillRect();
    Drag(20, 30, 90, 70);
    D().DisplayRect();
    const std::vector<TViewDrawLine> downRight = Black();
    ASSERT_FALSE(downRight.empty());
    EXPECT_EQ(Box(downRight).x0, 20);
    EXPECT_EQ(Box(downRight).y0, 30);
    EXPECT_EQ(Box(downRight).x1, 90);
    EXPECT_EQ(Box(downRight).y1, 70);
    // Corners are whole canvas pixels: fractions of the drag do not move the outline.
    Drag(90.7, 70.2, 20.4, 30.9);
    D().DisplayRect();
    EXPECT_TRUE(Same(Black(), downRight));

    Control().fillCenter = true;
    Drag(100, 100, 110, 120);
    D().DisplayRect();
    TBox b = Box(Black());
    EXPECT_EQ(b.x0, 90);
    EXPECT_EQ(b.y0, 80);
    EXPECT_EQ(b.x1, 110);
    EXPECT_EQ(b.y1, 120);
    Control().fillCenter = false;

    Tool().SetBrushPen();
    Control().brushShape = 4;
    Drag(10, 10, 40, 25);
    D().DisplayRect();
    b = Box(Black());
    EXPECT_EQ(b.x1 - b.x0, 30);
    EXPECT_EQ(b.y1 - b.y0, 15);
    Hold({kShift});
    D().DisplayRect();
    b = Box(Black());
    EXPECT_EQ(b.x1 - b.x0, 30);
    EXPECT_EQ(b.y1 - b.y0, 30);
}

// Rubber bands go into the canvas's own guarded list and never into the process-wide one; ClearQueue (the
// polygon commit) empties both the list and the kept copy; each drawing replaces the previous one.
TEST_F(EventDisplay, QueuesIntoTheCanvasList)
{
    const size_t shared = ViewDrawCommand()->Size();
    Tool().SetFillRect();
    Drag(10, 10, 50, 50);
    D().DisplayRect();
    const size_t queued = D().List().Size();
    EXPECT_GT(queued, 0u);
    EXPECT_EQ(queued, D().Last().Size());
    D().DisplayRect();
    EXPECT_EQ(D().List().Size(), queued);
    EXPECT_EQ(ViewDrawCommand()->Size(), shared);
    D().ClearQueue();
    EXPECT_EQ(D().List().Size(), 0u);
    EXPECT_EQ(D().Last().Size(), 0u);
}

// A small ellipse outline, whose points lie closer than 4 pixels, is thinned before it is drawn (every
// ellipse has more than 16 points).
TEST_F(EventDisplay, EllipseIsThinned)
{
    Tool().SetFillEllipse();
    Drag(100, 100, 140, 120);
    D().DisplayEllipse(false);
    CShape shape;
    shape.Ellipse(120, 110, 40, 20, 0);
    shape.CloseVertex();
    TPoints thinned = shape.vertex;
    CPoints::Cull(thinned, 4);
    ASSERT_LT(thinned.size(), shape.vertex.size());
    EXPECT_EQ(Black().size(), thinned.size() - 1);
    const TBox b = Box(Black());
    EXPECT_NEAR(b.x0, 100, 1);
    EXPECT_NEAR(b.x1, 140, 1);
    EXPECT_NEAR(b.y0, 100, 1);
    EXPECT_NEAR(b.y1, 120, 1);
}

// A two-fold mirror symmetry draws every outline twice, the copy mirrored on the canvas, also in a turned
// view (the client outline goes through canvas space to be mirrored).
TEST_F(EventDisplay, SymmetryCopiesInATurnedView)
{
    CDovidBrushSymmetry mirror;
    mirror.SetType(CDovidBrushSymmetry::TypeLineValue);
    mirror.LineType() = 0;
    CDovidControl::SetSymmShape(mirror);
    SetView(0.5, false);
    Tool().SetFillRect();
    Drag(20, 40, 80, 100);
    D().DisplayRect();
    const std::vector<TViewDrawLine> lines = Black();
    ASSERT_EQ(lines.size() % 2, 0u);
    ASSERT_GE(lines.size(), 8u);
    const size_t half = lines.size() / 2;
    for (size_t i = 0; i < half; ++i) {
        double ax = 0, ay = 0, bx = 0, by = 0;
        view.ClientToImage(lines[i].x1, lines[i].y1, ax, ay);
        view.ClientToImage(lines[half + i].x1, lines[half + i].y1, bx, by);
        EXPECT_NEAR(bx, kSide - ax, 2.0) << i;
        EXPECT_NEAR(by, ay, 2.0) << i;
    }
}

// The polygon being built: nothing without points; one point gives the rubber line to the pointer, and
// closed adds the line back; a brush follows the raw pointer, other tools the snapped one.
TEST_F(EventDisplay, PolygonRubberLine)
{
    Tool().SetFillPolygon();
    Drag(0, 0, 60, 40);
    Mouse().currentSnapImage = {64, 40};
    D().DisplayPolygon(true);
    EXPECT_TRUE(Black().empty());

    event->PolygonPoints() = {{10, 10}};
    D().DisplayPolygon(false);
    ASSERT_EQ(Black().size(), 1u);
    EXPECT_EQ(Black()[0].x2, 64);
    D().DisplayPolygon(true);
    ASSERT_EQ(Black().size(), 2u);
    EXPECT_EQ(Black()[1].x2, 10);
    EXPECT_EQ(Black()[1].y2, 10);

    Tool().SetBrushPen();
    event->PolygonPoints() = {{10, 10}, {30, 10}};
    D().DisplayPolygon(false);
    ASSERT_EQ(Black().size(), 2u);
    EXPECT_EQ(Black()[1].x2, 60);
}

// The division tool snaps the line to straight angles while Shift is up; the gradient does so only while
// Shift is held.
TEST_F(EventDisplay, LineSnapFollowsShiftPerTool)
{
    struct TCase
    {
        bool division;
        bool shift;
        bool straight;
    };
    const TCase cases[] = {
        {true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
    for (const TCase& c : cases) {
        if (c.division)
            Tool().SetDiv();
        else
            Tool().SetGrad();
        if (c.shift)
            Hold({kShift});
        else
            ReleaseKeys();
        e.UpdateKeyState();
        Drag(20, 20, 120, 23); // 1.7 degrees off horizontal
        D().DisplayLine();
        ASSERT_EQ(Black().size(), 1u);
        EXPECT_EQ(Black()[0].y2 == 20, c.straight) << c.division << c.shift;
    }
}

// The curve preview runs through the built points and the pointer; the brush's straight line runs from the
// end of the last stroke to the pointer, once per copy of the brush symmetry.
TEST_F(EventDisplay, CurveAndBrushStraight)
{
    Tool().SetBrushPen();
    event->PolygonPoints() = {{10, 10}, {60, 80}};
    Drag(0, 0, 120, 30);
    D().DisplayCurve(false);
    TPoints curve;
    CCatmullRom::CreateStroke({{10, 10}, {60, 80}, {120, 30}}, curve, 0, false);
    ASSERT_EQ(Black().size(), curve.size() - 1);
    EXPECT_EQ(Black().back().x2, 120);
    EXPECT_EQ(Black().back().y2, 30);

    CDovidBrushSymmetry mirror;
    mirror.SetType(CDovidBrushSymmetry::TypeLineValue);
    CDovidControl::SetSymmBrush(mirror);
    Mouse().SetLastBrush(30, 40);
    D().DisplayBrushStraight();
    ASSERT_EQ(Black().size(), 2u);
    EXPECT_EQ(Black()[0].x1, 30);
    EXPECT_EQ(Black()[0].x2, 120);
    EXPECT_EQ(Black()[1].x1, kSide - 30);
    EXPECT_EQ(Black()[1].x2, kSide - 120);
    Align().setting = true;
    D().DisplayBrushStraight();
    EXPECT_TRUE(Black().empty());
    Align().setting = false;
}

// The canvas paints on the UI thread while the input thread queues rubber bands: once an outline is
// shown the painter always sees a whole one, never a torn one nor none between two drawings.
TEST_F(EventDisplay, PainterSeesWholeOutlines)
{
    Tool().SetFillRect();
    Drag(10, 10, 50, 50);
    D().DisplayRect();
    const size_t whole = D().List().Size();
    ASSERT_GT(whole, 0u);
    std::atomic<bool> done{false};
    std::thread input([&] {
        for (int i = 0; i < 300; ++i)
            D().DisplayRect();
        done = true;
    });
    bool torn = false;
    while (!done) {
        const size_t n = D().List().Get().Size();
        torn = torn || n != whole;
    }
    input.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(D().List().Take().Size(), whole);
}

} // namespace
