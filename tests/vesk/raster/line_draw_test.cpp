/*
 * Checks plain lines, rectangle frames and antialiased lines on flat and tiled images. Plain lines
 * and frames are mostly drawn on a transparent image, and the set of pixels with non-zero alpha is
 * compared with an expected set. Antialiased lines on flat images are drawn in white over opaque
 * black, where the red channel gives the coverage; on tiled images the tests read the alpha or
 * grey value directly. Lines that miss the image or have non-finite ends must return false, while
 * huge finite ends must still be clipped correctly.
 */
#include "vesk/raster/line_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "vesk/image/image32.h"
#include "vesk/image/tile_image.h"

using namespace vesk;

namespace {

using TPixels = std::set<std::pair<int, int>>;

// The channel order is blue, green, red, alpha, so the first 255 is blue.
const TBpp32 kBlue(255, 0, 0, 255);

CImage32 Clear32(int w, int h)
{
    CImage32 img(w, h);
    img.Fill(TBpp32());
    return img;
}

// Looks at alpha alone, so it needs a background with alpha 0; over an opaque image it would
// report all pixels.
TPixels Painted(const CImage32& img)
{
    TPixels s;
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (img.PixelGet(x, y).a) s.insert({x, y});
    return s;
}

// Both ends are included: Row(5, 1, 4) holds four pixels.
TPixels Row(int y, int x0, int x1)
{
    TPixels s;
    for (int x = x0; x <= x1; ++x)
        s.insert({x, y});
    return s;
}

} // namespace

TEST(DrawLine, PixelPlacement)
{
    TPixels diagonal;
    for (int k = 0; k <= 9; ++k)
        diagonal.insert({k, k});
    // Ends are given as doubles. In the first case 0.6 starts at pixel 1, yet the line runs to 4
    // although 3.4 would round to 3, so the last pixel is not simply the rounded end. With the
    // ends swapped, y is exactly 2.5 at x = 5 and goes to row 3, while 2.375 at x = 6 goes to row
    // 2.
    const struct
    {
        const char* name;
        double x1, y1, x2, y2;
        TPixels expected;
    } cases[] = {
        {"rounded start, truncated count", 0.6, 5, 3.4, 5, Row(5, 1, 4)},
        {"45 degrees", 0, 0, 10, 10, diagonal}, // (10, 10) falls outside the 10 x 10 image
        {"single point", 3.2, 4.7, 3.2, 4.7, {{3, 5}}},
        {"clipped both sides", -10, 5, 20, 5, Row(5, 0, 9)},
        {"ends swapped",
         9,
         2,
         1,
         3,
         {{1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 2}, {7, 2}, {8, 2}, {9, 2}}},
        {"vertical", 2, 8, 2, 6, {{2, 6}, {2, 7}, {2, 8}}},
    };
    for (const auto& c : cases) {
        CImage32 img = Clear32(10, 10);
        EXPECT_TRUE(DrawLine(&img, kBlue, 255, c.x1, c.y1, c.x2, c.y2)) << c.name;
        EXPECT_EQ(Painted(img), c.expected) << c.name;
    }
}

TEST(DrawLine, MissesAndBadInput)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double x1, y1, x2, y2;
        bool result;
    } cases[] = {
        {-5, -5, -1, 3, false},        {0, 11, 9, 12, false},       {nan, 1, 5, 5, false},
        {0, 0, inf, 5, false},         {0, 1e300, 9, -1e300, true}, // crosses the image almost vertically
        {-1e300, 2, 1e300, 2.4, true},
    };
    for (const auto& c : cases) {
        CImage32 img = Clear32(10, 10);
        EXPECT_EQ(DrawLine(&img, kBlue, 255, c.x1, c.y1, c.x2, c.y2), c.result) << c.x1 << " " << c.y1;
        if (!c.result) {
            EXPECT_TRUE(Painted(img).empty());
        }
    }
    CImage32 img = Clear32(10, 10);
    // Near the image this line sits midway between its ends, at y = 2.2, so it must fill row 2;
    // precision lost in the clipping would move it.
    ASSERT_TRUE(DrawLine(&img, kBlue, 255, -1e300, 2, 1e300, 2.4));
    EXPECT_EQ(Painted(img), Row(2, 0, 9));
    EXPECT_FALSE(DrawLine(static_cast<CImage32*>(nullptr), kBlue, 255, 0, 0, 1, 1));
}

TEST(DrawLine, Compositing)
{
    CImage32 img = Clear32(4, 4);
    img.PixelSet(2, 0, TBpp32(0, 0, 255, 255));
    ASSERT_TRUE(DrawLine(&img, kBlue, 128, 0, 0, 3, 0));
    EXPECT_EQ(img.PixelGet(0, 0).a, 128); // transparent pixel takes the colour at alpha 128
    EXPECT_EQ(img.PixelGet(0, 0).b, 255);
    const TBpp32 mixed = img.PixelGet(2, 0);
    // Blue at 128 of 255 over opaque red leaves 255 * 127 / 255 = 127 of the red, and alpha stays
    // full.
    EXPECT_EQ(mixed.a, 255);
    EXPECT_EQ(mixed.b, 128);
    EXPECT_EQ(mixed.r, 127);
}

