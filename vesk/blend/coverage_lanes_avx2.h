// AVX2 pieces of the roads that lay the request colour at a coverage onto 32- and 64-bit rows: the kernels
// of 8- and 16-bit sources and the dab fills. Exact like the rest of lanes_avx2.h: every value is the plain
// loops'.
#pragma once

#include "vesk/blend/lanes_avx2.h"

#if VESK_SIMD_AVX2

#include "vesk/blend/blt_info.h"

#include <type_traits>

namespace vesk::lanes_avx2 {

// The mask opacity as the mask step takes it, 0 to 255.
inline uint32_t MaskLevel(int strength)
{
    return strength < 0 ? 0u : strength > 255 ? 255u : uint32_t(strength);
}

// road(std::integral_constant<int, kMode>()) for the row's mask mode: 0, 1 or 2 stepped in the lanes, -1
// without a mask or for a mode the mask step does not know (it leaves the coverage).
template <class D, class F> int ForMaskMode(const CBltInfo<D>* info, F&& road)
{
    switch (info->mask ? info->maskMode : -1) {
    case 0:
        return road(std::integral_constant<int, 0>());
    case 1:
        return road(std::integral_constant<int, 1>());
    case 2:
        return road(std::integral_constant<int, 2>());
    default:
        return road(std::integral_constant<int, -1>());
    }
}

// A 16-bit coverage v through the mask step of kMode (mask values m at strength level; none for kMode < 0)
// and the opacity op on the 16-bit scale (kWide) or the 8-bit one, in the order maskFirst says.
// v x op stays within 65535^2, or 65535 x 255 < 2^24.
template <int kMode, bool kWide>
VESK_AVX2_INLINE __m256i ShapeCover16(__m256i v, __m256i m, uint32_t op, bool maskFirst, uint32_t level)
{
    if (kMode >= 0 && maskFirst) v = MaskStep<kMode, true>(m, v, level);
    if constexpr (kWide) {
        if (op != 65535) v = Div65535(_mm256_mullo_epi32(v, Set(op)));
    } else {
        if (op != 255) v = Div255(_mm256_mullo_epi32(v, Set(op)));
    }
    if (kMode >= 0 && !maskFirst) v = MaskStep<kMode, true>(m, v, level);
    return v;
}

// The next eight mask values of a block at index i in the lanes of order: in place from run when the
// vector part of the row lies in one stretch of the mask row (taken whole ahead of the loop), else walked.
// kInOrder: the lanes are in pixel order, so the values need no permute.
template <bool kInOrder = false>
VESK_AVX2_INLINE __m256i BlockMask(TBltMaskRow<>& mask, const TBpp8* run, int i, __m256i order)
{
    if (!run) return MaskLanes(mask, order);
    const __m256i lanes = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(run + i)));
    return kInOrder ? lanes : _mm256_permutevar8x32_epi32(lanes, order);
}

// The two 32-bit words of eight 64-bit pixels, blue-green and red-alpha, in the lane order of Order(): two
// shuffles for the load and two unpacks for the store, where Load64 and Store64 take eight shuffles and
// packs each. A channel is the low or high half of its word, and selects work on the words.
struct TWords64
{
    __m256i bg, ra;
};

VESK_AVX2_INLINE TWords64 LoadWords64(const TBpp64* p)
{
    const __m256 x = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    const __m256 y = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4)));
    return {_mm256_castps_si256(_mm256_shuffle_ps(x, y, 0x88)),
            _mm256_castps_si256(_mm256_shuffle_ps(x, y, 0xDD))};
}

VESK_AVX2_INLINE void StoreWords64(TBpp64* p, const TWords64& w)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_unpacklo_epi32(w.bg, w.ra));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 4), _mm256_unpackhi_epi32(w.bg, w.ra));
}

VESK_AVX2_INLINE __m256i Low16(__m256i w)
{
    return _mm256_and_si256(w, Set(0xFFFF));
}

VESK_AVX2_INLINE __m256i High16(__m256i w)
{
    return _mm256_srli_epi32(w, 16);
}

// A word of two channels that each hold at most 65535.
VESK_AVX2_INLINE __m256i Join16(__m256i low, __m256i high)
{
    return _mm256_or_si256(low, _mm256_slli_epi32(high, 16));
}

VESK_AVX2_INLINE TWords64 ChooseWords(const TWords64& a, const TWords64& b, __m256i takeB)
{
    return {Select(a.bg, b.bg, takeB), Select(a.ra, b.ra, takeB)};
}

