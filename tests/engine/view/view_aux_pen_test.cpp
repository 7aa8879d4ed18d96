/*
 * Draws pen-layer overlays (sample squares, stroke paths, the selection box, tile fills) into a
 * transparent client-sized image and checks single pixels. The fixture builds a document with a
 * pen layer of two strokes and shows it unscaled from the origin, so canvas coordinates serve
 * directly as pixel coordinates in the expectations. Tests replace stroke samples or select a
 * stroke, call one drawing method, then read the image. Drawing accumulates, so the image is
 * cleared before a new case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/symmetry.h"
#include "engine/view/view.h"
#include "engine/view/view_aux.h"
#include "engine/view/view_info.h"
#include "tests/engine/support/pen_fixture.h"

using namespace vesk;

namespace {

constexpr uint32_t kLight = 0xFFF0F0F0u;

// A pen layer with two strokes, seen at zoom 1 with canvas (0, 0) on client (0, 0).
class ViewAuxPen : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    // Declared after param and before v, because members are constructed in order and each takes
    // the one before it.
    CDovidEngine e{param};
    CDovidView v{&e};
    CBrushInfo brush;
    CDovidLayer* layer = nullptr;
    CImage32 img;
    CDovidBrushSymmetry none;

    void SetUp() override
    {
        e.Initialize(400, 300, kLayer32Bpp);
        layer = test::AddPenLayerWithStrokes(e, brush);
        // A fatal failure here makes the framework skip the test body, so the tests can
        // dereference layer unchecked.
        ASSERT_NE(layer, nullptr);
        v.Resize(320, 240);
        v.Info()->SetZoom(1.0);
        v.SetViewAt(0, 0, 0, 0);
        img.Resize(320, 240);
        img.Fill(TBpp32());
    }
    CPenObject& Object(int i) { return layer->Pen().Object(i); }
    void SetSamples(int i, std::initializer_list<CVector2<double>> points)
    {
        Object(i).Points().clear();
        for (const CVector2<double>& p : points)
            Object(i).Points().emplace_back(p.x, p.y, 1.0);
    }
    uint32_t At(int x, int y) const { return img.PixelGet(x, y).Word(); }
    CDovidViewAux& Aux() { return *v.Aux(); }
};

TEST_F(ViewAuxPen, SampleSquaresSkipSamplesCloserThanFifteenPixels)
{
    // Distances count from the last square drawn: 25 and 31 lie 5 and 11 pixels from 20 and are
    // skipped, while 40 lies 20 away and is drawn.
    SetSamples(0, {{20, 50}, {25, 50}, {31, 50}, {40, 50}});
    Aux().DrawPenAnchor(&img, none, 0);
    EXPECT_EQ(At(20, 50), kLight);
    EXPECT_EQ(At(40, 50), kLight);
    EXPECT_NE(At(31, 50), kLight);
    EXPECT_EQ(img.PixelGet(31, 50).a, 0);

    // The repeated last sample must not cost the square at 60.
    SetSamples(0, {{20, 100}, {40, 100}, {60, 100}, {60, 100}});
    img.Fill(TBpp32());
    Aux().DrawPenAnchor(&img, none, 0);
    for (int x : {20, 40, 60})
        EXPECT_EQ(At(x, 100), kLight) << x;

    // An index outside the list, and a layer that is not a pen layer, draw nothing.
    img.Fill(TBpp32());
    Aux().DrawPenAnchor(&img, none, 5);
    Aux().DrawPenLineHover(&img, none, -1);
    e.SetActive(0);
    Aux().DrawPenAnchor(&img, none, 0);
    Aux().DrawPenLine(&img, none);
    EXPECT_TRUE(img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxPen, PathsAreAntiAliasedAlongTheMinorAxis)
{
    SetSamples(0, {{10, 10}, {20, 15}});
    Object(0).info.foreColor = TBpp32::FromWord(0xFF0000FF);
    // Emptying the second stroke leaves only the blue one to colour the pixels.
    SetSamples(1, {});
    Aux().DrawPenLine(&img, none);
    EXPECT_EQ(At(10, 10), 0xFF0000FFu);
    EXPECT_EQ(At(10, 11), 0u);
    // Half way between two rows after one step of slope 1/2: the coverage is split.
    EXPECT_EQ(At(11, 10), 0x7F0000FFu);
    // At x = 11 the line is at y = 10.5; the two alphas, 0x7F and 0x80, add up to 0xFF.
    EXPECT_EQ(At(11, 11), 0x800000FFu);
    EXPECT_EQ(At(20, 15), 0xFF0000FFu);

    img.Fill(TBpp32());
    Aux().DrawPenLineHover(&img, none, 0);
    // The hover path is red although the stroke's own colour is still blue.
    EXPECT_EQ(At(10, 10), 0xFFFF0000u);
}

TEST_F(ViewAuxPen, SelectionBoxAndHandles)
{
    layer->Pen().SetSelected(0);
    const NRECT r = layer->Pen().SelectedRect();
    ASSERT_FALSE(r.IsNull());
    Aux().DrawPenRegion(&img, none);
    // A quarter of the width along, the edge is clear of the middle handle.
    EXPECT_EQ(At(r.x + r.width / 4, r.y), 0xFF000000u);
    EXPECT_EQ(At(r.x + r.width / 4, r.y + r.height - 1), 0xFF000000u);
    EXPECT_EQ(At(r.x + r.width / 2, r.y), kLight);            // top-middle handle
    EXPECT_EQ(At(r.x + r.width, r.y + r.height / 2), kLight); // middle-right handle
    EXPECT_EQ(At(r.x + r.width, r.y + r.height), kLight);     // bottom-right handle
    EXPECT_EQ(img.PixelGet(r.x + r.width / 4, r.y + 1).a, 0);

    // Nothing is selected: no box.
    layer->Pen().ClearSelect();
    img.Fill(TBpp32());
    Aux().DrawPenRegion(&img, none);
    EXPECT_TRUE(img.IsFlat(TBpp32()));
}

TEST_F(ViewAuxPen, DirtyTilesAreFilledInsetByOnePixel)
{
    Aux().FillPenDirty(&img, {NRECT(0, 0, 128, 128), NRECT(128, 0, 128, 128)}, TBpp32::FromWord(0xFF00FF00));
    // The colour came in opaque; the fill lowers its alpha to 0x40.
    EXPECT_EQ(At(1, 1), 0x4000FF00u);
    EXPECT_EQ(At(126, 126), 0x4000FF00u);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(At(127, 5), 0u);
    EXPECT_EQ(At(128, 5), 0u);
    EXPECT_EQ(At(129, 5), 0x4000FF00u);

    // The tiles still to redraw.
    img.Fill(TBpp32());
    layer->Pen().redrawMap.Resize(400, 300, 128, true);
    // x = 130 falls in the second 128-pixel column, so that tile is filled from 129 and the first
    // stays clear.
    layer->Pen().redrawMap.Add(130, 10, 5, 5);
    Aux().DrawPenTileRemain(&img);
    EXPECT_EQ(At(129, 1), 0x4000FF00u);
    EXPECT_EQ(At(5, 5), 0u);
}

} // namespace
