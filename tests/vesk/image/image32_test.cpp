/*
 * Compares the 32-bit colour image's operations with reference formulas, hand-computed pixels, or
 * a second way of reaching the same result. Compositing is checked against a plain restatement of
 * its rule, and faster paths such as the vector code, the grouped vertical lines and the
 * row-reusing stretch are checked against slower equivalents. Most position tests fill an image
 * with a colour derived from each coordinate, so a pixel that lands in the wrong place shows up by
 * value. Clipping is tested throughout: an operation with nothing inside the image reports false,
 * and one partly inside changes the visible part.
 */
#include "vesk/image/image32.h"
#include "vesk/image/image32_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <vector>

#include "vesk/blend/blend_mode.h"
#include "vesk/blend/blt_info.h"
#include "vesk/core/simd.h"

using namespace vesk;

namespace {

// Constructor arguments run blue, green, red, alpha, so red is the third value.
const TBpp32 kRed(0, 0, 255, 255);
const TBpp32 kWhite(255, 255, 255, 255);
const TBpp32 kBlack(0, 0, 0, 255);
const TBpp32 kClear(0, 0, 0, 0);

// Truncates instead of rounding, which the exact comparisons below depend on: 128 x 128 / 255
// gives 64.
uint32_t Div255(uint32_t v)
{
    return v / 255;
}

// A distinct opaque value per pixel of small images.
TBpp32 Unique(int x, int y)
{
    // Blue holds x and green holds y, so values stay distinct while both coordinates are below
    // 256.
    return TBpp32(uint8_t(x), uint8_t(y), uint8_t(x * 7 + y * 13), 255);
}

// The unclipped writes are in range because the loops run over the image's own size.
void FillUnique(CImage32& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.PixelSetNC(x, y, Unique(x, y));
}

// Normal compositing of c at opacity o onto p honouring p's alpha, written from the definition: an empty
// pixel takes c (alpha scaled by o), an opaque one keeps its alpha and blends its colour with weight
// c.a x o, any other gets straight-alpha source-over; an opaque c at full opacity replaces the pixel.
TBpp32 RefNormalDA(TBpp32 p, TBpp32 c, uint32_t o)
{
    // This test has to come first. An empty pixel takes c's colour even when o or c.a is 0, and so
    // ends with a new colour under alpha 0; the early return for invisible paint further down
    // would keep the old colour.
    if (p.a == 0) {
        TBpp32 r = c;
        if (o != 255) r.a = uint8_t(Div255(c.a * o));
        return r;
    }
    if (c.a == 255 && o == 255) return c;
    if (o == 0 || c.a == 0) return p;
    // The product of alpha and opacity is kept undivided, up to 255 x 255 = 65025, so that the
    // translucent case below loses less to truncation.
    const uint64_t w = uint64_t(c.a) * o;
    if (p.a == 255) {
        // For c.a = 128 and o = 128 the weight k is 16384 / 255 = 64. The weights 255 - k and k
        // sum to 255, so equal channels come out unchanged.
        const uint64_t k = o == 255 ? c.a : Div255(uint32_t(w));
        auto blend = [k](uint64_t d, uint64_t s) { return uint8_t((d * (255 - k) + k * s) / 255); };
        return TBpp32(blend(p.b, c.b), blend(p.g, c.g), blend(p.r, c.r), 255);
    }
    // t is the resulting alpha scaled by 255. With p.a = 128, c.a = 128 and o = 255: w = 32640, sa
    // = 128, t = 32640 + 32640 - 16384 = 48896, and the stored alpha is 48896 / 255 = 191.
    const uint64_t pa = p.a, sa = w / 255;
    const uint64_t t = pa * 255 + w - sa * pa;
    if (t == 0) return p;
    // The two weights (255 - sa) x pa and w sum to t, which makes this a true weighted mean. In
    // the example above, d = 0 and s = 255 give 255 x 32640 / 48896 = 170.
    auto mix = [&](uint64_t d, uint64_t s) {
        return d == s ? uint8_t(d) : uint8_t((d * (255 - sa) * pa + s * w) / t);
    };
    return TBpp32(mix(p.b, c.b), mix(p.g, c.g), mix(p.r, c.r), uint8_t(t / 255));
}

void ExpectRect(const NRECT& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// Eight alphas times five colours give 40 pixels. The alphas sit at and beside the ends of the
// range and its middle, where the special cases of compositing begin.
std::vector<TBpp32> SamplePixels()
{
    std::vector<TBpp32> v;
    const uint8_t alphas[] = {0, 1, 64, 127, 128, 200, 254, 255};
    const uint8_t channels[][3] = {{0, 0, 0}, {255, 255, 255}, {1, 128, 254}, {200, 100, 50}, {7, 77, 177}};
    for (uint8_t a : alphas)
        for (const auto& ch : channels)
            v.push_back(TBpp32(ch[0], ch[1], ch[2], a));
    return v;
}

} // namespace

TEST(CImage32, ClippedAccessIgnoresOutside)
{
    CImage32 img(4, 3);
    img.Fill(kRed);
    // Just past each of the four edges, plus the smallest int, where careless coordinate
    // arithmetic would overflow.
    const int outside[][2] = {{-1, 0}, {4, 0}, {0, 3}, {0, -1}, {INT32_MIN, 0}};
    for (const auto& p : outside) {
        img.PixelSet(p[0], p[1], kWhite);
        img.PixelSetDA(p[0], p[1], kWhite, 255);
        img.PixelSetAbove(p[0], p[1], kWhite, 255);
        EXPECT_EQ(img.PixelGet(p[0], p[1]).Word(), 0u);
        EXPECT_EQ(img.PixelGetY(p[0], p[1]), 0);
        EXPECT_EQ(img.PixelAddress(p[0], p[1]), nullptr);
    }
    // Shows that none of the outside writes wrapped round into a neighbouring row.
    EXPECT_TRUE(img.IsFlat(kRed));
    EXPECT_EQ(img.CacheMT(0, 3), nullptr);
    EXPECT_EQ(img.CacheMT(0, -1), nullptr);
    // These two calls check the row but not x: both return the start of the row, even for x = 5 in
    // an image four pixels wide.
    EXPECT_EQ(img.CacheMT(5, 2), img.PixelAddressNC(0, 2));
    EXPECT_EQ(img.CachePush(3, 1, 1), img.PixelAddressNC(0, 1));
    // Popping a null pointer is accepted and reports success.
    EXPECT_TRUE(img.CachePop(nullptr, 0, 0, 4));
}

TEST(CImage32, NormalDAMatchesTheFormulaOnSampledPixels)
{
    const std::vector<TBpp32> samples = SamplePixels();
    const uint8_t opacities[] = {0, 1, 127, 128, 254, 255};
    const int n = int(samples.size());
    // Every destination sample in one row, painted by the pixel member, the fill and the line drawer.
    for (const TBpp32& c : samples) {
        for (uint8_t o : opacities) {
            // New images for each colour and opacity, since painting destroys the destination
            // samples.
            CImage32 byPixel(n, 1), byFill(n, 1), byLine(n, 1);
            for (int i = 0; i < n; ++i) {
                byPixel.PixelSetNC(i, 0, samples[i]);
                byFill.PixelSetNC(i, 0, samples[i]);
                byLine.PixelSetNC(i, 0, samples[i]);
                byPixel.PixelSetDA(i, 0, c, o);
            }
            byFill.Fill(0, 0, n, 1, c, o);
            // The line is given from right to left on purpose; the ends may come in either order.
            byLine.DrawXLine(n - 1, 0, 0, c, o);
            for (int i = 0; i < n; ++i) {
                // The reference works from the untouched sample, not from a pixel already painted.
                const TBpp32 want = RefNormalDA(samples[i], c, o);
                SCOPED_TRACE(testing::Message() << "dst " << std::hex << samples[i].Word() << " c "
                                                << c.Word() << std::dec << " o " << int(o));
                EXPECT_EQ(byPixel.PixelGet(i, 0).Word(), want.Word());
                EXPECT_EQ(byFill.PixelGet(i, 0).Word(), want.Word());
                EXPECT_EQ(byLine.PixelGet(i, 0).Word(), want.Word());
            }
        }
    }

    CImage32 img(1, 1);
    img.PixelSet(0, 0, kClear);
    // On an empty pixel the colour is stored whole and the alpha becomes 128 x 128 / 255 = 64.
    img.PixelSetDA(0, 0, TBpp32(0, 0, 255, 128), 128);
    EXPECT_EQ(img.PixelGet(0, 0), TBpp32(0, 0, 255, 64));
    img.PixelSet(0, 0, kClear);
    img.PixelSetDA(0, 0, TBpp32(0, 0, 255, 128), 255);
    EXPECT_EQ(img.PixelGet(0, 0), TBpp32(0, 0, 255, 128));
}

TEST(CImage32, PixelWriteVariants)
{
    CImage32 img(3, 1);
    // The new coverage is 200. An existing alpha of 200 wins the tie and stays, while 199 and 0
    // are replaced outright, colour and alpha together, with no blending.
    img.PixelSetNC(0, 0, TBpp32(10, 10, 10, 200));
    img.PixelSetNC(1, 0, TBpp32(10, 10, 10, 199));
    img.PixelSetNC(2, 0, TBpp32(10, 10, 10, 0));
    const TBpp32 c(90, 80, 70, 200);
    for (int x = 0; x < 3; ++x)
        img.PixelSetAbove(x, 0, c, 255);
    EXPECT_EQ(img.PixelGet(0, 0), TBpp32(10, 10, 10, 200));
    EXPECT_EQ(img.PixelGet(1, 0), c);
    EXPECT_EQ(img.PixelGet(2, 0), c);
    img.PixelSetAbove(2, 0, TBpp32(1, 1, 1, 255), 100); // 100 < 200: unchanged
    EXPECT_EQ(img.PixelGet(2, 0), c);

    // Paint that preserves transparency, and the members the colour image has no rule for.
    img.PixelSetNC(0, 0, TBpp32(0, 0, 0, 0));
    // Painting with preserved alpha leaves a fully transparent pixel wholly unchanged, while one
    // with alpha 50 takes the colour and keeps its 50.
    img.PixelSetPA(0, 0, kWhite, 255);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    img.PixelSetNC(1, 0, TBpp32(0, 0, 0, 50));
    img.PixelSetPA(1, 0, kWhite, 255);
    EXPECT_EQ(img.PixelGet(1, 0), TBpp32(255, 255, 255, 50));
    // Pixel 2 must come through the mix and the forms without opacity unchanged.
    const TBpp32 before = img.PixelGet(2, 0);
    img.PixelSetMix(2, 0, kWhite, 255);
    img.PixelSetAbove(2, 0, kWhite);
    img.PixelSetBelow(2, 0, kWhite);
    EXPECT_EQ(img.PixelGet(2, 0), before);

    img.PixelSetNC(2, 0, TBpp32(9, 9, 9, 0));
    // This read returns zero for a pixel of alpha 0 even though colour 9, 9, 9 is stored there.
    EXPECT_EQ(img.PixelGetZF(2, 0).Word(), 0u);
    // The callback gets the stored pixel, the source colour and the opacity, and writes in place:
    // blue becomes 1 + 2 = 3.
    img.PixelSetBlend([](TBpp32* d, const TBpp32* s, uint8_t o) { d->b = uint8_t(s->b + o); }, 2, 0,
                      TBpp32(1, 0, 0, 0), 2);
    EXPECT_EQ(img.PixelGet(2, 0).b, 3);
}

TEST(CImage32, WrappedAndAveragedReads)
{
    // Sizes that are powers of two and sizes that are not are both covered, as a bit mask would
    // wrap just the former correctly. Negative values wrap to the far end: -9 on height 8 gives 7,
    // and -7 on width 3 gives 2.
    struct
    {
        int w, h, x, y, wantX, wantY;
    } loops[] = {{3, 5, -1, -1, 2, 4},
                 {4, 8, -1, -1, 3, 7},
                 {3, 5, 7, 11, 1, 1},
                 {4, 8, 9, -9, 1, 7},
                 {3, 5, -7, 0, 2, 0}};
    for (const auto& c : loops) {
        CImage32 img(c.w, c.h);
        FillUnique(img);
        EXPECT_EQ(img.PixelGetLoop(c.x, c.y), Unique(c.wantX, c.wantY)) << c.w << "x" << c.h << " " << c.x;
    }

    CImage32 img(3, 2);
    img.PixelSetNC(0, 0, kWhite);
    img.PixelSetNC(1, 0, kWhite);
    img.PixelSetNC(0, 1, kClear);
    img.PixelSetNC(1, 1, kClear);
    img.PixelSetNC(2, 0, TBpp32(5, 5, 5, 255));
    img.PixelSetNC(2, 1, TBpp32(6, 6, 6, 255));
    // Colour is weighted by alpha, so the two clear pixels do not darken the white, while the
    // alpha is the plain mean 510 / 4 = 127.
    EXPECT_EQ(img.PixelGetAverage2x2(0, 0), TBpp32(255, 255, 255, 127));
    // Unlike the one-bit image, a block that reaches outside yields zero as a whole; the clamped
    // form below stays at the edge pixels instead, so (7, 9) gives the last pixel.
    EXPECT_EQ(img.PixelGetAverage2x2(2, 0).Word(), 0u);
    EXPECT_EQ(img.PixelGetAverage2x2(-1, 0).Word(), 0u);
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(2, 0), TBpp32(5, 5, 5, 255));
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(7, 9), TBpp32(6, 6, 6, 255));
    EXPECT_EQ(img.PixelGetAverage2x2Clamp(0, 0), TBpp32(255, 255, 255, 127));

    CImage32 grey(2, 2);
    const uint8_t v[] = {10, 11, 12, 13};
    for (int i = 0; i < 4; ++i)
        grey.PixelSetNC(i & 1, i >> 1, TBpp32(v[i], v[i], v[i], 255));
    // The mean of 10 to 13 is 11.5 and is truncated to 11.
    EXPECT_EQ(grey.PixelGetAverage2x2NC(0, 0), TBpp32(11, 11, 11, 255));

    TBpp32 a, b, c, d;
    // Results come in the order top left, top right, bottom left, bottom right; pixels outside are
    // returned as zero.
    img.PixelGet2x2(2, 0, a, b, c, d);
    EXPECT_EQ(a, TBpp32(5, 5, 5, 255));
    EXPECT_EQ(b.Word(), 0u);
    EXPECT_EQ(c, TBpp32(6, 6, 6, 255));
    EXPECT_EQ(d.Word(), 0u);
}

