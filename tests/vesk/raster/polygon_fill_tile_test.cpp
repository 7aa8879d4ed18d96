/*
 * Checks the polygon fills on tile images of several depths, from 1-bit to 64-bit pixels. Levels
 * turns an image into a list of ints and PresentTiles lists the tiles that own storage, so a test
 * can compare both what was drawn and where memory was taken. Shapes are placed across multiples
 * of 128, where spans are split between tiles. References come from the plain fills, from
 * hand-worked numbers, or from writing the same alphas through the single-pixel setters. The
 * random tests build two identical images from one seed and require equal pixels, tiles and edit
 * counts.
 */
#include "vesk/raster/polygon_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "vesk/blend/pixel_ops.h"
#include "vesk/blend/radial_density.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

#include "tests/vesk/raster/polygon_fixtures.h"

using namespace vesk;
using namespace vesk_test;

namespace {

using TTiles = std::set<std::pair<int, int>>;

// The 64-bit form of the opaque red: a channel widens by 257, and 255 * 257 = 65535.
const TBpp64 kRed64(0, 0, 65535, 65535);

// The overloads give Levels one number per pixel at each depth: the alpha where a pixel has one,
// else its value or bit.
int Level(TBpp32 v)
{
    return v.a;
}
int Level(TBpp64 v)
{
    return v.a;
}
int Level(TBpp8 v)
{
    return v;
}
int Level(TBpp16 v)
{
    return v;
}
int Level(TBpp1 v)
{
    return v.v;
}

// The alpha (value, bit) of every pixel, row by row.
template <class T> std::vector<int> Levels(const CImageTile<T, 128>& img)
{
    std::vector<int> a;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            a.push_back(Level(img.PixelGet(x, y)));
    return a;
}

// A tile without storage gives null here although its pixels can still be read, so the set of
// (column, row) pairs shows allocation, not content.
template <class T> TTiles PresentTiles(const CImageTile<T, 128>& img)
{
    TTiles present;
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c)
            if (img.GetTile(c, r, nullptr)) present.insert({c, r});
    return present;
}

// Takes the list by value, so the caller's expected values stay as they were for the next depth.
std::vector<int> Map(std::vector<int> v, const std::function<int(int)>& f)
{
    for (int& x : v)
        x = f(x);
    return v;
}

} // namespace

// The worked squares of the plain fills, placed across a tile corner: every depth gives the plain image's
// coverage (64-bit alphas widened by 257, the 1-bit target set from half coverage up).
TEST(FillPolygonTile, WorkedSquaresMatchPlainImages)
{
    const struct
    {
        const char* name;
        double offset;
        std::function<void(CPolygonInfo&)> set;
    } cases[] = {
        {"fast", 2, [](CPolygonInfo&) {}},
        {"fast moved by 0.4", 2.4, [](CPolygonInfo&) {}},
        {"fast half pixel", 2.5, [](CPolygonInfo&) {}},
        {"fast partial ends", 2.5, [](CPolygonInfo& i) { i.aa = 1; }},
        {"one sub-row at the middle", 2.5, [](CPolygonInfo& i) { i.keepLarger = 1; }},
        {"oversampled x4", 2.5, [](CPolygonInfo& i) { i.SetAA(true); }},
        {"oversampled x16", 2.5,
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.SetOSAA_Mag(4);
         }},
        {"binarised", 2.5,
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.binarise = 1;
         }},
    };
    // The image is a little over one tile each way. Squares start at 126 to 126.5 and are four
    // pixels wide, so each one lies in four tiles around the corner at (128, 128).
    const int w = 136, h = 134;
    const auto covered = [](int a) { return a > 0 ? 1 : 0; };
    for (const auto& c : cases) {
        const double o = 124 + c.offset;
        const TList square = Rect(o, o, o + 4, o + 4);
        CPolygonInfo info;
        c.set(info);

        CImage32 plain = Clear32(w, h);
        ASSERT_TRUE(FillPolygon(&info, &plain, square, kRed, 255)) << c.name;
        const std::vector<int> expected = Alphas(plain);
        // Guards the test itself: if the square missed the pixel at the tile corner, the
        // comparisons below would not exercise the split.
        ASSERT_EQ(expected[size_t(128 * w + 128)], 255) << c.name;

        CImageTile<CImage32, 128> t32(w, h);
        EXPECT_TRUE(FillPolygonTile(&info, &t32, square, kRed, 255)) << c.name;
        // The tile images are not cleared first, unlike the plain ones: tiles that were never
        // created read as zero.
        EXPECT_EQ(Levels(t32), expected) << c.name;
        EXPECT_EQ(t32.PixelGet(128, 128).Word(), kRed.Word()) << c.name;

        CImage8 plain8(w, h);
        plain8.Fill(TBpp8(0));
        ASSERT_TRUE(FillPolygon(&info, &plain8, square, TBpp8(200), 255)) << c.name;
        CImageTile<CImage8, 128> t8(w, h);
        EXPECT_TRUE(FillPolygonTile(&info, &t8, square, TBpp8(200), 255)) << c.name;
        // The 8-bit target is checked against a plain 8-bit fill, because its value of 200 is
        // scaled by coverage and cannot be read off the 32-bit alphas.
        EXPECT_EQ(Levels(t8), Values(plain8)) << c.name;

        CImageTile<CImage64, 128> t64(w, h);
        EXPECT_TRUE(FillPolygonTile(&info, &t64, square, kRed64, 65535)) << c.name;
        if (!info.aa || info.osaa) // partial ends of fast spans are scaled on the 16-bit scale directly
            EXPECT_EQ(Levels(t64), Map(expected, [](int a) { return a * 257; })) << c.name;
        else
            EXPECT_EQ(Map(Levels(t64), covered), Map(expected, covered)) << c.name;

        CImageTile<CImage1, 128> t1(w, h);
        EXPECT_TRUE(FillPolygonTile(&info, &t1, square, TBpp1(1), 255)) << c.name;
        // On the pixel-by-pixel paths a bit is set from a coverage of 128 up, so the half-pixel
        // square keeps its left column (128) and loses its right one (127).
        if (info.osaa || info.keepLarger)
            EXPECT_EQ(Levels(t1), Map(expected, [](int a) { return a >= 128; })) << c.name;
        else // fast spans copy the bit over every pixel they touch
            EXPECT_EQ(Levels(t1), Map(expected, covered)) << c.name;
    }
}

