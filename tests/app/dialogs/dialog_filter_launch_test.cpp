/*
 * Triggers the Filter menu's actions and checks which dialog opens and what stays behind once it
 * closes. Each round arms modal.answer first and triggers the action afterwards; the callback gets
 * the open dialog and ends it with reject or accept. The layer is compared by pixel hash and the
 * history by undo head, both read before the first trigger.
 */
#include <gtest/gtest.h>

#include <QAction>

#include <string>

#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_filter_blur.h"
#include "app/shell/main_window_form.h"
#include "engine/input/event.h"
#include "tests/app/dialogs/filter_dialog_fixture.h"

using namespace vesk;
using vesk::test::FilterDialogs;

// Each Filter menu entry opens its own dialog through the main window's start-up and the launcher road;
// Cancel leaves the layer as it was, ends the preview and keeps the undo history.
TEST_F(FilterDialogs, MenuEntriesOpenTheirDialogs)
{
    MainWindowForm* ui = w.form();
    // Level and Extract expect the same class, so this table can't tell those two apart.
    const struct
    {
        QAction* action;
        const char* dialog;
    } cases[] = {
        {ui->action_FilterLevel, "DialogFilterLevel"},
        {ui->action_FilterExtract, "DialogFilterLevel"},
        {ui->action_FilterBright, "DialogFilterBright"},
        {ui->action_FilterHue, "DialogFilterHue"},
        {ui->action_FilterColorBalance, "DialogFilterColorBalance"},
        {ui->action_FilterChannelOp, "DialogFilterChannelOp"},
        {ui->action_FilterChromaticAberration, "DialogFilterChromaticAbe"},
        {ui->action_FilterGauss, "DialogFilterGauss"},
        {ui->action_FilterLensBlur, "DialogFilterLensBlur"},
        {ui->action_FilterMotionBlur, "DialogFilterMotionBlur"},
        {ui->action_FilterToneCurve, "DialogFilterToneCurve"},
        {ui->action_FilterMosaic, "DialogFilterMosaic"},
        {ui->action_FilterNoise, "DialogFilterNoise"},
        {ui->action_FilterPoster, "DialogFilterPoster"},
        {ui->action_FilterUnsharpMask, "DialogFilterUnsharpMask"},
        {ui->action_FilterSwirl, "DialogFilterSwirl"},
        {ui->action_FilterWave, "DialogFilterWave"},
        {ui->action_FilterWagara, "DialogFilterWagara"},
        {ui->action_FilterLineConcent, "DialogFilterLineConcent"},
        {ui->action_FilterLineRyusen, "DialogFilterLineRyusen"},
        {ui->action_FilterLineUrchin, "DialogFilterLineUrchin"},
    };
    const uint64_t before = PixelHash();
    const int head = Undo().Head();
    for (const auto& c : cases) {
        w.updateFilterMenu();
        // A disabled QAction ignores trigger(), so the entry is enabled by hand whatever
        // updateFilterMenu decided.
        c.action->setEnabled(true);
        // Declared inside the loop, so an entry that opens nothing leaves it empty and fails,
        // rather than passing on the name left by the entry before.
        std::string shown;
        modal.answer([&](QWidget* widget) {
            shown = widget->metaObject()->className();
            static_cast<QDialog*>(widget)->reject();
        });
        c.action->trigger();
        EXPECT_EQ(shown, c.dialog) << c.dialog;
        EXPECT_EQ(canvas->Canvas()->Event()->GetMode(), CDovidEvent::ModeTypeEdit) << c.dialog;
    }
    // Compared once after the loop: a failure here says that some dialog left a change, not which
    // one.
    EXPECT_EQ(PixelHash(), before);
    EXPECT_EQ(Undo().Head(), head);
}

// OK through the menu applies the dialog's filter as one undo step and leaves the repeat on it.
TEST_F(FilterDialogs, MenuEntryAppliesOnOk)
{
    const uint64_t before = PixelHash();
    const int head = Undo().Head();
    modal.answer([&](QWidget* widget) {
        // A failed ASSERT returns from this lambda only, before accept; the test body goes on.
        ASSERT_NE(qobject_cast<DialogFilterGauss*>(widget), nullptr);
        static_cast<QDialog*>(widget)->accept();
    });
    w.updateFilterMenu();
    // The enabled state is tested here, not forced as in the test above.
    ASSERT_TRUE(w.form()->action_FilterGauss->isEnabled());
    w.form()->action_FilterGauss->trigger();
    EXPECT_NE(PixelHash(), before);
    EXPECT_EQ(Undo().Head(), head + 1);
    EXPECT_EQ(w.lastFilterIndex(), FilterIndexGauss);
}
