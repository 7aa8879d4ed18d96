#include <gtest/gtest.h>

#include <vector>

#include "engine/base/system_settings.h"
#include "engine/layer/vector_object.h"
#include "engine/layer/vector_render.h"
#include "tests/engine/support/test_core.h"

using namespace vesk;
using vesk::test::TestCore;

namespace {

using Points = std::vector<CVector2<double>>;

bool Red(TBpp32 p)
{
    return p.a && p.r == 255 && p.g == 0 && p.b == 0;
}
bool Blue(TBpp32 p)
{
    return p.a && p.r == 0 && p.g == 0x40 && p.b == 255;
}
bool Black(TBpp32 p)
{
    return p.Word() == 0xFF000000u;
}

int CountIf(const CImageTile32& image, bool (*test)(TBpp32))
{
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            n += test(image.PixelGet(x, y));
    return n;
}

bool AllBinary(const CImageTile32& image)
{
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t a = image.PixelGet(x, y).a;
            if (a != 0 && a != 255) return false;
        }
    return true;
}

// A window of the canvas: pixel (x, y) of the image is canvas pixel (x + left, y + top).
struct Window
{
    CImageTile32 image;
    int left, top;

    Window(int l, int t, int w, int h) : image(w, h), left(l), top(t) {}
    void Render(CDovidVector& v, CRenderVectorInfo info = {})
    {
        info.translateX = -left;
        info.translateY = -top;
        v.RenderObject(&image, &info, 0);
    }
    TBpp32 At(int x, int y) const { return image.PixelGet(x - left, y - top); }
};

// The default page guide (inner 21.2 x 30, finished 25.7 x 36.4, bleed 0.5 cm) on a 600 dpi canvas.
struct GuideFixture
{
    TestCore doc;
    CDovidVector guide;

    GuideFixture(int w, int h) : doc(w, h, 600)
    {
        guide.core = &doc;
        guide.SetComic(L"Page");
    }
};

} // namespace

TEST(VectorFrame, RectangleShowsThePanelGapBand)
{
    // Millimetre gaps at 600 dpi: d = trunc(2 mm) + 1 = 48 across and c = trunc(6 mm) + 1 = 142 down; in
    // pixel units the gaps are taken as they are.
    struct Case
    {
        int unit, gapX, gapY, d, c;
    };
    for (const Case& k : {Case{0, 2, 6, 48, 142}, Case{1, 5, 7, 5, 7}}) {
        CDovidSystem system;
        system.panelGapUnit = k.unit;
        system.panelGapX = k.gapX;
        system.panelGapY = k.gapY;
        TestCore doc(nullptr, nullptr, nullptr, &system);
        doc.SetDpi(600);
        CDovidVector frame;
        frame.core = &doc;
        frame.SetFrameRect(100, 200, 200, 150, 4);
        CRenderVectorInfo info;
        info.showFrameMargin = 1;
        info.aa = kLayerAAOn;
        CImageTile32 image(512, 512);
        frame.RenderObject(&image, &info, 0);
        auto at = [&](int x, int y) { return image.PixelGet(x, y); };
        const int mid = 275; // a row through the panel, clear of the guide lines
        EXPECT_TRUE(Red(at(100 - k.d, mid))) << k.unit;
        EXPECT_EQ(at(99 - k.d, mid).a, 0) << k.unit;
        EXPECT_TRUE(Red(at(299 + k.d, mid))) << k.unit;
        EXPECT_EQ(at(300 + k.d, mid).a, 0) << k.unit;
        EXPECT_TRUE(Red(at(200, 200 - k.c))) << k.unit;
        EXPECT_EQ(at(200, 199 - k.c).a, 0) << k.unit;
        EXPECT_TRUE(Red(at(200, 349 + k.c))) << k.unit;
        EXPECT_EQ(at(200, 350 + k.c).a, 0) << k.unit;
        // Guide lines across the whole tile on both sides of each edge.
        for (int x : {99, 100, 299, 300})
            EXPECT_TRUE(Red(at(x, 0))) << x;
        for (int y : {199, 200, 349, 350})
            EXPECT_TRUE(Red(at(511, y))) << y;
        EXPECT_EQ(at(101, 0).a, 0);
        // The frame itself lies on top, crisp although the layer asks for anti-aliasing.
        EXPECT_TRUE(Black(at(102, mid)));
        EXPECT_TRUE(Black(at(200, 348)));
    }
}

