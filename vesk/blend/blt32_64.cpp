// Kernels of 32-bit colour sources onto 64-bit pixels: the layer-onto-canvas path.
#include "vesk/blend/blt32.h"

#include "vesk/blend/mode_lanes_avx2_internal.h"
#include "vesk/image/image8.h"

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

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// Two layouts serve the blocks of eight pixels. Where no division is needed (opaque and transparent
// destinations) the pixels stay in memory order as 16-bit channels: a 64-bit row loads and stores as it is
// and a 32-bit source widens by 257 by unpacking its bytes with themselves. The division of partly
// transparent destinations needs 32-bit lanes, one channel each (Channels / StoreChannels): with the
// weights shared by the three channels of a pixel, that costs fewer instructions than lanes in pixel order.
// The source block is loaded in Order lanes (pixels 0 1 4 5 | 2 3 6 7): its low and high halves unpacked
// with themselves are pixels 0 to 3 and 4 to 7 in memory order.

// Byte kShift / 8 of each 32-bit source lane, widened by 257: the byte copied into both low bytes.
template <int kShift> VESK_AVX2_INLINE __m256i Widened(__m256i s)
{
    constexpr char b = kShift / 8;
    const __m256i twice =
        _mm256_setr_epi8(b, b, -1, -1, b + 4, b + 4, -1, -1, b + 8, b + 8, -1, -1, b + 12, b + 12, -1, -1, b,
                         b, -1, -1, b + 4, b + 4, -1, -1, b + 8, b + 8, -1, -1, b + 12, b + 12, -1, -1);
    return _mm256_shuffle_epi8(s, twice);
}

// Pixels 4 x kHalf to 4 x kHalf + 3 of the source block in Order lanes, widened by 257, in memory order.
template <int kHalf> VESK_AVX2_INLINE __m256i WideHalf(__m256i s)
{
    return kHalf == 0 ? _mm256_unpacklo_epi8(s, s) : _mm256_unpackhi_epi8(s, s);
}

// Byte kByte of the Order lanes of the pixels of WideHalf<kHalf>, widened by 257 into their colour words;
// their alpha words get 0.
template <int kHalf, int kByte> VESK_AVX2_INLINE __m256i SpreadWeight(__m256i v)
{
    constexpr char b = char(kByte + 8 * kHalf), c = char(b + 4);
    const __m256i spread = _mm256_setr_epi8(b, b, b, b, b, b, -1, -1, c, c, c, c, c, c, -1, -1, b, b, b, b, b,
                                            b, -1, -1, c, c, c, c, c, c, -1, -1);
    return _mm256_shuffle_epi8(v, spread);
}

// The low words of the Order lanes of the pixels of WideHalf<kHalf> into their alpha words, all else 0.
template <int kHalf> VESK_AVX2_INLINE __m256i SpreadAlpha(__m256i v)
{
    constexpr char b = char(8 * kHalf), c = char(b + 4);
    const __m256i spread =
        _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, b, b + 1, -1, -1, -1, -1, -1, -1, c, c + 1, -1, -1, -1, -1,
                         -1, -1, b, b + 1, -1, -1, -1, -1, -1, -1, c, c + 1);
    return _mm256_shuffle_epi8(v, spread);
}

// A lane mask of the Order lanes spread over the 64-bit pixels of WideHalf<kHalf>.
template <int kHalf> VESK_AVX2_INLINE __m256i SpreadMask(__m256i m)
{
    return kHalf == 0 ? _mm256_unpacklo_epi32(m, m) : _mm256_unpackhi_epi32(m, m);
}

// The mix weights k = div65535(a x 257 x op) of the pixels of WideHalf<kHalf>, byte kByte of the Order lanes
// of v being a, spread over their colour words (0 in the alpha words, which keeps the alpha).
template <int kHalf, int kByte> VESK_AVX2_INLINE __m256i MixWeights(__m256i v, uint32_t op)
{
    const __m256i a257 = SpreadWeight<kHalf, kByte>(v);
    return op == 65535 ? a257 : MulDiv65535(a257, _mm256_set1_epi16(short(op)));
}

