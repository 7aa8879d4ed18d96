// Kernels of 32-bit colour sources onto 32-bit pixels and onto the single-channel types.
#include "vesk/blt32.h"

#include "vesk/blt_avx2.h"
#include "vesk/color_convert.h"

#include <cstring>

namespace vesk {

namespace {

// The gamma round trip around one formula call: colour channels into linear light before, back after;
// the alphas never pass through a table.
template <class Fn>
inline void GammaCall(TBpp32& d, const TBpp32& s, uint8_t op, const uint8_t* to, const uint8_t* from, Fn fn)
{
    d.b = to[d.b];
    d.g = to[d.g];
    d.r = to[d.r];
    const TBpp32 t(to[s.b], to[s.g], to[s.r], s.a);
    fn(&d, &t, op);
    d.b = from[d.b];
    d.g = from[d.g];
    d.r = from[d.r];
}

// Destination colour mixed with the source at weight k (8-bit), alpha kept.
inline void MixKeep(TBpp32& d, const TBpp32& s, uint32_t k)
{
    const uint32_t m = 255 - k;
    d.b = uint8_t(div255(d.b * m + s.b * k));
    d.g = uint8_t(div255(d.g * m + s.g * k));
    d.r = uint8_t(div255(d.r * m + s.r * k));
}

inline void MixKeepGamma(TBpp32& d, const TBpp32& s, uint32_t k, const uint8_t* to, const uint8_t* from)
{
    const uint32_t m = 255 - k;
    d.b = from[div255(to[d.b] * m + to[s.b] * k)];
    d.g = from[div255(to[d.g] * m + to[s.g] * k)];
    d.r = from[div255(to[d.r] * m + to[s.r] * k)];
}

// The ink value of a pixel: its darkness (255 - luma) scaled by its alpha.
inline uint32_t Ink(const TBpp32& s)
{
    return div255((255u - ARGB2Y(s)) * s.a);
}

inline uint32_t AbsDiff(uint32_t a, uint32_t b)
{
    return a > b ? a - b : b - a;
}

// A pixel laid onto opaque white with the keep-alpha normal formula at full opacity.
inline uint32_t OnWhite(uint32_t c, uint32_t a)
{
    return div255(255 * (255 - a) + c * a);
}

inline bool IsDark(const TBpp32& s)
{
    return unsigned(s.r) + s.g + s.b < 384;
}

inline uint8_t* Bytes(TBpp1* row)
{
    return reinterpret_cast<uint8_t*>(row);
}

void NormalPlain(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        TBpp32& d = dst[i];
        if (s.a == 0 || d.a == 0) continue;
        if (s.a == 255 && op == 255) {
            d.b = s.b;
            d.g = s.g;
            d.r = s.r;
            continue;
        }
        const uint32_t k = div255(s.a * op);
        // No weight: the gamma round trip alone would move dark channels.
        if (k == 0) continue;
        if (gamma)
            MixKeepGamma(d, s, k, to, from);
        else
            MixKeep(d, s, k);
    }
}

void NormalDAPlain(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        TBpp32& d = dst[i];
        if (s.a == 0) continue;
        const uint32_t da = d.a;
        if (da == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(s.a * op));
            continue;
        }
        if (s.a == 255 && op == 255) {
            d = s;
            continue;
        }
        const uint32_t t = s.a * op;
        const uint32_t k = div255(t);
        if (da == 255) {
            if (k == 0) continue;
            if (gamma)
                MixKeepGamma(d, s, k, to, from);
            else
                MixKeep(d, s, k);
            continue;
        }
        // Nothing of the source reaches the pixel (opacity 0); the tables alone would move it.
        if (t == 0) continue;
        const uint32_t w = 255 * da + t - da * k;
        const uint32_t u = da * (255 - k);
        auto channel = [&](uint8_t& dc, uint32_t sc) {
            if (dc == sc) return;
            if (gamma)
                dc = from[(to[dc] * u + to[sc] * t) / w];
            else
                dc = uint8_t((dc * u + sc * t) / w);
        };
        channel(d.b, s.b);
        channel(d.g, s.g);
        channel(d.r, s.r);
        d.a = uint8_t(div255(w));
    }
}

#if VESK_BLT_AVX2

