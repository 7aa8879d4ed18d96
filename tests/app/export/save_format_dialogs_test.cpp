/*
 * Checks the questions asked before a flat image is saved. NAskFlatSaveOptions() picks a dialog by
 * file extension, presets it from its two in/out arguments and writes the answers back when the
 * dialog is accepted. As the call does not return until the dialog is closed, each case first
 * registers a handler that inspects, operates and closes it. The last test looks at the dialogs
 * directly, without that call.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QRadioButton>
#include <QSlider>

#include "app/export/save_format_dialogs.h"
#include "tests/app/support/ui_harness.h"

namespace {

class SaveFormatDialogs : public vesk::test::UiTest
{
};

// The save routine's presets reach the dialog and the user's choice comes back; Cancel ends the save.
TEST_F(SaveFormatDialogs, TheFormatDialogAsksAndAnswers)
{
    // In the first row a transparent PNG preset is flipped to opaque, and the quality of -1 passes
    // through untouched because that dialog has no slider. In the "jpeg" row a quality of 200
    // comes back as 100. The output columns are compared for accepted rows only.
    struct
    {
        const char* ext;
        bool transparentIn;
        int qualityIn;
        bool flip;  // the user picks the other radio button
        int moveTo; // the user moves the slider here (0: leaves it)
        bool accepted;
        bool transparentOut;
        int qualityOut;
        const char* dialogClass;
    } cases[] = {
        {"png", true, -1, true, 0, true, false, -1, "DialogPng"},
        {"png", false, -1, false, 0, true, false, -1, "DialogPng"},
        {"webp", true, 90, false, 40, true, true, 40, "DialogWebP"},
        {"webp", false, 90, true, 0, true, true, 90, "DialogWebP"},
        {"jpg", false, 95, false, 60, true, false, 60, "DialogJpeg"},
        {"jpe", false, 95, false, 0, true, false, 95, "DialogJpeg"},
        {"jpeg", false, 200, false, 0, true, false, 100, "DialogJpeg"}, // out of range: nearest end
        {"jpg", false, 95, false, 60, false, false, 95, "DialogJpeg"},
    };
    for (const auto& c : cases) {
        // Stays false unless the handler runs, so the check after the call also proves that a
        // dialog appeared.
        bool sawPreset = false;
        modal.answer([&](QWidget* w) {
            EXPECT_STREQ(w->metaObject()->className(), c.dialogClass);
            auto radios = w->findChildren<QRadioButton*>();
            if (!radios.isEmpty()) {
                // The first radio button means transparent and the second opaque. Both are
                // compared, so a dialog with neither button checked fails as well.
                sawPreset =
                    radios[0]->isChecked() == c.transparentIn && radios[1]->isChecked() != c.transparentIn;
                // Picks the button that the preset left unchecked: index 1 for a transparent
                // preset, index 0 for an opaque one.
                if (c.flip) radios[c.transparentIn ? 1 : 0]->setChecked(true);
            } else {
                sawPreset = true;
            }
            if (auto* slider = w->findChild<QSlider*>()) {
                if (c.moveTo) slider->setValue(c.moveTo);
                bool labelled = false;
                for (QLabel* l : w->findChildren<QLabel*>())
                    labelled |= l->text() == QString::number(slider->value());
                EXPECT_TRUE(labelled) << "the value label follows the slider";
            }
            if (c.accepted)
                static_cast<QDialog*>(w)->accept();
            else
                static_cast<QDialog*>(w)->reject();
        });
        bool transparent = c.transparentIn;
        int quality = c.qualityIn;
        EXPECT_EQ(NAskFlatSaveOptions(nullptr, QString::fromLatin1(c.ext), transparent, quality), c.accepted)
            << c.ext;
        EXPECT_TRUE(sawPreset) << c.ext;
        if (c.accepted) {
            EXPECT_EQ(transparent, c.transparentOut) << c.ext;
            EXPECT_EQ(quality, c.qualityOut) << c.ext;
        }
    }
    // A bitmap has nothing to ask.
    bool transparent = false;
    int quality = -1;
    EXPECT_TRUE(NAskFlatSaveOptions(nullptr, QStringLiteral("bmp"), transparent, quality));
    // No handler was registered for the bitmap, and none may be left over from the loop either.
    EXPECT_EQ(modal.pending(), 0);
}

TEST_F(SaveFormatDialogs, OnlyTheJpegAndWebPDialogsHaveAQualityRow)
{
    DialogPng png;
    DialogWebP webp;
    DialogJpeg jpeg;
    DialogPsd psd;
    EXPECT_EQ(png.findChild<QSlider*>(), nullptr);
    EXPECT_EQ(psd.findChild<QSlider*>(), nullptr);
    // An ASSERT, because the next check dereferences the slider.
    ASSERT_NE(jpeg.findChild<QSlider*>(), nullptr);
    EXPECT_EQ(jpeg.findChild<QSlider*>()->minimum(), 5);
    EXPECT_EQ(webp.findChild<QSlider*>()->maximum(), 100);
    EXPECT_TRUE(psd.SaveAsRGB()) << "starts checked every time";
    EXPECT_FALSE(DialogPsd::NeedRgbOption(nullptr));
}

} // namespace
