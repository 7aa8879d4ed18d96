/*
 * Runs the copy, cut and paste commands on a small document of named layers and checks the
 * clipboard image, the layer pixels and the undo history. Each test paints known pixels, picks a
 * layer or a selection, fires a command through the fixture's event and reads the result back from
 * an in-memory clipboard. The clipboard backend is one pointer shared by all fixtures, so the one
 * built last owns it and destroying a fixture clears it. A copy also leaves a position and a
 * source document in the system settings, which a later paste uses to put the image back in its
 * place.
 */
#include "engine/command/clipboard.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/layer/vector_list.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

struct ClipFixture : LayerCommandFixture
{
    CClipboardMemory clip;
    // The mask of the 32-bit layer is edited only where a test says so.
    ClipFixture()
    {
        // Hands out the address of a member, so the destructor has to clear the backend. Its body
        // runs before clip is destroyed, which leaves no moment with a dangling pointer.
        SetClipboardBackend(&clip);
        Layer(L"32bit")->SetOp(CDovidLayerProp::kOpLayer);
    }
    ~ClipFixture() { SetClipboardBackend(nullptr); }
    CClipImage Held()
    {
        CClipImage out;
        clip.Get(out);
        return out;
    }
    // Adds r to the current selection without clearing what was selected before. v is the
    // selection strength: 255 takes a pixel fully, a lower value only in part.
    void SelectRect(const NRECT& r, TBpp8 v = 255)
    {
        FillRect(e.CurrentSelect()->img, r, v);
        e.CurrentSelect()->type = CDovidSelect::TypeFree;
    }
};

TEST(Clipboard, CopyWithSelectionAndPasteBack)
{
    ClipFixture f;
    CImageTile32& img = f.Layer(L"32bit")->Img32();
    FillRect(img, NRECT(0, 0, 256, 256), TBpp32::FromWord(0xFF203040));
    f.SelectRect(NRECT(40, 50, 100, 80));
    // Deselects one corner pixel. The rest of its row and column stays selected, so the copied
    // image keeps its 100 x 80 size and only its pixel (0, 0) comes out empty.
    f.e.CurrentSelect()->img.PixelSet(40, 50, 0);
    EventCopy(f.event);
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 32);
    EXPECT_EQ(held.image32.Width(), 100);
    EXPECT_EQ(held.image32.Height(), 80);
    EXPECT_EQ(held.image32.PixelGet(0, 0).Word(), 0u);
    EXPECT_EQ(held.image32.PixelGet(99, 79).Word(), 0xFF203040u);
    EXPECT_EQ(f.System().copyX, 40);
    EXPECT_EQ(f.System().copyY, 50);
    // Copying changes no pixels, so it must not leave an undo step.
    EXPECT_EQ(f.undo.Count(), 0);

    const int layers = f.e.LayerCount();
    EXPECT_EQ(EventPaste(f.event), 2464);
    ASSERT_EQ(f.e.LayerCount(), layers + 1);
    EXPECT_EQ(f.Last(), "Paste (32bpp)");
    const CDovidLayer* pasted = f.e.LayerAt(f.e.ActiveIndex());
    // Canvas (139, 129) is the copy's last pixel: 40 + 99 and 50 + 79. The pasted layer may have
    // its own offset, which is subtracted to get from canvas to layer coordinates.
    EXPECT_EQ(pasted->Img32().PixelGet(139 - pasted->OfsX(), 129 - pasted->OfsY()).Word(), 0xFF203040u);
    EXPECT_EQ(pasted->Img32().PixelGet(40 - pasted->OfsX(), 50 - pasted->OfsY()).Word(), 0u);

    // Another document, or the clipboard replaced by another program, puts the image at (0, 0).
    {
        ClipFixture other;
        other.clip.Put(held.image32);
        other.System().copyDocument = &f.e;
        other.System().copyX = 40;
        EXPECT_EQ(EventPaste(other.event), 2464);
        const CDovidLayer* l = other.e.LayerAt(other.e.ActiveIndex());
        EXPECT_EQ(l->Img32().PixelGet(99 - l->OfsX(), 79 - l->OfsY()).Word(), 0xFF203040u);
    }
    // The inner fixture's destructor set the backend to nullptr, so this fixture's clipboard has
    // to be installed again before the next copy.
    SetClipboardBackend(&f.clip);
    EventCopy(f.event);
    CImage32 foreign;
    foreign.Resize(4, 4);
    // Writes to the backend directly instead of through EventCopy, as another program would, so
    // the image is no longer recognised as the engine's own.
    f.clip.Put(foreign);
    EXPECT_FALSE(ClipboardHoldsOwnImage());
}

