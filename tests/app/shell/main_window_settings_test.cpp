// The main configuration file through the real main window: what a first start shows, the clamps of stored
// values, and a close that writes the file and a new window that reads it back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenuBar>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>

#include "app/colour/palette_widget.h"
#include "app/docks/colour_history.h"
#include "app/glue/qt_image.h"
#include "app/glue/vormel_manager.h"
#include "app/glue/vormel_qt.h"
#include "app/shell/main_window.h"
#include "engine/base/system_settings.h"
#include "engine/document/dovid_control.h"
#include "engine/undo/undo_history.h"
#include "formats/autosave/auto_save.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Creates no window itself: each test first brings Config.ini into the state it wants and then
// builds a MainWindow, whose constructor reads the file.
class MainWindowSettings : public vesk::test::UiTest
{
protected:
    ~MainWindowSettings() override
    {
        // Later tests of the run share the data folder and the engine-wide settings.
        vesk::AQ()->closing = false;
        QFile::remove(ConfigPath());
        // The values from here on belong to the process, not to a window. The clamp cases leave
        // them at their limits, for instance rotateStep 90 and brushMaxSpeed 300, so they are put
        // back by hand.
        vesk::NFLAGS_pxv_enable_stream_gc = true;
        vesk::NFLAGS_pxv_keep_delete_vidx_for_verify = false;
        vesk::CDovidUndo::SetCutIndex(0);
        vesk::AM()->System()->viewDelayMs = 20;
        vesk::AM()->System()->rotateStep = 30;
        vesk::AM()->System()->wheelSmoothSens = 100;
        vesk::AM()->Control()->brushMaxSpeed = 30;
        vesk::AM()->Control()->brushPressPower = 1.0;
        vesk::AQ()->transformFilter = 2;
    }
    // The name is joined without a separator, so dataFolder has to end in one.
    static QString ConfigPath() { return vesk::AQ()->dataFolder + "Config.ini"; }
    // Must run before the window under test is built. The local QSettings writes its changes when
    // it is destroyed, so the file is complete on return. Keys already in the file stay, which is
    // why a caller that wants these keys alone removes the file first.
    static void Store(const std::vector<std::pair<const char*, QVariant>>& keys)
    {
        QSettings s(ConfigPath(), QSettings::IniFormat);
        for (const auto& [key, value] : keys)
            s.setValue(key, value);
    }
};

TEST_F(MainWindowSettings, FirstStartDefaults)
{
    // Has to come before the window, because the constructor reads the file and a left-over key
    // would hide a default.
    QFile::remove(ConfigPath());
    MainWindow w;
    EXPECT_TRUE(w.QMainWindow::windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w.undoCutIndex(), 0);
    // Index 0 goes with a limit of 64 << 20 = 67108864. The second clamp case shows the other end,
    // index 3 with 512 << 20 = 536870912.
    EXPECT_EQ(vesk::CDovidUndo::g_cutSize.load(), int64_t(64) << 20);
    EXPECT_EQ(w.brushCorrectionCombo->currentIndex(), 2);
    for (QCheckBox* check : {w.bucketLeakCheck, w.wandLeakCheck, w.fillLassoLeakCheck})
        EXPECT_FALSE(check->isChecked());
    for (QComboBox* combo : {w.bucketLeakCombo, w.wandLeakCombo, w.fillLassoLeakCombo})
        EXPECT_EQ(combo->currentText(), "+");
    EXPECT_EQ(w.moveAmountEdit->text(), "10");
    EXPECT_EQ(w.frameWidth(), 10);
    // An id is made even without a file. The pattern wants braces around exactly 36 lower-case hex
    // digits or hyphens; it does not check where the hyphens stand.
    EXPECT_TRUE(QRegularExpression("^\\{[0-9a-f-]{36}\\}$").match(w.installationId()).hasMatch());
}

