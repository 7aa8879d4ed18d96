// Kernels of 64-bit colour sources onto the colour types, 64-bit and 32-bit pixels.
#include "vesk/blend/blt64.h"

#include "vesk/blend/blt64_internal.h"
#include "vesk/blend/mode_lanes_avx2_internal.h"
#include "vesk/color/color_convert.h"
#include "vesk/image/image8.h"

#include <algorithm>

namespace vesk {

using namespace blt64_internal;

namespace {

// The 16-bit coverage of source alpha e at row pixel i onto 64-bit pixels (16-bit opacity).
inline uint32_t Coverage64(const CBltInfo<TBpp64>* info, int i, uint32_t e, uint32_t op)
{
    if (info->maskFirst) e = NBltMask16(info, i, e);
    if (op != kFull16) e = uint32_t(div65535_64(uint64_t(e) * op));
    if (!info->maskFirst) e = NBltMask16(info, i, e);
    return e;
}

inline void ToTable(TBpp64& p, const uint64_t* t)
{
    p.b = uint16_t(t[p.b]);
    p.g = uint16_t(t[p.g]);
    p.r = uint16_t(t[p.r]);
}

inline void ToTable(TBpp32& p, const uint8_t* t)
{
    p.b = t[p.b];
    p.g = t[p.g];
    p.r = t[p.r];
}

inline TBpp32 Narrow(const TBpp64& s, uint8_t a)
{
    return TBpp32(uint8_t(s.b >> 8), uint8_t(s.g >> 8), uint8_t(s.r >> 8), a);
}

// Destination colour mixed with the source at 16-bit weight e, alpha kept; 0 < e < 65535.
inline void MixKeep(TBpp64& d, const TBpp64& s, uint64_t e, const CBlendTable* gamma)
{
    const uint64_t m = kFull16 - e;
    if (gamma) {
        const uint64_t* to = gamma->toLinear16;
        const uint64_t* from = gamma->fromLinear16;
        d.b = uint16_t(from[div65535_64(to[d.b] * m + to[s.b] * e)]);
        d.g = uint16_t(from[div65535_64(to[d.g] * m + to[s.g] * e)]);
        d.r = uint16_t(from[div65535_64(to[d.r] * m + to[s.r] * e)]);
    } else {
        d.b = uint16_t(div65535_64(d.b * m + s.b * e));
        d.g = uint16_t(div65535_64(d.g * m + s.g * e));
        d.r = uint16_t(div65535_64(d.r * m + s.r * e));
    }
}

// The same onto 8-bit channels with the narrowed source at weight c; 0 < c.
inline void MixKeep(TBpp32& d, const TBpp32& s, uint32_t c, const CBlendTable* gamma)
{
    const uint32_t m = 255 - c;
    if (gamma) {
        const uint8_t* to = gamma->toLinear8;
        const uint8_t* from = gamma->fromLinear8;
        d.b = from[div255(to[d.b] * m + to[s.b] * c)];
        d.g = from[div255(to[d.g] * m + to[s.g] * c)];
        d.r = from[div255(to[d.r] * m + to[s.r] * c)];
    } else {
        d.b = uint8_t(div255(d.b * m + s.b * c));
        d.g = uint8_t(div255(d.g * m + s.g * c));
        d.r = uint8_t(div255(d.r * m + s.r * c));
    }
}

// Source over destination with coverage e; the source alpha is not 0.
inline void NormalDAPixel(TBpp64& d, const TBpp64& s, uint64_t e, const CBlendTable* gamma)
{
    const uint64_t a = d.a;
    if (a == 0) {
        // Takes the colour even where the coverage has become 0.
        d = TBpp64(s.b, s.g, s.r, uint16_t(e));
        return;
    }
    if (e == kFull16) {
        d = TBpp64(s.b, s.g, s.r, uint16_t(kFull16));
        return;
    }
    // No weight: only the gamma round trip could still move the pixel.
    if (e == 0) return;
    if (a == kFull16) {
        MixKeep(d, s, e, gamma);
        return;
    }
    const uint64_t n = div65535_64(kFull16 * a + kFull16 * e - a * e);
    const uint64_t w = div65535_64(a * (kFull16 - e));
    // n = w + e, so the quotients stay within 16 bits.
    auto channel = [&](uint16_t& dc, uint16_t sc) {
        if (dc == sc) return;
        if (gamma)
            dc = uint16_t(gamma->fromLinear16[(gamma->toLinear16[dc] * w + gamma->toLinear16[sc] * e) / n]);
        else
            dc = uint16_t((dc * w + sc * e) / n);
    };
    channel(d.b, s.b);
    channel(d.g, s.g);
    channel(d.r, s.r);
    d.a = uint16_t(n);
}

inline void NormalDAPixel(TBpp32& d, const TBpp64& s, uint32_t e, const CBlendTable* gamma)
{
    const uint32_t c = e >> 8;
    const uint32_t a = d.a;
    if (a == 0) {
        d = Narrow(s, uint8_t(c));
        return;
    }
    if (e == kFull16) {
        d = Narrow(s, 255);
        return;
    }
    if (c == 0) return;
    const TBpp32 n = Narrow(s, 255);
    if (a == 255) {
        MixKeep(d, n, c, gamma);
        return;
    }
    const uint64_t o = 255 * c;
    const uint64_t W = 255 * a + o - c * a;
    const uint64_t w = (255 - c) * a;
    auto channel = [&](uint8_t& dc, uint8_t sc) {
        if (dc == sc) return;
        if (gamma)
            dc = gamma->fromLinear8[(gamma->toLinear8[dc] * w + gamma->toLinear8[sc] * o) / W];
        else
            dc = uint8_t((dc * w + sc * o) / W);
    };
    channel(d.b, n.b);
    channel(d.g, n.g);
    channel(d.r, n.r);
    d.a = uint8_t(div255_64(W));
}

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// The loop keeps eight pixels as they lie in memory, two vectors of four 64-bit pixels, and splits them into
// channels only for the division of the general case. Per-pixel quantities live in 32-bit lanes in the
// Load64 order 0 1 4 5 2 3 6 7, so that the coverage and the mask lanes are shared with that layout.

// The alphas of pixels 0-3 (p0) and 4-7 (p1) in Load64 order.
VESK_AVX2_INLINE __m256i Alphas(__m256i p0, __m256i p1)
{
    return AsInt(_mm256_shuffle_ps(AsPs(_mm256_srli_epi64(p0, 48)), AsPs(_mm256_srli_epi64(p1, 48)), 0x88));
}

// Onto transparent pixels d: the source pixel s at alpha e, but the destination where the source alpha is
// 0. kPlain: the coverage is the source alpha, which stays; else the alpha word of pixels 0-3 (kHigh false)
// or 4-7 of s becomes that pixel's lane of e (Load64 order, at most 65535).
template <bool kPlain, bool kHigh> VESK_AVX2_INLINE __m256i OntoClear(__m256i s, __m256i d, __m256i e)
{
    __m256i c = s;
    if constexpr (!kPlain) {
        const __m256i h = _mm256_slli_epi32(e, 16);
        c = _mm256_blend_epi16(s, kHigh ? _mm256_unpackhi_epi32(h, h) : _mm256_unpacklo_epi32(h, h), 0x88);
    }
    const __m256i empty = ClearPixels(s);
    return Select(c, d, empty);
}

// Each pixel's coverage in its three colour words, from e in Load64 order: pixels 0-3 (kHigh false) or 4-7.
// The alpha word gets 0, which keeps the destination alpha under MixWords.
template <bool kHigh> VESK_AVX2_INLINE __m256i SpreadWords(__m256i e)
{
    const char o = kHigh ? 8 : 0;
    const char z = -128;
    return _mm256_shuffle_epi8(e, _mm256_setr_epi8(o, o + 1, o, o + 1, o, o + 1, z, z, o + 4, o + 5, o + 4,
                                                   o + 5, o + 4, o + 5, z, z, o, o + 1, o, o + 1, o, o + 1, z,
                                                   z, o + 4, o + 5, o + 4, o + 5, o + 4, o + 5, z, z));
}

// The same with the coverage the source alpha.
VESK_AVX2_INLINE __m256i SpreadAlpha(__m256i p)
{
    const char z = -128;
    return _mm256_shuffle_epi8(p, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z, 6, 7,
                                                   6, 7, 6, 7, z, z, 14, 15, 14, 15, 14, 15, z, z));
}

// The coverage of a block of eight pixels: the source alpha itself (kPlain: no mask, full opacity), or the
// alpha through the opacity step and the mask step of kMode (3: none, for no mask or a mode without a step)
// in the order maskFirst says. Mask values come from the walked mask row, which every block moves on.
template <int kMode> struct TCover64
{
    static constexpr bool kPlain = kMode < 0;
    TBltMaskRow<> mask;
    uint32_t level;
    uint32_t op;
    bool maskFirst;

    explicit TCover64(const CBltInfo<TBpp64>* info)
        : mask(info, 0), level(uint32_t(std::clamp(info->maskOpacity, 0, 255))), op(info->opacity),
          maskFirst(info->maskFirst)
    {
    }

    // e x op <= 65535 x 65535, within Div65535's range.
    VESK_AVX2_INLINE __m256i Get(__m256i e)
    {
        if constexpr (kPlain) return e;
        const __m256i m = kMode <= 2 ? MaskLanes(mask, Order()) : _mm256_setzero_si256();
        if (maskFirst) e = MaskStep<kMode, true>(m, e, level);
        if (op != kFull16) e = Div65535(_mm256_mullo_epi32(e, Set(op)));
        if (!maskFirst) e = MaskStep<kMode, true>(m, e, level);
        return e;
    }
};

// Eight pixels at a time with the coverage of each block from cover; returns how many were done. The cases
// of NormalDAPixel in the same order of precedence: an empty source pixel is left, a transparent destination
// takes the colour at alpha e (even e = 0), an opaque one the weighted mean, the rest the general formula.
// An empty source has e = 0 under every opacity and mask step, which leaves non-transparent pixels as they
// are, so only transparent destinations need its test. Blocks whose destinations are all transparent or all
// opaque take whole-pixel roads without the channel split.
template <class TCover> VESK_AVX2 int NormalDA64Avx2(TBpp64* dst, const TBpp64* src, TCover cover, int count)
{
    const __m256i alpha = AlphaWords();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s0 = LoadWords(src + i);
        const __m256i s1 = LoadWords(src + i + 4);
        // Taken before any skip, so that the mask walk stays in step with the row.
        __m256i e = _mm256_setzero_si256();
        if constexpr (!TCover::kPlain) e = cover.Get(Alphas(s0, s1));
        if (_mm256_testz_si256(_mm256_or_si256(s0, s1), alpha)) continue;
        const __m256i d0 = LoadWords(dst + i);
        const __m256i d1 = LoadWords(dst + i + 4);
        constexpr bool kPlain = TCover::kPlain;
        if (_mm256_testc_si256(_mm256_and_si256(d0, d1), alpha)) {
            const __m256i e0 = kPlain ? SpreadAlpha(s0) : SpreadWords<false>(e);
            const __m256i e1 = kPlain ? SpreadAlpha(s1) : SpreadWords<true>(e);
            StoreWords(dst + i, MixWords(d0, s0, e0));
            StoreWords(dst + i + 4, MixWords(d1, s1, e1));
            continue;
        }
        if (_mm256_testz_si256(_mm256_or_si256(d0, d1), alpha)) {
            StoreWords(dst + i, OntoClear<kPlain, false>(s0, d0, e));
            StoreWords(dst + i + 4, OntoClear<kPlain, true>(s1, d1, e));
            continue;
        }
        // Opaque sources at full coverage are copied; the roads above give them too.
        if (kPlain && _mm256_testc_si256(_mm256_and_si256(s0, s1), alpha)) {
            StoreWords(dst + i, s0);
            StoreWords(dst + i + 4, s1);
            continue;
        }
        const TDiffs c = Diffs(s0, s1, d0, d1);
        __m256i r0 = d0;
        __m256i r1 = d1;
        AddSteps(OverSteps(c, kPlain ? c.sa : e), r0, r1);
        if (!None(_mm256_cmpeq_epi32(c.da, _mm256_setzero_si256()))) {
            r0 = Select(r0, OntoClear<kPlain, false>(s0, d0, e), ClearPixels(d0));
            r1 = Select(r1, OntoClear<kPlain, true>(s1, d1, e), ClearPixels(d1));
        }
        StoreWords(dst + i, r0);
        StoreWords(dst + i + 4, r1);
    }
    return i;
}

