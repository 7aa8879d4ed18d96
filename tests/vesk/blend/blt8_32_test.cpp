// 8-bit coverage onto 32-bit colour pixels.
#include "vesk/blend/blt8.h"

#include "vesk/image/image8.h"

#include "tests/vesk/blend/reference_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace vesk;
using namespace vesk_test;

namespace {

using TInfo = CBltInfo<TBpp32>;

TInfo Request(TBltType type, TBpp32 colour = TBpp32(10, 100, 250, 255))
{
    TInfo info(type);
    info.color = colour;
    return info;
}

uint32_t Masked(const TInfo& info, int i, uint32_t c)
{
    if (!info.mask) return c;
    const uint32_t m = info.mask->PixelGetLoop(info.x + i + info.maskX, info.y + info.maskY);
    return NMaskStep(info.maskMode, info.maskOpacity, m, c, false);
}

uint8_t Lerp(uint32_t d, uint32_t s, uint32_t w, bool gamma)
{
    const CBlendTable* t = BlendTable();
    if (gamma) return t->fromLinear8[div255(t->toLinear8[d] * (255 - w) + t->toLinear8[s] * w)];
    return uint8_t(div255(d * (255 - w) + s * w));
}

// Normal written out from its definition; an opaque colour at full coverage is written directly.
TBpp32 ReferenceNormal(const TInfo& info, int i, TBpp32 d, TBpp8 src)
{
    uint32_t c = src;
    if (c == 0) return d;
    c = Masked(info, i, c);
    if (info.opacity != 255) c = div255(c * info.opacity);
    const TBpp32 s = info.color;
    if (c == 255 && s.a == 255) return TBpp32(s.b, s.g, s.r, d.a);
    const uint32_t w = div255(c * s.a);
    const bool gamma = info.gamma && w != 0;
    return TBpp32(Lerp(d.b, s.b, w, gamma), Lerp(d.g, s.g, w, gamma), Lerp(d.r, s.r, w, gamma), d.a);
}

TBpp32 ReferenceNormalDA(const TInfo& info, int i, TBpp32 d, TBpp8 src)
{
    uint32_t c = src;
    if (c == 0) return d;
    c = Masked(info, i, c);
    const TBpp32 s = info.color;
    const uint32_t op = info.opacity, a = d.a;
    const uint32_t w = div255(c * op);
    // The colour weighs by its alpha on transparent and opaque pixels as in the over operator.
    const uint32_t k = div255(w * s.a);
    if (a == 0) return k == 0 ? d : TBpp32(s.b, s.g, s.r, uint8_t(k));
    if (c == 255 && s.a == 255 && op == 255) return s;
    if (a == 255) {
        const bool gamma = info.gamma && k != 0;
        return TBpp32(Lerp(d.b, s.b, k, gamma), Lerp(d.g, s.g, k, gamma), Lerp(d.r, s.r, k, gamma), 255);
    }
    const uint32_t p = w * s.a;
    const uint32_t wA = div255(p);
    const uint32_t a1 = div255(a * 255);
    const uint32_t q = p + a * 255 - wA * a1;
    if (q == 0) return d;
    const uint32_t dw = (255 - wA) * a1;
    const bool gamma = info.gamma && p != 0;
    const CBlendTable* t = BlendTable();
    auto channel = [&](uint8_t dc, uint8_t sc) {
        if (dc == sc) return dc;
        if (gamma) return t->fromLinear8[(t->toLinear8[dc] * dw + t->toLinear8[sc] * p) / q];
        return uint8_t((dc * dw + sc * p) / q);
    };
    return TBpp32(channel(d.b, s.b), channel(d.g, s.g), channel(d.r, s.r), uint8_t(div255(q)));
}

void ExpectRowsMatchReference(TBltType type, TReference<TBpp32> reference)
{
    TRowMasks masks;
    vesk_test::ExpectRowsMatchReference<TBpp32>(
        5, reference,
        [&](std::mt19937& rng, int k, TInfo& info, std::vector<TBpp8>& src, std::vector<TBpp32>& dst) {
            if (RandomRequest(rng, type, masks, info)) {
                info.x = int(rng() % 9) - 4;
                info.y = int(rng() % 3);
            }
            // Rows of every length around the eight-pixel steps and now and then longer than the runs in
            // which the vector road shapes its coverage; rows of one destination alpha take its shortcuts,
            // rows with stretches of empty source its skips.
            src.resize(k % 10 == 9 ? 300 + k % 250 : 1 + k % 40);
            dst.resize(src.size());
            const int alphas = int(rng() % 4);
            const bool holes = rng() % 3 == 0;
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = holes && i / 8 % 2 ? 0 : rng() % 3 == 0 ? 255 : rng() % 5 == 0 ? 0 : TBpp8(rng());
                dst[i] = RandomPixel(rng, info.color);
                if (alphas == 2) dst[i].a = 255;
                if (alphas == 3) dst[i].a = 0;
            }
        });
}

} // namespace

