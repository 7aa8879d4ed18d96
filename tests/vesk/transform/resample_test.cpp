#include "vesk/transform/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

using namespace vesk;

namespace {

constexpr int64_t kOne = 65536;

TBpp32 Pattern(int x, int y)
{
    return TBpp32(uint8_t(x * 37 + y), uint8_t(y * 53 + 7 * x), uint8_t(x * y + 11),
                  uint8_t(128 + (x ^ y) % 128));
}

void FillPattern(CImage32& img)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            img.PixelSet(x, y, Pattern(x, y));
}

bool IsUniform(const CImage32& img, TBpp32 c)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (!(img.PixelGet(x, y) == c)) return false;
    return true;
}

// A progress clock that always lets the report through, counting the reports that reach the callback.
uint64_t gTick = uint64_t(1) << 40;
uint64_t AdvancingClock()
{
    return gTick += 1000;
}
int gReports = 0;
bool Refuse(CCallbackInfo)
{
    ++gReports;
    return false;
}

} // namespace

TEST(Resample, WholeMultiplesUseNearest)
{
    CImage32 src(100, 100);
    FillPattern(src);
    CImage32 big(200, 200);
    ASSERT_TRUE(Resample(&big, &src, 0, 0, 200, 200, StretchBicubic));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ(big.PixelGet(x, y), src.PixelGet(x / 2, y / 2)) << x << "," << y;

    // Not a whole multiple: bicubic stays bicubic, which blends neighbours.
    CImage32 mid(150, 150), nearest(150, 150);
    Resample(&mid, &src, 0, 0, 150, 150, StretchBicubic);
    Resample(&nearest, &src, 0, 0, 150, 150, StretchNearest);
    EXPECT_FALSE(mid.IsSame(&nearest));

    // Equal sizes copy exactly whatever the kind.
    for (TStretchType kind : {StretchBilinear, StretchAverage}) {
        CImage32 same(100, 100);
        Resample(&same, &src, 0, 0, 100, 100, kind);
        EXPECT_TRUE(same.IsSame(&src)) << kind;
    }
}

TEST(Resample, NearestTakesTheSourcePixelUnderEachCentre)
{
    CImage8 src(10, 1);
    for (int x = 0; x < 10; ++x)
        src.PixelSet(x, 0, TBpp8(x));
    CImage8 dst(4, 1);
    ASSERT_TRUE(Stretch(&dst, &src, 0, 0, 4, 1, StretchNearest));
    const int expected[4] = {1, 3, 6, 8};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(dst.PixelGet(x, 0), expected[x]) << x;
}

TEST(Resample, CornerStepsHitTheFirstAndLastSourcePixels)
{
    CImage32 src(5, 3);
    FillPattern(src);
    // A 1-pixel-wide destination has corner step 0 and samples the first column only.
    CImage32 thin(1, 3);
    Resample(&thin, &src, 0, 0, 1, 3, StretchBilinear);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(thin.PixelGet(0, y), src.PixelGet(0, y)) << y;

    // Enlarging 5 x 3 into 9 x 7: the corners are the source corners for both interpolating kinds.
    for (TStretchType kind : {StretchBilinear, StretchBicubic}) {
        CImage32 dst(9, 7);
        Resample(&dst, &src, 0, 0, 9, 7, kind);
        EXPECT_EQ(dst.PixelGet(0, 0), src.PixelGet(0, 0)) << kind;
        EXPECT_EQ(dst.PixelGet(8, 6), src.PixelGet(4, 2)) << kind;
        EXPECT_EQ(dst.PixelGet(8, 0), src.PixelGet(4, 0)) << kind;
    }
}

// Colour channels differ from c by at most `tolerance`, alpha not at all.
static bool IsNearlyUniform(const CImage32& img, TBpp32 c, int tolerance)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const TBpp32 p = img.PixelGet(x, y);
            if (p.a != c.a || std::abs(p.b - c.b) > tolerance || std::abs(p.g - c.g) > tolerance ||
                std::abs(p.r - c.r) > tolerance)
                return false;
        }
    return true;
}

