/*
 * Checks how the main window locks its docks, when it refuses the mouse wheel and how it tracks
 * the pen's proximity. The tests write straight into the shared tool, brush shape and tablet
 * objects and then ask the window. Because those objects outlive a test, the fixture saves them
 * once the window is shown and writes them back at the end.
 */
#include <gtest/gtest.h>

#include <QDockWidget>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/base/dovid.h"
#include "engine/brush/stroke.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

const char* const kDocks[] = {"DockColor",        "DockColorHistory", "DockPalette", "DockBrushPreview",
                              "DockBrushControl", "DockBrush",        "DockNavi",    "DockLayer",
                              "DockReference",    "DockBrushSize"};

class MainWindowDocksInput : public vesk::test::UiTest
{
protected:
    MainWindowDocksInput()
    {
        w.resize(900, 700);
        w.show();
        keepTool = *AM()->Tool();
        keepShape = AM()->Control()->brushShape;
        keepTablet = *AM()->Tablet();
    }
    // The destructor body runs before the members are destroyed, so the shared state is back in
    // place while the window still exists.
    ~MainWindowDocksInput() override
    {
        *AM()->Tool() = keepTool;
        AM()->Control()->brushShape = keepShape;
        *AM()->Tablet() = keepTablet;
    }
    // The window's dock of the name; the window's widget start-up makes them, and one it has not made yet
    // is made here with that name.
    QDockWidget* Dock(const char* name)
    {
        auto* dock = w.findChild<QDockWidget*>(QLatin1String(name));
        if (!dock) {
            // The window is the parent, so it deletes the dock, and the next call with the same
            // name finds this one.
            dock = new QDockWidget(&w);
            dock->setObjectName(QLatin1String(name));
            w.addDockWidget(Qt::LeftDockWidgetArea, dock);
        }
        return dock;
    }

    MainWindow w;
    CDovidTool keepTool;
    int keepShape = 0;
    CTablet keepTablet;
};

} // namespace

TEST_F(MainWindowDocksInput, LockingSetsNoFeaturesAndUnlockingExactlyThree)
{
    // A feature that neither call sets is the starting point, so both results show that the whole
    // set is replaced and not merely added to.
    for (const char* name : kDocks)
        Dock(name)->setFeatures(QDockWidget::DockWidgetVerticalTitleBar);
    w.dockWidgetsLock();
    // Locking twice must not need two unlocks.
    w.dockWidgetsLock();
    for (const char* name : kDocks)
        EXPECT_EQ(Dock(name)->features(), QDockWidget::NoDockWidgetFeatures) << name;
    w.dockWidgetsUnlock();
    for (const char* name : kDocks)
        EXPECT_EQ(Dock(name)->features(), QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                              QDockWidget::DockWidgetFloatable)
            << name;

    // All docked, raising changes neither the stacking nor any dock.
    const QObjectList before = w.children();
    w.RaiseDockWidgets();
    EXPECT_EQ(w.children(), before);
    for (const char* name : kDocks)
        EXPECT_FALSE(Dock(name)->isFloating());
}

TEST_F(MainWindowDocksInput, WheelRuleLetsTheWheelToolsThroughWhileAButtonIsDown)
{
    WidgetCanvas* c = w.newCanvas(64, 64, 72, kLayer32Bpp);
    ASSERT_NE(c, nullptr);
    CDovidEventMouse* mouse = c->Canvas()->Event()->Mouse();
    // The view and plain brush rows come in pairs that differ only in the button: forbidden while
    // it is down, allowed when it is up. Brush shape 4 is let through even with the button down,
    // where shape 0 is not.
    const struct
    {
        int kind;
        int mode;  // the view tool's mode
        int shape; // the brush shape kind
        bool down;
        bool forbidden;
    } cases[] = {
        {CDovidTool::KindMove, 0, 0, true, false},  {CDovidTool::KindSelect, 0, 0, true, false},
        {CDovidTool::KindFill, 0, 0, true, false},  {CDovidTool::KindView, 2, 0, true, true},
        {CDovidTool::KindView, 2, 0, false, false}, {CDovidTool::KindBrush, 0, 4, true, false},
        {CDovidTool::KindBrush, 0, 0, true, true},  {CDovidTool::KindBrush, 0, 0, false, false},
    };
    for (const auto& k : cases) {
        CDovidTool* tool = AM()->Tool();
        tool->kind = k.kind;
        tool->viewMode = k.mode;
        AM()->Control()->brushShape = k.shape;
        mouse->SetMouseDown(k.down);
        EXPECT_EQ(w.isWheelForbidden(), k.forbidden) << k.kind << " " << k.shape << " " << k.down;
    }
    // The fixture does not restore the mouse state, so the button is released here.
    mouse->SetMouseDown(false);
}

TEST_F(MainWindowDocksInput, ProximityFlagsAndDarkMode)
{
    CTablet* tablet = AM()->Tablet();
    tablet->tabletSeen = false;
    // Set by hand so that the leave has something to clear even though no enter came before it.
    tablet->inProximity = true;
    w.onTabletLeave();
    EXPECT_FALSE(tablet->inProximity);
    EXPECT_FALSE(tablet->tabletSeen) << "a leave without an enter leaves the pen unseen";
    w.onTabletEnter(false);
    EXPECT_TRUE(tablet->tabletSeen);
    EXPECT_TRUE(tablet->inProximity);
    w.onTabletLeave();
    // Once seen, the pen stays seen; a leave ends only the proximity.
    EXPECT_TRUE(tablet->tabletSeen);
    EXPECT_FALSE(tablet->inProximity);
    EXPECT_EQ(w.darkMode(), CDovid::DarkMode());
}
