/*
 * Draws vector objects into small 32-bit tile images and checks which pixels they cover. The usual
 * path sets a shape on a CDovidVector, renders it with a CRenderVectorInfo that carries scale,
 * translation, anti-alias mode and hide switches, and reduces the image to bounds, a pixel count
 * and a flag for purely on-or-off alpha. Other tests fill an object's cache and look at its
 * outlines without drawing. One feeds seeded random scenes to two layer renderers and requires
 * identical pixels.
 */
#include "engine/layer/vector_render.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/support/test_core.h"

using namespace vesk;
using vesk::test::TestCore;

namespace {

using Points = std::vector<CVector2<double>>;

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

// The bounds of the pixels with any alpha, and whether every alpha is 0 or 255.
struct Coverage
{
    // The bounds start inverted, so the first covered pixel sets all four. An empty image keeps
    // count 0 and x1 = -1, which makes its extents meaningless; test count first.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    bool binary = true;
};

Coverage Cover(const CImageTile32& image)
{
    Coverage c;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t a = image.PixelGet(x, y).a;
            // Skipping alpha 0 here keeps empty pixels out of the bounds, and binary then only has
            // to compare with 255.
            if (!a) continue;
            ++c.count;
            c.binary = c.binary && a == 255;
            c.x0 = std::min(c.x0, x);
            c.y0 = std::min(c.y0, y);
            c.x1 = std::max(c.x1, x);
            c.y1 = std::max(c.y1, y);
        }
    return c;
}

// The edges cross, so the outline winds twice round the middle and once round each point. That is
// what lets the odd-even test tell the two fill rules apart at (50, 50).
Points Star()
{
    return {{50, 5}, {80, 95}, {5, 35}, {95, 35}, {20, 95}};
}

// A 32-bit image object of opaque pixels, its pyramid built, placed at (x, y).
void MakeImage(CDovidVector& v, int w, int h, int x = 0, int y = 0)
{
    CImageTile32 pixels(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            pixels.PixelSet(i, j, TBpp32::FromWord(0xFF204060));
    // A failed ASSERT returns from this helper only; the calling test goes on with an object that
    // has no image.
    ASSERT_TRUE(v.SetImg32(pixels, VectorImage));
    v.OnImageUpdate();
    v.rect.x = x;
    v.rect.y = y;
}

} // namespace

TEST(VectorRender, CacheOutlines)
{
    CDovidVector r;
    r.SetRect(10, 20, 30, 40);
    // Only x is shifted and scaled, so the two coordinate systems give different numbers: the left
    // edge is 10 + 5 = 15 in the document and 15 * 2 = 30 in render coordinates.
    CRenderVectorInfo info;
    info.movingOffsetX = 5;
    info.scaleX = 2;
    r.GetVectorCache(&r.cache, &info);
    ASSERT_EQ(r.cache.points.size(), 9u);
    EXPECT_EQ(r.cache.points.front().x, r.cache.points.back().x);
    EXPECT_EQ(r.cache.points.front().y, r.cache.points.back().y);
    // The outline is in document pixels plus the drag offset, the fill in render coordinates.
    EXPECT_EQ(r.cache.points[0].x, 15);
    // The second point is half the width along the top, 15 + 30 / 2 = 30, which is why the closed
    // ring holds nine points rather than five.
    EXPECT_EQ(r.cache.points[1].x, 30);
    ASSERT_EQ(r.cache.points2.size(), 4u);
    // The smallest x is searched for because the starting corner of the fill outline is not part
    // of what is tested.
    double minX = 1e9;
    for (const auto& p : r.cache.points2)
        minX = std::min(minX, p.x);
    EXPECT_NEAR(minX, 30, 1e-9);

    CDovidVector line;
    const Points v = {{1, 2}, {30, 4}, {50, 40}};
    line.SetLine(v, false, 1, 4);
    line.GetVectorCache(&line.cache);
    ASSERT_EQ(line.cache.points.size(), v.size());
    for (size_t i = 0; i < v.size(); ++i)
        EXPECT_EQ(line.cache.points[i].x, v[i].x);
    // Two points for each of the three vertices, one on either side of the line, is the least a
    // stroke outline can have; joins may add more.
    EXPECT_GE(line.cache.points2.size(), 6u);

    CDovidVector poly;
    poly.SetPolygon(v, false, 1);
    poly.GetVectorCache(&poly.cache);
    EXPECT_EQ(poly.cache.points.size(), 4u); // closed: the first vertex again

    // Every call starts from empty lists.
    poly.SetStroke({{1, 1, 0}, {5, 5, 0}}, 2, 0, true);
    // The cache still holds the closed triangle from the call above and a stroke object adds no
    // outline, so anything found here would be left over.
    poly.GetVectorCache(&poly.cache);
    EXPECT_TRUE(poly.cache.points.empty() && poly.cache.points2.empty() && poly.cache.outlines.empty());
}

