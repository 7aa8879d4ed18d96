/*
 * Checks what a mouse press does once it reaches the input controller: whether it is accepted, and
 * which mode or tool takes it. Press and Release go through OnMouseDown and OnMouseUp, and the
 * tests then read the mouse state, the polygon points, the undo labels and the recorder's calls.
 * gtest builds a new fixture for each test, but the brush symmetry is process-wide and needs a
 * guard. Two of the case tables also build an InputFixture per case, so that nothing held, locked
 * or selected carries over.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/symmetry.h"
#include "tests/engine/support/input_fixture.h"
#include "tests/engine/support/paint.h"

using namespace vesk;
using test::InputClock;

namespace {

// The fixture's recorder, plus the Move tool's commits.
class MoveRecorder : public test::RecorderTimelapse
{
public:
    void LayerMoveCommitted(int dx, int dy) override
    {
        calls.push_back("move " + std::to_string(dx) + "," + std::to_string(dy));
    }
};

class EventMousePress : public ::testing::Test, public test::InputFixture
{
protected:
    MoveRecorder moves;
    CStylusParam pen;

    // Runs once the engine and the recorder are both constructed, so the log is in place before
    // the test body makes its first press.
    void SetUp() override { e.Timelapse().SetLog(&moves); }
    int32_t Press(double x, double y, TButtonType b = ButtonLeft) { return event->OnMouseDown(b, x, y, pen); }
    int32_t Release(double x, double y, TButtonType b = ButtonLeft) { return event->OnMouseUp(b, x, y, pen); }
};

// Restores the process-wide brush symmetry a test changes.
class SymmetryGuard
{
public:
    // The copy is taken before the test's first change and put back by the destructor, which also
    // runs when a failed ASSERT leaves the test early.
    SymmetryGuard() : saved(Get()) {}
    ~SymmetryGuard() { Get() = saved; }
    // Returns a reference, so setters called on the result change the global itself and not a
    // copy.
    static CDovidBrushSymmetry& Get() { return CDovidControl::g_symmBrush; }

private:
    CDovidBrushSymmetry saved;
};

} // namespace

TEST_F(EventMousePress, RefusedOutsideTheHalfOpenView)
{
    struct Case
    {
        double x, y;
        bool accepted;
    };
    // The view is 256 pixels a side: 255 is the last position inside and 256 the first outside. At
    // -0.5 a cut to a whole number would give 0 and let the press in, so the test has to be made
    // on the fraction.
    const Case cases[] = {{255, 255, true}, {256, 10, false}, {10, 256, false}, {-0.5, 10, false}};
    Tool().SetFillRect();
    for (const Case& c : cases) {
        // A planted point makes the controller's reset visible, since an empty list would look the
        // same with or without it.
        event->PolygonPoints().push_back({1, 1});
        const int32_t flags = Press(c.x, c.y);
        // Pressed follows the physical button and is set even for a refused press; MouseDown tells
        // whether the press was accepted.
        EXPECT_TRUE(Mouse().Pressed()) << c.x << "," << c.y;
        // The hover ran before the press was refused.
        EXPECT_EQ(Mouse().Current().x, c.x);
        EXPECT_EQ(Mouse().Current().y, c.y);
        EXPECT_EQ(Mouse().MouseDown(), c.accepted) << c.x << "," << c.y;
        if (!c.accepted) {
            EXPECT_EQ(flags, 0);
        }
        Release(c.x, c.y);
        EXPECT_FALSE(Mouse().Pressed());
        EXPECT_FALSE(Mouse().MouseDown());
        // The release of a refused press only resets the controller, which drops the polygon.
        if (!c.accepted) {
            EXPECT_TRUE(event->PolygonPoints().empty()) << c.x << "," << c.y;
        }
        // An accepted press may leave points behind, and the next case has to start from its own
        // single one.
        event->PolygonPoints().clear();
    }
}

TEST_F(EventMousePress, SymmetryAxisPlacementTakesThePress)
{
    SymmetryGuard guard;
    SymmetryGuard::Get().SetType(CDovidBrushSymmetry::TypeLineValue);
    SymmetryGuard::Get().LineType() = 2;
    Control().brushSymmSetting = true;
    Control().brushSymmPoints.clear();

    Press(40, 50);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(Stroke().Num(), 0);
    // One click yields both ends of the axis. The second is set 2 pixels below the first, 50 to 52
    // with x still 40, so the axis has a direction at once.
    ASSERT_EQ(Control().brushSymmPoints.size(), 2u);
    EXPECT_EQ(SymmetryGuard::Get().LineAxis().p1.y, 50);
    EXPECT_EQ(SymmetryGuard::Get().LineAxis().p2.y, 52);
    EXPECT_EQ(SymmetryGuard::Get().LineAxis().p2.x, 40);
    EXPECT_TRUE(Control().brushSymmSetting);
    Release(40, 50);

    // The second press ends the placement; an axis of one point is given a direction. (The hover
    // before it drags the axis's second end to the pointer.)
    SymmetryGuard::Get().LineAxis().Set(70, 80, 0, 0);
    Press(70, 80);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_FALSE(Control().brushSymmSetting);
    // The hover brings the second end to 70,80, where the first already lies; the press then moves
    // it 2 down, from 80 to 82.
    EXPECT_EQ(SymmetryGuard::Get().LineAxis().p2.y, 82);
    Release(70, 80);

    // Any other symmetry just ends the placement.
    SymmetryGuard::Get().SetType(CDovidBrushSymmetry::TypeRotateValue);
    // The press before ended the placement, so it has to be switched on again.
    Control().brushSymmSetting = true;
    Control().brushSymmPoints.clear();
    Press(40, 50);
    EXPECT_FALSE(Control().brushSymmSetting);
    EXPECT_TRUE(Control().brushSymmPoints.empty());
}

TEST_F(EventMousePress, StampSourceThenDestinationSetTheOffset)
{
    Tool().SetBrushStamp();
    // With key mode 5 the press picks the stamp's source instead of painting.
    event->SetKeyMode(5);
    EXPECT_NE(Press(30.7, 40.2) & DOVID_UPDATE_TOOL, 0);
    EXPECT_TRUE(Mouse().stampWaiting);
    EXPECT_EQ(Mouse().stampSourceX, 30);
    EXPECT_EQ(Mouse().stampSourceY, 40);
    Release(30.7, 40.2);

    event->SetKeyMode(0);
    Press(100.9, 60.5);
    EXPECT_FALSE(Mouse().stampWaiting);
    // The offset is source minus destination in whole pixels: 30 - 100 = -70 and 40 - 60 = -20.
    EXPECT_EQ(Control().BrushInfo()->stampOfsX, 30 - 100);
    EXPECT_EQ(Control().BrushInfo()->stampOfsY, 40 - 60);
    Release(100.9, 60.5);

    // The next press keeps the offset.
    Press(10, 10);
    // Were the offset worked out afresh from this press, it would be 30 - 10 = 20.
    EXPECT_EQ(Control().BrushInfo()->stampOfsX, -70);
}

TEST_F(EventMousePress, MoveToolConfirmsAPendingMoveOnlyWhenShiftToggles)
{
    Tool().SetMove();
    e.Timelapse().SetRecording(true);
    CDovidLayer* layer = Layer(L"32bit");
    test::Paint(layer->Img32(), 20, 20, 8, 8, TBpp32::FromWord(0xFF000000));
    // Together these lines imitate a drag already under way: the layer is 10 to the right, the
    // mouse says a layer is moving, and the document notes that the move began without the axis
    // lock.
    layer->SetMoving(10, 0);
    Mouse().layerMoving = true;
    e.SetMoveShift(false);

    // Same axis lock: the pending move goes on.
    Press(50, 50);
    EXPECT_TRUE(Mouse().LayerMovingFlag());
    EXPECT_TRUE(moves.calls.empty());
    EXPECT_EQ(layer->MovingFixedX(), 10);
    // Clears just the flag. A real release would run the release handling, and the move has to be
    // still pending at the next press.
    Mouse().SetMouseDown(false);

    // Shift toggled: the move built without the lock is committed before the new drag starts.
    Hold({kShift});
    Press(50, 50);
    ASSERT_EQ(moves.calls.size(), 2u);
    // rfind from position 0 can match at the start alone, so this is a prefix test. The selection
    // has to be logged before the move that applies to it.
    EXPECT_EQ(moves.calls[0].rfind("layers selected", 0), 0u);
    EXPECT_EQ(moves.calls[1], "move 10,0");
    EXPECT_EQ(UndoLabels(), std::vector<std::string>{"Move Layer"});
    // The commit used up the pending 10 pixels, so the new drag counts from zero.
    EXPECT_EQ(layer->MovingFixedX(), 0);
    EXPECT_TRUE(e.MoveShift());
    EXPECT_TRUE(Mouse().LayerMovingFlag());
}

TEST_F(EventMousePress, MoveToolOnALockedLayerStartsNoDrag)
{
    Tool().SetMove();
    Layer(L"32bit")->SetLocked(true);
    // Starts as true, so that the false read at the end must come from the press.
    e.SetMoveShift(true);
    Press(50, 50);
    EXPECT_FALSE(Mouse().LayerMovingFlag());
    // The press did not reach the Move-tool step, which drops the document's axis lock.
    EXPECT_FALSE(e.MoveShift());
}

TEST_F(EventMousePress, PolygonPointsOnWholePixels)
{
    struct Case
    {
        const char* name;
        bool brush;  // the brush's polyline shape, else the polygon fill
        bool select; // the polygon selection
        std::initializer_list<uint64_t> keys;
        bool locked;
        // An empty list means that the press adds no point.
        std::vector<CVector2<double>> want;
    };
    const Case cases[] = {
        {"fill: nearest corner", false, false, {}, false, {{10, 21}}},
        {"brush: pixel centre", true, false, {}, false, {{10.5, 20.5}}},
        {"brush with Shift", true, false, {kShift}, false, {}},
        {"fill with a key held", false, false, {kControl}, false, {}},
        {"fill on a locked layer", false, false, {}, true, {}},
        {"selection on a locked layer", false, true, {}, true, {{10, 21}}},
    };
    for (const Case& c : cases) {
        // Hides the test's own fixture; keys, lock and tool of one case do not reach the next.
        test::InputFixture f;
        if (c.brush) {
            f.Control().brushShape = 2;
        } else if (c.select) {
            f.Tool().SetSelectPolygon();
        } else {
            f.Tool().SetFillPolygon();
        }
        f.Layer(L"32bit")->SetLocked(c.locked);
        f.Hold(c.keys);
        CStylusParam pen;
        // At 10.4, 20.6 rounding to the nearest corner gives 10, 21, while the centre of the pixel
        // is 10.5, 20.5. The second press at 10.3, 20.7 comes to the same values in both ways.
        f.event->OnMouseDown(ButtonLeft, 10.4, 20.6, pen);
        f.event->OnMouseUp(ButtonLeft, 10.4, 20.6, pen);
        // A second press on the same pixel adds nothing.
        f.event->OnMouseDown(ButtonLeft, 10.3, 20.7, pen);
        f.event->OnMouseUp(ButtonLeft, 10.3, 20.7, pen);
        const auto& points = f.event->PolygonPoints();
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // same count.
        ASSERT_EQ(points.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, c.want[i].x) << c.name;
            EXPECT_EQ(points[i].y, c.want[i].y) << c.name;
        }
    }
}

TEST_F(EventMousePress, RightButtonTakesBackThePolygonsLastPoint)
{
    Tool().SetFillPolygon();
    Press(10, 10);
    Release(10, 10);
    Press(30, 10);
    Release(30, 10);
    ASSERT_EQ(event->PolygonPoints().size(), 2u);
    // The position does not matter for the removal: 50,50 is near neither point, yet the last one
    // goes and the first, at x 10, stays.
    Press(50, 50, ButtonRight);
    ASSERT_EQ(event->PolygonPoints().size(), 1u);
    EXPECT_EQ(event->PolygonPoints()[0].x, 10);
}

TEST_F(EventMousePress, SelectionOutlineDragStartsInsideTheSelection)
{
    struct Case
    {
        const char* name;
        std::initializer_list<uint64_t> keys;
        bool polygon; // polygon points exist
        bool forcedAdd;
        bool want;
    };
    const Case cases[] = {
        {"inside", {}, false, false, true},
        {"Shift adds instead", {kShift}, false, false, false},
        {"a polygon is being built", {}, true, false, false},
        {"forced add", {}, false, true, false},
    };
    for (const Case& c : cases) {
        test::InputFixture f;
        f.Tool().SetSelectRect();
        // The selection is this single pixel, and the press at 60.5, 30.5 falls inside it.
        f.e.CurrentSelect()->img.PixelSet(60, 30, TBpp8(255));
        f.Hold(c.keys);
        if (c.polygon) f.event->PolygonPoints().push_back({1, 1});
        f.System().selectAddLock = c.forcedAdd;
        // The selection test reads the pointer's position, which the hover keeps.
        f.Mouse().currentImage = {60.5, 30.5};
        CStylusParam pen;
        f.event->OnMouseDown(ButtonLeft, 60.5, 30.5, pen);
        EXPECT_EQ(f.Mouse().SelectMoving(), c.want) << c.name;
        // An outline drag switches the hand off, so the two flags are opposite in every case.
        EXPECT_EQ(f.Mouse().HandEnabled(), !c.want) << c.name;
    }
}
