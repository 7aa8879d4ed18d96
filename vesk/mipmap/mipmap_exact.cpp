// Pixel-exact pyramid rebuilds: each level pixel is the 2x2 average of the image above, written through
// the tile images' own pixel access. Flat and uniform source tiles cost one quadrant fill.
#include "vesk/mipmap/mipmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vesk/blend/pixel_ops.h"
#include "vesk/mipmap/mipmap_reduce.h"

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

// The 2x2 average of the block at (x, y) of the image above, pixels outside it read as 0 and those of an
// absent tile as its uniform value: the one edge rule of every pyramid path.
template <class TAbove> auto Average2x2(const TAbove* above, int x, int y)
{
    typename TAbove::P p[4];
    above->PixelGet2x2(x, y, p[0], p[1], p[2], p[3]);
    if constexpr (TAbove::kDepth == 1) {
        const int n = (p[0].v & 1) + (p[1].v & 1) + (p[2].v & 1) + (p[3].v & 1);
        return n == 4 ? TBpp8(255) : TBpp8(64 * n);
    } else {
        return PixelGetAverage2x2(p, 2);
    }
}

// Writes the pixels of one level. skipZero leaves zero values unwritten, which is right only over a
// freshly emptied level; otherwise the level tiles that received zeros are remembered, so that Finish
// can drop those left showing only zeros.
template <class TLevel> class CLevelWriter
{
public:
    using P = typename TLevel::P;

    CLevelWriter(TLevel* level, bool skipZero) : level(level), skipZero(skipZero) {}
    CLevelWriter(const CLevelWriter&) = delete;
    CLevelWriter& operator=(const CLevelWriter&) = delete;

    // Stores one level pixel; an absent tile that already shows the value stays absent.
    void Set(int x, int y, const P& v)
    {
        if (x < 0 || y < 0 || x >= level->width || y >= level->height) return;
        if (skipZero && IsZeroPixel(v)) return;
        const int c = x >> 7;
        const int r = y >> 7;
        const int index = r * level->cols + c;
        if (!level->tiles[index] && SamePixel(level->tileColors[index], v)) return;
        auto* tile = level->AllocTileNC(c, r);
        if (!tile) return;
        tile->PixelSetNC(x & 127, y & 127, v);
        Note(c, r, v);
    }

    // Fills the rectangle (x0, y0)-(x1, y1) of one level tile, clipped to the level.
    void Fill(int x0, int y0, int x1, int y1, const P& v)
    {
        x1 = std::min(x1, level->width);
        y1 = std::min(y1, level->height);
        if (x0 < 0 || y0 < 0 || x0 >= x1 || y0 >= y1) return;
        if (skipZero && IsZeroPixel(v)) return;
        const int c = x0 >> 7;
        const int r = y0 >> 7;
        const int index = r * level->cols + c;
        if (!level->tiles[index] && SamePixel(level->tileColors[index], v)) return;
        auto* tile = level->AllocTileNC(c, r);
        if (!tile) return;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                tile->PixelSetNC(x & 127, y & 127, v);
        Note(c, r, v);
    }

    void Finish()
    {
        for (const int index : zeroed)
            NMipmapDropZeroTile(level, index % level->cols, index / level->cols);
        zeroed.clear();
    }

    TLevel* const level;

private:
    void Note(int c, int r, const P& v)
    {
        const int index = r * level->cols + c;
        if (IsZeroPixel(v) && (zeroed.empty() || zeroed.back() != index)) zeroed.push_back(index);
    }

    const bool skipZero;
    std::vector<int> zeroed;
};

// Reduces one source tile (or its uniform value when absent) into its quadrant. Level pixels whose block
// lies wholly inside the image above take the tile's shortcuts (a fill for uniform and flat tiles); those
// at the image's right and bottom edges are averaged with the pixels beyond read as 0.
template <class TLevel, class TAbove>
void ReduceTile(CLevelWriter<TLevel>& out, const TAbove* above, const typename TAbove::TTile* tile,
                const typename TAbove::P& uniform, int c, int r)
{
    const TLevel* level = out.level;
    const int qx = 64 * c;
    const int qy = 64 * r;
    const TMipmapEdge e = NMipmapQuadrantEdge(*above, *level, c, r);
    if (e.levelWidth == 0 || e.levelHeight == 0) return;
    const int innerWidth = std::min(e.levelWidth, e.aboveWidth >> 1);
    const int innerHeight = std::min(e.levelHeight, e.aboveHeight >> 1);
    typename TAbove::P flat{};
    if (!tile)
        out.Fill(qx, qy, qx + innerWidth, qy + innerHeight, LevelValue(uniform));
    else if (tile->IsFlat(&flat))
        out.Fill(qx, qy, qx + innerWidth, qy + innerHeight, LevelValue(flat));
    else {
        for (int j = 0; j < 2 * innerHeight; j += 2)
            for (int i = 0; i < 2 * innerWidth; i += 2)
                out.Set(qx + i / 2, qy + j / 2, tile->PixelGetAverage2x2NC(i, j));
    }
    for (int y = 0; y < e.levelHeight; ++y)
        for (int x = y < innerHeight ? innerWidth : 0; x < e.levelWidth; ++x)
            out.Set(qx + x, qy + y, Average2x2(above, 2 * (qx + x), 2 * (qy + y)));
}

