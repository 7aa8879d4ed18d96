#include "vesk/image/tile_blit_mt.h"

#include <gtest/gtest.h>

#include <random>
#include <type_traits>

#include "tests/vesk/image/dab_test_util.h"
#include "vesk/image/tile_blit.h"

using namespace vesk;
using dab_test::RandomPixel;
using dab_test::Same;
using dab_test::Scatter;

namespace {

template <class TPlain> TPlain Noise(int w, int h, std::mt19937& rng)
{
    using P = typename TTileTraits<TPlain>::TPixel;
    TPlain image(w, h);
    for (int y = 0; y < h; ++y) {
        P* row = reinterpret_cast<P*>(tile_detail::TileRow(&image, y));
        for (int x = 0; x < w; ++x)
            row[x] = (x / 9 + y / 7) % 4 == 0 ? P{} : RandomPixel<P>(rng);
    }
    return image;
}

// A repeating mask the kernels read by position.
CImage8 MaskPattern(std::mt19937& rng)
{
    return Noise<CImage8>(61, 37, rng);
}

template <class S, class D> struct TPair
{
    using Src = S;
    using Dst = D;
};

template <class T> class BltRectP2TPairs : public ::testing::Test
{
};
using TP2TPairs =
    ::testing::Types<TPair<CImage8, CImage16>, TPair<CImage8, CImage64>, TPair<CImage32, CImage64>,
                     TPair<CImage32, CImage16>, TPair<CImage8, CImage8>, TPair<CImage32, CImage8>,
                     TPair<CImage8, CImage1>, TPair<CImage32, CImage1>>;
TYPED_TEST_SUITE(BltRectP2TPairs, TP2TPairs);

} // namespace

// Both forms equal the plain-onto-tile row blit over sources partly outside, negative positions, masked
// requests and kernels the pair serves or falls back from; the threaded form leaves the request alone.
TYPED_TEST(BltRectP2TPairs, EqualsThePlainOntoTileBlit)
{
    using S = typename TypeParam::Src;
    using DI = typename TypeParam::Dst;
    using Tile = CImageTile<DI, 128>;
    using D = typename Tile::P;
    constexpr bool kThreaded = !std::is_same_v<DI, CImage1>;
    struct TCase
    {
        int dx, dy, sx, sy, w, h;
    };
    const TCase cases[] = {{10, 20, 0, 0, 300, 127},
                           {-40, -70, 5, 3, 350, 300},
                           {130, 250, -20, -10, 200, 128},
                           {0, 0, 40, 50, 500, 500}};
    std::mt19937 rng(21);
    const S src = Noise<S>(320, 310, rng);
    const CImage8 pattern = MaskPattern(rng);
    for (const TCase& k : cases)
        for (int type : {0, 2, 4, 7, 28})
            for (bool masked : {false, true}) {
                Tile base(420, 400);
                Scatter(base, rng);
                CBltInfo<D> info;
                info.type = TBltType(type);
                info.opacity = TPixelTraits<D>::kFull * 3 / 4;
                if (masked) {
                    info.mask = &pattern;
                    info.maskMode = 2;
                    info.maskX = 5;
                }
                Tile want(base), serial(base);
                CBltInfo<D> a = info, b = info;
                const bool any =
                    NBltRows<TBltLoop::Request>(&a, &want, k.dx, k.dy, &src, k.sx, k.sy, k.w, k.h);
                EXPECT_EQ(BltRectP2T(&b, serial, k.dx, k.dy, src, k.sx, k.sy, k.w, k.h), any);
                ASSERT_TRUE(Same(serial, want)) << type << " " << k.dx << "," << k.dy;
                if constexpr (kThreaded) {
                    Tile threaded(base);
                    TTileBlitRun run;
                    const CBltInfo<D> c = info;
                    EXPECT_TRUE(BltRectP2T_MT(&c, threaded, k.dx, k.dy, src, k.sx, k.sy, k.w, k.h, &run));
                    EXPECT_EQ(run.parallel, k.h >= 128);
                    ASSERT_TRUE(Same(threaded, want)) << type << " " << k.dx << "," << k.dy;
                    EXPECT_EQ(c.x, info.x);
                    EXPECT_EQ(c.y, info.y);
                }
            }
}

