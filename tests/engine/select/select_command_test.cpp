/*
 * Runs the commands that change a selection as a whole (all, clear, inverse, grow, shrink, blur,
 * rectangle, colour match, move) and checks the pixels, the kind, the undo steps and the busy flag
 * they leave. The tests draw straight into the current selection's tile image, call a command with
 * the fixture's event, then read back chosen pixels. Commands change that image in place, so a
 * test that compares later takes a snapshot first. The last tests hold the busy flag, go through a
 * command table and issue commands from two threads.
 */
#include "engine/select/select_command.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "engine/base/select.h"
#include "engine/command/canvas_command.h"
#include "engine/input/event.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

struct SelectFixture : LayerCommandFixture
{
    CDovidSelect& Sel() { return *e.CurrentSelect(); }
    CImageTile8& Img() { return Sel().img; }
    // A copy of the selection image to compare against later.
    CImageTile8 Snapshot() { return CImageTile8(Img()); }
    // A 30 x 30 block of 200 at (20, 20) with one partial pixel, recorded as a rectangle selection.
    void Block()
    {
        FillRect(Img(), NRECT(20, 20, 30, 30), TBpp8(200));
        // This pixel lies outside the block and stretches the selection's bounds to column 60,
        // which shows whether a command counts faint values as selected.
        Put(Img(), 60, 25, TBpp8(7));
        // Drawing into the image does not set the kind, so it is set by hand; undo has to bring
        // back exactly this kind.
        Sel().type = CDovidSelect::TypeRect;
    }
    void PaintCanvas(const NRECT& r, TBpp32 c)
    {
        CDovidLayer* l = Layer(L"32bit");
        FillRect(l->Img32(), r, c);
        l->OnUpdate();
    }
};

// Counts the tiles that have pixel storage of their own. A null entry is a uniform tile held as
// one value, so an evenly filled selection can count 0.
int Tiles(const CImageTile8& image)
{
    int n = 0;
    for (int i = 0; i < image.tileCount; ++i)
        n += image.tiles[i] != nullptr;
    return n;
}

std::atomic<uint64_t> gClock{0};
// Replaces the clock of CCallbackInfo and jumps 1000 units at each reading, so time moves on at a
// known rate however fast a pass runs.
uint64_t FastClock()
{
    return gClock += 1000;
}
bool Refuse(CCallbackInfo)
{
    return false;
}

