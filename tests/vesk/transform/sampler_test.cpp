#include "vesk/transform/sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <type_traits>
#include <vector>

using namespace vesk;

namespace {

constexpr int64_t kOne = 65536;

// Writes one pixel through the tile, so the tile becomes present.
template <class TTileImage, class P> void Put(TTileImage& img, int x, int y, P v)
{
    img.AllocTile(x / 128, y / 128)->PixelSet(x % 128, y % 128, v);
}

template <class TTileImage, class P> void FillRows(TTileImage& img, const std::vector<P>& row)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            Put(img, x, y, row[size_t(x) % row.size()]);
}

} // namespace

TEST(PixelSampler, BilinearWeightsAlwaysSumTo255)
{
    for (uint32_t fy = 0; fy < 256; ++fy)
        for (uint32_t fx = 0; fx < 256; ++fx) {
            const TBilinearWeights w = BilinearWeights(fx, fy);
            ASSERT_EQ(w.w00 + w.w10 + w.w01 + w.w11, 255u) << fx << "," << fy;
            ASSERT_LE(w.w11, 255u);
        }
    struct
    {
        uint32_t fx, fy, w00, w10, w01, w11;
    } cases[] = {{0, 0, 255, 0, 0, 0},
                 {255, 0, 0, 255, 0, 0},
                 {0, 255, 0, 0, 255, 0},
                 {255, 255, 0, 0, 0, 255},
                 {128, 0, 127, 128, 0, 0}};
    for (const auto& c : cases) {
        const TBilinearWeights w = BilinearWeights(c.fx, c.fy);
        EXPECT_EQ(w.w00, c.w00);
        EXPECT_EQ(w.w10, c.w10);
        EXPECT_EQ(w.w01, c.w01);
        EXPECT_EQ(w.w11, c.w11);
    }
}

// A uniform region samples as its value, full values included, at any fraction and on every type.
TEST(PixelSampler, UniformRegionGivesItsValue)
{
    const int64_t positions[][2] = {
        {2 * kOne, 2 * kOne}, {2 * kOne + 12345, 3 * kOne + 54321}, {kOne + 65535, 2 * kOne + 256}};
    CImageTile8 t8(8, 8);
    t8.Fill(255);
    CImageTile16 t16(8, 8);
    FillRows(t16, std::vector<TBpp16>{65535});
    CImageTile64 t64(8, 8);
    const TBpp64 c64(1234, 40000, 65535, 65535);
    FillRows(t64, std::vector<TBpp64>{c64});
    CImageTile32 t32(8, 8);
    const TBpp32 c32(10, 20, 30, 128);
    t32.Fill(c32);
    CImage32 f32(8, 8);
    CImage8 f8(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            f32.PixelSet(x, y, c32);
            f8.PixelSet(x, y, 77);
        }
    for (const auto& p : positions) {
        for (bool cubic : {false, true}) {
            SCOPED_TRACE(testing::Message() << p[0] << "," << p[1] << (cubic ? " bicubic" : " bilinear"));
            TBpp8 v8 = 0;
            TBpp16 v16 = 0;
            TBpp32 v32, w32;
            TBpp64 v64;
            TBpp8 w8 = 0;
            if (cubic) {
                PixelGetBC(&t8, p[0], p[1], v8, false);
                PixelGetBC(&t16, p[0], p[1], v16, false);
                PixelGetBC(&t32, p[0], p[1], v32, false);
                PixelGetBC(&t64, p[0], p[1], v64, false);
                PixelGetBC(&f32, p[0], p[1], w32, false);
                PixelGetBC(&f8, p[0], p[1], w8, false);
            } else {
                EXPECT_TRUE(PixelGetAA(&t8, p[0], p[1], v8));
                EXPECT_TRUE(PixelGetAA(&t16, p[0], p[1], v16));
                EXPECT_TRUE(PixelGetAA(&t32, p[0], p[1], v32));
                EXPECT_TRUE(PixelGetAA(&t64, p[0], p[1], v64));
                EXPECT_TRUE(PixelGetAA(&f32, p[0], p[1], w32));
                EXPECT_TRUE(PixelGetAA(&f8, p[0], p[1], w8));
            }
            EXPECT_EQ(v8, 255);
            EXPECT_EQ(v16, 65535);
            EXPECT_EQ(v32, c32);
            EXPECT_EQ(v64, c64);
            EXPECT_EQ(w32, c32);
            EXPECT_EQ(w8, 77);
        }
    }
}