TEST(CImage32, WholeImageQueries)
{
    // All 100 pixels differ, yet the answer is false: false from this quick probe does not mean
    // the image is flat. The changes below show that it misses an interior pixel and catches a
    // corner.
    CImage32 tall(1, 100);
    FillUnique(tall);
    EXPECT_FALSE(tall.NeverFlat());
    CImage32 img(5, 6);
    img.Fill(kRed);
    img.PixelSetNC(2, 3, kWhite);
    EXPECT_FALSE(img.NeverFlat());
    EXPECT_FALSE(img.IsFlat(kRed));
    img.PixelSetNC(4, 5, kWhite);
    EXPECT_TRUE(img.NeverFlat());

    // A default-constructed image already has one pixel that can be written.
    CImage32 one;
    one.PixelSet(0, 0, TBpp32(1, 2, 3, 4));
    TBpp32 flat;
    EXPECT_TRUE(one.IsFlat(&flat));
    EXPECT_EQ(flat, TBpp32(1, 2, 3, 4));

    CImage32 clear(4, 4);
    // IsNull looks at alpha alone, so leftover colour under alpha 0 still counts as empty.
    clear.Fill(TBpp32(9, 8, 7, 0));
    EXPECT_TRUE(clear.IsNull());
    EXPECT_TRUE(clear.IncludeTransparency());
    clear.PixelSetNC(3, 3, TBpp32(1, 1, 1, 1));
    EXPECT_FALSE(clear.IsNull());
    // Cleaning zeroes the colour under alpha 0 and must leave a pixel of alpha 1 as it is.
    clear.CleanColor();
    EXPECT_EQ(clear.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(clear.PixelGet(3, 3), TBpp32(1, 1, 1, 1));
    CImage32 opaque(3, 3);
    opaque.Fill(kRed);
    EXPECT_FALSE(opaque.IncludeTransparency());
    // A single alpha of 254 is enough to count as transparency.
    opaque.PixelSetNC(1, 2, TBpp32(0, 0, 255, 254));
    EXPECT_TRUE(opaque.IncludeTransparency());

    CImage32 a(8, 6), b(8, 6), other(6, 8);
    FillUnique(a);
    FillUnique(b);
    EXPECT_TRUE(a.IsSame(&b));
    EXPECT_TRUE(a.DiffRect(&b).IsNull());
    b.PixelSetNC(3, 4, kClear);
    EXPECT_FALSE(a.IsSame(&b));
    ExpectRect(a.DiffRect(&b), 3, 4, 1, 1);
    // The difference rectangle bounds all changed pixels: (3, 4) and (6, 1) span columns 3 to 6
    // and rows 1 to 4.
    b.PixelSetNC(6, 1, kClear);
    ExpectRect(a.DiffRect(&b), 3, 1, 4, 4);
    EXPECT_FALSE(a.IsSame(&other));
    // Images of unlike size differ over the whole of the first one.
    ExpectRect(a.DiffRect(&other), 0, 0, 8, 6);
}

// The vector roads of the cleaning pass and the flat test against the plain loops, over widths that leave
// every tail length, pixels whose transparent ones have colour or not, and a flat image broken at the
// first, a middle, the last and a tail pixel.
TEST(CImage32, CleanAndFlatMatchThePlainRoad)
{
    // The fixed seed and unsigned wrap-around make the same pixels on each run, so a failure can
    // be repeated.
    uint32_t seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const int width : {1, 7, 8, 9, 31, 32, 33, 40, 100, 128}) {
        SCOPED_TRACE(width);
        CImage32 source(width, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t r = next();
                // A third fully transparent; of those, some already clean.
                const uint8_t a = (r >> 30) == 0 ? 0 : uint8_t(r >> 8);
                source.PixelSetNC(x, y,
                                  (r & 3) == 0 && a == 0 ? TBpp32() : TBpp32(uint8_t(r >> 16), 9, 3, a));
            }
        // Index 0 collects the plain result and index 1 the vector result, by way of the
        // comparison used as an index below.
        std::vector<uint32_t> cleaned[2];
        for (const TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
            // This object lives until the end of the loop body, so cleaning and both flat tests
            // run under it. The inner loop variable of the same name hides it but does not end its
            // life.
            CSimdLevelForTests at(level);
            CImage32 img(width, 3);
            ASSERT_TRUE(img.Copy(source));
            img.CleanColor();
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < width; ++x)
                    cleaned[level == TSimdLevel::Avx2].push_back(img.PixelGetNC(x, y).Word());

            const TBpp32 c(5, 6, 7, 8);
            CImage32 flat(width, 3);
            flat.Fill(c);
            EXPECT_TRUE(flat.IsFlat(c));
            for (const int at : {0, width / 2, width - 1}) {
                for (const int y : {0, 2}) {
                    // Just the alpha differs, 9 against 8, so a test that compared colour alone
                    // would miss it. The pixel is put back afterwards so that each position is
                    // tried alone.
                    flat.PixelSetNC(at, y, TBpp32(5, 6, 7, 9));
                    TBpp32 first;
                    EXPECT_FALSE(flat.IsFlat(c)) << at << "," << y;
                    // At position (0, 0) the odd pixel is the one the others are compared with.
                    // The three rows keep this meaningful for width 1 too, where a single row
                    // would be flat.
                    EXPECT_FALSE(flat.IsFlat(&first)) << at << "," << y;
                    flat.PixelSetNC(at, y, c);
                }
            }
        }
        EXPECT_EQ(cleaned[0], cleaned[1]);
        // Equal results could both be wrong, so the rule itself is checked as well: alpha, the top
        // byte of the word, is nonzero or the whole word is zero.
        for (size_t i = 0; i < cleaned[0].size(); ++i)
            EXPECT_TRUE(cleaned[0][i] >> 24 != 0 || cleaned[0][i] == 0) << i;
    }
}

