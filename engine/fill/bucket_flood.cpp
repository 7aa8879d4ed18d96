#include "engine/fill/bucket_flood.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/base/perf_counter.h"
#include "engine/document/dovid_control.h"
#include "engine/document/engine.h"
#include "engine/fill/mask_smooth.h"
#include "engine/filter/mask_morph.h"
#include "engine/input/coverage_fill.h"
#include "engine/input/event.h"
#include "engine/layer/layer.h"
#include "vesk/blend/blend_formula.h"
#include "vesk/raster/closed_fill.h"

namespace vesk {

namespace {

constexpr int kBenchExpand = 46;
constexpr int kBenchLayerFill = 52;

TBpp32 OverWhite(TBpp32 c)
{
    if (c.Word() == 0) return TBpp32(255, 255, 255, 255);
    if (c.a == 255) return c;
    TBpp32 w(255, 255, 255, 255);
    PixelSet(&w, &c, uint8_t(255));
    return w;
}

TBpp64 OverWhite(TBpp64 c)
{
    if (c.Word() == 0) return TBpp64(65535, 65535, 65535, 65535);
    if (c.a == 65535) return c;
    TBpp64 w(65535, 65535, 65535, 65535);
    PixelSet(&w, &c, uint16_t(65535));
    return w;
}

template <class P> bool ColorDiffers(P a, P b, int t, int64_t unit)
{
    if (a == b) return false;
    if (t < 2) return true;
    if (std::abs(int64_t(a.a) - int64_t(b.a)) > unit * t) return true;
    const P u = OverWhite(a);
    const P v = OverWhite(b);
    const int64_t sum =
        std::abs(int64_t(u.r) - v.r) + std::abs(int64_t(u.g) - v.g) + std::abs(int64_t(u.b) - v.b);
    return sum > 3 * unit * t;
}

// Colour rows at tolerance 2 or more: an equality pass the compiler vectorises (pixels of alpha 0 read as
// 0 unless the rule compares them as stored), then the full rule only for the pixels that are not equal
// to the seed.
template <bool kAsStored = false, class P, class W, class TRule>
void EqualThenRule(const P* p, uint8_t* out, int n, W w, const TRule& rule)
{
    constexpr int kShift = sizeof(W) * 8 - sizeof(W) * 2;
    for (int i = 0; i < n; ++i) {
        const W v = p[i].Word();
        if constexpr (kAsStored)
            out[i] = uint8_t(v == w);
        else
            out[i] = uint8_t((v >> kShift ? v : W(0)) == w);
    }
    // Line art repeats a few colours: the last answer is kept.
    W last = w;
    uint8_t lastAlike = 1;
    for (int i = 0; i < n; ++i) {
        if (i % 8 == 0 && i + 8 <= n) {
            uint64_t eight;
            std::memcpy(&eight, out + i, 8);
            if (eight == 0x0101010101010101ull) {
                i += 7;
                continue;
            }
        }
        if (out[i]) continue;
        const W v = p[i].Word();
        if (v != last) {
            last = v;
            lastAlike = uint8_t(rule.Alike(p[i]));
        }
        out[i] = lastAlike;
    }
}

// Per-depth alike tests against the seed value s, reading colour pixels of alpha 0 as 0. Alike(run) fills
// out[i] with 1 where p[i] is alike the seed and 0 where it differs; the loops are plain so that the
// compiler vectorises the exact-match and grey cases.
struct TRule32
{
    TBpp32 s;
    int t;
    static TBpp32 Norm(TBpp32 p) { return p.a == 0 ? TBpp32() : p; }
    bool Alike(TBpp32 p) const { return !BucketColorDiffers(Norm(p), s, t); }
    void Alike(const TBpp32* p, uint8_t* out, int n) const
    {
        const uint32_t w = s.Word();
        if (t < 2) {
            for (int i = 0; i < n; ++i) {
                const uint32_t v = p[i].Word();
                out[i] = uint8_t((v >> 24 ? v : 0u) == w);
            }
            return;
        }
        EqualThenRule(p, out, n, w, *this);
    }
};
// The composited canvas, compared as stored: a pixel of alpha 0 keeps its colour bits.
struct TRuleStored32
{
    TBpp32 s;
    int t;
    bool Alike(TBpp32 p) const { return !BucketColorDiffers(p, s, t); }
    void Alike(const TBpp32* p, uint8_t* out, int n) const
    {
        const uint32_t w = s.Word();
        if (t < 2) {
            for (int i = 0; i < n; ++i)
                out[i] = uint8_t(p[i].Word() == w);
            return;
        }
        EqualThenRule<true>(p, out, n, w, *this);
    }
};
struct TRule64
{
    TBpp64 s;
    int t;
    static TBpp64 Norm(TBpp64 p) { return p.a == 0 ? TBpp64() : p; }
    bool Alike(TBpp64 p) const { return !BucketColorDiffers(Norm(p), s, t); }
    void Alike(const TBpp64* p, uint8_t* out, int n) const
    {
        const uint64_t w = s.Word();
        if (t < 2) {
            for (int i = 0; i < n; ++i) {
                const uint64_t v = p[i].Word();
                out[i] = uint8_t((v >> 48 ? v : 0u) == w);
            }
            return;
        }
        EqualThenRule(p, out, n, w, *this);
    }
};
template <class P, int kUnit> struct TRuleGrey
{
    P s;
    int t;
    bool Alike(P p) const { return std::abs(int(p) - int(s)) <= kUnit * t; }
    void Alike(const P* p, uint8_t* out, int n) const
    {
        const int lo = int(s) - kUnit * t, hi = int(s) + kUnit * t;
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(int(p[i]) >= lo && int(p[i]) <= hi);
    }
};
using TRule8 = TRuleGrey<TBpp8, 1>;
using TRule16 = TRuleGrey<TBpp16, 256>;
struct TRule1
{
    TBpp1 s;
    bool Alike(TBpp1 p) const { return (p.v != 0) == (s.v != 0); }
};

bool InClipRows(const NRECT* clip, int y)
{
    return !clip || (y >= clip->y && y < clip->y + clip->height);
}
bool InClipColumns(const NRECT* clip, int x)
{
    return !clip || (x >= clip->x && x < clip->x + clip->width);
}

constexpr int kSide = 128;
constexpr size_t kTileWords = size_t(kSide) * 2;

// Eight flags of 0 or 1 (byte i the flag of column i) as eight bits, bit i the flag of column i: the
// product gathers bit 0 of byte i into bit 56 + i without carries.
uint64_t Pack8(uint64_t flags)
{
    return (flags * 0x0102040810204080ull) >> 56;
}

// One row of alike flags, one bit per pixel (set where the pixel is alike the seed), stored tile by tile
// like the images: the two words of a tile's row, then the next row of that tile, so that a flood moving
// down a narrow region stays within a few cache lines. Word k holds columns 64 k to 64 k + 63; bits past
// the width are clear.
struct TAlikeRow
{
    uint64_t* base = nullptr;
    explicit operator bool() const { return base != nullptr; }
    uint64_t& Word(int k) const { return base[size_t(k >> 1) * kTileWords + size_t(k & 1)]; }
    bool operator[](int x) const { return (Word(x >> 6) >> (x & 63)) & 1; }
    // The n flags (bytes of 0 or 1) of the tile starting at column x0 (a multiple of 128).
    void Store(int x0, const uint8_t* flags, int n) const
    {
        uint64_t words[2] = {0, 0};
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t v;
            std::memcpy(&v, flags + i, 8);
            words[i >> 6] |= Pack8(v) << (i & 63);
        }
        for (; i < n; ++i)
            words[i >> 6] |= uint64_t(flags[i] != 0) << (i & 63);
        Word(x0 >> 6) = words[0];
        Word((x0 >> 6) + 1) = words[1];
    }
    // The tile starting at column x0 alike (or not) throughout its first n columns.
    void Fill(int x0, bool alike, int n) const
    {
        const uint64_t lo = !alike ? 0 : (n >= 64 ? ~0ull : (1ull << n) - 1);
        const uint64_t hi = !alike || n <= 64 ? 0 : (n >= 128 ? ~0ull : (1ull << (n - 64)) - 1);
        Word(x0 >> 6) = lo;
        Word((x0 >> 6) + 1) = hi;
    }
};

// The alike rows of the reference, computed on first use one band of rows at a time (a band of 128 rows
// reads tile images tile by tile, in memory order). A row may be unavailable (the canvas cache gave
// none); memory may run out, which the flood reports.
class CAlikeRows
{
public:
    // band: the rows computed together, a divisor of kSide.
    CAlikeRows(int width, int height, int band)
        : height(height), band(band), bandWords(size_t((width + kSide - 1) / kSide) * kTileWords),
          state(size_t(height), kUnknown), blocks(size_t((height + kSide - 1) / kSide))
    {
    }
    bool Failed() const { return failed; }