// The position loses its fraction and the size stays whole: x runs from trunc(10.5) = 10 to 10 +
// 20 - 1 = 29, y from 20 to 39, which is 20 * 20 = 400 pixels. Soft edges would break both the
// count and the binary flag.
TEST(VectorRender, AxisAlignedRectangleIsABlock)
{
    CDovidVector r;
    r.SetRect(0, 0, 20, 20);
    r.prop.color = kRed;
    r.prop.aa = 1; // ignored by the block path
    CRenderVectorInfo info;
    info.translateX = 10.5;
    info.translateY = 20.25;
    CImageTile32 image(64, 64);
    ASSERT_TRUE(r.RenderObject(&image, &info, 0));
    const Coverage c = Cover(image);
    EXPECT_EQ(c.x0, 10);
    EXPECT_EQ(c.y0, 20);
    EXPECT_EQ(c.x1, 29);
    EXPECT_EQ(c.y1, 39);
    EXPECT_EQ(c.count, 400);
    EXPECT_TRUE(c.binary);
}

TEST(VectorRender, OpaqueRectangleCopiesHalfAlphaBlends)
{
    const TBpp32 under = TBpp32::FromWord(0xFF00FF00);
    for (const int alpha : {255, 128}) {
        CImageTile32 image(32, 32);
        // The opaque green ground makes blending visible: the result must keep green and stay at
        // alpha 255.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                image.PixelSet(x, y, under);
        CDovidVector r;
        r.SetRect(4, 4, 10, 10);
        r.prop.color = kRed;
        r.prop.alpha = uint8_t(alpha);
        CRenderVectorInfo info;
        r.RenderObject(&image, &info, 0);
        const TBpp32 p = image.PixelGet(8, 8);
        if (alpha == 255) {
            EXPECT_EQ(p.Word(), kRed.Word());
        } else {
            // Half red over green gives about 128 of each; 100 leaves room for rounding while
            // still ruling out a plain copy or an undrawn pixel.
            EXPECT_GT(p.r, 100);
            EXPECT_GT(p.g, 100);
            EXPECT_EQ(p.a, 255);
        }
        EXPECT_EQ(image.PixelGet(2, 2).Word(), under.Word());
    }
}

TEST(VectorRender, LayerAntiAliasModeOverridesTheObject)
{
    // clang-format off
    struct Row { int mode; uint8_t objectAA; bool partial; };
    // Off and On win over an object set the opposite way; only Each follows the object's own flag,
    // so it appears with both values.
    const Row rows[] = {{kLayerAAOff, 1, false}, {kLayerAAOn, 0, true}, {kLayerAAEach, 1, true},
                        {kLayerAAEach, 0, false}};
    // clang-format on
    for (const Row& row : rows) {
        CDovidVector e;
        e.SetEllipse(5, 5, 50, 40);
        e.prop.aa = row.objectAA;
        CRenderVectorInfo info;
        info.aa = row.mode;
        CImageTile32 image(64, 64);
        e.RenderObject(&image, &info, 0);
        const Coverage c = Cover(image);
        // The ellipse covers about 3.14 * 25 * 20 = 1570 pixels. Without this floor an empty image
        // would count as binary and satisfy the rows that expect no partial alpha.
        EXPECT_GT(c.count, 1000) << row.mode;
        EXPECT_EQ(!c.binary, row.partial) << row.mode << " " << int(row.objectAA);
    }
}

TEST(VectorRender, OddEvenFlagEmptiesTheDoublyCoveredArea)
{
    for (const uint8_t oddEven : {uint8_t(0), uint8_t(1)}) {
        CDovidVector p;
        p.SetPolygon(Star(), false, 1);
        p.prop.oddEven = oddEven;
        CRenderVectorInfo info;
        CImageTile32 image(100, 100);
        p.RenderObject(&image, &info, 0);
        // The centre is wound twice: the non-zero rule fills it, the odd-even rule leaves it
        // empty. The point at (50, 15) is wound once and is filled either way.
        EXPECT_EQ(image.PixelGet(50, 50).a, oddEven ? 0 : 255);
        EXPECT_EQ(image.PixelGet(50, 15).a, 255); // a point of the star
    }
}

