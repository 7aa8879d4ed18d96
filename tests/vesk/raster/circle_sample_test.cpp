/*
 * Tests helpers for pixel discs: the list of row ends, the point-in-disc test, the average colour
 * under a disc and the search for a non-empty pixel. An edge list holds two points per row from
 * top to bottom, left end first, and the first average test walks such a list to paint the pixels
 * it expects to be averaged. The images are tiled, so some cases read stored tiles and others
 * absent tiles with a uniform value.
 */
#include "vesk/raster/circle_sample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vesk;

namespace {

// Writes one pixel through its tile, which is created when absent.
template <class TTileImage, class P> void Put(TTileImage& img, int x, int y, P v)
{
    // Coordinates must not be negative. The corner test also needs a new tile to take over the
    // uniform value it replaces, as the pixels around the written one are expected to keep the
    // fill.
    auto* tile = img.AllocTile(x / 128, y / 128);
    ASSERT_NE(tile, nullptr);
    tile->PixelSet(x % 128, y % 128, v);
}

} // namespace

TEST(CCircleMisc, EdgeListRowsAndOrder)
{
    std::vector<NPOS> list;
    CCircleMisc::GetCircleEdge(list, 2);
    // Row y reaches sqrt(4 - y * y) to each side, cut to a whole number: 1.73 becomes 1 for y =
    // -1. Five rows of two points make 10, and the tips repeat one point.
    const int expect[10][2] = {{0, -2}, {0, -2}, {-1, -1}, {1, -1}, {-2, 0},
                               {2, 0},  {-1, 1}, {1, 1},   {0, 2},  {0, 2}};
    ASSERT_EQ(list.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(list[i].x, expect[i][0]) << i;
        EXPECT_EQ(list[i].y, expect[i][1]) << i;
    }

    // Appends, and radius 0 is one pixel; a negative radius appends nothing.
    CCircleMisc::GetCircleEdge(list, 0);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_TRUE(list[10].x == 0 && list[10].y == 0 && list[11].x == 0 && list[11].y == 0);
    CCircleMisc::GetCircleEdge(list, -1);
    EXPECT_EQ(list.size(), 12u);

    std::vector<CVector2<double>> aa;
    CCircleMisc::GetCircleEdgeAA(aa, 2);
    ASSERT_EQ(aa.size(), 10u);
    // This variant keeps the fraction that the integer list cuts off.
    EXPECT_EQ(aa[2].x, -std::sqrt(3.0));
    EXPECT_EQ(aa[3].x, std::sqrt(3.0));
    EXPECT_EQ(aa[3].y, -1.0);
    EXPECT_EQ(aa[4].x, -2.0);
    EXPECT_EQ(aa[9].x, 0.0);
    CCircleMisc::GetCircleEdgeAA(aa, -3);
    EXPECT_EQ(aa.size(), 10u);
}

TEST(CCircleMisc, IsInsideCircle)
{
    // The top and bottom tips count as outside while the left and right ones count as inside,
    // although the edge list has a row for each tip. (2, 1) is out because 4 + 1 exceeds 4.
    const struct
    {
        int x, y;
        bool inside;
    } cases[] = {{0, 2, false}, {0, -2, false}, {1, 1, true}, {2, 0, true},
                 {-2, 0, true}, {2, 1, false},  {0, 0, true}, {3, 0, false}};
    for (const auto& c : cases)
        EXPECT_EQ(CCircleMisc::IsInsideCircle(0, 0, 2, c.x, c.y), c.inside) << c.x << "," << c.y;
    EXPECT_TRUE(CCircleMisc::IsInsideCircle(10, 20, 2, 11, 21));
    // No 32-bit overflow for a wide radius.
    EXPECT_TRUE(CCircleMisc::IsInsideCircle(0, 0, 100000, 0, 99999));
}

// 13 pixels of radius 2: 6 opaque red and 7 transparent ones average to red with alpha 6 x 255 / 13.
TEST(GetCircleAverage, AlphaWeightedColourAndPlainMeanAlpha)
{
    CImageTile<CImage32, 128> img(16, 16);
    std::vector<NPOS> edge;
    CCircleMisc::GetCircleEdge(edge, 2);
    int red = 0;
    for (size_t i = 0; i < edge.size(); i += 2)
        for (int x = edge[i].x; x <= edge[i + 1].x; ++x)
            if (red < 6) {
                Put(img, 5 + x, 5 + edge[i].y, TBpp32{0, 0, 255, 255});
                ++red;
            } else {
                Put(img, 5 + x, 5 + edge[i].y, TBpp32{200, 100, 50, 0});
            }
    const TBpp32 avg = GetCircleAverage(&img, 5, 5, 2);
    EXPECT_EQ(avg.r, 255);
    EXPECT_EQ(avg.g, 0);
    EXPECT_EQ(avg.b, 0);
    // 6 x 255 / 13 is 117.69, cut to 117.
    EXPECT_EQ(avg.a, 117);
}

