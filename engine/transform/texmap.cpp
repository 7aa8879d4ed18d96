#include "engine/transform/texmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "vesk/blend/blt_info.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"
#include "vesk/image/image.h"
#include "vesk/image/image_size.h"
#include "vesk/transform/sampler.h"

// The samplers below are called once per pixel through the scan loop, which must inline them; gcc takes
// the attribute on a lambda; clang 14, which builds only the fuzz targets, cannot parse it there.
#if defined(__clang__)
#define VESK_LAMBDA_INLINE
#else
#define VESK_LAMBDA_INLINE __attribute__((always_inline))
#endif

namespace vesk {

namespace {

template <class TSrc>
inline constexpr bool kOneBit = std::is_same_v<TSrc, CImageTile1> || std::is_same_v<TSrc, CImage1>;

// The plain image type of one tile of a tile image (void for plain images).
template <class TImage> struct TTilePlain
{
    using type = void;
};
template <class T, int K> struct TTilePlain<CImageTile<T, K>>
{
    using type = T;
};

// Bounds every double before it meets an integer conversion; far beyond any image, so clamping never
// changes a pixel that is drawn.
constexpr double kCoordBound = 1.0e12;

double Clamped(double v)
{
    return std::clamp(v, -kCoordBound, kCoordBound);
}

double Frac(double v)
{
    return v - std::trunc(v);
}

int64_t Fixed16(double v)
{
    return int64_t(std::trunc(Clamped(v) * 65536.0));
}

int64_t WrapIndex(int64_t v, int64_t size)
{
    const int64_t m = v % size;
    return m < 0 ? m + size : m;
}

// The tiles of a source image as GetTile gives them, the last one kept: the samples along a span mostly
// stay in one source tile. Only for tiles inside the grid.
template <class TImage> class CTileReader
{
public:
    using T = typename TTilePlain<TImage>::type;
    using P = typename TTileTraits<T>::TPixel;

    explicit CTileReader(const TImage* image) : image(image) {}

    const T* Get(int c, int r, P& color)
    {
        if (c != column || r != row) {
            column = c;
            row = r;
            tile = image->GetTile(c, r, &uniform);
        }
        color = uniform;
        return tile;
    }

private:
    const TImage* image;
    int column = -1, row = -1;
    const T* tile = nullptr;
    P uniform{};
};

// A pixel word's four bytes in four 16-bit lanes (blue lowest), and back from lanes that hold bytes.
[[gnu::always_inline]] inline uint64_t Lanes(uint32_t word)
{
    uint64_t v = word;
    v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
    return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}
[[gnu::always_inline]] inline uint32_t Unlanes(uint64_t v)
{
    v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
    return uint32_t(v | (v >> 16));
}

// The bilinear sample of a 32-bit tile image, as PixelGetAA gives it, on its common road: the four taps in
// one tile, read straight from it, and either all equal or all opaque. Opaque taps weigh their colour by
// 255 each, so the alpha-weighted quotient is the plain weighted sum divided by 255, taken for the three
// channels at once in 16-bit lanes: the weights sum to 255, so no lane exceeds 255 x 255, and there
// (v + (v >> 8) + 1) >> 8 is v / 255 rounded down. False leaves the sample to the reference sampler.
[[gnu::always_inline]] inline bool BilinearTile32(const CImageTile32* src, CTileReader<CImageTile32>& reader,
                                                  int64_t x, int64_t y, TBpp32& out)
{
    if (x < 0 || y < 0) return false;
    const int64_t ix = x >> 16, iy = y >> 16;
    if (ix + 1 >= src->width || iy + 1 >= src->height || (ix & 127) == 127 || (iy & 127) == 127) return false;
    TBpp32 uniform;
    const CImage32* tile = reader.Get(int(ix >> 7), int(iy >> 7), uniform);
    if (!tile) {
        out = uniform;
        return true;
    }
    const TBpp32* r0 = tile->PixelAddressNC(int(ix & 127), int(iy & 127));
    const TBpp32* r1 = tile->PixelAddressNC(int(ix & 127), int(iy & 127) + 1);
    const uint32_t p00 = r0[0].Word(), p10 = r0[1].Word(), p01 = r1[0].Word(), p11 = r1[1].Word();
    if (p00 == p10 && p00 == p01 && p00 == p11) {
        out = TBpp32::FromWord(p00);
        return true;
    }
    if ((p00 & p10 & p01 & p11) < 0xFF000000u) return false;
    const TBilinearWeights w = BilinearWeights(uint32_t((x >> 8) & 255), uint32_t((y >> 8) & 255));
    const uint64_t sum = w.w00 * Lanes(p00) + w.w10 * Lanes(p10) + w.w01 * Lanes(p01) + w.w11 * Lanes(p11);
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFull, kOne = 0x0001000100010001ull;
    const uint64_t quotient = ((sum + ((sum >> 8) & kLow) + kOne) >> 8) & kLow;
    out = TBpp32::FromWord(Unlanes(quotient) | 0xFF000000u);
    return true;
}

// Whether the eight positions (su + i stepU, sv + i stepV), i = 0 to 7, and the reach pixels right of and
// below each all lie inside the image and inside one of its tiles, whose column and row c and r receive.
// The positions run along a line, so its two ends bound them all.
bool BlockInOneTile(int64_t w, int64_t h, int64_t su, int64_t sv, int64_t stepU, int64_t stepV, int reach,
                    int& c, int& r)
{
    const int64_t eu = su + 7 * stepU, ev = sv + 7 * stepV;
    const int64_t u0 = std::min(su, eu), u1 = std::max(su, eu);
    const int64_t v0 = std::min(sv, ev), v1 = std::max(sv, ev);
    if (u0 < 0 || v0 < 0) return false;
    const int64_t ix0 = u0 >> 16, iy0 = v0 >> 16;
    const int64_t ix1 = (u1 >> 16) + reach, iy1 = (v1 >> 16) + reach;
    if (ix1 >= w || iy1 >= h || (ix0 >> 7) != (ix1 >> 7) || (iy0 >> 7) != (iy1 >> 7)) return false;
    c = int(ix0 >> 7);
    r = int(iy0 >> 7);
    return true;
}

#if VESK_SIMD_AVX2
// The block's positions relative to the corner of tile (c, r), one per lane. Every one lies in [0, 2^23),
// so 32-bit lanes that wrap reach the same values as the 64-bit steps.
VESK_AVX2_INLINE __m256i BlockLanes(int64_t s, int64_t step, int tile)
{
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i start = _mm256_set1_epi32(int32_t(uint32_t(s - (int64_t(tile) << 23))));
    return _mm256_add_epi32(start, _mm256_mullo_epi32(lane, _mm256_set1_epi32(int32_t(uint32_t(step)))));
}

// The tile pixels under the positions (lu, lv): lane indices into rows of the stride.
VESK_AVX2_INLINE __m256i BlockIndex(__m256i lu, __m256i lv, ptrdiff_t stride)
{
    return _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(lv, 16), _mm256_set1_epi32(int(stride))),
                            _mm256_srli_epi32(lu, 16));
}

