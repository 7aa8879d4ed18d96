#include "vesk/mipmap/mipmap_reduce.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "vesk/blend/blt_info.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

namespace vesk {

namespace {

constexpr int kB = CMipmapBoost::kBlock;
constexpr int kQ = CMipmapBoost::kQuad;

template <class P> void FillQuad(P* dst, P fill)
{
    for (int y = 0; y < kQ; ++y)
        FillTileLine(reinterpret_cast<unsigned char*>(dst + size_t(y) * kB), int(kQ * sizeof(P)), fill);
}

// 8- and 16-bit: the truncated mean of four, summed in 32 bits.
template <class P> void ReducePlain(const P* src, P* dst)
{
    for (int y = 0; y < kQ; ++y) {
        const P* s0 = src + size_t(2 * y) * kB;
        const P* s1 = s0 + kB;
        P* d = dst + size_t(y) * kB;
        for (int x = 0; x < kQ; ++x)
            d[x] = P((uint32_t(s0[2 * x]) + s0[2 * x + 1] + s1[2 * x] + s1[2 * x + 1]) >> 2);
    }
}

template <class P, class F> void ForEachBlock(const P* src, P* dst, F f)
{
    for (int y = 0; y < kQ; ++y) {
        const P* s0 = src + size_t(2 * y) * kB;
        const P* s1 = s0 + kB;
        P* d = dst + size_t(y) * kB;
        for (int x = 0; x < kQ; ++x)
            d[x] = f(s0[2 * x], s0[2 * x + 1], s1[2 * x], s1[2 * x + 1]);
    }
}

template <class P> bool IsZero(const P& v)
{
    const P zero{};
    return std::memcmp(&v, &zero, sizeof(P)) == 0;
}

template <class P> bool Same(const P& a, const P& b)
{
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

template <class TImg> void UpdateTiles(TImg* dst, const TImg* src, const NRECT* rect)
{
    using P = typename TImg::P;
    if (!dst || !src || !rect) return;
    // Level tiles that received a zeroed quadrant.
    std::vector<std::pair<int, int>> zeroed;
    const auto write = [dst, &zeroed](const P* block, const P& fill, int c, int r, const TMipmapEdge& edge) {
        if (auto* tile = dst->AllocTile(c / 2, r / 2)) {
            CMipmapBoost::BltMipmapEdge(block, tile->PixelAddress((c & 1) * kQ, (r & 1) * kQ), fill, edge);
            if (!block && IsZero(fill)) zeroed.emplace_back(c / 2, r / 2);
        }
    };
    NForEachMipmapQuadrant(*rect, src, static_cast<const TImg*>(dst), write);
    for (const auto& [c, r] : zeroed)
        NMipmapDropZeroTile(dst, c, r);
}

// The weighted 32-bit average divides a sum n <= 255 * s by the alpha sum s (1 to 1020). Multiplying by
// m = ceil(2^29 / s) and shifting right by 29 gives floor(n / s) exactly over that range: the error stays
// below n / 2^29 < 1 / s because 255 * 1020^2 < 2^29. Checked below at compile time for the largest
// remainder of every quotient.
constexpr int kReciprocalShift = 29;
struct TAlphaReciprocals
{
    uint32_t m[1024];
    constexpr TAlphaReciprocals() : m()
    {
        for (uint32_t s = 1; s <= 1020; ++s)
            m[s] = ((uint32_t(1) << kReciprocalShift) + s - 1) / s;
    }
};
constexpr TAlphaReciprocals kAlphaReciprocals;

constexpr uint32_t DivideByAlphaSum(uint32_t n, uint32_t s)
{
    return uint32_t((uint64_t(n) * kAlphaReciprocals.m[s]) >> kReciprocalShift);
}

constexpr bool ReciprocalsExact(uint32_t from, uint32_t to)
{
    for (uint32_t s = from; s <= to; ++s)
        for (uint32_t q = 0; q <= 255; ++q)
            if (DivideByAlphaSum(q * s, s) != q || (q < 255 && DivideByAlphaSum(q * s + s - 1, s) != q))
                return false;
    return true;
}
// In four parts, each within clang's default budget of constant-evaluation steps.
static_assert(ReciprocalsExact(1, 255));
static_assert(ReciprocalsExact(256, 510));
static_assert(ReciprocalsExact(511, 765));
static_assert(ReciprocalsExact(766, 1020));

// Transparent blocks give 0. Otherwise every colour channel is the alpha-weighted mean, which is also what
// the opaque and the equal-alpha rules give (their weights cancel), so one formula serves all of them.
inline TBpp32 Reduce32(const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11)
{
    const uint32_t a00 = p00.a, a01 = p01.a, a10 = p10.a, a11 = p11.a;
    const uint32_t s = a00 + a01 + a10 + a11;
    const auto w = [&](uint8_t TBpp32::*ch) {
        const uint32_t n = uint32_t(p00.*ch) * a00 + uint32_t(p01.*ch) * a01 + uint32_t(p10.*ch) * a10 +
                           uint32_t(p11.*ch) * a11;
        return uint8_t(DivideByAlphaSum(n, s));
    };
    // The table holds 0 for s = 0, which gives the transparent black of an all-transparent block.
    return TBpp32(w(&TBpp32::b), w(&TBpp32::g), w(&TBpp32::r), uint8_t(s >> 2));
}

#if VESK_SIMD_AVX2

// Per 32-bit lane (one pixel): colour times alpha for each channel, and the alpha.
VESK_AVX2_INLINE void Weigh(__m256i v, __m256i& b, __m256i& g, __m256i& r, __m256i& a)
{
    const __m256i low8 = _mm256_set1_epi32(0x00ff00ff);
    const __m256i low16 = _mm256_set1_epi32(0xffff);
    a = _mm256_srli_epi32(v, 24);
    const __m256i aa = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    // 16-bit lanes: (b, r) and (g, a) times (a, a); every product is below 2^16.
    const __m256i br = _mm256_mullo_epi16(_mm256_and_si256(v, low8), aa);
    const __m256i ga = _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 8), low8), aa);
    b = _mm256_and_si256(br, low16);
    r = _mm256_srli_epi32(br, 16);
    g = _mm256_and_si256(ga, low16);
}