TEST(FillPolygonsTile, RulesOnOverlap)
{
    const struct
    {
        const char* name;
        int rule;
        bool sameDirection;
        int overlap;
    } cases[] = {
        {"even-odd", 0, true, 0},
        {"non-zero same direction", 1, true, 255},
        {"non-zero opposite directions", 1, false, 0},
    };
    for (bool osaa : {false, true})
        for (const auto& c : cases) {
            CPolygonInfo info(osaa);
            info.rule = c.rule;
            // The squares share the area from 126.5 to 129.5, which contains the tile corner, so
            // the rule has to be applied alike in four tiles.
            const std::vector<TList> lists = {Rect(124, 124, 129.5, 129.5),
                                              Rect(126.5, 126.5, 132, 132, c.sameDirection)};
            CImage32 plain = Clear32(134, 134);
            ASSERT_TRUE(FillPolygons(&info, &plain, lists, kRed, 255));
            CImageTile<CImage32, 128> tiled(134, 134);
            ASSERT_TRUE(FillPolygonsTile(&info, &tiled, lists, kRed, 255)) << c.name;
            EXPECT_EQ(tiled.PixelGet(128, 128).a, c.overlap) << c.name << " osaa " << osaa;
            EXPECT_EQ(tiled.PixelGet(125, 125).a, 255) << c.name << " osaa " << osaa;
            EXPECT_EQ(tiled.PixelGet(130, 130).a, 255) << c.name << " osaa " << osaa;
            // The three pixels above test the rule itself; this line also ties the partly covered
            // borders to the plain fill.
            EXPECT_EQ(Levels(tiled), Alphas(plain)) << c.name << " osaa " << osaa;
        }
}

// Rectangles meeting at x = 128.5, inside the pixel that starts the second tile column: at half opacity
// any pixel composited twice, or missed, shows up as a different alpha.
TEST(FillPolygonsTile, AbuttingRectanglesNoSeamNoDoubleCover)
{
    const struct
    {
        const char* name;
        int rule;
        bool aa, osaa;
    } cases[] = {
        {"even-odd whole pixels", 0, false, false}, {"non-zero whole pixels", 1, false, false},
        {"non-zero partial ends", 1, true, false},  {"non-zero oversampled", 1, true, true},
        {"even-odd oversampled", 0, false, true},
    };
    const int w = 140, h = 5;
    // The first rectangle's end and the second's start fall in column 128, so one span reaches
    // over the tile edge by a single pixel.
    const std::vector<TList> abutting = {Rect(121, 1, 128.5, 3), Rect(128.5, 1, 136, 3)};
    for (const auto& c : cases) {
        CPolygonInfo info;
        info.aa = c.aa;
        info.osaa = c.osaa;
        info.rule = c.rule;
        CImageTile<CImage32, 128> img(w, h);
        ASSERT_TRUE(FillPolygonsTile(&info, &img, abutting, kRed, 128)) << c.name;
        // A pixel drawn twice would rise to about 191 and a missed one would be 0, so a plain
        // block of 128 rules out both.
        EXPECT_EQ(Levels(img), Block(w, h, 121, 1, 135, 2, 128)) << c.name;
    }

    // The same in 64 bits, and as separate fills meeting across and down.
    CPolygonInfo info;
    info.rule = 1;
    info.aa = 1;
    // The opacity 32896 is 128 * 257, the same half opacity on the 16-bit scale.
    CImageTile<CImage64, 128> deep(w, h);
    ASSERT_TRUE(FillPolygonsTile(&info, &deep, abutting, kRed64, 32896));
    for (int y = 0; y < h; ++y)
        for (int x = 122; x <= 137; ++x) // column 121 is the span's partly scaled first pixel
            EXPECT_EQ(deep.PixelGet(x, y).a, y >= 1 && y <= 2 && x <= 135 ? 32896 : 0) << x << ", " << y;

    // A new info is needed because the one above has partial ends switched on: separate fills
    // would then lay two half covers over each other in column 128.
    CPolygonInfo plainInfo;
    CImageTile<CImage32, 128> img(w, 7);
    EXPECT_TRUE(FillPolygonTile(&plainInfo, &img, Rect(121, 1, 128.5, 3), kRed, 128));
    EXPECT_TRUE(FillPolygonTile(&plainInfo, &img, Rect(128.5, 1, 136, 3), kRed, 128));
    // The third rectangle starts at the row where the other two end and stops at 5.5; the fast
    // path samples row 5 near its top, so that row is still filled.
    EXPECT_TRUE(FillPolygonTile(&plainInfo, &img, Rect(121, 3, 136, 5.5), kRed, 128));
    EXPECT_EQ(Levels(img), Block(w, 7, 121, 1, 135, 5, 128));
}

