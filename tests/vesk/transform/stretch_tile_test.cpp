/*
 * Runs StretchTileAsync and StretchTileNearest on tile images and checks the pixels, the tiles
 * that come into being, the progress reports and the failure codes. A whole-number enlargement on
 * both axes, 1:1 included, takes a nearest path that schedules no tile tasks; the other sizes are
 * averaged by one pool task per tile, so the checker's counters tell which path ran. Waiting on
 * the UI thread is part of each asynchronous case, because reports are delivered there. The
 * callback and its clock work on file-wide globals, which the fixture resets before each test, so
 * the tests cannot run side by side in one process.
 */
#include "vesk/transform/stretch_tile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/runtime/executor.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/resample.h"

#include "tests/vesk/transform/varied_pixels.h"

using namespace vesk;
using namespace vesk_test;

namespace {

template <class TImage> void FillVaried(TImage& img)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            Put(img, x, y, Varied<typename TImage::P>(x, y));
}

// Gives the (column, row) pairs of the tiles that exist as objects. GetTile needs somewhere to put
// a pixel value, but u is ignored here: an absent tile with a nonzero uniform value is still left
// out of the set.
template <class TImage> std::set<std::pair<int, int>> PresentTiles(const TImage& img)
{
    std::set<std::pair<int, int>> out;
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c) {
            typename TImage::P u;
            if (img.GetTile(c, r, &u)) out.insert({c, r});
        }
    return out;
}

// Reads through PixelGet, so absent tiles are judged by their uniform value. PresentTiles being
// empty does not imply this: an absent tile set to 9 has no object and still reads 9.
template <class TImage> bool AllZero(const TImage& img)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (!(img.PixelGet(x, y) == typename TImage::P{})) return false;
    return true;
}

// 0 when the stretch succeeded, else the failure code. Waits on the UI thread, which runs the progress
// continuations meanwhile.
int Outcome(Future<FUnit> f)
{
    // A failed future surfaces as an exception from Wait. Only FException is turned into a code;
    // anything else leaves the helper and fails the test.
    try {
        FutureBlocker::Wait(f);
        return 0;
    } catch (const FException& e) {
        return e.Code();
    }
}

// Blocks until the stretch has ended, which keeps the caller's local images and checker alive for
// as long as tasks may use them.
template <class TImage> int StretchWhole(TImage& dst, const TImage& src, ProgressChecker& checker)
{
    return Outcome(StretchTileAsync(&dst, &src, 0, 0, dst.width, dst.height, checker));
}

// Every reading is 1000 later than the one before, and the value is not reset between tests, so
// time only moves forward. The exact report counts asserted below hold under this clock.
std::atomic<uint64_t> gTick{uint64_t(1) << 42};
uint64_t AdvancingClock()
{
    return gTick += 1000;
}
std::atomic<int> gReports{0};
std::atomic<bool> gOffUIThread{false};
std::atomic<bool> gAnswer{true};
// Not atomic, unlike its neighbours: Record writes it only on the UI thread, the thread on which
// the tests read it.
double gLastPercent = -1;
// A call on the wrong thread is only flagged, and its percentage is dropped so that gLastPercent
// is not raced. The return value is the answer to the stretch: false asks it to cancel.
bool Record(CCallbackInfo info)
{
    ++gReports;
    if (!NUIThread())
        gOffUIThread = true;
    else
        gLastPercent = info.percent;
    return gAnswer.load();
}

class TiledStretch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CCallbackInfo::SetClock(AdvancingClock);
        gReports = 0;
        gOffUIThread = false;
        gAnswer = true;
        gLastPercent = -1;
    }
    // Puts the default clock back, so that tests outside this fixture do not run on the advancing
    // one.
    void TearDown() override { CCallbackInfo::SetClock(nullptr); }
};

template <class TImage> void CheckNearest()
{
    // 150 columns cross the tile border at 128, so both source and destination have more than one
    // tile column.
    TImage src(150, 70);
    FillVaried(src);
    for (auto [kx, ky] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}}) {
        TImage dst(150 * kx, 70 * ky);
        ProgressChecker checker;
        ASSERT_EQ(StretchWhole(dst, src, checker), 0);
        // Zero scheduled tiles proves that the nearest path ran; the average path would have
        // counted its tasks here.
        EXPECT_EQ(checker.tilesScheduled.load(), 0u);
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x)
                ASSERT_TRUE(dst.PixelGet(x, y) == src.PixelGet(x / kx, y / ky))
                    << TImage::kDepth << ": " << x << "," << y << " x" << kx;
    }
}

} // namespace

