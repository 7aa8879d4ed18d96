/*
 * Tests a ten-level pyramid of halved images built over a tiled source image: level sizes,
 * clearing, allocated bytes, collapsing of flat tiles and rebuilding after an edit. A pyramid
 * points at its source, and Resize has to run before the levels are used because it sets their
 * sizes; CMipmapBoost::Update then fills them from a rectangle of the source. Tiles are 128 x 128
 * pixels and are either allocated or absent with one uniform value, a difference that many of the
 * checks depend on. The random rebuild test compares the levels, pixel by pixel, with a slow
 * reference pyramid computed from the source.
 */
#include "vesk/mipmap.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>
#include <vector>

#include "vesk/mipmap_reduce.h"
#include "vesk/pixel_ops.h"

using namespace vesk;

namespace {

template <class TPyramid>
std::vector<int> Widths(const TPyramid& p)
{
    std::vector<int> w;
    for (const auto* level : p.levels)
        w.push_back(level->width);
    return w;
}

template <class TPyramid>
std::vector<int> Heights(const TPyramid& p)
{
    std::vector<int> h;
    for (const auto* level : p.levels)
        h.push_back(level->height);
    return h;
}

template <class TImage>
bool Present(const TImage& img, int c, int r)
{
    // GetTile writes the uniform value of an absent tile into v. That value is dropped here, since
    // a null return is what tells an absent tile from an allocated one.
    typename TImage::P v{};
    return img.GetTile(c, r, &v) != nullptr;
}

} // namespace

