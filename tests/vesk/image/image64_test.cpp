/*
 * Writes pixels into small 64-bit images and reads them back, mostly comparing whole pixels as
 * single 64-bit words so that a change in any channel, alpha included, shows. Expected values come
 * from hand-worked numbers or from MixFormula, a slow model with plain divisions that the mixing
 * write has to match bit for bit. Displacement and OnePixel prepare the inputs. Each test builds
 * its own images, so the tests do not depend on the order they run in.
 */
#include "vesk/image/image64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace vesk;

namespace {

// A liquify pixel holding the displacement (fx, fy).
TBpp64 Displacement(int32_t fx, int32_t fy)
{
    // The bytes go through a buffer and memcpy because reading two integers through a pixel
    // pointer would break the aliasing rules. The copy takes eight bytes, so the pixel type has to
    // stay four 16-bit channels without padding.
    unsigned char bytes[8];
    std::memcpy(bytes, &fx, 4);
    std::memcpy(bytes + 4, &fy, 4);
    TBpp64 p;
    std::memcpy(&p, bytes, 8);
    return p;
}

// The only valid coordinate of the result is (0, 0); tests use x = 1 on it as the nearest outside
// pixel.
CImage64 OnePixel(TBpp64 p)
{
    CImage64 img(1, 1);
    img.PixelSetNC(0, 0, p);
    return img;
}

// The operands are 64 bits wide because the sums passed in outgrow 32 bits: 65535 x 65535 + 65535
// x 65535 is 8589672450. The quotient is rounded down, and b must not be zero.
uint64_t Div(uint64_t a, uint64_t b)
{
    return a / b;
}

// The mixing write written out with plain divisions.
TBpp64 MixFormula(TBpp64 d, TBpp64 c, uint64_t a)
{
    // A pixel without coverage has no colour to contribute, so C's colour is taken unweighted,
    // even at a = 0, where the result is C's colour with alpha 0.
    if (d.a == 0) {
        TBpp64 r = c;
        if (a != 65535) r.a = uint16_t(Div(uint64_t(c.a) * a, 65535));
        return r;
    }
    // m is the coverage C brings, w what is left of the pixel's own, and v the two combined. For
    // d.a = 30000, c.a = 10000, a = 32768 they are 5000, 27711 and 32711.
    const uint64_t m = Div(uint64_t(c.a) * a, 65535);
    const uint64_t w = Div(uint64_t(d.a) * (65535 - m), 65535);
    const uint64_t v = Div(uint64_t(c.a) * a + 65535ull * d.a - uint64_t(d.a) * m, 65535);
    // v is the divisor for each channel below, so zero has to leave here.
    if (v == 0) return d;
    TBpp64 r = d;
    const auto channel = [&](uint16_t dc, uint16_t cc) {
        // The equality test is more than a shortcut. Each of w, m and v is rounded down on its
        // own, so w + m can be one less than v: d.a = 3, c.a = 3, a = 32768 gives 2 + 1 against 4,
        // and two equal channels of 1000 would come out as 750.
        return dc == cc ? dc : uint16_t((uint64_t(dc) * w + uint64_t(cc) * m) / v);
    };
    r.r = channel(d.r, c.r);
    r.g = channel(d.g, c.g);
    r.b = channel(d.b, c.b);
    // The stored alpha is not v but a straight blend from d.a to c.a: 30000 toward 10000 at 32768
    // gives 19999, rounded down.
    r.a = uint16_t(Div(uint64_t(c.a) * a + uint64_t(d.a) * (65535 - a), 65535));
    return r;
}

} // namespace

TEST(CImage64, SizingAndStorage)
{
    CImage64 img(3, 2);
    EXPECT_EQ(img.RowBytes(), 24);
    // Rows follow each other without a gap: pixel (2, 1) is 1 x 3 + 2 = 5 pixels after the first.
    EXPECT_EQ(img.PixelAddressNC(2, 1), img.PixelAddress(0, 0) + 5);
    EXPECT_EQ(img.PixelAddress(3, 0), nullptr);
    img.Free();
    EXPECT_EQ(img.PixelAddress(0, 0), nullptr) << "a freed image hands out no address";
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    img.PixelSet(0, 0, TBpp64(1, 2, 3, 4));
    img.PixelSetMix(0, 0, TBpp64(1, 2, 3, 4), 100);
    EXPECT_FALSE(img.Fill(0, 0, 3, 2, TBpp64(1, 1, 1, 1)));
    // The size is the one the image had before Free, so Resize must look at the missing pixels and
    // not just compare sizes.
    EXPECT_TRUE(img.Resize(3, 2));
    EXPECT_TRUE(img.HasPixels());

    CImageBase* base = &img;
    EXPECT_TRUE(base->ConsecutiveMemory());
}

