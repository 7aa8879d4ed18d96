/*
 * Pushes undo steps onto a CDovidUndo history and reads the newest slot back to check its type,
 * its numbers and the data it packed. The fixture gives the tests a 300 by 200 document, its
 * history and helpers to reach the newest step or add layers. Pixel and layer tests go further:
 * they overwrite the source after the push and decode the step into it, so a wrong or shared copy
 * shows up as a wrong pixel. Value pushes run from tables of push, expected type and check. The
 * last test refuses memory at one allocation after another and expects an empty step and a false
 * return until the push gets through.
 */
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/layer/layer_overlay.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "engine/undo/undo_history.h"
#include "tests/engine/support/paint.h"
#include "tests/support/alloc_refusal.h"

using namespace vesk;

namespace {

// The allocation numbered n (from 0) on this thread fails while the guard lives.
struct FailAllocation
{
    // With n = 0 the first allocation is refused, with n = 3 three succeed and the fourth fails.
    // The count starts here, so the guard has to be built directly before the call under test.
    explicit FailAllocation(long n) { vesk::test::RefuseAllocationAfter(n); }
    // Passing -1 turns refusal off, so allocations made after the scope, such as those of test
    // messages, succeed again.
    ~FailAllocation() { vesk::test::RefuseAllocationAfter(-1); }
};

// The members are built in the order declared: the engine needs param and the history needs the
// engine's address, so reordering them would hand over objects that do not exist yet.
class UndoPushTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidUndo undo{&e};

    // Passing a layer kind makes Initialize create a first layer, which the tests reach as
    // LayerAt(0) with 32-bit pixels. Without the kind the document starts with no layers, as the
    // layer order test relies on.
    void SetUp() override { e.Initialize(300, 200, kLayer32Bpp); }

    // Refers to the slot itself, not to a copy, so a reference taken before further pushes still
    // shows that older step as long as its slot is not cleared or reused.
    const CUndoData& Newest() const
    {
        // Head is one past the newest step in a ring. Adding kSlots before the subtraction keeps
        // the index from going negative: with Head at 0 the newest step is in slot kSlots - 1.
        return *undo.DataUndo((undo.Head() + CDovidUndo::kSlots - 1) % CDovidUndo::kSlots);
    }

    // One undone step, so that a push that records nothing can be seen to keep it redoable.
    void LeaveOneUndone()
    {
        // A failing ASSERT leaves this helper but not the test that called it, so the test would
        // carry on without its undone step.
        ASSERT_TRUE(undo.PushUndoDpi(300, 600, "dpi"));
        ASSERT_NE(undo.PopUndo(&e), nullptr);
        ASSERT_TRUE(undo.CanRedo());
    }

    // New layers go on top in these tests: the first one added to the fixture's document gets
    // index 1, the next index 2. The tests write those indexes as plain numbers.
    CDovidLayer* Add(TLayerType kind)
    {
        CDovidLayer* l = nullptr;
        switch (kind) {
        case kLayer1Bpp:
            l = e.AddLayer1(false, false);
            break;
        case kLayer8Bpp:
            l = e.AddLayer8(false, false, 0);
            break;
        case kLayer64Bpp:
            l = e.AddLayer64(false, false);
            break;
        case kLayerFolder:
            l = e.AddLayerFolder(false, false);
            break;
        case kLayerVector:
            l = e.AddLayerVector(false, false);
            break;
        case kLayerPen:
            l = e.AddLayerPen(false, false);
            break;
        // A kind without a case above, kLayer32Bpp included, ends up as a 32-bit layer.
        default:
            l = e.AddLayer32(false, false);
            break;
        }
        // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a
        // function that returns void.
        EXPECT_NE(l, nullptr);
        return l;
    }
};

// Paints value a into the image, pushes it, paints b over everything, then restores the packed set: the
// tiles the push kept (columns 0 and 1 of row 0) hold a's pattern again, the rest keeps b.
template <class TImage, class TPacked>
void ExpectRectRoundTrip(TImage& img, typename TImage::P a, typename TImage::P b, const TPacked* packed,
                         uint32_t tiles)
{
    // Decode below is called through this pointer, so a null one must end the helper here.
    ASSERT_NE(packed, nullptr);
    ASSERT_TRUE(packed->Valid());
    EXPECT_EQ(packed->Count(), tiles);
    // Painting over the whole image makes the source differ from the packed copy; without it the
    // checks below could pass even if Decode wrote nothing.
    test::Paint(img, 0, 0, img.width, img.height, b);
    ASSERT_TRUE(packed->Decode(img));
    // Three pixels tell three tiles apart. (20, 20) lies in the painted square of tile (0, 0).
    // (200, 20) lies in tile (1, 0), which was blank when pushed and must return to blank, not
    // stay b. (20, 150) lies in tile (0, 1), outside the packed set, so b must survive the decode.
    EXPECT_EQ(img.PixelGet(20, 20), a);
    EXPECT_EQ(img.PixelGet(200, 20), typename TImage::P{});
    EXPECT_EQ(img.PixelGet(20, 150), b);
}

