// What a page store holds of each tile of one image, in grid order: the edit count written (or read) and
// the bytes its entry took (compressed length + 16; 0 when never written). A tile needs saving when its edit
// count differs from its saved one. A layer keeps the marks of the store it is attached to beside its image
// and its mask; a save gathers new marks apart and they replace these only once its commit succeeded, so a
// failed save never makes a later one skip a tile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {

struct CTileSaveMarks
{
    std::vector<uint64_t> savedRevision;
    std::vector<uint64_t> savedSize;

    // Sized to tileCount tiles, every tile unsaved.
    void Reset(size_t tileCount)
    {
        savedRevision.assign(tileCount, 0);
        savedSize.assign(tileCount, 0);
    }
    // Sized to the tiles of an image handle that tells its TileCount.
    template <class Image> void Reset(const Image& image) { Reset(size_t(image.TileCount())); }
    bool Covers(int tileCount) const
    {
        return savedRevision.size() == size_t(tileCount) && savedSize.size() == size_t(tileCount);
    }
    void Clear()
    {
        savedRevision.clear();
        savedSize.clear();
    }
};

} // namespace vesk
