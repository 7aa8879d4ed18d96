/*
 * Checks how a change of layer size carries through to what depends on it: the copy buffer, mipmap
 * levels, overlay, mask, canvas offset and vector thumbnails. The raster tests run over one table,
 * kDepths, whose function pointers paint and read a single pixel in the image that the kind uses,
 * so Expand and Trim are held to the same results at each depth. Pixel positions are relative to
 * the layer; adding the layer's offset gives the canvas position, and Trim takes its rectangle in
 * canvas terms.
 */
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"
#include "tests/engine/support/test_core.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::Paint;

TEST(LayerSize, WidthPerKindAndResize)
{
    // Only the kind is set, with no Initialize, so the 1 x 1 answer does not come from an image of
    // that size.
    CDovidLayer folder;
    folder.SetType(kLayerFolder);
    EXPECT_EQ(folder.Width(), 1);
    EXPECT_EQ(folder.Height(), 1);

    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, nullptr);
    EXPECT_EQ(layer.Width(), 300);
    // The copy buffer takes the image's size when it is first written.
    EXPECT_EQ(layer.copy32.width, 0);
    // The saved rectangle is 10 x 10, but the buffer takes the size of the whole image, not of the
    // rectangle.
    layer.CopySave(NRECT(0, 0, 10, 10));
    EXPECT_EQ(layer.copy32.width, 300);
    EXPECT_EQ(layer.copy32.height, 200);
    // Level 0 is already the half-size image, 300 / 2 = 150; the full-size pixels are not a level
    // of the pyramid.
    EXPECT_EQ(layer.Mipmap32().levels[0]->width, 150);
    EXPECT_EQ(layer.Overlay().img.width, 300);
    Paint(layer.Img32(), 0, 0, 50, 50, TBpp32(1, 2, 3, 255));
    // Resizing to the size the layer already has still empties it. Expand and Trim are the calls
    // that keep pixels.
    layer.Resize(300, 200);
    EXPECT_FALSE(layer.Img32().SomeTileColored());

    // The copy buffer's marks of a kind sized by the canvas follow the canvas.
    CDovidLayer vector;
    vector.Initialize(kLayerVector, 300, 200, nullptr);
    // With a null core the marks come out 1 wide, not sized from the 300-pixel image, and the copy
    // image itself stays unsized.
    vector.ResizeCopy();
    EXPECT_EQ(vector.copyDirty.Width(), 1);
    EXPECT_EQ(vector.copy32.width, 0);
}

// Expand and the resizing trim move the pixels of every raster depth, 16-bit grey included.
struct DepthCase
{
    TLayerType kind;
    void (*paint)(CDovidLayer&, int x, int y);
    bool (*at)(const CDovidLayer&, int x, int y);
    int (*width)(const CDovidLayer&);
    int (*copyWidth)(const CDovidLayer&);
};

// Each "at" looks for exactly what its "paint" writes. TBpp32(1, 2, 3, 255) reads back as the word
// 0xFF030201 because the first component is the lowest byte; the 64-bit entry checks alpha alone.
// The lambdas must stay without captures, or they no longer convert to function pointers.
const DepthCase kDepths[] = {
    {kLayer1Bpp, [](CDovidLayer& l, int x, int y) { Paint(l.Img1(), x, y, 1, 1, TBpp1(1)); },
     [](const CDovidLayer& l, int x, int y) { return l.Img1().PixelGet(x, y) != 0; },
     [](const CDovidLayer& l) { return l.Img1().width; }, [](const CDovidLayer& l) { return l.copy1.width; }},
    {kLayer8Bpp, [](CDovidLayer& l, int x, int y) { Paint(l.Img8(), x, y, 1, 1, TBpp8(200)); },
     [](const CDovidLayer& l, int x, int y) { return l.Img8().PixelGet(x, y) == 200; },
     [](const CDovidLayer& l) { return l.Img8().width; }, [](const CDovidLayer& l) { return l.copy8.width; }},
    {kLayer16Bpp, [](CDovidLayer& l, int x, int y) { Paint(l.Img16(), x, y, 1, 1, TBpp16(40000)); },
     [](const CDovidLayer& l, int x, int y) { return l.Img16().PixelGet(x, y) == 40000; },
     [](const CDovidLayer& l) { return l.Img16().width; },
     [](const CDovidLayer& l) { return l.copy16.width; }},
    {kLayer32Bpp, [](CDovidLayer& l, int x, int y) { Paint(l.Img32(), x, y, 1, 1, TBpp32(1, 2, 3, 255)); },
     [](const CDovidLayer& l, int x, int y) { return l.Img32().PixelGet(x, y).Word() == 0xFF030201u; },
     [](const CDovidLayer& l) { return l.Img32().width; },
     [](const CDovidLayer& l) { return l.copy32.width; }},
    {kLayer64Bpp, [](CDovidLayer& l, int x, int y) { Paint(l.Img64(), x, y, 1, 1, TBpp64(1, 2, 3, 65535)); },
     [](const CDovidLayer& l, int x, int y) { return l.Img64().PixelGet(x, y).a == 65535; },
     [](const CDovidLayer& l) { return l.Img64().width; },
     [](const CDovidLayer& l) { return l.copy64.width; }},
};

