/*
 * Sends made-up pointer samples to the stroke driver of an InputFixture and checks what it paints,
 * refuses, restores on cancel and adds at close. Line() does the press and the samples for several
 * tests, and Changed() tells painted pixels from untouched ones by comparing a target with its
 * edit copy. Targets() lets the same checks run over layers of several depths, a mask and the
 * selection. Layer, tool, brush and ruler settings come before the first sample, because that
 * sample opens the stroke with whatever is set then. The timing tests move a clock by hand instead
 * of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/tool_state.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/input_fixture.h"

using namespace vesk;
using vesk::test::InputClock;
using vesk::test::InputFixture;

namespace {

// Presses at the first point (canvas pixels, identity view) and feeds n + 1 evenly spaced samples.
void Line(InputFixture& f, double x0, double y0, double x1, double y1, int n)
{
    f.Mouse().button = ButtonLeft;
    f.Mouse().SetMouseDown(true, x0, y0);
    // n must be above zero, as it divides. Both ends are included: from 20 to 100 with n = 8 gives
    // x = 20, 30 and so on to 100, nine samples.
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        f.Driver().Draw(CStrokePoint(x0 + t * (x1 - x0), y0 + t * (y1 - y0), 1.0), false, true);
    }
}

template <class TTile> bool Changed(const TTile& image, const TTile& copy, int x, int y)
{
    // Shows paint only while the stroke is open: the edit copy then still holds the old pixels,
    // and a commit brings it up to date.
    return !(image.PixelGet(x, y) == copy.PixelGet(x, y));
}

// One target of a stroke: how to choose it and whether pixel (x, y) of the target image (target pixels)
// differs from its edit copy.
struct TargetCase
{
    const char* name;
    const wchar_t* layer;
    std::function<void(InputFixture&)> choose;
    std::function<bool(InputFixture&, int, int)> changed;
    // One shift for both axes. At -128 the canvas pixel (60, 40) is target pixel (188, 168).
    int ofs; // target pixel = canvas pixel - ofs
};

std::vector<TargetCase> Targets()
{
    // The fixture's 32-bit layer starts out editing its mask, so painting its pixels needs this
    // switch. The "layer mask" row uses the same layer without it.
    auto layerOp = [](InputFixture& f) { f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer); };
    // The functions find the layer by name on each call, as the tests make a new fixture for each
    // case and the table exists before any of them.
    return {
        {"32-bit layer", L"32bit", layerOp,
         [](InputFixture& f, int x, int y) { return Changed(f.Layer(L"32bit")->Img32(), f.e.copy32, x, y); },
         0},
        {"64-bit layer at -128", L"64bit", nullptr,
         [](InputFixture& f, int x, int y) { return Changed(f.Layer(L"64bit")->Img64(), f.e.copy64, x, y); },
         -128},
        {"8-bit layer at -128", L"8bit", nullptr,
         [](InputFixture& f, int x, int y) { return Changed(f.Layer(L"8bit")->Img8(), f.e.copy8, x, y); },
         -128},
        {"16-bit grey layer", L"16bit", nullptr,
         [](InputFixture& f, int x, int y) { return Changed(f.Layer(L"16bit")->Img16(), f.e.copy16, x, y); },
         0},
        {"1-bit layer", L"1bit", nullptr,
         [](InputFixture& f, int x, int y) { return Changed(f.Layer(L"1bit")->Img1(), f.e.copy1, x, y); }, 0},
        {"layer mask", L"32bit", nullptr,
         [](InputFixture& f, int x, int y) {
             return Changed(f.Layer(L"32bit")->Mask()->img, f.e.copyMask, x, y);
         },
         0},
        {"selection", L"32bit",
         [](InputFixture& f) {
             f.System().selectPen = 1;
             f.Tool().SetSelectPen();
         },
         [](InputFixture& f, int x, int y) {
             return Changed(f.e.CurrentSelect()->img, f.e.copySelect, x, y);
         },
         0},
    };
}

} // namespace

TEST(StrokeDriver, EachTargetIsPaintedAtItsOwnOffsetAndTheViewIsMarked)
{
    for (const TargetCase& c : Targets()) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        f.Activate(c.layer);
        if (c.choose) c.choose(f);
        // Throws away what activating and choosing marked, so the rectangle taken after the stroke
        // is the stroke's own.
        f.TakeDirty();
        ASSERT_EQ(f.Driver().DrawableType(), 0);
        Line(f, 20, 40, 100, 40, 8);
        EXPECT_TRUE(f.Driver().Active());
        EXPECT_TRUE(c.changed(f, 60 - c.ofs, 40 - c.ofs));
        EXPECT_FALSE(c.changed(f, 60 - c.ofs, 90 - c.ofs));
        // Exactly the canvas area of the stroke is marked for the view.
        const NRECT dirty = f.TakeDirty();
        // The view rectangle is in canvas pixels, so the target's offset is not taken off here.
        EXPECT_TRUE(dirty.Inside(60, 40));
        EXPECT_FALSE(dirty.Inside(60, 90));
        EXPECT_EQ(f.Stroke().Num(), 9);
    }
}

TEST(StrokeDriver, CancelRestoresEveryTargetAndEndsTheStroke)
{
    for (const TargetCase& c : Targets()) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        f.Activate(c.layer);
        if (c.choose) c.choose(f);
        Line(f, 20, 40, 100, 40, 8);
        ASSERT_TRUE(c.changed(f, 60 - c.ofs, 40 - c.ofs));
        // The open stroke accounts for one count, and compression must be on again once the cancel
        // has ended it.
        EXPECT_EQ(InputFixture::CompressionCount(), 1);
        // Starts as true so that the false below can only come from CancelDrag.
        bool committed = true;
        f.Driver().CancelDrag(committed);
        EXPECT_FALSE(committed);
        EXPECT_FALSE(f.Driver().Active());
        EXPECT_FALSE(c.changed(f, 60 - c.ofs, 40 - c.ofs));
        EXPECT_TRUE(InputFixture::CompressionOn());
        EXPECT_EQ(f.Stroke().Num(), 0);
        EXPECT_TRUE(f.UndoLabels().empty());
    }
}

TEST(StrokeDriver, RefusedStrokesOpenNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(InputFixture&)> setup;
        // The expected DrawableType(): 0 where it has no objection, 1 hidden, 2 locked, 4 a brush
        // kind that the target cannot take. The vector layer gives 0 and still opens no stroke, so
        // a 0 alone does not promise that Draw will paint.
        int drawable;
    };
    const Case cases[] = {
        {"hidden layer", [](InputFixture& f) { f.Layer(L"32bit")->SetVisible(false); }, 1},
        {"locked layer", [](InputFixture& f) { f.Layer(L"32bit")->SetLocked(true); }, 2},
        {"dot kind on a mask", [](InputFixture& f) { f.Pen().SetType(kBrushDot); }, 4},
        {"blur on a 1-bit layer",
         [](InputFixture& f) {
             f.Activate(L"1bit");
             f.Pen().SetType(kBrushBlur);
         },
         4},
        {"dot kind on a 16-bit grey layer",
         [](InputFixture& f) {
             f.Activate(L"16bit");
             f.Pen().SetType(kBrushDot);
         },
         4},
        {"vector layer", [](InputFixture& f) { f.Activate(L"vector"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        c.setup(f);
        EXPECT_EQ(f.Driver().DrawableType(), c.drawable);
        Line(f, 20, 40, 100, 40, 4);
        EXPECT_FALSE(f.Driver().Active());
        EXPECT_EQ(f.Stroke().Num(), 0);
        EXPECT_TRUE(InputFixture::CompressionOn());
    }
}

TEST(StrokeDriver, NoButtonDownDrawsOnlyWhenForced)
{
    InputFixture f;
    f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    // No press was made, so this sample must vanish without opening a stroke; the same one passes
    // below with the second argument true.
    f.Driver().Draw(CStrokePoint(10, 10, 1.0), false, true);
    EXPECT_EQ(f.Stroke().Num(), 0);
    f.Driver().Draw(CStrokePoint(10, 10, 1.0), true, true);
    EXPECT_EQ(f.Stroke().Num(), 1);
    f.Driver().EndBrushing();
    EXPECT_TRUE(InputFixture::CompressionOn());
}

TEST(StrokeDriver, FirstSampleSetsTheEraserAndThePressure)
{
    struct Case
    {
        int type;
        // In the first sample -1 stands for erasing, as the right button does; 0 draws normally.
        double speed;
        bool soft;
        bool bothZero;
        int engineType;
        bool tmpEraser;
        // Soft start turns a full first pressure of 1.0 into 0.35, and with brushBothZero set as
        // well into 0.
        double pressure;
    };
    const Case cases[] = {
        {kBrushPen, 0, false, false, kBrushPen, false, 1.0},
        {kBrushPen, -1, false, false, kBrushPen, true, 1.0},     // right button: erases with its own tip
        {kBrushBlur, -1, false, false, kBrushEraser, true, 1.0}, // blur becomes the plain eraser
        {kBrushPen, 0, true, false, kBrushPen, false, 0.35},
        {kBrushPen, 0, true, true, kBrushPen, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + int(c.soft) * 10 + int(c.bothZero));
        InputFixture f;
        f.Activate(L"8bit");
        f.Pen().SetType(c.type);
        f.Control().brushSoftStart = c.soft;
        f.Control().brushBothZero = c.bothZero;
        f.Mouse().SetMouseDown(true, 30, 30);
        CStrokePoint p(30, 30, 1.0);
        p.speed = c.speed;
        f.Driver().Draw(p, false, true);
        CDovidBrush& engine = *f.Control().BrushEngine();
        EXPECT_EQ(engine.Type(), c.engineType);
        EXPECT_EQ(engine.TmpEraser(), c.tmpEraser);
        EXPECT_EQ(f.Driver().UpdateInfo().tmpEraser, c.tmpEraser);
        ASSERT_EQ(f.Stroke().Num(), 1);
        EXPECT_DOUBLE_EQ(f.Stroke().Data(0).pressure, c.pressure);
        // The stroke holds target pixels: the 8-bit layer lies at -128.
        EXPECT_EQ(f.Stroke().Data(0).x, 158);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeDriver, SelectionPenPaintsBlackOrWhiteWithItsOwnAntiAliasing)
{
    InputFixture f;
    f.System().selectPen = 1;
    f.Control().selectPenAA = false;
    CDovidBrushUpdateInfo info;
    CDovidEventBrush::SetDovidBrushUpdateInfo(info, &f.Pen(), &f.Control(), *f.Control().BrushEngine(),
                                              &f.System(), false);
    EXPECT_EQ(info.foreColor.Word(), 0xFF000000u);
    EXPECT_FALSE(info.antiAlias);
    // The same info is filled again, so the second call must replace the colour left by the first.
    f.System().selectPenErase = 1;
    CDovidEventBrush::SetDovidBrushUpdateInfo(info, &f.Pen(), &f.Control(), *f.Control().BrushEngine(),
                                              &f.System(), false);
    EXPECT_EQ(info.foreColor.Word(), 0xFFFFFFFFu);
}

TEST(StrokeDriver, StabiliserWindowAndInterpolation)
{
    struct Case
    {
        int correction; // the brush's own; -1 the global level
        int global;
        bool ruler;
        int globalCurve;
        // The brush's own choice: 0 follows globalCurve, 1 is off and 2 is on. In the last two
        // rows it overrules the global value both ways.
        int own;
        // An active ruler makes the window 0, even where the brush asks for 3; otherwise the
        // brush's own level wins over the global 5 unless it is -1.
        int window;
        bool curve;
    };
    const Case cases[] = {
        {-1, 5, false, 1, 0, 5, true},  {3, 5, false, 0, 0, 3, false}, {3, 5, true, 1, 0, 0, true},
        {-1, 2, false, 1, 1, 2, false}, {-1, 2, false, 0, 2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.correction * 10 + c.own);
        InputFixture f;
        f.Pen().correction = c.correction;
        f.Pen().interpolation = c.own;
        f.Control().brushCorrection = c.global;
        f.Control().brushCurve = c.globalCurve;
        if (c.ruler) f.Align().SetBrush(CDovidAlign::BrushXYValue);
        f.Driver().SetBrushFeeling(&f.Control().Brush());
        EXPECT_EQ(f.Stroke().windowSize, c.window);
        EXPECT_EQ(f.Stroke().curve, c.curve);
    }
}

TEST(StrokeDriver, CanBeginBrushRefusals)
{
    struct Case
    {
        const char* name;
        std::function<void(InputFixture&)> setup;
        bool can;
        // What Text3() gives after the call. Only the rows refused because of held keys have a
        // text; a refusal by button, shape or tool leaves it empty.
        const wchar_t* text3;
    };
    const Case cases[] = {
        {"left button", [](InputFixture&) {}, true, L""},
        {"middle button", [](InputFixture& f) { f.Mouse().button = ButtonMiddle; }, false, L""},
        {"no button", [](InputFixture& f) { f.Mouse().button = TButtonType(0); }, false, L""},
        {"right button picks colour",
         [](InputFixture& f) {
             f.Mouse().button = ButtonRight;
             f.System().rightSpoit = 1;
         },
         false, L""},
        {"shape stroke", [](InputFixture& f) { f.Control().brushShape = 1; }, false, L""},
        {"fill tool", [](InputFixture& f) { f.Tool().SetFillRect(); }, false, L""},
        {"space and alt",
         [](InputFixture& f) {
             f.Hold({InputFixture::kAlt, InputFixture::kSpace});
         },
         false, L"[Space][Alt]"},
        {"A", [](InputFixture& f) { f.Hold({0x41}); }, false, L"[A]"},
        {"shift", [](InputFixture& f) { f.Hold({InputFixture::kShift}); }, false, L"[Shift]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputFixture f;
        f.Mouse().button = ButtonLeft;
        f.Mouse().SetMouseDown(true, 10, 10);
        c.setup(f);
        EXPECT_EQ(f.Driver().CanBeginBrush(), c.can);
        EXPECT_EQ(f.event->Text3(), c.text3);
        f.ReleaseKeys();
    }
}

TEST(StrokeDriver, CurveRulerWaitsForItsLastChange)
{
    InputFixture f;
    f.Mouse().button = ButtonLeft;
    f.Mouse().SetMouseDown(true, 10, 10);
    f.Align().SetBrush(CDovidAlign::BrushCurveValue);
    EXPECT_FALSE(f.Driver().ValidKeyState()); // no curve yet
    f.Align().curve = {{10, 10}, {50, 60}, {90, 10}};
    // The waiting time counts from this stamp. At 299 the ruler still holds the stroke back, at
    // exactly 300 it lets go.
    f.Align().editTime[0] = InputClock::Read();
    InputClock::Advance(299);
    EXPECT_FALSE(f.Driver().ValidKeyState());
    InputClock::Advance(1);
    EXPECT_TRUE(f.Driver().ValidKeyState());
}

namespace {

// A clock that moves on by a fixed step at every read, so that each update seems to take that long.
std::atomic<uint64_t> g_slowNow{1000};
std::atomic<uint64_t> g_slowStep{0};
uint64_t SlowClock()
{
    // fetch_add returns the value before the step: from 1000 with step 60 the reads give 1000,
    // 1060, 1120. The state is global because SetClock gets a plain function pointer.
    return g_slowNow.fetch_add(g_slowStep.load());
}

} // namespace

TEST(StrokeDriver, SlowUpdatesAreThrottledToOneEvery100Ms)
{
    InputFixture f;
    f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    f.System().viewDelay = 1;
    f.event->SetClock(&SlowClock);
    g_slowNow = 1000;
    g_slowStep = 60;
    Line(f, 20, 40, 40, 40, 1);
    EXPECT_TRUE(f.Driver().DelayUpdate());
    // From now on the clock stands still unless the test moves it.
    g_slowStep = 0;
    const uint64_t last = f.Driver().lastUpdateTick;
    const int drawn = f.Driver().DrawnCount();
    // One tick short of 100: the sample joins the stroke, so Num() grows, but DrawnCount() stays.
    // Pixel (30, 40), between the first two samples, is still untouched.
    g_slowNow = last + 99;
    f.Driver().Draw(CStrokePoint(50, 40, 1.0), false, true);
    EXPECT_EQ(f.Driver().DrawnCount(), drawn); // accumulated, not rendered
    EXPECT_FALSE(Changed(f.Layer(L"32bit")->Img32(), f.e.copy32, 30, 40));
    EXPECT_EQ(f.Stroke().Num(), drawn + 1);
    // At exactly 100 rendering resumes, and it takes the waiting sample along with the new one,
    // hence plus 2. Samples held back are late, not lost.
    g_slowNow = last + 100;
    f.Driver().Draw(CStrokePoint(60, 40, 1.0), false, true);
    EXPECT_EQ(f.Driver().DrawnCount(), drawn + 2);
    EXPECT_TRUE(Changed(f.Layer(L"32bit")->Img32(), f.e.copy32, 30, 40));
    // Without the delayed-update switch every sample renders.
    f.System().viewDelay = 0;
    f.Driver().Draw(CStrokePoint(70, 40, 1.0), false, true);
    EXPECT_EQ(f.Driver().DrawnCount(), drawn + 3);
    f.Driver().EndBrushing();
}

namespace {

// The commit of a stroke is built beside the driver; until it lands, Close only ends the stroke and
// records nothing, and the closing behaviour cannot be seen.
bool CommitMissing(InputFixture& f)
{
    return f.UndoLabels().empty();
}

} // namespace

TEST(StrokeDriver, ClosingTailLength)
{
    struct Case
    {
        int window;
        // Points that Close adds: window + 3, but not below 0. So 2 gives 5, -2 gives 1, and -7
        // gives -4, cut to 0.
        int tail;
    };
    const Case cases[] = {{0, 3}, {2, 5}, {-2, 1}, {-3, 0}, {-7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        InputFixture f;
        f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
        f.Control().brushCorrection = c.window;
        Line(f, 20, 40, 100, 40, 8);
        // Counted before Close and read from the view's stroke, so the difference is just what
        // Close added. At -3 that is nothing, so the release sample itself is not appended.
        const int raw = f.view.Stroke(0).stroke.Num();
        f.Driver().Close(CStrokePoint(110, 40, 1.0));
        ASSERT_FALSE(CommitMissing(f)) << "the stroke is committed";
        EXPECT_EQ(f.view.Stroke(0).stroke.Num() - raw, c.tail);
        EXPECT_FALSE(f.Driver().Active());
        EXPECT_TRUE(InputFixture::CompressionOn());
    }
}

TEST(StrokeDriver, ClickWithoutMovementGetsNoTail)
{
    InputFixture f;
    f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    // Two samples at one spot. The stroke is still committed, but with no movement the tail is
    // left out.
    Line(f, 50, 50, 50, 50, 1);
    const int raw = f.view.Stroke(0).stroke.Num();
    f.Driver().Close(CStrokePoint(50, 50, 1.0));
    ASSERT_FALSE(CommitMissing(f)) << "the stroke is committed";
    EXPECT_EQ(f.view.Stroke(0).stroke.Num(), raw);
}

TEST(StrokeDriver, ShortStrokeIsSnappedAtClose)
{
    InputFixture f;
    f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    f.Align().SetBrush(CDovidAlign::BrushXYValue);
    f.Mouse().button = ButtonLeft;
    f.Mouse().SetMouseDown(true, 40, 100);
    const double xs[] = {40, 43, 46, 49};
    // The path goes 9 across and 4.5 down, too short for the ruler to have chosen a direction
    // while drawing.
    const double ys[] = {100, 102, 103.5, 104.5};
    for (int i = 0; i < 4; ++i)
        f.Driver().Draw(CStrokePoint(xs[i], ys[i], 1.0), false, true);
    ASSERT_FALSE(f.Driver().SnapDecided());
    f.Driver().Close(CStrokePoint(50, 105, 1.0));
    ASSERT_FALSE(CommitMissing(f)) << "the stroke is committed";
    EXPECT_TRUE(f.Driver().SnapDecided());
    const CImageTile32& img = f.Layer(L"32bit")->Img32();
    // The horizontal through the start wins: at x = 44 the raw path lies at y = 102.5, yet row 100
    // is painted and row 107 is empty.
    EXPECT_FALSE(img.PixelGet(44, 100) == TBpp32());
    EXPECT_TRUE(img.PixelGet(44, 107) == TBpp32());
}

TEST(StrokeDriver, CancelKeepsALiquifyStrokeThatMovedPixels)
{
    InputFixture f;
    f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    f.Tool().SetBrushLiquify();
    f.Control().SetBrushInfo(f.Control().LiquifyBrush());
    Line(f, 20, 40, 100, 40, 8);
    ASSERT_TRUE(f.Driver().Active());
    ASSERT_FALSE(f.Control().BrushEngine()->StrokeRect().IsNull());
    bool committed = false;
    // Where other strokes are rolled back, this one is finished and reported through the flag,
    // which started as false so that true must come from here.
    f.Driver().CancelDrag(committed);
    EXPECT_TRUE(committed);
    EXPECT_FALSE(f.Driver().Active());
    EXPECT_TRUE(InputFixture::CompressionOn());
}