TEST(CBlt8To32, NormalRowsMatchTheKeepAlphaBlend)
{
    ExpectRowsMatchReference(kBltNormal, ReferenceNormal);
}

TEST(CBlt8To32, NormalDARowsMatchTheOverOperator)
{
    ExpectRowsMatchReference(kBltNormalDA, ReferenceNormalDA);
}

// The templates paint the colour with its alpha scaled by the opacity and the coverage as the formula's
// opacity; the destination-alpha one fills a transparent pixel with that colour.
TEST(CBlt8To32, BlendModeKernelsApplyTheirFormulas)
{
    std::mt19937 rng(13);
    for (const auto& mode : kCoverageModes<TBpp32>) {
        for (uint8_t op : {uint8_t(255), uint8_t(128), uint8_t(0)}) {
            TInfo info = Request(kBltNormal, TBpp32(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255));
            info.opacity = op;
            TBpp32 s = info.color;
            s.a = op; // 255 x op / 255
            std::vector<TBpp8> src(20);
            std::vector<TBpp32> dst(src.size()), wantKeep(src.size()), wantDA(src.size());
            for (size_t i = 0; i < src.size(); ++i) {
                src[i] = i % 5 == 0 ? 0 : i % 5 == 1 ? 255 : TBpp8(rng());
                dst[i] = RandomPixel(rng, info.color);
                wantKeep[i] = wantDA[i] = dst[i];
                if (src[i] == 0) continue;
                mode.keep(&wantKeep[i], &s, src[i]);
                if (dst[i].a == 0) {
                    // No alpha to give leaves the pixel.
                    if (div255(uint32_t(s.a) * src[i]) == 0) continue;
                    wantDA[i] = s;
                    wantDA[i].a = uint8_t(div255(uint32_t(s.a) * src[i]));
                } else {
                    (dst[i].a == 255 ? mode.keep : mode.da)(&wantDA[i], &s, src[i]);
                }
            }
            std::vector<TBpp32> keep = dst, da = dst;
            mode.keepKernel(&info, keep.data(), src.data(), int(src.size()));
            mode.daKernel(&info, da.data(), src.data(), int(src.size()));
            EXPECT_EQ(Words(keep), Words(wantKeep)) << mode.name << " op " << int(op);
            EXPECT_EQ(Words(da), Words(wantDA)) << mode.name << "DA op " << int(op);
        }
    }
}

