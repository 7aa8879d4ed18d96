/*
 * Stretches a source image onto a destination image by nearest, bilinear, bicubic or area-average
 * sampling, and mirrors a rectangle of an image top to bottom. The stretching entry points run
 * StretchImpl, which clips the rectangle, derives 16.16 fixed-point steps from the two image sizes
 * and asks a sampler for each pixel. The rectangle only picks which destination pixels are
 * written; it does not change the scale. Averages turn a destination pixel into a row span and a
 * column span, weigh the source pixels in them and divide by the summed weights.
 */
#include "vesk/resample.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace vesk {

namespace {

int WidthOf(const CImageBase* image)
{
    return image->Width();
}
int HeightOf(const CImageBase* image)
{
    return image->Height();
}
template <class T, int K> int WidthOf(const CImageTile<T, K>* image)
{
    return image->width;
}
template <class T, int K> int HeightOf(const CImageTile<T, K>* image)
{
    return image->height;
}

// v / 255 with rounding, as the 8-bit blends divide.
uint64_t Div255Round(uint64_t v)
{
    // Shifts and additions replace the division: 65025 gives (65025 + 254 + 1) >> 8 = 255.
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// Coverage in 1/255 of the source rows (or columns) that [p0, p1) of 16.16 positions meets. The far end
// is cut only where it lies inside the image; an end at or past the edge leaves the edge row whole.
struct TSpan
{
    int64_t first = 0, last = 0, lastRaw = 0;
    int64_t f0 = 0, f1 = 0;

    // f0 is the covered part of the first cell and f1 the uncovered part of the last, both from
    // the top eight fraction bits. Positions 1.5 to 3.25 give first = 1, lastRaw = 3, f0 = 127 and
    // f1 = 191, so cells 1, 2 and 3 are covered by 127, 255 and 64. Only the far end is limited to
    // the image, so p0 must not be negative.
    TSpan(int64_t p0, int64_t p1, int size)
    {
        first = p0 >> 16;
        lastRaw = p1 >> 16;
        last = std::min<int64_t>(lastRaw, int64_t(size) - 1);
        f0 = 255 - ((p0 >> 8) & 255);
        f1 = 255 - ((p1 >> 8) & 255);
    }
    bool Empty() const { return last < first; }
    bool Edge(int64_t k) const { return k == first || k == last; }
    int64_t Coverage(int64_t k) const
    {
        int64_t c = k == first ? f0 : 255;
        if (k == lastRaw) c -= f1;
        return std::max<int64_t>(c, 0);
    }
};

// Weight of source pixel (x, y) of the footprint in 1/65025 and its value scaled by that weight: inner
// pixels count in full, border pixels by their coverage, never less than 255 so that no covered pixel is
// lost.
struct TFootprintWeight
{
    uint64_t f = 65025;
    bool border = false;
};
inline TFootprintWeight WeightAt(const TSpan& sy, const TSpan& sx, int64_t y, int64_t x)
{
    TFootprintWeight w;
    if (sy.Edge(y) || sx.Edge(x)) {
        w.border = true;
        // An end exactly on a cell boundary brings in a next cell of coverage 0, which then gets
        // the floor of 255, 1/255 of a full pixel.
        w.f = std::max<uint64_t>(uint64_t(sy.Coverage(y) * sx.Coverage(x)), 255);
    }
    return w;
}
inline uint64_t Weighted(uint64_t v, const TFootprintWeight& w)
{
    return w.border ? Div255Round(v * w.f) : v * 255;
}

template <class P>
constexpr uint64_t kChannelMax = std::is_same_v<P, TBpp64> || std::is_same_v<P, TBpp16> ? 65535 : 255;

// Colour: channels weighted by the covered alpha, so transparent pixels lend no colour. Sums of 16-bit
// channels over a large footprint can pass 64 bits, hence the wider sum there.
template <class TImage, class P>
void AverageColour(const TImage* image, const TSpan& sy, const TSpan& sx, P& out)
{
    using TSum = std::conditional_t<std::is_same_v<P, TBpp64>, unsigned __int128, uint64_t>;
    using C = decltype(out.b);
    constexpr uint64_t kMax = kChannelMax<P>;
    uint64_t sumF = 0, sumA = 0;
    TSum sumB = 0, sumG = 0, sumR = 0;
    bool commonAlpha = true;
    const C alpha0 = image->PixelGet(int(sx.first), int(sy.first)).a;
    auto add = [&](const P& p, const TFootprintWeight& w) {
        commonAlpha = commonAlpha && p.a == alpha0;
        const uint64_t a = Weighted(p.a, w);
        sumF += w.f;
        sumA += a;
        sumB += TSum(p.b) * a;
        sumG += TSum(p.g) * a;
        sumR += TSum(p.r) * a;
    };
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        // A span of one or two columns has no inner columns, so the shortcut below does not apply.
        if (sy.Edge(y) || sx.last - sx.first < 2) {
            for (int64_t x = sx.first; x <= sx.last; ++x)
                add(image->PixelGet(int(x), int(y)), WeightAt(sy, sx, y, x));
            continue;
        }
        // Inside the border rows and columns every pixel counts in full: no weights to work out.
        add(image->PixelGet(int(sx.first), int(y)), WeightAt(sy, sx, y, sx.first));
        // Inner pixels share one weight, so the factor 255 is applied once per row, and 64-bit row
        // sums keep the wider type out of the inner loop.
        uint64_t rowA = 0, rowB = 0, rowG = 0, rowR = 0;
        bool rowCommon = true;
        for (int64_t x = sx.first + 1; x < sx.last; ++x) {
            const P p = image->PixelGet(int(x), int(y));
            rowCommon = rowCommon && p.a == alpha0;
            const uint64_t a = p.a;
            rowA += a;
            rowB += uint64_t(p.b) * a;
            rowG += uint64_t(p.g) * a;
            rowR += uint64_t(p.r) * a;
        }
        // Full weight is 255 per alpha step; a row's sums stay far inside 64 bits (width x 65535^2).
        commonAlpha = commonAlpha && rowCommon;
        sumF += uint64_t(sx.last - sx.first - 1) * 65025;
        sumA += rowA * 255;
        sumB += TSum(rowB) * 255;
        sumG += TSum(rowG) * 255;
        sumR += TSum(rowR) * 255;
        add(image->PixelGet(int(sx.last), int(y)), WeightAt(sy, sx, y, sx.last));
    }
    // Covered pixels that are all transparent have no colour to average, and the divisions below
    // would be by zero.
    if (sumA == 0) {
        out = P();
        return;
    }
    out.b = C(std::min<TSum>(sumB / sumA, kMax));
    out.g = C(std::min<TSum>(sumG / sumA, kMax));
    out.r = C(std::min<TSum>(sumR / sumA, kMax));
    // The weighted alpha rounds down: one whole border pixel of alpha 255 gives 65024 * 255 /
    // 65025 = 254. Keeping a shared alpha as it is lets an opaque area stay opaque.
    out.a = commonAlpha ? alpha0 : C(std::min<uint64_t>(sumA * 255 / sumF, kMax));
}

// Single channel; an area of one value keeps it exactly.
template <class TImage, class P>
void AverageSingle(const TImage* image, const TSpan& sy, const TSpan& sx, P& out)
{
    uint64_t sumF = 0, sum = 0;
    bool common = true;
    const P v0 = image->PixelGet(int(sx.first), int(sy.first));
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        for (int64_t x = sx.first; x <= sx.last; ++x) {
            const P v = image->PixelGet(int(x), int(y));
            common = common && v == v0;
            const TFootprintWeight w = WeightAt(sy, sx, y, x);
            sumF += w.f;
            sum += Weighted(v, w);
        }
    }
    // The quotient rounds down here too: one whole border pixel of 10 would give 2549 * 255 /
    // 65025 = 9.
    if (common)
        out = v0;
    else
        out = sum == 0 ? P(0) : P(std::min<uint64_t>(sum * 255 / sumF, kChannelMax<P>));
}

