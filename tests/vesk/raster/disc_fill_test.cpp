/*
 * Paints discs into small images of 8, 16 and 32 bits per pixel and compares the pixels with
 * hand-worked values or with a slow rule spelled out in the test. A fill takes a record of colour,
 * opacity and switches plus a position, and returns false if it draws nothing. For a drawn pixel,
 * corners or sub-cell samples give a coverage, coverage scales the opacity, and the opacity drives
 * the composite. The last two tests take CDiscSampler alone and hold its chord counts against
 * direct arithmetic. Several tests reuse one record and alter its fields between fills, so the
 * order of those statements matters.
 */
#include "vesk/raster/disc_fill.h"

#include "tests/vesk/image/pixel_lists.h"
#include "vesk/core/simd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace vesk;
using vesk_test::Values;

namespace {

// Sets colour and opacity only. The other fields keep their defaults, so tests built on this
// record get anti-aliasing and the 5 x 5 grid unless they change them.
CCircleInfo<TBpp8> Info8(TBpp8 color, uint8_t alpha)
{
    CCircleInfo<TBpp8> info;
    info.color = color;
    info.alpha = alpha;
    return info;
}

} // namespace

TEST(CCircleInfo, DefaultsAreTheDocumentedOnes)
{
    CCircleInfo<TBpp32> i32;
    CCircleInfo<TBpp64> i64;
    CCircleInfo<TBpp16> i16;
    // The default opacity is full scale for the depth: 255 for the 32-bit pixel with its 8-bit
    // channels, 65535 for the 16- and 64-bit ones.
    EXPECT_EQ(i32.alpha, 255);
    EXPECT_EQ(i16.alpha, 65535);
    EXPECT_EQ(i64.alpha, 65535);
    EXPECT_TRUE(i32.antiAlias);
    EXPECT_TRUE(i32.blendDA);
    EXPECT_EQ(i32.oversample, 5);
    EXPECT_EQ(i32.stepX, 1);
    EXPECT_EQ(i32.stepY, 1);
    EXPECT_DOUBLE_EQ(i32.airbrushPower, 1.0);
    EXPECT_EQ(i64.source, nullptr);
    EXPECT_EQ(i64.warp, nullptr);
    EXPECT_FALSE(i32.gamma || i32.screen || i32.keepAlpha || i32.airbrush || i32.dither || i32.maxBlend ||
                 i32.mix || i32.sourceKeepAlpha);
}

TEST(FillCircle, RefusedDiscsWriteNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct
    {
        // Touching is not covering: centre -16 with radius 16 ends at x = 0, so no pixel column is
        // left to draw. The NaN, infinite and 1e300 entries must be turned down before any
        // conversion to integers, where such values have no defined result.
        CCirclePos pos;
        const char* what;
    } cases[] = {
        {{8, 8, 0}, "radius 0"},
        {{8, 8, -3}, "negative radius"},
        {{8, 8, nan}, "NaN radius"},
        {{nan, 8, 4}, "NaN centre"},
        {{8, inf, 4}, "infinite centre"},
        {{-20, 8, 5}, "left of the image"},
        {{8, 40, 5}, "below the image"},
        {{1e300, 1e300, 5}, "far away"},
        {{-16, 8, 16}, "box ends at the left edge"},
        {{8, 8, 2e6}, "radius beyond the fixed-point range"},
    };
    for (const auto& c : cases) {
        // Images are made afresh for each case and filled with a non-zero value, so a stray write
        // cannot hide behind an earlier case or an empty background. The 8-bit image is checked
        // whole, the other two at pixel (8, 8).
        CImage8 img(16, 16);
        img.Fill(TBpp8(7));
        auto info = Info8(200, 255);
        EXPECT_FALSE(FillCircle8(&info, &img, c.pos)) << c.what;
        for (TBpp8 v : Values<TBpp8>(img))
            ASSERT_EQ(v, 7) << c.what;

        CImage16 img16(16, 16);
        img16.Fill(TBpp16(7));
        CCircleInfo<TBpp16> info16;
        info16.color = 60000;
        EXPECT_FALSE(FillCircle16(&info16, &img16, c.pos)) << c.what;
        EXPECT_EQ(img16.PixelGet(8, 8), 7) << c.what;

        CImage32 img32;
        img32.Resize(16, 16);
        img32.Fill(TBpp32{1, 2, 3, 4});
        CCircleInfo<TBpp32> info32;
        info32.color = TBpp32{0, 0, 255, 255};
        EXPECT_FALSE(FillCircle32(&info32, &img32, c.pos)) << c.what;
        EXPECT_EQ(img32.PixelGet(8, 8).Word(), (TBpp32{1, 2, 3, 4}).Word()) << c.what;
    }
    CImage8 img(4, 4);
    auto info = Info8(200, 255);
    // A missing record or a missing image is reported as false, like a disc that draws nothing.
    EXPECT_FALSE(FillCircle8(nullptr, &img, {2, 2, 1}));
    EXPECT_FALSE(FillCircle8(&info, nullptr, {2, 2, 1}));
}