TEST_F(MainWindowSettings, StoredValuesAreClamped)
{
    // One configuration file and the checks to run on the window that was built from it.
    struct TCase
    {
        std::vector<std::pair<const char*, QVariant>> keys;
        std::function<void(MainWindow&)> check;
    };
    const TCase cases[] = {
        {{{"env/undoCutIndex", -1},
          {"view/delayMs", 5},
          {"color/paletteIndex", 20},
          {"etc/transformFilter", 0},
          {"tool/brushMaxSpeed", 1},
          {"tool/moveUnit", "abc"},
          {"env/rotate", 0},
          {"env/wheelSmoothSens", 10},
          {"env/brushPressureGamma", 9.5},
          {"tool/bucketExtend", -3},
          {"tool/dotPixel", 2},
          {"tool/brushAA", false},
          {"tool/fillAA", false},
          {"env/qvzStreamGCDisabled", true}},
         [](MainWindow& w) {
             EXPECT_EQ(w.undoCutIndex(), 0);
             // The stored 5 is raised to 10 and, in the next case, 500 is lowered to 100, so the
             // two cases together cover both ends of the range.
             EXPECT_EQ(vesk::AM()->System()->viewDelayMs, 10u);
             // Index 20 lands on 15 here, and -1 lands on 0 in the next case.
             EXPECT_EQ(w.palettePanel()->combo->currentIndex(), 15);
             EXPECT_EQ(vesk::AQ()->transformFilter, 1);
             EXPECT_EQ(vesk::AM()->Control()->brushMaxSpeed, 3);
             // Text that is no number gives the default 10, not a limit. A number out of range
             // goes to the nearer limit instead: "0" becomes 1 and "99999" becomes 10000 in the
             // cases below.
             EXPECT_EQ(w.moveAmountEdit->text(), "10");
             EXPECT_EQ(vesk::AM()->System()->rotateStep, 1);
             EXPECT_EQ(vesk::AM()->System()->wheelSmoothSens, 30);
             // 9.5 is cut to 4.0, and 0.05 in the next case is raised to 0.2.
             EXPECT_DOUBLE_EQ(vesk::AM()->Control()->brushPressPower, 4.0);
             // -3 is kept as it stands, while the 9 of the next case comes down to 3.
             EXPECT_EQ(w.bucketExpandCombo->currentText(), "-3");
             EXPECT_EQ(w.dotPixelCombo->currentText(), "2");
             // Anti-aliasing starts on for four tools whatever their keys said.
             EXPECT_TRUE(w.brushAACheck->isChecked());
             EXPECT_TRUE(w.fillAACheck->isChecked());
             // The key is worded the other way round from the flag: storing true for "Disabled"
             // makes the enable flag false.
             EXPECT_FALSE(vesk::NFLAGS_pxv_enable_stream_gc);
         }},
        {{{"env/undoCutIndex", 5},
          {"view/delayMs", 500},
          {"color/paletteIndex", -1},
          {"tool/brushMaxSpeed", 1000},
          {"tool/moveUnit", "0"},
          {"env/rotate", 360},
          {"env/brushPressureGamma", 0.05},
          {"tool/bucketExtend", 9},
          {"tool/brushCorrection", 100000},
          {"env/initAA", false},
          {"tool/brushAA", false}},
         [](MainWindow& w) {
             EXPECT_EQ(w.undoCutIndex(), 3);
             EXPECT_EQ(vesk::CDovidUndo::g_cutSize.load(), int64_t(512) << 20);
             EXPECT_EQ(vesk::AM()->System()->viewDelayMs, 100u);
             EXPECT_EQ(w.palettePanel()->combo->currentIndex(), 0);
             EXPECT_EQ(vesk::AM()->Control()->brushMaxSpeed, 300);
             EXPECT_EQ(w.moveAmountEdit->text(), "1");
             EXPECT_EQ(vesk::AM()->System()->rotateStep, 90);
             EXPECT_DOUBLE_EQ(vesk::AM()->Control()->brushPressPower, 0.2);
             EXPECT_EQ(w.bucketExpandCombo->currentText(), "3");
             // A stored 100000 selects the last entry. Comparing with count() - 1 keeps the check
             // valid when the list of corrections grows or shrinks.
             EXPECT_EQ(w.brushCorrectionCombo->currentIndex(), w.brushCorrectionCombo->count() - 1);
             // The stored false counts here because env/initAA is false as well. The first case
             // stores the same false without env/initAA, and there the box comes up checked.
             EXPECT_FALSE(w.brushAACheck->isChecked());
             // The first case ended with this flag false. No key for it is stored here, so its
             // being true shows that a missing key means enabled rather than unchanged.
             EXPECT_TRUE(vesk::NFLAGS_pxv_enable_stream_gc);
         }},
        {{{"tool/moveUnit", "99999"}, {"tool/BucketLeakChk", true}, {"tool/BucketLeakCmbIdx", 3}},
         [](MainWindow& w) {
             EXPECT_EQ(w.moveAmountEdit->text(), "10000");
             EXPECT_TRUE(w.bucketLeakCheck->isChecked());
             EXPECT_EQ(w.bucketLeakCombo->currentIndex(), 3);
             // The combo is usable when its check box is restored as checked, so the state of one
             // control has to follow the other while loading, not just on a click.
             EXPECT_TRUE(w.bucketLeakCombo->isEnabled());
         }},
    };
    for (const TCase& c : cases) {
        // Store() adds to what is there, so without this the keys of one case would still be in
        // the file for the next.
        QFile::remove(ConfigPath());
        Store(c.keys);
        // Built inside the loop, so each window is gone before the next case replaces the file.
        MainWindow w;
        c.check(w);
    }
}

