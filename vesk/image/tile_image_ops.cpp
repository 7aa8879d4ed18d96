#include "vesk/image/tile_image_ops.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "vesk/image/tile_edge.h"
#include "vesk/runtime/task.h"

namespace vesk {

namespace {

template <class T> unsigned char* RowBytesOf(T* tile, int y)
{
    if constexpr (std::is_same_v<T, CImage32>)
        return reinterpret_cast<unsigned char*>(tile->PixelAddressNC(0, y));
    else
        return reinterpret_cast<unsigned char*>(tile->Pixels()) + int64_t(y) * tile->RowBytes();
}
template <class T> const unsigned char* RowBytesOf(const T* tile, int y)
{
    if constexpr (std::is_same_v<T, CImage32>)
        return reinterpret_cast<const unsigned char*>(tile->PixelAddressNC(0, y));
    else
        return reinterpret_cast<const unsigned char*>(tile->Pixels()) + int64_t(y) * tile->RowBytes();
}

// Pixel i of a tile row (bit i on one-bit rows) is coloured when any of its bytes is not zero.
template <int kDepth> bool PixelColored(const unsigned char* run, int i)
{
    if constexpr (kDepth == 1) {
        return ((run[i >> 3] >> (i & 7)) & 1) != 0;
    } else {
        constexpr int n = kDepth / 8;
        unsigned char any = 0;
        for (int k = 0; k < n; ++k)
            any |= run[i * n + k];
        return any != 0;
    }
}

// The first (or last) coloured pixel of [lo, hi) in a tile row, or -1.
template <int kDepth> int FirstColored(const unsigned char* run, int lo, int hi)
{
    for (int i = lo; i < hi; ++i)
        if (PixelColored<kDepth>(run, i)) return i;
    return -1;
}
template <int kDepth> int LastColored(const unsigned char* run, int lo, int hi)
{
    for (int i = hi - 1; i >= lo; --i)
        if (PixelColored<kDepth>(run, i)) return i;
    return -1;
}

// The tiles of the grid that an aligned rectangle (columns, rows) meets; false when none.
bool ClipToGrid(NRECT& t, int cols, int rows)
{
    const int64_t c0 = std::max<int64_t>(t.x, 0);
    const int64_t r0 = std::max<int64_t>(t.y, 0);
    const int64_t c1 = std::min<int64_t>(int64_t(t.x) + t.width, cols);
    const int64_t r1 = std::min<int64_t>(int64_t(t.y) + t.height, rows);
    if (c1 <= c0 || r1 <= r0) return false;
    t = NRECT(int(c0), int(r0), int(c1 - c0), int(r1 - r0));
    return true;
}

} // namespace

namespace {

// Whether present tile (c, r) shows one value, *v: over the whole tile, or for an edge tile over its part
// inside the image, since what lies beyond is never shown.
template <class T, int K>
bool ShowsOneValue(const CImageTile<T, K>& image, int c, int r, typename CImageTile<T, K>::P* v)
{
    const T* t = image.tiles[r * image.cols + c];
    int w = K, h = K;
    if (!NTileCutByEdge(image, c, r, w, h)) return t->IsFlat(v);
    CImageLockPixelGuard<const T> lock(t);
    return NTileFlatInside(*t, w, h, v);
}

} // namespace

template <class T, int K> void CImageTile<T, K>::OptimizeTile(int c, int r, bool clean)
{
    if (!InGrid(c, r)) return;
    T* t = tiles[r * cols + c];
    if (!t) return;
    // Neither step changes what the tile shows, so neither advances its count; the counts of every other
    // tile stay live for writers on other threads.
    P v{};
    if (ShowsOneValue(*this, c, r, &v)) {
        T::GetCleanColor(&v);
        DropFlatTile(c, r, v);
    } else if (clean) {
        t->CleanColor();
    }
}

namespace {

// Optimize's step for tile i of an image whose optimizedCounts match its counts: touches slot i only.
template <class T, int K> void OptimizeCounted(CImageTile<T, K>& image, int i)
{
    using TImage = CImageTile<T, K>;
    if (!image.tiles[i] || image.optimizedCounts[size_t(i)] == image.editCounts[size_t(i)]) return;
    image.OptimizeTile(i % image.cols, i / image.cols, true);
    // Cleaning can leave a tile flat; that one is collapsed by the next pass, as it always was.
    typename TImage::P v{};
    image.optimizedCounts[size_t(i)] =
        image.tiles[i] && !ShowsOneValue(image, i % image.cols, i / image.cols, &v)
            ? image.editCounts[size_t(i)]
            : TImage::kNotOptimized;
}

// The tiles Optimize walks with their counts; the rest (none while the counts fit the grid) it
// optimises without them.
template <class T, int K> int PrepareOptimize(CImageTile<T, K>& image)
{
    if (image.optimizedCounts.size() != image.editCounts.size())
        image.optimizedCounts.assign(image.editCounts.size(), CImageTile<T, K>::kNotOptimized);
    return std::min(image.tileCount, int(image.editCounts.size()));
}

constexpr int kOptimizeParallelTiles = 64;

} // namespace

template <class T, int K> void CImageTile<T, K>::Optimize()
{
    if (!tiles) return;
    const int n = PrepareOptimize(*this);
    for (int i = 0; i < n; ++i)
        OptimizeCounted(*this, i);
    for (int i = n; i < tileCount; ++i)
        OptimizeTile(i % cols, i / cols, true);
}

template <class T, int kTileSize> void NPrepareOptimize(CImageTile<T, kTileSize>& image)
{
    PrepareOptimize(image);
}

template <class T, int kTileSize> void NOptimizeTileCounted(CImageTile<T, kTileSize>& image, int c, int r)
{
    if (!image.InGrid(c, r)) return;
    const int i = r * image.cols + c;
    if (size_t(i) < image.optimizedCounts.size())
        OptimizeCounted(image, i);
    else
        image.OptimizeTile(c, r, true);
}

template <class T, int kTileSize> void NOptimizeOnWorkers(CImageTile<T, kTileSize>& image)
{
    using TImage = CImageTile<T, kTileSize>;
    if (!image.tiles) return;
    if (!NMultiThread() || NMaxThread() < 2 || image.rows < 2 || image.tileCount < kOptimizeParallelTiles) {
        image.Optimize();
        return;
    }
    const int n = PrepareOptimize(image);
    struct TRow
    {
        TImage* image;
        int from, to;
    };
    std::vector<TRow> rows;
    for (int from = 0; from < n; from += image.cols)
        rows.push_back(TRow{&image, from, std::min(n, from + image.cols)});
    std::vector<void*> params;
    params.reserve(rows.size());
    for (TRow& row : rows)
        params.push_back(&row);
    NRunInfo run([](void* task) {
        const TRow& row = *static_cast<const TRow*>(GetTaskFuncParam(task));
        for (int i = row.from; i < row.to; ++i)
            OptimizeCounted(*row.image, i);
    });
    NRunTask(&run, params);
    for (int i = n; i < image.tileCount; ++i)
        image.OptimizeTile(i % image.cols, i / image.cols, true);
}

template <class T, int K> void CImageTile<T, K>::Optimize(const NRECT* rect)
{
    if (!rect || rect->IsNull() || !tiles) return;
    NRECT t(rect);
    t.AlignDiv(K);
    if (!ClipToGrid(t, cols, rows)) return;
    for (int r = t.y; r < t.y + t.height; ++r)
        for (int c = t.x; c < t.x + t.width; ++c)
            OptimizeTile(c, r, true);
}

template <class T, int K> bool CImageTile<T, K>::SomeTileColored() const
{
    if (!tiles || !tileColors) return false;
    for (int i = 0; i < tileCount; ++i)
        if (tiles[i] || NIsColored(tileColors[i])) return true;
    return false;
}

template <class T, int K> NRECT CImageTile<T, K>::ColoredRect() const
{
    NRECT bound;
    if (!tiles) return bound;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int i = r * cols + c;
            if (tiles[i] || NIsColored(tileColors[i])) {
                const NRECT square(c * K, r * K, K, K);
                bound.Add(&square);
            }
        }
    }
    if (bound.IsNull()) return bound;
    const NRECT all(width, height);
    return NRECT::And(&bound, &all);
}