TEST(DrawLine, TileImage)
{
    CImageTile<CImage32, 128> tiles(300, 200);
    // Tiles are 128 pixels wide, so x 100 to 140 crosses from tile column 0 into column 1 and
    // leaves column 2 untouched.
    ASSERT_TRUE(DrawLine(&tiles, kBlue, 255, 100, 10, 140, 10));
    EXPECT_EQ(tiles.PixelGet(100, 10).Word(), kBlue.Word());
    EXPECT_EQ(tiles.PixelGet(140, 10).Word(), kBlue.Word());
    EXPECT_EQ(tiles.PixelGet(141, 10).a, 0);
    EXPECT_NE(tiles.GetTile(0, 0, nullptr), nullptr);
    EXPECT_NE(tiles.GetTile(1, 0, nullptr), nullptr);
    const CImageTile<CImage32, 128>& view = tiles;
    EXPECT_EQ(view.GetTile(2, 0, nullptr), nullptr);

    // A colour equal to the uniform value of an absent tile leaves it absent.
    TBpp32 uniform;
    // Columns 260 to 290 and row 150 lie in tile (2, 1). The call still returns true, as the line
    // meets the image even though no tile is made.
    EXPECT_TRUE(DrawLine(&tiles, TBpp32(), 255, 260, 150, 290, 150));
    EXPECT_EQ(view.GetTile(2, 1, &uniform), nullptr);
    EXPECT_FALSE(DrawLine(&tiles, kBlue, 255, 400, 0, 500, 10));
}

TEST(DrawRectFrame, Rings)
{
    // Corners are inclusive, and the set absorbs the corner pixels that both loops insert.
    auto frame = [](int x0, int y0, int x1, int y1) {
        TPixels s;
        for (int x = x0; x <= x1; ++x) {
            s.insert({x, y0});
            s.insert({x, y1});
        }
        for (int y = y0; y <= y1; ++y) {
            s.insert({x0, y});
            s.insert({x1, y});
        }
        return s;
    };
    CImage32 img = Clear32(12, 12);
    // The arguments are origin, width and height, so 10 x 10 ends at pixel 9; the second ring lies
    // inside the first, from 1 to 8.
    DrawRectFrame(&img, 0, 0, 10, 10, kBlue, 255, 2);
    TPixels expected = frame(0, 0, 9, 9);
    expected.merge(frame(1, 1, 8, 8));
    EXPECT_EQ(Painted(img), expected);

    CImage32 none = Clear32(12, 12);
    DrawRectFrame(&none, 0, 0, 10, 10, kBlue, 255, 0);
    EXPECT_TRUE(Painted(none).empty());

    CImage32 thin = Clear32(12, 12);
    // Height 4 gives rows 3 to 6, but width 1 comes out as two columns, 3 and 4.
    DrawRectFrame(&thin, 3, 3, 1, 4, kBlue, 255, 1);
    EXPECT_EQ(Painted(thin), frame(3, 3, 4, 6));

    // Every corner is composited once at partial opacity.
    CImage32 faint = Clear32(12, 12);
    // A corner painted twice at 128 would reach an alpha of about 192, so the exact 128 below
    // exposes any overlap.
    DrawRectFrame(&faint, 1, 1, 6, 5, kBlue, 128, 1);
    for (const auto& [x, y] : frame(1, 1, 6, 5))
        EXPECT_EQ(faint.PixelGet(x, y).a, 128) << x << "," << y;

    // A huge thickness stops once the rings leave the image.
    CImage32 big = Clear32(12, 12);
    DrawRectFrame(&big, 0, 0, 12, 12, kBlue, 255, std::numeric_limits<int>::max());
    // Six nested rings fill the 12 x 12 image: 44+36+28+20+12+4 = 144.
    EXPECT_EQ(Painted(big).size(), 144u);
}

namespace {

// White over opaque black: each pixel's red channel is the coverage the line gave it.
CImage32 Black32(int w, int h)
{
    CImage32 img(w, h);
    img.Fill(TBpp32(0, 0, 0, 255));
    return img;
}

} // namespace

TEST(DrawLineAA, MissesAndBadInput)
{
    CImage32 img = Black32(20, 10);
    const TBpp32 white(255, 255, 255, 255);
    EXPECT_FALSE(DrawLineAA(&img, 255, 255, white, -30, -5, -2, -1));
    EXPECT_FALSE(DrawLineAA(&img, 255, 255, white, 0, 20, 19, 30));
    EXPECT_FALSE(DrawLineAA(&img, 255, 255, white, std::numeric_limits<double>::quiet_NaN(), 0, 5, 5));
    EXPECT_FALSE(DrawLineAA(nullptr, 255, 255, white, 0, 0, 5, 5));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(img.PixelGet(x, y).r, 0);
}

