// 8-bit coverage onto 32-bit colour pixels: the request colour painted where the source covers, plus the
// coverage copy, the inverted-coverage paint and the channel shift that only this destination offers.
#include "vesk/blend/blt8.h"

#include "vesk/blend/coverage_lanes_avx2.h"

#include "vesk/image/image8.h"

namespace vesk {

namespace {

using TInfo32 = CBltInfo<TBpp32>;

inline TBpp32 Linear(const TBpp32& p, const uint8_t* to)
{
    return TBpp32(to[p.b], to[p.g], to[p.r], p.a);
}

// Runs op on the pixel in linear light. A pass that leaves the linear pixel as it was (a zero weight, a
// formula's own early exit) leaves the pixel itself: the table round trip alone would move it.
template <class Op> inline void InLinearLight(TBpp32& d, const uint8_t* to, const uint8_t* from, Op op)
{
    TBpp32 l = Linear(d, to);
    const TBpp32 before = l;
    op(&l);
    if (l == before) return;
    d = TBpp32(from[l.b], from[l.g], from[l.r], l.a);
}

// The colour that the templates paint: its alpha scaled by the opacity, the quotient truncated.
inline TBpp32 TemplateColour(const TInfo32* info)
{
    TBpp32 s = info->color;
    s.a = uint8_t(uint32_t(s.a) * info->opacity / 255u);
    return s;
}

template <bool kGamma>
inline uint8_t MixChannel(uint32_t d, uint32_t s, uint32_t w, const uint8_t* to, const uint8_t* from)
{
    if constexpr (kGamma)
        return from[div255(to[d] * (255 - w) + to[s] * w)];
    else
        return uint8_t(div255(d * (255 - w) + s * w));
}

template <bool kMask, bool kGamma>
void NormalRow(const TInfo32* info, TBpp32* dst, const TBpp8* src, int first, int count, const uint8_t* to,
               const uint8_t* from)
{
    const TBpp32 col = info->color;
    const uint32_t ac = col.a;
    const uint32_t op = info->opacity;
    for (int i = first; i < count; ++i) {
        uint32_t c = src[i];
        if (c == 0) continue;
        if constexpr (kMask) c = NBltMask8(info, i, c);
        if (op != 255) c = div255(c * op);
        TBpp32& d = dst[i];
        // Only an opaque colour is written outright at full coverage; a translucent one blends with its
        // alpha like every lower coverage does.
        if (c == 255 && ac == 255) {
            d.b = col.b;
            d.g = col.g;
            d.r = col.r;
            continue;
        }
        const uint32_t w = div255(c * ac);
        if (w == 0) continue;
        d.b = MixChannel<kGamma>(d.b, col.b, w, to, from);
        d.g = MixChannel<kGamma>(d.g, col.g, w, to, from);
        d.r = MixChannel<kGamma>(d.r, col.r, w, to, from);
    }
}

template <bool kMask, bool kGamma>
void NormalDARow(const TInfo32* info, TBpp32* dst, const TBpp8* src, int first, int count, const uint8_t* to,
                 const uint8_t* from)
{
    const TBpp32 col = info->color;
    const uint32_t ac = col.a;
    const uint32_t op = info->opacity;
    for (int i = first; i < count; ++i) {
        uint32_t c = src[i];
        if (c == 0) continue;
        if constexpr (kMask) c = NBltMask8(info, i, c);
        TBpp32& d = dst[i];
        const uint32_t a = d.a;
        const uint32_t w = op == 255 ? c : div255(c * op);
        // The colour weighs by its alpha on every pixel, as in Normal: the weight of the mix onto opaque
        // pixels and the alpha given to transparent ones. No weight leaves a transparent pixel.
        const uint32_t k = ac == 255 ? w : div255(w * ac);
        if (a == 0) {
            if (k == 0) continue;
            d = col;
            d.a = uint8_t(k);
            continue;
        }
        if (c == 255 && ac == 255 && op == 255) {
            d = col;
            continue;
        }
        if (a == 255) {
            if (k == 0) continue;
            d.b = MixChannel<kGamma>(d.b, col.b, k, to, from);
            d.g = MixChannel<kGamma>(d.g, col.g, k, to, from);
            d.r = MixChannel<kGamma>(d.r, col.r, k, to, from);
            continue;
        }
        const uint32_t p = w * ac;
        // No weight: the step below gives back the pixel (and the gamma round trip would move it).
        if (p == 0) continue;
        const uint32_t wA = div255(p);
        const uint32_t a1 = div255(a * 255);
        const uint32_t q = p + a * 255 - wA * a1;
        const uint32_t dw = (255 - wA) * a1;
        auto channel = [&](uint8_t& dc, uint8_t s) {
            if (dc == s) return;
            if constexpr (kGamma)
                dc = from[((to[dc] * dw + to[s] * p) / q) & 0xFF];
            else
                dc = uint8_t((dc * dw + s * p) / q);
        };
        channel(d.b, col.b);
        channel(d.g, col.g);
        channel(d.r, col.r);
        d.a = uint8_t(div255(q));
    }
}

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// Eight pixels of NormalDARow at once (no gamma), exact to the plain loop. With w the coverage after the
// mask and the opacity and k = div255(w x ac): a transparent pixel takes the colour at alpha k (k = 0
// leaves it), an opaque one the mix at weight k (which at full coverage of an opaque colour is the colour,
// at k = 0 the pixel), the others the over
// operator of OverPartial32 (which at p = 0 is the pixel and at full coverage of an opaque colour the
// colour). A zero source value leaves the pixel. kMode is the mask mode, or -1 where the mask does nothing;
// the mask row is walked eight values a step, skipped steps included. kOpaque: the colour's alpha is 255,
// and OverOpaque32 serves every alpha but 0.
template <int kMode, bool kOpaque>
VESK_AVX2 int NormalDAAvx2(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count, TBltMaskRow<>& mask,
                           uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const TBpp32 col = info->color;
    const TColour32 colour = Colour32(col);
    const uint32_t op = info->opacity;
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask<true>(mask, run, i, order);
        const __m256i raw = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
        const __m256i sZero = _mm256_cmpeq_epi32(raw, zero);
        const int sZeroBits = _mm256_movemask_epi8(sZero);
        if (sZeroBits == -1) continue;
        __m256i w = raw;
        if constexpr (kMode >= 0) w = MaskStep<kMode, false>(m, w, level);
        if (op != 255) w = Div255(_mm256_mullo_epi32(w, Set(op)));
        NormalDABlock32<kOpaque>(dst + i, colour, w, kOpaque ? w : Div255(_mm256_mullo_epi32(w, colour.a)),
                                 sZero, sZeroBits);
    }
    return i;
}

// Eight pixels of NormalRow at once (no gamma), exact to the plain loop: the mix at weight
// w = div255(c x ac) <= 255, the alpha kept; at full coverage of an opaque colour the mix is the colour, at
// w = 0 (a zero source value among them) the pixel.
template <int kMode>
VESK_AVX2 int NormalAvx2(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count, TBltMaskRow<>& mask,
                         uint32_t level)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(255);
    const __m256i order = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const TBpp32 col = info->color;
    const __m256i cb = Set(col.b), cg = Set(col.g), cr = Set(col.r), ca = Set(col.a);
    const uint32_t op = info->opacity;
    int i = 0;
    const TBpp8* run = kMode >= 0 ? mask.Take(count & ~7) : nullptr;
    for (; i + 8 <= count; i += 8) {
        __m256i m = zero;
        if constexpr (kMode >= 0) m = BlockMask<true>(mask, run, i, order);
        const __m256i raw = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + i)));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(raw, zero)) == -1) continue;
        __m256i c = raw;
        if constexpr (kMode >= 0) c = MaskStep<kMode, false>(m, c, level);
        if (op != 255) c = Div255(_mm256_mullo_epi32(c, Set(op)));
        const __m256i w = Div255(_mm256_mullo_epi32(c, ca));
        const __m256i mw = _mm256_sub_epi32(full, w);
        const TChannels d = Load32(dst + i);
        Store32(dst + i, Pack32({Mix8(d.b, cb, w, mw), Mix8(d.g, cg, w, mw), Mix8(d.r, cr, w, mw), d.a}));
    }
    return i;
}