// The vector road for rows without gamma, the coverage worked out in the lanes with the mask mode known at
// compile time.
int NormalDA64Vector(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp64* src, int count)
{
    if (!info->mask && info->opacity == kFull16) return NormalDA64Avx2(dst, src, TCover64<-1>(info), count);
    switch (info->mask ? info->maskMode : 3) {
    case 0:
        return NormalDA64Avx2(dst, src, TCover64<0>(info), count);
    case 1:
        return NormalDA64Avx2(dst, src, TCover64<1>(info), count);
    case 2:
        return NormalDA64Avx2(dst, src, TCover64<2>(info), count);
    default:
        return NormalDA64Avx2(dst, src, TCover64<3>(info), count);
    }
}

// NormalDAPixel onto 32-bit pixels eight at a time, without mask or gamma; returns how many were done. The
// cases keep its order of precedence, as selections from the last to the first: the general over operator
// (OverPartial32 at weight 255 c, whose total is the pixel formula's W), the mix onto opaque pixels, a
// transparent destination, an empty source. The cases of no weight and of full coverage need no selection
// of their own: at c = 0 both the over operator and the mix give the pixel itself, at e = 65535 (c = 255)
// both give the narrowed source at alpha 255. Blocks without partly transparent or without opaque
// destinations skip those roads.
VESK_AVX2 int NormalDA64To32Avx2(TBpp32* dst, const TBpp64* src, int count, uint32_t op)
{
    const __m256i order = Order();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full8 = Set(255);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const TChannels s = Load64(src + i);
        const __m256i empty = _mm256_cmpeq_epi32(s.a, zero);
        if (_mm256_movemask_epi8(empty) == -1) continue;
        const __m256i dw =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), order);
        const TChannels d = {_mm256_and_si256(dw, full8), _mm256_and_si256(_mm256_srli_epi32(dw, 8), full8),
                             _mm256_and_si256(_mm256_srli_epi32(dw, 16), full8), _mm256_srli_epi32(dw, 24)};
        const __m256i e = op == 255 ? s.a : Div255(_mm256_mullo_epi32(s.a, Set(op)));
        const __m256i c = _mm256_srli_epi32(e, 8);
        const __m256i nb = _mm256_srli_epi32(s.b, 8), ng = _mm256_srli_epi32(s.g, 8),
                      nr = _mm256_srli_epi32(s.r, 8);
        const __m256i clear = _mm256_cmpeq_epi32(d.a, zero);
        const __m256i opaque = _mm256_cmpeq_epi32(d.a, full8);
        // The lanes with a source onto a destination that is not transparent.
        const __m256i onto = _mm256_andnot_si256(_mm256_or_si256(empty, clear), _mm256_set1_epi32(-1));
        __m256i r = dw;
        if (!None(_mm256_andnot_si256(opaque, onto)))
            r = OverPartial32(d, nb, ng, nr, _mm256_mullo_epi32(c, full8));
        if (!None(_mm256_and_si256(opaque, onto))) {
            const __m256i m = _mm256_sub_epi32(full8, c);
            r = Select(r, Pack32({Mix8(d.b, nb, c, m), Mix8(d.g, ng, c, m), Mix8(d.r, nr, c, m), full8}),
                       opaque);
        }
        r = Select(r, Pack32({nb, ng, nr, c}), clear);
        r = Select(r, dw, empty);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_permutevar8x32_epi32(r, order));
    }
    return i;
}

