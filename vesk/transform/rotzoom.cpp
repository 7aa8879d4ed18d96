#include "vesk/transform/rotzoom.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/assert.h"
#include "vesk/core/progress.h"
#include "vesk/core/simd.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/clip.h"
#include "vesk/image/image.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/fixed_point.h"
#include "vesk/transform/sampler.h"

namespace vesk {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// Pixel addressing that uses the direct pointer when the image has one and the store otherwise.
struct TPixels
{
    const CImage32* image;
    TBpp32* base;
    int64_t width;

    explicit TPixels(const CImage32* img) : image(img), base(img->Buffer()), width(img->Width()) {}
    TBpp32* At(int64_t x, int64_t y) const
    {
        return base ? base + (y * width + x) : image->PixelAddressNC(int(x), int(y));
    }
};

struct TRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// Normalises a negative width or height and clips to the destination; false when nothing is left.
bool PrepareRect(const CImage32* dst, int x, int y, int w, int h, TRect& out)
{
    NRECT::Adjust(x, y, w, h);
    TClipSize size{dst->Width(), dst->Height()};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    out = TRect{f.x, f.y, f.width, f.height};
    return true;
}

bool Drawable(const CImage32* dst, const CImage32* src, double angle, double scale)
{
    if (!dst || !src || scale == 0 || !std::isfinite(scale) || !std::isfinite(angle)) return false;
    // Sampling the image being written reads pixels already overwritten.
    VESK_ASSERT(dst != src, return false);
    return src->Width() > 0 && src->Height() > 0 && dst->Width() > 0 && dst->Height() > 0;
}

// Source position of destination pixel (X, Y) of BltRotZoom32: V + X * M + Y * N.
struct TMap32
{
    int64_t vx = 0, vy = 0, mx = 0, my = 0, nx = 0, ny = 0;
};

TMap32 Map32(const CImage32* dst, double angle, double scale, const CVector2<double>* axis, int cx, int cy)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const double rc = std::cos(angle + kHalfPi), rs = std::sin(angle + kHalfPi);
    const double inv = 1.0 / scale;
    const double ax = axis ? axis->x : 1.0, ay = axis ? axis->y : 1.0;
    const double hw = dst->Width() / 2.0, hh = dst->Height() / 2.0;
    const double vx = cx + inv * (ax * -hw * c + ay * -hh * rc);
    const double vy = cy + inv * (ax * -hw * s + ay * -hh * rs);
    TMap32 m;
    m.mx = Fixed16(inv * ax * c, kFixedStepLimit);
    m.my = Fixed16(inv * ax * s, kFixedStepLimit);
    m.nx = Fixed16(inv * ay * rc, kFixedStepLimit);
    m.ny = Fixed16(inv * ay * rs, kFixedStepLimit);
    // The half steps put every sample at the centre of its destination pixel.
    m.vx = Fixed16(vx, kFixedPosLimit) + m.mx / 2 + m.nx / 2;
    m.vy = Fixed16(vy, kFixedPosLimit) + m.my / 2 + m.ny / 2;
    return m;
}

inline int64_t Clamp(int64_t v, int64_t hi)
{
    return v < 0 ? 0 : (v > hi ? hi : v);
}

// Bilinear sample with weights that sum to 65536 and round to nearest, so a uniform block keeps its value,
// from its four taps at the position (qx, qy), half a pixel up and left of the sample's.
inline TBpp32 BilinearOf(TBpp32 p00, TBpp32 p10, TBpp32 p01, TBpp32 p11, int64_t qx, int64_t qy)
{
    if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
    const uint32_t fx = uint32_t(qx >> 8) & 255, fy = uint32_t(qy >> 8) & 255;
    const uint32_t w00 = (256 - fx) * (256 - fy), w10 = fx * (256 - fy), w01 = (256 - fx) * fy, w11 = fx * fy;
    auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return uint8_t((w00 * a + w10 * b + w01 * c + w11 * d + 32768) >> 16);
    };
    return TBpp32(mix(p00.b, p10.b, p01.b, p11.b), mix(p00.g, p10.g, p01.g, p11.g),
                  mix(p00.r, p10.r, p01.r, p11.r), mix(p00.a, p10.a, p01.a, p11.a));
}

// The same from the source; taps past the edge repeat the edge pixel, so the first and last rows and
// columns are sampled fully.
inline TBpp32 Bilinear(const TPixels& s, int64_t sw, int64_t sh, int64_t px, int64_t py)
{
    const int64_t qx = px - 32768, qy = py - 32768;
    const int64_t col = qx >> 16, row = qy >> 16;
    const int64_t c0 = Clamp(col, sw - 1), c1 = Clamp(col + 1, sw - 1);
    const int64_t r0 = Clamp(row, sh - 1), r1 = Clamp(row + 1, sh - 1);
    return BilinearOf(*s.At(c0, r0), *s.At(c1, r0), *s.At(c0, r1), *s.At(c1, r1), qx, qy);
}

// floor(a / b) and ceil(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b)
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Narrows [lo, hi) to the steps k with 0 <= (p + k m) >> 16 < size, i.e. 0 <= p + k m < size << 16. An
// empty result stays inside the range given, so that lo and hi still bound the pixels of the row.
void ClipSteps(int64_t p, int64_t m, int64_t size, int64_t& lo, int64_t& hi)
{
    const int64_t end = hi;
    const int64_t limit = size << 16;
    if (m == 0) {
        if (p < 0 || p >= limit) hi = lo;
        return;
    }
    int64_t first, last; // the inclusive range of k
    if (m > 0) {
        first = CeilDiv(-p, m);
        last = FloorDiv(limit - 1 - p, m);
    } else {
        first = CeilDiv(p - (limit - 1), -m);
        last = FloorDiv(p, -m);
    }
    lo = std::max(lo, first);
    hi = std::min(hi, last + 1);
    if (hi < lo) lo = hi = std::min(lo, end);
}

#if VESK_SIMD_AVX2
// The weights of the four taps of a bilinear sample at fractions fx, fy (in 1/256): lanes 0-3 of top the
// tap (c0, r0), lanes 4-7 (c1, r0); of bottom (c0, r1) and (c1, r1), channel by channel.
struct TTapWeights
{
    __m256i top, bottom;
};
VESK_AVX2_INLINE TTapWeights TapWeights(uint32_t fx, uint32_t fy)
{
    const int w00 = int((256 - fx) * (256 - fy)), w10 = int(fx * (256 - fy));
    const int w01 = int((256 - fx) * fy), w11 = int(fx * fy);
    return {_mm256_setr_epi32(w00, w00, w00, w00, w10, w10, w10, w10),
            _mm256_setr_epi32(w01, w01, w01, w01, w11, w11, w11, w11)};
}

// Bilinear on direct pixel pointers, the four taps weighted in 32-bit lanes: the same sums as Bilinear
// (each below 2^24 + 2^15), so the same bytes. kWholeSteps: both steps are whole pixels, so every sample of
// the run has the fractions of the first and the weights are worked out once.
template <bool kWholeSteps>
VESK_AVX2 void BilinearRunAvx2(TBpp32* out, const TBpp32* base, int64_t sw, int64_t sh, int64_t px,
                               int64_t py, int64_t mx, int64_t my, int64_t n)
{
    const __m256i half = _mm256_set1_epi32(32768);
    TTapWeights w{};
    if constexpr (kWholeSteps)
        w = TapWeights(uint32_t((px - 32768) >> 8) & 255, uint32_t((py - 32768) >> 8) & 255);
    for (int64_t k = 0; k < n; ++k, px += mx, py += my) {
        const int64_t qx = px - 32768, qy = py - 32768;
        const int64_t col = qx >> 16, row = qy >> 16;
        const int64_t c0 = Clamp(col, sw - 1), c1 = Clamp(col + 1, sw - 1);
        const int64_t r0 = Clamp(row, sh - 1), r1 = Clamp(row + 1, sh - 1);
        const TBpp32* a = base + r0 * sw;
        const TBpp32* b = base + r1 * sw;
        const uint32_t t0 = a[c0].Word(), t1 = a[c1].Word(), b0 = b[c0].Word(), b1 = b[c1].Word();
        // Four equal taps are the tap (the weights sum to 65536), as the plain sample returns them.
        if (t0 == t1 && t0 == b0 && t0 == b1) {
            out[k] = TBpp32::FromWord(t0);
            continue;
        }
        if constexpr (!kWholeSteps) w = TapWeights(uint32_t(qx >> 8) & 255, uint32_t(qy >> 8) & 255);
        const __m256i top = _mm256_cvtepu8_epi32(_mm_set_epi32(0, 0, int(t1), int(t0)));
        const __m256i bot = _mm256_cvtepu8_epi32(_mm_set_epi32(0, 0, int(b1), int(b0)));
        const __m256i sum =
            _mm256_add_epi32(_mm256_mullo_epi32(top, w.top), _mm256_mullo_epi32(bot, w.bottom));
        const __m128i both = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
        const __m128i v = _mm_srli_epi32(_mm_add_epi32(both, _mm256_castsi256_si128(half)), 16);
        const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(v, v), _mm_setzero_si128());
        out[k] = TBpp32::FromWord(uint32_t(_mm_cvtsi128_si32(packed)));
    }
}

// Eight bilinear samples a step for runs whose taps need no clamping. The sum factors exactly into a blend
// across each tap row, (256 - fx) p0 + fx p1 (at most 255 x 256, so 16 bits a channel), and then down the
// two, taken less 32768 for the signed multiply-add as in TurnAlong4. Lanes hold the positions relative to
// the step's first sample, so they and the tap offsets fit 32 bits when Bilinear8Fits holds.
bool Bilinear8Fits(int64_t sw, int64_t mx, int64_t my)
{
    constexpr int64_t kStepLimit = int64_t(1) << 27;
    if (mx <= -kStepLimit || mx >= kStepLimit || my <= -kStepLimit || my >= kStepLimit) return false;
    const int64_t rows = (7 * std::abs(my) >> 16) + 2, cols = (7 * std::abs(mx) >> 16) + 2;
    return rows * sw + cols < (int64_t(1) << 31);
}

