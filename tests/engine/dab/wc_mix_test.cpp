#include "engine/dab/brush_draw.h"

#include <gtest/gtest.h>

#include "engine/brush/stroke.h"
#include "tests/engine/dab/brush_draw_rig.h"
#include "vesk/raster/dab_fill_mt.h"

using namespace vesk;
using draw_test::TDrawRig;

namespace {

const TBpp64 kRed = Bpp64(TBpp32(0, 0, 255, 255)); // b, g, r, a

// A rig whose layers carry opaque colour and a watercolour paint per copy, so every renderer of the
// family has something to read.
struct TCanvasRig : TDrawRig
{
    explicit TCanvasRig(int kind, int w = 128, int h = 128) : TDrawRig(w, h)
    {
        dest64.Fill(kRed);
        dest32.Fill(TBpp32(0, 0, 255, 255));
        dest16.Fill(TBpp16(40000));
        dest8.Fill(TBpp8(160));
        info.foreColor = TBpp32(30, 60, 90, 255);
        Target(kind);
        StartPaint();
    }

    // The paint of every symmetric copy, as a stroke start makes it.
    void StartPaint()
    {
        const TBrushType kept = brush.type;
        brush.SetWC();
        engine.ResizeStrokeBuffer(&stroke, &info, CStrokePoint(40, 40, 1.0));
        brush.type = kept;
    }
};

TEST(WcMix, RenderersByTargetKind)
{
    struct TRow
    {
        TBrushType type;
        int kind;
        bool drew;
    };
    // bits 1 .. 5 of the kinds each renderer draws: all but one-bit, and liquify everywhere.
    const TRow rows[] = {
        {kBrushWC, 1, false},     {kBrushWC, 2, true},      {kBrushWC, 3, true},
        {kBrushWC, 4, true},      {kBrushWC, 5, true},      {kBrushMix, 1, false},
        {kBrushMix, 2, true},     {kBrushMix, 3, true},     {kBrushMix, 4, true},
        {kBrushMix, 5, true},     {kBrushFinger, 1, false}, {kBrushFinger, 2, true},
        {kBrushFinger, 3, true},  {kBrushFinger, 4, true},  {kBrushFinger, 5, true},
        {kBrushLiquify, 1, true}, {kBrushLiquify, 2, true}, {kBrushLiquify, 3, true},
        {kBrushLiquify, 4, true}, {kBrushLiquify, 5, true},
    };
    for (const TRow& row : rows) {
        TCanvasRig rig(row.kind);
        rig.brush.property.liquify[0] = 1; // push outwards: the map moves under a still dab too
        rig.Dab(40.5, 40.5, 6);
        rig.frag.prevX = 36.5;
        rig.frag.prevY = 40.5;
        const bool drew = rig.Draw(row.type);
        const std::string what = "type " + std::to_string(row.type) + " kind " + std::to_string(row.kind);
        EXPECT_EQ(drew, row.drew) << what;
        // Every dab grows the same square, also where it draws nothing.
        EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(32, 32, 16, 16))) << what;
        const bool colour = row.kind >= 4;
        bool working = false, layer = false;
        if (row.type == kBrushLiquify) {
            working = draw_test::Written(rig.density.liqA);
        } else if (row.type == kBrushWC && !colour) {
            // Grey layers take the paint directly: the fill changed the uniform layer under the dab.
            layer = row.kind == 3 ? rig.dest16.PixelGet(40, 40) != TBpp16(40000)
                                  : rig.dest8.PixelGet(40, 40) != TBpp8(160);
        } else {
            working = colour ? draw_test::Written(rig.density.densU64[0])
                             : draw_test::Written(rig.density.densU16[0]);
        }
        EXPECT_EQ(working || layer, row.drew) << what;
        if (!row.drew) {
            EXPECT_FALSE(draw_test::Written(rig.density.densU64[0])) << what;
            EXPECT_FALSE(draw_test::Written(rig.density.densU16[0])) << what;
            EXPECT_FALSE(draw_test::Written(rig.density.liqA)) << what;
        }
    }
}

