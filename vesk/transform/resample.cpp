#include "vesk/transform/resample.h"

#include "vesk/image/image_size.h"

#include <algorithm>
#include <type_traits>
#include <vector>

namespace vesk {

namespace {

// v / 255 with rounding, as the 8-bit blends divide.
uint64_t Div255Round(uint64_t v)
{
    return (v + ((v + 1) >> 8) + 1) >> 8;
}

// The source rows (or columns) that [p0, p1) of 16.16 positions meets and their coverage in 1/255. The
// first counts 255 less its 8-bit start fraction, the last its 8-bit end fraction, those between 255; an
// end at or past the image edge leaves the edge row whole. A row the footprint does not reach is not part
// of it: neither the row after an end that lies exactly on a pixel edge, nor an end row the 8-bit
// fractions cover by nothing (less than 1/256 of it) while another row of the footprint is covered. Only
// where no row of the footprint has coverage (an enlargement beyond 128 times) do its rows count whole,
// so that the other direction still weighs them.
struct TSpan
{
    int64_t first = 0, last = -1;
    int64_t cFirst = 0, cLast = 0;

    TSpan() = default;
    TSpan(int64_t p0, int64_t p1, int size)
    {
        first = p0 >> 16;
        const int64_t lastRaw = p1 >> 16;
        last = std::min<int64_t>(lastRaw, int64_t(size) - 1);
        if (last < first) return;
        const bool cut = last == lastRaw; // the footprint ends inside the image
        if (cut && (p1 & 0xFFFF) == 0 && last > first) --last;
        cFirst = 255 - ((p0 >> 8) & 255);
        cLast = cut && last == lastRaw ? (p1 >> 8) & 255 : 255;
        if (first == last) {
            cFirst = cLast = std::max<int64_t>(cFirst + cLast - 255, 0);
        } else if (last - first >= 2 || cFirst != 0 || cLast != 0) {
            if (cLast == 0) {
                --last;
                cLast = last == first ? cFirst : 255;
            }
            if (cFirst == 0) {
                ++first;
                cFirst = first == last ? cLast : 255;
            }
        } else {
            cFirst = cLast = 255;
        }
        if (cFirst == 0) cFirst = cLast = 255;
    }
    bool Empty() const { return last < first; }
    bool Edge(int64_t k) const { return k == first || k == last; }
    int64_t Coverage(int64_t k) const { return k == first ? cFirst : k == last ? cLast : 255; }
};

// Weight of source pixel (x, y) of the footprint in 1/65025 and its value scaled by that weight: inner
// pixels count in full, border pixels by their coverage, never less than 255 so that no pixel of the
// footprint is lost.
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
    return TBpp8(std::min<uint64_t>(sumSet * 255 / sumF, 255));
}

// The pixels [x0, x0 + n) of source row y: the image's own memory where its rows are plain arrays, otherwise
// read into scratch.
template <class TImage, class P>
const P* RowSegment(const TImage* image, int64_t y, int64_t x0, int64_t n, std::vector<P>& scratch)
{
    if constexpr (std::is_same_v<TImage, CImage32>) {
        if (const TBpp32* base = image->Buffer()) return base + y * image->Width() + x0;
    } else if constexpr (std::is_same_v<TImage, CImage64>) {
        if (const TBpp64* row = image->PixelAddress(int(x0), int(y))) return row;
    }
    scratch.resize(size_t(n));
    for (int64_t k = 0; k < n; ++k)
        scratch[size_t(k)] = image->PixelGet(int(x0 + k), int(y));
    return scratch.data();
}

// The sums of one footprint of the area average, gathered a source row at a time.
template <class P, bool kColour = std::is_same_v<P, TBpp32> || std::is_same_v<P, TBpp64>> struct TAverageSums;

template <class P> struct TAverageSums<P, true>
{
    using TSum = std::conditional_t<std::is_same_v<P, TBpp64>, unsigned __int128, uint64_t>;
    using C = decltype(P().b);
    uint64_t f = 0, a = 0;
    TSum b = 0, g = 0, r = 0;
    bool common = true;
    C alpha0 = 0;

    void Start(const P& p) { alpha0 = p.a; }
    void Add(const P& p, const TFootprintWeight& w)
    {
        common = common && p.a == alpha0;
        const uint64_t pa = Weighted(p.a, w);
        f += w.f;
        a += pa;
        b += TSum(p.b) * pa;
        g += TSum(p.g) * pa;
        r += TSum(p.r) * pa;
    }
    // Pixels of one border weight wf (the inner pixels of a footprint's first or last row).
    void AddWeighted(const P* p, int64_t n, uint64_t wf)
    {
        uint64_t runA = 0, other = 0;
        TSum runB = 0, runG = 0, runR = 0;
        for (int64_t k = 0; k < n; ++k) {
            other |= uint64_t(p[k].a ^ alpha0);
            const uint64_t pa = Div255Round(p[k].a * wf);
            runA += pa;
            runB += TSum(p[k].b) * pa;
            runG += TSum(p[k].g) * pa;
            runR += TSum(p[k].r) * pa;
        }
        common = common && other == 0;
        f += uint64_t(n) * wf;
        a += runA;
        b += runB;
        g += runG;
        r += runR;
    }
    // Pixels that count in full: no weights to work out. A 64-bit run's sums stay far inside 64 bits
    // (length x 65535^2).
    void AddInner(const P* p, int64_t n)
    {
        // 8-bit channels sum in 32 bits up to 65536 pixels (at most 65536 x 255^2).
        if constexpr (std::is_same_v<P, TBpp32>) {
            for (; n > 65536; p += 65536, n -= 65536)
                AddRun<uint32_t>(p, 65536);
            AddRun<uint32_t>(p, n);
        } else {
            AddRun<uint64_t>(p, n);
        }
    }
    template <class TRun> void AddRun(const P* p, int64_t n)
    {
        // No branch in the loop, so that the compiler can keep it in vector lanes.
        TRun runA = 0, runB = 0, runG = 0, runR = 0, other = 0;
        for (int64_t k = 0; k < n; ++k) {
            const TRun pa = p[k].a;
            other |= pa ^ TRun(alpha0);
            runA += pa;
            runB += TRun(p[k].b) * pa;
            runG += TRun(p[k].g) * pa;
            runR += TRun(p[k].r) * pa;
        }
        common = common && other == 0;
        f += uint64_t(n) * 65025;
        a += uint64_t(runA) * 255;
        b += TSum(runB) * 255;
        g += TSum(runG) * 255;
        r += TSum(runR) * 255;
    }
    P Result() const
    {
        constexpr uint64_t kMax = kChannelMax<P>;
        if (a == 0) return P();
        P out;
        out.b = C(std::min<TSum>(b / a, kMax));
        out.g = C(std::min<TSum>(g / a, kMax));
        out.r = C(std::min<TSum>(r / a, kMax));
        out.a = common ? alpha0 : C(std::min<uint64_t>(a * 255 / f, kMax));
        return out;
    }
};

template <class P> struct TAverageSums<P, false>
{
    uint64_t f = 0, sum = 0;
    bool common = true;
    P v0 = 0;

    void Start(const P& p) { v0 = p; }
    void Add(const P& v, const TFootprintWeight& w)
    {
        common = common && v == v0;
        f += w.f;
        sum += Weighted(v, w);
    }
    void AddWeighted(const P* p, int64_t n, uint64_t wf)
    {
        uint64_t run = 0, other = 0;
        for (int64_t k = 0; k < n; ++k) {
            other |= uint64_t(p[k] ^ v0);
            run += Div255Round(p[k] * wf);
        }
        common = common && other == 0;
        f += uint64_t(n) * wf;
        sum += run;
    }
    void AddInner(const P* p, int64_t n)
    {
        uint64_t run = 0, other = 0;
        for (int64_t k = 0; k < n; ++k) {
            other |= uint64_t(p[k] ^ v0);
            run += p[k];
        }
        common = common && other == 0;
        f += uint64_t(n) * 65025;
        sum += run * 255;
    }
    P Result() const
    {
        if (common) return v0;
        return sum == 0 ? P(0) : P(std::min<uint64_t>(sum * 255 / f, kChannelMax<P>));
    }
};

// One source row y of a footprint, row[k] being pixel base + k: inner rows sum their inner pixels without
// weights, border rows and columns weigh each pixel by its coverage.
template <class P>
void AddFootprintRow(TAverageSums<P>& s, const TSpan& sy, const TSpan& sx, int64_t y, const P* row,
                     int64_t base)
{
    const P* p = row + (sx.first - base);
    const int64_t n = sx.last - sx.first + 1;
    if (y == sy.first) s.Start(p[0]);
    if (n < 3) {
        for (int64_t k = 0; k < n; ++k)
            s.Add(p[k], WeightAt(sy, sx, y, sx.first + k));
        return;
    }
    s.Add(p[0], WeightAt(sy, sx, y, sx.first));
    if (sy.Edge(y))
        s.AddWeighted(p + 1, n - 2, WeightAt(sy, sx, y, sx.first + 1).f);
    else
        s.AddInner(p + 1, n - 2);
    s.Add(p[n - 1], WeightAt(sy, sx, y, sx.last));
}

// The area average of destination pixels dx to dx + n - 1 of row dy, each the same sums as a footprint
// taken alone (integers, so the order of the additions does not matter), but the footprints of a row share
// their source rows: each source row is read once, left to right, instead of in short pieces per destination
// pixel. spans and sums hold n entries.
template <class TImage, class P>
void AverageRow(const TImage* image, int64_t stepX, int64_t stepY, int64_t dx, int64_t dy, int64_t n,
                TSpan* spans, TAverageSums<P>* sums, P* out)
{
    std::fill(out, out + n, P());
    const TSpan sy(dy * stepY, dy * stepY + stepY, HeightOf(image));
    if (sy.Empty()) return;
    const int width = WidthOf(image);
    int64_t lo = 0, hi = -1;
    for (int64_t j = 0; j < n; ++j) {
        const int64_t p0 = (dx + j) * stepX;
        spans[j] = TSpan(p0, p0 + stepX, width);
        sums[j] = TAverageSums<P>();
        if (spans[j].Empty()) continue;
        lo = hi < lo ? spans[j].first : std::min(lo, spans[j].first);
        hi = std::max(hi, spans[j].last);
    }
    if (hi < lo) return;
    std::vector<P> scratch;
    for (int64_t y = sy.first; y <= sy.last; ++y) {
        const P* row = RowSegment(image, y, lo, hi - lo + 1, scratch);
        for (int64_t j = 0; j < n; ++j)
            if (!spans[j].Empty()) AddFootprintRow(sums[j], sy, spans[j], y, row, lo);
    }
    for (int64_t j = 0; j < n; ++j)
        if (!spans[j].Empty()) out[j] = sums[j].Result();
}

template <class TImage> constexpr bool kOneBitSource = std::is_same_v<TSamplerPixelOf<TImage>, TBpp1>;

// Pixel of the image kind a stretch writes: coverage for one-bit sources, the source's own pixel else.
template <class TSrc>
using TStretchPixel = std::conditional_t<kOneBitSource<TSrc>, TBpp8, TSamplerPixelOf<TSrc>>;

template <class TDst, class TSrc>
bool StretchImpl(TDst* dst, const TSrc* src, int x, int y, int w, int h, TStretchType kind,
                 TProgressCallback callback, bool cancellable)
{
    if (!dst || !src || static_cast<const void*>(dst) == static_cast<const void*>(src)) return false;
    const int dw = WidthOf(dst), dh = HeightOf(dst);
    const int sw = WidthOf(src), sh = HeightOf(src);

    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int64_t cols = int64_t(w) - (x < 0 ? -int64_t(x) : 0);
    int64_t rows = int64_t(h) - (y < 0 ? -int64_t(y) : 0);
    cols = std::max<int64_t>(0, std::min<int64_t>(cols, int64_t(dw) - x0));
    rows = std::max<int64_t>(0, std::min<int64_t>(rows, int64_t(dh) - y0));

    const bool hasSource = sw > 0 && sh > 0;
    const double rx = hasSource && dw > 0 ? double(sw) / double(dw) : 0.0;
    const double ry = hasSource && dh > 0 ? double(sh) / double(dh) : 0.0;
    const double cx = hasSource && dw >= 2 ? double(sw - 1) / double(dw - 1) : 0.0;
    const double cy = hasSource && dh >= 2 ? double(sh - 1) / double(dh - 1) : 0.0;
    const bool multiple = hasSource && dw % sw == 0 && dh % sh == 0;
    if (multiple) kind = StretchNearest;
    const bool corner = kind == StretchBilinear || kind == StretchBicubic;
    const int64_t sx = int64_t((corner ? cx : rx) * 65536.0);
    const int64_t sy = int64_t((corner ? cy : ry) * 65536.0);
    const bool known = kOneBitSource<TSrc> || (kind >= StretchNearest && kind <= StretchAverage);
    // Whole multiples repeat each source pixel exactly; the truncated 16.16 step would drift by a pixel
    // on wide images.
    const int64_t kx = multiple ? dw / sw : 0, ky = multiple ? dh / sh : 0;
    auto nearestX = [&](int64_t j) { return multiple ? j / kx : (sx / 2 + j * sx) >> 16; };
    auto nearestY = [&](int64_t i) { return multiple ? i / ky : (i * sy + sy / 2) >> 16; };

    CImageLockPixelGuard<const TSrc> srcLock(src);
    CImageLockPixelGuard<TDst> dstLock(dst);
    TStretchPixel<TSrc> v{};
    // The area average works a destination row at a time.
    constexpr bool kRowAverage = !kOneBitSource<TSrc>;
    const bool byRow = kRowAverage && kind == StretchAverage;
    std::vector<TSpan> spans(byRow ? size_t(cols) : 0);
    std::vector<TAverageSums<TStretchPixel<TSrc>>> sums(spans.size());
    std::vector<TStretchPixel<TSrc>> line(spans.size());
    for (int64_t i = y0; i < y0 + rows; ++i) {
        if constexpr (kRowAverage) {
            if (byRow) {
                AverageRow(src, sx, sy, x0, i, cols, spans.data(), sums.data(), line.data());
                for (int64_t j = 0; j < cols; ++j)
                    dst->PixelSet(int(x0 + j), int(i), line[size_t(j)]);
            }
        }
        for (int64_t j = x0; known && !byRow && j < x0 + cols; ++j) {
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
                    if (!PixelGetAA(src, j * sx, i * sy, v)) continue;
                    break;
                case StretchBicubic:
                    PixelGetBC(src, j * sx, i * sy, v, false);
                    break;
                default:
                    break;
                }
            }
            dst->PixelSet(int(j), int(i), v);
        }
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

template <class TImage>
void PixelGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy,
                     TSamplerPixelOf<TImage>& out)
{
    out = TSamplerPixelOf<TImage>{};
    if (image) RowGetAverage(image, stepX, stepY, dx, dy, 1, &out);
}

