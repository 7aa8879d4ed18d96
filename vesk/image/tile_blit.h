// The one row loop behind every blit that has a tile image on at least one side: the tile image blits,
// the image-level blits and the 8-bit blit of the pattern generator all run NBltRows, so clipping, the
// choice of kernel, row skipping, staging through the row caches, write-back, the dirty rectangle and
// locking behave the same everywhere.
//
// A side is reached through TBltSide<image class>: tile images stage their rows in a line of their row
// cache (CachePush / CachePop); plain images hand out their own rows. An image kind of another layer
// takes part by specialising TBltSide with the same members.
//
// Row kernels work pixel by pixel (the position reaches them through the request's x and y), so a row
// may be composited in several runs with the same result as in one.
#pragma once

#include <algorithm>
#include <optional>
#include <type_traits>

#include "vesk/blend/blt_info.h"
#include "vesk/core/assert.h"
#include "vesk/image/clip.h"
#include "vesk/image/image.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"

namespace vesk {

// Worker lines a blit may use: 0 to kBltWorkerLines - 1, and -1 for line 0.
inline constexpr int kBltWorkerLines = 16;

// A plain image: its rows are its own memory, locked as pixels.
template <class TImage> struct TBltSide
{
    using P = typename TTileTraits<TImage>::TPixel;

    static TClipSize Size(const TImage& im) { return TClipSize{im.Width(), im.Height()}; }
    static bool LineColored(const TImage& im, int x, int y, int len) { return im.IsLineColored(x, y, len); }
    static void Lock(const TImage& im)
    {
        if (NImagePixelLockEnabled()) im.LockPixel();
    }
    static void Unlock(const TImage& im)
    {
        if (NImagePixelLockEnabled()) im.UnlockPixel();
    }
    static bool HasLine(const TImage&, int) { return true; }
    // The first stretch of [from, end) on row y that may hold colour, as [start, *runEnd); end when none.
    static int ColoredRun(const TImage&, int, int from, int end, int& runEnd)
    {
        runEnd = end;
        return from;
    }
    static P* Stage(const TImage& im, int line, int, int y, int) { return im.CacheMT(line, y); }
    // True unless part of the row could not be stored.
    static bool Store(TImage&, P*, int, int, int) { return true; }
};

// A tile image: rows are staged whole-tile-wide in line k of its row cache.
template <class T, int K> struct TBltSide<CImageTile<T, K>>
{
    using TImage = CImageTile<T, K>;
    using P = typename TImage::P;

    static TClipSize Size(const TImage& im) { return TClipSize{im.width, im.height}; }
    static bool LineColored(const TImage& im, int x, int y, int len) { return im.IsLineColored(x, y, len); }
    static void Lock(const TImage& im) { im.LockCache(); }
    static void Unlock(const TImage& im) { im.UnlockCache(); }
    static bool HasLine(const TImage& im, int line) { return im.CacheLine(line) != nullptr; }
    // Whole tile columns that are present or hold a value other than zero.
    static int ColoredRun(const TImage& im, int y, int from, int end, int& runEnd)
    {
        runEnd = end;
        if (!im.tiles) return end;
        const int base = (y / K) * im.cols;
        auto colored = [&](int c) { return im.tiles[base + c] || !(im.tileColors[base + c] == P{}); };
        int c = from / K;
        while (c * K < end && !colored(c))
            ++c;
        if (c * K >= end) return end;
        const int start = std::max(from, c * K);
        while ((c + 1) * K < end && colored(c + 1))
            ++c;
        runEnd = std::min(end, (c + 1) * K);
        return start;
    }
    static P* Stage(const TImage& im, int line, int x, int y, int len)
    {
        return im.CachePush(im.CacheLine(line), x, y, len);
    }
    static bool Store(TImage& im, P* row, int x, int y, int len)
    {
        im.CachePop(reinterpret_cast<unsigned char*>(row), x, y, len);
        return !RunDropped(im, reinterpret_cast<const unsigned char*>(row), x, y, len);
    }

private:
    // After a pop, a tile that is still absent either repeats its uniform value in the line (nothing to
    // write) or could not be allocated, in which case its run was lost.
    static bool RunDropped(const TImage& im, const unsigned char* line, int x, int y, int len)
    {
        if (!im.tiles || len <= 0) return false;
        const int r = y / K;
        const int c0 = x / K;
        const int c1 = (x + len - 1) / K;
        for (int c = c0; c <= c1 && c < im.cols; ++c) {
            const int i = r * im.cols + c;
            if (!im.tiles[i] && !RunRepeats(line + size_t(c) * TImage::kRunBytes, im.tileColors[i]))
                return true;
        }
        return false;
    }
    static bool RunRepeats(const unsigned char* run, P v)
    {
        if constexpr (std::is_same_v<P, TBpp1>) {
            const unsigned char b = (v.v & 1) ? 0xFF : 0x00;
            unsigned char diff = 0;
            for (int i = 0; i < TImage::kRunBytes; ++i)
                diff |= run[i] ^ b;
            return diff == 0;
        } else {
            const P* p = reinterpret_cast<const P*>(run);
            bool same = true;
            for (int i = 0; i < K; ++i)
                same &= p[i] == v;
            return same;
        }
    }
};

// What a blit does with its request and its lines. Request: the line of the request's worker, the row
// position and the dirty rectangle written, the row caches locked per row. Member: line 0, the request
// only read, the row caches locked once around the loop.
enum class TBltLoop { Request, Member };

namespace blt_detail {

// Locks two sides for a scope, first before second, and unlocks in the reverse order.
template <class TFirst, class TSecond> class CBltSideLock
{
public:
    CBltSideLock(const TFirst* first, const TSecond* second) : first(first), second(second)
    {
        TBltSide<TFirst>::Lock(*first);
        TBltSide<TSecond>::Lock(*second);
    }
    ~CBltSideLock()
    {
        TBltSide<TSecond>::Unlock(*second);
        TBltSide<TFirst>::Unlock(*first);
    }
    CBltSideLock(const CBltSideLock&) = delete;
    CBltSideLock& operator=(const CBltSideLock&) = delete;

private:
    const TFirst* first;
    const TSecond* second;
};

// The source-row step of a blit that composites the source as it is.
struct TNoRowCut
{
    template <class S> void operator()(S*, int, int, int) const {}
};

} // namespace blt_detail

// Composites the rectangle (sx, sy, w, h) of src onto dst at (dx, dy) through the request, row by row.
// False when the clipped rectangle is empty, when source and destination are one image (a programming
// error: both rows would share one cache line), when the request's worker index lies outside -1 to 15 or
// a side has no row-cache line for it, or when a destination tile could not be allocated (its run is then
// lost, the other tiles and rows are still written). Rows of a source segment that meets only absent
// zero tiles are skipped under kernels for which an empty source changes nothing (SkipableOp, for an
// identifier the pair serves).
//
// cut(row, a, q, len), when given, may change the staged source pixels a to a + len - 1 of source row q
// (row is indexed by source x) before they are composited. Only a source staged in a row-cache line may
// be cut; a plain source's row is the image itself.
template <TBltLoop kMode, class TInfo, class TDst, class TSrc, class TCut = blt_detail::TNoRowCut>
bool NBltRows(TInfo* info, TDst* dst, int dx, int dy, const TSrc* src, int sx, int sy, int w, int h,
              const TCut& cut = TCut{})
{
    using D = typename TBltSide<TDst>::P;
    using S = typename TBltSide<TSrc>::P;
    static_assert(std::is_same_v<std::remove_const_t<TInfo>, CBltInfo<D>>,
                  "the request is one for the destination's pixel type");
    static_assert(kMode == TBltLoop::Member || !std::is_const_v<TInfo>,
                  "a request-first blit writes the row position and the dirty rectangle");

    if (!info || !dst || !src) return false;
    if constexpr (std::is_same_v<TDst, TSrc>) {
        VESK_ASSERT(static_cast<const void*>(dst) != static_cast<const void*>(src), return false);
    }
    int line = 0;
    if constexpr (kMode == TBltLoop::Request) {
        VESK_ASSERT(info->thread >= -1 && info->thread < kBltWorkerLines, return false);
        line = info->thread < 0 ? 0 : info->thread;
    }

    TClipBltInfo clip;
    SetClipBltInfo(&clip, sx, sy, w, h, dx, dy);
    const TClipSize srcSize = TBltSide<TSrc>::Size(*src);
    const TClipSize dstSize = TBltSide<TDst>::Size(*dst);
    if (!ClipBltInfo(&srcSize, &dstSize, &clip) || clip.width <= 0 || clip.height <= 0) return false;
    {
        blt_detail::CBltSideLock<TSrc, TDst> probe(src, dst);
        if (!TBltSide<TSrc>::HasLine(*src, line) || !TBltSide<TDst>::HasLine(*dst, line)) return false;
    }

    // The kernels read the mask texture in either mode, so it is locked in either mode.
    CImageLockPixelGuard<const CImage8> maskLock(info->mask);
    const TBltFunc<S, D> kernel =
        GetBltFunc(static_cast<const CBltInfo<D>*>(info), static_cast<const S*>(nullptr));
    // An identifier the pair does not serve runs the pair's fallback kernel, which an empty source row
    // may well change, so only served identifiers skip.
    const bool skippable = SkipableOp(info->type) && kBltServed<S, D>.Has(info->type);

    // Member blits hold both sides for the whole loop, the destination first; request-first blits lock
    // each composited row, the source first.
    std::optional<blt_detail::CBltSideLock<TDst, TSrc>> loopLock;
    if constexpr (kMode == TBltLoop::Member) loopLock.emplace(dst, src);

    // What the kernels see: the request with the position of the run being composited, so that the
    // mask and falloff are addressed as if the whole row went through at once.
    CBltInfo<D> work = *info;
    bool stored = true;
    const int x0 = clip.dstX;
    const int n = clip.width;
    const int srcEnd = clip.srcX + n;
    // The first and last rows composited, recorded once after the loop.
    int firstRow = 0, lastRow = -1;
    bool anyRow = false;
    for (int i = 0; i < clip.height; ++i) {
        const int q = clip.srcY + i;
        const int r = clip.dstY + i;
        if (skippable && !TBltSide<TSrc>::LineColored(*src, clip.srcX, q, n)) continue;
        if (!anyRow) firstRow = r;
        anyRow = true;
        lastRow = r;
        std::optional<blt_detail::CBltSideLock<TSrc, TDst>> rowLock;
        if constexpr (kMode == TBltLoop::Request) {
            rowLock.emplace(src, dst);
            info->x = x0;
            info->y = r;
        }
        const int rowX = kMode == TBltLoop::Request ? x0 : info->x;
        work.y = kMode == TBltLoop::Request ? r : info->y;
        // Under a skippable kernel the empty stretches of the source change nothing, so only the runs of
        // coloured source tiles are staged and composited: the cost follows the tiles present.
        for (int a = clip.srcX; a < srcEnd;) {
            int b = srcEnd;
            if (skippable) {
                a = TBltSide<TSrc>::ColoredRun(*src, q, a, srcEnd, b);
                if (a >= srcEnd) break;
            }
            const int len = b - a;
            const int da = x0 + (a - clip.srcX);
            S* srcRow = TBltSide<TSrc>::Stage(*src, line, a, q, len);
            D* dstRow = TBltSide<TDst>::Stage(*dst, line, da, r, len);
            if (srcRow && dstRow) {
                cut(srcRow, a, q, len);
                work.x = rowX + (a - clip.srcX);
                vesk::Blt<D, S>(&work, kernel, srcRow, a, dstRow, da, len);
                stored = TBltSide<TDst>::Store(*dst, dstRow, da, r, len) && stored;
            }
            a = b;
        }
    }
    if constexpr (kMode == TBltLoop::Request) {
        // Recorded two columns wider than written, the shape every caller of a blit relies on: the union
        // of the points (x0, r) and (x0 + n + 1, r) of every composited row r, added as one rectangle.
        if (anyRow) {
            const NRECT rows(x0, firstRow, n + 2, lastRow - firstRow + 1);
            info->dirty.Add(&rows);
        }
    }
    return stored;
}

} // namespace vesk
