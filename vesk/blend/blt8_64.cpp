// 8-bit coverage onto 64-bit colour pixels: the request colour painted where the source covers.
#include "vesk/blend/blt8.h"

#include "vesk/blend/coverage_lanes_avx2.h"

#include "vesk/image/image8.h"

namespace vesk {

namespace {

constexpr uint64_t M = 65535;

using TInfo64 = CBltInfo<TBpp64>;

// Rows without mask and falloff shape the coverage by the opacity alone, in a loop of their own.
inline bool Shaped(const TInfo64* info)
{
    return info->mask != nullptr || info->falloff != nullptr;
}

// The 16-bit coverage of source value c at pixel i.
template <bool kShaped> inline uint64_t Coverage16(const TInfo64* info, int i, uint32_t c, uint64_t op)
{
    const uint32_t v = c * 257u;
    if constexpr (kShaped)
        return blt8_detail::ShapeCoverage16(info, i, v);
    else
        return op == M ? v : div65535_64(v * op);
}

// The source alpha that the mode kernels blend with: the coverage c widened to 16 bits and weighed by the
// colour's alpha ac, as the 32-bit kernels weigh theirs.
inline uint16_t SourceAlpha(uint32_t c, uint64_t ac)
{
    const uint64_t v = c * 257u;
    return uint16_t(ac == M ? v : div65535_64(v * ac));
}

inline TBpp64 Linear(const TBpp64& p, const uint64_t* to)
{
    return TBpp64(uint16_t(to[p.b]), uint16_t(to[p.g]), uint16_t(to[p.r]), p.a);
}

// Runs op on the pixel in linear light. A pass that leaves the linear pixel as it was (a zero weight, a
// formula's own early exit) leaves the pixel itself: the table round trip alone would move it.
template <class Op> inline void InLinearLight(TBpp64& d, const uint64_t* to, const uint64_t* from, Op op)
{
    TBpp64 l = Linear(d, to);
    const TBpp64 before = l;
    op(&l);
    if (l == before) return;
    d = TBpp64(uint16_t(from[l.b]), uint16_t(from[l.g]), uint16_t(from[l.r]), l.a);
}

template <bool kGamma>
inline uint16_t MixChannel(uint64_t d, uint64_t s, uint64_t w, const uint64_t* to, const uint64_t* from)
{
    if constexpr (kGamma)
        return uint16_t(from[div65535_64(to[d] * (M - w) + to[s] * w)]);
    else
        return uint16_t(div65535_64(d * (M - w) + s * w));
}

template <bool kShaped, bool kGamma>
void NormalRow(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count, const uint64_t* to,
               const uint64_t* from)
{
    const TBpp64 col = info->color;
    const uint64_t ac = col.a;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint32_t c = src[i];
        if (c == 0) continue;
        if constexpr (kShaped) {
            if (info->maskFirst) c = NBltMask8(info, i, c);
            if (info->falloff) c = NBltFalloff(info->falloff, info->x + i, info->y, c);
            if (!info->maskFirst) c = NBltMask8(info, i, c);
            if (c == 0) continue;
        }
        TBpp64& d = dst[i];
        if (d.a == 0) continue;
        // As onto 32-bit pixels, the weight takes the colour's alpha: only an opaque colour is written
        // outright at full coverage.
        if (c == 255 && op == M && ac == M) {
            d.b = col.b;
            d.g = col.g;
            d.r = col.r;
            continue;
        }
        uint64_t w = div65535_64(uint64_t(c) * 257 * op);
        if (ac != M) w = div65535_64(w * ac);
        if (w == 0) continue;
        d.b = MixChannel<kGamma>(d.b, col.b, w, to, from);
        d.g = MixChannel<kGamma>(d.g, col.g, w, to, from);
        d.r = MixChannel<kGamma>(d.r, col.r, w, to, from);
    }
}

// The general step of the over operator onto a partly transparent pixel (0 < a < 65535) at coverage v:
// returns the new alpha, or 0 when the pixel is to be left; channels equal to the colour's are kept.
template <bool kGamma>
inline uint64_t OverPartial(TBpp64& d, const TBpp64& col, uint64_t v, uint64_t wA, const uint64_t* to,
                            const uint64_t* from)
{
    const uint64_t a = d.a;
    const uint64_t a1 = div65535_64(a * M);
    const uint64_t n = div65535_64(a * M + v * col.a - a1 * wA);
    if (n == 0) return 0;
    const uint64_t dw = div65535_64((M - wA) * a1);
    auto channel = [&](uint16_t& dc, uint16_t s) {
        if (dc == s) return;
        if constexpr (kGamma)
            dc = uint16_t(from[((to[dc] * dw + to[s] * wA) / n) & 0xFFFF]);
        else
            dc = uint16_t((dc * dw + s * wA) / n);
    };
    channel(d.b, col.b);
    channel(d.g, col.g);
    channel(d.r, col.r);
    return n;
}

template <bool kShaped, bool kGamma>
void NormalDARow(const TInfo64* info, TBpp64* dst, const TBpp8* src, int first, int count, const uint64_t* to,
                 const uint64_t* from)
{
    const TBpp64 col = info->color;
    const uint64_t ac = col.a;
    const uint64_t op = info->opacity;
    for (int i = first; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint64_t v = Coverage16<kShaped>(info, i, c, op);
        // The colour weighs by its alpha on every pixel: the alpha given to a transparent one, the weight
        // of the mix and of the over operator. No weight leaves the pixel (and the general step's gamma
        // round trip would move it).
        const uint64_t wA = ac == M ? v : div65535_64(v * ac);
        if (wA == 0) continue;
        TBpp64& d = dst[i];
        const uint64_t a = d.a;
        if (a == 0) {
            d = TBpp64(col.b, col.g, col.r, uint16_t(wA));
            continue;
        }
        // Only an opaque colour replaces the pixel outright; a translucent one at full coverage blends
        // with its alpha like every lower coverage does.
        if (v == M && ac == M) {
            d = col;
            continue;
        }
        if (a == M) {
            d.b = MixChannel<kGamma>(d.b, col.b, wA, to, from);
            d.g = MixChannel<kGamma>(d.g, col.g, wA, to, from);
            d.r = MixChannel<kGamma>(d.r, col.r, wA, to, from);
            continue;
        }
        if (const uint64_t n = OverPartial<kGamma>(d, col, v, wA, to, from)) d.a = uint16_t(n);
    }
}

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// Eight pixels of NormalDARow at once (no gamma), exact to the plain loop: the coverage after the mask, the
// opacity (or the falloff) through NormalDABlock64. kMode is the mask mode when the mask is stepped in the
// lanes (-1: no mask step there); kCover reads the coverage shaped ahead of the loop instead (falloffs).
// kOpaque: the colour's alpha is 65535.
template <int kMode, bool kCover, bool kOpaque>
VESK_AVX2 int NormalDAAvx2(const TInfo64* info, TBpp64* dst, const TBpp8* src, const uint16_t* cover,
                           int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i order = Order();
    const TColour64 colour = Colour64(info->color);
    const uint32_t op = info->opacity;
    const bool maskFirst = info->maskFirst;
    const uint32_t level = MaskLevel(info->maskOpacity);
    TBltMaskRow<> mask(info, 0);
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask(mask, run, i, order);
        const __m256i c = _mm256_permutevar8x32_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i))), order);
        const __m256i sZero = _mm256_cmpeq_epi32(c, zero);
        const int sZeroBits = _mm256_movemask_epi8(sZero);
        if (sZeroBits == -1) continue;
        __m256i v;
        if constexpr (kCover) {
            v = _mm256_permutevar8x32_epi32(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cover + i))), order);
        } else {
            v = _mm256_or_si256(_mm256_slli_epi32(c, 8), c);
            v = ShapeCover16<kMode, true>(v, m, op, maskFirst, level);
        }
        const __m256i wA = Weight64<kOpaque>(v, colour);
        const __m256i left = LeftLanes(sZero, wA);
        NormalDABlock64<kOpaque>(dst + i, colour, v, wA, left, _mm256_movemask_epi8(left));
    }
    return i;
}