// One channel of the destination-alpha formula onto partly transparent pixels; equal channels stay. Where
// ra = m + w exactly (kExact) an equal channel d gives (m + w) d / ra = d by itself.
template <bool kExact>
VESK_AVX2_INLINE __m256i Over16(__m256i d, __m256i s, __m256i m, __m256i w, __m256i ra, __m256i ra1,
                                __m256 r2)
{
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(m, d), _mm256_mullo_epi32(w, s));
    const __m256i q = DivBelow65536(n, ra, ra1, r2);
    return kExact ? q : Select(q, d, _mm256_cmpeq_epi32(d, s));
}

// The alpha a transparent pixel takes: div255(a x op), exactly opaque at full coverage and opacity. At full
// opacity that is 257 a - 1 for 2 <= a <= 254: there (65535 a + 1) >> 8 = 255 a + ((255 a + 1) >> 8) =
// 256 a - 1, and (65535 a + 1 + 256 a - 1) >> 8 = (256 x 257 a - a) >> 8 = 257 a - 1. a = 0 and a = 1
// give 257 a, and a = 255 is made opaque.
VESK_AVX2_INLINE __m256i TakeAlpha(__m256i a, uint32_t op)
{
    if (op != 65535) return Div255(_mm256_mullo_epi32(a, Set(op)));
    const __m256i inner = _mm256_and_si256(_mm256_cmpgt_epi32(a, Set(1)), _mm256_cmpgt_epi32(Set(255), a));
    return _mm256_add_epi32(_mm256_or_si256(_mm256_slli_epi32(a, 8), a), inner);
}

// The source colour widened by 257, as channels.
struct TSource
{
    __m256i b, g, r;
};

// Partly transparent pixels: the destination-alpha formula. At zero weight it gives the pixel back.
// (ra >= m + w, so m x d + w x s < 65536 ra: the quotient fits 16 bits.) At full opacity x = 65535 w and
// ra = div65535(65535 w + dm) is w + m exactly.
template <bool kFull>
VESK_AVX2_INLINE TChannels Over(const TChannels& d, const TSource& s, __m256i x, __m256i w, __m256i m1)
{
    const __m256i m = MulDiv65535(d.a, m1);
    // ra is 0 only where the pixel is transparent (selected away); kept at 1 there, no lane divides by 0.
    const __m256i total =
        kFull ? _mm256_add_epi32(w, m) : Div65535(_mm256_add_epi32(x, _mm256_mullo_epi32(d.a, m1)));
    const __m256i ra = _mm256_max_epi32(total, Set(1));
    const __m256i ra1 = _mm256_sub_epi32(ra, Set(1));
    const __m256 r2 = TwiceReciprocal(ra);
    return {Over16<kFull>(d.b, s.b, m, w, ra, ra1, r2), Over16<kFull>(d.g, s.g, m, w, ra, ra1, r2),
            Over16<kFull>(d.r, s.r, m, w, ra, ra1, r2), ra};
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

// A block of opaque destinations: the mean at the weights of the coverage, the alpha kept. Byte kByte of the
// Order lanes of v is the coverage; transparent sources have none and leave the pixel.
template <int kByte>
VESK_AVX2_INLINE void OntoOpaqueWords(TBpp64* dst, __m256i d0, __m256i d1, __m256i s, __m256i v, uint32_t op)
{
    StoreWords(dst, MixWords(d0, WideHalf<0>(s), MixWeights<0, kByte>(v, op)));
    StoreWords(dst + 4, MixWords(d1, WideHalf<1>(s), MixWeights<1, kByte>(v, op)));
}

// A block of transparent destinations: the widened source colour at alpha TakeAlpha (not the widened
// alpha: div255 of a x 65535 falls below a x 257 for most a); transparent sources leave the pixel. With the
// source alpha as coverage at full opacity, the alpha word 257 a - 1 of 2 <= a <= 254 has the bytes a - 1
// and a, so the source unpacks with a copy of itself whose alpha byte is one less there: a lane is such
// exactly where its word plus 0x7E000000 is, as a signed number, below 0x7D000000.
template <bool kPlainFull>
VESK_AVX2_INLINE void OntoTransparentWords(TBpp64* dst, __m256i d0, __m256i d1, __m256i s, __m256i a,
                                           uint32_t op)
{
    __m256i r0, r1;
    if (kPlainFull) {
        const __m256i inner = _mm256_cmpgt_epi32(Set(0x7D000000), _mm256_add_epi32(s, Set(0x7E000000)));
        const __m256i low = _mm256_sub_epi32(s, _mm256_and_si256(inner, Set(0x01000000)));
        r0 = _mm256_unpacklo_epi8(low, s);
        r1 = _mm256_unpackhi_epi8(low, s);
    } else {
        const __m256i t = TakeAlpha(a, op);
        r0 = _mm256_blend_epi16(WideHalf<0>(s), SpreadAlpha<0>(t), 0x88);
        r1 = _mm256_blend_epi16(WideHalf<1>(s), SpreadAlpha<1>(t), 0x88);
    }
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), _mm256_setzero_si256());
    if (!None(clear)) {
        r0 = Select(r0, d0, SpreadMask<0>(clear));
        r1 = Select(r1, d1, SpreadMask<1>(clear));
    }
    StoreWords(dst, r0);
    StoreWords(dst + 4, r1);
}