// One-bit sources: the covered share of set pixels as 0 to 255.
template <class TImage>
TBpp8 CoverageAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy)
{
    const TSpan sy(int64_t(dy) * stepY, int64_t(dy) * stepY + stepY, HeightOf(image));
    const TSpan sx(int64_t(dx) * stepX, int64_t(dx) * stepX + stepX, WidthOf(image));
    if (sy.Empty() || sx.Empty()) return 0;
    uint64_t sumF = 0, sumSet = 0;
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        for (int64_t x = sx.first; x <= sx.last; ++x) {
            const TFootprintWeight w = WeightAt(sy, sx, y, x);
            sumF += w.f;
            if (uint8_t(image->PixelGet(int(x), int(y))) & 1) sumSet += w.f;
        }
    }
    // The span checks above leave at least one pixel with a weight of 255 or more, so sumF is not
    // zero. A 2 by 2 source averaged whole with three bits set gives 195075 * 255 / 260100 = 191.
    return TBpp8(std::min<uint64_t>(sumSet * 255 / sumF, 255));
}

template <class TImage> constexpr bool kOneBitSource = std::is_same_v<TSamplerPixelOf<TImage>, TBpp1>;

// Pixel of the image kind a stretch writes: coverage for one-bit sources, the source's own pixel else.
template <class TSrc>
using TStretchPixel = std::conditional_t<kOneBitSource<TSrc>, TBpp8, TSamplerPixelOf<TSrc>>;