// Exactly on a pixel the sample is that pixel, also at full scale beside different neighbours, where the
// whole weight 255 falls on one tap.
TEST(PixelSampler, BilinearOnAPixelIsThatPixel)
{
    CImageTile16 t16(3, 3);
    Put(t16, 1, 1, TBpp16(65535));
    TBpp16 v16 = 0;
    EXPECT_TRUE(PixelGetAA(&t16, kOne, kOne, v16));
    EXPECT_EQ(v16, 65535);

    CImageTile64 t64(3, 3);
    const TBpp64 c(100, 200, 300, 65535);
    Put(t64, 1, 1, c);
    TBpp64 v64;
    EXPECT_TRUE(PixelGetAA(&t64, kOne, kOne, v64));
    EXPECT_EQ(v64, c);
}

TEST(PixelSampler, BilinearRangeRules)
{
    CImageTile8 t8(4, 4);
    t8.Fill(200);
    CImageTile64 t64(4, 4);
    const TBpp64 c(1000, 2000, 3000, 65535);
    FillRows(t64, std::vector<TBpp64>{c});
    struct
    {
        int64_t x, y;
        bool ok;
        TBpp8 v8;
        TBpp64 v64;
    } cases[] = {
        // The whole weight on the column left of the image: inside the range, transparent.
        {-kOne, 0, true, 0, TBpp64()},
        // fx = 255: the whole weight on pixel (0, 0).
        {-256, 0, true, 200, c},
        {-kOne - 1, 0, false, 0, TBpp64()},
        {0, -kOne - 1, false, 0, TBpp64()},
        {4 * kOne, 0, false, 0, TBpp64()},
        {0, 4 * kOne, false, 0, TBpp64()},
        // Half way past the last column: single channels fade to 0, colour keeps its colour and only alpha
        // fades (127 of 255 weight inside).
        {3 * kOne + 32768, 0, true, 99, TBpp64(1000, 2000, 3000, 32639)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        TBpp8 v8 = 9;
        TBpp64 v64(9, 9, 9, 9);
        EXPECT_EQ(PixelGetAA(&t8, k.x, k.y, v8), k.ok);
        EXPECT_EQ(PixelGetAA(&t64, k.x, k.y, v64), k.ok);
        EXPECT_EQ(v8, k.v8);
        EXPECT_EQ(v64, k.v64);
    }
    TBpp8 v = 9;
    EXPECT_FALSE(PixelGetAA<CImageTile8>(nullptr, 0, 0, v));
    EXPECT_EQ(v, 0);
}

// Transparent taps lend no colour: half-transparent red beside transparent blue stays red.
TEST(PixelSampler, BilinearColourIgnoresTransparentTaps)
{
    CImageTile64 t64(2, 1);
    Put(t64, 0, 0, TBpp64(0, 0, 65535, 32768));
    Put(t64, 1, 0, TBpp64(65535, 0, 0, 0));
    TBpp64 v;
    EXPECT_TRUE(PixelGetAA(&t64, 32768, 0, v));
    EXPECT_EQ(v, TBpp64(0, 0, 65535, 16319));

    CImage32 f(5, 1);
    for (int x = 0; x < 5; ++x)
        f.PixelSet(x, 0, TBpp32(0, 0, 0, 0));
    f.PixelSet(3, 0, TBpp32(0, 0, 255, 255));
    TBpp32 w;
    EXPECT_TRUE(PixelGetAA(&f, 3 * kOne + 32768, 0, w));
    EXPECT_EQ(w, TBpp32(0, 0, 255, 127));
}

TEST(PixelSampler, LoopWrapsBothWays)
{
    CImageTile8 t8(4, 3);
    FillRows(t8, std::vector<TBpp8>{10, 20, 30, 250});
    CImageTile16 t16(4, 3);
    FillRows(t16, std::vector<TBpp16>{1000, 2000, 3000, 64000});
    TBpp8 v8 = 0;
    TBpp16 v16 = 0;
    // Column -1 is the last column; rows wrap too.
    PixelGetAALoop(&t8, -kOne, -5 * kOne, v8);
    EXPECT_EQ(v8, 250);
    PixelGetAALoop(&t16, -kOne, 7 * kOne, v16);
    EXPECT_EQ(v16, 64000);
    // The last column blends with the first.
    PixelGetAALoop(&t8, 3 * kOne + 32768, 0, v8);
    EXPECT_EQ(v8, div255(127 * 250 + 128 * 10));
    PixelGetAALoop(&t8, 4 * kOne, 0, v8);
    EXPECT_EQ(v8, 10);

    CImageTile8 empty;
    v8 = 9;
    PixelGetAALoop(&empty, 0, 0, v8);
    EXPECT_EQ(v8, 0);
}

TEST(PixelSampler, Get4EndsAndEqualInputs)
{
    for (float t : {0.0f, 1.0f}) {
        const bool end = t == 1.0f;
        EXPECT_EQ(CBicubicFloat::Get4(TBpp8(10), TBpp8(50), TBpp8(200), TBpp8(90), t), end ? 200 : 50);
        EXPECT_EQ(CBicubicFloat::Get4(TBpp16(10), TBpp16(5000), TBpp16(60000), TBpp16(90), t),
                  end ? 60000 : 5000);
        const TBpp32 a(1, 2, 3, 255), b(40, 50, 60, 200), c(200, 100, 0, 10), d(9, 9, 9, 9);
        EXPECT_EQ(CBicubicFloat::Get4(a, b, c, d, t), end ? c : b);
        const TBpp64 e(1, 2, 3, 65535), f(4000, 5000, 6000, 65535), g(60000, 100, 7, 65535),
            h(9, 9, 9, 65535);
        EXPECT_EQ(CBicubicFloat::Get4(e, f, g, h, t), end ? g : f);
    }
    const TBpp64 p(12345, 0, 65535, 33);
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f})
        EXPECT_EQ(CBicubicFloat::Get4(p, p, p, p, t), p);
}