// Pixels k0 and k1 of the step in the low lane, k2 and k3 in the high one: the tap pairs at offsets at[k].
VESK_AVX2_INLINE __m256i TapPairs(const TBpp32* p, const int32_t* at, int k0, int k1, int k2, int k3)
{
    auto pair = [&](int a, int b) {
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at[a]));
        return _mm_castps_si128(
            _mm_loadh_pi(_mm_castsi128_ps(lo), reinterpret_cast<const __m64*>(p + at[b])));
    };
    return _mm256_inserti128_si256(_mm256_castsi128_si256(pair(k0, k1)), pair(k2, k3), 1);
}

// The blend across of both tap pairs of four samples, 16-bit channels less 32768: samples k0, k1 | k2, k3.
// wLo and wHi hold the weights (fx << 16) | (256 - fx) of k0 | k2 and k1 | k3.
VESK_AVX2_INLINE __m256i Across4(__m256i pairs, __m256i wLo, __m256i wHi)
{
    // Each sample's two taps channel by channel as 16-bit pairs (tap 0 first).
    const __m256i first = _mm256_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1, 0, -1, 4,
                                           -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1);
    const __m256i second = _mm256_setr_epi8(8, -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1, 8,
                                            -1, 12, -1, 9, -1, 13, -1, 10, -1, 14, -1, 11, -1, 15, -1);
    const __m256i lo = _mm256_madd_epi16(_mm256_shuffle_epi8(pairs, first), wLo);
    const __m256i hi = _mm256_madd_epi16(_mm256_shuffle_epi8(pairs, second), wHi);
    return _mm256_xor_si256(_mm256_packus_epi32(lo, hi), _mm256_set1_epi16(int16_t(-32768)));
}

// The blend down of four samples from their across blends: 8-bit channels in 16-bit lanes, k0, k1 | k2, k3.
VESK_AVX2_INLINE __m256i Down4(__m256i top, __m256i bottom, __m256i wLo, __m256i wHi)
{
    const __m256i bias = _mm256_set1_epi32(8388608 + 32768);
    const __m256i lo = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(top, bottom), wLo), bias), 16);
    const __m256i hi = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(top, bottom), wHi), bias), 16);
    return _mm256_packs_epi32(lo, hi);
}

// Samples [inLo, inHi) of the run have taps (c0, c0 + 1) and (r0, r0 + 1) inside the source; they go eight at
// a time (a last partial step is redone from eight before the end, which writes the same bytes again), the
// others through BilinearRunAvx2. ahead: the samples from each one to its counterpart in the next block of
// columns. Needs Bilinear8Fits(sw, mx, my).
VESK_AVX2 void BilinearRun8Avx2(TBpp32* out, const TBpp32* base, int64_t sw, int64_t sh, int64_t px,
                                int64_t py, int64_t mx, int64_t my, int64_t n, int64_t inLo, int64_t inHi,
                                int64_t ahead)
{
    if (inHi - inLo < 8) {
        BilinearRunAvx2<false>(out, base, sw, sh, px, py, mx, my, n);
        return;
    }
    if (inLo > 0) BilinearRunAvx2<false>(out, base, sw, sh, px, py, mx, my, inLo);
    if (inHi < n)
        BilinearRunAvx2<false>(out + inHi, base, sw, sh, px + inHi * mx, py + inHi * my, mx, my, n - inHi);
    const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i kmx = _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(mx)));
    const __m256i kmy = _mm256_mullo_epi32(steps, _mm256_set1_epi32(int32_t(my)));
    const __m256i stride = _mm256_set1_epi32(int32_t(sw));
    const __m256i low8 = _mm256_set1_epi32(255), full = _mm256_set1_epi32(256);
    alignas(32) int32_t at[8];
    for (int64_t k = inLo;; k += 8) {
        if (k > inHi - 8) k = inHi - 8;
        const int64_t qx = px + k * mx - 32768, qy = py + k * my - 32768;
        const TBpp32* top = base + (qy >> 16) * sw + (qx >> 16);
        // Turned rows cross source rows every few samples, which no hardware prefetcher follows; the taps
        // this row reads in the next block of columns are asked for now and wait in the cache while the
        // band's other rows are drawn. A prefetch never faults, so the address may lie past the image.
        const int64_t ax = qx + ahead * mx, ay = qy + ahead * my;
        const uintptr_t next = uintptr_t(base) + uintptr_t((ay >> 16) * sw + (ax >> 16)) * sizeof(TBpp32);
        _mm_prefetch(reinterpret_cast<const char*>(next), _MM_HINT_T1);
        _mm_prefetch(reinterpret_cast<const char*>(next + uintptr_t(sw) * sizeof(TBpp32)), _MM_HINT_T1);
        const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(int32_t(qx & 0xFFFF)), kmx);
        const __m256i y = _mm256_add_epi32(_mm256_set1_epi32(int32_t(qy & 0xFFFF)), kmy);
        const __m256i offset =
            _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(y, 16), stride), _mm256_srai_epi32(x, 16));
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), offset);
        const __m256i fx = _mm256_and_si256(_mm256_srli_epi32(x, 8), low8);
        const __m256i fy = _mm256_and_si256(_mm256_srli_epi32(y, 8), low8);
        const __m256i wx = _mm256_or_si256(_mm256_slli_epi32(fx, 16), _mm256_sub_epi32(full, fx));
        const __m256i wy = _mm256_or_si256(_mm256_slli_epi32(fy, 16), _mm256_sub_epi32(full, fy));
        // Samples 0, 1 | 4, 5 and 2, 3 | 6, 7, so that the weights of each are in-lane broadcasts.
        const __m256i wx0 = _mm256_shuffle_epi32(wx, 0x00), wx1 = _mm256_shuffle_epi32(wx, 0x55);
        const __m256i wx2 = _mm256_shuffle_epi32(wx, 0xAA), wx3 = _mm256_shuffle_epi32(wx, 0xFF);
        const __m256i a0 = Across4(TapPairs(top, at, 0, 1, 4, 5), wx0, wx1);
        const __m256i a1 = Across4(TapPairs(top + sw, at, 0, 1, 4, 5), wx0, wx1);
        const __m256i b0 = Across4(TapPairs(top, at, 2, 3, 6, 7), wx2, wx3);
        const __m256i b1 = Across4(TapPairs(top + sw, at, 2, 3, 6, 7), wx2, wx3);
        const __m256i a = Down4(a0, a1, _mm256_shuffle_epi32(wy, 0x00), _mm256_shuffle_epi32(wy, 0x55));
        const __m256i b = Down4(b0, b1, _mm256_shuffle_epi32(wy, 0xAA), _mm256_shuffle_epi32(wy, 0xFF));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), _mm256_packus_epi16(a, b));
        if (k + 8 >= inHi) break;
    }
}
#endif

// Quarter turns at unit zoom: along a destination row the sample walks a source column one pixel per step
// and keeps its fractions, and the across coordinate moves one pixel per row. The bilinear sum
// w00 p00 + w10 p10 + w01 p01 + w11 p11 with w = (256 - f) or f factors exactly into a blend across (two
// source columns, each term below 2^16) and then along, so the same bytes come from two passes over
// contiguous lines. A block of source rows is first turned into those lines (a blocked transpose).
struct TTurn
{
    int64_t acrossStep; // +1 or -1 source column per destination row
    int64_t alongStep;  // +1 or -1 source row per destination column
    uint32_t fa, fb;    // fractions along and across, in 1/256
};

bool QuarterTurn(const TMap32& m, TTurn& t)
{
    if (m.mx != 0 || m.ny != 0 || (m.my != 65536 && m.my != -65536) || (m.nx != 65536 && m.nx != -65536))
        return false;
    t.acrossStep = m.nx > 0 ? 1 : -1;
    t.alongStep = m.my > 0 ? 1 : -1;
    t.fa = uint32_t((m.vy - 32768) >> 8) & 255;
    t.fb = uint32_t((m.vx - 32768) >> 8) & 255;
    return true;
}

// out[j] = along blend of g[j] and g[j + 1], g = across blend of lines l0 and l1; n outputs read n + 1.
void TurnLinePlain(TBpp32* out, const TBpp32* l0, const TBpp32* l1, int64_t n, uint32_t fa, uint32_t fb)
{
    const uint32_t a0 = 256 - fa, b0 = 256 - fb;
    auto g = [&](int64_t j, uint8_t TBpp32::*ch) { return b0 * (l0[j].*ch) + fb * (l1[j].*ch); };
    for (int64_t j = 0; j < n; ++j) {
        auto mix = [&](uint8_t TBpp32::*ch) {
            return uint8_t((a0 * g(j, ch) + fa * g(j + 1, ch) + 32768) >> 16);
        };
        out[j] = TBpp32(mix(&TBpp32::b), mix(&TBpp32::g), mix(&TBpp32::r), mix(&TBpp32::a));
    }
}

#if VESK_SIMD_AVX2
// Four pixels of 16-bit channels: the across blend of two lines (exact in 16 bits, at most 255 x 256).
VESK_AVX2_INLINE __m256i TurnAcross(const TBpp32* l0, const TBpp32* l1, __m256i wb0, __m256i wb1)
{
    const __m256i p = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l0)));
    const __m256i q = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(l1)));
    return _mm256_add_epi16(_mm256_mullo_epi16(p, wb0), _mm256_mullo_epi16(q, wb1));
}

