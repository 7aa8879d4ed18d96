#include "vesk/raster/polygon_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "vesk/blend/radial_density.h"
#include "vesk/image/image1.h"
#include "vesk/image/image16.h"
#include "vesk/image/image32.h"
#include "vesk/image/image64.h"
#include "vesk/image/image8.h"
#include "vesk/image/tile_image.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

namespace {

inline uint32_t R255(uint64_t v)
{
    return uint32_t((v + ((v + 1) >> 8) + 1) >> 8);
}

struct TCrossing
{
    double x;
    int dir;  // +1 for an edge running toward larger y, -1 otherwise
    int edge; // the edge's index in TActiveEdges
};

// The edges that cross the scan line, kept in the order of their crossings from one scan line to the next.
// Scan lines are asked top down, so an edge joins once, when the scan reaches its top, and leaves for good
// past its bottom; between two scan lines the order changes only where edges cross each other, which an
// insertion sort mends in about as many steps. Sorting every line's crossings afresh cost n log n a line,
// most of the time of a fill of many long edges. A line asked above the last one starts the scan again.
class TActiveEdges
{
public:
    explicit TActiveEdges(const CPolySides* all)
    {
        const int n = all->Num();
        edges.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            CVector2<double>*p1, *p2;
            double unused;
            all->Get(i, &p1, &p2, &unused);
            const double y1 = p1->y, y2 = p2->y;
            if (y1 == y2) continue; // a level edge crosses no scan line
            // As CPolySides::CalcSideInfo and FindIntersection work it out, so the crossings are the same.
            TEdge e;
            e.top = std::min(y1, y2);
            e.bottom = std::max(y1, y2);
            e.slope = (p2->x - p1->x) / (p2->y - p1->y);
            e.x0 = y1 > y2 ? p2->x : p1->x;
            e.dir = y1 < y2 ? 1 : -1;
            edges.push_back(e);
        }
        tops.resize(edges.size());
        for (size_t i = 0; i < tops.size(); ++i)
            tops[i] = int(i);
        std::sort(tops.begin(), tops.end(),
                  [this](int a, int b) { return edges[size_t(a)].top < edges[size_t(b)].top; });
    }

    // The sorted crossings of scan line y (sampled kScanOffset below it, as FindIntersection samples).
    // The buffer grows as needed, so no crossing is ever dropped.
    void Crossings(double y, std::vector<TCrossing>& out)
    {
        const double ys = y + CPolySides::kScanOffset;
        if (ys < line) {
            next = 0;
            active.clear();
        }
        line = ys;
        // The edges still crossing, in the last line's order, then those whose top the scan reached.
        out.clear();
        unplaced.clear();
        for (const int i : active) {
            const TEdge& e = edges[size_t(i)];
            if (e.bottom < ys) continue;
            const double x = (ys - e.top) * e.slope + e.x0;
            if (std::isnan(x))
                unplaced.push_back(i);
            else
                out.push_back({x, e.dir, i});
        }
        const size_t kept = out.size();
        for (; next < tops.size() && edges[size_t(tops[next])].top <= ys; ++next) {
            const TEdge& e = edges[size_t(tops[next])];
            if (e.bottom < ys) continue;
            const double x = (ys - e.top) * e.slope + e.x0;
            if (std::isnan(x))
                unplaced.push_back(tops[next]);
            else
                out.push_back({x, e.dir, tops[next]});
        }
        SortNearlySorted(out.begin(), out.begin() + std::ptrdiff_t(kept));
        if (out.size() > kept) MergeJoined(out, kept);
        // Ties keep the same prefix sums whatever their order, so the order serves both rules.
        active.clear();
        for (const TCrossing& c : out)
            active.push_back(c.edge);
        active.insert(active.end(), unplaced.begin(), unplaced.end());
    }

private:
    struct TEdge
    {
        double top, bottom, slope, x0;
        int dir;
    };

    // An insertion sort while the crossings are nearly in order; past a few moves per element (many edges
    // crossing at one line, as the spokes of a star at its centre) a plain sort takes over.
    static void SortNearlySorted(std::vector<TCrossing>::iterator first,
                                 std::vector<TCrossing>::iterator last)
    {
        const size_t n = size_t(last - first);
        size_t budget = 8 * n + 64;
        for (auto i = first + (n > 0 ? 1 : 0); i < last; ++i) {
            const TCrossing c = *i;
            auto j = i;
            for (; j > first && c.x < (j - 1)->x; --j) {
                *j = *(j - 1);
                if (--budget == 0) {
                    *(j - 1) = c; // the moved element back in place, then the rest sorted whole
                    std::sort(first, last, [](const TCrossing& a, const TCrossing& b) { return a.x < b.x; });
                    return;
                }
            }
            *j = c;
        }
    }

