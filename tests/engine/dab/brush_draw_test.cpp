/*
 * Tests the static functions of CDovidBrushDraw: the table that maps a brush type to its draw
 * function, the draw functions themselves, and the helpers for textures, rotation, colour jitter
 * and particles. Most tests build a TDrawRig, which holds the brush, engine, fragment and target
 * images, place a dab with Dab, and then either draw it or call one helper on it. What a draw must
 * leave alone is checked on the density and target images. Because the helpers take their
 * randomness from rand(), the tests also fix how many values each call consumes, so a changed
 * number or order of draws shows up as a failure.
 */
#include "engine/dab/brush_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "engine/brush/stroke.h"
#include "engine/unified/material.h"
#include "tests/engine/dab/brush_draw_rig.h"
#include "vesk/color/color_model.h"

using namespace vesk;
using draw_test::TDrawRig;

namespace {

constexpr double kPi = std::numbers::pi;

// How many values of the C library's generator a call used, by replaying the sequence from a seed.
template <class F> int RandDraws(F&& call)
{
    // The value drawn right after the call marks where the generator stands, and its index in the
    // replayed sequence is the count: a call that takes two values leaves the third as next, found
    // at k = 2. The call must not reseed, and more than 63 draws give -1.
    srand(1234);
    call();
    const int next = rand();
    srand(1234);
    for (int k = 0; k < 64; ++k)
        if (rand() == next) return k;
    return -1;
}

// Gives the first value after seeding, scaled to 0 .. 1, so that a test can predict a jitter. It
// uses that value up, so the caller has to seed again before the call under test.
double FirstFRand(unsigned seed)
{
    srand(seed);
    return rand() / 2147483647.0;
}

TEST(BrushDraw, TableRoutesEveryKindAndFallsBackToThePen)
{
    using D = CDovidBrushDraw;
    // The position in this list is the numeric brush type, so the entries have to follow the order
    // of TBrushType.
    const D::TFuncDraw expected[kBrushTypeCount] = {
        D::DrawPen,      D::DrawAir,     D::DrawWC,        D::DrawErase,      D::DrawDotAA,   D::DrawEdge,
        D::DrawEdge2,    D::DrawBlur,    D::DrawFinger,    D::DrawMix,        D::DrawProgram, D::DrawBitmap,
        D::DrawBitmapWC, D::DrawScatter, D::DrawScatterWC, D::DrawScatterMix, D::DrawStamp,   D::DrawPattern,
        D::DrawRoller,   D::DrawUnified, D::DrawLiquify};
    for (int t = 0; t < kBrushTypeCount; ++t)
        EXPECT_EQ(D::GetFuncDraw(TBrushType(t)), expected[t]) << t;
    // 21 is the first value past the table, and the negative ones would index in front of it, so
    // the lookup has to check both ends.
    for (int t : {21, -1, 100, int(0x80000000)})
        EXPECT_EQ(D::GetFuncDraw(TBrushType(t)), D::DrawPen) << t;
}

// What each kind draws, per target kind 1 .. 5 (bit k - 1 set: drawn). Kinds on targets they do not
// handle report not drawn and touch nothing. The unified brush's default circle tip draws on every kind.
// The roller and the script brush draw only from a roller state and a loaded script, which this rig does
// not make: the roller suite (RollerRenderer) and the brush-script suites show what they draw.
TEST(BrushDraw, WhatEachKindDrawsNow)
{
    struct TRow
    {
        TBrushType type;
        // For example 0x1E is every kind but 1, 0x1B leaves out kind 3, 0x1A leaves out 1 and 3,
        // and 0x0B draws on kinds 1, 2 and 4 only.
        unsigned kinds;
    };
    const TRow rows[] = {
        {kBrushPen, 0x1F},     {kBrushAir, 0x1F},       {kBrushWC, 0x1E},         {kBrushEraser, 0x1F},
        {kBrushDot, 0x1B},     {kBrushEdge, 0x1F},      {kBrushEdge2, 0x1F},      {kBrushBlur, 0x1A},
        {kBrushFinger, 0x1E},  {kBrushMix, 0x1E},       {kBrushBitmap, 0x1F},     {kBrushBitmapWC, 0x1E},
        {kBrushScatter, 0x1F}, {kBrushScatterWC, 0x1E}, {kBrushScatterMix, 0x1E}, {kBrushStamp, 0x0B},
        {kBrushPattern, 0x0B}, {kBrushUnified, 0x1F},   {kBrushLiquify, 0x1F},
    };
    // A brush type added to the enumeration fails here until it gets a row of its own.
    ASSERT_EQ(std::size(rows) + 2, size_t(kBrushTypeCount)); // all but the roller and the script brush
    for (const TRow& row : rows)
        for (int kind = 1; kind <= 5; ++kind) {
            // Each pair of type and kind gets a fresh rig, since pixels left by an earlier draw
            // would make the untouched checks below fail.
            TDrawRig rig(128, 128);
            rig.Target(kind);
            rig.Dab(40, 40, 6);
            // The particle kinds draw a tip material, the watercolour kinds take their paint at the
            // stroke start.
            CStrokeMaterialMulti tips;
            CImage32 tip(5, 5);
            tip.Fill(TBpp32(0, 0, 0, 255));
            ASSERT_TRUE(tips.Set(tip, 0, 0));
            rig.brush.unified.strokes[0].SetMaterial(&tips);
            rig.frag.particleSize = 12;
            if (row.type == kBrushWC || row.type == kBrushBitmapWC || row.type == kBrushScatterWC) {
                rig.brush.SetType(row.type);
                rig.engine.ResizeStrokeBuffer(&rig.stroke, &rig.info, CStrokePoint(40, 40, 1.0));
            }
            const bool drew = rig.Draw(row.type);
            // The shift turns the kind into its bit: kind 3 tests bit 2, value 4, which is clear
            // in 0x1B, so the dot brush must report false there.
            EXPECT_EQ(drew, bool(row.kinds & (1u << (kind - 1)))) << "type " << row.type << " kind " << kind;
            if (!drew) {
                EXPECT_FALSE(draw_test::Written(rig.density.dens8));
                EXPECT_FALSE(draw_test::Written(rig.density.densU16[0]));
                EXPECT_FALSE(draw_test::Written(rig.density.densU64[0]));
                EXPECT_FALSE(draw_test::Written(rig.density.edgeA));
                EXPECT_FALSE(draw_test::Written(rig.dest1));
                EXPECT_FALSE(draw_test::Written(rig.density.liqA));
            }
        }
}

TEST(BrushDraw, RoundDabsGrowTheUpdateSquareFirst)
{
    // Radius 0.1 still gives a 4 x 4 square at (trunc(x - 2.1), trunc(y - 2.1)); a dab on a target its
    // renderer does not draw grows it too.
    TDrawRig rig(64, 64);
    rig.Dab(10.7, 5.2, 0.1);
    rig.Draw(kBrushPen);
    EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(8, 3, 4, 4)));
    rig.Target(3);
    // With radius 3 the reach is 5: 20.5 - 5 and 30.5 - 5 truncate to 15 and 25, and the side is 2
    // x 5 = 10. The first dab's square must not be joined to this one.
    rig.Dab(20.5, 30.5, 3);
    EXPECT_FALSE(rig.Draw(kBrushDot));
    EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(15, 25, 10, 10)));
}

