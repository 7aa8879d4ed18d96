#include "engine/dab/unified_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <set>
#include <vector>

#include "engine/dab/brush_draw.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "tests/engine/dab/brush_draw_rig.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using draw_test::TDrawRig;
using draw_test::Written;
using unified::TUnifiedDab;

namespace {

constexpr double kPi = std::numbers::pi;
using D = CDovidBrushDraw;

// A unified brush on the rig: one circle tip in the foreground colour, no rotation, drawing a dab of radius
// 6 at (40, 40).
struct TUnifiedRig : TDrawRig
{
    CStrokeMaterialMulti materials;

    explicit TUnifiedRig(int kind = 5, int side = 128) : TDrawRig(side, side)
    {
        brush.SetUnified();
        Tip().rotType = CBrushUnifiedTip::kRotNone;
        Tip().SetDrawColorStroke(false);
        Tip().SetDrawColor(CBrushUnifiedTip::kColorFore);
        Target(kind);
        Dab(40, 40, 6);
        Param();
        frag.first = true;
        info.foreColor = TBpp32(0, 0, 255, 255); // red
        info.backColor = TBpp32(255, 0, 0, 255); // blue
    }
    CBrushUnifiedStroke& Layer(int L = 0) { return brush.unified.strokes[L]; }
    CBrushUnifiedTip& Tip(int L = 0, int i = 0) { return *brush.unified.strokes[L].Tip(i); }
    // The dab's particle size, stretch and turn from the brush and the dab's radius, as the stroke
    // engine sets them.
    void Param() { D::GetParticleParam(&brush, &engine, &frag); }
    // An opaque black n x n bitmap tip.
    void BitmapTip(int n)
    {
        CImage32 tip(n, n);
        tip.Fill(TBpp32(0, 0, 0, 255));
        ASSERT_TRUE(materials.Set(tip, 0, 0));
        Layer().SetMaterial(&materials);
        Tip().SetType(CBrushUnifiedTip::kTypeBmp);
    }
    TUnifiedDab Setup(bool* ok = nullptr)
    {
        TUnifiedDab d;
        const bool r = unified::SetupDab(&engine, &frag, d);
        if (ok) *ok = r;
        return d;
    }
    bool DrawU() { return Draw(kBrushUnified); }
};

TEST(UnifiedTipIndex, ModesAndOrders)
{
    struct TRow
    {
        int mode, order;
        std::vector<int> want;
    };
    const TRow rows[] = {
        {CBrushUnifiedStroke::kIndexRepeat, 0, {0, 1, 2, 0, 1, 2, 0}},
        {CBrushUnifiedStroke::kIndexPad, 0, {0, 1, 2, 2, 2}},
        {CBrushUnifiedStroke::kIndexReflect, 0, {0, 1, 2, 1, 0, 1, 2}},
        {CBrushUnifiedStroke::kIndexReflect, 1, {2, 1, 0, 1, 2, 1, 0}},
        {CBrushUnifiedStroke::kIndexRepeat, 1, {2, 1, 0, 2}},
    };
    for (const TRow& row : rows) {
        CBrushUnifiedStroke s;
        while (s.TipNum() < 3)
            s.TipAdd();
        s.tipIndex = row.mode;
        s.tipOrder = row.order;
        for (size_t n = 0; n < row.want.size(); ++n)
            EXPECT_EQ(D::UnifiedTipIndex(int(n), 1, 0, 7, s), row.want[n]) << row.mode << " " << n;
    }
}

TEST(UnifiedTipIndex, RandomShuffleAndInput)
{
    CBrushUnifiedStroke s;
    while (s.TipNum() < 4)
        s.TipAdd();
    // Random: repeatable for one seed, every tip reachable, a zero weight never chosen.
    s.tipIndex = CBrushUnifiedStroke::kIndexRandom;
    s.Tip(2)->weight = 0;
    std::set<int> seen;
    for (int n = 0; n < 200; ++n) {
        const int e = D::UnifiedTipIndex(n, 1, 0, 99, s);
        EXPECT_EQ(e, D::UnifiedTipIndex(n, 1, 0, 99, s));
        seen.insert(e);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 3}));

    // Shuffle: each run of four draws is a permutation.
    s.tipIndex = CBrushUnifiedStroke::kIndexShuffle;
    srand(5);
    for (int run = 0; run < 3; ++run) {
        std::set<int> perm;
        for (int q = 0; q < 4; ++q)
            perm.insert(D::UnifiedTipIndex(run * 4 + q, 1, 0, 0, s));
        EXPECT_EQ(perm.size(), 4u);
    }

    // Input: the factor of the tip-index curve picks the tip; 0 the first, 1.0 the last.
    s.tipIndex = CBrushUnifiedStroke::kIndexInput;
    s.tipIndexControl.enabled[CBrushInputControl::SourcePressure] = true;
    s.tipIndexControl.Activate();
    EXPECT_EQ(D::UnifiedTipIndex(0, 0.0, 0, 0, s), 0);
    EXPECT_EQ(D::UnifiedTipIndex(0, 1.0, 0, 0, s), 3);
}

