#include "engine/effect/line_effect.h"

#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "effect_fixture.h"
#include "vesk/core/numbers.h"

using namespace vesk;
using namespace vesk::test;

namespace {

const TBpp32 kInk(0, 0, 0, 255);

// Sum of alpha over a rectangle, in whole pixels.
double Coverage(const CImageTile32& img, const NRECT& r)
{
    double s = 0;
    for (int y = r.y; y < r.Bottom(); ++y)
        for (int x = r.x; x < r.Right(); ++x)
            s += img.PixelGet(x, y).a / 255.0;
    return s;
}

NRECT Bounds(const CImageTile32& img)
{
    return img.ColoredRectDetail();
}

} // namespace

TEST(LineEffect, RadialCountReachAndClip)
{
    // 1000 x 1000 around its middle: 222 strokes of three random values each.
    {
        CImageTile32 img(1000, 1000);
        NRECT frame(0, 0, 1000, 1000);
        double next = 0;
        {
            const NRandomGuard g(5);
            CFilterLineRadial radial;
            radial.Rasterlize(&img, &frame, 1.0, 500, 500, kInk);
            next = FRand();
        }
        const NRandomGuard g(5);
        for (int i = 0; i < 3 * 222; ++i)
            FRand();
        EXPECT_EQ(FRand(), next);
        EXPECT_TRUE(img.SomeTileColored());
    }

    // Aspect 0.5: the reach grows to 1.25 R, the vertical extent shrinks to 0.75 of that (0.9375 R).
    {
        CImageTile32 img(600, 600);
        NRECT frame(200, 200, 200, 200);
        const NRandomGuard g(1);
        CFilterLineRadial radial;
        radial.mAspect = 0.5;
        radial.mWidth = 1;
        radial.mDensity = 0.2;
        radial.Rasterlize(&img, &frame, 1.0, 300, 300, kInk);
        const NRECT b = Bounds(img);
        const double r = std::sqrt(2.0) * 100;
        EXPECT_NEAR(300 - b.x, 1.25 * r, 2.5);
        EXPECT_NEAR(b.Right() - 300, 1.25 * r, 2.5);
        EXPECT_NEAR(300 - b.y, 0.9375 * r, 2.5);
        EXPECT_NEAR(b.Bottom() - 300, 0.9375 * r, 2.5);
    }

    // The same seed with and without a clip rectangle: the same pixels inside the clip (strokes outside
    // it are skipped, but their random values are drawn all the same).
    CImageTile32 full(400, 400), clipped(400, 400);
    NRECT frame(0, 0, 400, 400);
    {
        const NRandomGuard g(9);
        CFilterLineRadial a;
        a.Rasterlize(&full, &frame, 1.0, 200, 200, kInk);
    }
    {
        const NRandomGuard g(9);
        CFilterLineRadial b;
        b.mRect.Set(250, 20, 120, 100);
        b.Rasterlize(&clipped, &frame, 1.0, 200, 200, kInk);
    }
    bool somethingOutside = false;
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 400; ++x) {
            if (x >= 262 && x < 358 && y >= 32 && y < 108) {
                ASSERT_EQ(full.PixelGet(x, y).Word(), clipped.PixelGet(x, y).Word()) << x << ", " << y;
            }
            somethingOutside |= full.PixelGet(x, y).a != clipped.PixelGet(x, y).a;
        }
    EXPECT_TRUE(somethingOutside);

    // A centre that is not a number draws nothing.
    CImageTile32 none(100, 100);
    NRECT f2(0, 0, 100, 100);
    CFilterLineRadial bad;
    bad.Rasterlize(&none, &f2, 1.0, std::numeric_limits<double>::quiet_NaN(), 50, kInk);
    bad.Rasterlize(&none, &f2, std::numeric_limits<double>::infinity(), 50, 50, kInk);
    EXPECT_FALSE(none.SomeTileColored());
}

TEST(LineEffect, UrchinTapersAndParallelLines)
{
    // One horizontal stroke per run (density too low for two): a stroke of parallel sides covers twice the
    // area of a tapered one, and a triangle is widest at its base.
    auto urchin = [](bool outer, bool inner, CImageTile32& img) {
        NRECT frame(0, 0, 400, 100);
        CFilterLineUrchin u;
        u.mDensity = 0.0;
        u.mDensityRandom = 0.0;
        u.mLengthRandom = 0.0;
        u.mTaperOuter = outer;
        u.mTaperInner = inner;
        u.Rasterlize(&img, &frame, 1.0, 200, 50, kInk);
    };
    CImageTile32 quad(400, 100), innerWide(400, 100), outerWide(400, 100), hexa(400, 100);
    urchin(false, false, quad);
    urchin(true, false, innerWide);
    urchin(false, true, outerWide);
    urchin(true, true, hexa);
    const NRECT all(0, 0, 400, 100);
    // Half axes 200 and 50, length 0.5: the stroke spans x 300 to 400 around row 50, half-width 10.
    EXPECT_NEAR(Coverage(quad, all), 100 * 20, 100);
    EXPECT_NEAR(Coverage(innerWide, all) * 2, Coverage(quad, all), 100);
    EXPECT_NEAR(Coverage(hexa, all) * 2, Coverage(quad, all), 150);
    const NRECT nearCentre(300, 0, 10, 100), nearRim(388, 0, 10, 100);
    EXPECT_GT(Coverage(innerWide, nearCentre), 3 * Coverage(innerWide, nearRim));
    EXPECT_GT(Coverage(outerWide, nearRim), 3 * Coverage(outerWide, nearCentre));

    // Parallel lines at angle 0 run left to right, pointed at their right ends; hairline mode draws
    // one-pixel lines on 32 bits and still fills outlines on 64 bits.
    CImageTile32 par(300, 300), thin(300, 300);
    CImageTile64 thick(300, 300);
    NRECT frame(0, 0, 300, 300);
    {
        const NRandomGuard g(3);
        CFilterLineParallel p;
        p.mLengthRandom = 0;
        p.mDensity = 0.1;
        p.Rasterlize(&par, &frame, 1.0, kInk);
    }
    EXPECT_GT(Coverage(par, NRECT(0, 0, 20, 300)), 3 * Coverage(par, NRECT(250, 0, 20, 300)));
    {
        const NRandomGuard g(3);
        CFilterLineParallel p;
        p.mHairline = true;
        p.mLengthRandom = 0;
        p.mDensity = 0.1;
        p.Rasterlize(&thick, &frame, 1.0, TBpp64(0, 0, 0, 65535));
        p.Rasterlize(&thin, &frame, 1.0, kInk);
    }
    const double lines = Coverage(thin, NRECT(100, 0, 1, 300));
    EXPECT_GT(lines, 2);
    EXPECT_LT(lines, 12);
    double wide = 0;
    for (int y = 0; y < 300; ++y)
        wide += thick.PixelGet(100, y).a / 65535.0;
    EXPECT_GT(wide, 4 * lines);
}

TEST(LineEffect, WrappersKeepEveryTarget)
{
    // The 32-bit run, then the 8-bit run on the same object: the second draws into both images.
    CImageTile32 first(200, 200);
    CImageTile8 second(200, 200);
    NRECT frame(0, 0, 200, 200);
    const NRandomGuard g(4);
    CFilterLineRadial radial;
    radial.Rasterlize(&first, &frame, 1.0, 100, 100, kInk);
    CImageTile32 afterFirst(first);
    radial.Rasterlize(&second, &frame, 1.0, 100, 100, TBpp8(255));
    EXPECT_TRUE(second.SomeTileColored());
    EXPECT_NE(Diff(first, afterFirst), "");
}
