// The AVX2 roads of the kernels of 32-bit sources onto 32-bit pixels (the plain loops are in
// blt32_32.cpp): the normal kernels, the blend modes whose blended value has a form on bytes, and HslColor.
#include "vesk/blend/blt32_internal.h"

#if VESK_SIMD_AVX2

namespace vesk::blt32_internal {

using namespace lanes_avx2;

namespace {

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

// div255(d x s) of every byte, on 16-bit products (at most 65025).
VESK_AVX2_INLINE __m256i MulBytes(__m256i d, __m256i s, const TConstants& c)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero));
    const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero));
    return _mm256_packus_epi16(Div255x16(lo, c), Div255x16(hi, c));
}

// The blended value of the modes that kByteMode names, on bytes: Multiply div255(d s), Screen
// 255 - div255((255 - s)(255 - d)), Sub max(d - s, 0), Light max(d, s), Dark min(d, s), Diff |d - s|.
template <class F> struct TByteMode;

template <> struct TByteMode<TFormulaMul>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c) { return MulBytes(d, s, c); }
};

template <> struct TByteMode<TFormulaScreen>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256i ones = _mm256_set1_epi8(-1);
        return _mm256_xor_si256(MulBytes(_mm256_xor_si256(d, ones), _mm256_xor_si256(s, ones), c), ones);
    }
};

template <> struct TByteMode<TFormulaSub>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_subs_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaLight>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_max_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaDark>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_min_epu8(d, s);
    }
};

template <> struct TByteMode<TFormulaDiff>
{
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants&)
    {
        return _mm256_or_si256(_mm256_subs_epu8(d, s), _mm256_subs_epu8(s, d));
    }
};

// Overlay: div255(2 d s) below d = 128, else 255 - div255((511 - 2 d)(255 - s)), on 16-bit words. The
// product of each branch stays within 64770 where the branch is taken; the other branch's words may wrap,
// and are selected away.
template <> struct TByteMode<TFormulaOverlay>
{
    VESK_AVX2_INLINE static __m256i Half(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256i twice = _mm256_add_epi16(d, d);
        const __m256i dark = Div255x16(_mm256_mullo_epi16(twice, s), c);
        const __m256i n = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(511), twice),
                                             _mm256_sub_epi16(_mm256_set1_epi16(255), s));
        const __m256i bright = _mm256_sub_epi16(_mm256_set1_epi16(255), Div255x16(n, c));
        return Select(dark, bright, _mm256_cmpgt_epi16(d, _mm256_set1_epi16(127)));
    }
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = Half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), c);
        const __m256i hi = Half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), c);
        return _mm256_packus_epi16(lo, hi);
    }
};

// Soft light on 16-bit words: below s = 128, div255(2 s d) + div255(div255((255 - 2 s) d^2)), the inner
// product (up to 255 x 65025) formed in 32-bit lanes from its two 16-bit halves; from 128 on,
// div255(2 (255 - s) d) + div255((2 s - 255) sqrt(d)) with the square-root table's value, whose products
// stay within 65025. The result never exceeds 255. Words of the branch not taken may wrap, and are
// selected away.
template <> struct TByteMode<TFormulaSoftLight>
{
    // div255 of 32-bit lanes of any value below 2^24, the expression of the plain formula.
    VESK_AVX2_INLINE static __m256i Div255x32(__m256i x)
    {
        const __m256i y = _mm256_add_epi32(x, Set(1));
        return _mm256_srli_epi32(_mm256_add_epi32(y, _mm256_srli_epi32(y, 8)), 8);
    }
    VESK_AVX2_INLINE static __m256i Half(__m256i d, __m256i s, __m256i q, const TConstants& c)
    {
        const __m256i twice = _mm256_add_epi16(s, s);
        const __m256i w255 = _mm256_set1_epi16(255);
        // Dark branch.
        const __m256i a = Div255x16(_mm256_mullo_epi16(twice, d), c);
        const __m256i m = _mm256_sub_epi16(w255, twice);
        const __m256i dd = _mm256_mullo_epi16(d, d);
        const __m256i lo = _mm256_mullo_epi16(m, dd), hi = _mm256_mulhi_epu16(m, dd);
        const __m256i x0 = Div255x16(Div255x32(_mm256_unpacklo_epi16(lo, hi)), c);
        const __m256i x1 = Div255x16(Div255x32(_mm256_unpackhi_epi16(lo, hi)), c);
        const __m256i dark = _mm256_add_epi16(a, _mm256_packus_epi32(x0, x1));
        // Bright branch.
        const __m256i b =
            Div255x16(_mm256_mullo_epi16(_mm256_sub_epi16(_mm256_set1_epi16(510), twice), d), c);
        const __m256i e = Div255x16(_mm256_mullo_epi16(_mm256_sub_epi16(twice, w255), q), c);
        const __m256i bright = _mm256_add_epi16(b, e);
        return Select(dark, bright, _mm256_cmpgt_epi16(s, _mm256_set1_epi16(127)));
    }
    // The table's square root, floor(sqrt(255 d)): 255 d is exact in float and the rounded root of a
    // number that is no square lies at least 1 / 511 away from a whole number, far beyond its rounding
    // error, so the truncation gives the floor. A gather from the table would cost several times more.
    VESK_AVX2_INLINE static __m256i Root(__m256i channel)
    {
        const __m256 v = _mm256_mul_ps(_mm256_cvtepi32_ps(channel), _mm256_set1_ps(255.0f));
        return _mm256_cvttps_epi32(_mm256_sqrt_ps(v));
    }
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256i q = _mm256_or_si256(Root(_mm256_and_si256(d, c.c255)),
                                          _mm256_or_si256(_mm256_slli_epi32(Root(Channel<8>(d)), 8),
                                                          _mm256_slli_epi32(Root(Channel<16>(d)), 16)));
        const __m256i zero = _mm256_setzero_si256();
        const __m256i lo = Half(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero),
                                _mm256_unpacklo_epi8(q, zero), c);
        const __m256i hi = Half(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero),
                                _mm256_unpackhi_epi8(q, zero), c);
        return _mm256_packus_epi16(lo, hi);
    }
};

