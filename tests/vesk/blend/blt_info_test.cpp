/*
 * Pins down the pixel row engine by exact values: which kernel a request selects for each pair of
 * pixel depths, what the fallback kernels write, and how masks, falloffs, fills and stretched rows
 * behave at their edges. A CBltInfo carries the request (identifier, opacity, colour, mask);
 * GetBltFunc turns it and the source type into a kernel, and Blt runs that kernel over a row,
 * either looking it up itself or taking it from the caller. Fill, FillAA and BltStr read the same
 * request but have their own rules per identifier. Expected numbers are worked by hand, so a
 * change in rounding shows up as a failure.
 */
#include "vesk/blend/blt_info.h"

#include "vesk/image/image8.h"

#include "tests/vesk/blend/blt_harness.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace vesk;
using vesk_test::Request;
using vesk_test::Words;

namespace {

// Walks the identifiers for one pair of source type S and destination type D. An identifier the
// pair does not serve must give the table's fallback; a served one must merely give some kernel,
// since its choice is not this helper's concern.
template <class S, class D> void ExpectFallbackSelection(const char* pair)
{
    // Taken straight from the pair's table, so the checks below compare GetBltFunc with the table
    // and not with itself. The null source pointer in those calls serves to pick the overload by
    // type.
    const auto fallback = NBltTableOf<S, D>().fallback;
    ASSERT_NE(fallback, nullptr) << pair;
    CBltInfo<D> info;
    for (int id = 0; id < kBltTypeCount; ++id) {
        info.type = TBltType(id);
        const auto f = GetBltFunc(&info, static_cast<const S*>(nullptr));
        EXPECT_NE(f, nullptr) << pair << " id " << id;
        // The check goes one way: a served identifier is not required to differ from the fallback,
        // because a pair may name the same kernel for both.
        if (!kBltServed<S, D>.Has(id)) {
            EXPECT_EQ(f, fallback) << pair << " id " << id;
        }
    }
    // Identifiers outside the table, at both ends of int as well. The lookup has to range-check
    // before it indexes, or a negative or huge value would read beyond the table.
    for (int id : {-1, 72, 99, INT_MIN, INT_MAX}) {
        info.type = TBltType(id);
        EXPECT_EQ(GetBltFunc(&info, static_cast<const S*>(nullptr)), fallback) << pair << " id " << id;
    }
}

} // namespace

// Many tests below build a request and set one or two fields, so they lean on these defaults:
// changing one here changes what those tests mean.
TEST(CBltInfo, DefaultsAreFullStrengthCopyOfTheFillColour)
{
    const CBltInfo<TBpp32> r32;
    EXPECT_EQ(r32.thread, -1);
    EXPECT_EQ(r32.type, kBltCopy);
    EXPECT_EQ(r32.opacity, 255);
    EXPECT_FALSE(r32.gamma);
    // The word holds alpha in its top byte, so this is opaque black, while key and ref start as
    // all-zero words.
    EXPECT_EQ(r32.color.Word(), 0xFF000000u);
    EXPECT_EQ(r32.key.Word(), 0u);
    EXPECT_EQ(r32.ref.Word(), 0u);
    EXPECT_EQ(r32.tolerance, 1);
    EXPECT_EQ(r32.mask, nullptr);
    EXPECT_EQ(r32.maskMode, 1);
    EXPECT_EQ(r32.maskOpacity, 255);
    EXPECT_EQ(r32.maskX + r32.maskY + r32.x + r32.y, 0);
    EXPECT_FALSE(r32.maskFirst);
    EXPECT_EQ(r32.falloff, nullptr);
    EXPECT_TRUE(r32.dirty.IsNull());

    // Opacity follows the destination's scale: 65535 for 16-bit channels, 255 for 8-bit ones.
    // One-bit rows also use the 0 to 255 scale although their colour is a single bit.
    EXPECT_EQ(CBltInfo<TBpp64>().opacity, 65535);
    EXPECT_EQ(CBltInfo<TBpp64>().color.Word(), 0xFFFF000000000000ull);
    EXPECT_EQ(CBltInfo<TBpp16>().opacity, 65535);
    EXPECT_EQ(CBltInfo<TBpp16>().color, 65535);
    EXPECT_EQ(CBltInfo<TBpp8>().opacity, 255);
    EXPECT_EQ(CBltInfo<TBpp8>().color, 255);
    EXPECT_EQ(CBltInfo<TBpp1>().opacity, 255);
    EXPECT_EQ(CBltInfo<TBpp1>().color.v, 1);
    EXPECT_EQ(CBltInfo<TBpp32>(kBltNormalDA).type, kBltNormalDA);
}

// One mask step takes the coverage c, the mask value m and the strength, and returns the new
// coverage. The strength and m stay on the 0 to 255 scale even when c is a 16-bit value, which is
// why the 16-bit rows divide by 255 or widen by 257.
TEST(CBltInfo, MaskStepByMode)
{
    // c16 says which scale c and the result are on; m is an 8-bit value in either case.
    struct TCase
    {
        int mode, strength;
        uint32_t m, c;
        bool c16;
        uint32_t out;
    };
    // Mode 2 multiplies c by m and then by the strength. Mode 1 subtracts the strength times the
    // mask's shortfall from 255, stopping at 0. Mode 0 mixes c with the product m c, the strength
    // being the weight of the product: with strength 255, m 128 and c 200 it gives 100, the plain
    // product, and with strength 0 it would give c back. Results are cut down, not rounded: 127 x
    // 200 / 255 is 99.6 and gives 99.
    const TCase cases[] = {
        {2, 255, 128, 200, false, 100},    // div255(128 x 200)
        {2, 128, 128, 200, false, 50},     // then weakened by the strength
        {1, 255, 255, 200, false, 200},    // a full mask subtracts nothing
        {1, 255, 0, 200, false, 0},        // an empty mask removes 255
        {1, 128, 0, 200, false, 72},       // 200 - div255(128 x 255)
        {1, 255, 0, 65535, true, 0},       // 16-bit: 255 x 257 removed
        {1, 255, 200, 65535, true, 51400}, // 65535 - 55 x 257
        {0, 128, 0, 200, false, 99},       // div255(128 x 0 + 127 x 200)
        {0, 255, 128, 200, false, 100},
        // A full mask keeps a full 16-bit coverage; the 16-bit products divide exactly, floor(m c / 255).
        {2, 255, 255, 65535, true, 65535},
        {0, 255, 255, 65535, true, 65535},
        {2, 255, 255, 65534, true, 65534},
        {2, 255, 128, 65535, true, 32896},
        {2, 128, 255, 65535, true, 32896},
        {0, 128, 0, 65535, true, 32639},  // 127 x 65535 / 255, exactly
        {0, 200, 77, 40000, true, 18100}, // floor((200 x 12078 + 55 x 40000) / 255)
        {2, 255, 255, 255, false, 255},
        {7, 0, 0, 123, false, 123}, // other modes leave the coverage
        {-1, 0, 0, 123, false, 123},
    };
    // The failure message carries the inputs because several rows share the same expected output.
    for (const TCase& t : cases)
        EXPECT_EQ(NMaskStep(t.mode, t.strength, t.m, t.c, t.c16), t.out)
            << "mode " << t.mode << " l " << t.strength << " m " << t.m << " c " << t.c;
}