VESK_AVX2_INLINE bool AllOpaque(__m256i p)
{
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(p, alpha), alpha)) == -1;
}

// A lane's weight in both of its 16-bit halves.
VESK_AVX2_INLINE __m256i BothHalves(__m256i w)
{
    return _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
}

// (s + (s >> 8) + 1) >> 8 on 16-bit lanes, as BilinearTile32 takes it on its lanes.
VESK_AVX2_INLINE __m256i Quotient255(__m256i s)
{
    const __m256i one = _mm256_set1_epi16(1);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(s, _mm256_srli_epi16(s, 8)), one), 8);
}

// One tap's share of a sum: its weight times its channels at shift and shift + 16, in the lane's 16-bit
// halves.
VESK_AVX2_INLINE __m256i Share(__m256i p, __m256i w, int shift)
{
    return _mm256_mullo_epi16(w,
                              _mm256_and_si256(_mm256_srli_epi32(p, shift), _mm256_set1_epi32(0x00FF00FF)));
}

// The pixel pairs (x, x + 1) at the eight indices of the row from base, split into the lefts and the
// rights: two 64-bit loads per lane, which the processors this runs on serve faster than four gathers.
// Lanes go in as (0, 1, 4, 5) and (2, 3, 6, 7), so that the 128-bit halves of the shuffles come out in
// order.
VESK_AVX2_INLINE void PairsAt(const TBpp32* base, const int32_t* at, __m256i& left, __m256i& right)
{
    auto pair = [base, at](int k) {
        long long v;
        std::memcpy(&v, base + at[k], sizeof(v));
        return v;
    };
    const __m256 a = _mm256_castsi256_ps(_mm256_set_epi64x(pair(5), pair(4), pair(1), pair(0)));
    const __m256 b = _mm256_castsi256_ps(_mm256_set_epi64x(pair(7), pair(6), pair(3), pair(2)));
    left = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    right = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
}

