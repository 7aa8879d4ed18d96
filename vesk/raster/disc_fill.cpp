#include "vesk/raster/disc_fill.h"

#include "vesk/blend/lanes_avx2.h"
#include "vesk/core/simd.h"
#include "vesk/image/image.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {

namespace {

// The clipped pixel box and the fixed-point set-up of one disc. Products are 64-bit: 32 x radius squared
// leaves 32 bits from a radius of 1448 on.
struct TDisc
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // clipped box, right and bottom exclusive
    bool corners = false;               // radius above 3: interior and exterior pixels need no samples
    int64_t r32sq = 0, cx32 = 0, cy32 = 0;
    CDiscSampler grid;
};

template <class T>
bool SetUpDisc(const CCircleInfo<T>* info, int width, int height, const CCirclePos& pos, TDisc& d)
{
    if (info->oversample > kCircleMaxOversample) return false;
    TClipFillInfo box;
    if (!NDiscBox(pos, width, height, box)) return false;
    d.x0 = box.x;
    d.y0 = box.y;
    d.x1 = box.x + box.width;
    d.y1 = box.y + box.height;

    const double r = pos.radius;
    d.corners = r > 3;
    const int64_t r32 = int64_t(32 * r);
    d.r32sq = r32 * r32;
    d.cx32 = int64_t(32 * pos.x);
    d.cy32 = int64_t(32 * pos.y);
    d.grid.SetGrid(info->oversample, info->stepX, info->stepY, r);
    d.grid.SetCentre(pos.x, pos.y);
    return true;
}

// The pixels of row py (edges dy0 and dy1 from the centre on the 1/32 grid) whose four corners are all
// inside the disc, [a, b), within those that may have one inside, [oa, ob); clipped to the box. A pixel's
// farthest corners lie on the row edge farther from the centre, its nearest on the nearer one, so the
// first set is the run within the chord of the far edge and the second the hull of the near edge's chord.
struct TDiscRow
{
    int oa = 0, ob = 0, a = 0, b = 0;
};

TDiscRow DiscRow(const TDisc& d, int64_t dy0sq, int64_t dy1sq)
{
    TDiscRow row{d.x0, d.x0, d.x0, d.x0};
    const int64_t near = d.r32sq - std::min(dy0sq, dy1sq);
    if (near <= 0) return row;
    // Pixel px spans dx0 = 32 px - cx32 to dx0 + 32; a corner is inside when its dx² < the edge's limit.
    auto clip = [](int64_t v, int lo, int hi) { return int(std::clamp<int64_t>(v, lo, hi)); };
    const int64_t h = NDiscChord(near); // dx0 within -h - 32 ... h
    row.oa = clip(-NFloorDiv(h + 32 - d.cx32, 32), d.x0, d.x1);
    row.ob = clip(NFloorDiv(d.cx32 + h, 32) + 1, row.oa, d.x1);
    row.a = row.b = row.oa;
    const int64_t far = d.r32sq - std::max(dy0sq, dy1sq);
    if (far <= 0) return row;
    const int64_t g = NDiscChord(far); // dx0 within -g ... g - 32
    row.a = clip(-NFloorDiv(g - d.cx32, 32), row.oa, row.ob);
    row.b = clip(NFloorDiv(d.cx32 + g - 32, 32) + 1, row.a, row.ob);
    return row;
}

// Walks the disc row by row: span(py, a, b, opacity) for each run of interior pixels, which take the
// record's alpha, and put(px, py, opacity) for each rim pixel written, at alpha x coverage / 255.
template <class T, class TPut, class TSpan>
void WalkDisc(const CCircleInfo<T>* info, const TDisc& d, TPut put, TSpan span)
{
    const uint32_t alpha = info->alpha;
    std::vector<int64_t> chords(size_t(d.grid.SampleRows()));
    int64_t dy0sq = 0, dy1sq = 0;
    auto rim = [&](int px, int py) {
        if (d.corners) {
            const int64_t dx0 = 32 * int64_t(px) - d.cx32, dx1 = dx0 + 32;
            const int64_t dx0sq = dx0 * dx0, dx1sq = dx1 * dx1;
            const int in = int(dx0sq + dy0sq < d.r32sq) + int(dx1sq + dy0sq < d.r32sq) +
                           int(dx0sq + dy1sq < d.r32sq) + int(dx1sq + dy1sq < d.r32sq);
            if (in == 0) return;
            if (in == 4) {
                put(px, py, alpha);
                return;
            }
        }
        uint32_t coverage = d.grid.CoverageChords(chords.data(), px);
        if (!info->antiAlias) {
            if (coverage < 128) return;
            coverage = 255;
        }
        put(px, py, NScaleOpacity<sizeof(typename CCircleInfo<T>::TAlpha) == 2>(alpha, coverage));
    };
    for (int py = d.y0; py < d.y1; ++py) {
        d.grid.RowChords(py, chords.data());
        if (!d.corners) {
            for (int px = d.x0; px < d.x1; ++px)
                rim(px, py);
            continue;
        }
        const int64_t dy0 = 32 * int64_t(py) - d.cy32, dy1 = dy0 + 32;
        dy0sq = dy0 * dy0;
        dy1sq = dy1 * dy1;
        const TDiscRow row = DiscRow(d, dy0sq, dy1sq);
        for (int px = row.oa; px < row.a; ++px)
            rim(px, py);
        if (row.a < row.b) span(py, row.a, row.b, alpha);
        for (int px = row.b; px < row.ob; ++px)
            rim(px, py);
    }
}

