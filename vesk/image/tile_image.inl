// Definitions of the tile image's model, pixel access, row cache and fills (included by tile_image.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>

#include "vesk/image/clip.h"

namespace vesk {

namespace tile_detail {

template <class T> inline unsigned char* TileRow(T* tile, int y)
{
    return reinterpret_cast<unsigned char*>(tile->Pixels()) + int64_t(y) * tile->RowBytes();
}
template <class T> inline const unsigned char* TileRow(const T* tile, int y)
{
    return reinterpret_cast<const unsigned char*>(tile->Pixels()) + int64_t(y) * tile->RowBytes();
}
inline unsigned char* TileRow(CImage32* tile, int y)
{
    return reinterpret_cast<unsigned char*>(tile->PixelAddressNC(0, y));
}
inline const unsigned char* TileRow(const CImage32* tile, int y)
{
    return reinterpret_cast<const unsigned char*>(tile->PixelAddressNC(0, y));
}

// One-bit values are kept as 0 or 1.
template <class P> inline P Normalized(P v)
{
    if constexpr (std::is_same_v<P, TBpp1>)
        return TBpp1(uint8_t(v.v & 1));
    else
        return v;
}

// Whether the n bytes of a run all hold the raw form of v, as FillTileLine writes it.
template <class P> inline bool RunIs(const unsigned char* run, int n, P v)
{
    if constexpr (std::is_same_v<P, TBpp1>) {
        const unsigned char b = (v.v & 1) ? 0xFF : 0x00;
        for (int i = 0; i < n; ++i)
            if (run[i] != b) return false;
        return true;
    } else {
        unsigned char unit[sizeof(P)];
        std::memcpy(unit, &v, sizeof(P));
        bool same = true;
        for (int i = 0; i < n; ++i)
            same &= run[i] == unit[i % int(sizeof(P))];
        return same;
    }
}

// RunIs over the first n pixels of a run (bits on one-bit runs).
template <class P> inline bool RunIsInside(const unsigned char* run, int n, P v)
{
    if constexpr (std::is_same_v<P, TBpp1>) {
        if (!RunIs(run, n / 8, v)) return false;
        const unsigned mask = (1u << (n & 7)) - 1;
        return (n & 7) == 0 || (run[n / 8] & mask) == ((v.v & 1) ? mask : 0u);
    } else {
        return RunIs(run, n * int(sizeof(P)), v);
    }
}

// The store of a new k x k tile, as Resize makes it. With zeroed given, a plain image takes a block cleared
// in advance when one is ready, and *zeroed tells whether it did.
template <class T> inline bool AllocateTileStore(T* t, int k, bool* zeroed)
{
    if constexpr (requires(T & x, bool& z) { x.AllocateFresh(k, k, z); }) {
        if (zeroed) return t->AllocateFresh(k, k, *zeroed);
    }
    return t->Resize(k, k);
}

// A 1 x 1 image per thread and depth lives on its inline pixel, so probing a write allocates nothing.
template <class T> inline T& ProbeImage()
{
    thread_local T probe;
    return probe;
}

} // namespace tile_detail

template <class T, int K> CImageTile<T, K>::CImageTile() = default;

template <class T, int K> CImageTile<T, K>::CImageTile(int w, int h, bool* ok)
{
    const bool done = Resize(w, h);
    if (!done) MakeEmpty();
    if (ok) *ok = done;
}

template <class T, int K> CImageTile<T, K>::CImageTile(const CImageTile& source, bool* ok)
{
    const bool done = Copy(source);
    if (!done) MakeEmpty();
    if (ok) *ok = done;
}

template <class T, int K> CImageTile<T, K>::~CImageTile()
{
    Free();
}

template <class T, int K> void CImageTile<T, K>::MakeEmpty()
{
    Free();
    width = height = cols = rows = tileCount = 0;
}

template <class T, int K> void CImageTile<T, K>::DestroyTile(int index)
{
    T* t = tiles[index];
    if (!t) return;
    if (NImagePixelLockEnabled()) {
        std::lock_guard<NMutex> g(lockMutex);
        tiles[index] = nullptr;
        if (lockCount > 0) t->UnlockPixel();
    } else {
        tiles[index] = nullptr;
    }
    delete t;
}

template <class T, int K> void CImageTile<T, K>::ReleaseCache()
{
    if (cacheHandle) NImageHFree(cacheHandle, size_t(cacheLines) * LineBytes());
    cacheHandle = nullptr;
    cacheBuffer.store(nullptr, std::memory_order_relaxed);
    cacheLines = 0;
}

template <class T, int K> bool CImageTile<T, K>::Resize(int w, int h)
{
    if (w < 0 || h < 0) return false;
    const uint64_t m = MaxTileEditCount();
    if (tiles && w == width && h == height) {
        Clear();
        return true;
    }
    const int64_t nc = (int64_t(w) + K - 1) / K;
    const int64_t nr = (int64_t(h) + K - 1) / K;
    const int64_t n = nc * nr;
    if (n > INT_MAX) return false;
    if (tiles && nc == cols && nr == rows) return RegridInPlace(w, h, m);

    // Everything new is obtained before anything old is given up, so a refusal changes nothing. The tile
    // table and the uniform values share one block: most images of a layer (its levels, its copies) are
    // small, and one block instead of two halves what the allocator adds to each.
    const size_t slots = size_t(std::max<int64_t>(n, 1));
    static_assert(sizeof(T*) % alignof(P) == 0, "the uniform values follow the tile table");
    void* block = std::malloc(slots * (sizeof(T*) + sizeof(P)));
    T** newTiles = static_cast<T**>(block);
    P* newColors =
        block ? reinterpret_cast<P*>(static_cast<unsigned char*>(block) + slots * sizeof(T*)) : nullptr;
    std::vector<uint64_t> newCounts;
    NMemHandle* newCache = nullptr;
    const size_t lineBytes = size_t(nc) * kRunBytes;
    bool ok = block != nullptr;
    if (ok) {
        std::uninitialized_fill_n(newTiles, slots, nullptr);
        std::uninitialized_fill_n(newColors, slots, P{});
        try {
            newCounts.assign(size_t(n), m != 0 ? m + 1 : 0);
            // Pageable caches are made here, as their lock protocol expects; plain ones on first use.
            if (lineBytes > 0 && NIsImageHandleEnabled())
                newCache = NImageHMalloc(size_t(kCacheLines) * lineBytes);
        } catch (const std::exception&) {
            ok = false;
        }
        ok = ok && (lineBytes == 0 || newCache || !NIsImageHandleEnabled());
    }
    if (!ok) {
        std::free(block);
        return false;
    }

    Free();
    width = w;
    height = h;
    cols = int(nc);
    rows = int(nr);
    tileCount = int(n);
    tiles = newTiles;
    tileColors = newColors;
    editCounts.swap(newCounts);
    std::vector<uint64_t>().swap(optimizedCounts);
    cacheHandle = newCache;
    cacheLines = kCacheLines;
    return true;
}

template <class T, int K> bool CImageTile<T, K>::RegridInPlace(int w, int h, uint64_t m)
{
    // The same grid at another size leaves the image as a fresh table would, in the block it has: a pyramid
    // level following its source keeps its grid through most resizes (every level of a small layer is one
    // tile), and a document of many layers otherwise gave up and took a block for each level of each.
    NMemHandle* newCache = nullptr;
    const size_t lineBytes = LineBytes();
    if (lineBytes > 0 && NIsImageHandleEnabled()) {
        try {
            newCache = NImageHMalloc(size_t(kCacheLines) * lineBytes);
        } catch (const std::exception&) {
            return false;
        }
        if (!newCache) return false;
    }
    for (int i = 0; i < tileCount; ++i)
        DestroyTile(i);
    std::fill_n(tileColors, size_t(std::max(tileCount, 1)), P{});
    // The same length: the counts keep their storage.
    editCounts.assign(size_t(tileCount), m != 0 ? m + 1 : 0);
    std::vector<uint64_t>().swap(optimizedCounts);
    ReleaseCache();
    width = w;
    height = h;
    cacheHandle = newCache;
    cacheLines = kCacheLines;
    return true;
}

template <class T, int K> void CImageTile<T, K>::Free()
{
    if (tiles) {
        for (int i = 0; i < tileCount; ++i)
            DestroyTile(i);
        // The uniform values live in the tile table's block.
        std::free(tiles);
        tiles = nullptr;
        tileColors = nullptr;
        std::vector<uint64_t>().swap(editCounts);
        std::vector<uint64_t>().swap(optimizedCounts);
    }
    ReleaseCache();
}

template <class T, int K> void CImageTile<T, K>::Clear()
{
    Fill(defaultColor);
}

template <class T, int K> void CImageTile<T, K>::Fill(P value)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            SetTileColor(c, r, value);
}

