/*
 * Checks the pixels that the view's drawer puts into 128-pixel tiles: paper or checker, layers,
 * overlays, the grey view, the selection tint and the area outside the canvas. A table of small
 * setups probes GetMipmapTile, and the other tests call DrawCanvasMipmap, Rasterize and
 * RasterizeTile directly. TileDoc supplies the document, and tests change its settings before
 * drawing because the drawer reads them when a tile is drawn.
 */
#include "engine/base/select.h"
#include "engine/base/system_settings.h"
#include "engine/document/engine.h"
#include "engine/document/engine_overlay.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_floating.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/tile_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk {
namespace {

// Words hold alpha, red, green and blue from the highest byte down.
constexpr uint32_t kWhite = 0xffffffff;
// In both checker pairs the colour ending in 0 is the square at the canvas origin, and the one
// ending in 1 its neighbour.
constexpr uint32_t kLight0 = 0xfff8f8f8;
constexpr uint32_t kLight1 = 0xffe8e8e8;
constexpr uint32_t kDark0 = 0xff404040;
constexpr uint32_t kDark1 = 0xff202020;
constexpr uint32_t kOuter = 0xff707070;
constexpr uint32_t kTint = 0xffff0000;

// A 1000 x 800 document on white paper with no layers, seen by a view whose drawer draws the tiles.
struct TileDoc
{
    // The order of these members matters: the engine is built from param, the view from the
    // engine, and drawer refers to an object obtained from the view. They are destroyed in
    // reverse.
    CDovidEngineParam param;
    CDovidEngine doc{param};
    CDovidView view{&doc};
    CDovidViewDraw& drawer = *view.Draw();

