#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/dab/brush_draw.h"
#include "engine/unified/material.h"
#include "tests/engine/dab/brush_draw_rig.h"

using namespace vesk;
using draw_test::TDrawRig;

namespace {

constexpr double kPi = std::numbers::pi;

// How many values of the C library's generator a call used, by replaying the sequence from a seed.
template <class F> int RandDraws(F&& call)
{
    srand(99);
    call();
    const int next = rand();
    srand(99);
    for (int k = 0; k < 64; ++k)
        if (rand() == next) return k;
    return -1;
}

// An opaque black square tip of side n (density 255 inside), optionally with its right half white.
void SetTip(CStrokeMaterialMulti& materials, int n, bool leftHalfOnly = false, int slot = 0)
{
    CImage32 tip(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            tip.PixelSet(x, y,
                         leftHalfOnly && x >= n / 2 ? TBpp32(255, 255, 255, 255) : TBpp32(0, 0, 0, 255));
    ASSERT_TRUE(materials.Set(tip, slot, 0));
}

// A particle rig: a bitmap brush with a 9 x 9 tip, the dab centred so that its 11 x 11 particle starts
// at (45, 45) on whole pixels.
struct TParticleRig : TDrawRig
{
    CStrokeMaterialMulti materials;

    explicit TParticleRig(TBrushType type = kBrushBitmap, int side = 128) : TDrawRig(side, side)
    {
        brush.SetType(type);
        for (auto& s : brush.property.slots)
            s.value = 0;
        SetTip(materials, 9);
        brush.unified.strokes[0].SetMaterial(&materials);
        Dab(50.5, 50.5, 4.5);
        frag.particleSize = 9;
        frag.angle = 0;
    }
    // Paints the particle's shape in the foreground colour (bitmap slot 4, scatter slot 6).
    void ApplyColour() { brush.property.slots[brush.Type() == kBrushBitmap ? 4 : 6].value = 1; }
};

TEST(Particle, SizesAreOddAndATinyTipGivesThreeByThree)
{
    TParticleRig rig;
    CStrokeMaterialMulti one;
    SetTip(one, 1);
    rig.brush.unified.strokes[0].SetMaterial(&one);
    rig.frag.particleSize = 1;
    CDovidBrushDraw::CParticle p;
    ASSERT_TRUE(CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, true, p, false, true));
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 3);
    ASSERT_TRUE(p.mono);
    EXPECT_EQ(p.mono->Width(), 3);

    rig.brush.unified.strokes[0].SetMaterial(&rig.materials);
    for (const double size : {0.3, 2.0, 4.5, 8.0, 13.7, 40.0})
        for (const double angle : {0.0, 0.4, kPi / 4, 2.0, -1.1}) {
            rig.frag.particleSize = size;
            rig.frag.angle = angle;
            CDovidBrushDraw::CParticle q;
            ASSERT_TRUE(
                CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, false, q, true, true));
            EXPECT_EQ(q.width % 2, 1) << size << " " << angle;
            EXPECT_EQ(q.height % 2, 1) << size << " " << angle;
            EXPECT_FALSE(q.colour); // measured only
        }
}

TEST(Particle, HalfScaleUsesTheFirstReducedLevelAtFullSize)
{
    // A 7 x 7 tip at 30 degrees: level 1 (4 x 4) at scale 1 and level 0 at scale 0.5 give different boxes.
    TParticleRig rig;
    CStrokeMaterialMulti seven;
    SetTip(seven, 7);
    rig.brush.unified.strokes[0].SetMaterial(&seven);
    rig.frag.angle = kPi / 6;
    int w1 = 0, h1 = 0, w0 = 0, h0 = 0;
    CDovidBrushDraw::GetParticleSize(4, 4, 1.0, kPi / 6, w1, h1);
    CDovidBrushDraw::GetParticleSize(7, 7, 0.5, kPi / 6, w0, h0);
    ASSERT_NE(w1, w0);
    const auto width = [&](double size, bool aa) {
        rig.frag.particleSize = size;
        CDovidBrushDraw::CParticle p;
        EXPECT_TRUE(CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, true, p, false, aa));
        return p.width;
    };
    EXPECT_EQ(width(3.5, true), w1);
    EXPECT_EQ(width(3.5, false), w0); // without anti-aliasing always level 0
    EXPECT_EQ(width(3.5 * 1.0001, true), w0);
}

