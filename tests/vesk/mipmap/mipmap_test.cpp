#include "vesk/mipmap/mipmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include "vesk/blend/pixel_ops.h"
#include "vesk/mipmap/mipmap_parallel.h"
#include "vesk/mipmap/mipmap_reduce.h"
#include "vesk/runtime/future.h"

using namespace vesk;

namespace {

template <class TPyramid> std::vector<int> Widths(const TPyramid& p)
{
    std::vector<int> w;
    for (const auto* level : p.levels)
        w.push_back(level->width);
    return w;
}

template <class TPyramid> std::vector<int> Heights(const TPyramid& p)
{
    std::vector<int> h;
    for (const auto* level : p.levels)
        h.push_back(level->height);
    return h;
}

template <class TImage> bool Present(const TImage& img, int c, int r)
{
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
    const Case cases[] = {
        {1000, {500, 250, 126, 62, 32, 16, 8, 4, 2, 1}},
        {256, {128, 64, 32, 16, 8, 4, 2, 2, 1, 1}},
        {2, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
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
    const Case cases[] = {
        {1000, {500, 250, 124, 62, 30, 14, 6, 2, 1, 1}},
        {256, {128, 64, 32, 16, 8, 4, 2, 1, 1, 1}},
        {3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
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
    EXPECT_EQ(loop.levels[1]->width, 74);
    EXPECT_TRUE(Present(*loop.levels[1], 0, 0));
}

TEST(CMipmapTile, ResizeAtSameSizeAndClearEmptyLevels)
{
    CImageTile16 src(1024, 1024);
    CMipmapTile16 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    for (auto* level : p.levels)
        level->SetTileColor(0, 0, 7);
    ASSERT_NE(p.levels[0]->AllocTile(1, 1), nullptr);
    ASSERT_TRUE(p.Resize());
    for (auto* level : p.levels) {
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
    EXPECT_EQ(p.Size(), 0);
    for (auto* level : p.levels)
        ASSERT_NE(level->AllocTile(0, 0), nullptr);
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

    p.Optimize(300, 10, 4, 4);
    EXPECT_FALSE(Present(*p.levels[0], 1, 0));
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
    const Case cases[] = {
        {200, 150, 1000, 800, 2}, {1000, 800, 1000, 800, 0}, {1, 1, 1024, 1, 9},
        {1, 1, 2048, 1, 10},      {1, 1, 1, 1, 0},           {100, 100, 201, 10, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMipmapLevel(c.tw, c.th, c.sw, c.sh), c.expected) << c.tw << " " << c.sw;
}

namespace {

bool Eq(TBpp8 a, TBpp8 b)
{
    return a == b;
}
bool Eq(TBpp16 a, TBpp16 b)
{
    return a == b;
}
bool Eq(const TBpp32& a, const TBpp32& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}
bool Eq(const TBpp64& a, const TBpp64& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

TBpp8 RandomPixel(std::mt19937& rng, TBpp8*)
{
    return TBpp8(rng());
}
TBpp16 RandomPixel(std::mt19937& rng, TBpp16*)
{
    return TBpp16(rng());
}
TBpp1 RandomPixel(std::mt19937& rng, TBpp1*)
{
    return TBpp1(uint8_t(rng() & 1));
}
TBpp32 RandomPixel(std::mt19937& rng, TBpp32*)
{
    static const uint8_t alphas[] = {0, 7, 128, 255, 255};
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alphas[rng() % 5]);
}
TBpp64 RandomPixel(std::mt19937& rng, TBpp64*)
{
    static const uint16_t alphas[] = {0, 3, 40000, 65535, 65535};
    return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alphas[rng() % 5]);
}

// Per-block reference: the image classes' average for 8 and 32 bits; the 64-bit kernel takes the plain
// mean for equal alphas, so its own single-block rule (checked separately) stands in.
TBpp8 Average(const TBpp8* p)
{
    return PixelGetAverage2x2(p, 2);
}
TBpp16 Average(const TBpp16* p)
{
    return PixelGetAverage2x2(p, 2);
}
// One-bit blocks give coverage: 64 per set pixel, 255 for all four.
TBpp8 Average(const TBpp1* p)
{
    const int n = (p[0].v & 1) + (p[1].v & 1) + (p[2].v & 1) + (p[3].v & 1);
    return TBpp8(n == 4 ? 255 : 64 * n);
}
TBpp32 Average(const TBpp32* p)
{
    return PixelGetAverage2x2(p, 2);
}
TBpp64 Average(const TBpp64* p)
{
    return CMipmapBoost::Reduce(p[0], p[1], p[2], p[3]);
}

// One block of the image above at (x, y), pixels outside it read as 0.
template <class TImage, class P> void Block(const TImage& img, int x, int y, P* block)
{
    for (int b = 0; b < 4; ++b)
        block[b] = img.PixelGet(x + (b & 1), y + (b >> 1));
}

template <class TImage> void RandomSparse(TImage& img, std::mt19937& rng)
{
    using P = typename TImage::P;
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c) {
            const int kind = int(rng() % 3);
            if (kind == 1)
                img.SetTileColor(c, r, RandomPixel(rng, static_cast<P*>(nullptr)));
            else if (kind == 2) {
                auto* t = img.AllocTile(c, r);
                ASSERT_NE(t, nullptr);
                for (int y = 0; y < 128; ++y)
                    for (int x = 0; x < 128; ++x)
                        t->PixelSetNC(x, y, RandomPixel(rng, static_cast<P*>(nullptr)));
            }
        }
}

// Every level equals a naive halving of the reference level above it, pixels outside the image above read
// as 0 (so what edge tiles hold beyond the image never shows).
template <class TPyramid> void ExpectNaivePyramid(const TPyramid& p)
{
    using P = typename std::remove_pointer_t<std::decay_t<decltype(p.levels[0])>>::P;
    int aw = p.source->width, ah = p.source->height;
    std::vector<P> above(size_t(aw) * ah);
    for (int y = 0; y < ah; ++y)
        for (int x = 0; x < aw; ++x)
            above[size_t(y) * aw + x] = p.source->PixelGet(x, y);
    for (int k = 0; k < 10; ++k) {
        const auto& level = *p.levels[k];
        const int lw = level.width, lh = level.height;
        std::vector<P> ref(size_t(lw) * lh);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x) {
                P block[4];
                for (int i = 0; i < 4; ++i) {
                    const int sx = 2 * x + (i & 1), sy = 2 * y + (i >> 1);
                    block[i] = sx < aw && sy < ah ? above[size_t(sy) * aw + sx] : P{};
                }
                ref[size_t(y) * lw + x] = Average(block);
                // A uniform source tile becomes a plain fill of its value, zero alpha and all, where the
                // block lies inside the source.
                P uniform{};
                const bool uniformSource = k == 0 && p.source->InGrid(x / 64, y / 64) &&
                                           !p.source->GetTile(x / 64, y / 64, &uniform);
                if (uniformSource && 2 * x + 1 < aw && 2 * y + 1 < ah) ref[size_t(y) * lw + x] = uniform;
                ASSERT_TRUE(Eq(level.PixelGet(x, y), ref[size_t(y) * lw + x]))
                    << "level " << k << " " << x << "," << y << " depth " << sizeof(P);
            }
        above.swap(ref);
        aw = lw;
        ah = lh;
    }
}

template <class TPyramid, class TImage> void CheckRectRebuild(uint32_t seed)
{
    using P = typename TImage::P;
    std::mt19937 rng(seed);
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
        SCOPED_TRACE("whole image");
        ExpectNaivePyramid(p);
    }

    // A small edit straddling a tile corner, rebuilt over its rectangle only.
    for (int y = 127; y < 130; ++y)
        for (int x = 126; x < 129; ++x) {
            auto* t = src.AllocTile(x / 128, y / 128);
            ASSERT_NE(t, nullptr);
            *t->PixelAddress(x % 128, y % 128) = RandomPixel(rng, static_cast<P*>(nullptr));
        }
    CMipmapBoost::Update(p, 126, 127, 3, 3);
    SCOPED_TRACE("small rectangle");
    ExpectNaivePyramid(p);
}

} // namespace

TEST(CMipmapBoost, RectRebuildMatchesNaivePyramid)
{
    for (uint32_t seed : {11u, 12u, 13u}) {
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
    const int rects[][4] = {
        {0, 0, 0, 10}, {0, 0, 10, 0}, {0, 0, -5, 5}, {600, 600, 10, 10}, {-300, 0, 20, 20},
    };
    for (const auto& r : rects) {
        CMipmapBoost::Update(p, r[0], r[1], r[2], r[3]);
        EXPECT_EQ(p.Size(), 0) << r[0] << "," << r[2];
        EXPECT_EQ(p.levels[0]->PixelGet(0, 0), 0);
        EXPECT_EQ(p.levels[0]->MaxTileEditCount(), before);
    }
    // Without a source nothing is read and nothing is written.
    p.source = nullptr;
    CMipmapBoost::Update(p, 0, 0, 256, 256);
    EXPECT_EQ(p.levels[0]->PixelGet(0, 0), 0);
}

namespace {

// Level k of a whole rebuild against the image above it as it stands. Large steps: every level pixel is
// the naive block average of the pixels above, those outside the image above read as 0 (absent source
// tiles give their value, or 0 for the looping pyramid, over the blocks inside the image), and a level
// tile holds pixels exactly when a source tile under its quadrants inside the level has content. Small
// steps: the pixel-exact level step run on the same image above.
template <class TPyramid, class TAbove>
void ExpectWholeStep(const CImageTile8& level, const TAbove& above, bool loop)
{
    using PA = typename TAbove::P;
    if constexpr (std::is_same_v<TAbove, CImageTile8>) {
        if (!(above.width > 127 && above.height > 127)) {
            CImageTile8 want(level.width, level.height);
            TPyramid::UpdateLevel(&want, &above);
            for (int y = 0; y < level.height; ++y)
                for (int x = 0; x < level.width; ++x)
                    ASSERT_EQ(level.PixelGet(x, y), want.PixelGet(x, y)) << "small step " << x << "," << y;
            return;
        }
    }
    for (int i = 0; i < level.rows; ++i)
        for (int j = 0; j < level.cols; ++j) {
            bool content = false;
            for (int q = 0; q < 4; ++q) {
                const int c = 2 * j + (q & 1), r = 2 * i + (q >> 1);
                if (64 * c >= level.width || 64 * r >= level.height) continue;
                PA v{};
                const bool present = above.GetTile(c, r, &v) != nullptr;
                content = content || present || (!loop && uint8_t(v) != 0);
            }
            ASSERT_EQ(Present(level, j, i), content) << "tile " << j << "," << i;
        }
    for (int y = 0; y < level.height; ++y)
        for (int x = 0; x < level.width; ++x) {
            PA uniform{};
            const bool absent = !above.InGrid(x / 64, y / 64) || !above.GetTile(x / 64, y / 64, &uniform);
            PA block[4];
            Block(above, 2 * x, 2 * y, block);
            if (absent && loop)
                for (auto& b : block)
                    b = PA{};
            TBpp8 want = Average(block);
            if (absent && !loop && 2 * x + 1 < above.width && 2 * y + 1 < above.height) {
                PA fill[4] = {uniform, uniform, uniform, uniform};
                want = Average(fill);
            }
            ASSERT_EQ(level.PixelGet(x, y), want) << "large step " << x << "," << y;
        }
}

} // namespace

namespace {

template <class TPyramid, class TSource>
void CheckWholeRebuild(uint32_t seed, int width, int height, bool loop)
{
    using P = typename TSource::P;
    std::mt19937 rng(seed);
    TSource src(width, height);
    RandomSparse(src, rng);
    TPyramid p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    // Stale pixels from an earlier source of the same size: the rebuild starts from emptied levels.
    p.levels[0]->SetTileColor(0, 0, 99);
    ASSERT_NE(p.levels[2]->AllocTile(0, 0), nullptr);
    CMipmapBoost::Update(p);
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(testing::Message() << "level " << k << " size " << width << "x" << height << " depth "
                                        << sizeof(P) << (loop ? " loop" : ""));
        if (k == 0)
            ExpectWholeStep<TPyramid>(*p.levels[0], src, loop);
        else
            ExpectWholeStep<TPyramid>(*p.levels[k], *p.levels[k - 1], loop);
        if (testing::Test::HasFatalFailure()) return;
    }
}

} // namespace

TEST(CMipmapBoost, WholeRebuildMatchesNaivePerStep)
{
    const int sizes[][2] = {{300, 260}, {1100, 700}, {64, 64}, {200, 100}};
    for (uint32_t seed : {21u, 22u})
        for (const auto& size : sizes) {
            CheckWholeRebuild<CMipmapTile8, CImageTile8>(seed, size[0], size[1], false);
            CheckWholeRebuild<CMipmapTile1, CImageTile1>(seed, size[0], size[1], false);
            CheckWholeRebuild<CMipmapTileLoop8, CImageTile8>(seed, size[0], size[1], true);
        }
}

TEST(CMipmapBoost, WholeRebuildUniformSources)
{
    // Every source tile uniform at 40: level tiles are allocated and filled, never collapsed.
    CImageTile8 src(512, 512);
    src.Fill(TBpp8(40));
    CMipmapTile8 p;
    p.source = &src;
    CMipmapBoost::Update(p);
    EXPECT_TRUE(Present(*p.levels[0], 0, 0));
    EXPECT_EQ(p.levels[0]->PixelGet(255, 255), 40);
    EXPECT_EQ(p.levels[3]->PixelGet(0, 0), 40);
    // The looping pyramid reads the same absent tiles as 0.
    CMipmapTileLoop8 loop;
    loop.source = &src;
    CMipmapBoost::Update(loop);
    EXPECT_EQ(loop.levels[0]->PixelGet(10, 10), 0);

    // One-bit: uniform 1 gives full coverage; uniform 0 with no allocated neighbour keeps no memory.
    CImageTile1 bits(512, 256);
    bits.SetTileColor(0, 0, TBpp1(1));
    CMipmapTile1 b;
    b.source = &bits;
    CMipmapBoost::Update(b);
    EXPECT_EQ(b.levels[0]->PixelGet(63, 63), 255);
    EXPECT_EQ(b.levels[0]->PixelGet(64, 0), 0);
    EXPECT_FALSE(Present(*b.levels[0], 1, 0));

    // A source that is uniform 0 everywhere allocates nothing in any level, also over stale levels.
    CImageTile8 empty(1024, 700);
    CMipmapTile8 e;
    e.source = &empty;
    ASSERT_TRUE(e.Resize());
    e.levels[1]->SetTileColor(0, 0, 7);
    CMipmapBoost::Update(e);
    EXPECT_EQ(e.Size(), 0);
    EXPECT_EQ(e.levels[1]->PixelGet(0, 0), 0);

    // Without a source the one-bit rebuild changes nothing.
    CMipmapTile1 none;
    ASSERT_TRUE(none.levels[0]->Resize(64, 64));
    ASSERT_NE(none.levels[0]->AllocTile(0, 0), nullptr);
    CMipmapBoost::Update(none);
    EXPECT_NE(none.Size(), 0);
}

namespace {

template <class TPyramid> void RunParallel(TPyramid& p, int x, int y, int width, int height, bool async)
{
    auto f = CMipmapBoost::UpdateParallelCommon(p, x, y, width, height, async);
    FutureBlocker::Wait(f);
    ASSERT_TRUE(f.Result().HasValue());
    ASSERT_TRUE(f.Result().Value());
}

// 700 x 600 gives a level-0 rectangle of 30 tiles (the record list) and 9-tile levels below it (the tile
// step in synchronous mode); both must match the naive pyramid, before and after a small edit.
template <class TPyramid, class TImage> void CheckParallel(uint32_t seed, bool async)
{
    using P = typename TImage::P;
    SCOPED_TRACE(testing::Message() << "depth " << sizeof(P) << (async ? " async" : " sync"));
    std::mt19937 rng(seed);
    TImage src(700, 600);
    RandomSparse(src, rng);
    TPyramid p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    p.levels[0]->SetTileColor(0, 0, RandomPixel(rng, static_cast<P*>(nullptr)));
    ASSERT_NE(p.levels[1]->AllocTile(0, 0), nullptr);
    p.levels[1]->SetTileColor(0, 0, RandomPixel(rng, static_cast<P*>(nullptr)));
    RunParallel(p, 0, 0, src.width, src.height, async);
    {
        SCOPED_TRACE("whole image");
        ExpectNaivePyramid(p);
    }
    for (int y = 255; y < 258; ++y)
        for (int x = 383; x < 386; ++x) {
            auto* t = src.AllocTile(x / 128, y / 128);
            ASSERT_NE(t, nullptr);
            t->PixelSetNC(x % 128, y % 128, RandomPixel(rng, static_cast<P*>(nullptr)));
        }
    RunParallel(p, 383, 255, 3, 3, async);
    SCOPED_TRACE("small rectangle");
    ExpectNaivePyramid(p);
}

} // namespace

TEST(UpdateParallelCommon, MatchesNaivePyramidPerDepthBothModes)
{
    for (bool async : {false, true}) {
        CheckParallel<CMipmapTile8, CImageTile8>(31, async);
        CheckParallel<CMipmapTile16, CImageTile16>(32, async);
        CheckParallel<CMipmapTile32, CImageTile32>(33, async);
        CheckParallel<CMipmapTile64, CImageTile64>(34, async);
    }
}

TEST(UpdateParallelCommon, NothingToDoResolvesTrueAtOnce)
{
    CImageTile32 src(512, 512);
    src.SetTileColor(0, 0, TBpp32(1, 2, 3, 4));
    CMipmapTile32 p;
    p.source = &src;
    ASSERT_TRUE(p.Resize());
    const uint64_t before = p.levels[0]->MaxTileEditCount();
    const int rects[][4] = {{0, 0, 0, 10}, {50, 50, 10, 0}, {-100, 0, 50, 50}, {600, 0, 10, 10}};
    for (bool async : {false, true})
        for (const auto& r : rects) {
            auto f = CMipmapBoost::UpdateParallelCommon(p, r[0], r[1], r[2], r[3], async);
            ASSERT_TRUE(f.IsReady());
            EXPECT_TRUE(f.Result().Value());
            EXPECT_EQ(p.Size(), 0);
            EXPECT_EQ(p.levels[0]->MaxTileEditCount(), before);
        }
    p.source = nullptr;
    auto f = CMipmapBoost::UpdateParallelCommon(p, 0, 0, 512, 512, true);
    ASSERT_TRUE(f.IsReady());
    EXPECT_TRUE(f.Result().Value());
    EXPECT_EQ(p.Size(), 0);
}

TEST(UpdateParallelCommon, BuildParamsSkipsOnlyWhatIsAlreadyZero)
{
    // Source tiles: 0 allocated, 1 uniform 5, 2 and 3 uniform 0 over level tile 1 (absent, value 9),
    // 4 uniform 0 over level tile 2 (absent, value 0), 5 beyond the image.
    CImageTile8 above(520, 128);
    ASSERT_NE(above.AllocTile(0, 0), nullptr);
    above.SetTileColor(1, 0, 5);
    const NRECT tiles(0, 0, 6, 1);
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        CImageTile8 l(260, 64);
        l.SetTileColor(1, 0, 9);
        TMipmapParams<CImageTile8> params;
        if (async) {
            auto f = BuildParamsAsync(tiles, static_cast<const CImageTile8*>(&above), &l);
            FutureBlocker::Wait(f);
            params = std::move(f.Result().Value());
        } else
            params = BuildParams(tiles, static_cast<const CImageTile8*>(&above), &l);
        ASSERT_EQ(params.size(), 4u);
        TBpp8 u = 0;
        EXPECT_EQ(params[0].source, above.GetTile(0, 0, &u)->PixelAddress(0, 0));
        EXPECT_EQ(params[1].source, nullptr);
        EXPECT_EQ(params[1].fill, 5);
        EXPECT_EQ(params[2].source, nullptr);
        EXPECT_EQ(params[2].fill, 0);
        // Every kept source tile has its destination tile allocated; the skipped one allocates nothing.
        EXPECT_TRUE(Present(l, 0, 0));
        EXPECT_TRUE(Present(l, 1, 0));
        EXPECT_FALSE(Present(l, 2, 0));
        EXPECT_EQ(params[2].destination, l.GetTile(1, 0, &u)->PixelAddress(0, 0));
        EXPECT_EQ(params[3].destination, l.GetTile(1, 0, &u)->PixelAddress(64, 0));
    }
}

namespace {

template <class TPyramid> using TUpdate = std::function<void(TPyramid&, int, int, int, int)>;

template <class TPyramid> struct TRectPath
{
    const char* name;
    TUpdate<TPyramid> update;
    // Tile walks rewrite the whole quadrant of every source tile they touch; the pixel-exact block walk
    // rewrites only the level pixels of the rectangle's blocks.
    bool wholeTiles;
};

template <class TPyramid> std::vector<TRectPath<TPyramid>> RectPaths()
{
    std::vector<TRectPath<TPyramid>> paths = {
        {"boost", [](TPyramid& p, int x, int y, int w, int h) { CMipmapBoost::Update(p, x, y, w, h); }, true},
        {"sync", [](TPyramid& p, int x, int y, int w, int h) { RunParallel(p, x, y, w, h, false); }, true},
        {"async", [](TPyramid& p, int x, int y, int w, int h) { RunParallel(p, x, y, w, h, true); }, true},
    };
    if constexpr (std::is_same_v<TPyramid, CMipmapTile8> || std::is_same_v<TPyramid, CMipmapTile16>) {
        const auto exact = [](TPyramid& p, int x, int y, int w, int h) { p.Update(x, y, w, h, 10); };
        paths.push_back({"exact", exact, false});
        // The 16-bit block rebuild is the pixel-exact one.
        if constexpr (std::is_same_v<TPyramid, CMipmapTile16>) paths[0].wholeTiles = false;
    }
    return paths;
}

template <class TPyramid, class P> void ExpectSameLevels(const TPyramid& p, const TPyramid& q)
{
    for (int k = 0; k < 10; ++k)
        for (int y = 0; y < q.levels[k]->height; ++y)
            for (int x = 0; x < q.levels[k]->width; ++x)
                ASSERT_TRUE(Eq(p.levels[k]->PixelGet(x, y), q.levels[k]->PixelGet(x, y)))
                    << "level " << k << " " << x << "," << y;
}

// A flat fill that Optimize collapsed into uniform level tiles, then erased in the source, wholly (the
// source tile becomes uniform 0) or in a small patch: a small rectangle update must clear the level
// pixels it covers and leave the pyramid equal to a whole rebuild by the same path. Over an all-zero
// source a fresh pyramid keeps no memory in any level.
template <class TPyramid, class TImage> void CheckErasedFlatFill()
{
    using P = typename TImage::P;
    P v{};
    std::memset(static_cast<void*>(&v), 0x5a, sizeof(P));
    for (const auto& path : RectPaths<TPyramid>())
        for (bool wholeTile : {true, false}) {
            SCOPED_TRACE(testing::Message() << path.name << " depth " << sizeof(P)
                                            << (wholeTile ? " tile erased" : " patch erased"));
            TImage src(512, 512);
            src.Fill(v);
            TPyramid p;
            p.source = &src;
            ASSERT_TRUE(p.Resize());
            path.update(p, 0, 0, 512, 512);
            p.Optimize(0, 0, 512, 512);
            ASSERT_FALSE(Present(*p.levels[0], 0, 0));
            ASSERT_TRUE(Eq(p.levels[0]->PixelGet(1, 1), v));
            if (wholeTile)
                src.SetTileColor(0, 0, P{});
            else {
                auto* t = src.AllocTile(0, 0);
                ASSERT_NE(t, nullptr);
                for (int y = 10; y < 14; ++y)
                    for (int x = 10; x < 14; ++x)
                        t->PixelSetNC(x, y, P{});
            }
            path.update(p, 10, 10, 4, 4);
            EXPECT_TRUE(Eq(p.levels[0]->PixelGet(5, 5), P{}));
            EXPECT_TRUE(Eq(p.levels[0]->PixelGet(6, 6), P{}));
            if (wholeTile && !path.wholeTiles) continue;
            TPyramid q;
            q.source = &src;
            ASSERT_TRUE(q.Resize());
            path.update(q, 0, 0, 512, 512);
            ExpectSameLevels<TPyramid, P>(p, q);
        }
    for (const auto& path : RectPaths<TPyramid>()) {
        TImage empty(700, 600);
        TPyramid e;
        e.source = &empty;
        ASSERT_TRUE(e.Resize());
        path.update(e, 0, 0, 700, 600);
        EXPECT_EQ(e.Size(), 0) << path.name;
    }
}

} // namespace

TEST(CMipmapBoost, EveryRectPathClearsErasedFlatFill)
{
    CheckErasedFlatFill<CMipmapTile8, CImageTile8>();
    CheckErasedFlatFill<CMipmapTile16, CImageTile16>();
    CheckErasedFlatFill<CMipmapTile32, CImageTile32>();
    CheckErasedFlatFill<CMipmapTile64, CImageTile64>();
}

// The whole rebuild (text layers) and the parallel rebuild (painted layers) reduce the same antialiased
// pixels to the same levels, so a layer looks the same at every zoom whichever road built its pyramid.
TEST(CMipmapTile, WholeRebuildEqualsParallelRebuildOnAntialiasedPixels)
{
    std::mt19937 rng(5);
    CImageTile32 src(701, 599);
    RandomSparse(src, rng);
    // Edges of glyph-like strokes: every alpha from 1 to 255 over one colour, beside transparent runs.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if ((x / 7 + y / 5) % 3 != 0) src.PixelSet(x, y, TBpp32(10, 20, 30, uint8_t(1 + rng() % 255)));
    CMipmapTile32 whole, parallel;
    for (CMipmapTile32* p : {&whole, &parallel}) {
        p->source = &src;
        ASSERT_TRUE(p->Resize());
    }
    ASSERT_TRUE(whole.UpdateAll());
    RunParallel(parallel, 0, 0, src.width, src.height, false);
    for (int k = 0; k < 10; ++k)
        for (int y = 0; y < whole.levels[k]->height; ++y)
            for (int x = 0; x < whole.levels[k]->width; ++x)
                ASSERT_EQ(whole.levels[k]->PixelGet(x, y).Word(), parallel.levels[k]->PixelGet(x, y).Word())
                    << "level " << k << " at " << x << "," << y;
}
