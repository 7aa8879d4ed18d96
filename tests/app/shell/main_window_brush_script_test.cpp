// The brush-script editor as the main window's Brush menu opens it.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush_script/dialog_bs.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/shell/shell_globals.h"
#include "app/strings/document_texts.h"
#include "app/widgets/code_editor.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

// The main windows of the other tests share the data folder: the lists and the working file go again.
class MainWindowBrushScript : public vesk::test::UiTest
{
protected:
    MainWindowBrushScript()
    {
        Clean();
        QDir().mkpath(vesk::AQ()->dataFolder);
    }
    ~MainWindowBrushScript() override { Clean(); }
    static void Clean()
    {
        for (const char* name : {"BrushNew.xml", "EraserNew.xml", "BrushNewTmp.xml", "EraserNewTmp.xml",
                                 "brush_script/_bs_editor.tmp"})
            QFile::remove(vesk::AQ()->dataFolder + QLatin1String(name));
    }
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(bytes);
    }
    // A script brush naming file, appended to the brush list; its index.
    static int AddScriptBrush(WidgetBrushList* list, const std::wstring& file)
    {
        vesk::CBrushListItem item;
        item.brush.SetProgram();
        item.brush.property.script = file;
        item.brush.UpdateUniqueID();
        list->Items(0).push_back(item);
        return int(list->Items(0).size()) - 1;
    }
};

TEST_F(MainWindowBrushScript, TheBrushMenuShowsAndHidesTheOneEditor)
{
    MainWindow window;
    QAction* action = window.form()->action_BrushBS;
    EXPECT_EQ(GetDialogBS(), nullptr);
    action->trigger();
    DialogBS* d = GetDialogBS();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->parentWidget(), &window);
    EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    action->setChecked(false);
    window.onBrushMenu();
    EXPECT_TRUE(action->isChecked()) << "the menu shows the editor's state";
    EXPECT_TRUE(d->status->text().startsWith(QStringLiteral("OK [")))
        << "the first show ran the default script";

    action->trigger();
    EXPECT_EQ(GetDialogBS(), d) << "hidden, not closed";
    EXPECT_FALSE(d->isVisible());
    EXPECT_FALSE(action->isChecked());
    window.onBrushMenu();
    EXPECT_FALSE(action->isChecked());
}

// "Import current brush" follows every change of the current brush, and reads the brush's script as a
// plain name in the brush-script folder.
TEST_F(MainWindowBrushScript, ImportFollowsTheCurrentBrush)
{
    MainWindow window;
    WidgetBrushList* list = Man()->Brush()->List();
    const QString folder = WidgetBrushList::Folders().script;
    Write(folder + "mine.bs", "function main( x, y, p )\n  return 1\nend\n");
    // A name with a way out of the folder: only its plain name counts, and no such file is there.
    Write(folder + "../outside.bs", "-- outside the folder\n");
    const int mine = AddScriptBrush(list, L"mine.bs");
    const int outside = AddScriptBrush(list, L"../outside.bs");
    window.form()->action_BrushBS->trigger();
    DialogBS* d = GetDialogBS();
    ASSERT_NE(d, nullptr);
    list->SetBrush(0);
    EXPECT_FALSE(d->importButton->isEnabled());
    list->SetBrush(mine);
    EXPECT_TRUE(d->importButton->isEnabled());

    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(d->importButton, Qt::LeftButton);
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, DialogBS::Str(20) + QStringLiteral("\n\nmine.bs"));
    EXPECT_EQ(d->editor->toPlainText().toUtf8(), Read(folder + "mine.bs"));
    EXPECT_EQ(Read(DialogBS::TmpPath()), Read(folder + "mine.bs"));
    EXPECT_TRUE(d->status->text().startsWith(QStringLiteral("OK ["))) << d->status->text().toStdString();
    EXPECT_FALSE(d->saveButton->isEnabled()) << "until the next Execute";

    list->SetBrush(outside);
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(d->importButton, Qt::LeftButton);
    EXPECT_FALSE(d->editor->toPlainText().contains(QStringLiteral("outside")));
    EXPECT_FALSE(QFile::exists(DialogBS::TmpPath()));
    QFile::remove(folder + "../outside.bs");
}

// Saving copies the last run script; a target that cannot be written is reported and its folder is not
// remembered.
TEST_F(MainWindowBrushScript, SaveAsWritesTheScriptOrReportsTheFailure)
{
    MainWindow window;
    window.form()->action_BrushBS->trigger();
    DialogBS* d = GetDialogBS();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->saveButton->isEnabled());
    const QString out = data.root() + QStringLiteral("/saved");
    QDir().mkpath(out);
    modal.chooseFile(out + QStringLiteral("/mine.bs"));
    QTest::mouseClick(d->saveButton, Qt::LeftButton);
    EXPECT_EQ(Read(out + QStringLiteral("/mine.bs")), Read(DialogBS::TmpPath()));
    EXPECT_FALSE(Read(out + QStringLiteral("/mine.bs")).isEmpty());
    EXPECT_EQ(window.getBsEditorFolder(), out);

    const QString other = data.root() + QStringLiteral("/other");
    window.setBsEditorFolder(other);
    Write(out + QStringLiteral("/plain"), "a file, not a folder");
    modal.clearSeen();
    modal.chooseFile(out + QStringLiteral("/plain/x.bs"));
    modal.pressButton(QMessageBox::Ok);
    QTest::mouseClick(d->saveButton, Qt::LeftButton);
    ASSERT_EQ(modal.seen().size(), 2u);
    EXPECT_EQ(modal.seen()[1].text, Trans_StrChild(3));
    EXPECT_EQ(window.getBsEditorFolder(), other);
}

} // namespace
