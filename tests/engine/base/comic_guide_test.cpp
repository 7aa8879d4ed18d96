#include "engine/base/comic_guide.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>

#include "engine/base/core.h"
#include "tests/engine/support/test_core.h"
#include "vesk/image/tile_image.h"

using namespace vesk;

namespace {

using test::TestCore;

bool Black(const CImageTile<CImage32, 128>& image, int x, int y)
{
    return image.PixelGet(x, y).Word() == 0xFF000000u;
}

} // namespace

TEST(DovidComicGuide, Defaults)
{
    const CDovidComicGuide g;
    EXPECT_FALSE(g.visible || g.inUse || g.spread);
    EXPECT_EQ(g.dpi, 600);
    EXPECT_EQ(g.bleed, 0.3);
    EXPECT_EQ(g.spineWidth, 0.0);
    EXPECT_EQ(g.innerWidth, 5.0);
    EXPECT_EQ(g.innerHeight, 5.0);
    EXPECT_EQ(g.outerWidth, 10.0);
    EXPECT_EQ(g.outerHeight, 10.0);
    for (int u : {g.innerWidthUnit, g.innerHeightUnit, g.outerWidthUnit, g.outerHeightUnit})
        EXPECT_EQ(u, CDovidComicGuide::UnitCm);
}

TEST(DovidComicGuide, PixelSizesFollowEachUnit)
{
    CDovidComicGuide g;
    g.outerWidth = 18.2;
    g.outerHeight = 25.7;
    EXPECT_EQ(g.CanvasWidth(350), 2591);  // 18.8 cm at 350 dpi is 2590.55 px
    EXPECT_EQ(g.CanvasHeight(350), 3624); // 26.3 cm is 3624.02 px

    g.outerWidthUnit = CDovidComicGuide::UnitInch;
    g.outerWidth = 2.0;
    g.outerHeightUnit = CDovidComicGuide::UnitPixel;
    g.outerHeight = 99.5;
    g.innerWidthUnit = 3; // unknown units are pixels
    g.innerWidth = 40;
    EXPECT_DOUBLE_EQ(g.OuterWidthPx(300), 600.0);
    EXPECT_DOUBLE_EQ(g.OuterHeightPx(300), 99.5);
    EXPECT_DOUBLE_EQ(g.InnerWidthPx(300), 40.0);
    EXPECT_NEAR(g.InnerHeightPx(254), 500.0, 1e-9);
    // 600 + 70.87 and 99.5 + 70.87 px, rounded half away from zero.
    EXPECT_EQ(g.CanvasWidth(300), 671);
    EXPECT_EQ(g.CanvasHeight(300), 170);

    // Lengths read from a file may be absurd; the canvas size stays an int.
    g.outerWidth = 1e300;
    g.outerHeight = std::nan("");
    EXPECT_EQ(g.CanvasWidth(300), INT_MAX);
    EXPECT_EQ(g.CanvasHeight(300), 0);

    // At 254 dpi a centimetre is 100 pixels.
    CDovidComicGuide s;
    s.spineWidth = 0.5;
    s.innerWidth = 8.0;
    EXPECT_NEAR(s.SpreadOuterWidth(254), 2050.0, 1e-9);
    EXPECT_NEAR(s.SpreadCanvasWidth(254), 2110.0, 1e-9);
    EXPECT_NEAR(s.SpreadTomboWidth(254), 2510.0, 1e-9);
    EXPECT_NEAR(s.SpreadInnerWidth(254), 1850.0, 1e-6);
    s.innerWidth = 10.5; // wider than the page: no margin is added
    EXPECT_NEAR(s.SpreadInnerWidth(254), 2150.0, 1e-6);
    s.innerWidth = 8.255; // a margin of 174.5 px adds its whole pixels
    EXPECT_NEAR(s.SpreadInnerWidth(254), 1651.0 + 174.0 + 50.0, 1e-6);
}

TEST(DovidComicGuide, UnitNames)
{
    const struct
    {
        int unit;
        const char* name;
        int back;
    } cases[] = {{0, "px", 0}, {1, "cm", 1}, {2, "inch", 2}, {3, "px", 0}, {-1, "px", 0}};
    for (const auto& c : cases) {
        EXPECT_STREQ(CDovidComicGuide::UnitString(c.unit), c.name) << c.unit;
        EXPECT_EQ(CDovidComicGuide::StringUnit(CDovidComicGuide::UnitString(c.unit)), c.back) << c.unit;
    }
    EXPECT_EQ(CDovidComicGuide::StringUnit("CM"), 0);
    EXPECT_EQ(CDovidComicGuide::StringUnit(""), 0);
}

