#include <gtest/gtest.h>

#include <vector>

#include "engine/document/engine.h"

using namespace vesk;

namespace {

using Ids = std::vector<int>;

class DovidEngineGuardTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    CDovidLayer* Push(int id, int parent, TLayerType type)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(id);
        l->SetParentID(parent);
        l->SetType(type);
        return l;
    }
    // A sized layer with one painted pixel.
    CDovidLayer* PushPainted(int id, int parent)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, 64, 64, &e);
        l->SetID(id);
        l->SetParentID(parent);
        l->Img32().PixelSet(3, 3, TBpp32::FromWord(0xFF112233));
        return l;
    }
    void Fill(int count)
    {
        for (int i = 0; i < count; ++i)
            Push(1000 + i, -1, kLayer32Bpp);
    }
    void Activate(int index)
    {
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(index);
        e.LayerTable().SelectOnly(index);
    }
    void Select(const Ids& indexes)
    {
        e.LayerTable().ClearSelected();
        for (const int i : indexes)
            e.LayerTable().SetSelected(i, true);
    }

    // 6 layer (7)
    // 5 folder (5)
    // 4   text (6)
    // 3   folder (4)
    // 2     1-bit (3)
    // 1     8-bit (2)
    // 0 layer (1)
    void BuildTree()
    {
        Push(1, -1, kLayer32Bpp);
        Push(2, 4, kLayer8Bpp);
        Push(3, 4, kLayer1Bpp);
        Push(4, 5, kLayerFolder);
        Push(6, 5, kLayerText);
        Push(5, -1, kLayerFolder);
        Push(7, -1, kLayer32Bpp);
        Activate(6);
    }
};

} // namespace

TEST_F(DovidEngineGuardTest, LayerCountLimits)
{
    struct Case
    {
        int count;
        bool room;
    };
    for (const Case c : {Case{1023, true}, Case{1024, false}}) {
        SCOPED_TRACE(c.count);
        e.LayerTable().DeleteAll();
        Fill(c.count - 1);
        Push(1, -1, kLayerVector);
        Activate(c.count - 1);
        EXPECT_EQ(e.CanAddLayer(), c.room);
        EXPECT_EQ(e.CanCombineInFolder(), c.room);
        EXPECT_EQ(e.CanRasterLayer(), c.room);
        EXPECT_EQ(e.CanAddQVP(), c.room);
    }
}

TEST_F(DovidEngineGuardTest, DuplicateCountsTheFolderBlock)
{
    // A folder with 10 members at the top of a document of 1014 and of 1013 layers.
    for (const int count : {1014, 1013}) {
        SCOPED_TRACE(count);
        e.LayerTable().DeleteAll();
        Fill(count - 11);
        for (int i = 0; i < 10; ++i)
            Push(1 + i, 500, kLayer32Bpp);
        Push(500, -1, kLayerFolder);
        Activate(count - 1);
        EXPECT_EQ(e.CanDuplicateLayer(), count == 1013);
        // A plain layer only needs one free entry.
        Activate(0);
        EXPECT_TRUE(e.CanDuplicateLayer());
    }
    // Several selected: their number plus the count.
    e.LayerTable().DeleteAll();
    Fill(1022);
    Activate(0);
    Select({0, 1});
    EXPECT_TRUE(e.CanDuplicateLayer());
    Select({0, 1, 2});
    EXPECT_FALSE(e.CanDuplicateLayer());
    Select({});
    EXPECT_TRUE(e.CanDuplicateLayer());
}

TEST_F(DovidEngineGuardTest, RemoveLayer)
{
    BuildTree();
    Activate(1);
    EXPECT_TRUE(e.CanRemoveLayer());
    // In a locked folder, two levels up.
    e.LayerAt(5)->SetLocked(true);
    EXPECT_FALSE(e.CanRemoveLayer());
    e.LayerAt(5)->SetLocked(false);
    // Folder 5 holds four of the six other layers; removing it with one more around is fine.
    Activate(5);
    EXPECT_TRUE(e.CanRemoveLayer());
    // Once its members are every other layer, it is not.
    e.LayerTable().DeleteLayerAt(6);
    e.LayerTable().DeleteLayerAt(0);
    Activate(4);
    EXPECT_FALSE(e.CanRemoveLayer());
    // The only layer cannot go, its mask can.
    e.LayerTable().DeleteAll();
    PushPainted(1, -1);
    Activate(0);
    EXPECT_FALSE(e.CanRemoveLayer());
    e.LayerAt(0)->CreateMask();
    EXPECT_TRUE(e.CanRemoveLayer());
}

