/*
 * Checks the box-pass blur against the plain passes of blur_ref, the exact Gaussian and values
 * worked out by hand. Some tests drive a single row through BoxFilterXLine with a buffer as long
 * as the row; others run GaussBlurBox in place or from an area of one image into another. The
 * in-place form takes its rectangle from a CFilterInfo, so Set has to come before the blur, and
 * before SetRect where a smaller rectangle is wanted. Comparisons are exact, so a changed rounding
 * or order of passes shows up as a failure.
 */
#include "engine/filter/box_blur.h"

#include <gtest/gtest.h>

#include "tests/engine/filter/blur_reference.h"
#include "vesk/core/simd.h"

using namespace vesk;
using blur_ref::TPlane;

TEST(BoxBlur, SigmaNineStartsTheBoxPasses)
{
    CImageTile32 src(120, 120);
    for (int i = 0; i < 120; ++i)
        src.PixelSet(i, (i * 7) % 120, TBpp32(uint8_t(i), 50, 200, uint8_t(100 + i)));
    // The two values sit on either side of the switch: 8.99 must still give the exact Gaussian,
    // 9.0 the box passes of radius 9. The EXPECT_FALSE checks prove that the two results differ
    // for this source, without which the equalities would say nothing about the road taken.
    for (double sigma : {8.99, 9.0}) {
        CImageTile32 viaBox(src), exact(src);
        CFilterInfo info;
        info.Set(&viaBox, nullptr);
        GaussBlurBox(&info, &viaBox, sigma);
        GaussBlur(&info, &exact, sigma);
        auto want = blur_ref::FromTiles(src);
        blur_ref::Box(want, info.rect, 9);
        const auto got = blur_ref::FromTiles(viaBox);
        if (sigma < 9) {
            EXPECT_TRUE(got == blur_ref::FromTiles(exact));
            EXPECT_FALSE(got == want);
        } else {
            EXPECT_TRUE(got == want);
            EXPECT_FALSE(got == blur_ref::FromTiles(exact));
        }
    }
}

TEST(BoxBlur, OneOpaquePixelSpreadsOverNineteen)
{
    CImageTile32 src(100, 1), dst(100, 1);
    src.PixelSet(50, 0, TBpp32(10, 20, 30, 255));
    TBpp32 buffer[100];
    // The arguments are row 0, columns 0 up to but not including 100, radius 9 and line width 100.
    CGaussBlurMisc32::BoxFilterXLine(0, 0, 100, 9, 100, buffer, &src, &dst);
    for (int x = 0; x < 100; ++x) {
        // The window is 2 x 9 + 1 = 19 pixels, so pixel 50 reaches 41 to 59. Alpha becomes 255 /
        // 19 = 13 truncated, while colour is weighted by alpha and so stays 10, 20, 30 instead of
        // being darkened by the transparent neighbours.
        const bool in = x >= 41 && x <= 59;
        EXPECT_EQ(dst.PixelGet(x, 0), in ? TBpp32(10, 20, 30, 13) : TBpp32()) << x;
    }
    // A segment narrower than the window: every output is the mean over the whole segment.
    CImageTile8 s8(100, 1), d8(100, 1);
    s8.PixelSet(3, 0, 200);
    s8.PixelSet(4, 0, 101);
    TBpp8 b8[100];
    CGaussBlurMisc8::BoxFilterXLine(0, 2, 7, 9, 100, b8, &s8, &d8);
    // The segment [2, 7) has five pixels, and the divisor counts only those: (200 + 101) / 5 = 60
    // truncated. Dividing by the full window of 19 would give 15.
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(d8.PixelGet(x, 0), x >= 2 && x < 7 ? 60 : 0) << x;
}

// The single-channel passes alternate between two images: an empty read range clears the destination
// segment instead of leaving an earlier pass's values there; colour passes keep their skip.
TEST(BoxBlur, EmptyLineClearsOlderSingleChannelValues)
{
    CImageTile8 s8(300, 2), d8(300, 2);
    CImageTile16 s16(300, 2), d16(300, 2);
    CImageTile32 s32(300, 2), d32(300, 2);
    for (int x = 0; x < 300; ++x) {
        d8.PixelSet(x, 1, 7);
        d16.AllocTile(x / 128, 0)->PixelSetNC(x % 128, 1, 7);
        // Alpha 0 with colour 7 is a value that a cleared pixel would not have, so the check below
        // can tell a skipped segment from one overwritten with zeros.
        d32.PixelSet(x, 1, TBpp32(7, 7, 7, 0));
    }
    TBpp8 b8[300];
    TBpp16 b16[300];
    TBpp32 b32[300];
    CGaussBlurMisc8::BoxFilterXLine(1, 10, 200, 9, 300, b8, &s8, &d8);
    CGaussBlurMisc16::BoxFilterXLine(1, 10, 200, 9, 300, b16, &s16, &d16);
    CGaussBlurMisc32::BoxFilterXLine(1, 10, 200, 9, 300, b32, &s32, &d32);
    for (int x = 0; x < 300; ++x) {
        // Clearing must stop at the segment's ends: columns 0 to 9 and 200 to 299 keep their 7.
        const int want = x >= 10 && x < 200 ? 0 : 7;
        ASSERT_EQ(d8.PixelGet(x, 1), want) << x;
        ASSERT_EQ(d16.PixelGet(x, 1), want) << x;
        ASSERT_EQ(d32.PixelGet(x, 1), TBpp32(7, 7, 7, 0)) << x;
    }
}