TEST(DovidComicGuide, InitFitsTheFramesToTheCanvas)
{
    CDovidComicGuide g;
    g.visible = true;
    g.dpi = 350;
    g.spread = true;
    g.spineWidth = 1.5;
    g.outerWidthUnit = CDovidComicGuide::UnitPixel;
    g.innerHeightUnit = CDovidComicGuide::UnitInch;
    TestCore a4(2120, 3000, 254); // 21.2 x 30.0 cm
    g.Init(&a4);
    EXPECT_NEAR(g.outerWidth, 20.6, 1e-9);
    EXPECT_NEAR(g.outerHeight, 29.4, 1e-9);
    EXPECT_NEAR(g.innerWidth, 17.51, 1e-9);
    EXPECT_NEAR(g.innerHeight, 26.31, 1e-9);
    for (int u : {g.innerWidthUnit, g.innerHeightUnit, g.outerWidthUnit, g.outerHeightUnit})
        EXPECT_EQ(u, CDovidComicGuide::UnitCm);
    EXPECT_TRUE(g.visible && g.spread);
    EXPECT_EQ(g.dpi, 350);
    EXPECT_EQ(g.spineWidth, 1.5);

    // A canvas narrower than both bleeds still gets a page of 0.1 cm.
    TestCore narrow(50, 3000, 600);
    g.Init(&narrow);
    EXPECT_EQ(g.outerWidth, 0.1);
    EXPECT_NEAR(g.innerWidth, 0.1 - 0.015, 1e-12);
    EXPECT_NEAR(g.innerHeight, g.outerHeight - 0.015, 1e-12);
}

// At 127 dpi a bleed of 0.2 cm is 10 px and a mark (2 cm) 100 px; the page is 40 x 20 px.
struct TomboFixture
{
    CDovidComicGuide guide;
    CImageTile<CImage32, 128> image;

    explicit TomboFixture(int w = 300, int h = 280) : image(w, h)
    {
        guide.bleed = 0.2;
        guide.outerWidthUnit = guide.outerHeightUnit = CDovidComicGuide::UnitPixel;
        guide.outerWidth = 40;
        guide.outerHeight = 20;
    }
    // A vertical mark at x covers x and x + 1 over the rows between y1 and y2; a horizontal one y, y + 1.
    void ExpectVertical(int x, int y) const
    {
        EXPECT_TRUE(Black(image, x, y) && Black(image, x + 1, y)) << x << "," << y;
        EXPECT_FALSE(Black(image, x - 1, y) || Black(image, x + 2, y)) << x << "," << y;
    }
    void ExpectHorizontal(int x, int y) const
    {
        EXPECT_TRUE(Black(image, x, y) && Black(image, x, y + 1)) << x << "," << y;
        EXPECT_FALSE(Black(image, x, y - 1) || Black(image, x, y + 2)) << x << "," << y;
    }
};

TEST(DovidComicGuide, TomboOfOnePageMarksTheBleedAndTrimEdges)
{
    TomboFixture f;
    f.guide.DrawTombo(f.image, 127);
    // Centre (150, 140); bleed edges x 120 / 180, y 120 / 160; trim edges x 130 / 170, y 130 / 150.
    for (int x : {120, 130, 150, 170, 180}) {
        f.ExpectVertical(x, 70);  // above the top edge
        f.ExpectVertical(x, 210); // below the bottom edge
    }
    for (int y : {120, 130, 140, 150, 160}) {
        f.ExpectHorizontal(70, y);
        f.ExpectHorizontal(230, y);
    }
    // Marks end at their length and leave the page alone.
    EXPECT_FALSE(Black(f.image, 120, 10));
    EXPECT_FALSE(Black(f.image, 10, 120));
    EXPECT_FALSE(Black(f.image, 150, 140));
    EXPECT_FALSE(Black(f.image, 125, 125));
    EXPECT_FALSE(Black(f.image, 140, 70)); // between the corner and centre marks
}

TEST(DovidComicGuide, TomboOfASpreadMarksBothPagesAndTheSpine)
{
    TomboFixture f(400, 280);
    f.guide.spread = true;
    f.guide.spineWidth = 0.2; // 10 px
    f.guide.DrawTombo(f.image, 127);
    // Centre x 200; spine 195..205; pages 155..195 and 205..245; bleed edges 145 and 255.
    for (int x : {145, 155, 175, 195, 200, 205, 225, 245, 255}) {
        f.ExpectVertical(x, 70);
        f.ExpectVertical(x, 210);
    }
    for (int y : {120, 130, 140, 150, 160}) {
        f.ExpectHorizontal(95, y);
        f.ExpectHorizontal(305, y);
    }
    EXPECT_FALSE(Black(f.image, 185, 70));

    // Without a spine only the centre mark marks it.
    CImageTile<CImage32, 128> closed(400, 280);
    f.guide.spineWidth = 0;
    f.guide.DrawTombo(closed, 127);
    EXPECT_TRUE(Black(closed, 200, 70));
    EXPECT_FALSE(Black(closed, 195, 70) || Black(closed, 206, 70));
}

TEST(DovidComicGuide, TomboIsClippedToASmallImage)
{
    TomboFixture f;
    f.guide.outerWidth = 400; // the page is wider than the image: only the centre marks reach it
    CImageTile<CImage32, 128> image(100, 100);
    f.guide.DrawTombo(image, 127);
    std::set<int> columns;
    int count = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (image.PixelGet(x, y).Word() != 0) {
                EXPECT_TRUE(Black(image, x, y));
                columns.insert(x);
                ++count;
            }
        }
    }
    EXPECT_EQ(columns, (std::set<int>{50, 51}));
    EXPECT_TRUE(Black(image, 50, 0) && Black(image, 51, 99));
    EXPECT_FALSE(Black(image, 50, 50));
    EXPECT_GT(count, 100);
}
