// Pixel-exact pyramid rebuilds: each level pixel is the 2x2 average of the image above, written through
// the tile images' own pixel access. Flat and uniform source tiles cost one quadrant fill.
#include "vesk/mipmap/mipmap.h"

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

template <class P> bool SamePixel(const P& a, const P& b)
{
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

template <class P> bool IsZeroPixel(const P& a)
{
    return SamePixel(a, P{});
}

// The level value of a uniform or flat source value; one-bit sources give full or no coverage.
template <class P> P LevelValue(const P& v)
{
    return v;
}

TBpp8 LevelValue(TBpp1 v)
{
    return (v.v & 1) ? TBpp8(255) : TBpp8(0);
}

template <class TImage> class CPixelLock
{
public:
    explicit CPixelLock(const TImage* image) : image(image) { image->LockPixel(); }
    ~CPixelLock() { image->UnlockPixel(); }
    CPixelLock(const CPixelLock&) = delete;
    CPixelLock& operator=(const CPixelLock&) = delete;

private:
    const TImage* image;
};

// Stores one level pixel; an absent tile that already shows the value stays absent.
template <class TLevel> void SetLevelPixel(TLevel* level, int x, int y, const typename TLevel::P& v)
{
    if (x < 0 || y < 0 || x >= level->width || y >= level->height) return;
    const int c = x >> 7;
    const int r = y >> 7;
    const int index = r * level->cols + c;
    if (!level->tiles[index] && SamePixel(level->tileColors[index], v)) return;
    auto* tile = level->AllocTileNC(c, r);
    if (!tile) return;
    tile->PixelSetNC(x & 127, y & 127, v);
}

// Fills the 64 x 64 quadrant at (qx, qy), clipped to the level; the quadrant lies in one level tile.
template <class TLevel> void FillQuadrant(TLevel* level, int qx, int qy, const typename TLevel::P& v)
{
    const int x1 = std::min(qx + 64, level->width);
    const int y1 = std::min(qy + 64, level->height);
    if (qx < 0 || qy < 0 || qx >= x1 || qy >= y1) return;
    const int c = qx >> 7;
    const int r = qy >> 7;
    const int index = r * level->cols + c;
    if (!level->tiles[index] && SamePixel(level->tileColors[index], v)) return;
    auto* tile = level->AllocTileNC(c, r);
    if (!tile) return;
    for (int y = qy; y < y1; ++y)
        for (int x = qx; x < x1; ++x)
            tile->PixelSetNC(x & 127, y & 127, v);
}

// Reduces one source tile (or its uniform value when absent) into its quadrant. skipZero leaves zero
// averages unwritten, which is right only over a freshly emptied level.
template <class TLevel, class TAbove>
void ReduceTile(TLevel* level, const typename TAbove::TTile* tile, const typename TAbove::P& uniform, int c,
                int r, bool skipZero)
{
    const int qx = 64 * c;
    const int qy = 64 * r;
    if (qx >= level->width || qy >= level->height) return;
    if (!tile) {
        const auto v = LevelValue(uniform);
        if (!(skipZero && IsZeroPixel(v))) FillQuadrant(level, qx, qy, v);
        return;
    }
    typename TAbove::P flat{};
    if (tile->IsFlat(&flat)) {
        FillQuadrant(level, qx, qy, LevelValue(flat));
        return;
    }
    for (int j = 0; j < 128; j += 2) {
        for (int i = 0; i < 128; i += 2) {
            const typename TLevel::P a = tile->PixelGetAverage2x2NC(i, j);
            if (skipZero && IsZeroPixel(a)) continue;
            SetLevelPixel(level, qx + i / 2, qy + j / 2, a);
        }
    }
}

template <class TLevel, class TAbove> void RebuildLevel(TLevel* level, const TAbove* above)
{
    if (!level || !above) return;
    level->Clear();
    if (!level->tiles || !above->tiles) return;
    CPixelLock levelLock(level);
    CPixelLock aboveLock(above);
    for (int r = 0; r < above->rows; ++r) {
        for (int c = 0; c < above->cols; ++c) {
            const int index = r * above->cols + c;
            ReduceTile<TLevel, TAbove>(level, above->tiles[index], above->tileColors[index], c, r, true);
        }
    }
}

// A rectangle covering at least this many pixels (width plus height) walks whole source tiles.
constexpr int kTileWalkFrom = 256;

template <class TLevel>
void RebuildLevelRect(TLevel* level, const TLevel* above, int x, int y, int width, int height)
{
    if (!level || !above || !level->tiles || !above->tiles) return;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, above->width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, above->height);
    if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return;
    const int w = int(x1 - x0) < 3 ? 2 : int(x1 - x0);
    const int h = int(y1 - y0) < 3 ? 2 : int(y1 - y0);
    CPixelLock levelLock(level);
    CPixelLock aboveLock(above);
    if (w + h >= kTileWalkFrom) {
        // The level is not emptied here, so uniform-zero tiles must overwrite what the level held.
        const int c0 = x0 >> 7;
        const int r0 = y0 >> 7;
        const int c1 = (x0 + w - 1) >> 7;
        const int r1 = (y0 + h - 1) >> 7;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                // Outside the grid GetTile gives no tile and the zero default value.
                typename TLevel::P uniform{};
                const auto* tile = above->GetTile(c, r, &uniform);
                ReduceTile<TLevel, TLevel>(level, tile, uniform, c, r, false);
            }
        }
        return;
    }
    for (int Y = y0; Y < y0 + h; Y += 2) {
        for (int X = x0; X < x0 + w; X += 2) {
            typename TLevel::P g{};
            if (X < above->width && Y < above->height) {
                const auto* tile = above->GetTile(X >> 7, Y >> 7, &g);
                if (tile) g = tile->PixelGetAverage2x2(X & 127, Y & 127);
            }
            SetLevelPixel(level, X / 2, Y / 2, g);
        }
    }
}

} // namespace