// The mask tiles the destination plane in both directions, so a coordinate left of or above it
// must wrap to a non-negative index.
TEST(CBltInfo, MaskRepeatsOverTheDestinationPlane)
{
    // The stored value spells its own position, tens for the row and units for the column, so a
    // wrong read tells where it came from.
    CImage8 mask(2, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            mask.PixelSetNC(x, y, TBpp8(10 * y + x));
    CBltInfo<TBpp32> info;
    info.mask = &mask;
    info.maskMode = 2;
    info.x = 5;
    info.y = -1;
    info.maskX = -1;
    info.maskY = 4;
    // Pixel i reads (5 + i - 1, -1 + 4) wrapped: (0, 0), (1, 0), ...
    EXPECT_EQ(NBltMaskValue(&info, 0), 0u);
    // Column 5 + 1 - 1 = 5 wraps to 1, and row 3 wraps to 0.
    EXPECT_EQ(NBltMaskValue(&info, 1), 1u);
    // For pixel 1 the column is -7 + 1 - 1 = -7. The C++ remainder of -7 by 2 is -1, so a bare %
    // would index before the row; the right column is 1, and with row 1 the value read is 11.
    info.x = -7; // (-8 + i) mod 2
    info.y = 0;  // 4 mod 3 = 1
    EXPECT_EQ(NBltMaskValue(&info, 1), 11u);
    // Mode 2 at full strength makes the coverage 255 x 11 / 255 = 11, so the step returns the mask
    // value itself.
    EXPECT_EQ(NBltMask8(&info, 1, 255), 11u);
    // Without a mask the coverage passes through unchanged on both scales, whatever mode and
    // offsets the request still holds.
    info.mask = nullptr;
    EXPECT_EQ(NBltMask8(&info, 1, 255), 255u);
    EXPECT_EQ(NBltMask16(&info, 1, 65535), 65535u);
}

// The airbrush falloff scales a coverage by a weight looked up by the squared distance from the
// centre. The test reads the weights from the table itself, so it checks the lookup and the
// scaling rather than the shape of the curve.
TEST(CBltInfo, FalloffStep)
{
    CAirBrushTable falloff;
    // An assertion and not an expectation, because the next lines read the table's values and
    // would have nothing to read if it were not built.
    ASSERT_TRUE(falloff.Create(4.0, 65535, 0, 1.0));
    // The fractional centre counts as the whole pixel (10, 20): that pixel is at distance 0 below
    // and takes the first weight.
    falloff.SetCenter(10.7, 20.2);
    const uint64_t centre = falloff.values[0];
    EXPECT_EQ(NBltFalloff(&falloff, 10, 20, 255), uint32_t(div65535_64(255 * centre)));
    // Squared distance 5 indexes 4 x 5 / 4.
    EXPECT_EQ(NBltFalloff(&falloff, 12, 21, 65535), uint32_t(div65535_64(65535 * falloff.values[5])));
    // Four pixels to the right is exactly the radius, and the radius itself is already outside.
    EXPECT_EQ(NBltFalloff(&falloff, 14, 20, 255), 0u) << "at the radius";
    // 50000 squared is 2500000000, more than a signed 32-bit int holds, so the distance must be
    // computed wider and compared with the limit before it becomes an index.
    EXPECT_EQ(NBltFalloff(&falloff, 10 + 50000, 20, 255), 0u) << "far pixels must not wrap into the table";
    EXPECT_EQ(NBltFalloff(nullptr, 10, 20, 255), 255u);
    // After Clear the pointer is still valid but the table is empty, and that has to act like no
    // falloff at all, not like a weight of 0 that would erase the stroke.
    falloff.Clear();
    EXPECT_EQ(NBltFalloff(&falloff, 10, 20, 255), 255u) << "a table without weights leaves the coverage";
}

// The helper is a template and each pair has a table of its own, so a pair is covered only by
// being named here; a new pair needs its own line.
TEST(GetBltFunc, UnservedIdentifiersSelectThePairsFallback)
{
    ExpectFallbackSelection<TBpp1, TBpp64>("1>64");
    ExpectFallbackSelection<TBpp1, TBpp32>("1>32");
    ExpectFallbackSelection<TBpp1, TBpp16>("1>16");
    ExpectFallbackSelection<TBpp1, TBpp8>("1>8");
    ExpectFallbackSelection<TBpp1, TBpp1>("1>1");
    ExpectFallbackSelection<TBpp8, TBpp64>("8>64");
    ExpectFallbackSelection<TBpp8, TBpp32>("8>32");
    ExpectFallbackSelection<TBpp8, TBpp16>("8>16");
    ExpectFallbackSelection<TBpp8, TBpp8>("8>8");
    ExpectFallbackSelection<TBpp8, TBpp1>("8>1");
    ExpectFallbackSelection<TBpp16, TBpp64>("16>64");
    ExpectFallbackSelection<TBpp16, TBpp32>("16>32");
    ExpectFallbackSelection<TBpp16, TBpp16>("16>16");
    ExpectFallbackSelection<TBpp16, TBpp8>("16>8");
    ExpectFallbackSelection<TBpp16, TBpp1>("16>1");
    ExpectFallbackSelection<TBpp32, TBpp64>("32>64");
    ExpectFallbackSelection<TBpp32, TBpp32>("32>32");
    ExpectFallbackSelection<TBpp32, TBpp16>("32>16");
    ExpectFallbackSelection<TBpp32, TBpp8>("32>8");
    ExpectFallbackSelection<TBpp32, TBpp1>("32>1");
    ExpectFallbackSelection<TBpp64, TBpp64>("64>64");
    ExpectFallbackSelection<TBpp64, TBpp32>("64>32");
    ExpectFallbackSelection<TBpp64, TBpp16>("64>16");
    ExpectFallbackSelection<TBpp64, TBpp8>("64>8");
}

// Spot checks of which identifiers each pair serves. The doubled parentheses are needed: the
// preprocessor does not treat angle brackets as grouping, so the comma in a template argument list
// would otherwise split the macro's argument.
TEST(GetBltFunc, ServedIdentifiersFollowThePairTable)
{
    // And only on 1>1, 8>8 and 32>32; Xor only on 1>32 and 1>1; SubAlpha2_I onto colour pixels from 16 and 64
    // bits but not from 32; Sub_I onto single channels from 8 and 16 bits.
    EXPECT_TRUE((kBltServed<TBpp1, TBpp1>.Has(kBltAnd) && kBltServed<TBpp8, TBpp8>.Has(kBltAnd) &&
                 kBltServed<TBpp32, TBpp32>.Has(kBltAnd)));
    EXPECT_FALSE((kBltServed<TBpp1, TBpp32>.Has(kBltAnd) || kBltServed<TBpp64, TBpp64>.Has(kBltAnd) ||
                  kBltServed<TBpp16, TBpp16>.Has(kBltAnd)));
    EXPECT_TRUE((kBltServed<TBpp1, TBpp32>.Has(kBltXor) && kBltServed<TBpp1, TBpp1>.Has(kBltXor)));
    EXPECT_FALSE((kBltServed<TBpp8, TBpp8>.Has(kBltXor) || kBltServed<TBpp32, TBpp32>.Has(kBltXor)));
    EXPECT_TRUE((kBltServed<TBpp16, TBpp32>.Has(55) && kBltServed<TBpp64, TBpp32>.Has(55) &&
                 kBltServed<TBpp16, TBpp64>.Has(55) && kBltServed<TBpp64, TBpp64>.Has(55)));
    EXPECT_FALSE((kBltServed<TBpp32, TBpp32>.Has(55) || kBltServed<TBpp32, TBpp64>.Has(55)));
    EXPECT_TRUE((kBltServed<TBpp16, TBpp16>.Has(60) && kBltServed<TBpp16, TBpp8>.Has(60) &&
                 kBltServed<TBpp16, TBpp1>.Has(60) && kBltServed<TBpp8, TBpp8>.Has(60)));
    EXPECT_FALSE((kBltServed<TBpp32, TBpp8>.Has(60) || kBltServed<TBpp64, TBpp16>.Has(60)));
    // 28 onto 16-bit rows: Normal from 8 and 16 bits, NormalDA from 64 bits, the ink copy from 32 bits.
    EXPECT_TRUE((kBltServed<TBpp8, TBpp16>.Has(28) && kBltServed<TBpp16, TBpp16>.Has(28) &&
                 kBltServed<TBpp64, TBpp16>.Has(28)));
    EXPECT_FALSE((kBltServed<TBpp32, TBpp16>.Has(28)));
    // This whole run of identifiers, both ends included, is served onto 64-bit pixels from these
    // three depths. The loop prints the identifier because one failing entry would otherwise look
    // like any other.
    for (int id = 28; id <= 51; ++id)
        EXPECT_TRUE((kBltServed<TBpp64, TBpp64>.Has(id) && kBltServed<TBpp32, TBpp64>.Has(id) &&
                     kBltServed<TBpp1, TBpp64>.Has(id)))
            << id;
    // Has must answer false on both sides of the table instead of shifting or indexing by the
    // identifier, since callers pass it unchecked values.
    EXPECT_FALSE((kBltServed<TBpp32, TBpp32>.Has(72)));
    EXPECT_FALSE((kBltServed<TBpp32, TBpp32>.Has(-1)));
}

// What every pair does with an identifier it does not serve.
TEST(GetBltFunc, FallbackKernelsPerPair)
{
    // Beyond the identifiers any table serves, so each block below reaches the pair's fallback
    // kernel.
    const int kUnserved = 99;
    {
        const TBpp32 src[2] = {{1, 2, 3, 4}, {5, 6, 7, 0}};
        std::vector<TBpp32> dst(2, TBpp32(9, 9, 9, 9));
        auto info = Request<TBpp32>(kUnserved);
        Blt(&info, src, 0, dst.data(), 0, 2);
        EXPECT_EQ(Words(dst), (std::vector<uint32_t>{src[0].Word(), src[1].Word()})) << "32>32 copies";
    }
    {
        // 8>32 paints the colour with Normal: the destination alpha is kept, 0 leaves the pixel.
        const TBpp8 src[3] = {255, 0, 255};
        // The third pixel is transparent: it still takes the colour, and its alpha stays 0, so the
        // colour is there but does not show.
        std::vector<TBpp32> dst = {{10, 10, 10, 255}, {10, 10, 10, 255}, {10, 10, 10, 0}};
        auto info = Request<TBpp32>(kUnserved);
        info.color = TBpp32(0, 0, 200, 255);
        Blt(&info, src, 0, dst.data(), 0, 3);
        EXPECT_EQ(Words(dst),
                  Words(std::vector<TBpp32>{{0, 0, 200, 255}, {10, 10, 10, 255}, {0, 0, 200, 0}}));
    }
    {
        // 8>64 paints with NormalDA: a transparent pixel takes the colour with alpha c x 257.
        const TBpp8 src[2] = {128, 0};
        // Alpha 0 makes the result easy to work out: nothing of the old colour counts, and the new
        // alpha is the cover alone, 128 x 257 = 32896. The second pixel has cover 0 and must keep
        // even its invisible colour.
        std::vector<TBpp64> dst(2, TBpp64(1, 1, 1, 0));
        auto info = Request<TBpp64>(kUnserved);
        info.color = TBpp64(100, 200, 300, 65535);
        Blt(&info, src, 0, dst.data(), 0, 2);
        EXPECT_EQ(Words(dst), Words(std::vector<TBpp64>{{100, 200, 300, 32896}, {1, 1, 1, 0}}));
    }
    {
        // 1>64 NormalDA over the set bits; 1>32, 1>16, 1>8 copy both states.
        const TBpp1 bits[1] = {TBpp1(0b01)};
        // Pixel 0 is the lowest bit of the byte, so 0b01 sets the first pixel and leaves the
        // second clear.
        std::vector<TBpp64> d64(2, TBpp64(1, 1, 1, 0));
        auto i64 = Request<TBpp64>(kUnserved);
        i64.color = TBpp64(100, 200, 300, 65535);
        Blt(&i64, bits, 0, d64.data(), 0, 2);
        EXPECT_EQ(Words(d64), Words(std::vector<TBpp64>{{100, 200, 300, 65535}, {1, 1, 1, 0}}));

        // Filled with nines beforehand to show that a clear bit writes a zero pixel, unlike the
        // NormalDA kernel above, which skips it.
        std::vector<TBpp32> d32(2, TBpp32(9, 9, 9, 9));
        auto i32 = Request<TBpp32>(kUnserved);
        i32.color = TBpp32(1, 2, 3, 200);
        Blt(&i32, bits, 0, d32.data(), 0, 2);
        EXPECT_EQ(Words(d32), (std::vector<uint32_t>{TBpp32(1, 2, 3, 200).Word(), 0u}));

        TBpp16 d16[2] = {7, 7};
        auto i16 = Request<TBpp16>(kBltNormal); // this pair copies whatever the identifier
        Blt(&i16, bits, 0, d16, 0, 2);
        EXPECT_EQ(d16[0], 65535);
        EXPECT_EQ(d16[1], 0);

        TBpp8 d8[2] = {7, 7};
        auto i8 = Request<TBpp8>(kUnserved);
        Blt(&i8, bits, 0, d8, 0, 2);
        EXPECT_EQ(d8[0], 255);
        EXPECT_EQ(d8[1], 0);

        // Source bits 1 and 3 are set and land on bits 3 and 5. Bits 2 and 4 receive zeros, so the
        // old bit 4 is cleared, while bits 6 and 7 lie outside the span and stay: 0b11000000 plus
        // 0b00101000 is 0b11101000.
        TBpp1 d1[1] = {TBpp1(0b11110000)};
        const TBpp1 src1[1] = {TBpp1(0b00001010)};
        auto i1 = Request<TBpp1>(kUnserved);
        Blt(&i1, src1, 0, d1, 2, 4); // bits 0..3 of the source onto bits 2..5
        EXPECT_EQ(d1[0].v, 0b11101000);
    }
    {
        const TBpp8 src[3] = {255, 128, 127};
        TBpp16 d16[3] = {};
        auto i16 = Request<TBpp16>(kUnserved);
        Blt(&i16, src, 0, d16, 0, 3);
        EXPECT_EQ(d16[0], 65535);
        EXPECT_EQ(d16[1], 32896) << "widened by 257, so full stays full";
        EXPECT_EQ(d16[2], 32639);

        TBpp8 d8[3] = {};
        auto i8 = Request<TBpp8>(kUnserved);
        Blt(&i8, src, 0, d8, 0, 3);
        EXPECT_EQ(std::memcmp(d8, src, 3), 0);

        // This kernel or-s, so the row starts empty; a bit already set would stay set under a low
        // value.
        TBpp1 d1[1] = {TBpp1(0)};
        auto i1 = Request<TBpp1>(kUnserved);
        Blt(&i1, src, 0, d1, 0, 3);
        EXPECT_EQ(d1[0].v, 0b011) << "8>1 ors where the value reaches 128";
    }
    {
        const TBpp16 src[3] = {0x12FF, 65535, 40000};
        std::vector<TBpp64> d64(1);
        // The coverage becomes the alpha and the fill colour supplies the other channels; the
        // colour's own alpha of 4 is dropped.
        auto i64 = Request<TBpp64>(kUnserved);
        i64.color = TBpp64(1, 2, 3, 4);
        Blt(&i64, src, 0, d64.data(), 0, 1);
        EXPECT_EQ(d64[0].Word(), TBpp64(1, 2, 3, 0x12FF).Word());

        std::vector<TBpp32> d32(1);
        auto i32 = Request<TBpp32>(kUnserved);
        i32.color = TBpp32(1, 2, 3, 4);
        Blt(&i32, src, 0, d32.data(), 0, 1);
        // Narrowing takes the high byte: 0x12FF gives 0x12, where rounding would have given 0x13.
        EXPECT_EQ(d32[0].Word(), TBpp32(1, 2, 3, 0x12).Word());

        TBpp16 d16[3] = {};
        auto i16 = Request<TBpp16>(kUnserved);
        Blt(&i16, src, 0, d16, 0, 3);
        EXPECT_EQ(std::memcmp(d16, src, sizeof d16), 0);

        TBpp8 d8[3] = {};
        auto i8 = Request<TBpp8>(kUnserved);
        Blt(&i8, src, 0, d8, 0, 3);
        EXPECT_EQ(d8[0], 0x12);

        // 16>1 ors where the coverage, after the opacity, reaches the half point.
        TBpp1 d1[1] = {TBpp1(0)};
        auto i1 = Request<TBpp1>(kUnserved);
        // On a one-bit row 128 is about half of 255. Full coverage becomes 65535 x 128 / 255 =
        // 32896 and passes the half point of 32768; 40000 becomes about 20078 and does not, though
        // it would at full opacity.
        i1.opacity = 128;
        Blt(&i1, src, 0, d1, 0, 3);
        EXPECT_EQ(d1[0].v, 0b010);
    }
    {
        const TBpp32 src[4] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 0, 128}, {255, 255, 255, 0}};
        std::vector<TBpp64> d64(1);
        auto i64 = Request<TBpp64>(kUnserved);
        Blt(&i64, src, 0, d64.data(), 0, 1);
        EXPECT_EQ(d64[0].Word(), TBpp64(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF).Word()) << "widened by 257";

        // Ink is darkness times alpha: opaque white and transparent white both give 0, opaque
        // black gives full coverage, and black at alpha 128 gives 128 x 257.
        TBpp16 d16[4] = {};
        auto i16 = Request<TBpp16>(kBltNormalDA); // the ink copy whatever the identifier
        Blt(&i16, src, 0, d16, 0, 4);
        EXPECT_EQ(d16[0], 0);
        EXPECT_EQ(d16[1], 65535);
        EXPECT_EQ(d16[2], 128 * 257);
        EXPECT_EQ(d16[3], 0);

        TBpp8 d8[4] = {};
        auto i8 = Request<TBpp8>(kUnserved);
        Blt(&i8, src, 0, d8, 0, 4);
        EXPECT_EQ(d8[1], 255);
        EXPECT_EQ(d8[2], 128);

        // 32>1 Normal: alpha 127 leaves the bit; R + G + B 383 sets it, 384 clears it.
        const TBpp32 s1[3] = {{0, 0, 0, 127}, {128, 128, 127, 128}, {128, 128, 128, 255}};
        // The starting bits make each outcome visible: bit 0 is set and must be left alone, bit 1
        // is clear and must be set, bit 2 is set and must be cleared.
        TBpp1 d1[1] = {TBpp1(0b101)};
        auto i1 = Request<TBpp1>(kUnserved);
        Blt(&i1, s1, 0, d1, 0, 3);
        EXPECT_EQ(d1[0].v, 0b011);
    }
    {
        const TBpp64 src[2] = {{0x1234, 0x00FF, 0xFFFF, 0x8000}, {0, 0, 0, 32768}};
        std::vector<TBpp64> d64(2);
        auto i64 = Request<TBpp64>(kUnserved);
        Blt(&i64, src, 0, d64.data(), 0, 2);
        EXPECT_EQ(d64[0].Word(), src[0].Word());

        std::vector<TBpp32> d32(1);
        auto i32 = Request<TBpp32>(kUnserved);
        Blt(&i32, src, 0, d32.data(), 0, 1);
        // Each channel keeps its high byte, so 0x00FF becomes 0 and not 1.
        EXPECT_EQ(d32[0].Word(), TBpp32(0x12, 0x00, 0xFF, 0x80).Word());

        TBpp16 d16[2] = {};
        auto i16 = Request<TBpp16>(kUnserved);
        Blt(&i16, src, 0, d16, 0, 2);
        EXPECT_EQ(d16[1], 32768) << "black at half alpha has half density";

        TBpp8 d8[2] = {};
        auto i8 = Request<TBpp8>(kUnserved);
        Blt(&i8, src, 0, d8, 0, 2);
        EXPECT_EQ(d8[1], 128);
    }
}

