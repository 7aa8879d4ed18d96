/*
 * Checks the tiled image through its public fields and calls: sizing the grid, allocating tiles,
 * counting edits, reading and blending pixels, and moving rows through cache lines. An image is a
 * grid of 128 x 128 tiles, and a null entry in tiles means that the whole tile has the value in
 * tileColors. The tests therefore watch three things after an operation: the pixels, whether a
 * tile became present, and how far its entry in editCounts moved. Row access runs from CacheLine
 * through CachePush, which copies tile runs into the line, to CachePop, which writes changed runs
 * back.
 */
#include "vesk/image/tile_image.h"
#include "vesk/image/tile_image_ops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vesk;

namespace {

// The arguments run blue, green, red, alpha: the averaging test below reads the 255 of kRed back
// from the field r.
const TBpp32 kRed(0, 0, 255, 255);
const TBpp32 kBlue(255, 0, 0, 255);
const TBpp32 kOpaqueBlack(0, 0, 0, 255);

int PresentTiles(const CImageTile32& img)
{
    int n = 0;
    for (int i = 0; i < img.tileCount; ++i)
        n += img.tiles[i] != nullptr;
    return n;
}

// The const reference matters: it selects the reading overload of GetTile, which leaves the edit
// count alone. The writing overload adds 1 for a present tile, so asking through it would disturb
// the counts under test. The uniform value put in v is ignored.
template <class TImage> bool Present(const TImage& img, int c, int r)
{
    typename TImage::P v;
    return img.GetTile(c, r, &v) != nullptr;
}

// Counts are stored row by row, like tiles and tileColors. at() throws on an index past the end,
// so a wrong tile position fails the test instead of reading stray memory.
uint64_t Count(const CImageTile32& img, int c, int r)
{
    return img.editCounts.at(size_t(r) * img.cols + c);
}

} // namespace

TEST(CImageTile, ResizeSizesTheGrid)
{
    // The grid is the size divided by 128, rounded up on each axis: 300 x 257 gives 3 x 3 and 129
    // x 1 gives 2 x 1. A zero width with height 5 still has one row, but 0 * 1 leaves no tiles.
    struct Case
    {
        int w, h, cols, rows;
    };
    for (const Case& k : {Case{129, 1, 2, 1}, Case{0, 0, 0, 0}, Case{128, 128, 1, 1}, Case{300, 257, 3, 3},
                          Case{0, 5, 0, 1}}) {
        CImageTile8 img;
        ASSERT_TRUE(img.Resize(k.w, k.h)) << k.w << "x" << k.h;
        EXPECT_EQ(img.cols, k.cols);
        EXPECT_EQ(img.rows, k.rows);
        EXPECT_EQ(img.tileCount, k.cols * k.rows);
        EXPECT_EQ(img.editCounts.size(), size_t(img.tileCount));
        EXPECT_EQ(img.cacheLines, 16);
        for (int i = 0; i < img.tileCount; ++i) {
            EXPECT_EQ(img.tiles[i], nullptr);
            EXPECT_EQ(img.tileColors[i], 0);
        }
        // A line's length comes from the number of columns, so a grid without columns has no line
        // to hand out, although cacheLines still says 16.
        EXPECT_EQ(img.CacheLine(0) != nullptr, k.cols > 0);
    }

    // The second column's tile of a 129-wide image has one column inside the image.
    CImageTile8 img(129, 1);
    img.PixelSet(128, 0, 7);
    EXPECT_TRUE(Present(img, 1, 0));
    EXPECT_EQ(img.PixelGet(128, 0), 7);
    // Pixel 129 lies inside the 128 columns of tile (1, 0) but outside the image, so the read has
    // to be bounded by the image width and not by the tile.
    EXPECT_EQ(img.PixelGet(129, 0), 0);
}

TEST(CImageTile, RefusedResizeKeepsTheImage)
{
    CImageTile32 img(200, 100);
    // 150 / 128 is 1, so this pixel belongs to tile (1, 0), whose count is recorded next.
    img.PixelSet(150, 20, kRed);
    const uint64_t before = Count(img, 1, 0);

    // A side of INT_MAX needs 2^24 tiles, so the square would need 2^48, far more than an int
    // tileCount can hold. The refusal must come before anything of the present image is released.
    for (auto [w, h] : {std::pair{-1, 10}, std::pair{10, -1}, std::pair{INT_MAX, INT_MAX}}) {
        EXPECT_FALSE(img.Resize(w, h));
        EXPECT_EQ(img.width, 200);
        EXPECT_EQ(img.height, 100);
        EXPECT_EQ(img.tileCount, 2);
        EXPECT_EQ(img.PixelGet(150, 20), kRed);
        EXPECT_EQ(Count(img, 1, 0), before);
    }

    bool ok = true;
    // A constructor has no return value, so the outcome comes back through the pointer, and a
    // refused size leaves an empty image.
    CImageTile32 failed(INT_MAX, INT_MAX, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failed.width, 0);
    EXPECT_EQ(failed.tileCount, 0);
    // ok still holds false from the refused size, so this also shows that success writes true.
    CImageTile32 sized(10, 10, &ok);
    EXPECT_TRUE(ok);
}

