/*
 * Checks the stroke engine's state and helper functions without painting a stroke: defaults, brush
 * kinds, targets, symmetry, dab lists and colour averaging. Tests of engine state build a fresh
 * CDovidBrush, put it in a known state and read it back through its getters. The depth, grid and
 * averaging tests call static functions and need no engine. Many expected numbers are worked out
 * by hand from small inputs, so they also fix the rounding, the tie-breaking and the treatment of
 * points outside an image.
 */
#include "engine/stroke/stroke_engine.h"

#include "engine/brush/brush_info.h"
#include "engine/stroke/brush_density.h"

#include <gtest/gtest.h>

using namespace vesk;

TEST(DovidBrush, NewEngineDefaults)
{
    CDovidBrush e;
    EXPECT_EQ(e.Type(), 21);
    EXPECT_EQ(e.CanvasWidth(), 100);
    EXPECT_EQ(e.CanvasHeight(), 100);
    EXPECT_EQ(e.CanvasDpi(), 600);
    EXPECT_EQ(e.CanvasZoom(), 1.0);
    EXPECT_EQ(e.Extend(), 1.5);
    EXPECT_EQ(e.LayerType(), 0);
    EXPECT_TRUE(e.UseDirection());
    EXPECT_EQ(e.LuaNum(), 1);
    EXPECT_EQ(e.SymmNum(), 1);
    EXPECT_TRUE(e.SingleSymm());
    // With a single copy, index 0 is the first and the last at once, so both predicates hold.
    EXPECT_TRUE(e.IsFirstSymm());
    EXPECT_TRUE(e.IsLastSymm());
    // No target yet.
    EXPECT_EQ(e.DestWidth(), 1);
    EXPECT_EQ(e.DestHeight(), 1);
    EXPECT_TRUE(e.FirstDraw(0));
}

TEST(DovidBrush, TypePredicates)
{
    CDovidBrush e;
    struct Case
    {
        int type;
        bool dot, scatter, tmpEraser;
    };
    const Case cases[] = {{0, false, false, false}, {4, true, false, false},  {7, false, false, true},
                          {8, false, false, true},  {9, false, false, true},  {12, false, false, false},
                          {13, false, true, false}, {15, false, true, false}, {16, false, false, true},
                          {17, false, false, true}, {18, false, false, false}};
    // One engine goes through all the types, so an answer left over from the previous type would
    // fail here.
    for (const Case& c : cases) {
        e.SetType(c.type);
        EXPECT_EQ(e.TypeDot(), c.dot) << c.type;
        EXPECT_EQ(e.TypeScatter(), c.scatter) << c.type;
        EXPECT_EQ(e.TypeTmpEraser(), c.tmpEraser) << c.type;
    }
}

TEST(DovidBrush, DrawableByDepth)
{
    // The kinds a mask (16) and a one-bit layer (1) refuse; every other depth takes all kinds.
    const std::vector<int> no16 = {4, 7, 10, 16, 17, 20};
    const std::vector<int> no1 = {2, 7, 8, 9, 12, 14, 15};
    // Runs over every kind, so a newly added one is expected to be drawable at both depths until
    // it is entered in the lists above.
    for (int t = 0; t < kBrushTypeCount; ++t) {
        const bool in16 = std::find(no16.begin(), no16.end(), t) == no16.end();
        const bool in1 = std::find(no1.begin(), no1.end(), t) == no1.end();
        EXPECT_EQ(CDovidBrush::Drawable(t, 16), in16) << t;
        EXPECT_EQ(CDovidBrush::Drawable(t, 1), in1) << t;
        for (int depth : {8, 32, 64})
            EXPECT_TRUE(CDovidBrush::Drawable(t, depth)) << t << " " << depth;
    }
    // The loop works with bare numbers; these two checks tie named kinds to the same rule.
    EXPECT_FALSE(CDovidBrush::Drawable(kBrushBlur, 16));
    EXPECT_TRUE(CDovidBrush::Drawable(kBrushStamp, 1));
}

