#include "engine/layer/layer.h"
#include "tests/engine/support/paint.h"
#include "tests/support/address_space.h"
#include "tests/support/alloc_refusal.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace vesk {
namespace {

using test::Paint;

template <class TImage> int Tiles(const TImage& image)
{
    int n = 0;
    for (int i = 0; i < image.tileCount; ++i)
        n += image.tiles[i] != nullptr;
    return n;
}

TEST(LayerMemory, MaxSizeImgCountsTheWholeGridOfTheOwnImage)
{
    struct Case
    {
        TLayerType kind;
        int w, h;
        uint64_t bytes;
    };
    const Case cases[] = {
        {kLayer1Bpp, 1000, 1000, 131072},
        {kLayer8Bpp, 1000, 1000, 64 * 16384},
        {kLayer16Bpp, 129, 128, 2 * 32768},
        {kLayer32Bpp, 1000, 1000, 64 * 65536},
        {kLayerPen, 1000, 1000, 64 * 65536},
        {kLayerText, 1000, 1000, 0},
        {kLayerFolder, 1000, 1000, 0},
        {kLayerVector, 1000, 1000, 0},
        {kLayer64Bpp, 30000, 30000, 7238451200u}, // 235 x 235 tiles, beyond 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        CDovidLayer layer;
        layer.Initialize(c.kind, c.w, c.h, nullptr);
        EXPECT_EQ(layer.MaxSizeImg(), c.bytes);
    }
}

TEST(LayerMemory, SizeViewIsTheOwnImageAndPyramidInKiB)
{
    CDovidLayer deep;
    deep.Initialize(kLayer64Bpp, 1000, 1000, nullptr);
    for (int i = 0; i < 3; ++i)
        Paint(deep.Img64(), i * 128, 0, 1, 1, TBpp64(1, 1, 1, 65535));
    EXPECT_EQ(deep.SizeView(), 384u);

    // The pyramid's bytes join in (one 64 x 64 level tile of 16 KiB per level), and a pen layer counts
    // its 32-bit image like a colour layer.
    CDovidLayer pen;
    pen.Initialize(kLayerPen, 256, 256, nullptr);
    pen.Img32().Resize(256, 256);
    pen.Mipmap32().Resize();
    Paint(pen.Img32(), 0, 0, 10, 10, TBpp32(1, 2, 3, 255));
    pen.OnUpdate(false);
    EXPECT_EQ(pen.SizeView(), 64u + uint64_t(pen.Mipmap32().Size()) / 1024);
    EXPECT_GT(pen.Mipmap32().Size(), 0);

    // Other kinds show nothing, whatever their images hold.
    CDovidLayer folder;
    folder.Initialize(kLayerFolder, 256, 256, nullptr);
    Paint(folder.Img32(), 0, 0, 10, 10, TBpp32(1, 2, 3, 255));
    EXPECT_EQ(folder.SizeView(), 0u);
}

TEST(LayerMemory, SizeCountsAllocatedTilesOfEveryImage)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 300, nullptr);
    // Uniform tiles and tables cost nothing; the 32 one-pixel colour work buffers take 4 bytes each.
    EXPECT_EQ(layer.Size(), 128u);

    Paint(layer.Img32(), 0, 0, 200, 10, TBpp32(1, 2, 3, 255)); // two tiles
    Paint(layer.Img8(), 0, 0, 10, 10, TBpp8(9));               // counted whatever the kind
    layer.copy16.Resize(300, 300);                             // a copy has a size once written
    layer.copy16.PixelSet(0, 0, TBpp16(5), 65535);
    layer.Img1().Fill(TBpp1(1)); // uniform: free
    EXPECT_EQ(layer.Size(), 128u + 2 * 65536u + 16384u + 32768u);

    layer.OnUpdate(false);
    const uint64_t pyramid = uint64_t(layer.Mipmap32().Size());
    EXPECT_GT(pyramid, 0u);
    EXPECT_EQ(layer.Size(), 128u + 2 * 65536u + 16384u + 32768u + pyramid);
}