    // The joined crossings out[kept..] sorted and merged into the kept ones before them, from the back.
    void MergeJoined(std::vector<TCrossing>& out, size_t kept)
    {
        joined.assign(out.begin() + std::ptrdiff_t(kept), out.end());
        std::sort(joined.begin(), joined.end(),
                  [](const TCrossing& a, const TCrossing& b) { return a.x < b.x; });
        size_t i = kept, j = joined.size(), k = out.size();
        while (j > 0) {
            if (i > 0 && out[i - 1].x > joined[j - 1].x)
                out[--k] = out[--i];
            else
                out[--k] = joined[--j];
        }
    }

    std::vector<TEdge> edges;
    std::vector<TCrossing> joined; // scratch of MergeJoined
    std::vector<int> tops;         // edge indices by top
    std::vector<int> active;       // the edges crossing the last line, by their crossing
    std::vector<int> unplaced;     // scratch: active edges without a usable crossing on this line
    size_t next = 0;               // the first of tops not joined yet
    double line = -HUGE_VAL;
};

// The crossings a fill works out, counted so that its poll is asked after every kPollWork of them.
class TFillPoll
{
public:
    TFillPoll(const CPolygonInfo* info, int firstRow, int lastRow)
        : poll(info->poll), context(info->pollContext), first(firstRow),
          rows(std::max(1.0, double(lastRow) - double(firstRow) + 1.0))
    {
    }

    // After the crossings of one scan line in row y; false when the poll asked the fill to stop.
    bool Line(size_t crossings, int y)
    {
        if (!poll) return true;
        work += uint64_t(crossings) + 1;
        if (work < CPolygonInfo::kPollWork) return true;
        work = 0;
        return poll(context, std::clamp((double(y) - first) / rows, 0.0, 1.0));
    }

private:
    bool (*poll)(void*, double);
    void* context;
    double first, rows;
    uint64_t work = 0;
};

// Rows outside the image write nothing; bounding the loop keeps bad row numbers cheap and safe.
inline void BoundRows(int height, int& firstRow, int& lastRow)
{
    firstRow = std::max(firstRow, -1);
    lastRow = std::min(lastRow, height);
}

// What the scan-line loops need of a target: its size, whole spans, and the three pixel writes, each
// taking an alpha on the target's scale (0..255, or 0..65535 when kWide).
template <class TImage, class TPix> struct TPlainTarget
{
    using TImageType = TImage;
    using TPixel = TPix;
    using TOpacity = uint8_t;
    static constexpr bool kWide = false;
    static constexpr bool kRows = false; // pixel by pixel: a texture may be the target itself

    TImage* image;

    int Width() const { return image->Width(); }
    int Height() const { return image->Height(); }
    void Span(int a, int b, int y, TPix c, TOpacity o) const { image->DrawXLine(a, b, y, c, o); }
    void SpanAA(double l, double r, int y, TPix c, TOpacity o) const { image->DrawXLineAA(l, r, y, c, o); }
    void Mix(int x, int y, TPix c, TOpacity a) const { image->PixelSetMix(x, y, c, a); }
    void Above(int x, int y, TPix c, TOpacity a) const { image->PixelSetAbove(x, y, c, a); }
    void DA(int x, int y, TPix c, TOpacity a) const { image->PixelSetDA(x, y, c, a); }
};