// Radius 2 at (2, 2): every pixel is sub-sampled on the 5 x 5 grid of sub-cell top-left corners, with the
// centre on that grid, so the top-left and bottom-right rim pixels differ.
TEST(FillCircle, SmallDiscCoverageFromSubCellCorners)
{
    // Coverage is 255 x inside / 25 rounded down: 4 samples give 40, 11 give 112, 19 give 193. A
    // sample exactly on the circle counts as outside: in sub-cells the radius is 10, and offsets 6
    // and 8 give 36 + 64 = 100, which is not below 100.
    const struct
    {
        int x, y;
        int aa, hard;
    } cases[] = {
        {0, 0, 40, 0},    // 4 of 25 samples
        {3, 3, 112, 0},   // 11 of 25
        {0, 1, 193, 255}, // 19 of 25
        {1, 1, 255, 255}, {2, 2, 255, 255},
    };
    CImage8 aa(4, 4), hard(4, 4);
    aa.Fill(TBpp8(0));
    hard.Fill(TBpp8(0));
    auto info = Info8(255, 255);
    ASSERT_TRUE(FillCircle8(&info, &aa, {2, 2, 2}));
    // Without anti-aliasing the same coverage is cut at 128, so 112 becomes nothing and 193
    // becomes full.
    info.antiAlias = false;
    ASSERT_TRUE(FillCircle8(&info, &hard, {2, 2, 2}));
    for (const auto& c : cases) {
        EXPECT_EQ(aa.PixelGet(c.x, c.y), c.aa) << c.x << "," << c.y;
        EXPECT_EQ(hard.PixelGet(c.x, c.y), c.hard) << c.x << "," << c.y;
    }

    // Rim opacity is div255(alpha x coverage): 19 of 25 samples at alpha 100 gives div255(100 x 193) = 75.
    CImage8 half(4, 4);
    half.Fill(TBpp8(0));
    auto info100 = Info8(255, 100);
    ASSERT_TRUE(FillCircle8(&info100, &half, {2, 2, 2}));
    EXPECT_EQ(half.PixelGet(0, 1), 75);
    EXPECT_EQ(half.PixelGet(1, 1), 100);
}

TEST(FillCircle, StridesAndOversampleBelowOneAreSafe)
{
    // Strides of the whole grid or more take one sample per pixel, at its top-left corner.
    CImage8 one(4, 4), wide(4, 4);
    one.Fill(TBpp8(0));
    wide.Fill(TBpp8(0));
    auto info = Info8(255, 255);
    // On a grid of 5 a stride of 5 steps from sub-cell 0 straight out of the pixel, leaving the
    // one corner sample; a huge stride must end the same way and not wrap round.
    info.stepX = info.stepY = 5;
    ASSERT_TRUE(FillCircle8(&info, &one, {2, 2, 2}));
    info.stepX = info.stepY = 1000000;
    ASSERT_TRUE(FillCircle8(&info, &wide, {2, 2, 2}));
    EXPECT_EQ(Values<TBpp8>(one), Values<TBpp8>(wide));
    // With one sample a pixel is either empty or full. Squared corner distances from (2, 2)
    // against 4: pixel (0, 0) has 8 and (3, 0) has 5, both outside; (1, 1) and (3, 3) have 2, both
    // inside.
    EXPECT_EQ(one.PixelGet(0, 0), 0);
    EXPECT_EQ(one.PixelGet(1, 1), 255);
    EXPECT_EQ(one.PixelGet(3, 3), 255);
    EXPECT_EQ(one.PixelGet(3, 0), 0);

    // Zero or negative grid and strides are taken as 1.
    CImage8 ref(8, 8), zero(8, 8);
    ref.Fill(TBpp8(0));
    zero.Fill(TBpp8(0));
    auto a = Info8(255, 255);
    // The reference sets only the grid to 1, as its strides are already 1 by default. Radius 2.6
    // is below the limit of the corner test, so the samples decide here.
    a.oversample = 1;
    ASSERT_TRUE(FillCircle8(&a, &ref, {3.3, 3.7, 2.6}));
    a.oversample = 0;
    a.stepX = 0;
    a.stepY = -4;
    ASSERT_TRUE(FillCircle8(&a, &zero, {3.3, 3.7, 2.6}));
    EXPECT_EQ(Values<TBpp8>(ref), Values<TBpp8>(zero));
}

