// Kernels of 32-bit colour sources onto 64-bit pixels: the layer-onto-canvas path.
#include "vesk/blt32.h"

#include "vesk/blt_avx2.h"
#include "vesk/image8.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr uint32_t kFull16 = 65535;

inline uint16_t Widen(uint8_t v)
{
    return uint16_t(v * 257u);
}

// The coverage of source alpha a at row pixel i: the mask before or after the falloff, as maskFirst says.
inline uint32_t Coverage(const CBltInfo<TBpp64>* info, int i, uint32_t a)
{
    if (info->maskFirst) a = NBltMask8(info, i, a);
    if (info->falloff) a = NBltFalloff(info->falloff, info->x + i, info->y, a);
    if (!info->maskFirst) a = NBltMask8(info, i, a);
    return a;
}

// The over operator of one pixel with coverage a (8-bit) at opacity op; the source alpha is not zero.
inline void NormalDAPixel(TBpp64& d, const TBpp32& s, uint32_t a, uint32_t op)
{
    if (d.a == 0) {
        // The pixel takes the colour even when the coverage has become 0.
        d = TBpp64(Widen(s.b), Widen(s.g), Widen(s.r),
                   uint16_t(op == kFull16 && a == 255 ? kFull16 : div255(a * op)));
        return;
    }
    const TBpp64 w(Widen(s.b), Widen(s.g), Widen(s.r), uint16_t(a * 257u));
    PixelSetDA(&d, &w, uint16_t(op));
}

void NormalPlain(const CBltInfo<TBpp64>* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint64_t op = info->opacity;
    const bool gamma = info->gamma;
    const CBlendTable* table = BlendTable();
    const uint64_t* to = table->toLinear16;
    const uint64_t* from = table->fromLinear16;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        TBpp64& d = dst[i];
        if (s.a == 0 || d.a == 0) continue;
        if (op == kFull16 && s.a == 255) {
            d.b = Widen(s.b);
            d.g = Widen(s.g);
            d.r = Widen(s.r);
            continue;
        }
        const uint64_t k = div65535_64(uint64_t(Widen(s.a)) * op);
        // No weight: the gamma round trip alone would move dark channels.
        if (k == 0) continue;
        const uint64_t m = kFull16 - k;
        if (gamma) {
            d.b = uint16_t(from[div65535_64(to[d.b] * m + to[Widen(s.b)] * k)]);
            d.g = uint16_t(from[div65535_64(to[d.g] * m + to[Widen(s.g)] * k)]);
            d.r = uint16_t(from[div65535_64(to[d.r] * m + to[Widen(s.r)] * k)]);
        } else {
            d.b = uint16_t(div65535_64(d.b * m + Widen(s.b) * k));
            d.g = uint16_t(div65535_64(d.g * m + Widen(s.g) * k));
            d.r = uint16_t(div65535_64(d.r * m + Widen(s.r) * k));
        }
    }
}

// The mask and falloff steps over a walked mask row; kMode, when not -1, is the mask mode known at compile
// time, so that the shared step folds to its one case.
template <int kMode>
void CoverRowMode(const CBltInfo<TBpp64>* info, const TBpp32* src, int first, int n, uint8_t* cover)
{
    const int mode = kMode < 0 ? info->maskMode : kMode;
    const int strength = info->maskOpacity;
    const bool maskFirst = info->maskFirst;
    const CAirBrushTable* falloff = info->falloff;
    TBltMaskRow<> mask(info, first);
    for (int i = 0; i < n; ++i) {
        uint32_t a = src[i].a;
        const uint32_t m = mask.Next();
        if (a != 0) {
            if (maskFirst) a = NMaskStep(mode, strength, m, a, false);
            if (falloff) a = NBltFalloff(falloff, info->x + first + i, info->y, a);
            if (!maskFirst) a = NMaskStep(mode, strength, m, a, false);
        }
        cover[i] = uint8_t(a);
    }
}

