#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/fill/bucket_closed.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk {
namespace {

using test::Diff;
using test::FillRect;
using test::Put;

constexpr int kSide = 64;
constexpr uint8_t kAlpha = 200;
const TBpp32 kInk = TBpp32::FromWord(0xFF000000);

// A one-pixel square outline with corners (a, a) and (b, b); an opening of `open` pixels at column a + 5
// of its top side.
template <class TImage> void Square(TImage& image, int a, int b, typename TImage::P ink, int open = 0)
{
    FillRect(image, NRECT(a, a, b - a + 1, 1), ink);
    FillRect(image, NRECT(a, b, b - a + 1, 1), ink);
    FillRect(image, NRECT(a, a, 1, b - a + 1), ink);
    FillRect(image, NRECT(b, a, 1, b - a + 1), ink);
    if (open) FillRect(image, NRECT(a + 5, a, open, 1), typename TImage::P{});
}

CImageTile8 Lasso(const NRECT& r)
{
    CImageTile8 lasso(kSide, kSide);
    FillRect(lasso, r, TBpp8(255));
    return lasso;
}

CImageTile8 Want(std::initializer_list<NRECT> rects)
{
    CImageTile8 want(kSide, kSide);
    for (const NRECT& r : rects)
        FillRect(want, r, kAlpha);
    return want;
}

bool Flood32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso, TFillLassoClosed type,
             bool skipNarrow = false, int gap = 0)
{
    return CEventFillLassoMisc::Closed32(out, ref, lasso, type, kAlpha, 1, skipNarrow, gap);
}
bool Fast32(CImageTile8& out, const CImageTile32& ref, const CImageTile8& lasso, TFillLassoClosed type,
            const CClosedLassoOptions& options = {})
{
    return CEventFillLassoMisc::ClosedFast32(out, ref, lasso, type, kAlpha, 1, false, 0, options);
}

// A closed shape inside the lasso is filled; the area between it and the lasso outline runs out of the
// lasso and is not; the line itself is filled only with type 3. Both variants agree.
TEST(ClosedAreaFinder, EnclosedAreasInsideTheLasso)
{
    CImageTile32 ref(kSide, kSide);
    Square(ref, 10, 30, kInk);
    const CImageTile8 lasso = Lasso(NRECT(4, 4, 50, 50));
    const CImageTile8 inside = Want({NRECT(11, 11, 19, 19)});
    const CImageTile8 withLine = Want({NRECT(10, 10, 21, 21)});
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "flood");
        CImageTile8 out(kSide, kSide), out3(kSide, kSide);
        ASSERT_TRUE(fast ? Fast32(out, ref, lasso, kFillLassoClosedBoth)
                         : Flood32(out, ref, lasso, kFillLassoClosedBoth));
        EXPECT_EQ(Diff(out, inside), "");
        ASSERT_TRUE(fast ? Fast32(out3, ref, lasso, kFillLassoClosedBothInner)
                         : Flood32(out3, ref, lasso, kFillLassoClosedBothInner));
        EXPECT_EQ(Diff(out3, withLine), "");
    }
}

// The border of the image closes an area; the lasso outline does not.
TEST(ClosedAreaFinder, CanvasBorderClosesTheArea)
{
    CImageTile32 ref(kSide, kSide);
    FillRect(ref, NRECT(0, 20, kSide, 1), kInk); // a line across the whole image
    CImageTile8 out(kSide, kSide);
    ASSERT_TRUE(Flood32(out, ref, Lasso(NRECT(0, 0, kSide, kSide)), kFillLassoClosedBoth));
    EXPECT_EQ(Diff(out, Want({NRECT(0, 0, kSide, 20), NRECT(0, 21, kSide, kSide - 21)})), "");
    // A lasso that stops one pixel short of the bottom: the lower area runs out of it.
    CImageTile8 cut(kSide, kSide);
    ASSERT_TRUE(Flood32(cut, ref, Lasso(NRECT(0, 0, kSide, kSide - 1)), kFillLassoClosedBoth));
    EXPECT_EQ(Diff(cut, Want({NRECT(0, 0, kSide, 20)})), "");
}

