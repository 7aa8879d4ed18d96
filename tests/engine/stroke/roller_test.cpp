/*
 * Checks the rolling brush tip piece by piece: ribbon geometry, mipmap level, material and colour.
 * AddPos carries state: it keeps the last three centres in positions and appends four corners per
 * call once it has them, so call order matters and Init starts over. Random choices come from
 * NRandHashPosi on a piece index and a seed, which lets the tests compute the expected value
 * themselves. The engine holds rollers per layer and copy, and Roller gives null until
 * ResetRollers has run.
 */
#include "engine/stroke/brush_roller.h"

#include <gtest/gtest.h>

#include "engine/brush/brush_info.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/unified/material.h"
#include "vesk/color/color_model.h"
#include "vesk/core/numbers.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

using TPoints = std::vector<CVector2<double>>;

void ExpectPoint(const CVector2<double>& p, double x, double y)
{
    EXPECT_NEAR(p.x, x, 1e-12);
    EXPECT_NEAR(p.y, y, 1e-12);
}

TEST(BrushRoller, AddPosGivesTheRibbonPieceOnceThreeCentresAreKnown)
{
    CDovidBrushRoller roller;
    TPoints points;
    double ratio = -1;
    // The far end of a piece needs the direction to the centre after it, so two centres are not
    // enough. Until then both outputs stay untouched; the -1 in ratio would reveal a write.
    EXPECT_FALSE(roller.AddPos(0, 10, 2, points, ratio));
    EXPECT_FALSE(roller.AddPos(4, 10, 2, points, ratio));
    EXPECT_TRUE(points.empty());
    EXPECT_EQ(ratio, -1);
    // Left to right: both offsets are (0, -2).
    ASSERT_TRUE(roller.AddPos(8, 10, 2, points, ratio));
    // The piece spans the two older centres, (0, 10) to (4, 10); the third only gives the
    // direction at the far end. The corners run out along one side (10 - 2 = 8) and back along the
    // other (10 + 2 = 12).
    ASSERT_EQ(points.size(), 4u);
    ExpectPoint(points[0], 0, 8);
    ExpectPoint(points[1], 4, 8);
    ExpectPoint(points[2], 4, 12);
    ExpectPoint(points[3], 0, 12);
    EXPECT_DOUBLE_EQ(ratio, 1.0);

    // The oldest centre drops out; a turn downwards gives the second offset along x.
    ASSERT_TRUE(roller.AddPos(8, 16, 2, points, ratio));
    // Corners are appended, so the first four stay in the list. The centres are now (4, 10), (8,
    // 10) and (8, 16): the step to the right gives the offset (0, -2), the step down gives (2, 0).
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(roller.positions.size(), 3u);
    ExpectPoint(points[4], 4, 8);
    ExpectPoint(points[5], 8 + 2, 10);
    ExpectPoint(points[6], 8 - 2, 10);
    ExpectPoint(points[7], 4, 12);

    roller.Init();
    EXPECT_TRUE(roller.positions.empty());
    EXPECT_EQ(roller.total, 0);
}

TEST(BrushRoller, EqualCentresGiveADegenerateQuad)
{
    CDovidBrushRoller roller;
    TPoints points;
    double ratio = 0;
    roller.AddPos(3, 3, 5, points, ratio);
    roller.AddPos(3, 3, 5, points, ratio);
    // A step of zero length has no normal. The offset has to come out as zero rather than NaN, so
    // the corners fall on (3, 3) in spite of the radius of 5.
    ASSERT_TRUE(roller.AddPos(3, 3, 5, points, ratio));
    for (const CVector2<double>& p : points)
        ExpectPoint(p, 3, 3);
    EXPECT_EQ(ratio, 0);
}

