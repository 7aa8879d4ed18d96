/*
 * Checks the 8-bit image call by call against hand-worked values and plain formulas, then compares
 * the image depths with each other. For that comparison, overloads named alike for each image type
 * let one template run an operation on a cleared image and record which pixels it touched; the
 * 32-bit colour image supplies the reference. The last test covers memory that is mapped only
 * while locked, and it runs in a process of its own because that mode cannot change after the
 * first image allocation.
 */
#include "vesk/image/image8.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "vesk/memory/image_memory.h"

#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"

#include "tests/vesk/image/pixel_lists.h"

using namespace vesk;
using vesk_test::Values;

namespace {

// Whether the pixel pointer lies inside the image object itself (the one-pixel inline store).
template <class TImage> bool OnInlineStore(const TImage& img)
{
    // The addresses are compared as bytes over a half-open range, so a block starting right behind
    // the object counts as outside.
    const auto* p = reinterpret_cast<const unsigned char*>(img.Pixels());
    const auto* o = reinterpret_cast<const unsigned char*>(&img);
    return p >= o && p < o + sizeof(img);
}

// An image whose pixel (x, y) holds 16 y + x + 1 (never 0).
CImage8 Numbered(int w, int h)
{
    // Values are distinct for widths up to 16 and fit in 8 bits for up to 15 rows; the 10 x 10
    // image ends at 154. Because 0 does not occur, a pixel read as outside cannot be mistaken for
    // a stored one.
    CImage8 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.PixelSet(x, y, TBpp8(16 * y + x + 1));
    return img;
}

} // namespace

TEST(CImage8, SizingAndStorage)
{
    CImage8 fresh;
    EXPECT_EQ(fresh.Width(), 1);
    EXPECT_EQ(fresh.Height(), 1);
    EXPECT_TRUE(OnInlineStore(fresh));
    EXPECT_TRUE(fresh.Resize(1, 1));
    EXPECT_TRUE(OnInlineStore(fresh)) << "a 1 x 1 image that never held a block allocates nothing";
    EXPECT_TRUE(fresh.Resize(-3, -3));
    EXPECT_TRUE(OnInlineStore(fresh));

    CImage8 img(4, 3);
    EXPECT_EQ(img.RowBytes(), 4);
    // Each dimension is raised to 1 on its own: a width of 0 becomes 1 while the height of 5
    // stays.
    EXPECT_TRUE(img.Resize(0, 5));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 5);
    EXPECT_TRUE(img.Resize(-3, -3));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 1);
    EXPECT_TRUE(img.HasPixels());
    EXPECT_FALSE(OnInlineStore(img)) << "once an image held a block, 1 x 1 gets a one-pixel block";

    // After Free the size stays; reads behave as outside, writes are ignored; a Resize to the same size
    // gives the image pixels again.
    img.Resize(6, 2);
    img.Free();
    EXPECT_FALSE(img.HasPixels());
    EXPECT_EQ(img.Width(), 6);
    img.PixelSet(1, 1, 9);
    EXPECT_EQ(img.PixelGet(1, 1), 0);
    EXPECT_EQ(img.PixelAddress(1, 1), nullptr);
    EXPECT_FALSE(img.Fill(0, 0, 6, 2, TBpp8(5)));
    EXPECT_TRUE(img.IsNull());
    EXPECT_TRUE(img.Resize(6, 2));
    ASSERT_TRUE(img.HasPixels());
    img.Fill(TBpp8(3));
    EXPECT_TRUE(img.IsFlat(TBpp8(3)));
}

// A refused allocation leaves a 1 x 1 image of value 0 and a false result, on every depth. The address
// sanitizer aborts on such requests instead of refusing them, so these checks run only without it.
template <class TImage> void ExpectRefusal()
{
    // Starting from a real 8 x 8 block makes sure the refused request also has to give up old
    // pixels and an old size.
    TImage img(8, 8);
    // For 8-byte pixels the byte count is about 3.7e19, more than 64 bits can hold, so a size
    // computed with wrap-around could look small enough to grant.
    EXPECT_FALSE(img.Resize(INT_MAX, INT_MAX));
    EXPECT_EQ(img.Width(), 1);
    EXPECT_EQ(img.Height(), 1);
    EXPECT_TRUE(img.HasPixels());
    // The braces value-initialise whatever PixelGet returns, giving zero for the integer pixels
    // and the colour struct alike, so one template serves each depth.
    EXPECT_TRUE(img.IsFlat(decltype(img.PixelGet(0, 0)){}));
    EXPECT_TRUE(img.Resize(3, 3)) << "the image recovers with the next size that fits";
    // A constructor has no result to return, so the 1 x 1 size is how a caller learns of the
    // refusal.
    TImage huge(INT_MAX, INT_MAX);
    EXPECT_EQ(huge.Width(), 1);
    EXPECT_EQ(huge.Height(), 1);
}