TEST_F(TiledStretch, WholeMultiplesRepeatEachSourcePixel)
{
    CheckNearest<CImageTile8>();
    CheckNearest<CImageTile16>();
    CheckNearest<CImageTile32>();
    CheckNearest<CImageTile64>();
}

TEST_F(TiledStretch, NearestPathCreatesNoTilesForEmptyAreas)
{
    CImageTile8 src(300, 200);
    // Fills exactly source tile (1, 0). The values run from 1 to 200, never 0, so the copy cannot
    // be mistaken for empty area.
    for (int y = 0; y < 128; ++y)
        for (int x = 128; x < 256; ++x)
            src.PixelSet(x, y, TBpp8(1 + (x + y) % 200));
    src.SetTileColor(2, 1, 9); // absent, but not the destination's uniform value
    CImageTile8 dst(600, 400);
    ProgressChecker checker;
    ASSERT_EQ(StretchWhole(dst, src, checker), 0);
    // Doubling turns each source tile into up to 2 x 2 destination tiles. Tile (1, 0) becomes
    // columns 2 and 3, rows 0 and 1. Tile (2, 1) covers x 256 to 299 and y 128 to 199, so it lands
    // on x 512 to 599, y 256 to 399: column 4, rows 2 and 3.
    const std::set<std::pair<int, int>> expected{{2, 0}, {3, 0}, {2, 1}, {3, 1}, {4, 2}, {4, 3}};
    EXPECT_EQ(PresentTiles(dst), expected);
    EXPECT_EQ(dst.PixelGet(599, 399), 9);
    EXPECT_EQ(dst.PixelGet(300, 100), src.PixelGet(150, 50));
}

TEST_F(TiledStretch, AreaAverageExamples)
{
    struct Case
    {
        std::vector<int> in, out;
    };
    // Four to three gives footprints 4/3 wide: the first holds pixel 0 and a third of pixel 1, so
    // 255 x 1/4 = 63.75, cut to 63. The middle one has equal parts of 255 and 0, hence 127, and
    // the last is 191.25, cut to 191.
    for (const Case& k : {Case{{0, 255, 0, 255}, {63, 127, 191}}, Case{{0, 255}, {0, 127, 255}}}) {
        CImageTile8 row8(int(k.in.size()), 1);
        CImageTile16 row16(int(k.in.size()), 1);
        for (size_t i = 0; i < k.in.size(); ++i) {
            Put(row8, int(i), 0, TBpp8(k.in[i]));
            // 255 x 257 = 65535, so the 16-bit row spans the full range and dividing by 257 brings
            // results back to the 8-bit expectations.
            Put(row16, int(i), 0, TBpp16(k.in[i] * 257));
        }
        CImageTile8 out8(int(k.out.size()), 1);
        CImageTile16 out16(int(k.out.size()), 1);
        ProgressChecker checker;
        ASSERT_EQ(StretchWhole(out8, row8, checker), 0);
        ASSERT_EQ(StretchWhole(out16, row16, checker), 0);
        for (size_t i = 0; i < k.out.size(); ++i) {
            EXPECT_EQ(out8.PixelGet(int(i), 0), k.out[i]) << i;
            EXPECT_EQ(out16.PixelGet(int(i), 0) / 257, k.out[i]) << i;
        }
    }

    CImageTile8 block(4, 4);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            block.PixelSet(x, y, 255);
    CImageTile8 half(2, 2);
    ProgressChecker checker;
    ASSERT_EQ(StretchWhole(half, block, checker), 0);
    EXPECT_EQ(half.PixelGet(0, 0), 255); // nothing from the zeros beyond the block's edge

    // Transparent pixels lend no colour; a footprint of only transparent pixels is 0 in every channel.
    CImageTile32 pair32(4, 1);
    pair32.PixelSet(0, 0, TBpp32(0, 0, 255, 255));
    pair32.PixelSet(1, 0, TBpp32(255, 0, 0, 0));
    pair32.PixelSet(2, 0, TBpp32(9, 80, 7, 0));
    pair32.PixelSet(3, 0, TBpp32(200, 1, 70, 0));
    CImageTile32 two32(2, 1);
    ASSERT_EQ(StretchWhole(two32, pair32, checker), 0);
    // The alpha is the plain mean, 255 / 2 cut to 127, while the colour is weighted by alpha, so
    // the blue of the transparent pixel does not show.
    EXPECT_EQ(two32.PixelGet(0, 0), TBpp32(0, 0, 255, 127));
    EXPECT_EQ(two32.PixelGet(1, 0), TBpp32());
    CImageTile64 pair64(2, 1);
    Put(pair64, 0, 0, TBpp64(0, 0, 65535, 65535));
    Put(pair64, 1, 0, TBpp64(65535, 0, 0, 0));
    CImageTile64 one64(1, 1);
    ASSERT_EQ(StretchWhole(one64, pair64, checker), 0);
    EXPECT_EQ(one64.PixelGet(0, 0), TBpp64(0, 0, 65535, 32767));
}