template <class T, int K> NRECT CImageTile<T, K>::ColoredRectDetail() const
{
    const NRECT R = ColoredRect();
    if (R.IsNull()) return R;
    CImageLockPixelGuard<const CImageTile> lock(this);

    // The first or last coloured x of [lo, hi) on row y, or -1, reading tile by tile.
    auto scan = [this](int y, int lo, int hi, bool fromLeft) -> int {
        if (hi <= lo) return -1;
        const int r = y / K;
        const int ty = y & (K - 1);
        const int cFirst = lo / K;
        const int cLast = (hi - 1) / K;
        for (int k = 0; k <= cLast - cFirst; ++k) {
            const int c = fromLeft ? cFirst + k : cLast - k;
            const int a = std::max(lo, c * K);
            const int b = std::min(hi, c * K + K);
            P v{};
            const T* t = GetTile(c, r, &v);
            if (!t) {
                if (NIsColored(v)) return fromLeft ? a : b - 1;
                continue;
            }
            const unsigned char* run = RowBytesOf(t, ty);
            const int i = fromLeft ? FirstColored<kDepth>(run, a - c * K, b - c * K)
                                   : LastColored<kDepth>(run, a - c * K, b - c * K);
            if (i >= 0) return c * K + i;
        }
        return -1;
    };

    int top = -1;
    for (int y = R.Top(); y < R.Bottom() && top < 0; ++y)
        if (scan(y, R.Left(), R.Right(), true) >= 0) top = y;
    if (top < 0) return NRECT();
    int bottom = top;
    for (int y = R.Bottom() - 1; y > top; --y) {
        if (scan(y, R.Left(), R.Right(), true) >= 0) {
            bottom = y;
            break;
        }
    }
    // Rows outside [top, bottom] hold nothing, so each side is the extreme over these rows; every scan
    // only looks beyond the best found so far.
    int left = R.Right();
    int right = R.Left() - 1;
    for (int y = top; y <= bottom; ++y) {
        if (left > R.Left()) {
            const int f = scan(y, R.Left(), left, true);
            if (f >= 0) left = f;
        }
        if (right < R.Right() - 1) {
            const int l = scan(y, right + 1, R.Right(), false);
            if (l >= 0) right = l;
        }
    }
    return NRECT(left, top, right - left + 1, bottom - top + 1);
}