// A 300 x 300 layer has 3 x 3 tiles: per image its tiles, 72 bytes of table, 8 bytes and, once the image
// staged a row, 768 bytes of row cache per bit of depth.
TEST(LayerMemory, SizeActual2BreaksTheActualSizeDown)
{
    CDovidLayer layer;
    layer.Initialize(kLayer32Bpp, 300, 300, nullptr);
    Paint(layer.Img32(), 0, 0, 200, 10, TBpp32(1, 2, 3, 255));
    const auto s = layer.SizeActual2();
    EXPECT_EQ(s[0], sizeof(CDovidLayer));
    EXPECT_EQ(s[2], 2 * 65536u + (72 + 8) * 5u);
    // The copy buffer has no size and no table until it is first written.
    EXPECT_EQ(s[3], 8 * 5u);
    // The 36 x 36 thumbnail at 4 bytes a pixel; those of the other depths are 1 x 1 at 8, 2 and 1 bytes.
    EXPECT_EQ(s[8], 36u * 36u * 4 + 8 + 2 + 1);
    EXPECT_EQ(s[9], 0u) << "no mask";
    EXPECT_EQ(layer.SizeActual(), std::accumulate(s.begin(), s.end(), uint64_t(0)));
    ASSERT_NE(layer.Img32().CacheLine(0), nullptr);
    EXPECT_EQ(layer.SizeActual2()[2], s[2] + 768u * 32);

    layer.CreateMask(300, 300);
    layer.Mask()->img.PixelSet(0, 0, TBpp16(7), 65535);
    EXPECT_GE(layer.SizeActual2()[9], 32768u + 72 + 8);
}

// Layers reduced by OptimizeType and what they become.
TEST(LayerMemory, OptimizeTypeReducesOneColourLayers)
{
    const TBpp32 red(0, 0, 200, 255);

    // Nothing painted: a 1-bit layer in opaque black.
    CDovidLayer empty;
    empty.Initialize(kLayer32Bpp, 300, 200, nullptr);
    empty.SetColor(TBpp32::FromWord(0xFF123456));
    ASSERT_TRUE(empty.OptimizeType());
    EXPECT_EQ(empty.Type(), kLayer1Bpp);
    EXPECT_EQ(empty.Color().Word(), 0xFF000000u);
    EXPECT_EQ(empty.Img1().width, 300);

    // Hard edges only: a 1-bit layer set exactly where the pixels were; a uniform tile stays uniform.
    CDovidLayer hard;
    hard.Initialize(kLayer32Bpp, 300, 200, nullptr);
    Paint(hard.Img32(), 5, 7, 20, 3, red);
    hard.Img32().SetTileColor(2, 1, red);
    ASSERT_TRUE(hard.OptimizeType());
    EXPECT_EQ(hard.Type(), kLayer1Bpp);
    EXPECT_EQ(hard.Color().Word(), red.Word());
    EXPECT_EQ(hard.Img1().PixelGet(5, 7), 1);
    EXPECT_EQ(hard.Img1().PixelGet(24, 9), 1);
    EXPECT_EQ(hard.Img1().PixelGet(25, 9), 0);
    EXPECT_EQ(hard.Img1().PixelGet(4, 7), 0);
    EXPECT_EQ(hard.Img1().PixelGet(260, 150), 1);
    EXPECT_EQ(Tiles(hard.Img1()), 1);
    EXPECT_EQ(Tiles(hard.Img32()), 0);
    EXPECT_FALSE(hard.Img32().SomeTileColored()) << "the former image is emptied";

    // Soft edges: an 8-bit layer of the colour whose values are the former alphas.
    CDovidLayer soft;
    soft.Initialize(kLayer32Bpp, 300, 200, nullptr);
    Paint(soft.Img32(), 10, 10, 50, 50, red);
    soft.Img32().PixelSet(70, 10, TBpp32(0, 0, 200, 77));
    soft.Img32().PixelSet(71, 10, TBpp32(9, 9, 9, 0)); // transparent: its colour does not count
    const uint64_t before = soft.Img8().MaxTileEditCount();
    ASSERT_TRUE(soft.OptimizeType());
    EXPECT_EQ(soft.Type(), kLayer8Bpp);
    EXPECT_EQ(soft.Color().Word(), red.Word());
    EXPECT_EQ(soft.Img8().PixelGet(10, 10), 255);
    EXPECT_EQ(soft.Img8().PixelGet(70, 10), 77);
    EXPECT_EQ(soft.Img8().PixelGet(71, 10), 0);
    EXPECT_GT(soft.Img8().editCounts[0], before) << "the new tile's count moves on";
    EXPECT_TRUE(soft.IsEdited());

    // Two colours: nothing changes.
    CDovidLayer two;
    two.Initialize(kLayer32Bpp, 300, 200, nullptr);
    Paint(two.Img32(), 0, 0, 10, 10, red);
    Paint(two.Img32(), 200, 100, 10, 10, TBpp32(0, 200, 0, 128));
    bool oneBit = true, eightBit = true;
    TBpp32 colour;
    EXPECT_FALSE(two.CanOptimizeType32(oneBit, eightBit, colour));
    EXPECT_FALSE(oneBit || eightBit);
    EXPECT_FALSE(two.OptimizeType());
    EXPECT_EQ(two.Type(), kLayer32Bpp);
    EXPECT_EQ(two.Img32().PixelGet(0, 0).Word(), red.Word());
    EXPECT_FALSE(two.IsEdited());

    // A pen layer is never reduced.
    CDovidLayer pen;
    pen.Initialize(kLayerPen, 300, 200, nullptr);
    EXPECT_FALSE(pen.OptimizeType());
    EXPECT_EQ(pen.Type(), kLayerPen);
}

