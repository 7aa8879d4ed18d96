#include "vesk/mipmap/mipmap.h"

#include "vesk/mipmap/mipmap_reduce.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "vesk/core/bits.h"
#include "vesk/image/tile_image_ops.h"

namespace vesk {

namespace {

// Holds the pixel locks of one step's two images, released on every way out.
template <class TA, class TB> class CStepLock
{
public:
    CStepLock(const TA* a, const TB* b) : a(a), b(b)
    {
        a->LockPixel();
        b->LockPixel();
    }
    ~CStepLock()
    {
        b->UnlockPixel();
        a->UnlockPixel();
    }
    CStepLock(const CStepLock&) = delete;
    CStepLock& operator=(const CStepLock&) = delete;

private:
    const TA* a;
    const TB* b;
};

template <class TPyramid> void UpdateRect(TPyramid& pyramid, int x, int y, int width, int height)
{
    if (!pyramid.source) return;
    NRECT clipped;
    if (!NMipmapClipRect(x, y, width, height, pyramid.source->width, pyramid.source->height, &clipped))
        return;
    for (int k = 0; k < 10; ++k) {
        const auto* above = k == 0 ? pyramid.source : pyramid.levels[k - 1];
        auto* level = pyramid.levels[k];
        if (!above || !level) return;
        CStepLock lock(above, level);
        const NRECT tiles = NMipmapStepTiles(clipped, k);
        CMipmapBoost::Update(level, above, &tiles);
    }
}

bool IsZeroValue(TBpp8 v)
{
    return v == 0;
}

bool IsZeroValue(TBpp1 v)
{
    return v.v == 0;
}

// The level value of an absent one-bit source tile: full or no coverage.
TBpp8 QuadrantFill(TBpp1 v)
{
    return (v.v & 1) ? TBpp8(255) : TBpp8(0);
}

// 2x2 coverage of a one-bit tile into a quadrant: each byte pair of two rows gives four level pixels from
// its bit pairs, 64 per set pixel and 255 for all four.
void ReduceCoverage(const CImage1* tile, TBpp8* dst)
{
    const int32_t* count2 = BitFlags() + CBitFlags::kCount2;
    for (int y = 0; y < CMipmapBoost::kQuad; ++y) {
        const TBpp1* r0 = tile->PixelAddressY(2 * y);
        const TBpp1* r1 = tile->PixelAddressY(2 * y + 1);
        TBpp8* d = dst + size_t(y) * CMipmapBoost::kBlock;
        for (int b = 0; b < CMipmapBoost::kBlock / 8; ++b) {
            const unsigned a = r0[b].v;
            const unsigned c = r1[b].v;
            for (int pair = 0; pair < 4; ++pair) {
                const int n = count2[(a >> (2 * pair)) & 3] + count2[(c >> (2 * pair)) & 3];
                d[4 * b + pair] = n == 4 ? TBpp8(255) : TBpp8(64 * n);
            }
        }
    }
}

TBpp8 Coverage(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const int n = a + b + c + d;
    return n == 4 ? TBpp8(255) : TBpp8(64 * n);
}

void ReduceBlock(const CImage8* tile, TBpp8 fill, TBpp8* dst, const TMipmapEdge& edge)
{
    CMipmapBoost::BltMipmapEdge(tile ? tile->PixelAddress(0, 0) : nullptr, dst, fill, edge);
}

void ReduceBlock(const CImage1* tile, TBpp1 fill, TBpp8* dst, const TMipmapEdge& edge)
{
    if (edge.levelWidth > 0 && edge.levelHeight > 0) {
        if (tile)
            ReduceCoverage(tile, dst);
        else
            CMipmapBoost::BltMipmap(nullptr, dst, QuadrantFill(fill));
    }
    const auto read = [tile, fill](int sx, int sy) -> uint8_t {
        return tile ? (tile->PixelAddressY(sy)[sx >> 3].v >> (sx & 7)) & 1 : fill.v & 1;
    };
    NMipmapFixEdge(dst, edge, read, Coverage);
}

// One large step of a whole rebuild: every level tile from its four source tiles. A level tile with no
// source content under the quadrants inside the level is made uniform 0; otherwise each quadrant inside
// the level is reduced from its tile or filled with the absent tile's value (0 for the looping pyramid,
// which ignores uniform values), pixels beyond either image read and written as 0.
template <class TAbove> void WholeStep(CImageTile8* level, const TAbove* above, bool loop)
{
    constexpr int kQ = CMipmapBoost::kQuad;
    for (int i = 0; i < level->rows; ++i) {
        for (int j = 0; j < level->cols; ++j) {
            const typename TAbove::TTile* tiles[4];
            typename TAbove::P values[4];
            bool inside[4];
            bool content = false;
            for (int q = 0; q < 4; ++q) {
                const int c = 2 * j + (q & 1), r = 2 * i + (q >> 1);
                values[q] = typename TAbove::P{};
                // Outside the grid GetTile gives no tile and the default value.
                tiles[q] = above->GetTile(c, r, &values[q]);
                if (loop && !tiles[q]) values[q] = typename TAbove::P{};
                inside[q] = int64_t(c) * kQ < level->width && int64_t(r) * kQ < level->height;
                content = content || (inside[q] && (tiles[q] || !IsZeroValue(values[q])));
            }
            if (!content) {
                level->SetTileColor(j, i, level->defaultColor);
                continue;
            }
            // Every quadrant is written below, so the tile is not filled first.
            CImage8* tile = NAllocTileNoFill(*level, j, i);
            if (!tile) continue;
            for (int q = 0; q < 4; ++q) {
                TBpp8* dst = tile->PixelAddress((q & 1) * kQ, (q >> 1) * kQ);
                if (!inside[q]) {
                    // Nothing reads a level beyond its size; kept 0 so that flat tiles collapse.
                    CMipmapBoost::BltMipmap(nullptr, dst, TBpp8(0));
                    continue;
                }
                const auto edge = NMipmapQuadrantEdge(*above, *level, 2 * j + (q & 1), 2 * i + (q >> 1));
                ReduceBlock(tiles[q], values[q], dst, edge);
            }
        }
    }
}

// The image a step reduces: the source for step 0 of the 8-bit pyramids, level k - 1 otherwise.
template <class TPyramid> const CImageTile8* StepSource(const TPyramid& pyramid, int k)
{
    if constexpr (std::is_same_v<decltype(pyramid.source), const CImageTile8*>) {
        if (k == 0) return pyramid.source;
    }
    return k == 0 ? nullptr : pyramid.levels[k - 1];
}

// Steps first to 9 of the 8-bit whole rebuilds; small steps go to the pixel-exact level step while the
// pyramid has a source. A step without its image above is skipped.
template <class TPyramid> void WholeSteps8(TPyramid& pyramid, int first, bool loop)
{
    for (int k = first; k < 10; ++k) {
        const CImageTile8* above = StepSource(pyramid, k);
        CImageTile8* level = pyramid.levels[k];
        if (!above || !level) continue;
        CStepLock lock(above, level);
        if (above->width > 127 && above->height > 127)
            WholeStep(level, above, loop);
        else if (pyramid.source)
            TPyramid::UpdateLevel(level, above);
    }
}

// size·2^-(k+1) as a double product truncated toward zero.
int HalvedSize(int size, int k)
{
    return int(std::trunc(double(size) * std::ldexp(1.0, -(k + 1))));
}

} // namespace

bool NMipmapClipRect(int x, int y, int width, int height, int sourceWidth, int sourceHeight, NRECT* out)
{
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, sourceWidth);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, sourceHeight);
    if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return false;
    *out = NRECT(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
    return true;
}

