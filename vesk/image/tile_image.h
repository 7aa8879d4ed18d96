// The sparse tile image that holds every layer, mask, selection, stroke buffer and mipmap level: a grid of
// 128 x 128 tiles, each either present (a flat image of the tile class) or absent (uniform, one value).
// A tile is allocated on the first write that could make it differ.
//
// Edit counts. Every tile carries a count that advances whenever its pixels or its uniform value may have
// changed; undo, auto-save, mipmaps and view caches compare it with a count they saved. Reads never
// advance it. Counting is never switched off for the whole image: the one write that leaves a count
// alone, dropping a flat tile in favour of its own value (DropFlatTile, used by the collapsing
// operations), changes nothing visible and acts on that single tile, so other threads writing other tiles
// keep their counts.
//
// Threads. Image data is not guarded against concurrent writers: concurrent writers must write disjoint
// tiles, and each worker of a parallel operation uses its own row-cache line (line k for worker k, 0 to
// 15). Only LockPixel and UnlockPixel take the image's mutex. Readers may run together while no one
// writes.
//
// With pageable image memory on (NFLAGS_enable_img_handle) tile pixels are addressable only while the
// image is pixel-locked, and the row cache only between LockCache and UnlockCache; with it off, as
// shipped, both locks do nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "vesk/blend/blt_info.h"
#include "vesk/color/color_convert.h"
#include "vesk/core/assert.h"
#include "vesk/core/base.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/image.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

// The pixel and the neighbourhood sum of a tile class; every other depth fact is TPixelTraits of the pixel.
template <class T> struct TTileTraits;
#define VESK_TILE_TRAITS(n, TPix, TImage)                                                                    \
    template <> struct TTileTraits<TImage>                                                                   \
    {                                                                                                        \
        using TPixel = TPix;                                                                                 \
        using TSum = CBpp##n##Sum;                                                                           \
    };
VESK_FOR_EACH_DEPTH(VESK_TILE_TRAITS)
#undef VESK_TILE_TRAITS

template <class T, int kTileSize> class CImageTile;
// The depth of a tile image, for the constraints of its depth-only members: clang 14 does not find a
// class member from the requires-clause of an out-of-line definition, and so the clauses name this instead.
template <class T> inline constexpr int kTileImageDepth = CImageTile<T, 128>::kDepth;

