#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/tool_state.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/ruler.h"
#include "tests/engine/support/input_fixture.h"

using namespace vesk;
using vesk::test::InputFixture;

namespace {

constexpr double kPi = std::numbers::pi;

// A fixture on the 32-bit layer itself (not its mask) with a ruler of the kind.
struct SnapFixture : InputFixture
{
    explicit SnapFixture(CDovidAlign::TBrush kind)
    {
        Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
        Align().SetBrush(kind);
        Mouse().button = ButtonLeft;
    }
    // Presses at (x, y) canvas pixels and draws n further samples step pixels apart at angle a (radians).
    void Stroke(double x, double y, double a, double step, int n)
    {
        double cx = 0, cy = 0;
        view.ImageToClient(x, y, cx, cy);
        Mouse().SetMouseDown(true, cx, cy);
        for (int i = 0; i <= n; ++i)
            Driver().Draw(CStrokePoint(x + i * step * std::cos(a), y + i * step * std::sin(a), 1.0), false,
                          true);
    }
    const std::vector<CStrokePoint>& Points() { return InputFixture::Stroke().points; }
};

} // namespace

TEST(StrokeSnap, ParallelRulerTurnsPerpendicularBeyond60Degrees)
{
    struct Case
    {
        double degrees; // the stroke's angle from the ruler's direction
        bool allowed;
        bool flag; // the stroke leaves the ruler's direction by more than 60 degrees
    };
    const Case cases[] = {
        {59, true, false}, {61, true, true}, {61, false, true}, {100, true, true}, {150, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        SnapFixture f(CDovidAlign::BrushParaValue);
        f.Align().angle = 0.3;
        f.Align().paraPerpAllowed = c.allowed;
        f.Stroke(100, 100, 0.3 + c.degrees * kPi / 180, 3, 10);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_EQ(f.Align().paraPerp != 0, c.flag);
        const double line = c.flag && c.allowed ? 0.3 + kPi / 2 : 0.3;
        for (const CStrokePoint& p : f.Points()) {
            // On the line through the press position, at the sample's own distance from it.
            const double dx = p.x - 100, dy = p.y - 100;
            EXPECT_NEAR(-std::sin(line) * dx + std::cos(line) * dy, 0, 1e-9);
        }
        // The last sample keeps its distance and its side of the press position.
        const CStrokePoint& last = f.Points().back();
        EXPECT_NEAR(std::hypot(last.x - 100, last.y - 100), 30, 1e-9);
        const double along = std::cos(line) * (last.x - 100) + std::sin(line) * (last.y - 100);
        const double raw = std::cos(line) * std::cos(0.3 + c.degrees * kPi / 180) +
                           std::sin(line) * std::sin(0.3 + c.degrees * kPi / 180);
        EXPECT_EQ(along > 0, raw > 0);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, HorizontalOrVerticalDecidesByTheLongerAxisAndDiagonalIsVertical)
{
    struct Case
    {
        double dx, dy;
        int axis;
    };
    const Case cases[] = {{3, 1, 0}, {1, 3, 1}, {2, 2, 1}, {-2, 2, 1}, {-3, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 10 + c.dy);
        SnapFixture f(CDovidAlign::BrushXYValue);
        f.Mouse().SetMouseDown(true, 120, 120);
        for (int i = 0; i <= 10; ++i)
            f.Driver().Draw(CStrokePoint(120 + i * c.dx, 120 + i * c.dy, 1.0), false, true);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_EQ(f.Align().snapAxis, c.axis);
        for (const CStrokePoint& p : f.Points())
            EXPECT_EQ(c.axis == 0 ? p.y : p.x, 120);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, DecisionWaitsFor15ViewPixels)
{
    // At zoom 2 a canvas pixel is two view pixels: 7 canvas pixels are not enough, 7.5 are.
    for (double reach : {7.0, 7.5}) {
        SCOPED_TRACE(reach);
        SnapFixture f(CDovidAlign::BrushXYValue);
        f.SetView(0, false, 2.0);
        f.Stroke(128, 128, 0, reach / 4, 4);
        EXPECT_EQ(f.Driver().SnapDecided(), reach == 7.5);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, RedrawReplacesWhatTheUndecidedSamplesPainted)
{
    struct Target
    {
        const char* name;
        std::function<void(SnapFixture&)> choose;
        std::function<bool(SnapFixture&, int, int)> painted;
    };
    const Target targets[] = {
        {"layer", [](SnapFixture&) {},
         [](SnapFixture& f, int x, int y) {
             return !(f.Layer(L"32bit")->Img32().PixelGet(x, y) == f.e.copy32.PixelGet(x, y));
         }},
        {"mask", [](SnapFixture& f) { f.Layer(L"32bit")->SetOp(CDovidLayerProp::kOpMask); },
         [](SnapFixture& f, int x, int y) {
             return !(f.Layer(L"32bit")->Mask()->img.PixelGet(x, y) == f.e.copyMask.PixelGet(x, y));
         }},
        {"selection",
         [](SnapFixture& f) {
             f.System().selectPen = 1;
             f.Tool().SetSelectPen();
         },
         [](SnapFixture& f, int x, int y) {
             return !(f.e.CurrentSelect()->img.PixelGet(x, y) == f.e.copySelect.PixelGet(x, y));
         }},
    };
    // Drifting off the horizontal line while undecided (under 15 pixels from the start), then far along.
    const double xs[] = {40, 43, 46, 49, 52, 60, 80, 100};
    const double ys[] = {100, 102, 103.5, 104.5, 105, 105, 105, 105};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.name);
        SnapFixture f(CDovidAlign::BrushXYValue);
        t.choose(f);
        f.Mouse().SetMouseDown(true, 40, 100);
        for (int i = 0; i < 5; ++i)
            f.Driver().Draw(CStrokePoint(xs[i], ys[i], 1.0), false, true);
        ASSERT_FALSE(f.Driver().SnapDecided());
        ASSERT_TRUE(t.painted(f, 44, 106));
        for (int i = 5; i < 8; ++i)
            f.Driver().Draw(CStrokePoint(xs[i], ys[i], 1.0), false, true);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_FALSE(t.painted(f, 44, 106));
        EXPECT_TRUE(t.painted(f, 50, 100));
        EXPECT_EQ(f.Driver().DrawnCount(), int(f.Points().size()));
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, GridWithTheDotBrushLandsOnPixelCentresInsideTheCanvas)
{
    struct Case
    {
        double x, y;     // press
        double a;        // stroke angle
        int axis;        // the line the stroke takes
        double expected; // its fixed coordinate
    };
    // 16-pixel grid: (253.7, 41.2) rounds to (256, 48); the dot brush moves that to (255.5, 48.5).
    const Case cases[] = {
        {253.7, 41.2, kPi, 0, 48.5}, {253.7, 41.2, kPi / 2, 1, 255.5}, {9.9, 30, 0, 0, 32.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x + c.a);
        SnapFixture f(CDovidAlign::BrushGridValue);
        f.System().grid.SetGridPixel(16, 16);
        f.System().grid.SetSubdiv(1);
        f.Tool().SetBrushDot();
        f.Stroke(c.x, c.y, c.a, 4, 8);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_EQ(f.Align().snapAxis, c.axis);
        for (const CStrokePoint& p : f.Points())
            EXPECT_EQ(c.axis == 0 ? p.y : p.x, c.expected);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, GuideRulerTakesTheNearestGuideOrTheLastPoint)
{
    struct Case
    {
        const char* name;
        std::vector<CDovidGuideData> guides;
        uint16_t guideSnap;
        int axis;
        double pos;
    };
    const Case cases[] = {
        // The stroke runs right along y = 100; it decides at its fourth point, (112, 100).
        {"no guides", {}, 1, 0, 100},
        {"vertical guide nearer than the horizontal", {{1, 30}, {0, 150}, {1, 400}}, 1, 1, 150},
        {"horizontal guide far away", {{1, 900}}, 1, 0, 900},
        {"guide snap off", {{0, 141}}, 0, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapFixture f(CDovidAlign::BrushGuideValue);
        f.e.guides = c.guides;
        f.System().guideSnap = c.guideSnap;
        f.Stroke(100, 100, 0, 4, 10);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_EQ(f.Align().snapAxis, c.axis);
        EXPECT_EQ(f.Align().guidePos, c.pos);
        for (const CStrokePoint& p : f.Points())
            EXPECT_EQ(c.axis == 0 ? p.y : p.x, c.pos);
        f.Driver().EndBrushing();
    }
}

namespace {
void Mirror(double& x, double& y)
{
    x = 255 - x;
    y = y + 1;
}
} // namespace

TEST(StrokeSnap, RadialAndCustomRulersSnapFromTheFirstSample)
{
    struct Case
    {
        const char* name;
        CDovidAlign::TBrush kind;
        double px, py; // press
        double sx, sy; // first sample
        double ex, ey; // where it lands
    };
    const double r = std::hypot(60.0, 30.0);
    const Case cases[] = {
        // Centre (50, 50): the press lies to the right of it, so every sample goes onto that ray.
        {"radial", CDovidAlign::BrushRadialValue, 100, 50, 110, 80, 50 + r, 50},
        // Second centre (200, 50): the press lies below it.
        {"second centre", CDovidAlign::BrushFourValue, 200, 90, 230, 110, 200, 50 + std::hypot(30.0, 60.0)},
        // Press on the centre: the angle is 0.
        {"press on the centre", CDovidAlign::BrushRadialValue, 50, 50, 50, 80, 80, 50},
        {"custom function", CDovidAlign::BrushCustomXYValue, 10, 10, 40, 20, 215, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapFixture f(c.kind);
        f.Align().center = {50, 50};
        f.Align().center2 = {200, 50};
        if (c.kind == CDovidAlign::BrushCustomXYValue) f.Align().SetBrushCustomXY(&Mirror);
        f.Mouse().SetMouseDown(true, c.px, c.py);
        f.Driver().Draw(CStrokePoint(c.sx, c.sy, 1.0), false, true);
        ASSERT_EQ(f.Points().size(), 1u);
        EXPECT_NEAR(f.Points()[0].x, c.ex, 1e-9);
        EXPECT_NEAR(f.Points()[0].y, c.ey, 1e-9);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, SnappingWorksInCanvasPixelsOnAnOffsetLayer)
{
    SnapFixture f(CDovidAlign::BrushXYValue);
    f.Activate(L"8bit"); // at (-128, -128)
    f.Stroke(30, 50, 0.2, 3, 10);
    ASSERT_TRUE(f.Driver().SnapDecided());
    for (const CStrokePoint& p : f.Points())
        EXPECT_EQ(p.y, 50 + 128);
    EXPECT_FALSE(f.Layer(L"8bit")->Img8().PixelGet(45 + 128, 50 + 128) ==
                 f.e.copy8.PixelGet(45 + 128, 50 + 128));
    f.Driver().EndBrushing();
}

TEST(StrokeSnap, NearestCurvePointUnderThePointer)
{
    InputFixture f;
    CDovidAlign& a = f.Align();
    a.SetBrush(CDovidAlign::BrushCurveValue);
    a.curveSubdiv = {{10, 10}, {100, 100}, {200, 40}};
    a.pointer = {190, 45};
    EXPECT_EQ(f.Driver().NearestSnapCurveSubdiv(), 2);
    a.pointer = {200, 180}; // 128 view pixels from the nearest point
    EXPECT_EQ(f.Driver().NearestSnapCurveSubdiv(), -1);
    a.pointer = {190, 45};
    a.setting = true;
    EXPECT_EQ(f.Driver().NearestSnapCurveSubdiv(), -1);
}

// The 3D ruler picks the 3D object under the view's centre, then the vanishing point or parallel
// direction of its scene that the stroke follows best: a vanishing point puts the stroke on the line from
// it through the press position, a direction on the parallel through the press position.
TEST(StrokeSnap, ThreeDRulerPicksAVanishingPointOrADirection)
{
    struct Case
    {
        const char* name;
        double angle; // of the stroke
        int vanish, direction;
    };
    const Case cases[] = {{"towards the vanishing point", -0.2, 0, -1},
                          {"along a direction", kPi / 2 + 0.1, -1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SnapFixture f(CDovidAlign::Brush3DValue);
        CDovidVectorList& list = f.Layer(L"vector")->Vector().List();
        // A far object first: the one under the view's centre (128, 128) wins.
        for (const NRECT& r : {NRECT(200, 200, 20, 20), NRECT(10, 10, 236, 236)}) {
            CDovidVector* o = list.Add();
            o->prop.type = Vector3D;
            o->rect = r;
            o->scene.vanishPoints = {{200, 50}}; // (210, 60) on the canvas for the big object
            o->scene.parallelAngles = {0.0, kPi / 2};
        }
        const CVector2<double> s(50, 100), v(210, 60);
        f.Stroke(s.x, s.y, c.angle, 3, 10);
        ASSERT_TRUE(f.Driver().SnapDecided());
        EXPECT_EQ(f.Align().view3D[1], 1);
        EXPECT_EQ(f.Align().view3D[2], 0);
        EXPECT_EQ(f.Align().view3D[3], c.vanish);
        EXPECT_EQ(f.Align().view3D[4], c.direction);
        // The last sample, (50, 100) + 30 (cos a, sin a) before snapping.
        const CVector2<double> raw(s.x + 30 * std::cos(c.angle), s.y + 30 * std::sin(c.angle));
        CVector2<double> expected;
        if (c.vanish == 0) {
            const double d = std::hypot(raw.x - v.x, raw.y - v.y), a = std::atan2(s.y - v.y, s.x - v.x);
            expected = CVector2<double>(v.x + d * std::cos(a), v.y + d * std::sin(a));
        } else {
            expected = CVector2<double>(s.x, s.y + std::hypot(raw.x - s.x, raw.y - s.y));
        }
        EXPECT_NEAR(f.Points().back().x, expected.x, 1e-9);
        EXPECT_NEAR(f.Points().back().y, expected.y, 1e-9);
        f.Driver().EndBrushing();
    }
}

TEST(StrokeSnap, ParaSnapAdjustTurnsTowardsTheOppositeSide)
{
    double a = 0;
    CDovidEventBrush::ParaSnapAdjust(5, 1, a);
    EXPECT_DOUBLE_EQ(a, kPi);
    a = 0;
    CDovidEventBrush::ParaSnapAdjust(-5, 1, a);
    EXPECT_DOUBLE_EQ(a, 0);
    a = 0;
    CDovidEventBrush::ParaSnapAdjust(0, 0, a);
    EXPECT_DOUBLE_EQ(a, 0);
}