// Four pixels of the along blend: the terms are taken less 32768 so that they fit signed 16 bits; the
// weights sum to 256, so 256 x 32768 comes back with the rounding.
VESK_AVX2_INLINE __m256i TurnAlong4(const TBpp32* l0, const TBpp32* l1, __m256i wb0, __m256i wb1, __m256i wa)
{
    const __m256i flip = _mm256_set1_epi16(int16_t(-32768));
    const __m256i bias = _mm256_set1_epi32(8388608 + 32768);
    const __m256i g0 = _mm256_xor_si256(TurnAcross(l0, l1, wb0, wb1), flip);
    const __m256i g1 = _mm256_xor_si256(TurnAcross(l0 + 1, l1 + 1, wb0, wb1), flip);
    const __m256i even =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(g0, g1), wa), bias), 16);
    const __m256i odd =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(g0, g1), wa), bias), 16);
    return _mm256_packs_epi32(even, odd); // pixels 0, 1 | 2, 3 in 16-bit channels
}

VESK_AVX2 void TurnLineAvx2(TBpp32* out, const TBpp32* l0, const TBpp32* l1, int64_t n, uint32_t fa,
                            uint32_t fb)
{
    const __m256i wb0 = _mm256_set1_epi16(int16_t(256 - fb)), wb1 = _mm256_set1_epi16(int16_t(fb));
    const __m256i wa = _mm256_set1_epi32(int(((fa & 0xFFFF) << 16) | (256 - fa)));
    int64_t j = 0;
    // Each group of 8 reads 9 pixels of each line.
    for (; j + 8 < n + 1; j += 8) {
        const __m256i lo = TurnAlong4(l0 + j, l1 + j, wb0, wb1, wa);
        const __m256i hi = TurnAlong4(l0 + j + 4, l1 + j + 4, wb0, wb1, wa);
        const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), bytes);
    }
    TurnLinePlain(out + j, l0 + j, l1 + j, n - j, fa, fb);
}
#endif

// Bilinear rows [rowBegin, rowEnd) of a quarter turn. Each destination row's run [lo, hi) is the same or
// empty, since the along position does not depend on the row; outside pixels are cleared by the caller.
void DrawTurnRows(CImage32* dst, const CImage32* src, const TMap32& m, const TTurn& t, const TRect& r,
                  int rowBegin, int rowEnd, int64_t lo, int64_t hi)
{
    const TPixels d(dst), s(src);
    const int64_t sw = src->Width(), sh = src->Height();
    constexpr int kBand = 512;
    constexpr int64_t kBlock = 32;
    constexpr int64_t kStride = kBlock + 8;
    std::vector<TBpp32> lines(size_t(kBand + 1) * kStride);
    std::vector<TBpp32> turned(static_cast<size_t>(kBlock));
    const bool avx2 = NSimdAvx2();
    // Along: the tap row of column k is a0 + k * alongStep; across: the tap column of row y is b0 + y *
    // acrossStep.
    const int64_t a0 = ((m.vy + int64_t(r.x) * m.my) - 32768) >> 16;
    const int64_t b0 = (m.vx - 32768) >> 16;
    for (int y0 = rowBegin; y0 < rowEnd; y0 += kBand) {
        const int rows = std::min(kBand, rowEnd - y0);
        // The across columns of the band: one line per raw column, from the lowest, clamped when read.
        const int64_t bFirst = b0 + int64_t(y0) * t.acrossStep;
        const int64_t bLast = b0 + int64_t(y0 + rows - 1) * t.acrossStep;
        const int64_t bMin = std::min(bFirst, bLast);
        const int nLines = rows + 1;
        for (int64_t k0 = lo; k0 < hi; k0 += kBlock) {
            const int64_t n = std::min(kBlock, hi - k0);
            const int64_t aFirst = a0 + k0 * t.alongStep, aLast = a0 + (k0 + n - 1) * t.alongStep;
            const int64_t aMin = std::min(aFirst, aLast);
            // Lines hold source rows aMin .. aMin + n (one past the block) of columns bMin .. bMin + rows.
            // Four source rows at a time, so that each line gets four neighbouring pixels per store.
            const bool inside = bMin >= 0 && bMin + nLines <= sw;
            int64_t j = 0;
            if (inside)
                for (; j + 3 <= n; j += 4) {
                    const TBpp32* r0 = s.At(bMin, Clamp(aMin + j, sh - 1));
                    const TBpp32* r1 = s.At(bMin, Clamp(aMin + j + 1, sh - 1));
                    const TBpp32* r2 = s.At(bMin, Clamp(aMin + j + 2, sh - 1));
                    const TBpp32* r3 = s.At(bMin, Clamp(aMin + j + 3, sh - 1));
                    TBpp32* l = &lines[size_t(j)];
                    for (int li = 0; li < nLines; ++li, l += kStride) {
                        l[0] = r0[li];
                        l[1] = r1[li];
                        l[2] = r2[li];
                        l[3] = r3[li];
                    }
                }
            for (; j <= n; ++j) {
                const TBpp32* row = s.At(0, Clamp(aMin + j, sh - 1));
                for (int li = 0; li < nLines; ++li)
                    lines[size_t(li) * kStride + size_t(j)] = row[Clamp(bMin + li, sw - 1)];
            }
            for (int b = 0; b < rows; ++b) {
                const int y = y0 + b;
                const int64_t li = b0 + int64_t(y) * t.acrossStep - bMin;
                const TBpp32* l0 = &lines[size_t(li) * kStride];
                const TBpp32* l1 = l0 + kStride;
                const bool forward = t.alongStep > 0;
                TBpp32* out = forward ? d.At(r.x + k0, y) : turned.data();
#if VESK_SIMD_AVX2
                if (avx2)
                    TurnLineAvx2(out, l0, l1, n, t.fa, t.fb);
                else
#endif
                    TurnLinePlain(out, l0, l1, n, t.fa, t.fb);
                if (!forward) std::reverse_copy(turned.data(), turned.data() + n, d.At(r.x + k0, y));
            }
        }
    }
}

// Unit zoom at 0 or 180 degrees (mirrors included) off the pixel centres: every sample of a destination row
// reads the same two source rows with the same fractions, so the bilinear sum splits as in the quarter turn,
// with the source rows themselves as the lines ("along" is x here, "across" y).
bool StraightTurn(const TMap32& m, TTurn& t)
{
    if (m.my != 0 || m.nx != 0 || (m.mx != 65536 && m.mx != -65536) || (m.ny != 65536 && m.ny != -65536))
        return false;
    t.alongStep = m.mx > 0 ? 1 : -1;
    t.acrossStep = m.ny > 0 ? 1 : -1;
    t.fa = uint32_t((m.vx - 32768) >> 8) & 255;
    t.fb = uint32_t((m.vy - 32768) >> 8) & 255;
    return true;
}

// Bilinear rows [rowBegin, rowEnd) at 0 or 180 degrees; every row's run is [lo, hi), outside pixels are
// cleared by the caller. Lines whose taps all lie inside the source are read in place; at the edges the
// clamped taps are copied out first.
void DrawStraightRows(CImage32* dst, const CImage32* src, const TMap32& m, const TTurn& t, const TRect& r,
                      int rowBegin, int rowEnd, int64_t lo, int64_t hi)
{
    const TPixels d(dst), s(src);
    const int64_t sw = src->Width(), sh = src->Height();
    const int64_t n = hi - lo;
    // The tap column of destination column k is c0 + k * alongStep; the first one of the lines is cMin.
    const int64_t c0 = ((m.vx + int64_t(r.x) * m.mx) - 32768) >> 16;
    const int64_t cFirst = c0 + lo * t.alongStep, cLast = c0 + (hi - 1) * t.alongStep;
    const int64_t cMin = std::min(cFirst, cLast);
    const bool inPlace = cMin >= 0 && cMin + n <= sw - 1;
    std::vector<TBpp32> edge0, edge1;
    if (!inPlace) {
        edge0.resize(size_t(n + 1));
        edge1.resize(size_t(n + 1));
    }
    std::vector<TBpp32> turned(t.alongStep > 0 ? 0 : size_t(n));
    const bool avx2 = NSimdAvx2();
    for (int y = rowBegin; y < rowEnd; ++y) {
        const int64_t row = ((m.vy + int64_t(y) * m.ny) - 32768) >> 16;
        const TBpp32* r0 = s.At(0, Clamp(row, sh - 1));
        const TBpp32* r1 = s.At(0, Clamp(row + 1, sh - 1));
        const TBpp32 *l0 = r0 + cMin, *l1 = r1 + cMin;
        if (!inPlace) {
            for (int64_t j = 0; j <= n; ++j) {
                const int64_t c = Clamp(cMin + j, sw - 1);
                edge0[size_t(j)] = r0[c];
                edge1[size_t(j)] = r1[c];
            }
            l0 = edge0.data();
            l1 = edge1.data();
        }
        TBpp32* out = t.alongStep > 0 ? d.At(r.x + lo, y) : turned.data();
#if VESK_SIMD_AVX2
        if (avx2)
            TurnLineAvx2(out, l0, l1, n, t.fa, t.fb);
        else
#endif
            TurnLinePlain(out, l0, l1, n, t.fa, t.fb);
        if (t.alongStep < 0) std::reverse_copy(turned.data(), turned.data() + n, d.At(r.x + lo, y));
    }
}