// When the grid is rebuilt, all counts start at the old maximum plus 1, unless that maximum was 0.
// A count remembered from before thus can't match a tile of the new grid by accident.
TEST(CImageTile, ResizeRestartsCountsAboveTheOldMaximum)
{
    CImageTile32 img(300, 300);
    EXPECT_TRUE(img.Resize(400, 100));
    EXPECT_EQ(img.MaxTileEditCount(), 0u) << "all counts were 0, so they restart at 0";

    img.PixelSet(5, 5, kRed);    // tile (0, 0): +2
    img.PixelSet(6, 5, kRed);    // +1
    img.PixelSet(200, 5, kBlue); // tile (1, 0): +2
    // Tile (0, 0) has 2 + 1 = 3 and tile (1, 0) has 2, so the maximum is 3 and the next grid
    // starts at 4.
    const uint64_t m = img.MaxTileEditCount();
    ASSERT_EQ(m, 3u);

    ASSERT_TRUE(img.Resize(1000, 129));
    ASSERT_EQ(img.tileCount, 16);
    for (uint64_t n : img.editCounts)
        EXPECT_EQ(n, m + 1);
    EXPECT_EQ(PresentTiles(img), 0);

    // The same size clears, and only tiles that changed advance.
    img.PixelSet(5, 5, kRed);
    img.SetTileColor(3, 1, kBlue);
    // Taken after both edits, so the differences checked below come from the clearing Resize
    // alone.
    const std::vector<uint64_t> before = img.editCounts;
    ASSERT_TRUE(img.Resize(1000, 129));
    EXPECT_EQ(PresentTiles(img), 0);
    for (int i = 0; i < img.tileCount; ++i) {
        // Tile 0 held the red pixel and tile 1 * 8 + 3 = 11 the blue uniform value. The other
        // fourteen already read as the default, so their counts must stand still.
        const bool changed = i == 0 || i == 1 * img.cols + 3;
        EXPECT_EQ(img.editCounts[i], before[i] + (changed ? 1 : 0)) << "tile " << i;
        EXPECT_EQ(img.tileColors[i], TBpp32());
    }

    // Another size on the same grid (8 x 2 tiles) starts afresh as a new grid does: no tile, no uniform
    // colour and no count kept from before.
    img.PixelSet(5, 5, kRed);
    img.SetTileColor(7, 1, kBlue);
    const uint64_t m2 = img.MaxTileEditCount();
    ASSERT_TRUE(img.Resize(900, 250));
    EXPECT_EQ(img.width, 900);
    EXPECT_EQ(img.height, 250);
    ASSERT_EQ(img.tileCount, 16);
    EXPECT_EQ(PresentTiles(img), 0);
    for (int i = 0; i < img.tileCount; ++i) {
        EXPECT_EQ(img.editCounts[i], m2 + 1) << "tile " << i;
        EXPECT_EQ(img.tileColors[i], TBpp32()) << "tile " << i;
    }
    // This pixel falls in tile (7, 1), which was uniformly blue before the resize. A value carried
    // over from the old grid would show up here.
    EXPECT_EQ(img.PixelGet(899, 249), TBpp32());
    img.PixelSet(899, 249, kBlue);
    EXPECT_EQ(img.PixelGet(899, 249), kBlue);
}

