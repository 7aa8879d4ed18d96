// The brush list model: its rows, drawing, thumbnail cache and timer, selection, drag and group edits,
// driven the way the brush panels drive it.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <string>

#include "app/panels/brush_list.h"
#include "engine/base/dovid.h"
#include "engine/base/ui_draw.h"
#include "platform/keystate/keystate.h"
#include "tests/app/panels/panel_fixture.h"

namespace vesk {
namespace {

uint64_t g_now = 1000;
uint64_t g_step = 0;
uint64_t TestClock()
{
    const uint64_t t = g_now;
    g_now += g_step;
    return t;
}

CBrushListItem Item(const wchar_t* name, int group, double size = 10)
{
    CBrushListItem it;
    it.brush.name = name;
    it.brush.group = group;
    it.brush.size = it.brush.curSize = size;
    it.brush.UpdateUniqueID();
    return it;
}

// The application comes up before the fixture's scroll bar is made.
struct AppFirst
{
    AppFirst() { test::InstallOnce(); }
};

struct BrushList : ::testing::Test, AppFirst
{
    std::vector<CBrushListItem> items;
    std::vector<CBrushListGroup> groups;
    int active = -1;
    int store = 0;
    QScrollBar bar{Qt::Vertical};
    CDovidBrushListView m;
    CImage32 gear;

    BrushList()
    {
        CDovid::SetUIMag(1.0);
        CDovid::SetDarkMode(false);
        g_now = 1000;
        g_step = 0;
        m.SetClock(TestClock);
        gear.Resize(10, 10);
        gear.Fill(TBpp32::FromWord(0xFF000000));
    }
    ~BrushList() override { kv::CFakeKeyState none(0); }

