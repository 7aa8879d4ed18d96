/*
 * Exercises the multi-handle, single-value and stepped track bars without a window, plus the
 * gradient painter. Positions, ranges and mouse events go in through the public calls; values,
 * drag state and pixels of the bar's own view come out. Mouse positions are in the coordinates of
 * the bar's parent, so the bar's origin is subtracted before a pixel becomes a value. A view shows
 * a changed state only after it has been redrawn, by UpdateView, by Blt or by the mouse handling.
 */
#include "engine/widget/track_bar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vesk/blend/blend_formula.h"
#include "vesk/color/color_convert.h"

using namespace vesk;

namespace {

constexpr uint32_t kDisabled = 0xFFC0C0C0;
constexpr uint32_t kFrame = 0xFF606060;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets up three handles at 0, 128 and 255. The bar is 256 pixels wide for a span of 255, so pixels
// and values differ slightly and a mix-up of the two shows in the tests.
void Levels(CMultiTrackBar& bar)
{
    bar.InitPos(0, 0, 256, 12);
    bar.InitRange(0, 255, 255);
    bar.AddPos(0);
    bar.AddPos(128);
    bar.AddPos(255);
}

bool AllPixels(CImage32& image, uint32_t c)
{
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            if (image.PixelGet(x, y).Word() != c) return false;
    return true;
}

// Checks the outermost rows and columns only; the interior may hold anything.
bool FramedInGrey(CImage32& image)
{
    const int w = image.Width(), h = image.Height();
    for (int x = 0; x < w; ++x)
        if (image.PixelGet(x, 0).Word() != kFrame || image.PixelGet(x, h - 1).Word() != kFrame) return false;
    for (int y = 0; y < h; ++y)
        if (image.PixelGet(0, y).Word() != kFrame || image.PixelGet(w - 1, y).Word() != kFrame) return false;
    return true;
}

} // namespace

TEST(MultiTrackBar, HandlesKeepOrderGapAndLimits)
{
    CMultiTrackBar bar;
    Levels(bar);
    // With order kept, a handle stops one unit from its neighbours: 300 ends at 254 below the
    // handle at 255, and -5 ends at 1 above the handle at 0. The last handle has no right
    // neighbour, so only the range holds it.
    bar.SetPos(1, 300);
    EXPECT_EQ(bar.Pos(1), 254);
    bar.SetPos(1, -5);
    EXPECT_EQ(bar.Pos(1), 1);
    bar.SetPos(2, 500);
    EXPECT_EQ(bar.Pos(2), 255);
    // The forced setter passes over the neighbours but not the limits, so 400 becomes 255, the
    // same value as the handle to its right.
    bar.SetPosForce(1, 400);
    EXPECT_EQ(bar.Pos(1), 255);
    // This raises the lower limit above the range's own 0, hence -3 becomes 10 below.
    bar.SetMinOp(10);
    bar.SetPosForce(0, -3);
    EXPECT_EQ(bar.Pos(0), 10);
    // An index without a handle reads as 0, which is also a possible position; ExistsIndex tells
    // the two apart.
    EXPECT_EQ(bar.Pos(7), 0);
    EXPECT_FALSE(bar.ExistsIndex(3));

    bar.SetKeepOrder(false);
    // Handle 0 stands at 10, so with order kept the result would be 11. Getting 10 shows that the
    // neighbour no longer counts while the lower limit still does.
    bar.SetPos(1, 5);
    EXPECT_EQ(bar.Pos(1), 10);

    CMultiTrackBar three;
    three.InitRange(0, 100, 100);
    for (double v : {10.0, 13.0, 20.0})
        three.AddPos(v);
    three.SetMiddle(1);
    EXPECT_EQ(three.Pos(1), 15);
    three.SetMiddle(0); // not an inner handle
    three.SetMiddle(2);
    EXPECT_EQ(three.Pos(0), 10);
    EXPECT_EQ(three.Pos(2), 20);
}

