#include <gtest/gtest.h>

#include <vector>

#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "engine/view/view_snap.h"

using namespace vesk;

namespace {

constexpr uint32_t kGreen = 0x00B000u;
constexpr uint32_t kWhite = 0xFFFFFFu;

// A 200 x 200 document at zoom 1 with canvas pixel (0, 0) on client pixel (0, 0), the brush pen current,
// and a transparent client overlay.
struct TMarks
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CImage32 img;
    CDovidBrushSymmetry s;

    TMarks()
    {
        e.Initialize(200, 200, kLayer32Bpp);
        v.Resize(240, 240);
        v.Info()->SetZoom(1.0);
        v.SetViewAt(0, 0, 0, 0);
        img.Resize(240, 240);
        img.Fill(TBpp32());
        param.tool.SetBrushPen();
    }
    CDovidViewAux& Aux() { return *v.Aux(); }
    void Draw()
    {
        img.Fill(TBpp32());
        Aux().DrawSymmetry(&img, NRECT(0, 0, 240, 240), s);
    }
    // Colour without alpha, and alpha, of a pixel.
    uint32_t Rgb(int x, int y) const { return img.PixelGet(x, y).Word() & 0xFFFFFFu; }
    int A(int x, int y) const { return img.PixelGet(x, y).a; }
    bool Empty() const
    {
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x)
                if (img.PixelGet(x, y).a != 0) return false;
        return true;
    }
};

class ViewAuxMarks : public ::testing::Test, protected TMarks
{
};

// A canvas line lands one client pixel up and left; its white twin lies right of a steep line and below a
// flat one.
TEST_F(ViewAuxMarks, MirrorAxisWhileEditing)
{
    s.SetType(CDovidBrushSymmetry::TypeLineValue);
    s.LineType() = 0; // the vertical axis
    param.control.brushSymmSetting = true;
    Draw();
    // On the canvas centre: the axis at full alpha over the faint centre line.
    EXPECT_EQ(Rgb(99, 50), kGreen);
    EXPECT_EQ(A(99, 50), 255);
    EXPECT_EQ(Rgb(100, 50), kWhite);
    EXPECT_EQ(A(100, 50), 255);
    s.CenterOfs() = {10, 0};
    Draw();
    EXPECT_EQ(A(99, 50), 64);
    EXPECT_EQ(Rgb(109, 50), kGreen);
    EXPECT_EQ(A(109, 50), 160);
    EXPECT_EQ(A(110, 50), 160);
    // Outside editing only the axis shows.
    param.control.brushSymmSetting = false;
    Draw();
    EXPECT_EQ(A(99, 50), 0);
    EXPECT_EQ(A(109, 50), 160);
    // A tool without symmetry draws nothing.
    param.tool.SetViewMove();
    Draw();
    EXPECT_TRUE(Empty());
}

TEST_F(ViewAuxMarks, ThreeRotationRaysStartUpAndTurnClockwise)
{
    s.SetType(CDovidBrushSymmetry::TypeRotateValue);
    s.RotateNum() = 3;
    Draw();
    // Up from the centre (100, 100), drawn at (99, y).
    EXPECT_EQ(A(99, 40), 160);
    EXPECT_EQ(A(99, 160), 0);
    // Down-right and down-left at 30 degrees below the horizontal: 60 px out, 30 px down... each side.
    const auto near = [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Rgb(x + dx, y + dy) == kGreen) return true;
        return false;
    };
    EXPECT_TRUE(near(99 + 52, 99 + 30));
    EXPECT_TRUE(near(99 - 52, 99 + 30));
    EXPECT_FALSE(near(99 + 52, 99 - 30));
    EXPECT_FALSE(near(99 - 52, 99 - 30));
}

