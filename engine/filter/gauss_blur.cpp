#include "engine/filter/gauss_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/filter/blur_lanes_avx2_internal.h"
#include "engine/filter/blur_passes_internal.h"
#include "vesk/core/pixel_traits.h"
#include "vesk/core/simd.h"

namespace vesk {

using namespace filter_detail;

int FilterRadius(double reach, int cap)
{
    if (!(reach >= 0) || !std::isfinite(reach)) return -1;
    if (cap < 0) cap = 0;
    return reach >= double(cap) ? cap : int(int64_t(reach));
}

template <class T> int* CGaussBlurMisc<T>::CreateGaussTable(double sigma, int* radius, int cap)
{
    *radius = -1;
    if (!FilterSigmaValid(sigma)) return nullptr;
    const int r = FilterRadius(3.0 * sigma, cap);
    auto* table = static_cast<int*>(std::malloc(sizeof(int) * (size_t(r) + 1)));
    if (!table) return nullptr;
    for (int i = 0; i <= r; ++i)
        table[i] = int(64.0 * std::exp(-(double(i) * double(i)) / (2.0 * sigma * sigma)));
    *radius = r;
    return table;
}

namespace {

// 8-bit colour sums stay below 2^32 while the window has at most 1000 taps: 255 x 64 x 255 per tap.
constexpr int kNarrowRadius = 499;
// The vector road keeps its sums below 2^31 (signed lanes): at most 516 taps.
constexpr int kVectorRadius = 250;
// Lanes of a column block of the Y passes: adjacent columns read and written together, a cache line of
// 32-bit pixels, so that the workers' blocks never share one.
constexpr int kBlock = 16;

// n / d for n < 2^32 and 0 < d < 2^32 through one reciprocal, corrected to the truncating quotient.
inline uint32_t DivBy(uint32_t n, uint32_t d, double inv)
{
    uint32_t q = uint32_t(double(n) * inv);
    if (uint64_t(q) * d > n)
        --q;
    else if (uint64_t(q + 1) * d <= n)
        ++q;
    return q;
}

// The output at position x of a line whose position i is in[i * st], over the taps [lo, hi]: the plain
// formulas, 32-bit colour in 32-bit sums (the same numbers) while the radius allows.
template <class P> inline P GaussAt(const P* in, ptrdiff_t st, int x, int lo, int hi, int r, const int* table)
{
    if constexpr (std::is_same_v<P, TBpp32>) {
        if (r <= kNarrowRadius) {
            uint32_t wt = 0, as = 0, bs = 0, gs = 0, rs = 0;
            for (int k = lo; k <= hi; ++k) {
                const uint32_t w = uint32_t(table[k < x ? x - k : k - x]);
                const TBpp32 v = in[k * st];
                wt += w;
                const uint32_t a = w * v.a;
                as += a;
                bs += v.b * a;
                gs += v.g * a;
                rs += v.r * a;
            }
            if (as == 0) return TBpp32();
            const double inv = 1.0 / double(as);
            return TBpp32(uint8_t(DivBy(bs, as, inv)), uint8_t(DivBy(gs, as, inv)),
                          uint8_t(DivBy(rs, as, inv)), uint8_t(as / wt));
        }
    }
    uint64_t wt = 0;
    if constexpr (kColour<P>) {
        uint64_t as = 0, bs = 0, gs = 0, rs = 0;
        for (int k = lo; k <= hi; ++k) {
            const uint64_t w = uint64_t(table[k < x ? x - k : k - x]);
            const P v = in[k * st];
            wt += w;
            const uint64_t a = w * v.a; // a transparent tap adds 0 everywhere
            as += a;
            bs += v.b * a;
            gs += v.g * a;
            rs += v.r * a;
        }
        using C = decltype(P{}.a);
        if (as == 0) return P{};
        const double inv = 1.0 / double(as);
        return P(C(Quotient(bs, as, inv)), C(Quotient(gs, as, inv)), C(Quotient(rs, as, inv)),
                 C(Quotient(as, wt, 1.0 / double(wt))));
    } else {
        uint64_t sum = 0;
        for (int k = lo; k <= hi; ++k) {
            const uint64_t w = uint64_t(table[k < x ? x - k : k - x]);
            wt += w;
            sum += w * in[k * st];
        }
        return sum == 0 ? P{} : P(sum / wt);
    }
}

template <class P> inline bool Live(P v)
{
    if constexpr (kColour<P>)
        return v.a != 0;
    else
        return v != 0;
}

#if VESK_SIMD_AVX2
// Eight adjacent 32-bit colour outputs whose windows lie wholly inside the segment, so that all eight
// share the weight total wt: tap k of output i is c[i + k * step]. Weights w <= 64 and alphas <= 255 keep
// w a in 16 bits. The taps -k and +k share their weight, so they are taken as one pair: each 32-bit lane
// holds a channel of both taps in its two 16-bit halves, and one multiply-add of 16-bit halves adds both
// products. The sums are the same integers in another order.
VESK_AVX2 void Gauss8(const TBpp32* c, TBpp32* o, ptrdiff_t step, int r, const int* table, uint32_t wt)
{
    const __m256i m8 = _mm256_set1_epi32(0x00ff00ff);
    const __m256i one = _mm256_set1_epi32(0x00010001);
    __m256i as = _mm256_setzero_si256(), bs = as, gs = as, rs = as;
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
        const __m256i wa = _mm256_mullo_epi16(_mm256_srli_epi32(v, 24), _mm256_set1_epi32(table[0]));
        as = wa;
        bs = _mm256_madd_epi16(_mm256_and_si256(v, _mm256_set1_epi32(0xff)), wa);
        gs = _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 8), _mm256_set1_epi32(0xff)), wa);
        rs = _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 16), _mm256_set1_epi32(0xff)), wa);
    }
    for (int k = 1; k <= r; ++k) {
        const int w = table[k];
        if (w == 0) continue; // adds nothing, to the sums or to the total
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - k * step));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + k * step));
        // (b, g) of both taps: b- | g- << 8 | b+ << 16 | g+ << 24; (r, a) the same from the upper halves.
        const __m256i bg = _mm256_blend_epi16(lo, _mm256_slli_epi32(hi, 16), 0xaa);
        const __m256i ra = _mm256_blend_epi16(_mm256_srli_epi32(lo, 16), hi, 0xaa);
        const __m256i wa = _mm256_mullo_epi16(_mm256_srli_epi16(ra, 8), _mm256_set1_epi16(int16_t(w)));
        as = _mm256_add_epi32(as, _mm256_madd_epi16(wa, one));
        bs = _mm256_add_epi32(bs, _mm256_madd_epi16(_mm256_and_si256(bg, m8), wa));
        gs = _mm256_add_epi32(gs, _mm256_madd_epi16(_mm256_srli_epi16(bg, 8), wa));
        rs = _mm256_add_epi32(rs, _mm256_madd_epi16(_mm256_and_si256(ra, m8), wa));
    }
    const __m256i px =
        MeanPixels32(as, bs, gs, rs, _mm256_set1_epi32(int(wt)), _mm256_set1_ps(1.0f / float(wt)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), px);
}

