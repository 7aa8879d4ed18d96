#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace vesk;

namespace {

constexpr int kSide = 256;

// A pen stroke engine over a kSide-square 32-bit layer with its stroke buffers.
struct StrokeFixture
{
    CDovidBrush engine;
    CBrushInfo brush;
    CBrushStroke stroke;
    CDovidBrushUpdateInfo info;
    CImageTile32 dest{kSide, kSide};
    CImageTile32 copy{kSide, kSide};
    CDovidBrushDensity density{kSide, kSide};
    CDirtyRect dirty{kSide, kSide, 128};
    NRECT rect;

    explicit StrokeFixture(int type = kBrushPen, double size = 20)
    {
        brush.SetType(type);
        brush.SetSize(size, true);
        stroke.SetInfo(&brush);
        stroke.stroke.curve = false;
        info = CDovidBrushUpdateInfo(brush);
        engine.SetCanvas(kSide, kSide, 600, 0, 1);
        engine.SetType(type);
        engine.Set32(nullptr, &dest, &copy, nullptr, &density);
    }
    void Add(double x, double y, double p = 1) { stroke.stroke.points.emplace_back(x, y, p); }
    bool UpdateCurrent(int a) { return engine.UpdateCurrent(&stroke, &info, a, &rect, &dirty); }
    bool UpdateAll() { return engine.UpdateAll(&stroke, &info, &rect, &dirty); }
    const std::vector<CDovidBrushFragment>& Frags(int L = 0) const { return engine.FragList(L); }
};

} // namespace

TEST(DovidBrushUpdate, OnePointStrokeGivesOneDabPerEnabledLayer)
{
    StrokeFixture f;
    f.brush.unified.strokes[2].SetEnabled(true);
    f.Add(40.5, 30.25);
    f.UpdateCurrent(0);
    ASSERT_EQ(f.Frags(0).size(), 1u);
    EXPECT_EQ(f.Frags(1).size(), 0u);
    ASSERT_EQ(f.Frags(2).size(), 1u);
    for (int L : {0, 2}) {
        const CDovidBrushFragment& d = f.Frags(L)[0];
        EXPECT_EQ(d.x, 40.5);
        EXPECT_EQ(d.y, 30.25);
        EXPECT_TRUE(d.first);
        EXPECT_EQ(d.layerIndex, L);
        EXPECT_EQ(d.dabIndex, 0);
    }
    // No new points: the next update finds nothing more to draw.
    f.UpdateCurrent(1);
    EXPECT_EQ(f.Frags(0).size(), 1u);
    EXPECT_EQ(f.Frags(2).size(), 1u);
}

TEST(DovidBrushUpdate, DabsAreSpacedByTheStepOfTheMeanRadius)
{
    StrokeFixture f(kBrushPen, 20);
    f.Add(10, 64);
    f.Add(110, 64);
    f.UpdateAll();
    const std::vector<CDovidBrushFragment>& d = f.Frags();
    ASSERT_GT(d.size(), 2u);
    const double r = d[0].radius;
    EXPECT_EQ(d[0].x, 10);
    // The walk samples every tenth of the radius, so a gap is one sample or, after rounding, two.
    for (size_t i = 1; i < d.size(); ++i) {
        const double gap = d[i].x - d[i - 1].x;
        EXPECT_GE(gap, 0.1 * r - 1e-9) << i;
        EXPECT_LE(gap, 0.2 * r + 1e-9) << i;
        EXPECT_NEAR(d[i].distance, gap, 1e-9);
        EXPECT_EQ(d[i].prevX, d[i - 1].x);
        EXPECT_EQ(d[i].dabIndex, int(i));
        EXPECT_FALSE(d[i].first);
    }
    EXPECT_GE(d.size(), size_t(100 / (0.2 * r)));
    EXPECT_LE(d.back().x, 110);
}

TEST(DovidBrushUpdate, UpdateCurrentPaintsTheSettledSegments)
{
    struct Case
    {
        bool curve;
        int a;
        int wantSegment;
        double wantFirstX;
    };
    // Four points 10 apart; linear strokes settle one segment behind the newest point, curves two.
    const Case cases[] = {{false, 3, 1, 20}, {true, 3, 0, 10}, {false, 4, 0, 10}, {true, 9, 0, 10}};
    for (const Case& c : cases) {
        StrokeFixture f(kBrushPen, 2);
        f.stroke.stroke.curve = c.curve;
        for (int i = 0; i < 4; ++i)
            f.Add(10 + 10 * i, 10);
        f.UpdateCurrent(c.a);
        const std::vector<CDovidBrushFragment>& d = f.Frags();
        ASSERT_FALSE(d.empty()) << c.curve << " " << c.a;
        EXPECT_DOUBLE_EQ(d[0].x, c.wantFirstX) << c.curve << " " << c.a;
        for (const CDovidBrushFragment& dab : d)
            EXPECT_EQ(dab.pointIndex, c.wantSegment) << c.curve << " " << c.a;
    }
    StrokeFixture f;
    for (int i = 0; i < 4; ++i)
        f.Add(i, 0);
    EXPECT_EQ(f.engine.GetUpdateIndex(&f.stroke, 3), 1);
    f.stroke.stroke.curve = true;
    EXPECT_EQ(f.engine.GetUpdateIndex(&f.stroke, 3), 0);
}