TEST(LayerSize, ExpandGrowsEveryRasterDepth)
{
    for (const DepthCase& d : kDepths) {
        SCOPED_TRACE(d.kind);
        CDovidLayer layer;
        layer.Initialize(d.kind, 100, 100, nullptr);
        // A non-zero offset lets the check after Expand tell "left alone" from "reset to 0".
        layer.SetOffset(-128, 0);
        d.paint(layer, 0, 0);
        d.paint(layer, 99, 99);
        // A copy that holds saved pixels grows with the image.
        layer.CopySave(NRECT(0, 0, 100, 100));
        EXPECT_EQ(d.copyWidth(layer), 100);
        layer.Expand(0, 0, 0, 0);
        EXPECT_EQ(d.width(layer), 100);
        // The 128 new pixels go to the left and the top: 100 + 128 = 228, and old pixels (0, 0)
        // and (99, 99) land on (128, 128) and (227, 227). The offset stays at -128, so a caller
        // who wants the content to keep its canvas place must move the offset too.
        layer.Expand(128, 0, 128, 0);
        EXPECT_EQ(d.width(layer), 228);
        EXPECT_EQ(layer.Height(), 228);
        EXPECT_EQ(d.copyWidth(layer), 228);
        EXPECT_TRUE(d.at(layer, 128, 128));
        EXPECT_TRUE(d.at(layer, 227, 227));
        EXPECT_FALSE(d.at(layer, 0, 0));
        EXPECT_EQ(layer.OfsX(), -128);
        // Only the pyramid of the layer's own kind follows the growth: 228 / 2 = 114 for 32-bit.
        // For the other kinds the 32-bit pyramid keeps the 100 / 2 = 50 it got from Initialize.
        EXPECT_EQ(layer.Mipmap32().levels[0]->width, d.kind == kLayer32Bpp ? 114 : 50);
    }
    CDovidLayer folder;
    folder.SetType(kLayerFolder);
    folder.Expand(128, 0, 128, 0);
    EXPECT_EQ(folder.Img32().width, 0);
}

TEST(LayerSize, TrimCutsToTheCanvasRectangle)
{
    for (const DepthCase& d : kDepths) {
        SCOPED_TRACE(d.kind);
        CDovidLayer layer;
        layer.Initialize(d.kind, 400, 300, nullptr);
        layer.SetOffset(-128, 0);
        // Canvas (10, 20) and (59, 59) are layer (138, 20) and (187, 59).
        d.paint(layer, 138, 20);
        d.paint(layer, 187, 59);
        // This pixel is canvas x 9, one left of the cut. If the cut were one pixel too far left,
        // it would land on (0, 0) and push pixel 138 to (1, 0), which the check for an empty (1,
        // 0) catches.
        d.paint(layer, 137, 20);
        const uint64_t max = layer.MaxTileEditCount();
        // Clears the flag, so that IsEdited below can only come from Trim.
        layer.SetEdited(false);
        layer.Trim(NRECT(10, 20, 50, 40), true);
        EXPECT_EQ(d.width(layer), 50);
        EXPECT_EQ(layer.Height(), 40);
        EXPECT_EQ(layer.OfsX(), 0);
        EXPECT_EQ(layer.OfsY(), 0);
        EXPECT_TRUE(d.at(layer, 0, 0));
        EXPECT_TRUE(d.at(layer, 49, 39));
        EXPECT_FALSE(d.at(layer, 1, 0));
        EXPECT_TRUE(layer.IsEdited());
        // Each tile counter, painted or not, ends one above the highest count from before the
        // trim, so no tile keeps an old count.
        for (uint64_t n : (d.kind == kLayer1Bpp    ? layer.Img1().editCounts
                           : d.kind == kLayer8Bpp  ? layer.Img8().editCounts
                           : d.kind == kLayer16Bpp ? layer.Img16().editCounts
                           : d.kind == kLayer32Bpp ? layer.Img32().editCounts
                                                   : layer.Img64().editCounts))
            EXPECT_EQ(n, max + 1);
    }
}

