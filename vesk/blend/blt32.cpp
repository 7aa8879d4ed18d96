// Kernels of 32-bit colour sources onto 32-bit pixels and onto the single-channel types.
#include "vesk/blend/blt32.h"

#include "vesk/blend/blt_avx2.h"
#include "vesk/color/color_convert.h"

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

// The constants of the loops, made opaque once before the loop: the compiler would otherwise build them
// again from a general register inside every branch that needs them.
struct TConstants
{
    __m256i one16, m257, pairs, c255, bias, round;
};

VESK_AVX2_INLINE __m256i Kept(__m256i v)
{
    __asm__("" : "+x"(v));
    return v;
}

VESK_AVX2_INLINE TConstants Constants()
{
    return {Kept(_mm256_set1_epi16(1)),   Kept(_mm256_set1_epi16(257)),
            Kept(Set(0x00FF00FF)),        Kept(Set(255)),
            Kept(_mm256_set1_epi8(-128)), Kept(_mm256_set1_epi16(32641))};
}

// div255 of lanes below 65535 (32-bit lanes, or 16-bit ones): with y = x + 1 < 2^16, (y + (y >> 8)) >> 8
// is (257 y) >> 16, since y + floor(y / 256) is whole and so floors to the same multiple of 256 as
// y + y / 256; the high 16-bit product gives it in one step, and the zero high halves of 32-bit lanes stay 0.
VESK_AVX2_INLINE __m256i Div255x16(__m256i x, const TConstants& c)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, c.one16), c.m257);
}

// Byte kShift / 8 of each 32-bit lane, alone in its lane.
template <int kShift> VESK_AVX2_INLINE __m256i Channel(__m256i p)
{
    constexpr char b = kShift / 8;
    return _mm256_shuffle_epi8(p, _mm256_setr_epi8(b, -1, -1, -1, b + 4, -1, -1, -1, b + 8, -1, -1, -1,
                                                   b + 12, -1, -1, -1, b, -1, -1, -1, b + 4, -1, -1, -1,
                                                   b + 8, -1, -1, -1, b + 12, -1, -1, -1));
}

// Colour channels mixed at weight k, div255(dc x (255 - k) + sc x k), the destination alpha kept; k is byte
// kByte of each lane of kv. The bytes of a channel in d and s go side by side, less 128 each so that they
// read as signed, against the unsigned weights 255 - k (~k) and k: the byte products sum to the argument
// less 255 x 128, within -32640 and 32385, so they never saturate, and adding 32641 gives the argument + 1
// of the 16-bit div255. The alpha takes the weights 255 and 0, which keep it.
template <int kByte>
VESK_AVX2_INLINE __m256i MixKeepBytes(__m256i d, __m256i s, __m256i kv, const TConstants& c)
{
    constexpr char a = kByte, b = kByte + 4, e = kByte + 8, f = kByte + 12;
    const __m256i low = _mm256_setr_epi8(a, a, a, a, a, a, -1, -1, b, b, b, b, b, b, -1, -1, a, a, a, a, a, a,
                                         -1, -1, b, b, b, b, b, b, -1, -1);
    const __m256i high = _mm256_setr_epi8(e, e, e, e, e, e, -1, -1, f, f, f, f, f, f, -1, -1, e, e, e, e, e,
                                          e, -1, -1, f, f, f, f, f, f, -1, -1);
    const __m256i db = _mm256_xor_si256(d, c.bias), sb = _mm256_xor_si256(s, c.bias);
    const __m256i wl = _mm256_xor_si256(_mm256_shuffle_epi8(kv, low), c.pairs);
    const __m256i wh = _mm256_xor_si256(_mm256_shuffle_epi8(kv, high), c.pairs);
    const __m256i xl = _mm256_add_epi16(_mm256_maddubs_epi16(wl, _mm256_unpacklo_epi8(db, sb)), c.round);
    const __m256i xh = _mm256_add_epi16(_mm256_maddubs_epi16(wh, _mm256_unpackhi_epi8(db, sb)), c.round);
    return _mm256_packus_epi16(_mm256_mulhi_epu16(xl, c.m257), _mm256_mulhi_epu16(xh, c.m257));
}