TEST(LayerMemory, OptimizeTypeTurnsZeroAndFullGreyIntoOneBit)
{
    const TBpp32 colour = TBpp32::FromWord(0xFF3366AA);
    CDovidLayer grey;
    grey.Initialize(kLayer8Bpp, 300, 200, nullptr);
    grey.SetColor(colour);
    Paint(grey.Img8(), 0, 0, 30, 30, TBpp8(255));
    grey.Img8().SetTileColor(1, 1, TBpp8(255));
    ASSERT_TRUE(grey.CanOptimizeType8());
    ASSERT_TRUE(grey.OptimizeType());
    EXPECT_EQ(grey.Type(), kLayer1Bpp);
    EXPECT_EQ(grey.Color().Word(), colour.Word());
    EXPECT_EQ(grey.Img1().PixelGet(29, 29), 1);
    EXPECT_EQ(grey.Img1().PixelGet(30, 29), 0);
    EXPECT_EQ(grey.Img1().PixelGet(200, 150), 1);
    EXPECT_FALSE(grey.Img8().SomeTileColored());

    for (TBpp8 middle : {TBpp8(128), TBpp8(1)}) {
        CDovidLayer mixed;
        mixed.Initialize(kLayer8Bpp, 300, 200, nullptr);
        Paint(mixed.Img8(), 0, 0, 30, 30, TBpp8(255));
        mixed.Img8().PixelSet(100, 100, middle);
        EXPECT_FALSE(mixed.OptimizeType());
        EXPECT_EQ(mixed.Type(), kLayer8Bpp);
        EXPECT_EQ(mixed.Img8().PixelGet(100, 100), middle);
    }
    // A uniform tile of a middle value rules it out as well.
    CDovidLayer flat;
    flat.Initialize(kLayer8Bpp, 300, 200, nullptr);
    flat.Img8().SetTileColor(0, 0, TBpp8(128));
    EXPECT_FALSE(flat.CanOptimizeType8());
}

TEST(LayerMemory, OptimizeCollapsesFlatTiles)
{
    CDovidLayer layer;
    layer.Initialize(kLayer8Bpp, 300, 200, nullptr);
    // Tile 0 painted flat in two halves, tile 1 in part.
    Paint(layer.Img8(), 0, 0, 128, 64, TBpp8(40));
    Paint(layer.Img8(), 0, 64, 128, 64, TBpp8(40));
    Paint(layer.Img8(), 128, 0, 10, 10, TBpp8(40));
    ASSERT_EQ(Tiles(layer.Img8()), 2);
    layer.Optimize();
    EXPECT_EQ(Tiles(layer.Img8()), 1);
    EXPECT_EQ(layer.Img8().PixelGet(5, 100), 40);
    EXPECT_EQ(layer.Img8().PixelGet(130, 5), 40);
}

// A 2048 x 2048 layer of one colour at a soft alpha, with one pixel of another alpha in each of its 256
// tiles so that none is flat: it reduces to 8 bits, whose tiles take 4 MiB.
const TBpp32 kSoft(10, 20, 30, 100);