// Areas of fewer than 5 pixels stay empty with skip-narrow on.
TEST(ClosedAreaFinder, SkipNarrowLeavesTinyAreas)
{
    CImageTile32 ref(kSide, kSide);
    Square(ref, 10, 13, kInk);                    // inside 2 x 2 = 4 pixels
    FillRect(ref, NRECT(20, 10, 7, 3), kInk);     // inside 5 x 1 = 5 pixels
    FillRect(ref, NRECT(21, 11, 5, 1), TBpp32()); //
    const CImageTile8 lasso = Lasso(NRECT(5, 5, 30, 20));
    CImageTile8 skip(kSide, kSide), keep(kSide, kSide);
    ASSERT_TRUE(Flood32(skip, ref, lasso, kFillLassoClosedBoth, true));
    EXPECT_EQ(Diff(skip, Want({NRECT(21, 11, 5, 1)})), "");
    ASSERT_TRUE(Flood32(keep, ref, lasso, kFillLassoClosedBoth, false));
    EXPECT_EQ(Diff(keep, Want({NRECT(11, 11, 2, 2), NRECT(21, 11, 5, 1)})), "");
}

// Which pixels are walls, per depth, type and tolerance: a lasso over the whole image, a fillable
// background and one pixel under test, which is filled exactly when it is not a wall.
TEST(ClosedAreaFinder, WallRulePerDepth)
{
    struct Case
    {
        const char* name;
        int depth;
        TFillLassoClosed type;
        int tolerance;
        uint64_t background, pixel;
        bool filled;
    };
    const TFillLassoClosed both = kFillLassoClosedBoth, alpha = kFillLassoClosedAlpha,
                           dark = kFillLassoClosedDark;
    // clang-format off
    const std::vector<Case> cases = {
        {"32 both: transparent colour",      32, both,  1, 0, 0x00123456, true},
        {"32 both: opaque white",            32, both,  1, 0, 0xFFFFFFFF, true},
        {"32 both: faint grey",              32, both,  1, 0, 0x01FEFEFE, false},
        {"32 alpha: opaque white is a wall", 32, alpha, 1, 0, 0xFFFFFFFF, false},
        {"32 alpha: alpha 0 any colour",     32, alpha, 1, 0, 0x00000000, true},
        {"32 alpha 9 below tolerance 10",    32, alpha, 10, 0, 0x09000000, true},
        {"32 dark: white of alpha 0",        32, dark,  1, 0x00FFFFFF, 0x00FFFFFF, true},
        {"32 dark: transparent black",       32, dark,  1, 0x00FFFFFF, 0x00000000, false},
        {"32 dark: off-white",               32, dark,  1, 0xFFFFFFFF, 0xFFFEFFFF, false},
        {"64 both: faint at 256 t",          64, both,  1, 0, 0x0100000000000000ull, false},
        {"64 both: alpha 255 of 65535",      64, both,  1, 0, 0x00FF000000000000ull, true},
        {"8: 99 under tolerance 100",         8, both, 100, 0, 99, true},
        {"8: 100 at tolerance 100",           8, both, 100, 0, 100, false},
        {"1: bit set",                        1, both,  1, 0, 1, false},
        {"1: bit clear",                      1, both,  1, 0, 0, true},
    };
    // clang-format on
    const CImageTile8 lasso = Lasso(NRECT(0, 0, kSide, kSide));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageTile8 out(kSide, kSide);
        auto run = [&](auto& ref, auto bg, auto px) {
            FillRect(ref, NRECT(0, 0, kSide, kSide), bg);
            Put(ref, 8, 8, px);
            return ref;
        };
        bool ok = false;
        if (c.depth == 32) {
            CImageTile32 ref(kSide, kSide);
            run(ref, TBpp32::FromWord(uint32_t(c.background)), TBpp32::FromWord(uint32_t(c.pixel)));
            ok = CEventFillLassoMisc::Closed32(out, ref, lasso, c.type, kAlpha, c.tolerance, false, 0);
        } else if (c.depth == 64) {
            CImageTile64 ref(kSide, kSide);
            run(ref, TBpp64::FromWord(c.background), TBpp64::FromWord(c.pixel));
            ok = CEventFillLassoMisc::Closed64(out, ref, lasso, c.type, kAlpha, c.tolerance, false, 0);
        } else if (c.depth == 8) {
            CImageTile8 ref(kSide, kSide);
            run(ref, TBpp8(c.background), TBpp8(c.pixel));
            ok = CEventFillLassoMisc::Closed8(out, ref, lasso, c.type, kAlpha, c.tolerance, false, 0);
        } else {
            CImageTile1 ref(kSide, kSide);
            run(ref, TBpp1(uint8_t(c.background)), TBpp1(uint8_t(c.pixel)));
            ok = CEventFillLassoMisc::Closed1(out, ref, lasso, c.type, kAlpha, c.tolerance, false, 0);
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(out.PixelGet(8, 8), c.filled ? kAlpha : 0);
        EXPECT_EQ(out.PixelGet(2, 2), kAlpha);
    }
}

