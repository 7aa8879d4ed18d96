/*
 * Checks palette drawing pixel by pixel: each test renders into a small image and works out
 * independently what every pixel should be. The expected geometry comes from one edge-distance
 * helper, so frames, rings and fills are all told apart by comparing that distance with the line
 * width. Half-transparent frames are predicted by blending a single pixel through the image class
 * itself, which keeps its rounding out of the comparison. Line width is taken from the code under
 * test, so the drawing tests lean on the first test having pinned its values.
 */
#include "engine/widget/color_palette.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

using namespace vesk;

namespace {

constexpr uint32_t kGround = 0xFF123456;

// What a pixel becomes when c at opacity o is composited onto an opaque pixel of colour under.
uint32_t Over(uint32_t under, uint32_t c, uint8_t o)
{
    CImage32 one(1, 1);
    one.Fill(TBpp32::FromWord(under));
    one.PixelSetDA(0, 0, TBpp32::FromWord(c), o);
    return one.PixelGet(0, 0).Word();
}

// Distance of (x, y) from the nearest edge of the rectangle, -1 outside it.
int Inset(int x, int y, int rx, int ry, int rw, int rh)
{
    // The far edges are exclusive. Edge pixels give 0, so "inset < e" selects a frame e pixels
    // thick: in a 24 x 24 square at (16, 16), pixel (18, 30) gives 2.
    if (x < rx || y < ry || x >= rx + rw || y >= ry + rh) return -1;
    return std::min(std::min(x - rx, rx + rw - 1 - x), std::min(y - ry, ry + rh - 1 - y));
}

} // namespace

TEST(ColorPalette, LineWidthFollowsTheScale)
{
    // The values sit on both sides of each step: 1 below 2, 2 from 2 up to 4, then 4 with no
    // further growth at 8.
    const std::pair<double, int> cases[] = {{0.5, 1}, {1, 1}, {1.99, 1}, {2, 2}, {3.9, 2}, {4, 4}, {8, 4}};
    for (auto [scale, e] : cases)
        EXPECT_EQ(CColorPalette::LineWidth(scale), e) << scale;
}

TEST(ColorPalette, CheckerCellsFramesAndRedRing)
{
    const int w = 90, h = 70;
    for (double scale : {1.0, 2.0, 4.0}) {
        const int e = CColorPalette::LineWidth(scale);
        for (int margin : {0, 5}) {
            for (bool red : {false, true}) {
                CImage32 image(w, h);
                image.Fill(TBpp32::FromWord(kGround));
                // The plain case goes through the short overload, which must match the full one
                // with no margin and no ring.
                if (margin == 0 && !red)
                    CColorPalette::DrawChecker(&image, scale);
                else
                    CColorPalette::DrawChecker(&image, margin, red, scale);
                // Mismatches are counted so that a broken drawing reports once per combination,
                // not up to 6300 times.
                int wrong = 0;
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        uint32_t want = kGround;
                        const int in = Inset(x, y, margin, margin, w - 2 * margin, h - 2 * margin);
                        // The ring is tested first because it is measured from the image edge, not
                        // the margin, and covers what lies beneath. At scale 4 with margin 5 it
                        // fills columns 0 to 7, leaving only column 8 of the grey frame at 5 to 8.
                        // Checker cells are 8 * e wide and count from the margin corner, under the
                        // frame.
                        if (red && Inset(x, y, 0, 0, w, h) < 2 * e)
                            want = 0xFFFF0000;
                        else if (in >= 0 && in < e)
                            want = 0xFF808080;
                        else if (in >= 0)
                            want = ((x - margin) / (8 * e) + (y - margin) / (8 * e)) % 2 ? 0xFFE0E0E0
                                                                                         : 0xFFFFFFFF;
                        wrong += image.PixelGet(x, y).Word() != want;
                    }
                }
                EXPECT_EQ(wrong, 0) << "scale " << scale << " margin " << margin << " red " << red;
            }
        }
    }
}

