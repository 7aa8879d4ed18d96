#include <utility>

#include <gtest/gtest.h>

// The release form whatever the build type: NDEBUG is set for the one header under test only.
#ifndef NDEBUG
#define NDEBUG
#endif
#include "vesk/core/assert.h"

namespace {

int g_evaluated = 0;

bool Positive(int value)
{
    ++g_evaluated;
    return value > 0;
}

bool Guarded(int value, int* state)
{
    VESK_ASSERT(Positive(value), return false);
    *state = value;
    return true;
}

void GuardedVoid(int value, int* state)
{
    if (!VESK_CHECK(value >= 0 && value < 8)) return;
    *state = value;
}

// A refusal with a comma in it still reaches the function as one statement.
std::pair<int, int> GuardedPair(int value)
{
    VESK_ASSERT(value != 0, return std::pair<int, int>(-1, -1));
    return {value, value};
}

} // namespace

TEST(VeskAssertRelease, BrokenConditionRefusesAndLeavesStateAlone)
{
    const struct
    {
        int value;
        bool ok;
        int state;
    } cases[] = {{5, true, 5}, {0, false, 7}, {-3, false, 7}};
    for (const auto& c : cases) {
        int state = 7;
        g_evaluated = 0;
        EXPECT_EQ(Guarded(c.value, &state), c.ok) << c.value;
        EXPECT_EQ(state, c.state) << c.value;
        EXPECT_EQ(g_evaluated, 1) << c.value;
    }
}

TEST(VeskAssertRelease, CheckFormAndCommasInTheRefusal)
{
    int state = 9;
    GuardedVoid(8, &state);
    GuardedVoid(-1, &state);
    EXPECT_EQ(state, 9);
    GuardedVoid(3, &state);
    EXPECT_EQ(state, 3);
    EXPECT_EQ(GuardedPair(0), std::make_pair(-1, -1));
    EXPECT_EQ(GuardedPair(4), std::make_pair(4, 4));
}
