/*
 * Pins the grid settings: starting values, the range each setter clamps to, which setters also
 * switch the unit, and when millimetre lines appear.
 */
#include "engine/base/grid_settings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

TEST(DovidGrid, DefaultsAndClampingSetters)
{
    CDovidGrid g;
    EXPECT_TRUE(g.UnitCm());
    EXPECT_TRUE(g.Enabled());
    EXPECT_EQ(g.PixelX(), 100);
    EXPECT_EQ(g.MmY(), 10.0);
    EXPECT_EQ(g.DivX(), 2);
    EXPECT_EQ(g.Subdiv(), 1);
    EXPECT_TRUE(g.PixelGrid());
    EXPECT_EQ(g.PixelGridUnit(), 8);
    EXPECT_EQ(g.PixelGridZoom(), 6.0);

    // The pair setters switch the unit and clamp each axis by itself: 3 rises to 5, 2000 falls to
    // 1000.
    g.SetGridPixel(3, 2000);
    EXPECT_TRUE(g.UnitPixel());
    EXPECT_EQ(g.PixelX(), 5);
    EXPECT_EQ(g.PixelY(), 1000);
    g.SetPixelX(1000);
    EXPECT_EQ(g.PixelX(), 1000);
    g.SetGridCm(0.05, 150);
    EXPECT_TRUE(g.UnitCm());
    EXPECT_EQ(g.CmX(), 0.1);
    EXPECT_EQ(g.CmY(), 100);
    g.SetGridMm(2000, 0.5);
    EXPECT_TRUE(g.UnitMm());
    EXPECT_EQ(g.MmX(), 1000);
    EXPECT_EQ(g.MmY(), 1);
    g.SetGridInch(0, 101);
    EXPECT_TRUE(g.UnitInch());
    EXPECT_EQ(g.InchX(), 0.1);
    EXPECT_EQ(g.InchY(), 100);
    g.SetGridDiv(0, 101);
    EXPECT_TRUE(g.UnitDiv());
    EXPECT_EQ(g.DivX(), 1);
    EXPECT_EQ(g.DivY(), 100);

    // Single-value setters keep the unit; SetUnit keeps the spacings; NaN takes the lower bound.
    g.SetMmX(0.5);
    g.SetCmX(NAN);
    g.SetInchY(NAN);
    g.SetMmY(NAN);
    EXPECT_TRUE(g.UnitDiv());
    EXPECT_EQ(g.MmX(), 1);
    EXPECT_EQ(g.CmX(), 0.1);
    EXPECT_EQ(g.InchY(), 0.1);
    EXPECT_EQ(g.MmY(), 1);
    g.SetUnit(CDovidGrid::UnitPixelValue);
    EXPECT_EQ(g.DivY(), 100);
    EXPECT_EQ(g.MmX(), 1);

    // The subdivision is held between 1 and 10, so 0 gives 1 and 25 gives 10.
    g.SetSubdiv(0);
    EXPECT_EQ(g.Subdiv(), 1);
    g.SetSubdiv(25);
    EXPECT_EQ(g.Subdiv(), 10);
    g.SetSubdiv(4);
    EXPECT_EQ(g.Subdiv(), 4);
    g.SetPixelGridUnit(-3); // unchecked
    EXPECT_EQ(g.PixelGridUnit(), -3);
}

TEST(DovidGrid, MillimetreLinesNeedOneCentimetreCellsOfAHundredPixels)
{
    CDovidGrid g;
    EXPECT_TRUE(g.ShowMiliGrid(0.5, 600));  // about 118 screen pixels
    EXPECT_FALSE(g.ShowMiliGrid(0.4, 600)); // about 94
    // A cell's screen size is zoom times resolution over 2.54, so 1 * 254 / 2.54 lands on 100 and
    // shows that the limit itself counts.
    EXPECT_TRUE(g.ShowMiliGrid(1, 254));    // exactly 100
    // Zoom 10 makes the cells far larger than needed, so the spacing alone turns the lines off;
    // each axis is tried by itself.
    g.SetCmX(2.0);
    EXPECT_FALSE(g.ShowMiliGrid(10, 600));
    g.SetCmX(1.0);
    g.SetCmY(1.5);
    EXPECT_FALSE(g.ShowMiliGrid(10, 600));
}