TEST(CImage64, MixingWriteCases)
{
    struct Case
    {
        // A pixel's numbers are in the order B, G, R, A, so {0, 0, 65535, 65535} is opaque red.
        TBpp64 d, c;
        uint16_t a;
        TBpp64 expected;
    };
    const Case cases[] = {
        // Onto a transparent pixel: full opacity copies C, alpha included; otherwise C.A scaled.
        {{9, 9, 9, 0}, {100, 200, 300, 40000}, 65535, {100, 200, 300, 40000}},
        {{9, 9, 9, 0}, {100, 200, 300, 40000}, 32768, {100, 200, 300, uint16_t(40000ull * 32768 / 65535)}},
        {{9, 9, 9, 0}, {100, 200, 300, 40000}, 0, {100, 200, 300, 0}},
        // Red over opaque black at half opacity: m = 32768, w = 32767, v = 65535.
        {{0, 0, 0, 65535}, {0, 0, 65535, 65535}, 32768, {0, 0, 32768, 65535}},
        // Zero opacity onto coverage changes nothing.
        {{10, 20, 30, 500}, {60000, 60000, 60000, 65535}, 0, {10, 20, 30, 500}},
        // Equal channels stay, the alpha moves toward C.A.
        {{7, 20, 30, 30000},
         {7, 40000, 30, 10000},
         32768,
         MixFormula({7, 20, 30, 30000}, {7, 40000, 30, 10000}, 32768)},
    };
    for (const Case& k : cases) {
        CImage64 img = OnePixel(k.d);
        img.PixelSetMix(0, 0, k.c, k.a);
        // Checking against both the table and MixFormula also tests the model itself. The last row
        // takes its expected value from the model; worked out, it is {7, 6131, 30, 19999}.
        EXPECT_EQ(img.PixelGet(0, 0).Word(), k.expected.Word()) << k.a;
        EXPECT_EQ(img.PixelGet(0, 0).Word(), MixFormula(k.d, k.c, k.a).Word()) << k.a;
    }
}

// The mixing write against the formula with plain divisions, over sampled pixels and opacities.
TEST(CImage64, MixingWriteMatchesTheFormula)
{
    // The samples sit at the ends and around the middle of the range, and the alphas add 1, 2 and
    // 3, where rounding down loses the largest share. Together they make 25088 combinations.
    const uint16_t channels[] = {0, 1, 255, 32767, 32768, 65534, 65535};
    const uint16_t alphas[] = {0, 1, 2, 3, 100, 32768, 65534, 65535};
    CImage64 img(1, 1);
    for (uint16_t da : alphas)
        for (uint16_t ca : alphas)
            for (uint16_t a : alphas)
                for (uint16_t dc : channels)
                    for (uint16_t cc : channels) {
                        // Blue pairs dc with cc and so meets equal channels, green pairs unlike
                        // values, and red holds the pixel at 1000 while C varies.
                        const TBpp64 d(dc, uint16_t(65535 - dc), 1000, da);
                        const TBpp64 c(cc, cc, uint16_t(65535 - cc), ca);
                        img.PixelSetNC(0, 0, d);
                        img.PixelSetMix(0, 0, c, a);
                        ASSERT_EQ(img.PixelGet(0, 0).Word(), MixFormula(d, c, a).Word())
                            << da << " " << ca << " " << a << " " << dc << " " << cc;
                    }
}

