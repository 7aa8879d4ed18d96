#include "engine/document/canvas_grid.h"

#include "engine/layer/layer_grid.h"
#include "vesk/image/tile_image.h"

namespace vesk {

uint64_t NCanvasGridBytes(int width, int height)
{
    if (width <= 0 || height <= 0) return 0;
    const int w = width, h = height;
    const uint64_t g1 = NImageGridBytes<CImageTile1>(w, h), g8 = NImageGridBytes<CImageTile8>(w, h),
                   g16 = NImageGridBytes<CImageTile16>(w, h), g32 = NImageGridBytes<CImageTile32>(w, h),
                   g64 = NImageGridBytes<CImageTile64>(w, h);
    const uint64_t tiles = uint64_t((int64_t(w) + 127) / 128) * uint64_t((int64_t(h) + 127) / 128);
    // The merged image, its pyramid and its built-tile marks; the pixel cache.
    const uint64_t merged = g32 + NPyramidGridBytes<CImageTile32>(w, h) + tiles / 8 + g32;
    // The edit copies of every depth, of the selection and of the mask.
    const uint64_t copies = g64 + g32 + g16 + g8 + g1 + g8 + g16;
    // The stroke buffers: coverage and colour, edges, three stroke layers of coverage and colour, the
    // unified renderer's blur and working images, and the liquify map with its copy.
    const uint64_t strokes =
        g8 + g32 + 2 * g8 + 3 * (g16 + g64) + g64 + (g1 + g8 + g16 + g32 + g64) + 2 * g64;
    // The first selection, its pyramid of 8-bit levels.
    const uint64_t selection = g8 + NPyramidGridBytes<CImageTile8>(w, h);
    // One slot a row, a transparent fallback row, and the flat preview at a quarter of the size.
    const uint64_t rows = uint64_t(h) * sizeof(void*) + uint64_t(w) * 4;
    const uint64_t preview = uint64_t(w / 4) * uint64_t(h / 4) * 4;
    return merged + copies + strokes + selection + rows + preview;
}

} // namespace vesk
