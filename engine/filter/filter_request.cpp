#include "engine/filter/filter_request.h"

#include <algorithm>
#include <vector>

#include "engine/filter/tile_lines_internal.h"
#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"

namespace vesk {

using namespace filter_detail;

void CFilterInfo::Set(const CImage32* image, TProgressCallback cb)
{
    callback = cb;
    rect.Set(0, 0, image->Width(), image->Height());
}

void CFilterInfo::Set(const CImage8* image, TProgressCallback cb)
{
    callback = cb;
    rect.Set(0, 0, image->Width(), image->Height());
}

void CFilterInfo::SetRect(const NRECT* r)
{
    rect = NRECT::And(&rect, r);
}

bool CFilterInfo::MaskClips(const CImageTile8& selection)
{
    if (!selection.tiles || selection.tileCount == 0) return false;
    const uint8_t first = selection.tileColors[0];
    for (int i = 0; i < selection.tileCount; ++i)
        if (selection.tiles[i] || selection.tileColors[i] != first) return true;
    return first != 0 && first != 255;
}

uint8_t CFilterInfo::MaskAt(int x, int y) const
{
    if (!mask) return 0;
    const int64_t mx = int64_t(x) + maskOfsX, my = int64_t(y) + maskOfsY;
    if (mx < 0 || my < 0 || mx >= mask->width || my >= mask->height) return 0;
    return mask->PixelGet(int(mx), int(my));
}

void GetFilterRange(const NRECT* rect, int* col, int* row, int* cols, int* rows)
{
    *col = rect->x / 128;
    *row = rect->y / 128;
    *cols = int((int64_t(rect->width) + 127) / 128 + 2);
    *rows = int((int64_t(rect->height) + 127) / 128 + 2);
}

namespace {

// v / 255 of v = m a + (255 - m) b: for 8-bit values the same as the compositing rounding
// (v + ((v + 1) >> 8) + 1) >> 8, and on 16-bit values it keeps equal inputs equal.
template <class C> inline C Blend(unsigned m, C a, C b)
{
    return C((uint64_t(m) * a + uint64_t(255 - m) * b) / 255);
}

template <class P> inline P MergePixel(unsigned m, P s, P d)
{
    if constexpr (kColour<P>) {
        P r;
        if (d.a == 0) {
            r.b = s.b;
            r.g = s.g;
            r.r = s.r;
        } else {
            r.b = s.b == d.b ? d.b : Blend(m, s.b, d.b);
            r.g = s.g == d.g ? d.g : Blend(m, s.g, d.g);
            r.r = s.r == d.r ? d.r : Blend(m, s.r, d.r);
        }
        r.a = Blend(m, s.a, d.a);
        return r;
    } else {
        return Blend(m, s, d);
    }
}

// One run of n pixels: m 0 keeps d, 255 takes s, values between blend (out may be d).
template <class P> void MergeRunPlain(const uint8_t* m, const P* s, const P* d, P* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = m[i] == 0 ? d[i] : m[i] == 255 ? s[i] : MergePixel(m[i], s[i], d[i]);
}

#if VESK_SIMD_AVX2
// Eight 32-bit pixels per step on 16-bit lanes: every channel m s + (255 - m) d, which stays at or below
// 255 x 255, divided by 255 exactly; a transparent target takes the filtered colour, mask 0 keeps the
// target whole. Equal values need no test: they blend into themselves.
VESK_AVX2_INLINE __m256i Div255Words(__m256i v)
{
    const __m256i v1 = _mm256_add_epi16(v, _mm256_set1_epi16(1));
    return _mm256_srli_epi16(_mm256_add_epi16(v1, _mm256_srli_epi16(v1, 8)), 8);
}

VESK_AVX2 void MergeRun32(const uint8_t* m, const TBpp32* s, const TBpp32* d, TBpp32* out, int n)
{
    const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255);
    // Each pixel's mask byte repeated over its four channel bytes.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4,
                                            4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i mv = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i)));
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i mb = _mm256_shuffle_epi8(mv, spread);
        const __m256i mlo = _mm256_unpacklo_epi8(mb, zero), mhi = _mm256_unpackhi_epi8(mb, zero);
        const __m256i lo =
            _mm256_add_epi16(_mm256_mullo_epi16(mlo, _mm256_unpacklo_epi8(sv, zero)),
                             _mm256_mullo_epi16(_mm256_sub_epi16(full, mlo), _mm256_unpacklo_epi8(dv, zero)));
        const __m256i hi =
            _mm256_add_epi16(_mm256_mullo_epi16(mhi, _mm256_unpackhi_epi8(sv, zero)),
                             _mm256_mullo_epi16(_mm256_sub_epi16(full, mhi), _mm256_unpackhi_epi8(dv, zero)));
        __m256i px = _mm256_packus_epi16(Div255Words(lo), Div255Words(hi));
        const __m256i clear = _mm256_cmpeq_epi32(_mm256_and_si256(dv, alpha), zero);
        px = _mm256_blendv_epi8(px, _mm256_blendv_epi8(sv, px, alpha), clear);
        px = _mm256_blendv_epi8(px, dv, _mm256_cmpeq_epi32(mv, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), px);
    }
    MergeRunPlain(m + i, s + i, d + i, out + i, n - i);
}
#endif