TEST(UnifiedHelpers, IntervalAlpha)
{
    struct TRow
    {
        double a, interval, want;
    };
    const TRow rows[] = {{0.5, 0.1, 1 - std::pow(0.5, 0.1)},
                         {1.0, 0.1, 1 - std::pow(0.001, 0.1)},
                         {0.5, 1.0, 0.5},
                         {0.3, 2.0, 0.3}};
    for (const TRow& r : rows) {
        double a = r.a;
        D::ApplyIntervalAlpha(a, r.interval);
        EXPECT_DOUBLE_EQ(a, r.want) << r.a << " " << r.interval;
    }
    double a = 0.5;
    D::ApplyIntervalAlpha(a, 0.1);
    EXPECT_NEAR(a, 0.067, 0.001);
    a = 1.0;
    D::ApplyIntervalAlpha(a, 0.1);
    EXPECT_NEAR(a, 0.499, 0.001);
}

TEST(UnifiedHelpers, RotationKinds)
{
    TUnifiedRig rig;
    rig.frag.prevX = 30;
    rig.frag.prevY = 30; // moving down-right at 45 degrees
    rig.frag.stylus.azimuth = 0.25;
    CBrushUnifiedTip& t = rig.Tip();
    t.rotType = CBrushUnifiedTip::kRotNone;
    EXPECT_DOUBLE_EQ(D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 1), 0);
    t.rotType = CBrushUnifiedTip::kRotAlong;
    EXPECT_DOUBLE_EQ(D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 1), -kPi / 4);
    t.rotType = CBrushUnifiedTip::kRotAzimuth;
    EXPECT_DOUBLE_EQ(D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 1), -2 * kPi * 0.25 - kPi);
    t.rotType = CBrushUnifiedTip::kRotNone;
    t.rotDeg = 90;
    EXPECT_DOUBLE_EQ(D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 1), -kPi / 2);
    // The per-stroke turn is the same for every dab of a seed; the per-dab turn differs from dab to dab.
    t.rotDeg = 0;
    t.rotStrokeRandomPer = 100;
    const double a = D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 7);
    EXPECT_DOUBLE_EQ(D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 7), a);
    t.rotRandomPer = 100;
    srand(3);
    const double b = D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 7);
    EXPECT_NE(b, D::GetUnifiedRotate(&rig.brush, &rig.frag, 0, 7));
    EXPECT_LE(std::abs(b - a), kPi);
}

TEST(UnifiedHelpers, FlatOrMaterialColour)
{
    CBrushUnifiedStroke s;
    CBrushUnifiedTip t;
    // A tip on the layer's colour follows the layer's source, one with its own colour its own.
    EXPECT_TRUE(D::ApplyColorTip(s, t));
    s.SetDrawColor(CBrushUnifiedTip::kColorMat);
    EXPECT_FALSE(D::ApplyColorTip(s, t));
    t.SetDrawColorStroke(false);
    EXPECT_TRUE(D::ApplyColorTip(s, t));
    t.SetDrawColor(CBrushUnifiedTip::kColorMat);
    EXPECT_FALSE(D::ApplyColorTip(s, t));
}

