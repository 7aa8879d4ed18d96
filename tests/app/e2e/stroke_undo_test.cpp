#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/shell/document_area.h"
#include "app/tools/transform_panels.h"
#include "engine/view/view_floating.h"
#include "tests/app/e2e/session_input.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class StrokeUndo : public UiTest
{
protected:
    StrokeUndo()
    {
        w.resize(1400, 1000);
        w.show();
        QApplication::setActiveWindow(&w);
        c = NewThroughDialog(w, modal, 1000, 800);
        // The shared tool settings as a user sets them: the first colours and the first brush (the pen).
        Trigger(w, w.form()->action_ColorInitialize);
        Trigger(w, w.form()->action_ToolBrush);
        ClickBrushRow(0);
    }
    CDovidEngine* E() const { return c->Canvas()->Engine(); }
    TDocShot Now() const { return Shot(E()); }
    void CtrlZ()
    {
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QApplication::processEvents();
    }
    void Undo() { ASSERT_TRUE(Trigger(w, w.form()->action_EditUndo)); }
    void Redo() { ASSERT_TRUE(Trigger(w, w.form()->action_EditRedo)); }

    // Rows of the composite that differ from the blank one, per column.
    std::vector<int> ChangedRows(const TDocShot& blank, const TDocShot& s) const
    {
        std::vector<int> rows(size_t(s.width), 0);
        const size_t row = size_t(s.width) * 4;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                const size_t at = size_t(y) * row + size_t(x) * 4;
                if (std::memcmp(&blank.composite[at], &s.composite[at], 4) != 0) ++rows[size_t(x)];
            }
        return rows;
    }

    MainWindow w;
    WidgetCanvas* c = nullptr;
};

const std::vector<QPointF> kVertical = Line({500, 100}, {500, 700}, 30);
const std::vector<QPointF> kHorizontal = Line({100, 400}, {900, 400}, 40);

// An undone stroke stays undone: a later stroke across where it lay draws only itself, with the same
// thickness there as anywhere, and undoing the later stroke gives the blank page back, not a tile of the
// first; the same after several undone strokes and for the eraser, and redo brings back exactly the later
// stroke.
TEST_F(StrokeUndo, UndoneStrokesStayUndoneUnderLaterStrokes)
{
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(E()->Width(), 1000);
    ASSERT_EQ(AM()->Control()->BrushInfo(), &Man()->Brush()->List()->Items(0)[0].brush);
    const TDocShot blank = Now();

    MouseStroke(c, kVertical);
    ASSERT_NE(Now(), blank) << "the stroke painted nothing";
    CtrlZ();
    ASSERT_EQ(Difference(blank, Now()), "") << "Ctrl+Z undid the stroke";

    MouseStroke(c, kHorizontal);
    const TDocShot crossed = Now();
    const std::vector<int> rows = ChangedRows(blank, crossed);
    ASSERT_GT(rows[200], 0);
    EXPECT_LE(rows[500], rows[200] + 1) << "the stroke is thicker where the undone one lay";
    EXPECT_EQ(*std::max_element(rows.begin(), rows.end()), rows[200]);
    CtrlZ();
    EXPECT_EQ(Difference(blank, Now()), "");
    Redo();
    EXPECT_EQ(Difference(crossed, Now()), "");
    Undo();

    // Several strokes undone, then the same crossing stroke: the very pixels it gave on a blank page.
    for (double x : {300.0, 500.0, 700.0})
        MouseStroke(c, Line({x, 120}, {x + 30, 680}, 30));
    for (int i = 0; i < 3; ++i)
        Undo();
    ASSERT_EQ(Difference(blank, Now()), "");
    MouseStroke(c, kHorizontal);
    EXPECT_EQ(Difference(crossed, Now()), "");
    Undo();
    EXPECT_EQ(Difference(blank, Now()), "");

    // The eraser where an undone stroke lay erases just what it erases on a page that never had the stroke,
    // and leaves no outline of it.
    ASSERT_TRUE(Trigger(w, w.form()->action_ToolEraser));
    MouseStroke(c, kVertical);
    const TDocShot erased = Now();
    Undo();
    ASSERT_EQ(Difference(blank, Now()), "");
    ASSERT_TRUE(Trigger(w, w.form()->action_ToolBrush));
    MouseStroke(c, kVertical);
    Undo();
    ASSERT_TRUE(Trigger(w, w.form()->action_ToolEraser));
    MouseStroke(c, kVertical);
    EXPECT_EQ(Difference(erased, Now()), "");
    Undo();
    EXPECT_EQ(Difference(blank, Now()), "");
    Redo();
    EXPECT_EQ(Difference(erased, Now()), "");
}

// A stroke that comes back to where it began is drawn to its release point like any other: a full circle
// in one stroke is closed, as a three-quarter arc reaches its end.
TEST_F(StrokeUndo, AClosedStrokeReachesItsReleasePoint)
{
    ASSERT_NE(c, nullptr);
    const TDocShot blank = Now();
    const QPointF centre(500, 400);
    const double radius = 250;
    const auto at = [&](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return centre + QPointF(std::cos(a), std::sin(a)) * radius;
    };
    // Whether the composite differs from the blank page close to the point.
    const auto painted = [&](const TDocShot& s, QPointF p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const size_t i =
                    (size_t(std::lround(p.y()) + dy) * size_t(s.width) + size_t(std::lround(p.x()) + dx)) * 4;
                if (std::memcmp(&blank.composite[i], &s.composite[i], 4) != 0) return true;
            }
        return false;
    };
    for (const int span : {270, 360}) {
        SCOPED_TRACE(span);
        std::vector<QPointF> points;
        for (int i = 0; i <= 60; ++i)
            points.push_back(at(span * i / 60.0));
        MouseStroke(c, points, 10);
        const TDocShot s = Now();
        for (int degrees = 0; degrees <= span; degrees += 3)
            EXPECT_TRUE(painted(s, at(degrees))) << "nothing drawn at " << degrees << " degrees";
        Undo();
        ASSERT_EQ(Difference(blank, Now()), "");
    }
}