TEST_F(UndoPushTest, RectanglePushesKeepTheTilesTheRectangleMeetsAtEachDepth)
{
    const NRECT r(5, 5, 140, 50); // meets the tiles (0, 0) and (1, 0)
    // One image per depth, shared by the cases below; the lambdas hold references to them, so the
    // images must outlive the table.
    CImageTile64 i64(300, 200);
    CImageTile32 i32(300, 200);
    CImageTile16 i16(300, 200);
    CImageTile8 i8(300, 200);
    CImageTile1 i1(300, 200);
    const TBpp64 a64(100, 200, 300, 65535), b64(1, 2, 3, 4);
    const TBpp32 a32 = TBpp32::FromWord(0xFF102030), b32 = TBpp32::FromWord(0x80FFFFFF);
    // A row holds its steps as closures because the images differ in type from depth to depth. The
    // loop runs them in a fixed order: paint, push, check.
    struct Case
    {
        const char* name;
        std::function<void()> paint;
        std::function<bool()> push;
        int32_t type;
        std::function<void(const CUndoData&)> check;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"64", [&] { test::Paint(i64, 10, 10, 20, 20, a64); }, [&] { return undo.PushUndoRect(i64, &r, 3, "r64"); },
         UNDO_RECT_64, [&](const CUndoData& d) { ExpectRectRoundTrip(i64, a64, b64, d.packed64.get(), 2); }},
        {"32", [&] { test::Paint(i32, 10, 10, 20, 20, a32); }, [&] { return undo.PushUndoRect(i32, &r, 3, "r32"); },
         UNDO_RECT_32, [&](const CUndoData& d) { ExpectRectRoundTrip(i32, a32, b32, d.packed32.get(), 2); }},
        {"8", [&] { test::Paint(i8, 10, 10, 20, 20, uint8_t(77)); }, [&] { return undo.PushUndoRect(i8, &r, 3, "r8"); },
         UNDO_RECT_8, [&](const CUndoData& d) { ExpectRectRoundTrip(i8, uint8_t(77), uint8_t(9), d.packed8.get(), 2); }},
        {"1", [&] { test::Paint(i1, 10, 10, 20, 20, CImageTile1::P(1)); }, [&] { return undo.PushUndoRect(i1, &r, 3, "r1"); },
         UNDO_RECT_1, [&](const CUndoData& d) { ExpectRectRoundTrip(i1, CImageTile1::P(1), CImageTile1::P(1), d.packed1.get(), 2); }},
        {"mask", [&] { test::Paint(i16, 10, 10, 20, 20, uint16_t(4000)); }, [&] { return undo.PushUndoMaskRect(i16, &r, 3, "m"); },
         UNDO_RECT_LM, [&](const CUndoData& d) { ExpectRectRoundTrip(i16, uint16_t(4000), uint16_t(5), d.packed16.get(), 2); }},
        {"pen64", [&] { test::Paint(i64, 10, 10, 20, 20, a64); }, [&] { return undo.PushUndoPenRect(i64, &r, 3, "p64"); },
         UNDO_PEN_64, [&](const CUndoData& d) { ExpectRectRoundTrip(i64, a64, b64, d.packed64.get(), 2); }},
        {"pen32", [&] { test::Paint(i32, 10, 10, 20, 20, a32); }, [&] { return undo.PushUndoPenRect(i32, &r, 3, "p32"); },
         UNDO_PEN_32, [&](const CUndoData& d) { ExpectRectRoundTrip(i32, a32, b32, d.packed32.get(), 2); }},
        {"select", [&] { test::Paint(i8, 10, 10, 20, 20, uint8_t(255)); },
         [&] { return undo.PushUndoSelectRect(i8, &r, 3, CDovidSelect::TypeFree, "s"); },
         UNDO_RECT_S, [&](const CUndoData& d) {
             // The selection type travels beside the pixels in the step and is checked apart from
             // them, as the tiles alone cannot give it back.
             EXPECT_EQ(d.selectType, CDovidSelect::TypeFree);
             ExpectRectRoundTrip(i8, uint8_t(255), uint8_t(9), d.packed8.get(), 2);
         }},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Adds the row's name to any failure below, which would otherwise report the same source
        // line for all rows.
        SCOPED_TRACE(c.name);
        // Rows share images: pen64 reuses the one that row 64 left full of b outside the restored
        // tiles. Clearing first gives the round trip the blank tile (1, 0) it counts on.
        i64.Clear();
        i32.Clear();
        i16.Clear();
        i8.Clear();
        i1.Clear();
        c.paint();
        const int count = undo.Count();
        ASSERT_TRUE(c.push());
        EXPECT_EQ(undo.Count(), count + 1);
        const CUndoData& d = Newest();
        EXPECT_EQ(d.type, c.type);
        EXPECT_TRUE(d.rect.Same(&r));
        // The document has a single layer, so 3 names none of them. The push stores the index as
        // given and does not look it up.
        EXPECT_EQ(d.num0, 3);
        EXPECT_FALSE(d.label.empty());
        c.check(d);
    }
}

TEST_F(UndoPushTest, DirtyMapPushesKeepOneRecordPerDirtyTile)
{
    CImageTile32 img(300, 200);
    const TBpp32 a = TBpp32::FromWord(0xFF00FF00), b = TBpp32::FromWord(0xFFFF0000);
    test::Paint(img, 0, 0, 300, 200, a);
    CDirtyRect dirty(300, 200, 128);
    dirty.Add(10, 10, 5, 5);     // tile (0, 0)
    dirty.Add(260, 140, 20, 20); // tile (2, 1)
    // The step is expected to carry the bounding rectangle of the dirty area, although its tiles
    // are picked one by one from the map.
    const NRECT minRect = dirty.GetRectMin();
    ASSERT_TRUE(undo.PushUndoRect(img, &dirty, 0, "stroke"));
    const CUndoData& d = Newest();
    EXPECT_EQ(d.type, UNDO_RECT_32);
    EXPECT_TRUE(d.rect.Same(&minRect));
    ASSERT_NE(d.packed32, nullptr);
    // The bounding rectangle spans all six tiles of the 3 by 2 grid, so a count of 2 shows that
    // the map, not the rectangle, chose what to keep.
    EXPECT_EQ(d.packed32->Count(), 2u);

    test::Paint(img, 0, 0, 300, 200, b);
    ASSERT_TRUE(d.packed32->Decode(img));
    EXPECT_EQ(img.PixelGet(100, 100), a); // tile (0, 0), wholly kept
    // This is the last pixel of the image, in a cut-off corner tile: 300 - 256 = 44 pixels wide
    // and 200 - 128 = 72 high. It checks that partial tiles come back up to their edge.
    EXPECT_EQ(img.PixelGet(299, 199), a); // tile (2, 1)
    EXPECT_EQ(img.PixelGet(150, 20), b);  // tile (1, 0) was not dirty
    EXPECT_EQ(img.PixelGet(20, 150), b);  // tile (0, 1) was not dirty

    // Packing straight: no dirty tile leaves the set not valid but sized; a tile beyond the image is left
    // out, since no image of this size could take it back.
    CImageTilePacked32 packed;
    // Encoding nothing counts as success, so the return value alone does not tell whether there is
    // anything to decode; Valid does.
    ASSERT_TRUE(packed.EncodeDirty(img, CDirtyRect(300, 200, 128), true));
    EXPECT_FALSE(packed.Valid());
    EXPECT_EQ(packed.Width(), 300);
    EXPECT_EQ(packed.Height(), 200);
    CDirtyRect wide(600, 200, 128);
    // The 600 pixel map has five tile columns, 0 to 4, all dirty in row 0. The image has only
    // columns 0 to 2, hence three records.
    wide.Add(0, 0, 600, 10);
    ASSERT_TRUE(packed.EncodeDirty(img, wide, true));
    EXPECT_EQ(packed.Count(), 3u);
    // Check confirms that the set still fits the 300 by 200 image although the map it came from
    // was wider.
    EXPECT_TRUE(packed.Check(img));

    // The other depths take the same route; a mask step keeps its 16-bit tiles.
    CImageTile16 mask(300, 200);
    // The same map serves a second push, so the first one must have left its dirty marks in place.
    ASSERT_TRUE(undo.PushUndoMaskRect(mask, &dirty, 1, "mask"));
    ASSERT_NE(Newest().packed16, nullptr);
    EXPECT_EQ(Newest().type, UNDO_RECT_LM);
    EXPECT_EQ(Newest().packed16->Count(), 2u);
}

