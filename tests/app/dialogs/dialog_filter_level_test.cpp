/*
 * Opens the level dialog in its two modes and reads its state directly, without the menu. Handles
 * are moved by SetPos on the bars, and Gamma and Info then give the values that follow from the
 * positions. Inside each Run the lambda works on the open dialog; the checks after Run look at
 * what the closed dialog left behind.
 */
#include <gtest/gtest.h>

#include <QLabel>

#include "app/dialogs/dialog_filter_level.h"
#include "app/widgets/track_bar_widgets.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

namespace {

DialogFilterLevel* Levels()
{
    return new DialogFilterLevel(0, nullptr);
}

} // namespace

// Moving only the ends keeps the midtone in the middle and gamma at 1; the midtone alone sets gamma.
TEST_F(FilterDialogs, LevelsGammaFollowsTheMidtone)
{
    Run<DialogFilterLevel>(Levels, [&](DialogFilterLevel& d) {
        CMultiTrackBar& bar = d.inputBar->bar;
        EXPECT_DOUBLE_EQ(d.Gamma(), 1.0);
        // What a drag of an outer handle does to the midtone.
        bar.SetPos(0, 20);
        // Puts handle 1 halfway between its neighbours: (20 + 255) / 2 = 137.5, kept as a
        // fraction.
        bar.SetMiddle(1);
        EXPECT_DOUBLE_EQ(d.Gamma(), 1.0);
        EXPECT_EQ(bar.Pos(1), (20 + 255) / 2.0);
        bar.SetPos(0, 0);
        // The scale is not even around 128: 64 steps down halve gamma, 64 steps up triple it.
        struct
        {
            double mid, gamma;
        } cases[] = {{64, 0.5}, {192, 3.0}, {128, 1.0}};
        for (const auto& c : cases) {
            bar.SetPos(1, c.mid);
            EXPECT_DOUBLE_EQ(d.Gamma(), c.gamma) << c.mid;
            EXPECT_DOUBLE_EQ(d.Info().gamma, c.gamma);
        }
        bar.SetPos(1, 64);
        // Info gives positions as fractions of 255, so 51 becomes 51 / 255 = 0.2.
        d.outputBar->bar.SetPos(0, 51);
        const CLevelTableInfo info = d.Info();
        EXPECT_DOUBLE_EQ(info.inputMiddle, 64.0 / 255);
        EXPECT_DOUBLE_EQ(info.outputBlack, 0.2);
        // A handle event previews at once.
        const int drawn = d.previewCount();
        d.inputBar->moveCallback();
        EXPECT_EQ(d.previewCount(), drawn + 1);
        d.accept();
    });
    EXPECT_EQ(LastUndoLabel(), "Filter (Level)");

    // Reopened, the handles start over.
    Run<DialogFilterLevel>(Levels, [&](DialogFilterLevel& d) {
        EXPECT_EQ(d.inputBar->bar.Pos(0), 0);
        EXPECT_EQ(d.inputBar->bar.Pos(1), 128);
        EXPECT_EQ(d.inputBar->bar.Pos(2), 255);
        EXPECT_EQ(d.outputBar->bar.Pos(1), 255);
    });
    // The callbacks find no deleted dialog.
    EXPECT_EQ(DialogFilterLevel::gDialogLevel, nullptr);
    gLevelTrackChanged();
}

// Mode 1 hides the output row and ignores its bar: moved to 100, it still yields the full output
// range 0 to 1. Accepting records a step with a label of its own.
TEST_F(FilterDialogs, LineExtractionHasNoOutputRow)
{
    Run<DialogFilterLevel>([] { return new DialogFilterLevel(1, nullptr); },
                           [&](DialogFilterLevel& d) {
                               EXPECT_EQ(d.windowTitle(), "Extracting Lines");
                               EXPECT_FALSE(d.outputBar->isVisible());
                               d.outputBar->bar.SetPos(0, 100);
                               EXPECT_EQ(d.Info().outputBlack, 0.0);
                               EXPECT_EQ(d.Info().outputWhite, 1.0);
                               d.inputBar->bar.SetPos(0, 60);
                               d.accept();
                           });
    EXPECT_EQ(LastUndoLabel(), "Filter (LineExt)");
}

// Columns of bins below the black point are shaded, the others not.
TEST_F(FilterDialogs, HistogramShadesBelowTheBlackPoint)
{
    Run<DialogFilterLevel>(Levels, [&](DialogFilterLevel& d) {
        WidgetHistogram& h = *d.histogramView;
        const int width = h.picture.Width();
        ASSERT_GT(width, 64);
        uint64_t counted = 0;
        // Each pixel falls in one red bin, so the bins add up to the 64 x 64 layer, 4096.
        for (const uint64_t n : h.histogram.red)
            counted += n;
        EXPECT_EQ(counted, 64u * 64u);
        // First picture column of a bin, rounded up: at width 300 bin 10 gives (3000 + 255) / 256
        // = 12.
        auto column = [&](int bin) { return (bin * width + 255) / 256; };
        // With the black point at 0 no bin lies below it, which gives the unshaded colours to
        // compare with.
        h.UpdateView(0, 255);
        const uint32_t low = h.picture.PixelGet(column(10), 0).Word(),
                       edge = h.picture.PixelGet(column(49), 0).Word(),
                       mid = h.picture.PixelGet(column(100), 0).Word();
        // Bin 49 is the last one below 50 and must change; bin 100 must not.
        h.UpdateView(50, 255);
        EXPECT_NE(h.picture.PixelGet(column(10), 0).Word(), low);
        EXPECT_NE(h.picture.PixelGet(column(49), 0).Word(), edge);
        EXPECT_EQ(h.picture.PixelGet(column(100), 0).Word(), mid);
    });
}
