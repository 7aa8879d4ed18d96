/*
 * Checks two MainMisc helpers that fill things for the user interface: one appends the built-in
 * colours to a palette, the other sets up the editable combo of round values.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "app/commands/main_misc.h"
#include "engine/widget/palette_view.h"
#include "tests/app/support/ui_harness.h"

using vesk::CDovidPalette;

namespace {

class MainMiscPreset : public vesk::test::UiTest
{
};

} // namespace

TEST_F(MainMiscPreset, BuiltInPaletteIsAppendedCellForCell)
{
    // The one entry already present takes index 0, so the table's 1-based numbers can be used as
    // indices directly, and 110 built-in colours make 111.
    std::vector<CDovidPalette> palette{CDovidPalette(vesk::TBpp32::FromWord(0xFF123456), L"mine")};
    MainMisc::AddPresetColor(palette);
    ASSERT_EQ(palette.size(), 111u);
    EXPECT_EQ(palette[0].name, L"mine") << "what was there stays in front";
    // Samples from both ends and from neighbours that share a colour, such as 18 and 19; a table
    // shifted by one cell would not match them all.
    const struct
    {
        size_t entry; // 1-based, as the table counts
        uint32_t rgb;
    } cells[] = {{1, 0x000000},  {10, 0xE5E5E5}, {18, 0xB7215A}, {19, 0xB7215A},  {21, 0xFFF1DF},
                 {22, 0xFFF1DF}, {80, 0x0068C6}, {81, 0x0068C6}, {104, 0xFF0000}, {110, 0xFFFFFF}};
    for (const auto& c : cells)
        EXPECT_EQ(palette[c.entry].color.Word(), 0xFF000000u | c.rgb) << c.entry;
    for (size_t i = 1; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].color.a, 0xFF) << i;
        EXPECT_EQ(palette[i].name, L"NONAME") << i;
    }
}

TEST_F(MainMiscPreset, RoundComboShowsEightyOverTheTensAndDoesNotComplete)
{
    QComboBox combo;
    MainMisc::InitRoundCombo(&combo);
    combo.show();
    ASSERT_EQ(combo.count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(combo.itemText(i), QString::number(100 - 10 * i));
    EXPECT_EQ(combo.currentText(), QStringLiteral("80"));
    EXPECT_TRUE(combo.isEditable());
    EXPECT_EQ(combo.maxVisibleItems(), 20);
    EXPECT_EQ(combo.completer(), nullptr);
    // Typing "1" keeps "1": nothing completes it to "100" or "10".
    combo.lineEdit()->clear();
    // Real key events are needed here, because setting the text from code would not start a
    // completion.
    QTest::keyClicks(combo.lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(combo.currentText(), QStringLiteral("1"));
}
