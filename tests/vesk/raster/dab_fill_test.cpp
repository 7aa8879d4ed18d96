/*
 * Exercises the round dab fill on tiled images at 1, 8, 16, 32 and 64 bits per pixel, from whole
 * dabs down to single rows. Expected values are worked out by hand for interior pixels, mask
 * offsets and blend modes, or taken from a second road that must agree: the plain disc fill, the
 * single-thread fill, the pixel-by-pixel row form or the library's composite. Pairs of images
 * start with equal contents, take the same dab by two roads and are compared as flat lists of
 * pixel words. Tile presence and edit counts are checked apart from the pixels, because an absent
 * tile reads as its uniform value. Tests that change the global thread limit save it first and put
 * it back at the end.
 */
#include "vesk/raster/dab_fill.h"

#include "vesk/blend/blend_formula_da.h"
#include "vesk/raster/halftone.h"
#include "vesk/runtime/task.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <type_traits>
#include <vector>

using namespace vesk;

namespace {

// Flattens the image row by row into one word per pixel, so two images compare with a single ==.
// An absent tile and a present tile of the same value give the same words, so a test that cares
// about allocation must look at the tile pointers as well.
template <class TImg> std::vector<uint64_t> Dump(const CImageTile<TImg>& img)
{
    std::vector<uint64_t> out;
    out.reserve(size_t(img.width) * img.height);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            out.push_back(tile_detail::Word(img.PixelGet(x, y)));
    return out;
}

// Counts allocated tiles by their pointers; a tile that has just a uniform colour is absent and
// does not count.
template <class TImg> int PresentTiles(const CImageTile<TImg>& img)
{
    int n = 0;
    for (int i = 0; i < img.tileCount; ++i)
        n += img.tiles[i] != nullptr;
    return n;
}

// 1 wholly inside, -1 wholly outside, 0 near the rim (a tenth of a pixel of slack both ways).
int Classify(int px, int py, double cx, double cy, double r)
{
    // Tests the four corners of the pixel square. With r = 19.7 a corner counts as inside below
    // distance 19.5 and as outside above 19.9; one in between counts as neither and sends the
    // pixel to the rim class.
    int in = 0, out = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const double ex = px + dx - cx, ey = py + dy - cy, d2 = ex * ex + ey * ey;
            in += d2 < (r - 0.2) * (r - 0.2);
            out += d2 > (r + 0.2) * (r + 0.2);
        }
    // A pixel whose corners all lie outside may still contain the nearest point of the disc.
    const double nx = std::clamp(cx, double(px), px + 1.0), ny = std::clamp(cy, double(py), py + 1.0);
    // The clamp gives the point of the pixel square nearest to the centre, which is the centre
    // itself when the pixel contains it. This catches a tiny disc lying wholly between the four
    // corners.
    const bool far = (nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) > (r + 0.2) * (r + 0.2);
    // A disc is convex, so four corners inside put the whole pixel inside. Four corners outside
    // are not enough for -1; the nearest point must be outside too.
    return in == 4 ? 1 : out == 4 && far ? -1 : 0;
}

// Stands for "no mask, no pattern". It is a named object, so the tests can also bind a const
// reference to it when they choose between it and a real mask.
const CDabMask kNoMask{};

} // namespace

// Both entry points run on the same image, so a tile created by either one would show in the count
// at the end.
TEST(FillCircleTiled, RefusedDabsWriteNothing)
{
    // NaN makes each ordered comparison false, so a refusal written as radius <= 0 would let it
    // through. It is tried both as radius and as centre.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The last two have a valid radius but miss the 200 x 200 image: the disc at x = -30 ends at
    // -25, and the one at y = 400 starts at 395.
    const CCirclePos cases[] = {{50, 50, 0},  {50, 50, -2}, {50, 50, nan},
                                {nan, 50, 5}, {-30, 50, 5}, {50, 400, 5}};
    for (const CCirclePos& pos : cases) {
        CImageTile64 img(200, 200);
        CCircleInfo<TBpp64> info;
        info.color = TBpp64(1, 2, 3, 65535);
        EXPECT_FALSE(FillCircleTiled(&info, &img, pos, kNoMask));
        EXPECT_FALSE(FillCircle_MT(&info, &img, pos, kNoMask));
        EXPECT_EQ(PresentTiles(img), 0);
    }
    CImageTile8 img(16, 16);
    // The cast gives the null pointer a pixel type, which a bare nullptr does not carry.
    EXPECT_FALSE(FillCircleTiled(static_cast<const CCircleInfo<TBpp8>*>(nullptr), &img, {8, 8, 4}, kNoMask));
}

// A dab across a tile boundary: interior pixels get exactly the dab's alpha on every depth, pixels beyond
// the rim stay untouched, and both tiles are created.
TEST(FillCircleTiled, InteriorGetsExactlyTheAlphaOnEveryDepth)
{
    // The disc spans x 101.6 to 141.0 and y 20.9 to 60.3, so it crosses the tile edge at 128 and
    // stays in the first tile row. Hence the two tiles expected below.
    const double cx = 121.3, cy = 40.6, r = 19.7;
    CImageTile8 i8(256, 128);
    CImageTile16 i16(256, 128);
    CImageTile32 i32(256, 128);
    CImageTile64 i64(256, 128), full64(256, 128);
    CCircleInfo<TBpp8> p8;
    p8.color = 255;
    p8.alpha = 77;
    CCircleInfo<TBpp16> p16;
    p16.color = 65535;
    p16.alpha = 40000;
    CCircleInfo<TBpp32> p32;
    p32.color = TBpp32(10, 20, 30, 255);
    p32.alpha = 77;
    CCircleInfo<TBpp64> p64;
    p64.color = TBpp64(1000, 2000, 3000, 65535);
    p64.alpha = 40000;
    CCircleInfo<TBpp64> f64 = p64;
    f64.alpha = 65535;
    ASSERT_TRUE(FillCircleTiled(&p8, &i8, {cx, cy, r}, kNoMask));
    ASSERT_TRUE(FillCircleTiled(&p16, &i16, {cx, cy, r}, kNoMask));
    ASSERT_TRUE(FillCircleTiled(&p32, &i32, {cx, cy, r}, kNoMask));
    ASSERT_TRUE(FillCircleTiled(&p64, &i64, {cx, cy, r}, kNoMask));
    ASSERT_TRUE(FillCircleTiled(&f64, &full64, {cx, cy, r}, kNoMask));
    EXPECT_EQ(PresentTiles(i8), 2);
    EXPECT_EQ(PresentTiles(i64), 2);

    int interior = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x) {
            const int k = Classify(x, y, cx, cy, r);
            if (k == 1) {
                ++interior;
                // Full colour times the opacity over 0: 255 * 77 / 255 = 77, and likewise 65535 *
                // 40000 / 65535 = 40000 on 16 bits.
                ASSERT_EQ(i8.PixelGet(x, y), 77) << x << "," << y;
                ASSERT_EQ(i16.PixelGet(x, y), 40000) << x << "," << y;
                // Over a fully transparent pixel the colour channels arrive unscaled and the
                // opacity goes to the alpha alone, giving (10, 20, 30, 77). The 64-bit case below
                // follows the same rule.
                ASSERT_EQ(i32.PixelGet(x, y).Word(), TBpp32(10, 20, 30, 77).Word()) << x << "," << y;
                ASSERT_EQ(i64.PixelGet(x, y).Word(), TBpp64(1000, 2000, 3000, 40000).Word()) << x << "," << y;
                ASSERT_EQ(full64.PixelGet(x, y).a, 65535) << x << "," << y;
            } else if (k == -1) {
                ASSERT_EQ(i8.PixelGet(x, y), 0) << x << "," << y;
                ASSERT_EQ(i64.PixelGet(x, y).Word(), 0u) << x << "," << y;
            } else {
                // Rim pixels have partial coverage that depends on the sampling, so only the upper
                // bound is checked: coverage may lower the opacity but not raise it.
                ASSERT_LE(i8.PixelGet(x, y), 77);
                ASSERT_LE(i64.PixelGet(x, y).a, 40000);
            }
        }
    // The disc's area is about 1219 pixels. The bound proves that the exact checks above really
    // ran and that the classifier did not put nearly everything on the rim.
    EXPECT_GT(interior, 1000);
}