TEST(FillPolygonTile, CreatesOnlyTouchedTiles)
{
    // The image has 4 by 4 tiles. A mask of 255 lets everything through, so it changes the path
    // taken and not the pixels.
    CImageTile<CImage8, 128> through(512, 512);
    through.Fill(TBpp8(255));
    const struct
    {
        const char* name;
        std::function<void(CPolygonInfo&)> set;
    } paths[] = {
        {"fast", [](CPolygonInfo&) {}},
        {"fast partial ends", [](CPolygonInfo& i) { i.aa = 1; }},
        {"non-zero fast partial ends",
         [](CPolygonInfo& i) {
             i.aa = 1;
             i.rule = 1;
         }},
        {"oversampled", [](CPolygonInfo& i) { i.SetAA(true); }},
        {"non-zero oversampled",
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.rule = 1;
         }},
        {"keep larger", [](CPolygonInfo& i) { i.keepLarger = 1; }},
        {"masked", [&](CPolygonInfo& i) { i.mask = &through; }},
        {"mixed",
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.mix = 1;
         }},
    };
    // The square ends at 256, where tile 2 begins, and the sliver ends at the same column. An end
    // is exclusive, so a fill that asked for the tile holding pixel 256 would create one too many.
    // The triangle spans x from 140 to 370 within rows 140 to 250, which is tiles 1 and 2 of tile
    // row 1.
    const struct
    {
        const char* name;
        TList points;
        TTiles tiles;
    } shapes[] = {
        {"tile (1, 1) exactly", Rect(128, 128, 256, 256), {{1, 1}}},
        {"triangle over two tiles", {P(140, 140), P(370, 150), P(200, 250)}, {{1, 1}, {2, 1}}},
        {"sliver ending on a tile edge", Rect(250.2, 10, 256, 20), {{1, 0}}},
    };
    for (const auto& p : paths)
        for (const auto& s : shapes) {
            CPolygonInfo info;
            p.set(info);
            CImageTile<CImage64, 128> deep(512, 512);
            EXPECT_TRUE(FillPolygonTile(&info, &deep, s.points, kRed64, 65535));
            EXPECT_EQ(PresentTiles(deep), s.tiles) << p.name << ", " << s.name;
            // Mixing changes no pixel of a 32-bit image, and a fill that changes nothing creates nothing.
            CImageTile<CImage32, 128> img(512, 512);
            EXPECT_TRUE(FillPolygonTile(&info, &img, s.points, kRed, 255));
            EXPECT_EQ(PresentTiles(img), info.mix ? TTiles() : s.tiles) << p.name << ", " << s.name;
            // The image holds the fill colour before any tile exists. Painting opaque red on it,
            // even with partial cover, gives the same red, so a tile must be created only when a
            // pixel really changes.
            CImageTile<CImage32, 128> red(512, 512);
            red.Fill(kRed);
            EXPECT_TRUE(FillPolygonTile(&info, &red, s.points, kRed, 255));
            EXPECT_TRUE(PresentTiles(red).empty()) << p.name << ", " << s.name;
        }
}

TEST(FillPolygonTile, DeepTargetAlphas)
{
    CImage8 tex(1, 1);
    tex.Fill(TBpp8(128));
    // The texture value 128 lies 127 below full, so subtracting takes 127 * 257 from 65535 and
    // leaves 32896; multiplying gives 128 * 257, the same number. Half opacity, 32768, lies
    // between 127 * 257 and 128 * 257, so an alpha that went through 8 bits could not come back as
    // exactly that.
    const struct
    {
        const char* name;
        uint16_t opacity;
        std::function<void(CPolygonInfo&)> set;
        int alpha;
    } cases[] = {
        {"full coverage, full opacity", 65535, [](CPolygonInfo&) {}, 65535},
        {"half opacity", 32768, [](CPolygonInfo&) {}, 32768},
        {"texture subtracts on the 16-bit scale", 65535,
         [&](CPolygonInfo& i) {
             i.texture = &tex;
             i.textureMode = 1;
         },
         65535 - 127 * 257},
        {"texture multiplies", 65535,
         [&](CPolygonInfo& i) {
             i.texture = &tex;
             i.textureMode = 2;
         },
         32896},
        {"binarised below half", 32767, [](CPolygonInfo& i) { i.binarise = 1; }, 0},
        {"binarised at half", 32896, [](CPolygonInfo& i) { i.binarise = 1; }, 65535},
    };
    for (const auto& c : cases) {
        CPolygonInfo info;
        // Set first so that the cases run pixel by pixel on an empty target, where the larger
        // alpha is the computed one and is stored as it stands.
        info.keepLarger = 1;
        c.set(info);
        CImageTile<CImage64, 128> img(8, 8);
        ASSERT_TRUE(FillPolygonTile(&info, &img, Rect(1, 1, 5, 5), kRed64, c.opacity)) << c.name;
        EXPECT_EQ(Levels(img), Block(8, 8, 1, 1, 4, 4, c.alpha)) << c.name;
    }
}