// One channel of the over operator of an opaque colour (alpha 65535, so wA = v) onto a 64-bit pixel of
// alpha a >= 1 at coverage v. With dw = div65535(a x (65535 - v)) the new alpha is n = dw + v exactly
// (div65535 takes whole multiples of 65535 out exactly below 65535^2), so the channel
// (dc x dw + s x v) / n is s + (dc - s) x dw / n, and one equal to the colour's comes out as itself without
// a test. The float estimate sBias + (dc - s) x fw, with sBias = s + 1/32 and fw = dw / n in float, is off
// s + 1/32 + (dc - s) x dw / n by less than 2 x 2^-24 x 65535 + 2^-9 < 1/32 (the quotient fw and the
// product of at most 65535 rounded once each, the sum below 65536 once), so it lies above the quotient by
// less than 1/16 and truncates to the floor or one above; the sign of the remainder (dc - s) x dw - (q - s) x
// n, at most n in size, takes the one back. At a = 65535 (dw = 65535 - v, n = 65535) this is the opaque mix.
VESK_AVX2_INLINE __m256i OverOpaqueChannel16(__m256i dc, __m256i s, __m256 sBias, __m256i dw, __m256 fw,
                                             __m256i n)
{
    const __m256i diff = _mm256_sub_epi32(dc, s);
    const __m256i q = _mm256_cvttps_epi32(_mm256_add_ps(sBias, _mm256_mul_ps(_mm256_cvtepi32_ps(diff), fw)));
    const __m256i r =
        _mm256_sub_epi32(_mm256_mullo_epi32(diff, dw), _mm256_mullo_epi32(_mm256_sub_epi32(q, s), n));
    return _mm256_add_epi32(q, _mm256_srai_epi32(r, 31));
}

// The per-row values of the 64-bit NormalDA roads: the colour's channels, its words at alpha 0 and, for
// the opaque colour's over operator, its channels plus 1/32 in float.
struct TColour64
{
    __m256i b, g, r, a, bg, rOnly;
    __m256 bBias, gBias, rBias;
};

VESK_AVX2_INLINE TColour64 Colour64(const TBpp64& c)
{
    return {Set(c.b),
            Set(c.g),
            Set(c.r),
            Set(c.a),
            Set(c.b | uint32_t(c.g) << 16),
            Set(c.r),
            _mm256_set1_ps(float(c.b) + 0.03125f),
            _mm256_set1_ps(float(c.g) + 0.03125f),
            _mm256_set1_ps(float(c.r) + 0.03125f)};
}

// Eight pixels of NormalDA onto 64-bit pixels at coverage v (in the lanes of Order()) and weight wA, v x ac
// on the 16-bit scale (Weight64), exact to the plain loops: a transparent pixel takes the colour at alpha
// wA, a block of opaque ones the mix at weight wA (the colour at full coverage of an opaque colour, the
// pixel at wA = 0), the others the over operator (OverOpaqueChannel16 for an opaque colour, kOpaque; else
// OverPartial64 beside the mix for opaque lanes). The caller's sZero lanes (LeftLanes) keep the pixel.
template <bool kOpaque>
VESK_AVX2_INLINE void NormalDABlock64(TBpp64* p, const TColour64& c, __m256i v, __m256i wA, __m256i sZero,
                                      int sZeroBits)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(65535);
    const TWords64 d = LoadWords64(p);
    const __m256i a = High16(d.ra);
    const __m256i daZero = _mm256_cmpeq_epi32(a, zero);
    const int daZeroBits = _mm256_movemask_epi8(daZero);
    TWords64 r;
    if (daZeroBits == -1) {
        r = {c.bg, _mm256_or_si256(c.rOnly, _mm256_slli_epi32(wA, 16))};
    } else {
        const __m256i db = Low16(d.bg), dg = High16(d.bg), dr = Low16(d.ra);
        const __m256i daFull = _mm256_cmpeq_epi32(a, full);
        const int daFullBits = _mm256_movemask_epi8(daFull);
        if (daFullBits == -1 || !kOpaque) {
            const __m256i mw = _mm256_sub_epi32(full, wA);
            if (daFullBits)
                r = {Join16(Mix16(db, c.b, wA, mw), Mix16(dg, c.g, wA, mw)),
                     _mm256_or_si256(Mix16(dr, c.r, wA, mw), Set(0xFFFF0000u))};
            if (!kOpaque && daFullBits != -1) {
                const TChannels o = OverPartial64({db, dg, dr, a}, c.b, c.g, c.r, c.a, v, wA, mw);
                const TWords64 over = {Join16(o.b, o.g), Join16(o.r, o.a)};
                r = daFullBits ? ChooseWords(over, r, daFull) : over;
            }
        } else {
            // Lanes of alpha 0 (selected away below) get n = v, kept above 0.
            const __m256i dw = Div65535(_mm256_mullo_epi32(a, _mm256_sub_epi32(full, v)));
            const __m256i n = _mm256_max_epi32(_mm256_add_epi32(dw, v), Set(1));
            const __m256 fw = _mm256_div_ps(_mm256_cvtepi32_ps(dw), _mm256_cvtepi32_ps(n));
            r = {Join16(OverOpaqueChannel16(db, c.b, c.bBias, dw, fw, n),
                        OverOpaqueChannel16(dg, c.g, c.gBias, dw, fw, n)),
                 Join16(OverOpaqueChannel16(dr, c.r, c.rBias, dw, fw, n), n)};
        }
        if (daZeroBits)
            r = ChooseWords(r, {c.bg, _mm256_or_si256(c.rOnly, _mm256_slli_epi32(wA, 16))}, daZero);
    }
    if (sZeroBits) r = ChooseWords(r, d, sZero);
    StoreWords64(p, r);
}