// The loop of one mask mode: NormalDA's for an opaque colour or for any, or Normal's.
template <bool kDA, int kMode>
int Road(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count, TBltMaskRow<>& mask, uint32_t level)
{
    if constexpr (kDA) {
        if (info->color.a == 255) return NormalDAAvx2<kMode, true>(info, dst, src, count, mask, level);
        return NormalDAAvx2<kMode, false>(info, dst, src, count, mask, level);
    } else {
        return NormalAvx2<kMode>(info, dst, src, count, mask, level);
    }
}

// The vector roads, one loop per mask mode (kDA picks NormalDA); a mode the mask step does not know leaves
// the coverage.
template <bool kDA> int VectorRoad(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    TBltMaskRow<> mask(info, 0);
    const uint32_t level = MaskLevel(info->maskOpacity);
    return ForMaskMode(info, [&](auto mode) {
        return Road<kDA, decltype(mode)::value>(info, dst, src, count, mask, level);
    });
}

#endif

template <bool kMask> void NormalIRow(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 col = info->color;
    const uint32_t ac = col.a;
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 255) continue;
        uint32_t v = 255 - c;
        if constexpr (kMask) v = NBltMask8(info, i, v);
        if (op != 255) v = div255(v * op);
        TBpp32& d = dst[i];
        // As in Normal, only an opaque colour is written outright.
        if (v == 255 && ac == 255) {
            d = col;
            continue;
        }
        const uint32_t w = div255(v * ac);
        if (w == 0) continue;
        d.b = MixChannel<false>(d.b, col.b, w, nullptr, nullptr);
        d.g = MixChannel<false>(d.g, col.g, w, nullptr, nullptr);
        d.r = MixChannel<false>(d.r, col.r, w, nullptr, nullptr);
    }
}

