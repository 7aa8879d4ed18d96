// The samplers' fast roads (four opaque taps, taps read straight from one buffer, cubic weights computed
// once per position) against the tap-by-tap formula on random inputs, edges and odd positions included.
#include "vesk/transform/sampler_kernel.h"

#include "vesk/image/image_size.h"
#include "vesk/transform/sampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <type_traits>

#include "varied_pixels.h"

using namespace vesk;

namespace {

// Compares the sampler kernels and the image samplers with slow reference versions written out
// here, and demands exactly equal pixels. CheckBlend feeds random taps and fractions straight to
// the blend functions. CheckImage fills an image, then sends chosen and random positions to
// CheckSamplers, which collects each tap through ReferenceTap and blends the taps with
// ReferenceBlend or ReferenceCubic. Positions are fixed point with 16 fraction bits, so kOne is
// one pixel, and the blends use only the top eight of those bits.
constexpr int64_t kOne = 65536;

// The alpha-weighted bilinear average by its definition, in 64 bits, skipping transparent taps.
template <class P> P ReferenceBlend(const TBilinearWeights& w, const P (&taps)[4])
{
    const uint32_t weights[4] = {w.w00, w.w10, w.w01, w.w11};
    // Four equal taps come back untouched, which keeps the colour of a fully transparent pixel;
    // the sums below would turn it into zero.
    if (taps[0] == taps[1] && taps[0] == taps[2] && taps[0] == taps[3]) return taps[0];
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        uint64_t v = 0, sb = 0, sg = 0, sr = 0;
        for (int i = 0; i < 4; ++i) {
            if (taps[i].a == 0) continue;
            // The weights add up to 255. With weight 127 on an alpha of 255 and 128 on an alpha of
            // 0, v is 32385: alpha becomes 127, while the colour, divided by v, stays that of the
            // first tap. For deep pixels the colour sums reach 255 * 65535 * 65535, hence the 64
            // bits.
            const uint64_t f = uint64_t(weights[i]) * taps[i].a;
            v += f;
            sb += f * taps[i].b;
            sg += f * taps[i].g;
            sr += f * taps[i].r;
        }
        if (v == 0) return P{};
        using C = decltype(taps[0].b);
        const C a = std::is_same_v<P, TBpp32> ? C(div255(uint32_t(v))) : C(v / 255);
        return P(C(sb / v), C(sg / v), C(sr / v), a);
    } else {
        uint64_t s = 0;
        for (int i = 0; i < 4; ++i)
            s += uint64_t(weights[i]) * taps[i];
        return std::is_same_v<P, TBpp8> ? P(div255(uint32_t(s))) : P(s / 255);
    }
}

// The cubic blend by its definition, one channel at a time, with the kernel evaluated for each call.
float Kernel(float s)
{
    if (s < 0.0f) s = -s;
    const float s2 = s * s, s3 = s2 * s;
    // The kernel is 1 at 0, and 0 at 1 and 2, so a whole position returns its own pixel. At t =
    // 0.5 the inner weights are 0.59375 and the outer ones -0.09375, which add up to 1; the
    // negative ones make the blend overshoot.
    if (s <= 1.0f) return 1.25f * s3 - 2.25f * s2 + 1.0f;
    if (s <= 2.0f) return -0.75f * s3 + 3.75f * s2 - 6.0f * s + 3.0f;
    return 0.0f;
}

template <class V> V Limit(int64_t v, V a, V b, V c, V d)
{
    // Limits in 64 bits before narrowing. Taps 0, 255, 255, 0 at t = 0.5 sum to 303, which would
    // wrap to 47 in eight bits but is held at 255.
    return V(std::clamp<int64_t>(v, std::min({a, b, c, d}), std::max({a, b, c, d})));
}

