/*
 * Sends key presses to the shortcut input dialog and checks the binding it builds, its labels and
 * which buttons it offers. The dialog works on edit, a copy of one record, and a press replaces
 * the key and modifiers there; the tests see the shared store change when the overwrite button is
 * clicked. One dialog serves a whole test, so a table of cases also checks that nothing is carried
 * over from the press before.
 */
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/commands/shortcut_dialog.h"
#include "app/widgets/image_widgets.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Returns a pointer into the store's own list, so it shows the current binding; null means the id
// is unknown. The callers dereference it directly and must pass an existing id.
const CShortcutPattern* Record(const char* id)
{
    for (const CShortcutPattern& p : Man()->Shortcut().actions)
        if (p.id == QLatin1String(id)) return &p;
    return nullptr;
}

class ShortcutInput : public vesk::test::UiTest
{
protected:
    ShortcutInput()
    {
        // The list is rebuilt and given its defaults before the record is copied, so that edit
        // starts from the default binding of ToolHand.
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
        dialog.edit = *Record("ToolHand");
        dialog.show();
    }
    // Overwriting changes the shared store, so the defaults are put back for the tests that
    // follow.
    ~ShortcutInput() override
    {
        Man()->Shortcut().PrepareList();
        Man()->Shortcut().SetDefault();
    }
    // The event goes straight to the dialog and is handled before sendEvent returns. The result
    // therefore does not depend on keyboard focus and can be checked at once.
    void Press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent e(QEvent::KeyPress, key, mods, QString(), repeat);
        QApplication::sendEvent(&dialog, &e);
    }

    DialogShortcutInput dialog{nullptr};
};

} // namespace

TEST_F(ShortcutInput, KeyCodesAndModifiersBecomeTheBinding)
{
    // Shift is dropped for signs such as / and ^ but kept for letters and named keys, so Shift
    // with 0x41 gives "Shift + A". Meta is ignored throughout, as the F17 row shows.
    const struct
    {
        int code;
        Qt::KeyboardModifiers mods;
        const char* key;
        int ctrl, shift, alt;
        const char* label;
    } cases[] = {
        {0x2F, Qt::ShiftModifier, "/", 0, 0, 0, "/"},
        {0x41, Qt::ShiftModifier, "A", 0, 1, 0, "Shift + A"},
        {0x37, Qt::ControlModifier | Qt::AltModifier, "7", 1, 0, 1, "Ctrl + Alt + 7"},
        {Qt::Key_F17, Qt::ShiftModifier | Qt::MetaModifier, "F17", 0, 1, 0, "Shift + F17"},
        {0xC2, Qt::NoModifier, "^", 0, 0, 0, "^"},
        {Qt::Key_AsciiCircum, Qt::ShiftModifier, "^", 0, 0, 0, "^"},
        {0x5C, Qt::ControlModifier, "\\", 1, 0, 0, "Ctrl + \\"},
        {Qt::Key_Return, Qt::NoModifier, "Return", 0, 0, 0, "Return"},
        {Qt::Key_Delete, Qt::ShiftModifier, "Delete", 0, 1, 0, "Shift + Delete"},
        {Qt::Key_Left, Qt::AltModifier, "Left", 0, 0, 1, "Alt + Left"},
    };
    // The presses follow one another on the same dialog: after Ctrl + Alt + 7, the F17 press must
    // bring ctrl and alt back to 0.
    for (const auto& c : cases) {
        Press(c.code, c.mods);
        EXPECT_EQ(dialog.edit.key, QString::fromLatin1(c.key)) << c.label;
        EXPECT_EQ(dialog.edit.ctrl, c.ctrl) << c.label;
        EXPECT_EQ(dialog.edit.shift, c.shift) << c.label;
        EXPECT_EQ(dialog.edit.alt, c.alt) << c.label;
        EXPECT_EQ(dialog.keyLabel()->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("OK")) << c.label;
        EXPECT_TRUE(dialog.okButton()->isEnabled()) << c.label;
        EXPECT_FALSE(dialog.picture()->isVisible());
    }
    EXPECT_TRUE(dialog.isVisible()) << "Return is captured, it does not accept the dialog";
}

