/*
 * Checks an overlay: a list of images and frames that is painted onto a tile image with a mipmap
 * pyramid built from it. Each test builds its own CDovidLayerOverlay, fills placement props
 * through SetImg, SetFrameRect or SetFramePoly, and adds them with AddImg or AddFrame. The
 * trailing bool of those two calls asks for a redraw, so tests that read the overlay's pixels
 * either pass true or go through Copy, Trim or UpdateMoving; the others look at item data and hit
 * results. Items are addressed by list index, and a higher index lies on top.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/layer/layer_overlay.h"

namespace vesk {
namespace {

using Point = CVector2<double>;

CImage32 Solid(int w, int h, TBpp32 c)
{
    CImage32 img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.PixelSetNC(x, y, c);
    return img;
}

// x and y place the centre of the image, not its corner; rot is in radians.
CDovidLayerOverlayProp ImageAt(double x, double y, double mulx = 1, double muly = 1, double rot = 0)
{
    CDovidLayerOverlayProp p;
    p.SetImg(x, y, mulx, muly, rot);
    return p;
}

// The bounding box of the coloured pixels of a tile image; empty when none.
NRECT Coloured(const CImageTile32& img)
{
    // The bounds start inverted, so the first coloured pixel sets all four, and x1 still being -1
    // afterwards means that no pixel had alpha.
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.PixelGet(x, y).a > 0) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Both bounds are inclusive, hence the + 1: columns 8 to 12 give a width of 5.
    return x1 < 0 ? NRECT() : NRECT(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

void ExpectRect(const NRECT& r, int x, int y, int w, int h)
{
    EXPECT_EQ(r.x, x);
    EXPECT_EQ(r.y, y);
    EXPECT_EQ(r.width, w);
    EXPECT_EQ(r.height, h);
}

// Both colours are opaque and differ from each other, so a Word() comparison tells which item a
// pixel came from.
const TBpp32 kRed(0, 0, 255, 255);
const TBpp32 kBlue(255, 0, 0, 255);

TEST(LayerOverlayProp, DefaultsDescribeAnUnscaledImageAndASmallBlackFrame)
{
    CDovidLayerOverlayProp p;
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);
    EXPECT_EQ(p.mulx, 1);
    EXPECT_EQ(p.muly, 1);
    EXPECT_EQ(p.rot, 0);
    ExpectRect(p.Rect(), 0, 0, 100, 100);
    EXPECT_EQ(p.Color.Word(), 0xff000000u);
    EXPECT_EQ(p.fw, 1);
    // The four values are two corners, not a corner and a size. Rect() subtracts them without
    // sorting: 5 - 10 gives the width -5, and 40 - 20 the height 20.
    p.SetFrameRect(10.9, 20.2, 5.5, 40.7, 3);
    ExpectRect(p.Rect(), 10, 20, -5, 20); // each value truncated
}

TEST(LayerOverlayDraw, PlacementOfAnUnscaledAndAReducedImage)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(64, 64);
    // A 5 x 4 image at (10.7, 3.2): top-left at (floor(x) - 5/2, floor(y) - 4/2).
    overlay.AddImg(Solid(5, 4, kRed), ImageAt(10.7, 3.2), true);
    ExpectRect(Coloured(overlay.img), 8, 1, 5, 4);
    // The pyramid follows the redraw.
    EXPECT_GT(overlay.mipmap.levels[0]->PixelGet(5, 1).a, 0);

    // Reduced images are drawn from the pyramid level just above the scale, at the right size: a 40 x 40
    // image at 0.3 covers about 12 x 12 pixels (from level 0), at 0.2 about 8 x 8 (from level 1).
    for (double m : {0.3, 0.2}) {
        CDovidLayerOverlay reduced;
        reduced.Resize(128, 128);
        reduced.AddImg(Solid(40, 40, kBlue), ImageAt(64, 64, m, m), true);
        const NRECT r = Coloured(reduced.img);
        EXPECT_NEAR(r.width, 40 * m, 1.5) << m;
        EXPECT_NEAR(r.height, 40 * m, 1.5) << m;
        // The centre is checked as well as the size, since an image drawn from the wrong level
        // scale could keep one and lose the other.
        EXPECT_NEAR(r.x + r.width / 2.0, 64, 1.5) << m;
    }
}

TEST(LayerOverlayDraw, FramesPaintOnlyTheirBand)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(64, 64);
    CDovidLayerOverlayProp p;
    // Corners (10, 10) and (50, 40) with a band 4 wide: (10, 25) lies on the left edge, while (30,
    // 25) is at least 15 pixels from every edge.
    p.SetFrameRect(10, 10, 50, 40, 4);
    p.Color = kRed;
    // The first bool selects the kind: true takes the rectangle from the prop, false the polygon
    // points.
    overlay.AddFrame(p, true, true);
    EXPECT_TRUE(overlay.ExistsFrame());
    EXPECT_EQ(overlay.img.PixelGet(10, 25).Word(), kRed.Word()); // on the band
    EXPECT_EQ(overlay.img.PixelGet(30, 25).a, 0);                // inside the frame
    EXPECT_EQ(overlay.img.PixelGet(2, 2).a, 0);                  // outside it

    CDovidLayerOverlayProp q;
    // The colour is left at the default opaque black, so the checks below look at alpha; black and
    // transparent differ in nothing else.
    q.SetFramePoly({Point(5, 5), Point(60, 5), Point(30, 60)}, 2);
    overlay.AddFrame(q, false, true);
    EXPECT_GT(overlay.img.PixelGet(30, 5).a, 0);
    // At y = 45 the slanted sides cross near x = 23 and x = 38, so x = 30 is well inside the
    // outline, and below the first frame, which ends near y = 40.
    EXPECT_EQ(overlay.img.PixelGet(30, 45).a, 0);
}

TEST(LayerOverlayData, CoordinatesOfEachKind)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(256, 256);
    overlay.AddImg(Solid(20, 10, kRed), ImageAt(100, 50, 2, 1, M_PI / 2), false);
    const CDovidLayerOverlayData& image = *overlay.Item(0);
    Point c[4];
    image.GetCoordinate(&c[0], &c[1], &c[2], &c[3]);
    // Half size 20 x 5 turned a quarter: local (-20, -5) lands at (105, 30).
    EXPECT_NEAR(c[0].x, 105, 1e-9);
    EXPECT_NEAR(c[0].y, 30, 1e-9);
    // Index 2 is the corner opposite index 0: local (20, 5) turned a quarter is (-5, 20), which
    // lands at (95, 70).
    EXPECT_NEAR(c[2].x, 95, 1e-9);
    EXPECT_NEAR(c[2].y, 70, 1e-9);
    const std::vector<Point> handles = image.GetCoordinate8();
    ASSERT_EQ(handles.size(), 8u);
    EXPECT_NEAR(handles[1].x, 105, 1e-9); // top middle
    EXPECT_NEAR(handles[1].y, 50, 1e-9);
    EXPECT_NEAR(image.GetCenterCoordinate().x, 100, 1e-9);
    // The bottom is taken after the rotation: the turned image spans y 30 to 70, although it is
    // only 10 pixels high before turning.
    EXPECT_NEAR(image.GetBottomCoordinate().y, 70, 1e-9);
    EXPECT_EQ(image.GetPixel(100, 50).Word(), kRed.Word());
    EXPECT_EQ(image.GetPixel(100, 75).Word(), 0u);
    double mx = 0, my = 0;
    // The scale is the distance from the centre over half the unscaled size, along the unrotated
    // axes: 10 / 10 and 5 / 5. Turning the point back by the quarter first would give 0.5 and 2
    // instead.
    image.GetMul(110, 55, &mx, &my);
    EXPECT_DOUBLE_EQ(mx, 1.0);
    EXPECT_DOUBLE_EQ(my, 1.0);

    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({Point(0, 0), Point(10, 0), Point(10, 20), Point(0, 20), Point(5, 30)}, 1);
    overlay.AddFrame(poly, false, false);
    const CDovidLayerOverlayData& frame = *overlay.Item(1);
    frame.GetCoordinate(&c[0], &c[1], &c[2], &c[3]);
    // The array still holds the image's corners from above, so the zeros show that the call
    // overwrites all four points for a polygon.
    for (const Point& q : c) {
        EXPECT_EQ(q.x, 0);
        EXPECT_EQ(q.y, 0);
    }
    EXPECT_TRUE(frame.GetCoordinate8().empty());
    // The centre is the mean of all five points, unlike the bottom: x is 25 / 5 = 5 and y is 70 /
    // 5 = 14.
    EXPECT_DOUBLE_EQ(frame.GetCenterCoordinate().x, 5);
    EXPECT_DOUBLE_EQ(frame.GetCenterCoordinate().y, 14);
    // Only the first four points count for the bottom; on equal y the earlier one wins.
    EXPECT_DOUBLE_EQ(frame.GetBottomCoordinate().x, 10);
    EXPECT_DOUBLE_EQ(frame.GetBottomCoordinate().y, 20);
    // A frame has no image: its scale is 1, never a division by zero.
    frame.GetMul(50, 50, &mx, &my);
    EXPECT_EQ(mx, 1);
    EXPECT_EQ(my, 1);
}

TEST(LayerOverlayData, AlignRoundsFramesHalfAwayFromZero)
{
    CDovidLayerOverlay overlay;
    CDovidLayerOverlayProp rect;
    // The corners are given in reverse on purpose. Align rounds them to (11, 20) and (3, 4) and
    // also puts them in order, so Rect() gives 3, 4 with size 11 - 3 = 8 by 20 - 4 = 16.
    rect.SetFrameRect(10.6, 20.4, 2.5, 3.5, 1);
    overlay.AddFrame(rect, true, false);
    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({Point(-2.5, 1.49), Point(7.5, -0.5)}, 1);
    overlay.AddFrame(poly, false, false);
    overlay.AddImg(Solid(4, 4, kRed), ImageAt(1.5, 2.5), false);
    for (int i = 0; i < overlay.Count(); ++i)
        overlay.Item(i)->Align();
    ExpectRect(overlay.Item(0)->prop.Rect(), 3, 4, 8, 16);
    EXPECT_EQ(overlay.Item(1)->prop.Points[0].x, -3);
    EXPECT_EQ(overlay.Item(1)->prop.Points[0].y, 1);
    EXPECT_EQ(overlay.Item(1)->prop.Points[1].x, 8);
    EXPECT_EQ(overlay.Item(1)->prop.Points[1].y, -1);
    // An image keeps its fractional centre; Align changes frames and leaves images as they are.
    EXPECT_EQ(overlay.Item(2)->prop.x, 1.5);
}

TEST(LayerOverlayHits, TopmostItemWins)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(128, 128);
    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(0, 0, 60, 60, 2);
    overlay.AddFrame(rect, true, false);
    overlay.AddImg(Solid(20, 20, kRed), ImageAt(30, 30), false);
    CImage32 half = Solid(20, 20, kBlue);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            half.PixelSetNC(x, y, TBpp32(0, 0, 0, 0)); // right half transparent
    overlay.AddImg(half, ImageAt(30, 30), false);

    // Starts at a value that no result below uses, so each check proves that the call wrote the
    // index, including -1 on a miss.
    int index = 7;
    // Both images start at 30 - 10 = 20, so x = 30 is column 10 of the top one, which is
    // transparent. IsInside still reports it: it goes by the item's area, not by alpha.
    EXPECT_TRUE(overlay.IsInside(30, 30, &index));
    EXPECT_EQ(index, 2);
    EXPECT_TRUE(overlay.IsInside(60, 30, &index)); // the frame's edge counts as inside
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(overlay.IsInside(90, 90, &index));
    EXPECT_EQ(index, -1);

    // Pixels: the top item's opaque pixel, else the one below; nothing outside every image.
    EXPECT_EQ(overlay.GetPixel(25, 30, &index).Word(), kBlue.Word());
    EXPECT_EQ(index, 2);
    EXPECT_EQ(overlay.GetPixel(35, 30, &index).Word(), kRed.Word());
    EXPECT_EQ(index, 1);
    EXPECT_EQ(overlay.GetPixel(100, 100, &index).Word(), 0u);
    EXPECT_EQ(index, -1);
}

TEST(LayerOverlayList, AtMostTheCapacityAndTheNewItemIsActiveAndSelected)
{
    CDovidLayerOverlay overlay;
    CDovidLayerOverlayProp p;
    // Leaves exactly one free slot, so the next insertion is the one that fills the list.
    for (int i = 0; i < CDovidLayerOverlay::kMaxItems - 1; ++i)
        overlay.AddFrame(p, true, false);
    EXPECT_TRUE(overlay.CanAddMaterial());
    // Inserting at the front makes the new item active and alone selected.
    p.fw = 9;
    overlay.AddFrame(0, p, true, false);
    EXPECT_FALSE(overlay.CanAddMaterial());
    EXPECT_EQ(overlay.Active(), 0);
    EXPECT_EQ(overlay.Item(0)->prop.fw, 9);
    EXPECT_TRUE(overlay.Selected(0));
    EXPECT_FALSE(overlay.Selected(1));

    // A further add of any form changes nothing, and a page index offered with it stays with the caller.
    std::vector<int64_t> released;
    {
        AutoVidx stream(&released, 42);
        overlay.AddImg(std::move(stream), -1, Solid(2, 2, kRed), p, false);
        overlay.AddFrame(p, false, false);
        EXPECT_EQ(overlay.Count(), CDovidLayerOverlay::kMaxItems);
        // A refused add must not move the active item either.
        EXPECT_EQ(overlay.Active(), 0);
    }
    // Checked after the block, because the index is handed back when its owner is destroyed.
    // Exactly one 42 means it was neither kept by the overlay nor released twice.
    EXPECT_EQ(released, (std::vector<int64_t>{42}));
    EXPECT_FALSE(overlay.Append(std::make_unique<CDovidLayerOverlayData>()));
    overlay.ClearNoUpdate();
    EXPECT_FALSE(overlay.CanDeleteMaterial());
}

TEST(LayerOverlayList, CopyNeverSharesPageIndices)
{
    // Declared before the overlay so that it is destroyed after it: the item's stream writes its
    // index into this vector when it lets go.
    std::vector<int64_t> released;
    CDovidLayerOverlay src;
    src.Resize(64, 48);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(1, 2, 30, 40, 3);
    src.AddImg(AutoVidx(&released, 5), -1, Solid(6, 6, kRed), ImageAt(20, 20, 1, 1, 0.5), false);
    src.AddFrame(frame, true, false);
    {
        // Lives in an inner block so that its destructor has run before the list of released
        // indices is checked.
        CDovidLayerOverlay copy;
        copy.Copy(src);
        ASSERT_EQ(copy.Count(), 2);
        EXPECT_EQ(copy.img.width, 64);
        EXPECT_EQ(copy.img.height, 48);
        EXPECT_TRUE(copy.Item(0)->stream.Empty());
        EXPECT_EQ(copy.Item(0)->prop.rot, 0.5);
        EXPECT_EQ(copy.Item(0)->img.PixelGet(3, 3).Word(), kRed.Word());
        EXPECT_EQ(copy.Item(1)->Kind, CDovidLayerOverlayData::kFrameRect);
        EXPECT_EQ(copy.Item(1)->prop.fw, 3);
        // The source was filled without a redraw, so these pixels come from Copy itself.
        EXPECT_TRUE(copy.img.SomeTileColored()); // redrawn
    }
    EXPECT_TRUE(released.empty()); // the copy gave nothing back
    src.ClearNoUpdate();
    EXPECT_EQ(released, (std::vector<int64_t>{5}));
}

TEST(LayerOverlayList, ResolutionScalesPlacementsAndClampsTheSize)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(20000, 20000);
    overlay.AddImg(Solid(8, 8, kRed), ImageAt(100, 50, 1.5, 1), false);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(10, 20, 30, 40, 3);
    overlay.AddFrame(frame, true, false);
    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({Point(1, 2), Point(3, 4), Point(5, 1)}, 2);
    overlay.AddFrame(poly, false, false);

    // Twice 20000 exceeds the limit, so each side stops at 32760. The items still scale by the
    // full factor of 2, not by the smaller ratio that the image really grew by.
    overlay.Resolution(2, 2);
    EXPECT_EQ(overlay.img.width, 32760);
    EXPECT_EQ(overlay.img.height, 32760);
    const CDovidLayerOverlayProp& a = overlay.Item(0)->prop;
    EXPECT_EQ(a.x, 200);
    EXPECT_EQ(a.y, 100);
    EXPECT_EQ(a.mulx, 3);
    EXPECT_EQ(a.muly, 2);
    EXPECT_EQ(overlay.Item(0)->img.width, 8); // the pixels stay
    // Both corners scale, to (20, 40) and (60, 80), so the size is 40 x 40; the band width below
    // stays 3.
    ExpectRect(overlay.Item(1)->prop.Rect(), 20, 40, 40, 40);
    EXPECT_EQ(overlay.Item(1)->prop.fw, 3);
    EXPECT_EQ(overlay.Item(2)->prop.Points[2].x, 10);
    EXPECT_EQ(overlay.Item(2)->prop.Points[2].y, 2);

    // Small sizes round half away from zero and never fall below one pixel.
    CDovidLayerOverlay small;
    small.Resize(5, 3);
    // 5 * 0.5 = 2.5 rounds to 3, while 3 * 0.1 = 0.3 would round to 0 and is raised to 1.
    small.Resolution(0.5, 0.1);
    EXPECT_EQ(small.img.width, 3);
    EXPECT_EQ(small.img.height, 1);
}

TEST(LayerOverlayList, TrimMovesItemsAndGreyConversionSparesFrames)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(100, 100);
    overlay.AddImg(Solid(4, 4, kRed), ImageAt(50, 50), false);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(10, 10, 20, 20, 1);
    frame.Color = kBlue;
    overlay.AddFrame(frame, true, false);
    // The first two values are added to every placement, the last two are the new size. The image
    // centre goes from (50, 50) to (40, 45), and the frame's corners to (0, 5) and (10, 15).
    overlay.Trim(-10, -5, 60, 70);
    EXPECT_EQ(overlay.img.width, 60);
    EXPECT_EQ(overlay.Item(0)->prop.x, 40);
    EXPECT_EQ(overlay.Item(0)->prop.y, 45);
    ExpectRect(overlay.Item(1)->prop.Rect(), 0, 5, 10, 10);
    // The image was added without a redraw, so this also shows that Trim repaints; the moved frame
    // does not reach this pixel.
    EXPECT_EQ(overlay.img.PixelGet(40, 45).Word(), kRed.Word());

    overlay.Convert8bpp();
    const TBpp32 grey = overlay.Item(0)->img.PixelGet(1, 1);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_EQ(grey.a, 255);
    EXPECT_EQ(overlay.Item(1)->prop.Color.Word(), kBlue.Word());
    CDovidLayerOverlay other;
    other.AddImg(Solid(4, 4, kRed), ImageAt(50, 50), false);
    other.Convert1bpp();
    // The 1-bit conversion gives the same grey as the 8-bit one; item pixels are not reduced to
    // black and white here.
    EXPECT_EQ(other.Item(0)->img.PixelGet(1, 1).Word(), grey.Word());
}

TEST(LayerOverlayList, MovingPreviewDrawsImagesIntoTheZoomLevelOnly)
{
    CDovidLayerOverlay overlay;
    overlay.Resize(256, 256);
    overlay.AddImg(Solid(40, 40, kRed), ImageAt(100, 100), false);
    CDovidLayerOverlayProp frame;
    frame.SetFrameRect(0, 0, 200, 200, 4);
    // Redraws, so the frame has been painted before the preview has to leave it out.
    overlay.AddFrame(frame, true, true);
    // Zoom 0.3 draws into level 0 at half size; frames vanish from it until the next full redraw.
    overlay.UpdateMoving(0.3);
    const CImageTile32& level0 = *overlay.mipmap.levels[0];
    // The image covers 80 to 119 in the layer, so 40 to 59 at half size and 20 to 29 in the level
    // below, where (25, 25) is tested.
    EXPECT_EQ(level0.PixelGet(50, 50).Word(), kRed.Word());
    EXPECT_EQ(level0.PixelGet(1, 50).a, 0);
    // The level below is rebuilt from it.
    EXPECT_GT(overlay.mipmap.levels[1]->PixelGet(25, 25).a, 0);
    EXPECT_EQ(overlay.mipmap.levels[1]->PixelGet(0, 25).a, 0);
}

} // namespace
} // namespace vesk