TEST(DovidBrushUpdate, UpdateAllRestartsFromTheFirstPoint)
{
    StrokeFixture f(kBrushPen, 4);
    for (int i = 0; i < 4; ++i)
        f.Add(10 + 10 * i, 10);
    f.UpdateCurrent(3);
    ASSERT_FALSE(f.Frags().empty());
    EXPECT_EQ(f.Frags()[0].x, 20);
    f.UpdateAll();
    ASSERT_FALSE(f.Frags().empty());
    EXPECT_EQ(f.Frags()[0].x, 10);
    EXPECT_TRUE(f.Frags()[0].first);
    EXPECT_EQ(f.Frags().back().pointIndex, 2);
}

TEST(DovidBrushUpdate, StillPenAddsNoDabs)
{
    StrokeFixture f;
    for (int i = 0; i < 5; ++i)
        f.Add(50, 60, 0.2 * (i + 1));
    f.UpdateAll();
    EXPECT_EQ(f.Frags().size(), 1u);
}

TEST(DovidBrushUpdate, DirectionalBrushWaitsUntilThePenHasMoved)
{
    // A bitmap brush that follows the stroke: the first dab waits until the pen is more than
    // max(2, size / 10) = 4 pixels from the start.
    StrokeFixture f(kBrushBitmap, 40);
    f.brush.property.slots[0].value = 10;
    f.brush.property.slots[1].value = 1;
    f.Add(10, 64);
    f.Add(60, 64);
    f.UpdateAll();
    const std::vector<CDovidBrushFragment>& d = f.Frags();
    ASSERT_FALSE(d.empty());
    EXPECT_GT(d[0].x, 14);
    EXPECT_LT(d[0].x, 15);
    EXPECT_TRUE(d[0].first);
    EXPECT_EQ(d[0].prevX, 10);

    // Without the direction switch the first dab sits at the start.
    StrokeFixture g(kBrushBitmap, 40);
    g.brush.property.slots[0].value = 10;
    g.brush.property.slots[1].value = 1;
    g.engine.SetUseDirection(false);
    g.Add(10, 64);
    g.Add(60, 64);
    g.UpdateAll();
    ASSERT_FALSE(g.Frags().empty());
    EXPECT_EQ(g.Frags()[0].x, 10);
}

TEST(DovidBrushUpdate, TipDrawCountLimitsANormalLayer)
{
    StrokeFixture f(kBrushUnified, 4);
    CBrushUnifiedStroke& s = f.brush.unified.strokes[0];
    while (s.TipNum() < 3)
        s.TipAdd();
    ASSERT_EQ(s.TipNum(), 3);
    s.tipDrawCount = 2;
    f.Add(10, 64);
    f.Add(200, 64);
    f.UpdateAll();
    EXPECT_EQ(f.Frags().size(), 6u);

    s.tipDrawCount = 0;
    f.UpdateAll();
    EXPECT_GT(f.Frags().size(), 6u);
}

TEST(DovidBrushUpdate, SymmetryDrawsEveryCopy)
{
    StrokeFixture f;
    CDovidBrushSymmetry sym;
    sym.SetType(CDovidBrushSymmetry::TypeRotateValue);
    sym.RotateNum() = 4;
    f.engine.SetSymmetry(sym);
    f.Add(180, 128);
    f.UpdateAll();
    const std::vector<CDovidBrushFragment>& d = f.Frags();
    ASSERT_EQ(d.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        double x = 180, y = 128;
        sym.Apply(x, y, k, kSide, kSide, {180, 128});
        EXPECT_EQ(d[size_t(k)].symmIndex, k);
        EXPECT_EQ(d[size_t(k)].dabIndex, 0);
        EXPECT_EQ(d[size_t(k)].mirror, 0);
        EXPECT_EQ(d[size_t(k)].symmNum, 4);
        EXPECT_DOUBLE_EQ(d[size_t(k)].x, x) << k;
        EXPECT_DOUBLE_EQ(d[size_t(k)].y, y) << k;
    }

    struct Case
    {
        int lineType, mirror;
    };
    for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 0}}) {
        StrokeFixture g;
        CDovidBrushSymmetry line;
        line.SetType(CDovidBrushSymmetry::TypeLineValue);
        line.LineType() = c.lineType;
        g.engine.SetSymmetry(line);
        g.Add(30, 40);
        g.UpdateAll();
        ASSERT_EQ(g.Frags().size(), 2u);
        EXPECT_EQ(g.Frags()[0].mirror, 0);
        EXPECT_EQ(g.Frags()[1].mirror, c.mirror) << c.lineType;
    }
}

