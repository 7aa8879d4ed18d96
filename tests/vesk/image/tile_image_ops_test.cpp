/*
 * Checks the operations that work on whole tiles of a tiled image: collapsing flat tiles, finding
 * coloured bounds, testing opacity, and copying or handing over tiles. A slot of the grid either
 * holds a tile of 128 x 128 pixels or is absent and stands for one uniform value, and the tests
 * tell the two apart through the small helpers at the top. Most cases build an image, note its
 * edit counts, run one operation and compare presence, pixels and counts. Counts matter as much as
 * pixels here, because Optimize relies on them to decide which tiles it may skip. Tile edges and
 * image edges rarely coincide, so many numbers are chosen to land just inside or outside one of
 * them.
 */
#include "vesk/image/tile_image_ops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vesk/runtime/task.h"

using namespace vesk;

namespace {

// Needs w and h of at least 1, since the last tile comes from x + w - 1: x = 128, w = 128 ends at
// 255 and stays in column 1. The rectangle may hang over the image's edge as long as it stays
// within the tile grid.
template <class TImage> void FillRect(TImage& image, int x, int y, int w, int h, typename TImage::P v)
{
    CBltInfo<typename TImage::P> info(kBltCopy);
    info.color = v;
    // The tiles are allocated first: a fill covering a uniform tile whole would leave it uniform, and
    // these cases need flat pixels in present tiles.
    for (int r = y / TImage::kTile; r <= (y + h - 1) / TImage::kTile; ++r)
        for (int c = x / TImage::kTile; c <= (x + w - 1) / TImage::kTile; ++c)
            image.AllocTile(c, r);
    image.Fill(&info, x, y, w, h);
}

template <class TImage> int PresentTiles(const TImage& image)
{
    return int(GetAllocatedTileRects(image).size());
}

// The counts lie row by row, so tile (1, 2) of a three-column image is entry 2 * 3 + 1 = 7.
template <class TImage> uint64_t Count(const TImage& image, int c, int r)
{
    return image.editCounts.at(size_t(r * image.cols + c));
}

// GetTile answers null for an absent tile and hands its uniform value out through v, which is
// dropped here because only presence is asked.
template <class TImage> bool Present(const TImage& image, int c, int r)
{
    typename TImage::P v{};
    return image.GetTile(c, r, &v) != nullptr;
}

bool SameRect(const NRECT& a, const NRECT& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

#define EXPECT_RECT(r, X, Y, W, H) EXPECT_PRED2(SameRect, r, NRECT(X, Y, W, H))

TEST(TileImageOps, OptimizeCollapsesFlatTilesWithoutAdvancingCounts)
{
    // 300 x 200 gives three columns and two rows. Column 2 starts at x = 256 and row 1 at y = 128,
    // so both reach beyond the image.
    CImageTile32 image(300, 200);
    const TBpp32 opaque(10, 20, 30, 255);
    FillRect(image, 0, 0, 128, 128, opaque); // flat: collapses
    FillRect(image, 128, 0, 128, 128, opaque);
    image.PixelSet(200, 50, TBpp32(1, 2, 3, 255)); // one odd pixel: stays
    image.SetTileColor(2, 0, opaque);
    image.AllocTile(2, 0);                    // the edge tile is flat beyond the image's edge too: collapses
    FillRect(image, 0, 128, 128, 72, opaque); // flat inside the image, zeros beyond it: collapses too
    // Read after the last write, so that any difference found later can only come from Optimize.
    const uint64_t c00 = Count(image, 0, 0);
    const uint64_t c10 = Count(image, 1, 0);
    const uint64_t c20 = Count(image, 2, 0);
    const uint64_t c01 = Count(image, 0, 1);

    image.Optimize();
    EXPECT_FALSE(Present(image, 0, 0));
    EXPECT_TRUE(Present(image, 1, 0));
    EXPECT_FALSE(Present(image, 2, 0));
    EXPECT_FALSE(Present(image, 0, 1));
    EXPECT_EQ(image.PixelGet(5, 5), opaque);
    // This pixel now comes from the uniform value of the collapsed edge tile, as does (0, 199) in
    // the tile whose lower rows were zero.
    EXPECT_EQ(image.PixelGet(299, 127), opaque);
    EXPECT_EQ(image.PixelGet(200, 50), TBpp32(1, 2, 3, 255));
    EXPECT_EQ(image.PixelGet(0, 199), opaque);
    EXPECT_EQ(Count(image, 0, 0), c00);
    EXPECT_EQ(Count(image, 1, 0), c10);
    EXPECT_EQ(Count(image, 2, 0), c20);
    EXPECT_EQ(Count(image, 0, 1), c01);
    // Collapsing leaves counting on: the next write advances.
    image.PixelSet(5, 5, TBpp32(0, 0, 0, 255));
    EXPECT_GT(Count(image, 0, 0), c00);
}

TEST(TileImageOps, OptimizeCleansTransparentColourThenCollapses)
{
    CImageTile32 image(128, 128);
    FillRect(image, 0, 0, 128, 64, TBpp32(9, 8, 7, 0));
    FillRect(image, 0, 64, 128, 64, TBpp32(1, 2, 3, 0));
    const uint64_t count = Count(image, 0, 0);

    // Works on a copy, so the image itself still has its dirty colours when Optimize runs below.
    CImageTile32 untouched(image);
    untouched.OptimizeTile(0, 0, false);
    EXPECT_EQ(untouched.PixelGet(0, 0), TBpp32(9, 8, 7, 0)) << "cleaning is only on request";

    image.Optimize();
    // The tile held two different transparent colours, so the first pass only zeroes them and
    // leaves the tile present, though it is flat by now.
    ASSERT_TRUE(Present(image, 0, 0));
    EXPECT_EQ(image.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(image.PixelGet(0, 100).Word(), 0u);
    // The second pass has to look at the tile again although cleaning did not advance its count.
    // If the first pass marked a cleaned tile as done, the tile would stay allocated.
    image.Optimize();
    TBpp32 v;
    EXPECT_EQ(image.GetTile(0, 0, &v), nullptr);
    EXPECT_EQ(v.Word(), 0u);
    EXPECT_EQ(Count(image, 0, 0), count);

    // A flat transparent tile collapses at once, to the clean zero pixel.
    CImageTile64 deep(128, 128);
    FillRect(deep, 0, 0, 128, 128, TBpp64(5, 6, 7, 0));
    deep.Optimize();
    TBpp64 dv;
    EXPECT_EQ(deep.GetTile(0, 0, &dv), nullptr);
    EXPECT_EQ(dv.Word(), 0u);
}

// Shared among the workers, Optimize leaves the same tiles, pixels, counts and marks as on one thread, on
// a 10 x 9 grid of flat, dirty-transparent, noisy and uniform tiles, also when run again after writes.
TEST(TileImageOps, OptimizeOnWorkersEqualsOptimize)
{
    CImageTile32 plain(1250, 1100);
    for (int r = 0; r < plain.rows; ++r)
        for (int c = 0; c < plain.cols; ++c) {
            const int x = c * 128, y = r * 128;
            // The row decides the kind: r * 3 % 5 runs 0, 3, 1, 4, 2 for rows 0 to 4, which gives
            // flat, uniform, dirty, untouched and noisy rows, and then starts over.
            switch ((c * 5 + r * 3) % 5) {
            case 0:
                FillRect(plain, x, y, 128, 128, TBpp32(10, 20, uint8_t(c), 255));
                break;
            case 1:
                FillRect(plain, x, y, 128, 64, TBpp32(9, 8, 7, 0));
                FillRect(plain, x, y + 64, 128, 64, TBpp32(1, 2, 3, 0));
                break;
            case 2:
                FillRect(plain, x, y, 128, 128, TBpp32(4, 5, 6, 255));
                // The odd pixel shifts with the column, so it sits at a different place in each
                // noisy tile.
                plain.PixelSet(x + c, y + r, TBpp32(1, 2, 3, 255));
                break;
            case 3:
                plain.SetTileColor(c, r, TBpp32(7, 7, 7, 255));
                break;
            default:
                break;
            }
        }
    CImageTile32 shared(plain);
    // Both images must start from equal counts, or the comparison of counts below would say
    // nothing about Optimize.
    shared.editCounts = plain.editCounts;
    const bool multi = NMultiThread();
    const int threads = NMaxThread();
    NSetMultiThread(true);
    NSetMaxThread(8);
    // The passes differ: the first cleans the dirty tiles, the second collapses them, and from the
    // second on tile (1, 0) has been written since the last look.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        plain.Optimize();
        NOptimizeOnWorkers(shared);
        ASSERT_EQ(PresentTiles(shared), PresentTiles(plain));
        for (int i = 0; i < plain.tileCount; ++i)
            EXPECT_EQ(plain.tiles[i] == nullptr, shared.tiles[i] == nullptr) << i;
        EXPECT_EQ(shared.editCounts, plain.editCounts);
        EXPECT_EQ(shared.optimizedCounts, plain.optimizedCounts);
        for (int y = 0; y < plain.height; y += 3)
            for (int x = 0; x < plain.width; x += 5)
                ASSERT_EQ(shared.PixelGet(x, y), plain.PixelGet(x, y)) << x << "," << y;
        // The same write goes to both images. Tile (1, 0) had collapsed as flat, and a transparent
        // pixel in it forces it back to a present tile that can't collapse again.
        for (CImageTile32* image : {&plain, &shared})
            image->PixelSet(130 + pass, 10, TBpp32(0, 0, 0, 0));
    }
    NSetMultiThread(multi);
    NSetMaxThread(threads);
}

TEST(TileImageOps, OptimizeRectTouchesOnlyTheTilesItMeets)
{
    CImageTile8 image(600, 300);
    for (int c = 0; c < 5; ++c) {
        FillRect(image, c * 128, 0, 128, 128, TBpp8(40 + c));
        FillRect(image, c * 128, 128, 128, 128, TBpp8(90));
    }
    // Covers x 100 to 300, and 300 / 128 = 2, so columns 0 to 2 of row 0 are met although only one
    // row of pixels is named.
    const NRECT rect(100, 0, 201, 1);
    image.Optimize(&rect);
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(Present(image, c, 0), c >= 3);
        EXPECT_TRUE(Present(image, c, 1));
        EXPECT_EQ(image.PixelGet(c * 128 + 7, 7), 40 + c);
    }
    // A null rectangle means no tiles, unlike the call without an argument, which takes the whole
    // image. Ten tiles were filled and three collapsed, so seven remain.
    image.Optimize(nullptr);
    EXPECT_EQ(PresentTiles(image), 7);

    CImageTile1 bits(200, 130);
    FillRect(bits, 0, 0, 200, 130, TBpp1(1));
    bits.Optimize();
    EXPECT_EQ(PresentTiles(bits), 0) << "the edge tiles are set wherever the image shows them";
    TBpp1 bit;
    EXPECT_EQ(bits.GetTile(0, 0, &bit), nullptr);
    EXPECT_EQ(bit, 1);
    EXPECT_EQ(bits.PixelGet(199, 129), 1);
}

// Collapsing must not switch counting off for the image: a writer on another tile keeps every advance.
TEST(TileImageOps, OptimizeLeavesOtherWritersCounting)
{
    CImageTile8 image(256, 256);
    FillRect(image, 0, 128, 128, 128, TBpp8(3));
    // One differing pixel keeps this tile from being flat.
    image.PixelSet(5, 130, TBpp8(4));
    const uint64_t before = Count(image, 0, 1);
    constexpr int kWrites = 20000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Each write must count, even one that changes nothing: i and i + 128 hit the same pixel
        // with the same value, so after the first 128 writes the pixels no longer change.
        for (int i = 0; i < kWrites; ++i)
            image.PixelSet(i % 128, 200, TBpp8(i & 1 ? 7 : 8));
        done = true;
    });
    // Ends at y = 127, so Optimize stays out of the tile that the writer fills at y = 200.
    const NRECT top(0, 0, 256, 128);
    for (int i = 0; !done; ++i) {
        // Allocates the tile that the previous turn collapsed, so each turn gives Optimize a flat
        // tile to collapse while the writer runs.
        FillRect(image, 0, 0, 128, 128, TBpp8(1 + (i & 1)));
        image.Optimize(&top);
    }
    // The count is read only after the writer has ended, so no write can still be under way.
    writer.join();
    EXPECT_EQ(Count(image, 0, 1), before + kWrites);
}