TEST(CMipmapTile, LevelSizesRoundUpToEvenBothAxes)
{
    struct Case
    {
        int size;
        std::vector<int> expected;
    };
    // The rows fit a rule applied to the source size, not to the level before: shift right by k +
    // 1, add 1 if the result is odd, use 1 in place of 0. For 1000, level 2 is 125 and becomes
    // 126, while level 3 is 62 and stays. Halving the 126 instead would give 63 and then 64.
    const Case cases[] = {
        {1000, {500, 250, 126, 62, 32, 16, 8, 4, 2, 1}},
        {256, {128, 64, 32, 16, 8, 4, 2, 2, 1, 1}},
        {2, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        // Height uses the same rule; pair each width with the 1000 column to see the axes kept apart.
        CImageTile32 src(c.size, 1000);
        CMipmapTile32 p;
        p.source = &src;
        ASSERT_TRUE(p.Resize());
        EXPECT_EQ(Widths(p), c.expected) << c.size;
        EXPECT_EQ(Heights(p), cases[0].expected) << c.size;
    }
    // The one-bit pyramid sizes its 8-bit levels by the same rule.
    CImageTile1 bits(256, 2);
    CMipmapTile1 p1;
    p1.source = &bits;
    ASSERT_TRUE(p1.Resize());
    EXPECT_EQ(Widths(p1), cases[1].expected);
    EXPECT_EQ(Heights(p1), cases[2].expected);
}

TEST(CMipmapTileLoop, LevelSizesRoundDownToEven)
{
    struct Case
    {
        int size;
        std::vector<int> expected;
    };
    // Here an odd result loses 1 instead: 1000 >> 3 is 125 and becomes 124. At level 8, 1000 >> 9
    // is 1, drops to 0 and is held at 1, where the other pyramid has 2.
    const Case cases[] = {
        {1000, {500, 250, 124, 62, 30, 14, 6, 2, 1, 1}},
        {256, {128, 64, 32, 16, 8, 4, 2, 1, 1, 1}},
        {3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        CImageTile8 src(1000, c.size);
        CMipmapTileLoop8 p;
        p.source = &src;
        ASSERT_TRUE(p.Resize());
        EXPECT_EQ(Widths(p), cases[0].expected) << c.size;
        EXPECT_EQ(Heights(p), c.expected) << c.size;
    }
}

TEST(CMipmapTile, ResizeWithoutSourceChangesNothing)
{
    CImageTile32 src(300, 300);
    CMipmapTile32 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    ASSERT_NE(p.levels[0]->AllocTile(0, 0), nullptr);
    // Without a source the two pyramid types answer differently, CMipmapTile with false and
    // CMipmapTileLoop with true, but both must keep sizes and tiles. The tile allocated beforehand
    // shows that the levels were not emptied either.
    p.source = nullptr;
    EXPECT_FALSE(p.Resize());
    EXPECT_EQ(p.levels[0]->width, 150);
    EXPECT_TRUE(Present(*p.levels[0], 0, 0));

    CImageTile8 src8(300, 300);
    CMipmapTileLoop8 loop;
    loop.source = &src8;
    ASSERT_TRUE(loop.Resize());
    ASSERT_NE(loop.levels[1]->AllocTile(0, 0), nullptr);
    loop.source = nullptr;
    EXPECT_TRUE(loop.Resize());
    // 300 >> 2 is 75, rounded down to 74; the round-up rule would give 76.
    EXPECT_EQ(loop.levels[1]->width, 74);
    EXPECT_TRUE(Present(*loop.levels[1], 0, 0));
}

TEST(CMipmapTile, ResizeAtSameSizeAndClearEmptyLevels)
{
    CImageTile16 src(1024, 1024);
    CMipmapTile16 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    // Each level gets a uniform value, which needs no tile, and level 0 also gets a real tile.
    // Resize has to drop both kinds of content even though the size stays the same.
    for (auto* level : p.levels)
        level->SetTileColor(0, 0, 7);
    ASSERT_NE(p.levels[0]->AllocTile(1, 1), nullptr);
    ASSERT_TRUE(p.Resize());
    for (auto* level : p.levels)
    {
        EXPECT_EQ(level->PixelGet(0, 0), 0);
        EXPECT_FALSE(Present(*level, 0, 0));
    }
    EXPECT_FALSE(Present(*p.levels[0], 1, 1));

    // Clear keeps the sizes and needs a source; without one the pixels stay.
    p.levels[2]->PixelSet(3, 3, 9, 65535);
    p.source = nullptr;
    p.Clear();
    EXPECT_EQ(p.levels[2]->PixelGet(3, 3), 9);
    p.source = &src;
    p.Clear();
    EXPECT_EQ(p.levels[2]->PixelGet(3, 3), 0);
    EXPECT_EQ(p.levels[2]->width, 128);
}

TEST(CMipmapTile, SizeCountsAllocatedTilesOnly)
{
    CMipmapTile32 unsized;
    EXPECT_EQ(unsized.Size(), 0);

    CImageTile32 src(4096, 4096);
    CMipmapTile32 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    p.levels[0]->SetTileColor(0, 0, TBpp32(1, 2, 3, 4));
    // A uniform colour takes up no tile memory, so it does not count.
    EXPECT_EQ(p.Size(), 0);
    for (auto* level : p.levels)
        ASSERT_NE(level->AllocTile(0, 0), nullptr);
    // One tile in each of ten levels: 10 x 128 x 128 pixels x 4 bytes = 655360.
    EXPECT_EQ(p.Size(), 655360);

    CImageTile8 src8(256, 256);
    CMipmapTile8 p8;
    p8.source = &src8;
    ASSERT_TRUE(p8.Resize());
    ASSERT_NE(p8.levels[0]->AllocTile(0, 0), nullptr);
    EXPECT_EQ(p8.Size(), 16384);
}

TEST(CMipmapTile, OptimizeCollapsesWholeFlatTileTouchedByRect)
{
    CImageTile8 src(1024, 1024);
    CMipmapTile8 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    // Level 0 is 512 x 512: tile (1, 0) holds level pixels 128..255, i.e. source pixels 256..511.
    auto* flat = p.levels[0]->AllocTile(1, 0);
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(p.levels[0]->AllocTile(3, 3), nullptr);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            p.levels[0]->PixelSet(128 + x, y, 33);
    ASSERT_TRUE(Present(*p.levels[0], 1, 0));
    auto* mixed = p.levels[0]->AllocTile(0, 0);
    ASSERT_NE(mixed, nullptr);
    p.levels[0]->PixelSet(5, 5, 1);

    // The rectangle is in source pixels: x 300..303 halves to level pixels 150..151, inside tile
    // (1, 0). Touching a few pixels is enough for the whole tile to be examined and collapsed.
    p.Optimize(300, 10, 4, 4);
    EXPECT_FALSE(Present(*p.levels[0], 1, 0));
    // The tile is gone, so this 33 comes from the uniform value left in its place.
    EXPECT_EQ(p.levels[0]->PixelGet(200, 100), 33);
    // A flat tile outside the rectangle is left alone; a mixed one is never collapsed.
    EXPECT_TRUE(Present(*p.levels[0], 3, 3));
    p.Optimize(0, 0, 300, 300);
    EXPECT_TRUE(Present(*p.levels[0], 0, 0));
    EXPECT_EQ(p.levels[0]->PixelGet(5, 5), 1);
}

TEST(GetMipmapLevel, ChoosesSmallestFittingHalving)
{
    struct Case
    {
        int tw, th;
        double sw, sh;
        int expected;
    };
    // The rows fit this rule: take the largest number of halvings that leaves at least one axis of
    // the source above the target. For 1000 x 800 and 200 x 150, two halvings leave 250 x 200 and
    // a third leaves 125 x 100, too small, so the answer is 2. An exact match does not count as
    // above: 1024 halved ten times is 1, so the answer for a target of 1 is 9. In the last row the
    // width decides alone, 100.5 against 100.
    const Case cases[] = {
        {200, 150, 1000, 800, 2}, {1000, 800, 1000, 800, 0}, {1, 1, 1024, 1, 9},
        {1, 1, 2048, 1, 10},      {1, 1, 1, 1, 0},           {100, 100, 201, 10, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMipmapLevel(c.tw, c.th, c.sw, c.sh), c.expected) << c.tw << " " << c.sw;
}

namespace {

bool Eq(TBpp8 a, TBpp8 b) { return a == b; }
bool Eq(const TBpp32& a, const TBpp32& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }
bool Eq(const TBpp64& a, const TBpp64& b) { return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a; }

// The pointer is never read. Its type picks the overload, which a return type cannot do, so
// templates pass a null P*.
TBpp8 RandomPixel(std::mt19937& rng, TBpp8*) { return TBpp8(rng()); }
TBpp32 RandomPixel(std::mt19937& rng, TBpp32*)
{
    // 255 is listed twice to make opaque pixels more frequent; 0 is there because alpha-weighted
    // averaging has no weights to divide by when a whole block is transparent.
    static const uint8_t alphas[] = {0, 7, 128, 255, 255};
    // C++ does not fix the order in which these four rng() calls run, so one seed may give
    // different pixels on different compilers. Checks must compare with a computed reference, not
    // with stored values.
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alphas[rng() % 5]);
}
TBpp64 RandomPixel(std::mt19937& rng, TBpp64*)
{
    static const uint16_t alphas[] = {0, 3, 40000, 65535, 65535};
    return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alphas[rng() % 5]);
}

// Per-block reference: the image classes' average for 8 and 32 bits; the 64-bit kernel takes the plain
// mean for equal alphas, so its own single-block rule (checked separately) stands in.
TBpp8 Average(const TBpp8* p) { return PixelGetAverage2x2(p, 2); }
TBpp32 Average(const TBpp32* p) { return PixelGetAverage2x2(p, 2); }
TBpp64 Average(const TBpp64* p) { return CMipmapBoost::Reduce(p[0], p[1], p[2], p[3]); }

// A pixel as stored, including the part of an edge tile that lies beyond the image; 0 outside the grid.
template <class TImage>
typename TImage::P Raw(const TImage& img, int x, int y)
{
    typename TImage::P v{};
    // The sign has to be tested before dividing: -1 / 128 is 0 in C++, which would read tile 0 for
    // a pixel left of the image.
    if (x < 0 || y < 0 || !img.InGrid(x / 128, y / 128))
        return typename TImage::P{};
    const auto* t = img.GetTile(x / 128, y / 128, &v);
    return t ? *t->PixelAddress(x % 128, y % 128) : v;
}

template <class TImage>
void RandomSparse(TImage& img, std::mt19937& rng)
{
    using P = typename TImage::P;
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c)
        {
            // Kind 0 leaves the tile as it was, kind 1 makes it uniform and kind 2 allocates it
            // with random pixels, so a rebuild meets all three side by side.
            const int kind = int(rng() % 3);
            if (kind == 1)
                img.SetTileColor(c, r, RandomPixel(rng, static_cast<P*>(nullptr)));
            else if (kind == 2)
            {
                auto* t = img.AllocTile(c, r);
                // A failed ASSERT returns from this function only, and it needs a void return
                // type; the caller carries on.
                ASSERT_NE(t, nullptr);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        *t->PixelAddress(x, y) = RandomPixel(rng, static_cast<P*>(nullptr));
            }
        }
}

// Every level equals a naive halving of the reference level above it, which covers the whole tile grid
// (edge tiles beyond the image feed the level's last pixels).
template <class TPyramid>
void ExpectNaivePyramid(const TPyramid& p)
{
    using P = typename std::remove_pointer_t<std::decay_t<decltype(p.levels[0])>>::P;
    // Sizes cover whole tiles: a source of 300 x 260 has 3 x 3 tiles, so the reference starts at
    // 384 x 384.
    int aw = p.source->cols * 128, ah = p.source->rows * 128;
    std::vector<P> above(size_t(aw) * ah);
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x)
            above[size_t(y) * aw + x] = Raw(*p.source, x, y);
    for (int k = 0; k < 10; ++k)
    {
        const auto& level = *p.levels[k];
        const int lw = level.cols * 128, lh = level.rows * 128;
        std::vector<P> ref(size_t(lw) * lh);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x)
            {
                P block[4];
                for (int i = 0; i < 4; ++i)
                {
                    // i runs through the block row by row: 0 and 1 are the upper pair, 2 and 3 the
                    // lower.
                    const int sx = 2 * x + (i & 1), sy = 2 * y + (i >> 1);
                    // A level's grid can reach past twice its size above. Two tile columns of
                    // level 0 ask for 512 source pixels where the grid has 384, and the rest
                    // counts as empty.
                    block[i] = sx < aw && sy < ah ? above[size_t(sy) * aw + sx] : P{};
                }
                ref[size_t(y) * lw + x] = Average(block);
                // A uniform source tile becomes a plain fill of its value, zero alpha and all.
                P uniform{};
                // Level pixel x starts at source pixel 2x, so its source tile is 2x / 128 = x /
                // 64. The rule is limited to k == 0 because only that level reads the source
                // directly.
                const bool uniformSource = k == 0 && p.source->InGrid(x / 64, y / 64) &&
                                           !p.source->GetTile(x / 64, y / 64, &uniform);
                if (uniformSource)
                    ref[size_t(y) * lw + x] = uniform;
                ASSERT_TRUE(Eq(Raw(level, x, y), ref[size_t(y) * lw + x]))
                    << "level " << k << " " << x << "," << y << " depth " << sizeof(P);
            }
        // The next level is checked against the computed reference, not against the level just
        // tested.
        above.swap(ref);
        aw = lw;
        ah = lh;
    }
}