TEST(CImageTile, EditCountRules)
{
    // One row of the table: setup brings tile (0, 0) into a state, op acts on it, and advance is
    // the exact number op must add to that tile's count. presentAfter tells whether the tile has
    // storage afterwards.
    struct Rule
    {
        std::string what;
        std::function<void(CImageTile32&)> setup;
        std::function<void(CImageTile32&)> op;
        uint64_t advance;
        bool presentAfter;
    };
    // Neither source has a tile allocated, so the CopyTile rules below transfer a uniform value
    // and not pixels. The rules capture both by reference, so they must outlive the table.
    const CImageTile32 source(256, 256);
    CImageTile32 redSource(256, 256);
    redSource.Fill(kRed);
    const auto none = [](CImageTile32&) {};
    const auto makePresent = [](CImageTile32& t) { t.AllocTile(0, 0); };
    const auto makeRed = [](CImageTile32& t) { t.SetTileColor(0, 0, kRed); };
    // The amounts add up from steps. PixelSet costs 1 for the write and 1 more if it must
    // allocate, hence 2 on an absent tile. AllocTile costs 1 on an absent tile but 2 on a present
    // one. Calls that leave the tile's value as it was, such as a repeated SetTileColor, cost 0.
    const std::vector<Rule> rules = {
        {"SetTileColor, same value, absent", makeRed, [](CImageTile32& t) { t.SetTileColor(0, 0, kRed); }, 0,
         false},
        {"SetTileColor, new value, absent", none, [](CImageTile32& t) { t.SetTileColor(0, 0, kRed); }, 1,
         false},
        {"SetTileColor, present", makePresent, [](CImageTile32& t) { t.SetTileColor(0, 0, TBpp32()); }, 1,
         false},
        {"FreeTile, absent default", none, [](CImageTile32& t) { t.FreeTile(0, 0); }, 0, false},
        {"FreeTile, absent red", makeRed, [](CImageTile32& t) { t.FreeTile(0, 0); }, 1, false},
        {"Fill with the value every tile has", [](CImageTile32& t) { t.Fill(kRed); },
         [](CImageTile32& t) { t.Fill(kRed); }, 0, false},
        {"Clear, present", makePresent, [](CImageTile32& t) { t.Clear(); }, 1, false},
        {"AllocTile, absent", none, [](CImageTile32& t) { t.AllocTile(0, 0); }, 1, true},
        {"AllocTile, present", makePresent, [](CImageTile32& t) { t.AllocTile(0, 0); }, 2, true},
        {"AllocTileNoFill, absent", none, [](CImageTile32& t) { NAllocTileNoFill(t, 0, 0); }, 1, true},
        {"AllocTileNoFill, present", makePresent, [](CImageTile32& t) { NAllocTileNoFill(t, 0, 0); }, 2,
         true},
        {"GetTile for writing, present", makePresent,
         [](CImageTile32& t) {
             // Handing out a writable tile counts as an edit at once, since later writes through
             // the pointer can't be seen by the image.
             TBpp32 v;
             t.GetTile(0, 0, &v);
         },
         1, true},
        {"GetTile for writing, absent", makeRed,
         [](CImageTile32& t) {
             // An absent tile gives a null pointer and its uniform value in v. There is nothing to
             // write through, so nothing is counted and nothing is allocated.
             TBpp32 v;
             t.GetTile(0, 0, &v);
         },
         0, false},
        {"GetTile const, present", makePresent,
         [](CImageTile32& t) {
             // Without the cast the writing overload would be chosen and the count would move by
             // 1.
             TBpp32 v;
             static_cast<const CImageTile32&>(t).GetTile(0, 0, &v);
         },
         0, true},
        {"PixelGet and CachePush", makePresent,
         [](CImageTile32& t) {
             // Reading a pixel, filling a cache line and testing a row for content are all plain
             // reads, so even a present tile keeps its count.
             t.PixelGet(3, 3);
             t.CachePush(t.CacheLine(0), 0, 3, 256);
             t.IsLineColored(0, 3, 256);
         },
         0, true},
        {"PixelSet, new value, absent", none, [](CImageTile32& t) { t.PixelSet(1, 1, kRed); }, 2, true},
        {"PixelSet, present", makePresent, [](CImageTile32& t) { t.PixelSet(1, 1, TBpp32()); }, 1, true},
        {"PixelSet, the uniform value, absent", makeRed, [](CImageTile32& t) { t.PixelSet(1, 1, kRed); }, 0,
         false},
        {"DropFlatTile, present", makePresent, [](CImageTile32& t) { t.DropFlatTile(0, 0, TBpp32()); }, 0,
         false},
        {"CopyTile, absent source of another value", none,
         [&](CImageTile32& t) { t.CopyTile(0, 0, redSource); }, 1, false},
        {"CopyTile, absent source of the same value", none,
         [&](CImageTile32& t) { t.CopyTile(0, 0, source); }, 0, false},
        {"CachePop of a changed run", none,
         [](CImageTile32& t) {
             // Allocating the tile and storing the run together count once here, unlike PixelSet,
             // which counts 2 on an absent tile.
             TBpp32* line = t.CacheLine(0);
             t.CachePush(line, 0, 0, 1);
             line[0] = kBlue;
             t.CachePop(reinterpret_cast<unsigned char*>(line), 0, 0, 1);
         },
         1, true},
    };
    for (const Rule& rule : rules) {
        CImageTile32 img(256, 256);
        rule.setup(img);
        // The baseline is read after setup, which may itself have advanced the count. Tile (1, 1)
        // serves as a witness that the operation stayed within its own tile.
        const uint64_t before = Count(img, 0, 0);
        const uint64_t other = Count(img, 1, 1);
        rule.op(img);
        EXPECT_EQ(Count(img, 0, 0), before + rule.advance) << rule.what;
        EXPECT_EQ(Present(img, 0, 0), rule.presentAfter) << rule.what;
        EXPECT_EQ(Count(img, 1, 1), other) << rule.what;
    }
}

TEST(CImageTile, AllocTileFillsWithTheUniformValue)
{
    CImageTile32 img(256, 128);
    // The grid is 2 x 1, so column -1, column 2 and row 1 are all outside. Such requests return
    // null and must not count as edits.
    EXPECT_EQ(img.AllocTile(-1, 0), nullptr);
    EXPECT_EQ(img.AllocTile(img.cols, 0), nullptr);
    EXPECT_EQ(img.AllocTile(0, 1), nullptr);
    EXPECT_EQ(img.MaxTileEditCount(), 0u);

    img.SetTileColor(1, 0, kBlue);
    CImage32* t = img.AllocTile(1, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Width(), 128);
    ASSERT_EQ(t->Height(), 128);
    EXPECT_TRUE(t->IsFlat(kBlue));
    // A second request returns the same tile rather than a new one, so pointers handed out earlier
    // stay usable.
    EXPECT_EQ(img.AllocTile(1, 0), t);
    EXPECT_EQ(img.PixelGet(255, 127), kBlue);

    // The unfilled allocation has the same grid bounds and hands back a present tile as it is.
    EXPECT_EQ(NAllocTileNoFill(img, -1, 0), nullptr);
    EXPECT_EQ(NAllocTileNoFill(img, 0, 1), nullptr);
    // Written straight into the tile: its pixel (5, 5) is (128 + 5, 5) = (133, 5) in the image.
    // Finding it there after the next call shows that a present tile is not replaced.
    t->PixelSet(5, 5, kRed);
    EXPECT_EQ(NAllocTileNoFill(img, 1, 0), t);
    EXPECT_EQ(img.PixelGet(133, 5), kRed);
    EXPECT_EQ(img.PixelGet(134, 5), kBlue);
    // Only the size is checked, because an unfilled tile makes no promise about its pixels. The
    // caller has to write all of them.
    CImage32* fresh = NAllocTileNoFill(img, 0, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->Width(), 128);
    EXPECT_EQ(fresh->Height(), 128);
}