// Above radius 3 the four corners decide: all inside gets exactly alpha, none inside stays untouched.
TEST(FillCircle, InteriorGetsExactlyAlphaOnEveryDepth)
{
    const double cx = 16.3, cy = 15.8, r = 10.4;
    // Adds 1 for a corner clearly inside and 100 for one clearly outside, so only 4 and 400 are
    // verdicts; three in and one out give 103, a rim pixel. The margin of 0.1 is wider than what
    // snapping centre and radius to 1/32 pixel can shift, so such corners count as neither.
    auto classify = [&](int px, int py) {
        int in = 0;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const double ex = px + dx - cx, ey = py + dy - cy;
                in += ex * ex + ey * ey < (r - 0.1) * (r - 0.1) ? 1 : 0;
                in += ex * ex + ey * ey > (r + 0.1) * (r + 0.1) ? 100 : 0;
            }
        return in == 4 ? 1 : in == 400 ? -1 : 0; // 1 interior, -1 exterior, 0 rim
    };

    CImage8 img8(32, 32);
    img8.Fill(TBpp8(0));
    // Full-scale colour over zero makes the stored value equal the opacity, 255 x 77 / 255 = 77,
    // so the pixel shows directly which opacity was used.
    auto info8 = Info8(255, 77);
    ASSERT_TRUE(FillCircle8(&info8, &img8, {cx, cy, r}));

    CImage16 img16(32, 32);
    img16.Fill(TBpp16(0));
    CCircleInfo<TBpp16> info16;
    info16.color = 65535;
    info16.alpha = 40000;
    ASSERT_TRUE(FillCircle16(&info16, &img16, {cx, cy, r}));

    CImage32 img32;
    img32.Resize(32, 32);
    img32.Fill(TBpp32{0, 0, 0, 0});
    CCircleInfo<TBpp32> info32;
    info32.color = TBpp32{10, 20, 30, 255};
    info32.alpha = 77;
    ASSERT_TRUE(FillCircle32(&info32, &img32, {cx, cy, r}));

    int interior = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int k = classify(x, y);
            if (k == 1) {
                ++interior;
                ASSERT_EQ(img8.PixelGet(x, y), 77) << x << "," << y;
                ASSERT_EQ(img16.PixelGet(x, y), 40000) << x << "," << y;
                // Over a fully transparent pixel the colour goes in unscaled and only the alpha
                // carries the opacity.
                ASSERT_EQ(img32.PixelGet(x, y).Word(), (TBpp32{10, 20, 30, 77}).Word()) << x << "," << y;
            } else if (k == -1) {
                ASSERT_EQ(img8.PixelGet(x, y), 0) << x << "," << y;
                ASSERT_EQ(img16.PixelGet(x, y), 0) << x << "," << y;
                ASSERT_EQ(img32.PixelGet(x, y).Word(), 0u) << x << "," << y;
            } else {
                // Rim values depend on the sampling, so they are only bounded from above by the
                // opacity.
                ASSERT_LE(img8.PixelGet(x, y), 77);
                ASSERT_LE(img16.PixelGet(x, y), 40000);
            }
        }
    // Keeps the loop from passing without testing anything: the disc's area is about 340 pixels,
    // and more than 250 must have been classed as interior.
    EXPECT_GT(interior, 250);
}