TEST(DovidBrushUpdate, UpdateDeltaExamplesAndCap)
{
    CDovidBrush e;
    e.SetType(kBrushPen);
    CBrushInfo pen;
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&pen, 0.5, 100, 0.1, false), 0.001);
    for (double r : {0.0, 0.3, 1.0, 5.0, 14.9, 15.0, 200.0})
        for (double len : {0.01, 0.5, 3.0, 100.0, 1e6})
            for (bool scatter : {false, true}) {
                const double d = e.GetUpdateDelta(&pen, r, len, 0.1, scatter);
                EXPECT_GT(d, 0) << r << " " << len;
                EXPECT_LE(d, 0.2) << r << " " << len;
            }
    // At least a tenth of a pixel per sample for small dabs, a hundredth for larger ones.
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&pen, 1.0, 1000, 0.1, false) * 1000, 0.1);
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&pen, 1.5, 1000, 0.1, false) * 1000, 0.15);

    e.SetType(kBrushDot);
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&pen, 0.5, 100, 0.1, false), 0.00005);

    CBrushInfo uni;
    uni.SetType(kBrushUnified);
    e.SetType(kBrushUnified);
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&uni, 10, 100, 0.2, false), 0.001);
    EXPECT_DOUBLE_EQ(e.GetUpdateDelta(&uni, 0.5, 100, 0.2, false), 0.0001); // raised to 0.01 px
}

TEST(DovidBrushUpdate, BlurParamExamples)
{
    CBrushInfo brush;
    brush.SetType(kBrushBlur);
    struct Case
    {
        double size;
        int strength;
        double radius;
        int kernel;
    };
    const Case cases[] = {{30, 0, 0.5, 3}, {300, 100, 100, 302}, {300, 50, 50.5, 153}, {3000, 0, 10, 32}};
    for (const Case& c : cases) {
        brush.property.slots[0].value = c.strength;
        double radius = 0;
        int kernel = 0;
        CDovidBrush::BlurParam(&brush, c.size, radius, kernel);
        EXPECT_DOUBLE_EQ(radius, c.radius) << c.size;
        EXPECT_EQ(kernel, c.kernel) << c.size;
    }
}

TEST(DovidBrushUpdate, FragmentRadiusRules)
{
    struct Case
    {
        int type;
        double size;
        double pressure;
        bool antiAlias;
        double radius;
    };
    const Case cases[] = {
        {kBrushPen, 20, 1, true, 10},    {kBrushPen, 0.05, 1, true, 0.1}, {kBrushPen, 0.4, 1, false, 0.5},
        {kBrushDot, 30, 0.3, true, 0.5}, {kBrushDot, 30, 1, false, 0.5},  {kBrushAir, 20, 1, true, 15},
    };
    for (const Case& c : cases) {
        StrokeFixture f(c.type, 10);
        f.info.size = c.size;
        f.info.antiAlias = c.antiAlias;
        f.Add(50, 50, c.pressure);
        f.UpdateAll();
        ASSERT_EQ(f.Frags().size(), 1u) << c.type << " " << c.size;
        EXPECT_DOUBLE_EQ(f.Frags()[0].radius, c.radius) << c.type << " " << c.size;
    }
}

TEST(DovidBrushUpdate, OversamplingFollowsTheDirection)
{
    struct Case
    {
        double size, dx, dy;
        int over, overX, overY;
    };
    const Case cases[] = {{20, 3, 0, 25, 5, 1},  {20, 0, 3, 25, 1, 5},  {20, 3, 3, 11, 1, 1},
                          {300, 3, 0, 16, 4, 1}, {300, 0, 3, 16, 1, 4}, {300, 3, -3, 11, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.dx << " " << c.dy);
        StrokeFixture f(kBrushPen, c.size);
        f.Add(100, 100);
        f.UpdateAll(); // the last dab is now the start
        f.Add(100 + c.dx, 100 + c.dy);
        CDovidBrushFragment frag(&f.stroke, &f.info);
        double len = 0, rel = 0;
        ASSERT_TRUE(f.engine.GetFragment(frag, 1, 0, len, rel, 0));
        EXPECT_EQ(frag.oversample, c.over);
        EXPECT_EQ(frag.oversampleX, c.overX);
        EXPECT_EQ(frag.oversampleY, c.overY);
        EXPECT_DOUBLE_EQ(frag.distance, std::hypot(c.dx, c.dy));
        EXPECT_DOUBLE_EQ(rel, frag.distance / frag.radius);
    }
    // The fragment is a template: a small dab keeps an axis value an earlier sample set.
    StrokeFixture f(kBrushPen, 20);
    f.Add(100, 100);
    f.UpdateAll();
    f.Add(105, 101);
    f.Add(101, 105);
    CDovidBrushFragment frag(&f.stroke, &f.info);
    double len = 0, rel = 0;
    ASSERT_TRUE(f.engine.GetFragment(frag, 1, 0, len, rel, 0));
    EXPECT_EQ(frag.oversampleX, 5);
    EXPECT_EQ(frag.oversampleY, 1);
    ASSERT_TRUE(f.engine.GetFragment(frag, 2, 0, len, rel, 0));
    EXPECT_EQ(frag.oversampleX, 5);
    EXPECT_EQ(frag.oversampleY, 5);
}

