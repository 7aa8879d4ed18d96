// The gradient editor's models: the preset list's preview cache and drag reorder, a stale index asking for
// a gradient, and the anchor strip's hit test and pinned, ordered anchors.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <memory>
#include <string>

#include "app/panels/gradient_list.h"
#include "engine/base/dovid.h"
#include "engine/document/dovid_control.h"
#include "tests/app/panels/panel_fixture.h"

namespace vesk {
namespace {

std::vector<CGradMapMaker> Presets(int n)
{
    std::vector<CGradMapMaker> out;
    out.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        out[size_t(i)].Init(std::to_wstring(i), GradLinear, GradPad);
        out[size_t(i)].AddAnchor(TBpp32::FromWord(0xff000000u | uint32_t(i)), 1.0,
                                 CGradMapMaker::InterpLinear, 0);
        out[size_t(i)].AddAnchor(TBpp32::FromWord(0xffffffff), 1.0, CGradMapMaker::InterpLinear, 1);
    }
    return out;
}

std::wstring Names(const std::vector<CGradMapMaker>& list)
{
    std::wstring s;
    for (const CGradMapMaker& g : list)
        s += g.GetName();
    return s;
}

struct GradList : ::testing::Test
{
    std::unique_ptr<QScrollBar> bar;
    CDovidControl control;
    std::vector<CGradMapMaker> list;
    CDovidGradList m;