TEST(BrushDraw, FragmentRectIsTheRoundedSquareGrownByTwo)
{
    CDovidBrushFragment f;
    f.x = 10.9;
    f.y = 20.2;
    f.radius = 2.3; // d = 5, halves to 2
    // The diameter 4.6 rounds to 5. The corner is the truncated centre less the half and the
    // margin, 10 - 2 - 2 = 6 and 20 - 2 - 2 = 16, and the side is 5 + 2 x 2 = 9.
    EXPECT_EQ(draw_test::Box(CDovidBrushDraw::FragmentRect(nullptr, &f, 0)),
              draw_test::Box(NRECT(6, 16, 9, 9)));
}

TEST(BrushDraw, TextureAndMaskRequestsCarryTheStrokeLayer)
{
    TDrawRig rig;
    CImage8 tex(4, 4), texInv(4, 4);
    // Layer 1 gets the textures and layer 0 stays without, so a helper that ignored its layer
    // index would fail one of the two requests below.
    CBrushUnifiedStroke& s = rig.brush.unified.strokes[1];
    s.texture2 = &tex;
    s.texture2Inv = &texInv;
    s.SetTextureOp(CBrushUnifiedStroke::kTextureMul2);
    CImageTile8 mask(8, 8);
    // The true asks for the inverted texture, which is why the pattern must be texInv and not tex.
    const CMaskTexture<CImageTile8> m =
        CDovidBrushDraw::GetCircleMaskTexture(&rig.brush, 1, true, &mask, 3, -4, &rig.engine);
    EXPECT_EQ(m.tile, &mask);
    EXPECT_EQ(m.x, 3);
    EXPECT_EQ(m.y, -4);
    EXPECT_EQ(m.pattern, &texInv);
    EXPECT_EQ(m.patternMode, 2);
    EXPECT_EQ(m.patternStrength, s.TextureEffect8());
    // This overload takes no mask offset and leaves it at 0, and a layer without a texture gives a
    // null pattern.
    const CMaskTexture<CImageTile8> plain =
        CDovidBrushDraw::GetCircleMaskTexture(&rig.brush, 0, false, nullptr, &rig.engine);
    EXPECT_EQ(plain.pattern, nullptr);
    EXPECT_EQ(plain.x, 0);

    CBltInfo<TBpp64> blt;
    // The same layer seen through a blit request: false selects the plain texture, and the offsets
    // must be those the engine keeps for layer 1.
    CDovidBrushDraw::ApplyTextureTip(blt, &rig.brush, 1, &rig.engine, false);
    EXPECT_EQ(blt.mask, &tex);
    EXPECT_EQ(blt.maskMode, 2);
    EXPECT_EQ(blt.maskOpacity, s.TextureEffect8());
    EXPECT_EQ(blt.maskX, rig.engine.TexOffsetX(1));
    EXPECT_EQ(blt.maskY, rig.engine.TexOffsetY(1));
}