// Both forms of Blt, the one that looks up the kernel and the one that is given it, must return
// before touching a row when either row is null or the count is zero or negative. Callers can then
// pass clipped spans without testing them first.
TEST(BltRow, NullRowsAndEmptyCountsLeaveTheDestination)
{
    const TBpp32 src[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    TBpp32 dst[2] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
    const CBltInfo<TBpp32> info;
    const auto kernel = GetBltFunc(&info, static_cast<const TBpp32*>(nullptr));
    Blt(&info, static_cast<const TBpp32*>(nullptr), 0, dst, 0, 2);
    Blt(&info, kernel, static_cast<const TBpp32*>(nullptr), 0, dst, 0, 2);
    Blt(&info, src, 0, static_cast<TBpp32*>(nullptr), 0, 2);
    Blt(&info, kernel, src, 0, static_cast<TBpp32*>(nullptr), 0, 2);
    Blt(&info, src, 0, dst, 0, 0);
    Blt(&info, kernel, src, 0, dst, 0, -3);
    EXPECT_EQ(dst[0].Word(), TBpp32(9, 9, 9, 9).Word());
    EXPECT_EQ(dst[1].Word(), TBpp32(9, 9, 9, 9).Word());
}

// Start positions count pixels, not bytes. For one-bit rows they count bits, the lowest bit of a
// byte first, and may lie beyond the first byte.
TEST(BltRow, StartPositionsAddressPixelsAndBits)
{
    const TBpp32 src[4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
    TBpp32 dst[4] = {};
    const CBltInfo<TBpp32> info;
    Blt(&info, GetBltFunc(&info, src), src, 2, dst, 1, 2);
    // The sum puts each pixel's blue in its own decimal digit: source pixels 2 and 3 hold 3 and 4
    // and land on pixels 1 and 2, giving 430. A shift by one pixel would move the digits.
    EXPECT_EQ(dst[0].b + 10 * dst[1].b + 100 * dst[2].b + 1000 * dst[3].b, 0 + 30 + 400 + 0);

    // A one-bit source from bit 13 reads bit 5 of byte 1 first.
    const TBpp1 bits[2] = {TBpp1(0x00), TBpp1(0x20)};
    // Bits 13, 14 and 15 are read as 1, 0, 0, so the three written pixels are 255, 0, 0; the 7
    // before them shows that the destination start is respected.
    TBpp8 d8[4] = {7, 7, 7, 7};
    const CBltInfo<TBpp8> i8;
    Blt(&i8, bits, 13, d8, 1, 3);
    EXPECT_EQ(d8[0], 7);
    EXPECT_EQ(d8[1], 255);
    EXPECT_EQ(d8[2], 0);
    EXPECT_EQ(d8[3], 0);

    // Onto a one-bit row from bit 10: bits 10 and 12 set, every other bit kept.
    const TBpp8 cover[3] = {200, 0, 255};
    // Bit 10 is bit 2 of byte 1 and bit 12 is bit 4 of it, hence 0x04 and 0x10. The outer bytes
    // and the 0x80 are guards that must come through unchanged.
    TBpp1 d1[3] = {TBpp1(0x81), TBpp1(0x80), TBpp1(0x01)};
    const CBltInfo<TBpp1> i1;
    Blt(&i1, cover, 0, d1, 10, 3);
    EXPECT_EQ(d1[0].v, 0x81);
    EXPECT_EQ(d1[1].v, 0x80 | 0x04 | 0x10);
    EXPECT_EQ(d1[2].v, 0x01);
}

// BlendTest blends a single pixel through the request and hands the result back by value, so both
// the returned pixel and the untouched original are checked.
TEST(BltRow, BlendTestReturnsTheResultAndLeavesTheDestination)
{
    auto info = Request<TBpp32>(99);
    info.color = TBpp32(0, 0, 200, 255);
    const TBpp32 d{10, 10, 10, 255};
    const TBpp8 cover = 255;
    EXPECT_EQ(BlendTest(&info, &d, &cover).Word(), TBpp32(0, 0, 200, 255).Word());
    EXPECT_EQ(d.Word(), TBpp32(10, 10, 10, 255).Word());

    const CBltInfo<TBpp1> i1;
    const TBpp1 bits(0b10100000);
    // The threshold is 128: 200 sets the bit, 100 leaves it as it was.
    const TBpp8 dark = 200, light = 100;
    EXPECT_EQ(BlendTest(&i1, &bits, &dark).v, 0b10100001) << "the pixel is bit 0, the rest kept";
    EXPECT_EQ(BlendTest(&i1, &bits, &light).v, 0b10100000);
    EXPECT_EQ(bits.v, 0b10100000);

    const CBltInfo<TBpp8> i8;
    const TBpp8 d8 = 3;
    const TBpp32 black{0, 0, 0, 255};
    // Opaque black is full ink, so a single-channel pixel becomes 255 and the 3 that was there is
    // gone.
    EXPECT_EQ(BlendTest(&i8, &d8, &black), 255);
}

// The length is in bytes, not pixels. A value that is not zero is written in whole units, and a
// tail shorter than one unit is left alone: 5 bytes of 16-bit pixels take two units and keep the
// last byte. A zero value clears every byte of the length, tail included. A negative length writes
// nothing.
TEST(FillTileLine, RepeatsTheValueInWholeUnits)
{
    struct TCase
    {
        const char* what;
        // A plain function pointer, so that calls with different pixel types fit in one table;
        // lambdas without captures convert to it.
        void (*fill)(unsigned char*, int);
        int bytes;
        std::vector<int> out; // 8 bytes, pre-filled with 0xEE
    };
    const TCase cases[] = {
        {"1 set",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp1(1)); },
         3,
         {0xFF, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"1 clear",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp1(0)); },
         2,
         {0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"8",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp8(0x5A)); },
         3,
         {0x5A, 0x5A, 0x5A, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"16",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp16(0x1234)); },
         5,
         {0x34, 0x12, 0x34, 0x12, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"16 one byte",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp16(0x1234)); },
         1,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"16 zero one byte",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp16(0)); },
         1,
         {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"32",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp32::FromWord(0xAABBCCDD)); },
         6,
         {0xDD, 0xCC, 0xBB, 0xAA, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"32 zero",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp32()); },
         6,
         {0, 0, 0, 0, 0, 0, 0xEE, 0xEE}},
        {"64",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp64::FromWord(0x0102030405060708)); },
         7,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {"64 whole",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp64::FromWord(0x0102030405060708)); },
         8,
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"negative",
         [](unsigned char* p, int n) { FillTileLine(p, n, TBpp8(0)); },
         -4,
         {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
    };
    for (const TCase& c : cases) {
        // Longer than most of the lengths used, and filled with 0xEE, so a write beyond the
        // requested length shows up in the comparison. The expected bytes are listed lowest
        // address first, in little-endian order.
        unsigned char buf[8];
        std::memset(buf, 0xEE, sizeof buf);
        c.fill(buf, c.bytes);
        EXPECT_EQ(std::vector<int>(buf, buf + 8), c.out) << c.what;
    }
}

