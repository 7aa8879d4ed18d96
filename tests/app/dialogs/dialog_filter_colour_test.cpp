/*
 * Checks the colour filter dialogs: opening position, preview timing, remembered choices, and
 * applying as one undo step. Run() opens a dialog and passes it to the callback, which sets
 * widgets, moves the test clock with Tick() and accepts or rejects. Previews alter what Shown()
 * reads, while PixelHash() covers the layer and must change only on OK. Several choices are kept
 * in static members that outlive the dialogs, so tests set them first or put them back at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/dialogs/dialog_filter_colour.h"
#include "app/widgets/progress.h"
#include "app/widgets/small_widgets.h"
#include "engine/base/system_settings.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;
using vesk::test::TestClock;

namespace {

// On selects the mode that draws on the next tick after a change, off the one that waits until the
// changes have stopped.
void SetDelayed(CDovidEngine& e, bool on)
{
    e.System()->viewDelay = on ? 1 : 0;
}

} // namespace

// The first opening centres on the main window; a moved and cancelled dialog reopens where it was left.
TEST_F(FilterDialogs, PositionIsCentredFirstAndThenRemembered)
{
    // The flag is static, so an earlier opening in the same process would otherwise have set it
    // already.
    DialogFilterBright::gPosInit = false;
    QPoint opened, moved(40, 30);
    Run<DialogFilterBright>([&](DialogFilterBright& d) {
        opened = d.pos();
        const QRect m = w.geometry(), g = d.geometry();
        // QRect::right() is left + width - 1, and both halves are integer divisions, so the terms
        // must be formed exactly like this. A main window at 0 with width 800 gives 799 / 2 = 399,
        // a dialog 301 wide gives 300 / 2 = 150, and the dialog opens at 249.
        EXPECT_EQ(opened.x(), (m.left() + m.right()) / 2 - (g.right() - g.left()) / 2);
        EXPECT_EQ(opened.y(), (m.top() + m.bottom()) / 2 - (g.bottom() - g.top()) / 2);
        d.move(moved);
        d.reject();
    });
    EXPECT_TRUE(DialogFilterBright::gPosInit);
    Run<DialogFilterBright>([&](DialogFilterBright& d) { EXPECT_EQ(d.pos(), moved); });
}

// Performance mode draws 51 ms after the last change, once, on the next tick; response mode draws once per
// tick that saw a change; no tick draws without one.
TEST_F(FilterDialogs, DeferredPreviewFollowsTheViewPriority)
{
    for (const bool delayed : {false, true}) {
        SCOPED_TRACE(delayed);
        SetDelayed(E(), delayed);
        Run<DialogFilterBright>([&](DialogFilterBright& d) {
            ASSERT_NE(d.timerId(), 0);
            EXPECT_EQ(d.previewCount(), 0); // nothing drawn at opening
            Tick(d);
            EXPECT_EQ(d.previewCount(), 0);
            // In performance mode the second change restarts the wait: the next tick comes 80 ms
            // after the first change but only 50 ms after the second, and draws nothing; one more
            // millisecond makes 51 and draws once for both. In response mode the ticks at 30 and
            // 80 ms draw once each.
            d.brightSlider->setValue(20);
            Tick(d, 30);
            EXPECT_EQ(d.previewCount(), delayed ? 1 : 0);
            d.brightSlider->setValue(25);
            Tick(d, 50);
            EXPECT_EQ(d.previewCount(), delayed ? 2 : 0);
            Tick(d, 1);
            EXPECT_EQ(d.previewCount(), delayed ? 2 : 1);
            Tick(d);
            EXPECT_EQ(d.previewCount(), delayed ? 2 : 1);
        });
    }
    // Leaves performance mode set, the first of the two modes tried.
    SetDelayed(E(), false);
}

// Previews change only what the canvas shows: unticking the switch shows the layer at once, Cancel keeps
// every pixel and the history; OK is one undo step whose undo restores every pixel.
TEST_F(FilterDialogs, CancelKeepsTheLayerAndOkIsOneUndoStep)
{
    const uint64_t before = PixelHash();
    const int steps = Undo().Count();
    const TBpp32 original = Shown(10, 10);
    Run<DialogFilterBright>([&](DialogFilterBright& d) {
        d.brightSlider->setValue(60);
        // 100 ms is well past the quiet period, so this one tick draws the preview.
        Tick(d, 100);
        EXPECT_FALSE(Shown(10, 10) == original);
        d.previewCheck->click();
        EXPECT_TRUE(Shown(10, 10) == original);
        d.previewCheck->click();
        EXPECT_FALSE(Shown(10, 10) == original);
        d.reject();
    });
    EXPECT_EQ(PixelHash(), before);
    EXPECT_EQ(Undo().Count(), steps);
    EXPECT_TRUE(Shown(10, 10) == original);

    // No tick runs before OK, so the result must come from the slider value and not from an
    // earlier preview.
    EXPECT_EQ(Run<DialogFilterBright>([&](DialogFilterBright& d) {
                  d.brightSlider->setValue(60);
                  d.accept();
              }),
              QDialog::Accepted);
    EXPECT_NE(PixelHash(), before);
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_EQ(LastUndoLabel(), "Filter (Brightness/Contrast)");
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}

// A tick waiting in the queue when OK is pressed draws nothing while the apply pumps events.
TEST_F(FilterDialogs, NoPreviewRunsDuringTheApply)
{
    Run<DialogFilterBright>([&](DialogFilterBright& d) {
        d.brightSlider->setValue(30);
        // The clock passes the quiet period so that a preview is due, and posting the event
        // instead of calling Tick() leaves it waiting in the queue.
        TestClock::Advance(1000);
        QCoreApplication::postEvent(&d, new QTimerEvent(d.timerId()));
        // Read before accept(), so a draw at any later point would show up as a difference.
        const int drawn = d.previewCount();
        d.accept();
        // Runs the apply while the posted event is still around; processEvents() then delivers
        // whatever is left in the queue.
        d.Filter();
        QCoreApplication::processEvents();
        EXPECT_EQ(d.previewCount(), drawn);
        // Accepting stops the timer, which leaves the id at 0.
        EXPECT_EQ(d.timerId(), 0);
    });
}

TEST_F(FilterDialogs, BrightnessAndHueValues)
{
    // Brightness shows the slider value with its sign, and zero without one. The other label is
    // relative to a neutral 100: 37 gives -63 and 150 gives +50.
    struct
    {
        int v;
        const char* bright;
        const char* hue;
    } labels[] = {{37, "+37", "-63"}, {-5, "-5", "-105"}, {0, "0", "-100"}, {150, "+150", "+50"}};
    for (const auto& l : labels) {
        EXPECT_EQ(DialogFilterBright::labelStr(l.v), l.bright);
        EXPECT_EQ(DialogFilterHue::labelStr(l.v), l.hue);
    }

    DialogFilterHue::gColorSpace = 0;
    Run<DialogFilterHue>([&](DialogFilterHue& d) {
        d.hueSlider->setValue(-90);
        d.sSlider->setValue(150);
        // Negative angles wrap by a full turn: -90 + 360 = 270, and -180 becomes 180.
        EXPECT_EQ(d.hueValue(), 270);
        EXPECT_EQ(d.hueLabel->text(), "-90");
        EXPECT_EQ(d.sLabel->text(), "+50");
        d.hueSlider->setValue(-180);
        EXPECT_EQ(d.hueValue(), 180);
        // Picking a colour space redraws at once.
        const int drawn = d.previewCount();
        d.spaceCombo->setCurrentIndex(2);
        // QComboBox emits activated() only for a user's choice, not for setCurrentIndex(), so the
        // test emits it itself.
        Q_EMIT d.spaceCombo->activated(2);
        EXPECT_EQ(d.previewCount(), drawn + 1);
        d.reject();
    });
    // The colour space is remembered even after Cancel, while the three sliders return to their
    // neutral values 0, 100 and 100.
    EXPECT_EQ(DialogFilterHue::gColorSpace, 2);
    Run<DialogFilterHue>([&](DialogFilterHue& d) {
        EXPECT_EQ(d.spaceCombo->currentIndex(), 2);
        EXPECT_EQ(d.hueSlider->value(), 0);
        EXPECT_EQ(d.sSlider->value(), 100);
        EXPECT_EQ(d.vSlider->value(), 100);
    });
    // Each colour space applies under its own label.
    const char* undoLabels[] = {"Filter (HCL)", "Filter (HLS2)", "Filter (HSV)"};
    for (int space = 0; space < 3; ++space) {
        DialogFilterHue::gColorSpace = space;
        Run<DialogFilterHue>([&](DialogFilterHue& d) {
            d.hueSlider->setValue(40);
            d.accept();
        });
        EXPECT_EQ(LastUndoLabel(), undoLabels[space]);
    }
    // Puts the static back to the value the test started from.
    DialogFilterHue::gColorSpace = 0;
}

TEST_F(FilterDialogs, ColourBalanceFillsTheRecordAndResetsAtOnce)
{
    const uint64_t before = PixelHash();
    Run<DialogFilterColorBalance>([&](DialogFilterColorBalance& d) {
        // The sign of a slider picks one of two opposite members and the other stays 0, so amounts
        // are stored as positive numbers: -40 becomes cyan 40 with red 0, and +30 becomes green 30
        // with magenta 0.
        d.sliders[0]->setValue(-40);
        d.sliders[1]->setValue(30);
        d.sliders[2]->setValue(-7);
        const TColorBalance b = d.Balance();
        EXPECT_EQ(b.cyan, 40);
        EXPECT_EQ(b.red, 0);
        EXPECT_EQ(b.green, 30);
        EXPECT_EQ(b.magenta, 0);
        EXPECT_EQ(b.yellow, 7);
        EXPECT_EQ(b.blue, 0);
        EXPECT_EQ(d.labels[0]->text(), "-40");
        // The quiet period is 400 ms.
        Tick(d, 400);
        EXPECT_EQ(d.previewCount(), 0);
        Tick(d, 1);
        EXPECT_EQ(d.previewCount(), 1);
        d.resetButton->click();
        // Reset draws without waiting for a tick.
        EXPECT_EQ(d.previewCount(), 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(d.sliders[i]->value(), 0);
        // A real change is needed before OK, since the reset has just brought the sliders back to
        // 0.
        d.sliders[0]->setValue(80);
        d.accept();
    });
    EXPECT_NE(PixelHash(), before);
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}

TEST_F(FilterDialogs, ChannelPresetsAndResetAreRemembered)
{
    Run<DialogFilterChannelOp>([&](DialogFilterChannelOp& d) {
        // This preset puts the inverted average in the first combo and the constant 0 in the other
        // three.
        d.presetCombo->setCurrentIndex(4);
        Q_EMIT d.presetCombo->activated(4);
        EXPECT_EQ(d.combos[0]->currentText(), "255 - (RGB Average)");
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(d.combos[i]->currentText(), "0");
        d.reject();
    });
    Run<DialogFilterChannelOp>([&](DialogFilterChannelOp& d) {
        // The combos come back as they were left, although the dialog was cancelled: entry 11 is
        // the inverted average and entry 8 the constant 0. The preset list itself starts again at
        // its first entry.
        EXPECT_EQ(d.combos[0]->currentIndex(), 11);
        EXPECT_EQ(d.combos[1]->currentIndex(), 8);
        EXPECT_EQ(d.presetCombo->currentIndex(), 0);
        d.resetButton->click();
        // Reset assigns source i to channel i, so every channel is taken from itself.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d.combos[i]->currentIndex(), i);
    });
    // The reset choices have reached the statics, 0 from the first combo and 3 from the last.
    EXPECT_EQ(DialogFilterChannelOp::gIndexA, 0);
    EXPECT_EQ(DialogFilterChannelOp::gIndexB, 3);
}

TEST_F(FilterDialogs, ChromaticAberrationStartsAtFiveAndZeroOffsetsRecordNothing)
{
    const int steps = Undo().Count();
    Run<DialogFilterChromaticAbe>([&](DialogFilterChromaticAbe& d) {
        EXPECT_EQ(d.xLabel->text(), "5");
        EXPECT_EQ(d.yLabel->text(), "0");
        EXPECT_EQ(d.previewCount(), 1); // drawn at opening
        // With both offsets at 0 nothing would move, so OK adds no undo step, yet the zero is
        // still remembered for the next opening.
        d.xSlider->setValue(0);
        d.accept();
    });
    EXPECT_EQ(Undo().Count(), steps);
    EXPECT_EQ(DialogFilterChromaticAbe::gX, 0);
    Run<DialogFilterChromaticAbe>([&](DialogFilterChromaticAbe& d) {
        d.xSlider->setValue(3);
        d.accept();
    });
    EXPECT_EQ(Undo().Count(), steps + 1);
    EXPECT_EQ(LastUndoLabel(), "Filter (ChromaticAb)");
    // Restores the starting offsets, because other openings in this process read the same statics.
    DialogFilterChromaticAbe::gX = 5;
    DialogFilterChromaticAbe::gY = 0;
}

// When its undo step cannot be stored, colour balance changes nothing and says so.
TEST_F(FilterDialogs, ColourBalanceWithARefusedRecordChangesNothing)
{
    const uint64_t before = PixelHash();
    const int steps = Undo().Count();
    bool refused = false;
    RunRefusingTheRecord<DialogFilterColorBalance>(
        [](DialogFilterColorBalance& d) { d.sliders[0]->setValue(80); }, &refused);
    // Makes sure a refusal really happened; otherwise unchanged pixels would prove nothing.
    ASSERT_TRUE(refused) << "the record asked for no memory";
    // The answer queued for the warning is used up only if the message box opened.
    EXPECT_EQ(modal.pending(), 0) << "the warning was shown";
    EXPECT_EQ(PixelHash(), before);
    // One entry may remain in the history, but undoing it must leave the pixels as they were.
    EXPECT_LE(Undo().Count(), steps + 1);
    canvas->Canvas()->OnUndo();
    EXPECT_EQ(PixelHash(), before);
}
