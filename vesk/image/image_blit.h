// Compositing of a rectangle of one whole image onto another through a request: plain onto plain, tile
// onto plain (optionally cut by a list of 16-bit masks), plain onto tile, and the whole-image copy of a
// deep image into a deep tile image. Every form runs the shared row loop of tile_blit.h, so clipping,
// the kernel chosen once per call, row skipping, locking and the dirty rectangle behave as in the tile
// image's own blits.
//
// The rectangle (srcX, srcY, width, height) of src is composited with its top-left pixel at (dstX, dstY)
// of dst. True when it was composited (also when every row was skipped because an empty source row
// cannot change the destination under the request's kernel). False when nothing overlaps, when the
// request's thread lies outside -1 to 15 or a tile image has no row-cache line for it, when source and
// destination are one image, or when a destination tile could not be allocated (its run is then lost,
// the rest is written); in the first three cases nothing is locked, composited or recorded.
//
// The request's x and y are left at the last composited row; its dirty rectangle grows by every
// composited row (x from dstX to dstX + width + 1) and is never cleared here. A tile image's row-cache
// line `thread` (-1 meaning 0) is scratch for the call: two calls that run at the same time on one tile
// image use different threads, and calls onto one tile destination write disjoint bands of 128 rows.
#pragma once

#include <vector>

#include "vesk/blend/blt_info.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// One mask that cuts a tile-image source: the value that applies to source pixel (x, y) is the pixel
// (x + ofsX, y + ofsY) of image, a 16-bit amount to remove (0 keeps the pixel, 65535 removes it). An entry
// without an image is ignored; pixels beyond the mask are not cut.
struct TBltRectMask
{
    const CImageTile<CImage16, 128>* image = nullptr;
    int ofsX = 0;
    int ofsY = 0;
};

// Plain onto plain.
bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dstX, int dstY, const CImage64* src, int srcX, int srcY,
         int width, int height);
bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dstX, int dstY, const CImage8* src, int srcX, int srcY,
         int width, int height);
bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dstX, int dstY, const CImage16* src, int srcX, int srcY,
         int width, int height);
bool Blt(CBltInfo<TBpp8>* info, CImage8* dst, int dstX, int dstY, const CImage32* src, int srcX, int srcY,
         int width, int height);
bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dstX, int dstY, const CImage32* src, int srcX, int srcY,
         int width, int height);
bool Blt(CBltInfo<TBpp64>* info, CImage64* dst, int dstX, int dstY, const CImage64* src, int srcX, int srcY,
         int width, int height);

// Tile onto plain. The masks, applied in their order, cut only the staged copy of each source row (the
// alpha of colour pixels, the value of single-channel ones; a one-bit pixel is cleared where the mask
// value is at least 32768); the source image is not changed. Every source depth N onto each colour depth
// D, and 8 bits onto 8:
//   Blt(CBltInfo<TBppD>*, CImageD* dst, int dstX, int dstY, const CImageTileN* src, int srcX, int srcY,
//       int width, int height, const std::vector<TBltRectMask>* masks = nullptr)
#define VESK_IMAGE_BLT_TILE(PD, ID, IS)                                                                      \
    bool Blt(CBltInfo<PD>* info, ID* dst, int dstX, int dstY, const CImageTile<IS>* src, int srcX, int srcY, \
             int width, int height, const std::vector<TBltRectMask>* masks = nullptr);
#define VESK_IMAGE_BLT_TILE_ONTO32(n, P, I) VESK_IMAGE_BLT_TILE(TBpp32, CImage32, I)
#define VESK_IMAGE_BLT_TILE_ONTO64(n, P, I) VESK_IMAGE_BLT_TILE(TBpp64, CImage64, I)
VESK_FOR_EACH_DEPTH(VESK_IMAGE_BLT_TILE_ONTO32)
VESK_FOR_EACH_DEPTH(VESK_IMAGE_BLT_TILE_ONTO64)
VESK_IMAGE_BLT_TILE(TBpp8, CImage8, CImage8)
#undef VESK_IMAGE_BLT_TILE_ONTO64
#undef VESK_IMAGE_BLT_TILE_ONTO32
#undef VESK_IMAGE_BLT_TILE

// Plain onto tile; absent tiles are created where a row writes into them (all-zero runs onto absent zero
// tiles excepted).
bool Blt(CBltInfo<TBpp64>* info, CImageTile64* dst, int dstX, int dstY, const CImage64* src, int srcX,
         int srcY, int width, int height);
bool Blt(CBltInfo<TBpp8>* info, CImageTile8* dst, int dstX, int dstY, const CImage32* src, int srcX, int srcY,
         int width, int height);

// dst becomes an exact copy of src: it takes src's size (all tiles absent first) and every 128-pixel run
// that is not all zero is written; all-zero runs leave their tiles absent. Through row-cache line 0, so
// dst must not be in use by another blit. False when dst could not take the size or a tile could not be
// allocated.
bool Blt(CImageTile64* dst, const CImage64* src);

} // namespace vesk