template <class T, int K> void CImageTile<T, K>::SetTileColor(int c, int r, P value)
{
    if (!InGrid(c, r)) return;
    value = tile_detail::Normalized(value);
    const int i = r * cols + c;
    if (tiles[i]) {
        DestroyTile(i);
        tileColors[i] = value;
        Advance(i, 1);
    } else if (!(tileColors[i] == value)) {
        tileColors[i] = value;
        Advance(i, 1);
    }
}

template <class T, int K> void CImageTile<T, K>::DropFlatTile(int c, int r, P value)
{
    if (!InGrid(c, r)) return;
    const int i = r * cols + c;
    if (!tiles[i]) {
        SetTileColor(c, r, value);
        return;
    }
    DestroyTile(i);
    tileColors[i] = tile_detail::Normalized(value);
    // The count stays, so the mark must go: whatever is put into this slot later is looked at again.
    if (size_t(i) < optimizedCounts.size()) optimizedCounts[size_t(i)] = kNotOptimized;
}

template <class T, int K> const T* CImageTile<T, K>::GetTile(int c, int r, P* color) const
{
    if (!InGrid(c, r)) {
        if (color) *color = defaultColor;
        return nullptr;
    }
    const int i = r * cols + c;
    if (color) *color = tileColors[i];
    return tiles[i];
}

