/*
 * Tests two round dabs that copy pixels: FillCircleStamp, which reads from the same image at an
 * offset, and FillCircleFinger, which reads from a separate source image. Each test fills its
 * images with known values, runs one dab and compares single pixels with the source position
 * worked out by hand. The stamp tests keep a copy from before the dab, because source and
 * destination are one image. The return value tells a refused request, which is false, from an
 * accepted one that happens to paint nothing, which is true.
 */
#include "engine/dab/clone_dab.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/vesk/image/dab_test_util.h"

using namespace vesk;

namespace {

CImageTile8 Ramp(int w, int h)
{
    CImageTile8 image(w, h);
    // The values run from 1 to 251, so no pixel is 0. Steps of 3 and 5 make neighbours in a row or
    // column differ, which exposes a source read that is off by one.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.PixelSet(x, y, TBpp8((x * 3 + y * 5) % 251 + 1));
    return image;
}

CCircleInfo<TBpp8> StampRequest(uint8_t alpha)
{
    CCircleInfo<TBpp8> info;
    info.alpha = alpha;
    return info;
}

} // namespace

TEST(FillCircleStamp, Refusals)
{
    CImageTile8 image = Ramp(64, 64);
    CImageTile1 mono(64, 64);
    const CCircleInfo<TBpp8> info = StampRequest(255);
    const CMaskTexture<CImageTile8> mask;
    // A zero or negative radius and a circle wholly outside the image are refused, and the final
    // comparison shows that the refused calls wrote nothing to the grey image.
    EXPECT_FALSE(FillCircleStamp(&info, &image, CCirclePos{20, 20, 0}, mask, 5, 5));
    EXPECT_FALSE(FillCircleStamp(&info, &image, CCirclePos{20, 20, -1}, mask, 5, 5));
    EXPECT_FALSE(FillCircleStamp(&info, &image, CCirclePos{200, 20, 5}, mask, 5, 5));
    EXPECT_FALSE(FillCircleStamp(&info, &mono, CCirclePos{20, -90, 5}, mask, 5, 5));
    EXPECT_TRUE(dab_test::Same(image, Ramp(64, 64)));
}

// Opacity 128 counts twice: a full pixel is written at 128 x 128 / 255 = 64. The source comes from the
// offset, wrapped into the image, and a zero mask keeps its pixels.
TEST(FillCircleStamp, OpacityCountsTwiceAndTheSourceWraps)
{
    const CImageTile8 before = Ramp(256, 256);
    CImageTile8 image(before);
    const CCircleInfo<TBpp8> info = StampRequest(128);
    const CMaskTexture<CImageTile8> mask;
    // Column 55 reads source column 255 and column 56 wraps to 0, while rows 55 to 65 read 275 to
    // 285, wrapped to 19 to 29.
    const int dx = 200, dy = 220;
    ASSERT_TRUE(FillCircleStamp(&info, &image, CCirclePos{60.5, 60.5, 10}, mask, dx, dy));
    // The corners of this window are about 7.8 from the centre, well inside radius 10, so every
    // pixel in it has full coverage.
    for (int y = 55; y <= 65; ++y)
        for (int x = 55; x <= 65; ++x) {
            // The expected value is blended by the image class itself on an untouched copy, so its
            // rounding is the same as in a normal pixel write.
            CImageTile8 want(before);
            want.PixelSetDA(x, y, before.PixelGet((x + dx) % 256, (y + dy) % 256), 64);
            ASSERT_EQ(image.PixelGet(x, y), want.PixelGet(x, y)) << x << "," << y;
        }
    // Row 49 is 11.5 from the centre and so outside the circle.
    EXPECT_EQ(image.PixelGet(60, 49), before.PixelGet(60, 49));

    CImageTile8 maskImage(256, 256);
    maskImage.SetTileColor(0, 0, 255);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 60; ++x)
            maskImage.PixelSet(x, y, 0);
    CMaskTexture<CImageTile8> masked;
    masked.tile = &maskImage;
    masked.x = 3; // mask column x + 3: pixels left of x = 57 are masked out
    CImageTile8 m(before);
    const CCircleInfo<TBpp8> opaque = StampRequest(255);
    ASSERT_TRUE(FillCircleStamp(&opaque, &m, CCirclePos{60.5, 60.5, 10}, masked, dx, dy));
    // Pixel 56 reads mask column 59, which is 0, and keeps its value. Pixel 60 reads column 63 and
    // takes the source at (260, 280) wrapped to (4, 24), exactly, since opacity 255 counted twice
    // is still full.
    EXPECT_EQ(m.PixelGet(56, 60), before.PixelGet(56, 60));
    EXPECT_EQ(m.PixelGet(60, 60), before.PixelGet(4, 24));
}

