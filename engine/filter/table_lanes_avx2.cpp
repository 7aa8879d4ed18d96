#include "engine/filter/table_lanes_internal.h"

#if VESK_SIMD_AVX2

#include "vesk/blend/lanes_avx2.h"

namespace vesk::table_detail {

namespace {

VESK_AVX2_INLINE __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
VESK_AVX2_INLINE void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Luma of eight channel triples with the plain loop's rounding (a division by 65535).
VESK_AVX2_INLINE __m256i Luma8(__m256i r, __m256i g, __m256i b)
{
    __m256i t = _mm256_mullo_epi32(r, _mm256_set1_epi32(19595));
    t = _mm256_add_epi32(t, _mm256_mullo_epi32(g, _mm256_set1_epi32(38469)));
    t = _mm256_add_epi32(t, _mm256_mullo_epi32(b, _mm256_set1_epi32(7471)));
    t = _mm256_add_epi32(t, _mm256_set1_epi32(1));
    return _mm256_srli_epi32(_mm256_add_epi32(t, _mm256_srli_epi32(t, 16)), 16);
}

// Eight grey values from a row's words; mean if kMean, else luma.
template <bool kMean> VESK_AVX2_INLINE __m256i Grey8(__m256i w)
{
    const __m256i k255 = _mm256_set1_epi32(255);
    const __m256i b = _mm256_and_si256(w, k255);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(w, 8), k255);
    const __m256i r = _mm256_and_si256(_mm256_srli_epi32(w, 16), k255);
    if constexpr (kMean) {
        // s x 43691 >> 17 is s / 3, truncated, for every s up to 3 x 255.
        const __m256i s = _mm256_add_epi32(_mm256_add_epi32(r, g), b);
        return _mm256_srli_epi32(_mm256_mullo_epi32(s, _mm256_set1_epi32(43691)), 17);
    } else {
        return Luma8(r, g, b);
    }
}

// A 256-entry byte table in sixteen registers of sixteen entries (each in both halves).
struct TByteTable
{
    __m256i part[16];
};
VESK_AVX2_INLINE void LoadTable(TByteTable& t, const uint8_t* table)
{
    for (int k = 0; k < 16; ++k)
        t.part[k] =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * k)));
}

// Every byte of x through the table: register k serves the bytes whose high nibble is k. Stepping the
// bytes down by 16 per register and adding 0x70 with saturation leaves the index (low nibble, top bit
// clear) only in the bytes of that register's block; every other byte gets its top bit set and so looks
// up nothing.
VESK_AVX2_INLINE __m256i LookUp(const TByteTable& t, __m256i x)
{
    const __m256i step = _mm256_set1_epi8(16);
    const __m256i lift = _mm256_set1_epi8(0x70);
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < 16; ++k) {
        acc = _mm256_or_si256(acc, _mm256_shuffle_epi8(t.part[k], _mm256_adds_epu8(x, lift)));
        x = _mm256_sub_epi8(x, step);
    }
    return acc;
}

template <bool kMean> VESK_AVX2 int GreyRow(TBpp32* row, int n)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i spread = _mm256_set1_epi32(0x010101);
    const int whole = n & ~7;
    for (int i = 0; i < whole; i += 8, p += 32) {
        const __m256i w = Load(p);
        const __m256i a = _mm256_and_si256(w, alpha);
        const __m256i o = _mm256_or_si256(a, _mm256_mullo_epi32(Grey8<kMean>(w), spread));
        const __m256i clear = _mm256_cmpeq_epi32(a, _mm256_setzero_si256());
        Store(p, _mm256_blendv_epi8(o, w, clear));
    }
    return whole;
}

} // namespace

