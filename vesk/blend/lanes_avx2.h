// The AVX2 lane toolkit of the vector roads: the exact divisions, conversions, loads and stores that the
// AVX2 row loops of the compositing kernels, the dab fills, the mipmap reduction and the rotation share.
// The loops are compiled for AVX2 function by function and taken only at the process's vector level
// (vesk/core/simd.h), so the library still runs on any x86-64 machine; elsewhere the plain loops do all the
// work. Every helper is exact: the vector loops give the same values as the plain ones, bit for bit.
#pragma once

#include "vesk/core/simd.h"

#if VESK_SIMD_AVX2

#include <immintrin.h>

#include "vesk/core/pixel.h"

#include <cstdint>

#define VESK_AVX2 __attribute__((target("avx2")))
#define VESK_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace vesk::lanes_avx2 {

VESK_AVX2_INLINE __m256i Set(uint32_t v)
{
    return _mm256_set1_epi32(int(v));
}

// div255 on 32-bit lanes holding at most 2^24.
VESK_AVX2_INLINE __m256i Div255(__m256i x)
{
    const __m256i x1 = _mm256_add_epi32(x, Set(1));
    return _mm256_srli_epi32(_mm256_add_epi32(x1, _mm256_srli_epi32(x1, 8)), 8);
}

// div65535 on 32-bit lanes holding at most 65535 x 65536 - 1, where x + 1 + ((x + 1) >> 16) still fits.
VESK_AVX2_INLINE __m256i Div65535(__m256i x)
{
    const __m256i x1 = _mm256_add_epi32(x, Set(1));
    return _mm256_srli_epi32(_mm256_add_epi32(x1, _mm256_srli_epi32(x1, 16)), 16);
}

// Unsigned 32-bit lanes to float, rounded (the lanes may exceed the signed range).
VESK_AVX2_INLINE __m256 ToFloat(__m256i x)
{
    const __m256 hi = _mm256_cvtepi32_ps(_mm256_srli_epi32(x, 16));
    const __m256 lo = _mm256_cvtepi32_ps(_mm256_and_si256(x, Set(0xFFFF)));
    return _mm256_add_ps(_mm256_mul_ps(hi, _mm256_set1_ps(65536.0f)), lo);
}

// The truncating quotient n / d for n < 2^32, 0 < d < 2^17 and a quotient below 2^16. The float estimate
// is within one of the quotient; one correction step each way against the exact remainder (taken modulo
// 2^32, where it is small enough to read as a signed number) makes it exact. rd is 1 / d in float.
VESK_AVX2_INLINE __m256i Correct(__m256i q, __m256i n, __m256i d)
{
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, d));
    const __m256i low = _mm256_cmpgt_epi32(_mm256_setzero_si256(), r);
    const __m256i high = _mm256_cmpgt_epi32(r, _mm256_sub_epi32(d, Set(1)));
    return _mm256_sub_epi32(_mm256_add_epi32(q, low), high);
}

VESK_AVX2_INLINE __m256i DivExact(__m256i n, __m256i d, __m256 rd)
{
    return Correct(_mm256_cvttps_epi32(_mm256_mul_ps(ToFloat(n), rd)), n, d);
}

// The same for n < 2^24, which converts to float exactly.
VESK_AVX2_INLINE __m256i DivExactSmall(__m256i n, __m256i d, __m256 rd)
{
    return Correct(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), rd)), n, d);
}

VESK_AVX2_INLINE bool None(__m256i m)
{
    return _mm256_testz_si256(m, m) != 0;
}

VESK_AVX2_INLINE __m256i Select(__m256i a, __m256i b, __m256i takeB)
{
    return _mm256_blendv_epi8(a, b, takeB);
}

// Eight 64-bit pixels as four vectors of one channel each, in 32-bit lanes. The lanes hold the pixels in
// the order 0 1 4 5 2 3 6 7, which the source and coverage loads follow (Order).
struct TChannels
{
    __m256i b, g, r, a;
};

VESK_AVX2_INLINE __m256i Order()
{
    return _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7);
}

VESK_AVX2_INLINE TChannels Load64(const TBpp64* p)
{
    // Within each 128-bit half: group the channels of two pixels, pair the groups of two halves, and
    // widen against zero. No lane crossing.
    const __m256i group = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9,
                                           2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    const __m256i t0 = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), group);
    const __m256i t1 =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4)), group);
    const __m256i bg = _mm256_unpacklo_epi32(t0, t1);
    const __m256i ra = _mm256_unpackhi_epi32(t0, t1);
    const __m256i zero = _mm256_setzero_si256();
    return {_mm256_unpacklo_epi16(bg, zero), _mm256_unpackhi_epi16(bg, zero), _mm256_unpacklo_epi16(ra, zero),
            _mm256_unpackhi_epi16(ra, zero)};
}

