#include "engine/filter/wc_edge.h"

#include <vector>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const TBpp32 kOpaque(50, 120, 200, 255);

// Expected edge value of a pixel of a layer whose alpha is 0 or 255: the gradient rule on the 4 neighbours.
int Expected(const CImageTile32& img, int x, int y)
{
    auto a = [&](int px, int py) {
        return unsigned(px) < unsigned(img.width) && unsigned(py) < unsigned(img.height)
                   ? img.PixelGet(px, py).a
                   : 0;
    };
    if (a(x, y) == 0) return 0;
    const int g = std::abs(a(x - 1, y) - a(x + 1, y)) + std::abs(a(x, y - 1) - a(x, y + 1));
    return g == 0 ? 0 : 255;
}

} // namespace

TEST(WcEdge, CurveAndFalloff)
{
    int c[256];
    CWcEdge::MakeCurve(c);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[86], 16);
    EXPECT_EQ(c[87], 17);
    EXPECT_EQ(c[128], 45);
    EXPECT_EQ(c[170], 92);
    EXPECT_EQ(c[200], 138);
    EXPECT_EQ(c[255], 255);
    int w[11];
    CWcEdgeParam p;
    p.width = 4;
    ASSERT_EQ(CWcEdge::Falloff(p, w), 4);
    EXPECT_EQ(std::vector<int>(w, w + 4), (std::vector<int>{255, 255, 170, 85}));
    p.width = 40;
    ASSERT_EQ(CWcEdge::Falloff(p, w), 11);
    EXPECT_EQ(w[10], 42);
    p.fade = false;
    CWcEdge::Falloff(p, w);
    EXPECT_EQ(w[10], 255);
    p.width = 0;
    EXPECT_EQ(CWcEdge::Falloff(p, w), 1);
}

TEST(WcEdge, DiscRimAndReadOnlyLayer)
{
    CImageTile32 img;
    img.Resize(300, 300);
    img.SetTileColor(0, 0, kOpaque); // a uniform tile the disc does not reach... and its borders do
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if ((x - 190) * (x - 190) + (y - 180) * (y - 180) <= 60 * 60) img.PixelSet(x, y, kOpaque);
    img.PixelSet(20, 250, kOpaque); // isolated
    std::vector<const CImage32*> tiles(img.tiles, img.tiles + img.tileCount);
    const std::vector<uint64_t> counts = img.editCounts;
    CImageTile8 edge;
    edge.Resize(300, 300);
    CWcEdgeParam p;
    p.mode = 0;
    CWcEdge::Get(&img, &edge, nullptr, 16, p);
    EXPECT_EQ(std::vector<const CImage32*>(img.tiles, img.tiles + img.tileCount), tiles);
    EXPECT_EQ(img.editCounts, counts);
    int rim = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            const int want = Expected(img, x, y);
            ASSERT_EQ(edge.PixelGet(x, y), want) << x << "," << y;
            rim += want != 0;
        }
    EXPECT_GT(rim, 300);
    EXPECT_EQ(edge.PixelGet(20, 250), 0);
    EXPECT_EQ(edge.PixelGet(127, 60), 255); // the uniform tile's right column meets transparency
    EXPECT_EQ(edge.PixelGet(60, 60), 0);
}

TEST(WcEdge, ImageBorderFlagAndRamp)
{
    for (bool ignore : {false, true}) {
        CImageTile32 img;
        img.Resize(200, 200);
        img.Fill(kOpaque);
        CImageTile8 edge;
        edge.Resize(200, 200);
        CWcEdgeParam p;
        p.ignoreBorder = ignore;
        CWcEdge::Get(&img, &edge, nullptr, 16, p);
        for (auto [x, y] : {std::pair{0, 5}, {199, 100}, {0, 0}, {100, 199}})
            EXPECT_EQ(edge.PixelGet(x, y), ignore ? 0 : 255) << x << "," << y;
        EXPECT_EQ(edge.PixelGet(1, 5), 0);
        EXPECT_EQ(edge.PixelGet(100, 100), 0);
    }
    // A soft ramp of 85 alpha levels per pixel: g = 170 gives C[170] = 92; 40 levels (g = 80) no edge.
    for (int step : {85, 40}) {
        CImageTile32 img;
        img.Resize(8, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x)
                img.PixelSet(x, y, TBpp32(0, 0, 0, uint8_t(std::min(255, 10 + step * x))));
        CImageTile8 edge;
        edge.Resize(8, 3);
        CWcEdge::Get(&img, &edge, nullptr, 16, CWcEdgeParam());
        EXPECT_EQ(edge.PixelGet(1, 1), step == 85 ? 92 : 0) << step;
    }
}

