// 8-bit sources onto 16-bit, 8-bit and one-bit rows.
#include "vesk/blend/blt8.h"

#include "vesk/image/image8.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;

namespace {

// Blends one source pixel onto a by-value copy of d and returns that copy, so the caller's value
// stays as it was. D is deduced from both info and d, which is why callers write TBpp16(0) rather
// than a bare 0.
template <class D> D Paint(const CBltInfo<D>& info, D d, TBpp8 s)
{
    Blt(&info, &s, 0, &d, 0, 1);
    return d;
}

// Nothing in op lets the compiler deduce D, so callers name it. The defaults are full opacity and
// a value-initialised colour.
template <class D>
CBltInfo<D> Request(TBltType type, typename CBltInfo<D>::TOpacity op = TPixelTraits<D>::kFull, D colour = D())
{
    CBltInfo<D> info(type);
    info.opacity = op;
    info.color = colour;
    return info;
}

} // namespace

TEST(CBlt8To16, CopyWidensByTheFullScale)
{
    // Widening multiplies by 257: 127 gives 32639, 128 gives 32896 and 255 lands exactly on 65535.
    // The rows start at 7, so the zero source also proves that a copy overwrites instead of
    // skipping.
    const std::vector<TBpp8> src = {0, 1, 127, 128, 255};
    std::vector<TBpp16> dst(src.size(), 7);
    const auto info = Request<TBpp16>(kBltCopy);
    Blt(&info, src.data(), 0, dst.data(), 0, int(src.size()));
    EXPECT_EQ(dst, (std::vector<TBpp16>{0, 257, 32639, 32896, 65535}));
}

TEST(CBlt8To16, KernelsByCase)
{
    struct TCase
    {
        TBltType type;
        uint16_t opacity;
        uint16_t colour;
        TBpp16 d;
        TBpp8 s;
        TBpp16 want;
    };
    // The source is coverage, widened by 257 and scaled by the opacity where the kernel uses one.
    // For Mix at 32768 with source 255, coverage is 32768 and the rest 32767, giving about 30000
    // from 50000 over 10000. Sub clamps at zero: 1000 - 25700 gives 0. Sub_I subtracts the
    // inverse, so 155 removes 100 * 257 = 25700. Dot ends as a plain copy, 200 * 257, whatever the
    // colour and opacity.
    const TCase cases[] = {
        {kBltNormal, 65535, 40000, 1234, 255, 40000},
        {kBltNormal, 65535, 40000, 1234, 0, 1234},
        {kBltNormal, 65535, 60000, 0, 128, uint16_t(div65535_64(60000ull * 32896))},
        {kBltNormal, 32768, 65535, 0, 255, 32768},
        {kBltNormalDA, 65535, 40000, 1234, 255, 40000},
        {kBltAbove, 65535, 10000, 40000, 255, 40000},
        {kBltAbove, 65535, 50000, 40000, 255, 50000},
        {kBltAbove, 65535, 50000, 40000, 0, 40000},
        {kBltMix, 65535, 50000, 50000, 255, 50000},
        {kBltMix, 32768, 50000, 10000, 255, uint16_t(div65535_64(50000ull * 32768 + 32767ull * 10000))},
        {kBltMix, 65535, 50000, 10000, 0, 10000},
        // The subtractions ignore the opacity.
        {kBltSub, 0, 0, 40000, 100, 40000 - 25700},
        {kBltSub, 0, 0, 1000, 100, 0},
        {kBltSub2, 0, 0, 40000, 128, uint16_t(40000 - div65535_64(40000ull * 32896))},
        {kBltSub2, 0, 0, 40000, 255, 0},
        {kBltSub_I, 0, 0, 40000, 155, 40000 - 25700},
        {kBltSub_I, 0, 0, 40000, 255, 40000},
        {kBltSub_I, 0, 0, 40000, 0, 0},
        {kBltDot, 65535, 0, 40000, 200, 200 * 257},
    };
    for (const TCase& c : cases) {
        const auto info = Request<TBpp16>(c.type, c.opacity, c.colour);
        EXPECT_EQ(Paint(info, c.d, c.s), c.want) << c.type << " d " << c.d << " s " << int(c.s);
    }
}