TEST(ColorPalette, ColorSwatchIsFramedAtHalfBlack)
{
    const uint32_t colour = 0xFF20C040;
    const uint32_t frame = Over(colour, 0xFF000000, 128);
    for (double scale : {1.0, 2.0, 4.0}) {
        const int e = CColorPalette::LineWidth(scale);
        // Not filled beforehand, since the swatch has to cover every pixel.
        CImage32 image(30, 20);
        CColorPalette::DrawColor(&image, TBpp32::FromWord(colour), scale);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(image.PixelGet(x, y).Word(), Inset(x, y, 0, 0, 30, 20) < e ? frame : colour)
                    << scale << " " << x << " " << y;
    }
}

TEST(ColorPalette, BorderDrawsNestedFramesWithSidesOfAtLeastTwo)
{
    struct TCase
    {
        int x, y, w, h, n;
    };
    // These cover ordinary nesting, rings that run out of room, a border smaller than the minimum,
    // uneven sides, and a start outside the image.
    const TCase cases[] = {
        {1, 1, 8, 6, 2}, {0, 0, 4, 4, 3}, {3, 2, 1, 1, 1}, {2, 2, 5, 9, 4}, {-2, -1, 6, 5, 1}};
    for (const TCase& c : cases) {
        // Collapsed rings overlap earlier ones, and the set merges the shared pixels.
        std::set<std::pair<int, int>> want;
        for (int i = 0; i < c.n; ++i) {
            const int fx = c.x + i, fy = c.y + i;
            // Each ring loses two pixels per side length but stops at 2 while its corner keeps
            // moving. For the 4 x 4 case with n = 3 the rings are 4, 2 and 2 wide, starting at 0,
            // 1 and 2.
            const int fw = c.w - 2 * i < 3 ? 2 : c.w - 2 * i;
            const int fh = c.h - 2 * i < 3 ? 2 : c.h - 2 * i;
            for (int yy = fy; yy < fy + fh; ++yy)
                for (int xx = fx; xx < fx + fw; ++xx)
                    if (Inset(xx, yy, fx, fy, fw, fh) == 0) want.insert({xx, yy});
        }
        CImage32 image(12, 12);
        image.Fill(TBpp32::FromWord(kGround));
        DrawBorder(&image, c.x, c.y, c.w, c.h, TBpp32::FromWord(0xFF0000FF), 255, c.n);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                EXPECT_EQ(image.PixelGet(x, y).Word(), want.count({x, y}) ? 0xFF0000FFu : kGround)
                    << c.x << "," << c.y << " " << c.w << "x" << c.h << " n " << c.n << " at " << x << ","
                    << y;
    }
    // A null image must simply be tolerated; returning is the whole check.
    DrawBorder(nullptr, 0, 0, 4, 4, TBpp32(), 255, 2);
}

TEST(ColorPalette, ForeAndBackSwatches)
{
    const uint32_t fore = 0xFFF08020, back = 0xFF2040A0;
    for (double scale : {1.0, 2.0}) {
        const int e = CColorPalette::LineWidth(scale);
        for (bool highlight : {false, true}) {
            CImageView view(40, 40);
            view.Fill(TBpp32::FromWord(kGround));
            CColorPalette::DrawForeBG(&view, TBpp32::FromWord(fore), TBpp32::FromWord(back), 40, 24,
                                      highlight, scale);
            for (int y = 0; y < 40; ++y) {
                for (int x = 0; x < 40; ++x) {
                    uint32_t want = kGround;
                    // The back swatch starts at 40 - 24 = 16, so the two overlap from 16 to 23,
                    // where the fore one must win and is therefore tested first.
                    const int f = Inset(x, y, 0, 0, 24, 24), b = Inset(x, y, 16, 16, 24, 24);
                    if (f >= 0) {
                        if (!highlight)
                            want = f < e ? Over(fore, 0xFF000000, 128) : fore;
                        else
                            want = f < e ? 0xFF303030 : f < 2 * e ? 0xFFD0D0D0 : fore;
                    } else if (b >= 0) {
                        // Highlighting changes the fore frame alone, so this expectation ignores
                        // the flag.
                        want = b < e ? Over(back, 0xFF000000, 128) : back;
                    }
                    ASSERT_EQ(view.PixelGet(x, y).Word(), want)
                        << "scale " << scale << " highlight " << highlight << " at " << x << "," << y;
                }
            }
        }
    }
}