// The tile tasks give what the sequential area average gives, with one pool thread or many, over a
// clipped region; pixels of created tiles outside the region keep the uniform value.
template <class TImage> void CheckAverageAgainstSequential(int sw, int sh, int dw, int dh, NRECT region)
{
    using TPlain = typename TImage::TTile;
    TImage src(sw, sh);
    FillVaried(src);
    // The reference covers the whole destination although only a region is stretched: the
    // rectangle selects which pixels are written, and the scale comes from the image sizes.
    TPlain reference(dw, dh);
    ASSERT_TRUE(Stretch(&reference, &src, 0, 0, dw, dh, StretchAverage));

    TImage results[2] = {TImage(dw, dh), TImage(dw, dh)};
    const int workers[2] = {NMaxThread(), 1};
    for (int i = 0; i < 2; ++i) {
        NCPUPool().SetMaxThreadCount(workers[i]);
        ProgressChecker checker;
        const int outcome = Outcome(
            StretchTileAsync(&results[i], &src, region.x, region.y, region.width, region.height, checker));
        // The thread limit belongs to the shared pool, so it is restored before the assertion,
        // which would otherwise return and leave later tests on one thread.
        NCPUPool().SetMaxThreadCount(NMaxThread());
        ASSERT_EQ(outcome, 0);
        // Guards the comparison itself: with no tile scheduled, the nearest path would have been
        // tested instead.
        EXPECT_GT(checker.tilesScheduled.load(), 0u);
        EXPECT_EQ(checker.tilesFinished, checker.tilesScheduled.load());
    }
    const NRECT whole(0, 0, dw, dh);
    // The region may stick out on any side. For (-50, 20, 230, 1000) on 200 x 170 this leaves x 0
    // to 179 and y 20 to 169.
    const NRECT inside = NRECT::And(&region, &whole);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const bool in =
                x >= inside.x && x < inside.x + inside.width && y >= inside.y && y < inside.y + inside.height;
            const auto expected = in ? reference.PixelGet(x, y) : typename TImage::P{};
            ASSERT_TRUE(results[0].PixelGet(x, y) == expected) << TImage::kDepth << ": " << x << "," << y;
            ASSERT_TRUE(results[1].PixelGet(x, y) == expected) << TImage::kDepth << ": " << x << "," << y;
        }
}

TEST_F(TiledStretch, AverageTilesMatchTheSequentialAverageOnAnyNumberOfThreads)
{
    // Warm the pools up first: they are sized on their first use.
    CheckAverageAgainstSequential<CImageTile8>(10, 10, 7, 7, NRECT(0, 0, 7, 7));
    CheckAverageAgainstSequential<CImageTile32>(300, 260, 200, 170, NRECT(-50, 20, 230, 1000));
    CheckAverageAgainstSequential<CImageTile64>(200, 140, 300, 210, NRECT(0, 0, 300, 210));
    // The width doubles exactly but the height grows by 1.5, and one uneven axis is enough to need
    // the average path.
    CheckAverageAgainstSequential<CImageTile16>(130, 260, 260, 390, NRECT(100, 0, 150, 390));
    CheckAverageAgainstSequential<CImageTile8>(257, 129, 129, 200, NRECT(0, 0, 129, 200));
}

