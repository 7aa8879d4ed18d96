/*
 * Drives the main window's filter, colour, view and guide commands through their slots or menu
 * actions, then reads the outcome back from the document, the undo history and the application
 * settings. A command that opens a dialog is answered by a handler queued on modal, so the
 * queueing has to come before the call. Comparing the undo head before and after a command tells a
 * recorded step from a change that leaves no step. Settings reached through the global AM() are
 * shared between tests, so the fixture puts a set of them back when a test ends.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <functional>

#include "app/canvas/widget_canvas.h"
#include "app/colour/colour_code.h"
#include "app/dialogs/dialog_bg_color.h"
#include "app/dialogs/dialog_guide.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/recorded_filters.h"
#include "engine/base/system_settings.h"
#include "engine/brush/brush_info.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/document/engine_cms.h"
#include "engine/document/layer_table.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "engine/undo/undo_data.h"
#include "engine/undo/undo_history.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_snap.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/core/key_state.h"

using namespace vesk;

namespace {

class ShellCommands : public vesk::test::UiTest
{
protected:
    // The window is shown and sized before the canvas is made, so layout and focus work on a real
    // visible window. A null result from newCanvas is not caught here; tests that go through the
    // document assert canvas first.
    ShellCommands()
    {
        w.resize(900, 700);
        w.show();
        canvas = w.newCanvas(128, 96, 72, kLayer32Bpp);
    }
    // Runs before the member w is destroyed. It restores only the settings listed here and the
    // tool colours, so a test that changes another shared value has to put it back itself, as the
    // gradient test does.
    ~ShellCommands() override
    {
        CDovidSystem* s = AM()->System();
        s->rulerShown = 1;
        s->guidesShown = 1;
        s->grid.SetEnabled(false);
        s->viewDelay = 0;
        s->viewDelayMs = 20;
        AM()->Control()->InitColor();
    }
    // These shortcuts dereference canvas without a check, hence the ASSERT_NE at the top of the
    // tests that use them.
    CDovidEngine* E() { return canvas->Canvas()->Engine(); }
    CDovidEvent* Ev() { return canvas->Canvas()->Event(); }
    CDovidUndo* Undo() { return Ev()->Undo(); }
    // Names the step that the next undo would take back, which right after a command is the step
    // it recorded. With nothing to undo it gives an empty string, so a label comparison fails
    // instead of crashing.
    std::string Label()
    {
        CUndoData* d = Undo()->NextUndo();
        return d ? d->label : std::string();
    }
    // Every layer filled with one opaque colour and selected for the filters.
    void FillAndSelectAll(TBpp32 colour)
    {
        // Clearing first means the selection afterwards holds just the layers set in this loop.
        E()->LayerTable().ClearSelected();
        for (int i = 0; i < E()->LayerCount(); ++i) {
            E()->LayerAt(i)->Img32().Fill(colour);
            E()->LayerTable().SetSelected(i, true);
        }
    }
    // The background dialog answered by typing a colour into its code field, then OK or Cancel.
    void AnswerBackground(int red, bool ok)
    {
        // The lambda runs later, when the dialog opens and this function has already returned, so
        // red and ok are captured by value.
        modal.answer([red, ok](QWidget* widget) {
            auto* dialog = qobject_cast<DialogBgColor*>(widget);
            ASSERT_NE(dialog, nullptr);
            QLineEdit* field = dialog->code()->editRed;
            field->setFocus();
            // Selecting the old text makes the typed digits replace it; otherwise they would be
            // inserted into the number already there.
            field->selectAll();
            QTest::keyClicks(field, QString::number(red));
            // Return commits the field's text to the dialog before it is closed by either route.
            QTest::keyClick(field, Qt::Key_Return);
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
    }

    MainWindow w;
    // Borrowed from the window, which creates it in the constructor; the fixture never deletes it.
    WidgetCanvas* canvas = nullptr;
};

// The repeat runs the recorded command's own steps; the unrecorded filters leave the record alone.
TEST_F(ShellCommands, RepeatFollowsTheLastRecordedFilterOnly)
{
    ASSERT_NE(canvas, nullptr);
    const int head = Undo()->Head();
    // With no filter recorded yet the index is 0, and the repeat must neither choose a filter nor
    // add an undo step.
    w.onFilterLast();
    EXPECT_EQ(w.lastFilterIndex(), 0);
    EXPECT_EQ(Undo()->Head(), head);

    FillAndSelectAll(TBpp32(10, 20, 30, 255));
    w.onFilterNegaPosi();
    EXPECT_EQ(w.lastFilterIndex(), 7);
    // These slots run after negative/positive, so an index still at 7 shows that none of them
    // replaced the recorded one.
    for (void (MainWindow::*slot)() : {&MainWindow::onFilterSwirl, &MainWindow::onFilterWave,
                                       &MainWindow::onFilterColorBalance, &MainWindow::onFilterFullSize})
        (w.*slot)();
    EXPECT_EQ(w.lastFilterIndex(), 7);
    // Channel 10 became 255 - 10 = 245 in the first run and returns to 255 - 245 = 10 here. A
    // repeat that did nothing would leave 245, 235, 225.
    w.onFilterLast();
    // Inverted twice: the repeat applied negative/positive again.
    EXPECT_EQ(E()->LayerAt(0)->Img32().PixelGet(5, 5), TBpp32(10, 20, 30, 255));
    EXPECT_EQ(w.lastFilterIndex(), 7);

    // The table's rows are the indices 1 to 25 in order, each naming its own slot.
    ASSERT_EQ(NRecordedFilters().size(), 25u);
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(NRecordedFilter(i)->index, i);
    // Both neighbours of the valid range give null, and 0 is also the index reported before any
    // filter has been recorded.
    EXPECT_EQ(NRecordedFilter(0), nullptr);
    EXPECT_EQ(NRecordedFilter(26), nullptr);
    EXPECT_EQ(NRecordedFilter(13)->slot, &MainWindow::onFilterGauss);
}

// A refused command still becomes the one to repeat; the guard refuses while the canvas is busy.
TEST_F(ShellCommands, BusyCanvasRefusesButStillRecords)
{
    ASSERT_NE(canvas, nullptr);
    FillAndSelectAll(TBpp32(10, 20, 30, 255));
    const int head = Undo()->Head();
    // Holding the busy state by hand makes the slot meet a canvas in use. Each successful TryBusy
    // is paired with an EndBusy, or the later checks would be refused as well.
    ASSERT_TRUE(Ev()->TryBusy());
    w.onFilterMonoY();
    Ev()->EndBusy();
    // The index moves to 8 while the head and the pixels stay put, so recording happens
    // independently of whether the filter could run.
    EXPECT_EQ(w.lastFilterIndex(), 8);
    EXPECT_EQ(Undo()->Head(), head);
    EXPECT_EQ(E()->LayerAt(0)->Img32().PixelGet(5, 5), TBpp32(10, 20, 30, 255));
    WidgetCanvas* out = canvas;
    ASSERT_TRUE(Ev()->TryBusy());
    // The guard is asked directly, once inside the busy span and once after it, to show that the
    // busy state alone decides the answer.
    EXPECT_FALSE(w.checkBeforeFilter(&out));
    Ev()->EndBusy();
    EXPECT_TRUE(w.checkBeforeFilter(&out));
    EXPECT_EQ(out, canvas);
}

// The dialog filters end the preview whatever happened (their dialogs are not in the program, as after a
// cancel); Cloud and Sand leave the filter mode as it was.
TEST_F(ShellCommands, EpilogueEndsFilterModeAndForgetsKeys)
{
    ASSERT_NE(canvas, nullptr);
    const struct
    {
        void (MainWindow::*slot)();
        bool epilogue;
    } cases[] = {{&MainWindow::onFilterGauss, true},  {&MainWindow::onFilterLevel, true},
                 {&MainWindow::onFilterSwirl, true},  {&MainWindow::onFilterKFLDialog, true},
                 {&MainWindow::onFilterCloud, false}, {&MainWindow::onFilterSand, false}};
    for (const auto& c : cases) {
        // Filter mode and a held Space key are set up by hand, so that the slot's closing steps
        // have something to end. With the epilogue, the mode is back to edit and the key is
        // forgotten; without it, both stay as set here.
        canvas->Canvas()->BeginFilterMode(nullptr);
        KeyEventDown(Qt::Key_Space);
        (w.*c.slot)();
        EXPECT_EQ(Ev()->GetMode(), c.epilogue ? CDovidEvent::ModeTypeEdit : CDovidEvent::ModeTypeFilter);
        EXPECT_EQ(IsKeydown(Qt::Key_Space), !c.epilogue);
        // Cloud and Sand leave the mode and the key behind, so both are reset for every case;
        // otherwise one case would start in the state of the last.
        canvas->Canvas()->EndFilterMode();
        KeyEventClear();
    }
}

// Negative/positive over two selected layers is one undo step, and its undo restores both.
TEST_F(ShellCommands, NegaPosiIsOneStepOverEverySelectedLayer)
{
    ASSERT_NE(canvas, nullptr);
    // The new canvas starts with one layer; a second is needed to tell one step for the whole
    // command from one step per layer.
    E()->AddLayer32(true, false);
    ASSERT_EQ(E()->LayerCount(), 2);
    FillAndSelectAll(TBpp32(10, 20, 30, 255));
    const int head = Undo()->Head();
    w.onFilterNegaPosi();
    EXPECT_EQ(Undo()->Head(), head + 1);
    // Each colour channel becomes 255 minus its value: 10, 20, 30 give 245, 235, 225. Alpha stays
    // at 255.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(E()->LayerAt(i)->Img32().PixelGet(3, 3), TBpp32(245, 235, 225, 255)) << i;
    // The filter runs without asking anything, so no dialog may have been opened.
    EXPECT_TRUE(modal.seen().empty());
    w.onEditUndo();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(E()->LayerAt(i)->Img32().PixelGet(3, 3), TBpp32(10, 20, 30, 255)) << i;
}

// Checks only that one address was opened and that its scheme is https, so the test does not
// depend on the exact page.
TEST_F(ShellCommands, AboutFilterLanguageOpensItsSite)
{
    // A window that never reached its delayed start left the marker that opens the data folder.
    urls.clear();
    w.onFilterAboutKFL();
    ASSERT_EQ(urls.urls().size(), 1);
    EXPECT_EQ(urls.urls()[0].scheme(), QStringLiteral("https"));
    EXPECT_FALSE(w.importKAF(QStringLiteral("/tmp/x.kaf")));
}

TEST_F(ShellCommands, SwapAndInitializeTheToolColours)
{
    CDovidControl* control = AM()->Control();
    control->SetColor(TBpp32(1, 2, 3, 255));
    control->SetColorBG(TBpp32(4, 5, 6, 255));
    // The check mark is set before the slot is called, so the menu action and the control agree on
    // the state.
    w.form()->action_ColorTrans->setChecked(true);
    w.onColorTrans();
    EXPECT_TRUE(control->TransparentFore());
    // While the foreground is transparent the swap leaves the pair alone. The swap after
    // transparency is switched off proves it: 4, 5, 6 comes to the front, which needs the original
    // order to have survived.
    w.onColorSwap();
    EXPECT_EQ(control->Color(), TBpp32(1, 2, 3, 255));
    w.form()->action_ColorTrans->setChecked(false);
    w.onColorTrans();
    EXPECT_FALSE(control->TransparentFore());
    w.onColorSwap();
    EXPECT_EQ(control->Color(), TBpp32(4, 5, 6, 255));
    EXPECT_EQ(control->ColorBG(), TBpp32(1, 2, 3, 255));
    w.onColorSwap();
    EXPECT_EQ(control->Color(), TBpp32(1, 2, 3, 255));
    EXPECT_EQ(control->ColorBG(), TBpp32(4, 5, 6, 255));

    // Transparency is switched on again so that initialising has to clear both the control's flag
    // and the action's check mark.
    w.form()->action_ColorTrans->setChecked(true);
    w.onColorTrans();
    w.onColorInitialize();
    EXPECT_FALSE(control->TransparentFore());
    EXPECT_FALSE(w.form()->action_ColorTrans->isChecked());
    EXPECT_EQ(control->Color().Word(), 0xFF000000u);
    EXPECT_EQ(control->ColorBG().Word(), 0xFFFFFFFFu);
}

// The custom colour kind takes shape and spread from the gradient definition: their combos are disabled,
// and their indices are still copied.
TEST_F(ShellCommands, GradientBarCopiesIndicesAndLocksCustomShape)
{
    QComboBox kind, shape, spread;
    // The item counts matter: a combo box can only hold an index it has an item for, and the loop
    // selects 3 in kind, 1 in shape and 2 in spread.
    kind.addItems({"a", "b", "c", "d"});
    shape.addItems({"a", "b"});
    spread.addItems({"a", "b", "c"});
    w.setBarControl(TBarControl::GradKind, &kind);
    w.setBarControl(TBarControl::GradShape, &shape);
    w.setBarControl(TBarControl::GradSpread, &spread);
    CDovidControl* control = AM()->Control();
    // Kind 3 comes first, so the pass with 0 also shows that the two disabled boxes are enabled
    // again.
    for (int k : {3, 0}) {
        kind.setCurrentIndex(k);
        shape.setCurrentIndex(1);
        spread.setCurrentIndex(2);
        w.updateGradPreview(0);
        EXPECT_EQ(control->gradOption, k);
        EXPECT_EQ(control->gradType, GradRadial);
        EXPECT_EQ(control->gradSpread, GradReflect);
        EXPECT_EQ(shape.isEnabled(), k != 3);
        EXPECT_EQ(spread.isEnabled(), k != 3);
    }
    // The boxes are locals and die before the window does, so the window's pointers to them are
    // dropped here.
    for (TBarControl c : {TBarControl::GradKind, TBarControl::GradShape, TBarControl::GradSpread})
        w.setBarControl(c, nullptr);
    // The fixture's destructor does not reset the gradient options, so they are put back by hand
    // for later tests.
    control->gradOption = 1;
    control->gradType = GradLinear;
    control->gradSpread = GradPad;
}

// Same colour on an opaque background records nothing; on a transparent one it records one step and makes
// the background opaque; a new colour is applied with one step; a cancel after a live preview restores
// colour and flag exactly.
TEST_F(ShellCommands, BackgroundColourDialog)
{
    ASSERT_NE(canvas, nullptr);
    const TBpp32 white = TBpp32::FromWord(0xFFFFFFFF);
    E()->SetBackgroundColor(white);
    E()->SetCheckerBG(false);
    int head = Undo()->Head();
    // Typing 255 into red repeats the value white already has, so OK confirms an unchanged colour.
    AnswerBackground(255, true);
    w.onViewBG();
    EXPECT_EQ(Undo()->Head(), head);

    E()->SetCheckerBG(true);
    AnswerBackground(255, true);
    w.onViewBG();
    EXPECT_EQ(Undo()->Head(), head + 1);
    EXPECT_EQ(Label(), "Change Background Color");
    EXPECT_FALSE(E()->CheckerBG());
    EXPECT_EQ(E()->BackgroundColor(), white);

    head = Undo()->Head();
    AnswerBackground(200, true);
    w.onViewBG();
    EXPECT_EQ(Undo()->Head(), head + 1);
    // Red is the third argument of TBpp32: typing 200 into the red field of white gives 255, 255,
    // 200 with alpha 255.
    EXPECT_EQ(E()->BackgroundColor(), TBpp32(255, 255, 200, 255));

    // The preview reaches the document while the dialog is open.
    E()->SetBackgroundColor(white);
    E()->SetCheckerBG(true);
    head = Undo()->Head();
    // Both start at values the later checks reject, so a handler that never ran would fail the
    // test.
    TBpp32 seen = white;
    bool seenTransparent = true;
    modal.answer([&](QWidget* widget) {
        auto* dialog = qobject_cast<DialogBgColor*>(widget);
        ASSERT_NE(dialog, nullptr);
        QLineEdit* field = dialog->code()->editGreen;
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("7"));
        QTest::keyClick(field, Qt::Key_Return);
        // Read before reject, because the cancel puts the old colour and flag back.
        seen = E()->BackgroundColor();
        seenTransparent = E()->CheckerBG();
        dialog->reject();
    });
    w.onViewBG();
    EXPECT_EQ(seen, TBpp32(255, 7, 255, 255));
    EXPECT_FALSE(seenTransparent);
    EXPECT_EQ(E()->BackgroundColor(), white);
    EXPECT_TRUE(E()->CheckerBG());
    EXPECT_EQ(Undo()->Head(), head);
}

TEST_F(ShellCommands, TransparentRecordsAStepGreyAndDarkCheckerDoNot)
{
    ASSERT_NE(canvas, nullptr);
    const bool trans = E()->CheckerBG();
    int head = Undo()->Head();
    w.onViewTrans();
    EXPECT_EQ(E()->CheckerBG(), !trans);
    EXPECT_EQ(Undo()->Head(), head + 1);
    EXPECT_EQ(Label(), "Change Background Color");
    w.onEditUndo();
    EXPECT_EQ(E()->CheckerBG(), trans);

    // The head is taken again because the undo above has moved it.
    head = Undo()->Head();
    const bool grey = E()->GreyView(), dark = E()->CheckerDark();
    w.onViewGray();
    w.onViewCheckerDark();
    EXPECT_EQ(E()->GreyView(), !grey);
    EXPECT_EQ(E()->CheckerDark(), !dark);
    EXPECT_EQ(Undo()->Head(), head);
}

TEST_F(ShellCommands, GuidesAddAndClearAreUndoSteps)
{
    ASSERT_NE(canvas, nullptr);
    // Guides are hidden first, so the later check for 1 shows that adding a guide turns their
    // display back on.
    AM()->System()->guidesShown = 0;
    modal.answer([](QWidget* widget) {
        auto* dialog = dynamic_cast<DialogGuide*>(widget);
        ASSERT_NE(dialog, nullptr);
        dialog->horizontalRadio->setChecked(true);
        dialog->sizeUnit->Initialize(QStringLiteral("40"), WidgetSizeUnit::UnitPixel, 72);
        dialog->accept();
    });
    w.onViewGuidesAdd();
    ASSERT_EQ(E()->guides.size(), 1u);
    EXPECT_EQ(E()->guides[0].dir, 1);
    EXPECT_EQ(E()->guides[0].pos, 40.0);
    EXPECT_EQ(Label(), "Guide Add");
    EXPECT_EQ(AM()->System()->guidesShown, 1);

    // A cancelled dialog must leave the single guide from the first call as it is.
    modal.reject();
    w.onViewGuidesAdd();
    EXPECT_EQ(E()->guides.size(), 1u);

    w.onViewGuidesClear();
    EXPECT_TRUE(E()->guides.empty());
    EXPECT_EQ(Label(), "Guide Clear");
    w.onEditUndo();
    EXPECT_EQ(E()->guides.size(), 1u);
}

// Through the menu's own actions, as the user reaches them.
TEST_F(ShellCommands, ResponsePriorityEntries)
{
    MainWindowForm* ui = w.form();
    ui->action_ViewPriorityResponse->trigger();
    EXPECT_EQ(AM()->System()->viewDelay, 1);
    // The menu is refreshed after the response mode is chosen, so the enabled state of the
    // millisecond entries reflects it. Triggering a disabled action does nothing, which is why
    // each is asserted enabled first.
    w.updateViewMenu();
    const struct
    {
        QAction* action;
        uint64_t ms;
    } cases[] = {
        {ui->action_ViewPriorityMs1, 40}, {ui->action_ViewPriorityMs2, 80}, {ui->action_ViewPriorityMs0, 20}};
    // The entry for 20 comes last because 20 is the fixture's resting value; arriving from 80
    // makes its effect visible.
    for (const auto& c : cases) {
        ASSERT_TRUE(c.action->isEnabled());
        c.action->trigger();
        EXPECT_EQ(AM()->System()->viewDelayMs, c.ms);
    }
    ui->action_ViewPriorityPerformance->trigger();
    EXPECT_EQ(AM()->System()->viewDelay, 0);
}

// Each switch inverts its own state and only that.
TEST_F(ShellCommands, DisplaySwitchesInvert)
{
    ASSERT_NE(canvas, nullptr);
    CDovidSystem* s = AM()->System();
    CDovidEngineCMS* cms = E()->CMS();
    ASSERT_NE(cms, nullptr);
    const struct
    {
        const char* name;
        void (MainWindow::*slot)();
        std::function<bool()> read;
    } cases[] = {
        {"cms", &MainWindow::onViewCMS, [cms] { return cms->Enabled(); }},
        {"proof", &MainWindow::onViewCMSProof, [cms] { return cms->CMYKSoftProof(); }},
        {"pixel grid", &MainWindow::onViewPixelGrid, [s] { return s->grid.PixelGrid(); }},
        {"guides", &MainWindow::onViewGuides, [s] { return s->guidesShown != 0; }},
        {"brush size", &MainWindow::onViewBrushSize, [s] { return s->brushSizeShown != 0; }},
        {"brush cursor", &MainWindow::onViewHideBrushCursor, [this] { return w.hideBrushCursor(); }},
    };
    // Each switch is thrown twice. The first call must invert the state and the second must bring
    // it back, which also leaves shared settings such as brushSizeShown as they were found.
    for (const auto& c : cases) {
        const bool before = c.read();
        (w.*c.slot)();
        EXPECT_EQ(c.read(), !before) << c.name;
        (w.*c.slot)();
        EXPECT_EQ(c.read(), before) << c.name;
    }
    w.onViewRulerInch();
    EXPECT_EQ(s->rulerUnit, 1);
    w.onViewRulerCm();
    EXPECT_EQ(s->rulerUnit, 0);

    CBrushProperty& base = AM()->Control()->BrushInfo()->property;
    // Any values other than -1 would do; they make the reset to -1 visible.
    base.baseA = 12;
    base.baseB = 34;
    w.onBrushInitBase();
    EXPECT_EQ(base.baseA, -1);
    EXPECT_EQ(base.baseB, -1);
}

// The ruler takes room, so its switch lays the canvas out again (the overlay buttons move); the grid only
// redraws.
TEST_F(ShellCommands, RulerRelaysOutGridOnlyRedraws)
{
    ASSERT_NE(canvas, nullptr);
    // Returns the rectangle by value, so before stays a snapshot while later calls read the
    // current layout. The at call throws if there are fewer than three buttons.
    auto lapse = [this]() { return canvas->Canvas()->View()->Aux()->OverlayButtons().items.at(2).rect; };
    // Writing the setting directly does not go through the ruler's switch, so onResize is called
    // to lay the canvas out for it before measuring.
    AM()->System()->rulerShown = 1;
    canvas->onResize();
    const NRECT before = lapse();
    w.onViewGrid();
    EXPECT_TRUE(AM()->System()->grid.Enabled());
    EXPECT_EQ(lapse().x, before.x);
    w.onViewRuler();
    EXPECT_EQ(AM()->System()->rulerShown, 0);
    EXPECT_NE(lapse().x, before.x);
}

// The comic guide of a document that never had one opens initialised, and OK records one step.
TEST_F(ShellCommands, ComicGuideSettingsInitialiseAndRecord)
{
    ASSERT_NE(canvas, nullptr);
    ASSERT_FALSE(E()->comicGuide.inUse);
    const int head = Undo()->Head();
    // Queued before the slot, whose dialog is then closed with OK without any edits; the recorded
    // step therefore comes from the initialisation.
    modal.accept();
    w.onViewComicSettings();
    EXPECT_TRUE(E()->comicGuide.inUse);
    EXPECT_EQ(Undo()->Head(), head + 1);
    EXPECT_EQ(Label(), "Change ComicGuide");
    // Taken after the dialog, since the settings step may itself have set the visibility; the show
    // command is then judged on its own.
    const bool shown = E()->comicGuide.visible;
    w.onViewComicShow();
    EXPECT_EQ(E()->comicGuide.visible, !shown);
}

} // namespace