TEST(TileImageOps, TileLevelTestsAndBounds)
{
    // The only present tile holds only zero pixels.
    CImageTile8 zeros(300, 200);
    zeros.AllocTile(0, 0);
    // At tile level a present tile counts as coloured without a look at its pixels; only
    // ColoredRectDetail reads them and finds nothing.
    EXPECT_TRUE(zeros.SomeTileColored());
    EXPECT_RECT(zeros.ColoredRect(), 0, 0, 128, 128);
    EXPECT_TRUE(zeros.ColoredRectDetail().IsNull());

    CImageTile32 one(300, 200);
    one.PixelSet(130, 5, TBpp32(0, 0, 1, 0)); // transparent, but its colour counts
    EXPECT_RECT(one.ColoredRect(), 128, 0, 128, 128);
    EXPECT_RECT(one.ColoredRectDetail(), 130, 5, 1, 1);
    CImageTile8 first(300, 200);
    first.PixelSet(256, 5, TBpp8(1)); // the first pixel of its tile
    EXPECT_RECT(first.ColoredRectDetail(), 256, 5, 1, 1);

    CImageTile16 uniform(100, 100);
    uniform.Fill(TBpp16(7));
    EXPECT_TRUE(uniform.SomeTileColored());
    // An absent tile with a non-zero value counts as coloured too, and the result is cut to the
    // image, 100 and not 128.
    EXPECT_RECT(uniform.ColoredRect(), 0, 0, 100, 100);
    EXPECT_RECT(uniform.ColoredRectDetail(), 0, 0, 100, 100);

    CImageTile8 empty(300, 200);
    EXPECT_FALSE(empty.SomeTileColored());
    EXPECT_TRUE(empty.ColoredRect().IsNull());
    EXPECT_TRUE(empty.ColoredRectDetail().IsNull());
    empty.Free();
    EXPECT_FALSE(empty.SomeTileColored());
    EXPECT_TRUE(empty.ColoredRect().IsNull());
    CImageTile8 never;
    EXPECT_FALSE(never.SomeTileColored());
}