    TileDoc()
    {
        // Plain white without a checker, so any other colour in a tile comes from what the test
        // itself added.
        doc.Initialize(1000, 800);
        doc.SetBackgroundColor(TBpp32::FromWord(kWhite));
        doc.SetCheckerBG(false);
        // The selected area in full tint colour, so that a tinted pixel is easy to tell.
        param.system.overlayColor = TBpp32::FromWord(kTint);
        // Full opacity replaces the paper colour instead of mixing with it, so probes can compare
        // with kTint exactly.
        param.system.overlayOpacity = 255;
    }
    // Writes the selection mask directly. This alone gives no tint; selectOverlay must also be
    // set. A failed ASSERT leaves only this helper, and the calling test runs on.
    void SelectRect(const NRECT& r)
    {
        CDovidSelect* select = doc.CurrentSelect();
        ASSERT_NE(select, nullptr);
        test::FillRect(select->img, r, TBpp8(255));
    }
    // A 64 x 64 red overlay at canvas (x, y), with its reduced levels.
    void AddRedOverlay(int x, int y)
    {
        CImage32 red(64, 64);
        red.Fill(TBpp32::FromWord(0xffff0000));
        COverlayImage* overlay = doc.Overlays()->AddOverlay(&red);
        ASSERT_NE(overlay, nullptr);
        overlay->SetOfs(x, y);
    }
};

// Inheriting TileDoc gives each test a fresh document and direct use of doc and drawer.
class ViewTileDraw : public ::testing::Test, protected TileDoc
{
};

TEST_F(ViewTileDraw, TileExamples)
{
    // Position within the tile, not on the canvas, and the exact colour word expected there.
    struct Probe
    {
        int x, y;
        uint32_t word;
    };
    struct Case
    {
        std::string name;
        std::function<void(TileDoc&)> setup;
        // Canvas area of the tile; its side is 128 / scale, so 256 at 0.5.
        NRECT rect;
        double scale;
        // Probes sit on both sides of an edge. An overlay 64 wide at canvas column 140 fills
        // columns 12 to 75 of the tile that starts at 128, so 11 and 76 must still be paper.
        std::vector<Probe> probes;
        // Selects which reduced overlay image is drawn and has to fit the scale. At level 11 the
        // overlay has none, and the paper shows. It comes last so that cases at level 0 can leave
        // it out.
        int level = 0;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"opaque paper", [](TileDoc&) {}, NRECT(0, 0, 128, 128), 1.0,
         {{0, 0, kWhite}, {127, 127, kWhite}}},
        // Squares of 16 pixels.
        {"light checker", [](TileDoc& t) { t.doc.SetCheckerBG(true); }, NRECT(0, 0, 128, 128), 1.0,
         {{0, 0, kLight0}, {15, 15, kLight0}, {16, 0, kLight1}, {0, 16, kLight1}, {16, 16, kLight0},
          {32, 0, kLight0}, {31, 0, kLight1}}},
        // The squares stay fixed to the canvas: canvas column 56 lies in the fourth square.
        {"checker origin", [](TileDoc& t) { t.doc.SetCheckerBG(true); }, NRECT(56, 0, 128, 128), 1.0,
         {{0, 0, kLight1}, {7, 0, kLight1}, {8, 0, kLight0}, {24, 0, kLight1}}},
        {"dark checker", [](TileDoc& t) { t.doc.SetCheckerBG(true); t.doc.SetCheckerDark(true); },
         NRECT(0, 0, 128, 128), 1.0, {{0, 0, kDark0}, {15, 0, kDark0}, {16, 0, kDark1}}},
        // Canvas 1000 wide at 0.5: column 500 mod 128 = 116 of the last tile column onwards.
        {"outside right", [](TileDoc&) {}, NRECT(768, 0, 256, 256), 0.5,
         {{115, 10, kWhite}, {116, 10, kOuter}, {127, 127, kOuter}}},
        // 800 high at 0.5: row 400 mod 128 = 16 downwards.
        {"outside bottom", [](TileDoc&) {}, NRECT(0, 768, 256, 256), 0.5,
         {{10, 15, kWhite}, {10, 16, kOuter}}},
        {"inside", [](TileDoc&) {}, NRECT(512, 512, 256, 256), 0.5, {{127, 127, kWhite}}},
        {"overlay", [](TileDoc& t) { t.AddRedOverlay(140, 10); }, NRECT(128, 0, 128, 128), 1.0,
         {{11, 9, kWhite}, {12, 10, 0xffff0000}, {75, 73, 0xffff0000}, {76, 74, kWhite}}},
        // Level 1 draws the first reduction: 32 x 32 at floor(140 * 0.5), floor(10 * 0.5).
        {"overlay at level 1", [](TileDoc& t) { t.AddRedOverlay(140, 10); }, NRECT(0, 0, 256, 256), 0.5,
         {{69, 4, kWhite}, {70, 5, 0xffff0000}, {101, 36, 0xffff0000}, {102, 37, kWhite}}, 1},
        {"overlay at no level", [](TileDoc& t) { t.AddRedOverlay(0, 0); }, NRECT(0, 0, 128, 128), 1.0,
         {{5, 5, kWhite}}, 11},
        {"grey view", [](TileDoc& t) { t.doc.SetGreyView(true); t.AddRedOverlay(0, 0); },
         NRECT(0, 0, 128, 128), 1.0, {{70, 70, kWhite}}},
        {"grey view keeps the checker", [](TileDoc& t) { t.doc.SetGreyView(true); t.doc.SetCheckerBG(true); },
         NRECT(0, 0, 128, 128), 1.0, {{0, 0, kLight0}, {16, 0, kLight1}}},
        {"tint", [](TileDoc& t) { t.param.system.selectOverlay = 1; t.SelectRect(NRECT(10, 10, 5, 5)); },
         NRECT(0, 0, 128, 128), 1.0, {{9, 9, kWhite}, {10, 10, kTint}, {14, 14, kTint}, {15, 15, kWhite}}},
        {"grey view keeps the tint",
         [](TileDoc& t) { t.doc.SetGreyView(true); t.param.system.selectOverlay = 1; t.SelectRect(NRECT(10, 10, 5, 5)); },
         NRECT(0, 0, 128, 128), 1.0, {{10, 10, kTint}}},
        {"no tint with marching ants only", [](TileDoc& t) { t.SelectRect(NRECT(10, 10, 5, 5)); },
         NRECT(0, 0, 128, 128), 1.0, {{10, 10, kWhite}}},
        {"no tint while a transform floats",
         [](TileDoc& t) { t.param.system.selectOverlay = 1; t.SelectRect(NRECT(10, 10, 5, 5)); t.view.Floating()->BeginTransform(); },
         NRECT(0, 0, 128, 128), 1.0, {{10, 10, kWhite}, {14, 14, kWhite}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, since the setups switch on settings that would otherwise
        // carry into the next one.
        auto t = std::make_unique<TileDoc>();
        c.setup(*t);
        CImage32 tile(128, 128);
        t->drawer.GetMipmapTile(&tile, c.rect, c.level, c.scale, 2);
        for (const Probe& p : c.probes)
            EXPECT_EQ(tile.PixelGet(p.x, p.y).Word(), p.word) << "(" << p.x << ", " << p.y << ")";
    }
}

TEST_F(ViewTileDraw, GreyViewMakesColourGrey)
{
    doc.SetGreyView(true);
    AddRedOverlay(0, 0);
    CImage32 tile(128, 128);
    drawer.DrawCanvasMipmap(&tile, NRECT(0, 0, 128, 128), 0, 1.0, 0);
    const TBpp32 p = tile.PixelGet(5, 5);
    EXPECT_EQ(p.r, p.g);
    EXPECT_EQ(p.g, p.b);
    // Equal channels alone would also hold for white paper. A value below 255 proves that the red
    // overlay was drawn and then turned grey.
    EXPECT_LT(p.r, 255);
}

TEST_F(ViewTileDraw, LayersAreDrawnUnlessTheMergedImageIsReady)
{
    doc.AddLayer32(false, false);
    CDovidLayer* layer = doc.LayerAt(0);
    ASSERT_NE(layer, nullptr);
    test::Paint(layer->Img32(), 0, 0, 1000, 800, TBpp32::FromWord(0xff00ff00));
    // Paint writes straight into the layer's image, so the bounds have to be refreshed by hand.
    layer->UpdateBoundRect();
    CImage32 tile(128, 128);
    drawer.DrawCanvasMipmap(&tile, NRECT(128, 256, 128, 128), 0, 1.0, 1);
    EXPECT_EQ(tile.PixelGet(3, 3).Word(), 0xff00ff00u);

    // A ready merged image stands in for the layers: a change nobody reported to it stays unseen.
    doc.Merged()->SetEnabled(true);
    // Builds from the green layer; the blue painted afterwards is never passed on to the merged
    // image.
    doc.Merged()->BuildMergedAll();
    ASSERT_TRUE(doc.Merged()->MergedReady());
    test::Paint(layer->Img32(), 0, 0, 1000, 800, TBpp32::FromWord(0xff0000ff));
    drawer.DrawCanvasMipmap(&tile, NRECT(128, 256, 128, 128), 0, 1.0, 1);
    EXPECT_EQ(tile.PixelGet(3, 3).Word(), 0xff00ff00u);
    // With the merged image off, drawing goes back to the layers, and the blue appears.
    doc.Merged()->SetEnabled(false);
    drawer.DrawCanvasMipmap(&tile, NRECT(128, 256, 128, 128), 0, 1.0, 1);
    EXPECT_EQ(tile.PixelGet(3, 3).Word(), 0xff0000ffu);

    drawer.DrawCanvasMipmap(nullptr, NRECT(0, 0, 128, 128), 0, 1.0, 0); // nothing, no crash
}

TEST_F(ViewTileDraw, RasterizeGivesEmptyTilesBackAsUniform)
{
    doc.SetCheckerBG(false);
    // Word 0 has zero alpha, so without checker, layers or overlays the tiles have nothing to
    // show.
    doc.SetBackgroundColor(TBpp32::FromWord(0));
    CImageTile<CImage32, 128> out(1000, 800);
    drawer.Rasterize(&out);
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.cols; ++c) {
            TBpp32 v;
            // Null means that the tile holds no image of its own; v would then receive its single
            // colour, which is not checked here.
            EXPECT_EQ(out.GetTile(c, r, &v), nullptr) << c << ", " << r;
        }

    // Opaque paper: every tile drawn, each equal to RasterizeTile of its position.
    doc.SetBackgroundColor(TBpp32::FromWord(kWhite));
    AddRedOverlay(200, 100);
    // Reuses the same output, so tiles that were just given back as empty must get images again.
    drawer.Rasterize(&out);
    CImage32 tile(128, 128);
    // Column 1, row 0, which is canvas columns 128 to 255 and rows 0 to 127.
    drawer.RasterizeTile(&tile, 1, 0);
    TBpp32 v;
    const CImage32* drawn = static_cast<const CImageTile<CImage32, 128>&>(out).GetTile(1, 0, &v);
    ASSERT_NE(drawn, nullptr);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(drawn->PixelGet(x, y).Word(), tile.PixelGet(x, y).Word()) << x << ", " << y;
    // The overlay's left edge lies at 200 - 128 = 72 in this tile. Without this probe, two equally
    // blank tiles would pass the comparison.
    EXPECT_EQ(tile.PixelGet(72, 100).Word(), 0xffff0000u);
}

} // namespace
} // namespace vesk
