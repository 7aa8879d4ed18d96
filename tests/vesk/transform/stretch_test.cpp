#include "vesk/transform/resample.h"

#include "tests/vesk/transform/varied_pixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>

using namespace vesk;
using namespace vesk_test;

namespace {

// Plain and tiled copies of one varied source.
template <class TPlain> struct TSources
{
    using P = TSamplerPixelOf<TPlain>;
    TPlain plain;
    CImageTile<TPlain> tiled;

    TSources(int w, int h) : plain(w, h), tiled(w, h)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Put(plain, x, y, Varied<P>(x, y));
                Put(tiled, x, y, Varied<P>(x, y));
            }
    }
};

template <class TImage> bool SameImage(const TImage& a, const TImage& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

// Every kind on a tile source equals the same kind on the plain copy, and whole multiples repeat each
// source pixel as a block whatever kind was asked.
template <class TDst, class TPlain> void CheckMember()
{
    const TSources<TPlain> src(12, 12);
    for (int kind = 0; kind <= 3; ++kind) {
        for (auto [w, h] : {std::pair{36, 36}, std::pair{12, 12}, std::pair{7, 5}, std::pair{29, 17}}) {
            TDst a(w, h), b(w, h);
            ASSERT_TRUE(Stretch(&a, &src.plain, 0, 0, w, h, TStretchType(kind)));
            ASSERT_TRUE(Stretch(&b, &src.tiled, 0, 0, w, h, TStretchType(kind)));
            EXPECT_TRUE(SameImage(a, b)) << "kind " << kind << " " << w << "x" << h;
            if (w % 12 != 0) continue;
            const int k = w / 12;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const auto s = src.plain.PixelGet(x / k, y / k);
                    if constexpr (std::is_same_v<decltype(s), const TBpp1>)
                        ASSERT_EQ(a.PixelGet(x, y), (s & 1) ? 255 : 0) << x << "," << y;
                    else
                        ASSERT_TRUE(a.PixelGet(x, y) == s) << kind << ": " << x << "," << y;
                }
        }
    }
}

} // namespace

TEST(Stretch, EveryMemberCopiesMultiplesAndAgreesBetweenPlainAndTiledSources)
{
    CheckMember<CImage64, CImage64>();
    CheckMember<CImage32, CImage32>();
    CheckMember<CImage16, CImage16>();
    CheckMember<CImage8, CImage8>();
    CheckMember<CImage8, CImage1>();
}

TEST(Stretch, AreaAverageExamples)
{
    // Transparent pixels lend no colour: red at half cover, on both colour depths.
    CImage32 pair32(2, 1);
    pair32.PixelSet(0, 0, TBpp32(0, 0, 255, 255));
    pair32.PixelSet(1, 0, TBpp32(255, 0, 0, 0));
    CImage32 one32(1, 1);
    ASSERT_TRUE(Stretch(&one32, &pair32, 0, 0, 1, 1, StretchAverage));
    EXPECT_EQ(one32.PixelGet(0, 0), TBpp32(0, 0, 255, 127));
    CImageTile64 pair64(2, 1);
    Put(pair64, 0, 0, TBpp64(0, 0, 65535, 65535));
    Put(pair64, 1, 0, TBpp64(65535, 0, 0, 0));
    CImage64 one64(1, 1);
    ASSERT_TRUE(Stretch(&one64, &pair64, 0, 0, 1, 1, StretchAverage));
    EXPECT_EQ(one64.PixelGet(0, 0), TBpp64(0, 0, 65535, 32767));

    // Grey rows: 0 255 0 255 reduced to three, 0 255 enlarged to three.
    struct Case
    {
        std::vector<int> in, out;
    };
    for (const Case& k : {Case{{0, 255, 0, 255}, {63, 127, 191}}, Case{{0, 255}, {0, 127, 255}}}) {
        CImage8 row8(int(k.in.size()), 1);
        CImage16 row16(int(k.in.size()), 1);
        for (size_t i = 0; i < k.in.size(); ++i) {
            row8.PixelSet(int(i), 0, TBpp8(k.in[i]));
            row16.PixelSet(int(i), 0, TBpp16(k.in[i] * 257));
        }
        CImage8 out8(int(k.out.size()), 1);
        CImage16 out16(int(k.out.size()), 1);
        ASSERT_TRUE(Stretch(&out8, &row8, 0, 0, 3, 1, StretchAverage));
        ASSERT_TRUE(Stretch(&out16, &row16, 0, 0, 3, 1, StretchAverage));
        for (size_t i = 0; i < k.out.size(); ++i) {
            EXPECT_EQ(out8.PixelGet(int(i), 0), k.out[i]) << i;
            EXPECT_EQ(out16.PixelGet(int(i), 0) / 257, k.out[i]) << i;
        }
    }

    // Halving: a 2 x 2 block of 255 with zeros to its right and below keeps 255; the footprint ends on
    // the block's edge and takes nothing from the zeros.
    CImage8 block(4, 4);
    block.Fill(TBpp8(0));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            block.PixelSet(x, y, 255);
    CImage8 half(2, 2);
    ASSERT_TRUE(Stretch(&half, &block, 0, 0, 2, 2, StretchAverage));
    EXPECT_EQ(half.PixelGet(0, 0), 255);
}

