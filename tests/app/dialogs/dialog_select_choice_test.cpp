/*
 * Checks what the border, expand, blur and clipboard choice dialogs remember between openings, and
 * what their commands do. The remembered values are static or global, so the fixture resets them
 * around each test, and a new dialog object is enough to see what the next opening would show. The
 * border dialog keeps its values only on OK, while expand keeps its value on Cancel too. The
 * clipboard test fills the program's own and the system clipboard in turn and checks both the
 * choice and whether a question was asked.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QRadioButton>
#include <QSpinBox>

#include "app/canvas/widget_canvas.h"
#include "app/dialogs/dialog_select_choice.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/strings/main_texts.h"
#include "engine/document/engine.h"
#include "engine/input/event.h"
#include "engine/select/select_command.h"
#include "engine/undo/undo_history.h"
#include "tests/app/dialogs/active_canvas_main.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class SelectChoiceDialogs : public vesk::test::UiTest
{
protected:
    // Reset runs on both sides: before a test so that values left by others do not matter, and
    // after it so that none leak out.
    SelectChoiceDialogs() { Reset(); }
    ~SelectChoiceDialogs() override { Reset(); }
    static void Reset()
    {
        // The border test expects these back as a width of 2 and a checked rounding box.
        SetDialogBorderDefault(2, 2, 1);
        DialogSelectExpand::gValue = 1;
        DialogSelectExpand::gRound = false;
        DialogSelectGauss::gValue = 10;
        DialogClipSelect::gDefault = 0;
    }
};

TEST_F(SelectChoiceDialogs, BorderValuesAreKeptOnlyOnOk)
{
    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Initialize(40, 40, 72, kLayer32Bpp);
    {
        DialogBorder first(nullptr);
        EXPECT_EQ(first.comboType->currentText(), DialogBorder::Str(3));
        EXPECT_EQ(first.spinPixel->value(), 2);
        EXPECT_TRUE(first.checkRound->isChecked());
        EXPECT_EQ(first.spinPixel->minimum(), 1);
        EXPECT_EQ(first.spinPixel->maximum(), 128);
    }
    modal.answer([](QWidget* w) {
        // The static_cast does not check the type, so each handler must be paired with the Execute
        // call of the dialog it casts to.
        auto* d = static_cast<DialogBorder*>(qobject_cast<QDialog*>(w));
        d->comboType->setCurrentIndex(1);
        d->spinPixel->setValue(5);
        d->checkRound->setChecked(false);
        d->accept();
    });
    DialogBorder::Execute(canvas.get());
    EXPECT_EQ(gDialogBorderType, 1);
    EXPECT_EQ(gDialogBorderPixel, 5);
    EXPECT_EQ(gDialogBorderRound, 0);

    modal.answer([](QWidget* w) {
        auto* d = static_cast<DialogBorder*>(qobject_cast<QDialog*>(w));
        // The dialog opens with the accepted 5; the 9 is dropped by Cancel, so the next dialog
        // shows 5 again.
        d->spinPixel->setValue(9);
        d->reject();
    });
    DialogBorder::Execute(canvas.get());
    DialogBorder next(nullptr);
    EXPECT_EQ(next.comboType->currentIndex(), 1);
    EXPECT_EQ(next.spinPixel->value(), 5);
    EXPECT_FALSE(next.checkRound->isChecked());
}

TEST_F(SelectChoiceDialogs, ExpandAndBlurKeepTheirValuesOnEveryClose)
{
    // Execute of these two dialogs takes no canvas, so the test provides the active one here.
    vesk::test::CActiveCanvasOnly main;
    auto canvas = std::make_unique<WidgetCanvas>(nullptr);
    canvas->Initialize(40, 40, 72, kLayer32Bpp);
    main.active = canvas.get();
    CDovidUndo* undo = canvas->Canvas()->Event()->Undo();
    {
        DialogSelectExpand e(nullptr);
        EXPECT_EQ(e.spin->minimum(), 1);
        EXPECT_EQ(e.spin->maximum(), 100);
        DialogSelectGauss g(nullptr);
        EXPECT_EQ(g.spin->value(), 10);
        EXPECT_EQ(g.spin->maximum(), 100);
    }
    QString title;
    modal.answer([&title](QWidget* w) {
        auto* d = static_cast<DialogSelectExpand*>(qobject_cast<QDialog*>(w));
        title = d->windowTitle();
        d->spin->setValue(7);
        // Cancelled, yet the 7 must be kept, unlike in the border dialog.
        d->reject();
    });
    DialogSelectExpand::Execute(1);
    EXPECT_EQ(title, Trans_StrMain(61));
    EXPECT_EQ(DialogSelectExpand::gValue, 7);
    EXPECT_EQ(DialogSelectExpand(nullptr).spin->value(), 7);

    // Accepted with a selection: the command runs and records its step.
    ASSERT_TRUE(EventSelectAll(canvas->Canvas()->Event()));
    // Counted after selecting all, so that a step of the selection itself is not taken for one of
    // the commands.
    const int steps = undo->Count();
    // Accepted untouched, so the command runs with the 7 kept from the cancelled dialog.
    modal.accept();
    DialogSelectExpand::Execute(1);
    EXPECT_EQ(undo->Count(), steps + 1);
    modal.answer([](QWidget* w) {
        auto* d = static_cast<DialogSelectGauss*>(qobject_cast<QDialog*>(w));
        d->spin->setValue(3);
        d->accept();
    });
    DialogSelectGauss::Execute();
    EXPECT_EQ(DialogSelectGauss::gValue, 3);
    EXPECT_EQ(undo->Count(), steps + 2);
}

TEST_F(SelectChoiceDialogs, ClipboardChoice)
{
    vesk::test::CActiveCanvasOnly main;
    // A plain 32-bit layer loses nothing as a system image; a 64-bit one does.
    auto plain = std::make_unique<WidgetCanvas>(nullptr);
    plain->Initialize(16, 16, 72, kLayer32Bpp);
    auto deep = std::make_unique<WidgetCanvas>(nullptr);
    deep->Initialize(16, 16, 72, kLayer64Bpp);
    // Each row sets up the two clipboards and gives the result: 0 for the program's own, 1 for the
    // system one, -1 for none. The question is asked only when both are filled and the own content
    // would lose something as a system image. The order matters: the cancelled row expects the
    // dialog to open on the system clipboard chosen in the row before it.
    const struct
    {
        WidgetCanvas* own;
        bool system;
        bool ask;
        int answer; // -1 cancel
        int expected;
    } cases[] = {
        {deep.get(), true, true, 1, 1},   // asked; the system one chosen
        {deep.get(), true, true, -1, -1}, // asked and cancelled
        {deep.get(), true, true, 0, 0},   // asked; the own one chosen
        {plain.get(), true, false, 0, 1}, // both, the system image preferred
        {deep.get(), false, false, 0, 0}, // only the own one
        {nullptr, true, false, 0, 1},     // only the system one
        {nullptr, false, false, 0, -1},   // neither
    };
    for (const auto& c : cases) {
        AM()->Clipboard().SetDocument(nullptr);
        QApplication::clipboard()->clear();
        // Copied before the system image is set, so that the red image is what the system
        // clipboard holds in the end.
        if (c.own) AM()->EventCopy(c.own->Canvas());
        if (c.system) {
            QImage img(4, 4, QImage::Format_ARGB32);
            img.fill(Qt::red);
            QApplication::clipboard()->setImage(img);
        } else {
            // Cleared again after the copy, so the system side is empty whatever the copy put
            // there.
            QApplication::clipboard()->clear();
        }
        ASSERT_EQ(AM()->HasClipboardOwn(), c.own != nullptr);
        ASSERT_EQ(AM()->HasClipboardSystem(), c.system);
        // The list of seen dialogs must start empty for the count at the end of the row to show
        // whether this row asked.
        modal.clearSeen();
        if (c.ask) {
            const int answer = c.answer;
            // Captures the answer by value, so the handler does not depend on the loop variable.
            modal.answer([answer](QWidget* w) {
                auto* d = static_cast<DialogClipSelect*>(qobject_cast<QDialog*>(w));
                if (answer < 0) {
                    // Opens on the previous choice, the system clipboard.
                    EXPECT_TRUE(d->radioSystem->isChecked());
                    d->reject();
                    return;
                }
                (answer == 0 ? d->radioOwn : d->radioSystem)->setChecked(true);
                d->accept();
            });
        }
        EXPECT_EQ(NChooseClipboard(nullptr), c.expected) << (c.own != nullptr) << c.system << c.answer;
        EXPECT_EQ(int(modal.seen().size()), c.ask ? 1 : 0);
    }
    // The choice is remembered, after Cancel too: the question after "OS Standard Clipboard" starts there.
    EXPECT_EQ(DialogClipSelect::gDefault, 0);
    DialogClipSelect::gDefault = 1;
    EXPECT_TRUE(DialogClipSelect(nullptr).radioSystem->isChecked());
    // Both clipboards outlive the test, so they are emptied for the tests that follow.
    AM()->Clipboard().SetDocument(nullptr);
    QApplication::clipboard()->clear();
}

} // namespace