TEST(CImageTile, CopyReproducesTilesAndValues)
{
    CImageTile32 src(300, 200);
    // Together these three lines give the source a present tile at (0, 0), one in the partly used
    // corner (2, 1), and an absent tile with a value of its own at (1, 0).
    src.PixelSet(10, 10, kRed);
    src.PixelSet(299, 199, kBlue);
    src.SetTileColor(1, 0, kBlue);

    CImageTile32 dst(50, 50);
    // The target starts with another size and content, so leftovers of the old grid would be
    // noticed.
    dst.PixelSet(1, 1, kRed);
    ASSERT_TRUE(dst.Copy(src));
    CImageTile32 constructed(src);
    for (const CImageTile32* copy : {&dst, &constructed}) {
        ASSERT_EQ(copy->width, 300);
        ASSERT_EQ(copy->height, 200);
        for (int i = 0; i < src.tileCount; ++i) {
            EXPECT_EQ(copy->tiles[i] != nullptr, src.tiles[i] != nullptr) << i;
            EXPECT_EQ(copy->tileColors[i], src.tileColors[i]) << i;
        }
        for (int y = 0; y < 200; y += 3)
            for (int x = 0; x < 300; x += 3)
                ASSERT_EQ(copy->PixelGet(x, y), src.PixelGet(x, y)) << x << "," << y;
        // The sampling in steps of 3 ends at (297, 198) and so misses the corner pixel, which is
        // checked on its own.
        EXPECT_EQ(copy->PixelGet(299, 199), kBlue);
        EXPECT_EQ(copy->lockCount, 0);
    }
    EXPECT_NE(dst.tiles[0], src.tiles[0]) << "tiles are copied, not shared";

    // Copying an image onto itself keeps it.
    ASSERT_TRUE(dst.Copy(dst));
    EXPECT_EQ(dst.PixelGet(10, 10), kRed);
}

TEST(CImageTile, CopyTileOutsideTheSourceGridGivesTheDefault)
{
    CImageTile32 small(128, 128);
    CImageTile32 big(256, 128);
    // The red value is set first so that the reset to the default can be seen. A source of 128 x
    // 128 has one tile, so column 1 doesn't exist there and reads as the default instead of
    // failing.
    big.SetTileColor(1, 0, kRed);
    EXPECT_TRUE(big.CopyTile(1, 0, small));
    EXPECT_FALSE(Present(big, 1, 0));
    EXPECT_EQ(big.tileColors[1], TBpp32());
    EXPECT_FALSE(big.CopyTile(2, 0, small)) << "outside this grid";
}

TEST(CImageTile, SetAndCopyToRoundTrip)
{
    CImage32 flat(300, 130);
    flat.Fill(TBpp32());
    // 290 / 128 is 2 and 129 / 128 is 1, which puts this pixel in tile (2, 1).
    flat.PixelSet(290, 129, kRed);
    // Set decides by the whole pixel value and not by alpha. Dropping this tile as empty would
    // lose the colour and break the exact round trip below.
    flat.PixelSet(0, 5, TBpp32(1, 2, 3, 0)); // transparent but not zero: still stored

    CImageTile32 img;
    ASSERT_TRUE(img.Set(flat));
    EXPECT_EQ(img.width, 300);
    EXPECT_EQ(img.height, 130);
    EXPECT_EQ(PresentTiles(img), 2) << "only tiles (0, 0) and (2, 1) hold anything";
    EXPECT_TRUE(Present(img, 0, 0));
    EXPECT_TRUE(Present(img, 2, 1));
    // The part of an edge tile beyond the image holds the zero pixel, not scratch.
    EXPECT_EQ(img.tiles[img.cols + 2]->PixelGet(127, 127), TBpp32());

    CImage32 back;
    ASSERT_TRUE(img.CopyTo(back));
    ASSERT_EQ(back.Width(), 300);
    ASSERT_EQ(back.Height(), 130);
    EXPECT_TRUE(back.IsSame(&flat));

    CImage8 grey(130, 2);
    grey.Fill(TBpp8(0));
    // x 129 is in the second tile, so the first one holds zeros only and must stay absent.
    grey.PixelSet(129, 1, 200);
    CImageTile8 g;
    ASSERT_TRUE(g.Set(grey));
    EXPECT_FALSE(Present(g, 0, 0));
    EXPECT_EQ(g.PixelGet(129, 1), 200);
}