TEST_F(UndoPushTest, NullInputSkipsThePushExceptForSelections)
{
    CImageTile64 i64(300, 200);
    CImageTile32 i32(300, 200);
    CImageTile16 i16(300, 200);
    CImageTile8 i8(300, 200);
    CImageTile1 i1(300, 200);
    // Position and size are all zero, which is what counts as null here; a zero size alone does
    // not, as the thin rectangle below shows.
    const NRECT none(0, 0, 0, 0);
    const CDirtyRect clean(300, 200, 128);
    // Covers the rectangle form and the dirty map form for each depth. Selection pushes are left
    // out because they follow the opposite rule, tested at the end.
    const std::vector<std::pair<const char*, std::function<bool()>>> skipping = {
        {"rect64", [&] { return undo.PushUndoRect(i64, &none, 0, "x"); }},
        {"rect32", [&] { return undo.PushUndoRect(i32, &none, 0, "x"); }},
        {"rect8", [&] { return undo.PushUndoRect(i8, &none, 0, "x"); }},
        {"rect1", [&] { return undo.PushUndoRect(i1, &none, 0, "x"); }},
        {"mask", [&] { return undo.PushUndoMaskRect(i16, &none, 0, "x"); }},
        {"pen64", [&] { return undo.PushUndoPenRect(i64, &none, 0, "x"); }},
        {"pen32", [&] { return undo.PushUndoPenRect(i32, &none, 0, "x"); }},
        {"dirty64", [&] { return undo.PushUndoRect(i64, &clean, 0, "x"); }},
        {"dirty32", [&] { return undo.PushUndoRect(i32, &clean, 0, "x"); }},
        {"dirty8", [&] { return undo.PushUndoRect(i8, &clean, 0, "x"); }},
        {"dirty1", [&] { return undo.PushUndoRect(i1, &clean, 0, "x"); }},
        {"dirtyMask", [&] { return undo.PushUndoMaskRect(i16, &clean, 0, "x"); }},
        {"dirtyPen64", [&] { return undo.PushUndoPenRect(i64, &clean, 0, "x"); }},
        {"dirtyPen32", [&] { return undo.PushUndoPenRect(i32, &clean, 0, "x"); }},
    };
    for (const auto& [name, push] : skipping) {
        SCOPED_TRACE(name);
        // Starting from an empty history keeps the rows independent: the one undone step each
        // needs is made afresh.
        undo.Clear();
        LeaveOneUndone();
        // Both counters are read after the helper, since its own push moves them. What is compared
        // is the skipped push alone.
        const int64_t serial = undo.Serial();
        const int64_t id = e.EditID();
        // A skipped push reports success, so callers cannot tell it from a recorded one by the
        // result; false is left for real failures.
        EXPECT_TRUE(push());
        EXPECT_TRUE(undo.CanRedo());
        // One step back reads as -1. Staying there shows that the skipped push neither recorded a
        // step nor threw away the redo branch.
        EXPECT_EQ(undo.Undone(), -1);
        EXPECT_EQ(undo.Serial(), serial);
        EXPECT_EQ(e.EditID(), id);
    }

    // A zero-size rectangle away from the origin is not null: it records (and drops the undone step).
    undo.Clear();
    LeaveOneUndone();
    const NRECT thin(5, 5, 0, 0);
    ASSERT_TRUE(undo.PushUndoRect(i32, &thin, 0, "thin"));
    // Recording a new step ends the redo branch, which is the visible difference from the skipped
    // pushes above.
    EXPECT_FALSE(undo.CanRedo());
    EXPECT_EQ(Newest().type, UNDO_RECT_32);
    EXPECT_TRUE(Newest().rect.Same(&thin));

    // Selection steps always record, with the type, even over nothing.
    const int count = undo.Count();
    ASSERT_TRUE(undo.PushUndoSelectRect(i8, &none, 0, CDovidSelect::TypeAll, "all"));
    EXPECT_EQ(Newest().type, UNDO_RECT_S);
    EXPECT_EQ(Newest().selectType, CDovidSelect::TypeAll);
    ASSERT_TRUE(undo.PushUndoSelectRect(i8, &clean, 0, CDovidSelect::TypeNone, "none"));
    EXPECT_EQ(Newest().type, UNDO_RECT_S);
    // Two selection pushes over null input add two steps, so neither took the skip path.
    EXPECT_EQ(undo.Count(), count + 2);
}