TEST(MultiTrackBar, DragMovesTheNearestHandle)
{
    CMultiTrackBar bar;
    Levels(bar);
    bar.SetPos(1, 100);
    // The bar is 256 pixels for 255 values, value v = 255 / 256 * x.
    bar.OnMouseDown(300, 5); // outside the rectangle
    EXPECT_FALSE(bar.Dragging());
    // Pixel 200 is value 199.2, which is 55.8 from the handle at 255 and 99.2 from the one at 100.
    // The nearer handle is selected and jumps to the pressed value at once.
    bar.OnMouseDown(200, 5);
    EXPECT_TRUE(bar.Dragging());
    EXPECT_EQ(bar.Selected(), 2);
    EXPECT_DOUBLE_EQ(bar.Pos(2), 255.0 / 256 * 200);
    bar.OnMouseMove(20, 999); // y is ignored; stops a gap right of the middle handle
    EXPECT_EQ(bar.Pos(2), 101);
    bar.OnMouseUp(0, 0);
    EXPECT_FALSE(bar.Dragging());
    bar.OnMouseMove(250, 5);
    EXPECT_EQ(bar.Pos(2), 101);

    // Exactly between handles 10 and 20 the left one wins.
    CMultiTrackBar tie;
    tie.InitPos(50, 0, 100, 10);
    tie.InitRange(0, 100, 100);
    tie.AddPos(10);
    tie.AddPos(20);
    EXPECT_EQ(tie.NearestIndex(15), 0);
    EXPECT_EQ(tie.NearestIndex(16), 1);
    // The bar starts at x = 50, so 65 is value 15, the tie tested above.
    tie.OnMouseDown(65, 3);
    EXPECT_EQ(tie.Selected(), 0);
    EXPECT_EQ(tie.Pos(0), 15);
}

TEST(MultiTrackBar, UnmappableBarsAndBadValuesMoveNothing)
{
    CMultiTrackBar empty;
    // A bar of zero width cannot map pixels to values. The mapping fails and leaves the caller's
    // variable as it was, no handle is found, and a press starts no drag.
    empty.InitPos(0, 0, 0, 10);
    empty.AddPos(40);
    double v = 7;
    EXPECT_FALSE(empty.ViewToValue(3, &v));
    EXPECT_EQ(v, 7);
    EXPECT_EQ(empty.NearestIndex(0), -1);
    empty.OnMouseDown(0, 0);
    EXPECT_FALSE(empty.Dragging());
    EXPECT_EQ(empty.Pos(0), 40);

    CMultiTrackBar bar;
    Levels(bar);
    // A range without extent would make the scale divide by zero, so the previous range stays in
    // force and 255 still maps to the right edge.
    bar.InitRange(5, 5, 5); // ignored
    double x = 0;
    EXPECT_TRUE(bar.ValueToView(255, &x));
    EXPECT_EQ(x, 256);
    // NaN compares false with everything and would slip through ordinary limits, so each setter
    // has to drop it. The middle handle, the handle count and the range all stay as they were.
    bar.SetPos(1, kNaN);
    bar.AddPos(kNaN);
    bar.InitRange(kNaN, 4, 4);
    EXPECT_EQ(bar.Pos(1), 128);
    EXPECT_EQ(bar.PosNum(), 3);
    EXPECT_TRUE(bar.ViewToValue(128, &v));
    EXPECT_DOUBLE_EQ(v, 127.5);

    // A dragged bar that is then disabled ignores new presses.
    bar.SetEnable(false);
    bar.OnMouseDown(10, 5);
    EXPECT_FALSE(bar.Dragging());
}

