/*
 * Checks how the export dialogs for animated GIF, MP4 and APNG turn widget state into numbers. A
 * test either sets a dialog's static members, builds the dialog and looks at its widgets, or
 * changes a widget and reads the result. The statics outlive the dialogs, so the tests that depend
 * on them set them first.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "app/export/animation_dialogs.h"
#include "tests/app/support/ui_harness.h"

namespace {

class AnimationDialogs : public vesk::test::UiTest
{
};

TEST_F(AnimationDialogs, TheTypedFrameRateIsReadSafely)
{
    DialogAGIF gif;
    EXPECT_EQ(gif.getFps(), 12) << "starts at 12";
    // Numbers are clamped to 1..120. Text that does not parse as an int, the eleven-digit number
    // included, gives 8 and not the starting 12.
    const struct
    {
        const char* text;
        int fps;
    } cases[] = {{"0", 1}, {"-5", 1}, {"500", 120}, {"abc", 8}, {"", 8}, {"24", 24}, {"99999999999", 8}};
    for (const auto& c : cases) {
        gif.findChild<QComboBox*>()->setCurrentText(QString::fromLatin1(c.text));
        EXPECT_EQ(gif.getFps(), c.fps) << c.text;
    }
    DialogMP4 mp4;
    mp4.setFps(30);
    EXPECT_EQ(mp4.getFps(), 30);
}

TEST_F(AnimationDialogs, TheBitRateChoiceIsKeptForTheRun)
{
    // A stored 2 shows as "3", so the static is not the rate itself.
    DialogMP4::gBps = 2;
    {
        DialogMP4 mp4;
        EXPECT_EQ(mp4.comboBps->currentText(), QStringLiteral("3"));
        EXPECT_EQ(mp4.getBps(), 3000000);
        mp4.comboBps->setCurrentText(QStringLiteral("7"));
        EXPECT_EQ(mp4.getBps(), 7000000);
    }
    DialogMP4 again;
    EXPECT_EQ(again.comboBps->currentText(), QStringLiteral("7"));
}

TEST_F(AnimationDialogs, TheLoopCountIsOnlyAskedWithoutInfiniteLoop)
{
    DialogAPNG::gInfiniteLoop = true;
    DialogAPNG::gLoopCount = 4;
    DialogAPNG::gTrans = true;
    DialogAPNG apng;
    EXPECT_TRUE(apng.getTransparent());
    EXPECT_EQ(apng.spinLoop->value(), 4);
    EXPECT_FALSE(apng.spinLoop->isEnabled());
    EXPECT_FALSE(apng.labelLoop->isEnabled());
    apng.checkInfinite->setChecked(false);
    EXPECT_TRUE(apng.spinLoop->isEnabled());
    EXPECT_TRUE(apng.labelLoop->isEnabled());
    apng.spinLoop->setValue(500);
    EXPECT_EQ(apng.spinLoop->value(), 100);
    DialogAPNG::gTrans = false;
}

} // namespace
