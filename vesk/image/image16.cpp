/*
 * Stores and edits single-channel images of 16-bit values. Rows follow each other without padding,
 * so whole-image fills and flatness tests run over the block as one sequence. Rectangle fills and
 * copies describe the operation in a CBltInfo and pass it to the row routines of the base class,
 * whereas single-pixel writes look up the address first and ignore positions outside. Code that
 * walks the block directly must hold the pixel lock before it reads the pointer.
 */
#include "vesk/image/image16.h"

#include <algorithm>

#include "vesk/blend/pixel_ops.h"

namespace vesk {

CImage16::CImage16(int w, int h)
{
    Resize(w, h);
}

CImage16::CImage16(const CImage16& other) : CImagePlain()
{
    Copy(&other);
}

bool CImage16::Resize(int w, int h)
{
    return ResizeBlock(w, h);
}

bool CImage16::Copy(const CImage16* src)
{
    if (!src) return false;
    if (src == this) return true;
    // Resizing first gives both images the same size, so the copy below covers every pixel.
    if (!Resize(src->width, src->height)) return false;
    return Blt(0, 0, src, 0, 0, src->width, src->height);
}

void CImage16::PixelSet(int x, int y, TBpp16 v, uint16_t a)
{
    if (TBpp16* p = PixelAddress(x, y)) vesk::PixelSet(p, &v, a);
}

void CImage16::PixelSetAbove(int x, int y, TBpp16 v, uint16_t a)
{
    if (TBpp16* p = PixelAddress(x, y)) {
        // The product fits 32 unsigned bits even at 65535 x 65535 = 4294836225; without the cast
        // it would be computed in int and overflow. For v = 40000 and a = 32768 the scaled value
        // is 20000, stored only if the pixel is not larger.
        const TBpp16 s = TBpp16(div65535(uint32_t(v) * a));
        if (s >= *p) *p = s;
    }
}

void CImage16::PixelSetMix(int x, int y, TBpp16 v, uint16_t a)
{
    PixelSet(x, y, v, a);
}

TBpp16 CImage16::PixelGetAverage2x2(int x, int y) const
{
    // The last column and last row give 0, as their block reaches outside; the one-bit image
    // counts the missing pixels as clear instead.
    if (x < 0 || y < 0 || x + 1 >= width || y + 1 >= height || !pixels) return 0;
    return PixelGetAverage2x2NC(x, y);
}

TBpp16 CImage16::PixelGetAverage2x2NC(int x, int y) const
{
    // The width is the distance to the next row in elements, which holds because rows have no
    // padding.
    return vesk::PixelGetAverage2x2(Row(y) + x, width);
}

bool CImage16::Fill(int x, int y, int w, int h, TBpp16 v, uint16_t a)
{
    CBltInfo<TBpp16> info;
    info.type = kBltNormal;
    info.opacity = a;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

bool CImage16::Fill(int x, int y, int w, int h, TBpp16 v)
{
    // Normal at full opacity stores the value.
    CBltInfo<TBpp16> info;
    info.type = kBltNormal;
    info.color = v;
    return FillRows(&info, x, y, w, h);
}

void CImage16::Fill(TBpp16 v)
{
    TLock lock(this);
    if (pixels) std::fill_n(pixels, Elements(), v);
}

bool CImage16::Blt(const CBltInfo<TBpp16>* info, int dx, int dy, const CImage16* src)
{
    return src && Blt(info, dx, dy, src, 0, 0, src->width, src->height);
}

bool CImage16::Blt(const CBltInfo<TBpp16>* info, const CImage16* src, const NRECT* r)
{
    return r && Blt(info, r->x, r->y, src, r->x, r->y, r->width, r->height);
}

bool CImage16::Blt(int dx, int dy, const CImage16* src, int sx, int sy, int w, int h)
{
    const CBltInfo<TBpp16> info;
    return Blt(&info, dx, dy, src, sx, sy, w, h);
}

bool CImage16::Blt(const CImage16* src, const NRECT* r)
{
    const CBltInfo<TBpp16> info;
    return Blt(&info, src, r);
}

bool CImage16::Blt(int dx, int dy, const CImage16* src)
{
    const CBltInfo<TBpp16> info;
    return Blt(&info, dx, dy, src);
}

bool CImage16::Filter(int x, int y, int w, int h, TFilterType type, TBpp16 v)
{
    // The filter runs on each pixel by itself, in place, so the visiting order does not affect the
    // result.
    return ForEachInRect(x, y, w, h, [type, v](TBpp16& p) { image_detail::FilterValue<TBpp16>(p, type, v); });
}

bool CImage16::NeverFlat() const
{
    if (width < 2 || height < 2) return false;
    TLock lock(this);
    if (!pixels) return false;
    const int r = width - 1;
    const int b = height - 1;
    // Only the two diagonals are compared: corners 5 9 over 9 5 give false although the image is
    // not flat. The size check above keeps the four corners distinct.
    return Row(0)[0] != Row(b)[r] || Row(0)[r] != Row(b)[0];
}

bool CImage16::IsFlat(TBpp16 v) const
{
    TLock lock(this);
    // An image without pixels counts as flat with value 0, which is also the value the overload
    // below reports for it.
    if (!pixels) return v == 0;
    return AllEqual(pixels, Elements(), v);
}

bool CImage16::IsFlat(TBpp16* out) const
{
    TLock lock(this);
    const TBpp16 v = pixels ? pixels[0] : TBpp16(0);
    if (out) *out = v;
    return IsFlat(v);
}

} // namespace vesk
