/*
 * Checks the averaging meter on a settable clock and the real tick for order only. A measurement
 * is the clock's advance between begin() and end(), and ms() averages the latest ones.
 */
#include "vesk/core/tick.h"

#include <atomic>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

std::atomic<uint64_t> g_now{0};
uint64_t FakeNow()
{
    return g_now.load();
}

} // namespace

TEST(CAverageTick, MeanOfTheLastTenMeasurements)
{
    CAverageTick meter(&FakeNow);
    EXPECT_EQ(meter.ms(), 0u);
    g_now = 5000;
    // Twelve measurements, 10 to 120. The first two have dropped out, leaving 30 to 120: 750 / 10
    // = 75.
    for (uint64_t d = 10; d <= 120; d += 10) {
        meter.begin();
        g_now += d;
        meter.end();
    }
    EXPECT_EQ(meter.ms(), 75u);

    CAverageTick truncating(&FakeNow);
    for (uint64_t d : {1, 2}) {
        truncating.begin();
        g_now += d;
        truncating.end();
    }
    // (1 + 2) / 2 is cut to 1, not rounded.
    EXPECT_EQ(truncating.ms(), 1u);
}

TEST(NTick, NeverGoesBack)
{
    uint64_t a = NTick();
    uint64_t b = NTick();
    EXPECT_LE(a, b);
    EXPECT_EQ(NClockCount(), 0u);
    EXPECT_EQ(NAvailPhys(), 0u);
}