    GradList()
    {
        test::InstallOnce();
        CDovid::SetUIMag(1.0);
        bar = std::make_unique<QScrollBar>(Qt::Vertical);
    }
    void Make(int n, int h)
    {
        list = Presets(n);
        m.Init(&list, bar.get());
        m.OnResize(120, h);
    }
    // Press on row `from`, move to row `to` and release there.
    void Drag(int from, int to)
    {
        m.OnMouseDown(10, from * 30 + 15);
        m.OnMouseMove(10, to * 30 + 15);
        m.OnMouseUp(10, to * 30 + 15);
    }
};

TEST_F(GradList, CacheHoldsTwoScreensAndReplacesTheLeastRecentlyShown)
{
    Make(40, 150);
    ASSERT_EQ(m.RH(), 30);
    EXPECT_EQ(m.CacheSlots(), 10u);
    Make(40, 300);
    EXPECT_EQ(m.CacheSlots(), 20u);
    m.UpdateView(control); // rows 0 ... 9
    for (int i = 0; i < 10; ++i)
        EXPECT_GE(m.CacheSlotOf(i), 0) << i;
    bar->setValue(15 * 30);
    m.UpdateView(control); // rows 15 ... 24: ten more fill the slots
    for (int i = 15; i < 25; ++i)
        EXPECT_GE(m.CacheSlotOf(i), 0) << i;
    EXPECT_GE(m.CacheSlotOf(0), 0);
    bar->setValue(25 * 30);
    m.UpdateView(control); // rows 25 ... 34 replace the ones shown first
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(m.CacheSlotOf(i), -1) << i;
    for (int i = 15; i < 35; ++i)
        EXPECT_GE(m.CacheSlotOf(i), 0) << i;
    // A cached row shows what was rendered for it.
    const uint32_t before = m.Panel().PixelGet(5, 15).Word();
    m.UpdateView(control);
    EXPECT_EQ(m.Panel().PixelGet(5, 15).Word(), before);
    m.ClearCache();
    EXPECT_EQ(m.CacheSlotOf(30), -1);
}

TEST_F(GradList, DragReordersAndForgetsThePreviews)
{
    Make(8, 300);
    m.UpdateView(control);
    Drag(2, 5);
    EXPECT_EQ(Names(list), L"01342567");
    EXPECT_EQ(m.GetIndex(), 4);
    EXPECT_EQ(m.CacheSlotOf(0), -1);
    Make(8, 300);
    Drag(5, 2);
    EXPECT_EQ(Names(list), L"01523467");
    EXPECT_EQ(m.GetIndex(), 2);

    // Under a third of a row is no drag: the press only selected.
    Make(8, 300);
    m.OnMouseDown(10, 3 * 30 + 15);
    m.OnMouseMove(10, 3 * 30 + 15 + 9);
    EXPECT_FALSE(m.moved);
    m.OnMouseMove(10, 3 * 30 + 15 + 10);
    EXPECT_TRUE(m.moved);
    m.OnMouseMove(10, 3 * 30 + 15 + 9);
    m.OnMouseUp(10, 6 * 30 + 15);
    EXPECT_EQ(Names(list), L"01234567");
    EXPECT_EQ(m.GetIndex(), 3);
}

TEST_F(GradList, MakerOfAStaleIndexIsNull)
{
    Make(0, 300);
    EXPECT_EQ(m.Maker(), nullptr);
    m.UpdateView(control);
    Make(3, 300);
    m.SetIndex(2);
    EXPECT_EQ(m.Maker(), &list[2]);
    list.pop_back(); // the host removed the selected gradient
    EXPECT_EQ(m.Maker(), nullptr);
    EXPECT_EQ(m.Maker(-1), nullptr);
    m.SetIndex(7);
    EXPECT_EQ(m.GetIndex(), 2);
}

TEST(GradEdit, AnchorsStayOrderedWithPinnedEnds)
{
    test::InstallOnce();
    CDovid::SetUIMag(1.0);
    CGradMapMaker g;
    g.Init(L"g", GradLinear, GradPad);
    const double at[] = {0, 0.25, 0.26, 0.75, 1};
    for (double t : at)
        g.AddAnchor(TBpp32::FromWord(0xff000000), 1.0, CGradMapMaker::InterpLinear, t);
    CDovidGradEdit e;
    e.OnResize(220, 20); // a strip 200 wide, starting at x 10
    const auto x = [](double t) { return 10 + int(t * 200); };
    // 0.25 and 0.26 overlap within the radius: the lower index wins.
    EXPECT_EQ(e.NearestIndex(g, x(0.255), 10), 1);
    int hit = -2;
    EXPECT_FALSE(e.UponAnchor(g, x(0.5), 10, &hit));
    EXPECT_EQ(hit, -1);

    // Ends are pinned.
    e.OnMouseDown(g, x(0), 10);
    e.OnMouseMove(g, x(0.1), 10);
    EXPECT_EQ(g.GetAnchor(0)->pos, 0.0);
    e.OnMouseUp(g, 0, 0);
    EXPECT_EQ(e.dragAnchor, -1);
    EXPECT_EQ(e.activeAnchor, 0);
    e.OnMouseDown(g, x(1), 10);
    e.OnMouseMove(g, x(0.9), 10);
    EXPECT_EQ(g.GetAnchor(4)->pos, 1.0);
    e.OnMouseUp(g, 0, 0);

    // An inner anchor moves freely between its neighbours but never onto or past them.
    e.OnMouseDown(g, x(0.75), 10);
    EXPECT_EQ(e.activeAnchor, 3);
    e.OnMouseMove(g, x(0.5), 10);
    EXPECT_DOUBLE_EQ(g.GetAnchor(3)->pos, 0.5);
    e.OnMouseMove(g, x(0.26), 10); // touching 0.26
    EXPECT_DOUBLE_EQ(g.GetAnchor(3)->pos, 0.5);
    e.OnMouseMove(g, x(0.1), 10); // past it
    EXPECT_DOUBLE_EQ(g.GetAnchor(3)->pos, 0.5);
    e.OnMouseMove(g, x(1.5), 10); // clamped to 1, the last anchor's place
    EXPECT_DOUBLE_EQ(g.GetAnchor(3)->pos, 0.5);
    e.OnMouseUp(g, 0, 0);
    EXPECT_EQ(e.OnMouseMove(g, x(0.6), 10), -1);

    // The strip shows the anchors, the active one highlighted, and keeps the gradient's repeat.
    CDovidControl control;
    g.SetRepeat(3);
    e.UpdateView(nullptr, control, g, TBpp32::FromWord(0xffeeeeee), 0, 0);
    EXPECT_EQ(g.GetRepeat(), 3);
    EXPECT_EQ(e.Panel().PixelGet(x(0.5), 10).Word(), 0xff3399ffu);
    EXPECT_EQ(e.Panel().PixelGet(x(0.25) - 4, 10 - 4).Word(), 0xff000000u);
}

} // namespace
} // namespace vesk
