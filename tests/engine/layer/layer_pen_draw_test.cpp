#include "engine/layer/layer_pen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/system_settings.h"
#include "engine/layer/layer.h"
#include "engine/stroke/stroke_engine.h"
#include "tests/engine/support/test_core.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/runtime/task.h"

namespace vesk {
namespace {

using P = CVector2<double>;

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);
const TBpp32 kGreen = TBpp32::FromWord(0xFF00FF00);

// A clock that advances by `step` on every read, so budgets run out after a known number of reads.
uint64_t g_now = 0;
uint64_t g_step = 0;
uint64_t FakeTick()
{
    g_now += g_step;
    return g_now;
}

// A pen layer in a document whose settings choose the replay mode, and a recorder to add strokes with.
struct PenDoc
{
    CDovidSystem system;
    test::TestCore core{nullptr, nullptr, nullptr, &system};
    CDovidLayer layer;
    CDovidBrush recorder;
    CBrushInfo brush;

    PenDoc(int w, int h, bool tileMode)
    {
        system.penLayerTile = tileMode;
        core.Resize(w, h);
        layer.Initialize(kLayerPen, w, h, &core);
        brush.SetType(kBrushPen);
        recorder.SetType(kBrushPen);
    }
    CDovidLayerPen& Pen() { return layer.Pen(); }
    CImageTile32& Image() { return layer.Img32(); }
    // A straight stroke through the points at full pressure, in the colour.
    void Add(const std::vector<P>& pts, TBpp32 colour, double size = 12, bool antiAlias = false)
    {
        brush.SetSize(size, true);
        CBrushStroke s;
        s.SetInfo(&brush);
        s.stroke.curve = false;
        for (const P& p : pts)
            s.stroke.points.emplace_back(p.x, p.y, 1.0);
        CDovidBrushUpdateInfo info(brush);
        info.foreColor = colour;
        info.antiAlias = antiAlias;
        Pen().Add(s, recorder, info);
    }
    // A scene of overlapping strokes over several tiles.
    void Scene(bool antiAlias)
    {
        Add({{20, 30}, {300, 100}, {200, 250}}, kRed, 14, antiAlias);
        Add({{40, 200}, {280, 40}}, kBlue, 9, antiAlias);
        Add({{250, 250}, {260, 20}}, kGreen, 20, antiAlias);
    }
    // A full redraw with the refresh a stroke edit or an undo asks for.
    void Redraw()
    {
        Pen().SetNeedsRefresh(true);
        Pen().DrawOnce(&Image(), &Pen().preStroke32, 600);
    }
};

std::tuple<int, int, int, int> Box(const NRECT& r)
{
    return {r.x, r.y, r.width, r.height};
}

// Pixels whose alpha differs by more than `tolerance`, and pixels painted in either image.
std::pair<int, int> AlphaDiff(const CImageTile32& a, const CImageTile32& b, int tolerance)
{
    int differ = 0, painted = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            const TBpp32 p = a.PixelGet(x, y), q = b.PixelGet(x, y);
            if (p.a || q.a) ++painted;
            if (std::abs(p.a - q.a) > tolerance) ++differ;
        }
    return {differ, painted};
}

TEST(DovidLayerPenDraw, TileModeAndObjectModeGiveTheSamePixels)
{
    // Object mode replays through the pen renderer's 8-bit disc fill, tile mode through the 16-bit disc of
    // the working tiles: anti-aliased edges differ by the rounding of the two coverages only.
    PenDoc tiles(384, 300, true), objects(384, 300, false);
    tiles.Scene(true);
    objects.Scene(true);
    tiles.Redraw();
    objects.Redraw();
    EXPECT_FALSE(tiles.Pen().Drawing());
    EXPECT_FALSE(objects.Pen().Drawing());
    const auto [far, painted] = AlphaDiff(tiles.Image(), objects.Image(), 32);
    EXPECT_GT(painted, 5000);
    EXPECT_EQ(far, 0);
    const auto [near, all] = AlphaDiff(tiles.Image(), objects.Image(), 2);
    EXPECT_LT(near * 50, all) << "edge rounding stays under 2% of the painted pixels";
    // Inside the strokes both modes lay down the plain colours.
    for (const auto& [x, y, c] : {std::tuple{20, 30, kRed}, {160, 120, kBlue}, {255, 200, kGreen}})
        EXPECT_EQ(tiles.Image().PixelGet(x, y).Word(), c.Word()) << x << "," << y;
    for (const auto& [x, y, c] : {std::tuple{20, 30, kRed}, {160, 120, kBlue}, {255, 200, kGreen}})
        EXPECT_EQ(objects.Image().PixelGet(x, y).Word(), c.Word()) << x << "," << y;
}

