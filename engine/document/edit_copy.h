// One tile of an edit copy brought up to date: shared by the document's whole copies and by the commands
// that fill the copy from their own tile tasks while each tile is still in the cache of its worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vesk/image/tile_image.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {

class CDovidEngine;

// As UpdateCopy, except that kept (one entry per tile of the active layer's image, row-major) marks the
// tiles whose copy already holds what the layer holds now: those are left as they are. A copy of another
// size than the layer's image, or a kept list of another length, is copied whole.
void NUpdateCopyKeeping(CDovidEngine& e, const std::vector<uint8_t>* kept);

// Tile (c, r) of the copy made what CopyTile makes it, with the same counts, except that a new tile is not
// filled first: the copy overwrites all of it. The copy has the source's grid. Tasks that own disjoint
// tiles may copy their own tiles side by side. False when a tile's memory was refused.
template <class TImage> bool NCopyTileUnfilled(TImage& copy, const TImage& source, int c, int r)
{
    using T = typename TImage::TTile;
    typename TImage::P v = source.defaultColor;
    const T* s = source.GetTile(c, r, &v);
    if (!s) {
        copy.SetTileColor(c, r, v);
        return true;
    }
    const size_t i = size_t(r) * size_t(copy.cols) + size_t(c);
    T* t = NAllocTileNoFill(copy, c, r);
    copy.tileColors[i] = v;
    if (!t) return false;
    {
        CImageLockPixelGuard<const T> sg(s);
        CImageLockPixelGuard<T> tg(t);
        for (int y = 0; y < TImage::kTile; ++y)
            std::memcpy(tile_detail::TileRow(t, y), tile_detail::TileRow(s, y), TImage::kRunBytes);
    }
    copy.editCounts.at(i) += 1;
    return true;
}

} // namespace vesk
