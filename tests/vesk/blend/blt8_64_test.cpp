// 8-bit coverage onto 64-bit colour pixels.
#include "vesk/blend/blt8.h"
#include "vesk/core/simd.h"

#include "vesk/image/image8.h"

#include "tests/vesk/blend/reference_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace vesk;
using namespace vesk_test;

namespace {

constexpr uint64_t M = 65535;
using TInfo = CBltInfo<TBpp64>;

TInfo Request(TBltType type, TBpp64 colour = TBpp64(1000, 30000, 60000, 65535))
{
    TInfo info(type);
    info.color = colour;
    return info;
}

// The coverage of the 16-bit kernels, written out step by step.
uint64_t Shaped16(const TInfo& info, int i, uint64_t v)
{
    auto mask = [&](uint64_t c) {
        if (!info.mask) return c;
        const uint32_t m = info.mask->PixelGetLoop(info.x + i + info.maskX, info.y + info.maskY);
        return uint64_t(NMaskStep(info.maskMode, info.maskOpacity, m, uint32_t(c), true));
    };
    if (info.maskFirst) v = mask(v);
    v = NBltFalloff(info.falloff, info.x + i, info.y, uint32_t(v));
    if (info.opacity != M) v = div65535_64(v * info.opacity);
    if (!info.maskFirst) v = mask(v);
    return v;
}

uint16_t Lerp(uint64_t d, uint64_t s, uint64_t w, bool gamma)
{
    const CBlendTable* t = BlendTable();
    if (gamma)
        return uint16_t(t->fromLinear16[div65535_64(t->toLinear16[d] * (M - w) + t->toLinear16[s] * w)]);
    return uint16_t(div65535_64(d * (M - w) + s * w));
}

// NormalDA as the over operator is defined, one pixel at a time, with its only shortcut that changes a
// value under gamma: an opaque colour at full coverage replaces the pixel.
TBpp64 ReferenceNormalDA(const TInfo& info, int i, TBpp64 d, TBpp8 c)
{
    if (c == 0) return d;
    const TBpp64 s = info.color;
    const uint64_t v = Shaped16(info, i, c * 257u);
    const uint64_t a = d.a, ac = s.a;
    // The colour weighs by its alpha on every pixel; no weight leaves the pixel.
    const uint64_t wA = div65535_64(v * ac);
    if (wA == 0) return d;
    if (a == 0) return TBpp64(s.b, s.g, s.r, uint16_t(wA));
    if (v == M && ac == M) return s;
    const bool gamma = info.gamma && wA != 0;
    if (a == M)
        return TBpp64(Lerp(d.b, s.b, wA, gamma), Lerp(d.g, s.g, wA, gamma), Lerp(d.r, s.r, wA, gamma), d.a);
    const uint64_t a1 = div65535_64(a * M);
    const uint64_t n = div65535_64(a * M + v * ac - a1 * wA);
    if (n == 0) return d;
    const uint64_t dw = div65535_64((M - wA) * a1);
    const CBlendTable* t = BlendTable();
    auto channel = [&](uint16_t dc, uint16_t sc) {
        if (dc == sc) return dc;
        if (gamma) return uint16_t(t->fromLinear16[(t->toLinear16[dc] * dw + t->toLinear16[sc] * wA) / n]);
        return uint16_t((dc * dw + sc * wA) / n);
    };
    return TBpp64(channel(d.b, s.b), channel(d.g, s.g), channel(d.r, s.r), uint16_t(n));
}

TBpp64 ReferenceNormal(const TInfo& info, int i, TBpp64 d, TBpp8 src)
{
    uint32_t c = src;
    if (c == 0) return d;
    auto mask = [&](uint32_t v) {
        if (!info.mask) return v;
        const uint32_t m = info.mask->PixelGetLoop(info.x + i + info.maskX, info.y + info.maskY);
        return NMaskStep(info.maskMode, info.maskOpacity, m, v, false);
    };
    if (info.maskFirst) c = mask(c);
    c = NBltFalloff(info.falloff, info.x + i, info.y, c);
    if (!info.maskFirst) c = mask(c);
    if (c == 0 || d.a == 0) return d;
    const TBpp64 s = info.color;
    if (c == 255 && info.opacity == M && s.a == M) return TBpp64(s.b, s.g, s.r, d.a);
    const uint64_t w = div65535_64(div65535_64(uint64_t(c) * 257 * info.opacity) * s.a);
    const bool gamma = info.gamma && w != 0;
    return TBpp64(Lerp(d.b, s.b, w, gamma), Lerp(d.g, s.g, w, gamma), Lerp(d.r, s.r, w, gamma), d.a);
}

void ExpectRowsMatchReference(TBltType type, TReference<TBpp64> reference)
{
    TRowMasks masks;
    CAirBrushTable falloff;
    falloff.Create(9.0, 65535, 0, 1.0);
    falloff.SetCenter(12.5, 3.0);
    vesk_test::ExpectRowsMatchReference<TBpp64>(
        7, reference,
        [&](std::mt19937& rng, int k, TInfo& info, std::vector<TBpp8>& src, std::vector<TBpp64>& dst) {
            RandomRequest(rng, type, masks, info);
            if (rng() % 2) info.falloff = &falloff;
            info.maskFirst = rng() % 2;
            info.x = int(rng() % 8);
            info.y = int(rng() % 8);
            // Rows of 24, narrower than the wide mask so that their vector part reads it in place; now and
            // then a row longer than the runs in which the vector road shapes its coverage.
            src.resize(k % 50 == 49 ? 300 : 24);
            dst.resize(src.size());
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = rng() % 3 == 0 ? 255 : TBpp8(rng());
                dst[i] = RandomPixel(rng, info.color);
            }
        });
}

} // namespace

