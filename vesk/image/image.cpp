/*
 * Records image dimensions and implements the two pixel stores: plain heap blocks, and handles
 * whose pixels have an address only while locked. Both stores resize in the same order: give back
 * the old block, raise the size to at least 1 x 1, allocate, then record the new size. Until that
 * last step the recorded size is the byte count the old block is released with. When memory is
 * refused, both point at their inline pixel and report 1 x 1, so pointer and size still agree.
 */
#include "vesk/image/image.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include "vesk/core/numbers.h"
#include "vesk/image/clip.h"

namespace vesk {

void CImageBase::ForceWidthHeight(int& w, int& h)
{
    if (w <= 0) w = 1;
    if (h <= 0) h = 1;
}

void CImageBase::SetWidthHeight(int w, int h, double bytesPerPixel)
{
    width = w;
    height = h;
    // At 0.125 bytes per pixel a width of 13 gives 1.625, hence 2 bytes per row.
    rowBytes = int64_t(std::ceil(double(w) * bytesPerPixel));
    powerOfTwo = PowerOfTwo32(uint32_t(w)) && PowerOfTwo32(uint32_t(h));
}

bool CImageBase::FillTest(int x, int y, int w, int h) const
{
    TClipSize size{width, height};
    TClipFillInfo f{x, y, w, h};
    return ClipFillInfo(&size, &f);
}

TBpp32* CImageBuffer32::PixelAddressNC(int, int)
{
    throw std::runtime_error("Shuold never called");
}

const TBpp32* CImageBuffer32::PixelAddressNC(int, int) const
{
    throw std::runtime_error("Shuold never called");
}

CHeapImageBuffer32::~CHeapImageBuffer32()
{
    // The inline pixel is part of the object and must not reach NImageFree.
    if (pixels && pixels != &inlinePixel) NImageFree(pixels, ByteSize(width, height));
}

void CHeapImageBuffer32::Free()
{
    if (pixels && pixels != &inlinePixel) {
        NImageFree(pixels, ByteSize(width, height));
        pixels = nullptr;
    }
}

bool CHeapImageBuffer32::Resize(int w, int h)
{
    return Allocate(w, h, nullptr);
}

bool CHeapImageBuffer32::ResizeZeroed(int w, int h, bool& zeroed)
{
    // Cleared here because Allocate returns early on an unchanged size without writing the flag;
    // the pixels kept in that case are the old ones.
    zeroed = false;
    return Allocate(w, h, &zeroed);
}

bool CHeapImageBuffer32::Allocate(int w, int h, bool* zeroed)
{
    // After Free the size is still recorded but no memory stands behind it.
    if (w == width && h == height && pixels) return true;
    Free();
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (pixels == &inlinePixel && w == 1 && h == 1) {
        width = height = 1;
        return true;
    }
    void* block = zeroed ? NImageTakeZeroed(ByteSize(w, h)) : nullptr;
    if (zeroed) *zeroed = block != nullptr;
    if (!block) block = NImageMalloc(ByteSize(w, h));
    pixels = static_cast<TBpp32*>(block);
    // The old block is already released at this point, so a refusal also loses the previous
    // pixels.
    if (!pixels) {
        pixels = &inlinePixel;
        width = height = 1;
        return false;
    }
    width = w;
    height = h;
    return true;
}

CHandleImageBuffer32::~CHandleImageBuffer32()
{
    Free();
}

TBpp32* CHandleImageBuffer32::Map() const
{
    return source.handles() ? reinterpret_cast<TBpp32*>(handle->Lock()) : reinterpret_cast<TBpp32*>(handle);
}

void CHandleImageBuffer32::Free()
{
    if (!handle) return;
    // The unlock must precede the release, while the handle still exists.
    if (lockCount > 0 && source.handles()) handle->Unlock();
    source.release(handle, ByteSize(width, height));
    handle = nullptr;
    pixels = nullptr;
}

bool CHandleImageBuffer32::Resize(int w, int h)
{
    // Free leaves both handle and pixels null, so asking for the same size afterwards allocates
    // again.
    if (w == width && h == height && (handle || pixels == &inlinePixel)) return true;
    Free();
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    if (pixels == &inlinePixel && w == 1 && h == 1) {
        width = height = 1;
        return true;
    }
    const size_t bytes = ByteSize(w, h);
    try {
        handle = source.alloc(bytes);
    } catch (const std::bad_alloc&) {
        handle = nullptr;
    }
    // A real handle whose memory could not be obtained maps to null; that is a refused allocation too.
    // The new memory is mapped at once when the store is locked, and stays unmapped otherwise.
    if (handle && source.handles()) {
        TBpp32* p = reinterpret_cast<TBpp32*>(handle->Lock());
        if (p && lockCount > 0) {
            pixels = p;
        } else {
            handle->Unlock();
            pixels = nullptr;
            if (!p) {
                source.release(handle, bytes);
                handle = nullptr;
            }
        }
    } else if (handle) {
        pixels = lockCount > 0 ? reinterpret_cast<TBpp32*>(handle) : nullptr;
    }
    if (!handle) {
        pixels = &inlinePixel;
        width = height = 1;
        return false;
    }
    width = w;
    height = h;
    return true;
}

void CHandleImageBuffer32::LockPixel() const
{
    // The count moves even without a handle: a Resize made while locked reads it to decide whether
    // the new block must be mapped.
    ++lockCount;
    if (handle) pixels = Map();
}

void CHandleImageBuffer32::UnlockPixel() const
{
    --lockCount;
    if (handle) {
        if (source.handles()) handle->Unlock();
        pixels = nullptr;
    }
}

} // namespace vesk