// 64-bit doubles of 64-bit lanes below 2^52, exactly.
VESK_AVX2_INLINE __m256d ToDouble52(__m256i v)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000LL);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, magic)), _mm256_castsi256_pd(magic));
}

// The truncating quotient n / d on 64-bit lanes for n < 2^52, 0 < d < 2^32 and a quotient below 2^16:
// the double estimate is within one of it, and one step each way against the exact remainder makes it
// exact. rd is 1 / d in double.
VESK_AVX2_INLINE __m256i DivQuotient64(__m256i n, __m256i d, __m256d nd, __m256d rd)
{
    const __m256i q = _mm256_cvtepu32_epi64(_mm256_cvttpd_epi32(_mm256_mul_pd(nd, rd)));
    const __m256i rem = _mm256_sub_epi64(n, _mm256_mul_epu32(q, d));
    const __m256i low = _mm256_cmpgt_epi64(_mm256_setzero_si256(), rem);
    const __m256i high = _mm256_cmpgt_epi64(rem, _mm256_sub_epi64(d, _mm256_set1_epi64x(1)));
    return _mm256_sub_epi64(_mm256_add_epi64(q, low), high);
}

// Four adjacent 64-bit colour outputs as Gauss8 computes eight 32-bit ones, in 64-bit sums: w a stays
// below 2^22 and every channel product below 2^38.
VESK_AVX2 void Gauss4(const TBpp64* c, TBpp64* o, ptrdiff_t step, int r, const int* table, uint32_t wt)
{
    const __m256i m16 = _mm256_set1_epi64x(0xffff);
    __m256i as = _mm256_setzero_si256(), bs = as, gs = as, rs = as;
    for (int k = -r; k <= r; ++k) {
        const int w = table[k < 0 ? -k : k];
        if (w == 0) continue;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + k * step));
        const __m256i wa = _mm256_mul_epu32(_mm256_srli_epi64(v, 48), _mm256_set1_epi64x(w));
        as = _mm256_add_epi64(as, wa);
        bs = _mm256_add_epi64(bs, _mm256_mul_epu32(_mm256_and_si256(v, m16), wa));
        gs = _mm256_add_epi64(gs, _mm256_mul_epu32(_mm256_and_si256(_mm256_srli_epi64(v, 16), m16), wa));
        rs = _mm256_add_epi64(rs, _mm256_mul_epu32(_mm256_and_si256(_mm256_srli_epi64(v, 32), m16), wa));
    }
    const __m256i none = _mm256_cmpeq_epi64(as, _mm256_setzero_si256());
    const __m256d ad = ToDouble52(as);
    const __m256d ra = _mm256_div_pd(_mm256_set1_pd(1.0), ad);
    const __m256i wv = _mm256_set1_epi64x(wt);
    __m256i px = DivQuotient64(bs, as, ToDouble52(bs), ra);
    px = _mm256_or_si256(px, _mm256_slli_epi64(DivQuotient64(gs, as, ToDouble52(gs), ra), 16));
    px = _mm256_or_si256(px, _mm256_slli_epi64(DivQuotient64(rs, as, ToDouble52(rs), ra), 32));
    px = _mm256_or_si256(px,
                         _mm256_slli_epi64(DivQuotient64(as, wv, ad, _mm256_set1_pd(1.0 / double(wt))), 48));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), _mm256_andnot_si256(none, px));
}