// Spans are composited in the row cache; pixels go through the setters that leave an absent tile alone
// when the write would not change it.
template <class T> struct TTileTarget
{
    using TImageType = CImageTile<T, 128>;
    using TPixel = typename TImageType::P;
    using TOpacity = typename TImageType::TOpacity;
    static constexpr bool kWide = sizeof(TOpacity) == 2; // 16-bit opacities: the 16- and 64-bit tiles
    static constexpr bool kRows = true;

    TImageType* image;

    int Width() const { return image->width; }
    int Height() const { return image->height; }
    void Span(int a, int b, int y, TPixel c, TOpacity o) const { image->FillSpan(a, b, y, c, o); }
    void SpanAA(double l, double r, int y, TPixel c, TOpacity o) const { image->FillSpanAA(y, c, o, l, r); }
    // A zero alpha mixes nothing in (and must not let the alpha drift by rounding). An absent tile is made
    // present only when mixing would change its uniform value.
    void Mix(int x, int y, TPixel c, TOpacity a) const
    {
        if (a == 0 || unsigned(x) >= unsigned(image->width) || unsigned(y) >= unsigned(image->height)) return;
        constexpr int K = TImageType::kTile;
        const int col = x / K, row = y / K;
        if (!image->InGrid(col, row)) return;
        TPixel u{};
        T* tile = nullptr;
        if (std::as_const(*image).GetTile(col, row, &u)) {
            tile = image->GetTile(col, row, nullptr); // the writing form advances the tile's count
        } else {
            T& probe = tile_detail::ProbeImage<T>();
            CImageLockPixelGuard<T> lock(&probe);
            probe.PixelSetNC(0, 0, u);
            probe.PixelSetMix(0, 0, c, a);
            if (tile_detail::SameValue(probe.PixelGet(0, 0), u)) return;
            tile = image->AllocTileNC(col, row);
            if (!tile) return;
        }
        tile->PixelSetMix(x % K, y % K, c, a);
    }
    // A zero alpha changes nothing visible; skipping it keeps the columns just past a polygon's edge from
    // creating tiles that would only hold the colour under zero alpha.
    void Above(int x, int y, TPixel c, TOpacity a) const
    {
        if (a != 0) image->PixelSetAbove(x, y, c, a);
    }
    void DA(int x, int y, TPixel c, TOpacity a) const
    {
        if (a != 0) image->PixelSetDA(x, y, c, a);
    }

    // Columns lo..hi of row y at the alphas alpha[0..hi - lo], as Above (kAbove) or DA writes pixel by
    // pixel would leave them, counts included, but with each tile looked up once per run of the row.
    template <bool kAbove> void Row(int lo, int hi, int y, TPixel c, const TOpacity* alpha) const
    {
        constexpr int K = TImageType::kTile;
        TImageType& im = *image;
        if (unsigned(y) >= unsigned(im.height) || !im.tiles) return;
        const int first = std::max(lo, 0), last = std::min(hi, im.width - 1);
        const int r = y / K, ty = y % K;
        for (int x0 = first; x0 <= last;) {
            const int col = x0 / K, x1 = std::min(last, col * K + K - 1);
            const int i = r * im.cols + col;
            const TOpacity* a = alpha + (x0 - lo);
            const int n = x1 - x0 + 1, tx = x0 % K;
            x0 = x1 + 1;
            T* tile = im.tiles[i];
            int k = 0;
            if (!tile && !(tile = FirstChange<kAbove>(col, r, i, c, a, n, k))) continue;
            im.editCounts[size_t(i)] += Write<kAbove>(tile, tx + k, ty, c, a + k, n - k);
        }
    }

private:
    template <bool kAbove> static void Op(T* tile, int x, int y, TPixel c, TOpacity a)
    {
        if constexpr (kAbove)
            tile->PixelSetAbove(x, y, c, a);
        else
            tile->PixelSetDA(x, y, c, a);
    }

    // An absent tile: the first of its n columns whose write would change its uniform value gets the
    // tile allocated (k is left on it), as the single-pixel setters would; null when none does.
    template <bool kAbove>
    T* FirstChange(int col, int r, int i, TPixel c, const TOpacity* a, int n, int& k) const
    {
        const TPixel u = image->tileColors[i];
        if (kAbove ? tile_detail::AboveValue(u, c) : tile_detail::SameValue(u, c)) return nullptr;
        TOpacity tested = 0;
        bool changes = false;
        for (; k < n; ++k) {
            if (a[k] == 0) continue;
            if (a[k] != tested) {
                tested = a[k];
                T& probe = tile_detail::ProbeImage<T>();
                CImageLockPixelGuard<T> lock(&probe);
                const TPixel v = tile_detail::Normalized(u);
                probe.PixelSetNC(0, 0, v);
                Op<kAbove>(&probe, 0, 0, c, tested);
                changes = !(tile_detail::Normalized(probe.PixelGet(0, 0)) == v);
            }
            if (!changes) continue;
            if (T* tile = image->AllocTileNC(col, r)) return tile;
        }
        return nullptr;
    }

    // Writes the n columns from tile column tx on and returns how many were written. On 32-bit tiles the
    // columns that repeat a blended column's pixel and alpha take its result: the blend is a function of
    // the two alone, and inside a shape over a flat background almost every column repeats.
    template <bool kAbove> static uint64_t Write(T* tile, int tx, int ty, TPixel c, const TOpacity* a, int n)
    {
        uint64_t written = 0;
        if constexpr (std::is_same_v<T, CImage32>) {
            TBpp32* p = tile->PixelAddressNC(tx, ty);
            for (int k = 0; k < n;) {
                const TOpacity ak = a[k];
                if (ak == 0) {
                    ++k;
                    continue;
                }
                const uint32_t in = p[k].Word();
                Op<kAbove>(tile, tx + k, ty, c, ak);
                const TBpp32 out = p[k];
                int e = k + 1;
                while (e < n && a[e] == ak && p[e].Word() == in)
                    p[e++] = out;
                written += uint64_t(e - k);
                k = e;
            }
        } else {
            for (int k = 0; k < n; ++k) {
                if (a[k] == 0) continue;
                ++written;
                Op<kAbove>(tile, tx + k, ty, c, a[k]);
            }
        }
        return written;
    }
};