TEST(BrushDraw, RotationHelpers)
{
    CBrushInfo brush;
    for (int k = 0; k < 10; ++k)
        brush.property.slots[k].value = 50;
    brush.property.slots[2].value = 0; // jitter slot
    double angle = 1.0;
    // The three indices name the follow, angle and jitter slots. Two values are drawn even though
    // the jitter is 0, so the random sequence does not depend on the setting. Without follow the
    // incoming angle of 1.0 is dropped, and slot value 50 stands for no turn.
    EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::ApplyRotParam(&brush, 0, 1, 2, angle); }), 2);
    EXPECT_EQ(angle, 0.0); // angle 50, follow off, no jitter

    brush.property.slots[0].value = 1; // follow
    brush.property.slots[1].value = 0; // +pi
    // With follow on, the incoming angle is kept and the slot's turn is added to it.
    angle = 0.25;
    CDovidBrushDraw::ApplyRotParam(&brush, 0, 1, 2, angle);
    EXPECT_DOUBLE_EQ(angle, kPi + 0.25);

    // Jitter j turns by at most j percent of a half turn, both ways over many draws.
    srand(99);
    double lo = 0, hi = 0;
    for (int i = 0; i < 400; ++i) {
        double a = 0;
        CDovidBrushDraw::ApplyRotParam(false, 50, 40, a);
        EXPECT_LE(std::abs(a), 0.4 * kPi + 1e-12);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    // The limit above would also hold if the jitter did nothing or turned one way only, so both
    // sides have to get past half of the allowed 0.4 pi.
    EXPECT_LT(lo, -0.2 * kPi);
    EXPECT_GT(hi, 0.2 * kPi);

    angle = 0;
    brush.property.slots[3].value = 50;
    CDovidBrushDraw::ApplyRotParamStroke(&brush, 3, 0.25, angle);
    // A quarter of a full turn taken at 50 percent is pi / 4. A slot value of 0 then leaves the
    // angle as it stood.
    EXPECT_DOUBLE_EQ(angle, 50 * (0.25 * 2 * kPi) / 100);
    brush.property.slots[3].value = 0;
    CDovidBrushDraw::ApplyRotParamStroke(&brush, 3, 0.0, angle);
    EXPECT_DOUBLE_EQ(angle, 50 * (0.25 * 2 * kPi) / 100);

    angle = 0;
    // This variant takes degrees and turns the other way: 90 becomes -pi / 2.
    CDovidBrushDraw::ApplyRotParamU(90, 0, angle);
    EXPECT_DOUBLE_EQ(angle, -kPi / 2);
}

