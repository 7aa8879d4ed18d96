// Reading and writing lines (rows or columns) of tile images for the filters of this folder: a line is read
// into a buffer indexed by absolute position, and written back tile run by tile run.
//
// Writes come in two kinds. On the calling thread (alloc = true) a run that would change an absent tile
// creates it and every written tile's edit count advances, as a pixel set does. Workers (alloc = false)
// write only tiles that exist already, straight into the tile's pixels, and touch neither the grid nor the
// counts; their driver created the tiles beforehand and advances the counts afterwards.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

namespace vesk::filter_detail {

template <class P> constexpr bool kColour = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>;

// Widening of a source pixel into the pixel type of the pass (32-bit colour into 64-bit, each channel x 257).
template <class PD, class PS> inline PD Widen(PS p)
{
    if constexpr (std::is_same_v<PD, PS>)
        return p;
    else
        return PD(uint16_t(p.b * 257), uint16_t(p.g * 257), uint16_t(p.r * 257), uint16_t(p.a * 257));
}

// Row y of a 128 x 128 tile.
template <class T> inline auto TileRow(T* tile, int y)
{
    if constexpr (std::is_same_v<std::remove_const_t<T>, CImage32>)
        return tile->PixelAddressNC(0, y);
    else
        return tile->Pixels() + int64_t(y) * 128;
}

// Pixels [a, b) of row y (alongX) or column x of src into out[a - base .. b - base); 0 outside the image.
template <class PD, class TS>
void ReadLine(const CImageTile<TS>& src, bool alongX, int line, int a, int b, PD* out, int base = 0)
{
    constexpr int K = 128;
    const int len = alongX ? src.width : src.height;
    const int other = alongX ? src.height : src.width;
    const bool lineIn = src.tiles && unsigned(line) < unsigned(other);
    for (int p = a; p < b;) {
        if (!lineIn || p < 0 || p >= len) {
            const int e = (!lineIn || p >= len) ? b : std::min(b, 0);
            std::fill(out + (p - base), out + (e - base), PD{});
            p = e;
            continue;
        }
        const int e = std::min({b, (p / K + 1) * K, len});
        const int c = alongX ? p / K : line / K;
        const int r = alongX ? line / K : p / K;
        const int idx = r * src.cols + c;
        const TS* tile = src.tiles[idx];
        if (!tile) {
            std::fill(out + (p - base), out + (e - base), Widen<PD>(src.tileColors[idx]));
        } else if (alongX) {
            const auto* row = TileRow(tile, line % K) + p % K;
            for (int q = 0; q < e - p; ++q)
                out[p + q - base] = Widen<PD>(row[q]);
        } else {
            const int x = line % K;
            for (int q = p; q < e; ++q)
                out[q - base] = Widen<PD>(TileRow(tile, q % K)[x]);
        }
        p = e;
    }
}

// The bits of a pixel as one unsigned number.
template <class P> inline auto PixelBits(P v)
{
    if constexpr (kColour<P>)
        return v.Word();
    else
        return v;
}

// Whether the n values all equal u; without an early exit, so that the loop runs on vectors.
template <class P> inline bool SameAs(const P* v, int n, P u)
{
    using W = decltype(PixelBits(u));
    const W k = PixelBits(u);
    W diff = 0;
    for (int i = 0; i < n; ++i)
        diff |= W(PixelBits(v[i]) ^ k);
    return diff == 0;
}

// Writes vals[a .. b) into row or column `line` of dst (clipped to the image). With zeroOnly, vals is
// ignored and 0 is written wherever the pixel is not 0 already.
template <class TD>
void WriteLine(CImageTile<TD>& dst, bool alongX, int line, int a, int b,
               const typename CImageTile<TD>::P* vals, bool alloc, bool zeroOnly = false)
{
    using P = typename CImageTile<TD>::P;
    constexpr int K = 128;
    const int len = alongX ? dst.width : dst.height;
    const int other = alongX ? dst.height : dst.width;
    if (!dst.tiles || unsigned(line) >= unsigned(other)) return;
    a = std::max(a, 0);
    b = std::min(b, len);
    for (int p = a; p < b;) {
        const int e = std::min(b, (p / K + 1) * K);
        const int c = alongX ? p / K : line / K;
        const int r = alongX ? line / K : p / K;
        const int idx = r * dst.cols + c;
        TD* tile = dst.tiles[idx];
        const int off = line % K;
        if (!tile) {
            const P u = dst.tileColors[idx];
            const bool same = zeroOnly ? u == P{} : SameAs(vals + p, e - p, u);
            if (same || !alloc || !(tile = dst.AllocTile(c, r))) {
                p = e;
                continue;
            }
        } else {
            if (zeroOnly) {
                bool any = false;
                for (int q = p; q < e && !any; ++q)
                    any = !((alongX ? TileRow(tile, off)[q % K] : TileRow(tile, q % K)[off]) == P{});
                if (!any) {
                    p = e;
                    continue;
                }
            }
            if (alloc) dst.AllocTile(c, r); // advances the count of the present tile
        }
        if (alongX) {
            P* row = TileRow(tile, off);
            for (int q = p; q < e; ++q)
                row[q % K] = zeroOnly ? P{} : vals[q];
        } else {
            for (int q = p; q < e; ++q)
                TileRow(tile, q % K)[off] = zeroOnly ? P{} : vals[q];
        }
        p = e;
    }
}

// Column blocks: up to B adjacent columns [c0, c0 + nl) within one tile column of the image, laid out
// row by row (position p's lanes at out[p * B]); lanes from nl on read 0. Rows [a, b) are read, 0 outside
// the image.
template <class PD, class TS>
void ReadBlock(const CImageTile<TS>& src, int c0, int nl, int a, int b, PD* out, int B)
{
    constexpr int K = 128;
    const int len = src.height;
    for (int p = a; p < b;) {
        if (!src.tiles || p < 0 || p >= len) {
            const int e = (!src.tiles || p >= len) ? b : std::min(b, 0);
            std::fill(out + ptrdiff_t(p) * B, out + ptrdiff_t(e) * B, PD{});
            p = e;
            continue;
        }
        const int e = std::min({b, (p / K + 1) * K, len});
        const int idx = (p / K) * src.cols + c0 / K;
        const TS* tile = src.tiles[idx];
        for (int q = p; q < e; ++q) {
            PD* o = out + ptrdiff_t(q) * B;
            if (!tile) {
                std::fill_n(o, nl, Widen<PD>(src.tileColors[idx]));
            } else {
                const auto* row = TileRow(tile, q % K) + c0 % K;
                if constexpr (std::is_same_v<PD, std::remove_cv_t<std::remove_pointer_t<decltype(row)>>>)
                    if (nl == 16 && B == 16) {
                        std::memcpy(o, row, 16 * sizeof(PD)); // a block's usual width, copied inline
                        continue;
                    }
                for (int j = 0; j < nl; ++j)
                    o[j] = Widen<PD>(row[j]);
            }
            std::fill(o + nl, o + B, PD{});
        }
        p = e;
    }
}

// What a column block writes into each of its lanes.
enum TLaneWrite : uint8_t { kLaneSkip, kLaneValues, kLaneZero };

// Writes rows [a, b) of the block's lanes into dst as WriteLine writes each of those columns: lanes that
// write values take vals, zero lanes write 0 where the pixel is not 0 already, skipped lanes stay.
template <class TD>
void WriteBlock(CImageTile<TD>& dst, int c0, int nl, int a, int b, const typename CImageTile<TD>::P* vals,
                int B, const TLaneWrite* mode, bool alloc)
{
    using P = typename CImageTile<TD>::P;
    constexpr int K = 128;
    if (!dst.tiles) return;
    a = std::max(a, 0);
    b = std::min(b, dst.height);
    bool values = false, zeros = false, allValues = true;
    for (int j = 0; j < nl; ++j) {
        values |= mode[j] == kLaneValues;
        zeros |= mode[j] == kLaneZero;
        allValues &= mode[j] == kLaneValues;
    }
    if (!values && !zeros) return;
    const int c = c0 / K, off = c0 % K;
    for (int p = a; p < b;) {
        const int e = std::min(b, (p / K + 1) * K);
        const int r = p / K;
        const int idx = r * dst.cols + c;
        TD* tile = dst.tiles[idx];
        if (!tile) {
            const P u = dst.tileColors[idx];
            bool same = true;
            if (allValues && nl == B)
                same = SameAs(vals + ptrdiff_t(p) * B, (e - p) * B, u);
            else
                for (int q = p; q < e && same; ++q)
                    for (int j = 0; j < nl && same; ++j)
                        if (mode[j] != kLaneSkip)
                            same = (mode[j] == kLaneZero ? P{} : vals[ptrdiff_t(q) * B + j]) == u;
            if (same || !alloc || !(tile = dst.AllocTile(c, r))) {
                p = e;
                continue;
            }
        } else {
            bool any = values;
            for (int q = p; q < e && !any; ++q) {
                const P* row = TileRow(tile, q % K) + off;
                for (int j = 0; j < nl && !any; ++j)
                    any = mode[j] == kLaneZero && !(row[j] == P{});
            }
            if (!any) {
                p = e;
                continue;
            }
            if (alloc) dst.AllocTile(c, r); // advances the count of the present tile
        }
        for (int q = p; q < e; ++q) {
            P* row = TileRow(tile, q % K) + off;
            const P* v = vals + ptrdiff_t(q) * B;
            if (allValues && nl == 16)
                std::memcpy(row, v, 16 * sizeof(P)); // a block's usual width, copied inline
            else if (allValues)
                std::copy_n(v, nl, row);
            else
                for (int j = 0; j < nl; ++j)
                    if (mode[j] == kLaneValues)
                        row[j] = v[j];
                    else if (mode[j] == kLaneZero)
                        row[j] = P{};
        }
        p = e;
    }
}

template <class P> inline bool AllZero(const P* v, int a, int b)
{
    for (int q = a; q < b; ++q)
        if (!(v[q] == P{})) return false;
    return true;
}

// Creates every tile of img that meets rect rounded out to whole tiles; before workers start.
template <class T> void CreateTiles(CImageTile<T>& img, NRECT rect)
{
    if (rect.width <= 0 || rect.height <= 0) return;
    rect.AlignDiv(128);
    for (int r = rect.y; r < rect.y + rect.height; ++r)
        for (int c = rect.x; c < rect.x + rect.width; ++c)
            if (img.InGrid(c, r)) img.AllocTile(c, r);
}

// After workers wrote into the tiles CreateTiles made: their counts advance on the calling thread.
template <class T> void AdvanceTiles(CImageTile<T>& img, NRECT rect)
{
    CreateTiles(img, rect);
}

// Whether a tile of img in the tile row (alongX) or column of tile (c, r), within reach pixels of that tile
// along the line, may hold a non-zero pixel: a present tile, or an absent one of a non-zero value.
template <class T> bool ContentNear(const CImageTile<T>& img, int c, int r, bool alongX, int64_t reach)
{
    using P = typename CImageTile<T>::P;
    if (!img.tiles) return false;
    const int64_t at = int64_t(alongX ? c : r) * 128;
    const int64_t n = alongX ? img.cols : img.rows;
    const int64_t a = std::max<int64_t>(0, (at - reach) / 128),
                  b = std::min<int64_t>(n - 1, (at + 127 + reach) / 128);
    for (int64_t k = a; k <= b; ++k) {
        const int cc = alongX ? int(k) : c, rr = alongX ? r : int(k);
        if (!img.InGrid(cc, rr)) continue;
        const int idx = rr * img.cols + cc;
        if (img.tiles[idx] || !(img.tileColors[idx] == P{})) return true;
    }
    return false;
}

// Before workers start: the tiles of img meeting rect (rounded out to whole tiles) that a pass may write:
// present tiles (their counts advance), absent tiles of a non-zero value, and absent zero tiles where
// near(c, r) finds content that the pass can spread into them. An absent zero tile with no content near
// can only receive 0, which leaves it absent; so a sparse drawing stays sparse. Only lists them, so that
// every image's list is taken before any tile is made (a new tile is no content).
template <class T, class Near>
void ListWritableTiles(const CImageTile<T>& img, NRECT rect, Near near, std::vector<int>& listed)
{
    using P = typename CImageTile<T>::P;
    if (rect.width <= 0 || rect.height <= 0) return;
    rect.AlignDiv(128);
    for (int r = rect.y; r < rect.y + rect.height; ++r)
        for (int c = rect.x; c < rect.x + rect.width; ++c) {
            if (!img.InGrid(c, r)) continue;
            const int idx = r * img.cols + c;
            if (img.tiles[idx] || !(img.tileColors[idx] == P{}) || near(c, r)) listed.push_back(idx);
        }
}

// Creates the listed tiles (before the workers), and advances their counts (after them), on the calling
// thread.
template <class T> void AllocListedTiles(CImageTile<T>& img, const std::vector<int>& listed)
{
    for (int idx : listed)
        img.AllocTile(idx % img.cols, idx / img.cols);
}

// As AllocListedTiles, for an image that no other thread can reach yet (a pass's own scratch): making and
// filling the tiles is most of what a pass into a fresh image costs on one thread, so up to n workers share
// it. Each listed tile is made by exactly one worker; distinct tiles touch distinct slots and counts.
template <class T> void AllocListedTilesOnWorkers(CImageTile<T>& img, const std::vector<int>& listed, int n)
{
    struct TRecord
    {
        CImageTile<T>* img;
        const std::vector<int>* listed;
        std::atomic<size_t> next{0};
        static void Func(void* p, int32_t, int32_t)
        {
            auto* rec = static_cast<TRecord*>(p);
            for (size_t i; (i = rec->next.fetch_add(8, std::memory_order_relaxed)) < rec->listed->size();)
                for (size_t k = i; k < std::min(i + 8, rec->listed->size()); ++k) {
                    const int idx = (*rec->listed)[k];
                    rec->img->AllocTile(idx % rec->img->cols, idx / rec->img->cols);
                }
        }
    };
    n = int(std::min<size_t>(size_t(std::max(n, 1)), (listed.size() + 63) / 64));
    if (n <= 1) {
        AllocListedTiles(img, listed);
        return;
    }
    TRecord rec{&img, &listed};
    std::vector<void*> params(size_t(n), &rec);
    NRunWarpInfo info;
    info.func = &TRecord::Func;
    info.threadLimit = n;
    NRunWarp(&info, params);
}

// Runs run(tiles) on a tiled copy of a flat single-channel image and writes every pixel back: a present
// tile's pixels, an absent tile's uniform value. Tiles of the copy that hold only zeros stay absent, as a
// tiled copy of a flat image keeps them. Nothing happens when the copy cannot be made.
template <class T, class F> void ThroughTiles(T& flat, F run)
{
    using P = typename CImageTile<T>::P;
    constexpr int K = 128;
    const int w = flat.Width(), h = flat.Height();
    CImageLockPixelGuard<T> lock(&flat);
    if (!flat.HasPixels()) return;
    CImageTile<T> tiles;
    if (!tiles.Resize(w, h)) return;
    {
        CImageLockPixelGuard<CImageTile<T>> lockT(&tiles);
        for (int r = 0; r < tiles.rows; ++r)
            for (int c = 0; c < tiles.cols; ++c) {
                const int x0 = c * K, y0 = r * K, tw = std::min(K, w - x0), th = std::min(K, h - y0);
                bool any = false;
                for (int y = 0; y < th && !any; ++y) {
                    const P* row = flat.Pixels() + int64_t(y0 + y) * w + x0;
                    any = std::any_of(row, row + tw, [](P v) { return v != 0; });
                }
                if (!any) continue;
                T* tile = tiles.AllocTile(c, r);
                if (!tile) return;
                for (int y = 0; y < th; ++y)
                    std::copy_n(flat.Pixels() + int64_t(y0 + y) * w + x0, tw, TileRow(tile, y));
            }
    }
    run(tiles);
    CImageLockPixelGuard<CImageTile<T>> lockT(&tiles);
    for (int r = 0; r < tiles.rows; ++r)
        for (int c = 0; c < tiles.cols; ++c) {
            const int x0 = c * K, y0 = r * K, tw = std::min(K, w - x0), th = std::min(K, h - y0);
            const T* tile = tiles.tiles[r * tiles.cols + c];
            const P u = tiles.tileColors[r * tiles.cols + c];
            for (int y = 0; y < th; ++y) {
                P* row = flat.Pixels() + int64_t(y0 + y) * w + x0;
                if (tile)
                    std::copy_n(TileRow(tile, y), tw, row);
                else
                    std::fill_n(row, tw, u);
            }
        }
}

} // namespace vesk::filter_detail
