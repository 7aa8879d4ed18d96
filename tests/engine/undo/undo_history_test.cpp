/*
 * Checks the ring that stores the steps: how pushes wrap after 128 slots, drop undone steps and
 * cut old ones by size, and which redo record an undo writes. Steps are made by hand between
 * BeforePush, which gives out the record to fill, and AfterPush, which closes the step.
 * PopUndo(&e) then writes the redo record from the document as it stands, so a change made after
 * AfterPush is what the redo must hold. The size limit is a static of CDovidUndo, so the fixture
 * saves it and puts it back around each of its tests.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/layer_pen.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/pen_fixture.h"

using namespace vesk;

namespace {

// The 64-bit operand matters: products such as 5 * kGiB would overflow in int.
constexpr uint64_t kMiB = uint64_t(1) << 20;
constexpr uint64_t kGiB = uint64_t(1) << 30;

class DovidUndoTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    // Holds a pointer to `e`, so it must be declared after the engine: it is then built later and
    // destroyed earlier.
    CDovidUndo undo{&e};
    int64_t savedCut = 0;

    void SetUp() override
    {
        // Tests change this static limit. Without the saved value, one test's limit would carry
        // over into the next.
        savedCut = CDovidUndo::g_cutSize;
        e.Initialize(300, 200, kLayer32Bpp);
    }
    void TearDown() override { CDovidUndo::g_cutSize = savedCut; }

    // A step that holds `bytes` (a multiple of 64 KiB) of material tiles; tag tells the steps apart.
    void PushSized(uint64_t bytes, int tag)
    {
        CUndoData* d = undo.BeforePush();
        d->type = UNDO_MAT_DELETE;
        d->num0 = tag;
        // One 128 by 128 tile of four-byte pixels takes 65536 bytes, so 2 MiB gives 32 tiles. A
        // remainder would be dropped, hence the multiple asked for above.
        const int tiles = int(bytes / 65536);
        if (tiles > 0) {
            d->materialImage = std::make_unique<CImageTile32>(128 * tiles, 128);
            // Tiles count toward the size only once they are allocated, so each is made
            // explicitly. A failed ASSERT leaves just this helper, before AfterPush is reached.
            for (int c = 0; c < tiles; ++c)
                ASSERT_NE(d->materialImage->AllocTile(c, 0), nullptr);
        }
        undo.AfterPush();
    }
    void PushSmall(int tag)
    {
        CUndoData* d = undo.BeforePush();
        d->type = UNDO_DPI;
        d->num0 = tag;
        // num0 is the old resolution and num1 the new one. The gap of 1000 tells them apart: step
        // 3 has 3 in its undo record and 1003 in its redo record. Such a step adds nothing to
        // Size.
        d->num1 = tag + 1000;
        undo.AfterPush();
    }
    // A step of the active layer's pixels in the rectangle, as a brush stroke records it.
    void PushRect32(const NRECT& r, TBpp32 paintAfter)
    {
        CUndoData* d = undo.BeforePush();
        d->type = UNDO_RECT_32;
        d->num0 = e.ActiveIndex();
        d->rect = r;
        d->packed32 = std::make_unique<CImageTilePacked32>(undo.Compress());
        // The pixels must be packed before the loop below paints over them.
        ASSERT_TRUE(d->packed32->Encode(e.ActiveLayer()->Img32(), &r, true));
        undo.AfterPush();
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                e.ActiveLayer()->Img32().PixelSet(x, y, paintAfter);
    }
    // Every slot outside the held steps is empty, and Size is what the held ones take.
    void ExpectOnlyHeldSlots()
    {
        // Undone steps still count as held until they are dropped, so their redo records belong to
        // this sum.
        uint64_t held = 0;
        std::vector<bool> isHeld(CDovidUndo::kSlots, false);
        for (int i = 0; i < undo.Count(); ++i) {
            // Walks back from the newest step. kSlots is added to keep the value from going
            // negative: with the head at 1 and i = 1 the result is slot 127.
            const int slot = (undo.Head() - 1 - i + CDovidUndo::kSlots) % CDovidUndo::kSlots;
            isHeld[size_t(slot)] = true;
            held += undo.DataUndo(slot)->Size() + undo.DataRedo(slot)->Size();
        }
        for (int s = 0; s < CDovidUndo::kSlots; ++s) {
            if (isHeld[size_t(s)]) continue;
            EXPECT_EQ(undo.DataUndo(s)->type, 0) << s;
            EXPECT_EQ(undo.DataRedo(s)->type, 0) << s;
            EXPECT_EQ(undo.DataUndo(s)->Size() + undo.DataRedo(s)->Size(), 0u) << s;
        }
        EXPECT_EQ(undo.Size(), held);
    }
};

} // namespace

TEST_F(DovidUndoTest, NewHistoryAndTheCutIndex)
{
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_EQ(undo.NextUndo(), nullptr);
    EXPECT_EQ(undo.NextRedo(), nullptr);
    EXPECT_EQ(undo.PopUndo(&e), nullptr);
    EXPECT_EQ(undo.PopRedo(), nullptr);
    // The serial starts at 1, so after n pushes it is n + 1.
    EXPECT_EQ(undo.Serial(), 1);
    EXPECT_EQ(undo.Compress(), 2);
    EXPECT_EQ(undo.Size(), 0u);

    // The limit is 64 MiB doubled `index` times, with the index held between 0 and 3: -1 acts as 0
    // and 7 acts as 3.
    const std::pair<int, int64_t> table[] = {
        {-1, 64 * kMiB}, {0, 64 * kMiB}, {1, 128 * kMiB}, {3, 512 * kMiB}, {7, 512 * kMiB}};
    for (const auto& [index, bytes] : table) {
        CDovidUndo::SetCutIndex(index);
        EXPECT_EQ(CDovidUndo::g_cutSize.load(), bytes) << index;
    }
}

TEST_F(DovidUndoTest, PushesWrapAfter128Steps)
{
    const uint64_t id = e.EditID();
    for (int i = 0; i < 129; ++i)
        PushSmall(i);
    EXPECT_EQ(undo.Count(), 128);
    // 129 pushes into 128 slots leave the head at 129 - 128 = 1.
    EXPECT_EQ(undo.Head(), 1);
    EXPECT_EQ(undo.Undone(), 0);
    EXPECT_EQ(undo.Serial(), 130);
    EXPECT_EQ(undo.EditCount(), 129);
    EXPECT_EQ(e.EditID(), id + 129);
    // The 129th step took the slot of the first.
    EXPECT_EQ(undo.DataUndo(0)->num0, 128);
    EXPECT_EQ(undo.DataUndo(1)->num0, 1);
    ASSERT_NE(undo.NextUndo(), nullptr);
    EXPECT_EQ(undo.NextUndo()->num0, 128);

    // Every step can be undone once, the oldest surviving one last.
    int popped = 0;
    int last = -1;
    // PopUndo returns null once nothing is left to undo, which ends the loop.
    while (CUndoData* d = undo.PopUndo(&e)) {
        last = d->num0;
        ++popped;
    }
    EXPECT_EQ(popped, 128);
    EXPECT_EQ(last, 1);
    // Undone counts downwards, one for each step taken back.
    EXPECT_EQ(undo.Undone(), -128);
    EXPECT_FALSE(undo.CanUndo());
    EXPECT_TRUE(undo.CanRedo());
    ASSERT_NE(undo.NextRedo(), nullptr);
    // The redo record of a resolution step restores the resolution the step set.
    EXPECT_EQ(undo.NextRedo()->num0, 1001);
    EXPECT_EQ(undo.PopRedo()->type, UNDO_DPI);
}

TEST_F(DovidUndoTest, PushAfterTwoUndosDropsAndFreesThem)
{
    for (int i = 0; i < 3; ++i)
        PushSized(2 * 65536, i);
    ASSERT_EQ(undo.Count(), 3);
    const uint64_t before = undo.Size();
    EXPECT_EQ(before, 3 * 2 * 65536u);
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    EXPECT_TRUE(undo.CanRedo());
    // Three pushes less two undos leave one edit.
    EXPECT_EQ(undo.EditCount(), 1);

    PushSmall(9);
    // The two undone steps are dropped and the new one takes the first freed slot: 3 - 2 + 1 = 2
    // steps, with the head at 2.
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.Head(), 2);
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_EQ(undo.NextUndo()->num0, 9);
    // What remains is the two tiles of the first step, as the small step counts nothing.
    EXPECT_EQ(undo.Size(), 2 * 65536u);
    ExpectOnlyHeldSlots();
}

TEST_F(DovidUndoTest, CutBySizeKeepsTheNewestStepsWithinTheLimit)
{
    // Both limits in this test are set directly, because 1 MiB is below the smallest value
    // SetCutIndex gives.
    CDovidUndo::g_cutSize = int64_t(64 * kMiB);
    PushSized(40 * kMiB, 0);
    PushSized(20 * kMiB, 1);
    PushSized(10 * kMiB, 2);
    // Newest first 10, 20, 40 MiB: the third crosses 64 MiB and goes with everything older.
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.NextUndo()->num0, 2);
    // 10 + 20 MiB fit in 64, while adding 40 would make 70.
    EXPECT_EQ(undo.Size(), 30 * kMiB);
    ExpectOnlyHeldSlots();

    // A limit below the newest step alone keeps exactly that step.
    CDovidUndo::g_cutSize = int64_t(kMiB);
    PushSized(2 * kMiB, 3);
    // The newest step stays even though its 2 MiB exceed the limit, so the last edit can still be
    // undone.
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_EQ(undo.NextUndo()->num0, 3);
    ExpectOnlyHeldSlots();
}

TEST(DovidUndo, KeptStepsSumsInSixtyFourBits)
{
    struct TCase
    {
        std::vector<uint64_t> sizes; // newest first
        uint64_t limit;
        int kept;
    };
    // Sizes add up from the newest step. With a 4 GiB limit, 1 + 2 GiB fit and another 2 make 5,
    // so two steps stay; in 32 bits that 5 would wrap to 1 and pass. A first step larger than the
    // limit still counts as one kept.
    const TCase cases[] = {
        {{10 * kMiB, 20 * kMiB, 40 * kMiB}, 64 * kMiB, 2},
        {{100 * kMiB}, 64 * kMiB, 1},
        {{10 * kMiB, 20 * kMiB}, 64 * kMiB, 2},
        // A 32-bit sum would wrap past 4 GiB and keep everything.
        {{3 * kGiB, 3 * kGiB, kMiB}, 512 * kMiB, 1},
        {{kGiB, 2 * kGiB, 2 * kGiB}, 4 * kGiB, 2},
        {{2 * kGiB + 1, kMiB}, 5 * kGiB, 2},
        {{5 * kGiB}, 512 * kMiB, 1},
    };
    for (const TCase& c : cases) {
        // KeptSteps asks for sizes by age through the callback, with 0 as the newest, so it can be
        // tested without a history.
        const int kept =
            CDovidUndo::KeptSteps(int(c.sizes.size()), c.limit, [&](int i) { return c.sizes[size_t(i)]; });
        EXPECT_EQ(kept, c.kept) << c.sizes[0] << " limit " << c.limit;
    }
}

TEST_F(DovidUndoTest, PopUndoThenPopRedoRestoresTheRing)
{
    for (int i = 0; i < 4; ++i)
        PushSmall(i);
    const int count = undo.Count(), head = undo.Head(), edits = undo.EditCount();
    const int64_t serial = undo.Serial();
    const uint64_t id = e.EditID();
    CUndoData* u = undo.PopUndo(&e);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->num0, 3);
    // Undo takes the edit ID back by one and redo returns it, so the ID follows the document's
    // state.
    EXPECT_EQ(e.EditID(), id - 1);
    CUndoData* r = undo.PopRedo();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, UNDO_DPI);
    EXPECT_EQ(r->num0, 1003);
    EXPECT_EQ(undo.Count(), count);
    EXPECT_EQ(undo.Head(), head);
    EXPECT_EQ(undo.Undone(), 0);
    // The serial goes up for the undo and again for the redo, unlike the edit count and edit ID,
    // which return to their former values.
    EXPECT_EQ(undo.Serial(), serial + 2);
    EXPECT_EQ(undo.EditCount(), edits);
    EXPECT_EQ(e.EditID(), id);
    // The undo record of the slot stays for the next undo.
    EXPECT_EQ(undo.NextUndo(), u);
}

TEST_F(DovidUndoTest, RedoRecordsHoldTheCurrentPixelsAndDroppingThemFreesThem)
{
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000), blue = TBpp32::FromWord(0xFF0000FF);
    // The rectangles start on tile corners and do not overlap, so each step concerns a tile of its
    // own.
    PushRect32(NRECT(0, 0, 128, 128), red);
    PushRect32(NRECT(128, 0, 128, 128), blue);
    PushRect32(NRECT(0, 128, 128, 64), red);
    const uint64_t heldBefore = undo.Size();

    CUndoData* u = undo.PopUndo(&e);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(u->type, UNDO_RECT_32);
    ASSERT_NE(undo.NextRedo(), nullptr);
    const CUndoData* r = undo.NextRedo();
    ASSERT_NE(r->packed32, nullptr);
    EXPECT_FALSE(undo.RedoIncomplete());
    // The redo record packed the pixels as the step left them.
    CImageTile32 check(300, 200);
    ASSERT_TRUE(r->packed32->Decode(check));
    // This pixel lies in the third rectangle. The redo record must hold the red painted after the
    // push, and the undo record below the blank pixel from before it.
    EXPECT_EQ(check.PixelGet(5, 130), red);
    ASSERT_TRUE(u->packed32->Decode(check));
    EXPECT_EQ(check.PixelGet(5, 130), TBpp32());
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    // Each of the two undone steps now holds a redo record besides its undo record, so the total
    // has grown.
    EXPECT_GT(undo.Size(), heldBefore);
    ExpectOnlyHeldSlots();

    // Dropping the undone steps gives their memory back at once.
    undo.DropUndone();
    EXPECT_EQ(undo.Count(), 1);
    EXPECT_FALSE(undo.CanRedo());
    ExpectOnlyHeldSlots();
    // One of the three steps is left, so the total is now below what it was before the undos.
    EXPECT_LT(undo.Size(), heldBefore);

    // The same through a push after an undo.
    PushRect32(NRECT(0, 0, 300, 200), blue);
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    const uint64_t withRedo = undo.Size();
    PushSmall(5);
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_LT(undo.Size(), withRedo);
    ExpectOnlyHeldSlots();

    const int64_t serial = undo.Serial();
    const int edits = undo.EditCount();
    // Nothing is undone after the push above, so this call must change nothing.
    undo.DropUndone();
    EXPECT_EQ(undo.Count(), 2);
    EXPECT_EQ(undo.Serial(), serial);
    EXPECT_EQ(undo.EditCount(), edits);
}

TEST_F(DovidUndoTest, SelectionRedoKeepsTheSelectionsOwnType)
{
    CDovidSelect* sel = e.CurrentSelect();
    ASSERT_NE(sel, nullptr);
    struct TCase
    {
        const char* name;
        int type;
    };
    const TCase cases[] = {
        {"all", CDovidSelect::TypeAll}, {"free", CDovidSelect::TypeFree}, {"none", CDovidSelect::TypeNone}};
    for (const TCase& c : cases) {
        // Empties the selection for each case, so that the undo record always describes an empty
        // one.
        sel->Clear();
        CUndoData* d = undo.BeforePush();
        d->type = UNDO_RECT_S;
        d->num0 = 0;
        d->rect = NRECT(0, 0, e.Width(), e.Height());
        d->selectType = sel->type;
        d->packed8 = std::make_unique<CImageTilePacked8>(undo.Compress());
        ASSERT_TRUE(d->packed8->Encode(sel->img, &d->rect, true));
        undo.AfterPush();
        if (c.type == CDovidSelect::TypeAll) {
            sel->img.Fill(TBpp8(255));
            sel->OnUpdateFill();
        } else if (c.type == CDovidSelect::TypeFree) {
            sel->img.PixelSet(10, 10, 255);
            sel->OnUpdate();
        }
        // Set after the update calls, so the type is the case's own whatever they may have left in
        // it.
        sel->type = c.type;

        ASSERT_NE(undo.PopUndo(&e), nullptr) << c.name;
        const CUndoData* r = undo.NextRedo();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->selectType, c.type) << c.name;
        ASSERT_NE(r->packed8, nullptr) << c.name;
        CImageTile8 back(e.Width(), e.Height());
        ASSERT_TRUE(r->packed8->Decode(back)) << c.name;
        // Two pixels tell the cases apart: (10, 10) is set for "all" and "free", (200, 150) just
        // for "all".
        EXPECT_EQ(back.PixelGet(10, 10), c.type == CDovidSelect::TypeNone ? 0 : 255) << c.name;
        EXPECT_EQ(back.PixelGet(200, 150), c.type == CDovidSelect::TypeAll ? 255 : 0) << c.name;
        // Redoes the step so that the next case begins with nothing undone.
        EXPECT_EQ(undo.PopRedo(), r);
    }
}

TEST_F(DovidUndoTest, LayerStepsSnapshotTheLayerForRedo)
{
    CDovidLayer* layer = e.ActiveLayer();
    CUndoData* d = undo.BeforePush();
    d->type = UNDO_LAYER;
    d->num0 = e.ActiveIndex();
    d->layerPacked = std::make_unique<CDovidLayerPacked>();
    ASSERT_TRUE(d->layerPacked->Encode(layer, &e));
    undo.AfterPush();
    // Changes the layer after its snapshot, so the layer undone below differs from the recorded
    // one.
    layer->Img32().PixelSet(7, 7, TBpp32::FromWord(0xFF00FF00));

    ASSERT_NE(undo.PopUndo(&e), nullptr);
    const CUndoData* r = undo.NextRedo();
    ASSERT_NE(r->layerPacked, nullptr);
    EXPECT_FALSE(r->layerPacked->Empty());
    EXPECT_GT(r->Size(), 0u);

    // Clear gives every byte back and starts over; the serial keeps counting.
    const int64_t serial = undo.Serial();
    // Slots and counts start over while the serial does not, so a value seen before Clear is not
    // handed out again by starting from 1.
    undo.Clear();
    EXPECT_EQ(undo.Size(), 0u);
    EXPECT_EQ(undo.Count(), 0);
    EXPECT_EQ(undo.EditCount(), 0);
    EXPECT_EQ(undo.Serial(), serial);
}

using vesk::test::AddPenLayerWithStrokes;

TEST_F(DovidUndoTest, PenStepRedoKeepsThePixelsOfItsDepthAndACopyOfTheNewestStroke)
{
    const TBpp32 ink = TBpp32::FromWord(0xFF203040);
    const TBpp64 ink64 = Bpp64(ink);
    for (const int type : {int(UNDO_PEN_32), int(UNDO_PEN_64)}) {
        undo.Clear();
        CBrushInfo brush;
        CDovidLayer* layer = AddPenLayerWithStrokes(e, brush);
        ASSERT_NE(layer, nullptr);
        const int index = e.ActiveIndex();
        ASSERT_EQ(e.LayerAt(index), layer);
        // The 64-bit image gets the canvas size so that the stroke below can be painted in both
        // depths.
        layer->Img64().Resize(e.Width(), e.Height());
        const NRECT r(0, 0, 256, 128);

        CUndoData* d = undo.BeforePush();
        // The undo record gets no pixels here. Type, layer index and rectangle are enough for
        // PopUndo to write the redo record being tested.
        d->type = type;
        d->num0 = index;
        d->rect = r;
        undo.AfterPush();
        // The stroke lands after the step was captured.
        layer->Img32().PixelSet(40, 20, ink);
        vesk::test::Paint(layer->Img64(), 40, 20, 1, 1, ink64);

        ASSERT_NE(undo.PopUndo(&e), nullptr) << type;
        EXPECT_FALSE(undo.RedoIncomplete());
        const CUndoData* redo = undo.NextRedo();
        ASSERT_NE(redo, nullptr);
        CImageTile32 back32(e.Width(), e.Height());
        CImageTile64 back64(e.Width(), e.Height());
        if (type == UNDO_PEN_32) {
            ASSERT_NE(redo->packed32, nullptr);
            // Both images were painted, but the step's type decides which depth is packed; the
            // other must stay empty.
            EXPECT_EQ(redo->packed64, nullptr);
            ASSERT_TRUE(redo->packed32->Decode(back32));
            EXPECT_EQ(back32.PixelGet(40, 20), ink);
            EXPECT_EQ(redo->Size(), redo->packed32->Size()); // the stroke copy counts nothing
        } else {
            ASSERT_NE(redo->packed64, nullptr);
            EXPECT_EQ(redo->packed32, nullptr);
            ASSERT_TRUE(redo->packed64->Decode(back64));
            EXPECT_EQ(back64.PixelGet(40, 20), ink64);
            EXPECT_EQ(redo->Size(), redo->packed64->Size());
        }

        ASSERT_NE(redo->penObject, nullptr);
        const CPenObject& copy = *redo->penObject;
        ASSERT_EQ(copy.Points().size(), 2u);
        EXPECT_EQ(copy.Points()[1].x, 250.0);
        // The copy refers only to itself: the layer's strokes can go and it stays whole.
        layer->Pen().objects.clear();
        brush.SetSize(40, true);
        // The copied stroke must refer to the brush stored beside it. Had it kept pointing to
        // `brush`, the size would now read 40 instead of 6.
        EXPECT_EQ(copy.stroke.Info(), &copy.brush);
        EXPECT_DOUBLE_EQ(copy.brush.Size(), 6);
        EXPECT_EQ(undo.PopRedo(), redo);
        // Dropping the undone step frees its records (the layer has no stroke left to copy now).
        ASSERT_NE(undo.PopUndo(&e), nullptr);
        // This second undo writes the redo record anew. The layer has no stroke by now, so the
        // former copy must not survive in it.
        EXPECT_EQ(undo.NextRedo()->penObject, nullptr);
        EXPECT_GT(undo.Size(), 0u);
        undo.DropUndone();
        // Slot 0 is right for both depths, because Clear at the top of the loop starts the ring
        // over.
        EXPECT_EQ(undo.DataRedo(0)->penObject, nullptr);
        EXPECT_EQ(undo.Size(), 0u);
    }
}

TEST_F(DovidUndoTest, PenStepOnALayerWithoutStrokesKeepsOnlyPixels)
{
    int index = -1;
    ASSERT_NE(e.AddLayerPen(false, false, &index), nullptr);
    CUndoData* d = undo.BeforePush();
    d->type = UNDO_PEN_32;
    d->num0 = index;
    d->rect = NRECT(0, 0, 64, 64);
    undo.AfterPush();
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    ASSERT_NE(undo.NextRedo()->packed32, nullptr);
    // Having no stroke to copy is a normal case: the redo record has its pixels and counts as
    // complete.
    EXPECT_EQ(undo.NextRedo()->penObject, nullptr);
    EXPECT_FALSE(undo.RedoIncomplete());
}

TEST_F(DovidUndoTest, LiquifyStepsKeepTheDisplacementMapInTheirRectangle)
{
    CDovidBrushDensity* density = e.Density();
    ASSERT_NE(density, nullptr);
    ASSERT_EQ(density->liqA.width, e.Width());
    const TBpp64 before = TBpp64::FromWord(0x0000000100020003u);
    const TBpp64 after = TBpp64::FromWord(0x0004000500060007u);
    const NRECT r(0, 0, 100, 100); // the tile at (0, 0) only
    for (const int type : {int(UNDO_LAYER_LIQUIFY), int(UNDO_LAYER_LIQUIFY_DONE)}) {
        undo.Clear();
        // The map belongs to the engine and outlives the loop pass, so the previous kind's values
        // are wiped first.
        density->liqA.Clear();
        vesk::test::Paint(density->liqA, 10, 10, 1, 1, before);
        CUndoData* d = undo.BeforePush();
        d->type = type;
        d->num0 = e.ActiveIndex();
        d->list = {e.ActiveIndex()};
        d->rect = r;
        d->packed64 = std::make_unique<CImageTilePacked64>(undo.Compress());
        ASSERT_TRUE(d->packed64->Encode(density->liqA, &r, true));
        // The finishing kind also stores the pixels of the listed layers, so its record carries
        // two packed parts.
        if (type == UNDO_LAYER_LIQUIFY_DONE) {
            d->enginePacked = std::make_unique<CDovidEnginePacked>();
            ASSERT_TRUE(d->enginePacked->EncodeIndexedRect(&e, {e.ActiveIndex()}, r, true));
        }
        undo.AfterPush();
        // The liquify dab moved on: the map changed inside and outside the step's rectangle.
        vesk::test::Paint(density->liqA, 10, 10, 1, 1, after);
        // This pixel lies in tile (1, 1), while the step's rectangle ends at 99 and needs tile (0,
        // 0) alone. The redo record must therefore not contain it.
        vesk::test::Paint(density->liqA, 200, 150, 1, 1, after);

        CUndoData* u = undo.PopUndo(&e);
        ASSERT_NE(u, nullptr) << type;
        EXPECT_FALSE(undo.RedoIncomplete());
        const CUndoData* redo = undo.NextRedo();
        ASSERT_NE(redo->packed64, nullptr) << type;
        // The layer list and index have to be carried over to the redo record, or redo would not
        // know which layers it concerns.
        EXPECT_EQ(redo->list, d->list);
        EXPECT_EQ(redo->num0, d->num0);
        CImageTile64 back(e.Width(), e.Height());
        ASSERT_TRUE(redo->packed64->Decode(back));
        EXPECT_EQ(back.PixelGet(10, 10), after) << type;
        EXPECT_EQ(back.PixelGet(200, 150), TBpp64()) << type; // outside the rectangle's tiles
        ASSERT_TRUE(u->packed64->Decode(back));
        EXPECT_EQ(back.PixelGet(10, 10), before);

        // Adds up the parts this kind should hold, so data that was packed but not counted would
        // show as a difference.
        uint64_t expected = redo->packed64->Size();
        if (type == UNDO_LAYER_LIQUIFY_DONE) {
            ASSERT_NE(redo->enginePacked, nullptr);
            expected += redo->enginePacked->Size();
        } else {
            EXPECT_EQ(redo->enginePacked, nullptr);
        }
        EXPECT_EQ(redo->Size(), expected);
        EXPECT_EQ(undo.Size(), u->Size() + redo->Size());
    }
}

TEST_F(DovidUndoTest, MaterialMoveRedoReadsTheCurrentPlacementByKind)
{
    CDovidLayer* layer = e.ActiveLayer();
    CDovidLayerOverlay& overlay = layer->Overlay();
    for (int kind = 0; kind < 3; ++kind) {
        auto item = std::make_unique<CDovidLayerOverlayData>();
        // Items are appended in the order of their kinds, so one number serves as both kind and
        // item index. The loop below uses it for num1 and num2.
        item->Kind = kind;
        ASSERT_TRUE(overlay.Append(std::move(item)));
    }
    const std::vector<CVector2<double>> poly = {{1, 2}, {30, 4}, {15, 40}};
    for (int kind = 0; kind < 3; ++kind) {
        CUndoData* d = undo.BeforePush();
        d->type = UNDO_MAT_MOVE;
        d->num0 = e.ActiveIndex();
        d->num1 = kind;
        d->num2 = kind;
        undo.AfterPush();
        // The move puts the item somewhere new after the step was captured.
        CDovidLayerOverlayData* it = overlay.Item(kind);
        if (kind == CDovidLayerOverlayData::kImage) it->SetImagePos(11.5, 12.5, 2, 3, 0.25);
        if (kind == CDovidLayerOverlayData::kFrameRect) it->SetFrameRectPos(5, 6, 70, 80, 4);
        if (kind == CDovidLayerOverlayData::kFramePoly) it->SetFramePolyPos(poly, 3);
        it->prop.Color = TBpp32::FromWord(0xFF112233);

        ASSERT_NE(undo.PopUndo(&e), nullptr);
        EXPECT_FALSE(undo.RedoIncomplete());
        const CUndoData* r = undo.NextRedo();
        EXPECT_EQ(uint32_t(r->frameColor), 0xFF112233u) << kind;
        // The five numbers hold the setter's arguments in their order, for images and rectangle
        // frames alike.
        const std::vector<double> reals = {r->real0, r->real1, r->real2, r->real3, r->real4};
        if (kind == CDovidLayerOverlayData::kImage) {
            EXPECT_EQ(reals, (std::vector<double>{11.5, 12.5, 2, 3, 0.25}));
        } else if (kind == CDovidLayerOverlayData::kFrameRect) {
            EXPECT_EQ(reals, (std::vector<double>{5, 6, 70, 80, 4}));
        } else {
            // A polygon has no fixed number of values, so its points go into a list and real0
            // holds the last setter argument, 3.
            EXPECT_EQ(r->points, poly);
            EXPECT_EQ(r->real0, 3);
        }
        ASSERT_NE(undo.PopRedo(), nullptr);
    }
    // A material that is not there leaves no half-made redo record.
    CUndoData* d = undo.BeforePush();
    d->type = UNDO_MAT_MOVE;
    d->num0 = e.ActiveIndex();
    // Items 0 to 2 exist, so index 7 finds nothing.
    d->num1 = 7;
    undo.AfterPush();
    // The undo itself still succeeds. The missing item shows in RedoIncomplete and in a redo
    // record left at type 0, an empty step.
    ASSERT_NE(undo.PopUndo(&e), nullptr);
    EXPECT_TRUE(undo.RedoIncomplete());
    EXPECT_EQ(undo.NextRedo()->type, 0);
}