// A fast span: clamped to the image, then drawn with partial ends or with its ends rounded to whole
// pixels (a span inside one pixel still fills that pixel).
template <class TTarget>
void FastSpan(const TTarget& t, bool aa, double l, double r, int y, typename TTarget::TPixel c,
              typename TTarget::TOpacity o)
{
    l = std::max(l, 0.0);
    r = std::min(r, double(t.Width()));
    if (aa) {
        t.SpanAA(l, r, y, c, o);
        return;
    }
    const int a = int(l + 0.5), b = int(r + 0.5);
    t.Span(a, a == b ? a : b - 1, y, c, o);
}

template <class TTarget>
bool FastFill(const CPolygonInfo* info, const TTarget& t, const CPolySides* edges, typename TTarget::TPixel c,
              typename TTarget::TOpacity o, int firstRow, int lastRow, bool nonZero)
{
    if (!info || !t.image || !edges) return false;
    if (info->fill != 1) return true;
    CImageLockPixelGuard<typename TTarget::TImageType> guard(t.image);
    const double width = t.Width();
    const bool aa = info->aa != 0;
    BoundRows(t.Height(), firstRow, lastRow);
    try {
        TActiveEdges band(edges);
        TFillPoll poll(info, firstRow, lastRow);
        std::vector<TCrossing> xs;
        for (int y = firstRow; y <= lastRow; ++y) {
            band.Crossings(y, xs);
            if (!poll.Line(xs.size(), y)) return false;
            const size_t n = xs.size();
            if (!nonZero) {
                if (n < 2 || n % 2 != 0) continue;
                for (size_t i = 0; i + 1 < n; i += 2) {
                    const double l = xs[i].x, r = xs[i + 1].x;
                    if (r < 0 || l >= width || l == r) continue;
                    FastSpan(t, aa, l, r, y, c, o);
                }
                continue;
            }
            // Spans of one region that meet end to end are drawn as one, so their common pixel is
            // composited once: no seam and no double coverage at any opacity.
            bool pending = false;
            double pl = 0, pr = 0;
            int winding = 0;
            for (size_t k = 1; k < n; ++k) {
                winding += xs[k - 1].dir;
                const double l = xs[k - 1].x, r = xs[k].x;
                if (r < 0 || l >= width || l == r || winding == 0) continue;
                if (pending && l == pr) {
                    pr = r;
                    continue;
                }
                if (pending) FastSpan(t, aa, pl, pr, y, c, o);
                pending = true;
                pl = l;
                pr = r;
            }
            if (pending) FastSpan(t, aa, pl, pr, y, c, o);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Paints one pair into a coverage row of width w (locked by the caller) and widens the painted column range
// [lo, hi]: full coverage between partly covered ends, or whole pixels.
void PaintCoverage(TBpp8* row, int w, bool aa, double l, double r, int& lo, int& hi)
{
    CBltInfo<TBpp8> info;
    info.type = kBltNormal;
    info.opacity = 255;
    info.color = 255;
    if (aa) {
        FillAA(&info, row, w, l, r);
        lo = std::min(lo, int(std::max(0.0, l)));
        hi = std::max(hi, int(std::min(r, double(w - 1))));
        return;
    }
    // Far ends are pulled in to where they still round outside the image, so the conversions stay in range.
    l = std::max(l, -2.0);
    r = std::min(r, double(w) + 2.0);
    const int a = int(l + 0.5), b = int(r + 0.5);
    const int e = a == b ? a : b - 1;
    const int first = std::max(std::min(a, e), 0), last = std::min(std::max(a, e), w - 1);
    if (last < first) return;
    Fill(&info, row, first, last - first + 1);
    lo = std::min(lo, std::max(a, 0));
    hi = std::max(hi, std::min(e, w - 1));
}

// Scaling of an alpha by 8-bit factors. On the 8-bit scale the engine's rounded division by 255; on the
// 16-bit scale of 64-bit targets a division rounded to nearest, so that full coverage at full opacity
// gives 65535 rather than 65534.
template <bool kWide> struct TAlphaScale
{
    static constexpr uint32_t kMax = kWide ? 65535 : 255;
    static uint64_t Div(uint64_t v)
    {
        if constexpr (kWide)
            return (v + 127) / 255;
        else
            return (v + ((v + 1) >> 8) + 1) >> 8;
    }
};

// The alpha of one resolved column: the mean coverage J (0..255) scaled by the opacity and the per-pixel
// modifiers, in that order.
template <bool kWide>
uint32_t ColumnAlpha(const CPolygonInfo* info, uint32_t J, uint32_t o, int x, int y, uint32_t strength)
{
    using A = TAlphaScale<kWide>;
    if (o != 255) J = uint32_t(std::min<uint64_t>(A::Div(uint64_t(J) * o), A::kMax));
    if (const CAirBrushTable* density = info->density) {
        const int64_t dx = int64_t(x) - density->intCenterX;
        const int64_t dy = int64_t(y) - density->intCenterY;
        const int64_t d2 = dx * dx + dy * dy;
        if (d2 >= density->squaredRadius) {
            J = 0;
        } else {
            const uint64_t v = density->values[4 * d2 / density->intRadius];
            J = uint32_t(std::min<uint64_t>(A::kMax, A::Div(J * v)));
        }
    }
    if (const CImage8* tex = info->texture) {
        const uint32_t t = tex->PixelGetLoop(x + info->textureX, y + info->textureY);
        const uint32_t M = uint32_t(A::Div(uint64_t(J) * t));
        switch (info->textureMode) {
        case 2:
            J = strength == 255 ? M : uint32_t(A::Div(uint64_t(M) * strength));
            break;
        case 1: {
            uint32_t u = 255 - t;
            if (strength != 255) u = R255(uint64_t(u) * strength);
            if (kWide) u *= 257;
            J = J > u ? J - u : 0;
            break;
        }
        case 0:
            J = uint32_t(A::Div(uint64_t(M) * strength + uint64_t(J) * (255 - strength)));
            break;
        default:
            break;
        }
    }
    // On the 16-bit scale the threshold is 128 widened like every 8-bit value.
    if (info->binarise) J = J >= (kWide ? 128u * 257u : 128u) ? A::kMax : 0;
    if (const CImageTile<CImage8, 128>* mask = info->mask) {
        const int mx = x + info->maskX, my = y + info->maskY;
        if (unsigned(mx) >= unsigned(mask->width) || unsigned(my) >= unsigned(mask->height)) {
            J = 0;
        } else {
            const uint32_t m = mask->PixelGet(mx, my);
            if (m != 255) J = uint32_t(A::Div(uint64_t(J) * m));
        }
    }
    return std::min(J, A::kMax);
}

// a[i] = alphaOf[sum[i] / S] with the sub-row count a constant, so that the division becomes a multiply.
// The table holds the opacity step of ColumnAlpha; on the 8-bit scale (where the table is not filled) that
// step is computed in the loop instead, which vectorises where a table look-up does not.
template <int S, class TOpacity>
void MeanAlphas(const uint16_t* sum, int n, const TOpacity* alphaOf, uint32_t o, TOpacity* a)
{
    if constexpr (sizeof(TOpacity) == 1) {
        if (o == 255) {
            for (int i = 0; i < n; ++i)
                a[i] = TOpacity(sum[i] / S);
        } else {
            // Every term stays below 2^16 (255 x 255 + 254 + 1 at most), so 16-bit lanes serve.
            const uint16_t o16 = uint16_t(o);
            for (int i = 0; i < n; ++i) {
                const uint16_t v = uint16_t(uint16_t(sum[i] / S) * o16);
                a[i] = TOpacity(uint16_t(v + uint16_t(uint16_t(v + 1) >> 8) + 1) >> 8);
            }
        }
    } else {
        for (int i = 0; i < n; ++i)
            a[i] = alphaOf[sum[i] / S];
    }
}
template <class TOpacity>
void MeanAlphas(int S, const uint16_t* sum, int n, const TOpacity* alphaOf, uint32_t o, TOpacity* a)
{
    switch (S) {
    case 1:
        return MeanAlphas<1>(sum, n, alphaOf, o, a);
    case 4:
        return MeanAlphas<4>(sum, n, alphaOf, o, a);
    case 8:
        return MeanAlphas<8>(sum, n, alphaOf, o, a);
    case 12:
        return MeanAlphas<12>(sum, n, alphaOf, o, a);
    default:
        return MeanAlphas<16>(sum, n, alphaOf, o, a);
    }
}

template <class TTarget>
bool OversampledFill(const CPolygonInfo* info, const TTarget& t, const CPolySides* edges,
                     typename TTarget::TPixel c, typename TTarget::TOpacity o, int firstRow, int lastRow,
                     bool nonZero)
{
    using TOpacity = typename TTarget::TOpacity;
    if (!info || !t.image || !edges) return false;
    const CAirBrushTable* density = info->density;
    if (density && (!density->values || density->intRadius <= 0)) return false;
    const int S = info->osaa ? 4 * std::clamp(info->osaaMag, 1, 4) : 1;
    const int width = t.Width();
    CImage8 cov;
    if (!cov.Resize(width, S) || cov.Width() != width || cov.Height() != S) return false;
    cov.Fill(TBpp8(0));

    CImageLockPixelGuard<typename TTarget::TImageType> guard(t.image);
    CImageLockPixelGuard<CImage8> covGuard(&cov);
    CImageLockPixelGuard<const CImageTile<CImage8, 128>> maskGuard(info->mask);
    CImageLockPixelGuard<const CImage8> textureGuard(info->texture);
    if (!cov.HasPixels()) return false;
    TBpp8* covRows[16];
    for (int k = 0; k < S; ++k)
        covRows[k] = cov.PixelAddress(0, k);

    const bool aa = info->aa != 0;
    const uint32_t strength = uint32_t(std::clamp(info->textureStrength, 0, 255));
    BoundRows(t.Height(), firstRow, lastRow);
    try {
        TActiveEdges band(edges);
        TFillPoll poll(info, firstRow, lastRow);
        std::vector<TCrossing> xs;
        // Scratch rows, written before they are read (left uninitialised: fills into wide band images are
        // many and short).
        const std::unique_ptr<uint16_t[]> sums(new uint16_t[static_cast<size_t>(width)]);
        // Tile targets take whole rows of alphas, unless the mask read for the alphas is the target.
        const bool rows = TTarget::kRows && info->mix != 1 &&
                          static_cast<const void*>(info->mask) != static_cast<const void*>(t.image);
        const std::unique_ptr<TOpacity[]> alphas(new TOpacity[rows ? static_cast<size_t>(width) : 0]);
        // Without per-pixel modifiers a column's alpha depends on its mean coverage alone: ColumnAlpha's
        // opacity step, on the 16-bit scale tabled once per fill.
        const bool bare = rows && !info->density && !info->texture && !info->binarise && !info->mask;
        TOpacity alphaOf[256] = {};
        if (TTarget::kWide && bare) {
            using A = TAlphaScale<TTarget::kWide>;
            for (uint32_t J = 0; J < 256; ++J)
                alphaOf[J] = TOpacity(o == 255 ? J : std::min<uint64_t>(A::Div(uint64_t(J) * o), A::kMax));
        }
        for (int y = firstRow; y <= lastRow; ++y) {
            int lo = INT_MAX, hi = -1;
            for (int k = 0; k < S; ++k) {
                band.Crossings(y + (k + 0.5) / S, xs);
                if (!poll.Line(xs.size(), y)) return false;
                if (info->fill != 1) continue;
                const size_t n = xs.size();
                if (!nonZero) {
                    for (size_t i = 0; i + 1 < n; i += 2) {
                        const double l = xs[i].x, r = xs[i + 1].x;
                        if (r < 0 || l >= width || l == r) continue;
                        PaintCoverage(covRows[k], width, aa, l, r, lo, hi);
                    }
                    continue;
                }
                // The coverage image saturates at 255, so abutting pairs of one region overlapping on a
                // pixel cover it fully without counting it twice.
                double last = -999.9;
                int winding = 0;
                for (size_t j = 1; j < n; ++j) {
                    winding += xs[j - 1].dir;
                    double l = xs[j - 1].x;
                    const double r = xs[j].x;
                    if (r < 0 || l >= width || l == r || winding == 0) continue;
                    if (l == last) l = std::trunc(l);
                    PaintCoverage(covRows[k], width, aa, l, r, lo, hi);
                    last = r;
                }
            }
            if (info->fill == 0 || lo > hi) continue;
            lo = std::max(lo, 0);
            hi = std::min(hi, width - 1);
            // The sub-rows summed a row at a time (at most 16 x 255 per column) and cleared for the next row.
            uint16_t* sum = sums.get() + lo;
            const int n = hi - lo + 1;
            std::fill(sum, sum + n, uint16_t(0));
            for (int k = 0; k < S; ++k) {
                TBpp8* sub = covRows[k] + lo;
                for (int i = 0; i < n; ++i)
                    sum[i] = uint16_t(sum[i] + sub[i]);
                std::fill(sub, sub + n, TBpp8(0));
            }
            if (rows) {
                if (unsigned(y) >= unsigned(t.Height())) continue; // the rows just outside take no writes
                TOpacity* a = alphas.get();
                if (bare) {
                    MeanAlphas(S, sum, n, alphaOf, o, a);
                } else {
                    for (int x = lo; x <= hi; ++x)
                        a[x - lo] = TOpacity(
                            ColumnAlpha<TTarget::kWide>(info, sum[x - lo] / uint32_t(S), o, x, y, strength));
                }
                if constexpr (TTarget::kRows) {
                    if (info->keepLarger == 1)
                        t.template Row<true>(lo, hi, y, c, a);
                    else
                        t.template Row<false>(lo, hi, y, c, a);
                }
                continue;
            }
            for (int x = lo; x <= hi; ++x) {
                const uint32_t J = sum[x - lo] / uint32_t(S);
                const TOpacity a = TOpacity(ColumnAlpha<TTarget::kWide>(info, J, o, x, y, strength));
                if (info->mix == 1)
                    t.Mix(x, y, c, a);
                else if (info->keepLarger == 1)
                    t.Above(x, y, c, a);
                else
                    t.DA(x, y, c, a);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <class TTarget>
bool Dispatch(CPolygonInfo* info, const TTarget& t, CPolySides* edges, typename TTarget::TPixel c,
              typename TTarget::TOpacity o, int firstRow, int lastRow)
{
    const bool nonZero = info->rule == 1;
    if (info->CanFillFast()) return FastFill(info, t, edges, c, o, firstRow, lastRow, nonZero);
    return OversampledFill(info, t, edges, c, o, firstRow, lastRow, nonZero);
}

bool Finite(const std::vector<CVector2<double>>& points)
{
    for (const CVector2<double>& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
    return true;
}

// Row of a point: truncated toward zero, bounded so that the conversion is defined.
inline int RowOf(double y)
{
    return int(std::clamp(y, -1e9, 1e9));
}

// The edges of one closed list, leaving out those wholly above or wholly below the image.
bool AddEdges(CPolySides& sides, const std::vector<CVector2<double>>& points, int height)
{
    auto* p = const_cast<CVector2<double>*>(points.data()); // the edge list only reads the points
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        CVector2<double>* a = p + i;
        CVector2<double>* b = p + (i + 1) % n;
        if (a->y < 0 && b->y < 0) continue;
        if (a->y > height && b->y > height) continue;
        if (!sides.Add(a, b)) return false;
    }
    return true;
}

template <class TTarget>
bool FillPolygonT(CPolygonInfo* info, const TTarget& t, const std::vector<CVector2<double>>& points,
                  typename TTarget::TPixel c, typename TTarget::TOpacity o)
{
    if (!info || !t.image || points.size() < 3 || !Finite(points)) return false;
    const int height = t.Height();
    int ymin = INT_MAX, ymax = INT_MIN;
    for (const CVector2<double>& p : points) {
        ymin = std::min(ymin, RowOf(p.y));
        ymax = std::max(ymax, RowOf(p.y));
    }
    CPolySides sides;
    if (!AddEdges(sides, points, height)) return false;
    ymin = std::max(ymin, 0);
    if (ymin >= height || ymax < 0) return false;
    ymax = std::min(ymax, height - 1);
    return Dispatch(info, t, &sides, c, o, ymin - 1, ymax + 1);
}

template <class TTarget>
bool FillPolygonsT(CPolygonInfo* info, const TTarget& t,
                   const std::vector<std::vector<CVector2<double>>>& lists, typename TTarget::TPixel c,
                   typename TTarget::TOpacity o)
{
    if (!info || !t.image) return false;
    for (const auto& list : lists)
        if (list.size() >= 3 && !Finite(list)) return false;
    const int height = t.Height();
    int ymin = 0, ymax = 0;
    if (!lists.empty() && lists[0].size() >= 3) ymin = ymax = RowOf(lists[0][0].y);
    CPolySides sides;
    for (const auto& list : lists) {
        if (list.size() < 3) continue;
        for (const CVector2<double>& p : list) {
            ymin = std::min(ymin, RowOf(p.y));
            ymax = std::max(ymax, RowOf(p.y));
        }
        ymin = std::max(ymin, 0);
        if (ymin >= height || ymax < 0) continue;
        ymax = std::min(ymax, height - 1);
        if (!AddEdges(sides, list, height)) return false;
    }
    return Dispatch(info, t, &sides, c, o, ymin - 1, ymax + 1);
}

template <class TImage, class TPix> TPlainTarget<TImage, TPix> Plain(TImage* image, TPix)
{
    return {image};
}

template <class T> TTileTarget<T> Tiled(CImageTile<T, 128>* image)
{
    return {image};
}

} // namespace

// The entry points of one depth: thin names for the shared fills on a plain or a tile target.
#define VESK_POLYGON_PLAIN_FILLS(n, P, I)                                                                    \
    bool FillPolygon(CPolygonInfo* info, I* image, const std::vector<CVector2<double>>& points, P c,         \
                     TPixelTraits<P>::TOpacity opacity)                                                      \
    {                                                                                                        \
        return FillPolygonT(info, Plain(image, c), points, c, opacity);                                      \
    }                                                                                                        \
    bool FillPolygons(CPolygonInfo* info, I* image, const std::vector<std::vector<CVector2<double>>>& lists, \
                      P c, TPixelTraits<P>::TOpacity opacity)                                                \
    {                                                                                                        \
        return FillPolygonsT(info, Plain(image, c), lists, c, opacity);                                      \
    }                                                                                                        \
    bool FillPolygonEvenOddFast(CPolygonInfo* info, I* image, CPolySides* edges, P c,                        \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow)                \
    {                                                                                                        \
        return FastFill(info, Plain(image, c), edges, c, opacity, firstRow, lastRow, false);                 \
    }                                                                                                        \
    bool FillPolygonEvenOdd(CPolygonInfo* info, I* image, CPolySides* edges, P c,                            \
                            TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow)                    \
    {                                                                                                        \
        return OversampledFill(info, Plain(image, c), edges, c, opacity, firstRow, lastRow, false);          \
    }                                                                                                        \
    bool FillPolygonNonZeroFast(CPolygonInfo* info, I* image, CPolySides* edges, P c,                        \
                                TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow)                \
    {                                                                                                        \
        return FastFill(info, Plain(image, c), edges, c, opacity, firstRow, lastRow, true);                  \
    }                                                                                                        \
    bool FillPolygonNonZero(CPolygonInfo* info, I* image, CPolySides* edges, P c,                            \
                            TPixelTraits<P>::TOpacity opacity, int firstRow, int lastRow)                    \
    {                                                                                                        \
        return OversampledFill(info, Plain(image, c), edges, c, opacity, firstRow, lastRow, true);           \
    }
VESK_POLYGON_PLAIN_DEPTHS(VESK_POLYGON_PLAIN_FILLS)
#undef VESK_POLYGON_PLAIN_FILLS

#define VESK_POLYGON_TILE_FILLS(n, TPixel, TImage)                                                           \
    bool FillPolygonTile(CPolygonInfo* info, CImageTile<TImage, 128>* image,                                 \
                         const std::vector<CVector2<double>>& points, TPixel c,                              \
                         TPixelTraits<TPixel>::TOpacity opacity)                                             \
    {                                                                                                        \
        return FillPolygonT(info, Tiled(image), points, c, opacity);                                         \
    }                                                                                                        \
    bool FillPolygonsTile(CPolygonInfo* info, CImageTile<TImage, 128>* image,                                \
                          const std::vector<std::vector<CVector2<double>>>& lists, TPixel c,                 \
                          TPixelTraits<TPixel>::TOpacity opacity)                                            \
    {                                                                                                        \
        return FillPolygonsT(info, Tiled(image), lists, c, opacity);                                         \
    }                                                                                                        \
    bool FillPolygonEvenOddFastTile(CPolygonInfo* info, CImageTile<TImage, 128>* image, CPolySides* edges,   \
                                    TPixel c, TPixelTraits<TPixel>::TOpacity opacity, int firstRow,          \
                                    int lastRow)                                                             \
    {                                                                                                        \
        return FastFill(info, Tiled(image), edges, c, opacity, firstRow, lastRow, false);                    \
    }                                                                                                        \
    bool FillPolygonEvenOddTile(CPolygonInfo* info, CImageTile<TImage, 128>* image, CPolySides* edges,       \
                                TPixel c, TPixelTraits<TPixel>::TOpacity opacity, int firstRow, int lastRow) \
    {                                                                                                        \
        return OversampledFill(info, Tiled(image), edges, c, opacity, firstRow, lastRow, false);             \
    }                                                                                                        \
    bool FillPolygonNonZeroFastTile(CPolygonInfo* info, CImageTile<TImage, 128>* image, CPolySides* edges,   \
                                    TPixel c, TPixelTraits<TPixel>::TOpacity opacity, int firstRow,          \
                                    int lastRow)                                                             \
    {                                                                                                        \
        return FastFill(info, Tiled(image), edges, c, opacity, firstRow, lastRow, true);                     \
    }                                                                                                        \
    bool FillPolygonNonZeroTile(CPolygonInfo* info, CImageTile<TImage, 128>* image, CPolySides* edges,       \
                                TPixel c, TPixelTraits<TPixel>::TOpacity opacity, int firstRow, int lastRow) \
    {                                                                                                        \
        return OversampledFill(info, Tiled(image), edges, c, opacity, firstRow, lastRow, true);              \
    }
VESK_POLYGON_TILE_DEPTHS(VESK_POLYGON_TILE_FILLS)
#undef VESK_POLYGON_TILE_FILLS

} // namespace vesk
