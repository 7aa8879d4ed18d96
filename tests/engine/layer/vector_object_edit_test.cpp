/*
 * Checks what each kind of CDovidVector does when it is moved, turned, snapped, resampled, centred
 * or has its pixels made anew. A test builds objects with the kind setters, applies one edit and
 * compares the stored geometry, zooms, pixels or thumbnails with values worked out by hand. Where
 * the result depends on the canvas, a TestCore gives its size and resolution, and the object has
 * to point to it through core before the edit. A turn reads the canvas size but leaves the
 * document as it is, so a test that chains quarter turns swaps the document's width and height
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/base/core.h"
#include "engine/base/grid_settings.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/ruler.h"
#include "tests/engine/support/test_core.h"
#include "tests/vesk/common/gui_app.h"

using namespace vesk;

namespace {

using test::TestCore;

// Uses one check per field, so a wrong rect shows each of its differing parts in one run. A
// failure is reported at these lines, not at the calling line.
void ExpectRect(const NRECT& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// Returns a bool instead of checking, so the caller can add the name of its case to the failure
// text.
bool SameRect(const NRECT& a, const NRECT& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

template <class TTile> bool SamePixels(const TTile& a, const TTile& b)
{
    // The sizes are compared first, so the loops can use one set of bounds for both images. Two
    // images without pixels count as the same, which suits kinds that use one depth or none.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

template <class TFlat> bool SameThumb(const TFlat& a, const TFlat& b)
{
    // The same comparison for the flat thumbnail types, which give their size through Width() and
    // Height() instead of fields.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(a.PixelGet(x, y) == b.PixelGet(x, y))) return false;
    return true;
}

// A snapshot of everything a canvas turn may change.
struct Snapshot
{
    // The members are copies, so later turns of the object leave the snapshot as it was.
    NRECT rect;
    std::vector<CVector2<double>> points;
    std::vector<CVectorStrokePoint> strokes;
    double zoomX, zoomY;

    explicit Snapshot(const CDovidVector& v)
        : rect(v.rect), points(v.points), strokes(v.strokePoints), zoomX(v.prop.zoomX), zoomY(v.prop.zoomY)
    {
    }
    // Vertices and stroke positions get a tolerance of 1e-9 because a chain of turns may leave
    // rounding errors in doubles. The integer rect, the zooms and z must come back exactly.
    void Expect(const CDovidVector& v, const char* what) const
    {
        EXPECT_TRUE(SameRect(rect, v.rect)) << what;
        // The size check must be a fatal one, as the loop below indexes both lists up to the
        // snapshot's size. It leaves this helper only, so the calling test goes on.
        ASSERT_EQ(points.size(), v.points.size()) << what;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, v.points[i].x, 1e-9) << what;
            EXPECT_NEAR(points[i].y, v.points[i].y, 1e-9) << what;
        }
        ASSERT_EQ(strokes.size(), v.strokePoints.size()) << what;
        for (size_t i = 0; i < strokes.size(); ++i) {
            EXPECT_NEAR(strokes[i].x, v.strokePoints[i].x, 1e-9) << what;
            EXPECT_NEAR(strokes[i].y, v.strokePoints[i].y, 1e-9) << what;
            EXPECT_EQ(strokes[i].z, v.strokePoints[i].z) << what;
        }
        EXPECT_EQ(zoomX, v.prop.zoomX) << what;
        EXPECT_EQ(zoomY, v.prop.zoomY) << what;
    }
};

// An image object of 100 x 50 pixels at 300 dpi with a few marked pixels of every depth.
void MakeImage(CDovidVector& v, CDovidCore* core, int bpp)
{
    // At 300 dpi in a document of 600 dpi, one image pixel covers two canvas pixels, so this image
    // shows as 200 x 100 at zoom 1 while its rect holds 100 x 50.
    v.core = core;
    v.prop.dpi = 300;
    // The marks lie off the symmetry axes and the image is not square, so a mirrored or wrongly
    // turned result differs from the right one. Any depth other than 32 and 8 ends in the 1-bit
    // branch.
    if (bpp == 32) {
        CImageTile32 p(100, 50);
        p.PixelSet(0, 0, TBpp32::FromWord(0xFF112233));
        p.PixelSet(99, 7, TBpp32::FromWord(0x80445566));
        p.PixelSet(3, 49, TBpp32::FromWord(0xFF778899));
        ASSERT_TRUE(v.SetImg32(p, VectorImage));
    } else if (bpp == 8) {
        CImageTile8 p(100, 50);
        p.PixelSet(0, 0, TBpp8(9));
        p.PixelSet(99, 7, TBpp8(200));
        ASSERT_TRUE(v.SetImg8(p, VectorImage));
    } else {
        CImageTile1 p(100, 50);
        p.PixelSet(0, 0, TBpp1(1));
        p.PixelSet(99, 7, TBpp1(1));
        ASSERT_TRUE(v.SetImg1(p, VectorImage));
    }
}

} // namespace

TEST(DovidVectorEdit, OffsetsMoveOnlyTheKindsTheyConcern)
{
    // SetOffset sets an absolute position in the rect. A polygon has its place in its vertices, so
    // its point stays at (1, 2) and its rect stays null, while the ellipse goes from (1, 2) to
    // (50, 60) and keeps its size.
    CDovidVector poly, rect;
    poly.SetPolygon({{1, 2}}, false, 1);
    poly.SetOffset(50, 60);
    EXPECT_EQ(poly.points[0].x, 1);
    EXPECT_TRUE(poly.rect.IsNull());
    rect.SetEllipse(1, 2, 3, 4);
    rect.SetOffset(50, 60);
    ExpectRect(rect.rect, 50, 60, 3, 4);
}

TEST(DovidVectorEdit, AddRotingTurnsVerticesAndStrokeSamplesOnly)
{
    CDovidVector poly, stroke, rect;
    // The angle is in radians and the next two arguments are the centre. A quarter turn about the
    // origin takes (10, 0) to (0, 10), which looks clockwise where y points down. The tolerance is
    // needed because cos(M_PI / 2) is not exactly 0 in doubles.
    poly.SetLine({{10, 0}}, false, 1, 1);
    stroke.SetStroke({{10, 0, 0.5}}, 1, 0, true);
    rect.SetRect(10, 0, 5, 5);
    for (CDovidVector* v : {&poly, &stroke, &rect})
        v->AddRoting(M_PI / 2, 0, 0);
    EXPECT_NEAR(poly.points[0].x, 0, 1e-12);
    EXPECT_NEAR(poly.points[0].y, 10, 1e-12);
    EXPECT_NEAR(stroke.strokePoints[0].x, 0, 1e-12);
    EXPECT_NEAR(stroke.strokePoints[0].y, 10, 1e-12);
    EXPECT_EQ(stroke.strokePoints[0].z, 0.5);
    ExpectRect(rect.rect, 10, 0, 5, 5);

    // With the centre at (2, 2), the vertex lies at (2, 0) from it, half a turn makes that (-2,
    // 0), and the result is (0, 2).
    poly.SetPolygon({{4, 2}}, false, 1);
    poly.AddRoting(M_PI, 2, 2);
    EXPECT_NEAR(poly.points[0].x, 0, 1e-12);
    EXPECT_NEAR(poly.points[0].y, 2, 1e-12);
}

TEST(DovidVectorEdit, SnapOffsetSnapsPositionsAndVerticesButNotStrokes)
{
    TestCore doc(1000, 800, 254);
    CDovidAlign align;
    align.shape = CDovidAlign::ShapeCmValue; // 1 cm is 100 pixels at 254 dpi
    CDovidGrid grid;
    CDovidVector rect, poly, stroke;
    rect.core = poly.core = stroke.core = &doc;
    // Each coordinate goes to the nearest multiple of 100: 149 to 100 and 251 to 300. The rect
    // keeps its size of 10 x 10.
    rect.SetRect(149, 251, 10, 10);
    // The vertices snap one by one, not as a rigid shape: (149.5, 251) becomes (100, 300) and
    // (-40, 60) becomes (0, 100), so the frame changes its proportions.
    poly.SetFrame({{149.5, 251}, {-40, 60}}, 1);
    stroke.SetStroke({{149, 251, 0}}, 1, 0, true);
    for (CDovidVector* v : {&rect, &poly, &stroke})
        v->SnapOffset(&align, &grid, 1.0, 254);
    ExpectRect(rect.rect, 100, 300, 10, 10);
    EXPECT_DOUBLE_EQ(poly.points[0].x, 100);
    EXPECT_DOUBLE_EQ(poly.points[0].y, 300);
    EXPECT_DOUBLE_EQ(poly.points[1].x, 0);
    EXPECT_DOUBLE_EQ(poly.points[1].y, 100);
    EXPECT_DOUBLE_EQ(stroke.strokePoints[0].x, 149);
    rect.SnapOffset(&align, nullptr, 1.0, 254); // without a grid nothing moves
    ExpectRect(rect.rect, 100, 300, 10, 10);
}

TEST(DovidVectorEdit, ResampleScalesGeometryAndLineWidths)
{
    CDovidVector line;
    line.SetLine({{10, 10}, {20, 30}}, false, 1, 3);
    // With true as the last argument the object grows from its own smallest x and y, so (10, 10)
    // stays and (20, 30) becomes (10 + 10 * 2, 10 + 20 * 2) = (30, 50). The line width grows from
    // 3 to 6.
    line.Resample(2, 2, true);
    EXPECT_EQ(line.points[0].x, 10);
    EXPECT_EQ(line.points[0].y, 10);
    EXPECT_EQ(line.points[1].x, 30);
    EXPECT_EQ(line.points[1].y, 50);
    EXPECT_EQ(line.prop.lineWidth, 6);

    // The line is set again because the call above changed both its points and its width. With
    // false the scaling is about the canvas origin, so 10 becomes 20 and 30 becomes 60.
    line.SetLine({{10, 10}, {20, 30}}, false, 1, 3);
    line.Resample(2, 2, false);
    EXPECT_EQ(line.points[0].x, 20);
    EXPECT_EQ(line.points[1].y, 60);

    CDovidVector poly;
    poly.SetPolygon({{1, 1}}, false, 1);
    poly.prop.lineWidth = 5;
    poly.Resample(3, 3, false);
    EXPECT_EQ(poly.prop.lineWidth, 5); // a polygon has no stroke width

    CDovidVector stroke;
    stroke.SetStroke({{4, 6, 1}, {8, 2, 2}}, 4, 0, true);
    // The two minima come from different samples. The second x is 4 + (8 - 4) * 0.5 = 6 and the
    // first y is 2 + (6 - 2) * 1.5 = 8. The width stays 4, in line with a mean factor of 1.
    stroke.Resample(0.5, 1.5, true); // about the smallest x and y: (4, 2)
    EXPECT_EQ(stroke.strokePoints[1].x, 6);
    EXPECT_EQ(stroke.strokePoints[0].y, 8);
    EXPECT_EQ(stroke.prop.lineWidth, 4);

    CDovidVector rect;
    rect.SetRect(5, 7, 11, 3);
    // Halving gives 2.5, 3.5, 5.5 and 1.5, and each is truncated to 2, 3, 5 and 1. The second call
    // scales about the rect's own corner, so only the size doubles.
    rect.Resample(0.5, 0.5, false);
    ExpectRect(rect.rect, 2, 3, 5, 1);
    rect.Resample(2, 2, true);
    ExpectRect(rect.rect, 2, 3, 10, 2);

    TestCore doc(1000, 800);
    CDovidVector image;
    MakeImage(image, &doc, 32);
    image.SetOffset(10, 20);
    // An image takes the factors into its zooms and keeps its pixels, so the rect's size stays 100
    // x 50. Its position is scaled per axis: 10 * 2 = 20 and 20 * 0.5 = 10.
    image.Resample(2, 0.5, false);
    ExpectRect(image.rect, 20, 10, 100, 50);
    EXPECT_EQ(image.prop.zoomX, 2);
    EXPECT_EQ(image.prop.zoomY, 0.5);
}

TEST(DovidVectorEdit, CanvasTurnsMapBoxesAndVertices)
{
    TestCore doc(1000, 800);
    CDovidVector rect, poly;
    rect.core = poly.core = &doc;
    rect.SetRect(100, 50, 200, 100);
    poly.SetPolygon({{100, 50}}, false, 1);
    // On a canvas 800 high, the box's lower edge at 50 + 100 = 150 becomes its left edge at 800 -
    // 150 = 650, its old x becomes its y, and width and height swap. A vertex is a point without
    // extent, so its x is just 800 - 50 = 750.
    rect.RotRight();
    poly.RotRight();
    ExpectRect(rect.rect, 650, 100, 100, 200);
    EXPECT_EQ(poly.points[0].x, 750);
    EXPECT_EQ(poly.points[0].y, 100);

    // clang-format off
    struct Case { const char* what; void (CDovidVector::*turn)(); NRECT rect; double px, py; };
    // Expected values follow from the 1000 x 800 canvas. A left turn puts the box at y = 1000 -
    // (100 + 200) = 700, a mirror puts it at x = 700, and upside down puts it at y = 800 - (50 +
    // 100) = 650. The vertex uses 1000 - 100 = 900 and 800 - 50 = 750.
    const Case cases[] = {
        {"left", &CDovidVector::RotLeft, {50, 700, 100, 200}, 50, 900},
        {"mirror", &CDovidVector::Mirror, {700, 50, 200, 100}, 900, 50},
        {"upside down", &CDovidVector::UpsideDown, {100, 650, 200, 100}, 100, 750},
        {"half", &CDovidVector::Rot180, {700, 650, 200, 100}, 900, 750},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Both objects are set anew for each case, since a turn changes them in place. The
        // document is not resized, so each case starts from the same canvas.
        rect.SetRect(100, 50, 200, 100);
        poly.SetPolygon({{100, 50}}, false, 1);
        (rect.*c.turn)();
        (poly.*c.turn)();
        EXPECT_TRUE(SameRect(rect.rect, c.rect)) << c.what << ": " << rect.rect.x << "," << rect.rect.y << " "
                                                 << rect.rect.width << "x" << rect.rect.height;
        EXPECT_EQ(poly.points[0].x, c.px) << c.what;
        EXPECT_EQ(poly.points[0].y, c.py) << c.what;
    }

    // An image's extent is its displayed one: 100 px at 300 dpi in a 600 dpi document is 200 wide.
    CDovidVector image;
    MakeImage(image, &doc, 32);
    image.SetOffset(10, 20);
    image.Mirror();
    // This is 790. Taking the rect's own width of 100 pixels instead of the displayed 200 would
    // give 890.
    EXPECT_EQ(image.rect.x, 1000 - (10 + 200));
}

TEST(DovidVectorEdit, AQuarterTurnKeepsTheDisplayedBoxOfAnImageWithUnequalZooms)
{
    TestCore doc(1000, 800);
    CDovidVector image;
    MakeImage(image, &doc, 32);
    image.SetOffset(10, 20);
    image.prop.zoomX = 0.5;
    image.prop.zoomY = 1.5;
    // The width is 100 * 600 / 300 * 0.5 = 100 and the height is 50 * 2 * 1.5 = 150.
    const NRECT before = image.RegionRect(); // (10, 20, 100, 150)
    ExpectRect(before, 10, 20, 100, 150);
    image.RotRight();
    // The canvas pixel (x, y) goes to (H - 1 - y, x): the box turns with it, the zooms change axes.
    ExpectRect(image.RegionRect(), 800 - (20 + 150), 10, 150, 100);
    // The pixels are now 50 x 100, so the zooms must swap to keep the shown size: 50 * 2 * 1.5 =
    // 150 and 100 * 2 * 0.5 = 100.
    EXPECT_EQ(image.prop.zoomX, 1.5);
    EXPECT_EQ(image.prop.zoomY, 0.5);
    EXPECT_EQ(image.img32.width, 50);
    EXPECT_EQ(image.img32.PixelGet(49, 0).Word(), 0xFF112233u); // (0, 0) -> (h - 1 - 0, 0)
    EXPECT_EQ(image.img32.PixelGet(0, 3).Word(), 0xFF778899u);  // (3, 49) -> (0, 3)
    // Half of the new width is 25, rounded up to the even 26. Before the turn the level was made
    // from a width of 100, so this shows that the pyramid was built again from the turned pixels.
    EXPECT_EQ(image.mipmap32.levels[0]->width, 26);
}

TEST(DovidVectorEdit, RepeatedTurnsRestoreEveryKind)
{
    // Each kind brings its own way to fill an object, so one loop can put them all through the
    // same turns.
    struct Kind
    {
        const char* what;
        std::function<void(CDovidVector&, CDovidCore*)> make;
    };
    const std::vector<Kind> kinds = {
        {"rect", [](CDovidVector& v, CDovidCore*) { v.SetRect(100, 50, 200, 100); }},
        {"ellipse", [](CDovidVector& v, CDovidCore*) { v.SetEllipse(1, 2, 3, 4); }},
        {"frame rect", [](CDovidVector& v, CDovidCore*) { v.SetFrameRect(10, 20, 30, 40, 2); }},
        {"polygon",
         [](CDovidVector& v, CDovidCore*) {
             v.SetPolygon({{1.5, 2}, {300, 7}, {9, 700}}, true, 1);
         }},
        {"frame",
         [](CDovidVector& v, CDovidCore*) {
             v.SetFrame({{0, 0}, {999, 799}}, 3);
         }},
        {"line",
         [](CDovidVector& v, CDovidCore*) {
             v.SetLine({{5, 5}, {6, 600}}, false, 1, 2);
         }},
        {"stroke",
         [](CDovidVector& v, CDovidCore*) {
             v.SetStroke({{3, 4, 0.25}, {30, 40, 1}}, 2, 0, true);
         }},
        {"comic", [](CDovidVector& v, CDovidCore*) { v.SetComic(L""); }},
        {"3d", [](CDovidVector& v, CDovidCore*) { v.Set3D(L""); }},
        {"text",
         [](CDovidVector& v, CDovidCore*) {
             CImage32 pixels;
             pixels.Resize(30, 12);
             pixels.Fill(TBpp32::FromWord(0xFF0000FF));
             pixels.PixelSet(1, 2, TBpp32::FromWord(0xFFFFFFFF));
             // The pixels carry one white mark near a corner, so that a turn which fails to cancel
             // shows in them. As this is a text object and not an image, its thumbnail is turned
             // instead of rebuilt.
             v.SetImg32(pixels, VectorText);
             v.SetOffset(7, 9);
         }},
        {"image 32",
         [](CDovidVector& v, CDovidCore* c) {
             MakeImage(v, c, 32);
             v.prop.zoomX = 0.75;
             v.prop.zoomY = 1.25;
         }},
        {"image 8", [](CDovidVector& v, CDovidCore* c) { MakeImage(v, c, 8); }},
        {"image 1", [](CDovidVector& v, CDovidCore* c) { MakeImage(v, c, 1); }},
    };
    for (const Kind& k : kinds) {
        TestCore doc(1000, 800);
        CDovidVector v, original;
        v.core = &doc;
        k.make(v, &doc);
        // Shifts the kinds that are placed by their rect away from where they were made; vertices
        // and stroke samples stay where they are.
        v.SetOffset(v.rect.x + 40, v.rect.y + 30);
        // Mark a thumbnail pixel so that its turns are seen too; an image rebuilds its thumbnail from the
        // turned pixels instead.
        if (v.prop.type != VectorImage) v.thumb.PixelSet(1, 0, TBpp32::FromWord(0xFF00FF00));
        // The reference is taken after the thumbnail mark is set; otherwise the final thumbnail
        // comparison would fail on the mark itself.
        original.Copy(v, &doc);
        const Snapshot snap(v);

        // The turn comes first because it needs the canvas size from before it. The resize then
        // swaps the sides, 1000 x 800 to 800 x 1000, and the next turn has to see that new size to
        // map the object back correctly in the end.
        auto rightTurn = [&] {
            v.RotRight();
            doc.Resize(doc.Height(), doc.Width());
        };
        for (int i = 0; i < 4; ++i)
            rightTurn();
        snap.Expect(v, k.what);
        // A left turn followed by a right one must cancel, again with the canvas swapped after
        // each.
        v.RotLeft();
        doc.Resize(doc.Height(), doc.Width());
        rightTurn();
        snap.Expect(v, k.what);
        // Each of these is its own inverse and keeps the canvas size, so applying it twice needs
        // no resize.
        for (auto turn : {&CDovidVector::Rot180, &CDovidVector::Mirror, &CDovidVector::UpsideDown}) {
            (v.*turn)();
            (v.*turn)();
            snap.Expect(v, k.what);
        }
        // Every depth is compared, whichever one the kind uses; depths without pixels compare as
        // equal.
        EXPECT_TRUE(SamePixels(v.img32, original.img32)) << k.what;
        EXPECT_TRUE(SamePixels(v.img8, original.img8)) << k.what;
        EXPECT_TRUE(SamePixels(v.img1, original.img1)) << k.what;
        EXPECT_TRUE(SameThumb(v.thumb, original.thumb)) << k.what;
        EXPECT_TRUE(SameThumb(v.thumbMask, original.thumbMask)) << k.what;
    }
}

TEST(DovidVectorEdit, ThumbnailsOfNonImageKindsTurnWithTheCanvas)
{
    TestCore doc(1000, 800);
    CDovidVector v;
    v.core = &doc;
    v.SetComic(L"");
    ASSERT_EQ(v.thumb.Width(), 28);
    // The guide drawing is cleared first, so the mark at (2, 5) is the only coloured pixel to
    // follow.
    v.thumb.Fill(TBpp32());
    v.thumb.PixelSet(2, 5, TBpp32::FromWord(0xFF0000FF));
    v.RotRight();
    ASSERT_EQ(v.thumb.Width(), 40);
    ASSERT_EQ(v.thumb.Height(), 28);
    // In a thumbnail 40 high, (x, y) goes to (40 - 1 - y, x), so (2, 5) lands on (34, 2). The
    // mirror below then takes x to 40 - 1 - 34 = 5.
    EXPECT_EQ(v.thumb.PixelGet(40 - 1 - 5, 2).Word(), 0xFF0000FFu);
    v.Mirror();
    EXPECT_EQ(v.thumb.PixelGet(5, 2).Word(), 0xFF0000FFu);
}

TEST(DovidVectorEdit, MoveCenterPutsTheObjectOnTheCanvasCentre)
{
    // The odd width puts the centre at 50.5, which shows where fractions are cut off and where
    // they are kept.
    TestCore doc(101, 50);
    CDovidVector rect, poly, comic;
    rect.core = poly.core = comic.core = &doc;
    rect.SetRect(0, 0, 11, 5);
    rect.MoveCenter();
    ExpectRect(rect.rect, 45, 23, 11, 5); // trunc(50.5 - 5), trunc(25 - 2)
    // A polygon is centred by the mean of its vertices, here (4, 2), and not by the middle of its
    // bounding box, (5, 3). The vertices are doubles, so the centre is met without truncation.
    poly.SetPolygon({{0, 0}, {10, 0}, {2, 6}}, false, 1);
    poly.MoveCenter();
    double mx = 0, my = 0;
    for (const auto& p : poly.points)
        mx += p.x / 3, my += p.y / 3;
    EXPECT_NEAR(mx, 50.5, 1e-9);
    EXPECT_NEAR(my, 25, 1e-9);
    comic.SetComic(L"");
    // A comic guide covers the whole canvas, so there is nothing to centre.
    EXPECT_FALSE(comic.CanMoveCenter());
    EXPECT_TRUE(rect.CanMoveCenter());
}

TEST(DovidVectorEdit, ImageThumbnailsReduceThePixels)
{
    CDovidVector v;
    CImage32 red;
    red.Resize(80, 40);
    // The 80 x 40 image shrinks to 40 x 20, so each thumbnail pixel stands for a 2 x 2 block. The
    // last one covers red pixels only and stays pure red.
    red.Fill(TBpp32::FromWord(0xFFFF0000));
    for (int y = 0; y < 40; ++y)
        red.PixelSet(0, y, TBpp32::FromWord(0xFF0000FF)); // column 0 blue: thumbnail column 0 is the mean
    ASSERT_TRUE(v.SetImg32(red, VectorImage));
    ASSERT_EQ(v.thumb.Width(), 40);
    ASSERT_EQ(v.thumb.Height(), 20);
    EXPECT_EQ(v.thumb.PixelGet(39, 19).Word(), 0xFFFF0000u);
    EXPECT_EQ(v.thumb.PixelGet(0, 0).Word(), 0xFF800080u); // (255 + 0 + 1) / 2 = 128 per channel pair

    // Bits: a larger thumbnail takes the bit under each pixel's centre, 0 or 255.
    CImage1 bits;
    bits.Resize(2, 2);
    bits.Fill(false);
    bits.PixelSet(1, 0, TBpp1(1));
    ASSERT_TRUE(v.SetImg1(bits, VectorImage));
    EXPECT_EQ(v.ThumbBpp(), 8);
    ASSERT_EQ(v.thumbMask.Width(), 40);
    // The 2 x 2 bits fill a 40 x 40 thumbnail. The centre of column 20 falls at 20.5 * 2 / 40 =
    // 1.025, in bit column 1, and that of column 19 at 0.975, in column 0. Rows divide the same
    // way, so the set bit (1, 0) fills the upper right quarter.
    EXPECT_EQ(v.thumbMask.PixelGet(20, 0), 255);
    EXPECT_EQ(v.thumbMask.PixelGet(19, 19), 0);
    EXPECT_EQ(v.thumbMask.PixelGet(39, 19), 255);
    EXPECT_EQ(v.thumbMask.PixelGet(39, 20), 0);
}

TEST(DovidVectorEdit, ComicGuideThumbnailShowsItsPages)
{
    CDovidVector v;
    v.SetComic(L"");
    const uint32_t white = 0xFFFFFFFF;
    EXPECT_NE(v.thumb.PixelGet(4, 4).Word(), white);
    EXPECT_NE(v.thumb.PixelGet(8, 20).Word(), white);
    EXPECT_EQ(v.thumb.PixelGet(6, 6).Word(), white);
    v.prop.open = 1;
    // Changing the switch does not redraw the thumbnail by itself; this call does, and the picture
    // becomes 40 wide with the spine at its middle, x = 20.
    v.OnImageUpdate();
    EXPECT_NE(v.thumb.PixelGet(20, 14).Word(), white); // the spine
    EXPECT_NE(v.thumb.PixelGet(23, 3).Word(), white);  // the right page's outer box
    EXPECT_EQ(v.thumb.PixelGet(10, 14).Word(), white);
}

TEST(DovidVectorEdit, Update3DRendersTheSceneAtTheRectSize)
{
    CDovidVector v;
    v.Set3D(L"room");
    // Replaces the default size that Set3D gives, so the render can be seen to follow the rect.
    v.rect.Set(64, 48);
    ASSERT_TRUE(v.Update3D());
    EXPECT_EQ(v.img32.width, 64);
    EXPECT_EQ(v.img32.height, 48);
    EXPECT_EQ(v.img32.PixelGet(0, 0).a, 255);
    v.Resample(0.5, 0.5, false); // resampling renders again
    EXPECT_EQ(v.img32.width, 32);
    CDovidVector rect;
    rect.SetRect(0, 0, 4, 4);
    // Kinds other than 3D have no scene to render, and the call reports that by returning false.
    EXPECT_FALSE(rect.Update3D());
}

TEST(DovidVectorEdit, TextWithoutAntiAliasingEndsAsBitsThatAreNotBlank)
{
    vesk_test::App();
    TestCore doc(1000, 800, 72);
    CDovidVector v;
    v.core = &doc;
    v.SetText(L"A");
    v.Text().SetFont(L"DejaVu Sans", 0);
    v.Text().unit = 1;
    v.Text().cs = 30;
    v.Text().AddLine(L"A");
    v.SetOffset(33, 44);
    ASSERT_TRUE(v.UpdateText());
    // With prop.aa left off the text is stored as single bits, and its thumbnail is then an 8-bit
    // mask. The new pixels must not move the object from the offset set before.
    EXPECT_EQ(v.imageBpp, 1);
    EXPECT_EQ(v.ThumbBpp(), 8);
    EXPECT_EQ(v.rect.x, 33);
    EXPECT_EQ(v.rect.y, 44);
    ASSERT_GT(v.img1.width, 0);
    // Counts the set bits, since an image of the right size could still be blank.
    int set = 0;
    for (int y = 0; y < v.img1.height; ++y)
        for (int x = 0; x < v.img1.width; ++x)
            set += v.img1.PixelGet(x, y) & 1;
    EXPECT_GT(set, 20);

    // The same object switches depth when its text is rendered again, and its position still
    // holds.
    v.prop.aa = 1;
    ASSERT_TRUE(v.UpdateText());
    EXPECT_EQ(v.imageBpp, 32);
    EXPECT_EQ(v.ThumbBpp(), 32);
    EXPECT_EQ(v.rect.x, 33);
}