TEST(CBlt8To16, BlendIsExactAtTheEnds)
{
    // The counter is 32 bits wide because a 16-bit one could not exceed 65535 and the loop would
    // not end. The step of 1288 is no multiple of 257, so the destinations are not just widened
    // bytes.
    for (uint32_t d = 0; d <= 65535; d += 257 * 5 + 3) {
        for (uint16_t colour : {uint16_t(0), uint16_t(1), uint16_t(30000), uint16_t(65535)}) {
            const auto info = Request<TBpp16>(kBltNormal, 65535, colour);
            // At full opacity, source 255 must give the colour and source 0 the old pixel, both
            // without a rounding error of even one.
            EXPECT_EQ(Paint(info, TBpp16(d), 255), colour);
            EXPECT_EQ(Paint(info, TBpp16(d), 0), d);
        }
    }
}

TEST(CBlt8To16, MaskFalloffAndOrder)
{
    CImage8 mask(4, 1);
    const TBpp8 values[4] = {0, 255, 128, 60};
    for (int x = 0; x < 4; ++x)
        mask.PixelSetNC(x, 0, values[x]);
    auto info = Request<TBpp16>(kBltNormal, 65535, 65535);
    info.mask = &mask;
    // Mode 1 at full strength: mask 0 removes all coverage, 255 keeps it; offset -1 reads the last column.
    EXPECT_EQ(Paint(info, TBpp16(0), 255), 0);
    // Column 1 holds 255, whose inverse is 0, so the coverage stays at 200 * 257 = 51400. With a
    // white colour over 0, the result is the coverage itself throughout this test.
    info.maskX = 1;
    EXPECT_EQ(Paint(info, TBpp16(0), 200), 200 * 257);
    info.maskX = -1;
    // The column read holds 60. Its inverse, 195 * 257 = 50115, comes off the full coverage and
    // leaves 15420.
    EXPECT_EQ(Paint(info, TBpp16(0), 255), 65535 - 195 * 257);
    // A mode outside 0 to 2 reads the mask and leaves the coverage.
    info.maskMode = 3;
    info.maskX = 0;
    // Column 0 holds 0, which mode 1 would have turned into no coverage at all.
    EXPECT_EQ(Paint(info, TBpp16(0), 200), 200 * 257);
    // With mode 1 the order matters: the inverse taken off before or after the opacity.
    info.maskMode = 1;
    info.maskX = 2; // mask 128
    info.opacity = 32768;
    info.maskFirst = true;
    // The inverse of 128 is 127 * 257 = 32639. Taken off first, it leaves 32896, and half opacity
    // brings that to 16448.
    EXPECT_EQ(Paint(info, TBpp16(0), 255), 16448);
    info.maskFirst = false;
    // Opacity first reduces the coverage to 32768, and taking off 32639 then leaves 129.
    EXPECT_EQ(Paint(info, TBpp16(0), 255), 129);
    // Mix always masks before the opacity.
    auto mix = info;
    mix.type = kBltMix;
    // The copied request still has maskFirst false, so 16448 instead of 129 shows that Mix does
    // not follow the flag.
    EXPECT_EQ(Paint(mix, TBpp16(0), 255), 16448);

    CAirBrushTable falloff;
    ASSERT_TRUE(falloff.Create(3.0, 65535, 0, 1.0));
    // The row starts at x = 2, so index 2 lies on the centre, index 5 at distance 3, the radius,
    // and index 6 beyond it.
    falloff.SetCenter(4.0, 0.0);
    // One expectation serves both kernels, because the white colour is above the row's value 5 and
    // Above therefore blends as Normal does.
    for (TBltType type : {kBltNormal, kBltAbove}) {
        auto soft = Request<TBpp16>(type, 65535, 65535);
        soft.falloff = &falloff;
        soft.x = 2; // pixels 2 to 8
        std::vector<TBpp8> src(7, 255);
        std::vector<TBpp16> row(src.size(), 5);
        Blt(&soft, src.data(), 0, row.data(), 0, int(src.size()));
        // e is the full coverage scaled by the table's first weight; the next line mixes white and
        // 5 by e and its complement.
        const uint64_t e = div65535_64(65535 * falloff.values[0]);
        EXPECT_EQ(row[2], uint16_t(div65535_64(65535 * e + (65535 - e) * 5))) << "the centre weight";
        EXPECT_EQ(row[5], 5) << "at the radius the pixel keeps its value";
        EXPECT_EQ(row[6], 5);
    }
}