#endif

} // namespace

// Onto 64-bit pixels.

void CBlt64::Copy(const TInfo64*, TBpp64* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i];
}

void CBlt64::Or(const TInfo64*, TBpp64* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp64::FromWord(dst[i].Word() | src[i].Word());
}

void CBlt64::Normal(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        TBpp64& d = dst[i];
        if (s.a == 0 || d.a == 0) continue;
        const uint32_t e = Coverage64(info, i, s.a, op);
        if (e == kFull16) {
            d.b = s.b;
            d.g = s.g;
            d.r = s.r;
        } else if (e != 0) {
            MixKeep(d, s, e, gamma);
        }
    }
}

void CBlt64::NormalDA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    // Without a mask at full opacity the coverage is the source alpha: opaque runs become copies.
    const bool plain = !info->mask && op == kFull16;
    int i = 0;
#if VESK_SIMD_AVX2
    if (!gamma && count >= 8 && NSimdAvx2()) i = NormalDA64Vector(info, dst, src, count);
#endif
    while (i < count) {
        const uint32_t sa = src[i].a;
        if (sa == 0) {
            ++i;
            continue;
        }
        if (plain && sa == kFull16) {
            int j = i + 1;
            while (j < count && src[j].a == kFull16)
                ++j;
            for (int k = i; k < j; ++k)
                dst[k] = src[k];
            i = j;
            continue;
        }
        NormalDAPixel(dst[i], src[i], plain ? sa : Coverage64(info, i, sa, op), gamma);
        ++i;
    }
}