// An arc that crosses a pixel without reaching any of its corners leaves it alone.
TEST(FillCircle, ArcBetweenCornersLeavesPixelUntouched)
{
    CImage8 img(12, 12);
    img.Fill(TBpp8(0));
    auto info = Info8(255, 255);
    // Both left corners of pixel (9, 5) lie at squared distance 4² + 0.5² = 16.25, just outside
    // 4.02² = 16.16, so no corner is inside although the arc enters the pixel.
    ASSERT_TRUE(FillCircle8(&info, &img, {5, 5.5, 4.02})); // reaches x = 9.02 on row 5
    EXPECT_EQ(img.PixelGet(9, 5), 0);
    // The right corners of this pixel are outside as well, so it is sampled. Its furthest sample,
    // at 3.8² + 0.5² = 14.69, is still inside, which gives full coverage.
    EXPECT_EQ(img.PixelGet(8, 5), 255);
}

TEST(FillCircle, PartlyOutsideIsClipped)
{
    CImage8 img(8, 8);
    img.Fill(TBpp8(0));
    auto info = Info8(255, 255);
    // The centre itself is off the image; only the part of the disc's box that overlaps the image
    // is drawn.
    ASSERT_TRUE(FillCircle8(&info, &img, {-1, -1, 6}));
    EXPECT_EQ(img.PixelGet(0, 0), 255);
    EXPECT_EQ(img.PixelGet(7, 7), 0);

    CImage32 img32;
    img32.Resize(8, 8);
    img32.Fill(TBpp32{0, 0, 0, 0});
    CCircleInfo<TBpp32> info32;
    info32.color = TBpp32{0, 0, 255, 255};
    // The centre is the image's bottom-right corner point, so a quarter of the disc is visible and
    // pixel (7, 7) has its four corners well inside.
    ASSERT_TRUE(FillCircle32(&info32, &img32, {8, 8, 3.5}));
    EXPECT_EQ(img32.PixelGet(7, 7).Word(), (TBpp32{0, 0, 255, 255}).Word());
    EXPECT_EQ(img32.PixelGet(0, 0).Word(), 0u);
}

// 32 x 2000 squared no longer fits 32 bits; a disc this large must still come out round.
TEST(FillCircle, Radius2000DiscIsRound)
{
    const int n = 4002, c = 2001, r = 2000;
    CImage8 img(n, n);
    // Stops the test if the 16 million pixels were not allocated, before row pointers into them
    // are read.
    ASSERT_EQ(img.Width(), n);
    img.Fill(TBpp8(0));
    auto info = Info8(255, 255);
    // In 1/32 pixels the radius is 64000, and its square, 4 096 000 000, is past the signed 32-bit
    // maximum of 2 147 483 647.
    ASSERT_TRUE(FillCircle8(&info, &img, {double(c), double(c), double(r)}));
    // The centre sits on the fixed-point grid, so the corner test is exact in integers.
    const int64_t rr = int64_t(r) * r;
    int64_t interior = 0;
    for (int y = 0; y < n; ++y) {
        const TBpp8* row = img.PixelAddress(0, y);
        for (int x = 0; x < n; ++x) {
            int in = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const int64_t ex = x + dx - c, ey = y + dy - c;
                    in += ex * ex + ey * ey < rr ? 1 : 0;
                }
            // Pixels with one to three corners inside are left unchecked, since their value comes
            // from sampling.
            if (in == 4) {
                ++interior;
                ASSERT_EQ(row[x], 255) << x << "," << y;
            } else if (in == 0) {
                ASSERT_EQ(row[x], 0) << x << "," << y;
            }
        }
    }
    const double area = M_PI * r * r;
    // The interior falls short of the area by the rim, which grows with the circumference. The
    // tolerance is four pixels times 2πr, about 50 000 in an area of 12.6 million.
    EXPECT_NEAR(double(interior), area, 4 * 2 * M_PI * r);
}

// Full coverage at full opacity stays full on the rim too: 65535, not the 65534 of a literal div255.
TEST(FillCircle16, FullCoverageKeepsFullOpacity)
{
    CImage16 img(4, 4);
    img.Fill(TBpp16(0));
    CCircleInfo<TBpp16> info;
    info.color = 65535;
    // Radius 2 is below the corner test's limit, so even the middle pixels pass through the
    // coverage product: 65535 x 255 / 255 must come back as 65535.
    ASSERT_TRUE(FillCircle16(&info, &img, {2, 2, 2}));
    EXPECT_EQ(img.PixelGet(1, 1), 65535);
    EXPECT_EQ(img.PixelGet(2, 2), 65535);
    EXPECT_EQ(img.PixelGet(0, 1), 65535u * 193 / 255); // 19 of 25 samples
}