TEST(CBlt8To64, NormalDARowsMatchTheOverOperator)
{
    ExpectRowsMatchReference(kBltNormalDA, ReferenceNormalDA);
}

TEST(CBlt8To64, NormalRowsMatchTheKeepAlphaBlend)
{
    ExpectRowsMatchReference(kBltNormal, ReferenceNormal);
}

// The templates paint the colour with the coverage times its alpha as its alpha and the opacity as the
// formula's.
TEST(CBlt8To64, BlendModeKernelsApplyTheirFormulas)
{
    std::mt19937 rng(11);
    for (const auto& mode : kCoverageModes<TBpp64>) {
        for (uint16_t op : {uint16_t(65535), uint16_t(40000)}) {
            TInfo info = Request(kBltNormal, TBpp64(uint16_t(rng()), uint16_t(rng()), uint16_t(rng()), 123));
            info.opacity = op;
            std::vector<TBpp8> src(20);
            std::vector<TBpp64> dst(src.size()), wantKeep(src.size()), wantDA(src.size());
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = i % 5 == 0 ? 0 : TBpp8(rng());
                dst[i] = RandomPixel(rng, info.color);
                TBpp64 s = info.color;
                s.a = uint16_t(div65535_64(src[i] * 257ull * info.color.a));
                wantKeep[i] = wantDA[i] = dst[i];
                if (src[i] == 0) continue;
                mode.keep(&wantKeep[i], &s, op);
                if (dst[i].a == 0) {
                    if (div65535_64(uint64_t(s.a) * op) == 0) continue;
                    wantDA[i] = s;
                    wantDA[i].a = uint16_t(div65535_64(uint64_t(s.a) * op));
                } else {
                    (dst[i].a == 65535 ? mode.keep : mode.da)(&wantDA[i], &s, op);
                }
            }
            std::vector<TBpp64> keep = dst, da = dst;
            mode.keepKernel(&info, keep.data(), src.data(), int(src.size()));
            mode.daKernel(&info, da.data(), src.data(), int(src.size()));
            EXPECT_EQ(Words(keep), Words(wantKeep)) << mode.name << " op " << op;
            EXPECT_EQ(Words(da), Words(wantDA)) << mode.name << "DA op " << op;
        }
    }
}