// Above over sampled pixels: the alpha becomes the larger of the pixel's and e = C.A x a / 65535 (rounded
// down), the colour is replaced outright exactly where e wins, and elsewhere the pixel is left as it is,
// as on the 32-bit image.
TEST(CImage64, AboveKeepsTheLargerCoverage)
{
    const uint16_t alphas[] = {0, 1, 2, 255, 32767, 32768, 40000, 65534, 65535};
    const TBpp64 c(100, 200, 300, 0);
    CImage64 img(1, 1);
    for (uint16_t da : alphas)
        for (uint16_t ca : alphas)
            for (uint16_t a : alphas) {
                const TBpp64 d(5000, 6000, 7000, da);
                TBpp64 v = c;
                v.a = ca;
                img.PixelSetNC(0, 0, d);
                img.PixelSetAbove(0, 0, v, a);
                const TBpp64 p = img.PixelGet(0, 0);
                // For ca = 40000 and a = 32768, e is 20000: it replaces a pixel of alpha 255 and
                // leaves one of 32767. On a tie the comparison below expects the old colour.
                const uint16_t e = uint16_t(uint64_t(ca) * a / 65535);
                ASSERT_EQ(p.a, std::max(da, e)) << da << " " << ca << " " << a;
                ASSERT_EQ(p.Word(), (e > da ? TBpp64(100, 200, 300, e) : d).Word())
                    << da << " " << ca << " " << a;
            }
}

TEST(CImage64, CoverageWrites)
{
    const TBpp64 c(100, 200, 300, 65535);
    // Above: e = C.A x a / 65535; a larger coverage replaces the colour, an equal one leaves the pixel.
    CImage64 img = OnePixel(TBpp64(1000, 1000, 1000, 32767));
    img.PixelSetAbove(0, 0, c, 32768);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(100, 200, 300, 32768).Word());

    img.PixelSetNC(0, 0, TBpp64(1000, 1000, 1000, 32768));
    img.PixelSetAbove(0, 0, c, 32768);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(1000, 1000, 1000, 32768).Word());

    img.PixelSetNC(0, 0, TBpp64(1000, 1000, 1000, 65535));
    img.PixelSetAbove(0, 0, TBpp64(5, 5, 5, 0), 65535);
    EXPECT_EQ(img.PixelGet(0, 0).a, 65535);

    // PA paints only where there is coverage, and keeps the alpha.
    img.PixelSetNC(0, 0, TBpp64(1, 2, 3, 0));
    img.PixelSetPA(0, 0, c, 65535);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(1, 2, 3, 0).Word());
    // An alpha of 7 is enough for the full colour change: coverage decides whether PA paints, and
    // does not weaken the paint.
    img.PixelSetNC(0, 0, TBpp64(1, 2, 3, 7));
    img.PixelSetPA(0, 0, c, 65535);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(100, 200, 300, 7).Word());

    // DA composites onto the alpha; the plain form keeps it.
    img.PixelSetNC(0, 0, TBpp64(0, 0, 0, 0));
    img.PixelSetDA(0, 0, c, 65535);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), c.Word());
    // Passing an opacity changes what PixelSet does with alpha: here 1234 survives, while the form
    // without opacity stores the alpha of the colour too.
    img.PixelSetNC(0, 0, TBpp64(0, 0, 0, 1234));
    img.PixelSet(0, 0, c, 65535);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(100, 200, 300, 1234).Word());

    img.PixelSetBlend([](TBpp64* d, const TBpp64* s, uint16_t o) { d->g = uint16_t(s->g + o); }, 0, 0, c, 5);
    EXPECT_EQ(img.PixelGet(0, 0).g, 205);
    // x = 1 lies outside the image, so the callback must not be run on any pixel; had it run on
    // this one, G would be 0 instead of 200 + 5.
    img.PixelSetBlend([](TBpp64* d, const TBpp64*, uint16_t) { d->g = 0; }, 1, 0, c, 5);
    EXPECT_EQ(img.PixelGet(0, 0).g, 205);

    img.PixelSetAbove(0, 0, TBpp64());
    img.PixelSetBelow(0, 0, TBpp64());
    EXPECT_EQ(img.PixelGet(0, 0).g, 205);
}

// A whole-image fill reaches every pixel, with the clear colour as with any other.
TEST(CImage64, FillReachesEveryPixel)
{
    // The first fill with 9s matters most for the clear colour: without it, a pixel the second
    // fill missed could already be zero and pass unnoticed.
    for (const TBpp64 c : {TBpp64(1, 2, 3, 4), TBpp64(), TBpp64(65535, 65535, 65535, 65535)}) {
        CImage64 img(37, 5);
        img.Fill(TBpp64(9, 9, 9, 9));
        img.Fill(c);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(img.PixelGet(x, y).Word(), c.Word()) << x << "," << y;
    }
}

