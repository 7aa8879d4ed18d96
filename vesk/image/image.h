// The root of every raster image, the pixel stores behind the colour image and the scope guard of the pixel
// lock.
//
// With pageable image memory switched on (NFLAGS_enable_img_handle), pixel memory may move or be paged out
// while nobody holds it, so images are addressed only between LockPixel and UnlockPixel; with it off (as
// shipped) the locks do nothing and pixel pointers stay valid for the life of the allocation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk/core/pixel.h"
#include "vesk/memory/image_memory.h"

namespace vesk {

// Whether pixel memory must be locked before use. Fixed before the first image allocation; images read it
// at construction (choice of store) and at every lock and unlock.
inline bool NImagePixelLockEnabled()
{
    return NFLAGS_enable_img_handle.load(std::memory_order_relaxed);
}

// The per-pixel filters of the images' Filter members. Values outside this range do nothing.
enum TFilterType : int {
    FilterAnd = 0,
    FilterOr = 1,
    FilterXor = 2,
    FilterNot = 3,
    FilterThreshold = 4,
    FilterFlatten = 5,
    FilterLumaToAlpha = 6,
    FilterGrey = 7,
    FilterMeanToAlpha = 8,
};

class CImageBase
{
public:
    virtual ~CImageBase() = default;
    // Whether the direct pixel pointer, where the image has one, addresses all rows as one block.
    virtual bool ConsecutiveMemory() const = 0;

    int Width() const { return width; }
    int Height() const { return height; }
    int64_t RowBytes() const { return rowBytes; }
    bool IsPowerOfTwo() const { return powerOfTwo; }

    // Values at or below 0 become 1.
    static void ForceWidthHeight(int& w, int& h);
    // Row bytes are w x bytesPerPixel rounded up to a whole byte (0.125 for one-bit images).
    void SetWidthHeight(int w, int h, double bytesPerPixel);
    // Whether a fill of the rectangle would touch at least one pixel.
    bool FillTest(int x, int y, int w, int h) const;

protected:
    int width = 0;
    int height = 0;
    int64_t rowBytes = 0;
    bool powerOfTwo = false;
};

// The pixel store of a colour image. Each kind keeps its own size; addressing a store that cannot provide
// an address raises std::runtime_error (a programming error, never caught).
class CImageBuffer32
{
public:
    CImageBuffer32() = default;
    CImageBuffer32(const CImageBuffer32&) = delete;
    CImageBuffer32& operator=(const CImageBuffer32&) = delete;
    virtual ~CImageBuffer32() = default;

    virtual void Free() = 0;
    // Holds w x h pixels afterwards (values below 1 become 1); false when memory was refused, the store
    // then holding a single pixel.
    virtual bool Resize(int w, int h) = 0;
    // As Resize, taking a block cleared in advance where the store holds raw allocator memory and one is
    // ready; zeroed tells whether it did. Other stores just resize.
    virtual bool ResizeZeroed(int w, int h, bool& zeroed)
    {
        zeroed = false;
        return Resize(w, h);
    }
    virtual TBpp32* PixelAddressNC(int x, int y);
    virtual const TBpp32* PixelAddressNC(int x, int y) const;
    virtual bool ConsecutiveMemory() const { return true; }
    // Pixel (0, 0) of a store whose rows follow each other without gaps; null while unmapped.
    virtual TBpp32* Buffer() = 0;
    virtual const TBpp32* Buffer() const = 0;
    // Reached only under the owning image's pixel mutex.
    virtual void LockPixel() const {}
    virtual void UnlockPixel() const {}

    int Width() const { return width; }
    int Height() const { return height; }
    // Bytes of w x h colour pixels, in 64 bits.
    static size_t ByteSize(int w, int h) { return size_t(w) * size_t(h) * sizeof(TBpp32); }

protected:
    int width = 0;
    int height = 0;
};

// Plain heap memory from NImageMalloc. A 1 x 1 store lives on its inline pixel and allocates nothing.
class CHeapImageBuffer32 : public CImageBuffer32
{
public:
    ~CHeapImageBuffer32() override;
    void Free() override;
    bool Resize(int w, int h) override;
    bool ResizeZeroed(int w, int h, bool& zeroed) override;
    TBpp32* Buffer() override { return pixels; }
    const TBpp32* Buffer() const override { return pixels; }

private:
    bool Allocate(int w, int h, bool* zeroed);

    TBpp32* pixels = &inlinePixel;
    TBpp32 inlinePixel;
};

// Where a handle store takes its memory: the image-memory entry points unless a caller substitutes its
// own. `handles` tells whether `alloc` gives real handles (locked for an address that may change between
// lock periods) or plain memory in handle form, used directly.
struct THandleSource
{
    NMemHandle* (*alloc)(size_t bytes) = NImageHMalloc;
    void (*release)(NMemHandle* h, size_t bytes) = NImageHFree;
    bool (*handles)() = NIsImageHandleEnabled;
};

// Pageable memory from NImageHMalloc. Its pixel pointer is valid only while the store is locked; a 1 x 1
// store lives on its inline pixel, which is always addressable.
class CHandleImageBuffer32 : public CImageBuffer32
{
public:
    CHandleImageBuffer32() = default;
    explicit CHandleImageBuffer32(const THandleSource& source) : source(source) {}
    ~CHandleImageBuffer32() override;
    void Free() override;
    bool Resize(int w, int h) override;
    TBpp32* Buffer() override { return pixels; }
    const TBpp32* Buffer() const override { return pixels; }
    void LockPixel() const override;
    void UnlockPixel() const override;

private:
    TBpp32* Map() const;

    THandleSource source;
    mutable TBpp32* pixels = &inlinePixel;
    TBpp32 inlinePixel;
    NMemHandle* handle = nullptr;
    mutable int lockCount = 0;
};

// Locks an image's pixels for the guard's lifetime while pixel locking is enabled; otherwise does nothing.
// For the plain images and the tile images, const or not. Where asynchronous work must keep an image locked
// until its last continuation has run, create the guard on the heap and share it.
template <class TImage> class CImageLockPixelGuard
{
public:
    explicit CImageLockPixelGuard(TImage* image) : image(image)
    {
        if (NImagePixelLockEnabled()) {
            locked = image != nullptr;
            if (locked) image->LockPixel();
        } else {
            locked = true;
        }
    }
    ~CImageLockPixelGuard()
    {
        if (NImagePixelLockEnabled() && locked && image) image->UnlockPixel();
    }
    CImageLockPixelGuard(const CImageLockPixelGuard&) = delete;
    CImageLockPixelGuard& operator=(const CImageLockPixelGuard&) = delete;

    TImage* Image() const { return image; }
    bool Locked() const { return locked; }

private:
    TImage* image;
    bool locked = false;
};

} // namespace vesk