    void Bind(int w = 200, int h = 400)
    {
        m.Initialize(&bar, 0, &items, &groups, &active, &store);
        m.OnResize(w, h, 0, 0);
    }
    std::wstring Names() const
    {
        std::wstring s;
        for (const CBrushListItem& it : items)
            s += it.brush.name;
        return s;
    }
    // The centre of a row, in logical pixels.
    int RowY(int row) const { return row * m.HL() + m.HL() / 2; }
    void Drag(int fromRow, int toRow)
    {
        m.OnMouseDown(20, RowY(fromRow), 1);
        m.OnMouseMove(20, RowY(toRow));
    }
};

// Groups: "A" open with items a, c; "B" closed with d; "C" open and empty. Item e names a group that does
// not exist.
struct Rows : BrushList
{
    Rows()
    {
        groups = {{true, L"A"}, {false, L"B"}, {true, L"C"}};
        items = {Item(L"a", 0), Item(L"b", -1), Item(L"c", 0), Item(L"d", 1), Item(L"e", 7), Item(L"f", -1)};
        Bind();
    }
};

TEST_F(Rows, RowsOfGroupsAndItems)
{
    EXPECT_EQ(m.GetGroup(0), (std::vector<int>{0, 2}));
    EXPECT_EQ(m.GetGroup(-1), (std::vector<int>{1, 5}));
    // A, a, c, B, C, b, f: the closed group shows its header only; e has no row.
    const auto list = m.GetUIList();
    ASSERT_EQ(m.ListNum(), 7);
    const int kinds[] = {1, 0, 0, 1, 1, 0, 0};
    for (int r = 0; r < 7; ++r)
        EXPECT_EQ(list[size_t(r)].kind, kinds[r]) << r;
    struct Case
    {
        int index, row;
    } cases[] = {{0, 1}, {2, 2}, {3, -1}, {4, -1}, {5, 6}, {-1, -1}, {99, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(m.IndexToUI(c.index), c.row) << c.index;
    m.hoverIsGroup = true;
    EXPECT_EQ(m.IndexToUI(1), 3);
    EXPECT_EQ(m.IndexToUI(2), 4);
    m.hoverIsGroup = false;
    EXPECT_EQ(m.UIToIndex(0), -1);
    EXPECT_EQ(m.UIToIndex(5), 1);
    EXPECT_EQ(m.UIToIndex(7), -1);

    // Hit tests with and without a top offset agree with what is drawn there.
    bool isGroup = false;
    EXPECT_EQ(m.OnIndex(0, 25, &isGroup), 0);
    EXPECT_FALSE(isGroup);
    EXPECT_EQ(m.OnIndex(0, 65, &isGroup), 1);
    EXPECT_TRUE(isGroup);
    EXPECT_EQ(m.OnIndex(0, 7 * 20, &isGroup), -1);
    EXPECT_EQ(m.OnIndex(0, -1, &isGroup), -1);
    m.topOffset = 10;
    EXPECT_EQ(m.OnIndex(0, 35, &isGroup), 0);
    EXPECT_EQ(m.OnIndex(0, 5, &isGroup), -1);
    m.topOffset = 0;

    // Scrolled by one row, the first visible row is the first item.
    ASSERT_EQ(bar.maximum(), 0); // seven rows fit
    m.OnResize(200, 60, 0, 0);
    EXPECT_EQ(bar.maximum(), 7 * 20 - 60);
    bar.setValue(20);
    EXPECT_EQ(m.OnIndex(0, 5, &isGroup), 0);
}

TEST_F(Rows, HeadersShowCountsAndDimEmptyGroups)
{
    EXPECT_EQ(m.GroupLabel(0), L"A [2]");
    EXPECT_EQ(m.GroupLabel(1), L"B [1]");
    EXPECT_EQ(m.GroupLabel(2), L"C");
    m.UpdateView(nullptr, false);
    const CImage32& p = m.Panel();
    // The triangle's centre: black in a group with items, a faint mark over the header grey when empty.
    EXPECT_LT(p.PixelGet(10, 10).r, 0x20);          // A
    EXPECT_LT(p.PixelGet(10, 3 * 20 + 10).r, 0x20); // B, closed, pointing right
    const int faint = p.PixelGet(10, 4 * 20 + 10).r;
    EXPECT_GT(faint, 0xB0);
    EXPECT_LT(faint, 0xD5);
    // Every row has its own bottom border, the last one included.
    EXPECT_EQ(p.PixelGet(100, 19).Word(), 0xFF808080u);
    EXPECT_EQ(p.PixelGet(100, 7 * 20 - 1).Word(), 0xFF808080u);
    // Items of a group are indented; below the last row the outside colour shows.
    EXPECT_EQ(p.PixelGet(5, 25).Word(), (CDovidUI::ListOutside().Word() | 0xFF000000u));
    EXPECT_EQ(p.PixelGet(100, 7 * 20 + 5).Word(), (CDovidUI::ListOutside().Word() | 0xFF000000u));
}

TEST(BrushListText, SizeAndNameTexts)
{
    struct Case
    {
        double size;
        const wchar_t* text;
    } cases[] = {{99.5, L"99.5"}, {100, L"100"}, {150.5, L"150"}, {10, L"10"}, {0.5, L"0.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(CDovidBrushListView::SizeText(c.size), c.text) << c.size;
    CBrushInfo b;
    b.name = L"pen";
    EXPECT_EQ(CDovidBrushListView::NameText(b), L"pen");
    b.blend = TBlendMode(2);
    EXPECT_NE(CDovidBrushListView::NameText(b).find(L"pen ["), nstring::npos);
    EXPECT_EQ(CDovidBrushListView::ThumbColor(kBrushPen).Word(), 0xff303030u);
    EXPECT_EQ(CDovidBrushListView::ThumbColor(kBrushUnified).Word(), 0xffc2ff00u);
    EXPECT_EQ(CDovidBrushListView::ThumbColor(kBrushEraser).Word(), 0xffffffffu);
    EXPECT_EQ(CDovidBrushListView::ThumbColor(kBrushLiquify).Word(), 0xffffffffu);
}

// Whether any pixel of the row's size column is the warning red.
bool HasRed(const CImage32& p, int top)
{
    for (int y = top; y < top + 20; ++y)
        for (int x = 20; x < 54; ++x) {
            const TBpp32 c = p.PixelGet(x, y);
            if (c.r > 200 && c.g < 90 && c.b < 90) return true;
        }
    return false;
}

TEST_F(BrushList, CompactRowsWarnOfAChangedSizeAndShowTheGear)
{
    items = {Item(L"a", -1), Item(L"b", -1)};
    items[1].brush.curSize = 25;
    Bind();
    m.SetIconGear(&gear);
    m.UpdateView(nullptr, false);
    EXPECT_FALSE(HasRed(m.Panel(), 0));
    EXPECT_TRUE(HasRed(m.Panel(), 20));

    // The gear's opacity, read as how far it darkens the row beside it.
    const auto gearOpacity = [&](int row) {
        m.UpdateView(nullptr, false);
        const CImage32& p = m.Panel();
        const int y = row * 20 + 10;
        const double bg = p.PixelGet(m.GearLeft() - 3, y).g, v = p.PixelGet(m.GearLeft() + 4, y).g;
        return int(255.0 * (1.0 - v / bg) + 0.5);
    };
    ASSERT_EQ(m.GearLeft(), 200 - 10 - 4);
    m.SetActiveIndex(0);
    m.OnMouseMove(100, RowY(0));
    EXPECT_NEAR(gearOpacity(0), 210, 3);
    m.OnMouseMove(190, RowY(0));
    EXPECT_NEAR(gearOpacity(0), 255, 3);
    m.OnMouseMove(190, RowY(1));
    EXPECT_NEAR(gearOpacity(1), 96, 3);
    m.OnMouseMove(100, RowY(1));
    EXPECT_NEAR(gearOpacity(1), 0, 3);
}

struct Cache : BrushList
{
    // Tiny rows keep the many renders cheap.
    Cache() { m.uiMag = 0.2; }
    void Fill(int n)
    {
        for (int i = 0; i < n; ++i)
            items.push_back(Item(L"x", -1));
        m.rowMode = 1;
        m.ClearThumbCache();
        Bind(1000, 40 * n + 40);
    }
    int SlotOf(int i) const
    {
        for (int s = 0; s < CDovidBrushListView::kCacheSize; ++s)
            if (m.CacheKey(s) == items[size_t(i)].brush.uniqueId) return s;
        return -1;
    }
};

TEST_F(Cache, TimerFillsOldRowsAndEvictsTheLeastRecentlyUsed)
{
    Fill(257);
    ASSERT_EQ(m.HL(), 7);
    m.UpdateView(nullptr, false);
    g_now = 1299;
    EXPECT_FALSE(m.OnTimer()); // rows drawn 299 ms ago are too young
    EXPECT_EQ(SlotOf(0), -1);
    g_now = 1300;
    EXPECT_TRUE(m.OnTimer());
    // All slots were used at one time, so the last brush took the lowest slot from the first one.
    EXPECT_EQ(SlotOf(256), 0);
    EXPECT_EQ(SlotOf(0), -1);
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(SlotOf(i), i) << i;
    EXPECT_EQ(m.CacheImage(7).Width(), m.ThumbWidth());

    // A hit refreshes its slot; the next miss takes the oldest, slot 1.
    g_now = 2000;
    int slot = -1;
    EXPECT_NE(m.GetCache(&items[256].brush, &slot, false, nullptr), nullptr);
    EXPECT_EQ(slot, 0);
    CBrushListItem extra = Item(L"y", -1);
    bool created = false;
    m.GetCache(&extra.brush, &slot, true, &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(slot, 1);

    m.ClearThumbCache();
    for (int s = 0; s < CDovidBrushListView::kCacheSize; ++s) {
        ASSERT_EQ(m.CacheKey(s), -1);
        ASSERT_EQ(m.CacheLastUse(s), 0u);
        ASSERT_EQ(m.CacheImage(s).Width(), 1);
    }
    // In compact mode the timer does nothing.
    m.rowMode = 0;
    g_now = 9000;
    EXPECT_FALSE(m.OnTimer());
}

TEST_F(Cache, TimerStopsAfterItsBudget)
{
    Fill(40);
    m.UpdateView(nullptr, false);
    g_now = 5000;
    g_step = 4; // every reading of the clock costs 4 ms
    EXPECT_TRUE(m.OnTimer());
    int cached = 0;
    for (int i = 0; i < 40; ++i)
        cached += SlotOf(i) >= 0;
    EXPECT_GT(cached, 0);
    EXPECT_LT(cached, 40);
    // The next tick goes on from where the budget stopped; with every row cached it has nothing to make.
    g_step = 0;
    EXPECT_TRUE(m.OnTimer());
    cached = 0;
    for (int i = 0; i < 40; ++i)
        cached += SlotOf(i) >= 0;
    EXPECT_EQ(cached, 40);
    EXPECT_FALSE(m.OnTimer());
}

TEST_F(BrushList, TimerSkipsRowsTheHostRemoved)
{
    items = {Item(L"a", -1), Item(L"b", -1)};
    m.uiMag = 0.2;
    m.rowMode = 1;
    Bind();
    m.UpdateView(nullptr, false);
    items.clear();
    g_now = 5000;
    EXPECT_FALSE(m.OnTimer());
}

// Six ungrouped brushes 0 ... 5 and the open group "G" holding the last two of them; rows: G, 4, 5, 0,
// 1, 2, 3.
struct Drop : BrushList
{
    Drop()
    {
        groups = {{true, L"G"}};
        items = {Item(L"0", -1), Item(L"1", -1), Item(L"2", -1),
                 Item(L"3", -1), Item(L"4", 0),  Item(L"5", 0)};
        Bind();
    }
};

TEST_F(Drop, SelectionDroppedBelowAnItemLandsAfterItInItsGroup)
{
    m.SetActiveIndex(0);
    items[1].selected = items[2].selected = true;
    const int activeId = items[0].id;
    // Pressing an item of the selection keeps the selection for the release to decide.
    EXPECT_EQ(m.OnMouseDown(20, RowY(4), 1).code, 0);
    EXPECT_EQ(m.SelectedIndex().size(), 3u);
    m.OnMouseMove(20, RowY(1));
    const TBrushListResult r = m.OnMouseUp(20, RowY(1), 1);
    EXPECT_EQ(Names(), L"340125");
    for (int i = 2; i <= 4; ++i)
        EXPECT_EQ(items[size_t(i)].brush.group, 0) << i;
    EXPECT_EQ(items[2].id, activeId);
    EXPECT_TRUE(items[3].selected);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(active, 2);
    EXPECT_FALSE(m.dragArmed);
}

TEST_F(Drop, HeaderDropOpensTheGroupAndAppends)
{
    groups.push_back({false, L"E"}); // rows: G, 4, 5, E, 0, 1, 2, 3
    m.SetActiveIndex(1);
    Drag(5, 3);
    m.OnMouseUp(20, RowY(3), 1);
    EXPECT_TRUE(groups[1].open);
    EXPECT_EQ(Names(), L"102345"); // an empty group takes the dragged items at the start
    EXPECT_EQ(items[0].brush.group, 1);
    EXPECT_EQ(active, 0);

    m.SetActiveIndex(2); // rows: G, 4, 5, E, 1, 0, 2, 3
    Drag(6, 0);
    m.OnMouseUp(20, RowY(0), 1);
    EXPECT_EQ(items[m.GetGroup(0).back()].brush.name, L"2");
    EXPECT_EQ(m.GetGroup(0).size(), 3u);
}

TEST_F(Drop, ShortTravelIsAClickThatCollapsesTheSelection)
{
    m.SetActiveIndex(0);
    items[2].selected = true;
    const int threshold = int(m.HL() * 0.65);
    m.OnMouseDown(20, RowY(5), 1);
    // A jiggle of 4 moves: the travel adds up in both directions, to exactly the threshold.
    for (int k = 0; k < 4; ++k)
        m.OnMouseMove(20, RowY(5) + (k % 2 == 0 ? threshold / 4 : 0));
    ASSERT_EQ(m.travel, (threshold / 4) * 4);
    ASSERT_LE(m.travel, threshold);
    const TBrushListResult r = m.OnMouseUp(20, RowY(5), 1);
    EXPECT_EQ(Names(), L"012345");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.index, 2);
    EXPECT_EQ(active, 2);
    EXPECT_FALSE(items[2].selected);
    EXPECT_EQ(m.SelectedIndex(), std::vector<int>{2});

    // Just over the threshold the same gesture drops.
    m.SetActiveIndex(3);
    m.OnMouseDown(20, RowY(6), 1);
    m.OnMouseMove(20, RowY(6) - threshold - 1);
    m.OnMouseMove(20, RowY(4));
    m.OnMouseUp(20, RowY(4), 1);
    EXPECT_NE(Names(), L"012345");
}

TEST_F(Drop, ModifierClicksAndTheGear)
{
    {
        // Shift with no active item selects every item row from the top down to the pressed one.
        kv::CFakeKeyState keys(kv::ModifierBitShift);
        const TBrushListResult r = m.OnMouseDown(20, RowY(4), 1);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(active, -1);
        m.OnMouseUp(20, RowY(4), 1);
        std::vector<int> flagged;
        for (int i = 0; i < 6; ++i)
            if (items[size_t(i)].selected) flagged.push_back(i);
        EXPECT_EQ(flagged, (std::vector<int>{0, 1, 4, 5}));
    }
    {
        kv::CFakeKeyState keys(kv::ModifierBitControl);
        const TBrushListResult r = m.OnMouseDown(20, RowY(3), 1);
        EXPECT_EQ(r.code, 2);
        EXPECT_FALSE(items[0].selected);
        EXPECT_EQ(m.OnMouseUp(20, RowY(3), 1).code, 0);
    }
    // A press on a header toggles a group with items; an empty one stays closed.
    groups.push_back({false, L"E"});
    m.OnMouseDown(20, RowY(0), 1);
    m.OnMouseUp(20, RowY(0), 1);
    EXPECT_FALSE(groups[0].open);
    m.OnMouseDown(20, RowY(1), 1);
    m.OnMouseUp(20, RowY(1), 1);
    EXPECT_FALSE(groups[1].open);

    // A release over the gear column reports the gear instead of the new active item.
    m.SetIconGear(&gear);
    m.OnMouseDown(195, RowY(2), 1);
    EXPECT_EQ(m.OnMouseUp(195, RowY(2), 1).code, 2);

    // The double click's swallowed press.
    m.OnDoubleClick();
    const int before = active;
    EXPECT_EQ(m.OnMouseDown(20, RowY(3), 1).code, 0);
    EXPECT_EQ(active, before);
    EXPECT_FALSE(m.ignoreNextPress);
}

TEST_F(Drop, HandScrollFollowsThePointer)
{
    m.OnResize(200, 60, 0, 0);
    bar.setValue(40);
    KeyEventDown(0x20);
    m.OnMouseDown(20, 50, 1);
    KeyEventUp(0x20);
    EXPECT_TRUE(m.handScroll);
    m.OnMouseMove(20, 30);
    EXPECT_EQ(bar.value(), 60);
    m.OnMouseUp(20, 30, 1);
    EXPECT_FALSE(m.handScroll);
    EXPECT_EQ(Names(), L"012345");
}

TEST(BrushListGroups, DeleteReleaseAndForcedIndex)
{
    test::InstallOnce();
    std::vector<CBrushListItem> items = {Item(L"a", 0), Item(L"b", 1), Item(L"c", 2), Item(L"d", 1),
                                         Item(L"e", -1)};
    std::vector<CBrushListGroup> groups = {{true, L"G0"}, {true, L"G1"}, {true, L"G2"}};
    int active = 7;
    CDovidBrushListView m;
    m.Initialize(0, &items, &groups, &active, nullptr);
    m.GroupRelease(1);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[1].name, L"G2");
    std::wstring order;
    for (const CBrushListItem& it : items)
        order += it.brush.name + std::to_wstring(it.brush.group) + L" ";
    EXPECT_EQ(order, L"a0 c1 e-1 b-1 d-1 ");
    m.GroupDelete(5); // no such group: nothing changes
    EXPECT_EQ(groups.size(), 2u);
    m.GroupDelete(0);
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(items[1].brush.group, 0);

    m.ForceActiveIndex();
    EXPECT_EQ(active, 4);
    active = -3;
    m.ForceActiveIndex();
    EXPECT_EQ(active, 0);
    items.clear();
    m.ForceActiveIndex();
    EXPECT_EQ(active, -1);
    m.SetActiveIndex(0);
    EXPECT_EQ(active, -1);
}

TEST_F(Drop, NeighboursFollowTheDisplayedOrder)
{
    items[3].brush.group = 9; // a broken group index drops out of the order
    m.SetActiveIndex(4);
    EXPECT_EQ(m.PrevIndex(), -1);
    EXPECT_EQ(m.NextIndex(), 5);
    m.SetActiveIndex(5);
    EXPECT_EQ(m.NextIndex(), 0);
    m.SetActiveIndex(2);
    EXPECT_EQ(m.NextIndex(), -1);
    EXPECT_EQ(m.PrevIndex(), 1);
}

TEST_F(BrushList, ActiveBrushPreviewIsFramed)
{
    items = {Item(L"a", -1)};
    m.Initialize(&bar, 0, &items, &groups, &active, &store);
    m.OnResize(200, 100, 60, 30);
    m.SetActiveIndex(0);
    const CImage32& p = m.BrushPreview();
    ASSERT_EQ(p.Width(), 60);
    // The frame darkens the edge against the inside.
    EXPECT_LT(int(p.PixelGet(30, 0).r), int(p.PixelGet(30, 1).r) + 1);
    EXPECT_LT(p.PixelGet(59, 15).r, 250);
}

} // namespace
} // namespace vesk
