#include <gtest/gtest.h>

#include <QScrollBar>

#include "app/panels/project_view.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "tests/app/panels/panel_fixture.h"
#include "vesk/core/key_state.h"
#include "vesk/image/image_view.h"

namespace vesk {
namespace {

struct Panel
{
    // The application comes before the scroll bar.
    bool installed = (test::InstallOnce(), true);
    QScrollBar bar{Qt::Vertical};
    CDovidProjectView p;

    explicit Panel(int pages, int width = 300, int height = 400)
    {
        p.SetPageNum(pages);
        p.Initialize(&bar, 0);
        p.OnResize(nullptr, width, height);
        p.UpdateView(nullptr);
    }
    const NRECT& Rect(int i) const { return p.pages[size_t(i)].panelRect; }
    TBpp32 Pixel(int x, int y) const { return p.View().PixelGet(x, y); }
    // Pixels of the band (x0 ... x1, y0 ... y1) that are neither the row background nor the page picture:
    // what a label drew there.
    int Ink(int x0, int x1, int y0, int y1) const
    {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (Pixel(x, y).Word() != CDovidUI::ListBG().Word()) ++n;
        return n;
    }
    void Hover(int i)
    {
        const NRECT& r = Rect(i);
        p.OnMouseMove(r.x + r.width / 2, r.y + r.height / 2);
    }
    void Drag(int from, int to, bool* changed)
    {
        Hover(from);
        p.OnMouseDown(nullptr, 0, 0, 0, nullptr);
        Hover(to);
        p.UpdateView(nullptr);
        p.OnMouseUp(nullptr, 0, 0, 0, changed);
        p.UpdateView(nullptr);
    }
};

TEST(ProjectPanel, RowsAndSpine)
{
    Panel f(3, 300, 100);
    const int cx = 150, cell = 70;
    EXPECT_EQ(f.p.LayerNum(), 2);
    EXPECT_EQ(f.bar.maximum(), 2 * cell - 100);
    // Row 0: page 0 (number 1) alone, left of the spine; row 1: number 2 right, number 3 left.
    EXPECT_EQ(f.Rect(0).Right(), cx - 3);
    EXPECT_LT(f.Rect(0).Bottom(), cell);
    EXPECT_EQ(f.Rect(1).x, cx + 4);
    EXPECT_GE(f.Rect(1).y, cell);
    EXPECT_EQ(f.Rect(2).Right(), cx - 3);
    EXPECT_EQ(f.Rect(2).y, f.Rect(1).y);
    // The current page (0) is framed in the highlight colour; the spine is marked in row 1.
    EXPECT_EQ(f.Pixel(f.Rect(0).x - 1, f.Rect(0).y + 5).Word(), 0xFF3399FFu);
    EXPECT_NE(f.Pixel(cx, cell + cell / 2).Word(), CDovidUI::ListBG().Word());

    f.p.SetPageDir(1);
    f.p.UpdateView(nullptr);
    EXPECT_EQ(f.Rect(0).x, cx + 4) << "left to right: odd numbers go right";
    EXPECT_EQ(f.Rect(1).Right(), cx - 3);
}

TEST(ProjectPanel, PlaceholderHasTheProjectProportions)
{
    Panel f(1);
    f.p.width = 1000;
    f.p.height = 500;
    CImage32 t;
    f.p.GetPageThumb(0, &t);
    const int b = int(70 * 0.92);
    ASSERT_EQ(t.Width(), b);
    ASSERT_EQ(t.Height(), b / 2);
    EXPECT_EQ(t.PixelGet(0, 0).Word(), 0xFF000000u);
    EXPECT_EQ(t.PixelGet(b - 1, b / 2 - 1).Word(), 0xFF000000u);
    EXPECT_EQ(t.PixelGet(3, 3).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(t.PixelGet(11, 3).Word(), 0xFFE8E8E8u);
    f.p.width = 500;
    f.p.height = 1000;
    f.p.GetPageThumb(0, &t);
    EXPECT_EQ(t.Width(), b / 2);
    EXPECT_EQ(t.Height(), b);

    // A page whose document is missing shows the placeholder too, not a stale picture.
    f.p.pages[0].fileName = L"gone.qvp";
    f.p.pages[0].missing = true;
    f.p.GetPageThumb(0, &t);
    EXPECT_EQ(t.Height(), b);
}

TEST(ProjectPanel, SpreadLabelAndCoveredPage)
{
    Panel plain(3);
    Panel spread(3);
    spread.p.pages[1].spread = true;
    spread.p.UpdateView(nullptr);
    const NRECT r1 = spread.Rect(1), r2 = spread.Rect(2);
    // "3/2" right of page 1 is wider than "2".
    const int right = r1.Right() + 1, y0 = r1.y, y1 = r1.Bottom() - 1;
    EXPECT_GT(spread.Ink(right, 299, y0, y1), plain.Ink(right, 299, y0, y1));
    EXPECT_GT(plain.Ink(right, 299, y0, y1), 0);
    // Page 2 is crossed out in red and has no label.
    EXPECT_EQ(spread.Pixel(r2.x + 1, r2.y + 1).Word(), 0xFFFF0000u);
    EXPECT_EQ(spread.Pixel(r2.x + r2.width - 2, r2.y + 1).Word(), 0xFFFF0000u);
    EXPECT_EQ(spread.Ink(1, r2.x - 2, y0, y1), 0);
    EXPECT_GT(plain.Ink(1, r2.x - 2, y0, y1), 0);
}

TEST(ProjectPanel, DragReorders)
{
    Panel f(3);
    f.p.pages[0].fileName = L"a.qvp";
    f.p.pages[1].fileName = L"b.qvp";
    f.p.pages[2].fileName = L"c.qvp";
    f.p.pages[0].spread = true;
    CImage32 mark(5, 7);
    f.p.SetThumbnail(&f.p.pages[0], &mark);
    f.p.UpdateView(nullptr);
    bool changed = false;
    f.Drag(0, 2, &changed);
    EXPECT_TRUE(changed);
    ASSERT_EQ(f.p.PageCount(), 3);
    EXPECT_EQ(f.p.pages[0].fileName, L"b.qvp");
    EXPECT_EQ(f.p.pages[1].fileName, L"c.qvp");
    EXPECT_EQ(f.p.pages[2].fileName, L"a.qvp");
    EXPECT_EQ(f.p.currentPage, 2);
    EXPECT_EQ(f.p.pages[2].sourceThumb.Width(), 5) << "the picture moves with its page";
    EXPECT_EQ(f.p.pages[0].sourceThumb.Width(), CImage32().Width());
    // Now facing page 1, which carries no flag: page 2 keeps its own.
    EXPECT_TRUE(f.p.pages[2].spread);
    EXPECT_FALSE(f.p.pages[1].spread);

    // Released over the pressed page or outside every page: nothing changes.
    f.Drag(1, 1, &changed);
    EXPECT_FALSE(changed);
    f.Hover(0);
    f.p.OnMouseDown(nullptr, 0, 0, 0, nullptr);
    f.p.OnMouseMove(2, 2);
    f.p.OnMouseUp(nullptr, 0, 0, 0, &changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(f.p.pages[0].fileName, L"b.qvp");
    EXPECT_FALSE(f.p.dragging);
    EXPECT_EQ(f.p.pressedPage, -1);

    // The move after a double click cancels the press it began.
    f.Hover(1);
    f.p.OnMouseDown(nullptr, 0, 0, 0, nullptr);
    EXPECT_EQ(f.p.OnDoubleClick(nullptr), 1);
    f.Hover(2);
    EXPECT_FALSE(f.p.dragging);
    f.p.OnMouseUp(nullptr, 0, 0, 0, &changed);
    EXPECT_FALSE(changed);
}

TEST(ProjectPanel, SpaceDragScrolls)
{
    Panel f(20, 300, 100);
    f.bar.setValue(50);
    KeyEventDown(32);
    f.p.OnMouseMove(100, 100);
    f.p.OnMouseDown(nullptr, 0, 0, 0, nullptr);
    f.p.OnMouseMove(100, 90);
    KeyEventUp(32);
    EXPECT_EQ(f.bar.value(), 60);
    EXPECT_EQ(f.p.currentPage, 0) << "a scroll drag selects nothing";
    bool changed = true;
    f.p.OnMouseUp(nullptr, 0, 0, 0, &changed);
    EXPECT_FALSE(changed);
    EXPECT_FALSE(f.p.ScrollDrag());
}

TEST(ProjectPanel, HitTestUnderMagnification)
{
    CDovid::SetUIMag(1.5);
    {
        Panel f(3);
        EXPECT_EQ(f.bar.singleStep(), CDovid::MagInt(70));
        for (int i : {2, 1, 0}) {
            f.Hover(i);
            EXPECT_EQ(f.p.hoverPage, i);
        }
        f.p.OnMouseDown(nullptr, 0, 0, 0, nullptr);
        EXPECT_EQ(f.p.currentPage, 0);
    }
    CDovid::SetUIMag(1.0);
}

} // namespace
} // namespace vesk
