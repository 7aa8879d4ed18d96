#include <gtest/gtest.h>

#include "engine/document/engine.h"
#include "engine/document/layer_depth.h"
#include "engine/layer/layer.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/runtime/task.h"

#include <cstring>
#include <type_traits>

using namespace vesk;

namespace {

const TBpp32 kRed = TBpp32::FromWord(0xFFFF0000);
const TBpp32 kBlue = TBpp32::FromWord(0xFF0000FF);

// A 300 x 300 document with one 32-bit layer, active, with its edit copy taken.
class EditCopyTest : public ::testing::Test
{
protected:
    CDovidEngineParam param;
    CDovidEngine e{param};

    void SetUp() override
    {
        e.Initialize(300, 300, kLayer32Bpp);
        ASSERT_NE(e.ActiveLayer(), nullptr);
        ASSERT_EQ(e.SelectCount(), 1);
    }
    CImageTile32& Img() { return e.ActiveLayer()->Img32(); }

    // A new layer of the kind on top, sized to the canvas.
    CDovidLayer* Add(TLayerType kind, int id)
    {
        CDovidLayer* l = e.LayerTable().Add();
        l->Initialize(kind, e.Width(), e.Height(), &e);
        l->SetID(id);
        return l;
    }
};

TEST_F(EditCopyTest, CommitTakesOverWholeTilesTheRectangleMeets)
{
    // Tile (0, 0) is met by the rectangle, tile (1, 1) is not; (120, 5) lies outside the rectangle but in
    // a met tile, so it reaches the copy too.
    Img().PixelSet(10, 10, kRed);
    Img().PixelSet(120, 5, kRed);
    Img().PixelSet(200, 200, kRed);
    e.UpdateCopy(8, 8, 5, 5);
    EXPECT_EQ(e.copy32.PixelGet(10, 10), kRed);
    EXPECT_EQ(e.copy32.PixelGet(120, 5), kRed);
    EXPECT_EQ(e.copy32.PixelGet(200, 200), TBpp32{});

    // The layer's own bounds take a whole copy.
    e.UpdateCopy(0, 0, 300, 300);
    EXPECT_EQ(e.copy32.PixelGet(200, 200), kRed);
    EXPECT_EQ(e.copyLayerId, e.ActiveLayer()->ID());

    // A fresh whole copy over the old one leaves nothing of it where the layer became empty.
    Img().FreeTile(1, 1);
    Img().PixelSet(10, 10, kBlue);
    e.UpdateCopy();
    EXPECT_EQ(e.copy32.PixelGet(200, 200), TBpp32{});
    EXPECT_EQ(e.copy32.PixelGet(10, 10), kBlue);
}

TEST_F(EditCopyTest, CancelRestoresExactlyTheRectangle)
{
    Img().PixelSet(20, 20, kBlue);
    e.UpdateCopy();
    // The stroke paints inside and just outside the rectangle, all in one tile.
    for (int x = 15; x < 30; ++x)
        Img().PixelSet(x, 20, kRed);
    const NRECT stroke(18, 18, 5, 5);
    e.UnsyncCopy(&stroke);
    EXPECT_EQ(Img().PixelGet(20, 20), kBlue);
    EXPECT_EQ(Img().PixelGet(18, 20), TBpp32{});
    EXPECT_EQ(Img().PixelGet(22, 20), TBpp32{});
    EXPECT_EQ(Img().PixelGet(17, 20), kRed);
    EXPECT_EQ(Img().PixelGet(23, 20), kRed);

    // The whole form puts back everything.
    e.UnsyncCopy();
    EXPECT_EQ(Img().PixelGet(17, 20), TBpp32{});
    EXPECT_EQ(Img().PixelGet(20, 20), kBlue);
}

TEST_F(EditCopyTest, ActivatingAOneBitLayerAfterAColourLayerMovesTheCopy)
{
    Img().PixelSet(5, 5, kRed);
    e.SetActive(0);
    EXPECT_TRUE(e.copy32.SomeTileColored());

    CDovidLayer* mono = Add(kLayer1Bpp, 2);
    mono->Img1().PixelSet(7, 250, TBpp1(1));
    e.SetActive(1);
    EXPECT_EQ(e.copyLayerId, 2);
    EXPECT_FALSE(e.copy32.SomeTileColored());
    ASSERT_EQ(e.copy1.width, mono->Img1().width);
    EXPECT_EQ(int(e.copy1.PixelGet(7, 250)), 1);
    EXPECT_EQ(int(e.copy1.PixelGet(8, 250)), 0);

    // A folder holds no pixels: every layer copy is empty, the ID still follows.
    Add(kLayerFolder, 3);
    e.SetActive(2);
    EXPECT_EQ(e.copyLayerId, 3);
    EXPECT_FALSE(e.copy1.SomeTileColored());
}

TEST_F(EditCopyTest, SelectionCopyIsPixelExactAndWritesBackWithItsLevels)
{
    CDovidSelect* sel = e.CurrentSelect();
    e.UpdateCopySelect();
    sel->img.PixelSet(10, 10, TBpp8(200));
    sel->img.PixelSet(12, 10, TBpp8(200));
    e.UpdateCopySelect(10, 10, 1, 1);
    EXPECT_EQ(e.copySelect.PixelGet(10, 10), 200);
    EXPECT_EQ(e.copySelect.PixelGet(12, 10), 0);

    // Writing the copy back over a rectangle clears (12, 10) and rebuilds the first level there.
    sel->img.PixelSet(10, 10, TBpp8(0));
    const NRECT r(10, 10, 4, 2);
    e.UnsyncCopySelect(&r);
    EXPECT_EQ(sel->img.PixelGet(10, 10), 200);
    EXPECT_EQ(sel->img.PixelGet(12, 10), 0);
    EXPECT_EQ(sel->mipmap.levels[0]->PixelGet(5, 5), 50);
    EXPECT_EQ(sel->mipmap.levels[0]->PixelGet(6, 5), 0);
}

TEST_F(EditCopyTest, SetLayerEditMarksEveryFolderAbove)
{
    // Folders 2 > 3 > 4 hold layer 5 (IDs parent to child); layer 1 is outside.
    e.ClearLayerEdited();
    CDovidLayer* l5 = Add(kLayer32Bpp, 5);
    Add(kLayerFolder, 4);
    Add(kLayerFolder, 3);
    Add(kLayerFolder, 2);
    l5->SetParentID(4);
    e.LayerAt(2)->SetParentID(3);
    e.LayerAt(3)->SetParentID(2);
    e.ClearLayerEdited();
    e.SetLayerEdit(l5);
    int edited = 0;
    for (int i = 0; i < e.LayerCount(); ++i)
        edited += e.LayerAt(i)->IsEdited() ? 1 : 0;
    EXPECT_EQ(edited, 4);
    EXPECT_FALSE(e.LayerAt(0)->IsEdited());
}

// Raw bytes of a whole tile (past the image's edge too) from a seed.
template <class TImage> void PaintTile(TImage& image, int c, int r, uint32_t seed)
{
    auto* t = image.AllocTile(c, r);
    ASSERT_NE(t, nullptr);
    for (int y = 0; y < TImage::kTile; ++y) {
        unsigned char* row = tile_detail::TileRow(t, y);
        for (int k = 0; k < TImage::kRunBytes; ++k)
            row[k] = uint8_t((seed * 2654435761u + uint32_t(y * 977 + k * 131)) >> 11);
    }
}

// Absent zero, uniform coloured and painted tiles, in a pattern the seed shifts.
template <class TImage> void PaintImage(TImage& image, uint32_t seed)
{
    using P = typename TImage::P;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            const uint32_t k = uint32_t(c * 7 + r * 3) + seed;
            if (k % 3 == 1) {
                const uint64_t bytes = uint64_t(k) * 0x9E3779B97F4A7C15ull | 1;
                P v{};
                std::memcpy(static_cast<void*>(&v), &bytes, sizeof(P));
                image.SetTileColor(c, r, v);
            }
            if (k % 3 == 2) PaintTile(image, c, r, k);
        }
}

