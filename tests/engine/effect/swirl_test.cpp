#include "engine/effect/swirl.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "effect_fixture.h"

using namespace vesk;
using namespace vesk::test;

namespace {

// Where a 3 x 3 dot centred near polar (radius, 0) about the centre (100.5, 100.5) of a 201 x 201 image ends
// up after a swirl: the polar angle and radius of the alpha-weighted centroid (pixel x sits at x).
template <class TTile> std::pair<double, double> DotAfterSwirl(double radius, double angle)
{
    TTile img(201, 201);
    const double c = 100.5;
    const int px = int(c + radius); // at px - c
    for (int y = 99; y <= 101; ++y)
        for (int x = px - 1; x <= px + 1; ++x) {
            if constexpr (TTile::kDepth == 32)
                Put(img, x, y, TBpp32(200, 200, 200, 255));
            else
                Put(img, x, y, uint8_t(255));
        }
    EXPECT_TRUE(FilterSwirl(nullptr, &img, angle));
    double sx = 0, sy = 0, sw = 0;
    for (int y = 0; y < 201; ++y)
        for (int x = 0; x < 201; ++x) {
            double a;
            if constexpr (TTile::kDepth == 32)
                a = img.PixelGet(x, y).a;
            else
                a = img.PixelGet(x, y);
            sx += a * (x - c);
            sy += a * (y - c);
            sw += a;
        }
    EXPECT_GT(sw, 0);
    return {std::atan2(sy / sw, sx / sw), std::hypot(sx / sw, sy / sw)};
}

} // namespace

TEST(Swirl, TurnsByTheShareOfTheAngle)
{
    // The centre turns by almost the whole angle, half-way to the ellipse by half; the content moves
    // against the turn of the sampling direction and keeps its distance.
    for (const bool grey : {false, true}) {
        const auto [nearAngle, nearRadius] =
            grey ? DotAfterSwirl<CImageTile8>(6, 1.0) : DotAfterSwirl<CImageTile32>(6, 1.0);
        // The dot spans radii 4.5 to 6.5, whose inner pixels turn further.
        EXPECT_NEAR(nearAngle, -(1.0 - 5.5 / 100.5), 0.12) << grey;
        EXPECT_NEAR(nearRadius, 5.5, 0.6) << grey;
        const auto [halfAngle, halfRadius] =
            grey ? DotAfterSwirl<CImageTile8>(50, 1.0) : DotAfterSwirl<CImageTile32>(50, 1.0);
        EXPECT_NEAR(halfAngle, -(1.0 - 49.5 / 100.5), 0.03) << grey;
        EXPECT_NEAR(halfRadius, 49.5, 0.6) << grey;
    }
}

TEST(Swirl, EllipseCentreAndIdentity)
{
    // A 200 x 100 image swirls inside the ellipse of half axes 100 and 50 about (100, 50).
    CImageTile32 src(200, 100);
    FillRandom(src, 12);
    Put(src, 60, 50, TBpp32(10, 20, 30, 0));
    Put(src, 100, 50, TBpp32(10, 20, 30, 255));
    CImageTile32 img(src);
    ASSERT_TRUE(FilterSwirl(nullptr, &img, 2.0));
    int changedInside = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const double ex = (x - 100.0) / 100.0, ey = (y - 50.0) / 50.0;
            if (ex * ex + ey * ey >= 1.0)
                ASSERT_EQ(img.PixelGet(x, y).Word(), src.PixelGet(x, y).Word()) << x << ", " << y;
            else
                changedInside += !(img.PixelGet(x, y) == src.PixelGet(x, y));
        }
    EXPECT_GT(changedInside, 10000);
    EXPECT_EQ(img.PixelGet(100, 50).Word(), src.PixelGet(100, 50).Word());

    // Angle 0: every pixel samples itself, up to the rounding of the sampler; transparent pixels come out
    // transparent black.
    CImageTile32 same(src), opaque(200, 100);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            TBpp32 p = src.PixelGet(x, y);
            p.a = 255;
            Put(opaque, x, y, p);
        }
    CImageTile32 opaqueOut(opaque);
    ASSERT_TRUE(FilterSwirl(nullptr, &same, 0.0));
    ASSERT_TRUE(FilterSwirl(nullptr, &opaqueOut, 0.0));
    EXPECT_EQ(same.PixelGet(60, 50).Word(), 0u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            const TBpp32 a = opaque.PixelGet(x, y), b = opaqueOut.PixelGet(x, y);
            ASSERT_LE(std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b), 3) << x << ", " << y;
        }
}

TEST(Swirl, SelectionRectangleAndBadInput)
{
    CImageTile32 src(260, 200);
    FillRandom(src, 4);
    CImageTile32 full(src), half(src), part(src), two(260, 200);
    ASSERT_TRUE(FilterSwirl(nullptr, &full, 1.5));
    // The two-image form without a request writes the whole swirled source.
    ASSERT_TRUE(FilterSwirl(nullptr, &src, &two, 1.5));
    EXPECT_EQ(Diff(two, full), "");

    CImageTile8 mask(260, 200);
    FillRect(mask, NRECT(0, 0, 130, 200), uint8_t(255));
    CFilterInfo sel = WholeRequest(260, 200);
    sel.mask = &mask;
    ASSERT_TRUE(FilterSwirl(&sel, &half, 1.5));
    CFilterInfo sub = WholeRequest(260, 200);
    sub.rect.Set(40, 30, 100, 60);
    ASSERT_TRUE(FilterSwirl(&sub, &part, 1.5));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 260; ++x) {
            ASSERT_EQ(half.PixelGet(x, y).Word(), (x < 130 ? full : src).PixelGet(x, y).Word())
                << x << ", " << y;
            ASSERT_EQ(part.PixelGet(x, y).Word(), (sub.rect.Inside(x, y) ? full : src).PixelGet(x, y).Word())
                << x << ", " << y;
        }

    CImageTile32 img(src);
    EXPECT_FALSE(FilterSwirl(nullptr, &img, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(FilterSwirl(nullptr, &img, std::numeric_limits<double>::infinity()));
    CImageTile32 other(10, 10);
    EXPECT_FALSE(FilterSwirl(nullptr, &src, &other, 1.0));
    EXPECT_EQ(Diff(img, src), "");
}