// Small dabs are sub-sampled everywhere on the grid the plain disc fill uses, so both give the same
// pixels; full coverage keeps a full 16-bit opacity.
TEST(FillCircleTiled, SmallDabSharesThePlainDiscCoverage)
{
    // The second dab spans x 123.6 to 129.6 and so crosses the tile edge at 128, where the tiled
    // fill has to carry its sample grid on into the next tile.
    for (const CCirclePos pos :
         {CCirclePos{5.3, 6.1, 2.5}, CCirclePos{126.6, 3.2, 3.0}, CCirclePos{7, 7, 1.2}}) {
        CImage8 plain(140, 16);
        plain.Fill(TBpp8(0));
        CImageTile8 tiled(140, 16);
        CCircleInfo<TBpp8> info;
        info.color = 200;
        info.alpha = 180;
        info.oversample = 4;
        // Both fills take the same info and position; the only difference left is the tiled
        // storage.
        ASSERT_TRUE(FillCircle8(&info, &plain, pos));
        ASSERT_TRUE(FillCircleTiled(&info, &tiled, pos, kNoMask));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 140; ++x)
                ASSERT_EQ(tiled.PixelGet(x, y), plain.PixelGet(x, y)) << pos.x << ": " << x << "," << y;
    }
    CImageTile64 deep(16, 16);
    CCircleInfo<TBpp64> info;
    info.color = TBpp64(0, 0, 0, 65535);
    // Pixel (7, 7) covers 7 to 8 on both axes, and its farthest corner lies 1.41 from the centre
    // (8, 8), within the radius of 2. By symmetry the same holds for pixel (8, 8).
    ASSERT_TRUE(FillCircleTiled(&info, &deep, {8, 8, 2}, kNoMask));
    EXPECT_EQ(deep.PixelGet(7, 7).a, 65535); // every sample inside: full, not 65533
    EXPECT_EQ(deep.PixelGet(8, 8).a, 65535);
}

// The mask: an absent tile of 0 leaves its part unpainted, an absent tile of 128 halves the opacity, a
// present tile scales pixel by pixel, and the mask offset moves it. Reading it advances no count.
TEST(FillCircleTiled, MaskSpansScaleTheOpacity)
{
    CImageTile8 mask(300, 128); // tile 2 holds mask x 256 ... 299 only
    // Tile 0 is left as created: absent with value 0.
    mask.SetTileColor(1, 0, 128);
    CImage8* t = mask.AllocTile(2, 0);
    ASSERT_NE(t, nullptr);
    // The whole tile is filled, also its columns past the mask's width of 300. A read that went by
    // the tile instead of the width would find 88 at mask x 300 (column 44) and paint there.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            t->PixelSet(x, y, TBpp8(x * 2));
    // Taken after the mask is set up, so any later difference comes from reading it.
    const std::vector<uint64_t> counts = mask.editCounts;

    CDabMask m;
    m.tile = &mask;
    m.x = 10; // canvas x maps to mask x + 10
    CImageTile8 img(384, 128);
    CCircleInfo<TBpp8> info;
    info.color = 255;
    // The dab covers x 10 to 370 on row 64, so the pixels probed below lie well inside the disc
    // and the mask alone decides their value.
    ASSERT_TRUE(FillCircleTiled(&info, &img, {190, 64, 180}, m));
    EXPECT_EQ(mask.editCounts, counts);
    EXPECT_EQ(img.PixelGet(100, 64), 0);                // mask x 110: tile 0, uniform 0
    EXPECT_EQ(img.PixelGet(117, 64), 0);                // mask x 127
    EXPECT_EQ(img.PixelGet(118, 64), 128);              // mask x 128: uniform 128
    EXPECT_EQ(img.PixelGet(245, 64), 128);              // mask x 255
    EXPECT_EQ(img.PixelGet(246, 64), 0);                // mask x 256: value 0
    EXPECT_EQ(img.PixelGet(250, 64), div255(255 * 8));  // mask x 260: value 8
    // Mask x 295 is column 39 of tile 2, which holds 39 * 2 = 78.
    EXPECT_EQ(img.PixelGet(285, 64), div255(255 * 78)); // mask x 295
    EXPECT_EQ(img.PixelGet(290, 64), 0);                // mask x 300: outside, though inside its tile
    EXPECT_EQ(img.PixelGet(350, 64), 0);

    // Const reads of the mask.
    TBpp8 v = 9;
    // An absent tile returns null and stores its uniform value in v. The 9 that v starts with
    // matches no expected result, so a missing store would show.
    EXPECT_EQ(PixelAddressOrValue(mask, 130, 5, &v), nullptr);
    EXPECT_EQ(v, 128);
    // A present tile returns the pixel's address: mask x 260 is column 4, value 8.
    const TBpp8* p = PixelAddressOrValue(mask, 260, 5, &v);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 8);
    // Outside the image the result is null with value 0, so a caller reads it just like an absent
    // zero tile.
    EXPECT_EQ(PixelAddressOrValue(mask, -1, 5, &v), nullptr);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(mask.editCounts, counts);
}

