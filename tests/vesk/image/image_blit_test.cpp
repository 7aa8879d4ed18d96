/*
 * Exercises Blt between plain images and images built from 128 by 128 tiles, checking pixels,
 * return value and the position and dirty rectangle written to CBltInfo. The tests pass from
 * clipping and dirty growth to skipped tile rows, refused calls, mask lists, threads and tile
 * creation, and end with the 2x2 pixel reader. Expected masked pixels come from the Cut overloads,
 * an independent per-pixel model: CheckMaskCuts cuts a copy of the source with them, blits that
 * copy without masks and compares the result with the masked blit. Random content comes from fixed
 * seeds, so a failing case repeats.
 */
#include "vesk/image/image_blit.h"

#include "tests/vesk/image/random_pixels.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <thread>
#include <vector>

using namespace vesk;
using namespace vesk_test;

namespace {

// Writes one pixel of a tile image straight into its tile (created when absent).
template <class TFlat> void Put(CImageTile<TFlat>& image, int x, int y, Px<TFlat> v)
{
    // The coordinates must not be negative: division picks the tile and the low seven bits pick
    // the pixel inside it. For example (130, 140) lands in tile (1, 1) at (2, 12).
    TFlat* t = image.AllocTile(x / 128, y / 128);
    // A failed ASSERT returns from this helper only, so the calling test goes on to its next
    // statement.
    ASSERT_NE(t, nullptr);
    t->PixelSetNC(x & 127, y & 127, v);
}

// A mask amount m taken off one source pixel, as the layer masks remove coverage.
TBpp8 Cut(TBpp8 v, uint32_t m)
{
    // The 16-bit amount is first reduced to 8 bits. With v 200 and m 32768 that gives 128, 200 *
    // 128 / 255 rounds to 100, and 100 is left. An amount of 65535 becomes 255 and leaves 0.
    return TBpp8(v - div255(uint32_t(v) * (m >> 8)));
}
TBpp16 Cut(TBpp16 v, uint32_t m)
{
    // Here the amount is used at full precision: v 65535 with m 32768 leaves 32767.
    return TBpp16(v - div65535_64(uint64_t(v) * m));
}
TBpp32 Cut(TBpp32 v, uint32_t m)
{
    // Only alpha is reduced; the colour channels keep their values even when alpha reaches 0. The
    // colour checks in MaskValuesCutTheSource depend on this.
    v.a = Cut(TBpp8(v.a), m);
    return v;
}
TBpp64 Cut(TBpp64 v, uint32_t m)
{
    v.a = Cut(TBpp16(v.a), m);
    return v;
}
TBpp1 Cut(TBpp1 v, uint32_t m)
{
    // One bit cannot be scaled, so the top bit of the amount decides: 32768 and above clears the
    // pixel, 32767 and below keeps it.
    return (m & 0x8000) ? TBpp1(0) : v;
}

template <class TFlat> bool SameImage(const TFlat& a, const TFlat& b)
{
    // Sizes are compared first so that the loops read both images only at coordinates they share.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

bool SameRect(const NRECT& r, int x, int y, int w, int h)
{
    return r.x == x && r.y == y && r.width == w && r.height == h;
}

} // namespace

// Each source pixel stores its own coordinates in its first two channels, so a wrong source offset
// shows up as a wrong colour. Placing 20 by 20 pixels at -10, -10 leaves destination 0 to 9 on
// both axes, fed from source 10 to 19.
TEST(ImageBlit, NegativePlacementCompositesTheLowerRightPart)
{
    CImage32 src(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            src.PixelSetNC(x, y, TBpp32(uint8_t(x), uint8_t(y), 7, 255));
    const TBpp32 back(1, 2, 3, 4);
    CImage32 dst(32, 32);
    dst.Fill(back);
    CBltInfo<TBpp32> info(kBltCopy);
    ASSERT_TRUE(Blt(&info, &dst, -10, -10, &src, 0, 0, 20, 20));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const TBpp32 want = x < 10 && y < 10 ? src.PixelGet(x + 10, y + 10) : back;
            ASSERT_EQ(dst.PixelGet(x, y), want) << x << "," << y;
        }
    // Rows 0 to 9, each recorded from x 0 to 0 + 10 + 1.
    EXPECT_TRUE(SameRect(info.dirty, 0, 0, 12, 10));
    // After a successful call the info holds the start column and the row of the last line
    // composited, here row 9 of the ten that remain after clipping.
    EXPECT_EQ(info.x, 0);
    EXPECT_EQ(info.y, 9);
}

TEST(ImageBlit, NoOverlapReturnsFalseAndLeavesTheRequest)
{
    struct Case
    {
        // Destination position, source position and size, in the order Blt takes them.
        int dx, dy, sx, sy, w, h;
    } cases[] = {
        {32, 0, 0, 0, 20, 20},  // right of the destination
        {0, 32, 0, 0, 20, 20},  // below it
        {-20, 0, 0, 0, 20, 20}, // wholly left of it
        {0, 0, 20, 0, 5, 5},    // past the source's right edge
        {0, 0, -5, -5, 5, 5},   // wholly above-left of the source
        {0, 0, 0, 0, 0, 10},    // empty
        {INT_MAX, 0, 0, 0, 20, 20},
    };
    CImage32 src(20, 20);
    src.Fill(TBpp32(9, 9, 9, 255));
    CImage32 dst(32, 32);
    dst.Fill(TBpp32());
    CImage32 before(dst);
    for (const Case& c : cases) {
        CBltInfo<TBpp32> info(kBltCopy);
        // These arbitrary values act as markers: a call that finds no overlap must return before
        // it writes the position or the dirty rectangle.
        info.x = 77;
        info.y = 78;
        info.dirty = NRECT(1, 2, 3, 4);
        EXPECT_FALSE(Blt(&info, &dst, c.dx, c.dy, &src, c.sx, c.sy, c.w, c.h)) << c.dx << "," << c.dy;
        EXPECT_EQ(info.x, 77);
        EXPECT_EQ(info.y, 78);
        EXPECT_TRUE(SameRect(info.dirty, 1, 2, 3, 4));
    }
    EXPECT_TRUE(SameImage(dst, before));
}

TEST(ImageBlit, DirtyGrowsTwoColumnsPastEveryCompositedRow)
{
    CImage8 src(40, 40);
    src.Fill(TBpp8(200));
    CImage32 dst(100, 100);
    dst.Fill(TBpp32());
    CBltInfo<TBpp32> info(kBltNormal);
    ASSERT_TRUE(Blt(&info, &dst, 5, 7, &src, 0, 0, 13, 1));
    // The recorded width is the 13 composited columns plus two, so 15.
    EXPECT_TRUE(SameRect(info.dirty, 5, 7, 15, 1));
    // A second call adds to it and never clears it.
    ASSERT_TRUE(Blt(&info, &dst, 50, 20, &src, 0, 0, 10, 3));
    // The second blit records columns 50 to 61 and rows 20 to 22. Joined with the first, starting
    // at 5, 7, that gives a width of 62 - 5 = 57 and a height of 23 - 7 = 16.
    EXPECT_TRUE(SameRect(info.dirty, 5, 7, 57, 16));
}

TEST(ImageBlit, EmptyTileRowsAreSkippedOnlyUnderSkippableKernels)
{
    CImageTile32 src(300, 300);
    CImage32 dst(64, 64);
    const TBpp32 back(10, 20, 30, 255);
    dst.Fill(back);

    CBltInfo<TBpp32> normal(kBltNormal);
    // Skipping everything still counts as success: the return value tells that the rectangles
    // overlap, while the empty dirty rectangle tells that nothing was composited.
    ASSERT_TRUE(Blt(&normal, &dst, 0, 0, &src, 0, 0, 64, 64));
    EXPECT_TRUE(SameRect(normal.dirty, 0, 0, 0, 0));
    EXPECT_EQ(dst.PixelGet(3, 3), back);

    // One present tile: only its rows are composited and recorded.
    Put(src, 130, 140, TBpp32(0, 0, 255, 255));
    CBltInfo<TBpp32> part(kBltNormal);
    ASSERT_TRUE(Blt(&part, &dst, 0, 0, &src, 100, 100, 64, 64));
    // Source rows 100 to 163 are read, and the present tile starts at row 128. The first 28 rows
    // are skipped, which leaves destination rows 28 to 63, or 36 rows. A row that is not skipped
    // is recorded over its full width, 64 + 2, not just over the present tile.
    EXPECT_TRUE(SameRect(part.dirty, 0, 28, 66, 36));
    EXPECT_EQ(dst.PixelGet(30, 40), TBpp32(0, 0, 255, 255));
    EXPECT_EQ(dst.PixelGet(3, 3), back);

    // Copy writes the zeros too, so no row is skipped.
    CBltInfo<TBpp32> copy(kBltCopy);
    ASSERT_TRUE(Blt(&copy, &dst, 0, 0, &src, 0, 0, 64, 64));
    EXPECT_TRUE(SameRect(copy.dirty, 0, 0, 66, 64));
    EXPECT_EQ(dst.PixelGet(3, 3), TBpp32());
}

TEST(ImageBlit, BlitsThatCannotRunReportFailure)
{
    CImageTile32 src(200, 200);
    src.Fill(TBpp32(1, 2, 3, 255));
    CImage32 dst(50, 50);
    dst.Fill(TBpp32());
    const CImage32 before(dst);
    // Thread numbers just outside both ends of the accepted range, -1 to 15, and one far beyond
    // it. The refusals are checked only when NDEBUG is defined; otherwise no blit is made in this
    // loop.
    for (int thread : {16, -2, 1000}) {
        CBltInfo<TBpp32> info(kBltCopy);
        info.thread = thread;
#ifdef NDEBUG
        EXPECT_FALSE(Blt(&info, &dst, 0, 0, &src, 0, 0, 50, 50)) << thread;
        EXPECT_TRUE(SameRect(info.dirty, 0, 0, 0, 0));
#endif
    }
    // Thread -1 takes line 0 and line 15 is the last one.
    for (int thread : {-1, 15}) {
        CBltInfo<TBpp32> info(kBltCopy);
        info.thread = thread;
        EXPECT_TRUE(Blt(&info, &dst, 0, 0, &src, 0, 0, 50, 50)) << thread;
        EXPECT_EQ(dst.PixelGet(49, 49), TBpp32(1, 2, 3, 255));
    }
    // A tile image without a row cache.
    dst.Fill(TBpp32());
    CImageTile32 freed(200, 200);
    freed.Free();
    CBltInfo<TBpp32> info(kBltCopy);
    EXPECT_FALSE(Blt(&info, &dst, 0, 0, &freed, 0, 0, 50, 50));
    EXPECT_TRUE(SameRect(info.dirty, 0, 0, 0, 0));
    EXPECT_TRUE(SameImage(dst, before));
    CImage64 deep(50, 50);
    CBltInfo<TBpp64> onto(kBltCopy);
    CImageTile64 noCache(100, 100);
    noCache.Free();
    // The row cache matters on the destination side as well: a tile destination without one is
    // refused even though the plain source needs none.
    EXPECT_FALSE(Blt(&onto, &noCache, 0, 0, &deep, 0, 0, 50, 50));
}

TEST(ImageBlit, MaskValuesCutTheSource)
{
    CImageTile16 mask(256, 256);
    // The colour set on an absent tile counts as its mask amount, so this half of the mask cuts
    // without any stored pixels.
    mask.SetTileColor(1, 0, TBpp16(65535)); // absent, fully removing: columns 128 to 255
    for (int x = 0; x < 128; ++x)
        mask.PixelSet(x, 0, x < 64 ? TBpp16(0) : TBpp16(32768), 65535);
    // The second entry has no image and must be passed over without ending the list or cutting
    // anything.
    const std::vector<TBltRectMask> masks{{&mask, 0, 0}, {nullptr, 5, 5}};

    CImageTile8 grey(256, 8);
    grey.Fill(TBpp8(200));
    CImage8 out8(256, 1);
    CBltInfo<TBpp8> info8(kBltCopy);
    ASSERT_TRUE(Blt(&info8, &out8, 0, 0, &grey, 0, 0, 256, 1, &masks));
    EXPECT_EQ(out8.PixelGet(10, 0), 200); // mask 0
    EXPECT_EQ(out8.PixelGet(64, 0), 100); // mask 32768
    EXPECT_EQ(out8.PixelGet(200, 0), 0);  // absent tile of 65535
    EXPECT_EQ(grey.PixelGet(64, 0), 200); // the source keeps its values
    EXPECT_EQ(grey.PixelGet(200, 0), 200);

    CImageTile32 colour(256, 8);
    colour.Fill(TBpp32(50, 60, 70, 255));
    CImage32 out32(256, 1);
    CBltInfo<TBpp32> info32(kBltCopy);
    ASSERT_TRUE(Blt(&info32, &out32, 0, 0, &colour, 0, 0, 256, 1, &masks));
    EXPECT_EQ(out32.PixelGet(10, 0), TBpp32(50, 60, 70, 255));
    EXPECT_EQ(out32.PixelGet(64, 0), TBpp32(50, 60, 70, 127)); // 255 - (32768 >> 8)
    EXPECT_EQ(out32.PixelGet(200, 0), TBpp32(50, 60, 70, 0));

    // Shifted by 100 columns, the mask covers only source columns from 100 on, at its own values.
    const std::vector<TBltRectMask> shifted{{&mask, -100, 0}};
    ASSERT_TRUE(Blt(&info8, &out8, 0, 0, &grey, 0, 0, 256, 1, &shifted));
    EXPECT_EQ(out8.PixelGet(99, 0), 200);
    EXPECT_EQ(out8.PixelGet(163, 0), 200);
    EXPECT_EQ(out8.PixelGet(164, 0), 100);
    EXPECT_EQ(out8.PixelGet(227, 0), 100);
    EXPECT_EQ(out8.PixelGet(228, 0), 0);
    // Rows beside the mask are not cut.
    const std::vector<TBltRectMask> above{{&mask, 0, -300}};
    ASSERT_TRUE(Blt(&info8, &out8, 0, 0, &grey, 0, 0, 256, 1, &above));
    EXPECT_EQ(out8.PixelGet(200, 0), 200);
}

// Every tile source type: the blit with masks gives what the blit of the already cut source gives, also
// where the source has absent tiles, the masks overlap each other and the rectangle is cut by clipping.
template <class TFlat, class TDstFlat> void CheckMaskCuts(uint32_t seed)
{
    using S = Px<TFlat>;
    using D = Px<TDstFlat>;
    std::mt19937 rng(seed);
    const int w = 300;
    const int h = 150;
    CImageTile<TFlat> src(w, h);
    CImageTile<TFlat> cut(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (x < 128 || x >= 256 || y >= 128) Put(src, x, y, RandomValue<S>(rng));
    // Tile (1, 0) must stay out of the loop above, since Put would create it. It is left absent
    // with a colour, so the masked blit has to cut pixels for which the source holds no tile
    // memory.
    src.SetTileColor(1, 0, RandomValue<S>(rng)); // one uniform tile beside the present ones

    CImageTile16 m1(200, 400);
    CImageTile16 m2(500, 300);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x)
            if (y < 128 || y >= 256) Put(m1, x, y, RandomValue<TBpp16>(rng));
    // The middle tile row of m1 is absent. With the offset of -20 only source rows 148 and 149
    // reach it, as mask rows 128 and 129.
    m1.SetTileColor(0, 1, TBpp16(40000));
    m1.SetTileColor(1, 1, TBpp16(0));
    // These two amounts fall on either side of the one-bit limit: 30000 keeps a one-bit pixel and
    // 65535 clears it. The remaining tiles of this row are absent and were given no colour.
    m2.SetTileColor(0, 0, TBpp16(30000));
    m2.SetTileColor(1, 0, TBpp16(65535));
    for (int y = 128; y < 300; ++y)
        for (int x = 0; x < 500; ++x)
            Put(m2, x, y, RandomValue<TBpp16>(rng));
    const std::vector<TBltRectMask> masks{{&m1, 40, -20}, {nullptr, 0, 0}, {&m2, -30, 60}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            S v = src.PixelGet(x, y);
            // The masks are applied one after the other in list order, each cut working on the
            // rounded result of the one before. Only the mask edges that source coordinates can
            // cross are tested; y + 60, for example, is at most 209 in a mask 300 high.
            if (x + 40 < 200 && y - 20 >= 0) v = Cut(v, m1.PixelGet(x + 40, y - 20));
            if (x - 30 >= 0 && y + 60 < 300) v = Cut(v, m2.PixelGet(x - 30, y + 60));
            Put(cut, x, y, v);
        }
    // Pixels and edit counts are both saved, so a cut written into a source tile is noticed in two
    // ways.
    const CImageTile<TFlat> original(src);
    const uint64_t counts = src.MaxTileEditCount();

    for (TBltType type : {kBltCopy, kBltNormal}) {
        TDstFlat want(260, 140);
        TDstFlat got(260, 140);
        D back = RandomValue<D>(rng);
        want.Fill(back);
        got.Fill(back);
        CBltInfo<D> a(type);
        CBltInfo<D> b(type);
        // Clipping acts on both sides: placement -7 drops seven columns, so reading starts at
        // source column 12, and the 260 by 140 destination then limits the blit to source columns
        // 12 to 271 and rows 0 to 136. Mask positions must follow the clipped source coordinates.
        ASSERT_TRUE(Blt(&a, &want, -7, 3, &cut, 5, 0, 290, 150));
        ASSERT_TRUE(Blt(&b, &got, -7, 3, &src, 5, 0, 290, 150, &masks));
        EXPECT_TRUE(SameImage(want, got)) << "type " << int(type);
        EXPECT_TRUE(SameRect(a.dirty, b.dirty.x, b.dirty.y, b.dirty.width, b.dirty.height));
    }
    // The cuts never reach the source.
    EXPECT_EQ(src.MaxTileEditCount(), counts);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_TRUE(src.PixelGet(x, y) == original.PixelGet(x, y)) << x << "," << y;
}

TEST(ImageBlit, MaskListCutsEverySourceType)
{
    // The pairs cover tile sources of 1, 8, 16, 32 and 64 bits, some onto the same pixel type and
    // some onto a converting one.
    CheckMaskCuts<CImage8, CImage8>(1);
    CheckMaskCuts<CImage8, CImage32>(2);
    CheckMaskCuts<CImage16, CImage32>(3);
    CheckMaskCuts<CImage16, CImage64>(4);
    CheckMaskCuts<CImage32, CImage32>(5);
    CheckMaskCuts<CImage64, CImage64>(6);
    CheckMaskCuts<CImage1, CImage32>(7);
    CheckMaskCuts<CImage1, CImage64>(8);
}

TEST(ImageBlit, WorkersShareOneTileSourceThroughTheirOwnLines)
{
    std::mt19937 rng(11);
    CImageTile32 src(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            Put(src, x, y, RandomValue<TBpp32>(rng));
    CImageTile16 mask(512, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            Put(mask, x, y, RandomValue<TBpp16>(rng));
    const std::vector<TBltRectMask> masks{{&mask, 0, 0}};

    // The reference result is made before any worker starts, so it comes from a blit that shares
    // nothing with a running thread.
    CImage32 single(512, 256);
    single.Fill(TBpp32(0, 0, 0, 255));
    CBltInfo<TBpp32> info(kBltNormal);
    ASSERT_TRUE(Blt(&info, &single, 0, 0, &src, 0, 0, 512, 256, &masks));

    constexpr int kWorkers = 4;
    std::vector<CImage32> out;
    // All output images exist before the first thread starts, so the vector does not grow while
    // workers hold references into it.
    out.reserve(kWorkers);
    for (int k = 0; k < kWorkers; ++k)
        out.emplace_back(512, 256);
    // A plain array gives each worker its own bool object to write. A std::vector<bool> may pack
    // neighbours into one word, which concurrent writes would race on.
    bool ok[kWorkers] = {};
    std::vector<std::thread> workers;
    for (int k = 0; k < kWorkers; ++k)
        workers.emplace_back([&, k] {
            out[k].Fill(TBpp32(0, 0, 0, 255));
            CBltInfo<TBpp32> mine(kBltNormal);
            // Each worker needs a number of its own: source and mask tiles are shared, and the
            // thread number selects the line a blit works in.
            mine.thread = k;
            ok[k] = true;
            for (int round = 0; round < 3; ++round)
                ok[k] = Blt(&mine, &out[k], 0, 0, &src, 0, 0, 512, 256, &masks) && ok[k];
            // The three rounds composite on top of each other and serve as load. The background is
            // restored so that the last blit alone can be compared with the single-threaded
            // result.
            out[k].Fill(TBpp32(0, 0, 0, 255));
            ok[k] = Blt(&mine, &out[k], 0, 0, &src, 0, 0, 512, 256, &masks) && ok[k];
        });
    for (std::thread& t : workers)
        t.join();
    for (int k = 0; k < kWorkers; ++k) {
        EXPECT_TRUE(ok[k]);
        EXPECT_TRUE(SameImage(out[k], single)) << "worker " << k;
    }
}

TEST(ImageBlit, PlainOntoTileCreatesOnlyTheTilesWritten)
{
    CImage32 src(300, 20);
    src.Fill(TBpp32());
    // The only pixels with content lie in columns 140 to 159. Blitted to row 130, they fall
    // entirely into tile (1, 1).
    src.Fill(140, 0, 20, 20, TBpp32(1, 2, 3, 99));
    CImageTile8 dst(400, 300);
    CBltInfo<TBpp8> info(kBltCopyA);
    ASSERT_TRUE(Blt(&info, &dst, 0, 130, &src, 0, 0, 300, 20));
    EXPECT_EQ(dst.GetTile(0, 1, nullptr), nullptr); // only zeros arrived there
    EXPECT_NE(dst.GetTile(1, 1, nullptr), nullptr);
    EXPECT_EQ(dst.GetTile(2, 1, nullptr), nullptr);
    EXPECT_EQ(dst.PixelGet(150, 140), 99);
    EXPECT_EQ(dst.PixelGet(139, 140), 0);
    // The dirty rectangle covers the whole blit, 300 + 2 columns, including those whose tiles were
    // not created.
    EXPECT_TRUE(SameRect(info.dirty, 0, 130, 302, 20));

    CImage64 deep(100, 100);
    deep.Fill(TBpp64(1, 2, 3, 65535));
    CImageTile64 tiles(200, 200);
    CBltInfo<TBpp64> copy(kBltCopy);
    // The 100 by 100 source is clipped to 80 by 80 at the destination edge and still spans four
    // tiles, because it starts at 120 and the tile border is at 128.
    ASSERT_TRUE(Blt(&copy, &tiles, 120, 120, &deep, 0, 0, 100, 100));
    EXPECT_EQ(tiles.PixelGet(199, 199), TBpp64(1, 2, 3, 65535));
    EXPECT_EQ(tiles.PixelGet(120, 120), TBpp64(1, 2, 3, 65535));
    EXPECT_EQ(tiles.PixelGet(119, 119), TBpp64());
}

TEST(ImageBlit, WholeImageCopyIsExactAndLeavesZeroTilesAbsent)
{
    std::mt19937 rng(5);
    CImage64 src(300, 200);
    src.Fill(TBpp64());
    // Random pixels go into tiles (1, 0), (2, 0) and (2, 1); the other three tiles of the 300 by
    // 200 image stay zero and must end up absent.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            if (x >= 128 && (y < 128 || x >= 256)) src.PixelSetNC(x, y, RandomValue<TBpp64>(rng));
    CImageTile64 dst(50, 50);
    // Old content in a smaller destination: the copy has to resize it and drop this tile, which
    // the check of tile (0, 0) confirms.
    Put(dst, 3, 3, TBpp64(9, 9, 9, 9));
    ASSERT_TRUE(Blt(&dst, &src));
    ASSERT_EQ(dst.width, 300);
    ASSERT_EQ(dst.height, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), src.PixelGet(x, y)) << x << "," << y;
    EXPECT_EQ(dst.GetTile(0, 0, nullptr), nullptr);
    EXPECT_EQ(dst.GetTile(0, 1, nullptr), nullptr);
    EXPECT_EQ(dst.GetTile(1, 1, nullptr), nullptr);
    EXPECT_NE(dst.GetTile(1, 0, nullptr), nullptr);
    EXPECT_NE(dst.GetTile(2, 1, nullptr), nullptr);

    CImage64 zero(260, 130);
    zero.Fill(TBpp64());
    ASSERT_TRUE(Blt(&dst, &zero));
    // A zero area must leave neither tile memory nor a tile colour behind from the previous copy.
    EXPECT_FALSE(dst.SomeTileColored());
    for (int r = 0; r < dst.rows; ++r)
        for (int c = 0; c < dst.cols; ++c)
            EXPECT_EQ(dst.GetTile(c, r, nullptr), nullptr);
}

TEST(TileImagePixelGet2x2, ReadsTheBlockWithZeroOutside)
{
    CImageTile8 image(200, 150);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 128; ++x)
            Put(image, x, y, TBpp8((x * 7 + y * 3) & 255));
    // The values written above differ by 7 between columns and by 3 between rows, modulo 256, so
    // swapped outputs are noticed. The block at (5, 5) reads 50, 57, 53 and 60.
    image.SetTileColor(1, 0, TBpp8(77)); // absent, uniform
    // Takes 64-bit coordinates because the checks ask for x + 1 and y + 1, which would overflow an
    // int at INT_MAX.
    auto ref = [&](int64_t x, int64_t y) -> int {
        return x < 0 || y < 0 || x >= 200 || y >= 150 ? 0 : image.PixelGet(int(x), int(y));
    };
    const int points[][2] = {{5, 5},    {127, 5},           {126, 127},  {127, 127}, {130, 10},
                             {199, 20}, {20, 149},          {199, 149},  {-1, -1},   {-1, 40},
                             {250, 3},  {INT_MAX, INT_MAX}, {INT_MIN, 0}};
    for (const auto& p : points) {
        TBpp8 a, b, c, d;
        image.PixelGet2x2(p[0], p[1], a, b, c, d);
        const int64_t x = p[0];
        const int64_t y = p[1];
        EXPECT_EQ(a, ref(x, y)) << x << "," << y;
        EXPECT_EQ(b, ref(x + 1, y)) << x << "," << y;
        EXPECT_EQ(c, ref(x, y + 1)) << x << "," << y;
        EXPECT_EQ(d, ref(x + 1, y + 1)) << x << "," << y;
        // The NC variant is called only when all four pixels lie inside the image; the checked
        // variant returns zero for those outside.
        if (x >= 0 && y >= 0 && x + 1 < 200 && y + 1 < 150) {
            TBpp8 e, f, g, k;
            image.PixelGet2x2NC(p[0], p[1], e, f, g, k);
            EXPECT_TRUE(e == a && f == b && g == c && k == d) << x << "," << y;
        }
    }
    TBpp8 a, b, c, d;
    image.PixelGet2x2(140, 60, a, b, c, d);
    EXPECT_TRUE(a == 77 && b == 77 && c == 77 && d == 77);

    CImageTile32 colour(130, 130);
    Put(colour, 128, 128, TBpp32(1, 2, 3, 4));
    TBpp32 p, q, r, s;
    // The block at (127, 127) touches four tiles, of which only the one holding the last pixel is
    // present. Read from (128, 128), the same pixel comes first.
    colour.PixelGet2x2(127, 127, p, q, r, s);
    EXPECT_EQ(s, TBpp32(1, 2, 3, 4));
    EXPECT_EQ(p, TBpp32());
    colour.PixelGet2x2(128, 128, p, q, r, s);
    EXPECT_EQ(p, TBpp32(1, 2, 3, 4));
    EXPECT_TRUE(q == TBpp32() && r == TBpp32() && s == TBpp32());
}