template <class T, int K> T* CImageTile<T, K>::GetTile(int c, int r, P* color)
{
    const T* t = static_cast<const CImageTile*>(this)->GetTile(c, r, color);
    if (t) Advance(r * cols + c, 1);
    return const_cast<T*>(t);
}

template <class T, int K> T* CImageTile<T, K>::AllocTile(int c, int r)
{
    return InGrid(c, r) ? AllocTileNC(c, r) : nullptr;
}

template <class T, int K> T* CImageTile<T, K>::AllocTileNC(int c, int r)
{
    VESK_ASSERT(InGrid(c, r), return nullptr);
    const int i = r * cols + c;
    if (tiles[i]) {
        Advance(i, 2);
        return tiles[i];
    }
    T* t = nullptr;
    // A tile that starts as zeros takes a block cleared in advance when one is ready.
    bool zeroed = false;
    try {
        t = new T();
        if (!tile_detail::AllocateTileStore(t, K, tileColors[i] == P{} ? &zeroed : nullptr)) {
            delete t;
            return nullptr;
        }
    } catch (const std::exception&) {
        delete t;
        return nullptr;
    }
    if (NImagePixelLockEnabled()) {
        // Under the mutex so that a concurrent LockPixel either sees the tile or leaves it to us.
        std::lock_guard<NMutex> g(lockMutex);
        if (lockCount > 0) t->LockPixel();
        tiles[i] = t;
    } else {
        tiles[i] = t;
    }
    if (!zeroed) t->Fill(tileColors[i]);
    Advance(i, 1);
    return t;
}

template <class T, int K> bool CImageTile<T, K>::CopyTile(int c, int r, const CImageTile& source)
{
    if (!InGrid(c, r)) return false;
    P v = source.defaultColor;
    const T* s = source.GetTile(c, r, &v);
    if (!s) {
        SetTileColor(c, r, v);
        return true;
    }
    const int i = r * cols + c;
    T* t = AllocTile(c, r);
    tileColors[i] = v;
    if (!t) return false;
    {
        CImageLockPixelGuard<const T> sg(s);
        CImageLockPixelGuard<T> tg(t);
        for (int y = 0; y < K; ++y)
            std::memcpy(tile_detail::TileRow(t, y), tile_detail::TileRow(s, y), kRunBytes);
    }
    Advance(i, 1);
    return true;
}

template <class T, int K> bool CImageTile<T, K>::Copy(const CImageTile& source)
{
    if (&source == this) return true;
    if (!Resize(source.width, source.height)) return false;
    bool ok = true;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            ok = CopyTile(c, r, source) && ok;
    return ok;
}

