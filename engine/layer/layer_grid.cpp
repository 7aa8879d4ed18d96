#include "engine/layer/layer_grid.h"

#include <algorithm>
#include <climits>

#include "engine/layer/layer.h"
#include "vesk/geometry/dirty_rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"

namespace vesk {

namespace {

// The grid of a tile image of that size with no tile present, as CImageTile::Resize makes it: one block of
// tile pointers and uniform values (one slot at least) and a 64-bit count a tile. 0 for a size it refuses.
template <class TImage> uint64_t ImageGrid(int w, int h)
{
    if (w < 0 || h < 0) return 0;
    constexpr int64_t K = TImage::kTile;
    const int64_t n = ((int64_t(w) + K - 1) / K) * ((int64_t(h) + K - 1) / K);
    if (n > INT_MAX) return 0;
    const uint64_t slots = uint64_t(std::max<int64_t>(n, 1));
    return slots * (sizeof(typename TImage::TTile*) + sizeof(typename TImage::P)) +
           uint64_t(n) * sizeof(uint64_t);
}

// The ten levels of a pyramid over a source of that size.
template <class TLevel> uint64_t PyramidGrid(int w, int h)
{
    uint64_t bytes = 0;
    for (int k = 0; k < 10; ++k)
        bytes += ImageGrid<TLevel>(NMipmapLevelSize(w, k), NMipmapLevelSize(h, k));
    return bytes;
}

} // namespace

uint64_t NLayerGridBytes(int width, int height)
{
    const int w = width, h = height;
    const uint64_t images = ImageGrid<CImageTile1>(w, h) + ImageGrid<CImageTile8>(w, h) +
                            ImageGrid<CImageTile16>(w, h) + ImageGrid<CImageTile32>(w, h) +
                            ImageGrid<CImageTile64>(w, h);
    // The one-bit image's pyramid has 8-bit levels.
    const uint64_t pyramids = PyramidGrid<CImageTile8>(w, h) + PyramidGrid<CImageTile8>(w, h) +
                              PyramidGrid<CImageTile16>(w, h) + PyramidGrid<CImageTile32>(w, h) +
                              PyramidGrid<CImageTile64>(w, h);
    const uint64_t overlay = ImageGrid<CImageTile32>(w, h) + PyramidGrid<CImageTile32>(w, h);
    const uint64_t copies = w > 0 && h > 0
                                ? uint64_t((int64_t(w) + 127) / 128) * uint64_t((int64_t(h) + 127) / 128) *
                                      sizeof(CDirtyRect::DirtyInfo)
                                : 0;
    return sizeof(CDovidLayer) + images + pyramids + overlay + copies;
}

uint64_t NMaskGridBytes(int width, int height)
{
    return ImageGrid<CImageTile16>(width, height) + PyramidGrid<CImageTile16>(width, height);
}

} // namespace vesk