// The loop for the colour of the row: one of an opaque colour, or one of any.
template <int kMode, bool kCover>
int NormalDAAvx2For(const TInfo64* info, TBpp64* dst, const TBpp8* src, const uint16_t* cover, int count)
{
    if (info->color.a == M) return NormalDAAvx2<kMode, kCover, true>(info, dst, src, cover, count);
    return NormalDAAvx2<kMode, kCover, false>(info, dst, src, cover, count);
}

// The vector road: a mask is stepped in the lanes, one loop per mask mode; a falloff shapes the coverage per
// pixel ahead of the vector loop, in short runs.
int NormalDAVector(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    if (!info->falloff) {
        return ForMaskMode(info, [&](auto mode) {
            return NormalDAAvx2For<decltype(mode)::value, false>(info, dst, src, nullptr, count);
        });
    }
    constexpr int kRun = 256;
    uint16_t cover[kRun];
    int i = 0;
    while (count - i >= 8) {
        const int n = std::min(kRun, (count - i) & ~7);
        for (int k = 0; k < n; ++k) {
            const uint32_t c = src[i + k];
            cover[k] = c == 0 ? 0 : uint16_t(blt8_detail::ShapeCoverage16(info, i + k, c * 257u));
        }
        i += NormalDAAvx2For<-1, true>(info, dst + i, src + i, cover, n);
    }
    return i;
}

