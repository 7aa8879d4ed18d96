/*
 * Checks the record that holds one undo or redo step: the name and debug text of each kind, what
 * Clear and Init reset, and how Size adds up the data the record owns. The records are filled by
 * hand, without a history around them. Type 0 stands for an empty record, which has no name and
 * takes no space.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/layer/vector_object.h"
#include "engine/undo/undo_data.h"
#include "tests/engine/support/paint.h"

using namespace vesk;

namespace {

TEST(UndoData, TypeNamesByValue)
{
    // 0, -1 and 50 lie outside the named values and must give an empty name instead of reading
    // past the table.
    const struct
    {
        int32_t type;
        const char* name;
    } cases[] = {
        {0, ""},
        {1, "UNDO_ALL"},
        {11, "UNDO_RECT_S"},
        {12, "UNDO_RECT_LM"},
        {17, "UNDO_LAYER_INDEX_RECT"},
        {22, "UNDO_LAYER_CANCEL_FOLDER"},
        {32, "UNDO_LAYER_COMBINE_IN_FOLDER"},
        {42, "UNDO_VECTOR_ROTATES"},
        {46, "UNDO_MAT_INSERT"},
        {48, "UNDO_PEN_64"},
        {49, "UNDO_PEN_MOVE"},
        {50, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CUndoData::TypeName(c.type), c.name) << c.type;
    // Every value of the table has a name and the enum matches it.
    for (int t = 1; t <= kUndoTypeCount; ++t)
        EXPECT_EQ(CUndoData::TypeName(t).rfind("UNDO_", 0), 0u) << t;
    EXPECT_EQ(int(UNDO_LAYER_MOVE_EACH), 35);
    EXPECT_EQ(int(UNDO_PEN_32), 47);
}

TEST(UndoData, DebugStringPerType)
{
    CUndoData d;
    // The rectangle and numbers are set once and shared by the rows, so each expected text shows
    // which fields its kind prints: UNDO_LAYER shows num0 as 5, UNDO_LAYER2 shows 5,7.
    d.rect = NRECT(1, -2, 30, 40);
    d.num0 = 5;
    d.num1 = 7;
    const struct
    {
        int32_t type;
        std::vector<int32_t> list;
        const wchar_t* text;
    } cases[] = {
        {UNDO_RECT_32, {}, L"UNDO_RECT_32 ,Rect [1,-2,30,40] "},
        {UNDO_LAYER_LIQUIFY, {}, L"UNDO_LAYER_LIQUIFY ,Rect [1,-2,30,40] "},
        {UNDO_LAYER, {}, L"UNDO_LAYER ,Index [5] "},
        {UNDO_LAYER2, {}, L"UNDO_LAYER2 ,Index2 [5,7] "},
        {UNDO_LAYER_INDEX, {}, L"UNDO_LAYER_INDEX ,Indexes [] "},
        {UNDO_LAYER_INDEX, {3, 1}, L"UNDO_LAYER_INDEX ,Indexes [3, 1, ] "},
        {UNDO_LAYER_INDEX_RECT, {2}, L"UNDO_LAYER_INDEX_RECT ,Rect [1,-2,30,40]  ,Indexes [2, ] "},
        {UNDO_LAYER_ADD, {}, L"UNDO_LAYER_ADD ,Add 5, Active7 "},
        {UNDO_LAYER_DELETE, {}, L"UNDO_LAYER_DELETE ,Delete 5 "},
        {UNDO_LAYER_PROP, {}, L"UNDO_LAYER_PROP"},
        {60, {}, L""},
    };
    for (const auto& c : cases) {
        d.type = c.type;
        d.list = c.list;
        EXPECT_EQ(d.DebugString(), c.text) << c.type;
    }
}

TEST(UndoData, ClearEmptiesAndKeepsListCapacity)
{
    CUndoData d;
    EXPECT_EQ(d.type, 0);
    EXPECT_EQ(d.TypeString(), "");
    EXPECT_EQ(d.Size(), 0u);

    d.type = UNDO_LAYER_INDEX;
    d.label = "Move";
    d.list.assign(100, 1);
    d.list2.assign(50, 2);
    d.props.resize(2);
    d.num0 = 9;
    d.layerPacked = std::make_unique<CDovidLayerPacked>();
    d.vector = std::make_unique<CDovidVector>();
    d.effectProp = std::make_unique<CDovidLayerEffect::Property>();
    // Clear must empty the list without giving up its allocation, so a record that is reused can
    // be filled again without a new one.
    const size_t capacity = d.list.capacity();
    d.Clear();
    EXPECT_EQ(d.type, 0);
    EXPECT_TRUE(d.label.empty());
    EXPECT_TRUE(d.list.empty());
    EXPECT_TRUE(d.props.empty());
    EXPECT_EQ(d.list.capacity(), capacity);
    EXPECT_EQ(d.layerPacked, nullptr);
    EXPECT_EQ(d.vector, nullptr);
    EXPECT_EQ(d.effectProp, nullptr);
    EXPECT_EQ(d.num0, 9); // left for the next capture to overwrite
    // Clearing an already empty record must do no harm. Init goes further than Clear and resets
    // the numbers too.
    d.Clear();
    EXPECT_EQ(d.Size(), 0u);
    d.Init();
    EXPECT_EQ(d.num0, 0);
}

TEST(UndoData, SizeCountsStreamsSnapshotsAndMaterialTiles)
{
    CUndoData d;
    d.type = UNDO_RECT_LM;
    CImageTile16 mask(300, 200);
    vesk::test::Paint(mask, 0, 0, 300, 200, TBpp16(uint16_t(3)));
    mask.SetTileColor(0, 0, TBpp16(uint16_t(1))); // one tile changed back to uniform
    d.packed16 = std::make_unique<CImageTilePacked16>();
    ASSERT_TRUE(d.packed16->Encode(mask, nullptr, false));
    EXPECT_EQ(d.Size(), d.packed16->Size());
    // The packed size counts in whole units of 1024 bytes, so it can exceed the stream's length
    // but never fall below it.
    EXPECT_EQ(d.Size() % 1024, 0u);
    EXPECT_GE(d.Size(), uint64_t(d.packed16->Length()));

    d.materialImage = std::make_unique<CImageTile32>(300, 200);
    // 130 pixels reach past column 128 and so touch two tiles of 128 * 128 * 4 = 65536 bytes. The
    // image's untouched tiles count nothing.
    vesk::test::Paint(*d.materialImage, 0, 0, 130, 10, TBpp32::FromWord(0xff102030));
    EXPECT_EQ(d.Size(), d.packed16->Size() + 2 * 65536u);

    d.layerPacked = std::make_unique<CDovidLayerPacked>();
    EXPECT_EQ(d.Size(), d.packed16->Size() + 2 * 65536u + d.layerPacked->Size());
    d.Clear();
    EXPECT_EQ(d.Size(), 0u);
}

} // namespace