void CBlt64::Mix(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        TBpp64& d = dst[i];
        const uint64_t sa = s.a;
        const uint64_t a = d.a;
        if (a == 0) {
            d = s;
            if (o != kFull16) d.a = uint16_t(div65535_64(sa * o));
            continue;
        }
        const uint64_t k = div65535_64(o * sa);
        const uint64_t n = div65535_64(kFull16 * a + o * sa - k * a);
        const uint64_t w = div65535_64((kFull16 - k) * a);
        // n >= w + k, so the colour quotients stay within 16 bits.
        auto channel = [&](uint16_t& dc, uint16_t sc) {
            if (dc != sc) dc = uint16_t((dc * w + sc * k) / n);
        };
        if (n != 0) {
            channel(d.b, s.b);
            channel(d.g, s.g);
            channel(d.r, s.r);
        }
        d.a = uint16_t(div65535_64(a * (kFull16 - o) + sa * o));
    }
}

void CBlt64::SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t sa = src[i].a;
        if (sa == 0) continue;
        const uint64_t r = o == kFull16 ? sa : div65535_64(sa * o);
        TBpp64& d = dst[i];
        d.a = uint16_t(r >= d.a ? 0 : d.a - r);
    }
}

void CBlt64::SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t ia = kFull16 - src[i].a;
        if (ia == 0) continue;
        const uint64_t r = o == kFull16 ? ia : div65535_64(ia * o);
        TBpp64& d = dst[i];
        d.a = uint16_t(r >= d.a ? 0 : d.a - r);
    }
}