// Interpolation and averaging of a uniform source give that value everywhere, edges included. Bicubic
// colour is allowed one level where the kernel reaches the transparent outside of the image: the
// sampler truncates the colour sum and the alpha sum separately there.
TEST(Resample, UniformSourcesStayUniform)
{
    const TBpp32 opaque(10, 200, 255, 255), translucent(10, 200, 255, 77);
    struct
    {
        TBpp32 c;
        TStretchType kind;
        int tolerance;
    } cases[] = {{opaque, StretchBilinear, 0},      {opaque, StretchAverage, 0},
                 {translucent, StretchBilinear, 0}, {translucent, StretchAverage, 0},
                 {opaque, StretchBicubic, 1},       {translucent, StretchBicubic, 1}};
    CImage8 grey(7, 5);
    grey.Fill(TBpp8(255));
    for (const auto& k : cases) {
        CImage32 src(7, 5);
        src.Fill(k.c);
        CImageTile32 tiles(7, 5);
        tiles.Fill(k.c);
        for (auto [w, h] : {std::pair{13, 11}, std::pair{3, 2}, std::pair{1, 1}}) {
            CImage32 a(w, h), b(w, h);
            Resample(&a, &src, 0, 0, w, h, k.kind);
            StretchTile(&b, &tiles, 0, 0, w, h, k.kind);
            EXPECT_TRUE(IsNearlyUniform(a, k.c, k.tolerance))
                << k.kind << " " << int(k.c.a) << " " << w << "x" << h;
            EXPECT_TRUE(IsNearlyUniform(b, k.c, k.tolerance))
                << k.kind << " " << int(k.c.a) << " " << w << "x" << h;
            CImage8 g(w, h);
            Stretch(&g, &grey, 0, 0, w, h, k.kind);
            EXPECT_TRUE(g.IsFlat(TBpp8(255))) << k.kind << " " << w << "x" << h;
        }
    }
}

TEST(Resample, AreaAverage)
{
    // A block of one colour and one alpha averages to exactly that pixel.
    CImage32 block(4, 4);
    block.Fill(TBpp32(1, 128, 254, 99));
    TBpp32 out;
    PixelGetAverage(&block, 4 * kOne, 4 * kOne, 0, 0, out);
    EXPECT_EQ(out, TBpp32(1, 128, 254, 99));

    // Transparent pixels lend no colour; mixed alpha averages by coverage.
    CImage32 pair(2, 1);
    pair.PixelSet(0, 0, TBpp32(0, 0, 200, 255));
    pair.PixelSet(1, 0, TBpp32(90, 90, 90, 0));
    PixelGetAverage(&pair, 2 * kOne, kOne, 0, 0, out);
    EXPECT_EQ(out.r, 200);
    EXPECT_EQ(out.b, 0);
    EXPECT_NEAR(out.a, 127, 1);

    // 10 -> 4: the last destination pixel covers half of column 7 and all of 8 and 9; the last column,
    // whose end lies on the image edge, still counts in full.
    CImage8 row(10, 1);
    row.Fill(TBpp8(0));
    row.PixelSet(9, 0, TBpp8(250));
    CImage8 small(4, 1);
    Stretch(&small, &row, 0, 0, 4, 1, StretchAverage);
    EXPECT_NEAR(small.PixelGet(3, 0), 100, 1); // 250 * 255 / (127 + 255 + 255)
    EXPECT_EQ(small.PixelGet(0, 0), 0);

    // Nothing covered gives 0.
    TBpp8 v = 9;
    PixelGetAverage(&row, kOne, kOne, 0, 5, v);
    EXPECT_EQ(v, 0);
}

// Positions of 32768 pixels and more do not wrap around in 32 bits.
TEST(Resample, LargeSourcesSampleCorrectly)
{
    CImage8 src(40000, 1);
    for (int x = 0; x < 40000; ++x)
        src.PixelSet(x, 0, TBpp8((x / 1000) % 256));
    CImage8 nearest(4, 1);
    Stretch(&nearest, &src, 0, 0, 4, 1, StretchNearest);
    EXPECT_EQ(nearest.PixelGet(3, 0), 35);
    CImage8 linear(2, 1);
    Stretch(&linear, &src, 0, 0, 2, 1, StretchBilinear);
    EXPECT_EQ(linear.PixelGet(1, 0), 39);
    CImage8 average(2, 1);
    Stretch(&average, &src, 0, 0, 2, 1, StretchAverage);
    EXPECT_NEAR(average.PixelGet(1, 0), 29, 1); // levels 20 to 39 in equal runs
}

