/*
 * Exercises the commands that add layers, paste images as layers or vector objects, fit images to
 * the canvas and add, switch, apply or remove layer masks. Most tests take a text snapshot of the
 * document with State(), run a command through the fixture's event, check the result and its undo
 * label, then undo and compare with the snapshot. Refused commands are held to a stricter rule:
 * neither the document nor the undo count may change. Fixtures are built fresh for each table row,
 * since a command moves the active layer and adds to the history that later checks count.
 */
#include "engine/command/layer_add.h"

#include "engine/command/layer_order.h"

#include <gtest/gtest.h>

#include "engine/command/canvas_command.h"
#include "engine/command/layer_property.h"
#include "engine/layer/layer_mask.h"
#include "engine/layer/vector_list.h"
#include "engine/layer/vector_object.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"
#include "vesk/image/image1.h"
#include "vesk/image/image32.h"
#include "vesk/image/image8.h"

namespace vesk::test {
namespace {

using LayerAddFixture = LayerCommandFixture;

// One row of the table: the kind and below go into the command, while type, label and under are
// what has to come out.
struct KindCase
{
    TLayerAddType kind;
    // A request only. The vector, text and pen rows pass true and still land above the active
    // layer, which is why under is kept as a separate expectation.
    bool below;
    TLayerType type;
    // Empty for the kinds that record their step without a name; they still have to leave exactly
    // one undo step.
    const char* label;
    bool under; // lands under the active layer
};

TEST(LayerAdd, EveryKindAddsOneLayerUnderItsLabelAndUndoGivesTheDocumentBack)
{
    // clang-format off
    const KindCase cases[] = {
        {LayerAddFolder,       false, kLayerFolder,   "Layer Add (Folder)",  false},
        {LayerAddFolderNormal, false, kLayerFolder,   "",                    false},
        {LayerAdd1,            true,  kLayer1Bpp,     "Layer Add (1bpp)",    true},
        {LayerAdd8,            false, kLayer8Bpp,     "Layer Add (8bpp)",    false},
        {LayerAdd16,           false, kLayer16Bpp,    "Layer Add (16bpp)",   false},
        {LayerAdd32,           true,  kLayer32Bpp,    "Layer Add (32bpp)",   true},
        {LayerAdd64,           false, kLayer64Bpp,    "Layer Add (64bpp)",   false},
        {LayerAddColor,        false, kLayer32Bpp,    "",                    false},
        {LayerAddDensity,      false, kLayer8Bpp,     "",                    false},
        {LayerAddVector,       true,  kLayerVector,   "Layer Add (Vector)",  false},
        {LayerAdd3D,           false, kLayerVector,   "Layer Add (3D)",      false},
        {LayerAddText,         true,  kLayerText,     "Layer Add (Text)",    false},
        {LayerAddPen,          true,  kLayerPen,      "Layer Add (Pen)",     false},
        {LayerAddAdjust,       false, kLayerAdjust,   "Layer Add (Adjust)",  false},
        {LayerAddMask,         false, kLayer8Bpp,     "Layer Add (Mask)",    false},
        {LayerAddStencil,      false, kLayer8Bpp,     "Layer Add (Stencil)", false},
    };
    // clang-format on
    for (const KindCase& c : cases) {
        SCOPED_TRACE(int(c.kind));
        LayerAddFixture f;
        const std::string before = f.State();
        const int count = f.e.LayerCount();
        const int active = f.e.ActiveIndex();
        // The index of the old active layer can shift when a layer is inserted, so it is
        // recognised afterwards by its ID.
        const int activeID = f.e.ActiveLayer()->ID();
        EventLayerAdd(f.event, c.kind, c.below);
        ASSERT_EQ(f.e.LayerCount(), count + 1);
        EXPECT_EQ(f.e.ActiveLayer()->Type(), c.type);
        EXPECT_EQ(f.Last(), c.label);
        EXPECT_EQ(f.undo.Count(), 1);
        // The new layer sits directly above (or under) the layer that was active.
        const int at = f.e.ActiveIndex();
        EXPECT_EQ(f.e.LayerAt(c.under ? at + 1 : at - 1)->ID(), activeID);
        // Indices grow upwards. A layer added under the active one takes over its index and pushes
        // it up by one; a layer added above gets the next index.
        EXPECT_EQ(at, c.under ? active : active + 1);
        f.Undo();
        EXPECT_EQ(f.State(), before);
    }
}

TEST(LayerAdd, MaskingVariantsAndTheColourKindFollowTheDocument)
{
    {
        LayerAddFixture f;
        EventLayerAdd(f.event, LayerAddStencil);
        // Stencil and mask both create an 8-bit layer, so the table of kinds can't tell them apart
        // by type; the masking type does, 1 against 0. The two folder kinds differ in the same way
        // by their mode.
        EXPECT_EQ(f.e.ActiveLayer()->MaskingType(), 1);
        EventLayerAdd(f.event, LayerAddMask);
        EXPECT_EQ(f.e.ActiveLayer()->MaskingType(), 0);
        EventLayerAdd(f.event, LayerAddFolderNormal);
        EXPECT_EQ(int(f.e.ActiveLayer()->Mode()), 1);
        EventLayerAdd(f.event, LayerAddFolder);
        EXPECT_EQ(int(f.e.ActiveLayer()->Mode()), 0);
    }
    LayerAddFixture f;
    // The colour kind has no fixed depth: in the table it gives a 32-bit layer, and with 16-bit
    // channels set for the document it gives a 64-bit one.
    f.e.SetLC(kLayerChannel16);
    EventLayerAdd(f.event, LayerAddColor);
    EXPECT_EQ(f.e.ActiveLayer()->Type(), kLayer64Bpp);
}

TEST(LayerAdd, ThreeDKindHoldsAStageAndABoxCentredOnTheView)
{
    LayerAddFixture f;
    EventLayerAdd(f.event, LayerAdd3D);
    CDovidLayer* l = f.e.ActiveLayer();
    // The 3D kind is a vector layer holding a single object, and the scene lives inside that
    // object.
    ASSERT_EQ(l->Vector().List().Count(), 1);
    CDovidVector* o = l->Vector().List().Get(0);
    EXPECT_EQ(o->prop.type, Vector3D) << "placed, it stays a scene";
    // The object keeps 640 x 480 even though the fixture's canvas is only 256 x 256, so its size
    // is not fitted to the canvas.
    EXPECT_EQ(o->rect.width, 640);
    EXPECT_EQ(o->rect.height, 480);
    ASSERT_TRUE(o->objects3D);
    // The stage is expected first and the coloured solid second; code that reads the scene by
    // index depends on this order.
    ASSERT_EQ(o->objects3D->count, 2);
    EXPECT_TRUE(o->objects3D->Get(0)->IsStage());
    EXPECT_EQ(o->objects3D->Get(0)->divlong, 4);
    EXPECT_EQ(o->objects3D->Get(1)->color.Word(), 0xff40ff40u);
}

TEST(LayerAdd, ClippingIsInheritedInsideAGroupButNotNextToAFolder)
{
    LayerAddFixture f;
    // "64bit" under "pen": make "pen" clip, activate "64bit" and add above it.
    f.Layer(L"pen")->SetClipping(true);
    f.Activate(L"64bit");
    EventLayerAdd(f.event, LayerAdd32);
    // The new layer lands between "64bit" and the clipping "pen" and takes the clipping flag from
    // the layer above it.
    EXPECT_TRUE(f.e.ActiveLayer()->Clipping());
    // A clipping layer above a folder: a layer added above the folder does not clip.
    LayerAddFixture g;
    g.Layer(L"32bit")->SetClipping(true);
    // The layer above clips here as well, but the active layer is a folder, and then the flag is
    // not passed on.
    g.Activate(L"folder");
    EventLayerAdd(g.event, LayerAdd32);
    EXPECT_FALSE(g.e.ActiveLayer()->Clipping());
}

TEST(LayerAdd, RefusalsAddAndRecordNothing)
{
    LayerAddFixture f;
    const std::string before = f.State();
    // The table of kinds has 16 entries; 16 and -1 lie just outside 0 to 15 and must be turned
    // away before a layer is made.
    EventLayerAdd(f.event, TLayerAddType(16));
    EventLayerAdd(f.event, TLayerAddType(-1));
    EXPECT_EQ(f.State(), before);
    EXPECT_EQ(f.undo.Count(), 0);
    // Fills the document through the engine itself, not through the commands, until it accepts no
    // more layers.
    while (f.e.CanAddLayer())
        f.e.AddLayer1(false, false);
    EXPECT_FALSE(CanEventLayerAdd(f.event));
    const int full = f.e.LayerCount();
    // Read after filling, so that the final comparison covers just the three refused calls: add by
    // kind, add a folder above and add from an image.
    const int steps = f.undo.Count();
    EventLayerAdd(f.event, LayerAdd32);
    EventLayerAddFolderAbove(f.event, true);
    CImage32 img(4, 4);
    EXPECT_FALSE(EventLayerAdd(f.event, &img, 0, 0, "Paste"));
    EXPECT_EQ(f.e.LayerCount(), full);
    EXPECT_EQ(f.undo.Count(), steps);
}

TEST(LayerAdd, FolderAboveJoinsTheActiveLayersFolder)
{
    LayerAddFixture f;
    f.Activate(L"child");
    const int parent = f.Layer(L"child")->ParentID();
    const std::string before = f.State();
    // Called with false, the command gives the folder mode 1, the same mode as the
    // LayerAddFolderNormal kind.
    EventLayerAddFolderAbove(f.event, false);
    CDovidLayer* l = f.e.ActiveLayer();
    EXPECT_TRUE(l->IsFolder());
    // The new folder becomes a sibling of "child" inside the same parent, not a layer at the top
    // level.
    EXPECT_EQ(l->ParentID(), parent);
    EXPECT_EQ(int(l->Mode()), 1);
    EXPECT_EQ(f.e.ActiveIndex(), f.Index(L"child") + 1);
    EXPECT_EQ(f.Last(), "Layer Add Above (Folder)");
    f.Undo();
    EXPECT_EQ(f.State(), before);
}

TEST(LayerAdd, WithTheCombineSwitchAFolderOverSeveralLayersEqualsCombiningThem)
{
    // The same selection once through the folder command, once through the add command with the switch on:
    // both documents and both undo labels agree (its undo is the folder command's), and one layer selected
    // adds a plain folder as before.
    for (TLayerAddType kind : {LayerAddFolder, LayerAddFolderNormal}) {
        LayerAddFixture combined, added;
        combined.Select({L"1bit", L"16bit"});
        ASSERT_TRUE(EventLayerCombineInFolder(combined.event));
        // Only this fixture has the switch on; the other calls the folder command directly and
        // supplies the expected state and label. Both kinds are compared with the same command, so
        // with several layers selected the kind makes no difference.
        added.System().folderCombine = true;
        added.Select({L"1bit", L"16bit"});
        EventLayerAdd(added.event, kind);
        EXPECT_EQ(added.State(), combined.State()) << int(kind);
        EXPECT_EQ(added.Last(), combined.Last());
        // The add command must not record a step of its own on top of the folder command's, or one
        // undo would not be enough.
        EXPECT_EQ(added.undo.Count(), 1);
    }
    LayerAddFixture single;
    single.System().folderCombine = true;
    single.Activate(L"8bit");
    // With one layer selected there is nothing to combine, so the switch has no effect and the
    // usual label appears.
    EventLayerAdd(single.event, LayerAddFolder);
    EXPECT_EQ(single.Last(), "Layer Add (Folder)");
}

TEST(LayerAdd, PasteGrowsTheLayerAsFarAsTheImageReaches)
{
    LayerAddFixture f;
    CImage32 img(300, 200);
    img.Fill(TBpp32::FromWord(0xff102030));
    const std::string before = f.State();
    ASSERT_TRUE(EventLayerAdd(f.event, &img, 900, 50, "Paste"));
    CDovidLayer* l = f.e.ActiveLayer();
    EXPECT_EQ(l->Type(), kLayer32Bpp);
    // The width grows to 900 + 300 = 1200. The height stays at the canvas's 256, because 50 + 200
    // = 250 already fits.
    EXPECT_EQ(l->Img32().width, 1200);
    EXPECT_EQ(l->Img32().height, 256);
    EXPECT_EQ(l->Img32().PixelGet(900, 50).Word(), 0xff102030u);
    // (1199, 249) is the image's last pixel and (899, 50) the one just left of its first, so
    // together they show that nothing was cut off or shifted.
    EXPECT_EQ(l->Img32().PixelGet(1199, 249).Word(), 0xff102030u);
    EXPECT_EQ(l->Img32().PixelGet(899, 50).Word(), 0u);
    EXPECT_EQ(f.Last(), "Paste");
    f.Undo();
    EXPECT_EQ(f.State(), before);

    CImage8 grey(10, 10);
    grey.Fill(200);
    ASSERT_TRUE(EventLayerAdd(f.event, &grey, 5, 5, "Paste"));
    EXPECT_EQ(f.e.ActiveLayer()->Type(), kLayer8Bpp);
    // The 10 x 10 image starts at (5, 5), so its last pixel is at 14.
    EXPECT_EQ(f.e.ActiveLayer()->Img8().PixelGet(14, 14), 200);
}

TEST(LayerAdd, AnImageBeyondTheTileLimitsLeavesNoLayerAndNoStep)
{
    LayerAddFixture f;
    CImage32 img(4, 4);
    const std::string before = f.State();
    // The right edge, 2147483645 + 4, no longer fits a 32-bit int, so the size must not be
    // computed by a plain int addition.
    EXPECT_FALSE(EventLayerAdd(f.event, &img, INT32_MAX - 2, 0, "Paste"));
    // Here position plus size still fits an int, but the layer would need over 16 million tiles of
    // 128 pixels along each side. A check for overflow alone would let this through.
    EXPECT_FALSE(EventLayerAdd(f.event, &img, 0x7ff00000, 0x7ff00000, "Paste"));
    EXPECT_EQ(f.State(), before);
    EXPECT_EQ(f.undo.Count(), 0);
}

TEST(LayerAdd, OnAVectorLayerThePasteBecomesAnImageObject)
{
    LayerAddFixture f;
    f.Activate(L"vector");
    CImage32 img(8, 8);
    const int count = f.e.LayerCount();
    const std::string before = f.State();
    ASSERT_TRUE(EventLayerAdd(f.event, &img, 3, 4, "Paste"));
    // No layer is added in this case; the paste goes into the active vector layer, and undo has to
    // take out the object instead of a layer.
    EXPECT_EQ(f.e.LayerCount(), count);
    ASSERT_EQ(f.Layer(L"vector")->Vector().List().Count(), 1);
    EXPECT_EQ(int(f.Layer(L"vector")->Vector().List().Get(0)->prop.type), int(VectorImage));
    EXPECT_EQ(f.Last(), "Paste");
    f.Undo();
    EXPECT_EQ(f.State(), before);
}

// A tiled picture (tiles of one colour, painted tiles, cut edge tiles) lands as its flat copy lands: in a
// colour layer of either depth, at a tile corner or off the tile grid, and as an image object on a vector
// layer.
TEST(LayerAdd, ATiledPictureLandsAsItsFlatCopy)
{
    // At 300 x 200 with 128-pixel tiles, the last column is only 44 wide and the last row 72 high,
    // so cut edge tiles are part of the comparison.
    CImageTile32 tiles(300, 200);
    CImage32 flat(300, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            // A flat colour over the first tile column, transparent below the second tile row, noise else.
            const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 8;
            // The noise is computed from x and y alone, so both pictures and every run get the
            // same pixels. Its alpha is forced to FF, while the flat column has alpha 80, which
            // also covers half-transparent colour.
            const uint32_t c = x < 128 ? 0x80406080u : y >= 128 ? 0u : 0xFF000000u | (noise & 0xFFFFFFu);
            tiles.PixelSet(x, y, TBpp32::FromWord(c));
            flat.PixelSet(x, y, TBpp32::FromWord(c));
        }
    // Turns tiles of one colour into a stored colour without pixels. GetTile then returns nullptr
    // for such a tile and writes its colour to the second argument.
    tiles.Optimize();
    TBpp32 u;
    // Without this check the test could pass while never touching the path for tiles that have no
    // pixel data.
    ASSERT_EQ(tiles.GetTile(0, 0, &u), nullptr) << "the first tile is not kept as its colour";
    const struct
    {
        const char* name;
        bool deep;
        bool vector;
        int x, y;
    } cases[] = {{"colour at the corner", false, false, 0, 0},
                 {"colour off the grid", false, false, 900, 50},
                 {"16-bit colour", true, false, 37, 5},
                 {"vector layer", false, true, 3, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        LayerAddFixture a, b;
        // Both documents get the same preparation before either paste, otherwise their states
        // could differ for reasons unrelated to the image form.
        for (LayerAddFixture* f : {&a, &b}) {
            if (k.deep) f->e.SetLC(kLayerChannel16);
            if (k.vector) f->Activate(L"vector");
        }
        // Taken after the depth and the active layer are set, so the undo at the end has to bring
        // back the prepared document.
        const std::string before = a.State();
        ASSERT_TRUE(EventLayerAdd(a.event, tiles, k.x, k.y, "Paste"));
        ASSERT_TRUE(EventLayerAdd(b.event, &flat, k.x, k.y, "Paste"));
        EXPECT_EQ(a.State(), b.State());
        EXPECT_EQ(a.Last(), "Paste");
        if (k.vector) {
            const CDovidVector* object = a.Layer(L"vector")->Vector().List().Get(0);
            const CDovidVector* other = b.Layer(L"vector")->Vector().List().Get(0);
            ASSERT_TRUE(object && other);
            // Compares the pixels directly as well; an empty text from Diff means the two images
            // are equal.
            EXPECT_EQ(Diff(object->img32, other->img32), "");
        } else {
            const CDovidLayer* la = a.e.ActiveLayer();
            const CDovidLayer* lb = b.e.ActiveLayer();
            ASSERT_EQ(la->Type(), lb->Type());
            EXPECT_EQ(la->Type(), k.deep ? kLayer64Bpp : kLayer32Bpp);
            if (k.deep)
                EXPECT_EQ(Diff(la->Img64(), lb->Img64()), "");
            else
                EXPECT_EQ(Diff(la->Img32(), lb->Img32()), "");
        }
        a.Undo();
        EXPECT_EQ(a.State(), before);
    }
}

TEST(LayerAdd, FitCanvasScalesDownLargeImagesAndCentres)
{
    struct Case
    {
        int w, h;
        bool center;
        int ow, oh, x, y;
    };
    // The fixture's canvas is 256 x 256: 1024 x 256 -> 256 x 64 at (0, 96).
    const Case cases[] = {{1024, 256, true, 256, 64, 0, 96},
                          {1024, 256, false, 256, 64, 0, 0},
                          {100, 50, true, 100, 50, 78, 103}};
    for (const Case& c : cases) {
        LayerAddFixture f;
        CImage32 img(c.w, c.h);
        img.Fill(TBpp32::FromWord(0xffffffff));
        ASSERT_TRUE(EventLayerAddFitCanvas(f.event, &img, c.center, "Import", nullptr));
        const CImageTile32& t = f.e.ActiveLayer()->Img32();
        // The layer may be larger than the picture on it, so the rectangle of coloured pixels is
        // measured, not the layer's size.
        const NRECT r = t.ColoredRectDetail();
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.width, c.ow);
        EXPECT_EQ(r.height, c.oh);
    }
}

TEST(LayerAdd, FitCanvasOfTheWideExample)
{
    // Built by hand because the fixture's canvas is fixed at 256 x 256. The order of declarations
    // matters: the view, undo and event hold pointers to the objects above them, and C++ destroys
    // locals in reverse order.
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(1000, 1000, kLayer32Bpp);
    CDovidView view{&e};
    CDovidUndo undo{&e};
    CTablet tablet;
    CDovidEvent ev(&view, &undo, &param.control, &tablet);
    e.SetActive(0);
    CImage32 img(4000, 1000);
    img.Fill(TBpp32::FromWord(0xffffffff));
    ASSERT_TRUE(EventLayerAddFitCanvas(&ev, &img, true, "Import", nullptr));
    const NRECT r = e.ActiveLayer()->Img32().ColoredRectDetail();
    EXPECT_EQ(r.x, 0);
    // 4000 x 1000 shrinks by four to 1000 x 250, which leaves 750 empty rows, 375 of them above
    // the image.
    EXPECT_EQ(r.y, 375);
    EXPECT_EQ(r.width, 1000);
    EXPECT_EQ(r.height, 250);
}

TEST(LayerMask, CommandsRecordTheirLabelsAndUndoRestores)
{
    LayerAddFixture f;
    f.Activate(L"8bit");
    // Adding and removing exclude each other: a layer without a mask can only gain one.
    EXPECT_TRUE(CanEventLayerAddLM(f.event));
    EXPECT_FALSE(CanEventLayerRemoveLM(f.event));
    std::string before = f.State();
    EventLayerAddLM(f.event);
    EXPECT_TRUE(f.Layer(L"8bit")->HasMask());
    EXPECT_EQ(f.Last(), "Layer Mask");
    f.Undo();
    EXPECT_EQ(f.State(), before);

    f.Activate(L"32bit");
    CDovidLayer* l = f.Layer(L"32bit");
    l->SetOp(CDovidLayerProp::kOpMask);
    before = f.State();
    // Works as a toggle. The mask starts enabled and is also the edit target, so switching it off
    // has to change both, and the single undo has to restore both.
    EventLayerEnableLM(f.event);
    EXPECT_FALSE(l->Mask()->Enabled);
    EXPECT_FALSE(l->OpMask()); // switched off: edits go to the pixels again
    EXPECT_EQ(f.Last(), "Enable LM");
    f.Undo();
    EXPECT_TRUE(l->Mask()->Enabled);
    EXPECT_TRUE(l->OpMask()) << "the mask is the edit target again";
    EXPECT_EQ(f.State(), before);

    before = f.State();
    EXPECT_TRUE(EventLayerRemoveLM(f.event));
    EXPECT_FALSE(l->HasMask());
    EXPECT_EQ(f.Last(), "Remove Mask");
    f.Undo();
    EXPECT_EQ(f.State(), before);

    before = f.State();
    // Also ends without a mask, like removing it, but under its own label, and undo must bring
    // back the mask together with the document's former state.
    EXPECT_TRUE(EventLayerApplyLM(f.event));
    EXPECT_FALSE(f.Layer(L"32bit")->HasMask());
    EXPECT_EQ(f.Last(), "Apply Mask");
    f.Undo();
    EXPECT_EQ(f.State(), before);
}

// Undo gives a mask back with its size, place, pixels, switch and the edit target it had.
TEST(LayerMask, UndoGivesTheMaskBackAsItWas)
{
    struct Case
    {
        const char* name;
        // The edit target set directly before the steps run, so it belongs to the starting state
        // and not to the history.
        CDovidLayerProp::TOperand target;
        // Builds the commands for one given fixture. They capture it by reference, so they may
        // only run while that fixture is alive.
        std::function<std::vector<std::function<void()>>(LayerAddFixture&)> steps;
    };
    const Case cases[] = {
        {"removed after a resize left it reaching past the canvas", CDovidLayerProp::kOpMask,
         [](LayerAddFixture& f) -> std::vector<std::function<void()>> {
             // The canvas shrinks to 160 x 120 while the test paints the mask at (180, 170), so
             // removing the mask must save all of it and not just the part on the canvas.
             return {[&f] { EventCanvasResize(f.event, 0, 160, 120, false, nullptr); },
                     [&f] { EventLayerRemoveLM(f.event); }};
         }},
        {"removed while the pixels are the edit target", CDovidLayerProp::kOpLayer,
         [](LayerAddFixture& f) -> std::vector<std::function<void()>> {
             return {[&f] { EventLayerRemoveLM(f.event); }};
         }},
        {"switched off while it is the edit target", CDovidLayerProp::kOpLayer,
         [](LayerAddFixture& f) -> std::vector<std::function<void()>> {
             // Looked up once and captured by value, since this local is gone by the time the
             // returned command runs.
             const int index = f.Index(L"32bit");
             // The row starts with the pixels as edit target, so that making the mask the target
             // is a recorded step that has to be undone too.
             return {[&f, index] { EventLayerOp(f.event, index, CDovidLayerProp::kOpMask, "Layer Op"); },
                     [&f] { EventLayerEnableLM(f.event); }};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerAddFixture f;
        f.Activate(L"32bit");
        CDovidLayer* l = f.Layer(L"32bit");
        FillRect(l->Mask()->img, NRECT(180, 170, 60, 50), TBpp16(0));
        l->SetOp(c.target);
        // An empty text is the good result; anything else is shown in the failure message along
        // with the case name.
        EXPECT_EQ(f.UndoEach(c.steps(f)), "");
    }
}

// A second mask would replace nothing, and undoing it would take the first one away.
TEST(LayerMask, AddingAMaskToALayerThatHasOneIsRefused)
{
    LayerAddFixture f;
    f.Activate(L"32bit");
    // Changes the existing mask, so that replacing it with a fresh one would be noticed in the
    // state.
    FillRect(f.Layer(L"32bit")->Mask()->img, NRECT(10, 10, 20, 20), TBpp16(0));
    const std::string before = f.State();
    EventLayerAddLM(f.event);
    EXPECT_EQ(f.State(), before);
    EXPECT_EQ(f.undo.Count(), 0);
}

TEST(LayerMask, CommandsWithoutAMaskRefuseAndRecordNothing)
{
    LayerAddFixture f;
    f.Activate(L"8bit");
    const std::string before = f.State();
    EXPECT_FALSE(EventLayerRemoveLM(f.event));
    EXPECT_FALSE(EventLayerApplyLM(f.event));
    // Returns no result, so a refusal shows only in the unchanged state and undo count.
    EventLayerEnableLM(f.event);
    EXPECT_EQ(f.State(), before);
    EXPECT_EQ(f.undo.Count(), 0);
    // The queries must agree with the commands: what they report as unavailable is what was just
    // refused.
    EXPECT_FALSE(CanEventLayerApplyLM(f.event));
    EXPECT_FALSE(CanEventLayerEnableLM(f.event));
}

} // namespace
} // namespace vesk::test
