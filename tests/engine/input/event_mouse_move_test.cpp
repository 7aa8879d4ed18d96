/*
 * Plays whole pointer gestures (press, hover with move, release) against the canvas controller and
 * checks the view, the brush size, the layers and the undo steps they leave. A recorder attached
 * to the engine's timelapse collects its callbacks as strings in one list, so the tests can
 * compare the order in which a release does its work. Time comes from a settable clock, which lets
 * the pacing and waiting rules be tested to the millisecond. The gesture helper is independent of
 * the test framework's base class, so a test can build a fresh engine for each case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/document/tool_state.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/paint.h"

using namespace vesk;
using test::InputClock;

namespace {

// Adds layer moves to the inherited call list. Sharing one list with the stroke, fill and
// activation entries is what makes their relative order testable.
class MoveRecorder : public test::RecorderTimelapse
{
public:
    void LayerMoveCommitted(int dx, int dy) override
    {
        calls.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
    }
};

class Gestures : public test::InputFixture
{
public:
    MoveRecorder moves;
    // Sent with every press, move and release. Left as constructed it logs a pressure of 1, as in
    // "end 30,30,1".
    CStylusParam pen;

    // This just attaches the recorder. Tests that expect entries also switch recording on.
    Gestures() { e.Timelapse().SetLog(&moves); }
    int32_t Press(double x, double y, TButtonType b = ButtonLeft) { return event->OnMouseDown(b, x, y, pen); }
    // As the canvas sends it: the hover first, then the move.
    int32_t Move(double x, double y, TButtonType b = ButtonLeft)
    {
        // The hover is what updates the pointer's current position and delta, so a move sent
        // without it would work from the previous position.
        event->OnMouseHover(x, y, false);
        return event->OnMouseMove(b, x, y, pen);
    }
    int32_t Release(double x, double y, TButtonType b = ButtonLeft) { return event->OnMouseUp(b, x, y, pen); }
};

class EventMouseMove : public ::testing::Test, public Gestures
{
};

// Zoom steps are compared through this mask, because the result of a move can carry other flags as
// well.
constexpr int32_t kZoomFlags = DOVID_UPDATE_BRUSHCONTROL | DOVID_UPDATE_NAVI | DOVID_UPDATE_CHILD_SCROLL;

} // namespace

TEST_F(EventMouseMove, HandStepsAreSpacedWhileAPenHovers)
{
    // The same drag without a hovering pen moves the view on every step.
    Gestures free;
    // This second engine supplies the reference: where the view ends after a 30 pixel drag with no
    // pacing.
    free.Tool().SetViewMove();
    free.Press(100, 100);
    free.Move(130, 100);
    const double target = free.view.Info()->ViewX();

    Tool().SetViewMove();
    tablet.inUse = tablet.hovering = true;
    const double start = view.Info()->ViewX();
    Press(100, 100);
    Move(110, 100); // the first step is free
    const double first = view.Info()->ViewX();
    EXPECT_NE(first, start);
    // 65 ms after the accepted step the next one is still skipped; one more millisecond lets it
    // through.
    InputClock::Advance(65);
    Move(120, 100);
    EXPECT_EQ(view.Info()->ViewX(), first);
    InputClock::Advance(1);
    Move(130, 100);
    // The skipped step is not lost: the view catches up with the pointer.
    EXPECT_DOUBLE_EQ(view.Info()->ViewX(), target);
    EXPECT_EQ(Release(130, 100) & DOVID_UPDATE_NAVI, DOVID_UPDATE_NAVI);

    // Unpaced by the engine setting.
    System().unpacedHand = 1;
    // The pen still hovers and the clock stands still, yet both moves now shift the view.
    Press(100, 100);
    Move(110, 100);
    const double a = view.Info()->ViewX();
    Move(120, 100);
    EXPECT_NE(view.Info()->ViewX(), a);
}

TEST_F(EventMouseMove, RotationWaitsAfterADoubleClickResetAndFollowsTheMirror)
{
    const double pi = std::acos(-1.0);
    for (bool mirror : {false, true}) {
        Gestures g;
        g.SetView(0, mirror);
        g.Tool().SetViewRot();
        g.Press(200, 128); // right of the centre (128, 128)
        // Stamped by hand in place of a real double click. Rotation is refused for 499 ms after it
        // and allowed at 500.
        g.Mouse().rotationResetTick = InputClock::Read();
        InputClock::Advance(499);
        g.Move(128, 200);
        EXPECT_EQ(g.view.Info()->Rot(), 0) << mirror;
        InputClock::Advance(1);
        g.Move(128, 200); // a quarter turn from the press
        // The angle is measured from the press, so repeating the same position after the wait
        // still gives the full quarter turn. Unmirrored it is -pi/2, kept as 3*pi/2; the mirror
        // reverses its sense and gives pi/2.
        EXPECT_NEAR(g.view.Info()->Rot(), mirror ? pi / 2 : 3 * pi / 2, 1e-9) << mirror;
    }
}

TEST_F(EventMouseMove, DragZoomStepsAfter60ThenEvery30Pixels)
{
    Tool().SetFillRect();
    // Space with Control held: the release leaves the zoom mode on while the keys stay down.
    Hold({CDovidKeyState::kSpace, CDovidKeyState::kControl});
    event->SetKeyMode(6);
    const double z0 = view.Info()->Zoom();
    Press(128, 100);
    // The threshold is strict: 160 - 100 = 60 does nothing and 61 makes the first step. From then
    // on distances count from the last step at 161, so 191 is 30 away and too near, while 192 is
    // 31 away and zooms.
    EXPECT_EQ(Move(128, 160) & DOVID_UPDATE_CHILD_SCROLL, 0); // 60: not yet
    EXPECT_EQ(view.Info()->Zoom(), z0);
    EXPECT_EQ(Move(128, 161) & kZoomFlags, kZoomFlags);
    const double z1 = view.Info()->Zoom();
    EXPECT_GT(z1, z0);
    Move(128, 191); // 30 from the last step
    EXPECT_EQ(view.Info()->Zoom(), z1);
    Move(128, 192);
    const double z2 = view.Info()->Zoom();
    EXPECT_GT(z2, z1);
    Move(128, 161); // 31 back
    EXPECT_LT(view.Info()->Zoom(), z2);

    // Reversed by the wheel setting; a new press starts over at 60.
    Release(128, 161);
    System().wheelMode = 1;
    const double z3 = view.Info()->Zoom();
    Press(128, 100);
    // 40 pixels would be enough for a later step but not for the first one, so an unchanged zoom
    // shows that the new press restored the longer threshold.
    Move(128, 140);
    EXPECT_EQ(view.Info()->Zoom(), z3);
    Move(128, 161);
    EXPECT_LT(view.Info()->Zoom(), z3);
}

TEST_F(EventMouseMove, BrushSizeDragScalesWithTheSize)
{
    struct Case
    {
        double size, want;
    };
    // Both drags go 8 pixels to the right. Size 50 gains 2 and size 200 gains 4, so the gain per
    // pixel grows with the brush, though not in proportion to it.
    for (const Case& c : {Case{50, 52}, Case{200, 204}}) {
        Gestures g;
        g.Pen().SetSize(c.size, true);
        g.Hold({kAlt, kControl});
        g.event->SetKeyMode(10);
        g.Press(100, 100);
        EXPECT_EQ(g.Move(108, 100) & DOVID_UPDATE_BRUSHCONTROL, DOVID_UPDATE_BRUSHCONTROL);
        EXPECT_DOUBLE_EQ(g.Pen().Size(), c.want) << c.size;
        EXPECT_EQ(g.Stroke().Num(), 0) << "the size drag draws nothing";
        const int32_t flags = g.Release(108, 100);
        EXPECT_EQ(flags & 0x404, 0x404);
        EXPECT_DOUBLE_EQ(g.Pen().Size(), c.want) << c.size;
        EXPECT_FALSE(g.Mouse().sizeDrag);
    }
    // A release without any change restores the stored size.
    Pen().SetSize(50, true);
    // A temporary size unlike the stored one makes the restore visible. Half a pixel across is too
    // little to change the size, and the 30 pixels down do not count.
    Pen().SetSizeTemp(77);
    Hold({kAlt, kControl});
    event->SetKeyMode(10);
    Press(100, 100);
    Move(100.5, 130);
    Release(100.5, 130);
    EXPECT_DOUBLE_EQ(Pen().Size(), 50);
}

TEST_F(EventMouseMove, RefusedPressLeavesMovesAndReleaseInert)
{
    Tool().SetViewMove();
    // A marker: the release of a refused press returns 0 but must still clear the points being
    // built.
    event->PolygonPoints().push_back({3, 3});
    event->SetKeyMode(1);
    const double x0 = view.Info()->ViewX();
    // With the view's centre at 128, x = 256 is the first coordinate past its right edge, so the
    // press is refused.
    Press(256, 10);
    EXPECT_EQ(Move(200, 10), 0);
    EXPECT_EQ(view.Info()->ViewX(), x0);
    EXPECT_EQ(Release(200, 10), 0);
    EXPECT_TRUE(event->PolygonPoints().empty());
    // InitStates without clearing the keys.
    EXPECT_EQ(event->KeyMode(), 1);
}

TEST_F(EventMouseMove, CancelDropsOrConfirmsAPendingMove)
{
    // With an undo step for each move, cancelling drops the pending offset and leaves no trace.
    // Without it, cancelling commits the offset, which logs the move and adds one "Move Layer"
    // step.
    for (bool each : {true, false}) {
        Gestures g;
        g.Tool().SetMove();
        g.Control().moveUndoEach = each;
        g.e.Timelapse().SetRecording(true);
        test::Paint(g.Layer(L"32bit")->Img32(), 20, 20, 8, 8, TBpp32::FromWord(0xFF000000));
        g.Layer(L"32bit")->SetMoving(12, -3);
        g.Layer(L"8bit")->SetMoving(12, -3);
        // The pending move is set up by hand: offsets on two layers, the flag that marks them as
        // pending, and the button down.
        g.Mouse().layerMoving = true;
        g.Mouse().SetMouseDown(true);
        bool undone = false;
        g.event->OnCancelDrag(undone);
        EXPECT_FALSE(g.Mouse().LayerMovingFlag()) << each;
        for (int i = 0; i < g.e.LayerCount(); ++i)
            EXPECT_FALSE(g.e.LayerAt(i)->IsMoving()) << each << " layer " << i;
        const bool committed = !g.moves.calls.empty() && g.moves.calls.back() == "move 12,-3";
        EXPECT_EQ(committed, !each) << each;
        EXPECT_EQ(g.UndoLabels(), each ? std::vector<std::string>{} : std::vector<std::string>{"Move Layer"});
    }
}

TEST_F(EventMouseMove, AbandonClearsEveryLayersOffset)
{
    Layer(L"32bit")->SetMoving(4, 5);
    Layer(L"child")->SetMoving(4, 5);
    // The flag decides, not the offsets: until layerMoving is set the call returns 0 and the
    // layers keep their offsets.
    EXPECT_EQ(event->OnLayerMoveCancel(), 0) << "nothing pending";
    EXPECT_TRUE(Layer(L"child")->IsMoving());
    Mouse().layerMoving = true;
    EXPECT_EQ(event->OnLayerMoveCancel(), 0x2A0);
    EXPECT_FALSE(Mouse().LayerMovingFlag());
    for (int i = 0; i < e.LayerCount(); ++i)
        EXPECT_FALSE(e.LayerAt(i)->IsMoving()) << i;
    // Abandoning is not a commit, so no move may be logged.
    EXPECT_TRUE(moves.calls.empty());
}

TEST_F(EventMouseMove, ReleaseClosesTheStrokeAtTheReleasePointAndEndsTheGesture)
{
    e.Timelapse().SetRecording(true);
    pen.pressure = 0.5;
    Press(20, 20);
    Move(40, 20);
    Move(60, 20);
    event->TransformInfo().moveDrag = true;
    // With this off the release commits no object move, which leaves the end of the stroke as the
    // last entry.
    event->AnchorInfo().objectMove = false;
    event->SetKeyDuringStroke(true);
    // No move was sent to this point, so its coordinates in the log can come from the release
    // alone. The 0.5 is the pressure set on the pen above.
    Release(64, 24);
    ASSERT_FALSE(moves.calls.empty());
    EXPECT_EQ(moves.calls.back(), "end 64,24,0.5");
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(Mouse().MouseButton(), ButtonLeft);
    EXPECT_FALSE(event->TransformInfo().moveDrag);
    EXPECT_FALSE(event->KeyDuringStroke());
    EXPECT_EQ(Mouse().MouseDownTime(), 0u);
}

TEST_F(EventMouseMove, LassoPointsFollowTheDragAndFinishAtTheRelease)
{
    e.Timelapse().SetRecording(true);
    Tool().SetFillLasso();
    Press(10, 10);
    EXPECT_TRUE(event->PolygonPoints().empty());
    Move(30, 10);
    Move(30, 30);
    // The lasso is a smoothed tool: each point is the mean of the sample and the two before it.
    ASSERT_EQ(event->PolygonPoints().size(), 2u);
    EXPECT_NEAR(event->PolygonPoints()[0].x, 50.0 / 3, 1e-9);
    // The earlier values in the mean are themselves already smoothed. The first point is (10 + 10
    // + 30) / 3 = 50/3, with the press counted twice; the second is (10 + 50/3 + 30) / 3 = 170/9,
    // where raw samples would give 70/3.
    EXPECT_NEAR(event->PolygonPoints()[1].x, 170.0 / 9, 1e-9);
    EXPECT_NEAR(event->PolygonPoints()[1].y, 50.0 / 3, 1e-9);
    // The release adds no point to a lasso that already has some, so the fill reports the 2 from
    // the drag. Its own position is used when there are none, as in the click below.
    Release(10, 30);
    EXPECT_TRUE(event->PolygonPoints().empty());
    ASSERT_FALSE(moves.calls.empty());
    EXPECT_EQ(moves.calls.back(), "lasso fill 2");

    // A click without a drag fills at the release point.
    Press(50, 50);
    Release(50, 50);
    EXPECT_EQ(moves.calls.back(), "lasso fill 1");
}

TEST_F(EventMouseMove, ReleaseEndsTheStrokeBeforeItCommitsAnObjectMove)
{
    e.Timelapse().SetRecording(true);
    Press(20, 20);
    Move(26, 26);
    CDovidLayer* layer = Layer(L"32bit");
    // The commit rounds to whole pixels: 3.4 becomes 3 and 3.6 becomes 4, where truncation would
    // give 3 for both.
    layer->AddMoving(3.4, 3.6);
    event->AnchorInfo().objectMove = true;
    Release(30, 30);
    // Counted from the end, because the press and the move may have logged entries of their own.
    ASSERT_GE(moves.calls.size(), 3u);
    EXPECT_EQ(moves.calls[moves.calls.size() - 3], "end 30,30,1");
    // A move entry carries just the distance, so the activation before it is what tells which
    // layer moved.
    EXPECT_EQ(moves.calls[moves.calls.size() - 2], "layer activated " + std::to_string(layer->ID()));
    EXPECT_EQ(moves.calls.back(), "move 3,4");
    EXPECT_FALSE(event->AnchorInfo().objectMove);
    ASSERT_FALSE(e.Timelapse().Records().empty());
    EXPECT_EQ(e.Timelapse().Records().back().value, layer->ID());
}

TEST_F(EventMouseMove, PressTakenByTheRulerLeavesTheButtonUp)
{
    // While a ruler is being placed the press belongs to it. Pressed() still reports the press,
    // but MouseDown() stays false and no down time is stamped, which is why the later move draws
    // nothing.
    Align().setting = true;
    event->PolygonPoints().push_back({3, 3});
    EXPECT_EQ(Press(50, 50) & DOVID_UPDATE_ALIGN, DOVID_UPDATE_ALIGN);
    EXPECT_TRUE(Mouse().Pressed());
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(Mouse().MouseDownTime(), 0u);
    Move(80, 50);
    EXPECT_EQ(Stroke().Num(), 0);
    Release(80, 50);
    EXPECT_FALSE(Mouse().Pressed());
    EXPECT_EQ(Stroke().Num(), 0);
    EXPECT_TRUE(event->PolygonPoints().empty());
}

// One release where several steps apply: the tool's own end (stroke close, lasso fill) comes before the
// object-move commit, which moves the layer that was active during the drag; the layer pick of the key mode
// follows it and runs before the held keys are forgotten; the gesture flags drop last.
TEST_F(EventMouseMove, ReleaseRunsItsStepsInTheirOrder)
{
    // The two tools differ in what their own end logs and in the undo step it makes; the steps
    // after it must be the same for both.
    struct Case
    {
        const char* name;
        bool lasso;
        const char* toolEnd;
        const char* toolLabel;
    };
    const Case cases[] = {
        {"brush stroke", false, "end 30,30,1", "Brush"},
        {"lasso fill", true, "lasso fill 3", "Fill Shape (Mask)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gestures g;
        g.e.Timelapse().SetRecording(true);
        if (c.lasso) g.Tool().SetFillLasso();
        // The active layer's edit target is its mask. Something to pick at the press point on a layer other
        // than the one that moves.
        CDovidLayer* other = g.Layer(L"64bit");
        // The block covers 142 to 153 in the layer's image, which is 14 to 25 on the canvas. It
        // therefore holds the press point (20, 20) but not the release point (30, 30).
        test::Paint(other->Img64(), 128 + 14, 128 + 14, 12, 12, TBpp64(0, 0, 65535, 65535));
        other->OnUpdate();
        CDovidLayer* moved = g.Layer(L"32bit");
        test::Paint(moved->Img32(), 200, 200, 8, 8, TBpp32::FromWord(0xFF00FF00));
        moved->OnUpdate();
        g.Press(20, 20);
        g.Move(60, 20);
        g.Move(60, 60);
        // The third move gives the lasso its third point, hence "lasso fill 3".
        g.Move(30, 30);
        // The object move and the key mode are set after the drag, so the moves above run as plain
        // tool moves and the release finds every step pending at once.
        moved->AddMoving(3.4, 3.6);
        g.event->AnchorInfo().objectMove = true;
        g.event->SetKeyMode(12);
        // Whatever the press and the moves logged is cut off with this count, and the undo steps
        // likewise, leaving just what the release did.
        const size_t before = g.moves.calls.size();
        const std::vector<std::string> labels = g.UndoLabels();

        g.Release(30, 30);
        std::vector<std::string> calls(g.moves.calls.begin() + long(before), g.moves.calls.end());
        // The pick logs the activation of the layer it found.
        const std::vector<std::string> want = {c.toolEnd, "layer activated " + std::to_string(moved->ID()),
                                               "move 3,4", "layer activated " + std::to_string(other->ID())};
        EXPECT_EQ(calls, want);
        std::vector<std::string> steps = g.UndoLabels();
        steps.erase(steps.begin(), steps.begin() + long(labels.size()));
        // Four log entries but two undo steps: activating a layer, by the commit or by the pick,
        // is not undoable here.
        EXPECT_EQ(steps, (std::vector<std::string>{c.toolLabel, "Move Layer"}));
        EXPECT_EQ(moved->Img32().PixelGet(203, 204).Word(), 0xFF00FF00u);
        // The 8 by 8 block moved by (3, 4), so its corner went from (200, 200) to (203, 204). That
        // pixel lay inside the old block too, so it is the vacated (201, 201) that proves the
        // shift.
        EXPECT_NE(moved->Img32().PixelGet(201, 201).Word(), 0xFF00FF00u);
        // The picked layer keeps its paint, so the move did not reach it although it ends up
        // active.
        EXPECT_EQ(other->Img64().PixelGet(128 + 14, 128 + 14).r, 65535);
        EXPECT_EQ(g.e.ActiveLayer(), other) << "the key mode's pick ran before the keys were forgotten";
        // No key is physically held in this test, so forgetting the keys drops the mode set by
        // hand back to 0.
        EXPECT_EQ(g.event->KeyMode(), 0);
        EXPECT_FALSE(g.event->AnchorInfo().objectMove);
        EXPECT_FALSE(g.Mouse().MouseDown());
        EXPECT_TRUE(g.event->PolygonPoints().empty());
    }
}