// With dithering every pixel is either left or written at full strength; an airbrush stamp under half a
// pixel draws nothing.
TEST(FillCircleStamp, DitherAndTinyAirbrush)
{
    const CImageTile8 before = Ramp(128, 128);
    CImageTile8 image(before);
    CCircleInfo<TBpp8> info = StampRequest(120);
    info.dither = true;
    const CMaskTexture<CImageTile8> mask;
    ASSERT_TRUE(FillCircleStamp(&info, &image, CCirclePos{64.5, 64.5, 20}, mask, 40, 0));
    int written = 0, left = 0;
    for (int y = 52; y <= 76; ++y)
        for (int x = 52; x <= 76; ++x) {
            const TBpp8 v = image.PixelGet(x, y);
            // The source 40 columns on differs by 120 modulo 251, never by 0, so an unchanged
            // value really means that the pixel was left.
            if (v == before.PixelGet(x, y))
                ++left;
            else {
                ASSERT_EQ(v, before.PixelGet((x + 40) % 128, y)) << x << "," << y;
                ++written;
            }
        }
    // The window has 625 pixels. The low limits only ask for a real mix of both outcomes and do
    // not depend on the exact dither pattern.
    EXPECT_GT(written, 50);
    EXPECT_GT(left, 50);

    CCircleInfo<TBpp8> air = StampRequest(255);
    air.airbrush = true;
    CImageTile8 tiny(before);
    // The radius is positive and the circle lies inside the image, so the request is accepted and
    // returns true although no pixel changes.
    EXPECT_TRUE(FillCircleStamp(&air, &tiny, CCirclePos{64.5, 64.5, 0.4}, mask, 40, 0));
    EXPECT_TRUE(dab_test::Same(tiny, before));
}

