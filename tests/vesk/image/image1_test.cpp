/*
 * Checks a packed one-bit image by comparing its raw bytes, its pixel reads and its whole-image
 * queries with values worked out by hand. The tests first fix the storage layout, then lean on it
 * to tell pixels from the spare bits that pad a row's last byte. Many cases start with a
 * whole-image Fill, which also sets or clears those spare bits, whereas pixel writes and rectangle
 * fills leave them alone, and several expectations depend on that difference. The later tests copy
 * bit runs between images and onto a 32-bit colour image, where the request object carries results
 * back to the caller.
 */
#include "vesk/image/image1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vesk/image/image32.h"

#include "tests/vesk/image/pixel_lists.h"

using namespace vesk;
using vesk_test::Values;

namespace {

// Reads storage by linear offset, past all pixel logic, so a test can see spare bits too. Row y
// starts at y x RowBytes(): with two-byte rows, offset 3 is the second byte of row 1.
uint8_t Byte(const CImage1& img, int64_t i)
{
    return img.Pixels()[i];
}

// Sets the pixels of a row from a string of '0' and '1'.
void SetRow(CImage1& img, int y, const char* bits)
{
    // Stops at the string's terminator, so a string shorter than the row leaves the remaining
    // pixels as they were.
    for (int x = 0; bits[x]; ++x)
        img.PixelSet(x, y, TBpp1(bits[x] == '1'));
}

} // namespace

TEST(CImage1, BitPacking)
{
    // Ten pixels take two bytes, which leaves six spare bits in each row and no further padding.
    CImage1 img(10, 2);
    EXPECT_EQ(img.RowBytes(), 2);
    img.Fill(false);
    // Pixel (9, 1) lies in byte 1 x 2 + 9 / 8 = 3 at bit 9 % 8 = 1, hence 0x02: the lowest bit of
    // a byte is its leftmost pixel.
    img.PixelSet(9, 1, 1);
    EXPECT_EQ(Byte(img, 3), 0x02);
    int bit = -1;
    EXPECT_EQ(img.PixelAddress(9, 1, &bit), img.Pixels() + 3);
    EXPECT_EQ(bit, 1);
    // Reset so that a write by the failing call below would show.
    bit = -1;
    EXPECT_EQ(img.PixelAddress(10, 1, &bit), nullptr);
    EXPECT_EQ(bit, -1) << "bit is written only for a pixel inside";
    EXPECT_EQ(img.PixelAddressY(1), img.Pixels() + 2);
    EXPECT_EQ(img.PixelAddressY(2), nullptr);

    img.PixelSet(0, 0, 1);
    EXPECT_EQ(Byte(img, 0), 0x01);
    img.PixelSet(7, 0, 1);
    EXPECT_EQ(Byte(img, 0), 0x81);
    img.PixelSet(0, 0, 2);
    EXPECT_EQ(Byte(img, 0), 0x80) << "only bit 0 of the value counts";
    img.PixelSetNC(8, 0, 1);
    EXPECT_EQ(Byte(img, 1), 0x01);

    CImage1 wide(16, 1);
    wide.Fill(false);
    // The byte form replaces the whole byte that holds the pixel, here 13 / 8 = 1. 0xA5 is
    // 10100101 in binary, so with the lowest bit first pixels 8, 10, 13 and 15 are set.
    wide.PixelSet8(13, 0, 0xA5);
    EXPECT_EQ(Byte(wide, 1), 0xA5);
    EXPECT_EQ(Byte(wide, 0), 0x00);
    EXPECT_EQ(wide.PixelGet(8, 0), 1);
    EXPECT_EQ(wide.PixelGet(9, 0), 0);
    EXPECT_EQ(wide.PixelGet(10, 0), 1);
    EXPECT_EQ(wide.PixelGet8(8, 0), 0xA5);
    EXPECT_EQ(wide.PixelGet8(16, 0), 0);
    EXPECT_EQ(wide.PixelGet(-1, 0), 0);
    // Looped reads wrap both coordinates by the image size 16 x 1: -1 becomes 15, -8 becomes 8, 25
    // becomes 9, and rows 3 and -1 both become 0.
    EXPECT_EQ(wide.PixelGetLoop(-1, 0), wide.PixelGet(15, 0));
    EXPECT_EQ(wide.PixelGetLoop(-8, 3), 1);
    EXPECT_EQ(wide.PixelGetLoop(25, -1), 0);
}

