#include "vesk/mipmap/mipmap_reduce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <type_traits>
#include <vector>

#include "vesk/blend/pixel_ops.h"

using namespace vesk;

namespace {

constexpr int kT = 128;

bool Eq(const TBpp32& a, const TBpp32& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}
bool Eq(const TBpp64& a, const TBpp64& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}
bool Eq(TBpp8 a, TBpp8 b)
{
    return a == b;
}
bool Eq(TBpp16 a, TBpp16 b)
{
    return a == b;
}

TBpp8 Random(std::mt19937& rng, TBpp8*)
{
    return TBpp8(rng());
}
TBpp16 Random(std::mt19937& rng, TBpp16*)
{
    return TBpp16(rng());
}
// Alphas drawn from a few values so that transparent, opaque, equal and mixed blocks all occur.
TBpp32 Random(std::mt19937& rng, TBpp32*)
{
    static const uint8_t alphas[] = {0, 1, 128, 255, 255};
    return TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alphas[rng() % 5]);
}
TBpp64 Random(std::mt19937& rng, TBpp64*)
{
    static const uint16_t alphas[] = {0, 1, 3, 40000, 65535, 65535};
    return TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), alphas[rng() % 6]);
}

// The image classes' per-pixel averages, which the kernels must match (8/16 are the plain mean of four).
TBpp8 Reference(const TBpp8* p, int stride)
{
    return PixelGetAverage2x2(p, stride);
}
TBpp16 Reference(const TBpp16* p, int stride)
{
    return PixelGetAverage2x2(p, stride);
}
TBpp32 Reference(const TBpp32* p, int stride)
{
    return PixelGetAverage2x2(p, stride);
}
TBpp64 Reference(const TBpp64* p, int stride)
{
    return PixelGetAverage2x2(p, stride);
}

// The one place where the 64-bit kernel departs from the per-pixel average: four equal partial alphas.
bool Departs(const TBpp64* p, int stride)
{
    const uint16_t a = p[0].a;
    return a != 0 && a != 65535 && p[1].a == a && p[stride].a == a && p[stride + 1].a == a;
}
template <class P> bool Departs(const P*, int)
{
    return false;
}

template <class P> void CheckKernelAgainstReference(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<P> src(kT * kT), dst(kT * kT);
    for (auto& v : src)
        v = Random(rng, static_cast<P*>(nullptr));
    const P marker = Random(rng, static_cast<P*>(nullptr));
    for (auto& v : dst)
        v = marker;
    // Quadrant (64, 64): rows stay 128 apart, the other quadrants must not be touched.
    CMipmapBoost::BltMipmap(src.data(), dst.data() + 64 * kT + 64, P{});
    for (int y = 0; y < kT; ++y)
        for (int x = 0; x < kT; ++x) {
            const P got = dst[y * kT + x];
            if (x < 64 || y < 64) {
                ASSERT_TRUE(Eq(got, marker)) << x << "," << y;
                continue;
            }
            const P* block = &src[2 * (y - 64) * kT + 2 * (x - 64)];
            // There the kernel keeps its own single-block rule, which its vector form must match too.
            if (Departs(block, kT)) {
                if constexpr (std::is_same_v<P, TBpp64>) {
                    ASSERT_TRUE(Eq(got, CMipmapBoost::Reduce(block[0], block[1], block[kT], block[kT + 1])))
                        << x << "," << y;
                }
                continue;
            }
            ASSERT_TRUE(Eq(got, Reference(block, kT))) << x << "," << y;
        }
}

template <class TImage> int PresentTiles(const TImage& img)
{
    int n = 0;
    for (int i = 0; i < img.tileCount; ++i)
        n += img.tiles[i] != nullptr;
    return n;
}

template <class TImage> bool Present(const TImage& img, int c, int r)
{
    typename TImage::P v{};
    return img.GetTile(c, r, &v) != nullptr;
}

template <class TImage> void FillTile(TImage& img, int c, int r, typename TImage::P v)
{
    auto* t = img.AllocTile(c, r);
    ASSERT_NE(t, nullptr);
    for (int y = 0; y < kT; ++y)
        for (int x = 0; x < kT; ++x)
            *t->PixelAddress(x, y) = v;
}