TEST(VectorRender, BandOffsetShiftsRows)
{
    CDovidVector p;
    p.SetPolygon(Star(), false, 1);
    p.prop.aa = 1;
    CRenderVectorInfo info;
    CImageTile32 whole(100, 100), band(100, 40);
    p.RenderObject(&whole, &info, 0);
    // The last argument is added to the row, so band row 0 shows row 50 of the whole image and row
    // 39 shows row 89. Anti-aliasing is on so that edge coverage has to agree as well.
    p.RenderObject(&band, &info, -50);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(band.PixelGet(x, y).Word(), whole.PixelGet(x, y + 50).Word()) << x << "," << y;
}

TEST(VectorRender, HiddenTextAndGuides)
{
    CRenderVectorInfo info;
    info.hideText = 1;
    info.hideGuides = 1;
    CDovidVector text;
    MakeImage(text, 8, 8);
    // The type is changed after the image is set, so this text object draws its 8 x 8 pixels. The
    // hidden pass leaves the target empty, which lets the same image serve the second pass.
    text.prop.type = VectorText;
    CImageTile32 image(16, 16);
    text.RenderObject(&image, &info, 0);
    EXPECT_EQ(Cover(image).count, 0);
    info.hideText = 0;
    text.RenderObject(&image, &info, 0);
    EXPECT_EQ(Cover(image).count, 64);

    CDovidVector scene;
    scene.prop.type = Vector3D;
    scene.rect.Set(2, 2, 6, 6);
    CImageTile32 image3(16, 16);
    // The guide switch is still on from the text part; the 3D object obeys it and, once shown,
    // fills its 6 x 6 rectangle with opaque white.
    scene.RenderObject(&image3, &info, 0);
    EXPECT_EQ(Cover(image3).count, 0);
    info.hideGuides = 0;
    scene.RenderObject(&image3, &info, 0);
    EXPECT_EQ(Cover(image3).count, 36);
    EXPECT_EQ(image3.PixelGet(4, 4).Word(), 0xffffffffu);
}

TEST(VectorRender, ImageLevelAndResidualScale)
{
    // clang-format off
    struct Row { double zoom; int extent; };
    const Row rows[] = {
        {1.0, 64},    // the pixels themselves
        {3.0, 192},   // texture-mapped up
        {0.3, 19},    // pyramid level 0 (32) mapped by 0.6
        {0.25, 16},   // pyramid level 1 (16) blitted
        {0.0005, 0},  // no level: nothing
    };
    // clang-format on
    for (const Row& row : rows) {
        CDovidVector v;
        // Placing the image at (3, 2) shows that zoom works from the object's corner: the first
        // covered pixel stays there at every scale. The largest row ends at 3 + 192 = 195, inside
        // the 256-pixel target.
        MakeImage(v, 64, 64, 3, 2);
        v.prop.zoomX = v.prop.zoomY = row.zoom;
        CRenderVectorInfo info;
        CImageTile32 image(256, 256);
        v.RenderObject(&image, &info, 0);
        const Coverage c = Cover(image);
        if (row.extent == 0) {
            EXPECT_EQ(c.count, 0) << row.zoom;
            continue;
        }
        EXPECT_EQ(c.x0, 3) << row.zoom;
        EXPECT_EQ(c.y0, 2) << row.zoom;
        EXPECT_EQ(c.x1 - c.x0 + 1, row.extent) << row.zoom;
        EXPECT_EQ(c.y1 - c.y0 + 1, row.extent) << row.zoom;
    }
}

TEST(VectorRender, ImageRepeatsEdgeToEdge)
{
    CDovidVector v;
    MakeImage(v, 5, 4, 1, 1);
    v.prop.repeatX = 3;
    v.prop.repeatY = 2;
    CRenderVectorInfo info;
    CImageTile32 image(32, 32);
    v.RenderObject(&image, &info, 0);
    const Coverage c = Cover(image);
    // Six copies of 5 x 4 = 20 pixels. An overlap would lower the count and a gap would move the
    // far edges, which belong at 1 + 3 * 5 - 1 = 15 and 1 + 2 * 4 - 1 = 8.
    EXPECT_EQ(c.count, 6 * 20);
    EXPECT_EQ(c.x1, 15);
    EXPECT_EQ(c.y1, 8);
}