TEST(CImage32, CopiesAndCrop)
{
    CImage32 src(20, 20);
    FillUnique(src);
    CImage32 copy(src);
    EXPECT_TRUE(copy.IsSame(&src));
    CImage32 dst;
    EXPECT_TRUE(dst.Copy(&src));
    EXPECT_TRUE(dst.IsSame(&src));
    // Copying an image onto itself must not lose its pixels.
    EXPECT_TRUE(dst.Copy(dst));
    EXPECT_TRUE(dst.IsSame(&src));

    // A rectangle of the image's own size is refused even though it is offset, and the image stays
    // as it was.
    const NRECT sameSize(10, 10, 20, 20);
    EXPECT_FALSE(dst.Crop(&sameSize));
    EXPECT_TRUE(dst.IsSame(&src));
    EXPECT_FALSE(dst.Crop(nullptr));

    // The rectangle is cut to the image first: from -5 with size 10, columns and rows 0 to 4
    // remain.
    const NRECT corner(-5, -5, 10, 10);
    ASSERT_TRUE(dst.Crop(&corner));
    ASSERT_EQ(dst.Width(), 5);
    ASSERT_EQ(dst.Height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(dst.PixelGet(x, y), Unique(x, y));

    const NRECT inner(2, 3, 4, 5);
    ASSERT_TRUE(copy.Crop(&inner));
    EXPECT_EQ(copy.Width(), 4);
    // The rectangle's corner becomes the new origin, so (3, 4) now holds what was at (5, 7).
    EXPECT_EQ(copy.PixelGet(0, 0), Unique(2, 3));
    EXPECT_EQ(copy.PixelGet(3, 4), Unique(5, 7));

    // With no overlap the image shrinks to 1 x 1 instead of becoming empty. The return value is
    // left unchecked.
    const NRECT apart(30, 30, 5, 5);
    copy.Crop(&apart);
    EXPECT_EQ(copy.Width(), 1);
    EXPECT_EQ(copy.Height(), 1);
}

TEST(CImage32, HorizontalLines)
{
    CImage32 img(10, 2);
    img.Fill(kClear);
    // Both ends belong to the line, so -5 to 3 paints the four columns 0 to 3.
    EXPECT_TRUE(img.DrawXLine(-5, 3, 0, kRed, 255));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(img.PixelGet(x, 0).Word(), x <= 3 ? kRed.Word() : 0u) << x;
    EXPECT_FALSE(img.DrawXLine(12, 15, 0, kRed, 255));
    EXPECT_FALSE(img.DrawXLine(0, 3, 2, kRed, 255));
    EXPECT_TRUE(img.DrawXLine(3, -5, 1, kRed, 255));
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(img.PixelGet(x, 1), img.PixelGet(x, 0));
    // Vertical lines also accept swapped ends; rows -3 to 5 are cut to 0 and 1.
    EXPECT_TRUE(img.DrawYLine(9, 5, -3, kWhite, 255));
    EXPECT_EQ(img.PixelGet(9, 1), kWhite);
    EXPECT_FALSE(img.DrawYLine(10, 0, 1, kWhite, 255));
}

// Lines drawn together row by row leave the pixels that drawing them one column after another leaves: the
// same column twice, neighbours, translucent lines over opaque and translucent pixels, columns and rows
// past the edges.
TEST(CImage32, VerticalLinesTogetherEqualOneAfterAnother)
{
    // Column 3 appears three times with translucent colours, so the result depends on keeping the
    // list order. Columns -1 and 12 lie outside the 12-pixel width, and column 11 is the last one
    // inside.
    const TYLine lines[] = {{3, kRed, 128},
                            {3, TBpp32(10, 200, 30, 255), 77},
                            {4, kWhite, 255},
                            {-1, kRed, 255},
                            {0, TBpp32(0, 0, 0, 0), 200},
                            {11, kRed, 90},
                            {12, kBlack, 255},
                            {3, kBlack, 32},
                            {7, TBpp32(40, 50, 60, 255), 1}};
    struct TRows
    {
        int y1, y2;
    };
    // Ordered, swapped, cut at the top, cut at the bottom, and wholly below the ten rows, where
    // both ways must report false.
    for (const TRows rows : {TRows{0, 9}, TRows{8, 2}, TRows{-4, 3}, TRows{6, 20}, TRows{10, 12}}) {
        CImage32 together(12, 10), apart(12, 10);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                // Left half opaque, right half translucent (premultiplied).
                const uint8_t a = x < 6 ? 255 : uint8_t(20 * y + 5);
                // Colour channels are capped at the alpha, as premultiplied pixels require.
                const TBpp32 p(uint8_t(std::min<int>(a, x * 20)), uint8_t(std::min<int>(a, y * 25)), 0, a);
                together.PixelSetNC(x, y, p);
                apart.PixelSetNC(x, y, p);
            }
        bool any = false;
        // The drawing call stands left of the ||, so it runs for each line; the other way round,
        // the first success would skip the lines after it.
        for (const TYLine& l : lines)
            any = apart.DrawYLine(l.x, rows.y1, rows.y2, l.c, l.o) || any;
        EXPECT_EQ(NDrawYLines(&together, lines, std::size(lines), rows.y1, rows.y2), any);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x)
                ASSERT_EQ(together.PixelGet(x, y).Word(), apart.PixelGet(x, y).Word())
                    << x << "," << y << " rows " << rows.y1 << ".." << rows.y2;
    }
    CImage32 img(4, 4);
    // Neither column lies in the four-pixel image, and the call after it passes a count of zero;
    // both draw nothing and report false.
    const TYLine outside[] = {{-2, kRed, 255}, {4, kRed, 255}};
    EXPECT_FALSE(NDrawYLines(&img, outside, std::size(outside), 0, 3));
    EXPECT_FALSE(NDrawYLines(&img, lines, 0, 0, 3));
}

