/*
 * Implements sizing, copying, blending, wrapped and averaged reads, spans, mirroring and
 * statistics for images of one byte per pixel. Rectangle operations pass a CBltInfo or a per-pixel
 * function to the CImagePlain helpers, and the line drawers call the span kernels on one row
 * directly. Several methods treat the block as a single run of Elements() bytes, or step to the
 * next row by adding width, so they depend on rows being stored without padding.
 */
#include "vesk/image/image8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "vesk/blend/blt_info.h"
#include "vesk/blend/pixel_ops.h"
#include "vesk/image/clip.h"

namespace vesk {

CImage8::CImage8(int w, int h)
{
    Resize(w, h);
}

CImage8::CImage8(const CImage8& other) : CImagePlain()
{
    Copy(&other);
}

bool CImage8::Resize(int w, int h)
{
    return ResizeBlock(w, h);
}

bool CImage8::Copy(const CImage8* src)
{
    if (!src) return false;
    if (src == this) return true;
    // Resize comes first so that the blit covers the whole image; when it fails, the old contents
    // are gone and the image is 1 x 1.
    if (!Resize(src->width, src->height)) return false;
    return Blt(0, 0, src, 0, 0, src->width, src->height);
}

void CImage8::PixelSet(int x, int y, TBpp8 v, uint8_t a)
{
    if (TBpp8* p = PixelAddress(x, y))
        *p = a == 255 ? v : TBpp8(DivideBy255(unsigned(v) * a + unsigned(*p) * (255u - a)));
}

void CImage8::PixelSetDA(int x, int y, TBpp8 v, uint8_t a)
{
    if (TBpp8* p = PixelAddress(x, y)) vesk::PixelSet(p, &v, a);
}

void CImage8::PixelSetAbove(int x, int y, TBpp8 v, uint8_t a)
{
    if (TBpp8* p = PixelAddress(x, y)) {
        // The scaling happens before the comparison: v = 200 at a = 51 competes as 40, so a pixel
        // of 41 stays.
        const TBpp8 s = TBpp8(DivideBy255(unsigned(v) * a));
        if (s >= *p) *p = s;
    }
}

TBpp8 CImage8::PixelGetLoop(int x, int y) const
{
    if (!pixels) return 0;
    // Masking wraps only when both sides are powers of two, so powerOfTwo must always match the
    // current size. It handles negatives too: -1 & 7 is 7.
    if (powerOfTwo) return Row(y & (height - 1))[x & (width - 1)];
    int lx = x % width;
    int ly = y % height;
    // The remainder takes the sign of the dividend, so -1 % 5 is -1 and needs one width added to
    // become column 4.
    if (lx < 0) lx += width;
    if (ly < 0) ly += height;
    return Row(ly)[lx];
}

TBpp8 CImage8::PixelGetAverage2x2(int x, int y) const
{
    if (x < 0 || y < 0 || x + 1 >= width || y + 1 >= height || !pixels) return 0;
    return PixelGetAverage2x2NC(x, y);
}

TBpp8 CImage8::PixelGetAverage2x2NC(int x, int y) const
{
    return vesk::PixelGetAverage2x2(Row(y) + x, width);
}

TBpp8 CImage8::PixelGetAverage2x2Clamp(int x, int y) const
{
    if (x < 0 || y < 0 || !pixels) return 0;
    const bool right = x + 1 < width;
    const bool below = y + 1 < height;
    if (right && below) return PixelGetAverage2x2NC(x, y);
    // Each axis is clamped separately and nothing is averaged here: in a 10 x 10 image (9, 3)
    // returns that pixel itself, and (12, 3) returns it as well.
    return Row(below ? y : height - 1)[right ? x : width - 1];
}

void CImage8::PixelGet2x2(int x, int y, TBpp8& a, TBpp8& b, TBpp8& c, TBpp8& d) const
{
    if (x >= 0 && y >= 0 && x + 1 < width && y + 1 < height && pixels) {
        PixelGet2x2NC(x, y, a, b, c, d);
        return;
    }
    // PixelGet clips each of the four reads, so a block that straddles an edge keeps its inner
    // pixels: at (-1, 0) a and c are 0 while b and d come from column 0.
    a = PixelGet(x, y);
    b = PixelGet(x + 1, y);
    c = PixelGet(x, y + 1);
    d = PixelGet(x + 1, y + 1);
}

void CImage8::PixelGet2x2NC(int x, int y, TBpp8& a, TBpp8& b, TBpp8& c, TBpp8& d) const
{
    const TBpp8* p = Row(y) + x;
    a = p[0];
    b = p[1];
    c = p[width];
    d = p[width + 1];
}

bool CImage8::Fill(int x, int y, int w, int h, TBpp8 v, uint8_t a)
{
    CBltInfo<TBpp8> info;
    info.type = kBltNormal;
    info.opacity = a;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

bool CImage8::Fill(int x, int y, int w, int h, TBpp8 v)
{
    CBltInfo<TBpp8> info;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

void CImage8::Fill(TBpp8 v)
{
    TLock lock(this);
    if (pixels) std::memset(pixels, v, size_t(Elements()));
}

bool CImage8::Blt(const CBltInfo<TBpp8>* info, int dx, int dy, const CImage8* src)
{
    return src && Blt(info, dx, dy, src, 0, 0, src->width, src->height);
}

bool CImage8::Blt(const CBltInfo<TBpp8>* info, const CImage8* src, const NRECT* r)
{
    return r && Blt(info, r->x, r->y, src, r->x, r->y, r->width, r->height);
}

bool CImage8::Blt(int dx, int dy, const CImage8* src, int sx, int sy, int w, int h)
{
    const CBltInfo<TBpp8> info;
    return Blt(&info, dx, dy, src, sx, sy, w, h);
}

bool CImage8::Blt(const CImage8* src, const NRECT* r)
{
    const CBltInfo<TBpp8> info;
    return Blt(&info, src, r);
}

bool CImage8::Blt(int dx, int dy, const CImage8* src)
{
    const CBltInfo<TBpp8> info;
    return Blt(&info, dx, dy, src);
}

bool CImage8::Filter(int x, int y, int w, int h, TFilterType type, TBpp8 v)
{
    return ForEachInRect(x, y, w, h, [type, v](TBpp8& p) { image_detail::FilterValue<TBpp8>(p, type, v); });
}

bool CImage8::DrawXLine(int x1, int x2, int y, TBpp8 v, uint8_t a)
{
    // The unsigned comparison rejects negative rows and rows past the bottom in one test.
    if (unsigned(y) >= unsigned(height)) return false;
    const int lo = std::min(x1, x2);
    const int hi = std::max(x1, x2);
    // Spans wholly outside are rejected before clamping, so the length passed on below is at least
    // 1. On a width of 10, ends 12 and -3 become 0 to 9, ten pixels.
    if (hi < 0 || lo >= width) return false;
    const int first = std::max(lo, 0);
    const int last = std::min(hi, width - 1);
    CBltInfo<TBpp8> info;
    info.type = kBltNormal;
    info.opacity = a;
    info.color = v;
    TLock lock(this);
    if (!pixels) return false;
    vesk::Fill(&info, Row(y), first, last - first + 1);
    return true;
}

bool CImage8::DrawXLineAA(double x1, double x2, int y, TBpp8 v, uint8_t a)
{
    if (unsigned(y) >= unsigned(height)) return false;
    CBltInfo<TBpp8> info;
    info.opacity = a;
    info.color = v;
    TLock lock(this);
    if (!pixels) return false;
    // The ends are not clipped here; FillAA receives the width for that. The result is therefore
    // true even for a span beside the image, unlike DrawXLine.
    vesk::FillAA(&info, Row(y), width, x1, x2);
    return true;
}

void CImage8::InvertX()
{
    if (!pixels || width < 2) return;
    for (int y = 0; y < height; ++y)
        std::reverse(Row(y), Row(y) + width);
}

void CImage8::InvertY()
{
    if (!pixels || height < 2) return;
    // Only half the rows are visited, since each swap settles two; going further would undo the
    // flip. With height 5, rows 0 and 4 and rows 1 and 3 trade places and row 2 stays.
    for (int j = 0; j < height / 2; ++j)
        std::swap_ranges(Row(j), Row(j) + width, Row(height - 1 - j));
}

bool CImage8::NeverFlat() const
{
    if (width < 2 || height < 2) return false;
    TLock lock(this);
    if (!pixels) return false;
    const int r = width - 1;
    const int b = height - 1;
    // Both diagonals are needed: corners that match on one may still differ on the other.
    return Row(0)[0] != Row(b)[r] || Row(0)[r] != Row(b)[0];
}

bool CImage8::IsFlat(TBpp8 v) const
{
    TLock lock(this);
    // An image without pixels reads 0 everywhere.
    if (!pixels) return v == 0;
    return AllEqual(pixels, Elements(), v);
}

bool CImage8::IsFlat(TBpp8* out) const
{
    TLock lock(this);
    const TBpp8 v = pixels ? pixels[0] : TBpp8(0);
    // The first pixel is reported even when the image is not flat, so the caller must check the
    // result before using it.
    if (out) *out = v;
    return IsFlat(v);
}

bool CImage8::IsFlat() const
{
    return IsFlat(static_cast<TBpp8*>(nullptr));
}

void CImage8::MinMax(TBpp8* min, TBpp8* max) const
{
    TBpp8 lo = 0;
    TBpp8 hi = 0;
    if (pixels) {
        // Starting from the first pixel keeps the initial 0 out of the result: an image of 50
        // throughout yields 50 and 50. Without pixels both results are 0.
        lo = hi = pixels[0];
        const int64_t n = Elements();
        for (int64_t i = 0; i < n; ++i) {
            lo = std::min(lo, pixels[i]);
            hi = std::max(hi, pixels[i]);
        }
    }
    if (min) *min = lo;
    if (max) *max = hi;
}

void CImage8::Mul(double factor)
{
    if (!pixels) return;
    const int64_t n = Elements();
    for (int64_t i = 0; i < n; ++i) {
        const double r = double(pixels[i]) * factor;
        // The negated test also catches NaN, which fails every comparison, and the cap precedes
        // the cast because converting an out-of-range double is undefined. 200 x 1.5 gives 255,
        // and 101 x 0.5 gives 50.
        pixels[i] = !(r > 0.0) ? TBpp8(0) : r >= 255.0 ? TBpp8(255) : TBpp8(r);
    }
}

int64_t CImage8::SumDensity() const
{
    if (!pixels) return 0;
    // A 32-bit signed sum would overflow on large masks: 4096 x 4096 pixels of 255 already add up
    // to 4278190080.
    int64_t sum = 0;
    const int64_t n = Elements();
    for (int64_t i = 0; i < n; ++i)
        sum += pixels[i];
    return sum;
}

} // namespace vesk