template <bool kMask> void SubAlphaRow(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        uint32_t c = src[i];
        if (c == 0) continue;
        if constexpr (kMask) c = NBltMask8(info, i, c);
        if (op != 255) c = div255(c * op);
        TBpp32& d = dst[i];
        if (c == 255 || c >= d.a)
            d = TBpp32();
        else
            d.a = uint8_t(d.a - c);
    }
}

} // namespace

template <class F> void CBlt8::Blend(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 s = TemplateColour(info);
    for (int i = 0; i < count; ++i) {
        const uint8_t c = src[i];
        if (c != 0) F::Keep(&dst[i], &s, c);
    }
}

template <class F> void CBlt8::BlendDA(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    const bool gamma = info->gamma;
    const TBpp32 s = TemplateColour(info);
    const TBpp32 sl = gamma ? Linear(s, to) : s;
    for (int i = 0; i < count; ++i) {
        const uint8_t c = src[i];
        if (c == 0) continue;
        TBpp32& d = dst[i];
        if (d.a == 0) {
            const uint32_t a = c == 255 ? s.a : div255(uint32_t(s.a) * c);
            if (a == 0) continue;
            d = s;
            d.a = uint8_t(a);
            continue;
        }
        auto formula = [&](TBpp32* p) {
            if (p->a == 255)
                F::Keep(p, &sl, c);
            else
                F::DA(p, &sl, c);
        };
        if (gamma)
            InLinearLight(d, to, from, formula);
        else
            formula(&d);
    }
}

#define VESK_BLT8_32_BLEND(name, F)                                                                          \
    template void CBlt8::Blend<F>(const TInfo32*, TBpp32*, const TBpp8*, int);                               \
    template void CBlt8::BlendDA<F>(const TInfo32*, TBpp32*, const TBpp8*, int);                             \
    void CBlt8::name(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)                          \
    {                                                                                                        \
        Blend<F>(info, dst, src, count);                                                                     \
    }                                                                                                        \
    void CBlt8::name##DA(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)                      \
    {                                                                                                        \
        BlendDA<F>(info, dst, src, count);                                                                   \
    }

VESK_BLT8_32_BLEND(Add, TFormulaAdd)
VESK_BLT8_32_BLEND(Add2, TFormulaAdd2)
VESK_BLT8_32_BLEND(Sub, TFormulaSub)
VESK_BLT8_32_BLEND(Mul, TFormulaMul)
VESK_BLT8_32_BLEND(Div, TFormulaDiv)
VESK_BLT8_32_BLEND(Overlay, TFormulaOverlay)
VESK_BLT8_32_BLEND(Screen, TFormulaScreen)
VESK_BLT8_32_BLEND(Light, TFormulaLight)
VESK_BLT8_32_BLEND(Dark, TFormulaDark)
VESK_BLT8_32_BLEND(Diff, TFormulaDiff)
VESK_BLT8_32_BLEND(Exclusion, TFormulaExclusion)
VESK_BLT8_32_BLEND(Dodge, TFormulaDodge)
VESK_BLT8_32_BLEND(Burn, TFormulaBurn)
VESK_BLT8_32_BLEND(DodgeLinear, TFormulaDodgeLinear)
VESK_BLT8_32_BLEND(BurnLinear, TFormulaBurnLinear)
VESK_BLT8_32_BLEND(SoftLight, TFormulaSoftLight)
VESK_BLT8_32_BLEND(HardLight, TFormulaHardLight)
VESK_BLT8_32_BLEND(HslHue, TFormulaHslHue)
VESK_BLT8_32_BLEND(HslSaturation, TFormulaHslSaturation)
VESK_BLT8_32_BLEND(HslColor, TFormulaHslColor)
VESK_BLT8_32_BLEND(HslLuminosity, TFormulaHslLuminosity)
VESK_BLT8_32_BLEND(Hardmix, TFormulaHardmix)
VESK_BLT8_32_BLEND(Inv, TFormulaInv)

#undef VESK_BLT8_32_BLEND