// The walk's particle step for a unified brush: tip by the layer's index mode, size and stretch from the
// tip, the rotation, four jitter values, and the throw of a scattering layer.
TEST(UnifiedHelpers, ParticleParam)
{
    TUnifiedRig rig;
    CBrushUnifiedStroke& s = rig.Layer();
    while (s.TipNum() < 3)
        s.TipAdd();
    s.tipIndex = CBrushUnifiedStroke::kIndexReflect;
    for (int i = 0; i < 3; ++i) {
        s.Tip(i)->rotType = CBrushUnifiedTip::kRotNone;
        s.Tip(i)->mul = 50 * (i + 1);
        s.Tip(i)->transformX = 200;
    }
    const int want[] = {0, 1, 2, 1, 0};
    for (int n = 0; n < 5; ++n) {
        CDovidBrushFragment f = rig.frag;
        f.radius = 10;
        f.dabIndex = n;
        srand(4);
        D::GetParticleParam(&rig.brush, &rig.engine, &f);
        EXPECT_EQ(f.tipIndex, want[n]) << n;
        EXPECT_DOUBLE_EQ(f.particleSize, 20.0 * 50 * (want[n] + 1) / 100) << n;
        EXPECT_DOUBLE_EQ(f.tipScaleX, f.particleSize * 2) << n;
        EXPECT_DOUBLE_EQ(f.x, rig.frag.x);
        // The rotation's NRand and FRand come first, then the four jitter values.
        srand(4);
        NRand();
        FRand();
        EXPECT_DOUBLE_EQ(f.random0, FRand());
    }
    s.scatter = true;
    s.scatterRandomPer = 0;
    CDovidBrushFragment f = rig.frag;
    f.radius = 10;
    D::GetParticleParam(&rig.brush, &rig.engine, &f);
    EXPECT_DOUBLE_EQ(f.particleSize, 20.0 * 0.5 * 0.5);
    EXPECT_LE(std::hypot(f.x - rig.frag.x, f.y - rig.frag.y), 10.0 + 1e-9);
}

// Size, offset and opacity of one dab from the stroke layer, its tip and the pen.
TEST(UnifiedSetup, SizeOffsetOpacity)
{
    struct TRow
    {
        int mul, tx, ty;
        double ofsX, ofsY; // percent of the layer size
        int tipOpacity;
        double layerOpacity, fragOpacity;
        double r, rx, ry, px, py;
        int a;
    };
    // clang-format off
    const TRow rows[] = {
        {100, 100, 100,   0,   0, 100, 1.0, 1.0,  10, 10, 10, 40, 40, 65535},
        { 50, 200, 100,   0,   0, 100, 1.0, 1.0,   5, 10,  5, 40, 40, 65535},
        {100, 100,  50,  50, -25, 100, 1.0, 1.0,  10, 10,  5, 50, 35, 65535},
        {100, 100, 100,   0,   0,  50, 0.5, 1.0,  10, 10, 10, 40, 40, 16383},
        {100, 100, 100,   0,   0, 100, 1.0, 0.5,  10, 10, 10, 40, 40, 32767},
    };
    // clang-format on
    for (const TRow& row : rows) {
        TUnifiedRig rig;
        rig.brush.SetSize(20, true);
        rig.Dab(40, 40, 10);
        rig.frag.opacity = row.fragOpacity;
        CBrushUnifiedTip& t = rig.Tip();
        t.mul = row.mul;
        t.transformX = row.tx;
        t.transformY = row.ty;
        t.opacity = row.tipOpacity;
        rig.Layer().opacity = row.layerOpacity;
        rig.Layer().ofsXPer = row.ofsX;
        rig.Layer().ofsYPer = row.ofsY;
        bool ok = false;
        const TUnifiedDab d = rig.Setup(&ok);
        ASSERT_TRUE(ok);
        EXPECT_DOUBLE_EQ(d.r, row.r) << row.mul;
        EXPECT_DOUBLE_EQ(d.rx, row.rx) << row.mul;
        EXPECT_DOUBLE_EQ(d.ry, row.ry) << row.mul;
        EXPECT_DOUBLE_EQ(d.px, row.px) << row.ofsX;
        EXPECT_DOUBLE_EQ(d.py, row.py) << row.ofsY;
        EXPECT_EQ(d.a, row.a) << row.tipOpacity << " " << row.fragOpacity;
        // The update rectangle is the centre pixel grown by trunc(2 + r).
        const int g = int(2 + row.r);
        EXPECT_EQ(draw_test::Box(rig.frag.rect),
                  draw_test::Box(NRECT(int(row.px) - g, int(row.py) - g, 2 * g + 1, 2 * g + 1)));
    }
}

