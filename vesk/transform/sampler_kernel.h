// The arithmetic of the point samplers (sampler.h), inline, for loops that sample many positions of one
// buffer: the bilinear blend of four taps, the cubic blend of four taps with weights computed once per
// fraction, and both samplers over a pixel buffer that holds every tap. They give exactly what PixelGetAA
// and PixelGetBC give for the same taps.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vesk/blend/blend_formula_da.h"
#include "vesk/core/pixel.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"

namespace vesk {

// Integer weights of the taps (ix, iy), (ix + 1, iy), (ix, iy + 1), (ix + 1, iy + 1) for the fraction
// bytes fx and fy (0 to 255). They always sum to 255, not 256.
struct TBilinearWeights
{
    uint32_t w00 = 0, w10 = 0, w01 = 0, w11 = 0;
};
inline TBilinearWeights BilinearWeights(uint32_t fx, uint32_t fy)
{
    TBilinearWeights w;
    w.w00 = ((256 - fx) * (255 - fy)) >> 8;
    w.w10 = ((fx + 1) * (255 - fy)) >> 8;
    w.w01 = ((256 - fx) * fy) >> 8;
    w.w11 = 255 - w.w00 - w.w10 - w.w01;
    return w;
}
// The weights for a 16.16 position: only the top eight bits of each fraction weigh.
inline TBilinearWeights BilinearWeightsAt(int64_t x, int64_t y)
{
    return BilinearWeights(uint32_t((x >> 8) & 255), uint32_t((y >> 8) & 255));
}

// The bilinear blend by its formula alone. Colour pixels: each tap weighs w * alpha, the colour is the
// weighted sum divided by the summed weight (rounded down), the alpha that sum divided by 255 (0 for
// four transparent taps). Single channels: the plain weighted sum divided by 255.
template <class P>
inline P BilinearBlendGeneral(const TBilinearWeights& w, const P& p00, const P& p10, const P& p01,
                              const P& p11)
{
    if constexpr (std::is_same_v<P, TBpp32>) {
        // Every sum fits 32 bits here: v <= 255 * 255 and each colour sum <= v * 255.
        const uint32_t f00 = w.w00 * p00.a, f10 = w.w10 * p10.a, f01 = w.w01 * p01.a, f11 = w.w11 * p11.a;
        const uint32_t v = f00 + f10 + f01 + f11;
        if (v == 0) return P{};
        // One reciprocal for the three quotients, exact: v < 2^16 and each quotient below 2^8.
        const double rv = 1.0 / double(v);
        using blend_detail::FloorDivRecip;
        P out;
        out.b = uint8_t(FloorDivRecip<16>(f00 * p00.b + f10 * p10.b + f01 * p01.b + f11 * p11.b, rv));
        out.g = uint8_t(FloorDivRecip<16>(f00 * p00.g + f10 * p10.g + f01 * p01.g + f11 * p11.g, rv));
        out.r = uint8_t(FloorDivRecip<16>(f00 * p00.r + f10 * p10.r + f01 * p01.r + f11 * p11.r, rv));
        out.a = uint8_t(div255(v));
        return out;
    } else if constexpr (std::is_same_v<P, TBpp64>) {
        const uint64_t f00 = uint64_t(w.w00) * p00.a, f10 = uint64_t(w.w10) * p10.a;
        const uint64_t f01 = uint64_t(w.w01) * p01.a, f11 = uint64_t(w.w11) * p11.a;
        const uint64_t v = f00 + f10 + f01 + f11;
        if (v == 0) return P{};
        // v < 2^24 and each quotient below 2^16.
        const double rv = 1.0 / double(v);
        using blend_detail::FloorDivRecip;
        P out;
        out.b = uint16_t(FloorDivRecip<24>(f00 * p00.b + f10 * p10.b + f01 * p01.b + f11 * p11.b, rv));
        out.g = uint16_t(FloorDivRecip<24>(f00 * p00.g + f10 * p10.g + f01 * p01.g + f11 * p11.g, rv));
        out.r = uint16_t(FloorDivRecip<24>(f00 * p00.r + f10 * p10.r + f01 * p01.r + f11 * p11.r, rv));
        // The exact quotient: the shift form falls one short of full alpha at 255 * 65535.
        out.a = uint16_t(v / 255);
        return out;
    } else {
        const uint64_t s =
            uint64_t(w.w00) * p00 + uint64_t(w.w10) * p10 + uint64_t(w.w01) * p01 + uint64_t(w.w11) * p11;
        if constexpr (std::is_same_v<P, TBpp8>)
            return P(div255(uint32_t(s)));
        else
            return P(uint32_t(s / 255)); // as for deep alpha: a full pixel samples full
    }
}

// The bilinear blend: equal taps give the tap; four opaque colour taps share one weight factor (the
// alpha), which cancels from the quotient, leaving the plain sum divided by 255.
template <class P>
inline P BilinearBlend(const TBilinearWeights& w, const P& p00, const P& p10, const P& p01, const P& p11)
{
    if constexpr (std::is_same_v<P, TBpp32>) {
        // On whole words, so that the taps stay in registers.
        const uint32_t a = std::bit_cast<uint32_t>(p00), b = std::bit_cast<uint32_t>(p10);
        const uint32_t c = std::bit_cast<uint32_t>(p01), d = std::bit_cast<uint32_t>(p11);
        if (a == b && a == c && a == d) return p00;
        if ((a & b & c & d) >= 0xff000000u) {
            // Blue, green and red in 16-bit lanes of one word: each lane's sum stays below 65536, and the
            // rounding division by 255 (exact there) runs on the three lanes at once.
            auto spread = [](uint64_t x) {
                return (x & 0xff) | ((x & 0xff00) << 8) | ((x & 0xff0000) << 16);
            };
            constexpr uint64_t kLanes = 0x000000ff00ff00ffull;
            const uint64_t sum = w.w00 * spread(a) + w.w10 * spread(b) + w.w01 * spread(c) +
                                 w.w11 * spread(d) + 0x0000000100010001ull;
            const uint64_t q = ((sum + ((sum >> 8) & kLanes)) >> 8) & kLanes;
            return std::bit_cast<TBpp32>(uint32_t((q & 0xff) | ((q >> 8) & 0xff00) | ((q >> 16) & 0xff0000)) |
                                         0xff000000u);
        }
        return BilinearBlendGeneral(w, p00, p10, p01, p11);
    } else {
        if (p00 == p10 && p00 == p01 && p00 == p11) return p00;
        if constexpr (std::is_same_v<P, TBpp64>) {
            if ((p00.a & p10.a & p01.a & p11.a) == 65535) {
                P out;
                out.b = uint16_t((w.w00 * p00.b + w.w10 * p10.b + w.w01 * p01.b + w.w11 * p11.b) / 255u);
                out.g = uint16_t((w.w00 * p00.g + w.w10 * p10.g + w.w01 * p01.g + w.w11 * p11.g) / 255u);
                out.r = uint16_t((w.w00 * p00.r + w.w10 * p10.r + w.w01 * p01.r + w.w11 * p11.r) / 255u);
                out.a = 65535;
                return out;
            }
        }
        return BilinearBlendGeneral(w, p00, p10, p01, p11);
    }
}

// Bilinear sample at (x, y) of a buffer whose pixel (i, j) is base[j * stride + i]; the four taps must lie
// in it.
template <class P> inline P BilinearInBuffer(const P* base, ptrdiff_t stride, int64_t x, int64_t y)
{
    const P* p = base + ptrdiff_t(y >> 16) * stride + ptrdiff_t(x >> 16);
    return BilinearBlend(BilinearWeightsAt(x, y), p[0], p[1], p[stride], p[stride + 1]);
}

// Cubic convolution weights (kernel parameter -0.75) of the taps at offsets -1, 0, +1, +2 for t in
// [0, 1]; t outside (or NaN) is taken as the nearer end (NaN as 0).
struct TCubicWeights
{
    float a, b, c, d;
};

namespace sampler_kernel {

inline float Kernel(float s)
{
    if (s < 0.0f) s = -s;
    const float s2 = s * s;
    const float s3 = s2 * s;
    if (s <= 1.0f) return 1.25f * s3 - 2.25f * s2 + 1.0f;
    if (s <= 2.0f) return -0.75f * s3 + 3.75f * s2 - 6.0f * s + 3.0f;
    return 0.0f;
}

inline float Sum4(const TCubicWeights& w, float a, float b, float c, float d)
{
    return ((a * w.a + b * w.b) + c * w.c) + d * w.d + 0.45f;
}

// Truncation toward zero; the bound and the NaN test only guard the conversion.
inline int64_t Trunc(float v)
{
    constexpr float kBound = 1.0e15f;
    if (v != v) return 0;
    return int64_t(std::clamp(v, -kBound, kBound));
}

template <class V> inline V Clamp4(int64_t v, V a, V b, V c, V d)
{
    const V lo = std::min(std::min(a, b), std::min(c, d));
    const V hi = std::max(std::max(a, b), std::max(c, d));
    return V(std::clamp<int64_t>(v, lo, hi));
}

} // namespace sampler_kernel

inline TCubicWeights CubicWeights(float t)
{
    using sampler_kernel::Kernel;
    if (!(t >= 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return TCubicWeights{Kernel(t + 1.0f), Kernel(t), Kernel(1.0f - t), Kernel(2.0f - t)};
}
// The weights of a 16.16 position's fraction (its top eight bits), from a table of the 256 fractions.
inline const TCubicWeights& CubicWeightsAt(int64_t x)
{
    struct TTable
    {
        TCubicWeights w[256];
        TTable()
        {
            for (int f = 0; f < 256; ++f)
                w[f] = CubicWeights(float(f) / 255.0f);
        }
    };
    static const TTable table;
    return table.w[(x >> 8) & 255];
}

namespace sampler_kernel {

// Four channels side by side (b, g, r, a). Each lane goes through the same single-precision operations, in
// the same order, as the scalar form, and so rounds the same.
typedef float TFloat4 __attribute__((vector_size(16)));
typedef int32_t TInt4 __attribute__((vector_size(16)));

#if defined(__SSE2__)
inline TFloat4 Lanes(const TBpp32& p)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i v = _mm_cvtsi32_si128(int(p.Word()));
    return TFloat4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero)));
}
inline TFloat4 Lanes(const TBpp64& p)
{
    const __m128i v = _mm_cvtsi64_si128((long long)p.Word());
    return TFloat4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())));
}
// The pixel of four lanes that each hold a value of the channel's range.
template <class P> inline P FromLanes(TInt4 v)
{
    const __m128i x = __m128i(v);
    if constexpr (std::is_same_v<P, TBpp32>) {
        const __m128i w = _mm_packs_epi32(x, x);
        return P::FromWord(uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, w))));
    } else {
        // Signed packing only: shift 0 ... 65535 to -32768 ... 32767 and back.
        const __m128i bias = _mm_set1_epi32(32768);
        const __m128i w = _mm_packs_epi32(_mm_sub_epi32(x, bias), _mm_sub_epi32(x, bias));
        return P::FromWord(uint64_t(_mm_cvtsi128_si64(_mm_xor_si128(w, _mm_set1_epi16(-32768)))));
    }
}
#else
template <class P> inline TFloat4 Lanes(const P& p)
{
    return TFloat4{float(p.b), float(p.g), float(p.r), float(p.a)};
}
template <class P> inline P FromLanes(TInt4 v)
{
    using C = decltype(P{}.b);
    return P(C(v[0]), C(v[1]), C(v[2]), C(v[3]));
}
#endif