// On transparent pixels an opaque colour leaves its effective opacity in the alpha.
TEST(CImage32, VerticalAntialiasedLineCoverage)
{
    const uint32_t o = 200;
    // The end rows get part of the opacity. For 2.25 to 5.75 row 2 gets 192 x 200 / 255 = 150,
    // rows 3 and 4 the full 200, and row 5 gets 191 x 200 / 255 = 149. A span inside one row is
    // weighted by its length, 127 for half a pixel.
    struct
    {
        double top, bottom;
        std::vector<std::pair<int, int>> rows; // (row, alpha); all other rows stay 0
    } cases[] = {
        {2.25, 5.75, {{2, int(192 * o / 255)}, {3, int(o)}, {4, int(o)}, {5, int(191 * o / 255)}}},
        {5.75, 2.25, {{2, int(192 * o / 255)}, {3, int(o)}, {4, int(o)}, {5, int(191 * o / 255)}}},
        {2.25, 2.75, {{2, int(127 * o / 255)}}},
        // A span clipped at the top covers the first row fully.
        {-0.5, 1.5, {{0, int(o)}, {1, int(127 * o / 255)}}},
        // Clipped at the bottom of the image, with only one row left.
        {9.25, 15, {{9, int(192 * o / 255)}}},
        {8.25, 15, {{8, int(192 * o / 255)}, {9, int(o)}}},
    };
    for (const auto& c : cases) {
        CImage32 img(1, 10);
        img.Fill(kClear);
        EXPECT_TRUE(img.DrawYLineAA(0, c.top, c.bottom, kRed, uint8_t(o)));
        // Rows missing from a case's list are expected to be 0, which catches paint beyond the
        // ends.
        std::vector<int> want(10, 0);
        for (const auto& [row, alpha] : c.rows)
            want[row] = alpha;
        for (int y = 0; y < 10; ++y)
            EXPECT_EQ(img.PixelGet(0, y).a, want[y]) << c.top << ".." << c.bottom << " row " << y;
    }
    CImage32 img(2, 10);
    // In turn: a column past the right edge, a span above the image, one starting below it, and an
    // end that is not a number.
    EXPECT_FALSE(img.DrawYLineAA(2, 0, 5, kRed, 255));
    EXPECT_FALSE(img.DrawYLineAA(0, -3, -1, kRed, 255));
    EXPECT_FALSE(img.DrawYLineAA(0, 10, 12, kRed, 255));
    EXPECT_FALSE(img.DrawYLineAA(0, NAN, 2, kRed, 255));
}

