/*
 * Exercises how a layer rebuilds its derived content: vector objects drawn into the raster buffer,
 * text and 3D images, the histogram, and the timed redraw of pen strokes. The tests share one
 * pattern: initialize a layer of some kind, plant known colours or stale values, run one update
 * call, then read back pixels, counters and flags. Several also check that a kind the update does
 * not apply to keeps its pixels. Where a test core is used it is declared before the layer that
 * receives its address, so it is destroyed after it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <tuple>

#include "engine/layer/layer.h"
#include "engine/layer/vector_object.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/test_core.h"
#include "tests/vesk/common/gui_app.h"
#include "vesk/core/wait_cursor.h"

namespace vesk {
namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);

// The top-left pixel with any alpha; (-1, -1) when none.
std::pair<int, int> FirstInk(const CImageTile32& image)
{
    // Rows are the outer loop, so the topmost inked row wins and then its leftmost pixel. For a
    // solid rectangle that is its top-left corner, which lets a test read an object's position
    // from the image.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.PixelGet(x, y).a) return {x, y};
    return {-1, -1};
}

std::tuple<int, int, int, int> Fields(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

uint64_t Sum(const std::vector<uint64_t>& h)
{
    // The typed zero sets the type of the running total; a plain 0 would make accumulate add up in
    // int and narrow large pixel counts.
    return std::accumulate(h.begin(), h.end(), uint64_t(0));
}

TEST(DovidLayerContent, VectorBufferDragOffsetWithAndWithoutTheShiftConstraint)
{
    struct Case
    {
        bool shift;
        double mx, my;
        int dx, dy;
    };
    // With shift only the longer axis moves: (10.6, -3.2) gives (11, 0), while a tie such as (3,
    // -3) keeps both. Halves round upwards rather than away from zero: -0.5 gives 0, -10.5 gives
    // -10 and 4.5 gives 5.
    const Case cases[] = {
        {true, 10.6, -3.2, 11, 0}, {false, 10.6, -3.2, 11, -3}, {false, -0.5, 0, 0, 0},
        {true, 2.4, -7.6, 0, -8},  {true, 3, -3, 3, -3},        {false, -10.5, 4.5, -10, 5},
    };
    for (const Case& c : cases) {
        test::TestCore core(200, 200);
        core.SetMoveShift(c.shift);
        CDovidLayer layer;
        layer.Initialize(kLayerVector, 200, 200, &core);
        CDovidVector* moved = layer.Vector().List().Add();
        moved->SetRect(50, 60, 20, 20);
        moved->prop.color = kRed;
        CDovidVector* still = layer.Vector().List().Add(); // now the only selected one
        still->SetRect(150, 150, 10, 10);
        still->prop.color = kRed;
        // Adding the second object moved the selection to it, so the first is selected again here;
        // the drag offset is expected on the selected object alone.
        layer.Vector().List().SelectOnly(0);
        layer.Prop().MovingX = c.mx;
        layer.Prop().MovingY = c.my;

        // The count is compared before and after, since it carries over from earlier cases; each
        // buffer update must raise it by exactly one.
        const int cursors = WaitCursorCount();
        layer.UpdateVectorBuffer();
        EXPECT_EQ(WaitCursorCount(), cursors + 1);
        // The dragged object's top edge ends up between 52 and 65 in these cases, well above the
        // still one at 150, so the first ink found belongs to the dragged object.
        const auto [x, y] = FirstInk(layer.Img32());
        EXPECT_EQ(x, 50 + c.dx) << c.mx << ", " << c.my << (c.shift ? " shift" : "");
        EXPECT_EQ(y, 60 + c.dy) << c.mx << ", " << c.my << (c.shift ? " shift" : "");
        EXPECT_EQ(layer.Img32().PixelGet(155, 155).Word(), kRed.Word()) << "unselected objects stay";

        // The sequential renderer takes the same offset.
        layer.UpdateVectorBufferOld();
        EXPECT_EQ(FirstInk(layer.Img32()), std::make_pair(x, y));
    }
}

TEST(DovidLayerContent, VectorBufferRefreshesThePyramidEvenWithoutUpkeep)
{
    test::TestCore core(256, 256);
    core.SetUpkeep(false);
    CDovidLayer layer;
    layer.Initialize(kLayerVector, 256, 256, &core);
    CDovidVector* v = layer.Vector().List().Add();
    v->SetRect(0, 0, 64, 64);
    v->prop.color = kRed;
    // The point lies outside the 64 x 64 object, so it can only become transparent if the update
    // clears the buffer before drawing.
    layer.Img32().PixelSet(200, 200, kRed); // stale pixels of an earlier rendering go

    layer.UpdateVectorBuffer();
    EXPECT_EQ(layer.Img32().PixelGet(200, 200).a, 0);
    EXPECT_EQ(layer.Mipmap32().levels[0]->PixelGet(10, 10).Word(), kRed.Word());
    // Both probes fall inside the object: halving at each level, (10, 10) on level 0 and (5, 5) on
    // level 1 both correspond to about (20, 20) in the full image.
    EXPECT_EQ(layer.Mipmap32().levels[1]->PixelGet(5, 5).Word(), kRed.Word());

    // Only vector layers render objects.
    CDovidLayer raster;
    raster.Initialize(kLayer32Bpp, 64, 64, &core);
    raster.Img32().PixelSet(3, 3, kRed);
    raster.UpdateVectorBuffer();
    EXPECT_EQ(raster.Img32().PixelGet(3, 3).Word(), kRed.Word());
}

TEST(DovidLayerContent, TextRerenderSizesImageAndPyramid)
{
    vesk_test::App();
    test::TestCore core(400, 300, 72);
    CDovidLayer layer;
    layer.Initialize(kLayerText, 400, 300, &core);
    CTextBalloon& tb = layer.Text().TB();
    tb.SetFont(L"DejaVu Sans", 0);
    tb.unit = 1;
    tb.cs = 40;
    tb.AddLine(L"Hello");
    // Set beforehand so that the IsNew check at the end proves that UpdateText cleared the flag.
    layer.SetNew(true);

    CImage32 want;
    // The reference is rendered straight from the balloon at 72, the same value the core was
    // given, so the layer's image must match it pixel for pixel.
    ASSERT_TRUE(tb.UpdateImage(&want, 72));
    layer.UpdateText();
    // The sizes are asserted, not just expected, because the loop below reads the layer's image
    // over the reference's bounds.
    ASSERT_EQ(layer.Img32().width, want.Width());
    ASSERT_EQ(layer.Img32().height, want.Height());
    EXPECT_NE(want.Width(), 400) << "the fixture must change the size";
    for (int y = 0; y < want.Height(); ++y)
        for (int x = 0; x < want.Width(); ++x)
            ASSERT_EQ(layer.Img32().PixelGet(x, y).Word(), want.PixelGet(x, y).Word()) << x << "," << y;

    const CImageTile32& level0 = *layer.Mipmap32().levels[0];
    EXPECT_EQ(level0.width, NMipmapLevelSize(want.Width(), 0));
    EXPECT_EQ(level0.height, NMipmapLevelSize(want.Height(), 0));
    bool inked = false;
    for (int y = 0; y < level0.height && !inked; ++y)
        for (int x = 0; x < level0.width && !inked; ++x)
            inked = level0.PixelGet(x, y).a != 0;
    EXPECT_TRUE(inked) << "the pyramid is rebuilt from the new image";
    EXPECT_FALSE(layer.boundRect.IsNull());
    EXPECT_TRUE(layer.IsEdited());
    EXPECT_FALSE(layer.IsNew());
}

// Every 3D object of a vector layer is rendered again, each at its own size; other objects and other
// kinds are left alone.
TEST(DovidLayerContent, Update3DRendersEveryThreeDimensionalObject)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayerVector, 300, 200, &core);
    CDovidVectorList& list = layer.Vector().List();
    CDovidVector* room = list.Add();
    room->Set3D(L"room");
    room->rect = NRECT(10, 10, 64, 48);
    CDovidVector* box = list.Add();
    box->SetRect(5, 5, 20, 20);
    CDovidVector* second = list.Add();
    second->Set3D(L"second");
    second->rect = NRECT(100, 50, 32, 40);
    for (CDovidVector* v : {room, box, second})
        ASSERT_EQ(v->img32.width, 0);

    layer.Update3D();
    EXPECT_EQ(room->img32.width, 64);
    EXPECT_EQ(room->img32.height, 48);
    EXPECT_EQ(room->img32.PixelGet(0, 0).a, 255);
    EXPECT_EQ(second->img32.width, 32);
    EXPECT_EQ(second->img32.height, 40);
    EXPECT_EQ(box->img32.width, 0);

    // A raster layer has no objects to render: its pixels stay.
    CDovidLayer raster;
    raster.Initialize(kLayer32Bpp, 300, 200, &core);
    raster.Img32().PixelSet(3, 3, kRed);
    raster.Update3D();
    EXPECT_EQ(raster.Img32().PixelGet(3, 3), kRed);
}

TEST(DovidLayerContent, HistogramCountsTheLevelThatFits768)
{
    // Each image of the pyramid holds its own colour, so the counts tell which one was read.
    struct Case
    {
        TLayerType type;
        int w, h;
        int image; // -1 the source, otherwise the level index
    };
    // The expected image is the first whose longer side is at most 1536, twice 768. A side of 1536
    // still reads the source, 1537 goes to level 0, and 4000 halves to 2000 and then 1000, which
    // is level 1.
    const Case cases[] = {
        {kLayer32Bpp, 4000, 3000, 1}, {kLayer32Bpp, 1536, 1536, -1}, {kLayer32Bpp, 1537, 100, 0},
        {kLayer64Bpp, 4000, 3000, 1}, {kLayer8Bpp, 4000, 3000, 1},   {kLayer8Bpp, 700, 500, -1},
    };
    for (const Case& c : cases) {
        CDovidLayer layer;
        layer.Initialize(c.type, c.w, c.h, nullptr);
        layer.SetNeedHistUpdate(true);
        // Generic because each depth has its own pyramid type. The factors are widened before
        // multiplying, so the pixel count is computed in 64 bits.
        auto sizeOf = [&](auto& pyramid, int i) {
            const auto* img = i < 0 ? pyramid.source : pyramid.levels[i];
            return uint64_t(img->width) * uint64_t(img->height);
        };
        uint64_t want = 0;
        if (c.type == kLayer32Bpp) {
            layer.Img32().Fill(TBpp32::FromWord(0xFF000001));
            for (int k = 0; k < 10; ++k)
                layer.Mipmap32().levels[k]->Fill(TBpp32::FromWord(0xFF000002 + k));
            want = sizeOf(layer.Mipmap32(), c.image);
        } else if (c.type == kLayer64Bpp) {
            layer.Img64().Fill(TBpp64(0x0100, 0, 0, 0xffff));
            // The histogram has 256 bins, so a 16-bit channel is counted by its high byte;
            // shifting 2 + k up by 8 puts level k in the same bin as in the other depths.
            for (int k = 0; k < 10; ++k)
                layer.Mipmap64().levels[k]->Fill(TBpp64(uint16_t((2 + k) << 8), 0, 0, 0xffff));
            want = sizeOf(layer.Mipmap64(), c.image);
        } else {
            layer.Img8().Fill(1);
            for (int k = 0; k < 10; ++k)
                layer.Mipmap8().levels[k]->Fill(TBpp8(2 + k));
            want = sizeOf(layer.Mipmap8(), c.image);
        }
        // The source holds value 1 and level k holds k + 2, so image -1 maps to bin 1, level 0 to
        // bin 2 and level 1 to bin 3. The bin is never 0, which keeps it apart from the empty
        // channels.
        const size_t bin = size_t(c.image + 2);
        layer.UpdateHistogram();
        EXPECT_FALSE(layer.NeedHistUpdate());
        const std::string what =
            std::to_string(c.type) + " " + std::to_string(c.w) + "x" + std::to_string(c.h);
        if (c.type == kLayer8Bpp) {
            EXPECT_EQ(layer.HistAll()[bin], want) << what;
            // The total equals the single bin's count, so no other bin received anything.
            EXPECT_EQ(Sum(layer.HistAll()), want) << what;
            EXPECT_EQ(Sum(layer.HistB()), 0u) << what;
        } else {
            EXPECT_EQ(layer.HistB()[bin], want) << what;
            EXPECT_EQ(layer.HistG()[0], want) << what;
            EXPECT_EQ(layer.HistR()[0], want) << what;
            EXPECT_EQ(layer.HistAll()[bin], want) << what;
            // The combined histogram adds up all three channels: blue lands in its own bin, while
            // green and red are both 0 and contribute one count each per pixel.
            EXPECT_EQ(layer.HistAll()[0], 2 * want) << what;
        }
    }
}

TEST(DovidLayerContent, HistogramEdgeCases)
{
    // A transparent colour layer counts nothing; an 8-bit layer counts its empty pixels at 0; other
    // kinds, and stale counts from before, end all zero.
    struct Case
    {
        TLayerType type;
        uint64_t all0;
    };
    const Case cases[] = {
        {kLayer32Bpp, 0}, {kLayer8Bpp, 30 * 20}, {kLayer1Bpp, 0}, {kLayer16Bpp, 0}, {kLayerVector, 0}};
    for (const Case& c : cases) {
        CDovidLayer layer;
        layer.Initialize(c.type, 30, 20, nullptr);
        // Filled with non-zero values so that the zero counts expected for the 1-bit and 16-bit
        // kinds come from the kind not being counted, not from an empty image.
        layer.Img1().Fill(TBpp1(1));
        layer.Img16().Fill(TBpp16(0xffff));
        // Before the first count a layer keeps no counters and reads 256 zeros per channel.
        for (const auto* h : {&layer.HistAll(), &layer.HistR(), &layer.HistG(), &layer.HistB()}) {
            EXPECT_EQ(h->size(), 256u) << c.type;
            EXPECT_EQ(Sum(*h), 0u) << c.type;
        }
        // The counters are sized by hand, and 99 in bin 7 stands for an old count. Bin 0 and the
        // total must later both equal the expected value, which fails if bin 7 survives.
        for (auto& h : layer.histogram) {
            h.assign(256, 0);
            h[7] = 99;
        }
        layer.UpdateHistogram();
        EXPECT_EQ(layer.HistAll()[0], c.all0) << c.type;
        EXPECT_EQ(Sum(layer.HistAll()), c.all0) << c.type;
        EXPECT_EQ(Sum(layer.HistR()) + Sum(layer.HistG()) + Sum(layer.HistB()), 0u) << c.type;
    }
}

TEST(DovidLayerContent, PenTimerStepsThroughThePenPart)
{
    test::TestCore core(300, 200);
    core.copy32.Resize(300, 200);
    core.copy32.Fill(kRed); // the document's edit copy: a redraw must leave it alone
    CDovidLayer layer;
    layer.Initialize(kLayerPen, 300, 200, &core);

    // Not drawing: nothing happens, the rectangle is left as it was.
    NRECT rect(1, 2, 3, 4);
    // Both outputs start with recognisable values: done must be actively set to false, while the
    // rectangle must come back untouched.
    bool done = true;
    layer.OnUpdatePenTimer(100, rect, done);
    EXPECT_FALSE(done);
    EXPECT_EQ(Fields(rect), std::make_tuple(1, 2, 3, 4));

    layer.OnUpdatePenRefresh();
    EXPECT_TRUE(layer.Pen().Drawing());
    EXPECT_FALSE(layer.Pen().needsRefresh) << "the redraw's start took the refresh and rebuilt the strokes";
    EXPECT_EQ(Fields(layer.Pen().redrawMap.GetRectMin()), std::make_tuple(0, 0, 300, 200))
        << "the whole layer is redrawn";
    EXPECT_EQ(layer.Pen().preStroke32.width, 300);

    // What the slice drew (the whole layer, with a stroke on it) is handed to the layer update and taken
    // out of the map.
    CBrushInfo brush;
    brush.SetType(kBrushPen);
    brush.SetSize(10, true);
    CBrushStroke stroke;
    stroke.SetInfo(&brush);
    stroke.stroke.curve = false;
    stroke.stroke.points.emplace_back(130, 20, 1.0);
    stroke.stroke.points.emplace_back(150, 20, 1.0);
    CDovidBrushUpdateInfo info(brush);
    info.foreColor = kRed;
    CDovidBrush recorder;
    recorder.SetType(kBrushPen);
    layer.Pen().Add(stroke, recorder, info);
    // No timer call has run since the first refresh, so this one arrives with that redraw still
    // pending. The new pass must include the stroke just added, and one slice of 100 is expected
    // to finish it.
    layer.OnUpdatePenRefresh();
    layer.OnUpdatePenTimer(100, rect, done);
    EXPECT_TRUE(done);
    EXPECT_FALSE(layer.Pen().Drawing());
    EXPECT_EQ(Fields(rect), std::make_tuple(0, 0, 300, 200));
    // The stroke runs from (130, 20) to (150, 20), so this is its midpoint; the same point on the
    // half-size level 0 is (70, 10).
    EXPECT_EQ(layer.Img32().PixelGet(140, 20).Word(), kRed.Word());
    EXPECT_TRUE(layer.Pen().drawnMap.IsNull());
    EXPECT_EQ(layer.Mipmap32().levels[0]->PixelGet(70, 10).a, 255) << "the drawn area reached the pyramid";

    for (int y = 0; y < 200; y += 37)
        for (int x = 0; x < 300; x += 41)
            ASSERT_EQ(core.copy32.PixelGet(x, y).Word(), kRed.Word()) << x << "," << y;

    // Without a document no redraw starts.
    CDovidLayer loose;
    loose.Initialize(kLayerPen, 50, 50, nullptr);
    loose.OnUpdatePen();
    EXPECT_FALSE(loose.Pen().Drawing());
}

} // namespace
} // namespace vesk