TEST(FillCircleStamp, MonoCopiesBits)
{
    CImageTile1 mono(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            mono.PixelSet(x, y, TBpp1(uint8_t(((x / 3) + y) & 1)));
    const CImageTile1 before(mono);
    const CCircleInfo<TBpp8> info = StampRequest(255);
    ASSERT_TRUE(
        FillCircleStamp(&info, &mono, CCirclePos{40.5, 40.5, 12}, CMaskTexture<CImageTile8>{}, 1, 60));
    // The shift of 60 rows is even and leaves the pattern as it was, so the one-column shift makes
    // the difference: it flips columns 35, 38, 41 and 44, where x + 1 starts a new group of three.
    for (int y = 35; y <= 45; ++y)
        for (int x = 35; x <= 45; ++x)
            ASSERT_TRUE(mono.PixelGet(x, y) == before.PixelGet(x + 1, y + 60)) << x << "," << y;
}

namespace {

CCircleInfo<TBpp16> FingerRequest()
{
    CCircleInfo<TBpp16> info;
    info.alpha = 65535;
    info.airbrushPower = 1.0;
    return info;
}

} // namespace

TEST(FillCircleFinger, Refusals)
{
    CImageTile16 dst(64, 64), src(64, 64), empty;
    const CCircleInfo<TBpp16> info = FingerRequest();
    const CMaskTexture<CImageTile8> mask;
    // In turn: no radius, no source, a source without size, and a circle below the image.
    EXPECT_FALSE(FillCircleFinger(&info, &dst, CCirclePos{20, 20, 0}, mask, &src, 0, 0));
    EXPECT_FALSE(FillCircleFinger(&info, &dst, CCirclePos{20, 20, 5}, mask, nullptr, 0, 0));
    EXPECT_FALSE(FillCircleFinger(&info, &dst, CCirclePos{20, 20, 5}, mask, &empty, 0, 0));
    EXPECT_FALSE(FillCircleFinger(&info, &dst, CCirclePos{20, 300, 5}, mask, &src, 0, 0));
    // Under radius 2 nothing is drawn.
    src.SetTileColor(0, 0, TBpp16(40000));
    EXPECT_TRUE(FillCircleFinger(&info, &dst, CCirclePos{20.5, 20.5, 1.9}, mask, &src, 0, 0));
    EXPECT_FALSE(dst.SomeTileColored());
}

// At the centre the density is the full 65535, which takes the source value exactly; weaker densities
// move part way. The source is read at (ox + x - trunc(cx), oy + y - trunc(cy)).
TEST(FillCircleFinger, FullDensityTakesTheSource)
{
    CImageTile16 src(200, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            src.PixelSet(x, y, TBpp16(uint16_t(x * 300 + y * 7)), 65535);
    CImageTile16 dst(200, 200);
    dst.SetTileColor(0, 0, TBpp16(1000));
    const CCircleInfo<TBpp16> info = FingerRequest();
    const CMaskTexture<CImageTile8> mask;
    // The centre truncates to (50, 60), which is the pixel that reads (30, 40): 30 x 300 + 40 x 7
    // = 9280.
    ASSERT_TRUE(FillCircleFinger(&info, &dst, CCirclePos{50.5, 60.5, 12}, mask, &src, 30, 40));
    EXPECT_EQ(dst.PixelGet(50, 60), src.PixelGet(30, 40));
    // Eight pixels out the source is (38, 40) with 11680, and the weaker density must land
    // strictly between that and the old 1000.
    const TBpp16 near = dst.PixelGet(58, 60);
    EXPECT_GT(near, 1000);
    EXPECT_LT(near, src.PixelGet(38, 40));
    // Row 47 is 13.5 from the centre, beyond the radius of 12.
    EXPECT_EQ(dst.PixelGet(50, 47), 1000);
}

// Rows whose mask row lies outside the mask stay as they were; inside, a zero mask keeps the pixel.
TEST(FillCircleFinger, MaskRowOutsideLeavesTheRow)
{
    CImageTile16 src(128, 128);
    src.SetTileColor(0, 0, TBpp16(60000));
    CImageTile8 maskImage(128, 40);
    maskImage.SetTileColor(0, 0, 255);
    CMaskTexture<CImageTile8> mask;
    mask.tile = &maskImage;
    mask.y = -30; // dab rows 30 to 69 read mask rows 0 to 39
    CImageTile16 dst(128, 128);
    dst.SetTileColor(0, 0, TBpp16(500));
    const CCircleInfo<TBpp16> info = FingerRequest();
    ASSERT_TRUE(FillCircleFinger(&info, &dst, CCirclePos{64.5, 64.5, 20}, mask, &src, 64, 64));
    // Row 70 would read mask row 40, the first one past the end. Row 75 is only 10.5 from the
    // centre while row 50 at 14.5 still changes, so it is the mask and not the falloff that keeps
    // these rows.
    EXPECT_EQ(dst.PixelGet(64, 70), 500);
    EXPECT_EQ(dst.PixelGet(64, 75), 500);
    EXPECT_GT(dst.PixelGet(64, 64), 500);
    EXPECT_GT(dst.PixelGet(64, 50), 500);
}