TEST(FillCircle16, MaxBlendNeverLowersAndMixRounds)
{
    CImage16 img(16, 16);
    img.Fill(TBpp16(0));
    img.PixelSet(8, 8, TBpp16(50000));
    img.PixelSet(9, 8, TBpp16(10000));
    CCircleInfo<TBpp16> info;
    info.color = 30000;
    info.maxBlend = true;
    // At full opacity the candidate value is 30000: it loses to the 50000 already there and
    // replaces the 10000.
    ASSERT_TRUE(FillCircle16(&info, &img, {8.5, 8.5, 5}));
    EXPECT_EQ(img.PixelGet(8, 8), 50000);
    EXPECT_EQ(img.PixelGet(9, 8), 30000);

    CImage16 pattern(16, 16), before(16, 16);
    // Spreads values over the 16-bit range, so that some lie below and some above the candidate,
    // which is 30000 x 20000 / 65535, about 9155.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            pattern.PixelSet(x, y, TBpp16((x * 4099 + y * 7919) % 65536));
    ASSERT_TRUE(before.Copy(pattern));
    info.alpha = 20000;
    ASSERT_TRUE(FillCircle16(&info, &pattern, {8.3, 7.6, 6.2}));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_GE(pattern.PixelGet(x, y), before.PixelGet(x, y)) << x << "," << y;
    info.alpha = 65535;

    // Without maxBlend: dst = div65535(color x a + (65535 - a) x dst).
    CImage16 mix(16, 16);
    mix.Fill(TBpp16(1000));
    info.maxBlend = false;
    info.alpha = 30000;
    ASSERT_TRUE(FillCircle16(&info, &mix, {8.5, 8.5, 5}));
    // Worked out: (30000 x 30000 + 35535 x 1000) / 65535 is about 14275. The sum is divided once,
    // not each product by itself.
    const uint64_t expect = div65535_64(uint64_t(30000) * 30000 + uint64_t(65535 - 30000) * 1000);
    EXPECT_EQ(mix.PixelGet(8, 8), expect);
}