TEST(WcMix, WatercolourMixesTheCanvasUnderFourCorners)
{
    // All four points outside the canvas: four transparent colours.
    {
        TCanvasRig rig(5);
        rig.brush.property.slots[0].value = 80;
        rig.brush.property.slots[1].value = 40;
        rig.Dab(-60, -60, 6);
        CDovidBrushWC expected = rig.engine.WC(0);
        expected.Mix64(TBpp64(), TBpp64(), TBpp64(), TBpp64(), 80 / 100.0 * 0.2, 40 / 100.0 * 0.15, 0);
        EXPECT_TRUE(rig.Draw(kBrushWC));
        const CDovidBrushWC& got = rig.engine.WC(0);
        EXPECT_EQ(got.red, expected.red);
        EXPECT_EQ(got.green, expected.green);
        EXPECT_EQ(got.blue, expected.blue);
        EXPECT_EQ(got.water, expected.water);
    }
    // The paint already laid down counts as canvas: a working-image pixel at the point plus the layer
    // offset composites over the transparent layer. a = 6 / 1.5 = 4.
    {
        TCanvasRig rig(5);
        rig.dest64.Fill(TBpp64());
        rig.engine.SetLayerOfs(10, 20);
        rig.brush.property.slots[0].value = 100;
        rig.brush.property.slots[1].value = 0;
        const int px[4] = {36, 44, 44, 36}, py[4] = {36, 36, 44, 44};
        const TBpp64 blue = Bpp64(TBpp32(255, 0, 0, 255));
        for (int i = 0; i < 4; ++i)
            rig.density.densU64[0].PixelSetDA(px[i] + 10, py[i] + 20, i == 1 ? blue : kRed, 65535);
        rig.Dab(40.5, 40.5, 6);
        CDovidBrushWC expected = rig.engine.WC(0);
        expected.Mix64(kRed, blue, kRed, kRed, 0.2, 0, 0);
        CDovidBrushDraw::MixWC64(&rig.engine, &rig.frag, &rig.engine.WC(0), 4.0, 0.2, 0, 0);
        EXPECT_EQ(rig.engine.WC(0).red, expected.red);
        EXPECT_EQ(rig.engine.WC(0).blue, expected.blue);
    }
}

TEST(WcMix, WatercolourOnGreyLayersAndTheTemporaryEraser)
{
    TCanvasRig rig(3);
    rig.Dab(40, 40, 6);
    EXPECT_TRUE(rig.Draw(kBrushWC));
    EXPECT_EQ(rig.dest16.PixelGet(40, 40), rig.engine.WC(0).Color16());
    EXPECT_FALSE(draw_test::Written(rig.density.densU16[0]));

    TCanvasRig erase(2);
    erase.engine.SetTmpEraser(true);
    erase.Dab(40, 40, 6);
    EXPECT_TRUE(erase.Draw(kBrushWC));
    EXPECT_EQ(erase.dest8.PixelGet(40, 40), TBpp8(0));
    EXPECT_EQ(erase.dest8.PixelGet(100, 100), TBpp8(160));

    // Without paint for the copy (no stroke start) nothing is drawn.
    TDrawRig bare(64, 64);
    bare.Dab(20, 20, 4);
    EXPECT_FALSE(bare.Draw(kBrushWC));
}

TEST(WcMix, ColourMixLaysDownTheAverageAndPassesOverTransparency)
{
    for (int kind : {2, 5}) {
        TDrawRig rig(128, 128);
        rig.Target(kind);
        rig.Dab(40, 40, 6);
        rig.frag.first = true;
        EXPECT_TRUE(rig.Draw(kBrushMix)) << kind;
        EXPECT_FALSE(draw_test::Written(rig.density.densU64[0])) << kind;
        EXPECT_FALSE(draw_test::Written(rig.density.densU16[0])) << kind;
    }
    // Half red, half transparent: the dab over the edge mixes the average into the transparent side.
    TDrawRig rig(128, 128);
    CBltInfo<TBpp64> fill;
    fill.color = kRed;
    rig.dest64.Fill(&fill, 0, 0, 40, 128);
    rig.Target(5);
    rig.Dab(40, 40, 6);
    rig.frag.first = true;
    EXPECT_TRUE(rig.Draw(kBrushMix));
    const TBpp64 p = rig.density.densU64[0].PixelGet(42, 40);
    EXPECT_GT(p.a, 0);
    EXPECT_EQ(p.r, 65535);
    EXPECT_EQ(p.g, 0);
    EXPECT_EQ(rig.density.densU64[0].PixelGet(80, 40), TBpp64()); // outside the dab

    for (double r : {0.1, 1.0, 2.2})
        EXPECT_EQ(CDovidBrushDraw::MixSampleRadius(r), 1) << r;
    EXPECT_EQ(CDovidBrushDraw::MixSampleRadius(2.25), 2);
    EXPECT_EQ(CDovidBrushDraw::MixSampleRadius(6), 4);
}