// HslColor: the source's hue and chroma at the destination's luma, through the HCL model of RGB2HCL and
// HCL2RGB in float lanes. Each lane runs the single-precision operations of the plain conversions in the
// same order (no fused steps: the build forbids contraction), both sides of every branch worked out and the
// taken one selected, so the bytes are the plain formula's. Divisors of the untaken sides are kept away from
// 0 (a grey's chroma reads as 1 there) so that no lane raises a float exception.
template <> struct TByteMode<TFormulaHslColor>
{
    VESK_AVX2_INLINE static __m256 Unit(__m256i channel)
    {
        return _mm256_div_ps(_mm256_cvtepi32_ps(channel), _mm256_set1_ps(255.0f));
    }
    VESK_AVX2_INLINE static __m256 Pick(__m256 a, __m256 b, __m256 takeB)
    {
        return _mm256_blendv_ps(a, b, takeB);
    }
    VESK_AVX2_INLINE static __m256 Is(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    VESK_AVX2_INLINE static __m256 Less(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    // ToScale on 0 to 255: 0 unless above 0 (max gives its second operand for NaN), 255 from 255 on, else
    // truncated.
    VESK_AVX2_INLINE static __m256i Scale(__m256 v)
    {
        const __m256 f = _mm256_max_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_setzero_ps());
        return _mm256_cvttps_epi32(_mm256_min_ps(f, _mm256_set1_ps(255.0f)));
    }
    // The lanes whose sextant n is one of those set in bits.
    VESK_AVX2_INLINE static __m256i In(__m256i n, uint32_t bits)
    {
        const __m256i one = Set(1);
        return _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_srlv_epi32(Set(bits), n), one), one);
    }
    VESK_AVX2_INLINE static __m256i Of(__m256i n, uint32_t mBits, uint32_t xBits, __m256i iM, __m256i iX,
                                       __m256i im)
    {
        return Select(Select(im, iX, In(n, xBits)), iM, In(n, mBits));
    }
    VESK_AVX2_INLINE static __m256i Y(__m256i d, __m256i s, const TConstants& c)
    {
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
        // The destination's luma; white's is 1 exactly.
        const __m256 db = Unit(_mm256_and_si256(d, c.c255)), dg = Unit(Channel<8>(d)),
                     dr = Unit(Channel<16>(d));
        const __m256 luma = _mm256_add_ps(
            _mm256_mul_ps(_mm256_set1_ps(0.11f), db),
            _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.3f), dr), _mm256_mul_ps(_mm256_set1_ps(0.59f), dg)));
        const __m256i white = _mm256_cmpeq_epi32(_mm256_and_si256(d, Set(0x00FFFFFF)), Set(0x00FFFFFF));
        const __m256 l = Pick(luma, one, _mm256_castsi256_ps(white));
        // The source's hue and chroma; greys (white and black among them) have no hue.
        const __m256 sb = Unit(_mm256_and_si256(s, c.c255)), sg = Unit(Channel<8>(s)),
                     sr = Unit(Channel<16>(s));
        const __m256 mx = _mm256_max_ps(_mm256_max_ps(sr, sg), sb);
        const __m256 mn = _mm256_min_ps(_mm256_min_ps(sr, sg), sb);
        const __m256 grey = Is(mx, mn);
        const __m256 ch = _mm256_sub_ps(mx, mn);
        const __m256 rMax = Is(sr, mx), gMax = _mm256_andnot_ps(rMax, Is(sg, mx));
        const __m256 num =
            Pick(Pick(_mm256_sub_ps(sr, sg), _mm256_sub_ps(sb, sr), gMax), _mm256_sub_ps(sg, sb), rMax);
        const __m256 q = _mm256_div_ps(_mm256_mul_ps(num, _mm256_set1_ps(60.0f)), Pick(ch, one, grey));
        __m256 h =
            Pick(_mm256_add_ps(q, Pick(_mm256_set1_ps(240.0f), _mm256_set1_ps(120.0f), gMax)), q, rMax);
        h = Pick(h, _mm256_add_ps(h, _mm256_set1_ps(360.0f)), Less(h, zero));
        h = Pick(h, _mm256_set1_ps(-1.0f), grey);
        // Back to RGB at that hue and chroma; the greys and the hues out of range are selected at the end.
        const __m256i flat = _mm256_castps_si256(_mm256_or_ps(Is(h, _mm256_set1_ps(-1.0f)), Is(ch, zero)));
        const __m256i inRange = _mm256_castps_si256(_mm256_and_ps(
            _mm256_cmp_ps(h, _mm256_set1_ps(-60.0f), _CMP_GT_OQ), Less(h, _mm256_set1_ps(360.0f))));
        const __m256 hh = _mm256_div_ps(Pick(h, zero, _mm256_castsi256_ps(flat)), _mm256_set1_ps(60.0f));
        const __m256i n = _mm256_cvttps_epi32(hh);
        const __m256 even = _mm256_cvtepi32_ps(_mm256_and_si256(n, Set(~1u)));
        const __m256 dev = _mm256_sub_ps(_mm256_sub_ps(hh, even), one);
        const __m256 x = _mm256_sub_ps(one, _mm256_andnot_ps(_mm256_set1_ps(-0.0f), dev));
        // Luma weights of the largest and the middle channel per sextant; 6 and 7 are the default case.
        const __m256 wM =
            _mm256_permutevar8x32_ps(_mm256_setr_ps(0.3f, 0.59f, 0.59f, 0.11f, 0.11f, 0.3f, 0.3f, 0.3f), n);
        const __m256 wX =
            _mm256_permutevar8x32_ps(_mm256_setr_ps(0.59f, 0.3f, 0.11f, 0.59f, 0.3f, 0.11f, 0.11f, 0.11f), n);
        const __m256 wXx = _mm256_mul_ps(wX, x);
        const __m256 vm0 = _mm256_sub_ps(l, _mm256_add_ps(_mm256_mul_ps(wM, ch), _mm256_mul_ps(wXx, ch)));
        // Below black: the chroma shrinks along the hue.
        const __m256 vMa = _mm256_add_ps(ch, _mm256_div_ps(vm0, _mm256_add_ps(wM, wXx)));
        const __m256 vXa = _mm256_mul_ps(x, vMa);
        // Above white: the chroma that reaches white at that luma.
        const __m256 vMb = _mm256_add_ps(ch, vm0);
        const __m256 c2 = _mm256_div_ps(_mm256_sub_ps(one, l), _mm256_sub_ps(_mm256_sub_ps(one, wM), wXx));
        const __m256 vmc = _mm256_sub_ps(l, _mm256_add_ps(_mm256_mul_ps(wM, c2), _mm256_mul_ps(wXx, c2)));
        const __m256 vMc = _mm256_add_ps(c2, vmc);
        const __m256 vXc = _mm256_add_ps(_mm256_mul_ps(x, c2), vmc);
        const __m256 vXb = _mm256_add_ps(_mm256_mul_ps(x, ch), vm0);
        const __m256 low = Less(vm0, zero);
        const __m256 high = _mm256_andnot_ps(low, _mm256_cmp_ps(vMb, one, _CMP_GT_OQ));
        const __m256 vM = Pick(Pick(vMb, vMc, high), vMa, low);
        const __m256 vX = Pick(Pick(vXb, vXc, high), vXa, low);
        const __m256 vm = Pick(Pick(vm0, vmc, high), zero, low);
        const __m256i iM = Scale(vM), iX = Scale(vX), im = Scale(vm);
        __m256i r = Of(n, 0x21, 0x12, iM, iX, im);
        __m256i g = Of(n, 0x06, 0x09, iM, iX, im);
        __m256i b = Of(n, 0x18, 0x24, iM, iX, im);
        const __m256i outside = _mm256_andnot_si256(inRange, Set(~0u));
        r = _mm256_andnot_si256(outside, r);
        g = _mm256_andnot_si256(outside, g);
        b = _mm256_andnot_si256(outside, b);
        const __m256i grey8 = Scale(l);
        r = Select(r, grey8, flat);
        g = Select(g, grey8, flat);
        b = Select(b, grey8, flat);
        return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16));
    }
};

} // namespace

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