    // compute(y0, y1, out) fills the flags of rows y0 to y1 - 1 (out[i] is row y0 + i) and returns false
    // when those rows are unavailable.
    template <class FCompute> TAlikeRow Row(int y, FCompute& compute)
    {
        if (state[size_t(y)] == kReady) return Data(y);
        return Compute(y, compute);
    }

private:
    enum : uint8_t { kUnknown, kReady, kMissing };
    TAlikeRow Data(int y) { return {blocks[size_t(y / kSide)].get() + size_t(y % kSide) * 2}; }

    // The band of row y, once (kept out of line: the ready test above runs three times per seed).
    template <class FCompute> [[gnu::noinline]] TAlikeRow Compute(int y, FCompute& compute)
    {
        if (state[size_t(y)] == kMissing) return TAlikeRow();
        std::unique_ptr<uint64_t[]>& block = blocks[size_t(y / kSide)];
        if (!block) {
            block.reset(new (std::nothrow) uint64_t[bandWords]);
            if (!block) {
                failed = true;
                return TAlikeRow();
            }
        }
        const int y0 = y - y % band;
        const int y1 = std::min(y0 + band, height);
        TAlikeRow out[kSide];
        for (int r = y0; r < y1; ++r)
            out[r - y0] = Data(r);
        const uint8_t now = compute(y0, y1, out) ? kReady : kMissing;
        for (int r = y0; r < y1; ++r)
            state[size_t(r)] = now;
        return now == kReady ? Data(y) : TAlikeRow();
    }

