// What the grids of an empty layer or mask take, known from a size before anything is made: the opens of
// layered documents take it from their memory budget for every layer a file declares, so that a file of
// many large empty layers is refused on its description instead of part way through.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "vesk/mipmap/mipmap.h"

namespace vesk {

// The grid of a tile image of that size with no tile present, as CImageTile::Resize makes it: one block of
// tile pointers and uniform values (one slot at least) and a 64-bit count a tile. 0 for a size it refuses.
template <class TImage> uint64_t NImageGridBytes(int w, int h)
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
template <class TLevel> uint64_t NPyramidGridBytes(int w, int h)
{
    uint64_t bytes = 0;
    for (int k = 0; k < 10; ++k)
        bytes += NImageGridBytes<TLevel>(NMipmapLevelSize(w, k), NMipmapLevelSize(h, k));
    return bytes;
}

// Bytes an empty layer of that size takes as CDovidLayer::Resize makes it, the layer itself included: the
// grids of its five images and their pyramids, of its overlay's image and pyramid, and its copies' map
// (the copies themselves stay unsized until a first edit, the effect's images until an effect is set).
uint64_t NLayerGridBytes(int width, int height);
// Bytes an empty mask of that size takes in its image's and pyramid's grids.
uint64_t NMaskGridBytes(int width, int height);

} // namespace vesk