// Zoomed bilinear rows at 0 or 180 degrees (mirrors included): the tap columns and their fractions are the
// same on every row, and along a row the tap rows and their fraction do not change, so the sum splits as in
// the straight turn: the row's two source rows blended vertically over the columns the run reads (16 bits a
// channel, at most 255 x 256), then per destination column the horizontal blend of two pixels of that line
// with weights worked out once for all rows.
struct TScaledTaps
{
    std::vector<int32_t> t0, t1; // the two taps of each column of the run, as offsets into the line
    std::vector<uint32_t> w;     // (fx << 16) | (256 - fx)
    int64_t first = 0;           // the source column of line offset 0
    int64_t span = 0;            // the columns the line holds
    // The columns [pairLo, pairHi) read neighbouring taps (t1 = t0 + 1); only columns that clamp at the
    // source's edges, at either end of the run, do not.
    int64_t pairLo = 0, pairHi = 0;
};

TScaledTaps ScaledTaps(int64_t px, int64_t mx, int64_t sw, int64_t n)
{
    TScaledTaps t;
    t.t0.resize(size_t(n));
    t.t1.resize(size_t(n));
    t.w.resize(size_t(n));
    // A run that maps nowhere into the source reads no line.
    if (n <= 0) return t;
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    for (int64_t k = 0; k < n; ++k, px += mx) {
        const int64_t q = px - 32768, col = q >> 16;
        const int64_t c0 = Clamp(col, sw - 1), c1 = Clamp(col + 1, sw - 1);
        t.t0[size_t(k)] = int32_t(c0);
        t.t1[size_t(k)] = int32_t(c1);
        const uint32_t f = uint32_t(q >> 8) & 255;
        t.w[size_t(k)] = (f << 16) | (256 - f);
        lo = std::min({lo, c0, c1});
        hi = std::max({hi, c0, c1});
    }
    t.first = lo;
    t.span = hi - lo + 1;
    for (int64_t k = 0; k < n; ++k) {
        t.t0[size_t(k)] -= int32_t(lo);
        t.t1[size_t(k)] -= int32_t(lo);
    }
    auto paired = [&](int64_t k) { return t.t1[size_t(k)] == t.t0[size_t(k)] + 1; };
    int64_t a = 0, b = n;
    while (a < n && !paired(a))
        ++a;
    while (b > a && !paired(b - 1))
        --b;
    t.pairLo = a;
    t.pairHi = b;
    return t;
}

void ScaledLinePlain(TBpp32* out, const TBpp32* r0, const TBpp32* r1, uint32_t fy, const TScaledTaps& t,
                     int64_t n, std::vector<uint16_t>& line)
{
    const uint8_t* a = reinterpret_cast<const uint8_t*>(r0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r1);
    for (int64_t j = 0; j < t.span * 4; ++j)
        line[size_t(j)] = uint16_t((256 - fy) * a[j] + fy * b[j]);
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    for (int64_t k = 0; k < n; ++k) {
        const uint32_t w0 = t.w[size_t(k)] & 0xFFFF, w1 = t.w[size_t(k)] >> 16;
        const uint16_t* v0 = &line[size_t(t.t0[size_t(k)]) * 4];
        const uint16_t* v1 = &line[size_t(t.t1[size_t(k)]) * 4];
        for (int c = 0; c < 4; ++c)
            o[4 * k + c] = uint8_t((w0 * v0[c] + w1 * v1[c] + 32768) >> 16);
    }
}

#if VESK_SIMD_AVX2
// Pixels at[0] to at[3] of the line: 0, 1 | 2, 3.
VESK_AVX2_INLINE __m256i ScaledPixels(const uint16_t* l, const int32_t* at)
{
    const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 4 * at[0])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 4 * at[1])));
    const __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 4 * at[2])),
                                         _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l + 4 * at[3])));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(a), b, 1);
}

// Four columns k to k + 3 of the horizontal blend: pixels k, k + 1 | k + 2, k + 3 in 16-bit channels.
VESK_AVX2_INLINE __m256i ScaledFour(const uint16_t* l, const TScaledTaps& t, int64_t k)
{
    const __m256i bias = _mm256_set1_epi32(8388608 + 32768);
    const __m256i g0 = ScaledPixels(l, t.t0.data() + k), g1 = ScaledPixels(l, t.t1.data() + k);
    const __m256i w =
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.w.data() + k)));
    const __m256i wEven = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(0, 0, 0, 0, 2, 2, 2, 2));
    const __m256i wOdd = _mm256_permutevar8x32_epi32(w, _mm256_setr_epi32(1, 1, 1, 1, 3, 3, 3, 3));
    const __m256i even = _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(g0, g1), wEven), bias), 16);
    const __m256i odd =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(g0, g1), wOdd), bias), 16);
    return _mm256_packs_epi32(even, odd);
}

// Columns a and b of the horizontal blend from their neighbouring taps, in 32-bit channels: a | b.
VESK_AVX2_INLINE __m256i ScaledPair(const uint16_t* l, int32_t a, int32_t b, __m256i w)
{
    const __m256i bias = _mm256_set1_epi32(8388608 + 32768);
    // The two taps' channels side by side: words 0, 4, 1, 5, 2, 6, 3, 7 of each lane.
    const __m256i interleave = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8,
                                                9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m128i ta = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + 4 * size_t(a)));
    const __m128i tb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + 4 * size_t(b)));
    const __m256i taps = _mm256_inserti128_si256(_mm256_castsi128_si256(ta), tb, 1);
    return _mm256_srli_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(taps, interleave), w), bias), 16);
}

// Eight columns k to k + 7 of the horizontal blend whose taps are neighbours, so that one 16-byte load holds
// both: column q and q + 4 share a register, which puts each one's weight in-lane.
VESK_AVX2_INLINE __m256i ScaledEight(const uint16_t* l, const TScaledTaps& t, int64_t k)
{
    const int32_t* at = t.t0.data() + k;
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.w.data() + k));
    const __m256i c0 = ScaledPair(l, at[0], at[4], _mm256_shuffle_epi32(w, 0x00));
    const __m256i c1 = ScaledPair(l, at[1], at[5], _mm256_shuffle_epi32(w, 0x55));
    const __m256i c2 = ScaledPair(l, at[2], at[6], _mm256_shuffle_epi32(w, 0xAA));
    const __m256i c3 = ScaledPair(l, at[3], at[7], _mm256_shuffle_epi32(w, 0xFF));
    return _mm256_packus_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c3));
}

// The line is kept less 32768 (signed 16 bits) for the horizontal blend's multiply-add, as in TurnAlong4.
VESK_AVX2 void ScaledLineAvx2(TBpp32* out, const TBpp32* r0, const TBpp32* r1, uint32_t fy,
                              const TScaledTaps& t, int64_t n, std::vector<uint16_t>& line)
{
    const __m256i wb0 = _mm256_set1_epi16(int16_t(256 - fy)), wb1 = _mm256_set1_epi16(int16_t(fy));
    const __m256i flip = _mm256_set1_epi16(int16_t(-32768));
    uint16_t* l = line.data();
    int64_t j = 0;
    for (; j + 4 <= t.span; j += 4)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(l + 4 * j),
                            _mm256_xor_si256(TurnAcross(r0 + j, r1 + j, wb0, wb1), flip));
    const uint8_t* a = reinterpret_cast<const uint8_t*>(r0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(r1);
    for (int64_t c = 4 * j; c < t.span * 4; ++c)
        l[c] = uint16_t(((256 - fy) * a[c] + fy * b[c]) ^ 0x8000);
    uint8_t* o = reinterpret_cast<uint8_t*>(out);
    auto columns = [&](int64_t k, int64_t end) {
        for (; k < end; ++k) {
            const uint32_t w0 = t.w[size_t(k)] & 0xFFFF, w1 = t.w[size_t(k)] >> 16;
            const uint16_t* v0 = l + size_t(t.t0[size_t(k)]) * 4;
            const uint16_t* v1 = l + size_t(t.t1[size_t(k)]) * 4;
            for (int c = 0; c < 4; ++c)
                o[4 * k + c] = uint8_t((w0 * (v0[c] ^ 0x8000u) + w1 * (v1[c] ^ 0x8000u) + 32768) >> 16);
        }
    };
    if (t.pairHi - t.pairLo >= 8) {
        // A last partial step is redone from eight before the end, which writes the same bytes again.
        columns(0, t.pairLo);
        for (int64_t k = t.pairLo;; k += 8) {
            if (k > t.pairHi - 8) k = t.pairHi - 8;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), ScaledEight(l, t, k));
            if (k + 8 >= t.pairHi) break;
        }
        columns(t.pairHi, n);
        return;
    }
    int64_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256i bytes = _mm256_permute4x64_epi64(
            _mm256_packus_epi16(ScaledFour(l, t, k), ScaledFour(l, t, k + 4)), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), bytes);
    }
    columns(k, n);
}
#endif

// Bilinear rows [rowBegin, rowEnd) of a zoom at 0 or 180 degrees (m.my and m.nx zero) from a source of
// sw x sh pixels; pixels that map outside become transparent black. rowAt(y, first, count) gives source row
// y's pixels from column first on (count of them), valid until the next call.
template <class TRowAt>
void ScaledRows(const TPixels& d, int64_t sw, int64_t sh, const TMap32& m, const TRect& r, int rowBegin,
                int rowEnd, TRowAt&& rowAt)
{
    const int64_t px0 = m.vx + int64_t(r.x) * m.mx;
    int64_t lo = 0, hi = r.w;
    ClipSteps(px0, m.mx, sw, lo, hi);
    const int64_t n = hi - lo;
    const TScaledTaps taps = ScaledTaps(px0 + lo * m.mx, m.mx, sw, std::max<int64_t>(n, 0));
    std::vector<uint16_t> line(size_t(std::max<int64_t>(taps.span, 0)) * 4);
    const bool avx2 = NSimdAvx2();
    for (int y = rowBegin; y < rowEnd; ++y) {
        TBpp32* row = d.At(r.x, y);
        const int64_t py = m.vy + int64_t(y) * m.ny;
        int64_t a = 0, b = 1;
        ClipSteps(py, 0, sh, a, b);
        if (a >= b || n <= 0) {
            std::fill_n(row, r.w, TBpp32());
            continue;
        }
        std::fill_n(row, lo, TBpp32());
        std::fill_n(row + hi, r.w - hi, TBpp32());
        const int64_t q = py - 32768, tap = q >> 16;
        const TBpp32* r0 = nullptr;
        const TBpp32* r1 = nullptr;
        rowAt(Clamp(tap, sh - 1), Clamp(tap + 1, sh - 1), taps.first, taps.span, r0, r1);
        const uint32_t fy = uint32_t(q >> 8) & 255;
#if VESK_SIMD_AVX2
        if (avx2)
            ScaledLineAvx2(row + lo, r0, r1, fy, taps, n, line);
        else
#endif
            ScaledLinePlain(row + lo, r0, r1, fy, taps, n, line);
    }
}

