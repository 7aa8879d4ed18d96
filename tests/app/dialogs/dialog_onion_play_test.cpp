/*
 * Pins the frame rate list that DialogOnionPlay offers through static functions: filling a combo
 * box, turning a row into a rate and selecting the row of a rate. The table below is the expected
 * order, and the row number links all three, so a rate added or moved changes every index checked
 * here.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "app/dialogs/dialog_onion_play.h"
#include "tests/app/support/ui_harness.h"

namespace {

struct TRate
{
    int fps;
    const char* label;
};

// The shared rate list: thirteen rows, labels of one-digit rates padded with a blank.
TEST(DialogOnionPlayRates, TableLookupAndSelection)
{
    // A plain TEST has no fixture to start Qt, and a QComboBox cannot be created before the
    // application object exists.
    vesk::test::UiApp();
    const TRate rows[] = {{60, "60 fps (16 ms)"}, {30, "30 fps (33 ms)"}, {24, "24 fps (42 ms)"},
                          {15, "15 fps (67 ms)"}, {12, "12 fps (83 ms)"}, {10, "10 fps (100 ms)"},
                          {8, " 8 fps (125 ms)"}, {6, " 6 fps (167 ms)"}, {5, " 5 fps (200 ms)"},
                          {4, " 4 fps (250 ms)"}, {3, " 3 fps (333 ms)"}, {2, " 2 fps (500 ms)"},
                          {1, " 1 fps (1000 ms)"}};
    QComboBox combo;
    DialogOnionPlay::SetFpsCombo(&combo);
    ASSERT_EQ(combo.count(), 13);
    EXPECT_EQ(combo.currentIndex(), 5);
    EXPECT_EQ(combo.maxVisibleItems(), 20);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(combo.itemText(i), QLatin1String(rows[i].label)) << i;
        EXPECT_EQ(DialogOnionPlay::GetFps(i), rows[i].fps) << i;
    }
    // Rows outside the list, -1 for no selection included, give 8, which is not the 10 fps row
    // selected at first.
    for (int outside : {-1, 13, 100})
        EXPECT_EQ(DialogOnionPlay::GetFps(outside), 8) << outside;

    DialogOnionPlay::SetFps(&combo, 24);
    EXPECT_EQ(combo.currentIndex(), 2);
    // Rates between the rows, below and above them: an unknown rate leaves the selection on 24
    // fps.
    for (int missing : {7, 0, 120}) {
        DialogOnionPlay::SetFps(&combo, missing);
        EXPECT_EQ(combo.currentIndex(), 2) << missing;
    }
}

} // namespace
