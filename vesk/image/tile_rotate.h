// Exact quarter turns, half turns and flips of tile images of every depth: pixels are permuted, never
// resampled. Canvas rotation turns every layer, mask and selection with them, and vector objects turn
// their cached images.
//
// Each destination tile is built once from the tiles of a copy of the source that it maps from: where all
// of those are absent with one uniform value, the destination tile becomes absent with that value (a
// sparse image stays sparse); otherwise it is allocated once, every pixel written, and its edit count
// advances once for the tile, not once per pixel. Pixels of a written tile that lie beyond the image's
// edge hold the zero pixel.
//
// Failure: when the copy or a destination tile cannot be had, the image is put back as it was (size and
// pixels) and the call returns false. The progress callback gets one step per row of destination tiles;
// its answer is ignored, since a half-turned image is worth nothing.
#pragma once

#include "vesk/core/pixel_traits.h"
#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The kind of turn; pixel (x, y) of a W x H image goes to the position shown.
enum TRotateType : int {
    ROTATE_RIGHT = 0,      // quarter turn clockwise: (H - 1 - y, x), size H x W
    ROTATE_LEFT = 1,       // quarter turn counter-clockwise: (y, W - 1 - x), size H x W
    ROTATE_MIRROR = 2,     // left-right: (W - 1 - x, y)
    ROTATE_UPSIDEDOWN = 3, // top-bottom: (x, H - 1 - y)
    ROTATE_180 = 4,        // half turn: (W - 1 - x, H - 1 - y)
};

// The turn of any kind. work must be another image of the same depth; it receives a copy of the image as
// it was and keeps it afterwards. False for a null or shared image, an unknown kind, or refused memory.
template <class T>
bool RotateTileImage(CImageTile<T>* image, CImageTile<T>* work, TRotateType kind,
                     TProgressCallback callback = nullptr);

// The named entry points of every depth. The kernels (…Tile) take the caller's work image; the others use
// a temporary one of their own.
#define VESK_TILE_ROTATE_DECL(n, P, I)                                                                       \
    bool RotateRight(CImageTile<I>* image, TProgressCallback callback = nullptr);                            \
    bool RotateLeft(CImageTile<I>* image, TProgressCallback callback = nullptr);                             \
    bool RotateMirror(CImageTile<I>* image, TProgressCallback callback = nullptr);                           \
    bool RotateUpsideDown(CImageTile<I>* image, TProgressCallback callback = nullptr);                       \
    bool Rotate180(CImageTile<I>* image, TProgressCallback callback = nullptr);                              \
    bool RotateRightTile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback = nullptr);   \
    bool RotateLeftTile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback = nullptr);    \
    bool Rotate180Tile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback = nullptr);
VESK_FOR_EACH_DEPTH(VESK_TILE_ROTATE_DECL)
#undef VESK_TILE_ROTATE_DECL

} // namespace vesk
