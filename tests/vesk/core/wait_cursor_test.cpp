/*
 * Checks that WaitCursorCount rises with each begin and that the ends do not lower it.
 */
#include "vesk/core/wait_cursor.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(WaitCursor, CountsEveryBegin)
{
    int before = WaitCursorCount();
    EXPECT_EQ(BeginWaitCursor(), 0);
    EXPECT_EQ(BeginWaitCursor(), 0);
    EndWaitCursor(0);
    EndWaitCursor(0);
    EXPECT_EQ(WaitCursorCount(), before + 2);
}