inline TFloat4 Sum4(const TCubicWeights& w, TFloat4 a, TFloat4 b, TFloat4 c, TFloat4 d)
{
    return ((a * w.a + b * w.b) + c * w.c) + d * w.d + 0.45f;
}

inline TFloat4 Min(TFloat4 a, TFloat4 b)
{
    return a < b ? a : b;
}
inline TFloat4 Max(TFloat4 a, TFloat4 b)
{
    return a > b ? a : b;
}

// Truncation of sums known to be finite and far inside the int32 range, where it equals Trunc.
inline TInt4 Trunc(TFloat4 v)
{
    return __builtin_convertvector(v, TInt4);
}

} // namespace sampler_kernel

// Cubic blend between b and c of four pixels. Equal inputs return that input; the result is limited per
// channel to the range of the four inputs. Colour pixels weigh their colour by alpha unless all four are
// opaque.
template <class P> inline P Cubic4(const P& a, const P& b, const P& c, const P& d, const TCubicWeights& w)
{
    using namespace sampler_kernel;
    if (a == b && a == c && a == d) return a;
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>) {
        using C = decltype(a.b);
        constexpr int64_t kFull = std::is_same_v<P, TBpp32> ? 255 : 65535;
        P out{};
        // The weights lie within [-0.12, 1] and sum to 1: every plain sum stays below 2 * 65535
        // and every alpha-weighted one of 8-bit pixels below 2 * 255 * 255.
        const TFloat4 la = Lanes(a), lb = Lanes(b), lc = Lanes(c), ld = Lanes(d);
        if ((a.a & b.a & c.a & d.a) == kFull) {
            // Limiting before the truncation gives the same: the bounds are whole numbers.
            const TFloat4 lo = Min(Min(la, lb), Min(lc, ld)), hi = Max(Max(la, lb), Max(lc, ld));
            // Alpha, full in all four, stays full.
            return FromLanes<P>(Trunc(Min(Max(Sum4(w, la, lb, lc, ld), lo), hi)));
        }
        if constexpr (std::is_same_v<P, TBpp32>) {
            const int32_t m = Trunc(Sum4(w, la, lb, lc, ld))[3];
            // Colour weighted by alpha: terms (channel * weight) * alpha, divided by the blended alpha.
            const TFloat4 s =
                (((la * w.a) * la[3] + (lb * w.b) * lb[3]) + (lc * w.c) * lc[3]) + (ld * w.d) * ld[3] + 0.45f;
            const TInt4 v = Trunc(s);
            auto channel = [m](int32_t x, C ca, C cb, C cc, C cd) {
                return Clamp4(m != 0 ? x / m : x, ca, cb, cc, cd);
            };
            out.b = channel(v[0], a.b, b.b, c.b, d.b);
            out.g = channel(v[1], a.g, b.g, c.g, d.g);
            out.r = channel(v[2], a.r, b.r, c.r, d.r);
            out.a = Clamp4(m, a.a, b.a, c.a, d.a);
            return out;
        } else {
            // Deep alpha-weighted sums reach 2^33, past what single precision holds exactly: they are
            // summed in double precision (the weights stay the kernel's), so that a whole position, whose
            // weights are 0, 1, 0, 0, gives back its tap exactly and others miss the exact sum by far
            // less than one level.
            const double wa = w.a, wb = w.b, wc = w.c, wd = w.d;
            const double fa = a.a, fb = b.a, fc = c.a, fd = d.a;
            auto trunc = [](double v) { return int64_t(std::clamp(v, -1.0e15, 1.0e15)); };
            const int64_t m = trunc(((fa * wa + fb * wb) + fc * wc) + fd * wd + 0.45);
            auto channel = [&](C ca, C cb, C cc, C cd) {
                const double s =
                    (((double(ca) * wa) * fa + (double(cb) * wb) * fb) + (double(cc) * wc) * fc) +
                    (double(cd) * wd) * fd + 0.45;
                const int64_t v = trunc(s);
                return Clamp4(m != 0 ? v / m : v, ca, cb, cc, cd);
            };
            out.b = channel(a.b, b.b, c.b, d.b);
            out.g = channel(a.g, b.g, c.g, d.g);
            out.r = channel(a.r, b.r, c.r, d.r);
            out.a = Clamp4(m, a.a, b.a, c.a, d.a);
            return out;
        }
    } else {
        return Clamp4(Trunc(Sum4(w, float(a), float(b), float(c), float(d))), a, b, c, d);
    }
}