TEST(CImageTile, FreedImageIsSafeAndResizable)
{
    CImageTile32 img(200, 200);
    img.PixelSet(1, 1, kRed);
    img.Free();
    EXPECT_EQ(img.width, 200) << "the size fields keep their values";
    EXPECT_EQ(img.tiles, nullptr);
    EXPECT_EQ(img.CacheLine(0), nullptr);
    EXPECT_EQ(img.PixelGet(1, 1), TBpp32());
    // With no grid left, a write has to be dropped without touching memory. The maximum of 0 below
    // confirms that nothing was counted.
    img.PixelSet(1, 1, kRed);
    EXPECT_FALSE(img.IsLineColored(0, 1, 200));
    EXPECT_EQ(img.MaxTileEditCount(), 0u);

    // The stored width and height already match the request, so comparing sizes alone would not
    // do: Resize must also notice that the tiles are gone.
    ASSERT_TRUE(img.Resize(200, 200)) << "the former size rebuilds the grid";
    ASSERT_NE(img.tiles, nullptr);
    img.PixelSet(1, 1, kRed);
    EXPECT_EQ(img.PixelGet(1, 1), kRed);
}

TEST(CImageTilePixel, ReadsGoThroughAbsentTiles)
{
    CImageTile8 img(200, 100);
    img.Fill(TBpp8(9));
    img.PixelSet(150, 50, 40);
    EXPECT_EQ(img.PixelGet(-1, 0), 0);
    EXPECT_EQ(img.PixelGet(200, 0), 0);
    EXPECT_EQ(img.PixelGet(0, 100), 0);
    EXPECT_EQ(img.PixelGet(5, 5), 9);
    EXPECT_EQ(img.PixelGet(150, 50), 40);
    EXPECT_EQ(img.PixelGet(151, 50), 9);
    // The read at (5, 5) was answered from the uniform value 9, and reading must not allocate the
    // tile.
    EXPECT_FALSE(Present(img, 0, 0));
}

TEST(CImageTilePixel, WritesThatChangeNothingAllocateNothing)
{
    struct Case
    {
        std::string what;
        std::function<bool()> run; // true when the tile stayed absent and its count unchanged
    };
    // Both conditions are needed: an unchanged image must neither gain a tile nor advance a count,
    // as either would look like an edit.
    const auto untouched = [](auto& img) { return !Present(img, 0, 0) && img.MaxTileEditCount() == 0; };
    const std::vector<Case> cases = {
        {"32-bit PixelSet of the uniform value",
         [&] {
             CImageTile32 img(10, 10);
             // The field is set directly here and in the cases below. SetTileColor would advance
             // the count to 1, and the comparison with 0 would then fail.
             img.tileColors[0] = kRed;
             img.PixelSet(3, 3, kRed);
             return untouched(img);
         }},
        {"32-bit PixelSetDA at opacity 0 onto opaque",
         [&] {
             CImageTile32 img(10, 10);
             img.tileColors[0] = kOpaqueBlack;
             img.PixelSetDA(3, 3, kRed, 0);
             return untouched(img);
         }},
        {"32-bit PixelSetAbove, half alpha over opaque black",
         [&] {
             CImageTile32 img(10, 10);
             img.tileColors[0] = kOpaqueBlack;
             // The incoming alpha 128 is below the tile's 255, so the existing pixel wins although
             // white is the brighter colour.
             img.PixelSetAbove(3, 3, TBpp32(255, 255, 255, 128), 255);
             return untouched(img);
         }},
        // Keep-larger is decided by alpha alone, whichever colour is the larger word.
        {"64-bit PixelSetAbove, opaque over opaque, smaller word",
         [&] {
             CImageTile64 img(10, 10);
             img.tileColors[0] = TBpp64(60000, 60000, 60000, 65535);
             img.PixelSetAbove(3, 3, TBpp64(1, 2, 3, 65535), 65535);
             return untouched(img);
         }},
        {"64-bit PixelSetAbove, opaque over opaque, larger word",
         [&] {
             CImageTile64 img(10, 10);
             img.tileColors[0] = TBpp64(1, 2, 3, 65535);
             img.PixelSetAbove(3, 3, TBpp64(60000, 60000, 60000, 65535), 65535);
             return untouched(img);
         }},
        {"64-bit PixelSetAbove, coverage equal to the tile's alpha",
         [&] {
             CImageTile64 img(10, 10);
             img.tileColors[0] = TBpp64(1, 2, 3, 32767);
             // Full alpha at opacity 32767 of 65535 gives a coverage of 32767, exactly the tile's
             // alpha. A tie keeps the old pixel, so the comparison has to be strict.
             img.PixelSetAbove(3, 3, TBpp64(60000, 60000, 60000, 65535), 32767);
             return untouched(img);
         }},
        {"32-bit PixelSetAbove, equal alpha, larger word",
         [&] {
             CImageTile32 img(10, 10);
             img.tileColors[0] = TBpp32(1, 2, 3, 200);
             img.PixelSetAbove(3, 3, TBpp32(250, 250, 250, 200), 255);
             return untouched(img);
         }},
        {"8-bit PixelSet with opacity 0",
         [&] {
             CImageTile8 img(10, 10);
             img.PixelSet(3, 3, 200, 0);
             return untouched(img);
         }},
        {"8-bit PixelSetAbove below the uniform value",
         [&] {
             CImageTile8 img(10, 10);
             img.tileColors[0] = 100;
             img.PixelSetAbove(3, 3, 90, 255);
             return untouched(img);
         }},
        {"16-bit PixelSet of the uniform value",
         [&] {
             CImageTile16 img(10, 10);
             img.tileColors[0] = 4000;
             // Blending 4000 onto 4000 gives 4000 at any opacity, so the partial opacity must not
             // cause an allocation.
             img.PixelSet(3, 3, 4000, 30000);
             return untouched(img);
         }},
        {"64-bit PixelSetDA of a transparent value",
         [&] {
             CImageTile64 img(10, 10);
             img.tileColors[0] = TBpp64(1, 2, 3, 40000);
             img.PixelSetDA(3, 3, TBpp64(9, 9, 9, 0), 65535);
             return untouched(img);
         }},
        {"1-bit PixelSet of the set bit over a set tile",
         [&] {
             CImageTile1 img(10, 10);
             img.tileColors[0] = 1;
             img.PixelSet(3, 3, TBpp1(1));
             return untouched(img);
         }},
        {"1-bit PixelSetDA below half opacity",
         [&] {
             CImageTile1 img(10, 10);
             // One bit can't hold a partial result, so opacity acts as a threshold, and 127 of 255
             // falls just short of half.
             img.PixelSetDA(3, 3, TBpp1(1), 127);
             return untouched(img);
         }},
        {"writes outside the image",
         [&] {
             CImageTile8 img(10, 10);
             img.PixelSet(-1, 0, 5);
             img.PixelSet(10, 0, 5);
             img.PixelSet(0, -1, 5);
             return untouched(img);
         }},
    };
    for (const Case& k : cases)
        EXPECT_TRUE(k.run()) << k.what;
}