TEST(CImage8, RefusedMemoryLeavesOnePixel)
{
    CImage8 img(8, 8);
    img.Fill(TBpp8(9));
    EXPECT_FALSE(img.Resize(INT_MAX, INT_MAX));
    // The earlier fill with 9 makes this meaningful: the remaining pixel must be reset, not
    // inherited.
    EXPECT_EQ(img.PixelGet(0, 0), 0);
    img.PixelSet(0, 0, 7);
    EXPECT_EQ(img.PixelGet(0, 0), 7);
    ExpectRefusal<CImage8>();
    ExpectRefusal<CImage16>();
    ExpectRefusal<CImage1>();
    ExpectRefusal<CImage64>();
}

TEST(CImage8, ClippedAccessIgnoresOutsideCoordinates)
{
    CImage8 img(5, 4);
    img.Fill(TBpp8(0));
    // The first four points lie one step past each edge. INT_MIN is there for arithmetic done
    // before the range test, which could overflow.
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{-1, 0}, {5, 0}, {0, 4}, {0, -1}, {INT_MIN, 2}}) {
        img.PixelSet(x, y, 200);
        img.PixelSet(x, y, 200, 128);
        img.PixelSetAbove(x, y, 200);
        img.PixelSetAbove(x, y, 200, 255);
        EXPECT_EQ(img.PixelGet(x, y), 0);
        EXPECT_EQ(img.PixelAddress(x, y), nullptr);
    }
    EXPECT_TRUE(img.IsNull());
    // The x argument does not move the result: the address for (3, 2) is the start of row 2. A row
    // outside the image gives null.
    EXPECT_EQ(img.CacheMT(0, 4), nullptr);
    EXPECT_EQ(img.CacheMT(3, 2), img.PixelAddress(0, 2));
}

// The opacity rules against the plain formula with a true division, over sampled values.
TEST(CImage8, OpacityArithmeticMatchesTheFormula)
{
    // The samples include both ends, the middle and the neighbours of 64, 100 and 128, so that
    // errors of one step in a fast division show up. That makes 2744 combinations.
    const int samples[] = {0, 1, 2, 63, 64, 99, 100, 101, 127, 128, 129, 200, 254, 255};
    CImage8 img(1, 1);
    for (int v : samples)
        for (int p : samples)
            for (int a : samples) {
                // For v = 200, p = 100, a = 128 this is 38300 / 255 = 150, rounded down. At 255
                // both branches give v.
                const int mix = a == 255 ? v : (v * a + p * (255 - a)) / 255;
                img.PixelSetNC(0, 0, TBpp8(p));
                img.PixelSet(0, 0, TBpp8(v), uint8_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), mix) << v << " " << p << " " << a;

                img.PixelSetNC(0, 0, TBpp8(p));
                // An 8-bit pixel has no separate alpha to composite onto, so DA has to agree with
                // PixelSet.
                img.PixelSetDA(0, 0, TBpp8(v), uint8_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), (v * a + p * (255 - a)) / 255) << v << " " << p << " " << a;

                const int scaled = v * a / 255;
                // Each write below changes the pixel in place, so p is stored again before the
                // next one is tried.
                img.PixelSetNC(0, 0, TBpp8(p));
                img.PixelSetAbove(0, 0, TBpp8(v), uint8_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), scaled >= p ? scaled : p) << v << " " << p << " " << a;

                img.PixelSetNC(0, 0, TBpp8(p));
                img.PixelSetMix(0, 0, TBpp8(v), uint8_t(a));
                ASSERT_EQ(img.PixelGet(0, 0), p) << "mixing changes nothing on 8-bit images";
            }
    img.PixelSetNC(0, 0, 0);
    img.PixelSet(0, 0, 255, 128);
    EXPECT_EQ(img.PixelGet(0, 0), 128);
    // 200 x 128 / 255 is 100 after rounding down, so a stored 99 gives way and 101 stays.
    img.PixelSetNC(0, 0, 99);
    img.PixelSetAbove(0, 0, 200, 128);
    EXPECT_EQ(img.PixelGet(0, 0), 100);
    img.PixelSetNC(0, 0, 101);
    img.PixelSetAbove(0, 0, 200, 128);
    EXPECT_EQ(img.PixelGet(0, 0), 101);

    // Without an opacity the values are compared directly: Above keeps the larger and Below the
    // smaller, so neither 49 nor 51 moves the 50.
    img.PixelSetNC(0, 0, 50);
    img.PixelSetAbove(0, 0, 49);
    img.PixelSetBelow(0, 0, 51);
    EXPECT_EQ(img.PixelGet(0, 0), 50);
    img.PixelSetAbove(0, 0, 60);
    EXPECT_EQ(img.PixelGet(0, 0), 60);
    img.PixelSetBelow(0, 0, 10);
    EXPECT_EQ(img.PixelGet(0, 0), 10);
}