template <class TImage> typename TImage::P Get(const TImage& img, int x, int y)
{
    return img.PixelGet(x, y);
}

// A sparse random source (absent zero, absent uniform and present tiles) reduced over a level full of
// stale content must give the naive 2 x 2 average everywhere in the level.
template <class TImage> void CheckUpdateAgainstNaive(uint32_t seed)
{
    using P = typename TImage::P;
    std::mt19937 rng(seed);
    TImage src(300, 200), dst(150, 100);
    ASSERT_EQ(src.cols, 3);
    for (int r = 0; r < src.rows; ++r)
        for (int c = 0; c < src.cols; ++c) {
            const int kind = int(rng() % 3);
            if (kind == 1)
                src.SetTileColor(c, r, Random(rng, static_cast<P*>(nullptr)));
            else if (kind == 2) {
                auto* t = src.AllocTile(c, r);
                ASSERT_NE(t, nullptr);
                for (int y = 0; y < kT; ++y)
                    for (int x = 0; x < kT; ++x)
                        *t->PixelAddress(x, y) = Random(rng, static_cast<P*>(nullptr));
            }
        }
    // Stale level: one present tile of junk, one absent tile of a non-zero uniform value.
    FillTile(dst, 0, 0, Random(rng, static_cast<P*>(nullptr)));
    P stale = Random(rng, static_cast<P*>(nullptr));
    if (Eq(stale, P{})) stale = Random(rng, static_cast<P*>(nullptr));
    dst.SetTileColor(1, 0, stale);

    const NRECT all(0, 0, src.cols, src.rows);
    CMipmapBoost::Update(&dst, &src, &all);
    for (int y = 0; y < dst.height; ++y)
        for (int x = 0; x < dst.width; ++x) {
            const P block[4] = {Get(src, 2 * x, 2 * y), Get(src, 2 * x + 1, 2 * y),
                                Get(src, 2 * x, 2 * y + 1), Get(src, 2 * x + 1, 2 * y + 1)};
            // A uniform source tile becomes a plain fill of its value, zero alpha and all.
            P uniform{};
            const bool absent = !src.GetTile(x / 64, y / 64, &uniform);
            ASSERT_TRUE(Eq(Get(dst, x, y), absent ? uniform : Reference(block, 2)))
                << seed << ": " << x << "," << y << " depth " << TImage::kDepth;
        }
}

} // namespace

TEST(CMipmapBoost, KernelsMatchPerPixelAverage)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        CheckKernelAgainstReference<TBpp8>(seed);
        CheckKernelAgainstReference<TBpp16>(seed);
        CheckKernelAgainstReference<TBpp32>(seed);
        CheckKernelAgainstReference<TBpp64>(seed);
    }
}

// The 32-bit kernel divides by the alpha sum: every sum from 1 to 1020, each with quotients that come out
// exact (blue), that fall just short of the next integer (green: the pixel of least alpha one lower) and
// random ones (red), over an even and a lopsided split of the sum. Each block must give the single-block
// rule and the per-pixel average.
TEST(CMipmapBoost, Kernel32DividesExactlyAtEveryAlphaSum)
{
    std::mt19937 rng(9);
    std::vector<TBpp32> src(kT * kT), dst(kT * kT);
    int blocks = 0;
    const auto check = [&] {
        CMipmapBoost::BltMipmap(src.data(), dst.data(), TBpp32());
        for (int i = 0; i < blocks; ++i) {
            const int x = i % 64, y = i / 64;
            const TBpp32* block = &src[2 * y * kT + 2 * x];
            const TBpp32 got = dst[y * kT + x];
            const TBpp32 want = CMipmapBoost::Reduce(block[0], block[1], block[kT], block[kT + 1]);
            ASSERT_TRUE(Eq(got, want) && Eq(got, Reference(block, kT)))
                << "alphas " << int(block[0].a) << " " << int(block[1].a) << " " << int(block[kT].a) << " "
                << int(block[kT + 1].a) << ": got " << int(got.b) << " " << int(got.g) << " " << int(got.r)
                << ", want " << int(want.b) << " " << int(want.g) << " " << int(want.r);
        }
        blocks = 0;
    };
    for (int split = 0; split < 2; ++split)
        for (int sum = 1; sum <= 1020; ++sum) {
            int alpha[4];
            for (int i = 0; i < 4; ++i)
                alpha[i] = sum / 4 + (i < sum % 4);
            if (split == 1 && sum <= 766) {
                // An alpha of 1 lets the remainder reach sum - 1.
                alpha[3] = 1;
                for (int i = 0; i < 3; ++i)
                    alpha[i] = (sum - 1) / 3 + (i < (sum - 1) % 3);
            }
            int least = -1;
            for (int i = 0; i < 4; ++i)
                if (alpha[i] > 0 && (least < 0 || alpha[i] < alpha[least])) least = i;
            for (int q = 0; q < 256; ++q) {
                const int x = blocks % 64, y = blocks / 64;
                for (int i = 0; i < 4; ++i) {
                    const int g = i == least ? q : std::min(q + 1, 255);
                    src[(2 * y + i / 2) * kT + 2 * x + i % 2] =
                        TBpp32(uint8_t(q), uint8_t(g), uint8_t(rng()), uint8_t(alpha[i]));
                }
                if (++blocks == 64 * 64) {
                    ASSERT_NO_FATAL_FAILURE(check());
                }
            }
        }
    ASSERT_NO_FATAL_FAILURE(check());
}