// The falloff is checked by its shape and not by exact values: nothing at or past the radius,
// something inside, and no increase from the centre outwards.
TEST(FillCircleTiled, AirbrushFadesAndStopsAtTheRadius)
{
    // One radius in the range of the small sub-sampled dabs and one well above it.
    for (double r : {2.5, 40.0}) {
        CImageTile8 img(128, 128);
        CCircleInfo<TBpp8> info;
        info.color = 255;
        info.airbrush = true;
        ASSERT_TRUE(FillCircleTiled(&info, &img, {64, 64, r}, kNoMask));
        int painted = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                // Distance is taken from the pixel's centre. A pixel whose centre lies on the
                // radius or beyond must stay 0, even if one of its corners reaches into the disc.
                const double ex = x + 0.5 - 64, ey = y + 0.5 - 64;
                if (ex * ex + ey * ey >= r * r) {
                    ASSERT_EQ(img.PixelGet(x, y), 0) << r << ": " << x << "," << y;
                }
                painted += img.PixelGet(x, y) != 0;
            }
        EXPECT_GT(painted, 0);
        // Density falls from the centre outward along a row.
        for (int x = 64; x + 1 < 64 + int(r); ++x)
            ASSERT_GE(img.PixelGet(x, 64), img.PixelGet(x + 1, 64)) << r << ": " << x;
    }
}

// With dither the opacity decides how many pixels are painted and not how strongly each one is.
TEST(FillCircleTiled, DitherPaintsFullyOrNotAtAll)
{
    CImageTile16 img(64, 64);
    CCircleInfo<TBpp16> info;
    info.color = 50000;
    info.alpha = 30000;
    info.dither = true;
    ASSERT_TRUE(FillCircleTiled(&info, &img, {32, 32, 20}, kNoMask));
    int painted = 0, blank = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const TBpp16 v = img.PixelGet(x, y);
            // A painted pixel holds the full colour 50000. An ordinary blend at opacity 30000
            // would leave about 22888 instead, and fails here.
            ASSERT_TRUE(v == 0 || v == 50000) << x << "," << y << " " << v;
            (v ? painted : blank)++;
        }
    // The disc has about 1257 pixels and the opacity is about 46 percent, so some hundreds are
    // expected; the bound leaves wide room for the pattern.
    EXPECT_GT(painted, 100);
    EXPECT_GT(blank, 100);
}

// Max blend never lowers a pixel and raises it to the dab's value, colour times alpha, on 8 and 16 bits.
TEST(FillCircleTiled, MaxBlendRaisesToTheDabValue)
{
    // The two preset pixels lie on either side of the dab's value 200 * 128 / 255 = 100: the 250
    // must stay and the 20 must rise to 100.
    CImageTile8 i8(64, 64);
    i8.PixelSet(30, 30, TBpp8(250));
    i8.PixelSet(31, 30, TBpp8(20));
    CCircleInfo<TBpp8> p8;
    p8.color = 200;
    p8.alpha = 128;
    p8.maxBlend = true;
    ASSERT_TRUE(FillCircleTiled(&p8, &i8, {32, 32, 20}, kNoMask));
    EXPECT_EQ(i8.PixelGet(30, 30), 250);
    EXPECT_EQ(i8.PixelGet(31, 30), 200 * 128 / 255);
    EXPECT_EQ(i8.PixelGet(32, 32), 200 * 128 / 255);
    // max(100, 100) is 100 again, whereas an ordinary blend would move the pixel further towards
    // 200.
    ASSERT_TRUE(FillCircleTiled(&p8, &i8, {32, 32, 20}, kNoMask)); // a second dab changes nothing inside
    EXPECT_EQ(i8.PixelGet(32, 32), 200 * 128 / 255);

    CImageTile16 i16(64, 64);
    i16.PixelSet(30, 30, TBpp16(60000), 65535);
    CCircleInfo<TBpp16> p16;
    p16.color = 40000;
    p16.alpha = 32768;
    p16.maxBlend = true;
    ASSERT_TRUE(FillCircleTiled(&p16, &i16, {32, 32, 20}, kNoMask));
    EXPECT_EQ(i16.PixelGet(30, 30), 60000);
    // 40000 * 32768 / 65535 is 20000 after truncation; the 60000 checked above is already higher
    // and so is kept.
    EXPECT_EQ(i16.PixelGet(32, 32), uint64_t(40000) * 32768 / 65535);
}

// The pattern multiplies the opacity on 8 bits; the colour fill ignores it.
TEST(FillCircleTiled, PatternScalesSingleChannelOnly)
{
    // The pattern is two pixels wide and repeats over the canvas: even x reads 255 and odd x reads
    // 51, hence the two probes at 32 and 33.
    CImage8 pattern(2, 1);
    pattern.PixelSet(0, 0, TBpp8(255));
    pattern.PixelSet(1, 0, TBpp8(51));
    CDabMask m;
    m.pattern = &pattern;
    CImageTile8 i8(64, 64);
    CCircleInfo<TBpp8> p8;
    p8.color = 255;
    ASSERT_TRUE(FillCircleTiled(&p8, &i8, {32, 32, 20}, m));
    EXPECT_EQ(i8.PixelGet(32, 32), 255);
    EXPECT_EQ(i8.PixelGet(33, 32), 51);

    CImageTile32 i32(64, 64), plain32(64, 64);
    CCircleInfo<TBpp32> p32;
    p32.color = TBpp32(0, 0, 255, 255);
    p32.alpha = 100;
    ASSERT_TRUE(FillCircleTiled(&p32, &i32, {32, 32, 20}, m));
    ASSERT_TRUE(FillCircleTiled(&p32, &plain32, {32, 32, 20}, kNoMask));
    // The colour dab with the pattern must equal one painted without any mask, pixel for pixel.
    EXPECT_EQ(Dump(i32), Dump(plain32));
}

// Mixing moves the alpha towards the colour's instead of accumulating it.
TEST(FillCircleMixTiled, AlphaMovesTowardsTheColour)
{
    CImageTile64 mix(64, 64), over(64, 64);
    // Both images start opaque. An ordinary composite can only leave such an alpha at 65535, so
    // any drop comes from the mixing.
    for (CImageTile64* img : {&mix, &over})
        img->Fill(TBpp64(0, 0, 65535, 65535));
    CCircleInfo<TBpp64> info;
    info.color = TBpp64(65535, 0, 0, 16384);
    ASSERT_TRUE(FillCircleMixTiled(&info, &mix, {32, 32, 20}, kNoMask));
    ASSERT_TRUE(FillCircleTiled(&info, &over, {32, 32, 20}, kNoMask));
    // At full coverage and opacity the alpha arrives at the colour's own 16384.
    EXPECT_EQ(mix.PixelGet(32, 32).a, 16384);
    EXPECT_EQ(over.PixelGet(32, 32).a, 65535);
    // Over an opaque destination both forms weight the colour by 16384 / 65535, so the channel
    // agrees and the alpha alone tells them apart.
    EXPECT_EQ(mix.PixelGet(32, 32).b, over.PixelGet(32, 32).b);
    EXPECT_GT(mix.PixelGet(32, 32).b, 0);
}