TEST(Particle, PlacementMirroringAndTheMissingMaterial)
{
    TParticleRig rig;
    rig.engine.SetLayerOfs(10, 20);
    CDovidBrushDraw::CParticle p;
    ASSERT_TRUE(CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, true, p, false, true));
    EXPECT_EQ(draw_test::Box(NRECT(p.x, p.y, p.width, p.height)), draw_test::Box(NRECT(45, 45, 11, 11)));
    EXPECT_EQ(p.maskX, -55);
    EXPECT_EQ(p.maskY, -65);
    // The tip's 9 x 9 square lands inside the margin.
    for (int x = 1; x < 9; ++x)
        EXPECT_EQ(p.mono->PixelGet(x, 5), 255) << x;
    EXPECT_LT(p.mono->PixelGet(0, 5), 255);
    EXPECT_EQ(p.mono->PixelGet(10, 5), 0);

    // A tip painted on its left half only shows on the right when mirrored left to right.
    CStrokeMaterialMulti half;
    SetTip(half, 9, true);
    rig.brush.unified.strokes[0].SetMaterial(&half);
    for (const int mirror : {0, 1, 2}) {
        rig.frag.mirror = mirror;
        CDovidBrushDraw::CParticle m;
        ASSERT_TRUE(CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, true, m, false, true));
        EXPECT_EQ(m.mono->PixelGet(2, 5), mirror == 1 ? 0 : 255) << mirror;
        EXPECT_EQ(m.mono->PixelGet(8, 5), mirror == 1 ? 255 : 0) << mirror;
    }

    rig.brush.unified.strokes[0].SetMaterial(nullptr);
    CDovidBrushDraw::CParticle none;
    EXPECT_FALSE(CDovidBrushDraw::GetParticle(&rig.brush, &rig.frag, &rig.engine, true, none, false, true));
    rig.Target(2);
    EXPECT_FALSE(rig.Draw(kBrushBitmap));
    EXPECT_TRUE(rig.frag.rect.IsNull());
}

TEST(Particle, PlainDabsPerTargetAndTheirRandomDraws)
{
    // Colour jitter and hue jitter draw one value each where the target uses them.
    struct TCase
    {
        TBrushType type;
        int kind;
        int draws;
    };
    for (const TCase c : {TCase{kBrushBitmap, 5, 2}, TCase{kBrushBitmap, 4, 2}, TCase{kBrushBitmap, 3, 1},
                          TCase{kBrushBitmap, 2, 1}, TCase{kBrushBitmap, 1, 0}, TCase{kBrushScatter, 5, 2},
                          TCase{kBrushScatter, 2, 1}}) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.kind));
        TParticleRig rig(c.type);
        rig.ApplyColour();
        const int jitter = c.type == kBrushBitmap ? 5 : 7;
        rig.brush.property.slots[jitter].value = 30;
        rig.brush.property.slots[jitter + 1].value = 30;
        rig.Target(c.kind);
        bool drew = false;
        EXPECT_EQ(RandDraws([&] { drew = rig.Draw(c.type); }), c.draws);
        EXPECT_TRUE(drew);
        EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(45, 45, 11, 11)));
        // The square is painted on the kind's target, the margin is not.
        const auto painted = [&](int x, int y) {
            switch (c.kind) {
            case 1:
                return rig.dest1.PixelGet(x, y).v != 0;
            case 2:
                return rig.dest8.PixelGet(x, y) != 0;
            case 3:
                return rig.dest16.PixelGet(x, y) != 0;
            default:
                return rig.density.densU64[0].PixelGet(x, y).a != 0;
            }
        };
        EXPECT_TRUE(painted(50, 50));
        EXPECT_FALSE(painted(55, 50));
    }
}

