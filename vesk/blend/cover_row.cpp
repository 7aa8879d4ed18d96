#include "vesk/blend/cover_row.h"

#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

#include <cstring>

namespace vesk {

namespace {

void SetDAPlain(TBpp64* row, const TBpp64& colour, const uint8_t* cover, int count, uint32_t opacity)
{
    for (int i = 0; i < count; ++i)
        if (cover[i] != 0) PixelSetDA(row + i, &colour, uint16_t(cover[i] * opacity / 255));
}

#if VESK_SIMD_AVX2

using namespace lanes_avx2;

// floor((m dc + w sc) / ra), or dc where it equals sc.
VESK_AVX2_INLINE __m256i Channel(__m256i dc, __m256i sc, __m256i m, __m256i w, __m256i ra, __m256i ra1,
                                 __m256 r2)
{
    const __m256i n = _mm256_add_epi32(_mm256_mullo_epi32(m, dc), _mm256_mullo_epi32(w, sc));
    return Select(DivBelow65536(n, ra, ra1, r2), dc, _mm256_cmpeq_epi32(dc, sc));
}

// What every block of a row shares: the colour's channels and the opacity in lanes, and the colour's
// b, g, r words in each 64-bit lane.
struct TDALanes
{
    __m256i order, sa, sb, sg, sr, opv, bgr;
};

// PixelSetDA on eight pixels at p under the coverage bytes (the first in the low byte), in 32-bit lanes. With
// op the pixel's opacity, x = sA op <= 65535^2, w = div65535(x), t = x + dA (65535 - w), ra = div65535(t) and
// m = div65535(dA (65535 - w)). div65535 is the floor below 65535 x 65536, so t = 65535 w + r + dA (65535 -
// w) with r <= 65534 stays below 65535 x 65536 (65535 w + dA (65535 - w) <= 65535^2) and fits a lane, and m +
// w <= ra; so a channel's numerator m d + w s is at most 65535 ra < 2^32 and its quotient, the floor that
// FloorDivRecip gives, is below 2^16. Channels equal to the colour's keep their value, lanes of ra = 0 or no
// coverage keep the pixel.
VESK_AVX2_INLINE void SetDABlockFull(TBpp64* p, __m128i bytes, const TDALanes& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(65535);
    const __m256i cv = _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(bytes), k.order);
    // cover x opacity <= 255 x 65535 < 2^24.
    const __m256i op = DivExactSmall(_mm256_mullo_epi32(cv, k.opv), Set(255), _mm256_set1_ps(1.0f / 255.0f));
    const TChannels d = Load64(p);
    const __m256i x = _mm256_mullo_epi32(k.sa, op);
    const __m256i w = Div65535(x);
    const __m256i dm = _mm256_mullo_epi32(d.a, _mm256_sub_epi32(full, w));
    const __m256i ra = Div65535(_mm256_add_epi32(x, dm));
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(ra, zero), _mm256_cmpeq_epi32(cv, zero));
    // A stroke of one colour meets only clear pixels and pixels already of its colour: a clear one
    // takes the colour (m = 0 and ra = w, so each quotient is s), one of the colour keeps it. Such a
    // block needs no division.
    const __m256i same =
        _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi32(d.b, k.sb), _mm256_cmpeq_epi32(d.g, k.sg)),
                         _mm256_cmpeq_epi32(d.r, k.sr));
    const __m256i plain = _mm256_or_si256(_mm256_or_si256(same, _mm256_cmpeq_epi32(d.a, zero)), keep);
    if (_mm256_movemask_epi8(plain) == -1) {
        Store64(p, Choose({k.sb, k.sg, k.sr, ra}, d, keep));
        return;
    }
    const __m256i m = Div65535(dm);
    const __m256i ra1 = _mm256_max_epi32(ra, Set(1));
    const __m256 r2 = TwiceReciprocal(ra1);
    const __m256i ra0 = _mm256_sub_epi32(ra1, Set(1));
    const TChannels r = {Channel(d.b, k.sb, m, w, ra1, ra0, r2), Channel(d.g, k.sg, m, w, ra1, ra0, r2),
                         Channel(d.r, k.sr, m, w, ra1, ra0, r2), ra};
    Store64(p, Choose(r, d, keep));
}