TEST(CImageTilePixel, WriteIntoAnAbsentTileAllocatesItFilled)
{
    CImageTile32 img(256, 256);
    img.SetTileColor(1, 1, kBlue);
    // SetTileColor has already advanced this count, so the expected 2 is measured from here: one
    // for the allocation and one for the write.
    const uint64_t before = Count(img, 1, 1);
    img.PixelSet(130, 140, kRed);
    ASSERT_TRUE(Present(img, 1, 1));
    EXPECT_EQ(Count(img, 1, 1), before + 2);
    EXPECT_EQ(img.PixelGet(130, 140), kRed);
    // The tile must be filled with its uniform value before the write, or the untouched neighbours
    // would lose their blue.
    EXPECT_EQ(img.PixelGet(131, 140), kBlue);
    EXPECT_EQ(img.PixelGet(255, 255), kBlue);

    // With opaque black as uniform value, opaque black itself is not "above" but a brighter alpha is.
    CImageTile32 a(10, 10);
    a.tileColors[0] = TBpp32(0, 0, 0, 128);
    // Alpha 255 exceeds the tile's 128, so this write goes through even though both colours are
    // black.
    a.PixelSetAbove(2, 2, kOpaqueBlack, 255);
    EXPECT_TRUE(Present(a, 0, 0));
    EXPECT_EQ(a.PixelGet(2, 2), kOpaqueBlack);
    EXPECT_EQ(a.PixelGet(3, 2), TBpp32(0, 0, 0, 128));

    CImageTile16 m(10, 10);
    m.PixelSet(1, 1, 65535, 32768);
    CImage16 ref(1, 1);
    // The reference starts at 0 like the absent tile. Blending the same value through a plain
    // image gives the expected result without repeating the rounding rule in the test.
    ref.PixelSetNC(0, 0, 0);
    ref.PixelSet(0, 0, 65535, 32768);
    EXPECT_EQ(m.PixelGet(1, 1), ref.PixelGet(0, 0));
}

TEST(CImageTilePixel, AverageCountsOutsidePixelsAsZero)
{
    CImageTile8 img(10, 10);
    img.Fill(TBpp8(255));
    EXPECT_EQ(img.PixelGetAverage(0, 0, 1), 113) << "nine samples, five outside: 1020 / 9";
    EXPECT_EQ(img.PixelGetAverage(5, 5, 1), 255);
    EXPECT_EQ(img.PixelGetAverage(5, 5, 0), 255);
    // A negative radius covers no samples, so the result is 0 and no division by an empty count
    // takes place.
    EXPECT_EQ(img.PixelGetAverage(5, 5, -1), 0);

    CImageTile32 c(300, 10);
    c.PixelSet(127, 5, kRed);
    c.PixelSet(128, 5, kRed);
    const TBpp32 avg = c.PixelGetAverage(127, 5, 1);
    // Both red pixels weigh in with alpha 255 and the transparent ones with 0, so red stays 255. A
    // plain mean would darken it to 510 / 9 = 56, which is right for alpha alone.
    EXPECT_EQ(avg.r, 255) << "colour is alpha-weighted across the tile edge";
    EXPECT_EQ(avg.a, 510 / 9);
}