// Bicubic sample at (x, y) of a buffer as for BilinearInBuffer; the 4 x 4 taps from (ix - 1, iy - 1) to
// (ix + 2, iy + 2) must lie in it.
template <class P> inline P BicubicInBuffer(const P* base, ptrdiff_t stride, int64_t x, int64_t y)
{
    const TCubicWeights wx = CubicWeightsAt(x);
    const P* p = base + ptrdiff_t((y >> 16) - 1) * stride + ptrdiff_t((x >> 16) - 1);
    P rows[4];
    for (int j = 0; j < 4; ++j, p += stride)
        rows[j] = Cubic4(p[0], p[1], p[2], p[3], wx);
    return Cubic4(rows[0], rows[1], rows[2], rows[3], CubicWeightsAt(y));
}

// The direct pixels of a flat image and their row stride in pixels; null when the image has none.
inline const TBpp32* PixelBuffer(const CImage32* image, ptrdiff_t& stride)
{
    stride = image->Width();
    return image->Buffer();
}
template <class T, int kBits>
inline const T* PixelBuffer(const CImagePlain<T, kBits>* image, ptrdiff_t& stride)
{
    static_assert(kBits >= 8, "rows of whole pixels only");
    stride = image->Width();
    return image->Pixels();
}

} // namespace vesk