// The row-span walk of the 16-bit fill against the pixel-by-pixel rule it replaces: corners on the 1/32
// grid (none inside: untouched, all four: the alpha), else the sub-cell samples counted one by one.
// Random discs, many cut by the image's edges, with both composites, with and without anti-aliasing.
TEST(FillCircle16, RowSpansEqualThePixelRule)
{
    // A fixed seed repeats the same discs on each run, so a reported round can be reproduced. It
    // must not be zero, because shifts and exclusive-ors of zero stay zero.
    uint64_t s = 0x243F6A8885A308D3ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    constexpr int kW = 61, kH = 47;
    for (int round = 0; round < 400; ++round) {
        CCircleInfo<TBpp16> info;
        info.color = TBpp16(next());
        info.alpha = round % 4 ? uint16_t(next()) : uint16_t(65535);
        info.maxBlend = round % 2;
        info.antiAlias = (round / 2) % 2;
        info.oversample = 1 + int(next() % 6);
        info.stepX = 1 + int(next() % 2);
        info.stepY = 1 + int(next() % 2);
        // Centres reach from 15 pixels before the image to about 14 beyond it. Each fifth round
        // keeps the radius near 4 or less, so both sides of the corner test's limit of 3 are
        // drawn. Braces evaluate their values left to right, which keeps the random sequence
        // fixed.
        const CCirclePos pos{-15 + double(next() % 9000) / 100, -15 + double(next() % 7700) / 100,
                             round % 5 == 0 ? double(next() % 400) / 100 + 0.05
                                            : double(next() % 4000) / 100 + 0.05};
        CImage16 fast(kW, kH), ref(kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const TBpp16 v = TBpp16(next());
                fast.PixelSet(x, y, v);
                ref.PixelSet(x, y, v);
            }
        const bool drawn = FillCircle16(&info, &fast, pos);

        TClipFillInfo box;
        // The fill must draw exactly when the disc has a box on the image; rounds that miss end
        // here.
        ASSERT_EQ(drawn, NDiscBox(pos, kW, kH, box));
        if (!drawn) continue;
        CDiscSampler grid;
        // Grid before centre: the sampler holds its centre in sub-cells, so the oversampling has
        // to be known first.
        grid.SetGrid(info.oversample, info.stepX, info.stepY, pos.radius);
        grid.SetCentre(pos.x, pos.y);
        // The casts cut towards zero, and the reference has to do it in the same way: radius 3.05
        // becomes 97, not 97.6, and centre -4.6 becomes -147.
        const int64_t r32 = int64_t(32 * pos.radius), r32sq = r32 * r32;
        const int64_t cx32 = int64_t(32 * pos.x), cy32 = int64_t(32 * pos.y);
        for (int py = box.y; py < box.y + box.height; ++py)
            for (int px = box.x; px < box.x + box.width; ++px) {
                uint32_t a = info.alpha;
                // Starts at a value that is neither 0 nor 4, so a disc of radius 3 or less skips
                // the corner test and falls through to the samples.
                int in = 1;
                if (pos.radius > 3) {
                    in = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int64_t ex = 32 * int64_t(px + k % 2) - cx32,
                                      ey = 32 * int64_t(py + k / 2) - cy32;
                        in += int(ex * ex + ey * ey < r32sq);
                    }
                    if (in == 0) continue;
                }
                if (in != 4) {
                    uint32_t coverage = grid.Coverage(px, py);
                    if (!info.antiAlias) {
                        // On a 5 x 5 grid 12 samples give 122 and the pixel is dropped, 13 give
                        // 132 and it is painted at the full alpha.
                        if (coverage < 128) continue;
                        coverage = 255;
                    }
                    // Multiplying before dividing keeps the precision: 40000 x 193 / 255 = 30274.
                    // The largest product, 65535 x 255, fits 32 bits.
                    a = info.alpha * coverage / 255;
                }
                const uint64_t v = div65535_64(uint64_t(info.color) * a);
                const TBpp16 d = ref.PixelGet(px, py);
                ref.PixelSet(px, py,
                             info.maxBlend
                                 ? std::max<TBpp16>(d, TBpp16(v))
                                 : TBpp16(div65535_64(uint64_t(info.color) * a + uint64_t(65535 - a) * d)));
            }
        // Compares the whole image, not just the box, so a span running past the box shows up too.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(fast.PixelGet(x, y), ref.PixelGet(x, y))
                    << "round " << round << " at " << x << "," << y << " r " << pos.radius;
    }
}

TEST(FillCircle32, BlendPAKeepsThePixelsAlpha)
{
    CImage32 img;
    img.Resize(16, 16);
    img.Fill(TBpp32{0, 0, 0, 0});
    // Row 8 is opaque on the left and transparent on the right, so one disc meets both kinds of
    // pixel.
    for (int x = 0; x < 8; ++x)
        img.PixelSet(x, 8, TBpp32{255, 0, 0, 255});
    CCircleInfo<TBpp32> info;
    info.color = TBpp32{0, 0, 255, 255};
    info.blendDA = false;
    ASSERT_TRUE(FillCircle32(&info, &img, {8, 8, 6}));
    // With blendDA off, the opaque pixel takes the colour while the transparent one keeps alpha 0
    // and so stays invisible. Switching it on lets the second fill raise that alpha to 255.
    EXPECT_EQ(img.PixelGet(7, 8).Word(), (TBpp32{0, 0, 255, 255}).Word());
    EXPECT_EQ(img.PixelGet(9, 8).a, 0);

    info.blendDA = true;
    ASSERT_TRUE(FillCircle32(&info, &img, {8, 8, 6}));
    EXPECT_EQ(img.PixelGet(9, 8).Word(), (TBpp32{0, 0, 255, 255}).Word());
}