TEST(CImageTileRowCache, PushCopiesWholeRunsOfTheTilesMet)
{
    CImageTile8 img(400, 10);
    img.SetTileColor(0, 0, 11);
    img.SetTileColor(1, 0, 22);
    img.PixelSet(300, 4, 33);
    TBpp8* line = img.CacheLine(0);
    ASSERT_NE(line, nullptr);
    const size_t n = img.LineBytes();
    ASSERT_EQ(n, 4u * 128);

    // run marks the tile columns whose 128 bytes must be copied in full, even when the segment
    // touches just part of them. Start -10 with length 20 reaches pixels 0 to 9 and so column 0;
    // 120 with 16 reaches 120 to 135 and so columns 0 and 1.
    struct Case
    {
        int x, len;
        bool run[4];
    };
    for (const Case& k :
         {Case{-10, 20, {true, false, false, false}}, Case{120, 16, {true, true, false, false}},
          Case{0, 128, {true, false, false, false}}, Case{250, 1000, {false, true, true, true}},
          Case{399, 1, {false, false, false, true}}}) {
        // 0xEE is none of the values stored in the image, so any byte still holding it was not
        // written by the push.
        std::memset(line, 0xEE, n);
        ASSERT_EQ(img.CachePush(line, k.x, 4, k.len), line) << k.x;
        const int expect[4] = {11, 22, 0, 0};
        for (int c = 0; c < 4; ++c) {
            if (!k.run[c]) {
                EXPECT_EQ(line[c * 128], 0xEE) << "x " << k.x << " column " << c;
                EXPECT_EQ(line[c * 128 + 127], 0xEE) << "x " << k.x << " column " << c;
            } else if (c == 2) {
                EXPECT_EQ(line[300], 33);
                EXPECT_EQ(line[301], 0);
            } else {
                EXPECT_EQ(line[c * 128], expect[c]) << "x " << k.x << " column " << c;
                EXPECT_EQ(line[c * 128 + 127], expect[c]) << "x " << k.x << " column " << c;
            }
        }
    }

    EXPECT_EQ(img.CachePush(nullptr, 0, 0, 10), nullptr);
    EXPECT_EQ(img.CachePush(line, 0, 0, 0), nullptr);
    // The segment ends at -20 + 20 = 0, which is exclusive, so no pixel of the row is left.
    EXPECT_EQ(img.CachePush(line, -20, 0, 20), nullptr);
    EXPECT_EQ(img.CachePush(line, 0, -1, 10), nullptr);
    EXPECT_EQ(img.CachePush(line, 0, 10, 10), nullptr);
}

TEST(CImageTileRowCache, PopWritesBackOnlyWhatChanges)
{
    CImageTile8 img(256, 256);
    TBpp8* line = img.CacheLine(0);
    auto* bytes = reinterpret_cast<unsigned char*>(line);

    // All zero over absent zero tiles: nothing to write.
    img.CachePush(line, 0, 3, 256);
    EXPECT_FALSE(img.CachePop(bytes, 0, 3, 256));
    EXPECT_FALSE(Present(img, 0, 0));
    EXPECT_FALSE(Present(img, 1, 0));

    // The same over a present tile writes the zeros into it.
    img.PixelSet(5, 3, 77);
    img.CachePush(line, 0, 3, 256);
    // The line now differs from the present tile in this one pixel, and the pop has to store the
    // zero there rather than treat a zero run as nothing to do.
    line[5] = 0;
    EXPECT_TRUE(img.CachePop(bytes, 0, 3, 256));
    EXPECT_EQ(img.PixelGet(5, 3), 0);
    EXPECT_FALSE(Present(img, 1, 0));

    // A run that repeats a non-zero uniform value leaves its tile absent too.
    img.SetTileColor(1, 1, 50);
    img.CachePush(line, 128, 130, 128);
    EXPECT_FALSE(img.CachePop(bytes, 128, 130, 128));
    EXPECT_FALSE(Present(img, 1, 1));

    // A segment ending on a tile boundary writes only the tile it covers.
    img.CachePush(line, 0, 130, 256);
    line[0] = 1;
    // This change lies in column 1, but the pop below covers pixels 0 to 127. It must be ignored,
    // so (128, 130) still reads 50.
    line[128] = 2;
    EXPECT_TRUE(img.CachePop(bytes, 0, 130, 128));
    EXPECT_EQ(img.PixelGet(0, 130), 1);
    EXPECT_EQ(img.PixelGet(128, 130), 50);
    EXPECT_FALSE(Present(img, 1, 1));

    EXPECT_FALSE(img.CachePop(nullptr, 0, 3, 10));
    EXPECT_FALSE(img.CachePop(bytes, 0, 3, 0));
}

TEST(CImageTileRowCache, PopNeverWritesOutsideTheRowOrThePushedRuns)
{
    CImageTile8 img(256, 256);
    img.PixelSet(0, 0, 5);
    img.PixelSet(0, 129, 6);
    TBpp8* line = img.CacheLine(0);
    auto* bytes = reinterpret_cast<unsigned char*>(line);
    // The whole line is given a value that the image doesn't hold, so a pop that wrongly goes
    // through leaves visible traces.
    std::memset(line, 0xAB, img.LineBytes());

    // Rows above the image would land in tile row 0 if y were only divided.
    for (int y : {-1, -127, -128, 256, 300})
        EXPECT_FALSE(img.CachePop(bytes, 0, y, 256)) << y;
    // A segment wholly left of the row is never pushed, so it is never popped.
    EXPECT_EQ(img.CachePush(line, -300, 0, 10), nullptr);
    EXPECT_FALSE(img.CachePop(bytes, -300, 0, 10));
    EXPECT_EQ(img.PixelGet(0, 0), 5);
    EXPECT_EQ(img.PixelGet(1, 0), 0);
    EXPECT_EQ(img.PixelGet(0, 129), 6);
    // Row -1 masked with 127 gives 127, so a wrongly accepted pop of that row would land exactly
    // here.
    EXPECT_EQ(img.PixelGet(0, 127), 0);
    EXPECT_FALSE(Present(img, 1, 0));
}

