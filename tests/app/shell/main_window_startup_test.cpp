/*
 * Builds real main windows against the data folder and checks the traces each start leaves there
 * and in shared state. Most tests follow one path: put files in the folder, construct a
 * MainWindow, then read back the log, the marker, the widgets and the values reached through
 * vesk::AQ(), Man() and Trans(). Files have to be in place before construction, since the
 * expectations are checked straight after it. Several values outlive a window, so tests close an
 * inner scope or set them back.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QResizeEvent>
#include <QSettings>
#include <QToolBar>

#include <vector>

#include "app/glue/vormel_host.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/layer_list.h"
#include "app/shell/document_area.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/strings/translation.h"
#include "app/widgets/dock_panel_state.h"
#include "app/widgets/panel_registry.h"
#include "app/widgets/progress.h"
#include "engine/base/dovid.h"
#include "engine/base/dovid_log.h"
#include "engine/undo/undo_history.h"
#include "tests/app/support/ui_harness.h"
#include "vesk/runtime/task.h"

namespace {

// An unreadable file gives an empty list, which a caller has to check before indexing. Only the
// empty piece after the final newline is dropped: "a\n\nb\n" splits into four pieces and returns
// "a", "" and "b", because blank lines inside the log are compared too.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Removes the log and the language file before each test, but not _Abort.dat or Config.ini: a test
// that depends on the marker calls LeaveMarker, and the first-start test asserts that there is no
// Config.ini.
class MainWindowStartup : public vesk::test::UiTest
{
protected:
    MainWindowStartup()
    {
        // File names are appended with no separator, so dataFolder has to end with one.
        base = vesk::AQ()->dataFolder;
        QDir().mkpath(base);
        QFile::remove(base + QStringLiteral("StartupLog.txt"));
        QFile::remove(base + QStringLiteral("Language.ini"));
    }
    // The translator is shared by all tests here, and the language test ends with translation
    // switched off, so both settings are put back.
    ~MainWindowStartup() override
    {
        Trans()->SetDoTranslate(true);
        Trans()->SetLanguage(vesk::NLANG_EN);
    }
    // Call this before constructing a window, because a start leaves a marker of its own. The
    // temporary QFile creates the file on opening and closes it at the end of the statement.
    void LeaveMarker(bool present)
    {
        if (present)
            QFile(base + QStringLiteral("_Abort.dat")).open(QIODevice::WriteOnly);
        else
            QFile::remove(base + QStringLiteral("_Abort.dat"));
    }

    QString base;
};

TEST_F(MainWindowStartup, AfterAFailedStartTheLogHoldsEveryPhaseNested)
{
    LeaveMarker(true);
    {
        MainWindow window;
        EXPECT_TRUE(window.abortMarkerFound());
        EXPECT_FALSE(vesk::CDovidLog::Enabled()) << "the log closes with the constructor";
    }
    const QStringList lines = ReadLines(base + QStringLiteral("StartupLog.txt"));
    // Six header lines and the closing line make seven. With six, the length passed to mid below
    // would be -1, which Qt takes as "up to the end".
    ASSERT_GT(lines.size(), 6);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Startup Log: ")));
    EXPECT_EQ(lines.mid(1, 5), (QStringList{QString(), QStringLiteral("Version: 2.16.5"),
                                            QStringLiteral("CPU Threads: %1").arg(vesk::NProcessorNum()),
                                            QStringLiteral("OS: 64bit"), QString()}));
    EXPECT_EQ(lines.last(), QStringLiteral("* Log Closed *"));

    // Every Begin has its End at its own depth, two spaces a level.
    struct TOpen
    {
        QString name;
        int depth;
    };
    // Used as a stack of phases not yet ended; its size is the depth the next Begin must have.
    std::vector<TOpen> open;
    QStringList begun;
    QStringList nested; // phases inside "Init MainWindow"
    // Skips the six header lines and the closing line: a log of 30 lines leaves the 23 at indexes
    // 6 to 28.
    for (const QString& line : lines.mid(6, lines.size() - 7)) {
        if (line.isEmpty()) continue;
        const QString text = line.trimmed();
        // The trimmed text is found just after the indentation, so four leading spaces give depth
        // 2.
        const int depth = int(line.indexOf(text)) / 2;
        if (text.startsWith(QStringLiteral("Begin: "))) {
            EXPECT_EQ(depth, int(open.size())) << line.toStdString();
            begun << text.mid(7);
            // Tested before the push, so only direct children of "Init MainWindow" are collected,
            // not phases nested deeper.
            if (open.size() == 1 && open[0].name == QStringLiteral("Init MainWindow")) nested << text.mid(7);
            open.push_back({text.mid(7), depth});
        } else {
            // Has to stop the test here, as back() on an empty vector is undefined.
            ASSERT_FALSE(open.empty()) << line.toStdString();
            // The End must name the innermost open phase; the milliseconds vary from run to run,
            // so only their frame is matched.
            EXPECT_TRUE(text.startsWith(QStringLiteral("End: ") + open.back().name + QStringLiteral(" [")) &&
                        text.endsWith(QStringLiteral(" ms]")))
                << line.toStdString();
            EXPECT_EQ(depth, open.back().depth);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(begun.mid(0, 5), (QStringList{QStringLiteral("HelpConfig"), QStringLiteral("HelpConfig Open"),
                                            QStringLiteral("CreateAbort"), QStringLiteral("Mkpath"),
                                            QStringLiteral("Init MainWindow")}));
    const QStringList phases = {"Locale",
                                "openSettingsBrushSize",
                                "InitAction",
                                "InitToolbar",
                                "InitWidgets",
                                "Init etc",
                                "Register Widgets",
                                "System Settings",
                                "SetCurrentBrush",
                                "openSettings",
                                "openSettingsBrush",
                                "openSettingsBrushGroup",
                                "openSettingsColorPalette",
                                "openSettingsColorHistory",
                                "Shortcut",
                                "Grads"};
    EXPECT_EQ(nested, phases);
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("_Abort.dat")));
}

// Without a marker no log is written, yet the start creates the marker that the next one would
// find.
TEST_F(MainWindowStartup, ANormalStartWritesNoLogButLeavesTheMarker)
{
    LeaveMarker(false);
    MainWindow window;
    EXPECT_FALSE(window.abortMarkerFound());
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("StartupLog.txt")));
    EXPECT_TRUE(QFile::exists(base + QStringLiteral("_Abort.dat")));
    EXPECT_EQ(window.paths().fileConfig, base + QStringLiteral("Config.ini"));
    EXPECT_EQ(window.PalettePath(0), base + QStringLiteral("Palette.ini"));
    // The number in the name is one above the index, while index 0 carries none.
    EXPECT_EQ(window.PalettePath(2), base + QStringLiteral("Palette3.ini"));
}

// A first start, with an empty settings folder, opens the window maximised, and the window system maximises
// it while it is being shown: the resize event that reaches the window then may still carry the size it had
// before (on a first start under a window manager, 1280 x 720 after the window had become 1920 x 1061). The
// tool box keeps the icons of the size the window has, those of a later start.
TEST_F(MainWindowStartup, AFirstStartsToolBoxHasTheIconsOfALaterStart)
{
    ASSERT_FALSE(QFile::exists(base + QStringLiteral("Config.ini")));
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Kestvormel (64bit)"));
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(window.isMaximized()) << "a first start does not open maximised";
    // Where the window system's maximise lands: the size of a full screen.
    window.setWindowState(Qt::WindowNoState);
    window.resize(1600, 1000);
    QApplication::processEvents();
    const QSize later(vesk::CDovid::MagInt(24), vesk::CDovid::MagInt(24));
    ASSERT_EQ(window.toolBar->iconSize(), later);
    // The event claims 1280 x 720 while the window itself stays 1600 x 1000, so icons chosen from
    // the event's size would differ from those chosen from the window's. sendEvent delivers at
    // once, so the check needs no event loop.
    QResizeEvent late(QSize(1280, 720), window.size());
    QApplication::sendEvent(&window, &late);
    EXPECT_EQ(window.toolBar->iconSize(), later) << "the late resize left the tool box's icons small";
}

TEST_F(MainWindowStartup, TheDocumentAreaIsTheCentralWidgetAndKnownEverywhere)
{
    {
        MainWindow window;
        WidgetCentral* central = window.Central();
        ASSERT_NE(central, nullptr);
        EXPECT_EQ(window.centralWidget(), central);
        EXPECT_EQ(window.form()->centralWidget, central);
        EXPECT_EQ(Man()->Central(), central);
        EXPECT_EQ(Man()->MainWnd(), &window);
        EXPECT_EQ(GetWidgetProcessing(), central->progress);
        ASSERT_NE(vesk::AQ()->Host(), nullptr);
        EXPECT_TRUE(vesk::AQ()->Host()->SubWindows().isEmpty());
        EXPECT_NE(window.windowState(), nullptr);
        EXPECT_NE(window.settings(), nullptr);
        EXPECT_EQ(window.contextMenuPolicy(), Qt::NoContextMenu);
        EXPECT_EQ(window.corner(Qt::BottomLeftCorner), Qt::LeftDockWidgetArea);
        EXPECT_EQ(window.corner(Qt::TopRightCorner), Qt::RightDockWidgetArea);
    }
    // Checked after the scope has destroyed the window: the shared pointers must be cleared, not
    // left dangling.
    EXPECT_EQ(vesk::AQ()->Host(), nullptr);
    EXPECT_EQ(GetWidgetProcessing(), nullptr);
}

TEST_F(MainWindowStartup, LanguageFileChoosesTheLanguage)
{
    // The temporary QSettings writes its file when destroyed at the end of this statement, in time
    // for the window below.
    QSettings(base + QStringLiteral("Language.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("language/index"), 13);
    {
        MainWindow window;
        EXPECT_EQ(window.languageIndex(), 13);
        EXPECT_TRUE(Trans()->TranslatePolish());
        EXPECT_EQ(window.form()->menu_Edit->title(), QStringLiteral(" Edit"));
    }
    QSettings(base + QStringLiteral("Language.ini"), QSettings::IniFormat)
        .setValue(QStringLiteral("language/index"), 1);
    MainWindow english;
    EXPECT_FALSE(Trans()->DoTranslate());
    EXPECT_NE(english.form()->menu_Edit->title(), QStringLiteral(" Edit"));
}

TEST_F(MainWindowStartup, UndoCutAndLayerMagnificationAreClamped)
{
    MainWindow window;
    // Each row holds the index set, the index kept and the resulting bytes: 7 is clamped to 3 and
    // -2 to 0, and the size is 64 MiB shifted left by the kept index, so 2 gives 256 MiB.
    struct
    {
        int index;
        int stored;
        int64_t bytes;
    } cuts[] = {{7, 3, int64_t(512) << 20}, {-2, 0, int64_t(64) << 20}, {2, 2, int64_t(256) << 20}};
    for (const auto& c : cuts) {
        window.setUndoCutIndex(c.index);
        window.applyUndoCut();
        EXPECT_EQ(window.undoCutIndex(), c.stored) << c.index;
        EXPECT_EQ(vesk::CDovidUndo::g_cutSize.load(), c.bytes) << c.index;
    }
    // g_cutSize is static and outlives the window, so the last row's 256 MiB is replaced by the
    // smallest size.
    window.setUndoCutIndex(0);
    window.applyUndoCut();

    // Four valid steps, then two out of range: index 4, and -1, which the loop passes in place of
    // 5. Both fall back to 1.0.
    const double mags[] = {1.0, 1.25, 1.5, 2.0, 1.0, 1.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(MainWindow::layerUIMagOf(i == 5 ? -1 : i), mags[i]) << i;
    window.setLayerUIMagIndex(2);
    window.applyLayerUIMag();
    EXPECT_EQ(vesk::CDovidViewLayer::g_mag, 1.5);
    // Applied after 1.5 is in force, which shows that a bad index resets the magnification instead
    // of keeping the previous one.
    window.setLayerUIMagIndex(5);
    window.applyLayerUIMag();
    EXPECT_EQ(window.layerUIMag(), 1.0);
    EXPECT_EQ(vesk::CDovidViewLayer::g_mag, 1.0);
}

// No window is built here: the static call only stores the text and raises the flag in vesk::AQ().
TEST_F(MainWindowStartup, AutoSaveStatusTextWaitsForTheStatusBar)
{
    MainWindow::updateStautsAutoSave(QStringLiteral("Auto-saving 40%"));
    EXPECT_EQ(vesk::AQ()->statusText, QStringLiteral("Auto-saving 40%"));
    EXPECT_TRUE(vesk::AQ()->statusChanged);
}

// An empty string keeps the label as it was; the non-empty one after it proves that the setter
// does replace text.
TEST_F(MainWindowStartup, EmptyTextsLeaveMenusAndActions)
{
    QAction action(QStringLiteral("Save"));
    MainWindow::sAction(&action, QString());
    EXPECT_EQ(action.text(), QStringLiteral("Save"));
    MainWindow::sAction(&action, QStringLiteral("Sichern"));
    EXPECT_EQ(action.text(), QStringLiteral("Sichern"));
    QMenu menu(QStringLiteral("File"));
    MainWindow::sMenu(&menu, QString());
    EXPECT_EQ(menu.title(), QStringLiteral("File"));
}

TEST_F(MainWindowStartup, DockVisibilityFollowsThePanelsFlags)
{
    MainWindow window;
    QDockWidget closed(QStringLiteral("closed"), &window);
    QDockWidget open(QStringLiteral("open"), &window);
    CDockPanelState closedState, openState;
    closedState.SetHidden(true);
    window.registerDockPanel(&closed, &closedState);
    window.registerDockPanel(&open, &openState);
    window.setWidgetsVisible(true);
    // Showing all docks overrides even a panel flagged hidden; restoreWidgetsTabState then applies
    // the flags again. isHidden reads the dock's own state, whereas isVisible would be false
    // throughout because the window is never shown.
    EXPECT_FALSE(closed.isHidden());
    window.restoreWidgetsTabState();
    EXPECT_TRUE(closed.isHidden());
    EXPECT_FALSE(open.isHidden());
    EXPECT_FALSE(closedState.Frozen());
    EXPECT_FALSE(openState.Frozen());
    window.setWidgetsVisible(false);
    EXPECT_TRUE(open.isHidden());
}

} // namespace
