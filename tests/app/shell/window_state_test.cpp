/*
 * Checks that a window's geometry and dock state survive a trip through two INI files. The
 * configuration file keeps the last layout under "main", while the initial-layout file keeps one
 * group per screen, named after the screen's size and resolution. A fixed screen source replaces
 * the real one, so that these group names are predictable. Tests prepare the files first, then
 * construct a manager on them, and judge it by the window's size, its signals or the keys left
 * behind.
 */
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/shell/window_state.h"
#include "tests/app/support/ui_harness.h"

namespace {

// Yields the key "1440x875_72", which the tests use as this screen's group name.
bool Screen1440(QSize& available, double& dpi)
{
    available = QSize(1440, 875);
    dpi = 72;
    return true;
}

bool NoScreen(QSize&, double&)
{
    // False reports that there is no screen; the key is then empty, whatever the arguments hold.
    return false;
}

class WindowState : public ::testing::Test
{
protected:
    WindowState()
    {
        // Widgets need an application object, so this comes before any test builds a QMainWindow.
        vesk::test::UiApp();
        WindowStateManager::setScreenSource(Screen1440);
        initialPath = dir.filePath(QStringLiteral("Initialize.ini"));
        config =
            std::make_unique<QSettings>(dir.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat);
    }
    // The screen source is static and outlasts the fixture; without the reset a test's fake screen
    // would leak into later suites.
    ~WindowState() override { WindowStateManager::setScreenSource(nullptr); }

    // A group of the initial-layout file holding the layout of a window of the given size.
    void RecordGroup(const QString& group, QSize size)
    {
        QMainWindow other;
        other.resize(size);
        QSettings initial(initialPath, QSettings::IniFormat);
        // The current version has to go in with the group, because a manager that finds an older
        // one clears the file on construction.
        initial.setValue(QStringLiteral("main/version"), QStringLiteral("2.16.5"));
        initial.setValue(group + QStringLiteral("/geometry2"), other.saveGeometry());
        // Both keys are needed for the group to count as a layout. The settings object writes the
        // file when it goes out of scope, so a manager made afterwards finds it complete.
        initial.setValue(group + QStringLiteral("/windowState2"), other.saveState(0));
    }