// The sums over eight 2x2 blocks: c[0], c[1] hold pixels 0..7 and 8..15 of the upper row, c[2], c[3] of
// the lower one. The horizontal add pairs neighbours; the permute puts the blocks back in order.
VESK_AVX2_INLINE __m256i BlockSums(const __m256i* c)
{
    const __m256i x = _mm256_add_epi32(c[0], c[2]);
    const __m256i y = _mm256_add_epi32(c[1], c[3]);
    return _mm256_permute4x64_epi64(_mm256_hadd_epi32(x, y), 0xD8);
}

// floor(n / s) for the weighted sums n <= 255 * s, given r = 1 / s in float (any r for s = 0, where n is
// 0): the truncated (n + 1/2) * r. (n + 1/2) / s lies at least 1 / (2 s) >= 1 / 2040 from every integer,
// while the roundings of r and of the product (2^-24 each, of a value below 256) move it by under 2^-15:
// the truncation is the integer quotient, the same bytes as DivideByAlphaSum, without gathering its table:
// the gather costs more than the float division on the CPUs we run on.
VESK_AVX2_INLINE __m256i Divide(__m256i n, __m256 r)
{
    const __m256 half = _mm256_set1_ps(0.5f);
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(_mm256_cvtepi32_ps(n), half), r));
}

VESK_AVX2_INLINE __m256i Channel(__m256i v, int shift)
{
    return _mm256_and_si256(_mm256_srli_epi64(v, shift), _mm256_set1_epi64x(0xffff));
}

// Exact for lanes below 2^52: the value is placed in the mantissa of 2^52 and 2^52 taken off again.
VESK_AVX2_INLINE __m256d ToDouble(__m256i v)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, magic)), _mm256_castsi256_pd(magic));
}