// Pixels spread over present tiles, with an absent non-zero tile among them, on every depth.
template <class TImage> void DetailOnDepth(typename TImage::P v)
{
    TImage image(520, 400);
    image.AllocTile(3, 0); // present, zero: coloured at tile level only
    FillRect(image, 141, 270, 1, 1, v);
    FillRect(image, 300, 9, 2, 1, v);
    FillRect(image, 20, 140, 1, 3, v);
    // The tiles met are columns 0 to 3, the last only through the zero tile, and rows 0 to 2, so 4
    // * 128 = 512 by 3 * 128 = 384.
    EXPECT_RECT(image.ColoredRect(), 0, 0, 512, 384);
    // Pixels run from x = 20 to 301 and from y = 9 to 270, so the width is 301 - 20 + 1 = 282 and
    // the height 270 - 9 + 1 = 262.
    EXPECT_RECT(image.ColoredRectDetail(), 20, 9, 282, 262);
    image.SetTileColor(3, 2, v); // covers x 384..511, y 256..383
    // The absent tile counts as a full block of pixels and moves the far corner to (511, 383): 511
    // - 20 + 1 = 492 and 383 - 9 + 1 = 375.
    EXPECT_RECT(image.ColoredRectDetail(), 20, 9, 492, 375);
    image.SetTileColor(3, 2, typename TImage::P{});
    FillRect(image, 519, 399, 1, 1, v); // the last pixel of the image
    // The pixel lies in column 4, row 3, whose tile reaches far beyond the image, so the bounds
    // are cut at 520 x 400.
    EXPECT_RECT(image.ColoredRect(), 0, 0, 520, 400);
    EXPECT_RECT(image.ColoredRectDetail(), 20, 9, 500, 391);
}