// Keep-larger on 32- and 64-bit targets over the same background: a tile of rising alphas and an absent
// opaque tile. On both depths a pixel either keeps its value or takes the fill colour with a larger alpha,
// and the opaque tile stays absent.
TEST(FillPolygonTile, KeepLargerDecidesByAlphaOnEveryDepth)
{
    const int w = 256, h = 40;
    // Alphas rise by 2 for each column and reach 254 at column 127, so the fill's alpha of up to
    // 230 overtakes the left part of the tile and not the right.
    auto ramp = [](int x) { return uint8_t(std::min(255, x * 2)); };
    CImageTile<CImage32, 128> img32(w, h);
    CImageTile<CImage64, 128> img64(w, h);
    // Only a colour is set for tile (1, 0), which gives it opaque pixels without storage.
    img32.SetTileColor(1, 0, TBpp32(1, 2, 3, 255));
    img64.SetTileColor(1, 0, TBpp64(60000, 60000, 60000, 65535));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 128; ++x) {
            img32.AllocTile(0, 0)->PixelSetNC(x, y, TBpp32(10, 20, 30, ramp(x)));
            // The channels are the 32-bit ones times 257 (10 becomes 2570), so both depths start
            // from the same picture in this tile.
            img64.AllocTile(0, 0)->PixelSetNC(x, y, TBpp64(2570, 5140, 7710, uint16_t(257 * ramp(x))));
        }
    std::vector<TBpp32> before32;
    std::vector<TBpp64> before64;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            before32.push_back(img32.PixelGet(x, y));
            before64.push_back(img64.PixelGet(x, y));
        }
    // A slanted quadrilateral that starts left of the image and crosses into the second tile, so
    // its edges give many different partial covers.
    const TList shape = {P(-3.3, 2.6), P(250.4, 5.2), P(240.7, 37.9), P(4.1, 30.2)};
    for (int osaa : {0, 1}) {
        CPolygonInfo info;
        info.keepLarger = 1;
        info.SetAA(true);
        // Set after SetAA(true), so that the loop's own value is the one that holds.
        info.osaa = osaa;
        const TBpp32 c32(200, 150, 100, 255);
        const TBpp64 c64(51400, 38550, 25700, 65535);
        ASSERT_TRUE(FillPolygonTile(&info, &img32, shape, c32, 230));
        ASSERT_TRUE(FillPolygonTile(&info, &img64, shape, c64, 230 * 257));
        int replaced32 = 0, replaced64 = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + size_t(x);
                const TBpp32 p = img32.PixelGet(x, y);
                const TBpp64 q = img64.PixelGet(x, y);
                if (!(p == before32[i])) {
                    // A changed pixel must hold the fill colour exactly and a larger alpha than
                    // before. A blended colour would mean that the fill was composited instead of
                    // compared.
                    ASSERT_TRUE(p.b == c32.b && p.g == c32.g && p.r == c32.r && p.a > before32[i].a)
                        << "32-bit " << x << "," << y;
                    ++replaced32;
                }
                if (!(q == before64[i])) {
                    ASSERT_TRUE(q.b == c64.b && q.g == c64.g && q.r == c64.r && q.a > before64[i].a)
                        << "64-bit " << x << "," << y << " alpha " << before64[i].a;
                    ++replaced64;
                }
                // The second pass draws on the result of the first, so the reference is brought up
                // to date pixel by pixel.
                before32[i] = p;
                before64[i] = q;
            }
        // Only the first pass is counted: in the second, most pixels already hold what the first
        // one gave them. The depths may differ by one pixel in fifty, since coverage rounded to 8
        // or 16 bits can fall on different sides of the alpha it is compared with.
        if (osaa == 0) {
            EXPECT_GT(replaced32, 500);
            EXPECT_NEAR(replaced64, replaced32, replaced32 / 50);
        }
        // No alpha exceeds that of an opaque pixel, so nothing changes in the second tile and it
        // must not be created.
        EXPECT_EQ(PresentTiles(img32), TTiles({{0, 0}}));
        EXPECT_EQ(PresentTiles(img64), TTiles({{0, 0}}));
    }
}

TEST(FillPolygonTile, MixBlendsIntoDeepTarget)
{
    const TBpp64 blue(65535, 0, 0, 65535);
    CImageTile<CImage64, 128> img(300, 8);
    img.Fill(blue);
    CPolygonInfo info;
    info.osaa = 1;
    info.mix = 1;
    ASSERT_TRUE(FillPolygonTile(&info, &img, Rect(1, 1, 5, 5), kRed64, 32768));

    // The reference is one pixel mixed by the image's own setter at the same opacity; the square
    // covers pixel (3, 3) fully, so the two must agree in each channel.
    CImage64 expected(1, 1);
    expected.PixelSet(0, 0, blue);
    expected.PixelSetMix(0, 0, kRed64, 32768);
    // Without this check a mix that did nothing would pass, since both sides would still be blue.
    EXPECT_NE(expected.PixelGet(0, 0).Word(), blue.Word());
    EXPECT_EQ(img.PixelGet(3, 3).Word(), expected.PixelGet(0, 0).Word());
    // Column 5 is the first one past the square. The image spans three tiles, and the last line
    // shows that only the painted one was created.
    EXPECT_EQ(img.PixelGet(5, 3).Word(), blue.Word());
    EXPECT_EQ(PresentTiles(img), TTiles({{0, 0}}));
}

