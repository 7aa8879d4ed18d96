/*
 * Drives the tab that chooses a new document's size, resolution, colour depth and background
 * through its own widgets, then reads the result back from its getters. Sizes are held twice, as
 * text in the chosen unit and as whole pixels, and much of the checking is about which of the two
 * is derived from the other. The history tests carry entries from the tab into an INI file and
 * back, so there the order of add, save and open matters. Dialog answers are queued before the
 * click that needs them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QStringListModel>
#include <QTest>

#include <memory>

#include "app/colour/colour_code.h"
#include "app/dialogs/dialog_bg_color.h"
#include "app/document/new_standard.h"
#include "app/glue/qt_image.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Key clicks raise textEdited as a user's typing does, which setText() would not. Each key is
// handled on its own, so the tab also sees the partial numbers on the way.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// setCurrentIndex() does not emit activated(), the signal for a choice made by the user, so it is
// emitted by hand. It also goes out when the index is unchanged.
void Pick(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// The harness base is constructed before the tab member, so the widget is built inside a prepared
// environment. The history file lies in the harness's data folder.
class NewStandard : public vesk::test::UiTest
{
protected:
    WidgetNewStandard tab{nullptr};
    QString historyFile() const { return data.root() + "/NewHistory.ini"; }
};

// A click on the background swatch opens the colour dialog on the swatch's colour; OK makes the background
// that colour and switches the box to "Color", Cancel changes nothing.
TEST_F(NewStandard, TheBackgroundSwatchPicksAColour)
{
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    ASSERT_EQ(tab.getBgIndex(), 0);
    // The swatch paints only the left half of its widget, so a quarter of the width lands in the
    // middle of the painted part.
    const QPoint mid(tab.mBG->width() / 4, tab.mBG->height() / 2);
    // The reply has to be set before the click, because a modal dialog would hold up the test
    // inside mouseClick().
    modal.reject();
    QTest::mouseClick(tab.mBG, Qt::LeftButton, {}, mid);
    EXPECT_EQ(tab.getBgIndex(), 0);
    EXPECT_EQ(tab.BgColor().Word(), 0xFFFFFFFFu);

    modal.answer([](QWidget* widget) {
        auto* d = qobject_cast<DialogBgColor*>(widget);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Color().Word(), 0xFFFFFFFFu);
        Q_EMIT d->code()->handlePaste(vesk::TBpp32::FromWord(0xFF336699));
        d->accept();
    });
    QTest::mouseClick(tab.mBG, Qt::LeftButton, {}, mid);
    // Nothing left pending proves that the click really opened a dialog and used up the answer.
    EXPECT_EQ(modal.pending(), 0);
    EXPECT_EQ(tab.getBgIndex(), 1);
    EXPECT_EQ(tab.bgCombo->currentIndex(), 1);
    EXPECT_EQ(tab.BgColor().Word(), 0xFF336699u);
}

// Lengths become pixels by cutting off the fraction: 21.0 cm at 350 dpi is 21.0 / 2.54 * 350 =
// 2893.7, so 2893.
TEST_F(NewStandard, PresetsGiveTheirPixelsAndEditsReturnToTheEmptyEntry)
{
    tab.presetCombo->setCurrentIndex(3); // A4
    EXPECT_EQ(tab.getWidth(), 2893);
    EXPECT_EQ(tab.getHeight(), 4092);
    EXPECT_EQ(tab.getWidthUnit(), 1);
    EXPECT_EQ(tab.getHeightUnit(), 1);
    EXPECT_EQ(tab.widthEdit->text(), "21.0");

    // A new resolution keeps the lengths and recomputes the pixels: 21.0 / 2.54 * 600 = 4960.6
    // gives 4960. The preset box falls back to its empty entry. Entry 13 below is in pixels, so
    // there the resolution makes no difference.
    tab.setDpi(600);
    EXPECT_EQ(tab.getWidth(), 4960);
    EXPECT_EQ(tab.getHeight(), 7015);
    EXPECT_EQ(tab.presetCombo->currentIndex(), 0);

    for (int dpi : {350, 72}) {
        tab.setDpi(dpi);
        tab.presetCombo->setCurrentIndex(13);
        EXPECT_EQ(tab.getWidth(), 740) << dpi;
        EXPECT_EQ(tab.getHeight(), 640) << dpi;
        EXPECT_EQ(tab.getWidthUnit(), 0);
        // Choosing the index a combo box already has emits no change, so the box goes back to 0 to
        // make the next choice of 13 count.
        tab.presetCombo->setCurrentIndex(0);
    }
    // Every entry but the empty one sets a size: a row shifted in the table would show here.
    const struct
    {
        int index, w, h; // at 350 dpi
    } some[] = {{1, 5787, 8185}, {7, 5015, 7096}, {12, 370, 320}, {14, 1480, 1280}, {20, 812, 1185}};
    // The expected pixels hold for this resolution only; for example 42 cm comes to 5787 px here.
    tab.setDpi(350);
    for (const auto& c : some) {
        tab.presetCombo->setCurrentIndex(c.index);
        EXPECT_EQ(tab.getWidth(), c.w) << c.index;
        EXPECT_EQ(tab.getHeight(), c.h) << c.index;
    }
}

// The text is a rounded view of the pixels: 1600 px at 350 dpi is 11.611 cm, shown as 11.61.
// Reading that text back would give 1599, so the final 1600 shows that a unit switch converts from
// the stored pixels.
TEST_F(NewStandard, UnitSwitchesRewriteTheTextButKeepThePixels)
{
    ASSERT_EQ(tab.getWidth(), 1600);
    Pick(tab.widthUnitCombo, 1);
    EXPECT_EQ(tab.widthEdit->text(), "11.61");
    Pick(tab.widthUnitCombo, 2);
    EXPECT_EQ(tab.widthEdit->text(), "4.57");
    Pick(tab.widthUnitCombo, 0);
    EXPECT_EQ(tab.widthEdit->text(), "1600");
    EXPECT_EQ(tab.getWidth(), 1600);
}

// Pixels are kept within 1 to 20000. 200 cm at 350 dpi would be 27559 px and is cut to 20000 while
// the text stays "200"; a pixel entry of 25000 has its text rewritten as well. At the other end
// 0.01 cm at 72 dpi is 0.28 px and is raised to 1.
TEST_F(NewStandard, TypedSizesFollowTheUnitAndStayInRange)
{
    const struct
    {
        int unit, dpi;
        const char* typed;
        int px;
        const char* shown;
    } cases[] = {
        {1, 350, "11.61", 1599, "11.61"},  {1, 350, "100", 13779, "100"}, {1, 350, "200", 20000, "200"},
        {0, 350, "25000", 20000, "20000"}, {1, 72, "0.01", 1, "0.01"},    {2, 350, "2", 700, "2"},
    };
    for (const auto& c : cases) {
        tab.setDpi(c.dpi);
        Pick(tab.widthUnitCombo, c.unit);
        // Starting from a preset makes the return to the empty entry visible after typing. The
        // preset brings its own unit along, so the wanted unit is picked again afterwards.
        tab.presetCombo->setCurrentIndex(3);
        Pick(tab.widthUnitCombo, c.unit);
        Type(tab.widthEdit, c.typed);
        EXPECT_EQ(tab.getWidth(), c.px) << c.typed;
        EXPECT_EQ(tab.widthEdit->text(), QString(c.shown)) << c.typed;
        EXPECT_EQ(tab.presetCombo->currentIndex(), 0);
    }
    // Resolutions are kept within 1 to 2400. Text that does not parse gives 1, and so does
    // 99999999999, which is too large for an int and therefore does not end up at the upper limit.
    const struct
    {
        const char* text;
        int dpi;
    } dpis[] = {{"abc", 1}, {"5000", 2400}, {"0", 1}, {"99999999999", 1}, {"600", 600}};
    for (const auto& d : dpis) {
        tab.dpiCombo->setEditText(d.text);
        EXPECT_EQ(tab.getDpi(), d.dpi) << d.text;
    }
}

// 12.7 cm is exactly 5 inches, so 1750 px at 350 dpi with no fraction to lose. The width keeps its
// initial 1600 px, which gives the two sides different units as well as different numbers.
TEST_F(NewStandard, ReverseSwapsTextsUnitsAndPixels)
{
    Pick(tab.heightUnitCombo, 1);
    Type(tab.heightEdit, "12.7");
    ASSERT_EQ(tab.getHeight(), 1750);
    QTest::mouseClick(tab.exchangeButton, Qt::LeftButton);
    EXPECT_EQ(tab.widthEdit->text(), "12.7");
    EXPECT_EQ(tab.heightEdit->text(), "1600");
    EXPECT_EQ(tab.getWidthUnit(), 1);
    EXPECT_EQ(tab.getHeightUnit(), 0);
    EXPECT_EQ(tab.getWidth(), 1750);
    EXPECT_EQ(tab.getHeight(), 1600);
    // The stored units moved as well: a later unit switch converts from the right pixels.
    Pick(tab.widthUnitCombo, 0);
    EXPECT_EQ(tab.widthEdit->text(), "1750");
}

// With entry 1 of the layer box the depth box is disabled and getLC() reports 0, although entry 1
// of the depth box had been chosen before.
TEST_F(NewStandard, SixteenBitsNeedAColourFirstLayer)
{
    tab.depthCombo->setCurrentIndex(1);
    EXPECT_EQ(tab.getLC(), 1);
    Pick(tab.layerCombo, 1);
    EXPECT_EQ(tab.getLC(), 0);
    EXPECT_FALSE(tab.depthCombo->isEnabled());
    Pick(tab.layerCombo, 0);
    EXPECT_TRUE(tab.depthCombo->isEnabled());
    // Setting the value 7 ends on entry 1 of the depth box, so more than one channel value maps to
    // that entry.
    tab.setLC(vesk::TLayerChannel(7));
    EXPECT_EQ(tab.depthCombo->currentIndex(), 1);
}

// Index 0 shows a checkerboard and ignores the colour given to init(): none of the sampled pixels
// is red. A 60 px wide widget gets a 30 px wide image, which puts the right border at x = 29.
TEST_F(NewStandard, SwatchPaintsHalfItsWidthWithABorder)
{
    WidgetBG bg(nullptr);
    bg.resize(60, 24);
    bg.init(0, vesk::TBpp32::FromWord(0xFFFF0000));
    ASSERT_EQ(bg.image.Width(), 30);
    ASSERT_EQ(bg.image.Height(), 24);
    const uint32_t border = 0xFF202020;
    for (auto [x, y] : {std::pair{0, 0}, {29, 0}, {0, 23}, {29, 23}, {0, 12}, {29, 12}, {15, 0}, {15, 23}})
        EXPECT_EQ(bg.image.PixelGet(x, y).Word() | 0xFF000000, border) << x << "," << y;
    // The alpha bits are forced on so that only the colour is compared. One step right from (1, 1)
    // to (9, 1) changes the tile from white to grey, one step down to (9, 9) changes it back.
    EXPECT_EQ(bg.image.PixelGet(1, 1).Word() | 0xFF000000, 0xFFFFFFFFu);
    EXPECT_EQ(bg.image.PixelGet(9, 1).Word() | 0xFF000000, 0xFFE0E0E0u);
    EXPECT_EQ(bg.image.PixelGet(9, 9).Word() | 0xFF000000, 0xFFFFFFFFu);

    // The tab's background box switches the swatch to its colour.
    Pick(tab.bgCombo, 1);
    EXPECT_EQ(tab.mBG->bgIndex, 1);
    // The tab is not shown in this test, so the swatch gets its size by hand and is then redrawn
    // at that size.
    tab.mBG->resize(60, 24);
    tab.mBG->updateView();
    EXPECT_EQ(tab.mBG->image.PixelGet(5, 5).Word() | 0xFF000000, 0xFFFFFFFFu);
    EXPECT_EQ(tab.BgColor().Word(), 0xFFFFFFFFu);
}

// An entry stores the length in its own unit, not pixels: A4 is kept as 21.0 with unit 1.
TEST_F(NewStandard, HistoryKeepsTwentyDistinctSizesMostRecentFirst)
{
    tab.addHistory();
    tab.presetCombo->setCurrentIndex(3);
    tab.addHistory();
    tab.presetCombo->setCurrentIndex(13);
    tab.addHistory();
    tab.presetCombo->setCurrentIndex(3);
    tab.addHistory(); // A4 again: moved to the front, not doubled
    ASSERT_EQ(tab.history().size(), 3u);
    EXPECT_EQ(tab.history()[0].width, 21.0);
    EXPECT_EQ(tab.history()[0].widthUnit, 1);
    EXPECT_EQ(tab.history()[1].width, 740.0);
    EXPECT_EQ(tab.history()[2].width, 1600.0);

    // Widths 100 to 120 make 21 new entries. The list holds 20, so 100 and everything added
    // earlier drop off the end and 101 is the last.
    tab.presetCombo->setCurrentIndex(12); // pixel units
    for (int i = 0; i < 21; ++i) {
        tab.setWidth(100 + i);
        tab.addHistory();
    }
    ASSERT_EQ(tab.history().size(), 20u);
    EXPECT_EQ(tab.history()[0].width, 120.0);
    EXPECT_EQ(tab.history()[19].width, 101.0);
    tab.saveHistory(historyFile());

    std::unique_ptr<QSettings> s(vesk::NewSettings(historyFile()));
    EXPECT_TRUE(s->contains("19/width"));
    EXPECT_FALSE(s->contains("20/width"));
    EXPECT_EQ(s->value("0/widthUnit").toString(), "px");

    WidgetNewStandard again(nullptr);
    again.openHistory(historyFile());
    EXPECT_EQ(again.history(), tab.history());
}

// Missing or unknown values fall back one by one: in the second group "Inch" is not recognised and
// becomes px, the absent height becomes 10 and the absent resolution 600. The width 5.5 is shown
// as 5 in pixels.
TEST_F(NewStandard, HistoryFileIsReadAsWritten)
{
    {
        // The inner scope destroys the QSettings, whose destructor writes the keys out before the
        // tab reads the file.
        QSettings s(historyFile(), QSettings::IniFormat);
        s.setValue("0/width", 1600);
        s.setValue("0/height", 21);
        s.setValue("0/widthUnit", "px");
        s.setValue("0/heightUnit", "cm");
        s.setValue("0/dpi", 350);
        s.setValue("1/width", 5.5);
        s.setValue("1/widthUnit", "Inch");
        s.setValue("1/heightUnit", "inch");
    }
    tab.openHistory(historyFile());
    tab.refreshHistory();
    QStringList lines = tab.historyModel->stringList();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "1600 px * 21 cm (350 dpi)");
    EXPECT_EQ(lines[1], "5 px * 10 inch (600 dpi)");

    // A first group without its width ends the list there.
    {
        QSettings s(historyFile(), QSettings::IniFormat);
        s.remove("0/width");
    }
    // The second group is still complete in the file, but reading stops at the gap. The two
    // entries from before are gone too, so opening replaces the list instead of adding to it.
    tab.openHistory(historyFile());
    EXPECT_TRUE(tab.history().empty());
    tab.openHistory(data.root() + "/missing.ini");
    EXPECT_TRUE(tab.history().empty());
}

// The newest entry comes first, so row 1 is the A4 size at 600 dpi. Restoring it writes "21",
// where the preset itself writes "21.0".
TEST_F(NewStandard, HistoryClickRestoresAndDeleteNeedsACurrentRow)
{
    tab.presetCombo->setCurrentIndex(3);
    tab.setDpi(600);
    tab.addHistory();
    tab.presetCombo->setCurrentIndex(13);
    tab.addHistory();
    tab.refreshHistory();
    tab.saveHistory(historyFile());
    QFile f(historyFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    tab.show();
    EXPECT_FALSE(tab.deleteButton->isEnabled());
    const QModelIndex second = tab.historyModel->index(1, 0);
    // The view's current row is set as well as the signal sent, since deleting depends on the
    // current row.
    tab.historyView->setCurrentIndex(second);
    Q_EMIT tab.historyView->clicked(second);
    EXPECT_EQ(tab.widthEdit->text(), "21");
    EXPECT_EQ(tab.getWidthUnit(), 1);
    EXPECT_EQ(tab.getDpi(), 600);
    EXPECT_EQ(tab.getWidth(), 4960);
    EXPECT_EQ(tab.getHeight(), 7015);
    EXPECT_TRUE(tab.deleteButton->isEnabled());

    QTest::mouseClick(tab.deleteButton, Qt::LeftButton);
    EXPECT_EQ(tab.history().size(), 1u);
    // Each deletion disables the button again until another row is clicked.
    EXPECT_FALSE(tab.deleteButton->isEnabled());
    tab.historyView->setCurrentIndex(tab.historyModel->index(0, 0));
    Q_EMIT tab.historyView->clicked(tab.historyModel->index(0, 0));
    QTest::mouseClick(tab.deleteButton, Qt::LeftButton);
    EXPECT_TRUE(tab.history().empty());

    // Nothing written while the list is empty: the entries come back at the next opening.
    tab.saveHistory(historyFile());
    // Identical bytes also show that the two deletions changed only the list in memory.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    tab.openHistory(historyFile());
    EXPECT_EQ(tab.history().size(), 2u);
}

} // namespace