// A pen layer's tile redraw picks the dabs of a tile by FragmentRect: it holds every pixel a unified dab
// paints when the layer's offset, the tip's size multiplier or its stretch (a bitmap tip turned 45
// degrees, which reaches its corners) carry the dab past the plain square of the fragment's radius.
TEST(UnifiedSetup, FragmentRectHoldsEveryPaintedPixel)
{
    struct TRow
    {
        bool bitmap;
        int mul, tx, ty;
        double ofsX, ofsY, rot;
    };
    const TRow rows[] = {{false, 100, 100, 100, 60, -45, 0},
                         {false, 250, 100, 100, 0, 0, 0},
                         {false, 180, 100, 100, -40, 30, 0},
                         {true, 100, 300, 100, 50, 40, 45},
                         {true, 150, 100, 250, 35, 20, 30}};
    for (const TRow& row : rows) {
        TUnifiedRig rig(5, 256);
        rig.brush.SetSize(20, true);
        if (row.bitmap) rig.BitmapTip(32);
        rig.Dab(128, 128, 10);
        CBrushUnifiedTip& t = rig.Tip();
        t.mul = row.mul;
        t.transformX = row.tx;
        t.transformY = row.ty;
        t.rotDeg = row.rot;
        rig.Layer().ofsXPer = row.ofsX;
        rig.Layer().ofsYPer = row.ofsY;
        rig.Param();
        ASSERT_TRUE(rig.DrawU()) << row.mul << " " << row.ofsX;
        const CImageTile64& K = rig.density.densU64[0];
        int x0 = K.width, y0 = K.height, x1 = -1, y1 = -1;
        for (int y = 0; y < K.height; ++y)
            for (int x = 0; x < K.width; ++x)
                if (K.PixelGet(x, y).a) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        ASSERT_GE(x1, x0) << "nothing painted";
        const NRECT painted(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        const NRECT reach = D::FragmentRect(&rig.engine, &rig.frag, 0);
        EXPECT_EQ(draw_test::Box(NRECT::And(&painted, &reach)), draw_test::Box(painted))
            << row.mul << " " << row.tx << " " << row.ofsX << " reach " << reach.x << "," << reach.y << " "
            << reach.width;
        // The plain square of radius 10 around (128, 128) misses part of every one of these dabs.
        const NRECT plain(116, 116, 24, 24);
        EXPECT_NE(draw_test::Box(NRECT::And(&painted, &plain)), draw_test::Box(painted))
            << row.mul << " " << row.tx << " " << row.ofsX;
    }
}

TEST(UnifiedSetup, PathTipIsFittedToTheStretchedDab)
{
    TUnifiedRig rig;
    rig.Dab(40, 40, 10);
    CBrushUnifiedTip& t = rig.Tip();
    t.SetType(CBrushUnifiedTip::kTypePath);
    t.path.SetDefault(true);
    ASSERT_TRUE(t.path.enabled);
    t.mul = 50;
    t.transformX = 200;
    std::vector<std::vector<CVector2<double>>> unit;
    t.path.path.ExportVertex(unit);
    auto box = [](const std::vector<std::vector<CVector2<double>>>& lists, double& w, double& h) {
        double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
        for (const auto& l : lists)
            for (const auto& p : l) {
                x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
                y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
            }
        w = x1 - x0;
        h = y1 - y0;
    };
    double uw = 0, uh = 0, w = 0, h = 0;
    box(unit, uw, uh);
    const TUnifiedDab d = rig.Setup();
    EXPECT_DOUBLE_EQ(d.r, 5);
    box(d.points, w, h);
    EXPECT_NEAR(w, 20 * uw, 1e-9);
    EXPECT_NEAR(h, 10 * uh, 1e-9);
    EXPECT_TRUE(rig.DrawU());
    EXPECT_TRUE(Written(rig.density.densU64[0]));
}

// Mono or colour by target kind, destination and eraser, and which working image the dab reaches.
TEST(UnifiedSetup, ModeByTargetKind)
{
    struct TRow
    {
        int kind;
        CBrushUnified::TDest dest;
        bool eraser;
        bool mono;
    };
    const TRow rows[] = {
        {1, CBrushUnified::kDestColor, false, true},  {2, CBrushUnified::kDestColor, false, false},
        {3, CBrushUnified::kDestColor, false, true},  {4, CBrushUnified::kDestColor, false, false},
        {5, CBrushUnified::kDestColor, false, false}, {5, CBrushUnified::kDestMono, false, true},
        {4, CBrushUnified::kDestColor, true, true},   {3, CBrushUnified::kDestLayer, false, true},
        {5, CBrushUnified::kDestLayer, false, false},
    };
    for (const TRow& row : rows) {
        TUnifiedRig rig(row.kind);
        rig.brush.unified.SetDest(row.dest);
        rig.brush.unified.SetEraser(row.eraser);
        const TUnifiedDab d = rig.Setup();
        EXPECT_EQ(d.monoNormal, row.mono) << row.kind << " " << row.dest;
        EXPECT_EQ(d.colorNormal, !row.mono) << row.kind << " " << row.dest;
        EXPECT_FALSE(d.monoRoller || d.colorRoller);
        TUnifiedRig draw(row.kind);
        draw.brush.unified.SetDest(row.dest);
        draw.brush.unified.SetEraser(row.eraser);
        EXPECT_TRUE(draw.DrawU());
        EXPECT_EQ(Written(draw.density.densU16[0]), row.mono) << row.kind;
        EXPECT_EQ(Written(draw.density.densU64[0]), !row.mono) << row.kind;
    }
}

TEST(UnifiedSetup, DestinationLayerDrawsOnlyStrokeLayerZero)
{
    for (int L = 0; L < 3; ++L) {
        TUnifiedRig rig(5);
        rig.brush.unified.SetDest(CBrushUnified::kDestLayer);
        rig.Layer(L).SetEnabled(true);
        rig.Layer(L).Tip(0)->rotType = CBrushUnifiedTip::kRotNone;
        rig.frag.layerIndex = L;
        EXPECT_EQ(rig.DrawU(), L == 0) << L;
        EXPECT_FALSE(Written(rig.density.densU64[1]));
        EXPECT_FALSE(Written(rig.density.densU64[2]));
    }
}

TEST(UnifiedSetup, TriLinearLevels)
{
    struct TRow
    {
        double size;
        int level;
        double scale, mix;
    };
    const TRow rows[] = {{64, 3, 1.0, 0.0}, {60, 3, 0.9375, 0.125}, {300, 0, 300.0 / 512, 0.828125}};
    for (const TRow& r : rows) {
        int level = -1;
        double scale = 0;
        unified::TriLinearLevel(r.size / 512, level, scale);
        EXPECT_EQ(level, r.level) << r.size;
        EXPECT_DOUBLE_EQ(scale, r.scale) << r.size;
        EXPECT_NEAR((1 - scale) * 2, r.mix, 1e-9) << r.size;
    }
    int level = 0;
    double scale = 0;
    unified::TriLinearLevel(0.5 / 1024, level, scale);
    EXPECT_EQ(level, 10);
    EXPECT_DOUBLE_EQ(scale, 0.5);
}

// Colour sources: the stroke colour, the tip's own fore, back and fixed colours, the gradient (activated
// or not) and the tip's colour jitter, repeatable for one seed of the C generator.
TEST(UnifiedColor, Sources)
{
    TUnifiedRig rig;
    CBrushUnifiedTip& t = rig.Tip();
    t.SetDrawColorStroke(true);
    EXPECT_EQ(rig.Setup().color, rig.engine.StrokeColor(0));
    t.SetDrawColorStroke(false);
    t.SetDrawColor(CBrushUnifiedTip::kColorFore);
    EXPECT_EQ(rig.Setup().color, Bpp64(rig.info.foreColor));
    t.SetDrawColor(CBrushUnifiedTip::kColorBG);
    EXPECT_EQ(rig.Setup().color, Bpp64(rig.info.backColor));
    t.SetDrawColor(CBrushUnifiedTip::kColorSpec);
    t.colorSpec = TBpp32(10, 20, 30, 255);
    EXPECT_EQ(rig.Setup().color, Bpp64(TBpp32(10, 20, 30, 255)));

    t.SetDrawColor(CBrushUnifiedTip::kColorFore);
    t.colorJitter.hue = 60;
    srand(11);
    const TBpp64 j1 = rig.Setup().color;
    srand(11);
    const TBpp64 j2 = rig.Setup().color;
    EXPECT_EQ(j1, j2);
    EXPECT_NE(j1, Bpp64(rig.info.foreColor));
}

TEST(UnifiedColor, GradientPaintsTheGradientActivatedOrNot)
{
    for (bool activated : {true, false}) {
        TUnifiedRig rig;
        rig.Tip().SetDrawColorStroke(true);
        CBrushUnifiedStroke& s = rig.Layer();
        s.SetDrawColor(CBrushUnifiedTip::kColorGrad);
        s.grad.AddAnchor(TBpp32(0, 255, 0, 255), 1.0, CGradMapMaker::InterpLinear, 0.0); // green
        s.grad.AddAnchor(TBpp32(0, 255, 0, 255), 1.0, CGradMapMaker::InterpLinear, 1.0);
        if (activated) rig.brush.Activate(rig.info.foreColor, rig.info.backColor);
        const TUnifiedDab d = rig.Setup();
        EXPECT_EQ(d.color.a, 65535) << activated;
        EXPECT_EQ(d.color.g, 65535) << activated;
        EXPECT_EQ(d.color.r, 0) << activated;
        ASSERT_TRUE(rig.DrawU());
        const TBpp64 p = rig.density.densU64[0].PixelGet(40, 40);
        EXPECT_EQ(p.g, 65535) << activated;
        EXPECT_EQ(p.a, 65535) << activated;
    }
}

// Watercolour mixing with the paint under the dab: red dabs over a blue layer pick up blue; over nothing
// with a transparent colour the dab draws nothing.
TEST(UnifiedColor, WatercolourMixesWithTheCanvas)
{
    TUnifiedRig rig(5);
    rig.brush.unified.SetDest(CBrushUnified::kDestLayer);
    rig.Layer().SetMixColor(CBrushUnifiedStroke::kMixWC);
    test::FillRect(rig.dest64, NRECT(0, 0, 128, 128), Bpp64(TBpp32(255, 0, 0, 255)));
    rig.Tip().SetDrawColorStroke(false);
    rig.Tip().SetDrawColor(CBrushUnifiedTip::kColorFore);
    const TUnifiedDab d = rig.Setup();
    EXPECT_TRUE(d.wcMix);
    EXPECT_GT(d.color.b, d.color.r);
    EXPECT_GT(d.color.r, 0);
    EXPECT_EQ(d.color.a, 65535);

    TUnifiedRig empty(5);
    empty.brush.unified.SetDest(CBrushUnified::kDestLayer);
    empty.Layer().SetMixColor(CBrushUnifiedStroke::kMixWC);
    empty.Layer().wcWater = 100; // the alpha comes from the canvas alone
    empty.Tip().SetDrawColorStroke(false);
    empty.Tip().SetDrawColor(CBrushUnifiedTip::kColorFore);
    empty.info.foreColor = TBpp32(0, 0, 255, 0);
    EXPECT_FALSE(empty.DrawU());
    EXPECT_FALSE(Written(empty.density.densU64[0]));
}

TEST(UnifiedStages, CircleAndBitmapTipsDrawCoverage)
{
    // A circle dab in mono, a bitmap dab through the mip chain (below 30 pixels) and through the
    // particle image (30 and above), an empty tip that places nothing but reports drawn.
    for (int tipKind : {0, 1, 2, 3}) {
        TUnifiedRig rig(3, 128);
        if (tipKind == 1 || tipKind == 2) {
            rig.BitmapTip(32);
            rig.Dab(40, 40, tipKind == 1 ? 6 : 20);
            rig.Param();
        }
        if (tipKind == 3) rig.Tip().SetType(CBrushUnifiedTip::kTypeEmpty);
        EXPECT_TRUE(rig.DrawU()) << tipKind;
        if (tipKind == 3) {
            EXPECT_FALSE(Written(rig.density.densU16[0]));
            continue;
        }
        EXPECT_EQ(rig.density.densU16[0].PixelGet(40, 40), 65535) << tipKind;
        EXPECT_EQ(rig.density.densU16[0].PixelGet(40, 70), 0) << tipKind;
    }
}

// Colour dabs into the colour image: a bitmap tip in the foreground colour or in its material's own
// colours (black), through the mip chain and through the particle image, and a roller laying it.
TEST(UnifiedStages, ColourStagesPaintTheColourImage)
{
    struct TRow
    {
        bool material, roller;
        double size;
        TBpp64 want;
    };
    const TBpp64 red = Bpp64(TBpp32(0, 0, 255, 255)), black = Bpp64(TBpp32(0, 0, 0, 255));
    const TRow rows[] = {{false, false, 12, red},  {false, false, 40, red}, {true, false, 12, black},
                         {true, false, 40, black}, {false, true, 0, red},   {true, true, 0, black}};
    for (const TRow& row : rows) {
        TUnifiedRig rig(5);
        rig.BitmapTip(32);
        if (!row.roller) {
            rig.Dab(40, 40, row.size / 2);
            rig.Param();
        }
        if (row.material) rig.Tip().SetDrawColor(CBrushUnifiedTip::kColorMat);
        int x = 40;
        if (row.roller) {
            rig.Layer().SetDraw(CBrushUnifiedStroke::kDrawRoller);
            rig.engine.ResetRollers(1);
            for (double px : {20.0, 40.0}) {
                rig.Dab(px, 60, 8);
                rig.DrawU();
            }
            rig.Dab(60, 60, 8);
            x = 30;
        }
        ASSERT_TRUE(rig.DrawU()) << row.material << row.roller << row.size;
        EXPECT_EQ(rig.density.densU64[0].PixelGet(x, row.roller ? 60 : 40), row.want)
            << row.material << row.roller << row.size;
        EXPECT_FALSE(Written(rig.density.densU16[0]));
    }
}

TEST(UnifiedStages, TakenScatterPointIsSkipped)
{
    TUnifiedRig rig(3);
    rig.Layer().scatter = true;
    rig.Layer().scatterPoint = true;
    test::Put(rig.density.densU16[0], 42, 40, TBpp16(100));
    EXPECT_FALSE(rig.DrawU());
    rig.density.densU16[0].Clear();
    EXPECT_TRUE(rig.DrawU());
}

// Smudge and blur on a colour layer painted onto directly: the dab goes into D only; smudge turns it into
// colour and clears D, blur keeps D; protect-alpha keeps K's alpha in both.
TEST(UnifiedStages, SmudgeAndBlur)
{
    for (auto mix : {CBrushUnifiedStroke::kMixSmudge, CBrushUnifiedStroke::kMixBlur})
        for (bool protect : {false, true}) {
            TUnifiedRig rig(5);
            rig.density.densUG.Resize(128, 128);
            rig.engine.Buffer().densUG = &rig.density.densUG;
            rig.brush.unified.SetDest(CBrushUnified::kDestLayer);
            rig.Layer().SetMixColor(mix);
            rig.engine.SetProtectAlpha(protect);
            // Left half blue and opaque, right half red at half alpha; the dab moves right to left.
            test::FillRect(rig.dest64, NRECT(0, 0, 40, 128), Bpp64(TBpp32(255, 0, 0, 255)));
            test::FillRect(rig.dest64, NRECT(40, 0, 88, 128), Bpp64(TBpp32(0, 0, 255, 128)));
            rig.frag.prevX = 44;
            rig.frag.prevY = 40;
            ASSERT_TRUE(rig.DrawU());
            const bool smudge = mix == CBrushUnifiedStroke::kMixSmudge;
            EXPECT_EQ(Written(rig.density.densU16[0]), !smudge) << mix;
            const TBpp64 before = rig.dest64.PixelGet(41, 40);
            const TBpp64 after = rig.density.densU64[0].PixelGet(41, 40);
            EXPECT_NE(after, before) << mix << " " << protect;
            if (protect) {
                EXPECT_EQ(after.a, before.a) << mix;
            }
        }
}

// A roller: three dabs along a line build the first quad; a layer without material draws nothing; the
// draw count stops the roller; a flipped dab maps the strip upside down.
struct TRollerRig : TUnifiedRig
{
    explicit TRollerRig(int mirror = 0) : TUnifiedRig(3, 128)
    {
        Layer().SetDraw(CBrushUnifiedStroke::kDrawRoller);
        // The tip's top half is ink, its bottom half empty.
        CImage32 tip(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                tip.PixelSet(x, y, y < 8 ? TBpp32(0, 0, 0, 255) : TBpp32(255, 255, 255, 0));
        materials.Set(tip, 0, 0);
        Layer().SetMaterial(&materials);
        Tip().SetType(CBrushUnifiedTip::kTypeBmp);
        engine.ResetRollers(1);
        frag.mirror = mirror;
    }
    int Step(double x)
    {
        Dab(x, 60, 8);
        return DrawU();
    }
};

TEST(UnifiedStages, RollerSteps)
{
    TRollerRig rig;
    EXPECT_FALSE(rig.Step(20));
    EXPECT_FALSE(rig.Step(40));
    EXPECT_TRUE(rig.Step(60));
    EXPECT_TRUE(Written(rig.density.densU16[0]));
    EXPECT_GT(rig.engine.Roller(0, 0)->total, 0);

    TRollerRig none;
    none.Layer().SetMaterial(nullptr);
    none.Step(20);
    none.Step(40);
    EXPECT_FALSE(none.Step(60));
    EXPECT_FALSE(Written(none.density.densU16[0]));

    TRollerRig counted;
    while (counted.Layer().TipNum() < 3)
        counted.Layer().TipAdd()->SetType(CBrushUnifiedTip::kTypeBmp);
    counted.Layer().tipDrawCount = 2;
    counted.Step(20);
    counted.Step(40);
    counted.engine.Roller(0, 0)->total = 5.9;
    EXPECT_TRUE(counted.Step(60));
    counted.engine.Roller(0, 0)->total = 6;
    EXPECT_FALSE(counted.Step(80));

    // The quad runs left to right above and below y = 60; ink lands on one side, flipped on the other.
    TRollerRig up(0), down(1);
    for (double x : {20.0, 40.0, 60.0}) {
        up.Step(x);
        down.Step(x);
    }
    auto side = [](const TRollerRig& r, int y0, int y1) {
        int64_t sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 20; x < 40; ++x)
                sum += r.density.densU16[0].PixelGet(x, y);
        return sum;
    };
    const int64_t upA = side(up, 52, 60), upB = side(up, 61, 69);
    const int64_t downA = side(down, 52, 60), downB = side(down, 61, 69);
    EXPECT_NE(upA > upB, downA > downB);
}

// A roller of one bitmap tip keeps its strip from dab to dab and builds it again when the tip's reduction
// level changes: what it lays equals what a strip built afresh at every dab lays, pixel for pixel, for the
// coverage of a mono target and the colour of a colour target, in the paint colour and in the material's.
TEST(UnifiedStages, KeptRollerStripLaysWhatAFreshStripLays)
{
    struct TRow
    {
        int kind;
        bool material;
    };
    const TRow rows[] = {{3, false}, {5, false}, {5, true}};
    // Radii that move between the tip's reduction levels and back.
    const double radii[] = {8, 8, 8, 3, 3, 3, 12, 12, 2, 2, 8, 8};
    for (const TRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " " << row.material);
        std::vector<uint64_t> laid[2];
        for (int fresh = 0; fresh < 2; ++fresh) {
            TUnifiedRig rig(row.kind, 128);
            rig.Layer().SetDraw(CBrushUnifiedStroke::kDrawRoller);
            CImage32 tip(32, 32);
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    tip.PixelSet(x, y, TBpp32(uint8_t(8 * x), 0, uint8_t(255 - 8 * y), uint8_t(40 + 6 * y)));
            ASSERT_TRUE(rig.materials.Set(tip, 0, 0));
            rig.Layer().SetMaterial(&rig.materials);
            rig.Tip().SetType(CBrushUnifiedTip::kTypeBmp);
            if (row.material) rig.Tip().SetDrawColor(CBrushUnifiedTip::kColorMat);
            rig.engine.ResetRollers(1);
            int drawn = 0;
            for (size_t k = 0; k < std::size(radii); ++k) {
                if (fresh) {
                    rig.engine.Roller(0, 0)->strip8.source = nullptr;
                    rig.engine.Roller(0, 0)->strip32.source = nullptr;
                }
                rig.Dab(10 + 9.5 * double(k), 60 + 3 * std::sin(double(k)), radii[k]);
                drawn += rig.DrawU() ? 1 : 0;
            }
            ASSERT_GT(drawn, 6);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    laid[fresh].push_back(row.kind == 3 ? rig.density.densU16[0].PixelGet(x, y)
                                                        : rig.density.densU64[0].PixelGet(x, y).Word());
        }
        ASSERT_NE(std::count(laid[0].begin(), laid[0].end(), 0u), int64_t(laid[0].size()));
        for (size_t j = 0; j < laid[0].size(); ++j)
            ASSERT_EQ(laid[0][j], laid[1][j]) << "pixel " << j % 128 << ", " << j / 128;
    }
}