void DrawScaledRows(CImage32* dst, const CImage32* src, const TMap32& m, const TRect& r, int rowBegin,
                    int rowEnd)
{
    const TPixels s(src);
    ScaledRows(TPixels(dst), src->Width(), src->Height(), m, r, rowBegin, rowEnd,
               [&](int64_t y0, int64_t y1, int64_t first, int64_t, const TBpp32*& r0, const TBpp32*& r1) {
                   r0 = s.At(first, y0);
                   r1 = s.At(first, y1);
               });
}

// Whether DrawRows32 draws m as a zoom that reads whole source rows (DrawScaledRows), the source having a
// direct pointer.
bool ReadsScaledRows(const TMap32& m, bool filter)
{
    auto centred = [](int64_t v) { return ((v - 32768) & 0xFFFF) < 256; };
    const bool whole = (m.mx & 0xFFFF) == 0 && (m.my & 0xFFFF) == 0 && (m.nx & 0xFFFF) == 0 &&
                       (m.ny & 0xFFFF) == 0 && centred(m.vx) && centred(m.vy);
    const bool straight =
        (m.mx == 65536 || m.mx == -65536) && m.my == 0 && m.nx == 0 && (!filter || centred(m.vx));
    TTurn turn;
    if (filter && !whole && (QuarterTurn(m, turn) || StraightTurn(m, turn))) return false;
    return filter && !whole && !straight && m.my == 0 && m.nx == 0 && m.mx >= -4 * 65536 &&
           m.mx <= 4 * 65536 && m.mx != 0;
}

// Draws rows [rowBegin, rowEnd) of the clipped rectangle r. Takes no lock. Each row is cut into the run of
// pixels that map into the source and the parts outside it, so the inner loops test nothing. Where every
// sample lands on a pixel centre with whole-pixel steps (unit zoom at 0, 90, 180 or 270 degrees), bilinear
// interpolation gives the pixel itself and is sampled as nearest; a row that walks a source row pixel by
// pixel, forwards or backwards, is a straight or reversed copy. Rotated rows walk the source across its
// rows, so they are drawn in bands of rows, a block of columns at a time, to keep the source lines they
// touch in the cache.
// Every road writes the destination a row at a time (one row pointer per run), so a destination without a
// direct pointer (an on-screen image) takes the same roads as one with it; only the source needs one.
void DrawRows32(CImage32* dst, const CImage32* src, const TMap32& m, bool filter, const TRect& r,
                int rowBegin, int rowEnd)
{
    const TPixels d(dst), s(src);
    const int64_t sw = src->Width(), sh = src->Height();
    // A bilinear sample whose fractions (in 1/256) are both zero is its first tap, the pixel itself.
    auto centred = [](int64_t v) { return ((v - 32768) & 0xFFFF) < 256; };
    const bool whole = (m.mx & 0xFFFF) == 0 && (m.my & 0xFFFF) == 0 && (m.nx & 0xFFFF) == 0 &&
                       (m.ny & 0xFFFF) == 0 && centred(m.vx) && centred(m.vy);
    const bool nearest = !filter || whole;
    const bool wholeSteps = (m.mx & 0xFFFF) == 0 && (m.my & 0xFFFF) == 0;
    const bool straight =
        (m.mx == 65536 || m.mx == -65536) && m.my == 0 && m.nx == 0 && (!filter || centred(m.vx));
    TTurn turn;
    bool quarter = false;
    if (filter && !whole && s.base && ((quarter = QuarterTurn(m, turn)) || StraightTurn(m, turn))) {
        // The along range is the same on every row; the rows whose across position lies inside form one
        // interval. Along is the source y of a quarter turn and the source x of a straight one.
        int64_t lo = 0, hi = r.w;
        if (quarter)
            ClipSteps(m.vy + int64_t(r.x) * m.my, m.my, sh, lo, hi);
        else
            ClipSteps(m.vx + int64_t(r.x) * m.mx, m.mx, sw, lo, hi);
        int inFirst = rowEnd, inEnd = rowBegin;
        for (int y = rowBegin; y < rowEnd; ++y) {
            int64_t a = 0, b = 1;
            if (quarter)
                ClipSteps(m.vx + int64_t(y) * m.nx, 0, sw, a, b);
            else
                ClipSteps(m.vy + int64_t(y) * m.ny, 0, sh, a, b);
            const bool inside = a < b && lo < hi;
            TBpp32* row = d.At(r.x, y);
            if (!inside) {
                std::fill_n(row, r.w, TBpp32());
                continue;
            }
            std::fill_n(row, lo, TBpp32());
            std::fill_n(row + hi, r.w - hi, TBpp32());
            inFirst = std::min(inFirst, y);
            inEnd = y + 1;
        }
        if (inFirst < inEnd) {
            if (quarter)
                DrawTurnRows(dst, src, m, turn, r, inFirst, inEnd, lo, hi);
            else
                DrawStraightRows(dst, src, m, turn, r, inFirst, inEnd, lo, hi);
        }
        return;
    }
    // Zooms up to a quarter (a line of at most four source pixels per destination pixel) at 0 or 180
    // degrees.
    if (s.base && ReadsScaledRows(m, filter)) {
        DrawScaledRows(dst, src, m, r, rowBegin, rowEnd);
        return;
    }
    constexpr int kBand = 64;
    constexpr int64_t kBlock = 64;
    struct TRun
    {
        int64_t lo, hi, px, py;
        int64_t inLo, inHi; // the samples whose taps need no clamping
    };
#if VESK_SIMD_AVX2
    const bool eight = filter && !nearest && s.base && NSimdAvx2() && Bilinear8Fits(sw, m.mx, m.my);
#endif
    TRun runs[kBand];
    for (int y0 = rowBegin; y0 < rowEnd; y0 += kBand) {
        const int rows = std::min(kBand, rowEnd - y0);
        bool blocked = false;
        for (int b = 0; b < rows; ++b) {
            const int y = y0 + b;
            const int64_t px0 = m.vx + int64_t(r.x) * m.mx + int64_t(y) * m.nx;
            const int64_t py0 = m.vy + int64_t(r.x) * m.my + int64_t(y) * m.ny;
            int64_t lo = 0, hi = r.w;
            ClipSteps(px0, m.mx, sw, lo, hi);
            ClipSteps(py0, m.my, sh, lo, hi);
            if (filter) {
                // Pixels that map outside become transparent black.
                for (int64_t k = 0; k < lo; ++k)
                    *d.At(r.x + k, y) = TBpp32();
                for (int64_t k = hi; k < r.w; ++k)
                    *d.At(r.x + k, y) = TBpp32();
            }
            runs[b] = {lo, hi, px0 + lo * m.mx, py0 + lo * m.my, lo, lo};
            if (lo >= hi) continue;
#if VESK_SIMD_AVX2
            if (eight) {
                int64_t inLo = lo, inHi = hi;
                ClipSteps(px0 - 32768, m.mx, sw - 1, inLo, inHi);
                ClipSteps(py0 - 32768, m.my, sh - 1, inLo, inHi);
                runs[b].inLo = inLo;
                runs[b].inHi = inHi;
            }
#endif
            if (straight && s.base && (!filter || centred(py0))) {
                const TBpp32* first = s.At(runs[b].px >> 16, runs[b].py >> 16);
                if (m.mx > 0)
                    std::copy_n(first, hi - lo, d.At(r.x + lo, y));
                else
                    std::reverse_copy(first - (hi - lo - 1), first + 1, d.At(r.x + lo, y));
                runs[b].hi = lo;
                continue;
            }
            blocked = true;
        }
        if (!blocked) continue;
        for (int64_t k0 = 0; k0 < r.w; k0 += kBlock) {
            const int64_t k1 = std::min<int64_t>(k0 + kBlock, r.w);
            for (int b = 0; b < rows; ++b) {
                TRun& run = runs[b];
                const int64_t end = std::min(run.hi, k1);
                if (run.lo >= end) continue;
                const int y = y0 + b;
                int64_t px = run.px, py = run.py;
                if (s.base && nearest) {
                    TBpp32* o = d.At(r.x + run.lo, y);
                    const TBpp32* sb = s.base;
                    for (int64_t k = run.lo; k < end; ++k, px += m.mx, py += m.my)
                        *o++ = sb[(py >> 16) * sw + (px >> 16)];
                } else {
#if VESK_SIMD_AVX2
                    if (s.base && NSimdAvx2()) {
                        if (eight) {
                            const int64_t count = end - run.lo;
                            const int64_t inLo = std::clamp<int64_t>(run.inLo - run.lo, 0, count);
                            const int64_t inHi = std::clamp<int64_t>(run.inHi - run.lo, inLo, count);
                            BilinearRun8Avx2(d.At(r.x + run.lo, y), s.base, sw, sh, px, py, m.mx, m.my, count,
                                             inLo, inHi, kBlock);
                        } else if (wholeSteps)
                            BilinearRunAvx2<true>(d.At(r.x + run.lo, y), s.base, sw, sh, px, py, m.mx, m.my,
                                                  end - run.lo);
                        else
                            BilinearRunAvx2<false>(d.At(r.x + run.lo, y), s.base, sw, sh, px, py, m.mx, m.my,
                                                   end - run.lo);
                        px += (end - run.lo) * m.mx;
                        py += (end - run.lo) * m.my;
                        run.lo = end;
                        run.px = px;
                        run.py = py;
                        continue;
                    }
#endif
                    for (int64_t k = run.lo; k < end; ++k, px += m.mx, py += m.my)
                        *d.At(r.x + k, y) = nearest ? *s.At(px >> 16, py >> 16) : Bilinear(s, sw, sh, px, py);
                }
                run.lo = end;
                run.px = px;
                run.py = py;
            }
        }
    }
}

} // namespace