TEST(CImage32, FilledDiscs)
{
    CImage32 img(10, 10);
    img.Fill(kClear);
    // A zero radius, a disc left of the image (-5 + 3 = -2) and one below it (14 - 3 = 11) are
    // refused and must paint nothing.
    EXPECT_FALSE(img.FillCircle(5, 5, 0, kRed, 255, false));
    EXPECT_FALSE(img.FillCircle(-5, 5, 3, kRed, 255, false));
    EXPECT_FALSE(img.FillCircle(5, 14, 3, kRed, 255, true));
    EXPECT_TRUE(img.IsNull());

    // The half width of a row is sqrt(9 - dy x dy): 3 in row 5 gives columns 0 to 3, and 2.83 in
    // rows 4 and 6 and 2.24 in rows 3 and 7 give columns 0 to 2.
    ASSERT_TRUE(img.FillCircle(0, 5, 3, kRed, 255, false));
    auto painted = [&](int y) {
        int n = 0;
        for (int x = 0; x < 10; ++x)
            n += img.PixelGet(x, y).a != 0;
        return n;
    };
    // Rows 2 and 8 touch the disc only at a single point; the left half lies outside the image.
    const int want[10] = {0, 0, 0, 3, 3, 4, 3, 3, 0, 0};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(painted(y), want[y]) << y;

    CImage32 aa(10, 10);
    aa.Fill(kClear);
    ASSERT_TRUE(aa.FillCircle(5, 5, 3, kRed, 255, true));
    EXPECT_EQ(aa.PixelGet(5, 5), kRed);
    // Row 4 spans 5 -+ sqrt(8): its end pixels are partly covered.
    EXPECT_GT(aa.PixelGet(2, 4).a, 0);
    // The edge falls at 5 - 2.83 = 2.17, inside pixel 2, so its alpha must lie strictly between
    // empty and full.
    EXPECT_LT(aa.PixelGet(2, 4).a, 255);
    EXPECT_EQ(aa.PixelGet(5, 0).a, 0);
}