void PaintReducible(CDovidLayer& layer)
{
    layer.Initialize(kLayer32Bpp, 2048, 2048, nullptr);
    Paint(layer.Img32(), 0, 0, 2048, 2048, kSoft);
    for (int y = 0; y < 2048; y += 128)
        for (int x = 0; x < 2048; x += 128)
            layer.Img32().PixelSet(x, y, TBpp32(10, 20, 30, 50));
    layer.SetColor(TBpp32::FromWord(0xFF445566));
}

TEST(LayerMemory, ATileRefusedPartWayLeavesTheLayerAsItWas)
{
    CDovidLayer layer;
    PaintReducible(layer);
    const uint64_t counts = layer.Img32().MaxTileEditCount();

    // The hundredth of the 256 new 8-bit tiles cannot be had.
    test::RefuseAllocationOfSize(sizeof(CImage8), 99);
    const bool reduced = layer.OptimizeType32();
    const bool refused = !test::RefusalPending();
    test::RefuseAllocationOfSize(0);
    ASSERT_TRUE(refused) << "the reduction asked for no 100th tile";

    EXPECT_FALSE(reduced);
    EXPECT_EQ(layer.Type(), kLayer32Bpp);
    EXPECT_EQ(layer.Color().Word(), 0xFF445566u);
    EXPECT_EQ(Tiles(layer.Img32()), 256);
    EXPECT_EQ(layer.Img32().PixelGet(2047, 2047).Word(), kSoft.Word());
    EXPECT_EQ(layer.Img32().MaxTileEditCount(), counts);
    EXPECT_FALSE(layer.Img8().SomeTileColored());
    EXPECT_EQ(Tiles(layer.Img8()), 0);
    EXPECT_FALSE(layer.IsEdited());

    EXPECT_TRUE(layer.OptimizeType32());
    EXPECT_EQ(layer.Type(), kLayer8Bpp);
    EXPECT_EQ(layer.Img8().PixelGet(2047, 2047), 100);
}

#if KV_ADDRESS_SPACE_CAPPABLE
#define EXPECT_OR_FAIL(cond)                                                                                 \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "check failed at line %d: %s\n", __LINE__, #cond);                          \
            return 1;                                                                                        \
        }                                                                                                    \
    } while (0)

// Runs in a process of its own: the address space is capped just above what the process uses, so that the
// pixels of the 8-bit tiles, which come from the C heap, cannot be had. The layer must come out exactly as
// it went in; with the cap lifted the same reduction succeeds.
int RefusedReduction()
{
    // Tiles from the plain heap, so that the cap refuses them at once.
    NFLAGS_enable_tile_alloc.store(false);
    CDovidLayer layer;
    PaintReducible(layer);
    const uint64_t counts = layer.Img32().MaxTileEditCount();

    rlimit old{};
    EXPECT_OR_FAIL(getrlimit(RLIMIT_AS, &old) == 0);
    rlimit capped = old;
    capped.rlim_cur = rlim_t(test::AddressSpace() + (1u << 20));
    EXPECT_OR_FAIL(setrlimit(RLIMIT_AS, &capped) == 0);
    const bool reduced = layer.OptimizeType32();
    EXPECT_OR_FAIL(setrlimit(RLIMIT_AS, &old) == 0);

    EXPECT_OR_FAIL(!reduced);
    EXPECT_OR_FAIL(layer.Type() == kLayer32Bpp);
    EXPECT_OR_FAIL(layer.Color().Word() == 0xFF445566u);
    EXPECT_OR_FAIL(Tiles(layer.Img32()) == 256);
    EXPECT_OR_FAIL(layer.Img32().PixelGet(2047, 2047).Word() == kSoft.Word());
    EXPECT_OR_FAIL(layer.Img32().MaxTileEditCount() == counts);
    EXPECT_OR_FAIL(!layer.Img8().SomeTileColored());
    EXPECT_OR_FAIL(!layer.IsEdited());

    EXPECT_OR_FAIL(layer.OptimizeType32());
    EXPECT_OR_FAIL(layer.Type() == kLayer8Bpp);
    EXPECT_OR_FAIL(layer.Img8().PixelGet(2047, 2047) == 100);
    return 0;
}

#undef EXPECT_OR_FAIL

TEST(LayerMemory, RefusedTilesLeaveTheLayerAsItWas)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RefusedReduction()), ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
} // namespace vesk