TEST(CBlt8To64, TemplateEdgeCases)
{
    // The colour's own alpha weighs the templates as it does onto 32-bit pixels: alpha 0 leaves the pixel.
    const TBpp64 d(20000, 20000, 20000, 65535);
    EXPECT_EQ(Paint(Request(kBltAdd, TBpp64(5000, 6000, 7000, 0)), d, 200).Word(), d.Word());
    EXPECT_NE(Paint(Request(kBltAdd, TBpp64(5000, 6000, 7000, 65535)), d, 200).Word(), d.Word());
    // BlendDA onto a transparent pixel: the colour with the coverage times its alpha as alpha, scaled by
    // the opacity.
    TInfo mul = Request(kBltMulDA, TBpp64(1, 2, 3, 40000));
    EXPECT_EQ(Paint(mul, TBpp64(7, 7, 7, 0), 255).Word(), TBpp64(1, 2, 3, 40000).Word());
    mul.opacity = 32768;
    EXPECT_EQ(Paint(mul, TBpp64(7, 7, 7, 0), 255).Word(), TBpp64(1, 2, 3, 20000).Word());
    // Inv and InvDA invert: black at full coverage turns d into 65535 - d.
    const TInfo inv = Request(kBltInv, TBpp64(0, 0, 0, 65535));
    EXPECT_EQ(Paint(inv, TBpp64(0, 1000, 65535, 500), 255).Word(), TBpp64(65535, 64535, 0, 500).Word());
    const TInfo invDA = Request(kBltInvDA, TBpp64(0, 0, 0, 65535));
    EXPECT_EQ(Paint(invDA, TBpp64(0, 1000, 65535, 65535), 255).Word(), TBpp64(65535, 64535, 0, 65535).Word());
    TBpp64 half(0, 1000, 65535, 30000), want = half;
    TBpp64 black(0, 0, 0, 65535);
    PixelSetInvDA(&want, &black, 65535);
    EXPECT_EQ(Paint(invDA, half, 255).Word(), want.Word());
    EXPECT_NE(want.Word(), half.Word());
}

// Zero weight under gamma: the table round trip must not move the pixel.
TEST(CBlt8To64, GammaAtOpacityZeroLeavesThePixels)
{
    ExpectGammaAtOpacityZeroLeavesRows(3, TBpp64(40000, 3, 65535, 65535), 64);
}

TEST(CBlt8To64, NormalAndNormalDAEdgeCases)
{
    const TBpp64 colour(1000, 30000, 60000, 65535);
    // Normal never paints a transparent pixel; NormalDA gives it the colour with the coverage as alpha.
    EXPECT_EQ(Paint(Request(kBltNormal, colour), TBpp64(5, 5, 5, 0), 255).Word(), TBpp64(5, 5, 5, 0).Word());
    EXPECT_EQ(Paint(Request(kBltNormalDA, TBpp64(1, 2, 3, 700)), TBpp64(5, 5, 5, 0), 128).Word(),
              TBpp64(1, 2, 3, 351).Word()); // 32896 x 700 / 65535
    EXPECT_EQ(Paint(Request(kBltNormal, colour), TBpp64(5, 5, 5, 77), 255).Word(),
              TBpp64(1000, 30000, 60000, 77).Word());

    // A translucent colour at full coverage blends one step on from coverage 254 instead of replacing
    // the pixel: an opaque pixel stays opaque.
    const TBpp64 glass(65535, 0, 0, 30000);
    const TBpp64 opaque(0, 0, 0, 65535);
    const TBpp64 full = Paint(Request(kBltNormalDA, glass), opaque, 255);
    EXPECT_EQ(full.a, 65535);
    EXPECT_EQ(full.b, Lerp(0, 65535, div65535_64(65535 * 30000), false));
    const TBpp64 almost = Paint(Request(kBltNormalDA, glass), opaque, 254);
    EXPECT_GT(full.b, almost.b);
    EXPECT_LT(full.b - almost.b, 200);
    // Onto a half-covered pixel the alpha grows, it does not drop to the colour's.
    EXPECT_GT(Paint(Request(kBltNormalDA, glass), TBpp64(0, 0, 0, 50000), 255).a, 50000);

    // A whole quotient whose float estimate falls just short of it, alone and in a row long enough for
    // the vector road: (40000 x 908 + 3 x 2570) / 3478 is exactly 10445.
    const TInfo whole = Request(kBltNormalDA, TBpp64(3, 3, 3, 65535));
    const TBpp64 wholeWant(10445, 10445, 10445, 3478);
    EXPECT_EQ(Paint(whole, TBpp64(40000, 40000, 40000, 946), 10).Word(), wholeWant.Word());
    std::vector<TBpp8> src(16, 10);
    std::vector<TBpp64> row(src.size(), TBpp64(40000, 40000, 40000, 946));
    CBlt8::GetFunc64 (&whole)(&whole, row.data(), src.data(), int(src.size()));
    EXPECT_EQ(Words(row), Words(std::vector<TBpp64>(src.size(), wholeWant)));
}