TEST(DovidBrush, TargetsFillTheBufferOfTheirDepth)
{
    CDovidBrush e;
    CImageTile32 dest(300, 200), copy(300, 200);
    CImageTile8 mask(300, 200);
    CDovidBrushDensity density(300, 200);
    e.Set32(nullptr, &dest, &copy, &mask, &density);
    EXPECT_EQ(e.LayerType(), 4);
    EXPECT_EQ(e.DestWidth(), 300);
    EXPECT_EQ(e.DestHeight(), 200);
    const CDovidBrushBuffer& b = e.Buffer();
    EXPECT_EQ(b.dest32, &dest);
    EXPECT_EQ(b.copy32, &copy);
    EXPECT_EQ(b.mask, &mask);
    EXPECT_EQ(b.density, &density);
    EXPECT_EQ(b.dest64, nullptr);
    // The buffer points into the density object's own members rather than at copies, so the
    // density object has to outlive the engine's use of it.
    EXPECT_EQ(b.dens32, &density.dens32);
    EXPECT_EQ(b.edgeB, &density.edgeB);
    EXPECT_EQ(b.blur8, &density.gauss8);
    EXPECT_EQ(b.liq64, &density.liqA);
    EXPECT_EQ(b.densU16[2], &density.densU16[2]);
    EXPECT_EQ(b.densU64[1], &density.densU64[1]);
    EXPECT_EQ(b.uni64, &density.uni64);

    // A new depth clears the images of the old one.
    CImageTile1 dest1(64, 32), copy1(64, 32);
    e.Set1(nullptr, &dest1, &copy1, nullptr, &density);
    EXPECT_EQ(e.LayerType(), 1);
    EXPECT_EQ(e.Buffer().dest32, nullptr);
    EXPECT_EQ(e.Buffer().mask, nullptr);
    EXPECT_EQ(e.DestWidth(), 64);

    // ClearSet takes the layer type directly and drops the images, yet still connects the density
    // buffers. With no target left, the size falls back to 1.
    e.ClearSet(5, &density);
    EXPECT_EQ(e.LayerType(), 5);
    EXPECT_EQ(e.Buffer().dest1, nullptr);
    EXPECT_EQ(e.Buffer().uni8, &density.uni8);
    EXPECT_EQ(e.DestWidth(), 1);
}

TEST(DovidBrush, SymmetricPosAddsTheLayerOffset)
{
    CDovidBrush e;
    e.SetCanvas(1000, 800, 350, 0, 1);
    CDovidBrushSymmetry s;
    s.SetType(CDovidBrushSymmetry::TypeLineValue);
    s.LineType() = 0; // across the vertical centre line x = 500
    e.SetSymmetry(s);
    EXPECT_EQ(e.SymmNum(), 2);
    e.SetLayerOfs(128, 0);
    // The position goes in and comes out in layer coordinates, while the mirroring happens in
    // document coordinates: 0 + 128 = 128, 2 * 500 - 128 = 872, 872 - 128 = 744. Without the
    // offset the result would be 1000.
    double x = 0, y = 50; // document x 128 mirrors to 872, layer x 744
    e.GetSymmetricPos(1, x, y);
    EXPECT_DOUBLE_EQ(x, 744);
    EXPECT_DOUBLE_EQ(y, 50);
    e.SetSymmIndex(1);
    EXPECT_TRUE(e.IsLastSymm());
    EXPECT_FALSE(e.IsFirstSymm());
}

TEST(DovidBrush, FragmentListMeasures)
{
    CDovidBrush e;
    EXPECT_EQ(e.FragNearestIndex(0, {5, 5}), -1);
    EXPECT_EQ(e.FragListLength(0), 0);
    std::vector<CDovidBrushFragment>& list = e.FragList(1);
    list.resize(1);
    list[0].x = 50;
    list[0].distance = 7;
    // A lone dab is the nearest one however far away the point is.
    EXPECT_EQ(e.FragNearestIndex(1, {-100, 3}), 0);
    EXPECT_EQ(e.FragListLength2(1), 0); // fewer than two
    list.resize(3);
    list[1].x = 53;
    list[1].y = 4;
    list[1].distance = 2;
    list[2].x = 53;
    list[2].y = 10;
    list[2].distance = 1;
    // The two lengths use different data. FragListLength measures between positions: (50, 0) to
    // (53, 4) is 5 and on to (53, 10) is 6, together 11. FragListLength2 adds the stored
    // distances, the first dab's included: 7 + 2 + 1 = 10.
    EXPECT_DOUBLE_EQ(e.FragListLength(1), 11);
    EXPECT_DOUBLE_EQ(e.FragListLength2(1), 10);
    // (53, 4) and (53, 10) are equally near (53, 7): the first wins.
    EXPECT_EQ(e.FragNearestIndex(1, {53, 7}), 1);
    EXPECT_EQ(e.FragNearestIndex(1, {0, 0}), 0);
    list[0].y = 4; // (50, 4) and (53, 4) are equally near (51.5, 4)
    EXPECT_EQ(e.FragNearestIndex(1, {51.5, 4}), 0);
}