template int NormalDAAvx2<false>(TBpp32* dst, const TBpp32* src, int count, uint32_t op);
template int NormalDAAvx2<true>(TBpp32* dst, const TBpp32* src, int count, uint32_t op);

// The destination-alpha frame of a byte mode onto partly transparent lanes: x = sA x op, w = div255(x),
// e = dA (255 - w) and t = x + e <= 65279 (as Over8's w); the mean colour (e d + x s) / t is Over8's channel
// quotient, the weight of the mode's value g = div255(dA x ((t + 510) >> 8)) <= div255(254 x 256) = 255, and
// the colour div255(y g + mean (255 - g)) the mix of the mean towards y at weight g, which at g = 255 is
// y itself as the formula takes it; the alpha is div255(t), Over8's. y is the keep-alpha value (the mode's
// value mixed at weight w). Lanes of transparent or opaque destinations give values to select away (a
// transparent one divides as if of alpha 1).
VESK_AVX2_INLINE __m256i FrameDA8(__m256i d, __m256i s, __m256i y, __m256i x, __m256i k, const TConstants& c)
{
    const __m256i da = _mm256_srli_epi32(d, 24);
    const __m256i da1 = _mm256_sub_epi32(da, _mm256_cmpeq_epi32(da, _mm256_setzero_si256()));
    const __m256i mean = Over8(d, s, da1, x, k, c);
    const __m256i t = _mm256_add_epi32(_mm256_mullo_epi16(da1, _mm256_sub_epi32(c.c255, k)), x);
    const __m256i g0 = _mm256_srli_epi32(_mm256_add_epi32(t, Set(510)), 8);
    const __m256i g = Div255x16(_mm256_mullo_epi16(da1, g0), c);
    return MixKeepBytes<0>(mean, y, g, c);
}