TEST(TileImageOps, ColoredRectDetailOnEveryDepth)
{
    {
        SCOPED_TRACE("1 bit");
        DetailOnDepth<CImageTile1>(TBpp1(1));
    }
    {
        SCOPED_TRACE("8 bits");
        DetailOnDepth<CImageTile8>(TBpp8(1));
    }
    {
        SCOPED_TRACE("16 bits");
        // The low byte of 256 is zero, so a scan that looked at low bytes alone would miss this
        // pixel.
        DetailOnDepth<CImageTile16>(TBpp16(256));
    }
    {
        SCOPED_TRACE("32 bits");
        // Only alpha is set, the counterpart of a transparent pixel with colour: either makes a
        // pixel count as coloured.
        DetailOnDepth<CImageTile32>(TBpp32(0, 0, 0, 1));
    }
    {
        SCOPED_TRACE("64 bits");
        DetailOnDepth<CImageTile64>(TBpp64(0, 1, 0, 0));
    }
}

TEST(TileImageOps, IsOpaque)
{
    // An image without pixels is not opaque, and neither is a new one, whose pixels are zero.
    EXPECT_FALSE(CImageTile32().IsOpaque());
    EXPECT_FALSE(CImageTile32(0, 0).IsOpaque());
    EXPECT_FALSE(CImageTile32(10, 10).IsOpaque());

    CImageTile32 image(200, 150);
    image.Fill(TBpp32(1, 2, 3, 255));
    EXPECT_TRUE(image.IsOpaque());
    FillRect(image, 10, 10, 5, 5, TBpp32(9, 9, 9, 255));
    EXPECT_TRUE(image.IsOpaque());
    // A single pixel one step below full alpha, in the image's last corner, is enough to fail the
    // test.
    image.PixelSet(199, 149, TBpp32(9, 9, 9, 254));
    EXPECT_FALSE(image.IsOpaque());

    // Pixels of an edge tile beyond the image do not count.
    CImageTile64 deep(200, 150);
    deep.Fill(TBpp64(0, 0, 0, 65535));
    deep.AllocTile(1, 1);
    // Tile (1, 1) starts at (128, 128), so this is image position (228, 138), right of the last
    // column 199.
    TBpp64* beyond = deep.tiles[1 * deep.cols + 1]->PixelAddress(100, 10);
    ASSERT_NE(beyond, nullptr);
    *beyond = TBpp64();
    EXPECT_TRUE(deep.IsOpaque());
    // Position (71, 21) in the tile is (199, 149) in the image, its last pixel, and so it does
    // count.
    deep.tiles[1 * deep.cols + 1]->PixelAddress(71, 21)->a = 65534;
    EXPECT_FALSE(deep.IsOpaque());
}

