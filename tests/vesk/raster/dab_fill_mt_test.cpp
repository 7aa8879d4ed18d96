#include "vesk/raster/dab_fill_mt.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "tests/vesk/image/dab_test_util.h"
#include "vesk/runtime/task.h"

using namespace vesk;
using dab_test::RandomPixel;
using dab_test::Same;
using dab_test::Scatter;

namespace {

template <class I> struct TDepth
{
    using Image = CImageTile<I, 128>;
    using P = typename Image::P;
};

template <class T> class FillCircleTiledMT : public ::testing::Test
{
};
using TDepths = ::testing::Types<CImage64, CImage16, CImage8>;
TYPED_TEST_SUITE(FillCircleTiledMT, TDepths);

template <class P> CCircleInfo<P> Request(std::mt19937& rng, bool opaque)
{
    CCircleInfo<P> info;
    info.color = RandomPixel<P>(rng);
    info.alpha = opaque ? TPixelTraits<P>::kFull
                        : typename CCircleInfo<P>::TAlpha(rng() % (TPixelTraits<P>::kFull + 1));
    if constexpr (std::is_same_v<P, TBpp64>)
        if (opaque) info.color.a = 65535;
    return info;
}

// A mask with a selected block, the rest 0: an absent 255 tile, a present soft-edged tile and absent
// zero tiles elsewhere.
CImageTile8 Selection(int w, int h)
{
    CImageTile8 mask(w, h);
    mask.SetTileColor(1, 1, 255);
    for (int y = 128; y < 256; ++y)
        for (int x = 256; x < 384; ++x)
            mask.PixelSet(x, y, TBpp8((x * 7 + y * 3) % 256));
    return mask;
}

} // namespace

TYPED_TEST(FillCircleTiledMT, RefusesEmptyDabs)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    Image image(300, 300);
    CCircleInfo<P> info;
    CMaskTexture<CImageTile8> mask;
    EXPECT_FALSE(FillCircleTiled_MT(&info, &image, CCirclePos{100, 100, 0}, mask));
    EXPECT_FALSE(FillCircleTiled_MT(&info, &image, CCirclePos{100, 100, -3}, mask));
    EXPECT_FALSE(FillCircleTiled_MT(&info, &image, CCirclePos{-50, 100, 20}, mask));
    EXPECT_FALSE(image.SomeTileColored());
}

// When the tiles go to the workers: from 16 queued tiles, or from two tiles that hold enough pixels
// together (a 3 x 5 soft dab's 15 large tiles do, a small dab's four do not). Workers and the inline run
// agree pixel for pixel, with and without a mask.
TYPED_TEST(FillCircleTiledMT, WorkersEqualInlineAtTheThreshold)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    struct TCase
    {
        int w, h;
        CCirclePos pos;
        bool byArea; // the pixel threshold on, as by default
        int queued;
        bool parallel;
    };
    const TCase cases[] = {{384, 640, {192, 320, 250}, false, 15, false},
                           {512, 512, {256.3, 255.7, 200}, false, 16, true},
                           {384, 640, {192, 320, 250}, true, 15, true},
                           {512, 512, {128.5, 127.5, 40}, true, 4, false}};
    std::mt19937 rng(7);
    for (const TCase& k : cases) {
        for (bool masked : {false, true}) {
            Image base(k.w, k.h);
            Scatter(base, rng);
            CCircleInfo<P> info = Request<P>(rng, false);
            info.airbrush = true;
            info.airbrushPower = 2.5;
            CImageTile8 sel = Selection(k.w, k.h);
            if (masked) sel.SetTileColor(0, 1, 255); // keeps the small dab's tiles over two
            CMaskTexture<CImageTile8> mask;
            if (masked) mask.tile = &sel;

            Image def(base), serial(base);
            TFillCircleTiledRun run, inlineRun;
            if (!k.byArea) run.parallelArea = INT64_MAX;
            inlineRun.parallelFrom = INT_MAX;
            inlineRun.parallelArea = INT64_MAX;
            ASSERT_TRUE(FillCircleTiled_MT(&info, &def, k.pos, mask, &run));
            ASSERT_TRUE(FillCircleTiled_MT(&info, &serial, k.pos, mask, &inlineRun));
            EXPECT_EQ(run.queued, k.queued);
            EXPECT_EQ(run.parallel, k.parallel) << k.pos.radius << " masked " << masked;
            EXPECT_FALSE(inlineRun.parallel);
            EXPECT_TRUE(Same(def, serial, true));
            EXPECT_FALSE(Same(def, base));
        }
    }
}

