/*
 * Tests how finished or running mouse drags turn into engine actions: shape fills, selections,
 * bucket, wand, gradients, brush shapes, divides, zooms, moves and colour picks. A test writes the
 * press and current positions straight into the mouse state, calls a Do member by hand, and checks
 * its result. Commands go through a process-wide table that the fixture swaps for recorders
 * writing to g_calls, while time-lapse entries land in a separate log, so both sides of one
 * gesture can be compared. A few tests register the real commands on top of the recorders and look
 * at layer pixels or undo labels instead. The view must be set before the drag, because canvas
 * positions are computed when the drag is written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/base/ui_draw.h"
#include "engine/command/panel_divide.h"
#include "engine/document/dovid_control.h"
#include "engine/document/tool_state.h"
#include "engine/fill/bucket_fill.h"
#include "engine/fill/fill_brush_path.h"
#include "engine/fill/fill_gradient.h"
#include "engine/fill/fill_shape.h"
#include "engine/layer/layer_overlay.h"
#include "engine/select/path_select.h"
#include "engine/select/select_command.h"
#include "engine/select/select_shape.h"
#include "engine/select/select_wand.h"
#include "engine/undo/undo_act.h"
#include "engine/view/view_event.h"
#include "tests/engine/support/input_fixture.h"

using namespace vesk;

namespace {

std::string N(double v)
{
    return test::RecorderTimelapse::N(v);
}
// Joins the six values in the order GetDragRect returns them. On an unturned view rw and rh repeat
// w and h, which is why the expected texts show the size twice.
std::string Rect(double x, double y, double w, double h, double rw, double rh)
{
    return N(x) + "," + N(y) + "," + N(w) + "," + N(h) + "," + N(rw) + "," + N(rh);
}

// What the registered commands were called with, as short texts.
std::vector<std::string> g_calls;
// The points of the latest fillBrush call. Each call replaces them, so a test that compares two
// strokes has to copy the first set.
CDovidEventCommands::TPoints g_points;
bool g_curve = false;

std::string FillText(const char* name, double x, double y, double w, double h, double rw, double rh,
                     uint32_t color, int opacity)
{
    // Eight hex digits and the terminator need 9 bytes, so 16 are enough. Opaque black prints as
    // FF000000.
    char c[16];
    std::snprintf(c, sizeof(c), "%08X", color);
    return std::string(name) + " " + Rect(x, y, w, h, rw, rh) + " " + c + " " + std::to_string(opacity);
}

// Builds a table in which each command only writes down its arguments. The lambdas capture
// nothing, so the globals are their only way to hand results to a test. Nothing is painted or
// selected, and effects a real command would have on the layer or the bucket mask do not happen
// here.
CDovidEventCommands Recording()
{
    CDovidEventCommands t;
    t.fillRect = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh, uint32_t c,
                    int o) {
        g_calls.push_back(FillText("rect", x, y, w, h, rw, rh, c, o));
        return 0;
    };
    t.fillFrameRect = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                         uint32_t c, int o) {
        g_calls.push_back(FillText("frame rect", x, y, w, h, rw, rh, c, o));
        return 0;
    };
    t.fillEllipse = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh, uint32_t c,
                       int o) {
        g_calls.push_back(FillText("ellipse", x, y, w, h, rw, rh, c, o));
        return 0;
    };
    t.fillFrameEllipse = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                            uint32_t c, int o) {
        g_calls.push_back(FillText("frame ellipse", x, y, w, h, rw, rh, c, o));
        return 0;
    };
    t.fillSuperEllipse = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                            uint32_t c, int o, double n) {
        // The exponent goes last, after " n ", so that a test can cut it off and compare the rest
        // like any other fill.
        g_calls.push_back(FillText("super ellipse", x, y, w, h, rw, rh, c, o) + " n " + N(n));
        return 0;
    };
    t.selectRect = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                      TSelectOp op) {
        g_calls.push_back("select rect " + Rect(x, y, w, h, rw, rh) + " op " + std::to_string(op));
        return 0;
    };
    t.selectEllipse = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                         TSelectOp op) {
        g_calls.push_back("select ellipse " + Rect(x, y, w, h, rw, rh) + " op " + std::to_string(op));
        return 0;
    };
    t.selectSuperEllipse = [](CDovidEvent*, double x, double y, double w, double h, double rw, double rh,
                              double n, TSelectOp op) {
        g_calls.push_back("select super " + Rect(x, y, w, h, rw, rh) + " n " + N(n) + " op " +
                          std::to_string(op));
        return 0;
    };
    // Leaves the bucket mask untouched, so a test that needs an area marked as filled sets the
    // mask pixel itself.
    t.fillBucket = [](CDovidEvent*, int x, int y, uint32_t) {
        g_calls.push_back("bucket " + std::to_string(x) + "," + std::to_string(y));
        return 1;
    };
    t.selectWand = [](CDovidEvent*, int x, int y, TSelectOp op, int expand, TProgressCallback) {
        g_calls.push_back("wand " + std::to_string(x) + "," + std::to_string(y) + " op " +
                          std::to_string(op) + " expand " + std::to_string(expand));
        return 1;
    };
    t.selectMove = [](CDovidEvent*, int dx, int dy) {
        g_calls.push_back("select move " + std::to_string(dx) + "," + std::to_string(dy));
        return 1;
    };
    t.fillGrad = [](CDovidEvent*, double x1, double y1, double x2, double y2, TProgressCallback) {
        g_calls.push_back("grad " + N(x1) + "," + N(y1) + " " + N(x2) + "," + N(y2));
        return 0;
    };
    t.fillGrad2 = [](CDovidEvent*, double x1, double y1, double x2, double y2, TProgressCallback) {
        g_calls.push_back("grad2 " + N(x1) + "," + N(y1) + " " + N(x2) + "," + N(y2));
        return 0;
    };
    t.divFrame = [](CDovidEvent*, int x1, int y1, int x2, int y2, bool noGap) {
        g_calls.push_back("divide " + std::to_string(x1) + "," + std::to_string(y1) + " " +
                          std::to_string(x2) + "," + std::to_string(y2) + (noGap ? " no gap" : ""));
        return 0;
    };
    t.fillBrush = [](CDovidEvent*, const CDovidEventCommands::TPoints& p, bool taper, bool curve,
                     bool closed) {
        g_calls.push_back(std::string("brush ") + std::to_string(p.size()) + (taper ? " taper" : "") +
                          (curve ? " curve" : "") + (closed ? " closed" : ""));
        // The text holds only the point count and the flags; the coordinates are kept apart for
        // exact comparison.
        g_points = p;
        g_curve = curve;
        return 0;
    };
    // Answers yes so that a path pick gets as far as pathVertex; the refusals in the tests then
    // come from the mouse code.
    t.canPathVertex = [](CDovidEvent*) { return true; };
    t.pathVertex = [](CDovidEvent*, int x, int y, int w, int h, int op) {
        // Path picks have no second size, so two zeros fill the last places: a pick of 29 by -10
        // at 100,100 reads "100,100,29,-10,0,0".
        g_calls.push_back("path vertex " + Rect(x, y, w, h, 0, 0) + " op " + std::to_string(op));
        return 0;
    };
    t.canPathLayerSelect = [](CDovidEvent*) { return true; };
    t.pathLayerSelect = [](CDovidEvent*, int x, int y, int w, int h, int op) {
        g_calls.push_back("path layers " + Rect(x, y, w, h, 0, 0) + " op " + std::to_string(op));
        // Differs from the 0x81 of a shape fill, so a test can tell that the command's own result
        // is handed back.
        return 0x20001;
    };
    return t;
}

// The time-lapse calls of the drag tools, after the shared recorder's own.
class DragLapse : public test::RecorderTimelapse
{
public:
    // Keeps the kind and the rectangle and drops the remaining arguments. The tests expect kind 0
    // for a rectangle, 1 for an ellipse, 3 for a frame rectangle and 4 for a frame ellipse.
    void ShapeDraw(int kind, double x, double y, double w, double h, double rw, double rh, double,
                   const TPoints&, uint32_t, const CDovidControl*) override
    {
        calls.push_back("shape " + std::to_string(kind) + " " + Rect(x, y, w, h, rw, rh));
    }
    // Puts the operation before the rectangle, while the command recorder puts it at the end, so
    // the two lists cannot be compared directly for selections.
    void SelectRect(double x, double y, double w, double h, double rw, double rh, double, int op) override
    {
        calls.push_back("select rect " + std::to_string(op) + " " + Rect(x, y, w, h, rw, rh));
    }
    void SelectEllipse(double x, double y, double w, double h, double rw, double rh, double, int op) override
    {
        calls.push_back("select ellipse " + std::to_string(op) + " " + Rect(x, y, w, h, rw, rh));
    }
    // Only the operation and the exponent are kept; the rectangle is checked through the command
    // recorder.
    void SelectSuperEllipse(double, double, double, double, double, double, double, double n, int op) override
    {
        calls.push_back("select super " + std::to_string(op) + " n " + N(n));
    }
    // Same wording as the fillBucket recorder, so a test may compare log.calls with g_calls as a
    // whole.
    void FillBucket(int x, int y, uint32_t, const CDovidControl*) override
    {
        calls.push_back("bucket " + std::to_string(x) + "," + std::to_string(y));
    }
    void SelectWand(int x, int y, int op, const CDovidControl*) override
    {
        // Unlike the command's text this one has no expand value, because the time-lapse call is
        // not given it as an argument.
        calls.push_back("wand " + std::to_string(x) + "," + std::to_string(y) + " op " + std::to_string(op));
    }
    void SelectMove(int dx, int dy) override
    {
        calls.push_back("select move " + std::to_string(dx) + "," + std::to_string(dy));
    }
    void Gradient(double x1, double y1, double x2, double y2, const CDovidControl*) override
    {
        calls.push_back("grad " + N(x1) + "," + N(y1) + " " + N(x2) + "," + N(y2));
    }
};

// The exact results expected from the Do members. A result alone does not prove that a command
// ran: DoGrad returns its flags even with no button down, and DoWand returns 0 although it
// selected. Tests therefore check the recorded calls as well.
constexpr int32_t kShapeFlags = 0x81, kBucketFlags = 0x23, kGradFlags = 0x291, kZoomFlags = 0x40014;

class EventDrag : public ::testing::Test, public test::InputFixture
{
protected:
    // Initialised when the fixture is constructed, which is before SetUp registers the recorders,
    // so it holds the table that TearDown must put back.
    CDovidEventCommands saved = CDovidEventCommands::Get();
    DragLapse log;

    void SetUp() override
    {
        // The globals outlive each fixture object, so calls left by an earlier test would
        // otherwise be counted in this one.
        g_calls.clear();
        g_points.clear();
        // Done first, so a test that wants a real command can register it afterwards and replace
        // just the recorder entries concerned.
        CDovidEventCommands::Register(Recording());
        e.Timelapse().SetLog(&log);
        e.Timelapse().SetRecording(true);
    }
    void TearDown() override
    {
        // The table is shared by the whole process; without this, later tests would run against
        // the recorders.
        CDovidEventCommands::Register(saved);
        e.Timelapse().SetRecording(false);
    }

    // A press at client (px, py) dragged to client (qx, qy); the snapped positions are the raw ones.
    void Drag(double px, double py, double qx, double qy, TButtonType b = ButtonLeft)
    {
        // Writes the state a press and a move would leave, without sending events. Nothing that a
        // real press handler does happens here, so tests set flags such as selectMoving or
        // materialAtPress themselves.
        CDovidEventMouse& m = Mouse();
        m.mouseDown = m.pressed = true;
        m.button = b;
        m.press = m.pressSnap = {px, py};
        // Uses the view as it is now. A SetView after this call would leave the stored canvas
        // positions out of step with the client ones.
        view.ClientToImage(px, py, m.pressImage.x, m.pressImage.y);
        m.pressSnapImage = m.pressImage;
        MoveTo(qx, qy);
    }
    // Moves only the current end and leaves the press as it was, so several calls make one
    // continuing drag. It takes client positions; the bucket tests pass canvas numbers because the
    // fixture's starting view maps them one to one, as MoveTo(70, 60) giving "bucket 70,60" shows.
    void MoveTo(double qx, double qy)
    {
        CDovidEventMouse& m = Mouse();
        m.current = m.currentSnap = {qx, qy};
        view.ClientToImage(qx, qy, m.currentImage.x, m.currentImage.y);
        m.currentSnapImage = m.currentImage;
    }
    // The same with canvas positions.
    void DragImage(double px, double py, double qx, double qy)
    {
        double a, b, c, d;
        view.ImageToClient(px, py, a, b);
        view.ImageToClient(qx, qy, c, d);
        Drag(a, b, c, d);
        // Overwrites the converted positions with the exact ones. A trip through the view may be
        // off in the last bits, and the rounding tests depend on exact halves such as 13.5 - 10 =
        // 3.5.
        Mouse().pressImage = Mouse().pressSnapImage = {px, py};
        Mouse().currentImage = Mouse().currentSnapImage = {qx, qy};
    }
    std::string DragRect(bool square, bool fromCentre)
    {
        double x, y, w, h, rw, rh;
        Mouse().GetDragRect(x, y, w, h, rw, rh, square, fromCentre);
        return Rect(x, y, w, h, rw, rh);
    }
};

// In the first square case the drag is 30 right and 10 up. The longer side, 30, is used for both
// directions with their signs kept, so y runs from 100 up to 70. From the centre the press stays
// in the middle: 10 right and 30 down gives 20 by 60 starting at 90,70.
TEST_F(EventDrag, DragRectangleTable)
{
    struct Case
    {
        double px, py, qx, qy;
        bool square, fromCentre;
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {100, 100, 130, 120, false, false, "100,100,30,20,30,20"},
        {130, 120, 100, 100, false, false, "100,100,30,20,30,20"}, // up-left equals down-right
        {130, 100, 100, 120, false, false, "100,100,30,20,30,20"},
        {100, 100, 130,  90, true,  false, "100,70,30,30,30,30"},  // square: 30 right and 30 up
        {100, 100, 130,  90, true,  true,  "70,70,60,60,60,60"},   // and from the centre: 60 x 60
        {100, 100, 110, 130, false, true,  "90,70,20,60,20,60"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Drag(c.px, c.py, c.qx, c.qy);
        EXPECT_EQ(DragRect(c.square, c.fromCentre), c.expected)
            << c.px << "," << c.py << " " << c.qx << "," << c.qy;
    }
    // At zoom 2 a 40 x 20 client drag is 20 x 10 canvas pixels both ways.
    SetView(0, false, 2);
    Drag(100, 100, 140, 120);
    double x, y, w, h, rw, rh;
    Mouse().GetDragRect(x, y, w, h, rw, rh, false, false);
    EXPECT_DOUBLE_EQ(w, 20);
    EXPECT_DOUBLE_EQ(h, 10);
    EXPECT_DOUBLE_EQ(rw, 20);
    EXPECT_DOUBLE_EQ(rh, 10);
}

// The size is measured along the screen axes and divided by the zoom: 60 / 1.5 = 40 and 30 / 1.5 =
// 20. At a quarter turn the same drag spans 20 by 40 on the canvas, so a size taken from canvas
// differences would come out swapped. The midpoint is the same in both systems, which makes the
// centre the value to compare.
TEST_F(EventDrag, DragRectangleOnTurnedViewIsCentredOnTheDragAlongTheScreenAxes)
{
    for (double rotation : {0.5, -1.2, M_PI / 2}) {
        SetView(rotation, false, 1.5);
        Drag(100, 100, 160, 130);
        double x, y, w, h, rw, rh;
        Mouse().GetDragRect(x, y, w, h, rw, rh, false, false);
        const CVector2<double> p = Mouse().PressImage(), q = Mouse().CurrentImage();
        EXPECT_NEAR(x + w / 2, (p.x + q.x) / 2, 1e-9) << rotation;
        EXPECT_NEAR(y + h / 2, (p.y + q.y) / 2, 1e-9) << rotation;
        EXPECT_NEAR(rw, 60 / 1.5, 1e-9);
        EXPECT_NEAR(rh, 30 / 1.5, 1e-9);
        EXPECT_DOUBLE_EQ(w, rw);
        EXPECT_DOUBLE_EQ(h, rh);
    }
}

// Runs each fill tool over the same 30 by 40 drag. The frame limit is half the width, 15: a frame
// of 15 closes the hole and calls the plain rectangle, 14.9 still calls the frame command. The log
// keeps the tool's kind in both cases.
TEST_F(EventDrag, ShapeFillsCallTheirCommandAndLogTheirKind)
{
    struct Case
    {
        void (CDovidTool::*set)();
        bool ellipse; // DoFillSelectEllipse, else DoFillSelectRect
        double frame;
        const char* call;
        const char* logged; // "" when not logged
    };
    // The ending shared by the expected texts: the rectangle, the control's colour and the opacity
    // of 200 set below.
    const std::string r = "100,100,30,40,30,40 FF000000 200";
    // clang-format off
    const Case cases[] = {
        {&CDovidTool::SetFillRect,         false, 10, "rect",          "shape 0"},
        {&CDovidTool::SetFillFrameRect,    false, 10, "frame rect",    "shape 3"},
        // A frame at least half the width fills the rectangle solid, still logged as a frame.
        {&CDovidTool::SetFillFrameRect,    false, 15, "rect",          "shape 3"},
        {&CDovidTool::SetFillFrameRect,    false, 14.9, "frame rect",  "shape 3"},
        {&CDovidTool::SetFillEllipse,      true,  10, "ellipse",       "shape 1"},
        {&CDovidTool::SetFillFrameEllipse, true,  10, "frame ellipse", "shape 4"},
        {&CDovidTool::SetFillSuperEllipse, true,  10, "super ellipse", ""},
    };
    // clang-format on
    Control().fillOpacity = 200;
    for (const Case& c : cases) {
        g_calls.clear();
        log.calls.clear();
        (Tool().*c.set)();
        Control().fillFrameWidth = c.frame;
        Drag(100, 100, 130, 140);
        const int32_t flags = c.ellipse ? Mouse().DoFillSelectEllipse(ButtonLeft, true, true)
                                        : Mouse().DoFillSelectRect(ButtonLeft, true, true);
        EXPECT_EQ(flags, kShapeFlags) << c.call;
        ASSERT_EQ(g_calls.size(), 1u) << c.call;
        // Cuts the exponent off the super ellipse text. The other texts contain no " n ", so find
        // gives npos and substr keeps them whole.
        EXPECT_EQ(g_calls[0].substr(0, g_calls[0].find(" n ")), std::string(c.call) + " " + r);
        // An empty logged text stands for no entry at all, not for an entry without words.
        const std::vector<std::string> logged =
            *c.logged ? std::vector<std::string>{std::string(c.logged) + " 100,100,30,40,30,40"}
                      : std::vector<std::string>{};
        EXPECT_EQ(log.calls, logged) << c.call;
        // The other member leaves the tool alone.
        const int32_t other = c.ellipse ? Mouse().DoFillSelectRect(ButtonLeft, true, true)
                                        : Mouse().DoFillSelectEllipse(ButtonLeft, true, true);
        // Both members can be called for one release, so the one that does not match the tool must
        // return 0 and fill nothing, or a shape would be drawn twice.
        EXPECT_EQ(other, 0);
        EXPECT_EQ(g_calls.size(), 1u);
    }
}

// One condition is broken at a time and restored before the next, so each 0 has a single cause.
// The empty lists at the end prove that none of the refused calls reached a command or the log.
TEST_F(EventDrag, ShapeFillsRefuse)
{
    Tool().SetFillRect();
    Control().SetColorBG(TBpp32::FromWord(0xFF00FF00));
    Drag(100, 100, 130, 140, ButtonRight);
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonRight, true, true), kShapeFlags);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_NE(g_calls[0].find("FF00FF00"), std::string::npos)
        << "the right button fills the background colour";

    g_calls.clear();
    log.calls.clear();
    Drag(100, 100, 100, 100); // no extent
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0);
    Drag(100, 100, 130, 140);
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, false, true), 0); // not editable
    Align().vertexDragging = true;
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0);
    Align().vertexDragging = false;
    Tool().SetBrushPen();
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(log.calls.empty());

    // The time-lapse hears nothing while it does not record.
    Tool().SetFillRect();
    e.Timelapse().SetRecording(false);
    // Recording decides only whether the log hears of the fill; the fill itself and the returned
    // flags stay the same.
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), kShapeFlags);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(EventDrag, FrameRectangleAsWideAsHalfFillsSolid)
{
    // Replaces the shape fill recorders with the real commands, so the result is read from pixels
    // and g_calls stays out of it.
    RegisterShapeFillCommands();
    Tool().SetFillFrameRect();
    Control().fillFrameWidth = 10;
    Control().SetColor(TBpp32::FromWord(0xFF0000FF));
    Activate(L"child"); // the mask of "32bit" is being edited
    log.calls.clear();  // the activation's own entry
    CDovidLayer* layer = Layer(L"child");
    DragImage(100, 100, 120, 120);
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), kShapeFlags);
    // Bands of 10 from the left and right meet in the middle of a width of 20, so the centre pixel
    // 110,110, where a hole would be, is painted.
    EXPECT_EQ(layer->Img32().PixelGet(110, 110).a, 255) << "no hole left in a 20 x 20 frame of width 10";
    EXPECT_EQ(layer->Img32().PixelGet(101, 110).a, 255);
    // The rectangle ends at 120, so 125 shows that the solid fill stays inside the drag.
    EXPECT_EQ(layer->Img32().PixelGet(125, 110).a, 0);

    // A narrower frame keeps its hole.
    DragImage(150, 150, 190, 190);
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), kShapeFlags);
    // Here the bands cover 150 to 160 and 180 to 190, so 170,170 lies in the hole and 152,170 in
    // the left band.
    EXPECT_EQ(layer->Img32().PixelGet(170, 170).a, 0);
    EXPECT_EQ(layer->Img32().PixelGet(152, 170).a, 255);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"shape 3 100,100,20,20,20,20", "shape 3 150,150,40,40,40,40"}));
}

// With selectMoving set, one member has to tell a click from a drag: the click goes on to the
// selection, the drag is left to DoSelectMove and must not select as well.
TEST_F(EventDrag, RectangleSelectionWhileTheOutlineMoves)
{
    Tool().SetSelectRect();
    // A click selects even while the outline is being moved.
    Mouse().selectMoving = true;
    // Both ends lie in canvas pixel 100,100, so the movement counts as a click.
    Drag(100.4, 100.2, 100.7, 100.9);
    Mouse().DoFillSelectRect(ButtonLeft, true, true);
    ASSERT_EQ(g_calls.size(), 1u);
    // Only the start of the text is compared, which leaves the rectangle made by a click open.
    EXPECT_EQ(g_calls[0].substr(0, 12), "select rect ");
    EXPECT_EQ(log.calls.size(), 1u);

    // A drag moves the outline instead.
    g_calls.clear();
    Drag(100, 100, 130, 140);
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0);
    EXPECT_TRUE(g_calls.empty());

    // Without the outline move the drag selects; another button does nothing.
    Mouse().selectMoving = false;
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonRight, true, true), 0);
    EXPECT_TRUE(g_calls.empty());
    Mouse().DoFillSelectRect(ButtonLeft, true, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select rect 100,100,30,40,30,40 op 0"}));
    EXPECT_EQ(log.calls.back(), "select rect 0 100,100,30,40,30,40");
}

// The held key decides the operation: none gives op 0, shift op 1, and control op 2 in the path
// pick test.
TEST_F(EventDrag, EllipseSelectionsPassTheirOperationAndRoundness)
{
    Control().selectRoundness = 0.5;
    // Asks the control for the exponent instead of writing a number, so the test checks that the
    // value is passed on, not the formula behind it.
    const double n = Control().SelectSuperEllipseRound();
    Tool().SetSelectSuperEllipse();
    Hold({kShift}); // add
    Drag(100, 100, 130, 140);
    Mouse().DoFillSelectEllipse(ButtonLeft, true, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select super 100,100,30,40,30,40 n " + N(n) + " op 1"}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"select super 1 n " + N(n)}));
    ReleaseKeys();
    Tool().SetSelectEllipse();
    g_calls.clear();
    // No new drag is needed: the previous call left the press and current positions in place.
    Mouse().DoFillSelectEllipse(ButtonLeft, true, true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select ellipse 100,100,30,40,30,40 op 0"}));
}

// The second argument of DoBucket is the stage: 0 at the press, 1 for a move, 2 at the release.
// The press makes a mask as wide as the canvas and the release drops it. A click fills at the
// press point 50,60 even though the pointer has reached 53,60, with or without the continuous
// option.
TEST_F(EventDrag, BucketClickFillsAtThePressOnRelease)
{
    Tool().SetFillBucket();
    for (bool continuous : {false, true}) {
        g_calls.clear();
        log.calls.clear();
        Control().bucketDrag = continuous;
        DragImage(50, 60, 50, 60);
        EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 0), 0);
        EXPECT_EQ(Mouse().bucketMask.width, kSide);
        EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0);
        MoveTo(53, 60); // jitter below 10 pixels, then the release elsewhere
        EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), kBucketFlags);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"bucket 50,60"}));
        EXPECT_EQ(log.calls, (std::vector<std::string>{"bucket 50,60"}));
        EXPECT_EQ(Mouse().bucketMask.width, 0) << "the mask lives from the press to the release";
        EXPECT_FALSE(Mouse().bucketDrag);
    }
}

// The pointer goes 10, 40 and 70 pixels away, far enough for a continuous fill, yet nothing is
// filled before the release. That one fill is at the press point, not at 120,60.
TEST_F(EventDrag, BucketDragWithoutTheContinuousOptionFillsOnlyAtTheRelease)
{
    Tool().SetFillBucket();
    Control().bucketDrag = false;
    DragImage(50, 60, 50, 60);
    Mouse().DoBucket(ButtonLeft, 0);
    for (double x : {60.0, 90.0, 120.0}) {
        MoveTo(x, 60);
        EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0);
    }
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), kBucketFlags);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"bucket 50,60"}));
}

TEST_F(EventDrag, ContinuousBucketFillsFromTheTenthPixelWhereTheSeedShowsAndTheMaskIsEmpty)
{
    Tool().SetFillBucket();
    Control().bucketDrag = true;
    // A red pixel on the canvas where the drag passes.
    Layer(L"32bit")->Img32().PixelSet(90, 60, TBpp32::FromWord(0xFFFF0000));
    // The pixel was written straight into the layer, so the cached picture has to be dropped
    // before e.PixelGet can show it. The next check makes sure the colours differ, or the seed
    // colour case below would prove nothing.
    e.ClearCache();
    ASSERT_NE(e.PixelGet(90, 60).Word(), e.PixelGet(50, 60).Word());

    DragImage(50, 60, 50, 60);
    Mouse().DoBucket(ButtonLeft, 0);
    MoveTo(59, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0) << "9 pixels: no fill yet";
    MoveTo(60, 60);
    // 60 - 50 = 10 reaches the limit. The recorded call is at 50,60, where the press was; fills
    // after this one are at the pointer, as with 70,60.
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), kBucketFlags) << "the first fill is at the press point";
    MoveTo(70, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), kBucketFlags);
    // The recorder marks nothing, so the test marks the pixel itself to stand for an area already
    // filled.
    Mouse().bucketMask.PixelSet(80, 60, 255); // filled before in this press
    MoveTo(80, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0);
    MoveTo(90, 60); // not the seed colour
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0);
    MoveTo(100, 60);
    // A drag that has filled on the way gets no further fill at its end, but the release must
    // still drop the mask.
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), 0) << "no fill at the release of a drag";
    EXPECT_EQ(g_calls, (std::vector<std::string>{"bucket 50,60", "bucket 70,60"}));
    EXPECT_EQ(log.calls, g_calls);
    EXPECT_EQ(Mouse().bucketMask.width, 0);
}

// Each blocker is tried alone and reset before the next: the wrong button, space held at the
// press, a withdrawn stroke and another tool.
TEST_F(EventDrag, BucketRefusals)
{
    Tool().SetFillBucket();
    DragImage(50, 60, 50, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonRight, 2), 0);
    Mouse().spaceAtPress = true;
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), 0);
    Mouse().spaceAtPress = false;
    Mouse().strokeWithdrawn = true;
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), 0);
    Mouse().strokeWithdrawn = false;
    Tool().SetFillRect();
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 2), 0);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(EventDrag, BucketFillsTheRealLayerOncePerArea)
{
    // The real command fills the layer and marks the mask, which the recorder cannot do.
    RegisterBucketFillCommand();
    Tool().SetFillBucket();
    Control().bucketDrag = true;
    Control().SetColor(TBpp32::FromWord(0xFF0000FF));
    Activate(L"child");
    CDovidLayer* layer = Layer(L"child");
    DragImage(50, 60, 50, 60);
    Mouse().DoBucket(ButtonLeft, 0);
    MoveTo(80, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), kBucketFlags);
    // 200,200 is far from both the press and the pointer, so its colour shows that the whole
    // connected area was filled.
    EXPECT_EQ(layer->Img32().PixelGet(200, 200).Word(), 0xFF0000FFu);
    EXPECT_EQ(Mouse().bucketMask.PixelGet(200, 200), 255) << "the mask collects the filled area";
    // Counted after the first fill, so that a second fill of the same area would show up as an
    // extra undo step.
    const size_t steps = UndoLabels().size();
    MoveTo(120, 60);
    EXPECT_EQ(Mouse().DoBucket(ButtonLeft, 1), 0) << "the area is filled already";
    Mouse().DoBucket(ButtonLeft, 2);
    EXPECT_EQ(UndoLabels().size(), steps);
}

TEST_F(EventDrag, WandAndOutlineMove)
{
    Tool().SetSelectWand();
    Control().wandExtend = 2;
    DragImage(40.7, 30.2, 41, 31);
    Hold({kShift});
    // The wand selects at the press, truncated to whole pixels: 40.7,30.2 becomes 40,30, while the
    // release at 41,31 is ignored. The result is 0 although the command returned 1.
    EXPECT_EQ(Mouse().DoWand(ButtonLeft), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"wand 40,30 op 1 expand 2"}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"wand 40,30 op 1"}));
    ReleaseKeys();
    g_calls.clear();
    // While the outline is being moved the wand must not start a new selection. The flag stays set
    // for the move test below.
    Mouse().selectMoving = true;
    Mouse().DoWand(ButtonLeft);
    Mouse().DoWand(ButtonRight);
    EXPECT_TRUE(g_calls.empty());

    // The outline move rounds halves up.
    log.calls.clear();
    Tool().SetSelectRect();
    // The distances are 3.5 and -2.5, and halves go towards plus infinity: 4 and -2. Rounding
    // halves away from zero would give -3 instead.
    DragImage(10, 10, 13.5, 7.5);
    EXPECT_EQ(Mouse().DoSelectMove(), 0);
    EXPECT_FALSE(Mouse().selectMoving);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"select move 4,-2"}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"select move 4,-2"}));
    // No movement: nothing moved, the flag still ends.
    Mouse().selectMoving = true;
    // 0.4 and -0.4 both round to 0, so no command runs and the count stays at the one earlier
    // move.
    DragImage(10, 10, 10.4, 9.6);
    Mouse().DoSelectMove();
    EXPECT_FALSE(Mouse().selectMoving);
    EXPECT_EQ(g_calls.size(), 1u);
}

// Each end moves to the centre of the pixel it lies in: 10.7 becomes 10.5 and 20.2 becomes 20.5.
// Below zero the pixel is found by rounding down, so -3.2 lies in pixel -4 and becomes -3.5; plain
// truncation would give -2.5.
TEST_F(EventDrag, GradientEndsOnPixelCentres)
{
    Tool().SetGrad();
    DragImage(10.7, 20.2, 50.1, 60.9);
    EXPECT_EQ(Mouse().DoGrad(), kGradFlags);
    // DoGrad releases the button itself, which is what makes the second call below a call without
    // a press.
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"grad 10.5,20.5 50.5,60.5"}));
    EXPECT_EQ(log.calls, g_calls);
    // Without the button down it does nothing and still answers the same.
    g_calls.clear();
    EXPECT_EQ(Mouse().DoGrad(), kGradFlags);
    EXPECT_TRUE(g_calls.empty());
    // The custom gradient goes to its own command.
    Control().gradOption = GradColorMap;
    // Also sets the button down again, which the gradient needs after the earlier call cleared it.
    DragImage(-3.2, 5, 7, 5);
    EXPECT_EQ(Mouse().DoGrad(), kGradFlags);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"grad2 -3.5,5.5 7.5,5.5"}));
    Tool().SetFillRect();
    EXPECT_EQ(Mouse().DoGrad(), 0);
}

// brushShape picks the member that acts: 1 the line, 4 the rectangle, 5 the ellipse. Line ends go
// to pixel centres, so 10.9 becomes 10.5 and 22.8 becomes 22.5, while the rectangle's corners stay
// at the dragged positions.
TEST_F(EventDrag, BrushLineAndRectangle)
{
    Control().brushShape = 1;
    DragImage(10.9, 20.1, 60.2, 22.8);
    EXPECT_EQ(Mouse().DoStrokeLine(), 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"brush 2 curve"}));
    EXPECT_EQ(g_points, (CDovidEventCommands::TPoints{{10.5, 20.5}, {60.5, 22.5}}));
    // Shift straightens it on screen.
    Hold({kShift});
    Mouse().DoStrokeLine();
    // The line runs 50 across and only 2 down, so shift makes it horizontal and the end takes the
    // start's y of 20.5.
    EXPECT_DOUBLE_EQ(g_points[1].y, 20.5);
    ReleaseKeys();

    g_calls.clear();
    Control().brushShape = 4;
    DragImage(100, 100, 140, 130);
    // With the rectangle shape chosen the line member must draw nothing, or one drag would give
    // two strokes.
    EXPECT_EQ(Mouse().DoStrokeLine(), 0);
    EXPECT_TRUE(g_calls.empty());
    Mouse().DoStrokeRect();
    // Four corners and the first one again. The path is closed by that repeated point; the closed
    // flag is not set.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"brush 5"}));
    EXPECT_EQ(g_points,
              (CDovidEventCommands::TPoints{{100, 100}, {140, 100}, {140, 130}, {100, 130}, {100, 100}}));
}

// The corners are built on the screen and converted to the canvas, so on a view turned by 0.6 the
// canvas points are slanted.
TEST_F(EventDrag, BrushRectangleOnATurnedViewIsUprightOnScreen)
{
    Control().brushShape = 4;
    SetView(0.6, false, 1);
    Drag(100, 100, 160, 140);
    Mouse().DoStrokeRect();
    ASSERT_EQ(g_points.size(), 5u);
    std::vector<CVector2<double>> client;
    for (const CVector2<double>& p : g_points) {
        double cx, cy;
        // Converts the points back to the client, where the rectangle is upright and its corners
        // are known. The tolerance covers the rounding of turning there and back.
        view.ImageToClient(p.x, p.y, cx, cy);
        client.push_back({cx, cy});
    }
    const CVector2<double> expected[] = {{100, 100}, {160, 100}, {160, 140}, {100, 140}, {100, 100}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(client[i].x, expected[i].x, 1e-6) << i;
        EXPECT_NEAR(client[i].y, expected[i].y, 1e-6) << i;
    }
}

// A dot of 5 reaches 2.5 to each side of the path. Rounded edges at 100 and 141 therefore become
// 102.5 and 138.5, and the painted dots stay within the dragged rectangle.
TEST_F(EventDrag, DotBrushRectangleIsInsetByHalfTheDot)
{
    Control().brushShape = 4;
    CBrushInfo& dot = *Control().DotBrush();
    dot.SetType(kBrushDot);
    dot.dotSize = 5;
    Control().SetBrushInfo(&dot);
    DragImage(100.4, 99.6, 140.5, 130.2);
    Mouse().DoStrokeRect();
    // 100.4 -> 100, 99.6 -> 100, 140.5 -> 141 (halves away from zero), 130.2 -> 130; inset 2.5.
    EXPECT_EQ(g_points, (CDovidEventCommands::TPoints{
                            {102.5, 102.5}, {138.5, 102.5}, {138.5, 127.5}, {102.5, 127.5}, {102.5, 102.5}}));
}

// The roller's stroke is the plain ellipse with two points added, copies of points 1 and 2 and not
// of point 0, so that it runs on past its start.
TEST_F(EventDrag, RollerEllipseRepeatsItsSecondAndThirdPoints)
{
    Control().brushShape = 5;
    DragImage(100, 100, 160, 140);
    Mouse().DoStrokeEllipse();
    // A copy, because the next stroke overwrites g_points. The size check after it guarantees that
    // points 1 and 2 exist.
    const CDovidEventCommands::TPoints plain = g_points;
    ASSERT_GT(plain.size(), 3u);

    CBrushInfo roller;
    roller.SetType(kBrushRoller);
    Control().SetBrushInfo(&roller);
    Mouse().DoStrokeEllipse();
    // The control was given the address of the local roller, so the pen goes back before the
    // roller ends. It is done ahead of the ASSERT, which would leave the test early on failure.
    Control().SetBrushInfo(&Pen());
    ASSERT_EQ(g_points.size(), plain.size() + 2);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), g_points.begin()));
    EXPECT_EQ(g_points[plain.size()], plain[1]);
    EXPECT_EQ(g_points[plain.size() + 1], plain[2]);
}

// Shift works the other way round from the brush line: without it the cut is straightened, so the
// end's y of 102.9 becomes the start's 100; with it the end stays at 160,102. Positions are
// truncated, 100.8 to 100.
TEST_F(EventDrag, DivideSnapsStraightUnlessShiftAndControlDropsTheGap)
{
    Tool().SetDiv();
    DragImage(100.8, 100.2, 160.9, 102.9);
    EXPECT_EQ(Mouse().DoDivide(), 0xA1);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0], "divide 100,100 160,100");
    e.UpdateKeyState();
    Hold({kShift, kControl});
    // The engine's own key state has to be refreshed after each key change here; the wand and
    // brush tests get by with Hold alone.
    e.UpdateKeyState();
    Mouse().DoDivide();
    EXPECT_EQ(g_calls[1], "divide 100,100 160,102 no gap");
    ReleaseKeys();
    e.UpdateKeyState();
    Tool().SetFillRect();
    EXPECT_EQ(Mouse().DoDivide(), 0);
}

// The release of a drag zoom also looks like a click, and dragZoomed keeps it from zooming a
// second time. The first half goes through the key mode, the second through the zoom-out tool with
// no key mode set.
TEST_F(EventDrag, ClickZoomAfterADragZoomDoesNothing)
{
    const double zoom = view.Info()->Zoom();
    Drag(100, 100, 120, 110);
    event->SetKeyMode(6);
    Mouse().dragZoomed = true;
    EXPECT_EQ(Mouse().DoClickZoom(ButtonLeft), 0);
    EXPECT_DOUBLE_EQ(view.Info()->Zoom(), zoom);

    Mouse().dragZoomed = false;
    EXPECT_EQ(Mouse().DoClickZoom(ButtonLeft), kZoomFlags);
    EXPECT_GT(view.Info()->Zoom(), zoom);
    // The zoom remembers the client position of the release, 120,110, not that of the press.
    EXPECT_EQ(Mouse().lastZoom, (CVector2<double>{120, 110}));

    // The zoom-out view tool with the left button and no key.
    event->SetKeyMode(0);
    Tool().SetViewZoomOut();
    const double in = view.Info()->Zoom();
    EXPECT_EQ(Mouse().DoClickZoom(ButtonRight), 0);
    EXPECT_EQ(Mouse().DoClickZoom(ButtonLeft), kZoomFlags);
    EXPECT_LT(view.Info()->Zoom(), in);
}

TEST_F(EventDrag, MaterialMoveUndoRestoresThePlacementAtThePress)
{
    CDovidLayer* layer = Layer(L"32bit");
    CDovidLayerOverlayProp prop;
    prop.SetFrameRect(10, 10, 50, 50, 2);
    layer->Overlay().AddFrame(prop, true, true);
    ASSERT_EQ(layer->Overlay().Count(), 1);
    CDovidLayerOverlayData* item = layer->Overlay().Item(layer->Overlay().Active());
    ASSERT_NE(item, nullptr);

    // The move has already changed the item when DoMaterialMove runs, so the undo step needs this
    // copy of the placement from the press. A real press would store it; here the test does.
    Mouse().materialAtPress = item->prop;
    item->prop.SetFrameRect(30.4, 20, 70.4, 60, 2); // the drag
    EXPECT_EQ(Mouse().DoMaterialMove(), 0) << "no drag flag";
    Mouse().materialMoving = true;
    // Does three things at once: it ends the drag flag, aligns 30.4 to 30 and adds the undo step.
    EXPECT_EQ(Mouse().DoMaterialMove(), 0x20);
    EXPECT_FALSE(Mouse().materialMoving);
    EXPECT_DOUBLE_EQ(item->prop.x0, 30) << "aligned onto whole pixels";
    EXPECT_EQ(UndoLabels().back(), "Move Material");

    int type = -1;
    CDovidUndoAct::Undo(&e, &undoView, &undo, type);
    // Fetched again, so the check does not depend on the old pointer still being the overlay's
    // item after the undo.
    item = layer->Overlay().Item(layer->Overlay().Active());
    ASSERT_NE(item, nullptr);
    EXPECT_DOUBLE_EQ(item->prop.x0, 10);
    EXPECT_DOUBLE_EQ(item->prop.y0, 10);

    // The anchor's material flag does for a stretch what materialMoving does for a move: it must
    // be set for the member to act, and it is cleared afterwards.
    event->AnchorInfo().material = true;
    EXPECT_EQ(Mouse().DoMaterialStretch(), 0x20);
    EXPECT_FALSE(event->AnchorInfo().material);
    EXPECT_EQ(UndoLabels().back(), "Stretch Material");
}

// AddMoving holds the running offset and DoLayerMove takes it over as the fixed one, 4 and -3.
// With another tool the further step of 1,1 is not taken over, so the fixed x stays at 4. The
// result is 0 while moveUndoEach is off.
TEST_F(EventDrag, LayerMoveFixesTheDragAndConfirmsOnlyWhenAsked)
{
    Tool().SetMove();
    CDovidLayer* layer = Layer(L"32bit");
    layer->SetMoving(0, 0);
    layer->AddMoving(4, -3);
    Control().moveUndoEach = false;
    EXPECT_EQ(Mouse().DoLayerMove(), 0);
    EXPECT_DOUBLE_EQ(layer->MovingFixedX(), 4);
    EXPECT_DOUBLE_EQ(layer->MovingFixedY(), -3);
    Tool().SetFillRect();
    layer->AddMoving(1, 1);
    Mouse().DoLayerMove();
    EXPECT_DOUBLE_EQ(layer->MovingFixedX(), 4) << "not the Move tool";
}

// The eyedropper tool takes a colour with the left button inside the canvas. Key modes 3 and 4
// lend that ability to the fill tool, but mode 3 does not do so for the stamp brush.
TEST_F(EventDrag, EyedropperRules)
{
    struct Case
    {
        void (CDovidTool::*set)();
        int keyMode;
        TButtonType button;
        bool inside;
        bool takes;
    };
    // clang-format off
    const Case cases[] = {
        {&CDovidTool::SetViewSpoit, 0, ButtonLeft,  true,  true},
        {&CDovidTool::SetViewSpoit, 0, ButtonRight, true,  false},
        {&CDovidTool::SetViewSpoit, 0, ButtonLeft,  false, false},
        {&CDovidTool::SetFillRect,  3, ButtonLeft,  true,  true},
        {&CDovidTool::SetFillRect,  4, ButtonLeft,  true,  true},
        {&CDovidTool::SetFillRect,  0, ButtonLeft,  true,  false},
        {&CDovidTool::SetBrushStamp, 3, ButtonLeft, true,  false},
    };
    // clang-format on
    for (const Case& c : cases) {
        (Tool().*c.set)();
        event->SetKeyMode(c.keyMode);
        // -30 lies left of the canvas, which makes it the outside case.
        const double x = c.inside ? 30 : -30;
        DragImage(x, 30, x, 30);
        const int32_t r = Mouse().Spoit(c.button, int(x), 30);
        EXPECT_EQ(r != 0, c.takes) << c.keyMode << " " << c.button << " " << c.inside;
    }
}

TEST_F(EventDrag, PathToolRectanglePicks)
{
    Tool().SetPathVertex();
    // Truncation toward zero matters for the upward part: 89.5 - 100.2 = -10.7 becomes -10, where
    // rounding down would give -11. The negative height goes to the command as it is, without
    // swapping the corners.
    DragImage(100.9, 100.2, 130.1, 89.5); // the drag is truncated toward zero: (29, -10)
    Hold({kControl});                     // subtract
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), kShapeFlags);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"path vertex 100,100,29,-10,0,0 op 2"}));
    ReleaseKeys();

    // Not while the anchor gesture has pushed its own record, nor when not selectable.
    g_calls.clear();
    // Each refusal is tested with the other condition met: first the anchor's undo record alone,
    // then the last argument, selectable, set to false.
    event->AnchorInfo().undoPushed = true;
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0);
    event->AnchorInfo().undoPushed = false;
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, false), 0);
    EXPECT_TRUE(g_calls.empty());

    // The layer pick's own flags come back.
    Tool().SetPathLayerSelect();
    // The layer pick returns what its command returned, whereas the vertex pick above gives 0x81
    // although its command returned 0.
    EXPECT_EQ(Mouse().DoFillSelectRect(ButtonLeft, true, true), 0x20001);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"path layers 100,100,29,-10,0,0 op 0"}));
    EXPECT_TRUE(log.calls.empty());
}

// Needs the setting, the right button and no polygon in progress. The polygon counts both by its
// present points and by polygonAtPress, which still blocks after the points are cleared.
TEST_F(EventDrag, RightButtonEyedropper)
{
    DragImage(30, 30, 40, 40);
    EXPECT_EQ(Mouse().DoRightSpoit(ButtonRight), 0) << "off by default";
    System().rightSpoit = 1;
    EXPECT_EQ(Mouse().DoRightSpoit(ButtonLeft), 0);
    EXPECT_NE(Mouse().DoRightSpoit(ButtonRight), 0);
    event->PolygonPoints().push_back({1, 1});
    EXPECT_EQ(Mouse().DoRightSpoit(ButtonRight), 0) << "a polygon is being built";
    event->PolygonPoints().clear();
    Mouse().polygonAtPress = true;
    EXPECT_EQ(Mouse().DoRightSpoit(ButtonRight), 0);
}

// Each command registers the entries the drag tools call, so that none of them silently does nothing.
TEST(EventDragCommands, TheCommandsFillEveryDragEntry)
{
    // There is no fixture here, so the test saves and restores the shared table by itself.
    const CDovidEventCommands saved = CDovidEventCommands::Get();
    // Starts from an empty table, so an entry registered earlier cannot hide a command that fails
    // to register.
    CDovidEventCommands::Register(CDovidEventCommands());
    RegisterShapeFillCommands();
    RegisterShapeSelectCommands();
    RegisterBucketFillCommand();
    RegisterSelectWandCommand();
    RegisterGradientCommands();
    RegisterDivideCommand();
    RegisterPathSelectCommands();
    RegisterBrushPathCommand();
    CDovidEventCommands t = CDovidEventCommands::Get();
    // Adds its entries to the local copy instead of registering them, so it has to come after Get
    // and its result is seen only in t.
    AddSelectCommands(t);
    CDovidEventCommands::Register(saved);
    EXPECT_TRUE(t.fillRect && t.fillFrameRect && t.fillEllipse && t.fillFrameEllipse && t.fillSuperEllipse);
    EXPECT_TRUE(t.selectRect && t.selectEllipse && t.selectSuperEllipse && t.selectWand && t.selectMove);
    EXPECT_TRUE(t.fillBucket && t.fillGrad && t.fillGrad2 && t.divFrame && t.fillBrush);
    EXPECT_TRUE(t.canPathVertex && t.pathVertex && t.canPathLayerSelect && t.pathLayerSelect);
}

} // namespace
