// Block reductions of the fast pyramid rebuilds: a whole 128 x 128 source tile halves into one 64 x 64
// quadrant of a level tile, working on raw tile memory with fixed strides.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vesk/core/pixel.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/tile_image.h"
#include "vesk/mipmap/mipmap.h"
#include "vesk/runtime/future.h"

namespace vesk {

// How much of one 128 x 128 source block and of the 64 x 64 level quadrant it reduces into lie inside
// their images: the block's columns and rows inside the image above (0 to 128) and the quadrant's inside
// the level (0 to 64). Edge tiles hold pixels beyond their image; no reduction reads or keeps them.
struct TMipmapEdge
{
    int aboveWidth = 128;
    int aboveHeight = 128;
    int levelWidth = 64;
    int levelHeight = 64;

    // Every quadrant pixel lies inside the level and reduces a block wholly inside the image above.
    bool Inner() const
    {
        return levelWidth == 64 && levelHeight == 64 && aboveWidth == 128 && aboveHeight == 128;
    }
};

// The edge of source tile (c, r) of the image above reducing into its quadrant of the level.
template <class TAbove, class TLevel>
TMipmapEdge NMipmapQuadrantEdge(const TAbove& above, const TLevel& level, int c, int r)
{
    const auto inside = [](int size, int64_t from, int span) {
        return int(std::clamp<int64_t>(int64_t(size) - from, 0, span));
    };
    return TMipmapEdge{inside(above.width, int64_t(c) * 128, 128),
                       inside(above.height, int64_t(r) * 128, 128), inside(level.width, int64_t(c) * 64, 64),
                       inside(level.height, int64_t(r) * 64, 64)};
}

// The one edge rule of every pyramid path, applied after a quadrant was written as if its block lay wholly
// inside both images: quadrant pixels outside the level become 0, and those whose 2x2 block reaches past
// the image above are reduced again with the pixels beyond read as 0. read(sx, sy) gives block pixel
// (sx, sy) inside the image above; reduce(p00, p01, p10, p11) is the path's rule for one block (p01 the
// right neighbour, p10 the one below). dst is the quadrant's first pixel, rows 128 pixels apart.
template <class P, class TRead, class TReduce>
void NMipmapFixEdge(P* dst, const TMipmapEdge& e, TRead&& read, TReduce&& reduce)
{
    if (e.Inner()) return;
    using PA = decltype(read(0, 0));
    const auto at = [&](int sx, int sy) {
        return sx < e.aboveWidth && sy < e.aboveHeight ? read(sx, sy) : PA{};
    };
    const int innerWidth = std::min(e.levelWidth, e.aboveWidth >> 1);
    const int innerHeight = std::min(e.levelHeight, e.aboveHeight >> 1);
    for (int y = 0; y < 64; ++y) {
        P* d = dst + size_t(y) * 128;
        const int from = y < innerHeight ? innerWidth : 0;
        const int to = y < e.levelHeight ? e.levelWidth : 0;
        for (int x = from; x < to; ++x)
            d[x] = reduce(at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1),
                          at(2 * x + 1, 2 * y + 1));
        for (int x = std::max(from, to); x < 64; ++x)
            d[x] = P{};
    }
}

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
    // The same for a block that may lie partly beyond the image above or a quadrant partly beyond the
    // level: the kernel, then the edge rule of NMipmapFixEdge (0 beyond either image). Every block
    // rebuild writes its quadrants through these.
    static void BltMipmapEdge(const TBpp8* src, TBpp8* dst, TBpp8 fill, const TMipmapEdge& edge);
    static void BltMipmapEdge(const TBpp16* src, TBpp16* dst, TBpp16 fill, const TMipmapEdge& edge);
    static void BltMipmapEdge(const TBpp32* src, TBpp32* dst, TBpp32 fill, const TMipmapEdge& edge);
    static void BltMipmapEdge(const TBpp64* src, TBpp64* dst, TBpp64 fill, const TMipmapEdge& edge);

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

    // Reduces every source tile of the tile rectangle (in source tiles) into its quadrant of dst, pixels
    // beyond either image read and written as 0. Source tiles beyond the source count as uniform 0; a
    // quadrant beyond the level is never written. A uniform-0 source tile allocates nothing where its
    // level tile is absent with value 0; over an absent level tile of another value it allocates the tile
    // and zeroes the quadrant, so no stale level pixels survive. A level tile that a zeroed quadrant leaves
    // showing only zeros is dropped back to absent.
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

// The one walk of every rectangle tile step, sequential or parallel: calls f(block, fill, c, r, edge) for
// each source tile (c, r) of the tile rectangle whose level quadrant must be written; block is the tile's
// pixel (0, 0) or null for an absent tile, whose uniform value is fill, and edge tells how much of block
// and quadrant lies inside their images. Tiles beyond the image above count as uniform 0. A source tile
// whose quadrant lies outside the level is left out whatever it holds: nothing reads a level beyond its
// size. A uniform-0 source is also left out where the level tile is absent with value 0 and so already
// shows it; over an absent level tile of another value it is kept, so the quadrant is cleared and no
// stale level pixels survive a collapsed flat fill. Reads only: no edit count moves.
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
            if (int64_t(c) * kQ >= level->width || int64_t(r) * kQ >= level->height ||
                !level->InGrid(c / 2, r / 2))
                continue;
            P fill{};
            const P* block = nullptr;
            if (int64_t(c) * kB < above->width && int64_t(r) * kB < above->height && above->InGrid(c, r)) {
                if (const auto* tile = above->GetTile(c, r, &fill)) block = tile->PixelAddress(0, 0);
            }
            if (!block && std::memcmp(&fill, &zero, sizeof(P)) == 0) {
                P uniform{};
                if (!level->GetTile(c / 2, r / 2, &uniform) && std::memcmp(&uniform, &zero, sizeof(P)) == 0)
                    continue;
            }
            f(block, fill, c, r, NMipmapQuadrantEdge(*above, *level, c, r));
        }
    }
}

// Drops level tile (c, r) back to absent (value 0) when every pixel it shows inside the level is 0, as a
// zeroed quadrant can leave it after an erase; what it holds beyond the level does not count.
template <class TLevel> void NMipmapDropZeroTile(TLevel* level, int c, int r)
{
    using P = typename TLevel::P;
    P uniform{};
    const auto* tile = static_cast<const TLevel*>(level)->GetTile(c, r, &uniform);
    if (!tile) return;
    const int width = int(std::clamp<int64_t>(int64_t(level->width) - int64_t(c) * 128, 0, 128));
    const int height = int(std::clamp<int64_t>(int64_t(level->height) - int64_t(r) * 128, 0, 128));
    const size_t bytes = size_t(width) * sizeof(P);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const unsigned char*>(tile->PixelAddress(0, y));
        // Eight bytes at a time: a level tile of sparse line art is mostly zeros, read to its last row.
        uint64_t any = 0;
        size_t b = 0;
        for (; b + 8 <= bytes; b += 8) {
            uint64_t word;
            std::memcpy(&word, row + b, 8);
            any |= word;
        }
        for (; b < bytes; ++b)
            any |= row[b];
        if (any) return;
    }
    level->FreeTile(c, r);
}

} // namespace vesk