// Tiles the rectangle meets are created with their uniform value before the blit; an empty clip creates
// nothing and reports false.
TYPED_TEST(BltRectP2TPairs, CreatesTheTilesItMeets)
{
    using S = typename TypeParam::Src;
    using DI = typename TypeParam::Dst;
    using Tile = CImageTile<DI, 128>;
    using D = typename Tile::P;
    std::mt19937 rng(4);
    const S src = Noise<S>(40, 40, rng);
    Tile dst(300, 300);
    D value = RandomPixel<D>(rng);
    if constexpr (std::is_same_v<D, TBpp1>) value = TBpp1(1);
    dst.SetTileColor(1, 1, value);
    CBltInfo<D> info;
    info.type = kBltNormal;
    EXPECT_FALSE(BltRectP2T(&info, dst, 400, 10, src, 0, 0, 40, 40));
    EXPECT_FALSE(BltRectP2T(&info, dst, 10, 10, src, 50, 0, 40, 40));
    for (int i = 0; i < dst.tileCount; ++i)
        EXPECT_EQ(dst.tiles[i], nullptr);
    ASSERT_TRUE(BltRectP2T(&info, dst, 150, 150, src, 0, 0, 10, 10));
    ASSERT_NE(dst.tiles[4], nullptr);
    EXPECT_TRUE(dst.PixelGet(200, 200) == value);
    EXPECT_TRUE(dst.PixelGet(129, 129) == value);
}

namespace {

template <class D, class S, bool kReference> struct TTiledPair
{
    using Dst = D;
    using Src = S;
    static constexpr bool kThreaded = !std::is_same_v<D, CImage1> || !std::is_same_v<S, CImage8>;
    // The tile images' own request-first blit serves this pair.
    static constexpr bool kHasReference = kReference;
};

template <class T> class BltRectTiledPairs : public ::testing::Test
{
};
using TTiledPairs =
    ::testing::Types<TTiledPair<CImage64, CImage16, false>, TTiledPair<CImage32, CImage16, true>,
                     TTiledPair<CImage8, CImage16, true>, TTiledPair<CImage1, CImage16, false>,
                     TTiledPair<CImage16, CImage16, true>, TTiledPair<CImage64, CImage64, true>,
                     TTiledPair<CImage32, CImage64, true>, TTiledPair<CImage8, CImage64, false>,
                     TTiledPair<CImage32, CImage32, true>, TTiledPair<CImage16, CImage8, true>,
                     TTiledPair<CImage64, CImage8, true>, TTiledPair<CImage32, CImage8, true>,
                     TTiledPair<CImage8, CImage8, true>, TTiledPair<CImage1, CImage8, true>>;
TYPED_TEST_SUITE(BltRectTiledPairs, TTiledPairs);

template <class DI, class SI>
bool Tiled(const CBltInfo<typename CImageTile<DI>::P>* info, CImageTile<DI>* dst, int dx, int dy,
           const CImageTile<SI>* src, const NRECT& rect, TTileBlitRun* run)
{
    if constexpr (TTiledPair<DI, SI, false>::kThreaded)
        return BltRectTiled(info, dst, dx, dy, src, rect, run);
    CBltInfo<typename CImageTile<DI>::P> local = *info;
    return BltRectTiledSerial(&local, dst, dx, dy, src, rect);
}

} // namespace