TEST(CImage64, ReadsAndCleaning)
{
    CImage64 img(2, 2);
    // Colour under zero alpha is kept in storage. PixelGet returns it as stored, while PixelGetZF
    // turns it into an all-zero pixel until CleanColor clears it for good.
    img.Fill(TBpp64(5, 5, 5, 0));
    EXPECT_EQ(img.PixelGet(1, 1).Word(), TBpp64(5, 5, 5, 0).Word());
    EXPECT_EQ(img.PixelGetZF(1, 1).Word(), 0u);
    EXPECT_EQ(img.PixelGetZF(2, 0).Word(), 0u);
    img.PixelSet(0, 0, TBpp64(8, 8, 8, 65535));
    EXPECT_EQ(img.PixelGetZF(0, 0).Word(), TBpp64(8, 8, 8, 65535).Word());
    EXPECT_FALSE(img.IsFlat(TBpp64()));
    img.CleanColor();
    EXPECT_EQ(img.PixelGet(1, 1).Word(), 0u);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), TBpp64(8, 8, 8, 65535).Word());
    img.PixelSet(0, 0, TBpp64());
    EXPECT_TRUE(img.IsFlat(TBpp64()));

    TBpp64 c(1, 2, 3, 0);
    CImage64::GetCleanColor(&c);
    EXPECT_EQ(c.Word(), 0u);
    c = TBpp64(1, 2, 3, 1);
    CImage64::GetCleanColor(&c);
    EXPECT_EQ(c.Word(), TBpp64(1, 2, 3, 1).Word());

    // Four opaque pixels average plainly; partial coverage weights the colour.
    img.PixelSet(0, 0, TBpp64(0, 0, 0, 65535));
    // The blue sum is 0 + 4 + 8 + 13 = 25, and a quarter of it, 6.25, is rounded down to 6.
    img.PixelSet(1, 0, TBpp64(4, 0, 0, 65535));
    img.PixelSet(0, 1, TBpp64(8, 0, 0, 65535));
    img.PixelSet(1, 1, TBpp64(13, 0, 0, 65535));
    EXPECT_EQ(img.PixelGetAverage2x2(0, 0).Word(), TBpp64(6, 0, 0, 65535).Word());
    EXPECT_EQ(img.PixelGetAverage2x2(1, 0).Word(), 0u);
    // A blue of 1000 under zero alpha must add nothing. The other three give 196596 / 49151, just
    // below 4, hence the 3 expected below.
    img.PixelSet(1, 1, TBpp64(1000, 0, 0, 0));
    EXPECT_EQ(img.PixelGetAverage2x2NC(0, 0).a, 3 * 65535 / 4);
    // Each alpha is quartered (rounded down) before weighting: 16383 x 12 / 49151.
    EXPECT_EQ(img.PixelGetAverage2x2NC(0, 0).b, 3);
}