TEST(DovidLayerPenDraw, LaterStrokesLieOverEarlierOnes)
{
    for (const bool tileMode : {true, false}) {
        PenDoc doc(256, 256, tileMode);
        doc.Add({{20, 100}, {230, 100}}, kRed, 20);
        doc.Add({{100, 20}, {100, 230}}, kBlue, 20);
        doc.Redraw();
        EXPECT_EQ(doc.Image().PixelGet(100, 100).Word(), kBlue.Word()) << tileMode;
        EXPECT_EQ(doc.Image().PixelGet(200, 100).Word(), kRed.Word()) << tileMode;
    }
}

TEST(DovidLayerPenDraw, SlicedRedrawEqualsOneShot)
{
    g_now = 0;
    for (const bool tileMode : {true, false}) {
        PenDoc once(1280, 1024, tileMode), sliced(1280, 1024, tileMode);
        for (PenDoc* d : {&once, &sliced}) {
            d->Scene(true);
            d->Add({{10, 500}, {1010, 10}}, kRed, 30, true);
        }
        once.Redraw();

        // Every read of the clock costs 10 ms: each engine chunk draws a few dabs, each slice one step.
        g_step = 10;
        sliced.Pen().SetTickSource(&FakeTick);
        // The refresh of an undo: every tile of the 1280 x 1024 layer (80 tiles, two task-runner batches).
        sliced.layer.OnUpdatePenRefresh();
        bool done = false;
        int slices = 0;
        bool resumedMidStroke = false;
        while (!done && slices < 10000) {
            const int object = sliced.Pen().nextObject, frag = sliced.Pen().fragPos;
            sliced.Pen().DrawGradually(&sliced.Image(), &sliced.Pen().preStroke32, done, 5);
            ++slices;
            // An object half drawn continues at the fragment where the last slice stopped.
            if (frag > 0 && sliced.Pen().nextObject == object) {
                EXPECT_GT(sliced.Pen().fragPos == 0 ? int(sliced.Pen().Object(object).frags.size())
                                                    : sliced.Pen().fragPos,
                          frag);
                resumedMidStroke = true;
            }
        }
        g_step = 0;
        EXPECT_TRUE(done);
        EXPECT_GE(slices, 2) << tileMode;
        if (!tileMode) {
            EXPECT_TRUE(resumedMidStroke);
        }
        EXPECT_EQ(test::Diff(once.Image(), sliced.Image()), "") << tileMode;
    }
}

TEST(DovidLayerPenDraw, MovingAStrokeRedrawsOnlyItsOldAndNewTiles)
{
    PenDoc doc(640, 384, true);
    doc.Add({{20, 60}, {100, 60}}, kRed, 16);   // tile (0, 0), moved into (1, 0)
    doc.Add({{140, 40}, {240, 80}}, kBlue, 16); // tile (1, 0), above the moved stroke
    doc.Add({{520, 300}, {600, 300}}, kGreen, 16);
    doc.Redraw();

    // A mark in a tile no edit touches shows whether that tile was redrawn.
    test::Put(doc.Image(), 560, 200, kRed);
    CDovidLayerPen& pen = doc.Pen();
    // A drag takes the stroke's place first; each step then queues its places before and after.
    pen.UpdateMoveDirty(0);
    pen.Move(0, 140, 0);
    pen.BeginDrawGradually(&doc.Image(), &pen.preStroke32, 600);
    bool done = false;
    pen.DrawGradually(&doc.Image(), &pen.preStroke32, done, 100000);
    ASSERT_TRUE(done);

    EXPECT_EQ(Box(pen.drawnMap.GetRectMin()), Box(NRECT(0, 0, 256, 128)));
    EXPECT_EQ(doc.Image().PixelGet(560, 200).Word(), kRed.Word()) << "an untouched tile is not redrawn";
    EXPECT_EQ(doc.Image().PixelGet(60, 60).Word(), 0u) << "the old place is cleared";
    EXPECT_EQ(doc.Image().PixelGet(230, 60).Word(), kRed.Word()) << "the new place is drawn";
    EXPECT_EQ(doc.Image().PixelGet(190, 60).Word(), kBlue.Word()) << "list order holds in the tile";

    // The redrawn tiles equal a full redraw from scratch.
    PenDoc fresh(640, 384, true);
    for (int i = 0; i < pen.Num(); ++i)
        fresh.Pen().AppendObject(pen.Object(i));
    fresh.Pen().SetStrokesStale();
    fresh.Redraw();
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(doc.Image().PixelGet(x, y).Word(), fresh.Image().PixelGet(x, y).Word())
                << x << "," << y;
}

