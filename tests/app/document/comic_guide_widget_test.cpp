/*
 * Drives the comic guide widget through its child controls and checks the canvas size, resolution,
 * unit conversion, settings and document exchange that result. A fixture test starts from a fresh
 * widget, whose defaults include 600 dpi, a 20 cm outer width and 3 mm of bleed. Lengths are held
 * as texts with a unit beside them, and pixel sizes follow from those texts at the current
 * resolution. Controls are set either by plain setters or by two helpers that raise the signals of
 * a real user, so the choice between them is part of what a test checks.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include "app/document/comic_guide_widget.h"
#include "engine/base/comic_guide.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Key clicks make QLineEdit emit textEdited, which setText does not, so this stands for a user's
// typing. The clicks insert into what is there, hence the clear first.
void Type(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
}

// Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the signal is
// raised by hand after the index has changed.
void Pick(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
}

// Gives each test its own widget and an ini path under the harness's data folder.
class ComicGuide : public vesk::test::UiTest
{
protected:
    WidgetComicGuide w{nullptr};
    QString iniFile() const { return data.root() + "/Config.ini"; }
};

TEST_F(ComicGuide, CanvasSizeComesFromTheTexts)
{
    // 20 cm at 600 dpi is 4724.4 px, and 3 mm of bleed on both sides adds 141.7, which gives 4866.
    // pixelValue leaves the bleed out, hence 4724.
    EXPECT_EQ(w.getWidthPx(), 4866);
    EXPECT_EQ(w.getHeightPx(), 7228);
    EXPECT_EQ(w.pixelValue(0), 4724);
    EXPECT_EQ(w.pixelValue(3), 4724);

    // Template 1 is 21 cm wide with 5 mm of bleed on each side: (21 + 1) / 2.54 * 600 = 5196.9,
    // expected as 5197, and the same sum at 350 dpi gives 3031.
    const struct
    {
        int templ, dpi, w, h;
    } cases[] = {
        {1, 600, 5197, 7252}, {1, 350, 3031, 4230}, {3, 600, 6307, 8835},
        {4, 600, 4535, 6307}, {2, 600, 3732, 5197}, {5, 600, 6307, 8835},
    };
    for (const auto& c : cases) {
        // Going back to 0 makes the next selection a real change. Two rows in a row use template
        // 1, and setting an index that is already current emits no change signal.
        w.templateCombo->setCurrentIndex(0);
        w.dpiCombo->setEditText(QString::number(c.dpi));
        w.templateCombo->setCurrentIndex(c.templ);
        EXPECT_EQ(w.getWidthPx(), c.w) << c.templ << " " << c.dpi;
        EXPECT_EQ(w.getHeightPx(), c.h) << c.templ << " " << c.dpi;
        EXPECT_EQ(w.bleedEdit->text(), "5");
    }

    w.dpiCombo->setEditText("600");
    w.templateCombo->setCurrentIndex(1);
    QTest::mouseClick(w.spreadCheck, Qt::LeftButton);
    ASSERT_TRUE(w.spreadCheck->isChecked());
    // A spread counts the page twice and adds the spine: 21 + 21 cm, 10 mm of spine and 1 cm of
    // bleed make 44 cm, or 10394 px. The height stays that of a single page.
    Type(w.spineEdit, "10");
    EXPECT_EQ(w.getWidthPx(), 10394);
    EXPECT_EQ(w.getHeightPx(), 7252);

    QTest::mouseClick(w.spreadCheck, Qt::LeftButton);
    w.outerWidthUnit->setCurrentIndex(0);
    // A pixel entry counts in whole pixels: 1000 plus 141.7 for the bleed gives 1142.
    w.outerWidthEdit->setText("1000.9");
    w.bleedEdit->setText("3");
    EXPECT_EQ(w.getWidthPx(), 1142);

    // The fields take any number: the size stays in range without an overflowing conversion.
    w.outerWidthUnit->setCurrentIndex(1);
    w.outerWidthEdit->setText("1e12");
    EXPECT_EQ(w.getWidthPx(), WidgetComicGuide::kMaxCanvas);
    // A negative length is not made up for by the bleed: the sum is held at 0.
    w.outerHeightEdit->setText("-5");
    EXPECT_EQ(w.getHeightPx(), 0);
    w.outerHeightEdit->setText("-1e300");
    EXPECT_EQ(w.getHeightPx(), 0);
    // Text that is no number counts as a length of 0, so just the 142 px of bleed remain.
    w.outerHeightEdit->setText("x");
    EXPECT_EQ(w.getHeightPx(), 142);
}

TEST_F(ComicGuide, ResolutionAndFrameCaption)
{
    // The resolution is held between 1 and 2400, and text without a number falls to the lower end.
    const struct
    {
        const char* text;
        int dpi;
    } dpis[] = {{"abc", 1}, {"0", 1}, {"99999", 2400}, {"350", 350}};
    for (const auto& d : dpis) {
        w.dpiCombo->setEditText(d.text);
        EXPECT_EQ(w.getDpi(), d.dpi) << d.text;
    }
    w.dpiCombo->setEditText("600");
    // The caption shows the frame width as a printed length: 16 px / 600 dpi * 25.4 = 0.68 mm. It
    // has to follow both the resolution and the spin box.
    EXPECT_EQ(w.frameCaption->text(), "0.68 mm");
    w.dpiCombo->setEditText("350");
    EXPECT_EQ(w.frameCaption->text(), "1.16 mm");
    w.frameWidthSpin->setValue(32);
    EXPECT_EQ(w.frameCaption->text(), "2.32 mm");
}

TEST_F(ComicGuide, TemplatesSpreadAndTypingKeepEachOtherConsistent)
{
    // Spread and frame width exclude each other: a spread opens the spine field and closes the
    // frame width, and choosing template 5 undoes both.
    QTest::mouseClick(w.spreadCheck, Qt::LeftButton);
    EXPECT_TRUE(w.spineEdit->isEnabled());
    EXPECT_FALSE(w.frameWidthSpin->isEnabled());
    w.templateCombo->setCurrentIndex(5);
    EXPECT_FALSE(w.spreadCheck->isChecked());
    EXPECT_FALSE(w.spineEdit->isEnabled());
    EXPECT_TRUE(w.frameWidthSpin->isEnabled());
    EXPECT_EQ(w.outerWidthEdit->text(), "25.7");

    // The reverse direction: turning the spread on drops these templates to index 0. The spine
    // field starts at "0" and is emptied again when the spread goes off.
    for (int t : {5, 6}) {
        w.templateCombo->setCurrentIndex(t);
        QTest::mouseClick(w.spreadCheck, Qt::LeftButton);
        EXPECT_EQ(w.templateCombo->currentIndex(), 0) << t;
        EXPECT_EQ(w.spineEdit->text(), "0");
        QTest::mouseClick(w.spreadCheck, Qt::LeftButton);
        EXPECT_TRUE(w.spineEdit->text().isEmpty());
    }

    w.templateCombo->setCurrentIndex(1);
    // The inner size may differ from the template's without leaving it, while a typed outer width
    // means that the page no longer matches and the template returns to 0.
    Type(w.innerWidthEdit, "17");
    EXPECT_EQ(w.templateCombo->currentIndex(), 1);
    Type(w.outerWidthEdit, "22");
    EXPECT_EQ(w.templateCombo->currentIndex(), 0);
}

TEST_F(ComicGuide, UnitChoicesConvertFromTheCurrentResolution)
{
    w.templateCombo->setCurrentIndex(1); // A4 at 600 dpi: 21 cm
    Pick(w.outerWidthUnit, 1);
    EXPECT_EQ(w.outerWidthEdit->text(), "21");
    // 21 cm at 600 dpi is 4960.6 px, and the text drops the fraction.
    Pick(w.outerWidthUnit, 0);
    EXPECT_EQ(w.outerWidthEdit->text(), "4960");

    // A resolution change refreshes the pixel values, so the next unit switch uses the new one.
    Pick(w.outerHeightUnit, 1);
    w.dpiCombo->setEditText("300");
    // 29.7 cm at 300 dpi is 3507.9 px, shown as 3507. A pixel value left over from 600 dpi would
    // show about twice that.
    Pick(w.outerHeightUnit, 0);
    EXPECT_EQ(w.outerHeightEdit->text(), "3507");
}

TEST_F(ComicGuide, ExchangesItsValuesWithADocumentGuide)
{
    vesk::CDovidComicGuide fresh;
    fresh.outerWidth = 99;
    w.Init(fresh); // not initialised: ignored
    EXPECT_EQ(w.outerWidthEdit->text(), "20");

    vesk::CDovidComicGuide g;
    // Init takes the values over once inUse is set. The guide stores bleed and spine in
    // centimetres while the fields show millimetres, so 0.5 becomes "5" and 1.2 becomes "12".
    g.inUse = true;
    g.dpi = 350;
    g.outerWidth = 2000;
    g.outerWidthUnit = 0;
    g.outerHeight = 29.7;
    g.innerWidth = 7.5;
    g.innerWidthUnit = 2;
    g.innerHeight = 20;
    g.bleed = 0.5;
    g.spread = true;
    g.spineWidth = 1.2;
    w.Init(g);
    EXPECT_EQ(w.outerWidthEdit->text(), "2000");
    EXPECT_EQ(w.bleedEdit->text(), "5");
    EXPECT_EQ(w.spineEdit->text(), "12");
    EXPECT_EQ(w.getDpi(), 350);
    EXPECT_EQ(w.pixelValue(0), 2000);
    // Unit 2 is inches: 7.5 * 350 = 2625.
    EXPECT_EQ(w.pixelValue(2), 2625);
    EXPECT_EQ(w.rememberedUnit(2), 2);

    vesk::CDovidComicGuide back;
    w.GetParams(back);
    EXPECT_TRUE(back.visible);
    // The round trip must return the guide unchanged except for visible, which GetParams turns on.
    EXPECT_EQ(back, [&] {
        vesk::CDovidComicGuide e = g;
        e.visible = true;
        return e;
    }());

    // An emptied field is written back as 0.0, not as the value it held before.
    w.innerWidthEdit->clear();
    QTest::mouseClick(w.spreadCheck, Qt::LeftButton); // off: the spine field empties
    w.GetParams(back);
    EXPECT_EQ(back.innerWidth, 0.0);
    EXPECT_EQ(back.spineWidth, 0.0);
    EXPECT_FALSE(back.spread);
}

TEST_F(ComicGuide, SettingsHoldTwelveKeysAndWinOverTheTemplate)
{
    {
        QSettings empty(iniFile(), QSettings::IniFormat);
        w.OpenSettings(&empty); // nothing stored: the defaults stay
        EXPECT_EQ(w.getWidthPx(), 4866);
        w.SaveSettings(&empty);
        EXPECT_EQ(empty.allKeys().size(), 12);
        EXPECT_EQ(empty.value("newDialog/comicDpi").toString(), "600");
        EXPECT_EQ(empty.value("newDialog/comicNuritashi").toString(), "3");
        EXPECT_EQ(empty.value("newDialog/comicFrameWidth").toInt(), 16);
        EXPECT_EQ(empty.value("newDialog/comicInnerHeightUnit").toInt(), 1);
    }
    // Holds a few of the keys, so that stored values and template values can be told apart after
    // loading.
    const QString partial = data.root() + "/Partial.ini";
    {
        QSettings s(partial, QSettings::IniFormat);
        s.setValue("newDialog/comicTemplate2", 5);
        s.setValue("newDialog/comicOuterWidth", "2000");
        s.setValue("newDialog/comicOuterWidthUnit", 0);
        s.setValue("newDialog/comicNuritashi", "2");
        s.setValue("newDialog/comicFrameWidth", 20);
    }
    // The writer above has gone out of scope by now, and QSettings writes its pending changes when
    // destroyed.
    QSettings s(partial, QSettings::IniFormat);
    WidgetComicGuide other(nullptr);
    other.OpenSettings(&s);
    EXPECT_EQ(other.templateCombo->currentIndex(), 5);
    EXPECT_EQ(other.outerWidthEdit->text(), "2000");
    // No outer height was stored, so template 5 supplies it, while the stored width, bleed and
    // frame width replace the template's own.
    EXPECT_EQ(other.outerHeightEdit->text(), "36.4");
    EXPECT_EQ(other.bleedEdit->text(), "2");
    EXPECT_EQ(other.frameWidthSpin->value(), 20);
    // Works the pixel values out from the loaded texts. The unit switch below then converts 2000
    // px at 600 dpi to 8.466 cm, cut to two decimals.
    other.updateOuterInner();
    EXPECT_EQ(other.pixelValue(0), 2000);
    Pick(other.outerWidthUnit, 1);
    EXPECT_EQ(other.outerWidthEdit->text(), "8.46");
}

TEST_F(ComicGuide, DialogAnswersOkAndCancel)
{
    for (bool ok : {true, false}) {
        DialogComicGuide dialog(nullptr);
        EXPECT_EQ(dialog.windowTitle(), DialogComicGuide::Str(25));
        // The answer has to be queued before exec, which blocks until the dialog is closed.
        if (ok)
            modal.accept();
        else
            modal.reject();
        EXPECT_EQ(dialog.exec(), ok ? 1 : 0);
    }
    EXPECT_TRUE(DialogComicGuide::gPosInit);
}

} // namespace