    // Declared before config so that it is destroyed after it: the settings can still write their
    // file before the folder is removed.
    QTemporaryDir dir;
    QString initialPath;
    std::unique_ptr<QSettings> config;
};

TEST_F(WindowState, ScreenKey)
{
    EXPECT_EQ(WindowStateManager::screenKey(), QStringLiteral("1440x875_72"));
    // A fractional resolution keeps its decimals, while a whole one such as 72 is written without
    // any.
    EXPECT_EQ(WindowStateManager::screenKey(QSize(2560, 1400), 96.5), QStringLiteral("2560x1400_96.5"));
    WindowStateManager::setScreenSource(NoScreen);
    EXPECT_TRUE(WindowStateManager::screenKey().isEmpty());
}

TEST_F(WindowState, VersionOfTheInitialLayoutFile)
{
    {
        QMainWindow window;
        WindowStateManager manager(config.get(), &window, initialPath);
        EXPECT_FALSE(manager.hasInitialState());
    }
    // No test code has written the file yet, so the version can only come from the manager's
    // constructor.
    EXPECT_EQ(QSettings(initialPath, QSettings::IniFormat).value(QStringLiteral("main/version")).toString(),
              QStringLiteral("2.16.5"));

    RecordGroup(QStringLiteral("1440x875_72"), QSize(500, 400));
    {
        QMainWindow window;
        WindowStateManager manager(config.get(), &window, initialPath);
        EXPECT_TRUE(manager.hasInitialState());
    }

    // The temporary is destroyed at the end of the statement, which stores the older version
    // before the next manager reads the file. The group recorded above is still there at that
    // point.
    QSettings(initialPath, QSettings::IniFormat)
        .setValue(QStringLiteral("main/version"), QStringLiteral("2.16.4"));
    {
        QMainWindow window;
        WindowStateManager manager(config.get(), &window, initialPath);
        EXPECT_FALSE(manager.hasInitialState());
    }
    QSettings initial(initialPath, QSettings::IniFormat);
    EXPECT_EQ(initial.allKeys(), QStringList{QStringLiteral("main/version")})
        << "an older version forgets all";
    EXPECT_EQ(initial.value(QStringLiteral("main/version")).toString(), QStringLiteral("2.16.5"));
}

TEST_F(WindowState, AGroupWithoutItsDockStateIsNoInitialLayout)
{
    RecordGroup(QStringLiteral("1440x875_72"), QSize(500, 400));
    // The geometry key stays, so the group exists but is only half a layout.
    QSettings(initialPath, QSettings::IniFormat).remove(QStringLiteral("1440x875_72/windowState2"));
    QMainWindow window;
    WindowStateManager manager(config.get(), &window, initialPath);
    EXPECT_FALSE(manager.hasInitialState());
}

TEST_F(WindowState, SaveInitialStateRecordsTheScreensGroupOnce)
{
    RecordGroup(QStringLiteral("1920x1080_96"), QSize(500, 400));
    QMainWindow window;
    WindowStateManager manager(config.get(), &window, initialPath);
    EXPECT_FALSE(manager.hasInitialState()) << "another screen's group is not this one's";
    QSignalSpy changed(&manager, &WindowStateManager::hasInitialStateChanged);
    manager.saveInitialState();
    // The second call must not signal again, since the state is already true.
    manager.saveInitialState();
    EXPECT_TRUE(manager.hasInitialState());
    // An ASSERT, because the next line reads the first recorded signal.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(changed[0][0].toBool());
    QSettings initial(initialPath, QSettings::IniFormat);
    QStringList groups = initial.childGroups();
    // Sorted so that the comparison does not depend on the order of groups in the file. "main" is
    // there because of the version key.
    groups.sort();
    EXPECT_EQ(groups, (QStringList{QStringLiteral("1440x875_72"), QStringLiteral("1920x1080_96"),
                                   QStringLiteral("main")}));
}

TEST_F(WindowState, InitialRestoreFallsBackToAnotherScreensGroup)
{
    RecordGroup(QStringLiteral("1920x1080_96"), QSize(500, 400));
    QMainWindow window;
    window.resize(300, 200);
    WindowStateManager manager(config.get(), &window, initialPath);
    // The file does hold a group, but for another screen, so the flag is false and the window
    // stays at 300 x 200.
    manager.restoreInitialState();
    EXPECT_EQ(window.size(), QSize(300, 200)) << "nothing without an initial layout";
    // Forces the flag although 1440x875_72 has no group; the restore then takes the 1920x1080_96
    // one and the size becomes 500 x 400.
    manager.setHasInitialState(true);
    manager.restoreInitialState();
    EXPECT_EQ(window.size(), QSize(500, 400));
}

TEST_F(WindowState, RestoreNeedsBothMainKeysAndAlwaysFinishes)
{
    QMainWindow saved;
    saved.resize(640, 480);
    WindowStateManager(config.get(), &saved, initialPath).save();
    EXPECT_TRUE(config->contains(QStringLiteral("main/geometry2")));
    EXPECT_TRUE(config->contains(QStringLiteral("main/windowState2")));

    QMainWindow window;
    window.resize(300, 200);
    WindowStateManager manager(config.get(), &window, initialPath);
    QSignalSpy finished(&manager, &WindowStateManager::restoreFinished);
    // Leaves only the geometry of 640 x 480. It must not be applied on its own, yet
    // restoreFinished is still emitted.
    config->remove(QStringLiteral("main/windowState2"));
    manager.restore();
    EXPECT_EQ(window.size(), QSize(300, 200));
    EXPECT_EQ(finished.count(), 1);

    // Puts both keys back through the shared config object, so the same manager now restores; the
    // spy's count runs on from 1 to 2.
    WindowStateManager(config.get(), &saved, initialPath).save();
    manager.restore();
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_EQ(finished.count(), 2);
}

} // namespace