VESK_AVX2_INLINE void Store64(TBpp64* p, const TChannels& c)
{
    const __m256i spread = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15, 0, 1, 4, 5,
                                            8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m256i lo = _mm256_shuffle_epi32(_mm256_packus_epi32(c.b, c.g), 0xD8);
    const __m256i hi = _mm256_shuffle_epi32(_mm256_packus_epi32(c.r, c.a), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p),
                        _mm256_shuffle_epi8(_mm256_unpacklo_epi64(lo, hi), spread));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4),
                        _mm256_shuffle_epi8(_mm256_unpackhi_epi64(lo, hi), spread));
}

// x x 65535 without a multiply.
VESK_AVX2_INLINE __m256i Times65535(__m256i x)
{
    return _mm256_sub_epi32(_mm256_slli_epi32(x, 16), x);
}

// div65535(d x (65535 - k) + s x k): the mix onto opaque pixels and the Normal kernel.
VESK_AVX2_INLINE __m256i Mix16(__m256i d, __m256i s, __m256i k, __m256i m)
{
    return Div65535(_mm256_add_epi32(_mm256_mullo_epi32(d, m), _mm256_mullo_epi32(s, k)));
}

VESK_AVX2_INLINE TChannels Choose(const TChannels& a, const TChannels& b, __m256i takeB)
{
    return {Select(a.b, b.b, takeB), Select(a.g, b.g, takeB), Select(a.r, b.r, takeB),
            Select(a.a, b.a, takeB)};
}

// Eight 32-bit pixels as four vectors of one channel each, in 32-bit lanes, in pixel order.
VESK_AVX2_INLINE TChannels Load32(const TBpp32* p)
{
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i low = Set(0xFF);
    return {_mm256_and_si256(x, low), _mm256_and_si256(_mm256_srli_epi32(x, 8), low),
            _mm256_and_si256(_mm256_srli_epi32(x, 16), low), _mm256_srli_epi32(x, 24)};
}

// The pixels of channels that each hold at most 255, packed back into 32-bit words.
VESK_AVX2_INLINE __m256i Pack32(const TChannels& c)
{
    return _mm256_or_si256(_mm256_or_si256(c.b, _mm256_slli_epi32(c.g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(c.r, 16), _mm256_slli_epi32(c.a, 24)));
}

VESK_AVX2_INLINE void Store32(TBpp32* p, __m256i words)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), words);
}

// div255(d x (255 - k) + s x k) for 8-bit d, s and k (m = 255 - k): at most 255 x 255.
VESK_AVX2_INLINE __m256i Mix8(__m256i d, __m256i s, __m256i k, __m256i m)
{
    return Div255(_mm256_add_epi32(_mm256_mullo_epi32(d, m), _mm256_mullo_epi32(s, k)));
}

// The over operator onto 32-bit pixels of alpha 0 < a < 255 with the colour (cb, cg, cr) at weight
// p = w x ac (w the 8-bit coverage, ac the colour's alpha, so p <= 255 x 255): with wA = div255(p) and
// dw = (255 - wA) x a the total is q = p + dw (div255(a x 255) being a), a channel becomes
// (dc x dw + s x p) / q, which is s itself where dc = s since dw + p = q exactly, and the alpha div255(q).
// At most q = wA + 254 x 256 <= 65279 and dc x dw + s x p <= 255 x q < 2^24, so every sum fits and the
// quotient is exact. q is never 0 for a > 0; lanes of other alphas give values the caller selects away (q is
// kept above 0 for them). At p = 0 the result is the pixel itself, at p = 255 x 255 the colour at alpha 255.
VESK_AVX2_INLINE __m256i OverChannel8(__m256i dc, __m256i sc, __m256i dw, __m256i p, __m256i q, __m256 rq)
{
    return DivExactSmall(_mm256_add_epi32(_mm256_mullo_epi32(dc, dw), _mm256_mullo_epi32(sc, p)), q, rq);
}

VESK_AVX2_INLINE __m256i OverPartial32(const TChannels& d, __m256i cb, __m256i cg, __m256i cr, __m256i p)
{
    const __m256i dw = _mm256_mullo_epi32(_mm256_sub_epi32(Set(255), Div255(p)), d.a);
    const __m256i q = _mm256_max_epu32(_mm256_add_epi32(p, dw), Set(1));
    const __m256 rq = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(q));
    return Pack32({OverChannel8(d.b, cb, dw, p, q, rq), OverChannel8(d.g, cg, dw, p, q, rq),
                   OverChannel8(d.r, cr, dw, p, q, rq), Div255(q)});
}

