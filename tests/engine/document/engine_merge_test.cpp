/*
 * Flattens tiny layer stacks on an 8 by 8 canvas and reads the surviving layer's pixels,
 * properties and place in the tree. Three operations are covered: merging the active layer into
 * the one beneath, turning a folder into a layer, and merging a selection, together with the
 * checks that tell whether each is allowed. Stacks are pushed bottom first and a layer or
 * selection is made active before the operation runs. A merge removes layers, so expected pixels
 * and the next free ID are taken beforehand. Blocks within one test share the engine and clear the
 * table between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/engine.h"
#include "tests/engine/support/paint.h"

using namespace vesk;
using vesk::test::Paint;

namespace {

// The words hold alpha in the top byte, followed by red, green and blue.
const TBpp32 kClear = TBpp32::FromWord(0);
const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kGrey = TBpp32::FromWord(0xFF808080);
const TBpp32 kBlack = TBpp32::FromWord(0xFF000000);

class EngineMergeTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};
    // Goes on counting when the table is emptied. Tests that name a parent by number rely on it
    // starting at 1, so the parent 5 means the fifth layer pushed.
    int nextID = 1;

    void SetUp() override { e.Initialize(8, 8); }

    // Sets only the parent's ID, which lets members be pushed before their folder. The parent
    // index derived from it is not refreshed here.
    CDovidLayer* Push(TLayerType type, int parent = -1)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(type, e.Width(), e.Height(), &e);
        l->SetID(nextID++);
        l->SetParentID(parent);
        l->SetName(L"L" + std::to_wstring(l->ID()));
        return l;
    }
    void Activate(int index) { e.SetActive(index); }
    void Select(const std::vector<int>& indexes)
    {
        // The last listed layer becomes the active one, so the list must not be empty. The flags
        // are set afterwards, so that whatever activation does to the selection, all listed layers
        // end up selected.
        e.SetActive(indexes.back());
        for (int i : indexes)
            e.LayerTable().SetSelected(i, true);
    }
};

// Each case merges a tiny upper layer into a tiny lower one and reads two pixels of the survivor: one the
// upper layer covers and one it does not.
TEST_F(EngineMergeTest, MergeDownPicksTheKernelOfThePair)
{
    // Clipped multiply onto its base keeps the base's alpha, also where the base is empty.
    {
        CDovidLayer* base = Push(kLayer32Bpp);
        Paint(base->Img32(), 0, 0, 4, 8, kRed);
        CDovidLayer* u = Push(kLayer32Bpp);
        u->SetClipping(true);
        u->SetMode(kBlendMul);
        Paint(u->Img32(), 0, 0, 8, 8, kGrey);
        Activate(1);
        ASSERT_TRUE(e.CanMergeDownLayer());
        e.MergeDownLayer();
        ASSERT_EQ(e.LayerCount(), 1);
        const CDovidLayer* l = e.LayerAt(0);
        EXPECT_EQ(l->Img32().PixelGet(1, 1).a, 255);
        // Red 255 times grey 128 over 255 gives 128. At x = 6 the upper layer is opaque but the
        // base is empty, and alpha stays 0 there.
        EXPECT_EQ(l->Img32().PixelGet(1, 1).r, 128);
        EXPECT_EQ(l->Img32().PixelGet(6, 1).a, 0);
        e.LayerTable().DeleteAll();
    }
    // Clipped onto a layer that clips itself: the plain merge kernel, which adds coverage.
    {
        CDovidLayer* base = Push(kLayer32Bpp);
        base->SetClipping(true);
        Paint(base->Img32(), 0, 0, 4, 8, kRed);
        CDovidLayer* u = Push(kLayer32Bpp);
        u->SetClipping(true);
        Paint(u->Img32(), 0, 0, 8, 8, kGrey);
        Activate(1);
        e.MergeDownLayer();
        // The same spot that stayed empty in the block before now takes the upper layer's grey,
        // since a lower layer that clips is no base that limits the upper one.
        EXPECT_EQ(e.LayerAt(0)->Img32().PixelGet(6, 1).Word(), kGrey.Word());
        e.LayerTable().DeleteAll();
    }
    // A stencil keeps only what it covers, at 32 and at 64 bits; a mask erases what it covers.
    struct MaskCase
    {
        TLayerType lower;
        int maskingType;
        bool coveredKept;
    };
    // Both mask types run on both depths over a fully red lower layer. The upper layer covers
    // columns 0 to 3, so x = 1 is read as covered and x = 6 as not covered.
    for (const MaskCase c : {MaskCase{kLayer32Bpp, 1, true}, MaskCase{kLayer64Bpp, 1, true},
                             MaskCase{kLayer32Bpp, 0, false}, MaskCase{kLayer64Bpp, 0, false}}) {
        SCOPED_TRACE(testing::Message() << "lower " << c.lower << " masking type " << c.maskingType);
        CDovidLayer* l = Push(c.lower);
        if (c.lower == kLayer32Bpp)
            Paint(l->Img32(), 0, 0, 8, 8, kRed);
        else
            Paint(l->Img64(), 0, 0, 8, 8, Bpp64(kRed));
        CDovidLayer* u = Push(kLayer8Bpp);
        u->SetMasking(true);
        u->SetMaskingType(c.maskingType);
        Paint(u->Img8(), 0, 0, 4, 8, TBpp8(255));
        Activate(1);
        // Called without asking first: CanMergeDownLayer refuses a mask on a 64-bit layer, as the
        // guard test shows, yet the merge itself handles that pair. The refusal therefore lies
        // with the caller and not in this call.
        e.MergeDownLayer();
        ASSERT_EQ(e.LayerCount(), 1);
        const CDovidLayer* m = e.LayerAt(0);
        // Opaque alpha depends on the depth: 255 with 8 bits per channel and 65535 with 16.
        const int full = c.lower == kLayer32Bpp ? 255 : 65535;
        auto alpha = [&](int x) {
            return c.lower == kLayer32Bpp ? int(m->Img32().PixelGet(x, 1).a)
                                          : int(m->Img64().PixelGet(x, 1).a);
        };
        EXPECT_EQ(alpha(1), c.coveredKept ? full : 0);
        EXPECT_EQ(alpha(6), c.coveredKept ? 0 : full);
        e.LayerTable().DeleteAll();
    }
    // Grey densities unite scaled by the upper opacity.
    {
        Push(kLayer8Bpp);
        CDovidLayer* u = Push(kLayer8Bpp);
        u->SetAlpha(128);
        Paint(u->Img8(), 0, 0, 4, 8, TBpp8(255));
        Activate(1);
        e.MergeDownLayer();
        // Full density 255 at opacity 128 gives 255 * 128 / 255 = 128, added to an empty lower
        // layer.
        EXPECT_EQ(e.LayerAt(0)->Img8().PixelGet(1, 1), 128);
        EXPECT_EQ(e.LayerAt(0)->Img8().PixelGet(6, 1), 0);
        e.LayerTable().DeleteAll();
    }
    // Text onto one bit: the rendered block at its text offset becomes set bits.
    {
        Push(kLayer1Bpp);
        CDovidLayer* t = Push(kLayerText);
        // Stands in for a rendered text: a 2 by 2 block whose position comes from the text offset
        // and not from the layer. At offset 5, 3 it covers columns 5 and 6 in rows 3 and 4, so two
        // opposite corners are read as set and their outer neighbours as clear.
        t->Img32().Resize(2, 2);
        Paint(t->Img32(), 0, 0, 2, 2, kBlack);
        t->Text().SetOffset(5, 3);
        Activate(1);
        ASSERT_TRUE(e.CanMergeDownLayer());
        e.MergeDownLayer();
        const CDovidLayer* l = e.LayerAt(0);
        EXPECT_EQ(l->Img1().PixelGet(5, 3), 1);
        EXPECT_EQ(l->Img1().PixelGet(6, 4), 1);
        EXPECT_EQ(l->Img1().PixelGet(4, 3), 0);
        EXPECT_EQ(l->Img1().PixelGet(7, 4), 0);
        e.LayerTable().DeleteAll();
    }
    // Onto 16-bit grey: a 16-bit upper layer directly at its opacity, a colour one through its density.
    {
        Push(kLayer16Bpp);
        CDovidLayer* u = Push(kLayer16Bpp);
        u->SetAlpha(128);
        Paint(u->Img16(), 0, 0, 4, 8, TBpp16(65535));
        Activate(1);
        e.MergeDownLayer();
        // 65535 is 255 * 257, so an opacity of 128 out of 255 gives exactly 128 * 257 = 32896,
        // without rounding.
        EXPECT_EQ(e.LayerAt(0)->Img16().PixelGet(1, 1), 128 * 257);
        EXPECT_EQ(e.LayerAt(0)->Img16().PixelGet(6, 1), 0);
        // The second merge works on the result of the first. Opaque black counts as full density
        // and covers only columns 4 to 7, so x = 6 becomes 65535 while x = 1 keeps its 32896.
        CDovidLayer* c = Push(kLayer32Bpp);
        Paint(c->Img32(), 4, 0, 4, 8, kBlack);
        Activate(1);
        ASSERT_TRUE(e.CanMergeDownLayer());
        e.MergeDownLayer();
        ASSERT_EQ(e.LayerCount(), 1);
        EXPECT_EQ(e.LayerAt(0)->Img16().PixelGet(1, 1), 128 * 257);
        EXPECT_EQ(e.LayerAt(0)->Img16().PixelGet(6, 1), 65535);
        e.LayerTable().DeleteAll();
    }
}

// The upper layer's overlay takes part on the 64-bit path as on the 32-bit one.
TEST_F(EngineMergeTest, MergeDownBlendsTheUpperOverlayAtEveryDepth)
{
    for (TLayerType kind : {kLayer32Bpp, kLayer64Bpp}) {
        SCOPED_TRACE(kind);
        Push(kind);
        CDovidLayer* u = Push(kind);
        // Neither layer has pixels of its own, so whatever is found after the merge must come from
        // this overlay.
        CImage32 item(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                item.PixelSetNC(x, y, kRed);
        CDovidLayerOverlayProp at;
        at.SetImg(4, 4, 1, 1, 0);
        u->Overlay().AddImg(item, at, true);
        // Without this check a failed AddImg would look like a merge that lost the overlay.
        ASSERT_TRUE(u->Overlay().img.SomeTileColored());
        Activate(1);
        e.MergeDownLayer();
        const CDovidLayer* l = e.LayerAt(0);
        int painted = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int a = kind == kLayer32Bpp ? l->Img32().PixelGet(x, y).a : l->Img64().PixelGet(x, y).a;
                painted += a > 0;
            }
        // The 2 by 2 item at scale 1 fills four pixels. The count does not depend on how the item
        // is placed around its point, as long as it stays on the canvas.
        EXPECT_EQ(painted, 4);
        e.LayerTable().DeleteAll();
    }
}

// The upper layer's watercolour edge is what merges, at 32 and 64 bits, unless the lower layer draws an
// edge of its own, which would then edge the upper pixels itself.
TEST_F(EngineMergeTest, MergeDownTakesTheUpperEffectUnlessTheLowerHasOne)
{
    for (TLayerType kind : {kLayer32Bpp, kLayer64Bpp}) {
        for (bool lowerEffect : {false, true}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " lower effect " << lowerEffect);
            e.LayerTable().DeleteAll();
            CDovidLayer* l = Push(kind);
            CDovidLayer* u = Push(kind);
            if (kind == kLayer32Bpp)
                Paint(u->Img32(), 2, 2, 4, 4, kRed);
            else
                Paint(u->Img64(), 2, 2, 4, 4, Bpp64(kRed));
            u->Effect().SetType(1);
            // Fills the effect image from the pixels just painted. It has to run before the
            // expected values are read, because they come from that image when the lower layer has
            // no effect.
            u->UpdateEffect();
            if (lowerEffect) l->Effect().SetType(1);
            // Reads from the effect image or the plain one at the depth under test and widens both
            // to 64 bits, so the comparisons below need no second version.
            auto word = [kind](const CDovidLayer* layer, bool effect, int x, int y) {
                if (kind == kLayer32Bpp)
                    return uint64_t((effect ? layer->Effect().img32 : layer->Img32()).PixelGet(x, y).Word());
                return (effect ? layer->Effect().img64 : layer->Img64()).PixelGet(x, y).Word();
            };
            std::vector<uint64_t> wanted;
            int edged = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Taken before the merge, after which the upper layer is gone. With a lower
                    // effect the plain pixels are expected, otherwise the edged ones.
                    wanted.push_back(word(u, !lowerEffect, x, y));
                    edged += word(u, true, x, y) != word(u, false, x, y);
                }
            // If the effect changed no pixel, both expectations would be equal and the test could
            // not tell which image was merged.
            ASSERT_GT(edged, 0);
            Activate(1);
            e.MergeDownLayer();
            ASSERT_EQ(e.LayerCount(), 1);
            int differ = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    differ += word(e.LayerAt(0), false, x, y) != wanted[size_t(y * 8 + x)];
            EXPECT_EQ(differ, 0);
        }
    }
}

// Merging an upper layer into a normal opaque-opacity 32-bit layer gives what the compositor shows of the
// two on a transparent background, for several modes, opacities and an offset upper layer.
TEST_F(EngineMergeTest, MergeDownEqualsTheFlattenedPair)
{
    struct Case
    {
        TBlendMode mode;
        uint8_t opacity;
        int dx;
    };
    for (const Case c : {Case{kBlendNormal, 255, 0}, Case{kBlendMul, 200, 3}, Case{kBlendScreen, 128, -2},
                         Case{kBlendAdd, 255, 1}, Case{kBlendOverlay, 90, 0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        CDovidLayer* l = Push(kLayer32Bpp);
        // The two lower areas and the gap beneath the second one give the upper layer opaque,
        // partly transparent and empty ground. The upper layer is itself partly transparent apart
        // from one opaque corner, so the blend modes meet each of these kinds of coverage.
        Paint(l->Img32(), 0, 0, 5, 8, TBpp32(40, 90, 200, 255));
        Paint(l->Img32(), 5, 0, 3, 4, TBpp32(10, 250, 30, 100));
        CDovidLayer* u = Push(kLayer32Bpp);
        Paint(u->Img32(), 2, 2, 6, 6, TBpp32(180, 60, 120, 160));
        Paint(u->Img32(), 0, 6, 2, 2, TBpp32(255, 255, 255, 255));
        u->SetMode(c.mode);
        u->SetAlpha(c.opacity);
        // A nonzero shift carries some upper pixels past the canvas edge. With dx = 3 columns 2 to
        // 7 move to 5 to 10, and only the part up to 7 is compared.
        u->MoveLayer(c.dx, 0);
        Activate(1);
        CRasterizeOption opt;
        // The merged layer keeps its transparency, so the reference must be composed on a clear
        // background, or the two could not match where coverage is partial.
        opt.BGColor = kClear;
        CImageTile32 expected(e.Width(), e.Height());
        e.Raster()->Rasterize(&expected, opt);
        e.MergeDownLayer();
        ASSERT_EQ(e.LayerCount(), 1);
        const CDovidLayer* m = e.LayerAt(0);
        int differ = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                differ += m->Img32().PixelGet(x - m->OfsX(), y - m->OfsY()).Word() !=
                          expected.PixelGet(x, y).Word();
        EXPECT_EQ(differ, 0);
        // Rules out that the two agree merely because both are blank.
        EXPECT_TRUE(expected.SomeTileColored());
        e.LayerTable().DeleteAll();
    }
}

TEST_F(EngineMergeTest, MergeDownKeepsTheLowerLayerAndUnitesTheMasks)
{
    CDovidLayer* l = Push(kLayer32Bpp, 3);
    CDovidLayer* u = Push(kLayer32Bpp, 3);
    Push(kLayerFolder);
    l->SetName(L"lower");
    l->SetAlpha(77);
    l->SetMode(kBlendScreen);
    u->CreateMask(CDovidLayerProp::kOpLayer);
    Paint(u->Mask()->img, 0, 0, 2, 2, TBpp16(65535));
    // Clears the flags left by building the stack, so the edited marks checked at the end come
    // from the merge.
    e.ClearLayerEdited();
    Activate(1);
    ASSERT_TRUE(e.CanMergeDownLayer());
    e.MergeDownLayer();
    ASSERT_EQ(e.LayerCount(), 2);
    const CDovidLayer* m = e.LayerAt(0);
    EXPECT_EQ(m->ID(), 1);
    EXPECT_EQ(m->Name(), L"lower");
    EXPECT_EQ(m->Alpha(), 77);
    EXPECT_EQ(m->Mode(), kBlendScreen);
    EXPECT_EQ(e.ActiveIndex(), 0);
    EXPECT_TRUE(m->IsEdited());
    // Index 1 is the folder that holds both layers. Its content changed, so it counts as edited
    // too.
    EXPECT_TRUE(e.LayerAt(1)->IsEdited());
    ASSERT_TRUE(m->HasMask());
    // The lower layer had no mask, so it gets one that matches the upper layer's: open in the
    // painted 2 by 2 corner and closed elsewhere.
    EXPECT_EQ(m->Mask()->img.PixelGet(1, 1), 65535);
    EXPECT_EQ(m->Mask()->img.PixelGet(5, 5), 0);
}

TEST_F(EngineMergeTest, MergeDownGuard)
{
    struct Case
    {
        const char* name;
        TLayerType lower;
        TLayerType upper;
        bool sameFolder;
        bool lockUpper;
        bool upperMasking;
        TBlendMode upperMode;
        bool allowed;
    };
    // clang-format off
    const Case cases[] = {
        {"two colour layers",         kLayer32Bpp,  kLayer32Bpp, true,  false, false, kBlendNormal, true},
        {"different folders",         kLayer32Bpp,  kLayer32Bpp, false, false, false, kBlendNormal, false},
        {"locked upper",              kLayer32Bpp,  kLayer32Bpp, true,  true,  false, kBlendNormal, false},
        {"folder below",              kLayerFolder, kLayer32Bpp, true,  false, false, kBlendNormal, false},
        {"text below",                kLayerText,   kLayer32Bpp, true,  false, false, kBlendNormal, false},
        {"vector below",              kLayerVector, kLayer32Bpp, true,  false, false, kBlendNormal, false},
        {"vector onto bitmap",        kLayer8Bpp,   kLayerVector, true, false, false, kBlendNormal, true},
        {"pen below",                 kLayerPen,    kLayerPen,   true,  false, false, kBlendNormal, false},
        {"adjustment below",          kLayerAdjust, kLayerAdjust, true, false, false, kBlendNormal, false},
        {"grey onto grey, same mode", kLayer1Bpp,   kLayer8Bpp,  true,  false, false, kBlendNormal, true},
        {"grey onto grey, other mode", kLayer1Bpp,  kLayer8Bpp,  true,  false, false, kBlendMul,    false},
        {"mask onto grey",            kLayer8Bpp,   kLayer8Bpp,  true,  false, true,  kBlendNormal, false},
        {"mask onto colour",          kLayer32Bpp,  kLayer8Bpp,  true,  false, true,  kBlendNormal, true},
        {"mask onto 64-bit colour",   kLayer64Bpp,  kLayer8Bpp,  true,  false, true,  kBlendNormal, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e.LayerTable().DeleteAll();
        Push(kLayerFolder);
        CDovidLayer* l = Push(c.lower);
        CDovidLayer* u = Push(c.upper, c.sameFolder ? -1 : 1);
        u->SetLocked(c.lockUpper);
        u->SetMasking(c.upperMasking);
        u->SetMode(c.upperMode);
        // Held at normal in each row, so the row with a multiply upper layer is the one where the
        // modes differ.
        l->SetMode(kBlendNormal);
        // The parent index has to be refreshed by hand here, since Push sets parent IDs only and
        // the active index is then set directly in the table.
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(2);
        EXPECT_EQ(e.CanMergeDownLayer(), c.allowed);
    }
    e.LayerTable().DeleteAll();
    Push(kLayer32Bpp);
    e.LayerTable().SetActiveIndex(0);
    // The only layer has nothing beneath it to merge into.
    EXPECT_FALSE(e.CanMergeDownLayer());
}

// A hidden pass-through folder becomes a hidden normal layer with the folder's content, name, parent and
// clipping, in the folder's place.
TEST_F(EngineMergeTest, MergeFolderReplacesTheFolderInPlace)
{
    Push(kLayer32Bpp);                         // 1: below, top level
    Push(kLayer32Bpp, 5);                      // 2: in the outer folder
    CDovidLayer* inner = Push(kLayer32Bpp, 4); // 3: in the merged folder
    Paint(inner->Img32(), 1, 1, 2, 2, kRed);
    CDovidLayer* f = Push(kLayerFolder, 5); // 4: the merged folder
    Push(kLayerFolder);                     // 5: outer folder
    f->SetName(L"Inks");
    f->SetMode(kBlendThrough);
    f->SetVisible(false);
    f->SetClipping(true);
    f->SetAlpha(50);
    Activate(3);
    ASSERT_TRUE(e.CanMergeFolder());
    e.MergeFolder();
    ASSERT_EQ(e.LayerCount(), 4);
    // The folder was at index 3 with one member beneath it. Both go and one layer comes in, so the
    // result sits at 2, still beneath the outer folder.
    const CDovidLayer* m = e.LayerAt(2);
    EXPECT_EQ(e.ActiveIndex(), 2);
    EXPECT_TRUE(m->Is32Bpp());
    EXPECT_EQ(m->Name(), L"Inks");
    EXPECT_EQ(m->Mode(), kBlendNormal);
    EXPECT_FALSE(m->Visible());
    EXPECT_TRUE(m->Clipping());
    EXPECT_EQ(m->ParentID(), 5);
    // The folder's opacity is in the pixels rather than on the layer.
    EXPECT_EQ(m->Alpha(), 255);
    // The constructor takes blue, green, red, alpha. The folder's opacity of 50 scales the alpha,
    // 255 * 50 / 255 = 50, while red stays at 255 because colour is not multiplied by alpha.
    EXPECT_EQ(m->Img32().PixelGet(1, 1).Word(), TBpp32(0, 0, 255, 50).Word());
    EXPECT_EQ(m->Img32().PixelGet(4, 4).a, 0);
    // Both the member and the folder are gone by ID, so the result has an ID of its own and
    // anything that held the folder's ID has to look it up anew.
    EXPECT_EQ(e.FindLayerByID(3), nullptr);
    EXPECT_EQ(e.FindLayerByID(4), nullptr);

    // An empty folder, or a layer, cannot be flattened.
    Activate(2);
    // Index 2 is the flattened result, an ordinary layer by now, so the operation cannot be
    // repeated on it.
    EXPECT_FALSE(e.CanMergeFolder());
    CDovidLayer* empty = Push(kLayerFolder);
    (void)empty;
    Activate(e.LayerCount() - 1);
    EXPECT_FALSE(e.CanMergeFolder());
}

// The flattened layer goes in before the folder is removed, so a full table refuses.
TEST_F(EngineMergeTest, MergeFolderNeedsRoomForOneMoreLayer)
{
    for (int count : {1023, 1024}) {
        SCOPED_TRACE(count);
        e.LayerTable().DeleteAll();
        // The first layer names parent 2, which fits the folder pushed next only when counting
        // restarts at 1.
        nextID = 1;
        Push(kLayer32Bpp, 2);
        Push(kLayerFolder);
        while (e.LayerCount() < count)
            Push(kLayer32Bpp);
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(1);
        // At 1023 the extra layer makes 1024, which still fits. At 1024 it would be the 1025th, so
        // the merge is refused even though it would end with fewer layers than before.
        EXPECT_EQ(e.CanMergeFolder(), count < 1024);
    }
}

TEST_F(EngineMergeTest, MergeSelectedPlacesOneLayerWhereTheLowestWas)
{
    // Two top-level layers at the bottom: the result goes to index 0 under the rest.
    {
        CDovidLayer* a = Push(kLayer32Bpp);
        Paint(a->Img32(), 0, 0, 2, 2, kRed);
        CDovidLayer* b = Push(kLayer32Bpp);
        b->SetName(L"keep");
        b->SetMode(kBlendMul);
        Push(kLayer32Bpp)->SetName(L"top");
        Select({0, 1});
        ASSERT_TRUE(e.CanMergeSelected());
        // Read before the merge, while the merged layers still count towards the largest ID. This
        // is the ID the result must carry.
        const int newID = e.NextLayerID();
        e.MergeSelected();
        ASSERT_EQ(e.LayerCount(), 2);
        const CDovidLayer* m = e.LayerAt(0);
        EXPECT_EQ(m->ID(), newID);
        EXPECT_EQ(e.ActiveIndex(), 0);
        // Each source's mode is already worked into the pixels, so the result is normal at full
        // opacity and b's multiply must not carry over, nor its name.
        EXPECT_EQ(m->Mode(), kBlendNormal);
        EXPECT_EQ(m->Alpha(), 255);
        EXPECT_NE(m->Name(), L"keep");
        EXPECT_EQ(m->Img32().PixelGet(1, 1).Word(), kRed.Word());
        EXPECT_EQ(e.LayerAt(1)->Name(), L"top");
    }
    // Every layer of the document leaves exactly one.
    {
        e.LayerTable().DeleteAll();
        for (int i = 0; i < 3; ++i)
            Push(kLayer32Bpp);
        Select({0, 1, 2});
        e.MergeSelected();
        EXPECT_EQ(e.LayerCount(), 1);
        // One remaining layer that is not a folder leaves nothing to merge.
        EXPECT_FALSE(e.CanMergeSelected());
    }
}

TEST_F(EngineMergeTest, MergeSelectedOfAClippedPairKeepsItsParentAndClips)
{
    Push(kLayer32Bpp, 5);                  // 1: base inside the folder
    CDovidLayer* a = Push(kLayer32Bpp, 5); // 2
    CDovidLayer* b = Push(kLayer32Bpp, 5); // 3
    Push(kLayer32Bpp, 5);                  // 4
    Push(kLayerFolder);                    // 5
    a->SetClipping(true);
    b->SetClipping(true);
    // The selected pair is clipped to the layer at index 0, which is not selected itself. The
    // result takes the pair's lower place and must go on clipping to that base.
    Select({1, 2});
    e.MergeSelected();
    ASSERT_EQ(e.LayerCount(), 4);
    const CDovidLayer* m = e.LayerAt(1);
    EXPECT_EQ(e.ActiveIndex(), 1);
    EXPECT_EQ(m->ParentID(), 5);
    EXPECT_TRUE(m->Clipping());
    // Two layers became one, so the unselected layer above the pair moves from index 3 to 2.
    EXPECT_EQ(e.LayerAt(2)->ID(), 4);
}

TEST_F(EngineMergeTest, MergeSelectedOfAChildAndALayerOutsideItsFolderKeepsTheTreeWhole)
{
    Push(kLayer32Bpp);                     // 0
    Push(kLayer32Bpp);                     // 1: selected, top level
    Push(kLayer32Bpp);                     // 2
    CDovidLayer* c = Push(kLayer32Bpp, 5); // 3: selected, inside the folder
    Push(kLayerFolder);                    // 4 (id 5)
    Paint(c->Img32(), 0, 0, 2, 2, kRed);
    Select({1, 3});
    const int newID = e.NextLayerID();
    e.MergeSelected();
    // Five layers minus the two merged ones plus the result. The folder stays although its only
    // child went into the merge.
    ASSERT_EQ(e.LayerCount(), 4);
    const int m = e.FindLayerIndexByID(newID);
    ASSERT_EQ(m, 1) << "the result lands where the lowest listed layer was";
    // The lowest selected layer was at the top level, so the result is too, even though the other
    // one came out of a folder.
    EXPECT_TRUE(e.LayerAt(m)->NoParent());
    EXPECT_TRUE(e.LayerTable().CheckLayerRelation());
    EXPECT_EQ(e.LayerAt(m)->Img32().PixelGet(1, 1).Word(), kRed.Word());
}

// The lowest listed layer two folders deep, the layer beneath it one folder deep and the highest listed
// layer at the top: the result lands inside the outer folder, so it takes that folder as its parent and
// does not cut the outer folder's children apart.
TEST_F(EngineMergeTest, MergeSelectedOfADeepChildAndATopLayerStaysInTheOuterFolder)
{
    Push(kLayer32Bpp, 4);                  // 0 (id 1) in the outer folder
    CDovidLayer* c = Push(kLayer32Bpp, 3); // 1 (id 2): selected, in the inner folder
    Push(kLayerFolder, 4);                 // 2 (id 3): inner folder
    Push(kLayerFolder);                    // 3 (id 4): outer folder
    Push(kLayer32Bpp);                     // 4 (id 5): selected, top level
    Paint(c->Img32(), 0, 0, 2, 2, kRed);
    e.LayerTable().UpdateLayerParentIndex();
    // Confirms that the nested stack is sound to begin with, so a failed relation check after the
    // merge can only be due to the merge.
    ASSERT_TRUE(e.LayerTable().CheckLayerRelation());
    Select({1, 4});
    const int newID = e.NextLayerID();
    e.MergeSelected();
    ASSERT_EQ(e.LayerCount(), 4);
    const int m = e.FindLayerIndexByID(newID);
    ASSERT_EQ(m, 1);
    // The stack is now ID 1, the result, the inner folder and the outer folder 4. A result without
    // a parent at index 1 would separate ID 1 from the outer folder that holds it.
    EXPECT_EQ(e.LayerAt(m)->ParentID(), 4);
    EXPECT_TRUE(e.LayerTable().CheckLayerRelation());
    EXPECT_EQ(e.LayerAt(m)->Img32().PixelGet(1, 1).Word(), kRed.Word());
}

TEST_F(EngineMergeTest, MergeSelectedOfOneFolderInA16BitDocument)
{
    // The document's channel setting decides the kind of the result, which is why a 64-bit layer
    // is expected below.
    e.SetLC(kLayerChannel16);
    Push(kLayer64Bpp);                         // 1
    CDovidLayer* inner = Push(kLayer64Bpp, 4); // 2
    Paint(inner->Img64(), 0, 0, 8, 8, Bpp64(kRed));
    Push(kLayer64Bpp, 4);                // 3
    CDovidLayer* f = Push(kLayerFolder); // 4
    f->SetClipping(true);
    f->SetVisible(false);
    f->SetName(L"Folder");
    // Activating the folder is enough for a selection of one. A single folder can be merged
    // because its members at indexes 1 and 2 supply the content, unlike a single plain layer.
    Activate(3);
    ASSERT_TRUE(e.CanMergeSelected());
    e.MergeSelected();
    ASSERT_EQ(e.LayerCount(), 2);
    const CDovidLayer* m = e.LayerAt(1);
    EXPECT_TRUE(m->Is64Bpp());
    // Clipping and visibility are taken over from the folder but its name is not, which differs
    // from MergeFolder, where the name stays.
    EXPECT_NE(m->Name(), L"Folder");
    EXPECT_TRUE(m->Clipping());
    EXPECT_FALSE(m->Visible());
    // Hiding the folder hides only the result and does not empty it: the member's pixels arrive
    // unchanged.
    EXPECT_EQ(m->Img64().PixelGet(3, 3).Word(), Bpp64(kRed).Word());
}

} // namespace
