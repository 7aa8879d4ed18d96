// The bucket's reference density: the canvas-sized 8-bit image that the gap-closing region finder starts
// from, 255 on every pixel whose reference value differs from the value under the seed by more than the
// tolerance, 0 elsewhere. The reference is the composited canvas or the edited layer (or its mask). The
// comparison family, the density builders and the gap-closing bucket entry points are static members of
// CDovidBucketLeak (declared with the finder in bucket_gap.h, bodies in bucket_reference.cpp); this header
// adds the placement of a layer's image on the canvas grid.
#pragma once

#include "engine/command/bucket_gap.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// The area limit of the canvas pre-flood: above it the whole canvas is compared instead.
constexpr int64_t kBucketPreFloodLimit = 0x400000;

// Places the source's tiles on the destination's grid, shifted by whole tiles: offsetX / 128 columns and
// offsetY / 128 rows, truncated toward zero (a remainder is not applied). The destination keeps its size
// and is emptied first; source tiles shifted outside it are dropped. False when a tile could not be copied
// (the destination then holds what was placed so far).
bool CopyTilesAt(CImageTile64& destination, int offsetX, int offsetY, const CImageTile64& source);
bool CopyTilesAt(CImageTile32& destination, int offsetX, int offsetY, const CImageTile32& source);
bool CopyTilesAt(CImageTile16& destination, int offsetX, int offsetY, const CImageTile16& source);
bool CopyTilesAt(CImageTile8& destination, int offsetX, int offsetY, const CImageTile8& source);
bool CopyTilesAt(CImageTile1& destination, int offsetX, int offsetY, const CImageTile1& source);

} // namespace vesk