// The workers a dab asks for follow its pixels, a worker per 32768 to visit: a radius-200 dab on the pen's
// coverage takes a handful, not every processor, and a far larger one takes them all; both agree with the
// inline run.
TYPED_TEST(FillCircleTiledMT, WorkersFollowTheDabsPixels)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    const int32_t saved = g_maxThread.load();
    NSetMaxThread(16);
    struct TCase
    {
        int side;
        CCirclePos pos;
        int least, most;
    };
    const TCase cases[] = {{1024, {500.3, 510.6, 200}, 2, 8}, {2048, {1024.5, 1000.25, 900}, 16, 16}};
    std::mt19937 rng(19);
    for (const TCase& k : cases) {
        CCircleInfo<P> info = Request<P>(rng, true);
        info.maxBlend = !std::is_same_v<P, TBpp64>;
        info.antiAlias = true;
        Image base(k.side, k.side);
        Scatter(base, rng);
        Image workers(base), serial(base);
        TFillCircleTiledRun run, inlineRun;
        inlineRun.parallelFrom = INT_MAX;
        inlineRun.parallelArea = INT64_MAX;
        ASSERT_TRUE(FillCircleTiled_MT(&info, &workers, k.pos, CMaskTexture<CImageTile8>(), &run));
        ASSERT_TRUE(FillCircleTiled_MT(&info, &serial, k.pos, CMaskTexture<CImageTile8>(), &inlineRun));
        EXPECT_TRUE(run.parallel);
        EXPECT_GE(run.workers, k.least) << k.pos.radius;
        EXPECT_LE(run.workers, k.most) << k.pos.radius;
        EXPECT_TRUE(Same(workers, serial, true));
    }
    g_maxThread.store(saved);
}

// Collapsing is only a shortcut: over random colours, opacities and tile contents it leaves exactly
// what filling every covered tile pixel by pixel leaves.
TYPED_TEST(FillCircleTiledMT, CollapseEqualsPixelFilling)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    std::mt19937 rng(11);
    int collapsed = 0;
    for (int round = 0; round < 24; ++round) {
        Image base(700, 650);
        Scatter(base, rng);
        CCircleInfo<P> info = Request<P>(rng, round % 3 == 0);
        info.antiAlias = round % 2 == 0;
        const CCirclePos pos{350.0 + (rng() % 100) / 10.0, 320.0 + (rng() % 100) / 10.0, 260.0 + rng() % 60};
        CMaskTexture<CImageTile8> mask;
        Image fast(base), slow(base);
        TFillCircleTiledRun forced;
        forced.collapse = false;
        ASSERT_TRUE(FillCircleTiled_MT(&info, &fast, pos, mask));
        ASSERT_TRUE(FillCircleTiled_MT(&info, &slow, pos, mask, &forced));
        ASSERT_TRUE(Same(fast, slow)) << "round " << round;
        for (int i = 0; i < fast.tileCount; ++i)
            collapsed += fast.tiles[i] == nullptr && slow.tiles[i] != nullptr;
    }
    EXPECT_GT(collapsed, 0);
}