// The pixels of two memory-order vectors (pixels 0 to 3 and 4 to 7) as channels in Order lanes, and back.
// One dword shuffle takes the blue-green halves of pixels 0 1 4 5 | 2 3 6 7 (and one the red-alpha halves),
// which a mask and a shift split into channels; the way back joins the halves and interleaves the dwords.
// That is two shuffles each way, the rest on the ports of plain integer operations.
VESK_AVX2_INLINE TChannels Channels(__m256i d0, __m256i d1)
{
    const __m256i bg = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(d0), _mm256_castsi256_ps(d1), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i ra = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(d0), _mm256_castsi256_ps(d1), _MM_SHUFFLE(3, 1, 3, 1)));
    const __m256i low = Set(0xFFFF);
    return {_mm256_and_si256(bg, low), _mm256_srli_epi32(bg, 16), _mm256_and_si256(ra, low),
            _mm256_srli_epi32(ra, 16)};
}

// Channels below 2^16 back into memory order.
VESK_AVX2_INLINE void StoreHalves(TBpp64* p, __m256i bg, __m256i ra)
{
    StoreWords(p, _mm256_unpacklo_epi32(bg, ra));
    StoreWords(p + 4, _mm256_unpackhi_epi32(bg, ra));
}

VESK_AVX2_INLINE __m256i Join(__m256i lo, __m256i hi)
{
    return _mm256_or_si256(lo, _mm256_slli_epi32(hi, 16));
}

VESK_AVX2_INLINE void StoreChannels(TBpp64* p, const TChannels& c)
{
    StoreHalves(p, Join(c.b, c.g), Join(c.r, c.a));
}

// Over onto a block of partly transparent pixels, stored as it goes: each channel is packed as soon as it
// is done, so that fewer vectors stay live (they would spill).
template <bool kFull>
VESK_AVX2_INLINE void OverStore(TBpp64* p, const TChannels& d, __m256i s, __m256i x, __m256i w, __m256i m1)
{
    const __m256i m = MulDiv65535(d.a, m1);
    // Every alpha is partial, so ra >= 1 with no clamp: at w = 0, m = dA (and dm = 65535 dA); else
    // ra >= w >= 1 (and x >= 65535 w).
    const __m256i ra =
        kFull ? _mm256_add_epi32(w, m) : Div65535(_mm256_add_epi32(x, _mm256_mullo_epi32(d.a, m1)));
    const __m256i ra1 = _mm256_sub_epi32(ra, Set(1));
    const __m256 r2 = TwiceReciprocal(ra);
    const __m256i b = Over16<kFull>(d.b, Widened<0>(s), m, w, ra, ra1, r2);
    const __m256i bg = Join(b, Over16<kFull>(d.g, Widened<8>(s), m, w, ra, ra1, r2));
    StoreHalves(p, bg, Join(Over16<kFull>(d.r, Widened<16>(s), m, w, ra, ra1, r2), ra));
}

