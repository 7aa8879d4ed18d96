// The list files through the real main window: brush sizes, palettes and their ACO exchange, the brush
// lists, the gradients, and the settings backup and restore commands of the Help menu.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_size.h"
#include "app/colour/palette_widget.h"
#include "app/commands/main_misc.h"
#include "app/glue/vormel_qt.h"
#include "app/settings/dialog_settings_import.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/main_texts.h"
#include "engine/base/image_open.h"
#include "formats/resource/grad_list_file.h"
#include "tests/app/shell/bomb_files.h"
#include "tests/app/strings/language_scope.h"
#include "tests/app/support/ui_harness.h"
#include "tests/support/process_memory.h"

namespace {

// Fixture for tests that pass list data between files in the shared data folder and a real
// MainWindow. The windows are locals of each test, so they are gone before the fixture's
// destructor deletes the files.
class MainWindowLists : public vesk::test::UiTest
{
protected:
    // Cleaning up here instead of at the end of each test means it also runs when an ASSERT leaves
    // the test body early.
    ~MainWindowLists() override
    {
        // Later tests of the run share the data folder.
        vesk::AQ()->closing = false;
        // A test may have put a folder where one of these files belongs, as with EraserNew.xml,
        // and QFile::remove does not delete a folder. Each name is therefore removed by what
        // stands there. The casts to void give both branches of the conditional the same type.
        for (const char* name : {"BrushSize.ini", "Palette.ini", "Palette6.ini", "grad.xml", "BrushNew.xml",
                                 "EraserNew.xml", "_version.txt"})
            QDir(Data() + name).exists() ? (void)QDir(Data() + name).removeRecursively()
                                         : (void)QFile::remove(Data() + name);
        // The folder is emptied but put back, because the backup test expects to find exactly one
        // entry after making one backup.
        QDir(Data() + "_backup_settings").removeRecursively();
        QDir().mkpath(Data() + "_backup_settings");
        // The size list is static and outlives every window, so a changed list would reach later
        // tests.
        WidgetBrushSize::SizeList() = WidgetBrushSize::DefaultBrushSizeList();
    }
    static QString Data() { return vesk::AQ()->dataFolder; }
    // Gives an empty array when the file cannot be opened, so two missing files compare equal. A
    // comparison proves something only when one side is known to have content.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns a reference into the live panel, so assigning to it or clearing it edits what the
    // window will save. The index starts at 0 while the file names count from 1: group 5 is stored
    // in Palette6.ini, and group 0 in Palette.ini without a number.
    static std::vector<vesk::CDovidPalette>& Group(MainWindow& w, int n)
    {
        return w.palettePanel()->list->palettes[size_t(n)];
    }
    static std::vector<vesk::CDovidPalette> Presets()
    {
        std::vector<vesk::CDovidPalette> p;
        MainMisc::AddPresetColor(p);
        return p;
    }
    // Reduces a palette to its colour words so that lists can be compared with ==. Names are left
    // out, so equal words do not mean equal names.
    static std::vector<uint32_t> Words(const std::vector<vesk::CDovidPalette>& p)
    {
        std::vector<uint32_t> words;
        for (const vesk::CDovidPalette& e : p)
            words.push_back(e.color.Word());
        return words;
    }
};

TEST_F(MainWindowLists, BrushSizesStopAtAGapFallBackWhenEmptyAndSurviveAClose)
{
    {
        // The inner scope destroys the QSettings object, which writes its values to disk before
        // the window below reads the file.
        QSettings s(Data() + "BrushSize.ini", QSettings::IniFormat);
        s.clear(); // what earlier windows of the run saved
        s.setValue("0/size", 2.5);
        s.setValue("1/size", 70);
        // Index 2 is missing, so reading ends after index 1: the list becomes 2.5 and 70, and the
        // 9 is never reached.
        s.setValue("3/size", 9);
    }
    {
        MainWindow w;
        EXPECT_EQ(WidgetBrushSize::SizeList(), (std::vector<double>{2.5, 70}));
    }
    QFile::remove(Data() + "BrushSize.ini");
    {
        MainWindow w;
        w.show();
        EXPECT_EQ(WidgetBrushSize::SizeList(), WidgetBrushSize::DefaultBrushSizeList());
        // Differs from both the defaults and the earlier file, so finding it later proves that
        // close() wrote it.
        WidgetBrushSize::SizeList() = {4, 8, 16};
        ASSERT_TRUE(w.close());
    }
    // The flag belongs to the application object, not to the window, so it must be reset by hand
    // before the next window is made.
    vesk::AQ()->closing = false;
    // Without this the static list would still hold 4, 8 and 16, and the check below would pass
    // even if nothing were read.
    WidgetBrushSize::SizeList().clear();
    MainWindow w;
    EXPECT_EQ(WidgetBrushSize::SizeList(), (std::vector<double>{4, 8, 16}));
}

TEST_F(MainWindowLists, AnEmptiedFirstPaletteStaysEmptyAndOthersLoseTheirFile)
{
    QFile::remove(Data() + "Palette.ini");
    {
        MainWindow w;
        EXPECT_EQ(Words(Group(w, 0)), Words(Presets())); // no file: the built-in colours
        EXPECT_TRUE(Group(w, 1).empty());
        Group(w, 5) = {{vesk::TBpp32::FromWord(0xFF123456), L"one"}};
        w.saveSettingsColorPalette();
        ASSERT_TRUE(QFile::exists(Data() + "Palette6.ini"));
        // Both groups are emptied, but the save treats them differently: group 5 loses its file,
        // while Palette.ini stays as the record that the first palette was emptied on purpose.
        Group(w, 5).clear();
        Group(w, 0).clear();
        w.saveSettingsColorPalette();
        EXPECT_FALSE(QFile::exists(Data() + "Palette6.ini"));
        EXPECT_TRUE(QFile::exists(Data() + "Palette.ini"));
    }
    // An existing Palette.ini without colours must load as an empty palette. Only a missing file
    // brings the built-in colours, as the first window showed.
    MainWindow w;
    EXPECT_TRUE(Group(w, 0).empty());
}

TEST_F(MainWindowLists, AcoImportReplacesThePaletteOnlyWhenTheFileReads)
{
    MainWindow w;
    const QString aco = Data() + "swatches.aco";
    Group(w, 0) = {{vesk::TBpp32::FromWord(0xFF102030), L"a"}, {vesk::TBpp32::FromWord(0xFFFFFFFF), L"b"}};
    ASSERT_TRUE(w.exportSettingsACO(aco, 0));
    const std::vector<vesk::CDovidPalette> kept = {{vesk::TBpp32::FromWord(0xFF0000FF), L"kept"}};
    Group(w, 3) = kept;
    QFile bad(Data() + "bad.aco");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // An ACO file starts with 4 bytes of version and count, followed by records of 10 bytes. Seven
    // bytes therefore promise two colours but hold only 3 bytes of the first.
    bad.write(Bytes(aco).left(7)); // ends inside its first record
    bad.close();
    for (const QString& path : {Data() + "missing.aco", Data() + "bad.aco"}) {
        EXPECT_FALSE(w.importSettingsACO(path, 3)) << path.toStdString();
        EXPECT_EQ(Words(Group(w, 3)), Words(kept));
    }
    // A readable file does not help when the slot is out of range: 16 and -1 are refused on
    // import, and 16 on export.
    EXPECT_FALSE(w.importSettingsACO(aco, 16));
    EXPECT_FALSE(w.importSettingsACO(aco, -1));
    EXPECT_FALSE(w.exportSettingsACO(aco, 16));
    ASSERT_TRUE(w.importSettingsACO(aco, 3));
    EXPECT_EQ(Words(Group(w, 3)), Words(Group(w, 0)));
    // These two names are not in the fixture's cleanup list, so the test removes them itself.
    QFile::remove(aco);
    QFile::remove(Data() + "bad.aco");
}

TEST_F(MainWindowLists, DamagedBrushListGivesDefaultsAndAFailedReplaceKeepsTheOldLists)
{
    std::vector<vesk::CBrushListItem> defaults;
    {
        QFile::remove(Data() + "BrushNew.xml");
        MainWindow w;
        // A copy, since the window and its list end with this scope.
        defaults = w.findChild<WidgetBrushList*>()->Items(0);
    }
    QFile damaged(Data() + "BrushNew.xml");
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?><brushes><bru");
    damaged.close();
    MainWindow w;
    WidgetBrushList* list = w.findChild<WidgetBrushList*>();
    ASSERT_EQ(list->Items(0).size(), defaults.size());
    // Saving replaces the damaged file with the default lists. Reading it back through the static
    // loader checks the file itself, not the list in memory.
    ASSERT_TRUE(w.saveSettingsBrush());
    std::vector<vesk::CBrushListItem> items;
    std::vector<vesk::CBrushListGroup> groups;
    int active = 0;
    ASSERT_TRUE(WidgetBrushList::openSettingsBrushNew(Data() + "BrushNew.xml", items, groups, &active));
    EXPECT_EQ(items.size(), defaults.size());

    // The eraser list cannot replace its file (a folder stands there): the brush list written before it is
    // put back, and the save reports the failure.
    const QByteArray before = Bytes(Data() + "BrushNew.xml");
    QFile::remove(Data() + "EraserNew.xml");
    // The inner folder keeps EraserNew.xml from being empty, so it can be neither replaced by a
    // file nor removed by a plain rmdir.
    ASSERT_TRUE(QDir().mkpath(Data() + "EraserNew.xml/inside"));
    // Makes the list in memory differ from the stored one. Otherwise the file would have the same
    // bytes whether or not the old list was put back.
    list->Items(0).pop_back();
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(w.saveSettingsBrush());
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_EQ(modal.seen()[0].text, "Failed to copy eraser list");
    EXPECT_EQ(Bytes(Data() + "BrushNew.xml"), before);
    // No temporary file may remain after the failed save. Hidden files are listed too, so a
    // leftover with a leading dot would be found.
    EXPECT_EQ(QDir(Data()).entryList(QDir::Hidden | QDir::Files).filter(".saving").size(), 0);
}

// The brush the lists apply while the window starts reads its tip through the program's picture reader, as
// a picked brush does: a tip that declares 16384² in 32 KB is said with its file and its bound, at the cost
// of its header. A fresh process has no reader installed until its window installs it.
TEST_F(MainWindowLists, TheActiveBrushsTipIsReadThroughTheProgramsReaderFromTheStart)
{
    const QString tip = QStringLiteral("startup_bomb.png");
    {
        MainWindow w;
        WidgetBrushList* list = w.findChild<WidgetBrushList*>();
        ASSERT_NE(list, nullptr);
        const vesk::CBrushInfo* active = list->activeBrush();
        ASSERT_NE(active, nullptr);
        // activeBrush() gives a const pointer, so the same brush is looked up by its address in
        // the list, where it can be changed.
        for (vesk::CBrushListItem& item : list->Items(0)) {
            if (&item.brush != active) continue;
            item.brush.SetType(int(vesk::kBrushUnified));
            item.brush.unified.SetDest(vesk::CBrushUnified::kDestColor);
            item.brush.unified.strokes[0].Tip(0)->SetType(vesk::CBrushUnifiedTip::kTypeBmp);
            item.brush.unified.strokes[0].Tip(0)->SetFile(tip.toStdWString());
        }
        // The changed brush has to be in the file, because the window made below must meet it
        // while loading its lists.
        ASSERT_TRUE(w.saveSettingsBrush());
        ASSERT_TRUE(QDir().mkpath(WidgetBrushList::Folders().bitmap));
    }
    const QString path = WidgetBrushList::Folders().bitmap + tip;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(vesk::test::GreyPng1(16384, 16384, nullptr));
    }
    // The window above ran in this same process, so the reader is taken out to give the next
    // window the state of a fresh start.
    vesk::NSetPictureOpener(nullptr);
    modal.clearSeen();
    modal.pressButton(QMessageBox::Ok);
    ASSERT_TRUE(vesk::test::ResetPeakMemory());
    // VmHWM is the highest resident size since the reset, and VmRSS is the size now. Their
    // difference also catches memory that was taken and freed again before the check.
    const int64_t before = vesk::test::StatusKiB("VmRSS");
    {
        MainWindow w;
        QApplication::processEvents();
        const int64_t growthMB = (vesk::test::StatusKiB("VmHWM") - before) / 1024;
        // Decoding 16384 x 16384 pixels at 4 bytes each would take 1024 MB, four times the 256
        // allowed before kShadowFactor is applied.
        EXPECT_LE(growthMB, 256 * vesk::test::kShadowFactor);
    }
    QFile::remove(path);
    QStringList texts;
    for (const vesk::test::TModalSeen& seen : modal.seen())
        if (seen.className == QLatin1String("QMessageBox")) texts << seen.text;
    // Exactly one message is expected: none would mean the tip was dropped silently, and two that
    // the same tip was reported twice.
    ASSERT_EQ(texts.size(), 1) << texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators(path))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QLatin1String("at most 2048 pixels a side"))) << texts[0].toStdString();
}