TEST_F(TiledStretch, ProgressReachesTheCallbackOnTheUIThreadOnly)
{
    CImageTile32 src(300, 300);
    FillVaried(src);
    // Average path: one report per finished tile, the last at 100 %.
    CImageTile32 dst(200, 400);
    ProgressChecker checker(Record);
    ASSERT_EQ(StretchWhole(dst, src, checker), 0);
    // 200 x 400 pixels make 2 x 4 tiles of 128, hence eight reports.
    EXPECT_EQ(gReports.load(), 8);
    EXPECT_EQ(gLastPercent, 100.0);

    // Nearest path on the UI thread: one report per row, the last at (rows - 1) / rows.
    gReports = 0;
    CImageTile32 same(300, 4);
    CImageTile32 thin(300, 4);
    FillVaried(thin);
    ASSERT_EQ(StretchWhole(same, thin, checker), 0);
    EXPECT_EQ(gReports.load(), 4);
    EXPECT_EQ(gLastPercent, 75.0);

    // Nearest path called on a pool thread: the reports are handed to the UI thread.
    gReports = 0;
    CImageTile32 big(600, 600);
    // Unwrap flattens the future of a future, so the wait lasts until the inner stretch is done
    // and not merely until the pool call has returned. The lambda's references to local objects
    // depend on that.
    const int outcome = Outcome(
        NAsync([&] { return StretchTileAsync(&big, &src, 0, 0, 600, 600, checker); }, NExecutor_CPUPool)
            .Unwrap());
    ASSERT_EQ(outcome, 0);
    EXPECT_GT(gReports.load(), 0);
    // The flag is never reset within this test, so it speaks for all the stretches above and not
    // just the last one.
    EXPECT_FALSE(gOffUIThread.load());
    EXPECT_EQ(big.PixelGet(599, 599), src.PixelGet(299, 299));

    // No callback: nothing reported, nothing fails.
    gReports = 0;
    ProgressChecker silent;
    ASSERT_EQ(StretchWhole(dst, src, silent), 0);
    EXPECT_EQ(gReports.load(), 0);
}

TEST_F(TiledStretch, CancelReportsCancelAndClearsTheDestination)
{
    CImageTile8 src(300, 300);
    FillVaried(src);
    gAnswer = false;
    struct Case
    {
        int w, h;
        bool fromPool;
    };
    // 300 to 200 takes the average path; 600 x 300 is 2:1 by 1:1 and takes the nearest path, once
    // from the UI thread and once from a pool thread.
    for (const Case& k : {Case{200, 200, false}, Case{600, 300, false}, Case{600, 300, true}}) {
        CImageTile8 dst(k.w, k.h);
        // Each case needs a new checker, because cancelled stays set and would stop the next
        // stretch before it starts.
        ProgressChecker checker(Record);
        Future<FUnit> f = k.fromPool
                              ? NAsync([&] { return StretchTileAsync(&dst, &src, 0, 0, k.w, k.h, checker); },
                                       NExecutor_CPUPool)
                                    .Unwrap()
                              : StretchTileAsync(&dst, &src, 0, 0, k.w, k.h, checker);
        EXPECT_EQ(Outcome(std::move(f)), kStretchCancelledCode) << k.w << " " << k.fromPool;
        EXPECT_TRUE(checker.cancelled.load());
        EXPECT_TRUE(PresentTiles(dst).empty()) << k.w << " " << k.fromPool;
        EXPECT_TRUE(AllZero(dst));
    }
    EXPECT_FALSE(gOffUIThread.load());

    // A resample already cancelled elsewhere starts nothing and leaves the destination as it is.
    CImageTile8 dst(200, 200);
    dst.SetTileColor(0, 0, 5);
    ProgressChecker checker;
    checker.cancelled = true;
    EXPECT_EQ(StretchWhole(dst, src, checker), kStretchCancelledCode);
    // The uniform value 5 survives: clearing belongs to a stretch that was cancelled after it
    // began, not to one that was refused at the start.
    EXPECT_EQ(dst.PixelGet(3, 3), 5);
    EXPECT_EQ(checker.tilesScheduled.load(), 0u);
}