// The 64-bit rules of the scalar Reduce, four blocks at a time, one block per 64-bit lane: transparent
// and nearly transparent blocks (alpha sum below 4, where equal alphas cannot occur) give colour 0, equal
// alphas the plain mean, the rest the weighted mean by alphas shifted right by 2 over the shifted sum.
// The quotients come from double division, exact as in the scalar form.
VESK_AVX2 void Reduce64Avx2(const TBpp64* src, TBpp64* dst)
{
    for (int y = 0; y < kQ; ++y) {
        const auto* s0 = reinterpret_cast<const __m256i*>(src + size_t(2 * y) * kB);
        const auto* s1 = reinterpret_cast<const __m256i*>(src + size_t(2 * y + 1) * kB);
        auto* d = reinterpret_cast<__m256i*>(dst + size_t(y) * kB);
        for (int x = 0; x < kQ / 4; ++x) {
            // Lanes in block order 0, 2, 1, 3; the permute at the end restores it.
            const __m256i a0 = _mm256_loadu_si256(s0 + 2 * x), b0 = _mm256_loadu_si256(s0 + 2 * x + 1);
            const __m256i a1 = _mm256_loadu_si256(s1 + 2 * x), b1 = _mm256_loadu_si256(s1 + 2 * x + 1);
            const __m256i p[4] = {_mm256_unpacklo_epi64(a0, b0), _mm256_unpackhi_epi64(a0, b0),
                                  _mm256_unpacklo_epi64(a1, b1), _mm256_unpackhi_epi64(a1, b1)};
            __m256i alpha[4], weight[4];
            for (int i = 0; i < 4; ++i) {
                alpha[i] = _mm256_srli_epi64(p[i], 48);
                weight[i] = _mm256_srli_epi64(alpha[i], 2);
            }
            const __m256i sum =
                _mm256_add_epi64(_mm256_add_epi64(alpha[0], alpha[1]), _mm256_add_epi64(alpha[2], alpha[3]));
            const __m256i equal = _mm256_and_si256(_mm256_cmpeq_epi64(alpha[0], alpha[1]),
                                                   _mm256_and_si256(_mm256_cmpeq_epi64(alpha[0], alpha[2]),
                                                                    _mm256_cmpeq_epi64(alpha[0], alpha[3])));
            const __m256i clear = _mm256_cmpgt_epi64(_mm256_set1_epi64x(4), sum);
            const __m256i divisor = _mm256_max_epi32(_mm256_srli_epi64(sum, 2), _mm256_set1_epi64x(1));
            const __m256d dd = ToDouble(divisor);
            __m256i out = _mm256_slli_epi64(_mm256_srli_epi64(sum, 2), 48);
            for (int shift = 0; shift < 48; shift += 16) {
                __m256i plain = _mm256_setzero_si256();
                __m256i n = _mm256_setzero_si256();
                for (int i = 0; i < 4; ++i) {
                    const __m256i c = Channel(p[i], shift);
                    plain = _mm256_add_epi64(plain, c);
                    n = _mm256_add_epi64(n, _mm256_mul_epu32(c, weight[i]));
                }
                const __m256i q = _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(_mm256_div_pd(ToDouble(n), dd)));
                __m256i c = _mm256_blendv_epi8(q, _mm256_srli_epi64(plain, 2), equal);
                c = _mm256_andnot_si256(clear, c);
                out = _mm256_or_si256(out, _mm256_slli_epi64(c, shift));
            }
            _mm256_storeu_si256(d + x, _mm256_permute4x64_epi64(out, 0xD8));
        }
    }
}

// Per 16-bit lane, the sums of the channels of horizontal pixel pairs: lane k of each 64 bits holds channel
// k of one pair. The shuffle lays each pair's two values of a channel side by side for the pairwise add.
VESK_AVX2_INLINE __m256i PairSums(__m256i v)
{
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5,
                                           2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    return _mm256_maddubs_epi16(_mm256_shuffle_epi8(v, pairs), _mm256_set1_epi8(1));
}

// Eight opaque blocks: with all four alphas 255 the alpha-weighted mean is the truncated plain mean of each
// channel and the alpha stays 255, so the sums need no weighing or division (most of a painted layer's
// blocks). v holds pixels 0..7 and 8..15 of the upper row, then of the lower one.
VESK_AVX2_INLINE __m256i ReduceOpaque8(const __m256i* v)
{
    const __m256i left = _mm256_srli_epi16(_mm256_add_epi16(PairSums(v[0]), PairSums(v[2])), 2);
    const __m256i right = _mm256_srli_epi16(_mm256_add_epi16(PairSums(v[1]), PairSums(v[3])), 2);
    // The pack interleaves the 128-bit halves; the permute puts the blocks back in order.
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(left, right), 0xD8);
}