// BilinearTile32's opaque road for eight positions at once: the four taps of every lane inside one
// tile's buffer. False, with nothing written, when a tap is not opaque.
VESK_AVX2_INLINE bool BilinearBlockAvx2(const TBpp32* base, ptrdiff_t stride, __m256i lu, __m256i lv,
                                        TBpp32* d)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), BlockIndex(lu, lv, stride));
    __m256i p00, p10, p01, p11;
    PairsAt(base, at, p00, p10);
    PairsAt(base + stride, at, p01, p11);
    if (!AllOpaque(_mm256_and_si256(_mm256_and_si256(p00, p10), _mm256_and_si256(p01, p11)))) return false;
    // The weights of BilinearWeights; every product stays below 2^16, so the low halves multiply alone.
    const __m256i m255 = _mm256_set1_epi32(255);
    const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(lu, 8), m255);
    const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(lv, 8), m255);
    const __m256i left = _mm256_sub_epi32(_mm256_set1_epi32(256), fx);
    const __m256i right = _mm256_add_epi32(fx, _mm256_set1_epi32(1));
    const __m256i top = _mm256_sub_epi32(m255, fy);
    const __m256i w00 = _mm256_srli_epi32(_mm256_mullo_epi16(left, top), 8);
    const __m256i w10 = _mm256_srli_epi32(_mm256_mullo_epi16(right, top), 8);
    const __m256i w01 = _mm256_srli_epi32(_mm256_mullo_epi16(left, fy), 8);
    const __m256i w11 = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(m255, w00), w10), w01);
    const __m256i h00 = BothHalves(w00), h10 = BothHalves(w10), h01 = BothHalves(w01), h11 = BothHalves(w11);
    // Blue and red, then green and alpha, in the 16-bit halves of each lane: the weights sum to 255, so no
    // half passes 255 x 255.
    const __m256i br =
        Quotient255(_mm256_add_epi16(_mm256_add_epi16(Share(p00, h00, 0), Share(p10, h10, 0)),
                                     _mm256_add_epi16(Share(p01, h01, 0), Share(p11, h11, 0))));
    const __m256i ga =
        Quotient255(_mm256_add_epi16(_mm256_add_epi16(Share(p00, h00, 8), Share(p10, h10, 8)),
                                     _mm256_add_epi16(Share(p01, h01, 8), Share(p11, h11, 8))));
    const __m256i out =
        _mm256_or_si256(_mm256_or_si256(br, _mm256_slli_epi32(ga, 8)), _mm256_set1_epi32(int(0xFF000000u)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), out);
    return true;
}

// The nearest taps of eight positions inside one tile's buffer, stored when all are opaque; loaded one by
// one, as for the bilinear pairs.
VESK_AVX2_INLINE bool NearestBlockAvx2(const TBpp32* base, ptrdiff_t stride, __m256i lu, __m256i lv,
                                       TBpp32* d)
{
    alignas(32) int32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), BlockIndex(lu, lv, stride));
    auto tap = [base, at](int k) { return int(base[at[k]].Word()); };
    const __m256i p = _mm256_setr_epi32(tap(0), tap(1), tap(2), tap(3), tap(4), tap(5), tap(6), tap(7));
    if (!AllOpaque(p)) return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), p);
    return true;
}

// From the start of a run, the blocks of eight pixels that the vector road takes, at full strength: all
// the taps of a block inside one tile and opaque, or the block inside an absent opaque tile. Stops at the
// first block it does not take; the count of pixels written.
template <bool kBilinear>
VESK_AVX2 int64_t BlockRowAvx2(const CImageTile32* src, CTileReader<CImageTile32>& reader, TBpp32* d,
                               int64_t n, int64_t su, int64_t sv, int64_t stepU, int64_t stepV)
{
    int64_t i = 0;
    for (; i + 8 <= n; i += 8, su += 8 * stepU, sv += 8 * stepV) {
        int c = 0, r = 0;
        if (!BlockInOneTile(src->width, src->height, su, sv, stepU, stepV, kBilinear ? 1 : 0, c, r)) break;
        TBpp32 uniform;
        const CImage32* tile = reader.Get(c, r, uniform);
        if (!tile) {
            // Every tap is the tile's value, and so is every sample.
            if (uniform.a != 255) break;
            std::fill(d + i, d + i + 8, uniform);
            continue;
        }
        const TBpp32* base = tile->Buffer();
        if (!base) break;
        const __m256i lu = BlockLanes(su, stepU, c), lv = BlockLanes(sv, stepV, r);
        const bool taken = kBilinear ? BilinearBlockAvx2(base, tile->Width(), lu, lv, d + i)
                                     : NearestBlockAvx2(base, tile->Width(), lu, lv, d + i);
        if (!taken) break;
    }
    return i;
}
#endif

// The bicubic sample of a tile image, as PixelGetBC gives it without wrap-around, when all 16 taps lie in one
// tile: the taps are read from that tile (or are its uniform value) and blended by the same cubic passes.
// False leaves the sample to the reference sampler.
template <class T>
inline bool BicubicTile(const CImageTile<T>* src, CTileReader<CImageTile<T>>& reader, int64_t x, int64_t y,
                        TSamplerPixelOf<CImageTile<T>>& out)
{
    using P = TSamplerPixelOf<CImageTile<T>>;
    const int64_t ix = x >> 16, iy = y >> 16;
    if (ix < 1 || iy < 1 || ix + 2 >= src->width || iy + 2 >= src->height) return false;
    if (((ix - 1) >> 7) != ((ix + 2) >> 7) || ((iy - 1) >> 7) != ((iy + 2) >> 7)) return false;
    P uniform;
    const T* tile = reader.Get(int(ix >> 7), int(iy >> 7), uniform);
    if (!tile) {
        out = uniform;
        return true;
    }
    if constexpr (std::is_same_v<T, CImage32>) {
        // The tile's own rows: the same taps and cubic passes, with the weights of the fraction table.
        ptrdiff_t stride = 0;
        if (const TBpp32* base = PixelBuffer(tile, stride)) {
            out = BicubicInBuffer(base, stride, x - ((ix >> 7) << 23), y - ((iy >> 7) << 23));
            return true;
        }
    }
    const float tx = float((x >> 8) & 255) / 255.0f;
    const float ty = float((y >> 8) & 255) / 255.0f;
    const int lx = int(ix & 127) - 1, ly = int(iy & 127) - 1;
    P rows[4];
    for (int j = 0; j < 4; ++j)
        rows[j] = CBicubicFloat::Get4(tile->PixelGet(lx, ly + j), tile->PixelGet(lx + 1, ly + j),
                                      tile->PixelGet(lx + 2, ly + j), tile->PixelGet(lx + 3, ly + j), tx);
    out = CBicubicFloat::Get4(rows[0], rows[1], rows[2], rows[3], ty);
    return true;
}