TEST(VectorRender, GreyAndBitImagesAreTintedCoverage)
{
    CImage8 grey;
    ASSERT_TRUE(grey.Resize(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            grey.PixelSet(x, y, 255);
    CDovidVector v;
    ASSERT_TRUE(v.SetImg8(grey, VectorImage));
    v.OnImageUpdate();
    v.prop.color = kRed;
    v.prop.zoomX = v.prop.zoomY = 3; // grey pixels are never scaled
    CRenderVectorInfo info;
    CImageTile32 image(32, 32);
    v.RenderObject(&image, &info, 0);
    const Coverage c = Cover(image);
    EXPECT_EQ(c.count, 36);
    // Grey 255 is full coverage, so the pixel takes the object's colour unchanged.
    EXPECT_EQ(image.PixelGet(2, 2).Word(), kRed.Word());

    CImage1 bits;
    ASSERT_TRUE(bits.Resize(6, 6));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            bits.PixelSet(x, y, TBpp1{1});
    CDovidVector b;
    ASSERT_TRUE(b.SetImg1(bits, VectorImage));
    b.OnImageUpdate();
    b.prop.color = kRed;
    b.prop.zoomX = 0.0005; // beyond the pyramid: the bits themselves
    CImageTile32 image1(32, 32);
    b.RenderObject(&image1, &info, 0);
    // All 36 bits are drawn, whereas a 32-bit image at the same zoom draws nothing.
    EXPECT_EQ(Cover(image1).count, 36);
}

// The three-pixel line lies evenly about its row, 9 to 11. The two-pixel line takes the column
// before its own and its own, 24 and 25, so column 26 stays empty.
TEST(VectorRender, ThickLines)
{
    CImageTile32 image(32, 32);
    CDovidVector::DrawLineX3(&image, 2, 10, 20, 10, kRed, 255);
    EXPECT_EQ(image.PixelGet(10, 9).a, 255);
    EXPECT_EQ(image.PixelGet(10, 11).a, 255);
    EXPECT_EQ(image.PixelGet(10, 12).a, 0);
    CDovidVector::DrawLineY2(&image, 25, 2, 25, 20, kRed, 255);
    EXPECT_EQ(image.PixelGet(24, 10).a, 255);
    EXPECT_EQ(image.PixelGet(26, 10).a, 0);
}

TEST(VectorRender, BandsEqualTheSequentialRenderer)
{
    // The fixed seed repeats the scenes from run to run, so a failing round can be reproduced with
    // the same standard library.
    std::mt19937 rng(7);
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int round = 0; round < 6; ++round) {
        // Declared before the layer so that it is destroyed after it: page guide objects in the
        // layer point to this document through core.
        TestCore doc(600, 700, 50); // a page guide of about 506 x 716 pixels
        CDovidLayerVector layer;
        const int objects = 5 + pick(20);
        for (int n = 0; n < objects; ++n) {
            CDovidVector* v = layer.List().Add();
            ASSERT_NE(v, nullptr);
            // Negative starts and sizes up to 300 push shapes over the borders of the view, so
            // clipping is compared too.
            const double x = uni(-40, 500), y = uni(-40, 560);
            switch (pick(8)) {
            case 0:
                v->SetRect(x, y, uni(1, 200), uni(1, 200));
                v->rotation = pick(2) ? uni(0, 3) : 0;
                break;
            case 1:
                v->SetEllipse(x, y, uni(1, 200), uni(1, 300));
                break;
            case 2: {
                Points p;
                // The limit is drawn again on each pass, giving three to eight vertices; three is
                // the least that encloses an area.
                for (int k = 0; k < 3 + pick(6); ++k)
                    p.emplace_back(x + uni(0, 250), y + uni(0, 250));
                v->SetPolygon(p, pick(2) == 0, uni(0.2, 1));
                v->prop.oddEven = uint8_t(pick(2));
                break;
            }
            case 3: {
                Points p;
                for (int k = 0; k < 2 + pick(4); ++k)
                    p.emplace_back(x + uni(0, 250), y + uni(0, 250));
                v->SetLine(p, false, 1, uni(1, 12));
                break;
            }
            case 4:
                MakeImage(*v, 20 + pick(60), 20 + pick(60), int(x), int(y));
                v->prop.zoomX = v->prop.zoomY = uni(0.1, 2);
                v->prop.repeatX = 1 + pick(2);
                break;
            case 6:
                if (pick(2)) {
                    v->SetFrameRect(x, y, uni(10, 200), uni(10, 200), uni(1, 8));
                } else {
                    Points p;
                    for (int k = 0; k < 3 + pick(4); ++k)
                        p.emplace_back(x + uni(0, 250), y + uni(0, 250));
                    v->SetFrame(p, uni(1, 8));
                }
                break;
            case 7:
                v->core = &doc;
                v->SetComic(L"Page");
                v->prop.open = uint8_t(pick(2));
                v->prop.openOffset = uni(0, 1);
                break;
            // Value 5 has no case of its own and lands here, which makes rounded rectangles one of
            // the eight kinds.
            default:
                v->SetRect(x, y, uni(1, 100), uni(1, 100));
                v->prop.round = 1;
                v->prop.roundRate = 0.5;
                break;
            }
            // The top byte is forced to opaque so that transparency comes from prop.alpha alone,
            // set next: a third of the objects are opaque, the others lie between 40 and 239.
            v->prop.color = TBpp32::FromWord(0xFF000000u | (uint32_t(rng()) & 0xFFFFFFu));
            v->prop.alpha = uint8_t(pick(3) == 0 ? 255 : 40 + pick(200));
            v->prop.aa = uint8_t(pick(2));
            v->prop.visible = uint8_t(pick(8) != 0);
            layer.List().SetSelected(layer.List().Count() - 1, pick(3) == 0);
        }
        // Six rounds use each of the values 0, 1 and 2 twice.
        const TLayerAA aa = TLayerAA(round % 3);
        CImageTile32 banded(257, 300), sequential(257, 300);
        // Both renderers get the same untouched layer, view size and offset, so a differing pixel
        // can only come from the way they draw.
        layer.RenderObjects(600, 700, &banded, aa, 13, -7);
        layer.RenderObjectsOld(600, 700, &sequential, aa, 13, -7);
        int drawn = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 257; ++x) {
                const uint32_t a = banded.PixelGet(x, y).Word();
                ASSERT_EQ(a, sequential.PixelGet(x, y).Word()) << round << " at " << x << "," << y;
                drawn += a != 0;
            }
        // Two empty images would compare equal; this shows that the round drew something.
        EXPECT_GT(drawn, 1000) << round;
    }
}