// Painted layers are opaque nearly everywhere and line art is transparent nearly everywhere, and the kernel
// takes shorter roads where eight neighbouring blocks are all opaque or all transparent. Random colours over
// such tiles must reduce as the single-block rule does in every block position (transparent ones to
// transparent black whatever their colour channels hold), and so must the groups that a few pixels of other
// alphas send down the long road, wherever in the group they sit.
TEST(CMipmapBoost, Kernel32OpaqueAndTransparentBlocksMatchTheBlockRule)
{
    struct TCase
    {
        uint8_t alpha; // of every pixel at first
        int others;    // pixels then given a random other alpha
        bool white;    // colour channels all 255 instead of random
    };
    const TCase cases[] = {{255, 0, false}, {255, 64, false}, {255, 0, true}, {0, 0, false}, {0, 64, false}};
    std::mt19937 rng(17);
    std::vector<TBpp32> src(kT * kT), dst(kT * kT);
    for (const TCase& t : cases) {
        for (TBpp32& p : src)
            p = t.white ? TBpp32(255, 255, 255, t.alpha)
                        : TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), t.alpha);
        for (int i = 0; i < t.others; ++i)
            src[size_t(rng() % (kT * kT))].a = uint8_t(t.alpha + 1 + rng() % 255);
        CMipmapBoost::BltMipmap(src.data(), dst.data(), TBpp32());
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const TBpp32* block = &src[size_t(2 * y * kT + 2 * x)];
                const TBpp32 want = CMipmapBoost::Reduce(block[0], block[1], block[kT], block[kT + 1]);
                ASSERT_TRUE(Eq(dst[size_t(y * kT + x)], want))
                    << "alpha " << int(t.alpha) << ", " << t.others << " others, at " << x << "," << y;
            }
    }
}

TEST(CMipmapBoost, NullSourceFillsOnlyItsQuadrantWithValueUnchanged)
{
    std::vector<TBpp32> tile(kT * kT, TBpp32(9, 9, 9, 9));
    const TBpp32 fill(10, 20, 30, 0); // colour under zero alpha is written as it is
    CMipmapBoost::BltMipmap(nullptr, tile.data() + 64, fill);
    for (int y = 0; y < kT; ++y)
        for (int x = 0; x < kT; ++x) {
            const bool inside = x >= 64 && y < 64;
            ASSERT_TRUE(Eq(tile[y * kT + x], inside ? fill : TBpp32(9, 9, 9, 9))) << x << "," << y;
        }

    std::vector<TBpp16> tile16(kT * kT, 1);
    CMipmapBoost::BltMipmap(nullptr, tile16.data() + 64 * kT, TBpp16(65535));
    EXPECT_EQ(tile16[64 * kT], 65535);
    EXPECT_EQ(tile16[127 * kT + 63], 65535);
    EXPECT_EQ(tile16[127 * kT + 64], 1);
    EXPECT_EQ(tile16[63 * kT], 1);
}