// The samplers of a 32-bit tile source on its own roads, with the tile lookup kept along the run: bilinear,
// or nearest (PixelGet of the tile image; 0 outside). Blocks (vector road only) writes whole blocks of eight
// from the start of a fully covered run at full strength, as the plain loop would write them, and gives
// their pixel count.
template <bool kBilinear> class CTileSampler32
{
public:
    explicit CTileSampler32(const CImageTile32* src) : src(src), reader(src) {}
    [[gnu::always_inline]] TBpp32 operator()(int64_t su, int64_t sv)
    {
        if constexpr (kBilinear) {
            TBpp32 out;
            if (BilinearTile32(src, reader, su, sv, out)) return out;
            PixelGetAA(src, su, sv, out);
            return out;
        } else {
            const int64_t ix = su >> 16, iy = sv >> 16;
            if (uint64_t(ix) >= uint64_t(src->width) || uint64_t(iy) >= uint64_t(src->height))
                return TBpp32{};
            TBpp32 uniform;
            const CImage32* tile = reader.Get(int(ix >> 7), int(iy >> 7), uniform);
            return tile ? tile->PixelGetNC(int(ix & 127), int(iy & 127)) : uniform;
        }
    }
#if VESK_SIMD_AVX2
    int64_t Blocks(TBpp32* d, int64_t n, int64_t su, int64_t sv, int64_t stepU, int64_t stepV)
    {
        return BlockRowAvx2<kBilinear>(src, reader, d, n, su, sv, stepU, stepV);
    }
#endif
    // Asks the cache for the source pixels of the box [u0, u1] x [v0, v1] (16.16 positions) and the taps
    // right of and below it: a turned frame reads its source along slanted lines, which the processor's
    // own prefetch does not foresee, so each row's first reads would otherwise wait on memory.
    void Prefetch(int64_t u0, int64_t v0, int64_t u1, int64_t v1) const
    {
        const int64_t w = src->width, h = src->height;
        const int64_t x0 = std::max<int64_t>(0, (std::max<int64_t>(u0, 0) >> 16) - 1);
        const int64_t y0 = std::max<int64_t>(0, (std::max<int64_t>(v0, 0) >> 16) - 1);
        const int64_t x1 = std::min<int64_t>(w - 1, (std::max<int64_t>(u1, -65536) >> 16) + 1);
        const int64_t y1 = std::min<int64_t>(h - 1, (std::max<int64_t>(v1, -65536) >> 16) + 1);
        // A strong reduction spreads a group's pixels over more source than the cache holds: left alone.
        constexpr int64_t kMostPixels = 16384;
        if (x0 > x1 || y0 > y1 || (x1 - x0 + 1) * (y1 - y0 + 1) > kMostPixels) return;
        CTileReader<CImageTile32> look(src);
        for (int64_t y = y0; y <= y1; ++y)
            for (int64_t c = x0 >> 7; c <= x1 >> 7; ++c) {
                TBpp32 uniform;
                const CImage32* tile = look.Get(int(c), int(y >> 7), uniform);
                if (!tile) continue;
                const int64_t from = std::max(x0, c << 7) & 127, to = std::min(x1, (c << 7) + 127) & 127;
                const TBpp32* row = tile->PixelAddressNC(0, int(y & 127));
                for (int64_t x = from; x <= to; x += 16)
                    __builtin_prefetch(row + x);
                __builtin_prefetch(row + to);
            }
    }

private:
    const CImageTile32* src;
    CTileReader<CImageTile32> reader;
};
using CBilinearSampler32 = CTileSampler32<true>;
using CNearestSampler32 = CTileSampler32<false>;

// Width of the column bands a frame is drawn in: one destination tile.
constexpr int64_t kBand = 128;

// The part of the frame that is drawn, and where it lands in the destination.
struct TFrame
{
    int width = 0, height = 0;  // the frame the scan conversion clips to
    int clipX0 = 0, clipY0 = 0; // drawn pixels: [clipX0, clipX1) x [clipY0, clipY1) of the frame
    int clipX1 = 0, clipY1 = 0;
    int originX = 0, originY = 0; // frame position of destination pixel (0, 0)
};

