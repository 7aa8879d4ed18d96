#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/input/event_display.h"
#include "engine/stroke/ruler.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "tests/engine/support/input_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using test::InputClock;

namespace {

using TPoint = CVector2<double>;

constexpr double kPi = std::numbers::pi;

struct TPress
{
    int32_t flags = 0;
    bool consumed = false;
};

class EventHover : public ::testing::Test, public test::InputFixture
{
public:
    // The hover and the ruler editing of a press at client (x, y) (client = canvas in the fixture's view).
    TPress Press(double x, double y, TButtonType button = ButtonLeft)
    {
        Mouse().SetMouseDownCoord(x, y);
        Mouse().OnMouseHover(x, y, false);
        TPress p;
        Mouse().CheckMouseDownSnap(button, p.flags, p.consumed);
        return p;
    }
    void PlaceRuler(CDovidAlign::TBrush kind)
    {
        Align().SetBrush(kind);
        Align().BeginSetting();
    }
    // A settled curve ruler (not being placed) through the points, drawn once so that the view knows where
    // its edit frame lies.
    void SettledCurve(const std::vector<TPoint>& points)
    {
        Align().SetBrush(CDovidAlign::BrushCurveValue);
        Align().setting = false;
        Align().curve = points;
        Align().curveSaved = points;
        view.UpdateView();
    }
    static TPoint Centre(const NRECT& r) { return TPoint(r.x + r.width / 2, r.y + r.height / 2); }
    static double Distance(const TPoint& a, const TPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }
};

} // namespace