TEST(FillPolygonTile, RefusedInput)
{
    CPolygonInfo info;
    CImageTile<CImage32, 128> img(8, 8);
    EXPECT_FALSE(FillPolygonTile(&info, &img, {P(0, 0), P(5, 5)}, kRed, 255));
    EXPECT_FALSE(FillPolygonTile(&info, &img, Rect(1, 9, 5, 20), kRed, 255));
    EXPECT_FALSE(FillPolygonTile(&info, &img, Rect(1, -9, 5, -2), kRed, 255));
    EXPECT_FALSE(FillPolygonTile(nullptr, &img, Rect(1, 1, 5, 5), kRed, 255));
    EXPECT_FALSE(FillPolygonTile(&info, static_cast<CImageTile<CImage32, 128>*>(nullptr), Rect(1, 1, 5, 5),
                                 kRed, 255));
    // Checked after the refused calls together: none of them may have created a tile before giving
    // up.
    EXPECT_TRUE(PresentTiles(img).empty());

    // An image that was given no size has nothing to draw on and is refused like a null one.
    CImageTile<CImage32, 128> unsized;
    EXPECT_FALSE(FillPolygonTile(&info, &unsized, Rect(1, 1, 5, 5), kRed, 255));

    info.fill = 0;
    EXPECT_TRUE(FillPolygonTile(&info, &img, Rect(1, 1, 5, 5), kRed, 255));
    // With the fill switched off, an empty list of polygons is accepted too; it is not refused in
    // the way a polygon of two points is.
    EXPECT_TRUE(FillPolygonsTile(&info, &img, {}, kRed, 255));
    EXPECT_TRUE(PresentTiles(img).empty());
}

// A comb of 150 teeth: each scan line through the teeth meets 300 edges.
TEST(FillPolygonTile, ManyCrossingsOnOneScanLine)
{
    // Tooth i covers x from 4i to 4i + 2 between y = 2 and y = 10, under a solid bar. The image is
    // 600 wide and so five tiles across, which means the crossings of one scan line are spread
    // over several tiles.
    TList comb = {P(0, 0), P(598, 0)};
    for (int i = 149; i >= 0; --i) {
        comb.push_back(P(4 * i + 2, 10));
        comb.push_back(P(4 * i, 10));
        if (i > 0) {
            comb.push_back(P(4 * i, 2));
            comb.push_back(P(4 * i - 2, 2));
        }
    }
    for (int rule : {0, 1})
        for (bool perPixel : {false, true}) {
            CPolygonInfo info;
            info.rule = rule;
            info.keepLarger = perPixel;
            CImageTile<CImage32, 128> img(600, 12);
            ASSERT_TRUE(FillPolygonTile(&info, &img, comb, kRed, 255));
            int wrong = 0;
            for (int x = 0; x < 600; ++x) {
                // Row 5 expects two filled columns in four and row 1 a solid bar up to column 597;
                // the two blank columns at the right show that the last span ends in time.
                wrong += img.PixelGet(x, 5).a != (x % 4 < 2 && x < 598 ? 255 : 0);
                wrong += img.PixelGet(x, 1).a != (x < 598 ? 255 : 0);
            }
            EXPECT_EQ(wrong, 0) << "rule " << rule << " per pixel " << perPixel;
        }
}

namespace {

template <class P> P Pick(std::mt19937& rng)
{
    // The choice is made at compile time, because a pixel type can be built only by its own
    // branch. For 8 and 16 bits about half of the picks are zero, so empty pixels turn up often.
    if constexpr (std::is_same_v<P, TBpp32>) {
        // Few distinct values, so that neighbouring pixels repeat as they do inside painted shapes.
        static const uint32_t palette[] = {0x00000000u, 0xFF2040C0u, 0x80402010u, 0x01FFFFFFu, 0xFFFFFFFFu};
        return rng() % 3 == 0 ? TBpp32::FromWord(uint32_t(rng())) : TBpp32::FromWord(palette[rng() % 5]);
    } else if constexpr (std::is_same_v<P, TBpp1>) {
        return TBpp1(uint8_t(rng() & 1));
    } else {
        return P(rng() % 2 ? rng() % 256 : 0);
    }
}

// Tiles of every state: absent with the zero value, absent with the fill colour, absent with another value,
// present and flat, present with scattered values.
template <class T> void Populate(CImageTile<T, 128>& img, uint32_t seed, typename CImageTile<T, 128>::P fill)
{
    using P = typename CImageTile<T, 128>::P;
    // The generator is local and starts from the seed, so two images populated with the same seed
    // and fill are identical; the comparisons depend on that.
    std::mt19937 rng(seed);
    for (int r = 0; r < img.rows; ++r)
        for (int c = 0; c < img.cols; ++c) {
            // Kinds 0 to 2 leave the tile absent, 3 makes it flat and 4 scatters values. Kind 1
            // matters because filling a tile that already has the fill colour may change nothing.
            const unsigned kind = rng() % 5;
            if (kind == 1) img.SetTileColor(c, r, fill);
            if (kind == 2) img.SetTileColor(c, r, Pick<P>(rng));
            if (kind < 3) continue;
            // The colour is set before the tile is created, so that its pixels start from that
            // colour.
            img.SetTileColor(c, r, Pick<P>(rng));
            T* tile = img.AllocTile(c, r);
            // This assertion returns from Populate alone, so the caller goes on after a failure.
            ASSERT_NE(tile, nullptr);
            if (kind == 3) continue;
            // Tiles are 128 by 128 even where they reach past the image, so the loops run over the
            // tile and not over the image.
            for (int y = 0; y < 128; ++y)
                for (int x = 0; x < 128; ++x)
                    if (rng() % 7 == 0) tile->PixelSetNC(x, y, Pick<P>(rng));
        }
}

template <class T> std::vector<uint64_t> Words(const CImageTile<T, 128>& img)
{
    // Whole pixel words are compared, not just levels, so a wrong colour under the right alpha is
    // found as well.
    std::vector<uint64_t> v;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            v.push_back(tile_detail::Word(img.PixelGet(x, y)));
    return v;
}

// The oversampled fills write a tile image a row at a time; the reference writes the same alphas (read off
// a plain fill of a cleared image) through the tile image's single-pixel setters. Pixels, created tiles and
// edit counts must agree.
template <class T>
void ExpectRowsMatchSetters(const CPolygonInfo& info, const std::vector<TList>& lists,
                            typename CImageTile<T, 128>::P c, uint8_t opacity, uint32_t seed,
                            const std::string& name)
{
    // The size gives three by three tiles, of which the last column is 44 pixels wide and the last
    // row 4 high, so rows must also be cut at the image's end.
    const int w = 300, h = 260;
    // The fill takes a pointer to a changeable info, so each call gets its own copy of the
    // caller's constant one.
    CPolygonInfo probeInfo = info;
    CImage32 alphas = Clear32(w, h);
    // Opaque white on an empty image leaves in each pixel the alpha that the fill worked out. The
    // result is kept, as random polygons may miss the image, and both fills must then answer
    // alike.
    const bool drawn = FillPolygons(&probeInfo, &alphas, lists, TBpp32(255, 255, 255, 255), opacity);

    CImageTile<T, 128> rows(w, h), ref(w, h);
    Populate(rows, seed, c);
    Populate(ref, seed, c);
    CPolygonInfo rowInfo = info;
    EXPECT_EQ(FillPolygonsTile(&rowInfo, &rows, lists, c, opacity), drawn) << name;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t a = alphas.PixelGet(x, y).a;
            // Uncovered pixels are not sent to the setters. At opacity 0 this leaves the reference
            // as it was populated, so the fill has to leave pixels, tiles and counts alone too.
            if (a == 0) continue;
            // The two setters match the two ways of writing: keep-larger replaces a pixel when the
            // new alpha is larger, the other composites.
            if (info.keepLarger)
                ref.PixelSetAbove(x, y, c, a);
            else
                ref.PixelSetDA(x, y, c, a);
        }
    EXPECT_EQ(Words(rows), Words(ref)) << name;
    EXPECT_EQ(PresentTiles(rows), PresentTiles(ref)) << name;
    // Equal counts show that a row write records its changes as the single setters do, which equal
    // pixels alone would not reveal.
    EXPECT_EQ(rows.editCounts, ref.editCounts) << name;
}

} // namespace