bool Finite(const CTexmapVertex& polygon)
{
    for (int i = 0; i < polygon.Num(); ++i) {
        const TTexmapVertex* c = polygon.Vertex(i);
        if (!std::isfinite(c->x) || !std::isfinite(c->y) || !std::isfinite(c->u) || !std::isfinite(c->v))
            return false;
    }
    return true;
}

// Where the edge a-b crosses the horizontal line at y. The edge covers [lower y, upper y), so a corner
// shared by two edges is met once and horizontal edges cross nothing. The slope is taken first, so that an
// edge whose texture runs at the rate of its destination (any unscaled map) interpolates exactly.
bool Crossing(const TTexmapVertex* a, const TTexmapVertex* b, double y, double* x, double* u, double* v)
{
    if (a->y == b->y) return false;
    if (a->y > b->y) std::swap(a, b);
    if (!(y >= a->y && y < b->y)) return false;
    const double d = y - a->y, h = b->y - a->y;
    *x = a->x + d * ((b->x - a->x) / h);
    *u = a->u + d * ((b->u - a->u) / h);
    *v = a->v + d * ((b->v - a->v) / h);
    return true;
}

// Writes texels into a tile image. Into a present tile they go straight to the tile's own image, whose
// edit count is advanced once per run of pixels (the writing tile lookup does that); into an absent tile
// they go through the tile image, which creates the tile only when a pixel changes. Both writes are the
// same composite, so the pixels are those of writing every texel through the tile image.
template <class TDst, class P> class CTexelWriter
{
public:
    using TPlain = typename TTilePlain<TDst>::type;
    // Only where the plain image has the writer of this very texel type (an 8-bit texel would convert to
    // the 16-bit writer, which does not raise).
    static constexpr bool kDirect = [] {
        if constexpr (std::is_void_v<TPlain>)
            return false;
        else if constexpr (std::is_same_v<TPlain, CImage32>)
            return true;
        else
            return std::is_same_v<typename TTileTraits<TPlain>::TPixel, P>;
    }();

    // Rows written straight: 32-bit texels into a plain 32-bit image or the present tiles of a 32-bit tile
    // image.
    static constexpr bool kRows =
        std::is_same_v<P, TBpp32> && (std::is_same_v<TDst, CImage32> || std::is_same_v<TPlain, CImage32>);

    CTexelWriter(const CTexmapInfo* info, TDst* dst) : info(info), dst(dst) {}

    void NewRun() { looked = false; }

    // Pixel (x, y), inside the destination, and the count of pixels from it to the end of its tile row (of
    // its row on a plain image); null when its tile is absent. A present tile is looked up as Write looks it
    // up, counting one change for the run of pixels that follows.
    TBpp32* Row(int x, int y, int64_t& avail) requires kRows
    {
        looked = false;
        if constexpr (std::is_same_v<TDst, CImage32>) {
            avail = WidthOf(dst) - x;
            return dst->PixelAddressNC(x, y);
        } else {
            TBpp32 uniform;
            CImage32* t = dst->GetTile(x >> 7, y >> 7, &uniform);
            if (!t) return nullptr;
            avail = 128 - (x & 127);
            return t->PixelAddressNC(x & 127, y & 127);
        }
    }

    [[gnu::always_inline]] void Write(int x, int y, const P& texel, int coverage)
    {
        if constexpr (kDirect) {
            const int c = x >> 7;
            if (!looked || c != column || (y >> 7) != row) {
                column = c;
                row = y >> 7;
                looked = true;
                tile = nullptr;
                if (unsigned(x) < unsigned(dst->width) && unsigned(y) < unsigned(dst->height)) {
                    typename TTileTraits<TPlain>::TPixel uniform;
                    tile = dst->GetTile(column, row, &uniform);
                }
            }
            if (tile) {
                if constexpr (std::is_same_v<TPlain, CImage32> && std::is_same_v<P, TBpp32>)
                    TexelSet32Inline(info, tile, x & 127, y & 127, texel, coverage);
                else
                    TexelSet(info, tile, x & 127, y & 127, texel, coverage);
                return;
            }
            looked = false; // the write below may create the tile
        }
        if constexpr (std::is_same_v<TDst, CImage32> && std::is_same_v<P, TBpp32>)
            TexelSet32Inline(info, dst, x, y, texel, coverage);
        else
            TexelSet(info, dst, x, y, texel, coverage);
    }

private:
    const CTexmapInfo* info;
    TDst* dst;
    TPlain* tile = nullptr;
    int column = 0, row = 0;
    bool looked = false;
};

