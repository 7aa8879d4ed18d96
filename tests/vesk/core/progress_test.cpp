/*
 * Drives the progress callbacks with a hand-set clock and checks what reaches the callback. A
 * report passes through the throttle, then through the phase mapping if it is a percentage, and
 * ends in Record, which keeps it in globals for the checks. The throttle stamp is shared state, so
 * a case that wants another report to pass must first move g_now on by at least 100. The phase
 * belongs to a thread and is cleared around each fixture test.
 */
#include "vesk/core/progress.h"

#include <cmath>
#include <thread>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Atomic because one case reports from a second thread, which reads the clock there.
std::atomic<uint64_t> g_now{0};
uint64_t FakeNow()
{
    return g_now.load();
}

int g_calls = 0;
CCallbackInfo g_last;
bool g_answer = true;

// The returned g_answer is what CallbackPercent hands back when the report passes, so setting it
// to false plays a user's cancel.
bool Record(CCallbackInfo info)
{
    ++g_calls;
    g_last = info;
    return g_answer;
}

// The throttle reads a settable clock, so every case decides itself whether 100 ms have passed.
class Progress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CCallbackInfo::SetClock(&FakeNow);
        // With the stamp at 0 and the clock at 1000, the first report of a case passes without a
        // call to Later().
        CCallbackInfo::gLastCallbacked = 0;
        CCallbackInfo::InitPhase();
        g_now = 1000;
        g_calls = 0;
        g_last = CCallbackInfo();
        g_answer = true;
    }
    void TearDown() override
    {
        CCallbackInfo::InitPhase();
        CCallbackInfo::SetClock(nullptr);
        CCallbackInfo::gLastCallbacked = 0;
    }
    // Moves the clock far enough for the next report to pass.
    static void Later() { g_now += 100; }
};

} // namespace

TEST_F(Progress, ThrottlePassesOneReportPer100ms)
{
    g_now = 50;
    EXPECT_TRUE(CallbackPercent(&Record, 5, 0, 10)); // the tick has not reached 100 yet
    EXPECT_EQ(g_calls, 0);

    g_now = 150;
    EXPECT_TRUE(CallbackPercent(&Record, 5, 0, 10));
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_last.kind, 0);
    EXPECT_DOUBLE_EQ(g_last.percent, 50.0);
    EXPECT_EQ(CCallbackInfo::gLastCallbacked.load(), 150u);

    // Only 10 ms after the stamp of 150, so both reports are dropped and answer true without
    // asking Record. At 270 the gap is 120 and the false comes through.
    g_now = 160;
    g_answer = false; // a held-back report hides the cancel until the next one that passes
    EXPECT_TRUE(CallbackPercent(&Record, 5, 0, 10));
    EXPECT_TRUE(CallbackStep(&Record, 1, 2));
    EXPECT_EQ(g_calls, 1);

    g_now = 270;
    EXPECT_FALSE(CallbackPercent(&Record, 5, 0, 10));
    EXPECT_EQ(g_calls, 2);
}

TEST_F(Progress, NullCallbackContinuesWithoutTouchingTheThrottle)
{
    EXPECT_TRUE(CallbackPercent(nullptr, 5, 0, 10));
    EXPECT_TRUE(CallbackPercent(nullptr, 5, 10));
    EXPECT_TRUE(CallbackPercent(nullptr, 50.0));
    EXPECT_TRUE(CallbackStep(nullptr, 1, 2));
    // The stamp is still 0, so a call without a callback does not use up the slot of the real
    // report that follows.
    EXPECT_EQ(CCallbackInfo::gLastCallbacked.load(), 0u);
    EXPECT_TRUE(CallbackPercent(&Record, 1, 2));
    EXPECT_EQ(g_calls, 1);
}