TEST(WcMix, FingerAtFullOpacityTakesCappedSource)
{
    EXPECT_EQ(CDovidBrushDraw::FingerOpacity(1.0), 64000);
    EXPECT_EQ(CDovidBrushDraw::FingerOpacity(0.5), 127 * 256);

    // Grey: left of column 40 the layer is 65535, right of it 0; the dab at (60, 40) pulls from (20, 40).
    TDrawRig rig(128, 128);
    CBltInfo<TBpp16> fill;
    fill.color = 65535;
    rig.dest16.Fill(&fill, 0, 0, 40, 128);
    rig.Target(3);
    rig.Dab(60, 40, 8);
    rig.frag.prevX = 20;
    rig.frag.prevY = 40;
    rig.frag.first = true;
    EXPECT_TRUE(rig.Draw(kBrushFinger));
    EXPECT_EQ(rig.density.densU16[0].PixelGet(60, 40), TBpp16(64000));
    EXPECT_EQ(rig.density.densU16[0].PixelGet(90, 40), TBpp16(0));
}

TEST(WcMix, SecondSymmetricCopyKeepsTheDirtyMaps)
{
    for (int copy : {0, 1}) {
        TCanvasRig rig(5, 512, 512);
        rig.Dab(300, 300, 6);
        rig.frag.prevX = rig.frag.prevY = 300;
        rig.Draw(kBrushFinger); // not the first dab: takes the tile at (256, 256)
        rig.engine.SetSymmIndex(copy);
        rig.frag.symmIndex = copy;
        rig.Dab(40, 40, 6);
        rig.frag.prevX = rig.frag.prevY = 40;
        rig.frag.first = true;
        EXPECT_TRUE(rig.Draw(kBrushFinger));
        NRECT dirty;
        rig.engine.DensityDirty().GetRect(&dirty);
        // The first copy starts the map afresh; the second keeps what the stroke took so far.
        EXPECT_EQ(dirty.x + dirty.width > 256, copy == 1) << copy;
        EXPECT_LE(dirty.x, 40);
    }
}

TEST(WcMix, LiquifyFillsWithoutMotion)
{
    TDrawRig rig(128, 128);
    rig.Target(4);
    rig.brush.property.liquify[0] = 0; // pull towards the centre: moves the map under a still dab
    rig.brush.property.liquify[1] = 10;
    rig.Dab(40, 40, 8);
    rig.frag.prevX = 40;
    rig.frag.prevY = 40;
    EXPECT_TRUE(rig.Draw(kBrushLiquify));
    EXPECT_TRUE(draw_test::Written(rig.density.liqA));
    EXPECT_FALSE(draw_test::Written(rig.density.densU64[0]));
    // Along the motion, a still dab moves nothing but is still drawn.
    TDrawRig still(128, 128);
    still.brush.property.liquify[0] = 2;
    still.Dab(40, 40, 8);
    still.frag.prevX = 40;
    still.frag.prevY = 40;
    EXPECT_TRUE(still.Draw(kBrushLiquify));
    EXPECT_FALSE(draw_test::Written(still.density.liqA));
}

