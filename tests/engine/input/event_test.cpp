/*
 * Calls the input controller's entry points directly and reads back what they change: modes, keys,
 * the stroke, the stabiliser, the out flags and the time-lapse log. Pen samples go to OnStylus in
 * client coordinates and are converted in place, so expected values are made with the same view
 * conversion. Whether a sample is the first, a later one or the end of a stroke depends on the
 * points already in the stroke, which tests put there by hand. Many out flags start at the
 * opposite value, so that a write can be told from no write. The two compression tests need no
 * fixture, because their counter is static.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "engine/input/event_display.h"
#include "engine/view/view_filter.h"
#include "tests/engine/support/input_fixture.h"

// After the engine headers: Qt's keyword macros would clash with their member names.
#include <QCoreApplication>

using namespace vesk;
using test::InputClock;

namespace {

class EventController : public ::testing::Test, public test::InputFixture
{
protected:
    // A stroke that already holds n points, as the stroke engine would after n samples.
    void StrokeOf(int n)
    {
        // Clearing first makes n the exact count, so StrokeOf(0) means that no stroke is open.
        Stroke().Clear();
        for (int i = 0; i < n; ++i)
            Stroke().points.emplace_back(10.0 + i, 10.0, 0.5);
    }
    // The expected canvas point for a client point. It uses the current view, so call it after any
    // SetView.
    CStrokePoint Canvas(double cx, double cy, double p)
    {
        double x = 0, y = 0;
        view.ClientToImage(cx, cy, x, y);
        return CStrokePoint(x, y, p);
    }
};

// The callback takes no argument, so its count lives outside the fixture and has to be set to 0
// before it is compared.
int g_previewCalls = 0;
void CountPreview()
{
    ++g_previewCalls;
}

} // namespace

TEST_F(EventController, ConstructionLeavesAnIdleEditController)
{
    EXPECT_EQ(event->GetMode(), CDovidEvent::ModeTypeEdit);
    EXPECT_TRUE(event->ModeEdit());
    EXPECT_EQ(event->ActiveObjectLayer(), -1);
    EXPECT_EQ(event->ActiveObjectIndex(), -1);
    EXPECT_FALSE(event->BrushLatency() || event->PressConsumed() || event->Busy());
    EXPECT_FALSE(event->KeepEdgeBrush() || event->KeyDuringStroke() || event->ScriptBase());
    EXPECT_EQ(event->KeyMode(), 0);
    EXPECT_TRUE(event->NoKeydown());
    EXPECT_TRUE(event->PolygonPoints().empty());
    // Each part points back at its owner.
    EXPECT_EQ(event->Brush()->event, event);
    EXPECT_EQ(event->Mouse()->event, event);
    EXPECT_EQ(event->Display()->event, event);
    EXPECT_FALSE(event->Brush()->Active());
    EXPECT_EQ(Mouse().MouseButton(), ButtonLeft);
    EXPECT_EQ(Mouse().PenHover(), -1);
    EXPECT_EQ(Mouse().PenTransform(), -1);
    EXPECT_EQ(event->Core(), &e);
}

TEST_F(EventController, TheBusyFlagIsHeldByOneCommandAtATime)
{
    {
        CDovidBusyScope first(event);
        EXPECT_TRUE(first.Held());
        EXPECT_TRUE(event->Busy());
        // Ends before the first scope, at the same brace, so the flag may read as free only after
        // that brace.
        CDovidBusyScope second(event);
        EXPECT_FALSE(second.Held()) << "a command that finds the flag held does not run";
    }
    EXPECT_FALSE(event->Busy()) << "the holder gives it back, the refused scope leaves it alone";
    try {
        CDovidBusyScope scope(event);
        // Unwinding destroys the scope before the handler runs, so a command that throws does not
        // leave the controller busy.
        throw std::runtime_error("command failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(event->Busy());
    // A null controller gives a scope that holds nothing, so a caller needs to test only Held().
    EXPECT_FALSE(CDovidBusyScope(nullptr).Held());
}

TEST_F(EventController, ResetsClearKeysOnlyWhenAsked)
{
    Hold({kShift});
    event->SetKeyMode(8);
    event->PolygonPoints().push_back({3, 4});
    Stroke().points.emplace_back(1.0, 1.0, 1.0);
    Mouse().SetMouseDown(true);
    Mouse().penHover = 4;

    // Drops the polygon, the stroke and the mouse state, but key mode 8 and the held Shift survive
    // until the call with true.
    event->InitStates(false);
    EXPECT_TRUE(event->PolygonPoints().empty());
    EXPECT_EQ(Stroke().Num(), 0);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_EQ(Mouse().PenHover(), -1);
    EXPECT_EQ(event->KeyMode(), 8);
    EXPECT_FALSE(event->NoKeydown());

    event->InitStates(true);
    EXPECT_EQ(event->KeyMode(), 0);
    EXPECT_TRUE(event->NoKeydown());

    Hold({kAlt});
    event->SetKeyMode(3);
    Mouse().sizeDrag = true;
    event->PolygonPoints().push_back({1, 1});
    event->ClearStates(true);
    EXPECT_FALSE(Mouse().sizeDrag);
    EXPECT_EQ(event->KeyMode(), 0);
    EXPECT_TRUE(event->NoKeydown());
    EXPECT_EQ(event->PolygonPoints().size(), 1u); // ClearStates keeps the polygon
}

TEST_F(EventController, ModeChangesDropThePreviewCallback)
{
    g_previewCalls = 0;
    event->SetMode(CDovidEvent::ModeTypeFilter);
    // Has to follow SetMode, which forgets the callback; in the other order the count below would
    // stay 0.
    event->SetModeFilterPreviewCallback(&CountPreview);
    event->CallModeFilterPreview();
    EXPECT_EQ(g_previewCalls, 1);

    // Only the filter mode calls it, and any SetMode forgets it.
    event->SetMode(CDovidEvent::ModeTypeView);
    EXPECT_TRUE(event->ModeView());
    event->CallModeFilterPreview();
    event->SetMode(CDovidEvent::ModeTypeFilter);
    event->CallModeFilterPreview();
    // Still 1: the view mode blocked the second call, and the third found no callback although the
    // filter mode was back.
    EXPECT_EQ(g_previewCalls, 1);
}

// In the filter preview, going back to the original and moving the navigator remake the work copies
// from the layer, so a preview never draws from copies a filter pass already changed.
TEST_F(EventController, FilterPreviewRefreshesItsWorkCopies)
{
    Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    CImageTile32& img = Layer(L"32bit")->Img32();
    img.PixelSet(40, 40, TBpp32::FromWord(0xFF112233));
    CDovidViewFilter& filter = *view.Filter();
    event->SetMode(CDovidEvent::ModeTypeFilter);
    event->SetModeFilterPreviewCallback(&CountPreview);
    const std::function<void()> calls[] = {[&] { event->CallModeFilterOrigin(); },
                                           [&] { event->OnNaviMouseMove(128, 128); }};
    for (const auto& call : calls) {
        filter.WorkUpdate(32);
        ASSERT_EQ(filter.WorkNum(), 1);
        ASSERT_NE(filter.Work(0)->work32, nullptr);
        // Only the copy is wiped. The layer keeps its pixel, so reading 0xFF112233 later proves
        // that a new copy was made.
        filter.Work(0)->work32->Clear(); // what a filter pass leaves
        call();
        // The copy is looked up again rather than kept in a pointer, since remaking it may replace
        // the object.
        ASSERT_EQ(filter.WorkNum(), 1);
        ASSERT_NE(filter.Work(0)->work32, nullptr);
        EXPECT_EQ(filter.Work(0)->work32->PixelGet(40, 40).Word(), 0xFF112233u);
    }
}

TEST_F(EventController, WaitModeLeavesOutFlagsAlone)
{
    event->SetMode(CDovidEvent::ModeTypeWait);
    EXPECT_TRUE(event->ModeWait());
    StrokeOf(3);
    // In edit mode this sample would do three things: 40.5 would mark latency, pressure 0 would
    // close the stroke of three points, and the position would be converted. Here none of them may
    // happen.
    CStrokePoint p(40.5, 50, 0.0);
    bool closed = true;
    EXPECT_EQ(event->OnStylus(p, closed), 0);
    EXPECT_TRUE(closed);
    EXPECT_EQ(p.x, 40.5); // not converted
    EXPECT_FALSE(event->BrushLatency());
    EXPECT_EQ(Stroke().Num(), 3);

    bool longHold = true, repaint = true;
    EXPECT_EQ(event->OnTimer(longHold, repaint), 0);
    EXPECT_TRUE(longHold);
    EXPECT_TRUE(repaint);

    // The double click with an out flag clears it first.
    bool redraw = true;
    EXPECT_EQ(event->OnMouseDouble(redraw), 0);
    EXPECT_FALSE(redraw);
    EXPECT_EQ(event->OnMouseDouble(), 0);

    // Back in edit mode the tick clears both flags.
    event->SetMode(CDovidEvent::ModeTypeEdit);
    // Both flags are still true from the wait-mode tick, so finding them false shows that this
    // call wrote them.
    event->OnTimer(longHold, repaint);
    EXPECT_FALSE(longHold);
    EXPECT_FALSE(repaint);
}

TEST_F(EventController, FirstPenSampleIsUsedWithPressureZero)
{
    StrokeOf(0);
    // Arrives with pressure 0.8, so it is a real contact and not a lifted pen. As the stroke is
    // empty, OnStylus sets the pressure to 0, both in the sample and in the stabiliser.
    CStrokePoint p(30, 40, 0.8);
    bool closed = true;
    EXPECT_EQ(event->OnStylus(p, closed), 0);
    EXPECT_FALSE(closed);
    const CStrokePoint want = Canvas(30, 40, 0);
    EXPECT_DOUBLE_EQ(p.x, want.x);
    EXPECT_DOUBLE_EQ(p.y, want.y);
    EXPECT_EQ(p.pressure, 0);
    EXPECT_EQ(event->Stabilizer().last.pressure, 0);

    // The second sample keeps its pressure.
    StrokeOf(1);
    CStrokePoint q(31, 40, 0.8);
    event->OnStylus(q, closed);
    EXPECT_EQ(q.pressure, 0.8);
}

TEST_F(EventController, AveragingStartsAtTheThirdSampleNearByBelowZoomTwo)
{
    struct Case
    {
        const char* name;
        int points; // samples already in the stroke
        double dx;  // the new sample's client distance from the last one
        double zoom;
        bool lowLatency; // with a fractional client coordinate seen earlier in the stroke
        bool averaged;
    };
    // The four rows that are not averaged each fail one condition: more than 3 px away, fewer than
    // two samples before, zoom 2, or low latency in effect. Exactly 3 px still counts as near.
    const Case cases[] = {
        {"third sample, 2 px", 2, 2.0, 1.0, false, true},
        {"exactly 3 px", 2, 3.0, 1.0, false, true},
        {"beyond 3 px", 2, 3.5, 1.0, false, false},
        {"second sample", 1, 1.0, 1.0, false, false},
        {"zoom 2", 2, 1.0, 2.0, false, false},
        {"zoom just below 2", 2, 1.0, 1.5, false, true},
        {"low latency after a fractional sample", 2, 1.0, 1.0, true, false},
    };
    for (const Case& c : cases) {
        SetView(0, false, c.zoom);
        Control().brushLowLatency = c.lowLatency;
        // Set by hand in place of an earlier fractional sample, since the last row's own
        // coordinates are whole. The 3.5 px row does mark latency by itself, but with the setting
        // off that changes nothing.
        event->SetBrushLatency(c.lowLatency);
        // The two samples before: (100, 100, 0.2) then (104, 100, 0.6).
        event->Stabilizer().Init(100, 100, 0.2);
        // Now 104 is the last position and 100 the one before it; these two join the new sample in
        // the mean.
        event->Stabilizer().Push(104, 100, 0.6);
        StrokeOf(c.points);
        CStrokePoint p(104 + c.dx, 100, 0.9);
        bool closed = false;
        event->OnStylus(p, closed);
        double x = 104 + c.dx, y = 100, pressure = 0.9;
        if (c.averaged) {
            // First row: the sample at 106 gives (106 + 104 + 100) / 3 = 103.33 and pressure 1.7 /
            // 3 = 0.567. The mean is taken in client pixels, before the conversion to the canvas.
            // All three y values are 100, so y needs no mean.
            x = (x + 104 + 100) / 3;
            pressure = (0.9 + 0.6 + 0.2) / 3;
        }
        const CStrokePoint want = Canvas(x, y, pressure);
        EXPECT_NEAR(p.x, want.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, want.y, 1e-9) << c.name;
        EXPECT_NEAR(p.pressure, pressure, 1e-12) << c.name;
        // The stabiliser keeps the client position it used.
        EXPECT_NEAR(event->Stabilizer().last.x, x, 1e-9) << c.name;
        // The old last position moves to prev whether or not the sample was averaged. Since last
        // holds the averaged value, the next mean builds on 103.33 and not on the raw 106.
        EXPECT_NEAR(event->Stabilizer().prev.x, 104, 1e-9) << c.name;
    }
}

TEST_F(EventController, FractionalClientCoordinatesMarkLatency)
{
    StrokeOf(1);
    // One fractional coordinate is enough; x is whole here.
    CStrokePoint p(10, 20.25, 0.5);
    bool closed = false;
    event->OnStylus(p, closed);
    EXPECT_TRUE(event->BrushLatency());
    // Low latency needs both the mark on the stroke and the setting, so turning the setting on
    // takes effect within the same stroke.
    EXPECT_FALSE(event->LowBrushLatency()); // the setting is off
    Control().brushLowLatency = true;
    EXPECT_TRUE(event->LowBrushLatency());
    // A release clears it.
    event->OnMouseUp(ButtonLeft, 10, 20, CStylusParam());
    EXPECT_FALSE(event->BrushLatency());

    event->CheckThroughTablet(3, 4);
    EXPECT_FALSE(event->BrushLatency());
    event->CheckThroughTablet(3.5, 4);
    EXPECT_TRUE(event->BrushLatency());
}

TEST_F(EventController, PressureZeroClosesAnOpenStroke)
{
    e.Timelapse().SetRecording(true);
    // With samples in the stroke a lifted pen closes it, logged at the canvas position.
    StrokeOf(4);
    event->SetBrushLatency(true);
    CStrokePoint p(60, 70, 0.0);
    bool closed = false;
    EXPECT_EQ(event->OnStylus(p, closed), 0);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(event->BrushLatency());
    // Stops the test if nothing was logged, because calls[0] would then be out of range.
    ASSERT_EQ(lapse.calls.size(), 1u);
    EXPECT_EQ(lapse.calls[0],
              "end " + test::RecorderTimelapse::N(p.x) + "," + test::RecorderTimelapse::N(p.y) + ",0");

    // Without a stroke there is nothing to close.
    lapse.calls.clear();
    StrokeOf(0);
    event->SetBrushLatency(true);
    CStrokePoint q(60, 70, 0.0);
    // Starts true to show that the call writes false. The latency mark is dropped too, even though
    // no stroke was open.
    closed = true;
    event->OnStylus(q, closed);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(event->BrushLatency());
    EXPECT_TRUE(lapse.calls.empty());
}

TEST_F(EventController, PenSamplesAreDroppedWhileThePointerDrives)
{
    struct Case
    {
        const char* name;
        void (*set)(test::InputFixture&);
    };
    const Case cases[] = {
        {"mouse coordinates", [](test::InputFixture& f) { f.Control().mouseCoord = true; }},
        {"press consumed", [](test::InputFixture& f) { f.event->SetPressConsumed(true); }},
        {"separate thread", [](test::InputFixture& f) { f.System().eventThread = 1; }},
        {"ruler being placed", [](test::InputFixture& f) { f.Align().setting = true; }},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each row: each of these settings drops pen samples by itself, so one
        // left over would hide a failure in the next row.
        test::InputFixture f;
        c.set(f);
        EXPECT_TRUE(f.event->UseMouseEvent()) << c.name;
        EXPECT_FALSE(f.event->UseStylusEvent()) << c.name;
        // With a point in the stroke, the pressure 0 below would close it if the sample were
        // accepted.
        f.Stroke().points.emplace_back(1.0, 1.0, 1.0);
        CStrokePoint p(30.5, 40, 0.0);
        bool closed = true;
        EXPECT_EQ(f.event->OnStylus(p, closed), 0) << c.name;
        // A dropped sample still clears the flag, unlike in wait mode, where the flag is left as
        // it was.
        EXPECT_FALSE(closed) << c.name;
        EXPECT_EQ(p.x, 30.5) << c.name;
        EXPECT_FALSE(f.event->BrushLatency()) << c.name;
    }
    EXPECT_TRUE(event->UseStylusEvent());
}

TEST_F(EventController, MouseBrushSamplesAreLoggedWhileAButtonIsDown)
{
    e.Timelapse().SetRecording(true);
    event->OnMouseBrushDraw(ButtonLeft, 20, 30, CStylusParam(0.5));
    EXPECT_TRUE(lapse.calls.empty()); // no button down
    // Stays down for the rest of the test, so each later refusal has a different cause.
    Mouse().SetMouseDown(true);
    event->OnMouseBrushDraw(ButtonMiddle, 20, 30, CStylusParam(0.5));
    EXPECT_TRUE(lapse.calls.empty()); // only buttons 1 and 2
    event->OnMouseBrushDraw(ButtonLeft, 20, 30, CStylusParam(0.5));
    const CStrokePoint c = Canvas(20, 30, 0.5);
    ASSERT_EQ(lapse.calls.size(), 1u);
    EXPECT_EQ(lapse.calls[0],
              "stroke " + test::RecorderTimelapse::N(c.x) + "," + test::RecorderTimelapse::N(c.y) + ",0.5");
    // A stroke taken by a gesture is not logged.
    Mouse().SetStrokeWithdrawn(true);
    event->OnMouseBrushDraw(ButtonLeft, 21, 30, CStylusParam(0.5));
    EXPECT_EQ(lapse.calls.size(), 1u);
    // The pen hovering through the tablet interface drops mouse samples.
    Mouse().SetStrokeWithdrawn(false);
    tablet.inUse = tablet.hovering = true;
    EXPECT_TRUE(event->HoveringWintab());
    event->OnMouseBrushDraw(ButtonLeft, 22, 30, CStylusParam(0.5));
    EXPECT_EQ(lapse.calls.size(), 1u);
    // The pen is still reported as hovering, but under this tablet setting that no longer drops
    // mouse samples, and the count goes from 1 to 2.
    System().SetTabletAPI(2);
    event->OnMouseBrushDraw(ButtonLeft, 22, 30, CStylusParam(0.5));
    EXPECT_EQ(lapse.calls.size(), 2u);
}

TEST_F(EventController, StrokeEndIsNotLoggedWithoutALogOrWhileNotRecording)
{
    StrokeOf(2);
    CStrokePoint p(5, 5, 0.0);
    bool closed = false;
    // Pressure 0 on a stroke of two points closes it, which would be logged if recording were on.
    event->OnStylus(p, closed);
    EXPECT_TRUE(lapse.calls.empty()); // recording is off
    e.Timelapse().SetRecording(true);
    // Recording stays on with no log attached, so closing has to cope with a null log.
    e.Timelapse().SetLog(nullptr);
    event->OnBrushClose();
    EXPECT_TRUE(lapse.calls.empty());
    e.Timelapse().SetLog(&lapse);
    event->OnBrushClose();
    ASSERT_EQ(lapse.calls.size(), 1u);
    // Closing through OnBrushClose logs no position, whereas a lifted pen logs its canvas point
    // and pressure 0.
    EXPECT_EQ(lapse.calls[0], "end");
}

TEST_F(EventController, EditableAndSelectableFollowModeToolAndLayer)
{
    struct Case
    {
        const char* name;
        void (*set)(test::InputFixture&);
        bool editable;
        bool selectable;
    };
    // The two answers differ on purpose in several rows: the view tool and a hidden or locked
    // layer stop editing but not selecting. Selection-pen mode lifts the effect of the lock. The
    // right eyedropper claims the right button for itself, until a polygon is being built; then
    // editing is allowed again, but selecting is not.
    const Case cases[] = {
        {"plain", [](test::InputFixture&) {}, true, true},
        {"filter mode", [](test::InputFixture& f) { f.event->SetMode(CDovidEvent::ModeTypeFilter); }, false,
         false},
        {"view tool", [](test::InputFixture& f) { f.Tool().kind = CDovidTool::KindView; }, false, true},
        {"middle button",
         [](test::InputFixture& f) {
             f.Mouse().SetMouseDown(true);
             f.Mouse().button = ButtonMiddle;
         },
         false, false},
        {"hidden layer", [](test::InputFixture& f) { f.Layer(L"32bit")->Prop().Visible = false; }, false,
         true},
        {"locked layer", [](test::InputFixture& f) { f.Layer(L"32bit")->Prop().Locked = true; }, false, true},
        {"locked layer in selection-pen mode",
         [](test::InputFixture& f) {
             f.Layer(L"32bit")->Prop().Locked = true;
             f.System().selectPen = 1;
         },
         true, true},
        {"right eyedropper with the right button",
         [](test::InputFixture& f) {
             f.System().rightSpoit = 1;
             f.Mouse().SetMouseDown(true);
             f.Mouse().button = ButtonRight;
         },
         false, false},
        {"right eyedropper while a polygon is built",
         [](test::InputFixture& f) {
             f.System().rightSpoit = 1;
             f.Mouse().SetMouseDown(true);
             f.Mouse().button = ButtonRight;
             f.event->PolygonPoints().push_back({1, 1});
         },
         true, false},
    };
    for (const Case& c : cases) {
        // The rows change modes, layers and buttons without undoing them, so each one gets its own
        // fixture.
        test::InputFixture f;
        c.set(f);
        EXPECT_EQ(f.event->Editable(), c.editable) << c.name;
        EXPECT_EQ(f.event->Selectable(), c.selectable) << c.name;
    }
}

TEST_F(EventController, SelectOpPrefersTheHeldChord)
{
    Control().selectMode = 1;
    EXPECT_EQ(event->SelectOp(), SelectOpAdd);
    Control().selectMode = 0;
    EXPECT_EQ(event->SelectOp(), SelectOpNew);
    Hold({kShift});
    EXPECT_EQ(event->SelectOp(), SelectOpAdd);
    // Hold replaces the chord held before: if Shift were still down, the result would be the
    // intersection.
    Hold({kControl});
    EXPECT_EQ(event->SelectOp(), SelectOpSub);
    Hold({kShift, kControl});
    EXPECT_EQ(event->SelectOp(), SelectOpAnd);
    // The ellipse key is Control alone; adding Shift turns it off.
    EXPECT_FALSE(event->EllipseKeyDown());
    Hold({kControl});
    EXPECT_TRUE(event->EllipseKeyDown());
    // An unrelated chord leaves the option bar's choice.
    Control().selectMode = 3;
    Hold({kSpace});
    EXPECT_EQ(event->SelectOp(), SelectOpAnd);
}

TEST_F(EventController, ActiveObjectChangesOnlyOnANewPair)
{
    EXPECT_TRUE(event->ChangeActiveObject(2, 5));
    EXPECT_FALSE(event->ChangeActiveObject(2, 5));
    // A change in one of the two numbers is enough.
    EXPECT_TRUE(event->ChangeActiveObject(2, 6));
    EXPECT_EQ(event->ActiveObjectIndex(), 6);
}

TEST_F(EventController, CurveEllipseFromThePressAndTheCurrentPoint)
{
    // Starts with points in it, so that finding it empty shows the refused call dropped them.
    Align().curve = {{1, 1}, {2, 2}};
    Mouse().pressImage = {100, 100};
    Mouse().currentImage = {104, 102}; // centre (102, 101), radii (2, 1): |rx ry| = 2
    EXPECT_FALSE(event->SetSnapCurveEllipse(true));
    EXPECT_TRUE(Align().curve.empty());
    EXPECT_FALSE(Align().curveEllipse);
    // The same two points are refused with true and accepted with false.
    EXPECT_TRUE(event->SetSnapCurveEllipse(false));
    EXPECT_TRUE(Align().curveEllipse);
}

TEST_F(EventController, CurveVertexWithinEightClientPixels)
{
    Align().SetBrush(CDovidAlign::BrushCurveValue);
    double cx = 0, cy = 0;
    // Vertices 5 px and 5 px (a tie) and 9 px from the pointer, in client pixels.
    auto vertex = [&](double dx, double dy) {
        // The offsets are chosen in client pixels but the curve is kept in canvas coordinates, so
        // each vertex is converted back through the view.
        double x = 0, y = 0;
        view.ClientToImage(100 + dx, 100 + dy, x, y);
        return CVector2<double>{x, y};
    };
    Align().curve = {vertex(9, 0), vertex(0, 5), vertex(-5, 0)};
    Mouse().current = {100, 100};
    // Neither starting value is a result expected below, so both outputs must be written even when
    // the search does not run.
    int index = 7;
    double distance = 1;
    event->OnSnapCurveVertex(index, distance);
    EXPECT_EQ(index, -1); // Control is not held
    EXPECT_EQ(distance, 0);
    Hold({kControl});
    event->OnSnapCurveVertex(index, distance);
    // Vertices 1 and 2 are both 5 px away; the first one found wins the tie.
    EXPECT_EQ(index, 1);
    EXPECT_NEAR(distance, 5, 1e-9);
    Align().curve = {vertex(9, 0)};
    event->OnSnapCurveVertex(index, distance);
    EXPECT_EQ(index, -1);
    // The vertex at 9 px is outside the limit, and the distance comes back as the limit itself.
    // Callers have to test the index, since 8.0 alone could pass for a hit.
    EXPECT_EQ(distance, 8.0);
    (void)cx;
    (void)cy;
}

TEST_F(EventController, CancelDragOnlyWithAButtonDown)
{
    event->PolygonPoints().push_back({1, 2});
    bool undone = true;
    // With no button down there is no drag to cancel, so the polygon being built survives. The
    // second call, with the button down, drops it.
    event->OnCancelDrag(undone);
    EXPECT_FALSE(undone);
    EXPECT_EQ(event->PolygonPoints().size(), 1u);
    Mouse().SetMouseDown(true);
    event->OnCancelDrag(undone);
    EXPECT_FALSE(Mouse().MouseDown());
    EXPECT_TRUE(event->PolygonPoints().empty());
}

TEST_F(EventController, CursorInsideTheCanvasIsHalfOpen)
{
    Mouse().currentImage = {0, 0};
    EXPECT_TRUE(event->CursorIsInsideCanvas());
    // The canvas covers 0 up to but not including 256 on each axis, so 255.9 is inside and 256 is
    // not.
    Mouse().currentImage = {255.9, 100};
    EXPECT_TRUE(event->CursorIsInsideCanvas());
    Mouse().currentImage = {256, 100};
    EXPECT_FALSE(event->CursorIsInsideCanvas());
    Mouse().currentImage = {10, -0.1};
    EXPECT_FALSE(event->CursorIsInsideCanvas());
    // The selection-outline move reports the drag.
    EXPECT_EQ(event->SelectMoveX(), 0);
    Mouse().selectMoving = true;
    Mouse().pressImage = {4, 5};
    // The current point is still (10, -0.1) from above: 10 - 4 = 6 across and -0.1 - 5 = -5.1
    // down. Without the moving flag the result was 0.
    EXPECT_EQ(event->SelectMoveX(), 6);
    EXPECT_NEAR(event->SelectMoveY(), -5.1, 1e-12);
}

TEST_F(EventController, EntryPointsWaitForTheDocumentLock)
{
    // Written by the other thread and read by this one while both run, so it has to be atomic.
    std::atomic<bool> done{false};
    std::unique_lock<CDrawMutex> held(e.DrawLock());
    std::thread other([&] {
        event->SetMode(CDovidEvent::ModeTypeWait);
        done = true;
    });
    // Gives the other thread time to reach the lock. If it has not even started by then, the check
    // below still holds, so a slow machine cannot make it fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    // Has to come before the join, or each thread would wait for the other for ever.
    held.unlock();
    other.join();
    EXPECT_TRUE(done.load());
    EXPECT_TRUE(event->ModeWait());
}

TEST(EventCompression, CountsEveryOpenStrokeAndNeverGoesBelowZero)
{
    // The count is shared by the whole process, so the checks are relative to what it was at the
    // start.
    const int base = CEventCompression::Count();
    CEventCompression::Hold();
    CEventCompression::Hold();
    EXPECT_EQ(CEventCompression::Count(), base + 2);
    EXPECT_FALSE(CEventCompression::On());
    CEventCompression::Release();
    CEventCompression::Release();
    EXPECT_EQ(CEventCompression::Count(), base);
    // Only with no other hold can an extra Release test the lower limit; otherwise it would take
    // away somebody else's hold.
    if (base == 0) {
        CEventCompression::Release();
        EXPECT_EQ(CEventCompression::Count(), 0);
        EXPECT_TRUE(CEventCompression::On());
    }
}

TEST(EventCompression, SwitchesTheToolkitOnlyWithAnApplication)
{
    const bool before = QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents);
    // The checks after Release expect compression to be back on, which holds only if this is the
    // sole hold.
    ASSERT_EQ(CEventCompression::Count(), 0);
    CEventCompression::Hold();
    if (QCoreApplication::instance()) {
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
        EXPECT_FALSE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
    } else {
        // Without an application object, Hold still counts but leaves the toolkit's attribute as
        // it was.
        EXPECT_EQ(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents), before);
    }
    CEventCompression::Release();
    if (QCoreApplication::instance()) {
        // Both attributes are expected on after the last release, whatever they were before the
        // hold.
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressHighFrequencyEvents));
        EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_CompressTabletEvents));
    }
}

TEST_F(EventController, TickDrawsPenLayersGraduallyAndReportsTheFinish)
{
    bool longHold = true, repaint = true;
    // Nothing is waiting to be drawn yet, so this tick returns 0 and clears the repaint flag it
    // was given as true.
    EXPECT_EQ(event->OnTimer(longHold, repaint), 0);
    EXPECT_FALSE(repaint);

    CDovidLayer* pen = Layer(L"pen");
    pen->Pen().SetNeedsRefresh(true);
    // Asking for a refresh is what puts the layer into the drawing state; without it the next tick
    // would have nothing to finish.
    ASSERT_TRUE(pen->Pen().Drawing());
    // Empties the dirty area gathered so far, so the one read after the tick comes from the tick
    // alone.
    TakeDirty();
    const int32_t flags = event->OnTimer(longHold, repaint);
    EXPECT_TRUE(repaint);
    EXPECT_FALSE(longHold);
    // A pen layer without strokes finishes in one step: its layer row and the panel are refreshed.
    EXPECT_EQ(flags, DOVID_UPDATE_LAYER_R | DOVID_UPDATE_CHILD);
    EXPECT_FALSE(pen->Pen().Drawing());
    const NRECT dirty = TakeDirty();
    // The whole canvas is marked dirty even though the layer has no strokes.
    EXPECT_EQ(dirty.width, kSide);
    EXPECT_EQ(dirty.height, kSide);
}
