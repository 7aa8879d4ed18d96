/*
 * Checks the page presets of TComicTemplate and the paper size lookup against literal centimetre
 * values. The first test compares a fresh template, then runs the four presets through member
 * pointers; the second feeds GetPaperSizeCm a table of sizes. Doubles are compared exactly, so a
 * value derived by unit conversion could fail on its last bit.
 */
#include "engine/base/comic_template.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(ComicTemplate, PresetsSetSizesAndResetTheRest)
{
    TComicTemplate fresh;
    EXPECT_EQ(fresh.innerWidth, 21.2);
    EXPECT_EQ(fresh.innerHeight, 30.0);
    EXPECT_EQ(fresh.outerWidth, 25.7);
    EXPECT_EQ(fresh.outerHeight, 36.4);
    EXPECT_EQ(fresh.cutSize, 0.5);
    EXPECT_FALSE(fresh.open);
    EXPECT_EQ(fresh.openOffset, 0.0);

    struct TCase
    {
        void (TComicTemplate::*set)();
        double iw, ih, ow, oh;
    };
    const TCase cases[] = {
        {&TComicTemplate::SetB4, 21.2, 30.0, 25.7, 36.4},
        {&TComicTemplate::SetA4, 18.0, 26.8, 21.0, 29.7},
        {&TComicTemplate::SetA5, 12.5, 18.0, 14.8, 21.0},
        {&TComicTemplate::SetB5, 14.9, 21.9, 18.2, 25.7},
    };
    for (const TCase& c : cases) {
        TComicTemplate t;
        // Spoils the fields with values that no preset uses, so a setter that skips one is caught:
        // after SetA4, cutSize must go from 3.0 to 0.5.
        t.innerWidth = t.innerHeight = t.outerWidth = t.outerHeight = 1.0;
        t.cutSize = 3.0;
        t.open = true;
        t.openOffset = 2.0;
        (t.*c.set)();
        EXPECT_EQ(t.innerWidth, c.iw);
        EXPECT_EQ(t.innerHeight, c.ih);
        EXPECT_EQ(t.outerWidth, c.ow);
        EXPECT_EQ(t.outerHeight, c.oh);
        EXPECT_EQ(t.cutSize, 0.5);
        EXPECT_FALSE(t.open);
        EXPECT_EQ(t.openOffset, 0.0);
    }
}

TEST(ComicTemplate, PaperSizesInCentimetres)
{
    struct TCase
    {
        int size;
        double w, h;
    };
    // From 1 to 8, a size's height is the width of the one before: 0 is 84.1 wide, so 1 is 84.1
    // high. Row 9 starts a second such run; 18, -1 and 1000 give 10 x 10.
    const TCase cases[] = {
        {0, 84.1, 118.9},   {1, 59.4, 84.1},  {2, 42.0, 59.4},  {3, 29.7, 42.0},  {4, 21.0, 29.7},
        {5, 14.8, 21.0},    {6, 10.5, 14.8},  {7, 7.4, 10.5},   {8, 5.2, 7.4},    {9, 103.0, 145.6},
        {10, 72.8, 103.0},  {11, 51.5, 72.8}, {12, 36.4, 51.5}, {13, 25.7, 36.4}, {14, 18.2, 25.7},
        {15, 12.8, 18.2},   {16, 9.1, 12.8},  {17, 6.4, 9.1},   {18, 10.0, 10.0}, {-1, 10.0, 10.0},
        {1000, 10.0, 10.0},
    };
    for (const TCase& c : cases) {
        double w = 0, h = 0;
        GetPaperSizeCm(w, h, TPaperSize(c.size));
        EXPECT_EQ(w, c.w) << c.size;
        EXPECT_EQ(h, c.h) << c.size;
    }
}