// On one bit a pixel is on or off, so coverage cannot be partial; the test covers the span road,
// the mask threshold, the ignored anti-aliasing flag and clearing.
TEST(FillCircleTiled, OneBitDiscs)
{
    // Without a mask: whole spans of the aliased disc.
    CImageTile1 plain(64, 64);
    CCircleInfo<TBpp1> info;
    info.color = 1;
    ASSERT_TRUE(FillCircleTiled(&info, &plain, {32, 32, 10}));
    EXPECT_EQ(plain.PixelGet(32, 32), 1);
    // The aliased disc includes the pixel exactly one radius left of the centre: 32 - 10 = 22.
    EXPECT_EQ(plain.PixelGet(22, 32), 1);
    EXPECT_EQ(plain.PixelGet(20, 32), 0);
    EXPECT_EQ(plain.PixelGet(32, 21), 0); // d = 100 - 121 < 0 on that row

    // Through a mask: on where the mask is 128 or more; anti-aliasing is not read.
    CImageTile8 mask(64, 64);
    // One below the threshold of 128, so the masked disc must set nothing.
    mask.SetTileColor(0, 0, 127);
    CDabMask m;
    m.tile = &mask;
    CImageTile1 masked(64, 64), aa(64, 64), hard(64, 64);
    ASSERT_TRUE(FillCircleTiled(&info, &masked, {32, 32, 10}, m));
    EXPECT_EQ(masked.PixelGet(32, 32), 0);
    // This disc uses the default antiAlias and the next one turns it off; equal dumps show that
    // the flag has no effect here.
    ASSERT_TRUE(FillCircleTiled(&info, &aa, {32.4, 31.7, 10.3}, kNoMask));
    info.antiAlias = false;
    ASSERT_TRUE(FillCircleTiled(&info, &hard, {32.4, 31.7, 10.3}, kNoMask));
    EXPECT_EQ(Dump(aa), Dump(hard));
    EXPECT_EQ(aa.PixelGet(32, 32), 1);

    // Colour 0 clears.
    info.color = 0;
    // The smaller disc clears the middle of the radius-10.3 disc already there. Pixel (32, 41)
    // lies about 9 to 10 below the centre, outside radius 5 but inside 10.3, so it keeps its 1.
    ASSERT_TRUE(FillCircleTiled(&info, &aa, {32.4, 31.7, 5}, kNoMask));
    EXPECT_EQ(aa.PixelGet(32, 32), 0);
    EXPECT_EQ(aa.PixelGet(32, 41), 1);
}

// The limit itself belongs to the threaded road. The choice must follow the radius, so the centre
// is left at 0.
TEST(FillCircle_MT, ChosenFromRadius256)
{
    EXPECT_TRUE(UseFillCircleMT({0, 0, 256}));
    EXPECT_FALSE(UseFillCircleMT({0, 0, 255.9}));
}

// The row bands over worker threads give the single-thread result bit for bit, for every depth and
// with mask, pattern, airbrush and dither; a 10-row box leaves some of the 8 bands empty.
TEST(FillCircle_MT, EqualsTheSingleThreadFillBitForBit)
{
    // The limit is global to the process, so it has to be restored for the tests that follow.
    const int prevMax = g_maxThread.load();
    NSetMaxThread(8);
    CImageTile8 mask(700, 700);
    for (int r = 0; r < mask.rows; ++r)
        for (int c = 0; c < mask.cols; ++c)
            if ((r + c) % 3 == 0) {
                // Every third tile along a row is present with varying pixels and the others are
                // uniform, so bands meet both kinds of mask tile, often within one row.
                if (CImage8* t = mask.AllocTile(c, r))
                    for (int y = 0; y < 128; ++y)
                        for (int x = 0; x < 128; ++x)
                            t->PixelSet(x, y, TBpp8((x * 7 + y * 3 + c) & 255));
            } else {
                // At most 5 * 40 + 5 * 10 = 250 on this 6 x 6 grid, so the value fits in 8 bits.
                mask.SetTileColor(c, r, TBpp8(r * 40 + c * 10));
            }
    // Neither 5 nor 3 divides the tile size of 128, so a band or tile that restarted the pattern
    // at its own origin would give other pixels. The largest value is 120 + 108 + 22 = 250.
    CImage8 pattern(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            pattern.PixelSet(x, y, TBpp8(120 + 27 * x + 11 * y));
    CDabMask withMask;
    withMask.tile = &mask;
    // The offsets are not whole tiles, so mask tile edges fall inside destination tiles. Canvas x
    // 0 to 6 map to negative mask x, where nothing is painted.
    withMask.x = -7;
    withMask.y = 13;
    withMask.pattern = &pattern;

    struct Case
    {
        CCirclePos pos;
        bool airbrush, dither, masked, antiAlias;
    };
    // The third and fourth flags are masked and antiAlias. The fourth dab is the one with 10 rows,
    // y 95 to 105; the last has its centre left of the image and runs past the bottom, so its box
    // is clipped on two sides.
    const Case cases[] = {
        {{351.3, 340.8, 300.5}, false, false, false, true}, {{351.3, 340.8, 300.5}, true, false, true, true},
        {{300.0, 300.0, 280.0}, false, true, true, false},  {{200.5, 100, 5}, false, false, true, true},
        {{-50.2, 650.7, 290}, true, true, false, true},
    };
    for (const Case& c : cases) {
        const CDabMask& m = c.masked ? withMask : kNoMask;
        // The info is taken by value, so the flags set here do not reach the caller's copy. A
        // failing ASSERT returns from this lambda only: the other depths still run and the thread
        // limit is still restored.
        auto check = [&](auto info, auto one, auto two, const char* what, bool mix) {
            info.airbrush = c.airbrush;
            info.dither = c.dither;
            info.antiAlias = c.antiAlias;
            if (mix) {
                // The mixing fills are called for the 64-bit image alone; the constexpr test keeps
                // the other depths from instantiating the calls.
                if constexpr (std::is_same_v<decltype(one), CImageTile64*>) {
                    ASSERT_TRUE(FillCircleMixTiled(&info, one, c.pos, m));
                    ASSERT_TRUE(FillCircleMix_MT(&info, two, c.pos, m));
                }
            } else {
                ASSERT_TRUE(FillCircleTiled(&info, one, c.pos, m));
                ASSERT_TRUE(FillCircle_MT(&info, two, c.pos, m));
            }
            ASSERT_EQ(Dump(*one), Dump(*two)) << what << " r " << c.pos.radius;
        };
        {
            CImageTile8 a(700, 700), b(700, 700);
            CCircleInfo<TBpp8> i;
            i.color = 201;
            i.alpha = 230;
            check(i, &a, &b, "8", false);
        }
        {
            CImageTile16 a(700, 700), b(700, 700);
            CCircleInfo<TBpp16> i;
            i.color = 50001;
            i.screen = true;
            check(i, &a, &b, "16", false);
        }
        {
            CImageTile32 a(700, 700), b(700, 700);
            // A partly transparent start makes the composite work on both alphas instead of merely
            // copying the colour.
            a.Fill(TBpp32(9, 9, 9, 100));
            b.Fill(TBpp32(9, 9, 9, 100));
            CCircleInfo<TBpp32> i;
            i.color = TBpp32(200, 100, 50, 220);
            check(i, &a, &b, "32", false);
        }
        {
            CImageTile64 a(700, 700), b(700, 700);
            CCircleInfo<TBpp64> i;
            i.color = TBpp64(60000, 100, 5000, 50000);
            i.alpha = 50000;
            check(i, &a, &b, "64", false);
            // Runs on the images left by the fill before it, so the mix starts from painted pixels
            // and not from empty tiles.
            check(i, &a, &b, "64 mix", true);
        }
        {
            CImageTile1 a(700, 700), b(700, 700);
            CCircleInfo<TBpp1> i;
            i.color = 1;
            check(i, &a, &b, "1", false);
        }
    }
    NSetMaxThread(prevMax);
}

// The bands create the tiles the disc reaches and advance their counts; the corners of the box, outside
// the disc, stay absent with their counts.
TEST(FillCircle_MT, CountsOfTouchedTilesAdvance)
{
    CImageTile64 img(1024, 1024);
    const std::vector<uint64_t> before = img.editCounts;
    CCircleInfo<TBpp64> info;
    info.color = TBpp64(1, 2, 3, 65535);
    // Radius 300 is above the limit of 256. The disc spans 212 to 812 on both axes, which is tiles
    // 1 to 6.
    ASSERT_TRUE(FillCircle_Auto(&info, &img, {512, 512, 300}, kNoMask));
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c) {
            const int i = r * img.cols + c;
            // Tile (1, 1) ends at (256, 256), about 362 from the centre, so the disc misses it.
            // Its neighbour (2, 1) comes as near as (384, 256), about 286 away, and is reached.
            const bool corner = (c == 1 || c == 6) && (r == 1 || r == 6);
            EXPECT_EQ(img.tiles[i] != nullptr, !corner) << c << "," << r;
            if (corner) {
                EXPECT_EQ(img.editCounts[size_t(i)], before[size_t(i)]) << c << "," << r;
            } else {
                EXPECT_GT(img.editCounts[size_t(i)], before[size_t(i)]) << c << "," << r;
            }
        }
    EXPECT_EQ(img.editCounts[0], before[0]); // tile (0, 0) lies outside the box
}