TEST(WcMix, LiquifyWorkersReadOnlyThePixelsFromBeforeTheDab)
{
    // A dab over some 25 tiles runs on the workers; pulling towards the centre reads pixels across it, so a
    // fill reading the live map would see pixels its own dab already moved.
    TDrawRig rig(640, 640);
    rig.brush.property.liquify[0] = 1;
    rig.brush.property.liquify[1] = 10;
    rig.Dab(300, 330, 120);
    rig.frag.prevX = 280;
    rig.frag.prevY = 330;
    ASSERT_TRUE(rig.Draw(kBrushLiquify)); // an uneven map to start from
    CImageTile64 before, expected;
    ASSERT_TRUE(before.Resize(640, 640) && expected.Resize(640, 640));
    const NRECT all(0, 0, 640, 640);
    before.CopyTiles(rig.density.liqA, &all);
    expected.CopyTiles(rig.density.liqA, &all);

    rig.brush.property.liquify[0] = 0;
    rig.Dab(320, 320, 200);
    rig.frag.prevX = 310;
    rig.frag.prevY = 318;
    ASSERT_TRUE(rig.Draw(kBrushLiquify));

    CCircleInfo<TBpp64> c;
    c.color = Bpp64(TBpp32(0, 0, 0, 255));
    c.alpha = 65535;
    c.antiAlias = true;
    c.oversample = 5;
    c.screen = true;
    c.airbrush = true;
    c.warp = &before;
    c.warpMode = 0;
    c.warpStrength = 10;
    c.direction = CVector2<double>(10, 2);
    TFillCircleTiledRun inline_;
    inline_.parallelFrom = 1 << 30;
    ASSERT_TRUE(
        FillCircleTiled_MT(&c, &expected, CCirclePos{320, 320, 200}, CMaskTexture<CImageTile8>(), &inline_));
    int differ = 0;
    for (int y = 100; y < 540; ++y)
        for (int x = 100; x < 540; ++x)
            differ += !(rig.density.liqA.PixelGet(x, y) == expected.PixelGet(x, y));
    EXPECT_EQ(differ, 0);
}

TEST(WcMix, FingerWorkersReadOnlyThePixelsFromBeforeTheDab)
{
    // Stripes of colour, all taken into the working image before the dab; the dab pulls from 30 pixels to
    // its left, over pixels it writes itself.
    TDrawRig rig(640, 640);
    for (int x = 0; x < 640; x += 40) {
        CBltInfo<TBpp64> fill;
        fill.color = Bpp64(TBpp32(uint8_t(x / 3), uint8_t(255 - x / 3), uint8_t(x % 80 ? 200 : 20), 255));
        rig.dest64.Fill(&fill, x, 0, 40, 640);
    }
    rig.Target(5);
    rig.engine.AddDirtyDensity64(NRECT(0, 0, 640, 640));
    CImageTile64 before, expected;
    ASSERT_TRUE(before.Resize(640, 640) && expected.Resize(640, 640));
    const NRECT all(0, 0, 640, 640);
    before.CopyTiles(rig.density.densU64[0], &all);
    expected.CopyTiles(rig.density.densU64[0], &all);

    rig.Dab(330, 320, 200);
    rig.frag.prevX = 300;
    rig.frag.prevY = 320;
    ASSERT_TRUE(rig.Draw(kBrushFinger));

    CCircleInfo<TBpp64> c;
    c.color = TBpp64();
    c.alpha = 64000;
    c.antiAlias = true;
    c.oversample = 3;
    c.airbrush = true;
    c.airbrushPower = 1 + 2 * rig.brush.property.slots[0].value / 100.0;
    c.source = &before;
    c.sourceX = 300;
    c.sourceY = 320;
    TFillCircleTiledRun inline_;
    inline_.parallelFrom = 1 << 30;
    ASSERT_TRUE(
        FillCircleTiled_MT(&c, &expected, CCirclePos{330, 320, 200}, CMaskTexture<CImageTile8>(), &inline_));
    int differ = 0;
    for (int y = 100; y < 540; ++y)
        for (int x = 110; x < 550; ++x)
            differ += !(rig.density.densU64[0].PixelGet(x, y) == expected.PixelGet(x, y));
    EXPECT_EQ(differ, 0);
}

} // namespace