TEST(CImageTileRowCache, LinesPerWorker)
{
    CImageTile32 img(300, 200);
    ASSERT_NE(img.CacheLine(0), nullptr);
    // The lines lie one after another in a single block, LineBytes apart, so each worker can use
    // its own without overlapping its neighbour.
    EXPECT_EQ(reinterpret_cast<unsigned char*>(img.CacheLine(15)) -
                  reinterpret_cast<unsigned char*>(img.CacheLine(0)),
              std::ptrdiff_t(15 * img.LineBytes()));
    EXPECT_EQ(img.LineBytes(), 3u * 512);
    EXPECT_EQ(img.CacheLine(16), nullptr);
    EXPECT_EQ(img.CacheLine(-1), nullptr);
    EXPECT_EQ(img.CacheMT(-1, 10), img.CacheLine(0));
    EXPECT_EQ(img.CacheMT(3, 10), img.CacheLine(3));
    EXPECT_EQ(img.CacheMT(16, 10), nullptr);
    EXPECT_EQ(img.CacheMT(0, 200), nullptr);
    EXPECT_EQ(img.CacheMT(0, -1), nullptr);

    CImageTile1 bits(300, 1);
    // A run of 128 one-bit pixels takes 16 bytes, and 300 pixels need three runs. At 64 bits a run
    // takes 128 * 8 = 1024 bytes.
    EXPECT_EQ(bits.LineBytes(), 3u * 16);
    CImageTile64 deep(129, 1);
    EXPECT_EQ(deep.LineBytes(), 2u * 1024);
}

TEST(CImageTileRowCache, OneBitRunsAreBitsOfTheLine)
{
    CImageTile1 img(300, 4);
    img.SetTileColor(1, 0, 1);
    img.PixelSet(2, 1, TBpp1(1));
    TBpp1* line = img.CacheLine(0);
    auto* bytes = reinterpret_cast<unsigned char*>(line);
    ASSERT_EQ(img.CachePush(line, 0, 1, 300), line);
    // The lowest bit of a byte is the leftmost pixel: pixel 2 sets bit 2, which is 0x04. Column 1
    // starts at byte 16 and is all ones from its uniform value.
    EXPECT_EQ(bytes[0], 0x04);
    EXPECT_EQ(bytes[16], 0xFF);
    EXPECT_EQ(bytes[31], 0xFF);
    EXPECT_EQ(bytes[32], 0x00);

    // Byte 17 bit 0 is pixel 17 * 8 = 136, and byte 32 bit 1 is pixel 32 * 8 + 1 = 257.
    bytes[17] &= uint8_t(~0x01); // pixel 136
    bytes[32] |= 0x02;           // pixel 257
    EXPECT_TRUE(img.CachePop(bytes, 0, 1, 300));
    EXPECT_EQ(img.PixelGet(136, 1), 0);
    EXPECT_EQ(img.PixelGet(137, 1), 1);
    EXPECT_EQ(img.PixelGet(257, 1), 1);
    EXPECT_EQ(img.PixelGet(256, 1), 0);
    // The pop had to allocate this tile, and rows other than 1 must keep the uniform 1.
    EXPECT_EQ(img.PixelGet(136, 2), 1);
}

// The answer may be true for a row of zeros, but false is a promise that the segment holds
// nothing, so a caller may skip it. Present tiles count as coloured without a look at their
// pixels.
TEST(CImageTileRowCache, IsLineColoredIsConservative)
{
    CImageTile8 img(300, 300);
    img.AllocTile(1, 0);       // present tile (1, 0), zero pixels only
    img.SetTileColor(2, 1, 9); // uniform non-zero tile (2, 1)
    img.PixelSet(5, 260, 1);   // present tile (0, 2)

    // The tile at the exclusive end x + len is tested as well. From 0, length 128 reaches tile 128
    // / 128 = 1 and finds it present, while 127 stays in tile 0. Likewise -500 + 757 = 257 reaches
    // column 2.
    struct Case
    {
        int x, y, len;
        bool colored;
    };
    for (const Case& k : {
             Case{0, 10, 128, true},  // ends on the boundary: tile 1 is tested too
             Case{0, 10, 127, false}, // tile 0 only
             Case{0, 10, 300, true},
             Case{256, 10, 44, false},
             Case{0, 200, 256, true}, // the boundary again, into the uniform tile
             Case{0, 200, 255, false},
             Case{-500, 200, 100, false},
             Case{-500, 200, 757, true},
             Case{0, 260, 300, true},
             Case{0, -1, 300, false},
             Case{0, 300, 300, false},
         })
        EXPECT_EQ(img.IsLineColored(k.x, k.y, k.len), k.colored) << k.x << "," << k.y << " +" << k.len;

    // Whenever the answer is false, every pixel of the segment is zero.
    for (int y : {0, 10, 150, 200, 260, 299})
        for (int x = -130; x < 320; x += 37)
            for (int len : {1, 50, 127, 128, 200, 400})
                if (!img.IsLineColored(x, y, len)) {
                    // Clipped to the image width, as the starts and lengths above run past both
                    // edges on purpose.
                    for (int i = std::max(x, 0); i < std::min(x + len, 300); ++i)
                        ASSERT_EQ(img.PixelGet(i, y), 0) << x << "," << y << " +" << len;
                }
}
