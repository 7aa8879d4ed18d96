/*
 * Checks the work copies that CDovidViewFilter makes for previewing a filter: their level, size,
 * depth and filled area, and how the view draws them. WorkUpdate makes one record per layer at the
 * level chosen by the zoom, a filter writes into the record's image, and DrawLayers shows that
 * image in place of the layer until WorkClear drops the records. Layers, masks and selections have
 * reductions of their own, which the tests refresh after painting and before copies are made.
 * FilterDoc supplies a layer with an odd offset, so truncation in the halved positions shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/select.h"
#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/view/view.h"
#include "engine/view/view_compose.h"
#include "engine/view/view_filter.h"
#include "engine/view/view_info.h"
#include "tests/engine/support/paint.h"

using namespace vesk;

namespace {

// A 1024 x 768 document with one painted 32-bit layer at an odd offset, and a 200 x 150 view on it.
class FilterDoc
{
public:
    CDovidEngineParam param;
    CDovidEngine e{param};
    CDovidLayer* layer = nullptr;
    CDovidView view{&e};

    FilterDoc()
    {
        e.Initialize(1024, 768);
        layer = e.LayerTable().Add();
        layer->Initialize(kLayer32Bpp, 1000, 700, &e);
        layer->SetID(1);
        // The layer covers canvas x 37 to 1036 and y -21 to 678, so it sticks out of the canvas at
        // the top and right and leaves strips uncovered at the left and bottom.
        layer->SetOffset(37, -21);
        test::Paint(layer->Img32(), 0, 0, 1000, 700, TBpp32::FromWord(0xFF336699));
        e.LayerTable().UpdateLayerParentIndex();
        e.LayerTable().SetActiveIndex(0);
        e.LayerTable().SetSelected(0, true);
        // Painting does not refresh the layer's reductions; without this the levels below full
        // size would not hold the colour.
        layer->OnUpdate(false);
        view.Resize(200, 150);
    }

    // The 200 x 150 client shows 200 / zoom by 150 / zoom canvas pixels around the centre: 600 x
    // 450 at a third.
    void Look(double zoom, double cx, double cy)
    {
        view.Info()->SetZoom(zoom);
        view.SetViewCenter(cx, cy);
    }
};

// Rounds toward zero, which differs from floor for the negative offset: -21 * 0.5 gives -10, not
// -11.
int Trunc(double v)
{
    return int(v);
}

} // namespace

TEST(ViewFilter, WorkLevelFollowsTheZoom)
{
    struct Case
    {
        double zoom, scale;
        int level;
    };
    // The level is the smallest reduction that is still no smaller than the zoom: a third uses
    // 0.5, exactly 0.5 does too, and 0.51 already needs full size. Zooming in stays at full size.
    const Case cases[] = {{1.0 / 3, 0.5, 1}, {0.5, 0.5, 1}, {0.51, 1.0, 0}, {2.0, 1.0, 0}, {0.2, 0.25, 2}};
    for (const Case& c : cases) {
        FilterDoc doc;
        doc.Look(c.zoom, 512, 384);
        doc.view.Filter()->WorkUpdate(32);
        CDovidViewFilter& f = *doc.view.Filter();
        EXPECT_TRUE(f.WorkActive());
        EXPECT_EQ(f.WorkScale(), c.scale) << c.zoom;
        ASSERT_EQ(f.WorkNum(), 1);
        const CImageTile32* work = f.Work(0)->work32.get();
        ASSERT_NE(work, nullptr);
        // Sized like the source image of the level.
        const CImageTile32* src =
            c.level == 0 ? &doc.layer->Img32() : doc.layer->Mipmap32().levels[c.level - 1];
        // levels[0] is the half-size image, so level n is found at n - 1. The copy has the full
        // dimensions of its source even when just the shown part is filled, which lets both share
        // coordinates.
        EXPECT_EQ(work->width, src->width) << c.zoom;
        EXPECT_EQ(work->height, src->height) << c.zoom;
    }
}

TEST(ViewFilter, ShownRectangleAndMaskOffsetAtTheLevel)
{
    FilterDoc doc;
    doc.Look(1.0 / 3, 400, 300);
    CDovidViewFilter& f = *doc.view.Filter();
    const NRECT shown = doc.view.ShownCanvasRect();
    // The rectangle is in pixels of the level's image, counted from the layer's origin: the offset
    // is subtracted first, then the result is scaled and truncated. The size gains 128 canvas
    // pixels before scaling, so a shown width of 600 would give 364.
    const NRECT r = f.ShownMipmapRect(doc.layer, 1);
    EXPECT_EQ(r.x, Trunc((shown.x - 37) * 0.5));
    EXPECT_EQ(r.y, Trunc((shown.y + 21) * 0.5));
    EXPECT_EQ(r.width, Trunc((shown.width + 128) * 0.5));
    EXPECT_EQ(r.height, Trunc((shown.height + 128) * 0.5));
    EXPECT_EQ(f.ShownScale(), 0.5);
    int mx = 0, my = 0;
    f.MaskOfs(&mx, &my);
    EXPECT_EQ(mx, 18);  // trunc(37 / 2)
    EXPECT_EQ(my, -10); // trunc(-21 / 2), toward zero
    // No selection: nothing to restrict the filter.
    EXPECT_EQ(f.SelectTileNum(), 0u);
    // Either no image or one without coloured tiles counts as no selection, and the first test
    // keeps a null pointer from being followed.
    EXPECT_FALSE(f.SelectImage() && f.SelectImage()->SomeTileColored());
}

TEST(ViewFilter, WorkCopyHoldsTheShownPartOnly)
{
    FilterDoc doc;
    doc.Look(1.0, 300, 200); // shows canvas x 200-400, y 125-275
    CDovidViewFilter& f = *doc.view.Filter();
    f.WorkUpdate(32);
    NRECT r = f.ShownMipmapRect(doc.layer, 1);
    // Widened by the same 32 that WorkUpdate was given, so that a filter reading neighbouring
    // pixels finds them beyond the shown edge.
    r.Extend(32, 32);
    const CImageTile32& work = *f.Work(0)->work32;
    for (auto [x, y] : {std::pair{r.x, r.y}, std::pair{r.x + r.width - 1, r.y + r.height - 1}})
        EXPECT_EQ(work.PixelGet(x, y).Word(), 0xFF336699u) << x << ", " << y;
    // The source layer is painted all over, so a zero here means that the pixel was not copied,
    // not that the layer is empty there.
    for (auto [x, y] :
         {std::pair{r.x - 1, r.y}, std::pair{r.x, r.y + r.height}, std::pair{0, 0}, std::pair{999, 699}})
        EXPECT_EQ(work.PixelGet(x, y).Word(), 0u) << x << ", " << y;
}

TEST(ViewFilter, WorkUpdateNeededOnlyAcrossALevel)
{
    FilterDoc doc;
    CDovidViewFilter& f = *doc.view.Filter();
    // Zoom 0.4 and 0.3 both lie between 0.25 and 0.5 and share the half-size copies; 0.2 needs the
    // quarter-size ones.
    doc.Look(0.4, 512, 384);
    // A true result also means that the copies have just been made, as the next use of Work(0)
    // relies on.
    EXPECT_TRUE(f.WorkUpdateNeeded(32)); // no copies yet
    // Marks the copy so that a remake shows.
    f.Work(0)->work32->Clear();
    doc.Look(0.3, 512, 384);
    EXPECT_FALSE(f.WorkUpdateNeeded(32));
    // The copy is still blank, so the call that returned false did not refill it.
    EXPECT_FALSE(f.Work(0)->work32->SomeTileColored());
    doc.Look(0.2, 512, 384);
    EXPECT_TRUE(f.WorkUpdateNeeded(32));
    EXPECT_EQ(f.WorkScale(), 0.25);
    EXPECT_TRUE(f.Work(0)->work32->SomeTileColored());
}

TEST(ViewFilter, ClearEndsThePreviewAndReportsFullCopies)
{
    FilterDoc doc;
    CDovidViewFilter& f = *doc.view.Filter();
    // Records follow the order of the given list. LayerIndex leads from a record to its layer and
    // WorkIndex back, both with -1 when there is none.
    f.WorkUpdate(std::vector<int>{0, 7}, 32);
    ASSERT_EQ(f.WorkNum(), 2);
    EXPECT_EQ(f.LayerIndex(1), 7);
    EXPECT_EQ(f.Work(1)->work32, nullptr); // no such layer: a record without images
    EXPECT_EQ(f.LayerIndex(-1), -1);
    EXPECT_EQ(f.LayerIndex(2), -1);
    EXPECT_EQ(f.WorkIndex(7), 1);
    EXPECT_EQ(f.WorkIndex(3), -1);
    f.SetPatternMode(true);
    f.WorkClear();
    EXPECT_FALSE(f.WorkActive());
    EXPECT_FALSE(f.PatternMode());
    EXPECT_EQ(f.WorkNum(), 0);
    EXPECT_EQ(f.WorkScale(), 0.0);

    // Full copies: blank, of the layer's size; clearing them reports the layer changed as a whole.
    f.WorkUpdateFull();
    ASSERT_EQ(f.WorkNum(), 1);
    EXPECT_TRUE(f.WorkFull());
    EXPECT_EQ(f.Work(0)->work32->width, 1000);
    EXPECT_FALSE(f.Work(0)->work32->SomeTileColored());
    // Painted straight into the layer while the preview runs. The next check makes sure that the
    // reduction is still the old one, without which the check after WorkClear would prove nothing.
    test::Paint(doc.layer->Img32(), 0, 0, 1000, 700, TBpp32::FromWord(0xFFFF0000));
    EXPECT_NE(doc.layer->Mipmap32().levels[0]->PixelGet(10, 10).Word(), 0xFFFF0000u);
    f.WorkClear();
    EXPECT_FALSE(f.WorkFull());
    EXPECT_EQ(doc.layer->Mipmap32().levels[0]->PixelGet(10, 10).Word(), 0xFFFF0000u);
}

TEST(ViewFilter, MaskCopyAndSelectionImageOfTheLevel)
{
    FilterDoc doc;
    CDovidLayerMask* m = doc.layer->CreateMask(1000, 700);
    m->SetOffset(37, -21);
    test::Paint(m->img, 0, 0, 1000, 700, TBpp16(1234));
    // The levels have to be sized before they can be filled from the painted mask.
    m->ResizeMipmap();
    m->mipmap.UpdateAll();
    CDovidSelect* select = doc.e.CurrentSelect();
    ASSERT_NE(select, nullptr);
    test::Paint(select->img, 300, 200, 200, 200, TBpp8(255));
    select->mipmap.UpdateAll();
    doc.Look(0.5, 512, 384);
    CDovidViewFilter& f = *doc.view.Filter();
    f.WorkUpdate(32);
    // The mask is the edit target: a mask copy and no pixel copy.
    ASSERT_NE(f.Work(0)->workMask, nullptr);
    EXPECT_EQ(f.Work(0)->work32, nullptr);
    EXPECT_EQ(f.Work(0)->workMask->width, m->mipmap.levels[0]->width);
    // This is the selection's own reduction and not a copy, so it belongs to the selection.
    EXPECT_EQ(f.SelectImage(), select->mipmap.levels[0]);
    EXPECT_GT(f.SelectTileNum(), 0u);
    // The area to filter stays within the selection's tiles.
    const NRECT fr = f.FilterRect();
    // The selection spans canvas x 300 to 499, which touches the 128-pixel tiles from 256 to 511.
    // That is 256 wide, plus 128 of margin, halved to at most 192.
    EXPECT_LE(fr.width, Trunc((256 + 128) * 0.5));
}

TEST(ViewFilter, PatternPreviewFillsTheActiveLayersCopyOnly)
{
    FilterDoc doc;
    doc.Look(1.0, 300, 200);
    CDovidViewFilter& f = *doc.view.Filter();
    CDovidViewFilter::CPatternParam& p = f.Pattern();
    p.image.Resize(8, 8);
    test::Paint(p.image, 0, 0, 8, 8, TBpp32::FromWord(0xFFE01010));
    p.mipmap.Resize();
    p.mipmap.UpdateAll();
    // The pattern's image and its reductions are ready before the preview is asked for.
    // Pattern_Preview then makes the work copy itself, without a WorkUpdate first.
    f.SetPatternMode(true);
    f.Pattern_Preview();
    ASSERT_EQ(f.WorkNum(), 1);
    const CImageTile32& work = *f.Work(0)->work32;
    const NRECT r = f.ShownMipmapRect(doc.layer, 0);
    EXPECT_EQ(work.PixelGet(r.x + 10, r.y + 10).Word(), 0xFFE01010u);
    // The layer itself is untouched.
    EXPECT_EQ(doc.layer->Img32().PixelGet(r.x + 10, r.y + 10).Word(), 0xFF336699u);
}

// Each raster row expects exactly one of the five images, while a folder still gets a record with
// all of them null. Code that walks the records therefore has to test the pointers.
TEST(ViewFilter, EveryRasterKindGetsTheCopyOfItsDepth)
{
    struct Case
    {
        TLayerType kind;
        double zoom;
        bool w64, w32, w16, w8, w1;
    };
    // clang-format off
    const Case cases[] = {
        {kLayer64Bpp, 1.0, true,  false, false, false, false},
        {kLayer32Bpp, 0.5, false, true,  false, false, false},
        {kLayer16Bpp, 0.5, false, false, true,  false, false},
        {kLayer8Bpp,  1.0, false, false, false, true,  false},
        {kLayer1Bpp,  1.0, false, false, false, false, true},  // its own bits at full size
        {kLayer1Bpp,  0.5, false, false, false, true,  false}, // its 8-bit reduction below
        {kLayerFolder, 1.0, false, false, false, false, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        FilterDoc doc;
        CDovidLayer* l = doc.e.LayerTable().Add();
        l->Initialize(c.kind, 1024, 768, &doc.e);
        l->SetID(2);
        l->OnUpdate(false);
        doc.e.LayerTable().UpdateLayerParentIndex();
        doc.e.LayerTable().SetActiveIndex(1);
        doc.Look(c.zoom, 512, 384);
        CDovidViewFilter& f = *doc.view.Filter();
        f.WorkUpdate(32);
        ASSERT_EQ(f.WorkNum(), 1);
        const CDovidViewFilter::Data& d = *f.Work(0);
        EXPECT_EQ(d.layerIndex, 1);
        EXPECT_EQ(bool(d.work64), c.w64) << int(c.kind) << " at " << c.zoom;
        EXPECT_EQ(bool(d.work32), c.w32) << int(c.kind) << " at " << c.zoom;
        EXPECT_EQ(bool(d.work16), c.w16) << int(c.kind) << " at " << c.zoom;
        EXPECT_EQ(bool(d.work8), c.w8) << int(c.kind) << " at " << c.zoom;
        EXPECT_EQ(bool(d.work1), c.w1) << int(c.kind) << " at " << c.zoom;
    }
}

// The view draws a previewed layer from its work copy (and a mask being edited from the mask's copy), only
// at the level the copies were made for, and from the layer again once the preview ends.
TEST(ViewFilter, TheViewDrawsTheCopiesInPlaceOfWhatTheyCopy)
{
    struct Case
    {
        double zoom;
        int level;
        bool mask;
        uint32_t previewed; // the centre of the tile while the preview runs
    };
    const Case cases[] = {
        {1.0, 0, false, 0xFFE01010u}, {0.5, 1, false, 0xFFE01010u}, {1.0, 0, true, 0u}, {0.5, 1, true, 0u}};
    for (const Case& c : cases) {
        FilterDoc doc;
        if (c.mask) {
            CDovidLayerMask* m = doc.layer->CreateMask(1000, 700);
            m->SetOffset(37, -21);
            m->ResizeMipmap();
            m->mipmap.UpdateAll();
        }
        doc.Look(c.zoom, 512, 384);
        CDovidViewFilter& f = *doc.view.Filter();
        // The copies are made before they are painted below, because making them again would bring
        // back the layer's own pixels.
        f.WorkUpdate(32);
        ASSERT_EQ(f.WorkNum(), 1);
        // What a filter leaves in the copies: the pixels turned red, or the mask hiding everything.
        CDovidViewFilter::Data& d = *f.Work(0);
        if (c.mask) {
            ASSERT_NE(d.workMask, nullptr);
            // The mask's full value hides the layer, so the tile's centre turns transparent; the
            // mask as created hides nothing, as the check after the preview shows.
            test::Paint(*d.workMask, 0, 0, d.workMask->width, d.workMask->height, TBpp16(0xFFFF));
        } else {
            ASSERT_NE(d.work32, nullptr);
            test::Paint(*d.work32, 0, 0, d.work32->width, d.work32->height, TBpp32::FromWord(0xFFE01010));
        }
        CDovidViewDraw draw(&doc.view);
        // The tile of the level whose centre is canvas (512, 384).
        auto centre = [&](int level) {
            // Pixel (64, 64) shows canvas (512, 384) at each level: at level 1 the tile starts at
            // (384, 256) and 64 pixels cover 128 of the canvas.
            const int span = 128 << level;
            CImage32 tile(128, 128);
            tile.Fill(TBpp32::FromWord(0));
            draw.DrawLayers(tile, NRECT(512 - span / 2, 384 - span / 2, span, span), level,
                            1.0 / (1 << level), 0);
            return tile.PixelAddress(64, 64)->Word();
        };
        const std::string what = (c.mask ? "mask at level " : "pixels at level ") + std::to_string(c.level);
        EXPECT_EQ(centre(c.level), c.previewed) << what;
        // A copy fits the level it was made for and has the wrong size for another, so the next
        // level has to come from the layer.
        EXPECT_EQ(centre(c.level + 1), 0xFF336699u) << what << ": a copy of another level";
        EXPECT_EQ(doc.layer->Img32().PixelGet(512 - 37, 384 + 21).Word(), 0xFF336699u) << what;
        // This drops the records, so d must not be used from here on.
        f.WorkClear();
        EXPECT_EQ(centre(c.level), 0xFF336699u) << what << " after the preview";
    }
}

// A selected layer that is not the active one shows its copy also where the layer itself has no paint.
TEST(ViewFilter, ACopyShowsBeyondItsLayersPaintedBounds)
{
    FilterDoc doc;
    doc.layer->Img32().Clear();
    // The paint covers just canvas x 37 to 44 and y -21 to -14, far from the tile drawn below.
    test::Paint(doc.layer->Img32(), 0, 0, 8, 8, TBpp32::FromWord(0xFF336699));
    doc.layer->OnUpdate(false);
    CDovidLayer* top = doc.e.LayerTable().Add();
    top->Initialize(kLayer32Bpp, 1024, 768, &doc.e);
    top->SetID(2);
    top->OnUpdate(false);
    doc.e.LayerTable().UpdateLayerParentIndex();
    doc.e.LayerTable().SetActiveIndex(1);
    doc.Look(1.0, 512, 384);
    CDovidViewFilter& f = *doc.view.Filter();
    // Both layers are listed because layer 0, whose copy is tested, is not the active one.
    f.WorkUpdate({0, 1}, 32);
    ASSERT_EQ(f.WorkNum(), 2);
    CImageTile32& copy = *f.Work(0)->work32;
    test::Paint(copy, 0, 0, copy.width, copy.height, TBpp32::FromWord(0xFFE01010));
    CDovidViewDraw draw(&doc.view);
    CImage32 tile(128, 128);
    tile.Fill(TBpp32::FromWord(0));
    draw.DrawLayers(tile, NRECT(448, 320, 128, 128), 0, 1.0, 0);
    // The top layer is empty, so the colour can come only from the copy of layer 0. Skipping that
    // layer because of its own small bounds would leave the pixel transparent.
    EXPECT_EQ(tile.PixelAddress(64, 64)->Word(), 0xFFE01010u);
}
