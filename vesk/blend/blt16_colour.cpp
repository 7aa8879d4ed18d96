// Kernels of 16-bit sources onto colour pixels: a stroke's density, a 16-bit mask or grey image paints the
// request colour into 64-bit and 32-bit rows.
#include "vesk/blend/blt16.h"

#include "vesk/blend/coverage_lanes_avx2.h"

#include "vesk/image/image8.h"

#include <algorithm>

namespace vesk {

using blt16_detail::ShapeCoverage;

namespace {

constexpr uint64_t kFull16 = 65535;

// The colour channels of p through a gamma table; alpha is never mapped.
template <class P, class T> inline P Linear(const P& p, const T* to)
{
    using TC = decltype(p.b);
    return P(TC(to[p.b]), TC(to[p.g]), TC(to[p.r]), p.a);
}

// Takes d out of linear light after a formula turned lin0 (d in linear light) into lin. A channel that the
// formula left as it was keeps its value, so that a blend without weight does not move the pixel through
// the tables' rounding. The alpha is the formula's.
template <class P, class T> inline void Restore(P& d, const P& lin0, const P& lin, const T* from)
{
    using TC = decltype(d.b);
    if (lin.b != lin0.b) d.b = TC(from[lin.b]);
    if (lin.g != lin0.g) d.g = TC(from[lin.g]);
    if (lin.r != lin0.r) d.r = TC(from[lin.r]);
    d.a = lin.a;
}

// One channel of the linear-light mix: the from-linear entry of y, or the channel unchanged when y is the
// channel's own linear value.
template <class TC, class T> inline TC FromLinear(TC dc, uint64_t y, const T* to, const T* from)
{
    return y == uint64_t(to[dc]) ? dc : TC(from[y]);
}

} // namespace

// Onto 64-bit pixels.

void CBlt16::Copy(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    const TBpp64 c = info->color;
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp64(c.b, c.g, c.r, src[i]);
}

namespace {

void NormalRow(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp16* src, int first, int count)
{
    const TBpp64 c = info->color;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const TBpp64 lc = Linear(c, to);
    for (int i = first; i < count; ++i) {
        uint32_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, v);
        TBpp64& d = dst[i];
        if (!gamma) {
            PixelSet(&d, &c, uint16_t(v));
            continue;
        }
        // Full weight paints the colour itself, not its round trip through the tables.
        if (v == kFull16 && c.a == kFull16) {
            d.b = c.b;
            d.g = c.g;
            d.r = c.r;
            continue;
        }
        TBpp64 l = Linear(d, to);
        const TBpp64 l0 = l;
        PixelSet(&l, &lc, uint16_t(v));
        Restore(d, l0, l, from);
    }
}

} // namespace

namespace {

void NormalDARow(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp16* src, int first, int count)
{
    constexpr uint64_t M = kFull16;
    const TBpp64 c = info->color;
    const uint64_t ac = c.a;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    for (int i = first; i < count; ++i) {
        uint64_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, uint32_t(v));
        TBpp64& d = dst[i];
        const uint64_t a = d.a;
        if (a == 0) {
            // The colour's alpha counts here as on every other pixel; no weight leaves the pixel.
            const uint64_t k = ac == M ? v : div65535_64(v * ac);
            if (k != 0) d = TBpp64(c.b, c.g, c.r, uint16_t(k));
            continue;
        }
        // Only an opaque colour covers fully: a translucent one at full coverage blends like one step
        // below it.
        if (v == M && ac == M) {
            d = TBpp64(c.b, c.g, c.r, uint16_t(M));
            continue;
        }
        const uint64_t wa = div65535_64(v * ac);
        if (a == M) {
            if (wa == 0) continue;
            auto channel = [&](uint16_t& dc, uint64_t s) {
                if (gamma)
                    dc = FromLinear(dc, div65535_64(to[dc] * (M - wa) + to[s] * wa), to, from);
                else
                    dc = uint16_t(div65535_64(dc * (M - wa) + s * wa));
            };
            channel(d.b, c.b);
            channel(d.g, c.g);
            channel(d.r, c.r);
            continue;
        }
        const uint64_t a1 = div65535_64(a * M);
        const uint64_t n = div65535_64(a * M + v * ac - a1 * wa);
        if (n == 0) continue;
        const uint64_t dw = div65535_64((M - wa) * a1);
        // dw + wa never exceeds n, so the weighted means stay on the 16-bit scale.
        auto channel = [&](uint16_t& dc, uint16_t s) {
            if (dc == s) return;
            if (gamma)
                dc = FromLinear(dc, std::min<uint64_t>((to[dc] * dw + to[s] * wa) / n, M), to, from);
            else
                dc = uint16_t((dc * dw + s * wa) / n);
        };
        channel(d.b, c.b);
        channel(d.g, c.g);
        channel(d.r, c.r);
        d.a = uint16_t(n);
    }
}

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// Eight pixels of NormalDARow onto 64-bit pixels at once (no gamma), exact to the plain loop: the coverage
// after the mask and the opacity through NormalDABlock64. kMode is the mask mode, or -1 where the mask
// does nothing; the mask row is walked eight values a step, skipped steps included. kOpaque: the colour's
// alpha is 65535.
template <int kMode, bool kOpaque>
VESK_AVX2 int NormalDAAvx2(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp16* src, int count,
                           TBltMaskRow<>& mask, uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i order = Order();
    const TColour64 colour = Colour64(info->color);
    const uint32_t op = info->opacity;
    const bool maskFirst = info->maskFirst;
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask(mask, run, i, order);
        const __m256i raw = _mm256_permutevar8x32_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))), order);
        const __m256i sZero = _mm256_cmpeq_epi32(raw, zero);
        const int sZeroBits = _mm256_movemask_epi8(sZero);
        if (sZeroBits == -1) continue;
        __m256i v = raw;
        v = ShapeCover16<kMode, true>(v, m, op, maskFirst, level);
        const __m256i wA = Weight64<kOpaque>(v, colour);
        const __m256i left = LeftLanes(sZero, wA);
        NormalDABlock64<kOpaque>(dst + i, colour, v, wA, left, _mm256_movemask_epi8(left));
    }
    return i;
}