template <class TImage> void ExpectSameTiles(const TImage& a, const TImage& b)
{
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_EQ(a.tileCount, b.tileCount);
    for (int i = 0; i < a.tileCount; ++i) {
        SCOPED_TRACE(testing::Message() << "tile " << i);
        EXPECT_EQ(a.editCounts.at(size_t(i)), b.editCounts.at(size_t(i)));
        ASSERT_EQ(a.tiles[i] != nullptr, b.tiles[i] != nullptr);
        if (!a.tiles[i]) {
            EXPECT_TRUE(a.tileColors[i] == b.tileColors[i]);
            continue;
        }
        for (int y = 0; y < TImage::kTile; ++y)
            ASSERT_EQ(std::memcmp(tile_detail::TileRow(a.tiles[i], y), tile_detail::TileRow(b.tiles[i], y),
                                  TImage::kRunBytes),
                      0)
                << "row " << y;
    }
}

// The whole edit copy of a large layer, on the workers or on one thread, is what Copy makes: the same
// tiles, uniform values, bytes (past the layer's edge too) and edit counts, at every depth, over a copy of
// another size (the layer grew) and over one of the layer's size holding other tiles.
TEST(EditCopyWhole, LargeLayersCopyAsCopyDoes)
{
    const bool multi = NMultiThread();
    const int max = NMaxThread();
    for (TLayerType kind : {kLayer64Bpp, kLayer32Bpp, kLayer16Bpp, kLayer8Bpp, kLayer1Bpp})
        for (bool threads : {true, false})
            for (bool sameSize : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << int(kind) << " threads " << threads << " same size " << sameSize);
                NSetMultiThread(threads);
                NSetMaxThread(threads ? 8 : 1);
                CDovidEngineParam param;
                CDovidEngine e{param};
                // 10 x 8 tiles, the last column and row partly outside.
                e.Initialize(1200, 1000, kind);
                ForLayerDepth(e.ActiveLayer(), e, [&](auto& image, auto& copy) {
                    using TImage = std::remove_cvref_t<decltype(copy)>;
                    PaintImage(image, 1);
                    TImage want;
                    for (TImage* c : {&copy, &want}) {
                        ASSERT_TRUE(sameSize ? c->Resize(1200, 1000) : c->Resize(700, 500));
                        PaintImage(*c, 2);
                    }
                    e.UpdateCopy();
                    // The plain road: a copy of another size is Copy; one of the same size keeps its tile
                    // memory, tile by tile.
                    if (sameSize) {
                        for (int r = 0; r < want.rows; ++r)
                            for (int c = 0; c < want.cols; ++c)
                                ASSERT_TRUE(want.CopyTile(c, r, image));
                    } else {
                        ASSERT_TRUE(want.Copy(image));
                    }
                    ExpectSameTiles(copy, want);
                });
            }
    NSetMultiThread(multi);
    NSetMaxThread(max);
}

