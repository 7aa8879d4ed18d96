/*
 * Checks four colour filters: colour balance, gradient map, chromatic aberration and channel
 * operations. A test fills a small image, describes the area and an optional mask in a request,
 * runs the filter in place and compares pixels with hand-worked values or with an untouched copy
 * of the input. The last test puts all four behind one signature so that they share the same
 * checks. There the single-worker result is the reference for the masked and partial runs, so it
 * has to be computed first.
 */
#include "engine/effect/color_filter.h"

#include <cstdlib>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "vesk/color/color_model.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Arguments come in red, green, blue order while the TBpp32 constructor takes blue first. Values
// outside 0 to 255 would wrap in the casts.
TBpp32 Rgb(int r, int g, int b, int a = 255)
{
    return TBpp32(uint8_t(b), uint8_t(g), uint8_t(r), uint8_t(a));
}

float Luma(const TBpp32& p)
{
    float h, c, y;
    RGB2HCL(p, &h, &c, &y);
    return y;
}

// The second argument of an anchor is its opacity and the last its position, so this ramp is
// opaque throughout and maps a luma to the grey of the same value. The gradient map checks rely on
// that identity.
CGradMapMaker BlackToWhite()
{
    CGradMapMaker g;
    g.AddAnchor(Rgb(0, 0, 0), 1.0, CGradMapMaker::InterpLinear, 0.0);
    g.AddAnchor(Rgb(255, 255, 255), 1.0, CGradMapMaker::InterpLinear, 1.0);
    return g;
}

} // namespace

TEST(ColorBalance, KeepsLumaAndSkipsTheEnds)
{
    TColorBalance red;
    red.red = 255;
    TBpp32 grey = Rgb(128, 128, 128);
    ColorBalance(grey, red);
    EXPECT_GT(grey.r, 128);
    EXPECT_LT(grey.g, 128);
    EXPECT_NEAR(Luma(grey), Luma(Rgb(128, 128, 128)), 1.5f / 255);
    EXPECT_EQ(grey.a, 255);

    TColorBalance all{200, 90, 10, 255, 40, 170};
    // Pixels whose luma lies close to black or white must pass through untouched. Rgb(0, 0, 3),
    // for example, has a luma near 0.11 * 3 / 255 = 0.0013.
    for (const TBpp32 p :
         {Rgb(0, 0, 0), Rgb(255, 255, 255), Rgb(2, 0, 0), Rgb(255, 253, 255), Rgb(0, 0, 3)}) {
        TBpp32 q = p;
        ColorBalance(q, all);
        EXPECT_EQ(q.Word(), p.Word());
    }
    // Pure red has channels at 0 and 255 but a luma of about 0.3, so it is not an end and must
    // change. A skip that looked at single channels would fail here.
    TBpp32 pure = Rgb(255, 0, 0);
    TColorBalance cyan;
    cyan.cyan = 255;
    ColorBalance(pure, cyan);
    EXPECT_NE(pure.Word(), Rgb(255, 0, 0).Word());

    // The tile form weighs the change by the pixel's alpha, and leaves what the mask leaves.
    CImageTile32 img(4, 1);
    Put(img, 0, 0, Rgb(128, 128, 128));
    Put(img, 1, 0, Rgb(128, 128, 128, 128));
    Put(img, 2, 0, Rgb(128, 128, 128));
    Put(img, 3, 0, Rgb(90, 60, 30, 0));
    CImageTile8 mask(4, 1);
    // Pixels 0, 1 and 3 are selected and pixel 2 is not. Pixel 3 has alpha 0, so its full mask
    // must still leave it alone.
    FillRect(mask, NRECT(0, 0, 2, 1), uint8_t(255));
    Put(mask, 3, 0, uint8_t(255));
    CFilterInfo info = WholeRequest(4, 1);
    info.mask = &mask;
    ASSERT_TRUE(FilterBalance(&info, &img, red));
    EXPECT_EQ(img.PixelGet(0, 0).Word(), grey.Word());
    // Alpha 128 gives a weight of 128 / 255, about half of the change seen on the opaque pixel;
    // the tolerance of 1 covers rounding.
    const int full = grey.r - 128, half = img.PixelGet(1, 0).r - 128;
    EXPECT_NEAR(half, full / 2, 1);
    EXPECT_EQ(img.PixelGet(2, 0).Word(), Rgb(128, 128, 128).Word());
    EXPECT_EQ(img.PixelGet(3, 0).Word(), Rgb(90, 60, 30, 0).Word());

    CImage32 flat(2, 1);
    flat.PixelSet(0, 0, Rgb(128, 128, 128));
    flat.PixelSet(1, 0, Rgb(128, 128, 128, 128));
    FilterBalance(&flat, nullptr, red);
    EXPECT_EQ(flat.PixelGet(0, 0).Word(), grey.Word());
    // Without a mask the flat form writes the balanced colour as it is.
    EXPECT_EQ(flat.PixelGet(1, 0).Word(), Rgb(grey.r, grey.g, grey.b, 128).Word());
}