TEST(TileImageOps, CopyTilesCopiesWholeTilesMetByTheRectangle)
{
    CImageTile8 src(600, 300);
    CImageTile8 dst(600, 300);
    for (int c = 0; c < 5; ++c) {
        src.PixelSet(c * 128 + 3, 4, TBpp8(10 + c));
        src.PixelSet(c * 128 + 3, 200, TBpp8(99));
    }
    src.SetTileColor(1, 0, TBpp8(55)); // absent, uniform
    dst.Fill(TBpp8(200));
    // Covers x 100 to 299 in one pixel row, which meets columns 0 to 2 of row 0.
    const NRECT rect(100, 0, 200, 1);
    EXPECT_TRUE(dst.CopyTiles(src, &rect));
    EXPECT_EQ(dst.PixelGet(3, 4), 10);
    EXPECT_EQ(dst.PixelGet(127, 127), 0) << "the whole tile is copied";
    EXPECT_FALSE(Present(dst, 1, 0));
    EXPECT_EQ(dst.PixelGet(130, 100), 55);
    EXPECT_EQ(dst.PixelGet(2 * 128 + 3, 4), 12);
    EXPECT_EQ(dst.PixelGet(3 * 128 + 3, 4), 200) << "column 3 is not met";
    EXPECT_EQ(dst.PixelGet(3, 200), 200) << "row 1 is not met";
    // Columns 0 and 2 arrive as present tiles. Column 1 arrives as a value, and the rest of dst is
    // still uniform from Fill.
    EXPECT_EQ(PresentTiles(dst), 2);

    // One row taller than src: tiles are copied only between images of equal size, and a refused
    // copy must leave the counts alone.
    CImageTile8 other(600, 301);
    const uint64_t counts = other.MaxTileEditCount();
    EXPECT_FALSE(other.CopyTiles(src, &rect));
    EXPECT_FALSE(dst.CopyTiles(src, nullptr));
    const NRECT null;
    EXPECT_FALSE(dst.CopyTiles(src, &null));
    const NRECT outside(700, 0, 50, 50);
    EXPECT_FALSE(dst.CopyTiles(src, &outside));
    EXPECT_EQ(other.MaxTileEditCount(), counts);
}

