/*
 * Checks a 16-bit single-channel image: storage, pixel setters with opacity, fills, filters, 2x2
 * averages and blits. Expected values come from plain integer formulas or from small images
 * written out by hand, with Values listing the pixels row by row.
 */
#include "vesk/image/image16.h"

#include "tests/vesk/image/pixel_lists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace vesk;
using vesk_test::Values;

namespace {

} // namespace

TEST(CImage16, SizingAndStorage)
{
    CImage16 img(5, 3);
    EXPECT_EQ(img.RowBytes(), 10);
    EXPECT_TRUE(img.Resize(0, 5));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 5);
    img.Free();
    EXPECT_FALSE(img.HasPixels());
    EXPECT_EQ(img.PixelGet(0, 0), 0);
    // Asks for the size held before Free, so a shortcut for an unchanged size must still notice
    // that the storage is gone.
    EXPECT_TRUE(img.Resize(1, 5));
    EXPECT_TRUE(img.HasPixels());
}

// The opacity rules against the plain formulas over sampled values: the mix and the above rule divide by
// 65535, rounding down, so that the ends are exact and full over full stays full.
TEST(CImage16, OpacityArithmeticMatchesTheFormula)
{
    // 64-bit because 65535 * 65535 does not fit in a signed 32-bit int. The samples crowd around
    // the ends, the byte boundary and the middle, where rounding slips show.
    const int64_t samples[] = {0, 1, 2, 255, 256, 12345, 32767, 32768, 32769, 40000, 65534, 65535};
    CImage16 img(1, 1);
    for (int64_t v : samples)
        for (int64_t p : samples)
            for (int64_t a : samples) {
                const int64_t mix = (v * a + p * (65535 - a)) / 65535;
                img.PixelSetNC(0, 0, TBpp16(p));
                img.PixelSet(0, 0, TBpp16(v), uint16_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), mix) << v << " " << p << " " << a;
                img.PixelSetNC(0, 0, TBpp16(p));
                img.PixelSetDA(0, 0, TBpp16(v), uint16_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), mix) << v << " " << p << " " << a;

                // Opacity scales v first, then the larger value wins: 40000 at 32768 gives 20000,
                // which replaces 12345 but not 32767.
                const int64_t scaled = v * a / 65535;
                img.PixelSetNC(0, 0, TBpp16(p));
                img.PixelSetAbove(0, 0, TBpp16(v), uint16_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), scaled >= p ? scaled : p) << v << " " << p << " " << a;

                img.PixelSetNC(0, 0, TBpp16(p));
                img.PixelSetMix(0, 0, TBpp16(v), uint16_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), mix) << v << " " << p << " " << a;
            }
    img.PixelSetNC(0, 0, 0);
    img.PixelSet(0, 0, 65535, 32768);
    EXPECT_EQ(img.PixelGet(0, 0), 32768);
    img.PixelSetNC(0, 0, 65535);
    img.PixelSet(0, 0, 65535, 32768);
    EXPECT_EQ(img.PixelGet(0, 0), 65535) << "full over full stays full";

    // Above keeps the larger value and below the smaller, so neither 499 nor 501 moves 500.
    img.PixelSetNC(0, 0, 500);
    img.PixelSetAbove(0, 0, 499);
    img.PixelSetBelow(0, 0, 501);
    EXPECT_EQ(img.PixelGet(0, 0), 500);
    img.PixelSetAbove(0, 0, 600);
    img.PixelSetBelow(0, 0, 600);
    EXPECT_EQ(img.PixelGet(0, 0), 600);
    img.PixelSetBelow(0, 0, 7);
    EXPECT_EQ(img.PixelGet(0, 0), 7);

    img.PixelSet(1, 0, 9);
    img.PixelSetMix(-1, 0, 9, 65535);
    EXPECT_EQ(img.PixelGet(0, 0), 7);
}