template <class T, int kTileSize = 128> class CImageTile
{
    static_assert(kTileSize == 128, "tile images use 128-pixel tiles only");

public:
    using TTile = T;
    using P = typename TTileTraits<T>::TPixel;
    using TOpacity = typename TPixelTraits<P>::TOpacity;
    static constexpr int kDepth = TPixelTraits<P>::kDepth;
    static constexpr int kTile = kTileSize;
    // Bytes of one 128-pixel row of a tile, which is also one tile run of a row-cache line.
    static constexpr int kRunBytes = kDepth == 1 ? kTileSize / 8 : kTileSize * int(sizeof(P));
    static constexpr int kCacheLines = 16;

    CImageTile();
    // ok (when given) receives whether the image could be sized; a failed image is 0 x 0.
    CImageTile(int w, int h, bool* ok = nullptr);
    // The copy starts pixel-unlocked. ok (when given) receives whether the copy is complete; a failed copy
    // is 0 x 0.
    CImageTile(const CImageTile& source, bool* ok = nullptr);
    CImageTile& operator=(const CImageTile&) = delete;
    ~CImageTile();

    // Sizes the grid; every tile becomes absent with the zero pixel. The same size only clears the tiles
    // and keeps the counts; a new size restarts every count at one past the old maximum (0 when all were
    // 0). False for a negative size, a grid too large to index, or refused memory; the image then keeps
    // its size, tiles and counts.
    bool Resize(int w, int h);
    // Releases tiles, arrays, counts and row cache; the size fields keep their values. A freed image is
    // good for Resize, Free, SomeTileColored and destruction; other operations find no tiles.
    void Free();
    void Clear();
    // Every tile becomes absent with the value.
    void Fill(P value);

    bool InGrid(int c, int r) const
    {
        return tiles != nullptr && unsigned(c) < unsigned(cols) && unsigned(r) < unsigned(rows);
    }
    // A present tile is dropped; the value is stored. The count advances when anything changed.
    void SetTileColor(int c, int r, P value);
    void FreeTile(int c, int r) { SetTileColor(c, r, defaultColor); }
    // A present tile whose every pixel inside the image equals value, or has value as its clean form,
    // becomes absent with that value, its count unchanged because nothing visible changed. The caller
    // guarantees the flatness. What an edge tile holds beyond the image is never shown, so an edge tile of
    // one colour inside is flat: it then reads that colour beyond the edge too.
    void DropFlatTile(int c, int r, P value);

    // Null for an absent tile or outside the grid; *color receives the tile's uniform value (the default
    // value outside). The const form advances nothing; the writing form advances a present tile's count.
    const T* GetTile(int c, int r, P* color) const;
    T* GetTile(int c, int r, P* color);
    // The tile, created (filled with its uniform value) when absent: count +1 for a new tile, +2 for a
    // present one. Null outside the grid or when memory was refused (nothing changed then).
    T* AllocTile(int c, int r);
    // As AllocTile; the caller guarantees that (c, r) is inside the grid.
    T* AllocTileNC(int c, int r);
    // Makes tile (c, r) equal to the source's; tiles outside the source's grid become absent with the
    // default value. False when (c, r) is outside this grid or the tile could not be allocated.
    bool CopyTile(int c, int r, const CImageTile& source);
    // False when this image could not take the source's size (it is then unchanged) or a tile could not
    // be copied.
    bool Copy(const CImageTile& source);
    // A tiled copy of a flat image; all-zero tile rows stay absent. False when memory was refused.
    bool Set(const T& flat) requires(kTileImageDepth<T> == 8 || kTileImageDepth<T> == 32);
    // Renders the image into a flat one of its size. False when the flat image could not take the size.
    bool CopyTo(T& flat) const requires(kTileImageDepth<T> == 32);

    uint64_t MaxTileEditCount() const;
    void SetTileEditCount(uint64_t n);

    // Nested calls are counted: the first lock locks every present tile, the last unlock unlocks them.
    // Nothing happens while pageable image memory is off.
    void LockPixel() const;
    void UnlockPixel() const;

    // Pixel access. Reads never allocate; a write into an absent tile allocates it only when the write
    // would change that tile's uniform value. Each write into a tile advances its count.
    P PixelGet(int x, int y) const;
    // Mean of the (2 radius + 1)^2 square; pixels outside count as zero.
    P PixelGetAverage(int x, int y, int radius) const requires(kTileImageDepth<T> != 16);
    // The 2 x 2 block (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1); pixels outside the image read zero,
    // pixels of an absent tile its uniform value. NC: the caller keeps the whole block inside the image.
    void PixelGet2x2(int x, int y, P& p00, P& p10, P& p01, P& p11) const;
    void PixelGet2x2NC(int x, int y, P& p00, P& p10, P& p01, P& p11) const;
    void PixelSet(int x, int y, P v) requires(kTileImageDepth<T> == 1 || kTileImageDepth<T> == 8 ||
                                              kTileImageDepth<T> == 32);
    void PixelSet(int x, int y, P v,
                  TOpacity o) requires(kTileImageDepth<T> == 8 || kTileImageDepth<T> == 16);
    void PixelSetDA(int x, int y, P v, TOpacity o);
    void PixelSetAbove(int x, int y, P v, TOpacity o);

    // Row cache: kCacheLines lines of LineBytes() each, a whole image row rounded up to whole tiles and
    // indexed by absolute x (bit x on one-bit images). Line k belongs to worker k.
    size_t LineBytes() const { return size_t(cols) * kRunBytes; }
    void LockCache() const;
    void UnlockCache() const;
    // Line k, or null when k is outside the cache or the cache has no memory.
    P* CacheLine(int k) const;
    // The row protocol of the flat images: the line of worker `line` (-1 meaning 0), null when y lies
    // outside the image.
    P* CacheMT(int line, int y) const;
    // Copies into the line every tile run that meets [x, x + len) of row y; null when line is null, the
    // segment is empty or the row lies outside the image.
    P* CachePush(P* line, int x, int y, int len) const;
    // Writes back every tile run of the line that meets [x, x + len) of row y. A run that only repeats an
    // absent tile's uniform value (inside the image: an edge tile's part beyond it does not count) is
    // skipped, so the tile stays absent. True when at least one run was
    // written; false for a row outside the image or a segment wholly left of it.
    bool CachePop(unsigned char* line, int x, int y, int len);
    // Conservative: false proves every pixel of the segment is zero; true says only that some tile met
    // (the one just past a segment ending on a tile boundary included) is present or not zero.
    bool IsLineColored(int x, int y, int len) const;

    // Rectangle fill through the request (its type, colour and opacity). An absent tile whose part inside
    // the image the rectangle covers stays absent with the filled value. False when the clipped rectangle
    // is empty or a tile could not be allocated.
    bool Fill(const CBltInfo<P>* info, int x, int y, int w, int h);
    // Pixels min(x1, x2) to max(x1, x2) of row y under NormalDA at the opacity (Normal on 16-bit images,
    // whose NormalDA fill stores the colour). False when the row or the
    // span lies outside the image or the row cache has no memory.
    bool FillSpan(int x1, int x2, int y, P color, TOpacity o);
    // The span between two fractional positions with partly covered ends. False when the row lies outside
    // the image or the row cache has no memory; a span beside the row changes nothing and is true.
    bool FillSpanAA(int y, P color, TOpacity o, double xa, double xb);

    // Collapsing of flat tiles, tile-level colour tests, bounds and region copies.
    void Optimize();
    void Optimize(const NRECT* rect);
    void OptimizeTile(int c, int r, bool clean);
    bool SomeTileColored() const;
    NRECT ColoredRect() const;
    NRECT ColoredRectDetail() const;
    bool IsOpaque() const requires(kTileImageDepth<T> == 32 || kTileImageDepth<T> == 64);
    bool CopyTiles(const CImageTile& source, const NRECT* rect);
    bool CopyRect(const CImageTile& source, const NRECT* rect);
    // Takes the source's tiles without copying their pixels: source tile (c, r) lands at (c + dc, r + dr)
    // of this grid, one that would land outside stays with the source, and a source slot that gave its tile
    // becomes absent with the zero pixel. The receiving slots must be absent with the zero pixel (as after
    // Resize). What a moved tile holds beyond the source's edge or beyond this image's edge is cleared, as
    // a pixel copy would leave it, and its count becomes one past the larger of its old count and its new
    // slot's.
    // False, with nothing changed, when a receiving slot is not empty, either image holds a pixel lock, a
    // tile to clear could not be created, or the images are one image.
    bool MoveTilesFrom(CImageTile& source, int dc, int dr);

    // Blits. Request first: the source tile image's rectangle onto the destination at (dx, dy), honouring
    // the request's thread, row position and dirty rectangle.
    template <class TSrc>
    static bool Blt(CBltInfo<P>* info, CImageTile* dst, int dx, int dy, const CImageTile<TSrc>* src, int sx,
                    int sy, int w, int h);
    // Destination first, same depth, always line 0; the request is only read.
    bool Blt(const CBltInfo<P>* info, int dx, int dy, const CImageTile* src, int sx, int sy, int w, int h);
    // Flat source of the destination's depth.
    static bool Blt(CBltInfo<P>* info, CImageTile* dst, int dx, int dy, const T* src, int sx, int sy, int w,
                    int h);
    // Flat 32-bit destination, 32-bit tile source.
    static bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int dx, int dy, const CImageTile* src, int sx,
                    int sy, int w, int h) requires(kTileImageDepth<T> == 32);

    int width = 0;
    int height = 0;
    // First line of the row cache; valid while the cache is locked (always with pageable memory off). With
    // pageable memory off the cache is made on its first use, not by Resize: most images (a layer's other
    // depths, its copies, the levels of its pyramids) never stage a row, and sixteen lines of a wide image
    // would cost more than an empty layer's tiles.
    mutable std::atomic<P*> cacheBuffer{nullptr};
    mutable NMemHandle* cacheHandle = nullptr;
    // The lines the cache has (or will have once made); 0 before the first Resize.
    int cacheLines = 0;
    // tileCount entries, row-major (tile (c, r) is entry r x cols + c); null entries are absent tiles.
    T** tiles = nullptr;
    int cols = 0;
    int rows = 0;
    int tileCount = 0;
    // Uniform value of each tile; for a present tile the value it was filled with, ignored by reads. Lies
    // in the block of tiles, which owns it.
    P* tileColors = nullptr;
    // Always the zero pixel.
    const P defaultColor{};
    // One count per tile in grid order; accessed with bounds checks.
    std::vector<uint64_t> editCounts;
    // Each tile's count when Optimize last left it present and clean (kNotOptimized otherwise): a tile
    // whose count has not moved since shows what Optimize left, so the next Optimize skips it. Emptied
    // whenever the grid or the counts are replaced.
    static constexpr uint64_t kNotOptimized = ~uint64_t(0);
    std::vector<uint64_t> optimizedCounts;
    mutable std::atomic<int> lockCount{0};
    mutable NMutex lockMutex;