template <class TLevel, class TAbove> void RebuildLevel(TLevel* level, const TAbove* above)
{
    if (!level || !above) return;
    level->Clear();
    if (!level->tiles || !above->tiles) return;
    // Above without a tile and with only zero values, every value written below is a zero the writer
    // skips: the emptied level is the result (an empty image's levels, rebuilt on every resize of it).
    bool empty = true;
    for (int i = 0; i < above->tileCount && empty; ++i)
        empty = above->tiles[i] == nullptr && IsZeroPixel(above->tileColors[i]);
    if (empty) return;
    CPixelLock levelLock(level);
    CPixelLock aboveLock(above);
    CLevelWriter<TLevel> out(level, true);
    for (int r = 0; r < above->rows; ++r) {
        for (int c = 0; c < above->cols; ++c) {
            const int index = r * above->cols + c;
            ReduceTile<TLevel, TAbove>(out, above, above->tiles[index], above->tileColors[index], c, r);
        }
    }
}

// A rectangle covering at least this many pixels (width plus height) walks whole source tiles.
constexpr int kTileWalkFrom = 256;

template <class TLevel, class TAbove>
void RebuildLevelRect(TLevel* level, const TAbove* above, int x, int y, int width, int height)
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
    // The level is not emptied here, so zeros must overwrite what the level held.
    CLevelWriter<TLevel> out(level, false);
    if (w + h >= kTileWalkFrom) {
        const int c0 = x0 >> 7;
        const int r0 = y0 >> 7;
        const int c1 = (x0 + w - 1) >> 7;
        const int r1 = (y0 + h - 1) >> 7;
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                // Outside the grid GetTile gives no tile and the zero default value.
                typename TAbove::P uniform{};
                const auto* tile = above->GetTile(c, r, &uniform);
                ReduceTile<TLevel, TAbove>(out, above, tile, uniform, c, r);
            }
        }
    } else {
        for (int Y = y0; Y < y0 + h; Y += 2)
            for (int X = x0; X < x0 + w; X += 2)
                out.Set(X / 2, Y / 2, Average2x2(above, X, Y));
    }
    out.Finish();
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
    // Level 0 reads the source directly, which for the one-bit pyramid is not of the level's depth.
    RebuildLevelRect(levels[0], source, r.x, r.y, r.width, r.height);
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

// Every member of every pyramid is instantiated here, whether or not a caller of the library needs it today:
// a member only used through another is otherwise emitted inline or not at all, and a caller whose compiler
// keeps a call that another optimises away (or that instantiates the constrained rectangle steps of the
// header with the class) finds no definition at link time.
template bool CMipmapTile1::UpdateAll();
template void CMipmapTile1::UpdateLevel(CImageTile8*, const CImageTile1*);
template void CMipmapTile1::UpdateLevel(CImageTile8*, const CImageTile8*);
template bool CMipmapTile1::Update(int, int, int, int, int);
template void CMipmapTile1::UpdateLevelRect(CImageTile8*, const CImageTile8*, int, int, int, int);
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
template bool CMipmapTile32::Update(int, int, int, int, int);
template void CMipmapTile32::UpdateLevelRect(CImageTile32*, const CImageTile32*, int, int, int, int);
template bool CMipmapTile64::UpdateAll();
template void CMipmapTile64::UpdateLevel(CImageTile64*, const CImageTile64*);
template bool CMipmapTile64::Update(int, int, int, int, int);
template void CMipmapTile64::UpdateLevelRect(CImageTile64*, const CImageTile64*, int, int, int, int);
template bool CMipmapTileLoop32::UpdateAll();
template void CMipmapTileLoop32::UpdateLevel(CImageTile32*, const CImageTile32*);
template bool CMipmapTileLoop8::UpdateAll();
template void CMipmapTileLoop8::UpdateLevel(CImageTile8*, const CImageTile8*);

} // namespace vesk