TEST_F(ViewAuxMarks, HalfDropTilesLowerOddColumns)
{
    s.SetType(CDovidBrushSymmetry::TypeTileValue);
    s.SetTileNum(2, 2);
    s.SetHalfDrop(true);
    Draw();
    // Vertical lines at canvas x 0 (its green half left of the image) and 100, none at the far edge 200.
    EXPECT_EQ(Rgb(0, 30), kWhite);
    EXPECT_EQ(Rgb(99, 30), kGreen);
    EXPECT_EQ(A(199, 30), 0);
    EXPECT_EQ(A(200, 30), 0);
    // First column: segments at y 0 and 100; second column: at y 50 and 150.
    EXPECT_EQ(Rgb(50, 0), kWhite);
    EXPECT_EQ(Rgb(50, 99), kGreen);
    EXPECT_EQ(A(50, 49), 0);
    EXPECT_EQ(A(50, 149), 0);
    EXPECT_EQ(Rgb(150, 49), kGreen);
    EXPECT_EQ(Rgb(150, 149), kGreen);
    EXPECT_EQ(A(150, 99), 0);
    // Plain tiling: rows at y 0 and 100 right across.
    s.SetHalfDrop(false);
    Draw();
    EXPECT_EQ(Rgb(150, 99), kGreen);
    EXPECT_EQ(A(150, 49), 0);
}

TEST_F(ViewAuxMarks, InfiniteAxisNeedsTwoDistinctCrossings)
{
    s.SetType(CDovidBrushSymmetry::TypeLineValue);
    s.LineType() = 2;
    // Through two corners: each is met by two edges, and counts once.
    s.LineAxis().Set(0, 0, 10, 10);
    Draw();
    EXPECT_EQ(Rgb(49, 49), kGreen);
    EXPECT_EQ(A(149, 149), 160);
    // Missing the canvas.
    s.LineAxis().Set(300, 0, 300, 10);
    Draw();
    EXPECT_TRUE(Empty());
}

TEST_F(ViewAuxMarks, ExclusionCrossIsClippedAtTheImageEdge)
{
    param.tool.SetFillLasso();
    param.control.fillLassoExclude = true;
    e.SetLassoExcludes({{2, 2}, {-100, -100}});
    img.Fill(TBpp32());
    Aux().DrawFillLassoExcludes(&img);
    // The centre and the arm ends are red; beside an arm the white outline shows at partial coverage
    // (distance 5 / sqrt(2) gives 4.25 - 3.54 = 0.71, alpha 182).
    EXPECT_EQ(img.PixelGet(2, 2).Word(), 0xFFE03030u);
    EXPECT_EQ(img.PixelGet(10, 10).Word(), 0xFFE03030u);
    EXPECT_EQ(img.PixelGet(0, 4).Word(), 0xFFE03030u);
    EXPECT_EQ(Rgb(7, 2), kWhite);
    EXPECT_EQ(A(7, 2), 182);
    EXPECT_EQ(A(20, 20), 0);
    // Switched off, nothing.
    param.control.fillLassoExclude = false;
    img.Fill(TBpp32());
    Aux().DrawFillLassoExcludes(&img);
    EXPECT_TRUE(Empty());
}

TEST_F(ViewAuxMarks, OnlyVisibleButtonsAreDrawn)
{
    CDovidViewOverlayButton shown, hidden;
    for (CDovidViewOverlayButton* b : {&shown, &hidden}) {
        b->image.Resize(4, 4);
        b->image.Fill(TBpp32::FromWord(0xFFFF0000u));
    }
    shown.rect = NRECT(10, 10, 4, 4);
    shown.visible = true;
    hidden.rect = NRECT(30, 30, 4, 4);
    Aux().OverlayButtons().items = {shown, hidden};
    Aux().DrawOverlayButton(&img);
    EXPECT_EQ(img.PixelGet(11, 11).Word(), 0xFFFF0000u);
    EXPECT_EQ(A(14, 11), 0);
    EXPECT_EQ(A(31, 31), 0);
}

} // namespace
