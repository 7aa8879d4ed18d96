// The swatch grid: its layout, hit tests, reordering by drag (and not while locked), and the swatch
// operations the hosts call.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "app/panels/palette_panel.h"
#include "engine/base/dovid.h"
#include "tests/app/panels/panel_fixture.h"

namespace vesk {
namespace {

struct Palette : ::testing::Test
{
    std::vector<CDovidPalette> swatches;
    CDovidPaletteView m;

    Palette()
    {
        test::InstallOnce();
        CDovid::SetUIMag(1.0);
    }
    void Make(int n, int width = 100)
    {
        swatches.clear();
        for (int i = 0; i < n; ++i)
            swatches.push_back({TBpp32::FromWord(0xff000000u | uint32_t(i)), L""});
        m.Initialize(nullptr, 0, &swatches);
        m.OnResize(width, 60);
    }
    std::vector<int> Order() const
    {
        std::vector<int> out;
        for (const CDovidPalette& s : swatches)
            out.push_back(int(s.color.Word() & 0xff));
        return out;
    }
    // The centre of swatch k in rows of 7.
    int X(int k) const { return (k % 7) * 14 + 7; }
    int Y(int k) const { return (k / 7) * 14 + 7; }
    TPaletteResult Gesture(int from, int to, int button)
    {
        const TPaletteResult down = m.OnMouseDown(X(from), Y(from), button);
        EXPECT_EQ(down.code, button == 1 ? 1 : 0);
        m.OnMouseMove(X(to), Y(to));
        return m.OnMouseUp(X(to), Y(to), button);
    }
};

TEST_F(Palette, LayoutBreaksBeforeTheEdge)
{
    ASSERT_EQ(m.W(), 14);
    struct Case
    {
        int n, width, columns, rows;
    } cases[] = {{20, 100, 7, 3}, {20, 98, 6, 4}, {15, 100, 7, 3}, {14, 100, 7, 2},
                 {3, 100, 3, 1},  {0, 100, 0, 1}, {5, 10, 1, 5}};
    for (const Case& c : cases) {
        Make(c.n, c.width);
        EXPECT_EQ(m.columns, c.columns) << c.n << " at " << c.width;
        EXPECT_EQ(m.rows, c.rows) << c.n << " at " << c.width;
    }
    Make(15);
    EXPECT_EQ(m.OnIndex(X(9), Y(9)), 9);
    EXPECT_EQ(m.OnIndex(X(14), Y(14)), 14);
    EXPECT_EQ(m.OnIndex(X(15), Y(15)), -1); // past the last swatch
    EXPECT_EQ(m.OnIndex(99, 5), -1);        // right of the columns
    EXPECT_EQ(m.OnIndex(5, 3 * 14), -1);    // below the rows

    // The drawn swatch sits where the hit test finds it: white rim, colour inside.
    m.UpdateView(nullptr, nullptr);
    EXPECT_EQ(m.Panel().PixelGet(X(9), Y(9)).Word(), swatches[9].color.Word());
}

TEST_F(Palette, DragsReorderUnlessLocked)
{
    Make(7);
    TPaletteResult r = Gesture(5, 1, 1);
    EXPECT_EQ(Order(), (std::vector<int>{0, 5, 1, 2, 3, 4, 6}));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.index, 1);

    Make(7);
    r = Gesture(3, 3, 2); // a right click on one swatch
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    r = Gesture(3, 3, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    r = Gesture(1, 4, 2); // a right drag moves too
    EXPECT_EQ(Order(), (std::vector<int>{0, 2, 3, 4, 1, 5, 6}));
    EXPECT_FALSE(m.pressed);

    // Locked: the drag shows no drop and moves nothing; clicks still report.
    Make(7);
    m.SetLocked(true);
    m.OnMouseDown(X(5), Y(5), 1);
    m.OnMouseMove(X(1), Y(1));
    m.UpdateView(nullptr, nullptr);
    EXPECT_EQ(m.Panel().PixelGet(X(1), Y(1)).Word(), swatches[1].color.Word());
    EXPECT_EQ(m.OnMouseUp(X(1), Y(1), 1).code, 0);
    EXPECT_EQ(Order(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Gesture(2, 2, 1).code, 1);
    EXPECT_EQ(Gesture(2, 2, 2).code, 2);

    // Unlocked, the same drag shows the pressed colour in a blue frame over a veil.
    m.SetLocked(false);
    m.OnMouseDown(X(5), Y(5), 1);
    m.OnMouseMove(X(1), Y(1));
    m.UpdateView(nullptr, nullptr);
    EXPECT_EQ(m.Panel().PixelGet(X(1), Y(1)).Word(), swatches[5].color.Word());
    EXPECT_EQ(m.Panel().PixelGet(14, 7).Word(), 0xff0000ffu);
    EXPECT_NE(m.Panel().PixelGet(X(3), Y(3)).Word(), swatches[3].color.Word());
    m.OnMouseUp(X(1), Y(1), 1);

    // The double click's swallowed press.
    m.OnDoubleClick();
    EXPECT_EQ(m.OnMouseDown(X(2), Y(2), 1).code, 0);
    EXPECT_FALSE(m.pressed);
}

TEST_F(Palette, SwatchOperations)
{
    Make(5);
    swatches[3].color = swatches[1].color;
    m.SetColor(swatches[1].color);
    EXPECT_EQ(m.activeIndex, 1);
    m.SetColor(TBpp32::FromWord(0xff123456));
    EXPECT_EQ(m.activeIndex, 1);
    m.SetActiveIndex(9);
    EXPECT_EQ(m.activeIndex, 1);

    m.ClearIndex();
    EXPECT_FALSE(m.DeleteEnabled());
    m.EraseActive();
    EXPECT_EQ(swatches.size(), 5u);
    m.SetActiveIndex(0);
    EXPECT_TRUE(m.DeleteEnabled());
    m.EraseActive();
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 1, 4}));
    EXPECT_EQ(m.activeIndex, -1);
    EXPECT_EQ(CDovidPalette().name, L"NONAME");
}

} // namespace
} // namespace vesk
