/*
 * Draws a turned and scaled copy of a source image by walking the destination's pixels and
 * stepping a fixed-point source position along with them. Arguments are checked first, then the
 * rectangle is clipped, both images are locked and the rows are sampled; each step relies on the
 * ones before it. The threaded calls go to the plain call when one slice is enough and otherwise
 * cut the rectangle into row ranges, which workers draw with the same row loop as the plain 8-bit
 * call. Workers share both images and the clipped rectangle and differ only in the rows they
 * write.
 */
#include "vesk/transform/rotzoom_mt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "vesk/core/pixel.h"
#include "vesk/core/simd.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/clip.h"
#include "vesk/image/image.h"
#include "vesk/runtime/task.h"
#include "vesk/transform/bilinear_row.h"
#include "vesk/transform/fixed_point.h"
#include "vesk/transform/rotzoom.h"
#include "vesk/transform/sampler.h"
#include "vesk/transform/sampler_kernel.h"

namespace vesk {

namespace {

struct TRect
{
    int x = 0, y = 0, w = 0, h = 0;
};

// The vector row sampler takes byte images only; the call is made for every image type's rows, so other
// types answer that they took nothing.
template <class TImage, class TPixel>
bool SampleByteRow(TPixel* out, const TImage* src, int64_t x, int64_t dx, int64_t y, int64_t n)
{
    if constexpr (std::is_same_v<TImage, CImage8>)
        return NSampleRowBilinear8(out, src, x, dx, y, n, false);
    else
        return false;
}

// Works on its own copies of the rectangle and writes out only on success, so a caller must stop
// on false.
template <class TImage> bool PrepareRect(const TImage* dst, int x, int y, int w, int h, TRect& out)
{
    NRECT::Adjust(x, y, w, h);
    TClipSize size{dst->Width(), dst->Height()};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    out = TRect{f.x, f.y, f.width, f.height};
    return true;
}

// Has to pass before anything else touches the images: PrepareRect reads dst, and Rows divides by
// zoom, without tests of their own.
template <class TImage>
bool Drawable(const TImage* dst, const TImage* src, int filter, double angle, double zoom)
{
    if (filter < PGF_NEAREST || filter > PGF_BICUBIC) return false;
    if (!dst || !src || zoom == 0 || !std::isfinite(zoom) || !std::isfinite(angle)) return false;
    if (dst == src) return false; // sampling the image being written reads pixels already overwritten
    return src->Width() > 0 && src->Height() > 0 && dst->Width() > 0 && dst->Height() > 0;
}

struct TArgs
{
    int filter = 0;
    // Borrowed: slices copy the pointer, not the vector, so it must stay valid until the whole
    // call is done.
    const CVector2<double>* axis = nullptr;
    double angle = 0, zoom = 0, cx = 0, cy = 0, ox = 0, oy = 0;
};

// The casts to int test no range. Callers pass coordinates already found inside the source or
// inside the clipped rectangle.
inline TBpp8* PixelAt(CImage8* image, int64_t x, int64_t y)
{
    return image->PixelAddress(int(x), int(y));
}
inline TBpp32* PixelAt(CImage32* image, int64_t x, int64_t y)
{
    return image->PixelAddressNC(int(x), int(y));
}

// Rows [begin, end) of the clipped rectangle r, stepping from r's top-left pixel.
template <class TImage>
void Rows(TImage* dst, TImage* src, const TArgs& a, const TRect& r, int begin, int end)
{
    const double c = std::cos(a.angle), s = std::sin(a.angle);
    const double inv = 1.0 / a.zoom;
    const double ax = a.axis ? a.axis->x : 1.0, ay = a.axis ? a.axis->y : 1.0;
    const int hw = dst->Width() / 2, hh = dst->Height() / 2;
    // Source movement for one destination column (pcx, pcy) and for one row (nrx, nry). At angle 0
    // and zoom 2 without an axis, pcx is 0.5 * 65536 = 32768 and pcy is 0, so two neighbouring
    // columns fall on one source column.
    const int64_t pcx = Fixed16(inv * ax * c, kFixedStepLimit), pcy = Fixed16(inv * ax * s, kFixedStepLimit);
    const int64_t nrx = Fixed16(inv * ay * -s, kFixedStepLimit), nry = Fixed16(inv * ay * c, kFixedStepLimit);
    // For the nearest filter, the 0.5 turns the floor of the later shift into rounding: a source
    // position of 2.75 becomes 3.25 and reads pixel 3.
    const int64_t ox0 = Fixed16(a.cx + 0.5 + (a.ox * c - a.oy * s), kFixedPosLimit);
    const int64_t oy0 = Fixed16(a.cy + 0.5 + (a.ox * s + a.oy * c), kFixedPosLimit);
    // Measured from the middle of the destination, not from the rectangle, so clipping does not
    // move the picture: with a width of 101, hw is 50 and a clipped left edge at 10 gives sx =
    // -40.
    const double sx = double(r.x - hw), sy = double(r.y - hh);
    const int64_t sx0 = Fixed16(inv * ax * sx * c + inv * ay * sy * -s, kFixedPosLimit);
    const int64_t sy0 = Fixed16(inv * ax * sx * s + inv * ay * sy * c, kFixedPosLimit);

    const TImage* in = src;
    const int64_t sw = src->Width(), sh = src->Height();
    // Positions whose four taps lie inside are read straight from the rows; the rest go through the
    // sampler, which gives the same value for inner taps.
    ptrdiff_t stride = 0;
    const auto* base = PixelBuffer(static_cast<const TImage*>(src), stride);
    // Slices are cut from the unclipped height, so a range may stick out of r or miss it; the loop
    // then runs over fewer rows or none.
    begin = std::max(begin, r.y);
    end = std::min(end, r.y + r.h);
    // A source row fixed along the destination row (no turn but a half one) is sampled in one run on the
    // vector road; the per-pixel loop is the plain road it matches.
    constexpr bool kByteRows = std::is_same_v<TImage, CImage8>;
    const bool rowRuns = kByteRows && a.filter == PGF_BILINEAR && pcy == 0 && NSimdAvx2();
    // The filter is a template argument, so it is chosen once per call instead of once per pixel.
    auto rows = [&]<int kFilter>() {
        for (int y = begin; y < end; ++y) {
            const int64_t row = y - r.y;
            // Multiplied out for each row, not added up from the row before, so a slice can start
            // at row 300 with exactly the position a single pass has there.
            int64_t px = ox0 + sx0 + row * nrx;
            int64_t py = oy0 + sy0 + row * nry;
            // On false the row still has to be drawn, and the loop below does all of it from the
            // unchanged px and py.
            if constexpr (kByteRows && kFilter == PGF_BILINEAR)
                if (rowRuns && SampleByteRow(PixelAt(dst, r.x, y), src, px, pcx, py, r.w)) continue;
            for (int col = 0; col < r.w; ++col, px += pcx, py += pcy) {
                auto& out = *PixelAt(dst, r.x + col, y);
                const int64_t ix = px >> 16, iy = py >> 16;
                if constexpr (kFilter == PGF_NEAREST) {
                    if (ix >= 0 && ix < sw && iy >= 0 && iy < sh) out = *PixelAt(src, ix, iy);
                } else if constexpr (kFilter == PGF_BILINEAR) {
                    // The right and lower taps must be inside too. With sw = 64, ix = 62 is read
                    // directly, while ix = 63 goes to PixelGetAA, where the tap at 64 counts as 0.
                    if (base && ix >= 0 && iy >= 0 && ix + 1 < sw && iy + 1 < sh) [[likely]]
                        out = BilinearInBuffer(base, stride, px, py);
                    else
                        PixelGetAA(in, px, py, out);
                } else {
                    PixelGetBC(in, px, py, out, false);
                }
            }
        }
    };
    if (a.filter == PGF_NEAREST)
        rows.template operator()<PGF_NEAREST>();
    else if (a.filter == PGF_BILINEAR)
        rows.template operator()<PGF_BILINEAR>();
    else
        rows.template operator()<PGF_BICUBIC>();
}

// One worker's job. Rows measures its stepping from the corner of whole, so whole is the same in
// each slice and only firstRow and rows differ.
template <class TImage> struct TSlice
{
    TImage* dst = nullptr;
    TImage* src = nullptr;
    TArgs args;
    TRect whole; // the clipped rectangle of the whole call
    int firstRow = 0;
    int rows = 0;
};

template <class TImage>
void Threaded(TImage* dst, TImage* src, const TArgs& a, int x, int y, int w, int h,
              void (*serial)(TImage*, TImage*, const TArgs&, int, int, int, int))
{
    if (!Drawable(dst, src, a.filter, a.angle, a.zoom)) return;
    // BltRotZoomSlices accepts a negative h, but the slice arithmetic below counts rows downward
    // from y and needs h to be positive.
    NRECT::Adjust(x, y, w, h);
    const int n = BltRotZoomSlices(h);
    // This branch comes before the locks because the serial call does its own clipping and
    // locking.
    if (n == 1) {
        serial(dst, src, a, x, y, w, h);
        return;
    }
    TRect r;
    if (!PrepareRect(dst, x, y, w, h, r)) return;
    // Rounded up, so that the last slice takes what is left: h = 513 with n = 4 gives o = 129 and
    // slices of 129, 129, 129 and 126 rows.
    const int o = (h + n - 1) / n;
    // Given its full size at once, because params keeps the address of each element and a growing
    // vector would move them.
    std::vector<TSlice<TImage>> slices(static_cast<size_t>(n));
    std::vector<void*> params;
    for (int i = 0; i < n; ++i) {
        TSlice<TImage>& t = slices[size_t(i)];
        t.dst = dst;
        t.src = src;
        t.args = a;
        t.whole = r;
        t.firstRow = y + i * o;
        t.rows = i < n - 1 ? o : (h % o != 0 ? h % o : o);
        params.push_back(&t);
    }
    // Held once for all workers until NRunTask has returned, since Func takes no lock itself.
    CImageLockPixelGuard<TImage> lockDst(dst);
    CImageLockPixelGuard<TImage> lockSrc(src);
    NRunInfo info(&CBltRotZoomThread<TImage, TImage>::Func);
    NRunTask(&info, params);
}

void Serial8(CImage8* dst, CImage8* src, const TArgs& a, int x, int y, int w, int h)
{
    BltRotZoom(dst, src, a.filter, a.axis, x, y, a.angle, a.zoom, a.cx, a.cy, a.ox, a.oy, w, h);
}

void Serial32(CImage32* dst, CImage32* src, const TArgs& a, int x, int y, int w, int h)
{
    BltRotZoom(dst, src, a.filter, a.axis, x, y, a.angle, a.zoom, a.cx, a.cy, a.ox, a.oy, w, h);
}

TArgs Args(int filter, const CVector2<double>* axis, double angle, double zoom, double cx, double cy,
           double ox, double oy)
{
    TArgs a;
    a.filter = filter;
    a.axis = axis;
    a.angle = angle;
    a.zoom = zoom;
    a.cx = cx;
    a.cy = cy;
    a.ox = ox;
    a.oy = oy;
    return a;
}

} // namespace

// 255 rows give 1, 256 give 2 and 1000 give 7 before the thread limit applies. The result is at
// least 1, so Threaded can divide by it.
int BltRotZoomSlices(int h)
{
    int n = std::abs(h) / 128;
    if (n < 2) n = 1;
    const int most = std::max(1, int(NMaxThread()));
    if (n >= most) n = most;
    return n;
}

void BltRotZoom(CImage8* dst, CImage8* src, int filter, const CVector2<double>* axis, int x, int y,
                double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h)
{
    if (!Drawable(dst, src, filter, angle, zoom)) return;
    TRect r;
    if (!PrepareRect(dst, x, y, w, h, r)) return;
    CImageLockPixelGuard<CImage8> lockDst(dst);
    CImageLockPixelGuard<CImage8> lockSrc(src);
    Rows(dst, src, Args(filter, axis, angle, zoom, cx, cy, ox, oy), r, r.y, r.y + r.h);
}

void BltRotZoomMT(CImage8* dst, CImage8* src, int filter, const CVector2<double>* axis, int x, int y,
                  double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h)
{
    Threaded(dst, src, Args(filter, axis, angle, zoom, cx, cy, ox, oy), x, y, w, h, &Serial8);
}

void BltRotZoomMT(CImage32* dst, CImage32* src, int filter, const CVector2<double>* axis, int x, int y,
                  double angle, double zoom, double cx, double cy, double ox, double oy, int w, int h)
{
    Threaded(dst, src, Args(filter, axis, angle, zoom, cx, cy, ox, oy), x, y, w, h, &Serial32);
}

// Both images are read through TDst, so a slice holds two images of one type; the instantiations
// below pair equal types accordingly.
template <class TDst, class TSrc> void CBltRotZoomThread<TDst, TSrc>::Func(void* task)
{
    auto* t = static_cast<TSlice<TDst>*>(GetTaskFuncParam(task));
    if (!t) return;
    Rows(t->dst, t->src, t->args, t->whole, t->firstRow, t->firstRow + t->rows);
}

template class CBltRotZoomThread<CImage8, CImage8>;
template class CBltRotZoomThread<CImage32, CImage32>;

} // namespace vesk