VESK_AVX2_INLINE __m256i MixKeep8(__m256i d, __m256i s, __m256i k, const TConstants& c)
{
    return MixKeepBytes<0>(d, s, k, c);
}

// The mix at weight sA (full opacity), the weights read straight from the source alphas.
VESK_AVX2_INLINE __m256i MixKeepAlpha(__m256i d, __m256i s, const TConstants& c)
{
    return MixKeepBytes<3>(d, s, s, c);
}

// The truncating quotient (dc x u + sc x t) / w of a channel. n = dc x u + sc x t <= 255 x w < 2^24 and w
// convert to float exactly, so the division rounds once: a whole quotient comes out exact, any other lies
// at least 1 / w > 2^-16 below the next whole number, more than the rounding error (at most 2^-17 below
// 256), so the truncation gives the floor. A channel equal in d and s gives n = dc x w and keeps its value.
VESK_AVX2_INLINE __m256i OverChannel(__m256i dc, __m256i sc, __m256i u, __m256i t, __m256 wf)
{
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(dc, u), _mm256_mullo_epi32(sc, t));
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), wf));
}

// The over operator onto partly transparent pixels: t = sA x op, k = div255(t), u = dA x (255 - k) <= 65025
// (a 16-bit product), and the channels divide by the new alpha times 255, w = u + t <= 254 x 255 + k + 254
// < 65535 (k = floor(t / 255)), so that div255(w) takes the 16-bit form. Lanes of opaque destinations give
// values for the caller to select away; a transparent source (t = 0) gives the pixel back and an opaque one
// at full opacity (u = 0) the source. w > 0 needs dA > 0.
VESK_AVX2_INLINE __m256i Over8(__m256i d, __m256i s, __m256i da, __m256i t, __m256i k, const TConstants& c)
{
    const __m256i u = _mm256_mullo_epi16(da, _mm256_sub_epi32(c.c255, k));
    const __m256i w = _mm256_add_epi32(u, t);
    const __m256 wf = _mm256_cvtepi32_ps(w);
    return PackBytes32({OverChannel(_mm256_and_si256(d, c.c255), _mm256_and_si256(s, c.c255), u, t, wf),
                        OverChannel(Channel<8>(d), Channel<8>(s), u, t, wf),
                        OverChannel(Channel<16>(d), Channel<16>(s), u, t, wf), Div255x16(w, c)});
}

// sA x op per lane (opv holds op); it stays below 2^16, so the 16-bit product is exact.
VESK_AVX2_INLINE __m256i Weight8(__m256i sa, __m256i opv)
{
    return _mm256_mullo_epi16(sa, opv);
}

// The source with alpha k, what transparent destinations take.
VESK_AVX2_INLINE __m256i Taken(__m256i s, __m256i k)
{
    return _mm256_or_si256(_mm256_and_si256(s, Set(0x00FFFFFF)), _mm256_slli_epi32(k, 24));
}

