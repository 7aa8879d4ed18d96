/*
 * Checks the grid dialog's tab selection, the initial contents of its pages and the window
 * position it remembers. The unit is the index of the current tab, and each page keeps its own
 * texts, so changing the unit converts nothing. The position goes through statics written on hide
 * and read by the next dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include "app/dialogs/dialog_grid.h"
#include "tests/app/support/ui_harness.h"

namespace {

using GridDialog = vesk::test::UiTest;

TEST_F(GridDialog, SetUnitClampsToTheFourTabs)
{
    DialogGrid dialog(nullptr);
    EXPECT_EQ(dialog.Unit(), 0);
    const struct
    {
        // Values outside 0..3 go to the nearest end: -1 selects tab 0, while 4 and 99 select tab
        // 3.
        int unit, tab;
    } cases[] = {{2, 2}, {-1, 0}, {3, 3}, {4, 3}, {1, 1}, {99, 3}, {0, 0}};
    for (const auto& c : cases) {
        dialog.SetUnit(c.unit);
        EXPECT_EQ(dialog.Unit(), c.tab) << c.unit;
        EXPECT_EQ(dialog.tabs->currentIndex(), c.tab) << c.unit;
    }
}

TEST_F(GridDialog, PagesHoldPlaceholdersAndSwitchingTabsCopiesNothing)
{
    DialogGrid dialog(nullptr);
    EXPECT_EQ(dialog.tabs->count(), 4);
    EXPECT_EQ(dialog.tabs->tabText(0), "pixel");
    EXPECT_EQ(dialog.tabs->tabText(1), "cm");
    EXPECT_EQ(dialog.tabs->tabText(2), "mm");
    EXPECT_EQ(dialog.pixelPage->widthEdit->text(), "101");
    EXPECT_EQ(dialog.cmPage->heightEdit->text(), "1.1");
    EXPECT_EQ(dialog.mmPage->widthEdit->text(), "1");
    EXPECT_EQ(dialog.pixelPage->subdivCombo->count(), 10);
    EXPECT_EQ(dialog.divPage->widthCombo->count(), 40);
    // The entries count from 1, so the last index, 39, reads 40.
    EXPECT_EQ(dialog.divPage->heightCombo->itemText(39), "40");
    EXPECT_EQ(dialog.divPage->widthCombo->maxVisibleItems(), 50);

    // The edited text must survive a round through the other tabs, and the cm and mm pages must
    // keep their own texts.
    dialog.pixelPage->widthEdit->setText("37");
    dialog.SetUnit(1);
    dialog.SetUnit(2);
    dialog.SetUnit(0);
    EXPECT_EQ(dialog.pixelPage->widthEdit->text(), "37");
    EXPECT_EQ(dialog.cmPage->widthEdit->text(), "1.1");
    EXPECT_EQ(dialog.mmPage->widthEdit->text(), "1");
}

TEST_F(GridDialog, ReopensWhereItWasClosed)
{
    // Without this, a position stored by an earlier dialog could decide where the first one opens.
    DialogGrid::gPosInit = false;
    {
        DialogGrid dialog(nullptr);
        dialog.show();
        dialog.move(123, 77);
        // Read back instead of assuming (123, 77), since the platform may place the window
        // elsewhere.
        const QPoint at = dialog.pos();
        dialog.hide();
        EXPECT_TRUE(DialogGrid::gPosInit);
        EXPECT_EQ(QPoint(DialogGrid::gPosX, DialogGrid::gPosY), at);
    }
    DialogGrid again(nullptr);
    again.show();
    EXPECT_EQ(again.pos(), QPoint(DialogGrid::gPosX, DialogGrid::gPosY));
    again.hide();
}

} // namespace