    const int height;
    const int band;
    const size_t bandWords;
    std::vector<uint8_t> state;
    std::vector<std::unique_ptr<uint64_t[]>> blocks;
    bool failed = false;
};

// The first column >= x (at most end) whose flag differs from `alike`.
int FindRight(TAlikeRow row, int x, int end, bool alike)
{
    while (x < end) {
        const uint64_t w = alike ? row.Word(x >> 6) : ~row.Word(x >> 6);
        const uint64_t other = ~w & (~0ull << (x & 63));
        if (other) return std::min(end, (x & ~63) + __builtin_ctzll(other));
        x = (x & ~63) + 64;
    }
    return end;
}

// The last column <= x (at least begin - 1) whose flag differs from `alike`.
int FindLeft(TAlikeRow row, int x, int begin, bool alike)
{
    while (x >= begin) {
        const uint64_t w = alike ? row.Word(x >> 6) : ~row.Word(x >> 6);
        const int bit = x & 63;
        const uint64_t other = ~w & (bit == 63 ? ~0ull : (2ull << bit) - 1);
        if (other) return std::max(begin - 1, (x & ~63) + 63 - __builtin_clzll(other));
        x = (x & ~63) - 1;
    }
    return begin - 1;
}

// Columns a to b of the row become not alike.
void ClearRun(TAlikeRow row, int a, int b)
{
    while (a <= b) {
        const int end = std::min(b, a | 63);
        const int n = end - a + 1;
        const uint64_t mask = (n == 64 ? ~0ull : ((1ull << n) - 1)) << (a & 63);
        row.Word(a >> 6) &= ~mask;
        a = end + 1;
    }
}

// The seeds one walk over columns a to b pushes into a neighbour row: one where an alike run begins in
// the walk's direction (the walk's first column counts as a beginning).
void WalkSeeds(TAlikeRow line, int a, int b, bool up, std::vector<int>& out)
{
    out.clear();
    if (!line) return;
    if (up) {
        for (int n = a; n <= b;) {
            if (line[n]) {
                out.push_back(n);
                n = FindRight(line, n, b + 1, true);
            } else {
                n = FindRight(line, n, b + 1, false);
            }
        }
    } else {
        for (int n = b; n >= a;) {
            if (line[n]) {
                out.push_back(n);
                n = FindLeft(line, n, a, true);
            } else {
                n = FindLeft(line, n, a, false);
            }
        }
    }
}

void RunSeeds(TAlikeRow above, TAlikeRow below, int a, int b, bool up, std::vector<int>& pushAbove,
              std::vector<int>& pushBelow)
{
    WalkSeeds(above, a, b, up, pushAbove);
    WalkSeeds(below, a, b, up, pushBelow);
}

// The two rows' seeds in the order of the walk, the row above first at one column.
void Merge(std::vector<NPOS>& seeds, const std::vector<int>& above, const std::vector<int>& below, int y,
           bool up)
{
    size_t i = 0, k = 0;
    auto first = [up](int p, int q) { return up ? p <= q : p >= q; };
    while (i < above.size() || k < below.size()) {
        if (k == below.size() || (i < above.size() && first(above[i], below[k])))
            BucketPushSeed(seeds, above[i++], y - 1);
        else
            BucketPushSeed(seeds, below[k++], y + 1);
    }
}

// The coverage at (x, y), 0 outside; the image is pixel-locked by the flood.
uint8_t Probe(const CImageTile8& image, int x, int y)
{
    if (unsigned(x) >= unsigned(image.width) || unsigned(y) >= unsigned(image.height)) return 0;
    const int i = (y >> 7) * image.cols + (x >> 7);
    const CImage8* tile = image.tiles[i];
    const TBpp8* p = tile ? tile->PixelAddress(x & 127, y & 127) : nullptr;
    return p ? *p : image.tileColors[i];
}

// Columns a to b of row y (inside the image) take value: at full opacity the span fill's blend stores
// it. A tile that is absent with that very value stays absent. False when a tile could not be made.
bool WriteSpan(CImageTile8& image, int a, int b, int y, uint8_t value)
{
    const int r = y >> 7, py = y & 127;
    for (int x = a; x <= b;) {
        const int c = x >> 7;
        const int end = std::min(b, c * 128 + 127);
        TBpp8 u = 0;
        CImage8* tile = image.GetTile(c, r, &u);
        if (!tile && u != value) tile = image.AllocTile(c, r);
        if (tile) {
            TBpp8* p = tile->PixelAddress(x & 127, py);
            if (!p) return false;
            std::memset(p, value, size_t(end - x + 1));
        } else if (u != value) {
            return false;
        }
        x = end + 1;
    }
    return true;
}

// The scanline walk shared by every flood, over alike rows. compute(row, out) gives a row's flags (false
// when the row cannot be read); span receives every filled span; after returns false to stop early.
template <class FCompute, class FSpan, class FAfter>
bool ScanFlood(int width, int height, CImageTile8& coverage, int x, int y, uint8_t value, const NRECT* clip,
               CBucketResult* result, bool ordered, int band, FCompute compute, FSpan span, FAfter after)
{
    CAlikeRows rows(width, height, band);
    if (!rows.Row(y, compute)) return false;
    CBucketResult scratch;
    CBucketResult& res = result ? *result : scratch;
    const int left = clip ? std::max(clip->x, 0) : 0;
    const int64_t clipRight = clip ? int64_t(clip->x) + clip->width : int64_t(width);
    const int right = int(std::min<int64_t>(clipRight, width));
    // Over an empty coverage the filled region is the whole connected area whatever the order in which
    // the seeds are taken, so the newest is taken first: it lies next to the span just filled, whose rows
    // are still in the cache, and the list stays short. A coverage holding values already, or a flood
    // that may stop early, keeps the queue order, on which the result then depends.
    const bool stack = !ordered && !coverage.SomeTileColored();
    std::vector<NPOS> seeds;
    std::vector<int> pushAbove, pushBelow;
    BucketPushSeed(seeds, x, y);
    for (size_t k = 0; stack ? !seeds.empty() : k < seeds.size(); ++k) {
        NPOS seed;
        if (stack) {
            seed = seeds.back();
            seeds.pop_back();
        } else {
            seed = seeds[k];
        }
        const int sx = seed.x;
        const int sy = seed.y;
        // On the stack road the flags of filled pixels are cleared, so a filled pixel reads as not alike
        // and seeds are neither queued into filled runs nor taken on them; the coverage need not be read.
        if (value != 0 && InClipRows(clip, sy) && InClipColumns(clip, sx) &&
            (stack || Probe(coverage, sx, sy) == 0)) {
            const TAlikeRow here = rows.Row(sy, compute);
            const TAlikeRow above = sy > 0 ? rows.Row(sy - 1, compute) : TAlikeRow();
            const TAlikeRow below = sy + 1 < height ? rows.Row(sy + 1, compute) : TAlikeRow();
            if (rows.Failed()) return false;
            if (here && here[sx]) {
                if (sy == 0 || sy + 1 >= height) res.edge = 1;
                const int n = FindLeft(here, sx, left, true);
                const int j = FindRight(here, sx, right, true);
                if (n < 0) res.edge = 1;
                if (j == width) res.edge = 1;
                // The left run walks from the seed down, the right one from the seed up, each with fresh
                // flags; seeds are queued in that walk's order, the row above before the row below.
                RunSeeds(above, below, n + 1, sx, false, pushAbove, pushBelow);
                Merge(seeds, pushAbove, pushBelow, sy, false);
                RunSeeds(above, below, sx, j - 1, true, pushAbove, pushBelow);
                Merge(seeds, pushAbove, pushBelow, sy, true);
                // A span that did not land (refused tile memory) would be scanned again and again.
                if (!WriteSpan(coverage, n + 1, j - 1, sy, value)) return false;
                res.count1 += uint64_t(j - n - 1);
                if (stack) ClearRun(here, n + 1, j - 1);
                span(n + 1, sy, j - n - 1);
            }
        }
        if (!after()) return false;
    }
    return true;
}

template <class T, class TRule>
void AlikeTileRow(const T& tile, int y, const TRule& rule, uint8_t* out, int n)
{
    if constexpr (std::is_same_v<TRule, TRule1>) {
        for (int i = 0; i < n; ++i)
            out[i] = uint8_t(rule.Alike(tile.PixelGet(i, y)));
    } else {
        const auto* p = tile.PixelAddress(0, y);
        if (p) {
            rule.Alike(p, out, n);
        } else {
            for (int i = 0; i < n; ++i)
                out[i] = uint8_t(rule.Alike(tile.PixelGet(i, y)));
        }
    }
}

// A reference row from its tiles: a uniform tile is settled with one comparison, a tile with pixels
// compares its row.
template <class TImage, class TRule>
bool FloodTiles(const TImage& ref, CImageTile8& coverage, int x, int y, uint8_t value, const NRECT* clip,
                CBucketResult* result, TRule rule)
{
    if (x < 0 || y < 0 || x >= ref.width || y >= ref.height) return false;
    if (coverage.width < ref.width || coverage.height < ref.height) return false;
    CPixelLock<TImage> lockRef(&ref);
    CPixelLock<CImageTile8> lockCoverage(&coverage);
    auto compute = [&](int y0, int y1, const TAlikeRow* out) {
        const int r = y0 / TImage::kTile;
        uint8_t flags[TImage::kTile];
        for (int c = 0; c < ref.cols; ++c) {
            const int x0 = c * TImage::kTile;
            const int n = std::min(TImage::kTile, ref.width - x0);
            typename TImage::P u{};
            const typename TImage::TTile* tile = ref.GetTile(c, r, &u);
            const bool alike = !tile && rule.Alike(u);
            for (int y = y0; y < y1; ++y) {
                if (tile) {
                    AlikeTileRow(*tile, y - y0, rule, flags, n);
                    out[y - y0].Store(x0, flags, n);
                } else {
                    out[y - y0].Fill(x0, alike, n);
                }
            }
        }
        return true;
    };
    return ScanFlood(
        ref.width, ref.height, coverage, x, y, value, clip, result, false, kSide, compute,
        [](int, int, int) {}, [] { return true; });
}

} // namespace