// A block with partly transparent destinations (d0, d1 in memory order, s the source and a the coverage in
// Order lanes). Blocks whose alphas are all partial take one formula without selection; mixed ones select
// per pixel, transparent sources leaving the pixel.
template <bool kPlain, bool kFull>
VESK_AVX2_INLINE void PartialBlock(TBpp64* dst, __m256i d0, __m256i d1, __m256i s, __m256i a, uint32_t op)
{
    const __m256i zero = _mm256_setzero_si256();
    const TChannels d = Channels(d0, d1);
    const __m256i a257 = kPlain ? Widened<24>(s) : _mm256_or_si256(_mm256_slli_epi32(a, 8), a);
    // At full opacity w = div65535(a257 x 65535) is a257 itself.
    const __m256i x = kFull ? Times65535(a257) : _mm256_mullo_epi32(a257, Set(op));
    const __m256i w = kFull ? a257 : Div65535(x);
    const __m256i m1 = _mm256_sub_epi32(Set(65535), w);
    const __m256i daZero = _mm256_cmpeq_epi32(d.a, zero);
    const __m256i daFull = _mm256_cmpeq_epi32(d.a, Set(65535));
    const int zeroBits = _mm256_movemask_epi8(daZero);
    const int fullBits = _mm256_movemask_epi8(daFull);
    if ((zeroBits | fullBits) == 0) {
        OverStore<kFull>(dst, d, s, x, w, m1);
        return;
    }
    const TSource c = {Widened<0>(s), Widened<8>(s), Widened<16>(s)};
    TChannels r = d;
    if ((zeroBits | fullBits) != -1) r = Over<kFull>(d, c, x, w, m1);
    if (fullBits) r = Choose(r, OntoOpaque(d, c, w, m1), daFull);
    if (zeroBits) r = Choose(r, {c.b, c.g, c.r, TakeAlpha(a, op)}, daZero);
    const __m256i clear = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
    if (!None(clear)) r = Choose(r, d, clear);
    StoreChannels(dst, r);
}

// Eight pixels at a time with the coverage of each block from cover; returns how many were done. Blocks
// whose destination alphas are all opaque or all transparent stay in memory order; the others are
// transposed into channels. kFull: the opacity is full (op is then 65535), known at compile time.
template <bool kFull, class TCover>
VESK_AVX2 int NormalDAAvx2(TBpp64* dst, const TBpp32* src, TCover cover, int count, uint32_t opacity)
{
    const uint32_t op = kFull ? 65535 : opacity;
    const __m256i order = Order();
    const __m256i alphas = Set(0xFF000000);
    const __m256i alphaWords = AlphaWords();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), order);
        // The source row streams in a few blocks ahead (a hint only: it never faults past the row end).
        _mm_prefetch(reinterpret_cast<const char*>(src + i) + 512, _MM_HINT_T0);
        // Taken before any skip, so that a mask walk stays in step with the row.
        const __m256i a = cover.Get(i, s);
        if (_mm256_testz_si256(s, alphas)) continue;
        if (TCover::kPlain && kFull && _mm256_testc_si256(s, alphas)) {
            // Opaque sources at full strength replace every pixel with the widened colour, opaque.
            StoreWords(dst + i, WideHalf<0>(s));
            StoreWords(dst + i + 4, WideHalf<1>(s));
            continue;
        }
        const __m256i d0 = LoadWords(dst + i), d1 = LoadWords(dst + i + 4);
        if (_mm256_testc_si256(_mm256_and_si256(d0, d1), alphaWords)) {
            if (TCover::kPlain)
                OntoOpaqueWords<3>(dst + i, d0, d1, s, s, op);
            else
                OntoOpaqueWords<0>(dst + i, d0, d1, s, a, op);
        } else if (_mm256_testz_si256(_mm256_or_si256(d0, d1), alphaWords)) {
            // Transparent pixels take the colour, even where the coverage has become 0.
            OntoTransparentWords<TCover::kPlain && kFull>(dst + i, d0, d1, s, a, op);
        } else {
            PartialBlock<TCover::kPlain, kFull>(dst + i, d0, d1, s, a, op);
        }
    }
    return i;
}