TEST(Resample, ClipsRectangleIgnoresCancellationAndUnknownKinds)
{
    CImage32 src(3, 3);
    FillPattern(src);
    const TBpp32 mark(1, 2, 3, 4);

    CImage32 dst(7, 7);
    dst.Fill(mark);
    gReports = 0;
    CCallbackInfo::SetClock(AdvancingClock);
    EXPECT_TRUE(Resample(&dst, &src, -2, 1, 5, 100, StretchBilinear, Refuse));
    CCallbackInfo::SetClock(nullptr);
    EXPECT_EQ(gReports, 6); // one per clipped row, the refusal ignored
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            ASSERT_EQ(dst.PixelGet(x, y) == mark, y < 1 || x > 2) << x << "," << y;

    dst.Fill(mark);
    EXPECT_TRUE(Resample(&dst, &src, 0, 0, 7, 7, TStretchType(7)));
    EXPECT_TRUE(IsUniform(dst, mark));

    EXPECT_FALSE(Resample(&dst, &dst, 0, 0, 7, 7, StretchNearest));
    EXPECT_FALSE(Resample(nullptr, &src, 0, 0, 7, 7, StretchNearest));
}

TEST(Resample, TileImagesKeepAbsentTilesAndReadUniformValues)
{
    const TBpp32 c(5, 6, 7, 255);
    CImageTile32 src(300, 200);
    src.Fill(c);
    src.AllocTile(2, 1)->PixelSet(11, 11, TBpp32(0, 0, 255, 255)); // pixel (267, 139)

    CImageTile32 dst(150, 100);
    dst.Fill(c);
    ASSERT_TRUE(ResampleTile(&dst, &src, 0, 0, 150, 100, StretchNearest));
    // Only the tile that receives the odd pixel is allocated; the uniform areas stay absent.
    TBpp32 u;
    EXPECT_EQ(dst.GetTile(0, 0, &u), nullptr);
    EXPECT_EQ(dst.PixelGet(133, 69), TBpp32(0, 0, 255, 255));
    EXPECT_EQ(dst.PixelGet(0, 0), c);

    CImage32 flat(150, 100);
    StretchTile(&flat, &src, 0, 0, 150, 100, StretchNearest);
    EXPECT_EQ(flat.PixelGet(133, 69), TBpp32(0, 0, 255, 255));
    EXPECT_EQ(flat.PixelGet(149, 99), c);
}

TEST(Resample, UpsideDownMirrorsRows)
{
    CImage32 img(3, 5);
    FillPattern(img);
    UpsideDown(&img, NRECT(0, 0, 3, 5));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(img.PixelGet(x, y), Pattern(x, 4 - y)) << x << "," << y;

    // Rows -1 to 1: row 0 is the middle and stays, row 1 receives row -1, above the image and transparent;
    // rows and columns outside the rectangle are left alone.
    CImage32 part(2, 3);
    FillPattern(part);
    UpsideDown(&part, NRECT(1, -1, 5, 3));
    EXPECT_EQ(part.PixelGet(1, 0), Pattern(1, 0));
    EXPECT_EQ(part.PixelGet(1, 1), TBpp32());
    EXPECT_EQ(part.PixelGet(1, 2), Pattern(1, 2));
    EXPECT_EQ(part.PixelGet(0, 0), Pattern(0, 0));
}