TEST(BrushDraw, ColourJitterMovesTowardsTheOtherColour)
{
    TBpp32 c = TBpp32::FromWord(0xFF000000);
    // An amount of 0 returns without drawing a random value, unlike the rotation jitter, which
    // draws at 0 too.
    EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::ApplyColorJitter(c, TBpp32::FromWord(0xFFFFFFFF), 0); }), 0);
    EXPECT_EQ(c.Word(), 0xFF000000u);
    const double f = FirstFRand(5);
    // FirstFRand has used up the first value, so the same seed is set again to let the jitter draw
    // it.
    srand(5);
    CDovidBrushDraw::ApplyColorJitter(c, TBpp32::FromWord(0xFFFFFFFF), 100);
    // From black to white the blend weight is itself the expected channel value: a draw of 0.5
    // gives 127.5, cut to 127. The tolerance of 1 leaves room for rounding in the blend.
    const int op = int(100 * f * 255 / 100) & 255;
    EXPECT_NEAR(c.r, op, 1);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
}

TEST(BrushDraw, HueJitterTurnsRedAndLeavesGrey)
{
    // Greys have no hue to turn, so the word including its alpha must come back unchanged, yet the
    // one random value is still consumed.
    for (uint32_t word : {0xFF808080u, 0xFF000000u, 0x80FFFFFFu}) {
        TBpp32 grey = TBpp32::FromWord(word);
        EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::ApplyHueJitter(grey, 100); }), 1);
        EXPECT_EQ(grey.Word(), word);
    }
    for (unsigned seed : {1u, 2u, 3u, 17u, 4242u}) {
        const double f = FirstFRand(seed);
        srand(seed);
        TBpp32 red = TBpp32::FromWord(0x7FFF0000);
        CDovidBrushDraw::ApplyHueJitter(red, 100);
        // Pure red has hue 0, so the turn itself is the resulting hue. A draw of 0.25 gives 90 -
        // 180 = -90, which wraps to 270.
        int expected = int(360 * f) - 180;
        if (expected < 0) expected += 360;
        int h = 0, s = 0, v = 0;
        RGB2HSV_INT(red, &h, &s, &v);
        const int diff = std::abs(h / 10 - expected);
        // RGB2HSV_INT reports the hue in tenths of a degree. A difference of 359 or more counts as
        // close too, since 359 and 0 are neighbours on the circle.
        EXPECT_TRUE(diff <= 1 || diff >= 359) << seed << " hue " << h / 10 << " expected " << expected;
        EXPECT_EQ(red.a, 0x7F);
        EXPECT_EQ(v, 255);
    }
    TBpp32 c = TBpp32::FromWord(0xFF123456);
    EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::ApplyHueJitter(c, 0); }), 0);
    EXPECT_EQ(c.Word(), 0xFF123456u);
}

TEST(BrushDraw, SmallHelpers)
{
    double a = 0, b = 0, c = 0;
    CDovidBrushDraw::GetOldWC(50, 100, 20, a, b, c);
    EXPECT_DOUBLE_EQ(a, 0.1);
    EXPECT_DOUBLE_EQ(b, 0.15);
    EXPECT_DOUBLE_EQ(c, 0.03);

    CBrushInfo brush;
    EXPECT_FALSE(CDovidBrushDraw::UseBltRectAA(&brush, 10));
    brush.SetUnified();
    brush.unified.SetTriLinear(true);
    brush.unified.SetDest(CBrushUnified::kDestColor);
    // For the colour destination the size limit is exclusive: 29.9 still qualifies and 30 does
    // not.
    EXPECT_TRUE(CDovidBrushDraw::UseBltRectAA(&brush, 29.9));
    EXPECT_FALSE(CDovidBrushDraw::UseBltRectAA(&brush, 30));
    brush.unified.SetDest(CBrushUnified::kDestLayer);
    brush.unified.strokes[0].SetMixColor(CBrushUnifiedStroke::kMixWC);
    // On the layer destination a watercolour mix rules the method out, and clearing the mix brings
    // it back at the same size.
    EXPECT_FALSE(CDovidBrushDraw::UseBltRectAA(&brush, 10));
    brush.unified.strokes[0].SetMixColor(CBrushUnifiedStroke::kMixNone);
    EXPECT_TRUE(CDovidBrushDraw::UseBltRectAA(&brush, 10));
    brush.unified.SetTriLinear(false);
    EXPECT_FALSE(CDovidBrushDraw::UseBltRectAA(&brush, 10));

    CStroke stroke;
    stroke.curve = false;
    // The pressures lie outside 0 .. 1 on purpose. Plain interpolation at 0.995 gives 1.5 - 2 x
    // 0.995 = -0.49, so the bounds below hold only if GetSp clamps.
    stroke.points = {CStrokePoint(0, 0, 1.5), CStrokePoint(100, 0, -0.5), CStrokePoint(200, 0, 0.5)};
    CStrokePoint p, q;
    CDovidBrushDraw::GetSp(&stroke, 0, 0.995, p, q);
    EXPECT_GE(p.pressure, 0.0);
    EXPECT_LE(p.pressure, 1.0);
    EXPECT_GE(q.pressure, 0.0);
    EXPECT_NEAR(p.x, 99.5, 1e-9);
    EXPECT_NEAR(q.x, 100.5, 1e-9); // a hundredth of a segment on, into the next segment
}