// The over operator onto 64-bit pixels of alpha 0 < a < 65535 at 16-bit coverage v of the colour
// (cb, cg, cr, ca), wA = div65535(v x ca), mw = 65535 - wA: the total n = div65535(a x mw + v x ca), the
// destination weight dw = div65535(a x mw), a channel (dc x dw + s x wA) / n unless it equals the colour's.
// a x mw + v x ca <= 65534 x 65535 + wA + 2^15 < 65535 x 65536 (Div65535's bound) and, as dw + wA <= n,
// dc x dw + s x wA <= 65535 x n, so all fit 32 bits; n >= 1 for a >= 1. Lanes of a = 65535 wrap
// harmlessly and are the caller's to select away.
VESK_AVX2_INLINE __m256i OverChannel16(__m256i dc, __m256i sc, __m256i dw, __m256i wA, __m256i n, __m256 rn)
{
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(dc, dw), _mm256_mullo_epi32(sc, wA));
    return Select(DivExact(x, n, rn), dc, _mm256_cmpeq_epi32(dc, sc));
}

VESK_AVX2_INLINE TChannels OverPartial64(const TChannels& d, __m256i cb, __m256i cg, __m256i cr, __m256i ca,
                                         __m256i v, __m256i wA, __m256i mw)
{
    const __m256i am = _mm256_mullo_epi32(d.a, mw);
    const __m256i dw = Div65535(am);
    const __m256i n = _mm256_max_epu32(Div65535(_mm256_add_epi32(am, _mm256_mullo_epi32(v, ca))), Set(1));
    const __m256 rn = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(n));
    return {OverChannel16(d.b, cb, dw, wA, n, rn), OverChannel16(d.g, cg, dw, wA, n, rn),
            OverChannel16(d.r, cr, dw, wA, n, rn), n};
}

// floor(u x c / 65535) in 16-bit lanes. With u x c = 65536 h + l = 65535 h + (h + l), where h <= 65534 and
// h + l < 2 x 65535 (as u x c <= 65535 x 65535), the quotient is h plus one exactly where h + l reaches
// 65535, which the saturating sum shows.
VESK_AVX2_INLINE __m256i MulDiv65535(__m256i u, __m256i c)
{
    const __m256i h = _mm256_mulhi_epu16(u, c);
    const __m256i l = _mm256_mullo_epi16(u, c);
    return _mm256_sub_epi16(h, _mm256_cmpeq_epi16(_mm256_adds_epu16(h, l), _mm256_set1_epi16(-1)));
}

// div65535(d x (65535 - k) + s x k) in 16-bit lanes, which is the floor there. From the smaller of d and s
// toward the larger: 65535 d + k (s - d) where s >= d, and 65535 s + (65535 - k)(d - s) where s < d, so
// the mean is the smaller plus MulDiv65535 of the difference and k or its complement ~k.
VESK_AVX2_INLINE __m256i MixWords(__m256i d, __m256i s, __m256i k)
{
    const __m256i lo = _mm256_min_epu16(d, s);
    const __m256i flip = _mm256_cmpeq_epi16(lo, s);
    return _mm256_add_epi16(
        lo, MulDiv65535(_mm256_sub_epi16(_mm256_max_epu16(d, s), lo), _mm256_xor_si256(k, flip)));
}

// The alpha words of four 64-bit pixels.
VESK_AVX2_INLINE __m256i AlphaWords()
{
    return _mm256_set1_epi64x(int64_t(0xFFFF000000000000ull));
}

// All-ones over the 64-bit pixels whose alpha is 0.
VESK_AVX2_INLINE __m256i ClearPixels(__m256i d)
{
    return _mm256_cmpeq_epi64(_mm256_and_si256(d, AlphaWords()), _mm256_setzero_si256());
}