// On a CImage32 the two alphas belong to the clipped ends. At x = 0 the result is 0, where a ramp
// over the whole line from -10 to 30 would already give 50. The tiled images in
// RampsAndClippedEnds behave differently.
TEST(DrawLineAA, RampSpansTheClippedPiece)
{
    const TBpp32 white(255, 255, 255, 255);
    // Both ends outside; drawn either way, each clipped end keeps the alpha given for its side.
    for (bool reversed : {false, true}) {
        CImage32 img = Black32(20, 10);
        if (reversed)
            ASSERT_TRUE(DrawLineAA(&img, 200, 0, white, 30, 4, -10, 4));
        else
            ASSERT_TRUE(DrawLineAA(&img, 0, 200, white, -10, 4, 30, 4));
        // The clipped line runs from x 0 to the right edge x 20: 20 steps of the ramp inside the image.
        for (int x = 0; x < 20; ++x) {
            const double want = 200.0 * x / 20;
            EXPECT_NEAR(img.PixelGet(x, 4).r, want, 1.0) << x << " reversed " << reversed;
            EXPECT_EQ(img.PixelGet(x, 3).r, 0);
            EXPECT_EQ(img.PixelGet(x, 5).r, 0);
        }
    }
    // Across the minor axis the coverage splits by the fraction of the minor coordinate.
    CImage32 img = Black32(20, 10);
    ASSERT_TRUE(DrawLineAA(&img, 255, 255, white, 0, 0, 16, 4));
    for (int x = 0; x <= 16; ++x) {
        // At x = 6 the minor coordinate is 1.5, so rows 1 and 2 each get about half of 255.
        const double minor = x * 4.0 / 16;
        const int y = int(minor);
        const double f = std::floor((minor - y) * 256) / 256;
        EXPECT_NEAR(img.PixelGet(x, y).r, 255 * (1 - f), 1.5) << x;
        if (y + 1 < 10) {
            EXPECT_NEAR(img.PixelGet(x, y + 1).r, 255 * f, 1.5) << x;
        }
    }
}

TEST(DrawLineAA, RampsAndClippedEnds)
{
    CImageTile32 img(100, 10);
    EXPECT_TRUE(DrawLineAA(&img, 0, 255, TBpp32(0, 0, 0, 255), 0, 5, 99, 5));
    EXPECT_EQ(img.PixelGet(0, 5).a, 0);
    EXPECT_NEAR(img.PixelGet(50, 5).a, 128, 2);
    EXPECT_GE(img.PixelGet(99, 5).a, 252);
    // Cut by the image, the ramp stays where the whole line puts it.
    CImageTile8 cut(100, 10);
    EXPECT_TRUE(DrawLineAA(&cut, 0, 200, TBpp8(255), -100, 5, 100, 5));
    // The line starts 100 pixels left of the image, so half of the 0 to 200 ramp has passed at x =
    // 0. Stretching the ramp over the visible piece would give 0 here.
    EXPECT_NEAR(cut.PixelGet(0, 5), 100, 2);
    EXPECT_NEAR(cut.PixelGet(50, 5), 150, 2);
    for (int x = 1; x < 100; ++x)
        ASSERT_GE(cut.PixelGet(x, 5), cut.PixelGet(x - 1, 5));
    // A line between rows shares its alpha between the two.
    CImageTile32 steep(10, 100);
    EXPECT_TRUE(DrawLineAA(&steep, 255, 255, TBpp32(0, 0, 0, 255), 2, 0, 4, 99));
    for (int y = 0; y < 100; ++y) {
        int sum = 0;
        for (int x = 0; x < 10; ++x)
            sum += steep.PixelGet(x, y).a;
        // The line drifts from column 2 to 4, well inside the width of 10, so neither share is cut
        // off; the tolerance of 2 absorbs rounding.
        ASSERT_NEAR(sum, 255, 2) << y;
    }
    EXPECT_FALSE(DrawLineAA(&img, 255, 255, TBpp32(0, 0, 0, 255), -50, -5, -10, -1));
    EXPECT_FALSE(DrawLineAA(&img, 255, 255, TBpp32(0, 0, 0, 255), 0, std::nan(""), 10, 1));
    CImageTile1 bits(50, 50);
    EXPECT_TRUE(DrawLine(&bits, TBpp1(1), 255, 0, 0, 49, 49));
    EXPECT_EQ(bits.PixelGet(20, 20).v, 1);
    EXPECT_EQ(bits.PixelGet(20, 21).v, 0);
}