TEST(CImage8, WrappedAndBlockReads)
{
    // 3 x 5 and 4 x 8 cover sizes that are not powers of two and sizes that are, since wrapping by
    // bit mask would work just for the latter.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{3, 5}, {4, 8}}) {
        const CImage8 img = Numbered(w, h);
        EXPECT_EQ(img.PixelGetLoop(-1, -1), img.PixelGet(w - 1, h - 1)) << w;
        EXPECT_EQ(img.PixelGetLoop(w, 2 * h + 1), img.PixelGet(0, 1)) << w;
        // For w = 3, x is -5 and must wrap to 1. The C++ remainder of -5 by 3 is -2, so negative
        // coordinates need a correction after the division.
        EXPECT_EQ(img.PixelGetLoop(-w - 2, -3 * h), img.PixelGet(w - 2, 0)) << w;
    }

    CImage8 img(3, 3);
    // The rows are 10 11 50, 12 13 60 and 70 80 90. The top left block sums to 46, and 46 / 4 is
    // rounded down to 11.
    const int values[] = {10, 11, 50, 12, 13, 60, 70, 80, 90};
    for (int i = 0; i < 9; ++i)
        img.PixelSetNC(i % 3, i / 3, TBpp8(values[i]));
    EXPECT_EQ(img.PixelGetAverage2x2(0, 0), 11);
    EXPECT_EQ(img.PixelGetAverage2x2NC(0, 0), 11);
    EXPECT_EQ(img.PixelGetAverage2x2(2, 0), 0);
    EXPECT_EQ(img.PixelGetAverage2x2(-1, 0), 0);
    EXPECT_EQ(img.PixelGetAverage2x2(0, 2), 0);
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(0, 0), 11);
    // At the last column the clamped form returns the pixel alone: 50, not 55 as an average with
    // the 60 below would give. x = 8 is pulled back to column 2, but a negative x still reads 0.
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(2, 0), 50);
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(8, 0), 50);
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(1, 2), 80);
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(-1, 0), 0);

    TBpp8 a, b, c, d;
    // The outputs come in the order top left, top right, bottom left, bottom right, and each one
    // outside the image is 0 on its own. That is why (-1, -1) still finds the 10 in the last
    // place.
    img.PixelGet2x2(1, 1, a, b, c, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({13, 60, 80, 90}));
    img.PixelGet2x2(2, 2, a, b, c, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({90, 0, 0, 0}));
    img.PixelGet2x2(-1, -1, a, b, c, d);
    EXPECT_EQ(std::vector<int>({a, b, c, d}), std::vector<int>({0, 0, 0, 10}));
}

TEST(CImage8, FillsClipAndBlend)
{
    CImage8 img(6, 4);
    img.Fill(TBpp8(10));
    // Columns -2 to 1 and rows -1 to 1 are clipped to the 2 x 2 block at the origin.
    EXPECT_TRUE(img.Fill(-2, -1, 4, 3, TBpp8(200)));
    EXPECT_EQ(Values(img), std::vector<int>({200, 200, 10, 10, 10, 10, 200, 200, 10, 10, 10, 10, //
                                             10,  10,  10, 10, 10, 10, 10,  10,  10, 10, 10, 10}));
    EXPECT_FALSE(img.Fill(6, 0, 3, 3, TBpp8(1)));
    EXPECT_FALSE(img.Fill(0, 0, 0, 3, TBpp8(1)));
    // Columns -3 to -1 stop just short of the image. An empty intersection is reported as false,
    // like the empty width above.
    EXPECT_FALSE(img.Fill(-3, 0, 3, 3, TBpp8(1)));

    // Normal blend at half opacity: (255 x 128 + 10 x 127) / 255 = 132, rounded down.
    EXPECT_TRUE(img.Fill(TBpp8(255), 128));
    EXPECT_EQ(img.PixelGet(3, 3), 132);
    // These pixels held 200 and not 10, so they come out as 58040 / 255 = 227.
    EXPECT_EQ(img.PixelGet(0, 0), (255 * 128 + 200 * 127) / 255);

    // The request form with the above kernel keeps the larger value.
    img.Fill(TBpp8(0));
    img.PixelSet(1, 1, 250);
    // The request sets a type and a colour but no rectangle, and the fill is expected to cover the
    // whole image.
    CBltInfo<TBpp8> above;
    above.type = TBltType(58);
    above.color = 100;
    EXPECT_TRUE(img.Fill(&above));
    EXPECT_EQ(img.PixelGet(1, 1), 250);
    EXPECT_EQ(img.PixelGet(0, 0), 100);
}

