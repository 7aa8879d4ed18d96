#include "vesk/transform/bilinear_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/core/simd.h"
#include "vesk/transform/sampler.h"

using namespace vesk;

namespace {

CImage8 Noise8(int w, int h, std::mt19937& rng)
{
    CImage8 image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            *image.PixelAddress(x, y) = (x + 2 * y) % 5 == 0 ? TBpp8(0) : TBpp8(rng());
    return image;
}

struct TRun
{
    int64_t x, dx, n;
};

// Inner taps, both ends and far outside, shrinking, growing, mirrored and still runs, lengths around the
// eight-lane groups, with every tail length from one to seven.
const TRun kRuns[] = {{-3 * 65536 + 123, 70000, 29},   {5 * 65536 - 32768, 65536, 8},
                      {40 * 65536 + 999, -91111, 17},  {-200 * 65536, 65536 * 3 + 7, 150},
                      {7 * 65536 + 40000, 0, 9},       {2 * 65536, 30000, 1},
                      {-65536 - 1, 12345, 33},         {3 * 65536 + 555, 41000, 2},
                      {65536 * 9, -50000, 3},          {-2 * 65536, 33333, 7},
                      {4 * 65536 + 7, 65536 + 99, 15}, {11 * 65536, -65536, 20}};

// Bytes past a run that a sampler must leave as they were.
constexpr size_t kPastRun = 9;

void ExpectUntouchedPast(const std::vector<TBpp8>& got, int64_t n)
{
    for (size_t k = size_t(n); k < got.size(); ++k)
        ASSERT_EQ(got[k], TBpp8(7)) << "byte " << k << " past a run of " << n;
}

} // namespace

// Every sample of a run is the point sampler's at the same (halved) position, over heights on and beyond
// both rows of the border, for images of one texel and wider than the rows kept on the stack.
TEST(SampleRowBilinear8, EqualsThePointSampler)
{
    // On a processor without the vector level the sampler must refuse every run, leaving it to the caller.
    CSimdLevelForTests simd(TSimdLevel::Avx2);
    const bool vector = NSimdAvx2();
    std::mt19937 rng(41);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{2, 3}, std::pair{37, 11}, std::pair{1100, 3}})
        for (bool halved : {false, true}) {
            const CImage8 image = Noise8(w, h, rng);
            for (const TRun& r : kRuns)
                for (int64_t y = -3 * 65536 + 17; y < (h + 2) * 65536; y += 65536 / 3 + 77) {
                    SCOPED_TRACE(testing::Message() << w << "x" << h << " halved " << halved << " x " << r.x
                                                    << " dx " << r.dx << " y " << y);
                    std::vector<TBpp8> got(size_t(r.n) + kPastRun, TBpp8(7));
                    ASSERT_EQ(NSampleRowBilinear8(got.data(), &image, r.x, r.dx, y, r.n, halved), vector);
                    if (!vector) continue;
                    ExpectUntouchedPast(got, r.n);
                    for (int64_t k = 0; k < r.n; ++k) {
                        const int64_t x = r.x + k * r.dx;
                        TBpp8 want = 1;
                        PixelGetAA(&image, halved ? x / 2 : x, halved ? y / 2 : y, want);
                        ASSERT_EQ(got[size_t(k)], want) << k;
                    }
                }
        }
}

// The two-level run is the first level's sample mixed with the smaller level's at the halved position,
// (a (255 - m) + b m) / 255, over the same runs and heights, the smaller level's rows running out first.
TEST(SampleRowBilinear8, TwoLevelsMixAsThePointSamples)
{
    // On a processor without the vector level the sampler must refuse every run, leaving it to the caller.
    CSimdLevelForTests simd(TSimdLevel::Avx2);
    const bool vector = NSimdAvx2();
    std::mt19937 rng(43);
    const CImage8 tip = Noise8(37, 11, rng), half = Noise8(19, 6, rng);
    for (const TRun& r : kRuns)
        for (uint32_t m : {0u, 77u, 255u})
            for (int64_t y = -3 * 65536 + 17; y < 14 * 65536; y += 65536 / 3 + 77) {
                SCOPED_TRACE(testing::Message() << "x " << r.x << " dx " << r.dx << " m " << m << " y " << y);
                std::vector<TBpp8> got(size_t(r.n) + kPastRun, TBpp8(7));
                ASSERT_EQ(NSampleRowTriLinear8(got.data(), &tip, &half, r.x, r.dx, y, r.n, m), vector);
                if (!vector) continue;
                ExpectUntouchedPast(got, r.n);
                for (int64_t k = 0; k < r.n; ++k) {
                    const int64_t x = r.x + k * r.dx;
                    TBpp8 a = 1, b = 1;
                    PixelGetAA(&tip, x, y, a);
                    PixelGetAA(&half, x / 2, y / 2, b);
                    ASSERT_EQ(got[size_t(k)], TBpp8(div255(a * (255 - m) + b * m))) << k;
                }
            }
}

