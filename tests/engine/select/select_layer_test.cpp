/*
 * Checks how the pixels of a layer, a mask or a folder become a selection. The first two tests
 * call CDovidSelectImport directly on bare tile images, where the offset counts whole tiles and
 * the result either replaces the selection or joins it as a union. The others go through
 * EventSelectImportLayer on the fixture's document, which finds the source from a layer index and
 * an operand, and they also look at the undo step. For colour sources, mode 0 reads opacity and
 * mode 1 brightness.
 */
#include "engine/select/select_layer.h"

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/layer/layer_mask.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

// Two tiles each way, since a tile is 128 pixels wide and high.
constexpr int kSide = 256;

CImageTile8 Selection()
{
    CImageTile8 s;
    s.Resize(kSide, kSide);
    return s;
}

// One source pixel through each depth's routine, in both modes and both combinations.
TEST(SelectImport, EachDepthGivesItsSourceValue)
{
    struct Case
    {
        const char* name;
        std::function<void(CImageTile8*, bool add, int mode)> run;
        int opacity, brightness;
    };
    // Builds the routine for one 32-bit pixel. The returned closure holds the pixel by value
    // because it runs later from the table, after this call has ended.
    const auto c32 = [](TBpp32 p) {
        return [p](CImageTile8* s, bool add, int mode) {
            CImageTile32 src;
            src.Resize(kSide, kSide);
            Put(src, 5, 7, p);
            CDovidSelectImport::Import(s, &src, 0, 0, add, mode);
        };
    };
    const auto c64 = [](TBpp64 p) {
        return [p](CImageTile8* s, bool add, int mode) {
            CImageTile64 src;
            src.Resize(kSide, kSide);
            Put(src, 5, 7, p);
            CDovidSelectImport::Import(s, &src, 0, 0, add, mode);
        };
    };
    // Mode 1 gives more for darker colours: opaque white 0, opaque black 255, and red at alpha 128
    // gives 89 against its opacity of 128. Wide values are reduced to their high byte, so 0x80ff
    // becomes 0x80 = 128. The 16, 8 and 1 bit rows pass no mode on, so both their columns hold the
    // same value.
    const Case cases[] = {
        {"32 red alpha 128", c32(TBpp32(0, 0, 255, 128)), 128, 89},
        {"32 opaque white", c32(TBpp32(255, 255, 255, 255)), 255, 0},
        {"32 opaque black", c32(TBpp32(0, 0, 0, 255)), 255, 255},
        {"64 red alpha 0x80ff", c64(TBpp64(0, 0, 65535, 0x80ff)), 128, 89},
        {"64 opaque white", c64(TBpp64(65535, 65535, 65535, 65535)), 255, 0},
        {"16 high byte",
         [](CImageTile8* s, bool add, int) {
             CImageTile16 src;
             src.Resize(kSide, kSide);
             Put(src, 5, 7, TBpp16(0x80ff));
             CDovidSelectImport::Import(s, &src, 0, 0, add);
         },
         128, 128},
        {"8 value",
         [](CImageTile8* s, bool add, int) {
             CImageTile8 src;
             src.Resize(kSide, kSide);
             Put(src, 5, 7, TBpp8(77));
             CDovidSelectImport::Import(s, &src, 0, 0, add);
         },
         77, 77},
        {"1 set bit",
         [](CImageTile8* s, bool add, int) {
             CImageTile1 src;
             src.Resize(kSide, kSide);
             Put(src, 5, 7, TBpp1(1));
             CDovidSelectImport::Import(s, &src, 0, 0, add);
         },
         255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int mode = 0; mode < 2; ++mode) {
            CImageTile8 s = Selection();
            c.run(&s, false, mode);
            const int want = mode == 0 ? c.opacity : c.brightness;
            EXPECT_EQ(s.PixelGet(5, 7), want) << "mode " << mode;
            EXPECT_EQ(s.PixelGet(6, 7), 0);
            // Added to a selection of 100 everywhere: the union 255 - (255 - s)(255 - 100) / 255 at the
            // pixel, 100 elsewhere.
            CImageTile8 a = Selection();
            a.Fill(100);
            c.run(&a, true, mode);
            // The division drops the remainder: for a source value of 128 it is 127 * 155 / 255 =
            // 77, so the union is 178. A source value of 0 gives back the old 100.
            const int un = 255 - ((255 - want) * 155) / 255;
            EXPECT_EQ(a.PixelGet(5, 7), un) << "mode " << mode;
            EXPECT_EQ(a.PixelGet(6, 7), 100);
            EXPECT_EQ(a.PixelGet(200, 200), 100);
        }
    }
}

TEST(SelectImport, UniformTilesOffsetsAndTheGridEdge)
{
    // A uniform source tile gives its value to the whole selection tile; a zero one leaves it; a source
    // shifted one tile left (offset -1) lands one tile to the left; tiles past the source's grid count as
    // empty.
    CImageTile8 src;
    src.Resize(kSide, kSide);
    src.SetTileColor(1, 0, 200);
    Put(src, 130, 140, TBpp8(9));
    CImageTile8 s = Selection();
    s.Fill(50);
    CDovidSelectImport::Import(&s, &src, -1, 0, true);
    // Selection tile (0, 0) reads source tile (1, 0): 205 * 55 / 255 = 44, so the whole tile
    // becomes 211.
    EXPECT_EQ(s.PixelGet(0, 0), 255 - (205 * 55 / 255));
    EXPECT_EQ(s.PixelGet(127, 127), s.PixelGet(0, 0));
    // Source column 130 lands at 130 - 128 = 2, and 246 * 205 / 255 = 197 leaves 58.
    EXPECT_EQ(s.PixelGet(2, 140), 255 - (246 * 205 / 255)); // the pixel of tile (1, 1)
    EXPECT_EQ(s.PixelGet(130, 0), 50);                      // reads tile (2, 0): off the grid
    EXPECT_EQ(s.PixelGet(200, 200), 50);

    CImageTile8 r = Selection();
    CDovidSelectImport::Import(&r, &src, 0, 0, false);
    TBpp8 color = 0;
    EXPECT_EQ(r.GetTile(1, 0, &color), nullptr) << "a uniform source tile stays one value";
    EXPECT_EQ(color, 200);
    EXPECT_EQ(r.PixelGet(130, 140), 9);
}

