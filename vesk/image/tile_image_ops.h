// Whole-tile operations of the tile image: collapsing flat tiles back into uniform ones, the tile-level
// colour tests, the coloured bounds, the region copies between images of one size and the hand-over of
// whole tiles to a new grid. The members are
// declared with the class in tile_image.h; this unit defines them for all five depths.
//
// Coloured: a value is coloured when its whole value is not zero, so a fully transparent colour whose
// colour channels are not zero counts as coloured. At tile level a present tile counts as coloured
// whatever its pixels hold.
#pragma once

#include "vesk/image/tile_image.h"

namespace vesk {

inline bool NIsColored(TBpp1 v)
{
    return (v.v & 1) != 0;
}
inline bool NIsColored(TBpp8 v)
{
    return v != 0;
}
inline bool NIsColored(TBpp16 v)
{
    return v != 0;
}
inline bool NIsColored(TBpp32 v)
{
    return v.Word() != 0;
}
inline bool NIsColored(TBpp64 v)
{
    return v.Word() != 0;
}

// As image.AllocTile(c, r), with the same counts and locking, but a new tile's pixels are left as
// allocated instead of being filled with the tile's uniform value: only for a caller that overwrites every
// pixel of the tile before anything reads it (a decoder writing whole tiles). A present tile is handed
// back as it is. With zeroed given, a new tile takes a block cleared in advance when one is ready and
// *zeroed tells whether it did (false for a present tile).
template <class T, int kTileSize>
T* NAllocTileNoFill(CImageTile<T, kTileSize>& image, int c, int r, bool* zeroed = nullptr);

// As image.Optimize(), with the tiles shared among the workers (on the calling thread alone when threads
// are off or the image is small): the same tiles collapse and are cleaned. For an image no other thread
// touches meanwhile.
template <class T, int kTileSize> void NOptimizeOnWorkers(CImageTile<T, kTileSize>& image);
// Optimize's step for the one tile (c, r), which records that the tile is done, as Optimize does, so that
// a later Optimize passes over it while its count stands. After NPrepareOptimize it touches that slot
// only: tasks that own disjoint tiles may take their own tiles side by side.
template <class T, int kTileSize> void NPrepareOptimize(CImageTile<T, kTileSize>& image);
template <class T, int kTileSize> void NOptimizeTileCounted(CImageTile<T, kTileSize>& image, int c, int r);

// How a hand-over of whole tiles went.
enum class TTileHandOver {
    kNotDone, // nothing changed: the tiles could not be handed over (the caller copies instead)
    kDone,
    kRefused, // the new size was refused; the image is as it was
};

// Gives the image a grid of width x height in which its tile (c, r) stands at (c + dc, r + dr), without
// copying a pixel (MoveTilesFrom); what lands outside is dropped. resize sizes the image itself to
// width x height (with whatever must be sized along with it) and says whether it could.
template <class TImage, class FResize>
TTileHandOver NHandTilesToNewGrid(TImage& image, int width, int height, int dc, int dr, FResize resize)
{
    TImage temp;
    if (!temp.Resize(width, height) || !temp.MoveTilesFrom(image, dc, dr)) return TTileHandOver::kNotDone;
    if (!resize() || image.width != width || image.height != height) {
        if (!image.MoveTilesFrom(temp, -dc, -dr)) {
            const CBltInfo<typename TImage::P> info(kBltCopy);
            image.Blt(&info, -dc * TImage::kTile, -dr * TImage::kTile, &temp, 0, 0, temp.width, temp.height);
        }
        return TTileHandOver::kRefused;
    }
    image.MoveTilesFrom(temp, 0, 0);
    return TTileHandOver::kDone;
}

} // namespace vesk