// The coverage of the row pixels from first to first + n - 1 (transparent source pixels get 0): the same
// steps as Coverage, with the mask row walked instead of addressed pixel by pixel.
void CoverRow(const CBltInfo<TBpp64>* info, const TBpp32* src, int first, int n, uint8_t* cover)
{
    const CImage8* mask = info->mask;
    if (!mask || mask->Width() <= 0 || mask->Height() <= 0) {
        for (int i = 0; i < n; ++i)
            cover[i] = src[i].a == 0 ? 0 : uint8_t(Coverage(info, first + i, src[i].a));
        return;
    }
    switch (info->maskMode) {
    case 0:
        CoverRowMode<0>(info, src, first, n, cover);
        break;
    case 1:
        CoverRowMode<1>(info, src, first, n, cover);
        break;
    case 2:
        CoverRowMode<2>(info, src, first, n, cover);
        break;
    default:
        CoverRowMode<-1>(info, src, first, n, cover);
        break;
    }
}

#if VESK_BLT_AVX2

using namespace blt_avx2;

// Byte kShift / 8 of each 32-bit source lane, widened by 257: the byte copied into both low bytes.
template <int kShift> VESK_AVX2_INLINE __m256i Widened(__m256i s)
{
    constexpr char b = kShift / 8;
    const __m256i twice =
        _mm256_setr_epi8(b, b, -1, -1, b + 4, b + 4, -1, -1, b + 8, b + 8, -1, -1, b + 12, b + 12, -1, -1, b,
                         b, -1, -1, b + 4, b + 4, -1, -1, b + 8, b + 8, -1, -1, b + 12, b + 12, -1, -1);
    return _mm256_shuffle_epi8(s, twice);
}

// One channel of the destination-alpha formula onto partly transparent pixels; equal channels stay.
VESK_AVX2_INLINE __m256i Over16(__m256i d, __m256i s, __m256i m, __m256i w, __m256i ra, __m256 rra)
{
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(m, d), _mm256_mullo_epi32(w, s));
    return Select(DivExact(n, ra, rra), d, _mm256_cmpeq_epi32(d, s));
}

// The alpha a transparent pixel takes: div255(a x op), exactly opaque at full coverage and opacity.
VESK_AVX2_INLINE __m256i TakeAlpha(__m256i a, uint32_t op)
{
    if (op != 65535) return Div255(_mm256_mullo_epi32(a, Set(op)));
    return Select(Div255(Times65535(a)), Set(65535), _mm256_cmpeq_epi32(a, Set(255)));
}

// The source colour widened by 257, as channels.
struct TSource
{
    __m256i b, g, r;
};

// Partly transparent pixels: the destination-alpha formula. At zero weight it gives the pixel back.
VESK_AVX2_INLINE TChannels Over(const TChannels& d, const TSource& s, __m256i x, __m256i w, __m256i m1)
{
    const __m256i dm = _mm256_mullo_epi32(d.a, m1);
    const __m256i ra = Div65535(_mm256_add_epi32(x, dm));
    const __m256i m = Div65535(dm);
    const __m256 rra = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(ra));
    return {Over16(d.b, s.b, m, w, ra, rra), Over16(d.g, s.g, m, w, ra, rra), Over16(d.r, s.r, m, w, ra, rra),
            ra};
}

// Opaque pixels keep their alpha: the weighted mean at w. At zero weight it gives the pixel back.
VESK_AVX2_INLINE TChannels OntoOpaque(const TChannels& d, const TSource& s, __m256i w, __m256i m1)
{
    return {Mix16(d.b, s.b, w, m1), Mix16(d.g, s.g, w, m1), Mix16(d.r, s.r, w, m1), d.a};
}

// The 8-bit coverage of a block of eight pixels (s their words in Order lanes): the source alpha itself
// (kPlain), the bytes of a coverage row worked out ahead, or the source alpha through the mask step of kMode
// read from the walked mask row, which every block moves on.
struct TAlphaCover
{
    static constexpr bool kPlain = true;
    VESK_AVX2_INLINE __m256i Get(int, __m256i s) { return _mm256_srli_epi32(s, 24); }
};

struct TRowCover
{
    static constexpr bool kPlain = false;
    const uint8_t* cover;
    VESK_AVX2_INLINE __m256i Get(int i, __m256i)
    {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + i));
        return _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(bytes), Order());
    }
};

template <int kMode> struct TMaskCover
{
    static constexpr bool kPlain = false;
    TBltMaskRow<> mask;
    uint32_t level;
    explicit TMaskCover(const CBltInfo<TBpp64>* info)
        : mask(info, 0), level(uint32_t(std::clamp(info->maskOpacity, 0, 255)))
    {
    }
    VESK_AVX2_INLINE __m256i Get(int, __m256i s)
    {
        return MaskStep<kMode, false>(MaskLanes(mask, Order()), _mm256_srli_epi32(s, 24), level);
    }
};