TEST(VectorFrame, PolygonGapFollowsTheDraggedVertex)
{
    const Points triangle = {{100, 100}, {400, 120}, {200, 400}};
    for (int vertex : {-1, 1}) {
        CDovidVector frame;
        frame.SetFrame(triangle, 3);
        CRenderVectorInfo info;
        info.showFrameMargin = 1;
        info.activeVertex = vertex;
        CImageTile32 image(512, 512);
        frame.RenderObject(&image, &info, 0);
        // The edge grown by the gaps is tinted just outside the frame, not far from it.
        EXPECT_TRUE(Red(image.PixelGet(130, 250))) << vertex;
        EXPECT_EQ(image.PixelGet(60, 250).a, 0) << vertex;
        const bool lines = vertex >= 0;
        EXPECT_EQ(Red(image.PixelGet(400, 511)), lines);
        EXPECT_EQ(Red(image.PixelGet(401, 511)), lines);
        EXPECT_EQ(Red(image.PixelGet(0, 120)), lines);
        EXPECT_EQ(Red(image.PixelGet(0, 121)), lines);
    }
    // Without the margin switch no red at all.
    CDovidVector frame;
    frame.SetFrame(triangle, 3);
    CRenderVectorInfo info;
    info.activeVertex = 1;
    CImageTile32 image(512, 512);
    frame.RenderObject(&image, &info, 0);
    EXPECT_EQ(CountIf(image, Red), 0);
    EXPECT_GT(CountIf(image, [](TBpp32 p) { return p.a > 0; }), 1000);
}

TEST(VectorFrame, SquareFramesAreNeverAntiAliased)
{
    struct Case
    {
        const char* what;
        Points vertices; // empty: a frame rectangle
        bool binary;
    };
    const Case cases[] = {
        {"rectangle kind", {}, true},
        {"square polygon", {{10, 10}, {110, 10}, {110, 80}, {10, 80}}, true},
        {"square polygon, other order", {{10, 10}, {10, 80}, {110, 80}, {110, 10}}, true},
        {"slanted four vertices", {{10, 10}, {110, 20}, {100, 80}, {15, 70}}, false},
    };
    for (const Case& k : cases) {
        CDovidVector frame;
        if (k.vertices.empty())
            frame.SetFrameRect(10.5, 10.5, 100, 70, 3.5);
        else
            frame.SetFrame(k.vertices, 3.5);
        CRenderVectorInfo info;
        info.aa = kLayerAAOn;
        info.scaleX = info.scaleY = 1.3; // off the pixel grid
        CImageTile32 image(200, 200);
        frame.RenderObject(&image, &info, 0);
        EXPECT_EQ(AllBinary(image), k.binary) << k.what;
        EXPECT_GT(CountIf(image, Black), 300) << k.what;
    }
}

TEST(VectorComic, PageGuideAndTrimMarksOnTheCanvas)
{
    // 7000 x 9800 canvas, centre (3500, 4900). Finished box 25.7 x 36.4 cm = 6070.87 x 8598.43 pixels:
    // left trunc(464.57) = 464, top trunc(600.79) = 600, 6070 x 8598 truncated. Bleed 118.11, so the bleed
    // box starts at x 346.46, y 482.68; marks are 2 cm = 472.44 long.
    GuideFixture f(7000, 9800);
    Window topLeft(300, 0, 256, 700), bottomRight(6400, 9100, 400, 300);
    topLeft.Render(f.guide);
    bottomRight.Render(f.guide);

    // The finished box's two blue rings: its own outermost pixels and the ones just outside.
    for (int x : {463, 464})
        EXPECT_TRUE(Blue(topLeft.At(x, 650))) << x;
    for (int x : {462, 465})
        EXPECT_EQ(topLeft.At(x, 650).a, 0) << x;
    for (int y : {599, 600})
        EXPECT_TRUE(Blue(topLeft.At(520, y))) << y;
    for (int y : {598, 601})
        EXPECT_EQ(topLeft.At(520, y).a, 0) << y;
    for (int x : {464 + 6070 - 1, 464 + 6070})
        EXPECT_TRUE(Blue(bottomRight.At(x, 9150))) << x;
    EXPECT_EQ(bottomRight.At(464 + 6070 + 1, 9150).a, 0);
    for (int y : {600 + 8598 - 1, 600 + 8598})
        EXPECT_TRUE(Blue(bottomRight.At(6450, y))) << y;
    EXPECT_EQ(bottomRight.At(6450, 600 + 8598 + 1).a, 0);

    // Top-left corner: vertical marks on the bleed edge (346) and the trim edge (464), three pixels wide,
    // from the bleed box's top (row 482) up to row trunc(482.68 - 472.44) = 10.
    for (int x : {345, 346, 347, 463, 464, 465}) {
        EXPECT_TRUE(Black(topLeft.At(x, 300))) << x;
        EXPECT_TRUE(Black(topLeft.At(x, 10))) << x;
        EXPECT_FALSE(Black(topLeft.At(x, 8))) << x;
    }
    for (int x : {344, 348, 462, 466})
        EXPECT_FALSE(Black(topLeft.At(x, 300))) << x;
    // Horizontal marks on the bleed (482) and trim (600) rows run left from the bleed edge only.
    for (int y : {481, 482, 483, 599, 600, 601}) {
        EXPECT_TRUE(Black(topLeft.At(320, y))) << y;
        EXPECT_FALSE(Black(topLeft.At(400, y))) << y;
    }
}

