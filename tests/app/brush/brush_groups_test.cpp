// Brush groups and the search of the brush list.
#include <gtest/gtest.h>

#include <QMenu>

#include "tests/app/brush/brush_fixture.h"

namespace vesk::test {
namespace {

using BrushGroups = BrushFixture;

// Gives the group numbers in list order, with -1 for an ungrouped brush, so one comparison covers
// both the numbering and the order.
std::vector<int> GroupsOf(WidgetBrushList* list)
{
    std::vector<int> out;
    for (const CBrushListItem& item : list->Items(0))
        out.push_back(item.brush.group);
    return out;
}

TEST_F(BrushGroups, TheGroupMenuEnablesWhatTheGroupAllows)
{
    // Only group 0 has a brush, b0; groups 1 and 2 are empty. Hence group 0 cannot be deleted, the
    // first group cannot move up and the last cannot move down. Ungrouping is possible in all
    // three.
    Fill(3, {0, -1, -1}, 3);
    const struct
    {
        int group;
        bool remove, up, down;
    } cases[] = {{0, false, false, true}, {1, true, true, true}, {2, true, true, false}};
    for (const auto& c : cases) {
        QMenu menu;
        list->FillGroupMenu(&menu, c.group);
        EXPECT_EQ(list->actGroupDelete->isEnabled(), c.remove) << c.group;
        EXPECT_EQ(list->actGroupUpper->isEnabled(), c.up) << c.group;
        EXPECT_EQ(list->actGroupLower->isEnabled(), c.down) << c.group;
        EXPECT_TRUE(list->actGroupRelease->isEnabled());
    }
    // A single group is first and last at once, so it can move neither way.
    list->Groups(0).resize(1);
    QMenu menu;
    list->FillGroupMenu(&menu, 0);
    EXPECT_FALSE(list->actGroupUpper->isEnabled());
    EXPECT_FALSE(list->actGroupLower->isEnabled());
}

TEST_F(BrushGroups, DeleteUngroupAndSwapRenumberTheBrushes)
{
    Fill(6, {1, 0, -1, 0, 0, 2}, 3);
    // Ungroup group 0 (brushes 1, 3, 4): they go to the end in order, later groups move down.
    list->SetMenuGroup(0);
    modal.pressButton(QMessageBox::Ok);
    list->onMenuGroupRelease();
    EXPECT_EQ(Names(), (QStringList{"b0", "b2", "b5", "b1", "b3", "b4"}));
    // b0 goes from group 1 to 0 and b5 from 2 to 1, because group 0 is gone. b2 was ungrouped and
    // stays so.
    EXPECT_EQ(GroupsOf(list), (std::vector<int>{0, -1, 1, -1, -1, -1}));
    ASSERT_EQ(list->Groups(0).size(), 2u);
    EXPECT_EQ(list->Groups(0)[0].name, L"g1");

    // Swap groups 0 and 1: names and brushes' numbers exchange, ungrouped brushes stay.
    list->Groups(0)[0].open = false;
    // The menu slots act on the group set here, so it is named again before each of them.
    list->SetMenuGroup(0);
    list->onMenuGroupLower();
    EXPECT_EQ(list->Groups(0)[0].name, L"g2");
    EXPECT_EQ(list->Groups(0)[1].name, L"g1");
    EXPECT_TRUE(list->Groups(0)[0].open);
    EXPECT_FALSE(list->Groups(0)[1].open);
    // b0 changes from 0 to 1 and b5 from 1 to 0, following their groups to the new places.
    EXPECT_EQ(GroupsOf(list), (std::vector<int>{1, -1, 0, -1, -1, -1}));

    // An empty group is deleted and the numbers above it come down.
    list->AddFolder(L"empty");
    // Putting a group in front by hand shifts the others up, so the loop below raises the brushes'
    // numbers to match, giving {2, -1, 1, -1, -1, -1}. Deleting the group has to undo exactly
    // that.
    list->Groups(0).insert(list->Groups(0).begin(), CBrushListGroup(true, L"first"));
    for (CBrushListItem& item : list->Items(0))
        if (item.brush.group >= 0) ++item.brush.group;
    list->SetMenuGroup(0);
    EXPECT_TRUE(list->CanDeleteGroup());
    list->onMenuGroupDelete();
    EXPECT_EQ(GroupsOf(list), (std::vector<int>{1, -1, 0, -1, -1, -1}));
    EXPECT_EQ(list->Groups(0).size(), 3u);
}

TEST_F(BrushGroups, SearchIgnoresCaseAndFallsBackToTheActiveBrush)
{
    Fill(0);
    for (const wchar_t* name : {L"Pen", L"Ballpoint pen", L"Pencil", L"Marker"}) {
        CBrushListItem item;
        item.brush.name = name;
        item.brush.group = 0;
        list->Items(0).push_back(item);
    }
    list->Groups(0).push_back(CBrushListGroup(true, L"g"));
    // The active brush is "Marker", which does not contain "pen", so it can appear in the results
    // only as the fallback.
    list->SetBrush(3);
    QString query = QStringLiteral("PEN");
    // The source captures query by reference, so assigning to it later changes what the next
    // ApplySearch looks for.
    list->SetSearchSource([&] { return query; });
    list->ApplySearch();
    EXPECT_EQ(Names(1), (QStringList{"Pen", "Ballpoint pen", "Pencil"}));
    // The originals are in group 0, but their copies in the result list carry no group.
    for (const CBrushListItem& item : list->Items(1))
        EXPECT_EQ(item.brush.group, -1);
    for (const QString& nothing : {QStringLiteral("zzz"), QString()}) {
        query = nothing;
        list->ApplySearch();
        EXPECT_EQ(Names(1), (QStringList{"Marker"})) << nothing.toStdString();
    }
}

TEST_F(BrushGroups, EditsOfAFilteredCopyReachTheBrushButNotItsGroup)
{
    Fill(3, {-1, 0, -1}, 1);
    QString query = QStringLiteral("b1");
    list->SetSearchSource([&] { return query; });
    list->ApplySearch();
    list->SetListType(1);
    list->SetViewType(0);
    list->SetBrush(0);
    ASSERT_EQ(list->activeBrush(), &list->Items(1)[0].brush);
    list->activeBrush()->name = L"renamed";
    // The copy has group -1 and the original group 0. Syncing brings the new name back but must
    // leave the group alone, or the brush would fall out of its folder.
    list->SyncFiltered();
    EXPECT_EQ(list->Items(0)[1].brush.name, L"renamed");
    EXPECT_EQ(list->Items(0)[1].brush.group, 0);

    // An opacity step in the search view survives the next search.
    list->activeBrush()->alpha = 0.5;
    list->OpacityDown();
    // One step takes 0.5 to 0.45, and it reaches the original without a call to SyncFiltered here.
    EXPECT_NEAR(list->Items(0)[1].brush.alpha, 0.45, 1e-9);
    // The brush is no longer called "b1", so the old query would not find it.
    query = QStringLiteral("renamed");
    list->ApplySearch();
    EXPECT_NEAR(list->Items(1)[0].brush.alpha, 0.45, 1e-9);
}

} // namespace
} // namespace vesk::test
