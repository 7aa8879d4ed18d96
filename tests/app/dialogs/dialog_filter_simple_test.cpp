/*
 * Runs the one-value filter dialogs through the shared fixture and checks their controls, preview
 * counts, remembered values and undo steps. A test passes Run a function that works the controls
 * and closes the dialog, then looks at what stayed behind in the statics, the pixels or the undo
 * list. Because the last values are static, tests that change them put the expected opening values
 * back at the end. Mosaic and poster preview on the change itself, noise only after a quiet period
 * that Tick lets pass.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "app/dialogs/dialog_filter_simple.h"
#include "app/widgets/small_widgets.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

TEST_F(FilterDialogs, MosaicAndPosterizeRememberAndPreviewAtOnce)
{
    Run<DialogFilterMosaic>([&](DialogFilterMosaic& d) {
        EXPECT_EQ(d.sizeSpin->value(), 16);
        // Opening the dialog already counts as one preview, so the counts below start from 1.
        EXPECT_EQ(d.previewCount(), 1);
        d.sizeSpin->setValue(8);
        EXPECT_EQ(d.previewCount(), 2);
        d.reject();
    });
    EXPECT_EQ(DialogFilterMosaic::gValue, 8); // stored on hide, cancelled or not

    Run<DialogFilterPoster>([&](DialogFilterPoster& d) {
        EXPECT_EQ(d.stepSpin->value(), 4);
        // The spin box clamps to 2..128: 1 becomes 2 and 500 becomes 128.
        d.stepSpin->setValue(1);
        EXPECT_EQ(d.stepSpin->value(), 2);
        d.stepSpin->setValue(500);
        EXPECT_EQ(d.stepSpin->value(), 128);
        // One preview from opening and one for each of the two changes, without any Tick in
        // between.
        EXPECT_EQ(d.previewCount(), 3);
        d.reject();
    });
    EXPECT_EQ(DialogFilterPoster::gValue, 128);
    // Restores the values that the opening checks above rely on, since the statics outlive the
    // test.
    DialogFilterMosaic::gValue = 16;
    DialogFilterPoster::gValue = 4;
}

TEST_F(FilterDialogs, NoiseStrengthAndQuietPeriod)
{
    Run<DialogFilterNoise>([&](DialogFilterNoise& d) {
        EXPECT_EQ(d.valueSlider->value(), 50);
        EXPECT_EQ(d.previewCount(), 1);
        d.valueSlider->setValue(255);
        // The strength is the slider position divided by 255.
        EXPECT_DOUBLE_EQ(d.strength(), 1.0);
        d.valueSlider->setValue(1);
        EXPECT_DOUBLE_EQ(d.strength(), 1.0 / 255);
        EXPECT_EQ(d.valueLabel->text(), "1");
        // After 500 ms the preview is still held back and the next millisecond releases it. The
        // two slider changes before it share that one preview.
        Tick(d, 500);
        EXPECT_EQ(d.previewCount(), 1);
        Tick(d, 1);
        EXPECT_EQ(d.previewCount(), 2);
        d.typeCombo->setCurrentIndex(1);
        Tick(d, 501);
        EXPECT_EQ(d.previewCount(), 3);
        d.reject();
    });
    // Rejecting the dialog does not discard the last slider position.
    EXPECT_EQ(DialogFilterNoise::gLastValue, 1);
    DialogFilterNoise::gLastValue = 50;
}

TEST_F(FilterDialogs, UnsharpMaskRadiusScale)
{
    DialogFilterUnsharpMask::gPosInit = false;
    Run<DialogFilterUnsharpMask>([&](DialogFilterUnsharpMask& d) {
        EXPECT_EQ(d.radiusSlider->value(), 4);
        EXPECT_DOUBLE_EQ(d.radiusValue(), 0.975);
        EXPECT_EQ(d.amountLabel->text(), "100 %");
        // The positions 4, 79 and 80 fit 0.5 + pos * 0.11875, giving 0.975, 9.88125 and 10. From
        // 80 to 200 the radius climbs from 10 to 300, much faster. The label cuts to two decimals
        // and drops trailing zeros, so 10 is not shown as 10.00.
        struct
        {
            int pos;
            double radius;
            const char* label;
        } cases[] = {{80, 10, "10"}, {79, 9.88125, "9.88"}, {200, 300, "300"}};
        for (const auto& c : cases) {
            d.radiusSlider->setValue(c.pos);
            EXPECT_NEAR(d.radiusValue(), c.radius, 1e-9);
            EXPECT_EQ(d.radiusLabel->text(), c.label);
        }
        d.radiusSlider->setValue(30);
        d.amountSlider->setValue(150);
        d.reject();
    });
    // A second opening takes over both positions although the first one was cancelled.
    Run<DialogFilterUnsharpMask>([&](DialogFilterUnsharpMask& d) {
        EXPECT_EQ(d.radiusSlider->value(), 30);
        EXPECT_EQ(d.amountSlider->value(), 150);
    });
    DialogFilterUnsharpMask::gLastAmount = 100;
}

// Each apply is one undo step under the front's label, and undo restores every pixel.
TEST_F(FilterDialogs, OneValueFiltersApplyAsOneStep)
{
    const uint64_t before = PixelHash();
    // The dialogs are unrelated types to Run, so each call is wrapped in a function that returns
    // the dialog result.
    struct
    {
        std::function<int()> run;
        const char* label;
    } cases[] = {
        {[&] { return Run<DialogFilterMosaic>([](DialogFilterMosaic& d) { d.accept(); }); },
         "Filter (Mosaic)"},
        {[&] { return Run<DialogFilterNoise>([](DialogFilterNoise& d) { d.accept(); }); }, "Filter (Noise)"},
        {[&] { return Run<DialogFilterPoster>([](DialogFilterPoster& d) { d.accept(); }); },
         "Filter (Poster)"},
        {[&] {
             return Run<DialogFilterUnsharpMask>([](DialogFilterUnsharpMask& d) {
                 d.radiusSlider->setValue(60);
                 d.accept();
             });
         },
         "Filter (UnsharpMask)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int steps = Undo().Count();
        // Taken anew for each filter, because each one works on the pixels the previous one left.
        const uint64_t last = PixelHash();
        EXPECT_EQ(c.run(), QDialog::Accepted);
        EXPECT_EQ(Undo().Count(), steps + 1);
        EXPECT_EQ(LastUndoLabel(), c.label);
        EXPECT_NE(PixelHash(), last);
    }
    // One undo per case; only if each apply was exactly one step does this lead back to the first
    // hash.
    for (size_t i = 0; i < std::size(cases); ++i)
        canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}

// Accepting either dialog must leave both the pixels and the undo count as they were; only the
// title and the angle label respond.
TEST_F(FilterDialogs, SwirlAndWaveApplyNothing)
{
    const uint64_t before = PixelHash();
    const int steps = Undo().Count();
    Run<DialogFilterSwirl>([&](DialogFilterSwirl& d) {
        EXPECT_EQ(d.windowTitle(), "Swirl");
        d.angleSlider->setValue(-90);
        EXPECT_EQ(d.angleLabel->text(), "-90 deg");
        d.accept();
    });
    Run<DialogFilterWave>([&](DialogFilterWave& d) {
        EXPECT_EQ(d.windowTitle(), "Wave");
        d.accept();
    });
    EXPECT_EQ(PixelHash(), before);
    EXPECT_EQ(Undo().Count(), steps);
}