// The particle set-up and the walk's scatter helpers.
TEST(BrushDrawParticle, ScatterSizeAngleAndOffset)
{
    TDrawRig rig;
    rig.brush.SetScatter();
    for (int k = 0; k < 10; ++k)
        rig.brush.property.slots[k].value = 50;
    rig.brush.property.slots[1].value = 50; // size: half the diameter
    rig.brush.property.slots[2].value = 0;  // no size randomness
    rig.brush.property.slots[3].value = 0;  // no direction
    rig.brush.property.slots[5].value = 0;  // no angle randomness
    rig.Dab(100, 100, 10);
    rig.frag.prevX = 90;
    rig.frag.prevY = 80;
    // Angle (sign and turn), then the scatter offset: four draws, none for the size.
    EXPECT_EQ(RandDraws([&] {
                  // The dab is placed again inside the call because GetParticleParam moves the
                  // fragment's centre. Without that, the next offset would start from the
                  // scattered position and could leave the radius of 10.
                  rig.Dab(100, 100, 10);
                  CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag);
              }),
              4);
    EXPECT_DOUBLE_EQ(rig.frag.particleSize, 10);
    EXPECT_EQ(rig.frag.angle, 0.0);
    EXPECT_LE(std::hypot(rig.frag.x - 100, rig.frag.y - 100), 10 + 1e-9);

    rig.brush.property.slots[2].value = 50;
    EXPECT_EQ(RandDraws([&] {
                  rig.Dab(100, 100, 10);
                  CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag);
              }),
              5);
    // Randomness only shrinks: 50 percent takes the size of 10 down to 5 at the least, at the cost
    // of the fifth draw.
    EXPECT_GE(rig.frag.particleSize, 5 - 1e-9);
    EXPECT_LE(rig.frag.particleSize, 10);

    // Following the direction turns the particle against it.
    rig.brush.property.slots[3].value = 1;
    rig.Dab(100, 100, 10);
    rig.frag.prevX = 90;
    rig.frag.prevY = 90;
    CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag);
    // The move from (90, 90) to (100, 100) points along pi / 4. The exact result also requires the
    // angle to be taken before the scatter offset moves the centre.
    EXPECT_NEAR(rig.frag.angle, -kPi / 4, 1e-12);
}

TEST(BrushDrawParticle, BitmapTipsCycleByDabIndex)
{
    TDrawRig rig;
    CStrokeMaterialMulti materials;
    CImage32 tip(3, 3);
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_TRUE(materials.Set(tip, slot, 0));
    rig.brush.SetBitmap();
    for (int k = 0; k < 10; ++k)
        rig.brush.property.slots[k].value = 0;
    rig.brush.unified.strokes[0].SetMaterial(&materials);
    rig.Dab(50, 50, 4);
    // Seven dabs over three tips run 0, 1, 2, 0, 1, 2, 0, so the wrap is crossed twice.
    for (int i = 0; i < 7; ++i) {
        rig.frag.dabIndex = i;
        CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag);
        EXPECT_EQ(rig.frag.tipIndex, i % 3);
        EXPECT_DOUBLE_EQ(rig.frag.particleSize, 8);
        EXPECT_EQ(rig.frag.x, 50); // bitmaps are not scattered
    }
    // Random order takes one more draw for the tip.
    rig.brush.property.slots[8].value = 1;
    // Two of the three draws belong to the rotation, which takes them even with zero jitter. There
    // are none for an offset.
    EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag); }), 3);
    EXPECT_GE(rig.frag.tipIndex, 0);
    EXPECT_LT(rig.frag.tipIndex, 3);
}