template <class T, int K>
bool CImageTile<T, K>::Set(const T& flat) requires(kTileImageDepth<T> == 8 || kTileImageDepth<T> == 32)
{
    if (!Resize(flat.Width(), flat.Height())) return false;
    CImageLockPixelGuard<const T> flatLock(&flat);
    CImageTileCacheGuard<CImageTile> cacheLock(this);
    P* line = CacheLine(0);
    if (!line) return width == 0 || height == 0;
    bool dropped = false;
    for (int y = 0; y < height; ++y) {
        const P* src = flat.CacheMT(0, y);
        if (!src) return false;
        // The push puts the zero pixel into the runs' parts beyond the image's edge.
        CachePush(line, 0, y, width);
        std::memcpy(line, src, size_t(width) * sizeof(P));
        PopRuns(reinterpret_cast<unsigned char*>(line), 0, y, width, dropped);
    }
    return !dropped;
}

template <class T, int K> bool CImageTile<T, K>::CopyTo(T& flat) const requires(kTileImageDepth<T> == 32)
{
    if (!flat.Resize(width, height)) return false;
    CImageLockPixelGuard<const CImageTile> lock(this);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            P v;
            if (const T* t = GetTile(c, r, &v))
                flat.Blt(c * K, r * K, t);
            else
                flat.Fill(c * K, r * K, K, K, v);
        }
    }
    return true;
}

template <class T, int K> uint64_t CImageTile<T, K>::MaxTileEditCount() const
{
    uint64_t m = 0;
    if (tileCount <= 0 || editCounts.empty()) return 0;
    const size_t n = std::min(size_t(tileCount), editCounts.size());
    for (size_t i = 0; i < n; ++i)
        m = std::max(m, editCounts.at(i));
    return m;
}

template <class T, int K> void CImageTile<T, K>::SetTileEditCount(uint64_t n)
{
    std::fill(editCounts.begin(), editCounts.end(), n);
    // Counts set from outside no longer say what Optimize has seen.
    std::vector<uint64_t>().swap(optimizedCounts);
}

template <class T, int K> void CImageTile<T, K>::LockPixel() const
{
    if (!NImagePixelLockEnabled()) return;
    std::lock_guard<NMutex> g(lockMutex);
    if (lockCount == 0 && tiles)
        for (int i = 0; i < tileCount; ++i)
            if (tiles[i]) tiles[i]->LockPixel();
    lockCount.fetch_add(1);
}

template <class T, int K> void CImageTile<T, K>::UnlockPixel() const
{
    if (!NImagePixelLockEnabled()) return;
    std::lock_guard<NMutex> g(lockMutex);
    if (lockCount <= 0) return;
    if (lockCount.fetch_sub(1) == 1 && tiles)
        for (int i = 0; i < tileCount; ++i)
            if (tiles[i]) tiles[i]->UnlockPixel();
}

template <class T, int K> typename CImageTile<T, K>::P CImageTile<T, K>::PixelGet(int x, int y) const
{
    if (unsigned(x) >= unsigned(width) || unsigned(y) >= unsigned(height)) return P{};
    P v;
    const T* t = GetTile(x / K, y / K, &v);
    return t ? t->PixelGet(x & (K - 1), y & (K - 1)) : v;
}

template <class T, int K>
typename CImageTile<T, K>::P CImageTile<T, K>::PixelGetAverage(int x, int y, int radius) const
    requires(kTileImageDepth<T> != 16)
{
    if (radius == 0) return PixelGet(x, y);
    typename TTileTraits<T>::TSum sum;
    for (int64_t i = int64_t(y) - radius; i <= int64_t(y) + radius; ++i) {
        for (int64_t j = int64_t(x) - radius; j <= int64_t(x) + radius; ++j) {
            const bool inside = i >= 0 && i < height && j >= 0 && j < width;
            const P p = inside ? PixelGet(int(j), int(i)) : P{};
            sum.Add(&p);
        }
    }
    return sum.Average();
}