#endif

// Mix moves the alpha towards the colour's in proportion to the coverage; MixPA keeps it.
template <bool kShaped, bool kKeepAlpha>
void MixRow(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const TBpp64 col = info->color;
    const uint64_t ac = col.a;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        TBpp64& d = dst[i];
        if (d == col) continue;
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint64_t v = Coverage16<kShaped>(info, i, c, op);
        const uint64_t a = d.a;
        if (a == 0) {
            if constexpr (kKeepAlpha) {
                d.b = col.b;
                d.g = col.g;
                d.r = col.r;
            } else {
                d = col;
                if (v != M) d.a = uint16_t(div65535_64(v * ac));
            }
            continue;
        }
        const uint64_t wA = div65535_64(v * ac);
        if (OverPartial<false>(d, col, v, wA, nullptr, nullptr) == 0) continue;
        if constexpr (!kKeepAlpha) d.a = uint16_t(div65535_64(v * ac + (M - v) * a));
    }
}

template <bool kShaped, bool kKeepAlpha>
void AboveRow(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const TBpp64 col = info->color;
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint16_t v = uint16_t(Coverage16<kShaped>(info, i, c, op));
        if constexpr (kKeepAlpha)
            PixelSetAbovePA(&dst[i], &col, v);
        else
            PixelSetAbove(&dst[i], &col, v);
    }
}

} // namespace

template <class F> void CBlt8::Blend(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const uint16_t op = info->opacity;
    const uint64_t ac = info->color.a;
    if (!info->gamma) {
        TBpp64 s = info->color;
        for (int i = 0; i < count; ++i) {
            const uint32_t c = src[i];
            if (c == 0) continue;
            s.a = SourceAlpha(c, ac);
            F::Keep(&dst[i], &s, op);
        }
        return;
    }
    TBpp64 s = Linear(info->color, to);
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        s.a = SourceAlpha(c, ac);
        InLinearLight(dst[i], to, from, [&](TBpp64* d) { F::Keep(d, &s, op); });
    }
}