template <class TPyramid, class TImage>
void CheckRectRebuild(uint32_t seed)
{
    using P = typename TImage::P;
    std::mt19937 rng(seed);
    // Neither side is a multiple of 128, so the right and bottom tiles lie partly beyond the
    // image.
    TImage src(300, 260);
    RandomSparse(src, rng);
    TPyramid p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    // Stale level content that a full-size rebuild must overwrite (in tiles whose quadrants all have a
    // source tile above them).
    p.levels[0]->SetTileColor(0, 0, RandomPixel(rng, static_cast<P*>(nullptr)));
    ASSERT_NE(p.levels[1]->AllocTile(0, 0), nullptr);
    p.levels[1]->SetTileColor(0, 0, RandomPixel(rng, static_cast<P*>(nullptr)));
    CMipmapBoost::Update(p, 0, 0, src.width, src.height);
    {
        // The braces end this trace before the second check, so a later failure does not carry
        // both labels.
        SCOPED_TRACE("whole image");
        ExpectNaivePyramid(p);
    }

    // A small edit straddling a tile corner, rebuilt over its rectangle only.
    for (int y = 127; y < 130; ++y)
        for (int x = 126; x < 129; ++x)
        {
            auto* t = src.AllocTile(x / 128, y / 128);
            ASSERT_NE(t, nullptr);
            *t->PixelAddress(x % 128, y % 128) = RandomPixel(rng, static_cast<P*>(nullptr));
        }
    // The edit touches four source tiles, yet on level 0 it covers just pixels 63..64 on both
    // axes. The full comparison below also catches damage outside that area.
    CMipmapBoost::Update(p, 126, 127, 3, 3);
    SCOPED_TRACE("small rectangle");
    ExpectNaivePyramid(p);
}

} // namespace

