// The brush size palette: its grid, the cell under the pointer, labels and discs.
#include <gtest/gtest.h>

#include <vector>

#include "app/panels/brush_size.h"
#include "engine/base/dovid.h"
#include "tests/app/panels/panel_fixture.h"

namespace vesk {
namespace {

// Sizes, points at and paints a brush size palette model, then reads back its grid numbers and
// pixels. Both tests set the shared UI scale first, because cell sizes scale with it, and a resize
// must come before the hit tests or painting that use its grid. Dark mode is shared state as well,
// so it is switched back after use.
TEST(BrushSize, GridFollowsTheWidth)
{
    test::InstallOnce();
    CDovid::SetUIMag(1.0);
    CDovidBrushSizeView m;
    m.uiMag = 2.0;
    ASSERT_EQ(m.SW(), 80);
    const std::vector<double> ten(10, 5.0);
    m.DoResize(ten, 100, 300); // 200 device pixels
    EXPECT_EQ(m.columns, 2);
    EXPECT_EQ(m.rows, 5);
    m.DoResize(ten, 10, 300);
    EXPECT_EQ(m.columns, 1);
    m.DoResize({}, 100, 300);
    EXPECT_EQ(m.rows, 0);
    m.columns = 3;
    // This form keeps the column count already set. A hundred sizes in 3 columns would need 34
    // rows, but the count stops at 20.
    m.DoResize(std::vector<double>(100, 1.0));
    EXPECT_EQ(m.rows, 20);
    EXPECT_EQ(m.Panel().Width(), 3 * 80);

    m.uiMag = 1.0;
    m.DoResize(ten, 200, 300); // 5 columns of 40
    // Cells are 40 by 50, so (199, 99) is column 4 of row 1: 5 + 4 = 9. x 200 must miss, not wrap
    // round to cell 5.
    struct Case
    {
        int x, y, index;
    } cases[] = {{0, 0, 0}, {41, 0, 1}, {0, 50, 5}, {199, 99, 9}, {-1, 5, -1}, {5, -1, -1}, {200, 0, -1}};
    for (const Case& c : cases) {
        m.SetAct(c.x, c.y);
        EXPECT_EQ(m.act, c.index) << c.x << "," << c.y;
    }
    // The result tells whether act changed: the last case left it at -1, so another miss returns
    // false.
    EXPECT_FALSE(m.SetAct(-5, -5));
    EXPECT_TRUE(m.SetAct(0, 0));
}

TEST(BrushSize, LabelsAndDiscs)
{
    test::InstallOnce();
    EXPECT_EQ(CDovidBrushSizeView::Label(2.5), "2.5");
    EXPECT_EQ(CDovidBrushSizeView::Label(3), "3");
    EXPECT_EQ(CDovidBrushSizeView::Label(150.5), "150");

    CDovid::SetUIMag(1.0);
    CDovidBrushSizeView m;
    ASSERT_EQ(m.SH(), 50);
    const std::vector<double> sizes = {100, 6};
    m.DoResize(sizes, 80, 50);
    const auto discEdge = [&](bool dark, int cell) {
        CDovid::SetDarkMode(dark);
        m.UpdateView(nullptr, sizes);
        const CImage32& p = m.Display();
        const int cx = 40 * cell + 20, cy = 20;
        const uint8_t disc = dark ? 0xf0 : 0x20;
        int r = 0;
        while (r < 20 && std::abs(int(p.PixelGet(cx + r, cy).g) - disc) < 8)
            ++r;
        return r;
    };
    // Size 100 is held within the cell, tighter in dark mode, while size 6 keeps its true radius
    // of 3.
    EXPECT_EQ(discEdge(false, 0), 14);
    EXPECT_EQ(discEdge(true, 0), 12);
    EXPECT_EQ(discEdge(false, 1), 3);
    CDovid::SetDarkMode(false);

    // The highlighted cell: half strength, opaque while pressed.
    m.SetActIndex(1);
    m.UpdateView(nullptr, sizes);
    const uint32_t half = m.Display().PixelGet(42, 2).Word();
    m.pressed = true;
    m.UpdateView(nullptr, sizes);
    EXPECT_EQ(m.Display().PixelGet(42, 2).Word() & 0xffffff, 0xC8E3F3u);
    EXPECT_NE(half & 0xffffff, 0xC8E3F3u);
    EXPECT_EQ(m.Display().PixelGet(2, 2).Word() & 0xffffff, 0xffffffu);
}

} // namespace
} // namespace vesk