// Eight pixels at a time with the coverage of each block from cover; returns how many were done. Blocks
// whose destination alphas are all opaque or all partial take one formula without selection: both give the
// pixel back at zero weight.
template <class TCover>
VESK_AVX2 int NormalDAAvx2(TBpp64* dst, const TBpp32* src, TCover cover, int count, uint32_t op)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i order = Order();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), order);
        // Taken before any skip, so that a mask walk stays in step with the row.
        const __m256i a = cover.Get(i, s);
        const __m256i alphas = Set(0xFF000000);
        if (_mm256_testz_si256(s, alphas)) continue;
        const TSource c = {Widened<0>(s), Widened<8>(s), Widened<16>(s)};
        if (TCover::kPlain && op == 65535 && _mm256_testc_si256(s, alphas)) {
            // Opaque sources at full strength replace every pixel with the widened colour, opaque.
            Store64(dst + i, {c.b, c.g, c.r, Set(65535)});
            continue;
        }
        const TChannels d = Load64(dst + i);
        const __m256i a257 = TCover::kPlain ? Widened<24>(s) : _mm256_or_si256(_mm256_slli_epi32(a, 8), a);
        const __m256i x = op == 65535 ? Times65535(a257) : _mm256_mullo_epi32(a257, Set(op));
        const __m256i w = Div65535(x);
        const __m256i m1 = _mm256_sub_epi32(Set(65535), w);
        TChannels r;
        if (_mm256_testc_si256(d.a, Set(65535))) {
            r = OntoOpaque(d, c, w, m1);
        } else if (_mm256_testz_si256(d.a, d.a)) {
            // Transparent pixels take the colour, even where the coverage has become 0.
            r = {c.b, c.g, c.r, TakeAlpha(a, op)};
            const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
            if (!None(clear)) r = Choose(r, d, clear);
        } else {
            const __m256i daZero = _mm256_cmpeq_epi32(d.a, zero);
            const __m256i daFull = _mm256_cmpeq_epi32(d.a, Set(65535));
            const int zeroBits = _mm256_movemask_epi8(daZero);
            const int fullBits = _mm256_movemask_epi8(daFull);
            if ((zeroBits | fullBits) == 0) {
                r = Over(d, c, x, w, m1);
            } else {
                r = d;
                if ((zeroBits | fullBits) != -1) r = Over(d, c, x, w, m1);
                if (fullBits) r = Choose(r, OntoOpaque(d, c, w, m1), daFull);
                if (zeroBits) r = Choose(r, {c.b, c.g, c.r, TakeAlpha(a, op)}, daZero);
                const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
                if (!None(clear)) r = Choose(r, d, clear);
            }
        }
        Store64(dst + i, r);
    }
    return i;
}

VESK_AVX2 int NormalAvx2(TBpp64* dst, const TBpp32* src, int count, uint32_t op)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i order = Order();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), order);
        const __m256i sa = _mm256_srli_epi32(s, 24);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, zero)) == -1) continue;
        TChannels d = Load64(dst + i);
        const __m256i keep = _mm256_cmpeq_epi32(d.a, zero);
        if (_mm256_movemask_epi8(keep) == -1) continue;
        // At full weight the mean is the source itself and at zero weight the destination, so opaque and
        // transparent sources need no case of their own.
        const __m256i a257 = Widened<24>(s);
        const __m256i k = Div65535(op == 65535 ? Times65535(a257) : _mm256_mullo_epi32(a257, Set(op)));
        const __m256i m = _mm256_sub_epi32(Set(65535), k);
        TChannels r = d;
        r.b = Select(Mix16(d.b, Widened<0>(s), k, m), d.b, keep);
        r.g = Select(Mix16(d.g, Widened<8>(s), k, m), d.g, keep);
        r.r = Select(Mix16(d.r, Widened<16>(s), k, m), d.r, keep);
        Store64(dst + i, r);
    }
    return i;
}

#endif

} // namespace

void CBlt32::Copy(const TInfo64*, TBpp64* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Bpp64(src[i]);
}

void CBlt32::Normal(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    int done = 0;
#if VESK_BLT_AVX2
    if (!info->gamma && count >= 8 && blt_avx2::Available())
        done = NormalAvx2(dst, src, count, info->opacity);
#endif
    NormalPlain(info, dst + done, src + done, count - done);
}