TEST_F(MainWindowLists, MissingGradientsGiveTheBuiltInOnesWrittenAtClose)
{
    QFile::remove(Data() + "grad.xml");
    size_t count = 0;
    {
        MainWindow w;
        w.show();
        count = w.Grads().size();
        ASSERT_GT(count, 0u);
        // One gradient fewer than the built-in set, so the stored list can be told apart from a
        // fresh set of defaults.
        w.Grads().pop_back();
        ASSERT_TRUE(w.close());
    }
    vesk::AQ()->closing = false;
    std::vector<vesk::CGradMapMaker> stored;
    ASSERT_TRUE(vesk::CDovidFileGrad::OpenList((Data() + "grad.xml").toStdWString(), stored));
    EXPECT_EQ(stored.size(), count - 1);
    MainWindow w;
    EXPECT_EQ(w.Grads().size(), count - 1);
}

TEST_F(MainWindowLists, BackupThenRestoreThroughTheHelpCommands)
{
    MainWindow w;
    w.show();
    Group(w, 0) = {{vesk::TBpp32::FromWord(0xFF010203), L"mine"}};
    Group(w, 5) = {{vesk::TBpp32::FromWord(0xFF040506), L"five"}};
    // The stamp counts in minutes, and the minute may turn while the command runs. A folder named
    // by the stamp from before or after is accepted.
    const QString before = MainMisc::SettingsBackupStamp(QDateTime::currentDateTime());
    // Answers are queued before the command because it does not return until its dialogs are
    // closed. They are used in the order given.
    modal.pressButton(QMessageBox::Ok); // back up
    modal.pressButton(QMessageBox::No); // do not open the folder
    MainMisc::OnHelpExportSettings();
    const QString after = MainMisc::SettingsBackupStamp(QDateTime::currentDateTime());
    ASSERT_EQ(modal.seen().size(), 2u);
    const QDir backups(Data() + "_backup_settings");
    const QStringList made = backups.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(made[0] == before || made[0] == after) << made[0].toStdString();
    const QString backup = backups.filePath(made[0]) + "/";
    EXPECT_EQ(Bytes(backup + "_version.txt"), QByteArray("2.16.5"));
    // The test never saves the palettes itself, so this file shows that the command writes the
    // current lists to disk before it copies.
    EXPECT_TRUE(QFile::exists(backup + "Palette6.ini"));
    EXPECT_FALSE(QFile::exists(backup + "Config.ini"));
    EXPECT_TRUE(modal.seen()[1].text.endsWith("\n\n" + backup));
    EXPECT_EQ(MainMisc::SettingsBackupStamp(QDateTime(QDate(2025, 1, 31), QTime(9, 5))), "20250131_0905");

    // The first entry of the choice imports nothing and asks nothing more.
    modal.clearSeen();
    modal.answer([](QWidget* dialog) {
        auto* d = qobject_cast<DialogSettingsImport*>(dialog);
        ASSERT_TRUE(d);
        // Two entries: the one that imports nothing, and the single backup made above.
        ASSERT_EQ(d->combo->count(), 2);
        d->combo->setCurrentIndex(0);
        d->accept();
    });
    // Emptied in memory only, so that colours coming back would reveal an import.
    Group(w, 5).clear();
    MainMisc::OnHelpImportSettings();
    EXPECT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(Group(w, 5).empty());

    // A backup without the first palette file: after the restore slot 0 holds the built-in colours.
    QFile::remove(backup + "Palette.ini");
    modal.clearSeen();
    modal.answer([](QWidget* dialog) {
        auto* d = qobject_cast<DialogSettingsImport*>(dialog);
        d->combo->setCurrentIndex(1);
        d->accept();
    });
    modal.pressButton(QMessageBox::Ok);
    MainMisc::OnHelpImportSettings();
    EXPECT_EQ(modal.seen().size(), 2u);
    // Slot 0 held 0xFF010203 until now. The built-in colours show that a palette file missing from
    // the backup resets the slot instead of leaving the old colours.
    EXPECT_EQ(Words(Group(w, 0)), Words(Presets()));
    ASSERT_EQ(Group(w, 5).size(), 1u);
    EXPECT_EQ(Group(w, 5)[0].color.Word(), 0xFF040506u);
    // The restore leaves no Palette.ini behind either, so the next window to start would also get
    // the built-in colours.
    EXPECT_FALSE(QFile::exists(Data() + "Palette.ini"));
    EXPECT_FALSE(QFile::exists(Data() + "_version.txt")); // only a backup is marked
}