TEST_F(UndoPushTest, LayerSnapshotsRestoreTheLayerAsItWas)
{
    CDovidLayer* base = e.LayerAt(0);
    CDovidLayer* grey = Add(kLayer8Bpp);
    const int greyIndex = 1;
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    test::Paint(base->Img32(), 0, 0, 50, 50, red);
    test::Paint(grey->Img8(), 0, 0, 50, 50, uint8_t(200));

    ASSERT_TRUE(undo.PushUndoLayer(base, 0, "layer"));
    EXPECT_EQ(Newest().type, UNDO_LAYER);
    EXPECT_EQ(Newest().num0, 0);
    ASSERT_NE(Newest().layerPacked, nullptr);
    // Layer snapshots are compressed whatever the history's mode.
    EXPECT_EQ(Newest().layerPacked->storageMode, kPackedStoreSnappy);

    // The switch applies to the pushes that follow. Layer snapshots must ignore it, while the
    // selection image packed near the end of this test must obey it.
    undo.SetCompress(kPackedStoreRaw);
    ASSERT_TRUE(undo.PushUndoLayer2(base, grey, 0, greyIndex, "two"));
    const CUndoData& two = Newest();
    EXPECT_EQ(two.type, UNDO_LAYER2);
    EXPECT_EQ(two.num1, greyIndex);
    ASSERT_NE(two.layerPacked2, nullptr);
    EXPECT_EQ(two.layerPacked->storageMode, kPackedStoreSnappy);

    // The arguments set the slots: the layer given first, grey, goes to layerPacked with its index
    // in num0, and base goes to layerPacked2 with its index in num1. Decoding must follow the same
    // pairing. The last number is carried through as num2.
    ASSERT_TRUE(undo.PushUndoLayerMerge(grey, greyIndex, base, 0, 1, "merge"));
    const CUndoData& merge = Newest();
    EXPECT_EQ(merge.type, UNDO_LAYER_MERGE);
    EXPECT_EQ(merge.num0, greyIndex);
    EXPECT_EQ(merge.num1, 0);
    EXPECT_EQ(merge.num2, 1);

    // Both layers are overwritten from edge to edge, so the blank area beyond the 50 by 50 patch
    // has to be restored as well as the patch.
    test::Paint(base->Img32(), 0, 0, 300, 200, TBpp32::FromWord(0xFF0000FF));
    test::Paint(grey->Img8(), 0, 0, 300, 200, uint8_t(1));
    ASSERT_TRUE(merge.layerPacked->Decode(grey, &e));
    ASSERT_TRUE(merge.layerPacked2->Decode(base, &e));
    EXPECT_EQ(base->Img32().PixelGet(10, 10), red);
    // (100, 10) was blank at the push. Reading blank again shows that Decode removes later paint
    // and does not just lay the saved pixels over it.
    EXPECT_EQ(base->Img32().PixelGet(100, 10), TBpp32{});
    EXPECT_EQ(grey->Img8().PixelGet(10, 10), 200);
    EXPECT_EQ(grey->Img8().PixelGet(100, 10), 0);

    ASSERT_TRUE(undo.PushUndoLayerDelete(grey, greyIndex, "delete"));
    EXPECT_EQ(Newest().type, UNDO_LAYER_DELETE);
    ASSERT_NE(Newest().layerPacked, nullptr);
    // The snapshot carries the layer's kind, so a deleted layer's type can be read from the step
    // without the layer itself.
    EXPECT_EQ(Newest().layerPacked->Saved()->Prop().Type, kLayer8Bpp);

    // With the selection: the whole 8-bit image of the selection, in the history's mode.
    CDovidSelect* sel = e.CurrentSelect();
    ASSERT_NE(sel, nullptr);
    test::Paint(sel->img, 200, 150, 10, 10, uint8_t(255));
    ASSERT_TRUE(undo.PushUndoLayerSelect(base, 0, sel, "cut"));
    const CUndoData& cut = Newest();
    EXPECT_EQ(cut.type, UNDO_LAYER_SELECT);
    ASSERT_NE(cut.packed8, nullptr);
    EXPECT_EQ(cut.packed8->StorageMode(), kPackedStoreRaw);
    // One record for each tile of the grid, although just a 10 by 10 patch is selected: blank
    // tiles are packed too.
    EXPECT_EQ(cut.packed8->Count(), uint32_t(sel->img.cols * sel->img.rows));
}

TEST_F(UndoPushTest, FolderCancelAndLayerOrderKeepEveryParent)
{
    CDovidLayer* folder = Add(kLayerFolder);
    CDovidLayer* child = Add(kLayer32Bpp);
    // Without this link every parent would read -1 and the lists below could not show that parents
    // are kept per layer.
    child->SetParentID(folder->ID());
    ASSERT_TRUE(undo.PushUndoLayerCancelFolder(&e, folder, 1, "ungroup"));
    const CUndoData& d = Newest();
    EXPECT_EQ(d.type, UNDO_LAYER_CANCEL_FOLDER);
    EXPECT_EQ(d.num0, 1);
    ASSERT_NE(d.layerPacked, nullptr);
    EXPECT_EQ(d.layerPacked->Saved()->ID(), folder->ID());
    // One entry per layer in index order, -1 standing for no parent: the first layer and the
    // folder are at the top level, the child points to the folder.
    EXPECT_EQ(d.list, (std::vector<int32_t>{-1, -1, folder->ID()}));

    ASSERT_TRUE(undo.PushUndoLayerInsert(&e, 0, 2, "move"));
    EXPECT_EQ(Newest().num0, 0);
    EXPECT_EQ(Newest().num1, 2);
    // d still refers to the earlier slot, so this compares two separate steps. The push does not
    // move the layer, hence the same parents.
    EXPECT_EQ(Newest().list, d.list);

    // Makes the active index differ from 0, so that num0 below proves it was recorded and not
    // merely left at its default.
    e.SetActive(2);
    ASSERT_TRUE(undo.PushUndoLayerInserts(&e, "reorder"));
    const CUndoData& many = Newest();
    EXPECT_EQ(many.type, UNDO_LAYER_INSERT_MANY);
    EXPECT_EQ(many.list, d.list);
    // The second list holds layer IDs in index order, parallel to the parents in the first, so the
    // old order can be found again after indexes change.
    EXPECT_EQ(many.list2, (std::vector<int32_t>{e.LayerAt(0)->ID(), folder->ID(), child->ID()}));
    EXPECT_EQ(many.num0, 2);

    // A document without layers gives empty lists and no active layer.
    CDovidEngine empty{param};
    empty.Initialize(100, 100);
    ASSERT_EQ(empty.LayerCount(), 0);
    // The history was built for e, yet the push reads the engine passed in; otherwise the lists
    // would show the three layers of e.
    ASSERT_TRUE(undo.PushUndoLayerInserts(&empty, "none"));
    EXPECT_TRUE(Newest().list.empty());
    EXPECT_TRUE(Newest().list2.empty());
    EXPECT_EQ(Newest().num0, -1);
}