// Fill has its own meaning per identifier, and the same identifier can act differently on 16-bit
// and 8-bit rows, so both depths are tried.
TEST(SpanFill, SingleChannelFillsByIdentifier)
{
    TBpp16 r16[3] = {100, 100, 100};
    auto i16 = Request<TBpp16>(kBltNormalDA);
    i16.color = 5000;
    // Half opacity is set on purpose: the identifier 28 stores 5000 as it is and ignores it,
    // whereas Normal a few lines down does weaken the colour to 32768.
    i16.opacity = 32768;
    Fill(&i16, r16, 0, 3);
    EXPECT_EQ(r16[1], 5000) << "28 stores the colour on 16-bit rows";
    i16.type = kBltNormal;
    i16.color = 65535;
    r16[0] = 0;
    Fill(&i16, r16, 0, 1);
    EXPECT_EQ(r16[0], 32768);
    // Above raises pixels that lie below the colour and leaves higher ones: 100 becomes 300, 500
    // stays.
    i16.type = kBltAbove;
    i16.opacity = 65535;
    i16.color = 300;
    r16[0] = 100;
    r16[1] = 500;
    Fill(&i16, r16, 0, 2);
    EXPECT_EQ(r16[0], 300);
    EXPECT_EQ(r16[1], 500);

    TBpp8 r8[4] = {0, 0, 0, 0};
    auto i8 = Request<TBpp8>(kBltNormalDA);
    i8.opacity = 128;
    Fill(&i8, r8, 1, 2);
    EXPECT_EQ(r8[0], 0);
    EXPECT_EQ(r8[1], 128) << "28 blends as Normal on 8-bit rows";
    EXPECT_EQ(r8[3], 0);
    // The opacity scales the colour before the comparison: 200 x 128 / 255 = 100, so 50 and 99
    // rise to exactly 100, while 100 and 150 keep their values. Nothing is mixed with the old
    // value.
    TBpp8 a8[4] = {50, 99, 100, 150};
    auto above = Request<TBpp8>(kBltAbove);
    above.opacity = 128;
    above.color = 200;
    Fill(&above, a8, 0, 4);
    EXPECT_EQ(std::vector<int>(a8, a8 + 4), (std::vector<int>{100, 100, 100, 150}));

    // A null row is ignored, as with Blt.
    Fill(&i8, static_cast<TBpp8*>(nullptr), 0, 4);
}