TEST(Particle, LargeParticlesSpreadOverTheWorkers)
{
    // 300 pixels of particle are resampled and blitted in slices and tiles on the workers.
    for (const int kind : {5, 2}) {
        TParticleRig rig(kBrushBitmap, 512);
        rig.ApplyColour();
        rig.Target(kind);
        rig.Dab(250.5, 250.5, 150);
        rig.frag.particleSize = 300;
        rig.frag.angle = 0.3;
        EXPECT_TRUE(rig.Draw(kBrushBitmap));
        if (kind == 5) {
            EXPECT_EQ(rig.density.densU64[0].PixelGet(250, 250).a, 65535);
            EXPECT_EQ(rig.density.densU64[0].PixelGet(250, 60).a, 0);
        } else {
            EXPECT_EQ(rig.dest8.PixelGet(250, 250), 255);
            EXPECT_EQ(rig.dest8.PixelGet(250, 60), 0);
        }
    }
}

TEST(Particle, GreyInkFollowsTheLumaAndLightColoursEraseOneBitLayers)
{
    TParticleRig rig;
    rig.ApplyColour();
    rig.info.foreColor = TBpp32(0, 0, 255, 255); // red, luma 76
    rig.Target(2);
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest8.PixelGet(50, 50), 255 - ARGB2Y(rig.info.foreColor));
    rig.Target(3);
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest16.PixelGet(50, 50), (255 - ARGB2Y(rig.info.foreColor)) * 257);

    // One-bit: a dark colour sets ink, a light one (luma 128 or more) clears it in the particle's shape.
    rig.Target(1);
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest1.PixelGet(50, 50).v, 1);
    rig.dest1.Fill(TBpp1(uint8_t(1)));
    rig.info.foreColor = TBpp32(128, 128, 128, 255);
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest1.PixelGet(50, 50).v, 0);
    EXPECT_EQ(rig.dest1.PixelGet(55, 50).v, 1);
    // The temporary eraser clears whatever the colour.
    rig.dest1.Fill(TBpp1(uint8_t(1)));
    rig.info.foreColor = TBpp32(0, 0, 0, 255);
    rig.engine.SetTmpEraser(true);
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest1.PixelGet(50, 50).v, 0);
}

TEST(Particle, TheSelectionMaskCutsTheParticle)
{
    TParticleRig rig;
    rig.ApplyColour();
    rig.Target(2);
    CImageTile8 mask(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 50; ++x)
            mask.PixelSet(x, y, TBpp8(255));
    rig.engine.Buffer().mask = &mask;
    rig.Draw(kBrushBitmap);
    EXPECT_EQ(rig.dest8.PixelGet(48, 50), 255);
    EXPECT_EQ(rig.dest8.PixelGet(52, 50), 0);
}

TEST(Particle, ScatterMixOverTransparency)
{
    // A painted pixel in the particle's corner lies outside the sampled circle: over transparency a colour
    // layer mixes nothing in and keeps it, a grey layer mixes the average 0 in and clears it.
    for (const int kind : {4, 5, 2, 3}) {
        SCOPED_TRACE(kind);
        TParticleRig rig(kBrushScatterMix);
        rig.frag.first = true;
        rig.Target(kind);
        rig.dest64.PixelSetDA(46, 46, TBpp64(1000, 2000, 3000, 65535), 65535);
        rig.dest32.PixelSetDA(46, 46, TBpp32(10, 20, 30, 255), 255);
        rig.dest16.PixelSet(46, 46, TBpp16(50000), 65535);
        rig.dest8.PixelSet(46, 46, TBpp8(200));
        EXPECT_TRUE(rig.Draw(kBrushScatterMix));
        if (kind >= 4) {
            EXPECT_EQ(rig.density.densU64[0].PixelGet(46, 46).a, 65535);
            EXPECT_EQ(rig.density.densU64[0].PixelGet(50, 50).a, 0);
        } else {
            EXPECT_EQ(rig.density.densU16[0].PixelGet(46, 46), 0);
        }
    }
    TParticleRig rig(kBrushScatterMix);
    rig.Target(1);
    EXPECT_FALSE(rig.Draw(kBrushScatterMix));
}