TEST(CBlt8To32, TemplateColourAndGamma)
{
    // The colour's alpha times the opacity, truncated: 200 x 100 / 255 = 78.
    TInfo mul = Request(kBltMulDA, TBpp32(1, 2, 3, 200));
    mul.opacity = 100;
    EXPECT_EQ(Paint(mul, TBpp32(9, 9, 9, 0), 255).Word(), TBpp32(1, 2, 3, 78).Word());
    mul = Request(kBltMulDA, TBpp32(1, 2, 3, 255));
    EXPECT_EQ(Paint(mul, TBpp32(9, 9, 9, 0), 128).Word(), TBpp32(1, 2, 3, 128).Word());

    // Under gamma a pass that gives nothing leaves the pixel, for every kernel that honours the flag.
    ExpectGammaAtOpacityZeroLeavesRows(9, TBpp32(200, 3, 255, 255), 12);
    // The destination-alpha template converts through the tables like the keep-alpha formula would.
    TInfo screen = Request(kBltScreenDA, TBpp32(200, 3, 255, 255));
    screen.gamma = true;
    const CBlendTable* t = BlendTable();
    TBpp32 d(100, 50, 20, 255), lin(t->toLinear8[100], t->toLinear8[50], t->toLinear8[20], 255);
    const TBpp32 s(t->toLinear8[200], t->toLinear8[3], t->toLinear8[255], 255);
    PixelSetScreen(&lin, &s, 150);
    EXPECT_EQ(Paint(screen, d, 150).Word(),
              TBpp32(t->fromLinear8[lin.b], t->fromLinear8[lin.g], t->fromLinear8[lin.r], 255).Word());
}

TEST(CBlt8To32, CopyAndNormalEdgeCases)
{
    // Copy: the colour's channels with the source as alpha, whatever the colour's alpha and the opacity.
    TInfo copy = Request(kBltCopy, TBpp32(1, 2, 3, 17));
    copy.opacity = 9;
    for (TBpp8 c : {TBpp8(0), TBpp8(128), TBpp8(255)})
        EXPECT_EQ(Paint(copy, TBpp32(9, 9, 9, 9), c).Word(), TBpp32(1, 2, 3, c).Word());

    // Normal paints transparent pixels too and keeps every alpha.
    const TBpp32 colour(10, 100, 250, 255);
    EXPECT_EQ(Paint(Request(kBltNormal, colour), TBpp32(0, 0, 0, 0), 255).Word(),
              TBpp32(10, 100, 250, 0).Word());
    // A translucent colour at full coverage blends with its alpha, one step on from coverage 254.
    const TBpp32 glass(250, 250, 250, 100);
    EXPECT_EQ(Paint(Request(kBltNormal, glass), TBpp32(0, 0, 0, 255), 255).Word(),
              TBpp32(98, 98, 98, 255).Word());
    EXPECT_EQ(Paint(Request(kBltNormal, glass), TBpp32(0, 0, 0, 255), 254).Word(),
              TBpp32(97, 97, 97, 255).Word());
    EXPECT_EQ(Paint(Request(kBltNormal, TBpp32(250, 250, 250, 0)), TBpp32(5, 5, 5, 255), 255).Word(),
              TBpp32(5, 5, 5, 255).Word());

    // NormalDA onto a transparent pixel: the colour with the coverage times its alpha as alpha.
    EXPECT_EQ(Paint(Request(kBltNormalDA, TBpp32(1, 2, 3, 40)), TBpp32(9, 9, 9, 0), 128).Word(),
              TBpp32(1, 2, 3, 20).Word());
    EXPECT_EQ(Paint(Request(kBltNormalDA, colour), TBpp32(9, 9, 9, 77), 255).Word(), colour.Word());
    // A whole quotient whose float estimate falls just short of it, alone and in a row long enough for
    // the vector road: 81 x 750 / 2025 is exactly 30.
    const TInfo whole = Request(kBltNormalDA, TBpp32(0, 0, 0, 255));
    const TBpp32 wholeWant(30, 30, 30, 7);
    EXPECT_EQ(Paint(whole, TBpp32(81, 81, 81, 3), 5).Word(), wholeWant.Word());
    std::vector<TBpp8> src(16, 5);
    std::vector<TBpp32> row(src.size(), TBpp32(81, 81, 81, 3));
    CBlt8::GetFunc32 (&whole)(&whole, row.data(), src.data(), int(src.size()));
    EXPECT_EQ(Words(row), Words(std::vector<TBpp32>(src.size(), wholeWant)));

    // Normal_I paints where the coverage is absent, alpha included, and leaves full coverage.
    EXPECT_EQ(Paint(Request(kBltNormal_I, colour), TBpp32(9, 9, 9, 30), 0).Word(), colour.Word());
    EXPECT_EQ(Paint(Request(kBltNormal_I, colour), TBpp32(9, 9, 9, 30), 255).Word(),
              TBpp32(9, 9, 9, 30).Word());
    EXPECT_EQ(Paint(Request(kBltNormal_I, glass), TBpp32(0, 0, 0, 30), 0).Word(),
              TBpp32(98, 98, 98, 30).Word());
}