using namespace blt_avx2;

// div255 on 16-bit lanes holding at most 65025.
VESK_AVX2_INLINE __m256i Div255x16(__m256i x)
{
    const __m256i x1 = _mm256_add_epi16(x, _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(x1, _mm256_srli_epi16(x1, 8)), 8);
}

// Byte kShift / 8 of each 32-bit lane, alone in its lane.
template <int kShift> VESK_AVX2_INLINE __m256i Channel(__m256i p)
{
    constexpr char b = kShift / 8;
    return _mm256_shuffle_epi8(p, _mm256_setr_epi8(b, -1, -1, -1, b + 4, -1, -1, -1, b + 8, -1, -1, -1,
                                                   b + 12, -1, -1, -1, b, -1, -1, -1, b + 4, -1, -1, -1,
                                                   b + 8, -1, -1, -1, b + 12, -1, -1, -1));
}

// Colour channels mixed at weight k (0 to 255 per lane), destination alpha kept: two channels per 32-bit
// lane (B with R, G with A), each product below 2^16. The alpha is mixed at weight 0, which keeps it.
VESK_AVX2_INLINE __m256i MixPairs(__m256i dp, __m256i sp, __m256i m2, __m256i k2)
{
    return Div255x16(_mm256_add_epi16(_mm256_mullo_epi16(dp, m2), _mm256_mullo_epi16(sp, k2)));
}

VESK_AVX2_INLINE __m256i MixKeep8(__m256i d, __m256i s, __m256i k)
{
    const __m256i pairs = Set(0x00FF00FF);
    const __m256i kbr = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
    const __m256i br =
        MixPairs(_mm256_and_si256(d, pairs), _mm256_and_si256(s, pairs), _mm256_sub_epi16(pairs, kbr), kbr);
    const __m256i ga =
        MixPairs(_mm256_srli_epi16(d, 8), _mm256_srli_epi16(s, 8), _mm256_sub_epi16(pairs, k), k);
    return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8));
}

// The truncating quotient n / w of a channel, n = dc x u + sc x t < 2^24 and a quotient below 256, from an
// estimate that is never below it and at most one above (see Over8): a single step down against the
// remainder, which lies in [-w, w) and so reads as a signed number (q x w <= n + w < 2^25).
VESK_AVX2_INLINE __m256i OverChannel(__m256i dc, __m256i sc, __m256i u, __m256i t, __m256i w, __m256 rw)
{
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(dc, u), _mm256_mullo_epi32(sc, t));
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), rw));
    const __m256i r = _mm256_sub_epi32(n, _mm256_mullo_epi32(q, w));
    return _mm256_add_epi32(q, _mm256_srai_epi32(r, 31));
}

// The over operator onto partly transparent pixels: t = sA x op, k = div255(t); the channels divide by the
// new alpha times 255 (W). A channel equal in d and s gives n = d x W, so it keeps its value by itself.
VESK_AVX2_INLINE __m256i Over8(__m256i d, __m256i s, __m256i da, __m256i t, __m256i k)
{
    const __m256i w = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(da, 8), da),
                                       _mm256_sub_epi32(t, _mm256_mullo_epi16(da, k)));
    const __m256i u = _mm256_mullo_epi16(da, _mm256_sub_epi32(Set(255), k));
    // The approximate reciprocal is within 1.5 x 2^-12 on every processor; raised by 2^-10 it lies between
    // 1 + 2^-11 and 1 + 2^-9 times 1 / w, so with the rounding of the product the estimate of a quotient
    // below 256 is never below it and less than one above. The correction makes the result the same
    // everywhere.
    const __m256 rw = _mm256_mul_ps(_mm256_rcp_ps(_mm256_cvtepi32_ps(w)), _mm256_set1_ps(1.0f + 0x1p-10f));
    const __m256i b = OverChannel(Channel<0>(d), Channel<0>(s), u, t, w, rw);
    const __m256i g = OverChannel(Channel<8>(d), Channel<8>(s), u, t, w, rw);
    const __m256i r = OverChannel(Channel<16>(d), Channel<16>(s), u, t, w, rw);
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(r, 16), _mm256_slli_epi32(Div255(w), 24)));
}