// The n texels of a fully covered run into the row d, sampled from (su, sv) on by the steps: the inner
// loop alone, on a copy of the sampler (its state is only a cache), so that the state stays in registers.
template <class FSample>
[[gnu::noinline]] void FillRow32(FSample& sample, TBpp32* d, int64_t n, int64_t su, int64_t sv, int64_t stepU,
                                 int64_t stepV, uint8_t strength)
{
    FSample local = sample;
    if (strength == 255) {
        constexpr bool kBlocks = requires
        {
            local.Blocks(d, n, su, sv, stepU, stepV);
        };
        const bool blocks = kBlocks && NSimdAvx2();
        for (int64_t i = 0; i < n;) {
            int64_t end = n;
            if constexpr (kBlocks) {
                if (blocks) {
                    // The vector road's blocks, then one block's worth of plain pixels where it stopped.
                    const int64_t done = local.Blocks(d + i, n - i, su, sv, stepU, stepV);
                    i += done;
                    su += done * stepU;
                    sv += done * stepV;
                    end = std::min(n, i + 8);
                }
            }
            for (; i < end; ++i, su += stepU, sv += stepV) {
                const TBpp32 texel = local(su, sv);
                // An opaque texel at full strength replaces the pixel, whatever it held.
                if (texel.a == 255)
                    d[i] = texel;
                else
                    PixelSetDAStore(d + i, texel, 255);
            }
        }
    } else if (strength) {
        for (int64_t i = 0; i < n; ++i, su += stepU, sv += stepV)
            PixelSetDAStore(d + i, local(su, sv), strength);
    }
}