// The block loop at full or partial opacity.
template <class TCover>
VESK_AVX2 int NormalDAAvx2(TBpp64* dst, const TBpp32* src, TCover cover, int count, uint32_t op)
{
    return op == 65535 ? NormalDAAvx2<true>(dst, src, cover, count, op)
                       : NormalDAAvx2<false>(dst, src, cover, count, op);
}

// The keep-alpha mean in memory order: transparent destinations stay, and so do transparent sources, whose
// weight is 0. At full weight the mean is the source itself, so opaque sources need no case of their own.
VESK_AVX2 int NormalAvx2(TBpp64* dst, const TBpp32* src, int count, uint32_t op)
{
    const __m256i order = Order();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), order);
        if (_mm256_testz_si256(s, Set(0xFF000000))) continue;
        const __m256i d0 = LoadWords(dst + i), d1 = LoadWords(dst + i + 4);
        if (_mm256_testz_si256(_mm256_or_si256(d0, d1), AlphaWords())) continue;
        __m256i k0 = MixWeights<0, 3>(s, op), k1 = MixWeights<1, 3>(s, op);
        const __m256i empty = _mm256_cmpeq_epi16(_mm256_min_epu16(d0, d1), _mm256_setzero_si256());
        if (!_mm256_testz_si256(empty, AlphaWords())) {
            k0 = _mm256_andnot_si256(ClearPixels(d0), k0);
            k1 = _mm256_andnot_si256(ClearPixels(d1), k1);
        }
        StoreWords(dst + i, MixWords(d0, WideHalf<0>(s), k0));
        StoreWords(dst + i + 4, MixWords(d1, WideHalf<1>(s), k1));
    }
    return i;
}

#endif

// The blend-mode rows of one pixel at a time: the formula's keep-alpha form onto every pixel (Blend), or
// onto opaque pixels with its destination-alpha form onto partly transparent ones and the source itself
// onto transparent ones (BlendDA). Transparent source pixels are left.
template <class F> void BlendPlain(uint16_t op, TBpp64* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i) {
        if (src[i].a == 0) continue;
        const TBpp64 w = Bpp64(src[i]);
        F::Keep(dst + i, &w, op);
    }
}

template <class F> void BlendDAPlain(uint16_t op, TBpp64* dst, const TBpp32* src, int count)
{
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

#if VESK_SIMD_AVX2

// The keep-alpha form on four pixels in words: the blended value mixed back at the weight of the
// coverage, div65535(sA x 257 x op), which is 0 in the alpha words and for transparent sources (so both
// stay). The mix at full weight is the blended value itself, as the formula takes it.
template <class TMode, int kHalf> VESK_AVX2_INLINE __m256i KeepWords(__m256i d, __m256i s, uint32_t op)
{
    return MixWords(d, TMode::Y(d, WideHalf<kHalf>(s)), MixWeights<kHalf, 3>(s, op));
}

// Blend (kDA false) or BlendDA of TMode eight pixels at a time. Blocks of opaque destinations (every block
// for Blend) take the keep-alpha form in words, blocks of transparent ones at full opacity the widened
// source where its alpha is not 0; the other blocks are gathered into runs for plain, pixel by pixel.
template <class TMode, bool kDA>
VESK_AVX2 void ModeAvx2(TBpp64* dst, const TBpp32* src, int count, uint32_t op,
                        void (*plain)(uint16_t, TBpp64*, const TBpp32*, int))
{
    const __m256i order = Order();
    const __m256i alphaWords = AlphaWords();
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i s =
            _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), order);
        const __m256i d0 = LoadWords(dst + i), d1 = LoadWords(dst + i + 4);
        const bool opaque = !kDA || _mm256_testc_si256(_mm256_and_si256(d0, d1), alphaWords);
        const bool clear =
            kDA && !opaque && op == kFull16 && _mm256_testz_si256(_mm256_or_si256(d0, d1), alphaWords);
        if (_mm256_testz_si256(s, Set(0xFF000000))) continue;
        const __m256i w0 = WideHalf<0>(s), w1 = WideHalf<1>(s);
        if (clear) {
            StoreWords(dst + i, Select(w0, d0, ClearPixels(w0)));
            StoreWords(dst + i + 4, Select(w1, d1, ClearPixels(w1)));
            continue;
        }
        __m256i r0 = KeepWords<TMode, 0>(d0, s, op), r1 = KeepWords<TMode, 1>(d1, s, op);
        if (!opaque) {
            // The formula composites the widened source at opacity op: x = 257 sA x op.
            const __m256i opv = _mm256_set1_epi64x(op);
            const __m256i x0 = _mm256_mul_epu32(_mm256_srli_epi64(w0, 48), opv);
            const __m256i x1 = _mm256_mul_epu32(_mm256_srli_epi64(w1, 48), opv);
            r0 = FrameDA16(d0, w0, r0, x0, ClearPixels(w0));
            r1 = FrameDA16(d1, w1, r1, x1, ClearPixels(w1));
        }
        StoreWords(dst + i, r0);
        StoreWords(dst + i + 4, r1);
    }
    plain(uint16_t(op), dst + i, src + i, count - i);
}

