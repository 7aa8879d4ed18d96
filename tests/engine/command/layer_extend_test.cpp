/*
 * Tests growing, shrinking and homogenising the set pixels of the active one-bit or 8-bit layer,
 * with and without a selection. Small helpers paint seeds and count set pixels in canvas
 * coordinates, so the same expectations serve both depths although the layers may lie at different
 * offsets. Every test works on its own document and compares its state text before and after undo,
 * cancel or refusal. The cancel test replaces the clock that all callbacks share and has to put it
 * back at its end.
 */
#include "engine/command/layer_extend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

using ExtendFixture = LayerCommandFixture;

// The active layer's pixel at canvas (x, y), as 0 or 1 for one bit and 0..255 for 8 bits.
int At(const CDovidLayer* l, int x, int y)
{
    // Canvas position less layer offset gives the image position: with an offset of -128, canvas
    // 50 is image pixel 178.
    x -= l->OfsX();
    y -= l->OfsY();
    return l->Is1Bpp() ? int(l->Img1().PixelGet(x, y)) : int(l->Img8().PixelGet(x, y));
}

void Set(CDovidLayer* l, const NRECT& canvas, int v)
{
    // Shifts the canvas rectangle into the image, the same step that At takes for a single pixel.
    const NRECT r(&canvas, -l->OfsX(), -l->OfsY());
    // One bit keeps only zero or not zero, so a seed of 200 serves both depths.
    if (l->Is1Bpp())
        FillRect(l->Img1(), r, typename CImageTile1::P(v ? 1 : 0));
    else
        FillRect(l->Img8(), r, uint8_t(v));
}

// Set pixels inside the canvas rectangle.
int Count(const CDovidLayer* l, const NRECT& r)
{
    // Counts pixels that are not zero instead of adding values, which makes the result the same
    // for both depths whatever value the seed had.
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            n += At(l, x, y) != 0;
    return n;
}

TEST(LayerExtend, KernelsOnTheWholeLayerPerDepthAndUndo)
{
    struct Case
    {
        bool extend;
        bool circular;
        int n;
        NRECT seed;   // set before
        int expected; // set pixels after
    };
    // Growing by n turns one pixel into a square of side 2n + 1, so 25 pixels for n = 2. The disc
    // of radius 2 has rows of 1, 3, 5, 3 and 1 pixels, 13 in all. Shrinking takes n from each
    // side: 9 - 2 * 2 = 5, while the 2 x 2 seed has nothing left after 1.
    const Case cases[] = {
        {true, false, 2, NRECT(50, 50, 1, 1), 25},  // a 5 x 5 square
        {true, true, 2, NRECT(50, 50, 1, 1), 13},   // the disc of radius 2
        {true, true, 0, NRECT(50, 50, 1, 1), 1},    // nothing grows, the step is still recorded
        {false, false, 2, NRECT(50, 50, 9, 9), 25}, // 9 x 9 to 5 x 5
        {false, true, 2, NRECT(50, 50, 9, 9), 25},  // the disc fits the square's inner 5 x 5
        {false, false, 1, NRECT(50, 50, 2, 2), 0},
    };
    for (const wchar_t* name : {L"1bit", L"8bit"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.extend) + std::to_string(c.circular) + std::to_string(c.n) +
                         (name[0] == L'1' ? " 1bit" : " 8bit"));
            ExtendFixture f;
            f.Activate(name);
            CDovidLayer* l = f.Layer(name);
            Set(l, c.seed, 200);
            const std::string before = f.State();
            const bool done = c.extend ? EventLayerExtend(f.event, c.n, c.circular, nullptr)
                                       : EventLayerShrink(f.event, c.n, c.circular, nullptr);
            ASSERT_TRUE(done);
            EXPECT_EQ(Count(l, NRECT(0, 0, 256, 256)), c.expected);
            EXPECT_EQ(f.Last(), c.extend ? "Layer (Extend)" : "Layer (Shrink)");
            EXPECT_EQ(f.undo.Count(), 1);
            // The command must give the busy state back, or the next one would be refused.
            EXPECT_FALSE(f.event->Busy());
            f.Undo();
            EXPECT_EQ(f.State(), before);
        }
}