// The span of a fill whose pixels are written one by one.
template <class TPut> auto PixelSpan(TPut& put)
{
    return [&put](int py, int a, int b, uint32_t alpha) {
        for (int px = a; px < b; ++px)
            put(px, py, alpha);
    };
}

} // namespace

void CDiscSampler::SetGrid(int o, int sx, int sy, double radius)
{
    oversample = std::max(1, o);
    stepX = std::max(1, sx);
    stepY = std::max(1, sy);
    const int64_t ro = int64_t(oversample * radius);
    rosq = ro * ro;
    samples = int64_t((oversample - 1) / stepX + 1) * ((oversample - 1) / stepY + 1);
    lastColumn = (oversample - 1) / stepX;
    lastRow = (oversample - 1) / stepY;
    stepXReciprocal = Reciprocal(uint64_t(stepX));
    stepYReciprocal = Reciprocal(uint64_t(stepY));
    samplesReciprocal = Reciprocal(uint64_t(samples));
}

#if VESK_SIMD_AVX2

namespace {

using namespace lanes_avx2;

// Whole numbers below 2^52 in 64-bit lanes to double, exactly.
VESK_AVX2_INLINE __m256d SmallWholeToDouble(__m256i v)
{
    const __m256i magic = _mm256_set1_epi64x(0x4330000000000000ll);
    return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(v, magic)), _mm256_set1_pd(0x1p52));
}

// The chords of RowChords four sample rows at a time, from row j = 0 on while four remain; returns the rows
// done. Each step is the plain one's: the limit converts to double through its high and low 32 bits (both
// exact, the sum rounded once, as the plain conversion rounds), the root is IEEE's, and the truncated root,
// below 2^31, steps by exact 64-bit squares. Callers keep |Y| below 2^31 and rosq below 2^62.
VESK_AVX2 int RowChordsAvx2(int64_t yBase, int64_t stepY, int64_t rosq, int n, int64_t* chords)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i one = _mm256_set1_epi64x(1);
    const __m256i r = _mm256_set1_epi64x(rosq);
    const __m256i low32 = _mm256_set1_epi64x(0xFFFFFFFFll);
    __m256i y = _mm256_add_epi64(_mm256_set1_epi64x(yBase),
                                 _mm256_mul_epi32(_mm256_setr_epi64x(0, 1, 2, 3), _mm256_set1_epi64x(stepY)));
    const __m256i step4 = _mm256_set1_epi64x(4 * stepY);
    int j = 0;
    for (; j + 4 <= n; j += 4, y = _mm256_add_epi64(y, step4)) {
        const __m256i limit = _mm256_sub_epi64(r, _mm256_mul_epi32(y, y));
        const __m256i positive = _mm256_cmpgt_epi64(limit, zero);
        const __m256i l = _mm256_and_si256(limit, positive);
        const __m256d ld =
            _mm256_add_pd(_mm256_mul_pd(SmallWholeToDouble(_mm256_srli_epi64(l, 32)), _mm256_set1_pd(0x1p32)),
                          SmallWholeToDouble(_mm256_and_si256(l, low32)));
        __m256i h = _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(_mm256_sqrt_pd(ld)));
        const __m256i hh = _mm256_mul_epu32(h, h);
        // h * h >= limit && h > 0
        const __m256i down = _mm256_andnot_si256(_mm256_cmpgt_epi64(limit, hh), _mm256_cmpgt_epi64(h, zero));
        h = _mm256_add_epi64(h, down);
        const __m256i h1 = _mm256_add_epi64(h, one);
        h = _mm256_sub_epi64(h, _mm256_cmpgt_epi64(limit, _mm256_mul_epu32(h1, h1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(chords + j),
                            _mm256_or_si256(_mm256_and_si256(h, positive),
                                            _mm256_andnot_si256(positive, _mm256_set1_epi64x(-1))));
    }
    return j;
}

} // namespace

#endif

void CDiscSampler::RowChords(int64_t py, int64_t* chords) const
{
    Chords(oversample * py - cyo, stepY, SampleRows(), chords);
}

void CDiscSampler::ColumnChords(int64_t px, int64_t* chords) const
{
    Chords(oversample * px - cxo, stepX, SampleColumns(), chords);
}