namespace {

// Tells whether two pixels look different. With alpha 0 on both sides the colour channels cannot
// be seen, so they are ignored; depths without alpha compare the whole value.
template <class P> bool Visible(P v, P w)
{
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        return v.a == 0 && w.a == 0 ? false : !(v == w);
    else
        return tile_detail::Word(v) != tile_detail::Word(w);
}

// One dab into an image of absent tiles of value u and into the same image with every tile present: the
// first holds a tile exactly where the second changed a pixel visibly, the same pixels, and the counts of
// its absent tiles are unchanged.
template <class TImg>
void CheckTilesOnlyWhereChanged(const char* what, typename CImageTile<TImg>::P u,
                                const CCircleInfo<typename CImageTile<TImg>::P>& info, const CCirclePos& pos,
                                const CDabMask& mask, bool mix = false)
{
    using P = typename CImageTile<TImg>::P;
    // The grid is 8 x 6 tiles, and the last column and row are cut by the image's edge. The full
    // image is the judge: with all its tiles present, a write there never depends on a decision to
    // allocate.
    CImageTile<TImg> sparse(900, 700), full(900, 700);
    sparse.Fill(u);
    full.Fill(u);
    for (int r = 0; r < full.rows; ++r)
        for (int c = 0; c < full.cols; ++c)
            ASSERT_NE(full.AllocTile(c, r), nullptr);
    // Taken after the fill with u, which may itself advance the counts.
    const std::vector<uint64_t> before = sparse.editCounts;
    // Mixing is wired up for 64 bits alone, so mix = true with another depth would paint neither
    // image.
    if constexpr (std::is_same_v<TImg, CImage64>) {
        if (mix) {
            ASSERT_TRUE(FillCircleMix_Auto(&info, &sparse, pos, mask)) << what;
            ASSERT_TRUE(FillCircleMix_Auto(&info, &full, pos, mask)) << what;
        }
    }
    if (!mix) {
        ASSERT_TRUE(FillCircle_Auto(&info, &sparse, pos, mask)) << what;
        ASSERT_TRUE(FillCircle_Auto(&info, &full, pos, mask)) << what;
    }
    for (int r = 0; r < full.rows; ++r)
        for (int c = 0; c < full.cols; ++c) {
            bool changed = false;
            // The bounds are cut to the image, since the last tiles reach beyond it.
            for (int y = r * 128; y < std::min((r + 1) * 128, full.height); ++y)
                for (int x = c * 128; x < std::min((c + 1) * 128, full.width); ++x) {
                    const P a = sparse.PixelGet(x, y), b = full.PixelGet(x, y);
                    changed |= Visible(b, u);
                    ASSERT_FALSE(Visible(a, b)) << what << " at " << x << "," << y;
                }
            const size_t i = size_t(r) * size_t(full.cols) + size_t(c);
            // The check works both ways: a tile created without a visible change fails, and so
            // does a changed tile left absent.
            ASSERT_EQ(sparse.tiles[i] != nullptr, changed) << what << " tile " << c << "," << r;
            if (!changed) {
                ASSERT_EQ(sparse.editCounts[i], before[i]) << what << " tile " << c << "," << r;
            }
        }
}

} // namespace