// Outputs per vector step of a colour depth.
template <class P> constexpr int kLanes = std::is_same_v<P, TBpp32> ? 8 : 4;

template <class P>
inline void GaussVector(const P* c, P* o, ptrdiff_t step, int r, const int* table, uint32_t wt)
{
    if constexpr (std::is_same_v<P, TBpp32>)
        Gauss8(c, o, step, r, table, wt);
    else
        Gauss4(c, o, step, r, table, wt);
}
#endif

// The outputs of one line whose position i is in[i * st], over [s0, s1). Outputs whose window holds no
// pixel with weight (alpha, or the value itself) are 0 without touching the taps, so a sparse drawing
// costs in proportion to its content.
template <class P>
void GaussCompute(const P* in, P* out, int s0, int s1, int r, const int* table, ptrdiff_t st = 1)
{
    // A line with weight in every pixel (an opaque stretch) has no dead window: the counts are left out.
    bool full = true;
    for (int x = s0; x < s1; ++x)
        full &= Live(in[x * st]);
    thread_local std::vector<int32_t> live;
    if (!full) {
        live.resize(size_t(s1 - s0) + 1);
        live[0] = 0;
        for (int x = s0; x < s1; ++x)
            live[size_t(x - s0) + 1] = live[size_t(x - s0)] + (Live(in[x * st]) ? 1 : 0);
    }
    auto dead = [&](int lo, int hi) { return !full && live[size_t(hi - s0) + 1] == live[size_t(lo - s0)]; };
    int x = s0;
    auto plain = [&](int end) {
        for (; x < end; ++x) {
            const int lo = int(std::max<int64_t>(int64_t(x) - r, s0));
            const int hi = int(std::min<int64_t>(int64_t(x) + r, s1 - 1));
            out[x * st] = dead(lo, hi) ? P{} : GaussAt(in, st, x, lo, hi, r, table);
        }
    };
#if VESK_SIMD_AVX2
    if constexpr (kColour<P>) {
        constexpr int L = kLanes<P>;
        if (st == 1 && r <= kVectorRadius && NSimdAvx2() && int64_t(s1) - s0 > 2 * int64_t(r) + L) {
            uint32_t wt = uint32_t(table[0]);
            for (int k = 1; k <= r; ++k)
                wt += 2 * uint32_t(table[k]);
            plain(s0 + r);
            for (; x + L + r <= s1; x += L) {
                if (dead(x - r, x + L - 1 + r))
                    std::fill_n(out + x, L, P{});
                else
                    GaussVector(in + x, out + x, 1, r, table, wt);
            }
        }
    }
#endif
    plain(s1);
}