TEST_F(UndoPushTest, DocumentSnapshotsByWholeIndexesAndRectangle)
{
    Add(kLayer8Bpp);
    Add(kLayer64Bpp);
    ASSERT_TRUE(undo.PushUndoCore(&e, "resize"));
    ASSERT_NE(Newest().enginePacked, nullptr);
    EXPECT_EQ(Newest().type, UNDO_ALL);
    // Three layers: the one from the fixture and the two added above.
    EXPECT_EQ(Newest().enginePacked->Count(), 3);

    ASSERT_TRUE(undo.PushUndoLayerIndex(&e, {2, 0}, true, "filter"));
    const CUndoData& idx = Newest();
    EXPECT_EQ(idx.type, UNDO_LAYER_INDEX);
    // The indexes keep the order they were given in and are not sorted.
    EXPECT_EQ(idx.list, (std::vector<int32_t>{2, 0}));
    // num0 records whether the selection was asked for; SelectRecord is non-null in that case and
    // null in the push with false further down.
    EXPECT_EQ(idx.num0, 1);
    EXPECT_EQ(idx.enginePacked->Count(), 2);
    EXPECT_NE(idx.enginePacked->SelectRecord(), nullptr);
    ASSERT_TRUE(undo.PushUndoLayerIndex(&e, {1}, false, "filter"));
    EXPECT_EQ(Newest().num0, 0);
    EXPECT_EQ(Newest().enginePacked->SelectRecord(), nullptr);

    // From the origin and 128 by 128, the rectangle covers exactly tile (0, 0), so the liquify
    // buffer below packs to a single record.
    const NRECT r(0, 0, 128, 128);
    ASSERT_TRUE(undo.PushUndoLayerIndexRect(&e, {0, 1}, r, false, "fill"));
    EXPECT_EQ(Newest().type, UNDO_LAYER_INDEX_RECT);
    EXPECT_TRUE(Newest().rect.Same(&r));
    EXPECT_EQ(Newest().enginePacked->Count(), 2);

    // Liquify: the displacement buffer in the rectangle, the active layer, and at the end the layers.
    CImageTile64 buffer(300, 200);
    test::Paint(buffer, 0, 0, 10, 10, TBpp64(1, 2, 3, 4));
    // The active index lands in num0 of the liquify step; the fixture's layer at 0 would not show
    // whether it was set.
    e.SetActive(1);
    ASSERT_TRUE(undo.PushUndoLayerLiquify(&e, {1}, buffer, r, "liquify"));
    const CUndoData& liq = Newest();
    EXPECT_EQ(liq.type, UNDO_LAYER_LIQUIFY);
    EXPECT_EQ(liq.num0, 1);
    EXPECT_TRUE(liq.rect.Same(&r));
    ASSERT_NE(liq.packed64, nullptr);
    EXPECT_EQ(liq.packed64->Count(), 1u);
    // An intermediate step holds the buffer but no layers, which keeps it small; the closing step
    // has to hold both.
    EXPECT_EQ(liq.enginePacked, nullptr);
    ASSERT_TRUE(undo.PushUndoLayerLiquifyDone(&e, {1}, buffer, r, "liquify"));
    EXPECT_EQ(Newest().type, UNDO_LAYER_LIQUIFY_DONE);
    ASSERT_NE(Newest().enginePacked, nullptr);
    EXPECT_EQ(Newest().enginePacked->Count(), 1);
    ASSERT_NE(Newest().packed64, nullptr);
}