// 3 x 5 tiles run inline, 4 x 4 on the workers; both equal the single-thread form and, where the tile
// images serve the pair, their own blit of the same rectangle.
TYPED_TEST(BltRectTiledPairs, ThreadedEqualsSerial)
{
    using DI = typename TypeParam::Dst;
    using SI = typename TypeParam::Src;
    using D = typename CImageTile<DI>::P;
    struct TCase
    {
        NRECT rect;
        int dx, dy;
        bool parallel;
    };
    const TCase cases[] = {
        {NRECT(0, 0, 384, 640), 0, 0, false},        {NRECT(10, 5, 500, 500), 0, 0, true},
        {NRECT(-60, 30, 512, 400), -128, 256, true}, {NRECT(0, 0, 128, 780), 128, 0, false},
        {NRECT(10, 5, 500, 500), 64, -37, true},     {NRECT(-20, 40, 300, 200), -70, 3, false},
        {NRECT(0, 0, 700, 800), 1, 129, true}};
    std::mt19937 rng(33);
    const CImage8 pattern = MaskPattern(rng);
    for (const TCase& k : cases)
        for (int type : {0, 4, 28, 52})
            for (bool masked : {false, true}) {
                CImageTile<SI> src(700, 800);
                Scatter(src, rng);
                CImageTile<DI> base(900, 1100);
                Scatter(base, rng);
                CBltInfo<D> info;
                info.type = TBltType(type);
                info.opacity = TPixelTraits<D>::kFull * 2 / 3;
                if (masked) {
                    info.mask = &pattern;
                    info.maskMode = 0;
                    info.maskOpacity = 200;
                }
                CImageTile<DI> serial(base), threaded(base);
                CBltInfo<D> a = info;
                ASSERT_TRUE(BltRectTiledSerial(&a, &serial, k.dx, k.dy, &src, k.rect));
                TTileBlitRun run;
                ASSERT_TRUE(Tiled(&info, &threaded, k.dx, k.dy, &src, k.rect, &run));
                if constexpr (TypeParam::kThreaded) {
                    EXPECT_EQ(run.parallel, k.parallel);
                }
                ASSERT_TRUE(Same(serial, threaded)) << type << " " << masked;
                if constexpr (TypeParam::kHasReference) {
                    if (!masked) {
                        CImageTile<DI> want(base);
                        CBltInfo<D> b = info;
                        CImageTile<DI>::Blt(&b, &want, k.rect.x + k.dx, k.rect.y + k.dy, &src, k.rect.x,
                                            k.rect.y, k.rect.width, k.rect.height);
                        ASSERT_TRUE(Same(serial, want)) << type << " " << k.dx << " " << k.rect.x;
                    }
                }
            }
}

// Offsets that are not whole tiles: over a fully transparent source, Normal passes the destination tiles
// over where the pair serves it (nothing allocated, no count advanced) and runs the pair's fallback on the
// tiles under the moved rectangle where it does not; an empty rectangle blends nothing.
TYPED_TEST(BltRectTiledPairs, UnalignedOffsetsOverAnEmptySource)
{
    using DI = typename TypeParam::Dst;
    using SI = typename TypeParam::Src;
    using D = typename CImageTile<DI>::P;
    const bool skips = kBltServed<typename CImageTile<SI>::P, D>.Has(kBltNormal);
    std::mt19937 rng(2);
    CImageTile<SI> empty(300, 300);
    CImageTile<SI> src(300, 300);
    Scatter(src, rng);
    CImageTile<DI> dst(600, 600);
    const std::vector<uint64_t> counts = dst.editCounts;
    CBltInfo<D> info;
    info.type = kBltNormal;
    TTileBlitRun run;
    EXPECT_TRUE(Tiled(&info, &dst, 0, 0, &src, NRECT(0, 0, 0, 10), &run));
    EXPECT_TRUE(Tiled(&info, &dst, 64, 10, &src, NRECT(0, 0, 0, 10), &run));
    EXPECT_EQ(dst.editCounts, counts);
    EXPECT_TRUE(Tiled(&info, &dst, 64, 10, &empty, NRECT(0, 0, 300, 300), &run));
    // The moved rectangle (64, 10, 300, 300) meets columns and rows 0 to 2.
    for (int r = 0; r < dst.rows; ++r)
        for (int c = 0; c < dst.cols; ++c)
            EXPECT_EQ(dst.tiles[r * dst.cols + c] != nullptr, !skips && c <= 2 && r <= 2) << c << ", " << r;
    if (skips) {
        EXPECT_EQ(dst.editCounts, counts);
    }
}

