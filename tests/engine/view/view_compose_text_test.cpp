#include <gtest/gtest.h>

#include <string>

#include "engine/view/view_compose.h"
#include "tests/engine/command/layer_command_fixture.h"
#include "tests/vesk/common/gui_app.h"

namespace vesk::test {
namespace {

// A text layer and a painted layer holding its rendered pixels at the same canvas place compose the same
// zoomed-out tiles: the text's pyramid is rebuilt whole, the painted one in parallel, and both roads must
// give the same levels. The place is a multiple of 8 so that both pyramids reduce the same blocks down to
// the eighth (a layer whose image starts between the blocks of a level reduces other pixel pairs).
TEST(ViewCompose, TextLayerShowsAsItsMergedPixelsAtEveryZoom)
{
    vesk_test::App();
    LayerCommandFixture f;
    f.Activate(L"32bit");
    CDovidLayer* text = f.AddTextLine(L"L7 wgM", 64, 48);
    ASSERT_NE(text, nullptr);
    const int tx = text->OfsX() + text->Text().OfsX(), ty = text->OfsY() + text->Text().OfsY();
    ASSERT_EQ(tx, 64);
    ASSERT_EQ(ty, 48);

    CDovidLayer* painted = f.Layer(L"32bit");
    painted->Img32().Clear();
    const CImageTile32& glyphs = text->Img32();
    bool partial = false;
    for (int y = 0; y < glyphs.height; ++y)
        for (int x = 0; x < glyphs.width; ++x) {
            const TBpp32 p = glyphs.PixelGet(x, y);
            partial = partial || (p.a > 0 && p.a < 255);
            painted->Img32().PixelSet(tx + x - painted->OfsX(), ty + y - painted->OfsY(), p);
        }
    ASSERT_TRUE(partial) << "the text must be antialiased to show a difference of the reductions";
    painted->OnUpdate(false);

    // One layer visible at a time; the view passes the level's own scale and stretches the tile after.
    auto compose = [&](CDovidLayer* shown, int level) {
        for (int i = 0; i < f.e.LayerCount(); ++i)
            f.e.LayerAt(i)->SetVisible(f.e.LayerAt(i) == shown);
        CDovidViewDraw draw(&f.view);
        CImage32 tile(128, 128);
        tile.Fill(TBpp32::FromWord(0));
        draw.DrawLayers(tile, NRECT(0, 0, 128 << level, 128 << level), level, 1.0 / (1 << level), 0);
        return tile;
    };
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const CImage32 a = compose(text, level), b = compose(painted, level);
        int covered = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) {
                covered += a.PixelAddress(x, y)->a != 0;
                ASSERT_EQ(a.PixelAddress(x, y)->Word(), b.PixelAddress(x, y)->Word()) << x << "," << y;
            }
        EXPECT_GT(covered, 0);
    }
}

} // namespace
} // namespace vesk::test