void CBlt32::NormalDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    const bool shaped = info->mask || info->falloff;
    int done = 0;
#if VESK_BLT_AVX2
    if (count >= 8 && blt_avx2::Available()) {
        if (!shaped) {
            done = NormalDAAvx2(dst, src, TAlphaCover(), count, op);
        } else if (!info->falloff) {
            // The mask step alone runs in the lanes, its mode known at compile time.
            switch (info->maskMode) {
            case 0:
                done = NormalDAAvx2(dst, src, TMaskCover<0>(info), count, op);
                break;
            case 1:
                done = NormalDAAvx2(dst, src, TMaskCover<1>(info), count, op);
                break;
            case 2:
                done = NormalDAAvx2(dst, src, TMaskCover<2>(info), count, op);
                break;
            default:
                done = NormalDAAvx2(dst, src, TMaskCover<3>(info), count, op);
                break;
            }
        } else {
            // The mask and falloff steps run per pixel into a short coverage row, the blend eight at a time.
            constexpr int kChunk = 256;
            uint8_t cover[kChunk];
            for (int first = 0; count - first >= 8; first += kChunk) {
                const int n = std::min(kChunk, (count - first) & ~7);
                CoverRow(info, src + first, first, n, cover);
                NormalDAAvx2(dst + first, src + first, TRowCover{cover}, n, op);
                done = first + n;
            }
        }
    }
#endif
    for (int i = done; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        NormalDAPixel(dst[i], s, shaped ? Coverage(info, i, s.a) : s.a, op);
    }
}

void CBlt32::Above(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        const TBpp32 s = src[i];
        if (s.a == 0) continue;
        const uint32_t a = NBltMask8(info, i, s.a);
        // Full coverage at full opacity is full alpha, not the 65534 of the rounding division.
        const uint32_t n = a == 255 && op == kFull16 ? kFull16 : div255(a * op);
        TBpp64& d = dst[i];
        if (n > d.a) d = TBpp64(Widen(s.b), Widen(s.g), Widen(s.r), uint16_t(n));
    }
}

template <class F> void CBlt32::Blend(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint16_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const TBpp64 w = Bpp64(src[i]);
        F::Keep(dst + i, &w, op);
    }
}

template <class F> void CBlt32::BlendDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint16_t op = info->opacity;
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const TBpp64 w = Bpp64(src[i]);
        TBpp64& d = dst[i];
        if (d.a == 0) {
            d = w;
            if (op != kFull16) d.a = uint16_t(div65535_64(uint64_t(w.a) * op));
        } else if (d.a == kFull16) {
            F::Keep(&d, &w, op);
        } else {
            F::DA(&d, &w, op);
        }
    }
}

#define VESK_BLT32_DEFINE(Name, TFormula)                                                                    \
    void CBlt32::Name(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)                        \
    {                                                                                                        \
        Blend<TFormula>(info, dst, src, count);                                                              \
    }                                                                                                        \
    void CBlt32::Name##DA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)                    \
    {                                                                                                        \
        BlendDA<TFormula>(info, dst, src, count);                                                            \
    }
VESK_BLT32_BLEND_MODES(VESK_BLT32_DEFINE)
#undef VESK_BLT32_DEFINE

// The blend-mode kernels and their destination-alpha twins, one table entry each.
#define VESK_MODE_ENTRIES(Name, F) {kBlt##Name, &CBlt32::Name}, {kBlt##Name##DA, &CBlt32::Name##DA},
constinit const TBltTable<TBpp32, TBpp64> NBltTable32To64 = NBltMakeTable<TBpp32, TBpp64>(
    &CBlt32::Copy, {VESK_BLEND_MODES(VESK_MODE_ENTRIES){kBltCopy, &CBlt32::Copy},
                    {kBltNormal, &CBlt32::Normal},
                    {kBltNormalDA, &CBlt32::NormalDA},
                    {kBltAbove, &CBlt32::Above}});
#undef VESK_MODE_ENTRIES

TBltFunc<TBpp32, TBpp64> CBlt32::GetFunc64(const TInfo64* info)
{
    return info ? NBltSelect(NBltTable32To64, info->type) : NBltTable32To64.fallback;
}

} // namespace vesk