TEST(DovidBrushUpdate, NonFiniteSampleEndsTheUpdate)
{
    StrokeFixture f;
    f.Add(10, 10);
    f.Add(std::numeric_limits<double>::quiet_NaN(), 20);
    EXPECT_FALSE(f.UpdateAll());
    EXPECT_TRUE(f.rect.IsNull());
    EXPECT_TRUE(f.dirty.IsNull());

    StrokeFixture g;
    g.Add(10, std::numeric_limits<double>::infinity());
    EXPECT_FALSE(g.UpdateAll());
    EXPECT_TRUE(g.Frags().empty());
}

TEST(DovidBrushUpdate, EmptyStrokeOrForeignBuffersDrawNothing)
{
    StrokeFixture f;
    EXPECT_FALSE(f.UpdateAll());
    EXPECT_FALSE(f.UpdateCurrent(0));
    std::vector<CDovidBrushFragment> list;
    EXPECT_FALSE(f.engine.GetFragList(list, &f.stroke, &f.info, &f.dirty, 0));

    // Buffers of another size than the document's.
    StrokeFixture g;
    CDovidBrushDensity small(64, 64);
    g.engine.Set32(nullptr, &g.dest, &g.copy, nullptr, &small);
    g.Add(20, 20);
    g.Add(40, 20);
    EXPECT_FALSE(g.UpdateAll());
    EXPECT_TRUE(g.Frags().empty());
    EXPECT_TRUE(g.rect.IsNull());
    EXPECT_FALSE(small.densU16[0].SomeTileColored());
}

TEST(DovidBrushUpdate, GetFragListWalksTheWholeStroke)
{
    StrokeFixture f(kBrushPen, 10);
    f.Add(10, 10);
    f.Add(60, 10);
    f.Add(60, 60);
    std::vector<CDovidBrushFragment> list;
    ASSERT_TRUE(f.engine.GetFragList(list, &f.stroke, &f.info, &f.dirty, 0));
    ASSERT_GT(list.size(), 10u);
    EXPECT_EQ(list.size(), f.Frags().size());
    EXPECT_EQ(list[0].x, 10);
    EXPECT_EQ(list.back().pointIndex, 1);
    EXPECT_TRUE(f.dirty.IsNull()); // nothing drawn
    EXPECT_FALSE(f.density.densU16[0].SomeTileColored());
}

namespace {

std::vector<int> g_drawn;

// Draws a dab of positive radius (a square of its size), refuses one of radius 0.
void RecordingRenderer(CDovidBrush*, CDovidBrushFragment* frag, bool& drew)
{
    if (frag->radius <= 0) return;
    frag->UpdateNormal();
    g_drawn.push_back(frag->dabIndex);
    drew = true;
}

uint64_t g_now = 0;
uint64_t SteppingClock()
{
    return ++g_now;
}

} // namespace

TEST(DovidBrushUpdate, BudgetedDrawFragListMatchesOneShot)
{
    StrokeFixture f(kBrushPen, 6);
    f.Add(10, 10);
    f.Add(200, 10);
    f.Add(200, 200);
    std::vector<CDovidBrushFragment> list;
    ASSERT_TRUE(f.engine.GetFragList(list, &f.stroke, &f.info, &f.dirty, 0));
    ASSERT_GT(list.size(), 20u);
    // Undrawn dabs in the middle and at the end.
    list[5].radius = 0;
    list[6].radius = 0;
    list.back().radius = 0;

    f.engine.SetFuncDraw(&RecordingRenderer);
    g_drawn.clear();
    NRECT oneRect;
    CDirtyRect oneDirty(kSide, kSide, 128);
    ASSERT_TRUE(f.engine.DrawFragList(list, &f.stroke, &f.info, &oneRect, &oneDirty));
    const std::vector<int> oneDrawn = g_drawn;
    ASSERT_EQ(oneDrawn.size(), list.size() - 3);

    f.engine.SetTickSource(&SteppingClock);
    g_drawn.clear();
    NRECT sliceRect;
    CDirtyRect sliceDirty(kSide, kSide, 128);
    int index = 0;
    int calls = 0;
    do {
        f.engine.DrawFragList(list, &f.stroke, &f.info, &sliceRect, &sliceDirty, index, 0);
        ++calls;
    } while (index != 0 && calls < 10000);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(calls, int(list.size())); // a budget of 0 ms draws one dab per call
    EXPECT_EQ(g_drawn, oneDrawn);
    EXPECT_TRUE(sliceRect.Same(&oneRect));
    std::vector<NRECT> a, b;
    oneDirty.GetRects(a);
    sliceDirty.GetRects(b);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_TRUE(a[i].Same(&b[i]));

    // A generous budget draws the rest of the list in one call.
    g_drawn.clear();
    index = 0;
    EXPECT_TRUE(f.engine.DrawFragList(list, &f.stroke, &f.info, &sliceRect, &sliceDirty, index, 1000000));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(g_drawn, oneDrawn);

    // Out of range.
    index = int(list.size());
    EXPECT_FALSE(f.engine.DrawFragList(list, &f.stroke, &f.info, &sliceRect, &sliceDirty, index, 0));
    index = -1;
    EXPECT_FALSE(f.engine.DrawFragList(list, &f.stroke, &f.info, &sliceRect, &sliceDirty, index, 0));
}