template <class P> P ReferenceCubic(const P& a, const P& b, const P& c, const P& d, float t)
{
    if (a == b && a == c && a == d) return a;
    // Written as a negated comparison so that NaN also becomes 0. Anything above 1 becomes 1,
    // where the whole weight falls on c.
    t = !(t >= 0.0f) ? 0.0f : t > 1.0f ? 1.0f : t;
    const float wa = Kernel(t + 1.0f), wb = Kernel(t), wc = Kernel(1.0f - t), wd = Kernel(2.0f - t);
    auto sum = [&](float x, float y, float z, float u) {
        // The grouping is part of the expected result: float addition is not associative, and the
        // tests compare for equality. Adding 0.45 before truncation turns 99.6 into 100 but leaves
        // 99.5 at 99.
        return int64_t(((x * wa + y * wb) + z * wc) + u * wd + 0.45f);
    };
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        using C = decltype(a.b);
        constexpr int64_t kFull = std::is_same_v<P, TBpp32> ? 255 : 65535;
        // No alpha exceeds kFull, so this total is reached only when all four taps are opaque.
        // Colours then need no alpha weighting and no division.
        if (int64_t(a.a) + b.a + c.a + d.a == 4 * kFull)
            return P(Limit(sum(a.b, b.b, c.b, d.b), a.b, b.b, c.b, d.b),
                     Limit(sum(a.g, b.g, c.g, d.g), a.g, b.g, c.g, d.g),
                     Limit(sum(a.r, b.r, c.r, d.r), a.r, b.r, c.r, d.r), C(kFull));
        // Deep pixels sum in double precision: their alpha-weighted sums pass what a float holds.
        constexpr bool kDeep = std::is_same_v<P, TBpp64>;
        const int64_t m = kDeep ? int64_t(((double(a.a) * wa + double(b.a) * wb) + double(c.a) * wc) +
                                          double(d.a) * wd + 0.45)
                                : sum(a.a, b.a, c.a, d.a);
        auto channel = [&](C ca, C cb, C cc, C cd) {
            const int64_t v =
                kDeep ? int64_t(
                            (((double(ca) * wa) * a.a + (double(cb) * wb) * b.a) + (double(cc) * wc) * c.a) +
                            (double(cd) * wd) * d.a + 0.45)
                      : int64_t((((float(ca) * wa) * float(a.a) + (float(cb) * wb) * float(b.a)) +
                                 (float(cc) * wc) * float(c.a)) +
                                (float(cd) * wd) * float(d.a) + 0.45f);
            // Guards the division when the blended alpha is 0. Four transparent taps with blues
            // 10, 20, 30 and 40 give m = 0 and v = 0, and the limit lifts the result to 10. The
            // divisor is m before limiting; only the alpha that is returned gets limited.
            return Limit(m != 0 ? v / m : v, ca, cb, cc, cd);
        };
        return P(channel(a.b, b.b, c.b, d.b), channel(a.g, b.g, c.g, d.g), channel(a.r, b.r, c.r, d.r),
                 Limit(m, a.a, b.a, c.a, d.a));
    } else {
        return Limit(sum(float(a), float(b), float(c), float(d)), a, b, c, d);
    }
}

template <class P> P RandomPixel(std::mt19937& rng)
{
    constexpr uint32_t kFull = sizeof(P) == 8 || sizeof(P) == 2 ? 65535 : 255;
    auto channel = [&] {
        // Zero and full scale each get an extra one-in-eight chance, since overshoot and limiting
        // show up at the ends of the range.
        const uint32_t k = rng() % 8;
        return k == 0 ? 0u : k == 1 ? kFull : uint32_t(rng() % (kFull + 1));
    };
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        using C = decltype(P{}.b);
        // Opaque most of the time, so that four opaque taps are common; alpha 0 and partial ones too.
        const uint32_t k = rng() % 6;
        // Half the values of k give full alpha, so roughly one set of four taps in sixteen is
        // wholly opaque. A pixel with alpha 0 keeps its random colour, which must not leak into a
        // bilinear blend.
        const uint32_t a = k < 3 ? kFull : k == 3 ? 0 : uint32_t(rng() % (kFull + 1));
        return P(C(channel()), C(channel()), C(channel()), C(a));
    } else {
        return P(channel());
    }
}