TEST(CBlt8To64, MixAndAbove)
{
    const TBpp64 colour(1000, 30000, 60000, 65535);
    EXPECT_EQ(Paint(Request(kBltMix, colour), colour, 255).Word(), colour.Word());
    // A transparent colour erases at full coverage and leaves the colour channels.
    const TBpp64 clear(1000, 30000, 60000, 0);
    EXPECT_EQ(Paint(Request(kBltMix, clear), TBpp64(9, 8, 7, 40000), 255).Word(), TBpp64(9, 8, 7, 0).Word());
    EXPECT_EQ(Paint(Request(kBltMix, TBpp64(1, 2, 3, 40000)), TBpp64(9, 8, 7, 0), 128).Word(),
              TBpp64(1, 2, 3, uint16_t(div65535_64(32896ull * 40000))).Word());
    // Half coverage moves the alpha half-way towards the colour's.
    EXPECT_EQ(Paint(Request(kBltMix, TBpp64(1, 2, 3, 0)), TBpp64(9, 8, 7, 65535), 128).a,
              uint16_t(div65535_64((65535 - 32896) * 65535ull)));
    EXPECT_EQ(Paint(Request(kBltMixPA, colour), TBpp64(9, 8, 7, 0), 40).Word(),
              TBpp64(1000, 30000, 60000, 0).Word());
    EXPECT_EQ(Paint(Request(kBltMixPA, TBpp64(1, 2, 3, 0)), TBpp64(9, 8, 7, 40000), 255).a, 40000);

    // Above only raises the alpha, to the coverage; AbovePA keeps it.
    EXPECT_EQ(Paint(Request(kBltAbove, colour), TBpp64(9, 8, 7, 65535), 100).a, 65535);
    EXPECT_EQ(Paint(Request(kBltAbove, colour), TBpp64(9, 8, 7, 1000), 255).Word(), colour.Word());
    EXPECT_EQ(Paint(Request(kBltAbove, colour), TBpp64(9, 8, 7, 1000), 100).Word(),
              TBpp64(1000, 30000, 60000, 25700).Word());
    EXPECT_EQ(Paint(Request(kBltAbovePA, colour), TBpp64(9, 8, 7, 1000), 255).Word(),
              TBpp64(1000, 30000, 60000, 1000).Word());
}

TEST(CBlt8To64, AlphaKernels)
{
    struct TCase
    {
        TBltType type;
        uint16_t opacity;
        TBpp8 src;
        TBpp64 dst, want;
    };
    const TBpp64 p(10, 20, 30, 65535);
    const TCase cases[] = {
        {kBltSubAlpha, 65535, 254, p, TBpp64(10, 20, 30, 511)},
        {kBltSubAlpha, 65535, 255, p, TBpp64(10, 20, 30, 0)},
        // Below full opacity the step scales with it, as onto 32-bit pixels.
        {kBltSubAlpha, 0, 255, p, p},
        {kBltSubAlpha, 32896, 255, p, TBpp64(10, 20, 30, 32639)},
        {kBltSubAlpha_I, 32896, 0, p, TBpp64(10, 20, 30, 32639)},
        {kBltSubAlpha_I, 65535, 0, p, TBpp64(10, 20, 30, 0)},
        {kBltSubAlpha_I, 65535, 255, p, p},
        {kBltSubAlpha_I, 65535, 1, p, TBpp64(10, 20, 30, 511)},
        {kBltSubAlpha2, 65535, 255, p, TBpp64()},
        {kBltSubAlpha2, 65535, 128, p, TBpp64(10, 20, 30, 32640)},
        {kBltSubAlpha2, 32768, 255, p, TBpp64(10, 20, 30, uint16_t(65535 - div255(127 * 65535u)))},
        {kBltMaxAlpha, 65535, 254, p, TBpp64(10, 20, 30, 65024)},
        {kBltMaxAlpha, 65535, 255, p, p},
        {kBltMaxAlpha, 65535, 0, p, TBpp64(10, 20, 30, 0)},
        {kBltMaxAlpha, 65535, 10, TBpp64(10, 20, 30, 100), TBpp64(10, 20, 30, 100)},
        {kBltDotErase, 65535, 128, p, TBpp64(10, 20, 30, 0)},
        {kBltDotErase, 1000, 200, p, TBpp64(10, 20, 30, 64535)},
        {kBltDotErase, 65535, 127, p, p},
    };
    for (const TCase& c : cases) {
        TInfo info = Request(c.type);
        info.opacity = c.opacity;
        EXPECT_EQ(Paint(info, c.dst, c.src).Word(), c.want.Word()) << c.type << " src " << int(c.src);
    }
}