TEST(FillPolygonTile, RowWritesMatchSinglePixelSetters)
{
    // Image column x reads mask column x + maskX, so with -40 columns 40 to 239 are under the mask
    // and both sides of the image lie outside it. The values run through 0 to 255, zero included.
    CImageTile<CImage8, 128> mask(200, 300);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 200; ++x)
            mask.PixelSet(x, y, TBpp8((x * 7 + y * 3) % 256));
    const struct
    {
        const char* name;
        std::function<void(CPolygonInfo&)> set;
    } paths[] = {
        {"oversampled", [](CPolygonInfo& i) { i.SetAA(true); }},
        {"non-zero x16",
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.SetOSAA_Mag(4);
             i.rule = 1;
         }},
        {"keep larger", [](CPolygonInfo& i) { i.keepLarger = 1; }},
        {"keep larger oversampled",
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.keepLarger = 1;
         }},
        {"binarised",
         [](CPolygonInfo& i) {
             i.SetAA(true);
             i.binarise = 1;
         }},
        {"masked",
         [&](CPolygonInfo& i) {
             i.SetAA(true);
             i.mask = &mask;
             i.maskX = -40;
             i.maskY = 10;
         }},
    };
    // One generator feeds the whole test in order, so adding a path or a draw changes the shapes
    // of the cases after it.
    std::mt19937 rng(77);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (int round = 0; round < 8; ++round)
        for (const auto& p : paths) {
            std::vector<TList> lists;
            // One to three polygons of three to seven corners, with coordinates up to 150 pixels
            // outside the image, so that edges enter and leave on all sides.
            for (int n = 1 + int(rng() % 3); n > 0; --n) {
                TList list;
                for (int k = 3 + int(rng() % 5); k > 0; --k)
                    list.emplace_back(uni(-150, 450), uni(-150, 410));
                lists.push_back(list);
            }
            if (round == 0)
                lists.push_back({P(-1e7, -1e7), P(1e7, 130.5), P(-1e7, 1e7)}); // beyond every edge
            // Full, zero and partial opacity take turns every three rounds and the colour's alpha
            // every four, so the extremes of the two meet in different pairs.
            const uint8_t opacities[] = {255, 0, uint8_t(1 + rng() % 254)};
            const uint8_t opacity = opacities[round % 3];
            const uint8_t colourAlpha = round % 4 == 1 ? 255 : round % 4 == 3 ? 0 : uint8_t(rng() % 256);
            // The alpha goes into the top byte of the word and the three colour channels come from
            // random bits.
            const TBpp32 c32 =
                TBpp32::FromWord((uint32_t(colourAlpha) << 24) | (uint32_t(rng()) & 0xFFFFFFu));
            CPolygonInfo info;
            p.set(info);
            const std::string name = std::string(p.name) + ", round " + std::to_string(round);
            // The three depths share a seed, but each call populates its own pair of images from
            // it.
            const uint32_t seed = uint32_t(rng());
            ExpectRowsMatchSetters<CImage32>(info, lists, c32, opacity, seed, name + ", 32-bit");
            ExpectRowsMatchSetters<CImage8>(info, lists, TBpp8(rng() % 256), opacity, seed, name + ", 8-bit");
            ExpectRowsMatchSetters<CImage1>(info, lists, TBpp1(uint8_t(rng() & 1)), opacity, seed,
                                            name + ", 1-bit");
        }
}