template <class TSource, class TLevel, int kLevels>
template <class TAbove>
void CMipmapTile<TSource, TLevel, kLevels>::UpdateLevel(TLevel* level, const TAbove* above)
{
    RebuildLevel(level, above);
}

template <class TSource, class TLevel, int kLevels> bool CMipmapTile<TSource, TLevel, kLevels>::UpdateAll()
{
    if (!source) return false;
    UpdateLevel(levels[0], source);
    for (int k = 1; k < kLevels; ++k) {
        if (!source) return false;
        UpdateLevel(levels[k], static_cast<const TLevel*>(levels[k - 1]));
    }
    return true;
}

template <class TSource, class TLevel, int kLevels>
void CMipmapTile<TSource, TLevel, kLevels>::UpdateLevelRect(TLevel* level, const TLevel* above, int x, int y,
                                                            int width, int height)
{
    RebuildLevelRect(level, above, x, y, width, height);
}

template <class TSource, class TLevel, int kLevels>
bool CMipmapTile<TSource, TLevel, kLevels>::Update(int x, int y, int width, int height, int depth)
{
    if (!source) return false;
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + width, source->width);
    const int64_t y1 = std::min<int64_t>(int64_t(y) + height, source->height);
    if (width <= 0 || height <= 0 || x1 <= x0 || y1 <= y0) return false;
    if (depth <= 0) return true;
    const NRECT clipped(x0, y0, int(x1 - x0), int(y1 - y0));
    NRECT r(clipped);
    r.Align(2);
    UpdateLevelRect(levels[0], source, r.x, r.y, r.width, r.height);
    for (int j = 1; j < std::min(depth, kLevels); ++j) {
        r = clipped;
        r.Align(2 << j);
        r.Div(1 << j);
        UpdateLevelRect(levels[j], levels[j - 1], r.x, r.y, r.width, r.height);
    }
    return true;
}

template <class TImage, int kLevels>
void CMipmapTileLoop<TImage, kLevels>::UpdateLevel(TImage* level, const TImage* above)
{
    RebuildLevel(level, above);
}

template <class TImage, int kLevels> bool CMipmapTileLoop<TImage, kLevels>::UpdateAll()
{
    if (!source) return false;
    UpdateLevel(levels[0], source);
    for (int k = 1; k < kLevels; ++k) {
        if (!source) return false;
        UpdateLevel(levels[k], levels[k - 1]);
    }
    return true;
}

template bool CMipmapTile1::UpdateAll();
template void CMipmapTile1::UpdateLevel(CImageTile8*, const CImageTile1*);
template void CMipmapTile1::UpdateLevel(CImageTile8*, const CImageTile8*);
template bool CMipmapTile8::UpdateAll();
template void CMipmapTile8::UpdateLevel(CImageTile8*, const CImageTile8*);
template bool CMipmapTile8::Update(int, int, int, int, int);
template void CMipmapTile8::UpdateLevelRect(CImageTile8*, const CImageTile8*, int, int, int, int);
template bool CMipmapTile16::UpdateAll();
template void CMipmapTile16::UpdateLevel(CImageTile16*, const CImageTile16*);
template bool CMipmapTile16::Update(int, int, int, int, int);
template void CMipmapTile16::UpdateLevelRect(CImageTile16*, const CImageTile16*, int, int, int, int);
template bool CMipmapTile32::UpdateAll();
template void CMipmapTile32::UpdateLevel(CImageTile32*, const CImageTile32*);
template bool CMipmapTile64::UpdateAll();
template void CMipmapTile64::UpdateLevel(CImageTile64*, const CImageTile64*);
template bool CMipmapTileLoop32::UpdateAll();
template void CMipmapTileLoop32::UpdateLevel(CImageTile32*, const CImageTile32*);
template void CMipmapTileLoop8::UpdateLevel(CImageTile8*, const CImageTile8*);

} // namespace vesk
