/*
 * Drives the APNG conversion and opening dialogs as a user would, with typed text and mouse
 * clicks, and compares widget state, returned values and dialog results. Both conversion dialogs
 * carry the same kind of rows member, with a check box that enables the seconds box. The MP4 bit
 * rate lives in a static and survives a dialog, while the rows start from their defaults in a new
 * one.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/export/apng_dialogs.h"
#include "tests/app/support/ui_harness.h"

namespace {

class ApngDialogs : public vesk::test::UiTest
{
};

TEST_F(ApngDialogs, TheSecondsAreReadSafelyAndFollowTheCheckBox)
{
    DialogConvertGif gif;
    EXPECT_TRUE(gif.windowTitle().isEmpty()) << "the GIF conversion has no English title";
    EXPECT_TRUE(gif.rows.checkShort->isChecked());
    EXPECT_EQ(gif.rows.seconds(), 10);
    // Text that is not a whole int gives 0, so "2.5" is not cut down to 2. Negative numbers are
    // not clamped: "-3" comes back as -3.
    const struct
    {
        const char* text;
        int seconds;
    } cases[] = {{"30", 30}, {"abc", 0}, {"", 0}, {"2.5", 0}, {"99999999999", 0}, {"-3", -3}};
    for (const auto& c : cases) {
        gif.rows.comboSec->setCurrentText(QString::fromLatin1(c.text));
        EXPECT_EQ(gif.rows.seconds(), c.seconds) << c.text;
    }
    // Clicks, as the user gives them, switch the seconds box off and on.
    gif.show();
    QTest::mouseClick(gif.rows.checkShort, Qt::LeftButton);
    EXPECT_FALSE(gif.rows.checkShort->isChecked());
    EXPECT_FALSE(gif.rows.comboSec->isEnabled());
    QTest::mouseClick(gif.rows.checkShort, Qt::LeftButton);
    EXPECT_TRUE(gif.rows.comboSec->isEnabled());

    DialogConvertMp4 mp4;
    EXPECT_EQ(mp4.windowTitle(), QStringLiteral("MP4 Conversion"));
    mp4.show();
    QTest::mouseClick(mp4.rows.checkShort, Qt::LeftButton);
    EXPECT_FALSE(mp4.rows.comboSec->isEnabled());
}

TEST_F(ApngDialogs, TheMp4BitRateIsKeptForTheRunAndOkAccepts)
{
    DialogConvertMp4::gBps = 2;
    {
        DialogConvertMp4 mp4;
        EXPECT_EQ(mp4.comboBps->currentText(), QStringLiteral("3"));
        EXPECT_FALSE(mp4.comboBps->isEditable());
        mp4.comboBps->setCurrentText(QStringLiteral("7"));
        EXPECT_EQ(mp4.getBps(), 7000000);
    }
    // The first dialog is gone by now, so the 7 shown here can only have come through the static.
    DialogConvertMp4 again;
    EXPECT_EQ(again.comboBps->currentText(), QStringLiteral("7"));
    EXPECT_TRUE(again.rows.checkShort->isChecked()) << "the shortening starts afresh every time";
    EXPECT_EQ(again.rows.seconds(), 10);
    again.show();
    // Clicking the real button also covers the wiring from the button box to the dialog's result,
    // which a direct accept() would bypass.
    QTest::mouseClick(again.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(again.result(), QDialog::Accepted);
}

TEST_F(ApngDialogs, OpeningOffersThreeChoicesWithMp4First)
{
    DialogOpenApng open;
    EXPECT_EQ(open.windowTitle(), QStringLiteral("Loading APNG Files"));
    EXPECT_TRUE(open.radioMp4->isChecked());
    EXPECT_FALSE(open.radioGif->isChecked());
    EXPECT_FALSE(open.radioLoad->isChecked());
    open.show();
    // On the indicator: a radio button takes clicks on its indicator and text only.
    QTest::mouseClick(open.radioLoad, Qt::LeftButton, {}, QPoint(6, open.radioLoad->height() / 2));
    EXPECT_TRUE(open.radioLoad->isChecked());
    EXPECT_FALSE(open.radioMp4->isChecked()) << "the choices exclude each other";
    QTest::mouseClick(open.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(open.result(), QDialog::Rejected);
}

} // namespace