TEST(CBlt8To32, AlphaAndChannelKernels)
{
    struct TCase
    {
        TBltType type;
        uint8_t opacity;
        TBpp8 src;
        TBpp32 dst, want;
    };
    const TBpp32 p(10, 20, 30, 255);
    const TCase cases[] = {
        {kBltSubAlpha, 255, 100, TBpp32(10, 20, 30, 100), TBpp32()},
        {kBltSubAlpha, 255, 100, TBpp32(10, 20, 30, 101), TBpp32(10, 20, 30, 1)},
        {kBltSubAlpha, 255, 255, p, TBpp32()},
        {kBltSubAlpha, 128, 200, p, TBpp32(10, 20, 30, 155)},
        {kBltSubAlpha_I, 255, 0, p, TBpp32()},
        {kBltSubAlpha_I, 255, 255, p, p},
        {kBltSubAlpha_I, 128, 0, p, TBpp32(10, 20, 30, 127)},
        {kBltSubAlpha2, 255, 255, p, TBpp32()},
        {kBltSubAlpha2, 255, 128, p, TBpp32(10, 20, 30, 127)},
        {kBltArgbMove, 255, 255, TBpp32(0, 127, 128, 255), TBpp32(127, 254, 1, 128)},
        {kBltArgbMove, 255, 255, TBpp32(200, 200, 200, 200), TBpp32(73, 73, 73, 73)},
        {kBltArgbMove, 255, 0, TBpp32(200, 200, 200, 200), TBpp32(200, 200, 200, 200)},
        {kBltArgbMove, 128, 255, TBpp32(0, 255, 0, 255), TBpp32(63, 192, 63, 192)},
        {kBltDotErase, 100, 128, p, TBpp32(10, 20, 30, 155)},
        {kBltDotErase, 100, 127, p, p},
        {kBltDotErase, 255, 200, p, TBpp32(10, 20, 30, 0)},
    };
    for (const TCase& c : cases) {
        TInfo info = Request(c.type);
        info.opacity = c.opacity;
        EXPECT_EQ(Paint(info, c.dst, c.src).Word(), c.want.Word()) << c.type << " src " << int(c.src);
    }
}

TEST(CBlt8To32, DotsAndMask)
{
    const TBpp32 colour(250, 0, 0, 200);
    const TBpp32 d(0, 0, 0, 100);
    TBpp32 keep = d, over = d;
    PixelSet(&keep, &colour, 255);
    PixelSetDA(&over, &colour, 255);
    EXPECT_EQ(Paint(Request(kBltDot, colour), d, 128).Word(), keep.Word());
    EXPECT_EQ(Paint(Request(kBltDot, colour), d, 127).Word(), d.Word());
    EXPECT_EQ(Paint(Request(kBltDotDA, colour), d, 128).Word(), over.Word());
    EXPECT_EQ(Paint(Request(kBltDotDA, colour), d, 127).Word(), d.Word());

    // The mask acts before the opacity whatever maskFirst says; mode 1 at mask 0 removes all coverage.
    CImage8 mask(2, 1);
    mask.PixelSetNC(0, 0, 0);
    mask.PixelSetNC(1, 0, 128);
    for (bool first : {false, true}) {
        TInfo info = Request(kBltNormalDA, TBpp32(1, 2, 3, 255));
        info.mask = &mask;
        info.maskFirst = first;
        info.opacity = 128;
        std::vector<TBpp8> src = {255, 255};
        std::vector<TBpp32> row(2, TBpp32(9, 9, 9, 0));
        CBlt8::NormalDA(&info, row.data(), src.data(), 2);
        EXPECT_EQ(row[0].a, 0);
        EXPECT_EQ(row[1].a, div255(128 * 128)) << "255 - 127, then the opacity";
    }
}