TEST(Clipboard, CopyWithoutSelectionCropsLeadingEmptyArea)
{
    ClipFixture f;
    CDovidLayer* l = f.Layer(L"8bit"); // 384 x 384 at (-128, -128)
    Put(l->Img8(), 12, 7, 90);
    Put(l->Img8(), 300, 300, 91);
    f.Activate(L"8bit");
    EventCopy(f.event);
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 8);
    // Only the empty columns on the left and rows on top are cut off; the right and bottom edges
    // stay those of the layer. The second pixel moves with the crop: 300 - 12 = 288 and 300 - 7 =
    // 293.
    EXPECT_EQ(held.image8.Width(), 384 - 12);
    EXPECT_EQ(held.image8.Height(), 384 - 7);
    EXPECT_EQ(held.image8.PixelGet(0, 0), 90);
    EXPECT_EQ(held.image8.PixelGet(288, 293), 91);
    // Without a selection the recorded x is 0, not the canvas position -116 (12 - 128) where the
    // crop begins.
    EXPECT_EQ(f.System().copyX, 0);
}

TEST(Clipboard, SingleLayersOfEveryPixelKindReachTheClipboard)
{
    struct Case
    {
        const wchar_t* layer;
        int kind;
    };
    // The clipboard is expected to hold only 32, 8 and 1 bit images here, so the deep kinds are
    // reduced: 64 to 32 and 16 to 8.
    const Case cases[] = {{L"64bit", 32}, {L"16bit", 8}, {L"1bit", 1}};
    for (const Case& c : cases) {
        ClipFixture f;
        f.Activate(c.layer);
        CDovidLayer* l = f.Layer(c.layer);
        // Layers may be offset, so the mark is placed at canvas (10, 10). The selection starts at
        // the canvas origin, which makes that (10, 10) in the copied image too.
        const int x = 10 - l->OfsX(), y = 10 - l->OfsY();
        if (l->Is64Bpp()) Put(l->Img64(), x, y, TBpp64::FromWord(0xFFFF800040002000ull));
        if (l->Is16Bpp()) Put(l->Img16(), x, y, 0x8000);
        if (l->Is1Bpp()) Put(l->Img1(), x, y, 1);
        f.SelectRect(NRECT(0, 0, 20, 20));
        EventCopy(f.event);
        const CClipImage held = f.Held();
        ASSERT_EQ(held.kind, c.kind);
        const uint32_t got = c.kind == 32  ? held.image32.PixelGet(10, 10).Word()
                             : c.kind == 8 ? uint32_t(held.image8.PixelGet(10, 10))
                                           : uint32_t(held.image1.PixelGet(10, 10));
        // Each 16-bit channel keeps its high byte: FFFF 8000 4000 2000 becomes FF 80 40 20, and
        // the grey 0x8000 becomes 0x80.
        EXPECT_EQ(got, c.kind == 32 ? 0xFF804020u : c.kind == 8 ? 0x80u : 1u);
    }
}

TEST(Clipboard, CopyMergesSelectedLayersHiddenIncluded)
{
    ClipFixture f;
    Put(f.Layer(L"child")->Img32(), 5, 5, TBpp32::FromWord(0xFF0000FF));
    Put(f.Layer(L"32bit")->Img32(), 6, 6, TBpp32::FromWord(0xFF00FF00));
    // Position (135, 135) is in the layer's own image. It is read back at (7, 7), 128 less each
    // way, so the merge has to respect layer offsets as well as reduce the colour depth.
    Put(f.Layer(L"64bit")->Img64(), 135, 135, TBpp64::FromWord(0xFFFFFFFF00000000ull));
    f.Layer(L"32bit")->SetVisible(false);
    f.Select({L"child", L"32bit", L"64bit"});
    EventCopy(f.event);
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 32);
    EXPECT_EQ(held.image32.Width(), 256);
    EXPECT_EQ(held.image32.PixelGet(5, 5).Word(), 0xFF0000FFu);
    EXPECT_EQ(held.image32.PixelGet(6, 6).Word(), 0xFF00FF00u);
    EXPECT_EQ(held.image32.PixelGet(7, 7).Word(), 0xFFFF0000u);
}

