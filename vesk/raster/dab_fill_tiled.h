// The part of one round dab that falls into one 128 x 128 tile, for the tile-parallel dab drivers: they cut
// a dab into tiles, decide per tile whether it is untouched, wholly or partly covered, and call
// CFillCircleTiledUtil::Fill for each tile that needs pixels, from their own worker threads. The deep
// colour member also carries the smudge pick-up from a source image and the liquify displacement update.
//
// Threads. Calls for different tiles touch different pixels; the mask, pattern, source and warp images and
// the airbrush table are only read. The warp field read is the liquify brush's copy of the area, apart
// from the field the workers write.
#pragma once

#include "vesk/core/pixel_traits.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/raster/dab_fill.h"

#include <cstdint>

namespace vesk {

// One tile's request, built by the caller and only read.
struct CFillCircleTiledParam
{
    int originX = 0; // canvas position of the tile's top-left pixel
    int originY = 0;
    CCirclePos pos; // dab centre and radius in canvas coordinates
    NRECT rect;     // pixels of the tile to visit, in tile coordinates
    int full = 0;   // non-zero: the whole tile lies inside the dab
    const uint64_t* table =
        nullptr; // airbrush densities (8-bit scale, 16-bit for 16 and 64 bits); radius above 3
    const CImage8* mask = nullptr; // the mask tile over this tile, or null
    uint8_t maskValue = 255;       // mask value of the whole tile when mask is null
    const CImage8* pattern = nullptr;
    int patternX = 0;
    int patternY = 0;
    int patternMode = 0;     // 0 blend, 1 subtract, 2 multiply; others leave the opacity
    int patternStrength = 0; // 0 ... 255
    // Forces the pixel-by-pixel form (no span composite, no passing over pixels a write cannot change),
    // against which the fast forms of deep tiles are checked.
    bool plain = false;
};

class CFillCircleTiledUtil
{
public:
    // Radius 3 or less: the per-pixel form without a density table.
    static bool UseFloat(double radius) { return radius <= 3; }

    // Every depth N, on a tile CImageN with CCircleInfo<TBppN>:
    //   ApplyAlpha(TBppN c, const CCircleInfo<TBppN>&)
    //     the colour's alpha (or the value of a single channel) scaled by the record's opacity, for a
    //     caller that paints an absent tile as a uniform one;
    //   Fill(const CCircleInfo<TBppN>*, CImageN* tile, const CFillCircleTiledParam&)
    //     a full tile in one call; otherwise radius 50 or more goes to FillLarge, a smaller one to
    //     FillSmall. False for a missing record or tile. The one-bit members change nothing;
    //   FillFresh(const CCircleInfo<TBppN>*, CImageN* tile, const CFillCircleTiledParam&, TBppN uniform)
    //     as Fill on a tile whose pixels were never written (created without its fill): the tile ends as
    //     if it had been filled with uniform first, the large road filling each row as it paints it;
    //   FillSmall(...), same parameters
    //     corner tests and sub-sampled rims on a 1/8-pixel grid around the floored centre;
    //   FillLarge(...), same parameters
    //     the integer disc around the floored centre, its last ring faded with anti-aliasing.
#define VESK_DAB_TILE_FILLS(n, P, I)                                                                         \
    static P ApplyAlpha(P c, const CCircleInfo<P>& info);                                                    \
    static bool Fill(const CCircleInfo<P>* info, I* tile, const CFillCircleTiledParam& param);               \
    static bool FillFresh(const CCircleInfo<P>* info, I* tile, const CFillCircleTiledParam& param,           \
                          P uniform);                                                                        \
    static bool FillSmall(const CCircleInfo<P>* info, I* tile, const CFillCircleTiledParam& param);          \
    static bool FillLarge(const CCircleInfo<P>* info, I* tile, const CFillCircleTiledParam& param);
    VESK_FOR_EACH_DEPTH(VESK_DAB_TILE_FILLS)
#undef VESK_DAB_TILE_FILLS
};

// The liquify update of one displacement pixel dst (two signed 32-bit values, x then y, in 1/65536 pixel)
// at canvas (x, y): it moves towards the displaced position of a sample point chosen by mode (0 pinch in,
// 1 push out, 2 drag along dir, 3 and 4 twirl), read from field. Strength is clamped to 0 ... 100; other
// modes change nothing. dirX and dirY are the normalised direction times 65536.
void WarpPixel(const CImageTile<CImage64, 128>* field, TBpp64* dst, int mode, int x, int cx, int y, int cy,
               int radius, uint32_t a, int strength, int dirX, int dirY);

// Diagnostic: paints the per-tile classification of a dab into a 32-bit tile image (wholly covered tiles
// uniform in the colour, partly covered ones at half its alpha). False when nothing is touched.
bool FillCircleTiled_Test(const CCircleInfo<TBpp32>* info, CImageTile<CImage32, 128>* image,
                          const CCirclePos& pos);

} // namespace vesk