TEST(TileImageOps, CopyRectSharesUniformTiles)
{
    CImageTile32 src(400, 400);
    CImageTile32 dst(400, 400);
    const TBpp32 a(1, 2, 3, 255);
    const TBpp32 b(7, 7, 7, 7);
    src.SetTileColor(1, 1, a);
    dst.SetTileColor(1, 1, b);
    const uint64_t before = Count(dst, 1, 1);

    const NRECT whole(128, 128, 128, 128);
    EXPECT_TRUE(dst.CopyRect(src, &whole));
    TBpp32 v;
    EXPECT_EQ(dst.GetTile(1, 1, &v), nullptr) << "no tile allocated for a uniform copy";
    EXPECT_EQ(v, a);
    EXPECT_GT(Count(dst, 1, 1), before) << "its uniform value changed";
    // Copying the same value again must not advance the count, or the tile would look edited when
    // it is not.
    const uint64_t same = Count(dst, 1, 1);
    EXPECT_TRUE(dst.CopyRect(src, &whole));
    EXPECT_EQ(Count(dst, 1, 1), same) << "nothing changed";

    dst.SetTileColor(1, 1, b);
    // Covers only x 128 to 191 of the tile. Two values can't share one uniform tile, so it must be
    // allocated with b kept in the right half.
    const NRECT half(128, 128, 64, 128);
    EXPECT_TRUE(dst.CopyRect(src, &half));
    ASSERT_TRUE(Present(dst, 1, 1));
    EXPECT_EQ(dst.PixelGet(128, 200), a);
    EXPECT_EQ(dst.PixelGet(191, 255), a);
    EXPECT_EQ(dst.PixelGet(192, 128), b);
    EXPECT_EQ(PresentTiles(dst), 1);
}

TEST(TileImageOps, CopyRectCopiesExactlyTheRectangle)
{
    CImageTile8 src(333, 290);
    CImageTile8 dst(333, 290);
    for (int y = 0; y < 290; y += 3)
        for (int x = 0; x < 333; x += 2)
            src.PixelSet(x, y, TBpp8(1 + (x + y) % 250));
    // Rectangle edges will also cut through absent source tiles: this uniform one and the freed
    // one next.
    src.SetTileColor(2, 1, TBpp8(77));
    src.FreeTile(0, 2);
    for (int y = 0; y < 290; ++y)
        for (int x = 1; x < 333; x += 5)
            dst.PixelSet(x, y, TBpp8(250));
    dst.SetTileColor(1, 2, TBpp8(33));
    // Taken before the copy, as the reference for pixels outside the rectangle.
    CImageTile8 old(dst);

    // Covers x 50 to 279 and y 61 to 267, so tile (1, 1) is copied whole while the eight around it
    // are cut.
    const NRECT rect(50, 61, 230, 207);
    EXPECT_TRUE(dst.CopyRect(src, &rect));
    for (int y = 0; y < 290; ++y)
        for (int x = 0; x < 333; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), rect.Inside(x, y) ? src.PixelGet(x, y) : old.PixelGet(x, y))
                << x << ", " << y;

    // A rectangle hanging over the image's edges copies the part inside.
    const NRECT over(-40, 250, 500, 100);
    EXPECT_TRUE(dst.CopyRect(src, &over));
    EXPECT_EQ(dst.PixelGet(332, 289), src.PixelGet(332, 289));
    EXPECT_EQ(dst.PixelGet(0, 250), src.PixelGet(0, 250));

    CImageTile8 other(333, 291);
    EXPECT_FALSE(other.CopyRect(src, &rect));
    EXPECT_FALSE(dst.CopyRect(src, nullptr));
}