// What a covered tile becomes: an opaque dab releases the tile's pixels, a translucent one over an
// absent zero tile collapses too, over content it blends; keep-alpha never collapses.
TYPED_TEST(FillCircleTiledMT, CoveredTiles)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    std::mt19937 rng(3);
    const CCirclePos pos{192, 192, 190}; // covers tile (1, 1) wholly
    CMaskTexture<CImageTile8> mask;
    const P grey = RandomPixel<P>(rng);

    CCircleInfo<P> opaque = Request<P>(rng, true);
    Image a(384, 384);
    a.AllocTile(1, 1);
    const uint64_t before = a.editCounts[4];
    ASSERT_TRUE(FillCircleTiled_MT(&opaque, &a, pos, mask));
    EXPECT_EQ(a.tiles[4], nullptr);
    EXPECT_TRUE(a.tileColors[4] == CFillCircleTiledUtil::ApplyAlpha(opaque.color, opaque));
    EXPECT_GT(a.editCounts[4], before);

    CCircleInfo<P> half = opaque;
    half.alpha = TPixelTraits<P>::kFull / 2;
    Image b(384, 384);
    ASSERT_TRUE(FillCircleTiled_MT(&half, &b, pos, mask));
    EXPECT_EQ(b.tiles[4], nullptr);
    EXPECT_TRUE(b.tileColors[4] == CFillCircleTiledUtil::ApplyAlpha(half.color, half));

    Image c(384, 384);
    c.SetTileColor(1, 1, grey);
    ASSERT_TRUE(FillCircleTiled_MT(&half, &c, pos, mask));
    EXPECT_NE(c.tiles[4], nullptr);

    if constexpr (std::is_same_v<P, TBpp64>) {
        // Full opacity with a translucent colour blends: collapsing would replace the content.
        CCircleInfo<P> glaze = opaque;
        glaze.color.a = 30000;
        Image e(384, 384);
        e.SetTileColor(1, 1, grey);
        ASSERT_TRUE(FillCircleTiled_MT(&glaze, &e, pos, mask));
        EXPECT_NE(e.tiles[4], nullptr);
    }

    CCircleInfo<P> keep = opaque;
    keep.keepAlpha = true;
    Image d(384, 384);
    ASSERT_TRUE(FillCircleTiled_MT(&keep, &d, pos, mask));
    EXPECT_NE(d.tiles[4], nullptr);
}

// A mask tile that is absent with value 0 keeps its destination tile absent; with an aligned offset the
// mask's tiles pair with the destination's.
TYPED_TEST(FillCircleTiledMT, ZeroMaskTileCreatesNoTile)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    std::mt19937 rng(5);
    CCircleInfo<P> info = Request<P>(rng, true);
    if constexpr (!std::is_same_v<P, TBpp64>) info.color = P(200);
    CImageTile8 sel = Selection(640, 640);
    for (int offset : {0, -128, 256}) {
        Image image(512, 512);
        CMaskTexture<CImageTile8> mask;
        mask.tile = &sel;
        mask.x = offset;
        mask.y = offset;
        ASSERT_TRUE(FillCircleTiled_MT(&info, &image, CCirclePos{256, 256, 400}, mask));
        for (int r = 0; r < image.rows; ++r)
            for (int c = 0; c < image.cols; ++c) {
                TBpp8 v = 0;
                const CImage8* m = sel.InGrid(c + offset / 128, r + offset / 128)
                                       ? sel.GetTile(c + offset / 128, r + offset / 128, &v)
                                       : nullptr;
                const bool selected = m || v != 0;
                EXPECT_EQ(image.tiles[r * image.cols + c] != nullptr ||
                              !(image.tileColors[r * image.cols + c] == P{}),
                          selected)
                    << offset << " " << c << "," << r;
            }
    }
}

