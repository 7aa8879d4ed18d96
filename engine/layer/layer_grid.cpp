/*
 * Sums table sizes by arithmetic alone, allocating nothing and keeping no state, so both totals
 * depend only on the width and height passed in.
 */
#include "engine/layer/layer_grid.h"

#include <algorithm>
#include <climits>

#include "engine/layer/layer.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

// An image size that the grid helpers refuse adds 0 instead of failing, so a small total does not
// prove that the size is usable.
uint64_t NLayerGridBytes(int width, int height)
{
    const int w = width, h = height;
    const uint64_t images = NImageGridBytes<CImageTile1>(w, h) + NImageGridBytes<CImageTile8>(w, h) +
                            NImageGridBytes<CImageTile16>(w, h) + NImageGridBytes<CImageTile32>(w, h) +
                            NImageGridBytes<CImageTile64>(w, h);
    // The one-bit image's pyramid has 8-bit levels.
    const uint64_t pyramids = NPyramidGridBytes<CImageTile8>(w, h) + NPyramidGridBytes<CImageTile8>(w, h) +
                              NPyramidGridBytes<CImageTile16>(w, h) + NPyramidGridBytes<CImageTile32>(w, h) +
                              NPyramidGridBytes<CImageTile64>(w, h);
    const uint64_t overlay = NImageGridBytes<CImageTile32>(w, h) + NPyramidGridBytes<CImageTile32>(w, h);
    // One entry per 128-pixel tile, rounded up: 300 x 200 gives 3 x 2, so 6 entries. Widening
    // before adding 127 avoids overflow near INT_MAX, and the guard keeps a negative size from
    // becoming a huge unsigned count.
    const uint64_t copies = w > 0 && h > 0
                                ? uint64_t((int64_t(w) + 127) / 128) * uint64_t((int64_t(h) + 127) / 128) *
                                      sizeof(CDirtyRect::DirtyInfo)
                                : 0;
    return sizeof(CDovidLayer) + images + pyramids + overlay + copies;
}

// Unlike the layer total, this leaves out the size of the mask object itself.
uint64_t NMaskGridBytes(int width, int height)
{
    return NImageGridBytes<CImageTile16>(width, height) + NPyramidGridBytes<CImageTile16>(width, height);
}

} // namespace vesk
