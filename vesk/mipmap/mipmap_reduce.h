// Block reductions of the fast pyramid rebuilds: a whole 128 x 128 source tile halves into one 64 x 64
// quadrant of a level tile, working on raw tile memory with fixed strides.
#pragma once

#include <cstdint>
#include <cstring>

#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/runtime/future.h"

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
    // of each level is left as it is. Stops at the first missing image. The 16-bit pyramid takes the
    // pixel-exact rectangle update instead.
    static void Update(CMipmapTile8& pyramid, int x, int y, int width, int height);
    static void Update(CMipmapTile16& pyramid, int x, int y, int width, int height);
    static void Update(CMipmapTile32& pyramid, int x, int y, int width, int height);
    static void Update(CMipmapTile64& pyramid, int x, int y, int width, int height);

    // Whole-pyramid rebuilds: resize (which empties every level), then level 0 to 9, each destination tile
    // from its four source tiles. Steps whose image above is narrower or lower than 128 pixels go to the
    // pixel-exact level step. The one-bit pyramid reduces to coverage 0, 64, 128, 192 or 255 at level 0
    // and does nothing without a source. The looping pyramid takes absent source tiles as 0 whatever
    // their uniform value.
    static void Update(CMipmapTile1& pyramid);
    static void Update(CMipmapTile8& pyramid);
    static void Update(CMipmapTileLoop8& pyramid);

    // Rebuilds the levels over a rectangle in source pixels with one job per source tile. Synchronous:
    // done on return (levels under 16 tiles on this thread, larger ones on the task runner) and the
    // future holds true. Asynchronous: returns at once with a chain of futures that rebuilds level after
    // level on the CPU pool and resolves to true after the last one; the owner leaves the pyramid and its
    // source alone until then. A failure other than FException (memory) fails the future with
    // kMipmapUpdateFailed.
    static Future<bool> UpdateParallelCommon(CMipmapTile8& pyramid, int x, int y, int width, int height,
                                             bool async);
    static Future<bool> UpdateParallelCommon(CMipmapTile16& pyramid, int x, int y, int width, int height,
                                             bool async);
    static Future<bool> UpdateParallelCommon(CMipmapTile32& pyramid, int x, int y, int width, int height,
                                             bool async);
    static Future<bool> UpdateParallelCommon(CMipmapTile64& pyramid, int x, int y, int width, int height,
                                             bool async);
};

// The one walk of every rectangle tile step, sequential or parallel: calls f(block, fill, c, r) for each
// source tile (c, r) of the tile rectangle whose level quadrant must be written; block is the tile's pixel
// (0, 0) or null for an absent tile, whose uniform value is fill. Tiles beyond the image above count as
// uniform 0. A uniform-0 source is left out only where its quadrant lies outside the level, or where the
// level tile is absent with value 0 and so already shows it; over an absent level tile of another value
// it is kept, so the quadrant is cleared and no stale level pixels survive a collapsed flat fill. Reads
// only: no edit count moves.
template <class TImage, class F>
void NForEachMipmapQuadrant(const NRECT& rect, const TImage* above, const TImage* level, F&& f)
{
    using P = typename TImage::P;
    constexpr int kB = CMipmapBoost::kBlock;
    constexpr int kQ = CMipmapBoost::kQuad;
    if (!above || !level || rect.width <= 0 || rect.height <= 0) return;
    const P zero{};
    for (int64_t i = rect.y; i < int64_t(rect.y) + rect.height; ++i) {
        for (int64_t j = rect.x; j < int64_t(rect.x) + rect.width; ++j) {
            // Negative or huge positions have neither a source tile nor a level quadrant.
            if (j < 0 || i < 0 || j > INT32_MAX / kB || i > INT32_MAX / kB) continue;
            const int c = int(j);
            const int r = int(i);
            P fill{};
            const P* block = nullptr;
            if (int64_t(c) * kB < above->width && int64_t(r) * kB < above->height && above->InGrid(c, r)) {
                if (const auto* tile = above->GetTile(c, r, &fill)) block = tile->PixelAddress(0, 0);
            }
            if (!block && std::memcmp(&fill, &zero, sizeof(P)) == 0) {
                if (int64_t(c) * kQ >= level->width || int64_t(r) * kQ >= level->height ||
                    !level->InGrid(c / 2, r / 2))
                    continue;
                P uniform{};
                if (!level->GetTile(c / 2, r / 2, &uniform) && std::memcmp(&uniform, &zero, sizeof(P)) == 0)
                    continue;
            }
            f(block, fill, c, r);
        }
    }
}

} // namespace vesk
