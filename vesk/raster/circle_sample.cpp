/*
 * Walks the rows of a disc clipped to an image and feeds the pixels to small accumulators: an
 * alpha-weighted mean, a plain mean, a majority vote, or a search for the first non-zero pixel.
 * The public functions pick the pixel type and accumulator, while WalkCircle does the geometry.
 * The edge lists give the row spans without an image, and IsInsideCircle tests a single point. No
 * state is kept between calls.
 */
#include "vesk/raster/circle_sample.h"

#include "vesk/image/image.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Half-width of row b (0 ... 2r) of a disc of radius r: floor(sqrt((2r - b) b)) = floor(sqrt(r^2 - dy^2)).
inline int64_t HalfWidth(int64_t r, int64_t b)
{
    // With r = 5 and b = 2 the row is dy = -3: (10 - 2) * 2 = 16, half-width 4. For b in 0 ... 2r
    // the product is not negative, which sqrt relies on.
    return int64_t(std::sqrt(double((2 * r - b) * b)));
}

// Calls visit(pixel) for every pixel of the disc inside the image, rows top to bottom, left to right;
// visit returns false to stop. Rows and columns outside the image are skipped without being walked, so
// a huge radius costs only the pixels it covers.
template <class TImage, class TVisit>
void WalkCircle(const TImage* image, int cx, int cy, int r, TVisit visit)
{
    const int64_t w = image->width, h = image->height;
    for (int64_t b = 0; b <= 2 * int64_t(r); ++b) {
        const int64_t y = int64_t(cy) + b - r;
        if (y < 0) {
            // Stops one row short of y = 0, since ++b still follows. With cy = 2 and r = 5, b = 0
            // gives y = -3; b becomes 2, then 3, and y is 0.
            b += -y - 1;
            continue;
        }
        if (y >= h) break;
        const int64_t half = HalfWidth(r, b);
        const int64_t x0 = std::max<int64_t>(int64_t(cx) - half, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(cx) + half, w - 1);
        for (int64_t x = x0; x <= x1; ++x) {
            if (!visit(image->PixelGet(int(x), int(y)))) return;
        }
    }
}

template <class TPixel, class TImage, class TSum>
TPixel ColourAverage(const TImage* image, int cx, int cy, int r)
{
    if (r <= 0) return TPixel{};
    CImageLockPixelGuard<const TImage> lock(image);
    uint64_t count = 0;
    TSum sa = 0, sb = 0, sg = 0, sr = 0;
    WalkCircle(image, cx, cy, r, [&](const TPixel& p) {
        ++count;
        if (p.a != 0) {
            sa += p.a;
            sb += TSum(p.b) * p.a;
            sg += TSum(p.g) * p.a;
            sr += TSum(p.r) * p.a;
        }
        return true;
    });
    TPixel out{};
    // sa is 0 with count above 0 when the pixels used are fully transparent; the test guards the
    // divisions below.
    if (count == 0 || sa == 0) return out;
    using TChannel = decltype(out.a);
    // One pixel with a = 200, r = 90 and one transparent pixel give a = 200 / 2 = 100 and r =
    // 18000 / 200 = 90: transparency lowers the alpha but does not darken the colour.
    out.a = TChannel(sa / count);
    out.b = TChannel(sb / sa);
    out.g = TChannel(sg / sa);
    out.r = TChannel(sr / sa);
    return out;
}

template <class TPixel, class TImage> TPixel ValueAverage(const TImage* image, int cx, int cy, int r)
{
    if (r <= 0) return TPixel{};
    CImageLockPixelGuard<const TImage> lock(image);
    uint64_t count = 0, sum = 0;
    WalkCircle(image, cx, cy, r, [&](TPixel p) {
        ++count;
        sum += uint64_t(p);
        return true;
    });
    return count == 0 ? TPixel{} : TPixel(sum / count);
}