// Every expected byte keeps bits 0, 1, 6 and 7 of the start value, so the table also checks the
// partial-byte masks at both ends of the span. Normal leaves the row alone here, just as the
// unknown identifier 99 does.
TEST(SpanFill, OneBitFillsAreRasterOperations)
{
    struct TCase
    {
        int type, colour;
        int out;
    };
    // Bits 2 to 5 of 0b10100110 are filled.
    const TCase cases[] = {
        {kBltNormal, 1, 0b10100110}, {kBltXor, 1, 0b10011010},      {kBltXor, 0, 0b10100110},
        {kBltCopy, 0, 0b10000010},   {kBltNormalDA, 1, 0b10111110}, {kBltAnd, 0, 0b10000010},
        {kBltAnd, 1, 0b10100110},    {kBltOr, 1, 0b10111110},       {99, 1, 0b10100110},
    };
    // The span starts as 1, 0, 0, 1 from bit 2 upward, so setting, clearing and inverting each
    // give a different byte: Xor with 1 turns it into 0, 1, 1, 0.
    for (const TCase& c : cases) {
        TBpp1 row[1] = {TBpp1(0b10100110)};
        auto info = Request<TBpp1>(c.type);
        info.color = TBpp1(uint8_t(c.colour));
        Fill(&info, row, 2, 4);
        EXPECT_EQ(row[0].v, c.out) << "type " << c.type << " colour " << c.colour;
    }
}