// Four 64-bit pixels as they lie in memory: a 16-bit word per channel.
VESK_AVX2_INLINE __m256i LoadWords(const TBpp64* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VESK_AVX2_INLINE void StoreWords(TBpp64* p, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}

VESK_AVX2_INLINE __m256 AsPs(__m256i x)
{
    return _mm256_castsi256_ps(x);
}

VESK_AVX2_INLINE __m256i AsInt(__m256 x)
{
    return _mm256_castps_si256(x);
}

// Eight 64-bit pixels as two memory-order vectors (pixels 0-3 and 4-7), split into channels only for the
// division of the over operator: per-pixel values in 32-bit lanes in the order of Order().

// The channel differences s - d of the pixels (0-3 in s0, d0; 4-7 in s1, d1) in Load64 order, with the
// alphas of both: the low words of each 32-bit lane are b and r, the high words g and a, and one shuffle
// per channel picks them from both vectors.
struct TDiffs
{
    __m256i b, g, r, sa, da;
};

VESK_AVX2_INLINE TDiffs Diffs(__m256i s0, __m256i s1, __m256i d0, __m256i d1)
{
    const __m256i low = Set(0xFFFF);
    const __m256 br0 = AsPs(_mm256_sub_epi32(_mm256_and_si256(s0, low), _mm256_and_si256(d0, low)));
    const __m256 br1 = AsPs(_mm256_sub_epi32(_mm256_and_si256(s1, low), _mm256_and_si256(d1, low)));
    const __m256i gs0 = _mm256_srli_epi32(s0, 16);
    const __m256i gs1 = _mm256_srli_epi32(s1, 16);
    const __m256 gd0 = AsPs(_mm256_srli_epi32(d0, 16));
    const __m256 gd1 = AsPs(_mm256_srli_epi32(d1, 16));
    const __m256 g0 = AsPs(_mm256_sub_epi32(gs0, AsInt(gd0)));
    const __m256 g1 = AsPs(_mm256_sub_epi32(gs1, AsInt(gd1)));
    return {AsInt(_mm256_shuffle_ps(br0, br1, 0x88)), AsInt(_mm256_shuffle_ps(g0, g1, 0x88)),
            AsInt(_mm256_shuffle_ps(br0, br1, 0xDD)), AsInt(_mm256_shuffle_ps(AsPs(gs0), AsPs(gs1), 0xDD)),
            AsInt(_mm256_shuffle_ps(gd0, gd1, 0xDD))};
}

// The pixels d plus the channel steps c (Load64 order, any sign), each sum taken modulo 2^16.
VESK_AVX2_INLINE void AddSteps(const TChannels& c, __m256i& p0, __m256i& p1)
{
    const __m256i g = _mm256_slli_epi32(c.g, 16);
    const __m256i a = _mm256_slli_epi32(c.a, 16);
    p0 = _mm256_add_epi16(
        p0, _mm256_blend_epi16(_mm256_unpacklo_epi32(c.b, c.r), _mm256_unpacklo_epi32(g, a), 0xAA));
    p1 = _mm256_add_epi16(
        p1, _mm256_blend_epi16(_mm256_unpackhi_epi32(c.b, c.r), _mm256_unpackhi_epi32(g, a), 0xAA));
}

// The step of a source-over channel from dc to (dc x w + sc x e) / n, truncated, with n = w + e: it is
// floor(t / n) for t = (sc - dc) x e = diff x e, computed from f, the rounded e / n of the pixel. Since
// |t / n| < 2^16, the product diff x f, two roundings, lies within 2^16 x 2^-23 < 0.01 of t / n, and t / n
// lies in [g, g + 1 - 1 / n] for g = floor(t / n); rounded to nearest (the default mode, which nothing here
// changes) it is g or g + 1. The remainder t - g' x n, exact modulo 2^32 and within [-n, n), is negative
// just for g' = g + 1.
VESK_AVX2_INLINE __m256i OverStep(__m256i diff, __m256i e, __m256i n, __m256 f)
{
    const __m256i g = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(diff), f));
    const __m256i r = _mm256_sub_epi32(_mm256_mullo_epi32(diff, e), _mm256_mullo_epi32(g, n));
    return _mm256_add_epi32(g, _mm256_srai_epi32(r, 31));
}

// The over operator of partly transparent destinations at coverage e, as steps from the destination
// pixels (the alpha's step takes it to n). The same lanes give the mix onto opaque pixels (w = 65535 - e,
// n = 65535), the source at e = 65535 and the pixel itself at e = 0; only transparent destinations need
// their own case. n >= 1 wherever the destination alpha is not 0; lanes of alpha 0 and coverage 0 divide
// by 1, not by 0 (they are the caller's to select away).
VESK_AVX2_INLINE TChannels OverSteps(const TDiffs& c, __m256i e)
{
    const __m256i w = Div65535(_mm256_mullo_epi32(c.da, _mm256_sub_epi32(Set(65535), e)));
    const __m256i n = _mm256_max_epi32(_mm256_add_epi32(w, e), Set(1));
    const __m256 f = _mm256_div_ps(_mm256_cvtepi32_ps(e), _mm256_cvtepi32_ps(n));
    return {OverStep(c.b, e, n, f), OverStep(c.g, e, n, f), OverStep(c.r, e, n, f),
            _mm256_sub_epi32(n, c.da)};
}