// The same values as Reduce32, eight blocks at a time.
VESK_AVX2 void Reduce32Avx2(const TBpp32* src, TBpp32* dst)
{
    const __m256i colour = _mm256_set1_epi32(0x00ffffff);
    for (int y = 0; y < kQ; ++y) {
        const auto* s0 = reinterpret_cast<const __m256i*>(src + size_t(2 * y) * kB);
        const auto* s1 = reinterpret_cast<const __m256i*>(src + size_t(2 * y + 1) * kB);
        auto* d = reinterpret_cast<__m256i*>(dst + size_t(y) * kB);
        for (int x = 0; x < kQ / 8; ++x) {
            const __m256i v[4] = {_mm256_loadu_si256(s0 + 2 * x), _mm256_loadu_si256(s0 + 2 * x + 1),
                                  _mm256_loadu_si256(s1 + 2 * x), _mm256_loadu_si256(s1 + 2 * x + 1)};
            const __m256i alphas = _mm256_or_si256(
                _mm256_and_si256(_mm256_and_si256(v[0], v[1]), _mm256_and_si256(v[2], v[3])), colour);
            if (_mm256_testc_si256(alphas, _mm256_set1_epi32(-1))) {
                _mm256_storeu_si256(d + x, ReduceOpaque8(v));
                continue;
            }
            // Eight transparent blocks give transparent black (most of a line-art layer's blocks).
            const __m256i any = _mm256_or_si256(_mm256_or_si256(v[0], v[1]), _mm256_or_si256(v[2], v[3]));
            if (_mm256_testz_si256(any, _mm256_set1_epi32(int32_t(0xff000000u)))) {
                _mm256_storeu_si256(d + x, _mm256_setzero_si256());
                continue;
            }
            __m256i b[4], g[4], r[4], a[4];
            for (int i = 0; i < 4; ++i)
                Weigh(v[i], b[i], g[i], r[i], a[i]);
            const __m256i s = BlockSums(a);
            const __m256 m = _mm256_div_ps(_mm256_set1_ps(1.0f),
                                           _mm256_cvtepi32_ps(_mm256_max_epi32(s, _mm256_set1_epi32(1))));
            __m256i out = Divide(BlockSums(b), m);
            out = _mm256_or_si256(out, _mm256_slli_epi32(Divide(BlockSums(g), m), 8));
            out = _mm256_or_si256(out, _mm256_slli_epi32(Divide(BlockSums(r), m), 16));
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_srli_epi32(s, 2), 24));
            _mm256_storeu_si256(d + x, out);
        }
    }
}

#endif

} // namespace

TBpp32 CMipmapBoost::Reduce(const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11)
{
    return Reduce32(p00, p01, p10, p11);
}

void CMipmapBoost::BltMipmap(const TBpp8* src, TBpp8* dst, TBpp8 fill)
{
    if (src)
        ReducePlain(src, dst);
    else
        FillQuad(dst, fill);
}

void CMipmapBoost::BltMipmap(const TBpp16* src, TBpp16* dst, TBpp16 fill)
{
    if (src)
        ReducePlain(src, dst);
    else
        FillQuad(dst, fill);
}

