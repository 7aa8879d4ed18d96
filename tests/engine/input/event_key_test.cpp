/*
 * Drives the canvas controller with key presses, rotation commands and zoom commands, then checks
 * the key mode, the view and the returned update flags. The fixture holds a set of keys that are
 * physically down and writes it to the keyboard state before it sends the matching event. Because
 * the controller keeps its own key sequence, a test can change the keyboard without telling the
 * controller and watch the two being reconciled. The rotation and zoom tests bypass the keys and
 * call the controller directly, from a view set to known values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/view/view_event.h"
#include "tests/engine/support/input_fixture.h"
#include "vesk/core/key_state.h"
#include "vesk/core/wait_cursor.h"

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr uint64_t kA = CDovidKeyState::kA;
constexpr int32_t kZoomFlags = 0x40014;

class EventKey : public ::testing::Test, protected InputFixture
{
protected:
    // A key goes down or up both on the keyboard (the live state) and on the canvas.
    int32_t Press(uint64_t k)
    {
        // The keyboard state has to change before the event goes out, so that the controller
        // already finds the new key held when it handles the press.
        live.insert(k);
        Sync();
        return event->OnKeyDown(k);
    }
    int32_t Release(uint64_t k)
    {
        live.erase(k);
        // By the time OnKeyUp runs the key is gone from the live state. The missed-release test
        // depends on this: its last release must find an empty keyboard.
        Sync();
        return event->OnKeyUp(k);
    }
    // A release the canvas never hears of (the focus went elsewhere).
    void ReleaseUnseen(uint64_t k)
    {
        live.erase(k);
        Sync();
    }
    double RotationDegrees() const { return view.Info()->Rot() * 180.0 / M_PI; }

    // The keys physically down. It may differ from the controller's own sequence after
    // ReleaseUnseen.
    std::set<uint64_t> live;

private:
    void Sync()
    {
        // The state is rebuilt from nothing on every change, so an erased key cannot linger.
        // Shift, Control and Alt travel as modifier bits and other keys as key events: with Space
        // and Shift live, the bits hold Shift alone and KeyEventDown gets Space.
        uint32_t bits = 0;
        KeyEventClear();
        for (uint64_t k : live) {
            if (k == kShift)
                bits |= kv::ModifierBitShift;
            else if (k == kControl)
                bits |= kv::ModifierBitControl;
            else if (k == kAlt)
                bits |= kv::ModifierBitAlt;
            else
                KeyEventDown(k);
        }
        modifiers.Set(bits);
    }
};

TEST_F(EventKey, KeyModeFollowsTheHeldChord)
{
    // One key change and the mode expected right after it.
    struct Step
    {
        bool down;
        uint64_t key;
        int mode;
    };
    struct Case
    {
        const char* name;
        bool stamp;
        bool inside;
        std::vector<Step> steps;
    };
    // The steps of a case build on each other. Releasing Shift from Space+Shift gives 1 again, not
    // 0, because Space is still held.
    const std::vector<Case> cases = {
        {"hand, rotate and back",
         false,
         false,
         {{true, kSpace, 1}, {true, kShift, 2}, {false, kShift, 1}, {false, kSpace, 0}}},
        {"rotate with Alt", false, false, {{true, kSpace, 1}, {true, kAlt, 2}}},
        {"zoom in, zoom out", false, false, {{true, kSpace, 1}, {true, kControl, 6}, {true, kAlt, 7}}},
        {"eyedropper", false, false, {{true, kAlt, 3}, {true, kShift, 4}}},
        {"stamp pick-up", true, false, {{true, kAlt, 5}, {true, kShift, 0}}},
        {"Shift outside the view", false, false, {{true, kShift, 0}}},
        {"Shift inside the view", false, true, {{true, kShift, 8}}},
        {"brush size", false, false, {{true, kAlt, 3}, {true, kControl, 10}}},
        {"path", false, false, {{true, kControl, 13}}},
        {"path with the stamp tool", true, false, {{true, kControl, 13}}},
        {"layer pick", false, false, {{true, kA, 12}, {false, kA, 0}}},
    };
    for (const Case& c : cases) {
        // A case may end with keys down, as "rotate with Alt" does. The live keys are emptied
        // first, so that ClearKeyState finds nothing held and drops the controller's leftovers
        // too.
        live.clear();
        ReleaseKeys();
        event->ClearKeyState();
        Tool().brushMode = c.stamp ? 3 : 0;
        view.SetCursorInside(c.inside);
        for (const Step& s : c.steps) {
            EXPECT_EQ(s.down ? Press(s.key) : Release(s.key), 0) << c.name;
            EXPECT_EQ(event->KeyMode(), s.mode) << c.name << " after " << (s.down ? "+" : "-") << s.key;
            // The two hand flags must agree with the mode at every step, so leaving mode 1 for 2
            // has to clear one and set the other.
            EXPECT_EQ(Mouse().handMoveKey, s.mode == 1) << c.name;
            EXPECT_EQ(Mouse().handRotKey, s.mode == 2) << c.name;
        }
    }
}

TEST_F(EventKey, ReleasingTheHandChordAlignsTheView)
{
    SetView(0, false, 0.5);
    Press(kSpace);
    // The fractions are set while Space is down, since it is the release that aligns them. Both
    // are cut toward zero: 10.75 becomes 10 and -3.5 becomes -3, where rounding down would give
    // -4.
    view.Info()->SetView(10.75, -3.5);
    const int waits = WaitCursorCount();
    Release(kSpace);
    EXPECT_EQ(view.Info()->ViewX(), 10);
    EXPECT_EQ(view.Info()->ViewY(), -3);
    EXPECT_GT(WaitCursorCount(), waits);
}

TEST_F(EventKey, RepeatsAndUnknownReleasesChangeNothingAndAMissedReleaseIsRepaired)
{
    Press(kSpace);
    EXPECT_EQ(event->OnKeyDown(kSpace), 0); // an auto-repeat
    EXPECT_EQ(event->OnKeyUp(kA), 0);       // never pressed
    EXPECT_EQ(event->KeyMode(), 1);
    EXPECT_EQ(event->KeySequence().KeyDownNum(), 1);

    // Space was let go while the canvas had no focus; the next release finds nothing physically held.
    Press(kShift);
    EXPECT_EQ(event->KeyMode(), 2);
    // The controller still lists Space here. If the release of Shift merely removed Shift, Space
    // would remain and the mode would fall back to 1.
    ReleaseUnseen(kSpace);
    Release(kShift);
    EXPECT_TRUE(event->KeySequence().NoKeydown());
    EXPECT_EQ(event->KeyMode(), 0);

    // The same repair on demand, as when the pointer enters the canvas.
    Press(kControl);
    // Nothing reaches the controller here, so the mode stays 13 until ClearKeyState compares it
    // with the keyboard.
    ReleaseUnseen(kControl);
    EXPECT_EQ(event->KeyMode(), 13);
    event->ClearKeyState();
    EXPECT_EQ(event->KeyMode(), 0);
    EXPECT_TRUE(event->KeySequence().NoKeydown());
}

TEST_F(EventKey, EscapeAbandonsTheRulerBeingPlaced)
{
    event->PolygonPoints() = {{1, 2}, {3, 4}};
    Align().SetBrush(CDovidAlign::BrushCurveValue);
    // The saved curve has two points and the one being placed has one, so a size of 2 after Escape
    // shows that the saved curve came back.
    Align().curveSaved = {{5, 5}, {9, 9}};
    Align().curve = {{1, 1}};
    Align().setting = true;
    EXPECT_EQ(Press(CDovidKeyState::kEscape), 0x40);
    EXPECT_TRUE(event->PolygonPoints().empty());
    EXPECT_FALSE(Align().setting);
    EXPECT_EQ(Align().curve.size(), 2u);
    // The key must come up before the next press, which would otherwise count as an auto-repeat.
    Release(CDovidKeyState::kEscape);
    // Without a ruler being placed only the polygon goes.
    event->PolygonPoints() = {{1, 2}};
    EXPECT_EQ(Press(CDovidKeyState::kEscape), 0);
    EXPECT_TRUE(event->PolygonPoints().empty());
}

TEST_F(EventKey, ViewRotationSnapsToTheStepAndTheMirrorSwapsTheDirections)
{
    struct Row
    {
        double from;
        bool right;
        bool mirror;
        int step;
        double to;
    };
    // Without the mirror, right goes to the next lower multiple of the step and left to the next
    // higher one. An angle already on a multiple moves a whole step: 30 goes to 15 or 45, while 20
    // goes to 15 or 30.
    for (const Row r : {
             Row{20, true, false, 15, 15}, Row{30, true, false, 15, 15}, Row{20, false, false, 15, 30},
             Row{30, false, false, 15, 45}, Row{20, true, true, 15, 30}, Row{30, true, true, 15, 45},
             Row{20, false, true, 15, 15}, Row{30, false, true, 15, 15},
             Row{19.5, true, false, 15, 15}, // rounded to 20 first
             Row{0, true, false, 15, 345},   // wraps below zero
             Row{350, false, false, 90, 0},  // and past a full turn
         }) {
        SetView(r.from * M_PI / 180.0, r.mirror);
        EXPECT_EQ(event->OnViewRotate(r.right, r.step), 0x10);
        EXPECT_NEAR(RotationDegrees(), r.to, 1e-9)
            << r.from << (r.right ? " right" : " left") << (r.mirror ? " mirrored" : "");
    }
    // This is 20 degrees. The navigator flag is returned even though the angle stays.
    SetView(M_PI / 9, false);
    EXPECT_EQ(event->OnViewRotate(true, 0), 0x10); // no step: nothing to snap to
    EXPECT_NEAR(RotationDegrees(), 20, 1e-9);
}

TEST_F(EventKey, WheelAndNavigatorZoomAboutTheirPoints)
{
    double x = 0, y = 0;
    // One wheel step in the engine's sign keeps the canvas point under the pointer.
    view.ClientToImage(40, 60, x, y);
    EXPECT_EQ(event->OnWheelDown(40, 60), kZoomFlags);
    const double in = view.Info()->Zoom();
    EXPECT_GT(in, 1.0);
    double cx = 0, cy = 0;
    view.ImageToClient(x, y, cx, cy);
    EXPECT_NEAR(cx, 40, 1);
    EXPECT_NEAR(cy, 60, 1);
    EXPECT_EQ(event->OnWheelUp(40, 60), kZoomFlags);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), 1.0);
    // A negative delta zooms in, like OnWheelDown, and one of -120 equals one such step.
    EXPECT_EQ(event->OnWheelDelta(-120, 40, 60), kZoomFlags);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), in);

    SetView(0, false, 1.0);
    // Here a positive amount zooms out, 10 taking 1.0 to 0.9, and the given canvas point becomes
    // the centre of the view.
    event->OnNaviZoom(100, 80, 10);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), 0.9);
    view.GetViewCenter(x, y);
    EXPECT_NEAR(x, 100, 1e-6);
    EXPECT_NEAR(y, 80, 1e-6);

    SetView(0, false, 1.0);
    // The first pair is a canvas point and the second the client position where it must end up.
    // The amount of -25 zooms in to 1.2.
    event->OnDragZoom(70, 90, 30, 50, -25);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), 1.2);
    view.ImageToClient(70, 90, cx, cy);
    EXPECT_NEAR(cx, 30, 1e-6);
    EXPECT_NEAR(cy, 50, 1e-6);

    SetView(0, false, 1.0);
    EXPECT_EQ(event->OnMulZoom(2.0), kZoomFlags);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), 2.0);
}

} // namespace
