/*
 * Fixes the results of the colour helpers: brightness, channel swapping, distances, black, white
 * and grey tests, seeded random colours and the averaging accumulators. Results are exact integers
 * apart from the widened luma, so they also settle rounding, clamping and whether alpha counts. An
 * accumulator is used by calling Add with a pointer for each pixel and then Average, which must
 * also work when nothing was added.
 */
#include "vesk/color/color_convert.h"

#include "vesk/core/numbers.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Takes red first, whereas the TBpp32 constructor takes blue first; the swap happens here so that
// the tables can read as RGB.
TBpp32 Rgb(int r, int g, int b, int a = 255)
{
    return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a));
}

} // namespace

TEST(ColorConvert, Luma)
{
    struct TCase
    {
        TBpp32 c;
        int y, y2, l;
    };
    // For (10, 20, 200) y is a weighted sum, y2 the plain mean 230 / 3 = 76, and l the midpoint of
    // the largest and smallest channel, (200 + 10) / 2 = 105.
    const TCase cases[] = {
        {Rgb(255, 255, 255, 0), 255, 255, 255}, // alpha is ignored
        {Rgb(0, 0, 0), 0, 0, 0},
        {Rgb(255, 0, 0), 76, 85, 127},
        {Rgb(0, 255, 0), 149, 85, 127},
        {Rgb(0, 0, 255), 29, 85, 127},
        {Rgb(10, 20, 200), 37, 76, 105},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ARGB2Y(c.c), c.y) << c.c.Word();
        EXPECT_EQ(ARGB2Y(&c.c), c.y);
        EXPECT_EQ(ARGB2Y2(c.c), c.y2);
        EXPECT_EQ(ARGB2L(c.c), c.l);
        // The deep form uses the same weights on the widened channels.
        EXPECT_NEAR(ARGB2Y(Bpp64(c.c)), c.y * 257, 257);
    }
    EXPECT_EQ(ARGB2Y(TBpp64(65535, 65535, 65535, 0)), 65535);
    EXPECT_EQ(ARGB2Y2(TBpp64(65535, 65535, 65535, 0)), 65535);
    // The cast chooses the TBpp32 overload, as a bare nullptr could match several pointer types. A
    // null pixel has luma 0.
    EXPECT_EQ(ARGB2Y(static_cast<const TBpp32*>(nullptr)), 0);
}

TEST(ColorConvert, RGB2BGRSwapsRedAndBlue)
{
    TBpp32 c = Rgb(1, 2, 3, 4);
    RGB2BGR(c);
    EXPECT_EQ(c, Rgb(3, 2, 1, 4));
    RGB2BGR(&c);
    EXPECT_EQ(c, Rgb(1, 2, 3, 4));
    unsigned int w = 0x11223344u;
    RGB2BGR(&w);
    // The lowest byte and the third one change places; alpha, on top, and green stay. Swapping
    // twice restores the pixel, as the calls above show.
    EXPECT_EQ(w, 0x11443322u);
    RGB2BGR(static_cast<TBpp32*>(nullptr));
}

TEST(ColorConvert, Distances)
{
    const TBpp32 opaqueBlack = Rgb(0, 0, 0), clear = Rgb(0, 0, 0, 0), white = Rgb(255, 255, 255);
    // DistanceM adds the four channel differences and divides by 3, so alpha alone gives 255 / 3 =
    // 85. DistanceM3 leaves alpha out.
    EXPECT_EQ(DistanceM(opaqueBlack, clear), 85);
    EXPECT_EQ(DistanceM3(opaqueBlack, clear), 0);
    EXPECT_EQ(DistanceM(opaqueBlack, white), 255);
    // Sums of 1 and 2 give 1 rather than 0, so slightly different colours do not count as equal.
    EXPECT_EQ(DistanceM(clear, Rgb(0, 0, 0, 1)), 1);
    EXPECT_EQ(DistanceM(clear, Rgb(1, 1, 0, 0)), 1);
    EXPECT_EQ(DistanceM(clear, Rgb(1, 1, 1, 0)), 1);
    EXPECT_EQ(DistanceM(clear, Rgb(2, 2, 2, 0)), 2);
    // The alpha difference pushes the sum beyond 765, which is clamped.
    EXPECT_EQ(DistanceM(clear, white), 255);
    EXPECT_EQ(DistanceM3(clear, white), 255);
    EXPECT_EQ(Distance(opaqueBlack, white), 3 * 255 * 255);
    // Distance on colours is a sum of squares without alpha, 3 * 3 + 4 * 4 = 25. On single
    // channels, below, it is the plain difference, whichever operand is larger.
    EXPECT_EQ(Distance(Rgb(10, 20, 30, 0), Rgb(13, 16, 30, 255)), 25);
    EXPECT_EQ(Distance(TBpp8(10), TBpp8(250)), 240);
    EXPECT_EQ(DistanceM(TBpp8(250), TBpp8(10)), 240);
    // One-bit pixels are measured on the 8-bit scale, so set against clear is 255.
    EXPECT_EQ(Distance(TBpp1(1), TBpp1(0)), 255);
    EXPECT_EQ(DistanceM(TBpp1(1), TBpp1(1)), 0);
    // Mixed pixel types are not compared at all: white against an 8-bit 0 yields 0.
    EXPECT_EQ(Distance(white, TBpp8(0)), 0);
}