// The dab fills' form: an opaque colour, whose weight is the coverage itself; the caller's sZero lanes
// are left.
template <bool kOpaque>
VESK_AVX2_INLINE void NormalDABlock64(TBpp64* p, const TColour64& c, __m256i v, __m256i sZero, int sZeroBits)
{
    static_assert(kOpaque, "a translucent colour needs its weights");
    NormalDABlock64<true>(p, c, v, v, sZero, sZeroBits);
}

// The weights of the coverages v for the colour of c: v x ac on the 16-bit scale, v itself for an opaque
// colour.
template <bool kOpaque> VESK_AVX2_INLINE __m256i Weight64(__m256i v, const TColour64& c)
{
    if constexpr (kOpaque)
        return v;
    else
        return Div65535(_mm256_mullo_epi32(v, c.a));
}

// The lanes that a coverage road leaves: a zero source value (sZero), or no weight wA, which the plain
// loops skip whatever the pixel.
VESK_AVX2_INLINE __m256i LeftLanes(__m256i sZero, __m256i wA)
{
    return _mm256_or_si256(sZero, _mm256_cmpeq_epi32(wA, _mm256_setzero_si256()));
}

// The colour's channels (rgb) at the alphas w, for transparent pixels; made only where a block has them.
VESK_AVX2_INLINE __m256i Bare32(__m256i rgb, __m256i w)
{
    return _mm256_or_si256(rgb, _mm256_slli_epi32(w, 24));
}

// One channel of the over operator of an opaque colour (alpha 255) onto a 32-bit pixel of alpha a >= 1 at
// the 8-bit weight w. With p = 255 w and dw = (255 - w) x a the total is q = dw + p exactly, so the
// channel (dc x dw + s x p) / q is s + (dc - s) x dw / q, and one equal to the colour's comes out as itself
// without a test. The float estimate sBias + (dc - s) x fw, with sBias = s + 2^-10 and fw = dw / q in
// float, is off s + 2^-10 + (dc - s) x dw / q by less than 2 x 2^-24 x 255 + 2^-16 < 2^-10 (the quotient fw
// and the product rounded once each, the sum below 256 once), so it truncates to the floor or one above;
// one above shows as (t - s) x q > (dc - s) x dw (both below 2^24 in size) and is taken back. At a = 255
// (q = 65025) this is the opaque mix div255(dc x (255 - w) + s x w).
VESK_AVX2_INLINE __m256i OverOpaqueChannel8(__m256i dc, __m256i s, __m256 sBias, __m256i dw, __m256 fw,
                                            __m256i q)
{
    const __m256i diff = _mm256_sub_epi32(dc, s);
    const __m256i t = _mm256_cvttps_epi32(_mm256_add_ps(sBias, _mm256_mul_ps(_mm256_cvtepi32_ps(diff), fw)));
    const __m256i above =
        _mm256_cmpgt_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(t, s), q), _mm256_mullo_epi32(diff, dw));
    return _mm256_add_epi32(t, above);
}

// The colour's channels plus 2^-10 in float, for OverOpaqueChannel8.
struct TBias32
{
    __m256 b, g, r;
};