// The same onto 32-bit pixels, on the 8-bit weight w = v >> 8: a transparent pixel takes the colour at
// alpha div255(w x ac) (none leaves it), an opaque one the mix at weight div255(w x ac), the others
// OverPartial32 at p = w x ac. For an opaque colour (kOpaque) the mix weight is w, and OverOpaque32 serves
// every alpha but 0 in a block that is not all opaque.
template <int kMode, bool kOpaque>
VESK_AVX2 int NormalDAAvx2(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp16* src, int count,
                           TBltMaskRow<>& mask, uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const TBpp32 col = info->color;
    const TColour32 colour = Colour32(col);
    const uint32_t op = info->opacity;
    int i = 0;
    const bool maskFirst = info->maskFirst;
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask<true>(mask, run, i, order);
        const __m256i raw = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i sZero = _mm256_cmpeq_epi32(raw, zero);
        const int sZeroBits = _mm256_movemask_epi8(sZero);
        if (sZeroBits == -1) continue;
        __m256i v = raw;
        v = ShapeCover16<kMode, false>(v, m, op, maskFirst, level);
        const __m256i w = _mm256_srli_epi32(v, 8);
        NormalDABlock32<kOpaque>(dst + i, colour, w, kOpaque ? w : Div255(_mm256_mullo_epi32(w, colour.a)),
                                 sZero, sZeroBits);
    }
    return i;
}

// Eight pixels of NormalRow onto 32-bit pixels at once (no gamma), exact to the plain loop: the mix at the
// 8-bit weight w = v >> 8, the alpha kept; at w = 255 the mix is the colour, at w = 0 (a zero source value
// among them) the pixel.
template <int kMode>
VESK_AVX2 int NormalAvx2(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp16* src, int count,
                         TBltMaskRow<>& mask, uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(255);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const TBpp32 col = info->color;
    const __m256i cb = Set(col.b), cg = Set(col.g), cr = Set(col.r);
    const uint32_t op = info->opacity;
    const bool maskFirst = info->maskFirst;
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask<true>(mask, run, i, order);
        const __m256i raw = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(raw, zero)) == -1) continue;
        __m256i v = raw;
        v = ShapeCover16<kMode, false>(v, m, op, maskFirst, level);
        const __m256i w = _mm256_srli_epi32(v, 8);
        const __m256i mw = _mm256_sub_epi32(full, w);
        const TChannels d = Load32(dst + i);
        Store32(dst + i, Pack32({Mix8(d.b, cb, w, mw), Mix8(d.g, cg, w, mw), Mix8(d.r, cr, w, mw), d.a}));
    }
    return i;
}

