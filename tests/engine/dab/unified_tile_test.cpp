/*
 * Exercises the brush path that works one tile at a time: Draw puts the current dab's coverage
 * into a 16-bit density tile, and Merge then paints the 32-bit layer tile from it and empties the
 * density. For a given tile Draw must therefore come before Merge. Each test builds its own rig,
 * so no pixels or counters carry over between tests.
 */
#include <gtest/gtest.h>

#include "brush_draw_rig.h"

namespace draw_test {
namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

// A 300 x 200 rig on its 32-bit target (tiles 3 x 2), with a red, aliased pen dab at full opacity.
struct TileRig : TDrawRig
{
    TileRig() : TDrawRig(300, 200)
    {
        Target(4);
        brush.SetType(kBrushPen);
        info.foreColor = kRed;
        // Without soft edges a covered pixel takes the full value, which lets the tests compare
        // colours exactly.
        info.antiAlias = false;
        frag.opacity = 1.0;
    }
    CImageTile16& Density() { return density.densU16[0]; }
    void Draw(const NRECT& tile) { CDovidBrushDraw::DrawUnifiedTile(&engine, &frag, tile); }
    void Merge(const NRECT& tile) { CDovidBrushDraw::MergeUnifiedTile(&engine, &frag, tile); }
};

// Rectangles are x, y, width, height in pixels, so tile column 1 starts at x = 128.
const NRECT kTile00(0, 0, 128, 128);
const NRECT kTile10(128, 0, 128, 128);

TEST(UnifiedTile, ClearReturnsTheLayerTileToTheDefault)
{
    TileRig rig;
    rig.dest32.AllocTile(1, 0)->PixelSet(5, 5, kRed);
    rig.dest32.SetTileColor(2, 1, kRed); // a uniform tile of another value
    rig.dest32.AllocTile(0, 1)->PixelSet(1, 1, kRed);
    // Taken after the setup writes, so that only the clears below can move the counters.
    const auto counts = rig.dest32.editCounts;

    CDovidBrushDraw::ClearUnifiedTile(&rig.engine, kTile10);
    CDovidBrushDraw::ClearUnifiedTile(&rig.engine, NRECT(256, 128, 128, 128));
    CDovidBrushDraw::ClearUnifiedTile(&rig.engine, kTile00); // already default: no change counted
    CDovidBrushDraw::ClearUnifiedTile(&rig.engine, NRECT(384, 0, 128, 128)); // beyond the grid

    TBpp32 v;
    EXPECT_EQ(rig.dest32.GetTile(1, 0, &v), nullptr);
    EXPECT_EQ(v.Word(), 0u);
    EXPECT_EQ(rig.dest32.PixelGet(280, 150).Word(), 0u);
    // Counters run row by row over 3 columns: tile (1, 0) is 1, and tile (2, 1) is 1 * 3 + 2 = 5.
    EXPECT_GT(rig.dest32.editCounts[1], counts[1]);
    EXPECT_GT(rig.dest32.editCounts[5], counts[5]);
    EXPECT_EQ(rig.dest32.editCounts[0], counts[0]);
    EXPECT_EQ(rig.dest32.PixelGet(1, 129).Word(), kRed.Word()) << "other tiles keep their pixels";
}

TEST(UnifiedTile, DrawThenMergePaintsTheForegroundAcrossTileEdges)
{
    TileRig rig;
    rig.Dab(128, 60, 10); // straddles tiles (0, 0) and (1, 0)
    for (const NRECT& t : {kTile00, kTile10}) {
        rig.Draw(t);
        EXPECT_NE(rig.Density().GetTile(t.x / 128, 0, nullptr), nullptr);
        rig.Merge(t);
        EXPECT_EQ(static_cast<const CImageTile16&>(rig.Density()).GetTile(t.x / 128, 0, nullptr), nullptr)
            << "the merge empties the density tile";
    }
    for (int x : {119, 127, 128, 136})
        EXPECT_EQ(rig.dest32.PixelGet(x, 60).Word(), kRed.Word()) << x;
    // Both points lie 12 pixels from the centre, outside the radius of 10.
    EXPECT_EQ(rig.dest32.PixelGet(128, 72).Word(), 0u);
    EXPECT_EQ(rig.dest32.PixelGet(140, 60).Word(), 0u);
    EXPECT_FALSE(Written(rig.Density()));

    // A second stroke over the tile starts from an empty density: merging again lays nothing down.
    const auto counts = rig.dest32.editCounts;
    rig.Merge(kTile10);
    EXPECT_EQ(rig.dest32.editCounts, counts);
}

TEST(UnifiedTile, OverlappingDabsKeepTheLargerCoverage)
{
    TileRig rig;
    rig.frag.opacity = 0.5;
    rig.Dab(50, 50, 10);
    rig.Draw(kTile00);
    rig.Dab(56, 50, 10);
    rig.Draw(kTile00);
    // x = 53 is 3 pixels from both centres, so both dabs cover it. Keeping the larger gives 0.5 *
    // 65535, cut to 32767; blending would build up to 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_EQ(rig.Density().PixelGet(53, 50), TBpp16(32767)) << "not 0.75";
    rig.Merge(kTile00);
    const TBpp32 p = rig.dest32.PixelGet(53, 50);
    EXPECT_NEAR(p.a, 128, 1);
    // Half coverage lowers only alpha; the red channel is not scaled by it.
    EXPECT_EQ(p.r, 255);
}

TEST(UnifiedTile, ScatteredLayerDrawsHalfTheParticleAtTheJitteredOpacity)
{
    struct Case
    {
        bool scatter;
        int centre;  // density at the centre
        int atSeven; // density 7 pixels off the centre
    };
    // Unscattered, the dab's radius of 20 covers the pixel 7 away. Scattered, the radius is 10 / 2
    // = 5, which misses it, and opacity 1.0 * 0.5 gives 32767.
    for (const Case c : {Case{false, 65535, 65535}, Case{true, 32767, 0}}) {
        TileRig rig;
        rig.brush.SetType(kBrushUnified);
        rig.brush.unified.strokes[0].SetDraw(CBrushUnifiedStroke::kDrawNormal);
        rig.brush.unified.strokes[0].scatter = c.scatter;
        rig.Dab(60, 60, 20);
        rig.frag.particleSize = 10;
        rig.frag.random3 = 0.5;
        rig.Draw(kTile00);
        EXPECT_EQ(int(rig.Density().PixelGet(60, 60)), c.centre) << c.scatter;
        EXPECT_EQ(int(rig.Density().PixelGet(67, 60)), c.atSeven) << c.scatter;
    }
}

TEST(UnifiedTile, TilesOutsideTheGridChangeNothing)
{
    TileRig rig;
    // The dab spans about x = 390 to 410, inside the rectangle at 384, so it is the missing column
    // 3 that stops the drawing, not a lack of overlap.
    rig.Dab(400, 60, 10);
    const NRECT outside(384, 0, 128, 128);
    rig.Draw(outside);
    rig.Merge(outside);
    rig.Merge(kTile00); // no density tile there
    EXPECT_FALSE(Written(rig.Density()));
    EXPECT_FALSE(rig.dest32.SomeTileColored());
    for (int i = 0; i < rig.dest32.tileCount; ++i)
        EXPECT_EQ(rig.dest32.tiles[i], nullptr);
}

} // namespace
} // namespace draw_test