VESK_AVX2_INLINE TBias32 Bias32(const TBpp32& c)
{
    const float bias = 1.0f / 1024;
    return {_mm256_set1_ps(float(c.b) + bias), _mm256_set1_ps(float(c.g) + bias),
            _mm256_set1_ps(float(c.r) + bias)};
}

// The over operator of an opaque colour onto eight 32-bit pixels of alpha a >= 1 at the 8-bit weights w,
// new alpha div255(q). Lanes of alpha 0 (the caller's to select away) get q = p, kept above 0.
VESK_AVX2_INLINE __m256i OverOpaque32(const TChannels& d, __m256i cb, __m256i cg, __m256i cr,
                                      const TBias32& bias, __m256i w)
{
    const __m256i dw = _mm256_mullo_epi32(_mm256_sub_epi32(Set(255), w), d.a);
    const __m256i p = _mm256_sub_epi32(_mm256_slli_epi32(w, 8), w);
    const __m256i q = _mm256_max_epi32(_mm256_add_epi32(dw, p), Set(1));
    const __m256 fw = _mm256_div_ps(_mm256_cvtepi32_ps(dw), _mm256_cvtepi32_ps(q));
    return PackBytes32({OverOpaqueChannel8(d.b, cb, bias.b, dw, fw, q),
                        OverOpaqueChannel8(d.g, cg, bias.g, dw, fw, q),
                        OverOpaqueChannel8(d.r, cr, bias.r, dw, fw, q), Div255(q)});
}

// The per-row values of the 32-bit NormalDA roads: the colour's channels, its colour word and, for the
// opaque colour's over operator, its channels plus 2^-10 in float.
struct TColour32
{
    __m256i b, g, r, a, rgb;
    TBias32 bias;
};

VESK_AVX2_INLINE TColour32 Colour32(const TBpp32& c)
{
    return {Set(c.b), Set(c.g), Set(c.r), Set(c.a), Set(c.Word() & 0xFFFFFFu), Bias32(c)};
}

// Eight pixels of NormalDA onto 32-bit pixels at the 8-bit weight w and k, the caller's w scaled by the
// colour's alpha (w itself for an opaque colour): a transparent pixel takes the colour at alpha k (k = 0
// leaves it), a block of opaque ones the mix at weight k, the others the over operator (OverOpaque32 for an
// opaque colour, kOpaque; else OverPartial32 at p = w x ac beside the mix for opaque lanes). A zero source
// value (sZero) leaves the pixel.
template <bool kOpaque>
VESK_AVX2_INLINE void NormalDABlock32(TBpp32* p, const TColour32& c, __m256i w, __m256i k, __m256i sZero,
                                      int sZeroBits)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(255);
    const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const TChannels d = Load32(p);
    const __m256i daZero = _mm256_cmpeq_epi32(d.a, zero);
    const int daZeroBits = _mm256_movemask_epi8(daZero);
    __m256i r;
    if (daZeroBits == -1) {
        // A zero source value has k = 0 too, so the lanes without weight are all the lanes to leave.
        r = Bare32(c.rgb, k);
        sZero = _mm256_cmpeq_epi32(k, zero);
        sZeroBits = _mm256_movemask_epi8(sZero);
    } else {
        const __m256i daFull = _mm256_cmpeq_epi32(d.a, full);
        const int daFullBits = _mm256_movemask_epi8(daFull);
        if (daFullBits == -1 || (daFullBits && !kOpaque)) {
            const __m256i mk = _mm256_sub_epi32(full, k);
            r = PackBytes32({Mix8(d.b, c.b, k, mk), Mix8(d.g, c.g, k, mk), Mix8(d.r, c.r, k, mk), full});
        }
        if (kOpaque && daFullBits != -1) {
            r = OverOpaque32(d, c.b, c.g, c.r, c.bias, w);
        } else if (daFullBits != -1) {
            const __m256i over = OverPartial32(d, c.b, c.g, c.r, _mm256_mullo_epi32(w, c.a));
            r = daFullBits ? Select(over, r, daFull) : over;
        }
        if (daZeroBits) r = Select(r, Bare32(c.rgb, k), daZero);
    }
    // A transparent pixel without weight stays as it was.
    if (daZeroBits && daZeroBits != -1) {
        sZero = _mm256_or_si256(sZero, _mm256_and_si256(daZero, _mm256_cmpeq_epi32(k, zero)));
        sZeroBits = _mm256_movemask_epi8(sZero);
    }
    if (sZeroBits) r = Select(r, words, sZero);
    Store32(p, r);
}

} // namespace vesk::lanes_avx2

#endif