// Writes that change nothing allocate nothing, on both roads: the box corners of a large dab, colours of
// alpha 0 or 1 where they leave the pixels as they are (a transparent pixel that stays transparent
// included), masks of 0, values that do not raise a max blend.
TEST(FillCircle_Auto, CreatesTilesOnlyWhereTheDabChangesThem)
{
    const int prevMax = g_maxThread.load();
    NSetMaxThread(8);
    CImageTile8 mask(900, 700);
    // Leaves four kinds of mask tile: full, half, one that is 0 on its left side and 255 on its
    // right, and absent zero tiles. The small dab lies in tiles (3, 2) and (3, 3), so the masked
    // run must create the first and leave the second absent.
    mask.SetTileColor(2, 2, 255);
    mask.SetTileColor(3, 2, 128);
    if (CImage8* t = mask.AllocTile(2, 3))
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                t->PixelSet(x, y, TBpp8(x < 64 ? 0 : 255));
    CDabMask masked;
    masked.tile = &mask;
    const TBpp64 opaque64(20000, 30000, 40000, 65535), clear64;
    const TBpp32 opaque32(20, 30, 40, 255), clear32;
    // One radius on each side of the limit of 256, so that both the single-thread and the threaded
    // road are taken.
    for (double r : {40.3, 300.5}) {
        const CCirclePos pos{450.5, 350.25, r};
        CCircleInfo<TBpp64> i64;
        i64.color = opaque64;
        CheckTilesOnlyWhereChanged<CImage64>("64 opaque on clear", clear64, i64, pos, kNoMask);
        i64.airbrush = true;
        CheckTilesOnlyWhereChanged<CImage64>("64 airbrush", clear64, i64, pos, kNoMask);
        i64.airbrush = false;
        CheckTilesOnlyWhereChanged<CImage64>("64 masked", clear64, i64, pos, masked);
        // Alpha 0 with strong colour channels: a write would change the stored bits of a clear
        // pixel but nothing visible, so no tile may appear.
        i64.color = TBpp64(60000, 100, 5000, 0);
        CheckTilesOnlyWhereChanged<CImage64>("64 alpha 0 on clear", clear64, i64, pos, kNoMask);
        CheckTilesOnlyWhereChanged<CImage64>("64 alpha 0 on opaque", opaque64, i64, pos, kNoMask);
        CheckTilesOnlyWhereChanged<CImage64>("64 mix alpha 0 on clear", clear64, i64, pos, kNoMask, true);
        // Each channel is one step from the destination and the alpha is 1, so rounding may
        // swallow the change. The helper asks the full image what really happened, so no rounding
        // rule is assumed here.
        i64.color = TBpp64(20001, 30001, 40001, 1);
        CheckTilesOnlyWhereChanged<CImage64>("64 alpha 1 on opaque", opaque64, i64, pos, kNoMask);
        // The effective alpha is 1 * 30000 / 65535, less than one half, while at full opacity
        // below it is a whole 1.
        i64.alpha = 30000;
        CheckTilesOnlyWhereChanged<CImage64>("64 alpha 1, opacity 30000, on clear", clear64, i64, pos,
                                             kNoMask);
        i64.alpha = 65535;
        CheckTilesOnlyWhereChanged<CImage64>("64 alpha 1 on clear", clear64, i64, pos, kNoMask);

        CCircleInfo<TBpp32> i32;
        i32.color = TBpp32(200, 100, 50, 0);
        CheckTilesOnlyWhereChanged<CImage32>("32 alpha 0 on clear", clear32, i32, pos, kNoMask);
        CheckTilesOnlyWhereChanged<CImage32>("32 alpha 0 on opaque", opaque32, i32, pos, kNoMask);
        i32.color = TBpp32(20, 30, 40, 1);
        CheckTilesOnlyWhereChanged<CImage32>("32 alpha 1 on opaque", opaque32, i32, pos, kNoMask);
        i32.color = TBpp32(200, 100, 50, 255);
        CheckTilesOnlyWhereChanged<CImage32>("32 opaque masked", clear32, i32, pos, masked);

        CCircleInfo<TBpp8> i8;
        // Below the uniform 100 the maximum changes nothing and no tile may appear; above the
        // uniform 50 the pixels rise to 90 and the tiles must.
        i8.color = 90;
        i8.maxBlend = true;
        CheckTilesOnlyWhereChanged<CImage8>("8 max blend below the value", TBpp8(100), i8, pos, kNoMask);
        CheckTilesOnlyWhereChanged<CImage8>("8 max blend above the value", TBpp8(50), i8, pos, kNoMask);
        i8.maxBlend = false;
        i8.color = 0;
        CheckTilesOnlyWhereChanged<CImage8>("8 value 0 on 0", TBpp8(0), i8, pos, kNoMask);

        CCircleInfo<TBpp16> i16;
        // Blending a value towards itself leaves it, at the partly covered rim too.
        i16.color = 4000;
        CheckTilesOnlyWhereChanged<CImage16>("16 on its own value", TBpp16(4000), i16, pos, kNoMask);
        CheckTilesOnlyWhereChanged<CImage16>("16 masked", TBpp16(0), i16, pos, masked);

        CCircleInfo<TBpp1> i1;
        i1.color = 0;
        CheckTilesOnlyWhereChanged<CImage1>("1 clear on clear", TBpp1(0), i1, pos, kNoMask);
        i1.color = 1;
        // Mask tile (3, 2) holds 128, just enough to set bits, so it must create its destination
        // tile.
        CheckTilesOnlyWhereChanged<CImage1>("1 set on clear", TBpp1(0), i1, pos, masked);
    }
    NSetMaxThread(prevMax);
}

// Several threads paint their own images through one shared mask: the mask is only read.
TEST(FillCircleTiled, ParallelDabsReadOneMask)
{
    CImageTile8 mask(512, 512);
    mask.SetTileColor(0, 0, 200);
    if (CImage8* t = mask.AllocTile(1, 1)) t->Fill(TBpp8(90));
    const std::vector<uint64_t> counts = mask.editCounts;
    CDabMask m;
    m.tile = &mask;
    std::vector<CImageTile64> images;
    // The images are all built before the first thread starts. Growing the vector later would move
    // them while threads hold their addresses.
    images.reserve(4);
    for (int i = 0; i < 4; ++i)
        images.emplace_back(512, 512);
    std::vector<std::thread> threads;
    // i is captured by value because the loop goes on changing it while the threads run; the mask
    // and the vector are shared by reference.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            CCircleInfo<TBpp64> info;
            info.color = TBpp64(100, 200, 300, 65535);
            // The centres move from 128 to 147 with radius 60, so each dab straddles the corner
            // shared by four mask tiles, two of which hold 0.
            for (int k = 0; k < 20; ++k)
                FillCircleTiled(&info, &images[size_t(i)], {128.0 + k, 128.0 + k, 60}, m);
        });
    // The images and counts may be read only after all threads have ended.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mask.editCounts, counts);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(Dump(images[0]), Dump(images[size_t(i)]));

    // One large dab whose bands all read the mask at once.
    CImageTile64 big(512, 512), ref(512, 512);
    // A band advancing a count in the mask, or picking up another band's mask row, would show in
    // the three checks below.
    CCircleInfo<TBpp64> info;
    info.color = TBpp64(1, 1, 1, 65535);
    ASSERT_TRUE(FillCircle_MT(&info, &big, {256, 256, 260}, m));
    ASSERT_TRUE(FillCircleTiled(&info, &ref, {256, 256, 260}, m));
    EXPECT_EQ(Dump(big), Dump(ref));
    EXPECT_EQ(mask.editCounts, counts);
}