// The kernel overshoots at a sharp edge; the result must stay inside the range of its inputs instead of
// wrapping round in the channel type.
TEST(PixelSampler, BicubicStaysInsideInputRange)
{
    int prev16 = 0;
    for (int i = 0; i <= 255; ++i) {
        const float t = float(i) / 255.0f;
        const TBpp16 v = CBicubicFloat::Get4(TBpp16(0), TBpp16(0), TBpp16(65535), TBpp16(65535), t);
        EXPECT_GE(int(v), prev16) << i;
        prev16 = v;
        const TBpp8 w = CBicubicFloat::Get4(TBpp8(0), TBpp8(255), TBpp8(255), TBpp8(0), t);
        EXPECT_EQ(w, 255) << i;
        const TBpp32 c = CBicubicFloat::Get4(TBpp32(0, 0, 255, 255), TBpp32(0, 0, 255, 255),
                                             TBpp32(255, 0, 0, 0), TBpp32(255, 0, 0, 0), t);
        // Transparent taps lend no colour while the blend keeps substantial alpha.
        if (i <= 128) {
            EXPECT_GE(c.r, 254) << i;
        }
        if (i < 255) {
            EXPECT_EQ(c.b, 0) << i;
        }
    }
    // Across a step edge the samples rise monotonically from the low to the high side.
    CImageTile8 t8(8, 4);
    FillRows(t8, std::vector<TBpp8>{0, 0, 0, 0, 255, 255, 255, 255});
    CImageTile64 t64(8, 4);
    const TBpp64 lo(0, 0, 0, 0), hi(65535, 65535, 65535, 65535);
    FillRows(t64, std::vector<TBpp64>{lo, lo, lo, lo, hi, hi, hi, hi});
    int prev8 = 0;
    int prev64 = 0;
    for (int64_t x = 0; x < 8 * kOne; x += 4096) {
        TBpp8 v8 = 0;
        TBpp64 v64;
        EXPECT_TRUE(PixelGetBC(&t8, x, kOne, v8, true));
        EXPECT_TRUE(PixelGetBC(&t64, x, kOne, v64, false));
        if (x < 7 * kOne) {
            EXPECT_GE(v8, prev8) << x;
            EXPECT_GE(int(v64.a), prev64) << x;
        }
        prev8 = v8;
        prev64 = v64.a;
    }
}