template <class T, int K>
bool CImageTile<T, K>::IsOpaque() const requires(kTileImageDepth<T> == 32 || kTileImageDepth<T> == 64)
{
    if (width <= 0 || height <= 0 || !tiles) return false;
    constexpr auto kFull = kDepth == 32 ? 255 : 65535;
    CImageLockPixelGuard<const CImageTile> lock(this);
    for (int r = 0; r < rows; ++r) {
        const int h = std::min(K, height - r * K);
        for (int c = 0; c < cols; ++c) {
            const int w = std::min(K, width - c * K);
            P v{};
            const T* t = GetTile(c, r, &v);
            if (!t) {
                if (v.a != kFull) return false;
                continue;
            }
            for (int y = 0; y < h; ++y) {
                const P* row = reinterpret_cast<const P*>(RowBytesOf(t, y));
                for (int x = 0; x < w; ++x)
                    if (row[x].a != kFull) return false;
            }
        }
    }
    return true;
}

// CopyTiles and CopyRect: false when there was nothing to do (sizes differ, no rectangle, no tile of the
// grid met) or when a destination tile could not be allocated; the other tiles are copied all the same.
template <class T, int K> bool CImageTile<T, K>::CopyTiles(const CImageTile& source, const NRECT* rect)
{
    if (!rect || rect->IsNull() || source.width != width || source.height != height || !tiles) return false;
    NRECT t(rect);
    t.AlignDiv(K);
    if (!ClipToGrid(t, cols, rows)) return false;
    bool ok = true;
    for (int r = t.y; r < t.y + t.height; ++r) {
        for (int c = t.x; c < t.x + t.width; ++c) {
            P v = source.defaultColor;
            const T* s = source.GetTile(c, r, &v);
            if (!s) {
                SetTileColor(c, r, v);
                continue;
            }
            // The destination keeps its own uniform value: for a present tile it is never read.
            T* d = AllocTile(c, r);
            if (!d) {
                ok = false;
                continue;
            }
            CImageLockPixelGuard<const T> sl(s);
            CImageLockPixelGuard<T> dl(d);
            for (int y = 0; y < K; ++y)
                std::memcpy(RowBytesOf(d, y), RowBytesOf(s, y), kRunBytes);
        }
    }
    return ok;
}

// Zeroes what a tile holds from pixel x of its rows before y, and the whole of rows y on: the part of an
// edge tile that lies beyond an image of that edge.
template <int kDepth, class T> void ClearBeyond(T* tile, int x, int y, int K)
{
    const size_t rowBytes = kDepth == 1 ? size_t(K) / 8 : size_t(K) * size_t(kDepth / 8);
    for (int j = 0; j < K; ++j) {
        unsigned char* run = RowBytesOf(tile, j);
        const int from = j < y ? x : 0;
        if (from >= K) continue;
        if constexpr (kDepth == 1) {
            int i = from;
            for (; i < K && (i & 7) != 0; ++i)
                run[i >> 3] = static_cast<unsigned char>(run[i >> 3] & ~(1u << (i & 7)));
            if (i < K) std::memset(run + (i >> 3), 0, rowBytes - size_t(i >> 3));
        } else {
            const size_t at = size_t(from) * size_t(kDepth / 8);
            std::memset(run + at, 0, rowBytes - at);
        }
    }
}

