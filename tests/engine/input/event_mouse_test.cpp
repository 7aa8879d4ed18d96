/*
 * Checks the mouse state object mostly by setting its fields directly and reading its queries,
 * without sending events. It covers which reset owns which fields, how a press position is kept in
 * client and canvas pixels, how button, keys and tool decide the hand mode, and how the stabilizer
 * averages samples. The clock is the test's own, so ticks are exact values.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/engine/support/input_fixture.h"

using namespace vesk;
using test::InputClock;

namespace {

class EventMouseState : public ::testing::Test, public test::InputFixture
{
};

} // namespace

TEST_F(EventMouseState, InitAndClearResetTheirOwnFields)
{
    CDovidEventMouse& m = Mouse();
    // Each field gets a value other than its reset value, so a reset that misses one shows up.
    m.pressed = m.mouseDown = m.stylusDown = m.longHold = m.selectMoving = m.stampSource = true;
    m.button = ButtonRight;
    m.handMoveKey = m.handRotKey = m.layerMoving = m.materialMoving = m.materialRotating = true;
    m.penMoving = m.sizeDrag = m.sizeChanged = true;
    // These use -1 for none, so 3 has to come back as -1 and not as 0.
    m.penCorner = m.penHover = m.penHoverPrev = 3;
    m.vectorCenter = {5, 6};
    m.stampWaiting = true;

    // Has to run before InitStates: the press flags must still be set to show that ClearStates
    // leaves them alone.
    m.ClearStates();
    EXPECT_FALSE(m.handMoveKey || m.handRotKey || m.layerMoving || m.materialMoving || m.materialRotating);
    EXPECT_FALSE(m.penMoving || m.sizeDrag || m.sizeChanged);
    EXPECT_EQ(m.PenTransform(), -1);
    EXPECT_EQ(m.PenHover(), -1);
    EXPECT_EQ(m.penHoverPrev, -1);
    EXPECT_EQ(m.vectorCenter.x, 0);
    // The press flags are InitStates' business.
    EXPECT_TRUE(m.MouseDown());
    EXPECT_TRUE(m.SelectMoving());

    m.InitStates();
    EXPECT_FALSE(m.Pressed() || m.MouseDown() || m.StylusDown() || m.LongHold() || m.SelectMoving());
    EXPECT_FALSE(m.stampSource);
    EXPECT_EQ(m.MouseButton(), ButtonLeft);
    EXPECT_TRUE(m.HandEnabled());
    // A stamp destination still awaited survives both.
    EXPECT_TRUE(m.stampWaiting);
}

TEST_F(EventMouseState, PressPositionInClientAndCanvasPixels)
{
    // In the fixture's plain view client and canvas pixels coincide, and a mix-up of the two would
    // go unnoticed.
    SetView(0.5, true, 2.0);
    Mouse().SetMouseDown(true, 60, 70);
    EXPECT_TRUE(Mouse().MouseDown());
    double x = 0, y = 0;
    // The expected canvas position comes from the view's own conversion, so the test holds for
    // whatever transform is set.
    view.ClientToImage(60, 70, x, y);
    EXPECT_EQ(Mouse().Press().x, 60);
    EXPECT_EQ(Mouse().Press().y, 70);
    EXPECT_DOUBLE_EQ(Mouse().PressImage().x, x);
    EXPECT_DOUBLE_EQ(Mouse().PressImage().y, y);
    // The snapped press is the ruler's shape snap of the canvas press, and its client image.
    double sx = 0, sy = 0, scx = 0, scy = 0;
    Align().SnapShape(&System().grid, 2.0, kSide, kSide, e.Dpi(), x, y, &sx, &sy);
    view.ImageToClient(sx, sy, scx, scy);
    EXPECT_DOUBLE_EQ(Mouse().PressSnapImage().x, sx);
    EXPECT_DOUBLE_EQ(Mouse().PressSnapImage().y, sy);
    // The client position has been through the snap and back through the view, so a small
    // tolerance allows for rounding.
    EXPECT_NEAR(Mouse().PressSnap().x, scx, 1e-9);
    EXPECT_NEAR(Mouse().PressSnap().y, scy, 1e-9);
    // The flag-only form leaves the position.
    Mouse().SetMouseDown(false);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(Mouse().Press().x, 60);
}

TEST_F(EventMouseState, StylusDownStampsTheControllersClock)
{
    InputClock::Set(5000);
    Mouse().SetStylusDown(true);
    EXPECT_TRUE(Mouse().StylusDown());
    EXPECT_EQ(Mouse().lastPressTick, 5000u);
    // The clock moves on to show that lifting the stylus does not stamp it: the tick stays at
    // 5000, the time of the press.
    InputClock::Set(7000);
    Mouse().SetStylusDown(false);
    EXPECT_FALSE(Mouse().StylusDown());
    EXPECT_EQ(Mouse().lastPressTick, 5000u);
}

TEST_F(EventMouseState, HandModeByButtonKeysAndTool)
{
    struct Case
    {
        const char* name;
        TButtonType button;
        std::initializer_list<uint64_t> keys;
        int keyMode;
        bool handKey; // the hand-move or hand-rotate key flag for that key mode
        int viewMode; // -1 brush tool, else the view tool in this mode
        bool selectMoving;
        // 0 is no hand mode, 1 moves the view and 2 rotates it.
        int want;
    };
    // The middle button works by itself, while the left one needs the view tool or a key chord. A
    // chord counts when its flag is set as well as its key mode. Shift turns a move into a
    // rotation, and a moving selection outline overrides even the middle button.
    const Case cases[] = {
        {"middle button", ButtonMiddle, {}, 0, false, -1, false, 1},
        {"middle with Shift", ButtonMiddle, {kShift}, 0, false, -1, false, 2},
        {"middle with Control", ButtonMiddle, {kControl}, 0, false, -1, false, 0},
        {"left on the brush", ButtonLeft, {}, 0, false, -1, false, 0},
        {"space chord", ButtonLeft, {kSpace}, 1, true, -1, false, 1},
        {"space chord without its flag", ButtonLeft, {kSpace}, 1, false, -1, false, 0},
        {"rotate chord", ButtonLeft, {kSpace, kShift}, 2, true, -1, false, 2},
        {"hand tool", ButtonLeft, {}, 0, false, 0, false, 1},
        {"hand tool with Shift", ButtonLeft, {kShift}, 0, false, 0, false, 2},
        {"rotate tool", ButtonLeft, {}, 0, false, 1, false, 2},
        {"eyedropper tool", ButtonLeft, {}, 0, false, 2, false, 0},
        {"selection outline moving", ButtonMiddle, {}, 0, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        test::InputFixture f;
        CDovidEventMouse& m = f.Mouse();
        f.Hold(c.keys);
        f.event->SetKeyMode(c.keyMode);
        // At most one flag is set, the one that belongs to the key mode. For the space chord
        // without its flag both stay false, and the result is 0.
        m.handMoveKey = c.keyMode == 1 && c.handKey;
        m.handRotKey = c.keyMode == 2 && c.handKey;
        if (c.viewMode >= 0) {
            f.Tool().kind = CDovidTool::KindView;
            f.Tool().viewMode = c.viewMode;
        }
        m.selectMoving = c.selectMoving;
        // The form without a position is enough, since the hand mode is expected to follow from
        // the flags, keys and tool set above.
        m.SetMouseDown(true);
        m.button = c.button;
        EXPECT_EQ(m.HandMode(), c.want) << c.name;
        EXPECT_EQ(m.HandModeNone(), c.want == 0) << c.name;
        EXPECT_EQ(m.HandModeMove(), c.want == 1) << c.name;
        EXPECT_EQ(m.HandModeRot(), c.want == 2) << c.name;
        // Nothing without an accepted press.
        m.SetMouseDown(false);
        EXPECT_EQ(m.HandMode(), 0) << c.name;
    }
}

TEST_F(EventMouseState, ObjectMovingFromTheLayerMoveOrTheAnchorRecord)
{
    EXPECT_FALSE(Mouse().ObjectMoving());
    event->AnchorInfo().objectMove = true;
    EXPECT_TRUE(Mouse().ObjectMoving());
    // Ends the anchor's move first, so that the next check rests on layerMoving alone.
    event->AnchorInfo().EndOperation();
    Mouse().layerMoving = true;
    EXPECT_TRUE(Mouse().ObjectMoving());
    EXPECT_TRUE(event->LayerMoving());
}

TEST(MouseStabilizer, AveragesWithTheLastOneOrTwoSamples)
{
    CMouseStabilizer s;
    s.Init(10, 20, 0.5);
    EXPECT_EQ(s.prev.x, 10);
    // The stabilizer now holds 10, 20, 0.5 as the previous sample and 13, 24, 0.8 as the last.
    s.Push(13, 24, 0.8);
    EXPECT_EQ(s.prev.x, 10);
    EXPECT_EQ(s.last.y, 24);
    // Measured from the last sample: 3 across and 4 down from 13, 24 gives 5.
    EXPECT_DOUBLE_EQ(s.LastDistance(16, 28), 5);
    EXPECT_EQ(s.LastDistance(13, 24), 0);
    double x = 16, y = 27, p = 0.2;
    s.ApplyAve2(x, y, p);
    // The mean of the new and the last sample: (13 + 16) / 2 = 14.5, (24 + 27) / 2 = 25.5 and (0.8
    // + 0.2) / 2 = 0.5.
    EXPECT_DOUBLE_EQ(x, 14.5);
    EXPECT_DOUBLE_EQ(y, 25.5);
    EXPECT_DOUBLE_EQ(p, 0.5);
    // The averages are written over the arguments, so the raw sample has to be set again.
    x = 16, y = 27, p = 0.2;
    s.ApplyAve3(x, y, p);
    // Now all three samples count: (10 + 13 + 16) / 3 = 13. This also shows that the first
    // averaging did not push its sample, or 10 would have dropped out.
    EXPECT_DOUBLE_EQ(x, 13);
    EXPECT_DOUBLE_EQ(y, 71.0 / 3);
    EXPECT_DOUBLE_EQ(p, 0.5);
}