template <class TImage>
void RowGetAverage(const TImage* image, int64_t stepX, int64_t stepY, int dx, int dy, int n,
                   TSamplerPixelOf<TImage>* out)
{
    using P = TSamplerPixelOf<TImage>;
    if (!image || !out || n <= 0) return;
    if (n == 1) {
        TSpan span;
        TAverageSums<P> sums;
        AverageRow(image, stepX, stepY, dx, dy, 1, &span, &sums, out);
        return;
    }
    std::vector<TSpan> spans(static_cast<size_t>(n));
    std::vector<TAverageSums<P>> sums(static_cast<size_t>(n));
    AverageRow(image, stepX, stepY, dx, dy, n, spans.data(), sums.data(), out);
}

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
    std::vector<TBpp32> column(size_t(r1 - r0));
    for (int64_t x = c0; x < c1; ++x) {
        for (int64_t r = r0; r < r1; ++r)
            column[size_t(r - r0)] = image->PixelGet(int(x), int(r));
        for (int64_t r = r0; r < r1; ++r) {
            const int64_t s = top + bottom - 1 - r;
            image->PixelSet(int(x), int(r), s >= r0 && s < r1 ? column[size_t(s - r0)] : TBpp32());
        }
        CallbackPercent(callback, int(x - rect.x), rect.width);
    }
}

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
    template void PixelGetAverage<I>(const I*, int64_t, int64_t, int, int, TSamplerPixelOf<I>&);             \
    template void RowGetAverage<I>(const I*, int64_t, int64_t, int, int, int, TSamplerPixelOf<I>*);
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