TEST(SpanFill, ColourFillsByIdentifier)
{
    const TBpp32 white{255, 255, 255, 255};
    {
        // NormalDA: an opaque colour at full opacity is stored; at 128 it composites.
        std::vector<TBpp32> row = {{0, 0, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 255}};
        auto info = Request<TBpp32>(kBltNormalDA);
        info.color = TBpp32(0, 0, 255, 255);
        Fill(&info, row.data(), 0, 3);
        // Pixels are written blue first, so (0, 0, 255, 255) is opaque red and its word is
        // 0xFFFF0000.
        EXPECT_EQ(Words(row), (std::vector<uint32_t>(3, 0xFFFF0000u)));
        row = {{0, 0, 0, 0}, {0, 0, 0, 128}, {0, 0, 0, 255}};
        // Over alpha 128 the new alpha is 128 + 128 - 128 x 128 / 255, which gives 191. The
        // colour's share is then 128 / 191, making the red 170. Over a transparent pixel the red
        // is taken whole, and over an opaque one it is simply halved to 128.
        info.opacity = 128;
        Fill(&info, row.data(), 0, 3);
        EXPECT_EQ(Words(row),
                  Words(std::vector<TBpp32>{{0, 0, 255, 128}, {0, 0, 170, 191}, {0, 0, 128, 255}}));
    }
    {
        std::vector<TBpp32> row = {{100, 100, 100, 255}, {9, 9, 9, 0}};
        auto info = Request<TBpp32>(kBltAddDA);
        // The opaque pixel gets the sum, 100 + 100. The transparent one has no colour worth adding
        // to, so it takes the fill colour and alpha, and its nines drop out.
        info.color = TBpp32(100, 100, 100, 255);
        Fill(&info, row.data(), 0, 2);
        EXPECT_EQ(Words(row), Words(std::vector<TBpp32>{{200, 200, 200, 255}, {100, 100, 100, 255}}));
        row = {{200, 200, 200, 255}};
        info.type = kBltMulDA;
        // 200 x 128 / 255 is 100.4 and gives 100.
        info.color = TBpp32(128, 128, 128, 255);
        Fill(&info, row.data(), 0, 1);
        EXPECT_EQ(row[0].Word(), TBpp32(100, 100, 100, 255).Word());
        info.type = TBltType(99);
        // A low opacity that must have no effect, since storing the colour does not weigh it.
        info.opacity = 7;
        Fill(&info, row.data(), 0, 1);
        EXPECT_EQ(row[0].Word(), info.color.Word()) << "other identifiers store the colour";
        info.type = kBltNormal;
        info.opacity = 255;
        row = {{0, 0, 0, 0}};
        Fill(&info, row.data(), 0, 1);
        EXPECT_EQ(row[0].Word(), TBpp32(128, 128, 128, 0).Word()) << "Normal keeps the alpha";
    }
    {
        auto info = Request<TBpp64>(kBltNormalDA);
        std::vector<TBpp64> row = {{5, 5, 5, 0}, {0, 0, 0, 65535}};
        info.color = TBpp64(65535, 0, 0, 0);
        Fill(&info, row.data(), 0, 2);
        EXPECT_EQ(Words(row), Words(std::vector<TBpp64>{{5, 5, 5, 0}, {0, 0, 0, 65535}}))
            << "a transparent colour changes nothing";
        // Colour alpha 1 at opacity 1 gives a weight that rounds to 0, yet the outcome differs
        // from the case above: the fill stops early on a colour alpha of 0, not on a weight of 0,
        // so a transparent pixel still has its colour replaced.
        info.color = TBpp64(65535, 0, 0, 1);
        info.opacity = 1;
        Fill(&info, row.data(), 0, 2);
        EXPECT_EQ(Words(row), Words(std::vector<TBpp64>{{65535, 0, 0, 0}, {0, 0, 0, 65535}}))
            << "no weight: transparent pixels take the colour with alpha 0";
        info.color = TBpp64(65535, 0, 0, 65535);
        info.opacity = 32768;
        row = {{0, 0, 0, 0}, {0, 0, 0, 65535}};
        Fill(&info, row.data(), 0, 2);
        EXPECT_EQ(Words(row), Words(std::vector<TBpp64>{{65535, 0, 0, 32768}, {32768, 0, 0, 65535}}));
        // Black under white-level blue at half opacity is 32768 in linear light, and the table
        // turns that back into a stored value, which therefore differs from the plain 32768 of the
        // row above.
        info.gamma = true;
        row = {{0, 0, 0, 65535}};
        Fill(&info, row.data(), 0, 1);
        EXPECT_EQ(row[0].b, BlendTable()->fromLinear16[div65535_64(65535ull * 32768)])
            << "blended in linear light";
    }
}