template <class F> void CBlt8::BlendDA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const uint16_t op = info->opacity;
    const bool gamma = info->gamma;
    const TBpp64 col = info->color;
    TBpp64 s = gamma ? Linear(col, to) : col;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint16_t cover = SourceAlpha(c, col.a);
        if (cover == 0) continue;
        TBpp64& d = dst[i];
        if (d.a == 0) {
            const uint16_t a = op == M ? cover : uint16_t(div65535_64(uint64_t(cover) * op));
            if (a == 0) continue;
            d = col;
            d.a = a;
            continue;
        }
        s.a = cover;
        auto formula = [&](TBpp64* p) {
            if (p->a == M)
                F::Keep(p, &s, op);
            else
                F::DA(p, &s, op);
        };
        if (gamma)
            InLinearLight(d, to, from, formula);
        else
            formula(&d);
    }
}

#define VESK_BLT8_64_BLEND(name, F)                                                                          \
    template void CBlt8::Blend<F>(const TInfo64*, TBpp64*, const TBpp8*, int);                               \
    template void CBlt8::BlendDA<F>(const TInfo64*, TBpp64*, const TBpp8*, int);                             \
    void CBlt8::name(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)                          \
    {                                                                                                        \
        Blend<F>(info, dst, src, count);                                                                     \
    }                                                                                                        \
    void CBlt8::name##DA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)                      \
    {                                                                                                        \
        BlendDA<F>(info, dst, src, count);                                                                   \
    }

VESK_BLT8_64_BLEND(Add, TFormulaAdd)
VESK_BLT8_64_BLEND(Add2, TFormulaAdd2)
VESK_BLT8_64_BLEND(Sub, TFormulaSub)
VESK_BLT8_64_BLEND(Mul, TFormulaMul)
VESK_BLT8_64_BLEND(Div, TFormulaDiv)
VESK_BLT8_64_BLEND(Overlay, TFormulaOverlay)
VESK_BLT8_64_BLEND(Screen, TFormulaScreen)
VESK_BLT8_64_BLEND(Light, TFormulaLight)
VESK_BLT8_64_BLEND(Dark, TFormulaDark)
VESK_BLT8_64_BLEND(Diff, TFormulaDiff)
VESK_BLT8_64_BLEND(Exclusion, TFormulaExclusion)
VESK_BLT8_64_BLEND(Dodge, TFormulaDodge)
VESK_BLT8_64_BLEND(Burn, TFormulaBurn)
VESK_BLT8_64_BLEND(DodgeLinear, TFormulaDodgeLinear)
VESK_BLT8_64_BLEND(BurnLinear, TFormulaBurnLinear)
VESK_BLT8_64_BLEND(SoftLight, TFormulaSoftLight)
VESK_BLT8_64_BLEND(HardLight, TFormulaHardLight)
VESK_BLT8_64_BLEND(HslHue, TFormulaHslHue)
VESK_BLT8_64_BLEND(HslSaturation, TFormulaHslSaturation)
VESK_BLT8_64_BLEND(HslColor, TFormulaHslColor)
VESK_BLT8_64_BLEND(HslLuminosity, TFormulaHslLuminosity)
VESK_BLT8_64_BLEND(Hardmix, TFormulaHardmix)
VESK_BLT8_64_BLEND(Inv, TFormulaInv)

#undef VESK_BLT8_64_BLEND

void CBlt8::Normal(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const bool shaped = Shaped(info);
    if (info->gamma)
        (shaped ? NormalRow<true, true> : NormalRow<false, true>)(info, dst, src, count, to, from);
    else
        (shaped ? NormalRow<true, false> : NormalRow<false, false>)(info, dst, src, count, to, from);
}

void CBlt8::NormalDA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    const bool shaped = Shaped(info);
    if (info->gamma) {
        (shaped ? NormalDARow<true, true> : NormalDARow<false, true>)(info, dst, src, 0, count, to, from);
        return;
    }
    int done = 0;
#if VESK_SIMD_AVX2
    if (count >= 8 && NSimdAvx2()) done = NormalDAVector(info, dst, src, count);
#endif
    (shaped ? NormalDARow<true, false> : NormalDARow<false, false>)(info, dst, src, done, count, to, from);
}