TEST(DovidBrush, AverageGridIsSeventeenSquare)
{
    std::vector<CVector2<double>> pts;
    // The grid is centred on (10, 20) and spans 32 in 16 steps of 2, so x runs from -6 to 26 and y
    // from 4 to 36. A point's index is row * 17 + column, which puts the start of the second row
    // at 17.
    CDovidBrush::SetAveragePos(pts, 10, 20, 32);
    ASSERT_EQ(pts.size(), 289u);
    EXPECT_DOUBLE_EQ(pts[0].x, -6);
    EXPECT_DOUBLE_EQ(pts[0].y, 4);
    EXPECT_DOUBLE_EQ(pts[1].x, -4); // columns first
    EXPECT_DOUBLE_EQ(pts[17].y, 6);
    EXPECT_DOUBLE_EQ(pts[288].x, 26);
    EXPECT_DOUBLE_EQ(pts[288].y, 36);
    // A size of 0 still yields all 289 points, and the earlier ones stay, so a caller reusing a
    // vector must clear it first.
    CDovidBrush::SetAveragePos(pts, 0, 0, 0);
    EXPECT_EQ(pts.size(), 578u); // appends
}

TEST(DovidBrush, PixelGetAverageWeightsColourByAlpha)
{
    CImageTile32 image(300, 10);
    // The colour arguments run blue, green, red, alpha, so this is opaque red.
    image.PixelSet(200, 0, TBpp32(0, 0, 255, 255));
    image.PixelSet(201, 0, TBpp32(0, 0, 255, 255));
    // Two transparent points (one of them outside) and two opaque red ones.
    const std::vector<CVector2<double>> pts = {{200.9, 0.5}, {201.2, 0}, {10, 0}, {-5, 0}};
    const TBpp32 c = CDovidBrush::PixelGetAverage(&image, pts);
    // Alpha is averaged over all four points, the outside one included: 510 / 4 = 127.5, cut to
    // 127. Red is divided by the summed alpha instead, 255 * 510 / 510 = 255, so transparent
    // points do not darken the colour.
    EXPECT_EQ(c.a, 127);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 0);

    // All transparent: every channel 0; no points: 0.
    EXPECT_EQ(CDovidBrush::PixelGetAverage(&image, {{5, 5}}).Word(), 0u);
    EXPECT_EQ(CDovidBrush::PixelGetAverage(&image, {}).Word(), 0u);

    // A tile without pixels reads as its uniform colour.
    CImageTile64 deep(256, 128);
    deep.SetTileColor(1, 0, TBpp64(0, 65535, 0, 65535));
    // Two points fall in the coloured tile and one in the empty tile beside it: alpha is 2 * 65535
    // / 3 = 43690, while green keeps its full value.
    const TBpp64 d = CDovidBrush::PixelGetAverage(&deep, {{130, 5}, {140, 7}, {10, 7}});
    EXPECT_EQ(d.a, 43690);
    EXPECT_EQ(d.g, 65535);
}

TEST(DovidBrush, PixelGetAverageOfGreyIsThePlainMean)
{
    CImageTile8 grey(20, 20);
    grey.PixelSet(1, 1, TBpp8(200));
    grey.PixelSet(2, 1, TBpp8(101));
    // The third point reads 0 but still counts: 301 / 3 = 100.33, cut to 100.
    EXPECT_EQ(CDovidBrush::PixelGetAverage(&grey, {{1, 1}, {2, 1}, {3, 1}}), 100);
    EXPECT_EQ(CDovidBrush::PixelGetAverage(&grey, {{1, 1}, {25, 1}}), 100); // outside reads 0
    CImageTile16 deep(20, 20);
    deep.Fill(TBpp16(1000));
    // 19.5 is cut to 19 and stays inside, while 20 is outside and reads 0: 2000 / 3 = 666.67, cut
    // to 666. Rounding the coordinates up would lose the second point as well and give 333.
    EXPECT_EQ(CDovidBrush::PixelGetAverage(&deep, {{1, 1}, {19.5, 19.5}, {20, 0}}), 666);
}