TEST(Particle, WatercolourDabsLayThePaintDown)
{
    for (const TBrushType type : {kBrushBitmapWC, kBrushScatterWC}) {
        TParticleRig rig(type);
        rig.Target(2);
        rig.engine.ResizeStrokeBuffer(&rig.stroke, &rig.info, CStrokePoint(50, 50, 1.0));
        ASSERT_GE(rig.engine.WCNum(), 1);
        const int paint = rig.engine.WC(0).Color8();
        EXPECT_TRUE(rig.Draw(type));
        EXPECT_EQ(rig.dest8.PixelGet(50, 50), paint);
        EXPECT_EQ(rig.dest8.PixelGet(45, 50), 0);
        rig.Target(1);
        EXPECT_FALSE(rig.Draw(type));
    }
}

TEST(Particle, ScatteringUnifiedLayersReachTheirParticleBox)
{
    TParticleRig rig;
    rig.brush.SetUnified();
    CBrushUnifiedStroke& s = rig.brush.unified.strokes[0];
    s.SetMaterial(&rig.materials);
    s.SetDraw(CBrushUnifiedStroke::kDrawNormal);
    const NRECT disc = CDovidBrushDraw::FragmentRect(&rig.engine, &rig.frag, 0);
    s.scatter = true;
    rig.frag.particleSize = 20;
    rig.frag.tipScaleX = rig.frag.tipScaleY = 20; // a tip without stretch
    EXPECT_EQ(draw_test::Box(CDovidBrushDraw::FragmentRect(&rig.engine, &rig.frag, 0)),
              draw_test::Box(NRECT(37, 37, 27, 27)));
    EXPECT_NE(draw_test::Box(disc), draw_test::Box(NRECT(37, 37, 27, 27)));
}

TEST(Particle, ABitmapStrokePaintsTheLayerThroughTheWorkingImage)
{
    // A layer at (128, 0) of a wider document: the particles go into the document-sized working image
    // and come back onto the layer's own pixels.
    CBrushInfo brush;
    brush.SetBitmap();
    brush.SetSize(20, true);
    for (auto& s : brush.property.slots)
        s.value = 0;
    brush.property.slots[2].value = 50; // no turn
    brush.property.slots[4].value = 1;  // the drawing colour
    CStrokeMaterialMulti materials;
    SetTip(materials, 9);
    brush.unified.strokes[0].SetMaterial(&materials);
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    stroke.stroke.curve = false;
    stroke.stroke.points.emplace_back(40, 60, 1.0);
    stroke.stroke.points.emplace_back(200, 60, 1.0);
    CDovidBrushUpdateInfo info(brush);
    CDovidBrushDensity density(384, 256);
    CImageTile32 dest(256, 256), copy(256, 256);
    CDovidBrush engine;
    engine.SetCanvas(384, 256, 600, 0, 1);
    engine.SetType(kBrushBitmap);
    engine.SetLayerOfs(128, 0);
    engine.Set32(nullptr, &dest, &copy, nullptr, &density);
    NRECT rect;
    CDirtyRect dirty(384, 256, 128);
    ASSERT_TRUE(engine.UpdateAll(&stroke, &info, &rect, &dirty));
    EXPECT_EQ(dest.PixelGet(120, 60), TBpp32(0, 0, 0, 255));
    EXPECT_EQ(dest.PixelGet(120, 90), TBpp32());
    EXPECT_EQ(density.densU64[0].PixelGet(120, 60), TBpp64());
    EXPECT_NE(density.densU64[0].PixelGet(248, 60), TBpp64());
}

} // namespace