template <class T, int K>
void CImageTile<T, K>::PixelGet2x2(int x, int y, P& p00, P& p10, P& p01, P& p11) const
{
    if (x >= 0 && y >= 0 && x < width - 1 && y < height - 1) {
        PixelGet2x2NC(x, y, p00, p10, p01, p11);
        return;
    }
    // Partly or wholly outside; x + 1 and y + 1 are formed in 64 bits so that INT_MAX reads zero.
    auto get = [this](int64_t px, int64_t py) {
        return px >= 0 && py >= 0 && px < width && py < height ? PixelGet(int(px), int(py)) : P{};
    };
    p00 = get(x, y);
    p10 = get(int64_t(x) + 1, y);
    p01 = get(x, int64_t(y) + 1);
    p11 = get(int64_t(x) + 1, int64_t(y) + 1);
}

template <class T, int K>
void CImageTile<T, K>::PixelGet2x2NC(int x, int y, P& p00, P& p10, P& p01, P& p11) const
{
    const int tx = x & (K - 1);
    const int ty = y & (K - 1);
    if constexpr (kDepth != 1) {
        // The common case, the block inside one tile: one tile lookup, two row reads.
        if (tx < K - 1 && ty < K - 1) {
            P v;
            const T* t = GetTile(x / K, y / K, &v);
            if (!t) {
                p00 = p10 = p01 = p11 = v;
                return;
            }
            const P* r0 = reinterpret_cast<const P*>(tile_detail::TileRow(t, ty)) + tx;
            const P* r1 = reinterpret_cast<const P*>(tile_detail::TileRow(t, ty + 1)) + tx;
            p00 = r0[0];
            p10 = r0[1];
            p01 = r1[0];
            p11 = r1[1];
            return;
        }
    }
    p00 = PixelGet(x, y);
    p10 = PixelGet(x + 1, y);
    p01 = PixelGet(x, y + 1);
    p11 = PixelGet(x + 1, y + 1);
}

template <class T, int K> template <class TOp> bool CImageTile<T, K>::Changes(P u, TOp op)
{
    T& probe = tile_detail::ProbeImage<T>();
    CImageLockPixelGuard<T> lock(&probe);
    u = tile_detail::Normalized(u);
    probe.PixelSetNC(0, 0, u);
    op(&probe, 0, 0);
    return !(tile_detail::Normalized(probe.PixelGet(0, 0)) == u);
}

template <class T, int K>
template <class TOp>
void CImageTile<T, K>::SetThroughTile(int x, int y, bool (*keeps)(P u, P v), P v, TOp op)
{
    if (unsigned(x) >= unsigned(width) || unsigned(y) >= unsigned(height) || !tiles) return;
    const int c = x / K;
    const int r = y / K;
    const int i = r * cols + c;
    T* t = tiles[i];
    if (!t) {
        if (keeps(tileColors[i], v) || !Changes(tileColors[i], op)) return;
        t = AllocTileNC(c, r);
        if (!t) return;
    }
    op(t, x & (K - 1), y & (K - 1));
    Advance(i, 1);
}

namespace tile_detail {

template <class P> inline bool SameValue(P u, P v)
{
    return Normalized(u) == Normalized(v);
}

// The value as one unsigned integer of the pixel's width.
inline uint64_t Word(TBpp1 v)
{
    return v.v;
}
inline uint64_t Word(TBpp8 v)
{
    return v;
}
inline uint64_t Word(TBpp16 v)
{
    return v;
}
inline uint64_t Word(TBpp32 v)
{
    return v.Word();
}
inline uint64_t Word(TBpp64 v)
{
    return v.Word();
}

// Whether PixelSetAbove of v leaves a pixel of value u alone whatever the opacity. Colour pixels are decided
// by alpha alone: the coverage written never exceeds v's alpha, and only a larger one changes the pixel.
template <class P> inline bool AboveValue(P u, P v)
{
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        return u.a >= v.a;
    else
        return Word(u) > Word(v);
}

} // namespace tile_detail

template <class T, int K>
void CImageTile<T, K>::PixelSet(int x, int y, P v) requires(kTileImageDepth<T> == 1 ||
                                                            kTileImageDepth<T> == 8 ||
                                                            kTileImageDepth<T> == 32)
{
    SetThroughTile(x, y, tile_detail::SameValue<P>, v,
                   [v](T* t, int tx, int ty) { t->PixelSetNC(tx, ty, v); });
}