TEST(CMipmapBoost, SmallBlockCases)
{
    std::vector<TBpp8> s8(kT * kT, 0), d8(kT * kT, 0);
    s8[0] = 1, s8[1] = 2, s8[kT] = 3, s8[kT + 1] = 4;
    CMipmapBoost::BltMipmap(s8.data(), d8.data(), 0);
    EXPECT_EQ(d8[0], 2);
    std::vector<TBpp16> s16(kT * kT, 65535), d16(kT * kT, 0);
    CMipmapBoost::BltMipmap(s16.data(), d16.data(), 0);
    EXPECT_EQ(d16[0], 65535);
    EXPECT_EQ(d16[63 * kT + 63], 65535);

    struct Case32
    {
        TBpp32 p[4];
        TBpp32 expected;
    };
    const TBpp32 o(1, 2, 3, 255);
    const Case32 cases32[] = {
        {{o, o, o, o}, o},
        {{{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 255, 255}}, {0, 0, 63, 255}},
        {{{30, 20, 10, 255}, {99, 99, 99, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {30, 20, 10, 63}},
        {{{30, 20, 10, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {30, 20, 10, 0}},
        {{{40, 0, 0, 100}, {0, 40, 0, 100}, {0, 0, 40, 100}, {1, 1, 1, 100}}, {10, 10, 10, 100}},
        {{{200, 200, 200, 0}, {7, 7, 7, 0}, {1, 1, 1, 0}, {5, 5, 5, 0}}, {0, 0, 0, 0}},
        {{{100, 0, 0, 255}, {0, 0, 0, 85}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {75, 0, 0, 85}},
    };
    for (const auto& c : cases32) {
        const TBpp32 got = CMipmapBoost::Reduce(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_TRUE(Eq(got, c.expected))
            << int(got.b) << " " << int(got.g) << " " << int(got.r) << " " << int(got.a);
    }

    struct Case64
    {
        TBpp64 p[4];
        TBpp64 expected;
    };
    const TBpp64 w(100, 200, 300, 65535);
    const Case64 cases64[] = {
        {{w, w, w, w}, w},
        {{{0, 0, 0, 65535}, {0, 0, 0, 65535}, {0, 0, 0, 65535}, {0, 0, 65535, 65535}}, {0, 0, 16383, 65535}},
        {{{9, 9, 9, 1}, {9, 9, 9, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {0, 0, 0, 0}},
        {{{900, 900, 900, 3}, {900, 900, 900, 3}, {900, 900, 900, 3}, {900, 900, 900, 2}}, {0, 0, 0, 2}},
        {{{4, 0, 0, 2}, {0, 4, 0, 2}, {0, 0, 4, 2}, {0, 0, 0, 2}}, {1, 1, 1, 2}},
        {{{1000, 0, 0, 40000}, {0, 0, 0, 20000}, {0, 0, 0, 0}, {0, 0, 0, 0}}, {666, 0, 0, 15000}},
    };
    for (const auto& c : cases64) {
        const TBpp64 got = CMipmapBoost::Reduce(c.p[0], c.p[1], c.p[2], c.p[3]);
        EXPECT_TRUE(Eq(got, c.expected)) << got.b << " " << got.g << " " << got.r << " " << got.a;
    }
}

TEST(CMipmapBoost, GammaFormsGoThroughTables)
{
    std::vector<uint8_t> half(256), twice(256);
    for (int i = 0; i < 256; ++i) {
        half[i] = uint8_t(i / 2);
        twice[i] = uint8_t(std::min(255, 2 * i));
    }
    std::vector<TBpp8> s8(kT * kT, 0), d8(kT * kT, 0);
    s8[0] = 11, s8[1] = 21, s8[kT] = 31, s8[kT + 1] = 41; // halves 5, 10, 15, 20 -> 12 -> 24
    CMipmapBoost::BltMipmapGamma(s8.data(), d8.data(), 0, half.data(), twice.data());
    EXPECT_EQ(d8[0], 24);

    // 32-bit: alpha is never looked up; identical opaque pixels pass unchanged.
    std::vector<TBpp32> s32(kT * kT, TBpp32(0, 0, 0, 0)), d32(kT * kT);
    s32[0] = TBpp32(100, 0, 0, 200);
    s32[1] = TBpp32(50, 0, 0, 100);
    s32[2] = s32[3] = s32[kT + 2] = s32[kT + 3] = TBpp32(77, 88, 99, 255);
    CMipmapBoost::BltMipmapGamma(s32.data(), d32.data(), TBpp32(), half.data(), twice.data());
    // (50·200 + 25·100) / 300 = 41 -> 82; alpha 300 >> 2 = 75.
    EXPECT_TRUE(Eq(d32[0], TBpp32(82, 0, 0, 75)));
    EXPECT_TRUE(Eq(d32[1], TBpp32(77, 88, 99, 255)));

    // 16-bit: table entries outside the 16-bit range must not index past the from-linear table.
    std::vector<uint64_t> toLinear(65536), fromLinear(65536);
    for (int i = 0; i < 65536; ++i) {
        toLinear[i] = uint64_t(i);
        fromLinear[i] = uint64_t(65535 - i);
    }
    toLinear[1] = 0xFFFFFFFFull; // -1 as a signed 32-bit value
    toLinear[2] = 0x20000000ull; // far above the table
    std::vector<TBpp16> s16(kT * kT, 0), d16(kT * kT, 0);
    s16[0] = s16[1] = s16[kT] = s16[kT + 1] = 400; // plain: 400 -> 65135
    s16[2] = s16[3] = s16[kT + 2] = 1;             // -4 + 0 >> 2 -> below the table
    s16[4] = s16[5] = 2;                           // above the table
    CMipmapBoost::BltMipmapGamma(s16.data(), d16.data(), 0, toLinear.data(), fromLinear.data());
    EXPECT_EQ(d16[0], 65135);
    EXPECT_EQ(d16[1], 65535);
    EXPECT_EQ(d16[2], 0);

    // 64-bit mixed alphas: weights are alphas >> 2 over the full 64-bit table entries.
    std::vector<TBpp64> s64(kT * kT, TBpp64()), d64(kT * kT);
    s64[0] = TBpp64(1000, 0, 0, 40000);
    s64[1] = TBpp64(0, 0, 0, 20000);
    CMipmapBoost::BltMipmapGamma(s64.data(), d64.data(), TBpp64(), toLinear.data(), fromLinear.data());
    // (1000·10000 + 0) / 15000 = 666 -> 65535 - 666; colour 0 maps to 65535.
    EXPECT_TRUE(Eq(d64[0], TBpp64(65535 - 666, 65535, 65535, 15000)));
}

TEST(CMipmapBoost, UpdateMatchesNaiveAverageOverStaleLevel)
{
    for (uint32_t seed : {5u, 6u, 7u, 8u}) {
        CheckUpdateAgainstNaive<CImageTile8>(seed);
        CheckUpdateAgainstNaive<CImageTile16>(seed);
        CheckUpdateAgainstNaive<CImageTile32>(seed);
    }
}

TEST(CMipmapBoost, UpdateUniformSources)
{
    // Uniform zero over an absent zero level tile allocates nothing.
    CImageTile8 src(256, 256), dst(128, 128);
    const NRECT all(0, 0, 2, 2);
    CMipmapBoost::Update(&dst, &src, &all);
    EXPECT_EQ(PresentTiles(dst), 0);

    // A non-zero uniform source tile creates the level tile from the level's uniform value and fills
    // only its own quadrant.
    dst.SetTileColor(0, 0, 5);
    src.SetTileColor(1, 0, 40);
    const NRECT one(1, 0, 1, 1);
    CMipmapBoost::Update(&dst, &src, &one);
    ASSERT_TRUE(Present(dst, 0, 0));
    EXPECT_EQ(dst.PixelGet(64, 0), 40);
    EXPECT_EQ(dst.PixelGet(127, 63), 40);
    EXPECT_EQ(dst.PixelGet(63, 0), 5);
    EXPECT_EQ(dst.PixelGet(64, 64), 5);

    // Uniform zero over an absent level tile of a non-zero value zeroes its quadrant.
    CImageTile32 src32(256, 256), dst32(128, 128);
    const TBpp32 v(1, 2, 3, 4);
    dst32.SetTileColor(0, 0, v);
    const NRECT lowerLeft(0, 1, 1, 1);
    CMipmapBoost::Update(&dst32, &src32, &lowerLeft);
    EXPECT_TRUE(Eq(dst32.PixelGet(0, 64), TBpp32()));
    EXPECT_TRUE(Eq(dst32.PixelGet(63, 127), TBpp32()));
    EXPECT_TRUE(Eq(dst32.PixelGet(64, 64), v));
    EXPECT_TRUE(Eq(dst32.PixelGet(0, 0), v));
}

// A level tile goes back to absent only when every byte it shows inside the level is 0, whichever byte of
// a row holds the one that is not (the last of a row whose width is no multiple of 8 bytes included);
// bytes beyond the level do not count.
TEST(CMipmapBoost, DropZeroTileLooksAtEveryByteInsideTheLevel)
{
    struct TCase
    {
        int width, height; // of the level, tile (1, 1) holding the level's lower right corner
        int x, y;          // the pixel of tile (1, 1) whose last byte is set; x -1 for none
        bool dropped;
    };
    const TCase cases[] = {
        {256, 256, -1, 0, true},  {256, 256, 0, 0, false},  {256, 256, 127, 127, false},
        {141, 131, 12, 2, false}, {141, 131, 13, 2, true},  {141, 131, 5, 3, true},
        {141, 131, 12, 0, false}, {141, 131, 11, 2, false}, {200, 150, 71, 21, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << ", byte at " << c.x << ", " << c.y);
        auto run = [&](auto* image) {
            using TImage = std::remove_pointer_t<decltype(image)>;
            using P = typename TImage::P;
            image->Resize(c.width, c.height);
            auto* tile = image->AllocTile(1, 1);
            ASSERT_NE(tile, nullptr);
            for (int y = 0; y < kT; ++y)
                std::memset(static_cast<void*>(tile->PixelAddress(0, y)), 0, kT * sizeof(P));
            if (c.x >= 0) reinterpret_cast<uint8_t*>(tile->PixelAddress(c.x, c.y))[sizeof(P) - 1] = 1;
            NMipmapDropZeroTile(image, 1, 1);
            P v{};
            EXPECT_EQ(static_cast<const TImage*>(image)->GetTile(1, 1, &v) == nullptr, c.dropped);
        };
        CImageTile8 i8;
        CImageTile16 i16;
        CImageTile32 i32;
        CImageTile64 i64;
        run(&i8);
        run(&i16);
        run(&i32);
        run(&i64);
    }
}

TEST(CMipmapBoost, UpdatePastSourceAndOutsideGrid)
{
    CImageTile64 src(256, 256), dst(256, 256);
    FillTile(src, 0, 0, TBpp64(8, 8, 8, 65535));
    FillTile(dst, 1, 1, TBpp64(9, 9, 9, 9));
    // Tiles 2 and 3 lie beyond the source: uniform 0, zeroing quadrants of present level tiles only.
    const NRECT wide(0, 0, 4, 4);
    CMipmapBoost::Update(&dst, &src, &wide);
    EXPECT_TRUE(Eq(dst.PixelGet(0, 0), TBpp64(8, 8, 8, 65535)));
    EXPECT_TRUE(Eq(dst.PixelGet(64, 64), TBpp64()));
    EXPECT_FALSE(Present(dst, 1, 0));
    EXPECT_FALSE(Present(dst, 0, 1));
    // Left showing only zeros, the level tile is dropped back to absent.
    EXPECT_FALSE(Present(dst, 1, 1));
    for (int y = 128; y < 256; y += 37)
        for (int x = 128; x < 256; x += 37)
            EXPECT_TRUE(Eq(dst.PixelGet(x, y), TBpp64())) << x << "," << y;

    // Negative, empty and far-off rectangles change nothing and never crash.
    FillTile(dst, 1, 1, TBpp64(9, 9, 9, 9));
    const NRECT rects[] = {{-3, -3, 2, 2}, {0, 0, 0, 5}, {1000, 1000, 3, 3}, {0, 0, -1, 2}};
    for (const auto& r : rects) {
        CMipmapBoost::Update(&dst, &src, &r);
        EXPECT_TRUE(Eq(dst.PixelGet(200, 200), TBpp64(9, 9, 9, 9)));
        EXPECT_EQ(PresentTiles(dst), 2);
    }
}
