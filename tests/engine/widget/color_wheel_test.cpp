// The colour picker: its two layouts, reading colours back, the eyedropper, and the triangle inside the
// hue ring (vertices, the pull onto an edge, weights kept while the ring turns, a triangle without area).
#include "engine/widget/color_palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "vesk/image/image32.h"
#include "vesk/image/image_view.h"

using namespace vesk;

namespace {

std::string Rect(const NRECT& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

TEST(ColorWheel, HuesAndTypes)
{
    struct Case
    {
        double hue;
        uint32_t colour;
    } cases[] = {{0, 0xFFFF0000},   {60, 0xFFFFFF00},  {120, 0xFF00FF00},
                 {180, 0xFF00FFFF}, {240, 0xFF0000FF}, {360, 0xFFFF0000}};
    for (const Case& c : cases)
        EXPECT_EQ(CColorPalette::HueColor(c.hue).Word(), c.colour) << c.hue;
    CColorPalette p;
    p.SetType(5);
    EXPECT_EQ(p.Type(), 1);
    p.SetType(-3);
    EXPECT_EQ(p.Type(), 0);
    p.SetCircleType(7);
    EXPECT_EQ(p.CircleType(), 1);
    p.SetFixTriangle(true);
    EXPECT_TRUE(p.FixTriangle());
}

TEST(ColorWheel, SquareAndBarLayout)
{
    CColorPalette p;
    p.OnResize(200, 100, 1.0);
    EXPECT_EQ(Rect(p.BarRect()), "180,0 20x100");
    EXPECT_EQ(Rect(p.SquareRect()), "0,0 176x100");
    EXPECT_EQ(p.Bar().PixelGet(5, 0).Word(), 0xFFFF0000u);
    EXPECT_EQ(p.Bar().PixelGet(5, 50).Word(), 0xFF00FFFFu);
    // Untouched, the foreground sits at the bottom-left: black. The top-left is white.
    EXPECT_EQ(p.GetColorBuffer().Word(), 0xFF000000u);
    p.OnMouseDown(0, 0, 1);
    p.OnMouseUp(0, 0, 1);
    EXPECT_EQ(p.GetColor().Word(), 0xFFFFFFFFu);
    // The top-right of the square is the bar's hue.
    p.OnMouseDown(175, 0, 1);
    EXPECT_EQ(p.GetColor().Word(), 0xFFFF0000u);
    p.OnMouseUp(0, 0, 1);
    p.UpdateView(TBpp32::FromWord(0xFF202020));
    EXPECT_EQ(p.View().PixelGet(178, 50).Word(), 0xFF202020u); // the gap
    EXPECT_EQ(p.View().PixelGet(190, 99).Word(), p.Bar().PixelGet(10, 99).Word());

    // The eyedropper: black lands on the bottom row; a pure hue is found again.
    p.OnSpoit(TBpp32::FromWord(0xFF000000));
    EXPECT_EQ(p.squareY[0], 99);
    p.OnSpoit(TBpp32::FromWord(0xFF00FFFF));
    const TBpp32 c = p.GetColorBuffer();
    EXPECT_LE(std::abs(c.r - 0) + std::abs(c.g - 255) + std::abs(c.b - 255), 12) << std::hex << c.Word();

    // Too narrow for the bar and a square: the view follows, the layout stays.
    p.OnResize(24, 100, 1.0);
    EXPECT_EQ(p.View().Width(), 24);
    EXPECT_EQ(Rect(p.SquareRect()), "0,0 176x100");
}

struct ColorWheelTriangle : ::testing::Test
{
    CColorPalette p;
    ColorWheelTriangle()
    {
        p.SetType(1);
        p.SetCircleType(1);
        p.OnResize(200, 200, 1.0);
    }
    TBpp32 At(int x, int y)
    {
        p.triX[0] = x;
        p.triY[0] = y;
        return p.GetColorBuffer();
    }
};

TEST_F(ColorWheelTriangle, VerticesAndPicks)
{
    ASSERT_EQ(p.CHW(), 20);
    const CColorPalette::TTriangle t = p.GetTriangle(0);
    EXPECT_EQ(t[0], CVector2<double>(178, 100)); // hue, to the right
    EXPECT_EQ(t[1], CVector2<double>(61, 168));  // black, lower left
    EXPECT_EQ(t[2], CVector2<double>(61, 32));   // white, upper left
    EXPECT_EQ(At(62, 34).Word(), 0xFFFFFFFFu);   // 2 px from the white vertex
    EXPECT_EQ(At(62, 166).Word(), 0xFF000000u);
    EXPECT_EQ(At(176, 100).Word(), 0xFFFF0000u);

    // Just outside an edge is pulled onto it; beyond a corner is left alone.
    int x = 58, y = 100;
    EXPECT_TRUE(p.ForceTriangle(x, y));
    EXPECT_EQ(x, 61);
    EXPECT_EQ(y, 100);
    x = 40, y = 0;
    EXPECT_FALSE(p.ForceTriangle(x, y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 0);
}

TEST_F(ColorWheelTriangle, TurningTheRingKeepsTheWeights)
{
    p.OnMouseDown(64, 100, 1); // near the middle of the black-white edge
    p.OnMouseUp(64, 100, 1);
    const TBpp32 grey = p.GetColor();
    EXPECT_NEAR(grey.g, 127, 6);
    EXPECT_EQ(grey.g, grey.b);
    const auto before = p.triWeight;
    p.OnMouseDown(100, 190, 1); // on the ring, straight down
    p.OnMouseUp(100, 190, 1);
    EXPECT_NEAR(p.hueAngle[0], M_PI / 2, 1e-9);
    double w[3];
    ASSERT_TRUE(CColorPalette::TriangleWeight(p.GetTriangle(0), CVector2<double>(p.triX[0], p.triY[0]), w));
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(w[k], before[size_t(k)], 0.04) << k;
    const TBpp32 after = p.GetColor();
    EXPECT_NEAR(after.g, grey.g, 8);
    EXPECT_NEAR(after.r, after.b, 12); // the new hue (yellow-green) adds little at this weight
    p.UpdateView(TBpp32::FromWord(0xFF000000));
    EXPECT_EQ(p.View().Width(), 200);
}

TEST(ColorWheel, TriangleWithoutAreaKeepsTheWeights)
{
    CColorPalette p;
    p.SetType(1);
    p.SetCircleType(1);
    p.triWeight = {0.2, 0.3, 0.5};
    p.OnResize(40, 40, 1.0); // the ring leaves no room for a triangle
    const CColorPalette::TTriangle t = p.GetTriangle(0);
    EXPECT_EQ(t[0], t[1]);
    EXPECT_DOUBLE_EQ(p.triWeight[0], 0.2);
    EXPECT_DOUBLE_EQ(p.triWeight[2], 0.5);
    p.OnMouseDown(20, 20, 1);
    p.OnMouseUp(20, 20, 1);
    EXPECT_FALSE(std::isnan(p.triWeight[1]));
    p.OnSpoit(TBpp32::FromWord(0xFF808080));
    EXPECT_DOUBLE_EQ(p.triWeight[1], 0.3);
}

} // namespace