TEST(BrushRoller, MipmapLevels)
{
    struct TCase
    {
        double x;
        bool useMip;
        int level;
    };
    // Each halving of x moves one level on, and the upper bound belongs to the level: 0.5 and 0.26
    // give 0, while 0.25 already gives 1. Above 0.5, or with useMip off, the result is -1, and
    // tiny values are held at 9.
    const TCase cases[] = {{0.51, true, -1}, {0.5, true, 0},   {0.26, true, 0},      {0.25, true, 1},
                           {0.2, true, 1},   {0.125, true, 2}, {1.0 / 600, true, 8}, {1.0 / 1024, true, 9},
                           {1e-9, true, 9},  {0.01, false, -1}};
    for (const TCase& c : cases)
        EXPECT_EQ(CDovidBrushRoller::MipmapLevel(c.x, c.useMip), c.level) << c.x;

    CStrokeMaterial material;
    // The size is measured against the side of 100: 50 / 100 = 0.5 gives level 0, which is entry 1
    // of the material, because entry 0 stands for -1. 51 / 100 stays at entry 0, and 20 / 100 =
    // 0.2 gives level 1, entry 2.
    ASSERT_TRUE(material.Set(CImage32(64, 100), 0));
    double ratio = 0;
    EXPECT_EQ(CDovidBrushRoller::Mipmap32(&material, 50, true, &ratio), material.ImageLevel(1));
    EXPECT_DOUBLE_EQ(ratio, 0.5);
    EXPECT_EQ(CDovidBrushRoller::Mipmap32(&material, 51, true, &ratio), material.ImageLevel(0));
    EXPECT_EQ(CDovidBrushRoller::Mipmap8(&material, 20, true, &ratio), material.DensityLevel(2));
    EXPECT_EQ(CDovidBrushRoller::Mipmap8(&material, 20, false, &ratio), material.DensityLevel(0));
    EXPECT_EQ(CDovidBrushRoller::Mipmap8(nullptr, 20, true, &ratio), nullptr);
}

TEST(BrushRoller, MaterialOfEachPiece)
{
    CBrushInfo brush;
    brush.SetRoller();
    CStrokeMaterialMulti materials;
    for (int slot = 0; slot < 3; ++slot)
        ASSERT_TRUE(materials.Set(CImage32(2 + slot, 2), slot, 0));
    brush.unified.strokes[0].SetMaterial(&materials);
    // With both options at 0 the piece index is used directly up to the limit. The limit itself is
    // a valid index: piece 7 with limit 5 is held at 5, not at 4.
    brush.property.slots[4].value = 0;
    brush.property.slots[5].value = 0;
    const CBrushUnifiedStroke& s = brush.unified.strokes[0];
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(1, 5, &brush, 7), s.SM_Old(1, nullptr));
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(7, 5, &brush, 7), s.SM_Old(5, nullptr)); // held at the last
    brush.property.slots[4].value = 1;
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(7, 5, &brush, 7), s.SM_Old(7, nullptr)); // runs past it
    brush.property.slots[5].value = 1;
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(7, 5, &brush, 7), s.SM_Old(NRandHashPosi(7, 7), nullptr));
    brush.property.slots[4].value = 0;
    // The hold comes before the hash: 7 is first cut to 5, so the pieces past the limit share one
    // random choice.
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(7, 5, &brush, 7), s.SM_Old(NRandHashPosi(5, 7), nullptr));
    EXPECT_EQ(CDovidBrushRoller::MaterialOld(0, 5, nullptr, 7), nullptr);
}

TEST(BrushRoller, HueJitterIsSymmetric)
{
    // s = 100 spreads the hue over -1800 .. 1799 tenths of a degree around it, both ways.
    int lo = 0, hi = 0;
    // A base hue of 1800 keeps the whole spread inside 0 .. 3599, so nothing wraps and shifted -
    // 1800 is the offset itself.
    for (int i = 0; i < 2000; ++i) {
        const int q = NRandHashPosi(uint64_t(i), 99);
        const int shifted = CDovidBrushRoller::ShiftHue(1800, 0, 100, q);
        ASSERT_GE(shifted, 0);
        ASSERT_LT(shifted, 3600);
        lo = std::min(lo, shifted - 1800);
        hi = std::max(hi, shifted - 1800);
    }
    EXPECT_LT(lo, -1500);
    EXPECT_GT(hi, 1500);
    // The shift and the wrap-around: 36 h tenths, back into 0 .. 3599.
    const int q1800 = 1800; // no randomness
    EXPECT_EQ(CDovidBrushRoller::ShiftHue(100, 10, 100, q1800), 460);
    // 3599 + 36 x 100 = 7199 is one turn too far and comes back to 3599. With a spread of 0, the
    // extreme q = 0 has no effect.
    EXPECT_EQ(CDovidBrushRoller::ShiftHue(3599, 100, 0, 0), 3599);
    // The sum of 8399 needs two turns taken off to reach 1199; subtracting 3600 once would leave
    // it out of range.
    EXPECT_EQ(CDovidBrushRoller::ShiftHue(3000, 100, 100, 3599), 3000 + 1799 + 3600 - 7200);
    EXPECT_EQ(CDovidBrushRoller::ShiftHue(100, 0, 100, 0), 100 - 1800 + 3600);
}