// The interior span form writes exactly what the pixel-by-pixel form writes.
TEST(FillLineTile, SpanFormEqualsThePlainForm)
{
    // In order: a small dab on the tile edge at x 128, one over the corner of four tiles, one
    // clipped by the left edge, and one with long interior spans.
    const CCirclePos dabs[] = {
        {127.3, 60.8, 3.2}, {130.1, 129.9, 10}, {-3.7, 40.2, 25.6}, {200.5, 100.5, 90.3}};
    // Paints a dab row by row, as a fill would: clip the box, initialise the line once, then call
    // SetRow before each row, since the spans and the mask row belong to one y.
    auto run = [](auto& info, auto& image, const CCirclePos& pos, bool plain) {
        using P = std::remove_cvref_t<decltype(info.color)>;
        TClipFillInfo box;
        ASSERT_TRUE(NDiscBox(pos, image.width, image.height, box));
        CFillLineInfo<P> line;
        ASSERT_TRUE(line.Init(&info, &box, pos.x, pos.y, pos.radius));
        line.plain = plain;
        for (int y = box.y; y < box.y + box.height; ++y) {
            line.SetRow(y, kNoMask);
            // The mixing form is called for 64-bit pixels alone, so the choice is made at compile
            // time for the other depths.
            if constexpr (std::is_same_v<P, TBpp64>) {
                if (info.mix)
                    FillLineTileMix(&image, nullptr, nullptr, line, y);
                else
                    FillLineTile(&image, nullptr, nullptr, line, y);
            } else {
                FillLineTile(&image, nullptr, nullptr, line, y);
            }
        }
    };
    for (const CCirclePos& pos : dabs)
        for (const bool aa : {true, false}) {
            auto check = [&](auto info, auto& a, auto& b, const char* what) {
                info.antiAlias = aa;
                for (int k = 0; k < 2; ++k) { // the second dab lands on partly covered pixels
                    run(info, a, pos, true);
                    run(info, b, pos, false);
                }
                ASSERT_EQ(Dump(a), Dump(b)) << what << " r " << pos.radius << " aa " << aa;
            };
            CImageTile8 a8(300, 256), b8(300, 256);
            CCircleInfo<TBpp8> i8;
            i8.color = 190;
            i8.alpha = 140;
            check(i8, a8, b8, "8");
            // Reuses the images the check before has painted, so the screen composite meets values
            // other than 0. The later variants on 32 and 64 bits do the same.
            i8.screen = true;
            check(i8, a8, b8, "8 screen");
            CImageTile16 a16(300, 256), b16(300, 256);
            CCircleInfo<TBpp16> i16;
            i16.color = 40000;
            i16.alpha = 50000;
            check(i16, a16, b16, "16");
            CImageTile32 a32(300, 256), b32(300, 256);
            CCircleInfo<TBpp32> i32;
            i32.color = TBpp32(1, 100, 200, 180);
            i32.alpha = 200;
            check(i32, a32, b32, "32");
            // The images already hold alpha from the check above, which gives this form something
            // to keep.
            i32.blendDA = false;
            check(i32, a32, b32, "32 keep alpha");
            CImageTile64 a64(300, 256), b64(300, 256);
            CCircleInfo<TBpp64> i64;
            i64.color = TBpp64(1, 30000, 60000, 50000);
            i64.alpha = 40000;
            check(i64, a64, b64, "64");
            i64.mix = true;
            check(i64, a64, b64, "64 mix");
        }
}

// The deep-colour composite with one reciprocal equals the library's composite over.
TEST(CDabOver64, EqualsTheFastDestinationAlphaBlend)
{
    // The state of this xorshift generator must not be 0, or it would return 0 for ever. The fixed
    // seed makes a failure repeat.
    uint64_t s = 88172645463325252ull;
    auto next = [&s] {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    };
    const uint16_t edges[] = {0, 1, 2, 255, 256, 32767, 32768, 65534, 65535};
    // Bit 0 chooses between an edge value, indexed by the bits above it, and 16 bits from higher
    // up. Uniform values alone would rarely hit 0 or 65535, where rounding and division are most
    // delicate.
    auto pick = [&](uint64_t r) { return r & 1 ? edges[(r >> 1) % 9] : uint16_t(r >> 20); };
    for (int i = 0; i < 700000; ++i) {
        const TBpp64 d(pick(next()), pick(next()), pick(next()), pick(next()));
        const TBpp64 c(pick(next()), pick(next()), pick(next()), pick(next()));
        const uint32_t b = pick(next());
        // A run of pixels of one alpha and opacity, then others, through one compositor per colour.
        CDabOver64 over(c);
        // Each step starts again from the same d: first with opacity b, then with another opacity,
        // then with b and a new destination alpha. Whatever the compositor keeps from the pixel
        // before must be renewed when either one changes.
        for (int k = 0; k < 3; ++k) {
            TBpp64 fast = d, ref = d;
            if (k == 2) fast.a = ref.a = pick(next());
            const uint32_t bk = k == 1 ? pick(next()) : b;
            over.Apply(&fast, bk);
            PixelSetFastDA_Inline(&ref, c, bk);
            ASSERT_EQ(fast.Word(), ref.Word()) << d.Word() << " " << c.Word() << " " << bk;
        }
    }
}

namespace {

// Repeatable random source: equal seeds give equal sequences, which the tests use to build
// identical images. The state must not start at 0, because the shifts would keep it there.
struct TXorShift
{
    uint64_t s;
    uint64_t operator()()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // Edge values half of the time.
    uint16_t Pick16()
    {
        static const uint16_t edges[] = {0, 1, 2, 255, 32767, 32768, 65534, 65535};
        const uint64_t r = (*this)();
        return r & 1 ? edges[(r >> 1) % 8] : uint16_t(r >> 24);
    }
};

// Destination tiles of every kind: absent, uniform, or pixels that are transparent, opaque, partly
// transparent, or share channels with the colour c.
void RandomDeepImage(CImageTile64& img, TXorShift& rnd, const TBpp64& c)
{
    // Of five kinds, one leaves the tile absent as created, one sets a uniform colour and three
    // allocate pixels. Equal generators and equal image sizes give equal contents.
    for (int r = 0; r < img.rows; ++r)
        for (int col = 0; col < img.cols; ++col) {
            const uint64_t kind = rnd() % 5;
            if (kind == 0) continue;
            if (kind == 1) {
                img.SetTileColor(col, r, TBpp64(rnd.Pick16(), rnd.Pick16(), rnd.Pick16(), rnd.Pick16()));
                continue;
            }
            CImage64* t = img.AllocTile(col, r);
            ASSERT_NE(t, nullptr);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    TBpp64 p(rnd.Pick16(), rnd.Pick16(), rnd.Pick16(), rnd.Pick16());
                    switch (rnd() % 6) {
                    case 0:
                        p.a = 0;
                        break;
                    case 1:
                        p.a = 65535;
                        break;
                    case 2:
                        // Two channels have no distance to the colour while the third still has
                        // one, so a shortcut for equal channels must be taken per channel and not
                        // per pixel.
                        p.b = c.b;
                        p.r = c.r;
                        break;
                    case 3:
                        p = c;
                        p.a = rnd.Pick16();
                        break;
                    // Two of the six cases keep the random pixel as drawn.
                    default:
                        break;
                    }
                    t->PixelSet(x, y, p);
                }
        }
}

// Mask tiles absent (0 inside the image), uniform or of values with runs of 0 and 255.
void RandomMask(CImageTile8& m, TXorShift& rnd)
{
    // The two ends, their neighbours and the middle: the values at which a shortcut for an empty
    // or a full mask could be taken by mistake.
    static const uint8_t uniform[] = {0, 1, 128, 254, 255};
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c) {
            const uint64_t kind = rnd() % 4;
            if (kind == 0) continue;
            if (kind == 1) {
                m.SetTileColor(c, r, uniform[rnd() % 5]);
                continue;
            }
            CImage8* t = m.AllocTile(c, r);
            ASSERT_NE(t, nullptr);
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x) {
                    const uint64_t v = rnd();
                    // About a third of the pixels are 0 or 255, chosen by bit 3; the others take a
                    // random byte. Groups handled together thus mix skipped, full and partial
                    // pixels.
                    t->PixelSet(x, y, TBpp8(v % 3 == 0 ? (v & 8 ? 255 : 0) : (v >> 8) & 255));
                }
        }
}