TEST(CBlt8To8, KernelsByCase)
{
    struct TCase
    {
        TBltType type;
        uint8_t opacity;
        uint8_t colour;
        TBpp8 d;
        TBpp8 s;
        TBpp8 want;
    };
    // Unlike the 16-bit kernels, Sub, Sub2 and Sub_I scale by the opacity here: Sub at 128 takes
    // 50 off 200, and Sub_I at 128 with source 0 takes 128 off and leaves 72. Mul and Copy ignore
    // it, as their zero opacities show. Add clamps at 255 and DotErase at 0. Dot and DotErase act
    // from source 128 upwards, and 127 leaves the pixel alone.
    const TCase cases[] = {
        {kBltCopy, 0, 0, 9, 200, 200},
        {kBltOr, 255, 0, 0x0F, 0x30, 0x3F},
        {kBltAnd, 255, 0, 0x0F, 0x3C, 0x0C},
        {kBltNormal, 255, 200, 50, 255, 200},
        {kBltNormal, 255, 200, 50, 0, 50},
        {kBltNormal, 128, 200, 50, 255, TBpp8(div255(200 * 128 + 127 * 50))},
        {kBltNormalDA, 255, 200, 50, 128, TBpp8(div255(200 * 128 + 127 * 50))},
        {kBltMul, 0, 0, 200, 128, TBpp8(div255(200 * 128))},
        {kBltMul, 0, 0, 200, 0, 0},
        {kBltAdd, 128, 0, 200, 100, 250},
        {kBltAdd, 255, 0, 200, 100, 255},
        {kBltSub, 255, 0, 50, 100, 0},
        {kBltSub, 128, 0, 200, 100, 150},
        {kBltSub2, 255, 0, 200, 255, 0},
        {kBltSub2, 128, 0, 200, 255, TBpp8(200 - div255(128 * 200))},
        {kBltSub_I, 255, 0, 200, 100, 45},
        {kBltSub_I, 255, 0, 200, 255, 200},
        {kBltSub_I, 128, 0, 200, 0, 72},
        {kBltAbove, 255, 0, 100, 50, 100},
        {kBltAbove, 128, 0, 100, 250, TBpp8(div255(128 * 250 + 127 * 100))},
        {kBltDot, 100, 250, 0, 128, TBpp8(div255(100 * 250))},
        {kBltDot, 100, 250, 0, 127, 0},
        {kBltDotErase, 100, 0, 150, 128, 50},
        {kBltDotErase, 200, 0, 150, 255, 0},
        {kBltDotErase, 200, 0, 150, 127, 150},
    };
    for (const TCase& c : cases) {
        const auto info = Request<TBpp8>(c.type, c.opacity, c.colour);
        EXPECT_EQ(int(Paint(info, c.d, c.s)), int(c.want))
            << c.type << " d " << int(c.d) << " s " << int(c.s);
    }
}

