/*
 * Starts the main window against settings files that each test controls, and checks which docks
 * appear, where they sit, and what survives hiding, locking and a restart. Settings have to be
 * stored before the window is made, and the docks are looked at only after the first layout
 * restore has had time to run. A dock's visibility and its panel's Hidden state are checked
 * separately, since a panel can be out of sight without having been closed by the user. Further
 * tests cover the recent-file actions and the brush size commands.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <memory>

#include "app/brush/widget_brush.h"
#include "app/brush/widget_brush_control.h"
#include "app/brush/widget_brush_list.h"
#include "app/brush/widget_brush_preview.h"
#include "app/brush/widget_brush_size.h"
#include "app/colour/palette_widget.h"
#include "app/docks/colour_dock.h"
#include "app/docks/colour_history.h"
#include "app/docks/navigator_dock.h"
#include "app/glue/vormel_qt.h"
#include "app/panels/reference/reference_window.h"
#include "app/shell/main_window.h"
#include "app/shell/main_window_form.h"
#include "app/widgets/panel_registry.h"
#include "tests/app/support/ui_harness.h"

namespace {

const char* const kAllDocks[] = {"DockColor",        "DockColorHistory", "DockPalette", "DockBrushPreview",
                                 "DockBrushControl", "DockBrush",        "DockNavi",    "DockLayer",
                                 "DockReference",    "DockBrushSize"};

class MainWindowDocks : public vesk::test::UiTest
{
protected:
    // Each test is a first start unless it stores settings itself.
    MainWindowDocks() { Forget(); }
    ~MainWindowDocks() override { Forget(); }
    // Runs before and after each test, so neither leftovers from other tests nor settings saved
    // when a window closes reach the next one.
    static void Forget()
    {
        for (const char* name : {"Config.ini", "Initialize.ini"})
            QFile::remove(vesk::AQ()->dataFolder + QString::fromLatin1(name));
    }
    QString configPath() const { return vesk::AQ()->dataFolder + QStringLiteral("Config.ini"); }
    void Store(std::initializer_list<std::pair<const char*, bool>> values)
    {
        // The local QSettings writes its values out when it is destroyed at the end of this
        // function, so the file is complete before Start makes a window.
        QSettings settings(configPath(), QSettings::IniFormat);
        for (const auto& [key, on] : values)
            settings.setValue(QString::fromLatin1(key), on);
    }
    // A window shown long enough for its first layout restore.
    std::unique_ptr<MainWindow> Start()
    {
        auto w = std::make_unique<MainWindow>();
        // A tool other than the brush is chosen before the window is shown. The first test then
        // expects index 0, which proves that the layout restore selects the brush tool.
        w->setTool(5);
        w->resize(1000, 700);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        // Being exposed is not enough: the short wait lets events still pending after the show,
        // the layout restore among them, be handled.
        QTest::qWait(50);
        return w;
    }
    // Gives nullptr when the window has no dock of that name, so a test that is not sure of the
    // dock has to check before using it.
    static QDockWidget* Dock(MainWindow& w, const char* name)
    {
        return w.findChild<QDockWidget*>(QString::fromLatin1(name));
    }
};

TEST_F(MainWindowDocks, AFirstStartShowsEveryDockButTheColourHistory)
{
    std::unique_ptr<MainWindow> w = Start();
    // Seven of the ten docks in kAllDocks are checked here. The colour history is the one row
    // expected to be hidden, though it still has its area.
    struct
    {
        const char* name;
        QString title;
        Qt::DockWidgetArea area;
        bool visible;
    } const rows[] = {
        {"DockColor", "Color", Qt::LeftDockWidgetArea, true},
        {"DockColorHistory", "Color History", Qt::LeftDockWidgetArea, false},
        {"DockPalette", "Palette", Qt::LeftDockWidgetArea, true},
        {"DockBrushPreview", "Brush Preview", Qt::LeftDockWidgetArea, true},
        {"DockBrushControl", "Brush Control", Qt::LeftDockWidgetArea, true},
        {"DockBrushSize", "Brush Size", Qt::RightDockWidgetArea, true},
        {"DockNavi", "Navigator", Qt::RightDockWidgetArea, true},
    };
    for (const auto& row : rows) {
        QDockWidget* dock = Dock(*w, row.name);
        ASSERT_NE(dock, nullptr) << row.name;
        EXPECT_EQ(dock->windowTitle(), row.title) << row.name;
        EXPECT_EQ(w->dockWidgetArea(dock), row.area) << row.name;
        EXPECT_EQ(dock->isVisible(), row.visible) << row.name;
        EXPECT_EQ(dock->allowedAreas(), Qt::AllDockWidgetAreas) << row.name;
    }
    EXPECT_EQ(Dock(*w, "DockColor")->widget(), w->colorPanel());
    EXPECT_EQ(Man()->Color(), w->colorPanel());
    EXPECT_EQ(Man()->ColorHistory(), w->colorHistoryPanel());
    EXPECT_EQ(Man()->Navi(), w->naviPanel());
    // The palette panel lives in its dock and is the one the registry hands out.
    EXPECT_EQ(Dock(*w, "DockPalette")->widget(), w->palettePanel());
    EXPECT_EQ(Man()->Palette(), w->palettePanel());
    // A second palette anywhere in the window would leave the registry and the dock free to
    // disagree.
    EXPECT_EQ(w->findChildren<WidgetPalette*>().size(), 1);
    EXPECT_FALSE(w->palettePanel()->state().Frozen());
    EXPECT_EQ(Dock(*w, "DockBrushControl")->widget(), static_cast<QWidget*>(Man()->BrushControl()));
    EXPECT_EQ(Dock(*w, "DockBrushPreview")->widget(), static_cast<QWidget*>(Man()->BrushPreview()));
    EXPECT_EQ(Dock(*w, "DockBrushSize")->widget(), static_cast<QWidget*>(Man()->BrushSize()));
    EXPECT_FALSE(w->colorPanel()->state().Frozen());
    EXPECT_TRUE(w->colorHistoryPanel()->state().Hidden());
    EXPECT_TRUE(w->isDockNestingEnabled());
    EXPECT_EQ(w->currentToolIndex(), 0) << "the brush tool follows the first layout restore";
}

TEST_F(MainWindowDocks, RememberedStatesComeBackAtTheNextStart)
{
    // Each dock value is the opposite of what a first start shows, so a dock that ignored its
    // stored setting would fail. The colour dock has no entry and must keep its default, which is
    // visible.
    Store({{"navi/visible", false},
           {"palette/visible", false},
           {"colorHistory/visible", true},
           {"statusBar/visible", false},
           {"window/locked", true}});
    std::unique_ptr<MainWindow> w = Start();
    QDockWidget* navi = Dock(*w, "DockNavi");
    EXPECT_FALSE(navi->isVisible());
    EXPECT_TRUE(w->naviPanel()->state().Hidden());
    EXPECT_FALSE(Dock(*w, "DockPalette")->isVisible());
    EXPECT_TRUE(w->palettePanel()->state().Hidden());
    EXPECT_TRUE(Dock(*w, "DockColorHistory")->isVisible());
    EXPECT_TRUE(Dock(*w, "DockColor")->isVisible());
    EXPECT_FALSE(w->statusBar()->isVisible());
    EXPECT_TRUE(w->form()->action_WindowLock->isChecked());
    for (const char* name : kAllDocks)
        EXPECT_EQ(Dock(*w, name)->features(), QDockWidget::NoDockWidgetFeatures) << name;

    // Shown again, the dock comes back to its area and counts as open.
    navi->show();
    QTest::qWait(10);
    EXPECT_EQ(w->dockWidgetArea(navi), Qt::RightDockWidgetArea);
    EXPECT_FALSE(w->naviPanel()->state().Hidden());
}

// Window > Lock, exit and start again: the docks stay where they are, and unlocking frees them all.
TEST_F(MainWindowDocks, ALockChosenInTheMenuHoldsAfterARestart)
{
    {
        // The first window has to be gone before the second is made, as in a real restart; the
        // inner scope sees to that.
        std::unique_ptr<MainWindow> first = Start();
        Q_EMIT first->findChild<QMenu*>("menu_Window")->aboutToShow();
        QAction* lock = first->form()->action_WindowLock;
        // Triggering a disabled action does nothing, so the test would go on without a lock; it
        // stops here instead.
        ASSERT_TRUE(lock->isEnabled());
        lock->trigger();
        first->close();
        // The flag belongs to the shared application object and not to the window, so it is
        // cleared by hand for the second start.
        vesk::AQ()->closing = false;
    }
    std::unique_ptr<MainWindow> w = Start();
    ASSERT_TRUE(w->form()->action_WindowLock->isChecked());
    for (const char* name : kAllDocks)
        EXPECT_EQ(Dock(*w, name)->features(), QDockWidget::NoDockWidgetFeatures) << name;
    Q_EMIT w->findChild<QMenu*>("menu_Window")->aboutToShow();
    w->form()->action_WindowLock->trigger();
    // Compared for equality below, so a dock that gained only some of the three features, or an
    // extra one, fails.
    const auto free =
        QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable;
    for (const char* name : kAllDocks)
        EXPECT_EQ(Dock(*w, name)->features(), free) << name;
}

// The reference window starts closed; the user's choice survives the Tab key's hiding of every panel.
TEST_F(MainWindowDocks, TheReferenceDockKeepsTheUsersChoiceThroughTabHiding)
{
    std::unique_ptr<MainWindow> w = Start();
    QDockWidget* dock = Dock(*w, "DockReference");
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Reference"));
    EXPECT_EQ(w->dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_EQ(dock->widget(), static_cast<QWidget*>(w->referencePanel()));
    EXPECT_EQ(Man()->Reference(), w->referencePanel());
    EXPECT_FALSE(dock->isVisible());
    EXPECT_TRUE(w->referencePanel()->state().Hidden());

    w->onWindowReference();
    QTest::qWait(10);
    EXPECT_TRUE(dock->isVisible());
    EXPECT_FALSE(w->referencePanel()->state().Hidden());
    // The first call hides the panels and the second, further down, brings them back. The panel's
    // Hidden state must not change in between, because it holds the user's choice.
    w->onWindowShowHide();
    EXPECT_FALSE(dock->isVisible());
    EXPECT_FALSE(w->referencePanel()->state().Hidden()) << "hidden by the Tab key, not by the user";
    // Saved while the dock is out of sight: the stored value has to follow the user's choice and
    // not the current visibility, or the reference window would be closed at the next start.
    w->saveSettings();
    EXPECT_TRUE(QSettings(configPath(), QSettings::IniFormat).value("reference/visible").toBool());
    w->onWindowShowHide();
    QTest::qWait(10);
    EXPECT_TRUE(dock->isVisible());
}

TEST_F(MainWindowDocks, TheRecentActionsBelongToTheRecentLists)
{
    MainWindow w;
    MainWindowForm* f = w.form();
    QAction* const files[] = {f->action_File0, f->action_File3, f->action_File7};
    QAction* const folders[] = {f->action_FileFolder0, f->action_FileFolder3, f->action_FileFolder7};
    // Slots that go with the entries of both arrays above: i = 1 compares slot 3 with action_File3
    // and action_FileFolder3.
    const int at[] = {0, 3, 7};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vesk::AQ()->mruFileActions[at[i]], files[i]);
        EXPECT_EQ(vesk::AQ()->mruFolderActions[at[i]], folders[i]);
    }
}

} // namespace

namespace {

TEST_F(MainWindowDocks, TheSizeCommandsStepTheCurrentBrushThroughThePalette)
{
    std::unique_ptr<MainWindow> w = Start();
    ASSERT_NE(Man()->Brush(), nullptr);
    vesk::CBrushInfo* brush = Man()->Brush()->List()->activeBrush();
    ASSERT_NE(brush, nullptr);
    // This pointer leads to the list's own brush, so the size is set without going through the
    // size control.
    brush->curSize = 10;
    w->onBrushNextSize();
    EXPECT_EQ(brush->curSize, 12);
    w->onBrushPrevSize();
    // From 10 the next size is 12; the first step back returns to 10 and the second reaches 7, so
    // the steps follow the palette's entries and not a fixed amount.
    w->onBrushPrevSize();
    EXPECT_EQ(brush->curSize, 7);
    // The text must follow the command by itself, as nothing here asks the control to refresh.
    EXPECT_EQ(Man()->BrushControl()->sizeEdit->text(), QStringLiteral("7"));
}

} // namespace
