/*
 * Checks the basic contract of CDovidVector: what each kind setter stores, which area the object
 * covers, how its pixels feed the pyramid and thumbnail, and what copying, moving and destruction
 * do. The kind set last decides whether rect, points or strokePoints hold the geometry, and the
 * property predicates and RegionRect follow from it. Regions are worked out when asked for, so a
 * changed zoom or repeat counts at once. Thumbnails and pyramids are stored, and after a direct
 * change of a property or of InitImg pixels they wait for OnImageUpdate.
 */
#include "engine/layer/vector_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/base/core.h"
#include "tests/engine/support/test_core.h"

using namespace vesk;

namespace {

using test::TestCore;

using Points = std::vector<CVector2<double>>;

void ExpectRect(const NRECT& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// An image object of w x h 32-bit pixels at the given resolution, in the document.
void MakeImage(CDovidVector& v, CDovidCore* core, int w, int h, int dpi)
{
    // The size must be at least 2 x 2 for the mark at (1, 1), by which a copy's pixels can be
    // recognised. The core may be null for an object outside a document.
    CImageTile32 pixels(w, h);
    pixels.PixelSet(1, 1, TBpp32::FromWord(0xFF102030));
    v.core = core;
    v.prop.dpi = dpi;
    ASSERT_TRUE(v.SetImg32(pixels, VectorImage));
}

} // namespace

TEST(DovidVectorProp, EveryPredicateIsAFunctionOfTheKind)
{
    // clang-format off
    struct Row { const char* name; bool (CDovidVectorProp::*f)() const; std::vector<int> kinds; };
    // Each row lists the numeric kinds for which the predicate must be true; every other kind
    // tried must give false.
    const Row rows[] = {
        {"TypeVertex", &CDovidVectorProp::TypeVertex, {2, 5, 9, 10}},
        {"TypeRect", &CDovidVectorProp::TypeRect, {1, 3, 6, 7, 8, 12}},
        {"TypeFillRect", &CDovidVectorProp::TypeFillRect, {1, 3, 6}},
        {"TypePolygon", &CDovidVectorProp::TypePolygon, {2, 5, 10}},
        {"TypeStroke", &CDovidVectorProp::TypeStroke, {9}},
        {"LineWidthEnabled", &CDovidVectorProp::LineWidthEnabled, {5, 6, 9, 10}},
        {"SizeEnabled", &CDovidVectorProp::SizeEnabled, {1, 3, 6}},
        {"Fillable", &CDovidVectorProp::Fillable, {1, 2, 3, 4, 5, 9, 10}},
        {"Roundable", &CDovidVectorProp::Roundable, {1, 2}},
        {"Rotable", &CDovidVectorProp::Rotable, {2, 5, 9, 10}},
        {"MovableVertexRect", &CDovidVectorProp::MovableVertexRect, {1, 3, 6, 12}},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The range runs past the listed kinds, 1 to 12, on both sides, so values such as -1 and
        // 14 must fail every predicate.
        for (int k = -1; k <= 14; ++k) {
            CDovidVectorProp p;
            p.type = TVectorType(k);
            bool expected = false;
            for (int e : row.kinds)
                expected = expected || e == k;
            EXPECT_EQ((p.*row.f)(), expected) << row.name << " kind " << k;
        }
    }
}

TEST(DovidVectorProp, AResolutionOfZeroOrLessIsTakenAsTheDefault)
{
    CDovidVectorProp p;
    for (int d : {0, -300}) {
        // There are two guards: SetDpi replaces a bad value when storing it, and Dpi() replaces
        // one when reading the field. The second matters because the field is public and can be
        // set around the setter.
        p.SetDpi(d);
        EXPECT_EQ(p.dpi, 600);
        p.dpi = d; // as a reader that wrote the field directly left it
        EXPECT_EQ(p.Dpi(), 600);
    }
    p.SetDpi(350);
    EXPECT_EQ(p.Dpi(), 350);
}

TEST(DovidVector, AFreshObjectIsEmptyAndCoversOnePixel)
{
    CDovidVector v;
    EXPECT_EQ(v.prop.type, VectorNone);
    EXPECT_EQ(v.core, nullptr);
    EXPECT_TRUE(v.rect.IsNull());
    EXPECT_TRUE(v.points.empty());
    EXPECT_TRUE(v.strokePoints.empty());
    EXPECT_EQ(v.img32.width, 0);
    EXPECT_EQ(v.objects3D, nullptr);
    EXPECT_TRUE(v.stream.Empty());
    EXPECT_TRUE(v.prop.Movable());
    EXPECT_FALSE(v.prop.TypeRect() || v.prop.TypeVertex() || v.prop.Fillable() || v.prop.Rotable());
    // A null rect still gives a region of one pixel at the origin, not an empty one.
    ExpectRect(v.RegionRect(), 0, 0, 1, 1);
}

TEST(DovidVector, SettersTruncateAndTouchOnlyTheirFields)
{
    CDovidVector v;
    // Colour and line width get known values first, so the checks further down can show which
    // setters leave them alone.
    v.prop.color = TBpp32::FromWord(0xFF00FF00);
    v.prop.lineWidth = 9;

    // Truncation is toward zero, so -3.9 becomes -3 and not -4.
    v.SetRect(10.9, -3.9, 5.5, 2.2);
    EXPECT_EQ(v.prop.type, VectorRect);
    ExpectRect(v.rect, 10, -3, 5, 2);
    EXPECT_EQ(v.prop.lineWidth, 9);

    v.SetEllipse(-1.5, 2.5, -7.9, 3.1); // stored as given, a negative size included
    EXPECT_EQ(v.prop.type, VectorEllipse);
    ExpectRect(v.rect, -1, 2, -7, 3);

    // Unlike the ellipse above, a frame rect is normalised: a width of -40 from x = 100 becomes x
    // = 60 with width 40, and a height of -20 from y = 50 becomes y = 30 with height 20.
    v.SetFrameRect(100, 50, -40, -20, 3.7);
    EXPECT_EQ(v.prop.type, VectorFrameRect);
    ExpectRect(v.rect, 60, 30, 40, 20);
    EXPECT_EQ(v.prop.lineWidth, 3);

    const Points pts = {{1.5, 2.5}, {10, 20}, {3, 30}};
    v.SetPolygon(pts, true, 0.4);
    EXPECT_EQ(v.prop.type, VectorPolygon);
    EXPECT_EQ(v.points.size(), 3u);
    EXPECT_EQ(v.prop.round, 1);
    EXPECT_DOUBLE_EQ(v.prop.roundRate, 0.4);
    // SetPolygon takes no line width, so the 3 from the frame rect is still there.
    EXPECT_EQ(v.prop.lineWidth, 3);

    v.SetLine(pts, false, 2.0, 5.9);
    EXPECT_EQ(v.prop.type, VectorLine);
    EXPECT_EQ(v.prop.lineWidth, 5);
    // SetLine writes its own round argument, which clears the 1 left by the polygon.
    EXPECT_EQ(v.prop.round, 0);

    v.SetFrame({{0, 0}, {4, 4}}, 2.2);
    EXPECT_EQ(v.prop.type, VectorFrame);
    EXPECT_EQ(v.points.size(), 2u);
    EXPECT_EQ(v.prop.lineWidth, 2);

    v.SetStroke({{1, 2, 0.5}, {3, 4, 0.25}}, 7.5, 0.75, false);
    EXPECT_EQ(v.prop.type, VectorStroke);
    EXPECT_EQ(v.strokePoints.size(), 2u);
    EXPECT_EQ(v.prop.lineWidth, 7);
    EXPECT_DOUBLE_EQ(v.prop.strokeValue, 0.75);
    EXPECT_EQ(v.prop.strokeFlag, 0);

    EXPECT_EQ(v.prop.color.Word(), 0xFF00FF00u);
    ExpectRect(v.rect, 60, 30, 40, 20); // the vertex setters keep the rect

    v.SetText(L"hello");
    EXPECT_EQ(v.prop.type, VectorText);
    EXPECT_EQ(v.prop.name, nstring(L"hello"));
    EXPECT_EQ(v.imageBpp, 32);

    // A 3D object starts with a rect of 640 x 480 and an empty object list of its own, which the
    // scene refers to by plain pointer.
    v.Set3D(L"scene");
    EXPECT_EQ(v.prop.type, Vector3D);
    ExpectRect(v.rect, 0, 0, 640, 480);
    ASSERT_NE(v.objects3D, nullptr);
    EXPECT_EQ(v.scene.objects, v.objects3D.get());
    EXPECT_EQ(v.objects3D->count, 0);
}

TEST(DovidVector, RegionsOfEveryKind)
{
    // Regions count whole pixels with the last one included, so vertices from 0 to 16 give a width
    // of 17. A line of width 3 reaches 3 further on each side: from 10 - 3 = 7 to 20 + 3 = 23,
    // which is 17 wide. A frame's line width adds nothing, while rounding widens the polygon by 2
    // pixels left and right and by 1 above and below.
    TestCore doc(1000, 800);
    struct Case
    {
        const char* what;
        // A plain function pointer is enough here, because the lambdas in the table capture
        // nothing.
        void (*make)(CDovidVector&);
        NRECT expected;
    };
    // clang-format off
    const Case cases[] = {
        {"rect", [](CDovidVector& v) { v.SetRect(10, 20, 30, 40); }, {10, 20, 30, 40}},
        {"zero height", [](CDovidVector& v) { v.SetRect(10, 20, 30, 0); }, {10, 20, 30, 1}},
        {"single vertex", [](CDovidVector& v) { v.SetPolygon({{5.7, 8.2}}, false, 1); }, {5, 8, 1, 1}},
        {"polygon", [](CDovidVector& v) { v.SetPolygon({{0, 0}, {16, 0}, {16, 8.9}}, false, 1); }, {0, 0, 17, 9}},
        {"rounded polygon", [](CDovidVector& v) { v.SetPolygon({{0, 0}, {16, 0}, {16, 8.9}}, true, 1); },
         {-2, -1, 21, 11}},
        {"frame", [](CDovidVector& v) { v.SetFrame({{0, 0}, {16, 0}, {16, 8}}, 4); }, {0, 0, 17, 9}},
        {"line", [](CDovidVector& v) { v.SetLine({{10, 10}, {20, 30}}, false, 1, 3); }, {7, 7, 17, 27}},
        {"stroke", [](CDovidVector& v) { v.SetStroke({{10, 10, 1}, {20, 30, 1}}, 2, 0, true); }, {8, 8, 15, 25}},
        {"3d", [](CDovidVector& v) { v.Set3D(L""); }, {0, 0, 640, 480}},
        {"comic", [](CDovidVector& v) { v.SetComic(L""); v.prop.outerWidth = 99; }, {0, 0, 1000, 800}},
    };
    // clang-format on
    for (const Case& c : cases) {
        CDovidVector v;
        // The comic guide needs the document, as its region is the whole canvas whatever its
        // outerWidth says.
        v.core = &doc;
        c.make(v);
        const NRECT r = v.RegionRect();
        EXPECT_TRUE(r.x == c.expected.x && r.y == c.expected.y && r.width == c.expected.width &&
                    r.height == c.expected.height)
            << c.what << ": " << r.x << "," << r.y << " " << r.width << "x" << r.height;
    }
}

TEST(DovidVector, AnImageRegionUsesRepeatResolutionAndZoomPerAxis)
{
    TestCore doc(1000, 800, 600);
    CDovidVector v;
    // One tile shows as 100 * 600 / 300 = 200 by 50 * 2 = 100 canvas pixels.
    MakeImage(v, &doc, 100, 50, 300);
    v.SetOffset(10, 20);
    ExpectRect(v.rect, 10, 20, 100, 50);
    v.prop.repeatX = 2;
    ExpectRect(v.RegionRect(), 10, 20, 400, 100);
    // Handle 4 is the bottom right corner of a single tile. The handles leave out the repeat, so x
    // is 10 + 200, although the region is 400 wide.
    const CVector2<double> h4 = v.RectVertex(4);
    EXPECT_DOUBLE_EQ(h4.x, 10 + 200);
    EXPECT_DOUBLE_EQ(h4.y, 20 + 100);
    ExpectRect(v.RectVertexRect(), 10, 20, 200, 100);

    // Unequal zooms scale their own axis only.
    v.prop.zoomX = 0.5;
    v.prop.zoomY = 1.5;
    // The region is 200 * 0.5 * 2 repeats = 200 wide and 100 * 1.5 = 150 high; the handle box has
    // the same height but just one tile's width of 100.
    ExpectRect(v.RegionRect(), 10, 20, 200, 150);
    ExpectRect(v.RectVertexRect(), 10, 20, 100, 150);

    // A resolution of 0 from a file is read as 600 instead of dividing by zero.
    v.prop.dpi = 0;
    v.prop.zoomX = v.prop.zoomY = 1;
    // Read as 600, the resolution equals the document's, so a pixel covers one canvas pixel: 100 *
    // 2 repeats = 200 by 50.
    ExpectRect(v.RegionRect(), 10, 20, 200, 50);
}

TEST(DovidVector, RectangleHandlesRunClockwiseFromTheTopLeft)
{
    CDovidVector v;
    // The odd height of 41 separates the handles, which keep the half at 20 + 20.5 = 40.5, from
    // RegionCenter, which drops it.
    v.SetRect(10, 20, 30, 41);
    // clang-format off
    const double expected[8][2] = {{10, 20}, {25, 20}, {40, 20}, {40, 40.5},
                                   {40, 61}, {25, 61}, {10, 61}, {10, 40.5}};
    // clang-format on
    EXPECT_EQ(v.RectVertexMax(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_DOUBLE_EQ(v.RectVertex(i).x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(v.RectVertex(i).y, expected[i][1]) << i;
    }
    // An index outside 0 to 7 gives the point (0, 0) instead of an error.
    for (int i : {-1, 8, 100}) {
        EXPECT_EQ(v.RectVertex(i).x, 0) << i;
        EXPECT_EQ(v.RectVertex(i).y, 0) << i;
    }
    ExpectRect(v.RectVertexRect(), 10, 20, 30, 41);

    double cx = 0, cy = 0;
    v.RegionCenter(&cx, &cy);
    EXPECT_EQ(cx, 25); // 10 + 30 / 2
    EXPECT_EQ(cy, 40); // 20 + 41 / 2 in integer division

    // Rounded corners alone are enough to make a rect no longer a simple one.
    EXPECT_TRUE(v.SimpleRect());
    v.prop.round = 1;
    EXPECT_FALSE(v.SimpleRect());
}

TEST(DovidVector, ImageSettersTakeThePixelsAndBuildTheirPyramid)
{
    // A 1-bit image: a full 2 x 2 block, an empty one, and the pyramid's first level of their averages.
    CImage1 bits;
    ASSERT_TRUE(bits.Resize(6, 4));
    bits.Fill(false);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            bits.PixelSet(x, y, 1);
    CDovidVector v;
    // Gives the rect a position beforehand, to show that setting an image puts it back at the
    // origin with the size of the pixels.
    v.rect.Set(5, 6, 0, 0);
    ASSERT_TRUE(v.SetImg1(bits, VectorImage));
    EXPECT_EQ(v.prop.type, VectorImage);
    EXPECT_EQ(v.imageBpp, 1);
    ExpectRect(v.rect, 0, 0, 6, 4);
    EXPECT_EQ(v.img1.PixelGet(1, 1) & 1, 1);
    EXPECT_EQ(v.img1.PixelGet(2, 1) & 1, 0);
    ASSERT_EQ(v.mipmap1.levels[0]->width, 4); // 3 rounded up to even
    // The block of four set bits averages to 255 and the empty one beside it to 0, so the levels
    // of a 1-bit image hold 8-bit values.
    EXPECT_EQ(v.mipmap1.levels[0]->PixelGet(0, 0), 255);
    EXPECT_EQ(v.mipmap1.levels[0]->PixelGet(1, 0), 0);
    EXPECT_EQ(v.ThumbBpp(), 8);

    // An 8-bit flat image.
    CImage8 grey;
    ASSERT_TRUE(grey.Resize(3, 2));
    grey.Fill(TBpp8(0));
    grey.PixelSet(2, 1, TBpp8(77));
    // The kind is the caller's choice and does not depend on the depth: here 8-bit pixels make a
    // text object.
    ASSERT_TRUE(v.SetImg8(grey, VectorText));
    EXPECT_EQ(v.prop.type, VectorText);
    EXPECT_EQ(v.imageBpp, 8);
    EXPECT_EQ(v.img8.PixelGet(2, 1), 77);
    EXPECT_EQ(v.mipmap8.levels[0]->width, 2);

    // A 32-bit tile image.
    CImageTile32 colour(300, 130);
    // The mark sits in the last pixel, so a copy that stops short in either direction is noticed.
    colour.PixelSet(299, 129, TBpp32::FromWord(0xFF123456));
    ASSERT_TRUE(v.SetImg32(colour, VectorImage));
    EXPECT_EQ(v.imageBpp, 32);
    EXPECT_EQ(v.img32.PixelGet(299, 129).Word(), 0xFF123456u);
    EXPECT_EQ(v.mipmap32.levels[0]->width, 150);
    EXPECT_EQ(v.ThumbBpp(), 32);
    EXPECT_EQ(v.thumb.Width(), 40);
    // The longer side is fitted to 40, which leaves 130 * 40 / 300 = 17.3, cut to 17.
    EXPECT_EQ(v.thumb.Height(), 17);

    // InitImg sizes the pixels only: the pyramid waits for the caller's OnImageUpdate.
    ASSERT_TRUE(v.InitImg8(64, 32, VectorImage));
    ExpectRect(v.rect, 0, 0, 64, 32);
    EXPECT_EQ(v.imageBpp, 8);
    EXPECT_EQ(v.img8.width, 64);
    // This level still belongs to the 3 x 2 image set earlier. Only the call below builds it from
    // the new pixels, with a width of 64 / 2 = 32.
    EXPECT_EQ(v.mipmap8.levels[0]->width, 2);
    v.OnImageUpdate();
    EXPECT_EQ(v.mipmap8.levels[0]->width, 32);
}

TEST(DovidVector, ComicGuideThumbnailFollowsTheSpreadSwitch)
{
    CDovidVector v;
    v.SetComic(L"page");
    EXPECT_EQ(v.prop.type, VectorComic);
    EXPECT_EQ(v.thumb.Width(), 28);
    EXPECT_EQ(v.thumb.Height(), 40);
    // The spread switch is a plain field, so the thumbnail keeps its upright shape until
    // OnImageUpdate swaps it to 40 x 28.
    v.prop.open = 1;
    v.OnImageUpdate();
    EXPECT_EQ(v.thumb.Width(), 40);
    EXPECT_EQ(v.thumb.Height(), 28);
}

TEST(DovidVector, CopyTakesGeometryPixelsAndThumbnailsButNotCacheOrStream)
{
    TestCore doc(1000, 800);
    // Collects the indices that streams give back. It is declared before the objects because they
    // are destroyed in reverse order and src still writes to it then.
    std::vector<int64_t> deleted;
    CDovidVector src;
    MakeImage(src, nullptr, 20, 10, 300);
    src.prop.color = TBpp32::FromWord(0xFF0000FF);
    src.rotation = 0.5;
    src.rect.Move(3, 4);
    const uint8_t raw[3] = {1, 2, 3};
    src.SetImg32Data(raw, 3, L"raw");
    // Cache, render time and stream get values in the source, so finding them empty in the copy
    // shows that they were left out and not just unset.
    src.cache.points.push_back({1, 1});
    src.renderTime = 42;
    src.stream = AutoVidx(&deleted, 7);

    CDovidVector dst;
    dst.Copy(src, &doc);
    // The document comes from the second argument; the source had none.
    EXPECT_EQ(dst.core, &doc);
    EXPECT_EQ(dst.prop.type, VectorImage);
    EXPECT_EQ(dst.prop.color.Word(), 0xFF0000FFu);
    EXPECT_EQ(dst.rotation, 0.5);
    ExpectRect(dst.rect, 3, 4, 20, 10);
    EXPECT_EQ(dst.img32.PixelGet(1, 1).Word(), 0xFF102030u);
    EXPECT_EQ(dst.mipmap32.levels[0]->width, 10);
    EXPECT_EQ(dst.rawData.size(), 3u);
    EXPECT_EQ(dst.rawString, nstring(L"raw"));
    EXPECT_EQ(dst.thumb.Width(), src.thumb.Width());
    EXPECT_TRUE(dst.cache.points.empty());
    EXPECT_EQ(dst.renderTime.load(), 0u);
    EXPECT_TRUE(dst.stream.Empty());

    // Vertices and stroke samples.
    CDovidVector stroke;
    stroke.SetStroke({{1, 2, 3}}, 4, 0.5, true);
    // The target was an image until now, so this also checks that a used object can take on
    // another kind.
    dst.Copy(stroke, &doc);
    ASSERT_EQ(dst.strokePoints.size(), 1u);
    EXPECT_EQ(dst.strokePoints[0].z, 3);

    // Onto itself: nothing is lost.
    CDovidVector poly;
    poly.SetPolygon({{1, 1}, {5, 5}}, false, 1);
    // Copying onto itself must not clear the vertices before reading them; just the document
    // changes.
    poly.Copy(poly, &doc);
    EXPECT_EQ(poly.points.size(), 2u);
    EXPECT_EQ(poly.core, &doc);
}

TEST(DovidVector, CopyOfA3DObjectOwnsItsListAndWaitsToBeRendered)
{
    CDovidVector src;
    src.Set3D(L"room");
    // Gives the source pixels, so that a width of 0 in the copy shows they were not taken over.
    src.img32.Resize(640, 480);
    // A null entry counts as well, which is enough to tell a filled list from an empty one.
    src.objects3D->Add(nullptr);
    ASSERT_EQ(src.objects3D->count, 1);

    CDovidVector dst;
    // The target already has a list of its own, which the copy has to replace or refill.
    dst.Set3D(L"old");
    dst.Copy(src, nullptr);
    ASSERT_NE(dst.objects3D, nullptr);
    EXPECT_NE(dst.objects3D.get(), src.objects3D.get());
    EXPECT_EQ(dst.objects3D->count, 1);
    // The scene's pointer must refer to the copy's own list. If it still named the source's list,
    // it would dangle once the source is destroyed.
    EXPECT_EQ(dst.scene.objects, dst.objects3D.get());
    EXPECT_EQ(dst.prop.name, nstring(L"room"));
    EXPECT_EQ(dst.img32.width, 0); // rendered again by the caller
}

TEST(DovidVector, DestructionHandsTheStreamBack)
{
    // Declared outside the block, because the streams write to it when a and b are destroyed at
    // its end.
    std::vector<int64_t> deleted;
    {
        CDovidVector a;
        a.stream = AutoVidx(&deleted, 12);
        CDovidVector b;
        // An index of -1 stands for no stream, so nothing is given back for b.
        b.stream = AutoVidx(&deleted, -1);
        a.stream = AutoVidx(&deleted, 13); // taking another index gives the old one back
        EXPECT_EQ(deleted, std::vector<int64_t>({12}));
    }
    // Index 12 came back at the assignment and 13 when a was destroyed, each exactly once.
    EXPECT_EQ(deleted, std::vector<int64_t>({12, 13}));
}

TEST(DovidVector, MoveOffsetMovesTheGeometryOfEachKind)
{
    CDovidVector rect, poly, stroke, comic;
    rect.SetRect(1, 2, 3, 4);
    poly.SetLine({{1.5, 2.5}}, false, 1, 1);
    stroke.SetStroke({{1, 2, 9}}, 1, 0, true);
    comic.SetComic(L"");
    for (CDovidVector* v : {&rect, &poly, &stroke, &comic})
        v->MoveOffset(10, -20);
    ExpectRect(rect.rect, 11, -18, 3, 4);
    EXPECT_DOUBLE_EQ(poly.points[0].x, 11.5);
    EXPECT_DOUBLE_EQ(poly.points[0].y, -17.5);
    EXPECT_DOUBLE_EQ(stroke.strokePoints[0].x, 11);
    EXPECT_DOUBLE_EQ(stroke.strokePoints[0].z, 9);
    // The comic guide is tied to the canvas, so a move leaves its rect null.
    EXPECT_TRUE(comic.rect.IsNull());
}