template <class TDst, class TSrc, class FSample>
void Scan(const CTexmapInfo* info, TDst* dst, const TFrame& frame, const CImageTile8* coverage,
          const CTexmapVertex& polygon, bool halfShift, FSample sample)
{
    const int n = polygon.Num();
    double yMin = polygon.Vertex(0)->y, yMax = yMin;
    for (int i = 1; i < n; ++i) {
        yMin = std::min(yMin, polygon.Vertex(i)->y);
        yMax = std::max(yMax, polygon.Vertex(i)->y);
    }
    yMin = Clamped(yMin);
    yMax = Clamped(yMax);
    int64_t first = int64_t(std::trunc(yMin)) + (Frac(yMin) > 0.5 ? 1 : 0);
    int64_t last = int64_t(std::trunc(yMax)) - (Frac(yMax) < 0.5 ? 1 : 0);
    first = std::clamp<int64_t>(first, 0, frame.height - 1);
    last = std::clamp<int64_t>(last, 0, frame.height - 1);
    first = std::max<int64_t>(first, frame.clipY0);
    last = std::min<int64_t>(last, frame.clipY1 - 1);
    if (first > last) return;

    const double width = frame.width;
    const CImage8* texture = info->mask;
    CTexelWriter<TDst, decltype(sample(0, 0))> writer(info, dst);
    // The frame is drawn in bands of columns, each from top to bottom: a band's rows read a narrow strip of
    // the source that stays in the cache, where whole rows of a turned image would cross every source
    // tile. Every pixel is drawn once and alone, so the order leaves the pixels as they are. Only the
    // bands under the polygon are visited: a drawn pixel lies within a pixel of its corners' x range.
    double xMin = polygon.Vertex(0)->x, xMax = xMin;
    for (int i = 1; i < n; ++i) {
        xMin = std::min(xMin, polygon.Vertex(i)->x);
        xMax = std::max(xMax, polygon.Vertex(i)->x);
    }
    const int64_t drawX0 = std::max<int64_t>(
        frame.clipX0, int64_t(std::clamp(std::floor(xMin) - 1, -1.0, double(frame.clipX1))));
    const int64_t drawX1 =
        std::min<int64_t>(frame.clipX1, int64_t(std::clamp(std::ceil(xMax) + 2, -1.0, double(frame.clipX1))));
    // The run of row y inside the band [bandX0, bandX1): its pixels [kFirst, kLast) and the texture position
    // (su, sv) of pixel kFirst with its steps; false when the row draws nothing there.
    struct TRun
    {
        int64_t kFirst = 0, kLast = 0, su = 0, sv = 0, stepU = 0, stepV = 0;
    };
    auto run = [&](int64_t y, int64_t bandX0, int64_t bandX1, TRun& out) {
        const double yc = double(y) + 0.5;
        double xa = 0, ua = 0, va = 0, xb = 0, ub = 0, vb = 0;
        int found = 0;
        for (int i = 0; i < n && found < 2; ++i) {
            double x, u, v;
            if (!Crossing(polygon.Vertex(i), polygon.Vertex((i + 1) % n), yc, &x, &u, &v)) continue;
            if (found == 0) {
                xa = x, ua = u, va = v;
                found = 1;
            } else if (x != xa) {
                xb = x, ub = u, vb = v;
                found = 2;
            }
        }
        if (found < 2) return false;
        if ((xa <= 0 && xb <= 0) || (xa >= width && xb >= width)) return false;
        if (xa > xb) {
            std::swap(xa, xb);
            std::swap(ua, ub);
            std::swap(va, vb);
        }
        const double gu = (ub - ua) / (xb - xa), gv = (vb - va) / (xb - xa);
        if (!(std::fabs(gu) <= 1000.0) || !(std::fabs(gv) <= 1000.0)) return false;
        double xl = xa, ul = ua, vl = va, xr = xb;
        if (xl < 0) {
            ul -= xl * gu;
            vl -= xl * gv;
            xl = 0;
        }
        if (xr > width) xr = width;
        const double fl = Frac(xl);
        const int64_t k0 = int64_t(std::trunc(xl)) + (fl > 0.5 ? 1 : 0);
        const int64_t kEnd = int64_t(std::trunc(xr)) + (Frac(xr) > 0.5 ? 1 : 0);
        const double c = fl <= 0.5 ? 0.5 : 1.5;
        out.stepU = int64_t(std::trunc(gu * 65536.0));
        out.stepV = int64_t(std::trunc(gv * 65536.0));
        out.su = Fixed16(ul + (c - fl) * gu);
        out.sv = Fixed16(vl + (c - fl) * gv);
        if (halfShift) out.su -= 32768, out.sv -= 32768;
        out.kFirst = std::max<int64_t>(k0, bandX0);
        out.kLast = std::min<int64_t>(kEnd, bandX1);
        if (out.kFirst >= out.kLast) return false;
        // The coordinate at pixel k is the span's start plus (k - k0) steps, wherever the drawing begins.
        out.su += (out.kFirst - k0) * out.stepU;
        out.sv += (out.kFirst - k0) * out.stepV;
        return true;
    };
    constexpr bool kPrefetch = requires
    {
        sample.Prefetch(int64_t(0), int64_t(0), int64_t(0), int64_t(0));
    };
    // Rows are drawn in groups, each group's source asked for while the group before it is drawn.
    constexpr int64_t kGroup = 16;
    auto prefetch = [&](int64_t y0, int64_t bandX0, int64_t bandX1) {
        if constexpr (kPrefetch) {
            if (y0 > last) return;
            int64_t u0 = INT64_MAX, v0 = INT64_MAX, u1 = INT64_MIN, v1 = INT64_MIN;
            bool any = false;
            for (const int64_t y : {y0, std::min(last, y0 + kGroup - 1)}) {
                TRun r;
                if (!run(y, bandX0, bandX1, r)) continue;
                const int64_t m = r.kLast - 1 - r.kFirst;
                for (const int64_t k : {int64_t(0), m}) {
                    const int64_t u = r.su + k * r.stepU, v = r.sv + k * r.stepV;
                    u0 = std::min(u0, u), u1 = std::max(u1, u);
                    v0 = std::min(v0, v), v1 = std::max(v1, v);
                }
                any = true;
            }
            if (any) sample.Prefetch(u0, v0, u1, v1);
        }
    };
    for (int64_t band = drawX0 / kBand * kBand; band < drawX1; band += kBand) {
        const int64_t bandX0 = std::max<int64_t>(band, drawX0);
        const int64_t bandX1 = std::min<int64_t>(band + kBand, drawX1);
        prefetch(first, bandX0, bandX1);
        for (int64_t y = first; y <= last; ++y) {
            if ((y - first) % kGroup == 0) prefetch(y + kGroup, bandX0, bandX1);
            TRun r;
            if (!run(y, bandX0, bandX1, r)) continue;
            const int64_t kFirst = r.kFirst, kLast = r.kLast, stepU = r.stepU, stepV = r.stepV;
            int64_t su = r.su, sv = r.sv;
            const int dy = int(y) - frame.originY;
            writer.NewRun();
            if constexpr (decltype(writer)::kRows) {
                // Full coverage: the run goes straight into the rows of the destination, tile by tile.
                if (!coverage && !texture) {
                    const uint8_t strength = TexelStrength32(info, 255);
                    for (int64_t k = kFirst; k < kLast;) {
                        const int x = int(k) - frame.originX;
                        int64_t count = 0;
                        TBpp32* d = writer.Row(x, dy, count);
                        if (d) {
                            count = std::min(count, kLast - k);
                            FillRow32(sample, d, count, su, sv, stepU, stepV, strength);
                            su += count * stepU;
                            sv += count * stepV;
                        } else {
                            // An absent tile: through the tile image, which creates it at the first change.
                            count = std::min<int64_t>(128 - (x & 127), kLast - k);
                            for (int64_t i = 0; i < count; ++i, su += stepU, sv += stepV)
                                writer.Write(x + int(i), dy, sample(su, sv), 255);
                        }
                        k += count;
                    }
                    continue;
                }
            }
            for (int64_t k = kFirst; k < kLast; ++k, su += stepU, sv += stepV) {
                uint32_t l = 255;
                if (coverage) {
                    l = coverage->PixelGet(int(k), int(y));
                    if (!l) continue;
                }
                if (texture) {
                    const uint32_t t = texture->PixelGetLoop(int(k) + info->maskX, int(y) + info->maskY);
                    l = NMaskStep(info->maskMode, info->maskOpacity, t, l, false);
                    if (!l) continue;
                }
                writer.Write(int(k) - frame.originX, dy, sample(su, sv), int(l));
            }
        }
    }
}