TEST(MultiTrackBar, DrawsGradientTrianglesOrDisabledGrey)
{
    CMultiTrackBar one;
    one.InitPos(0, 0, 100, 10);
    one.AddPos(40);
    one.UpdateView(1);
    CImage32& view = one.View();
    EXPECT_TRUE(FramedInGrey(view));
    // With a single handle the bar is shaded up to it, the handle's own column has the marker
    // colour and everything to its right is white.
    EXPECT_EQ(view.PixelGet(40, 5).Word(), UIColorHighlight3().Word());
    EXPECT_EQ(view.PixelGet(41, 5).Word(), 0xFFFFFFFFu);
    TBpp32 shade = UIColorHighlight2();
    const TBpp32 over = UIColorHighlight();
    // The shade grows with the column: at x = 20 of 100 the overlay's alpha is 255 * 20 / 100 =
    // 51.
    PixelSet(&shade, &over, uint8_t(255 * 20 / 100));
    EXPECT_EQ(view.PixelGet(20, 5).Word(), shade.Word());

    CMultiTrackBar levels;
    Levels(levels);
    levels.UpdateView(1);
    // Triangle of the middle handle: apex on the top edge at x 128.5, base 7 below; below it white.
    EXPECT_LT(levels.View().PixelGet(128, 5).r, 128);
    EXPECT_EQ(levels.View().PixelGet(128, 9).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(levels.View().PixelGet(60, 5).Word(), 0xFFFFFFFFu);

    CImage32 target(300, 40);
    target.Fill(TBpp32::FromWord(0xFF000000));
    levels.SetEnable(false);
    // No UpdateView follows the disabling, so the grey view shows that Blt redraws before copying.
    // The copy covers 256 x 12 pixels: (255, 11) is its last pixel and (256, 11) keeps the
    // target's black.
    levels.Blt(&target, 1);
    EXPECT_TRUE(AllPixels(levels.View(), kDisabled));
    EXPECT_EQ(target.PixelGet(0, 0).Word(), kDisabled);
    EXPECT_EQ(target.PixelGet(255, 11).Word(), kDisabled);
    EXPECT_EQ(target.PixelGet(256, 11).Word(), 0xFF000000u);
}

TEST(MultiTrackBar, ArrowImagesAreKeyedOntoTheBar)
{
    CMultiTrackBar bar;
    bar.InitPos(0, 0, 100, 20);
    bar.AddPos(50);
    CImage32 arrow(5, 4);
    arrow.Fill(TBpp32());
    // Only the middle column is opaque; the other four stay transparent and test the keying.
    arrow.Fill(2, 0, 1, 4, TBpp32::FromWord(0xFFFF0000));
    bar.AddArrow(&arrow, 8);
    EXPECT_EQ(bar.ArrowNum(), 1);
    EXPECT_EQ(bar.ArrowImg(1), nullptr);
    bar.UpdateView(1);
    // Centred on x 50: the arrow's column 2 lands on 50, its transparent pixels leave the white bar.
    EXPECT_EQ(bar.View().PixelGet(50, 9).Word(), 0xFFFF0000u);
    EXPECT_EQ(bar.View().PixelGet(49, 9).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(bar.View().PixelGet(20, 5).Word(), 0xFFFFFFFFu); // no gradient with an arrow
}

TEST(SingleTrackBar, ValuesThroughTheScale)
{
    CSingleTrackBar bar;
    bar.InitPos(10, 0, 200, 10);
    // Each pair ties a fraction of the width to a value, and values between pairs are
    // interpolated. The two halves have different slopes, so a plain linear mapping would fail
    // here.
    bar.AddPosValue(0, 1);
    bar.AddPosValue(0.5, 100);
    bar.AddPosValue(1, 1000);
    // Before SetMinValue is called the minimum is 999999, which lifts the 5. That value is past
    // the end of the scale, so the position stops at the full width.
    bar.SetValue(5);
    EXPECT_EQ(bar.GetValue(), 999999);
    EXPECT_EQ(bar.Position(), 200);
    bar.SetMinValue(1);
    bar.SetValue(100);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetValue(kNaN);
    EXPECT_EQ(bar.GetValue(), 100);

    // Dragged values follow the scale and ignore the minimum.
    bar.SetMinValue(500);
    // Pixel 160 is 150 into the bar, a fraction of 0.75. That is halfway between the pairs at 0.5
    // and 1, so the value is 100 + 0.5 * 900 = 550.
    bar.OnMouseDown(160, 5);
    EXPECT_TRUE(bar.Dragging());
    EXPECT_EQ(bar.Position(), 150);
    EXPECT_DOUBLE_EQ(bar.GetValue(), 550);
    bar.OnMouseMove(0, 50);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.GetValue(), 1);
    // The view was not updated explicitly, so the move itself redrew it. Column 0 belongs to the
    // frame; column 1 is the first that could show a fill.
    EXPECT_EQ(bar.View().PixelGet(1, 5).Word(), 0xFFFFFFFFu);
    bar.OnMouseUp(0, 0);
    // The drag left the value at 1, below the minimum of 500; UpdateValue applies the minimum
    // afterwards.
    bar.UpdateValue();
    EXPECT_EQ(bar.GetValue(), 500);

    bar.SetEnable(false);
    bar.OnMouseDown(100, 5);
    EXPECT_FALSE(bar.Dragging());
    bar.UpdateView();
    EXPECT_TRUE(AllPixels(bar.View(), kDisabled));

    CSingleTrackBar empty;
    empty.InitPos(0, 0, 0, 10);
    empty.AddPosValue(0, 1);
    empty.AddPosValue(1, 9);
    empty.OnMouseDown(0, 0);
    EXPECT_EQ(empty.GetValue(), 0);
}

TEST(SingleTrackBar, DrawsTheFilledPartAndFrame)
{
    CSingleTrackBar bar;
    bar.InitPos(0, 0, 50, 8);
    // Lowers the initial minimum, which would otherwise override the value 30 set below.
    bar.SetMinValue(0);
    bar.AddPosValue(0, 0);
    bar.AddPosValue(1, 50);
    bar.SetValue(30);
    bar.UpdateView();
    EXPECT_TRUE(FramedInGrey(bar.View()));
    EXPECT_EQ(bar.View().PixelGet(30, 4).Word(), UIColorHighlight3().Word());
    EXPECT_EQ(bar.View().PixelGet(31, 4).Word(), 0xFFFFFFFFu);
    CImage32 target(60, 10);
    bar.Blt(&target);
    EXPECT_EQ(target.PixelGet(30, 4).Word(), UIColorHighlight3().Word());
}

TEST(StepTrackBar, CellsValuesAndGuards)
{
    CStepTrackBar bar;
    bar.InitPos(0, 0, 100, 10);
    // Both ends of the range count, so 0 to 4 makes five steps of 100 / 5 = 20 pixels. SetValue
    // limits its argument, while the starting value given here is kept as it is.
    bar.InitRange(0, 4, 9);
    EXPECT_EQ(bar.GetValue(), 9); // stored without clamping
    EXPECT_EQ(bar.Step(), 5);
    EXPECT_EQ(bar.CellWidth(), 20);
    bar.OnMouseDown(45, 5);
    EXPECT_EQ(bar.GetValue(), 2);
    EXPECT_TRUE(bar.Dragging());
    // The position is held at 100, and 100 / 20 would be cell 5, so the value needs its own limit
    // of 4.
    bar.OnMouseMove(500, 5); // the position stops at the bar's width
    EXPECT_EQ(bar.LastPosition(), 100);
    EXPECT_EQ(bar.GetValue(), 4);
    bar.OnMouseMove(-30, 5);
    EXPECT_EQ(bar.GetValue(), 0);
    bar.OnMouseUp(0, 0);
    bar.SetValue(7);
    EXPECT_EQ(bar.GetValue(), 4);
    bar.SetValue(-1);
    EXPECT_EQ(bar.GetValue(), 0);

    // Cells up to the value are lit, one grey pixel between cells.
    bar.SetValue(1);
    bar.UpdateView();
    TBpp32 lit = UIColorHighlight2();
    const TBpp32 over = UIColorHighlight();
    PixelSet(&lit, &over, 128);
    CImage32& view = bar.View();
    // Value 1 lights cells 0 and 1, columns 0 to 39. Each cell has a grey outline, so columns 39
    // and 40 are the borders of neighbouring cells and column 41 is the first white one.
    EXPECT_EQ(view.PixelGet(0, 5).Word(), 0xFF808080u);
    EXPECT_EQ(view.PixelGet(1, 5).Word(), lit.Word());
    EXPECT_EQ(view.PixelGet(38, 5).Word(), lit.Word());
    EXPECT_EQ(view.PixelGet(39, 5).Word(), 0xFF808080u);
    EXPECT_EQ(view.PixelGet(40, 5).Word(), 0xFF808080u);
    EXPECT_EQ(view.PixelGet(41, 5).Word(), 0xFFFFFFFFu);
    EXPECT_EQ(view.PixelGet(41, 0).Word(), 0xFF808080u);
    EXPECT_EQ(view.PixelGet(99, 5).Word(), 0xFF808080u);

    // Narrower than its cells: cells one pixel wide, no division by zero.
    CStepTrackBar narrow;
    narrow.InitPos(0, 0, 3, 10);
    narrow.InitRange(0, 9, 0);
    // 3 pixels for 10 cells would give a width of 0, which is raised to 1; pixel 2 is then cell 2.
    // Cells past the third have no room, and drawing must cope with that.
    EXPECT_EQ(narrow.CellWidth(), 1);
    narrow.OnMouseDown(2, 5);
    EXPECT_EQ(narrow.GetValue(), 2);
    narrow.UpdateView();

    CStepTrackBar single;
    single.InitRange(3, 3, 3);
    EXPECT_EQ(single.Step(), 1);

    bar.SetEnable(false);
    bar.OnMouseDown(45, 5);
    EXPECT_FALSE(bar.Dragging());
    bar.UpdateView();
    EXPECT_TRUE(AllPixels(bar.View(), kDisabled));
}

TEST(TrackbarGrad, PaintsColumnsUpToX)
{
    CImage32 image(10, 3);
    image.Fill(TBpp32::FromWord(0xFF000000));
    // A negative x paints nothing at all, not even the marker.
    DrawTrackbarGrad(&image, -1);
    EXPECT_TRUE(AllPixels(image, 0xFF000000));
    DrawTrackbarGrad(&image, 4);
    for (int y = 0; y < 3; ++y) {
        for (int j = 0; j < 10; ++j) {
            TBpp32 want = TBpp32::FromWord(0xFF000000);
            // Columns left of x get an overlay whose alpha depends on the image width, not on x:
            // column 3 has 255 * 3 / 10 = 76. Column x is the marker, and those beyond keep their
            // old pixels.
            if (j < 4) {
                want = UIColorHighlight2();
                const TBpp32 over = UIColorHighlight();
                PixelSet(&want, &over, uint8_t(255 * j / 10));
            } else if (j == 4) {
                want = UIColorHighlight3();
            }
            EXPECT_EQ(image.PixelGet(j, y).Word(), want.Word()) << j;
        }
    }
    DrawTrackbarGrad(&image, 50); // past the right edge: every column shaded, none marked
    EXPECT_NE(image.PixelGet(9, 0).Word(), UIColorHighlight3().Word());
}