TEST(LayerExtend, InsideASelectionOnlySelectedPixelsChangeAndOutsidePixelsReach)
{
    for (const wchar_t* name : {L"1bit", L"8bit"}) {
        SCOPED_TRACE(name[0] == L'1' ? "1bit" : "8bit");
        {
            ExtendFixture f;
            f.Activate(name);
            CDovidLayer* l = f.Layer(name);
            // Growth by 3 from (50, 50) spans 47 to 53 on both axes. The selection begins at x 52,
            // so only columns 52 and 53 may fill, 7 rows each; with the seed that makes 15.
            Set(l, NRECT(50, 50, 1, 1), 255);
            FillRect(f.e.CurrentSelect()->img, NRECT(52, 0, 100, 256), uint8_t(255));
            ASSERT_TRUE(EventLayerExtend(f.event, 3, false, nullptr));
            // The grown pixels right of x 52 only; the seed outside stays.
            EXPECT_EQ(Count(l, NRECT(0, 0, 256, 256)), 1 + 2 * 7);
            EXPECT_EQ(At(l, 51, 50), 0);
            EXPECT_NE(At(l, 52, 53), 0);
            EXPECT_NE(At(l, 50, 50), 0);
        }
        ExtendFixture f;
        f.Activate(name);
        CDovidLayer* l = f.Layer(name);
        // The square covers 100 to 119 and the selection ends after x 109. Shrinking by 2 takes
        // columns 100 and 101 and two rows at top and bottom, which leaves 8 x 16. Column 109
        // survives because its unselected neighbours are set and still count.
        Set(l, NRECT(100, 100, 20, 20), 255);
        FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 110, 256), uint8_t(255));
        ASSERT_TRUE(EventLayerShrink(f.event, 2, false, nullptr));
        // Inside, the edge erodes but not toward the unselected half, which is untouched.
        EXPECT_EQ(Count(l, NRECT(100, 100, 10, 20)), 8 * 16);
        EXPECT_EQ(Count(l, NRECT(110, 100, 10, 20)), 10 * 20);
    }
}

TEST(LayerExtend, AUniformSelectionTileCountsAsASelection)
{
    ExtendFixture f;
    f.Activate(L"1bit");
    CDovidLayer* l = f.Layer(L"1bit");
    Set(l, NRECT(127, 200, 1, 1), 1);
    // This selection is one tile set to a single colour, not painted pixel by pixel. Growth by 2
    // from (127, 200) spans x 125 to 129 and y 198 to 202, so (129, 202) is its far corner inside
    // the tile and (126, 200) lies left of it.
    f.e.CurrentSelect()->img.SetTileColor(1, 1, 255);
    ASSERT_TRUE(EventLayerExtend(f.event, 2, false, nullptr));
    EXPECT_EQ(At(l, 126, 200), 0);
    EXPECT_EQ(At(l, 129, 202), 1);
}

TEST(LayerExtend, HomogeniseGivesEveryNonZeroPixelTheValue)
{
    // The value 0 is a valid target too: it erases the pixels that were set.
    for (const int value : {0, 255, 90})
        for (const bool selected : {false, true}) {
            SCOPED_TRACE(std::to_string(value) + (selected ? " selected" : ""));
            ExtendFixture f;
            f.Activate(L"8bit");
            CDovidLayer* l = f.Layer(L"8bit");
            Set(l, NRECT(10, 10, 1, 1), 10);
            Set(l, NRECT(200, 10, 1, 1), 200);
            // Covers the seed at x 10 but not the one at x 200, which must then keep its 200.
            if (selected) FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 128, 128), uint8_t(255));
            const std::string before = f.State();
            ASSERT_TRUE(EventLayerHomogen(f.event, uint8_t(value), nullptr));
            EXPECT_EQ(f.Last(), "Layer (Homogenize)");
            EXPECT_EQ(At(l, 10, 10), value);
            EXPECT_EQ(At(l, 200, 10), selected ? 200 : value);
            EXPECT_EQ(At(l, 11, 10), 0);
            f.Undo();
            EXPECT_EQ(f.State(), before);
        }
}