TEST(CBlt8To64, DotsActFromTheHalfPoint)
{
    const TBpp64 colour(60000, 0, 0, 65535);
    const TBpp64 d(0, 0, 0, 30000);
    TBpp64 keep = d, over = d;
    PixelSet(&keep, &colour, 65535);
    PixelSetDA(&over, &colour, 65535);
    EXPECT_EQ(Paint(Request(kBltDot, colour), d, 128).Word(), keep.Word());
    EXPECT_EQ(Paint(Request(kBltDot, colour), d, 127).Word(), d.Word());
    EXPECT_EQ(Paint(Request(kBltDotDA, colour), d, 128).Word(), over.Word());
    EXPECT_EQ(Paint(Request(kBltDotDA, colour), d, 127).Word(), d.Word());
}

TEST(CBlt8To64, MaskAndFalloffSteps)
{
    CImage8 mask(2, 1);
    mask.PixelSetNC(0, 0, 255);
    mask.PixelSetNC(1, 0, 0);
    TInfo info = Request(kBltNormalDA);
    info.mask = &mask;
    const TBpp64 clear(0, 0, 0, 0);
    // Subtracting the inverse: mask 255 keeps the coverage, mask 0 removes all of it.
    EXPECT_EQ(Paint(info, clear, 200).a, 200 * 257);
    info.maskX = 1;
    EXPECT_EQ(Paint(info, clear, 255).a, 0);

    // With mode 1 the two orders differ: before the opacity the inverse comes off the full coverage.
    CImage8 grey(1, 1);
    grey.PixelSetNC(0, 0, 128);
    info.mask = &grey;
    info.opacity = 32768;
    info.maskFirst = true;
    EXPECT_EQ(Paint(info, clear, 255).a, 16448);
    info.maskFirst = false;
    EXPECT_EQ(Paint(info, clear, 255).a, 129);

    // The falloff: the weight of index 0 at the centre, nothing at and beyond the radius.
    CAirBrushTable falloff;
    ASSERT_TRUE(falloff.Create(4.0, 65535, 0, 1.0));
    falloff.SetCenter(10.0, 0.0);
    TInfo soft = Request(kBltNormalDA);
    soft.falloff = &falloff;
    std::vector<TBpp8> src(8, 255);
    std::vector<TBpp64> row(src.size(), clear);
    soft.x = 8; // pixels 8 to 15
    CBlt8::NormalDA(&soft, row.data(), src.data(), int(src.size()));
    EXPECT_EQ(row[2].a, uint16_t(div65535_64(65535 * falloff.values[0])));
    EXPECT_EQ(row[1].a, uint16_t(div65535_64(65535 * falloff.values[1])));
    EXPECT_EQ(row[6].a, 0) << "at the radius";
    EXPECT_EQ(row[7].a, 0);

    // Normal shapes at 8 bits: the falloff keeps an 8-bit coverage 8-bit.
    TInfo normal = Request(kBltNormal, TBpp64(65535, 65535, 65535, 65535));
    normal.falloff = &falloff;
    normal.x = 12; // two pixels from the centre: index 4 x 4 / 4
    const uint32_t c = uint32_t(div65535_64(255 * falloff.values[4]));
    EXPECT_EQ(Paint(normal, TBpp64(0, 0, 0, 65535), 255).b, uint16_t(div65535_64(c * 257 * 65535)));
}

namespace {

TBpp64 Wide(const TBpp32& p)
{
    return TBpp64(uint16_t(p.b * 257), uint16_t(p.g * 257), uint16_t(p.r * 257), uint16_t(p.a * 257));
}

int Narrow(uint16_t v)
{
    return (v + 128) / 257;
}

} // namespace