void BltRotZoom32(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                  const CVector2<double>* axis, int x, int y, int w, int h, int cx, int cy)
{
    if (!Drawable(dst, src, angle, scale)) return;
    TRect r;
    if (!PrepareRect(dst, x, y, w, h, r)) return;
    CImageLockPixelGuard<CImage32> lockDst(dst);
    CImageLockPixelGuard<CImage32> lockSrc(src);
    const TMap32 m = Map32(dst, angle, scale, axis, cx, cy);
    DrawRows32(dst, src, m, filter, r, r.y, r.y + r.h);
}

void BltRotZoom32(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                  const CVector2<double>* axis, int cx, int cy)
{
    if (!dst) return;
    BltRotZoom32(dst, src, angle, scale, filter, axis, 0, 0, dst->Width(), dst->Height(), cx, cy);
}

namespace {

// Rows per record of a threaded rotate-zoom: about three records a worker, so that a worker held off its
// processor on a loaded machine holds up only a small share of the frame while the others, the caller
// among them, take the rest; never so few rows that a record's set-up and its first source rows outweigh
// its work. Every row is computed from its own index, so the cut changes no pixel.
int RowsPerRecord(int64_t rows)
{
    constexpr int64_t kLeast = 16;
    const int64_t records = int64_t(std::max(1, int(NMaxThread()))) * 3;
    return int(std::max<int64_t>(kLeast, (rows + records - 1) / records));
}

} // namespace

void CBltRotZoom32Thread::Func(void* task)
{
    const auto* t = static_cast<const CBltRotZoom32Thread*>(GetTaskFuncParam(task));
    if (!t || !Drawable(t->dst, t->src, t->angle, t->scale)) return;
    TRect r;
    if (!PrepareRect(t->dst, t->x, t->y, t->width, t->height, r)) return;
    const int64_t begin = int64_t(r.y) + int64_t(t->index) * t->rowsPerSlice;
    const int64_t end = std::min<int64_t>(begin + t->rowsPerSlice, int64_t(r.y) + r.h);
    if (begin >= end) return;
    const TMap32 m = Map32(t->dst, t->angle, t->scale, t->axis, t->cx, t->cy);
    DrawRows32(t->dst, t->src, m, t->filter, r, int(begin), int(end));
}

void BltRotZoom32MT(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                    const CVector2<double>* axis, int x, int y, int w, int h, int cx, int cy)
{
    if (!Drawable(dst, src, angle, scale)) return;
    // Slices are cut from the normalised height, so a negative height is split like its magnitude.
    NRECT::Adjust(x, y, w, h);
    TRect r;
    if (!PrepareRect(dst, x, y, w, h, r)) return;
    const int k = RowsPerRecord(r.h);
    const int n = int((int64_t(r.h) + k - 1) / k);
    std::vector<CBltRotZoom32Thread> slices(static_cast<size_t>(n));
    std::vector<void*> params(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        CBltRotZoom32Thread& t = slices[size_t(i)];
        t.dst = dst;
        t.src = src;
        t.rowsPerSlice = k;
        t.index = i;
        t.angle = angle;
        t.scale = scale;
        t.filter = filter;
        t.axis = axis;
        t.x = x;
        t.y = y;
        t.width = w;
        t.height = h;
        t.cx = cx;
        t.cy = cy;
        params[size_t(i)] = &t;
    }
    CImageLockPixelGuard<CImage32> lockDst(dst);
    CImageLockPixelGuard<CImage32> lockSrc(src);
    NRunInfo info(&CBltRotZoom32Thread::Func);
    info.sliced = true;
    NRunTask(&info, params);
}

void BltRotZoom32MT(CImage32* dst, CImage32* src, double angle, double scale, bool filter,
                    const CVector2<double>* axis, int cx, int cy)
{
    if (!dst) return;
    BltRotZoom32MT(dst, src, angle, scale, filter, axis, 0, 0, dst->Width(), dst->Height(), cx, cy);
}