NRECT NMipmapStepTiles(const NRECT& clipped, int k)
{
    // In 64 bits: the widened right edge of a rectangle near the largest image may pass INT32_MAX.
    const int64_t u = int64_t(2) << k;
    const auto down = [](int64_t v, int64_t n) { return v >= 0 ? v / n : -((-v + n - 1) / n); };
    const auto up = [&](int64_t v, int64_t n) { return -down(-v, n); };
    const int64_t x0 = down(2 * down(clipped.x, u), 128);
    const int64_t y0 = down(2 * down(clipped.y, u), 128);
    const int64_t x1 = up(2 * up(int64_t(clipped.x) + clipped.width, u), 128);
    const int64_t y1 = up(2 * up(int64_t(clipped.y) + clipped.height, u), 128);
    return NRECT(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

int NMipmapLevelSize(int size, int k)
{
    int n = HalvedSize(size, k);
    if (n & 1) ++n;
    return n < 2 ? 1 : n;
}

int NMipmapLoopLevelSize(int size, int k)
{
    const int n = HalvedSize(size, k) & ~1;
    return n < 2 ? 1 : n;
}

int GetMipmapLevel(int targetWidth, int targetHeight, double sourceWidth, double sourceHeight)
{
    double w = sourceWidth * 0.5;
    double h = sourceHeight * 0.5;
    for (int c = 0; c < 10; ++c) {
        if (w <= targetWidth && h <= targetHeight) return c;
        w *= 0.5;
        h *= 0.5;
    }
    return 10;
}

void CMipmapBoost::Update(CMipmapTile8& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

void CMipmapBoost::Update(CMipmapTile16& pyramid, int x, int y, int width, int height)
{
    pyramid.Update(x, y, width, height, 10);
}

void CMipmapBoost::Update(CMipmapTile32& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

void CMipmapBoost::Update(CMipmapTile64& pyramid, int x, int y, int width, int height)
{
    UpdateRect(pyramid, x, y, width, height);
}

void CMipmapBoost::Update(CMipmapTile8& pyramid)
{
    pyramid.Resize();
    WholeSteps8(pyramid, 0, false);
}

void CMipmapBoost::Update(CMipmapTileLoop8& pyramid)
{
    pyramid.Resize();
    WholeSteps8(pyramid, 0, true);
}

void CMipmapBoost::Update(CMipmapTile1& pyramid)
{
    if (!pyramid.source) return;
    pyramid.Resize();
    CStepLock lock(pyramid.source, pyramid.levels[0]);
    // Level 0 always walks tiles: the coverage kernel needs no 128-pixel source.
    WholeStep(pyramid.levels[0], pyramid.source, false);
    WholeSteps8(pyramid, 1, false);
}

template class CMipmapTile<CImageTile1, CImageTile8>;
template class CMipmapTile<CImageTile8, CImageTile8>;
template class CMipmapTile<CImageTile16, CImageTile16>;
template class CMipmapTile<CImageTile32, CImageTile32>;
template class CMipmapTile<CImageTile64, CImageTile64>;
template class CMipmapTileLoop<CImageTile8>;
template class CMipmapTileLoop<CImageTile32>;

} // namespace vesk
