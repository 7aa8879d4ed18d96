/*
 * Checks how a layer answers questions about its tiles: edit counters, painted rectangles, tile
 * allocation, colour picking, pyramid views and brush images. The cases run without a document, so
 * sizes come from Initialize or an explicit Resize, and pixels are written straight into the
 * layer's images through Paint. Much of the arithmetic rests on 128-pixel tiles and on the layer
 * offset, which separates layer pixels from canvas pixels. Within a case the steps build on each
 * other, since offsets, locks, cached rectangles and masks set earlier stay in force for the later
 * expectations.
 */
#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::Paint;

TEST(LayerTiles, EditCountsRiseTogetherAndLockNests)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 300, nullptr);
    Paint(layer.Img32(), 0, 0, 10, 10, TBpp32(1, 1, 1, 255));
    Paint(layer.Img32(), 0, 0, 10, 10, TBpp32(2, 1, 1, 255));
    // The maximum is read back rather than written as a number, so the expectations below do not
    // depend on how much one write adds to a counter.
    const uint64_t max = layer.MaxTileEditCount();
    EXPECT_EQ(max, layer.Img32().MaxTileEditCount());
    // Setting reaches every tile, including those that were never painted, not only the one under
    // the two strokes.
    layer.SetTileEditCount(max + 1);
    for (uint64_t n : layer.Img32().editCounts)
        EXPECT_EQ(n, max + 1);
    layer.AddTileEditCount(3);
    EXPECT_EQ(layer.Img32().editCounts.front(), max + 4);

    // Two locks need two unlocks. After the single unlock one lock still holds, so the set and the
    // add that follow are ignored and the counter stays at max + 4.
    layer.LockTileEditCount();
    layer.LockTileEditCount();
    layer.UnlockTileEditCount();
    layer.SetTileEditCount(1);
    layer.AddTileEditCount(1);
    EXPECT_EQ(layer.Img32().editCounts.front(), max + 4);
    // Writes keep advancing while the counters are locked.
    Paint(layer.Img32(), 0, 0, 4, 4, TBpp32(3, 1, 1, 255));
    EXPECT_GT(layer.Img32().editCounts.front(), max + 4);
    layer.UnlockTileEditCount();
    layer.SetTileEditCount(1);
    EXPECT_EQ(layer.Img32().editCounts.front(), 1u);

    CDovidLayer folder;
    // Only the type is set here. A folder reports zero.
    folder.SetType(kLayerFolder);
    EXPECT_EQ(folder.MaxTileEditCount(), 0u);
}

TEST(LayerTiles, ColouredRectangles)
{
    CDovidLayer colour;
    colour.Initialize(kLayer32Bpp, 500, 400, nullptr);
    EXPECT_TRUE(colour.ColoredRectLayer().IsNull());
    EXPECT_TRUE(colour.ColoredRectLayerDetail().IsNull());
    EXPECT_FALSE(colour.SomeTileColored());
    CImage32 out;
    EXPECT_FALSE(colour.GetMultiBrushImage(out, true));

    // Columns 130 to 134 lie in the tile that starts at 128. The tile rectangle therefore starts
    // at 128 and is 128 wide, while the detail rectangle shrinks to the painted 5 pixels. With the
    // offset of (100, 50) they start on the canvas at x 128 + 100 = 228 and at (130 + 100, 10 +
    // 50) = (230, 60).
    Paint(colour.Img32(), 130, 10, 5, 6, TBpp32(1, 2, 3, 255));
    colour.SetOffset(100, 50);
    const NRECT tile = colour.ColoredRectLayer();
    EXPECT_EQ(tile.x, 128);
    EXPECT_EQ(tile.width, 128);
    const NRECT detail = colour.ColoredRectCanvasDetail();
    EXPECT_EQ(detail.x, 230);
    EXPECT_EQ(detail.y, 60);
    EXPECT_EQ(detail.width, 5);
    EXPECT_EQ(colour.ColoredRectCanvas().x, 228);
    // The rectangle is taken in layer pixels, without the offset: x 200 falls in the painted tile
    // (128 to 255), whereas 200 - 100 = 100 would fall in the empty one before it.
    EXPECT_TRUE(colour.IsTileColored(NRECT(200, 0, 10, 10)));
    EXPECT_FALSE(colour.IsTileColored(NRECT(0, 0, 128, 128)));
    // The cached rectangle is still null although the canvas detail was already asked for; the
    // call to ColoredRectDetail on the next line is what fills it, so the order of these three
    // lines matters.
    EXPECT_TRUE(colour.ColoredRectDetailCached().IsNull());
    EXPECT_EQ(colour.ColoredRectDetail().x, 130);
    EXPECT_EQ(colour.ColoredRectDetailCached().x, 130);

    // A pen layer's rectangles are not moved onto the canvas.
    CDovidLayer pen;
    pen.Initialize(kLayerPen, 300, 300, nullptr);
    pen.Img32().Resize(300, 300);
    Paint(pen.Img32(), 0, 0, 3, 3, TBpp32(1, 2, 3, 255));
    pen.SetOffset(100, 50);
    EXPECT_EQ(pen.ColoredRectCanvas().x, 0);
    EXPECT_TRUE(pen.SomeTileColored());
    // False even though the rectangle covers painted pixels: for a pen layer only SomeTileColored
    // reports them.
    EXPECT_FALSE(pen.IsTileColored(NRECT(0, 0, 10, 10)));

    // A vector layer covers the whole layer; its detail is the union of its objects.
    CDovidLayer vector;
    vector.SetType(kLayerVector);
    EXPECT_EQ(vector.ColoredRectLayer().width, vector.Width());
    EXPECT_TRUE(vector.ColoredRectDetail().IsNull());

    CDovidLayer text;
    text.Initialize(kLayerText, 40, 30, nullptr);
    // The rectangle's origin comes from the text object's own offset, its size from the layer.
    text.Text().SetOffset(7, 8);
    const NRECT t = text.ColoredRectLayer();
    EXPECT_EQ(t.x, 7);
    EXPECT_EQ(t.height, 30);
    EXPECT_FALSE(text.SomeTileColored());
}