TBpp64 CMipmapBoost::Reduce(const TBpp64& p00, const TBpp64& p01, const TBpp64& p10, const TBpp64& p11)
{
    const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
    if (s == 0) return TBpp64();
    const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
    if (equalAlpha) {
        // Opaque blocks land here too, identical ones included: the plain mean.
        return TBpp64(uint16_t((uint32_t(p00.b) + p01.b + p10.b + p11.b) >> 2),
                      uint16_t((uint32_t(p00.g) + p01.g + p10.g + p11.g) >> 2),
                      uint16_t((uint32_t(p00.r) + p01.r + p10.r + p11.r) >> 2), uint16_t(s >> 2));
    }
    if (s < 4) return TBpp64();
    // Weights are the alphas shifted right by 2 so that the products fit 32 bits; the divisor is the
    // shifted sum, not the sum of the shifted weights. The sum n stays below 2^32 and the divisor below
    // 2^16, so the correctly rounded double quotient never reaches the next integer: truncating it is the
    // exact integer quotient, at a fraction of the cost of an integer division.
    const uint32_t a00 = p00.a >> 2, a01 = p01.a >> 2, a10 = p10.a >> 2, a11 = p11.a >> 2;
    const double d = double(s >> 2);
    const auto w = [&](uint16_t TBpp64::*ch) {
        const uint32_t n = uint32_t(p00.*ch) * a00 + uint32_t(p01.*ch) * a01 + uint32_t(p10.*ch) * a10 +
                           uint32_t(p11.*ch) * a11;
        return uint16_t(uint32_t(double(n) / d));
    };
    return TBpp64(w(&TBpp64::b), w(&TBpp64::g), w(&TBpp64::r), uint16_t(s >> 2));
}

void CMipmapBoost::BltMipmap(const TBpp32* src, TBpp32* dst, TBpp32 fill)
{
    if (!src) return FillQuad(dst, fill);
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) return Reduce32Avx2(src, dst);
#endif
    ForEachBlock(src, dst, [](const TBpp32& a, const TBpp32& b, const TBpp32& c, const TBpp32& d) {
        return Reduce32(a, b, c, d);
    });
}

void CMipmapBoost::BltMipmap(const TBpp64* src, TBpp64* dst, TBpp64 fill)
{
    if (!src) return FillQuad(dst, fill);
#if VESK_SIMD_AVX2
    if (NSimdAvx2()) return Reduce64Avx2(src, dst);
#endif
    ForEachBlock(src, dst, [](const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d) {
        return Reduce(a, b, c, d);
    });
}

namespace {

// The kernel over the whole block, then the edge rule with the same per-block arithmetic.
template <class P, class TReduce>
void KernelEdge(const P* src, P* dst, P fill, const TMipmapEdge& e, TReduce reduce)
{
    if (e.levelWidth > 0 && e.levelHeight > 0) CMipmapBoost::BltMipmap(src, dst, fill);
    const auto read = [src, fill](int sx, int sy) { return src ? src[size_t(sy) * kB + sx] : fill; };
    NMipmapFixEdge(dst, e, read, reduce);
}

template <class P> P Plain(P a, P b, P c, P d)
{
    return P((uint32_t(a) + b + c + d) >> 2);
}

} // namespace

void CMipmapBoost::BltMipmapEdge(const TBpp8* src, TBpp8* dst, TBpp8 fill, const TMipmapEdge& edge)
{
    KernelEdge(src, dst, fill, edge, Plain<TBpp8>);
}

void CMipmapBoost::BltMipmapEdge(const TBpp16* src, TBpp16* dst, TBpp16 fill, const TMipmapEdge& edge)
{
    KernelEdge(src, dst, fill, edge, Plain<TBpp16>);
}

void CMipmapBoost::BltMipmapEdge(const TBpp32* src, TBpp32* dst, TBpp32 fill, const TMipmapEdge& edge)
{
    KernelEdge(src, dst, fill, edge, Reduce32);
}