TEST(CMipmapBoost, RectRebuildMatchesNaivePyramid)
{
    for (uint32_t seed : {11u, 12u, 13u})
    {
        CheckRectRebuild<CMipmapTile8, CImageTile8>(seed);
        CheckRectRebuild<CMipmapTile32, CImageTile32>(seed);
        CheckRectRebuild<CMipmapTile64, CImageTile64>(seed);
    }
}

TEST(CMipmapBoost, RectRebuildSinglePixelReachesEveryLevel)
{
    CImageTile32 src(1024, 1024);
    CMipmapTile32 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    src.PixelSet(1, 0, TBpp32(0, 0, 255, 255));
    CMipmapBoost::Update(p, 1, 0, 1, 1);
    // Level 0 pixel (0, 0) averages an opaque pixel with three transparent ones.
    EXPECT_TRUE(Eq(p.levels[0]->PixelGet(0, 0), TBpp32(0, 0, 255, 63)));
    // Each step rewrote the quadrant of tile (0, 0) of the image above, so every level holds its tile.
    for (int k = 0; k < 10; ++k)
        EXPECT_TRUE(Present(*p.levels[k], 0, 0)) << k;
    // Alpha is cut again at each step: 63 / 4 gives 15, 15 / 4 gives 3, 3 / 4 gives 0. Level 3
    // still has its red since one pixel above it had weight; level 4 sees no alpha at all and
    // falls back to the default pixel.
    EXPECT_TRUE(Eq(p.levels[1]->PixelGet(0, 0), TBpp32(0, 0, 255, 15)));
    EXPECT_TRUE(Eq(p.levels[2]->PixelGet(0, 0), TBpp32(0, 0, 255, 3)));
    EXPECT_TRUE(Eq(p.levels[3]->PixelGet(0, 0), TBpp32(0, 0, 255, 0)));
    EXPECT_TRUE(Eq(p.levels[4]->PixelGet(0, 0), TBpp32()));
}

TEST(CMipmapBoost, RectRebuildEmptyOrOutsideChangesNothing)
{
    CImageTile8 src(256, 256);
    src.SetTileColor(0, 0, 40);
    CMipmapTile8 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    const uint64_t before = p.levels[0]->MaxTileEditCount();
    // In order: no width, no height, negative width, beyond the right and bottom edges, and x from
    // -300 to -281, left of the image.
    const int rects[][4] = {
        {0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0, -5, 5}, {600, 600, 10, 10}, {-300, 0, 20, 20},
    };
    for (const auto& r : rects)
    {
        CMipmapBoost::Update(p, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(p.Size(), 0) << r[0] << "," << r[2];
        // Size alone would miss a write, because the uniform source tile would reach level 0 as a
        // plain fill of 40 without allocating anything. The pixel value and the edit count cover
        // that case.
        EXPECT_EQ(p.levels[0]->PixelGet(0, 0), 0);
        EXPECT_EQ(p.levels[0]->MaxTileEditCount(), before);
    }
    // Without a source nothing is read and nothing is written.
    p.source = nullptr;
    CMipmapBoost::Update(p, 0, 0, 256, 256);
    EXPECT_EQ(p.levels[0]->PixelGet(0, 0), 0);
}
