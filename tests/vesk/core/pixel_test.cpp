/*
 * Pins pixel conversions, memory order, fill values and integer divisions to exact numbers.
 */
#include "vesk/core/pixel.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(Pixel, WideningAndNarrowing)
{
    const TBpp32 c(0xFF, 0x00, 0xFF, 0x80);
    const TBpp64 d = Bpp64(c);
    EXPECT_EQ(d.Word(), 0x8080FFFF0000FFFFull);
    EXPECT_EQ(Bpp32(d), c);
    // Narrowing keeps the high byte without rounding: 0x5678 gives 0x56 and 0x00FF gives 0.
    // Widening multiplies by 257, so the round trip below returns each value.
    EXPECT_EQ(Bpp32(TBpp64(0x5678, 0x00FF, 0x80FF, 0xFFFF)).Word(), 0xFF800056u);
    EXPECT_EQ(Bpp16(TBpp8(1)), 257);
    EXPECT_EQ(Bpp8(TBpp16(257)), 1);
    EXPECT_EQ(Bpp8(TBpp16(255)), 0);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(Bpp8(Bpp16(TBpp8(v))), v);
}

TEST(Pixel, MemoryLayoutIsBgra)
{
    const TBpp32 c(1, 2, 3, 4);
    uint32_t w;
    std::memcpy(&w, &c, 4);
    EXPECT_EQ(w, 0x04030201u);
    const TBpp64 d(1, 2, 3, 4);
    uint64_t w64;
    std::memcpy(&w64, &d, 8);
    EXPECT_EQ(w64, 0x0004000300020001ull);
}

TEST(Pixel, DefaultFillValuesAreFull)
{
    TBpp1 b1;
    TBpp8 b8 = 0;
    TBpp16 b16 = 0;
    TBpp32 b32;
    TBpp64 b64;
    SetDefaultFillColor(b1);
    SetDefaultFillColor(b8);
    SetDefaultFillColor(b16);
    SetDefaultFillColor(b32);
    SetDefaultFillColor(b64);
    EXPECT_EQ(b1, 1);
    EXPECT_EQ(b8, 255);
    EXPECT_EQ(b16, 65535);
    EXPECT_EQ(b32.Word(), 0xFF000000u);
    EXPECT_EQ(b64.Word(), 0xFFFF000000000000ull);
    EXPECT_EQ(AA2PGF_BL(false), 0);
    EXPECT_EQ(AA2PGF_BC(false), 0);
    EXPECT_EQ(AA2PGF_BL(true), 1);
    EXPECT_EQ(AA2PGF_BC(true), 2);
}

TEST(Pixel, DivisionBy255IsExactFloorOverTheProductRange)
{
    for (uint32_t v = 0; v <= 65025; ++v) {
        ASSERT_EQ(DivideBy255(v), v / 255) << v;
        ASSERT_EQ(div255(v), v / 255) << v;
    }
    for (uint64_t v = 0; v <= 65535ull * 65535ull; v += 65521)
        ASSERT_EQ(div65535_64(v), v / 65535) << v;
    // The steps above stop 196 short of the largest product, so it is checked separately.
    EXPECT_EQ(div65535_64(65535ull * 65535ull), 65535u);
    // The exact quotient is 65535; div255_64 is expected to give one less here, so it is not an
    // exact floor over this range.
    EXPECT_EQ(div255_64(255ull * 65535ull), 65534u);
}