// The colour's alpha weighs the coverage on 32- and 64-bit rows alike, on transparent, partial and
// opaque pixels: a translucent brush colour paints the same on both depths (to the rounding of the 8-bit
// scale), and a colour of alpha 0 leaves every pixel.
TEST(CBlt8ColourAlpha, CountsTheSameOnEveryDepthAndDestinationAlpha)
{
    const TBltType kinds[] = {kBltNormal, kBltNormalDA, kBltAdd,    kBltAddDA,
                              kBltMul,    kBltMulDA,    kBltScreen, kBltScreenDA};
    std::mt19937 rng(17);
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        CSimdLevelForTests scoped(level);
        for (TBltType type : kinds) {
            for (uint8_t alpha : {uint8_t(0), uint8_t(1), uint8_t(128), uint8_t(254), uint8_t(255)}) {
                for (uint8_t op : {uint8_t(255), uint8_t(128)}) {
                    CBltInfo<TBpp32> i32(type);
                    i32.color = TBpp32(200, 40, 90, alpha);
                    i32.opacity = op;
                    CBltInfo<TBpp64> i64(type);
                    i64.color = Wide(i32.color);
                    i64.opacity = uint16_t(op * 257);
                    std::vector<TBpp8> src(24);
                    std::vector<TBpp32> d32(src.size());
                    std::vector<TBpp64> d64(src.size());
                    for (size_t i = 0; i < src.size(); ++i) {
                        src[i] = std::vector<TBpp8>{255, 200, 128, 37, 3, 0}[rng() % 6];
                        const uint8_t a = std::vector<uint8_t>{0, 60, 255}[i % 3];
                        d32[i] = TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), a);
                        d64[i] = Wide(d32[i]);
                    }
                    const std::vector<TBpp32> before32 = d32;
                    const std::vector<TBpp64> before64 = d64;
                    CBlt8::GetFunc32 (&i32)(&i32, d32.data(), src.data(), int(src.size()));
                    CBlt8::GetFunc64 (&i64)(&i64, d64.data(), src.data(), int(src.size()));
                    for (size_t i = 0; i < src.size(); ++i) {
                        const std::string what = std::string("kernel ") + std::to_string(type) + " alpha " +
                                                 std::to_string(alpha) + " op " + std::to_string(op) +
                                                 " src " + std::to_string(src[i]) + " dst alpha " +
                                                 std::to_string(before32[i].a);
                        if (alpha == 0) {
                            EXPECT_EQ(d32[i].Word(), before32[i].Word()) << what;
                            EXPECT_EQ(d64[i].Word(), before64[i].Word()) << what;
                            continue;
                        }
                        EXPECT_NEAR(Narrow(d64[i].a), d32[i].a, 1) << what;
                        if (d32[i].a < 2) continue;
                        EXPECT_NEAR(Narrow(d64[i].b), d32[i].b, 2) << what;
                        EXPECT_NEAR(Narrow(d64[i].g), d32[i].g, 2) << what;
                        EXPECT_NEAR(Narrow(d64[i].r), d32[i].r, 2) << what;
                    }
                }
            }
        }
    }
    // Every mode kernel and its destination-alpha twin: a colour of alpha 0 leaves the pixels.
    for (int id = kBltNormal; id <= kBltInvDA; ++id) {
        CBltInfo<TBpp32> i32{TBltType(id)};
        i32.color = TBpp32(200, 40, 90, 0);
        CBltInfo<TBpp64> i64{TBltType(id)};
        i64.color = Wide(i32.color);
        std::vector<TBpp8> src(16, 255);
        std::vector<TBpp32> d32(src.size());
        std::vector<TBpp64> d64(src.size());
        for (size_t i = 0; i < src.size(); ++i) {
            d32[i] = TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()),
                            std::vector<uint8_t>{0, 60, 255}[i % 3]);
            d64[i] = Wide(d32[i]);
        }
        const std::vector<TBpp32> before32 = d32;
        const std::vector<TBpp64> before64 = d64;
        CBlt8::GetFunc32 (&i32)(&i32, d32.data(), src.data(), int(src.size()));
        CBlt8::GetFunc64 (&i64)(&i64, d64.data(), src.data(), int(src.size()));
        EXPECT_EQ(Words(d64), Words(before64)) << "id " << id;
        for (size_t i = 0; i < src.size(); ++i)
            EXPECT_EQ(d32[i].Word(), before32[i].Word()) << "id " << id << " i " << i;
    }

    // The worked case: half-transparent paint at full coverage onto an empty pixel gives half alpha.
    CBltInfo<TBpp32> i32(kBltNormalDA);
    i32.color = TBpp32(200, 40, 90, 128);
    CBltInfo<TBpp64> i64(kBltNormalDA);
    i64.color = Wide(i32.color);
    const TBpp8 full = 255;
    TBpp32 p32(0, 0, 0, 0);
    TBpp64 p64(0, 0, 0, 0);
    CBlt8::NormalDA(&i32, &p32, &full, 1);
    CBlt8::NormalDA(&i64, &p64, &full, 1);
    EXPECT_EQ(p32.Word(), TBpp32(200, 40, 90, 128).Word());
    EXPECT_EQ(p64.Word(), i64.color.Word());
}