TEST(CImage8, FilterTypes)
{
    struct Case
    {
        int type;
        int before, v, after;
    };
    // With 0xCC and 0xAA, types 0 to 2 give and, or and exclusive or; type 3 inverts and type 4
    // splits between 127 and 128 into 0 and 255. Types 5 and 9 leave the pixel as it is, yet
    // Filter returns true for them too.
    const Case cases[] = {
        {0, 0xCC, 0xAA, 0x88}, {1, 0xCC, 0xAA, 0xEE}, {2, 0xCC, 0xAA, 0x66}, {3, 0xCC, 0x00, 0x33},
        {4, 127, 0, 0},        {4, 128, 0, 255},      {5, 0xCC, 0xAA, 0xCC}, {9, 0xCC, 0xAA, 0xCC},
    };
    for (const Case& c : cases) {
        CImage8 img(3, 2);
        img.Fill(TBpp8(7));
        img.PixelSet(1, 1, TBpp8(c.before));
        // The 5 x 5 rectangle runs past the 3 x 2 image and is cut to columns 1 to 2 of row 1,
        // which leaves (0, 1) as the witness for the outside.
        EXPECT_TRUE(img.Filter(1, 1, 5, 5, TFilterType(c.type), TBpp8(c.v))) << c.type;
        EXPECT_EQ(img.PixelGet(1, 1), c.after) << c.type;
        EXPECT_EQ(img.PixelGet(0, 1), 7) << "outside the rectangle, type " << c.type;
        EXPECT_FALSE(img.Filter(3, 0, 1, 1, TFilterType(c.type), TBpp8(c.v))) << c.type;
    }
}

TEST(CImage8, HorizontalSpans)
{
    CImage8 img(12, 3);
    img.Fill(TBpp8(0));
    // The ends may come in either order and both are included, so 10 and 3 paint eight pixels.
    EXPECT_TRUE(img.DrawXLine(10, 3, 1, 255, 255));
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(img.PixelGet(x, 1), x >= 3 && x <= 10 ? 255 : 0) << x;
    EXPECT_TRUE(img.DrawXLine(-5, 2, 0, 90, 255));
    EXPECT_EQ(img.PixelGet(2, 0), 90);
    EXPECT_EQ(img.PixelGet(3, 0), 0);
    // A span wholly to the right, wholly to the left or on a row outside the image paints nothing
    // and returns false.
    EXPECT_FALSE(img.DrawXLine(12, 15, 2, 90, 255));
    EXPECT_FALSE(img.DrawXLine(-4, -1, 2, 90, 255));
    EXPECT_FALSE(img.DrawXLine(0, 5, 3, 90, 255));
    EXPECT_TRUE(img.DrawXLine(0, 0, 2, 200, 128));
    EXPECT_EQ(img.PixelGet(0, 2), 200 * 128 / 255);
    EXPECT_EQ(img.PixelGet(1, 2), 0);

    // Anti-aliased ends: from 2.5 to 5.25 the first pixel is half covered, the last a quarter.
    img.Fill(TBpp8(0));
    // Pixel n covers the stretch from n to n + 1. Half of 255 is 127.5 and appears as 128 at the
    // start, a quarter is 63.75 and appears as 63 at the end, so the two ends round differently.
    EXPECT_TRUE(img.DrawXLineAA(5.25, 2.5, 2, 255, 255));
    const std::vector<int> row = {0, 0, 128, 255, 255, 63, 0, 0, 0, 0, 0, 0};
    for (int x = 0; x < 12; ++x)
        EXPECT_EQ(img.PixelGet(x, 2), row[x]) << x;
    EXPECT_FALSE(img.DrawXLineAA(1.0, 3.0, -1, 255, 255));
}

TEST(CImage8, BlitsCopyAndClip)
{
    const CImage8 src = Numbered(10, 10);
    CImage8 dst(20, 20);
    dst.Fill(TBpp8(0));
    // Cutting three columns on the left must shift the source by three as well: column 0 receives
    // source column 3, and the last source column lands in column 6.
    EXPECT_TRUE(dst.Blt(-3, 0, &src));
    EXPECT_EQ(dst.PixelGet(0, 0), src.PixelGet(3, 0));
    EXPECT_EQ(dst.PixelGet(6, 9), src.PixelGet(9, 9));
    EXPECT_EQ(dst.PixelGet(7, 0), 0);
    EXPECT_EQ(dst.PixelGet(0, 10), 0);

    dst.Fill(TBpp8(0));
    // One rectangle serves as both source and destination position, so the 4 x 2 block at (2, 3)
    // is copied to the same place.
    const NRECT r(2, 3, 4, 2);
    EXPECT_TRUE(dst.Blt(&src, &r));
    EXPECT_EQ(dst.PixelGet(2, 3), src.PixelGet(2, 3));
    EXPECT_EQ(dst.PixelGet(5, 4), src.PixelGet(5, 4));
    EXPECT_EQ(dst.PixelGet(6, 4), 0);
    EXPECT_EQ(dst.PixelGet(2, 5), 0);
    EXPECT_FALSE(dst.Blt(20, 0, &src));
    EXPECT_FALSE(dst.Blt(-10, 0, &src));
    // Source column 10 is the first one past the 10 x 10 source, so no pixel is left to copy.
    EXPECT_FALSE(dst.Blt(0, 0, &src, 10, 0, 5, 5));
    // The cast gives the null pointer a type, which is needed to select this overload.
    EXPECT_FALSE(dst.Blt(0, 0, static_cast<const CImage8*>(nullptr)));

    CImage8 copy(src);
    EXPECT_EQ(Values(copy), Values(src));
    CImage8 other(2, 7);
    EXPECT_TRUE(other.Copy(src));
    EXPECT_EQ(other.Width(), 10);
    EXPECT_EQ(Values(other), Values(src));
    // Copying an image onto itself has to succeed and keep the pixels; releasing the old block
    // before reading the source would lose them.
    EXPECT_TRUE(other.Copy(other));
    EXPECT_EQ(Values(other), Values(src));
}

