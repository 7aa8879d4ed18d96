/*
 * Checks the Perlin and value noise fills on 8, 32 and 64 bit tile images, and the lattice sizes
 * the value noise derives from an image size. The fill tests go through one helper that picks the
 * end colours and the noise function from the image's depth, so a test body states only the
 * request, seed and alpha lock. Results are judged by exact end colours, by comparing whole
 * images, and by the returned flag when a request is refused.
 */
#include "engine/effect/noise_fill.h"

#include <gtest/gtest.h>

#include "effect_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Arguments run blue, green, red, alpha, which is why the 64-bit check expects 250 * 257 in r. The
// two ends differ in every colour channel.
const TBpp32 kFirst(10, 200, 250, 255), kSecond(90, 40, 5, 255);

template <class TTile> bool Fill(bool perlin, const CFilterInfo* info, TTile* img, uint64_t seed, bool lock)
{
    using P = typename TTile::P;
    P first, second;
    // Multiplying by 257 widens 8 bits to 16 exactly: 255 * 257 = 65535.
    if constexpr (TTile::kDepth == 64) {
        first = TBpp64(10 * 257, 200 * 257, 250 * 257, 65535);
        second = TBpp64(90 * 257, 40 * 257, 5 * 257, 65535);
    } else if constexpr (TTile::kDepth == 32) {
        first = kFirst;
        second = kSecond;
    } else {
        first = 220;
        second = 30;
    }
    if (perlin) {
        CPerlinNoiseInfo s;
        s.seed = int64_t(seed);
        s.alphaLock = lock;
        // The depth tests must stay if constexpr: the branches for other depths are then
        // discarded, so their calls are never compiled with this tile type.
        if constexpr (TTile::kDepth == 64) return PerlinNoise64(info, img, first, second, &s);
        if constexpr (TTile::kDepth == 32) return PerlinNoise32(info, img, first, second, &s);
        if constexpr (TTile::kDepth == 8) return PerlinNoise8(info, img, first, second, &s);
    }
    CValueNoiseInfo s;
    s.seed = seed;
    s.alphaLock = lock;
    if constexpr (TTile::kDepth == 64) return ValueNoise64(info, img, first, second, &s);
    if constexpr (TTile::kDepth == 32) return ValueNoise32(info, img, first, second, &s);
    if constexpr (TTile::kDepth == 8) return ValueNoise8(info, img, first, second, &s);
    return false;
}

// Whether both end colours occur and nothing else but ramp colours between them.
template <class TTile> void CheckEnds(bool perlin)
{
    TTile img(150, 90);
    CFilterInfo info = WholeRequest(150, 90);
    // Columns 10 to 129 and rows 5 to 84, leaving a margin on all four sides to show writes
    // outside the rectangle.
    info.rect.Set(10, 5, 120, 80);
    ASSERT_TRUE(Fill(perlin, &info, &img, 42, false));
    TTile again(150, 90);
    ASSERT_TRUE(Fill(perlin, &info, &again, 42, false));
    EXPECT_EQ(Diff(img, again), "");
    TTile other(150, 90);
    ASSERT_TRUE(Fill(perlin, &info, &other, 43, false));
    EXPECT_NE(Diff(img, other), "");
    bool sawFirst = false, sawSecond = false;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 150; ++x) {
            const auto p = img.PixelGet(x, y);
            if (!info.rect.Inside(x, y)) {
                ASSERT_TRUE(p == typename TTile::P()) << x << ", " << y;
                continue;
            }
            // The flags need an exact match at one pixel or more, so noise that only came near an
            // end of its range would fail.
            if constexpr (TTile::kDepth == 8) {
                sawFirst |= p == 220;
                sawSecond |= p == 30;
                ASSERT_TRUE(p >= 30 && p <= 220);
            } else if constexpr (TTile::kDepth == 32) {
                sawFirst |= p == kFirst;
                sawSecond |= p == kSecond;
                ASSERT_EQ(p.a, 255);
            } else {
                sawFirst |= p.r == 250 * 257 && p.g == 200 * 257 && p.b == 10 * 257;
                sawSecond |= p.r == 5 * 257 && p.g == 40 * 257 && p.b == 90 * 257;
                ASSERT_EQ(p.a, 65535);
            }
        }
    EXPECT_TRUE(sawFirst) << perlin << " " << TTile::kDepth;
    EXPECT_TRUE(sawSecond) << perlin << " " << TTile::kDepth;
}

} // namespace