template <class TDst, class TSrc>
bool StretchImpl(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback, bool cancellable)
{
    // One image cannot be both ends, because later pixels would read source pixels already
    // overwritten.
    if (!dst || !src || static_cast<const void*>(dst) == static_cast<const void*>(src)) return false;
    const int dw = WidthOf(dst), dh = HeightOf(dst);
    const int sw = WidthOf(src), sh = HeightOf(src);

    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The part of the rectangle left of or above the image is cut off: x = -3, w = 10 leaves 7
    // columns from 0, and an image 5 wide reduces them to 5.
    int64_t cols = int64_t(w) - (x < 0 ? -int64_t(x) : 0);
    int64_t rows = int64_t(h) - (y < 0 ? -int64_t(y) : 0);
    cols = std::max<int64_t>(0, std::min<int64_t>(cols, int64_t(dw) - x0));
    rows = std::max<int64_t>(0, std::min<int64_t>(rows, int64_t(dh) - y0));

    const bool hasSource = sw > 0 && sh > 0;
    // rx and ry are the plain size ratios; cx and cy map the first pixel to the first and the last
    // to the last. From 3 to 5 pixels cx = 2 / 4 = 0.5, so pixel 4 reads position 2. A destination
    // one pixel wide has no such ratio and stays at position 0.
    const double rx = hasSource && dw > 0 ? double(sw) / double(dw) : 0.0;
    const double ry = hasSource && dh > 0 ? double(sh) / double(dh) : 0.0;
    const double cx = hasSource && dw >= 2 ? double(sw - 1) / double(dw - 1) : 0.0;
    const double cy = hasSource && dh >= 2 ? double(sh - 1) / double(dh - 1) : 0.0;
    // Whole-number enlargements and equal sizes override the requested kind. A destination size of
    // 0 also counts as a multiple and makes kx or ky 0, but then no pixel is visited and nothing
    // divides by it.
    const bool multiple = hasSource && dw % sw == 0 && dh % sh == 0;
    if (multiple) kind = StretchNearest;
    const bool corner = kind == StretchBilinear || kind == StretchBicubic;
    const int64_t sx = int64_t((corner ? cx : rx) * 65536.0);
    const int64_t sy = int64_t((corner ? cy : ry) * 65536.0);
    // With an unknown kind, sources other than one-bit ones write no pixels, yet the rows still
    // report progress.
    const bool known = kOneBitSource<TSrc> || (kind >= StretchNearest && kind <= StretchAverage);
    // Whole multiples repeat each source pixel exactly; the truncated 16.16 step would drift by a pixel
    // on wide images.
    const int64_t kx = multiple ? dw / sw : 0, ky = multiple ? dh / sh : 0;
    // Half a step is added to sample the middle of the destination pixel. With a whole multiple of
    // 3, pixel 4 reads source pixel 4 / 3 = 1.
    auto nearestX = [&](int64_t j) { return multiple ? j / kx : (sx / 2 + j * sx) >> 16; };
    auto nearestY = [&](int64_t i) { return multiple ? i / ky : (i * sy + sy / 2) >> 16; };

    CImageLockPixelGuard<const TSrc> srcLock(src);
    CImageLockPixelGuard<TDst> dstLock(dst);
    TStretchPixel<TSrc> v{};
    for (int64_t i = y0; i < y0 + rows; ++i) {
        for (int64_t j = x0; known && j < x0 + cols; ++j) {
            if constexpr (kOneBitSource<TSrc>) {
                if (kind == StretchAverage)
                    v = CoverageAverage(src, sx, sy, int(j), int(i));
                else
                    v = uint8_t(src->PixelGet(int(nearestX(j)), int(nearestY(i)))) & 1 ? 255 : 0;
            } else {
                switch (kind) {
                case StretchNearest:
                    v = src->PixelGet(int(nearestX(j)), int(nearestY(i)));
                    break;
                case StretchBilinear:
                    // Where the sampler returns false, the destination pixel keeps its old
                    // content.
                    if (!PixelGetAA(src, j * sx, i * sy, v)) continue;
                    break;
                case StretchBicubic:
                    PixelGetBC(src, j * sx, i * sy, v, false);
                    break;
                default:
                    PixelGetAverage(src, sx, sy, int(j), int(i), v);
                    break;
                }
            }
            dst->PixelSet(int(j), int(i), v);
        }
        // CallbackPercent stands first in the condition so that progress is also reported for
        // stretches that cannot be cancelled. The clearing does not bring back what the rectangle
        // held before.
        if (!CallbackPercent(callback, int(i - y0), int(rows)) && cancellable) {
            // A cancelled stretch leaves its rectangle empty rather than half drawn.
            for (int64_t r = y0; r < y0 + rows; ++r)
                for (int64_t c = x0; c < x0 + cols; ++c)
                    dst->PixelSet(int(c), int(r), TStretchPixel<TSrc>{});
            return false;
        }
    }
    return true;
}

} // namespace

