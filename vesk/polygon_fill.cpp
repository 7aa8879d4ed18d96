/*
 * Fills polygons row by row into 32-bit and 8-bit images. The point-list entries check the points,
 * build one edge list and a row range, and let Dispatch choose between two fillers; other entries
 * take a ready edge list and name the filler and rule themselves. Both fillers get sorted edge
 * crossings from TBand, which must see the rows in ascending order without gaps. The fast one
 * draws spans straight into the image, while the oversampled one collects coverage from sub-rows
 * and then applies opacity, density, texture, threshold and mask to each pixel. Running out of
 * memory while filling returns false and leaves the rows drawn so far.
 */
#include "vesk/polygon_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "vesk/image32.h"
#include "vesk/image8.h"
#include "vesk/image_memory.h"
#include "vesk/radial_density.h"
#include "vesk/tile_image.h"

namespace vesk {

namespace {

// Rows served by one band. It is both the rebuild interval and the height requested from
// AddInside, so the two must stay equal or some rows would be missing edges.
constexpr int kBandRows = 16;

// Divides a product of two bytes by 255, rounding down, without a division: 255 x 255 gives 255,
// and 200 x 128 = 25600 gives 100.
inline uint32_t R255(uint64_t v)
{
    return uint32_t((v + ((v + 1) >> 8) + 1) >> 8);
}

// One place where a scan line meets an edge. Summing dir from left to right gives the winding
// number used by the non-zero rule.
struct TCrossing
{
    double x;
    int dir; // +1 for an edge running toward larger y, -1 otherwise
};

// The edges near the current band of rows, rebuilt on the first row and every 16 rows.
class TBand
{
public:
    // Keeps only the pointer, so the full edge list must outlive the band.
    explicit TBand(const CPolySides* all) : all(all) {}
    void Update(int row)
    {
        // Starting at row 37, the band is built at 37 and again at 48 and 64. A caller that
        // skipped a multiple of 16 would go on using the old edges.
        if (!first && row % kBandRows != 0) return;
        first = false;
        band.Clear();
        all->AddInside(band, row, kBandRows);
        // Runs once the band holds all its edges; Crossings queries them only after this.
        band.CalcSideInfo();
    }
    // The sorted crossings of scan line y. The buffer grows as needed, so no crossing is ever dropped.
    void Crossings(double y, std::vector<TCrossing>& out) const
    {
        out.clear();
        bool xLong = false;
        // A crossing whose x is NaN is dropped, because NaN would break the strict ordering that
        // std::sort relies on.
        for (int i = 0, n = band.Num(); i < n; ++i) {
            double x;
            if (band.FindIntersection(i, y, &x, xLong) && !std::isnan(x))
                out.push_back({x, band.Upper(i) ? 1 : -1});
        }
        // Ties keep the same prefix sums whatever their order, so a plain sort serves both rules.
        std::sort(out.begin(), out.end(), [](const TCrossing& a, const TCrossing& b) { return a.x < b.x; });
    }

private:
    const CPolySides* all;
    CPolySides band;
    bool first = true;
};

// Rows outside the image write nothing; bounding the loop keeps bad row numbers cheap and safe.
inline void BoundRows(int height, int& firstRow, int& lastRow)
{
    // One row beyond each end of the image is let through, matching the margin the point-list
    // entries add. For a height of 40, rows -1000 to 1000 become -1 to 40.
    firstRow = std::max(firstRow, -1);
    lastRow = std::min(lastRow, height);
}

// A fast span: clamped to the image, then drawn with partial ends or with its ends rounded to whole
// pixels (a span inside one pixel still fills that pixel).
template <class TImage, class TPix>
void FastSpan(TImage* image, bool aa, double l, double r, int y, TPix c, uint8_t o)
{
    // Callers have already dropped spans that end left of column 0 or start at or beyond the
    // width.
    l = std::max(l, 0.0);
    r = std::min(r, double(image->Width()));
    if (aa) {
        image->DrawXLineAA(l, r, y, c, o);
        return;
    }
    // Without antialiasing, 2.3 to 5.6 rounds to a = 2 and b = 6 and draws columns 2 to 5; 3.1 to
    // 3.4 rounds to 3 twice and draws column 3 alone.
    const int a = int(l + 0.5), b = int(r + 0.5);
    image->DrawXLine(a, a == b ? a : b - 1, y, c, o);
}

// Reads only fill and aa from info, so density, texture, mask, threshold and blending choices have
// no effect on this path.
template <class TImage, class TPix>
bool FastFill(const CPolygonInfo* info, TImage* image, const CPolySides* edges, TPix c, uint8_t o,
              int firstRow, int lastRow, bool nonZero)
{
    if (!info || !image || !edges) return false;
    // Having nothing to fill counts as success, unlike a missing argument.
    if (info->fill != 1) return true;
    CImageLockPixelGuard<TImage> guard(image);
    const double width = image->Width();
    const bool aa = info->aa != 0;
    BoundRows(image->Height(), firstRow, lastRow);
    try {
        TBand band(edges);
        std::vector<TCrossing> xs;
        for (int y = firstRow; y <= lastRow; ++y) {
            band.Update(y);
            band.Crossings(y, xs);
            const size_t n = xs.size();
            if (!nonZero) {
                // Even-odd filling needs crossings in pairs. With an odd count it is unknown which
                // one lacks a partner, so the whole row is left out rather than filled on the
                // wrong side.
                if (n < 2 || n % 2 != 0) continue;
                for (size_t i = 0; i + 1 < n; i += 2) {
                    const double l = xs[i].x, r = xs[i + 1].x;
                    if (r < 0 || l >= width || l == r) continue;
                    FastSpan(image, aa, l, r, y, c, o);
                }
                continue;
            }
            // Spans of one region that meet end to end are drawn as one, so their common pixel is
            // composited once: no seam and no double coverage at any opacity.
            bool pending = false;
            double pl = 0, pr = 0;
            int winding = 0;
            for (size_t k = 1; k < n; ++k) {
                // After adding crossing k - 1, winding holds for the gap up to crossing k.
                // Directions +1, +1, -1, -1 at x = 2, 4, 6, 8 give 1, 2, 1, so 2 to 8 is filled as
                // one span, where even-odd would leave 4 to 6 empty.
                winding += xs[k - 1].dir;
                const double l = xs[k - 1].x, r = xs[k].x;
                if (r < 0 || l >= width || l == r || winding == 0) continue;
                // Exact comparison works here because both values come from the same crossing, or
                // from crossings with equal x.
                if (pending && l == pr) {
                    pr = r;
                    continue;
                }
                // A gap was reached, so the collected span is complete and can be drawn before the
                // new one begins.
                if (pending) FastSpan(image, aa, pl, pr, y, c, o);
                pending = true;
                pl = l;
                pr = r;
            }
            // The last span of the row has no successor to trigger its drawing.
            if (pending) FastSpan(image, aa, pl, pr, y, c, o);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Paints one pair into coverage row k and widens the painted column range [lo, hi].
void PaintCoverage(CImage8& cov, bool aa, double l, double r, int k, int& lo, int& hi)
{
    // The range [lo, hi] must take in every column painted: the caller sums and clears only those,
    // and coverage left outside would leak into a later row.
    const int w = cov.Width();
    if (aa) {
        if (!cov.DrawXLineAA(l, r, k, 255, 255)) return;
        lo = std::min(lo, int(std::max(0.0, l)));
        hi = std::max(hi, int(std::min(r, double(w - 1))));
        return;
    }
    // Far ends are pulled in to where they still round outside the image, so the conversions stay in range.
    l = std::max(l, -2.0);
    r = std::min(r, double(w) + 2.0);
    const int a = int(l + 0.5), b = int(r + 0.5);
    // Same rounding as in FastSpan, so a span within one pixel still covers that pixel.
    const int e = a == b ? a : b - 1;
    if (!cov.DrawXLine(a, e, k, 255, 255)) return;
    lo = std::min(lo, std::max(a, 0));
    hi = std::max(hi, std::min(e, w - 1));
}

// Each image row is sampled on S sub-rows, one per row of the small coverage image. Their mean is
// the pixel's coverage, which then passes through the steps below in a fixed order; changing that
// order changes the result.
template <class TImage, class TPix>
bool OversampledFill(const CPolygonInfo* info, TImage* image, const CPolySides* edges, TPix c, uint8_t o,
                     int firstRow, int lastRow, bool nonZero)
{
    if (!info || !image || !edges) return false;
    const CAirBrushTable* density = info->density;
    // intRadius divides the table index further down, so zero has to be refused here.
    if (density && (!density->values || density->intRadius <= 0)) return false;
    // osaaMag 3 gives 12 sub-rows, and values outside 1 to 4 are clamped. Without osaa there is
    // one sub-row, through the middle of the pixel row.
    const int S = info->osaa ? 4 * std::clamp(info->osaaMag, 1, 4) : 1;
    const int width = image->Width();
    CImage8 cov;
    if (!cov.Resize(width, S) || cov.Width() != width || cov.Height() != S) return false;
    cov.Fill(TBpp8(0));

    CImageLockPixelGuard<TImage> guard(image);
    CImageLockPixelGuard<CImage8> covGuard(&cov);
    CImageLockPixelGuard<const CImageTile<CImage8, 128>> maskGuard(info->mask);
    CImageLockPixelGuard<const CImage8> textureGuard(info->texture);
    // The accumulation loop dereferences PixelAddress without a check, so the coverage pixels must
    // exist from here on.
    if (!cov.HasPixels()) return false;

    const bool aa = info->aa != 0;
    // The clamp keeps 255 - strength from going negative in the blend of texture mode 0.
    const int strength = std::clamp(info->textureStrength, 0, 255);
    BoundRows(image->Height(), firstRow, lastRow);
    try {
        TBand band(edges);
        std::vector<TCrossing> xs;
        for (int y = firstRow; y <= lastRow; ++y) {
            band.Update(y);
            // This pair is an empty range: if no span is painted, lo stays above hi and the row is
            // skipped.
            int lo = INT_MAX, hi = -1;
            for (int k = 0; k < S; ++k) {
                // Samples lie at the middle of each sub-row: with S = 4 they are y + 0.125, 0.375,
                // 0.625 and 0.875.
                band.Crossings(y + (k + 0.5) / S, xs);
                if (info->fill != 1) continue;
                const size_t n = xs.size();
                if (!nonZero) {
                    // A last crossing without a partner is ignored here, while the even-odd branch
                    // of FastFill leaves out the entire row.
                    for (size_t i = 0; i + 1 < n; i += 2) {
                        const double l = xs[i].x, r = xs[i + 1].x;
                        if (r < 0 || l >= width || l == r) continue;
                        PaintCoverage(cov, aa, l, r, k, lo, hi);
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
                    // If one span ends at 4.6 and the next starts there, the next is painted from
                    // 4.0, so pixel 4 ends up fully covered instead of holding two partial values.
                    if (l == last) l = std::trunc(l);
                    PaintCoverage(cov, aa, l, r, k, lo, hi);
                    last = r;
                }
            }
            if (info->fill == 0 || lo > hi) continue;
            lo = std::max(lo, 0);
            hi = std::min(hi, width - 1);
            for (int x = lo; x <= hi; ++x) {
                uint32_t sum = 0;
                for (int k = 0; k < S; ++k) {
                    TBpp8* p = cov.PixelAddress(x, k);
                    // Reading also resets the coverage, which leaves the buffer empty for the next
                    // row without a separate clear.
                    sum += *p;
                    *p = 0;
                }
                // With S = 4, two full and two empty sub-rows give 510 / 4 = 127.
                uint32_t J = sum / uint32_t(S);
                if (o != 255) J = R255(uint64_t(J) * o);
                if (density) {
                    // Distances are squared in 64 bits, so columns far from the centre cannot
                    // overflow.
                    const int64_t dx = int64_t(x) - density->intCenterX;
                    const int64_t dy = int64_t(y) - density->intCenterY;
                    const int64_t d2 = dx * dx + dy * dy;
                    // Beyond the radius the coverage is 0. The test also bounds the table index 4
                    // * d2 / intRadius; for d2 = 100 and intRadius = 20 that is entry 20.
                    if (d2 >= density->squaredRadius)
                        J = 0;
                    else
                        J = std::min<uint32_t>(255, R255(J * density->values[4 * d2 / density->intRadius]));
                }
                if (const CImage8* tex = info->texture) {
                    const uint32_t t = tex->PixelGetLoop(x + info->textureX, y + info->textureY);
                    const uint32_t M = R255(uint64_t(J) * t);
                    switch (info->textureMode) {
                    // Multiplies, then scales by strength: J = 200 and t = 128 give M = 100, and
                    // strength 128 brings it to 50. Strength 0 removes the fill entirely.
                    case 2:
                        J = strength == 255 ? M : R255(uint64_t(M) * strength);
                        break;
                    // Subtracts the inverted texture and stops at 0: J = 200 and t = 128 give 200
                    // - 127 = 73 at full strength. Strength 0 leaves J as it was.
                    case 1: {
                        uint32_t u = 255 - t;
                        if (strength != 255) u = R255(uint64_t(u) * strength);
                        J = J > u ? J - u : 0;
                        break;
                    }
                    // Blends between the plain and the multiplied coverage: J = 200, M = 100 and
                    // strength 128 give (12800 + 25400) / 255, rounded down to 149.
                    case 0:
                        J = R255(uint64_t(M) * strength + uint64_t(J) * (255 - strength));
                        break;
                    default:
                        break;
                    }
                }
                // The threshold comes before the mask, so a soft mask can still produce partial
                // values in a binarised fill.
                if (info->binarise) J = J >= 128 ? 255 : 0;
                if (const CImageTile<CImage8, 128>* mask = info->mask) {
                    const int mx = x + info->maskX, my = y + info->maskY;
                    // The unsigned comparison also catches negative positions, as -1 becomes
                    // 4294967295. Pixels outside the mask are treated as fully masked out.
                    if (unsigned(mx) >= unsigned(mask->width) || unsigned(my) >= unsigned(mask->height)) {
                        J = 0;
                    } else {
                        const uint32_t m = mask->PixelGet(mx, my);
                        if (m != 255) J = R255(uint64_t(J) * m);
                    }
                }
                const uint8_t a = uint8_t(std::min<uint32_t>(J, 255));
                // mix takes precedence when keepLarger is set as well.
                if (info->mix == 1)
                    image->PixelSetMix(x, y, c, a);
                else if (info->keepLarger == 1)
                    image->PixelSetAbove(x, y, c, a);
                else
                    image->PixelSetDA(x, y, c, a);
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

template <class TImage, class TPix>
bool Dispatch(CPolygonInfo* info, TImage* image, CPolySides* edges, TPix c, uint8_t o, int firstRow,
              int lastRow)
{
    // Rule 1 selects non-zero winding; any other value means even-odd.
    const bool nonZero = info->rule == 1;
    if (info->CanFillFast()) return FastFill(info, image, edges, c, o, firstRow, lastRow, nonZero);
    return OversampledFill(info, image, edges, c, o, firstRow, lastRow, nonZero);
}

// Must run before RowOf: std::clamp lets NaN through, and converting NaN to int is undefined.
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
        // The modulo closes the outline: three points give the edges 0-1, 1-2 and 2-0.
        CVector2<double>* b = p + (i + 1) % n;
        // Only edges with both ends on the same outer side are left out. One that merely crosses
        // the border is kept whole, since it still meets rows of the image.
        if (a->y < 0 && b->y < 0) continue;
        if (a->y > height && b->y > height) continue;
        if (!sides.Add(a, b)) return false;
    }
    return true;
}

template <class TImage, class TPix>
bool FillPolygonT(CPolygonInfo* info, TImage* image, const std::vector<CVector2<double>>& points, TPix c,
                  uint8_t o)
{
    if (!info || !image || points.size() < 3 || !Finite(points)) return false;
    int ymin = INT_MAX, ymax = INT_MIN;
    for (const CVector2<double>& p : points) {
        ymin = std::min(ymin, RowOf(p.y));
        ymax = std::max(ymax, RowOf(p.y));
    }
    CPolySides sides;
    if (!AddEdges(sides, points, image->Height())) return false;
    ymin = std::max(ymin, 0);
    // A polygon wholly above or below the image returns false without drawing, so false does not
    // always mean an error.
    if (ymin >= image->Height() || ymax < 0) return false;
    ymax = std::min(ymax, image->Height() - 1);
    return Dispatch(info, image, &sides, c, o, ymin - 1, ymax + 1);
}

template <class TImage, class TPix>
bool FillPolygonsT(CPolygonInfo* info, TImage* image, const std::vector<std::vector<CVector2<double>>>& lists,
                   TPix c, uint8_t o)
{
    if (!info || !image) return false;
    // One non-finite point in any list of three or more refuses the whole call before anything is
    // drawn; shorter lists are ignored.
    for (const auto& list : lists)
        if (list.size() >= 3 && !Finite(list)) return false;
    int ymin = 0, ymax = 0;
    if (!lists.empty() && lists[0].size() >= 3) ymin = ymax = RowOf(lists[0][0].y);
    // All lists share one edge list, so they are filled as a single shape: an inner outline makes
    // a hole under even-odd, and under non-zero if it runs the opposite way.
    CPolySides sides;
    for (const auto& list : lists) {
        if (list.size() < 3) continue;
        for (const CVector2<double>& p : list) {
            ymin = std::min(ymin, RowOf(p.y));
            ymax = std::max(ymax, RowOf(p.y));
        }
        // The row range runs on across the lists and is clamped after each one, so it ends up
        // spanning all of them within the image.
        ymin = std::max(ymin, 0);
        if (ymin >= image->Height() || ymax < 0) continue;
        ymax = std::min(ymax, image->Height() - 1);
        if (!AddEdges(sides, list, image->Height())) return false;
    }
    return Dispatch(info, image, &sides, c, o, ymin - 1, ymax + 1);
}

} // namespace

bool FillPolygon(CPolygonInfo* info, CImage32* image, const std::vector<CVector2<double>>& points, TBpp32 c,
                 uint8_t opacity)
{
    return FillPolygonT(info, image, points, c, opacity);
}

bool FillPolygon(CPolygonInfo* info, CImage8* image, const std::vector<CVector2<double>>& points, TBpp8 c,
                 uint8_t opacity)
{
    return FillPolygonT(info, image, points, c, opacity);
}

bool FillPolygons(CPolygonInfo* info, CImage32* image,
                  const std::vector<std::vector<CVector2<double>>>& lists, TBpp32 c, uint8_t opacity)
{
    return FillPolygonsT(info, image, lists, c, opacity);
}

bool FillPolygons(CPolygonInfo* info, CImage8* image, const std::vector<std::vector<CVector2<double>>>& lists,
                  TBpp8 c, uint8_t opacity)
{
    return FillPolygonsT(info, image, lists, c, opacity);
}

// The entries from here on trust the caller's edge list and rows: info->rule and CanFillFast are
// not consulted, and points are not checked for finite values.
bool FillPolygonEvenOddFast(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                            int firstRow, int lastRow)
{
    return FastFill(info, image, edges, c, opacity, firstRow, lastRow, false);
}

// Takes the oversampled path even where Dispatch would have chosen the fast one, so density,
// texture and mask apply.
bool FillPolygonEvenOdd(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                        int firstRow, int lastRow)
{
    return OversampledFill(info, image, edges, c, opacity, firstRow, lastRow, false);
}

bool FillPolygonNonZeroFast(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                            int firstRow, int lastRow)
{
    return FastFill(info, image, edges, c, opacity, firstRow, lastRow, true);
}

bool FillPolygonNonZero(CPolygonInfo* info, CImage32* image, CPolySides* edges, TBpp32 c, uint8_t opacity,
                        int firstRow, int lastRow)
{
    return OversampledFill(info, image, edges, c, opacity, firstRow, lastRow, true);
}

bool FillPolygonEvenOddFast(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                            int firstRow, int lastRow)
{
    return FastFill(info, image, edges, c, opacity, firstRow, lastRow, false);
}

bool FillPolygonEvenOdd(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                        int firstRow, int lastRow)
{
    return OversampledFill(info, image, edges, c, opacity, firstRow, lastRow, false);
}

bool FillPolygonNonZeroFast(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                            int firstRow, int lastRow)
{
    return FastFill(info, image, edges, c, opacity, firstRow, lastRow, true);
}

// The 8-bit entries differ from the 32-bit ones only in image and pixel type; rows outside the
// image are bounded in the shared filler.
bool FillPolygonNonZero(CPolygonInfo* info, CImage8* image, CPolySides* edges, TBpp8 c, uint8_t opacity,
                        int firstRow, int lastRow)
{
    return OversampledFill(info, image, edges, c, opacity, firstRow, lastRow, true);
}

} // namespace vesk