void CBlt64::SubAlpha2(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t sa = src[i].a;
        if (sa == 0) continue;
        const uint64_t e = Coverage64(info, i, sa, op);
        TBpp64& d = dst[i];
        d.a = uint16_t(d.a - div65535_64(e * d.a));
    }
}

void CBlt64::SubAlpha2_I(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t ia = kFull16 - src[i].a;
        if (ia == 0) continue;
        const uint64_t g = o == kFull16 ? ia : div65535_64(ia * o);
        TBpp64& d = dst[i];
        d.a = uint16_t(d.a - div65535_64(g * d.a));
    }
}

namespace {

// The blend-mode rows one pixel at a time: the formula's keep-alpha form at the coverage onto every pixel
// (Blend), or onto opaque pixels with its destination-alpha form onto partly transparent ones and the source
// at the coverage onto transparent ones (BlendDA).
template <class F> void BlendRows(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        const uint32_t e = Coverage64(info, i, s.a, op);
        // No weight leaves the pixel (the formula would; the gamma round trip would not).
        if (e == 0) continue;
        TBpp64& d = dst[i];
        TBpp64 t(s.b, s.g, s.r, uint16_t(kFull16));
        if (!gamma) {
            F::Keep(&d, &t, uint16_t(e));
            continue;
        }
        ToTable(d, gamma->toLinear16);
        ToTable(t, gamma->toLinear16);
        F::Keep(&d, &t, uint16_t(e));
        ToTable(d, gamma->fromLinear16);
    }
}