TEST(LayerSize, TrimWithoutResizeShiftsAndStillCountsWhileLocked)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 256, 256, nullptr);
    layer.CreateMask(256, 256, CDovidLayerProp::kOpLayer);
    Paint(layer.Img32(), 0, 0, 10, 10, TBpp32(1, 2, 3, 255));
    const uint64_t max = layer.MaxTileEditCount();
    // Without resizing, the cut is only a shift: canvas x 128 becomes 0, so the offset goes from 0
    // to -128 while the image stays 256 wide.
    layer.Trim(NRECT(128, 0, 100, 100), false);
    // The mask is linked, so both move.
    EXPECT_EQ(layer.OfsX(), -128);
    EXPECT_EQ(layer.Mask()->OfsX(), -128);
    EXPECT_EQ(layer.Img32().width, 256);
    EXPECT_EQ(layer.MaxTileEditCount(), max + 1);

    // Locked counters are not set, but the trim's own writes still advance them.
    CDovidLayer locked;
    locked.Initialize(kLayer32Bpp, 256, 256, nullptr);
    Paint(locked.Img32(), 0, 0, 10, 10, TBpp32(1, 2, 3, 255));
    const uint64_t before = locked.MaxTileEditCount();
    locked.LockTileEditCount();
    locked.Trim(NRECT(0, 0, 200, 200), true);
    EXPECT_GT(locked.MaxTileEditCount(), before);
}

// Trimming a vector layer moves its objects and gives each a thumbnail made for where it now stands, as
// a fresh one would be.
TEST(LayerSize, TrimRebuildsVectorObjectThumbnails)
{
    test::TestCore core(300, 200);
    CDovidLayer layer;
    layer.Initialize(kLayerVector, 300, 200, &core);
    CDovidVector* box = layer.Vector().List().Add();
    box->SetRect(40, 50, 60, 30);
    CDovidVector* picture = layer.Vector().List().Add();
    CImage32 red(40, 20);
    red.Fill(TBpp32(0, 0, 255, 255));
    ASSERT_TRUE(picture->SetImg32(red, VectorImage));
    picture->rect = NRECT(100, 120, 40, 20);
    // Thumbnails left over from other content.
    for (CDovidVector* v : {box, picture}) {
        // A 3 x 3 leftover can't pass by chance, since the fresh thumbnail is required below to be
        // wider than 3.
        v->thumb.Resize(3, 3);
        v->thumb.Fill(TBpp32(9, 9, 9, 9));
    }

    layer.Trim(NRECT(10, 20, 250, 150), false);
    EXPECT_EQ(box->OfsX(), 30);
    EXPECT_EQ(picture->OfsY(), 100);
    // The resize flag is false, yet a vector layer's image takes the trimmed width, unlike the
    // raster layer in the test above.
    EXPECT_EQ(layer.Img32().width, 250);
    for (CDovidVector* v : {box, picture}) {
        CDovidVector fresh;
        fresh.Copy(*v, &core);
        // The thumbnail must get its size before it is drawn.
        fresh.ResizeThumb();
        fresh.UpdateThumb();
        ASSERT_GT(fresh.thumb.Width(), 3);
        ASSERT_EQ(v->thumb.Width(), fresh.thumb.Width());
        ASSERT_EQ(v->thumb.Height(), fresh.thumb.Height());
        bool same = true;
        for (int y = 0; y < fresh.thumb.Height(); ++y)
            for (int x = 0; x < fresh.thumb.Width(); ++x)
                same &= v->thumb.PixelGet(x, y) == fresh.thumb.PixelGet(x, y);
        EXPECT_TRUE(same);
    }
    // Two equally blank thumbnails would also match, so the picture's own colour is checked as
    // well.
    EXPECT_EQ(picture->thumb.PixelGet(1, 1).Word(), TBpp32(0, 0, 255, 255).Word());
}

TEST(LayerSize, ResizeMipmapLeavesTheTextPyramid)
{
    CDovidLayer text;
    text.Initialize(kLayerText, 300, 200, nullptr);
    Paint(text.Img32(), 0, 0, 300, 200, TBpp32(1, 2, 3, 255));
    text.OnUpdate(false);
    text.Img32().Resize(600, 200);
    // The image is now 600 wide, but the text pyramid stays at 300 / 2 = 150; the same call on the
    // colour layer gives 600 / 2 = 300.
    text.ResizeMipmap();
    EXPECT_EQ(text.Mipmap32().levels[0]->width, 150);
    CDovidLayer colour;
    colour.Initialize(kLayer32Bpp, 300, 200, nullptr);
    colour.Img32().Resize(600, 200);
    colour.ResizeMipmap();
    EXPECT_EQ(colour.Mipmap32().levels[0]->width, 300);
}

} // namespace
} // namespace vesk