// Every command on one selection: its label, the kind it leaves, a value it must give, and an undo that
// brings back the pixels and the kind from before.
TEST(SelectCommand, EachCommandRecordsItsStepAndKindAndUndoes)
{
    struct Case
    {
        const char* label;
        std::function<bool(CDovidEvent*)> run;
        // The number held in the selection's type: 0 for none, 1 for a rectangle, 2 after
        // selecting all, 3 for free form.
        int kind;
        int x, y, value; // one pixel of the result
    };
    // The expected pixels follow from Block(), which covers 20 to 49 both ways. Inverse turns 200
    // into 255 - 200 = 55. Growing by 3 takes the corner from (20, 20) to (17, 17); shrinking by 3
    // starts the block at column 23, so column 22 is 0. The blur still reads 200 at (35, 35), 15
    // pixels inside the edge. The bounds reach column 60, so (55, 22) becomes 255. The move brings
    // (45, 20) to (55, 15).
    const Case cases[] = {
        {"Select (All)", [](CDovidEvent* e) { return EventSelectAll(e); }, 2, 200, 200, 255},
        {"Select (Clear)", [](CDovidEvent* e) { return EventSelectDeselect(e); }, 0, 30, 30, 0},
        {"Select (Inverse)", [](CDovidEvent* e) { return EventSelectInverse(e); }, 3, 30, 30, 55},
        {"Select (Extend)", [](CDovidEvent* e) { return EventSelectExtend(e, 3, false, nullptr); }, 3, 17, 17,
         200},
        {"Select (Shrink)", [](CDovidEvent* e) { return EventSelectShrink(e, 3, false, nullptr); }, 3, 22, 30,
         0},
        {"Select (Gauss)", [](CDovidEvent* e) { return EventSelectGauss(e, 4, nullptr); }, 3, 35, 35, 200},
        {"Select (to Rect)", [](CDovidEvent* e) { return EventSelectRectize(e); }, 1, 55, 22, 255},
        {"Select (ForeColor)", [](CDovidEvent* e) { return EventSelectForeColor(e); }, 3, 100, 100, 255},
        {"Select (Move)", [](CDovidEvent* e) { return EventSelectMove(e, 10, -5); }, 3, 55, 15, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SelectFixture f;
        f.Block();
        f.Control().SetColor(TBpp32(10, 20, 30, 255));
        f.PaintCanvas(NRECT(100, 100, 4, 4), TBpp32(10, 20, 30, 255));
        const CImageTile8 before = f.Snapshot();
        ASSERT_TRUE(c.run(f.event));
        EXPECT_EQ(f.undo.Count(), 1);
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_EQ(f.Sel().type, c.kind);
        EXPECT_EQ(f.Img().PixelGet(c.x, c.y), c.value);
        EXPECT_FALSE(f.event->Busy());
        f.Undo();
        EXPECT_EQ(Diff(f.Img(), before), "");
        EXPECT_EQ(f.Sel().type, CDovidSelect::TypeRect);
    }
}

TEST(SelectCommand, AllThenDeselectAndAnEmptyDeselect)
{
    SelectFixture f;
    f.Block();
    ASSERT_TRUE(EventSelectAll(f.event));
    EXPECT_EQ(Tiles(f.Img()), 0) << "select all stores uniform tiles";
    EXPECT_EQ(f.Img().PixelGet(255, 255), 255);
    ASSERT_TRUE(EventSelectDeselect(f.event));
    EXPECT_EQ(f.Sel().type, CDovidSelect::TypeNone);
    EXPECT_FALSE(f.Sel().HasContent());
    // With nothing selected the command refuses and records no step, so the count stays at the 2
    // from select all and the first deselect.
    EXPECT_FALSE(EventSelectDeselect(f.event));
    EXPECT_EQ(f.undo.Count(), 2);
}

TEST(SelectCommand, InverseFlipsUniformTilesAndTwiceRestoresEveryValue)
{
    SelectFixture f;
    ASSERT_TRUE(EventSelectInverse(f.event));
    EXPECT_EQ(Tiles(f.Img()), 0) << "an empty selection inverts without allocating";
    EXPECT_EQ(f.Img().PixelGet(0, 0), 255);
    EXPECT_EQ(f.Img().PixelGet(255, 255), 255);

    // The block is drawn over the now full selection, which gives tile (0, 0) pixel storage, while
    // tile (1, 1) becomes uniform 90. The next inverse meets both sorts: 255 - 7 = 248 and 255 -
    // 90 = 165.
    f.Block();
    f.Img().SetTileColor(1, 1, TBpp8(90));
    const CImageTile8 before = f.Snapshot();
    const int tiles = Tiles(f.Img());
    ASSERT_TRUE(EventSelectInverse(f.event));
    EXPECT_EQ(f.Img().PixelGet(60, 25), 248);
    EXPECT_EQ(f.Img().PixelGet(200, 200), 165);
    ASSERT_TRUE(EventSelectInverse(f.event));
    EXPECT_EQ(Diff(f.Img(), before), "");
    EXPECT_EQ(Tiles(f.Img()), tiles);
}

TEST(SelectCommand, ForeColorTakesOnlyOpaqueExactMatches)
{
    SelectFixture f;
    const TBpp32 fore(40, 80, 120, 255);
    f.Control().SetColor(fore);
    f.PaintCanvas(NRECT(10, 10, 2, 2), fore);
    f.PaintCanvas(NRECT(20, 10, 1, 1), TBpp32(40, 80, 120, 254)); // alpha 254
    f.PaintCanvas(NRECT(30, 10, 1, 1), TBpp32(41, 80, 120, 255)); // blue one step off
    f.PaintCanvas(NRECT(40, 10, 1, 1), TBpp32(40, 80, 121, 255)); // red one step off
    FillRect(f.Img(), NRECT(100, 100, 5, 5), TBpp8(255));
    ASSERT_TRUE(EventSelectForeColor(f.event));
    EXPECT_EQ(f.Img().PixelGet(10, 10), 255);
    EXPECT_EQ(f.Img().PixelGet(11, 11), 255);
    EXPECT_EQ(f.Img().PixelGet(20, 10), 0);
    EXPECT_EQ(f.Img().PixelGet(30, 10), 0);
    EXPECT_EQ(f.Img().PixelGet(40, 10), 0);
    EXPECT_EQ(f.Img().PixelGet(101, 101), 0) << "the old selection is replaced";
    EXPECT_EQ(f.Img().ColoredRectDetail().width, 2);
}

TEST(SelectCommand, MoveShiftsValuesAndLosesWhatLeavesTheCanvas)
{
    SelectFixture f;
    Put(f.Img(), 40, 40, TBpp8(123));
    // Moved by (10, -5) this pixel would land at (260, -3), outside the 256 x 256 canvas, so
    // moving back cannot recover it.
    Put(f.Img(), 250, 2, TBpp8(77));
    f.Img().SetTileColor(0, 1, TBpp8(255)); // a uniform tile (0..127, 128..255)
    ASSERT_TRUE(EventSelectMove(f.event, 10, -5));
    EXPECT_EQ(f.Img().PixelGet(50, 35), 123);
    EXPECT_EQ(f.Img().PixelGet(40, 40), 0);
    // The uniform tile now spans columns 10 to 137 and rows 123 to 250, across tile borders, so
    // the checks sit on both sides of its left and right edges.
    EXPECT_EQ(f.Img().PixelGet(10, 123), 255);
    EXPECT_EQ(f.Img().PixelGet(9, 123), 0) << "the uncovered strip stays unselected";
    EXPECT_EQ(f.Img().PixelGet(137, 123), 255);
    EXPECT_EQ(f.Img().PixelGet(138, 123), 0);
    ASSERT_TRUE(EventSelectMove(f.event, -10, 5));
    EXPECT_EQ(f.Img().PixelGet(40, 40), 123);
    EXPECT_EQ(f.Img().PixelGet(250, 2), 0) << "moved past the edges and back";
    EXPECT_EQ(f.Img().PixelGet(0, 255), 255) << "the uniform tile, which stayed inside, is whole again";
    EXPECT_EQ(f.Img().PixelGet(127, 128), 255);
    EXPECT_EQ(f.Img().PixelGet(128, 128), 0);
    EXPECT_EQ(f.undo.Count(), 2);
}

// A whole-canvas selection that later resizes no longer covers the canvas; undoing its move gives back
// the pixels it had, not a selection of everything.
TEST(SelectCommand, MoveOfAWholeCanvasSelectionUndoesAfterResizes)
{
    SelectFixture f;
    // The order matters: select all runs while the canvas is 300 x 220, and the second resize
    // turns that into a part of a 360 x 260 canvas before the move is recorded.
    EXPECT_EQ(f.UndoEach({
                  [&] { EventCanvasResize(f.event, 4, 300, 220, false, nullptr); },
                  [&] { EventSelectAll(f.event); },
                  [&] { EventCanvasResize(f.event, 4, 360, 260, false, nullptr); },
                  [&] { EventSelectMove(f.event, -40, -28); },
              }),
              "");
}

TEST(SelectCommand, RectizeOfOnePartialPixelAndOfNothing)
{
    SelectFixture f;
    // An empty selection is accepted here, unlike by deselect: the command succeeds, records a
    // step and sets the rectangle kind.
    ASSERT_TRUE(EventSelectRectize(f.event));
    EXPECT_FALSE(f.Sel().HasContent());
    EXPECT_EQ(f.Sel().type, CDovidSelect::TypeRect);
    EXPECT_EQ(f.undo.Count(), 1);

    Put(f.Img(), 77, 140, TBpp8(1));
    ASSERT_TRUE(EventSelectRectize(f.event));
    EXPECT_EQ(f.Img().PixelGet(77, 140), 255);
    const NRECT r = f.Img().ColoredRectDetail();
    EXPECT_EQ(r.x, 77);
    EXPECT_EQ(r.y, 140);
    EXPECT_EQ(r.width, 1);
    EXPECT_EQ(r.height, 1);
}

TEST(SelectCommand, RoundGrowAndShrinkUseTheDisc)
{
    // A single pixel grown by 3: the square reaches the corner (3, 3) away, the disc does not.
    for (const bool round : {false, true}) {
        SCOPED_TRACE(round);
        SelectFixture f;
        Put(f.Img(), 100, 100, TBpp8(255));
        ASSERT_TRUE(EventSelectExtend(f.event, 3, round, nullptr));
        EXPECT_EQ(f.Img().PixelGet(103, 100), 255);
        // (103, 103) lies about 4.24 pixels from the centre, beyond the disc's radius of 3 but
        // within 3 steps each way for the square. (103, 100) is exactly 3 away and belongs to
        // both.
        EXPECT_EQ(f.Img().PixelGet(103, 103), round ? 0 : 255);
        // A 9 x 9 block shrunk by 3: the square keeps 3 x 3, the disc keeps only the middle plus its
        // neighbours closer than the corner.
        SelectFixture g;
        FillRect(g.Img(), NRECT(96, 96, 9, 9), TBpp8(255));
        ASSERT_TRUE(EventSelectShrink(g.event, 3, round, nullptr));
        // The block spans 96 to 104, so the nearest empty column on the left is 95. The centre is
        // 5 away from it and survives, while (98, 98) is exactly 3 away and goes with either
        // shape.
        EXPECT_EQ(g.Img().PixelGet(100, 100), 255);
        EXPECT_EQ(g.Img().PixelGet(98, 98), 0);
    }
}

TEST(SelectCommand, ACancelledPassLeavesTheSelectionAndNoStep)
{
    CCallbackInfo::SetClock(&FastClock);
    const std::function<bool(CDovidEvent*)> passes[] = {
        [](CDovidEvent* e) { return EventSelectExtend(e, 9, false, &Refuse); },
        [](CDovidEvent* e) { return EventSelectExtend(e, 9, true, &Refuse); },
        [](CDovidEvent* e) { return EventSelectShrink(e, 9, false, &Refuse); },
        [](CDovidEvent* e) { return EventSelectShrink(e, 9, true, &Refuse); },
        [](CDovidEvent* e) { return EventSelectGauss(e, 12, &Refuse); },
        [](CDovidEvent* e) { return EventSelectGauss(e, 3, &Refuse); },
    };
    int i = 0;
    for (const auto& pass : passes) {
        SCOPED_TRACE(i++);
        SelectFixture f;
        FillRect(f.Img(), NRECT(20, 20, 150, 150), TBpp8(255));
        f.Sel().type = CDovidSelect::TypeRect;
        const CImageTile8 before = f.Snapshot();
        EXPECT_FALSE(pass(f.event));
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(Diff(f.Img(), before), "");
        EXPECT_EQ(f.Sel().type, CDovidSelect::TypeRect);
        EXPECT_FALSE(f.event->Busy());
    }
    // The clock is set for the whole process, so it must not outlive this test. The loop uses
    // EXPECT rather than ASSERT, which would return on failure and skip this line.
    CCallbackInfo::SetClock(nullptr);
}

TEST(SelectCommand, ABusyControllerRefusesAllButRectize)
{
    SelectFixture f;
    f.Block();
    const CImageTile8 before = f.Snapshot();
    ASSERT_TRUE(f.event->TryBusy());
    EXPECT_FALSE(EventSelectAll(f.event));
    EXPECT_FALSE(EventSelectDeselect(f.event));
    EXPECT_FALSE(EventSelectInverse(f.event));
    EXPECT_FALSE(EventSelectExtend(f.event, 2, false, nullptr));
    EXPECT_FALSE(EventSelectShrink(f.event, 2, true, nullptr));
    EXPECT_FALSE(EventSelectGauss(f.event, 2, nullptr));
    EXPECT_FALSE(EventSelectForeColor(f.event));
    EXPECT_FALSE(EventSelectMove(f.event, 3, 3));
    EXPECT_TRUE(f.event->Busy()) << "a refusal leaves the holder's flag alone";
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(Diff(f.Img(), before), "");
    // Comes after the comparison with the snapshot because this command does run while the flag is
    // held, and it changes the pixels.
    EXPECT_TRUE(EventSelectRectize(f.event));
    EXPECT_EQ(f.undo.Count(), 1);
    f.event->EndBusy();
}

TEST(SelectCommand, TheControllerTableDeselects)
{
    SelectFixture f;
    f.Block();
    CDovidEventCommands table;
    AddSelectCommands(table);
    ASSERT_NE(table.selectDeselect, nullptr);
    table.selectDeselect(f.event);
    EXPECT_FALSE(f.Sel().HasContent());
    EXPECT_EQ(f.Last(), "Select (Clear)");
}

// Menu commands on the UI thread and pointer commands on the input thread over one document: the
// drawing lock serialises them (run under ThreadSanitizer).
TEST(SelectCommand, TwoThreadsOnOneDocumentAreSerialised)
{
    SelectFixture f;
    f.Block();
    std::thread other([&] {
        for (int i = 0; i < 20; ++i) {
            EventSelectInverse(f.event);
            EventSelectMove(f.event, 1, 0);
        }
    });
    for (int i = 0; i < 20; ++i) {
        EventSelectAll(f.event);
        EventSelectExtend(f.event, 1, i % 2 == 0, nullptr);
    }
    other.join();
    EXPECT_FALSE(f.event->Busy());
    // Four commands run 20 times each and each must record its step. A command that finds the
    // other thread at work therefore has to wait, since a refusal would bring the count below 80.
    // The final pixels depend on how the threads interleave, so they are not checked.
    EXPECT_EQ(f.undo.Count(), 80);
}

} // namespace
} // namespace vesk::test