TEST_F(MainWindowSettings, CloseWritesAndANewWindowReadsBack)
{
    // Two keys with different fates: the close has to drop env/qvzStreamGC, and it has to leave
    // groupName3 alone because the window's own name for that group is emptied below.
    Store({{"env/qvzStreamGC", true}, {"palette/groupName3", "Old"}});
    QString uuid;
    {
        MainWindow w;
        w.show();
        // No uuid was stored, so this id was made by the window. It is kept outside the block to
        // compare it with the file and with the second window.
        uuid = w.installationId();
        // Entry 6 reads "3", and the file is expected to hold the amount 3, not the index 6.
        w.bucketExpandCombo->setCurrentIndex(6);
        w.moveAmountEdit->setText("25");
        w.wandLeakCheck->setChecked(true);
        w.wandLeakCombo->setCurrentIndex(2);
        w.pathOpLayerRadio->setChecked(true);
        w.divideXSpin->setValue(6);
        w.divideYSpin->setValue(7);
        // The two colours differ from each other, so a save or load that swapped previous and next
        // would be noticed.
        vesk::AM()->System()->onionColorPrev = vesk::TBpp32::FromWord(0xFF102030u);
        vesk::AM()->System()->onionColorNext = vesk::TBpp32::FromWord(0xFF405060u);
        vesk::AM()->System()->grid.SetUnit(vesk::CDovidGrid::UnitInchValue);
        vesk::AM()->System()->viewDelayMs = 40;
        w.palettePanel()->groupNames[3].clear(); // an emptied name keeps the stored one
        w.palettePanel()->groupNames[4] = "Sky";
        // The close does the saving; the test never calls saveSettings() itself here.
        ASSERT_TRUE(w.close());
    }
    // This flag is process-wide, so it has to be false again before another window starts in the
    // same process.
    vesk::AQ()->closing = false;
    {
        QSettings s(ConfigPath(), QSettings::IniFormat);
        EXPECT_EQ(s.value("uuid").toString(), uuid);
        EXPECT_EQ(s.value("view/gridUnit").toInt(), 4);
        EXPECT_EQ(s.value("tool/bucketExtend").toInt(), 3);
        EXPECT_EQ(s.value("tool/pathOp").toInt(), 1);
        EXPECT_EQ(s.value("tool/divideX").toInt(), 6);
        EXPECT_EQ(s.value("tool/divideY").toInt(), 7);
        // Read as unsigned because a colour with alpha 0xFF is larger than the greatest int.
        EXPECT_EQ(s.value("anime/onionColorPrev").toUInt(), 0xFF102030u);
        EXPECT_EQ(s.value("anime/onionColorNext").toUInt(), 0xFF405060u);
        EXPECT_FALSE(s.contains("env/qvzStreamGC"));
        EXPECT_EQ(s.value("palette/groupName3").toString(), "Old");
        EXPECT_EQ(s.value("palette/groupName4").toString(), "Sky");
    }
    // QSettings would decode the values, so the plain text is read to see how they are stored.
    // "@Variant(" is its INI form for a value serialized as a binary QVariant; a save that changed
    // the stored type to a plain number would fail here.
    QFile raw(ConfigPath());
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(raw.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("delayMs=@Variant\\(")));
    EXPECT_TRUE(text.contains(QRegularExpression("colorForeR=@Variant\\(")));

    // These engine values still hold what the first window's session set. They are overwritten
    // with others, for example 20 in place of 40, so that the checks below pass only if the new
    // window reads the file.
    vesk::AM()->System()->grid.SetUnit(vesk::CDovidGrid::UnitPixelValue);
    vesk::AM()->System()->viewDelayMs = 20;
    vesk::AM()->System()->onionColorPrev = vesk::TBpp32::FromWord(0xFF000000u);
    vesk::AM()->System()->onionColorNext = vesk::TBpp32::FromWord(0xFF000000u);
    MainWindow w;
    EXPECT_EQ(w.installationId(), uuid);
    EXPECT_EQ(w.bucketExpandCombo->currentText(), "3");
    EXPECT_EQ(w.moveAmountEdit->text(), "25");
    EXPECT_TRUE(w.wandLeakCheck->isChecked());
    EXPECT_EQ(w.wandLeakCombo->currentIndex(), 2);
    EXPECT_TRUE(w.pathOpLayerRadio->isChecked());
    EXPECT_EQ(vesk::AM()->System()->grid.Unit(), vesk::CDovidGrid::UnitInchValue);
    EXPECT_EQ(vesk::AM()->System()->viewDelayMs, 40u);
    EXPECT_EQ(w.divideXSpin->value(), 6);
    EXPECT_EQ(w.divideYSpin->value(), 7);
    EXPECT_EQ(vesk::AM()->System()->onionColorPrev.Word(), 0xFF102030u);
    EXPECT_EQ(vesk::AM()->System()->onionColorNext.Word(), 0xFF405060u);
    EXPECT_EQ(w.palettePanel()->groupNames[3], "Old");
}