TEST(Gradmap, LumaAlphaAndMask)
{
    const CGradMapMaker g = BlackToWhite();
    uint32_t seed = 21;
    CImageTile32 img(200, 20), src(200, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x) {
            TBpp32 p = RandomPixel32(seed);
            // Alpha is forced to 0 or 255 except in column 0, where 128 shows that an opaque
            // gradient keeps a partial alpha as it is.
            if (p.a) p.a = 255;
            if (x == 0) p.a = 128;
            Put(img, x, y, p);
            Put(src, x, y, p);
        }
    CFilterInfo info = WholeRequest(200, 20);
    ASSERT_TRUE(FilterGradmap(&info, &img, &g, Rgb(0, 0, 0), Rgb(0, 0, 0)));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x) {
            const TBpp32 p = src.PixelGet(x, y), q = img.PixelGet(x, y);
            if (p.a == 0) {
                ASSERT_EQ(q.Word(), p.Word());
                continue;
            }
            const int y8 = ARGB2Y(p);
            ASSERT_NEAR(q.r, y8, 1) << x << ", " << y;
            ASSERT_EQ(q.r, q.g);
            ASSERT_EQ(q.g, q.b);
            ASSERT_EQ(q.a, p.a);
        }

    // Under mask 128 the colour moves half way, the alpha takes the mapped alpha whole.
    CGradMapMaker clear;
    clear.AddAnchor(Rgb(255, 0, 0), 0.5, CGradMapMaker::InterpLinear, 0.0);
    clear.AddAnchor(Rgb(255, 0, 0), 0.5, CGradMapMaker::InterpLinear, 1.0);
    CImageTile32 one(1, 1);
    Put(one, 0, 0, Rgb(0, 0, 200));
    CImageTile8 mask(1, 1);
    Put(mask, 0, 0, uint8_t(128));
    info = WholeRequest(1, 1);
    info.mask = &mask;
    ASSERT_TRUE(FilterGradmap(&info, &one, &clear, Rgb(0, 0, 0), Rgb(0, 0, 0)));
    const TBpp32 q = one.PixelGet(0, 0);
    // Red is (255 * 128 + 0 * 127) / 255 = 128 and blue (0 * 128 + 200 * 127) / 255 = 99.6, cut to
    // 99. Alpha is 255 * 0.5, about 127; had the mask been applied to it too, it would be near
    // 191.
    EXPECT_EQ(q.r, 128);
    EXPECT_EQ(q.b, 99);
    EXPECT_NEAR(q.a, 127, 1);

    // 64 bits: full stays full, and no gradient changes nothing.
    CImageTile64 wide(3, 1);
    Put(wide, 0, 0, TBpp64(65535, 65535, 65535, 65535));
    Put(wide, 1, 0, TBpp64(0, 0, 0, 65535));
    const CFilterInfo w = WholeRequest(3, 1);
    ASSERT_TRUE(FilterGradmap(&w, &wide, &g, Rgb(0, 0, 0), Rgb(0, 0, 0)));
    EXPECT_EQ(wide.PixelGet(0, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word());
    EXPECT_EQ(wide.PixelGet(1, 0).Word(), TBpp64(0, 0, 0, 65535).Word());
    EXPECT_FALSE(FilterGradmap(&w, &wide, nullptr, Rgb(0, 0, 0), Rgb(0, 0, 0)));
    EXPECT_EQ(wide.PixelGet(0, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word());
}

TEST(ChromaticAberration, OffsetsEdgesAndTransparency)
{
    CImageTile32 src(300, 40);
    FillRandom(src, 9);
    Put(src, 150, 10, Rgb(0, 0, 0, 0));
    struct TCase
    {
        int dx, dy;
    };
    for (const TCase k : {TCase{3, 0}, TCase{0, 5}, TCase{-7, -2}}) {
        CImageTile32 img(src);
        const CFilterInfo info = WholeRequest(300, 40);
        ASSERT_TRUE(FilterChromaticAberration(&info, &img, &src, k.dx, k.dy));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 300; ++x) {
                const TBpp32 c = src.PixelGet(x, y), q = img.PixelGet(x, y);
                if (c.a == 0) {
                    ASSERT_EQ(q.Word(), c.Word());
                    continue;
                }
                // Red comes from the horizontal offset and blue from its mirror image, while both
                // share the same vertical offset. Only the colour of the neighbour counts, not its
                // alpha, so a transparent neighbour still lends its stored value.
                const TBpp32 rs = src.PixelGet(x + k.dx, y + k.dy), bs = src.PixelGet(x - k.dx, y + k.dy);
                ASSERT_EQ(Rgb(rs.r, c.g, bs.b, c.a).Word(), q.Word())
                    << k.dx << " " << k.dy << " " << x << ", " << y;
            }
        if (k.dx == 3) {
            EXPECT_EQ(img.PixelGet(298, 20).r, 0);
        }
    }
    // 64 bits, and a source of another size is refused.
    CImageTile64 wsrc(20, 20);
    FillRandom(wsrc, 4);
    CImageTile64 wide(wsrc);
    const CFilterInfo info = WholeRequest(20, 20);
    ASSERT_TRUE(FilterChromaticAberration(&info, &wide, &wsrc, 2, 1));
    const TBpp64 c = wsrc.PixelGet(5, 5), r = wsrc.PixelGet(7, 6), b = wsrc.PixelGet(3, 6);
    if (c.a) {
        EXPECT_EQ(wide.PixelGet(5, 5).Word(), TBpp64(b.b, c.g, r.r, c.a).Word());
    }
    CImageTile64 other(21, 20);
    EXPECT_FALSE(FilterChromaticAberration(&info, &wide, &other, 2, 1));
}