// Centred on the image's corner, radius 2 covers 6 pixels inside; absent tiles read their uniform value.
TEST(GetCircleAverage, CornerUsesOnlyPixelsInsideAndUniformTiles)
{
    CImageTile<CImage64, 128> img(200, 200);
    img.Fill(TBpp64(1000, 2000, 3000, 30000));
    Put(img, 0, 0, TBpp64(60000, 60000, 60000, 0));
    const TBpp64 avg = GetCircleAverage(&img, 0, 0, 2);
    // The six pixels are 3, 2 and 1 in rows 0 to 2. One has alpha 0, so the mean is 5 x 30000 / 6
    // = 25000, and its colour has no weight.
    EXPECT_EQ(avg.a, 25000);
    EXPECT_EQ(avg.b, 1000);
    EXPECT_EQ(avg.g, 2000);
    EXPECT_EQ(avg.r, 3000);

    // Across a tile boundary, and wholly outside.
    Put(img, 128, 100, TBpp64(1000, 2000, 3000, 30000));
    // The disc spans x 125..131 and so reads two tiles of the same colour, which has to come back
    // unchanged.
    EXPECT_EQ(GetCircleAverage(&img, 128, 100, 3).Word(), TBpp64(1000, 2000, 3000, 30000).Word());
    EXPECT_EQ(GetCircleAverage(&img, -10, 50, 3).Word(), 0u);
    EXPECT_EQ(GetCircleAverage(&img, 50, 205, 4).Word(), 0u);

    CImageTile<CImage16, 128> g(16, 16);
    g.Fill(TBpp16(600));
    Put(g, 0, 0, TBpp16(0));
    // A single channel is a plain mean: 5 x 600 / 6 = 500.
    EXPECT_EQ(GetCircleAverage(&g, 0, 0, 2), 500);
}

TEST(GetCircleAverage, NoRadiusReadsNothing)
{
    for (int r : {0, -5}) {
        // The null image shows that the radius is tested before the image is touched. Radius 0 is
        // empty here, unlike in the edge list, where it is one pixel. The casts are needed because
        // a bare nullptr gives template deduction no type.
        EXPECT_EQ(GetCircleAverage(static_cast<const CImageTile<CImage64, 128>*>(nullptr), 1, 1, r).Word(),
                  0u);
        EXPECT_EQ(GetCircleAverage(static_cast<const CImageTile<CImage32, 128>*>(nullptr), 1, 1, r).Word(),
                  0u);
        EXPECT_EQ(GetCircleAverage(static_cast<const CImageTile<CImage16, 128>*>(nullptr), 1, 1, r), 0);
        EXPECT_EQ(GetCircleAverage(static_cast<const CImageTile<CImage8, 128>*>(nullptr), 1, 1, r), 0);
        EXPECT_EQ(GetCircleAverage(static_cast<const CImageTile<CImage1, 128>*>(nullptr), 1, 1, r).v, 0);
        EXPECT_FALSE(GetCircleExists(static_cast<const CImageTile<CImage64, 128>*>(nullptr), 1, 1, r));
        EXPECT_FALSE(GetCircleExists(static_cast<const CImageTile<CImage16, 128>*>(nullptr), 1, 1, r));
    }
}

// More than 8,421,504 pixels of 255 overflow a 32-bit signed sum.
TEST(GetCircleAverage, LargeEightBitDiscKeepsItsMean)
{
    // Radius 1700 covers about 9.08 million pixels, a sum near 2.3 x 10^9. Around 1701 it spans
    // 1..3401, so the disc fits entirely in the image.
    CImageTile<CImage8, 128> img(3402, 3402);
    img.Fill(TBpp8(255));
    EXPECT_EQ(GetCircleAverage(&img, 1701, 1701, 1700), 255);
}

TEST(GetCircleAverage, OneBitIsTheMajority)
{
    CImageTile<CImage1, 128> img(8, 8);
    EXPECT_EQ(GetCircleAverage(&img, 3, 3, 1).v, 0);
    Put(img, 3, 2, TBpp1(1));
    Put(img, 2, 3, TBpp1(1));
    EXPECT_EQ(GetCircleAverage(&img, 3, 3, 1).v, 0); // 2 of 5
    Put(img, 3, 3, TBpp1(1));
    EXPECT_EQ(GetCircleAverage(&img, 3, 3, 1).v, 1); // 3 of 5
}

TEST(GetCircleExists, FindsOnlyPixelsInsideTheDisc)
{
    CImageTile<CImage64, 128> img(300, 300);
    EXPECT_FALSE(GetCircleExists(&img, 150, 150, 10));
    Put(img, 152, 152, TBpp64(0, 0, 0, 0)); // a present tile of zeros is still empty
    EXPECT_FALSE(GetCircleExists(&img, 150, 150, 10));
    Put(img, 157, 157, TBpp64(0, 0, 1, 0)); // corner of the box, outside the disc
    // The pixel is 7 away on both axes: 49 + 49 = 98 is above 7 x 7 but within 10 x 10. It also
    // has alpha 0, so one non-zero colour channel is enough to count.
    EXPECT_FALSE(GetCircleExists(&img, 150, 150, 7));
    EXPECT_TRUE(GetCircleExists(&img, 150, 150, 10));
    // The pixel is now the leftmost one of the disc, which belongs to it.
    EXPECT_TRUE(GetCircleExists(&img, 160, 157, 3));

    CImageTile<CImage16, 128> g(300, 300);
    EXPECT_FALSE(GetCircleExists(&g, 0, 0, 5));
    g.Fill(TBpp16(1));
    // No tile was written here; a non-zero uniform value counts as content.
    EXPECT_TRUE(GetCircleExists(&g, 0, 0, 5));
    EXPECT_FALSE(GetCircleExists(&g, -6, 0, 5));
}