TEST(BoxBlur, TileToTileEqualsBlurringTheWholeSource)
{
    std::mt19937 rng(99);
    TPlane<TBpp32> plane(400, 300);
    for (auto& p : plane.px)
        p = blur_ref::RandomPixel<TBpp32>(rng, 70);
    CImageTile32 src;
    blur_ref::ToTiles(plane, src);
    CImageTile64 src64;
    {
        TPlane<TBpp64> wide(400, 300);
        for (size_t i = 0; i < plane.px.size(); ++i) {
            const TBpp32 p = plane.px[i];
            // Multiplying by 257 maps the 8-bit range exactly onto the 16-bit one: 0 stays 0 and
            // 255 becomes 65535.
            wide.px[i] =
                TBpp64(uint16_t(p.b * 257), uint16_t(p.g * 257), uint16_t(p.r * 257), uint16_t(p.a * 257));
        }
        blur_ref::ToTiles(wide, src64);
    }
    // Sigma 3 stays below the switch at nine and 12 lies above it, so both kinds of blur are
    // checked.
    for (double sigma : {3.0, 12.0}) {
        // The first area lies inside the source, where the blur must read pixels beyond the area;
        // the second touches the left and bottom borders (250 + 50 = 300), where the window is cut
        // off.
        for (NRECT area : {NRECT(100, 80, 150, 120), NRECT(0, 250, 90, 50)}) {
            CImageTile32 whole(src);
            CFilterInfo info;
            info.Set(&whole, nullptr);
            GaussBlurBox(&info, &whole, sigma);
            CImageTile64 whole64(src64);
            GaussBlurBox(&info, &whole64, sigma);

            CImageTile32 dst(300, 300);
            CImageTile64 dst64(300, 300), dstW(300, 300);
            const TBpp32 keep(1, 2, 3, 4);
            dst.PixelSet(0, 0, keep);
            GaussBlurBox(&dst, 20, 30, &src, &area, sigma);
            GaussBlurBox(&dst64, 20, 30, &src64, &area, sigma);
            // An 8-bit source blurred into a 16-bit target must equal the blur of the widened
            // source, so precision may not be lost by blurring in 8 bits first.
            GaussBlurBox(&dstW, 20, 30, &src, &area, sigma);
            EXPECT_EQ(dst.PixelGet(0, 0), keep);
            for (int y = 0; y < area.height; ++y)
                for (int x = 0; x < area.width; ++x) {
                    ASSERT_EQ(dst.PixelGet(20 + x, 30 + y), whole.PixelGet(area.x + x, area.y + y)) << sigma;
                    ASSERT_EQ(dst64.PixelGet(20 + x, 30 + y), whole64.PixelGet(area.x + x, area.y + y))
                        << sigma;
                    ASSERT_EQ(dstW.PixelGet(20 + x, 30 + y), whole64.PixelGet(area.x + x, area.y + y))
                        << sigma;
                }
        }
    }
}

// The 32-bit box passes at both vector levels against the plain formulas: windows narrower and wider than
// the segment, rectangles not aligned to the column blocks, opaque content (the largest sums) and sparse.
TEST(BoxBlur, VectorRoadMatchesTheReference)
{
    struct Case
    {
        double sigma;
        int w, h, density;
        bool opaque;
        NRECT rect;
    };
    // Sigma 120 gives a window of 241 pixels, narrower than the 250 columns but far wider than the
    // 66 rows, so one case covers both situations.
    const Case cases[] = {
        {9.0, 200, 150, 60, false, NRECT(5, 3, 181, 140)},
        {15.5, 180, 170, 100, true, NRECT(0, 0, 180, 170)},
        {40.0, 150, 140, 5, false, NRECT(17, 9, 120, 127)},
        {120.0, 260, 70, 100, true, NRECT(3, 1, 250, 66)},
    };
    for (TSimdLevel level : {TSimdLevel::Plain, TSimdLevel::Avx2}) {
        CSimdLevelForTests at(level);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.sigma);
            // The seed depends on the case alone, so both vector levels blur the same pixels.
            std::mt19937 rng(unsigned(c.sigma * 10) + unsigned(c.h));
            TPlane<TBpp32> plane(c.w, c.h);
            for (auto& p : plane.px) {
                p = blur_ref::RandomPixel<TBpp32>(rng, c.density);
                if (c.opaque) p.a = 255;
            }
            CImageTile32 img;
            blur_ref::ToTiles(plane, img);
            CFilterInfo info;
            info.Set(&img, nullptr);
            info.SetRect(&c.rect);
            GaussBlurBox(&info, &img, c.sigma);
            // The radius is sigma truncated: 15.5 gives 15, a window of 31 pixels.
            blur_ref::Box(plane, c.rect, int(c.sigma));
            ASSERT_TRUE(blur_ref::FromTiles(img) == plane) << int(level);
        }
    }
}
