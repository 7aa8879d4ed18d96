// The pixel block that all plain images other than the colour image share: one block of image memory
// addressed directly, with a one-pixel inline store for a fresh 1 x 1 image, and the row loops over it.
//
// With pageable image memory on, the block is a handle: `pixels` is valid only between LockPixel and
// UnlockPixel. Area members lock by themselves; single-pixel and row members expect the caller to hold the
// lock (CImageLockPixelGuard). With it off, as shipped, locking does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk/blend/blt_info.h"
#include "vesk/geometry/rect.h"
#include "vesk/image/clip.h"
#include "vesk/image/image.h"

namespace vesk {

// kBits is the size of one pixel in bits (1, 8, 16 or 64); rows of one-bit images are padded to whole
// bytes, the others follow each other without gaps.
template <class T, int kBits> class CImagePlain : public CImageBase
{
public:
    CImagePlain(const CImagePlain&) = delete;
    CImagePlain& operator=(const CImagePlain&) = delete;

    bool ConsecutiveMemory() const override { return true; }

    // Maps the block while pageable image memory is in force; nested periods are counted by the handle.
    void LockPixel() const;
    void UnlockPixel() const;

    // False after Free (and, with pageable memory, while the block has not been mapped yet).
    bool HasPixels() const { return pixels != nullptr; }
    // Pixel (0, 0); rows follow at RowBytes intervals. Valid while locked.
    T* Pixels() { return pixels; }
    const T* Pixels() const { return pixels; }

    // Bytes of the block of a w x h image, in 64 bits.
    static size_t BlockBytes(int w, int h) { return size_t(RowBytesOf(w)) * size_t(h); }

    // Makes an image that never held a block w x h, as Resize does; zeroed tells whether every pixel is
    // known to read 0 (the block was cleared in advance, see NImageTakeZeroed), else the pixels are
    // undefined until written.
    bool AllocateFresh(int w, int h, bool& zeroed);

protected:
    // Scope of one lock period, released on the way out of an exception too.
    class TLock
    {
    public:
        explicit TLock(const CImagePlain* image) : image(image) { image->LockPixel(); }
        ~TLock() { image->UnlockPixel(); }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        const CImagePlain* image;
    };

    CImagePlain() { SetWidthHeight(1, 1, kBits / 8.0); }
    ~CImagePlain() override { ReleaseBlock(); }

    static int64_t RowBytesOf(int w) { return (int64_t(w) * kBits + 7) / 8; }
    // Row stride in elements of T: pixels for the wider images, bytes for one-bit images.
    int64_t Stride() const { return kBits == 1 ? rowBytes : int64_t(width); }
    bool Inside(int x, int y) const
    {
        return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height);
    }
    T* Row(int y) const { return pixels + int64_t(y) * Stride(); }
    // Number of elements of T in the block.
    int64_t Elements() const { return kBits == 1 ? rowBytes * height : int64_t(width) * height; }

    // Returns the block (never the inline store) with the byte count of the size it was allocated for;
    // pixels and handle become null, the size stays.
    void ReleaseBlock();
    // Gives the image a fresh block of w x h pixels (values at or below 0 become 1). The current block must
    // have been released. A 1 x 1 request on an image that never held a block keeps the inline store. A
    // refused allocation leaves a 1 x 1 image of value 0 on the inline store and returns false.
    bool AllocateBlock(int w, int h);
    // As AllocateBlock; with zeroed given, a block cleared in advance is taken when one is ready, and
    // *zeroed tells whether it was.
    bool AllocateBlock(int w, int h, bool* zeroed);
    // The same size with pixel memory behind it: nothing to do.
    bool SameBlock(int w, int h) const
    {
        return w == width && h == height && (handle != nullptr || pixels == &inlineStore);
    }
    bool ResizeBlock(int w, int h)
    {
        if (SameBlock(w, h)) return true;
        ReleaseBlock();
        return AllocateBlock(w, h);
    }

    // Row loops shared by the plain images; each clips, locks and returns false when nothing was done.
    // A source that is this image may not overlap the destination rectangle: the rows would be read after
    // they were written, so such a blit is refused.
    template <class TInfo>
    bool BltRows(const TInfo* info, int dx, int dy, const CImagePlain* src, int sx, int sy, int w, int h);
    template <class TInfo> bool FillRows(const TInfo* info, int x, int y, int w, int h);
    // Applies op(T&) to every pixel of the clipped rectangle.
    template <class TOp> bool ForEachInRect(int x, int y, int w, int h, TOp op);
    // Whether n elements from p all equal v; stops at the first block that differs.
    static bool AllEqual(const T* p, int64_t n, T v);

    mutable T* pixels = &inlineStore;
    NMemHandle* handle = nullptr;
    T inlineStore{};
};

namespace image_detail {

// The bitwise filters of the single-channel images; type 4 is the threshold at the top bit. Other types
// change nothing.
template <class T> inline void FilterValue(T& p, TFilterType type, T v)
{
    constexpr T full = T(~T(0));
    constexpr T top = T(full ^ (full >> 1));
    switch (int(type)) {
    case 0:
        p = T(p & v);
        break;
    case 1:
        p = T(p | v);
        break;
    case 2:
        p = T(p ^ v);
        break;
    case 3:
        p = T(~p);
        break;
    case 4:
        p = (p & top) ? full : T(0);
        break;
    default:
        break;
    }
}

} // namespace image_detail

template <class T, int kBits>
template <class TOp>
bool CImagePlain<T, kBits>::ForEachInRect(int x, int y, int w, int h, TOp op)
{
    const TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    if (!ClipFillInfo(&size, &f)) return false;
    TLock lock(this);
    if (!pixels) return false;
    for (int i = 0; i < f.height; ++i) {
        T* p = Row(f.y + i) + f.x;
        for (int j = 0; j < f.width; ++j)
            op(p[j]);
    }
    return true;
}

} // namespace vesk