TEST(DovidBrushUpdate, BudgetedDrawFragListPaintsTheSamePixels)
{
    StrokeFixture f(kBrushPen, 9);
    f.info.foreColor = TBpp32(30, 60, 200, 255);
    f.brush.alpha = 0.6;
    f.info.opacity = 0.6;
    f.Add(20, 30);
    f.Add(220, 60);
    f.Add(120, 230);
    std::vector<CDovidBrushFragment> list;
    ASSERT_TRUE(f.engine.GetFragList(list, &f.stroke, &f.info, &f.dirty, 0));

    NRECT rect;
    CDirtyRect dirty(kSide, kSide, 128);
    ASSERT_TRUE(f.engine.DrawFragList(list, &f.stroke, &f.info, &rect, &dirty));
    CImageTile32 once(f.dest);
    ASSERT_TRUE(once.SomeTileColored());

    CImageTile32 dest(kSide, kSide);
    CDovidBrushDensity density(kSide, kSide);
    f.engine.Set32(nullptr, &dest, &f.copy, nullptr, &density);
    f.engine.SetTickSource(&SteppingClock);
    int index = 0, calls = 0;
    do {
        f.engine.DrawFragList(list, &f.stroke, &f.info, &rect, &dirty, index, 3);
        ++calls;
    } while (index != 0 && calls < 100000);
    EXPECT_GT(calls, 1);
    int diff = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (!(dest.PixelGet(x, y) == once.PixelGet(x, y))) ++diff;
    EXPECT_EQ(diff, 0);
}

TEST(DovidBrushUpdate, UpdatesBlitWhatTheRendererDrew)
{
    StrokeFixture f(kBrushPen, 8);
    f.Add(40, 40);
    ASSERT_TRUE(f.UpdateCurrent(0));
    EXPECT_TRUE(f.rect.Inside(40, 40));
    EXPECT_TRUE(f.dirty.Tile(0, 0)->dirty);
    EXPECT_TRUE(f.engine.StrokeRect().Same(&f.rect));
    EXPECT_TRUE(f.engine.StrokeDirty().Tile(0, 0)->dirty);
    EXPECT_EQ(f.dest.PixelGet(40, 40).a, 255);
    EXPECT_EQ(f.dest.PixelGet(60, 40).a, 0);

    // The next samples cross into the next tile; the stroke rectangle grows with every blit.
    f.Add(140, 40);
    f.Add(150, 40);
    NRECT before = f.engine.StrokeRect();
    ASSERT_TRUE(f.UpdateCurrent(1));
    EXPECT_GT(f.engine.StrokeRect().width, before.width);
    EXPECT_TRUE(f.dirty.Tile(1, 0)->dirty);
    EXPECT_EQ(f.dest.PixelGet(100, 40).a, 255);

    // A kind whose renderer draws nothing yet blits nothing and reports it.
    StrokeFixture g(kBrushScatter, 8);
    g.Add(40, 40);
    EXPECT_FALSE(g.UpdateCurrent(0));
    EXPECT_TRUE(g.rect.IsNull());
    EXPECT_FALSE(g.dest.SomeTileColored());

    // The watercolour brush lays its paint down and blits it.
    StrokeFixture w(kBrushWC, 8);
    w.Add(40, 40);
    EXPECT_TRUE(w.UpdateCurrent(0));
    EXPECT_TRUE(w.rect.Inside(40, 40));
    EXPECT_GT(w.dest.PixelGet(40, 40).a, 0);
}