TEST(ColorConvert, BlackWhiteAndGreyTests)
{
    EXPECT_TRUE(IsWhite(TBpp32::FromWord(0x00FFFFFFu)));
    EXPECT_TRUE(IsBlack(Rgb(0, 0, 0, 17)));
    EXPECT_FALSE(IsBlack(Rgb(0, 0, 1)));
    EXPECT_TRUE(IsBH(Rgb(255, 255, 255)));
    EXPECT_FALSE(IsBH(Rgb(255, 255, 254)));

    // The odd pixel sits third, so a count of 2 passes and a count of 4 fails although the last
    // pixel is grey again.
    const TBpp32 row[] = {Rgb(5, 5, 5), Rgb(200, 200, 200, 0), Rgb(1, 2, 1), Rgb(9, 9, 9)};
    EXPECT_TRUE(IsGrayscale(row, 2));
    EXPECT_FALSE(IsGrayscale(row, 4));
    EXPECT_TRUE(IsGrayscale(row, 0));
    // With a count of zero or less the row is not needed and the answer is true; a null row with a
    // positive count is false.
    EXPECT_TRUE(IsGrayscale(nullptr, -1));
    EXPECT_FALSE(IsGrayscale(nullptr, 3));
}

TEST(ColorConvert, RandomColoursDrawRedGreenBlue)
{
    NRandSeed(12345);
    // Separate declarators are evaluated left to right, which fixes the draw order. As constructor
    // arguments the calls would have no defined order.
    const int a = NRand(), b = NRand(), c = NRand();
    NRandSeed(12345);
    EXPECT_EQ(Bpp32Random(), Rgb(a & 0xFF, b & 0xFF, c & 0xFF, 255));
    NRandSeed(12345);
    // The same three draws serve the deep form, which keeps 16 bits of each instead of 8. The
    // constructor wants blue first, so the third draw comes first.
    EXPECT_EQ(Bpp64Random(), TBpp64(uint16_t(c), uint16_t(b), uint16_t(a), 65535));
}

TEST(ColorConvert, Accumulators)
{
    // Nothing added: every accumulator gives zero.
    EXPECT_EQ(CBpp64Sum().Average(), TBpp64());
    EXPECT_EQ(CBpp32Sum().Average(), TBpp32());
    EXPECT_EQ(CBpp16Sum().Average(), 0);
    EXPECT_EQ(CBpp8Sum().Average(), 0);
    EXPECT_EQ(CBpp1Sum().Average().v, 0);

    // Colour is alpha-weighted, alpha a plain mean over all pixels.
    CBpp32Sum s32;
    const TBpp32 red = Rgb(255, 0, 0), clearBlue = Rgb(0, 0, 255, 0);
    s32.Add(&red);
    s32.Add(&clearBlue);
    // The transparent blue has weight 0 and leaves the red pure, but it still counts in the alpha
    // mean, 255 / 2 = 127.
    EXPECT_EQ(s32.Average(), Rgb(255, 0, 0, 127));
    // Transparent pixels only: no colour at all.
    CBpp32Sum clearOnly;
    clearOnly.Add(&clearBlue);
    EXPECT_EQ(clearOnly.Average(), TBpp32());

    CBpp64Sum s64;
    const TBpp64 white(65535, 65535, 65535, 65535);
    for (int i = 0; i < 9; ++i)
        s64.Add(&white);
    EXPECT_EQ(s64.Average(), white);

    CBpp1Sum s1;
    const TBpp1 on(1), off(0);
    s1.Add(&on);
    for (int i = 0; i < 99; ++i)
        s1.Add(&off);
    // A one-bit average is no majority vote: one set pixel among 100 gives 1.
    EXPECT_EQ(s1.Average().v, 1);

    CBpp8Sum s8;
    const TBpp8 v8[] = {10, 20, 31};
    for (const TBpp8& v : v8)
        s8.Add(&v);
    EXPECT_EQ(s8.Average(), 20);
    CBpp16Sum s16;
    const TBpp16 v16[] = {65535, 65534};
    for (const TBpp16& v : v16)
        s16.Add(&v);
    // The sum 131069 exceeds 16 bits, and its half, 65534.5, is cut.
    EXPECT_EQ(s16.Average(), 65534);
}

// Large neighbourhoods of bright opaque pixels would overflow 32-bit sums (255 x 255 per pixel).
TEST(ColorConvert, AccumulatorsDoNotOverflow)
{
    CBpp32Sum s32;
    CBpp8Sum s8;
    const TBpp32 white = Rgb(255, 255, 255);
    const TBpp8 full = 255;
    // 70000 pixels give 70000 * 65025 = 4551750000, just past the 32-bit limit of 4294967295.
    // Fewer than about 66052 would not reach it.
    for (int i = 0; i < 70000; ++i) {
        s32.Add(&white);
        s8.Add(&full);
    }
    EXPECT_EQ(s32.Average(), white);
    EXPECT_EQ(s8.Average(), 255);
}