// A stroke through the stroke engine onto a 32-bit layer paints along its path and nowhere else.
TEST(UnifiedStroke, PaintsALayerThroughTheStrokeEngine)
{
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(128, 128, kLayer32Bpp);
    doc.SetActive(0);
    doc.UpdateCopy();
    CDovidBrushDensity density(128, 128);
    CBrushInfo record;
    record.SetUnified();
    record.SetSize(8, true);
    record.alpha = 1.0;
    CBrushStroke stroke;
    stroke.SetInfo(&record);
    CDovidBrushUpdateInfo update(record);
    update.foreColor = TBpp32(0, 0, 255, 255);
    CDovidBrush engine;
    engine.SetCanvas(128, 128, 600, 0, 1);
    engine.SetType(kBrushUnified);
    CDovidLayer* layer = doc.ActiveLayer();
    engine.Set32(&doc, &layer->Img32(), &doc.copy32, nullptr, &density);
    stroke.stroke.Add(CStrokePoint(20, 30, 1.0));
    stroke.stroke.Add(CStrokePoint(100, 30, 1.0));
    NRECT rect;
    CDirtyRect dirty;
    dirty.Resize(128, 128, 128, true);
    EXPECT_TRUE(engine.UpdateAll(&stroke, &update, &rect, &dirty));
    const TBpp32 mid = layer->Img32().PixelGet(60, 30);
    EXPECT_EQ(mid.r, 255);
    EXPECT_EQ(mid.a, 255);
    EXPECT_EQ(layer->Img32().PixelGet(60, 60).a, 0);
    EXPECT_EQ(layer->Img32().PixelGet(5, 30).a, 0);
}

} // namespace
