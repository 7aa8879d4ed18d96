#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "app/dialogs/dialog_filter_motion_blur.h"
#include "app/dialogs/dialog_filter_pickers.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/small_widgets.h"
#include "engine/view/view_info.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"
#include "tests/support/alloc_refusal.h"

using namespace vesk;
using vesk::test::FilterDialogs;

// The canvas preview blurs over the intensity times the work copies' scale, one pixel below two; it is off
// at opening and shows the layer unfiltered until Preview is ticked.
TEST_F(FilterDialogs, MotionBlurPreviewDistanceFollowsTheWorkScale)
{
    canvas->Canvas()->View()->Info()->SetZoom(0.25);
    Run<DialogFilterMotionBlur>([&](DialogFilterMotionBlur& d) {
        EXPECT_FALSE(d.previewCheck->isChecked());
        EXPECT_EQ(DialogFilterMotionBlur::gMotionBlurDialog, &d);
        const struct
        {
            int px, distance;
        } cases[] = {{6, 1}, {8, 2}, {20, 5}};
        for (const auto& c : cases) {
            d.strengthSlider->setValue(c.px);
            EXPECT_EQ(d.previewDistance(), c.distance) << c.px;
        }
        EXPECT_EQ(d.valueLabel->text(), "20");
    });
}

// The thumbnail is blurred on paint; the intensity is remembered for the next opening, the direction not;
// OK blurs the layer as one undo step along the chosen direction.
TEST_F(FilterDialogs, MotionBlurThumbnailMemoryAndApply)
{
    DialogFilterMotionBlur::gPx = 10;
    const uint64_t before = PixelHash();
    const int head = Undo().Head();
    Run<DialogFilterMotionBlur>([&](DialogFilterMotionBlur& d) {
        const QImage first = d.preview->grab().toImage();
        EXPECT_EQ(d.preview->lastDistance, 23) << "10 px of a 64-pixel layer in a 150-pixel thumbnail";
        d.strengthSlider->setValue(60);
        EXPECT_EQ(DialogFilterMotionBlur::gPx, 60);
        EXPECT_NE(d.preview->grab().toImage(), first);
        EXPECT_EQ(d.preview->lastDistance, 140);
        d.dirPicker->setDir(1.0);
        d.accept();
    });
    EXPECT_NE(PixelHash(), before);
    EXPECT_EQ(Undo().Head(), head + 1);
    Run<DialogFilterMotionBlur>([&](DialogFilterMotionBlur& d) {
        EXPECT_EQ(d.strengthSlider->value(), 60);
        EXPECT_EQ(d.getDirection(), 0.0);
    });
    EXPECT_EQ(DialogFilterMotionBlur::gMotionBlurDialog, nullptr);
}

// Ticking Preview blurs the work copy; unticking shows the layer again at once.
TEST_F(FilterDialogs, MotionBlurPreviewSwitch)
{
    Run<DialogFilterMotionBlur>([&](DialogFilterMotionBlur& d) {
        d.strengthSlider->setValue(12);
        const TBpp32 layer = E().ActiveLayer()->Img32().PixelGet(30, 30);
        d.previewCheck->click();
        ASSERT_TRUE(d.previewCheck->isChecked());
        int changed = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                changed += Shown(x, y).Word() != E().ActiveLayer()->Img32().PixelGet(x, y).Word();
        EXPECT_GT(changed, 100);
        d.previewCheck->click();
        EXPECT_EQ(Shown(30, 30), layer);
    });
}

// When the undo step cannot be recorded the layer is left as it was, the step left behind restores
// nothing and the failure warning says so.
TEST_F(FilterDialogs, MotionBlurRefusedRecordChangesNothing)
{
    const uint64_t before = PixelHash();
    bool refused = false;
    RunRefusingTheRecord<DialogFilterMotionBlur>(
        [](DialogFilterMotionBlur& d) { d.strengthSlider->setValue(30); }, &refused);
    ASSERT_TRUE(refused) << "the record asked for no memory";
    EXPECT_EQ(modal.pending(), 0) << "the warning was shown";
    EXPECT_EQ(PixelHash(), before);
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before) << "the refused step holds nothing to restore";
}
