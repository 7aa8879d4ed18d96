// Row helpers of the point-wise filters (colour tables, grey, line extraction): the rows of a flat tile,
// the selection-mask values under a run of layer pixels, and the part of a tile a request may change.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/filter/filter_request.h"
#include "vesk/image/tile_image.h"

namespace vesk::table_detail {

// Row y of a flat image (tile), valid while the image is pixel-locked.
template <class T> inline auto RowOf(T* image, int y)
{
    return image->CacheMT(0, y);
}

// out[0 .. n) = mask pixels (mx0 + i, my); 0 outside the mask (negative coordinates included).
inline void MaskRow(const CImageTile8& mask, int64_t my, int64_t mx0, int n, uint8_t* out)
{
    std::memset(out, 0, size_t(n));
    if (!mask.tiles || my < 0 || my >= mask.height) return;
    const int64_t a = std::max<int64_t>(mx0, 0), b = std::min<int64_t>(mx0 + n, mask.width);
    const int r = int(my / 128), y = int(my % 128);
    for (int64_t p = a; p < b;) {
        const int c = int(p / 128);
        const int64_t e = std::min<int64_t>(b, int64_t(c + 1) * 128);
        const int idx = r * mask.cols + c;
        const CImage8* t = mask.tiles[idx];
        if (t) {
            const uint8_t* row = t->CacheMT(0, y);
            std::memcpy(out + (p - mx0), row + (p % 128), size_t(e - p));
        } else {
            std::memset(out + (p - mx0), mask.tileColors[idx], size_t(e - p));
        }
        p = e;
    }
}

// The pixels a request may change, in layer coordinates [x0, x1) x [y0, y1): its rectangle clipped to the
// image; where it reaches the image's right or bottom edge it runs on to the end of the tile grid, so
// that the invisible part of an edge tile follows its visible part and a flat result can collapse
// (unless toGridEdge is false).
struct TWorkArea
{
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

template <class T>
inline TWorkArea WorkArea(const NRECT& r, const CImageTile<T>& image, bool toGridEdge = true)
{
    TWorkArea a;
    a.x0 = std::max<int64_t>(r.x, 0);
    a.y0 = std::max<int64_t>(r.y, 0);
    a.x1 = std::min<int64_t>(int64_t(r.x) + std::max(r.width, 0), image.width);
    a.y1 = std::min<int64_t>(int64_t(r.y) + std::max(r.height, 0), image.height);
    if (a.Empty() || !toGridEdge) return a;
    if (a.x1 == image.width) a.x1 = int64_t(image.cols) * 128;
    if (a.y1 == image.height) a.y1 = int64_t(image.rows) * 128;
    return a;
}

// The tile-local part [x0, x1) x [y0, y1) of tile (c, r) inside the area; false when they do not meet.
struct TTileSpan
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Whole() const { return x0 == 0 && y0 == 0 && x1 == 128 && y1 == 128; }
};
inline bool TileSpan(const TWorkArea& a, int c, int r, TTileSpan& s)
{
    const int64_t ox = int64_t(c) * 128, oy = int64_t(r) * 128;
    s.x0 = int(std::clamp<int64_t>(a.x0 - ox, 0, 128));
    s.x1 = int(std::clamp<int64_t>(a.x1 - ox, 0, 128));
    s.y0 = int(std::clamp<int64_t>(a.y0 - oy, 0, 128));
    s.y1 = int(std::clamp<int64_t>(a.y1 - oy, 0, 128));
    return s.x1 > s.x0 && s.y1 > s.y0;
}

} // namespace vesk::table_detail