TEST(DovidBrushUpdate, OpacityFromPressure)
{
    // A pen whose opacity follows pressure scales the brush opacity; a unified layer takes its control's
    // value for both, the brush opacity being applied once by the unified blit.
    StrokeFixture f(kBrushPen, 10);
    f.brush.alpha = 0.8;
    f.brush.unified.strokes[0].opacityControl.enabled[CBrushInputControl::SourcePressure] = true;
    f.Add(50, 50, 0.5);
    f.UpdateAll();
    ASSERT_EQ(f.Frags().size(), 1u);
    const double g = f.brush.GammaOpacity(f.Frags()[0].stylus.pressure);
    EXPECT_DOUBLE_EQ(f.Frags()[0].opacity, 0.8 * g);
    EXPECT_DOUBLE_EQ(f.Frags()[0].pressAlpha, g);

    StrokeFixture u(kBrushUnified, 10);
    u.brush.alpha = 0.8;
    u.Add(50, 50, 0.5);
    u.UpdateAll();
    ASSERT_EQ(u.Frags().size(), 1u);
    const CDovidBrushFragment& d = u.Frags()[0];
    const double want =
        u.brush.unified.strokes[0].opacityControl.Get(u.brush.GammaOpacity(d.stylus.pressure), d.speed);
    EXPECT_DOUBLE_EQ(d.opacity, want);
    EXPECT_DOUBLE_EQ(d.pressAlpha, want);
}

TEST(DovidBrushUpdate, UpdateShapeWalksItsRangeOnly)
{
    StrokeFixture f(kBrushPen, 4);
    for (int i = 0; i < 5; ++i)
        f.Add(10 + 13 * i, 20);
    f.engine.UpdateShape(&f.stroke, &f.info, 1, 3, &f.rect, &f.dirty);
    EXPECT_FALSE(f.engine.Shape());
    ASSERT_FALSE(f.Frags().empty());
    EXPECT_EQ(f.Frags()[0].x, 23);
    bool second = false;
    for (const CDovidBrushFragment& d : f.Frags()) {
        EXPECT_GE(d.pointIndex, 1);
        EXPECT_LE(d.pointIndex, 2);
        second = second || d.pointIndex == 2;
    }
    EXPECT_TRUE(second);
}

// A unified bitmap tip takes its tip's x and y stretch as a path tip does: the picture is stretched along
// its own axes and then turned, through the whole stroke engine (the dab's size and stretch come from the
// stroke's own parameters), through the particle image and, below 30 pixels on a tri-linear brush,
// through the mip chain.
TEST(DovidBrushUpdate, UnifiedBitmapTipsTakeTheTipStretch)
{
    struct TRow
    {
        double size;
        bool triLinear;
        int tx, ty;
        double rot;
        int wantW, wantH;
    };
    const TRow rows[] = {{40, false, 100, 100, 0, 40, 40},   {40, false, 300, 100, 0, 120, 40},
                         {40, false, 100, 250, 0, 40, 100},  {40, false, 200, 200, 0, 80, 80},
                         {40, false, 300, 100, 90, 40, 120}, {20, true, 100, 100, 0, 20, 20},
                         {20, true, 300, 100, 0, 60, 20},    {20, true, 100, 300, 90, 60, 20}};
    CImage32 square(32, 32);
    square.Fill(TBpp32(0, 0, 0, 255));
    for (const TRow& row : rows) {
        SCOPED_TRACE(std::to_string(row.size) + " " + std::to_string(row.tx) + " x " +
                     std::to_string(row.ty) + " turned " + std::to_string(row.rot));
        StrokeFixture f(kBrushUnified, row.size);
        CStrokeMaterialMulti materials;
        ASSERT_TRUE(materials.Set(square, 0, 0));
        CBrushUnifiedStroke& layer = f.brush.unified.strokes[0];
        layer.SetMaterial(&materials);
        f.brush.unified.SetTriLinear(row.triLinear);
        CBrushUnifiedTip& tip = *layer.Tip(0);
        tip.SetType(CBrushUnifiedTip::kTypeBmp);
        tip.rotType = CBrushUnifiedTip::kRotNone;
        tip.rotDeg = row.rot;
        tip.transformX = row.tx;
        tip.transformY = row.ty;
        tip.SetDrawColorStroke(false);
        tip.SetDrawColor(CBrushUnifiedTip::kColorFore);
        f.info = CDovidBrushUpdateInfo(f.brush);
        f.Add(128, 128);
        ASSERT_TRUE(f.UpdateCurrent(0));
        int x0 = kSide, y0 = kSide, x1 = -1, y1 = -1;
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                if (f.dest.PixelGet(x, y).a >= 128) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << "nothing painted";
        EXPECT_NEAR(x1 - x0 + 1, row.wantW, 2);
        EXPECT_NEAR(y1 - y0 + 1, row.wantH, 2);
    }
}

