/*
 * Compares MotionBlur with a plain evaluation of its formula, then checks direction, reach, masks,
 * worker counts and the inputs that leave an image unchanged. Reference computes one pixel from
 * the weights of MotionBlurWeights, and CheckReference compares whole images with it at a given
 * depth. The blur is called either from a source into a separate target or in place on one image.
 * Integer arithmetic with truncating division lets the tests demand exact equality.
 */
#include "engine/effect/motion_blur.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "effect_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// The cast keeps the low eight bits of each draw. CheckReference uses this fill at depth 8 and
// FillRandom at the other depths.
void FillRandom8(CImageTile8& img, uint32_t seed)
{
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            Put(img, x, y, uint8_t(NextRandom(seed)));
}

// The blurred pixel (x, y) as the formula reads: weighted samples at floor(k step / 65536) along the line.
template <class TTile>
typename TTile::P Reference(const TTile& src, int x, int y, double distance, double angle)
{
    using P = typename TTile::P;
    // Samples lie half a pixel apart, so distance 3 gives n = 6 and 13 samples from -6 to 6. The
    // distance must be at least 0.5 here: n = 0 yields an empty weight list, which the loop would
    // still index.
    const int n = int(distance * 2);
    const std::vector<int> w = MotionBlurWeights(n);
    // The half-pixel step is held in units of 1/65536. At angle 0 sx is 32768, so k = 3 lands on
    // 1.5 and reads offset 1, while k = -3 reads offset -2, since floor rounds down on both sides.
    const int64_t sx = int64_t(std::cos(angle) * 65536 * 0.5), sy = int64_t(std::sin(angle) * 65536 * 0.5);
    uint64_t W = 0, WA = 0, s[3] = {0, 0, 0};
    P last{};
    for (int k = -n; k <= n; ++k) {
        const int64_t px = x + int64_t(std::floor(double(k * sx) / 65536.0)),
                      py = y + int64_t(std::floor(double(k * sy) / 65536.0));
        // Samples outside the image are dropped along with their weight, so borders are averaged
        // over what remains and do not darken or fade.
        if (px < 0 || py < 0 || px >= src.width || py >= src.height) {
            if (k == n) last = P();
            continue;
        }
        const P p = src.PixelGet(int(px), int(py));
        const uint64_t wk = uint64_t(w[size_t(std::abs(k))]);
        W += wk;
        if constexpr (TTile::kDepth == 8) {
            s[0] += wk * p;
        } else {
            // Colours are weighted by alpha as well, so they are later divided by WA, while alpha
            // itself is divided by W.
            WA += wk * p.a;
            s[0] += wk * p.a * p.r;
            s[1] += wk * p.a * p.g;
            s[2] += wk * p.a * p.b;
            if (k == n) last = p;
        }
    }
    if (W == 0) return P();
    if constexpr (TTile::kDepth == 8) {
        return P(s[0] / W);
    } else {
        // When no sample has any alpha, the colour channels keep those of the final sample, k = n,
        // or zero if that one lies outside the image.
        P v = last;
        v.a = decltype(v.a)(WA / W);
        if (WA) {
            v.r = decltype(v.r)(s[0] / WA);
            v.g = decltype(v.g)(s[1] / WA);
            v.b = decltype(v.b)(s[2] / WA);
        }
        return v;
    }
}

template <class TTile> void CheckReference(uint32_t seed)
{
    TTile src(300, 150);
    if constexpr (TTile::kDepth == 8)
        FillRandom8(src, seed);
    else
        FillRandom(src, seed);
    // The three angles point into different quadrants, so negative steps in x and in y are both
    // covered; the distances give n = 6, 2 and 15.
    for (const auto& [distance, angle] : {std::pair{3.0, 0.4}, {1.0, 2.5}, {7.5, -1.2}}) {
        TTile dst(src);
        const CFilterInfo info = WholeRequest(300, 150);
        ASSERT_TRUE(MotionBlur(&info, src, dst, distance, angle));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 300; ++x)
                ASSERT_TRUE(dst.PixelGet(x, y) == Reference(src, x, y, distance, angle))
                    << TTile::kDepth << " " << distance << " " << x << ", " << y;
    }
}

} // namespace

TEST(MotionBlur, WeightsAndReference)
{
    // Entry k is the weight k samples from the centre. The curve stretches with n: halfway out it
    // is 31 in both lists, and the last entry is 1.
    EXPECT_EQ(MotionBlurWeights(2), (std::vector<int>{100, 31, 1}));
    EXPECT_EQ(MotionBlurWeights(6), (std::vector<int>{100, 88, 60, 31, 12, 4, 1}));
    EXPECT_TRUE(MotionBlurWeights(0).empty());
    CheckReference<CImageTile8>(1);
    CheckReference<CImageTile32>(2);
    CheckReference<CImageTile64>(3);
}

