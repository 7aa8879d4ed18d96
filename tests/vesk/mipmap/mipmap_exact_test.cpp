/*
 * Checks the pixel-exact pyramid rebuilds against a slow reference that averages each 2x2 block
 * through PixelGet. A seeded generator paints a sparse tiled source, the pyramid is pointed at it,
 * Resize runs first, then UpdateAll or a rectangle Update, and the levels are compared byte for
 * byte. Rectangle updates start from a finished rebuild, because they must leave correct
 * everything they do not touch. Smaller cases pin down exact values and what the calls return
 * without a source or with an empty rectangle.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/mipmap/mipmap.h"

using namespace vesk;

namespace {

template <class P> P RandomPixel(std::mt19937& rng)
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(rng() & 1));
    else if constexpr (std::is_same_v<P, TBpp32>) {
        // A third of the pixels come out fully transparent and a third opaque, so blocks that mix
        // both extremes are common; a purely random alpha would seldom hit either.
        const uint8_t alpha[] = {0, 255, uint8_t(rng())};
        return TBpp32{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alpha[rng() % 3]};
    } else if constexpr (std::is_same_v<P, TBpp64>) {
        const uint16_t alpha[] = {0, 65535, uint16_t(rng())};
        return TBpp64{uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alpha[rng() % 3]};
    } else
        return P(rng());
}

// Writes through the tile so that every depth takes the same path.
template <class TTile> void Put(TTile& image, int x, int y, const typename TTile::P& v)
{
    // Tiles are 128 pixels a side: x = 299 gives tile 2 and offset 43 in it.
    auto* tile = image.AllocTile(x >> 7, y >> 7);
    ASSERT_NE(tile, nullptr);
    tile->PixelSetNC(x & 127, y & 127, v);
}

// Compares raw bytes, so two transparent pixels of different colour count as different here.
template <class P> bool Same(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

// The 2x2 average written out per pixel type, independent of the tile walk.
template <class TAbove> auto NaiveAverage(const TAbove& above, int x, int y)
{
    using P = typename TAbove::P;
    // A block at the right or bottom edge can reach past the image above, so the reference relies
    // on what PixelGet returns there.
    const P p[4] = {above.PixelGet(x, y), above.PixelGet(x + 1, y), above.PixelGet(x, y + 1),
                    above.PixelGet(x + 1, y + 1)};
    if constexpr (std::is_same_v<P, TBpp1>) {
        const int n = (p[0].v & 1) + (p[1].v & 1) + (p[2].v & 1) + (p[3].v & 1);
        // One, two and three set bits give 64, 128 and 192; four would give 256, which 8 bits
        // cannot hold, hence 255.
        return TBpp8(n == 4 ? 255 : 64 * n);
    } else if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        using TFlat = std::conditional_t<std::is_same_v<P, TBpp32>, CImage32, CImage64>;
        // Pixels with alpha are not averaged by hand: the four are copied to a flat 2x2 image,
        // whose own average gives the expected value.
        TFlat block(2, 2);
        block.PixelSetNC(0, 0, p[0]);
        block.PixelSetNC(1, 0, p[1]);
        block.PixelSetNC(0, 1, p[2]);
        block.PixelSetNC(1, 1, p[3]);
        return block.PixelGetAverage2x2NC(0, 0);
    } else
        return P((uint32_t(p[0]) + p[1] + p[2] + p[3]) >> 2);
}

// Expects level k to hold exactly the reduction of the image above it, for every level.
template <class TPyramid> void ExpectMatchesReference(const TPyramid& pyramid)
{
    // Each level is reduced from the pyramid's own level above, not from a separate reference
    // chain. That is enough because the first mismatch ends the check, so level k - 1 has already
    // been proved when level k is read.
    for (int k = 0; k < 10; ++k) {
        const auto* level = pyramid.levels[k];
        for (int y = 0; y < level->height; ++y) {
            for (int x = 0; x < level->width; ++x) {
                const auto want = k == 0 ? NaiveAverage(*pyramid.source, 2 * x, 2 * y)
                                         : NaiveAverage(*pyramid.levels[k - 1], 2 * x, 2 * y);
                ASSERT_TRUE(Same(level->PixelGet(x, y), want)) << "level " << k << " at " << x << "," << y;
            }
        }
    }
}

// 300 x 260: a noisy tile, a sparse tile, a uniform non-zero tile, a flat allocated tile, the rest absent 0.
template <class TTile> void MakeSparse(TTile& image, std::mt19937& rng)
{
    using P = typename TTile::P;
    // This makes a 3 x 3 tile grid whose last column and row are only partly inside the image.
    ASSERT_TRUE(image.Resize(300, 260));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            Put(image, x, y, RandomPixel<P>(rng));
    for (int i = 0; i < 200; ++i)
        Put(image, 128 + int(rng() % 128), 128 + int(rng() % 128), RandomPixel<P>(rng));
    P v = RandomPixel<P>(rng);
    // Overwrites the random value with set bits, so the uniform tiles are visible at every depth.
    std::memset(static_cast<void*>(&v), 0xff, sizeof(P));
    image.SetTileColor(1, 0, v);
    image.SetTileColor(2, 1, v);
    ASSERT_NE(image.AllocTile(2, 1), nullptr);
    // Only 44 x 4 pixels of tile (2, 2) lie inside the image, and the dots stay within them.
    for (int i = 0; i < 50; ++i)
        Put(image, 256 + int(rng() % 44), 256 + int(rng() % 4), RandomPixel<P>(rng));
}

template <class TPyramid, class TSource> void CheckWholeRebuild()
{
    std::mt19937 rng(7);
    TSource source;
    MakeSparse(source, rng);
    TPyramid pyramid;
    pyramid.source = &source;
    ASSERT_TRUE(pyramid.Resize());
    ASSERT_TRUE(pyramid.UpdateAll());
    ExpectMatchesReference(pyramid);
}

} // namespace

TEST(CMipmapTile, WholeRebuildMatchesNaiveReferencePerDepth)
{
    CheckWholeRebuild<CMipmapTile1, CImageTile1>();
    CheckWholeRebuild<CMipmapTile8, CImageTile8>();
    CheckWholeRebuild<CMipmapTile16, CImageTile16>();
    CheckWholeRebuild<CMipmapTile32, CImageTile32>();
    CheckWholeRebuild<CMipmapTile64, CImageTile64>();
}

TEST(CMipmapTile, RebuildValuesAndEmptySources)
{
    CMipmapTile8 none;
    // With no source set, both calls must report failure.
    EXPECT_FALSE(none.UpdateAll());
    EXPECT_FALSE(none.Update(0, 0, 4, 4, 10));

    // A uniform-0 source allocates no level tile on any path.
    CImageTile8 zero(1000, 700);
    CMipmapTile8 empty;
    empty.source = &zero;
    ASSERT_TRUE(empty.Resize());
    ASSERT_TRUE(empty.UpdateAll());
    EXPECT_TRUE(empty.Update(0, 0, 1000, 700, 10));
    EXPECT_TRUE(empty.Update(3, 3, 5, 5, 10));
    EXPECT_EQ(empty.Size(), 0);

    // A source whose only values are those of absent tiles is reduced; emptied, its levels empty too.
    CImageTile8 grey(300, 200);
    grey.Fill(TBpp8(90));
    CMipmapTile8 pGrey;
    pGrey.source = &grey;
    ASSERT_TRUE(pGrey.Resize());
    ASSERT_TRUE(pGrey.UpdateAll());
    ExpectMatchesReference(pGrey);
    // Four copies of 90 average to 90 at each level; this pixel covers source pixels 80 to 87, far
    // from the edges.
    EXPECT_EQ(pGrey.levels[2]->PixelGet(10, 10), 90);
    grey.Clear();
    // The levels still hold 90 here, so this rebuild must remove old content, not just skip empty
    // source tiles.
    ASSERT_TRUE(pGrey.UpdateAll());
    ExpectMatchesReference(pGrey);
    EXPECT_EQ(pGrey.Size(), 0);

    // Two opaque red and two transparent pixels: red at alpha 510 / 4.
    CImageTile32 rgba(2, 2);
    rgba.PixelSet(0, 0, TBpp32{0, 0, 255, 255});
    rgba.PixelSet(1, 1, TBpp32{0, 0, 255, 255});
    CMipmapTile32 p32;
    p32.source = &rgba;
    ASSERT_TRUE(p32.Resize());
    ASSERT_TRUE(p32.UpdateAll());
    // Red stays 255 because the transparent pixels have no weight in the colour; only alpha drops,
    // 510 >> 2 = 127.
    EXPECT_EQ(p32.levels[0]->PixelGet(0, 0), (TBpp32{0, 0, 255, 127}));

    // Coverage of a one-bit block, and a uniform set tile fills its quadrant with 255.
    CImageTile1 bits(256, 128);
    bits.PixelSet(2, 0, TBpp1(1));
    for (int i = 0; i < 4; ++i)
        bits.PixelSet(4 + i % 2, i / 2, TBpp1(1));
    bits.SetTileColor(1, 0, TBpp1(1));
    CMipmapTile1 p1;
    p1.source = &bits;
    ASSERT_TRUE(p1.Resize());
    ASSERT_TRUE(p1.UpdateAll());
    EXPECT_EQ(p1.levels[0]->PixelGet(1, 0), 64);
    EXPECT_EQ(p1.levels[0]->PixelGet(2, 0), 255);
    // Source tile (1, 0) covers level pixels 64 to 127 across, so this one comes from the uniform
    // tile.
    EXPECT_EQ(p1.levels[0]->PixelGet(100, 40), 255);
    EXPECT_EQ(p1.levels[1]->PixelGet(40, 20), 255);
}

namespace {

struct TEditCase
{
    const char* name;
    int x, y, width, height; // edited and updated rectangle
    bool clearTile;          // the edit turns source tile (0, 0) uniform 0 instead
};

template <class TPyramid, class TSource> void CheckRectUpdates()
{
    // The sides add up to 255 in one case and 256 in the next, either side of the switch between
    // walks that the names give. In the last case the whole tile is cleared but the rectangle
    // stops at row 126; row 127 shares block row 63 with it, so the update must still take it in.
    const TEditCase cases[] = {
        {"single pixel", 5, 7, 1, 1, false},
        {"block walk at 255", 10, 20, 128, 127, false},
        {"tile walk at 256", 10, 20, 128, 128, false},
        {"across tiles", 120, 100, 40, 60, false},
        {"cleared tile, tile walk", 0, 0, 128, 128, true},
        {"cleared tile, block walk", 0, 0, 128, 127, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        // Reseeding gives each case the same source, independent of earlier edits.
        std::mt19937 rng(11);
        TSource source;
        MakeSparse(source, rng);
        TPyramid pyramid;
        pyramid.source = &source;
        ASSERT_TRUE(pyramid.Resize());
        ASSERT_TRUE(pyramid.UpdateAll());
        if (tc.clearTile) {
            source.SetTileColor(0, 0, typename TSource::P{});
        } else {
            for (int y = tc.y; y < tc.y + tc.height; ++y)
                for (int x = tc.x; x < tc.x + tc.width; ++x)
                    Put(source, x, y, typename TSource::P(rng()));
        }
        ASSERT_TRUE(pyramid.Update(tc.x, tc.y, tc.width, tc.height, 10));
        ExpectMatchesReference(pyramid);
    }
}

} // namespace

TEST(CMipmapTile, RectangleUpdateAfterEditEqualsWholeRebuild)
{
    CheckRectUpdates<CMipmapTile8, CImageTile8>();
    CheckRectUpdates<CMipmapTile16, CImageTile16>();
}

TEST(CMipmapTile, RectangleUpdateEdges)
{
    CImageTile8 source(300, 200);
    source.PixelSet(4, 6, 200);
    CMipmapTile8 pyramid;
    pyramid.source = &source;
    ASSERT_TRUE(pyramid.Resize());
    ASSERT_TRUE(pyramid.UpdateAll());
    EXPECT_FALSE(pyramid.Update(400, 0, 10, 10, 10));
    EXPECT_FALSE(pyramid.Update(0, 0, 0, 10, 10));
    // The lone 200 gives 200 >> 2 = 50 in block (2, 3), and the refused updates must not disturb
    // it.
    EXPECT_EQ(pyramid.levels[0]->PixelGet(2, 3), 50);

    // A uniform-0 source tile clears an absent level tile of another value, on both walks.
    for (const int size : {4, 200}) {
        // Plants a stale 9 again on each pass; level tile (1, 0) starts at level pixel 128, which
        // is source pixel 256.
        pyramid.levels[0]->SetTileColor(1, 0, 9);
        ASSERT_TRUE(pyramid.Update(256, 0, size, size, 1));
        // Level pixel (149, 63) stems from source (298, 126), which the 4 x 4 rectangle does not
        // reach, so it is checked for the large one only.
        if (size > 100) {
            EXPECT_EQ(pyramid.levels[0]->PixelGet(149, 63), 0);
        }
        EXPECT_EQ(pyramid.levels[0]->PixelGet(128, 0), 0) << size;
    }
}

TEST(CMipmapTileLoop, WholeRebuildMatchesNaiveReference)
{
    std::mt19937 rng(3);
    CImageTile32 source;
    MakeSparse(source, rng);
    CMipmapTileLoop32 pyramid;
    // Fails until a source is set, as with the other pyramid type.
    EXPECT_FALSE(pyramid.UpdateAll());
    pyramid.source = &source;
    ASSERT_TRUE(pyramid.Resize());
    ASSERT_TRUE(pyramid.UpdateAll());
    ExpectMatchesReference(pyramid);
}