template <class TImage, class TNonZero>
bool Exists(const TImage* image, int cx, int cy, int r, TNonZero nonZero)
{
    if (r <= 0) return false;
    CImageLockPixelGuard<const TImage> lock(image);
    bool found = false;
    WalkCircle(image, cx, cy, r, [&](const typename TImage::P& p) {
        found = nonZero(p);
        return !found;
    });
    return found;
}

} // namespace

bool CCircleMisc::IsInsideCircle(int cx, int cy, int r, int x, int y)
{
    const int64_t dy = int64_t(y) - cy;
    if (dy < -int64_t(r) || dy > r) return false;
    const int64_t p = (int64_t(r) + dy) * (int64_t(r) - dy);
    // 0 means an end row, where WalkCircle would still visit the pixel at cx. With r = 5 and dy =
    // 3, p = 8 * 2 = 16, so x may lie up to 4 from cx.
    if (p <= 0) return false;
    const int64_t s = int64_t(std::sqrt(double(p)));
    return int64_t(cx) - s <= x && x <= int64_t(cx) + s;
}

void CCircleMisc::GetCircleEdge(std::vector<NPOS>& list, int r)
{
    if (r < 0) return;
    list.reserve(list.size() + 2 * (2 * size_t(r) + 1));
    for (int64_t b = 0; b <= 2 * int64_t(r); ++b) {
        const int32_t w = int32_t(HalfWidth(r, b));
        const int32_t dy = int32_t(b - r);
        // An end row has w = 0 and gets the same point twice, which keeps two entries per row. r =
        // 2 appends 10 entries, with w = 0, 1, 2, 1, 0.
        list.push_back({-w, dy});
        list.push_back({w, dy});
    }
}

void CCircleMisc::GetCircleEdgeAA(std::vector<CVector2<double>>& list, int r)
{
    if (r < 0) return;
    list.reserve(list.size() + 2 * (2 * size_t(r) + 1));
    for (int64_t b = 0; b <= 2 * int64_t(r); ++b) {
        const double w = std::sqrt(double((2 * int64_t(r) - b) * b));
        const double dy = double(b - r);
        list.push_back({-w, dy});
        list.push_back({w, dy});
    }
}

TBpp64 GetCircleAverage(const CImageTile<CImage64, 128>* image, int cx, int cy, int r)
{
    return ColourAverage<TBpp64, CImageTile<CImage64, 128>, uint64_t>(image, cx, cy, r);
}

TBpp32 GetCircleAverage(const CImageTile<CImage32, 128>* image, int cx, int cy, int r)
{
    return ColourAverage<TBpp32, CImageTile<CImage32, 128>, uint64_t>(image, cx, cy, r);
}

TBpp16 GetCircleAverage(const CImageTile<CImage16, 128>* image, int cx, int cy, int r)
{
    return ValueAverage<TBpp16>(image, cx, cy, r);
}

TBpp8 GetCircleAverage(const CImageTile<CImage8, 128>* image, int cx, int cy, int r)
{
    return ValueAverage<TBpp8>(image, cx, cy, r);
}

TBpp1 GetCircleAverage(const CImageTile<CImage1, 128>* image, int cx, int cy, int r)
{
    if (r <= 0) return TBpp1{};
    CImageLockPixelGuard<const CImageTile<CImage1, 128>> lock(image);
    uint64_t count = 0, set = 0;
    WalkCircle(image, cx, cy, r, [&](TBpp1 p) {
        ++count;
        set += p.v != 0 ? 1 : 0;
        return true;
    });
    // A tie gives 1: 3 of 6 passes, 2 of 5 does not (4 < 5). Without the count test an empty disc
    // would pass, as 0 >= 0.
    return TBpp1(count != 0 && 2 * set >= count ? 1 : 0);
}

bool GetCircleExists(const CImageTile<CImage64, 128>* image, int cx, int cy, int r)
{
    return Exists(image, cx, cy, r, [](const TBpp64& p) { return p.Word() != 0; });
}

bool GetCircleExists(const CImageTile<CImage16, 128>* image, int cx, int cy, int r)
{
    return Exists(image, cx, cy, r, [](TBpp16 p) { return p != 0; });
}

} // namespace vesk