TEST(Clipboard, CutErasesTheSelectedPart)
{
    ClipFixture f;
    CDovidLayer* l = f.Layer(L"8bit");
    f.Activate(L"8bit");
    // This layer starts at canvas (-128, -128), so its pixel (128, 128) is the canvas origin and
    // the painted square covers canvas 0 to 19.
    FillRect(l->Img8(), NRECT(128, 128, 20, 20), TBpp8(200));
    f.SelectRect(NRECT(0, 0, 10, 10), 128);
    EXPECT_EQ(EventCut(f.event), 289);
    EXPECT_EQ(f.Last(), "Cut");
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 8);
    // A selection of strength 128 takes only part of each pixel: of 200, 73 goes to the clipboard
    // and 72 stays. Layer pixel (140, 140) is canvas (12, 12), painted but outside the 10 x 10
    // selection, so it keeps 200.
    EXPECT_EQ(held.image8.PixelGet(3, 3), 73);
    EXPECT_EQ(l->Img8().PixelGet(131, 131), 72);
    EXPECT_EQ(l->Img8().PixelGet(140, 140), 200);
    EXPECT_EQ(f.System().copyDocument, &f.e);
    f.Undo();
    EXPECT_EQ(l->Img8().PixelGet(131, 131), 200);
}

TEST(Clipboard, CutRefusedOrEmptyChangesNothing)
{
    struct Case
    {
        const char* name;
        bool select;
        bool refuse;
        int32_t result;
    };
    // A refusing clipboard must stop the cut before it erases, or the pixels would be lost; the
    // result is then 0. With nothing selected the command still returns 289 but leaves document,
    // history and clipboard alone.
    const Case cases[] = {
        {"clipboard refuses", true, true, 0},
        {"nothing selected", false, false, 289},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipFixture f;
        FillRect(f.Layer(L"32bit")->Img32(), NRECT(0, 0, 50, 50), TBpp32::FromWord(0xFF112233));
        if (c.select) f.SelectRect(NRECT(10, 10, 10, 10));
        f.clip.SetRefuse(c.refuse);
        const std::string before = f.State();
        EXPECT_EQ(EventCut(f.event), c.result);
        EXPECT_EQ(f.State(), before);
        EXPECT_EQ(f.undo.Count(), 0);
        // Kind -1 is what an empty clipboard reports.
        EXPECT_EQ(f.Held().kind, -1);
    }
}

TEST(Clipboard, CutWhileEditingTheMaskErasesTheMask)
{
    ClipFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    FillRect(l->Img32(), NRECT(0, 0, 50, 50), TBpp32::FromWord(0xFF112233));
    FillRect(l->Mask()->img, NRECT(0, 0, 50, 50), TBpp16(60000));
    l->SetOp(CDovidLayerProp::kOpMask);
    // If the mask were not the edit target, the cut would go to the colour pixels and the checks
    // below would test the wrong thing.
    ASSERT_TRUE(l->OpMask());
    f.SelectRect(NRECT(10, 10, 10, 10));
    EXPECT_EQ(EventCut(f.event), 289);
    // The 16-bit mask reaches the clipboard as an 8-bit image, like a 16-bit layer does.
    EXPECT_EQ(f.Held().kind, 8);
    EXPECT_EQ(l->Mask()->img.PixelGet(15, 15), 0);
    EXPECT_EQ(l->Mask()->img.PixelGet(25, 25), 60000);
    EXPECT_EQ(l->Img32().PixelGet(15, 15).Word(), 0xFF112233u);
    f.Undo();
    EXPECT_EQ(l->Mask()->img.PixelGet(15, 15), 60000);
}