TEST(VectorRender, FrameCachesHoldStrokePolygons)
{
    CDovidVector box;
    box.SetFrameRect(10, 10, 60, 40, 4);
    box.GetVectorCache(&box.cache);
    EXPECT_EQ(box.cache.points.size(), 9u);
    EXPECT_TRUE(box.cache.points2.empty());
    // A frame is a stroke between two outlines, so points2, the fill, stays empty. The size is
    // asserted before the second outline is indexed.
    ASSERT_EQ(box.cache.outlines.size(), 2u);
    EXPECT_EQ(box.cache.outlines[1].size(), 4u);

    CDovidVector frame;
    frame.SetFrame({{0, 0}, {50, 0}, {50, 50}}, 0.1); // thinner than a pixel: widened to 1
    frame.GetVectorCache(&frame.cache);
    EXPECT_EQ(frame.cache.points.size(), 4u);
    ASSERT_EQ(frame.cache.outlines.size(), 2u);
    EXPECT_FALSE(frame.cache.outlines[1].empty());
}

TEST(VectorRender, BitImagePyramidLevelIsGrey)
{
    CImage1 bits;
    ASSERT_TRUE(bits.Resize(32, 32));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            bits.PixelSet(x, y, TBpp1{1});
    CDovidVector b;
    ASSERT_TRUE(b.SetImg1(bits, VectorImage));
    b.OnImageUpdate();
    b.prop.color = kRed;
    // Only zoomX is set, yet both extents shrink to 32 * 0.25 = 8: the horizontal zoom alone picks
    // the level.
    b.prop.zoomX = 0.25; // level 2: the 8 x 8 grey level, unscaled
    CRenderVectorInfo info;
    CImageTile32 image(64, 64);
    b.RenderObject(&image, &info, 0);
    const Coverage c = Cover(image);
    EXPECT_EQ(c.x1 - c.x0 + 1, 8);
    EXPECT_EQ(c.y1 - c.y0 + 1, 8);
}