namespace {

// Every field of a dab as (name, bits), the doubles bit for bit.
template <class F> void VisitDab(const CDovidBrushFragment& d, F&& field)
{
    auto real = [&](const char* name, double v) { field(name, std::bit_cast<uint64_t>(v)); };
    auto whole = [&](const char* name, int64_t v) { field(name, uint64_t(v)); };
    real("x", d.x);
    real("y", d.y);
    real("radius", d.radius);
    real("distance", d.distance);
    real("speed", d.speed);
    real("pressure", d.stylus.pressure);
    real("altitude", d.stylus.altitude);
    real("azimuth", d.stylus.azimuth);
    real("aux", d.stylus.aux);
    real("prevX", d.prevX);
    real("prevY", d.prevY);
    real("pointFraction", d.pointFraction);
    real("opacity", d.opacity);
    real("pressAlpha", d.pressAlpha);
    real("angle", d.angle);
    real("particleSize", d.particleSize);
    real("tipScaleX", d.tipScaleX);
    real("tipScaleY", d.tipScaleY);
    real("random0", d.random0);
    real("random1", d.random1);
    real("random2", d.random2);
    real("random3", d.random3);
    whole("oversample", d.oversample);
    whole("oversampleX", d.oversampleX);
    whole("oversampleY", d.oversampleY);
    whole("pointIndex", d.pointIndex);
    whole("dabIndex", d.dabIndex);
    whole("layerIndex", d.layerIndex);
    whole("symmNum", d.symmNum);
    whole("symmIndex", d.symmIndex);
    whole("mirror", d.mirror);
    whole("tipIndex", d.tipIndex);
    whole("first", d.first);
    whole("draw", d.draw);
    whole("rect", int64_t(d.rect.x) << 32 | uint32_t(d.rect.y));
    whole("rectSize", int64_t(d.rect.width) << 32 | uint32_t(d.rect.height));
}

// The names of the fields in which two dabs differ; empty when they agree.
std::string DabDiff(const CDovidBrushFragment& a, const CDovidBrushFragment& b)
{
    std::vector<uint64_t> bits;
    VisitDab(a, [&](const char*, uint64_t v) { bits.push_back(v); });
    std::string out;
    size_t k = 0;
    VisitDab(b, [&](const char* name, uint64_t v) {
        if (bits[k++] != v) out += std::string(" ") + name;
    });
    return out;
}

// A walk case's stroke: curved or straight, pressure on size and opacity at the given brush opacity, the
// tri-linear bitmap spacing.
void SetUpWalk(StrokeFixture& f, bool curve, bool controls, double alpha, bool triLinear)
{
    f.stroke.stroke.curve = curve;
    CBrushUnifiedStroke& s = f.brush.unified.strokes[0];
    if (controls) {
        s.sizeControl.enabled[CBrushInputControl::SourcePressure] = true;
        s.opacityControl.enabled[CBrushInputControl::SourcePressure] = true;
        f.brush.alpha = alpha;
    }
    if (triLinear) f.brush.unified.SetTriLinear(true);
}

// FNV-1a over every field of every dab.
uint64_t DabDigest(const std::vector<CDovidBrushFragment>& list)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const CDovidBrushFragment& d : list)
        VisitDab(d, [&](const char*, uint64_t v) {
            for (int b = 0; b < 64; b += 8)
                h = (h ^ ((v >> b) & 0xFF)) * 0x100000001b3ull;
        });
    return h;
}

} // namespace

// The walk fills the whole fragment only at the steps that lay a dab; the reference road fills it at every
// step. Their dab lists agree in every field, bit for bit: pens of small, middle and large radius, unified
// layers with pressure on size and opacity and with the tri-linear bitmap spacing, curves and straight
// strokes fed sample by sample, with pressure, tilt and speed changing along them, held (a mouse) or held
// in runs, so that some segments keep their radius inputs and the walk only tries places along them; and
// held along a meander whose legs come back past the last dabs, so that the way from the last dab turns to
// the other axis for a few steps only.
TEST(DovidBrushUpdate, WalkEqualsThePlainWalk)
{
    enum TPen { kChanging, kHeld, kRuns, kMeander };
    struct Case
    {
        int type;
        double size;
        bool curve;
        bool controls;
        bool triLinear;
        TPen pen = kChanging;
    };
    const Case cases[] = {
        {kBrushPen, 4, true, false, false},
        {kBrushPen, 20, false, true, false},
        {kBrushPen, 300, true, false, false},
        {kBrushUnified, 4, true, true, false},
        {kBrushUnified, 20, false, false, false},
        {kBrushUnified, 12, true, true, true},
        {kBrushEraser, 9, true, true, false},
        {kBrushPen, 4, true, false, false, kHeld},
        {kBrushUnified, 4, true, true, true, kHeld},
        {kBrushUnified, 20, false, false, true, kHeld},
        {kBrushUnified, 300, true, false, true, kHeld},
        {kBrushUnified, 12, true, true, true, kRuns},
        {kBrushUnified, 6, false, true, true, kRuns},
        {kBrushUnified, 200, false, false, true, kMeander},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.size << " " << c.curve << c.controls
                                        << c.triLinear << " pen " << c.pen);
        std::vector<CDovidBrushFragment> lists[2];
        for (int plain = 0; plain < 2; ++plain) {
            NRandomGuard random(7);
            StrokeFixture f(c.type, c.size);
            f.engine.plainWalk = plain == 1;
            SetUpWalk(f, c.curve, c.controls, 0.7, c.triLinear);
            for (int k = 0; k < 60; ++k) {
                const int before = f.stroke.stroke.Num();
                const double t = k * 0.37;
                CStrokePoint p(128 + 90 * std::sin(t), 128 + 80 * std::cos(1.3 * t) + (k % 3),
                               0.3 + 0.6 * std::fabs(std::sin(2.1 * t)));
                p.altitude = 0.5 + 0.4 * std::cos(t);
                p.azimuth = std::fmod(0.1 * k, 1.0);
                p.speed = std::fabs(std::sin(0.7 * t));
                if (c.pen == kHeld || c.pen == kMeander) {
                    p.pressure = 1;
                    p.speed = 0;
                }
                if (c.pen == kMeander) {
                    // Up 30, right 2, down 30, right 2.
                    const int loop = k / 4, leg = k % 4;
                    p.x = 40 + 4 * loop + (leg >= 2 ? 2 : 0);
                    p.y = leg == 1 || leg == 2 ? 70 : 40;
                } else if (c.pen == kRuns) {
                    p.pressure = 0.4 + 0.1 * (k / 8);
                    p.speed = 0.15 * (k / 8);
                }
                p.time = uint64_t(10 * k);
                f.stroke.stroke.points.push_back(p);
                f.UpdateCurrent(before);
                f.dirty.Clear();
            }
            // The walk fed sample by sample, then the whole stroke once more from its start.
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1) f.UpdateAll();
                for (int L = 0; L < CDovidBrush::kLayerNum; ++L)
                    lists[plain].insert(lists[plain].end(), f.Frags(L).begin(), f.Frags(L).end());
            }
        }
        ASSERT_GT(lists[0].size(), 20u);
        ASSERT_EQ(lists[0].size(), lists[1].size());
        for (size_t j = 0; j < lists[0].size(); ++j)
            ASSERT_EQ(DabDiff(lists[0][j], lists[1][j]), "") << "dab " << j;
    }
}

