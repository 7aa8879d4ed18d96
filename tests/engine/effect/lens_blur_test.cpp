/*
 * Compares CLensBlur with a slow direct sum over the disc, and covers worker runs, time budgets,
 * cancelling, refused exponents and masks. A run begins with Init, which takes the request,
 * source, radius and exponent; Process or ProcessMT is then repeated until done is set, and the
 * picture is read from result32 or result64 according to the source depth. currentRow carries the
 * progress between calls, so one run may mix the two. Direct supplies expected pixels and MaxDiff
 * the largest channel gap.
 */
#include "engine/effect/lens_blur.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "vesk/raster/circle_sample.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The power mean over the disc by direct summation in long double, border pixels repeated.
template <class TTile> typename TTile::P Direct(const TTile& src, int x, int y, int r, double p)
{
    using P = typename TTile::P;
    using C = decltype(P().a);
    // The edge list is read in pairs: entries k and k + 1 are the left and right ends of one row
    // of the disc, both included, and the row offset is taken from entry k.
    std::vector<NPOS> edge;
    CCircleMisc::GetCircleEdge(edge, r);
    long double sa = 0, s[3] = {0, 0, 0};
    long double n = 0;
    for (size_t k = 0; k < edge.size(); k += 2)
        for (int dx = edge[k].x; dx <= edge[k + 1].x; ++dx) {
            // Clamping keeps n at the full disc size even in a corner: at x = 0 the offset -3
            // reads column 0 again.
            const int sx = std::clamp(x + dx, 0, src.width - 1),
                      sy = std::clamp(y + edge[k].y, 0, src.height - 1);
            const P q = src.PixelGet(sx, sy);
            sa += q.a;
            // Alpha weighs the powers, so a transparent pixel adds no colour but still counts in n
            // and lowers the mean alpha.
            s[0] += std::pow((long double)q.r, (long double)p) * q.a;
            s[1] += std::pow((long double)q.g, (long double)p) * q.a;
            s[2] += std::pow((long double)q.b, (long double)p) * q.a;
            n += 1;
        }
    const long double mean = sa / n;
    P v{};
    // A wholly transparent disc has no colour to average; leaving here also avoids dividing by a
    // zero mean.
    if (mean == 0) return v;
    // t / n / mean equals t / sa, the alpha-weighted mean of the powers. Two opaque pixels of 30
    // and 40 with p = 2 give 1250, whose root 35.36 is stored as 35 because the cast truncates. A
    // result that falls just beside a whole number can therefore differ by one unit.
    auto ch = [&](long double t) { return C(std::pow(t / n / mean, 1.0L / p)); };
    v.r = ch(s[0]);
    v.g = ch(s[1]);
    v.b = ch(s[2]);
    v.a = C(mean);
    return v;
}

// Alpha is compared along with the colours, so a limit of 1 holds for all four channels at once.
template <class P> int MaxDiff(const P& a, const P& b)
{
    return std::max({std::abs(int(a.r) - int(b.r)), std::abs(int(a.g) - int(b.g)),
                     std::abs(int(a.b) - int(b.b)), std::abs(int(a.a) - int(b.a))});
}

template <class TTile> const TTile& Result(const CLensBlur& b)
{
    if constexpr (TTile::kDepth == 32)
        return b.result32;
    else
        return b.result64;
}

template <class TTile> void RunToEnd(CLensBlur& b, bool mt)
{
    // The guard bounds the number of calls, so a blur that never sets done cannot hang the test.
    for (int guard = 0; !b.done && guard < 100000; ++guard)
        mt ? b.ProcessMT(100) : b.Process(100);
}

} // namespace