// Eight pixels at a time; returns how many were done (the rest is left to the plain loop). Blocks whose
// destination alphas are all opaque or all partial take one formula without selection: both formulas give
// the pixel back at zero weight and the source itself for an opaque source at full opacity, so only
// transparent destinations need those cases apart.
// kFull: op is 255, known at compile time so that the loop carries no test of it; then k = div255(255 sA)
// is sA itself.
template <bool kFull> VESK_AVX2 int NormalDAAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op)
{
    if constexpr (kFull) op = 255;
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = Set(0xFF000000);
    const TConstants c = Constants();
    const __m256i opv = kFull ? c.c255 : Set(op);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Whole blocks of transparent sources are left, of opaque ones at full opacity copied.
        if (_mm256_testz_si256(s, alphas)) continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        if (kFull && _mm256_testc_si256(s, alphas)) {
            _mm256_storeu_si256(out, s);
            continue;
        }
        const __m256i d = _mm256_loadu_si256(out);
        if (_mm256_testz_si256(d, alphas)) {
            // Transparent destinations take the source with alpha k, except under transparent sources.
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphas), zero);
            const __m256i taken = kFull ? s : Taken(s, Div255x16(Weight8(_mm256_srli_epi32(s, 24), opv), c));
            _mm256_storeu_si256(out, None(clear) ? taken : Select(taken, d, clear));
            continue;
        }
        if (kFull && _mm256_testc_si256(d, alphas)) {
            _mm256_storeu_si256(out, MixKeepAlpha(d, s, c));
            continue;
        }
        const __m256i sa = _mm256_srli_epi32(s, 24);
        const __m256i t = Weight8(sa, opv);
        const __m256i k = kFull ? sa : Div255x16(t, c);
        if (!kFull && _mm256_testc_si256(d, alphas)) {
            _mm256_storeu_si256(out, MixKeep8(d, s, k, c));
            continue;
        }
        const __m256i da = _mm256_srli_epi32(d, 24);
        // Alpha + 1 in the top byte with its top bit flipped: alphas 0 and 255 become 0x81 and 0x80, the
        // only ones below 0x82 as signed numbers.
        const __m256i edge = _mm256_cmpgt_epi32(Set(0x82000000), _mm256_add_epi32(d, Set(0x81000000)));
        if (None(edge)) {
            _mm256_storeu_si256(out, Over8(d, s, da, t, k, c));
            continue;
        }
        const __m256i daZero = _mm256_cmpeq_epi32(da, zero);
        const __m256i daFull = _mm256_cmpeq_epi32(da, c.c255);
        const __m256i clear = _mm256_cmpeq_epi32(sa, zero);
        __m256i r = Taken(s, k);
        // The transparent lanes, which take the source, divide as if of alpha 1 (never by 0).
        if (_mm256_movemask_epi8(edge) != -1)
            r = Select(Over8(d, s, _mm256_sub_epi32(da, daZero), t, k, c), r, daZero);
        if (!None(daFull)) r = Select(r, MixKeep8(d, s, k, c), daFull);
        if (!None(clear)) r = Select(r, d, clear);
        _mm256_storeu_si256(out, r);
    }
    return i;
}

// At zero weight the mix gives the pixel back and at full weight the source colour, so only transparent
// destinations need a case of their own.
VESK_AVX2 int NormalAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = Set(0xFF000000);
    const TConstants c = Constants();
    const __m256i opv = Set(op);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(s, alphas)) continue;
        __m256i* out = reinterpret_cast<__m256i*>(dst + i);
        const __m256i d = _mm256_loadu_si256(out);
        if (_mm256_testz_si256(d, alphas)) continue;
        const __m256i sa = _mm256_srli_epi32(s, 24);
        const __m256i mixed =
            op == 255 ? MixKeepAlpha(d, s, c) : MixKeep8(d, s, Div255x16(Weight8(sa, opv), c), c);
        const __m256i skip = _mm256_cmpeq_epi32(_mm256_and_si256(d, alphas), zero);
        _mm256_storeu_si256(out, None(skip) ? mixed : Select(mixed, d, skip));
    }
    return i;
}

#endif

// The blend-mode rows without gamma, one pixel at a time: the keep-alpha formula onto every pixel (Blend),
// or onto opaque pixels with the destination-alpha one onto partly transparent pixels and the source onto
// transparent ones (BlendDA). Transparent source pixels are left.
template <class F> void KeepRow(uint8_t op, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        if (src[i].a != 0) F::Keep(dst + i, src + i, op);
}

template <class F> void KeepDARow(uint8_t op, TBpp32* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            d = s;
            if (op != 255) d.a = uint8_t(div255(uint32_t(s.a) * op));
        } else if (d.a == 255) {
            F::Keep(&d, &s, op);
        } else {
            F::DA(&d, &s, op);
        }
    }
}

#if VESK_BLT_AVX2

// div255(d x s) of every byte, on 16-bit products (at most 65025).
VESK_AVX2_INLINE __m256i MulBytes(__m256i d, __m256i s, const TConstants& c)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
    const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
    return _mm256_packus_epi16(Div255x16(lo, c), Div255x16(hi, c));
}