// The area average written out pixel by pixel: every covered pixel weighs its coverage in 1/65025 (inner
// pixels 65025, border pixels the product of their row and column coverage, at least 255), colours weigh
// by the weighted alpha, and the alpha is the weighted mean unless the footprint shares one alpha.
TEST(Resample, AreaAverageOfMixedAlphasEqualsThePixelByPixelSum)
{
    CImage32 src(41, 23);
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int y = 0; y < src.Height(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            src.PixelSetNC(x, y,
                           TBpp32(uint8_t(next() >> 24), uint8_t(next() >> 24), uint8_t(next() >> 24),
                                  uint8_t(next() >> 24)));
    const int64_t stepX = (int64_t(41) << 16) / 5, stepY = (int64_t(23) << 16) / 4;
    for (int dy = 0; dy < 4; ++dy)
        for (int dx = 0; dx < 5; ++dx) {
            const int64_t p0x = dx * stepX, p1x = p0x + stepX, p0y = dy * stepY, p1y = p0y + stepY;
            auto coverage = [](int64_t k, int64_t p0, int64_t p1) {
                int64_t c = k == (p0 >> 16) ? 255 - ((p0 >> 8) & 255) : 255;
                if (k == (p1 >> 16)) c -= 255 - ((p1 >> 8) & 255);
                return std::max<int64_t>(c, 0);
            };
            const int64_t lastX = std::min<int64_t>(p1x >> 16, 40), lastY = std::min<int64_t>(p1y >> 16, 22);
            uint64_t sumF = 0, sumA = 0, sumB = 0, sumG = 0, sumR = 0;
            for (int64_t y = p0y >> 16; y <= lastY; ++y)
                for (int64_t x = p0x >> 16; x <= lastX; ++x) {
                    const bool edge = y == (p0y >> 16) || y == lastY || x == (p0x >> 16) || x == lastX;
                    const uint64_t f =
                        edge ? std::max<uint64_t>(coverage(y, p0y, p1y) * coverage(x, p0x, p1x), 255) : 65025;
                    const TBpp32 p = src.PixelGetNC(int(x), int(y));
                    const uint64_t v = uint64_t(p.a) * f;
                    const uint64_t a = edge ? (v + ((v + 1) >> 8) + 1) >> 8 : uint64_t(p.a) * 255;
                    sumF += f;
                    sumA += a;
                    sumB += p.b * a;
                    sumG += p.g * a;
                    sumR += p.r * a;
                }
            TBpp32 got;
            PixelGetAverage(&src, stepX, stepY, dx, dy, got);
            const TBpp32 want(uint8_t(sumB / sumA), uint8_t(sumG / sumA), uint8_t(sumR / sumA),
                              uint8_t(std::min<uint64_t>(sumA * 255 / sumF, 255)));
            EXPECT_EQ(got, want) << "footprint " << dx << "," << dy;
        }
}

namespace {

// Random pixels of every kind, with alphas that are mostly shared so that both the weighted and the
// common-alpha results occur.
template <class P> P RandomPixel(uint32_t& seed)
{
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    if constexpr (std::is_same_v<P, TBpp32>)
        return TBpp32(uint8_t(next()), uint8_t(next()), uint8_t(next()), next() % 4 ? 200 : uint8_t(next()));
    else if constexpr (std::is_same_v<P, TBpp64>)
        return TBpp64(uint16_t(next()), uint16_t(next()), uint16_t(next()),
                      next() % 4 ? 40000 : uint16_t(next()));
    else
        return P(next() % 4 ? 77 : next());
}

// The whole-row area average of Stretch on a sub-rectangle of the destination, against PixelGetAverage of
// each destination pixel alone.
template <class TDst, class TSrc> void ExpectRowsEqualFootprints(int sw, int sh, int dw, int dh)
{
    using P = TSamplerPixelOf<TSrc>;
    TSrc src(sw, sh);
    uint32_t seed = uint32_t(sw * 7919 + sh * 131 + dw);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            src.PixelSet(x, y, RandomPixel<P>(seed));
    TDst dst(dw, dh);
    ASSERT_TRUE(Stretch(&dst, &src, 1, 1, dw - 2, dh - 1, StretchAverage));
    const int64_t stepX = int64_t(double(sw) / dw * 65536.0);
    const int64_t stepY = int64_t(double(sh) / dh * 65536.0);
    for (int y = 1; y < dh; ++y)
        for (int x = 1; x < dw - 1; ++x) {
            P want;
            PixelGetAverage(&src, stepX, stepY, x, y, want);
            ASSERT_EQ(dst.PixelGet(x, y), want)
                << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x << "," << y;
        }
}

} // namespace

// Reductions with footprints of one to many pixels, enlargements that are no whole multiple, and sources
// whose footprints end on and inside the image edge.
TEST(Resample, AreaAverageByRowsEqualsEachFootprintAlone)
{
    const int sizes[][4] = {
        {97, 61, 10, 7}, {97, 61, 40, 30}, {31, 17, 29, 16}, {20, 9, 30, 14}, {5, 5, 4, 3}};
    for (const auto& s : sizes) {
        ExpectRowsEqualFootprints<CImage32, CImage32>(s[0], s[1], s[2], s[3]);
        ExpectRowsEqualFootprints<CImage64, CImage64>(s[0], s[1], s[2], s[3]);
        ExpectRowsEqualFootprints<CImage16, CImage16>(s[0], s[1], s[2], s[3]);
        ExpectRowsEqualFootprints<CImage8, CImage8>(s[0], s[1], s[2], s[3]);
        ExpectRowsEqualFootprints<CImage32, CImageTile32>(s[0], s[1], s[2], s[3]);
        ExpectRowsEqualFootprints<CImage8, CImageTile8>(s[0], s[1], s[2], s[3]);
    }
}