TEST(LensBlur, RadiusZeroAndDirectSums)
{
    // Radius 0 with p = 2 gives every pixel back, except that transparent ones become 0.
    CImageTile32 src(140, 20);
    FillRandom(src, 3);
    CLensBlur b;
    const CFilterInfo info = WholeRequest(140, 20);
    ASSERT_TRUE(b.Init(&info, src, 0, 2.0));
    RunToEnd<CImageTile32>(b, false);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 140; ++x) {
            // The disc is a single pixel here, so a channel c comes back as sqrt(c * c * a / a) =
            // c and equality can be exact. With alpha 0 the weight is gone and the hidden colour
            // with it.
            const TBpp32 p = src.PixelGet(x, y);
            ASSERT_EQ(b.result32.PixelGet(x, y).Word(), p.a ? p.Word() : 0u) << x << ", " << y;
        }

    // Bright then dark along a row, 64 bits: every pixel within one unit of the direct sum, also the dark
    // pixels far behind the bright ones.
    CImageTile64 row(400, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 400; ++x) {
            // The last bright column is 148, so from column 189 on a disc of radius 40 holds dark
            // pixels only. Any remainder of the bright powers would show there: at p = 4 a bright
            // channel adds about 1.8e19, a dark one of 7 only 2401.
            const bool bright = x < 150 && x % 2 == 0;
            Put(row, x, y, bright ? TBpp64(65535, 65535, 65535, 65535) : TBpp64(7, 30, 11, 65535));
        }
    for (const double p : {2.0, 4.0, 3.0}) {
        CLensBlur lb;
        const CFilterInfo ri = WholeRequest(400, 3);
        ASSERT_TRUE(lb.Init(&ri, row, 40, p));
        RunToEnd<CImageTile64>(lb, true);
        // Direct visits about 5000 pixels per call at radius 40, which is why columns are sampled.
        for (int x = 0; x < 400; x += 7) {
            ASSERT_LE(MaxDiff(lb.result64.PixelGet(x, 1), Direct(row, x, 1, 40, p)), 1) << p << " at " << x;
            // Square roots of exact squares come back exactly.
            if (x > 200 && p == 2.0) {
                ASSERT_EQ(lb.result64.PixelGet(x, 1).Word(), TBpp64(7, 30, 11, 65535).Word()) << x;
            }
        }
    }

    // Random 32-bit pixels with transparency near the border.
    CImageTile32 rnd(60, 40);
    FillRandom(rnd, 8);
    CLensBlur rb;
    const CFilterInfo rr = WholeRequest(60, 40);
    // The exponent 2.5 covers a power that is not a whole number.
    ASSERT_TRUE(rb.Init(&rr, rnd, 5, 2.5));
    RunToEnd<CImageTile32>(rb, false);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_LE(MaxDiff(rb.result32.PixelGet(x, y), Direct(rnd, x, y, 5, 2.5)), 1) << x << ", " << y;
}