// The outputs of a column block: lanes [0, nl) of rows [s0, s1), row y's lanes at in[y * kBlock].
template <class P>
void GaussComputeBlock(const P* in, P* out, int nl, int s0, int s1, int r, const int* table)
{
#if VESK_SIMD_AVX2
    if constexpr (kColour<P>) {
        constexpr int L = kLanes<P>;
        if (r <= kVectorRadius && NSimdAvx2() && int64_t(s1) - s0 > 2 * int64_t(r)) {
            uint32_t wt = uint32_t(table[0]);
            for (int k = 1; k <= r; ++k)
                wt += 2 * uint32_t(table[k]);
            // Rows of each group of lanes that hold some alpha, as running counts.
            thread_local std::vector<int32_t> live[kBlock / 4];
            const int groups = (nl + L - 1) / L;
            for (int g = 0; g < groups; ++g) {
                live[g].resize(size_t(s1 - s0) + 1);
                live[g][0] = 0;
                for (int y = s0; y < s1; ++y) {
                    const P* row = in + ptrdiff_t(y) * kBlock + g * L;
                    bool on = false;
                    for (int j = 0; j < L; ++j)
                        on |= row[j].a != 0;
                    live[g][size_t(y - s0) + 1] = live[g][size_t(y - s0)] + (on ? 1 : 0);
                }
            }
            auto edge = [&](int y) {
                const int lo = int(std::max<int64_t>(int64_t(y) - r, s0));
                const int hi = int(std::min<int64_t>(int64_t(y) + r, s1 - 1));
                for (int j = 0; j < nl; ++j)
                    out[ptrdiff_t(y) * kBlock + j] = GaussAt(in + j, kBlock, y, lo, hi, r, table);
            };
            for (int y = s0; y < s0 + r; ++y)
                edge(y);
            for (int y = s0 + r; y + r < s1; ++y)
                for (int g = 0; g < groups; ++g) {
                    const ptrdiff_t at = ptrdiff_t(y) * kBlock + g * L;
                    if (live[g][size_t(y + r - s0) + 1] == live[g][size_t(y - r - s0)])
                        std::fill_n(out + at, L, P{});
                    else
                        GaussVector(in + at, out + at, kBlock, r, table, wt);
                }
            for (int y = std::max(s1 - r, s0 + r); y < s1; ++y)
                edge(y);
            return;
        }
    }
#endif
    for (int j = 0; j < nl; ++j)
        GaussCompute(in + j, out + j, s0, s1, r, table, kBlock);
}

