/*
 * Draws tiles of layered documents through CDovidViewDraw::DrawLayers and compares them pixel for
 * pixel with a reference. The reference is the document's own tile rasterizer, a second document
 * built at the reduced size, the same tiles drawn on one thread, or colours worked out by hand.
 * ViewTile and DocumentTile start from the same paper colour, so a difference between them comes
 * from composing the layers. The solo and onion tests build small documents themselves and bring
 * parent links, bounds and reductions up to date before drawing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/document/engine.h"
#include "engine/document/engine_animation.h"
#include "engine/document/engine_raster.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/view_compose_doc.h"

using namespace vesk;

namespace {

constexpr TBpp32 kPaper = TBpp32::FromWord(0xFFF0F0E8);
using test::ViewComposeDoc;

// The first differing pixel of two equal-sized images, or "".
std::string Diff(const CImage32& a, const CImage32& b)
{
    // The loops run over a's size alone, so b must be at least as large.
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (!(*a.PixelAddress(x, y) == *b.PixelAddress(x, y)))
                return "(" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + std::to_string(a.PixelAddress(x, y)->Word()) + " vs " +
                       std::to_string(b.PixelAddress(x, y)->Word());
    return "";
}

// The view's tile (column, row) at level over the paper.
CImage32 ViewTile(CDovidEngine& e, int column, int row, int level, int slot = 0)
{
    // A tile is 128 output pixels at any level, so the canvas area it covers doubles with each
    // one. At level 2 the span is 512 and the scale 0.25, and column 1 starts at canvas x 512.
    const int span = 128 << level;
    CImage32 tile(128, 128);
    tile.Fill(kPaper);
    CDovidViewDraw::DrawLayers(e, tile, NRECT(column * span, row * span, span, span), level,
                               1.0 / (1 << level), slot);
    return tile;
}

CImage32 DocumentTile(CDovidEngine& e, int column, int row)
{
    CRasterizeOption opt;
    opt.BGColor = kPaper;
    opt.Draft = 1;
    CImage32 tile(128, 128);
    e.Raster()->RasterizeTile(&tile, opt, column, row);
    return tile;
}

} // namespace

TEST(ViewCompose, FullSizeTilesEqualTheDocumentCompositor)
{
    ViewComposeDoc doc;
    doc.Build(0, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(Diff(ViewTile(doc.e, c, r, 0), DocumentTile(doc.e, c, r)), "")
                << "tile " << c << ", " << r;
}

// The same column and row name the same picture in both documents: tile 1 at level 1 covers canvas
// 256 to 511 of the full document and pixels 128 to 255 of the reduced one.
TEST(ViewCompose, ReducedTilesEqualTheCompositionOfTheReductions)
{
    ViewComposeDoc full;
    full.Build(0, nullptr);
    for (int level = 1; level <= 2; ++level) {
        ViewComposeDoc reduced;
        reduced.Build(level, &full);
        // Comparing the tile's start with the size includes a last tile that is partly beyond the
        // edge.
        for (int r = 0; r * 128 < reduced.e.Height(); ++r)
            for (int c = 0; c * 128 < reduced.e.Width(); ++c)
                ASSERT_EQ(Diff(ViewTile(full.e, c, r, level), DocumentTile(reduced.e, c, r)), "")
                    << "level " << level << " tile " << c << ", " << r;
    }
}

TEST(ViewCompose, TilesOnWorkersEqualTilesDrawnInline)
{
    ViewComposeDoc doc;
    doc.Build(0, nullptr);
    // 16 tiles of 64 pixels over the canvas, one per slot.
    std::vector<CImage32> inline_(16), workers(16);
    // The offsets 8 and 4 keep the rectangles off the 128-pixel grid: k = 5 draws from (72, 68).
    // Each call writes just its own element of a vector sized beforehand, so the workers need no
    // lock.
    auto draw = [&](int k, std::vector<CImage32>& out, int slot) {
        CImage32 tile(64, 64);
        tile.Fill(kPaper);
        CDovidViewDraw::DrawLayers(doc.e, tile, NRECT((k % 4) * 64 + 8, (k / 4) * 64 + 4, 64, 64), 0, 1.0,
                                   slot);
        out[size_t(k)].Copy(tile);
    };
    for (int k = 0; k < 16; ++k)
        draw(k, inline_, 0);
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while the threads run; what is captured
    // by reference outlives them through the joins below.
    for (int k = 0; k < 16; ++k)
        threads.emplace_back([&, k] { draw(k, workers, k); });
    for (std::thread& t : threads)
        t.join();
    for (int k = 0; k < 16; ++k)
        ASSERT_EQ(Diff(workers[size_t(k)], inline_[size_t(k)]), "") << "tile " << k;
}

namespace {

// A one-colour layer over the whole canvas, or its left half.
CDovidLayer* Plain(ViewComposeDoc& doc, int parentID, uint32_t colour, bool leftHalf = false)
{
    CDovidLayer* l = doc.Add(kLayer32Bpp, parentID, doc.e.Width(), doc.e.Height(), 0, 0);
    test::Paint(l->Img32(), 0, 0, leftHalf ? doc.e.Width() / 2 : doc.e.Width(), doc.e.Height(),
                TBpp32::FromWord(colour));
    // The pixels were written directly, so the bounds have to be worked out again before the layer
    // is drawn.
    l->UpdateBoundRect();
    return l;
}

uint32_t At(const CImage32& tile, int x, int y)
{
    return tile.PixelAddress(x, y)->Word();
}

} // namespace

TEST(ViewCompose, SoloModeDrawsTheActiveLayerOrFolderWithoutTouchingVisibility)
{
    ViewComposeDoc doc;
    doc.e.Initialize(64, 64);
    Plain(doc, -1, 0xFFFF0000);                       // 0: outside, visible
    Plain(doc, 5, 0xFF00FF00, true);                  // 1: folder's base, left half (the folder's ID is 5)
    CDovidLayer* clipped = Plain(doc, 5, 0xFF0000FF); // 2: clipped onto it
    clipped->SetClipping(true);
    Plain(doc, 5, 0xFFFFFF00)->SetVisible(false);                  // 3: hidden inside the folder
    CDovidLayer* folder = doc.Add(kLayerFolder, -1, 64, 64, 0, 0); // 4
    folder->SetVisible(false);
    Plain(doc, -1, 0xFF00FFFF)->SetVisible(false); // 5: hidden, outside
    // The children were added with parent ID 5 before that folder existed, so the links can be
    // resolved only after the last layer is in the table.
    doc.e.LayerTable().UpdateLayerParentIndex();
    doc.e.CacheThroughFolderFast(false);
    doc.e.SetSoloMode(true);
    CDovidView view(&doc.e);
    CDovidViewDraw draw(&view);
    const bool visibleBefore[] = {true, true, true, false, false, false};
    struct Case
    {
        int active;
        uint32_t left, right; // what the tile shows over transparent
    };
    // In the folder case the topmost visible child is blue over the full width, although its
    // clipping base ends at x 32. Blue on the right therefore shows that clipping is ignored, and
    // the absence of yellow shows that the hidden child stays hidden.
    const Case cases[] = {
        {5, 0xFF00FFFF, 0xFF00FFFF}, // a hidden active layer is drawn alone
        {4, 0xFF0000FF, 0xFF0000FF}, // the hidden active folder: its visible layers, none clipped
        {0, 0xFFFF0000, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        doc.e.LayerTable().SetActiveIndex(c.active);
        CImage32 tile(64, 64);
        tile.Fill(TBpp32::FromWord(0));
        draw.DrawLayers(tile, NRECT(0, 0, 64, 64), 0, 1.0, 3);
        EXPECT_EQ(At(tile, 5, 5), c.left) << "active " << c.active;
        EXPECT_EQ(At(tile, 60, 5), c.right) << "active " << c.active;
        // Solo drawing shows layers whose own flag or folder is off, so the flags are compared
        // after each draw to catch one left changed.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(doc.e.LayerTable().LayerAt(i)->Visible(), visibleBefore[i]) << "layer " << i;
    }
}

// Each frame is painted as its own 32-pixel strip, the previous ones from x 0 and 32 and the next
// ones from 128 and 160, so one sample reads one frame's colour and opacity without overlap.
TEST(ViewCompose, OnionFramesFadeFromTheSettingOnEachSide)
{
    ViewComposeDoc doc;
    doc.e.Initialize(256, 64);
    CDovidEngineAnimation* anim = doc.e.Animation();
    ASSERT_NE(anim, nullptr);
    anim->SetEnabled(true);
    anim->SetShowOnion(true);
    anim->SetOnionNum(2);
    for (int k = 0; k < 2; ++k) {
        for (CImageTile8* frame : {anim->Prev(k), anim->Next(k)}) {
            frame->Resize(256, 64);
            // Both pyramids are resized in both passes, so the second pass sizes them when the
            // previous and the next frame have their final size.
            anim->PrevMM(k)->Resize();
            anim->NextMM(k)->Resize();
        }
        test::Paint(*anim->Prev(k), k * 32, 0, 32, 64, TBpp8(255));
        test::Paint(*anim->Next(k), 128 + k * 32, 0, 32, 64, TBpp8(255));
        anim->PrevMM(k)->UpdateAll();
        anim->NextMM(k)->UpdateAll();
    }
    for (int level = 0; level <= 1; ++level) {
        const int d = 1 << level;
        CImage32 tile(256 / d, 64 / d);
        tile.Fill(TBpp32::FromWord(0));
        CDovidViewDraw::DrawLayers(doc.e, tile, NRECT(0, 0, 256, 64), level, 1.0 / d, 0);
        // Previous frames in red at 64 then trunc(64 * 0.55) = 35, the next ones in green from 64 again.
        EXPECT_EQ(At(tile, 8 / d, 8 / d), 0x40FF0000u) << level;
        // Sample positions are canvas positions divided by d: 40 becomes 20 at level 1, still
        // inside the second strip, which then spans 16 to 31.
        EXPECT_EQ(At(tile, 40 / d, 8 / d), 0x23FF0000u) << level;
        EXPECT_EQ(At(tile, 136 / d, 8 / d), 0x4000FF00u) << level;
        EXPECT_EQ(At(tile, 168 / d, 8 / d), 0x2300FF00u) << level;
        EXPECT_EQ(At(tile, 240 / d, 8 / d), 0u) << level;
    }
}