template <class T, int K>
void CImageTile<T, K>::PixelSet(int x, int y, P v,
                                TOpacity o) requires(kTileImageDepth<T> == 8 || kTileImageDepth<T> == 16)
{
    SetThroughTile(x, y, tile_detail::SameValue<P>, v,
                   [v, o](T* t, int tx, int ty) { t->PixelSet(tx, ty, v, o); });
}

template <class T, int K> void CImageTile<T, K>::PixelSetDA(int x, int y, P v, TOpacity o)
{
    SetThroughTile(x, y, tile_detail::SameValue<P>, v,
                   [v, o](T* t, int tx, int ty) { t->PixelSetDA(tx, ty, v, o); });
}

template <class T, int K> void CImageTile<T, K>::PixelSetAbove(int x, int y, P v, TOpacity o)
{
    SetThroughTile(x, y, tile_detail::AboveValue<P>, v,
                   [v, o](T* t, int tx, int ty) { t->PixelSetAbove(tx, ty, v, o); });
}

template <class T, int K> void CImageTile<T, K>::LockCache() const
{
    // The handle is tested only where pageable memory made it in Resize: with it off, a worker may be
    // making the cache (under lockMutex) while another locks.
    if (NIsImageHandleEnabled() && cacheHandle)
        cacheBuffer.store(reinterpret_cast<P*>(cacheHandle->Lock()), std::memory_order_release);
}

template <class T, int K> typename CImageTile<T, K>::P* CImageTile<T, K>::MakeCache() const
{
    if (NIsImageHandleEnabled() || cacheLines <= 0 || LineBytes() == 0) return nullptr;
    // Workers may ask for their lines at once on a fresh image: one of them makes the cache.
    std::lock_guard<NMutex> g(lockMutex);
    P* made = cacheBuffer.load(std::memory_order_relaxed);
    if (made) return made;
    try {
        cacheHandle = NImageHMalloc(size_t(cacheLines) * LineBytes());
    } catch (const std::exception&) {
        cacheHandle = nullptr;
    }
    made = reinterpret_cast<P*>(cacheHandle);
    cacheBuffer.store(made, std::memory_order_release);
    return made;
}

template <class T, int K> void CImageTile<T, K>::UnlockCache() const
{
    if (NIsImageHandleEnabled() && cacheHandle) cacheHandle->Unlock();
}

template <class T, int K> typename CImageTile<T, K>::P* CImageTile<T, K>::CacheLine(int k) const
{
    if (k < 0 || k >= cacheLines || LineBytes() == 0) return nullptr;
    P* first = cacheBuffer.load(std::memory_order_acquire);
    if (!first) first = MakeCache();
    if (!first) return nullptr;
    return reinterpret_cast<P*>(reinterpret_cast<unsigned char*>(first) + size_t(k) * LineBytes());
}

template <class T, int K> typename CImageTile<T, K>::P* CImageTile<T, K>::CacheMT(int line, int y) const
{
    if (unsigned(y) >= unsigned(height)) return nullptr;
    return CacheLine(line == -1 ? 0 : line);
}

template <class T, int K> bool CImageTile<T, K>::RunRange(int x, int len, int& c0, int& c1) const
{
    if (len <= 0 || cols <= 0) return false;
    int64_t sx = x;
    int64_t n = len;
    if (sx < 0) {
        n += sx;
        if (n <= 0) return false;
        sx = 0;
    }
    if (sx + n >= width) n = width - sx;
    c0 = int(std::min<int64_t>(sx / K, cols - 1));
    c1 = int(std::clamp<int64_t>((sx + n - 1) / K, 0, cols - 1));
    return c0 <= c1;
}

template <class T, int K>
typename CImageTile<T, K>::P* CImageTile<T, K>::CachePush(P* line, int x, int y, int len) const
{
    if (!line || len <= 0 || (x < 0 && int64_t(len) + x <= 0)) return nullptr;
    if (y < 0 || y >= height) return nullptr;
    int c0 = 0;
    int c1 = -1;
    if (!RunRange(x, len, c0, c1)) return line;
    const int r = y / K;
    const int ty = y & (K - 1);
    unsigned char* bytes = reinterpret_cast<unsigned char*>(line);
    for (int c = c0; c <= c1; ++c) {
        unsigned char* run = bytes + size_t(c) * kRunBytes;
        P v;
        if (const T* t = GetTile(c, r, &v)) {
            CImageLockPixelGuard<const T> lock(t);
            std::memcpy(run, tile_detail::TileRow(t, ty), kRunBytes);
        } else {
            FillTileLine(run, kRunBytes, v);
        }
    }
    return line;
}

