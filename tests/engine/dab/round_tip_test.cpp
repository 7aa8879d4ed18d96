#include "engine/dab/brush_draw.h"

#include <gtest/gtest.h>

#include "tests/engine/dab/brush_draw_rig.h"

using namespace vesk;
using draw_test::TDrawRig;
using draw_test::Written;

namespace {

enum TImage { kNone, kDens8, kDens16, kEdge, kLayer1 };

// Which image a round dab lands in, per renderer and target kind, with a layer offset on the canvas: the
// working images are in canvas pixels, the one-bit layer image in layer pixels.
TEST(RoundTip, RendererByTargetTable)
{
    struct TRow
    {
        TBrushType type;
        TImage images[5]; // kinds 1 .. 5
    };
    const TRow rows[] = {
        {kBrushPen, {kDens8, kDens8, kDens16, kDens8, kDens16}},
        {kBrushEraser, {kDens16, kDens16, kDens16, kDens16, kDens16}},
        {kBrushAir, {kLayer1, kDens16, kDens16, kDens16, kDens16}},
        {kBrushEdge, {kEdge, kEdge, kEdge, kEdge, kEdge}},
        {kBrushEdge2, {kEdge, kEdge, kEdge, kEdge, kEdge}},
        {kBrushBlur, {kNone, kDens8, kNone, kDens8, kDens8}},
        {kBrushDot, {kDens8, kDens8, kNone, kDens8, kDens8}},
    };
    const int ofsX = 40, ofsY = 24;
    for (const TRow& row : rows)
        for (int kind = 1; kind <= 5; ++kind) {
            TDrawRig rig(160, 160);
            rig.brush.property.slots[0].value = row.type == kBrushEdge2 ? 2 : 25; // edge width
            rig.brush.dotSize = 3;
            rig.engine.SetLayerOfs(ofsX, ofsY);
            rig.Target(kind);
            rig.Dab(20.5, 30.5, 6);
            const TImage want = row.images[kind - 1];
            const bool drew = rig.Draw(row.type);
            SCOPED_TRACE(testing::Message() << "type " << row.type << " kind " << kind);
            EXPECT_EQ(drew, want != kNone);
            EXPECT_EQ(draw_test::Box(rig.frag.rect), draw_test::Box(NRECT(12, 22, 16, 16)));
            EXPECT_EQ(Written(rig.density.dens8), want == kDens8);
            EXPECT_EQ(Written(rig.density.densU16[0]), want == kDens16);
            EXPECT_EQ(Written(rig.density.edgeA), want == kEdge);
            EXPECT_EQ(Written(rig.density.edgeB), want == kEdge);
            EXPECT_EQ(Written(rig.dest1), want == kLayer1);
            // The dab's centre, where it landed.
            if (want == kDens8) {
                EXPECT_GT(rig.density.dens8.PixelGet(20 + ofsX, 30 + ofsY), 0);
            } else if (want == kDens16) {
                EXPECT_GT(rig.density.densU16[0].PixelGet(20 + ofsX, 30 + ofsY), 0);
            } else if (want == kEdge) {
                EXPECT_GT(rig.density.edgeA.PixelGet(20 + ofsX, 30 + ofsY), 0);
            } else if (want == kLayer1) {
                EXPECT_EQ(uint8_t(rig.dest1.PixelGet(20, 30)), 1);
            }
        }
}

TEST(RoundTip, PenCoverageIsThePressureAlpha)
{
    for (int kind : {2, 5}) {
        TDrawRig rig(64, 64);
        rig.Target(kind);
        rig.Dab(30, 30, 8);
        rig.frag.pressAlpha = 0.5;
        rig.frag.opacity = 0.25; // the pen reads the pressure part alone
        ASSERT_TRUE(rig.Draw(kBrushPen));
        if (kind == 2)
            EXPECT_EQ(rig.density.dens8.PixelGet(30, 30), 127);
        else
            EXPECT_EQ(rig.density.densU16[0].PixelGet(30, 30), 32767);
        // Maximum, not accumulation: a second dab at the same place changes nothing.
        ASSERT_TRUE(rig.Draw(kBrushPen));
        if (kind == 2)
            EXPECT_EQ(rig.density.dens8.PixelGet(30, 30), 127);
        else
            EXPECT_EQ(rig.density.densU16[0].PixelGet(30, 30), 32767);
    }
}

// A dab over many tiles is filled by the workers: the covered tiles are full, the rim is anti-aliased.
TEST(RoundTip, LargePenDabSpreadsOverTheWorkers)
{
    TDrawRig rig(1024, 1024);
    rig.Target(5);
    rig.Dab(500.5, 480.5, 300);
    ASSERT_TRUE(rig.Draw(kBrushPen));
    const CImageTile16& d = rig.density.densU16[0];
    EXPECT_EQ(d.PixelGet(500, 480), 65535);
    EXPECT_EQ(d.PixelGet(500 + 290, 480), 65535);
    EXPECT_EQ(d.PixelGet(500 + 310, 480), 0);
    EXPECT_EQ(d.PixelGet(0, 0), 0);
    int partial = 0;
    for (int y = 600; y < 720; ++y)
        for (int x = 660; x < 780; ++x) {
            const int v = d.PixelGet(x, y);
            partial += v != 0 && v != 65535;
        }
    EXPECT_GT(partial, 0);
}

// On one-bit layers the pen dab is aliased even when the update asks for anti-aliasing.
TEST(RoundTip, PenOnOneBitLayersIsAliased)
{
    auto partial = [](int kind) {
        TDrawRig rig(64, 64);
        rig.Target(kind);
        rig.info.antiAlias = true;
        rig.Dab(30.3, 30.6, 7.4);
        rig.Draw(kBrushPen);
        int n = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int v = rig.density.dens8.PixelGet(x, y);
                n += v != 0 && v != 255;
            }
        return n;
    };
    EXPECT_EQ(partial(1), 0);
    EXPECT_GT(partial(2), 0);
}