TEST(CImage1, SettersWithOpacityAndLogic)
{
    CImage1 img(3, 1);
    img.Fill(false);
    // A bit cannot be partly covered, so opacity acts as a switch: 127 leaves the pixel alone and
    // 128 writes the value, whether that value is 1 or 0.
    img.PixelSetDA(0, 0, 1, 127);
    EXPECT_EQ(img.PixelGet(0, 0), 0);
    img.PixelSetDA(0, 0, 1, 128);
    EXPECT_EQ(img.PixelGet(0, 0), 1);
    img.PixelSetDA(0, 0, 0, 127);
    EXPECT_EQ(img.PixelGet(0, 0), 1);
    img.PixelSetDA(0, 0, 0, 255);
    EXPECT_EQ(img.PixelGet(0, 0), 0);

    img.PixelSet(1, 0, 1, 0);
    EXPECT_EQ(img.PixelGet(1, 0), 1) << "a bit ignores the opacity";

    img.Fill(false);
    // On bits, Above acts as a logical or and Below as a logical and: a set pixel survives Above
    // with 0, and Below with 0 clears it.
    img.PixelSetAbove(0, 0, 0);
    EXPECT_EQ(img.PixelGet(0, 0), 0);
    img.PixelSetAbove(0, 0, 1);
    EXPECT_EQ(img.PixelGet(0, 0), 1);
    img.PixelSetAbove(0, 0, 0);
    EXPECT_EQ(img.PixelGet(0, 0), 1);
    img.PixelSetBelow(0, 0, 1);
    EXPECT_EQ(img.PixelGet(0, 0), 1);
    img.PixelSetBelow(0, 0, 0);
    EXPECT_EQ(img.PixelGet(0, 0), 0);

    // With an opacity argument, Above again needs at least 128 before a 1 takes effect.
    img.PixelSetAbove(2, 0, 1, 127);
    EXPECT_EQ(img.PixelGet(2, 0), 0);
    img.PixelSetAbove(2, 0, 1, 128);
    EXPECT_EQ(img.PixelGet(2, 0), 1);
    img.PixelSetAbove(2, 0, 0, 255);
    EXPECT_EQ(img.PixelGet(2, 0), 1) << "the larger coverage is kept";
    img.PixelSetMix(2, 0, 0, 255);
    EXPECT_EQ(img.PixelGet(2, 0), 1);
}

TEST(CImage1, RectangleFillKeepsNeighbouringBits)
{
    CImage1 img(13, 3);
    img.Fill(false);
    // The rectangle covers columns 3 to 10 and, cut at the bottom edge, rows 1 and 2. Columns 3 to
    // 7 are the upper five bits of a row's first byte (0xF8), columns 8 to 10 the lower three of
    // its second (0x07).
    EXPECT_TRUE(img.Fill(3, 1, 8, 5, 1));
    EXPECT_EQ(Byte(img, 2), 0xF8);
    EXPECT_EQ(Byte(img, 3), 0x07);
    EXPECT_EQ(Byte(img, 4), 0xF8);
    EXPECT_EQ(Byte(img, 0), 0x00);
    EXPECT_TRUE(img.Fill(-2, 0, 20, 3, 2)) << "only the value 1 sets";
    EXPECT_TRUE(img.IsNull());

    // The spare bits of a row's last byte are not touched by a rectangle that reaches the right edge.
    img.Fill(true);
    // The fill before this call set the three spare bits as well. Clearing 13 columns leaves bits
    // 5 to 7 of the second byte, 0xE0, and IsNull must still hold because it judges pixels, not
    // bytes.
    EXPECT_TRUE(img.Fill(0, 0, 13, 3, 0));
    EXPECT_EQ(Byte(img, 1), 0xE0);
    EXPECT_TRUE(img.IsNull());
    // A rectangle with nothing inside the image, or with zero width, reports false.
    EXPECT_FALSE(img.Fill(13, 0, 1, 1, 1));
    EXPECT_FALSE(img.Fill(0, 0, 0, 1, 1));

    img.Fill(2);
    EXPECT_TRUE(img.IsNull()) << "Fill(v) takes bit 0 of an integer value";
    img.Fill(TBpp1(1));
    EXPECT_TRUE(img.IsFlat(1));
}

