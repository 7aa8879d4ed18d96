#include "vesk/image/histogram.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace vesk;

namespace {

using THist = std::array<uint64_t, 256>;

uint64_t Total(const THist& h)
{
    uint64_t n = 0;
    for (uint64_t v : h)
        n += v;
    return n;
}

const TBpp32 kBack(0, 0, 0, 255);
const TBpp32 kBar(255, 255, 255, 255);

// Height of the bar in column x: pixels from the bottom equal to the bar colour.
int BarHeight(const CImage32& img, int x, TBpp32 bar)
{
    int n = 0;
    for (int y = img.Height() - 1; y >= 0 && img.PixelGet(x, y) == bar; --y)
        ++n;
    return n;
}

} // namespace

TEST(Histogram, CountsPlainImages)
{
    CImage32 clear(4, 4);
    clear.Fill(TBpp32(10, 20, 30, 0));
    THist h{};
    GetHistBuf(h.data(), &clear);
    EXPECT_EQ(Total(h), 0u) << "transparent pixels are not counted";

    CImage8 grey(10, 10);
    grey.Fill(TBpp8(7));
    h[7] = 5; // counting adds to what the caller has
    GetHistBuf(h.data(), &grey);
    EXPECT_EQ(h[7], 105u);
    EXPECT_EQ(Total(h), 105u);

    // Any alpha other than 0 counts by the stored colour.
    CImage32 one(1, 1);
    one.PixelSet(0, 0, TBpp32(0, 128, 255, 1));
    THist all{}, r{}, g{}, b{};
    GetHistBuf(all.data(), &one);
    GetHistBuf(r.data(), g.data(), b.data(), &one);
    EXPECT_EQ(all[255], 1u);
    EXPECT_EQ(all[128], 1u);
    EXPECT_EQ(all[0], 1u);
    EXPECT_EQ(Total(all), 3u);
    EXPECT_EQ(r[255], 1u);
    EXPECT_EQ(g[128], 1u);
    EXPECT_EQ(b[0], 1u);

    // Deep pixels count by the high byte; alpha 0x00FF is not transparent.
    CImage64 deep(2, 1);
    deep.PixelSet(0, 0, TBpp64(0x0100, 0xFFFF, 0x80FF, 0x00FF));
    deep.PixelSet(1, 0, TBpp64(0, 0, 0xFFFF, 0));
    THist dr{}, dg{}, db{}, dall{};
    GetHistBuf(dr.data(), dg.data(), db.data(), &deep);
    GetHistBuf(dall.data(), &deep);
    EXPECT_EQ(dr[128], 1u);
    EXPECT_EQ(dg[255], 1u);
    EXPECT_EQ(db[1], 1u);
    EXPECT_EQ(Total(dr), 1u);
    EXPECT_EQ(Total(dall), 3u);
}

TEST(Histogram, CountsTileImagesWithAbsentTilesAndPartialEdgeTiles)
{
    CImageTile32 tiles(256, 128);
    tiles.Fill(TBpp32(48, 32, 16, 255));
    THist r{}, g{}, b{};
    GetHistBuf(r.data(), g.data(), b.data(), &tiles);
    EXPECT_EQ(r[16], 32768u);
    EXPECT_EQ(g[32], 32768u);
    EXPECT_EQ(b[48], 32768u);

    // 130 x 3: the second tile column holds only two pixels of each row inside the image, and a present
    // tile is read pixel by pixel.
    CImageTile8 grey(130, 3);
    grey.Fill(TBpp8(9));
    grey.PixelSet(129, 2, TBpp8(200));
    THist h{};
    GetHistBuf(h.data(), &grey);
    EXPECT_EQ(h[200], 1u);
    EXPECT_EQ(h[9], 130u * 3 - 1);
    EXPECT_EQ(Total(h), 390u);

    CImageTile64 deep(3, 3);
    deep.Fill(TBpp64(0, 0, 0x80FF, 0x8000));
    THist all{};
    GetHistBuf(all.data(), &deep);
    EXPECT_EQ(all[128], 9u);
    EXPECT_EQ(all[0], 18u);
}

TEST(Histogram, AllClearsOnlyTheCombinedAndCountsTransparentPixels)
{
    CImage32 img(2, 1);
    img.PixelSet(0, 0, TBpp32(0, 0, 0, 0));
    img.PixelSet(1, 0, TBpp32(30, 60, 90, 255));
    THist all{}, r{}, g{}, b{};
    all[100] = 7;
    r[100] = 7;
    double mean = -1;
    GetHistogramAll(&img, all.data(), r.data(), g.data(), b.data(), &mean);
    EXPECT_EQ(all[100], 0u);
    EXPECT_EQ(all[0], 3u);
    EXPECT_EQ(Total(all), 6u);
    EXPECT_EQ(r[100], 7u);
    EXPECT_EQ(r[0], 1u);
    EXPECT_EQ(r[90], 1u);
    EXPECT_DOUBLE_EQ(mean, 30.0); // (0 + 60) / 2
}