template <class P, class TS, class TD> struct TGaussLine
{
    using TScratch = std::vector<P>;
    const CImageTile<TS>* src;
    CImageTile<TD>* dst;
    bool alongX;
    int s0, s1, radius, length;
    const int* table;
    NRECT tiles;
    // dst is the pass's own fresh image, which no other thread sees yet: its tiles are made on workers.
    bool freshDst = false;

    bool Prepare(TScratch& s) const
    {
        try {
            s.resize(2 * size_t(length));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    mutable std::vector<int> made;

    void CreateTiles() const
    {
        made.clear();
        ListWritableTiles(
            *dst, tiles, [&](int c, int r) { return ContentNear(*src, c, r, alongX, radius); }, made);
        if (freshDst)
            AllocListedTilesOnWorkers(*dst, made, NMaxThread());
        else
            AllocListedTiles(*dst, made);
    }
    void AdvanceTiles() const { AllocListedTiles(*dst, made); }
    void Run(int l, TScratch& s, bool alloc) const { Pass(l, s.data(), s.data() + length, alloc); }

    // Returns whether the source segment held a non-zero pixel.
    bool Pass(int l, P* in, P* out, bool alloc) const
    {
        ReadLine<P>(*src, alongX, l, s0, s1, in);
        if (AllZero(in, s0, s1)) {
            // A single-channel destination may still hold an older value there; colour ones keep theirs,
            // which can only be fully transparent.
            if constexpr (!kColour<P>) WriteLine(*dst, alongX, l, s0, s1, out, alloc, true);
            return false;
        }
        GaussCompute(in, out, s0, s1, radius, table);
        WriteLine(*dst, alongX, l, s0, s1, out, alloc);
        return true;
    }
};

// The Y pass by column blocks: unit b holds the columns of [b kBlock, (b + 1) kBlock) inside [x0, x1),
// each column treated as the line pass treats it.
template <class P, class TS, class TD> struct TGaussBlock
{
    struct TScratch
    {
        std::vector<P> in, out;
    };
    const CImageTile<TS>* src;
    CImageTile<TD>* dst;
    int x0, x1, s0, s1, radius, length;
    const int* table;
    NRECT tiles;

    bool Prepare(TScratch& s) const
    {
        try {
            s.in.resize(size_t(length) * kBlock);
            s.out.resize(size_t(length) * kBlock);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    mutable std::vector<int> made;

    void CreateTiles() const
    {
        made.clear();
        ListWritableTiles(
            *dst, tiles, [&](int c, int r) { return ContentNear(*src, c, r, false, radius); }, made);
        AllocListedTiles(*dst, made);
    }
    void AdvanceTiles() const { AllocListedTiles(*dst, made); }
    void Run(int b, TScratch& s, bool alloc) const
    {
        const int c0 = std::max(b * kBlock, x0), c1 = std::min((b + 1) * kBlock, x1), nl = c1 - c0;
        if (nl <= 0) return;
        P* in = s.in.data();
        ReadBlock<P>(*src, c0, nl, s0, s1, in, kBlock);
        TLaneWrite mode[kBlock];
        bool any = false;
        for (int j = 0; j < nl; ++j) {
            bool zero = true;
            for (int y = s0; y < s1 && zero; ++y)
                zero = in[ptrdiff_t(y) * kBlock + j] == P{};
            // As the line pass: an empty single-channel column is cleared, an empty colour one left alone.
            mode[j] = !zero ? kLaneValues : kColour<P> ? kLaneSkip : kLaneZero;
            any |= !zero;
        }
        if (any) GaussComputeBlock(in, s.out.data(), nl, s0, s1, radius, table);
        WriteBlock(*dst, c0, nl, s0, s1, s.out.data(), kBlock, mode, alloc);
    }
};

template <class TD, class TS>
void GaussPass(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma,
               bool alongX, bool freshDst = false)
{
    using P = typename CImageTile<TD>::P;
    if (!info || !dst || !src || !FilterSigmaValid(sigma)) return;
    const TSegment seg(info->rect, src->width, src->height);
    if (seg.Empty()) return;
    int radius = 0;
    int* table = CGaussBlurMisc<TD>::CreateGaussTable(sigma, &radius, std::max(src->width, src->height));
    if (!table) return;
    {
        CImageLockPixelGuard<const CImageTile<TS>> lockS(src);
        CImageLockPixelGuard<CImageTile<TD>> lockD(dst);
        const NRECT& R = info->rect;
        const double base = alongX ? 0 : 50;
        const double from = alongX ? R.y : R.x, size = alongX ? R.height : R.width;
        const int every = kColour<P> ? 100 : 10;
        constexpr bool threads = kColour<P> && std::is_same_v<TD, TS>;
        bool mt = false;
        if (alongX) {
            TGaussLine<P, TS, TD> line{src,        dst,   true,       seg.x0,   seg.x1, radius,
                                       src->width, table, seg.Rect(), freshDst, {}};
            mt = RunLines(line, seg.y0, seg.y1, threads, [&](int l) {
                if (l % every == 0) CallbackPercent(info->callback, (l - from) / size * 100 * 0.5 + base);
            });
        } else {
            TGaussBlock<P, TS, TD> block{src,    dst,         seg.x0, seg.x1,     seg.y0, seg.y1,
                                         radius, src->height, table,  seg.Rect(), {}};
            mt = RunLines(
                block, seg.x0 / kBlock, (seg.x1 - 1) / kBlock + 1, threads,
                [&](int b) {
                    // The reports of the columns of the block that fall on the line pass's steps.
                    const int c1 = std::min((b + 1) * kBlock, seg.x1);
                    for (int l = std::max(b * kBlock, seg.x0); l < c1; ++l)
                        if (l % every == 0)
                            CallbackPercent(info->callback, (l - from) / size * 100 * 0.5 + base);
                },
                seg.x1 - seg.x0);
        }
        if (mt) CallbackStep(info->callback, alongX ? 1 : 2, 2);
    }
    std::free(table);
}

template <class T> void GaussInPlace(const CFilterInfo* info, CImageTile<T>* image, double sigma)
{
    if (!info || !image || !FilterSigmaValid(sigma)) return;
    CImageTile<T> t1;
    if (!t1.Resize(image->width, image->height)) return;
    GaussPass(info, &t1, image, sigma, true, true);
    if (info->mask) {
        CImageTile<T> t2;
        if (!t2.Resize(image->width, image->height)) return;
        GaussPass(info, &t2, &t1, sigma, false);
        FilterMerge(info, image, &t2);
    } else {
        GaussPass(info, image, &t1, sigma, false);
    }
}

} // namespace

template <class T>
void CGaussBlurMisc<T>::GaussFilterXLine(int y, int x0, int x1, int radius, P* buffer, const int* table,
                                         const CImageTile<T>* src, CImageTile<T>* dst)
{
    if (radius < 0 || x1 <= x0) return;
    std::vector<P> out(size_t(src->width));
    TGaussLine<P, T, T> line{src, dst, true, x0, x1, radius, src->width, table, NRECT(), false, {}};
    line.Pass(y, buffer, out.data(), true);
}

template <class T>
void CGaussBlurMisc<T>::GaussFilterYLine(int x, int y0, int y1, int radius, P* buffer, const int* table,
                                         const CImageTile<T>* src, CImageTile<T>* dst)
{
    if (radius < 0 || y1 <= y0) return;
    std::vector<P> out(size_t(src->height));
    TGaussLine<P, T, T> line{src, dst, false, y0, y1, radius, src->height, table, NRECT(), false, {}};
    line.Pass(x, buffer, out.data(), true);
}

#define KV_GAUSS_FORMS(TD, TS)                                                                               \
    void GaussBlurX(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma)   \
    {                                                                                                        \
        GaussPass(info, dst, src, sigma, true);                                                              \
    }                                                                                                        \
    void GaussBlurY(const CFilterInfo* info, CImageTile<TD>* dst, const CImageTile<TS>* src, double sigma)   \
    {                                                                                                        \
        GaussPass(info, dst, src, sigma, false);                                                             \
    }
KV_GAUSS_FORMS(CImage32, CImage32)
KV_GAUSS_FORMS(CImage64, CImage64)
KV_GAUSS_FORMS(CImage64, CImage32)
KV_GAUSS_FORMS(CImage8, CImage8)
KV_GAUSS_FORMS(CImage16, CImage16)
#undef KV_GAUSS_FORMS

#define KV_GAUSS_MISC(T)                                                                                     \
    template int* CGaussBlurMisc<T>::CreateGaussTable(double, int*, int);                                    \
    template void CGaussBlurMisc<T>::GaussFilterXLine(int, int, int, int, P*, const int*,                    \
                                                      const CImageTile<T>*, CImageTile<T>*);                 \
    template void CGaussBlurMisc<T>::GaussFilterYLine(int, int, int, int, P*, const int*,                    \
                                                      const CImageTile<T>*, CImageTile<T>*);
KV_GAUSS_MISC(CImage8)
KV_GAUSS_MISC(CImage16)
KV_GAUSS_MISC(CImage32)
KV_GAUSS_MISC(CImage64)
#undef KV_GAUSS_MISC

#define KV_GAUSS_BLUR(n, P, I)                                                                               \
    void GaussBlur(const CFilterInfo* info, CImageTile<I, 128>* image, double sigma)                         \
    {                                                                                                        \
        GaussInPlace(info, image, sigma);                                                                    \
    }
VESK_FOR_EACH_COLOUR_DEPTH(KV_GAUSS_BLUR)
VESK_FOR_EACH_GREY_DEPTH(KV_GAUSS_BLUR)
#undef KV_GAUSS_BLUR

void GaussBlur(const CFilterInfo* info, CImage8& image, double sigma)
{
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile8& t) { GaussInPlace(info, &t, sigma); });
}
void GaussBlur(const CFilterInfo* info, CImage16& image, double sigma)
{
    if (!info || !FilterSigmaValid(sigma)) return;
    ThroughTiles(image, [&](CImageTile16& t) { GaussInPlace(info, &t, sigma); });
}

} // namespace vesk