TEST(CImage32, CheckerboardsAndBackdrops)
{
    const TBpp32 grey(128, 128, 128, 255);
    CImage32 img(16, 16);
    // The size 8 is the period of the pattern, two squares, so a single square is 4 pixels wide.
    ASSERT_TRUE(img.FillChecker(kWhite, grey, 8));
    auto at = [&](int x, int y) { return img.PixelGet(x, y); };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(at(x, y), ((x / 4) + (y / 4)) % 2 == 0 ? kWhite : grey) << x << "," << y;
    // The offset shifts the pattern. Moving it by one square along one axis swaps the colours,
    // while moving it by one square along both, as in the next fill, restores them at the origin.
    ASSERT_TRUE(img.FillChecker(kWhite, grey, 8, 4, 0));
    EXPECT_EQ(at(0, 0), grey);
    EXPECT_EQ(at(4, 0), kWhite);
    EXPECT_EQ(at(4, 4), grey);
    ASSERT_TRUE(img.FillChecker(kWhite, grey, 8, -4, 4));
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(0, 4), grey);
    // A rectangle starting past the right edge and a pattern size of zero are both refused.
    EXPECT_FALSE(img.FillChecker(16, 0, 4, 4, kWhite, grey, 8));
    EXPECT_FALSE(img.FillChecker(kWhite, grey, 0));

    // Replacing takes the colour from the board but keeps the pixel's own alpha.
    img.Fill(TBpp32(1, 2, 3, 77));
    ASSERT_TRUE(img.ReplaceChecker(kWhite, grey, 8));
    EXPECT_EQ(at(0, 0), TBpp32(255, 255, 255, 77));
    EXPECT_EQ(at(4, 0), TBpp32(128, 128, 128, 77));

    img.Fill(kClear);
    // Merging puts the board behind the pixel and makes it opaque. At (5, 0) the square is grey:
    // blue is 128 x 127 / 255 = 63 and red is (128 x 127 + 255 x 128) / 255 = 191.
    img.PixelSetNC(5, 0, TBpp32(0, 0, 255, 128));
    img.PixelSetNC(6, 0, kRed);
    ASSERT_TRUE(img.MergeChecker(kWhite, grey, 8));
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(4, 0), grey);
    EXPECT_EQ(at(5, 0), TBpp32(63, 63, 191, 255));
    EXPECT_EQ(at(6, 0), kRed);

    CImage32 px(3, 1);
    px.PixelSetNC(0, 0, TBpp32(0, 0, 255, 0));
    // Half transparent red over white: blue and green keep 255 x 127 / 255 = 127, and red stays
    // 255.
    px.PixelSetNC(1, 0, TBpp32(0, 0, 255, 128));
    px.PixelSetNC(2, 0, TBpp32(10, 20, 30, 255));
    ASSERT_TRUE(px.MergeColor(kWhite));
    EXPECT_EQ(px.PixelGet(0, 0), kWhite);
    EXPECT_EQ(px.PixelGet(1, 0), TBpp32(127, 127, 255, 255));
    EXPECT_EQ(px.PixelGet(2, 0), TBpp32(10, 20, 30, 255));
    EXPECT_FALSE(px.MergeColor(3, 0, 1, 1, kWhite));
}

TEST(CImage32, RectangleFillsAndGradient)
{
    CImage32 img(6, 4);
    img.Fill(kClear);
    // Cut at the left edge, the rectangle leaves columns 0 and 1 of rows 1 and 2.
    const NRECT r(-2, 1, 4, 2);
    EXPECT_TRUE(img.Fill(&r, kRed));
    EXPECT_EQ(img.PixelGet(0, 1), kRed);
    EXPECT_EQ(img.PixelGet(1, 2), kRed);
    EXPECT_EQ(img.PixelGet(2, 1).Word(), 0u);
    EXPECT_EQ(img.PixelGet(0, 0).Word(), 0u);
    EXPECT_FALSE(img.Fill(6, 0, 2, 2, kRed));
    EXPECT_FALSE(img.Fill(nullptr, kRed));

    // This form of Fill takes both the colour and the kernel from the request, so it adds 10 to
    // each channel instead of overwriting.
    CBltInfo<TBpp32> add(kBltAddDA);
    add.color = TBpp32(10, 10, 10, 255);
    img.Fill(TBpp32(100, 100, 100, 255));
    EXPECT_TRUE(img.Fill(&add));
    EXPECT_EQ(img.PixelGet(5, 3), TBpp32(110, 110, 110, 255));

    // Row y lies y / 256 of the way down, so the end colour is never fully reached: row 128 gives
    // 127 and the last row 254.
    CImage32 ramp(1, 256);
    ramp.Fill(kBlack, kWhite);
    EXPECT_EQ(ramp.PixelGet(0, 0), kBlack);
    EXPECT_EQ(ramp.PixelGet(0, 128), TBpp32(127, 127, 127, 255));
    EXPECT_EQ(ramp.PixelGet(0, 255), TBpp32(254, 254, 254, 255));
}

// A whole-image fill reaches every pixel, the clear one as much as a colour; a colour with alpha 0 is still
// a colour and is stored as given.
TEST(CImage32, WholeFillsReachEveryPixel)
{
    CImage32 img(37, 5);
    // kClear follows a nonzero colour both times, so any pixel that a clearing fill missed would
    // still show the previous value.
    for (const TBpp32 c : {TBpp32(1, 2, 3, 4), kClear, TBpp32(9, 8, 7, 0), TBpp32(0, 0, 0, 1), kClear}) {
        img.Fill(c);
        for (int y = 0; y < img.Height(); ++y)
            for (int x = 0; x < img.Width(); ++x)
                ASSERT_EQ(img.PixelGet(x, y).Word(), c.Word()) << x << "," << y;
    }
}