TEST(LayerTiles, AllocateTileCreatesLayerAndCopyTiles)
{
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 400, 300, nullptr);
    layer.SetOffset(-128, 0);
    const NRECT r(0, 0, 10, 10); // layer pixels (128, 0): tile (1, 0)
    layer.AllocateTile(&r);
    TBpp8 u = 0;
    EXPECT_NE(static_cast<const CImageTile8&>(layer.Img8()).GetTile(1, 0, &u), nullptr);
    EXPECT_NE(static_cast<const CImageTile8&>(layer.copy8).GetTile(1, 0, &u), nullptr);
    // The neighbouring tile stays without storage, so only the tile the rectangle touches is
    // allocated.
    EXPECT_EQ(static_cast<const CImageTile8&>(layer.Img8()).GetTile(0, 0, &u), nullptr);
}

TEST(LayerTiles, SpoitPerKind)
{
    // One expected pick: colour is the whole word with alpha in the top byte. Grey kinds store
    // coverage, so 0x50 reads as 255 - 0x50 = 0xAF, and 16-bit 0x50FF gives the same through its
    // high byte. Without alpha a successful pick is made opaque.
    struct Row
    {
        TLayerType kind;
        bool alpha;
        bool result;
        uint32_t colour;
    };
    // Each layer holds the same strong pixel at (5, 5), written at its own depth.
    const Row rows[] = {
        {kLayer1Bpp, true, true, 0xFF000000},     {kLayer1Bpp, false, true, 0xFF000000},
        {kLayer8Bpp, true, true, 0x00AFAFAF},     {kLayer8Bpp, false, true, 0xFFAFAFAF},
        {kLayer16Bpp, true, true, 0x00AFAFAF},    {kLayer16Bpp, false, true, 0xFFAFAFAF},
        {kLayer32Bpp, true, true, 0x80102030},    {kLayer32Bpp, false, true, 0xFF102030},
        {kLayer64Bpp, true, true, 0x80102030},    {kLayerFolder, true, true, 0x00000000},
        {kLayerFolder, false, false, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        CDovidLayer layer;
        layer.Initialize(row.kind, 20, 20, nullptr);
        layer.SetOffset(3, 4);
        Paint(layer.Img1(), 5, 5, 1, 1, TBpp1(1));
        Paint(layer.Img8(), 5, 5, 1, 1, TBpp8(0x50));
        Paint(layer.Img16(), 5, 5, 1, 1, TBpp16(0x50FF));
        Paint(layer.Img32(), 5, 5, 1, 1, TBpp32::FromWord(0x80102030));
        Paint(layer.Img64(), 5, 5, 1, 1, TBpp64(0x3000, 0x2000, 0x1000, 0x8000));
        TBpp32 c;
        // Canvas point (8, 9) less the offset (3, 4) is the painted pixel (5, 5).
        EXPECT_EQ(layer.Spoit(8, 9, c, 0, row.alpha), row.result) << row.kind;
        EXPECT_EQ(c.Word(), row.colour) << row.kind << " alpha " << row.alpha;
    }

    // A fully transparent colour layer; the average of a radius counts pixels outside as zero.
    CDovidLayer empty;
    empty.Initialize(kLayer32Bpp, 20, 20, nullptr);
    TBpp32 c;
    // Without alpha a transparent spot counts as a failed pick and leaves white; with alpha it
    // succeeds and returns zero.
    EXPECT_FALSE(empty.Spoit(1, 1, c, 0, false));
    EXPECT_EQ(c.Word(), 0xFFFFFFFFu);
    EXPECT_TRUE(empty.Spoit(1, 1, c, 0, true));
    EXPECT_EQ(c.Word(), 0u);

    CDovidLayer grey;
    grey.Initialize(kLayer16Bpp, 20, 20, nullptr);
    Paint(grey.Img16(), 0, 0, 20, 20, TBpp16(0x9000));
    EXPECT_TRUE(grey.Spoit(0, 0, c, 1, false)); // four of nine pixels inside: 0x4000
    EXPECT_EQ(c.b, 255 - 0x40);
}

TEST(LayerTiles, ViewsFillTargetAndBrushImage)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 200, nullptr);
    EXPECT_EQ(layer.Img32View(0), &layer.Img32());
    // View n above zero is pyramid level n - 1, so the ten levels end at view 10 and anything
    // outside 0 to 10 gives null.
    EXPECT_EQ(layer.Img32View(10), layer.Mipmap32().levels[9]);
    EXPECT_EQ(layer.Img32View(11), nullptr);
    EXPECT_EQ(layer.Img32View(-1), nullptr);
    EXPECT_EQ(layer.Img64View(1), layer.Mipmap64().levels[0]);
    // With an effect type set, view 0 switches from the layer's image to the effect's.
    layer.Effect().SetType(1);
    EXPECT_EQ(layer.Img32View(0), &layer.Effect().img32);

    EXPECT_TRUE(layer.ActFillBitmap());
    EXPECT_FALSE(layer.ActFillVector());
    layer.SetType(kLayerVector);
    EXPECT_FALSE(layer.ActFillBitmap());
    EXPECT_TRUE(layer.ActFillVector());
    // Creating a mask is enough to make the fill target a bitmap again, even on a vector layer.
    layer.CreateMask(10, 10);
    EXPECT_TRUE(layer.ActFillBitmap());
    EXPECT_FALSE(layer.ActFillVector());

    struct Row
    {
        TLayerType kind;
        bool done;
    };
    for (const Row& row : {Row{kLayer1Bpp, true}, Row{kLayer8Bpp, true}, Row{kLayer16Bpp, true},
                           Row{kLayer32Bpp, true}, Row{kLayer64Bpp, true}, Row{kLayerText, false}}) {
        CDovidLayer l;
        l.Initialize(row.kind, 300, 200, nullptr);
        Paint(l.Img1(), 20, 30, 4, 5, TBpp1(1));
        Paint(l.Img8(), 20, 30, 4, 5, TBpp8(255));
        Paint(l.Img16(), 20, 30, 4, 5, TBpp16(65535));
        Paint(l.Img32(), 20, 30, 4, 5, TBpp32(0, 0, 0, 255));
        Paint(l.Img64(), 20, 30, 4, 5, TBpp64(0, 0, 0, 65535));
        CImage32 out;
        // With true the result is cropped to the painted 4 x 5 pixels; with false it keeps the
        // layer's size and the pixels stay at (20, 30). A text layer is refused although its
        // 32-bit image was painted too.
        ASSERT_EQ(l.GetMultiBrushImage(out, true), row.done) << row.kind;
        if (!row.done) continue;
        EXPECT_EQ(out.Width(), 4);
        EXPECT_EQ(out.Height(), 5);
        EXPECT_EQ(out.PixelGet(0, 0).Word(), 0xFF000000u) << row.kind;
        ASSERT_TRUE(l.GetMultiBrushImage(out, false));
        EXPECT_EQ(out.Width(), 300);
        EXPECT_EQ(out.PixelGet(20, 30).Word(), 0xFF000000u) << row.kind;
        EXPECT_EQ(out.PixelGet(19, 30).Word(), 0u);
    }
}

} // namespace
} // namespace vesk