TEST(BrushRoller, ApplyColor)
{
    CBrushInfo brush;
    brush.SetRoller();
    for (int k = 0; k < 10; ++k)
        brush.property.slots[k].value = 0;
    const TBpp32 fore = TBpp32::FromWord(0xFF0000FF), back = TBpp32::FromWord(0xFFFFFF00);

    // Grey tips take the hue options unchanged.
    brush.property.slots[1].value = 30;
    brush.property.slots[2].value = 100;
    CImage32 grey(4, 2);
    // Equal channels have no saturation, so turning the hue has nothing to act on.
    for (int x = 0; x < 4; ++x)
        grey.PixelSet(x, 0, TBpp32::FromWord(0xFF000000u | uint32_t(x * 60) * 0x010101u));
    CDovidBrushRoller::ApplyColor(3, &grey, &brush, fore, back, 5);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(grey.PixelGet(x, 0).Word(), 0xFF000000u | uint32_t(x * 60) * 0x010101u);

    // A coloured tip turns by the hashed amount of its piece.
    CImage32 red(1, 1);
    red.PixelSet(0, 0, TBpp32::FromWord(0xFFFF0000));
    CDovidBrushRoller::ApplyColor(3, &red, &brush, fore, back, 5);
    int h = 0, s = 0, v = 0;
    RGB2HSV_INT(red.PixelGet(0, 0), &h, &s, &v);
    // The shift of 30 adds 1080 tenths, and piece 3 with seed 5 adds its hashed offset. The
    // tolerance of one degree allows for hue being rounded through 8-bit channels.
    const int expected = CDovidBrushRoller::ShiftHue(0, 30, 100, NRandHashPosi(3, 5));
    EXPECT_NEAR(h, expected, 10);

    // With the drawing colour, dark parts take the fore colour and light ones the back colour.
    brush.property.slots[0].value = 1;
    brush.property.slots[1].value = 0;
    brush.property.slots[2].value = 0;
    CImage32 tip(3, 1);
    // The tip's alpha of 0x80 survives; only its colour channels are replaced.
    tip.PixelSet(0, 0, TBpp32::FromWord(0x80000000));
    tip.PixelSet(1, 0, TBpp32::FromWord(0xFFFFFFFF));
    tip.PixelSet(2, 0, TBpp32::FromWord(0xFF808080));
    CDovidBrushRoller::ApplyColor(0, &tip, &brush, fore, back, 5);
    EXPECT_EQ(tip.PixelGet(0, 0).Word(), 0x800000FFu);
    EXPECT_EQ(tip.PixelGet(1, 0).Word(), 0xFFFFFF00u);
    // w = 128: r = g = (127 x 0 + 128 x 255) / 255 -> 128, b = (127 x 255) / 255 -> 127.
    EXPECT_EQ(tip.PixelGet(2, 0).Word(), 0xFF80807Fu);
}

TEST(BrushRoller, EngineKeepsOneStatePerLayerAndCopy)
{
    CDovidBrush engine;
    EXPECT_EQ(engine.RollerNum(0), 0);
    EXPECT_EQ(engine.Roller(0, 0), nullptr);
    // One call sets up all three layers with four copies each. Indexes outside 0 .. 2 and 0 .. 3
    // give null and are not clamped.
    engine.ResetRollers(4);
    for (int layer = 0; layer < 3; ++layer) {
        EXPECT_EQ(engine.RollerNum(layer), 4);
        ASSERT_NE(engine.Roller(layer, 3), nullptr);
    }
    EXPECT_EQ(engine.Roller(3, 0), nullptr);
    EXPECT_EQ(engine.Roller(0, 4), nullptr);
    EXPECT_EQ(engine.Roller(-1, 0), nullptr);
    TPoints points;
    double ratio = 0;
    engine.Roller(1, 2)->AddPos(1, 1, 1, points, ratio);
    engine.Roller(1, 2)->total = 3.5;
    // Resetting with an unchanged count still has to wipe the states, or the next stroke would
    // join on to old centres.
    engine.ResetRollers(4);
    EXPECT_TRUE(engine.Roller(1, 2)->positions.empty());
    EXPECT_EQ(engine.Roller(1, 2)->total, 0);
    engine.ClearRollers();
    EXPECT_EQ(engine.RollerNum(2), 0);
}

} // namespace