template <class T, int K> bool CImageTile<T, K>::MoveTilesFrom(CImageTile& source, int dc, int dr)
{
    if (&source == this || !tiles || !source.tiles) return false;
    if (NImagePixelLockEnabled() && (lockCount > 0 || source.lockCount > 0)) return false;
    // The receiving slots are checked first, so that a refusal changes nothing.
    const int edgeX = source.width - (source.cols - 1) * K;
    const int edgeY = source.height - (source.rows - 1) * K;
    auto lands = [&](int c, int r) { return InGrid(c + dc, r + dr); };
    const int ownEdgeX = width - (cols - 1) * K;
    const int ownEdgeY = height - (rows - 1) * K;
    // How far into a moved tile its pixels lie inside both images; what lies beyond is cleared.
    auto limitX = [&](int c) {
        return std::min(c == source.cols - 1 ? edgeX : K, c + dc == cols - 1 ? ownEdgeX : K);
    };
    auto limitY = [&](int r) {
        return std::min(r == source.rows - 1 ? edgeY : K, r + dr == rows - 1 ? ownEdgeY : K);
    };
    auto edge = [&](int c, int r) { return limitX(c) < K || limitY(r) < K; };
    for (int r = 0; r < source.rows; ++r) {
        for (int c = 0; c < source.cols; ++c) {
            if (!lands(c, r)) continue;
            const int j = (r + dr) * cols + (c + dc);
            if (tiles[j] || !(tileColors[j] == defaultColor)) return false;
        }
    }
    // A uniform tile on either image's edge has to hold pixels for its far part to be cleared; they are made
    // before anything moves, so that the move itself cannot fail half-way. Making them changes no pixel.
    for (int r = 0; r < source.rows; ++r) {
        for (int c = 0; c < source.cols; ++c) {
            const int i = r * source.cols + c;
            if (lands(c, r) && edge(c, r) && !source.tiles[i] && NIsColored(source.tileColors[i]) &&
                !source.AllocTileNC(c, r))
                return false;
        }
    }
    for (int r = 0; r < source.rows; ++r) {
        for (int c = 0; c < source.cols; ++c) {
            if (!lands(c, r)) continue;
            const int i = r * source.cols + c;
            const int j = (r + dr) * cols + (c + dc);
            const P v = source.tileColors[i];
            T* t = source.tiles[i];
            // A tile Optimize left as it is, and whose pixels the move keeps, needs no second look.
            const bool optimized = t && size_t(i) < source.optimizedCounts.size() &&
                                   source.optimizedCounts[size_t(i)] == source.editCounts.at(size_t(i)) &&
                                   !edge(c, r);
            if (!t) {
                // An absent tile moves as its value; the zero pixel needs no move at all.
                if (!(v == defaultColor)) {
                    tileColors[j] = v;
                    source.tileColors[i] = source.defaultColor;
                    source.Advance(i, 1);
                }
            } else {
                source.tiles[i] = nullptr;
                source.tileColors[i] = source.defaultColor;
                source.Advance(i, 1);
                tiles[j] = t;
                tileColors[j] = v;
                if (edge(c, r)) {
                    CImageLockPixelGuard<T> lock(t);
                    ClearBeyond<kDepth>(t, limitX(c), limitY(r), K);
                }
            }
            const uint64_t n = std::max(editCounts.at(size_t(j)), source.editCounts.at(size_t(i))) + 1;
            editCounts.at(size_t(j)) = n;
            if (optimized && optimizedCounts.size() != editCounts.size())
                optimizedCounts.assign(editCounts.size(), kNotOptimized);
            if (size_t(j) < optimizedCounts.size())
                optimizedCounts[size_t(j)] = optimized ? n : kNotOptimized;
            if (size_t(i) < source.optimizedCounts.size()) source.optimizedCounts[size_t(i)] = kNotOptimized;
        }
    }
    return true;
}