TEST_F(DovidEngineGuardTest, MovingUpDownAndDropping)
{
    BuildTree();
    Activate(6);
    EXPECT_FALSE(e.CanLayerUpper());
    EXPECT_TRUE(e.CanLayerLower());
    Activate(0);
    EXPECT_TRUE(e.CanLayerUpper());
    EXPECT_FALSE(e.CanLayerLower());
    // The bottom layer inside a folder may still go down, out of it.
    e.LayerAt(0)->SetParentID(5);
    EXPECT_TRUE(e.CanLayerLower());
    e.LayerAt(0)->SetParentID(-1);

    Activate(5);
    EXPECT_FALSE(e.CanLayerInsert(2, 5, 4));  // onto a layer of its own contents
    EXPECT_FALSE(e.CanLayerInsert(5, 5, -1)); // its own place, same parent
    EXPECT_TRUE(e.CanLayerInsert(6, 5, -1));  // just above itself
    EXPECT_TRUE(e.CanLayerInsert(0, 5, -1));  // onto a top-level layer
    // With only another layer flagged the folder's own contents decide.
    Select({0});
    EXPECT_FALSE(e.CanLayerInsert(2, 5, 4));
    EXPECT_TRUE(e.CanLayerInsert(0, 5, -1));
    EXPECT_TRUE(e.CanLayerInsert(6, 5, -1));
    Activate(1);
    EXPECT_TRUE(e.CanLayerInsert(4, 1, 5)); // a plain layer anywhere
    // Several affected layers: only outside their span.
    Select({1, 2});
    EXPECT_FALSE(e.CanLayerInsert(2, 1, 5));
    EXPECT_TRUE(e.CanLayerInsert(4, 1, 5));
    // A single layer goes nowhere.
    e.LayerTable().DeleteAll();
    Push(1, -1, kLayer32Bpp);
    Activate(0);
    EXPECT_FALSE(e.CanLayerInsert(1, 0, 5));
}

TEST_F(DovidEngineGuardTest, ClearLayerByKindAndChain)
{
    PushPainted(1, -1);         // 0 painted
    PushPainted(2, 10);         // 1 painted inside folder 10
    Push(10, -1, kLayerFolder); // 2
    e.LayerTable().Add()->Initialize(kLayer32Bpp, 64, 64, &e);
    e.LayerAt(3)->SetID(3);    // 3 empty
    Push(4, -1, kLayerText);   // 4
    Push(5, -1, kLayerVector); // 5 no objects
    Activate(0);
    struct Case
    {
        int index;
        bool clear;
    };
    for (const Case c :
         {Case{0, true}, Case{1, true}, Case{2, false}, Case{3, false}, Case{4, false}, Case{5, false}}) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(e.CanClearLayer(e.LayerAt(c.index)), c.clear);
    }
    e.LayerAt(0)->SetVisible(false);
    e.LayerAt(2)->SetVisible(false);
    EXPECT_FALSE(e.CanClearLayer(e.LayerAt(0))); // hidden
    EXPECT_FALSE(e.CanClearLayer(e.LayerAt(1))); // in a hidden folder
    e.LayerAt(2)->SetVisible(true);
    e.LayerAt(2)->SetLocked(true);
    EXPECT_FALSE(e.CanClearLayer(e.LayerAt(1))); // in a locked folder
    e.LayerAt(2)->SetLocked(false);
    // Several selected: any one that can be cleared.
    Select({0, 3});
    EXPECT_FALSE(e.CanClearLayer());
    Select({0, 1});
    EXPECT_TRUE(e.CanClearLayer());
    // Through the mask: its content decides.
    Activate(3);
    e.LayerAt(3)->CreateMask(64, 64);
    EXPECT_FALSE(e.CanClearLayer());
    ASSERT_NE(e.LayerAt(3)->Mask()->img.AllocTile(0, 0), nullptr);
    EXPECT_TRUE(e.CanClearLayer());
}