private:
    void Advance(int index, uint64_t n) { editCounts.at(size_t(index)) += n; }
    // The row cache's first line, made now when it has not been; null when memory was refused.
    P* MakeCache() const;
    // Deletes the tile in slot i (unlocking it first when the image holds it locked).
    void DestroyTile(int index);
    void ReleaseCache();
    // Resize onto the grid the image already has: its table block is kept. m is the maximum count before.
    bool RegridInPlace(int w, int h, uint64_t m);
    // The tile columns c0 to c1 whose runs a push or pop of [x, x + len) stages; the segment is cut to the
    // image first, so a pop never writes a run that the matching push did not fill.
    bool RunRange(int x, int len, int& c0, int& c1) const;
    // CachePop; dropped is set when a tile could not be allocated and its run was lost.
    bool PopRuns(unsigned char* line, int x, int y, int len, bool& dropped);
    // Back to the never-sized 0 x 0 state.
    void MakeEmpty();
    // Whether applying op to a pixel of value u would change it.
    template <class TOp> static bool Changes(P u, TOp op);
    // The tile step of the setters: an absent tile is left alone when keeps(uniform, v) holds or op would
    // not change its uniform value.
    template <class TOp> void SetThroughTile(int x, int y, bool (*keeps)(P u, P v), P v, TOp op);
    // Pushes [x0, x1] of row y into line 0, runs f on the line and pops the same range.
    template <class F> bool FillRow(int y, int x, int len, F f);
};