template <class T, int K>
bool CImageTile<T, K>::PopRuns(unsigned char* line, int x, int y, int len, bool& dropped)
{
    if (!line || y < 0 || y >= height || !tiles) return false;
    int c0 = 0;
    int c1 = -1;
    if (!RunRange(x, len, c0, c1)) return false;
    const int r = y / K;
    const int ty = y - r * K;
    bool written = false;
    for (int c = c0; c <= c1; ++c) {
        const unsigned char* run = line + size_t(c) * kRunBytes;
        const int i = r * cols + c;
        // A run that repeats an absent tile's own value where the image shows it changes nothing, so the
        // tile stays absent.
        if (!tiles[i] && tile_detail::RunIsInside(run, std::min(K, width - c * K), tileColors[i])) continue;
        T* t = AllocTile(c, r);
        if (!t) {
            dropped = true;
            continue;
        }
        CImageLockPixelGuard<T> lock(t);
        std::memcpy(tile_detail::TileRow(t, ty), run, kRunBytes);
        written = true;
    }
    return written;
}

template <class T, int K> bool CImageTile<T, K>::CachePop(unsigned char* line, int x, int y, int len)
{
    bool dropped = false;
    return PopRuns(line, x, y, len, dropped);
}

template <class T, int K> bool CImageTile<T, K>::IsLineColored(int x, int y, int len) const
{
    if (y < 0 || y >= height || !tiles) return false;
    const int r = y / K;
    int64_t c0 = 0;
    int64_t c1 = cols - 1;
    if (!(x == 0 && len == width)) {
        c0 = std::max<int64_t>(x / K, 0);
        // From x + len, not x + len - 1: a segment ending on a tile boundary also tests the next tile.
        c1 = std::min<int64_t>((int64_t(x) + len) / K, cols - 1);
        if (c1 < c0) return false;
    }
    for (int64_t c = c0; c <= c1; ++c) {
        const int64_t i = int64_t(r) * cols + c;
        if (tiles[i] || !(tileColors[i] == defaultColor)) return true;
    }
    return false;
}

template <class T, int K> template <class F> bool CImageTile<T, K>::FillRow(int y, int x, int len, F f)
{
    CImageTileCacheGuard<CImageTile> lock(this);
    P* line = CacheLine(0);
    if (!line) return false;
    bool dropped = false;
    CachePush(line, x, y, len);
    f(line);
    PopRuns(reinterpret_cast<unsigned char*>(line), x, y, len, dropped);
    return !dropped;
}