struct SelectLayerFixture : LayerCommandFixture
{
    CDovidSelect& Sel() { return *e.CurrentSelect(); }
};

TEST(SelectImportLayer, ReplacesOrAddsAsOneUndoStep)
{
    SelectLayerFixture f;
    CDovidLayer* l = f.Layer(L"32bit");
    FillRect(l->Img32(), NRECT(10, 10, 20, 20), TBpp32(0, 0, 255, 128));
    l->OnUpdate();
    FillRect(f.Sel().img, NRECT(100, 100, 10, 10), TBpp8(100));
    f.Sel().type = CDovidSelect::TypeRect;
    const std::string before = Diff(f.Sel().img, CImageTile8());
    const int steps = f.undo.Count();

    EventSelectImportLayer(f.event, f.Index(L"32bit"), 0, 1, false);
    EXPECT_EQ(f.undo.Count(), steps + 1);
    EXPECT_EQ(f.Last(), "Select Pixels");
    EXPECT_EQ(f.Sel().img.PixelGet(15, 15), 89);
    EXPECT_EQ(f.Sel().img.PixelGet(105, 105), 0) << "replace drops the old selection";
    EXPECT_EQ(f.Sel().type, CDovidSelect::TypeFree);

    f.Undo();
    EXPECT_EQ(f.Sel().img.PixelGet(105, 105), 100);
    EXPECT_EQ(f.Sel().img.PixelGet(15, 15), 0);
    EXPECT_EQ(f.Sel().type, CDovidSelect::TypeRect);

    // The undo has emptied (15, 15) again, so the union there is the plain opacity of 128; without
    // it the earlier 89 would mix in.
    EventSelectImportLayer(f.event, f.Index(L"32bit"), 0, 0, true);
    EXPECT_EQ(f.Sel().img.PixelGet(15, 15), 128);
    EXPECT_EQ(f.Sel().img.PixelGet(105, 105), 100) << "add keeps the old selection";
}

TEST(SelectImportLayer, SourcesByOperandAndLayerKind)
{
    SelectLayerFixture f;
    // The 8-bit layer lies at (-128, -128): its pixel (130, 130) is canvas pixel (2, 2).
    Put(f.Layer(L"8bit")->Img8(), 130, 130, TBpp8(60));
    EventSelectImportLayer(f.event, f.Index(L"8bit"), 0, 0, false);
    EXPECT_EQ(f.Sel().img.PixelGet(2, 2), 60);

    // The mask operand reads the mask's 16-bit values by their high byte.
    CDovidLayer* masked = f.Layer(L"32bit");
    ASSERT_NE(masked->Mask(), nullptr);
    Put(masked->Mask()->img, 40, 41, TBpp16(0xc000));
    EventSelectImportLayer(f.event, f.Index(L"32bit"), 1, 0, false);
    EXPECT_EQ(f.Sel().img.PixelGet(40, 41), 0xc0);
    // The import from the 8-bit layer had left 60 here, and replacing drops it.
    EXPECT_EQ(f.Sel().img.PixelGet(2, 2), 0);

    // A folder gives its composite.
    FillRect(f.Layer(L"child")->Img32(), NRECT(50, 60, 4, 4), TBpp32(0, 0, 0, 255));
    // The folder's composite is read next, so the child first has to report the pixels written
    // straight into its image.
    f.Layer(L"child")->OnUpdate();
    EventSelectImportLayer(f.event, f.Index(L"folder"), 0, 0, false);
    EXPECT_EQ(f.Sel().img.PixelGet(51, 61), 255);
    EXPECT_EQ(f.Sel().img.PixelGet(49, 61), 0);

    // A mask operand without a mask, and a kind with nothing to read, still record the step and leave the
    // selection cleared.
    for (const wchar_t* name : {L"8bit", L"pen"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // Filled first so that a cleared selection can be told from one the command left alone.
        FillRect(f.Sel().img, NRECT(0, 0, 8, 8), TBpp8(255));
        const int steps = f.undo.Count();
        // The 8-bit layer is asked for its mask with operand 1; the pen layer is asked for its own
        // content with operand 0.
        EventSelectImportLayer(f.event, f.Index(name), name == std::wstring(L"8bit") ? 1 : 0, 0, false);
        EXPECT_EQ(f.undo.Count(), steps + 1);
        EXPECT_FALSE(f.Sel().HasContent());
    }
}

TEST(SelectImportLayer, AnIndexNamingNoLayerChangesNothing)
{
    SelectLayerFixture f;
    FillRect(f.Sel().img, NRECT(0, 0, 8, 8), TBpp8(255));
    const int steps = f.undo.Count();
    // One below the first index, one past the last, and one far beyond. Here the command stops
    // before it records or clears anything, unlike a valid index whose layer has nothing to read.
    for (int index : {-1, f.e.LayerCount(), 1 << 20}) {
        EventSelectImportLayer(f.event, index, 0, 0, false);
        EXPECT_EQ(f.undo.Count(), steps);
        EXPECT_EQ(f.Sel().img.PixelGet(3, 3), 255);
    }
}

} // namespace
} // namespace vesk::test