template <class P> void CheckBlend()
{
    // The fixed seed repeats the same sequence on each run, so the n printed on failure identifies
    // the case.
    std::mt19937 rng(7);
    for (int n = 0; n < 200000; ++n) {
        const uint32_t fx = rng() % 256, fy = rng() % 256;
        const TBilinearWeights w = BilinearWeights(fx, fy);
        P taps[4];
        for (P& t : taps)
            t = RandomPixel<P>(rng);
        // Random colour pixels hardly ever coincide, so every sixteenth round forces the
        // equal-taps case.
        if (n % 16 == 0) taps[3] = taps[2] = taps[1] = taps[0];
        const P want = ReferenceBlend(w, taps);
        ASSERT_EQ(BilinearBlend(w, taps[0], taps[1], taps[2], taps[3]), want) << n;
        // The formula alone has no shortcut for equal taps (transparent ones blend to 0 there).
        if (n % 16 != 0) {
            ASSERT_EQ(BilinearBlendGeneral(w, taps[0], taps[1], taps[2], taps[3]), want) << n;
        }
        // Passes a t beyond 1 to test its limiting. The remainder 1 avoids the rounds with forced
        // equal taps, which return before t matters.
        const float t = n % 64 == 1 ? 1.5f : float(fx) / 255.0f;
        ASSERT_EQ(CBicubicFloat::Get4(taps[0], taps[1], taps[2], taps[3], t),
                  ReferenceCubic(taps[0], taps[1], taps[2], taps[3], t))
            << n;
        // The shift puts fx into bits 8 to 15 of a position, the bits that CheckSamplers also
        // reads as the fraction.
        ASSERT_EQ(Cubic4(taps[0], taps[1], taps[2], taps[3], CubicWeightsAt(int64_t(fx) << 8)),
                  ReferenceCubic(taps[0], taps[1], taps[2], taps[3], float(fx) / 255.0f))
            << n;
    }
}

// Tap by tap through PixelGet, outside the image 0, with the wrap of PixelGetBC.
template <class TImage>
TSamplerPixelOf<TImage> ReferenceTap(const TImage& image, int64_t cx, int64_t cy, bool wrap)
{
    const int64_t w = WidthOf(&image), h = HeightOf(&image);
    if (wrap) {
        // Wraps by one width at most. In an image 300 wide, -1 becomes 299 and 300 becomes 0, but
        // 650 becomes 350, stays outside and reads as zero.
        cx += cx < 0 ? w : cx >= w ? -w : 0;
        cy += cy < 0 ? h : cy >= h ? -h : 0;
    }
    if (cx < 0 || cy < 0 || cx >= w || cy >= h) return {};
    return image.PixelGet(int(cx), int(cy));
}

template <class TImage> void CheckSamplers(const TImage& image, int64_t x, int64_t y)
{
    using P = TSamplerPixelOf<TImage>;
    SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
    // The shift rounds down, so x = -1 lies in column -1 with fraction 255, putting the whole
    // bilinear weight on column 0.
    const int64_t ix = x >> 16, iy = y >> 16;
    P got{}, want{};
    // Bilinear sampling accepts one pixel before the image and stops at its far edge. Elsewhere it
    // must return false and a zero pixel, so want keeps its initial value.
    const bool inRange = x >= -kOne && y >= -kOne && ix < WidthOf(&image) && iy < HeightOf(&image);
    if (inRange) {
        const P taps[4] = {ReferenceTap(image, ix, iy, false), ReferenceTap(image, ix + 1, iy, false),
                           ReferenceTap(image, ix, iy + 1, false),
                           ReferenceTap(image, ix + 1, iy + 1, false)};
        want = ReferenceBlend(BilinearWeightsAt(x, y), taps);
    }
    EXPECT_EQ(PixelGetAA(&image, x, y, got), inRange);
    EXPECT_EQ(got, want);

    const float tx = float((x >> 8) & 255) / 255.0f, ty = float((y >> 8) & 255) / 255.0f;
    for (bool wrap : {false, true}) {
        P rows[4];
        for (int j = 0; j < 4; ++j) {
            P p[4];
            for (int i = 0; i < 4; ++i)
                p[i] = ReferenceTap(image, ix - 1 + i, iy - 1 + j, wrap);
            // Rows are blended first, then the four results down the column. Each row is already
            // rounded to the pixel type, so the opposite order could differ in the last digit.
            rows[j] = ReferenceCubic(p[0], p[1], p[2], p[3], tx);
        }
        want = ReferenceCubic(rows[0], rows[1], rows[2], rows[3], ty);
        // Unlike the bilinear sampler, this one must report success at every position, even far
        // outside the image.
        EXPECT_TRUE(PixelGetBC(&image, x, y, got, wrap));
        EXPECT_EQ(got, want) << (wrap ? "wrapped" : "clipped");
    }
}