TEST(BrushDrawParticle, OtherKindsKeepTheDiameter)
{
    TDrawRig rig;
    rig.Dab(5, 5, 3.5);
    rig.frag.angle = 0.7;
    // A brush that is neither bitmap nor scatter consumes no random values and keeps the angle set
    // above. The size is simply 2 x 3.5.
    EXPECT_EQ(RandDraws([&] { CDovidBrushDraw::GetParticleParam(&rig.brush, &rig.engine, &rig.frag); }), 0);
    EXPECT_DOUBLE_EQ(rig.frag.particleSize, 7);
    EXPECT_EQ(rig.frag.angle, 0.7);
}

TEST(BrushDrawParticle, NeedsDir)
{
    TDrawRig rig;
    CBrushInfo& b = rig.brush;
    EXPECT_FALSE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.SetProgram();
    EXPECT_TRUE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.SetBitmap();
    b.property.slots[1].value = 1;
    EXPECT_TRUE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    // The engine's switch overrides the brush's own setting. It has to be turned on again below,
    // or the later false results would hold whatever the slots say.
    rig.engine.SetUseDirection(false);
    EXPECT_FALSE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    rig.engine.SetUseDirection(true);
    b.property.slots[1].value = 0;
    EXPECT_FALSE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.SetScatterMix();
    b.property.slots[3].value = 2;
    EXPECT_TRUE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.property.slots[3].value = 0;
    EXPECT_FALSE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.SetLiquify();
    b.property.liquify[0] = 2;
    EXPECT_TRUE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.property.liquify[0] = 1;
    EXPECT_FALSE(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 0));
    b.SetUnified();
    EXPECT_EQ(CDovidBrushDraw::NeedsDir(&b, &rig.engine, 1), b.unified.strokes[1].NeedsDir());
}

TEST(BrushDrawParticle, ScatterCountsAndSizes)
{
    CBrushProperty prop;
    prop.slots[0].value = 50;
    // The strength is scaled by 1.21: 50 gives 60.5 and 200 gives 242, so values above 100 are not
    // cut off.
    EXPECT_DOUBLE_EQ(CDovidBrushDraw::ScatterStrong(prop, 0), 60.5);
    EXPECT_DOUBLE_EQ(CDovidBrushDraw::ScatterStrong(200), 242);
    CDovidBrushFragment f;
    f.radius = 5;
    f.distance = 2.5;
    // The strength is weighted by distance over diameter: 60.5 x 2.5 / 10 = 15.125. Radius 0 must
    // give 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(CDovidBrushDraw::ScatterDelta(&f, 60.5), 15.125);
    f.radius = 0;
    EXPECT_EQ(CDovidBrushDraw::ScatterDelta(&f, 60.5), 0);

    EXPECT_EQ(RandDraws([] { EXPECT_DOUBLE_EQ(CDovidBrushDraw::ParticleSize(10, 50, 0), 10); }), 0);
    EXPECT_EQ(RandDraws([] {
                  const double s = CDovidBrushDraw::ParticleSize(10, 50, 40);
                  EXPECT_GE(s, 6 - 1e-9);
                  EXPECT_LE(s, 10);
              }),
              1);

    int w = 0, h = 0;
    // One pixel plus a margin of one on each side makes 3.
    CDovidBrushDraw::GetParticleSize(1, 1, 1, 0, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 3);
    // A quarter turn swaps the sides, so the width has to hold the 4 and the height the 10, each
    // with the margin of 2 and an odd result.
    CDovidBrushDraw::GetParticleSize(10, 4, 1, kPi / 2, w, h);
    EXPECT_EQ(w % 2, 1);
    EXPECT_EQ(h % 2, 1);
    EXPECT_GE(w, 4 + 2);
    EXPECT_GE(h, 10 + 2);
}

} // namespace