template <class F> void BlendDARows(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        const uint32_t e = Coverage64(info, i, s.a, op);
        TBpp64& d = dst[i];
        if (d.a == 0) {
            d = TBpp64(s.b, s.g, s.r, uint16_t(e));
            continue;
        }
        if (e == 0) continue;
        const bool opaque = d.a == kFull16;
        TBpp64 t(s.b, s.g, s.r, uint16_t(kFull16));
        if (gamma) {
            ToTable(d, gamma->toLinear16);
            ToTable(t, gamma->toLinear16);
        }
        if (opaque)
            F::Keep(&d, &t, uint16_t(e));
        else
            F::DA(&d, &t, uint16_t(e));
        if (gamma) ToTable(d, gamma->fromLinear16);
    }
}

#if VESK_SIMD_AVX2

// Blend (kDA false) or BlendDA of TMode eight pixels at a time, without mask or gamma: the coverage is the
// source alpha, scaled by the opacity. Blocks of opaque destinations (every block for Blend) take the
// keep-alpha form in words, the blended value mixed back at the coverage (0 in the alpha words, and for
// transparent sources, so both stay); blocks of transparent ones at full opacity take the source where its
// alpha is not 0; the other blocks are gathered into runs for plain.
template <class TMode, bool kDA>
VESK_AVX2 void ModeAvx2(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp64* src, int count,
                        void (*plain)(const CBltInfo<TBpp64>*, TBpp64*, const TBpp64*, int))
{
    const uint32_t op = info->opacity;
    const __m256i alpha = AlphaWords();
    const __m256i opv = _mm256_set1_epi16(short(op));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s0 = LoadWords(src + i), s1 = LoadWords(src + i + 4);
        const __m256i d0 = LoadWords(dst + i), d1 = LoadWords(dst + i + 4);
        const bool opaque = !kDA || _mm256_testc_si256(_mm256_and_si256(d0, d1), alpha);
        const bool clear =
            kDA && !opaque && op == kFull16 && _mm256_testz_si256(_mm256_or_si256(d0, d1), alpha);
        if (clear) {
            StoreWords(dst + i, Select(s0, d0, ClearPixels(s0)));
            StoreWords(dst + i + 4, Select(s1, d1, ClearPixels(s1)));
            continue;
        }
        __m256i e0 = SpreadAlpha(s0), e1 = SpreadAlpha(s1);
        if (op != kFull16) {
            e0 = MulDiv65535(e0, opv);
            e1 = MulDiv65535(e1, opv);
        }
        __m256i r0 = MixWords(d0, TMode::Y(d0, s0), e0), r1 = MixWords(d1, TMode::Y(d1, s1), e1);
        if (!opaque) {
            // The formula composites the source colour at alpha 65535 with the coverage e as opacity, so
            // x = 65535 e; e is the alpha word of the spread weights.
            const __m256i full = _mm256_set1_epi64x(65535);
            const __m256i x0 = _mm256_mul_epu32(_mm256_and_si256(e0, full), full);
            const __m256i x1 = _mm256_mul_epu32(_mm256_and_si256(e1, full), full);
            r0 = FrameDA16(d0, s0, r0, x0, ClearPixels(s0));
            r1 = FrameDA16(d1, s1, r1, x1, ClearPixels(s1));
        }
        StoreWords(dst + i, r0);
        StoreWords(dst + i + 4, r1);
    }
    plain(info, dst + i, src + i, count - i);
}