template <class T, int K> bool CImageTile<T, K>::Fill(const CBltInfo<P>* info, int x, int y, int w, int h)
{
    const TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!info || !ClipFillInfo(&size, &f)) return false;
    if (!tiles) return false;
    // Every fill kernel maps each pixel by its value alone, so the rectangle is filled tile by tile on
    // the tiles' own rows, with the same bytes and counts as staging each row in the cache: an absent
    // tile's rows all come out as one run, worked out once, and a tile wholly covered by it stays absent
    // with the run's value.
    const int c0 = f.x / K, c1 = (f.x + f.width - 1) / K;
    const int r0 = f.y / K, r1 = (f.y + f.height - 1) / K;
    alignas(16) unsigned char run[kRunBytes];
    bool dropped = false;
    // A fill far larger than the caches would only evict what the next steps read; whole tiles of it are
    // stored around them, where the kernel just stores the colour.
    bool stream = false;
    if constexpr (kDepth == 32 || kDepth == 64)
        stream = int64_t(f.width) * f.height * int64_t(sizeof(P)) >= kFillStreamBytes;
    for (int r = r0; r <= r1; ++r) {
        const int ty0 = std::max(f.y - r * K, 0);
        const int ty1 = std::min(f.y + f.height - r * K, K);
        for (int c = c0; c <= c1; ++c) {
            const int tx0 = std::max(f.x - c * K, 0);
            const int tx1 = std::min(f.x + f.width - c * K, K);
            const int i = r * cols + c;
            T* t = tiles[i];
            if (!t) {
                const P u = tileColors[i];
                FillTileLine(run, kRunBytes, u);
                vesk::Fill(info, reinterpret_cast<P*>(run), tx0, tx1 - tx0);
                if (tile_detail::RunIs(run, kRunBytes, u)) continue;
                // Covered wherever it shows: an edge tile's part beyond the image does not count.
                if (tx0 == 0 && ty0 == 0 && tx1 == std::min(K, width - c * K) &&
                    ty1 == std::min(K, height - r * K)) {
                    P v;
                    if constexpr (kDepth == 1)
                        v = TBpp1(uint8_t(run[0] & 1));
                    else
                        std::memcpy(&v, run, sizeof(P));
                    SetTileColor(c, r, v);
                    continue;
                }
                t = AllocTileNC(c, r);
                if (!t) {
                    dropped = true;
                    continue;
                }
                CImageLockPixelGuard<T> lock(t);
                for (int ty = ty0; ty < ty1; ++ty)
                    std::memcpy(tile_detail::TileRow(t, ty), run, kRunBytes);
                // The first row's write allocated the tile; each later one counts as a write to it.
                Advance(i, uint64_t(ty1 - ty0 - 1) * 2);
                continue;
            }
            CImageLockPixelGuard<T> lock(t);
            unsigned char* first = tile_detail::TileRow(t, ty0);
            if (tx0 == 0 && tx1 == K && ty1 - ty0 > 1 &&
                tile_detail::TileRow(t, ty0 + 1) == first + kRunBytes) {
                // Whole rows stored back to back: one store loop over all of them.
                bool streamed = false;
                if constexpr (kDepth == 32 || kDepth == 64)
                    streamed =
                        stream && FillStream(info, reinterpret_cast<P*>(first), int64_t(K) * (ty1 - ty0));
                if (!streamed) vesk::Fill(info, reinterpret_cast<P*>(first), 0, K * (ty1 - ty0));
            } else {
                for (int ty = ty0; ty < ty1; ++ty)
                    vesk::Fill(info, reinterpret_cast<P*>(tile_detail::TileRow(t, ty)), tx0, tx1 - tx0);
            }
            Advance(i, uint64_t(ty1 - ty0) * 2);
        }
    }
    return !dropped;
}

template <class T, int K> bool CImageTile<T, K>::FillSpan(int x1, int x2, int y, P color, TOpacity o)
{
    if (y < 0 || y >= height) return false;
    const int lo = std::min(x1, x2);
    const int hi = std::max(x1, x2);
    if (hi < 0 || lo >= width) return false;
    const int start = std::max(lo, 0);
    const int count = std::min(hi, width - 1) - start + 1;
    // The 16-bit fill kernel of NormalDA stores the colour; a single channel has no alpha to keep, so its
    // spans blend with Normal, as the 8-bit NormalDA does.
    CBltInfo<P> info(kDepth == 16 ? kBltNormal : kBltNormalDA);
    info.color = color;
    info.opacity = o;
    return FillRow(y, start, count, [&](P* line) { vesk::Fill(&info, line, start, count); });
}

template <class T, int K> bool CImageTile<T, K>::FillSpanAA(int y, P color, TOpacity o, double xa, double xb)
{
    if (y < 0 || y >= height || std::isnan(xa) || std::isnan(xb)) return false;
    const double lo = std::min(xa, xb);
    const double hi = std::max(xa, xb);
    if (hi < 0 || lo >= width) return true;
    // The staged range covers every pixel the kernel may write, cut to the row; positions are clamped
    // before they become integers.
    double first = std::trunc(lo);
    double last = std::trunc(hi);
    if constexpr (kDepth == 1) last = first + std::trunc(hi - lo + 1) - 1;
    const int start = int(std::max(first, 0.0));
    const int end = int(std::min(last, double(width - 1)));
    if (end < start) return true;
    CBltInfo<P> info;
    info.color = color;
    info.opacity = o;
    const int w = width;
    // Infinite ends would give the kernel a NaN fraction; any end this far out covers the same pixels.
    const double a = std::isinf(lo) ? -1.0 : lo;
    const double b = std::isinf(hi) ? double(w) + 1.0 : hi;
    return FillRow(y, start, end - start + 1, [&](P* line) { vesk::FillAA(&info, line, w, a, b); });
}

} // namespace vesk