void CBlt8::Copy(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 col = info->color;
    for (int i = 0; i < count; ++i)
        dst[i] = TBpp32(col.b, col.g, col.r, src[i]);
}

void CBlt8::Normal(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    const bool mask = info->mask != nullptr;
    if (info->gamma) {
        (mask ? NormalRow<true, true> : NormalRow<false, true>)(info, dst, src, 0, count, to, from);
        return;
    }
    int done = 0;
#if VESK_SIMD_AVX2
    if (count >= 8 && NSimdAvx2()) done = VectorRoad<false>(info, dst, src, count);
#endif
    (mask ? NormalRow<true, false> : NormalRow<false, false>)(info, dst, src, done, count, to, from);
}

void CBlt8::NormalDA(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const CBlendTable* table = BlendTable();
    const uint8_t* to = table->toLinear8;
    const uint8_t* from = table->fromLinear8;
    const bool mask = info->mask != nullptr;
    if (info->gamma) {
        (mask ? NormalDARow<true, true> : NormalDARow<false, true>)(info, dst, src, 0, count, to, from);
        return;
    }
    int done = 0;
#if VESK_SIMD_AVX2
    if (count >= 8 && NSimdAvx2()) done = VectorRoad<true>(info, dst, src, count);
#endif
    (mask ? NormalDARow<true, false> : NormalDARow<false, false>)(info, dst, src, done, count, to, from);
}

void CBlt8::Normal_I(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    (info->mask ? NormalIRow<true> : NormalIRow<false>)(info, dst, src, count);
}

void CBlt8::SubAlpha(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    (info->mask ? SubAlphaRow<true> : SubAlphaRow<false>)(info, dst, src, count);
}

void CBlt8::SubAlpha_I(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 255) continue;
        const uint32_t n = op == 255 ? 255 - c : div255((255 - c) * op);
        TBpp32& d = dst[i];
        if (d.a > n)
            d.a = uint8_t(d.a - n);
        else
            d = TBpp32();
    }
}

void CBlt8::SubAlpha2(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint32_t t = op == 255 ? c : div255(c * op);
        TBpp32& d = dst[i];
        if (t == 255)
            d = TBpp32();
        else
            d.a = uint8_t(d.a - div255(t * d.a));
    }
}

// Every byte, alpha included, moves towards the middle by up to 127, so none leaves 0 to 255.
void CBlt8::ArgbMove(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    auto move = [](uint8_t b, uint32_t k) { return uint8_t(b >= 128 ? b - k : b + k); };
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        if (c == 0) continue;
        const uint32_t k = div255(div255(c * op) * 127);
        TBpp32& d = dst[i];
        d = TBpp32(move(d.b, k), move(d.g, k), move(d.r, k), move(d.a, k));
    }
}

void CBlt8::Dot(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 col = info->color;
    const uint8_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) PixelSet(&dst[i], &col, op);
}

void CBlt8::DotDA(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const TBpp32 col = info->color;
    const uint8_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) PixelSetDA(&dst[i], &col, op);
}

void CBlt8::DotErase(const TInfo32* info, TBpp32* dst, const TBpp8* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i)
        if (src[i] >= 128) dst[i].a = uint8_t(dst[i].a > op ? dst[i].a - op : 0);
}

// The blend-mode kernels and their destination-alpha twins, one table entry each.
#define VESK_MODE_ENTRIES(Name, F) {kBlt##Name, &CBlt8::Name}, {kBlt##Name##DA, &CBlt8::Name##DA},
constinit const TBltTable<TBpp8, TBpp32> NBltTable8To32 =
    NBltMakeTable<TBpp8, TBpp32>(&CBlt8::Normal, {VESK_BLEND_MODES(VESK_MODE_ENTRIES){kBltCopy, &CBlt8::Copy},
                                                  {kBltNormal, &CBlt8::Normal},
                                                  {kBltNormalDA, &CBlt8::NormalDA},
                                                  {kBltSubAlpha, &CBlt8::SubAlpha},
                                                  {kBltSubAlpha_I, &CBlt8::SubAlpha_I},
                                                  {kBltSubAlpha2, &CBlt8::SubAlpha2},
                                                  {kBltNormal_I, &CBlt8::Normal_I},
                                                  {kBltArgbMove, &CBlt8::ArgbMove},
                                                  {kBltDot, &CBlt8::Dot},
                                                  {kBltDotDA, &CBlt8::DotDA},
                                                  {kBltDotErase, &CBlt8::DotErase}});
#undef VESK_MODE_ENTRIES

TBltFunc<TBpp8, TBpp32> CBlt8::GetFunc32(const TInfo32* info)
{
    return NBltSelect(NBltTable8To32, info->type);
}

} // namespace vesk