// The plain level, a missing image and positions past 32 bits leave the run to the caller's loop.
TEST(SampleRowBilinear8, RefusesWhatItDoesNotTake)
{
    std::mt19937 rng(3);
    const CImage8 image = Noise8(8, 8, rng);
    TBpp8 out[16] = {};
    {
        CSimdLevelForTests simd(TSimdLevel::Plain);
        EXPECT_FALSE(NSampleRowBilinear8(out, &image, 0, 65536, 0, 16, false));
    }
    CSimdLevelForTests simd(TSimdLevel::Avx2);
    EXPECT_FALSE(NSampleRowBilinear8(out, nullptr, 0, 65536, 0, 16, false));
    EXPECT_FALSE(NSampleRowBilinear8(out, &image, int64_t(1) << 31, 65536, 0, 16, false));
    EXPECT_FALSE(NSampleRowBilinear8(out, &image, 0, int64_t(1) << 28, 0, 16, false));
    EXPECT_FALSE(NSampleRowTriLinear8(out, &image, nullptr, 0, 65536, 0, 16, 100));
    EXPECT_FALSE(NSampleRowTriLinear8(out, &image, &image, 0, 65536, 0, 16, 256));
    for (TBpp8 v : out)
        EXPECT_EQ(v, 0);
}

// Prepared levels run as the one-call functions over a sequence of dabs that reuses, edits in place,
// outgrows and nests the levels it keeps; at the plain level they refuse as those do.
TEST(SampleRowLevels, EqualTheOneCallRunsAcrossDabs)
{
    std::mt19937 rng(47);
    CImage8 tip = Noise8(37, 11, rng), half = Noise8(19, 6, rng);
    std::vector<CImage8> others;
    for (int i = 0; i < 6; ++i)
        others.push_back(Noise8(9 + i, 7 + i, rng));
    // Wider than the rows kept on the stack and above the kept size.
    const CImage8 wide = Noise8(300, 4, rng), large = Noise8(700, 100, rng);
    auto check = [&](const CImage8* a, const CImage8* b) {
        const CSampleRowLevels levels(a, b);
        for (const TRun& r : kRuns)
            for (int64_t y = -3 * 65536 + 17; y < (a->Height() + 2) * 65536; y += 65536 / 2 + 77) {
                SCOPED_TRACE(testing::Message()
                             << a->Width() << "x" << a->Height() << " x " << r.x << " y " << y);
                std::vector<TBpp8> got(size_t(r.n), TBpp8(7)), want(size_t(r.n), TBpp8(7));
                const bool taken = NSampleRowBilinear8(want.data(), a, r.x, r.dx, y, r.n, false);
                ASSERT_EQ(levels.Bilinear(got.data(), r.x, r.dx, y, r.n, false), taken);
                ASSERT_EQ(got, want);
                if (!b) continue;
                const bool two = NSampleRowTriLinear8(want.data(), a, b, r.x, r.dx, y, r.n, 77);
                ASSERT_EQ(levels.TriLinear(got.data(), r.x, r.dx, y, r.n, 77), two);
                ASSERT_EQ(got, want);
            }
        if (!b) return;
        // The heights of a dab's rows in one call, as one call per height.
        std::vector<int64_t> ys;
        for (int64_t y = -3 * 65536 + 17; y < (a->Height() + 2) * 65536; y += 65536 / 2 + 77)
            ys.push_back(y);
        for (const TRun& r : kRuns) {
            SCOPED_TRACE(testing::Message() << a->Width() << "x" << a->Height() << " rows x " << r.x);
            std::vector<TBpp8> got(ys.size() * size_t(r.n), TBpp8(7)), want = got;
            bool taken = true;
            for (size_t i = 0; i < ys.size(); ++i)
                taken = levels.TriLinear(want.data() + i * size_t(r.n), r.x, r.dx, ys[i], r.n, 77) && taken;
            ASSERT_EQ(levels.TriLinearRows(got.data(), r.x, r.dx, ys.data(), int64_t(ys.size()), r.n, 77),
                      taken);
            ASSERT_EQ(got, want);
        }
    };
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests simd(level);
        check(&tip, &half);
        check(&tip, &half);
        // The same images edited in place, a row at the border and one inside.
        for (int x = 0; x < tip.Width(); ++x)
            *tip.PixelAddress(x, 0) = TBpp8(255 - *tip.PixelAddress(x, 0));
        *half.PixelAddress(3, 2) = TBpp8(*half.PixelAddress(3, 2) ^ 0x5A);
        check(&tip, &half);
        for (const CImage8& o : others)
            check(&o, &half);
        check(&tip, &wide);
        check(&large, &tip);
        {
            // A preparation alive while others come and go keeps its rows.
            const CSampleRowLevels outer(&tip, &half);
            for (const CImage8& o : others)
                check(&o, &others[0]);
            TBpp8 got[29], want[29];
            if (NSampleRowTriLinear8(want, &tip, &half, -3 * 65536 + 123, 70000, 5 * 65536 + 99, 29, 200)) {
                ASSERT_TRUE(outer.TriLinear(got, -3 * 65536 + 123, 70000, 5 * 65536 + 99, 29, 200));
                EXPECT_TRUE(std::equal(got, got + 29, want));
            }
        }
    }
}