TEST(PixelSampler, BicubicWrapTakesTheOppositeEdge)
{
    CImageTile8 t8(4, 4);
    FillRows(t8, std::vector<TBpp8>{100, 200, 200, 250});
    const float t = 128.0f / 255.0f;
    TBpp8 wrapped = 0, clipped = 0;
    PixelGetBC(&t8, 32768, kOne, wrapped, true);
    PixelGetBC(&t8, 32768, kOne, clipped, false);
    EXPECT_EQ(wrapped, CBicubicFloat::Get4(TBpp8(250), TBpp8(100), TBpp8(200), TBpp8(200), t));
    EXPECT_EQ(clipped, CBicubicFloat::Get4(TBpp8(0), TBpp8(100), TBpp8(200), TBpp8(200), t));
    EXPECT_NE(wrapped, clipped);
}

// Positions past 2^31 (64-bit steps through sources of 32768 pixels and more) reach their pixel.
TEST(PixelSampler, WideSourcesSampleBeyond32768Pixels)
{
    CImageTile8 t8(40000, 1);
    Put(t8, 35000, 0, TBpp8(77));
    const int64_t x = int64_t(35000) << 16;
    TBpp8 v = 0;
    EXPECT_TRUE(PixelGetAA(&t8, x, 0, v));
    EXPECT_EQ(v, 77);
    v = 0;
    PixelGetBC(&t8, x, 0, v, false);
    EXPECT_EQ(v, 77);
    EXPECT_FALSE(PixelGetAA(&t8, int64_t(40000) << 16, 0, v));
}

namespace {

// A random pixel with partial alphas common; a transparent colour pixel holds no colour.
template <class P> P MixedPixel(std::mt19937& rng)
{
    constexpr uint32_t kFull = sizeof(P) == 8 || sizeof(P) == 2 ? 65535 : 255;
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        using C = decltype(P{}.b);
        const uint32_t k = rng() % 5;
        const uint32_t a = k == 0 ? 0 : k == 1 ? kFull : 1 + rng() % (kFull - 1);
        if (a == 0) return P{};
        return P(C(rng() % (kFull + 1)), C(rng() % (kFull + 1)), C(rng() % (kFull + 1)), C(a));
    } else {
        return P(rng() % (kFull + 1));
    }
}

// The cubic kernel in double precision, with its weights at the fraction's top eight bits over 255.
double KernelD(double s)
{
    s = std::abs(s);
    if (s <= 1) return 1.25 * s * s * s - 2.25 * s * s + 1;
    if (s <= 2) return -0.75 * s * s * s + 3.75 * s * s - 6 * s + 3;
    return 0;
}

template <class V> V LimitD(double v, V a, V b, V c, V d)
{
    return V(std::clamp<int64_t>(int64_t(v), std::min({a, b, c, d}), std::max({a, b, c, d})));
}