TEST(CImage8, OverlappingSelfBlitIsRefused)
{
    CImage8 img = Numbered(8, 8);
    const std::vector<int> before = Values(img);
    // Source columns 0 to 3 and destination columns 1 to 4 share three columns, so a plain forward
    // copy could read pixels it had just written. The call returns false and changes nothing.
    EXPECT_FALSE(img.Blt(1, 0, &img, 0, 0, 4, 4));
    EXPECT_EQ(Values(img), before);
    EXPECT_TRUE(img.Blt(4, 4, &img, 0, 0, 4, 4)) << "disjoint parts of one image may be copied";
    EXPECT_EQ(img.PixelGet(4, 4), before[0]);
    EXPECT_EQ(img.PixelGet(7, 7), before[3 * 8 + 3]);
}

TEST(CImage8, FlatnessQueries)
{
    // First and last pixel differ, yet NeverFlat answers false for this one-pixel-wide image. A
    // false answer is no statement that the image is flat.
    CImage8 column(1, 100);
    column.Fill(TBpp8(0));
    column.PixelSet(0, 99, 5);
    EXPECT_FALSE(column.NeverFlat());

    CImage8 img(5, 4);
    img.Fill(TBpp8(9));
    EXPECT_TRUE(img.IsFlat(TBpp8(9)));
    EXPECT_TRUE(img.IsFlat());
    TBpp8 out = 0;
    EXPECT_TRUE(img.IsFlat(&out));
    EXPECT_EQ(out, 9);
    EXPECT_FALSE(img.IsNull());
    img.PixelSet(2, 2, 8);
    EXPECT_FALSE(img.NeverFlat()) << "corners agree, so nothing is proved";
    EXPECT_FALSE(img.IsFlat(TBpp8(9)));
    EXPECT_FALSE(img.IsFlat());
    // Now one corner differs from the others, which is enough to prove the image is not flat.
    img.PixelSet(4, 3, 1);
    EXPECT_TRUE(img.NeverFlat());

    // A difference late in a large image is still found.
    CImage8 big(300, 300);
    big.Fill(TBpp8(0));
    EXPECT_TRUE(big.IsNull());
    // The last pixel, and below it the first pixel of a middle row, catch a comparison that stops
    // early or skips the start of a row.
    big.PixelSet(299, 299, 1);
    EXPECT_FALSE(big.IsNull());
    big.PixelSet(299, 299, 0);
    big.PixelSet(0, 150, 1);
    EXPECT_FALSE(big.IsNull());

    CImage8 one(1, 1);
    one.PixelSet(0, 0, 77);
    EXPECT_TRUE(one.IsFlat(TBpp8(77)));
}