TEST(MotionBlur, DirectionReachAndSparseTiles)
{
    // Angle 0 mixes along rows only, a quarter turn along columns only: an image constant along the
    // direction stays as it is.
    CImageTile32 rowsConst(200, 100), colsConst(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            // The colour depends on y alone, so averaging along a row returns it exactly, also
            // near the ends where samples are dropped.
            Put(rowsConst, x, y, TBpp32(uint8_t(y * 2), uint8_t(y), 9, 255));
            Put(colsConst, x, y, TBpp32(uint8_t(x), 7, uint8_t(x / 2), 255));
        }
    CImageTile32 a(rowsConst), b(colsConst);
    const CFilterInfo info = WholeRequest(200, 100);
    ASSERT_TRUE(MotionBlur(&info, a, 10, 0));
    ASSERT_TRUE(MotionBlur(&info, b, 10, std::numbers::pi / 2));
    EXPECT_EQ(Diff(a, rowsConst), "");
    EXPECT_EQ(Diff(b, colsConst), "");

    // A drawing 500 px from an otherwise empty area, blurred by 500 px, reaches it; tiles beyond the reach
    // stay absent.
    // (16-bit alpha: the far weights of 1 leave a trace that 8 bits would truncate away.)
    CImageTile64 wide(1300, 8);
    FillRect(wide, NRECT(0, 0, 100, 8), TBpp64(0, 0, 65535, 65535));
    const CFilterInfo all = WholeRequest(1300, 8);
    ASSERT_TRUE(MotionBlur(&all, wide, 500, 0));
    // Column 590 looks back as far as column 90 and so meets the last ten drawn columns. Column
    // 620 reaches only to 120, past the drawing's end at 99.
    EXPECT_GT(wide.PixelGet(590, 4).a, 0);
    EXPECT_EQ(wide.PixelGet(620, 4).a, 0);
    TBpp64 u;
    // The cast selects the const overload of GetTile, which returns null here for an absent tile.
    EXPECT_EQ(static_cast<const CImageTile64&>(wide).GetTile(9, 0, &u), nullptr);
    EXPECT_NE(static_cast<const CImageTile64&>(wide).GetTile(4, 0, &u), nullptr);
}

TEST(MotionBlur, MaskRectangleWorkersAndIdentity)
{
    CWorkerGuard guard;
    CImageTile64 src(400, 300);
    FillRandom(src, 5);
    const CFilterInfo all = WholeRequest(400, 300);
    CImageTile64 one(src), many(src);
    CWorkerGuard::Use(1);
    ASSERT_TRUE(MotionBlur(&all, src, one, 6, 0.7));
    CWorkerGuard::Use(16);
    ASSERT_TRUE(MotionBlur(&all, src, many, 6, 0.7));
    // Besides comparing the worker counts, this run leaves the unmasked blur in one, which the
    // masked case below uses as its expected values.
    EXPECT_EQ(Diff(one, many), "");

    // Mask 0 writes the source back, 255 the blur, 128 mixes with truncating division; outside the
    // rectangle nothing is written.
    CImageTile8 mask(400, 300);
    FillRect(mask, NRECT(0, 0, 100, 300), uint8_t(255));
    FillRect(mask, NRECT(100, 0, 100, 300), uint8_t(128));
    CFilterInfo part = all;
    part.mask = &mask;
    // The rectangle covers columns 20 to 319 and rows 30 to 229. Its pixels must equal those of
    // the whole-image blur, so samples are still read from beyond its edges.
    part.rect.Set(20, 30, 300, 200);
    CImageTile64 masked(src);
    ASSERT_TRUE(MotionBlur(&part, src, masked, 6, 0.7));
    // A blur of 1000 over a source of 2000 gives 382000 / 255, truncated to 1498.
    auto mix = [](int n, int s) { return uint16_t((n * 128 + s * 127) / 255); };
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const TBpp64 s = src.PixelGet(x, y), b = one.PixelGet(x, y), q = masked.PixelGet(x, y);
            if (!part.rect.Inside(x, y) || x >= 200)
                ASSERT_EQ(q.Word(), s.Word()) << x << ", " << y;
            else if (x < 100)
                ASSERT_EQ(q.Word(), b.Word()) << x << ", " << y;
            else
                ASSERT_EQ(q.Word(), TBpp64(mix(b.b, s.b), mix(b.g, s.g), mix(b.r, s.r), mix(b.a, s.a)).Word())
                    << x << ", " << y;
        }

    // Below half a pixel, or not finite: the identity.
    CImageTile64 same(src);
    // A distance of 0.4 gives int(0.8) = 0 steps. Each call works in place on the same image and
    // still returns true, so a change made by one of them would remain for the final comparison.
    for (const double d : {0.0, 0.4, -5.0, std::numeric_limits<double>::quiet_NaN()})
        ASSERT_TRUE(MotionBlur(&all, same, d, 0.3));
    ASSERT_TRUE(MotionBlur(&all, same, 5, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(Diff(same, src), "");
    CImageTile64 other(10, 10);
    // A target of another size than the source is refused with false.
    EXPECT_FALSE(MotionBlur(&all, src, other, 5, 0));
}