// A backup that could not copy one of its files (a folder stands where the file goes) is said in the
// painter's language with its folder, and is never offered as made; a restore that could not copy says so in
// the same language.
TEST_F(MainWindowLists, ABackupOrRestoreThatMissesAFileSaysSoInThePaintersLanguage)
{
    const struct
    {
        int language;
        const char* exported; // words the one warning of the export holds
        const char* imported; // and of the import
    } rows[] = {
        {0, "Some settings files could not be copied: the backup in this folder is incomplete.",
         "Some settings files could not be copied."},
        {1, "一部の設定ファイルをコピーできませんでした。このフォルダーのバックアップは不完全です。",
         "一部の設定ファイルをコピーできませんでした。"},
        {9, "Не удалось скопировать некоторые файлы настроек: резервная копия в этой папке неполная.",
         "Не удалось скопировать некоторые файлы настроек."},
    };
    MainWindow w;
    w.show();
    const QString backups = Data() + "_backup_settings/";
    // Joins the texts of all dialogs seen so far, so that a wrong dialog count is reported with
    // what was actually shown.
    const auto Texts = [&] {
        QStringList texts;
        for (const vesk::test::TModalSeen& seen : modal.seen())
            texts << seen.text;
        return texts.join(QStringLiteral(" | ")).toStdString();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.language);
        const strings_test::LanguageScope language(row.language);
        QDir(backups).removeRecursively();
        // The folder of this minute's backup and of the next one's, in case the minute turns meanwhile.
        const QDateTime now = QDateTime::currentDateTime();
        // For a backup begun at 09:05:59 this blocks both the 0905 and the 0906 folder. Each has a
        // non-empty folder named Palette6.ini, where the file cannot be written.
        for (const QDateTime& when : {now, now.addSecs(60)})
            ASSERT_TRUE(QDir().mkpath(backups + MainMisc::SettingsBackupStamp(when) + "/Palette6.ini/in"));
        modal.clearSeen();
        modal.pressButton(QMessageBox::Ok); // back up
        w.updateMenus();
        w.form()->action_HelpExportSettings->trigger();
        modal.clearAnswers();
        // A successful export also shows two dialogs, so the count alone proves little. The text
        // of the second one tells the warning from the question about opening the folder.
        ASSERT_EQ(modal.seen().size(), 2u) << Texts();
        const QString told = modal.seen()[1].text;
        EXPECT_TRUE(told.startsWith(QString::fromUtf8(row.exported))) << told.toStdString();
        EXPECT_TRUE(told.contains(QDir::toNativeSeparators(backups))) << told.toStdString();
        EXPECT_FALSE(told.contains(Trans_StrMain(313))) << told.toStdString();

        // A restore whose file meets a folder in the data folder.
        const QString made = QDir(backups).entryList(QDir::Dirs | QDir::NoDotAndDotDot).value(0);
        QFile::remove(backups + made + "/Palette6.ini/in");
        QDir(backups + made).rmdir("Palette6.ini");
        {
            // An empty file is enough: the restore only needs something to copy onto the blocked
            // name.
            QFile f(backups + made + "/Shortcut.ini");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        QFile::remove(Data() + "Shortcut.ini");
        ASSERT_TRUE(QDir().mkpath(Data() + "Shortcut.ini/in"));
        modal.clearSeen();
        modal.answer([](QWidget* dialog) {
            auto* d = qobject_cast<DialogSettingsImport*>(dialog);
            ASSERT_TRUE(d);
            d->combo->setCurrentIndex(1);
            d->accept();
        });
        modal.pressButton(QMessageBox::Ok);
        w.form()->action_HelpImportSettings->trigger();
        modal.clearAnswers();
        // Shortcut.ini is not in the fixture's cleanup list. It is removed before the assertion
        // below, so a failure there does not leave the folder to later tests.
        QDir(Data() + "Shortcut.ini").removeRecursively();
        // One dialog more than a successful restore shows: the warning comes last.
        ASSERT_EQ(modal.seen().size(), 3u) << Texts();
        // The import warning names no folder, so the whole text must match, while the export
        // warning is checked by its beginning and its path.
        EXPECT_EQ(modal.seen()[2].text, QString::fromUtf8(row.imported));
    }
}

// With the default folders the older settings folder is the data folder itself: carrying it over must not
// empty it.
TEST_F(MainWindowLists, CarryingOverFromTheDataFolderItselfChangesNothing)
{
    MainWindow w;
    // The test means something only when both settings name one folder. Canonical paths are
    // compared because links or relative parts could make the same folder look different.
    ASSERT_EQ(QDir(vesk::AQ()->settingsFolder).canonicalPath(), QDir(Data()).canonicalPath());
    {
        QSettings s(Data() + "Palette6.ini", QSettings::IniFormat);
        s.setValue("0/name", "kept");
    }
    const QByteArray before = Bytes(Data() + "Palette6.ini");
    w.copyOldSettings();
    EXPECT_EQ(Bytes(Data() + "Palette6.ini"), before);
    // The version marker must not appear in the data folder, even when the folder is both source
    // and target.
    EXPECT_FALSE(QFile::exists(Data() + "_version.txt"));
}

} // namespace