TEST(CImage32, ClippedBlits)
{
    CImage32 src(10, 10), dst(20, 20);
    FillUnique(src);
    dst.Fill(kClear);
    // Three source columns fall off the left, so source columns 3 to 9 land in 0 to 6 and column 7
    // stays clear.
    ASSERT_TRUE(dst.Blt(-3, 0, &src));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(dst.PixelGet(x, y), Unique(x + 3, y)) << x << "," << y;
        EXPECT_EQ(dst.PixelGet(7, y).Word(), 0u);
    }
    EXPECT_EQ(dst.PixelGet(0, 10).Word(), 0u);

    CImage32 part(20, 20);
    part.Fill(kClear);
    // One rectangle serves both images, with the same position in source and destination. Its 5 x
    // 5 pixels are cut to 2 x 2 by the 10 x 10 source.
    const NRECT r(8, 8, 5, 5);
    ASSERT_TRUE(part.Blt(&src, &r));
    EXPECT_EQ(part.PixelGet(8, 8), Unique(8, 8));
    EXPECT_EQ(part.PixelGet(9, 9), Unique(9, 9));
    EXPECT_EQ(part.PixelGet(10, 10).Word(), 0u);

    EXPECT_FALSE(dst.Blt(20, 0, &src));
    EXPECT_FALSE(dst.Blt(-10, 0, &src));
    EXPECT_FALSE(dst.Blt(0, 0, nullptr));

    // A blit within one image reads the source as it was before the blit.
    CImage32 column(1, 6);
    for (int y = 0; y < 6; ++y)
        column.PixelSetNC(0, y, Unique(0, y));
    // Rows 0 to 3 move onto rows 2 to 5, so the ranges overlap. A plain copy from the top down
    // would read rows 2 and 3 after overwriting them and end with 0, 1 instead of 2, 3.
    ASSERT_TRUE(column.Blt(0, 2, &column, 0, 0, 1, 4));
    const int from[6] = {0, 1, 0, 1, 2, 3};
    for (int y = 0; y < 6; ++y)
        EXPECT_EQ(column.PixelGet(0, y), Unique(0, from[y])) << y;
}

TEST(CImage32, StretchedBlits)
{
    CImage32 src(2, 2), dst(4, 4);
    FillUnique(src);
    ASSERT_TRUE(dst.BltStr(&src));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst.PixelGet(x, y), Unique(x / 2, y / 2)) << x << "," << y;

    CImage32 row(4, 1), half(2, 1);
    FillUnique(row);
    // Reduction picks source columns 0 and 2 and does not average neighbours.
    ASSERT_TRUE(half.BltStr(0, 0, 2, 1, &row));
    EXPECT_EQ(half.PixelGet(0, 0), Unique(0, 0));
    EXPECT_EQ(half.PixelGet(1, 0), Unique(2, 0));

    // Partly outside on the left: the visible destination columns still sample their own source pixels.
    CImage32 wide(6, 1);
    wide.Fill(kClear);
    // Cutting the destination must not restart the sampling: column 0 is the third of eight
    // stretched columns and so reads source column 2 / 2 = 1.
    ASSERT_TRUE(wide.BltStr(-2, 0, 8, 1, &row));
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(wide.PixelGet(x, 0), Unique((x + 2) / 2, 0)) << x;

    // Normal skips transparent source pixels; kernels other than Copy, Normal and NormalDA leave the rows.
    CImage32 holes(2, 1), target(4, 1);
    holes.PixelSetNC(0, 0, kClear);
    holes.PixelSetNC(1, 0, kRed);
    target.Fill(kWhite);
    CBltInfo<TBpp32> normal(kBltNormal);
    // Source pixel 0 covers destination columns 0 and 1, which stay white; pixel 1 covers columns
    // 2 and 3.
    ASSERT_TRUE(target.BltStr(&normal, 0, 0, 4, 1, &holes));
    EXPECT_EQ(target.PixelGet(1, 0), kWhite);
    EXPECT_EQ(target.PixelGet(2, 0), kRed);
    CBltInfo<TBpp32> add(kBltAdd);
    target.Fill(kWhite);
    // The call still reports true because the areas overlap, although no pixel changes; the return
    // value tells about clipping, not about painting.
    EXPECT_TRUE(target.BltStr(&add, 0, 0, 4, 1, &holes));
    EXPECT_TRUE(target.IsFlat(kWhite));

    EXPECT_FALSE(target.BltStr(4, 0, 2, 1, &holes));
    EXPECT_FALSE(target.BltStr(0, 0, 0, 1, &holes));
}