TEST_F(MainWindowSettings, ColourHistoryAndBrushListsSurviveAClose)
{
    // Starts the history empty, so that the count of one entry below is exact.
    QFile::remove(vesk::AQ()->dataFolder + "ColorHistory.ini");
    {
        MainWindow w;
        w.show();
        w.colorHistoryPanel()->list->entries = {{vesk::TBpp32::FromWord(0xFF112233), L"x"}};
        ASSERT_TRUE(w.close());
    }
    vesk::AQ()->closing = false;
    // The brush and eraser lists have files of their own beside the configuration file, and the
    // close has to leave both in place.
    EXPECT_TRUE(QFile::exists(vesk::AQ()->dataFolder + "BrushNew.xml"));
    EXPECT_TRUE(QFile::exists(vesk::AQ()->dataFolder + "EraserNew.xml"));
    MainWindow w;
    // Asserted rather than expected, because the next line reads element 0.
    ASSERT_EQ(w.colorHistoryPanel()->list->entries.size(), 1u);
    EXPECT_EQ(w.colorHistoryPanel()->list->entries[0].color.Word(), 0xFF112233u);
    // The brush lists can also be saved without a close, and the call reports success.
    EXPECT_TRUE(w.saveSettingsBrush());
    // The fixture's destructor removes only the configuration file, so this one is cleaned up
    // here.
    QFile::remove(vesk::AQ()->dataFolder + "ColorHistory.ini");
}

TEST_F(MainWindowSettings, MinimisedSaveKeepsPanelKeysAndAFailedSyncWarnsOnce)
{
    // "kept" is a marker that a save of a visibility state would not produce, so any write to
    // these keys shows.
    Store({{"color/visible", "kept"}, {"statusBar/visible", "kept"}, {"main/style", "kept"}});
    MainWindow w;
    w.showMinimized();
    // A platform may not report the minimised state right after showMinimized(), so the state is
    // then set directly.
    if (!w.isMinimized()) w.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(w.isMinimized());
    w.saveSettings();
    QSettings s(ConfigPath(), QSettings::IniFormat);
    EXPECT_EQ(s.value("color/visible").toString(), "kept");
    EXPECT_EQ(s.value("statusBar/visible").toString(), "kept");
    EXPECT_EQ(s.value("main/style").toString(), "kept");

    // A settings file that cannot be written (a folder stands in its place).
    const QString blocked = vesk::AQ()->dataFolder + "Blocked.ini";
    ASSERT_TRUE(QDir().mkpath(blocked));
    QSettings bad(blocked, QSettings::IniFormat);
    bad.setValue("a/b", 1);
    // The answer is arranged before the call, since the modal warning holds syncSettings() until
    // somebody presses its button.
    modal.pressButton(QMessageBox::Ok);
    EXPECT_FALSE(w.syncSettings(&bad));
    // A further change gives the second call something to write. It fails as well, yet the count
    // below stays at one warning.
    bad.setValue("a/c", 2);
    EXPECT_FALSE(w.syncSettings(&bad));
    ASSERT_EQ(modal.seen().size(), 1u);
    EXPECT_TRUE(modal.seen()[0].text.startsWith("syncSettings Error: " + blocked));
}