template <class T, int K> bool CImageTile<T, K>::CopyRect(const CImageTile& source, const NRECT* rect)
{
    if (!rect || rect->IsNull() || source.width != width || source.height != height || !tiles) return false;
    NRECT t(rect);
    t.AlignDiv(K);
    if (!ClipToGrid(t, cols, rows)) return false;
    bool ok = true;
    for (int r = t.y; r < t.y + t.height; ++r) {
        for (int c = t.x; c < t.x + t.width; ++c) {
            const NRECT square(c * K, r * K, K, K);
            NRECT q = NRECT::And(&square, rect);
            if (q.width <= 0 || q.height <= 0) continue;
            q.Move(-c * K, -r * K);
            P m = source.defaultColor;
            const T* s = source.GetTile(c, r, &m);
            P u{};
            T* d = GetTile(c, r, &u);
            if (q.width == K && q.height == K && !s && !d) {
                // Both uniform and wholly covered: share the value, allocate nothing.
                if (!(m == u)) SetTileColor(c, r, m);
                continue;
            }
            if (!d) d = AllocTile(c, r);
            if (!d) {
                ok = false;
                continue;
            }
            if (s)
                d->Blt(q.x, q.y, s, q.x, q.y, q.width, q.height);
            else
                d->Fill(q.x, q.y, q.width, q.height, m);
        }
    }
    return ok;
}

template <class T, int kTileSize>
std::vector<NRECT> GetAllocatedTileRects(const CImageTile<T, kTileSize>& image)
{
    std::vector<NRECT> out;
    if (!image.tiles) return out;
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c)
            if (image.tiles[r * image.cols + c])
                out.emplace_back(c * kTileSize, r * kTileSize, kTileSize, kTileSize);
    return out;
}

template <class T, int kTileSize>
T* NAllocTileNoFill(CImageTile<T, kTileSize>& image, int c, int r, bool* zeroed)
{
    if (zeroed) *zeroed = false;
    if (!image.InGrid(c, r)) return nullptr;
    const size_t i = size_t(r) * size_t(image.cols) + size_t(c);
    if (image.tiles[i]) {
        image.editCounts.at(i) += 2;
        return image.tiles[i];
    }
    T* t = nullptr;
    try {
        t = new T();
        if (!tile_detail::AllocateTileStore(t, kTileSize, zeroed)) {
            delete t;
            return nullptr;
        }
    } catch (const std::exception&) {
        delete t;
        return nullptr;
    }
    if (NImagePixelLockEnabled()) {
        // As AllocTile: under the mutex, so that a concurrent LockPixel either sees the tile or leaves it.
        std::lock_guard<NMutex> g(image.lockMutex);
        if (image.lockCount > 0) t->LockPixel();
        image.tiles[i] = t;
    } else {
        image.tiles[i] = t;
    }
    image.editCounts.at(i) += 1;
    return t;
}

#define VESK_TILE_OPS(T)                                                                                     \
    template void CImageTile<T>::OptimizeTile(int, int, bool);                                               \
    template void CImageTile<T>::Optimize();                                                                 \
    template void CImageTile<T>::Optimize(const NRECT*);                                                     \
    template bool CImageTile<T>::SomeTileColored() const;                                                    \
    template NRECT CImageTile<T>::ColoredRect() const;                                                       \
    template NRECT CImageTile<T>::ColoredRectDetail() const;                                                 \
    template bool CImageTile<T>::CopyTiles(const CImageTile<T>&, const NRECT*);                              \
    template bool CImageTile<T>::CopyRect(const CImageTile<T>&, const NRECT*);                               \
    template bool CImageTile<T>::MoveTilesFrom(CImageTile<T>&, int, int);                                    \
    template std::vector<NRECT> GetAllocatedTileRects<T, 128>(const CImageTile<T, 128>&);                    \
    template T* NAllocTileNoFill<T, 128>(CImageTile<T, 128>&, int, int, bool*);                              \
    template void NOptimizeOnWorkers<T, 128>(CImageTile<T, 128>&);                                           \
    template void NPrepareOptimize<T, 128>(CImageTile<T, 128>&);                                             \
    template void NOptimizeTileCounted<T, 128>(CImageTile<T, 128>&, int, int);

VESK_TILE_OPS(CImage1)
VESK_TILE_OPS(CImage8)
VESK_TILE_OPS(CImage16)
VESK_TILE_OPS(CImage32)
VESK_TILE_OPS(CImage64)
#undef VESK_TILE_OPS

template bool CImageTile<CImage32>::IsOpaque() const;
template bool CImageTile<CImage64>::IsOpaque() const;

} // namespace vesk
