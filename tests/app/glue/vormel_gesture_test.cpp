/*
 * Sends synthetic finger, pen and mouse events to a canvas and checks which contacts it keeps,
 * refuses or turns into a gesture. Timing decides many of the results, so the tests move GlueClock
 * by hand between events instead of sleeping. Press returns 0 when the contact is refused, and the
 * touch records show what the canvas still holds afterwards. Two-finger sequences report through a
 * TouchResult, while zoom and undo effects are read from the view and the undo history.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

using VormelGesture = CanvasFixture;

namespace {
constexpr double kPi = 3.141592653589793;
}

// A mouse press soon after a finger or a pen was lifted is the same contact arriving twice.
TEST_F(VormelGesture, MouseGuardAfterAFingerOrPen)
{
    for (T lifted : {T::TouchFinger, T::TouchPen}) {
        Press(100, 100, lifted, 7);
        Release(100, 100, lifted, 7);
        // This press comes 300 ms after the lift, inside the guard's 500 ms, so it returns 0 and
        // leaves no record. The next one comes 600 ms after the lift and passes, which also shows
        // that a refused press does not restart the guard.
        GlueClock::Advance(300);
        EXPECT_EQ(Press(100, 100), 0);
        EXPECT_EQ(canvas->GetTouchCount(), 0);
        GlueClock::Advance(300);
        Press(100, 100);
        EXPECT_EQ(canvas->GetTouchCount(), 1);
        EXPECT_TRUE(canvas->MouseDown());
        Release(100, 100);
        GlueClock::Advance(1000);
    }
}

// A clock that starts with the process reads below the guard's half second at first; with nothing lifted
// yet there is nothing to guard against.
TEST_F(VormelGesture, NoMouseGuardBeforeAnythingWasLifted)
{
    // If an unset lift time were taken as 0, this press at 100 ms would look like one made 100 ms
    // after a lift and be refused.
    GlueClock::Set(100);
    Press(100, 100);
    EXPECT_EQ(canvas->GetTouchCount(), 1);
    EXPECT_TRUE(canvas->MouseDown());
    Release(100, 100);
}

TEST_F(VormelGesture, PenHasPriorityOverFingersAndMouse)
{
    Press(100, 100, T::TouchPen, 1);
    EXPECT_EQ(Press(200, 200, T::TouchFinger, 2), 0);
    EXPECT_EQ(canvas->GetTouchCount(), 1);
    EXPECT_FALSE(canvas->TouchExists(2));
    EXPECT_TRUE(canvas->PenHovering());
    Release(100, 100, T::TouchPen, 1);
    EXPECT_FALSE(canvas->PenHovering());
}

TEST_F(VormelGesture, PenLiftsRestingFingers)
{
    GlueClock::Advance(1000);
    Press(100, 100, T::TouchFinger, 1);
    Press(200, 100, T::TouchFinger, 2);
    GlueClock::Advance(50);
    // Both fingers must have records here, or the drop to one contact below would prove nothing.
    ASSERT_EQ(canvas->GetTouchCount(), 2);
    Press(300, 300, T::TouchPen, 3);
    // The pen press takes the count from 2 to 1: both finger records go, and the one left is the
    // pen's, id 3.
    EXPECT_EQ(canvas->GetTouchCount(), 1);
    EXPECT_TRUE(canvas->TouchExists(3));
    EXPECT_FALSE(canvas->FingerTouching());
    EXPECT_FALSE(canvas->MultiTouchTransforming());
    EXPECT_TRUE(canvas->MouseDown());
    EXPECT_TRUE(canvas->Brushing());

    // With the option off the pen press is dropped instead.
    Release(300, 300, T::TouchPen, 3);
    manager->System()->touchOptions[2] = 0;
    // A finger has to be resting again before the pen arrives. Ids 4 and 5 are new, so the checks
    // cannot be met by contacts from the first half.
    Press(100, 100, T::TouchFinger, 4);
    EXPECT_EQ(Press(300, 300, T::TouchPen, 5), 0);
    EXPECT_FALSE(canvas->TouchExists(5));
}

TEST_F(VormelGesture, QuickTwoFingerTapUndoesButAHeldPinchApplies)
{
    // Leaves exactly one undo step, so that the two-finger tap has something to take back.
    Drag(100, 100, 300, 100, T::TouchPen);
    ASSERT_EQ(Undo().Count(), 1);
    GlueClock::Advance(1000);
    const double zoom = canvas->View()->Info()->Zoom();

    TouchResult r;
    Press(200, 200, T::TouchFinger, 1, &r);
    Press(300, 200, T::TouchFinger, 2, &r);
    EXPECT_TRUE(r.multiTouchBegan);
    GlueClock::Advance(100);
    // The finger drifts by 3 and 2 px and the whole contact lasts 150 ms, which still counts as a
    // tap.
    Move(303, 202, T::TouchFinger, 2);
    GlueClock::Advance(50);
    Release(200, 200, T::TouchFinger, 1, &r);
    Release(303, 202, T::TouchFinger, 2, &r);
    EXPECT_TRUE(r.tapUndo);
    EXPECT_TRUE(r.multiTouchEnded);
    EXPECT_TRUE(Undo().CanRedo());
    // The comparison is exact on purpose: the slight spread during a tap must never reach the
    // view.
    EXPECT_EQ(canvas->View()->Info()->Zoom(), zoom);

    // Held 250 ms and spread from 100 to 200 px apart: no undo, the view zooms by 2.
    GlueClock::Advance(1000);
    TouchResult held;
    Press(200, 200, T::TouchFinger, 1, &held);
    Press(300, 200, T::TouchFinger, 2, &held);
    GlueClock::Advance(250);
    Move(150, 200, T::TouchFinger, 1);
    Move(350, 200, T::TouchFinger, 2);
    double z = 0, rot = 0;
    // The pinch values are read while both fingers are down. Zoom is the ratio of the distances,
    // 200 / 100 = 2, and the rotation is 0 because the pair stays horizontal.
    canvas->GetPinchZoomRot(z, rot);
    EXPECT_DOUBLE_EQ(z, 2.0);
    EXPECT_EQ(rot, 0.0);
    EXPECT_TRUE(canvas->MultiTouchTransforming());
    Release(150, 200, T::TouchFinger, 1, &held);
    Release(350, 200, T::TouchFinger, 2, &held);
    EXPECT_FALSE(held.tapUndo);
    // The stroke undone by the earlier tap can still be redone, so the held pinch left the history
    // alone.
    EXPECT_TRUE(Undo().CanRedo());
    EXPECT_NEAR(canvas->View()->Info()->Zoom(), zoom * 2.0, 1e-9);
}

TEST_F(VormelGesture, PinchRotatesOnlyWhenSwitchedOn)
{
    for (bool rotate : {false, true}) {
        manager->SetMultiTouchRotate(rotate);
        GlueClock::Advance(1000);
        Press(200, 200, T::TouchFinger, 1);
        Press(300, 200, T::TouchFinger, 2);
        GlueClock::Advance(250);
        // The pair turned by 90 degrees about its centre.
        Move(250, 150, T::TouchFinger, 1);
        Move(250, 250, T::TouchFinger, 2);
        double z = 0, r = 0;
        canvas->GetPinchZoomRot(z, r);
        // The fingers end at (250,150) and (250,250), still 100 px apart, so the turn alone must
        // not change the zoom.
        EXPECT_NEAR(z, 1.0, 1e-9);
        // The remainder folds the angle into -pi..pi and fabs drops its direction, so pi/2, -pi/2
        // and 3 pi/2 all count as the same quarter turn.
        EXPECT_NEAR(std::fabs(std::remainder(r, 2 * kPi)), rotate ? kPi / 2 : 0.0, 1e-9) << rotate;
        canvas->OnTouchReleaseAll();
        EXPECT_EQ(canvas->GetTouchCount(), 0);
    }
}

TEST_F(VormelGesture, SnapRotationFoldsNearZero)
{
    const double r359 = 359.0 * kPi / 180.0;
    double r = r359;
    canvas->SnapRot(r);
    EXPECT_NEAR(r, r359, 1e-12);
    manager->SetSnapRotation(true);
    // With snapping on, 359 degrees is one degree short of a full turn and becomes exactly 0.
    // Before that, with snapping off, the same angle came back unchanged.
    r = r359;
    canvas->SnapRot(r);
    EXPECT_EQ(r, 0.0);
    // -90 degrees becomes 270, which is too far from a full turn to be snapped to 0.
    r = -kPi / 2; // folded into 0..2 pi first
    canvas->SnapRot(r);
    EXPECT_NEAR(r, 1.5 * kPi, 1e-12);
}

TEST_F(VormelGesture, StylusStreamPressesAtZeroAndReleasesOnZero)
{
    // Starts as true so that the first check proves the call writes the flag.
    bool released = true;
    canvas->OnStylus(100, 100, CStylusParam(0.7), 9, T::TouchPen, released);
    EXPECT_FALSE(released);
    ASSERT_NE(canvas->FindTouch(9), nullptr);
    // The first sample opens the contact with a press pressure of 0 although it carries 0.7. The
    // following sample is the one that stores 0.7.
    EXPECT_EQ(canvas->FindTouch(9)->pressPressure, 0.0);
    GlueClock::Advance(10);
    canvas->OnStylus(120, 100, CStylusParam(0.7), 9, T::TouchPen, released);
    EXPECT_FALSE(released);
    EXPECT_EQ(canvas->FindTouch(9)->pressure, 0.7);
    canvas->OnStylus(120, 100, CStylusParam(0.0), 9, T::TouchPen, released);
    EXPECT_TRUE(released);
    EXPECT_EQ(canvas->GetTouchCount(), 0);
    // A zero sample with no record only hovers.
    canvas->OnStylus(120, 100, CStylusParam(0.0), 9, T::TouchPen, released);
    EXPECT_FALSE(released);
    EXPECT_EQ(canvas->GetTouchCount(), 0);
}