TEST_F(MainWindowSettings, RememberedFoldersFallBackToTheDesktop)
{
    MainWindow w;
    const QString desktop = vesk::GetQtDesktopPath();
    struct
    {
        // Pointers to the getter and setter, so that the four folder pairs go through the same
        // steps.
        QString (MainWindow::*get)();
        void (MainWindow::*set)(const QString&);
    } folders[] = {{&MainWindow::getSaveFolder, &MainWindow::setSaveFolder},
                   {&MainWindow::getOpenFolder, &MainWindow::setOpenFolder},
                   {&MainWindow::getOpenLayerFolder, &MainWindow::setOpenLayerFolder},
                   {&MainWindow::getBsEditorFolder, &MainWindow::setBsEditorFolder}};
    for (const auto& f : folders) {
        EXPECT_EQ((w.*f.get)(), desktop);
        (w.*f.set)("/gone/folder"); // kept unchecked: the dialog decides what to show
        EXPECT_EQ((w.*f.get)(), "/gone/folder");
        (w.*f.set)(QString());
        // Setting an empty string forgets the folder, after which the getter answers with the
        // desktop again.
        EXPECT_EQ((w.*f.get)(), desktop);
    }
    // Neither the folder nor the picture is created here: setSavePath() has to derive the save
    // folder from the path text alone.
    const QString inside = vesk::AQ()->dataFolder + "sub/picture.png";
    w.setSavePath(inside);
    EXPECT_EQ(w.getSaveFolder(), QFileInfo(inside).absolutePath());
    w.setMenuEnabled(false);
    EXPECT_FALSE(w.menuBar()->isEnabled());
    w.setMenuEnabled(true);
    EXPECT_TRUE(w.menuBar()->isEnabled());
}

// What a close writes, a new window reads back so exactly that its own close writes the same bytes.
TEST_F(MainWindowSettings, ASecondCloseWritesTheSameFile)
{
    QFile::remove(ConfigPath());
    QByteArray first;
    // Run 0 saves edited defaults, run 1 saves what it read from that file, and run 2 has to
    // reproduce the bytes of run 1.
    for (int run = 0; run < 3; ++run) {
        // A new process starts without recent lists; the window reads them from the file.
        vesk::AQ()->mruFiles.clear();
        vesk::AQ()->mruFolders.clear();
        {
            MainWindow w;
            w.show();
            if (run == 0) {
                w.moveAmountEdit->setText("7");
                vesk::AM()->System()->viewDelayMs = 55;
                vesk::AM()->System()->grid.SetUnit(vesk::CDovidGrid::UnitInchValue);
            }
            ASSERT_TRUE(w.close());
        }
        vesk::AQ()->closing = false;
        QFile f(ConfigPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The second close is the first one to save what a read of the file gave.
        if (run < 2) {
            // Overwritten by run 1, so the comparison is against the second file and not the
            // first.
            first = f.readAll();
            continue;
        }
        // Line by line, so that a difference names its key.
        const QList<QByteArray> a = first.split('\n'), b = f.readAll().split('\n');
        // Equal line counts are required before the loop, which uses one index for both lists. On
        // a mismatch the whole new file is printed.
        ASSERT_EQ(a.size(), b.size()) << b.join('\n').toStdString();
        // The window geometry and dock layout are the toolkit's records, which depend on the window's size
        // when it closes; they are not keys of the table.
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (!a[i].startsWith("geometry2=") && !a[i].startsWith("windowState2=")) {
                EXPECT_EQ(b[i].toStdString(), a[i].toStdString());
            }
        }
    }
    // The grid unit is not among the values that the fixture's destructor resets.
    vesk::AM()->System()->grid.SetUnit(vesk::CDovidGrid::UnitPixelValue);
}

} // namespace
