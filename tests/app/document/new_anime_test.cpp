/*
 * Checks the animation tab on its own, without the dialog: its defaults, its limits and the way
 * sizes move between pixels, centimetres and inches. A size typed in a physical unit is read again
 * when the resolution changes, while a size in pixels stays. Unit switches go through the
 * user-choice signal, so the helpers imitate typing and picking.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/document/new_anime.h"
#include "tests/app/support/ui_harness.h"

namespace {

void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

void Pick(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

class NewAnime : public vesk::test::UiTest
{
protected:
    WidgetNewAnime tab{nullptr};
};

TEST_F(NewAnime, StartsWithItsDefaults)
{
    EXPECT_EQ(tab.getWidth(), 1600);
    EXPECT_EQ(tab.getHeight(), 1200);
    EXPECT_EQ(tab.getDpi(), 350);
    EXPECT_EQ(tab.getFrameNum(), 8);
    EXPECT_EQ(tab.getFps(), 10);
    EXPECT_TRUE(tab.getCreateFolder());
    EXPECT_EQ(tab.getBgIndex(), 0);
    ASSERT_EQ(tab.fpsCombo->count(), 13);
    EXPECT_EQ(tab.fpsCombo->itemText(0), "60 fps (16 ms)");
    // The delay is 1000 / fps in whole milliseconds, so 60 fps shows 16, and single-digit rates
    // are padded to line up.
    EXPECT_EQ(tab.fpsCombo->itemText(12), " 1 fps (1000 ms)");

    const int rates[] = {60, 30, 24, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};
    for (int i = 0; i < 13; ++i) {
        tab.setFps(rates[i]);
        EXPECT_EQ(tab.fpsCombo->currentIndex(), i);
        EXPECT_EQ(tab.getFps(), rates[i]);
    }
    // A rate missing from the list selects the last entry, 1 fps, whereas a combo without a
    // selection reads as 8.
    tab.setFps(7); // not in the list
    EXPECT_EQ(tab.getFps(), 1);
    tab.fpsCombo->setCurrentIndex(-1);
    EXPECT_EQ(tab.getFps(), 8);
}

TEST_F(NewAnime, SizesFollowTheStandardUnitRules)
{
    Pick(tab.widthUnitCombo, 1);
    EXPECT_EQ(tab.widthEdit->text(), "11.61");
    Pick(tab.widthUnitCombo, 2);
    EXPECT_EQ(tab.widthEdit->text(), "4.57");
    // Switching units converts the kept pixel size, not the rounded text, so 1600 survives two
    // switches.
    EXPECT_EQ(tab.getWidth(), 1600);

    // Typing does replace the size: 11.61 cm at 350 dpi is 1599.8 px, read as 1599. A size over
    // the limit counts as 20000 px; the text is corrected in pixels but stays as typed in
    // centimetres.
    const struct
    {
        int unit;
        const char* typed;
        int px;
        const char* shown;
    } cases[] = {{1, "11.61", 1599, "11.61"},
                 {1, "100", 13779, "100"},
                 {1, "200", 20000, "200"},
                 {0, "25000", 20000, "20000"},
                 {0, "0", 0, "0"}};
    for (const auto& c : cases) {
        // The unit comes first, because picking it rewrites the text.
        Pick(tab.widthUnitCombo, c.unit);
        Type(tab.widthEdit, c.typed);
        EXPECT_EQ(tab.getWidth(), c.px) << c.typed;
        EXPECT_EQ(tab.widthEdit->text(), QString(c.shown)) << c.typed;
    }

    // Resolutions are held to 1 to 2400 and frame counts to 1 to 180, with text that is no number
    // read as 1.
    const struct
    {
        QComboBox* box;
        const char* text;
        int value;
    } clamps[] = {{tab.dpiCombo, "abc", 1},     {tab.dpiCombo, "5000", 2400}, {tab.frameCombo, "0", 1},
                  {tab.frameCombo, "500", 180}, {tab.frameCombo, "x", 1},     {tab.frameCombo, "24", 24}};
    for (const auto& c : clamps) {
        c.box->setEditText(c.text);
        EXPECT_EQ(c.box == tab.dpiCombo ? tab.getDpi() : tab.getFrameNum(), c.value) << c.text;
    }
}

TEST_F(NewAnime, ResolutionRereadsCentimetresAndKeepsPixels)
{
    Pick(tab.heightUnitCombo, 1);
    Type(tab.heightEdit, "8.7");
    EXPECT_EQ(tab.getHeight(), 1198);
    tab.setDpi(600);
    // 8.7 cm is 1198 px at 350 dpi and 2055 px at 600.
    EXPECT_EQ(tab.getHeight(), 2055);
    EXPECT_EQ(tab.getWidth(), 1600);

    // The exchange moves each text together with its unit, so the pixel sizes swap as well.
    QTest::mouseClick(tab.exchangeButton, Qt::LeftButton);
    EXPECT_EQ(tab.widthEdit->text(), "8.7");
    EXPECT_EQ(tab.heightEdit->text(), "1600");
    EXPECT_EQ(tab.getWidthUnit(), 1);
    EXPECT_EQ(tab.getHeightUnit(), 0);
    EXPECT_EQ(tab.getWidth(), 2055);
    EXPECT_EQ(tab.getHeight(), 1600);
}

TEST_F(NewAnime, RestoringConvertsFromThePixels)
{
    // The width is given in pixels and the unit comes last, as its conversion needs the
    // resolution: 700 / 350 = 2 inches.
    tab.setWidth(700);
    tab.setDpi(350);
    tab.setWidthUnit(2);
    EXPECT_EQ(tab.widthEdit->text(), "2");
    EXPECT_EQ(tab.widthUnitCombo->currentIndex(), 2);
    tab.setFrame(12);
    EXPECT_EQ(tab.getFrameNum(), 12);
}

} // namespace
