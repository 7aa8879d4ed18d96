/*
 * Turns or flips a tile image in place by copying it into a second image and rebuilding each
 * destination tile from that copy. Coordinates run backwards: for a destination pixel the map says
 * which source pixel supplies it. For each tile the builder first tries to store just one uniform
 * value, then takes a row-wise path for the flips and the half turn, and a pixel-wise path for
 * quarter turns. The copy must be complete before the first tile is written, since it is both the
 * source being read and what a failed turn is restored from.
 */
#include "vesk/image/tile_rotate.h"

#include <algorithm>
#include <cstdint>

namespace vesk {

namespace {

// Where destination pixel (x, y) of the turned image comes from in the source, W x H being the source's
// size.
struct TSourceMap
{
    TRotateType kind;
    int w, h;

    // The inverse of the positions listed with TRotateType. For a 300 x 200 source turned right,
    // destination (0, 0) reads source (0, 199), and that pixel's forward position is (200 - 1 -
    // 199, 0), the same corner. (x, y) must lie inside the destination, or the result falls
    // outside the source.
    void Map(int x, int y, int& sx, int& sy) const
    {
        switch (kind) {
        case ROTATE_RIGHT:
            sx = y;
            sy = h - 1 - x;
            break;
        case ROTATE_LEFT:
            sx = w - 1 - y;
            sy = x;
            break;
        case ROTATE_MIRROR:
            sx = w - 1 - x;
            sy = y;
            break;
        case ROTATE_UPSIDEDOWN:
            sx = x;
            sy = h - 1 - y;
            break;
        default:
            // Only ROTATE_180 arrives here, because RotateTileImage refuses values outside the
            // enum before a map is made.
            sx = w - 1 - x;
            sy = h - 1 - y;
            break;
        }
    }
};

// Whether every source tile that the source rectangle [x0, x1] x [y0, y1] meets is absent with one value,
// which *value receives.
template <class T>
bool SourceUniform(const CImageTile<T>& src, int x0, int y0, int x1, int y1, typename CImageTile<T>::P* value)
{
    using P = typename CImageTile<T>::P;
    constexpr int K = CImageTile<T>::kTile;
    bool first = true;
    // Both ends are inclusive, so a rectangle of one pixel still visits one tile and *value is set
    // whenever the answer is true.
    for (int r = y0 / K; r <= y1 / K; ++r) {
        for (int c = x0 / K; c <= x1 / K; ++c) {
            P u{};
            // A present tile settles the question without a look at its pixels, so one that
            // happens to be flat still leads to an allocated destination tile.
            if (src.GetTile(c, r, &u)) return false;
            if (first) {
                *value = u;
                first = false;
            } else if (!tile_detail::SameValue(u, *value)) {
                return false;
            }
        }
    }
    return true;
}

// Pixel access by row for the flips of the byte-and-wider depths (one-bit rows have their own form below).
template <class T> struct TFlipRow
{
    using P = typename CImageTile<T>::P;
    static P Get(const P* row, int x) { return row[x]; }
    static void Set(P* row, int x, P v) { row[x] = v; }
    // The range is half open: with from equal to to, as for a tile that lies wholly inside the
    // image, nothing is written.
    static void Clear(P* row, int from, int to) { std::fill(row + from, row + to, P{}); }
};

// The mirror, upside-down and half turn map each destination row onto one source row, read forwards or
// backwards: rows are copied run by run (one run per source tile met) instead of pixel by pixel. Columns
// and rows of the tile beyond the image's edge get the zero pixel.
template <class T>
void FlipRows(T& tile, const CImageTile<T>& src, const TSourceMap& map, int x0, int y0, int nx, int ny)
{
    using P = typename CImageTile<T>::P;
    using R = TFlipRow<T>;
    constexpr int K = CImageTile<T>::kTile;
    // These two tests hold only for the mirror, upside-down and half turn, the kinds BuildTile
    // sends here; a quarter turn would pass both and come out as a half turn.
    const bool flipX = map.kind != ROTATE_UPSIDEDOWN;
    const bool flipY = map.kind != ROTATE_MIRROR;
    for (int j = 0; j < K; ++j) {
        P* d = tile.CacheMT(0, j);
        if (j >= ny) {
            R::Clear(d, 0, K);
            continue;
        }
        const int sy = flipY ? map.h - 1 - (y0 + j) : y0 + j;
        for (int i = 0; i < nx;) {
            const int sx = flipX ? map.w - 1 - (x0 + i) : x0 + i;
            const int so = sx & (K - 1);
            // A run ends at the source tile's border or at nx, whichever comes first. Were K 128,
            // mirroring an image 300 wide would start tile 0 at sx 299, so 43, giving a run of 44
            // pixels down to column 256; the next starts at so 127 and is cut to the remaining 84.
            // A run has at least one pixel, so the loop advances.
            const int n = std::min(flipX ? so + 1 : K - so, nx - i);
            P sv{};
            const T* s = src.GetTile(sx / K, sy / K, &sv);
            if (!s) {
                for (int k = 0; k < n; ++k)
                    R::Set(d, i + k, sv);
            } else {
                const P* row = s->CacheMT(0, sy & (K - 1));
                if (flipX) {
                    for (int k = 0; k < n; ++k)
                        R::Set(d, i + k, R::Get(row, so - k));
                } else {
                    // Only upside-down comes this way. The column is unchanged and x0 is a
                    // multiple of K, so the offset is 0 and one run covers the whole row.
                    std::copy(row + so, row + so + n, d + i);
                }
            }
            i += n;
        }
        R::Clear(d, nx, K);
    }
}

// One-bit rows: a row is built in a local run of bytes, bit by bit for the mirrored reads and byte by byte
// for the straight ones (the source row then starts on the same tile column, so on a byte boundary).
template <>
void FlipRows<CImage1>(CImage1& tile, const CImageTile<CImage1>& src, const TSourceMap& map, int x0, int y0,
                       int nx, int ny)
{
    constexpr int K = CImageTile<CImage1>::kTile;
    constexpr int kBytes = K / 8;
    const bool flipX = map.kind != ROTATE_UPSIDEDOWN;
    const bool flipY = map.kind != ROTATE_MIRROR;
    for (int j = 0; j < K; ++j) {
        // Starting from zeros lets the code below merely OR in set bits, and leaves rows past the
        // image's bottom edge already finished.
        uint8_t out[kBytes] = {};
        if (j < ny) {
            const int sy = flipY ? map.h - 1 - (y0 + j) : y0 + j;
            for (int i = 0; i < nx;) {
                const int sx = flipX ? map.w - 1 - (x0 + i) : x0 + i;
                const int so = sx & (K - 1);
                const int n = std::min(flipX ? so + 1 : K - so, nx - i);
                TBpp1 sv{};
                const CImage1* s = src.GetTile(sx / K, sy / K, &sv);
                const uint8_t* row =
                    s ? reinterpret_cast<const uint8_t*>(s->CacheMT(0, sy & (K - 1))) : nullptr;
                if (!row) {
                    if (sv.v)
                        for (int k = 0; k < n; ++k)
                            out[(i + k) >> 3] |= uint8_t(1u << ((i + k) & 7));
                } else if (flipX) {
                    for (int k = 0; k < n; ++k) {
                        const int x = so - k, d = i + k;
                        // Pixel x is bit x & 7 of byte x >> 3, lowest bit first. With so 43 and i
                        // 0, the first step moves bit 3 of source byte 5 to bit 0 of out[0].
                        out[d >> 3] |= uint8_t(((row[x >> 3] >> (x & 7)) & 1) << (d & 7));
                    }
                } else {
                    // so is 0 here: the destination and source columns share the tile grid.
                    std::copy(row, row + (n + 7) / 8, out + (i >> 3));
                }
                i += n;
            }
            // Bits beyond the image's edge hold 0.
            if (nx < K) {
                // The straight copy takes whole bytes and can bring in bits past the edge. With nx
                // 44 the mask is 15, which keeps the low four bits of out[5], and the fill then
                // clears from byte 6 on.
                if (nx & 7) out[nx >> 3] &= uint8_t((1u << (nx & 7)) - 1);
                std::fill(out + (nx + 7) / 8, out + kBytes, uint8_t(0));
            }
        }
        std::copy(out, out + kBytes, reinterpret_cast<uint8_t*>(tile.CacheMT(0, j)));
    }
}

// Writes destination tile (c, r) of dst from src; false when the tile could not be allocated.
template <class T>
bool BuildTile(CImageTile<T>& dst, const CImageTile<T>& src, const TSourceMap& map, int c, int r)
{
    using P = typename CImageTile<T>::P;
    constexpr int K = CImageTile<T>::kTile;
    const int x0 = c * K, y0 = r * K;
    // x1 and y1 are the last pixels inside the image, inclusive, so tiles at the right and bottom
    // edges map only real pixels.
    const int x1 = std::min(x0 + K, dst.width) - 1, y1 = std::min(y0 + K, dst.height) - 1;
    // The source rectangle is spanned by the images of two opposite corners.
    int ax, ay, bx, by;
    // A turn can swap which corner comes first, hence the min and max below. Were K 128, tile (0,
    // 0) of a right turn with source height 200 would map its corners to (0, 199) and (127, 72),
    // so it reads source rows 72 to 199 and meets two tile rows.
    map.Map(x0, y0, ax, ay);
    map.Map(x1, y1, bx, by);
    P u{};
    if (SourceUniform(src, std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by), &u)) {
        dst.SetTileColor(c, r, u);
        return true;
    }
    T* t = dst.AllocTileNC(c, r);
    // Tiles built before this one stay turned; RotateTileImage puts the image back from the copy.
    if (!t) return false;
    // These kinds keep a destination row within one source row. In a quarter turn it runs along a
    // source column, so no run of adjacent pixels could be copied.
    if (map.kind == ROTATE_MIRROR || map.kind == ROTATE_UPSIDEDOWN || map.kind == ROTATE_180) {
        FlipRows(*t, src, map, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
        return true;
    }
    // The tile last looked up is remembered with its uniform value, so GetTile runs only when the
    // source position enters another tile. No tile has index -1, which forces the first lookup.
    int lastIndex = -1;
    const T* s = nullptr;
    P sv{};
    for (int j = 0; j < K; ++j) {
        for (int i = 0; i < K; ++i) {
            P v{};
            if (i <= x1 - x0 && j <= y1 - y0) {
                int sx, sy;
                map.Map(x0 + i, y0 + j, sx, sy);
                const int index = (sy / K) * src.cols + sx / K;
                if (index != lastIndex) {
                    s = src.GetTile(sx / K, sy / K, &sv);
                    lastIndex = index;
                }
                // For an absent tile sv still holds the value from the lookup that set s, so the
                // two must be refreshed together.
                v = s ? s->PixelGet(sx & (K - 1), sy & (K - 1)) : sv;
            }
            t->PixelSetNC(i, j, v);
        }
    }
    return true;
}

} // namespace

template <class T>
bool RotateTileImage(CImageTile<T>* image, CImageTile<T>* work, TRotateType kind, TProgressCallback callback)
{
    VESK_ASSERT(image && work && image != work, return false);
    // The unsigned cast also turns negative kinds into large numbers, so one comparison covers
    // both ends of the enum.
    if (unsigned(kind) > unsigned(ROTATE_180)) return false;
    // A failed copy is emptied so that work does not hold on to a partial one; the image has not
    // been touched yet.
    if (!work->Copy(*image)) {
        work->Resize(0, 0);
        return false;
    }
    // The size is read from work because a quarter turn resizes the image next, while the map
    // needs the source's size.
    const TSourceMap map{kind, work->width, work->height};
    const bool quarter = kind == ROTATE_RIGHT || kind == ROTATE_LEFT;
    // Every destination tile is rebuilt whole, so an image that keeps its size needs no clearing first.
    if (quarter && !image->Resize(work->height, work->width)) return false;
    bool ok = true;
    {
        // The guards span the whole rebuild, and their block closes before the restoring Copy
        // further down.
        CImageLockPixelGuard<const CImageTile<T>> workLock(work);
        CImageLockPixelGuard<const CImageTile<T>> imageLock(image);
        const CImageTile<T>& src = *work;
        for (int r = 0; r < image->rows && ok; ++r) {
            for (int c = 0; c < image->cols && ok; ++c)
                ok = BuildTile(*image, src, map, c, r);
            CallbackStep(callback, r + 1, image->rows);
        }
    }
    // This overwrites the tiles already turned and, after a quarter turn, the swapped size as
    // well.
    if (!ok) image->Copy(*work);
    return ok;
}

namespace {

// The temporary holds its copy only for the length of the call. A caller that wants to keep the
// previous image passes its own work image to RotateTileImage instead.
template <class T>
bool RotateWithTemporary(CImageTile<T>* image, TRotateType kind, TProgressCallback callback)
{
    CImageTile<T> work;
    return RotateTileImage(image, &work, kind, callback);
}

} // namespace

// The template's body is visible only in this unit, so each depth is instantiated explicitly for
// callers elsewhere. Mirror and upside-down have no kernel form here; with a caller's work image
// they are reached through RotateTileImage.
#define VESK_TILE_ROTATE_DEF(n, P, I)                                                                        \
    template bool RotateTileImage(CImageTile<I>*, CImageTile<I>*, TRotateType, TProgressCallback);           \
    bool RotateRight(CImageTile<I>* image, TProgressCallback callback)                                       \
    {                                                                                                        \
        return RotateWithTemporary(image, ROTATE_RIGHT, callback);                                           \
    }                                                                                                        \
    bool RotateLeft(CImageTile<I>* image, TProgressCallback callback)                                        \
    {                                                                                                        \
        return RotateWithTemporary(image, ROTATE_LEFT, callback);                                            \
    }                                                                                                        \
    bool RotateMirror(CImageTile<I>* image, TProgressCallback callback)                                      \
    {                                                                                                        \
        return RotateWithTemporary(image, ROTATE_MIRROR, callback);                                          \
    }                                                                                                        \
    bool RotateUpsideDown(CImageTile<I>* image, TProgressCallback callback)                                  \
    {                                                                                                        \
        return RotateWithTemporary(image, ROTATE_UPSIDEDOWN, callback);                                      \
    }                                                                                                        \
    bool Rotate180(CImageTile<I>* image, TProgressCallback callback)                                         \
    {                                                                                                        \
        return RotateWithTemporary(image, ROTATE_180, callback);                                             \
    }                                                                                                        \
    bool RotateRightTile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback)              \
    {                                                                                                        \
        return RotateTileImage(image, work, ROTATE_RIGHT, callback);                                         \
    }                                                                                                        \
    bool RotateLeftTile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback)               \
    {                                                                                                        \
        return RotateTileImage(image, work, ROTATE_LEFT, callback);                                          \
    }                                                                                                        \
    bool Rotate180Tile(CImageTile<I>* image, CImageTile<I>* work, TProgressCallback callback)                \
    {                                                                                                        \
        return RotateTileImage(image, work, ROTATE_180, callback);                                           \
    }
// The expansion has to follow the one-bit FlipRows specialisation, which must be declared before
// anything instantiates that depth.
VESK_FOR_EACH_DEPTH(VESK_TILE_ROTATE_DEF)
#undef VESK_TILE_ROTATE_DEF

} // namespace vesk
