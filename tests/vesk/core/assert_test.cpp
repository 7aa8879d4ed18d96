#include <gtest/gtest.h>

// The debug form whatever the build type: NDEBUG is dropped for the one header under test only.
#undef NDEBUG
#include "vesk/core/assert.h"

namespace {

int g_evaluated = 0;

bool Positive(int value)
{
    ++g_evaluated;
    return value > 0;
}

bool Guarded(int value)
{
    VESK_ASSERT(Positive(value), return false);
    return true;
}

int g_done = 0;

void GuardedVoid(const int* p)
{
    if (!VESK_CHECK(p != nullptr)) return;
    g_done += *p;
}

} // namespace

TEST(VeskAssertDeathTest, StopsWithFileLineAndCondition)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Guarded(0), "assert_test\\.cpp:[0-9]+: invariant broken: Positive\\(value\\)");
    EXPECT_DEATH(GuardedVoid(nullptr), "invariant broken: p != nullptr");
}

TEST(VeskAssert, HeldConditionIsEvaluatedOnceAndChangesNothing)
{
    g_evaluated = 0;
    EXPECT_TRUE(Guarded(3));
    EXPECT_EQ(g_evaluated, 1);
    const int two = 2;
    g_done = 0;
    GuardedVoid(&two);
    EXPECT_EQ(g_done, 2);
}
