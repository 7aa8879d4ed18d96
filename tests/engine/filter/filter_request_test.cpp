#include "engine/filter/filter_request.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(FilterRange, Examples)
{
    int c, r, nc, nr;
    NRECT a(300, 200, 1000, 500);
    GetFilterRange(&a, &c, &r, &nc, &nr);
    EXPECT_EQ(c, 2);
}