// Over an absent zero source tile: Normal passes the tile over, Copy runs (the threaded form keeps the
// destination uniform, the serial form allocates it), and an identifier the pair does not serve runs the
// pair's fallback instead of being skipped.
TEST(BltRectTiledRules, AbsentZeroSource)
{
    CImageTile16 src(256, 256);
    const NRECT one(0, 0, 128, 128);
    TTileBlitRun forced;
    forced.parallelFrom = 1;

    CImageTile8 a(256, 256);
    a.SetTileColor(0, 0, 200);
    const uint64_t count = a.editCounts[0];
    CBltInfo<TBpp8> normal(kBltNormal);
    ASSERT_TRUE(BltRectTiled(&normal, &a, 0, 0, &src, one, &forced));
    EXPECT_EQ(a.tiles[0], nullptr);
    EXPECT_EQ(a.tileColors[0], 200);
    EXPECT_EQ(a.editCounts[0], count);

    CBltInfo<TBpp8> copy(kBltCopy);
    CImageTile8 b(256, 256), c(256, 256);
    b.SetTileColor(0, 0, 200);
    c.SetTileColor(0, 0, 200);
    ASSERT_TRUE(BltRectTiled(&copy, &b, 0, 0, &src, one, &forced));
    EXPECT_EQ(b.tiles[0], nullptr);
    EXPECT_EQ(b.tileColors[0], 0);
    ASSERT_TRUE(BltRectTiledSerial(&copy, &c, 0, 0, &src, one));
    EXPECT_NE(c.tiles[0], nullptr);
    EXPECT_EQ(c.PixelGet(5, 5), 0);

    // Identifier 5 may skip empty sources, but 16 onto 8 bits does not serve it: its Copy fallback runs.
    ASSERT_TRUE(SkipableOp(TBltType(5)));
    ASSERT_FALSE((kBltServed<TBpp16, TBpp8>.Has(5)));
    CBltInfo<TBpp8> unserved(TBltType(5));
    for (bool threaded : {false, true}) {
        CImageTile8 d(256, 256);
        d.SetTileColor(0, 0, 200);
        if (threaded)
            ASSERT_TRUE(BltRectTiled(&unserved, &d, 0, 0, &src, one, &forced));
        else
            ASSERT_TRUE(BltRectTiledSerial(&unserved, &d, 0, 0, &src, one));
        EXPECT_EQ(d.PixelGet(7, 7), 0) << threaded;
    }

    // A mask makes the result depend on position: the tile is allocated.
    CImage8 pattern(3, 3);
    pattern.Fill(TBpp8(128));
    CBltInfo<TBpp8> masked(kBltCopy);
    masked.mask = &pattern;
    CImageTile8 e(256, 256);
    ASSERT_TRUE(BltRectTiled(&masked, &e, 0, 0, &src, one, &forced));
    EXPECT_NE(e.tiles[0], nullptr);
}

// A partial tile over an absent source writes the source value into the part's columns only.
TEST(BltRectTiledRules, PartialTileOverAbsentSource)
{
    CImageTile16 src(256, 256);
    src.SetTileColor(0, 0, TBpp16(65535));
    CImageTile8 dst(256, 256);
    CBltInfo<TBpp8> copy(kBltCopy);
    ASSERT_TRUE(BltRectTiledSerial(&copy, &dst, 0, 0, &src, NRECT(10, 20, 30, 40)));
    EXPECT_EQ(dst.PixelGet(10, 20), 255);
    EXPECT_EQ(dst.PixelGet(39, 59), 255);
    EXPECT_EQ(dst.PixelGet(9, 20), 0);
    EXPECT_EQ(dst.PixelGet(40, 20), 0);
    EXPECT_EQ(dst.PixelGet(10, 60), 0);
}
