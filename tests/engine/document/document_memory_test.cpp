// What a document of many layers costs: a layer holds memory for what it shows, not for its size, its
// edges or the rows it might one day stage.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/document/engine.h"
#include "engine/document/layer_table.h"
#include "engine/layer/layer.h"
#include "tests/support/process_memory.h"
#include "vesk/image/image32.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {
namespace {

using test::StatusKiB;

// A full document of empty Full HD layers: no tile in any added layer, and the process grows by the layers'
// tables and thumbnails, about 57 KiB each.
TEST(DocumentMemory, AThousandEmptyLayersHoldAlmostNothing)
{
    CDovidEngineParam param;
    CDovidEngine doc(param);
    doc.Initialize(1920, 1080, kLayer32Bpp);
    const int64_t before = StatusKiB("VmRSS");
    while (doc.LayerCount() < CDovidLayerTable::kMaxLayers)
        ASSERT_NE(doc.AddLayer32(false, false), nullptr);
    size_t tiles = 0;
    for (int i = 0; i < doc.LayerCount(); ++i) {
        CDovidLayer* layer = doc.LayerAt(i);
        tiles += GetAllocatedTileRects(layer->Img32()).size();
        for (const CImageTile32* level : layer->Mipmap32().levels)
            tiles += GetAllocatedTileRects(*level).size();
    }
    EXPECT_EQ(tiles, 0u);
    const int64_t grown = StatusKiB("VmRSS") - before;
    // Each layer also sized the row caches of its images and levels (about 470 KiB a layer were resident),
    // and later still its effect's images, five sized copy buffers, four thumbnails, its histogram and the
    // slot arrays of its empty object lists (about 130 KiB). The sanitizers' shadow and red zones are
    // resident beside each of those small blocks: ThreadSanitizer's about six times what they shadow here.
    EXPECT_LT(grown, int64_t(test::SanitizerSlowdown(8, 3, 1) * 66 * 1024)) << grown << " KiB";
}

// Frames handed to the document as the animation load does, each a grey canvas with one more pixel set:
// a frame keeps the tiles that hold its pixels, and its edge tiles, grey where the canvas shows them, stay
// grey fills.
TEST(DocumentMemory, FramesKeepTheirOneColourEdgesAsFills)
{
    // 300 x 170: a tile row and column cut by the canvas's edges.
    constexpr int kW = 300, kH = 170, kFrames = 40;
    const TBpp32 grey(0x80, 0x80, 0x80, 0xFF);
    CImage32 canvas(kW, kH);
    canvas.Fill(grey);
    CDovidEngineParam param;
    CDovidEngine doc(param);
    int k = 0;
    // The pixels go down the last column, so that each frame's new pixel lies in an edge tile.
    struct TAt
    {
        int x, y;
    };
    const auto at = [](int i) { return TAt{kW - 1, (i * 7) % kH}; };
    ASSERT_EQ(doc.InitializeFrames(
                  [&]() -> const CImage32* {
                      if (k == kFrames) return nullptr;
                      if (k > 0) canvas.PixelSetNC(at(k).x, at(k).y, TBpp32(uint8_t(k), 0, 0x40, 0xFF));
                      ++k;
                      return &canvas;
                  },
                  false),
              kFrames);
    ASSERT_EQ(doc.LayerCount(), kFrames);
    for (int i = 0; i < doc.LayerCount(); ++i) {
        SCOPED_TRACE(i);
        const CImageTile32& image = doc.LayerAt(i)->Img32();
        // Frame 0 is all grey; the later frames' pixels lie in tiles (2, 0) and (2, 1).
        bool top = false, bottom = false;
        for (int j = 1; j <= i; ++j)
            (at(j).y < 128 ? top : bottom) = true;
        const size_t tiles = size_t(top) + size_t(bottom);
        EXPECT_EQ(GetAllocatedTileRects(image).size(), tiles);
        EXPECT_EQ(image.PixelGet(0, 0), grey);
        EXPECT_EQ(image.PixelGet(kW - 2, kH - 1), grey);
        for (int j = 1; j <= i; ++j)
            EXPECT_EQ(image.PixelGet(at(j).x, at(j).y), TBpp32(uint8_t(j), 0, 0x40, 0xFF));
    }
}

} // namespace
} // namespace vesk