TEST_F(UndoPushTest, ValuePushesRecordTheirFields)
{
    CDovidLayer* l = e.LayerAt(0);
    // Hides layer 1 so that the list of visibility flags has two different values and shows its
    // order.
    Add(kLayer8Bpp)->SetVisible(false);
    e.SetBackgroundColor(TBpp32::FromWord(0xFF102030));
    e.SetCheckerBG(true);
    e.guides.push_back(CDovidGuideData{1, 42.5, TBpp32::FromWord(0xFF00FF00)});
    l->CreateMask(300, 200);
    l->Mask()->Enabled = true;
    // An unusual alpha marks layer 0, so the property rows can tell whose values were copied.
    l->Prop().Alpha = 77;

    struct Case
    {
        const char* name;
        std::function<bool()> push;
        int32_t type;
        std::function<void(const CUndoData&)> check;
    };
    // The rows run on one shared document and one history. Pushes only record and leave the layers
    // as set up above, so the order of the rows does not matter.
    const std::vector<Case> cases = {
        {"dpi", [&] { return undo.PushUndoDpi(300, 600, "d"); }, UNDO_DPI,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num0, 300);
             EXPECT_EQ(d.num1, 600);
         }},
        {"bg", [&] { return undo.PushUndoBG(&e, "b"); }, UNDO_BG,
         [](const CUndoData& d) {
             // num0 is the checkerboard flag, and the colour is split over the next three:
             // 0xFF102030 gives 0x10, 0x20 and 0x30.
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.num1, 0x10);
             EXPECT_EQ(d.num2, 0x20);
             EXPECT_EQ(d.num3, 0x30);
         }},
        {"rotate", [&] { return undo.PushUndoRotate(kUndoRotMirror, "r"); }, UNDO_ROT,
         [](const CUndoData& d) { EXPECT_EQ(d.rotType, kUndoRotMirror); }},
        {"lc", [&] { return undo.PushUndoLC(&e, "c"); }, UNDO_LC,
         [&](const CUndoData& d) { EXPECT_EQ(d.num0, int32_t(e.LC())); }},
        {"guide", [&] { return undo.PushUndoGuide(&e, "g"); }, UNDO_GUIDE,
         [&](const CUndoData& d) { EXPECT_EQ(d.guides, e.guides); }},
        {"penMove",
         [&] {
             return undo.PushUndoPenMove(2, 1.5, -2.5, {3, 1}, "p");
         },
         UNDO_PEN_MOVE,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num0, 2);
             EXPECT_EQ(d.real0, 1.5);
             EXPECT_EQ(d.real1, -2.5);
             EXPECT_EQ(d.list, (std::vector<int32_t>{3, 1}));
         }},
        {"add", [&] { return undo.PushUndoLayerAdd(1, 0, "a"); }, UNDO_LAYER_ADD,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.num1, 0);
         }},
        {"addMask", [&] { return undo.PushUndoLayerAddLM(1, "m"); }, UNDO_LAYER_ADD_LM,
         [](const CUndoData& d) { EXPECT_EQ(d.num0, 1); }},
        {"removeMask", [&] { return undo.PushUndoLayerRemoveLM(l, 0, "m"); }, UNDO_LAYER_REMOVE_LM,
         [&](const CUndoData& d) {
             // num1 tells whether the mask was enabled, and the offsets and the 16-bit pixels go
             // with it, enough to build the mask again.
             EXPECT_EQ(d.num1, 1);
             EXPECT_EQ(d.num2, l->Mask()->OfsX());
             EXPECT_EQ(d.num3, l->Mask()->OfsY());
             ASSERT_NE(d.packed16, nullptr);
             EXPECT_EQ(d.packed16->Count(), uint32_t(l->Mask()->img.cols * l->Mask()->img.rows));
         }},
        {"removeNoMask", [&] { return undo.PushUndoLayerRemoveLM(e.LayerAt(1), 1, "m"); },
         UNDO_LAYER_REMOVE_LM,
         [](const CUndoData& d) {
             // A layer without a mask still gets a step, with no pixels in it, so readers of this
             // type have to test packed16 for null.
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.packed16, nullptr);
         }},
        {"prop", [&] { return undo.PushUndoLayerProp(0, l->Prop(), l->Effect().Prop(), "p"); },
         UNDO_LAYER_PROP,
         [](const CUndoData& d) {
             ASSERT_NE(d.layerProp, nullptr);
             ASSERT_NE(d.effectProp, nullptr);
             EXPECT_EQ(d.layerProp->Alpha, 77);
         }},
        {"props",
         [&] {
             return undo.PushUndoLayerProps(&e, {1, 0}, "p");
         },
         UNDO_LAYER_PROP_MANY,
         [&](const CUndoData& d) {
             // The properties follow the order of the given indexes {1, 0}, not the layer order:
             // props[0] is layer 1 and props[1] is layer 0 with its alpha of 77.
             ASSERT_EQ(d.props.size(), 2u);
             EXPECT_EQ(d.props[0].ID, e.LayerAt(1)->ID());
             EXPECT_EQ(d.props[1].Alpha, 77);
             EXPECT_EQ(d.list, (std::vector<int32_t>{1, 0}));
         }},
        {"propMask", [&] { return undo.PushUndoLayerPropLM(l, 0, "p"); }, UNDO_LAYER_PROP_LM,
         [](const CUndoData& d) { EXPECT_EQ(d.num1, 1); }},
        {"visibles", [&] { return undo.PushUndoLayerVisibles(&e, "v"); }, UNDO_LAYER_VISIBLES,
         [](const CUndoData& d) {
             // Flags in index order: layer 0 is visible, layer 1 was hidden above.
             EXPECT_EQ(d.list, (std::vector<int32_t>{1, 0}));
         }},
        {"combine", [&] { return undo.PushUndoLayerCombineInFolder(&e, "f"); }, UNDO_LAYER_COMBINE_IN_FOLDER,
         [&](const CUndoData& d) {
             ASSERT_EQ(d.props.size(), 2u);
             EXPECT_EQ(d.num0, e.ActiveIndex());
         }},
        {"move", [&] { return undo.PushUndoLayerMove(nullptr, 1, 128, -256, "m"); }, UNDO_LAYER_MOVE,
         [](const CUndoData& d) {
             // The layer pointer is null in this push, so the index and the two signed offsets
             // must be enough for the step.
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.num1, 128);
             EXPECT_EQ(d.num2, -256);
         }},
        {"moveMany",
         [&] {
             return undo.PushUndoLayerMoveMany({0, 1}, 3, 4, "m");
         },
         UNDO_LAYER_MOVE_MANY,
         [](const CUndoData& d) {
             EXPECT_EQ(d.list, (std::vector<int32_t>{0, 1}));
             EXPECT_EQ(d.num1, 3);
             EXPECT_EQ(d.num2, 4);
         }},
        {"moveEach",
         [&] {
             return undo.PushUndoLayerMoveEach({0, 1, 2, 1, -3, -4}, "m");
         },
         UNDO_LAYER_MOVE_EACH,
         [](const CUndoData& d) {
             // The numbers are stored as one flat list, negative ones included, without being
             // regrouped or checked.
             EXPECT_EQ(d.list, (std::vector<int32_t>{0, 1, 2, 1, -3, -4}));
         }},
        {"vectorAdd", [&] { return undo.PushUndoVectorAdd(1, 4, "v"); }, UNDO_VECTOR_ADD,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.num1, 4);
         }},
        {"vectorInsert", [&] { return undo.PushUndoVectorInsert(1, 0, 2, "v"); }, UNDO_VECTOR_INSERT,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num1, 0);
             EXPECT_EQ(d.num2, 2);
         }},
        {"matInsert", [&] { return undo.PushUndoMatInsert(nullptr, 1, 3, 0, "m"); }, UNDO_MAT_INSERT,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num0, 1);
             EXPECT_EQ(d.num1, 3);
             EXPECT_EQ(d.num2, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each row, because every recorded push raises the edit ID by exactly one,
        // while a skipped push leaves it alone.
        const int64_t id = e.EditID();
        ASSERT_TRUE(c.push());
        EXPECT_EQ(e.EditID(), id + 1);
        const CUndoData& d = Newest();
        EXPECT_EQ(d.type, c.type);
        c.check(d);
    }
}