// The 16-bit tile member, which fills the brush density: the fill paths with their 16-bit opacity, and the
// row writes of the oversampled paths against the single-pixel setters.
namespace {

// Whether the point lies inside the closed list by the even-odd rule (a ray to the right).
bool InsideEvenOdd(const TList& list, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, n = list.size(); i < n; ++i) {
        const P& a = list[i];
        const P& b = list[(i + 1) % n];
        // An edge counts when exactly one end lies below y. A corner at that height is thus
        // counted once, and a horizontal edge is passed over before the division could be by zero.
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}

// Path 0 leaves the info as it is, which selects the fast spans; a loop over 0, 1 and 2 therefore
// runs each way of writing.
void SetPath(CPolygonInfo& info, int path)
{
    if (path == 1) info.keepLarger = 1; // one sub-row per pixel row, written pixel by pixel
    if (path == 2) info.SetAA(true);    // four sub-rows with partly covered ends
}

} // namespace

TEST(FillPolygonsTile16, SquareCoversWholeColumnsAtTheOpacity)
{
    const struct
    {
        const char* name;
        uint16_t background, opacity;
    } cases[] = {{"full", 0, 65535}, {"half over empty", 0, 32768}, {"half over grey", 1000, 32768}};
    for (const auto& c : cases)
        for (int path : {0, 2}) {
            CPolygonInfo info;
            SetPath(info, path);
            CImageTile<CImage16, 128> img(140, 20);
            img.Fill(TBpp16(c.background));
            ASSERT_TRUE(FillPolygonsTile(&info, &img, {Rect(10, 5, 20, 15)}, TBpp16(65535), c.opacity));
            // The expected value comes from a single PixelSet of the same colour and opacity. The
            // square lies on whole pixels, so coverage is full and no other factor enters.
            TBpp16 inside = c.background;
            const TBpp16 value = 65535;
            PixelSet(&inside, &value, c.opacity);
            // The block holds the rise above the background, and adding the background to each
            // cell gives the image: outside the square 0 + 1000 is the grey again.
            const std::vector<int> block = Block(140, 20, 10, 5, 19, 14, inside - c.background);
            EXPECT_EQ(Levels(img), Map(block, [&](int v) { return v + c.background; }))
                << c.name << " path " << path;
        }
}

TEST(FillPolygonsTile16, RulesOnOverlappingSquares)
{
    const std::vector<TList> lists = {Rect(2, 2, 8, 8), Rect(5, 5, 11, 11)};
    for (int path : {0, 1, 2})
        for (int rule : {0, 1}) {
            CPolygonInfo info;
            SetPath(info, path);
            info.rule = rule;
            CImageTile<CImage16, 128> img(16, 16);
            ASSERT_TRUE(FillPolygonsTile(&info, &img, lists, TBpp16(65535), 65535));
            EXPECT_EQ(img.PixelGet(6, 6), rule == 0 ? 0 : 65535) << "rule " << rule << " path " << path;
            EXPECT_EQ(img.PixelGet(3, 3), 65535) << "rule " << rule << " path " << path;
            EXPECT_EQ(img.PixelGet(9, 9), 65535) << "rule " << rule << " path " << path;
            // Pixel (9, 3) lies within the common bounds of the squares but in neither of them, so
            // it must stay empty under both rules.
            EXPECT_EQ(img.PixelGet(9, 3), 0) << "rule " << rule << " path " << path;
        }
}

// Four sub-rows per pixel row: a horizontal edge through the middle of row 3 covers two of them, a mean
// coverage of 510 / 4 = 127, which the full opacity widens to the 16-bit scale.
TEST(FillPolygonsTile16, HorizontalEdgeThroughARow)
{
    CPolygonInfo info(true);
    CImageTile<CImage16, 128> img(12, 12);
    ASSERT_TRUE(FillPolygonsTile(&info, &img, {Rect(2, 3.5, 8, 9)}, TBpp16(65535), 65535));
    // Full opacity is 257 * 255, so the pixel gets 127 * 257 = 32639; the added 127 is the
    // rounding term and does not alter this result.
    EXPECT_EQ(img.PixelGet(4, 3), (127 * 65535 + 127) / 255);
    EXPECT_EQ(img.PixelGet(4, 4), 65535);
    EXPECT_EQ(img.PixelGet(4, 2), 0);
}

TEST(FillPolygonsTile16, MaskOfZeroChangesNothing)
{
    // The mask is not filled, so its pixels read as zero and let nothing through.
    CImageTile<CImage8, 128> mask(300, 40);
    for (int rule : {0, 1})
        for (int path : {0, 1, 2}) {
            CPolygonInfo info;
            SetPath(info, path);
            info.rule = rule;
            info.mask = &mask;
            CImageTile<CImage16, 128> img(300, 40);
            img.Fill(TBpp16(1234));
            // The rectangles overlap and reach over three tiles, so both the joined and the
            // separate spans meet the mask in each tile column.
            ASSERT_TRUE(FillPolygonsTile(&info, &img, {Rect(3, 3, 290, 30), Rect(100, 10, 200, 38)},
                                         TBpp16(65535), 65535));
            EXPECT_EQ(Levels(img), std::vector<int>(300 * 40, 1234)) << "rule " << rule << " path " << path;
            // The grey of 1234 is held as a tile colour. Creating tiles only to write the same
            // value back would fail here although the pixels are right.
            EXPECT_TRUE(PresentTiles(img).empty());
        }
}