// sA x op per lane; it stays below 2^16, so the 16-bit product is exact.
VESK_AVX2_INLINE __m256i Weight8(__m256i sa, uint32_t op)
{
    return op == 255 ? _mm256_sub_epi32(_mm256_slli_epi32(sa, 8), sa) : _mm256_mullo_epi16(sa, Set(op));
}

// Eight pixels at a time; returns how many were done (the rest is left to the plain loop). Blocks whose
// destination alphas are all opaque or all partial take one formula without selection: both formulas give
// the pixel back at zero weight and the source itself for an opaque source at full opacity, so only
// transparent destinations need those cases apart.
// kFull: op is 255, known at compile time so that the loop carries no test of it.
template <bool kFull> VESK_AVX2 int NormalDAAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op)
{
    if constexpr (kFull) op = 255;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = Set(0xFF000000);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Whole blocks of transparent sources are left, of opaque ones at full opacity copied.
        if (_mm256_testz_si256(s, alphas)) continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (op == 255 && _mm256_testc_si256(s, alphas)) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        const __m256i sa = _mm256_srli_epi32(s, 24);
        const __m256i t = Weight8(sa, op);
        const __m256i k = Div255(t);
        if (_mm256_testc_si256(d, alphas)) {
            _mm256_storeu_si256(out, MixKeep8(d, s, k));
            continue;
        }
        // Transparent destinations take the source with alpha k.
        const __m256i taken = _mm256_or_si256(_mm256_and_si256(s, Set(0x00FFFFFF)), _mm256_slli_epi32(k, 24));
        const __m256i clear = _mm256_cmpeq_epi32(sa, zero);
        if (_mm256_testz_si256(d, alphas)) {
            _mm256_storeu_si256(out, None(clear) ? taken : Select(taken, d, clear));
            continue;
        }
        const __m256i da = _mm256_srli_epi32(d, 24);
        const __m256i daZero = _mm256_cmpeq_epi32(da, zero);
        const __m256i daFull = _mm256_cmpeq_epi32(da, Set(255));
        const int zeroBits = _mm256_movemask_epi8(daZero);
        const int fullBits = _mm256_movemask_epi8(daFull);
        __m256i r;
        if ((zeroBits | fullBits) == 0) {
            r = Over8(d, s, da, t, k);
        } else {
            r = taken;
            if ((zeroBits | fullBits) != -1) r = Select(Over8(d, s, da, t, k), r, daZero);
            if (fullBits) r = Select(r, MixKeep8(d, s, k), daFull);
            if (!None(clear)) r = Select(r, d, clear);
        }
        _mm256_storeu_si256(out, r);
    }
    return i;
}

VESK_AVX2 int NormalAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op)
{
    const __m256i zero = _mm256_setzero_si256();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(s, Set(0xFF000000))) continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        if (_mm256_testz_si256(d, Set(0xFF000000))) continue;
        const __m256i sa = _mm256_srli_epi32(s, 24);
        const __m256i skip =
            _mm256_or_si256(_mm256_cmpeq_epi32(sa, zero), _mm256_cmpeq_epi32(_mm256_srli_epi32(d, 24), zero));
        // At full weight the mix gives the source colour exactly, so opaque sources need no case of their
        // own.
        const __m256i mixed = MixKeep8(d, s, Div255(Weight8(sa, op)));
        _mm256_storeu_si256(out, Select(mixed, d, skip));
    }
    return i;
}

#endif

} // namespace

void CBlt32::Copy(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    if (count > 0) std::memmove(dst, src, size_t(count) * sizeof(TBpp32));
}

void CBlt32::And(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32::FromWord(dst[i].Word() & src[i].Word());
}

void CBlt32::Or(const TInfo32*, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32::FromWord(dst[i].Word() | src[i].Word());
}

void CBlt32::Normal(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    int done = 0;
#if VESK_BLT_AVX2
    if (!info->gamma && count >= 8 && blt_avx2::Available())
        done = NormalAvx2(dst, src, count, info->opacity);
#endif
    NormalPlain(info, dst + done, src + done, count - done);
}

void CBlt32::NormalDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    int done = 0;
#if VESK_BLT_AVX2
    if (!info->gamma && count >= 8 && blt_avx2::Available())
        done = info->opacity == 255 ? NormalDAAvx2<true>(dst, src, count, 255)
                                    : NormalDAAvx2<false>(dst, src, count, info->opacity);