TEST(VectorComic, GuideLargerThanTheTileDrawsOnlyWhatFallsInside)
{
    // On a 1000 x 1000 canvas every page box lies outside the image; only the centre cross remains:
    // rows 499 and 500 and columns 499 and 500, each from trunc(500 - 236.22) to trunc(500 + 236.22).
    GuideFixture f(1000, 1000);
    CImageTile32 image(1000, 1000);
    CRenderVectorInfo info;
    f.guide.RenderObject(&image, &info, 0);
    const int len = 736 - 263 + 1;
    EXPECT_EQ(CountIf(image, Blue), 4 * len - 4);
    EXPECT_EQ(CountIf(image, [](TBpp32 p) { return p.a > 0; }), 4 * len - 4);
    EXPECT_TRUE(Blue(image.PixelGet(263, 499)));
    EXPECT_TRUE(Blue(image.PixelGet(500, 736)));

    // Hiding guides leaves the trim marks, which fall outside here too.
    info.hideGuides = 1;
    CImageTile32 hidden(1000, 1000);
    f.guide.RenderObject(&hidden, &info, 0);
    EXPECT_EQ(CountIf(hidden, [](TBpp32 p) { return p.a > 0; }), 0);
}

TEST(VectorComic, HiddenGuidesKeepTheTrimMarks)
{
    GuideFixture f(7000, 9800);
    Window shown(300, 0, 256, 700), hidden(300, 0, 256, 700);
    shown.Render(f.guide);
    CRenderVectorInfo info;
    info.hideGuides = 1;
    hidden.Render(f.guide, info);
    EXPECT_GT(CountIf(shown.image, Blue), 1000);
    EXPECT_EQ(CountIf(hidden.image, Blue), 0);
    EXPECT_EQ(CountIf(hidden.image, Black), CountIf(shown.image, Black));
    EXPECT_TRUE(Black(hidden.At(464, 300)));
}

TEST(VectorComic, SpreadPagesAreTwoCentimetresApartWithoutSpineMarks)
{
    // 13000 wide, centre x 6500; open offset 1 cm = 236.22 pixels on each side of the spine. The left
    // page's finished box ends at column trunc(6500 - 236.22 - 6070.87) + 6070 - 1 = 6261, the right one
    // starts at trunc(6500 + 236.22) = 6736.
    GuideFixture f(13000, 9800);
    f.guide.prop.open = 1;
    f.guide.prop.openOffset = 1.0;
    Window spine(6200, 0, 600, 700);
    spine.Render(f.guide);
    for (int x : {6261, 6262, 6735, 6736})
        EXPECT_TRUE(Blue(spine.At(x, 650))) << x;
    for (int x : {6260, 6263, 6734, 6737})
        EXPECT_EQ(spine.At(x, 650).a, 0) << x;
    EXPECT_EQ(CountIf(spine.image, Black), 0);

    // The marks surround the spread: the left page's bleed edge carries corner marks.
    const int bleedLeft = int(6500 - 236.22 - 2 * 3035.43 - 118.11); // 74
    Window outer(0, 0, 200, 600);
    outer.Render(f.guide);
    EXPECT_TRUE(Black(outer.At(bleedLeft, 300)));
}