#endif

// The vector road where the mode has one, the row has neither mask nor gamma and the machine can run it;
// else the plain rows.
template <class F, bool kDA>
void ModeRow(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp64* src, int count)
{
    constexpr auto plain = kDA ? &BlendDARows<F> : &BlendRows<F>;
#if VESK_SIMD_AVX2
    if constexpr (TWordMode<F>::kHas) {
        if (!info->mask && !info->gamma && count >= 8 && NSimdAvx2()) {
            ModeAvx2<TWordMode<F>, kDA>(info, dst, src, count, plain);
            return;
        }
    }
#endif
    plain(info, dst, src, count);
}

} // namespace

template <class F> void CBlt64::Blend(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    ModeRow<F, false>(info, dst, src, count);
}

template <class F> void CBlt64::BlendDA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)
{
    ModeRow<F, true>(info, dst, src, count);
}

// Onto 32-bit pixels.

void CBlt64::Copy(const TInfo32*, TBpp32* dst, const TBpp64* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Bpp32(src[i]);
}

void CBlt64::Normal(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        const uint32_t e = Coverage8(info, i, s.a, op);
        TBpp32& d = dst[i];
        const TBpp32 n = Narrow(s, 255);
        if (e == kFull16) {
            d.b = n.b;
            d.g = n.g;
            d.r = n.r;
        } else if (const uint32_t c = e >> 8; c != 0) {
            MixKeep(d, n, c, gamma);
        }
    }
}

void CBlt64::NormalDA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    // Without a mask the coverage is the alpha through the opacity alone, worked out in the loop rather
    // than through a call per pixel.
    if (!info->mask) {
        int i = 0;
#if VESK_SIMD_AVX2
        if (!gamma && count >= 8 && NSimdAvx2()) i = NormalDA64To32Avx2(dst, src, count, op);
#endif
        for (; i < count; ++i) {
            const TBpp64 s = src[i];
            if (s.a == 0) continue;
            NormalDAPixel(dst[i], s, op == 255 ? uint32_t(s.a) : div255(s.a * op), gamma);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        NormalDAPixel(dst[i], s, Coverage8(info, i, s.a, op), gamma);
    }
}

void CBlt64::SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t h = src[i].a >> 8;
        if (h == 0) continue;
        const uint32_t r = o == 255 ? h : div255(o * h);
        dst[i].a = SubClamp(dst[i].a, r);
    }
}

void CBlt64::SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t h = src[i].a >> 8;
        if (h == 255) continue;
        const uint32_t r = o == 255 ? 255 - h : div255(o * (255 - h));
        dst[i].a = SubClamp(dst[i].a, r);
    }
}

void CBlt64::SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t sa = src[i].a;
        if (sa == 0) continue;
        const uint32_t c = Coverage8(info, i, sa, op) >> 8;
        TBpp32& d = dst[i];
        d.a = uint8_t(d.a - div255(c * d.a));
    }
}

void CBlt64::SubAlpha2_I(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t h = src[i].a >> 8;
        if (h == 255) continue;
        // At full opacity a transparent source gives g = 255, which clears every alpha.
        const uint32_t g = o == 255 ? 255 - h : div255((255 - h) * o);
        TBpp32& d = dst[i];
        d.a = uint8_t(d.a == 255 ? 255 - g : d.a - div255(g * d.a));
    }
}

template <class F> void CBlt64::Blend(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        const uint32_t c = Coverage8(info, i, s.a, op) >> 8;
        if (c == 0) continue;
        TBpp32& d = dst[i];
        TBpp32 t = Narrow(s, 255);
        if (!gamma) {
            F::Keep(&d, &t, uint8_t(c));
            continue;
        }
        ToTable(d, gamma->toLinear8);
        ToTable(t, gamma->toLinear8);
        F::Keep(&d, &t, uint8_t(c));
        ToTable(d, gamma->fromLinear8);
    }
}

