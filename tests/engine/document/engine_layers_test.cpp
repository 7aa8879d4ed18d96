/*
 * Builds small layer stacks in a document engine and checks where new, copied and moved layers
 * land, what they are called and what a removal takes along. Stacks are pushed straight into the
 * layer table with hand-picked IDs, bottom layer first, so a folder comes after its members and a
 * member may name a parent ID that does not exist yet. The tests then make a layer active, call
 * one engine operation and compare ID lists, parents and the active index. A shared soundness
 * check covers the folder structure and the per-layer flags, and the random edit test runs it
 * after each step.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/base/strings.h"
#include "engine/document/engine.h"
#include "tests/engine/support/layer_tree.h"

using namespace vesk;

namespace {

class EngineLayersTest : public ::testing::Test
{
protected:
    // Declared before the engine because members are constructed in declaration order and the
    // engine takes this object in its constructor.
    CDovidEngineParam param;
    CDovidEngine e{param};

    void SetUp() override { e.Initialize(64, 64); }

    // A layer on top with the given ID, parent and kind.
    CDovidLayer* Push(int id, int parent, TLayerType type = kLayer32Bpp, const std::wstring& name = L"")
    {
        // Goes round the engine's own add functions, so neither the position rules nor the ID
        // counter has a say and a test can also build a stack that those functions would not
        // produce.
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        l->SetID(id);
        l->SetParentID(parent);
        l->SetName(name);
        return l;
    }

    std::vector<int> Ids() const
    {
        std::vector<int> out;
        for (int i = 0; i < e.LayerCount(); ++i)
            out.push_back(e.LayerAt(i)->ID());
        return out;
    }

    std::vector<int> Parents() const
    {
        std::vector<int> out;
        for (int i = 0; i < e.LayerCount(); ++i)
            out.push_back(e.LayerAt(i)->ParentID());
        return out;
    }

    // Checked by ID, independent of the table's own queries: every parent is a folder above its member,
    // and every layer between them lies inside that folder too.
    ::testing::AssertionResult TreeSound() const
    {
        if (const std::string f = vesk::test::LayerTreeFault(e); !f.empty())
            return ::testing::AssertionFailure() << f;
        if (!e.LayerTable().CheckLayerRelation()) return ::testing::AssertionFailure() << "relation check";
        // The table keeps flags beside its layers, and an insert or removal that updated just one
        // of the two would show up here as differing counts.
        if (e.LayerTable().FlagCount() != e.LayerCount())
            return ::testing::AssertionFailure() << "flag count";
        // An empty document has no active layer to look up, so the selection is checked only when
        // there are layers.
        if (e.LayerCount() > 0 && !e.LayerTable().Selected(e.ActiveIndex()))
            return ::testing::AssertionFailure() << "active layer not selected";
        return ::testing::AssertionSuccess();
    }
};

} // namespace

// Stack, bottom first: 0 A, 1 C in F, 2 F (open), 3 D in G, 4 G (closed), 5 E (open, empty).
TEST_F(EngineLayersTest, AddPositionFollowsTheActiveLayerAndItsFolder)
{
    Push(1, -1);
    Push(2, 3);
    Push(3, -1, kLayerFolder);
    Push(4, 5);
    Push(5, -1, kLayerFolder)->SetOpenFolder(false);
    Push(6, -1, kLayerFolder);
    ASSERT_TRUE(TreeSound());
    struct Case
    {
        int active;
        bool below, folderAdd, placeInTree;
        int index, parentID;
    };
    // The expected index is the insertion position, and whatever sits there moves up. With C
    // active at 1 the answer 2 puts the new layer in F's place and F moves to 3, still above its
    // members. With closed G at 4, below has to answer 3, under D, because 4 would separate D from
    // G. For the empty open folder at 5 a plain layer also gets 5, which pushes the folder to 6
    // and leaves the layer beneath it as its child.
    const Case cases[] = {
        {1, false, false, true, 2, 3},  // inside a folder: directly above, same folder
        {1, true, false, true, 1, 3},   // ... or directly beneath
        {2, false, false, true, 2, 3},  // open folder: its topmost child
        {2, true, false, true, 2, 3},   // ... whatever below says
        {2, false, true, true, 2, 3},   // a new folder goes in too when there are contents
        {4, false, false, true, 5, -1}, // closed folder: beside it
        {4, true, false, true, 3, -1},  // ... or beneath all it holds, never between it and its contents
        {4, true, true, true, 3, -1},
        {5, false, true, true, 6, -1}, // a folder beside an open empty folder
        {5, true, true, true, 5, -1},
        {5, false, false, true, 5, 6},   // a plain layer into the empty open folder
        {1, false, false, false, 2, -1}, // plain insert: no parent
        {0, true, false, true, 0, -1},
    };
    for (const Case& c : cases) {
        e.SetActive(c.active);
        CDovidLayer* parent = nullptr;
        EXPECT_EQ(e.GetAddLayerPosition(c.below, c.folderAdd, c.placeInTree, &parent), c.index) << c.active;
        // A null parent stands for the top level and is compared as -1, the parent ID that
        // top-level layers carry.
        EXPECT_EQ(parent ? parent->ID() : -1, c.parentID) << c.active << c.below << c.folderAdd;
    }

    // Adding keeps the tree sound in each of those places.
    for (const Case& c : cases) {
        e.SetActive(c.active);
        int at = -1;
        CDovidLayer* l = c.folderAdd ? e.AddLayerFolder(c.placeInTree, c.below, &at)
                                     : e.AddLayer32(c.placeInTree, c.below, &at);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(at, c.index);
        EXPECT_EQ(l->ParentID(), c.parentID);
        EXPECT_EQ(l->ID(), e.MaxLayerID());
        e.SetActive();
        // The plain insert is left out because it ignores folders: its layer lands at 2 without a
        // parent, between C at 1 and F, now at 3, which is just what the soundness check rejects.
        if (c.placeInTree) {
            EXPECT_TRUE(TreeSound());
        }
        // Undoes the insert so that the next case finds the indexes its row was written for. A
        // folder added here has no members yet, so its removal also takes one layer, and the count
        // must be back at six.
        e.RemoveLayer(at);
        ASSERT_EQ(e.LayerCount(), 6);
    }

    CDovidEngineParam p2;
    CDovidEngine empty{p2};
    empty.Initialize(8, 8);
    CDovidLayer* parent = nullptr;
    // With no layers there is nothing to go beneath, so the position is 0 although below is set,
    // and numbering starts at 1.
    EXPECT_EQ(empty.GetAddLayerPosition(true, false, true, &parent), 0);
    EXPECT_EQ(empty.NextLayerID(), 1);
    ASSERT_NE(empty.AddLayer1(true, true), nullptr);
    EXPECT_EQ(empty.ActiveLayer()->ID(), 1);
}

TEST_F(EngineLayersTest, ClipFlagOfTheLayerAboveCarriesOver)
{
    Push(1, -1);
    Push(2, -1)->SetClipping(true);
    e.SetActive(0);
    // Asked while the base is still active, since the answer depends on the active layer and on
    // the one directly above it. The result is then handed to ApplyAddLayerProp, which writes it
    // to the new layer.
    EXPECT_TRUE(e.GetAddLayerProp());
    CDovidLayer* l = e.AddLayer32(true, false);
    CDovidEngine::ApplyAddLayerProp(l, true);
    EXPECT_TRUE(l->Clipping());
    // The added layer went in at 1 and pushed the clipped one to 2, so index 2 is now the top of
    // the stack.
    e.SetActive(2);
    EXPECT_FALSE(e.GetAddLayerProp()); // nothing above
    // The layer above index 0 still clips, so the changed type alone accounts for the answer
    // turning to false.
    e.LayerAt(0)->SetType(kLayerFolder);
    e.SetActive(0);
    EXPECT_FALSE(e.GetAddLayerProp()); // a folder active
}

TEST_F(EngineLayersTest, NewLayersTakeTheirKindNameAndMaskFlags)
{
    // Expected names are built from the same string lookup the engine uses, so they hold whatever
    // text the table returns. The numbers 1 and 3 are taken and 2 is left free on purpose.
    const std::wstring layer = S(kStrLayer);
    Push(4, -1, kLayer32Bpp, layer + L"1");
    Push(9, -1, kLayer32Bpp, layer + L"3");
    e.SetActive(1);
    struct Case
    {
        int maskKind;
        std::wstring name;
        bool masking;
        int maskingType;
    };
    // Names fill the lowest free number, counted separately for each base word: the plain layer
    // becomes number 2, while the first mask and the first stencil both get 1. Stencils differ
    // from masks only in the masking type, 1 instead of 0.
    const Case cases[] = {
        {0, layer + L"2", false, 0},
        {1, S(kStrMask) + L"1", true, 0},
        {2, S(kStrStencil) + L"1", true, 1},
    };
    // The largest pushed ID is 9, so numbering goes on from 10 and the free IDs below 9 stay
    // unused, unlike the free name number.
    int id = 10;
    for (const Case& c : cases) {
        CDovidLayer* l = e.AddLayer8(true, false, c.maskKind);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->Is8Bpp());
        EXPECT_EQ(l->ID(), id++); // one past the largest, gaps never reused
        EXPECT_EQ(l->Name(), c.name);
        EXPECT_EQ(l->Masking(), c.masking);
        EXPECT_EQ(l->MaskingType(), c.maskingType);
        EXPECT_EQ(l->Core(), &e);
    }
    // A mask kind only marks grey 8-bit layers.
    CDovidLayer* l16 = e.AddLayer16(true, false, 2);
    EXPECT_TRUE(l16->Is16Bpp());
    EXPECT_FALSE(l16->Masking());
    // Mask kind 2 is ignored here, so the name comes from the plain series too, where 1, 2 and 3
    // are now in use.
    EXPECT_EQ(l16->Name(), layer + L"4");

    EXPECT_TRUE(e.AddLayer1(true, false)->Is1Bpp());
    EXPECT_TRUE(e.AddLayer64(true, false)->Is64Bpp());
    CDovidLayer* vec = e.AddLayerVector(true, false);
    ASSERT_TRUE(vec->IsVector());
    CDovidVector* first = e.AddVector(vec, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->core, &e);
    CDovidVector* second = e.AddVector(vec, 0);
    EXPECT_EQ(vec->Vector().List().Get(0), second); // inserted beneath the first
    EXPECT_EQ(vec->Vector().List().Get(1), first);
    // A layer that is not a vector layer and a null layer are both answered with null, so callers
    // have to check the result before using it.
    EXPECT_EQ(e.AddVector(e.LayerAt(0), 0), nullptr);
    EXPECT_EQ(e.AddVector(nullptr, 0), nullptr);
    EXPECT_TRUE(e.AddLayerText(true, false)->IsText());
    EXPECT_TRUE(e.AddLayerPen(true, false)->IsPen());
    CDovidLayer* adj = e.AddLayerAdjust(true, false);
    EXPECT_TRUE(adj->IsAdjust());
    EXPECT_TRUE(adj->Name().empty());
    EXPECT_EQ(adj->Core(), &e);
    EXPECT_EQ(adj->Img32().width, 0); // no pixel images made
    e.SetActive();
    EXPECT_TRUE(TreeSound());
}

TEST_F(EngineLayersTest, ChannelDepthPicksTheKindOfColourAndDensityLayers)
{
    Push(1, -1);
    e.SetActive(0);
    // The depth counts bits per channel. Four colour channels make 32 bits at depth 8 and 64 bits
    // at depth 16, while a density layer has a single channel and so gets 8 or 16.
    e.SetLayerDepth(8);
    EXPECT_TRUE(e.AddLayerARGB(true, false)->Is32Bpp());
    EXPECT_TRUE(e.AddLayerDensity(true, false, 0)->Is8Bpp());
    e.SetLayerDepth(16);
    EXPECT_TRUE(e.AddLayerARGB(true, false)->Is64Bpp());
    EXPECT_TRUE(e.AddLayerDensity(true, false, 0)->Is16Bpp());
}

TEST_F(EngineLayersTest, SixteenBitLayerStartsEmpty)
{
    CDovidEngineParam p2;
    CDovidEngine big{p2};
    big.Initialize(600, 500, kLayer32Bpp);
    CDovidLayer* l = big.AddLayer16(true, false, 0);
    ASSERT_NE(l, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // Starts at a value other than the expected one, so the 0 below proves that GetTile
            // wrote it. A null tile with colour 0 means the layer has no pixel block there, only
            // an empty fill.
            TBpp16 colour = 1;
            EXPECT_EQ(l->Img16().GetTile(c, r, &colour), nullptr) << c << "," << r;
            EXPECT_EQ(colour, 0);
        }
}

TEST_F(EngineLayersTest, FoldersAndFrames)
{
    Push(1, -1);
    Push(2, -1, kLayerFolder);
    e.SetActive(0);
    CDovidLayer* f = e.AddLayerFolder(true, false);
    EXPECT_TRUE(f->IsFolder());
    EXPECT_EQ(f->Mode(), kBlendThrough);
    EXPECT_EQ(f->Name(), S(kStrFolder) + L"1");

    // Four top-level layers, a top-level folder active, animation on: a new frame beside it.
    Push(4, -1, kLayerFolder);
    // The stack is now ID 1, the new folder, ID 2 and ID 4, all at the top level. The count of
    // frames includes the bitmap layer, although IsFrame below accepts only the folder.
    ASSERT_EQ(e.FrameNum(), 4);
    e.Animation()->SetEnabled(true);
    e.SetActive(1);
    ASSERT_TRUE(e.IsFrame(1));
    EXPECT_FALSE(e.IsFrame(0));
    int at = -1;
    CDovidLayer* frame = e.AddLayerFolder(true, false, &at);
    EXPECT_EQ(at, 2);
    // The number is the frame count of 4 plus one, and the frame goes directly above the active
    // one, from index 1 to index 2.
    EXPECT_EQ(frame->Name(), S(kStrFrame) + L" 5");
    EXPECT_TRUE(frame->NoParent());
    e.SetActive();
    EXPECT_TRUE(TreeSound());
    e.Animation()->SetEnabled(false);
    // Index 2 still holds the folder just added as a frame, so being a frame depends on animation
    // being switched on and is not stored in the layer.
    EXPECT_FALSE(e.IsFrame(2));
}

TEST_F(EngineLayersTest, BackgroundAndImageLayers)
{
    Push(1, -1);
    Push(2, -1);
    Push(3, -1);
    CDovidLayer* bg = e.AddLayerForPSD(TBpp32::FromWord(0xff102030u));
    ASSERT_EQ(e.LayerAt(0), bg);
    EXPECT_EQ(Ids(), (std::vector<int>{4, 1, 2, 3}));
    EXPECT_EQ(bg->Name(), L"BG");
    EXPECT_TRUE(bg->Is1Bpp());
    EXPECT_EQ(bg->Color().Word(), 0xff102030u);
    // The far corner of the 64 by 64 canvas is set, so the background covers the whole area with
    // set bits and takes its colour from the layer.
    EXPECT_EQ(bg->Img1().PixelGet(63, 63), TBpp1(1));

    CImageTile32 t32(40, 30);
    CImageTile8 t8(20, 10);
    t8.SetTileColor(0, 0, TBpp8(200));
    // The 99 lies far beyond the four layers present, and the new layer still ends up on top. Both
    // images are given with different sizes, so width 20 shows that the 8-bit one decided the size
    // as well as the kind.
    CDovidLayer* img = e.AddLayerImage(99, &t32, &t8, nullptr);
    ASSERT_EQ(e.LayerAt(e.LayerCount() - 1), img);
    EXPECT_TRUE(img->Is8Bpp()); // the later depth wins
    EXPECT_EQ(img->Width(), 20);
    EXPECT_EQ(img->Img8().PixelGet(3, 4), TBpp8(200));
    EXPECT_TRUE(img->NoParent());
    EXPECT_EQ(img->ID(), 5);

    // The layer goes directly above index 0, and the copy keeps its source's ID. Two layers share
    // ID 2 from here on, so a lookup by ID is ambiguous until the caller assigns a new one.
    CDovidLayer* pasted = e.AddLayer(0, *e.LayerAt(2));
    EXPECT_EQ(e.LayerAt(1), pasted);
    EXPECT_EQ(pasted->ID(), 2); // the caller renumbers pasted layers
}

TEST_F(EngineLayersTest, DuplicateKeepsFolderRelations)
{
    // 0 C1 in F, 1 C2 in F, 2 F in O, 3 O.
    Push(1, 3, kLayer32Bpp, L"c1");
    Push(2, 3, kLayer32Bpp, L"c2");
    Push(3, 4, kLayerFolder, L"f");
    Push(4, -1, kLayerFolder, L"o");
    e.SetActive(0);
    EXPECT_TRUE(e.CanSimpleDuplicate());
    int at = -1;
    CDovidLayer* copy = e.DuplicateLayer(&at);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(copy->Name(), L"c1");
    EXPECT_EQ(copy->ID(), 5);
    EXPECT_EQ(copy->ParentID(), 3);
    EXPECT_TRUE(copy->IsEdited());
    EXPECT_EQ(e.ActiveIndex(), 1);
    e.RemoveLayer(1);

    e.SetActive(2);
    EXPECT_FALSE(e.CanSimpleDuplicate());
    at = -7;
    // Null is no failure here. A folder is copied together with its contents, so there is no
    // single layer to return, and the caller's index is left untouched, which the -7 makes
    // visible.
    EXPECT_EQ(e.DuplicateLayer(&at), nullptr);
    EXPECT_EQ(at, -7);
    e.SetActive();
    // Three copies directly above the source folder: shift = 5 - 1.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 5, 6, 7, 4}));
    // IDs 1, 2 and 3 become 5, 6 and 7. The members' parent 3 is shifted to 7 along with its
    // folder, but the copied folder keeps parent 4 because that folder was not copied.
    EXPECT_EQ(Parents(), (std::vector<int>{3, 3, 4, 7, 7, 4, -1}));
    EXPECT_EQ(e.ActiveIndex(), 5);
    EXPECT_TRUE(TreeSound());
}

TEST_F(EngineLayersTest, DuplicateSelectionMapsParentsAmongTheCopies)
{
    // 0 C in F, 1 F in O, 2 L in O, 3 O. F and L selected.
    Push(1, 2);
    Push(2, 4, kLayerFolder);
    Push(3, 4);
    Push(4, -1, kLayerFolder);
    e.SetActive(1);
    e.LayerTable().SetSelected(2, true);
    e.DuplicateLayerSelected();
    // Copies of C, F, L above L with IDs 5, 6, 7.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 5, 6, 7, 4}));
    // C is not selected but comes along as F's content, and its copy points to the new folder 6.
    // The copies of F and L stay in O, whose ID 4 is not among the copied ones.
    EXPECT_EQ(Parents(), (std::vector<int>{2, 4, 4, 6, 4, 4, -1}));
    EXPECT_EQ(e.ActiveIndex(), 5);
    // Only the topmost copy, that of L, stays selected, so a following operation on the selection
    // would not act on the other copies.
    EXPECT_EQ(e.LayerTable().SelectedLayerIndices(), std::vector<int>{5});
    EXPECT_TRUE(TreeSound());
}

TEST_F(EngineLayersTest, RemovingAFolderTakesExactlyItsMembers)
{
    // An unrepaired document: U sits between F's member C and F.
    Push(1, 3);
    Push(2, -1);
    Push(3, -1, kLayerFolder);
    Push(4, -1);
    e.SetActive(3);
    // Members are found by their parent and not by taking the block of layers beneath the folder,
    // so U at index 1 survives although it lies between C and F.
    e.RemoveLayer(2);
    EXPECT_EQ(Ids(), (std::vector<int>{2, 4}));

    // A folder inside a folder goes in one call with all contents; streams are handed over.
    e.Initialize(64, 64);
    Push(1, -1);
    Push(2, 3);
    Push(3, 4, kLayerFolder);
    Push(5, 4);
    Push(4, -1, kLayerFolder);
    Push(6, -1);
    // Has to be set before the removal, because stream 77 of a removed layer is expected in the
    // pending set afterwards. Stream 88 belongs to the layer that stays and must not be handed
    // over.
    e.LayerTable().SetFinalizeStreams(true);
    e.LayerAt(1)->Streams().push_back(77);
    e.LayerAt(5)->Streams().push_back(88);
    e.SetActive(5);
    e.RemoveLayer(4);
    EXPECT_EQ(Ids(), (std::vector<int>{1, 6}));
    // Four layers beneath the active one are gone, so its index drops from 5 to 1 and it still
    // means ID 6.
    EXPECT_EQ(e.ActiveIndex(), 1);
    EXPECT_TRUE(e.LayerTable().PendingStreams().count(77));
    EXPECT_FALSE(e.LayerTable().PendingStreams().count(88));
    e.RemoveLayer(9); // outside the table: nothing
    EXPECT_EQ(e.LayerCount(), 2);
}

TEST_F(EngineLayersTest, RemovingTheSelectionKeepsOneLayerUnlessAllIsAsked)
{
    Push(1, -1);
    Push(2, 3);
    Push(3, -1, kLayerFolder);
    e.SetActive(0);
    e.LayerTable().SetSelected(2, true);
    // Layer 1 and folder 3 with its member make up the whole document, so the call removes nothing
    // at all rather than sparing one of them. Passing true lifts that limit.
    e.RemoveLayerSelected();
    EXPECT_EQ(e.LayerCount(), 3);
    e.RemoveLayerSelected(true);
    EXPECT_EQ(e.LayerCount(), 0);

    Push(1, -1);
    Push(2, 3);
    Push(3, -1, kLayerFolder);
    Push(4, -1);
    e.SetActive(2);
    e.RemoveLayerSelected();
    EXPECT_EQ(Ids(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(TreeSound());
}

TEST_F(EngineLayersTest, MaskOfTheActiveLayer)
{
    Push(1, -1);
    e.SetActive(0);
    CDovidLayerMask* m = e.AddLayerLM();
    ASSERT_NE(m, nullptr);
    // Asking again returns the mask already there, so a second call cannot discard what was
    // painted on it.
    EXPECT_EQ(e.AddLayerLM(), m);
    e.RemoveLayerLM();
    EXPECT_FALSE(e.ActiveLayer()->HasMask());
    e.RemoveLayerLM(); // nothing to remove
    e.ApplyLayerLM();
    EXPECT_FALSE(e.ActiveLayer()->HasMask());
}

TEST_F(EngineLayersTest, RandomEditsKeepTheTreeSound)
{
    std::mt19937 rng(2024);
    // Taking the remainder directly keeps the sequence the same with every standard library, as
    // the generator's output is fixed by the standard and that of the distributions is not. The
    // argument must not be 0, hence the layer count checks below.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    e.Initialize(32, 32, kLayer32Bpp);
    for (int step = 0; step < 400; ++step) {
        if (e.LayerCount() > 0) e.SetActive(pick(e.LayerCount()));
        if (e.LayerCount() > 0 && pick(4) == 0) e.LayerTable().SetSelected(pick(e.LayerCount()), true);
        const bool below = pick(2) == 0;
        // Above 60 layers only 8, 9 and 10 can come up, which remove layers or open and close a
        // folder. This keeps the repeated duplication of folders from growing the document without
        // end.
        const int op = e.LayerCount() > 60 ? 8 + pick(3) : pick(11);
        switch (op) {
        case 0:
            e.AddLayer32(true, below);
            break;
        case 1:
            e.AddLayer8(true, below, pick(3));
            break;
        case 2:
            e.AddLayer1(true, below);
            break;
        case 3:
        // Two of the eleven numbers add folders, so nesting comes up more often than with one.
        case 4:
            e.AddLayerFolder(true, below);
            break;
        case 5:
            e.AddLayerText(true, below);
            break;
        case 6:
            e.DuplicateLayer(nullptr);
            break;
        case 7:
            e.DuplicateLayerSelected();
            break;
        case 8:
            e.RemoveLayer(e.ActiveIndex());
            break;
        case 9:
            e.RemoveLayerSelected();
            break;
        default:
            if (e.ActiveLayer() && e.ActiveLayer()->IsFolder()) e.ActiveLayer()->SetOpenFolder(pick(2) == 0);
            break;
        }
        e.SetActive();
        // The seed is fixed, so the step and operation printed on failure are enough to reach the
        // same state again.
        ASSERT_TRUE(TreeSound()) << "step " << step << " op " << op;
    }
}

TEST_F(EngineLayersTest, MoveEachShiftsDrawableLayersAndNegateUndoesIt)
{
    const TBpp32 red = TBpp32::FromWord(0xFFFF0000);
    CDovidLayer* a = Push(1, -1);
    CDovidLayer* f = Push(2, -1, kLayerFolder);
    CDovidLayer* b = Push(3, -1);
    a->Img32().PixelSet(10, 10, red);
    b->Img32().PixelSet(20, 20, red);
    e.SetActive(2);
    // Reads a canvas position. A move can be held in the layer's offset instead of its pixels, so
    // the offset is subtracted first.
    auto at = [](const CDovidLayer* l, int x, int y) {
        return l->Img32().PixelGet(x - l->OfsX(), y - l->OfsY());
    };

    // The folder's group, an index outside the table and the incomplete tail are skipped.
    const std::vector<int> triples{0, 5, 3, 1, 7, 7, 2, -4, 2, 9, 1, 1, 0, 30};
    e.MoveEach(triples, false);
    EXPECT_EQ(at(a, 15, 13), red);
    EXPECT_EQ(at(a, 10, 10), TBpp32{});
    EXPECT_EQ(at(b, 16, 22), red);
    EXPECT_EQ(f->OfsX(), 0);
    EXPECT_EQ(f->OfsY(), 0);
    // The edit copy follows the active layer's moved pixels.
    EXPECT_EQ(e.copy32.PixelGet(16 - b->OfsX(), 22 - b->OfsY()), red);
    EXPECT_EQ(e.copy32.PixelGet(20 - b->OfsX(), 20 - b->OfsY()), TBpp32{});

    // The same list with the signs turned round restores both layers, so one stored list serves a
    // move and its undo.
    e.MoveEach(triples, true);
    EXPECT_EQ(at(a, 10, 10), red);
    EXPECT_EQ(at(b, 20, 20), red);
    EXPECT_EQ(at(b, 16, 22), TBpp32{});
}