TEST(DovidLayerPenDraw, AnEmptyLayerFinishesOnTheFirstSlice)
{
    for (const bool tileMode : {true, false}) {
        PenDoc doc(300, 200, tileMode);
        test::Put(doc.Image(), 10, 10, kRed);
        const auto counts = doc.Image().editCounts;
        CDovidLayerPen& pen = doc.Pen();
        pen.SetNeedsRefresh(true);
        pen.BeginDrawGradually(&doc.Image(), &pen.preStroke32, 600);
        EXPECT_TRUE(pen.Drawing());
        bool done = false;
        pen.DrawGradually(&doc.Image(), &pen.preStroke32, done, 0);
        EXPECT_TRUE(done) << tileMode;
        EXPECT_FALSE(pen.Drawing());
        if (tileMode) {
            EXPECT_EQ(doc.Image().editCounts, counts) << "nothing pending: the layer is not touched";
            EXPECT_TRUE(pen.drawnMap.IsNull());
        }
    }
}

TEST(DovidLayerPenDraw, RedrawOnOneFourAndEightWorkersIsTheSame)
{
    std::unique_ptr<PenDoc> first;
    for (const int workers : {1, 4, 8}) {
        NSetMaxThread(workers);
        auto doc = std::make_unique<PenDoc>(768, 512, true);
        doc->Scene(true);
        for (int k = 0; k < 12; ++k)
            doc->Add({{10.0 + 60 * k, 10}, {760 - 50.0 * k, 500}}, k % 2 ? kBlue : kRed, 6 + k, true);
        doc->Pen().SetNeedsRefresh(true);
        doc->Pen().BeginDrawGradually(&doc->Image(), &doc->Pen().preStroke32, 600);
        bool done = false;
        doc->Pen().DrawOnceTile(&doc->Image(), &doc->Pen().preStroke32, done);
        EXPECT_TRUE(done);
        if (!first)
            first = std::move(doc);
        else
            EXPECT_EQ(test::Diff(first->Image(), doc->Image()), "") << workers;
    }
    NSetMaxThread(0);
}

TEST(DovidLayerPenDraw, TheDocumentEditCopyIsOnlyRefreshedFromTheLayer)
{
    for (const bool active : {false, true}) {
        PenDoc doc(300, 200, true);
        doc.core.copy32.Resize(300, 200);
        doc.core.copy32.Fill(kGreen);
        if (active) doc.core.copyLayerId = doc.layer.ID();
        doc.Scene(false);
        doc.layer.OnUpdatePenRefresh();
        NRECT rect;
        bool done = false;
        for (int i = 0; i < 100 && !done; ++i)
            doc.layer.OnUpdatePenTimer(100, rect, done);
        ASSERT_TRUE(done);
        EXPECT_TRUE(doc.Image().SomeTileColored());
        if (active) {
            EXPECT_EQ(test::Diff(doc.core.copy32, doc.Image()), "") << "the active layer's copy follows it";
        } else {
            for (int y = 0; y < 200; y += 7)
                for (int x = 0; x < 300; x += 7)
                    ASSERT_EQ(doc.core.copy32.PixelGet(x, y).Word(), kGreen.Word()) << x << "," << y;
        }
    }
}

} // namespace
} // namespace vesk
