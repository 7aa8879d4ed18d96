#include <gtest/gtest.h>

#include "engine/layer/layer.h"
#include "tests/engine/layer/depth_cases.h"

namespace vesk {
namespace {

using test::Paint;
using test::SameTiles;
using test::Shade;

template <class TImage> class LayerCopyBuffer : public ::testing::Test
{
protected:
    using D = test::TDepth<TImage>;
    using P = typename TImage::P;

    // 384 x 256: tile (0, 0) painted in part, tile (1, 0) uniform non-zero, the others empty.
    void SetUp() override
    {
        layer.Initialize(D::kKind, 384, 256, nullptr);
        Paint(Img(), 10, 10, 50, 40, Shade<P>(9));
        Img().SetTileColor(1, 0, Shade<P>(5));
    }
    TImage& Img() { return D::Img(layer); }
    TImage& Copy() { return D::Copy(layer); }
    // Paints over all three kinds of tile.
    void Scribble(unsigned k) { Paint(Img(), 0, 0, 384, 256, Shade<P>(k)); }

    CDovidLayer layer;
};

using Depths = ::testing::Types<CImageTile1, CImageTile8, CImageTile16, CImageTile32, CImageTile64>;
TYPED_TEST_SUITE(LayerCopyBuffer, Depths);

TYPED_TEST(LayerCopyBuffer, RevertRestoresEverySavedTileAsItWas)
{
    TypeParam before(this->Img());
    EXPECT_FALSE(this->layer.CopyExists());
    this->layer.CopySave(NRECT(0, 0, 384, 256));
    EXPECT_TRUE(this->layer.CopyExists());
    this->Scribble(3);
    // A later save of the same tiles keeps the first content.
    this->layer.CopySave(NRECT(0, 0, 384, 256));
    this->Scribble(4);

    this->layer.CopyRevert();
    EXPECT_TRUE(SameTiles(this->Img(), before));
    // The uniform tile comes back uniform, without a tile allocated for it.
    typename TestFixture::P uniform{};
    EXPECT_EQ(this->Img().GetTile(1, 0, &uniform), nullptr);
    EXPECT_TRUE(test::Same(uniform, Shade<typename TestFixture::P>(5)));

    this->layer.CopyClear();
    EXPECT_FALSE(this->layer.CopyExists());
    this->layer.SyncCopyDirty();
    EXPECT_FALSE(this->layer.CopyExists());
}

TYPED_TEST(LayerCopyBuffer, RevertTouchesOnlySavedTiles)
{
    this->layer.CopySave(NRECT(130, 0, 10, 10)); // tile (1, 0) only
    this->Scribble(3);
    TypeParam scribbled(this->Img());
    this->layer.CopyRevert();
    using P = typename TestFixture::P;
    EXPECT_TRUE(test::Same(this->Img().PixelGet(200, 50), Shade<P>(5)));
    EXPECT_TRUE(test::Same(this->Img().PixelGet(20, 20), scribbled.PixelGet(20, 20)));
    EXPECT_TRUE(test::Same(this->Img().PixelGet(300, 200), scribbled.PixelGet(300, 200)));
}

TYPED_TEST(LayerCopyBuffer, SwapTwiceRestoresAndSkipsTilesSavedEmpty)
{
    using P = typename TestFixture::P;
    TypeParam before(this->Img());
    this->layer.CopySave(NRECT(0, 0, 384, 256));
    this->Scribble(3);
    TypeParam after(this->Img());

    this->layer.SwapImgCopy();
    // The layer shows the old content where something was saved, the new one where the tile was empty.
    EXPECT_TRUE(test::Same(this->Img().PixelGet(20, 20), before.PixelGet(20, 20)));
    EXPECT_TRUE(test::Same(this->Img().PixelGet(200, 50), Shade<P>(5)));
    EXPECT_TRUE(test::Same(this->Img().PixelGet(300, 200), Shade<P>(3)));
    EXPECT_TRUE(test::Same(this->Copy().PixelGet(20, 20), Shade<P>(3)));

    this->layer.SwapImgCopy();
    for (int y = 0; y < 256; y += 7)
        for (int x = 0; x < 384; x += 5)
            ASSERT_TRUE(test::Same(this->Img().PixelGet(x, y), after.PixelGet(x, y))) << x << "," << y;

    // RevertFromCopy puts the saved colour back without any notification bookkeeping.
    this->layer.RevertFromCopy();
    EXPECT_TRUE(test::Same(this->Img().PixelGet(20, 20), before.PixelGet(20, 20)));
    EXPECT_TRUE(test::Same(this->Img().PixelGet(300, 200), Shade<P>(3)));
}

TYPED_TEST(LayerCopyBuffer, SyncMarksTheAllocatedCopyTilesOnly)
{
    this->layer.CopySave(NRECT(0, 0, 384, 256));
    this->layer.SyncCopyDirty();
    std::vector<NRECT> marked;
    this->layer.copyDirty.GetRects(marked);
    // Only tile (0, 0) was saved with pixels; the uniform and the empty tiles were saved as values.
    ASSERT_EQ(marked.size(), 1u);
    EXPECT_EQ(marked[0].x, 0);
    EXPECT_EQ(marked[0].y, 0);
}

TEST(LayerCopyBufferKinds, NonRasterKindsUseNoCopyImage)
{
    for (TLayerType kind : {kLayerFolder, kLayerPen, kLayerText, kLayerVector}) {
        CDovidLayer layer;
        layer.Initialize(kind, 256, 256, nullptr);
        Paint(layer.Img32(), 0, 0, 100, 100, Shade<TBpp32>(8));
        layer.CopySave(NRECT(0, 0, 256, 256));
        Paint(layer.Img32(), 0, 0, 100, 100, Shade<TBpp32>(2));
        layer.CopyRevert();
        layer.SwapImgCopy();
        layer.RevertFromCopy();
        EXPECT_FALSE(layer.copy32.SomeTileColored()) << int(kind);
        // A vector layer's image is rendered from its objects on every update, so only the other kinds keep
        // the painted pixels.
        if (kind != kLayerVector) {
            EXPECT_TRUE(test::Same(layer.Img32().PixelGet(5, 5), Shade<TBpp32>(2))) << int(kind);
        }
    }
}

} // namespace
} // namespace vesk
