/*
 * Checks FilterUnsharpMask, which moves each colour channel away from its blurred value by a
 * percentage of the difference. Small two-pixel cases pin the arithmetic at three pixel depths,
 * and a noisy image under a mask pins what has to stay untouched. A uniform image and a tile
 * border cover a blur that changes nothing and one that reads across tiles. The tests set a
 * CFilterInfo from an image, some with a rectangle or mask, before they call the filter.
 */
#include "engine/filter/unsharp_mask.h"

#include <gtest/gtest.h>

#include "tests/engine/filter/blur_reference.h"

using namespace vesk;

namespace {

// Two opaque grey pixels o, n under a rectangle of just them and sigma 1: the blurred value of the first is
// (64 o + 38 n) / 102. Picks n so that it is b.
int Neighbour(int o, int b)
{
    // Takes the lowest n that fits, dividing with the remainder dropped: o 100 and b 80 give 47,
    // since (6400 + 1786) / 102 is 80.
    for (int n = 0; n < 256; ++n)
        if ((64 * o + 38 * n) / 102 == b) return n;
    // No grey level reaches b. The caller asserts on this before it casts n to a byte.
    return -1;
}

} // namespace

TEST(UnsharpMask, AmountPushesAwayFromTheBlur)
{
    struct Case
    {
        int amount, o, b, want;
    };
    // want is o + (o - b) x amount / 100, held to 0..255: 250 + 50 stops at 255, 10 - 20 at 0. At
    // 50 percent a difference of one level gives a half, dropped towards zero for both signs;
    // rounding down would turn 100 - 0.5 into 99.
    const Case cases[] = {
        {100, 100, 80, 120}, {100, 250, 200, 255}, {100, 10, 30, 0},
        {50, 101, 100, 101}, {50, 100, 101, 100},  {0, 100, 80, 100},
    };
    for (const Case& c : cases) {
        const int n = Neighbour(c.o, c.b);
        ASSERT_GE(n, 0);
        const NRECT r(0, 0, 2, 1);
        CImageTile32 img(4, 1);
        img.PixelSet(0, 0, TBpp32(uint8_t(c.o), uint8_t(c.o), uint8_t(c.o), 255));
        img.PixelSet(1, 0, TBpp32(uint8_t(n), uint8_t(n), uint8_t(n), 255));
        // Columns 2 and 3 are never written and lie outside the rectangle, so they must not weigh
        // in the blur.
        CImageTile8 img8(4, 1);
        img8.PixelSet(0, 0, uint8_t(c.o));
        img8.PixelSet(1, 0, uint8_t(n));
        CImageTile64 img64(4, 1);
        img64.AllocTile(0, 0)->PixelSetNC(0, 0, TBpp64(uint16_t(c.o), 0, 0, 65535));
        img64.AllocTile(0, 0)->PixelSetNC(1, 0, TBpp64(uint16_t(n), 0, 0, 65535));
        CFilterInfo info;
        info.Set(&img, nullptr);
        info.SetRect(&r);
        FilterUnsharpMask(&info, &img, 1.0, c.amount);
        FilterUnsharpMask(&info, &img8, 1.0, c.amount);
        EXPECT_EQ(img.PixelGet(0, 0), TBpp32(uint8_t(c.want), uint8_t(c.want), uint8_t(c.want), 255))
            << c.amount << " " << c.o << " " << c.b;
        EXPECT_EQ(img8.PixelGet(0, 0), c.want) << c.amount << " " << c.o << " " << c.b;
        if (c.want != 255) { // the 64-bit channel does not clamp at 255
            FilterUnsharpMask(&info, &img64, 1.0, c.amount);
            EXPECT_EQ(img64.PixelGet(0, 0).b, c.want) << c.amount << " " << c.o << " " << c.b;
        }
    }
}

TEST(UnsharpMask, AlphaAndUnmaskedPixelsNeverChange)
{
    std::mt19937 rng(5);
    blur_ref::TPlane<TBpp32> plane(260, 140);
    for (auto& p : plane.px)
        p = blur_ref::RandomPixel<TBpp32>(rng);
    CImageTile32 src;
    blur_ref::ToTiles(plane, src);
    // Columns from 130 on are never written, which leaves three bands: full, 90 and unmasked.
    CImageTile8 mask(260, 140);
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 130; ++x)
            mask.PixelSet(x, y, uint8_t(x < 60 ? 255 : 90));
    for (double sigma : {2.0, 10.0}) {
        CImageTile32 img(src);
        CFilterInfo info;
        info.Set(&img, 0, 0, &mask, nullptr);
        FilterUnsharpMask(&info, &img, sigma, 300);
        int changed = 0;
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 260; ++x) {
                const TBpp32 a = img.PixelGet(x, y), b = src.PixelGet(x, y);
                ASSERT_EQ(a.a, b.a);
                if (x >= 130) {
                    ASSERT_EQ(a, b) << x << "," << y;
                }
                changed += !(a == b);
            }
        // Without this count a filter that did nothing would pass the checks above.
        EXPECT_GT(changed, 1000) << sigma;
    }
}

TEST(UnsharpMask, UniformOpaqueImageIsUnchanged)
{
    CImageTile32 img(300, 200);
    img.Fill(TBpp32(40, 90, 200, 255));
    CFilterInfo info;
    info.Set(&img, nullptr);
    FilterUnsharpMask(&info, &img, 3.0, 150);
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 7)
            ASSERT_EQ(img.PixelGet(x, y), TBpp32(40, 90, 200, 255));
}

// Two absent uniform tiles meeting at x = 128: the edge is sharpened on both sides, at every depth.
TEST(UnsharpMask, EdgeAcrossATileBorderSharpensBothSides)
{
    CImageTile8 img8(256, 128);
    img8.SetTileColor(0, 0, 150);
    img8.SetTileColor(1, 0, 60);
    CImageTile32 img32(256, 128);
    img32.SetTileColor(0, 0, TBpp32(150, 150, 150, 255));
    img32.SetTileColor(1, 0, TBpp32(60, 60, 60, 255));
    CFilterInfo info;
    info.Set(&img8, nullptr);
    FilterUnsharpMask(&info, &img8, 2.0, 100);
    FilterUnsharpMask(&info, &img32, 2.0, 100);
    EXPECT_GT(img8.PixelGet(127, 64), 150);
    EXPECT_LT(img8.PixelGet(128, 64), 60);
    // Column 20 is 108 pixels from the edge, far out of reach of sigma 2, so blur and pixel agree
    // there.
    EXPECT_EQ(img8.PixelGet(20, 64), 150);
    EXPECT_EQ(img32.PixelGet(127, 64).g, img8.PixelGet(127, 64));
    EXPECT_EQ(img32.PixelGet(128, 64).g, img8.PixelGet(128, 64));
}