void CMipmapBoost::BltMipmapEdge(const TBpp64* src, TBpp64* dst, TBpp64 fill, const TMipmapEdge& edge)
{
    KernelEdge(src, dst, fill, edge, [](const TBpp64& a, const TBpp64& b, const TBpp64& c, const TBpp64& d) {
        return CMipmapBoost::Reduce(a, b, c, d);
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp8* src, TBpp8* dst, TBpp8 fill, const uint8_t* toLinear,
                                  const uint8_t* fromLinear)
{
    if (!src) return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](TBpp8 a, TBpp8 b, TBpp8 c, TBpp8 d) {
        return fromLinear[(uint32_t(toLinear[a]) + toLinear[b] + toLinear[c] + toLinear[d]) >> 2];
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp16* src, TBpp16* dst, TBpp16 fill, const uint64_t* toLinear,
                                  const uint64_t* fromLinear)
{
    if (!src) return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](TBpp16 a, TBpp16 b, TBpp16 c, TBpp16 d) {
        const uint32_t sum =
            uint32_t(toLinear[a]) + uint32_t(toLinear[b]) + uint32_t(toLinear[c]) + uint32_t(toLinear[d]);
        // Tables whose entries leave the 16-bit range would index past the end: clamp to the table.
        const int32_t i = std::clamp(int32_t(sum) >> 2, int32_t(0), int32_t(65535));
        return TBpp16(fromLinear[i]);
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp32* src, TBpp32* dst, TBpp32 fill, const uint8_t* toLinear,
                                  const uint8_t* fromLinear)
{
    if (!src) return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](const TBpp32& p00, const TBpp32& p01, const TBpp32& p10, const TBpp32& p11) {
        const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
        if (s == 0) return TBpp32();
        if (s == 1020 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11)) return p00;
        const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
        if (equalAlpha) {
            const auto m = [&](uint8_t TBpp32::*ch) {
                return fromLinear[(uint32_t(toLinear[p00.*ch]) + toLinear[p01.*ch] + toLinear[p10.*ch] +
                                   toLinear[p11.*ch]) >>
                                  2];
            };
            return TBpp32(m(&TBpp32::b), m(&TBpp32::g), m(&TBpp32::r), uint8_t(s >> 2));
        }
        const auto w = [&](uint8_t TBpp32::*ch) {
            const uint32_t v = (uint32_t(toLinear[p00.*ch]) * p00.a + uint32_t(toLinear[p01.*ch]) * p01.a +
                                uint32_t(toLinear[p10.*ch]) * p10.a + uint32_t(toLinear[p11.*ch]) * p11.a) /
                               s;
            return fromLinear[v & 0xFF];
        };
        return TBpp32(w(&TBpp32::b), w(&TBpp32::g), w(&TBpp32::r), uint8_t(s >> 2));
    });
}

void CMipmapBoost::BltMipmapGamma(const TBpp64* src, TBpp64* dst, TBpp64 fill, const uint64_t* toLinear,
                                  const uint64_t* fromLinear)
{
    if (!src) return FillQuad(dst, fill);
    ForEachBlock(src, dst, [&](const TBpp64& p00, const TBpp64& p01, const TBpp64& p10, const TBpp64& p11) {
        const uint32_t s = uint32_t(p00.a) + p01.a + p10.a + p11.a;
        if (s == 0) return TBpp64();
        if (s == 262140 && Same(p00, p01) && Same(p00, p10) && Same(p00, p11)) return p00;
        const bool equalAlpha = p00.a == p01.a && p00.a == p10.a && p00.a == p11.a;
        if (equalAlpha) {
            const auto m = [&](uint16_t TBpp64::*ch) {
                const uint64_t sum = uint64_t(uint32_t(toLinear[p00.*ch])) + uint32_t(toLinear[p01.*ch]) +
                                     uint32_t(toLinear[p10.*ch]) + uint32_t(toLinear[p11.*ch]);
                return uint16_t(fromLinear[(sum >> 2) & 0xFFFF]);
            };
            return TBpp64(m(&TBpp64::b), m(&TBpp64::g), m(&TBpp64::r), uint16_t(s >> 2));
        }
        if (s < 4) return TBpp64();
        const uint64_t a00 = p00.a >> 2, a01 = p01.a >> 2, a10 = p10.a >> 2, a11 = p11.a >> 2;
        const uint64_t d = s >> 2;
        const auto w = [&](uint16_t TBpp64::*ch) {
            const uint64_t v = (toLinear[p00.*ch] * a00 + toLinear[p01.*ch] * a01 + toLinear[p10.*ch] * a10 +
                                toLinear[p11.*ch] * a11) /
                               d;
            return uint16_t(fromLinear[v & 0xFFFF]);
        };
        return TBpp64(w(&TBpp64::b), w(&TBpp64::g), w(&TBpp64::r), uint16_t(d));
    });
}

void CMipmapBoost::Update(CImageTile8* dst, const CImageTile8* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile16* dst, const CImageTile16* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile32* dst, const CImageTile32* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

void CMipmapBoost::Update(CImageTile64* dst, const CImageTile64* src, const NRECT* rect)
{
    UpdateTiles(dst, src, rect);
}

} // namespace vesk