#endif

// The vector road where the mode has one and the machine can run it, else the plain rows.
template <class F, bool kDA> void BlendRow(uint16_t op, TBpp64* dst, const TBpp32* src, int count)
{
    constexpr auto plain = kDA ? &BlendDAPlain<F> : &BlendPlain<F>;
#if VESK_SIMD_AVX2
    if constexpr (TWordMode<F>::kHas) {
        if (count >= 8 && NSimdAvx2()) {
            ModeAvx2<TWordMode<F>, kDA>(dst, src, count, op, plain);
            return;
        }
    }
#endif
    plain(op, dst, src, count);
}

} // namespace

void CBlt32::Copy(const TInfo64*, TBpp64* dst, const TBpp32* src, int count)
{
    for (int i = 0; i < count; ++i)
        dst[i] = Bpp64(src[i]);
}

void CBlt32::Normal(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    int done = 0;
#if VESK_SIMD_AVX2
    if (!info->gamma && count >= 8 && NSimdAvx2()) done = NormalAvx2(dst, src, count, info->opacity);
#endif
    NormalPlain(info, dst + done, src + done, count - done);
}

void CBlt32::NormalDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint32_t op = info->opacity;
    const bool shaped = info->mask || info->falloff;
    int done = 0;
#if VESK_SIMD_AVX2
    if (count >= 8 && NSimdAvx2()) {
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

// The erasers of 64-bit sources with the source alpha widened by 257, so that an opaque source at full
// opacity clears the alpha whole.
void CBlt32::SubAlpha(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t sa = Widen(src[i].a);
        if (sa == 0) continue;
        const uint64_t r = o == kFull16 ? sa : div65535_64(sa * o);
        TBpp64& d = dst[i];
        d.a = uint16_t(r >= d.a ? 0 : d.a - r);
    }
}

void CBlt32::SubAlpha_I(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    const uint64_t o = info->opacity;
    for (int i = 0; i < count; ++i) {
        const uint64_t ia = kFull16 - Widen(src[i].a);
        if (ia == 0) continue;
        const uint64_t r = o == kFull16 ? ia : div65535_64(ia * o);
        TBpp64& d = dst[i];
        d.a = uint16_t(r >= d.a ? 0 : d.a - r);
    }
}

template <class F> void CBlt32::Blend(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    BlendRow<F, false>(info->opacity, dst, src, count);
}

template <class F> void CBlt32::BlendDA(const TInfo64* info, TBpp64* dst, const TBpp32* src, int count)
{
    BlendRow<F, true>(info->opacity, dst, src, count);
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
                    {kBltSubAlpha, &CBlt32::SubAlpha},
                    {kBltSubAlpha_I, &CBlt32::SubAlpha_I},
                    {kBltAbove, &CBlt32::Above}});
#undef VESK_MODE_ENTRIES

TBltFunc<TBpp32, TBpp64> CBlt32::GetFunc64(const TInfo64* info)
{
    return info ? NBltSelect(NBltTable32To64, info->type) : NBltTable32To64.fallback;
}

} // namespace vesk