void CDiscSampler::Chords(int64_t base, int64_t stride, int n, int64_t* chords) const
{
    int j = 0;
#if VESK_SIMD_AVX2
    const int64_t last = base + int64_t(n - 1) * stride;
    constexpr int64_t kLane = int64_t(1) << 31;
    if (n >= 4 && NSimdAvx2() && rosq < (int64_t(1) << 62) && base > -kLane && base < kLane &&
        last > -kLane && last < kLane && stride < kLane)
        j = RowChordsAvx2(base, stride, rosq, n, chords);
#endif
    for (; j < n; ++j) {
        const int64_t v = base + int64_t(j) * stride;
        const int64_t limit = rosq - v * v;
        // Branch-free, so that the lines of one pixel go through the square root together.
        int64_t h = int64_t(std::sqrt(double(std::max<int64_t>(limit, 0))));
        h -= int64_t(h * h >= limit && h > 0);
        h += int64_t((h + 1) * (h + 1) < limit);
        chords[j] = limit > 0 ? h : -1;
    }
}

int64_t NDiscChord(int64_t limit)
{
    // The root in doubles is within one of the answer for any limit below 2^62; one step each way
    // makes it exact.
    int64_t h = int64_t(std::sqrt(double(limit)));
    if (h > 0 && h * h >= limit) --h;
    if ((h + 1) * (h + 1) < limit) ++h;
    return h;
}

bool NDiscBox(const CCirclePos& pos, int width, int height, TClipFillInfo& box)
{
    const double r = pos.radius;
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(pos.x) || !std::isfinite(pos.y)) return false;
    if (r > kCircleMaxRadius) return false;
    // Box in doubles so that far-away discs cannot overflow an int before the clip.
    const double bx0 = std::floor(pos.x - r), by0 = std::floor(pos.y - r);
    const double bx1 = std::ceil(pos.x + r), by1 = std::ceil(pos.y + r);
    const double cx0 = std::max(bx0, 0.0), cy0 = std::max(by0, 0.0);
    const double cx1 = std::min(bx1, double(width)), cy1 = std::min(by1, double(height));
    if (!(cx0 < cx1) || !(cy0 < cy1)) return false;
    box.x = int(cx0);
    box.y = int(cy0);
    box.width = int(cx1) - box.x;
    box.height = int(cy1) - box.y;
    return true;
}

bool FillCircle8(const CCircleInfo<TBpp8>* info, CImage8* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage8> lock(image);
    const TBpp8 color = info->color;
    const bool da = info->blendDA;
    auto put = [&](int px, int py, uint32_t a) {
        if (da)
            image->PixelSetDA(px, py, color, uint8_t(a));
        else
            image->PixelSetPA(px, py, color, uint8_t(a));
    };
    WalkDisc(info, d, put, PixelSpan(put));
    return true;
}

bool FillCircle16(const CCircleInfo<TBpp16>* info, CImage16* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage16> lock(image);
    // The box lies inside the image, so rows are addressed once and pixels by their index.
    if (!image->PixelAddress(d.x0, d.y0)) return true;
    const uint64_t color = info->color;
    const bool maxBlend = info->maxBlend;
    auto put = [&](int px, int py, uint32_t a) {
        TBpp16* dst = image->PixelAddress(0, py) + px;
        const uint64_t p = color * a;
        if (maxBlend)
            *dst = std::max<TBpp16>(*dst, TBpp16(div65535_64(p)));
        else
            *dst = TBpp16(div65535_64(p + uint64_t(65535 - a) * *dst));
    };
    auto span = [&](int py, int a, int b, uint32_t alpha) {
        TBpp16* row = image->PixelAddress(0, py);
        const uint64_t p = color * alpha;
        const TBpp16 v = TBpp16(div65535_64(p));
        if (maxBlend) {
            for (int px = a; px < b; ++px)
                row[px] = std::max(row[px], v);
        } else if (alpha == 65535) {
            std::fill(row + a, row + b, v);
        } else {
            const uint64_t k = 65535 - alpha;
            for (int px = a; px < b; ++px)
                row[px] = TBpp16(div65535_64(p + k * row[px]));
        }
    };
    WalkDisc(info, d, put, span);
    return true;
}

bool FillCircle32(const CCircleInfo<TBpp32>* info, CImage32* image, const CCirclePos& pos)
{
    if (!info || !image) return false;
    TDisc d;
    if (!SetUpDisc(info, image->Width(), image->Height(), pos, d)) return false;
    CImageLockPixelGuard<CImage32> lock(image);
    const TBpp32 color = info->color;
    const bool da = info->blendDA;
    auto put = [&](int px, int py, uint32_t a) {
        if (da)
            image->PixelSetDA(px, py, color, uint8_t(a));
        else
            image->PixelSetPA(px, py, color, uint8_t(a));
    };
    WalkDisc(info, d, put, PixelSpan(put));
    return true;
}

} // namespace vesk