TEST_F(ShortcutInput, KeysThatCannotBeBoundLeaveOkDisabled)
{
    // The label still shows the modifiers held, without a key. For Key_Alt with Ctrl and Alt, the
    // flag of Alt itself is dropped and "Ctrl + " is left. Enter on the keypad is refused although
    // Return can be bound.
    const struct
    {
        int code;
        Qt::KeyboardModifiers mods;
        const char* label;
    } cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, ""},
        {Qt::Key_Shift, Qt::ShiftModifier, ""},
        {Qt::Key_Control, Qt::ControlModifier, ""}, // the event drops the flag of its own key
        {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, "Ctrl + "},
        {Qt::Key_Space, Qt::NoModifier, ""},
        {Qt::Key_Enter, Qt::KeypadModifier, ""},
        {Qt::Key_W, Qt::ControlModifier, "Ctrl + "}, // reserved: refused without a word
        {Qt::Key_Q, Qt::ControlModifier, "Ctrl + "},
    };
    for (const auto& c : cases) {
        Press(Qt::Key_F2); // first a good key, which every later press must undo
        ASSERT_TRUE(dialog.okButton()->isEnabled());
        Press(c.code, c.mods);
        EXPECT_TRUE(dialog.edit.key.isEmpty()) << c.code;
        EXPECT_EQ(dialog.keyLabel()->text(), QString::fromLatin1(c.label)) << c.code;
        EXPECT_TRUE(dialog.statusLabel()->text().isEmpty()) << c.code;
        EXPECT_FALSE(dialog.okButton()->isEnabled()) << c.code;
        // A reserved key cannot be taken over, so the overwrite button must stay hidden as well.
        EXPECT_FALSE(dialog.overwriteButton()->isVisible()) << c.code;
    }
    EXPECT_TRUE(dialog.isVisible()) << "Escape is captured, it does not cancel the dialog";
}

TEST_F(ShortcutInput, AnAutoRepeatedPressChangesNothing)
{
    Press(Qt::Key_F3, Qt::ShiftModifier);
    // The repeated press differs from the first in both key and modifier, so either would betray
    // that it had been taken.
    Press(Qt::Key_F4, Qt::NoModifier, true);
    EXPECT_EQ(dialog.edit.key, QStringLiteral("F3"));
    EXPECT_EQ(dialog.edit.shift, 1);
    EXPECT_EQ(dialog.keyLabel()->text(), QStringLiteral("Shift + F3"));
}

TEST_F(ShortcutInput, AClashNamesTheOtherActionAndOverwriteMovesTheBinding)
{
    // Gives the record a readable name and category for the conflict label; without this the label
    // would show the bare id, as in the next test.
    Man()->Shortcut().Translate(QStringLiteral("FileNew"), QStringLiteral("New"), QStringLiteral("File"));
    // Ctrl + N is the default binding of FileNew, so this press is bound to clash.
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialog.statusLabel()->text(), QStringLiteral("The key exists already"));
    EXPECT_EQ(dialog.conflictLabel()->text(), QStringLiteral("File -> New"));
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    ASSERT_TRUE(dialog.overwriteButton()->isVisible());

    QTest::mouseClick(dialog.overwriteButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The former owner is left with an empty binding, the same as that of a new record, so the key
    // belongs to one action afterwards.
    EXPECT_TRUE(Record("FileNew")->SameBinding(CShortcutPattern()));
    EXPECT_EQ(Record("ToolHand")->key, QStringLiteral("N"));
    EXPECT_EQ(Record("ToolHand")->ctrl, 1);
    EXPECT_EQ(Record("ToolHand")->name, QStringLiteral("ToolHand")) << "only the binding moves";
}

TEST_F(ShortcutInput, OverwritingAnActionsOwnBindingKeepsIt)
{
    // Here the edited action already owns the key, so the clash found is with itself.
    dialog.edit = *Record("FileNew");
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(dialog.conflictLabel()->text(), QStringLiteral(" -> FileNew"));
    QTest::mouseClick(dialog.overwriteButton(), Qt::LeftButton);
    // The record to be cleared and the record to be set are the same one. Clearing it after
    // storing the new binding would leave FileNew without a key.
    EXPECT_EQ(Record("FileNew")->key, QStringLiteral("N"));
    EXPECT_EQ(Record("FileNew")->ctrl, 1);
}