// 64-bit pixels four to a register, one to each 64-bit lane, so the products are exact in 64 bits.
template <bool kMean> VESK_AVX2 int GreyRow(TBpp64* row, int n)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    const __m256i k16 = _mm256_set1_epi64x(0xFFFF);
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i alpha = _mm256_set1_epi64x(int64_t(0xFFFF000000000000ull));
    const int whole = n & ~3;
    for (int i = 0; i < whole; i += 4, p += 32) {
        const __m256i w = Load(p);
        const __m256i b = _mm256_and_si256(w, k16);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi64(w, 16), k16);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi64(w, 32), k16);
        __m256i y;
        if constexpr (kMean) {
            // n x 0xAAAAAAAB >> 33 is n / 3, truncated, for every 32-bit n.
            const __m256i s = _mm256_add_epi64(_mm256_add_epi64(r, g), b);
            y = _mm256_srli_epi64(_mm256_mul_epu32(s, _mm256_set1_epi64x(0xAAAAAAABll)), 33);
        } else {
            __m256i t = _mm256_mul_epu32(r, _mm256_set1_epi64x(19595));
            t = _mm256_add_epi64(t, _mm256_mul_epu32(g, _mm256_set1_epi64x(38469)));
            t = _mm256_add_epi64(t, _mm256_mul_epu32(b, _mm256_set1_epi64x(7471)));
            t = _mm256_add_epi64(t, one);
            y = _mm256_srli_epi64(_mm256_add_epi64(t, _mm256_srli_epi64(t, 16)), 16);
        }
        const __m256i a = _mm256_and_si256(w, alpha);
        const __m256i grey =
            _mm256_or_si256(_mm256_or_si256(y, _mm256_slli_epi64(y, 16)), _mm256_slli_epi64(y, 32));
        const __m256i clear = _mm256_cmpeq_epi64(a, _mm256_setzero_si256());
        Store(p, _mm256_blendv_epi8(_mm256_or_si256(a, grey), w, clear));
    }
    return whole;
}

VESK_AVX2 int LinesRowAvx2(TBpp32* row, int n, const uint8_t* m, const uint8_t* table)
{
    unsigned char* p = reinterpret_cast<unsigned char*>(row);
    TByteTable t;
    LoadTable(t, table);
    const __m256i k255 = _mm256_set1_epi32(255);
    const __m256i k128 = _mm256_set1_epi32(128);
    const __m256i zero = _mm256_setzero_si256();
    const int whole = n & ~7;
    for (int i = 0; i < whole; i += 8, p += 32) {
        const __m256i w = Load(p);
        const __m256i lv = LookUp(t, w);
        const __m256i b = _mm256_and_si256(lv, k255);
        const __m256i g = _mm256_and_si256(_mm256_srli_epi32(lv, 8), k255);
        const __m256i r = _mm256_and_si256(_mm256_srli_epi32(lv, 16), k255);
        const __m256i a = _mm256_srli_epi32(w, 24);
        // DivideBy255 of a x (255 - luma).
        const __m256i v = _mm256_mullo_epi32(a, _mm256_sub_epi32(k255, Luma8(r, g, b)));
        const __m256i one = _mm256_set1_epi32(1);
        const __m256i q = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_add_epi32(v, _mm256_srli_epi32(_mm256_add_epi32(v, one), 8)), one), 8);
        __m256i keep = _mm256_cmpeq_epi32(a, zero);
        if (m) {
            const __m256i mv = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i)));
            keep = _mm256_or_si256(keep, _mm256_cmpgt_epi32(k128, mv));
        }
        Store(p, _mm256_blendv_epi8(_mm256_slli_epi32(q, 24), w, keep));
    }
    return whole;
}

int LumaRowAvx2(TBpp32* row, int n)
{
    return GreyRow<false>(row, n);
}
int MeanRowAvx2(TBpp32* row, int n)
{
    return GreyRow<true>(row, n);
}
int LumaRowAvx2(TBpp64* row, int n)
{
    return GreyRow<false>(row, n);
}
int MeanRowAvx2(TBpp64* row, int n)
{
    return GreyRow<true>(row, n);
}

} // namespace vesk::table_detail

#endif
