/*
 * Drives a progress widget through spans opened by one of several Before functions and closed by
 * AfterQtProgress, with reports sent in between. A fake clock replaces the real one, so time
 * limits are tested to the millisecond without waiting. The functions that open, report and close
 * take no widget; they reach the one registered by the fixture. A report returns true to continue
 * and false once the user has cancelled.
 */
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <atomic>

#include "app/widgets/progress.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/wait_cursor.h"

namespace {

// The clock hook takes a plain function, which cannot capture the fixture, so the current time is
// kept in a global.
std::atomic<uint64_t> gNow{0};
uint64_t FakeNow()
{
    return gNow.load();
}

class Progress : public ::testing::Test
{
protected:
    Progress()
    {
        vesk::test::UiApp();
        gNow = 100000;
        // Installed before the widget is built, so that the widget never sees a mix of real and
        // fake times.
        WidgetProcessing::SetClock(FakeNow);
        widget = new WidgetProcessing;
        widget->hide();
        NSetWidgetProcessing(widget);
    }
    ~Progress() override
    {
        // Unregistered before it is deleted, so that the global progress functions are not left
        // with a dangling pointer. The clock goes back last, once the widget is gone.
        NSetWidgetProcessing(nullptr);
        delete widget;
        WidgetProcessing::SetClock(nullptr);
    }

    static vesk::CCallbackInfo Percent(double p)
    {
        vesk::CCallbackInfo info;
        info.SetPercent(p);
        return info;
    }
    // Sets the time relative to the start of the span, not to the previous report: ReportAt(500)
    // followed by ReportAt(1000) ends at 1000 ms, not 1500.
    bool ReportAt(uint64_t elapsed)
    {
        gNow = start + elapsed;
        return QtProgress(Percent(10));
    }
    void Begin(void (*before)())
    {
        // Noted before the span opens. The fake time stands still, so the widget records the same
        // start.
        start = gNow;
        before();
    }

    WidgetProcessing* widget = nullptr;
    uint64_t start = 0;
};

TEST_F(Progress, BarShowsOnlyAfterOneSecondAndTheWaitCursorIsBalanced)
{
    const int cursors = vesk::WaitCursorCount();
    Begin(BeforeQtProgress);
    EXPECT_EQ(vesk::WaitCursorCount(), cursors + 1);
    EXPECT_TRUE(ReportAt(500));
    // The limit is exclusive: at exactly 1000 ms the bar stays hidden, and 1001 is the first value
    // that shows it. The dialog's limit of 5000 ms behaves the same way.
    EXPECT_TRUE(ReportAt(1000));
    EXPECT_TRUE(widget->isHidden());
    EXPECT_TRUE(ReportAt(1001));
    EXPECT_FALSE(widget->isHidden());
    EXPECT_TRUE(ReportAt(10000));
    EXPECT_FALSE(widget->DialogShown()) << "a plain span never offers the cancel dialog";
    AfterQtProgress();
    EXPECT_TRUE(widget->isHidden());
    EXPECT_FALSE(widget->Processing());
}

TEST_F(Progress, CancelDialogOnlyInCancellableSpansAfterFiveSeconds)
{
    Begin(BeforeQtProgressCancelableNoDialog);
    EXPECT_TRUE(ReportAt(6000));
    EXPECT_FALSE(widget->Dialog()->isVisible());
    AfterQtProgress();

    Begin(BeforeQtProgressCancelable);
    EXPECT_TRUE(ReportAt(5000));
    EXPECT_FALSE(widget->Dialog()->isVisible());
    EXPECT_TRUE(ReportAt(5001));
    EXPECT_TRUE(widget->Dialog()->isVisible());
    EXPECT_TRUE(widget->Dialog()->isModal());
    auto* label = widget->Dialog()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("The process is taking longer than usual..."));
    AfterQtProgress();
    EXPECT_FALSE(widget->Dialog()->isVisible());
}

TEST_F(Progress, CancelButtonFailsTheNextReportUntilTheSpanEnds)
{
    Begin(BeforeQtProgressCancelable);
    ASSERT_TRUE(ReportAt(5001));
    auto* buttons = widget->Dialog()->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_FALSE(widget->Dialog()->isVisible()) << "the dialog hides itself at once";
    EXPECT_FALSE(ReportAt(5100));
    // The request is not used up by the first report that fails. It holds until the span is
    // closed, and the next span starts without it.
    EXPECT_FALSE(ReportAt(5200));
    AfterQtProgress();

    Begin(BeforeQtProgress);
    EXPECT_TRUE(ReportAt(10)) << "a cancel request never outlives its span";
    AfterQtProgress();

    Begin(BeforeQtProgressCancelableNoDialog);
    // Cancelling from code needs no dialog, so it works in this kind of span too.
    CancelProgress();
    EXPECT_FALSE(ReportAt(10));
    AfterQtProgress();
}