template <class TDst, class TSrc>
bool Run(const CTexmapInfo* info, TDst* dst, const TFrame& frame, const TSrc* src,
         const CImageTile8* coverage, const CTexmapVertex* polygon)
{
    if (!info || !dst || !src || !polygon || polygon->Num() < 3) return false;
    if (!Finite(*polygon) || frame.width <= 0 || frame.height <= 0) return true;

    CImageLockPixelGuard<TDst> lockDst(dst);
    CImageLockPixelGuard<const TSrc> lockSrc(src);
    CImageLockPixelGuard<const CImageTile8> lockCoverage(coverage);

    using P = TSamplerPixelOf<TSrc>;
    const int64_t w = WidthOf(src), h = HeightOf(src);
    const int filter =
        info->filter == PGF_BILINEAR || info->filter == PGF_BICUBIC ? info->filter : PGF_NEAREST;
    const bool halfShift = filter != PGF_NEAREST;

    auto nearest = [src, w, h](bool wrap) {
        return [src, w, h, wrap](int64_t su, int64_t sv) {
            int64_t ix = su >> 16, iy = sv >> 16;
            if (wrap && w > 0 && h > 0) {
                ix = WrapIndex(ix, w);
                iy = WrapIndex(iy, h);
            }
            if (uint64_t(ix) >= uint64_t(w) || uint64_t(iy) >= uint64_t(h)) return P{};
            return P(src->PixelGet(int(ix), int(iy)));
        };
    };

    if constexpr (kOneBit<TSrc>) {
        // A bit has nothing to interpolate: the filtered forms sample the half-pixel-shifted point, and
        // only the bilinear one wraps.
        Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, halfShift,
                         nearest(info->wrap && filter != PGF_BICUBIC));
    } else {
        if (filter == PGF_BILINEAR && info->wrap) {
            Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, true, [src](int64_t su, int64_t sv) {
                P out;
                PixelGetAALoop(src, su, sv, out);
                return out;
            });
        } else if (filter == PGF_BILINEAR) {
            if constexpr (std::is_same_v<TSrc, CImageTile32>) {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, true, CBilinearSampler32(src));
            } else {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, true, [src](int64_t su, int64_t sv) {
                    P out;
                    PixelGetAA(src, su, sv, out);
                    return out;
                });
            }
        } else if (filter == PGF_BICUBIC) {
            // Bicubic never wraps: its taps past the border read 0 even on repeating sources.
            if constexpr (!std::is_base_of_v<CImageBase, TSrc>) {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, true,
                                 [src, reader = CTileReader<TSrc>(src)](
                                     int64_t su, int64_t sv) mutable VESK_LAMBDA_INLINE {
                                     P out;
                                     if (BicubicTile(src, reader, su, sv, out)) return out;
                                     PixelGetBC(src, su, sv, out, false);
                                     return out;
                                 });
            } else {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, true, [src](int64_t su, int64_t sv) {
                    P out;
                    PixelGetBC(src, su, sv, out, false);
                    return out;
                });
            }
        } else if constexpr (std::is_same_v<TSrc, CImageTile32>) {
            if (info->wrap) {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, false, nearest(true));
            } else {
                Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, false, CNearestSampler32(src));
            }
        } else {
            Scan<TDst, TSrc>(info, dst, frame, coverage, *polygon, false, nearest(info->wrap));
        }
    }
    return true;
}

} // namespace

template <class TDst, class TSrc>
bool Texmap(const CTexmapInfo* info, TDst* dst, const TSrc* src, const CImageTile8* coverage,
            const CTexmapVertex* polygon)
{
    if (!dst) return false;
    TFrame frame;
    frame.width = frame.clipX1 = WidthOf(dst);
    frame.height = frame.clipY1 = HeightOf(dst);
    return Run(info, dst, frame, src, coverage, polygon);
}

template <class TDst, class TSrc>
bool TexmapPart(const CTexmapInfo* info, TDst* dst, int originX, int originY, int frameW, int frameH,
                const TSrc* src, const CTexmapVertex* polygon)
{
    if (!dst) return false;
    TFrame frame;
    frame.width = frameW;
    frame.height = frameH;
    frame.originX = originX;
    frame.originY = originY;
    frame.clipX0 = std::max(0, originX);
    frame.clipY0 = std::max(0, originY);
    frame.clipX1 = int(std::min<int64_t>(frameW, int64_t(originX) + WidthOf(dst)));
    frame.clipY1 = int(std::min<int64_t>(frameH, int64_t(originY) + HeightOf(dst)));
    return Run(info, dst, frame, src, nullptr, polygon);
}

#define VESK_TEXMAP_INSTANCE(D, S)                                                                           \
    template bool Texmap<D, S>(const CTexmapInfo*, D*, const S*, const CImageTile8*, const CTexmapVertex*);
#define VESK_TEXMAP_PART_INSTANCE(D, S)                                                                      \
    template bool TexmapPart<D, S>(const CTexmapInfo*, D*, int, int, int, int, const S*,                     \
                                   const CTexmapVertex*);
VESK_TEXMAP_PAIRS(VESK_TEXMAP_INSTANCE)
VESK_TEXMAP_PART_PAIRS(VESK_TEXMAP_PART_INSTANCE)

} // namespace vesk
