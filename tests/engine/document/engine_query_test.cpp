/*
 * Builds small layer tables by hand and checks what the engine answers about them: which layers
 * count as selected, visible, draft, clipped or listed in the panel, and which colours, fonts and
 * masks are in use. Layers go in from the bottom up, so index 0 is the lowest and a folder follows
 * its children. A layer names its parent by ID, and a separate cached parent index is filled by
 * UpdateLayerParentIndex; some queries climb by one and some by the other, so tests change an ID
 * without refreshing the cache to tell them apart. Queries taking an index are also tried outside
 * the table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "vesk/blend/blt_info.h"

using namespace vesk;

namespace {

using Ids = std::vector<int>;

// The engine is built from param, so param is declared first; members are constructed in
// declaration order.
class DovidEngineQueryTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    // The returned pointer is kept by some tests across further pushes, so they rely on a layer
    // staying where it is while the table grows.
    CDovidLayer* Push(int id, int parent, TLayerType type)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->SetID(id);
        l->SetParentID(parent);
        l->SetType(type);
        return l;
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
        // The first argument is the ID, not the index. IDs 5 and 6 are pushed out of order, so
        // index 4 holds ID 6 and index 5 holds ID 5, and a query that mixes up the two gives a
        // wrong answer.
        Push(1, -1, kLayer32Bpp);
        Push(2, 4, kLayer8Bpp);
        Push(3, 4, kLayer1Bpp);
        Push(4, 5, kLayerFolder);
        Push(6, 5, kLayerText);
        Push(5, -1, kLayerFolder);
        Push(7, -1, kLayer32Bpp);
        // Must follow the last push: a child is pushed before its folder, so its parent cannot be
        // resolved to an index any earlier.
        e.LayerTable().UpdateLayerParentIndex();
    }

    void Select(const Ids& indexes)
    {
        e.LayerTable().ClearSelected();
        for (const int i : indexes)
            e.LayerTable().SetSelected(i, true);
    }

    // Runs a per-index query over the whole table and collects the indexes answering true, so one
    // comparison also catches layers that should have answered false.
    Ids Where(bool (CDovidEngine::*test)(int) const) const
    {
        Ids out;
        for (int i = 0; i < e.LayerCount(); ++i) {
            if ((e.*test)(i)) out.push_back(i);
        }
        return out;
    }
};

} // namespace

TEST_F(DovidEngineQueryTest, SelectionListsOfATree)
{
    BuildTree();
    struct Case
    {
        // Four views of one selection: the flags as set, the layers reached through selected
        // folders, the list with layers inside a selected folder dropped, and the per-index
        // answer. With {1, 5} flagged, layer 1 lies in folder 3 inside folder 5, so the copy list
        // is just {5} while the affected list is 1 to 5.
        Ids flagged, affected, copy, inside;
    };
    // clang-format off
    const Case cases[] = {
        {{},     {},              {},     {}},
        {{5},    {1, 2, 3, 4, 5}, {5},    {1, 2, 3, 4, 5}},
        {{3, 6}, {1, 2, 3, 6},    {3, 6}, {1, 2, 3, 6}},
        {{1, 5}, {1, 2, 3, 4, 5}, {5},    {1, 2, 3, 4, 5}},
        {{1},    {1},             {1},    {1}},
        {{1, 2}, {1, 2},          {1, 2}, {1, 2}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Select(c.flagged);
        SCOPED_TRACE(::testing::PrintToString(c.flagged));
        EXPECT_EQ(e.AffectedLayerIndex(), c.affected);
        EXPECT_EQ(e.SelectedIndexCopy(), c.copy);
        EXPECT_EQ(e.SelectedIndexSimple(), c.flagged);
        EXPECT_EQ(Where(&CDovidEngine::Selected), c.inside);
        EXPECT_EQ(Where(&CDovidEngine::LayerSelected), c.inside);
    }
    Select({5});
    // The selected folder itself is missing here, because this query asks about the folders above
    // a layer and folder 5 is at top level.
    EXPECT_EQ(Where(&CDovidEngine::ParentSelected), (Ids{1, 2, 3, 4}));
    EXPECT_FALSE(e.Selected(-1) || e.Selected(7) || e.LayerSelected(7) || e.ParentSelected(7));
    // The list holds indexes and the second argument is an ID: index 4 carries ID 6. In the next
    // call index 6 would carry ID 7 but is not listed, and index 99 is past the table and simply
    // does not match.
    EXPECT_TRUE(e.IsLayerExistsByID({0, 4}, 6));
    EXPECT_FALSE(e.IsLayerExistsByID({0, 99}, 7));
}

TEST_F(DovidEngineQueryTest, StaleParentCacheSplitsTheWalks)
{
    BuildTree();
    // Layer 0 joins the outer folder by ID only; the cached parents still say top level.
    e.LayerAt(0)->SetParentID(5);
    Select({5});
    // Layer 0 now appears through its parent ID. LayerSelected climbs the same way, while Selected
    // follows the cached index and still sees layer 0 at top level.
    EXPECT_EQ(e.AffectedLayerIndex(), (Ids{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(e.LayerSelected(0));
    EXPECT_FALSE(e.Selected(0));
    // A parent ID naming no layer ends the climb by ID.
    e.LayerAt(1)->SetParentID(99);
    EXPECT_EQ(e.AffectedLayerIndex(), (Ids{0, 2, 3, 4, 5}));
}

TEST_F(DovidEngineQueryTest, KindFilteredSelectionLists)
{
    // Index 6 becomes a masking layer, 7 hidden and 8 locked, each sharing its depth with an
    // ordinary layer, so a missing entry below can be put down to the flag and not to the kind.
    const TLayerType kinds[] = {kLayer1Bpp, kLayer8Bpp, kLayer16Bpp, kLayer32Bpp, kLayer64Bpp,
                                kLayerText, kLayer8Bpp, kLayer32Bpp, kLayer1Bpp,  kLayerFolder};
    for (int i = 0; i < 10; ++i)
        Push(i + 1, -1, kinds[i]);
    e.LayerAt(6)->SetMasking(true);
    e.LayerAt(7)->SetVisible(false);
    e.LayerAt(8)->SetLocked(true);
    e.LayerTable().UpdateLayerParentIndex();
    Select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});

    // Index 0 is left out because it is 1-bit already; text, masking, hidden, locked and folder
    // layers drop out too.
    EXPECT_EQ(e.SelectedIndexConvert(1), (Ids{1, 2, 3, 4}));
    // The 16-bit layer at index 2 is skipped as well as the 8-bit one at index 1.
    EXPECT_EQ(e.SelectedIndexConvert(8), (Ids{0, 3, 4}));
    // Text at index 5 is accepted for this depth alone, and the 64-bit layer at index 4 is not
    // offered.
    EXPECT_EQ(e.SelectedIndexConvert(32), (Ids{0, 1, 2, 5}));
    EXPECT_EQ(e.SelectedIndexConvert(16), Ids{});
    EXPECT_EQ(e.SelectedIndexConvertLC(8), Ids{4});
    EXPECT_EQ(e.SelectedIndexConvertLC(16), Ids{3});
    // Unlike the convert lists, this one keeps the masking layer at index 6; hidden and locked
    // layers still drop out.
    EXPECT_EQ(e.SelectedIndexBitmap(), (Ids{0, 1, 2, 3, 4, 6}));
    EXPECT_EQ(e.SelectedIndexText(), Ids{5});
    EXPECT_EQ(e.SelectedIndexFilter(), (Ids{0, 1, 2, 3, 4, 6}));
    // The 64-bit layer is in the selection, yet the answer stays at 32.
    EXPECT_EQ(e.SelectedMaxBpp(), 32);
    EXPECT_EQ(e.LayerNumWithoutFolder(), 9);

    Select({0, 1});
    EXPECT_EQ(e.SelectedMaxBpp(), 8);
    Select({0, 8});
    EXPECT_EQ(e.SelectedMaxBpp(), 1);
    Select({5, 7, 9});
    // Text, a hidden 32-bit layer and a folder give no depth at all, so callers must expect 0.
    EXPECT_EQ(e.SelectedMaxBpp(), 0);

    // A folder editing its mask is filtered alone while active, whatever else is selected.
    ASSERT_TRUE(e.LayerAt(9)->CreateMask(8, 8));
    Select({0, 1, 9});
    e.LayerTable().SetActiveIndex(0);
    // Folder 9 was absent from the earlier filter list; having a mask is what lets it in.
    EXPECT_EQ(e.SelectedIndexFilter(), (Ids{0, 1, 9}));
    e.LayerTable().SetActiveIndex(9);
    EXPECT_EQ(e.SelectedIndexFilter(), Ids{9});
}

TEST_F(DovidEngineQueryTest, VisibilityClimbs)
{
    BuildTree();
    e.LayerAt(3)->SetVisible(false);
    e.LayerAt(4)->SetDraft(true);
    // Hiding folder 3 takes layers 1 and 2 with it. ParentFolderHidden looks above the layer only,
    // so it reports 1 and 2 but not folder 3 itself.
    EXPECT_EQ(Where(&CDovidEngine::LayerVisible), (Ids{0, 4, 5, 6}));
    EXPECT_EQ(Where(&CDovidEngine::ParentFolderHidden), (Ids{1, 2}));
    EXPECT_EQ(Where(&CDovidEngine::LayerDraft), Ids{4});
    EXPECT_FALSE(e.LayerVisible(-1) || e.LayerVisible(7) || e.LayerDraft(7));

    // A broken climb by ID answers false, even for a draft folder above.
    e.LayerAt(5)->SetDraft(true);
    EXPECT_TRUE(e.LayerDraft(1));
    e.LayerAt(3)->SetParentID(42);
    EXPECT_FALSE(e.LayerDraft(1));
    e.LayerAt(3)->SetVisible(true);
    // Layer 1 and folder 3 are both shown by now; the answer is false purely because parent ID 42
    // leads nowhere. Layer 4 hangs directly under folder 5, so its climb is intact.
    EXPECT_FALSE(e.LayerVisible(1));
    EXPECT_TRUE(e.LayerVisible(4));

    // These arguments are layer IDs. Folder 3 still has the broken parent ID 42, yet the root is
    // found, since the cached parent indexes were not refreshed. A top-level folder is its own
    // root, while a top-level layer that is no folder has none.
    EXPECT_EQ(e.FindRootFolderByIDFast(2), e.LayerAt(5));
    EXPECT_EQ(e.FindRootFolderByIDFast(5), e.LayerAt(5));
    EXPECT_EQ(e.FindRootFolderByIDFast(1), nullptr);
    EXPECT_EQ(e.FindRootFolderByIDFast(-1), nullptr);
    EXPECT_EQ(e.FindRootFolderByIDFast(77), nullptr);
}

TEST_F(DovidEngineQueryTest, ClippingGroupCloses)
{
    // 0 base, 1 and 2 clipped on it; 3 base, 4 clipped, all inside folder 5.
    for (int i = 0; i < 5; ++i)
        Push(i + 1, 6, kLayer32Bpp)->SetClipping(i == 1 || i == 2 || i == 4);
    Push(6, -1, kLayerFolder);
    e.LayerTable().UpdateLayerParentIndex();
    e.LayerAt(2)->SetVisible(false); // the last layer closes the group even when hidden
    const auto draws = [&] {
        Ids out;
        for (int i = 0; i < e.LayerCount(); ++i) {
            // Reset for each layer, because ClippingLVF only ever raises the flag; a value left
            // over from the layer below would be counted again.
            bool draw = false;
            e.ClippingLVF(i, draw);
            if (draw) out.push_back(i);
        }
        return out;
    };
    // The draw falls on the topmost layer of each group: 2 for the group 0 to 2, and 4 for the
    // group 3 to 4.
    EXPECT_EQ(draws(), (Ids{2, 4}));
    bool draw = true;
    e.ClippingLVF(1, draw);
    EXPECT_TRUE(draw); // never cleared
    // A clipped layer above with another parent does not continue the group.
    e.LayerAt(2)->SetParentID(-1);
    // With layer 2 moved out, the first group ends at layer 1, and layer 2 closes a group of its
    // own.
    EXPECT_EQ(draws(), (Ids{1, 2, 4}));
    e.LayerAt(2)->SetParentID(6);
    e.LayerAt(5)->SetVisible(false);
    EXPECT_EQ(draws(), Ids{});
}

TEST_F(DovidEngineQueryTest, PanelRows)
{
    BuildTree();
    e.LayerAt(5)->SetOpenFolder(true);
    e.LayerAt(3)->SetOpenFolder(false);
    const auto rows = [&] {
        Ids out;
        for (int i = 0; i < e.LayerCount(); ++i)
            out.push_back(e.LayerIndexUI(i));
        return out;
    };
    // Entry i is the panel row of layer i, counted from the top, with -1 for a layer inside a
    // closed folder. Folder 3 is closed, so layers 1 and 2 get no row and layer 0 moves up to row
    // 4.
    EXPECT_EQ(rows(), (Ids{4, -1, -1, 3, 2, 1, 0}));
    e.LayerAt(3)->SetOpenFolder(true);
    EXPECT_EQ(rows(), (Ids{6, 5, 4, 3, 2, 1, 0}));
    e.LayerAt(5)->SetOpenFolder(false);
    // Closing the outer folder hides folder 3 and its children too, although folder 3 itself is
    // still open.
    EXPECT_EQ(rows(), (Ids{2, -1, -1, -1, -1, 1, 0}));
    // A parent ID naming no layer counts as shown.
    e.LayerAt(1)->SetParentID(42);
    // Layer 1 gains row 2, which pushes layer 0 from row 2 to row 3.
    EXPECT_EQ(rows(), (Ids{3, 2, -1, -1, -1, 1, 0}));
    EXPECT_FALSE(e.LayerVisibleUI(7));
    EXPECT_EQ(e.LayerIndexUI(-1), -1);
}

TEST_F(DovidEngineQueryTest, SaveAndRestoreVisibleFlags)
{
    BuildTree();
    e.LayerAt(2)->SetVisible(false);
    // The leading 9 shows that saving appends to the list instead of replacing it. It has to be
    // erased before restoring, because entry i is applied to layer i.
    Ids saved{9};
    e.SaveLayerVisibles(saved);
    EXPECT_EQ(saved, (Ids{9, 1, 1, 0, 1, 1, 1, 1}));
    saved.erase(saved.begin());

    for (int i = 0; i < e.LayerCount(); ++i)
        e.LayerAt(i)->SetVisible(i % 2 == 0);
    e.RestoreLayerVisibles(saved);
    EXPECT_EQ(Where(&CDovidEngine::LayerVisible), (Ids{0, 1, 3, 4, 5, 6}));

    // Entries other than 1 hide; a short list leaves the layers past its end alone.
    e.LayerAt(6)->SetVisible(false);
    e.RestoreLayerVisibles({2, 1});
    EXPECT_FALSE(e.LayerAt(0)->Visible());
    EXPECT_TRUE(e.LayerAt(1)->Visible());
    EXPECT_FALSE(e.LayerAt(6)->Visible());
    EXPECT_TRUE(e.LayerAt(5)->Visible());
}

TEST_F(DovidEngineQueryTest, LayerContentQueries)
{
    // An empty document needs no more than 8 bits.
    EXPECT_EQ(e.UsedColor(), 8);
    Push(1, -1, kLayer1Bpp)->SetColor(TBpp32::FromWord(0xffffffff));
    Push(2, -1, kLayer8Bpp)->SetColor(TBpp32::FromWord(0xff000000));
    Push(3, 4, kLayer32Bpp);
    Push(4, -1, kLayerFolder);
    Push(5, -1, kLayerFolder);
    e.LayerTable().UpdateLayerParentIndex();
    // White on the 1-bit layer and black on the 8-bit layer do not count as colour, and the plain
    // 32-bit layer does not make IncludeColoredLayer true either.
    EXPECT_FALSE(e.IncludeColoredLayer() || e.IncludeClip() || e.IncludeMask() || e.IncludeTextLayer() ||
                 e.IncludeVectorLayer() || e.Include64bpp() || e.IncludeHalftone());

    // A red 8-bit layer counts even when hidden; for colour need it must be shown.
    e.LayerAt(1)->SetColor(TBpp32::FromWord(0xffff0000));
    e.LayerAt(1)->SetVisible(false);
    e.LayerAt(2)->SetVisible(false);
    EXPECT_TRUE(e.IncludeColoredLayer());
    EXPECT_EQ(e.UsedColor(), 8);
    e.LayerAt(1)->SetVisible(true);
    EXPECT_EQ(e.UsedColor(), 32);
    e.LayerAt(1)->SetVisible(false);
    e.LayerAt(2)->SetVisible(true);
    // A shown 32-bit layer needs colour by its kind alone; nothing has been painted on it.
    EXPECT_EQ(e.UsedColor(), 32);

    EXPECT_TRUE(e.IncludeHiddenLayer(1));
    EXPECT_FALSE(e.IncludeHiddenLayer(0));
    EXPECT_FALSE(e.IncludeHiddenLayer(3));
    e.LayerAt(2)->SetVisible(false);
    // Folder 3 is itself visible; it answers true because its child, layer 2, is now hidden.
    EXPECT_TRUE(e.IncludeHiddenLayer(3));
    EXPECT_FALSE(e.IncludeHiddenLayer(4)); // empty folder
    EXPECT_FALSE(e.IncludeHiddenLayer(9));

    e.LayerAt(0)->SetClipping(true);
    e.LayerAt(1)->SetMasking(true);
    // Layer 1 is still hidden at this point, so a hidden masking layer counts.
    EXPECT_TRUE(e.IncludeClip() && e.IncludeMask());
    Push(6, -1, kLayer64Bpp);
    EXPECT_TRUE(e.Include64bpp());
}

TEST_F(DovidEngineQueryTest, OutsideCanvasPixels)
{
    e.Initialize(40, 30, kLayer32Bpp);
    EXPECT_FALSE(e.HasOutsideCanvasPixel());
    e.ActiveLayer()->SetOffset(-2, 0);
    EXPECT_TRUE(e.HasOutsideCanvasPixel());
    // Back to zero, so that the next check depends on the size alone: 41 pixels on a canvas 40
    // wide leave one column outside.
    e.ActiveLayer()->SetOffset(0, 0);
    e.ActiveLayer()->Resize(41, 30);
    EXPECT_TRUE(e.HasOutsideCanvasPixel());
}

TEST_F(DovidEngineQueryTest, VectorObjectQueries)
{
    CDovidLayer* vec = Push(1, -1, kLayerVector);
    Push(2, -1, kLayerText);
    CDovidLayer* hiddenVec = Push(3, -1, kLayerVector);
    hiddenVec->SetVisible(false);
    const auto add = [](CDovidLayer* l, TVectorType type, const nstring& font = nstring()) {
        CDovidVector* v = l->Vector().List().Add();
        v->prop.type = type;
        v->Text().font = font;
        // Starts at 1 so that the reset to 0 at the end of the test can be seen.
        v->prop.cut = 1;
        return v;
    };
    add(vec, VectorText, nstring(L"Serif"));
    add(vec, VectorComic)->prop.visible = 0;
    add(hiddenVec, VectorText, nstring(L"Serif"));
    add(hiddenVec, VectorText, nstring(L"Mono"));
    add(hiddenVec, VectorComic);

    std::vector<nstring> fonts{L"Mono"};
    e.UsedFonts(fonts);
    // Fonts already in the list stay in front and are not repeated: Serif is used by two objects
    // and added once.
    EXPECT_EQ(fonts, (std::vector<nstring>{L"Mono", L"Serif"}));
    // Counts the comic object that is hidden itself and the one in the hidden layer, whereas the
    // visible count below keeps just the first text object.
    EXPECT_EQ(e.ComicTemplateNum(), 2);
    EXPECT_EQ(e.VisibleVectorObjectNum(), 1);
    EXPECT_TRUE(e.IncludeVectorLayer() && e.IncludeTextLayer());

    // Black objects need no colour, a red or an image object does.
    EXPECT_EQ(e.UsedColor(), 8);
    // The image is black, so it is its type and not its colour that raises the answer to 32.
    add(vec, VectorImage)->prop.color = TBpp32::FromWord(0xff000000);
    EXPECT_EQ(e.UsedColor(), 32);
    // Index 2 is the image, added to this layer after the text and the comic object.
    vec->Vector().List().Get(2)->prop.visible = 0;
    EXPECT_EQ(e.UsedColor(), 8);

    e.InitCutState();
    for (CDovidLayer* l : {vec, hiddenVec}) {
        for (int k = 0; k < l->Vector().List().Count(); ++k)
            EXPECT_EQ(l->Vector().List().Get(k)->prop.cut, 0);
    }
}

TEST_F(DovidEngineQueryTest, CanAddTextTargets)
{
    BuildTree();
    e.LayerAt(1)->SetType(kLayerVector);
    struct Case
    {
        // Indexes of the one layer to hide and the one to lock, with -1 for none. In the last case
        // both are bitmap layers, which still accept text, unlike a hidden or locked vector layer.
        int hiddenAt, lockedAt;
        Ids can;
    };
    // clang-format off
    const Case cases[] = {
        {-1, -1, {0, 1, 2, 3, 4, 5, 6}},
        {3,  -1, {0, 4, 5, 6}},       // hidden inner folder
        {-1, 5,  {0, 6}},             // locked outer folder
        {1,  -1, {0, 2, 3, 4, 5, 6}}, // a hidden vector layer takes no object
        {-1, 1,  {0, 2, 3, 4, 5, 6}}, // nor a locked one
        {0,  2,  {0, 1, 2, 3, 4, 5, 6}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hiddenAt << " " << c.lockedAt);
        for (int i = 0; i < e.LayerCount(); ++i) {
            // Both flags are written on each layer in each pass, so nothing carries over from the
            // case before.
            e.LayerAt(i)->SetVisible(i != c.hiddenAt);
            e.LayerAt(i)->SetLocked(i == c.lockedAt);
        }
        EXPECT_EQ(Where(&CDovidEngine::CanAddText), c.can);
    }
    EXPECT_FALSE(e.CanAddText(-1));
    // A broken parent: the vector layer's visibility climb fails; a bitmap layer's climb passes.
    e.LayerAt(1)->SetParentID(42);
    e.LayerAt(2)->SetParentID(42);
    e.LayerAt(3)->SetVisible(false);
    EXPECT_FALSE(e.CanAddText(1));
    // Layer 2 is still locked from the last case, which does not matter for a bitmap layer.
    EXPECT_TRUE(e.CanAddText(2));
}

TEST_F(DovidEngineQueryTest, MaskingLayerAbove)
{
    CDovidLayer* base = Push(1, -1, kLayer32Bpp);
    CDovidLayer* mask = Push(2, -1, kLayer8Bpp);
    CDovidLayer* top = Push(3, -1, kLayer32Bpp);
    int stencil = 0;
    EXPECT_EQ(e.GetPsdLayerMask(base, &stencil), nullptr);
    mask->SetMasking(true);
    EXPECT_EQ(e.GetPsdLayerMask(base, &stencil), mask);
    EXPECT_EQ(stencil, 0);
    mask->SetMaskingType(1);
    EXPECT_EQ(e.GetPsdLayerMask(base, &stencil), mask);
    EXPECT_EQ(stencil, 1);
    // Nothing lies above the top layer, so there is no mask to find.
    EXPECT_EQ(e.GetPsdLayerMask(top, &stencil), nullptr);
    mask->SetType(kLayer32Bpp);
    // The masking flag is still set; a 32-bit layer is not accepted as a mask.
    EXPECT_EQ(e.GetPsdLayerMask(base, &stencil), nullptr);

    // Never added to the table, so it has no position from which to look upwards.
    CDovidLayer stray;
    stray.SetID(50);
    EXPECT_EQ(e.GetPsdLayerMask(&stray, &stencil), nullptr);
}

// The used palette is read from the composite: the paper, then the layer colours by how much they cover,
// a hidden layer's colour nowhere, and a colour spread over many tiles counted once.
TEST_F(DovidEngineQueryTest, UsedPaletteListsTheCompositeColours)
{
    e.Initialize(300, 200);
    e.SetCheckerBG(false);
    e.SetBackgroundColor(TBpp32::FromWord(0xFFFFFFFF));
    EXPECT_EQ(e.UsedPalette(0), (std::vector<TBpp32>{TBpp32::FromWord(0xFFFFFFFF)}));

    auto layer = [&](int id, uint32_t word, NRECT r) {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kLayer32Bpp, e.Width(), e.Height(), &e);
        l->SetID(id);
        CBltInfo<TBpp32> info(kBltCopy);
        info.color = TBpp32::FromWord(word);
        l->Img32().Fill(&info, r.x, r.y, r.width, r.height);
        return l;
    };
    layer(1, 0xFFFF0000, NRECT(100, 20, 150, 150));
    layer(2, 0xFF0000FF, NRECT(120, 40, 10, 10));
    layer(3, 0xFF00FF00, NRECT(0, 0, 300, 200))->SetVisible(false);
    e.SetActive(0);
    // By area: red covers 150 x 150 = 22500 pixels, of which blue hides 100, leaving 22400 red,
    // 100 blue and 37500 of paper.
    const std::vector<TBpp32> want{TBpp32::FromWord(0xFFFFFFFF), TBpp32::FromWord(0xFFFF0000),
                                   TBpp32::FromWord(0xFF0000FF)};
    EXPECT_EQ(e.UsedPalette(0), want);
    EXPECT_EQ(e.UsedPalette(99), want);
}

TEST_F(DovidEngineQueryTest, DocumentWideLoops)
{
    BuildTree();
    e.LayerAt(0)->SetReferenced(true);
    // Marking layer 3 also has to clear the mark set on layer 0, so at most one layer is
    // referenced afterwards.
    e.SetLayerReferenced(3);
    for (int i = 0; i < e.LayerCount(); ++i)
        EXPECT_EQ(e.LayerAt(i)->Referenced(), i == 3);
    e.ClearLayerReferenced();
    EXPECT_FALSE(e.LayerAt(3)->Referenced());
    e.EditAllLayer();
    for (int i = 0; i < e.LayerCount(); ++i)
        EXPECT_TRUE(e.LayerAt(i)->IsEdited());
}

TEST_F(DovidEngineQueryTest, AnimationShowsTheActiveFrame)
{
    // Frames: folder 1 (layer 0 inside), layer 2, folder 4 (layer 3 inside).
    Push(10, 11, kLayer32Bpp);
    Push(11, -1, kLayerFolder);
    Push(12, -1, kLayer32Bpp);
    Push(13, 14, kLayer32Bpp);
    Push(14, -1, kLayerFolder);
    e.LayerTable().UpdateLayerParentIndex();
    const auto shown = [&] { return Where(&CDovidEngine::LayerVisibleAnime); };

    e.LayerTable().SetActiveIndex(3);
    // The active layer lies in folder 4, so folder 1 and its content disappear. Layer 2 belongs to
    // no folder and stays.
    EXPECT_EQ(shown(), (Ids{2, 3, 4}));
    e.LayerTable().SetActiveIndex(2); // outside every folder: everything shows
    EXPECT_EQ(shown(), (Ids{0, 1, 2, 3, 4}));
    e.LayerTable().SetActiveIndex(0);
    EXPECT_EQ(shown(), (Ids{0, 1, 2}));

    // The first frame as background shows alongside the active one.
    e.Animation()->FrameList() = {1, 2, 4};
    e.LayerTable().SetActiveIndex(4);
    EXPECT_EQ(shown(), (Ids{2, 3, 4}));
    e.Animation()->SetFirstFrameAlways(true);
    EXPECT_EQ(shown(), (Ids{0, 1, 2, 3, 4}));
    e.Animation()->FrameList() = {2, 1, 4};
    EXPECT_EQ(shown(), (Ids{2, 3, 4}));
    EXPECT_FALSE(e.LayerVisibleAnime(5));
}

TEST_F(DovidEngineQueryTest, ReducedLevelsFreedAndRebuilt)
{
    e.Initialize(64, 64, kLayer32Bpp);
    CDovidLayer* l = e.ActiveLayer();
    l->Img32().Fill(TBpp32::FromWord(0xff336699));
    ASSERT_TRUE(l->Mipmap32().UpdateAll());
    const NRECT full = l->Mipmap32().levels[0]->ColoredRect();
    // Without this the check after freeing could pass on a level that had never been filled.
    ASSERT_FALSE(full.IsNull());
    e.FreeLayerMipmap();
    EXPECT_TRUE(l->Mipmap32().levels[0]->ColoredRect().IsNull());
    // Freeing drops the reduced levels only; the full-size image keeps its pixels.
    EXPECT_FALSE(l->Img32().ColoredRect().IsNull());
}