TEST_F(Progress, EscapeHidesTheDialogWithoutCancellingAndItIsNotOfferedAgain)
{
    Begin(BeforeQtProgressCancelable);
    ASSERT_TRUE(ReportAt(5001));
    QTest::keyClick(widget->Dialog(), Qt::Key_Escape);
    EXPECT_FALSE(widget->Dialog()->isVisible());
    // Escape only dismisses the dialog: the work goes on, and although 6000 ms is past the limit
    // the dialog does not return in this span.
    EXPECT_TRUE(ReportAt(6000));
    EXPECT_FALSE(widget->Dialog()->isVisible());
    AfterQtProgress();
}

TEST_F(Progress, BarTextsOfEachReportKind)
{
    Begin(BeforeQtProgressVisible);
    EXPECT_FALSE(widget->isHidden()) << "the visible form shows the bar at once";
    vesk::CCallbackInfo step;
    step.SetStep(3, 10);
    vesk::CCallbackInfo count;
    count.SetCount(250);
    struct
    {
        vesk::CCallbackInfo info;
        const char* text;
    } cases[] = {{step, "3/10"}, {Percent(42.9), "42%"}, {count, "50"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(QtProgress(c.info));
        EXPECT_EQ(widget->Bar()->text().toStdString(), c.text);
    }
    vesk::CCallbackInfo unknown;
    unknown.kind = 7;
    EXPECT_TRUE(QtProgress(unknown));
    EXPECT_EQ(widget->Bar()->text().toStdString(), "50") << "an unknown kind leaves the bar";
    AfterQtProgress();
}

TEST_F(Progress, UserInputReachesOtherWidgetsOnlyWhereTheUserMayAct)
{
    Begin(BeforeQtProgress);
    EXPECT_FALSE(widget->UserInputAllowed());
    AfterQtProgress();
    Begin(BeforeQtProgressCancelableNoDialog);
    EXPECT_TRUE(widget->UserInputAllowed());
    AfterQtProgress();
    Begin(BeforeQtProgressCancelable);
    EXPECT_FALSE(widget->UserInputAllowed()) << "until the dialog is up";
    ReportAt(5001);
    EXPECT_TRUE(widget->UserInputAllowed());
    AfterQtProgress();
}

TEST_F(Progress, ThresholdsHoldAcrossTheWrapOfTheTick)
{
    // From 0xFFFFFF00 to the wrap is 0x100 = 256 ms, and 0x400 = 1024 ms follow, 1280 in total.
    // Unsigned 32-bit subtraction gives this directly, while comparing the two ticks would put the
    // end before the start.
    EXPECT_EQ(WidgetProcessing::Elapsed(0xFFFFFF00u, 0x400u), 1280u);
    gNow = 0xFFFFFF00ull;
    Begin(BeforeQtProgressCancelable);
    gNow = 0xFFFFFF10ull;
    EXPECT_TRUE(QtProgress(Percent(1)));
    EXPECT_TRUE(widget->isHidden()) << "16 ms have passed";
    gNow = 0x100000400ull; // the low 32 bits have wrapped to 0x400
    EXPECT_TRUE(QtProgress(Percent(1)));
    EXPECT_FALSE(widget->isHidden()) << "1280 ms have passed";
    // The span is cancellable, but 1280 ms is past the bar's limit only and well short of the
    // dialog's.
    EXPECT_FALSE(widget->DialogShown());
    AfterQtProgress();
}

TEST_F(Progress, NestedBeforeRestartsTheSpanAndOneAfterEndsIt)
{
    const int cursors = vesk::WaitCursorCount();
    Begin(BeforeQtProgressCancelable);
    ReportAt(900);
    Begin(BeforeQtProgress);
    EXPECT_FALSE(widget->UserInputAllowed()) << "the inner span's kind holds";
    // This is 1000 ms after the inner start but 1900 ms after the outer one. With the outer start
    // still in force the bar would already be visible.
    EXPECT_TRUE(ReportAt(1000));
    EXPECT_TRUE(widget->isHidden()) << "the start time was restarted";
    AfterQtProgress();
    EXPECT_FALSE(widget->Processing());
    EXPECT_EQ(vesk::WaitCursorCount(), cursors + 2);
    AfterQtProgress();
}

} // namespace