// A canvas turn lays a layer's image out anew where it no longer covers the canvas, and the turn's undo
// puts the recorded image back. A stroke after that undo starts from the layer as it is, so undoing it
// gives that layer back exactly.
TEST_F(StrokeUndo, AStrokeAfterTheUndoOfATurnOfATransformedLayerUndoesExactly)
{
    ASSERT_NE(c, nullptr);
    const auto floating = [this] { return c->Canvas()->View()->Floating(); };
    const struct
    {
        const char* name;
        QAction* command;
        QAction* turn;
    } cases[] = {
        {"free, right", w.form()->action_SelectFree, w.form()->action_EditRotateRight},
        {"mesh, mirror", w.form()->action_SelectMesh, w.form()->action_EditMirror},
        {"free, left", w.form()->action_SelectFree, w.form()->action_EditRotateLeft},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The whole layer filled, then its top right corner pulled in: the layer keeps a clear part.
        ASSERT_TRUE(Trigger(w, w.form()->action_ToolBucket));
        MouseStroke(c, {QPointF(500, 400)});
        ASSERT_TRUE(Trigger(w, w.form()->action_ToolBrush));
        ASSERT_TRUE(Trigger(w, k.command));
        ASSERT_NE(floating()->TransformMode(), 0);
        // The top right handle (the mesh's top right point) dragged in towards the middle.
        const bool mesh = k.command == w.form()->action_SelectMesh;
        const auto handle = mesh ? floating()->Mesh(floating()->MeshColumns() - 1, 0) : floating()->FreeV(1);
        CanvasDrag(c, QPointF(handle.x, handle.y), QPointF(handle.x - 300, handle.y + 200));
        QTest::mouseClick(mesh ? static_cast<QAbstractButton*>(w.Central()->transformMesh->okButton)
                               : w.Central()->transform->okButton,
                          Qt::LeftButton);
        QApplication::processEvents();
        ASSERT_EQ(floating()->TransformMode(), 0);
        const TDocShot transformed = Now();

        ASSERT_TRUE(Trigger(w, k.turn));
        Undo();
        ASSERT_EQ(Difference(transformed, Now()), "") << "the turn's undo";
        MouseStroke(c, Line({100, 700}, {900, 100}, 30));
        ASSERT_NE(Now(), transformed);
        Undo();
        EXPECT_EQ(Difference(transformed, Now()), "") << "the stroke's undo";
        for (int i = 0; i < 2; ++i)
            Undo();
    }
}

// A selection the selection pen drew and that is gone again (its stroke undone, or every pixel of it taken
// back with the selection eraser) restricts nothing: a stroke of a brush that redraws itself when it ends
// (the fading pen) keeps all it painted, exactly as on a page that never had a selection, and the undone
// selection stroke leaves no selection behind.
TEST_F(StrokeUndo, AGoneSelectionPenSelectionLeavesLaterStrokesWhole)
{
    ASSERT_NE(c, nullptr);
    const TDocShot blank = Now();
    const auto fadingPen = [this] {
        ASSERT_TRUE(Trigger(w, w.form()->action_ToolBrush));
        ClickBrushRow(1);
        ASSERT_TRUE(AM()->Control()->BrushInfo()->strokePP.enabled) << "the second brush no longer fades";
    };
    fadingPen();
    MouseStroke(c, kHorizontal);
    const TDocShot faded = Now();
    ASSERT_NE(Difference(blank, faded), "");
    Undo();

    const std::vector<QPointF> band = Line({200, 300}, {800, 500}, 20);
    for (const bool erased : {false, true}) {
        SCOPED_TRACE(erased ? "erased with the selection eraser" : "undone");
        ASSERT_TRUE(Trigger(w, w.form()->action_ToolSelectPen));
        MouseStroke(c, band);
        ASSERT_NE(Now().select, blank.select) << "the selection pen selected nothing";
        int steps = 1;
        if (erased) {
            ASSERT_TRUE(Trigger(w, w.form()->action_ToolSelectErase));
            for (double dy = -30; dy <= 30; dy += 5, ++steps)
                MouseStroke(c, Line(band.front() + QPointF(-50, dy), band.back() + QPointF(50, dy), 20));
            ASSERT_EQ(Now().select, blank.select) << "the eraser left part of the selection";
        } else {
            Undo();
            steps = 0;
            ASSERT_EQ(Difference(blank, Now()), "") << "the selection stroke's undo";
        }
        fadingPen();
        MouseStroke(c, kHorizontal);
        // The pixels alone: the erased selection's kind may stay.
        TDocShot now = Now();
        now.selectType = faded.selectType;
        now.select = faded.select;
        EXPECT_EQ(Difference(faded, now), "") << "the stroke after the selection";
        for (int i = 0; i <= steps; ++i)
            Undo();
        ASSERT_EQ(Difference(blank, Now()), "");
    }
}

} // namespace