// An outline with a 3-pixel opening whose outside reaches the lasso outline: gap closing 4 fills the
// inside and the pixels that bridge the opening; without it the fill runs out and nothing is filled.
TEST(ClosedAreaFinder, GapClosingBridgesAnOpening)
{
    CImageTile32 ref(kSide, kSide);
    Square(ref, 10, 40, kInk, 3);
    const CImageTile8 lasso = Lasso(NRECT(4, 4, 44, 44));
    CImageTile8 bridged(kSide, kSide), open(kSide, kSide);
    ASSERT_TRUE(Flood32(bridged, ref, lasso, kFillLassoClosedBoth, false, 4));
    EXPECT_EQ(Diff(bridged, Want({NRECT(11, 11, 29, 29), NRECT(15, 10, 3, 1)})), "");
    ASSERT_TRUE(Flood32(open, ref, lasso, kFillLassoClosedBoth, false, 0));
    EXPECT_FALSE(open.SomeTileColored());
}

// Sizes that differ refuse, an empty lasso paints nothing, and the fast variant's exclusion points keep
// their area empty (points off the scanned rectangle are dropped).
TEST(ClosedAreaFinder, RefusalsAndExclusions)
{
    CImageTile32 ref(kSide, kSide);
    Square(ref, 10, 30, kInk);
    Square(ref, 34, 50, kInk);
    const CImageTile8 lasso = Lasso(NRECT(4, 4, 52, 52));
    CImageTile8 small(kSide / 2, kSide / 2);
    EXPECT_FALSE(Flood32(small, ref, lasso, kFillLassoClosedBoth));
    EXPECT_FALSE(Fast32(small, ref, lasso, kFillLassoClosedBoth));
    EXPECT_FALSE(small.SomeTileColored());
    CImageTile8 none(kSide, kSide);
    const CImageTile8 empty(kSide, kSide);
    EXPECT_TRUE(Flood32(none, ref, empty, kFillLassoClosedBoth));
    EXPECT_TRUE(Fast32(none, ref, empty, kFillLassoClosedBothInner));
    EXPECT_FALSE(none.SomeTileColored());

    CClosedLassoOptions options;
    options.excludes = {{20.7, 20.2}, {-500.0, 3.0}, {5000.0, 5000.0}};
    CImageTile8 out(kSide, kSide);
    ASSERT_TRUE(Fast32(out, ref, lasso, kFillLassoClosedBoth, options));
    EXPECT_EQ(Diff(out, Want({NRECT(35, 35, 15, 15)})), "");
}

// Floods on their own: fill value 0 is refused (it could never mark progress), and the leak and count
// fields say what the finder reads.
TEST(ClosedAreaFinder, RegionFloodReports)
{
    CImageTile1 walls(kSide, kSide);
    Square(walls, 10, 20, TBpp1(1));
    const CImageTile8 lasso = Lasso(NRECT(5, 5, 30, 30));
    CImageTile8 region(kSide, kSide);
    CBucketResult r;
    EXPECT_FALSE(LassoRegionFlood(15, 15, walls, region, lasso, 0, r));
    EXPECT_FALSE(LassoRegionFlood(-1, 15, walls, region, lasso, kAlpha, r));
    ASSERT_TRUE(LassoRegionFlood(15, 15, walls, region, lasso, kAlpha, r));
    EXPECT_EQ(r.leak, 0);
    EXPECT_EQ(r.count1, 81u);
    CBucketResult outside;
    region.Clear();
    ASSERT_TRUE(LassoRegionFlood(7, 7, walls, region, lasso, kAlpha, outside));
    EXPECT_EQ(outside.leak, 1);
}

} // namespace
} // namespace vesk