TEST(ChannelOp, SourcesAndPresets)
{
    struct TCase
    {
        int a, r, g, b;
        TBpp32 in, out;
    };
    // The codes can be read off the rows. 0 to 3 pick alpha, red, green and blue, 4 to 7 their
    // inverses, 8 is zero, 9 is full, 10 is the mean of the three colours and 11 its inverse. For
    // (10, 20, 31) the mean is 61 / 3 = 20 and the inverse 255 - 20 = 235. Other codes, here -1,
    // 12, 13 and 99, keep the channel's own value. The {3, 0, 1, 2} row fails if a channel is
    // overwritten before another has read it.
    const TCase cases[] = {
        {9, 8, 8, 8, Rgb(10, 20, 31, 0), Rgb(0, 0, 0, 255)},
        {0, 10, 11, 12, Rgb(10, 20, 31, 77), Rgb(20, 235, 31, 77)},
        {4, 5, 6, 7, Rgb(10, 20, 31, 77), Rgb(245, 235, 224, 178)},
        {0, 1, 2, 3, Rgb(10, 20, 31, 77), Rgb(10, 20, 31, 77)},
        {3, 0, 1, 2, Rgb(10, 20, 31, 77), Rgb(77, 10, 20, 31)},
        {-1, 99, 13, 12, Rgb(10, 20, 31, 77), Rgb(10, 20, 31, 77)},
    };
    for (const TCase& k : cases) {
        CImageTile32 img(130, 1);
        Put(img, 0, 0, k.in);
        const CFilterInfo info = WholeRequest(130, 1);
        ASSERT_TRUE(FilterChannelOp(&info, &img, k.a, k.r, k.g, k.b));
        EXPECT_EQ(img.PixelGet(0, 0).Word(), k.out.Word()) << k.a << k.r << k.g << k.b;
    }
    // Transparent pixels of a present tile turn opaque black, an absent transparent tile stays absent.
    CImageTile64 wide(300, 10);
    Put(wide, 0, 0, TBpp64(100, 200, 300, 0));
    const CFilterInfo info = WholeRequest(300, 10);
    ASSERT_TRUE(FilterChannelOp(&info, &wide, 9, 8, 8, 8));
    EXPECT_EQ(wide.PixelGet(100, 5).Word(), TBpp64(0, 0, 0, 65535).Word());
    EXPECT_EQ(wide.PixelGet(200, 5).Word(), 0u);
    TBpp64 u;
    // The read at column 200 would also give 0 from a stored tile of zeros, so the tile pointer
    // itself has to be checked.
    EXPECT_EQ(static_cast<const CImageTile64&>(wide).GetTile(1, 0, &u), nullptr);
    CImageTile64 avg(1, 1);
    Put(avg, 0, 0, TBpp64(3, 2, 1, 65535));
    const CFilterInfo one = WholeRequest(1, 1);
    ASSERT_TRUE(FilterChannelOp(&one, &avg, 11, 10, 8, 4));
    EXPECT_EQ(avg.PixelGet(0, 0).Word(), TBpp64(0, 0, 2, 65533).Word());
}