TEST(WcEdge, WidenBand)
{
    CImageTile8 edge;
    edge.Resize(300, 40);
    for (int y = 0; y < 40; ++y)
        edge.PixelSet(128, y, 255);
    CWcEdgeParam p;
    p.width = 4;
    EXPECT_TRUE(CWcEdge::ExtendBlur8(&edge, p, nullptr));
    const int want[] = {0, 85, 170, 255, 255, 255, 170, 85, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(edge.PixelGet(124 + i, 20), want[i]) << i;
    // Never lower than before, and not beyond the rectangle's columns.
    CImageTile8 e2;
    e2.Resize(300, 40);
    e2.PixelSet(50, 10, 200);
    e2.PixelSet(51, 10, 250);
    NRECT r(0, 0, 51, 40);
    CWcEdge::ExtendBlur8(&e2, p, &r);
    EXPECT_EQ(e2.PixelGet(51, 10), 250);
    EXPECT_EQ(e2.PixelGet(50, 12), 166); // 250 spread left, then 250 x 170 / 255 down
    EXPECT_EQ(e2.PixelGet(52, 12), 0);
}

TEST(WcEdge, ApplyDarkensAndSaturates)
{
    struct Case
    {
        int mode, strength;
        TBpp32 in, want;
    };
    const Case cases[] = {
        {0, 255, TBpp32(255, 255, 255, 255), TBpp32(230, 230, 230, 255)},
        {1, 255, TBpp32(255, 255, 255, 255), TBpp32(170, 170, 170, 255)},
        {0, 255, TBpp32(100, 100, 100, 128), TBpp32(90, 90, 90, 128)},
        {0, 128, TBpp32(255, 255, 255, 255), TBpp32(243, 243, 243, 255)},
        {-1, 255, TBpp32(255, 255, 255, 255), TBpp32(255, 255, 255, 255)},
    };
    for (const Case& c : cases) {
        CImageTile32 img;
        img.Resize(130, 4);
        img.Fill(c.in); // uniform tiles: the effect creates the tile under the edge
        CImageTile8 edge;
        edge.Resize(130, 4);
        edge.PixelSet(129, 2, 255);
        CWcEdgeParam p;
        p.mode = c.mode;
        p.strength = c.strength;
        CWcEdge::Apply(&edge, &img, p, nullptr);
        EXPECT_EQ(img.PixelGet(129, 2).Word(), c.want.Word()) << c.mode << " " << c.strength;
        EXPECT_EQ(img.PixelGet(128, 2).Word(), c.in.Word());
        EXPECT_EQ(img.tiles[0], nullptr);
    }
    // A saturated colour gains saturation as it darkens: red stays the largest, the others drop further.
    CImageTile32 img;
    img.Resize(1, 1);
    img.PixelSet(0, 0, TBpp32(100, 100, 200, 255));
    CImageTile8 edge;
    edge.Resize(1, 1);
    edge.PixelSet(0, 0, 255);
    CWcEdgeParam p;
    p.mode = 0;
    CWcEdge::Apply(&edge, &img, p, nullptr);
    const TBpp32 o = img.PixelGet(0, 0);
    EXPECT_EQ(o.r, 180); // 200 darkened by 25 / 255
    EXPECT_LT(o.b, 50);
    EXPECT_EQ(o.b, o.g);
}

TEST(WcEdge, DeepColour)
{
    CImageTile64 img;
    img.Resize(140, 10);
    for (int y = 2; y < 8; ++y)
        for (int x = 120; x < 135; ++x)
            img.PixelSetDA(x, y, TBpp64(65535, 65535, 65535, 65535), 65535);
    CImageTile8 edge;
    edge.Resize(140, 10);
    CWcEdgeParam p;
    p.mode = 1;
    CWcEdge::Get(&img, &edge, nullptr, 16, p);
    EXPECT_EQ(edge.PixelGet(120, 4), 255);
    EXPECT_EQ(edge.PixelGet(128, 2), 255);
    EXPECT_EQ(edge.PixelGet(127, 4), 0);
    CWcEdge::Apply(&edge, &img, p, nullptr);
    const TBpp64 o = img.PixelGet(128, 2);
    EXPECT_EQ(o.a, 65535);
    EXPECT_EQ(o.r, o.b);
    EXPECT_NEAR(o.r, 65535 - 85 * 256, 1);
    EXPECT_EQ(img.PixelGet(127, 4).r, 65535);
}
