/*
 * Drives the automatic selection tool through EventSelectWand and reads back the 8-bit selection,
 * the undo record and the busy flag. A test paints layer pixels, sets the wand fields of the
 * shared control block, clicks at a canvas point and then samples single pixels. The click takes
 * its settings from that block, so they have to be in place before the call. wandReference chooses
 * what the region is grown on: 0 the composite, 1 the active layer, 2 the marked layers. Where a
 * test clicks repeatedly on one fixture, the earlier selection is still there and can affect the
 * next click.
 */
#include "engine/select/select_wand.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "engine/base/select.h"
#include "engine/document/dovid_control.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

struct WandFixture : LayerCommandFixture
{
    // Starting point for the tests: composite reference, threshold 1, no gap closing, hard edges.
    // A test then changes just the settings it is about.
    WandFixture()
    {
        Control().wandReference = 0;
        Control().wandThreshold = 1;
        Control().wandLeak = 0;
        Control().wandAA = false;
    }
    CDovidSelect& Sel() { return *e.CurrentSelect(); }
    CImageTile8& Img() { return Sel().img; }
    uint8_t At(int x, int y) { return Img().PixelGet(x, y); }
    NRECT LastRect()
    {
        // The remainder of a negative number is negative in C++, so with Head() and Undone() both
        // 0 the slot comes out as -1 and is wrapped to the last one, kSlots - 1.
        int slot = (undo.Head() + undo.Undone() - 1) % CDovidUndo::kSlots;
        if (slot < 0) slot += CDovidUndo::kSlots;
        return undo.DataUndo(slot)->rect;
    }
    // A black square outline on the active 32-bit layer, lines 2 pixels wide around (40, 40)-(119, 119),
    // with an opening of `gap` pixels in its top side.
    void Outline(int gap)
    {
        CDovidLayer* l = Layer(L"32bit");
        const TBpp32 ink(0, 0, 0, 255);
        FillRect(l->Img32(), NRECT(40, 40, 80, 2), ink);
        FillRect(l->Img32(), NRECT(40, 118, 80, 2), ink);
        FillRect(l->Img32(), NRECT(40, 40, 2, 80), ink);
        FillRect(l->Img32(), NRECT(118, 40, 2, 80), ink);
        // The opening is cut after the lines are drawn, since it erases part of the top one. A gap
        // of 3 clears x 78 to 80 in rows 40 and 41.
        if (gap > 0) FillRect(l->Img32(), NRECT(78, 40, gap, 2), TBpp32());
        l->OnUpdate();
    }
};

// The 8-bit layer (384 x 384 at -128, -128) with a 20 x 20 block of 90 at canvas (10, 5).
void Block8(WandFixture& f)
{
    // Image coordinates are canvas coordinates plus 128 here: 10 + 128 = 138 and 5 + 128 = 133.
    FillRect(f.Layer(L"8bit")->Img8(), NRECT(138, 133, 20, 20), TBpp8(90));
    f.Activate(L"8bit");
    f.Control().wandReference = 1;
}