TEST_F(UndoPushTest, VectorPushesCopyObjectsAndListTheVisibleSelectedOnes)
{
    CDovidLayer* layer = Add(kLayerVector);
    CDovidVectorList& objects = layer->Vector().List();
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(objects.Add(), nullptr);
    objects.Get(0)->prop.name = nstring(20, nchar('f'));
    // The three objects cover the filter: 0 is selected and visible, 1 is not selected, 2 is
    // selected but hidden. Only index 0 may appear in the lists below.
    objects.SetSelected(0, true);
    objects.SetSelected(1, false);
    objects.SetSelected(2, true);
    objects.Get(2)->prop.visible = 0;

    ASSERT_TRUE(undo.PushUndoVectorMoves(layer, 1, 2.5, -1, "move"));
    EXPECT_EQ(Newest().type, UNDO_VECTOR_MOVES);
    EXPECT_EQ(Newest().list, (std::vector<int32_t>{0}));
    EXPECT_EQ(Newest().real0, 2.5);
    ASSERT_TRUE(undo.PushUndoVectorRotates(layer, 1, 0.5, 10, 20, "turn"));
    EXPECT_EQ(Newest().type, UNDO_VECTOR_ROTATES);
    EXPECT_EQ(Newest().list, (std::vector<int32_t>{0}));
    EXPECT_EQ(Newest().real2, 20);

    // No visible object selected: nothing to move.
    objects.Get(0)->prop.visible = 0;
    ASSERT_TRUE(undo.PushUndoVectorMoves(layer, 1, 1, 1, "move"));
    // Unlike a null rectangle, an empty object list does not skip the push: a step is recorded
    // with nothing in its list.
    EXPECT_TRUE(Newest().list.empty());
    objects.Get(0)->prop.visible = 1;

    ASSERT_TRUE(undo.PushUndoVector(objects.Get(0), 1, 0, "edit"));
    ASSERT_NE(Newest().vector, nullptr);
    EXPECT_EQ(Newest().vector->prop.name, objects.Get(0)->prop.name);
    // The step owns a separate object, so later edits to the live one do not change the history.
    EXPECT_NE(Newest().vector.get(), objects.Get(0));
    ASSERT_TRUE(undo.PushUndoVectorDelete(objects.Get(0), 1, 0, "delete"));
    EXPECT_EQ(Newest().type, UNDO_VECTOR_DELETE);
    ASSERT_NE(Newest().vector, nullptr);
    ASSERT_TRUE(undo.PushUndoVectorProp(objects.Get(0)->prop, 1, 0, "look"));
    ASSERT_NE(Newest().vectorProp, nullptr);
    EXPECT_EQ(Newest().vectorProp->name, objects.Get(0)->prop.name);
}

TEST_F(UndoPushTest, MaterialPushesKeepTheActiveItemByKind)
{
    CDovidLayer* layer = e.LayerAt(0);
    CDovidLayerOverlay& overlay = layer->Overlay();

    // An empty list: no active item.
    ASSERT_TRUE(undo.PushUndoMatMove(layer, 0, "move"));
    // -1 marks that no item is active; the kind and position fields have no meaning in such a
    // step.
    EXPECT_EQ(Newest().num1, -1);

    // At 130 pixels the image reaches two columns into a second 128 pixel tile, so the copy made
    // on deletion has to cover more than one tile.
    CImage32 pixels(130, 20);
    pixels.Fill(TBpp32::FromWord(0xFFAABBCC));
    CDovidLayerOverlayProp place;
    place.SetImg(5, 6, 2, 3, 0.25);
    overlay.AddImg(pixels, place, false);
    CDovidLayerOverlayProp rect;
    rect.SetFrameRect(1, 2, 30, 40, 3);
    rect.Color = TBpp32::FromWord(0xFF112233);
    overlay.AddFrame(rect, true, false);
    CDovidLayerOverlayProp poly;
    poly.SetFramePoly({{0, 0}, {10, 0}, {5, 8}}, 4);
    overlay.AddFrame(poly, false, false);
    // The rows below address the items by position, so image, rectangle and polygon must sit at 0,
    // 1 and 2.
    ASSERT_EQ(overlay.Count(), 3);

    struct Row
    {
        int active;
        std::function<void(const CUndoData&)> check;
    };
    const std::vector<Row> rows = {
        {0,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num2, CDovidLayerOverlayData::kImage);
             // The five numbers given to SetImg arrive in real0 to real4 in the same order.
             // Comparing them as vectors prints the whole set if one differs.
             EXPECT_EQ((std::vector<double>{d.real0, d.real1, d.real2, d.real3, d.real4}),
                       (std::vector<double>{5, 6, 2, 3, 0.25}));
         }},
        {1,
         [](const CUndoData& d) {
             EXPECT_EQ(d.num2, CDovidLayerOverlayData::kFrameRect);
             EXPECT_EQ((std::vector<double>{d.real0, d.real1, d.real2, d.real3, d.real4}),
                       (std::vector<double>{1, 2, 30, 40, 3}));
             EXPECT_EQ(uint32_t(d.frameColor), 0xFF112233u);
         }},
        {2,
         [&](const CUndoData& d) {
             EXPECT_EQ(d.num2, CDovidLayerOverlayData::kFramePoly);
             EXPECT_EQ(d.points, overlay.Item(2)->prop.Points);
             // A polygon keeps its corners in points, so real0 is free to hold the 4 that followed
             // the points in SetFramePoly.
             EXPECT_EQ(d.real0, 4);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.active);
        // The push takes the item from the overlay's active index, not from an argument, so it has
        // to be set first.
        overlay.items.active = row.active;
        ASSERT_TRUE(undo.PushUndoMatMove(layer, 0, "move"));
        EXPECT_EQ(Newest().type, UNDO_MAT_MOVE);
        EXPECT_EQ(Newest().num1, row.active);
        row.check(Newest());
    }

    // Deleting an image material keeps a full copy of its pixels; adding keeps the given image.
    overlay.items.active = 0;
    ASSERT_TRUE(undo.PushUndoMatDelete(layer, 0, "delete"));
    const CUndoData& del = Newest();
    ASSERT_NE(del.materialImage, nullptr);
    EXPECT_EQ(del.materialImage->width, 130);
    // The bottom right pixel lies in the second tile column, so it is lost if just the first tile
    // is copied.
    EXPECT_EQ(del.materialImage->PixelGet(129, 19), TBpp32::FromWord(0xFFAABBCC));
    EXPECT_NE(del.materialImage.get(), &overlay.Item(0)->img);

    CImageTile32 added(200, 10);
    // The patch covers x 150 to 159, all in the second tile, which leaves (5, 5) blank for the
    // last check.
    test::Paint(added, 150, 0, 10, 10, TBpp32::FromWord(0xFF445566));
    ASSERT_TRUE(undo.PushUndoMatAdd(layer, 0, added, "add"));
    ASSERT_NE(Newest().materialImage, nullptr);
    EXPECT_EQ(Newest().type, UNDO_MAT_ADD);
    EXPECT_EQ(Newest().materialImage->PixelGet(155, 5), TBpp32::FromWord(0xFF445566));
    EXPECT_EQ(Newest().materialImage->PixelGet(5, 5), TBpp32{});
}

