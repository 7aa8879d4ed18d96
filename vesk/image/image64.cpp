/*
 * Sizes, copies, fills, composites and inspects images with 16-bit channels, and reads the same
 * eight bytes of a pixel as two displacement integers for liquify. Rectangle fills and blits fill
 * in a CBltInfo here and leave the clipping and row work to the CImagePlain helpers, while
 * single-pixel writes go through the clipping PixelAddress first. The whole-image loops take a
 * TLock before they look at the pixel pointer, and the queries treat an image without pixels as
 * zero.
 */
#include "vesk/image/image64.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "vesk/blend/blend_formula.h"
#include "vesk/blend/blend_formula_da.h"
#include "vesk/blend/pixel_ops.h"

namespace vesk {

CImage64::CImage64(int w, int h)
{
    Resize(w, h);
}

// The base is default-constructed rather than copied, so this image does not take over the
// source's block; Copy allocates its own.
CImage64::CImage64(const CImage64& other) : CImagePlain()
{
    Copy(&other);
}

bool CImage64::Resize(int w, int h)
{
    // An unchanged size keeps the block and its old pixel values, so a caller that needs a blank
    // image must fill it.
    if (SameBlock(w, h)) return true;
    if (handle) Free();
    return AllocateBlock(w, h);
}

bool CImage64::Copy(const CImage64* src)
{
    if (!src) return false;
    if (src == this) return true;
    // The old block is released before the new one is requested, so a refused allocation has
    // already lost the previous contents.
    if (!Resize(src->width, src->height)) return false;
    return Blt(0, 0, src, 0, 0, src->width, src->height);
}

void CImage64::PixelSet(int x, int y, TBpp64 v, uint16_t a)
{
    // The vesk:: qualifier is needed: inside the class the bare name finds the member overloads
    // and hides the kernel.
    if (TBpp64* p = PixelAddress(x, y)) vesk::PixelSet(p, &v, a);
}

void CImage64::PixelSetDA(int x, int y, TBpp64 v, uint16_t a)
{
    if (TBpp64* p = PixelAddress(x, y)) vesk::PixelSetDA(p, &v, a);
}

void CImage64::PixelSetPA(int x, int y, TBpp64 v, uint16_t a)
{
    if (TBpp64* p = PixelAddress(x, y); p && p->a != 0) vesk::PixelSet(p, &v, a);
}

// Not the compositing formula of the Above kernels, which blend the colour in where the coverage does not
// win: a keep-larger fill must leave a pixel of at least its coverage alone, on every depth.
void CImage64::PixelSetAbove(int x, int y, TBpp64 v, uint16_t a)
{
    TBpp64* p = PixelAddress(x, y);
    if (!p) return;
    const uint16_t e = uint16_t(div65535_64(uint64_t(v.a) * a));
    // Equal coverage leaves the pixel alone. With v.a = 65535 and a = 21845, e is 21845, so only
    // pixels of alpha 21844 or less are replaced.
    if (e <= p->a) return;
    *p = v;
    p->a = e;
}

void CImage64::PixelSetMix(int x, int y, TBpp64 c, uint16_t a)
{
    TBpp64* d = PixelAddress(x, y);
    if (!d) return;
    // The colour of a transparent pixel carries no weight, so it is replaced outright instead of
    // being mixed in.
    if (d->a == 0) {
        *d = c;
        if (a != 65535) d->a = uint16_t(div65535_64(uint64_t(c.a) * a));
        return;
    }
    const uint64_t ca = c.a;
    const uint64_t da = d->a;
    const uint64_t m = div65535_64(ca * a);
    const uint64_t w = div65535_64(da * (65535 - m));
    // m is the weight of the new colour, w what remains of the old one, and v the composited
    // coverage that divides their sum. The stored alpha is not v: with c.a and d->a both 39321 and
    // a = 21845, v is about 44564 while the alpha stays 39321.
    const uint64_t v = div65535_64(ca * a + 65535 * da - da * m);
    if (v == 0) return;
    // m, w and v are rounded separately, so w + m can differ slightly from v; skipping equal
    // channels keeps them from drifting.
    if (d->r != c.r) d->r = uint16_t((d->r * w + c.r * m) / v);
    if (d->g != c.g) d->g = uint16_t((d->g * w + c.g * m) / v);
    if (d->b != c.b) d->b = uint16_t((d->b * w + c.b * m) / v);
    d->a = uint16_t(div65535_64(ca * a + da * (65535 - uint64_t(a))));
}

TBpp64 CImage64::PixelGetAverage2x2(int x, int y) const
{
    if (x < 0 || y < 0 || x + 1 >= width || y + 1 >= height || !pixels) return TBpp64();
    return PixelGetAverage2x2NC(x, y);
}

TBpp64 CImage64::PixelGetAverage2x2NC(int x, int y) const
{
    // The width serves as the row stride, which relies on rows following each other without
    // padding.
    return vesk::PixelGetAverage2x2(PixelAddressNC(x, y), width);
}

bool CImage64::Fill(int x, int y, int w, int h, TBpp64 v, uint16_t a)
{
    CBltInfo<TBpp64> info;
    info.type = kBltNormal;
    info.opacity = a;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

bool CImage64::Fill(int x, int y, int w, int h, TBpp64 v)
{
    CBltInfo<TBpp64> info;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

void CImage64::Fill(TBpp64 v)
{
    TLock lock(this);
    if (!pixels) return;
    // Clearing is the common fill (every fresh tile of a working image); the element loop is not vectorised.
    if (v.Word() == 0)
        std::memset(static_cast<void*>(pixels), 0, size_t(Elements()) * sizeof(TBpp64));
    else
        std::fill_n(pixels, Elements(), v);
}

bool CImage64::Blt(const CBltInfo<TBpp64>* info, int dx, int dy, const CImage64* src)
{
    return src && Blt(info, dx, dy, src, 0, 0, src->width, src->height);
}

bool CImage64::Blt(const CBltInfo<TBpp64>* info, const CImage64* src, const NRECT* r)
{
    return r && Blt(info, r->x, r->y, src, r->x, r->y, r->width, r->height);
}

bool CImage64::Blt(int dx, int dy, const CImage64* src, int sx, int sy, int w, int h)
{
    const CBltInfo<TBpp64> info;
    return Blt(&info, dx, dy, src, sx, sy, w, h);
}

bool CImage64::Blt(const CImage64* src, const NRECT* r)
{
    const CBltInfo<TBpp64> info;
    return Blt(&info, src, r);
}

bool CImage64::Blt(int dx, int dy, const CImage64* src)
{
    const CBltInfo<TBpp64> info;
    return Blt(&info, dx, dy, src);
}

bool CImage64::Filter(int x, int y, int w, int h, TFilterType type, TBpp64 v)
{
    const uint64_t c = v.Word();
    // The operation covers alpha as well as colour: Not turns an opaque pixel into one of alpha 0.
    return ForEachInRect(x, y, w, h, [type, c](TBpp64& p) {
        const uint64_t q = p.Word();
        switch (int(type)) {
        case 0:
            p = TBpp64::FromWord(q & c);
            break;
        case 1:
            p = TBpp64::FromWord(q | c);
            break;
        case 2:
            p = TBpp64::FromWord(q ^ c);
            break;
        case 3:
            p = TBpp64::FromWord(~q);
            break;
        default:
            break;
        }
    });
}

bool CImage64::NeverFlat() const
{
    if (width < 2 || height < 2) return false;
    TLock lock(this);
    if (!pixels) return false;
    const int r = width - 1;
    const int b = height - 1;
    // Comparing the corners of both diagonals takes four reads. True proves the image is not
    // uniform; false proves nothing, so IsFlat must decide then.
    return !(*PixelAddress(0, 0) == *PixelAddress(r, b)) || !(*PixelAddress(r, 0) == *PixelAddress(0, b));
}

bool CImage64::IsFlat(TBpp64 v) const
{
    TLock lock(this);
    if (!pixels) return v.Word() == 0;
    for (int y = 0; y < height; ++y)
        if (!AllEqual(PixelAddress(0, y), width, v)) return false;
    return true;
}

bool CImage64::IsFlat(TBpp64* out) const
{
    TLock lock(this);
    const TBpp64 v = PixelGet(0, 0);
    // The candidate is written even when the answer turns out false. IsFlat(v) locks again under
    // this lock, so locks on one image must nest.
    if (out) *out = v;
    return IsFlat(v);
}

void CImage64::CleanColor()
{
    TLock lock(this);
    if (!pixels) return;
    for (int y = 0; y < height; ++y) {
        TBpp64* row = PixelAddress(0, y);
        for (int x = 0; x < width; ++x)
            if (row[x].a == 0) row[x] = TBpp64();
    }
}

// The displacement of a liquify pixel: fx in the B and G words, fy in R and A, in the machine's order.
static void ReadFxFy(const TBpp64& p, int32_t& fx, int32_t& fy)
{
    unsigned char bytes[8];
    // Copying bytes avoids reading the pixel through an unrelated type. On a little-endian machine
    // B = 0 and G = 1 give fx = 65536, a shift of one pixel.
    std::memcpy(bytes, &p, 8);
    std::memcpy(&fx, bytes, 4);
    std::memcpy(&fy, bytes + 4, 4);
}

void CImage64::MinMaxFxFy(int& minFx, int& maxFx, int& minFy, int& maxFy) const
{
    TLock lock(this);
    if (!pixels) {
        minFx = maxFx = minFy = maxFy = 0;
        return;
    }
    int32_t fx = 0;
    int32_t fy = 0;
    // The extremes start from a real pixel, not from 0; otherwise an image whose fx is 65536
    // throughout would report a minimum of 0.
    ReadFxFy(*PixelAddress(0, 0), fx, fy);
    int32_t x0 = fx, x1 = fx, y0 = fy, y1 = fy;
    for (int y = 0; y < height; ++y) {
        const TBpp64* row = PixelAddress(0, y);
        for (int x = 0; x < width; ++x) {
            ReadFxFy(row[x], fx, fy);
            x0 = std::min(x0, fx);
            x1 = std::max(x1, fx);
            y0 = std::min(y0, fy);
            y1 = std::max(y1, fy);
        }
    }
    minFx = x0;
    maxFx = x1;
    minFy = y0;
    maxFy = y1;
}

void CImage64::AbsMaxFxFy(int& fx, int& fy) const
{
    int minFx = 0, maxFx = 0, minFy = 0, maxFy = 0;
    MinMaxFxFy(minFx, maxFx, minFy, maxFy);
    // |INT_MIN| does not fit an int: the magnitude is capped.
    const auto mag = [](int lo, int hi) {
        // The negation is done in 64 bits because -INT_MIN overflows an int. For lo = -131072 and
        // hi = 65536 the result is 131072.
        const int64_t m = std::max(-int64_t(lo), int64_t(hi));
        return int(std::min<int64_t>(m, INT_MAX));
    };
    fx = mag(minFx, maxFx);
    fy = mag(minFy, maxFy);
}

} // namespace vesk