TEST(SelectWand, OperationsCombineTheRegionWithTheSelection)
{
    struct Case
    {
        TSelectOp op;
        const char* label;
        // New and And can change pixels far from the region, so their undo record spans the
        // canvas. Add and Sub change nothing outside the region's tiles.
        bool wholeUndo;
        int inBlockAndBand, inBlockOnly, inBandOnly; // (15, 10), (15, 22), (100, 10)
    };
    // The band is selected at 100 and the region at 255. Where they overlap, Add gives the larger
    // value, 255, And the smaller, 100, and Sub leaves 0.
    const Case cases[] = {
        {SelectOpNew, "Select (Auto)", true, 255, 255, 0},
        {SelectOpAdd, "Select (+Auto)", false, 255, 255, 100},
        {SelectOpSub, "Select (-Auto)", false, 0, 0, 100},
        {SelectOpAnd, "Select (&Auto)", true, 100, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WandFixture f;
        Block8(f);
        FillRect(f.Img(), NRECT(0, 0, 256, 20), TBpp8(100));
        // Starts as a rectangle so that both the switch to TypeFree and its return on undo can be
        // seen.
        f.Sel().type = CDovidSelect::TypeRect;
        const CImageTile8 before(f.Img());
        ASSERT_TRUE(EventSelectWand(f.event, 15, 10, c.op, 0, nullptr));
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_EQ(f.Sel().type, CDovidSelect::TypeFree);
        EXPECT_EQ(f.At(15, 10), c.inBlockAndBand);
        EXPECT_EQ(f.At(15, 22), c.inBlockOnly);
        EXPECT_EQ(f.At(100, 10), c.inBandOnly);
        EXPECT_EQ(f.At(10, 5), c.inBlockAndBand) << "the block's corner";
        const NRECT r = f.LastRect();
        if (c.wholeUndo) {
            EXPECT_TRUE(r.Same(256, 256));
        } else {
            // The coverage's tile bounds on the canvas: layer tile (1, 1) is canvas (0, 0)-(127, 127).
            const NRECT tile(0, 0, 128, 128);
            EXPECT_TRUE(r.Same(&tile)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        }
        EXPECT_FALSE(f.event->Busy());
        f.Undo();
        EXPECT_EQ(Diff(f.Img(), before), "");
        EXPECT_EQ(f.Sel().type, CDovidSelect::TypeRect);
    }
}

TEST(SelectWand, IntersectKeepsTheSelectionOutsideAnOffsetLayer)
{
    WandFixture f;
    Block8(f);
    f.Layer(L"8bit")->SetOffset(100, 0); // the block now lies at canvas (238, 133)
    FillRect(f.Img(), NRECT(0, 0, 256, 256), TBpp8(100));
    // The shifted layer covers the canvas from x = 100 on. And clears what lies on the layer but
    // outside the region, yet has no say at x = 50, where the layer has no pixels.
    ASSERT_TRUE(EventSelectWand(f.event, 240, 140, SelectOpAnd, 0, nullptr));
    EXPECT_EQ(f.At(50, 140), 100) << "left of the layer image";
    EXPECT_EQ(f.At(150, 140), 0) << "on the layer image, outside the region";
    EXPECT_EQ(f.At(240, 140), 100);
}

TEST(SelectWand, NothingHappensOffTheReferenceOrWhileBusy)
{
    WandFixture f;
    FillRect(f.Img(), NRECT(0, 0, 8, 8), TBpp8(255));
    const CImageTile8 before(f.Img());
    // The canvas is 256 x 256, so -1 and 256 are the first coordinates outside it. Growing must
    // not make such a click acceptable.
    for (int expand : {0, 2, -2}) {
        EXPECT_FALSE(EventSelectWand(f.event, -1, 10, SelectOpNew, expand, nullptr));
        EXPECT_FALSE(EventSelectWand(f.event, 10, 256, SelectOpAdd, expand, nullptr));
    }
    // Layer reference: outside the 8-bit layer's image, a pen layer, a vector layer with gap closing.
    f.Control().wandReference = 1;
    f.Activate(L"8bit");
    // The 8-bit layer ends at canvas x = 255 (-128 + 384 - 1).
    EXPECT_FALSE(EventSelectWand(f.event, 300, 10, SelectOpNew, 0, nullptr));
    f.Activate(L"pen");
    EXPECT_FALSE(EventSelectWand(f.event, 10, 10, SelectOpNew, 0, nullptr));
    f.Activate(L"vector");
    f.Control().wandLeak = 4;
    EXPECT_FALSE(EventSelectWand(f.event, 10, 10, SelectOpNew, 0, nullptr));
    // Back to settings under which a click is accepted, so that the busy flag is the sole reason
    // for the next refusal.
    f.Control().wandLeak = 0;
    f.Control().wandReference = 0;
    ASSERT_TRUE(f.event->TryBusy());
    EXPECT_FALSE(EventSelectWand(f.event, 10, 10, SelectOpNew, 0, nullptr));
    // A refused call must not release a flag that its caller holds.
    EXPECT_TRUE(f.event->Busy());
    f.event->EndBusy();
    // Checked once at the end: a record left by any of the refused calls would still be counted.
    EXPECT_EQ(f.undo.Count(), 0);
    EXPECT_EQ(Diff(f.Img(), before), "");
}

TEST(SelectWand, GapClosingKeepsTheRegionInsideAnOpenOutline)
{
    for (const int reference : {0, 1}) {
        SCOPED_TRACE(reference);
        WandFixture f;
        f.Outline(3);
        f.Control().wandReference = reference;
        f.Layer(L"32bit")->Prop().Op = CDovidLayerProp::kOpLayer; // its pixels, not its mask
        ASSERT_TRUE(EventSelectWand(f.event, 80, 80, SelectOpNew, 0, nullptr));
        EXPECT_EQ(f.At(80, 80), 255);
        EXPECT_EQ(f.At(10, 10), 255) << "without gap closing the region runs out through the opening";
        // A setting of 4 closes the opening of 3. The second click lands inside the selection left
        // by the first, so that selection does not act as a wall.
        f.Control().wandLeak = 4;
        ASSERT_TRUE(EventSelectWand(f.event, 80, 80, SelectOpNew, 0, nullptr));
        EXPECT_EQ(f.At(80, 80), 255);
        // The lines cover 40 and 41 and the interior starts at 42, so (43, 43) lies close to the
        // corner.
        EXPECT_EQ(f.At(43, 43), 255) << "the region reaches up to the lines";
        EXPECT_EQ(f.At(10, 10), 0);
        EXPECT_EQ(f.At(150, 80), 0);
    }
}

TEST(SelectWand, TheSelectionIsAWallOnlyWhenClickedOutsideIt)
{
    // An empty canvas; a selected vertical strip splits it. With gap closing, a click left of the strip
    // stops at it; a click inside the strip ignores it and takes the whole canvas.
    WandFixture f;
    f.Control().wandLeak = 2;
    f.Img().Clear();
    FillRect(f.Img(), NRECT(100, 0, 10, 256), TBpp8(255));
    ASSERT_TRUE(EventSelectWand(f.event, 20, 20, SelectOpNew, 0, nullptr));
    EXPECT_EQ(f.At(20, 20), 255);
    EXPECT_EQ(f.At(200, 20), 0);
    // SelectOpNew replaced the strip with its result, so the strip is painted again before each
    // further click.
    f.Img().Clear();
    FillRect(f.Img(), NRECT(100, 0, 10, 256), TBpp8(255));
    ASSERT_TRUE(EventSelectWand(f.event, 105, 20, SelectOpNew, 0, nullptr));
    EXPECT_EQ(f.At(20, 20), 255);
    EXPECT_EQ(f.At(200, 20), 255);

    // Without gap closing the selection is stamped into the composite: selected and unselected pixels of
    // one colour differ, wherever the click lands.
    f.Control().wandLeak = 0;
    f.Img().Clear();
    FillRect(f.Img(), NRECT(100, 0, 10, 256), TBpp8(255));
    ASSERT_TRUE(EventSelectWand(f.event, 20, 20, SelectOpNew, 0, nullptr));
    EXPECT_EQ(f.At(20, 20), 255);
    // The strip now differs in colour from its surroundings, so the region stops at x = 99 and
    // cannot reach the far side.
    EXPECT_EQ(f.At(105, 20), 0);
    EXPECT_EQ(f.At(200, 20), 0);
    f.Img().Clear();
    FillRect(f.Img(), NRECT(100, 0, 10, 256), TBpp8(255));
    ASSERT_TRUE(EventSelectWand(f.event, 105, 20, SelectOpNew, 0, nullptr));
    EXPECT_EQ(f.At(105, 200), 255);
    EXPECT_EQ(f.At(20, 20), 0);
}

TEST(SelectWand, MarkedLayersAloneAreTheReferenceAndVisibilityComesBack)
{
    // The marked 1-bit layer holds a wall at x = 60; the unmarked active layer one at x = 30.
    WandFixture f;
    FillRect(f.Layer(L"32bit")->Img32(), NRECT(30, 0, 2, 256), TBpp32(0, 0, 0, 255));
    f.Layer(L"32bit")->OnUpdate();
    CDovidLayer* marked = f.Layer(L"1bit");
    FillRect(marked->Img1(), NRECT(60, 0, 2, 256), TBpp1(1));
    marked->OnUpdate();
    marked->Prop().Referenced = true;
    // Taken once the walls and the mark are in place, so a later difference can only come from the
    // click or its undo.
    const std::string state = f.State();
    f.Control().wandReference = 2;
    ASSERT_TRUE(EventSelectWand(f.event, 10, 10, SelectOpNew, 0, nullptr));
    EXPECT_EQ(f.At(40, 10), 255) << "the unmarked layer's wall plays no part";
    EXPECT_EQ(f.At(70, 10), 0);
    f.Undo();
    EXPECT_EQ(f.State(), state) << "every layer's visibility restored";
}

TEST(SelectWand, HiddenLockedGreyAndMaskImagesServeAsReference)
{
    WandFixture f;
    f.Control().wandReference = 1;
    // "32bit" edits its mask, which is the reference then.
    for (const wchar_t* name : {L"16bit", L"8bit", L"32bit"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        CDovidLayer* l = f.Layer(name);
        // One offset serves both axes. For the 8-bit layer it is -128, so canvas 20 is image pixel
        // 148. The mask is written without it.
        const int o = l->OfsX();
        if (l->OpMask())
            FillRect(l->Mask()->img, NRECT(20, 20, 10, 10), TBpp16(0xc000));
        else if (l->Is16Bpp())
            FillRect(l->Img16(), NRECT(20 - o, 20 - o, 10, 10), TBpp16(0x8000));
        else
            FillRect(l->Img8(), NRECT(20 - o, 20 - o, 10, 10), TBpp8(0x80));
        // Neither a hidden nor a locked layer may be refused as a reference.
        l->Prop().Visible = false;
        l->Prop().Locked = true;
        f.Activate(name);
        for (const int leak : {0, 4}) {
            f.Control().wandLeak = leak;
            ASSERT_TRUE(EventSelectWand(f.event, 25, 25, SelectOpNew, 0, nullptr));
            EXPECT_EQ(f.At(20, 20), 255);
            EXPECT_EQ(f.At(29, 29), 255);
            EXPECT_EQ(f.At(30, 25), 0);
            EXPECT_EQ(f.At(19, 25), 0);
        }
    }
}

std::atomic<uint64_t> gClock{0};
uint64_t FastClock()
{
    // Each reading is 1000 later than the one before, so time appears to pass however quickly the
    // operation runs. The atomic counter allows readings from several threads.
    return gClock += 1000;
}
bool Refuse(CCallbackInfo)
{
    return false;
}

TEST(SelectWand, ACancelledGrowOrShrinkChangesNothing)
{
    // The clock is a static setting that outlives the fixtures, so it must be reset at the end.
    // The loop uses EXPECT checks, which do not return early and so cannot skip that reset.
    CCallbackInfo::SetClock(&FastClock);
    for (const int expand : {3, -3}) {
        SCOPED_TRACE(expand);
        WandFixture f;
        Block8(f);
        FillRect(f.Img(), NRECT(0, 0, 256, 20), TBpp8(100));
        const CImageTile8 before(f.Img());
        EXPECT_FALSE(EventSelectWand(f.event, 15, 10, SelectOpNew, expand, &Refuse));
        // Cancelling has to take effect before the undo record is made, not just before the pixels
        // are written.
        EXPECT_EQ(f.undo.Count(), 0);
        EXPECT_EQ(Diff(f.Img(), before), "");
        EXPECT_FALSE(f.event->Busy());
    }
    CCallbackInfo::SetClock(nullptr);
}

TEST(SelectWand, ExpandGrowsSquareThenAntiAliasingSmooths)
{
    WandFixture f;
    Block8(f); // canvas (10, 5)-(29, 24)
    ASSERT_TRUE(EventSelectWand(f.event, 15, 10, SelectOpNew, 2, nullptr));
    EXPECT_EQ(f.At(8, 3), 255) << "the square corner two pixels out";
    EXPECT_EQ(f.At(7, 10), 0);
    // The region is grown afresh from the layer, not from the previous result. Shrinking 10 to 29
    // by 2 gives 12 to 27; applied to the grown selection it would have given 10 to 29.
    ASSERT_TRUE(EventSelectWand(f.event, 15, 10, SelectOpNew, -2, nullptr));
    EXPECT_EQ(f.At(12, 7), 255);
    EXPECT_EQ(f.At(11, 10), 0);
    // Clamped to 3 either way.
    ASSERT_TRUE(EventSelectWand(f.event, 15, 10, SelectOpNew, 9, nullptr));
    // A request for 9 acts as 3: the left edge moves from 10 to 7, and 6 stays clear.
    EXPECT_EQ(f.At(7, 10), 255);
    EXPECT_EQ(f.At(6, 10), 0);
    f.Control().wandAA = true;
    ASSERT_TRUE(EventSelectWand(f.event, 15, 10, SelectOpNew, 2, nullptr));
    EXPECT_EQ(f.At(15, 10), 255);
    int partial = 0;
    // Row 3 is the top row of the grown block (5 - 2), which spans x 8 to 31. The test asks for
    // some intermediate value there without fixing the exact smoothing.
    for (int x = 0; x < 40; ++x)
        partial += f.At(x, 3) > 0 && f.At(x, 3) < 255;
    EXPECT_GT(partial, 0) << "the edges are smoothed";
}

} // namespace
} // namespace vesk::test