// The footprint of destination pixel dx runs from dx * stepX to one step further: with a step of
// 2.5, pixel 1 covers source positions 2.5 to 5. The result is blanked first, so a null image or a
// footprint past the image's far edge gives a default pixel. Steps and coordinates must not be
// negative.
template <class TImage>
void PixelGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy,
                     TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    if (!image) return;
    const TSpan spanY(int64_t(dy) * stepY, int64_t(dy) * stepY + stepY, HeightOf(image));
    const TSpan spanX(int64_t(dx) * stepX, int64_t(dx) * stepX + stepX, WidthOf(image));
    if (spanY.Empty() || spanX.Empty()) return;
    using P = TSamplerPixelOf<TImage>;
    if constexpr (std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>)
        AverageColour(image, spanY, spanX, out);
    else
        AverageSingle(image, spanY, spanX, out);
}

// The final argument false lets the callback report but not stop the stretch, so false comes back
// only for a null image or one image given as both ends.
bool Resample(CImage32* dst, const CImage32* src, int x, int y, int w, int h, TStretchType kind,
              TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback, false);
}

bool ResampleTile(CImageTile32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                  TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback, false);
}

bool StretchTile(CImage32* dst, const CImageTile32* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback, false);
}

template <class TDst, class TSrc>
bool Stretch(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
             TProgressCallback callback)
{
    return StretchImpl(dst, src, x, y, w, h, kind, callback, true);
}

void UpsideDown(CImage32* image, const NRECT& rect, TProgressCallback callback)
{
    if (!image) return;
    const int width = image->Width(), height = image->Height();
    // Only rows inside the image can change; the column buffer holds at most the image's height.
    const int64_t top = rect.y, bottom = int64_t(rect.y) + rect.height;
    const int64_t r0 = std::max<int64_t>(top, 0), r1 = std::min<int64_t>(bottom, height);
    const int64_t c0 = std::max<int64_t>(rect.x, 0);
    const int64_t c1 = std::min<int64_t>(int64_t(rect.x) + rect.width, width);
    if (r1 <= r0 || c1 <= c0) return;
    CImageLockPixelGuard<CImage32> lock(image);
    // The column is copied first because rows are overwritten while their mirror rows still need
    // the old values.
    std::vector<TBpp32> column(size_t(r1 - r0));
    for (int64_t x = c0; x < c1; ++x) {
        for (int64_t r = r0; r < r1; ++r)
            column[size_t(r - r0)] = image->PixelGet(int(x), int(r));
        for (int64_t r = r0; r < r1; ++r) {
            // The mirror line is the middle of the unclipped rectangle. With y = -2 and height 10,
            // row 0 takes row 5, while row 6 mirrors to -1, outside the image, and becomes a
            // default pixel.
            const int64_t s = top + bottom - 1 - r;
            image->PixelSet(int(x), int(r), s >= r0 && s < r1 ? column[size_t(s - r0)] : TBpp32());
        }
        CallbackPercent(callback, int(x - rect.x), rect.width);
    }
}

// The template bodies live here, so other units can link only to the pairs listed; a new pair
// needs its own line. One-bit sources go to 8-bit images because their pixels come out as 0 to
// 255.
#define VESK_STRETCH_MEMBER(D, S)                                                                            \
    template bool Stretch<D, S>(D*, const S*, int, int, int, int, TStretchType, TProgressCallback);
VESK_STRETCH_MEMBER(CImage64, CImageTile64)
VESK_STRETCH_MEMBER(CImage64, CImage64)
VESK_STRETCH_MEMBER(CImage32, CImageTile32)
VESK_STRETCH_MEMBER(CImage32, CImage32)
VESK_STRETCH_MEMBER(CImage16, CImageTile16)
VESK_STRETCH_MEMBER(CImage16, CImage16)
VESK_STRETCH_MEMBER(CImage8, CImageTile8)
VESK_STRETCH_MEMBER(CImage8, CImage8)
VESK_STRETCH_MEMBER(CImage8, CImageTile1)
VESK_STRETCH_MEMBER(CImage8, CImage1)
#undef VESK_STRETCH_MEMBER

#define VESK_AVERAGE_OF(I)                                                                                   \
    template void PixelGetAverage<I>(const I*, int64_t, int64_t, int, int, TSamplerPixelOf<I>&);
VESK_AVERAGE_OF(CImage64)
VESK_AVERAGE_OF(CImage32)
VESK_AVERAGE_OF(CImage16)
VESK_AVERAGE_OF(CImage8)
VESK_AVERAGE_OF(CImageTile64)
VESK_AVERAGE_OF(CImageTile32)
VESK_AVERAGE_OF(CImageTile16)
VESK_AVERAGE_OF(CImageTile8)
#undef VESK_AVERAGE_OF

} // namespace vesk