TEST(CImage16, FillsFiltersAndAverages)
{
    CImage16 img(4, 2);
    img.Fill(TBpp16(1000));
    // Row -1 is cut away, leaving columns 2 and 3 of row 0.
    EXPECT_TRUE(img.Fill(2, -1, 9, 2, TBpp16(40000)));
    EXPECT_EQ(Values(img), std::vector<int>({1000, 1000, 40000, 40000, 1000, 1000, 1000, 1000}));
    EXPECT_FALSE(img.Fill(0, 2, 4, 1, TBpp16(5)));

    // Normal blend of the row fill: (65535 x 32768 + 1000 x 32767) / 65535, rounded down.
    EXPECT_TRUE(img.Fill(0, 1, 1, 1, TBpp16(65535), 32768));
    EXPECT_EQ(img.PixelGet(0, 1), (65535LL * 32768 + 1000LL * 32767) / 65535);

    img.PixelSet(0, 0, 32767);
    img.PixelSet(1, 0, 32768);
    img.PixelSet(2, 0, 0xF0F0);
    // Splits at the middle: 32767 goes to 0, 32768 to 65535.
    EXPECT_TRUE(img.Filter(0, 0, 2, 1, TFilterType(4), 0));
    EXPECT_EQ(img.PixelGet(0, 0), 0);
    EXPECT_EQ(img.PixelGet(1, 0), 65535);
    EXPECT_TRUE(img.Filter(2, 0, 1, 1, TFilterType(2), 0xFFFF));
    EXPECT_EQ(img.PixelGet(2, 0), 0x0F0F);
    EXPECT_TRUE(img.Filter(2, 0, 1, 1, TFilterType(3), 0));
    EXPECT_EQ(img.PixelGet(2, 0), 0xF0F0);
    // This type leaves the pixel alone and still reports true.
    EXPECT_TRUE(img.Filter(TFilterType(7), 0));
    EXPECT_EQ(img.PixelGet(2, 0), 0xF0F0);

    CImage16 block(3, 2);
    const int values[] = {65535, 65535, 7, 65535, 65534, 7};
    for (int i = 0; i < 6; ++i)
        block.PixelSetNC(i % 3, i / 3, TBpp16(values[i]));
    // The sum 262139 needs more than 16 bits; a quarter of it rounds down to 65534. A block that
    // reaches past the right or bottom edge gives 0.
    EXPECT_EQ(block.PixelGetAverage2x2(0, 0), (65535 * 3 + 65534) / 4);
    EXPECT_EQ(block.PixelGetAverage2x2(1, 0), (65535 + 7 + 65534 + 7) / 4);
    EXPECT_EQ(block.PixelGetAverage2x2(2, 0), 0);
    EXPECT_EQ(block.PixelGetAverage2x2(0, 1), 0);
}

TEST(CImage16, BlitsAndFlatness)
{
    CImage16 src(4, 4);
    // No source pixel is 0, so a 0 in dst means untouched.
    for (int i = 0; i < 16; ++i)
        src.PixelSetNC(i % 4, i / 4, TBpp16(1000 * i + 1));
    CImage16 dst(3, 3);
    dst.Fill(TBpp16(0));
    // dst (x, y) takes src (x + 1, y + 2); row 2 would need source row 4, which does not exist.
    EXPECT_TRUE(dst.Blt(-1, -2, &src));
    EXPECT_EQ(dst.PixelGet(0, 0), src.PixelGet(1, 2));
    EXPECT_EQ(dst.PixelGet(2, 1), src.PixelGet(3, 3));
    EXPECT_EQ(dst.PixelGet(0, 2), 0);
    EXPECT_FALSE(dst.Blt(3, 0, &src));

    CImage16 copy(src);
    EXPECT_EQ(Values(copy), Values(src));
    // Copy also takes over the size: dst grows from 3 x 3 to 4 x 4, which the write to (3, 0)
    // below relies on.
    EXPECT_TRUE(dst.Copy(&src));
    EXPECT_EQ(Values(dst), Values(src));

    dst.Fill(TBpp16(65535));
    TBpp16 out = 0;
    EXPECT_TRUE(dst.IsFlat(&out));
    EXPECT_EQ(out, 65535);
    EXPECT_FALSE(dst.NeverFlat());
    // NeverFlat is not the opposite of IsFlat: with (1, 2) changed both report false, and it turns
    // true once (3, 0) differs as well.
    dst.PixelSet(1, 2, 65534);
    EXPECT_FALSE(dst.IsFlat(TBpp16(65535)));
    EXPECT_FALSE(dst.NeverFlat());
    dst.PixelSet(3, 0, 1);
    EXPECT_TRUE(dst.NeverFlat());
}