// Coverage of a 2 x 2 block: set pixels x 64, four giving 255; rows and columns outside count as clear.
TEST(CImage1, TwoByTwoCoverage)
{
    // One row of the table: the two image rows as bit strings, the top left corner of the block,
    // and the expected coverage.
    struct Case
    {
        const char* row0;
        const char* row1;
        int x, y;
        int coverage;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", 0, 0, 0},
        {"1000000000000000", "0000000000000000", 0, 0, 64},
        {"0100000000000000", "0100000000000000", 0, 0, 128},
        {"1100000000000000", "0100000000000000", 0, 0, 192},
        {"1100000000000000", "1100000000000000", 0, 0, 255},
        {"1111111111111111", "1111111111111111", 2, 0, 255},
        {"0000001100000000", "0000000100000000", 6, 0, 192},
        {"0011000000000000", "0000000000000000", 2, 0, 128},
        {"0000000110000000", "0000000010000000", 7, 0, 192},  // the pair spans two bytes
        {"1111111111111111", "1111111111111111", 15, 0, 128}, // the column right of the image is clear
        {"1010000000000000", "1100000000000000", 0, 1, 128},  // the row below the image is clear
        {"1100000000000000", "1100000000000000", 0, -1, 128}, // so is the row above
        {"1100000000000000", "1100000000000000", 16, 0, 0},
        {"1100000000000000", "1100000000000000", -2, 0, 0},
    };
    for (const Case& c : cases) {
        CImage1 img(16, 2);
        img.Fill(false);
        SetRow(img, 0, c.row0);
        SetRow(img, 1, c.row1);
        EXPECT_EQ(img.PixelGetAverage2x2(c.x, c.y), c.coverage) << c.row0 << "/" << c.row1 << " at " << c.x;
        // The unclipped form is asked just where all four pixels lie inside the 16 x 2 image,
        // since it is given no chance to treat outside columns or rows as clear.
        if (c.x >= 0 && c.x < 15 && c.y == 0) {
            EXPECT_EQ(img.PixelGetAverage2x2NC(c.x, c.y), c.coverage) << c.row0 << "/" << c.row1;
        }
    }

    // At the right edge of an odd width, the spare bit beside the last pixel is not a pixel.
    CImage1 odd(9, 2);
    // The fill also sets the spare bit next to pixel 8. Counting it would give 255 here; the two
    // real pixels of the column give 2 x 64 = 128.
    odd.Fill(true);
    EXPECT_EQ(odd.PixelGetAverage2x2(8, 0), 128);
    odd.PixelSet(8, 1, 0);
    EXPECT_EQ(odd.PixelGetAverage2x2(8, 0), 64);
}

TEST(CImage1, FlatnessLeavesSpareBitsOut)
{
    // Two images with equal pixels but unlike spare bits: the whole-image fill sets them, painting
    // pixel by pixel does not. Comparing whole bytes would wrongly call them different.
    CImage1 filled(9, 1);
    filled.Fill(1);
    CImage1 painted(9, 1);
    painted.Fill(0);
    for (int x = 0; x < 9; ++x)
        painted.PixelSet(x, 0, 1);
    ASSERT_EQ(Byte(painted, 1), 0x01) << "the seven spare bits stay clear";
    EXPECT_TRUE(filled.IsFlat(1));
    EXPECT_TRUE(painted.IsFlat(1));
    EXPECT_TRUE(painted.IsFlat());
    TBpp1 out = 0;
    EXPECT_TRUE(painted.IsFlat(&out));
    EXPECT_EQ(out, 1);
    EXPECT_TRUE(filled.IsSame(&painted));
    EXPECT_TRUE(painted.IsSame(&filled));

    for (int x = 0; x < 9; ++x)
        filled.PixelSet(x, 0, 0);
    EXPECT_TRUE(filled.IsNull()) << "cleared pixels over set spare bits";
    EXPECT_TRUE(filled.IsFlat(0));
    EXPECT_FALSE(filled.IsSame(&painted));

    // Pixel 8 sits in the partly used last byte and pixel 0 in the full byte before it, so both
    // places where a flat test can miss a difference are tried.
    painted.PixelSet(8, 0, 0);
    EXPECT_FALSE(painted.IsFlat(1));
    EXPECT_FALSE(painted.IsFlat());
    painted.PixelSet(8, 0, 1);
    painted.PixelSet(0, 0, 0);
    EXPECT_FALSE(painted.IsFlat(1));

    // Several rows with spare bits: a difference in any row's pixels is found, spare bits are not.
    CImage1 a(12, 3);
    CImage1 b(12, 3);
    a.Fill(true);
    // Clearing first and then filling by rectangle leaves b's four spare bits per row clear, while
    // a has them set.
    b.Fill(false);
    b.Fill(0, 0, 12, 3, 1);
    EXPECT_TRUE(a.IsSame(&b));
    EXPECT_TRUE(b.IsFlat(1));
    b.PixelSet(11, 2, 0);
    EXPECT_FALSE(a.IsSame(&b));
    EXPECT_FALSE(b.IsFlat(1));
    b.PixelSet(11, 2, 1);
    b.PixelSet(3, 1, 0);
    EXPECT_FALSE(a.IsSame(&b));

    CImage1 other(12, 4);
    other.Fill(true);
    EXPECT_FALSE(a.IsSame(&other));
    EXPECT_FALSE(a.IsSame(nullptr));

    // NeverFlat is a quick probe, not a full scan: true proves that pixels differ, false proves
    // nothing. A lone centre pixel goes unnoticed, a differing corner is found, and a single-row
    // image answers false even though its ends differ.
    CImage1 corners(5, 5);
    corners.Fill(false);
    corners.PixelSet(2, 2, 1);
    EXPECT_FALSE(corners.NeverFlat());
    corners.PixelSet(4, 0, 1);
    EXPECT_TRUE(corners.NeverFlat());
    CImage1 line(40, 1);
    line.Fill(false);
    line.PixelSet(39, 0, 1);
    EXPECT_FALSE(line.NeverFlat());
}

