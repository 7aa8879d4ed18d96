// The one separable pass behind every square grow and shrink of 8- and 1-bit tile images: destination
// (x, y) becomes the largest (or smallest) source value within r pixels along the pass, rows or columns.
//
// Each job computes whole destination tiles from the source alone: a chunk of consecutive tiles along the
// pass is read with r pixels on either side and swept with a block-wise running extreme (prefix and suffix
// extremes over blocks of 2r + 1 values), so a pixel costs the same for every radius. Jobs never write
// outside their own tiles, which the calling thread created beforehand, and never touch the grid or the
// edit counts; tiles whose whole reach is uniform are settled on the calling thread without a job.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "vesk/core/progress.h"
#include "vesk/image/tile_image.h"
#include "vesk/runtime/task.h"

namespace vesk::morph_detail {

// What the pass computes: the extreme kind and what positions outside the image count as.
struct TPassKind
{
    bool maximum = true;
    // Only for minimum passes: outside positions read 0, so the mask also shrinks away from the image
    // edges. Otherwise outside positions take no part.
    bool outsideClear = false;
};

template <class TImg> struct TDepthOf;
template <> struct TDepthOf<CImage8>
{
    using P = TBpp8;
    static constexpr uint8_t kFull = 255;
    static uint8_t Value(P p) { return p; }
    static P Pixel(uint8_t v) { return v; }
};
template <> struct TDepthOf<CImage1>
{
    using P = TBpp1;
    static constexpr uint8_t kFull = 1;
    static uint8_t Value(P p) { return uint8_t(p.v & 1); }
    static P Pixel(uint8_t v) { return TBpp1(uint8_t(v & 1)); }
};

// Lanes of the column pass: columns swept together, 32 bytes wide so the sweep vectorises.
constexpr int kLanes = 32;

// in holds n positions of W lanes each. out[i] (W lanes) becomes the extreme of in over positions
// [i - r, i + r] clipped to [0, n), for i in [o0, o1). g and h are scratch of n x W.
template <int W, bool kMax>
void Sweep(const uint8_t* in, int n, int64_t r, int o0, int o1, uint8_t* g, uint8_t* h, uint8_t* out)
{
    auto op = [](uint8_t a, uint8_t b) -> uint8_t { return kMax ? (a > b ? a : b) : (a < b ? a : b); };
    const uint8_t id = kMax ? 0 : 255;
    const int64_t k = 2 * r + 1;
    for (int64_t b64 = 0; b64 < n; b64 += k) {
        const int b = int(b64);
        const int e = int(std::min<int64_t>(n, b64 + k));
        std::memcpy(g + size_t(b) * W, in + size_t(b) * W, W);
        for (int j = b + 1; j < e; ++j) {
            const uint8_t* s = in + size_t(j) * W;
            const uint8_t* p = g + size_t(j - 1) * W;
            uint8_t* d = g + size_t(j) * W;
            for (int l = 0; l < W; ++l)
                d[l] = op(p[l], s[l]);
        }
        std::memcpy(h + size_t(e - 1) * W, in + size_t(e - 1) * W, W);
        for (int j = e - 2; j >= b; --j) {
            const uint8_t* s = in + size_t(j) * W;
            const uint8_t* p = h + size_t(j + 1) * W;
            uint8_t* d = h + size_t(j) * W;
            for (int l = 0; l < W; ++l)
                d[l] = op(p[l], s[l]);
        }
    }
    uint8_t idRow[W];
    std::memset(idRow, id, W);
    for (int i = o0; i < o1; ++i) {
        const int64_t lo = int64_t(i) - r, hi = int64_t(i) + r;
        // The left part runs from lo to the end of its block: nothing before position 0.
        const uint8_t* a = lo < 0 ? idRow : h + size_t(lo) * W;
        // The right part runs from the start of its block to hi, cut at n - 1.
        const uint8_t* c;
        if (hi < n)
            c = g + size_t(hi) * W;
        else
            c = hi - hi % k <= n - 1 ? g + size_t(n - 1) * W : idRow;
        uint8_t* d = out + size_t(i - o0) * W;
        for (int l = 0; l < W; ++l)
            d[l] = op(a[l], c[l]);
    }
}

template <int W>
void SweepKind(const TPassKind& kind, const uint8_t* in, int n, int64_t r, int o0, int o1, uint8_t* g,
               uint8_t* h, uint8_t* out)
{
    if (kind.maximum)
        Sweep<W, true>(in, n, r, o0, o1, g, h, out);
    else
        Sweep<W, false>(in, n, r, o0, o1, g, h, out);
}

// One job: the tiles [first, end) along the pass of tile line `line` (a tile row for the row pass, a tile
// column for the column pass), all present in the destination.
template <class TImg> struct TPassJob
{
    int32_t alongX = 1; // 1: row pass; 0: column pass
    const CImageTile<TImg>* source = nullptr;
    CImageTile<TImg>* destination = nullptr;
    int32_t line = 0;
    int32_t first = 0;
    int32_t end = 0;
    int32_t radius = 0;
    TPassKind kind;
};

// Value of pixel position `x` of tile row `y` of an absent or present tile.
template <class TImg>
inline uint8_t TilePixel(const TImg* tile, typename TDepthOf<TImg>::P uniform, int x, int y)
{
    using D = TDepthOf<TImg>;
    if (!tile) return D::Value(uniform);
    const unsigned char* row = tile_detail::TileRow(tile, y);
    if constexpr (std::is_same_v<TImg, CImage1>)
        return uint8_t((row[x >> 3] >> (x & 7)) & 1);
    else
        return row[x];
}

// Source row y, positions [a, b) inside the image, into out (one byte per pixel).
template <class TImg> void ReadRow(const CImageTile<TImg>& src, int y, int a, int b, uint8_t* out)
{
    using D = TDepthOf<TImg>;
    const int r = y >> 7, ty = y & 127;
    for (int x = a; x < b;) {
        const int c = x >> 7;
        const int e = std::min(b, (c + 1) << 7);
        const int idx = r * src.cols + c;
        const TImg* t = src.tiles[idx];
        if (!t) {
            std::memset(out + (x - a), D::Value(src.tileColors[idx]), size_t(e - x));
        } else {
            const unsigned char* row = tile_detail::TileRow(t, ty);
            if constexpr (std::is_same_v<TImg, CImage1>) {
                for (int p = x; p < e; ++p)
                    out[p - a] = uint8_t((row[(p & 127) >> 3] >> (p & 7)) & 1);
            } else {
                std::memcpy(out + (x - a), row + (x & 127), size_t(e - x));
            }
        }
        x = e;
    }
}

// Columns x0 ... x0 + kLanes - 1 (one tile column, possibly past the width) of rows [a, b) into out, row by
// row.
template <class TImg> void ReadColumns(const CImageTile<TImg>& src, int x0, int a, int b, uint8_t* out)
{
    using D = TDepthOf<TImg>;
    const int c = x0 >> 7, tx = x0 & 127;
    for (int y = a; y < b; ++y) {
        const int idx = (y >> 7) * src.cols + c;
        const TImg* t = src.tiles[idx];
        uint8_t* o = out + size_t(y - a) * kLanes;
        if (!t) {
            std::memset(o, D::Value(src.tileColors[idx]), kLanes);
        } else {
            const unsigned char* row = tile_detail::TileRow(t, y & 127);
            if constexpr (std::is_same_v<TImg, CImage1>) {
                for (int l = 0; l < kLanes; ++l)
                    o[l] = uint8_t((row[(tx + l) >> 3] >> ((tx + l) & 7)) & 1);
            } else {
                std::memcpy(o, row + tx, kLanes);
            }
        }
    }
}

// Writes v (one byte per pixel, count pixels) at pixel position x of a tile row.
template <class TImg> void WriteTileRow(unsigned char* row, int x, const uint8_t* v, int count)
{
    if constexpr (std::is_same_v<TImg, CImage1>) {
        for (int i = 0; i < count; ++i) {
            const int p = x + i;
            const uint8_t m = uint8_t(1u << (p & 7));
            row[p >> 3] = v[i] ? uint8_t(row[p >> 3] | m) : uint8_t(row[p >> 3] & ~m);
        }
    } else {
        std::memcpy(row + x, v, size_t(count));
    }
}

// Runs one job; pixels beyond the image's edge in the job's tiles are written as 0.
template <class TImg> void RunJob(const TPassJob<TImg>& job)
{
    const CImageTile<TImg>& src = *job.source;
    CImageTile<TImg>& dst = *job.destination;
    const bool alongX = job.alongX != 0;
    const int len = alongX ? src.width : src.height;
    const int64_t r = job.radius;
    const int o0 = job.first * 128;
    const int o1 = std::min(job.end * 128, len); // outputs inside the image
    const int s = int(std::max<int64_t>(int64_t(o0) - r, 0));
    const int e = int(std::min<int64_t>(int64_t(o1) + r, len));
    const int n = e - s;
    const int W = alongX ? 0 : kLanes;
    std::vector<uint8_t> in(size_t(n) * W), g(size_t(n) * W), h(size_t(n) * W),
        out(size_t(job.end - job.first) * 128 * W, 0);
    const bool clearEdges = !job.kind.maximum && job.kind.outsideClear;
    // Outputs whose window reaches past either end of the line.
    auto reachesOut = [&](int x) { return int64_t(x) - r < 0 || int64_t(x) + r >= len; };

    if (alongX) {
        // Along a row the running extreme is built by doubling: after level k, m[i] is the extreme of the
        // 2^k values from i on, and a window of 2r + 1 is two such overlapping runs. Each level is one
        // contiguous, vectorised sweep; windows past the whole line equal the whole line.
        const int64_t rr = std::min<int64_t>(r, len);
        const int count = job.end * 128 - o0;
        const size_t span = size_t(count) + size_t(2 * rr);
        int k = 0;
        while ((int64_t(2) << k) <= 2 * rr + 1)
            ++k;
        const uint8_t id = job.kind.maximum ? 0 : 255;
        std::vector<uint8_t> m(span, 0);
        std::vector<uint8_t> row(static_cast<size_t>(count), 0);
        for (int ty = 0; ty < 128; ++ty) {
            const int y = job.line * 128 + ty;
            std::fill(row.begin(), row.end(), 0);
            if (y < src.height && n > 0) {
                std::fill(m.begin(), m.end(), id);
                ReadRow(src, y, s, e, m.data() + (s - (o0 - rr)));
                for (int l = 1; l <= k; ++l) {
                    const size_t half = size_t(1) << (l - 1), end = span - 2 * half + 1;
                    uint8_t* d = m.data();
                    if (job.kind.maximum)
                        for (size_t i = 0; i < end; ++i)
                            d[i] = std::max(d[i], d[i + half]);
                    else
                        for (size_t i = 0; i < end; ++i)
                            d[i] = std::min(d[i], d[i + half]);
                }
                const size_t second = size_t(2 * rr + 1) - (size_t(1) << k);
                const int outs = o1 - o0;
                if (job.kind.maximum)
                    for (int i = 0; i < outs; ++i)
                        row[size_t(i)] = std::max(m[size_t(i)], m[size_t(i) + second]);
                else
                    for (int i = 0; i < outs; ++i)
                        row[size_t(i)] = std::min(m[size_t(i)], m[size_t(i) + second]);
                if (clearEdges)
                    for (int x = o0; x < o1; ++x)
                        if (reachesOut(x)) row[size_t(x - o0)] = 0;
            }
            for (int c = job.first; c < job.end; ++c) {
                TImg* t = dst.tiles[job.line * dst.cols + c];
                if (t)
                    WriteTileRow<TImg>(tile_detail::TileRow(t, ty), 0,
                                       row.data() + size_t(c - job.first) * 128, 128);
            }
        }
        return;
    }
    const int x0 = job.line * 128;
    for (int q = 0; q < 128; q += kLanes) {
        std::fill(out.begin(), out.end(), 0);
        const int lanesIn = std::clamp(src.width - (x0 + q), 0, kLanes);
        if (lanesIn > 0 && n > 0) {
            ReadColumns(src, x0 + q, s, e, in.data());
            SweepKind<kLanes>(job.kind, in.data(), n, r, o0 - s, o1 - s, g.data(), h.data(), out.data());
            for (int y = o0; y < o1; ++y) {
                uint8_t* o = out.data() + size_t(y - o0) * kLanes;
                if (clearEdges && reachesOut(y)) std::memset(o, 0, kLanes);
                std::memset(o + lanesIn, 0, size_t(kLanes - lanesIn));
            }
        }
        for (int c = job.first; c < job.end; ++c) {
            TImg* t = dst.tiles[c * dst.cols + job.line];
            if (!t) continue;
            for (int ty = 0; ty < 128; ++ty)
                WriteTileRow<TImg>(tile_detail::TileRow(t, ty), q,
                                   out.data() + (size_t(c - job.first) * 128 + ty) * kLanes, kLanes);
        }
    }
}

template <class TImg> void JobFunc(void* task)
{
    RunJob(*static_cast<const TPassJob<TImg>*>(GetTaskFuncParam(task)));
}

// Decides tile (c along the pass, q the line) of the pass's result from the source tiles alone: true with
// *value when the result is uniform.
template <class TImg>
bool UniformResult(const CImageTile<TImg>& src, bool alongX, int p, int q, int64_t r, const TPassKind& kind,
                   uint8_t* value)
{
    using D = TDepthOf<TImg>;
    const int len = alongX ? src.width : src.height;
    const int count = alongX ? src.cols : src.rows;
    auto at = [&](int i, uint8_t* v) -> bool {
        const int idx = alongX ? q * src.cols + i : i * src.cols + q;
        *v = D::Value(src.tileColors[idx]);
        return src.tiles[idx] == nullptr;
    };
    uint8_t own = 0;
    const bool ownUniform = at(p, &own);
    if (ownUniform && kind.maximum && own == D::kFull) return *value = D::kFull, true;
    if (ownUniform && !kind.maximum && own == 0) return *value = 0, true;
    const int64_t a = int64_t(p) * 128, b = std::min<int64_t>(a + 127, len - 1);
    const bool clearEdges = !kind.maximum && kind.outsideClear;
    // Outputs a ... b whose window stays inside the line: [r, len - 1 - r].
    const bool anyInside = std::max(a, r) <= std::min(b, int64_t(len) - 1 - r);
    const bool anyOut = a - r < 0 || b + r >= len;
    if (clearEdges && !anyInside) return *value = 0, true;
    const int p0 = int(std::max<int64_t>(0, (a - r) / 128));
    const int p1 = int(std::min<int64_t>(count - 1, (b + r) / 128));
    uint8_t u = 0;
    for (int i = p0; i <= p1; ++i) {
        uint8_t v = 0;
        if (!at(i, &v)) return false;
        if (i == p0)
            u = v;
        else if (v != u)
            return false;
    }
    if (clearEdges && anyOut && u != 0) return false;
    *value = u;
    return true;
}

// The pass from src into dst (which takes src's size, every tile absent 0 first). Tiles are created and
// uniform tiles set on the calling thread; the jobs then run on the task runner. False when the progress
// callback stopped the runner (dst then partly computed) or memory was refused.
template <class TImg>
bool RunPass(const CImageTile<TImg>& src, CImageTile<TImg>& dst, int radius, bool alongX,
             const TPassKind& kind, TProgressCallback callback)
{
    using D = TDepthOf<TImg>;
    if (&src == &dst || !dst.Resize(src.width, src.height)) return false;
    if (!src.tiles) return true;
    const int64_t r = std::max(radius, 0);
    const int count = alongX ? src.cols : src.rows;
    const int lines = alongX ? src.rows : src.cols;
    // Chunks long enough that the 2r extra positions read cost at most about a quarter more.
    const int chunk = int(std::clamp<int64_t>((8 * r + 127) / 128, 1, std::max(count, 1)));
    std::vector<TPassJob<TImg>> jobs;
    for (int q = 0; q < lines; ++q) {
        int runStart = -1;
        auto flush = [&](int endTile) {
            for (int b = runStart; b < endTile; b += chunk) {
                TPassJob<TImg> job;
                job.alongX = alongX ? 1 : 0;
                job.source = &src;
                job.destination = &dst;
                job.line = q;
                job.first = b;
                job.end = std::min(endTile, b + chunk);
                job.radius = int(r);
                job.kind = kind;
                jobs.push_back(job);
            }
            runStart = -1;
        };
        for (int p = 0; p < count; ++p) {
            const int c = alongX ? p : q, rr = alongX ? q : p;
            uint8_t v = 0;
            if (UniformResult(src, alongX, p, q, r, kind, &v)) {
                dst.SetTileColor(c, rr, D::Pixel(v));
                if (runStart >= 0) flush(p);
                continue;
            }
            if (!dst.AllocTile(c, rr)) return false;
            if (runStart < 0) runStart = p;
        }
        if (runStart >= 0) flush(count);
    }
    std::vector<void*> params;
    params.reserve(jobs.size());
    for (TPassJob<TImg>& j : jobs)
        params.push_back(&j);
    src.LockPixel();
    dst.LockPixel();
    NRunInfo info(&JobFunc<TImg>, callback);
    try {
        NRunTask(&info, params);
    } catch (...) {
        dst.UnlockPixel();
        src.UnlockPixel();
        throw;
    }
    dst.UnlockPixel();
    src.UnlockPixel();
    return info.state != 1;
}

// a becomes the larger of a and b, pixel by pixel (same size).
template <class TImg> bool RaiseInto(CImageTile<TImg>& a, const CImageTile<TImg>& b)
{
    using D = TDepthOf<TImg>;
    constexpr int kBytes = CImageTile<TImg>::kRunBytes;
    for (int r = 0; r < a.rows; ++r) {
        for (int c = 0; c < a.cols; ++c) {
            const int i = r * a.cols + c;
            const TImg* tb = b.tiles[i];
            const uint8_t ub = D::Value(b.tileColors[i]);
            if (!tb && ub == 0) continue;
            if (!a.tiles[i] && !tb) {
                a.SetTileColor(c, r, D::Pixel(std::max(D::Value(a.tileColors[i]), ub)));
                continue;
            }
            TImg* ta = a.AllocTile(c, r);
            if (!ta) return false;
            const uint8_t fill = std::is_same_v<TImg, CImage1> ? uint8_t(ub ? 0xFF : 0) : ub;
            for (int y = 0; y < 128; ++y) {
                unsigned char* d = tile_detail::TileRow(ta, y);
                const unsigned char* s = tb ? tile_detail::TileRow(tb, y) : nullptr;
                for (int k = 0; k < kBytes; ++k) {
                    const uint8_t v = s ? s[k] : fill;
                    if constexpr (std::is_same_v<TImg, CImage1>)
                        d[k] = uint8_t(d[k] | v);
                    else
                        d[k] = std::max<uint8_t>(d[k], v);
                }
            }
        }
    }
    return true;
}

// Replaces image's content by result's, tile by tile, advancing the count of every tile that changed.
// Present tiles are handed over when neither image holds its pixels locked, else copied.
template <class TImg> bool Commit(CImageTile<TImg>& image, CImageTile<TImg>& result)
{
    if (image.width != result.width || image.height != result.height || !image.tiles) return false;
    const bool handOver = !NImagePixelLockEnabled() && image.lockCount == 0 && result.lockCount == 0;
    bool ok = true;
    for (int r = 0; r < image.rows; ++r) {
        for (int c = 0; c < image.cols; ++c) {
            const int i = r * image.cols + c;
            if (!result.tiles[i]) {
                image.SetTileColor(c, r, result.tileColors[i]);
            } else if (handOver) {
                std::swap(image.tiles[i], result.tiles[i]);
                image.tileColors[i] = result.tileColors[i];
                image.editCounts.at(size_t(i)) += 1;
            } else {
                ok = image.CopyTile(c, r, result) && ok;
            }
        }
    }
    return ok;
}

} // namespace vesk::morph_detail