template <class P> void MergeRun(const uint8_t* m, const P* s, const P* d, P* out, int n)
{
#if VESK_SIMD_AVX2
    if constexpr (std::is_same_v<P, TBpp32>) {
        if (NSimdAvx2()) {
            MergeRun32(m, s, d, out, n);
            return;
        }
    }
#endif
    MergeRunPlain(m, s, d, out, n);
}

template <class T> void Merge(const CFilterInfo* info, CImageTile<T>* target, const CImageTile<T>* filtered)
{
    using P = typename CImageTile<T>::P;
    constexpr int K = 128;
    if (!info || !info->mask || !target || !filtered) return;
    if (!target->tiles) return;
    const NRECT& R = info->rect;
    const int fw = filtered->width, fh = filtered->height;
    const int y0 = std::max(R.y, 0);
    const int y1 = int(std::min<int64_t>(std::max<int64_t>(int64_t(R.y) + R.height, 0), fh));
    const int x0 = std::min(std::max(R.x, 0), fw);
    const int x1 = int(std::min<int64_t>(std::max<int64_t>(int64_t(R.x) + R.width, 0), fw));
    if (x1 <= x0 || y1 <= y0) return;
    const CImageTile8& M = *info->mask;
    uint8_t m[K];
    P uniformRun[K], out[K], keep[K];
    CImageLockPixelGuard<const CImageTile<T>> lockF(filtered);
    CImageLockPixelGuard<CImageTile<T>> lockT(target);
    CImageLockPixelGuard<const CImageTile8> lockM(&M);
    const int tx1 = std::min(x1, target->width), ty1 = std::min(y1, target->height);
    // Tile by tile, row runs straight between the tiles' rows, so that every tile is one stream.
    for (int band = y0; band < ty1; band = (band / K + 1) * K) {
        const int bandEnd = std::min(ty1, (band / K + 1) * K);
        for (int a = x0; a < tx1;) {
            const int e = std::min(tx1, (a / K + 1) * K), n = e - a;
            // The mask under [a, e); ReadLine gives 0 beyond the mask, so an offset moving the mask off the
            // image leaves those pixels alone.
            const int64_t mx0 = int64_t(a) + info->maskOfsX, mx1 = int64_t(e) + info->maskOfsX;
            if (mx1 <= 0 || mx0 >= M.width) {
                a = e;
                continue;
            }
            const int ra = int(std::max<int64_t>(mx0, 0)), rb = int(std::min<int64_t>(mx1, M.width));
            const int c = a / K;
            for (int y = band; y < bandEnd; ++y) {
                const int64_t my = int64_t(y) + info->maskOfsY;
                if (my < 0 || my >= M.height) continue;
                std::fill_n(m, n, uint8_t(0));
                ReadLine<uint8_t>(M, true, int(my), ra, rb, m, int(mx0));
                // Runs whose mask is 0 throughout keep their tiles untouched (and absent tiles absent).
                const uint8_t* mr = m;
                uint8_t any = 0, all = 255;
                for (int i = 0; i < n; ++i) {
                    any |= mr[i];
                    all &= mr[i];
                }
                if (any == 0) continue;
                const bool full = all == 255;
                const int fidx = (y / K) * filtered->cols + c;
                const T* ftile = filtered->tiles ? filtered->tiles[fidx] : nullptr;
                const P* s = uniformRun;
                if (ftile)
                    s = TileRow(ftile, y % K) + a % K;
                else
                    std::fill_n(uniformRun, n, filtered->tiles ? filtered->tileColors[fidx] : P{});
                const int r = y / K;
                const int tidx = r * target->cols + c;
                if (target->tiles[tidx]) {
                    T* tile = target->AllocTile(c, r); // advances the count of the present tile
                    P* d = TileRow(tile, y % K) + a % K;
                    if (full)
                        std::copy_n(s, n, d);
                    else
                        MergeRun(mr, s, d, d, n);
                } else {
                    // An absent target tile is made real only when the run changes its value.
                    const P u = target->tileColors[tidx];
                    std::fill_n(keep, n, u);
                    MergeRun(mr, s, keep, out, n);
                    bool same = true;
                    for (int i = 0; i < n && same; ++i)
                        same = out[i] == u;
                    if (!same)
                        if (T* tile = target->AllocTile(c, r))
                            std::copy_n(out, n, TileRow(tile, y % K) + a % K);
                }
            }
            a = e;
        }
    }
}

} // namespace

void FilterMerge(const CFilterInfo* info, CImageTile32* target, const CImageTile32* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile64* target, const CImageTile64* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile8* target, const CImageTile8* filtered)
{
    Merge(info, target, filtered);
}
void FilterMerge(const CFilterInfo* info, CImageTile16* target, const CImageTile16* filtered)
{
    Merge(info, target, filtered);
}

} // namespace vesk