TEST(RoundTip, SoftEraserAccumulatesHardKeepsTheMaximum)
{
    for (bool soft : {false, true}) {
        TDrawRig rig(64, 64);
        rig.Target(4);
        rig.brush.unified.strokes[0].tips[0].softEdge = soft;
        rig.Dab(30, 30, 10);
        rig.frag.opacity = 0.5;
        ASSERT_TRUE(rig.Draw(kBrushEraser));
        const int once = rig.density.densU16[0].PixelGet(32, 30);
        ASSERT_TRUE(rig.Draw(kBrushEraser));
        const int twice = rig.density.densU16[0].PixelGet(32, 30);
        EXPECT_GT(once, 0);
        if (soft)
            EXPECT_GT(twice, once);
        else
            EXPECT_EQ(twice, once);
        EXPECT_FALSE(Written(rig.density.dens8)); // a 32-bit layer still erases through 16 bits
    }
}

TEST(RoundTip, EdgeInnerDiscs)
{
    // Coverage of the centre row at or above half.
    auto width = [](const CImageTile8& image, int y) {
        int n = 0;
        for (int x = 0; x < image.width; ++x)
            n += image.PixelGet(x, y) >= 128;
        return n;
    };
    TDrawRig rig(64, 64);
    rig.Target(5);
    rig.brush.property.slots[0].value = 25; // percent of the radius
    rig.Dab(32, 32, 8);
    ASSERT_TRUE(rig.Draw(kBrushEdge));
    EXPECT_EQ(width(rig.density.edgeA, 32), 16);
    EXPECT_EQ(width(rig.density.edgeB, 32), 12);

    TDrawRig rig2(64, 64);
    rig2.Target(5);
    rig2.brush.property.slots[0].value = 10; // pixels: nothing left inside a radius of 8
    rig2.Dab(32, 32, 8);
    ASSERT_TRUE(rig2.Draw(kBrushEdge2));
    EXPECT_EQ(width(rig2.density.edgeA, 32), 16);
    EXPECT_FALSE(Written(rig2.density.edgeB));
    rig2.brush.property.slots[0].value = 3;
    ASSERT_TRUE(rig2.Draw(kBrushEdge2));
    EXPECT_EQ(width(rig2.density.edgeB, 32), 10);
}