// CImageTile1 to CImageTile64.
#define VESK_TILE_IMAGE_NAME(n, P, I) using CImageTile##n = CImageTile<I>;
VESK_FOR_EACH_DEPTH(VESK_TILE_IMAGE_NAME)
#undef VESK_TILE_IMAGE_NAME

// One rectangle (128c, 128r, 128, 128) per present tile, rows outer; not clipped to the image.
template <class T, int kTileSize>
std::vector<NRECT> GetAllocatedTileRects(const CImageTile<T, kTileSize>& image);

// Unlocks the row cache of a tile image at the end of a scope, also on the way out of an exception.
template <class TImage> class CImageTileCacheGuard
{
public:
    explicit CImageTileCacheGuard(const TImage* image) : image(image)
    {
        if (image) image->LockCache();
    }
    ~CImageTileCacheGuard()
    {
        if (image) image->UnlockCache();
    }
    CImageTileCacheGuard(const CImageTileCacheGuard&) = delete;
    CImageTileCacheGuard& operator=(const CImageTileCacheGuard&) = delete;

private:
    const TImage* image;
};

// Holds a tile image's pixels locked (pageable image memory stays resident) for a scope, also on the way
// out of an exception.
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

// Scope of a bare image-memory handle (may be null): Data() is the handle's locked memory with pageable
// image memory on, the handle itself (which is then plain memory) with it off.
class NMemHandleRelease
{
public:
    explicit NMemHandleRelease(NMemHandle* handle) : handle(handle)
    {
        if (handle) data = NIsImageHandleEnabled() ? handle->Lock() : reinterpret_cast<uint8_t*>(handle);
    }
    ~NMemHandleRelease()
    {
        if (handle && NIsImageHandleEnabled()) handle->Unlock();
    }
    NMemHandleRelease(const NMemHandleRelease&) = delete;
    NMemHandleRelease& operator=(const NMemHandleRelease&) = delete;

    uint8_t* Data() const { return data; }

private:
    NMemHandle* handle;
    uint8_t* data = nullptr;
};

extern template class CImageTile<CImage1>;
extern template class CImageTile<CImage8>;
extern template class CImageTile<CImage16>;
extern template class CImageTile<CImage32>;
extern template class CImageTile<CImage64>;

// The whole of src composited onto dst at (dx, dy) by a blit of the kind (dst a tile image).
template <class TDst, class TSrc> bool BltWhole(TBltType type, TDst& dst, int dx, int dy, const TSrc& src)
{
    CBltInfo<typename TDst::P> info(type);
    return TDst::Blt(&info, &dst, dx, dy, &src, 0, 0, src.width, src.height);
}

} // namespace vesk

#include "vesk/image/tile_image.inl"