TEST(Histogram, SingleBarsScaleToTheLargestBin)
{
    THist h{};
    h[0] = 100; // the highest bin fills its column
    h[1] = 50;  // half of max: floor(100 * 0.5) + 1 pixels
    h[2] = 0;   // an empty bin still shows its bottom pixel
    h[3] = 1;
    CImage32 img(256, 100);
    DrawHistogram(h.data(), &img, 1.0, kBar, kBack, 0, 255);
    EXPECT_EQ(BarHeight(img, 0, kBar), 100);
    EXPECT_EQ(BarHeight(img, 1, kBar), 51);
    EXPECT_EQ(BarHeight(img, 2, kBar), 1);
    EXPECT_EQ(BarHeight(img, 3, kBar), 2);
    EXPECT_EQ(img.PixelGet(1, 48), kBack);

    // Scale multiplies; an absurd scale is limited to the display.
    DrawHistogram(h.data(), &img, 0.5, kBar, kBack, 0, 255);
    EXPECT_EQ(BarHeight(img, 1, kBar), 26);
    DrawHistogram(h.data(), &img, 1e300, kBar, kBack, 0, 255);
    EXPECT_EQ(BarHeight(img, 3, kBar), 100);

    // 512 columns: each bin spans two.
    CImage32 wide(512, 100);
    DrawHistogram(h.data(), &wide, 1.0, kBar, kBack, 0, 255);
    EXPECT_EQ(BarHeight(wide, 2, kBar), 51);
    EXPECT_EQ(BarHeight(wide, 3, kBar), 51);
    EXPECT_EQ(BarHeight(wide, 4, kBar), 1);
}

TEST(Histogram, DimsColumnsOutsideTheRangeAndEmptyHistogramShowsOnlyBackground)
{
    THist empty{};
    CImage32 img(256, 20);
    DrawHistogram(empty.data(), &img, 1.0, kBar, kBack, 10, 200);
    for (int x = 0; x < 256; ++x) {
        const bool dimmed = x < 10 || x > 200;
        for (int y : {0, 19})
            ASSERT_EQ(img.PixelGet(x, y) == kBack, !dimmed) << x << "," << y;
    }
    EXPECT_EQ(img.PixelGet(9, 0), img.PixelGet(201, 19));

    THist r{}, g{}, b{};
    DrawHistogram(r.data(), g.data(), b.data(), &img, 1.0, 10, 200);
    const TBpp32 grey = TBpp32::FromWord(0xFF404040);
    EXPECT_EQ(img.PixelGet(10, 19), grey);
    EXPECT_EQ(img.PixelGet(200, 0), grey);
    EXPECT_NE(img.PixelGet(9, 0), grey);
    EXPECT_NE(img.PixelGet(201, 0), grey);
}

TEST(Histogram, ChannelBarsAddUp)
{
    THist r{}, g{}, b{};
    r[0] = 100;
    g[0] = 50;
    b[1] = 50;
    CImage32 img(256, 100);
    DrawHistogram(r.data(), g.data(), b.data(), &img, 1.0, 0, 255);
    const TBpp32 grey = TBpp32::FromWord(0xFF404040);
    // Column 0: red over the full height, green over the bottom 50 rows on top of it.
    const TBpp32 top = img.PixelGet(0, 0);
    const TBpp32 bottom = img.PixelGet(0, 99);
    EXPECT_GT(top.r, grey.r);
    EXPECT_EQ(top.g, grey.g);
    EXPECT_GT(bottom.g, grey.g);
    EXPECT_EQ(bottom.r, top.r);
    EXPECT_EQ(img.PixelGet(0, 50), bottom);
    EXPECT_EQ(img.PixelGet(0, 49), top);
    // Column 1: blue bar of floor(50 / 100 * 100) = 50 pixels.
    EXPECT_GT(img.PixelGet(1, 50).b, grey.b);
    EXPECT_EQ(img.PixelGet(1, 49), grey);
    EXPECT_EQ(img.PixelGet(2, 99), grey);
}

TEST(Histogram, BinsPerColumnForm)
{
    const uint64_t bins[4] = {4, 0, 2, 10}; // average 4, max 10
    const TBpp32 c(0, 0, 255, 255);
    struct
    {
        int mode;
        int heights[4];
    } cases[] = {
        {0, {6, 0, 3, 11}}, // floor(count / 4 * 10 * 0.5) + 1, limited to the display
        {1, {4, 0, 2, 9}},  // floor(count / 10 * 10 * 0.8) + 1
        {2, {1, 0, 1, 1}},  // bottom pixel only
    };
    for (const auto& k : cases) {
        CImage32 img(6, 10);
        img.Fill(kBack);
        DrawHistogram(bins, 4, &img, c, 255, k.mode);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(BarHeight(img, i, c), std::min(k.heights[i], 10)) << "mode " << k.mode << " bin " << i;
        EXPECT_EQ(BarHeight(img, 4, c), 0);
    }

    const uint64_t none[3] = {0, 0, 0};
    CImage32 img(3, 3);
    img.Fill(kBack);
    DrawHistogram(none, 3, &img, c, 255, 1);
    EXPECT_TRUE(img.IsFlat(kBack));
}