// The selection's rebuild step: a rectangle whose width plus height reaches 256 rebuilds every source
// tile it meets whole; a smaller one only the 2 x 2 blocks inside it.
TEST(EditCopyRebuildStep, TilePathFromWidthPlusHeight256)
{
    struct Case
    {
        int w, h;
        bool wholeTiles;
    };
    for (const Case c : {Case{200, 55, false}, Case{200, 56, true}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        CImageTile8 src(256, 256);
        CImageTile8 dst(128, 128);
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
                src.PixelSet(x, y, TBpp8(x == 0 && y == 0 ? 3 : 100));
        // Tile (1, 0) is allocated but flat: it fills its block without averaging.
        src.AllocTile(1, 0);
        for (int y = 0; y < 128; ++y)
            for (int x = 128; x < 256; ++x)
                src.PixelSet(x, y, TBpp8(77));
        CMipmapTile8::UpdateFirst(&dst, &src, 0, 0, c.w, c.h);
        // (0, 0) averages 3, 100, 100, 100 down to 75.
        EXPECT_EQ(dst.PixelGet(0, 0), 75);
        EXPECT_EQ(dst.PixelGet(10, 27), 100);
        EXPECT_EQ(dst.PixelGet(10, 40), c.wholeTiles ? 100 : 0);
        EXPECT_EQ(dst.PixelGet(110, 60), c.wholeTiles ? 77 : 0);
    }
}

TEST(EditCopyRebuildStep, OnePixelRectangleIsTwoByTwo)
{
    CImageTile8 src(16, 16);
    CImageTile8 dst(8, 8);
    src.PixelSet(5, 5, TBpp8(40));
    src.PixelSet(6, 6, TBpp8(40));
    CMipmapTile8::UpdateFirst(&dst, &src, 5, 5, 1, 1);
    EXPECT_EQ(dst.PixelGet(2, 2), 20);
}

} // namespace