TEST(FillPolygonsTile16, SoftEdgeEndsAtItsRadius)
{
    CAirBrushTable soft;
    ASSERT_TRUE(soft.Create(10, 255, 0, 1));
    // The centre is the middle of pixel (20, 20), so distances between pixel centres are whole
    // steps and d2 below is exact.
    soft.SetCenter(20.5, 20.5);
    for (int rule : {0, 1}) {
        CPolygonInfo info(true);
        info.rule = rule;
        info.density = &soft;
        CImageTile<CImage16, 128> img(41, 41);
        ASSERT_TRUE(FillPolygonsTile(&info, &img, {Rect(0, 0, 41, 41)}, TBpp16(65535), 65535));
        int inside = 0;
        for (int y = 0; y < 41; ++y)
            for (int x = 0; x < 41; ++x) {
                const int d2 = (x - 20) * (x - 20) + (y - 20) * (y - 20);
                // The radius is 10, so a squared distance of 100 lies on its end and must already
                // be empty, for instance at pixel (30, 20).
                if (d2 >= 100)
                    EXPECT_EQ(img.PixelGet(x, y), 0) << x << ", " << y;
                else
                    inside += img.PixelGet(x, y) > 0;
            }
        // A circle of radius 10 has an area of about 314. The bound of 250 leaves room for outer
        // pixels whose density comes out as zero.
        EXPECT_GT(inside, 250) << "rule " << rule;
        EXPECT_GT(img.PixelGet(20, 20), img.PixelGet(27, 20)) << "rule " << rule;
    }
}

// 150 teeth: each scan line through them meets 300 edges, more than any fixed crossing buffer of 256 would
// hold. Every pixel is filled exactly where its centre lies inside the comb.
TEST(FillPolygonsTile16, ManyCrossingsFillCompletely)
{
    // The corners lie on whole pixels, so sampling a row near its top, at its middle or in four
    // sub-rows finds the same spans, and one expected image serves all three paths.
    TList comb = {P(0, 0), P(598, 0)};
    for (int i = 149; i >= 0; --i) {
        comb.push_back(P(4 * i + 2, 10));
        comb.push_back(P(4 * i, 10));
        if (i > 0) {
            comb.push_back(P(4 * i, 2));
            comb.push_back(P(4 * i - 2, 2));
        }
    }
    std::vector<int> expected;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 600; ++x)
            expected.push_back(InsideEvenOdd(comb, x + 0.5, y + 0.5) ? 65535 : 0);
    // The outline does not cross itself, so even-odd and non-zero have to agree on it.
    for (int rule : {0, 1})
        for (int path : {0, 1, 2}) {
            CPolygonInfo info;
            SetPath(info, path);
            info.rule = rule;
            CImageTile<CImage16, 128> img(600, 12);
            ASSERT_TRUE(FillPolygonsTile(&info, &img, {comb}, TBpp16(65535), 65535));
            EXPECT_EQ(Levels(img), expected) << "rule " << rule << " path " << path;
        }
}

// The alphas the oversampled fill computes are read off a 64-bit fill of opaque black onto transparency
// (same 16-bit scale); written one by one through the setters they must give the row writes' pixels,
// tiles and counts.
TEST(FillPolygonsTile16, RowWritesMatchSinglePixelSetters)
{
    std::mt19937 rng(5);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    for (int round = 0; round < 6; ++round)
        for (int keep : {0, 1}) {
            std::vector<TList> lists;
            for (int n = 1 + int(rng() % 3); n > 0; --n) {
                TList list;
                for (int k = 3 + int(rng() % 5); k > 0; --k)
                    list.emplace_back(uni(-100, 400), uni(-100, 360));
                lists.push_back(list);
            }
            CPolygonInfo info(true);
            info.keepLarger = uint8_t(keep);
            info.rule = round % 2;
            // Rounds 0 and 3 use full opacity; the others draw from 1 to 65534, so neither end of
            // the range comes up by chance.
            const uint16_t opacity = round % 3 == 0 ? 65535 : uint16_t(1 + rng() % 65534);
            const TBpp16 c = TBpp16(rng() % 65536);
            const int w = 300, h = 260;
            CPolygonInfo probeInfo = info;
            // Keep-larger is switched off for the probe, which composites onto transparency; there
            // the stored alpha is the one that was worked out, and it serves both values of keep.
            probeInfo.keepLarger = 0;
            CImageTile<CImage64, 128> alphas(w, h);
            ASSERT_TRUE(FillPolygonsTile(&probeInfo, &alphas, lists, TBpp64(0, 0, 0, 65535), opacity));
            CImageTile<CImage16, 128> rows(w, h), ref(w, h);
            const uint32_t seed = uint32_t(rng());
            // The fill colour is passed on so that some absent tiles already hold it, and such
            // tiles must come out alike in both images.
            Populate(rows, seed, c);
            Populate(ref, seed, c);
            ASSERT_TRUE(FillPolygonsTile(&info, &rows, lists, c, opacity));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const uint16_t a = alphas.PixelGet(x, y).a;
                    if (a == 0) continue;
                    // The alpha is passed on its full 16-bit scale, so an error in the last bits
                    // of a row write shows up as a different word.
                    if (keep)
                        ref.PixelSetAbove(x, y, c, a);
                    else
                        ref.PixelSetDA(x, y, c, a);
                }
            const std::string name = "round " + std::to_string(round) + " keep " + std::to_string(keep);
            EXPECT_EQ(Words(rows), Words(ref)) << name;
            EXPECT_EQ(PresentTiles(rows), PresentTiles(ref)) << name;
            EXPECT_EQ(rows.editCounts, ref.editCounts) << name;
        }
}
