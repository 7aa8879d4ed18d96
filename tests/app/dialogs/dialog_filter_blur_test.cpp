/*
 * Checks the Gaussian and lens blur dialogs: slider scales, preview timing, undo and refusal
 * cases. Run() opens a dialog and hands it to the callback, and Tick() moves the test clock and
 * the dialog's timer on, so quiet periods are tested to the millisecond without real waiting.
 * Previews are judged by previewCount() or by the shown pixel, the layer itself by PixelHash().
 * Slider values live in statics and carry over from one opening to the next.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>

#include <cmath>

#include "app/dialogs/dialog_filter_blur.h"
#include "app/widgets/small_widgets.h"
#include "engine/view/view_info.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

TEST_F(FilterDialogs, GaussianScaleAndQuietPeriod)
{
    DialogFilterGauss::gPosInit = false;
    Run<DialogFilterGauss>([&](DialogFilterGauss& d) {
        // The scale is linear from 0.5 at position 0 to 10 at position 80: 0.5 + 29 * 9.5 / 80 =
        // 3.94375.
        EXPECT_EQ(d.valueSlider->value(), 29);
        EXPECT_NEAR(d.gaussValue(), 3.94375, 1e-9);
        EXPECT_EQ(d.valueLabel->text(), "3.94");
        EXPECT_EQ(d.previewCount(), 1); // drawn at opening
        struct
        {
            int pos;
            double radius;
            const char* label;
        } cases[] = {{0, 0.5, "0.50"}, {80, 10, "10"}, {100, 30, "30"}, {200, 500, "500"}};
        for (const auto& c : cases) {
            d.valueSlider->setValue(c.pos);
            EXPECT_DOUBLE_EQ(d.gaussValue(), c.radius);
            EXPECT_EQ(d.valueLabel->text(), c.label);
        }
        // The changes so far drew nothing because no tick ran. The quiet period of 500 ms must be
        // exceeded: at 500 the count stays, at 501 it rises.
        d.valueSlider->setValue(40);
        Tick(d, 500);
        EXPECT_EQ(d.previewCount(), 1);
        EXPECT_EQ(d.previewCount(), 1);
        Tick(d, 1);
        EXPECT_EQ(d.previewCount(), 2);
        // While the switch is off a change keeps waiting; switching on draws at once.
        d.previewCheck->click();
        EXPECT_EQ(d.previewCount(), 3);
        d.valueSlider->setValue(45);
        Tick(d, 501);
        EXPECT_EQ(d.previewCount(), 3);
        EXPECT_TRUE(d.isDirty());
        d.previewCheck->click();
        EXPECT_EQ(d.previewCount(), 4);
        d.reject();
    });
    // Cancelling still remembers the slider position.
    EXPECT_EQ(DialogFilterGauss::gLastValue, 45);
    Run<DialogFilterGauss>([&](DialogFilterGauss& d) { EXPECT_EQ(d.valueSlider->value(), 45); });
}

TEST_F(FilterDialogs, LensBlurPreviewsProgressivelyAndAppliesOneStep)
{
    DialogFilterLensBlur::gPosInit = false;
    const uint64_t before = PixelHash();
    const TBpp32 original = Shown(20, 20);
    const int steps = Undo().Count();
    Run<DialogFilterLensBlur>([&](DialogFilterLensBlur& d) {
        EXPECT_EQ(d.radiusSlider->value(), 26);
        // This scale starts at 1, not 0.5: 1 + 26 * 9 / 80 = 3.925, which the preview rounds to a
        // radius of 4.
        EXPECT_NEAR(d.radiusValue(), 3.925, 1e-9);
        EXPECT_EQ(d.radiusLabel->text(), "3.93");
        EXPECT_EQ(d.brightLabel->text(), "2.00");
        EXPECT_EQ(d.previewRadius(), 4);
        // The preview is computed in portions, one per tick; the bound of 20 keeps a stalled
        // computation from hanging the test.
        for (int i = 0; i < 20 && d.previewInProgress(); ++i)
            Tick(d, 50);
        EXPECT_FALSE(d.previewInProgress());
        EXPECT_FALSE(Shown(20, 20) == original);
        // Off shows the layer at once; on again takes up the computed rows, without a restart.
        const int row = d.lens.currentRow;
        d.previewCheck->click();
        EXPECT_TRUE(Shown(20, 20) == original);
        d.previewCheck->click();
        // An unchanged row shows that the finished result was reused.
        EXPECT_EQ(d.lens.currentRow, row);
        EXPECT_FALSE(Shown(20, 20) == original);
        // A change restarts the computation 300 ms later.
        d.radiusSlider->setValue(60);
        Tick(d, 300);
        EXPECT_FALSE(d.previewInProgress());
        Tick(d, 1);
        // Position 60 is 1 + 60 * 9 / 80 = 7.75, so the new preview runs with 8.
        EXPECT_EQ(d.previewRadius(), int(std::lround(d.radiusValue())));
        // Accepted without another tick, so the apply cannot depend on a preview of the last
        // value.
        d.radiusSlider->setValue(26);
        d.accept();
    });
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_NE(PixelHash(), before);
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}

// At a zoom of 1/4 the preview radius is scaled and rounded half away from zero.
TEST_F(FilterDialogs, LensBlurPreviewRadiusFollowsTheWorkScale)
{
    canvas->Canvas()->View()->Info()->SetZoom(0.25);
    Run<DialogFilterLensBlur>([&](DialogFilterLensBlur& d) {
        d.radiusSlider->setValue(100); // radius 30
        // Called directly to skip the wait after a change. 30 / 4 = 7.5 gives 8 and 10 / 4 = 2.5
        // gives 3, where rounding half to even would give 2.
        d.InitProgressPreview();
        EXPECT_EQ(d.previewRadius(), 8);
        d.radiusSlider->setValue(80); // radius 10
        d.InitProgressPreview();
        EXPECT_EQ(d.previewRadius(), 3);
    });
}

TEST_F(FilterDialogs, LensBlurLeavesAGreyLayerAlone)
{
    int index = -1;
    E().AddLayer8(true, false, 0, &index);
    ASSERT_GE(index, 0);
    E().SetActive(index);
    // Counted after the layer was added, so a difference could come only from the dialog.
    const int steps = Undo().Count();
    Run<DialogFilterLensBlur>([&](DialogFilterLensBlur& d) {
        Tick(d, 50);
        d.accept();
    });
    EXPECT_EQ(Undo().Count(), steps);
}

// When its undo step cannot be stored, the lens blur changes nothing and says so.
TEST_F(FilterDialogs, LensBlurWithARefusedRecordChangesNothing)
{
    const uint64_t before = PixelHash();
    bool refused = false;
    RunRefusingTheRecord<DialogFilterLensBlur>([](DialogFilterLensBlur& d) { d.radiusSlider->setValue(60); },
                                               &refused);
    // Without this check the test would also pass if no allocation had been refused at all.
    ASSERT_TRUE(refused) << "the record asked for no memory";
    EXPECT_EQ(modal.pending(), 0) << "the warning was shown";
    EXPECT_EQ(PixelHash(), before);
    // Undoing afterwards must not change pixels either, so no partly filled record may take
    // effect.
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}