TEST(CImage8, DensityMinMaxAndScaling)
{
    CImage8 cell(3, 3);
    cell.Fill(TBpp8(255));
    // Nine pixels of 255 make 2295; for this full image the sum equals the largest possible one.
    EXPECT_EQ(cell.SumDensity(), 2295);
    EXPECT_EQ(cell.SumDensityMax(), 2295);

    CImage8 img(4, 1);
    const int values[] = {255, 1, 200, 30};
    for (int x = 0; x < 4; ++x)
        img.PixelSetNC(x, 0, TBpp8(values[x]));
    TBpp8 lo = 0, hi = 0;
    img.MinMax(&lo, &hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 255);
    EXPECT_EQ(img.SumDensity(), 486);

    // Results are rounded down: 127.5 becomes 127 and 0.5 becomes 0. The next call doubles these
    // stored values, so 255 comes back as 254 and the lost 1 stays 0.
    img.Mul(0.5);
    EXPECT_EQ(Values(img), std::vector<int>({127, 0, 100, 15}));
    img.Mul(2.0);
    EXPECT_EQ(Values(img), std::vector<int>({254, 0, 200, 30}));
    // 254 x 1.3 and 200 x 1.3 exceed 255 and are capped there instead of wrapping.
    img.Mul(1.3);
    EXPECT_EQ(Values(img), std::vector<int>({255, 0, 255, 39}));
    img.Mul(-1.0);
    EXPECT_TRUE(img.IsNull());
    img.Fill(TBpp8(40));
    // Comparisons with NaN are false, so a simple range check can let it through, and converting
    // it to an integer is undefined. The fill with 40 ensures that the zeros found afterwards come
    // from this call.
    img.Mul(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(img.IsNull());
}

TEST(CImage8, Mirroring)
{
    // The rows are 1 2 3 and 17 18 19. InvertX reverses each row in place, InvertY exchanges whole
    // rows, and each works on what the previous call left.
    CImage8 img = Numbered(3, 2);
    img.InvertX();
    EXPECT_EQ(Values(img), std::vector<int>({3, 2, 1, 19, 18, 17}));
    img.InvertY();
    EXPECT_EQ(Values(img), std::vector<int>({19, 18, 17, 3, 2, 1}));
    // A single column has nothing to exchange sideways, and with three rows the middle 17 stays
    // where it is.
    CImage8 column = Numbered(1, 3);
    column.InvertX();
    EXPECT_EQ(Values(column), std::vector<int>({1, 17, 33}));
    column.InvertY();
    EXPECT_EQ(Values(column), std::vector<int>({33, 17, 1}));
}

// The same fill, blit and span geometry on every pixel depth touches the same pixels and gives the same
// result; the colour image is the reference.
namespace {

// The overloads give the templates further down one name for each pixel type. They have to be
// declared before those templates: the image types belong to namespace vesk, so a later overload
// in this unnamed namespace would not be found at instantiation.
void Clear(CImage1& i)
{
    i.Fill(false);
}
void Clear(CImage8& i)
{
    i.Fill(TBpp8(0));
}
void Clear(CImage16& i)
{
    i.Fill(TBpp16(0));
}
void Clear(CImage32& i)
{
    i.Fill(TBpp32());
}
void Clear(CImage64& i)
{
    i.Fill(TBpp64());
}

// Each value is nonzero in its depth, which Touched relies on to tell a copied pixel from a
// cleared one.
void SetAll(CImage1& i)
{
    i.Fill(true);
}
void SetAll(CImage8& i)
{
    i.Fill(TBpp8(255));
}
void SetAll(CImage16& i)
{
    i.Fill(TBpp16(65535));
}
void SetAll(CImage32& i)
{
    i.Fill(TBpp32(1, 2, 3, 255));
}
void SetAll(CImage64& i)
{
    i.Fill(TBpp64(1, 2, 3, 65535));
}

bool Touched(const CImage1& i, int x, int y)
{
    return i.PixelGet(x, y) != 0;
}
bool Touched(const CImage8& i, int x, int y)
{
    return i.PixelGet(x, y) != 0;
}
bool Touched(const CImage16& i, int x, int y)
{
    return i.PixelGet(x, y) != 0;
}
bool Touched(const CImage32& i, int x, int y)
{
    // The whole word is tested, so a change in a single channel counts as touched.
    return i.PixelGet(x, y).Word() != 0;
}
bool Touched(const CImage64& i, int x, int y)
{
    return i.PixelGet(x, y).Word() != 0;
}

// The result of Fill is passed on because the comparison covers the reported success as well as
// the pixels.
bool FillRect(CImage1& i, int x, int y, int w, int h)
{
    return i.Fill(x, y, w, h, TBpp1(1));
}
bool FillRect(CImage8& i, int x, int y, int w, int h)
{
    return i.Fill(x, y, w, h, TBpp8(255));
}
bool FillRect(CImage16& i, int x, int y, int w, int h)
{
    return i.Fill(x, y, w, h, TBpp16(65535));
}
bool FillRect(CImage32& i, int x, int y, int w, int h)
{
    return i.Fill(x, y, w, h, TBpp32(1, 2, 3, 255));
}
bool FillRect(CImage64& i, int x, int y, int w, int h)
{
    return i.Fill(x, y, w, h, TBpp64(1, 2, 3, 65535));
}

// The outcome of one operation with the pixel values stripped away, since values of different
// depths cannot be compared. The touched flags are stored row by row, and two outcomes are equal
// when both the flags and the returned result agree.
struct TGeometry
{
    bool result;
    std::vector<bool> touched;
    bool operator==(const TGeometry& o) const { return result == o.result && touched == o.touched; }
};

// The case tables below are built around these sizes: x = 13 is the first column past the
// destination and sx = 9 the first past the source. Neither width is a multiple of 8, so 1-bit
// rows end inside a byte.
constexpr int kDstW = 13, kDstH = 7, kSrcW = 9, kSrcH = 5;

// Runs op on a cleared destination and records what it touched. The image type has to be named by
// the caller, while op is deduced; op takes the image by reference and returns the success flag.
template <class TImage, class Op> TGeometry Apply(Op op)
{
    TImage dst(kDstW, kDstH);
    Clear(dst);
    // op runs here, while the result is being initialised, so the loop below sees the finished
    // image.
    TGeometry g{op(dst), {}};
    for (int y = 0; y < kDstH; ++y)
        for (int x = 0; x < kDstW; ++x)
            g.touched.push_back(Touched(dst, x, y));
    return g;
}

// The source is filled with one nonzero value, so this shows where pixels arrive but not which
// source pixel each came from.
template <class TImage> TGeometry RunBlt(int dx, int dy, int sx, int sy, int w, int h)
{
    TImage src(kSrcW, kSrcH);
    SetAll(src);
    return Apply<TImage>([&](TImage& dst) { return dst.Blt(dx, dy, &src, sx, sy, w, h); });
}

} // namespace

TEST(PlainImageGeometry, FillsTouchTheSamePixelsOnEveryDepth)
{
    // Entries are x, y, width, height. They include an empty and a negative width, a rectangle
    // ending exactly at column 0, and {7, -9, 3, 10}, of which row 0 alone remains.
    const NRECT rects[] = {{0, 0, 13, 7}, {-3, -2, 5, 4}, {11, 5, 9, 9},  {3, 1, 1, 1},  {5, 2, 0, 3},
                           {13, 0, 2, 2}, {-4, 0, 4, 3},  {7, -9, 3, 10}, {1, 6, 12, 1}, {2, 2, -3, 4}};
    for (const NRECT& r : rects) {
        // A generic lambda, so the same call is compiled once for each image type and picks the
        // matching FillRect.
        const auto op = [&r](auto& img) { return FillRect(img, r.x, r.y, r.width, r.height); };
        const TGeometry reference = Apply<CImage32>(op);
        EXPECT_EQ(Apply<CImage1>(op), reference) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_EQ(Apply<CImage8>(op), reference) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_EQ(Apply<CImage16>(op), reference) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_EQ(Apply<CImage64>(op), reference) << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(PlainImageGeometry, BlitsTouchTheSamePixelsOnEveryDepth)
{
    struct Case
    {
        int dx, dy, sx, sy, w, h;
    };
    // The entries cut the copy on either side: {9, 3, 3, 1, 20, 20} is limited to 4 columns by the
    // destination and 4 rows by both images, and {-1, -1, 5, 3, 9, 9} leaves 3 x 1 pixels.
    const Case cases[] = {
        {0, 0, 0, 0, 9, 5},   {-3, 0, 0, 0, 9, 5}, {5, 4, 0, 0, 9, 5},  {2, 1, -2, -1, 6, 4},
        {9, 3, 3, 1, 20, 20}, {13, 0, 0, 0, 9, 5}, {-9, 0, 0, 0, 9, 5}, {0, 0, 9, 0, 3, 3},
        {1, 1, 4, 2, 0, 2},   {7, -2, 1, 0, 3, 5}, {3, 2, 8, 4, 1, 1},  {-1, -1, 5, 3, 9, 9},
    };
    for (const Case& c : cases) {
        const TGeometry reference = RunBlt<CImage32>(c.dx, c.dy, c.sx, c.sy, c.w, c.h);
        const auto where = ::testing::Message() << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy
                                                << " " << c.w << "x" << c.h;
        EXPECT_EQ(RunBlt<CImage1>(c.dx, c.dy, c.sx, c.sy, c.w, c.h), reference) << where;
        EXPECT_EQ(RunBlt<CImage8>(c.dx, c.dy, c.sx, c.sy, c.w, c.h), reference) << where;
        EXPECT_EQ(RunBlt<CImage16>(c.dx, c.dy, c.sx, c.sy, c.w, c.h), reference) << where;
        EXPECT_EQ(RunBlt<CImage64>(c.dx, c.dy, c.sx, c.sy, c.w, c.h), reference) << where;
    }
}

TEST(PlainImageGeometry, SpansMatchTheColourImage)
{
    struct Case
    {
        int x1, x2, y;
    };
    // Reversed ends, a complete last row, spans beyond the left and right edges, and the rows just
    // above and below the image.
    const Case cases[] = {{10, 3, 2}, {-5, 2, 0}, {13, 16, 1}, {-4, -1, 1},
                          {0, 12, 6}, {4, 4, 7},  {6, 50, -1}};
    for (const Case& c : cases) {
        const TGeometry reference = Apply<CImage32>(
            [&](CImage32& i) { return i.DrawXLine(c.x1, c.x2, c.y, TBpp32(1, 2, 3, 255), 255); });
        EXPECT_EQ(Apply<CImage8>([&](CImage8& i) { return i.DrawXLine(c.x1, c.x2, c.y, 255, 255); }),
                  reference)
            << c.x1 << ".." << c.x2 << " row " << c.y;
    }
}

// With pageable image memory the plain images reach their pixels only while locked: area members lock by
// themselves, single pixels under a guard. The memory mode is fixed for a process at its first image
// allocation, so the checks run in a freshly started copy of this test program.
namespace {

// Used in place of the test framework's checks because the parent process sees no more than the
// exit code and the error output. It returns from the enclosing function, so that function must
// return int, and the loop form makes it one statement.
#define VESK_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);                          \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

// Returns 0 when each check holds and 1 at the first that fails; the caller turns this into the
// exit code of the process.
int PageableChecks()
{
    // This has to come before the first image is created. The check after it confirms that the
    // mode is on, since otherwise the rest would run on ordinary memory and prove nothing about
    // locking.
    NFLAGS_enable_img_handle = true;
    VESK_CHECK(NIsImageHandleEnabled());

    CImage8 a(40, 30);
    VESK_CHECK(a.Width() == 40);
    VESK_CHECK(a.PixelGet(1, 1) == 0); // not mapped outside a lock: read as outside, no crash
    a.Fill(TBpp8(7));
    VESK_CHECK(a.IsFlat(TBpp8(7)));
    {
        // The guard's scope is the period in which single pixels can be reached, so the reads and
        // writes of a stand inside these braces.
        CImageLockPixelGuard<CImage8> guard(&a);
        VESK_CHECK(a.HasPixels());
        VESK_CHECK(a.PixelGet(39, 29) == 7);
        a.PixelSet(2, 2, 9);
        // Nested periods: an area member inside the guard leaves the mapping usable.
        VESK_CHECK(a.Fill(0, 0, 1, 1, TBpp8(5)));
        VESK_CHECK(a.PixelGet(0, 0) == 5);
    }
    // The copy is made with no guard held, so the constructor must reach the pixels of both images
    // by itself. The 9, 5 and 7 read back below are what the earlier steps left in a.
    CImage8 b(a);
    VESK_CHECK(b.Width() == 40);
    {
        CImageLockPixelGuard<const CImage8> guard(&b);
        VESK_CHECK(b.PixelGet(2, 2) == 9);
        VESK_CHECK(b.PixelGet(0, 0) == 5);
        VESK_CHECK(b.PixelGet(1, 0) == 7);
    }
    a.Free();
    VESK_CHECK(a.Resize(40, 30));

    CImage16 d(10, 10);
    d.Fill(TBpp16(500));
    VESK_CHECK(d.IsFlat(TBpp16(500)));
    CImage64 e(8, 8);
    e.Fill(TBpp64(1, 2, 3, 4));
    VESK_CHECK(e.IsFlat(TBpp64(1, 2, 3, 4)));
    // The alpha of 4 means there is nothing to clean. The call must find that out with no guard
    // held and leave the pixels unchanged.
    e.CleanColor();
    {
        CImageLockPixelGuard<CImage64> guard(&e);
        VESK_CHECK(e.PixelGet(7, 7).Word() == TBpp64(1, 2, 3, 4).Word());
    }

    CImage1 c(20, 3);
    c.Fill(true);
    VESK_CHECK(c.IsFlat(1));
    CImage32 dst(8, 8);
    dst.Fill(TBpp32());
    CBltInfo<TBpp32> info;
    info.color = TBpp32(1, 2, 3, 255);
    // The set pixels of the 1-bit image are painted in info.color. The 20 x 3 area is clipped to 8
    // columns, so (7, 2) is the last painted pixel and (7, 3) stays clear. Neither image is locked
    // by the caller.
    VESK_CHECK(vesk::Blt(&info, &dst, 0, 0, &c, 0, 0, 20, 3));
    {
        CImageLockPixelGuard<CImage32> guard(&dst);
        VESK_CHECK(dst.PixelGet(7, 2).Word() == info.color.Word());
        VESK_CHECK(dst.PixelGet(7, 3).Word() == 0u);
    }
    return 0;
}

#undef VESK_CHECK

} // namespace

TEST(PlainImageStore, PageableMemoryIsUsedOnlyUnderLock)
{
    // The threadsafe style starts the program anew for the child process. A child that was merely
    // forked would inherit a memory mode already fixed by images from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement must end the process itself, hence the _Exit around the result; it also skips
    // static destructors and exit handlers. A crash in the child fails the test just as a nonzero
    // code does.
    EXPECT_EXIT(std::_Exit(PageableChecks()), ::testing::ExitedWithCode(0), "");
}