TEST(TileImageOps, GetAllocatedTileRects)
{
    CImageTile16 image(300, 300);
    image.PixelSet(0, 200, TBpp16(5), 65535);
    image.PixelSet(200, 0, TBpp16(5), 65535);
    image.SetTileColor(2, 2, TBpp16(9));
    const std::vector<NRECT> rects = GetAllocatedTileRects(image);
    ASSERT_EQ(rects.size(), 2u);
    // The order is by rows, not by time of writing: tile (1, 0) was written last but comes first.
    // The uniform tile (2, 2) is absent and not listed.
    EXPECT_RECT(rects[0], 128, 0, 128, 128);
    EXPECT_RECT(rects[1], 0, 128, 128, 128);
    EXPECT_TRUE(GetAllocatedTileRects(CImageTile16()).empty());
}

} // namespace

// Optimize skips tiles it has already seen unchanged; a write, or counts set from outside, make it look
// again, or a tile made flat would stay allocated for good.
TEST(TileImageOps, OptimizeLooksAgainAtTilesWhoseCountsMoved)
{
    const TBpp32 opaque(10, 20, 30, 255);
    for (bool setCounts : {false, true}) {
        CImageTile32 image(256, 128);
        FillRect(image, 0, 0, 256, 128, opaque);
        // One odd pixel in each tile keeps both present through the first Optimize, which has then
        // seen them.
        image.PixelSet(5, 5, TBpp32(1, 2, 3, 255));
        image.PixelSet(130, 5, TBpp32(1, 2, 3, 255));
        image.Optimize();
        ASSERT_TRUE(Present(image, 0, 0));
        ASSERT_TRUE(Present(image, 1, 0));
        if (!setCounts) {
            image.PixelSet(5, 5, opaque);
        } else {
            // The pixels change behind the count (as a load does), then every count is set anew.
            TBpp32 v;
            image.GetTile(0, 0, &v)->PixelSet(5, 5, opaque);
            // Tile (0, 0) gets the very number it already had, so comparing numbers would call it
            // unchanged. Setting the counts must itself make Optimize look again.
            image.SetTileEditCount(Count(image, 0, 0));
        }
        image.Optimize();
        EXPECT_FALSE(Present(image, 0, 0)) << setCounts;
        EXPECT_EQ(image.PixelGet(5, 5), opaque);
        EXPECT_TRUE(Present(image, 1, 0));
        EXPECT_EQ(image.PixelGet(130, 5), TBpp32(1, 2, 3, 255));
    }
}