// Channels of at most 255 packed into 32-bit pixels: two packs to bytes, grouped by channel within each
// half, and one shuffle into pixel order, two instructions fewer than shifting each channel into place.
VESK_AVX2_INLINE __m256i PackBytes32(const TChannels& c)
{
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(c.b, c.g), _mm256_packus_epi32(c.r, c.a));
    const __m256i interleave = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                                12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    return _mm256_shuffle_epi8(bytes, interleave);
}

// The mask step of NMaskStep on eight coverages c (8-bit, or 16-bit with k16) under mask values m, in
// 32-bit lanes; kMode 0 mix, 1 subtract the inverse, 2 multiply, any other leaves c. l is the mask opacity
// clamped to 0 to 255. Bounds: m x c and l x o + (255 - l) x c are at most 255 x 65535 < 2^24, Div255's
// range on 8-bit coverages; on 16-bit ones 257 times them is at most 65535^2, within Div65535's; the
// subtracted inverse is at most 255 x 257 = 65535, so c - r stays within signed lanes.
template <bool k16> VESK_AVX2_INLINE __m256i MaskScale(__m256i x)
{
    if constexpr (k16)
        return Div65535(_mm256_add_epi32(_mm256_slli_epi32(x, 8), x));
    else
        return Div255(x);
}

template <int kMode, bool k16> VESK_AVX2_INLINE __m256i MaskStep(__m256i m, __m256i c, uint32_t l)
{
    if constexpr (kMode == 2) {
        const __m256i o = MaskScale<k16>(_mm256_mullo_epi32(m, c));
        return l == 255 ? o : MaskScale<k16>(_mm256_mullo_epi32(Set(l), o));
    } else if constexpr (kMode == 1) {
        __m256i r = _mm256_sub_epi32(Set(255), m);
        if (l != 255) r = Div255(_mm256_mullo_epi32(Set(l), r));
        if constexpr (k16) r = _mm256_or_si256(_mm256_slli_epi32(r, 8), r);
        return _mm256_max_epi32(_mm256_sub_epi32(c, r), _mm256_setzero_si256());
    } else if constexpr (kMode == 0) {
        const __m256i o = MaskScale<k16>(_mm256_mullo_epi32(m, c));
        return MaskScale<k16>(
            _mm256_add_epi32(_mm256_mullo_epi32(Set(l), o), _mm256_mullo_epi32(Set(255 - l), c)));
    } else {
        return c;
    }
}

// The next eight values of a walked mask row (TBltMaskRow) in 32-bit lanes permuted by order: read in place
// when they lie in one stretch of the row, gathered one by one where the run wraps around the row end.
template <class TRow> VESK_AVX2_INLINE __m256i MaskLanes(TRow& row, __m256i order)
{
    const TBpp8* p = row.Take(8);
    TBpp8 gathered[8];
    if (!p) {
        for (int k = 0; k < 8; ++k)
            gathered[k] = TBpp8(row.Next());
        p = gathered;
    }
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    return _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(bytes), order);
}

// 2 / ra lowered by 2^-20, rounded once: the divisor's factor of DivBelow65536.
VESK_AVX2_INLINE __m256 TwiceReciprocal(__m256i ra)
{
    return _mm256_div_ps(_mm256_set1_ps(2.0f - 1.0f / 524288.0f), _mm256_cvtepi32_ps(ra));
}

// floor(n / ra) for n < 2^32, 1 <= ra < 2^16 and a quotient q below 2^16 (ra1 = ra - 1, r2 from
// TwiceReciprocal, shared by the lanes' channels). The estimate (float(n >> 1) + 0.5) x r2 is
// (2 (n >> 1) + 1) / ra, which lies between n / ra and (n + 1) / ra <= q + 1, times (1 - 2^-20) and four
// roundings of at most 2^-24 each (the conversion, the sum, the quotient of r2 and the product): a factor
// between 1 - 21 x 2^-24 and 1 - 10 x 2^-24. So the estimate lies below q + 1, and above q - 1 as
// n / ra < 2^16; its integer part is q or q - 1, and one step up against the exact remainder (below 2 ra)
// makes it q.
VESK_AVX2_INLINE __m256i DivBelow65536(__m256i n, __m256i ra, __m256i ra1, __m256 r2)
{
    const __m256 t = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(n, 1)), _mm256_set1_ps(0.5f));
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(t, r2));
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(_mm256_sub_epi32(n, _mm256_mullo_epi32(q, ra)), ra1));
}

} // namespace vesk::lanes_avx2

#endif
