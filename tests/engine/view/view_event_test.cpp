/*
 * Drives CDovidViewEvent with zoom, turn, pan, resize and selection-outline calls and checks the
 * state they leave in the view. The fixture chains settings, engine and view, and the tests change
 * settings through sys while the view is alive. Where the quality of a redraw matters, the names
 * recorded in calls tell a full one from a live one, so the list has to be emptied between
 * actions. The outline tests look at client pixels instead, together with the rectangle queued for
 * display.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_event.h"
#include "engine/view/view_floating.h"

using namespace vesk;

namespace {

constexpr double kPi = std::numbers::pi;

// A 1000 x 500 document seen through an 800 x 600 client.
class ViewEvent : public ::testing::Test
{
protected:
    // The declaration order matters: the engine is built from param, the view from the engine, and
    // info and ev are references taken from the view.
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidView v{&e};
    CDovidViewInfo& info = *v.Info();
    CDovidViewEvent& ev = *v.Event();
    CDovidSystem& sys = param.system;
    std::vector<std::string> calls;

    void SetUp() override
    {
        e.Initialize(1000, 500);
        v.Resize(800, 600);
        // Set after the resize, so that the list does not start with calls made while setting up.
        v.Aux()->SetRecorder(&calls);
    }

    void Canvas(double cx, double cy, double& x, double& y) const { v.ClientToImage(cx, cy, x, y); }

    // Whether the last redraw was a full-quality one (its overlay pass drew the guides) or a live one.
    bool FullRedraw() const { return std::find(calls.begin(), calls.end(), "DrawGuide") != calls.end(); }
};

// Wheel and stepped zoom about the pointer: the canvas point under the pointer stays under it at any
// rotation and mirror, and the zoom changes by the notch rule.
TEST_F(ViewEvent, ZoomAboutThePointerKeepsThePointUnderIt)
{
    struct TCase
    {
        int delta;
        double from;
        double factor; // 0: one zoom step in, -1: one step out
    };
    // A delta of 120 either way takes one entry of the zoom list, negative being inwards. Other
    // deltas scale the zoom: -60 and -240 fit 1 - delta / 120, giving 1.5 and 3, while 60 gives
    // 0.75. The factor for 1000 stops at 0.01, so zoom 2 becomes 0.02 and never reaches zero or
    // below.
    const TCase cases[] = {
        {-120, 1.0, 0.0},  {120, 1.0, -1.0}, {-60, 1.0, 1.5},  {60, 1.0, 0.75},
        {1000, 2.0, 0.01}, {0, 1.5, 1.0},    {-240, 0.5, 3.0},
    };
    for (double rot : {0.0, 0.7}) {
        for (bool mirror : {false, true}) {
            for (const TCase& c : cases) {
                info.SetZoom(c.from);
                info.SetRot(rot);
                info.SetUseMirror(mirror);
                // Zooming about a point moves the pan, so each case starts again from the same
                // one.
                info.SetView(10.0, -5.0);
                // The pointer is away from the client centre (400, 300); a zoom about the centre
                // would otherwise pass unnoticed.
                const int cx = 380, cy = 330;
                double x0 = 0.0, y0 = 0.0;
                Canvas(cx, cy, x0, y0);
                // A point off the document is clamped to its edge before zooming and would not
                // stay under the pointer, so the case needs one inside.
                ASSERT_TRUE(x0 > 0 && x0 < 1000 && y0 > 0 && y0 < 500) << "the pointer is on the document";
                ev.OnZoomDelta(cx, cy, c.delta);
                // A second info object on the same view works out the expected zoom, including the
                // neighbouring list entry, without disturbing the one under test.
                CDovidViewInfo expect(&v);
                expect.SetZoom(c.from);
                if (c.factor == 0.0)
                    expect.ZoomIn();
                else if (c.factor == -1.0)
                    expect.ZoomOut();
                else
                    expect.SetZoom(c.from * c.factor);
                const std::string what = "delta " + std::to_string(c.delta) + " rot " + std::to_string(rot) +
                                         (mirror ? " mirrored" : "");
                EXPECT_NEAR(info.Zoom(), expect.Zoom(), expect.Zoom() * 1e-12) << what;
                double x1 = 0.0, y1 = 0.0;
                Canvas(cx, cy, x1, y1);
                EXPECT_NEAR(x1, x0, 1e-9) << what;
                EXPECT_NEAR(y1, y0, 1e-9) << what;
            }
        }
    }
}

// Zoom steps clamp at both ends of the list, and a pointer off the document zooms about the nearest
// document point, which lands under the pointer.
TEST_F(ViewEvent, ZoomStepsClampAndPointsClampIntoTheDocument)
{
    const double first = sys.zoomSteps.front();
    const double last = sys.zoomSteps.back();
    // Two steps more than the list has entries reach the end from any starting zoom and then try
    // to go past it.
    for (size_t i = 0; i < sys.zoomSteps.size() + 2; ++i)
        ev.OnZoomIn(400, 300);
    EXPECT_EQ(info.Zoom(), last);
    for (size_t i = 0; i < sys.zoomSteps.size() + 2; ++i)
        ev.OnZoomOut();
    EXPECT_EQ(info.Zoom(), first);
    // A zoom asked for directly is held to the same two ends, so even 0 gives the smallest step
    // and not an empty view.
    ev.OnZoom(1000.0);
    EXPECT_EQ(info.Zoom(), last);
    ev.OnZoom(0.0);
    EXPECT_EQ(info.Zoom(), first);

    // The client centre shows canvas (-200, 300): zooming in about it zooms about (0, 300).
    ev.OnZoom(1.0);
    v.SetViewCenter(-200.0, 300.0);
    ev.OnZoomIn();
    double x = 0.0, y = 0.0;
    v.GetViewCenter(x, y);
    // x is clamped from -200 to the left edge while y 300 already lies within 0 to 500, so just
    // the horizontal centre moves.
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 300.0);
    EXPECT_EQ(info.Zoom(), 1.5);

    // A pointer left of the document: the document's left edge comes under it.
    info.SetZoom(1.0);
    // At zoom 1 client x 400 shows canvas 100, so client x 50 shows 100 - 350 = -250. Clamping
    // makes that 0, and y stays 250 because the pointer is at the centre's height.
    v.SetViewCenter(100.0, 250.0);
    double px = 0.0, py = 0.0;
    Canvas(50, 300, px, py);
    ASSERT_LT(px, 0.0);
    ev.OnZoomIn(50, 300);
    Canvas(50, 300, px, py);
    EXPECT_NEAR(px, 0.0, 1e-9);
    EXPECT_NEAR(py, 250.0, 1e-9);
}

// The fit takes the smaller of the two ratios of free client size to document size and leaves one
// percent spare. Without rulers that is min(800 / 1000, 600 / 500) * 0.99 = 0.792. Rulers take 35
// pixels of the width and 20 of the height, and the view shifts by half of each, 17 and 10, to
// centre the document in the rest.
TEST_F(ViewEvent, FitTheDocumentBesideTheRulers)
{
    struct TCase
    {
        bool rulers;
        double rot;
        int clientW, clientH;
        double zoom, viewX, viewY;
    };
    // The turned document is fitted by its bounding box, truncated after adding one: 1118 x 919 at
    // 0.5 radians. Here the height decides, as 580 / 919 is less than 765 / 1118.
    const double turned = std::min(765.0 / std::trunc(1000.0 * std::cos(0.5) + 500.0 * std::sin(0.5) + 1.0),
                                   580.0 / std::trunc(1000.0 * std::sin(0.5) + 500.0 * std::cos(0.5) + 1.0));
    const TCase cases[] = {
        {false, 0.0, 800, 600, 0.792, 0, 0},
        {true, 0.0, 800, 600, 765.0 / 1000.0 * 0.99, 17, 10},
        {true, 0.5, 800, 600, turned * 0.99, 17, 10},
    };
    for (const TCase& c : cases) {
        sys.rulerShown = c.rulers ? 1 : 0;
        info.SetRot(c.rot);
        // An arbitrary pan, which the fit has to replace and not add to.
        info.SetView(123.0, 45.0);
        v.Resize(c.clientW, c.clientH);
        ev.OnZoomAdjust();
        EXPECT_NEAR(info.Zoom(), c.zoom, 1e-12) << c.rulers << " " << c.rot;
        EXPECT_EQ(info.ViewX(), c.viewX);
        EXPECT_EQ(info.ViewY(), c.viewY);
    }
    // Too small a client beside the rulers: nothing changes.
    sys.rulerShown = 1;
    // A width of 44 leaves 9 pixels beside the 35 of the ruler. The pan checked below is still the
    // 17 of the last case, so the refusal leaves zoom and pan alike alone.
    v.Resize(44, 200);
    info.SetZoom(2.0);
    ev.OnZoomAdjust();
    EXPECT_EQ(info.Zoom(), 2.0);
    EXPECT_EQ(info.ViewX(), 17.0);
}

// Turning and mirroring keep the canvas point at the client centre; angles fold into one turn; leaving
// or entering the unturned view redraws at full quality, turning on from a turned view redraws live.
TEST_F(ViewEvent, RotationAndMirror)
{
    info.SetZoom(1.5);
    v.SetViewCenter(321.0, 123.0);
    const auto centre = [&] {
        double x = 0.0, y = 0.0;
        v.GetViewCenter(x, y);
        EXPECT_NEAR(x, 321.0, 1e-9);
        EXPECT_NEAR(y, 123.0, 1e-9);
    };
    struct TCase
    {
        const char* what;
        void (*act)(CDovidViewEvent&);
        double rot;
        bool full;
    };
    // The rows run in sequence on one view, each starting from the angle the row before left.
    // Adding 0.1 starts turned and ends turned, so it redraws live; the later 2.5 starts from 0
    // and redraws in full. Folding turns -pi/4 into 7 pi/4, and 1 + 2 pi back into 1.
    const TCase cases[] = {
        {"-pi/4", [](CDovidViewEvent& x) { x.OnSetRot(-kPi / 4, false); }, 7 * kPi / 4, true},
        {"add 0.1", [](CDovidViewEvent& x) { x.OnAddRot(0.1); }, 7 * kPi / 4 + 0.1, false},
        {"full asked", [](CDovidViewEvent& x) { x.OnSetRot(1.0, true); }, 1.0, true},
        {"past a turn", [](CDovidViewEvent& x) { x.OnAddRot(2 * kPi); }, 1.0, false},
        {"back to 0", [](CDovidViewEvent& x) { x.OnSetRot(0.0, false); }, 0.0, true},
        {"mirror", [](CDovidViewEvent& x) { x.OnReverse(); }, 0.0, true},
        {"turned mirror", [](CDovidViewEvent& x) { x.OnSetRot(2.5, false); }, 2.5, true},
        {"clear", [](CDovidViewEvent& x) { x.OnClearRotMirror(); }, 0.0, true},
    };
    for (const TCase& c : cases) {
        // FullRedraw searches the whole list, so a name left by the previous row would count for
        // this one.
        calls.clear();
        c.act(ev);
        EXPECT_NEAR(info.Rot(), c.rot, 1e-12) << c.what;
        EXPECT_EQ(FullRedraw(), c.full) << c.what;
        centre();
    }
    EXPECT_EQ(info.MirrorX(), 1.0);

    // Mirroring twice gives back the same view exactly.
    info.SetRot(0.9);
    // The angle was set directly on info, so the view is drawn again before its pixels serve as
    // the reference.
    v.UpdateView();
    const double vx = info.ViewX(), vy = info.ViewY(), z = info.Zoom(), r = info.Rot();
    CImage32 before;
    before.Copy(v.View());
    ev.OnReverse();
    EXPECT_EQ(info.MirrorX(), -1.0);
    centre();
    ev.OnReverse();
    EXPECT_EQ(info.MirrorX(), 1.0);
    // Compared exactly and not within a tolerance: a rounding error per mirroring would let the
    // view drift with repeated use.
    EXPECT_EQ(info.ViewX(), vx);
    EXPECT_EQ(info.ViewY(), vy);
    EXPECT_EQ(info.Zoom(), z);
    EXPECT_EQ(info.Rot(), r);
    // Sampling every seventh pixel both ways keeps the comparison short.
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7)
            ASSERT_EQ(v.View()->PixelGet(x, y).Word(), before.PixelGet(x, y).Word());
}

// OnViewMove takes a canvas point and the client position it should appear at, and OnViewCenter
// takes a canvas point for the client centre.
TEST_F(ViewEvent, PanningAndMouseState)
{
    ev.OnViewMove(100.0, 50.0, 10, 20);
    double x = 0.0, y = 0.0;
    v.ClientToImage(10, 20, x, y);
    EXPECT_NEAR(x, 100.0, 1e-9);
    EXPECT_NEAR(y, 50.0, 1e-9);
    EXPECT_TRUE(FullRedraw());
    calls.clear();
    ev.OnViewMoveNA(300.0, 200.0, 400, 300);
    EXPECT_FALSE(FullRedraw()) << "the quick pan draws only the live overlays";
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DrawOverlayButton"), 1);
    ev.OnViewCenter(700.0, 100.0);
    v.GetViewCenter(x, y);
    EXPECT_NEAR(x, 700.0, 1e-9);
    EXPECT_NEAR(y, 100.0, 1e-9);

    // The far limit is the document size itself, not the last pixel: y 900 becomes 500, not 499.
    double a = -5.0, b = 900.0;
    ev.ForceInsideCanvas(&a, &b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 500.0);

    EXPECT_FALSE(ev.MouseDown());
    ev.SetMouseDown(true);
    // The pointer position is kept as given, even when negative, and not clamped to the client.
    ev.SetMousePos(12, -3);
    EXPECT_TRUE(ev.MouseDown());
    EXPECT_EQ(ev.MouseX(), 12);
    EXPECT_EQ(ev.MouseY(), -3);

    ev.OnResize(300, 200);
    EXPECT_EQ(v.ClientWidth(), 300);
    EXPECT_EQ(v.View()->Width(), 300);
    EXPECT_EQ(v.ViewAux()->Height(), 200);
}

// The marching-ants tick draws the outline into the client only when there is one to show; a refused tick
// leaves the client image and the display list untouched.
TEST_F(ViewEvent, AntsTickAndItsRefusals)
{
    sys.rulerShown = 0;
    v.UpdateView();
    // Reads and empties the display list under its mutex, so each call reports just what was
    // queued since the one before.
    const auto queued = [&] {
        std::lock_guard<NMutex> lock(v.Dirty().mutex);
        const NRECT r = v.Dirty().Rect(v.View());
        v.Dirty().Clear();
        return r;
    };
    queued();
    CImage32 shown;
    shown.Copy(v.View());
    const auto unchanged = [&] {
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 800; x += 3)
                if (v.View()->PixelGet(x, y).Word() != shown.PixelGet(x, y).Word()) return false;
        return true;
    };

    EXPECT_FALSE(ev.OnAnts(0, 0, 0, false)) << "nothing selected";
    EXPECT_TRUE(unchanged());

    CDovidSelect* s = e.CurrentSelect();
    ASSERT_NE(s, nullptr);
    for (int y = 100; y < 200; ++y)
        for (int x = 300; x < 420; ++x)
            s->img.PixelSet(x, y, 255);
    // The selection's pixels were written directly; this makes the selection take notice of them.
    s->OnUpdate();

    struct TCase
    {
        const char* what;
        int mode;
        bool force, paused, shown;
        int transform; // 0 none, 1 a transform, 2 moving a part
        bool drawn;
    };
    // Mode 2 draws no outline unless force is set. A transform suppresses the outline, but moving
    // a part does not, because the selection is still what is being moved.
    const TCase cases[] = {
        {"ants mode", 1, false, false, true, 0, true},
        {"tint only", 2, false, false, true, 0, false},
        {"tint only, forced by a drag", 2, true, false, true, 0, true},
        {"paused", 3, false, true, true, 0, false},
        {"switched off", 1, false, false, false, 0, false},
        {"during a transform", 1, false, false, true, 1, false},
        {"while moving a part", 1, false, false, true, 2, true},
    };
    for (const TCase& c : cases) {
        sys.selectMode = c.mode;
        sys.antsPause = c.paused ? 1 : 0;
        sys.antsShown = c.shown ? 1 : 0;
        CDovidViewFloating& f = *v.Floating();
        if (c.transform == 1) f.BeginTransform();
        if (c.transform == 2) f.BeginMovePart(false);
        EXPECT_EQ(ev.OnAnts(0, 0, 0, c.force), c.drawn) << c.what;
        // The floating state is undone so that the next row starts without a transform. It happens
        // before the checks below, so in the refused row the undoing must not draw or queue
        // anything either.
        if (c.transform != 0) {
            f.RestoreFloating();
            f.ClearFloatingData();
        }
        if (c.drawn) {
            EXPECT_TRUE(queued().Same(800, 600)) << c.what;
        } else {
            EXPECT_TRUE(queued().IsNull()) << c.what;
            EXPECT_TRUE(unchanged()) << c.what;
        }
        v.MergeView();
        queued();
        // The reference is taken again after each row, so an outline drawn by one row is not held
        // against the refusal in the next.
        shown.Copy(v.View());
    }
}

// Ticks of advancing phase move the dashes along the outline; the outline sits at the selection's client
// position shifted by the move offset.
TEST_F(ViewEvent, AntsFollowThePhaseAndTheOffset)
{
    sys.rulerShown = 0;
    CDovidSelect* s = e.CurrentSelect();
    for (int y = 100; y < 200; ++y)
        for (int x = 300; x < 420; ++x)
            s->img.PixelSet(x, y, 255);
    s->OnUpdate();
    info.SetZoom(1.0);
    // Grey canvas and an empty overlay mean that a sampled pixel that is not grey was drawn by the
    // outline. The result is 64 pixels along the top edge of the selection, from its left corner
    // and shifted by the offset.
    const auto outline = [&](unsigned phase, int dx, int dy) {
        v.ViewCanvas()->Fill(TBpp32::FromWord(0xFF808080));
        v.ViewAux()->Fill(TBpp32());
        EXPECT_TRUE(ev.OnAnts(phase, dx, dy, false));
        std::vector<uint32_t> top;
        double cx = 0.0, cy = 0.0;
        v.ImageToClient(300 + dx, 100 + dy, cx, cy);
        for (int x = 0; x < 64; ++x)
            top.push_back(v.View()->PixelGet(int(std::floor(cx)) + x, int(std::floor(cy))).Word());
        return top;
    };
    const std::vector<uint32_t> a = outline(0, 0, 0);
    EXPECT_NE(std::count(a.begin(), a.end(), 0xFFFFFFFFu), 0);
    EXPECT_NE(std::count(a.begin(), a.end(), 0xFF000000u), 0);
    EXPECT_NE(outline(2, 0, 0), a) << "another phase shifts the dashes";
    // The edge is 120 pixels long at zoom 1, so all 64 samples lie on it when it moves by (25,
    // 13). Had it stayed, the samples would fall inside the selection and be mostly grey.
    const std::vector<uint32_t> moved = outline(0, 25, 13);
    EXPECT_EQ(std::count(moved.begin(), moved.end(), 0xFF808080u), 0) << "the outline moved with the offset";
}

} // namespace