// Every filter of the family: a half-selection leaves the other half byte-identical, a sub-rectangle
// leaves everything outside it, 64-bit white under masks 1 to 254 stays white, and 1 and 16 workers agree.
TEST(ColorFilter, SelectionRectangleAndWorkers)
{
    const CGradMapMaker g = BlackToWhite();
    using TRun32 = std::function<bool(const CFilterInfo*, CImageTile32*, const CImageTile32*)>;
    TColorBalance bal{0, 0, 120, 0, 0, 60};
    const std::pair<const char*, TRun32> runs[] = {
        {"balance", [&](auto* i, auto* t, auto*) { return FilterBalance(i, t, bal); }},
        {"gradmap",
         [&](auto* i, auto* t, auto*) { return FilterGradmap(i, t, &g, Rgb(0, 0, 0), Rgb(0, 0, 0)); }},
        {"aberration", [&](auto* i, auto* t, auto* s) { return FilterChromaticAberration(i, t, s, 4, -3); }},
        {"channels", [&](auto* i, auto* t, auto*) { return FilterChannelOp(i, t, 0, 3, 10, 5); }},
    };
    // Restores the worker settings even when an ASSERT leaves the test early.
    CWorkerGuard guard;
    CImageTile32 src(420, 300);
    FillRandom(src, 17);
    CImageTile8 half(420, 300);
    FillRect(half, NRECT(0, 0, 210, 300), uint8_t(255));
    for (const auto& [name, run] : runs) {
        CImageTile32 one(src), many(src), sel(src), sub(src);
        const CFilterInfo all = WholeRequest(420, 300);
        CWorkerGuard::Use(1);
        ASSERT_TRUE(run(&all, &one, &src)) << name;
        CWorkerGuard::Use(16);
        ASSERT_TRUE(run(&all, &many, &src)) << name;
        EXPECT_EQ(Diff(one, many), "") << name;

        CFilterInfo masked = all;
        masked.mask = &half;
        ASSERT_TRUE(run(&masked, &sel, &src)) << name;
        CFilterInfo part = all;
        // Covers columns 130 to 279 and rows 70 to 169, so it cuts through four tiles instead of
        // following their borders.
        part.rect.Set(130, 70, 150, 100);
        ASSERT_TRUE(run(&part, &sub, &src)) << name;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 420; ++x) {
                const uint32_t s = src.PixelGet(x, y).Word();
                ASSERT_EQ(sel.PixelGet(x, y).Word(), x < 210 ? one.PixelGet(x, y).Word() : s)
                    << name << x << ", " << y;
                ASSERT_EQ(sub.PixelGet(x, y).Word(), part.rect.Inside(x, y) ? one.PixelGet(x, y).Word() : s)
                    << name << " " << x << ", " << y;
            }
    }

    // Colour mixes on 16-bit channels keep equal values equal: white mapped to white stays full.
    CImageTile64 white(255, 1);
    CImageTile8 ramp(255, 1);
    for (int x = 0; x < 255; ++x) {
        Put(white, x, 0, TBpp64(65535, 65535, 65535, 65535));
        Put(ramp, x, 0, uint8_t(x));
    }
    CFilterInfo wi = WholeRequest(255, 1);
    wi.mask = &ramp;
    ASSERT_TRUE(FilterGradmap(&wi, &white, &g, Rgb(0, 0, 0), Rgb(0, 0, 0)));
    // Runs on the result of the gradient map with codes that pick each channel itself, so a step
    // lost in either filter shows in the final check.
    ASSERT_TRUE(FilterChannelOp(&wi, &white, 0, 1, 2, 3));
    for (int x = 0; x < 255; ++x)
        ASSERT_EQ(white.PixelGet(x, 0).Word(), TBpp64(65535, 65535, 65535, 65535).Word()) << x;
}