bool BucketColorDiffers(TBpp32 a, TBpp32 b, int tolerance)
{
    return ColorDiffers(a, b, tolerance, 1);
}

bool BucketColorDiffers(TBpp64 a, TBpp64 b, int tolerance)
{
    return ColorDiffers(a, b, tolerance, 256);
}

bool BucketFlood(const CImageTile64& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result,
                      TRule64{TRule64::Norm(ref.PixelGet(x, y)), tolerance});
}
bool BucketFlood(const CImageTile32& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result,
                      TRule32{TRule32::Norm(ref.PixelGet(x, y)), tolerance});
}
bool BucketFlood(const CImageTile16& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule16{ref.PixelGet(x, y), tolerance});
}
bool BucketFlood(const CImageTile8& ref, CImageTile8& coverage, int x, int y, uint8_t value, int tolerance,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule8{ref.PixelGet(x, y), tolerance});
}
bool BucketFlood(const CImageTile1& ref, CImageTile8& coverage, int x, int y, uint8_t value, int,
                 const NRECT* clip, CBucketResult* result)
{
    return FloodTiles(ref, coverage, x, y, value, clip, result, TRule1{ref.PixelGet(x, y)});
}

bool BucketFloodCanvas(CDovidEngine* engine, CImageTile8& coverage, int x, int y, uint8_t value,
                       int tolerance, bool masked, const NRECT* clip, const int64_t* areaLimit)
{
    if (!engine) return false;
    const int width = engine->Width();
    const int height = engine->Height();
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    if (coverage.width < width || coverage.height < height) return false;
    // The flood needs each composited row once, for its flags: the rows are composited a slice at a time
    // into one reused buffer instead of being kept in the engine's line cache.
    constexpr int kRows = CDovidEngine::kLineSliceRows;
    static_assert(kSide % kRows == 0, "a slice of rows lies within one block of flags");
    CImage32 slice;
    int held = -1;
    auto compose = [&](int index) {
        if (held == index) return true;
        held = -1;
        if (!engine->ComposeLineSlice(slice, index, masked)) return false;
        held = index;
        return true;
    };
    if (!compose(y / kRows)) return false;
    TBpp32 ref;
    {
        CImageLockPixelGuard<CImage32> lock(&slice);
        ref = slice.PixelAddressNC(0, y % kRows)[x];
    }
    const TRuleStored32 rule{ref, tolerance};
    CPixelLock<CImageTile8> lockCoverage(&coverage);
    auto compute = [&](int y0, int y1, const TAlikeRow* rows) {
        if (!compose(y0 / kRows)) return false;
        CImageLockPixelGuard<CImage32> lock(&slice);
        uint8_t flags[kSide];
        for (int ry = y0; ry < y1; ++ry) {
            const TBpp32* data = slice.PixelAddressNC(0, ry - y0);
            for (int x0 = 0; x0 < width; x0 += kSide) {
                const int n = std::min(kSide, width - x0);
                rule.Alike(data + x0, flags, n);
                rows[ry - y0].Store(x0, flags, n);
            }
        }
        return true;
    };
    NRECT bound;
    bool any = false;
    auto span = [&](int sx, int sy, int len) {
        const NRECT r(sx, sy, len, 1);
        if (any) {
            bound.Add(&r);
        } else {
            bound = r;
            any = true;
        }
    };
    auto after = [&] { return !areaLimit || !any || int64_t(bound.width) * bound.height < *areaLimit; };
    return ScanFlood(width, height, coverage, x, y, value, clip, nullptr, areaLimit != nullptr, kRows,
                     compute, span, after);
}

