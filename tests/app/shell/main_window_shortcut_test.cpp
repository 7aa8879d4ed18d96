/*
 * Drives the shortcut store, its Shortcut.ini, the editor dialog and the key registry through a
 * real main window, using clicks and key events. A test that needs a certain file writes it first
 * and then calls Start(), since the window loads the bindings while it is built. They travel from
 * the file to the store, then to the actions and the registry; confirming the editor sends changes
 * to the actions and the file, while cancelling restores the earlier state. The store outlives
 * each window, so the fixture returns it to the factory keys. Modal dialogs block their opener, so
 * whatever answers them is queued beforehand.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "app/commands/shortcut_dialog.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/main_window_shortcut.h"
#include "app/widgets/kestvormel_shortcut.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/platform_workarounds.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Returns a reference to the application's own store, so a change made here is a change to the
// bindings that the window and the editor work with.
CKestvormelShortcut& Store()
{
    return Man()->Shortcut();
}

// The window pointer stays null until Start(), which leaves each test time to prepare the file.
// Action() and RunEditor() need it set.
class MainWindowShortcut : public vesk::test::UiTest
{
protected:
    MainWindowShortcut()
    {
        Store().PrepareList();
        Store().SetDefault();
        // Tests open the file for writing directly, and QFile does not create a missing folder.
        QDir().mkpath(vesk::AQ()->dataFolder);
        file = vesk::AQ()->dataFolder + QStringLiteral("Shortcut.ini");
        // The path can be a plain file or, after the failed-save test, a folder. QFile::remove()
        // handles the first and removeRecursively() the second, so both are needed.
        QFile::remove(file);
        QDir(file).removeRecursively();
    }
    ~MainWindowShortcut() override
    {
        // The window member is still alive here, because members are destroyed after the
        // destructor's body.
        QFile::remove(file);
        QDir(file).removeRecursively();
        Store().PrepareList();
        Store().SetDefault();
    }

    // Searches all descendants of the window by object name and gives null when none matches,
    // which callers assert where an id might be wrong.
    QAction* Action(const char* objectName) const
    {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->objectName() == QLatin1String(objectName)) return a;
        return nullptr;
    }
    // Asks the key registry, which is separate from QAction::shortcut(): two actions can carry the
    // same sequence while the registry answers with one of them.
    QAction* Registered(int key, Qt::KeyboardModifiers mods) const
    {
        return workaroundFindShortcut(key, int(mods));
    }
    // The store's binding of an id as it reads back from the saved file.
    QString Saved(const char* id) const
    {
        // Opened anew at each call, so the result reflects what has been saved by then.
        QSettings s(file, QSettings::IniFormat);
        // Entries are groups numbered from 0 without gaps, so the first number that has no id ends
        // the search.
        for (int i = 0; s.contains(QStringLiteral("%1/id").arg(i)); ++i) {
            if (s.value(QStringLiteral("%1/id").arg(i)).toString() != QLatin1String(id)) continue;
            QString text;
            for (const char* m : {"ctrl", "shift", "alt"})
                if (s.value(QStringLiteral("%1/%2").arg(i).arg(QLatin1String(m))).toBool())
                    text += QLatin1String(m) + QLatin1Char('+');
            // Modifiers come in the fixed order ctrl, shift, alt: an entry with key=N and
            // ctrl=true gives "ctrl+N". An entry without a key gives an empty string.
            return text + s.value(QStringLiteral("%1/key").arg(i)).toString();
        }
        // Differs from the empty string on purpose, so that a test can tell an id missing from the
        // file from one saved as unbound.
        return QStringLiteral("<absent>");
    }
    void Start() { window = std::make_unique<MainWindow>(); }
    // Runs the key-bindings command with a function that works the editor and closes it.
    void RunEditor(std::function<void(DialogShortcut*)> work)
    {
        // If the command opened no dialog, the function would never run and its checks would be
        // skipped silently; this flag turns that into a failure.
        bool ran = false;
        // Arranged before the trigger, which does not return until the editor is closed. That is
        // also why capturing the locals by reference works.
        modal.answer([&](QWidget* w) {
            auto* editor = qobject_cast<DialogShortcut*>(w);
            ASSERT_NE(editor, nullptr);
            ran = true;
            work(editor);
            // Ends the editor if the work left it open; otherwise the trigger below would never
            // return.
            if (editor->isVisible()) editor->reject();
        });
        Action("action_FileShortcut")->trigger();
        EXPECT_TRUE(ran);
    }
    // Chooses the category with a real click and then makes the row of the given id current. An id
    // outside that category leaves the current cell as it was.
    static void SelectRow(DialogShortcut* editor, int category, const char* id)
    {
        QListView* list = editor->categoryList();
        const QModelIndex index = list->model()->index(category, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        std::vector<CShortcutPattern> rows;
        // Takes the table to list a category in the store's order, so that the position in this
        // vector is the table row.
        Store().GetCategory(rows, DialogShortcut::CategoryWord(category));
        for (size_t r = 0; r < rows.size(); ++r)
            if (rows[r].id == QLatin1String(id)) editor->actionTable()->setCurrentCell(int(r), 0);
    }
    // The answerer's timer does not fire inside its own answer: a dialog that the editor opens is driven
    // from a timer of its own.
    static void WhenInputOpens(std::function<void(DialogShortcutInput*)> work)
    {
        // Must be called before the click that opens the input dialog, as that click blocks. The
        // function is captured by copy because the parameter is gone by the time the timer fires.
        QTimer::singleShot(0, [work] {
            auto* input = qobject_cast<DialogShortcutInput*>(QApplication::activeModalWidget());
            ASSERT_NE(input, nullptr);
            work(input);
            if (input->isVisible()) input->reject();
        });
    }
    // Finds the dialog's button box by type, so it serves the editor and the input dialog alike.
    static void Ok(QDialog* d)
    {
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }

    QString file;
    std::unique_ptr<MainWindow> window;
};

} // namespace

TEST_F(MainWindowShortcut, TheBindingTableCoversTheStoreAndResolvesOnTheForm)
{
    const std::vector<QString>& order = NShortcutBindingOrder();
    // With equal sizes and equal sorted lists below, a duplicated id cannot make up for a missing
    // one.
    ASSERT_EQ(order.size(), Store().actions.size());
    std::vector<QString> sorted = order, ids;
    for (const CShortcutPattern& p : Store().actions)
        ids.push_back(p.id);
    std::sort(sorted.begin(), sorted.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(sorted, ids) << "every id once";

    const auto tool = std::find(order.begin(), order.end(), QStringLiteral("ToolBrush"));
    // The order of the tools is checked, not only their presence, because for a shared key the
    // action bound later wins the registry.
    EXPECT_EQ(std::vector<QString>(tool, tool + 18),
              (std::vector<QString>{"ToolBrush", "ToolDotBrush", "ToolEraser", "ToolMove", "ToolBucket",
                                    "ToolGradient", "ToolFill", "ToolFillLasso", "ToolSelect", "ToolLasso",
                                    "ToolWand", "ToolSelectPen", "ToolSelectErase", "ToolObject",
                                    "ToolDivide", "ToolText", "ToolSpoit", "ToolHand"}));
    const auto at = [&](const char* id) { return std::find(order.begin(), order.end(), QLatin1String(id)); };
    // Pins neighbours in the order: the folder entry directly after LayerAdd1, and the two
    // selection entries directly after SelectContract.
    EXPECT_EQ(at("LayerAddFolder"), at("LayerAdd1") + 1);
    EXPECT_EQ(at("SelectHighlight"), at("SelectContract") + 1);
    EXPECT_EQ(at("SelectAnts"), at("SelectContract") + 2);

    Start();
    // A set of pointers: two ids that resolved to the same action would leave it smaller than the
    // order list.
    std::set<QAction*> actions;
    for (const QString& id : order) {
        QAction* a = Action(NShortcutObjectName(id).toLatin1().constData());
        ASSERT_NE(a, nullptr) << id.toStdString();
        actions.insert(a);
    }
    EXPECT_EQ(actions.size(), order.size()) << "no action twice";
    // This id maps to a name with a small "t", whereas ToolBrush gives action_ToolBrush, so
    // prefixing "action_" to an id is not enough for every action.
    EXPECT_EQ(NShortcutObjectName(QStringLiteral("ToolDivide")), QStringLiteral("action_toolDivide"));
}

TEST_F(MainWindowShortcut, AtStartUpTheFactoryKeysAreOnTheActions)
{
    Start();
    for (const QString& id : NShortcutBindingOrder()) {
        const QAction* a = Action(NShortcutObjectName(id).toLatin1().constData());
        // Compares each action with the store, both being empty for an id without a factory key.
        EXPECT_EQ(a->shortcut(), QKeySequence(Store().GetShortcut(id), QKeySequence::NativeText))
            << id.toStdString();
    }
    // Fixed sequences stand beside the loop, which would also pass if the store itself held wrong
    // defaults.
    EXPECT_EQ(Action("action_FileNew")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action("action_ViewZoomIn")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Plus));
    EXPECT_EQ(Action("action_toolDivide")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_O));
    // The standard close key depends on the platform, so it is taken from Qt and not spelled out.
    EXPECT_EQ(Action("action_FileClose")->shortcut(), QKeySequence(QKeySequence::Close));
    EXPECT_EQ(Action("action_WindowShowHide")->shortcut(), QKeySequence(Qt::Key_Tab));
    EXPECT_EQ(Action("action_HelpQt")->menuRole(), QAction::AboutQtRole);
    EXPECT_EQ(Action("action_HelpAbout")->menuRole(), QAction::AboutRole);

    // The key registry holds exactly these four of all registrable keys and modifier mixes.
    const std::map<std::pair<int, int>, const char*> expected = {
        {{Qt::Key_Tab, 0}, "action_WindowShowHide"},
        {{Qt::Key_Backspace, 0}, "action_LayerClear"},
        {{Qt::Key_Backspace, int(Qt::ShiftModifier)}, "action_LayerClearThrough"},
        {{Qt::Key_Backspace, int(Qt::ShiftModifier | Qt::ControlModifier)}, "action_LayerRemove"},
    };
    // Five keys with eight modifier mixes make 40 lookups, of which four find an action and 36
    // have to give null.
    for (int key : {Qt::Key_Tab, Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Insert, Qt::Key_Delete}) {
        for (int m = 0; m < 8; ++m) {
            // The bits of m choose Ctrl, Shift and Alt. For m = 3 the mix is Ctrl+Shift, which
            // together with Backspace finds action_LayerRemove.
            const int mods = (m & 1 ? int(Qt::ControlModifier) : 0) | (m & 2 ? int(Qt::ShiftModifier) : 0) |
                             (m & 4 ? int(Qt::AltModifier) : 0);
            const auto it = expected.find({key, mods});
            QAction* found = workaroundFindShortcut(key, mods);
            EXPECT_EQ(found, it == expected.end() ? nullptr : Action(it->second)) << key << " " << mods;
        }
    }
}

TEST_F(MainWindowShortcut, TheFileDecidesTheKeysAndLaterActionsWinTheRegistry)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Covers a reserved key (Ctrl+W), a key that another action already holds (Tab), one key given
    // to two tools (Delete), and the same key told apart by Shift.
    f.write("[0]\nid=LayerRemove\nkey=W\nctrl=true\n"
            "[1]\nid=ToolBrush\nkey=Tab\n"
            "[2]\nid=ToolHand\nkey=Delete\n"
            "[3]\nid=ToolSpoit\nkey=Delete\n"
            "[4]\nid=ToolEraser\nkey=Delete\nshift=true\n");
    f.close();
    Start();

    EXPECT_TRUE(Action("action_LayerRemove")->shortcut().isEmpty()) << "the reserved close key is dropped";
    EXPECT_EQ(Action("action_FileClose")->shortcut(), QKeySequence(QKeySequence::Close));
    EXPECT_TRUE(Action("action_FileNew")->shortcut().isEmpty()) << "not in the file: no key";
    // Keeps Tab although the file does not mention it, unlike FileNew above, which loses its key.
    EXPECT_EQ(Action("action_WindowShowHide")->shortcut(), QKeySequence(Qt::Key_Tab));
    EXPECT_EQ(Action("action_ToolBrush")->shortcut(), QKeySequence(Qt::Key_Tab));
    // Both actions now carry Tab, but the registry has one answer for a key and mix: the tool,
    // registered after the window command.
    EXPECT_EQ(Registered(Qt::Key_Tab, {}), Action("action_ToolBrush"));
    // The file names ToolHand before ToolSpoit, yet ToolHand wins, since it is the last of the
    // tools in the binding order.
    EXPECT_EQ(Registered(Qt::Key_Delete, {}), Action("action_ToolHand")) << "later in binding order";
    EXPECT_EQ(Registered(Qt::Key_Delete, Qt::ShiftModifier), Action("action_ToolEraser"));
    // Modifiers have to match exactly; adding Ctrl to a registered Shift+Delete finds nothing.
    EXPECT_EQ(Registered(Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier), nullptr);

    QSignalSpy hand(Action("action_ToolHand"), &QAction::triggered);
    QSignalSpy eraser(Action("action_ToolEraser"), &QAction::triggered);
    // Sent to the window itself, to show that the press reaches the Shift binding and does not
    // fall back to the plain Delete of ToolHand.
    QTest::keyClick(window.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(hand.count(), 0);
    EXPECT_GE(eraser.count(), 1);

    // The dropped binding is written unbound at the next save.
    RunEditor([](DialogShortcut* editor) { Ok(editor); });
    // Empty and not "<absent>": the id keeps its entry in the file, only without a key.
    EXPECT_EQ(Saved("LayerRemove"), QString());
    EXPECT_EQ(Saved("ToolHand"), QStringLiteral("Delete"));
}

TEST_F(MainWindowShortcut, TheEditorOpensOnFileAndCancelRestoresEveryChange)
{
    Start();
    RunEditor([](DialogShortcut* editor) {
        auto* model = qobject_cast<QStringListModel*>(editor->categoryList()->model());
        // Asserted before the names and rows are read, as the checks below rely on this layout.
        // Category 0 is File.
        ASSERT_EQ(model->rowCount(), 12);
        EXPECT_EQ(model->stringList().mid(0, 3),
                  (QStringList{QStringLiteral("File"), QStringLiteral(" Edit"), QStringLiteral("Layer")}));
        QTableWidget* table = editor->actionTable();
        ASSERT_EQ(table->rowCount(), 15);
        // Column 0 shows the name of the command and column 1 its key.
        EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("New"));
        EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Ctrl+N"));
        EXPECT_EQ(table->item(14, 0)->text(), QStringLiteral("Shortcut Settings"));
        EXPECT_FALSE(editor->editButton()->isEnabled()) << "no current row yet";

        // Making a row current is what enables the edit and clear buttons.
        SelectRow(editor, 0, "FileNew");
        EXPECT_TRUE(editor->clearButton()->isEnabled());
        QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
        EXPECT_TRUE(table->item(0, 1)->text().isEmpty());

        // Initialize asks first; Cancel there keeps the cleared key.
        QTimer::singleShot(0, [] {
            // The question box is modal on top of the editor, so this timer has to be queued
            // before the click on the button that opens it.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->text(), QStringLiteral("Restore default settings?"));
            box->button(QMessageBox::Cancel)->click();
        });
        QTest::mouseClick(editor->initButton(), Qt::LeftButton);
        EXPECT_TRUE(table->item(0, 1)->text().isEmpty());
        editor->reject();
    });
    // The cleared key is back on the action and, on the next line, in the store as well.
    EXPECT_EQ(Action("action_FileNew")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Store().GetShortcut(QStringLiteral("FileNew")), QStringLiteral("Ctrl+N"));
    EXPECT_FALSE(QFile::exists(file)) << "a cancelled editor writes nothing";
}

TEST_F(MainWindowShortcut, AMovedKeyIsOnTheNewActionOnlyAndSaved)
{
    Start();
    RunEditor([](DialogShortcut* editor) {
        // Category 10 holds the tools.
        SelectRow(editor, 10, "ToolHand");
        WhenInputOpens([](DialogShortcutInput* input) {
            // Ctrl+N belongs to FileNew, so the dialog offers to overwrite. Accepting takes the
            // key away from its former owner.
            QTest::keyClick(input, Qt::Key_N, Qt::ControlModifier);
            ASSERT_TRUE(input->overwriteButton()->isVisible());
            QTest::mouseClick(input->overwriteButton(), Qt::LeftButton);
        });
        QTest::mouseClick(editor->editButton(), Qt::LeftButton);
        SelectRow(editor, 0, "FileSave");
        WhenInputOpens([](DialogShortcutInput* input) {
            QTest::keyClick(input, Qt::Key_F9, Qt::AltModifier);
            Ok(input);
        });
        QTest::mouseClick(editor->editButton(), Qt::LeftButton);
        // FileSave is row 4 of the File category. The table shows the new key before the editor is
        // confirmed.
        EXPECT_EQ(editor->actionTable()->item(4, 1)->text(), QStringLiteral("Alt+F9"));
        Ok(editor);
    });
    EXPECT_TRUE(Action("action_FileNew")->shortcut().isEmpty());
    EXPECT_EQ(Action("action_ToolHand")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action("action_FileSave")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F9));
    // FileNew is saved without a key, so a later start does not give it Ctrl+N again beside
    // ToolHand.
    EXPECT_EQ(Saved("FileNew"), QString());
    EXPECT_EQ(Saved("ToolHand"), QStringLiteral("ctrl+N"));
    EXPECT_EQ(Saved("FileSave"), QStringLiteral("alt+F9"));

    // What the confirmed editor leaves beside the table's keys.
    EXPECT_EQ(Action("action_FileClose")->shortcut(), QKeySequence(QKeySequence::Close));
    EXPECT_EQ(Action("action_WindowShowHide")->shortcut(), QKeySequence(Qt::Key_Tab));
    // Confirming applies the bindings anew, and the registry must still lead to the fixed Tab
    // command afterwards.
    EXPECT_EQ(Registered(Qt::Key_Tab, {}), Action("action_WindowShowHide"));
    EXPECT_EQ(Registered(Qt::Key_Backspace, Qt::ShiftModifier), Action("action_LayerClearThrough"));
    EXPECT_EQ(Action("action_HelpQt")->menuRole(), QAction::AboutQtRole);
}

TEST_F(MainWindowShortcut, InitializeThenOkSavesTheFactoryKeys)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file with a single entry leaves every other table action without a key, so a return of
    // Ctrl+N can only come from Initialize.
    f.write("[0]\nid=ToolHand\nkey=F2\n");
    f.close();
    Start();
    ASSERT_TRUE(Action("action_FileNew")->shortcut().isEmpty());
    const auto initialize = [](DialogShortcut* editor) {
        // Presses Ok in the confirmation box. It is queued first because the click below does not
        // return while the box is open.
        QTimer::singleShot(0, [] {
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(editor->initButton(), Qt::LeftButton);
    };
    // Restored defaults last only when the editor is confirmed.
    RunEditor([&](DialogShortcut* editor) {
        initialize(editor);
        // Rejecting after the defaults were restored has to bring back the bindings from before
        // the editor opened, F2 included.
        editor->reject();
    });
    EXPECT_TRUE(Action("action_FileNew")->shortcut().isEmpty());
    EXPECT_EQ(Action("action_ToolHand")->shortcut(), QKeySequence(Qt::Key_F2));
    // The file still holds the entry written by the test.
    EXPECT_EQ(Saved("ToolHand"), QStringLiteral("F2"));

    RunEditor([](DialogShortcut* editor) {
        QTimer::singleShot(0, [] {
            qobject_cast<QMessageBox*>(QApplication::activeModalWidget())->button(QMessageBox::Ok)->click();
        });
        QTest::mouseClick(editor->initButton(), Qt::LeftButton);
        // The defaults show in the table at once, while the actions get them with the Ok that
        // follows.
        EXPECT_EQ(editor->actionTable()->item(0, 1)->text(), QStringLiteral("Ctrl+N"));
        Ok(editor);
    });
    EXPECT_EQ(Action("action_FileNew")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Action("action_ToolHand")->shortcut(), QKeySequence(Qt::Key_H));
    EXPECT_EQ(Saved("FileNew"), QStringLiteral("ctrl+N"));
    EXPECT_EQ(Saved("ToolHand"), QStringLiteral("H"));
    // An action without a factory key is still written, with an empty key, so it reads as unbound
    // and not as missing.
    EXPECT_EQ(Saved("SnapGuide"), QString());
}

TEST_F(MainWindowShortcut, AFailedSaveIsReportedAndTheKeysStayApplied)
{
    Start();
    // A folder at this path cannot be opened as a file, so the save fails. The inner folder serves
    // at the end to show that the failed save did not clear the place.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocked"))); // a folder where the file belongs
    // Forgets the dialogs of the start, so that the search below sees only those opened from here
    // on.
    modal.clearSeen();
    RunEditor([](DialogShortcut* editor) {
        SelectRow(editor, 0, "FileNew");
        QTest::mouseClick(editor->clearButton(), Qt::LeftButton);
        Ok(editor);
    });
    // Looks through everything seen, since the editor may be recorded beside the warning. Class
    // name and text together pick out the right box.
    bool warned = false;
    for (const vesk::test::TModalSeen& s : modal.seen())
        warned = warned || (s.className == QStringLiteral("QMessageBox") &&
                            s.text.startsWith(QStringLiteral("syncSettings Error: ") + file));
    EXPECT_TRUE(warned);
    // The cleared key is in effect even though it could not be saved.
    EXPECT_TRUE(Action("action_FileNew")->shortcut().isEmpty());
    EXPECT_TRUE(QDir(file + QStringLiteral("/blocked")).exists());
}

// With Shift held the layout reports the character above a digit ("!" for Shift+1 on a US layout, "=" for
// Shift+0 on a German one, a key the table lists without Shift): the press is bound by the digit key it came
// from, as its keycode tells, so that the editor shows and saves Shift and the digit.
TEST_F(MainWindowShortcut, ShiftAndADigitAreBoundAsTheDigitKey)
{
    // The first fields describe the event as a layout delivers it; the later ones give the four
    // forms in which the binding then appears: input dialog, table, action and file.
    const struct
    {
        const char* id;
        Qt::Key reported;
        const char* text;
        quint32 keycode;
        Qt::KeyboardModifiers mods;
        const char* shown;  // in the input dialog
        const char* table;  // in the editor's table
        QKeySequence bound; // on the action
        const char* saved;
    } presses[] = {
        {"FileSave", Qt::Key_Exclam, "!", 10, Qt::ShiftModifier, "Shift + 1", "Shift+1",
         QKeySequence(Qt::SHIFT | Qt::Key_1), "shift+1"},
        {"FileOpen", Qt::Key_Equal, "=", 19, Qt::ControlModifier | Qt::ShiftModifier, "Ctrl + Shift + 0",
         "Ctrl+Shift+0", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0), "ctrl+shift+0"},
    };
    Start();
    // Both presses are bound in one editor session, so a single Ok applies and saves them
    // together.
    RunEditor([&](DialogShortcut* editor) {
        for (const auto& p : presses) {
            SCOPED_TRACE(p.id);
            SelectRow(editor, 0, p.id);
            // Remembered before the input dialog opens, to look at the same row afterwards.
            const int row = editor->actionTable()->currentRow();
            WhenInputOpens([&p](DialogShortcutInput* input) {
                // Built by hand because QTest::keyClick() offers no way to pass a native keycode.
                // For the first press the event says Key_Exclam with keycode 10, and the keycode
                // leads to the 1 key.
                QKeyEvent press(QEvent::KeyPress, p.reported, p.mods, p.keycode, quint32(p.text[0]), 0,
                                QString::fromLatin1(p.text));
                QApplication::sendEvent(input, &press);
                // The input dialog puts spaces around the plus signs, whereas the table and the
                // file do not.
                EXPECT_EQ(input->keyLabel()->text(), QString::fromLatin1(p.shown));
                // The press has been accepted as a binding; with the button disabled the click
                // below would do nothing.
                ASSERT_TRUE(input->okButton()->isEnabled());
                Ok(input);
            });
            QTest::mouseClick(editor->editButton(), Qt::LeftButton);
            EXPECT_EQ(editor->actionTable()->item(row, 1)->text(), QString::fromLatin1(p.table));
        }
        Ok(editor);
    });
    for (const auto& p : presses) {
        const QString name = QStringLiteral("action_") + QLatin1String(p.id);
        EXPECT_EQ(Action(name.toLatin1().constData())->shortcut(), p.bound) << p.id;
        EXPECT_EQ(Saved(p.id), QString::fromLatin1(p.saved));
    }
}