TEST_F(DovidEngineGuardTest, ClippingMaskingAndLayerMasks)
{
    Push(1, -1, kLayer32Bpp);
    Push(2, -1, kLayer8Bpp);
    Activate(1);
    EXPECT_TRUE(e.CanClippingLayer(1));
    EXPECT_FALSE(e.CanClippingLayer(0)); // nothing below to clip onto
    EXPECT_TRUE(e.CanMaskLayer(1));
    EXPECT_FALSE(e.CanMaskLayer(0));
    e.LayerAt(0)->SetClipping(true);
    EXPECT_FALSE(e.CanClippingLayer(1)); // only clipped layers below
    e.LayerAt(1)->SetClipping(true);
    EXPECT_TRUE(e.CanClippingLayer(1)); // already clipping
    EXPECT_FALSE(e.CanMaskLayer(1));
    e.LayerAt(1)->SetClipping(false);
    e.LayerAt(1)->SetMasking(true);
    EXPECT_FALSE(e.CanClippingLayer(1));
    EXPECT_TRUE(e.CanMaskLayer(0)); // already masking
    Activate(0);
    EXPECT_FALSE(e.CanMaskLayer(1)); // not 8-bit grey

    EXPECT_TRUE(e.CanAddLayerMask());
    EXPECT_FALSE(e.CanRemoveLayerMask());
    EXPECT_FALSE(e.CanApplyLayerMask());
    e.LayerAt(0)->CreateMask();
    EXPECT_FALSE(e.CanAddLayerMask());
    EXPECT_TRUE(e.CanRemoveLayerMask());
    EXPECT_TRUE(e.CanEnableLayerMask());
    EXPECT_TRUE(e.CanApplyLayerMask());
    e.LayerAt(0)->Mask()->Enabled = false;
    EXPECT_FALSE(e.CanApplyLayerMask());
    Push(3, -1, kLayerText);
    Activate(2);
    EXPECT_FALSE(e.CanAddLayerMask());
}

