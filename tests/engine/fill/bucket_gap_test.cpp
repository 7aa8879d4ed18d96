#include "engine/fill/bucket_gap.h"

#include <gtest/gtest.h>

#include "tests/engine/support/tile_fixture.h"

using namespace vesk;
using vesk::test::Diff;
using vesk::test::FillRect;
using vesk::test::Put;

namespace {

constexpr int kSide = 200;

// A one-pixel square outline from (40, 40) to (120, 120) across four tiles, with a straight opening of
// width w in its top side starting at column 70.
void Outline(CImageTile8& density, int w)
{
    ASSERT_TRUE(density.Resize(kSide, kSide));
    FillRect(density, NRECT(40, 40, 81, 1), 255);
    FillRect(density, NRECT(40, 120, 81, 1), 255);
    FillRect(density, NRECT(40, 40, 1, 81), 255);
    FillRect(density, NRECT(120, 40, 1, 81), 255);
    FillRect(density, NRECT(70, 40, w, 1), 0);
}

// What the finder must fill for a closed opening: the inside and the opening, flush with the outline.
void Enclosed(CImageTile8& want, int w)
{
    ASSERT_TRUE(want.Resize(kSide, kSide));
    FillRect(want, NRECT(41, 41, 79, 79), 255);
    FillRect(want, NRECT(70, 40, w, 1), 255);
}

struct TRun
{
    bool ran = false;
    CBucketResult result;
};

// The finder's two stages, keeping the flood's record (Bucket drops it).
TRun Find(const CImageTile8& density, CImageTile8& out, int x, int y, int gap, const NRECT* clip = nullptr)
{
    TRun run;
    CImageTile8 closed, bank;
    EXPECT_TRUE(CDovidBucketLeak::Prepare(x, y, density, closed, bank, gap));
    run.ran = CDovidBucketLeak::BucketLasso(x, y, clip, density, closed, bank, out, run.result);
    return run;
}

TEST(BucketGap, SquareOutlineWithAnOpening)
{
    for (int w = 1; w <= 9; ++w) {
        SCOPED_TRACE(testing::Message() << "opening " << w);
        CImageTile8 density;
        Outline(density, w);
        CImageTile8 out(kSide, kSide);
        const TRun run = Find(density, out, 80, 80, 4);
        ASSERT_TRUE(run.ran);
        if (w == 9) {
            // Wider than twice the gap: the fill runs out to the canvas border.
            EXPECT_TRUE(run.result.edge);
            EXPECT_EQ(out.PixelGet(0, 0), 255);
            continue;
        }
        CImageTile8 want;
        Enclosed(want, w);
        EXPECT_EQ(Diff(out, want), "");
        EXPECT_FALSE(run.result.edge);
        if (w <= 4) {
            // Plugged by the bank's closing: the second phase fills the opening itself.
            EXPECT_FALSE(run.result.leak);
            EXPECT_GT(run.result.count1, 0u);
        } else {
            EXPECT_TRUE(run.result.leak);
        }
        // The whole finder gives the same mask and empties the density.
        CImageTile8 out2(kSide, kSide);
        EXPECT_TRUE(CDovidBucketLeak::Bucket(80, 80, nullptr, density, out2, 4));
        EXPECT_EQ(Diff(out2, want), "");
        EXPECT_FALSE(density.SomeTileColored());
    }
}

TEST(BucketGap, RefusalsAndOpenCanvas)
{
    CImageTile8 density;
    Outline(density, 3);
    CImageTile8 keep(density);
    CImageTile8 out(kSide, kSide);
    // Gap 0: nothing happens at all.
    EXPECT_FALSE(CDovidBucketLeak::Bucket(80, 80, nullptr, density, out, 0));
    EXPECT_EQ(Diff(density, keep), "");
    EXPECT_FALSE(out.SomeTileColored());
    // A seed outside: nothing filled, the density emptied.
    EXPECT_FALSE(CDovidBucketLeak::Bucket(-1, 80, nullptr, density, out, 4));
    EXPECT_FALSE(out.SomeTileColored());
    EXPECT_FALSE(density.SomeTileColored());

    // No barrier at all: everything, or exactly the clip.
    CImageTile8 empty(kSide, kSide);
    TRun run = Find(empty, out, 10, 10, 2);
    EXPECT_TRUE(run.ran);
    EXPECT_TRUE(run.result.edge);
    CImageTile8 all(kSide, kSide);
    all.Fill(255);
    EXPECT_EQ(Diff(out, all), "");
    const NRECT clip(30, 20, 100, 150);
    CImageTile8 clipped(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::Bucket(50, 50, &clip, empty, clipped, 2));
    CImageTile8 want(kSide, kSide);
    FillRect(want, clip, 255);
    EXPECT_EQ(Diff(clipped, want), "");
}

// Bank pixels: a seed on one fills only the connected bank pixels; a seed beside a straight barrier lies
// on the ring of the widened barriers and fills nothing, though the flood ran.
TEST(BucketGap, SeedsOnBankAndBesideABarrier)
{
    CImageTile8 density;
    Outline(density, 3);
    CImageTile8 out(kSide, kSide);
    const TRun bankRun = Find(density, out, 71, 40, 4);
    EXPECT_TRUE(bankRun.ran);
    CImageTile8 want(kSide, kSide);
    FillRect(want, NRECT(70, 40, 3, 1), 255);
    EXPECT_EQ(Diff(out, want), "");
    EXPECT_EQ(bankRun.result.count1, 4u); // the start pixel is written by both scans

    CImageTile8 wall(kSide, kSide);
    FillRect(wall, NRECT(100, 0, 1, kSide), 255);
    CImageTile8 none(kSide, kSide);
    const TRun besideRun = Find(wall, none, 101, 100, 4);
    EXPECT_TRUE(besideRun.ran);
    EXPECT_TRUE(besideRun.result.leak);
    EXPECT_FALSE(none.SomeTileColored());
}

// Two open areas that touch only at a corner stay apart: the flood is 4-connected.
TEST(BucketGap, DiagonalContactDoesNotPass)
{
    CImageTile8 density(kSide, kSide);
    // Barrier everywhere except two squares meeting at the corner (99, 99) / (100, 100).
    density.Fill(255);
    FillRect(density, NRECT(60, 60, 40, 40), 0);
    FillRect(density, NRECT(100, 100, 40, 40), 0);
    CImageTile8 out(kSide, kSide);
    ASSERT_TRUE(CDovidBucketLeak::Bucket(70, 70, nullptr, density, out, 2));
    CImageTile8 want(kSide, kSide);
    FillRect(want, NRECT(60, 60, 40, 40), 255);
    EXPECT_EQ(Diff(out, want), "");
}

TEST(BucketGap, PrepareLassoHoldsTheOpening)
{
    for (int w : {1, 4, 6}) {
        CImageTile1 lines(kSide, kSide);
        FillRect(lines, NRECT(20, 100, 60, 2), TBpp1(1));
        FillRect(lines, NRECT(80 + w, 100, 60, 2), TBpp1(1));
        CImageTile1 gaps;
        ASSERT_TRUE(CDovidBucketLeak::PrepareLasso(lines, gaps, 3));
        CImageTile1 want(kSide, kSide);
        FillRect(want, NRECT(80, 100, w, 2), TBpp1(1));
        EXPECT_EQ(Diff(gaps, want), "") << "opening " << w;
    }
}

// The region flood over cached rows: within the tolerance, clipped, and stopped by the area limit.
TEST(BucketGap, RegionFloodOverCachedRows)
{
    CImageTile8 source(300, 150);
    FillRect(source, NRECT(0, 0, 300, 150), 10);
    FillRect(source, NRECT(0, 70, 300, 1), 12); // a line 2 above the seed's value
    CBucketLineCache cache(source);
    EXPECT_EQ(cache.Line(-1), nullptr);
    EXPECT_EQ(cache.Line(150), nullptr);
    ASSERT_NE(cache.Line(149), nullptr);
    EXPECT_EQ(cache.Line(149)[299], 10);

    CImageTile8 region(300, 150);
    ASSERT_TRUE(BucketFloodLines(cache, region, 5, 5, 200, 1, nullptr, nullptr));
    CImageTile8 want(300, 150);
    FillRect(want, NRECT(0, 0, 300, 70), 200);
    EXPECT_EQ(Diff(region, want), "");

    CImageTile8 wide(300, 150);
    const NRECT clip(10, 10, 200, 100);
    ASSERT_TRUE(BucketFloodLines(cache, wide, 50, 50, 255, 2, &clip, nullptr));
    CImageTile8 want2(300, 150);
    FillRect(want2, clip, 255);
    EXPECT_EQ(Diff(wide, want2), "");

    CImageTile8 limited(300, 150);
    const int64_t limit = 3000;
    EXPECT_FALSE(BucketFloodLines(cache, limited, 5, 5, 255, 1, nullptr, &limit));
    EXPECT_TRUE(limited.SomeTileColored());
    EXPECT_FALSE(BucketFloodLines(cache, limited, 300, 5, 255, 1, nullptr, nullptr));
}

} // namespace