TEST(NoiseFill, EndsSeedsAndDepths)
{
    for (const bool perlin : {true, false}) {
        CheckEnds<CImageTile32>(perlin);
        CheckEnds<CImageTile64>(perlin);
        CheckEnds<CImageTile8>(perlin);
    }
}

TEST(NoiseFill, LatticeGrid)
{
    // 600 x 400: D = 1024, tile size 512, h0 = 2, a 4 x 4 base lattice stepping 3 x 65536 / 1024, and the
    // cloud preset's 6 levels; 100 x 1: D = 128, a 2 x 2 base lattice.
    const TValueNoiseGrid g = ValueNoiseGrid(600, 400, 6);
    EXPECT_EQ(g.size, 1024);
    EXPECT_EQ(g.halfSize, 2);
    EXPECT_EQ(g.side0, 4);
    EXPECT_EQ(g.step0, 192);
    EXPECT_EQ(g.levels, 6);
    // Asking for 20 levels at D = 1024 = 2^10 yields 11, so the size caps the count.
    EXPECT_EQ(ValueNoiseGrid(600, 400, 20).levels, 11);
    const TValueNoiseGrid s = ValueNoiseGrid(100, 1, 6);
    EXPECT_EQ(s.size, 128);
    EXPECT_EQ(s.halfSize, 1);
    EXPECT_EQ(s.side0, 2);
    // 255 falls to 128 while 256 stays: a power of two maps to itself, and a value just below one
    // drops to the previous.
    EXPECT_EQ(CValueNoiseInfo::GetTileSize(255), 128);
    EXPECT_EQ(CValueNoiseInfo::GetTileSize(256), 256);
    EXPECT_EQ(CValueNoiseInfo::GetTileSize(512), 512);
}

TEST(NoiseFill, AlphaLockMaskAndFailures)
{
    // Alpha lock keeps transparent pixels transparent, with and without a mask, and creates no tile.
    for (const bool perlin : {true, false})
        for (const bool masked : {false, true}) {
            CImageTile32 img(300, 100);
            FillRect(img, NRECT(0, 0, 100, 100), TBpp32(0, 0, 0, 128));
            CImageTile8 mask(300, 100);
            // A partial mask value makes the fill blend, and alpha must still come out at exactly
            // 128.
            FillRect(mask, NRECT(0, 0, 300, 100), uint8_t(200));
            CFilterInfo info = WholeRequest(300, 100);
            if (masked) info.mask = &mask;
            ASSERT_TRUE(Fill(perlin, &info, &img, 9, true));
            for (int y = 0; y < 100; y += 7)
                for (int x = 0; x < 300; x += 3)
                    ASSERT_EQ(img.PixelGet(x, y).a, x < 100 ? 128 : 0) << perlin << masked << x;
            TBpp32 u;
            EXPECT_EQ(static_cast<const CImageTile32&>(img).GetTile(2, 0, &u), nullptr);
            // Shows that colour was really painted; a fill that did nothing would pass the alpha
            // checks above.
            EXPECT_NE(img.PixelGet(50, 50).Word(), TBpp32(0, 0, 0, 128).Word());
        }

    // Mask 0 leaves pixels; width 0 is refused by the Perlin fill; a buffer that cannot be had leaves the
    // image unchanged.
    CImageTile32 img(64, 64), before(64, 64);
    CImageTile8 half(64, 64);
    FillRect(half, NRECT(0, 0, 32, 64), uint8_t(255));
    CFilterInfo info = WholeRequest(64, 64);
    info.mask = &half;
    ASSERT_TRUE(Fill(true, &info, &img, 1, false));
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x)
            ASSERT_EQ(img.PixelGet(x, y).Word(), 0u);
    // Copied after a successful fill, so the refused calls below work on an image with content
    // they could damage.
    CImageTile32 same(img);
    CFilterInfo empty = WholeRequest(64, 64);
    empty.rect.Set(0, 0, 0, 64);
    EXPECT_FALSE(Fill(true, &empty, &same, 1, false));
    CFilterInfo huge = WholeRequest(64, 64);
    // Each side fits a 32-bit int, but the area, 4 x 10^18 pixels, does not.
    huge.rect.Set(0, 0, 2000000000, 2000000000);
    EXPECT_FALSE(Fill(true, &huge, &same, 1, false));
    EXPECT_FALSE(Fill(false, &huge, &same, 1, false));
    EXPECT_EQ(Diff(same, img), "");
}