TEST(Clipboard, PasteKindsAndTargets)
{
    ClipFixture f;
    EXPECT_EQ(EventPaste(f.event), 0); // nothing on the clipboard
    CImage1 bits;
    bits.Resize(8, 8);
    bits.PixelSet(2, 3, 1);
    f.clip.Put(bits);
    const int layers = f.e.LayerCount();
    EXPECT_EQ(EventPaste(f.event), 2464);
    EXPECT_EQ(f.Last(), "Paste (1bpp)");
    ASSERT_EQ(f.e.LayerCount(), layers + 1);
    EXPECT_TRUE(f.e.LayerAt(f.e.ActiveIndex())->Is1Bpp());

    // The same clipboard content is pasted again, now with a vector layer active: it becomes one
    // more object there and the layer count stays.
    f.Activate(L"vector");
    const int objects = f.Layer(L"vector")->Vector().List().Count();
    EXPECT_EQ(EventPaste(f.event), 2464);
    EXPECT_EQ(f.e.LayerCount(), layers + 1);
    EXPECT_EQ(f.Layer(L"vector")->Vector().List().Count(), objects + 1);
}

TEST(Clipboard, CopyMaskedAppliesTheMask)
{
    ClipFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    FillRect(l->Img32(), NRECT(0, 0, 256, 256), TBpp32::FromWord(0xFF112233));
    FillRect(l->Mask()->img, NRECT(0, 0, 128, 256), TBpp16(65535));
    // A disabled mask is ignored, so the first copy comes out unmasked. Once enabled, the value
    // 65535 hides: (10, 10) gets alpha 0, while (200, 10), outside the filled half, is copied
    // unchanged.
    l->Mask()->Enabled = false;
    EventCopyMasked(f.event);
    EXPECT_EQ(f.Held().image32.PixelGet(10, 10).Word(), 0xFF112233u);
    l->Mask()->Enabled = true;
    EventCopyMasked(f.event);
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 32);
    EXPECT_EQ(held.image32.PixelGet(10, 10).a, 0);
    EXPECT_EQ(held.image32.PixelGet(200, 10).Word(), 0xFF112233u);
}

TEST(Clipboard, CopyCombinedAndWholeLayerCut)
{
    ClipFixture f;
    Put(f.Layer(L"child")->Img32(), 30, 40, TBpp32::FromWord(0xFF0000FF));
    Put(f.Layer(L"32bit")->Img32(), 31, 40, TBpp32::FromWord(0xFF00FF00));
    f.SelectRect(NRECT(30, 40, 2, 1));
    // Takes pixels from both layers although only one is active: the two neighbouring marks come
    // from "child" and "32bit".
    EventCopyCombined(f.event);
    const CClipImage held = f.Held();
    ASSERT_EQ(held.kind, 32);
    EXPECT_EQ(held.image32.Width(), 2);
    EXPECT_EQ(held.image32.PixelGet(0, 0).Word(), 0xFF0000FFu);
    EXPECT_EQ(held.image32.PixelGet(1, 0).Word(), 0xFF00FF00u);
    EXPECT_EQ(f.System().copyX, 30);
    EXPECT_EQ(f.System().copyY, 40);

    f.e.CurrentSelect()->Clear();
    // With the second argument true and no selection, the whole layer is cut, where the plain call
    // changes nothing.
    EXPECT_EQ(EventCut(f.event, true), 289);
    EXPECT_EQ(f.Last(), "Cut");
    const CClipImage whole = f.Held();
    EXPECT_EQ(whole.image32.Width(), 256);
    // The layer held one pixel, yet it is found at (31, 40) in an image 256 wide, so this path
    // does not crop the leading empty area as a plain copy does.
    EXPECT_EQ(whole.image32.PixelGet(31, 40).Word(), 0xFF00FF00u);
    EXPECT_FALSE(f.Layer(L"32bit")->Img32().SomeTileColored());
    f.Undo();
    EXPECT_EQ(f.Layer(L"32bit")->Img32().PixelGet(31, 40).Word(), 0xFF00FF00u);
}

} // namespace
} // namespace vesk::test