TEST(CBlt8To8, KeyAndMask)
{
    // With key 0, zero sources are left out and every other one is blended at the opacity.
    auto key = Request<TBpp8>(kBltKey, 128);
    // Here the source is the value blended in, not coverage: 255 and 10 are each mixed with 100 at
    // weights 128 and 127.
    const std::vector<TBpp8> src = {0, 255, 0, 10};
    std::vector<TBpp8> dst = {100, 100, 100, 100};
    Blt(&key, src.data(), 0, dst.data(), 0, 4);
    EXPECT_EQ(dst, (std::vector<TBpp8>{100, TBpp8(div255(128 * 255 + 127 * 100)), 100,
                                       TBpp8(div255(128 * 10 + 127 * 100))}));

    // Normal and Sub shape the coverage by the mask before the opacity; mode 2 multiplies.
    CImage8 mask(1, 1);
    mask.PixelSetNC(0, 0, 128);
    auto normal = Request<TBpp8>(kBltNormal, 255, 255);
    normal.mask = &mask;
    normal.maskMode = 2;
    // Full coverage times 128 / 255 is 128, and a colour of 255 over 0 shows it unchanged.
    EXPECT_EQ(Paint(normal, TBpp8(0), 255), 128);
    auto sub = Request<TBpp8>(kBltSub, 128);
    sub.mask = &mask;
    sub.maskMode = 2;
    // The mask reduces 255 to 128, the opacity then reduces that to 64, and 200 - 64 leaves 136.
    EXPECT_EQ(Paint(sub, TBpp8(200), 255), 200 - div255(128 * 128));
}

TEST(CBlt8To1, ThresholdsAtTheHalfPoint)
{
    struct TCase
    {
        TBltType type;
        uint8_t before;
        uint8_t after;
    };
    // Sources 127, 128, 0, 255 onto bits 0 to 3, the upper nibble outside the run.
    const TCase cases[] = {
        {kBltOr, 0x00, 0x0A},       {kBltOr, 0xF5, 0xFF},    {kBltDot, 0x00, 0x0A},  {kBltSub, 0xFF, 0xF5},
        {kBltDotErase, 0xFF, 0xF5}, {kBltSub_I, 0xFF, 0xFA}, {kBltCopy, 0x00, 0x0A}, {kBltNormal, 0x00, 0x0A},
    };
    // Only 128 and 255 reach the threshold, so bits 1 and 3, or 0x0A, are set by Or and cleared by
    // Sub. Sub_I clears the other two, 0x05, turning 0xFF into 0xFA.
    const TBpp8 src[4] = {127, 128, 0, 255};
    for (const TCase& c : cases) {
        CBltInfo<TBpp1> info(c.type);
        TBpp1 row(c.before);
        Blt(&info, src, 0, &row, 0, 4);
        EXPECT_EQ(int(row.v), int(c.after)) << c.type;
    }
}

TEST(CBlt8To1, RowsStartAtAnyBit)
{
    CBltInfo<TBpp1> info(kBltOr);
    const std::vector<TBpp8> src(6, 255);
    std::vector<TBpp1> row = {TBpp1(0x01), TBpp1(0x00), TBpp1(0x00)};
    // The destination offset counts bits from the lowest one. Six pixels from bit 5 fill bits 5 to
    // 7 of the first byte (0x01 becomes 0xE1) and bits 0 to 2 of the second.
    Blt(&info, src.data(), 0, row.data(), 5, 6);
    EXPECT_EQ(row[0].v, 0xE1);
    EXPECT_EQ(row[1].v, 0x07);
    EXPECT_EQ(row[2].v, 0x00);
    info.type = kBltSub;
    // This run works on the row left by the first one. Three pixels from bit 6 clear bits 6 and 7
    // of 0xE1, leaving 0x21, and bit 0 of 0x07, leaving 0x06.
    Blt(&info, src.data(), 0, row.data(), 6, 3);
    EXPECT_EQ(row[0].v, 0x21);
    EXPECT_EQ(row[1].v, 0x06);
}