TBpp64 CubicD(const TBpp64 (&p)[4], double t)
{
    if (p[0] == p[1] && p[0] == p[2] && p[0] == p[3]) return p[0];
    const double w[4] = {KernelD(t + 1), KernelD(t), KernelD(1 - t), KernelD(2 - t)};
    auto sum = [&](auto value) {
        double s = 0;
        for (int i = 0; i < 4; ++i)
            s += w[i] * value(p[i]);
        return s + 0.45;
    };
    TBpp64 out;
    const bool opaque = (p[0].a & p[1].a & p[2].a & p[3].a) == 65535;
    const double m = opaque ? 65535 : std::trunc(sum([](const TBpp64& q) { return double(q.a); }));
    auto channel = [&](uint16_t TBpp64::*c) {
        const double v = opaque ? sum([c](const TBpp64& q) { return double(q.*c); })
                                : std::trunc(sum([c](const TBpp64& q) { return double(q.*c) * q.a; }));
        const double q = opaque || m == 0 ? v : std::trunc(v / m);
        return LimitD(q, p[0].*c, p[1].*c, p[2].*c, p[3].*c);
    };
    out.b = channel(&TBpp64::b);
    out.g = channel(&TBpp64::g);
    out.r = channel(&TBpp64::r);
    out.a = LimitD(m, p[0].a, p[1].a, p[2].a, p[3].a);
    return out;
}

TBpp64 BicubicD(const CImageTile64& img, int64_t x, int64_t y)
{
    auto tap = [&](int64_t i, int64_t j) {
        return i < 0 || j < 0 || i >= img.width || j >= img.height ? TBpp64() : img.PixelGet(int(i), int(j));
    };
    const int64_t ix = x >> 16, iy = y >> 16;
    const double tx = double((x >> 8) & 255) / 255, ty = double((y >> 8) & 255) / 255;
    TBpp64 rows[4];
    for (int j = 0; j < 4; ++j) {
        const TBpp64 p[4] = {tap(ix - 1, iy - 1 + j), tap(ix, iy - 1 + j), tap(ix + 1, iy - 1 + j),
                             tap(ix + 2, iy - 1 + j)};
        rows[j] = CubicD(p, tx);
    }
    return CubicD(rows, ty);
}

template <class TTile> void CheckWholePositions(std::mt19937& rng)
{
    using P = typename TTile::P;
    TTile img(12, 10);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            Put(img, x, y, MixedPixel<P>(rng));
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            P v{};
            PixelGetBC(&img, int64_t(x) * kOne, int64_t(y) * kOne, v, false);
            ASSERT_TRUE(v == img.PixelGet(x, y)) << sizeof(P) * 8 << "-bit at " << x << ", " << y;
        }
}

} // namespace

// At whole positions the bicubic sampler gives back the source pixel at every depth, partly transparent
// colour pixels included; between them the 64-bit sampler follows the kernel worked in double precision
// (colour compared premultiplied, where a one-level change of a small alpha moves the colour much).
TEST(PixelSampler, BicubicReproducesWholePositionsAndFollowsTheKernel)
{
    std::mt19937 rng(41);
    for (int round = 0; round < 4; ++round) {
        CheckWholePositions<CImageTile8>(rng);
        CheckWholePositions<CImageTile16>(rng);
        CheckWholePositions<CImageTile32>(rng);
        CheckWholePositions<CImageTile64>(rng);
    }
    CImageTile64 img(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            Put(img, x, y, MixedPixel<TBpp64>(rng));
    for (int n = 0; n < 4000; ++n) {
        const int64_t x = int64_t(rng() % (18 * kOne)) - kOne, y = int64_t(rng() % (18 * kOne)) - kOne;
        TBpp64 got;
        PixelGetBC(&img, x, y, got, false);
        const TBpp64 want = BicubicD(img, x, y);
        ASSERT_NEAR(got.a, want.a, 2) << x << ", " << y;
        // The kernel's weights are single precision and each of the four row blends truncates: a row's
        // alpha may end one level apart, which moves that row's colour, weighed by that alpha, by at most
        // a full channel. Four rows and the final quotient bound the premultiplied difference.
        for (auto c : {&TBpp64::b, &TBpp64::g, &TBpp64::r})
            ASSERT_NEAR(double(got.*c) * got.a, double(want.*c) * want.a, 6 * 65535.0)
                << x << ", " << y << ": " << got.b << " " << got.g << " " << got.r << " " << got.a << " vs "
                << want.b << " " << want.g << " " << want.r << " " << want.a;
    }
}