// Varied pixels, opaque in the left part so that whole opaque neighbourhoods occur.
template <class P> P Source(int x, int y)
{
    P p = vesk_test::Varied<P>(x, y);
    if constexpr (std::is_same_v<P, TBpp32>)
        if (x < 60) p.a = 255;
    if constexpr (std::is_same_v<P, TBpp64>)
        if (x < 60) p.a = 65535;
    return p;
}

// A tiled image of 3 x 2 tiles whose middle top tile stays absent with a uniform value, or a flat one.
template <class TImage> void Fill(TImage& image)
{
    using P = TSamplerPixelOf<TImage>;
    for (int y = 0; y < HeightOf(&image); ++y)
        for (int x = 0; x < WidthOf(&image); ++x) {
            // Images not derived from CImageBase are tiled, 128 pixels a side. Skipping these
            // writes leaves tile (1, 0) absent, and it gets its uniform value after the loops.
            if constexpr (!std::is_base_of_v<CImageBase, TImage>)
                if (x / 128 == 1 && y / 128 == 0) continue;
            vesk_test::Put(image, x, y, Source<P>(x, y));
        }
    if constexpr (!std::is_base_of_v<CImageBase, TImage>) image.SetTileColor(1, 0, Source<P>(5, 5));
}

template <class TImage> void CheckImage(TImage& image)
{
    Fill(image);
    const int64_t w = WidthOf(&image), h = HeightOf(&image);
    // Edges, tile seams, the absent tile, just outside, far outside.
    const int64_t xs[] = {-3 * kOne,
                          -kOne - 1,
                          -kOne,
                          -kOne + 300,
                          -1,
                          0,
                          1,
                          kOne + 40000,
                          126 * kOne + 777,
                          127 * kOne + 32768,
                          128 * kOne + 9,
                          200 * kOne + 1,
                          (w - 2) * kOne + 5000,
                          (w - 1) * kOne + 65535,
                          w * kOne,
                          int64_t(1) << 40,
                          -(int64_t(1) << 40)};
    const int64_t ys[] = {-kOne - 1,
                          -kOne + 1,
                          -200,
                          0,
                          3 * kOne + 12345,
                          126 * kOne + 65535,
                          127 * kOne + 1,
                          (h - 2) * kOne + 999,
                          (h - 1) * kOne + 40000,
                          h * kOne,
                          int64_t(1) << 40};
    for (int64_t y : ys)
        for (int64_t x : xs)
            CheckSamplers(image, x, y);
    std::mt19937 rng(11);
    for (int n = 0; n < 3000; ++n) {
        // Covers two pixels beyond either side. The subtraction follows the conversion to a signed
        // type, so positions can be negative; the uint32_t cast needs w + 4 below 65536.
        const int64_t x = int64_t(rng() % uint32_t((w + 4) * kOne)) - 2 * kOne;
        const int64_t y = int64_t(rng() % uint32_t((h + 4) * kOne)) - 2 * kOne;
        CheckSamplers(image, x, y);
    }
}

} // namespace

TEST(SamplerKernel, BlendsMatchTheirDefinitionOnRandomTaps)
{
    CheckBlend<TBpp32>();
    CheckBlend<TBpp64>();
    CheckBlend<TBpp16>();
    CheckBlend<TBpp8>();
}

TEST(SamplerKernel, BufferReadsMatchTapByTapSamplingOnEveryImageType)
{
    {
        CImageTile32 t(300, 200);
        CheckImage(t);
    }
    {
        CImageTile64 t(300, 200);
        CheckImage(t);
    }
    {
        CImageTile16 t(300, 140);
        CheckImage(t);
    }
    {
        // The last tile column is only 4 pixels wide and the last tile row 2 high, so cubic
        // neighbourhoods there soon run off the image.
        CImageTile8 t(260, 130);
        CheckImage(t);
    }
    {
        CImage32 f(150, 90);
        CheckImage(f);
    }
    {
        CImage64 f(150, 90);
        CheckImage(f);
    }
    {
        CImage16 f(140, 70);
        CheckImage(f);
    }
    {
        CImage8 f(131, 70);
        CheckImage(f);
    }
}