bool BucketExpand(CImageTile8* coverage, int expand)
{
    if (!coverage || expand == 0) return true;
    return expand > 0 ? Extend(coverage, expand) : Shrink(coverage, -expand);
}

} // namespace vesk

namespace vesk {

bool CDovidBucket::FillLayer(CDovidEvent* event, CImageTile8& coverage, TBpp32 color, CDovidLayer* layer)
{
    if (!event || !layer) return false;
    CDovidAct::EndLiquify(event);
    CDovidEngine* engine = event->Core();
    const CDovidControl* control = event->Control();
    // The fill primitives paint the active layer: a different layer is not what the caller asked for.
    if (!engine || !control || !event->Undo() || engine->ActiveLayer() != layer) return false;
    {
        CDovidBenchBlock bench(kBenchExpand);
        if (!BucketExpand(&coverage, std::clamp(control->bucketExtend, -3, 3))) return false;
    }
    if (control->bucketAA) {
        const NRECT image(0, 0, coverage.width, coverage.height);
        const NRECT tiles = coverage.ColoredRect();
        const NRECT bounds = NRECT::And(&tiles, &image);
        if (bounds.width > 0 && bounds.height > 0) SmoothMaskEdges(&coverage, &bounds);
    }
    CDovidBenchBlock bench(kBenchLayerFill);
    CDovidView* view = event->View();
    if (layer->OpMask()) {
        const NRECT rect = CDovidAct::FillMask_(color, coverage, engine, event->Undo(), "Fill Mask (Bucket)");
        if (rect.width <= 0 || rect.height <= 0) return false;
        CDovidAct::LayerMaskEdit(view, layer, rect);
        return true;
    }
    NRECT rect;
    const std::string label = "Fill (Bucket)";
    if (layer->Is64Bpp())
        rect = CDovidAct::Fill64_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is32Bpp())
        rect = CDovidAct::Fill32_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is16Bpp())
        rect = CDovidAct::Fill16_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is8Bpp())
        rect = CDovidAct::Fill8_(color, coverage, engine, event->Undo(), label);
    else if (layer->Is1Bpp())
        rect = CDovidAct::Fill1_(color, coverage, engine, event->Undo(), label);
    if (rect.width <= 0 || rect.height <= 0) return false;
    CDovidAct::LayerEdit(view, layer, rect);
    return true;
}

} // namespace vesk
