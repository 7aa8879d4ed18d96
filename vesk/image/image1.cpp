/*
 * Stores, compares and copies images of packed bits, and composites them onto colour images.
 * Single pixels are reached by splitting x into a byte index and a bit number, while fills and
 * comparisons work on whole bytes and mask the last byte of a row where spare bits matter. The
 * short Blt forms supply a default request or a full rectangle and end in the row copier of the
 * base class. Whole-image operations take the pixel lock first and test the pixel pointer only
 * afterwards, since pageable memory has an address only while locked.
 */
#include "vesk/image/image1.h"

#include <cstring>

#include "vesk/blend/blt_info.h"
#include "vesk/core/bits.h"
#include "vesk/image/clip.h"
#include "vesk/image/image32.h"

namespace vesk {

namespace {

uint8_t* Bytes(TBpp1* p)
{
    return reinterpret_cast<uint8_t*>(p);
}

} // namespace

CImage1::CImage1(int w, int h)
{
    Resize(w, h);
}

// The base starts empty instead of being copied, so Copy gives this image a block of its own.
CImage1::CImage1(const CImage1& other) : CImagePlain()
{
    Copy(&other);
}

bool CImage1::Resize(int w, int h)
{
    return ResizeBlock(w, h);
}

bool CImage1::Copy(const CImage1* src)
{
    if (!src) return false;
    if (src == this) return true;
    if (!Resize(src->width, src->height)) return false;
    return Blt(0, 0, src, 0, 0, src->width, src->height);
}

TBpp1* CImage1::PixelAddress(int x, int y, int* bit)
{
    TBpp1* p = PixelAddress(x, y);
    // For x = 13 the address is byte 1 of the row and the bit is 5. Outside the image, bit is left
    // unwritten.
    if (p && bit) *bit = x & 7;
    return p;
}

const TBpp1* CImage1::PixelAddress(int x, int y, int* bit) const
{
    const TBpp1* p = PixelAddress(x, y);
    if (p && bit) *bit = x & 7;
    return p;
}

TBpp1 CImage1::PixelGetLoop(int x, int y) const
{
    if (!pixels) return 0;
    int lx = x % width;
    int ly = y % height;
    // The remainder keeps the sign of its dividend: with width 10, x = -1 gives -1 and becomes 9,
    // x = -13 gives -3 and becomes 7.
    if (lx < 0) lx += width;
    if (ly < 0) ly += height;
    return TBpp1((Row(ly)[lx >> 3] >> (lx & 7)) & 1);
}

static uint8_t Coverage(int count)
{
    // Four set bits would make 256, which wraps to 0 in a byte, so full coverage is pinned to 255;
    // three give 192.
    return count >= 4 ? uint8_t(255) : uint8_t(count * 64);
}

static int Bit(const TBpp1* row, int x)
{
    return (row[x >> 3] >> (x & 7)) & 1;
}

uint8_t CImage1::PixelGetAverage2x2(int x, int y) const
{
    // Only x has to be inside. With y = -1 the loop still counts row 0, so the result can reach
    // 128.
    if (unsigned(x) >= unsigned(width) || !pixels) return 0;
    // Rows and the column outside the image count as clear; the column right of the last pixel may be a
    // spare bit, which has no defined value.
    const bool right = x + 1 < width;
    int count = 0;
    for (const int r : {y, y + 1}) {
        if (unsigned(r) >= unsigned(height)) continue;
        const TBpp1* row = Row(r);
        count += Bit(row, x) + (right ? Bit(row, x + 1) : 0);
    }
    return Coverage(count);
}

// Reads both rows and both columns unchecked: the caller must make sure that x + 1 and y + 1 are
// inside and that the pixels are mapped.
uint8_t CImage1::PixelGetAverage2x2NC(int x, int y) const
{
    const TBpp1* a = Row(y);
    const TBpp1* b = a + rowBytes;
    return Coverage(Bit(a, x) + Bit(a, x + 1) + Bit(b, x) + Bit(b, x + 1));
}

void CImage1::Fill(bool on)
{
    TLock lock(this);
    if (pixels) std::memset(Bytes(pixels), on ? 0xFF : 0x00, size_t(Elements()));
}

bool CImage1::Fill(int x, int y, int w, int h, TBpp1 v)
{
    const TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    TLock lock(this);
    if (!pixels) return false;
    for (int i = 0; i < f.height; ++i)
        CBitOp::Fill(Bytes(Row(f.y + i)), f.x, f.width, v == 1, kRopCopy);
    return true;
}

bool CImage1::Blt(const CBltInfo<TBpp1>* info, int dx, int dy, const CImage1* src)
{
    return src && Blt(info, dx, dy, src, 0, 0, src->width, src->height);
}

// The rectangle serves as both source and destination, so the pixels keep their position.
bool CImage1::Blt(const CBltInfo<TBpp1>* info, const CImage1* src, const NRECT* r)
{
    return r && Blt(info, r->x, r->y, src, r->x, r->y, r->width, r->height);
}

bool CImage1::Blt(int dx, int dy, const CImage1* src, int sx, int sy, int w, int h)
{
    const CBltInfo<TBpp1> info;
    return Blt(&info, dx, dy, src, sx, sy, w, h);
}

bool CImage1::Blt(const CImage1* src, const NRECT* r)
{
    const CBltInfo<TBpp1> info;
    return Blt(&info, src, r);
}

bool CImage1::Blt(int dx, int dy, const CImage1* src)
{
    const CBltInfo<TBpp1> info;
    return Blt(&info, dx, dy, src);
}

// A quick test on the corners alone. True proves that the image is not flat; false proves nothing:
// corners 1 0 over 0 1 match along both diagonals and give false. IsFlat gives the exact answer.
bool CImage1::NeverFlat() const
{
    if (width < 2 || height < 2) return false;
    TLock lock(this);
    if (!pixels) return false;
    const int r = width - 1;
    const int b = height - 1;
    return PixelGet(0, 0) != PixelGet(r, b) || PixelGet(r, 0) != PixelGet(0, b);
}

bool CImage1::IsFlat(TBpp1 v) const
{
    TLock lock(this);
    // An image without pixels counts as all clear, in line with PixelGet returning 0.
    if (!pixels) return !(v & 1);
    const TBpp1 full = (v & 1) ? TBpp1(0xFF) : TBpp1(0);
    // Without spare bits every byte belongs to the image, so all rows are compared as one run.
    if ((width & 7) == 0) return AllEqual(pixels, Elements(), full);
    // For width 13 a row has 2 bytes: the first is compared whole, the second under the mask 0xFF
    // >> 3 = 0x1F, its five pixel bits.
    const uint8_t mask = LastByteMask();
    const int64_t whole = rowBytes - 1;
    for (int y = 0; y < height; ++y) {
        const TBpp1* row = Row(y);
        if (!AllEqual(row, whole, full) || ((row[whole] ^ full) & mask) != 0) return false;
    }
    return true;
}

bool CImage1::IsFlat(TBpp1* out) const
{
    TLock lock(this);
    const TBpp1 v = PixelGet(0, 0);
    // Receives the first pixel even when the image turns out not to be flat.
    if (out) *out = v;
    return IsFlat(v);
}

bool CImage1::IsFlat() const
{
    return IsFlat(static_cast<TBpp1*>(nullptr));
}

bool CImage1::IsSame(const CImage1* other) const
{
    if (!other || other->width != width || other->height != height) return false;
    if (other == this) return true;
    TLock lockThis(this);
    TLock lockOther(other);
    if (!pixels || !other->pixels) return !pixels && !other->pixels;
    // With a width divisible by 8 this equals rowBytes, and the masked comparison below is
    // skipped; it would otherwise read past the row.
    const int64_t whole = (width & 7) == 0 ? rowBytes : rowBytes - 1;
    const uint8_t mask = LastByteMask();
    for (int y = 0; y < height; ++y) {
        const uint8_t* a = Bytes(Row(y));
        const uint8_t* b = Bytes(other->Row(y));
        if (std::memcmp(a, b, size_t(whole)) != 0) return false;
        if (whole < rowBytes && ((a[whole] ^ b[whole]) & mask) != 0) return false;
    }
    return true;
}

bool Blt(CBltInfo<TBpp32>* info, CImage32* dst, int x, int y, const CImage1* src, int sx, int sy, int w,
         int h)
{
    if (!info || !dst || !src) return false;
    TClipBltInfo r;
    SetClipBltInfo(&r, sx, sy, w, h, x, y);
    const TClipSize srcSize{src->Width(), src->Height()};
    const TClipSize dstSize{dst->Width(), dst->Height()};
    if (!ClipBltInfo(&srcSize, &dstSize, &r)) return false;
    CImageLockPixelGuard<const CImage8> maskLock(info->mask);
    // The null pointer only selects the overload for a one-bit source.
    const auto kernel = GetBltFunc(info, static_cast<const TBpp1*>(nullptr));
    const int line = info->thread < 0 ? 0 : info->thread;
    const bool skip = SkipableOp(info->type);
    for (int i = 0; i < r.height; ++i) {
        const int sr = r.srcY + i;
        const int dr = r.dstY + i;
        if (skip && !src->IsLineColored(r.srcX, sr, r.width)) continue;
        // Source and destination are locked per row, so row addresses must be fetched again each
        // time; an address from an earlier row may have become stale.
        CImageLockPixelGuard<const CImage1> srcLock(src);
        CImageLockPixelGuard<CImage32> dstLock(dst);
        TBpp1* s = src->CacheMT(line, sr);
        TBpp32* d = dst->CacheMT(line, dr);
        // A row without an address is left out and does not grow the dirty rectangle, yet the call
        // still returns true.
        if (!s || !d) continue;
        src->CachePush(s, r.srcX, sr, r.width);
        dst->CachePush(d, r.dstX, dr, r.width);
        // The request is updated in place, so concurrent calls must not share one.
        info->x = r.dstX;
        info->y = dr;
        vesk::Blt(info, kernel, s, r.srcX, d, r.dstX, r.width);
        dst->CachePop(reinterpret_cast<unsigned char*>(d), r.dstX, dr, r.width);
        info->dirty.Add(r.dstX, dr);
        info->dirty.Add(r.dstX + r.width + 1, dr);
    }
    return true;
}

} // namespace vesk
