// What an open takes for the layers a file declares, before it makes them, against what they really take.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/document/canvas_grid.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_grid.h"
#include "formats/native/open_meter.h"

namespace vesk {
namespace {

// ThreadSanitizer's allocator rounds each block up to size classes of its own, which the smaller grids of a
// smaller canvas show as a few percent more than the blocks asked for.
#if defined(__SANITIZE_THREAD__)
constexpr double kTakenAtLeast = 0.90;
#else
constexpr double kTakenAtLeast = 0.95;
#endif

// What the meter takes for what is made against what making it cost: within a few percent either way.
void ExpectTakenFor(const char* what, uint64_t taken, double cost)
{
    SCOPED_TRACE(what);
    EXPECT_GT(double(taken), kTakenAtLeast * cost);
    EXPECT_LT(double(taken), 1.05 * cost);
}

// The largest canvas, and one of part tiles wider than high.
const struct
{
    int width, height;
} kSizes[] = {{32760, 32760}, {20000, 9000}};

// An empty layer or mask of a large canvas is taken from the budget for what it really costs once made
// (the grids of all its images and pyramids), within a few percent: less would let through a file that
// cannot fit, more would refuse one that fits.
TEST(OpenMeter, AnEmptyLayerOrMaskIsTakenForWhatItReallyCosts)
{
    for (const auto& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        CDovidEngineParam param;
        CDovidEngine doc(param);
        doc.Initialize(s.width, s.height, kLayer32Bpp);
        const uint64_t before = NOpenMemoryInUse();
        CDovidLayer* layer = doc.AddLayer32(false, false);
        ASSERT_NE(layer, nullptr);
        const double layerCost = double(NOpenMemoryInUse() - before);
        ExpectTakenFor("layer", NLayerGridBytes(s.width, s.height), layerCost);

        const uint64_t beforeMask = NOpenMemoryInUse();
        CDovidLayerMask* mask = layer->CreateMask();
        ASSERT_NE(mask, nullptr);
        mask->Resize(s.width, s.height);
        const double maskCost = double(NOpenMemoryInUse() - beforeMask);
        ExpectTakenFor("mask", NMaskGridBytes(s.width, s.height), maskCost);
    }
}

// An empty document of a canvas is taken from the budget for what its own images take once made, within a
// few percent.
TEST(OpenMeter, TheCanvasIsTakenForWhatItReallyCosts)
{
    for (const auto& s : kSizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        CDovidEngineParam param;
        CDovidEngine doc(param);
        const uint64_t before = NOpenMemoryInUse();
        doc.Initialize(s.width, s.height);
        const double cost = double(NOpenMemoryInUse() - before);
        ExpectTakenFor("canvas", NCanvasGridBytes(s.width, s.height), cost);
    }
}

// A pixel entry's painted tiles are taken a band ahead of what it keeps, at its depth's tile bytes: the first
// band before a tile is made, what is kept and the next band after each band (never past what the entry
// declares), and once done what it kept, which counts as kept; a band the budget cannot hold is refused
// taking nothing more, and an entry decoded without bands is taken whole.
TEST(OpenMeter, AnEntryIsTakenABandAheadOfWhatItKeepsAtItsDepth)
{
    for (const int depth : {1, 8, 16, 32, 64}) {
        SCOPED_TRACE(depth);
        const uint64_t tile = uint64_t(128) * 128 * uint64_t(depth) / 8;
        const uint64_t band = NBandTiles(depth);
        // A band covers the decoder's window of about 16 MB.
        EXPECT_GE(band * tile, uint64_t(16) << 20);
        const uint64_t declared = 3 * band;
        COpenBudget budget(uint64_t(1) << 40);
        CBudgetMeter meter(budget);
        {
            CEntryTake take(meter, declared, band, depth);
            EXPECT_EQ(budget.Used(), band * tile);
            take.From(10); // tiles the image held before, not the entry's
            ASSERT_TRUE(take.Band(10 + band / 2));
            EXPECT_EQ(budget.Used(), (band / 2 + band) * tile);
            ASSERT_TRUE(take.Band(10 + 5 * band / 2));
            EXPECT_EQ(budget.Used(), declared * tile);
            ASSERT_TRUE(take.Done(10 + 2 * band));
            EXPECT_EQ(budget.Used(), 2 * band * tile);
            EXPECT_EQ(meter.Kept(), 2 * band * tile);
        }

        COpenBudget tight(band * tile + band * tile / 2);
        CBudgetMeter tightMeter(tight);
        CEntryTake take(tightMeter, declared, band, depth);
        take.From(0);
        EXPECT_FALSE(take.Band(band));
        EXPECT_EQ(tight.Used(), band * tile);
        EXPECT_TRUE(tight.Refused());

        COpenBudget rows(uint64_t(1) << 40);
        CBudgetMeter rowsMeter(rows);
        const CEntryTake whole(rowsMeter, declared, declared, depth);
        EXPECT_EQ(rows.Used(), declared * tile);
    }
}

// A refused open names the need it counted, whether the budget refused what was asked or the open counted
// its need after the room ran out: a byte or half a MB past what is free, or well past it, as it is, never
// raised to what is free. A count that fits what was free (the allocator refused first) stays within it,
// so that the words say the memory ran out instead of a need just past what was free.
TEST(OpenMeter, ARefusalNamesTheNeedItCountedWhateverTheRoom)
{
    constexpr uint64_t kMB = uint64_t(1) << 20;
    const struct
    {
        uint64_t available, needed;
    } cases[] = {
        {100 * kMB, 100 * kMB + 1},
        {100 * kMB + kMB / 2, 100 * kMB + kMB / 2 + 1},
        {100 * kMB, 300 * kMB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.available) + " free, " + std::to_string(c.needed) + " needed");
        COpenBudget asked(c.available);
        CBudgetMeter askedMeter(asked);
        EXPECT_THROW(askedMeter.Take(c.needed), TOverBudget);
        COpenBudget counted(c.available);
        CBudgetMeter countedMeter(counted);
        countedMeter.Exhausted();
        countedMeter.RefuseNeeding(c.needed);
        for (const COpenBudget* b : {&asked, &counted}) {
            EXPECT_TRUE(b->Refused());
            EXPECT_EQ(b->Needed(), c.needed);
        }
    }
    for (const uint64_t count : {uint64_t(1), 40 * kMB, 100 * kMB}) {
        COpenBudget room(100 * kMB);
        CBudgetMeter meter(room);
        meter.Exhausted();
        meter.RefuseNeeding(count);
        EXPECT_TRUE(room.Refused());
        EXPECT_EQ(room.Needed(), count);
        EXPECT_LE(room.Needed(), room.Available());
    }
    // The allocator refused with nothing counted after it: the need is what was taken, within what was free.
    COpenBudget room(100 * kMB);
    CBudgetMeter meter(room);
    meter.Take(30 * kMB);
    meter.Exhausted();
    EXPECT_TRUE(room.Refused());
    EXPECT_EQ(room.Needed(), 30 * kMB);
}

} // namespace
} // namespace vesk