// With an offset that is not a whole number of tiles the mask is read pixel by pixel at canvas position +
// offset: the same pixels as the aligned road over a mask moved by that offset, and nothing outside the
// selection.
TYPED_TEST(FillCircleTiledMT, UnalignedMaskOffsetKeepsPaintInside)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    std::mt19937 rng(9);
    const int ox = 37, oy = -21;
    CImageTile8 sel = Selection(640, 640);
    CImageTile8 moved(640, 640);
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 640; ++x) {
            const int mx = x + ox, my = y + oy;
            if (mx >= 0 && my >= 0 && mx < 640 && my < 640) moved.PixelSet(x, y, sel.PixelGet(mx, my));
        }
    for (bool soft : {false, true}) {
        CCircleInfo<P> info = Request<P>(rng, !soft);
        info.airbrush = soft;
        Image base(600, 600);
        Scatter(base, rng);
        Image viaOffset(base), viaMoved(base);
        CMaskTexture<CImageTile8> a, b;
        a.tile = &sel;
        a.x = ox;
        a.y = oy;
        b.tile = &moved;
        const CCirclePos pos{300.5, 280.25, 290};
        ASSERT_TRUE(FillCircleTiled_MT(&info, &viaOffset, pos, a));
        ASSERT_TRUE(FillCircleTiled_MT(&info, &viaMoved, pos, b));
        EXPECT_TRUE(Same(viaOffset, viaMoved));
        int changed = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 600; ++x) {
                const bool same = viaOffset.PixelGet(x, y) == base.PixelGet(x, y);
                if (moved.PixelGet(x, y) == 0) {
                    ASSERT_TRUE(same) << x << "," << y;
                } else {
                    changed += !same;
                }
            }
        EXPECT_GT(changed, 1000);
    }
}

namespace {

// Every tile's presence, uniform value or all of its pixels (beyond the image's edge too) and its count.
template <class I>
::testing::AssertionResult SameTiles(const CImageTile<I, 128>& a, const CImageTile<I, 128>& b)
{
    using P = typename CImageTile<I, 128>::P;
    if (a.tileCount != b.tileCount) return ::testing::AssertionFailure() << "grids differ";
    for (int i = 0; i < a.tileCount; ++i) {
        if (a.editCounts[i] != b.editCounts[i])
            return ::testing::AssertionFailure()
                   << "count of tile " << i << ": " << a.editCounts[i] << " " << b.editCounts[i];
        if ((a.tiles[i] == nullptr) != (b.tiles[i] == nullptr))
            return ::testing::AssertionFailure() << "presence of tile " << i;
        if (!a.tiles[i]) {
            if (!(a.tileColors[i] == b.tileColors[i]))
                return ::testing::AssertionFailure() << "value of tile " << i;
            continue;
        }
        for (int y = 0; y < 128; ++y) {
            const P* ra = reinterpret_cast<const P*>(tile_detail::TileRow(a.tiles[i], y));
            const P* rb = reinterpret_cast<const P*>(tile_detail::TileRow(b.tiles[i], y));
            for (int x = 0; x < 128; ++x)
                if (!(ra[x] == rb[x]))
                    return ::testing::AssertionFailure() << "tile " << i << " pixel " << x << "," << y;
        }
    }
    return ::testing::AssertionSuccess();
}

// The plain road: every tile filled when created and painted pixel by pixel on the calling thread.
TFillCircleTiledRun PlainRun()
{
    TFillCircleTiledRun run;
    run.plain = true;
    run.parallelFrom = INT_MAX;
    run.parallelArea = INT64_MAX;
    return run;
}

} // namespace