#endif
    NormalDAPlain(info, dst + done, src + done, count - done);
}

template <class F> void CBlt32::Blend(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint8_t op = info->opacity;
    if (!info->gamma) {
        for (int i = 0; i < count; ++i)
            if (src[i].a != 0) F::Keep(dst + i, src + i, op);
        return;
    }
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        // At zero weight the formula leaves the pixel; so must the tables.
        if (s.a == 0 || div255(uint32_t(s.a) * op) == 0) continue;
        GammaCall(dst[i], s, op, to, from, [](TBpp32* d, const TBpp32* t, uint8_t o) { F::Keep(d, t, o); });
    }
}

template <class F> void CBlt32::BlendDA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint8_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(uint32_t(s.a) * op));
        } else if (d.a == 255) {
            if (!gamma)
                F::Keep(&d, &s, op);
            else if (div255(uint32_t(s.a) * op) != 0)
                GammaCall(d, s, op, to, from,
                          [](TBpp32* p, const TBpp32* t, uint8_t o) { F::Keep(p, t, o); });
        } else {
            if (!gamma)
                F::DA(&d, &s, op);
            else if (op != 0)
                GammaCall(d, s, op, to, from, [](TBpp32* p, const TBpp32* t, uint8_t o) { F::DA(p, t, o); });
        }
    }
}

#define VESK_BLT32_DEFINE(Name, TFormula)                                                                    \
    void CBlt32::Name(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt32::Name##DA(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }
VESK_BLT32_BLEND_MODES(VESK_BLT32_DEFINE)
#undef VESK_BLT32_DEFINE

void CBlt32::SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const uint32_t e = div255(src[i].a * op);
        TBpp32& d = dst[i];
        d.a = uint8_t(e > d.a ? 0 : d.a - e);
    }
}

void CBlt32::SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 255) continue;
        const uint32_t e = div255((255u - src[i].a) * op);
        TBpp32& d = dst[i];
        d.a = uint8_t(e > d.a ? 0 : d.a - e);
    }
}

void CBlt32::SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const uint32_t e = div255(src[i].a * op);
        TBpp32& d = dst[i];
        d.a = uint8_t(d.a - div255(e * d.a));
    }
}

void CBlt32::Key(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const uint8_t op = info->opacity;
    const uint32_t key = info->key.Word();
    for (int i = 0; i < count; ++i)
        if (src[i].Word() != key) PixelSet(dst + i, src + i, op);
}

void CBlt32::A_Color(const TInfo32* info, TBpp32* dst, const TBpp32* src, int count)
{
    const TBpp32 c = info->color;
    for (int i = 0; i < count; ++i)
        if (src[i].a != 0) PixelSetDA(dst + i, &c, src[i].a);
}

void CBlt32::Copy(const TInfo16*, TBpp16* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp16(257 * Ink(src[i]));
}

void CBlt32::Copy(const TInfo8*, TBpp8* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp8(Ink(src[i]));
}

void CBlt32::CopyA(const TInfo8*, TBpp8* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = src[i].a;
}

void CBlt32::Normal(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t a = div255(src[i].a * op);
        const uint32_t v = 255u - ARGB2Y(src[i]);
        dst[i] = TBpp8(div255(v * a + dst[i] * (255 - a)));
    }
}

void CBlt32::Sub(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t a = div255(src[i].a * op);
        const uint32_t e = div255((255u - ARGB2Y(src[i])) * a);
        dst[i] = TBpp8(dst[i] > e ? dst[i] - e : 0);
    }
}

void CBlt32::Bucket(const TInfo8* info, TBpp8* dst, const TBpp32* src, int count)
{
    const TBpp32 ref = info->ref;
    const int tolerance = info->tolerance;
    const uint32_t refB = OnWhite(ref.b, ref.a), refG = OnWhite(ref.g, ref.a), refR = OnWhite(ref.r, ref.a);
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s == ref) {
            dst[i] = 0;
            continue;
        }
        if (tolerance < 2 || int(AbsDiff(ref.a, s.a)) > tolerance) {
            dst[i] = 255;
            continue;
        }
        const uint32_t sum = AbsDiff(OnWhite(s.b, s.a), refB) + AbsDiff(OnWhite(s.g, s.a), refG) +
                             AbsDiff(OnWhite(s.r, s.a), refR);
        dst[i] = int64_t(sum) > 3 * int64_t(tolerance) ? 255 : 0;
    }
}

