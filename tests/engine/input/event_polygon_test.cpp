/*
 * Commits outlines built point by point and checks which registered command receives them. Each
 * test fills the controller's polygon points, sets a tool or brush shape and calls FinishPolygon,
 * then reads the results from g_calls and, where recording is on, from the time-lapse log. The
 * fixture replaces the shared command table with recorders and puts the saved one back afterwards.
 * Both logs gather entries from one commit to the next, so tests reset them between steps. The
 * last test builds no outline and instead follows the keep-edge flag from one stroke to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/support/input_fixture.h"

using namespace vesk;

namespace {

// What the registered commands were called with.
struct Calls
{
    // In call order. Comparing the whole list shows both that the expected command ran and that no
    // other recorder did.
    std::vector<std::string> names;
    CDovidEventCommands::TPoints points;
    bool curve = false, closed = false;
    // Stays -1 unless the polygon or lasso fill ran, so an untouched value cannot pass for a real
    // opacity.
    int opacity = -1;
    TSelectOp op = SelectOpNew;
    bool tap = false; // what the lasso-tap test answers
};
// The recorders capture nothing, so they reach their results through this one global.
Calls g_calls;

CDovidEventCommands Recording()
{
    CDovidEventCommands t;
    t.fillBrush = [](CDovidEvent*, const CDovidEventCommands::TPoints& p, bool, bool curve, bool closed) {
        g_calls.names.push_back("brush");
        g_calls.points = p;
        g_calls.curve = curve;
        g_calls.closed = closed;
        return 1;
    };
    t.fillPolygon = [](CDovidEvent*, const CDovidEventCommands::TPoints& p, uint32_t, int opacity) {
        g_calls.names.push_back("polygon");
        g_calls.points = p;
        g_calls.opacity = opacity;
        return 1;
    };
    t.fillLine = [](CDovidEvent*, const CDovidEventCommands::TPoints&, uint32_t, int) {
        g_calls.names.push_back("line");
        return 1;
    };
    t.fillLasso = [](CDovidEvent*, const CDovidEventCommands::TPoints&, uint32_t, int opacity) {
        g_calls.names.push_back("lasso");
        g_calls.opacity = opacity;
        return 1;
    };
    // Answers from g_calls and adds no name, so a skipped fill shows up as an empty list.
    t.fillLassoExcludeTap = [](CDovidEvent*, const CDovidEventCommands::TPoints&) { return g_calls.tap; };
    t.selectLasso = [](CDovidEvent*, const CDovidEventCommands::TPoints&, TSelectOp op) {
        g_calls.names.push_back("select lasso");
        g_calls.op = op;
        return 1;
    };
    t.selectPolygon = [](CDovidEvent*, const CDovidEventCommands::TPoints&, TSelectOp op, bool) {
        g_calls.names.push_back("select polygon");
        g_calls.op = op;
        return 1;
    };
    t.selectDeselect = [](CDovidEvent*) {
        g_calls.names.push_back("deselect");
        return 1;
    };
    return t;
}

class EventPolygon : public ::testing::Test, public test::InputFixture
{
protected:
    // Read while the fixture is constructed, before SetUp registers the recorders; read any later,
    // it would save the recorders themselves.
    CDovidEventCommands saved = CDovidEventCommands::Get();
    void SetUp() override
    {
        g_calls = Calls();
        CDovidEventCommands::Register(Recording());
    }
    // Runs even when an ASSERT ends the test early, so the recorders do not leak into other tests.
    void TearDown() override { CDovidEventCommands::Register(saved); }
    // Replaces the outline with n points on a line: 3 gives (0, 0), (10, 5), (20, 10).
    void Points(int n)
    {
        event->PolygonPoints().clear();
        for (int i = 0; i < n; ++i)
            event->PolygonPoints().push_back({10.0 * i, 5.0 * i});
    }
};

} // namespace

TEST_F(EventPolygon, NothingBuiltCommitsNothing)
{
    Tool().SetFillPolygon();
    EXPECT_EQ(event->FinishPolygon(), 0);
    EXPECT_TRUE(g_calls.names.empty());
}

TEST_F(EventPolygon, BrushShapesCommitOpenClosedOrCurved)
{
    struct Case
    {
        int shape;
        size_t points; // handed to the brush command
        bool curve, closed;
    };
    // Three points go in each time. Shape 3 closes by repeating the first point, so four arrive
    // and closed stays false; shape 8 closes through the flag and still hands over three.
    const Case cases[] = {
        {2, 3, false, false}, {3, 4, false, false}, {7, 3, true, false}, {8, 3, true, true}};
    for (const Case& c : cases) {
        g_calls = Calls();
        Control().brushShape = c.shape;
        Points(3);
        EXPECT_EQ(event->FinishPolygon(), 19) << c.shape;
        // Has to stop the test on failure: without a call, points is empty and back() below is
        // undefined.
        ASSERT_EQ(g_calls.names.size(), 1u) << c.shape;
        EXPECT_EQ(g_calls.points.size(), c.points) << c.shape;
        EXPECT_EQ(g_calls.points.back().x, c.points == 4 ? 0 : 20) << c.shape; // polygon: first point again
        EXPECT_EQ(g_calls.curve, c.curve) << c.shape;
        EXPECT_EQ(g_calls.closed, c.closed) << c.shape;
        EXPECT_TRUE(event->PolygonPoints().empty());
    }
}

TEST_F(EventPolygon, LassoSelectionOfTwoPointsDeselects)
{
    e.Timelapse().SetRecording(true);
    Tool().kind = CDovidTool::KindSelect;
    Tool().selectMode = 4;
    Points(2);
    EXPECT_EQ(event->FinishPolygon(), 19);
    // Two points enclose no area, so the commit turns into a deselect, and that is not logged.
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"deselect"});
    EXPECT_TRUE(lapse.calls.empty());

    // Three points select with the held operation, and the time-lapse logs it.
    g_calls = Calls();
    Points(3);
    // Shift stays held to the end of the test; the later steps do not depend on it.
    Hold({kShift});
    event->FinishPolygon();
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"select lasso"});
    EXPECT_EQ(g_calls.op, SelectOpAdd);
    EXPECT_EQ(lapse.calls, std::vector<std::string>{"select lasso 3 op 1"});

    // An empty lasso still commits (a click deselects); a moving outline commits nothing.
    g_calls = Calls();
    Points(0);
    EXPECT_EQ(event->FinishPolygon(), 19);
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"deselect"});
    g_calls = Calls();
    Points(3);
    Mouse().selectMoving = true;
    event->FinishPolygon();
    EXPECT_TRUE(g_calls.names.empty());
    // The outline is dropped even though no command took it, so it cannot join the next one.
    EXPECT_TRUE(event->PolygonPoints().empty());
}

TEST_F(EventPolygon, FillsUseTheirOwnOpacityAndTheLassoTapIsSkipped)
{
    e.Timelapse().SetRecording(true);
    // Two different values, so the recorded number tells which setting reached the command.
    Control().fillOpacity = 100;
    Control().fillLassoOpacity = 50;
    Tool().SetFillPolygon();
    Points(4);
    event->FinishPolygon();
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"polygon"});
    EXPECT_EQ(g_calls.opacity, 100);

    g_calls = Calls();
    Tool().SetFillSingleLine();
    Points(2);
    event->FinishPolygon();
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"line"});
    // The log was not cleared after the polygon fill, so a single entry also shows that the
    // polygon fill logged nothing.
    EXPECT_EQ(lapse.calls, std::vector<std::string>{"shape 2 2"});

    g_calls = Calls();
    lapse.calls.clear();
    Tool().SetFillLasso();
    Points(5);
    event->FinishPolygon();
    EXPECT_EQ(g_calls.names, std::vector<std::string>{"lasso"});
    EXPECT_EQ(g_calls.opacity, 50);
    EXPECT_EQ(lapse.calls, std::vector<std::string>{"lasso fill 5"});

    g_calls = Calls();
    // Set after the reset, which would turn it back to false.
    g_calls.tap = true;
    lapse.calls.clear();
    Points(5);
    // The result is still 19 although no fill ran, so it does not show whether anything was drawn.
    EXPECT_EQ(event->FinishPolygon(), 19);
    EXPECT_TRUE(g_calls.names.empty());
    EXPECT_TRUE(lapse.calls.empty());
}

TEST_F(EventPolygon, KeepEdgeFollowsControlAroundAStroke)
{
    // A pen does not keep its edge: Control changes nothing.
    Hold({kControl});
    EXPECT_FALSE(event->ClearDensityInBrush_Begin(&e, &Pen()));
    EXPECT_FALSE(event->KeepEdgeBrush());
    CBrushInfo brush;
    brush.SetType(5); // edge, opacity not following the pressure
    brush.unified.strokes[0].opacityControl.enabled[CBrushInputControl::SourcePressure] = false;
    // Without this the checks below would mean nothing: Control would be ignored, as it is for the
    // pen.
    ASSERT_TRUE(brush.CanKeepEdge());
    // Control is still held from the pen case, so only the brush differs.
    EXPECT_TRUE(event->ClearDensityInBrush_Begin(&e, &brush));
    EXPECT_TRUE(event->KeepEdgeBrush());
    // Released before the close: the edge is cleared and the flag dropped.
    event->SetKeepEdgeBrush(true);
    ReleaseKeys();
    event->ClearDensityInBrush_Close(&e, &brush);
    EXPECT_FALSE(event->KeepEdgeBrush());
    // Still held at the close: the flag stays for the next stroke.
    event->SetKeepEdgeBrush(true);
    Hold({kControl});
    event->ClearDensityInBrush_Close(&e, &brush);
    EXPECT_TRUE(event->KeepEdgeBrush());
    // The next stroke without Control clears the kept edge first.
    ReleaseKeys();
    EXPECT_FALSE(event->ClearDensityInBrush_Begin(&e, &brush));
    EXPECT_FALSE(event->KeepEdgeBrush());
}
