// Block reductions of the fast pyramid rebuilds: a whole 128 x 128 source tile halves into one 64 x 64
// quadrant of a level tile, working on raw tile memory with fixed strides.
#pragma once

#include <cstdint>

#include "vesk/mipmap.h"
#include "vesk/pixel.h"
#include "vesk/rect.h"
#include "vesk/tile_image.h"

namespace vesk {

class CMipmapBoost
{
public:
    static constexpr int kBlock = 128;
    static constexpr int kQuad = 64;

    // src is a full 128 x 128 block (rows 128 pixels apart) or null, in which case every pixel of the
    // quadrant becomes fill unchanged. dst is a 64 x 64 quadrant inside a 128 x 128 tile. Nothing is
    // checked: callers pass valid, whole blocks.
    static void BltMipmap(const TBpp8* src, TBpp8* dst, TBpp8 fill);
    static void BltMipmap(const TBpp16* src, TBpp16* dst, TBpp16 fill);
    static void BltMipmap(const TBpp32* src, TBpp32* dst, TBpp32 fill);
    static void BltMipmap(const TBpp64* src, TBpp64* dst, TBpp64 fill);

    // The same with colour channels averaged through a to-linear table and back through a from-linear
    // table; alpha never goes through them. Byte tables have 256 entries, 64-bit tables 65536.
    static void BltMipmapGamma(const TBpp8* src, TBpp8* dst, TBpp8 fill, const uint8_t* toLinear,
                               const uint8_t* fromLinear);
    static void BltMipmapGamma(const TBpp16* src, TBpp16* dst, TBpp16 fill, const uint64_t* toLinear,
                               const uint64_t* fromLinear);
    static void BltMipmapGamma(const TBpp32* src, TBpp32* dst, TBpp32 fill, const uint8_t* toLinear,
                               const uint8_t* fromLinear);
    static void BltMipmapGamma(const TBpp64* src, TBpp64* dst, TBpp64 fill, const uint64_t* toLinear,
                               const uint64_t* fromLinear);

    // The single output pixels of the plain kernels, from the block's four pixels.
    static TBpp32 Reduce(const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11);
    static TBpp64 Reduce(const TBpp64& p00, const TBpp64& p01, const TBpp64& p10, const TBpp64& p11);

    // Reduces every source tile of the tile rectangle (in source tiles) into its quadrant of dst. Source
    // tiles beyond the source count as uniform 0. A uniform-0 source tile allocates nothing where its level
    // tile is absent with value 0; over an absent level tile of another value it allocates the tile and
    // zeroes the quadrant, so no stale level pixels survive.
    static void Update(CImageTile8* dst, const CImageTile8* src, const NRECT* rect);
    static void Update(CImageTile16* dst, const CImageTile16* src, const NRECT* rect);
    static void Update(CImageTile32* dst, const CImageTile32* src, const NRECT* rect);
    static void Update(CImageTile64* dst, const CImageTile64* src, const NRECT* rect);

    // Rebuilds the levels over a rectangle given in source pixels, level 0 to 9, each from the level
    // above. Every level pixel that the rectangle touches is rewritten from whole source tiles; the rest
    // of each level is left as it is. Stops at the first missing image.
    static void Update(CMipmapTile8& pyramid, int x, int y, int width, int height);
    static void Update(CMipmapTile32& pyramid, int x, int y, int width, int height);
    static void Update(CMipmapTile64& pyramid, int x, int y, int width, int height);
};

} // namespace vesk
