/*
 * Runs the texture fill on the fixture's active layer and compares pixels, undo count and document
 * state before and after. TextureFixture extends the layer fixture with an 8 x 8 red texture and a
 * fill info, and its Fill passes both to the command along with the fixture's event. A test first
 * activates a layer, then adjusts selection, layer flags or info, and only then fills, because the
 * command acts on the state it finds.
 */
#include "engine/fill/fill_texture.h"

#include <gtest/gtest.h>

#include "engine/base/select.h"
#include "engine/filter/texture_fill.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/engine/support/tile_fixture.h"

namespace vesk::test {
namespace {

// Channels are given in the order blue, green, red, alpha, so this is opaque red.
const TBpp32 kRed(0, 0, 255, 255);

struct TextureFixture : LayerCommandFixture
{
    CImageTile32 texture;
    CFilterTextureInfo info;
    TextureFixture()
    {
        texture.Resize(8, 8);
        FillRect(texture, NRECT(0, 0, 8, 8), kRed);
    }
    void Fill() { EventFillTexture(event, &texture, &info); }
};

TEST(FillTexture, FillsTheCanvasOrTheSelectionsTilesAsOneStep)
{
    {
        TextureFixture f;
        f.Activate(L"32bit");
        CDovidLayer* l = f.Layer(L"32bit");
        const int steps = f.undo.Count();
        f.Fill();
        EXPECT_EQ(f.undo.Count(), steps + 1);
        EXPECT_EQ(f.Last(), "Fill (Texture)");
        EXPECT_EQ(l->Img32().PixelGet(0, 0), kRed);
        EXPECT_EQ(l->Img32().PixelGet(255, 255), kRed);
        f.Undo();
        // The expected value is a zero pixel, so undo has to take back the filled colour as well
        // as the step.
        EXPECT_EQ(l->Img32().PixelGet(100, 100), TBpp32());
    }
    {
        // A selection limits the fill to its pixels: the tile bounds are visited, the mask decides.
        TextureFixture f;
        f.Activate(L"32bit");
        CDovidLayer* l = f.Layer(L"32bit");
        FillRect(f.e.CurrentSelect()->img, NRECT(10, 10, 5, 5), TBpp8(255));
        f.Fill();
        EXPECT_EQ(l->Img32().PixelGet(12, 12), kRed);
        EXPECT_EQ(l->Img32().PixelGet(20, 20), TBpp32());
        EXPECT_EQ(l->Img32().PixelGet(200, 200), TBpp32());
    }
}

TEST(FillTexture, AnOffsetLayerIsFilledOverTheCanvasInItsOwnCoordinates)
{
    TextureFixture f;
    f.Activate(L"8bit"); // 384 x 384 at (-128, -128)
    CDovidLayer* l = f.Layer(L"8bit");
    f.Fill();
    // The test sets no offsets, so these values have to come from the fill itself.
    EXPECT_EQ(f.info.offsetX, -128);
    EXPECT_EQ(f.info.offsetY, -128);
    // Layer coordinate = canvas coordinate - layer origin: 0 + 128 = 128 here and 255 + 128 = 383
    // below, while layer pixel (10, 10) is canvas pixel (-118, -118).
    EXPECT_NE(l->Img8().PixelGet(128, 128), 0) << "canvas pixel (0, 0)";
    EXPECT_NE(l->Img8().PixelGet(383, 383), 0) << "canvas pixel (255, 255)";
    EXPECT_EQ(l->Img8().PixelGet(10, 10), 0) << "outside the canvas";
}

TEST(FillTexture, RefusalsAndTheUndoSwitch)
{
    struct Case
    {
        const char* name;
        std::function<void(TextureFixture&)> set;
        bool changes, records;
    };
    const Case cases[] = {
        {"no undo", [](TextureFixture& f) { f.info.recordUndo = false; }, true, false},
        {"hidden", [](TextureFixture& f) { f.Layer(L"32bit")->SetVisible(false); }, false, false},
        {"locked", [](TextureFixture& f) { f.Layer(L"32bit")->SetLocked(true); }, false, false},
        {"busy", [](TextureFixture& f) { f.event->TryBusy(); }, false, false},
        {"vector layer", [](TextureFixture& f) { f.Activate(L"vector"); }, false, false},
        {"grey 16-bit layer", [](TextureFixture& f) { f.Activate(L"16bit"); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureFixture f;
        f.Activate(L"32bit");
        c.set(f);
        // State and step count are read after the case's setup, so hiding, locking or switching
        // the layer is not mistaken for an effect of the fill.
        const std::string before = f.State();
        const int steps = f.undo.Count();
        f.Fill();
        EXPECT_EQ(f.State() != before, c.changes);
        EXPECT_EQ(f.undo.Count(), steps + (c.records ? 1 : 0));
    }
}

} // namespace
} // namespace vesk::test