// The parallel ruler follows the pointer about its origin; a line has no sense, so the angle stays in
// (-pi/2, pi/2], and Control snaps the truncated degrees to multiples of 15 (halves upward).
TEST_F(EventHover, ParallelRulerAngle)
{
    struct Case
    {
        double degrees; // direction from the origin to the pointer
        bool control;
        double expected; // degrees
    };
    const Case cases[] = {
        {30, false, 30}, {7.9, true, 0},    {8.001, true, 15}, {-8.001, true, -15}, {-7.9, true, 0},
        {180, false, 0}, {100, false, -80}, {-100, false, 80}, {90, false, 90},     {-90, false, 90},
        {-85, true, 90}, {89, true, 90},    {135, true, -45},  {-170, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        PlaceRuler(CDovidAlign::BrushParaValue);
        Align().center = {100, 100};
        if (c.control)
            Hold({kControl});
        else
            ReleaseKeys();
        const double t = c.degrees * kPi / 180;
        // Directions along an axis are exact, as a pointer there would be.
        double dx = 80 * std::cos(t), dy = 80 * std::sin(t);
        if (std::fabs(dx) < 1e-9) dx = 0;
        if (std::fabs(dy) < 1e-9) dy = 0;
        Mouse().OnMouseHover(100 + dx, 100 + dy, false);
        const double a = Align().angle;
        EXPECT_GT(a, -kPi / 2);
        EXPECT_LE(a, kPi / 2);
        EXPECT_NEAR(a * 180 / kPi, c.expected, 1e-9);
    }
    // The line from the origin to the pointer is queued on the canvas's overlay.
    EXPECT_FALSE(event->Display()->List().Get().lines.empty());

    // Another key held leaves the ruler alone.
    Align().angle = 0.25;
    Hold({kShift});
    Mouse().OnMouseHover(100, 180, false);
    EXPECT_EQ(Align().angle, 0.25);
}

TEST_F(EventHover, RadialCentreFollowsThePointerWhilePlaced)
{
    PlaceRuler(CDovidAlign::BrushRadialValue);
    Mouse().OnMouseHover(40.7, 77.2, false);
    EXPECT_EQ(Align().center.x, 40);
    EXPECT_EQ(Align().center.y, 77);
    Align().setting = false;
    Mouse().OnMouseHover(90, 90, false);
    EXPECT_EQ(Align().center.x, 40);
}

TEST_F(EventHover, HoverKeepsPositionsDeltaAndStrokeDirection)
{
    Mouse().OnMouseHover(10, 20, false);
    Driver().strokeDirX = 1;
    Driver().strokeDirY = 0;
    Mouse().OnMouseHover(14, 17, false);
    EXPECT_EQ(Mouse().previous.x, 10);
    EXPECT_EQ(Mouse().Current().y, 17);
    EXPECT_EQ(Mouse().delta.x, 4);
    EXPECT_EQ(Mouse().delta.y, -3);
    EXPECT_DOUBLE_EQ(Driver().strokeDirX, (1 + 4) * 0.7);
    EXPECT_DOUBLE_EQ(Driver().strokeDirY, -3 * 0.7);
    EXPECT_DOUBLE_EQ(Mouse().CurrentImage().x, 14);
    EXPECT_DOUBLE_EQ(Align().pointer.y, 17);

    // The canvas delta: divided by the zoom, mirrored, turned by the view rotation.
    SetView(kPi / 2, true, 2.0);
    const TPoint d = Mouse().CanvasDelta();
    EXPECT_NEAR(d.x, 1.5, 1e-12); // (-2, -1.5) turned a quarter
    EXPECT_NEAR(d.y, -2.0, 1e-12);

    // A waiting controller ignores the pointer.
    event->SetMode(CDovidEvent::ModeTypeWait);
    Mouse().OnMouseHover(50, 50, false);
    EXPECT_EQ(Mouse().Current().x, 14);
}

// Placing the curve ruler: clicks add points, a click near the first of three or more closes it, the right
// button takes the last point back, and every such press is consumed with ALIGN.
TEST_F(EventHover, CurvePlacingPresses)
{
    PlaceRuler(CDovidAlign::BrushCurveValue);
    Align().curve.clear();

    TPress p = Press(50, 50, ButtonRight); // nothing to remove, still consumed
    EXPECT_TRUE(p.consumed);
    EXPECT_EQ(p.flags, DOVID_UPDATE_ALIGN);
    EXPECT_TRUE(Align().curve.empty());

    Press(50, 50);
    Press(50, 50); // the same point again is not added
    Press(150, 50);
    ASSERT_EQ(Align().curve.size(), 2u);
    // With two points a click beside the first adds a third one.
    Press(53, 52);
    ASSERT_EQ(Align().curve.size(), 3u);
    EXPECT_TRUE(Align().setting);
    Press(53, 52, ButtonRight);
    Press(150, 150);
    ASSERT_EQ(Align().curve.size(), 3u);
    EXPECT_EQ(Align().curve.back().y, 150);

    // Within the hit distance (7 client pixels) of the first point: closed, placing ends, no point added.
    p = Press(54, 55);
    EXPECT_TRUE(p.consumed);
    EXPECT_TRUE(Align().curveClosed);
    EXPECT_FALSE(Align().setting);
    EXPECT_EQ(Align().curve.size(), 3u);
}

TEST_F(EventHover, CurvePlacingKeysAndTools)
{
    PlaceRuler(CDovidAlign::BrushCurveValue);
    Align().curve.clear();
    // Control alone marks the press and adds nothing.
    Hold({kControl});
    TPress p = Press(60, 60);
    EXPECT_TRUE(p.consumed);
    EXPECT_TRUE(Align().curveControlAtPress);
    EXPECT_TRUE(Align().curve.empty());
    // Any other key lets the press through untouched.
    Hold({kShift});
    p = Press(60, 60);
    EXPECT_FALSE(p.consumed);
    EXPECT_TRUE(Align().curve.empty());
    // A tool that does not snap to rulers places nothing, but the press still belongs to the ruler.
    ReleaseKeys();
    Tool().SetFillRect();
    p = Press(60, 60);
    EXPECT_TRUE(p.consumed);
    EXPECT_TRUE(Align().curve.empty());
}

TEST_F(EventHover, FourPointRulerWraps)
{
    PlaceRuler(CDovidAlign::BrushFourValue);
    Align().quadState = 0;
    Press(10, 10, ButtonRight); // nothing to take back
    EXPECT_EQ(Align().quadState, 0u);
    // Two lines that meet (the view starts a ruler of parallel lines over).
    const TPoint points[4] = {{10, 30}, {30, 40}, {50, 100}, {70, 60}};
    for (const TPoint& q : points)
        EXPECT_TRUE(Press(q.x, q.y).consumed);
    EXPECT_EQ(Align().quadState, 4u);
    EXPECT_EQ(Align().quad[3].x, 70);
    // The fifth click starts again at the first point.
    const TPress p = Press(200, 210);
    EXPECT_EQ(p.flags, DOVID_UPDATE_ALIGN);
    EXPECT_EQ(Align().quadState, 1u);
    EXPECT_EQ(Align().quad[0].x, 200);
    EXPECT_EQ(Align().quad[0].y, 210);
    Press(0, 0, ButtonRight);
    EXPECT_EQ(Align().quadState, 0u);
    // Not placing: the press is the tool's.
    Align().setting = false;
    EXPECT_FALSE(Press(5, 5).consumed);
}

// The press stops at the ruler: no button is down, so moves do nothing and the release only resets.
TEST_F(EventHover, PressConsumedByTheRulerLeavesTheButtonUp)
{
    PlaceRuler(CDovidAlign::BrushFourValue);
    Align().quadState = 0;
    event->PolygonPoints().push_back({3, 3});
    const CStylusParam param;
    EXPECT_EQ(event->OnMouseDown(ButtonLeft, 50, 60, param), DOVID_UPDATE_ALIGN);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_TRUE(Mouse().Pressed());
    EXPECT_EQ(Align().quadState, 1u);
    EXPECT_FALSE(Driver().Active());
    EXPECT_EQ(event->OnMouseMove(ButtonLeft, 90, 90, param), 0);
    EXPECT_EQ(event->OnMouseUp(ButtonLeft, 90, 90, param), 0);
    EXPECT_FALSE(Mouse().Pressed());
    EXPECT_TRUE(event->PolygonPoints().empty());
    EXPECT_EQ(Align().quadState, 1u);
    EXPECT_TRUE(UndoLabels().empty());
}

TEST_F(EventHover, DoubleClickFinishesOrRestoresTheCurve)
{
    const std::vector<TPoint> previous{{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    Align().SetBrush(CDovidAlign::BrushCurveValue);
    Align().curveSaved = previous;
    Align().BeginSetting();
    Align().curve.clear();
    Press(30, 30);
    Press(60, 30);
    bool handled = false;
    int32_t flags = Mouse().OnMouseDouble(handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(flags, DOVID_UPDATE_ALIGN);
    EXPECT_FALSE(Align().setting);
    EXPECT_EQ(Align().curve.size(), previous.size());
    EXPECT_EQ(Align().curve[2].x, 90);

    // Three points make the new curve, stamped with the clock (strokes wait a moment after it).
    InputClock::Set(7000);
    Align().BeginSetting();
    Align().curve.clear();
    Align().curveEllipse = Align().curveEllipseSaved = true;
    Press(30, 30);
    Press(60, 30);
    Press(60, 70);
    flags = Mouse().OnMouseDouble(handled);
    EXPECT_EQ(flags, DOVID_UPDATE_ALIGN);
    EXPECT_EQ(Align().curveSaved.size(), 3u);
    EXPECT_EQ(Align().editTime[0], 7000u);
    EXPECT_FALSE(Align().curveEllipse || Align().curveEllipseSaved);

    // Control held: not finished.
    Align().BeginSetting();
    Hold({kControl});
    Mouse().OnMouseDouble(handled);
    EXPECT_TRUE(Align().setting);
}

TEST_F(EventHover, DoubleClickResetsTheViewRotation)
{
    Tool().SetViewRot();
    SetView(0.7, false);
    InputClock::Set(5000);
    bool handled = false;
    const int32_t flags = event->OnMouseDouble(handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(flags, DOVID_UPDATE_NAVI);
    EXPECT_EQ(view.Info()->Rot(), 0);
    EXPECT_EQ(Mouse().rotationResetTick, 5000u);

    // The hand tool resets only with Shift.
    Tool().SetViewMove();
    SetView(0.7, false);
    EXPECT_EQ(event->OnMouseDouble(handled), 0);
    EXPECT_FALSE(handled);
    Hold({kShift});
    EXPECT_EQ(event->OnMouseDouble(handled), DOVID_UPDATE_NAVI);
    EXPECT_EQ(view.Info()->Rot(), 0);
}

// The long hold acts as a double click once per press, 500 ms after it, and only where a double click
// would finish something that is being built.
TEST_F(EventHover, LongHold)
{
    Tool().SetFillPolygon();
    event->PolygonPoints() = {{10, 10}, {50, 10}, {50, 50}};
    Mouse().pressed = true;
    Mouse().lastPressTick = InputClock::Read();
    bool longHold = false, repaint = false;
    InputClock::Advance(499);
    EXPECT_EQ(event->OnTimer(longHold, repaint), 0);
    EXPECT_FALSE(longHold);
    InputClock::Advance(1);
    // The polygon is finished (LAYER | OBJECT | NAVI) and CHILD added.
    EXPECT_EQ(event->OnTimer(longHold, repaint), 0x113);
    EXPECT_TRUE(longHold);
    EXPECT_TRUE(Mouse().LongHold());
    EXPECT_TRUE(event->PolygonPoints().empty());
    event->PolygonPoints() = {{10, 10}, {50, 10}};
    InputClock::Advance(1000);
    EXPECT_EQ(Mouse().OnMouseLongHoldCheck(), 0); // not twice in one press

    struct Case
    {
        const char* name;
        void (*setup)(EventHover& f);
        bool fires;
    };
    const Case cases[] = {
        {"brush with points", [](EventHover&) {}, true},
        {"brush while a stroke is drawn", [](EventHover& f) { f.Driver().active = true; }, false},
        {"brush placing a ruler",
         [](EventHover& f) {
             f.event->PolygonPoints().clear();
             f.Align().SetBrush(CDovidAlign::BrushFourValue);
             f.Align().setting = true;
         },
         true},
        {"brush without anything built", [](EventHover& f) { f.event->PolygonPoints().clear(); }, false},
        {"lasso selection", [](EventHover& f) { f.Tool().SetSelectLasso(); }, false},
        {"dragging the curve bar", [](EventHover& f) { f.Align().barDragging = true; }, false},
        {"released", [](EventHover& f) { f.Mouse().pressed = false; }, false},
        {"pen touching",
         [](EventHover& f) {
             f.Mouse().pressed = false;
             f.Mouse().stylusDown = true;
         },
         true},
        {"move tool", [](EventHover& f) { f.Tool().SetMove(); }, false},
        {"selection with points", [](EventHover& f) { f.Tool().SetSelectPolygon(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePen(8);
        Driver().active = false;
        Align().SetBrush(CDovidAlign::BrushNoneValue);
        Align().setting = false;
        Align().barDragging = false;
        event->PolygonPoints() = {{10, 10}, {50, 10}};
        Mouse().pressed = true;
        Mouse().stylusDown = false;
        Mouse().longHold = false;
        Mouse().lastPressTick = InputClock::Read() - 600;
        c.setup(*this);
        const int32_t r = Mouse().OnMouseLongHoldCheck();
        EXPECT_EQ(r != 0, c.fires);
        EXPECT_EQ(Mouse().LongHold(), c.fires);
    }
    Driver().active = false;
}

// A settled curve ruler is reshaped at its edit frame as this view drew it.
TEST_F(EventHover, CurveFrameRotateKeepsSizeWithControl)
{
    const std::vector<TPoint> square{{98, 128}, {128, 98}, {158, 128}, {128, 158}};
    SettledCurve(square);
    const CDovidViewAux::TCurveFrame frame = view.Aux()->CurveFrame();
    ASSERT_FALSE(frame.rotate.IsNull());
    const TPoint button = Centre(frame.rotate);
    TPress p = Press(button.x, button.y);
    EXPECT_TRUE(p.consumed);
    EXPECT_TRUE(Align().rotateDragging);

    // A quarter turn about the curve's centre at twice the press distance: Control keeps the size.
    const TPoint c(128, 128);
    const TPoint v = button - c;
    Hold({kControl});
    Mouse().OnMouseHover(c.x - 2 * v.y, c.y + 2 * v.x, false);
    ASSERT_EQ(Align().curve.size(), 4u);
    EXPECT_NEAR(Align().curve[0].x, 128, 1e-9); // (-30, 0) turned a quarter is (0, -30)
    EXPECT_NEAR(Align().curve[0].y, 98, 1e-9);
    EXPECT_NEAR(Distance(Align().curve[2], c), 30, 1e-9);
    // Without Control the curve grows with the pointer's distance from its centre.
    ReleaseKeys();
    Mouse().OnMouseHover(c.x - 2 * v.y, c.y + 2 * v.x, false);
    EXPECT_NEAR(Distance(Align().curve[2], c), 60, 1e-9);
}

TEST_F(EventHover, CurveFrameBarButtonsAndHandles)
{
    const std::vector<TPoint> line{{60, 120}, {120, 100}, {180, 140}};
    SettledCurve(line);
    CDovidViewAux::TCurveFrame frame = view.Aux()->CurveFrame();
    ASSERT_FALSE(frame.bar.IsNull());

    // Right of the mirror button: the bar drags the whole curve by the canvas delta.
    const TPoint grip(frame.mirror.x + frame.mirror.width + 4, Centre(frame.bar).y);
    ASSERT_FALSE(frame.close.Inside(int(grip.x), int(grip.y)));
    EXPECT_TRUE(Press(grip.x, grip.y).consumed);
    EXPECT_TRUE(Align().barDragging);
    Mouse().OnMouseHover(grip.x + 5, grip.y - 3, false);
    EXPECT_EQ(Align().curve[1].x, 125);
    EXPECT_EQ(Align().curve[1].y, 97);
    Align().DoneCurveBar();

    // The mirror button flips the curve left-right (CHILD).
    SettledCurve(line);
    frame = view.Aux()->CurveFrame();
    TPress p = Press(Centre(frame.mirror).x, Centre(frame.mirror).y);
    EXPECT_EQ(p.flags, DOVID_UPDATE_CHILD);
    EXPECT_EQ(Align().curve[0].x, 180);

    // The first stretch handle (right middle) stretches across only.
    SettledCurve(line);
    frame = view.Aux()->CurveFrame();
    const TPoint handle = Centre(frame.handles[0]);
    EXPECT_TRUE(Press(handle.x, handle.y).consumed);
    EXPECT_TRUE(Align().stretchDraggingA);
    EXPECT_FALSE(Align().stretchDraggingB);
    const TPoint mean(120, 120);
    Mouse().OnMouseHover(mean.x + 2 * (handle.x - mean.x), mean.y + 2 * (handle.y - mean.y), false);
    EXPECT_NEAR(Align().curve[0].x, 0, 1e-9);
    EXPECT_NEAR(Align().curve[0].y, 120, 1e-9);
    Align().DoneCurveStretch();

    // The close button removes the ruler and consumes the press for the controller too.
    SettledCurve(line);
    frame = view.Aux()->CurveFrame();
    p = Press(Centre(frame.close).x, Centre(frame.close).y);
    EXPECT_TRUE(p.consumed);
    EXPECT_EQ(p.flags, DOVID_UPDATE_CHILD | DOVID_UPDATE_ALIGN);
    EXPECT_TRUE(Align().BrushNone());
    EXPECT_TRUE(event->PressConsumed());

    // Away from the frame the press is the tool's.
    SettledCurve(line);
    EXPECT_FALSE(Press(10, 240).consumed);
    EXPECT_FALSE(Align().CurveDragging());
}

TEST_F(EventHover, SymmetryCentreSnapsToTheCanvasCentre)
{
    CDovidBrushSymmetry saved = CDovidControl::g_symmBrush;
    CDovidBrushSymmetry s;
    s.SetType(CDovidBrushSymmetry::TypeRotateValue);
    CDovidControl::SetSymmBrush(s);
    Control().brushSymmSetting = true;
    // Within 7 pixels of the centre (128, 128) the centre holds and is marked centred.
    Mouse().OnMouseHover(133, 122, false);
    EXPECT_EQ(CDovidControl::g_symmBrush.CenterOfs().x, 0);
    EXPECT_EQ(CDovidControl::g_symmBrush.CenterOfs().y, 0);
    // Farther: the offset snaps to half pixels and follows the pointer.
    Mouse().OnMouseHover(140.3, 120.8, false);
    EXPECT_EQ(CDovidControl::g_symmBrush.CenterOfs().x, 12.5);
    EXPECT_EQ(CDovidControl::g_symmBrush.CenterOfs().y, -7);
    EXPECT_EQ(Control().brushSymmSettingPoint.x, 140.3);
    Control().brushSymmSetting = false;
    CDovidControl::SetSymmBrush(saved);
}

TEST_F(EventHover, RubberBandGuardAndChoice)
{
    EXPECT_TRUE(Mouse().CanDisplayLine());
    Mouse().sizeDrag = true;
    EXPECT_FALSE(Mouse().CanDisplayLine());
    Mouse().sizeDrag = false;
    Hold({kSpace});
    EXPECT_FALSE(Mouse().CanDisplayLine());
    ReleaseKeys();

    // A rectangle fill shows its rectangle while the button is down, nothing once Space forbids it.
    Tool().SetFillRect();
    Mouse().SetMouseDown(true, 20, 20);
    Mouse().OnMouseHover(80, 60, false);
    event->Display()->ClearQueue();
    Mouse().DisplayLines(ButtonLeft);
    EXPECT_FALSE(event->Display()->List().Get().lines.empty());
    event->Display()->ClearQueue();
    Hold({kSpace});
    Mouse().DisplayLines(ButtonLeft);
    EXPECT_EQ(event->Display()->List().Get().Size(), 0u);
    ReleaseKeys();
    // The ruler view tool measures on any layer.
    Tool().SetViewRuler();
    Mouse().DisplayLines(ButtonLeft);
    EXPECT_FALSE(event->Display()->List().Get().lines.empty());
}

TEST_F(EventHover, OverlayButtonRunsItsCallback)
{
    static int calls = 0;
    calls = 0;
    CDovidViewOverlayButton b;
    b.rect = NRECT(10, 10, 20, 20);
    b.visible = true;
    b.buttonCallback = [](CDovidViewOverlayButton*) -> int64_t { return ++calls; };
    view.Aux()->OverlayButtons().items.push_back(b);
    EXPECT_EQ(Mouse().OnOverlayButton(15.9, 12.2), 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Mouse().OnOverlayButton(40, 40), 0);
    view.Aux()->OverlayButtons().items[0].buttonCallback = nullptr;
    EXPECT_EQ(Mouse().OnOverlayButton(15, 15), 0);
    EXPECT_EQ(calls, 1);
}