void CBlt8::Mix(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    (Shaped(info) ? MixRow<true, false> : MixRow<false, false>)(info, dst, src, count);
}

void CBlt8::MixPA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    (Shaped(info) ? MixRow<true, true> : MixRow<false, true>)(info, dst, src, count);
}

void CBlt8::Above(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    (Shaped(info) ? AboveRow<true, false> : AboveRow<false, false>)(info, dst, src, count);
}

void CBlt8::AbovePA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    (Shaped(info) ? AboveRow<true, true> : AboveRow<false, true>)(info, dst, src, count);
}

// The alpha steps are c x 256, so that only a full source value clears or keeps the alpha whole; below full
// opacity the step is scaled by it, as onto 32-bit pixels, so that a masking layer's opacity counts on
// both slice depths.
void CBlt8::SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        uint64_t k = c == 255 ? M : c * 256u;
        if (op != M) k = div65535_64(k * op);
        dst[i].a = uint16_t(dst[i].a > k ? dst[i].a - k : 0);
    }
}

void CBlt8::SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 255) continue;
        uint64_t k = c == 0 ? M : (255u - c) * 256u;
        if (op != M) k = div65535_64(k * op);
        dst[i].a = uint16_t(dst[i].a > k ? dst[i].a - k : 0);
    }
}

void CBlt8::SubAlpha2(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const uint64_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t c = src[i];
        if (c == 0) continue;
        const uint64_t t = op == M ? c : div65535_64(c * op);
        TBpp64& d = dst[i];
        if (t == 255)
            d = TBpp64();
        else
            d.a = uint16_t(d.a - div255_64(t * d.a));
    }
}

void CBlt8::MaxAlpha(const TInfo64*, TBpp64* dst, const TBpp8* src, int count)
{
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 255) continue;
        const uint32_t k = c * 256u;
        if (dst[i].a > k) dst[i].a = uint16_t(k);
    }
}

void CBlt8::Dot(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const TBpp64 col = info->color;
    const uint16_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) PixelSet(&dst[i], &col, op);
}

void CBlt8::DotDA(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const TBpp64 col = info->color;
    const uint16_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) PixelSetDA(&dst[i], &col, op);
}

void CBlt8::DotErase(const TInfo64* info, TBpp64* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) dst[i].a = uint16_t(dst[i].a > op ? dst[i].a - op : 0);
}

// The blend-mode kernels and their destination-alpha twins, one table entry each.
#define VESK_MODE_ENTRIES(Name, F) {kBlt##Name, &CBlt8::Name}, {kBlt##Name##DA, &CBlt8::Name##DA},
constinit const TBltTable<TBpp8, TBpp64> NBltTable8To64 = NBltMakeTable<TBpp8, TBpp64>(
    &CBlt8::NormalDA, {VESK_BLEND_MODES(VESK_MODE_ENTRIES){kBltNormal, &CBlt8::Normal},
                       {kBltNormalDA, &CBlt8::NormalDA},
                       {kBltSubAlpha, &CBlt8::SubAlpha},
                       {kBltSubAlpha_I, &CBlt8::SubAlpha_I},
                       {kBltSubAlpha2, &CBlt8::SubAlpha2},
                       {kBltMix, &CBlt8::Mix},
                       {kBltMixPA, &CBlt8::MixPA},
                       {kBltAbove, &CBlt8::Above},
                       {kBltAbovePA, &CBlt8::AbovePA},
                       {kBltMaxAlpha, &CBlt8::MaxAlpha},
                       {kBltDot, &CBlt8::Dot},
                       {kBltDotDA, &CBlt8::DotDA},
                       {kBltDotErase, &CBlt8::DotErase}});
#undef VESK_MODE_ENTRIES

TBltFunc<TBpp8, TBpp64> CBlt8::GetFunc64(const TInfo64* info)
{
    return NBltSelect(NBltTable8To64, info->type);
}

} // namespace vesk