bool RotZoomSourceCorners(const CImage32* dst, double angle, double scale, const CVector2<double>* axis,
                          int cx, int cy, double corners[4][2])
{
    if (!dst || dst->Width() <= 0 || dst->Height() <= 0) return false;
    if (scale == 0 || !std::isfinite(scale) || !std::isfinite(angle)) return false;
    const TMap32 m = Map32(dst, angle, scale, axis, cx, cy);
    // The samples sit at pixel centres: half a step back is the corner of the first pixel.
    const double vx = double(m.vx - m.mx / 2 - m.nx / 2), vy = double(m.vy - m.my / 2 - m.ny / 2);
    const double w = dst->Width(), h = dst->Height();
    const double at[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    for (int i = 0; i < 4; ++i) {
        corners[i][0] = (vx + at[i][0] * double(m.mx) + at[i][1] * double(m.nx)) / 65536.0;
        corners[i][1] = (vy + at[i][0] * double(m.my) + at[i][1] * double(m.ny)) / 65536.0;
    }
    return true;
}

bool RotZoomReadsRows(const CImage32* dst, int srcWidth, int srcHeight, double angle, double scale,
                      bool filter, const CVector2<double>* axis, int cx, int cy)
{
    if (!dst || dst->Width() <= 0 || dst->Height() <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
    if (scale == 0 || !std::isfinite(scale) || !std::isfinite(angle)) return false;
    return ReadsScaledRows(Map32(dst, angle, scale, axis, cx, cy), filter);
}

namespace {

struct TRowSlice
{
    CImage32* dst = nullptr;
    const CRotZoomRowSource* src = nullptr;
    TMap32 m;
    int rowBegin = 0, rowEnd = 0;

    static void Func(void* task)
    {
        const auto* t = static_cast<const TRowSlice*>(GetTaskFuncParam(task));
        if (t) t->Draw();
    }

    // The two source rows of the last destination row are kept: the next one reads one or both again.
    void Draw() const
    {
        const TRect r{0, 0, dst->Width(), dst->Height()};
        int64_t held[2] = {-1, -1};
        const TBpp32* at[2] = {nullptr, nullptr};
        std::vector<TBpp32> buffers[2];
        auto fetch = [&](int64_t y, int keep, int64_t first, int64_t count) -> int {
            for (int i = 0; i < 2; ++i)
                if (held[i] == y) return i;
            const int slot = keep == 0 ? 1 : 0;
            std::vector<TBpp32>& buffer = buffers[slot];
            if (buffer.size() < size_t(count)) buffer.resize(size_t(count));
            at[slot] = src->Row(int(y), int(first), int(count), buffer.data());
            held[slot] = y;
            return slot;
        };
        ScaledRows(
            TPixels(dst), src->Width(), src->Height(), m, r, rowBegin, rowEnd,
            [&](int64_t y0, int64_t y1, int64_t first, int64_t count, const TBpp32*& r0, const TBpp32*& r1) {
                const int a = fetch(y0, -1, first, count);
                const int b = fetch(y1, a, first, count);
                r0 = at[a];
                r1 = at[b];
            });
    }
};

} // namespace

void BltZoomRows32MT(CImage32* dst, const CRotZoomRowSource& src, double angle, double scale,
                     const CVector2<double>* axis, int cx, int cy, bool threads)
{
    if (!RotZoomReadsRows(dst, src.Width(), src.Height(), angle, scale, true, axis, cx, cy)) return;
    const TMap32 m = Map32(dst, angle, scale, axis, cx, cy);
    const int h = dst->Height();
    const int k = threads ? RowsPerRecord(h) : std::max(1, h);
    std::vector<TRowSlice> slices;
    std::vector<void*> params;
    slices.reserve(size_t((h + k - 1) / k));
    for (int y = 0; y < h; y += k)
        slices.push_back(TRowSlice{dst, &src, m, y, std::min(y + k, h)});
    for (TRowSlice& t : slices)
        params.push_back(&t);
    CImageLockPixelGuard<CImage32> lockDst(dst);
    if (slices.size() == 1) {
        slices.front().Draw();
        return;
    }
    NRunInfo info(&TRowSlice::Func);
    info.sliced = true;
    NRunTask(&info, params);
}

bool CRotZoomParts::Set(const CImage32* source, const std::vector<TRotZoomPart>& parts)
{
    backdrop = nullptr;
    pieces.clear();
    xs.clear();
    ys.clear();
    cellPiece.clear();
    if (!source || !source->Buffer() || source->Width() <= 0 || source->Height() <= 0) return false;
    const int sw = source->Width(), sh = source->Height();
    xs = {0, sw};
    ys = {0, sh};
    for (const TRotZoomPart& p : parts) {
        const NRECT& r = p.rect;
        const CImage32* im = p.image;
        if (!im || !im->Buffer() || r.width <= 0 || r.height <= 0) return false;
        // Inside the backdrop and inside the image where it lands.
        if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > sw || int64_t(r.y) + r.height > sh) return false;
        if (r.x < p.x || r.y < p.y || int64_t(r.x) + r.width > int64_t(p.x) + im->Width() ||
            int64_t(r.y) + r.height > int64_t(p.y) + im->Height())
            return false;
        xs.push_back(r.x);
        xs.push_back(r.x + r.width);
        ys.push_back(r.y);
        ys.push_back(r.y + r.height);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const size_t nx = xs.size() - 1, ny = ys.size() - 1;
    cellPiece.assign(nx * ny, -1);
    auto index = [](const std::vector<int32_t>& v, int32_t at) {
        return size_t(std::lower_bound(v.begin(), v.end(), at) - v.begin());
    };
    for (const TRotZoomPart& p : parts) {
        const NRECT& r = p.rect;
        const size_t ix0 = index(xs, r.x), ix1 = index(xs, r.x + r.width);
        const size_t iy0 = index(ys, r.y), iy1 = index(ys, r.y + r.height);
        const int32_t id = int32_t(pieces.size());
        for (size_t iy = iy0; iy < iy1; ++iy)
            for (size_t ix = ix0; ix < ix1; ++ix) {
                int32_t& cell = cellPiece[iy * nx + ix];
                if (cell != -1) {
                    pieces.clear();
                    cellPiece.clear();
                    return false;
                }
                cell = id;
            }
        pieces.push_back({r.x, r.y, r.x + r.width, r.y + r.height, p.x, p.y, p.image, false});
    }
    // The backdrop between the parts: runs of cells along each band of rows, a run joined to the one
    // above it when it spans the same columns, so that a turned row crosses as few edges as it can.
    std::vector<int32_t> above(nx, -1), here(nx, -1);
    for (size_t iy = 0; iy < ny; ++iy) {
        std::fill(here.begin(), here.end(), -1);
        for (size_t ix = 0; ix < nx;) {
            if (cellPiece[iy * nx + ix] != -1) {
                ++ix;
                continue;
            }
            size_t end = ix;
            while (end < nx && cellPiece[iy * nx + end] == -1)
                ++end;
            int32_t id = above[ix];
            if (id != -1 && pieces[size_t(id)].x0 == xs[ix] && pieces[size_t(id)].x1 == xs[end]) {
                pieces[size_t(id)].y1 = ys[iy + 1];
            } else {
                id = int32_t(pieces.size());
                pieces.push_back({xs[ix], ys[iy], xs[end], ys[iy + 1], 0, 0, source, true});
            }
            for (size_t c = ix; c < end; ++c) {
                cellPiece[iy * nx + c] = id;
                here[c] = id;
            }
            ix = end;
        }
        std::swap(above, here);
    }
    backdrop = source;
    return true;
}

int CRotZoomParts::PieceAt(int64_t x, int64_t y) const
{
    const size_t ix = size_t(std::upper_bound(xs.begin(), xs.end(), int32_t(x)) - xs.begin()) - 1;
    const size_t iy = size_t(std::upper_bound(ys.begin(), ys.end(), int32_t(y)) - ys.begin()) - 1;
    return cellPiece[iy * (xs.size() - 1) + ix];
}

bool RotZoomTurns(const CImage32* dst, int srcWidth, int srcHeight, double angle, double scale,
                  const CVector2<double>* axis, int cx, int cy)
{
    if (!dst || dst->Width() <= 0 || dst->Height() <= 0 || srcWidth <= 0 || srcHeight <= 0) return false;
    if (scale == 0 || !std::isfinite(scale) || !std::isfinite(angle)) return false;
    const TMap32 m = Map32(dst, angle, scale, axis, cx, cy);
    // The roads of DrawRows32 before its turned one: samples on pixel centres, copied rows, quarter and
    // straight turns at unit zoom, and zooms at 0 or 180 degrees.
    auto centred = [](int64_t v) { return ((v - 32768) & 0xFFFF) < 256; };
    const bool whole = (m.mx & 0xFFFF) == 0 && (m.my & 0xFFFF) == 0 && (m.nx & 0xFFFF) == 0 &&
                       (m.ny & 0xFFFF) == 0 && centred(m.vx) && centred(m.vy);
    const bool straight = (m.mx == 65536 || m.mx == -65536) && m.my == 0 && m.nx == 0 && centred(m.vx);
    TTurn turn;
    return !whole && !straight && !QuarterTurn(m, turn) && !StraightTurn(m, turn) &&
           !ReadsScaledRows(m, true);
}

namespace {

// Rows [rowBegin, rowEnd) of a parts source, in bands of rows a block of columns at a time as DrawRows32
// draws its turned rows. Along a row the samples whose four taps lie in one piece form one run of it (the
// piece is a rectangle and the samples walk a straight line), read from the piece's image; a sample whose
// taps lie in two or more pieces, at their edges, gathers them one by one. The backdrop's own pieces reach
// past the backdrop's edges, where its taps repeat the edge pixel; a part's do not, and the few samples
// that clamp there are gathered.
struct TPartsSlice
{
    CImage32* dst = nullptr;
    const CRotZoomParts* src = nullptr;
    TMap32 m;
    int rowBegin = 0, rowEnd = 0;

    static void Func(void* task)
    {
        const auto* t = static_cast<const TPartsSlice*>(GetTaskFuncParam(task));
        if (t) t->Draw();
    }

    void Draw() const;
};

void TPartsSlice::Draw() const
{
    const CImage32* back = src->Backdrop();
    const std::vector<CRotZoomParts::TPiece>& pieces = src->Pieces();
    const TPixels d(dst), s(back);
    const int64_t sw = back->Width(), sh = back->Height();
    const int64_t w = dst->Width();
    constexpr int kBand = 64;
    constexpr int64_t kBlock = 64;
#if VESK_SIMD_AVX2
    const bool avx2 = NSimdAvx2();
    std::vector<uint8_t> eight(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        eight[i] = Bilinear8Fits(pieces[i].image->Width(), m.mx, m.my) ? 1 : 0;
#endif
    // The taps of a sample at (qx, qy), half a pixel up and left, whichever pieces hold them.
    auto tap = [&](int64_t x, int64_t y) {
        const CRotZoomParts::TPiece& p = pieces[size_t(src->PieceAt(x, y))];
        return *p.image->PixelAddressNC(int(x - p.ox), int(y - p.oy));
    };
    auto gather = [&](int64_t qx, int64_t qy) {
        const int64_t col = qx >> 16, row = qy >> 16;
        const int64_t c0 = Clamp(col, sw - 1), c1 = Clamp(col + 1, sw - 1);
        const int64_t r0 = Clamp(row, sh - 1), r1 = Clamp(row + 1, sh - 1);
        return BilinearOf(tap(c0, r0), tap(c1, r0), tap(c0, r1), tap(c1, r1), qx, qy);
    };
    struct TCursor
    {
        int64_t k = 0, hi = 0;      // the next sample, and the end of those that map into the backdrop
        int64_t inLo = 0, inHi = 0; // the samples whose taps need no clamping
        int64_t px0 = 0, py0 = 0;   // the row's first position
        int64_t runEnd = 0;         // the end of the current run
        int32_t piece = -1;         // its piece, -1 for a gathered sample
    };
    TCursor rows[kBand];
    for (int y0 = rowBegin; y0 < rowEnd; y0 += kBand) {
        const int n = std::min(kBand, rowEnd - y0);
        for (int b = 0; b < n; ++b) {
            const int y = y0 + b;
            TCursor& c = rows[b];
            c.px0 = m.vx + int64_t(y) * m.nx;
            c.py0 = m.vy + int64_t(y) * m.ny;
            int64_t lo = 0, hi = w;
            ClipSteps(c.px0, m.mx, sw, lo, hi);
            ClipSteps(c.py0, m.my, sh, lo, hi);
            // Pixels that map outside become transparent black.
            TBpp32* out = d.At(0, y);
            std::fill_n(out, lo, TBpp32());
            std::fill_n(out + hi, w - hi, TBpp32());
            c.k = c.runEnd = lo;
            c.hi = hi;
            c.inLo = lo;
            c.inHi = hi;
            ClipSteps(c.px0 - 32768, m.mx, sw - 1, c.inLo, c.inHi);
            ClipSteps(c.py0 - 32768, m.my, sh - 1, c.inLo, c.inHi);
        }
        for (int64_t k0 = 0; k0 < w; k0 += kBlock) {
            const int64_t k1 = std::min(k0 + kBlock, w);
            for (int b = 0; b < n; ++b) {
                TCursor& c = rows[b];
                TBpp32* out = d.At(0, y0 + b);
                while (c.k < std::min(c.hi, k1)) {
                    const int64_t qx = c.px0 + c.k * m.mx - 32768, qy = c.py0 + c.k * m.my - 32768;
                    if (c.k >= c.runEnd) {
                        const int64_t col = qx >> 16, row = qy >> 16;
                        const int a = src->PieceAt(Clamp(col, sw - 1), Clamp(row, sh - 1));
                        const int z = src->PieceAt(Clamp(col + 1, sw - 1), Clamp(row + 1, sh - 1));
                        c.piece = -1;
                        c.runEnd = c.k + 1;
                        if (a == z) {
                            // The run of samples whose taps lie in the piece, the backdrop's reaching past
                            // the backdrop's edges.
                            const CRotZoomParts::TPiece& p = pieces[size_t(a)];
                            const int64_t x0 = p.own && p.x0 == 0 ? -1 : p.x0;
                            const int64_t x1 = p.own && p.x1 == sw ? sw + 1 : p.x1;
                            const int64_t ty0 = p.own && p.y0 == 0 ? -1 : p.y0;
                            const int64_t ty1 = p.own && p.y1 == sh ? sh + 1 : p.y1;
                            int64_t lo = c.k, hi = c.hi;
                            ClipSteps(c.px0 - 32768 - (x0 << 16), m.mx, x1 - x0 - 1, lo, hi);
                            ClipSteps(c.py0 - 32768 - (ty0 << 16), m.my, ty1 - ty0 - 1, lo, hi);
                            if (lo == c.k && hi > lo) {
                                c.piece = int32_t(a);
                                c.runEnd = hi;
                            }
                        }
                    }
                    const int64_t end = std::min({c.runEnd, c.hi, k1});
                    const int64_t count = end - c.k;
                    if (c.piece < 0) {
                        out[c.k] = gather(qx, qy);
                        ++c.k;
                        continue;
                    }
                    const CRotZoomParts::TPiece& p = pieces[size_t(c.piece)];
                    const int64_t px = qx + 32768 - (int64_t(p.ox) << 16);
                    const int64_t py = qy + 32768 - (int64_t(p.oy) << 16);
                    const int64_t iw = p.image->Width(), ih = p.image->Height();
#if VESK_SIMD_AVX2
                    if (avx2) {
                        // A part's taps all lie inside it; the backdrop's clamp at its edges.
                        const int64_t inLo = p.own ? std::clamp<int64_t>(c.inLo - c.k, 0, count) : 0;
                        const int64_t inHi = p.own ? std::clamp<int64_t>(c.inHi - c.k, inLo, count) : count;
                        if (eight[size_t(c.piece)])
                            BilinearRun8Avx2(out + c.k, p.image->Buffer(), iw, ih, px, py, m.mx, m.my, count,
                                             inLo, inHi, kBlock);
                        else
                            BilinearRunAvx2<false>(out + c.k, p.image->Buffer(), iw, ih, px, py, m.mx, m.my,
                                                   count);
                        c.k = end;
                        continue;
                    }
#endif
                    const TPixels from(p.image);
                    for (int64_t j = 0; j < count; ++j)
                        out[c.k + j] = Bilinear(from, iw, ih, px + j * m.mx, py + j * m.my);
                    c.k = end;
                }
            }
        }
    }
}

} // namespace

void BltRotZoomParts32MT(CImage32* dst, const CRotZoomParts& src, double angle, double scale,
                         const CVector2<double>* axis, int cx, int cy, bool threads)
{
    const CImage32* back = src.Backdrop();
    if (!back || !dst || dst == back) return;
    if (!RotZoomTurns(dst, back->Width(), back->Height(), angle, scale, axis, cx, cy)) return;
    const TMap32 m = Map32(dst, angle, scale, axis, cx, cy);
    const int h = dst->Height();
    const int k = threads ? RowsPerRecord(h) : std::max(1, h);
    std::vector<TPartsSlice> slices;
    std::vector<void*> params;
    slices.reserve(size_t((h + k - 1) / k));
    for (int y = 0; y < h; y += k)
        slices.push_back(TPartsSlice{dst, &src, m, y, std::min(y + k, h)});
    for (TPartsSlice& t : slices)
        params.push_back(&t);
    // Each image once, the destination first, as the other rotate-zooms lock them.
    std::vector<const CImage32*> images{back};
    for (const CRotZoomParts::TPiece& p : src.Pieces())
        images.push_back(p.image);
    std::sort(images.begin(), images.end());
    images.erase(std::unique(images.begin(), images.end()), images.end());
    CImageLockPixelGuard<CImage32> lockDst(dst);
    std::vector<std::unique_ptr<CImageLockPixelGuard<const CImage32>>> locks;
    locks.reserve(images.size());
    for (const CImage32* im : images)
        locks.push_back(std::make_unique<CImageLockPixelGuard<const CImage32>>(im));
    if (slices.size() == 1) {
        slices.front().Draw();
        return;
    }
    NRunInfo info(&TPartsSlice::Func);
    info.sliced = true;
    NRunTask(&info, params);
}

namespace {

// The compositing rows, one sampling filter per instance: a sample whose 32 bits are all zero leaves the
// pixel, any other goes over it at full opacity; the callback hears of every row done.
template <int kFilter>
void CompositeRows(const TPixels& d, const TPixels& sp, CImage32* src, int64_t sw, int64_t sh, const TRect& r,
                   int64_t px0, int64_t py0, int64_t pcx, int64_t pcy, int64_t nrx, int64_t nry,
                   TProgressCallback callback)
{
    for (int row = 0; row < r.h; ++row) {
        int64_t px = px0 + int64_t(row) * nrx;
        int64_t py = py0 + int64_t(row) * nry;
        TBpp32* rowBase = d.base ? d.At(r.x, r.y + row) : nullptr;
        for (int col = 0; col < r.w; ++col, px += pcx, py += pcy) {
            TBpp32 sample;
            if constexpr (kFilter == PGF_NEAREST) {
                const int64_t ix = px >> 16, iy = py >> 16;
                // Unsigned compares test both bounds at once.
                if (uint64_t(ix) >= uint64_t(sw) || uint64_t(iy) >= uint64_t(sh)) continue;
                sample = sp.base ? sp.base[iy * sw + ix] : *sp.At(ix, iy);
            } else if constexpr (kFilter == PGF_BILINEAR) {
                PixelGetAA(static_cast<const CImage32*>(src), px, py, sample);
            } else {
                PixelGetBC(static_cast<const CImage32*>(src), px, py, sample, false);
            }
            if (sample.Word() == 0) continue;
            TBpp32* out = rowBase ? rowBase + col : d.At(r.x + col, r.y + row);
            PixelSetDAStore(out, sample, 255);
        }
        // The report is informational: the rotation runs to the end.
        if (callback) CallbackStep(callback, row + 1, r.h);
    }
}

// Both forms of BltRotZoom: kComposite skips all-zero samples and composites the others over the
// destination at full opacity, reporting rows to the callback; otherwise samples are stored as they are.
template <bool kComposite>
void RotZoomRows(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                 double angle, double scale, double cx, double cy, double ox, double oy, int w, int h,
                 TProgressCallback callback)
{
    if (filter < PGF_NEAREST || filter > PGF_BICUBIC) return;
    if (!Drawable(dst, src, angle, scale)) return;
    TRect r;
    if (!PrepareRect(dst, x, y, w, h, r)) return;
    CImageLockPixelGuard<CImage32> lockDst(dst);
    CImageLockPixelGuard<CImage32> lockSrc(src);

    const double c = std::cos(angle), s = std::sin(angle);
    const double inv = 1.0 / scale;
    const double ax = axis ? axis->x : 1.0, ay = axis ? axis->y : 1.0;
    const int hw = dst->Width() / 2, hh = dst->Height() / 2;
    const int64_t pcx = Fixed16(inv * ax * c, kFixedStepLimit), pcy = Fixed16(inv * ax * s, kFixedStepLimit);
    const int64_t nrx = Fixed16(inv * ay * -s, kFixedStepLimit), nry = Fixed16(inv * ay * c, kFixedStepLimit);
    const int64_t ox0 = Fixed16(cx + 0.5 + (ox * c - oy * s), kFixedPosLimit);
    const int64_t oy0 = Fixed16(cy + 0.5 + (ox * s + oy * c), kFixedPosLimit);
    const double sx = double(r.x - hw), sy = double(r.y - hh);
    const int64_t sx0 = Fixed16(inv * ax * sx * c + inv * ay * sy * -s, kFixedPosLimit);
    const int64_t sy0 = Fixed16(inv * ax * sx * s + inv * ay * sy * c, kFixedPosLimit);

    const TPixels d(dst), sp(src);
    const int64_t sw = src->Width(), sh = src->Height();
    if constexpr (kComposite) {
        if (filter == PGF_NEAREST)
            CompositeRows<PGF_NEAREST>(d, sp, src, sw, sh, r, ox0 + sx0, oy0 + sy0, pcx, pcy, nrx, nry,
                                       callback);
        else if (filter == PGF_BILINEAR)
            CompositeRows<PGF_BILINEAR>(d, sp, src, sw, sh, r, ox0 + sx0, oy0 + sy0, pcx, pcy, nrx, nry,
                                        callback);
        else
            CompositeRows<PGF_BICUBIC>(d, sp, src, sw, sh, r, ox0 + sx0, oy0 + sy0, pcx, pcy, nrx, nry,
                                       callback);
        return;
    }
    for (int row = 0; row < r.h; ++row) {
        int64_t px = ox0 + sx0 + int64_t(row) * nrx;
        int64_t py = oy0 + sy0 + int64_t(row) * nry;
        for (int col = 0; col < r.w; ++col, px += pcx, py += pcy) {
            TBpp32* out = d.At(r.x + col, r.y + row);
            if (filter == PGF_NEAREST) {
                const int64_t ix = px >> 16, iy = py >> 16;
                if (ix >= 0 && ix < sw && iy >= 0 && iy < sh) *out = *sp.At(ix, iy);
            } else if (filter == PGF_BILINEAR) {
                PixelGetAA(static_cast<const CImage32*>(src), px, py, *out);
            } else {
                PixelGetBC(static_cast<const CImage32*>(src), px, py, *out, false);
            }
        }
    }
}

} // namespace

void BltRotZoom(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double scale, double cx, double cy, double ox, double oy, int w, int h)
{
    RotZoomRows<false>(dst, src, filter, axis, x, y, angle, scale, cx, cy, ox, oy, w, h, nullptr);
}

void BltRotZoom(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double scale, double cx, double cy, double ox, double oy, int w, int h,
                TProgressCallback callback)
{
    RotZoomRows<true>(dst, src, filter, axis, x, y, angle, scale, cx, cy, ox, oy, w, h, callback);
}

} // namespace vesk
