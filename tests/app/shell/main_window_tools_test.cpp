#include <gtest/gtest.h>

#include <QApplication>
#include <QToolBar>

#include "app/canvas/widget_canvas.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_brush.h"
#include "engine/input/event_mouse.h"
#include "tests/app/shell/shell_test_log.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;

namespace {

class MainWindowTools : public vesk::test::UiTest
{
protected:
    MainWindowTools()
    {
        w.resize(900, 700);
        w.show();
        canvas = w.newCanvas(256, 256, 72, kLayer32Bpp);
        QApplication::processEvents();
    }
    ~MainWindowTools() override
    {
        AM()->Tool()->SetBrushPen();
        AM()->System()->selectPen = 0;
        AM()->System()->selectPenErase = 0;
    }

    MainWindow w;
    WidgetCanvas* canvas = nullptr;
};

// Every tool index selects its tool and reads back as itself, liquify and lasso fill included; an index
// outside the table changes nothing; a tool state of no index (the super ellipse) reads as 0.
TEST_F(MainWindowTools, EveryIndexSelectsItsTool)
{
    ASSERT_NE(canvas, nullptr);
    for (int i = 0; i < 19; ++i) {
        w.setTool(i);
        EXPECT_EQ(w.currentToolIndex(), i) << i;
        EXPECT_EQ(AM()->System()->selectPen != 0, i == 12 || i == 13) << i;
    }
    for (int bad : {-1, 19, 100}) {
        w.setTool(bad);
        EXPECT_EQ(w.currentToolIndex(), 18) << bad;
    }
    AM()->Tool()->SetFillSuperEllipse();
    EXPECT_EQ(w.currentToolIndex(), 0);
    AM()->Tool()->SetSelectSuperEllipse();
    EXPECT_EQ(w.currentToolIndex(), 0);
}

// While the canvas is busy a tool slot changes nothing and logs why; the first busy test that holds names
// the reason.
TEST_F(MainWindowTools, BusyCanvasRefusesToolsAndLogsWhy)
{
    ASSERT_NE(canvas, nullptr);
    CDovidEvent* ev = canvas->Canvas()->Event();
    CDovidEngine* e = canvas->Canvas()->Engine();
    const struct
    {
        const char* log;
        void (*set)(CDovidEvent*, CDovidEngine*, bool);
    } cases[] = {
        {"isMenuForbidden Brushing",
         [](CDovidEvent* ev, CDovidEngine*, bool on) { ev->Brush()->active = on; }},
        {"isMenuForbidden MouseDown",
         [](CDovidEvent* ev, CDovidEngine*, bool on) { ev->Mouse()->mouseDown = on; }},
        {"isMenuForbidden Working", [](CDovidEvent*, CDovidEngine* e, bool on) { e->SetWorking(on); }},
        {"isMenuForbidden EventLocked",
         [](CDovidEvent* ev, CDovidEngine*, bool on) { on ? (void)ev->TryBusy() : ev->EndBusy(); }},
    };
    w.setTool(0);
    for (const auto& c : cases) {
        vesk::test::CRecordedLog log;
        c.set(ev, e, true);
        EXPECT_TRUE(w.isMenuForbidden()) << c.log;
        w.setEraserTool();
        EXPECT_EQ(w.currentToolIndex(), 0) << c.log;
        EXPECT_GE(log.count(QString::fromLatin1(c.log)), 1) << c.log;
        c.set(ev, e, false);
    }
    EXPECT_FALSE(w.isMenuForbidden());
    w.setEraserTool();
    EXPECT_EQ(w.currentToolIndex(), 1);
}

// Leaving the selection pen cleans the selection's tiles and rebuilds its outline with one full redraw;
// switching between its two sub-modes redraws nothing extra; leaving the path tool redraws the whole canvas.
TEST_F(MainWindowTools, RedrawsFollowWhatTheToolChangeAffects)
{
    ASSERT_NE(canvas, nullptr);
    CDovidSelect* select = canvas->Canvas()->Engine()->CurrentSelect();
    w.setTool(0);
    w.setTool(12);
    // What the selection pen painted: pixels without an outline yet.
    for (int y = 10; y < 40; ++y)
        for (int x = 10; x < 40; ++x)
            select->img.PixelSet(x, y, TBpp8(255));
    // A tile the pen painted and erased again: present, but clean away.
    select->img.PixelSet(200, 200, TBpp8(255));
    select->img.PixelSet(200, 200, TBpp8(0));
    const int64_t tiles = select->GetAllocatedTileCount();
    ASSERT_EQ(tiles, 2);

    const struct
    {
        int to;
        int fullRedraws;
    } steps[] = {{13, 0}, {12, 0}, {0, 1}, {15, 1}, {0, 1}, {4, 0}};
    for (const auto& s : steps) {
        vesk::test::CRecordedLog log;
        w.setTool(s.to);
        EXPECT_EQ(log.count(QStringLiteral("onUpdateDirty()")), s.fullRedraws) << s.to;
    }
    // Leaving the pen dropped the clean tile and kept the painted one.
    EXPECT_EQ(select->GetAllocatedTileCount(), 1);
    EXPECT_TRUE(select->ants.Enabled());
}

// The small-icon mode shrinks the tool bars' icons by a quarter with 18 x 18 as the least, and restores
// them; with "main/adjustIconSize" off it changes nothing.
TEST_F(MainWindowTools, SmallIconsShrinkToolBarsOnlyWhenAllowed)
{
    auto* bar24 = new QToolBar(QStringLiteral("a"), &w);
    bar24->setIconSize(QSize(24, 24));
    auto* bar32 = new QToolBar(QStringLiteral("b"), &w);
    bar32->setIconSize(QSize(32, 32));
    // The fixture's small window already switched to small icons ("main/adjustIconSize" is on by default).
    w.setSmallIcon(false);
    w.setAdjustIconSize(false);
    w.setSmallIcon(true);
    EXPECT_EQ(bar24->iconSize(), QSize(24, 24));
    EXPECT_FALSE(w.smallIcon());

    w.setAdjustIconSize(true);
    w.setSmallIcon(true);
    EXPECT_EQ(bar24->iconSize(), QSize(18, 18));
    EXPECT_EQ(bar32->iconSize(), QSize(24, 24));
    w.setSmallIcon(false);
    EXPECT_EQ(bar24->iconSize(), QSize(24, 24));
    EXPECT_EQ(bar32->iconSize(), QSize(32, 32));
    // The window's own resize handler switches below a height of 800 (a first start opens maximised).
    w.setWindowState(Qt::WindowNoState);
    w.resize(900, 799);
    QApplication::processEvents();
    EXPECT_TRUE(w.smallIcon());
    w.resize(900, 800);
    QApplication::processEvents();
    EXPECT_FALSE(w.smallIcon());
}

// The pen's eraser end switches to the matching eraser and the tip brings the remembered tool back; an
// eraser already chosen is left alone, and with "env/tailEraserTool" off nothing changes.
TEST_F(MainWindowTools, PenTailSwitchesToTheEraserAndBack)
{
    ASSERT_NE(canvas, nullptr);
    EXPECT_TRUE(w.tailEraserTool());
    const struct
    {
        int from;
        int tail;
        bool enabled;
    } cases[] = {
        {0, 1, true}, {1, 1, true}, {12, 13, true}, {13, 13, true}, {3, 1, true}, {8, 1, true}, {5, 5, false},
    };
    for (const auto& c : cases) {
        w.setTailEraserTool(c.enabled);
        w.setTool(c.from);
        // Proximity of the pen's eraser end reaches the main window through the canvas.
        w.onTabletEnter(true);
        EXPECT_EQ(w.currentToolIndex(), c.tail) << c.from;
        EXPECT_EQ(w.tailActive(), c.tail != c.from) << c.from;
        w.SetTailMode(true);
        EXPECT_EQ(w.currentToolIndex(), c.tail) << c.from;
        w.onTabletEnter(false);
        EXPECT_EQ(w.currentToolIndex(), c.from) << c.from;
        EXPECT_FALSE(w.tailActive()) << c.from;
    }
    // A tool chosen while the tail is active stays until the tip is used again.
    w.setTailEraserTool(true);
    w.setTool(6);
    w.SetTailMode(true);
    w.setTool(9);
    EXPECT_EQ(w.currentToolIndex(), 9);
    w.SetTailMode(false);
    EXPECT_EQ(w.currentToolIndex(), 6);
}

} // namespace
