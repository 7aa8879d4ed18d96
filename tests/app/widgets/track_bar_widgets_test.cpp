/*
 * Drives the track bar widgets with synthetic mouse and wheel events and checks both the bar's
 * values and the callbacks. Mouse and Drag send events straight to a widget, so their effects are
 * there once the call returns. Install points a widget's callbacks at static counters shared by
 * the tests, which the fixture clears before each test; tests that loop over cases clear them
 * again where they count.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include "app/widgets/track_bar_widgets.h"
#include "engine/base/dovid.h"
#include "tests/app/support/ui_harness.h"

namespace {

struct Calls
{
    static inline int press = 0, move = 0, release = 0, wheelUp = 0, wheelDown = 0;
    static void Reset() { press = move = release = wheelUp = wheelDown = 0; }
    static void Press() { ++press; }
    static void Move() { ++move; }
    static void Release() { ++release; }
    static void WheelUp() { ++wheelUp; }
    static void WheelDown() { ++wheelDown; }
};

// A template because it needs only the three callback members, not a common base class. The wheel
// callbacks are left out, and the wheel test sets them itself.
template <class W> void Install(W& w)
{
    w.pressCallback = &Calls::Press;
    w.moveCallback = &Calls::Move;
    w.releaseCallback = &Calls::Release;
}

void Mouse(QWidget* w, QEvent::Type type, QPointF pos)
{
    // Qt reports the buttons still down after the event, so a release holds none; a move has no
    // causing button but keeps the left one held.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void Drag(QWidget* w, QPointF from, QPointF to)
{
    Mouse(w, QEvent::MouseButtonPress, from);
    Mouse(w, QEvent::MouseMove, to);
    Mouse(w, QEvent::MouseButtonRelease, to);
}

class TrackbarWidgets : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vesk::test::UiApp();
        Calls::Reset();
    }
};

// A bar 255 pixels wide over 0 ... 255 maps pixel x to value x, so drags read as values.
TEST_F(TrackbarWidgets, LevelModeThreeMiddleFollowsOuterHandlesOnly)
{
    WidgetLevelTrackbar w(3, nullptr);
    Install(w);
    w.bar.InitPos(0, 0, 255, 20);
    ASSERT_EQ(w.bar.PosNum(), 3);

    Drag(&w, QPointF(0, 5), QPointF(100, 5));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 100);
    // The middle handle keeps its place halfway between the outer ones: 100 + (255 - 100) / 2 =
    // 177.5.
    EXPECT_DOUBLE_EQ(w.bar.Pos(1), 177.5);
    EXPECT_DOUBLE_EQ(w.bar.Pos(2), 255);
    EXPECT_EQ(Calls::press, 1);
    EXPECT_EQ(Calls::move, 1);
    EXPECT_EQ(Calls::release, 1);

    // The press at 177 takes the middle handle at 177.5; moving it leaves the outer two alone.
    Drag(&w, QPointF(177, 5), QPointF(200, 5));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 100);
    EXPECT_DOUBLE_EQ(w.bar.Pos(1), 200);
    EXPECT_DOUBLE_EQ(w.bar.Pos(2), 255);
}

TEST_F(TrackbarWidgets, LevelModeTwoKeepsItsHandlesApart)
{
    WidgetLevelTrackbar w(2, nullptr);
    w.bar.InitPos(0, 0, 255, 20);
    ASSERT_EQ(w.bar.PosNum(), 2);
    Drag(&w, QPointF(0, 5), QPointF(60, 5));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 60);
    EXPECT_DOUBLE_EQ(w.bar.Pos(1), 255);
}

TEST_F(TrackbarWidgets, LevelBarWithoutHandlesCallsPressAndReleaseButNeverMove)
{
    // In these modes the bar has no handle to drag, yet a press and a release still reach their
    // callbacks.
    for (int mode : {0, 1, 4}) {
        Calls::Reset();
        WidgetLevelTrackbar w(mode, nullptr);
        Install(w);
        EXPECT_EQ(w.bar.PosNum(), 0) << mode;
        Drag(&w, QPointF(10, 5), QPointF(50, 5));
        EXPECT_EQ(Calls::press, 1) << mode;
        EXPECT_EQ(Calls::move, 0) << mode;
        EXPECT_EQ(Calls::release, 1) << mode;
    }
}

TEST_F(TrackbarWidgets, PressOnDisabledOrOutsideChangesNothingButCallsBack)
{
    WidgetLevelTrackbar w(3, nullptr);
    Install(w);
    w.bar.InitPos(0, 0, 255, 20);
    w.bar.SetEnable(false);
    Mouse(&w, QEvent::MouseButtonPress, QPointF(40, 5));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 0);
    EXPECT_FALSE(w.bar.Dragging());
    EXPECT_EQ(Calls::press, 1);

    w.bar.SetEnable(true);
    // Row 30 lies below the bar, which is 20 pixels high. The counter runs on from the disabled
    // press, hence 2.
    Mouse(&w, QEvent::MouseButtonPress, QPointF(40, 30));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 0);
    EXPECT_EQ(Calls::press, 2);
}

// Placed 10 pixels left of the widget, the bar reads x + 10: a position rounded toward zero or not
// rounded at all gives another value.
TEST_F(TrackbarWidgets, FractionalPositionsRoundHalfAwayFromZero)
{
    // 10.5 rounds to 11 and reads 21; -0.5 rounds to -1 and reads 9, where floor(x + 0.5) would
    // give 0 and read 10.
    const struct
    {
        double x;
        double value;
    } cases[] = {{10.5, 21}, {10.49, 20}, {-0.5, 9}, {-0.49, 10}, {-1.5, 8}};
    for (const auto& c : cases) {
        WidgetTrackbarSimple w(nullptr);
        w.bar.InitPos(-10, 0, 255, 16);
        Mouse(&w, QEvent::MouseButtonPress, QPointF(c.x, 3));
        EXPECT_DOUBLE_EQ(w.bar.Pos(0), c.value) << c.x;
    }
}

TEST_F(TrackbarWidgets, WheelCallsAtMostOneCallbackAndLeavesTheBar)
{
    // One wheel notch is 120, so -15 shows that a fraction of a notch already calls back; a purely
    // horizontal turn calls neither.
    const struct
    {
        QPoint angle;
        int up, down;
    } cases[] = {{{0, 120}, 1, 0}, {{0, -15}, 0, 1}, {{0, 0}, 0, 0}, {{120, 0}, 0, 0}};
    for (const auto& c : cases) {
        Calls::Reset();
        WidgetTrackbarSimple w(nullptr);
        w.wheelUpCallback = &Calls::WheelUp;
        w.wheelDownCallback = &Calls::WheelDown;
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), c.angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&w, &event);
        EXPECT_EQ(Calls::wheelUp, c.up) << c.angle.x() << "," << c.angle.y();
        EXPECT_EQ(Calls::wheelDown, c.down) << c.angle.x() << "," << c.angle.y();
        EXPECT_DOUBLE_EQ(w.bar.Pos(0), 255);
    }
}

TEST_F(TrackbarWidgets, SimpleBarFollowsItsWidthAndCallsMoveOnEveryMove)
{
    WidgetTrackbarSimple w(nullptr);
    Install(w);
    w.resize(510, 16);
    w.show();
    EXPECT_EQ(w.bar.Rect().width, 510);
    Mouse(&w, QEvent::MouseButtonPress, QPointF(100, 5));
    // 510 pixels carry 0 ... 255, two pixels to a step, so pixel 100 is value 50.
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 50);
    Mouse(&w, QEvent::MouseMove, QPointF(200, 5));
    Mouse(&w, QEvent::MouseButtonRelease, QPointF(200, 5));
    // This move still claims the left button is held, so it is the earlier release that keeps the
    // bar at 100; the callback runs all the same.
    Mouse(&w, QEvent::MouseMove, QPointF(300, 5));
    EXPECT_DOUBLE_EQ(w.bar.Pos(0), 100);
    EXPECT_EQ(Calls::move, 2);
}

TEST_F(TrackbarWidgets, Simple2ResizeReplacesItsHandle)
{
    WidgetTrackbarSimple2 w(nullptr);
    w.bar.SetMinValue(0);
    w.bar.AddPosValue(0, 0);
    w.bar.AddPosValue(1, 100);
    w.resize(200, 16);
    w.show();
    w.bar.SetValue(50);
    // Value 50 is half of 0 ... 100: position 100 of 200 pixels, and 200 of 400 after the resize,
    // with the value kept.
    EXPECT_DOUBLE_EQ(w.bar.Position(), 100);
    w.resize(400, 16);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.bar.Rect().width, 400);
    EXPECT_DOUBLE_EQ(w.bar.Position(), 200);
    EXPECT_DOUBLE_EQ(w.bar.GetValue(), 50);
}

TEST_F(TrackbarWidgets, StepBarPicksTheCellUnderThePointer)
{
    WidgetTrackbarStep w(nullptr);
    Install(w);
    // Ten values share 100 pixels, 10 to a cell, so 71.5 falls in cell 7.
    w.bar.InitRange(0, 9, 0);
    w.resize(100, 16);
    w.show();
    Drag(&w, QPointF(35.6, 4), QPointF(71.5, 4));
    EXPECT_EQ(w.bar.GetValue(), 7);
    EXPECT_EQ(Calls::press + Calls::move + Calls::release, 3);
}

TEST_F(TrackbarWidgets, SizeHintsFollowTheMagnification)
{
    // Saved and put back by hand; EXPECT checks do not leave the test early, so the last line is
    // reached even when one fails.
    const double before = vesk::CDovid::UIMag();
    vesk::CDovid::SetUIMag(1.5);
    EXPECT_EQ(WidgetLevelTrackbar(3, nullptr).sizeHint(), QSize(300, 30));
    EXPECT_EQ(WidgetTrackbarSimple(nullptr).sizeHint(), QSize(1, 24));
    EXPECT_EQ(WidgetTrackbarSimple2(nullptr).sizeHint(), QSize(1, 24));
    EXPECT_EQ(WidgetTrackbarStep(nullptr).sizeHint(), QSize(1, 24));
    vesk::CDovid::SetUIMag(before);
}

} // namespace