// Every family of push, each made to fail at every allocation it makes in turn: each failing attempt
// returns false and leaves one empty step (type 0, nothing held); the first attempt that gets all its
// memory records its step. ASan runs of this suite also check that nothing leaks on the way.
TEST_F(UndoPushTest, AllocationFailureLeavesAnEmptyStep)
{
    CDovidLayer* base = e.LayerAt(0);
    // Real pixels, an object, an overlay image and guides are set up first so that the pushes have
    // data to copy and therefore allocations to fail.
    test::Paint(base->Img32(), 0, 0, 300, 200, TBpp32::FromWord(0xFF00FF00));
    CDovidLayer* vec = Add(kLayerVector);
    ASSERT_NE(vec->Vector().List().Add(), nullptr);
    CImage32 pixels(20, 20);
    pixels.Fill(TBpp32::FromWord(0xFFAABBCC));
    base->Overlay().AddImg(pixels, CDovidLayerOverlayProp(), false);
    CImageTile8 i8(300, 200);
    test::Paint(i8, 0, 0, 300, 200, uint8_t(3));
    CDirtyRect dirty(300, 200, 128);
    dirty.Add(0, 0, 300, 200);
    const NRECT r(0, 0, 200, 150);
    const std::string label(40, 'x'); // long enough to need memory of its own
    CImageTile32 material(64, 64);
    test::Paint(material, 0, 0, 64, 64, TBpp32::FromWord(0xFF0000FF));

    e.guides.assign(3, CDovidGuideData{});
    CImageTile64 liquify(300, 200);
    test::Paint(liquify, 0, 0, 300, 200, TBpp64(1, 2, 3, 4));
    // Built here: an argument made at the call would fail outside the push.
    const std::vector<int> first{0}, both{0, 1};
    const std::vector<std::pair<const char*, std::function<bool()>>> families = {
        {"rect", [&] { return undo.PushUndoRect(base->Img32(), &r, 0, label); }},
        {"dirty", [&] { return undo.PushUndoRect(i8, &dirty, 0, label); }},
        {"select", [&] { return undo.PushUndoSelectRect(i8, &r, 0, CDovidSelect::TypeFree, label); }},
        {"layer", [&] { return undo.PushUndoLayer(base, 0, label); }},
        {"merge", [&] { return undo.PushUndoLayerMerge(vec, 1, base, 0, 0, label); }},
        {"document", [&] { return undo.PushUndoCore(&e, label); }},
        {"indexed", [&] { return undo.PushUndoLayerIndex(&e, both, true, label); }},
        {"indexedRect", [&] { return undo.PushUndoLayerIndexRect(&e, first, r, true, label); }},
        {"liquify", [&] { return undo.PushUndoLayerLiquifyDone(&e, first, liquify, r, label); }},
        {"table", [&] { return undo.PushUndoLayerInserts(&e, label); }},
        {"props", [&] { return undo.PushUndoLayerProps(&e, both, label); }},
        {"prop", [&] { return undo.PushUndoLayerProp(0, base->Prop(), base->Effect().Prop(), label); }},
        {"guide", [&] { return undo.PushUndoGuide(&e, label); }},
        {"vector", [&] { return undo.PushUndoVector(vec->Vector().List().Get(0), 1, 0, label); }},
        {"vectorMoves", [&] { return undo.PushUndoVectorMoves(vec, 1, 1, 1, label); }},
        {"materialAdd", [&] { return undo.PushUndoMatAdd(base, 0, material, label); }},
        {"materialDelete", [&] { return undo.PushUndoMatDelete(base, 0, label); }},
    };
    for (const auto& [name, push] : families) {
        SCOPED_TRACE(name);
        int failures = 0;
        bool done = false;
        // Attempt n lets n allocations pass and refuses the next. A push that needs k of them
        // fails for n = 0 to k - 1 and succeeds at n = k, so failures ends up as k. The upper
        // limit stops the loop if a push never succeeds.
        for (long n = 0; n < 100000 && !done; ++n) {
            // Each attempt starts from an empty history, so a count of 1 afterwards can only come
            // from this push.
            undo.Clear();
            bool ok = false;
            {
                // The inner scope ends the refusal before the assertions run, since building their
                // messages allocates too.
                FailAllocation fail(n);
                ok = push();
            }
            // Holds for both outcomes: a push that runs out of memory still takes up a step, but
            // an empty one.
            ASSERT_EQ(undo.Count(), 1) << "at allocation " << n;
            const CUndoData& d = Newest();
            if (ok) {
                EXPECT_NE(d.type, UNDO_NONE);
                EXPECT_EQ(d.label, label);
                done = true;
            } else {
                ++failures;
                EXPECT_EQ(d.type, UNDO_NONE) << "at allocation " << n;
                EXPECT_EQ(d.Size(), 0u);
                EXPECT_TRUE(d.label.empty());
                // Whatever was packed before the refused allocation must be gone as well, or a
                // half-filled step would pass as empty by its type alone.
                EXPECT_FALSE(d.layerPacked || d.layerPacked2 || d.enginePacked || d.vector ||
                             d.materialImage || d.packed8 || d.packed32 || d.layerProp);
            }
        }
        EXPECT_TRUE(done);
        // Shows that refusal really took effect. A push that ignored the failed allocation and
        // returned true at n = 0 would leave this at 0.
        EXPECT_GT(failures, 0);
    }
}

} // namespace