// The modes whose blended value has a form on bytes: Multiply div255(d s), Screen
// 255 - div255((255 - s)(255 - d)), Sub max(d - s, 0), Light max(d, s), Dark min(d, s), Diff |d - s|.
template <class F> struct TByteMode
{
    static constexpr bool kHas = false;
};

template <> struct TByteMode<TFormulaMul>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c) { return MulBytes(d, s, c); }
};

template <> struct TByteMode<TFormulaScreen>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256i ones = _mm256_set1_epi8(-1);
        return _mm256_xor_si256(MulBytes(_mm256_xor_si256(d, ones), _mm256_xor_si256(s, ones), c), ones);
    }
};

template <> struct TByteMode<TFormulaSub>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_subs_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaLight>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_max_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaDark>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_min_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaDiff>
{
    static constexpr bool kHas = true;
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_or_si256(_mm256_subs_epu8(d, s), _mm256_subs_epu8(s, d));
    }
};

// Blend (kDA false) or BlendDA of TMode eight pixels at a time. Blocks of opaque destinations (every block
// for Blend) take the keep-alpha form: the blended bytes mixed back at the weight div255(sA x op), which is
// 0 for transparent sources and leaves the alpha; blocks of transparent ones take the source at alpha
// div255(sA x op) where its alpha is not 0; the other blocks are gathered into runs for plain.
template <class TMode, bool kDA>
VESK_AVX2 void ModeBytesAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op,
                             void (*plain)(uint8_t, TBpp32*, const TBpp32*, int))
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = Set(0xFF000000);
    const TConstants c = Constants();
    const __m256i opv = Set(op);
    int i = 0, pending = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const bool opaque = !kDA || _mm256_testc_si256(d, alphas);
        const bool clear = kDA && !opaque && _mm256_testz_si256(d, alphas);
        if (!opaque && !clear) continue;
        if (pending < i) plain(uint8_t(op), dst + pending, src + pending, i - pending);
        pending = i + 8;
        if (_mm256_testz_si256(s, alphas)) continue;
        __m256i r;
        if (clear) {
            const __m256i taken =
                op == 255 ? s : Taken(s, Div255x16(Weight8(_mm256_srli_epi32(s, 24), opv), c));
            r = Select(taken, d, _mm256_cmpeq_epi32(_mm256_and_si256(s, alphas), zero));
        } else {
            const __m256i y = TMode::Y(d, s, c);
            r = op == 255 ? MixKeepBytes<3>(d, y, s, c)
                          : MixKeepBytes<0>(d, y, Div255x16(Weight8(_mm256_srli_epi32(s, 24), opv), c), c);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    plain(uint8_t(op), dst + pending, src + pending, count - pending);
}

#endif

// The vector road where the mode has one and the machine can run it; false leaves the row to the caller.
template <class F, bool kDA>
bool ModeBytes(const CBltInfo<TBpp32>* info, TBpp32* dst, const TBpp32* src, int count)
{
#if VESK_BLT_AVX2
    if constexpr (TByteMode<F>::kHas) {
        if (!info->gamma && count >= 8 && blt_avx2::Available()) {
            ModeBytesAvx2<TByteMode<F>, kDA>(dst, src, count, info->opacity,
                                             kDA ? &KeepDARow<F> : &KeepRow<F>);
            return true;
        }
    }
#endif
    return false;
}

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
    if (ModeBytes<F, false>(info, dst, src, count)) return;
    const uint8_t op = info->opacity;
    if (!info->gamma) {
        KeepRow<F>(op, dst, src, count);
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
    if (ModeBytes<F, true>(info, dst, src, count)) return;
    const uint8_t op = info->opacity;
    if (!info->gamma) {
        KeepDARow<F>(op, dst, src, count);
        return;
    }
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
            if (div255(uint32_t(s.a) * op) != 0)
                GammaCall(d, s, op, to, from,
                          [](TBpp32* p, const TBpp32* t, uint8_t o) { F::Keep(p, t, o); });
        } else if (op != 0) {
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