TEST_F(Progress, PercentagesOfRangesAndTotals)
{
    // Ranges clamp to 0..100, while the value-of-total form does not: 30 of 20 gives 150. An empty
    // range or a zero total gives 0 instead of dividing by zero. The full int range spans
    // 4294967295, which an int difference cannot hold; its midpoint is off 50 by about 1e-8, hence
    // the tolerance.
    const struct
    {
        int value, a, b; // range form when b is set, else value of a
        bool range;
        double percent;
    } cases[] = {
        {5, 0, 10, true, 50.0},    {15, 0, 10, true, 100.0}, {-3, 0, 10, true, 0.0},
        {7, 4, 4, true, 0.0},      {5, 10, 0, true, 100.0},  {0, -2147483647 - 1, 2147483647, true, 50.0},
        {30, 20, 0, false, 150.0}, {3, 0, 0, false, 0.0},    {1, 4, 0, false, 25.0},
    };
    for (const auto& c : cases) {
        Later();
        bool ok =
            c.range ? CallbackPercent(&Record, c.value, c.a, c.b) : CallbackPercent(&Record, c.value, c.a);
        EXPECT_TRUE(ok);
        EXPECT_EQ(g_last.kind, 0);
        EXPECT_NEAR(g_last.percent, c.percent, 1e-7) << c.value << " " << c.a << " " << c.b;
    }
    Later();
    CallbackPercent(&Record, 12.5);
    EXPECT_DOUBLE_EQ(g_last.percent, 12.5);
    // Nine table rows and the direct percentage; a throttled report would leave this short.
    EXPECT_EQ(g_calls, 10);
}

TEST_F(Progress, StepReportsAreNeverPhaseMapped)
{
    CCallbackInfo::SetPhase(1, 3);
    CallbackStep(&Record, 3, 8);
    ASSERT_EQ(g_calls, 1);
    EXPECT_EQ(g_last.kind, 1);
    EXPECT_EQ(g_last.step, 3);
    EXPECT_EQ(g_last.stepCount, 8);
    EXPECT_EQ(g_last.percent, 0.0);
}

TEST_F(Progress, PhaseMapsPercentIntoItsBand)
{
    CCallbackInfo::SetPhase(1, 3);
    CallbackPercent(&Record, 50.0);
    // The band's start is the whole number 33, not 33.33. Likewise phase 2 of 3 starts at 66, so
    // its full 100 percent lands on 66 + 33.33 = 99.33.
    EXPECT_DOUBLE_EQ(g_last.percent, 50.0 / 3 + 33);

    CCallbackInfo::SetPhase(2, 3);
    Later();
    CallbackPercent(&Record, 10, 10);
    EXPECT_NEAR(g_last.percent, 99.33, 0.01);

    CCallbackInfo::SetPhase(0, 4);
    Later();
    CallbackPercent(&Record, 5, 0, 10);
    EXPECT_DOUBLE_EQ(g_last.percent, 12.5);

    CCallbackInfo::InitPhase();
    Later();
    CallbackPercent(&Record, 100.0);
    EXPECT_DOUBLE_EQ(g_last.percent, 100.0);
}

TEST_F(Progress, PhaseBelongsToTheReportingThread)
{
    CCallbackInfo::SetPhase(2, 3);
    std::thread other([] {
        EXPECT_EQ(CCallbackInfo::gPhaseMax, 0);
        CallbackPercent(&Record, 100.0);
    });
    // The join comes before the checks because g_calls and g_last are plain globals written by the
    // other thread.
    other.join();
    ASSERT_EQ(g_calls, 1);
    EXPECT_DOUBLE_EQ(g_last.percent, 100.0);
    EXPECT_EQ(CCallbackInfo::gPhasePos, 2);
    EXPECT_EQ(CCallbackInfo::gPhaseMax, 3);
}

TEST_F(Progress, ShouldCallbackReportsTheTickAndRecordsPasses)
{
    uint64_t now = 0;
    g_now = 1234;
    EXPECT_TRUE(CCallbackInfo::ShouldCallback(&now));
    EXPECT_EQ(now, 1234u);
    EXPECT_EQ(CCallbackInfo::gLastCallbacked.load(), 1234u);
    // 66 ms after the last pass: the tick is still handed out, but the stamp stays at 1234.
    g_now = 1300;
    EXPECT_FALSE(CCallbackInfo::ShouldCallback(&now));
    EXPECT_EQ(now, 1300u);
    EXPECT_EQ(CCallbackInfo::gLastCallbacked.load(), 1234u);
}

TEST(CCallbackInfo, SettersChooseTheKind)
{
    CCallbackInfo info;
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.percent, 0.0);
    info.SetStep(2, 5);
    EXPECT_EQ(info.kind, 1);
    EXPECT_EQ(info.step, 2);
    EXPECT_EQ(info.stepCount, 5);
    info.SetCount(123);
    EXPECT_EQ(info.kind, 2);
    EXPECT_EQ(info.count, 123);
    info.SetPercent(42.5);
    EXPECT_EQ(info.kind, 0);
    EXPECT_EQ(info.percent, 42.5);
}