// A copy stores the colour over exactly its span, whether the colour's bytes are all equal or not.
TEST(SpanFill, CopyStoresTheColourOverItsSpanOnly)
{
    // Colours with equal bytes could be filled bytewise and the others need whole words, so both
    // kinds are tried; 0xFF000000 and 0x00000001 differ from an equal-byte word in a single byte.
    for (const uint32_t colour : {0u, 0xFFFFFFFFu, 0x80808080u, 0x12345678u, 0xFF000000u, 0x00000001u})
        for (const int count : {1, 7, 37}) {
            // Three guard pixels on each side of the span catch a fill that runs over at either
            // end. The counts include odd lengths, which leave a tail after any wider block.
            std::vector<TBpp32> row(size_t(count) + 6, TBpp32::FromWord(0xA5A5A5A5u));
            auto info = Request<TBpp32>(kBltCopy);
            info.color = TBpp32::FromWord(colour);
            Fill(&info, row.data(), 3, count);
            for (size_t i = 0; i < row.size(); ++i) {
                const bool inside = i >= 3 && i < size_t(3 + count);
                ASSERT_EQ(row[i].Word(), inside ? colour : 0xA5A5A5A5u)
                    << "colour " << std::hex << colour << std::dec << " count " << count << " pixel " << i;
            }
        }
}

TEST(SpanFill, CopyStoresTheDeepColourOverItsSpanOnly)
{
    // The last colour has seven equal bytes and a different lowest one, so a test for equal bytes
    // that looks at only part of the word would take it for uniform.
    for (const uint64_t colour :
         {0ull, ~0ull, 0x8080808080808080ull, 0x123456789ABCDEF0ull, 0x0101010101010100ull})
        for (const int count : {1, 37}) {
            std::vector<TBpp64> row(size_t(count) + 6, TBpp64::FromWord(0xA5A5A5A5A5A5A5A5ull));
            auto info = Request<TBpp64>(kBltCopy);
            info.color = TBpp64::FromWord(colour);
            Fill(&info, row.data(), 3, count);
            for (size_t i = 0; i < row.size(); ++i) {
                const bool inside = i >= 3 && i < size_t(3 + count);
                ASSERT_EQ(row[i].Word(), inside ? colour : 0xA5A5A5A5A5A5A5A5ull)
                    << "colour " << std::hex << colour << std::dec << " count " << count << " pixel " << i;
            }
        }
}

// At opacity 0 the fill must skip the pixels altogether. Converting to linear light and back with
// no weight would still alter them, because the conversion loses steps.
TEST(SpanFill, GammaFillAtOpacityZeroChangesNothing)
{
    auto info = Request<TBpp64>(kBltNormalDA);
    info.gamma = true;
    info.opacity = 0;
    info.color = TBpp64(65535, 65535, 65535, 65535);
    // 300 does not survive the gamma round trip (it comes back as 297).
    std::vector<TBpp64> row = {{300, 301, 7, 65535}, {300, 20000, 65000, 30000}};
    // Taken before the fill, so the comparison is with the exact words, for an opaque and a
    // translucent pixel alike.
    const std::vector<uint64_t> before = Words(row);
    Fill(&info, row.data(), 0, 2);
    EXPECT_EQ(Words(row), before);
}

