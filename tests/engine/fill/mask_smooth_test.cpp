#include "engine/fill/mask_smooth.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

using TExpect = std::map<std::pair<int, int>, int>;

// Every pixel of the mask equals the value the table names for it, or its value before smoothing.
void ExpectMask(const CImageTile8& mask, const CImageTile8& before, const TExpect& expect)
{
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            auto it = expect.find({x, y});
            const int want = it != expect.end() ? it->second : before.PixelGet(x, y);
            ASSERT_EQ(int(mask.PixelGet(x, y)), want) << "(" << x << ", " << y << ")";
        }
}

TEST(SmoothMaskEdges, SinglePixelGetsItsFourNeighbours)
{
    CImageTile8 mask(20, 20);
    Put(mask, 5, 5, 255);
    CImageTile8 before(mask);
    const NRECT all(0, 0, 20, 20);
    EXPECT_TRUE(SmoothMaskEdges(&mask, &all));
    ExpectMask(mask, before, {{{5, 4}, 85}, {{5, 6}, 85}, {{4, 5}, 85}, {{6, 5}, 85}});
}

// A 4 x 3 rectangle: the long sides get a hump of four, the short ones a hump of three; corners stay clear.
TEST(SmoothMaskEdges, RectangleSidesGetHumps)
{
    CImageTile8 mask(20, 20);
    FillRect(mask, NRECT(5, 5, 4, 3), 255);
    CImageTile8 before(mask);
    const NRECT all(0, 0, 20, 20);
    SmoothMaskEdges(&mask, &all);
    TExpect expect;
    const int side4[] = {84, 170, 171, 85};
    const int side3[] = {102, 153, 51};
    for (int i = 0; i < 4; ++i) {
        expect[{5 + i, 4}] = side4[i];
        expect[{5 + i, 8}] = side4[i];
    }
    for (int i = 0; i < 3; ++i) {
        expect[{4, 5 + i}] = side3[i];
        expect[{9, 5 + i}] = side3[i];
    }
    ExpectMask(mask, before, expect);
}

// An edge rising one row every two pixels: the row pass ramps 63, 127 in front of each step and the column
// pass adds 85 to the second pixel, which unite to 169.
TEST(SmoothMaskEdges, StaircaseRampsCombineBothPasses)
{
    CImageTile8 mask(24, 20);
    for (int x = 0; x < 24; ++x)
        for (int y = 12 - x / 2; y < 20; ++y)
            Put(mask, x, y, 255);
    const NRECT all(0, 0, 24, 20);
    SmoothMaskEdges(&mask, &all);
    for (int k = 2; k <= 9; ++k) {
        EXPECT_EQ(mask.PixelGet(2 * k, 11 - k), 63) << k;
        EXPECT_EQ(mask.PixelGet(2 * k + 1, 11 - k), 169) << k;
        EXPECT_EQ(mask.PixelGet(2 * k, 12 - k), 255) << k;
    }
}

// The passes scan only the rectangle's rows and columns: the neighbours above and left of a pixel at the
// rectangle's corner get nothing, those below and right still do.
TEST(SmoothMaskEdges, NothingAboveOrLeftOfTheRectangle)
{
    CImageTile8 mask(20, 20);
    Put(mask, 5, 5, 255);
    CImageTile8 before(mask);
    const NRECT part(5, 5, 10, 10);
    SmoothMaskEdges(&mask, &part);
    ExpectMask(mask, before, {{{5, 6}, 85}, {{6, 5}, 85}});
}

// Masks without edges stay as they are, also over whole uniform tiles that the tile skip passes over, and
// partial values never start a ledge.
TEST(SmoothMaskEdges, MasksWithoutLedgesUnchanged)
{
    for (int v : {0, 255}) {
        CImageTile8 mask(300, 200);
        mask.Fill(uint8_t(v));
        CImageTile8 before(mask);
        const NRECT all(0, 0, 300, 200);
        SmoothMaskEdges(&mask, &all);
        EXPECT_EQ(Diff(mask, before), "") << v;
    }
    CImageTile8 mask(20, 20);
    FillRect(mask, NRECT(5, 5, 4, 4), 128);
    CImageTile8 before(mask);
    const NRECT all(0, 0, 20, 20);
    SmoothMaskEdges(&mask, &all);
    EXPECT_EQ(Diff(mask, before), "");
}

// A full stretch below that runs to the image's right edge ends open: a hump, not a rise.
TEST(SmoothMaskEdges, StretchToTheRightEdgeEndsOpen)
{
    CImageTile8 mask(8, 4);
    FillRect(mask, NRECT(4, 2, 4, 2), 255);
    const NRECT all(0, 0, 8, 4);
    SmoothMaskEdges(&mask, &all);
    const int hump4[] = {84, 170, 171, 85};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mask.PixelGet(4 + i, 1), hump4[i]) << i;
}

} // namespace