TEST(LensBlur, ThreadsBudgetsAndCancel)
{
    CWorkerGuard guard;
    CImageTile64 src(300, 70);
    FillRandom(src, 6);
    CImageTile32 src32(300, 70);
    FillRandom(src32, 7);
    CFilterInfo info = WholeRequest(300, 70);
    // The rectangle covers columns 10 to 259 and rows 5 to 64; the row numbers expected below
    // follow from this.
    info.rect.Set(10, 5, 250, 60);
    CLensBlur one, many, one32, many32;
    ASSERT_TRUE(one.Init(&info, src, 6, 2.0));
    ASSERT_TRUE(many.Init(&info, src, 6, 2.0));
    ASSERT_TRUE(one32.Init(&info, src32, 4, 3.0));
    ASSERT_TRUE(many32.Init(&info, src32, 4, 3.0));
    RunToEnd<CImageTile64>(one, false);
    CWorkerGuard::Use(16);
    RunToEnd<CImageTile64>(many, true);
    RunToEnd<CImageTile32>(one32, false);
    RunToEnd<CImageTile32>(many32, true);
    // The comparison is exact, without the one-unit tolerance used against Direct: splitting rows
    // among workers must not alter a single bit.
    EXPECT_EQ(Diff(one.result64, many.result64), "");
    EXPECT_EQ(Diff(one32.result32, many32.result32), "");
    // Outside the rectangle the copy stays.
    EXPECT_EQ(one.result64.PixelGet(5, 30).Word(), src.PixelGet(5, 30).Word());
    EXPECT_EQ(one.result64.PixelGet(100, 66).Word(), src.PixelGet(100, 66).Word());

    // A budget of 0 still does one row, or one batch of 16.
    CLensBlur slow;
    ASSERT_TRUE(slow.Init(&info, src, 3, 2.0));
    slow.Process(0);
    // Rows are counted in image coordinates, so the first row done moves 5 to 6, and the batch of
    // 16 then continues from there to 22.
    EXPECT_EQ(slow.currentRow, 6);
    slow.ProcessMT(0);
    EXPECT_EQ(slow.currentRow, 22);
    EXPECT_FALSE(slow.done);

    // A refusing callback keeps the row and sets cancelled; the next call does the same rows again.
    CCallbackInfo::SetClock(&EffectFastClock);
    CFilterInfo refuse = info;
    refuse.callback = [](CCallbackInfo) { return false; };
    CLensBlur stop;
    ASSERT_TRUE(stop.Init(&refuse, src, 3, 2.0));
    stop.Process(100);
    EXPECT_TRUE(stop.cancelled);
    EXPECT_FALSE(stop.done);
    EXPECT_EQ(stop.currentRow, 5);
    // The threaded path is refused as well and must leave the row where the single-threaded one
    // left it.
    stop.ProcessMT(100);
    EXPECT_EQ(stop.currentRow, 5);

    // An empty rectangle is done at once; an exponent that is not positive and finite processes nothing.
    CFilterInfo flat = info;
    flat.rect.height = 0;
    CLensBlur none;
    ASSERT_TRUE(none.Init(&flat, src, 3, 2.0));
    none.ProcessMT(100);
    EXPECT_TRUE(none.done);
    for (const double p : {0.0, -2.0, std::numeric_limits<double>::quiet_NaN()}) {
        CLensBlur bad;
        ASSERT_TRUE(bad.Init(&info, src, 3, p));
        // Init succeeds and sets done at once, and the result already holds the source copy, so
        // reading it gives the unchanged picture.
        EXPECT_TRUE(bad.done);
        bad.Process(100);
        EXPECT_EQ(Diff(bad.result64, src), "");
    }
}

TEST(LensBlur, Mask)
{
    CImageTile32 src(90, 30);
    FillRandom(src, 12);
    CImageTile8 mask(90, 30);
    FillRect(mask, NRECT(0, 0, 30, 30), uint8_t(255));
    // Columns 60 to 89 are not filled and act as mask 0, which gives three bands: full blur,
    // mixture and source.
    FillRect(mask, NRECT(30, 0, 30, 30), uint8_t(128));
    CFilterInfo info = WholeRequest(90, 30);
    CLensBlur plain, masked;
    ASSERT_TRUE(plain.Init(&info, src, 4, 2.0));
    // The mask is attached after plain.Init, and the middle band below matches only if plain still
    // blurs without it.
    info.mask = &mask;
    ASSERT_TRUE(masked.Init(&info, src, 4, 2.0));
    RunToEnd<CImageTile32>(plain, false);
    RunToEnd<CImageTile32>(masked, true);
    // The weights 128 and 127 add up to 255, so equal inputs come back unchanged. A blur of 200
    // over a source of 100 gives 38300 / 255, truncated to 150.
    auto mix = [](int b, int s) { return uint8_t((b * 128 + s * 127) / 255); };
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x) {
            const TBpp32 s = src.PixelGet(x, y), b = plain.result32.PixelGet(x, y),
                         q = masked.result32.PixelGet(x, y);
            const TBpp32 want = x < 30   ? b
                                : x < 60 ? TBpp32(mix(b.b, s.b), mix(b.g, s.g), mix(b.r, s.r), mix(b.a, s.a))
                                         : s;
            ASSERT_EQ(q.Word(), want.Word()) << x << ", " << y;
        }
    // Clear must drop the pixels and also leave done set, so that a loop waiting for done ends at
    // once.
    masked.Clear();
    EXPECT_TRUE(masked.done);
    EXPECT_FALSE(masked.result32.SomeTileColored());
}