// Eight pixels of NormalRow onto 64-bit pixels at once (no gamma), exact to the plain loop: the mix at
// weight w = div65535(v x ac), the alpha kept; at full coverage of an opaque colour w = 65535 and the mix is
// the colour, at w = 0 (a zero source value among them) the pixel.
template <int kMode>
VESK_AVX2 int NormalAvx2(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp16* src, int count,
                         TBltMaskRow<>& mask, uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(65535);
    const __m256i order = Order();
    const TBpp64 col = info->color;
    const __m256i cb = Set(col.b), cg = Set(col.g), cr = Set(col.r), ca = Set(col.a);
    const uint32_t op = info->opacity;
    const bool maskFirst = info->maskFirst;
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask(mask, run, i, order);
        const __m256i raw = _mm256_permutevar8x32_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))), order);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(raw, zero)) == -1) continue;
        __m256i v = raw;
        v = ShapeCover16<kMode, true>(v, m, op, maskFirst, level);
        // v x ac and the mix are at most 65535^2.
        const __m256i w = Div65535(_mm256_mullo_epi32(v, ca));
        const __m256i mw = _mm256_sub_epi32(full, w);
        const TChannels d = Load64(dst + i);
        Store64(dst + i, {Mix16(d.b, cb, w, mw), Mix16(d.g, cg, w, mw), Mix16(d.r, cr, w, mw), d.a});
    }
    return i;
}

template <bool kDA, int kMode, class D>
inline int Road(const CBltInfo<D>* info, D* dst, const TBpp16* src, int count, TBltMaskRow<>& mask,
                uint32_t level)
{
    if constexpr (kDA)
        return info->color.a == TPixelTraits<D>::kFull
                   ? NormalDAAvx2<kMode, true>(info, dst, src, count, mask, level)
                   : NormalDAAvx2<kMode, false>(info, dst, src, count, mask, level);
    else
        return NormalAvx2<kMode>(info, dst, src, count, mask, level);
}

// The vector roads, one loop per mask mode (kDA picks NormalDA); a mode the mask step does not know leaves
// the coverage.
template <bool kDA, class D> int VectorRoad(const CBltInfo<D>* info, D* dst, const TBpp16* src, int count)
{
    TBltMaskRow<> mask(info, 0);
    const uint32_t level = MaskLevel(info->maskOpacity);
    return ForMaskMode(info, [&](auto mode) {
        return Road<kDA, decltype(mode)::value>(info, dst, src, count, mask, level);
    });
}

#endif

} // namespace

void CBlt16::Normal(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = VectorRoad<false>(info, dst, src, count);
#endif
    NormalRow(info, dst, src, done, count);
}

void CBlt16::NormalDA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = VectorRoad<true>(info, dst, src, count);
#endif
    NormalDARow(info, dst, src, done, count);
}

// The coverage at the opacity taken off the alpha (the _I form: the inverted coverage).
void CBlt16::SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint64_t v = src[i];
        if (op != kFull16) v = div65535_64(v * op);
        TBpp64& d = dst[i];
        d.a = d.a > v ? uint16_t(d.a - v) : uint16_t(0);
    }
}

void CBlt16::SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint64_t v = kFull16 - src[i];
        if (op != kFull16) v = div65535_64(v * op);
        TBpp64& d = dst[i];
        d.a = d.a > v ? uint16_t(d.a - v) : uint16_t(0);
    }
}

void CBlt16::SubAlpha2(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i) {
        uint64_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, uint32_t(v));
        TBpp64& d = dst[i];
        d.a = uint16_t(d.a - div65535_64(v * d.a));
    }
}

// The inverted coverage at the opacity scales the alpha down; full strength clears the pixel.
void CBlt16::SubAlpha2_I(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint64_t e = kFull16 - src[i];
        if (e == 0) continue;
        if (op != kFull16) e = div65535_64(e * op);
        TBpp64& d = dst[i];
        if (e == kFull16)
            d = TBpp64();
        else
            d.a = uint16_t(d.a - div65535_64(e * d.a));
    }
}

template <class F> void CBlt16::Blend(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    TBpp64 s = info->color;
    s.a = uint16_t(div65535_64(uint64_t(s.a) * info->opacity));
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const TBpp64 ls = Linear(s, to);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = src[i];
        if (v == 0) continue;
        if (!gamma) {
            F::Keep(dst + i, &s, v);
            continue;
        }
        TBpp64 l = Linear(dst[i], to);
        const TBpp64 l0 = l;
        F::Keep(&l, &ls, v);
        Restore(dst[i], l0, l, from);
    }
}