// The fast roads (new tiles filled by their painter as it paints, rows cut to the disc, span composites,
// an opaque colour stored outright) leave exactly what the plain road leaves: tiles filled when created
// and painted pixel by pixel on the calling thread. Radii on both tile roads, centres on and beside tile
// edges, opaque and translucent requests, aligned masks with uniform and present tiles; present, absent
// coloured and absent zero tiles, and an image whose edge cuts its last tiles.
TYPED_TEST(FillCircleTiledMT, FastRoadsEqualThePlainRoad)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    constexpr uint32_t kFull = TPixelTraits<P>::kFull;
    const CCirclePos dabs[] = {{300.5, 280.25, 20},     {256, 256, 50},         {255.5, 383.999, 63.5},
                               {384.0, 300.7, 128},     {330.3, 301.9, 200.25}, {350, 330, 256},
                               {349.71, 329.13, 256.7}, {128.01, 512, 300}};
    CImageTile8 sel(700, 650);
    for (int r = 0; r < sel.rows; ++r)
        for (int c = 0; c < sel.cols; ++c) {
            if ((c + r) % 3 == 0) {
                sel.SetTileColor(c, r, 120);
            } else if ((c + r) % 3 == 1) {
                sel.SetTileColor(c, r, 255);
            } else if (CImage8* t = sel.AllocTile(c, r)) {
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSet(x, y, TBpp8((x * 5 + y * 3) % 256));
            }
        }
    std::mt19937 rng(13);
    int round = 0;
    for (const CCirclePos& pos : dabs)
        for (int kind = 0; kind < 4; ++kind)
            for (bool masked : {false, true}) {
                CCircleInfo<P> info = Request<P>(rng, kind != 1);
                if (kind == 2) info.alpha = typename CCircleInfo<P>::TAlpha(kFull / 3);
                if constexpr (std::is_same_v<P, TBpp64>)
                    if (kind == 3) info.color.a = 40000;
                info.antiAlias = (round++ % 2) == 0;
                Image base(700, 650);
                Scatter(base, rng);
                CMaskTexture<CImageTile8> mask;
                if (masked) mask.tile = &sel;
                Image fast(base), plain(base);
                TFillCircleTiledRun run = PlainRun();
                ASSERT_TRUE(FillCircleTiled_MT(&info, &fast, pos, mask));
                ASSERT_TRUE(FillCircleTiled_MT(&info, &plain, pos, mask, &run));
                ASSERT_TRUE(SameTiles(fast, plain)) << "r " << pos.radius << " at " << pos.x << "," << pos.y
                                                    << " kind " << kind << " masked " << masked;
            }
}

// The maximum composite (the pen's coverage) through the fast roads leaves exactly what the reference road
// leaves: every tile queued and painted pixel by pixel on the calling thread. Covered tiles collapse to one
// value only where the reference gives each pixel max(pixel, colour at the opacity); tiles that the faded
// ring or the image's edge reaches keep their pixels. Full and partial colours and opacities, with and
// without anti-aliasing and a wider faded ring, over present, absent coloured and absent zero tiles.
TYPED_TEST(FillCircleTiledMT, MaximumEqualsPixelByPixel)
{
    using Image = typename TDepth<TypeParam>::Image;
    using P = typename TDepth<TypeParam>::P;
    constexpr uint32_t kFull = TPixelTraits<P>::kFull;
    const CCirclePos dabs[] = {{300.5, 280.25, 20},    {256, 256, 50},        {384.0, 300.7, 128},
                               {330.3, 301.9, 200.25}, {350, 330, 256},       {349.71, 329.13, 256.7},
                               {128.01, 512, 300},     {352.9, 327.4, 272.95}};
    std::mt19937 rng(17);
    int round = 0, collapsed = 0;
    for (const CCirclePos& pos : dabs)
        for (int kind = 0; kind < 4; ++kind) {
            CCircleInfo<P> info = Request<P>(rng, kind < 2);
            if constexpr (!std::is_same_v<P, TBpp64>)
                if (kind % 2 == 0) info.color = P(kFull);
            info.maxBlend = true;
            info.antiAlias = round % 3 != 0;
            info.softEdge = round % 3 == 2 ? 3 : 0;
            ++round;
            Image base(700, 650);
            Scatter(base, rng);
            Image fast(base), plain(base);
            TFillCircleTiledRun reference = PlainRun();
            reference.collapse = false;
            ASSERT_TRUE(FillCircleTiled_MT(&info, &fast, pos, CMaskTexture<CImageTile8>()));
            ASSERT_TRUE(FillCircleTiled_MT(&info, &plain, pos, CMaskTexture<CImageTile8>(), &reference));
            ASSERT_TRUE(Same(fast, plain))
                << "r " << pos.radius << " at " << pos.x << "," << pos.y << " kind " << kind << " aa "
                << info.antiAlias << " edge " << info.softEdge;
            for (int i = 0; i < fast.tileCount; ++i)
                collapsed += fast.tiles[i] == nullptr && plain.tiles[i] != nullptr;
        }
    if constexpr (!std::is_same_v<P, TBpp64>) {
        EXPECT_GT(collapsed, 0);
    }
}