// A stretched copy reuses the row above where both read one source row; Normal of an opaque source over
// opaque pixels writes every pixel row by row, so the two must agree, at whole and fractional
// enlargements and reductions, placed partly outside on every side.
TEST(CImage32, StretchedCopiesEqualStretchedNormalsOfOpaquePixels)
{
    CImage32 src(37, 23);
    FillUnique(src);
    // Destination rectangle first, then source rectangle. 148 x 92 is an exact fourfold
    // enlargement, 111 from 30 columns is a factor of 3.7, and 18 x 11 is a reduction; the last
    // case runs over the right and bottom edges.
    const struct
    {
        int x, y, w, h, sx, sy, sw, sh;
    } cases[] = {
        {0, 0, 148, 92, 0, 0, 37, 23},    {-9, -13, 148, 92, 0, 0, 37, 23}, {30, 50, 111, 69, 2, 3, 30, 17},
        {-5, 7, 64, 64, 5, 1, 20, 9},     {3, -40, 55, 150, 0, 4, 37, 19},  {10, 10, 18, 11, 0, 0, 37, 23},
        {90, 70, 128, 128, 0, 0, 32, 16},
    };
    for (const auto& c : cases) {
        CImage32 copied(120, 100), blended(120, 100);
        // An opaque background is needed for the two kernels to agree, and the shared white also
        // shows writes outside the rectangle.
        copied.Fill(kWhite);
        blended.Fill(kWhite);
        const CBltInfo<TBpp32> copy(kBltCopy), normal(kBltNormal);
        const bool a = copied.BltStr(&copy, c.x, c.y, c.w, c.h, &src, c.sx, c.sy, c.sw, c.sh);
        const bool b = blended.BltStr(&normal, c.x, c.y, c.w, c.h, &src, c.sx, c.sy, c.sw, c.sh);
        EXPECT_EQ(a, b);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(copied.PixelGet(x, y), blended.PixelGet(x, y))
                    << x << "," << y << " case " << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
}

TEST(CImage32, PerPixelFilters)
{
    const TBpp32 p(10, 200, 100, 127), c(1, 2, 3, 4);
    // Results that need arithmetic: the luma 148 becomes alpha (255 - 148) x 127 / 255 = 53, and
    // the mean 310 / 3 = 103 becomes 255 - 103 = 152. Both of these take their colour from c.
    struct
    {
        // Kept as an int so that 9 and 1000 can be cast to the filter type as well; such values
        // leave the pixels alone and still report true.
        int type;
        TBpp32 want;
    } cases[] = {
        {FilterAnd, TBpp32(0, 0, 0, 4)},
        {FilterOr, TBpp32(11, 202, 103, 127)},
        {FilterXor, TBpp32(11, 202, 103, 123)},
        {FilterNot, TBpp32(245, 55, 155, 128)},
        {FilterThreshold, TBpp32(10, 200, 100, 0)},
        {FilterFlatten, TBpp32(5, 100, 51, 4)},   // c with p composited over it at full opacity
        {FilterLumaToAlpha, TBpp32(1, 2, 3, 53)}, // luma 148
        {FilterGrey, TBpp32(148, 148, 148, 127)},
        {FilterMeanToAlpha, TBpp32(1, 2, 3, 152)},
        {9, p},
        {1000, p},
    };
    for (const auto& k : cases) {
        CImage32 img(3, 2);
        img.Fill(p);
        // The 5 x 5 rectangle is cut to columns 1 and 2 of row 1, so (0, 1) and (1, 0) must keep
        // their old value.
        EXPECT_TRUE(img.Filter(1, 1, 5, 5, TFilterType(k.type), c)) << k.type;
        EXPECT_EQ(img.PixelGet(2, 1).Word(), k.want.Word()) << k.type;
        EXPECT_EQ(img.PixelGet(0, 1), p) << k.type;
        EXPECT_EQ(img.PixelGet(1, 0), p) << k.type;
    }
    CImage32 img(1, 1);
    // The threshold lies between 127, which became 0 in the table above, and 128, which becomes
    // 255.
    img.PixelSet(0, 0, TBpp32(0, 0, 0, 128));
    img.Filter(FilterThreshold, c);
    EXPECT_EQ(img.PixelGet(0, 0).a, 255);
    EXPECT_FALSE(img.Filter(1, 0, 1, 1, FilterNot, c));
}

TEST(CImage32, PremultipliedAlphaMatchesTheFormula)
{
    const uint8_t alphas[] = {0, 1, 2, 64, 127, 128, 200, 254, 255};
    const uint8_t channels[] = {0, 1, 50, 100, 127, 128, 200, 254, 255};
    const int n = int(std::size(channels));
    // One column per channel value and one row per alpha, so all pairs are covered.
    CImage32 img(n, int(std::size(alphas)));
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < n; ++x)
            img.PixelSetNC(
                x, y, TBpp32(channels[x], uint8_t(255 - channels[x]), uint8_t(channels[x] / 2), alphas[y]));
    // Both conversions work in place, so the image is copied before the first and again between
    // the two.
    CImage32 straight(img);
    img.DoPremultipliedAlpha();
    CImage32 premultiplied(img);
    img.RevertPremultipliedAlpha();
    for (int y = 0; y < img.Height(); ++y) {
        const uint32_t a = alphas[y];
        for (int x = 0; x < n; ++x) {
            const TBpp32 s = straight.PixelGet(x, y);
            const TBpp32 m = premultiplied.PixelGet(x, y);
            const TBpp32 r = img.PixelGet(x, y);
            // Colour under alpha 0 and alpha 255 passes through both conversions unchanged, which
            // also keeps the reference from dividing by zero.
            const bool edge = a == 0 || a == 255;
            auto pre = [&](uint8_t v) { return edge ? v : uint8_t(v * a / 255); };
            auto back = [&](uint8_t v) {
                return edge ? v : uint8_t(std::min(255.0f, std::trunc(float(v) / (float(a) / 255.0f))));
            };
            EXPECT_EQ(m, TBpp32(pre(s.b), pre(s.g), pre(s.r), s.a)) << x << "," << y;
            // The way back is computed from the premultiplied pixel, not the original, because
            // truncation has already lost detail there.
            EXPECT_EQ(r, TBpp32(back(m.b), back(m.g), back(m.r), s.a)) << x << "," << y;
        }
    }

    CImage32 one;
    // 50 x 128 / 255 gives 25, and 25 / (128 / 255) = 49.8 is truncated to 49: a round trip may
    // darken a translucent colour by a step.
    one.PixelSet(0, 0, TBpp32(50, 100, 200, 128));
    one.DoPremultipliedAlpha();
    EXPECT_EQ(one.PixelGet(0, 0), TBpp32(25, 50, 100, 128));
    one.RevertPremultipliedAlpha();
    EXPECT_EQ(one.PixelGet(0, 0), TBpp32(49, 99, 199, 128));
}

TEST(CImage32, Mirroring)
{
    CImage32 thin(1, 3);
    FillUnique(thin);
    // A single column has nothing to swap, so mirroring in x changes nothing; mirroring in y swaps
    // rows 0 and 2 and leaves the middle row in place.
    thin.InvertX();
    EXPECT_EQ(thin.PixelGet(0, 2), Unique(0, 2));
    thin.InvertY();
    EXPECT_EQ(thin.PixelGet(0, 0), Unique(0, 2));
    EXPECT_EQ(thin.PixelGet(0, 1), Unique(0, 1));
    EXPECT_EQ(thin.PixelGet(0, 2), Unique(0, 0));

    // An odd width keeps the middle column fixed, and the second row shows that rows are mirrored
    // independently.
    CImage32 row(3, 2);
    FillUnique(row);
    row.InvertX();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(row.PixelGet(x, y), Unique(2 - x, y));
}