template <class F> void CBlt16::BlendDA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)
{
    TBpp64 s = info->color;
    s.a = uint16_t(div65535_64(uint64_t(s.a) * info->opacity));
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const TBpp64 ls = Linear(s, to);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = src[i];
        if (v == 0) continue;
        TBpp64& d = dst[i];
        if (d.a == 0) {
            d = s;
            if (v != kFull16) d.a = uint16_t(div65535_64(uint64_t(s.a) * v));
            continue;
        }
        if (!gamma) {
            if (d.a == kFull16)
                F::Keep(&d, &s, v);
            else
                F::DA(&d, &s, v);
            continue;
        }
        TBpp64 l = Linear(d, to);
        const TBpp64 l0 = l;
        if (d.a == kFull16)
            F::Keep(&l, &ls, v);
        else
            F::DA(&l, &ls, v);
        Restore(d, l0, l, from);
    }
}

// Onto 32-bit pixels.

void CBlt16::Copy(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    const TBpp32 c = info->color;
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32(c.b, c.g, c.r, uint8_t(src[i] >> 8));
}

namespace {

void NormalRow(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp16* src, int first, int count)
{
    const TBpp32 c = info->color;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = first; i < count; ++i) {
        uint32_t v = src[i];
        if (v == 0) continue;
        const uint32_t w = ShapeCoverage(info, i, v) >> 8;
        TBpp32& d = dst[i];
        if (w == 255) {
            d.b = c.b;
            d.g = c.g;
            d.r = c.r;
            continue;
        }
        auto channel = [&](uint8_t& dc, uint32_t s) {
            if (gamma)
                dc = FromLinear(dc, div255(to[dc] * (255 - w) + to[s] * w), to, from);
            else
                dc = uint8_t(div255(dc * (255 - w) + s * w));
        };
        channel(d.b, c.b);
        channel(d.g, c.g);
        channel(d.r, c.r);
    }
}

} // namespace

void CBlt16::Normal(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = VectorRoad<false>(info, dst, src, count);
#endif
    NormalRow(info, dst, src, done, count);
}

namespace {

void NormalDARow(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp16* src, int first, int count)
{
    const TBpp32 c = info->color;
    const uint32_t ac = c.a;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = first; i < count; ++i) {
        uint32_t v = src[i];
        if (v == 0) continue;
        v = ShapeCoverage(info, i, v);
        TBpp32& d = dst[i];
        const uint32_t a = d.a;
        if (a == 0) {
            // The colour's alpha counts here as on every other pixel; no weight leaves the pixel.
            const uint32_t w = v >> 8;
            const uint32_t k = ac == 255 ? w : div255(w * ac);
            if (k != 0) d = TBpp32(c.b, c.g, c.r, uint8_t(k));
            continue;
        }
        // As onto 64-bit pixels: only an opaque colour covers fully.
        if (v == kFull16 && ac == 255) {
            d = TBpp32(c.b, c.g, c.r, 255);
            continue;
        }
        const uint32_t w = v >> 8;
        if (a == 255) {
            const uint32_t s = div255(w * ac);
            if (s == 0) continue;
            auto channel = [&](uint8_t& dc, uint32_t cc) {
                if (gamma)
                    dc = FromLinear(dc, div255(to[dc] * (255 - s) + to[cc] * s), to, from);
                else
                    dc = uint8_t(div255(dc * (255 - s) + cc * s));
            };
            channel(d.b, c.b);
            channel(d.g, c.g);
            channel(d.r, c.r);
            continue;
        }
        const uint32_t sw = w * ac;
        const uint32_t sa = div255(sw);
        const uint32_t a1 = div255(a * 255);
        const uint32_t t = a * 255 + sw - sa * a1;
        if (t == 0) continue;
        // wd + sw equals t, so the weighted means stay on the 8-bit scale.
        const uint32_t wd = (255 - sa) * a1;
        auto channel = [&](uint8_t& dc, uint8_t cc) {
            if (dc == cc) return;
            if (gamma)
                dc = FromLinear(dc, (to[dc] * wd + to[cc] * sw) / t, to, from);
            else
                dc = uint8_t((dc * wd + cc * sw) / t);
        };
        channel(d.b, c.b);
        channel(d.g, c.g);
        channel(d.r, c.r);
        d.a = uint8_t(div255(t));
    }
}

} // namespace

void CBlt16::NormalDA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = VectorRoad<true>(info, dst, src, count);
#endif
    NormalDARow(info, dst, src, done, count);
}

namespace {

// Takes e (8-bit, not zero) off the alpha of d; a pixel whose alpha reaches 0 becomes 0 altogether.
inline void TakeAlpha(TBpp32& d, uint32_t e, uint32_t op)
{
    if (op != 255) e = div255(e * op);
    if (e == 255 || d.a <= e)
        d = TBpp32();
    else
        d.a = uint8_t(d.a - e);
}

// Scales the alpha of d down by e (8-bit, not zero); full strength clears the pixel.
inline void ScaleAlpha(TBpp32& d, uint32_t e, uint32_t op)
{
    if (op != 255) e = div255(e * op);
    if (e == 255)
        d = TBpp32();
    else
        d.a = uint8_t(d.a - div255(e * d.a));
}

} // namespace

