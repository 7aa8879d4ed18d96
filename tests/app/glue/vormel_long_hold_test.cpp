/*
 * Checks the long hold that turns a resting finger into a colour picker: when it fires, what
 * cancels it, and which tool and colour remain afterwards. A press starts the hold, but it fires
 * only from the canvas timer, so each test presses and then calls Tick to move the clock and run
 * the timer once. The hold state's phase and serial tell one hold from the next.
 */
#include <gtest/gtest.h>

#include "tests/app/glue/canvas_fixture.h"

using namespace vesk;
using vesk::test::CanvasFixture;
using vesk::test::GlueClock;

class VormelLongHold : public CanvasFixture
{
public:
    VormelLongHold()
    {
        // This switch enables the long hold; the last test turns it off and no hold fires.
        manager->Control()->spoitDrag = true;
        // A black stroke to pick from, then a blue current colour. The stroke moved too far for a hold.
        Drag(100, 100, 140, 100, T::TouchPen);
        // The colour is set after the stroke is drawn, so black means picked and blue means kept
        // or restored.
        manager->Control()->SetColor(TBpp32::FromWord(0xFF0000FF));
        GlueClock::Advance(1000);
    }
    bool longHold = false, repaint = false;
    void Tick(uint64_t ms)
    {
        GlueClock::Advance(ms);
        // Both flags are cleared first, so a true left by an earlier tick cannot pass for a new
        // one.
        longHold = repaint = false;
        canvas->OnTimer(longHold, repaint);
    }
};

// Fires at the tick after 500 ms; the release brings the pen tool back and keeps the picked colour.
TEST_F(VormelLongHold, FiresAtTheTickAndReleaseKeepsThePickedColour)
{
    Press(120, 100, T::TouchFinger, 4);
    Tick(400);
    EXPECT_NE(canvas->GetLongHoldState().phase, VormelCanvas::LongHoldStarted);
    EXPECT_FALSE(longHold);
    Tick(100);
    EXPECT_TRUE(longHold);
    VormelCanvas::LongHoldState s = canvas->GetLongHoldState();
    EXPECT_EQ(s.phase, VormelCanvas::LongHoldStarted);
    EXPECT_TRUE(s.active);
    EXPECT_TRUE(manager->Tool()->IsViewSpoit());
    // The finger now acts as the left button.
    ASSERT_NE(canvas->FindTouch(4), nullptr);
    EXPECT_EQ(canvas->FindTouch(4)->type, T::TouchMouseLeft);

    // The release uses the left-button type because firing changed the type of the finger's
    // record.
    Release(120, 100, T::TouchMouseLeft, 4);
    s = canvas->GetLongHoldState();
    EXPECT_EQ(s.phase, VormelCanvas::LongHoldReleased);
    EXPECT_FALSE(s.active);
    EXPECT_TRUE(manager->Tool()->IsBrushPen());
    EXPECT_EQ(manager->Control()->Color().Word(), 0xFF000000u); // picked from the black stroke
}

TEST_F(VormelLongHold, DriftOrASecondFingerCancels)
{
    Press(120, 100, T::TouchFinger, 4);
    Tick(200);
    // A drift of 11 px is enough to cancel, and the later tick, well past 500 ms, does not revive
    // the hold.
    Move(131, 100, T::TouchFinger, 4);
    EXPECT_EQ(canvas->GetLongHoldState().phase, VormelCanvas::LongHoldCancelled);
    Tick(500);
    EXPECT_FALSE(longHold);
    canvas->OnTouchReleaseAll();

    GlueClock::Advance(1000);
    const uint64_t serial = canvas->GetLongHoldState().serial;
    Press(120, 100, T::TouchFinger, 5);
    Tick(200);
    Press(220, 100, T::TouchFinger, 6);
    EXPECT_EQ(canvas->GetLongHoldState().phase, VormelCanvas::LongHoldCancelled);
    // The phase was already cancelled in the first half, so only the larger serial proves that a
    // second hold started and was cancelled in turn.
    EXPECT_GT(canvas->GetLongHoldState().serial, serial);
    Tick(500);
    EXPECT_FALSE(longHold);
    EXPECT_TRUE(manager->Tool()->IsBrushPen());
}

TEST_F(VormelLongHold, CancelAfterFiringGivesBackColourAndTool)
{
    Press(120, 100, T::TouchFinger, 4);
    Tick(500);
    ASSERT_TRUE(manager->Tool()->IsViewSpoit());
    canvas->CancelLongHoldSpoit();
    EXPECT_EQ(canvas->GetLongHoldState().phase, VormelCanvas::LongHoldCancelled);
    EXPECT_TRUE(manager->Tool()->IsBrushPen());
    // The blue from before the hold returns, although firing had switched to the picker over the
    // black stroke. The mouse also counts as up while the finger has not been released.
    EXPECT_EQ(manager->Control()->Color().Word(), 0xFF0000FFu);
    EXPECT_FALSE(canvas->MouseDown());
}

TEST_F(VormelLongHold, EraserAndSwitchOffStartNone)
{
    manager->Tool()->SetBrushEraser();
    Press(120, 100, T::TouchFinger, 4);
    Tick(600);
    EXPECT_FALSE(longHold);
    canvas->OnTouchReleaseAll();
    // The pen is restored so that the switch alone can explain why the second press does not fire.
    manager->Tool()->SetBrushPen();
    manager->Control()->spoitDrag = false;
    GlueClock::Advance(1000);
    Press(120, 100, T::TouchFinger, 5);
    Tick(600);
    EXPECT_FALSE(longHold);
    EXPECT_NE(canvas->GetLongHoldState().phase, VormelCanvas::LongHoldStarted);
}
