// The scanline texture mapper: one convex polygon of three or four corners, each with a destination
// position and a texture position, is filled from a source image into a destination image. Every
// destination pixel inside the polygon is mapped back to a source position (stepped in 16.16 fixed point
// along each row), sampled nearest, bilinear or bicubic, and written through TexelSet with its coverage.
//
// One template serves every pair of images the system maps between: same-depth tile images (layer
// transforms), the view's preview pairs into 32-bit tiles and plain 16-bit images, the brush tips (plain
// sources into working tiles) and the tile-parallel program (tile images into the plain image of one tile).
#pragma once

#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/transform/texture_map.h"

namespace vesk {

// Draws the polygon. False, with nothing drawn, when it has fewer than three corners; true otherwise, also
// when nothing fell inside the destination or a corner is not finite (then nothing is drawn). The
// optional coverage image is in destination coordinates (0 outside it); the request's mask is a repeating
// texture in destination coordinates that changes the coverage by the mask step. Source, coverage and
// texture are only read; the destination keeps its size and gains tiles only where a pixel is written.
template <class TDst, class TSrc>
bool Texmap(const CTexmapInfo* info, TDst* dst, const TSrc* src, const CImageTile8* coverage,
            const CTexmapVertex* polygon);

// The same scan conversion over a frame of frameW x frameH destination pixels, drawing only the pixels
// that fall inside dst placed at (originX, originY) of the frame, each written at its position minus the
// origin. Rows, spans and fixed-point coordinates are those of the whole frame, so the pieces drawn into
// the tiles of a frame are exactly what one Texmap call on the frame draws. Texture lookups use frame
// coordinates. No coverage image.
template <class TDst, class TSrc>
bool TexmapPart(const CTexmapInfo* info, TDst* dst, int originX, int originY, int frameW, int frameH,
                const TSrc* src, const CTexmapVertex* polygon);

// clang-format off
#define VESK_TEXMAP_PAIRS(X)                                                                                 \
    X(CImageTile64, CImageTile64) X(CImageTile32, CImageTile32) X(CImageTile16, CImageTile16)                \
    X(CImageTile8, CImageTile8) X(CImageTile1, CImageTile1)                                                  \
    X(CImage16, CImageTile16) X(CImageTile32, CImageTile64) X(CImageTile32, CImageTile8)                     \
    X(CImageTile32, CImageTile1) X(CImageTile32, CImageTile16)                                               \
    X(CImageTile16, CImage8) X(CImageTile8, CImage8) X(CImageTile32, CImage32) X(CImageTile64, CImage32)    \
    X(CImage64, CImageTile64) X(CImage32, CImageTile32) X(CImage8, CImageTile8) X(CImage1, CImageTile1)
// The tile-parallel program's pairs: a tile image into the plain image of one of its destination's tiles;
// and the view's transform preview: every plane into the 32-bit tile image of one view tile, the mask
// plane into a 16-bit one.
#define VESK_TEXMAP_PART_PAIRS(X)                                                                            \
    X(CImage64, CImageTile64) X(CImage32, CImageTile32) X(CImage16, CImageTile16) X(CImage8, CImageTile8)    \
    X(CImage1, CImageTile1) X(CImageTile32, CImageTile64) X(CImageTile32, CImageTile32)                      \
    X(CImageTile32, CImageTile16) X(CImageTile32, CImageTile8) X(CImageTile32, CImageTile1)                  \
    X(CImageTile16, CImageTile16)
// clang-format on

#define VESK_TEXMAP_EXTERN(D, S)                                                                             \
    extern template bool Texmap<D, S>(const CTexmapInfo*, D*, const S*, const CImageTile8*,                  \
                                      const CTexmapVertex*);
#define VESK_TEXMAP_PART_EXTERN(D, S)                                                                        \
    extern template bool TexmapPart<D, S>(const CTexmapInfo*, D*, int, int, int, int, const S*,              \
                                          const CTexmapVertex*);
VESK_TEXMAP_PAIRS(VESK_TEXMAP_EXTERN)
VESK_TEXMAP_PART_PAIRS(VESK_TEXMAP_PART_EXTERN)
#undef VESK_TEXMAP_EXTERN
#undef VESK_TEXMAP_PART_EXTERN

} // namespace vesk