// The chord counts, by rows and by columns, are fast forms of the sample-by-sample count and must equal
// it everywhere.
TEST(CDiscSampler, ChordsCountLikeEverySample)
{
    // The table mixes strides that do not divide the grid (7 with 3 samples sub-cells 0, 3 and 6),
    // strides larger than the grid, centres at negative positions and a radius of 0.3, which spans
    // only 1.5 sub-cells.
    const struct
    {
        int o, sx, sy;
        double x, y, r;
    } cases[] = {
        {5, 1, 1, 10.3, 7.9, 6.2}, {4, 1, 1, 8, 8, 3},           {5, 2, 3, 10.3, 7.9, 6.2},
        {7, 3, 2, -4.6, 3.3, 9.8}, {1, 1, 1, 5.5, 5.5, 2.2},     {16, 5, 1, 3.1, 2.9, 1.05},
        {3, 9, 9, 6, 6, 4.5},      {5, 1, 1, 20.2, 20.7, 0.3},   {25, 5, 1, 7.3, 9.1, 2.6},
        {25, 1, 5, 7.3, 9.1, 2.6}, {25, 5, 1, -3.7, 40.2, 10.4},
    };
    for (const auto& c : cases) {
        CDiscSampler s;
        s.SetGrid(c.o, c.sx, c.sy, c.r);
        s.SetCentre(c.x, c.y);
        // The sampler writes one chord per sample row or column into the caller's buffer. Their
        // number depends on grid and stride, so the buffers are sized after SetGrid.
        std::vector<int64_t> chords(size_t(s.SampleRows())), columns(size_t(s.SampleColumns()));
        // Two extra pixels on both sides bring in pixels wholly outside the disc, where the counts
        // must agree on zero.
        for (int py = int(c.y - c.r) - 2; py <= int(c.y + c.r) + 2; ++py) {
            // Row chords hold for a whole pixel row and are reused for each px; column chords
            // belong to one px and are taken again inside the loop.
            s.RowChords(py, chords.data());
            for (int px = int(c.x - c.r) - 2; px <= int(c.x + c.r) + 2; ++px) {
                s.ColumnChords(px, columns.data());
                ASSERT_EQ(s.InsideChords(chords.data(), px), s.Inside(px, py))
                    << c.o << "/" << c.sx << "/" << c.sy << " at " << px << "," << py;
                ASSERT_EQ(s.InsideColumnChords(columns.data(), py), s.Inside(px, py))
                    << "by columns " << c.o << "/" << c.sx << "/" << c.sy << " at " << px << "," << py;
            }
        }
    }
}

// Each sample row's chord is the largest h with h² below that row's limit, at every vector level, for grids
// up to the largest radius and oversampling, on rows through the middle, near the rim and beyond it.
TEST(CDiscSampler, RowChordsAreTheRootsOfEachRowAtEveryLevel)
{
    const struct
    {
        int o, sy;
        double x, y, r;
    } cases[] = {{5, 1, 10.3, 7.9, 6.2},
                 {16, 3, 3.1, 2.9, 1.05},
                 {4, 1, 8, 8, 3},
                 {1024, 1, 0.5, 0.25, kCircleMaxRadius},
                 {1024, 7, 2000.7, 1500.2, 999.9},
                 {9, 2, 0.0, 0.0, 40000.5}};
    // On a processor that offers only the plain level, both passes run the same code.
    for (TSimdLevel level : {TSimdLevel::Plain, NSimdCpuLevel()}) {
        CSimdLevelForTests scoped(level);
        for (const auto& c : cases) {
            CDiscSampler s;
            s.SetGrid(c.o, 1, c.sy, c.r);
            s.SetCentre(c.x, c.y);
            std::vector<int64_t> chords(size_t(s.SampleRows()));
            // Rounding outwards and one row more puts the first and last rows wholly outside the
            // disc, where the entries must be -1.
            const int top = int(std::floor(c.y - c.r)) - 1, bottom = int(std::ceil(c.y + c.r)) + 1;
            for (const int py : {top, top + 1, top + 2, int(c.y), bottom - 2, bottom - 1, bottom}) {
                s.RowChords(py, chords.data());
                for (int j = 0; j < s.SampleRows(); ++j) {
                    // The sample row's distance from the centre in sub-cells. For grid 4, centre
                    // 8, radius 3, row 6 and j = 1 it is 24 - 32 + 1 = -7; the limit is 144 - 49 =
                    // 95 and the chord 9, since 81 is below 95 and 100 is not.
                    const int64_t y = int64_t(c.o) * py - s.cyo + int64_t(j) * s.stepY;
                    const int64_t limit = s.rosq - y * y;
                    // A limit of exactly 0 also gives -1, because no square lies below 0. Chord 0
                    // is different: it still admits a sample in line with the centre.
                    ASSERT_EQ(chords[size_t(j)], limit > 0 ? NDiscChord(limit) : -1)
                        << "level " << int(level) << " o " << c.o << " r " << c.r << " row " << py << "/"
                        << j;
                }
            }
        }
    }
}