// The block of a stroke of one colour, which meets only clear pixels and pixels already of its colour, on
// the pixels as they lie: each takes the colour's b, g, r and the new alpha ra, or is kept, with the
// arithmetic of the full block in the lane order (0, 4, 1, 5, 2, 6, 3, 7). Any other block takes the full
// block.
VESK_AVX2_INLINE void SetDABlock(TBpp64* p, __m128i bytes, const TDALanes& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = Set(65535);
    auto* words = reinterpret_cast<__m256i*>(p);
    const __m256i p0 = _mm256_loadu_si256(words), p1 = _mm256_loadu_si256(words + 1);
    const __m256i bgrMask = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
    const __m256i same = _mm256_blend_epi32(_mm256_cmpeq_epi64(_mm256_and_si256(p0, bgrMask), k.bgr),
                                            _mm256_cmpeq_epi64(_mm256_and_si256(p1, bgrMask), k.bgr), 0xAA);
    const __m256i da =
        _mm256_or_si256(_mm256_srli_epi64(p0, 48), _mm256_slli_epi64(_mm256_srli_epi64(p1, 48), 32));
    const __m256i cv =
        _mm256_permutevar8x32_epi32(_mm256_cvtepu8_epi32(bytes), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    const __m256i op = DivExactSmall(_mm256_mullo_epi32(cv, k.opv), Set(255), _mm256_set1_ps(1.0f / 255.0f));
    const __m256i x = _mm256_mullo_epi32(k.sa, op);
    const __m256i w = Div65535(x);
    const __m256i dm = _mm256_mullo_epi32(da, _mm256_sub_epi32(full, w));
    const __m256i ra = Div65535(_mm256_add_epi32(x, dm));
    const __m256i keep = _mm256_or_si256(_mm256_cmpeq_epi32(ra, zero), _mm256_cmpeq_epi32(cv, zero));
    const __m256i plain = _mm256_or_si256(_mm256_or_si256(same, _mm256_cmpeq_epi32(da, zero)), keep);
    if (_mm256_movemask_epi8(plain) != -1) return SetDABlockFull(p, bytes, k);
    // Pixels 0 ... 3 sit in the even lanes, 4 ... 7 in the odd ones.
    const __m256i new0 = _mm256_or_si256(k.bgr, _mm256_slli_epi64(ra, 48));
    const __m256i new1 = _mm256_or_si256(k.bgr, _mm256_slli_epi64(_mm256_srli_epi64(ra, 32), 48));
    _mm256_storeu_si256(words, _mm256_blendv_epi8(new0, p0, _mm256_shuffle_epi32(keep, 0xA0)));
    _mm256_storeu_si256(words + 1, _mm256_blendv_epi8(new1, p1, _mm256_shuffle_epi32(keep, 0xF5)));
}

// The whole row, block by block.
VESK_AVX2 int SetDAAvx2(TBpp64* row, const TBpp64& colour, const uint8_t* cover, int count, uint32_t opacity,
                        int room)
{
    const TDALanes k = {Order(),
                        Set(colour.a),
                        Set(colour.b),
                        Set(colour.g),
                        Set(colour.r),
                        Set(opacity),
                        _mm256_set1_epi64x(int64_t(colour.Word() & 0x0000FFFFFFFFFFFFull))};
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cover + i));
        if (_mm_cvtsi128_si64(bytes) == 0) continue;
        SetDABlock(row + i, bytes, k);
    }
    // The tail through a block of its own, the missing lanes at coverage 0, so that short runs (a small
    // dab's rows) stay on the vector road; only the tail's pixels are read and written back, by masked
    // moves rather than calls to copy a few bytes.
    if (const int rest = count - i; rest > 0) {
        uint64_t bytes = 0;
        for (int j = 0; j < rest; ++j)
            bytes |= uint64_t(cover[i + j]) << (8 * j);
        if (bytes == 0) return count;
        // A whole block fits where the run lies: its pixels past the run, at coverage 0, are stored back
        // as they were, which costs less than the masked moves.
        if (room - i >= 8) {
            SetDABlock(row + i, _mm_cvtsi64_si128(int64_t(bytes)), k);
            return count;
        }
        const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
        const __m256i m0 = _mm256_cmpgt_epi64(_mm256_set1_epi64x(rest), lane);
        const __m256i m1 = _mm256_cmpgt_epi64(_mm256_set1_epi64x(rest - 4), lane);
        auto* p = reinterpret_cast<long long*>(row + i);
        TBpp64 pixels[8];
        StoreWords(pixels, _mm256_maskload_epi64(p, m0));
        StoreWords(pixels + 4, _mm256_maskload_epi64(p + 4, m1));
        SetDABlock(pixels, _mm_cvtsi64_si128(int64_t(bytes)), k);
        _mm256_maskstore_epi64(p, m0, LoadWords(pixels));
        _mm256_maskstore_epi64(p + 4, m1, LoadWords(pixels + 4));
    }
    return count;
}

#endif

} // namespace

void NSetDACoverRow64(TBpp64* row, const TBpp64& colour, const uint8_t* cover, int count, uint32_t opacity,
                      int room)
{
    int i = 0;
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) i = SetDAAvx2(row, colour, cover, count, opacity, room);
#else
    (void)room;
#endif
    SetDAPlain(row + i, colour, cover + i, count - i, opacity);
}

} // namespace vesk