// Blend (kDA false) or BlendDA of F eight pixels at a time. Every lane of Blend, and of BlendDA the lanes of
// opaque destinations, take the keep-alpha form: the blended bytes mixed back at the weight div255(sA x op),
// which is 0 for transparent sources and leaves the alpha; transparent destinations take the source at
// alpha div255(sA x op) where its alpha is not 0; partly transparent ones the destination-alpha frame.
template <class F, bool kDA>
VESK_AVX2 void ModeBytesAvx2(TBpp32* dst, const TBpp32* src, int count, uint32_t op, TModeRow plain)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphas = Set(0xFF000000);
    const TConstants c = Constants();
    const __m256i opv = Set(op);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        if (_mm256_testz_si256(s, alphas)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const bool opaque = !kDA || _mm256_testc_si256(d, alphas);
        const bool clear = kDA && !opaque && _mm256_testz_si256(d, alphas);
        const __m256i sClear = _mm256_cmpeq_epi32(_mm256_and_si256(s, alphas), zero);
        const __m256i x = Weight8(_mm256_srli_epi32(s, 24), opv);
        const __m256i k = op == 255 ? _mm256_srli_epi32(s, 24) : Div255x16(x, c);
        __m256i r;
        if (clear) {
            r = Select(op == 255 ? s : Taken(s, k), d, sClear);
        } else {
            const __m256i y = TByteMode<F>::Y(d, s, c);
            r = op == 255 ? MixKeepBytes<3>(d, y, s, c) : MixKeepBytes<0>(d, y, k, c);
            if (!opaque) {
                const __m256i a = _mm256_and_si256(d, alphas);
                const __m256i daZero = _mm256_cmpeq_epi32(a, zero);
                const __m256i daFull = _mm256_cmpeq_epi32(a, alphas);
                r = Select(FrameDA8(d, s, r, x, k, c), r, daFull);
                r = Select(r, op == 255 ? s : Taken(s, k), daZero);
                r = Select(r, d, sClear);
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    plain(uint8_t(op), dst + i, src + i, count - i);
}

#define VESK_BYTE_MODE_ROADS(F)                                                                              \
    template void ModeBytesAvx2<F, false>(TBpp32*, const TBpp32*, int, uint32_t, TModeRow);                  \
    template void ModeBytesAvx2<F, true>(TBpp32*, const TBpp32*, int, uint32_t, TModeRow);
VESK_BYTE_MODE_ROADS(TFormulaMul)
VESK_BYTE_MODE_ROADS(TFormulaScreen)
VESK_BYTE_MODE_ROADS(TFormulaSub)
VESK_BYTE_MODE_ROADS(TFormulaLight)
VESK_BYTE_MODE_ROADS(TFormulaDark)
VESK_BYTE_MODE_ROADS(TFormulaDiff)
VESK_BYTE_MODE_ROADS(TFormulaOverlay)
VESK_BYTE_MODE_ROADS(TFormulaSoftLight)
VESK_BYTE_MODE_ROADS(TFormulaHslColor)
#undef VESK_BYTE_MODE_ROADS

} // namespace vesk::blt32_internal

#endif