// FillAA paints from x0 to x1 in fractions of a pixel: whole pixels inside get full weight and the
// end pixels get the share the span covers. The ends may come in either order and are clipped to
// the row.
TEST(SpanFill, FillAAWeightsTheEndPixels)
{
    struct TCase
    {
        double x0, x1;
        int opacity;
        std::vector<int> out;
    };
    // The left weight is 255 minus the cut-down uncovered part, and the right weight is the
    // cut-down covered part, so a half pixel is 128 on the left and 127 on the right. From 2.5 to
    // 5.25 the ends are 128 and 63. A span inside one pixel has a single weight, 0.5 giving 127,
    // and opacity 128 turns that into 63. Not-a-number paints nothing, and 1e300 must be clipped
    // before it is converted, as it does not fit an int.
    const TCase cases[] = {
        {2.5, 5.25, 255, {0, 0, 128, 255, 255, 63, 0, 0, 0, 0}},
        {5.25, 2.5, 255, {0, 0, 128, 255, 255, 63, 0, 0, 0, 0}},
        {3.2, 3.7, 255, {0, 0, 0, 127, 0, 0, 0, 0, 0, 0}},
        {3.2, 3.7, 128, {0, 0, 0, 63, 0, 0, 0, 0, 0, 0}},
        {-4, 20, 255, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
        {-0.5, 1.5, 255, {255, 127, 0, 0, 0, 0, 0, 0, 0, 0}},
        {8.5, 12, 255, {0, 0, 0, 0, 0, 0, 0, 0, 128, 255}},
        {10, 12, 255, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-5, -0.1, 255, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {std::nan(""), 4, 255, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-1e300, 1e300, 255, {255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
    };
    for (const TCase& c : cases) {
        TBpp8 row[10] = {};
        auto info = Request<TBpp8>(kBltCopy);
        info.opacity = uint8_t(c.opacity);
        FillAA(&info, row, 10, c.x0, c.x1);
        EXPECT_EQ(std::vector<int>(row, row + 10), c.out) << c.x0 << " .. " << c.x1 << " at " << c.opacity;
    }
}

TEST(SpanFill, FillAAOnColourAndOneBitRows)
{
    // Opaque pixels keep their alpha (keep-alpha formula), others composite onto their alpha.
    std::vector<TBpp32> row = {{0, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 255}};
    // The span 0.5 to 2.5 covers a left half, a whole pixel and a right half. The middle pixel
    // starts transparent and ends opaque, showing that the fill raises alpha where it was missing.
    auto info = Request<TBpp32>(kBltNormalDA);
    info.color = TBpp32(255, 255, 255, 255);
    FillAA(&info, row.data(), 3, 0.5, 2.5);
    EXPECT_EQ(Words(row),
              Words(std::vector<TBpp32>{{128, 128, 128, 255}, {255, 255, 255, 255}, {127, 127, 127, 255}}));
    row = {{0, 0, 0, 255}};
    FillAA(&info, row.data(), 1, 0.25, 0.75);
    EXPECT_EQ(row[0].a, 255) << "a span inside one pixel composites onto the alpha";
    EXPECT_EQ(row[0].b, 127);

    std::vector<TBpp64> r64 = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    auto i64 = Request<TBpp64>(kBltCopy);
    // Pixel 1 is half covered from the left, so its weight is 127 out of 255, which on the 16-bit
    // scale is 32639. Pixels 0 and 2 must stay zero.
    i64.color = TBpp64(65535, 65535, 65535, 65535);
    FillAA(&i64, r64.data(), 3, 1, 1.5);
    EXPECT_EQ(r64[0].Word(), 0u);
    EXPECT_EQ(r64[2].Word(), 0u);
    EXPECT_EQ(r64[1].a, (127 * 65535 + 127) / 255) << "the weight is on the 16-bit scale";
    // A span starting on a whole pixel paints that pixel fully, not one step short.
    r64.assign(3, TBpp64(0, 0, 0, 0));
    auto da64 = Request<TBpp64>(kBltNormalDA);
    da64.color = TBpp64(65535, 65535, 65535, 65535);
    FillAA(&da64, r64.data(), 3, 1.0, 3.0);
    EXPECT_EQ(r64[1].a, 65535);
    EXPECT_EQ(r64[2].a, 65535);

    TBpp16 r16[3] = {};
    // The request's default colour is full, and the span reaches beyond both ends of the row, so
    // the middle pixel is simply set to 65535.
    auto i16 = Request<TBpp16>(kBltCopy);
    FillAA(&i16, r16, 3, -1, 5);
    EXPECT_EQ(r16[1], 65535);

    // One-bit rows: whole pixels from the smaller position, never past the row.
    TBpp1 bits[2] = {TBpp1(0), TBpp1(0)};
    const CBltInfo<TBpp1> i1;
    // The ends are given in reverse. Both are cut down to whole pixels, 2 and 5, and the end one
    // is not painted, leaving bits 2, 3 and 4. One-bit rows have no partial weights.
    FillAA(&i1, bits, 16, 5.1, 2.7);
    EXPECT_EQ(bits[0].v, 0b00011100);
    bits[0] = bits[1] = TBpp1(0);
    // The length of 8 and not the size of the array is the limit: bits 6 and 7 are set and the
    // second byte stays empty.
    FillAA(&i1, bits, 8, 6.0, 20.0);
    EXPECT_EQ(bits[0].v, 0b11000000);
    EXPECT_EQ(bits[1].v, 0) << "bits past the row are not written";
}

// BltStr takes the first destination pixel, a pixel count, the source position, the source width
// and the step. Position and step have 16 fractional bits, so 65536 is one source pixel.
TEST(BltStr, SamplesAtFixedPointPositions)
{
    const TBpp32 src[6] = {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 3},
                           {0, 0, 0, 4}, {0, 0, 0, 5}, {0, 0, 0, 6}};
    const CBltInfo<TBpp32> copy;
    // Each source pixel's alpha is its index plus one, so the list reads as source positions, with
    // 0 for a pixel never written.
    auto alphas = [](const TBpp32* d, int n) {
        std::vector<int> a;
        for (int i = 0; i < n; ++i)
            a.push_back(d[i].a);
        return a;
    };
    TBpp32 dst[5] = {};
    // A step of half a pixel repeats each source pixel twice: positions 0, 0.5, 1, 1.5 read pixels
    // 0, 0, 1, 1. The fraction is dropped, with no blending between neighbours.
    BltStr(&copy, src, dst, 0, 4, 0, 6, 32768);
    EXPECT_EQ(alphas(dst, 5), (std::vector<int>{1, 1, 2, 2, 0}));
    // The source position belongs to the first pixel written, not to pixel 0 of the row, so
    // destination pixels 1 to 3 read source pixels 0, 2 and 4. Pixel 0 still holds the value from
    // the call before.
    BltStr(&copy, src, dst, 1, 3, 0, 6, 131072);
    EXPECT_EQ(alphas(dst, 5), (std::vector<int>{1, 1, 3, 5, 0}));
    // A step of 0 is valid and repeats source pixel 2 over the whole row.
    BltStr(&copy, src, dst, 0, 5, 2 << 16, 6, 0);
    EXPECT_EQ(alphas(dst, 5), (std::vector<int>{3, 3, 3, 3, 3}));

    // A null source or destination returns without writing, so the threes from the call before
    // remain.
    BltStr(&copy, static_cast<const TBpp32*>(nullptr), dst, 0, 5, 0, 6, 65536);
    BltStr(&copy, src, static_cast<TBpp32*>(nullptr), 0, 5, 0, 6, 65536);
    EXPECT_EQ(alphas(dst, 5), (std::vector<int>{3, 3, 3, 3, 3}));
}

// The stretched rows serve far fewer identifiers than Blt and leave the destination alone for the
// rest, instead of running a fallback kernel.
TEST(BltStr, IdentifiersBySourceType)
{
    const TBpp32 s32[1] = {{10, 20, 30, 255}};
    const TBpp8 s8[2] = {255, 254};
    const TBpp1 s1[1] = {TBpp1(0b10)};
    auto add = Request<TBpp32>(kBltAdd);
    std::vector<TBpp32> dst(2, TBpp32(1, 1, 1, 100));
    BltStr(&add, s32, dst.data(), 0, 2, 0, 1, 0);
    BltStr(&add, s8, dst.data(), 0, 2, 0, 2, 65536);
    BltStr(&add, s1, dst.data(), 0, 2, 0, 2, 65536);
    EXPECT_EQ(Words(dst), (std::vector<uint32_t>(2, TBpp32(1, 1, 1, 100).Word())))
        << "only 0, 4, 28 are served";

    auto normal = Request<TBpp32>(kBltNormal);
    // Source values 255 and 254 sit on either side of a special case: full weight stores the whole
    // colour and turns alpha 100 into 255, while 254 blends the channels and leaves alpha at 100.
    normal.color = TBpp32(0, 0, 200, 255);
    BltStr(&normal, s8, dst.data(), 0, 2, 0, 2, 65536);
    EXPECT_EQ(dst[0].Word(), TBpp32(0, 0, 200, 255).Word())
        << "full weight writes the colour, alpha included";
    EXPECT_EQ(dst[1].a, 100) << "any other weight keeps the destination alpha";

    auto copy8 = Request<TBpp32>(kBltCopy);
    copy8.color = TBpp32(1, 2, 3, 99);
    // Starting at 65536 with step 0, both pixels read the value 254. It becomes the alpha, and the
    // colour's own alpha of 99 is dropped.
    BltStr(&copy8, s8, dst.data(), 0, 2, 65536, 2, 0);
    EXPECT_EQ(dst[1].Word(), TBpp32(1, 2, 3, 254).Word());

    const TBpp1 zeros[1] = {TBpp1(0)};
    const CBltInfo<TBpp32> copy1;
    // A clear bit gives opaque white here, whereas the 1 to 32 bit kernel behind Blt writes a zero
    // pixel for it.
    BltStr(&copy1, zeros, dst.data(), 0, 1, 0, 8, 65536);
    EXPECT_EQ(dst[0].Word(), 0xFFFFFFFFu) << "clear bits copy as opaque white";
    // Pixel 1 reads bit 1, which is set, and becomes opaque black.
    BltStr(&copy1, s1, dst.data(), 0, 2, 0, 8, 65536);
    EXPECT_EQ(dst[1].Word(), 0xFF000000u);

    auto da = Request<TBpp32>(kBltNormalDA);
    da.opacity = 128;
    std::vector<TBpp32> clear(1);
    // An opaque source at opacity 128 over an empty pixel leaves alpha 128, the weight alone.
    BltStr(&da, s32, clear.data(), 0, 1, 0, 1, 0);
    EXPECT_EQ(clear[0].a, 128);
    const TBpp32 faint[1] = {{10, 20, 30, 200}};
    // 200 x 1 / 255 is 0.78. Cutting it down would lose the pixel, so this weight has to be
    // rounded, to 1.
    da.opacity = 1;
    clear[0] = TBpp32();
    BltStr(&da, faint, clear.data(), 0, 1, 0, 1, 0);
    EXPECT_EQ(clear[0].a, 1) << "not 0";
}
