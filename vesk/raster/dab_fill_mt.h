// One round dab drawn into a 128-pixel tile image tile by tile, the tiles that need pixel work spread over
// the task runner's workers. Each tile of the dab's box is classified on the calling thread: left alone,
// collapsed into a uniform tile without allocating pixels, or queued for CFillCircleTiledUtil::Fill
// (FillFresh for a tile the call creates).
//
// A covered tile is collapsed only when filling it pixel by pixel would leave the prepared colour (the
// request colour with its alpha scaled by the opacity) on every pixel: the prepared colour is opaque, or
// the tile is absent with the value 0; and nothing varies across the tile or depends on what is there
// (no mask, pattern, keep-alpha, dither, maximum, mixing, smudge source or warp).
//
// The mask is read at canvas position + mask offset. When the offset is a whole number of tiles, mask
// tiles pair with destination tiles, so absent mask tiles are taken by their value: 0 leaves the tile
// alone, 255 counts as no mask. Any other offset gathers the shifted mask into a private 128 x 128 copy
// per tile, pixel for pixel, so paint on a layer with an unaligned offset stays inside the selection.
//
// Threads. Tiles are created (and their counts advanced) on the calling thread before any worker starts,
// a new tile without its pixels filled (or, when it starts as zeros, on a block cleared in advance); a
// worker fills a new unfilled tile with its former uniform value and then paints it, writing the pixels of
// its own tile only and reading the request, the density table, the mask tiles and the pattern. The result
// is the same bit for bit whether the tiles run inline or on workers.
#pragma once

#include <cstdint>

#include "vesk/raster/dab_fill.h"
#include "vesk/raster/dab_fill_tiled.h"

namespace vesk {

// How one call runs, and what it did; for tests and measurements. The plain entries use the defaults.
struct TFillCircleTiledRun
{
    int parallelFrom = 16; // queued tiles from which the workers take the tiles
    // Pixels to visit (over two tiles or more) from which the workers take the tiles however few they are.
    int64_t parallelArea = 32768;
    int64_t areaPerWorker = 32768; // pixels to visit per worker asked for (two at least), the caller included
    bool collapse = true;          // false: covered tiles are queued instead of collapsed
    bool plain = false;    // true: new tiles are filled when created, every tile painted pixel by pixel
    int queued = 0;        // out: tiles queued for pixel work
    bool parallel = false; // out: the queue went to the workers
    int workers = 0;       // out: the most workers the queue could go to, the caller included
};

// False, with nothing changed, for a missing request or image, a radius of 0 or less, a box outside the
// image or a density table that could not be built; true otherwise. A tile that cannot be created is
// skipped. Members for 64-bit colour, 16-bit and 8-bit tile images.
#define VESK_DAB_FILL_TILED_MT(P, I)                                                                         \
    bool FillCircleTiled_MT(const CCircleInfo<P>* info, CImageTile<I, 128>* image, const CCirclePos& pos,    \
                            const CMaskTexture<CImageTile8>& mask, TFillCircleTiledRun* run = nullptr);
VESK_DAB_FILL_TILED_MT(TBpp64, CImage64)
VESK_DAB_FILL_TILED_MT(TBpp16, CImage16)
VESK_DAB_FILL_TILED_MT(TBpp8, CImage8)
#undef VESK_DAB_FILL_TILED_MT

// The task entry of one queued tile: the task's record names the request, the tile and its parameters.
template <class TImage> class CFillCircleTiledThread
{
public:
    static void Func(void* task);
};

} // namespace vesk