TEST(CImage64, FillsBlitsFiltersAndFlatness)
{
    CImage64 img(4, 3);
    img.Fill(TBpp64(0, 0, 0, 0));
    // The rectangle spans columns -1 to 1 and rows 1 to 5; clipped to 4 x 3 it leaves columns 0 to
    // 1 and rows 1 to 2.
    EXPECT_TRUE(img.Fill(-1, 1, 3, 5, TBpp64(1, 2, 3, 4)));
    EXPECT_EQ(img.PixelGet(1, 2).Word(), TBpp64(1, 2, 3, 4).Word());
    EXPECT_EQ(img.PixelGet(2, 2).Word(), 0u);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    EXPECT_FALSE(img.Fill(4, 0, 1, 1, TBpp64(1, 2, 3, 4)));

    // Normal fill at full opacity onto an opaque pixel replaces the colour.
    img.Fill(TBpp64(9, 9, 9, 65535));
    EXPECT_TRUE(img.Fill(TBpp64(7, 7, 7, 65535), 65535));
    EXPECT_TRUE(img.IsFlat(TBpp64(7, 7, 7, 65535)));
    TBpp64 out;
    EXPECT_TRUE(img.IsFlat(&out));
    EXPECT_EQ(out.Word(), TBpp64(7, 7, 7, 65535).Word());

    CImage64 src(2, 2);
    for (int i = 0; i < 4; ++i)
        src.PixelSetNC(i % 2, i / 2, TBpp64(uint16_t(i), 0, 0, 65535));
    // Just one source pixel, (0, 0), fits at the bottom right corner; a partly clipped blit still
    // reports true.
    EXPECT_TRUE(img.Blt(3, 2, &src));
    EXPECT_EQ(img.PixelGet(3, 2).Word(), src.PixelGet(0, 0).Word());
    EXPECT_EQ(img.PixelGet(2, 2).Word(), TBpp64(7, 7, 7, 65535).Word());
    EXPECT_FALSE(img.Blt(4, 0, &src));
    CImage64 copy(src);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy.PixelGet(i % 2, i / 2).Word(), src.PixelGet(i % 2, i / 2).Word());
    EXPECT_TRUE(img.Copy(src));
    EXPECT_EQ(img.Width(), 2);
    EXPECT_TRUE(img.NeverFlat());
    // Blue now reads 0, 2 over 2, 0. Opposite corners agree, so NeverFlat answers false although
    // the image has two colours: true is a proof, false leaves the question open.
    img.PixelSet(1, 1, src.PixelGet(0, 0));
    img.PixelSet(1, 0, src.PixelGet(0, 1));
    EXPECT_FALSE(img.NeverFlat());

    const TBpp64 p(0x1234, 0xFF00, 0x00FF, 0x8000);
    const TBpp64 v(0x0F0F, 0x0F0F, 0xF0F0, 0xFFFF);
    struct Case
    {
        int type;
        uint64_t expected;
    };
    // The operations run over the whole word, alpha included: type 3 turns alpha 0x8000 into
    // 0x7FFF, and type 0 turns B 0x1234 into 0x0204. Types 4 and 9 leave the pixel alone here.
    const Case cases[] = {
        {0, p.Word() & v.Word()},
        {1, p.Word() | v.Word()},
        {2, p.Word() ^ v.Word()},
        {3, ~p.Word()},
        {4, p.Word()},
        {9, p.Word()},
    };
    for (const Case& k : cases) {
        CImage64 one = OnePixel(p);
        // The result tells whether the rectangle met the image, not whether a pixel changed, so
        // types 4 and 9 return true as well.
        EXPECT_TRUE(one.Filter(TFilterType(k.type), v)) << k.type;
        EXPECT_EQ(one.PixelGet(0, 0).Word(), k.expected) << k.type;
        EXPECT_FALSE(one.Filter(1, 0, 1, 1, TFilterType(k.type), v)) << k.type;
    }
}

TEST(CImage64, DisplacementReading)
{
    CImage64 img(3, 1);
    img.PixelSetNC(0, 0, Displacement(-3, 10));
    img.PixelSetNC(1, 0, Displacement(7, -20));
    img.PixelSetNC(2, 0, Displacement(1, 1));
    int minFx = 0, maxFx = 0, minFy = 0, maxFy = 0;
    img.MinMaxFxFy(minFx, maxFx, minFy, maxFy);
    EXPECT_EQ(minFx, -3);
    EXPECT_EQ(maxFx, 7);
    EXPECT_EQ(minFy, -20);
    EXPECT_EQ(maxFy, 10);
    int fx = 0, fy = 0;
    img.AbsMaxFxFy(fx, fy);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 20);

    // fx is the first four bytes (the B and G words), fy the last four.
    const TBpp64 p = Displacement(0x00020001, -1);
    EXPECT_EQ(p.b, 1);
    EXPECT_EQ(p.g, 2);
    EXPECT_EQ(p.r, 0xFFFF);
    EXPECT_EQ(p.a, 0xFFFF);

    CImage64 one = OnePixel(Displacement(-5, 9));
    // The four variables still hold -3, 7, -20 and 10. Getting -5, -5, 9, 9 shows that they are
    // pure outputs and that neither old values nor a starting zero take part.
    one.MinMaxFxFy(minFx, maxFx, minFy, maxFy);
    EXPECT_EQ(std::vector<int>({minFx, maxFx, minFy, maxFy}), std::vector<int>({-5, -5, 9, 9}));
    one.AbsMaxFxFy(fx, fy);
    EXPECT_EQ(fx, 5) << "a negative maximum gives the magnitude of the minimum";
    EXPECT_EQ(fy, 9);

    // The magnitude of INT_MIN is 2147483648, one more than an int can hold, so a plain negation
    // would overflow.
    CImage64 extreme(2, 1);
    extreme.PixelSetNC(0, 0, Displacement(INT_MIN, INT_MAX));
    extreme.PixelSetNC(1, 0, Displacement(0, INT_MIN));
    extreme.AbsMaxFxFy(fx, fy);
    EXPECT_EQ(fx, INT_MAX) << "the magnitude of INT_MIN is capped, not wrapped";
    EXPECT_EQ(fy, INT_MAX);
}
