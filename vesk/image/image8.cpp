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

template <class T, int kBits> void CImagePlain<T, kBits>::LockPixel() const
{
    if (handle && NIsImageHandleEnabled()) pixels = reinterpret_cast<T*>(handle->Lock());
}

template <class T, int kBits> void CImagePlain<T, kBits>::UnlockPixel() const
{
    if (handle && NIsImageHandleEnabled()) handle->Unlock();
}

template <class T, int kBits> void CImagePlain<T, kBits>::ReleaseBlock()
{
    if (handle) NImageHFree(handle, BlockBytes(width, height));
    handle = nullptr;
    // The inline store is not a block; an image that only ever lived there keeps it.
    if (pixels != &inlineStore) pixels = nullptr;
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllocateBlock(int w, int h)
{
    constexpr double bytesPerPixel = kBits / 8.0;
    ForceWidthHeight(w, h);
    if (pixels == &inlineStore && w == 1 && h == 1) {
        SetWidthHeight(1, 1, bytesPerPixel);
        return true;
    }
    const size_t bytes = BlockBytes(w, h);
    NMemHandle* block = nullptr;
    try {
        block = NImageHMalloc(bytes);
    } catch (const std::bad_alloc&) {
        block = nullptr;
    }
    T* address = reinterpret_cast<T*>(block);
    if (block && NIsImageHandleEnabled()) {
        // A real handle: its memory is reachable only while locked, so no address is kept until the first
        // lock. One whose memory could not be obtained maps to null, which is a refused allocation too.
        const bool mapped = block->Lock() != nullptr;
        block->Unlock();
        address = nullptr;
        if (!mapped) {
            NImageHFree(block, bytes);
            block = nullptr;
        }
    }
    if (!block) {
        handle = nullptr;
        inlineStore = T{};
        pixels = &inlineStore;
        SetWidthHeight(1, 1, bytesPerPixel);
        return false;
    }
    handle = block;
    pixels = address;
    SetWidthHeight(w, h, bytesPerPixel);
    return true;
}

template <class T, int kBits>
template <class TInfo>
bool CImagePlain<T, kBits>::BltRows(const TInfo* info, int dx, int dy, const CImagePlain* src, int sx, int sy,
                                    int w, int h)
{
    if (!info || !src) return false;
    TClipBltInfo r;
    SetClipBltInfo(&r, sx, sy, w, h, dx, dy);
    const TClipSize srcSize{src->width, src->height};
    const TClipSize dstSize{width, height};
    if (!ClipBltInfo(&srcSize, &dstSize, &r)) return false;
    if (src == this) {
        const NRECT a(r.srcX, r.srcY, r.width, r.height);
        const NRECT b(r.dstX, r.dstY, r.width, r.height);
        if (!NRECT::And(&a, &b).IsNull()) return false;
    }
    const auto kernel = GetBltFunc(info, static_cast<const T*>(nullptr));
    TLock lockDst(this);
    TLock lockSrc(src);
    if (!pixels || !src->pixels) return false;
    for (int i = 0; i < r.height; ++i)
        vesk::Blt(info, kernel, src->Row(r.srcY + i), r.srcX, Row(r.dstY + i), r.dstX, r.width);
    return true;
}

template <class T, int kBits>
template <class TInfo>
bool CImagePlain<T, kBits>::FillRows(const TInfo* info, int x, int y, int w, int h)
{
    if (!info) return false;
    const TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    TLock lock(this);
    if (!pixels) return false;
    for (int i = 0; i < f.height; ++i)
        vesk::Fill(info, Row(f.y + i), f.x, f.width);
    return true;
}

template <class T, int kBits> bool CImagePlain<T, kBits>::AllEqual(const T* p, int64_t n, T v)
{
    // Blocks of 64 without an early exit inside, so the inner loop vectorises.
    constexpr int64_t kBlock = 64;
    int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        bool differs = false;
        for (int64_t k = 0; k < kBlock; ++k)
            differs |= !(p[i + k] == v);
        if (differs) return false;
    }
    for (; i < n; ++i)
        if (!(p[i] == v)) return false;
    return true;
}

template class CImagePlain<TBpp1, 1>;
template class CImagePlain<TBpp8, 8>;
template class CImagePlain<TBpp16, 16>;
template class CImagePlain<TBpp64, 64>;

template bool CImagePlain<TBpp1, 1>::BltRows(const CBltInfo<TBpp1>*, int, int, const CImagePlain*, int, int,
                                             int, int);
template bool CImagePlain<TBpp8, 8>::BltRows(const CBltInfo<TBpp8>*, int, int, const CImagePlain*, int, int,
                                             int, int);
template bool CImagePlain<TBpp16, 16>::BltRows(const CBltInfo<TBpp16>*, int, int, const CImagePlain*, int,
                                               int, int, int);
template bool CImagePlain<TBpp64, 64>::BltRows(const CBltInfo<TBpp64>*, int, int, const CImagePlain*, int,
                                               int, int, int);
template bool CImagePlain<TBpp8, 8>::FillRows(const CBltInfo<TBpp8>*, int, int, int, int);
template bool CImagePlain<TBpp16, 16>::FillRows(const CBltInfo<TBpp16>*, int, int, int, int);
template bool CImagePlain<TBpp64, 64>::FillRows(const CBltInfo<TBpp64>*, int, int, int, int);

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
        const TBpp8 s = TBpp8(DivideBy255(unsigned(v) * a));
        if (s >= *p) *p = s;
    }
}

TBpp8 CImage8::PixelGetLoop(int x, int y) const
{
    if (!pixels) return 0;
    if (powerOfTwo) return Row(y & (height - 1))[x & (width - 1)];
    int lx = x % width;
    int ly = y % height;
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
    return Row(below ? y : height - 1)[right ? x : width - 1];
}

void CImage8::PixelGet2x2(int x, int y, TBpp8& a, TBpp8& b, TBpp8& c, TBpp8& d) const
{
    if (x >= 0 && y >= 0 && x + 1 < width && y + 1 < height && pixels) {
        PixelGet2x2NC(x, y, a, b, c, d);
        return;
    }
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
    if (unsigned(y) >= unsigned(height)) return false;
    const int lo = std::min(x1, x2);
    const int hi = std::max(x1, x2);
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
        pixels[i] = !(r > 0.0) ? TBpp8(0) : r >= 255.0 ? TBpp8(255) : TBpp8(r);
    }
}

int64_t CImage8::SumDensity() const
{
    if (!pixels) return 0;
    int64_t sum = 0;
    const int64_t n = Elements();
    for (int64_t i = 0; i < n; ++i)
        sum += pixels[i];
    return sum;
}

} // namespace vesk
