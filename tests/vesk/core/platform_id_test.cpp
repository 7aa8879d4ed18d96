/*
 * Checks that the platform predicates match this build: IsQt follows VESK_QT, the five others are
 * false.
 */
#include "vesk/core/platform_id.h"

#include <gtest/gtest.h>

#include "vesk/core/base.h"

using namespace vesk;

TEST(Platform, Identity)
{
    EXPECT_EQ(IsQt(), VESK_QT != 0);
    EXPECT_FALSE(IsWin32());
    EXPECT_FALSE(IsAndroid());
    EXPECT_FALSE(IsIOS());
    EXPECT_FALSE(IsUnity());
    EXPECT_FALSE(IsWebAssembly());
}
