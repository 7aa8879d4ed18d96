/*
 * Checks the dashed outline of a selection, from finding the edges in the mask to drawing them
 * zoomed, turned, mirrored and clipped. Order matters: the mask is painted, an update call
 * refreshes the reduced levels, SetPosition picks the level for the zoom and builds its edges if
 * needed, and PutRegionFast draws that level. Expected edges come from a plain neighbour
 * comparison, independent of the code under test.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "vesk/image/image32.h"

using namespace vesk;

namespace {

using TSeg = CDovidAnts::TSegment;
const TBpp32 kWhite = TBpp32::FromWord(0xFFFFFFFF);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);
// Targets are filled with this, so a pixel of another value has been drawn.
const TBpp32 kNone = TBpp32::FromWord(0);

// A set drops order and repeats: tests using it check which edges exist, not how often or in what
// order they are listed.
std::set<std::tuple<int, int, int>> AsSet(const std::vector<TSeg>& list)
{
    std::set<std::tuple<int, int, int>> out;
    for (const TSeg& s : list)
        out.insert({s.x, s.y, s.kind});
    return out;
}

// Every edge between a selected and an unselected pixel, pixels outside the image unselected.
std::set<std::tuple<int, int, int>> AllEdges(const CImageTile8& img)
{
    const int W = img.width, H = img.height;
    auto px = [&](int x, int y) { return x < 0 || y < 0 || x >= W || y >= H ? 0 : int(img.PixelGet(x, y)); };
    std::set<std::tuple<int, int, int>> out;
    // Both loops run one past the last row and column to reach the far borders. A full 10 x 10
    // selection thus gives 4 * 10 = 40 edges.
    for (int y = 0; y <= H; ++y)
        for (int x = 0; x <= W; ++x) {
            // Kind 1 is the vertical edge at the left of pixel (x, y), kind 0 the horizontal edge
            // at its top. Any value but 0 counts as selected.
            if (y < H && (px(x, y) == 0) != (px(x - 1, y) == 0)) out.insert({x, y, 1});
            if (x < W && (px(x, y) == 0) != (px(x, y - 1) == 0)) out.insert({x, y, 0});
        }
    return out;
}

struct TTarget
{
    CImage32 img;
    TTarget(int w, int h) : img(w, h) { img.Fill(kNone); }
    TBpp32 At(int x, int y) const { return *img.PixelAddressNC(x, y); }
    int Count() const
    {
        int n = 0;
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x)
                n += At(x, y) != kNone;
        return n;
    }
};

} // namespace

TEST(DovidAnts, OneSelectedPixelGivesFourEdges)
{
    CDovidSelect s;
    s.Resize(10, 10);
    s.img.PixelSet(5, 7, 255);
    // No update call is needed before this: at zoom 1 the edges come from the full image, not from
    // a reduced level.
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    // Left, top, right, bottom. The right and bottom edges belong to the pixels after the selected
    // one, x = 6 and y = 8. The vectors are compared as they are, so the order counts here.
    const std::vector<TSeg> expected = {{5, 7, 1}, {5, 7, 0}, {6, 7, 1}, {5, 8, 0}};
    EXPECT_EQ(s.ants.Ants(0), expected);
    EXPECT_EQ(s.ants.Level(0).levelWidth, 10);
}

TEST(DovidAnts, FullSelectionHasBorderEdgesOnlyDrawnOnTheOutermostPixels)
{
    CDovidSelect s;
    s.Resize(10, 10);
    s.img.Fill(TBpp8(255));
    s.OnUpdateFill();
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    EXPECT_EQ(AsSet(s.ants.Ants(0)), AllEdges(s.img));
    EXPECT_EQ(AsSet(s.ants.Ants(0)).size(), 40u);

    TTarget t(12, 12);
    s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            // The right and bottom edges have coordinate 10 but are drawn on 9, which keeps the
            // outline inside the selection.
            const bool ring = x < 10 && y < 10 && (x == 0 || y == 0 || x == 9 || y == 9);
            EXPECT_EQ(t.At(x, y) != kNone, ring) << x << ", " << y;
        }
}

// Present tiles, a uniform selected tile, tile seams and image borders that are not tile borders: the
// outline is exactly the set of differing neighbours, on the image and on a reduced level.
TEST(DovidAnts, OutlineIsEveryEdgeAcrossTilesAndLevels)
{
    CDovidSelect s;
    s.Resize(300, 270);
    s.img.SetTileColor(1, 0, 255);
    // The values run from 1 to 200, so a painted pixel is always selected, however faint.
    for (int y = 100; y < 270; ++y)
        for (int x = 0; x < 300; ++x)
            if (((x * 7 + y * 3) % 11) < 4 || (x > 250 && y > 200))
                s.img.PixelSet(x, y, TBpp8(1 + (x + y) % 200));
    // Row 127 is the last one of the upper tiles and the gap crosses x = 128, so it follows one
    // tile seam, cuts another and reaches into the uniform tile.
    for (int x = 120; x < 140; ++x)
        s.img.PixelSet(x, 127, 0);
    s.OnUpdate();
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    EXPECT_EQ(AsSet(s.ants.Ants(0)), AllEdges(s.img));
    // Outline level 0 is the image itself, so outline level 2 is levels[1] of the mipmap.
    s.ants.SetPosition(0, 0, 0.0, 0.2, false);
    ASSERT_EQ(s.ants.CurrentLevel(), 2);
    EXPECT_EQ(AsSet(s.ants.Ants(2)), AllEdges(*s.mipmap.levels[1]));
    EXPECT_EQ(s.ants.Level(2).levelWidth, s.mipmap.levels[1]->width);
}

TEST(DovidAnts, ZoomLevelTable)
{
    struct TCase
    {
        double zoom;
        int level;
        double scale;
    };
    // Each level halves the image, and the chosen one leaves a scale above 0.5 and up to 1 to be
    // applied: 0.3 takes level 1 with 0.3 * 2 = 0.6, 0.2 takes level 2 with 0.2 * 4 = 0.8. Level 9
    // is the last, where 0.001 * 512 = 0.512; from 1/1024 down there is no level and the result is
    // -1.
    const TCase cases[] = {
        {2.0, 0, 2.0},           {1.0, 0, 1.0},     {0.51, 0, 0.51},
        {0.5, 1, 1.0},           {0.3, 1, 0.6},     {0.25, 2, 1.0},
        {0.2, 2, 0.8},           {0.0625, 4, 1.0},  {0.001, 9, 0.001 / 0.001953125},
        {0.0009765625, -1, 0.0}, {0.0001, -1, 0.0},
    };
    for (const TCase& c : cases) {
        double scale = 0.0;
        EXPECT_EQ(CDovidAnts::LevelForZoom(c.zoom, &scale), c.level) << c.zoom;
        if (c.level >= 0) {
            EXPECT_DOUBLE_EQ(scale, c.scale) << c.zoom;
        }

        // A new selection for each zoom, so that a level built in an earlier round cannot satisfy
        // the Built check.
        CDovidSelect s;
        s.Resize(64, 64);
        s.img.Fill(TBpp8(255));
        s.OnUpdateFill();
        s.ants.SetPosition(0, 0, 0.0, c.zoom, false);
        EXPECT_EQ(s.ants.CurrentLevel(), c.level) << c.zoom;
        EXPECT_DOUBLE_EQ(s.ants.Zoom(), c.zoom);
        if (c.level >= 0) {
            EXPECT_DOUBLE_EQ(s.ants.Level(c.level).scale, c.scale) << c.zoom;
            EXPECT_TRUE(s.ants.Built(c.level));
        }
        TTarget t(70, 70);
        s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
        EXPECT_EQ(t.Count() > 0, c.level >= 0) << c.zoom;
    }
}

TEST(DovidAnts, DashPhaseAlongAHorizontalEdge)
{
    CDovidSelect s;
    s.Resize(40, 10);
    for (int y = 5; y < 10; ++y)
        for (int x = 0; x < 40; ++x)
            s.img.PixelSet(x, y, 255);
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    for (const unsigned phase : {0u, 1u, 258u}) {
        TTarget t(40, 10);
        s.ants.PutRegionFast(&t.img, phase, kWhite, kBlack, 0, 0);
        // Columns 0 and 39 also lie on the outline's vertical sides, whose dashes may differ, so
        // they are left out.
        for (int x = 1; x < 39; ++x) {
            // The colour changes every four pixels, and only the low eight bits of the phase
            // count, so 258 acts as 2. At phase 0, x = 3 is white and x = 4 black; phase 1 makes x
            // = 3 give 4, which is black.
            const bool second = ((phase & 0xFF) + unsigned(x)) & 4;
            EXPECT_EQ(t.At(x, 5), second ? kBlack : kWhite) << "phase " << phase << " x " << x;
        }
    }
    TTarget t(40, 10);
    s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
    EXPECT_EQ(t.At(3, 5), kWhite);
    EXPECT_EQ(t.At(4, 5), kBlack);
    s.ants.PutRegionFast(&t.img, 1, kWhite, kBlack, 0, 0);
    EXPECT_EQ(t.At(3, 5), kBlack);

    // Mirrored, the same edge runs leftwards from the offset.
    s.ants.SetPosition(0, 0, 0.0, 1.0, true);
    TTarget m(100, 10);
    s.ants.PutRegionFast(&m.img, 0, kWhite, kBlack, 60, 0);
    // From offset 60 the 40 pixels run down to about 20. Pixel 30 is therefore drawn, while 70
    // would be hit only without the mirroring.
    EXPECT_NE(m.At(30, 5), kNone);
    EXPECT_EQ(m.At(70, 5), kNone);
}

TEST(DovidAnts, QuarterTurnDashesFollowScreenX)
{
    CDovidSelect s;
    s.Resize(10, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 5; x < 10; ++x)
            s.img.PixelSet(x, y, 255);
    s.ants.SetPosition(0, 0, -std::numbers::pi / 2, 1.0, false);
    // Only the selection's left edge: a vertical edge that the view turns into a horizontal line.
    auto& list = s.ants.Ants(0);
    // The list is a reference to the outline's own segments, so what is erased here is not drawn
    // below.
    list.erase(
        std::remove_if(list.begin(), list.end(), [](const TSeg& g) { return g.kind != 1 || g.x != 5; }),
        list.end());
    ASSERT_EQ(list.size(), 40u);
    TTarget t(60, 60);
    s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 5, 30);
    // The angle is stored in its positive form: -pi/2 becomes 3 pi / 2.
    EXPECT_NEAR(s.ants.Level(0).angle, 3 * std::numbers::pi / 2, 1e-12);
    int drawn = 0, black = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            if (t.At(x, y) == kNone) continue;
            ++drawn;
            black += t.At(x, y) == kBlack;
            // The dash depends on the target's x, not on the distance along the edge, so the
            // offset of 5 does not shift the pattern.
            EXPECT_EQ(t.At(x, y), (unsigned(x) & 4) ? kBlack : kWhite) << x << ", " << y;
        }
    // Without a lower limit the loop above would also pass on an empty target.
    EXPECT_GE(drawn, 30);
    EXPECT_GT(black, 0);
    EXPECT_LT(black, drawn);
}

TEST(DovidAnts, ClipTestsTheAnchorOnly)
{
    CDovidSelect s;
    s.Resize(10, 10);
    s.img.PixelSet(5, 7, 255);
    s.ants.SetPosition(0, 0, 0.0, 4.0, false);
    auto& list = s.ants.Ants(0);
    list.assign({TSeg{5, 7, 1}}); // anchor (20, 28), a run of four pixels down to row 31
    {
        // The clip starts one row below the anchor, so the whole run is dropped although rows 29
        // to 31 lie inside it.
        s.ants.SetClip(0, 29, 100, 100);
        TTarget t(50, 50);
        s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
        EXPECT_EQ(t.Count(), 0);
    }
    {
        // One row that holds the anchor is enough: all four pixels are drawn, three of them
        // outside the clip.
        s.ants.SetClip(0, 28, 100, 1);
        TTarget t(50, 50);
        s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
        EXPECT_EQ(t.Count(), 4);
        EXPECT_NE(t.At(20, 31), kNone);
    }
}

TEST(DovidAnts, NeedWaitCursorOnlyBeforeABuild)
{
    CDovidSelect s;
    s.Resize(64, 64);
    s.img.PixelSet(3, 3, 255);
    EXPECT_TRUE(s.ants.NeedWaitCursor(1.0));
    EXPECT_EQ(s.ants.CurrentLevel(), 0);
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    EXPECT_FALSE(s.ants.NeedWaitCursor(1.0));
    EXPECT_TRUE(s.ants.NeedWaitCursor(0.3));
    // This is more than a question: there is nothing to build at this zoom, so no wait, yet the
    // current level moves to -1.
    EXPECT_FALSE(s.ants.NeedWaitCursor(0.0009765625));
    EXPECT_EQ(s.ants.CurrentLevel(), -1);
    // Taking the region anew drops the built marks, so zoom 1.0 has to be built again.
    s.ants.GetRegion(&s.img);
    EXPECT_TRUE(s.ants.NeedWaitCursor(1.0));

    // Clear keeps the built marks: the emptied outline stays empty until the selection changes.
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    s.ants.Clear();
    s.ants.SetPosition(0, 0, 0.0, 1.0, false);
    EXPECT_TRUE(s.ants.Ants(0).empty());
    TTarget t(64, 64);
    s.ants.PutRegionFast(&t.img, 0, kWhite, kBlack, 0, 0);
    EXPECT_EQ(t.Count(), 0);
}
