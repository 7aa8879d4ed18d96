/*
 * Runs the MainMisc commands for onion skin, saved rulers, the grid and edge scrolling inside a
 * live main window, then reads back the state they leave in the engine, the system settings or the
 * mouse object. A command that opens a modal dialog gets its answer registered on modal
 * beforehand, because the command does not return until the dialog has closed. Grid, tool and
 * onion settings belong to the application and not to a canvas, so the tests work on shared state.
 * The grid is put back by the fixture, the tool by the tests that change it.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "app/canvas/widget_canvas.h"
#include "app/commands/main_misc.h"
#include "app/dialogs/dialog_grid.h"
#include "app/dialogs/dialog_snap.h"
#include "app/glue/vormel_canvas.h"
#include "app/glue/vormel_manager.h"
#include "app/shell/main_window.h"
#include "engine/base/dovid.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/tool_state.h"
#include "engine/input/event.h"
#include "engine/input/event_mouse.h"
#include "engine/stroke/ruler.h"
#include "tests/app/support/ui_harness.h"

using namespace vesk;
using vesk::test::CModalAnswerer;

namespace {

class MainMiscOnionSnap : public vesk::test::UiTest
{
protected:
    MainMiscOnionSnap()
    {
        w.resize(900, 700);
        w.show();
        // A full copy taken before the test body runs; the destructor writes it back so that a
        // unit or spacing chosen in one test does not reach the next.
        keepGrid = AM()->System()->grid;
    }
    ~MainMiscOnionSnap() override { AM()->System()->grid = keepGrid; }
    WidgetCanvas* Open() { return w.newCanvas(64, 64, 72, kLayer32Bpp); }
    // Answers the grid dialog on a tab with X and Y texts (or combo indices on the division tab).
    static void AnswerGrid(CModalAnswerer& modal, int tab, const QString& x, const QString& y, int* shownTab)
    {
        // The arguments are captured by value because the handler runs after AnswerGrid has
        // returned. The target of shownTab is still written through the pointer, so it must
        // outlive the command that opens the dialog.
        modal.answer([=](QWidget* widget) {
            auto* d = dynamic_cast<DialogGrid*>(widget);
            ASSERT_NE(d, nullptr);
            // Read before SetUnit, so the caller learns the tab the dialog opened on and not the
            // one chosen here.
            if (shownTab) *shownTab = d->Unit();
            // A negative tab leaves the dialog on the page it opened with.
            if (tab >= 0) d->SetUnit(tab);
            // The rows follow the tab numbers, 0 pixel, 1 centimetre, 2 millimetre, so that Unit()
            // can serve as the row index.
            QLineEdit* edits[][2] = {{d->pixelPage->widthEdit, d->pixelPage->heightEdit},
                                     {d->cmPage->widthEdit, d->cmPage->heightEdit},
                                     {d->mmPage->widthEdit, d->mmPage->heightEdit}};
            // The table has three rows, so a higher tab must not index it. An empty x leaves both
            // texts as the dialog filled them.
            if (d->Unit() < 3 && !x.isEmpty()) {
                edits[d->Unit()][0]->setText(x);
                edits[d->Unit()][1]->setText(y);
            }
            d->accept();
        });
    }

    MainWindow w;
    CDovidGrid keepGrid;
};

} // namespace

TEST_F(MainMiscOnionSnap, OnionCountOptionsAndFrameSelection)
{
    MainMisc::OnionNum(2); // no canvas: nothing
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    CDovidEngine* e = c->Canvas()->Engine();
    CDovidEngineAnimation* a = e->Animation();
    // The count is held between 1 and 3: 5 comes back as 3, 0 as 1, and 2 passes unchanged.
    const struct
    {
        int asked, kept;
    } counts[] = {{5, 3}, {0, 1}, {2, 2}};
    for (const auto& n : counts) {
        MainMisc::OnionNum(n.asked);
        EXPECT_EQ(a->OnionNum(), n.kept) << n.asked;
    }
    // Option 5 flips the loop flag. The starting value is read and not assumed, and the second
    // call has to bring it back.
    const bool loop = a->LoopOnion();
    MainMisc::OnionOption(5);
    EXPECT_NE(a->LoopOnion(), loop);
    MainMisc::OnionOption(5);
    EXPECT_EQ(a->LoopOnion(), loop);
    MainMisc::OnionOption(6); // unknown kind: nothing but the refresh

    // Outside animation mode the frame selection does nothing.
    e->AddLayer32(false, false);
    // Taken after the layer was added, so that any later difference can come only from
    // OnionSelect.
    const int active = e->ActiveIndex();
    ASSERT_FALSE(a->Enabled());
    MainMisc::OnionSelect(true);
    EXPECT_EQ(e->ActiveIndex(), active);
    // Option 0 switches animation mode on, starting from the off state asserted above.
    MainMisc::OnionOption(0);
    EXPECT_TRUE(a->Enabled());

    MainMisc::OnAnimeOpacity();
    EXPECT_EQ(a->OnionMode(), 1);
    MainMisc::OnAnimeColor();
    EXPECT_EQ(a->OnionMode(), 2);
    // Last stores 0 and First stores 1 in the system settings, unlike the onion mode above, which
    // is kept by the canvas's animation object.
    MainMisc::OnAnimeLast();
    EXPECT_EQ(AM()->System()->onionBeneath, 0);
    MainMisc::OnAnimeFirst();
    EXPECT_EQ(AM()->System()->onionBeneath, 1);

    // The colours come back when the settings end without OK.
    const TBpp32 next = AM()->System()->onionColorNext;
    MainMisc::OnAnimeSettings();
    EXPECT_EQ(AM()->System()->onionColorNext, next);
}

TEST_F(MainMiscOnionSnap, SavedRulersAreNewestFirstAndTenAtMost)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    // Eleven saves, one more than the list holds. New entries go in front, so name 0 is pushed out
    // and the names left run from 10 down to 1.
    for (int k = 0; k < 11; ++k) {
        modal.answer([k](QWidget* widget) {
            auto* d = dynamic_cast<DialogSnap*>(widget);
            ASSERT_NE(d, nullptr);
            // The name is offered afresh on every save; the one typed the time before does not
            // come back.
            EXPECT_EQ(d->nameEdit->text(), QStringLiteral("Untitled"));
            d->nameEdit->setText(QString::number(k));
            d->accept();
        });
        MainMisc::OnSnapSave();
    }
    // A rejected dialog must store nothing. An extra entry would displace 10 from the front and 1
    // from the back.
    modal.reject();
    MainMisc::OnSnapSave();
    const std::vector<CSnapData>& snaps = c->Canvas()->Engine()->snaps;
    ASSERT_EQ(snaps.size(), 10u);
    EXPECT_EQ(snaps.front().name, L"10");
    EXPECT_EQ(snaps.back().name, L"1") << "the oldest fell off";

    // Kind 2 has a word of its own. Kind 7 has none, so the prefix is empty while the colon and
    // the name remain.
    CSnapData circle;
    circle.kind = 2;
    circle.name = L"A";
    EXPECT_EQ(MainMisc::SnapString(circle), QStringLiteral("Circle: A"));
    circle.kind = 7;
    EXPECT_EQ(MainMisc::SnapString(circle), QStringLiteral(": A"));
}

TEST_F(MainMiscOnionSnap, GridDialogReadsTheTabItEndsOn)
{
    // A reference to the live settings, so the checks below see what each command stored without
    // fetching the grid again.
    CDovidGrid& grid = AM()->System()->grid;
    int shown = -1;

    AnswerGrid(modal, 2, QStringLiteral("2.5"), QStringLiteral("4"), nullptr);
    MainMisc::OnViewGridSettings();
    EXPECT_EQ(grid.Unit(), CDovidGrid::UnitMmValue);
    EXPECT_DOUBLE_EQ(grid.MmX(), 2.5);
    EXPECT_DOUBLE_EQ(grid.MmY(), 4.0);

    AnswerGrid(modal, 1, QStringLiteral("2.5"), QStringLiteral("x"), &shown);
    MainMisc::OnViewGridSettings();
    EXPECT_EQ(shown, 2) << "the dialog opens on the stored unit's tab";
    EXPECT_EQ(grid.Unit(), CDovidGrid::UnitCmValue);
    EXPECT_DOUBLE_EQ(grid.CmX(), 2.5);
    EXPECT_DOUBLE_EQ(grid.CmY(), 0.1) << "unreadable text is 0, clamped";

    // Inch has no tab: the dialog keeps its own, and OK on the pixel tab stores pixels.
    grid.SetGridInch(1, 1);
    int ownTab = -1;
    {
        // A dialog that was given no grid shows which tab it starts on by itself. Asking it avoids
        // fixing that number in the test, and the scope destroys it before the command opens its
        // own dialog.
        DialogGrid fresh(nullptr);
        ownTab = fresh.Unit();
    }
    AnswerGrid(modal, 0, QStringLiteral("50"), QStringLiteral("2.5"), &shown);
    MainMisc::OnViewGridSettings();
    EXPECT_EQ(shown, ownTab);
    EXPECT_EQ(grid.Unit(), CDovidGrid::UnitPixelValue);
    EXPECT_EQ(grid.PixelX(), 50);
    EXPECT_EQ(grid.PixelY(), 5) << "a fraction is no whole number: 0, clamped";

    // This has to be a copy: grid refers to the live object, and a second reference would compare
    // that object with itself.
    const CDovidGrid before = grid;
    modal.reject();
    MainMisc::OnViewGridSettings();
    EXPECT_EQ(grid.Unit(), before.Unit());
    EXPECT_EQ(grid.PixelX(), before.PixelX());
}

TEST_F(MainMiscOnionSnap, EdgeScrollFollowsARectangleDragAtTheBorder)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    // The cursor is placed through global coordinates, so the window must be on the screen before
    // they are worked out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    CDovidTool* tool = AM()->Tool();
    // The tool is shared by the application; the copy is written back at the end of the test.
    const CDovidTool keep = *tool;
    tool->kind = CDovidTool::KindSelect;
    tool->selectMode = 0;
    CDovidEventMouse* mouse = c->Canvas()->Event()->Mouse();
    // TimerScroll is given 30, while the offset is counted in window pixels, so the expected step
    // is 30 taken through the device pixel ratio.
    const int p = CDovid::MagInt(30, c->devicePixelRatioF());
    const int mid = c->height() / 2;
    // At the left border the offset grows, at the right border it shrinks, and in the middle it
    // stays. The last row repeats the left border without the button, which must stop the scroll.
    const struct
    {
        int x;
        bool down;
        double scrolled; // auto-scroll offset added, in window pixels
    } cases[] = {
        {1, true, double(p)},
        {c->width() - 1, true, -double(p)},
        {c->width() / 2, true, 0},
        {1, false, 0},
    };
    for (const auto& k : cases) {
        QCursor::setPos(c->mapToGlobal(QPoint(k.x, mid)));
        mouse->SetMouseDown(k.down);
        // The offset adds up over the cases, so each one is judged by its difference from here.
        // The cursor stays at mid height, which is why y must not move.
        const CVector2<double> before = mouse->AutoScroll();
        MainMisc::TimerScroll(30);
        EXPECT_EQ(mouse->AutoScroll().x - before.x, k.scrolled) << k.x << " " << k.down;
        EXPECT_EQ(mouse->AutoScroll().y, before.y);
    }
    mouse->SetMouseDown(false);
    *tool = keep;
}

// A polygon selection being laid out scrolls at the border with no button held, while it has points and no
// key is down; without points nothing scrolls.
TEST_F(MainMiscOnionSnap, EdgeScrollFollowsAPolygonBeingLaidOut)
{
    WidgetCanvas* c = Open();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    CDovidTool* tool = AM()->Tool();
    const CDovidTool keep = *tool;
    tool->kind = CDovidTool::KindSelect;
    tool->selectMode = 3;
    CDovidEvent* event = c->Canvas()->Event();
    CDovidEventMouse* mouse = event->Mouse();
    // With the button up, a scroll can come only from the polygon points.
    mouse->SetMouseDown(false);
    const int p = CDovid::MagInt(30, c->devicePixelRatioF());
    QCursor::setPos(c->mapToGlobal(QPoint(c->width() - 1, c->height() / 2)));
    // Both rounds use the same cursor place at the right border and differ only in whether a point
    // exists. The empty round must give 0, the other a step of -p.
    for (const bool points : {false, true}) {
        event->PolygonPoints().clear();
        if (points) event->PolygonPoints().push_back(CVector2<double>(10, 10));
        const CVector2<double> before = mouse->AutoScroll();
        MainMisc::TimerScroll(30);
        EXPECT_EQ(mouse->AutoScroll().x - before.x, points ? -double(p) : 0.0) << points;
    }
    event->PolygonPoints().clear();
    *tool = keep;
}