namespace {

// A pixel of a tile, also beyond the image's edge.
template <class TImage> typename TImage::P TilePixel(const TImage& image, int x, int y)
{
    typename TImage::P v{};
    const auto* t = image.GetTile(x / 128, y / 128, &v);
    if (!t) return v;
    // The lock is held until the return value has been read from the tile.
    CImageLockPixelGuard lock(t);
    return t->PixelGet(x % 128, y % 128);
}

// Writes a pixel through its tile, which every depth has.
template <class TImage> void PutPixel(TImage& image, int x, int y, typename TImage::P v)
{
    auto* t = image.AllocTile(x / 128, y / 128);
    ASSERT_NE(t, nullptr);
    CImageLockPixelGuard lock(t);
    t->PixelSet(x % 128, y % 128, v);
}

template <class TImage> void HandOverOnDepth(typename TImage::P a, typename TImage::P b)
{
    SCOPED_TRACE(TImage::kDepth);
    using P = typename TImage::P;
    TImage source(300, 200);
    PutPixel(source, 5, 6, a);
    PutPixel(source, 299, 199, b); // the last pixel inside
    source.SetTileColor(1, 0, a);  // an absent tile with a value
    PutPixel(source, 383, 255, b); // beyond the edge, in the corner tile
    const uint64_t before = source.MaxTileEditCount();

    // Two tiles right and one down, into a grid that takes the stray's place inside.
    TImage wide(700, 500);
    // Offsets are in tiles, so pixels move by 2 * 128 = 256 and 1 * 128 = 128. The corner tile
    // lands at column 4, row 2, wholly inside this image, where a stray pixel would show.
    ASSERT_TRUE(wide.MoveTilesFrom(source, 2, 1));
    EXPECT_EQ(wide.PixelGet(256 + 5, 128 + 6), a);
    EXPECT_EQ(wide.PixelGet(256 + 299, 128 + 199), b);
    EXPECT_EQ(wide.PixelGet(256 + 130, 128 + 100), a);
    EXPECT_EQ(wide.PixelGet(256 + 383, 128 + 255), P{}); // the stray did not come in
    // Handing over leaves nothing behind, neither present tiles nor the uniform value of tile (1,
    // 0).
    EXPECT_FALSE(source.SomeTileColored());
    // Both images changed, so the highest count of each must pass what the source had before.
    EXPECT_GT(wide.MaxTileEditCount(), before);
    EXPECT_GT(source.MaxTileEditCount(), before);

    // Back into a grid whose edge cuts the absent tile's value.
    TImage narrow(200, 150);
    // Succeeds although one tile has no slot here: the corner tile would land in column 2, and a
    // width of 200 gives only columns 0 and 1.
    ASSERT_TRUE(narrow.MoveTilesFrom(wide, -2, -1));
    EXPECT_EQ(narrow.PixelGet(5, 6), a);
    // The value arrives in tile (1, 0), which spans x 128 to 255. It must be a up to 199 and zero
    // beyond, so it can't stay one uniform value.
    EXPECT_EQ(narrow.PixelGet(199, 100), a);
    EXPECT_EQ(TilePixel(narrow, 200, 100), P{}); // beyond the narrow edge: cleared, as a copy leaves it
    EXPECT_EQ(TilePixel(narrow, 199, 150), P{});
    EXPECT_EQ(wide.PixelGet(256 + 299, 128 + 199), b); // landed outside: stays with its image

    // A receiving slot that holds something refuses the whole hand-over.
    TImage full(300, 200);
    PutPixel(full, 0, 0, a);
    TImage other(300, 200);
    PutPixel(other, 140, 0, b);
    // Tile (1, 0) of other would land on the occupied slot (0, 0). The refusal must come before
    // anything moves, so both images keep their pixels.
    EXPECT_FALSE(full.MoveTilesFrom(other, -1, 0));
    EXPECT_EQ(other.PixelGet(140, 0), b);
    EXPECT_EQ(full.PixelGet(0, 0), a);
}

} // namespace

TEST(TileImageOps, MoveTilesFromHandsTilesOverAndClearsWhatLiesBeyondTheEdges)
{
    HandOverOnDepth<CImageTile1>(TBpp1(1), TBpp1(1));
    HandOverOnDepth<CImageTile8>(TBpp8(9), TBpp8(200));
    HandOverOnDepth<CImageTile16>(TBpp16(700), TBpp16(65535));
    HandOverOnDepth<CImageTile32>(TBpp32(1, 2, 3, 4), TBpp32(250, 0, 9, 255));
    HandOverOnDepth<CImageTile64>(TBpp64(1, 2, 3, 4), TBpp64(65535, 0, 9, 300));
}