TEST(CImage1, BlitsCopyBitRuns)
{
    CImage1 src(11, 2);
    src.Fill(false);
    SetRow(src, 0, "10110011101");
    SetRow(src, 1, "01001100010");
    CImage1 dst(20, 3);
    dst.Fill(true);
    // Source bits start at offset 3 of a byte and land at offset 13 % 8 = 5, and both runs cross a
    // byte boundary, so the bits must be shifted and not just copied as bytes.
    EXPECT_TRUE(dst.Blt(13, 1, &src, 3, 0, 6, 2));
    std::vector<int> expected(20 * 3, 1);
    const char* rows[] = {"10011101", "01100010"};
    // The strings hold the source rows from column 3 on, of which the first six characters are
    // used.
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 6; ++k)
            expected[(1 + r) * 20 + 13 + k] = rows[r][k] - '0';
    EXPECT_EQ(Values(dst), expected);

    CImage1 copy(src);
    EXPECT_TRUE(copy.IsSame(&src));
    CImage1 other(3, 3);
    // Copy takes over the size as well as the pixels; IsSame would fail if the image stayed 3 x 3.
    EXPECT_TRUE(other.Copy(src));
    EXPECT_TRUE(other.IsSame(&src));
    EXPECT_FALSE(dst.Blt(20, 0, &src));
    EXPECT_FALSE(dst.Blt(0, -2, &src));
}

// The blit of a one-bit image onto a colour image with the default (copy) kernel: set bits take the colour,
// clear bits become transparent black; every composited row grows the dirty rectangle.
TEST(CImage1, BlitOntoColourImageRecordsDirtyRows)
{
    CImage1 src(10, 3);
    src.Fill(false);
    SetRow(src, 0, "1100000000");
    SetRow(src, 1, "0011000000");
    SetRow(src, 2, "0000110001");
    CImage32 dst(8, 8);
    dst.Fill(TBpp32(9, 9, 9, 9));

    CBltInfo<TBpp32> info;
    info.color = TBpp32(10, 20, 30, 255);
    // Nine columns are asked for, but the destination has room for four from column 4 on.
    EXPECT_TRUE(vesk::Blt(&info, &dst, 4, 2, &src, 1, 0, 9, 3));
    // Clipped to columns 4 ... 7 (source 1 ... 4) and rows 2 ... 4.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const TBpp32 p = dst.PixelGet(x, y);
            if (x < 4 || y < 2 || y > 4) {
                EXPECT_EQ(p.Word(), TBpp32(9, 9, 9, 9).Word()) << x << "," << y;
                continue;
            }
            // Maps a destination pixel back to its source: the blit put source (1, 0) at
            // destination (4, 2).
            const bool set = src.PixelGet(x - 4 + 1, y - 2) == 1;
            EXPECT_EQ(p.Word(), set ? info.color.Word() : 0u) << x << "," << y;
        }
    EXPECT_EQ(info.dirty.x, 4);
    EXPECT_EQ(info.dirty.y, 2);
    // The recorded width is the four clipped columns plus two, so the rectangle ends at column 10,
    // beyond the 8-pixel image. Do not use it as image bounds without clipping.
    EXPECT_EQ(info.dirty.width, 4 + 2);
    EXPECT_EQ(info.dirty.height, 3);
    // The request also keeps the position reached: the first column written and the last row
    // composited.
    EXPECT_EQ(info.x, 4);
    EXPECT_EQ(info.y, 4);

    // Nothing overlaps: false, and the request is left as it was.
    CBltInfo<TBpp32> missed;
    // The first call starts right of the destination, the second below the last source row.
    EXPECT_FALSE(vesk::Blt(&missed, &dst, 8, 0, &src, 0, 0, 10, 3));
    EXPECT_FALSE(vesk::Blt(&missed, &dst, 0, 0, &src, 0, 3, 10, 3));
    EXPECT_TRUE(missed.dirty.IsNull());
    EXPECT_EQ(missed.y, 0);

    // The dirty rectangle accumulates over calls.
    EXPECT_TRUE(vesk::Blt(&info, &dst, 0, 6, &src, 0, 0, 2, 1));
    // The union spans columns 0 to 10, where the right edge still comes from the first blit, and
    // rows 2 to 6, giving height 5.
    EXPECT_EQ(info.dirty.x, 0);
    EXPECT_EQ(info.dirty.y, 2);
    EXPECT_EQ(info.dirty.width, 10);
    EXPECT_EQ(info.dirty.height, 5);
}