void CBlt16::SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t e = uint32_t(src[i]) >> 8;
        if (e != 0) TakeAlpha(dst[i], e, op);
    }
}

void CBlt16::SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t e = 255 - (uint32_t(src[i]) >> 8);
        if (e != 0) TakeAlpha(dst[i], e, op);
    }
}

void CBlt16::SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t v = src[i];
        if (v == 0) continue;
        const uint32_t w = ShapeCoverage(info, i, v) >> 8;
        TBpp32& d = dst[i];
        d.a = uint8_t(d.a - div255(w * d.a));
    }
}

void CBlt16::SubAlpha2_I(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t e = 255 - (uint32_t(src[i]) >> 8);
        if (e != 0) ScaleAlpha(dst[i], e, op);
    }
}

template <class F> void CBlt16::Blend(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    TBpp32 s = info->color;
    s.a = uint8_t((uint32_t(s.a) * info->opacity * 32897u) >> 23);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = src[i];
        if (v != 0) F::Keep(dst + i, &s, uint8_t(v >> 8));
    }
}

template <class F> void CBlt16::BlendDA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)
{
    TBpp32 s = info->color;
    s.a = uint8_t((uint32_t(s.a) * info->opacity * 32897u) >> 23);
    for (int i = 0; i < count; ++i) {
        const uint16_t v = src[i];
        if (v == 0) continue;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            d = s;
            // From the full 16-bit coverage, not its high byte.
            if (v != kFull16) d.a = uint8_t(div65535_64(uint64_t(s.a) * v));
        } else if (d.a == 255) {
            F::Keep(&d, &s, uint8_t(v >> 8));
        } else {
            F::DA(&d, &s, uint8_t(v >> 8));
        }
    }
}

#define VESK_BLT16_DEFINE(Name, TFormula)                                                                    \
    void CBlt16::Name(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt16::Name##DA(const TInfo64* info, TBpp64* dst, const TBpp16* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }                                                                                                        \
    void CBlt16::Name(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt16::Name##DA(const TInfo32* info, TBpp32* dst, const TBpp16* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }
VESK_BLT16_BLEND_MODES(VESK_BLT16_DEFINE)
#undef VESK_BLT16_DEFINE

#define VESK_BLT16_ENTRIES(Name, TFormula) {kBlt##Name, &CBlt16::Name}, {kBlt##Name##DA, &CBlt16::Name##DA},

constinit const TBltTable<TBpp16, TBpp64> NBltTable16To64 = NBltMakeTable<TBpp16, TBpp64>(
    &CBlt16::Copy, {
                       {kBltCopy, &CBlt16::Copy},
                       {kBltNormal, &CBlt16::Normal},
                       {kBltNormalDA, &CBlt16::NormalDA},
                       VESK_BLT16_BLEND_MODES(VESK_BLT16_ENTRIES){kBltSubAlpha, &CBlt16::SubAlpha},
                       {kBltSubAlpha_I, &CBlt16::SubAlpha_I},
                       {kBltSubAlpha2, &CBlt16::SubAlpha2},
                       {kBltSubAlpha2_I, &CBlt16::SubAlpha2_I},
                   });

constinit const TBltTable<TBpp16, TBpp32> NBltTable16To32 = NBltMakeTable<TBpp16, TBpp32>(
    &CBlt16::Copy, {
                       {kBltCopy, &CBlt16::Copy},
                       {kBltNormal, &CBlt16::Normal},
                       {kBltNormalDA, &CBlt16::NormalDA},
                       VESK_BLT16_BLEND_MODES(VESK_BLT16_ENTRIES){kBltSubAlpha, &CBlt16::SubAlpha},
                       {kBltSubAlpha_I, &CBlt16::SubAlpha_I},
                       {kBltSubAlpha2, &CBlt16::SubAlpha2},
                       {kBltSubAlpha2_I, &CBlt16::SubAlpha2_I},
                   });

#undef VESK_BLT16_ENTRIES

TBltFunc<TBpp16, TBpp64> CBlt16::GetFunc64(const TInfo64* info)
{
    return info ? NBltSelect(NBltTable16To64, info->type) : NBltTable16To64.fallback;
}

TBltFunc<TBpp16, TBpp32> CBlt16::GetFunc32(const TInfo32* info)
{
    return info ? NBltSelect(NBltTable16To32, info->type) : NBltTable16To32.fallback;
}

} // namespace vesk