void CBlt32::Normal(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp32* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        if (src[i].a < 128) continue;
        const int64_t x = int64_t(dstX) + i;
        const uint8_t bit = uint8_t(1u << (x & 7));
        if (IsDark(src[i]))
            bits[x >> 3] |= bit;
        else
            bits[x >> 3] &= uint8_t(~bit);
    }
}

void CBlt32::Sub(const TInfo1*, TBpp1* dstRow, int dstX, const TBpp32* src, int count)
{
    uint8_t* bits = Bytes(dstRow);
    for (int i = 0; i < count; ++i) {
        if (src[i].a < 128 || !IsDark(src[i])) continue;
        const int64_t x = int64_t(dstX) + i;
        bits[x >> 3] &= uint8_t(~(1u << (x & 7)));
    }
}

// The blend-mode kernels and their destination-alpha twins, one table entry each.
#define VESK_MODE_ENTRIES(Name, F) {kBlt##Name, &CBlt32::Name}, {kBlt##Name##DA, &CBlt32::Name##DA},
constinit const TBltTable<TBpp32, TBpp32> NBltTable32To32 = NBltMakeTable<TBpp32, TBpp32>(
    &CBlt32::Copy, {VESK_BLEND_MODES(VESK_MODE_ENTRIES){kBltCopy, &CBlt32::Copy},
                    {kBltAnd, &CBlt32::And},
                    {kBltOr, &CBlt32::Or},
                    {kBltNormal, &CBlt32::Normal},
                    {kBltNormalDA, &CBlt32::NormalDA},
                    {kBltSubAlpha, &CBlt32::SubAlpha},
                    {kBltSubAlpha_I, &CBlt32::SubAlpha_I},
                    {kBltSubAlpha2, &CBlt32::SubAlpha2},
                    {kBltKey, &CBlt32::Key},
                    {kBltA_Color, &CBlt32::A_Color}});
#undef VESK_MODE_ENTRIES

constinit const TBltTable<TBpp32, TBpp16> NBltTable32To16 =
    NBltMakeTable<TBpp32, TBpp16>(&CBlt32::Copy, {{kBltCopy, &CBlt32::Copy}});

constinit const TBltTable<TBpp32, TBpp8> NBltTable32To8 =
    NBltMakeTable<TBpp32, TBpp8>(&CBlt32::Copy, {
                                                    {kBltCopy, &CBlt32::Copy},
                                                    {kBltNormal, &CBlt32::Normal},
                                                    {kBltSub, &CBlt32::Sub},
                                                    {kBltNormalDA, &CBlt32::Normal},
                                                    {kBltBucket, &CBlt32::Bucket},
                                                    {kBltCopyA, &CBlt32::CopyA},
                                                });

constinit const TBltTable<TBpp32, TBpp1> NBltTable32To1 =
    NBltMakeTable<TBpp32, TBpp1>(&CBlt32::Normal, {{kBltNormal, &CBlt32::Normal}, {kBltSub, &CBlt32::Sub}});

TBltFunc<TBpp32, TBpp32> CBlt32::GetFunc32(const TInfo32* info)
{
    return info ? NBltSelect(NBltTable32To32, info->type) : NBltTable32To32.fallback;
}

TBltFunc<TBpp32, TBpp16> CBlt32::GetFunc16(const TInfo16* info)
{
    return info ? NBltSelect(NBltTable32To16, info->type) : NBltTable32To16.fallback;
}

TBltFunc<TBpp32, TBpp8> CBlt32::GetFunc8(const TInfo8* info)
{
    return info ? NBltSelect(NBltTable32To8, info->type) : NBltTable32To8.fallback;
}

TBltFunc<TBpp32, TBpp1> CBlt32::GetFunc1(const TInfo1* info)
{
    return info ? NBltSelect(NBltTable32To1, info->type) : NBltTable32To1.fallback;
}

} // namespace vesk
