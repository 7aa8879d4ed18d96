/*
 * Checks the set of tiled buffers a brush stroke works in: how they are sized, cleared and
 * counted, and how a layer's pixels get into them. The first group of tests puts one tile into the
 * buffers and looks at which tiles survive each call. The fill tests bind a layer to a brush, add
 * dab rectangles and read the working images back; the brush remembers which tiles it has taken
 * until ClearDirtyDensity starts a new stroke. The last test checks that a document sizes and
 * clears its own set.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "engine/document/engine.h"
#include "engine/layer/layer.h"
#include "engine/stroke/brush_density.h"
#include "engine/stroke/stroke_engine.h"

using namespace vesk;

namespace {

// Every buffer of the record, with its name, for checks that must hold for all of them.
template <class F> void ForEachBuffer(CDovidBrushDensity& d, F f)
{
    // The buffers hold different pixel types, so f has to be generic. A buffer missing from this
    // list is skipped by every check built on it, so a new one in the record belongs here too.
    f("dens8", d.dens8);
    f("dens32", d.dens32);
    f("edgeA", d.edgeA);
    f("edgeB", d.edgeB);
    f("liqA", d.liqA);
    f("liqB", d.liqB);
    // The working images exist once per stroke layer, in a 16-bit grey and a 64-bit colour form.
    for (int i = 0; i < CDovidBrushDensity::kStrokeLayers; ++i) {
        f("densU16", d.densU16[i]);
        f("densU64", d.densU64[i]);
    }
    f("densUG", d.densUG);
    f("uni1", d.uni1);
    f("uni8", d.uni8);
    f("uni16", d.uni16);
    f("uni32", d.uni32);
    f("uni64", d.uni64);
    f("gauss64", d.gauss64);
    f("gauss32", d.gauss32);
    f("gauss8", d.gauss8);
}

// Writes one pixel into every buffer, so that a clear or resize shows in each.
void Touch(CDovidBrushDensity& d)
{
    ForEachBuffer(d, [](const char*, auto& image) {
        using P = typename std::remove_reference_t<decltype(image)>::P;
        // Value initialisation gives a zero pixel. Colour types then get only their alpha set,
        // while the single-channel types are built from the number 1.
        P v{};
        if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
            v.a = 1;
        else
            v = P(1);
        // Tiles are made on demand, so the tile pointer may be followed only after AllocTile has
        // succeeded.
        if (image.AllocTile(0, 0)) image.tiles[0]->PixelSet(5, 5, v);
    });
}

// Looks at the first tile's pointer only, which is the tile Touch fills. It tells whether storage
// exists, not whether the pixels in it are non-zero.
template <class TImage> bool Holds(const TImage& image)
{
    return image.tiles && image.tileCount > 0 && image.tiles[0] != nullptr;
}

} // namespace

TEST(BrushDensity, DefaultAndSizedRecords)
{
    CDovidBrushDensity empty;
    EXPECT_EQ(empty.Size(), 0u);
    ForEachBuffer(empty, [](const char* name, auto& image) {
        EXPECT_EQ(image.width, 0) << name;
        EXPECT_EQ(image.height, 0) << name;
    });

    CDovidBrushDensity sized(300, 200);
    EXPECT_TRUE(sized.Matches(300, 200));
    EXPECT_FALSE(sized.Matches(300, 201));
    ForEachBuffer(sized, [](const char* name, auto& image) {
        EXPECT_EQ(image.width, 300) << name;
        EXPECT_EQ(image.height, 200) << name;
    });
    // Setting a size allocates no tiles, so a sized but unpainted record still counts 0 bytes.
    EXPECT_EQ(sized.Size(), 0u);
}

TEST(BrushDensity, ResizeKeepsTheLiquifyMapAtTheSameSize)
{
    CDovidBrushDensity d(256, 256);
    Touch(d);
    // Resizing to the same size is not a no-op: it drops the stroke buffers and keeps only the
    // liquify maps and the Gaussian buffers.
    ASSERT_TRUE(d.ResizeDensity(256, 256));
    EXPECT_TRUE(Holds(d.liqA));
    EXPECT_TRUE(Holds(d.liqB));
    EXPECT_FALSE(Holds(d.dens8));
    EXPECT_FALSE(Holds(d.densU64[2]));
    EXPECT_TRUE(Holds(d.gauss32)); // the Gaussian buffers follow the copy, not the document

    // At a new width the old liquify map no longer fits the document, so it is dropped along with
    // the rest.
    ASSERT_TRUE(d.ResizeDensity(384, 256));
    EXPECT_FALSE(Holds(d.liqA));
    EXPECT_EQ(d.liqB.width, 384);
    EXPECT_TRUE(d.Matches(384, 256));
}

TEST(BrushDensity, RefusedResizeLeavesEveryBufferEmpty)
{
    // One size is far too large and the other negative. Both must be refused with false.
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{INT_MAX, INT_MAX}, {-1, 10}}) {
        CDovidBrushDensity d(256, 256);
        Touch(d);
        EXPECT_FALSE(d.ResizeDensity(w, h));
        // The loop includes the Gaussian buffers, which a successful resize leaves alone. After a
        // refusal nothing keeps its old size, so no buffer can disagree with the others.
        ForEachBuffer(d, [](const char* name, auto& image) {
            EXPECT_EQ(image.width, 0) << name;
            EXPECT_EQ(image.height, 0) << name;
        });
        EXPECT_EQ(d.Size(), 0u);
        EXPECT_FALSE(d.Matches(256, 256));
        // The record stays usable: the next good size takes.
        EXPECT_TRUE(d.ResizeDensity(128, 128));
        EXPECT_TRUE(d.Matches(128, 128));
    }
    // A constructor has no result to return, so a refused size shows only as empty buffers.
    CDovidBrushDensity refused(INT_MAX, INT_MAX);
    EXPECT_EQ(refused.gauss8.width, 0);
}

TEST(BrushDensity, ClearDensityKeepsWhatItIsNotAskedToClear)
{
    struct Case
    {
        bool edge, liquify;
    };
    // All four combinations are run, since each flag must act on its own pair of buffers without
    // touching the other pair.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        CDovidBrushDensity d(256, 256);
        Touch(d);
        d.ClearDensity(c.edge, c.liquify);
        EXPECT_FALSE(Holds(d.dens8));
        EXPECT_FALSE(Holds(d.dens32));
        for (int i = 0; i < 3; ++i) {
            EXPECT_FALSE(Holds(d.densU16[i]));
            EXPECT_FALSE(Holds(d.densU64[i]));
        }
        EXPECT_FALSE(Holds(d.densUG));
        EXPECT_FALSE(Holds(d.uni1) || Holds(d.uni8) || Holds(d.uni16) || Holds(d.uni32) || Holds(d.uni64));
        // A buffer still holds its tile exactly when its flag was not set.
        EXPECT_EQ(Holds(d.edgeA), !c.edge);
        EXPECT_EQ(Holds(d.edgeB), !c.edge);
        EXPECT_EQ(Holds(d.liqA), !c.liquify);
        EXPECT_EQ(Holds(d.liqB), !c.liquify);
        EXPECT_TRUE(Holds(d.gauss64) && Holds(d.gauss32) && Holds(d.gauss8));
    }
    CDovidBrushDensity d(256, 256);
    Touch(d);
    d.ClearEdge();
    d.ClearGauss();
    EXPECT_FALSE(Holds(d.edgeA) || Holds(d.edgeB) || Holds(d.gauss64) || Holds(d.gauss32) || Holds(d.gauss8));
    EXPECT_TRUE(Holds(d.dens8));
}

TEST(BrushDensity, SizeCountsPixelTilesButTheDeepBlurBuffer)
{
    CDovidBrushDensity d(512, 512);
    ASSERT_TRUE(d.dens8.AllocTile(1, 1));
    ASSERT_TRUE(d.densU64[1].AllocTile(0, 0));
    ASSERT_TRUE(d.densU64[1].AllocTile(3, 3));
    ASSERT_TRUE(d.uni1.AllocTile(2, 0));
    ASSERT_TRUE(d.gauss32.AllocTile(0, 0));
    ASSERT_TRUE(d.gauss64.AllocTile(0, 0));
    // A tile is 128 x 128 = 16384 pixels: 16384 bytes at 8 bits, 131072 at 64 bits (two tiles
    // here), 2048 at 1 bit and 65536 at 32 bits. The tile in gauss64 would add another 131072, but
    // it is left out of the sum.
    EXPECT_EQ(d.Size(), 16384u + 2 * 131072u + 2048u + 65536u);
}

// The working image of stroke layer 0 takes the layer's pixels once per tile and stroke.
TEST(BrushDensityFill, CopiesATileOncePerStroke)
{
    CDovidBrushDensity d(512, 512);
    CDovidBrush brush;
    brush.SetLayerOfs(128, 0); // layer pixel (x, y) is document pixel (x + 128, y)
    // The dab is in document pixels, x 140 to 159 and y 10 to 29. Layer pixel (15, 15) is document
    // pixel (143, 15), which lies inside it.
    const NRECT dab(140, 10, 20, 20);

    // 64-bit: the same pixels; 32-bit: widened.
    {
        CImageTile64 layer(384, 256), copy(384, 256);
        layer.PixelSetDA(15, 15, TBpp64(100, 200, 300, 65535), 65535);
        brush.Set64(nullptr, &layer, &copy, nullptr, &d);
        brush.AddDirtyDensity64(dab);
        EXPECT_EQ(d.densU64[0].PixelGet(143, 15), TBpp64(100, 200, 300, 65535));
        layer.PixelSetDA(15, 15, TBpp64(1, 2, 3, 65535), 65535);
        // This smaller dab does not contain x 143, but a fill takes whole tiles, so a second copy
        // would still bring in the new pixel.
        brush.AddDirtyDensity64(NRECT(150, 12, 5, 5)); // the same tile: not copied again
        EXPECT_EQ(d.densU64[0].PixelGet(143, 15), TBpp64(100, 200, 300, 65535));
        // Forgetting the taken tiles is what begins a new stroke. The working image keeps its old
        // pixels until the next dab copies the tile again.
        brush.ClearDirtyDensity();
        brush.AddDirtyDensity64(dab);
        EXPECT_EQ(d.densU64[0].PixelGet(143, 15), TBpp64(1, 2, 3, 65535));
        // Only the tile the dab met was taken.
        EXPECT_EQ(d.densU64[0].PixelGet(128 + 200, 15), TBpp64());
    }
    // Clearing the buffers and forgetting the taken tiles are separate steps. Without the second,
    // the next dab would find its tile marked as taken and copy nothing.
    d.ClearDensity(false, false);
    brush.ClearDirtyDensity();
    {
        CImageTile32 layer(384, 256), copy(384, 256);
        layer.PixelSet(15, 15, TBpp32(10, 20, 30, 255));
        brush.Set32(nullptr, &layer, &copy, nullptr, &d);
        brush.AddDirtyDensity32(dab);
        // Widening multiplies by 257, which maps 255 exactly to 65535.
        EXPECT_EQ(d.densU64[0].PixelGet(143, 15), TBpp64(10 * 257, 20 * 257, 30 * 257, 65535));
    }
    brush.ClearDirtyDensity();
    {
        CImageTile16 layer(384, 256), copy(384, 256);
        layer.PixelSet(15, 15, TBpp16(40000), 65535);
        brush.Set16(nullptr, &layer, &copy, nullptr, &d);
        brush.AddDirtyDensity16(dab);
        EXPECT_EQ(d.densU16[0].PixelGet(143, 15), 40000);
    }
    d.ClearDensity(false, false);
    brush.ClearDirtyDensity();
    {
        CImageTile8 layer(384, 256), copy(384, 256);
        layer.PixelSet(15, 15, TBpp8(200));
        brush.Set8(nullptr, &layer, &copy, nullptr, &d);
        brush.AddDirtyDensity8(dab);
        // Grey of 8 bits goes to the same 16-bit image as the case before, so that image was
        // cleared first. The value becomes 200 * 257 = 51400.
        EXPECT_EQ(d.densU16[0].PixelGet(143, 15), 200 * 257);
    }
}

TEST(BrushDensityFill, UnifiedLayersKeepTheirOwnMapsAndGreySixteenCopiesNothing)
{
    CDovidBrushDensity d(256, 256);
    CDovidBrush brush;
    CImageTile16 grey(256, 256), greyCopy(256, 256);
    grey.PixelSet(5, 5, TBpp16(1000), 65535);
    brush.Set16(nullptr, &grey, &greyCopy, nullptr, &d);
    const NRECT dab(0, 0, 10, 10);
    brush.AddDirtyDensityU(dab, 1, 3);
    EXPECT_FALSE(Holds(d.densU64[1]));

    // The tiles are used up for layer 1 even though nothing was copied; layer 2 still takes them.
    CImageTile32 colour(256, 256), colourCopy(256, 256);
    colour.PixelSet(5, 5, TBpp32(0, 0, 255, 255));
    brush.Set32(nullptr, &colour, &colourCopy, nullptr, &d);
    brush.AddDirtyDensityU(dab, 1, 4);
    EXPECT_FALSE(Holds(d.densU64[1]));
    // The taken tiles are remembered per stroke layer, so layer 2 can copy the tile that layer 1
    // has already used up.
    brush.AddDirtyDensityU(dab, 2, 4);
    EXPECT_EQ(d.densU64[2].PixelGet(5, 5), TBpp64(0, 0, 65535, 65535));
    EXPECT_FALSE(Holds(d.densU64[0])); // layer 0's map is the stroke's own

    brush.ClearDirtyDensity();
    brush.AddDirtyDensityUG(dab, 1, 2.0, 4);
    EXPECT_EQ(d.densU64[1].PixelGet(5, 5), TBpp64(0, 0, 65535, 65535));
    // Only one pixel of the layer is opaque. The blur spreads it over its neighbours, so its alpha
    // must fall but not vanish, while densU64 keeps the sharp copy.
    const TBpp64 blurred = d.densUG.PixelGet(5, 5);
    EXPECT_GT(blurred.a, 0);
    EXPECT_LT(blurred.a, 65535);
}

TEST(BrushDensityFill, TheDocumentSizesAndClearsItsBuffers)
{
    CDovidEngineParam param;
    CDovidEngine e{param};
    e.Initialize(300, 200, kLayer32Bpp);
    CDovidBrushDensity* d = e.Density();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->Matches(300, 200));
    const CDovidLayer* active = e.ActiveLayer();
    ASSERT_NE(active, nullptr);
    // The Gaussian buffers take their width from the active layer's image, not from the document
    // size.
    EXPECT_EQ(d->gauss32.width, active->Img32().width);
    ASSERT_TRUE(d->dens8.AllocTile(0, 0));
    ASSERT_TRUE(d->edgeA.AllocTile(0, 0));
    // With false the edge buffers survive, as they do with ClearDensity when its edge flag is not
    // set.
    e.ClearBrushDensity(false);
    EXPECT_FALSE(Holds(d->dens8));
    EXPECT_TRUE(Holds(d->edgeA));
}