TEST_F(DovidEngineGuardTest, BrushAndFillByKind)
{
    struct Case
    {
        TLayerType kind;
        bool brush, brushFolder, fill;
    };
    // clang-format off
    const Case cases[] = {
        {kLayer1Bpp,   true,  true,  true},
        {kLayer16Bpp,  true,  true,  true},
        {kLayer64Bpp,  true,  true,  true},
        {kLayerPen,    true,  true,  false},
        {kLayerVector, false, true,  true},
        {kLayerFolder, false, true,  false},
        {kLayerText,   false, false, false},
        {kLayerAdjust, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        e.LayerTable().DeleteAll();
        CDovidLayer* l = Push(1, -1, c.kind);
        Activate(0);
        EXPECT_EQ(e.CanBrush(false, false), c.brush);
        EXPECT_EQ(e.CanBrush(true, false), c.brushFolder);
        EXPECT_EQ(e.CanFill(), c.fill);
        l->SetLocked(true);
        EXPECT_FALSE(e.CanBrush(true, true));
        EXPECT_FALSE(e.CanFill());
    }
}

TEST_F(DovidEngineGuardTest, SelectionGuards)
{
    e.Initialize(64, 64);
    PushPainted(1, -1);
    PushPainted(2, -1)->SetType(kLayerPen);
    Activate(0);
    EXPECT_FALSE(e.CanClearThroughLayer());
    EXPECT_FALSE(e.CanEditCut(false));
    EXPECT_TRUE(e.CanEditCut(true));
    EXPECT_TRUE(e.CanBeginTransformLayer());
    e.CurrentSelect()->img.PixelSet(5, 5, 255);
    EXPECT_TRUE(e.CanClearThroughLayer());
    EXPECT_TRUE(e.CanEditCut(false));
    // A pen layer does not transform while a selection holds anything.
    Activate(1);
    EXPECT_FALSE(e.CanBeginTransformLayer());
    Select({0, 1});
    EXPECT_TRUE(e.CanBeginTransformLayer());
    EXPECT_FALSE(e.CanEditCut(true)); // two layers
    Activate(0);
    e.LayerAt(0)->SetLocked(true);
    EXPECT_FALSE(e.CanEditCut(true));
    EXPECT_FALSE(e.CanBeginTransformLayer());
}

TEST_F(DovidEngineGuardTest, LevelsAndSelectedIndex)
{
    BuildTree();
    const int levels[] = {0, 2, 2, 1, 1, 0, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e.GetLevel(i), levels[i]) << i;
    EXPECT_EQ(e.GetLevel(-1), 0);
    EXPECT_EQ(e.GetLevel(7), 0);
    EXPECT_TRUE(e.LayerLocked(1) == false);
    e.LayerAt(5)->SetLocked(true);
    EXPECT_TRUE(e.LayerLocked(1));
    EXPECT_FALSE(e.LayerLocked(0));
    EXPECT_FALSE(e.LayerLocked(9));

    struct Case
    {
        Ids flagged, selected;
    };
    // clang-format off
    const Case cases[] = {
        {{},     {}},
        {{3},    {1, 2, 3}},
        {{5},    {1, 2, 3, 4, 5}},
        {{0, 4}, {0, 4}},
        {{6},    {6}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Select(c.flagged);
        EXPECT_EQ(e.SelectedIndex(), c.selected);
    }
}

TEST_F(DovidEngineGuardTest, EmptyDocument)
{
    EXPECT_TRUE(e.CanAddQVP());
    EXPECT_TRUE(e.CanEditCopy());
    EXPECT_TRUE(e.CanEditCut(true));
    EXPECT_FALSE(e.CanEditCut(false));
    EXPECT_TRUE(e.CanDuplicateLayer());
    EXPECT_FALSE(e.CanRasterLayer());
    EXPECT_FALSE(e.CanRemoveLayer());
    EXPECT_FALSE(e.CanCancelFolder());
    EXPECT_FALSE(e.CanAddLayerMask());
    EXPECT_FALSE(e.CanClippingLayer(0));
    EXPECT_FALSE(e.CanMaskLayer(1));
    EXPECT_FALSE(e.CanLayerUpper());
    EXPECT_FALSE(e.CanLayerLower());
    EXPECT_FALSE(e.CanFillLayer());
    EXPECT_FALSE(e.CanClearLayer());
    EXPECT_FALSE(e.CanClearThroughLayer());
    EXPECT_FALSE(e.CanLayerToSelect());
    EXPECT_FALSE(e.CanBeginTransformLayer());
    EXPECT_FALSE(e.CanBrush(true, true));
    EXPECT_FALSE(e.CanFill());
    EXPECT_FALSE(e.CanMaterialUpper());
    EXPECT_FALSE(e.CanMaterialLower());
    bool a = true, b = true;
    e.CanMaterialOp(a, b);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(e.SelectedIndex().empty());
}

TEST_F(DovidEngineGuardTest, FillLayerAndLayerToSelect)
{
    PushPainted(1, -1);
    Push(2, -1, kLayerFolder);
    Activate(0);
    EXPECT_TRUE(e.CanFillLayer());
    EXPECT_TRUE(e.CanLayerToSelect());
    Select({0, 1});
    EXPECT_FALSE(e.CanFillLayer());
    EXPECT_FALSE(e.CanLayerToSelect());
    // A folder fills only through its mask and selects only with contents.
    Activate(1);
    EXPECT_FALSE(e.CanFillLayer());
    EXPECT_FALSE(e.CanLayerToSelect());
    EXPECT_TRUE(e.CanCancelFolder());
    e.LayerAt(0)->SetParentID(2);
    Activate(1);
    EXPECT_TRUE(e.CanLayerToSelect());
    e.LayerAt(1)->CreateMask(64, 64);
    EXPECT_TRUE(e.CanFillLayer());
}