// Paints the dab's rows with the form chosen by plain and passes the mask twice: SetRow places the
// row in it and FillLineTile reads its tiles.
void FillRows64(const CCircleInfo<TBpp64>& info, CImageTile64& image, const CCirclePos& pos,
                const CDabMask& mask, bool plain)
{
    TClipFillInfo box;
    ASSERT_TRUE(NDiscBox(pos, image.width, image.height, box));
    CFillLineInfo<TBpp64> line;
    ASSERT_TRUE(line.Init(&info, &box, pos.x, pos.y, pos.radius));
    line.plain = plain;
    for (int y = box.y; y < box.y + box.height; ++y) {
        line.SetRow(y, mask);
        FillLineTile(&image, mask.tile, nullptr, line, y);
    }
}

} // namespace

// The interior of a deep dab, composited eight pixels at a time where the processor allows, writes exactly
// what the pixel-by-pixel form writes and creates the same tiles: random destinations and colours, with and
// without a mask, spans of many lengths across tile and mask-tile edges.
TEST(FillLineTile, DeepInteriorEqualsThePlainForm)
{
    TXorShift rnd{0x9E3779B97F4A7C15ull};
    int changed = 0; // rounds whose dab wrote something: a few may land on a mask of zeros
    for (int round = 0; round < 48; ++round) {
        CCircleInfo<TBpp64> info;
        info.color = TBpp64(rnd.Pick16(), rnd.Pick16(), rnd.Pick16(), rnd.Pick16());
        if (round % 4 == 0) info.color.a = 65535;
        // At least 1, so that a round is not lost to an opacity of 0.
        info.alpha = round % 6 == 0 ? 65535 : std::max<uint16_t>(rnd.Pick16(), 1);
        info.antiAlias = round & 1;
        // One seed for two generators: both destinations get the same tiles, and the shared
        // generator moves on independently of them.
        const uint64_t seed = rnd();
        CImageTile64 plain(300, 260), lanes(300, 260);
        TXorShift a{seed}, b{seed};
        RandomDeepImage(plain, a, info.color);
        RandomDeepImage(lanes, b, info.color);
        // Smaller than the 300 x 260 destination and shifted by -20 to 20 on each axis, so spans
        // also run over the mask's own edges.
        CImageTile8 maskImage(280, 250);
        RandomMask(maskImage, rnd);
        CDabMask mask;
        // Two rounds out of three use the mask; the others go without one.
        if (round % 3) {
            mask.tile = &maskImage;
            mask.x = int(rnd() % 41) - 20;
            mask.y = int(rnd() % 41) - 20;
        }
        const CCirclePos pos{40 + double(rnd() % 22000) / 100, 30 + double(rnd() % 20000) / 100,
                             9 + double(rnd() % 11000) / 100};
        const std::vector<uint64_t> before = Dump(plain);
        FillRows64(info, plain, pos, mask, true);
        FillRows64(info, lanes, pos, mask, false);
        // Equal counts show that both forms touch the same tiles, which equal pixels alone would
        // not prove.
        ASSERT_EQ(lanes.editCounts, plain.editCounts) << round;
        changed += Dump(plain) != before;
        for (int i = 0; i < plain.tileCount; ++i)
            ASSERT_EQ(plain.tiles[i] == nullptr, lanes.tiles[i] == nullptr) << round << " tile " << i;
        ASSERT_EQ(Dump(lanes), Dump(plain))
            << round << " r " << pos.radius << " colour " << info.color.Word() << " alpha " << info.alpha;
    }
    // Without this bound the comparison could pass on dabs that paint nothing.
    EXPECT_GE(changed, 40);
}

// Every opacity under every mask value, inside the span: the scaling of the opacity by the mask is exact
// in the lanes too.
TEST(FillLineTile, DeepInteriorTakesEveryOpacityAndMaskValue)
{
    // Two whole tiles and five pixels more. The mask runs through 0 to 255 and then 0 to 4, and
    // the short last tile leaves a rest smaller than a group of eight.
    constexpr int kWidth = 261;
    CImageTile8 mask(kWidth, 1);
    CImageTile64 plain(kWidth, 1), lanes(kWidth, 1);
    for (int x = 0; x < kWidth; ++x)
        mask.PixelSet(x, 0, TBpp8(x & 255));
    CDabMask m;
    m.tile = &mask;
    CCircleInfo<TBpp64> info;
    // An opaque colour and destinations far from it, so that the opacity shows in every result.
    info.color = TBpp64(65535, 40000, 0, 65535);
    // The radius of 1000 puts the whole 261-pixel row deep inside the disc, so no rim coverage
    // mixes into the results.
    const CCirclePos pos{130.5, 0.5, 1000};
    TClipFillInfo box;
    ASSERT_TRUE(NDiscBox(pos, kWidth, 1, box));
    CFillLineInfo<TBpp64> linePlain, lineLanes;
    // Each line is set up once with the address of info. The loop below changes info.alpha without
    // another Init or SetRow and so counts on the row fill reading the current opacity.
    ASSERT_TRUE(linePlain.Init(&info, &box, pos.x, pos.y, pos.radius));
    ASSERT_TRUE(lineLanes.Init(&info, &box, pos.x, pos.y, pos.radius));
    linePlain.plain = true;
    linePlain.SetRow(0, m);
    lineLanes.SetRow(0, m);
    // Transparent, opaque, partly transparent and almost transparent destinations. The index (x +
    // alpha) % 4 lets each mask value meet all four over four successive opacities.
    const TBpp64 dst[] = {TBpp64(1, 2, 3, 0), TBpp64(0, 40000, 65535, 65535), TBpp64(0, 0, 65535, 30000),
                          TBpp64(12345, 1, 65535, 1)};
    // The counter is wider than the opacity: a 16-bit one could never exceed 65535 and the loop
    // would not end. Opacity 0 is left out.
    for (uint32_t alpha = 1; alpha <= 65535; ++alpha) {
        for (int x = 0; x < kWidth; ++x) {
            // The destinations are written anew for each opacity, since the pass before has
            // painted over them.
            plain.AllocTile(x / 128, 0)->PixelSet(x & 127, 0, dst[(x + alpha) % 4]);
            lanes.AllocTile(x / 128, 0)->PixelSet(x & 127, 0, dst[(x + alpha) % 4]);
        }
        info.alpha = uint16_t(alpha);
        FillLineTile(&plain, &mask, nullptr, linePlain, 0);
        FillLineTile(&lanes, &mask, nullptr, lineLanes, 0);
        for (int x = 0; x < kWidth; ++x)
            ASSERT_EQ(lanes.PixelGet(x, 0).Word(), plain.PixelGet(x, 0).Word()) << alpha << " at " << x;
    }
}