TEST_F(TiledStretch, RefusesMissingImagesAndToleratesEmptyOnes)
{
    CImageTile16 img(10, 10), empty;
    ProgressChecker checker;
    // The template argument is spelled out because it cannot be deduced from nullptr. A missing
    // image on either side, or one image used as both, fails with code 1; an empty image is a
    // success that writes nothing.
    EXPECT_EQ(Outcome(StretchTileAsync<CImageTile16>(nullptr, &img, 0, 0, 10, 10, checker)), 1);
    EXPECT_EQ(Outcome(StretchTileAsync<CImageTile16>(&img, nullptr, 0, 0, 10, 10, checker)), 1);
    EXPECT_EQ(Outcome(StretchTileAsync(&img, &img, 0, 0, 10, 10, checker)), 1);
    EXPECT_EQ(Outcome(StretchTileAsync(&img, &empty, 0, 0, 10, 10, checker)), 0);
    EXPECT_EQ(Outcome(StretchTileAsync(&empty, &img, 0, 0, 10, 10, checker)), 0);
    EXPECT_TRUE(PresentTiles(img).empty());
}

// Positions past 32767 pixels: the average path halving a row of 40000 pixels (products above 2^31) and
// the nearest path doubling it.
TEST_F(TiledStretch, WideSourcesStretchCorrectly)
{
    // Runs of four source pixels share one value, and the largest is 9999, well within 16 bits.
    CImageTile16 src(40000, 1);
    for (int x = 0; x < 40000; ++x)
        Put(src, x, 0, TBpp16(x / 4));
    // An even destination pixel covers three pixels of one value and keeps it; an odd one straddles two.
    CImageTile16 half(20000, 1);
    ProgressChecker checker;
    ASSERT_EQ(StretchWhole(half, src, checker), 0);
    for (int x = 0; x < 20000; ++x) {
        if (x % 2 == 0)
            ASSERT_EQ(half.PixelGet(x, 0), x / 2) << x;
        else
            ASSERT_NEAR(half.PixelGet(x, 0), x / 2, 1) << x;
    }

    // Both axes double, which selects the nearest path. Pixel x repeats source pixel x / 2, whose
    // value is x / 2 / 4 = x / 8.
    CImageTile16 twice(80000, 2);
    ASSERT_EQ(StretchWhole(twice, src, checker), 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 80000; ++x)
            ASSERT_EQ(twice.PixelGet(x, y), x / 8) << x;
}

TEST_F(TiledStretch, OneBitNearest)
{
    CImageTile1 src(4, 3);
    src.PixelSet(1, 0, 1);
    src.PixelSet(3, 2, 1);
    // Doubling repeats each pixel; 4 -> 3 columns take source columns 0, 1 and 3.
    CImageTile1 twice(8, 6), fewer(3, 3);
    ASSERT_TRUE(StretchTileNearest(&twice, &src, 0, 0, 8, 6));
    ASSERT_TRUE(StretchTileNearest(&fewer, &src, 0, 0, 3, 3));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(uint8_t(twice.PixelGet(x, y)), uint8_t(src.PixelGet(x / 2, y / 2))) << x << "," << y;
    // The set pixel (1, 0) tells the columns apart: if the middle column came from source column
    // 2, fewer(1, 0) would be clear.
    const int cols[3] = {0, 1, 3};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(uint8_t(fewer.PixelGet(x, y)), uint8_t(src.PixelGet(cols[x], y))) << x << "," << y;

    // Empty areas stay absent; a refused report cancels and clears.
    CImageTile1 sparse(300, 300), big(600, 600);
    sparse.PixelSet(290, 290, 1);
    ASSERT_TRUE(StretchTileNearest(&big, &sparse, 0, 0, 600, 600, Record));
    // Source pixel (290, 290) doubles to 580 and 581 on both axes, inside tile 4 (512 to 639), so
    // a single tile is created.
    EXPECT_EQ(PresentTiles(big), (std::set<std::pair<int, int>>{{4, 4}}));
    EXPECT_EQ(gReports.load(), 600);
    gAnswer = false;
    // big still holds tile (4, 4) from the run before, so the empty set afterwards shows that a
    // cancel also removes earlier content.
    EXPECT_FALSE(StretchTileNearest(&big, &sparse, 0, 0, 600, 600, Record));
    EXPECT_TRUE(PresentTiles(big).empty());
    EXPECT_FALSE(StretchTileNearest(&big, &big, 0, 0, 600, 600));
    EXPECT_FALSE(StretchTileNearest(nullptr, &src, 0, 0, 600, 600));
}