// The walk's dabs over a table of strokes, every field bit for bit, against digests taken from the walk as
// it stands: a faster walk must lay exactly the same dabs. Pens from radius 2 to 200, unified layers with
// pressure on size and opacity, the tri-linear spacing and a roller, curves and straight strokes fed sample
// by sample with pressure, tilt, speed and time changing, a pause (repeated samples) and a jump.
TEST(DovidBrushUpdate, WalkLaysTheDabsItAlwaysLaid)
{
    struct Case
    {
        int type;
        double size;
        bool curve;
        bool controls;
        bool triLinear;
        bool roller;
        uint64_t digest;
    };
    const Case cases[] = {
        {kBrushPen, 4, true, false, false, false, 704718473105700199ull},
        {kBrushPen, 20, true, false, false, false, 1009537728902259676ull},
        {kBrushPen, 100, false, true, false, false, 17312839266915595931ull},
        {kBrushPen, 400, true, false, false, false, 4168470965787683270ull},
        {kBrushUnified, 4, true, true, false, false, 552907652824351561ull},
        {kBrushUnified, 20, false, false, false, false, 8537485139927728712ull},
        {kBrushUnified, 12, true, true, true, false, 18434155975463162640ull},
        {kBrushUnified, 8, true, false, false, true, 8315064364890098462ull},
        {kBrushEraser, 9, true, true, false, false, 13430997779892485851ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << c.size << " " << c.curve << c.controls << c.triLinear << c.roller);
        NRandomGuard random(11);
        StrokeFixture f(c.type, c.size);
        SetUpWalk(f, c.curve, c.controls, 0.6, c.triLinear);
        if (c.roller) f.brush.unified.strokes[0].SetDraw(CBrushUnifiedStroke::kDrawRoller);
        std::vector<CDovidBrushFragment> all;
        for (int k = 0; k < 80; ++k) {
            const int before = f.stroke.stroke.Num();
            const double t = k * 0.29;
            CStrokePoint p(128 + 100 * std::sin(t), 128 + 90 * std::cos(1.7 * t),
                           0.2 + 0.7 * std::fabs(std::sin(t)));
            if (k >= 30 && k < 34) p = f.stroke.stroke.points.back(); // the pen rests
            if (k == 50) p.x += 60;                                   // and jumps
            p.altitude = 0.4 + 0.5 * std::cos(0.5 * t);
            p.azimuth = std::fmod(0.07 * k, 1.0);
            p.speed = std::fabs(std::sin(0.9 * t));
            p.time = uint64_t(8 * k);
            f.stroke.stroke.points.push_back(p);
            f.UpdateCurrent(before);
            f.dirty.Clear();
        }
        for (int L = 0; L < CDovidBrush::kLayerNum; ++L)
            all.insert(all.end(), f.Frags(L).begin(), f.Frags(L).end());
        ASSERT_GT(all.size(), 20u);
        EXPECT_EQ(DabDigest(all), c.digest) << all.size() << " dabs";
    }
}