TEST(RoundTip, AirbrushOnOneBitLayers)
{
    // Black paint sets bits; with the temporary eraser it clears them (the background is drawn).
    for (bool eraser : {false, true}) {
        TDrawRig rig(64, 64);
        rig.Target(1);
        if (eraser)
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    rig.dest1.PixelSet(x, y, TBpp1(1));
        rig.engine.SetTmpEraser(eraser);
        rig.Dab(32, 32, 10);
        ASSERT_TRUE(rig.Draw(kBrushAir));
        EXPECT_EQ(uint8_t(rig.dest1.PixelGet(32, 32)), eraser ? 0 : 1);
        EXPECT_EQ(uint8_t(rig.dest1.PixelGet(2, 2)), eraser ? 1 : 0);
    }
}

TEST(RoundTip, DotSnapsToSeventeenthsWithoutSymmetry)
{
    // Size 2 at (10, 10): the centre moves to 10 + 1/34, the corner fraction snaps to 0, so pixels 9 and 10
    // are fully covered and the third row and column get nothing.
    TDrawRig rig(32, 32);
    rig.Target(2);
    rig.brush.dotSize = 2;
    rig.Dab(10, 10, 0.5);
    ASSERT_TRUE(rig.Draw(kBrushDot));
    for (int y = 7; y <= 12; ++y)
        for (int x = 7; x <= 12; ++x)
            EXPECT_EQ(rig.density.dens8.PixelGet(x, y), (x == 9 || x == 10) && (y == 9 || y == 10) ? 255 : 0)
                << x << "," << y;

    // A dot of size 0 covers one pixel by fx * fy: 0.25 x 0.25 with symmetry, 4/17 x 4/17 snapped without.
    for (int copies : {1, 2}) {
        TDrawRig r(32, 32);
        r.Target(4);
        r.brush.dotSize = 0;
        r.frag.symmNum = copies;
        r.Dab(10.25, 10.25, 0.5);
        ASSERT_TRUE(r.Draw(kBrushDot));
        EXPECT_EQ(r.density.dens8.PixelGet(10, 10), copies == 1 ? 14 : 16);
        EXPECT_EQ(r.density.dens8.PixelGet(9, 10), 0);
    }
}

TEST(RoundTip, DotUnderTheSelectionAndAtTheEdge)
{
    TDrawRig rig(32, 32);
    CImageTile8 mask(32, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            mask.PixelSet(x, y, TBpp8(x < 16 ? 128 : 0));
    rig.Target(2);
    rig.engine.Buffer().mask = &mask;
    rig.brush.dotSize = 4;
    rig.frag.symmNum = 2;
    rig.Dab(15, 1, 0.5); // corner (13, -1): the row above the image is skipped
    ASSERT_TRUE(rig.Draw(kBrushDot));
    EXPECT_EQ(rig.density.dens8.PixelGet(14, 1), 128);
    EXPECT_EQ(rig.density.dens8.PixelGet(16, 1), 0);
    EXPECT_EQ(rig.density.dens8.PixelGet(14, 0), 128);

    // A huge dot visits only the pixels of the image.
    rig.brush.dotSize = 2000000000;
    rig.Dab(5, 20, 0.5);
    EXPECT_TRUE(rig.Draw(kBrushDot));
    EXPECT_EQ(rig.density.dens8.PixelGet(10, 31), 128);
    EXPECT_EQ(rig.density.dens8.PixelGet(20, 20), 0); // outside the selection

    rig.brush.dotSize = -1; // nothing, yet drawn
    rig.density.dens8.PixelSet(5, 20, 0);
    rig.Dab(5, 20, 0.5);
    EXPECT_TRUE(rig.Draw(kBrushDot));
    EXPECT_EQ(rig.density.dens8.PixelGet(5, 20), 0);
}

} // namespace