TEST(Stretch, OneBitSourcesGiveCoverage)
{
    // Two of four set pixels cover half; a footprint with nothing set is 0. The nearest rule reads the
    // pixel under the footprint's centre, (1, 1) for the first one, as 255.
    CImageTile1 bits(4, 2);
    bits.PixelSet(0, 0, 1);
    bits.PixelSet(1, 1, 1);
    CImage8 out(2, 1);
    ASSERT_TRUE(Stretch(&out, &bits, 0, 0, 2, 1, StretchAverage));
    EXPECT_EQ(out.PixelGet(0, 0), 127);
    EXPECT_EQ(out.PixelGet(1, 0), 0);
    ASSERT_TRUE(Stretch(&out, &bits, 0, 0, 2, 1, StretchNearest));
    EXPECT_EQ(out.PixelGet(0, 0), 255);
    EXPECT_EQ(out.PixelGet(1, 0), 0);
}

TEST(Stretch, ClipsTheRectangleAndHonoursCancel)
{
    const TSources<CImage16> src(5, 5);
    const TBpp16 mark = 4321;
    CImage16 dst(9, 9);
    dst.Fill(mark);
    ASSERT_TRUE(Stretch(&dst, &src.tiled, -3, 2, 6, 100, StretchBilinear));
    CImage16 full(9, 9);
    ASSERT_TRUE(Stretch(&full, &src.tiled, 0, 0, 9, 9, StretchBilinear));
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), (x < 3 && y >= 2) ? full.PixelGet(x, y) : mark) << x << "," << y;

    // A refusing callback stops the stretch: false, the clipped rectangle empty, the rest untouched.
    static int reports;
    reports = 0;
    CCallbackInfo::SetClock([] {
        static uint64_t t = uint64_t(1) << 41;
        return t += 1000;
    });
    dst.Fill(mark);
    EXPECT_FALSE(Stretch(&dst, &src.plain, 1, 1, 4, 4, StretchBicubic, [](CCallbackInfo) {
        ++reports;
        return false;
    }));
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(reports, 1);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), (x >= 1 && x < 5 && y >= 1 && y < 5) ? 0 : mark) << x << "," << y;

    EXPECT_FALSE(Stretch(&dst, &dst, 0, 0, 9, 9, StretchNearest));
    EXPECT_FALSE((Stretch<CImage16, CImage16>(nullptr, &src.plain, 0, 0, 9, 9, StretchNearest)));
}

// Whole multiples map every destination pixel to its source pixel exactly, also past 32768 pixels, where
// a truncated 16.16 step of one third would drift.
TEST(Stretch, WideWholeMultiplesStayExact)
{
    CImageTile8 src(12000, 1);
    for (int x = 0; x < 12000; ++x)
        src.PixelSet(x, 0, TBpp8(x % 251));
    CImage8 dst(36000, 2);
    ASSERT_TRUE(Stretch(&dst, &src, 0, 0, 36000, 2, StretchAverage));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 36000; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), (x / 3) % 251) << x;
}