template <class F> void CBlt64::BlendDA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)
{
    const uint32_t op = info->opacity;
    const CBlendTable* gamma = info->gamma ? BlendTable() : nullptr;
    for (int i = 0; i < count; ++i) {
        const TBpp64 s = src[i];
        if (s.a == 0) continue;
        const uint32_t c = Coverage8(info, i, s.a, op) >> 8;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            d = Narrow(s, uint8_t(c));
            continue;
        }
        if (c == 0) continue;
        const bool opaque = d.a == 255;
        TBpp32 t = Narrow(s, 255);
        if (gamma) {
            ToTable(d, gamma->toLinear8);
            ToTable(t, gamma->toLinear8);
        }
        if (opaque)
            F::Keep(&d, &t, uint8_t(c));
        else
            F::DA(&d, &t, uint8_t(c));
        if (gamma) ToTable(d, gamma->fromLinear8);
    }
}

#define VESK_BLT64_DEFINE(Name, TFormula)                                                                    \
    void CBlt64::Name(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt64::Name##DA(const TInfo64* info, TBpp64* dst, const TBpp64* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }                                                                                                        \
    void CBlt64::Name(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt64::Name##DA(const TInfo32* info, TBpp32* dst, const TBpp64* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }
VESK_BLT64_BLEND_MODES(VESK_BLT64_DEFINE)
#undef VESK_BLT64_DEFINE

// The pair tables.

#define VESK_BLT64_ENTRIES(Name, TFormula) {kBlt##Name, &CBlt64::Name}, {kBlt##Name##DA, &CBlt64::Name##DA},

constinit const TBltTable<TBpp64, TBpp64> NBltTable64To64 =
    NBltMakeTable<TBpp64, TBpp64>(&CBlt64::Copy, {{kBltCopy, &CBlt64::Copy},
                                                  {kBltOr, &CBlt64::Or},
                                                  {kBltNormal, &CBlt64::Normal},
                                                  {kBltNormalDA, &CBlt64::NormalDA},
                                                  {kBltSubAlpha, &CBlt64::SubAlpha},
                                                  {kBltSubAlpha_I, &CBlt64::SubAlpha_I},
                                                  {kBltSubAlpha2, &CBlt64::SubAlpha2},
                                                  {kBltSubAlpha2_I, &CBlt64::SubAlpha2_I},
                                                  {kBltMix, &CBlt64::Mix},
                                                  VESK_BLT64_BLEND_MODES(VESK_BLT64_ENTRIES)});

constinit const TBltTable<TBpp64, TBpp32> NBltTable64To32 =
    NBltMakeTable<TBpp64, TBpp32>(&CBlt64::Copy, {{kBltCopy, &CBlt64::Copy},
                                                  {kBltNormal, &CBlt64::Normal},
                                                  {kBltNormalDA, &CBlt64::NormalDA},
                                                  {kBltSubAlpha, &CBlt64::SubAlpha},
                                                  {kBltSubAlpha_I, &CBlt64::SubAlpha_I},
                                                  {kBltSubAlpha2, &CBlt64::SubAlpha2},
                                                  {kBltSubAlpha2_I, &CBlt64::SubAlpha2_I},
                                                  VESK_BLT64_BLEND_MODES(VESK_BLT64_ENTRIES)});

#undef VESK_BLT64_ENTRIES

TBltFunc<TBpp64, TBpp64> CBlt64::GetFunc64(const TInfo64* info)
{
    return info ? NBltSelect(NBltTable64To64, info->type) : NBltTable64To64.fallback;
}

TBltFunc<TBpp64, TBpp32> CBlt64::GetFunc32(const TInfo32* info)
{
    return info ? NBltSelect(NBltTable64To32, info->type) : NBltTable64To32.fallback;
}

} // namespace vesk