std::atomic<uint64_t> gClock{0};
uint64_t FastClock()
{
    // Each reading is 1000 later than the one before, so reports that depend on elapsed time come
    // without real waiting. The atomic keeps readings distinct if several threads ask.
    return gClock += 1000;
}
std::atomic<int> gReports{0};
bool Refuse(CCallbackInfo)
{
    ++gReports;
    // Answering false asks the running command to stop.
    return false;
}

TEST(LayerExtend, ACancelLeavesTheLayerAndTheHistoryAlone)
{
    // The clock is static and outlasts this test. The loop uses only EXPECT checks, because a
    // failing ASSERT would return before the reset at the end.
    CCallbackInfo::SetClock(&FastClock);
    for (const bool selected : {false, true})
        for (int command = 0; command < 5; ++command) {
            SCOPED_TRACE(std::to_string(command) + (selected ? " selected" : ""));
            ExtendFixture f;
            f.Activate(L"8bit");
            Set(f.Layer(L"8bit"), NRECT(20, 20, 150, 150), 120);
            if (selected) FillRect(f.e.CurrentSelect()->img, NRECT(0, 0, 200, 200), uint8_t(255));
            const std::string before = f.State();
            gReports = 0;
            bool done = true;
            switch (command) {
            case 0:
                done = EventLayerExtend(f.event, 9, false, &Refuse);
                break;
            case 1:
                done = EventLayerExtend(f.event, 9, true, &Refuse);
                break;
            case 2:
                done = EventLayerShrink(f.event, 9, false, &Refuse);
                break;
            case 3:
                done = EventLayerShrink(f.event, 9, true, &Refuse);
                break;
            default:
                done = EventLayerHomogen(f.event, 255, &Refuse);
                break;
            }
            EXPECT_FALSE(done);
            // At least one report proves that the command got as far as asking and was stopped
            // there, not turned away at the start.
            EXPECT_GE(gReports.load(), 1);
            EXPECT_EQ(f.undo.Count(), 0);
            EXPECT_EQ(f.State(), before);
            EXPECT_FALSE(f.event->Busy());
        }
    CCallbackInfo::SetClock(nullptr);
}

TEST(LayerExtend, OtherKindsAndARunningCommandAreRefused)
{
    ExtendFixture f;
    f.Layer(L"32bit")->Img32().PixelSet(5, 5, TBpp32::FromWord(0xFF000000));
    f.Activate(L"32bit");
    const std::string before = f.State();
    EXPECT_FALSE(EventLayerExtend(f.event, 2, false, nullptr));
    EXPECT_FALSE(EventLayerShrink(f.event, 2, true, nullptr));
    EXPECT_FALSE(EventLayerHomogen(f.event, 255, nullptr));
    f.Activate(L"1bit");
    EXPECT_FALSE(EventLayerHomogen(f.event, 255, nullptr)); // 8 bits only
    f.Activate(L"8bit");
    // Takes the busy state as a running command would. The refused calls must not release it,
    // which the check before EndBusy confirms.
    f.event->TryBusy();
    EXPECT_FALSE(EventLayerExtend(f.event, 2, false, nullptr));
    EXPECT_FALSE(EventLayerHomogen(f.event, 255, nullptr));
    EXPECT_TRUE(f.event->Busy());
    f.event->EndBusy();
    EXPECT_EQ(f.undo.Count(), 0);
    // The first state was taken with this layer active, so it is made active again before the
    // texts are compared.
    f.Activate(L"32bit");
    EXPECT_EQ(f.State(), before);
}

} // namespace
} // namespace vesk::test
